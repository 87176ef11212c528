#pragma once
// Context: cancellation, a deadline and request-scoped values, carried across
// API boundaries and between threads (Go's context package).
//
// A Context is a cheap, copyable handle to an immutable node in a tree. A
// child made with WithCancel / WithTimeout / WithDeadline / WithValue sees its
// parent's values and is done as soon as its parent is done; cancelling a
// child never touches its parent. Every function here is safe to call from
// any thread at any time.
//
//   auto [ctx, cancel] = base::WithTimeout(parent, 30 * base::Second);
//   TRY(base::SleepFor(ctx, 250 * base::Millisecond));   // early, with ctx's error
//   if (base::Is(ctx.Err(), base::DeadlineExceeded)) ...
//
// Errors: a live context's Err() is Ok(); once done it is Canceled ("context
// canceled") or DeadlineExceeded ("context deadline exceeded"), tested with
// base::Is. Cause() gives the error passed to a cause-taking cancel function
// (or Err() when none was given).
//
// Deadlines fire without anybody polling: a context past its deadline is done
// for every question asked of it (Done, Err, Cause), the blocking helpers below
// wake at the deadline on their own, and an AfterFunc callback on the context
// or on any descendant runs at the deadline. For the callbacks one
// library-owned thread keeps the deadlines that have one waiting in order and
// cancels each at its time; the same thread runs AfterFunc callbacks. (A
// deadline nobody registers a callback for never reaches that thread, so
// making a context with a timeout takes no lock shared with other contexts.)
// The thread starts on first use and is stopped and joined when the process
// exits (static destruction); a deadline still pending then never fires, but
// the blocking helpers keep honouring it on their own. A context whose
// deadline a callback waits for is kept alive by that thread until the
// deadline fires or its cancel function is called.
//
// Cancel functions should always be called when the work is finished (Go's
// rule): that releases the timer entry and the parent's link at once.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/errors.h"
#include "base/time.h"

namespace kestrova::base {

// Err() of a context cancelled by its cancel function (or by its parent's).
inline const Error Canceled = Error::New("context canceled");
// Err() of a context whose deadline passed.
inline const Error DeadlineExceeded = Error::New("context deadline exceeded");

// A typed key for WithValue / Value. Declare one static object per key; its
// address is its identity (two keys with the same name are different keys):
//   inline constexpr base::ContextKey<RunHooks> kRunHooks{"apply.hooks"};
template <typename T>
struct ContextKey {
  const char* name;
};

namespace detail {
struct CtxNode;
struct CancelState;
struct Registration;
}  // namespace detail

class Context {
 public:
  // The same as Background().
  Context();

  // Ok() while live; Canceled or DeadlineExceeded once done (never changes
  // after that).
  Status Err() const;
  // True once the context is cancelled or past its deadline.
  bool Done() const;
  // The time at which the context will be done by deadline, if it has one
  // (the earliest of its own and its ancestors').
  std::optional<Time> Deadline() const;

  // The value stored under `key` by this context or the nearest ancestor that
  // set it; nullptr if none. The value lives as long as any context derived
  // from the one that stored it.
  template <typename T>
  const T* Value(const ContextKey<T>& key) const {
    return static_cast<const T*>(FindValue(&key));
  }

  // Same node (copies of one context compare equal).
  friend bool operator==(const Context& a, const Context& b) { return a.node_ == b.node_; }

  // ---- internal ----
  explicit Context(std::shared_ptr<const detail::CtxNode> node) : node_(std::move(node)) {}
  const std::shared_ptr<const detail::CtxNode>& node() const { return node_; }

 private:
  const void* FindValue(const void* key) const;
  std::shared_ptr<const detail::CtxNode> node_;
};

// ctx.Value(key) as a free function.
template <typename T>
const T* Value(const Context& ctx, const ContextKey<T>& key) {
  return ctx.Value(key);
}

// The root: never cancelled, no deadline, no values.
Context Background();
// Same as Background(); marks a place where a real context should be passed.
Context TODO();

// Cancels its context (and all descendants) with Canceled. Calling it again,
// from any thread, does nothing. Copyable.
using CancelFunc = std::function<void()>;
// Cancels with Err() = Canceled and Cause() = `cause`.
using CancelCauseFunc = std::function<void(const Error& cause)>;

struct WithCancelResult {
  Context ctx;
  CancelFunc cancel;
};
struct WithCancelCauseResult {
  Context ctx;
  CancelCauseFunc cancel;
};

// A child that is done when `cancel` is called or the parent is done.
WithCancelResult WithCancel(const Context& parent);
// As WithCancel, but the cancel function records a cause for Cause().
WithCancelCauseResult WithCancelCause(const Context& parent);
// A child that is also done (with DeadlineExceeded) at `deadline`. A deadline
// later than the parent's changes nothing but the cancel function; one
// already past gives a context that is done at once.
WithCancelResult WithDeadline(const Context& parent, Time deadline);
WithCancelResult WithDeadlineCause(const Context& parent, Time deadline, Error cause);
// WithDeadline(parent, Now() + timeout).
WithCancelResult WithTimeout(const Context& parent, Duration timeout);
WithCancelResult WithTimeoutCause(const Context& parent, Duration timeout, Error cause);

// A child that carries `value` under `key`; cancellation and deadline are the
// parent's.
template <typename T>
Context WithValue(const Context& parent, const ContextKey<T>& key, std::type_identity_t<T> value);

// A child with the parent's values but none of its cancellation or deadline:
// never done (unless it gets a cancellable child of its own).
Context WithoutCancel(const Context& parent);

// Why ctx is done: the cause given to a cause-taking cancel function (or
// inherited from the ancestor whose cancellation reached it), else Err().
// nullopt while ctx is live.
std::optional<Error> Cause(const Context& ctx);

// Stops an AfterFunc registration. Returns true if that prevented fn from
// running; false if fn has already started (or ran) or stop was called before.
// Does not wait for a running fn. Copyable; callable from any thread.
using StopFunc = std::function<bool()>;

// Runs fn once, on the library's context thread, soon after ctx is done (at
// once if it already is). fn must be short and must not block: longer work
// belongs on a thread of your own that fn wakes. An exception from fn is
// caught and written to the process log. If ctx can never be done
// (Background, WithoutCancel), fn never runs. fn should not hold a copy of
// ctx itself: that keeps ctx alive until it is done or stop is called.
StopFunc AfterFunc(const Context& ctx, std::function<void()> fn);

// ---- blocking helpers (no busy loops) ----

// Sleeps for `d` (or until `t`). Returns Ok() when the time has passed, or
// ctx's Err() as soon as ctx is done. A non-positive duration (or a time not
// in the future) returns at once: ctx's Err() if done, else Ok().
Status SleepFor(const Context& ctx, Duration d);
Status SleepUntil(const Context& ctx, Time t);

// Waits on `cv` until `pred()` is true or ctx is done. `lock` must be locked
// on entry and is locked on return, exactly as std::condition_variable::wait;
// pred is always called with the lock held. Returns Ok() when pred() is true
// (checked first, so a true predicate wins over a done context), else ctx's
// Err(). Wakes on cv notifications, on cancellation and at ctx's deadline:
// cancellation reaches the waiter through a callback that takes the same mutex
// before notifying, so no wake-up is lost. Any number of threads may wait on
// the same cv with the same or different contexts.
template <typename Pred>
Status WaitFor(const Context& ctx, std::unique_lock<std::mutex>& lock,
               std::condition_variable& cv, Pred pred);

// ---- implementation details ----
namespace detail {

// A node of the context tree. Immutable after construction except for the
// cancel state it points to, which has its own lock.
struct CtxNode {
  std::shared_ptr<const CtxNode> parent;          // for value lookup
  std::shared_ptr<CancelState> cancel;            // nearest cancellable; null = never done
  const void* key = nullptr;                      // set on value nodes
  std::shared_ptr<const void> value;
};

Context MakeValueNode(const Context& parent, const void* key, std::shared_ptr<const void> value);

// A one-shot callback attached to a context's cancel state. Used by
// AfterFunc and WaitFor.
class Waker {
 public:
  Waker(const Context& ctx, std::function<void()> fn);
  ~Waker();  // Stop()s and, if fn is running, waits for it (see WaitFor).
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  // True if fn will not run because of this call.
  bool Stop();
  // Waits until fn is no longer running (returns at once if it never started).
  void WaitIdle();

 private:
  std::shared_ptr<Registration> reg_;
};

// Steady-clock time point at which ctx's deadline falls, if any.
std::optional<std::chrono::steady_clock::time_point> SteadyDeadline(const Context& ctx);

}  // namespace detail

template <typename T>
Context WithValue(const Context& parent, const ContextKey<T>& key, std::type_identity_t<T> value) {
  return detail::MakeValueNode(parent, &key, std::make_shared<const T>(std::move(value)));
}

template <typename Pred>
Status WaitFor(const Context& ctx, std::unique_lock<std::mutex>& lock,
               std::condition_variable& cv, Pred pred) {
  if (pred()) return Ok();
  if (ctx.Done()) return ctx.Err();
  std::mutex* mu = lock.mutex();
  std::optional<detail::Waker> waker;
  if (ctx.node()->cancel) {
    waker.emplace(ctx, [mu, &cv] {
      std::lock_guard<std::mutex> g(*mu);
      cv.notify_all();
    });
  }
  const auto deadline = detail::SteadyDeadline(ctx);
  bool ok = false;
  while (true) {
    if (pred()) {
      ok = true;
      break;
    }
    if (ctx.Done()) break;
    if (deadline) {
      cv.wait_until(lock, *deadline);
    } else {
      cv.wait(lock);
    }
  }
  if (waker && !waker->Stop()) {
    // The callback has started: it may be blocked on our mutex. Let it
    // finish before the references it holds (mu, cv) can go away.
    lock.unlock();
    waker->WaitIdle();
    lock.lock();
    ok = pred();
  }
  waker.reset();
  if (ok) return Ok();
  return ctx.Err();
}

}  // namespace kestrova::base
