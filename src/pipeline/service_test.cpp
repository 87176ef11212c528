/*
 * Checks how Service fills in its options, recovers unfinished work, collects its background
 * threads, counts brain calls and moves jobs between statuses. Most tests put rows into the
 * harness's store first and build the service afterwards, because recovery runs during
 * construction and acts on what the store holds then. Results are read back from the store, or
 * from the crashes and events that the harness collects. The lease tests also need a process id
 * that is no longer running, which they get by forking a child and reaping it.
 */
#include "pipeline/service.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <latch>

#include "apply/adapters/defaults.h"
#include "base/regex.h"
#include "pipeline/test_support.h"
#include "procutil/procutil.h"
#include "store/applications.h"
#include "store/apply_runs.h"
#include "store/job_status.h"
#include "store/leases.h"
#include "store/runs_usage.h"
#include "store/submission.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

TEST(ServiceNew, NoStore) {
  auto s = Service::New(Options{});
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(base::Is(s.error(), ErrNoStore));
  EXPECT_EQ(s.error().Message(), "pipeline: no store");
}

TEST(ServiceNew, DefaultsAndOwnerID) {
  Harness h;
  Options o;
  // Only the store and one predicate are set, so everything else checked below has to come from
  // construction.
  o.Store = h.ts.store.get();
  o.CanAutoApply = [](const jobs::Job& j) { return j.Source == "gupy"; };
  auto s = h.make(o);
  EXPECT_EQ(s->options().FilesDir, h.ts.dir.Join("files"));
  jobs::Job gupy;
  gupy.Source = "gupy";
  EXPECT_TRUE(s->options().AutoReady(gupy));  // follows CanAutoApply
  // CanTryApply stays unset when the caller gives only CanAutoApply, and canTryApply then answers
  // by that one rule: true for the gupy job, false for the job with an empty source.
  EXPECT_FALSE(s->options().CanTryApply);
  EXPECT_TRUE(s->canTryApply(gupy));
  jobs::Job other;
  EXPECT_FALSE(s->canTryApply(other));
  auto re = base::Regex::MustCompile(R"(^[0-9]+:[0-9a-f]{16}$)");
  EXPECT_TRUE(re.Match(s->owner())) << s->owner();
  // Two ids made in one process must differ, so the id cannot rest on per-process facts alone.
  EXPECT_NE(makeOwnerID(), makeOwnerID());
}

// With only a store, what can be applied is what the form engine's own
// adapters can fill.
TEST(ServiceNew, FillPredicatesDefaultToTheEngines) {
  Harness h;
  Options o;
  o.Store = h.ts.store.get();
  auto s = h.make(o);
  const Options& got = s->options();
  // The loop below calls all three functions, so the test has to stop here if one of them is
  // unset.
  ASSERT_TRUE(got.CanAutoApply && got.CanTryApply && got.AutoReady);
  struct Case {
    std::string name;
    std::string source;
    std::string applyURL;
    bool autoFill;
    bool tryFill;
  };
  // The rows cover filled automatically, filled only on request, and neither. The middle row is
  // the one that tells the two predicates apart.
  const std::vector<Case> cases = {
      {"board filler", "greenhouse", "https://boards.greenhouse.io/acme/jobs/1", true, true},
      {"employer's own page", "", "https://careers.acme.test/jobs/1", false, true},
      {"aggregator", "", "https://www.indeed.com/viewjob?jk=1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jobs::Job j;
    j.Source = c.source;
    j.ApplyURL = c.applyURL;
    EXPECT_EQ(got.CanAutoApply(j), c.autoFill);
    EXPECT_EQ(got.CanTryApply(j), c.tryFill);
    // Compared with the apply module's own function instead of a table column, so the default has
    // to agree with that rule even if the rule changes.
    EXPECT_EQ(got.AutoReady(j), apply::AutoReady(j));
    EXPECT_EQ(s->canTryApply(j), c.tryFill);
  }
}

// Leaves two jobs in "applying" that differ in one point: only the first has a recorded submit
// click. Recovery decides between failed and queued on that difference. A failed ASSERT in here
// returns from this helper only; the calling test still goes on.
void seedApplying(store::Store& st) {
  MustUpsert(st, {Posting("greenhouse:acme:1"), Posting("greenhouse:acme:2")});
  for (std::string_view id : {"greenhouse:acme:1", "greenhouse:acme:2"}) {
    ASSERT_TRUE(store::SetJobStatus(st, id, store::StatusApplying, "").has_value());
  }
  ASSERT_TRUE(store::MarkSubmitClicked(st, "greenhouse:acme:1", kT0).has_value());
}

// Options that note the jobs handed over as clicked.
Options recordingClicks(Harness& h, std::vector<std::string>& clicked) {
  // The callback holds a reference to clicked, so the vector has to outlive the service built from
  // these options. It appends and never clears, so a job handed over twice would show up twice.
  Options o = h.options();
  o.RecoveredClicks = [&clicked](const std::vector<store::JobRecord>& jobs) {
    for (const auto& j : jobs) clicked.push_back(j.Job.ID);
    return base::Ok();
  };
  return o;
}

// The jobs seedApplying left, recovered: the clicked one may have been
// sent, the other goes back to the queue.
void expectRecovered(Harness& h, const std::vector<std::string>& clicked) {
  auto j1 = MustJob(*h.ts, "greenhouse:acme:1");
  EXPECT_EQ(j1.Status, store::StatusFailed);
  EXPECT_EQ(j1.FailReason, kMayHaveBeenSent);
  EXPECT_EQ(MustJob(*h.ts, "greenhouse:acme:2").Status, store::StatusQueued);
  // Comparing the whole list proves two things: the clicked job was handed over exactly once, and
  // the unclicked one not at all.
  EXPECT_EQ(clicked, std::vector<std::string>{"greenhouse:acme:1"});
}

TEST(ServiceNew, RecoversUnfinishedWork) {
  Harness h;
  seedApplying(*h.ts);
  // The run starts an hour before kT0 and is never finished, so the finish time checked below can
  // only have been written by recovery.
  auto run = store::StartPipelineRun(*h.ts, kT0.Add(-base::Hour));
  ASSERT_TRUE(run.has_value());
  std::vector<std::string> clicked;
  auto s = h.make(recordingClicks(h, clicked));
  expectRecovered(h, clicked);
  auto last = store::LastPipelineRun(*h.ts);
  // The outer value says that the read worked, the inner one that a run exists; both are needed
  // before the double dereference.
  ASSERT_TRUE(last.has_value() && *last);
  EXPECT_TRUE((*last)->Interrupted);
  EXPECT_EQ((*last)->FinishedAt, kT0);
}

TEST(ServiceNew, LeavesAnotherProcessesApplyingJobsAlone) {
  Harness h;
  seedApplying(*h.ts);
  // The lease is timed by the system clock, not by kT0, and lasts an hour, so it is still in force
  // when the service is built.
  ASSERT_TRUE(store::AcquireLease(*h.ts, store::kApplyLease, "other", 1, base::Hour,
                                  base::SystemClock().Now())
                  .has_value());
  auto s = h.make();
  EXPECT_EQ(MustJob(*h.ts, "greenhouse:acme:1").Status, store::StatusApplying);
  // Even the job without a click stays put: while another owner holds the lease, neither job is
  // touched.
  EXPECT_EQ(MustJob(*h.ts, "greenhouse:acme:2").Status, store::StatusApplying);
}

// A process id that was used and is free again: a child that ended and was
// reaped.
int64_t endedPID() {
  pid_t gone = ::fork();
  // The child leaves through _exit so that it runs none of the exit handlers and flushes none of
  // the buffered output it inherited from the test process.
  if (gone == 0) ::_exit(0);
  EXPECT_GT(gone, 0);
  // Until it is reaped, an ended child still occupies its process id, so the id is free only after
  // this wait.
  EXPECT_EQ(::waitpid(gone, nullptr, 0), gone);
  return gone;
}

// Killed mid-submit and started again within the lease's two minutes: the
// lease's holder no longer runs, so its "applying" jobs are recovered now.
TEST(ServiceNew, RecoversTheApplyingJobsOfADeadHolder) {
  Harness h;
  seedApplying(*h.ts);
  // Starting from Self keeps the boot and namespace equal to this process's, so the replaced
  // process id can be judged from here.
  procutil::Identity killed = procutil::Self();  // this boot and namespace
  killed.PID = endedPID();
  ASSERT_TRUE(store::AcquireLease(*h.ts, store::kApplyLease, "killed", killed, 2 * base::Minute,
                                  base::SystemClock().Now())
                  .has_value());
  std::vector<std::string> clicked;
  auto s = h.make(recordingClicks(h, clicked));
  expectRecovered(h, clicked);
  // Asked on behalf of a third owner, so a lease still in force would be reported as held. Not
  // held means that the dead holder's lease has stopped counting although its two minutes are not
  // over.
  auto lease = store::LeaseHeldByOther(*h.ts, store::kApplyLease, "someone", base::SystemClock().Now());
  ASSERT_TRUE(lease.has_value());
  EXPECT_FALSE(lease->Held);
}

// A holder whose id is not alive here may still run where this process
// cannot see it: its jobs are its own until its lease expires.
TEST(ServiceNew, LeavesTheJobsOfAHolderItCannotSee) {
  const procutil::Identity self = procutil::Self();
  // The rows below change one of these fields at a time, which is a real mismatch only if this
  // process knows its own values.
  ASSERT_FALSE(self.Boot.empty());
  ASSERT_FALSE(self.PidNS.empty());
  struct Case {
    const char* name;
    std::function<void(procutil::Identity&)> where;
  };
  const Case cases[] = {
      {"another machine (or boot)", [](procutil::Identity& id) {
         id.Boot = "3f0c8a52-7d1e-4b9a-9c61-0e5a2b7d4f18";
       }},
      {"another process-id namespace", [](procutil::Identity& id) {
         id.PidNS = "pid:[4026500001]";
       }},
      {"an older build: a bare process id", [](procutil::Identity& id) {
         // Keeps the process id alone and resets the rest, so nothing tells where that id was
         // valid.
         id = procutil::Identity{.PID = id.PID};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each row keeps the jobs and the lease of one case out of the next.
    Harness h;
    seedApplying(*h.ts);
    procutil::Identity holder = self;
    // The id has ended here in each case, so a check of the id alone would wrongly count the
    // holder as dead and recover its jobs.
    holder.PID = endedPID();
    c.where(holder);
    ASSERT_TRUE(store::AcquireLease(*h.ts, store::kApplyLease, "elsewhere", holder,
                                    2 * base::Minute, base::SystemClock().Now())
                    .has_value());
    auto s = h.make();
    EXPECT_EQ(MustJob(*h.ts, "greenhouse:acme:1").Status, store::StatusApplying);
    EXPECT_EQ(MustJob(*h.ts, "greenhouse:acme:2").Status, store::StatusApplying);
    auto lease =
        store::LeaseHeldByOther(*h.ts, store::kApplyLease, "someone", base::SystemClock().Now());
    ASSERT_TRUE(lease.has_value());
    EXPECT_TRUE(lease->Held);
    // The lease still names the original holder, so building the service did not take it over.
    EXPECT_EQ(lease->PID, holder.PID);
  }
}

TEST(Background, ExceptionIsReportedAndThreadEnds) {
  Harness h;
  auto s = h.make();
  // An exception that leaves a thread's function ends the whole process, so reaching the checks
  // below already shows that background catches it.
  s->background([] { throw std::runtime_error("boom"); });
  // The report is made on the background thread; joining first makes it complete and visible
  // before crashes is read.
  s->joinBackground();
  ASSERT_EQ(h.crashes.size(), 1u);
  EXPECT_EQ(h.crashes[0], "pipeline.background: boom");
}

TEST(Background, EndedThreadsAreJoinedAsOthersEnd) {
  Harness h;
  auto s = h.make();
  // The latch holds all four threads open, so the count read below is exactly 4 and does not
  // depend on timing.
  std::latch go{1};
  for (int i = 0; i < 4; ++i) s->background([&] { go.wait(); });
  EXPECT_EQ(s->backgroundThreads(), 4u);
  go.count_down();
  // Each thread that ends joins the ones that ended before it: one at most
  // is left for the next start (or shutdown) to join.
  for (int i = 0; i < 10000 && s->backgroundThreads() > 1; ++i) {
    ASSERT_TRUE(base::SleepFor(base::Background(), base::Millisecond));
  }
  EXPECT_LE(s->backgroundThreads(), 1u);
  // Starting one more thread must not let the count grow: the leftover is joined, so it settles at
  // one at most again, not at two.
  s->background([] {});
  for (int i = 0; i < 10000 && s->backgroundThreads() > 1; ++i) {
    ASSERT_TRUE(base::SleepFor(base::Background(), base::Millisecond));
  }
  EXPECT_LE(s->backgroundThreads(), 1u);
  // The last thread to end has no later one to join it, so only this call brings the count to
  // zero.
  s->joinBackground();
  EXPECT_EQ(s->backgroundThreads(), 0u);
}

// Answers the form question from its label, or fails when told to.
struct answeringBrain final : testing::quietBrain {
  std::optional<base::Error> fail;
  base::Result<tasks::AnswerQuestionResponse> Answer(const base::Context&,
                                                     tasks::AnswerQuestionRequest r) override {
    if (fail) return base::Fail(*fail);
    return tasks::AnswerQuestionResponse{.Answer = "yes to " + r.Question, .Confidence = 0.9};
  }
};

TEST(Answer, TheBrainsAnswerIsCountedOnlyWhenGiven) {
  Harness h;
  // The test keeps its own pointer to the brain, so setting fail later changes what the running
  // service gets.
  auto brain = std::make_shared<answeringBrain>();
  Options o = h.options();
  o.Brain = brain;
  auto s = h.make(o);
  // Counting from the zero time takes in each call recorded in this store, whichever of the two
  // services below made it.
  auto calls = [&] { return *store::CallsSince(*h.ts, base::Time()); };

  auto got = s->Answer(base::Background(), tasks::AnswerQuestionRequest{.Question = "Remote?"});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->Answer, "yes to Remote?");
  EXPECT_EQ(calls(), 1);

  const base::Error refused = base::Error::New("backend refused");
  // The cause is wrapped, so the checks below show that the service passes the error on with its
  // chain intact and adds no prefix of its own.
  brain->fail = base::Wrap(refused, "answer");
  auto failed = s->Answer(base::Background(), tasks::AnswerQuestionRequest{.Question = "Visa?"});
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(base::Is(failed.error(), refused));
  EXPECT_EQ(failed.error().Message(), "answer: backend refused");
  EXPECT_EQ(calls(), 1);

  // This service shares the store with the first one, so a count that stays at 1 shows that a
  // missing brain records nothing.
  auto none = h.make();  // signed out: no brain
  auto out = none->Answer(base::Background(), tasks::AnswerQuestionRequest{.Question = "Remote?"});
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(base::Is(out.error(), ErrNoAnswers));
  EXPECT_EQ(calls(), 1);
}

TEST(JobViews, ListClampsLimit) {
  Harness h;
  std::vector<jobs::Job> many;
  // Sixty postings are more than one default page, so the 50 items below come from the limit and
  // not from running out of jobs.
  for (int i = 0; i < 60; ++i) many.push_back(Posting("greenhouse:acme:" + std::to_string(i)));
  MustUpsert(*h.ts, many);
  auto s = h.make();
  auto page = s->ListJobs(base::Background(), store::JobFilter{.Limit = 0});
  ASSERT_TRUE(page.has_value()) << page.error().Message();
  EXPECT_EQ(page->Items.size(), 50u);
  // Taken as text, the search is found in no posting and the total is 0; taken as a condition it
  // would match all 60.
  page = s->ListJobs(base::Background(), store::JobFilter{.Search = "%' OR 1=1 --", .Limit = 1000});
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->Total, 0);  // the search is a bound value, never SQL
}

TEST(JobViews, QueueIsUnlimitedAndByScore) {
  Harness h;
  std::vector<jobs::Job> many;
  for (int i = 0; i < 60; ++i) many.push_back(Posting("greenhouse:acme:" + std::to_string(i)));
  MustUpsert(*h.ts, many);
  // Each score equals the number in the job's id, so the best job is the one inserted last.
  // Insertion order would put job 0 first.
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(store::SetScore(*h.ts, "greenhouse:acme:" + std::to_string(i),
                                store::Scored{.Score = i}, store::StatusQueued, "")
                    .has_value());
  }
  auto s = h.make();
  auto q = s->ListQueue(base::Background());
  ASSERT_TRUE(q.has_value()) << q.error().Message();
  // All 60 come back, where ListJobs would stop at 50 by default.
  ASSERT_EQ(q->size(), 60u);
  EXPECT_EQ((*q)[0].ID, "greenhouse:acme:59");
}

TEST(JobViews, SkipJob) {
  Harness h;
  MustUpsert(*h.ts, {Posting("greenhouse:acme:1"), Posting("greenhouse:acme:2")});
  ASSERT_TRUE(store::SetJobStatus(*h.ts, "greenhouse:acme:2", store::StatusApplied, "").has_value());
  auto s = h.make();
  // A reason made only of blanks counts as none and is replaced by the standard text checked
  // below.
  ASSERT_TRUE(s->SkipJob(base::Background(), "greenhouse:acme:1", "  ").has_value());
  auto j = MustJob(*h.ts, "greenhouse:acme:1");
  EXPECT_EQ(j.Status, store::StatusSkipped);
  EXPECT_EQ(j.SkipReason, "skipped by user");
  EXPECT_EQ(h.eventsNamed("jobs:changed").size(), 1u);
  EXPECT_EQ(h.eventsNamed("jobs:changed")[0].payload, "{}");

  // An applied job is final for skipping: the call fails and the stored status stays as it was.
  auto err = s->SkipJob(base::Background(), "greenhouse:acme:2", "no");
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().Message(), "pipeline: job greenhouse:acme:2 is already applied");
  EXPECT_EQ(MustJob(*h.ts, "greenhouse:acme:2").Status, store::StatusApplied);
}

TEST(JobViews, MoveStatusRefusesStaleRecord) {
  Harness h;
  MustUpsert(*h.ts, {Posting("greenhouse:acme:1")});
  auto s = h.make();
  // This copy is taken before the status changes below, so it is out of date when moveStatus gets
  // it. The move is refused because the stored status no longer matches the copy, which keeps a
  // slow caller from overwriting a newer change.
  auto rec = MustJob(*h.ts, "greenhouse:acme:1");
  ASSERT_TRUE(store::SetJobStatus(*h.ts, "greenhouse:acme:1", store::StatusScored, "").has_value());
  auto err = s->moveStatus(store::StatusQueued, "", rec);
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().Message(),
            "pipeline: job greenhouse:acme:1 changed to scored meanwhile; not moving it to queued");
}

TEST(JobViews, UnknownApplicationStatus) {
  Harness h;
  auto s = h.make();
  // No application was stored under this id, yet the error is about the status, so an unknown
  // status is reported ahead of a missing application.
  auto err = s->SetApplicationStatus(base::Background(), "x", "accepted", "");
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().Message(), "pipeline: unknown application status \"accepted\"");
}

}  // namespace
}  // namespace kestrova::pipeline
