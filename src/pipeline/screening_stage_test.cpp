/*
 * Drives screen() end to end against a test store, with a fake scorer and a fake description
 * reader in place of the AI and the job boards. Each stage test stores postings, sets up the
 * fakes, runs screen() and then checks three places: what the scorer was asked, what the store now
 * holds, and what the run state and progress lines report. signals stands in for discovery: unless
 * finish() has been called, screen() goes on waiting for more jobs, so tests that call it on their
 * own thread finish the signals first.
 */
#include "pipeline/screening_stage.h"

#include <gtest/gtest.h>

#include <thread>

#include "api/errors.h"
#include "ats/boards/client.h"
#include "auth/session.h"
#include "pipeline/discoverer.h"
#include "pipeline/discovery_stage.h"
#include "pipeline/test_support.h"
#include "store/job_status.h"
#include "store/triage.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

// Triage keeps every job it is given and stores its verdict; scoring moves
// the job to "scored". Both can be made to fail.
struct fakeScorer : Scorer {
  store::Store* st = nullptr;
  bool triages = true;
  bool failTriage = false;
  // Guards batches and scored, because one test reads batches while screen() is still running on
  // another thread.
  std::mutex mu;
  std::vector<size_t> batches;
  std::vector<std::string> scored;
  std::optional<base::Error> scoreErr;  // every score fails with it
  bool Triages() const override { return triages; }
  base::Result<int64_t> triageBatch(const base::Context&, runState&,
                                    const std::vector<store::JobRecord>& batch,
                                    const profile::Profile&) override {
    std::lock_guard lock(mu);
    // Recorded before the failure check, so a failed call counts as asked too.
    batches.push_back(batch.size());
    if (failTriage) return base::Fail(base::Error::New("triage broke"));
    for (const auto& r : batch) {
      EXPECT_TRUE(store::SaveTriage(*st, {.JobID = r.Job.ID, .Verdict = "keep", .At = kT0}).has_value());
    }
    return static_cast<int64_t>(batch.size());
  }
  base::Status scoreOne(const base::Context&, runState&, const store::JobRecord& job,
                        const profile::Profile&, int64_t, int64_t) override {
    std::lock_guard lock(mu);
    scored.push_back(job.Job.ID);
    // The cause is wrapped, so the stage has to find a sign-in error beneath the "score <id>"
    // prefix. The job's status is left untouched on this path.
    if (scoreErr) return base::Fail(base::Errorf("score %s: %w", job.Job.ID, *scoreErr));
    return store::SetJobStatus(*st, job.Job.ID, "scored", "");
  }
};

// Reads descriptions: by id, an error or the job with a description.
struct fakeDetails : Discoverer, DetailFetcher {
  std::map<std::string, base::Error> errs;
  std::pair<std::vector<jobs::Job>, std::vector<base::Error>> Discover(
      const base::Context&, const std::vector<jobs::Board>&) override {
    return {};
  }
  base::Result<jobs::Job> Details(const base::Context&, const jobs::Job& job) override {
    // Ids missing from errs are read successfully, so a test lists only the postings that should
    // fail.
    if (auto it = errs.find(job.ID); it != errs.end()) return base::Fail(it->second);
    jobs::Job out = job;
    out.DescriptionText = "The full posting.";
    out.DetailsPending = false;
    return out;
  }
};

// The service keeps pointers to the scorer, the details reader and the harness's store. They are
// declared before s, so they are destroyed after it.
struct Screening : ::testing::Test {
  Harness h;
  fakeScorer scorer;
  fakeDetails details;
  std::unique_ptr<Service> s;
  runState rs;
  stageSignals signals;
  Settings settings = defaultSettings();

  void SetUp() override {
    scorer.st = h.ts.store.get();
    Options o = h.options();
    o.Scoring = &scorer;
    o.Boards = &details;
    s = h.make(std::move(o));
    rs.s = s.get();
    rs.cancel = [] {};
    settings.AITriage = true;
    // A limit of 5 still gives a triage cap of 20, since twice 5 lies under the lower bound.
    settings.MaxScorePerRun = 5;
  }
  // Stores n postings with ids greenhouse:acme:0 to n-1. With pending set, their descriptions
  // still have to be read.
  void store(int n, bool pending = false) {
    std::vector<jobs::Job> list;
    for (int i = 0; i < n; ++i) {
      jobs::Job j = Posting(base::Sprintf("greenhouse:acme:%d", static_cast<int64_t>(i)),
                            base::Sprintf("Engineer %d", static_cast<int64_t>(i)));
      j.DetailsPending = pending;
      list.push_back(j);
    }
    MustUpsert(*h.ts.store, list);
  }
};

TEST(ScreeningStage, TriageCap) {
  // Doubling gives 0, 10, 100 and 240; the first two are raised to 20 and the last is cut to 200.
  EXPECT_EQ(triageCap(0), 20);
  EXPECT_EQ(triageCap(5), 20);
  EXPECT_EQ(triageCap(50), 100);
  EXPECT_EQ(triageCap(120), 200);
}

TEST_F(Screening, PartialBatchWaitsForTheEndOfDiscovery) {
  store(7);
  signals.raiseNew();
  std::jthread t([&] { screen(base::Background(), rs, signals, h.prof, settings); });
  // Boards are still being read: the batch of 7 waits to fill.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    std::lock_guard lock(scorer.mu);
    EXPECT_TRUE(scorer.batches.empty());
  }
  // Has to come before the join: the end of discovery is what releases a batch smaller than 20.
  signals.finish();
  t.join();
  // The thread has been joined, so no lock is needed. All 7 jobs go out in one batch, and scoring
  // then stops at the limit of 5.
  EXPECT_EQ(scorer.batches, std::vector<size_t>{7});
  EXPECT_EQ(scorer.scored.size(), 5u);
  auto score = h.progressOfStage("score");
  ASSERT_EQ(score.size(), 1u);
  EXPECT_EQ(score[0].Message, "5 scored");
}

TEST_F(Screening, NoScoringBudgetTriagesAndScoresNothing) {
  store(3);
  // triageCap(0) is still 20, so the cap alone would let these 3 jobs through; it is the empty
  // scoring budget that has to stop triage.
  settings.MaxScorePerRun = 0;
  signals.finish();
  screen(base::Background(), rs, signals, h.prof, settings);
  EXPECT_TRUE(scorer.batches.empty());
  EXPECT_TRUE(scorer.scored.empty());
  auto score = h.progressOfStage("score");
  ASSERT_EQ(score.size(), 1u);
  EXPECT_EQ(score[0].Message, "0 scored");
}

TEST_F(Screening, FailedTriageIsNotAskedAgainAndScoringTakesAllJobs) {
  store(30);
  scorer.failTriage = true;
  signals.finish();
  screen(base::Background(), rs, signals, h.prof, settings);
  // 30 jobs would make batches of 20 and 10. Only the first is sent, because its error switches
  // triage off for the run.
  EXPECT_EQ(scorer.batches, std::vector<size_t>{20});
  EXPECT_EQ(scorer.scored.size(), 5u);
}

TEST_F(Screening, DescriptionsClosedUnreadableAndRead) {
  store(4, /*pending=*/true);
  details.errs.insert_or_assign("greenhouse:acme:0", ats::ErrPostingClosed);
  details.errs.insert_or_assign("greenhouse:acme:1", base::Error::New("board down"));
  details.errs.insert_or_assign("greenhouse:acme:2", base::Error::New("board still down"));
  scorer.triages = false;
  signals.finish();
  screen(base::Background(), rs, signals, h.prof, settings);

  auto closed = store::Job(*h.ts.store, "greenhouse:acme:0");
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(closed->Status, store::StatusFiltered);
  EXPECT_EQ(closed->FilteredReason, "Filtered: the posting is closed");
  auto read = store::Job(*h.ts.store, "greenhouse:acme:3");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Job.DescriptionText, "The full posting.");
  EXPECT_FALSE(read->Job.DetailsPending);
  // Neither the closed posting nor the two unreadable ones may reach scoring.
  EXPECT_EQ(scorer.scored, std::vector<std::string>{"greenhouse:acme:3"});
  // Details counts successful reads only, and Filtered only the closed posting; the two failed
  // reads show up solely in the error line.
  EXPECT_EQ(rs.run.Details, 1);
  EXPECT_EQ(rs.run.Filtered, 1);
  ASSERT_EQ(rs.run.Errors.size(), 1u);
  // Jobs are scored one at a time, so the failures come from separate reads;
  // the line counts both and names the first.
  EXPECT_TRUE(rs.run.Errors[0].starts_with("details: 2 postings could not be read (they are tried "
                                           "again next run): board"))
      << rs.run.Errors[0];
}

TEST_F(Screening, LinkedInJobWithoutDescriptionNeverReachesTriageOrScoring) {
  jobs::Job j = Posting("linkedin:1");
  j.Source = "linkedin";
  j.DetailsPending = true;
  MustUpsert(*h.ts.store, {j});
  signals.finish();
  // The fake has no error for this id and would supply a description if asked, so it is the stage
  // that must hold the job back.
  screen(base::Background(), rs, signals, h.prof, settings);
  EXPECT_TRUE(scorer.batches.empty());
  EXPECT_TRUE(scorer.scored.empty());
}

TEST_F(Screening, CancelledRunRecordsAndEmitsNothing) {
  store(3);
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  signals.finish();
  screen(ctx, rs, signals, h.prof, settings);
  // Unlike a run without budget, which still reports "0 scored", a cancelled one sends no closing
  // line.
  EXPECT_TRUE(h.progressOfStage("score").empty());
  EXPECT_TRUE(scorer.scored.empty());
}

// Signed out, the first score fails and the run stops asking: one line says
// why, and the jobs stay new and unscored. Other failures go on to the next
// job.
TEST_F(Screening, SignedOutScoringStopsAfterTheFirstJobWithOneLine) {
  struct Case {
    const char* name;
    base::Error err;
    // How many jobs the scorer is expected to be asked about, out of the 8 stored.
    size_t asked;
    std::vector<std::string> errors;
  } cases[] = {
      {"not signed in", auth::errNotSignedIn, 1,
       {"scoring: not signed in: sign in from Settings → Account (the jobs found stay unscored "
        "until you sign in)"}},
      {"session ended", auth::ErrSessionEnded, 1,
       {"scoring: signed out: your session ended (signed out on another device, or the password "
        "changed). Sign in again (the jobs found stay unscored until you sign in)"}},
      {"key refused", api::NewHTTPError(api::HTTPError{.Status = 401, .Message = "bad key"}), 1,
       {"scoring: backend error (401): bad key (the jobs found stay unscored until you sign in)"}},
      {"other failure", base::Error::New("boom"), 8, {}},
  };
  // Every case gets its own store, service and run state: the jobs stay new and error lines
  // collect in the run, so sharing them would carry one case into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness fresh;
    fakeScorer sc;
    sc.st = fresh.ts.store.get();
    sc.triages = false;
    sc.scoreErr = c.err;
    Options o = fresh.options();
    o.Scoring = &sc;
    o.Boards = &details;
    auto svc = fresh.make(std::move(o));
    runState state;
    state.s = svc.get();
    state.cancel = [] {};
    std::vector<jobs::Job> list;
    for (int i = 0; i < 8; ++i) {
      list.push_back(Posting(base::Sprintf("greenhouse:acme:%d", static_cast<int64_t>(i)), "Engineer"));
    }
    MustUpsert(*fresh.ts.store, list);
    stageSignals sig;
    sig.finish();
    screen(base::Background(), state, sig, fresh.prof, settings);
    // The ordinary failure reaches all 8 jobs although the limit is 5, so failed scores do not use
    // up the limit. A sign-in failure stops after one.
    EXPECT_EQ(sc.scored.size(), c.asked);
    // The fake scorer writes no lines of its own: what is there is the
    // stage's.
    EXPECT_EQ(state.run.Errors, c.errors);
    for (const jobs::Job& j : list) {
      auto rec = store::Job(*fresh.ts.store, j.ID);
      ASSERT_TRUE(rec);
      EXPECT_EQ(rec->Status, "new") << j.ID;
    }
  }
}

}  // namespace
}  // namespace kestrova::pipeline
