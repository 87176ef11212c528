/*
 * Runs triage and scoring against a real store with a scripted brain and triager in place of the
 * AI. Each test builds its own fixture, adds postings, queues the answers it needs, calls
 * triageBatch, score, scoreOne or ScoreJobNow, and then reads back the stored job, the run's error
 * lines and its counters. Scripted answers are used up in call order, so the order of the scoring
 * calls in a test decides which job gets which answer.
 */
#include "pipeline/triage.h"

#include <gtest/gtest.h>

#include <deque>

#include "api/errors.h"
#include "auth/session.h"
#include "base/text.h"
#include "pipeline/run.h"
#include "pipeline/title_book.h"
#include "pipeline/test_support.h"
#include "store/job_status.h"
#include "store/triage.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;

// A brain with scripted score answers (quick or full), counting calls.
struct ScriptedBrain final : Brain, QuickScorer {
  // Implements both interfaces, so the dynamic_cast in score finds a QuickScorer and the quick and
  // full counters tell which path was taken.
  std::mutex mu;
  std::deque<base::Result<tasks::ScoreJobResponse>> answers;
  std::deque<base::Result<tasks::JobReasonsResponse>> reasons;
  int quick = 0, full = 0, reasonCalls = 0;
  base::Result<tasks::ScoreJobResponse> next() {
    std::lock_guard lock(mu);
    // With nothing scripted the call still succeeds, with a score of 50 and no reasons; a test
    // that needs a failure has to queue one.
    if (answers.empty()) return tasks::ScoreJobResponse{.Score = 50};
    auto r = answers.front();
    answers.pop_front();
    return r;
  }
  base::Result<tasks::AnswerQuestionResponse> Answer(const base::Context&,
                                                     tasks::AnswerQuestionRequest) override {
    return tasks::AnswerQuestionResponse{};
  }
  base::Result<tasks::JobReasonsResponse> JobReasons(const base::Context&, const profile::Profile&,
                                                     const jobs::Job&) override {
    std::lock_guard lock(mu);
    ++reasonCalls;
    if (reasons.empty()) return tasks::JobReasonsResponse{};
    auto r = reasons.front();
    reasons.pop_front();
    return r;
  }
  base::Result<tasks::ScoreJobResponse> Score(const base::Context&, const profile::Profile&,
                                              const jobs::Job&) override {
    ++full;
    return next();
  }
  base::Result<tasks::TailorResumeResponse> Tailor(const base::Context&, const profile::Profile&,
                                                   const jobs::Job&) override {
    return tasks::TailorResumeResponse{};
  }
  base::Result<tasks::ScoreJobResponse> ScoreQuick(const base::Context&, const profile::Profile&,
                                                   const jobs::Job&) override {
    ++quick;
    return next();
  }
};

// Gives the same answer to each call and keeps the requests, so a test can check what was sent.
// The default is a successful but empty list, which means no verdict for any job.
struct ScriptedTriager final : Triager {
  base::Result<std::vector<tasks::TriageResult>> answer = std::vector<tasks::TriageResult>{};
  std::vector<tasks::TriageJobsRequest> seen;
  base::Result<std::vector<tasks::TriageResult>> TriageJobs(
      const base::Context&, const tasks::TriageJobsRequest& r) override {
    seen.push_back(r);
    return answer;
  }
};

base::Error httpError(int status) {
  return api::NewHTTPError(api::HTTPError{.Status = status, .Message = "x"});
}

// The harness is declared before the service, so it is destroyed after it. The brain and triager
// are shared with the options, which lets a test script answers after the service is built.
struct TriageFixture {
  Harness h;
  std::shared_ptr<ScriptedBrain> brain = std::make_shared<ScriptedBrain>();
  std::shared_ptr<ScriptedTriager> triager = std::make_shared<ScriptedTriager>();
  std::unique_ptr<Service> s;
  runState rs;
  explicit TriageFixture(bool signed_in = true) {
    Options o = h.options();
    // Left out, both pointers stay null in the options, which is the signed-out case that score
    // and triageBatch check for.
    if (signed_in) {
      o.Brain = brain;
      o.Triager = triager;
    }
    s = h.make(o);
    // triageBatch and scoreOne reach the service through the run state, so this must be set before
    // either is called.
    rs.s = s.get();
  }
  store::Store& st() { return *h.ts.store; }
  void add(std::vector<jobs::Job> jobs) { MustUpsert(st(), std::move(jobs)); }
  store::JobRecord job(std::string_view id) { return MustJob(st(), id); }
  void setStatus(std::string_view id, std::string_view status, std::string_view reason = "") {
    ASSERT_TRUE(store::SetJobStatus(st(), id, status, reason).has_value());
  }
};

TEST(Triage, ExcerptAndReasons) {
  store::JobRecord rec;
  // The blanks between the two blocks shrink to one space, giving 2001 runes, of which the first
  // 900 are kept.
  rec.Job.DescriptionText = std::string(1000, 'a') + " \n\t " + std::string(1000, 'b');
  EXPECT_EQ(base::RuneCount(triageJob(rec).Excerpt), 900u);
  // The accented letters show that collapsing the blanks leaves multi-byte text whole.
  rec.Job.DescriptionText = "  héllo \n\n wörld  ";
  EXPECT_EQ(triageJob(rec).Excerpt, "héllo wörld");
  rec.Job.DescriptionText = " \n\t ";
  EXPECT_EQ(triageJob(rec).Excerpt, "");

  // Without a reason the default text is used, and the prefix depends on who decided: the rules or
  // the AI.
  EXPECT_EQ(triageReason({.Verdict = "fail", .DecidedBy = "rules"}),
            "Filtered: doesn't match your preferences");
  EXPECT_EQ(triageReason({.Verdict = "fail", .Reason = "  agency  ", .DecidedBy = "ai"}),
            "Filtered by AI: agency");
}

// Four jobs cover the four outcomes: a is filtered, b passes, c gets no verdict, and d fails but
// is already scored. The answer for zz matches no job in the batch and has no effect.
TEST(Triage, VerdictsSetAsideOnlyFailedNewJobs) {
  TriageFixture f;
  f.add({Posting("a"), Posting("b"), Posting("c"), Posting("d")});
  f.setStatus("d", "scored");
  f.triager->answer = std::vector<tasks::TriageResult>{
      {.ID = "a", .Verdict = "pass", .DecidedBy = "ai"},
      {.ID = "a", .Verdict = "fail", .Reason = "agency", .DecidedBy = "ai"},  // later one wins
      {.ID = "b", .Verdict = "pass", .DecidedBy = "rules"},
      {.ID = "zz", .Verdict = "fail", .DecidedBy = "rules"},  // never sent
      {.ID = "d", .Verdict = "fail", .DecidedBy = "rules"},
  };
  std::vector<store::JobRecord> recs = {f.job("a"), f.job("b"), f.job("c"), f.job("d")};
  Settings settings = defaultSettings();
  settings.TriageExcludeAgencies = true;
  auto kept = triageBatch(base::Background(), f.rs, recs, f.h.prof, settings);
  ASSERT_TRUE(kept.has_value()) << kept.error().Message();
  // Only b counts as kept: c has no verdict, and d failed even though its status did not move.
  EXPECT_EQ(*kept, 1);
  EXPECT_EQ(f.job("a").Status, "filtered");
  EXPECT_EQ(f.job("a").FilteredReason, "Filtered by AI: agency");
  EXPECT_EQ(f.job("b").Status, "new");
  EXPECT_EQ(f.job("c").Status, "new");
  EXPECT_EQ(f.job("d").Status, "scored");
  // The outer value says that the read worked, the inner one that no verdict was stored for c.
  auto none = store::JobTriage(f.st(), "c");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(f.rs.run.AIFiltered, 1);
  EXPECT_EQ(f.rs.run.AICalls, 1);
  ASSERT_EQ(f.triager->seen.size(), 1u);
  EXPECT_TRUE(f.triager->seen[0].ExcludeAgencies);
  EXPECT_EQ(f.triager->seen[0].Jobs.size(), 4u);
  // One change event covers the whole batch, not one for each job.
  EXPECT_EQ(f.h.eventsNamed("jobs:changed").size(), 1u);
}

TEST(Triage, AFailedRequestSetsNothingAside) {
  TriageFixture f;
  f.add({Posting("a")});
  f.triager->answer = base::Fail(httpError(503));
  std::vector<store::JobRecord> recs = {f.job("a")};
  auto kept = triageBatch(base::Background(), f.rs, recs, f.h.prof, defaultSettings());
  // The caller sees the failure as well as the run's error line, and the job stays new, so it can
  // still be scored.
  ASSERT_FALSE(kept.has_value());
  EXPECT_EQ(f.job("a").Status, "new");
  ASSERT_EQ(f.rs.run.Errors.size(), 1u);
  EXPECT_EQ(f.rs.run.Errors[0],
            "AI triage: backend error (503): x (the jobs are scored without it)");
  // Usage is recorded only after a successful answer, so the failed request adds no call.
  EXPECT_EQ(f.rs.run.AICalls, 0);
}

// Each row gives the status before, the keep flag and the answer, then the status, reason and
// score expected afterwards. The rows cover both ends of the clamp, a dealbreaker with and without
// keep, the applied exception and statuses that are kept.
TEST(Score, StoredScoreAndStatus) {
  struct Case {
    std::string name;
    std::string status;  // before
    bool keep;
    tasks::ScoreJobResponse answer;
    std::string wantStatus;
    std::string wantReason;  // of the status after
    int64_t wantScore;
  };
  const std::vector<Case> cases = {
      {"clamped high", "new", false, {.Score = 130, .Reasons = {"r"}}, "scored", "", 100},
      {"clamped low", "new", false, {.Score = -5}, "scored", "", 0},
      {"dealbreaker with concerns", "new", false,
       {.Score = 40, .Concerns = {"on site", "x"}, .Dealbreaker = true}, "skipped",
       "dealbreaker: on site", 40},
      {"dealbreaker alone", "queued", true, {.Score = 40, .Dealbreaker = true}, "skipped",
       "dealbreaker", 40},
      {"applied stays", "applied", true, {.Score = 40, .Dealbreaker = true}, "applied", "", 40},
      {"kept tailored", "tailored", true, {.Score = 77}, "tailored", "", 77},
      {"kept failed with its reason", "failed", true, {.Score = 77}, "failed", "form broke", 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriageFixture f;
    f.add({Posting("a")});
    // An added job starts as new, so that row needs no move. Only the failed row starts with a
    // reason, which has to survive the scoring.
    if (c.status != "new") f.setStatus("a", c.status, c.status == "failed" ? "form broke" : "");
    f.brain->answers.push_back(c.answer);
    ASSERT_TRUE(score(*f.s, base::Background(), c.keep, false, nullptr, f.h.prof, f.job("a")));
    store::JobRecord after = f.job("a");
    EXPECT_EQ(after.Status, c.wantStatus);
    // Joining the three fields also catches a reason that was written to, or left behind in, the
    // wrong one.
    EXPECT_EQ(after.SkipReason + after.FailReason + after.FilteredReason, c.wantReason);
    // The -1 can't be a stored score, since scores are clamped to 0 to 100, so a missing score
    // fails the check.
    EXPECT_EQ(after.Score.value_or(-1), c.wantScore);
  }
}

TEST(Score, QuickScoresOweReasonsOnlyWhenTheyCameWithout) {
  TriageFixture f;
  f.add({Posting("a"), Posting("b")});
  // Used in call order: a gets the answer without reasons and b the one with "fit".
  f.brain->answers.push_back(tasks::ScoreJobResponse{.Score = 60});
  f.brain->answers.push_back(tasks::ScoreJobResponse{.Score = 60, .Reasons = {"fit"}});
  ASSERT_TRUE(score(*f.s, base::Background(), false, true, nullptr, f.h.prof, f.job("a")));
  ASSERT_TRUE(score(*f.s, base::Background(), false, true, nullptr, f.h.prof, f.job("b")));
  EXPECT_EQ(f.brain->quick, 2);
  // The fallbacks are the opposite of what is expected, so a failed read fails the test too.
  EXPECT_TRUE(store::ReasonsPending(f.st(), "a").value_or(false));
  EXPECT_FALSE(store::ReasonsPending(f.st(), "b").value_or(true));
}

TEST(Score, ALinkedInJobWithoutDescriptionIsNotSent) {
  TriageFixture f;
  jobs::Job j = Posting("li");
  j.Source = "linkedin";
  j.DetailsPending = true;
  f.add({j});
  auto st = score(*f.s, base::Background(), false, true, nullptr, f.h.prof, f.job("li"));
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().Message().find("imported from a LinkedIn search"), std::string::npos);
  // The count shows that the job was stopped before the brain was asked, not refused by it.
  EXPECT_EQ(f.brain->quick, 0);
}

TEST(ScoreOne, FailuresAreRunErrorsAndTwoRepeatedOnesSetTheJobAside) {
  TriageFixture f;
  f.add({Posting("a"), Posting("b")});
  // The first two answers go to a and the last two to b. Here 422 and 502 count as the AI failing
  // on the job, while 500 does not.
  f.brain->answers = {base::Fail(httpError(422)), base::Fail(httpError(502)),
                      base::Fail(httpError(500)), base::Fail(httpError(500))};
  EXPECT_FALSE(scoreOne(base::Background(), f.rs, 0, 1, f.h.prof, f.job("a")));
  // One failure is not enough: the job stays new and has no score, so a later run can try it
  // again.
  EXPECT_EQ(f.job("a").Status, "new");
  EXPECT_FALSE(f.job("a").Score.has_value());
  EXPECT_FALSE(scoreOne(base::Background(), f.rs, 0, 1, f.h.prof, f.job("a")));
  EXPECT_EQ(f.job("a").Status, "filtered");
  EXPECT_EQ(f.job("a").FilteredReason, "Filtered: couldn't be scored: the AI failed on it twice");
  // Only the last line is compared, because scoreOne first adds the failure itself and then the
  // set-aside line.
  EXPECT_EQ(f.rs.run.Errors.back(),
            "a: set aside, it couldn't be scored after 2 tries (Score now tries again)");
  // Plain server errors are not the AI failing on the job.
  EXPECT_FALSE(scoreOne(base::Background(), f.rs, 0, 1, f.h.prof, f.job("b")));
  EXPECT_FALSE(scoreOne(base::Background(), f.rs, 0, 1, f.h.prof, f.job("b")));
  EXPECT_EQ(f.job("b").Status, "new");
  EXPECT_EQ(store::ScoreFailures(f.st(), "b").value_or(-1), 0);
  EXPECT_EQ(f.rs.run.Scored, 0);
  // Four failed attempts leave the counter at 0, because score records usage only after an answer.
  EXPECT_EQ(f.rs.run.AICalls, 0);

  // With no failures held against it, b is still new and can be scored normally; only this attempt
  // raises Scored and AICalls.
  f.brain->answers = {tasks::ScoreJobResponse{.Score = 90}};
  EXPECT_TRUE(scoreOne(base::Background(), f.rs, 1, 1, f.h.prof, f.job("b")));
  EXPECT_EQ(f.job("b").Status, "scored");
  EXPECT_EQ(f.rs.run.Scored, 1);
  EXPECT_EQ(f.rs.run.AICalls, 1);
}

// Two counted failures would filter a new job, but one that already has a score status stays where
// it is; only the stored count goes from 0 to 2.
TEST(ScoreOne, AScoredJobKeepsItsStatusButItsCountGrows) {
  TriageFixture f;
  f.add({Posting("a")});
  f.setStatus("a", "scored");
  f.brain->answers = {base::Fail(httpError(422)), base::Fail(httpError(422))};
  EXPECT_FALSE(scoreOne(base::Background(), f.rs, 0, 1, f.h.prof, f.job("a")));
  EXPECT_FALSE(scoreOne(base::Background(), f.rs, 0, 1, f.h.prof, f.job("a")));
  EXPECT_EQ(f.job("a").Status, "scored");
  EXPECT_EQ(store::ScoreFailures(f.st(), "a").value_or(-1), 2);
}

// A missing brain is worded as a run error line, unlike the sign-in failures in the next test,
// which add none. Triage fails as well, since its triager is missing too.
TEST(ScoreOne, SignedOutTheJobStaysUnscored) {
  TriageFixture f(false);
  f.add({Posting("a")});
  EXPECT_FALSE(scoreOne(base::Background(), f.rs, 0, 1, f.h.prof, f.job("a")));
  EXPECT_EQ(f.job("a").Status, "new");
  ASSERT_EQ(f.rs.run.Errors.size(), 1u);
  EXPECT_EQ(f.rs.run.Errors[0], "score a: pipeline: no AI for scoring (sign in)");
  std::vector<store::JobRecord> recs = {f.job("a")};
  EXPECT_FALSE(triageBatch(base::Background(), f.rs, recs, f.h.prof, defaultSettings()));
}

// The backend answering "not signed in": the failure comes back for the
// stage to word once; no line per job, no failure counted against the job.
TEST(ScoreOne, ASignInFailureIsLeftToTheStage) {
  TriageFixture f;
  f.add({Posting("a")});
  // Both forms must be recognised: the session's own error and a 401 from the backend.
  f.brain->answers = {base::Fail(auth::errNotSignedIn), base::Fail(httpError(401))};
  for (int i = 0; i < 2; ++i) {
    base::Status st = scoreOne(base::Background(), f.rs, 0, 1, f.h.prof, f.job("a"));
    ASSERT_FALSE(st);
    // score wraps the error with the job's ID, so this also checks that signedOut sees through the
    // wrapping.
    EXPECT_TRUE(signedOut(st.error())) << st.error().Message();
  }
  EXPECT_TRUE(f.rs.run.Errors.empty());
  EXPECT_EQ(f.job("a").Status, "new");
  // Two attempts leave the count at 0, so being signed out can't set a job aside.
  EXPECT_EQ(store::ScoreFailures(f.st(), "a").value_or(-1), 0);
}

TEST(ScoreJobNow, ScoresFullyAndRefusesASecondCallWhileRunning) {
  TriageFixture f;
  f.add({Posting("a")});
  f.setStatus("a", "queued");
  // A queued job is normally kept by ScoreJobNow, so the dealbreaker is what moves it to skipped.
  f.brain->answers.push_back(tasks::ScoreJobResponse{.Score = 30, .Dealbreaker = true});
  auto v = f.s->ScoreJobNow(base::Background(), "a");
  ASSERT_TRUE(v.has_value()) << v.error().Message();
  EXPECT_EQ(v->Status, "skipped");
  EXPECT_EQ(f.brain->full, 1);
  EXPECT_EQ(f.s->requests().scoreRequestState("a"), reasonState::done);

  // Holds the request by hand, so the next call finds the job being scored without needing a
  // second thread.
  auto [prev, started] = f.s->requests().startScoreRequest("a", false);
  ASSERT_TRUE(started);
  auto again = f.s->ScoreJobNow(base::Background(), "a");
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(base::Is(again.error(), ErrBeingScored));
  // Hands the claim back with its earlier state; while it is held, the call below would be refused
  // instead of reaching the brain.
  f.s->requests().finishScoreRequest("a", prev);

  f.brain->answers.push_back(base::Fail(httpError(502)));
  EXPECT_FALSE(f.s->ScoreJobNow(base::Background(), "a").has_value());
  // The failed attempt falls back to the state from before it, done from the first scoring, and
  // the stored status stays skipped.
  EXPECT_EQ(f.s->requests().scoreRequestState("a"), reasonState::done);
  EXPECT_EQ(f.job("a").Status, "skipped");
}

// Both postings are judged against the same target role, Chef. The manual one gets exactly 100,
// while the other must land from 0 to 99; the lower bound also catches a failed read, which would
// give -1.
TEST(Relevance, ManualJobsGetAHundred) {
  TriageFixture f;
  jobs::Job manual = Posting("m");
  manual.Source = "manual";
  f.add({manual, Posting("g")});
  profile::Profile p = f.h.prof;
  p.Preferences.TargetRoles = {"Chef"};
  ats::Relevance scorer = ats::NewRelevance(p, p.Preferences, nullptr);
  std::vector<jobs::Job> jobs = {f.job("m").Job, f.job("g").Job};
  ASSERT_TRUE(storeRelevance(f.st(), scorer, jobs, store::testing::kT0).has_value());
  EXPECT_EQ(store::Relevance(f.st(), "m").value_or(-1), 100);
  int64_t g = store::Relevance(f.st(), "g").value_or(-1);
  EXPECT_GE(g, 0);
  EXPECT_LT(g, 100);
}

}  // namespace
}  // namespace kestrova::pipeline
