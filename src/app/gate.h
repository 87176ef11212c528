#pragma once
// The call gate: every page call that reaches the program's work passes it,
// so calls are refused while the program starts or shuts down and shutdown
// can wait for the calls still running.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/time.h"

namespace kestrova::app {

// The one refusal of a call made after shutdown began; callers test for it
// by identity. Its text follows the interface language when it is read.
const base::Error& errShuttingDown();

// "app is still starting", in the interface language of this moment.
base::Error errStillStarting();
// How many calls have been answered "app is still starting" so far in this
// process: a diagnostics run holds its store back until the page has met
// that answer (main.cpp).
int64_t stillStartingAnswers();

// The error of a call whose body failed unexpectedly, after the failure was
// recorded: "internal error in <label>; a crash report was saved on this
// computer" (in the interface language).
base::Error internalError(std::string_view label);

// Records the exception being handled (call only inside a catch block) as a
// crash report with this label and gives internalError(label).
base::Error panicked(std::string_view label) noexcept;

class callGate {
 public:
  callGate() : state_(std::make_shared<count>()) {}
  callGate(const callGate&) = delete;
  callGate& operator=(const callGate&) = delete;

  // Admits and counts one call; false once the gate is closed.
  bool enter();
  // Un-counts one admitted call.
  void leave();
  // Closes the gate for good and waits up to limit for the admitted calls
  // to leave; true when they all left in time. May be called again.
  bool closeAndWait(base::Duration limit);
  bool closed() const;

 private:
  // Shared with nothing but kept apart so a waiter never touches a closed
  // gate's lock.
  struct count {
    std::mutex mu;
    std::condition_variable zero;
    int64_t running = 0;
  };
  mutable std::mutex mu_;
  bool closed_ = false;
  std::shared_ptr<count> state_;
};

// One admitted call, left when destroyed.
class [[nodiscard]] gatePass {
 public:
  explicit gatePass(callGate* gate) : gate_(gate) {}
  gatePass(gatePass&& o) noexcept : gate_(o.gate_) { o.gate_ = nullptr; }
  gatePass& operator=(gatePass&&) = delete;
  ~gatePass() {
    if (gate_ != nullptr) gate_->leave();
  }

 private:
  callGate* gate_;
};

}  // namespace kestrova::app
