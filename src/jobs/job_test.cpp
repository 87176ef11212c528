/*
 * Fixes the identity rules for postings and the exact JSON in which they are stored. The identity
 * tests run MakeID, CanonicalSlug and CanonicalJob against small board lists whose spelling and
 * order decide the result. The JSON tests mostly start from sampleJob, compare the written text
 * literally, and in some cases read it back. A failure in the literal text means the storage
 * format has changed, not merely its looks.
 */
#include "jobs/job.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace kestrova::jobs {
namespace {

// An empty slug keeps both colons. The last case shows that an ID cannot be split back reliably:
// "a", "b", "c:d:e" would give the same text.
TEST(MakeID, JoinsWithColonsAndEscapesNothing) {
  EXPECT_EQ(MakeID("greenhouse", "acme", "123"), "greenhouse:acme:123");
  EXPECT_EQ(MakeID("workday", "acme.wd5/Careers", "R123"), "workday:acme.wd5/Careers:R123");
  EXPECT_EQ(MakeID("manual", "", "x"), "manual::x");
  EXPECT_EQ(MakeID("a", "b:c", "d:e"), "a:b:c:d:e");
}

// The colon is part of the prefix, so the bare word fails, and a match further along the ID does
// not count.
TEST(IsLinkedInID, PrefixIgnoringCase) {
  EXPECT_TRUE(IsLinkedInID("linkedin:jobs:42"));
  EXPECT_TRUE(IsLinkedInID("LinkedIn:jobs:42"));
  EXPECT_FALSE(IsLinkedInID("linkedin"));
  EXPECT_FALSE(IsLinkedInID("greenhouse:linkedin:1"));
  EXPECT_FALSE(IsLinkedInID(""));
}

TEST(Sources, BoardSourcesExcludeIntakeKeys) {
  EXPECT_EQ(BoardSources().size(), 18u);
  EXPECT_TRUE(IsBoardSource("google_jobs"));
  EXPECT_TRUE(IsBoardSource("weworkremotely"));
  EXPECT_FALSE(IsBoardSource("manual"));
  EXPECT_FALSE(IsBoardSource("linkedin"));
  EXPECT_FALSE(IsBoardSource("Greenhouse"));  // compared exactly
}

// Both boards spell the same name differently, so the lever case returns "Acme" only if boards of
// other sources are skipped, even though greenhouse has an exact "acme".
TEST(CanonicalSlug, Table) {
  const std::vector<Board> known = {{"lever", "Acme", ""}, {"greenhouse", "acme", ""}};
  struct Case {
    std::string source, slug, want;
  };
  const std::vector<Case> cases = {
      {"greenhouse", "ACME", "acme"},
      {"lever", "acme", "Acme"},
      {"ashby", "acme", "acme"},   // no known board of that source
      {"lever", "other", "other"},
      {"Lever", "acme", "acme"},   // source compared exactly
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CanonicalSlug(c.source, c.slug, known), c.want) << c.source << " " << c.slug;
  }
}

// The exact spelling is listed last on purpose: a single pass that accepted the first folded match
// would return "ACME" for "acme".
TEST(CanonicalSlug, ExactMatchWinsThenFirstFolded) {
  const std::vector<Board> known = {
      {"lever", "ACME", ""}, {"lever", "Acme", ""}, {"lever", "acme", ""}};
  EXPECT_EQ(CanonicalSlug("lever", "acme", known), "acme");  // exact, though listed last
  EXPECT_EQ(CanonicalSlug("lever", "aCmE", known), "ACME");  // first in list order
  // Simple Unicode folding, not just ASCII.
  const std::vector<Board> accented = {{"gupy", "ÉCOLE", ""}};
  EXPECT_EQ(CanonicalSlug("gupy", "école", accented), "ÉCOLE");
}

TEST(CanonicalJob, RewritesSlugAndID) {
  const std::vector<Board> known = {{"lever", "Acme", "Acme Corp"}};
  Job job;
  job.Source = "lever";
  job.BoardSlug = "acme";
  job.ExternalID = "9";
  // An ID that MakeID could not produce from these fields, so the test can tell a rebuilt ID from
  // an untouched one.
  job.ID = "stale-id";
  Job got = CanonicalJob(known, job);
  EXPECT_EQ(got.BoardSlug, "Acme");
  EXPECT_EQ(got.ID, "lever:Acme:9");

  // Already canonical: the ID is left alone, even when it does not match.
  job.BoardSlug = "Acme";
  EXPECT_EQ(CanonicalJob(known, job).ID, "stale-id");

  // Empty ExternalID or BoardSlug: unchanged.
  Job no_id = job;
  // This slug would fold to "Acme", so the job stays equal only because the empty external id
  // stops the rewrite first.
  no_id.BoardSlug = "acme";
  no_id.ExternalID = "";
  EXPECT_EQ(CanonicalJob(known, no_id), no_id);
  Job no_slug = job;
  no_slug.BoardSlug = "";
  EXPECT_EQ(CanonicalJob(known, no_slug), no_slug);
}

// The ampersand and angle brackets make the JSON escaping visible, and the 500000000 nanoseconds
// come out as ".5". PostedAt, pay and both flags are left unset so that each test can add what it
// needs.
Job sampleJob() {
  Job j;
  j.ID = "greenhouse:acme:1";
  j.Source = "greenhouse";
  j.Company = "Acme & Sons";
  j.BoardSlug = "acme";
  j.ExternalID = "1";
  j.Title = "Engineer <II>";
  j.FetchedAt = base::Date(2026, 3, 4, 5, 6, 7, 500000000, base::Location::UTC());
  return j;
}

// Of the eighteen members, three are omitted when empty, which leaves fifteen. The unset PostedAt
// is still written, as year 1, because it is not one of those three.
TEST(JobJSON, MinimalRecordHasFifteenKeysInOrder) {
  auto text = base::json::Marshal(sampleJob());
  ASSERT_TRUE(text.has_value()) << text.error().Message();
  EXPECT_EQ(*text,
            R"({"id":"greenhouse:acme:1","source":"greenhouse","company":"Acme \u0026 Sons",)"
            R"("boardSlug":"acme","externalId":"1","title":"Engineer \u003cII\u003e","location":"",)"
            R"("workMode":"","department":"","employmentType":"","descriptionText":"","url":"",)"
            R"("applyUrl":"","postedAt":"0001-01-01T00:00:00Z","fetchedAt":"2026-03-04T05:06:07.5Z"})");
  base::json::Value v = base::json::Value::parse(*text);
  EXPECT_EQ(v.size(), 15u);
}

TEST(JobJSON, FullRecordHasEighteenKeysAndRoundTrips) {
  Job j = sampleJob();
  j.Compensation = Compensation{50000, 70000, "USD", "year"};
  j.DetailsPending = true;
  j.FromLink = true;
  // An offset of -3 * 3600 seconds must be written as "-03:00" and not converted to UTC.
  j.PostedAt = base::Date(2026, 1, 2, 3, 4, 5, 0, base::FixedZone("", -3 * 3600));
  auto text = base::json::Marshal(j);
  ASSERT_TRUE(text.has_value());
  base::json::Value v = base::json::Value::parse(*text);
  EXPECT_EQ(v.size(), 18u);
  // The fragment includes the neighbouring keys, so it checks where the pay sits as well as its
  // content.
  EXPECT_NE(text->find(R"("applyUrl":"","compensation":{"min":50000,"max":70000,"currency":"USD","interval":"year"},"postedAt":"2026-01-02T03:04:05-03:00")"),
            std::string::npos)
      << *text;
  EXPECT_NE(text->find(R"("detailsPending":true,"fromLink":true})"), std::string::npos) << *text;

  Job back;
  ASSERT_TRUE(base::json::Unmarshal(*text, back).has_value());
  EXPECT_EQ(back.Compensation, j.Compensation);
  EXPECT_TRUE(back.PostedAt.Equal(j.PostedAt));
  EXPECT_TRUE(back.DetailsPending);
  EXPECT_TRUE(back.FromLink);
  EXPECT_EQ(back.Title, j.Title);
}

// Keys absent from the text leave the members at their defaults, so a record without the optional
// keys still loads.
TEST(JobJSON, ZeroTimeAndMissingKeysReadBackEmpty) {
  Job back;
  ASSERT_TRUE(base::json::Unmarshal(R"({"id":"x","postedAt":"0001-01-01T00:00:00Z"})", back).has_value());
  EXPECT_EQ(back.ID, "x");
  EXPECT_TRUE(back.PostedAt.IsZero());
  EXPECT_TRUE(back.FetchedAt.IsZero());
  EXPECT_FALSE(back.Compensation.has_value());
  EXPECT_FALSE(back.DetailsPending);
}

// Omission depends on whether the optional holds a value, not on what is inside: an all-zero
// Compensation is written in full, while an absent one is dropped.
TEST(JobJSON, CompensationWritesAllKeysEvenWhenEmpty) {
  Job j = sampleJob();
  j.Compensation = Compensation{};
  auto text = base::json::Marshal(j);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find(R"("compensation":{"min":0,"max":0,"currency":"","interval":""})"), std::string::npos);
}

// An empty company is still written, because none of Board's members may be omitted.
TEST(BoardJSON, AllThreeKeys) {
  auto text = base::json::Marshal(Board{"lever", "acme", ""});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, R"({"source":"lever","slug":"acme","company":""})");
}

}  // namespace
}  // namespace kestrova::jobs
