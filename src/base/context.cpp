#include "base/context.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"

namespace kestrova::base {
namespace detail {

using SteadyClock = std::chrono::steady_clock;
using SteadyTime = SteadyClock::time_point;

namespace {

// ---- time conversions: base::Time / Duration <-> the steady clock ----

SteadyTime SteadyAfter(SteadyTime from, Duration d) {
  const int64_t ns = d.Nanoseconds();
  if (ns <= 0) return from;  // the past is all "now" to a deadline
  const auto room = std::chrono::duration_cast<std::chrono::nanoseconds>(
      SteadyTime::max() - from).count();
  if (ns >= room) return SteadyTime::max();
  return from + std::chrono::nanoseconds(ns);
}

// The steady time matching wall time `t`, from the current offset between the
// two clocks (a wall-clock jump after this does not move the deadline, as with
// Go's monotonic readings).
SteadyTime SteadyFromTime(Time t) {
  const SteadyTime now = SteadyClock::now();
  const Duration left = t.Sub(Now());
  if (left.Nanoseconds() <= 0) return now;
  return SteadyAfter(now, left);
}

// The calling thread sleeps until *word is no longer `seen`, it is woken,
// or the steady clock reaches `until` (whichever comes first; it may also
// return early). The steady clock is CLOCK_MONOTONIC.
void FutexWaitUntil(std::atomic<uint32_t>* word, uint32_t seen, SteadyTime until) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  // An absolute time on CLOCK_MONOTONIC, which only the bitset wait takes.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET_PRIVATE, seen, &ts,
          nullptr, FUTEX_BITSET_MATCH_ANY);
}

void FutexWakeAll(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr,
          nullptr, 0);
}

// Callback states.
constexpr int kPending = 0;
constexpr int kRunning = 1;
constexpr int kDone = 2;
constexpr int kStopped = 3;

}  // namespace

struct Registration {
  explicit Registration(std::function<void()> f) : fn(std::move(f)) {}
  std::function<void()> fn;  // touched only by the thread that wins kPending -> kRunning
  std::atomic<int> state{kPending};
  std::mutex mu;  // guards owner and id
  std::weak_ptr<CancelState> owner;
  uint64_t id = 0;
};

struct CancelState : std::enable_shared_from_this<CancelState> {
  ~CancelState();

  // Immutable after construction.
  std::shared_ptr<CancelState> parent;        // nearest cancellable ancestor
  std::optional<Time> deadline;               // effective (own or inherited)
  std::optional<SteadyTime> steady_deadline;  // the same, on the steady clock
  std::optional<SteadyTime> own_deadline;     // set when this node has a deadline of its own
  std::optional<Error> deadline_cause;

  // An own deadline is entered with the context thread only once something
  // waits for this node (or a descendant) to end without asking it: an
  // AfterFunc callback. Everything that asks (Done, Err, Cause, the
  // blocking helpers, which wake at the deadline on their own) finds an
  // expired deadline by itself, so a context that is only asked never
  // touches the thread's shared timer list. Set once, under mu.
  std::atomic<bool> armed{false};
  std::pair<SteadyTime, uint64_t> timer_key{};  // written under mu before armed

  // 1 once done. Sleepers on this node wait on it as a futex word (see
  // SleepSteady): a timed wait that ends costs one system call, where a
  // condition variable's mutex, marked contended by every wake-up, costs a
  // second one to let go of.
  std::atomic<uint32_t> done{0};
  std::atomic<int> sleepers{0};
  std::mutex mu;
  // Written once under mu, before `done` is set; readable without mu after
  // `done` reads true.
  std::optional<Error> err;
  std::optional<Error> cause;
  uint64_t id_in_parent = 0;  // guarded by parent->mu
  uint64_t next_id = 0;
  std::map<uint64_t, std::weak_ptr<CancelState>> children;
  std::map<uint64_t, std::shared_ptr<Registration>> callbacks;
};

namespace {

void RunRegistration(const std::shared_ptr<Registration>& r) {
  int expected = kPending;
  if (!r->state.compare_exchange_strong(expected, kRunning)) return;
  try {
    r->fn();
  } catch (const std::exception& e) {
    Log(std::string("context: AfterFunc callback threw: ") + e.what());
  } catch (...) {
    Log("context: AfterFunc callback threw");
  }
  r->fn = nullptr;
  r->state.store(kDone);
  r->state.notify_all();
}

void Cancel(const std::shared_ptr<CancelState>& s, const Error& err, const Error& cause,
            bool remove_from_parent);

// The library's context thread: fires deadlines in order and runs callbacks.
class Runtime {
 public:
  using Key = std::pair<SteadyTime, uint64_t>;

  Key NewKey(SteadyTime when) { return {when, next_key_.fetch_add(1, std::memory_order_relaxed)}; }

  void AddTimer(const Key& key, std::shared_ptr<CancelState> s) {
    {
      std::lock_guard<std::mutex> g(mu_);
      if (stopped_) return;  // the blocking helpers still honour the deadline
      StartLocked();
      const bool earliest = timers_.empty() || key < timers_.begin()->first;
      timers_.emplace(key, std::move(s));
      if (!earliest) return;
    }
    cv_.notify_one();
  }

  void RemoveTimer(const Key& key) {
    std::shared_ptr<CancelState> drop;  // released outside the lock
    std::lock_guard<std::mutex> g(mu_);
    auto it = timers_.find(key);
    if (it == timers_.end()) return;
    drop = std::move(it->second);
    timers_.erase(it);
  }

  void Dispatch(std::vector<std::shared_ptr<Registration>> regs) {
    if (regs.empty()) return;
    {
      std::lock_guard<std::mutex> g(mu_);
      if (!stopped_) {
        StartLocked();
        for (auto& r : regs) queue_.push_back(std::move(r));
        regs.clear();
      }
    }
    if (regs.empty()) {
      cv_.notify_one();
      return;
    }
    for (auto& r : regs) RunRegistration(r);  // after shutdown: run here
  }

  void Shutdown() {
    {
      std::lock_guard<std::mutex> g(mu_);
      stopped_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
    // Callbacks queued but not run: run them here rather than lose them.
    std::deque<std::shared_ptr<Registration>> left;
    {
      std::lock_guard<std::mutex> g(mu_);
      left.swap(queue_);
    }
    for (auto& r : left) RunRegistration(r);
  }

 private:
  void StartLocked() {
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this] { Loop(); });
  }

  void Loop() {
    std::unique_lock<std::mutex> lk(mu_);
    while (!stopped_) {
      if (!queue_.empty()) {
        auto r = std::move(queue_.front());
        queue_.pop_front();
        lk.unlock();
        RunRegistration(r);
        r.reset();
        lk.lock();
        continue;
      }
      if (!timers_.empty()) {
        auto it = timers_.begin();
        if (SteadyClock::now() >= it->first.first) {
          std::shared_ptr<CancelState> s = std::move(it->second);
          timers_.erase(it);
          lk.unlock();
          Cancel(s, DeadlineExceeded, s->deadline_cause.value_or(DeadlineExceeded), true);
          s.reset();
          lk.lock();
          continue;
        }
        const SteadyTime next = it->first.first;  // the entry may go while we wait
        cv_.wait_until(lk, next);
        continue;
      }
      cv_.wait(lk);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<Key, std::shared_ptr<CancelState>> timers_;
  std::deque<std::shared_ptr<Registration>> queue_;
  std::atomic<uint64_t> next_key_{0};
  bool started_ = false;
  bool stopped_ = false;
  std::thread thread_;
};

// The runtime is never freed (code running during static destruction may
// still cancel contexts); its thread is stopped and joined at exit.
Runtime& Rt() {
  static Runtime* rt = new Runtime;
  struct Stopper {
    ~Stopper() { rt->Shutdown(); }
  };
  static Stopper stopper;
  return *rt;
}

void Cancel(const std::shared_ptr<CancelState>& s, const Error& err, const Error& cause,
            bool remove_from_parent) {
  std::map<uint64_t, std::weak_ptr<CancelState>> children;
  std::map<uint64_t, std::shared_ptr<Registration>> callbacks;
  {
    std::lock_guard<std::mutex> g(s->mu);
    if (s->err) return;
    s->err = err;
    s->cause = cause;
    s->done.store(1, std::memory_order_seq_cst);
    children.swap(s->children);
    callbacks.swap(s->callbacks);
  }
  // Pairs with the sleeper's count-then-look (both sequentially
  // consistent): either it sees done, or it is counted here.
  if (s->sleepers.load(std::memory_order_seq_cst) > 0) FutexWakeAll(&s->done);
  // armed is set under mu, so once err is set it no longer changes; an Arm
  // that set it earlier and has not added its entry yet takes it back out
  // itself.
  if (s->armed.load(std::memory_order_acquire)) Rt().RemoveTimer(s->timer_key);
  for (auto& [id, weak] : children) {
    if (auto c = weak.lock()) Cancel(c, err, cause, false);
  }
  std::vector<std::shared_ptr<Registration>> regs;
  regs.reserve(callbacks.size());
  for (auto& [id, r] : callbacks) regs.push_back(std::move(r));
  Rt().Dispatch(std::move(regs));
  if (remove_from_parent && s->parent) {
    std::lock_guard<std::mutex> g(s->parent->mu);
    s->parent->children.erase(s->id_in_parent);
  }
}

// Cancels, by deadline, the nearest state (s or an ancestor) whose own
// deadline has passed. Returns whether s is done afterwards.
bool FireIfExpired(CancelState* s) {
  if (!s->steady_deadline) return false;
  const SteadyTime now = SteadyClock::now();
  if (now < *s->steady_deadline) return false;
  for (CancelState* p = s; p != nullptr; p = p->parent.get()) {
    if (p->own_deadline && now >= *p->own_deadline) {
      Cancel(p->shared_from_this(), DeadlineExceeded,
             p->deadline_cause.value_or(DeadlineExceeded), true);
      break;
    }
  }
  return s->done.load(std::memory_order_acquire);
}

bool IsDone(CancelState* s) {
  if (s == nullptr) return false;
  if (s->done.load(std::memory_order_acquire)) return true;
  return FireIfExpired(s);
}

// Makes sure s is cancelled at its deadline without anybody asking it: the
// nearest state on s's chain with a deadline of its own holds the earliest
// one (a later deadline never gets a node of its own), so entering that one
// with the context thread is enough; its cancellation reaches s through the
// children links.
void Arm(CancelState* s) {
  CancelState* p = s;
  while (p != nullptr && !p->own_deadline) p = p->parent.get();
  if (p == nullptr || p->armed.load(std::memory_order_acquire)) return;
  {
    std::lock_guard<std::mutex> g(p->mu);
    if (p->err || p->armed.load(std::memory_order_relaxed)) return;
    p->timer_key = Rt().NewKey(*p->own_deadline);
    p->armed.store(true, std::memory_order_release);
  }
  Rt().AddTimer(p->timer_key, p->shared_from_this());
  // Cancelled while we were adding it: its Cancel may have looked for the
  // entry before it was there, so take it back out.
  if (p->done.load(std::memory_order_acquire)) Rt().RemoveTimer(p->timer_key);
}

// Registers r to run when s is done (at once if it is). `arm`: whether
// nothing else would notice s's deadline (see Arm).
void Register(const std::shared_ptr<CancelState>& s, const std::shared_ptr<Registration>& r,
              bool arm) {
  if (arm) Arm(s.get());
  {
    std::lock_guard<std::mutex> g(s->mu);
    if (!s->err) {
      std::lock_guard<std::mutex> rg(r->mu);
      r->owner = s;
      r->id = ++s->next_id;
      s->callbacks.emplace(r->id, r);
      return;
    }
  }
  Rt().Dispatch({r});
}

bool StopRegistration(const std::shared_ptr<Registration>& r) {
  int expected = kPending;
  const bool stopped = r->state.compare_exchange_strong(expected, kStopped);
  // Drop the entry so long-lived contexts do not collect dead callbacks. The
  // entry may move to a parent while we look (its context was destroyed):
  // follow it.
  while (true) {
    std::shared_ptr<CancelState> owner;
    uint64_t id;
    {
      std::lock_guard<std::mutex> g(r->mu);
      owner = r->owner.lock();
      id = r->id;
    }
    if (!owner) break;
    bool moved = false;
    {
      std::lock_guard<std::mutex> g(owner->mu);
      auto it = owner->callbacks.find(id);
      if (it != owner->callbacks.end() && it->second == r) {
        owner->callbacks.erase(it);
      } else {
        std::lock_guard<std::mutex> rg(r->mu);
        moved = r->owner.lock() != owner || r->id != id;
      }
    }
    if (!moved) break;
  }
  return stopped;
}

void LinkToParent(const std::shared_ptr<CancelState>& s) {
  const auto& p = s->parent;
  if (!p) return;
  std::optional<Error> err, cause;
  {
    std::lock_guard<std::mutex> g(p->mu);
    if (p->err) {
      err = p->err;
      cause = p->cause;
    } else {
      s->id_in_parent = ++p->next_id;
      p->children.emplace(s->id_in_parent, s);
    }
  }
  if (err) Cancel(s, *err, *cause, false);
}

const std::shared_ptr<const CtxNode>& BackgroundNode() {
  static const auto* node = new std::shared_ptr<const CtxNode>(std::make_shared<CtxNode>());
  return *node;
}

std::shared_ptr<CancelState> NewCancelState(const Context& parent) {
  auto s = std::make_shared<CancelState>();
  s->parent = parent.node()->cancel;
  if (s->parent) {
    s->deadline = s->parent->deadline;
    s->steady_deadline = s->parent->steady_deadline;
  }
  return s;
}

Context NodeFor(const Context& parent, std::shared_ptr<CancelState> s) {
  auto node = std::make_shared<CtxNode>();
  node->parent = parent.node();
  node->cancel = std::move(s);
  return Context(std::move(node));
}

CancelFunc MakeCancelFunc(std::shared_ptr<CancelState> s) {
  return [s = std::move(s)] { Cancel(s, Canceled, Canceled, true); };
}

}  // namespace

CancelState::~CancelState() {
  if (!parent) return;
  std::vector<std::shared_ptr<Registration>> run;
  {
    std::lock_guard<std::mutex> g(parent->mu);
    parent->children.erase(id_in_parent);
    // Callbacks still waiting can now only be triggered by the parent.
    for (auto& [id, r] : callbacks) {
      if (r->state.load() != kPending) continue;
      if (parent->err) {
        run.push_back(std::move(r));
        continue;
      }
      std::lock_guard<std::mutex> rg(r->mu);
      r->owner = parent;
      r->id = ++parent->next_id;
      parent->callbacks.emplace(r->id, r);
    }
  }
  Rt().Dispatch(std::move(run));
}

Context MakeValueNode(const Context& parent, const void* key, std::shared_ptr<const void> value) {
  auto node = std::make_shared<CtxNode>();
  node->parent = parent.node();
  node->cancel = parent.node()->cancel;
  node->key = key;
  node->value = std::move(value);
  return Context(std::move(node));
}

Waker::Waker(const Context& ctx, std::function<void()> fn)
    : reg_(std::make_shared<Registration>(std::move(fn))) {
  if (ctx.node()->cancel) {
    // Its waiter wakes at ctx's deadline on its own (WaitFor).
    Register(ctx.node()->cancel, reg_, false);
  } else {
    reg_->state.store(kStopped);  // can never be done
  }
}

Waker::~Waker() {
  Stop();
  WaitIdle();
}

bool Waker::Stop() { return StopRegistration(reg_); }

void Waker::WaitIdle() {
  while (reg_->state.load() == kRunning) reg_->state.wait(kRunning);
}

std::optional<SteadyTime> SteadyDeadline(const Context& ctx) {
  const auto& s = ctx.node()->cancel;
  if (!s) return std::nullopt;
  return s->steady_deadline;
}

}  // namespace detail

// ---- Context ----

Context::Context() : node_(detail::BackgroundNode()) {}

bool Context::Done() const { return detail::IsDone(node_->cancel.get()); }

Status Context::Err() const {
  detail::CancelState* s = node_->cancel.get();
  if (!detail::IsDone(s)) return Ok();
  return Fail(*s->err);
}

std::optional<Time> Context::Deadline() const {
  if (!node_->cancel) return std::nullopt;
  return node_->cancel->deadline;
}

const void* Context::FindValue(const void* key) const {
  for (const detail::CtxNode* n = node_.get(); n != nullptr; n = n->parent.get()) {
    if (n->key == key) return n->value.get();
  }
  return nullptr;
}

Context Background() { return Context(); }
Context TODO() { return Context(); }

WithCancelResult WithCancel(const Context& parent) {
  auto s = detail::NewCancelState(parent);
  detail::LinkToParent(s);
  Context ctx = detail::NodeFor(parent, s);
  return {std::move(ctx), detail::MakeCancelFunc(std::move(s))};
}

WithCancelCauseResult WithCancelCause(const Context& parent) {
  auto s = detail::NewCancelState(parent);
  detail::LinkToParent(s);
  Context ctx = detail::NodeFor(parent, s);
  CancelCauseFunc cancel = [s = std::move(s)](const Error& cause) {
    detail::Cancel(s, Canceled, cause, true);
  };
  return {std::move(ctx), std::move(cancel)};
}

namespace {
// `steady` is the deadline on the steady clock when the caller knows it
// (a timeout), else it is derived from the wall-clock deadline.
WithCancelResult DeadlineNode(const Context& parent, Time deadline, std::optional<Error> cause,
                              std::optional<detail::SteadyTime> steady_hint = std::nullopt) {
  auto s = detail::NewCancelState(parent);
  if (s->deadline && !deadline.Before(*s->deadline)) {
    // The parent's deadline comes first: only the cancel function is new.
    detail::LinkToParent(s);
    Context ctx = detail::NodeFor(parent, s);
    return {std::move(ctx), detail::MakeCancelFunc(std::move(s))};
  }
  const auto steady = steady_hint ? *steady_hint : detail::SteadyFromTime(deadline);
  s->deadline = deadline;
  s->steady_deadline = steady;
  s->own_deadline = steady;
  s->deadline_cause = std::move(cause);
  detail::LinkToParent(s);
  Context ctx = detail::NodeFor(parent, s);
  // The context thread hears of the deadline only when a callback waits
  // for it (see Arm).
  if (!s->done.load(std::memory_order_acquire) && detail::SteadyClock::now() >= steady) {
    detail::Cancel(s, DeadlineExceeded, s->deadline_cause.value_or(DeadlineExceeded), true);
  }
  return {std::move(ctx), detail::MakeCancelFunc(std::move(s))};
}
}  // namespace

WithCancelResult WithDeadline(const Context& parent, Time deadline) {
  return DeadlineNode(parent, deadline, std::nullopt);
}
WithCancelResult WithDeadlineCause(const Context& parent, Time deadline, Error cause) {
  return DeadlineNode(parent, deadline, std::move(cause));
}
WithCancelResult WithTimeout(const Context& parent, Duration timeout) {
  const auto steady = detail::SteadyAfter(detail::SteadyClock::now(), timeout);
  return DeadlineNode(parent, Now().Add(timeout), std::nullopt, steady);
}
WithCancelResult WithTimeoutCause(const Context& parent, Duration timeout, Error cause) {
  const auto steady = detail::SteadyAfter(detail::SteadyClock::now(), timeout);
  return DeadlineNode(parent, Now().Add(timeout), std::move(cause), steady);
}

Context WithoutCancel(const Context& parent) {
  auto node = std::make_shared<detail::CtxNode>();
  node->parent = parent.node();
  return Context(std::move(node));
}

std::optional<Error> Cause(const Context& ctx) {
  detail::CancelState* s = ctx.node()->cancel.get();
  if (!detail::IsDone(s)) return std::nullopt;
  return s->cause;
}

StopFunc AfterFunc(const Context& ctx, std::function<void()> fn) {
  auto r = std::make_shared<detail::Registration>(std::move(fn));
  if (!ctx.node()->cancel) {
    r->state.store(detail::kStopped);
    return [] { return false; };
  }
  detail::Register(ctx.node()->cancel, r, true);
  return [r] { return detail::StopRegistration(r); };
}

// ---- sleeping ----

namespace {
Status SleepSteady(const Context& ctx, detail::SteadyTime until) {
  const std::shared_ptr<detail::CancelState>& s = ctx.node()->cancel;
  if (!s) {
    std::this_thread::sleep_until(until);
    return Ok();
  }
  if (ctx.Done()) return ctx.Err();
  while (true) {
    // err is written before done and never changes after.
    if (s->done.load(std::memory_order_acquire)) return Fail(*s->err);
    const auto now = detail::SteadyClock::now();
    if (now >= until) return Ok();
    if (s->steady_deadline && now >= *s->steady_deadline) {
      // Nobody cancels at the deadline unless a callback waits for it.
      detail::FireIfExpired(s.get());
      continue;
    }
    auto wake = until;
    if (s->steady_deadline && *s->steady_deadline < wake) wake = *s->steady_deadline;
    s->sleepers.fetch_add(1, std::memory_order_seq_cst);
    if (s->done.load(std::memory_order_seq_cst) == 0) detail::FutexWaitUntil(&s->done, 0, wake);
    s->sleepers.fetch_sub(1, std::memory_order_seq_cst);
  }
}
}  // namespace

Status SleepFor(const Context& ctx, Duration d) {
  if (d.Nanoseconds() <= 0) return ctx.Err();
  return SleepSteady(ctx, detail::SteadyAfter(detail::SteadyClock::now(), d));
}

Status SleepUntil(const Context& ctx, Time t) {
  return SleepSteady(ctx, detail::SteadyFromTime(t));
}

}  // namespace kestrova::base
