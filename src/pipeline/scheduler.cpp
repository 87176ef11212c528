/*
 * Runs one background thread that sleeps until the next run is due, a kick arrives or Stop cancels
 * the context. Each pass asks next() for the wait, sets a timer and blocks on the shared signal,
 * whose flags are guarded by its mutex. A kick only makes the loop work out the wait again; a
 * timer leads to a run if one is still due.
 */
#include "pipeline/scheduler.h"

#include <exception>

#include "base/format.h"
#include "store/runs_usage.h"

namespace kestrova::pipeline {

Scheduler::Scheduler(RunFunc run, SettingsFunc settings, LastRunFunc last_run, Clock* clock,
                     ReportFunc report)
    : run_(std::move(run)),
      settings_(std::move(settings)),
      lastRun_(std::move(last_run)),
      clock_(clock != nullptr ? clock : &realClock()),
      report_(std::move(report)) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  ctx_ = ctx;
  cancel_ = cancel;
}

Scheduler::~Scheduler() { Stop(); }

void Scheduler::Start() {
  std::call_once(startOnce_, [this] { thread_ = std::jthread([this] { loop(); }); });
}

void Scheduler::Kick() {
  {
    std::lock_guard lock(sig_->mu);
    sig_->kicked = true;  // one slot: many kicks wake the loop once
  }
  sig_->cv.notify_all();
}

void Scheduler::Stop() {
  std::call_once(stopOnce_, [this] {
    cancel_();
    // Using up startOnce_ also waits for a Start in progress, so thread_ is set before it is
    // joined.
    std::call_once(startOnce_, [] {});  // a later Start does nothing
    if (thread_.joinable()) thread_.join();
  });
}

std::optional<base::Duration> Scheduler::next(const base::Time& last_start) {
  auto s = settings_(ctx_);
  if (!s) return base::Hour;
  if (!s->AutoRun) return std::nullopt;
  auto last = lastRun_();
  if (!last) return base::Hour;
  // The later of the two counts, so a run that left no record still delays the next one.
  base::Time base = last_start.After(*last) ? last_start : *last;
  if (base.IsZero()) return base::Duration(0);
  base::Duration wait = base.Add(base::Hour * s->RunEveryHours).Sub(clock_->Now());
  return wait < base::Duration(0) ? base::Duration(0) : wait;
}

base::Status Scheduler::runSafely() {
  try {
    return run_(ctx_);
  } catch (...) {
    std::string what = panicText(std::current_exception());
    if (report_) report_("scheduler", what, "");
    return base::Fail(base::Errorf("scheduled run panicked: %v", what));
  }
}

void Scheduler::loop() {
  base::Time last_start;
  while (true) {
    std::optional<base::Duration> wait = next(last_start);
    Clock::StopFunc stop;
    uint64_t gen;
    {
      std::lock_guard lock(sig_->mu);
      sig_->fired = false;
      // A late callback from an earlier timer carries an old number and is ignored.
      gen = ++sig_->generation;
    }
    if (wait) {
      std::weak_ptr<signal> weak = sig_;
      stop = clock_->After(*wait, [weak, gen] {
        auto s = weak.lock();
        if (!s) return;
        {
          std::lock_guard lock(s->mu);
          if (s->generation == gen) s->fired = true;
        }
        s->cv.notify_all();
      });
    }
    bool fired = false;
    {
      std::unique_lock lock(sig_->mu);
      base::Status st =
          base::WaitFor(ctx_, lock, sig_->cv, [&] { return sig_->kicked || sig_->fired; });
      if (!st) {
        lock.unlock();
        if (stop) stop();
        return;
      }
      fired = sig_->fired;
      sig_->fired = false;
      // When both flags are set the timer wins and the kick stays, so the next pass rereads the
      // settings at once.
      if (!fired) sig_->kicked = false;
    }
    if (stop) stop();
    if (!fired) continue;  // a kick: read the settings again
    // Settings or the last run may have changed during the wait, so the due time is checked again.
    std::optional<base::Duration> again = next(last_start);
    if (again && *again <= base::Duration(0)) {
      // Set before the run, so a failed run waits a full interval too.
      last_start = clock_->Now();
      base::Status err = runSafely();
      if (!err && !base::Is(err.error(), ErrRunInProgress) && OnError) OnError(err.error());
    }
  }
}

}  // namespace kestrova::pipeline
