// Page calls racing shutdown through the call gate. Shutdown tears down what
// admitted calls use as soon as closeAndWait returns, so the gate must
// (a) never admit a call once it is closed, (b) never let closeAndWait return
// while an admitted call still runs, (c) never miss the last leave (a lost
// wake-up shows as a wait running out), and (d) order each admitted call's
// work before closeAndWait's return. (d) is what a ThreadSanitizer build of
// this test checks: the calls write plain memory that the closer reads after
// closeAndWait without any other synchronisation.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <thread>
#include <vector>

#include "app/gate.h"

namespace kestrova::app {
namespace {

constexpr int kRounds = 1000;
constexpr int kCallers = 6;
constexpr int kClosers = 2;

struct roundResult {
  int admitted = 0;
  int admitted_after_close = 0;   // a call ran after closeAndWait returned
  int refused_then_admitted = 0;  // a refusal followed by an admission
  int timed_out_closes = 0;       // closeAndWait gave up with nothing running
  int admitted_after_closed = 0;  // enter() true although closed() said so
  int64_t slowest_close_ms = 0;
};

// One round: callers enter (some twice) while closers close, all released
// by one barrier so they really meet.
roundResult raceOnce() {
  callGate gate;
  std::atomic<bool> close_returned{false};
  // Written by the admitted calls and read by the closers after
  // closeAndWait, deliberately not atomic.
  std::vector<int> work(kCallers * 2, 0);
  std::atomic<int> admitted{0}, after_close{0}, refused_then_admitted{0}, after_closed{0},
      timed_out{0};
  std::atomic<int64_t> slowest{0};
  std::barrier start(kCallers + kClosers);

  std::vector<std::thread> threads;
  for (int c = 0; c < kCallers; ++c) {
    threads.emplace_back([&, c] {
      start.arrive_and_wait();
      bool refused = false;
      for (int k = 0; k < 2; ++k) {
        bool was_closed = gate.closed();
        if (!gate.enter()) {
          refused = true;
          continue;
        }
        gatePass pass(&gate);
        admitted.fetch_add(1);
        if (refused) refused_then_admitted.fetch_add(1);
        if (was_closed) after_closed.fetch_add(1);
        if (close_returned.load()) after_close.fetch_add(1);
        work[c * 2 + k] = c + 1;
        if (c % 2 == 0) std::this_thread::yield();
        if (close_returned.load()) after_close.fetch_add(1);
      }
    });
  }
  for (int c = 0; c < kClosers; ++c) {
    threads.emplace_back([&, c] {
      start.arrive_and_wait();
      if (c == 1) std::this_thread::yield();
      auto t0 = std::chrono::steady_clock::now();
      bool ok = gate.closeAndWait(20 * base::Second);
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - t0)
                    .count();
      int64_t prev = slowest.load();
      while (ms > prev && !slowest.compare_exchange_weak(prev, ms)) {
      }
      if (!ok) timed_out.fetch_add(1);
      close_returned.store(true);
      // Every admitted call's work is visible here; a race report from
      // ThreadSanitizer means closeAndWait returned without ordering it.
      int sum = 0;
      for (int v : work) sum += v;
      (void)sum;  // the read is the point
      EXPECT_FALSE(gate.enter());
    });
  }
  for (std::thread& t : threads) t.join();

  roundResult r;
  r.admitted = admitted.load();
  r.admitted_after_close = after_close.load();
  r.refused_then_admitted = refused_then_admitted.load();
  r.timed_out_closes = timed_out.load();
  r.admitted_after_closed = after_closed.load();
  r.slowest_close_ms = slowest.load();
  return r;
}

TEST(CallGateRace, EnterRacingCloseNeverAdmitsLateOrLosesTheWait) {
  int64_t admitted = 0, refused = 0;
  for (int i = 0; i < kRounds; ++i) {
    roundResult r = raceOnce();
    ASSERT_EQ(r.admitted_after_close, 0) << "round " << i << ": a call ran after closeAndWait returned";
    ASSERT_EQ(r.refused_then_admitted, 0) << "round " << i << ": admitted after a refusal";
    ASSERT_EQ(r.admitted_after_closed, 0) << "round " << i << ": admitted after closed() was true";
    ASSERT_EQ(r.timed_out_closes, 0) << "round " << i << ": closeAndWait gave up";
    // Calls here are microseconds long: a close waiting seconds means a
    // wake-up was lost and only the limit ended the wait.
    ASSERT_LT(r.slowest_close_ms, 5000) << "round " << i << ": closeAndWait missed the last leave";
    admitted += r.admitted;
    refused += kCallers * 2 - r.admitted;
  }
  // The race must really have been run both ways, or the checks above
  // proved nothing.
  EXPECT_GT(admitted, 0);
  EXPECT_GT(refused, 0);
}

// A gate whose count went wrong would let a later close return while a call
// still runs, or never return: one call holding the gate across a close
// that gives up, then leaving, must end a second close at once.
TEST(CallGateRace, CloseThatGaveUpStillSeesTheLastLeave) {
  for (int i = 0; i < 200; ++i) {
    callGate gate;
    ASSERT_TRUE(gate.enter());
    ASSERT_FALSE(gate.closeAndWait(base::Duration(0)));
    std::thread leaver([&] { gate.leave(); });
    EXPECT_TRUE(gate.closeAndWait(20 * base::Second));
    leaver.join();
    EXPECT_FALSE(gate.enter());
  }
}

}  // namespace
}  // namespace kestrova::app
