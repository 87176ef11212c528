// The LinkedIn baseline over a real store and the binding; the hash, the
// summary, the complements of the user's other sources and re-anchoring.
#include "app/linkedin/linkedin_baseline.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/started_test_support.h"
#include "platform/shell/bindings.h"
#include "store/profile_layers.h"

namespace kestrova::app {
namespace {

// Builds small profiles from literals and checks three things with them: the baseline read from a
// real store, the facts other sources hold that LinkedIn lacks, and the moving of saved edits to a
// role's present index. The store tests write a layer first and then read it back through
// linkedInBaseline or the binding. The complement and re-anchoring tests work on values in memory.
// An empty end date makes a role current, so a role given only a company and a title is a present
// job since 2020-01.
profile::Experience role(std::string company, std::string title, std::string start = "2020-01",
                         std::string end = "", std::vector<std::string> highlights = {},
                         std::vector<std::string> skills = {}) {
  profile::Experience e;
  e.Company = std::move(company);
  e.Title = std::move(title);
  e.Start = std::move(start);
  e.End = std::move(end);
  e.Current = e.End.empty();
  e.Highlights = std::move(highlights);
  e.Skills = std::move(skills);
  return e;
}

// The position in the list is the index that complements and edits refer to, so the order of the
// arguments is part of a test.
profile::Profile withRoles(std::vector<profile::Experience> roles) {
  profile::Profile p = profile::New();
  p.Experience = std::move(roles);
  return p;
}

TEST(LinkedInBaseline, TheBindingOverTheStoredLayer) {
  testing::Started s;
  s.start();
  shell::Bindings b;
  s.app->Bind(b);

  // Nothing imported yet: null, no error.
  base::Result<std::string> none = b.Invoke("GetLinkedInBaseline", "[]");
  ASSERT_TRUE(none.has_value()) << none.error().Message();
  EXPECT_EQ(*none, "null");

  profile::Profile li = withRoles({role("Acme", "Engineer", "2020-01", "", {"Shipped payments"})});
  li.Basics.Headline = "Backend Engineer";
  ASSERT_TRUE(store::SaveSource(*s.st, profile::SourceLinkedIn, li).has_value());
  // Read twice over an unchanged layer, so the comparison below shows that the hash depends on the
  // content and not on the time of the read.
  base::Result<std::optional<LinkedInBaseline>> first = linkedInBaseline(*s.st);
  base::Result<std::optional<LinkedInBaseline>> again = linkedInBaseline(*s.st);
  // There are two levels: the outer Result says whether the read worked, the inner optional
  // whether there is a LinkedIn layer. Both are asserted before anything is dereferenced.
  ASSERT_TRUE(first.has_value() && first->has_value());
  ASSERT_TRUE(again.has_value() && again->has_value());
  EXPECT_EQ((*first)->Hash.size(), 16u);
  // npos means that no character falls outside the set, so together with the length check the hash
  // is 16 lowercase hex digits.
  EXPECT_EQ((*first)->Hash.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ((*first)->Hash, (*again)->Hash);
  EXPECT_FALSE((*first)->ReadAt.IsZero());
  EXPECT_EQ((*first)->Profile.Basics.Headline, "Backend Engineer");

  base::Result<std::string> shown = b.Invoke("GetLinkedInBaseline", "[]");
  ASSERT_TRUE(shown.has_value());
  EXPECT_NE(shown->find("\"hash\":\"" + (*first)->Hash + "\""), std::string::npos) << *shown;
  EXPECT_NE(shown->find("\"readAt\":"), std::string::npos);

  // One character of one highlight changes the hash.
  li.Experience[0].Highlights[0] = "Shipped payment";
  ASSERT_TRUE(store::SaveSource(*s.st, profile::SourceLinkedIn, li).has_value());
  base::Result<std::optional<LinkedInBaseline>> changed = linkedInBaseline(*s.st);
  ASSERT_TRUE(changed.has_value() && changed->has_value());
  EXPECT_NE((*changed)->Hash, (*first)->Hash);
}

// A row that does not parse must come back as an error. The null answer is for a store with
// nothing imported, and the two must not be mixed up.
TEST(LinkedInBaseline, AnUnreadableLayerIsAnError) {
  testing::Started s;
  s.start();
  // Written with SQL, since SaveSource takes a profile struct and gives no way to pass broken
  // text.
  ASSERT_TRUE(s.st->Exec("INSERT OR REPLACE INTO profile_sources(source, json, updated_at) "
                         "VALUES('linkedin', '{not json', '2026-01-01T00:00:00Z')",
                         {})
                  .has_value());
  base::Result<std::optional<LinkedInBaseline>> b = linkedInBaseline(*s.st);
  EXPECT_FALSE(b.has_value());
}

TEST(LinkedInBaseline, SummaryAndFactKeys) {
  profile::Profile p = withRoles({role("  Acme ", " Engineer  "), role("Nova", "")});
  p.Basics.Headline = " Builder ";
  p.Basics.Summary = "About me";
  store::BaselineSummary s = summarize(p);
  // The headline is passed through with its spaces, whereas company and title are trimmed before
  // they are joined. The second role has no title and still gives an entry, with the separator
  // kept.
  EXPECT_EQ(s.Headline, " Builder ");
  EXPECT_EQ(s.About, "About me");
  EXPECT_EQ(s.Positions, (std::vector<std::string>{"Acme · Engineer", "Nova · "}));
  // An empty profile gives empty strings and an empty array, not null or missing keys.
  EXPECT_EQ(base::json::Marshal(summarize(profile::New())).value_or(""),
            R"({"headline":"","about":"","positions":[]})");

  // Case is lowered and runs of spaces, tabs and newlines become one space, so two spellings of a
  // fact share a key. Blank text gives an empty key.
  EXPECT_EQ(factKey("  Cut  Latency\tBY 40%\n"), "cut latency by 40%");
  EXPECT_EQ(factKey(" \t "), "");
}

// One row of the Complements table. What a row leaves out stays empty, so a missing ambiguous list
// demands that no role is reported as ambiguous.
struct complementCase {
  std::string name;
  std::map<profile::Source, profile::Profile> layers;
  std::vector<bank::Achievement> bank;
  std::vector<tasks::RoleComplement> want;
  std::vector<store::AmbiguousRole> ambiguous;
};

// Company and title go into the nested Experience, which ties the achievement to a role, while
// text becomes its own title. Cases that depend on the dates overwrite the fixed span.
bank::Achievement achievement(std::string company, std::string title, std::string text) {
  bank::Achievement a;
  a.Experience.Company = std::move(company);
  a.Experience.Title = std::move(title);
  a.Title = std::move(text);
  a.Start = "2021-01";
  a.End = "2021-06";
  return a;
}

TEST(LinkedInBaseline, Complements) {
  // Two LinkedIn roles at Acme (overlapping, different titles) and one at Nova.
  const profile::Profile li = withRoles({
      role("Acme", "Staff Engineer", "2022-01", "", {"Led the platform team"}, {"Go"}),
      role("Acme", "Engineer", "2019-01", "", {}, {}),
      role("Nova Bank", "Analyst", "2015-01", "2018-12", {"Built reports"}),
  });
  bank::Achievement both = achievement("Acme", "Developer", "Cut costs");
  // Within both Acme roles, and named like neither.
  both.Start = "2022-03";
  both.End = "2022-06";
  // With no company or title there is nothing to match on, so it must show up neither as a
  // complement nor as ambiguous.
  bank::Achievement unlinked = achievement("", "", "Won a prize");
  bank::Achievement nova = achievement("Nova Bank", "Analyst", "Automated reports");
  nova.Start = "2016-01";
  nova.End = "2016-12";
  // The situation is expected after the title, joined by a semicolon, and Tech comes before
  // Skills: SQL, then Reporting.
  nova.Situation = "Manual month end";
  nova.Tech = {"SQL"};
  nova.Skills = {"Reporting"};

  // Index counts from 0 in the LinkedIn roles above, so 2 is Nova Bank. In the second row the
  // user's "hired two analysts" and "excel" repeat the résumé in other letter case, which leaves
  // "Mentored juniors" alone. The bank row passes one undecidable achievement twice and expects a
  // single ambiguous entry. In the last row "Led the platform team" is on LinkedIn already, so
  // only S remains for role 0.
  std::vector<complementCase> cases = {
      {.name = "case and spacing of a LinkedIn fact are no complement",
       .layers = {{"resume", withRoles({role("Nova Bank", "Analyst", "2015-01", "2018-12",
                                             {"  built   REPORTS ", "Hired two analysts"})})}},
       .want = {{.Index = 2, .Source = "resume", .Highlights = {"Hired two analysts"}}}},
      {.name = "a fact of both résumé and user edits is listed once, under the résumé",
       .layers = {{"resume", withRoles({role("Nova Bank", "Analyst", "2015-01", "2018-12",
                                             {"Hired two analysts"}, {"Excel"})})},
                  {"user", withRoles({role("Nova Bank", "Analyst", "2015-01", "2018-12",
                                           {"hired two analysts", "Mentored juniors"},
                                           {"excel"})})}},
       .want = {{.Index = 2, .Source = "resume", .Highlights = {"Hired two analysts"}, .Skills = {"Excel"}},
                {.Index = 2, .Source = "user", .Highlights = {"Mentored juniors"}}}},
      {.name = "two résumé roles matching one LinkedIn role make one complement",
       .layers = {{"resume", withRoles({role("Nova Bank", "Analyst", "2015-01", "2016-12", {"A"}),
                                        role("Nova Bank", "Analyst", "2017-01", "2018-12", {"B"})})}},
       .want = {{.Index = 2, .Source = "resume", .Highlights = {"A", "B"}}}},
      {.name = "the bank: unlinked adds nothing, an undecidable company is ambiguous once",
       .bank = {unlinked, both, both, nova},
       .want = {{.Index = 2,
                 .Source = "bank",
                 .Highlights = {"Automated reports; Manual month end"},
                 .Skills = {"SQL", "Reporting"}}},
       .ambiguous = {{"bank", "Acme", "Developer"}}},
      {.name = "ordered by role, then résumé, user, bank",
       .layers = {{"user", withRoles({role("Acme", "Staff Engineer", "2022-01", "", {"Hired 5"})})},
                  {"resume", withRoles({role("Nova Bank", "Analyst", "2015-01", "2018-12", {"R"}),
                                        role("Acme", "Staff Engineer", "2022-01", "", {"Led the platform team", "S"})})}},
       .bank = {nova},
       .want = {{.Index = 0, .Source = "resume", .Highlights = {"S"}},
                {.Index = 0, .Source = "user", .Highlights = {"Hired 5"}},
                {.Index = 2, .Source = "resume", .Highlights = {"R"}},
                {.Index = 2, .Source = "bank",
                 .Highlights = {"Automated reports; Manual month end"}, .Skills = {"SQL", "Reporting"}}}},
  };
  for (const complementCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty second argument is the record of imported facts, so nothing in the user layer is
    // held back here. The next test passes a filled one.
    Complements got = linkedInComplements(c.layers, {}, c.bank, li);
    // The fallbacks differ, "?" against "!", so two failed Marshal calls cannot count as equal.
    EXPECT_EQ(base::json::Marshal(got.Roles).value_or("?"), base::json::Marshal(c.want).value_or("!"));
    EXPECT_EQ(base::json::Marshal(got.Ambiguous).value_or("?"),
              base::json::Marshal(c.ambiguous).value_or("!"));
  }
}

TEST(LinkedInBaseline, ImportedUserFactsAreNoComplement) {
  const profile::Profile li = withRoles({role("Nova Bank", "Analyst", "2015-01", "2018-12")});
  // The user layer holds what the résumé import put there and one typed fact.
  profile::Profile resume = withRoles({role("Nova Bank", "Analyst", "2015-01", "2018-12",
                                            {"Imported fact"}, {"Imported skill"})});
  profile::Seen seen = profile::RecordSeen({}, {{"resume", resume}});
  ASSERT_TRUE(profile::ImportedHighlight(seen, "Imported fact"));
  // Only the user layer is passed. The imported fact is therefore left out because of seen, and
  // not because a résumé complement listed it first.
  std::map<profile::Source, profile::Profile> layers = {
      {"user", withRoles({role("Nova Bank", "Analyst", "2015-01", "2018-12",
                               {"Imported fact", "Typed by me"}, {"Imported skill"})})}};
  Complements got = linkedInComplements(layers, seen, {}, li);
  // ASSERT and not EXPECT, because the lines below index Roles[0].
  ASSERT_EQ(got.Roles.size(), 1u);
  EXPECT_EQ(got.Roles[0].Source, "user");
  EXPECT_EQ(got.Roles[0].Highlights, std::vector<std::string>{"Typed by me"});
  EXPECT_TRUE(got.Roles[0].Skills.empty());
}

// Index is the position the role had when the suggestions were made; company and title are what
// lets onBaseline find it again.
tasks::ExperienceEdit edit(std::string company, std::string title, int64_t index) {
  tasks::ExperienceEdit e;
  e.Company = std::move(company);
  e.Title = std::move(title);
  e.Index = index;
  return e;
}

std::vector<int64_t> indexes(const store::LinkedInSuggestions& s) {
  std::vector<int64_t> out;
  for (const auto& e : s.OptimizeLinkedInResponse.ExperienceEdits) out.push_back(e.Index);
  return out;
}

TEST(LinkedInBaseline, ReAnchoring) {
  // A new role was added at the top since the suggestions were made.
  const profile::Profile now = withRoles({role("Nova", "Lead", "2024-01"),
                                          role("Acme", "Engineer", "2020-01", "2023-12")});
  store::LinkedInSuggestions s;
  s.BaselineHash = "0123456789abcdef";
  s.OptimizeLinkedInResponse.ExperienceEdits = {
      edit(" acme ", "ENGINEER", 0),  // moved down by the new role
      edit("Gone Ltd", "Clerk", 1),   // no longer on LinkedIn
      edit("Acme", "Engineer", 1),    // a second edit of the same role
      edit("Nova", "Lead", 0),        // still where it was
  };
  // Nova is now at 0 and Acme at 1. The first edit moves from 0 to 1 although its case and spacing
  // differ. Gone Ltd matches nothing and gets -1, the second Acme edit gets -1 because role 1 is
  // taken, and Nova stays at 0.
  store::LinkedInSuggestions moved = onBaseline(s, now);
  EXPECT_EQ(indexes(moved), (std::vector<int64_t>{1, -1, -1, 0}));
  EXPECT_EQ(indexes(s), (std::vector<int64_t>{0, 1, 1, 0}));  // the given set is unchanged

  // Without a stored hash the edits are matched as roles.
  s.BaselineHash.clear();
  // Nova carries index 5, past the end of a profile with two roles, and is still resolved by name
  // to 0.
  s.OptimizeLinkedInResponse.ExperienceEdits = {edit("Acme", "Engineer", 0), edit("Nova", "Lead", 5),
                                                edit("Acme", "Engineer", 0)};
  EXPECT_EQ(indexes(onBaseline(s, now)), (std::vector<int64_t>{1, 0, -1}));
}

}  // namespace
}  // namespace kestrova::app
