/*
 * Two clocks behind one interface: the real one turns a wait into a context deadline, the fake one
 * keeps a list of timers that Advance works through. In the fake, one mutex guards the time and
 * the list, and callbacks run outside it, so they may call the clock again.
 */
#include "pipeline/clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "base/context.h"

namespace kestrova::pipeline {

namespace {

class systemClock final : public Clock {
 public:
  base::Time Now() const override { return base::SystemClock().Now(); }
  StopFunc After(base::Duration d, std::function<void()> fire) override {
    // The context library's timer thread fires deadlines; its AfterFunc runs
    // the callback there.
    auto [ctx, cancel] = base::WithTimeout(base::Background(), d);
    base::StopFunc stop = base::AfterFunc(ctx, std::move(fire));
    // stop comes first: cancelling the context with the callback still attached would run it.
    return [stop, cancel] {
      (void)stop();  // false only when the callback already ran
      cancel();
    };
  }
};

}  // namespace

Clock& realClock() {
  static systemClock clock;
  return clock;
}

base::Time FakeClock::Now() const {
  std::lock_guard lock(mu_);
  return now_;
}

Clock::StopFunc FakeClock::After(base::Duration d, std::function<void()> fire) {
  if (d <= base::Duration(0)) {
    fire();  // already due
    return [] {};
  }
  auto t = std::make_shared<Timer>();
  {
    std::lock_guard lock(mu_);
    t->due = now_.Add(d);
    t->fire = std::move(fire);
    timers_.push_back(t);
  }
  cv_.notify_all();
  std::weak_ptr<Timer> weak = t;
  // Holds a bare pointer to the clock, which must therefore outlive this function.
  return [this, weak] {
    std::lock_guard lock(mu_);
    if (auto t = weak.lock()) {
      t->stopped = true;
      std::erase(timers_, t);
    }
  };
}

void FakeClock::Advance(base::Duration d) {
  std::vector<std::shared_ptr<Timer>> due;
  {
    std::lock_guard lock(mu_);
    now_ = now_.Add(d);
    for (auto it = timers_.begin(); it != timers_.end();) {
      // A timer due exactly now fires too.
      if (!(*it)->due.After(now_)) {
        due.push_back(*it);
        it = timers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Runs in the order of registration, not of due times.
  for (auto& t : due) t->fire();
}

size_t FakeClock::Waiting() const {
  std::lock_guard lock(mu_);
  return timers_.size();
}

bool FakeClock::AwaitWaiting(size_t n) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return timers_.size() >= n; });
}

}  // namespace kestrova::pipeline
