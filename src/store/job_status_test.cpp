#include "store/job_status.h"

#include <gtest/gtest.h>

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

std::string Reasons(Store& s, std::string_view id) {
  return One(s, "SELECT status || '|' || filtered_reason || '|' || skip_reason || '|' || fail_reason "
                "FROM jobs WHERE id = ?",
             {id});
}

TEST(SetJobStatus, WritesTheReasonColumnOfTheNewStatusOnly) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a")});
  struct Case {
    const char* status;
    const char* want;
  };
  const Case cases[] = {
      {"filtered", "filtered|why|||"},
      {"skipped", "skipped||why||"},
      {"failed", "failed|||why|"},
      {"tailor_failed", "tailor_failed|||why|"},
      {"queued", "queued||||"},
      {"unknown", "unknown||||"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetJobStatus(cs.s(), "a", c.status, "why").has_value());
    EXPECT_EQ(Reasons(cs.s(), "a") + "|", c.want) << c.status;
  }
  cs.clock.Advance(base::Minute);
  ASSERT_TRUE(SetJobStatus(cs.s(), "a", "new", "").has_value());
  EXPECT_EQ(MustJob(cs.s(), "a").UpdatedAt, kT0.Add(base::Minute));
}

TEST(SetJobStatus, MissingJobIsNotFoundItself) {
  ClockStore cs;
  auto r = SetJobStatus(cs.s(), "nope", "queued", "");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ErrNotFound);
}

TEST(SetJobStatusIf, MovesOnlyFromTheExpectedStatuses) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'applied'");
  std::vector<std::string> queued = {"queued"};
  auto r = SetJobStatusIf(cs.s(), "a", queued, "applying", "");
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(*r);
  EXPECT_EQ(MustJob(cs.s(), "a").Status, "applied");

  std::vector<std::string> both = {"queued", "applied"};
  r = SetJobStatusIf(cs.s(), "a", both, "failed", "bounced");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(*r);
  EXPECT_EQ(Reasons(cs.s(), "a"), "failed|||bounced");

  auto missing = SetJobStatusIf(cs.s(), "nope", queued, "applying", "");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::Is(missing.error(), ErrNotFound));

  auto none = SetJobStatusIf(cs.s(), "a", {}, "applying", "");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Message(), "store: SetJobStatusIf needs a from status");
}

TEST(SetScoreIf, StoresTheScoreEvenWhenTheStatusRaceIsLost) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a")});
  ASSERT_TRUE(SetJobStatus(cs.s(), "a", "filtered", "Filtered by AI: no").has_value());
  Scored sc{.Score = 71, .Dealbreaker = true, .Reasons = {"r"}, .Concerns = {"c"}};
  auto moved = SetScoreIf(cs.s(), "a", sc, "new", "scored", "");
  ASSERT_TRUE(moved.has_value()) << moved.error().Message();
  EXPECT_FALSE(*moved);
  JobRecord r = MustJob(cs.s(), "a");
  EXPECT_EQ(r.Score, 71);
  EXPECT_TRUE(r.Dealbreaker);
  EXPECT_EQ(r.Reasons, std::vector<std::string>{"r"});
  EXPECT_EQ(r.Concerns, std::vector<std::string>{"c"});
  EXPECT_EQ(r.Status, "filtered");
  EXPECT_EQ(r.FilteredReason, "Filtered by AI: no");
}

TEST(SetScoreIf, MovesFromTheExpectedStatusAndWritesEmptyLists) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a")});
  auto moved = SetScoreIf(cs.s(), "a", Scored{.Score = 30}, "new", "filtered", "low score");
  ASSERT_TRUE(moved.has_value());
  EXPECT_TRUE(*moved);
  EXPECT_EQ(Reasons(cs.s(), "a"), "filtered|low score||");
  EXPECT_EQ(One(cs.s(), "SELECT reasons || concerns FROM jobs"), "[][]");

  auto missing = SetScoreIf(cs.s(), "nope", Scored{}, "new", "scored", "");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "job nope: store: not found");
  EXPECT_TRUE(base::Is(missing.error(), ErrNotFound));
}

TEST(SetScore, WritesEverythingInOneStatement) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a")});
  ASSERT_TRUE(SetScore(cs.s(), "a", Scored{.Score = 90, .Reasons = {"x"}}, "skipped", "meh").has_value());
  EXPECT_EQ(Reasons(cs.s(), "a"), "skipped||meh|");
  EXPECT_EQ(MustJob(cs.s(), "a").Score, 90);
  auto missing = SetScore(cs.s(), "nope", Scored{}, "scored", "");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), ErrNotFound);
}

TEST(RequeueFiltered, OnlyJobsFilteredForExactlyThatReason) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b"), Posting("c")});
  ASSERT_TRUE(SetJobStatus(cs.s(), "a", "filtered", "Filtered: the posting is closed").has_value());
  ASSERT_TRUE(SetJobStatus(cs.s(), "b", "filtered", "Filtered: the posting expired").has_value());
  ASSERT_TRUE(SetJobStatus(cs.s(), "c", "queued", "").has_value());
  std::vector<std::string> ids = {"c", "nope", "b", "a"};
  auto r = RequeueFiltered(cs.s(), ids, "Filtered: the posting is closed");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, std::vector<std::string>{"a"});
  EXPECT_EQ(Reasons(cs.s(), "a"), "queued|||");
  EXPECT_EQ(Reasons(cs.s(), "b"), "filtered|Filtered: the posting expired||");
}

TEST(ResetStatus, MovesEveryJobAndKeepsReasons) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b"), Posting("c")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'applying', fail_reason = 'old' WHERE id != 'c'");
  auto n = ResetStatus(cs.s(), "applying", "queued");
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 2);
  EXPECT_EQ(Reasons(cs.s(), "a"), "queued|||old");
  EXPECT_EQ(Reasons(cs.s(), "c"), "new|||");
}

TEST(CountByStatus, AllTenStatusesAndNoErasedJobs) {
  ClockStore cs;
  auto empty = CountByStatus(cs.s());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 10u);
  for (const auto& [status, n] : *empty) EXPECT_EQ(n, 0) << status;

  MustUpsert(cs.s(), {Posting("a"), Posting("b"), Posting("c")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'odd' WHERE id = 'c'");
  MustExec(cs.s(), "INSERT INTO job_erased (job_id, erased_at) VALUES ('b', ?)", {ts(kT0)});
  auto counts = CountByStatus(cs.s());
  ASSERT_TRUE(counts.has_value());
  EXPECT_EQ(counts->at("new"), 1);
  EXPECT_EQ(counts->at("odd"), 1);
  EXPECT_EQ(counts->size(), 11u);
}

// Each job counts once, under what its sends came to where that says more
// than its status: a send recorded as sent among the applied whatever the
// status, a click with no send recorded as sent apart from the failed, a
// send under way as being sent; a job whose click was taken back (put back
// with nothing sent) under its status.
TEST(CountByOutcome, SentAndMaybeSentApartFromFailed) {
  ClockStore cs;
  struct {
    const char* id;
    const char* status;
    bool clicked;
    int submitted;  // the newest send's: -1 none
    const char* outcome;
  } cases[] = {
      {"applied", "applied", true, 1, "applied"},
      {"sent-but-failed", "failed", true, 1, "applied"},
      {"maybe", "failed", true, 0, "may_have_been_sent"},
      {"maybe-no-run", "failed", true, -1, "may_have_been_sent"},
      {"failed", "failed", false, 0, "failed"},
      {"sending", "applying", true, -1, "applying"},
      {"put-back", "queued", false, 0, "queued"},
  };
  for (const auto& c : cases) {
    MustUpsert(cs.s(), {Posting(c.id)});
    MustExec(cs.s(), "UPDATE jobs SET status = ?, submit_clicked_at = ? WHERE id = ?",
             {c.status, c.clicked ? Arg(ts(kT0)) : Arg(nullptr), c.id});
    if (c.submitted < 0) continue;
    // An older send recorded as sent is not the newest.
    for (int submitted : {1 - c.submitted, c.submitted}) {
      MustExec(cs.s(),
               "INSERT INTO apply_runs (job_id, mode, started_at, finished_at, submitted, confirmation, fields, "
               "unfilled, screenshot_path, error) VALUES (?, 'submit', ?, ?, ?, '', '[]', '[]', '', '')",
               {c.id, ts(kT0), ts(kT0), int64_t{submitted}});
    }
  }
  MustUpsert(cs.s(), {Posting("erased")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'failed', submit_clicked_at = ? WHERE id = 'erased'", {ts(kT0)});
  MustExec(cs.s(), "INSERT INTO job_erased (job_id, erased_at) VALUES ('erased', ?)", {ts(kT0)});

  auto got = CountByOutcome(cs.s());
  ASSERT_TRUE(got.has_value());
  std::map<std::string, int64_t> want;
  for (std::string_view st : JobStatuses()) want[std::string(st)] = 0;
  want["may_have_been_sent"] = 0;
  for (const auto& c : cases) ++want[c.outcome];
  EXPECT_EQ(*got, want);
  auto statuses = CountByStatus(cs.s());
  ASSERT_TRUE(statuses.has_value());
  int64_t all = 0, byStatus = 0;
  for (const auto& [k, n] : *got) all += n;
  for (const auto& [k, n] : *statuses) byStatus += n;
  EXPECT_EQ(all, byStatus);
}

}  // namespace
}  // namespace kestrova::store
