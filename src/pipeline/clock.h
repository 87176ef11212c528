#pragma once
// The time source for waiting: the follow-up run's delay and the
// scheduler's timers. Tests give a fake that moves only when told.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/time.h"

namespace kestrova::pipeline {

class Clock {
 public:
  // Stops a timer; the callback does not run afterwards if it has not
  // started yet.
  using StopFunc = std::function<void()>;
  virtual ~Clock() = default;
  virtual base::Time Now() const = 0;
  // Calls fire once, on a thread of the clock's, after d has passed. fire
  // must be short and must not block.
  virtual StopFunc After(base::Duration d, std::function<void()> fire) = 0;
};

// The system clock.
Clock& realClock();

// A clock that moves only by Advance; timers fire inside Advance.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(base::Time start) : now_(start) {}
  base::Time Now() const override;
  StopFunc After(base::Duration d, std::function<void()> fire) override;
  void Advance(base::Duration d);
  // Timers waiting now.
  size_t Waiting() const;
  // Blocks until at least n timers wait (or ten seconds pass); false on time-out.
  bool AwaitWaiting(size_t n) const;

 private:
  struct Timer {
    base::Time due;
    std::function<void()> fire;
    bool stopped = false;
  };
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  base::Time now_;
  std::vector<std::shared_ptr<Timer>> timers_;
};

}  // namespace kestrova::pipeline
