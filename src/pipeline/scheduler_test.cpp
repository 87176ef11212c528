/*
 * Tests the scheduler's timing on a fake clock, then the follow-up runs that a service starts for
 * boards noted as pending. The scheduler's thread is real while time moves only through Advance,
 * so a test first waits until a timer is set and only then moves the clock. The ten-second waits
 * are real time and only keep a broken test from hanging. State shared with background threads is
 * read under a mutex or after they have been joined.
 */
#include "pipeline/scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>

#include "pipeline/run.h"
#include "pipeline/test_support.h"

namespace kestrova::pipeline {
namespace {

using testing::Harness;
using testing::kT0;

// Counts runs and lets a test wait for the n-th.
struct runs {
  std::mutex mu;
  std::condition_variable cv;
  int n = 0;
  std::vector<base::Status> results;  // given in turn; Ok when used up
  void ran() {
    std::lock_guard lock(mu);
    ++n;
    cv.notify_all();
  }
  // Checks the count before sleeping, so a run that finished before this call is seen as well.
  bool awaitCount(int want) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return n >= want; });
  }
  int count() {
    std::lock_guard lock(mu);
    return n;
  }
};

struct schedFixture {
  FakeClock clock{kT0};
  runs r;
  Settings settings = [] {
    Settings s = defaultSettings();
    s.AutoRun = true;
    return s;
  }();
  // Guards settings, last, errors and crashes, which the loop's thread uses through the functions
  // made below.
  std::mutex mu;
  base::Time last;
  std::vector<std::string> errors;
  std::vector<std::string> crashes;
  std::function<base::Status()> body = [] { return base::Ok(); };

  // The functions capture this, so the fixture must outlive the scheduler; each test declares it
  // first. Runs never update last, so the spacing between them comes from the loop's own last
  // start.
  std::unique_ptr<Scheduler> make() {
    auto s = std::make_unique<Scheduler>(
        [this](const base::Context&) {
          base::Status st = body();
          r.ran();
          return st;
        },
        [this](const base::Context&) -> base::Result<Settings> {
          std::lock_guard lock(mu);
          return settings;
        },
        [this]() -> base::Result<base::Time> {
          std::lock_guard lock(mu);
          return last;
        },
        &clock,
        [this](std::string_view label, std::string_view panic, std::string_view) {
          std::lock_guard lock(mu);
          crashes.push_back(std::string(label) + ": " + std::string(panic));
        });
    s->OnError = [this](const base::Error& e) {
      std::lock_guard lock(mu);
      errors.push_back(e.Message());
    };
    return s;
  }
};

TEST(Scheduler, StopNeverStartedReturns) {
  schedFixture f;
  auto s = f.make();
  s->Stop();
  s->Start();  // does nothing after Stop
  EXPECT_EQ(f.r.count(), 0);
}

// With no earlier run the first is due at once. The second comes exactly 6 hours later: one second
// short leaves the timer waiting.
TEST(Scheduler, RunsAtOnceThenEveryInterval) {
  schedFixture f;
  auto s = f.make();
  s->Start();
  ASSERT_TRUE(f.r.awaitCount(1));
  ASSERT_TRUE(f.clock.AwaitWaiting(1));
  f.clock.Advance(6 * base::Hour - base::Second);
  ASSERT_TRUE(f.clock.AwaitWaiting(1));
  EXPECT_EQ(f.r.count(), 1);
  f.clock.Advance(base::Second);
  ASSERT_TRUE(f.r.awaitCount(2));
  s->Stop();
}

TEST(Scheduler, WaitsFromLastRunAndKickRereads) {
  schedFixture f;
  // The last run was 2 hours ago, so of the 6-hour interval 4 remain; after the 3-hour advance
  // there is still 1 to go.
  f.last = kT0.Add(-2 * base::Hour);
  auto s = f.make();
  s->Start();
  ASSERT_TRUE(f.clock.AwaitWaiting(1));
  f.clock.Advance(3 * base::Hour);
  ASSERT_TRUE(f.clock.AwaitWaiting(1));
  EXPECT_EQ(f.r.count(), 0);
  {
    std::lock_guard lock(f.mu);
    // With an interval of 1 hour the next run was due an hour before kT0, so the kick leads to a
    // run without moving the clock.
    f.settings.RunEveryHours = 1;
  }
  s->Kick();
  ASSERT_TRUE(f.r.awaitCount(1));
  s->Stop();
}

TEST(Scheduler, AutoRunOffSetsNoTimer) {
  schedFixture f;
  f.settings.AutoRun = false;
  auto s = f.make();
  EXPECT_FALSE(s->next(base::Time()));
  s->Start();
  // The kick wakes the loop, but AutoRun is still off, so it goes back to waiting without a timer.
  s->Kick();
  s->Stop();
  EXPECT_EQ(f.r.count(), 0);
  EXPECT_EQ(f.clock.Waiting(), 0u);
}

// Three runs end in three ways: a run in progress is passed over in silence, a plain error reaches
// OnError, and an exception reaches both the crash report and OnError.
TEST(Scheduler, ErrorsAndCrashes) {
  schedFixture f;
  int call = 0;
  f.body = [&]() -> base::Status {
    ++call;
    if (call == 1) return base::Fail(ErrRunInProgress);
    if (call == 2) return base::Fail(base::Error::New("board list broke"));
    throw std::runtime_error("boom");
  };
  auto s = f.make();
  s->Start();
  ASSERT_TRUE(f.r.awaitCount(1));
  for (int want = 2; want <= 3; ++want) {
    ASSERT_TRUE(f.clock.AwaitWaiting(1));
    f.clock.Advance(6 * base::Hour);
    if (want == 3) {
      // the crashing run never reaches ran(); wait for the loop's next timer
      ASSERT_TRUE(f.clock.AwaitWaiting(1));
    } else {
      ASSERT_TRUE(f.r.awaitCount(want));
    }
  }
  // A run is counted before its error is handed to OnError; joining the loop makes sure both lists
  // are complete.
  s->Stop();
  std::lock_guard lock(f.mu);
  EXPECT_EQ(f.errors, (std::vector<std::string>{"board list broke",
                                                "scheduled run panicked: boom"}));
  EXPECT_EQ(f.crashes, std::vector<std::string>{"scheduler: boom"});
}

// Discovery that notes pending boards in a main run and records what a
// follow-up run was given.
struct pendingDiscovery : Discovery {
  Service* s = nullptr;
  FakeClock* clock = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<followUp> follows;
  base::Duration runFor = 4 * base::Minute;  // how long the main run goes on after its first note
  base::Status Run(const base::Context&, runState& rs, const profile::Profile&, const Settings&,
                   const followUp* follow) override {
    if (follow == nullptr) {
      // The notes are out of order and repeat one board, so the follow-up shows both the sorting
      // and the removal of repeats.
      s->notePending(rs, Board{"lever", "zeta", "Z"});
      s->notePending(rs, Board{"greenhouse", "alpha", "A"});
      s->notePending(rs, Board{"lever", "zeta", "Z again"});
      rs.do_([](store::PipelineRun& r) { r.Scored = 4; });
      clock->Advance(runFor);
    } else {
      std::lock_guard lock(mu);
      follows.push_back(*follow);
      cv.notify_all();
    }
    return base::Ok();
  }
};

// A Service whose first main run noted pending boards; the follow-up waits.
std::unique_ptr<Service> mainRunWithPending(Harness& h, pendingDiscovery& d, bool await_timer = true) {
  d.clock = &h.clock;
  Options o = h.options();
  o.Discoverer = &d;
  auto s = h.make(o);
  // The service needs the discovery in its options and the discovery needs the service, so this
  // pointer is set after make and before the run.
  d.s = s.get();
  EXPECT_TRUE(s->RunPipeline(base::Background()).has_value());
  if (await_timer) {
    EXPECT_TRUE(h.clock.AwaitWaiting(1));
  }
  return s;
}

TEST(FollowUp, StartsSixMinutesAfterFirstNoteWithSortedBoards) {
  Harness h;
  pendingDiscovery d;
  auto s = mainRunWithPending(h, d);
  ASSERT_TRUE(s);
  // The main run used 4 of the 6 minutes after its first note, so 2 remain; one second before that
  // the timer is still waiting.
  h.clock.Advance(2 * base::Minute - base::Second);
  EXPECT_EQ(h.clock.Waiting(), 1u);
  h.clock.Advance(base::Second);
  std::unique_lock lock(d.mu);
  ASSERT_TRUE(d.cv.wait_for(lock, std::chrono::seconds(10), [&] { return !d.follows.empty(); }));
  const followUp& f = d.follows[0];
  ASSERT_EQ(f.boards.size(), 2u);
  EXPECT_EQ(f.boards[0].Source, "greenhouse");
  EXPECT_EQ(f.boards[1].Company, "Z");  // the first note is kept
  EXPECT_EQ(f.scored, 4);
  // f points into follows, so the lock is held until here. It is released before the join so that
  // background work needing it cannot block.
  lock.unlock();
  s->joinBackground();
  auto last = store::LastPipelineRun(*h.ts);
  ASSERT_TRUE(last.has_value() && *last);
  EXPECT_FALSE((*last)->FollowUp);  // a follow-up never becomes the last main run
}

// A main run that went on past the follow-up's delay: the follow-up is due
// at once and runs after the main run has ended, never against it.
TEST(FollowUp, DueAtOnceRunsAfterTheMainRun) {
  Harness h;
  pendingDiscovery d;
  d.runFor = 7 * base::Minute;
  // After 7 minutes the 6-minute delay has already passed, so there may be no waiting timer to
  // look for.
  auto s = mainRunWithPending(h, d, false);
  ASSERT_TRUE(s);
  {
    std::unique_lock lock(d.mu);
    ASSERT_TRUE(d.cv.wait_for(lock, std::chrono::seconds(10), [&] { return !d.follows.empty(); }))
        << "the follow-up was dropped as a run in progress";
    ASSERT_EQ(d.follows[0].boards.size(), 2u);
    EXPECT_EQ(d.follows[0].boards[0].Source, "greenhouse");
  }
  s->joinBackground();
  std::lock_guard lock(d.mu);
  // Counted after the join, when no second follow-up can still be on its way.
  EXPECT_EQ(d.follows.size(), 1u);
}

TEST(FollowUp, DroppedByCancel) {
  Harness h;
  pendingDiscovery d;
  auto s = mainRunWithPending(h, d);
  ASSERT_TRUE(s);
  // The main run is already over; here the cancel removes the waiting follow-up's timer, and
  // moving the clock past its due time starts nothing.
  s->CancelPipeline(base::Background());
  EXPECT_EQ(h.clock.Waiting(), 0u);
  s->joinBackground();
  h.clock.Advance(10 * base::Minute);
  std::lock_guard lock(d.mu);
  EXPECT_TRUE(d.follows.empty());
}

}  // namespace
}  // namespace kestrova::pipeline
