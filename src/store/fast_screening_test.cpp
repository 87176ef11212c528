#include "store/fast_screening.h"

#include <gtest/gtest.h>

#include "store/job_test_support.h"
#include "store/prefilter.h"
#include "store/triage.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustJob;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

TEST(SaveJobDetailsBatch, WritesKnownIdsAndPassesOverOthers) {
  ClockStore cs;
  jobs::Job li = Posting("linkedin:1");
  li.DetailsPending = true;
  MustUpsert(cs.s(), {li});
  MustExec(cs.s(), "UPDATE jobs SET relevance = 7");
  jobs::Job done = Posting("linkedin:1", "Done");
  done.Source = "gupy";
  done.DescriptionText = "&lt;p&gt;Oi&lt;/p&gt;";
  std::vector<jobs::Job> batch = {done, Posting("nope")};
  ASSERT_TRUE(SaveJobDetailsBatch(cs.s(), batch, kT0.Add(base::Hour)).has_value());
  JobRecord r = MustJob(cs.s(), "linkedin:1");
  EXPECT_EQ(r.Job.Title, "Done");
  EXPECT_EQ(r.Job.DescriptionText, "Oi");
  EXPECT_EQ(r.UpdatedAt, kT0.Add(base::Hour));
  EXPECT_EQ(One(cs.s(), "SELECT details_pending || relevance FROM jobs"), "07");
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM jobs"), "1");
  EXPECT_EQ(ScreenableLiteBatch(cs.s(), -1, {}).value().size(), 1u);
}

TEST(SetPrefilteredBatch, CountsOnlyNewOrPrefilteredJobs) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored' WHERE id = 'b'");
  std::map<std::string, std::string> reasons = {
      {"a", "excluded company: X"}, {"b", "excluded company: X"}, {"zz", "excluded company: X"}};
  auto n = SetPrefilteredBatch(cs.s(), reasons);
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  EXPECT_EQ(*n, 1);
  EXPECT_EQ(MustJob(cs.s(), "b").Status, "scored");
  EXPECT_EQ(Prefiltered(cs.s()).value().size(), 1u);
  EXPECT_EQ(SetPrefilteredBatch(cs.s(), {}).value(), 0);
}

TEST(SetScoresBatch, RaceLostKeepsStatusButWritesScoreAndMarks) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'filtered', filtered_reason = 'other' WHERE id = 'b'");
  ASSERT_TRUE(AddScoreFailure(cs.s(), "b", "timeout", kT0).has_value());
  std::vector<BatchScoreItem> items = {
      {.ID = "a", .Scored = {.Score = 40}, .Expect = "new", .Status = "filtered", .Reason = "low"},
      {.ID = "b", .Scored = {.Score = 90, .Reasons = {"x"}}, .Expect = "new", .Status = "scored",
       .ReasonsPending = true},
  };
  ASSERT_TRUE(SetScoresBatch(cs.s(), items).has_value());
  JobRecord a = MustJob(cs.s(), "a");
  EXPECT_EQ(a.Status, "filtered");
  EXPECT_EQ(a.FilteredReason, "low");
  EXPECT_EQ(a.Score, 40);
  JobRecord b = MustJob(cs.s(), "b");
  EXPECT_EQ(b.Status, "filtered");
  EXPECT_EQ(b.FilteredReason, "other");
  EXPECT_EQ(b.Score, 90);
  EXPECT_EQ(b.Reasons, std::vector<std::string>{"x"});
  EXPECT_EQ(ScoreFailures(cs.s(), "b").value(), 0);
  EXPECT_TRUE(ReasonsPending(cs.s(), "b").value());
  EXPECT_FALSE(ReasonsPending(cs.s(), "a").value());
}

TEST(SetScoresBatch, UnknownIdUndoesTheWholeBatch) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a")});
  std::vector<BatchScoreItem> items = {
      {.ID = "a", .Scored = {.Score = 40}, .Expect = "new", .Status = "scored"},
      {.ID = "nope", .Scored = {.Score = 1}, .Expect = "new", .Status = "scored"},
  };
  auto r = SetScoresBatch(cs.s(), items);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "job nope: store: not found");
  JobRecord a = MustJob(cs.s(), "a");
  EXPECT_EQ(a.Status, "new");
  EXPECT_FALSE(a.Score.has_value());
}

TEST(ScreenableLiteBatch, FilterOrderAndDecodeFailure) {
  ClockStore cs;
  jobs::Job older = Posting("older");
  older.PostedAt = kT0.Add(-base::Hour);
  jobs::Job pending = Posting("linkedin:p");
  pending.DetailsPending = true;
  MustUpsert(cs.s(), {older, Posting("newer"), Posting("scored"), Posting("left"), pending});
  MustExec(cs.s(), "UPDATE jobs SET score = 3 WHERE id = 'scored'");
  std::vector<std::string> left = {"left"};
  auto r = ScreenableLiteBatch(cs.s(), -1, left);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].Job.ID, "newer");
  EXPECT_EQ((*r)[1].Job.ID, "older");
  EXPECT_EQ((*r)[0].FirstSeenAt, kT0);
  EXPECT_TRUE((*r)[0].Reasons.empty());

  MustExec(cs.s(), "UPDATE jobs SET json = '{' WHERE id = 'older'");
  auto bad = ScreenableLiteBatch(cs.s(), -1, left);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Message().starts_with("job older: ")) << bad.error().Message();
}

}  // namespace
}  // namespace kestrova::store
