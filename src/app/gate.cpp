#include "app/gate.h"

#include <atomic>

#include "crash/guard.h"
#include "i18n/i18n.h"

namespace kestrova::app {

const base::Error& errShuttingDown() {
  static const base::Error err = i18n::E("the app is shutting down", "o app está fechando");
  return err;
}

namespace {
std::atomic<int64_t> stillStartingCount{0};
}  // namespace

base::Error errStillStarting() {
  stillStartingCount.fetch_add(1, std::memory_order_relaxed);
  return i18n::Errorf("app is still starting", "o app ainda está iniciando");
}

int64_t stillStartingAnswers() { return stillStartingCount.load(std::memory_order_relaxed); }

base::Error internalError(std::string_view label) {
  return i18n::Errorf("internal error in %s; a crash report was saved on this computer",
                      "erro interno em %s; um relatório de erro foi salvo neste computador",
                      label);
}

base::Error panicked(std::string_view label) noexcept {
  crash::detail::reportCurrent(label);
  return internalError(label);
}

bool callGate::enter() {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  std::lock_guard c(state_->mu);
  ++state_->running;
  return true;
}

void callGate::leave() {
  std::lock_guard c(state_->mu);
  if (--state_->running == 0) state_->zero.notify_all();
}

bool callGate::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

bool callGate::closeAndWait(base::Duration limit) {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  std::shared_ptr<count> st = state_;
  std::unique_lock c(st->mu);
  return st->zero.wait_for(c, std::chrono::nanoseconds(limit.Nanoseconds()),
                           [&] { return st->running == 0; });
}

}  // namespace kestrova::app
