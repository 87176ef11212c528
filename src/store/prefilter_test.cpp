/*
 * Runs the prefilter calls against a store with a clock the test can move, and checks both the
 * returned flag and the stored state. StatusRow puts the jobs columns and the job_prefilter reason
 * into one string, so a comparison catches the two tables drifting apart. The cases cover setting,
 * lifting, hiding and restoring verdicts, and the rollback of a batch.
 */
#include "store/prefilter.h"

#include <gtest/gtest.h>

#include "store/job_status.h"
#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustJob;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

// The choice of text matters: a scored job hidden with kExclusive counts as "affirmative" and can
// be restored, while one hidden with kLoc cannot.
constexpr std::string_view kLoc = "location Berlin is outside preferred locations";
constexpr std::string_view kExclusive = "exclusive posting for women";

// COALESCE is needed because joining NULL with || makes the whole string NULL. A "-" marks a
// missing score or verdict row, so "new||-|-" is a new job with an empty filtered reason and
// neither of those.
std::string StatusRow(Store& s, std::string_view id) {
  return One(s, "SELECT status || '|' || filtered_reason || '|' || COALESCE(score, '-') || '|' || "
                "COALESCE((SELECT reason FROM job_prefilter WHERE job_id = jobs.id), '-') "
                "FROM jobs WHERE id = ?",
             {id});
}

// Despite the name, false is an accepted value and is passed back for the caller to check. Only an
// error fails the test here, so EXPECT_FALSE around this call cannot mistake an error for a
// refusal.
bool MustTrue(const base::Result<bool>& r) {
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return r.value_or(false);
}

TEST(SetPrefiltered, SetsReplacesAndRefreshes) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("scored")});
  EXPECT_TRUE(MustTrue(SetPrefiltered(cs.s(), "a", kLoc)));
  EXPECT_EQ(StatusRow(cs.s(), "a"), std::string("filtered|") + std::string(kLoc) + "|-|" + std::string(kLoc));
  cs.clock.Advance(base::Minute);
  // Setting the same reason again still counts as a change and moves UpdatedAt forward by the
  // minute.
  EXPECT_TRUE(MustTrue(SetPrefiltered(cs.s(), "a", kLoc)));
  EXPECT_EQ(MustJob(cs.s(), "a").UpdatedAt, kT0.Add(base::Minute));
  EXPECT_TRUE(MustTrue(SetPrefiltered(cs.s(), "a", "title X doesn't match target roles")));
  EXPECT_EQ(StatusRow(cs.s(), "a"),
            "filtered|title X doesn't match target roles|-|title X doesn't match target roles");

  for (const char* st : {"scored", "queued", "applied"}) {
    MustExec(cs.s(), "UPDATE jobs SET status = ? WHERE id = 'scored'", {st});
    // A refused verdict must also leave no job_prefilter row, which the final "-" below confirms.
    EXPECT_FALSE(MustTrue(SetPrefiltered(cs.s(), "scored", kLoc))) << st;
    EXPECT_EQ(StatusRow(cs.s(), "scored"), std::string(st) + "||-|-");
  }
  auto missing = SetPrefiltered(cs.s(), "nope", kLoc);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "job nope: store: not found");
}

TEST(Unfilter, OnlyPrefilteredJobsWithoutScore) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("ai"), Posting("rewritten")});
  ASSERT_TRUE(SetPrefiltered(cs.s(), "a", kLoc).has_value());
  ASSERT_TRUE(SetJobStatus(cs.s(), "ai", "filtered", "Filtered by AI: no").has_value());
  ASSERT_TRUE(SetPrefiltered(cs.s(), "rewritten", kLoc).has_value());
  // The filtered reason no longer equals kLoc, so even a verdict row still holding kLoc would not
  // make this job prefiltered.
  ASSERT_TRUE(SetJobStatus(cs.s(), "rewritten", "filtered", "Filtered: the posting is closed").has_value());

  EXPECT_FALSE(MustTrue(Unfilter(cs.s(), "ai")));
  EXPECT_FALSE(MustTrue(Unfilter(cs.s(), "rewritten")));
  auto pre = Prefiltered(cs.s());
  ASSERT_TRUE(pre.has_value());
  ASSERT_EQ(pre->size(), 1u);
  EXPECT_EQ((*pre)[0].Job.ID, "a");
  EXPECT_TRUE(MustTrue(Unfilter(cs.s(), "a")));
  EXPECT_EQ(StatusRow(cs.s(), "a"), "new||-|-");
}

TEST(ScoredExclusive, HideAndRestoreKeepTheScore) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored', score = 88");
  EXPECT_TRUE(MustTrue(HideScoredExclusive(cs.s(), "a", kExclusive)));
  EXPECT_EQ(StatusRow(cs.s(), "a"), "filtered|exclusive posting for women|88|exclusive posting for women");
  EXPECT_FALSE(MustTrue(Unfilter(cs.s(), "a")));

  auto vis = ScoredVisibilityJobs(cs.s(), false);
  ASSERT_TRUE(vis.has_value());
  // Only the hidden "a" is listed at first; passing true adds "b", which is still "scored", and
  // makes two.
  ASSERT_EQ(vis->size(), 1u);
  EXPECT_EQ((*vis)[0].Job.ID, "a");
  EXPECT_EQ(ScoredVisibilityJobs(cs.s(), true).value().size(), 2u);

  EXPECT_TRUE(MustTrue(RestoreScoredExclusive(cs.s(), "a")));
  EXPECT_EQ(StatusRow(cs.s(), "a"), "scored||88|-");
  // A hidden scored job whose kind is not "affirmative" stays hidden.
  EXPECT_TRUE(MustTrue(HideScoredExclusive(cs.s(), "b", kLoc)));
  EXPECT_FALSE(MustTrue(RestoreScoredExclusive(cs.s(), "b")));
}

TEST(ApplyPrefilter, OneTransactionAndUnknownIdUndoesAll) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b"), Posting("c")});
  ASSERT_TRUE(SetPrefiltered(cs.s(), "b", kLoc).has_value());
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored' WHERE id = 'c'");
  // One of each outcome: "a" is new and gets a verdict, "b" has its verdict lifted, and "c" is
  // scored, so it is passed over without an error and is absent from the result.
  std::vector<PrefilterChange> changes = {{"a", std::string(kLoc)}, {"b", ""}, {"c", std::string(kLoc)}};
  auto r = ApplyPrefilter(cs.s(), changes);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(*r, (std::map<std::string, bool>{{"a", true}, {"b", true}}));
  EXPECT_EQ(StatusRow(cs.s(), "b"), "new||-|-");

  // The valid change to "b" comes first, so finding it still "new" afterwards proves that it was
  // rolled back.
  std::vector<PrefilterChange> bad = {{"b", std::string(kLoc)}, {"nope", std::string(kLoc)}};
  auto failed = ApplyPrefilter(cs.s(), bad);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "job nope: store: not found");
  EXPECT_TRUE(base::Is(failed.error(), ErrNotFound));
  EXPECT_EQ(StatusRow(cs.s(), "b"), "new||-|-");
  EXPECT_TRUE(ApplyPrefilter(cs.s(), {}).value().empty());
}

}  // namespace
}  // namespace kestrova::store
