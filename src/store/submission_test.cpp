#include "store/submission.h"

#include <gtest/gtest.h>

#include "store/apply_runs.h"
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

adapterid::Identity Ident(std::string_view tag) {
  std::string t(tag);
  return adapterid::Identity{"id-" + t, "v-" + t, "d-" + t, "var-" + t, "pol-" + t};
}

class SubmissionTest : public ::testing::Test {
 protected:
  void SetUp() override { MustUpsert(s(), {Posting("gh:1"), Posting("gh:2"), Posting("gh:3")}); }
  Store& s() { return cs_.s(); }
  void SetApplying(std::string_view id) {
    ASSERT_TRUE(SetJobStatus(s(), id, StatusApplying, "").has_value());
  }
  ClockStore cs_;
};

TEST_F(SubmissionTest, MarksAndPins) {
  cs_.clock.Set(kT0.Add(base::Hour));
  SubmitPin pin{.DryRunID = 12, .Clicking = Ident("c"), .Reviewed = Ident("r"),
                .ClickedAt = kT0.Add(-100 * base::Hour)};
  const base::Time click = kT0.Add(30 * base::Minute);
  ASSERT_TRUE(MarkSubmitClickedAs(s(), "gh:1", click, pin).has_value());
  JobRecord job = MustJob(s(), "gh:1");
  ASSERT_TRUE(job.SubmitClickedAt.has_value());
  EXPECT_EQ(*job.SubmitClickedAt, click);
  EXPECT_EQ(job.UpdatedAt, kT0.Add(base::Hour));  // the store's clock, not the click time
  auto got = GetSubmitPin(s(), "gh:1").value();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->DryRunID, 12);
  EXPECT_TRUE(got->Clicking.Equal(Ident("c")));
  EXPECT_TRUE(got->Reviewed.Equal(Ident("r")));
  EXPECT_EQ(got->ClickedAt, click);  // the call's time, not the pin's own

  // A newer pin replaces the older one.
  SubmitPin newer{.DryRunID = 13, .Clicking = Ident("n")};
  ASSERT_TRUE(MarkSubmitClickedAs(s(), "gh:1", click.Add(base::Minute), newer).has_value());
  got = GetSubmitPin(s(), "gh:1").value();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->DryRunID, 13);
  EXPECT_TRUE(got->Reviewed.IsZero());
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM submit_pins"), "1");

  // The plain mark keeps the mark and drops the pin.
  ASSERT_TRUE(MarkSubmitClicked(s(), "gh:1", click.Add(2 * base::Minute)).has_value());
  EXPECT_EQ(*MustJob(s(), "gh:1").SubmitClickedAt, click.Add(2 * base::Minute));
  EXPECT_FALSE(GetSubmitPin(s(), "gh:1").value().has_value());

  ASSERT_TRUE(MarkSubmitClickedAs(s(), "gh:1", click, pin).has_value());
  ASSERT_TRUE(ClearSubmitClicked(s(), "gh:1").has_value());
  EXPECT_FALSE(MustJob(s(), "gh:1").SubmitClickedAt.has_value());
  EXPECT_FALSE(GetSubmitPin(s(), "gh:1").value().has_value());
}

TEST_F(SubmissionTest, UnknownJobWritesNothing) {
  struct Case {
    const char* name;
    std::function<base::Status(Store&)> call;
  };
  const Case cases[] = {
      {"marked with pin",
       [](Store& s) { return MarkSubmitClickedAs(s, "gh:none", kT0, SubmitPin{.DryRunID = 1}); }},
      {"marked", [](Store& s) { return MarkSubmitClicked(s, "gh:none", kT0); }},
      {"cleared", [](Store& s) { return ClearSubmitClicked(s, "gh:none"); }},
  };
  for (const Case& c : cases) {
    base::Status st = c.call(s());
    ASSERT_FALSE(st.has_value()) << c.name;
    EXPECT_TRUE(base::Is(st.error(), ErrNotFound)) << c.name;
  }
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM submit_pins"), "0");
  EXPECT_FALSE(GetSubmitPin(s(), "gh:none").value().has_value());
}

TEST_F(SubmissionTest, RecoveryWithNothingApplying) {
  auto r = RecoverApplying(s(), "check it", kT0);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Requeued, 0);
  EXPECT_EQ(r->Failed, 0);
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM apply_runs"), "0");
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM jobs WHERE status <> 'new'"), "0");
}

TEST_F(SubmissionTest, RecoveryFailsMarkedJobsAndQueuesTheRest) {
  SetApplying("gh:1");
  SetApplying("gh:2");
  SetApplying("gh:3");
  const base::Time mark1 = kT0.Add(5 * base::Minute);
  const base::Time mark3 = kT0.Add(2 * base::Minute);
  ASSERT_TRUE(MarkSubmitClickedAs(s(), "gh:1", mark1,
                                  SubmitPin{.DryRunID = 4, .Clicking = Ident("c"),
                                            .Reviewed = Ident("r")})
                  .has_value());
  ASSERT_TRUE(MarkSubmitClicked(s(), "gh:3", mark3).has_value());  // marked, no pin
  // A marked job that is no longer applying is left alone.
  MustUpsert(s(), {Posting("gh:4")});
  ASSERT_TRUE(MarkSubmitClicked(s(), "gh:4", kT0).has_value());

  auto clicked = ClickedApplying(s()).value();
  ASSERT_EQ(clicked.size(), 2u);
  EXPECT_EQ(clicked[0].Job.ID, "gh:3");  // oldest mark first
  EXPECT_EQ(clicked[1].Job.ID, "gh:1");

  const base::Time at = kT0.Add(base::Hour);
  auto r = RecoverApplying(s(), "may have been sent", at);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Failed, 2);
  EXPECT_EQ(r->Requeued, 1);

  JobRecord j1 = MustJob(s(), "gh:1");
  EXPECT_EQ(j1.Status, StatusFailed);
  EXPECT_EQ(j1.FailReason, "may have been sent");
  EXPECT_EQ(j1.UpdatedAt, at);
  ASSERT_TRUE(j1.SubmitClickedAt.has_value());  // the mark stays
  EXPECT_TRUE(GetSubmitPin(s(), "gh:1").value().has_value());
  EXPECT_EQ(MustJob(s(), "gh:2").Status, StatusQueued);
  EXPECT_EQ(MustJob(s(), "gh:2").UpdatedAt, at);
  EXPECT_EQ(MustJob(s(), "gh:4").Status, StatusNew);

  auto runs = ApplyRuns(s(), "gh:1").value();
  ASSERT_EQ(runs.size(), 1u);
  const ApplyRun& run = runs[0];
  EXPECT_EQ(run.Mode, ModeSubmit);
  EXPECT_TRUE(run.Clicked);
  EXPECT_FALSE(run.Submitted);
  EXPECT_EQ(run.StartedAt, mark1);
  EXPECT_EQ(run.FinishedAt, at);
  EXPECT_EQ(run.Error, "may have been sent (the app stopped during the submit)");
  EXPECT_TRUE(run.Equal(Ident("c")));
  EXPECT_TRUE(run.ReviewedAdapter.Equal(Ident("r")));
  EXPECT_EQ(*run.SideEffects, (std::vector<SideEffect>{"click"}));
  EXPECT_TRUE(run.Fields.empty());

  // Without a pin: empty identities, still "click".
  auto runs3 = ApplyRuns(s(), "gh:3").value();
  ASSERT_EQ(runs3.size(), 1u);
  EXPECT_TRUE(runs3[0].IsZero());
  EXPECT_TRUE(runs3[0].ReviewedAdapter.IsZero());
  EXPECT_EQ(*runs3[0].SideEffects, (std::vector<SideEffect>{"click"}));
  EXPECT_EQ(runs3[0].StartedAt, mark3);
  EXPECT_TRUE(ApplyRuns(s(), "gh:2").value().empty());
}

TEST_F(SubmissionTest, RecoveryKeepsTheMarkTextExactly) {
  SetApplying("gh:1");
  // A mark written by an older program in another time form is copied, not
  // re-encoded.
  MustExec(s(), "UPDATE jobs SET submit_clicked_at = '2024-05-01T10:00:00Z' WHERE id = 'gh:1'");
  ASSERT_TRUE(RecoverApplying(s(), "r", kT0).has_value());
  EXPECT_EQ(One(s(), "SELECT started_at FROM apply_runs"), "2024-05-01T10:00:00Z");
}

TEST_F(SubmissionTest, RecoveryRollsBackWhole) {
  SetApplying("gh:1");
  SetApplying("gh:2");
  ASSERT_TRUE(MarkSubmitClicked(s(), "gh:1", kT0).has_value());
  // A trigger makes the run insert fail after the job was already moved.
  MustExec(s(), "CREATE TRIGGER no_runs BEFORE INSERT ON apply_runs "
                "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  auto r = RecoverApplying(s(), "r", kT0);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Message().find("disk says no"), std::string::npos);
  EXPECT_EQ(MustJob(s(), "gh:1").Status, StatusApplying);
  EXPECT_EQ(MustJob(s(), "gh:2").Status, StatusApplying);
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM apply_run_meta"), "0");
}

TEST_F(SubmissionTest, DuplicateLookups) {
  std::vector<std::string> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back("none:" + std::to_string(i));
  ids.push_back("gh:3");  // the 1,001st id lands in the third chunk
  ids.insert(ids.begin() + 500, "gh:1");
  auto known = KnownJobIDs(s(), ids).value();
  EXPECT_EQ(known, (std::map<std::string, bool>{{"gh:1", true}, {"gh:3", true}}));
  EXPECT_TRUE(KnownJobIDs(s(), {}).value().empty());

  // Postings with the same company, title, location and department share a
  // key; gh:2 is made different.
  MustExec(s(), "UPDATE jobs SET dedupe_key = 'other' WHERE id = 'gh:2'");
  std::string key = One(s(), "SELECT dedupe_key FROM jobs WHERE id = 'gh:1'");
  ASSERT_EQ(key, One(s(), "SELECT dedupe_key FROM jobs WHERE id = 'gh:3'"));
  std::vector<std::string> keys(600, "nobody|x|y|z");
  keys[0] = key;
  keys.push_back(key);  // given again in the second chunk
  keys.push_back("other");
  auto by_key = JobIDsByDedupeKey(s(), keys).value();
  EXPECT_EQ(by_key, (std::map<std::string, std::vector<std::string>>{
                        {key, {"gh:1", "gh:3"}}, {"other", {"gh:2"}}}));
  EXPECT_TRUE(JobIDsByDedupeKey(s(), {}).value().empty());
}

}  // namespace
}  // namespace kestrova::store
