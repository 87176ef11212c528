// The package's own background threads and real timers. Every thread is
// owned here and joined when the process ends; none is detached.
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "crash/guard.h"
#include "linkedin/host.h"

namespace kestrova::linkedin {
namespace {

class Threads {
 public:
  ~Threads() {
    std::list<Entry> all;
    {
      std::lock_guard g(mu_);
      all.swap(list_);
    }
    for (auto& e : all) e.t.request_stop();
    all.clear();  // joins
  }
  void Start(std::string label, std::function<void(std::stop_token)> fn) {
    std::lock_guard g(mu_);
    // Threads that finished are joined as new ones start.
    for (auto it = list_.begin(); it != list_.end();) {
      if (*it->finished) {
        it = list_.erase(it);
      } else {
        ++it;
      }
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    list_.push_back(Entry{std::jthread([label = std::move(label), fn = std::move(fn), finished](std::stop_token st) {
                            crash::Recover(label, [&] { fn(st); });
                            finished->store(true);
                          }),
                          finished});
  }

 private:
  struct Entry {
    std::jthread t;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex mu_;
  std::list<Entry> list_;
};

Threads& threads() {
  static Threads t;
  return t;
}

class RealTimers final : public Timers {
 public:
  StopTimer AfterFunc(base::Duration d, std::function<void()> fn) override {
    auto state = std::make_shared<State>();
    goBackground("linkedin.timer", [state, d, fn = std::move(fn)](std::stop_token st) {
      std::unique_lock lk(state->mu);
      auto until = std::chrono::steady_clock::now() + d.ToChrono();
      std::condition_variable_any& cv = state->cv;
      bool stopped = cv.wait_until(lk, st, until, [&] { return state->stopped; });
      if (stopped || st.stop_requested()) return;
      state->fired = true;
      lk.unlock();
      fn();
    });
    return [state] {
      std::lock_guard g(state->mu);
      if (state->fired || state->stopped) return false;
      state->stopped = true;
      state->cv.notify_all();
      return true;
    };
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable_any cv;
    bool stopped = false;
    bool fired = false;
  };
};

}  // namespace

void goBackground(std::string label, std::function<void(std::stop_token)> fn) {
  threads().Start(std::move(label), std::move(fn));
}

void waitExit(const cdp::Launcher& l, std::stop_token st) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lk(m);
  while (!st.stop_requested() && l.Running()) {
    cv.wait_for(lk, st, std::chrono::milliseconds(200), [] { return false; });
  }
}

Timers& SystemTimers() {
  static RealTimers t;
  return t;
}

}  // namespace kestrova::linkedin
