#include "base/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::base {
namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

// Polls a condition with a generous bound (only there so a broken build
// cannot hang the suite).
template <typename Pred>
bool WaitsFor(Pred pred) {
  const auto end = steady_clock::now() + 10s;
  while (!pred() && steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  return pred();
}

TEST(KickSignalTest, KicksCoalesceIntoOne) {
  KickSignal k;
  EXPECT_FALSE(k.TryTake());
  k.Kick();
  k.Kick();
  k.Kick();
  EXPECT_TRUE(k.Wait(Background(), 0s));  // a pending kick, no waiting
  EXPECT_FALSE(k.Wait(Background(), 10ms));
  EXPECT_FALSE(k.TryTake());
}

TEST(KickSignalTest, KickWakesAWaiterAndCancelStopsIt) {
  KickSignal k;
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = k.Wait(Background(), 60s) ? 1 : 0; });
  std::this_thread::sleep_for(10ms);
  k.Kick();
  waiter.join();
  EXPECT_EQ(result.load(), 1);

  auto [ctx, cancel] = WithCancel(Background());
  std::thread canceled([&] { result = k.Wait(ctx) ? 1 : 0; });
  std::this_thread::sleep_for(10ms);
  cancel();
  canceled.join();
  EXPECT_EQ(result.load(), 0);
  // A kick that arrived is still taken by a waiter whose context is done.
  k.Kick();
  EXPECT_TRUE(k.Wait(ctx));
}

TEST(SingleFlightTest, FiftyCallersShareOneExecution) {
  SingleFlight<std::string> group;
  std::atomic<int> executions{0};
  std::atomic<int> arrived{0};
  std::atomic<bool> release{false};
  constexpr int kCallers = 50;
  std::vector<std::thread> callers;
  std::vector<SingleFlight<std::string>::Outcome> outcomes(kCallers);
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] {
      arrived.fetch_add(1);
      outcomes[i] = group.Do("profile", [&] {
        executions.fetch_add(1);
        while (!release.load()) std::this_thread::sleep_for(1ms);
        return std::string("value");
      });
    });
  }
  ASSERT_TRUE(WaitsFor([&] { return arrived.load() == kCallers; }));
  // Every caller but the one running fn has joined the call in flight.
  ASSERT_TRUE(WaitsFor([&] { return group.Waiting("profile") == kCallers - 1; }));
  release = true;
  for (auto& t : callers) t.join();
  EXPECT_EQ(executions.load(), 1);
  for (const auto& o : outcomes) {
    EXPECT_EQ(o.result, "value");
    EXPECT_TRUE(o.shared);
  }

  // Finished calls are not cached: the next Do runs again, unshared.
  auto again = group.Do("profile", [&] {
    executions.fetch_add(1);
    return std::string("fresh");
  });
  EXPECT_EQ(again.result, "fresh");
  EXPECT_FALSE(again.shared);
  EXPECT_EQ(executions.load(), 2);
}

TEST(SingleFlightTest, ErrorsAndExceptionsReachEveryCaller) {
  const Error boom = Error::New("fetch failed");
  SingleFlight<Result<int>> group;
  std::atomic<bool> release{false};
  std::atomic<int> started{0};
  std::vector<std::thread> callers;
  std::vector<int> is_boom(4, 0);  // not vector<bool>: threads write neighbours
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&, i] {
      started.fetch_add(1);
      auto o = group.Do("k", [&]() -> Result<int> {
        while (!release.load()) std::this_thread::sleep_for(1ms);
        return Fail(boom);
      });
      is_boom[i] = !o.result.has_value() && Is(o.result.error(), boom);
    });
  }
  ASSERT_TRUE(WaitsFor([&] { return started.load() == 4; }));
  std::this_thread::sleep_for(100ms);
  release = true;
  for (auto& t : callers) t.join();
  for (int b : is_boom) EXPECT_TRUE(b);

  SingleFlight<int> throwing;
  EXPECT_THROW(throwing.Do("x", []() -> int { throw std::runtime_error("bad"); }),
               std::runtime_error);
  EXPECT_EQ(throwing.Do("x", [] { return 7; }).result, 7);  // key usable again
}

TEST(SingleFlightTest, WaiterGivesUpOnCancelWhileTheCallRuns) {
  SingleFlight<int> group;
  std::atomic<bool> in_fn{false};
  std::atomic<bool> release{false};
  std::thread runner([&] {
    auto r = group.Do(Background(), "slow", [&] {
      in_fn = true;
      while (!release.load()) std::this_thread::sleep_for(1ms);
      return 42;
    });
    EXPECT_TRUE(r.has_value());
    if (r) {
      EXPECT_EQ(r->result, 42);
    }
  });
  ASSERT_TRUE(WaitsFor([&] { return in_fn.load(); }));
  auto [ctx, cancel] = WithTimeout(Background(), 20ms);
  auto waited = group.Do(ctx, "slow", [] {
    ADD_FAILURE() << "a second execution started";
    return 0;
  });
  ASSERT_FALSE(waited.has_value());
  EXPECT_TRUE(Is(waited.error(), DeadlineExceeded));
  release = true;
  runner.join();
  cancel();
}

TEST(SemaphoreTest, CountsAndCancels) {
  Semaphore sem(2);
  ASSERT_TRUE(sem.Acquire(Background()).has_value());
  ASSERT_TRUE(sem.TryAcquire());
  EXPECT_FALSE(sem.TryAcquire());
  EXPECT_EQ(sem.Available(), 0);

  // Cancelled while waiting: nothing taken.
  auto [ctx, cancel] = WithCancel(Background());
  std::thread canceller([&] {
    std::this_thread::sleep_for(10ms);
    cancel();
  });
  Status s = sem.Acquire(ctx);
  canceller.join();
  EXPECT_TRUE(Is(s.error(), Canceled));
  auto [timed, cancel_timed] = WithTimeout(Background(), 10ms);
  EXPECT_TRUE(Is(sem.Acquire(timed).error(), DeadlineExceeded));
  cancel_timed();
  EXPECT_EQ(sem.Available(), 0);

  // A release hands the permit to a waiter.
  std::atomic<bool> got{false};
  std::thread waiter([&] { got = sem.Acquire(Background()).has_value(); });
  std::this_thread::sleep_for(10ms);
  sem.Release();
  waiter.join();
  EXPECT_TRUE(got.load());
  sem.Release();
  sem.Release();
  EXPECT_EQ(sem.Available(), 2);
}

TEST(SemaphoreTest, PermitsReleaseOnScopeExitAndBoundConcurrency) {
  Semaphore sem(3);
  {
    auto p = sem.AcquirePermit(Background());
    ASSERT_TRUE(p.has_value());
    auto q = sem.TryAcquirePermit();
    ASSERT_TRUE(q.has_value());
    Semaphore::Permit moved = std::move(*q);
    EXPECT_FALSE(*q);
    EXPECT_TRUE(moved);
    EXPECT_EQ(sem.Available(), 1);
  }
  EXPECT_EQ(sem.Available(), 3);

  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 12; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto p = sem.AcquirePermit(Background());
        ASSERT_TRUE(p.has_value());
        const int now = inside.fetch_add(1) + 1;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_LE(most.load(), 3);
  EXPECT_EQ(sem.Available(), 3);
}

TEST(TryLockGuardTest, ReportsBusyAndUnlocksOnlyWhatItTook) {
  std::mutex mu;
  {
    TryLockGuard g(mu);
    ASSERT_TRUE(g);
    std::thread other([&] {
      TryLockGuard busy(mu);
      EXPECT_FALSE(busy);
    });
    other.join();
  }
  ASSERT_TRUE(mu.try_lock());  // released by the guard
  {
    TryLockGuard g(mu);  // fails; must not unlock our lock on the way out
    EXPECT_FALSE(g);
  }
  std::thread other([&] { EXPECT_FALSE(mu.try_lock()); });
  other.join();
  mu.unlock();
}

TEST(LockSpinningTest, WaitsPastItsSpinAndExcludes) {
  std::mutex mu;
  // Held far longer than the spin: the second locker must go on to wait.
  std::unique_lock<std::mutex> held(mu);
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    std::unique_lock<std::mutex> g = LockSpinning(mu);
    EXPECT_TRUE(g.owns_lock());
    got = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(got.load());
  held.unlock();
  waiter.join();
  EXPECT_TRUE(got.load());
  ASSERT_TRUE(mu.try_lock());  // released when the waiter's lock ended
  mu.unlock();

  // Many threads at once: no increment is lost.
  int64_t count = 0;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 10000; ++i) {
          std::unique_lock<std::mutex> g = LockSpinning(mu);
          ++count;
        }
      });
    }
  }
  EXPECT_EQ(count, 80000);
}

TEST(GateTest, SharedTogetherExclusiveAlone) {
  Gate gate;
  auto a = gate.AcquireShared(Background());
  auto b = gate.AcquireShared(Background());
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_FALSE(gate.TryAcquire().has_value());

  // An exclusive acquirer that times out leaves the gate as it was.
  auto [timed, cancel] = WithTimeout(Background(), 20ms);
  auto x = gate.Acquire(timed);
  ASSERT_FALSE(x.has_value());
  EXPECT_TRUE(Is(x.error(), DeadlineExceeded));
  cancel();
  EXPECT_TRUE(gate.TryAcquireShared().has_value());

  // A waiting exclusive acquirer holds back new shared ones, then gets in.
  std::atomic<bool> exclusive{false};
  std::thread writer([&] {
    auto h = gate.Acquire(Background());
    exclusive = h.has_value();
  });
  ASSERT_TRUE(WaitsFor([&] {
    if (!gate.TryLockShared()) return true;
    gate.UnlockShared();
    return false;
  }));
  a->Release();
  b->Release();
  writer.join();
  EXPECT_TRUE(exclusive.load());
  // Its hold ended when the thread's guard went away.
  auto e = gate.TryAcquire();
  ASSERT_TRUE(e.has_value());
  EXPECT_FALSE(gate.TryAcquireShared().has_value());

  auto [ctx, cancel2] = WithCancel(Background());
  std::thread reader_canceller([&] {
    std::this_thread::sleep_for(10ms);
    cancel2();
  });
  EXPECT_TRUE(Is(gate.AcquireShared(ctx).error(), Canceled));
  reader_canceller.join();
  e->Release();
  EXPECT_TRUE(gate.TryAcquireShared().has_value());
}

TEST(GateTest, ManyReadersAndWritersExclude) {
  Gate gate;
  int value = 0;  // guarded by gate; TSan checks the exclusion
  std::atomic<int> readers_in{0};
  std::atomic<bool> violated{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (t % 4 == 0) {
          auto h = gate.Acquire(Background());
          if (readers_in.load() != 0) violated = true;
          ++value;
        } else {
          auto h = gate.AcquireShared(Background());
          readers_in.fetch_add(1);
          [[maybe_unused]] volatile int seen = value;
          readers_in.fetch_sub(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(violated.load());
  EXPECT_EQ(value, 2 * 200);
}

// The standard lock forms, as a run lock uses them: readers share, a writer
// is alone, and a reader that only tries gives way to a writer that waits.
TEST(GateTest, StandardFormsGiveWayToAWaitingWriter) {
  Gate gate;
  int value = 0;  // written only under the exclusive hold; TSan checks it
  std::shared_lock first(gate);
  std::thread second_reader([&] {
    std::shared_lock other(gate, std::try_to_lock);
    EXPECT_TRUE(other.owns_lock());  // shared beside the first reader
    EXPECT_EQ(value, 0);
  });
  second_reader.join();
  EXPECT_FALSE(std::unique_lock(gate, std::try_to_lock).owns_lock());

  std::atomic<bool> writer_in{false};
  std::thread writer([&] {
    std::unique_lock alone(gate);
    writer_in = true;
    ++value;
  });
  // Only waiting, the writer already turns away readers that try.
  ASSERT_TRUE(WaitsFor([&] { return !std::shared_lock(gate, std::try_to_lock).owns_lock(); }));
  EXPECT_FALSE(writer_in.load());
  first.unlock();
  writer.join();
  EXPECT_TRUE(writer_in.load());

  std::unique_lock held(gate);
  std::thread during([&] {
    EXPECT_FALSE(std::shared_lock(gate, std::try_to_lock).owns_lock());
    EXPECT_FALSE(std::unique_lock(gate, std::try_to_lock).owns_lock());
  });
  during.join();
  held.unlock();
  std::shared_lock after(gate, std::try_to_lock);
  ASSERT_TRUE(after.owns_lock());
  EXPECT_EQ(value, 1);
}

TEST(WaitGroupTest, WaitsForAllAndCancels) {
  WaitGroup wg;
  EXPECT_TRUE(wg.Wait(Background()).has_value());  // zero: at once
  wg.Add(3);
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&] {
      std::this_thread::sleep_for(5ms);
      finished.fetch_add(1);
      wg.Done();
    });
  }
  EXPECT_TRUE(wg.Wait(Background()).has_value());
  EXPECT_EQ(finished.load(), 3);
  for (auto& w : workers) w.join();

  wg.Add(1);
  auto [ctx, cancel] = WithTimeout(Background(), 10ms);
  EXPECT_TRUE(Is(wg.Wait(ctx).error(), DeadlineExceeded));
  cancel();
  wg.Done();
  wg.Wait();
}

}  // namespace
}  // namespace kestrova::base
