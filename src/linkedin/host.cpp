// The shared LinkedIn browser of a profile folder, the folder's gate and the
// registry of hosts.
#include <algorithm>
#include <map>

#include "base/log.h"
#include "crash/guard.h"
#include "linkedin/host.h"

namespace kestrova::linkedin {
namespace {

// The gate of one profile folder. taken is read and written under mu, and cv wakes those waiting
// for it to turn false.
struct slot {
  std::mutex mu;
  std::condition_variable cv;
  bool taken = false;
};

// Guards the map only, not the slots in it, and is never held while waiting for a gate. Slots are
// not removed, so everyone who names a folder by the same string meets the same one.
std::mutex gates_mu;
std::map<std::string, std::shared_ptr<slot>>& gates() {
  static std::map<std::string, std::shared_ptr<slot>> g;
  return g;
}

std::shared_ptr<slot> gateFor(const std::string& dir) {
  std::lock_guard g(gates_mu);
  auto& s = gates()[dir];
  if (!s) s = std::make_shared<slot>();
  return s;
}

// Copies of the function share one flag, so the gate is freed once however many hold a copy. A
// host keeps one copy and the exit watcher another; without the flag, the later call could free a
// gate that someone else has taken since.
ReleaseFunc onceRelease(std::shared_ptr<slot> s) {
  auto once = std::make_shared<std::once_flag>();
  return [s, once] {
    std::call_once(*once, [&] {
      std::lock_guard g(s->mu);
      s->taken = false;
      s->cv.notify_all();
    });
  };
}

std::mutex registry_mu;
std::map<std::string, std::shared_ptr<Host>>& registry() {
  static std::map<std::string, std::shared_ptr<Host>> r;
  return r;
}

// Decides which shown page wins the display. Any other kind, "read" included, ranks lowest.
int rankOf(const std::string& kind) {
  if (kind == "assist" || kind == "sign_in") return 2;
  if (kind == "view") return 1;
  return 0;
}

bool samePage(const cdp::Page& a, const cdp::Page& b) {
  return a.conn() == b.conn() && a.TargetID() == b.TargetID() && a.ID() == b.ID();
}

// The graceful close comes first and the kill ends whatever is left. This can be slow, so the host
// runs it after letting go of its mutex.
void closeAndKill(const std::optional<cdp::Browser>& b, const std::shared_ptr<cdp::Launcher>& l) {
  if (b && l) {
    CloseGracefully(*b, l.get());
    l->Kill();
  }
}

}  // namespace

const base::Error ErrHostOff = base::Error::New("linkedin: the embedded browser is off");

// ---------------------------------------------------------------- the gate

base::Result<ReleaseFunc> HoldProfile(const base::Context& ctx, const std::string& dir) {
  auto s = gateFor(dir);
  std::unique_lock lk(s->mu);
  // If the context ends first, the gate is left untaken. A release wakes every waiter, but the
  // condition is checked again under the lock, so only one of them gets through.
  TRY(base::WaitFor(ctx, lk, s->cv, [&] { return !s->taken; }));
  s->taken = true;
  return onceRelease(s);
}

base::Result<ReleaseFunc> acquireProfile(const base::Context& ctx, const std::string& dir) {
  // An active host takes the gate itself when it launches. Waiting here would last until its
  // browser ended, so the caller gets a release that does nothing.
  if (HostActive(dir)) return ReleaseFunc([] {});
  return HoldProfile(ctx, dir);
}

std::pair<ReleaseFunc, bool> tryAcquireProfile(const std::string& dir) {
  if (HostActive(dir)) return {[] {}, true};
  auto s = gateFor(dir);
  std::lock_guard g(s->mu);
  // The release is null when the flag is false, so the flag must be checked before calling it.
  if (s->taken) return {nullptr, false};
  s->taken = true;
  return {onceRelease(s), true};
}

void releaseOnExit(std::shared_ptr<cdp::Launcher> l, ReleaseFunc release) {
  goBackground("linkedin.profileGate", [l = std::move(l), release = std::move(release)](std::stop_token st) {
    // The launcher reaps its child (waitpid), so an exited browser is never
    // taken for a live one, and its id is never confused with a new process.
    waitExit(*l, st);
    // If the wait ends while the browser still runs, the gate stays held, because the folder is
    // still in use.
    if (!l->Running()) release();
  });
}

// ---------------------------------------------------------------- registry

std::shared_ptr<Host> NewHost(std::string dir, std::shared_ptr<Display> display, Timers* timers) {
  return std::make_shared<Host>(std::move(dir), std::move(display), timers ? timers : &SystemTimers());
}

void RegisterHost(std::shared_ptr<Host> h) {
  std::lock_guard g(registry_mu);
  registry()[h->Dir()] = std::move(h);
}

void UnregisterHost(const std::string& dir) {
  std::lock_guard g(registry_mu);
  registry().erase(dir);
}

// A host that is off counts as none. The registry lock is dropped before Off takes the host's own
// mutex, so the two are not nested here.
std::shared_ptr<Host> hostFor(const std::string& dir) {
  std::shared_ptr<Host> h;
  {
    std::lock_guard g(registry_mu);
    auto it = registry().find(dir);
    if (it == registry().end()) return nullptr;
    h = it->second;
  }
  if (h->Off()) return nullptr;
  return h;
}

bool HostActive(const std::string& dir) { return hostFor(dir) != nullptr; }

// ---------------------------------------------------------------- the host

Host::Host(std::string dir, std::shared_ptr<Display> display, Timers* timers)
    : dir_(std::move(dir)), display_(std::move(display)), timers_(timers) {
  auto [c, cancel] = base::WithCancel(base::Background());
  ctx_ = c;
  cancel_ = cancel;
  launch_ = [](const base::Context& ctx, const std::string& d) { return launchProfile(ctx, d, false); };
}

Host::~Host() {
  Cleanup c;
  {
    std::lock_guard g(mu_);
    c = stopLocked();
  }
  c();
  if (cancel_) cancel_();
}

void Host::SetLaunch(LaunchFunc launch) {
  std::lock_guard g(mu_);
  launch_ = std::move(launch);
}

// False too when the browser has exited by itself, which makes the next borrower launch a new one.
bool Host::aliveLocked() const { return b_ && l_ && l_->Running(); }

// Each pass ends in one of three ways: it lends the live browser, waits for a launch already under
// way, or launches and goes round again to borrow the result. A launch error goes to the caller
// who launched; those who waited try again themselves.
base::Result<Borrowed> Host::Browser(const base::Context& ctx) {
  for (;;) {
    std::unique_lock lk(mu_);
    if (off_) return base::Fail(ErrHostOff);
    if (aliveLocked()) {
      users_++;
      if (idle_) {
        (void)idle_();
        idle_ = nullptr;
      }
      // Cancelling may come too late for a timer that has already fired and is waiting for the
      // mutex. The new number makes it give up.
      idle_gen_++;
      auto self = shared_from_this();
      auto once = std::make_shared<std::once_flag>();
      return Borrowed{*b_, [self, once] { std::call_once(*once, [&] { self->done(); }); }};
    }
    if (launching_) {
      // The waiter keeps the flag of this very launch. Testing launching_ instead could miss its
      // end if another launch began before the waiter woke.
      auto signal = launching_;
      TRY(base::WaitFor(ctx, lk, launched_cv_, [&] { return *signal; }));
      continue;
    }
    auto signal = std::make_shared<bool>(false);
    launching_ = signal;
    // Clears away a browser that has died. Its gate must be released before launch, which waits
    // for that same gate.
    Cleanup stale = stopLocked();
    lk.unlock();
    stale();
    base::Status st = launch(ctx);
    lk.lock();
    launching_ = nullptr;
    *signal = true;
    launched_cv_.notify_all();
    lk.unlock();
    TRY(st);
  }
}

void Host::done() {
  std::lock_guard g(mu_);
  if (users_ > 0) users_--;
  armIdleLocked();
}

base::Status Host::launch(const base::Context& ctx) {
  // The caller's context limits only the wait for the gate. The browser is launched under the
  // host's own context, so it can outlive the call that first needed it.
  TRY_ASSIGN(ReleaseFunc release, HoldProfile(ctx, dir_));
  base::Context run;
  LaunchFunc launcher;
  {
    std::lock_guard g(mu_);
    run = ctx_;
    launcher = launch_;
  }
  auto started = launcher(run, dir_);
  if (!started) {
    release();
    return base::Fail(started.error());
  }
  std::optional<cdp::Page> anchor;
  {
    auto [actx, cancel] = base::WithTimeout(run, 10 * base::Second);
    if (auto p = started->b.NewPage(actx)) anchor = *p;  // a missing anchor is harmless
    cancel();
  }
  {
    std::unique_lock lk(mu_);
    // The host may have been turned off while the launch ran without the mutex. stopLocked had no
    // browser to take then, so the new one is closed here and the gate given back.
    if (off_) {
      lk.unlock();
      CloseGracefully(started->b, started->l.get());
      started->l->Kill();
      release();
      return base::Fail(ErrHostOff);
    }
    l_ = started->l;
    b_ = started->b;
    anchor_ = anchor;
    release_ = release;
  }
  releaseOnExit(started->l, release);
  return base::Ok();
}

// Empties the state under the caller's lock and returns the slow part, to be run once the lock is
// released. A second call finds nothing left, so its cleanup does nothing.
Host::Cleanup Host::stopLocked() {
  if (idle_) {
    (void)idle_();
    idle_ = nullptr;
  }
  idle_gen_++;
  auto l = std::exchange(l_, nullptr);
  auto b = std::exchange(b_, std::nullopt);
  auto release = std::exchange(release_, nullptr);
  anchor_.reset();
  return [l, b, release] {
    closeAndKill(b, l);
    if (release) release();
  };
}

void Host::armIdleLocked() {
  if (idle_) {
    (void)idle_();
    idle_ = nullptr;
  }
  uint64_t gen = ++idle_gen_;
  // No timer runs while someone borrows the browser or a page is shown; the last of them to finish
  // arms it.
  if (!b_ || users_ > 0 || !shown_.empty()) return;
  // A weak pointer keeps a pending timer from prolonging the host's life.
  std::weak_ptr<Host> weak = weak_from_this();
  idle_ = timers_->AfterFunc(kIdle, [weak, gen] {
    crash::Recover("linkedin.hostIdle", [&] {
      auto self = weak.lock();
      if (!self) return;
      Cleanup c;
      {
        std::lock_guard g(self->mu_);
        // A timer that lost a race with a new borrower or a newer timer does nothing.
        if (gen != self->idle_gen_ || self->users_ > 0 || !self->shown_.empty() || !self->b_) return;
        self->idle_ = nullptr;
        c = self->stopLocked();
      }
      c();
    });
  });
}

void Host::refreshLocked() {
  int best = -1;
  int best_rank = -1;
  for (size_t i = 0; i < shown_.size(); i++) {
    int r = rankOf(shown_[i].kind);
    // With >= the latest page wins among equals: for "view", "read", "view" the choice is the
    // third. The others are hidden before it is shown.
    if (r >= best_rank) {
      best_rank = r;
      best = static_cast<int>(i);
    }
  }
  for (size_t i = 0; i < shown_.size(); i++) {
    if (static_cast<int>(i) != best && shown_[i].hide) {
      auto h = std::exchange(shown_[i].hide, nullptr);
      h();
    }
  }
  if (best >= 0 && !shown_[static_cast<size_t>(best)].hide) {
    auto& e = shown_[static_cast<size_t>(best)];
    e.hide = display_->Show(e.page, e.kind);
    // A non-empty hide marks the page as being on display, so a display that returns none gets an
    // empty one; otherwise each refresh would show the page again.
    if (!e.hide) e.hide = [] {};
  }
}

HideFunc Host::Show(const cdp::Page& page, const std::string& kind) {
  if (!display_) return [] {};
  // Positions in the list shift as pages are removed, so the returned function finds its entry by
  // this number. After a disable has cleared the list it finds none.
  uint64_t id;
  {
    std::lock_guard g(mu_);
    id = next_shown_++;
    shown_.push_back(shownPage{id, page, kind, nullptr});
    if (idle_) {
      (void)idle_();
      idle_ = nullptr;
    }
    idle_gen_++;
    refreshLocked();
  }
  std::weak_ptr<Host> weak = weak_from_this();
  auto once = std::make_shared<std::once_flag>();
  return [weak, id, once] {
    std::call_once(*once, [&] {
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard g(self->mu_);
      auto it = std::find_if(self->shown_.begin(), self->shown_.end(), [&](const shownPage& s) { return s.id == id; });
      if (it != self->shown_.end()) {
        auto hide = std::move(it->hide);
        self->shown_.erase(it);
        if (hide) hide();
      }
      self->refreshLocked();
      self->armIdleLocked();
    });
  };
}

void Host::SetKind(const cdp::Page& page, const std::string& kind) {
  if (!display_) return;
  std::lock_guard g(mu_);
  for (size_t i = 0; i < shown_.size(); i++) {
    if (!samePage(shown_[i].page, page) || shown_[i].kind == kind) continue;
    shown_[i].kind = kind;
    refreshLocked();
    // Only the page now on display passes its kind on, and only if the display supports changing
    // it.
    if (shown_[i].hide) {
      if (auto* ks = dynamic_cast<KindSetter*>(display_.get())) ks->SetKind(kind);
    }
  }
}

// Counts borrowers not matched by a shown page of another kind than "read". Two borrowers with one
// "assist" and one "read" page give 1 < 2, so reading is true; a single borrower with a "sign_in"
// page gives 1 < 1, which is false.
bool Host::readingLocked() const {
  int64_t not_read = 0;
  for (const auto& s : shown_) {
    if (s.kind != "read") not_read++;
  }
  return not_read < users_;
}

bool Host::Reading() {
  std::lock_guard g(mu_);
  return readingLocked();
}

std::pair<Host::Cleanup, base::CancelFunc> Host::disableLocked() {
  off_ = true;
  for (auto& s : shown_) {
    if (s.hide) std::exchange(s.hide, nullptr)();
  }
  shown_.clear();
  return {stopLocked(), cancel_};
}

bool Host::TryDisable() {
  std::pair<Cleanup, base::CancelFunc> r;
  {
    std::lock_guard g(mu_);
    // The check and the switch-off share one lock, so no new borrower can slip in between.
    if (readingLocked()) return false;
    r = disableLocked();
  }
  r.first();
  if (r.second) r.second();
  return true;
}

// Tries at once and then after each poll. notify is called at most once, and only if the first try
// fails; if the context ends, the host stays on.
base::Status Host::DisableWhenIdle(const base::Context& ctx, base::Duration poll,
                                   const std::function<void()>& notify) {
  bool notified = false;
  for (;;) {
    if (TryDisable()) return base::Ok();
    if (!notified) {
      notified = true;
      if (notify) notify();
    }
    TRY(base::SleepFor(ctx, poll));
  }
}

bool Host::Off() {
  std::lock_guard g(mu_);
  return off_;
}

void Host::Disable() {
  std::pair<Cleanup, base::CancelFunc> r;
  {
    std::lock_guard g(mu_);
    r = disableLocked();
  }
  r.first();
  if (r.second) r.second();
}

void Host::Enable() {
  std::lock_guard g(mu_);
  if (!off_) return;
  off_ = false;
  // Disabling cancelled the old context, so launches need a new one. No browser starts until the
  // next borrower asks.
  auto [c, cancel] = base::WithCancel(base::Background());
  ctx_ = c;
  cancel_ = cancel;
}

void Host::Close() {
  UnregisterHost(dir_);
  Disable();
}

}  // namespace kestrova::linkedin
