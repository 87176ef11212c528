/*
 * Implements the blocking helpers, each as a mutex, a condition variable and a little state
 * guarded by the mutex. Waiting calls give WaitFor a predicate over that state and, where they
 * take something, update the state before letting go of the lock. Releasing calls change the state
 * under the lock and notify after leaving it. The guard classes point at the object they hold,
 * which must outlive them, and clear that pointer when they give the hold back.
 */
#include "base/sync.h"

#include <cstdio>
#include <cstdlib>

namespace kestrova::base {

namespace {
// Never returns, so code after a failed check may rely on the count or flag being valid.
[[noreturn]] void Misuse(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}
// A hint to the processor that this thread is spinning on a lock.
void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}
}  // namespace

std::unique_lock<std::mutex> LockSpinning(std::mutex& mu) {
  // About ten microseconds of tries: longer than the scheduler's lock is
  // ever held, shorter than a sleep and a wake-up.
  constexpr int kTries = 200;
  for (int i = 0; i < kTries; ++i) {
    // try_lock already took the mutex, so the guard adopts it instead of locking a second time.
    if (mu.try_lock()) return std::unique_lock<std::mutex>(mu, std::adopt_lock);
    spinPause();
  }
  return std::unique_lock<std::mutex>(mu);
}

// ---- KickSignal ----

void KickSignal::Kick() {
  {
    std::lock_guard<std::mutex> g(mu_);
    // The slot is still full, and the kick that filled it does the notifying. Three kicks before a
    // take therefore yield one take.
    if (kicked_) return;
    kicked_ = true;
  }
  cv_.notify_one();
}

bool KickSignal::TryTake() {
  std::lock_guard<std::mutex> g(mu_);
  // Reading and clearing under one lock keeps two takers from both getting the same kick.
  return std::exchange(kicked_, false);
}

bool KickSignal::Wait(const Context& ctx) {
  std::unique_lock<std::mutex> lk(mu_);
  Status s = WaitFor(ctx, lk, cv_, [this] { return kicked_; });
  if (!s) return false;
  kicked_ = false;
  return true;
}

bool KickSignal::Wait(const Context& ctx, Duration timeout) {
  // With no time to wait, no derived context is needed.
  if (timeout.Nanoseconds() <= 0) return TryTake();
  auto [tctx, cancel] = WithTimeout(ctx, timeout);
  const bool kicked = Wait(tctx);
  cancel();
  return kicked;
}

// ---- Semaphore ----

Semaphore::Semaphore(int64_t permits) : size_(permits), available_(permits) {}

Status Semaphore::Acquire(const Context& ctx) {
  std::unique_lock<std::mutex> lk(mu_);
  // On failure this returns before the decrement, so no permit is lost. On success the lock is
  // still held, so no one else can take the permit just seen.
  TRY(WaitFor(ctx, lk, cv_, [this] { return available_ > 0; }));
  --available_;
  return Ok();
}

bool Semaphore::TryAcquire() {
  std::lock_guard<std::mutex> g(mu_);
  if (available_ <= 0) return false;
  --available_;
  return true;
}

void Semaphore::Release() {
  {
    std::lock_guard<std::mutex> g(mu_);
    // Keeps available_ at or below size_: with 2 permits, both free, a further release aborts.
    if (available_ >= size_) Misuse("semaphore: released more than held");
    ++available_;
  }
  cv_.notify_one();
}

int64_t Semaphore::Available() const {
  std::lock_guard<std::mutex> g(mu_);
  return available_;
}

Result<Semaphore::Permit> Semaphore::AcquirePermit(const Context& ctx) {
  TRY(Acquire(ctx));
  return Permit(this);
}

std::optional<Semaphore::Permit> Semaphore::TryAcquirePermit() {
  if (!TryAcquire()) return std::nullopt;
  return Permit(this);
}

Semaphore::Permit& Semaphore::Permit::operator=(Permit&& o) noexcept {
  // Without this check, a self-move would release the permit and leave the guard empty.
  if (this != &o) {
    Release();
    sem_ = std::exchange(o.sem_, nullptr);
  }
  return *this;
}

void Semaphore::Permit::Release() {
  // The pointer is cleared first, so a later call or the destructor finds null and does nothing.
  if (Semaphore* s = std::exchange(sem_, nullptr)) s->Release();
}

// ---- Gate ----

Status Gate::LockShared(const Context& ctx) {
  std::unique_lock<std::mutex> lk(mu_);
  // Testing writers_waiting_ as well as writer_ is what makes new readers queue behind a waiting
  // writer.
  TRY(WaitFor(ctx, lk, cv_, [this] { return !writer_ && writers_waiting_ == 0; }));
  ++readers_;
  return Ok();
}

bool Gate::TryLockShared() {
  std::lock_guard<std::mutex> g(mu_);
  if (writer_ || writers_waiting_ > 0) return false;
  ++readers_;
  return true;
}

void Gate::UnlockShared() {
  bool wake;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (readers_ <= 0) Misuse("gate: shared unlock without a shared hold");
    // Only the last reader out can let a writer in; going from 2 to 1 wakes nobody.
    wake = --readers_ == 0;
  }
  if (wake) cv_.notify_all();
}

Status Gate::Lock(const Context& ctx) {
  std::unique_lock<std::mutex> lk(mu_);
  // Counted before the wait so that new readers hold back at once, and uncounted below whether or
  // not the wait succeeds.
  ++writers_waiting_;
  Status s = WaitFor(ctx, lk, cv_, [this] { return !writer_ && readers_ == 0; });
  --writers_waiting_;
  if (!s) {
    // Shared acquirers may have been waiting behind us.
    lk.unlock();
    // The drop in writers_waiting_ may be all those readers were waiting for, and no unlock need
    // follow to wake them.
    cv_.notify_all();
    return s;
  }
  writer_ = true;
  return Ok();
}

bool Gate::TryLock() {
  std::lock_guard<std::mutex> g(mu_);
  // Ignores writers_waiting_, so a try can get in ahead of a writer already waiting.
  if (writer_ || readers_ > 0) return false;
  writer_ = true;
  return true;
}

void Gate::Unlock() {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!writer_) Misuse("gate: unlock without an exclusive hold");
    writer_ = false;
  }
  // Readers and writers share cv_, so all are woken and each rechecks its own condition.
  cv_.notify_all();
}

// Background() is never done, so these waits end only with the hold.
void Gate::lock() { (void)Lock(Background()); }

void Gate::lock_shared() { (void)LockShared(Background()); }

Result<Gate::SharedHold> Gate::AcquireShared(const Context& ctx) {
  TRY(LockShared(ctx));
  return SharedHold(this);
}

std::optional<Gate::SharedHold> Gate::TryAcquireShared() {
  if (!TryLockShared()) return std::nullopt;
  return SharedHold(this);
}

Result<Gate::ExclusiveHold> Gate::Acquire(const Context& ctx) {
  TRY(Lock(ctx));
  return ExclusiveHold(this);
}

std::optional<Gate::ExclusiveHold> Gate::TryAcquire() {
  if (!TryLock()) return std::nullopt;
  return ExclusiveHold(this);
}

Gate::SharedHold& Gate::SharedHold::operator=(SharedHold&& o) noexcept {
  if (this != &o) {
    Release();
    g_ = std::exchange(o.g_, nullptr);
  }
  return *this;
}

void Gate::SharedHold::Release() {
  if (Gate* g = std::exchange(g_, nullptr)) g->UnlockShared();
}

Gate::ExclusiveHold& Gate::ExclusiveHold::operator=(ExclusiveHold&& o) noexcept {
  if (this != &o) {
    Release();
    g_ = std::exchange(o.g_, nullptr);
  }
  return *this;
}

void Gate::ExclusiveHold::Release() {
  if (Gate* g = std::exchange(g_, nullptr)) g->Unlock();
}

// ---- WaitGroup ----

void WaitGroup::Add(int64_t delta) {
  bool zero;
  {
    std::lock_guard<std::mutex> g(mu_);
    // After Add(3), three Done() calls take the count through 2 and 1 to 0, and only the last one
    // notifies.
    count_ += delta;
    if (count_ < 0) Misuse("sync: negative WaitGroup counter");
    zero = count_ == 0;
  }
  if (zero) cv_.notify_all();
}

Status WaitGroup::Wait(const Context& ctx) {
  std::unique_lock<std::mutex> lk(mu_);
  // Waiting leaves the count alone, so several waiters can pass on the same zero.
  return WaitFor(ctx, lk, cv_, [this] { return count_ == 0; });
}

void WaitGroup::Wait() {
  std::unique_lock<std::mutex> lk(mu_);
  cv_.wait(lk, [this] { return count_ == 0; });
}

}  // namespace kestrova::base
