#pragma once
// Small synchronisation helpers that work with Context: a one-slot kick
// signal, single-flight call sharing, a cancellable counting semaphore,
// try-lock guards, a shared/exclusive gate and a wait group.
//
// Every blocking call takes a Context and returns promptly (with ctx's Err())
// once it is done; none of them polls. All types are thread-safe, not
// copyable and not movable (guards are movable).
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"

namespace kestrova::base {

// Locks mu, first spinning a few microseconds while another thread holds
// it. For a lock that many threads take at about the same moment, each for
// a moment only: a waiter the kernel puts to sleep costs a sleep and a
// wake-up, far more than the wait itself, and with hundreds of waiters
// those costs queue up behind each other.
std::unique_lock<std::mutex> LockSpinning(std::mutex& mu);

// A one-slot signal, Go's `make(chan struct{}, 1)`: Kick() fills the slot
// (never blocks; kicks while it is full coalesce into one), Wait() empties it.
class KickSignal {
 public:
  KickSignal() = default;
  KickSignal(const KickSignal&) = delete;
  KickSignal& operator=(const KickSignal&) = delete;

  void Kick();
  // Waits until kicked, consuming the kick. Returns true if kicked; false on
  // timeout or when ctx is done (a pending kick is still taken first). A
  // non-positive timeout only takes a pending kick.
  bool Wait(const Context& ctx, Duration timeout);
  // Waits with no timeout of its own.
  bool Wait(const Context& ctx);
  // Takes a pending kick without waiting.
  bool TryTake();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool kicked_ = false;
};

// Duplicate-call suppression keyed by text (Go's singleflight.Group): while a
// call for a key runs, later callers with the same key wait for it and get a
// copy of its result instead of running fn themselves. T may be Result<U> or
// Status, so errors are shared too. If fn throws, every caller of that call
// gets the exception rethrown. Once a call finishes, the next Do for its key
// runs fn again (results are not cached).
template <typename T>
class SingleFlight {
 public:
  struct Outcome {
    T result;
    bool shared;  // true when the result went (or goes) to more than one caller
  };

  SingleFlight() = default;
  SingleFlight(const SingleFlight&) = delete;
  SingleFlight& operator=(const SingleFlight&) = delete;

  // Runs fn() (returning T) for the first caller of `key`; others wait.
  template <typename Fn>
  Outcome Do(std::string_view key, Fn&& fn);
  // As Do, but a caller that only waits stops waiting when ctx is done and
  // gets ctx's Err() (the call keeps running for the others). The caller that
  // runs fn always runs it to the end: fn should take ctx itself if it can.
  template <typename Fn>
  Result<Outcome> Do(const Context& ctx, std::string_view key, Fn&& fn);
  // Makes the next Do for `key` run fn again even if a call is in flight
  // (callers already waiting still get the running call's result).
  void Forget(std::string_view key);
  // How many callers wait for the call in flight for `key` (0 when none):
  // lets a caller know everybody has joined before it lets the call finish.
  int Waiting(std::string_view key) const;

 private:
  struct Call {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    int waiters = 0;
    std::optional<T> value;
    std::exception_ptr error;
  };
  template <typename Fn>
  std::shared_ptr<Call> Join(std::string_view key, Fn& fn, bool& ran);

  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Call>, std::less<>> calls_;
};

template <typename T>
int SingleFlight<T>::Waiting(std::string_view key) const {
  std::lock_guard<std::mutex> g(mu_);
  auto it = calls_.find(key);
  if (it == calls_.end()) return 0;
  std::lock_guard<std::mutex> cg(it->second->mu);
  return it->second->waiters;
}

// A counting semaphore with cancellable acquisition (x/sync's semaphore with
// weight 1). Waiters are served in no particular order.
class Semaphore {
 public:
  explicit Semaphore(int64_t permits);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Holds one permit; releases it when destroyed. Movable.
  class Permit {
   public:
    Permit() = default;
    Permit(Permit&& o) noexcept : sem_(std::exchange(o.sem_, nullptr)) {}
    Permit& operator=(Permit&& o) noexcept;
    ~Permit() { Release(); }
    explicit operator bool() const { return sem_ != nullptr; }
    void Release();  // early release; idempotent

   private:
    friend class Semaphore;
    explicit Permit(Semaphore* s) : sem_(s) {}
    Semaphore* sem_ = nullptr;
  };

  // Waits for a permit; ctx's Err() if ctx is done first (nothing taken).
  Status Acquire(const Context& ctx);
  bool TryAcquire();
  // Returns a permit. Releasing more than were acquired is a programming
  // error and aborts (as Go's semaphore panics).
  void Release();
  int64_t Available() const;

  Result<Permit> AcquirePermit(const Context& ctx);
  std::optional<Permit> TryAcquirePermit();

 private:
  const int64_t size_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int64_t available_;
};

// Try-lock as a guard: `TryLockGuard g(mu); if (!g) return Fail(ErrBusy);`.
// Unlocks on destruction only if it got the lock. Works with any Lockable.
template <typename Mutex>
class [[nodiscard]] TryLockGuard {
 public:
  explicit TryLockGuard(Mutex& mu) : mu_(&mu), owned_(mu.try_lock()) {}
  ~TryLockGuard() {
    if (owned_) mu_->unlock();
  }
  TryLockGuard(const TryLockGuard&) = delete;
  TryLockGuard& operator=(const TryLockGuard&) = delete;
  explicit operator bool() const { return owned_; }
  bool owns_lock() const { return owned_; }

 private:
  Mutex* mu_;
  bool owned_;
};

// A shared/exclusive gate (reader/writer lock) whose every acquisition can be
// cancelled or tried. Writers are preferred: once an exclusive acquirer waits,
// new shared acquirers wait behind it, so a stream of shared holders cannot
// starve it, and a shared try-lock fails while one waits. Not reentrant: a
// thread holding the gate must not acquire it again (a shared holder asking
// again can deadlock behind a waiting writer).
//
// It is also a standard SharedLockable (lock, try_lock, lock_shared, ...), so
// std::unique_lock and std::shared_lock work on it; those forms wait without
// a Context. That makes it a drop-in for std::shared_mutex where a caller
// that only tries for a shared hold must give way to a writer that waits.
class Gate {
 public:
  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  class SharedHold;
  class ExclusiveHold;

  Status LockShared(const Context& ctx);
  bool TryLockShared();
  void UnlockShared();
  Status Lock(const Context& ctx);
  bool TryLock();
  void Unlock();

  // RAII forms.
  Result<SharedHold> AcquireShared(const Context& ctx);
  std::optional<SharedHold> TryAcquireShared();
  Result<ExclusiveHold> Acquire(const Context& ctx);
  std::optional<ExclusiveHold> TryAcquire();

  // SharedLockable forms, for std::unique_lock and std::shared_lock.
  void lock();
  bool try_lock() { return TryLock(); }
  void unlock() { Unlock(); }
  void lock_shared();
  bool try_lock_shared() { return TryLockShared(); }
  void unlock_shared() { UnlockShared(); }

  class SharedHold {
   public:
    SharedHold() = default;
    SharedHold(SharedHold&& o) noexcept : g_(std::exchange(o.g_, nullptr)) {}
    SharedHold& operator=(SharedHold&& o) noexcept;
    ~SharedHold() { Release(); }
    explicit operator bool() const { return g_ != nullptr; }
    void Release();

   private:
    friend class Gate;
    explicit SharedHold(Gate* g) : g_(g) {}
    Gate* g_ = nullptr;
  };
  class ExclusiveHold {
   public:
    ExclusiveHold() = default;
    ExclusiveHold(ExclusiveHold&& o) noexcept : g_(std::exchange(o.g_, nullptr)) {}
    ExclusiveHold& operator=(ExclusiveHold&& o) noexcept;
    ~ExclusiveHold() { Release(); }
    explicit operator bool() const { return g_ != nullptr; }
    void Release();

   private:
    friend class Gate;
    explicit ExclusiveHold(Gate* g) : g_(g) {}
    Gate* g_ = nullptr;
  };

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int64_t readers_ = 0;
  bool writer_ = false;
  int64_t writers_waiting_ = 0;
};

// Go's sync.WaitGroup: Add before starting work, Done when each piece ends,
// Wait until the count is zero. A negative count is a programming error and
// aborts (Go panics).
class WaitGroup {
 public:
  WaitGroup() = default;
  WaitGroup(const WaitGroup&) = delete;
  WaitGroup& operator=(const WaitGroup&) = delete;

  void Add(int64_t delta);
  void Done() { Add(-1); }
  // Ok() once the count is zero; ctx's Err() if ctx is done first.
  Status Wait(const Context& ctx);
  void Wait();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int64_t count_ = 0;
};

// ---- SingleFlight implementation ----
template <typename T>
template <typename Fn>
std::shared_ptr<typename SingleFlight<T>::Call> SingleFlight<T>::Join(std::string_view key,
                                                                      Fn& fn, bool& ran) {
  std::shared_ptr<Call> call;
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = calls_.find(key);
    if (it != calls_.end()) {
      call = it->second;
      std::lock_guard<std::mutex> cg(call->mu);
      ++call->waiters;
      ran = false;
      return call;
    }
    call = std::make_shared<Call>();
    calls_.emplace(std::string(key), call);
  }
  ran = true;
  std::optional<T> value;
  std::exception_ptr error;
  try {
    value.emplace(fn());
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = calls_.find(key);
    if (it != calls_.end() && it->second == call) calls_.erase(it);
  }
  {
    std::lock_guard<std::mutex> cg(call->mu);
    call->value = std::move(value);
    call->error = error;
    call->done = true;
  }
  call->cv.notify_all();
  return call;
}

template <typename T>
template <typename Fn>
typename SingleFlight<T>::Outcome SingleFlight<T>::Do(std::string_view key, Fn&& fn) {
  bool ran = false;
  std::shared_ptr<Call> call = Join(key, fn, ran);
  std::unique_lock<std::mutex> lk(call->mu);
  call->cv.wait(lk, [&] { return call->done; });
  if (call->error) std::rethrow_exception(call->error);
  return Outcome{*call->value, call->waiters > 0};
}

template <typename T>
template <typename Fn>
Result<typename SingleFlight<T>::Outcome> SingleFlight<T>::Do(const Context& ctx,
                                                             std::string_view key, Fn&& fn) {
  if (ctx.Done()) return Fail(ctx.Err().error());
  bool ran = false;
  std::shared_ptr<Call> call = Join(key, fn, ran);
  std::unique_lock<std::mutex> lk(call->mu);
  if (!ran) {
    Status s = WaitFor(ctx, lk, call->cv, [&] { return call->done; });
    if (!s) return Fail(s.error());
  }
  if (call->error) std::rethrow_exception(call->error);
  return Outcome{*call->value, call->waiters > 0};
}

template <typename T>
void SingleFlight<T>::Forget(std::string_view key) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = calls_.find(key);
  if (it != calls_.end()) calls_.erase(it);
}

}  // namespace kestrova::base
