/*
 * Runs the context library on real threads and real clocks, checking that cancellation, deadlines,
 * causes and values pass down the tree and not up it. Many tests build a small tree from
 * Background(), end one node, then read Err() and Cause() or wait for a flag set by an AfterFunc
 * callback. Callbacks run on the library's own thread, so they report through atomics, and the
 * tests poll those instead of reading them right after a cancel. Lower time bounds sit one
 * millisecond under the nominal delay, while upper bounds are loose enough for a busy machine.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::base {
namespace {

using std::chrono::steady_clock;

// Duration counts nanoseconds, so Ms(30) holds 30'000'000. Negative n is allowed and gives a time
// already past when added to Now().
Duration Ms(int64_t n) { return Duration(n * 1'000'000); }

// Uses the steady clock, which is not moved by changes to the system time, so differences cannot
// go negative.
double SecondsSince(steady_clock::time_point start) {
  return std::chrono::duration<double>(steady_clock::now() - start).count();
}

// Waits (with a generous bound) until flag is set; the bound only stops a
// broken build from hanging the suite.
bool Eventually(const std::atomic<bool>& flag) {
  const auto end = steady_clock::now() + std::chrono::seconds(10);
  while (!flag.load() && steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Loads once more after the loop, so a flag set between the last look and the time limit still
  // counts.
  return flag.load();
}

TEST(ContextTest, BackgroundIsNeverDone) {
  for (const Context& ctx : {Background(), TODO(), Context()}) {
    // A Status that has a value means no error, so true here says the context is live. Cause()
    // reads the other way round: it is empty while live.
    EXPECT_TRUE(ctx.Err().has_value());
    EXPECT_FALSE(ctx.Done());
    EXPECT_FALSE(ctx.Deadline().has_value());
    EXPECT_FALSE(Cause(ctx).has_value());
  }
}

TEST(ContextTest, SentinelTextsAreGos) {
  EXPECT_EQ(Canceled.Message(), "context canceled");
  EXPECT_EQ(DeadlineExceeded.Message(), "context deadline exceeded");
  // Later tests tell a cancel from a timeout by Is alone, so the two sentinels must not match each
  // other.
  EXPECT_FALSE(Is(Canceled, DeadlineExceeded));
}

// The tree is root, parent, valued, then child with grandchild below it; sibling hangs directly
// off parent. Cancelling in the middle shows both directions at once: what lies below ends, what
// lies above or beside stays live.
TEST(ContextTest, CancelReachesEveryDescendantButNotTheParent) {
  auto [root, cancel_root] = WithCancel(Background());
  auto [parent, cancel_parent] = WithCancel(root);
  // Static because the value node stores the key's address as its identity, and that address has
  // to stay valid and unique for as long as a lookup may compare it.
  static constexpr ContextKey<int> kLayer{"layer"};
  Context valued = WithValue(parent, kLayer, 1);
  auto [child, cancel_child] = WithCancel(valued);
  auto [grandchild, cancel_grandchild] = WithCancel(child);
  auto [sibling, cancel_sibling] = WithCancel(parent);

  cancel_child();
  EXPECT_TRUE(Is(child.Err().error(), Canceled));
  EXPECT_TRUE(grandchild.Done());
  EXPECT_FALSE(parent.Done());
  EXPECT_FALSE(valued.Done());
  EXPECT_FALSE(sibling.Done());
  EXPECT_FALSE(root.Done());

  cancel_parent();
  for (const Context* c : {&parent, &valued, &sibling}) {
    // ASSERT rather than EXPECT, because error() on the next lines may only be read when there is
    // an error.
    ASSERT_FALSE(c->Err().has_value());
    EXPECT_TRUE(Is(c->Err().error(), Canceled));
    EXPECT_EQ(c->Err().error().Message(), "context canceled");
  }
  EXPECT_FALSE(root.Done());
  cancel_root();
  cancel_root();  // idempotent
  // Both contexts are already done through an ancestor, so these calls must leave the recorded
  // error as it is.
  cancel_grandchild();
  cancel_sibling();
  EXPECT_TRUE(Is(grandchild.Err().error(), Canceled));
}

TEST(ContextTest, ChildOfDoneParentIsDoneAtOnce) {
  auto [parent, cancel] = WithCancelCause(Background());
  const Error why = Error::New("shutting down");
  cancel(why);
  // The child is created after the cancel, so no later event will reach it: it has to take over
  // the parent's error and cause while being made.
  auto [child, cancel_child] = WithCancel(parent);
  EXPECT_TRUE(Is(child.Err().error(), Canceled));
  ASSERT_TRUE(Cause(child).has_value());
  EXPECT_TRUE(Is(*Cause(child), why));
  cancel_child();
}

TEST(ContextTest, CauseIsKeptAndInherited) {
  auto [ctx, cancel] = WithCancelCause(Background());
  auto [child, cancel_child] = WithCancel(ctx);
  EXPECT_FALSE(Cause(ctx).has_value());
  const Error why = Error::New("user closed the window");
  cancel(why);
  // The first call settles both error and cause, so Cause() below must still give why for the
  // context and for its child.
  cancel(Error::New("second cause is ignored"));
  EXPECT_TRUE(Is(ctx.Err().error(), Canceled));
  EXPECT_TRUE(Is(*Cause(ctx), why));
  EXPECT_TRUE(Is(*Cause(child), why));
  cancel_child();

  auto [plain, cancel_plain] = WithCancel(Background());
  cancel_plain();
  EXPECT_TRUE(Is(*Cause(plain), Canceled));
}

// A child made during the parent's cancel must end in one of two ways: the cancel reaches it, or
// its creation finds the parent done. One that slipped between the two would stay live, with
// nothing left to end it. Each round tries this with 4 threads making 100 children each.
TEST(ContextTest, ConcurrentCancelAndChildCreationLeaveNoLiveChild) {
  for (int round = 0; round < 20; ++round) {
    auto [parent, cancel] = WithCancel(Background());
    std::vector<std::thread> makers;
    std::vector<std::vector<Context>> made(4);
    std::vector<CancelFunc> cancels[4];
    std::atomic<bool> go{false};
    for (int t = 0; t < 4; ++t) {
      makers.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 100; ++i) {
          auto [c, cf] = WithCancel(parent);
          // Each thread touches only the lists at its own index t, and the outer containers do not
          // change size while threads run, so no lock is needed.
          made[t].push_back(c);
          cancels[t].push_back(cf);
        }
      });
    }
    // Releases the makers before the canceller thread starts, so the cancel is likely to land
    // while children are still being made.
    go = true;
    std::thread canceller([&] { cancel(); });
    // All threads are joined before the lists are read; the joins make the makers' writes visible
    // here.
    for (auto& m : makers) m.join();
    canceller.join();
    for (auto& list : made) {
      for (const Context& c : list) ASSERT_TRUE(c.Done());
    }
    for (auto& list : cancels) {
      for (auto& cf : list) cf();
    }
  }
}

TEST(ContextTest, DeadlineFiresWithoutPolling) {
  auto [ctx, cancel] = WithTimeout(Background(), Ms(30));
  std::atomic<bool> fired{false};
  // The returned StopFunc is dropped, which does not undo the registration. The callback writes to
  // a local by reference, so the test must wait for it before fired goes out of scope.
  AfterFunc(ctx, [&] { fired = true; });
  // Nobody asks ctx anything: only the deadline thread can set the flag.
  EXPECT_TRUE(Eventually(fired));
  EXPECT_TRUE(Is(ctx.Err().error(), DeadlineExceeded));
  EXPECT_TRUE(Is(*Cause(ctx), DeadlineExceeded));
  cancel();
  EXPECT_TRUE(Is(ctx.Err().error(), DeadlineExceeded));  // first error stays
}

// A deadline reaches every callback that waits for it, whichever context
// the callback is on (its own, a descendant's, one registered late or only
// after the deadline passed), with nobody asking any of them.
TEST(ContextTest, DeadlineReachesCallbacksOnEveryDescendant) {
  // Static storage also lets the lambdas in the table below use the key without capturing it.
  static constexpr ContextKey<int> kKey{"k"};
  const Error slow = Error::New("too slow");
  struct Case {
    const char* name;
    // Gives the context to watch from the one with the deadline.
    std::function<Context(const Context&, std::vector<CancelFunc>&)> watched;
    Duration register_after;  // waits this long before registering
  };
  const std::vector<Case> cases = {
      {"itself", [](const Context& c, auto&) { return c; }, Ms(0)},
      {"registered late", [](const Context& c, auto&) { return c; }, Ms(10)},
      {"registered after the deadline", [](const Context& c, auto&) { return c; }, Ms(60)},
      {"cancellable child",
       [](const Context& c, std::vector<CancelFunc>& cancels) {
         auto [child, cancel] = WithCancel(c);
         cancels.push_back(cancel);
         return child;
       },
       Ms(0)},
      {"value child", [](const Context& c, auto&) { return WithValue(c, kKey, 1); }, Ms(0)},
      {"child with a later deadline",
       [](const Context& c, std::vector<CancelFunc>& cancels) {
         // The child asks for 60 seconds under a parent that ends after 30 ms, so the inherited
         // deadline is the one that must fire.
         auto [child, cancel] = WithTimeout(c, Ms(60'000));
         cancels.push_back(cancel);
         return child;
       },
       Ms(0)},
      {"grandchild under a value",
       [](const Context& c, std::vector<CancelFunc>& cancels) {
         auto [child, cancel] = WithCancel(WithValue(c, kKey, 1));
         cancels.push_back(cancel);
         return child;
       },
       Ms(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the context is made, so the deadline lies at least 30 ms after start and the
    // lower bound below holds for every case.
    const auto start = steady_clock::now();
    auto [ctx, cancel] = WithTimeoutCause(Background(), Ms(30), slow);
    std::vector<CancelFunc> cancels;
    Context watched = c.watched(ctx, cancels);
    // Ms(10) registers while the 30 ms deadline is still ahead; Ms(60) registers on a context that
    // is already done, whose callback must then run at once.
    std::this_thread::sleep_for(std::chrono::nanoseconds(c.register_after.Nanoseconds()));
    std::atomic<bool> fired{false};
    AfterFunc(watched, [&] { fired = true; });
    ASSERT_TRUE(Eventually(fired));
    EXPECT_GE(SecondsSince(start), 0.029);
    EXPECT_TRUE(Is(watched.Err().error(), DeadlineExceeded));
    // The cause was given only to the context with the deadline, so reading it from watched also
    // proves that descendants inherit it.
    EXPECT_TRUE(Is(*Cause(watched), slow));
    for (auto& cf : cancels) cf();
    cancel();
  }
}

// Only the earlier of two nested deadlines is the child's; each fires at
// its own time for the callbacks on it.
TEST(ContextTest, NestedDeadlinesFireEachAtItsTime) {
  const auto start = steady_clock::now();
  // Far apart, so that a busy machine's late wake-up cannot make the inner
  // deadline look like the outer's.
  auto [outer, cancel_outer] = WithTimeout(Background(), Ms(1000));
  auto [inner, cancel_inner] = WithTimeout(outer, Ms(20));
  std::atomic<bool> outer_fired{false}, inner_fired{false};
  std::atomic<double> inner_at{0};
  AfterFunc(outer, [&] { outer_fired = true; });
  AfterFunc(inner, [&] {
    // The time is stored before the flag is raised, so whoever sees inner_fired as true also reads
    // the final inner_at.
    inner_at = SecondsSince(start);
    inner_fired = true;
  });
  ASSERT_TRUE(Eventually(inner_fired));
  EXPECT_GE(inner_at.load(), 0.019);
  // Under 0.999 s the outer deadline cannot have passed yet, so the inner callback must have run
  // on its own deadline.
  EXPECT_LT(inner_at.load(), 0.999);
  ASSERT_TRUE(Eventually(outer_fired));
  EXPECT_GE(SecondsSince(start), 0.999);
  cancel_inner();
  cancel_outer();
}

// A waiter on a descendant of a context with a deadline wakes at it, though
// nobody registered a callback and nobody notifies.
TEST(ContextTest, WaitForOnADescendantEndsAtTheAncestorsDeadline) {
  std::mutex mu;
  std::condition_variable cv;
  const auto start = steady_clock::now();
  auto [ctx, cancel] = WithTimeout(Background(), Ms(20));
  auto [child, cancel_child] = WithCancel(ctx);
  std::unique_lock<std::mutex> lk(mu);
  // The predicate stays false, so a stray wake-up only loops and the deadline inherited from ctx
  // is what ends the wait.
  EXPECT_TRUE(Is(WaitFor(child, lk, cv, [] { return false; }).error(), DeadlineExceeded));
  EXPECT_GE(SecondsSince(start), 0.019);
  EXPECT_TRUE(ctx.Done());
  cancel_child();
  cancel();
}

// Registering the first callback races with cancelling and with the
// deadline: the callback runs once whichever wins, and never hangs.
TEST(ContextTest, CallbackRegisteredWhileCancellingRunsOnce) {
  for (int i = 0; i < 300; ++i) {
    // i % 3 gives timeouts of 0, 0.1 and 0.2 ms: the first is past at once, the others expire
    // about when the canceller thread starts.
    auto [ctx, cancel] = WithTimeout(Background(), Duration(static_cast<int64_t>(i % 3) * 100'000));
    auto [child, cancel_child] = WithCancel(ctx);
    std::atomic<int> runs{0};
    std::atomic<bool> ran{false};
    std::thread canceller([&] { cancel(); });
    AfterFunc(child, [&] {
      runs.fetch_add(1);
      ran = true;
    });
    canceller.join();
    ASSERT_TRUE(Eventually(ran));
    // runs is raised before ran is set, so once ran is seen the count is at least 1; a second run
    // would make it 2.
    EXPECT_EQ(runs.load(), 1);
    cancel_child();
  }
}

TEST(ContextTest, DeadlineRules) {
  // One reading of the clock serves for all deadlines here, so they can be compared exactly with
  // Equal.
  const Time now = Now();
  auto [outer, cancel_outer] = WithDeadline(Background(), now.Add(Ms(60'000)));
  ASSERT_TRUE(outer.Deadline().has_value());
  EXPECT_TRUE(outer.Deadline()->Equal(now.Add(Ms(60'000))));

  // A later deadline than the parent's changes nothing.
  auto [later, cancel_later] = WithDeadline(outer, now.Add(Ms(120'000)));
  EXPECT_TRUE(later.Deadline()->Equal(*outer.Deadline()));
  // An earlier one is the child's own.
  auto [earlier, cancel_earlier] = WithDeadline(outer, now.Add(Ms(30'000)));
  EXPECT_TRUE(earlier.Deadline()->Equal(now.Add(Ms(30'000))));
  // Values and plain children report the deadline they inherit.
  static constexpr ContextKey<std::string> kName{"name"};
  // T is deduced from the key alone, so the literal "x" simply converts to the std::string that
  // the key calls for.
  EXPECT_TRUE(WithValue(earlier, kName, "x").Deadline()->Equal(*earlier.Deadline()));

  // A deadline already past: done at once.
  auto [past, cancel_past] = WithDeadline(Background(), now.Add(Ms(-1)));
  EXPECT_TRUE(Is(past.Err().error(), DeadlineExceeded));
  auto [zero, cancel_zero] = WithTimeout(Background(), Ms(0));
  EXPECT_TRUE(Is(zero.Err().error(), DeadlineExceeded));
  // The most negative duration must not wrap round to a time far ahead when added to Now(); the
  // result still has to count as past.
  auto [negative, cancel_negative] = WithTimeout(Background(), Duration::Min());
  EXPECT_TRUE(Is(negative.Err().error(), DeadlineExceeded));
  cancel_negative();

  // Cancelling before the deadline gives Canceled.
  cancel_earlier();
  EXPECT_TRUE(Is(earlier.Err().error(), Canceled));
  EXPECT_FALSE(outer.Done());
  cancel_outer();
  // later was ended by its parent's cancel, long before any deadline, so it reports Canceled
  // although it was made with WithDeadline.
  EXPECT_TRUE(Is(later.Err().error(), Canceled));
  cancel_later();
  cancel_past();
  cancel_zero();
}

TEST(ContextTest, TimeoutCauseAndParentDeadlineReachChildren) {
  const Error slow = Error::New("backend too slow");
  auto [ctx, cancel] = WithTimeoutCause(Background(), Ms(20), slow);
  auto [child, cancel_child] = WithCancel(ctx);
  // The sleep asks for 60 seconds on a child with no deadline of its own; the 20 ms deadline of
  // ctx has to cut it short.
  EXPECT_TRUE(Is(SleepFor(child, Ms(60'000)).error(), DeadlineExceeded));
  EXPECT_TRUE(Is(*Cause(child), slow));
  EXPECT_TRUE(Is(ctx.Err().error(), DeadlineExceeded));
  cancel_child();
  cancel();
}

TEST(ContextTest, ManyDeadlinesFireAndManyCancelledOnesLeaveNothingBehind) {
  constexpr int kCount = 2000;
  std::atomic<int> fired{0};
  std::vector<Context> keep;
  std::vector<CancelFunc> cancels;
  for (int i = 0; i < kCount; ++i) {
    // Timeouts run from 10 to 59 ms and then repeat, so 40 contexts share each nominal timeout.
    // Entries that fall due close together must all fire, each once.
    auto [c, cf] = WithTimeout(Background(), Ms(10 + i % 50));
    AfterFunc(c, [&] { fired.fetch_add(1); });
    keep.push_back(c);
    cancels.push_back(cf);
  }
  for (int i = 0; i < kCount; ++i) {
    // One-hour deadlines cancelled at once: they must report Canceled and must not disturb the
    // 2000 callbacks still pending.
    auto [c, cf] = WithTimeout(Background(), Ms(3'600'000));
    cf();
    EXPECT_TRUE(Is(c.Err().error(), Canceled));
  }
  const auto end = steady_clock::now() + std::chrono::seconds(20);
  while (fired.load() < kCount && steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(fired.load(), kCount);
  for (const Context& c : keep) EXPECT_TRUE(Is(c.Err().error(), DeadlineExceeded));
  for (auto& cf : cancels) cf();
}

TEST(ContextTest, HugeTimeoutNeverFiresAndStillCancels) {
  // Now() plus the largest duration lies beyond what the time can hold; it must count as far
  // ahead, not wrap into the past and end the context at once.
  auto [ctx, cancel] = WithTimeout(Background(), Duration::Max());
  EXPECT_FALSE(ctx.Done());
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel();
  });
  // Neither the sleep nor the deadline can end within the test, so only the cancel after 20 ms can
  // return from here.
  EXPECT_TRUE(Is(SleepFor(ctx, Duration::Max()).error(), Canceled));
  canceller.join();
}

struct Hooks {
  std::string name;
};

TEST(ContextTest, ValuesThroughLayers) {
  static constexpr ContextKey<int> kA{"a"};
  static constexpr ContextKey<int> kB{"b"};  // same type, different key
  static constexpr ContextKey<Hooks> kHooks{"hooks"};
  Context base = WithValue(Background(), kA, 1);
  auto [cancellable, cancel] = WithCancel(base);
  // Sets kA again below the first layer. A lookup goes from a node towards the root and stops at
  // the first match, so hooks and shadow see 2, while cancellable, which lies above, still sees 1.
  Context shadow = WithValue(cancellable, kA, 2);
  Context hooks = WithValue(shadow, kHooks, Hooks{"run-7"});

  ASSERT_NE(hooks.Value(kA), nullptr);
  EXPECT_EQ(*hooks.Value(kA), 2);
  EXPECT_EQ(*cancellable.Value(kA), 1);
  // kB has the same type as kA but another address, so it finds nothing.
  EXPECT_EQ(hooks.Value(kB), nullptr);
  EXPECT_EQ(*Value(hooks, kA), 2);
  ASSERT_NE(hooks.Value(kHooks), nullptr);
  EXPECT_EQ(hooks.Value(kHooks)->name, "run-7");
  EXPECT_EQ(Background().Value(kA), nullptr);

  // WithoutCancel keeps the values, drops cancellation and the deadline.
  auto [timed, cancel_timed] = WithTimeout(hooks, Ms(60'000));
  Context detached = WithoutCancel(timed);
  // Cancels an ancestor of both contexts. timed ends with it, while detached lies below the same
  // nodes but keeps only their values.
  cancel();
  EXPECT_TRUE(timed.Done());
  EXPECT_FALSE(detached.Done());
  EXPECT_TRUE(detached.Err().has_value());
  EXPECT_FALSE(detached.Deadline().has_value());
  EXPECT_FALSE(Cause(detached).has_value());
  EXPECT_EQ(*detached.Value(kA), 2);
  EXPECT_EQ(detached.Value(kHooks)->name, "run-7");

  // A cancellable child of a detached context lives on its own.
  auto [again, cancel_again] = WithCancel(detached);
  EXPECT_FALSE(again.Done());
  EXPECT_EQ(*again.Value(kA), 2);
  cancel_again();
  EXPECT_TRUE(again.Done());
  EXPECT_FALSE(detached.Done());
  cancel_timed();
}

TEST(ContextTest, ValueOutlivesTheContextHandleThatSetIt) {
  static constexpr ContextKey<std::string> kKey{"k"};
  Context child;
  {
    Context layer = WithValue(Background(), kKey, std::string("kept"));
    // Keeps only the context from the result. Once the block ends, the parent links from child are
    // what hold the node storing "kept" alive.
    child = WithCancel(layer).ctx;
  }
  ASSERT_NE(child.Value(kKey), nullptr);
  EXPECT_EQ(*child.Value(kKey), "kept");
}

TEST(ContextTest, AfterFuncRunsOnceAndStopWorks) {
  auto [ctx, cancel] = WithCancel(Background());
  std::atomic<int> runs{0};
  std::atomic<bool> ran{false};
  StopFunc stop = AfterFunc(ctx, [&] {
    runs.fetch_add(1);
    ran = true;
  });
  std::atomic<int> stopped_runs{0};
  StopFunc stop2 = AfterFunc(ctx, [&] { stopped_runs.fetch_add(1); });
  // Nothing has been cancelled yet, so the first stop prevents the run and returns true; the
  // second has nothing left to prevent.
  EXPECT_TRUE(stop2());
  EXPECT_FALSE(stop2());

  std::vector<std::thread> cancellers;
  // Eight threads cancel together; the callback must still run once, as the count below checks.
  for (int i = 0; i < 8; ++i) cancellers.emplace_back([&] { cancel(); });
  for (auto& t : cancellers) t.join();
  ASSERT_TRUE(Eventually(ran));
  EXPECT_FALSE(stop());  // already ran
  // Registered after ctx is done: runs at once.
  std::atomic<bool> late{false};
  AfterFunc(ctx, [&] { late = true; });
  EXPECT_TRUE(Eventually(late));
  // Read only after the late callback has set its flag, which leaves time for a repeated run to
  // show in the counts.
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(stopped_runs.load(), 0);

  // Never-done contexts never run it; stop reports nothing to stop.
  StopFunc never = AfterFunc(WithoutCancel(ctx), [] { ADD_FAILURE(); });
  EXPECT_FALSE(never());
}

TEST(ContextTest, AfterFuncThatThrowsDoesNotStopOthers) {
  auto [ctx, cancel] = WithCancel(Background());
  std::atomic<bool> later{false};
  // An exception that escaped a thread's top function would end the whole process, so it has to be
  // caught around each callback.
  AfterFunc(ctx, [] { throw std::runtime_error("callback failed"); });
  AfterFunc(ctx, [&] { later = true; });
  cancel();
  EXPECT_TRUE(Eventually(later));
  // A second context, made after the throw, shows that the thread running callbacks is still at
  // work.
  auto [ctx2, cancel2] = WithCancel(Background());
  std::atomic<bool> again{false};
  AfterFunc(ctx2, [&] { again = true; });
  cancel2();
  EXPECT_TRUE(Eventually(again));
}

TEST(ContextTest, AfterFuncOnDroppedChildRunsWhenParentIsCancelled) {
  auto [parent, cancel] = WithCancel(Background());
  std::atomic<bool> ran{false};
  {
    auto [child, cancel_child] = WithCancel(parent);
    // Only the registration and the tree are left to carry this callback once the block ends;
    // dropping the handles must neither cancel the child nor lose the callback.
    AfterFunc(child, [&] { ran = true; });
  }  // the child and its cancel function are gone
  cancel();
  EXPECT_TRUE(Eventually(ran));
}

TEST(ContextTest, SleepForAndSleepUntil) {
  EXPECT_TRUE(SleepFor(Background(), Ms(5)).has_value());
  EXPECT_TRUE(SleepFor(Background(), Ms(-5)).has_value());

  auto [ctx, cancel] = WithCancel(Background());
  auto start = steady_clock::now();
  EXPECT_TRUE(SleepFor(ctx, Ms(20)).has_value());
  EXPECT_GE(SecondsSince(start), 0.019);
  EXPECT_TRUE(SleepUntil(ctx, Now().Add(Ms(5))).has_value());

  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel();
  });
  start = steady_clock::now();
  Status s = SleepFor(ctx, Ms(60'000));
  canceller.join();
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(Is(s.error(), Canceled));
  // Half of the 60 seconds asked for: enough to prove the sleep ended early, with ample room for a
  // slow machine.
  EXPECT_LT(SecondsSince(start), 30.0);
  // Done already: returns its error at once, even for no time at all.
  EXPECT_TRUE(Is(SleepFor(ctx, Ms(0)).error(), Canceled));
  EXPECT_TRUE(Is(SleepUntil(ctx, Now().Add(Ms(-1))).error(), Canceled));
}

TEST(ContextTest, SleepEndsAtTheDeadline) {
  const auto start = steady_clock::now();
  auto [ctx, cancel] = WithTimeout(Background(), Ms(30));
  Status s = SleepUntil(ctx, Now().Add(Ms(60'000)));
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(Is(s.error(), DeadlineExceeded));
  EXPECT_GE(SecondsSince(start), 0.029);
  EXPECT_LT(SecondsSince(start), 30.0);
  cancel();
}

TEST(ContextTest, WaitForWakesOnNotifyCancelAndDeadline) {
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;

  // Notify: predicate becomes true.
  {
    auto [ctx, cancel] = WithCancel(Background());
    std::thread setter([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // ready is a plain bool, so it is written under the mutex that WaitFor holds when it calls
      // the predicate.
      std::lock_guard<std::mutex> g(mu);
      ready = true;
      cv.notify_all();
    });
    std::unique_lock<std::mutex> lk(mu);
    EXPECT_TRUE(WaitFor(ctx, lk, cv, [&] { return ready; }).has_value());
    EXPECT_TRUE(lk.owns_lock());
    // Unlocked before the join because the setter needs mu to finish; had WaitFor returned early,
    // joining with it held would hang.
    lk.unlock();
    setter.join();
    cancel();
  }
  // A true predicate wins over a done context.
  {
    auto [ctx, cancel] = WithCancel(Background());
    cancel();
    std::unique_lock<std::mutex> lk(mu);
    // ready is still true from the first block, so the predicate is satisfied although ctx is
    // cancelled.
    EXPECT_TRUE(WaitFor(ctx, lk, cv, [&] { return ready; }).has_value());
    EXPECT_TRUE(Is(WaitFor(ctx, lk, cv, [] { return false; }).error(), Canceled));
  }
  // Deadline, with nobody notifying.
  {
    auto [ctx, cancel] = WithTimeout(Background(), Ms(20));
    std::unique_lock<std::mutex> lk(mu);
    Status s = WaitFor(ctx, lk, cv, [] { return false; });
    EXPECT_TRUE(Is(s.error(), DeadlineExceeded));
    EXPECT_TRUE(lk.owns_lock());
    cancel();
  }
}

TEST(ContextTest, WaitForManyThreadsCancelledWhileHoldingTheMutex) {
  std::mutex mu;
  std::condition_variable cv;
  int woken_by_notify = 0;
  bool go = false;
  auto [parent, cancel] = WithCancel(Background());
  constexpr int kThreads = 32;
  std::vector<std::thread> waiters;
  std::atomic<int> canceled{0};
  std::vector<CancelFunc> child_cancels(kThreads);
  std::vector<Context> children(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    auto r = WithCancel(parent);
    // Filled in before any waiter starts, so the threads can read their own element without a
    // lock.
    children[i] = r.ctx;
    child_cancels[i] = r.cancel;
  }
  for (int i = 0; i < kThreads; ++i) {
    waiters.emplace_back([&, i] {
      std::unique_lock<std::mutex> lk(mu);
      // go stays false for the whole test, so cancellation is the only way out of each wait.
      Status s = WaitFor(children[i], lk, cv, [&] { return go; });
      if (s.has_value()) {
        // A plain int is enough: WaitFor returns with mu locked again, so the count changes under
        // the mutex and is read after the joins.
        ++woken_by_notify;
      } else if (Is(s.error(), Canceled)) {
        canceled.fetch_add(1);
      }
    });
  }
  // Half get their own cancel; the rest are cancelled through the parent,
  // by a thread holding the waiters' mutex (the callback must not deadlock).
  for (int i = 0; i < kThreads / 2; ++i) child_cancels[i]();
  {
    std::lock_guard<std::mutex> g(mu);
    // The callbacks that wake the waiters lock this same mutex, so they cannot finish until g is
    // released. cancel() must therefore return without running them itself or waiting for them.
    cancel();
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(canceled.load(), kThreads);
  EXPECT_EQ(woken_by_notify, 0);
  for (auto& cf : child_cancels) cf();
}

TEST(ContextTest, WaitForLosesNoWakeupInRaces) {
  // Cancel races with the waiter entering its wait; none may hang.
  for (int i = 0; i < 300; ++i) {
    // The mutex and cv live for one round only. WaitFor waits for a wake-up callback that has
    // already started before it returns, so none can touch them after the round ends.
    std::mutex mu;
    std::condition_variable cv;
    auto [ctx, cancel] = WithCancel(Background());
    std::thread waiter([&] {
      std::unique_lock<std::mutex> lk(mu);
      Status s = WaitFor(ctx, lk, cv, [] { return false; });
      EXPECT_TRUE(Is(s.error(), Canceled));
    });
    // May land before WaitFor looks at ctx, between that look and the wait, or during the wait. In
    // the middle case the waiter still holds mu, so the callback cannot notify until the wait has
    // released it.
    cancel();
    waiter.join();
  }
}

TEST(ContextTest, RepeatedWaitsOnOneContext) {
  // Each wait registers and drops a wake-up callback; the context stays
  // usable and still wakes a waiter when cancelled afterwards.
  std::mutex mu;
  std::condition_variable cv;
  auto [ctx, cancel] = WithCancel(Background());
  for (int i = 0; i < 10000; ++i) {
    std::unique_lock<std::mutex> lk(mu);
    int calls = 0;  // false on the first look, true on the second
    // The first call is the check made before a callback is registered; the second is the first
    // pass of the wait loop. So each round registers and stops a callback without ever blocking.
    ASSERT_TRUE(WaitFor(ctx, lk, cv, [&] { return ++calls > 1; }).has_value());
  }
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lk(mu);
    EXPECT_TRUE(Is(WaitFor(ctx, lk, cv, [] { return false; }).error(), Canceled));
  });
  // Gives the waiter time to fall asleep first; the expected result is the same if it has not.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  cancel();
  waiter.join();
}

}  // namespace
}  // namespace kestrova::base
