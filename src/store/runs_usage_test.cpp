/*
 * Runs the pipeline run and usage functions against a store from ClockStore: a run's path from
 * open to interrupted, the choice of the last run, an unreadable record and the time boundary of
 * the usage count.
 */
#include "store/runs_usage.h"

#include <gtest/gtest.h>

#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::One;

// A completed record ending one minute after its start; it must carry the id of an existing row to
// be stored.
PipelineRun Finished(int64_t id, base::Time start, bool follow_up = false) {
  PipelineRun r;
  r.ID = id;
  r.StartedAt = start;
  r.FinishedAt = start.Add(base::Minute);
  r.Fetched = id * 10;
  r.FollowUp = follow_up;
  return r;
}

TEST(PipelineRuns, OpenRunBecomesLastOnlyOnceInterrupted) {
  ClockStore cs;
  auto id = StartPipelineRun(cs.s(), kT0);
  ASSERT_TRUE(id.has_value());
  auto last = LastPipelineRun(cs.s());
  ASSERT_TRUE(last.has_value());
  // The outer result holds a value because the query worked; the inner optional is empty because
  // the one run is still open.
  EXPECT_FALSE(last->has_value());

  base::Time later = kT0.Add(base::Hour);
  auto closed = InterruptUnfinishedRuns(cs.s(), later);
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(*closed, 1);
  last = LastPipelineRun(cs.s());
  ASSERT_TRUE(last.has_value() && last->has_value());
  EXPECT_TRUE((*last)->Interrupted);
  EXPECT_EQ((*last)->ID, *id);
  EXPECT_EQ((*last)->StartedAt, kT0);
  EXPECT_EQ((*last)->FinishedAt, later);
  // The first call filled finished_at, so a second finds nothing to close.
  EXPECT_EQ(InterruptUnfinishedRuns(cs.s(), later).value(), 0);
}

// Runs a and b start together, so the higher id, b, wins. Run c starts an hour later but is a
// follow-up and is passed over.
TEST(PipelineRuns, FollowUpsAndTiesByIdAndEmptyErrors) {
  ClockStore cs;
  int64_t a = StartPipelineRun(cs.s(), kT0).value();
  int64_t b = StartPipelineRun(cs.s(), kT0).value();
  int64_t c = StartPipelineRun(cs.s(), kT0.Add(base::Hour)).value();
  ASSERT_TRUE(FinishPipelineRun(cs.s(), Finished(a, kT0)).has_value());
  ASSERT_TRUE(FinishPipelineRun(cs.s(), Finished(b, kT0)).has_value());
  ASSERT_TRUE(FinishPipelineRun(cs.s(), Finished(c, kT0.Add(base::Hour), true)).has_value());
  auto last = LastPipelineRun(cs.s()).value();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->ID, b);
  EXPECT_TRUE(last->Errors.empty());
  EXPECT_EQ(One(cs.s(), "SELECT json_type(json, '$.errors') FROM pipeline_runs WHERE id = ?", {b}),
            "array");
  // The fixed nine fraction digits keep text order equal to time order, which the queries rely on.
  EXPECT_EQ(One(cs.s(), "SELECT finished_at FROM pipeline_runs WHERE id = ?", {b}),
            "2024-05-01T10:01:00.000000000Z");

  auto missing = FinishPipelineRun(cs.s(), Finished(99, kT0));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), ErrNotFound);
}

TEST(PipelineRuns, UnreadableLastRunIsAnError) {
  ClockStore cs;
  int64_t a = StartPipelineRun(cs.s(), kT0).value();
  // Sets finished_at too, since an open row would be skipped and give an empty result, not an
  // error.
  testing::MustExec(cs.s(), "UPDATE pipeline_runs SET finished_at = started_at, json = 'oops' WHERE id = ?",
                    {a});
  EXPECT_FALSE(LastPipelineRun(cs.s()).has_value());
}

TEST(Usage, CallsSinceCountsTheBoundary) {
  ClockStore cs;
  ASSERT_TRUE(AddUsage(cs.s(), Usage{"score_job", kT0}).has_value());
  ASSERT_TRUE(AddUsage(cs.s(), Usage{"tailor_resume", kT0.Add(base::Second)}).has_value());
  EXPECT_EQ(CallsSince(cs.s(), kT0).value(), 2);
  // One nanosecond past the first call leaves just the second, logged at one second.
  EXPECT_EQ(CallsSince(cs.s(), kT0.Add(base::Nanosecond)).value(), 1);
  EXPECT_EQ(CallsSince(cs.s(), kT0.Add(base::Hour)).value(), 0);
}

}  // namespace
}  // namespace kestrova::store
