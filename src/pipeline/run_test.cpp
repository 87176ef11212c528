/*
 * Drives pipeline runs through a test harness and checks what each leaves behind: the returned
 * result, the stored run and jobs, the progress events and the reported errors. A test fills the
 * store, swaps in its own discovery, profile source or AI answer, calls RunPipeline and reads
 * these back. Tests that must act while a run is going start it with std::async and wait on a
 * latch first. Whatever a service is given by pointer or reference is declared before it, so it
 * outlives the service. The last two tests call a single service method without a run.
 */
#include "pipeline/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>

#include "pipeline/tailor_test_support.h"
#include "store/job_status.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

// Discovery that signals its start and then waits until told or cancelled.
struct blockingDiscovery : Discovery {
  // Counts one start only, so an object serves one run: a second count_down would take the latch
  // below zero, which is undefined behaviour.
  std::latch started{1};
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  // Returns Ok however the wait ended, so the run has to learn of a cancel from its context, not
  // from an error given here.
  base::Status Run(const base::Context& ctx, runState& rs, const profile::Profile&,
                   const Settings&, const followUp*) override {
    rs.do_([](store::PipelineRun& r) { r.NewJobs = 3; });
    started.count_down();
    std::unique_lock lock(mu);
    (void)base::WaitFor(ctx, lock, cv, [&] { return release; });  // ends either way
    return base::Ok();
  }
  void Release() {
    {
      std::lock_guard lock(mu);
      release = true;
    }
    cv.notify_all();
  }
};

struct crashingDiscovery : Discovery {
  base::Status Run(const base::Context&, runState& rs, const profile::Profile&, const Settings&,
                   const followUp*) override {
    std::vector<std::jthread> threads;
    // An exception that leaves a plain std::jthread function ends the process through
    // std::terminate, so spawn has to catch it on the thread for the test to go on at all.
    rs.spawn(threads, [] { throw std::runtime_error("screening broke"); });
    rs.wait(threads);
    return base::Ok();
  }
};

// Decodes the newest progress event. ASSERT macros need a function returning void, so an empty
// list is noted with EXPECT and then guarded by hand; the caller gets a default value and the test
// is already marked failed.
PipelineProgress lastProgress(Harness& h) {
  auto ev = h.eventsNamed("pipeline:progress");
  PipelineProgress p;
  EXPECT_FALSE(ev.empty());
  if (!ev.empty()) {
    EXPECT_TRUE(base::json::Unmarshal(ev.back().payload, p).has_value());
  }
  return p;
}

TEST(Run, OneAtATimeAndCancelled) {
  Harness h;
  blockingDiscovery d;
  Options o = h.options();
  o.Discoverer = &d;
  bool kicked = false;
  o.KickAuto = [&] { kicked = true; };
  auto s = h.make(o);
  auto first = std::async(std::launch::async, [&] { return s->RunPipeline(base::Background()); });
  // From here the first run is inside discovery and stays there until cancelled, so Running() and
  // the event count below cannot change by chance.
  d.started.wait();
  EXPECT_TRUE(s->Running());
  size_t events_before = h.eventsNamed("pipeline:progress").size();
  auto second = s->RunPipeline(base::Background());
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(base::Is(second.error(), ErrRunInProgress));
  // A refused second run publishes nothing, so listeners still see only the progress of the first.
  EXPECT_EQ(h.eventsNamed("pipeline:progress").size(), events_before);

  s->CancelPipeline(base::Background());
  auto got = first.get();
  // A cancel is an outcome, not a failure: the result holds a value with Cancelled set.
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_TRUE(got->Cancelled);
  EXPECT_FALSE(got->FinishedAt.IsZero());
  EXPECT_FALSE(kicked);
  PipelineProgress p = lastProgress(h);
  EXPECT_EQ(p.Stage, "cancelled");
  EXPECT_EQ(p.Message, "Run cancelled");
  EXPECT_EQ(p.RunID, got->ID);
  EXPECT_FALSE(s->Running());
  auto stored = store::LastPipelineRun(*h.ts);
  // Two checks in one: the read worked, and it found a run.
  ASSERT_TRUE(stored.has_value() && *stored);
  EXPECT_TRUE((*stored)->Cancelled);
  // The cancelled event is the only one added since discovery began; no later stage reported
  // anything.
  EXPECT_EQ(h.eventsNamed("pipeline:progress").size(), events_before + 1);
}

TEST(Run, CrashOnStageThreadIsRecordedNotFatal) {
  Harness h;
  crashingDiscovery d;
  Options o = h.options();
  o.Discoverer = &d;
  auto s = h.make(o);
  auto got = s->RunPipeline(base::Background());
  ASSERT_FALSE(got.has_value());
  // The caller, the last event and the stored run carry only the general message; the exception's
  // own text goes to the crash report alone.
  EXPECT_EQ(got.error().Message(), kInternalRunError);
  ASSERT_EQ(h.crashes.size(), 1u);
  EXPECT_NE(h.crashes[0].find("screening broke"), std::string::npos);
  PipelineProgress p = lastProgress(h);
  EXPECT_EQ(p.Stage, "error");
  EXPECT_EQ(p.Message, kInternalRunError);
  auto stored = store::LastPipelineRun(*h.ts);
  ASSERT_TRUE(stored.has_value() && *stored);
  EXPECT_EQ((*stored)->Errors, std::vector<std::string>{std::string(kInternalRunError)});
  EXPECT_FALSE(s->Running());
  EXPECT_TRUE(h.runErrors.empty());  // the run's remaining steps were skipped
}

// A failing profile source ends the run with its message behind "load profile: ". Unlike a crash,
// this error also reaches runErrors.
TEST(Run, ProfileErrorEndsRun) {
  Harness h;
  Options o = h.options();
  o.Profiles = [](const base::Context&) -> base::Result<profile::Profile> {
    return base::Fail(base::Error::New("no profile yet"));
  };
  auto s = h.make(o);
  auto got = s->RunPipeline(base::Background());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "load profile: no profile yet");
  EXPECT_EQ(lastProgress(h).Stage, "error");
  EXPECT_EQ(h.runErrors, std::vector<std::string>{"load profile: no profile yet"});
}

// Three scored jobs take three paths: job 1 (90) is tailored and queued, job 2 (80) gets its AI
// answer but fails to render, and job 3 (10) is left alone.
TEST(Run, TailorsAndQueues) {
  testing::DocHarness d;
  Harness& h = d.h;
  MustUpsert(*h.ts, {Posting("greenhouse:acme:1", "Dev"), Posting("greenhouse:acme:2"),
                     Posting("greenhouse:acme:3")});
  for (auto [id, score] : {std::pair{"greenhouse:acme:1", 90}, {"greenhouse:acme:2", 80},
                           {"greenhouse:acme:3", 10}}) {
    ASSERT_TRUE(store::SetScore(*h.ts, id, store::Scored{.Score = score}, store::StatusScored, "")
                    .has_value());
  }
  // The answer function is called from several tailoring threads, so the list needs its own lock.
  std::mutex calls_mu;
  std::vector<std::string> calls;
  d.ai.answer = [&](const base::Context&, const jobs::Job& j)
      -> base::Result<tasks::TailorResumeResponse> {
    {
      std::lock_guard lock(calls_mu);
      calls.push_back(j.ID);
    }
    auto a = testing::Answer();
    // This name matches failName below, so the renderer fails for this job only, after its AI call
    // has been made.
    if (j.ID == "greenhouse:acme:2") a.Resume.Name = "Broken";
    return a;
  };
  d.renderer.failName = "Broken";
  auto s = d.make();
  auto got = s->RunPipeline(base::Background());
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // The jobs are tailored side by side: which AI call came first is open.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"greenhouse:acme:1", "greenhouse:acme:2"}));
  EXPECT_EQ(got->Tailored, 1);
  EXPECT_EQ(got->Queued, 1);
  // Job 2 counts as an AI call although it was not tailored: 2 calls, 1 tailored.
  EXPECT_EQ(got->AICalls, 2);
  EXPECT_EQ(got->Errors, std::vector<std::string>{"render resume greenhouse:acme:2: printer gone"});
  EXPECT_EQ(MustJob(*h.ts, "greenhouse:acme:1").Status, store::StatusQueued);
  EXPECT_TRUE(MustJob(*h.ts, "greenhouse:acme:1").HasTailored);
  auto failed = MustJob(*h.ts, "greenhouse:acme:2");
  EXPECT_EQ(failed.Status, store::StatusTailorFailed);
  // The same text is kept twice, in the run's errors and on the job itself.
  EXPECT_EQ(failed.FailReason, "render resume greenhouse:acme:2: printer gone");
  EXPECT_EQ(MustJob(*h.ts, "greenhouse:acme:3").Status, store::StatusScored);
  auto ev = h.eventsNamed("pipeline:progress");
  std::vector<PipelineProgress> ps;
  for (auto& e : ev) {
    PipelineProgress p;
    ASSERT_TRUE(base::json::Unmarshal(e.payload, p).has_value());
    ps.push_back(p);
  }
  // One event as each of the two jobs starts, then one each for the tailored total, the queue and
  // the end: 2 + 3 = 5.
  ASSERT_EQ(ps.size(), 5u);
  EXPECT_EQ(ps[0].Message, "Dev at Acme");
  EXPECT_EQ(ps[0].Done, 0);
  EXPECT_EQ(ps[0].Total, 2);
  EXPECT_EQ(ps[2].Message, "1 tailored");
  EXPECT_EQ(ps[3].Stage, "queue");
  EXPECT_EQ(ps[3].Message, "1 queued for review");
  EXPECT_EQ(ps[4].Stage, "done");
  // The scores were written straight to the store before the run, so the run itself counts 0 new
  // and 0 scored.
  EXPECT_EQ(ps[4].Message, "0 new, 0 scored, 1 queued");
}

TEST(Run, TailorsSeveralJobsAtOnceAndQueuesThemAll) {
  testing::DocHarness d;
  std::vector<jobs::Job> postings;
  // One job more than fits at once, so the last can start only when an earlier one has given up
  // its place. With a limit of 3 there would be 4 jobs.
  const int n = static_cast<int>(kTailorAtOnce) + 1;
  for (int i = 0; i < n; ++i) postings.push_back(Posting("greenhouse:acme:" + std::to_string(i)));
  MustUpsert(*d.h.ts, postings);
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(store::SetScore(*d.h.ts, postings[i].ID, store::Scored{.Score = 90 - i},
                                store::StatusScored, "")
                    .has_value());
  }
  // Each AI call waits (at most ten seconds) until a full set of calls is
  // in flight: one job after another would only ever see one.
  std::mutex mu;
  std::condition_variable cv;
  int in_flight = 0;
  int most = 0;
  d.ai.answer = [&](const base::Context&, const jobs::Job&)
      -> base::Result<tasks::TailorResumeResponse> {
    std::unique_lock lock(mu);
    most = std::max(most, ++in_flight);
    cv.notify_all();
    // The test is on most, which never falls, not on in_flight. Otherwise the first call to leave
    // could lower the count before the others woke, and the extra job would wait in vain for a
    // full set.
    cv.wait_for(lock, std::chrono::seconds(10),
                [&] { return most >= static_cast<int>(kTailorAtOnce); });
    --in_flight;
    return testing::Answer();
  };
  auto s = d.make();
  auto got = s->RunPipeline(base::Background());
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // Equality checks both sides: fewer means the calls did not overlap, more means the limit was
  // not kept.
  EXPECT_EQ(most, static_cast<int>(kTailorAtOnce));
  EXPECT_EQ(got->Tailored, n);
  EXPECT_EQ(got->Queued, n);
  EXPECT_EQ(got->AICalls, n);
  EXPECT_TRUE(got->Errors.empty());
  for (const jobs::Job& j : postings) {
    EXPECT_EQ(MustJob(*d.h.ts, j.ID).Status, store::StatusQueued) << j.ID;
    // No job may still show tailoring activity once the run is over.
    EXPECT_EQ(s->tailorActivity(j.ID), "") << j.ID;
  }
}

// The run goes on without a job whose tailoring takes too long: the run succeeds and notes the
// skip as an error.
TEST(Run, TailoringPastItsLimitIsSkippedForThisRun) {
  testing::DocHarness d;
  MustUpsert(*d.h.ts, {Posting("greenhouse:acme:1")});
  ASSERT_TRUE(store::SetScore(*d.h.ts, "greenhouse:acme:1", store::Scored{.Score = 90},
                              store::StatusScored, "")
                  .has_value());
  std::latch started{1};
  d.ai.answer = [&](const base::Context& ctx, const jobs::Job&)
      -> base::Result<tasks::TailorResumeResponse> {
    started.count_down();
    TRY(base::SleepFor(ctx, base::Hour));  // ends when the limit cancels it
    return testing::Answer();
  };
  auto s = d.make();
  auto run = std::async(std::launch::async, [&] { return s->RunPipeline(base::Background()); });
  started.wait();
  // The latch shows only that the AI call began. The limit's timer must also be on the fake clock
  // before it is advanced, or the advance would pass it by and the call would sleep on.
  ASSERT_TRUE(d.h.clock.AwaitWaiting(1));
  d.h.clock.Advance(10 * base::Minute);
  auto got = run.get();
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->Tailored, 0);
  ASSERT_EQ(got->Errors.size(), 1u);
  EXPECT_EQ(got->Errors[0],
            "tailor greenhouse:acme:1: no result after 10m0s, skipped this run: tailor "
            "greenhouse:acme:1: context canceled");
  // The job keeps its scored status rather than becoming a failed one.
  EXPECT_EQ(MustJob(*d.h.ts, "greenhouse:acme:1").Status, store::StatusScored);
}

TEST(Run, NoTailoringLimit) {
  Harness h;
  auto s = h.make();
  Settings st = defaultSettings();
  st.MaxTailorPerRun = 0;
  ASSERT_TRUE(s->SaveSettings(base::Background(), st).has_value());
  auto got = s->RunPipeline(base::Background());
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  auto ev = h.eventsNamed("pipeline:progress");
  // With no jobs stored there are no events for single jobs, only the three that close the stages.
  ASSERT_EQ(ev.size(), 3u);
  // Compares the raw text instead of a decoded struct, so that field names, their order and the
  // zero values are checked too.
  EXPECT_NE(ev[0].payload.find("\"stage\":\"tailor\",\"done\":0,\"total\":0,\"message\":\"0 tailored\""),
            std::string::npos)
      << ev[0].payload;
  EXPECT_NE(ev[1].payload.find("\"stage\":\"queue\",\"done\":0,\"total\":0,\"message\":\"0 queued for review\""),
            std::string::npos)
      << ev[1].payload;
}

// Eight errors go in. One is passed on as it is, four refusals become three grouped lines, and
// three (no such host, not signed in, signed out) are dropped.
TEST(ReportRunErrors, GroupsRefusalsDropsOfflineAndSignedOut) {
  Harness h;
  auto s = h.make();
  store::PipelineRun run;
  run.Errors = {"greenhouse:acme returned HTTP 429", "lookup api.example: no such host",
                "lever:x answered with a web page instead of data", "score job 7: bad",
                "greenhouse:acme returned HTTP 429 again", "https://x returned HTTP 429",
                "AI triage: not signed in: sign in from Settings → Account (the jobs are scored "
                "without it)",
                "scoring: signed out: your session ended (signed out on another device, or the "
                "password changed). Sign in again (the jobs found stay unscored until you sign in)"};
  s->reportRunErrors(run);
  // Plain errors come first, then the groups in the order their first refusal appeared. A refusal
  // that starts with a URL instead of a board name is counted under "boards".
  EXPECT_EQ(h.runErrors,
            (std::vector<std::string>{
                "score job 7: bad",
                "greenhouse: the site refused this run (HTTP 429 or a maintenance page; refusals: "
                "2), read again next run",
                "lever: the site refused this run (HTTP 429 or a maintenance page; refusals: 1), "
                "read again next run",
                "boards: the site refused this run (HTTP 429 or a maintenance page; refusals: 1), "
                "read again next run"}));
}

TEST(DropCrossRunDuplicates, OtherBoardsOnly) {
  Harness h;
  jobs::Job stored = Posting("greenhouse:acme:1", "Data Engineer");
  jobs::Job linkedin = Posting("linkedin:9", "Designer");
  linkedin.Source = "linkedin";
  linkedin.BoardSlug = "";
  MustUpsert(*h.ts, {stored, linkedin});
  auto s = h.make();
  jobs::Job again = stored;  // its own board lists it again
  // Differs from the stored job in id, source and slug but has the same title, so it is dropped as
  // a duplicate from another board.
  jobs::Job other = Posting("lever:acme2:5", "Data Engineer");
  other.Source = "lever";
  other.BoardSlug = "acme2";
  // Shares its title with the stored linkedin job and is still kept: that row does not make it a
  // duplicate.
  jobs::Job design = Posting("lever:acme2:6", "Designer");
  design.Source = "lever";
  design.BoardSlug = "acme2";
  auto got = s->dropCrossRunDuplicates({again, other, design});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].ID, "greenhouse:acme:1");
  EXPECT_EQ((*got)[1].ID, "lever:acme2:6");
}

}  // namespace
}  // namespace kestrova::pipeline
