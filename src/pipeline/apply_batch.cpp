// Apply batches: the batch lock inside the process, the "apply" lease
// across running copies on one data folder, cancellation, the daily cap on
// submits, and the loop over a batch's jobs.
#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "base/format.h"
#include "pipeline/apply.h"
#include "pipeline/clock.h"
#include "pipeline/service.h"
#include "pipeline/triage.h"
#include "procutil/procutil.h"
#include "store/applications.h"
#include "store/leases.h"

namespace kestrova::pipeline {

std::function<void()> keepLease(std::function<base::Status()> renew, base::Duration interval,
                                base::Duration ttl, std::function<void()> lost, Clock& clock,
                                ReportFunc report) {
  struct state {
    std::mutex mu;
    std::condition_variable cv;
    bool stop = false;
    bool tick = false;
    Clock::StopFunc timer;
  };
  auto st = std::make_shared<state>();
  // Each tick arms the next one only after it has been handled, so a slow
  // renewal never piles ticks up.
  auto arm = [st, &clock, interval] {
    Clock::StopFunc t = clock.After(interval, [st] {
      std::lock_guard lock(st->mu);
      st->tick = true;
      st->cv.notify_all();
    });
    std::lock_guard lock(st->mu);
    st->timer = std::move(t);
  };
  // The grace counts from the start, not from when the thread first runs.
  const base::Time started = clock.Now();
  auto worker = std::make_shared<std::jthread>([st, arm, renew = std::move(renew), ttl, interval,
                                                lost = std::move(lost), &clock, report, started] {
    try {
      base::Time last = started;
      for (;;) {
        {
          std::unique_lock lock(st->mu);
          st->cv.wait(lock, [&] { return st->stop || st->tick; });
          if (st->stop) return;
          st->tick = false;
        }
        base::Status renewed = renew();
        if (renewed) {
          last = clock.Now();
        } else if (base::Is(renewed.error(), store::ErrLeaseHeld) ||
                   clock.Now().Sub(last) >= ttl - interval) {
          lost();
          return;
        }
        arm();
      }
    } catch (...) {
      if (report) report("pipeline.applyLease", panicText(std::current_exception()), "");
      lost();
    }
  });
  arm();
  auto once = std::make_shared<std::once_flag>();
  return [st, worker, once] {
    std::call_once(*once, [&] {
      // Each timer is taken out of the state as it is stopped: its callback
      // holds the state, which would otherwise hold itself for good.
      Clock::StopFunc timer;
      {
        std::lock_guard lock(st->mu);
        st->stop = true;
        timer = std::exchange(st->timer, nullptr);
        st->cv.notify_all();
      }
      if (timer) timer();
      if (worker->joinable() && worker->get_id() != std::this_thread::get_id()) worker->join();
      // The renewer may have armed one more timer before it saw the stop.
      {
        std::lock_guard lock(st->mu);
        timer = std::exchange(st->timer, nullptr);
      }
      if (timer) timer();
    });
  };
}

base::Result<std::function<void()>> Service::holdApplyLease(std::function<void()> lost) {
  store::Store& st = *o_.Store;
  // Written with the lease so that another copy can tell whether this one
  // still runs, wherever it looks from.
  const procutil::Identity self = procutil::Self();
  const std::string owner = owner_;
  // The lease's times are the system's: other copies write theirs with it.
  auto take = [&st, owner, self]() -> base::Status {
    return store::AcquireLease(st, store::kApplyLease, owner, self, kLeaseTTL,
                               base::SystemClock().Now());
  };
  base::Status taken = take();
  if (!taken && base::Is(taken.error(), store::ErrLeaseHeld)) {
    base::Result<store::LeaseState> held =
        store::LeaseHeldByOther(st, store::kApplyLease, owner, base::SystemClock().Now());
    // A holder that no longer runs leaves its lease behind: take it over.
    if (held) {
      base::Result<bool> dropped = dropLeaseOfGone(st, *held);
      if (dropped && *dropped) taken = take();
    }
  }
  if (!taken) {
    if (!base::Is(taken.error(), store::ErrLeaseHeld)) return base::Fail(taken.error());
    base::Result<store::LeaseState> held =
        store::LeaseHeldByOther(st, store::kApplyLease, owner, base::SystemClock().Now());
    return base::Fail(base::Errorf("%w in another Kestrova process (pid %d)", ErrApplyInProgress,
                                   held ? held->PID : int64_t{0}));
  }
  std::function<void()> stop = keepLease(take, kLeaseRenew, kLeaseTTL, std::move(lost),
                                         clock(), o_.Report);
  return std::function<void()>([&st, owner, stop] {
    stop();
    (void)store::ReleaseLease(st, store::kApplyLease, owner);  // only ever this owner's row
  });
}

base::Result<Service::lockedBatch> Service::lockedApply(const base::Context& ctx) {
  auto [bctx, cancel] = base::WithCancel(ctx);
  base::Result<std::function<void()>> lease = holdApplyLease(cancel);
  if (!lease) {
    cancel();
    applyMu_.unlock();
    return base::Fail(lease.error());
  }
  {
    std::lock_guard lock(cancelMu_);
    cancelApply_ = cancel;
    if (cancelPending_) {
      cancelPending_ = false;
      cancel();
    }
  }
  std::function<void()> release = [this, cancel, free_lease = *lease] {
    {
      std::lock_guard lock(cancelMu_);
      cancelApply_ = nullptr;
    }
    free_lease();
    cancel();
    applyMu_.unlock();
  };
  return lockedBatch{bctx, std::move(release)};
}

bool Service::tryApplyLock() {
  std::lock_guard lock(cancelMu_);
  if (!applyMu_.try_lock()) return false;
  cancelPending_ = false;
  return true;
}

base::Status Service::CancelApply(const base::Context& ctx) {
  (void)ctx;
  std::lock_guard lock(cancelMu_);
  if (cancelApply_) {
    cancelApply_();
  } else if (applyMu_.held.load(std::memory_order_acquire)) {
    // A batch is starting (checking its jobs, taking the lease): a stop
    // pressed now must not be lost, or a batch of submits would go on.
    cancelPending_ = true;
  }
  return base::Ok();
}

base::Result<std::vector<store::Application>> Service::ListApplications(const base::Context& ctx) {
  (void)ctx;
  return store::Applications(*o_.Store);
}

base::Result<std::vector<store::ApplyRun>> Service::ApplyJobs(const base::Context& ctx,
                                                              const std::vector<std::string>& ids,
                                                              std::string_view mode) {
  return applyJobs(ctx, ids, mode, nullptr);
}

base::Result<std::vector<store::ApplyRun>> Service::ApplyJobs(const base::Context& ctx,
                                                              const std::vector<std::string>& ids,
                                                              std::string_view mode,
                                                              const std::map<std::string, std::string>& confirmed) {
  return applyJobs(ctx, ids, mode, &confirmed);
}

base::Result<std::vector<store::ApplyRun>> Service::applyJobs(const base::Context& ctx,
                                                              const std::vector<std::string>& ids,
                                                              std::string_view mode,
                                                              const std::map<std::string, std::string>* confirmed) {
  if (mode != store::ModeDryRun && mode != store::ModeSubmit) {
    return base::Fail(base::Errorf("pipeline: unknown apply mode %q", mode));
  }
  if (o_.Applier == nullptr) return base::Fail(ErrNoApplier);
  if (!tryApplyLock()) return base::Fail(ErrApplyInProgress);
  // Every id is known before the lease is taken.
  for (const std::string& id : ids) {
    base::Result<store::JobRecord> rec = store::Job(*o_.Store, id);
    if (!rec) {
      applyMu_.unlock();
      return base::Fail(rec.error());
    }
  }
  TRY_ASSIGN(lockedBatch batch, lockedApply(ctx));
  struct releaser {
    std::function<void()> fn;
    ~releaser() { fn(); }
  } done{batch.release};
  if (!o_.Profiles) return base::Fail(ErrNoProfile);
  TRY_ASSIGN(profile::Profile p, o_.Profiles(batch.ctx));
  const int64_t cap = p.Automation.DailyApplyCap >= 1 ? p.Automation.DailyApplyCap
                                                      : kDefaultDailyCap;
  TRY_ASSIGN(int64_t sent, store::AppliedToday(*o_.Store, now()));
  const bool submit = mode == store::ModeSubmit;
  std::vector<store::ApplyRun> runs;
  runs.reserve(ids.size());
  for (const std::string& id : ids) {
    if (batch.ctx.Done()) {
      runs.push_back(refused(id, mode, "cancelled", false, ""));
      continue;
    }
    if (submit && sent >= cap) {
      runs.push_back(refused(id, mode, base::Sprintf("daily apply cap reached (%d)", cap), false, ""));
      continue;
    }
    if (submit) {
      base::Result<store::JobRecord> rec = store::Job(*o_.Store, id);
      if (rec) {
        if (std::optional<store::ApplyRun> account =
                seams_->submitNeedsAccount(batch.ctx, *this, *rec, p)) {
          runs.push_back(std::move(*account));
          continue;
        }
      }
    }
    applyOpts opts;
    if (submit && confirmed != nullptr) {
      auto it = confirmed->find(id);
      opts.confirmedReview = it != confirmed->end() ? it->second : std::string();
    }
    store::ApplyRun run = applyOne(batch.ctx, id, mode, opts, p);
    if (submit && run.Clicked) ++sent;
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace kestrova::pipeline
