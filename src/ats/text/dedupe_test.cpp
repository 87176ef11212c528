/*
 * Checks the key that makes two postings alike and the rules by which Dedupe drops one of them.
 * The helpers build postings that share one key, so that a case differs only in ID, source, board
 * slug and pay, and a test that needs another key changes a field itself. Results are compared as
 * lists of IDs, which checks the order as well as the choice of survivors.
 */
#include "ats/text/dedupe.h"

#include <gtest/gtest.h>

namespace kestrova::ats {
namespace {

// ID, Source and BoardSlug stay at their defaults, as DedupeKey does not read them.
jobs::Job job(std::string company, std::string title, std::string location, std::string department) {
  jobs::Job j;
  j.Company = std::move(company);
  j.Title = std::move(title);
  j.Location = std::move(location);
  j.Department = std::move(department);
  return j;
}

TEST(DedupeKey, Examples) {
  EXPECT_EQ(DedupeKey(job("Acme Inc.", "Data Engineer", "São Paulo, SP", "")),
            "acme|data engineer|sao paulo sp|");
  EXPECT_EQ(DedupeKey(job("", "", "", "")), "|||");
  EXPECT_EQ(DedupeKey(job("Empresa Ltda.", "Analista (Pleno)", "Remote", "TI / Dados")),
            "empresa|analista pleno|remote|ti dados");
  // The same posting written two ways gives one key.
  EXPECT_EQ(DedupeKey(job("ACME, LLC", "DATA ENGINEER ", " são paulo sp", "")),
            DedupeKey(job("Acme Inc.", "Data Engineer", "São Paulo, SP", "")));
}

// Every posting made here has the key "acme|data engineer|remote|", so by default only the ID and
// the board decide whether two are both kept.
jobs::Job posting(std::string id, std::string source, std::string slug,
                  std::optional<jobs::Compensation> pay = std::nullopt) {
  jobs::Job j = job("Acme", "Data Engineer", "Remote", "");
  j.ID = std::move(id);
  j.Source = std::move(source);
  j.BoardSlug = std::move(slug);
  j.Compensation = std::move(pay);
  return j;
}

std::vector<std::string> idsOf(const std::vector<jobs::Job>& list) {
  std::vector<std::string> ids;
  for (const jobs::Job& j : list) ids.push_back(j.ID);
  return ids;
}

TEST(Dedupe, RepeatedIDsKeepTheFirstInInputOrder) {
  jobs::Job first = posting("lever:acme:1", "lever", "acme");
  jobs::Job second = first;
  // The changed title shows which of the two copies with one ID survives.
  second.Title = "Other title";
  jobs::Job later = posting("ashby:zeta:1", "ashby", "zeta");
  // Another company gives another key. With the same one, the lever posting would be dropped as a
  // cross-post, since "ashby:zeta:1" sorts first.
  later.Company = "Zeta";
  std::vector<jobs::Job> in = {first, later, second};
  std::vector<jobs::Job> out = Dedupe(in);
  EXPECT_EQ(idsOf(out), (std::vector<std::string>{"ashby:zeta:1", "lever:acme:1"}));
  EXPECT_EQ(out[1].Title, "Data Engineer");
  EXPECT_EQ(in[2].Title, "Other title");  // the input is not changed
  EXPECT_TRUE(Dedupe(std::vector<jobs::Job>{}).empty());
}

TEST(Dedupe, CrossPostsKeepTheFirstCopyAndItTakesThePay) {
  const jobs::Compensation pay{100, 200, "USD", "year"};
  const jobs::Compensation other_pay{1, 2, "EUR", "month"};
  struct Case {
    const char* name;
    std::vector<jobs::Job> in;
    std::vector<std::string> want_ids;
    std::optional<jobs::Compensation> want_pay;  // of the first kept posting
  };
  // Several inputs are listed out of ID order, so the survivor is decided by the sort and not by
  // its place in the input. In the third case both boards are "lever:acme", so the second opening
  // stays and keeps its pay, and the first has none to take. In the fifth, "manual:other" and
  // "manual:pasted" are two boards, and the dropped posting hands its pay to the kept one.
  const std::vector<Case> cases = {
      {"greenhouse sorts first and takes lever's pay",
       {posting("lever:acme:9", "lever", "acme", pay),
        posting("greenhouse:acme:1", "greenhouse", "acme")},
       {"greenhouse:acme:1"},
       pay},
      {"a kept copy's own pay stays",
       {posting("greenhouse:acme:1", "greenhouse", "acme", pay),
        posting("lever:acme:9", "lever", "acme", other_pay)},
       {"greenhouse:acme:1"},
       pay},
      {"two openings of one board both stay",
       {posting("lever:acme:1", "lever", "acme"), posting("lever:acme:2", "lever", "acme", pay)},
       {"lever:acme:1", "lever:acme:2"},
       std::nullopt},
      {"without a board slug the board comes from the id: one board",
       {posting("manual:pasted:2", "manual", "", pay), posting("manual:pasted:1", "manual", "")},
       {"manual:pasted:1", "manual:pasted:2"},
       std::nullopt},
      {"without a board slug the board comes from the id: two boards",
       {posting("manual:pasted:2", "manual", "", pay), posting("manual:other:1", "manual", "")},
       {"manual:other:1"},
       pay},
      {"an id without a colon is its own board",
       {posting("b", "", ""), posting("a", "", "", pay)},
       {"a"},
       pay},
      {"a cross-post of two openings is dropped, the first opening takes the pay",
       {posting("greenhouse:acme:1", "greenhouse", "acme"),
        posting("greenhouse:acme:2", "greenhouse", "acme"),
        posting("lever:acme:3", "lever", "acme", pay)},
       {"greenhouse:acme:1", "greenhouse:acme:2"},
       pay},
  };
  for (const Case& c : cases) {
    std::vector<jobs::Job> out = Dedupe(c.in);
    EXPECT_EQ(idsOf(out), c.want_ids) << c.name;
    // An ASSERT, because out[0] is read next.
    ASSERT_FALSE(out.empty()) << c.name;
    EXPECT_EQ(out[0].Compensation, c.want_pay) << c.name;
  }
}

TEST(Dedupe, DifferentKeysAllStay) {
  jobs::Job a = posting("lever:acme:1", "lever", "acme");
  jobs::Job b = posting("greenhouse:acme:1", "greenhouse", "acme");
  // The keys now end in "|" and "|data", so two boards alone do not make these a cross-post.
  b.Department = "Data";
  EXPECT_EQ(Dedupe(std::vector<jobs::Job>{a, b}).size(), 2u);
}

}  // namespace
}  // namespace kestrova::ats
