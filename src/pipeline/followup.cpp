// The scheduler's wiring and the follow-up run for boards whose results
// were not ready.
#include <algorithm>

#include "pipeline/run.h"
#include "pipeline/scheduler.h"

namespace kestrova::pipeline {

namespace {
constexpr base::Duration kRecheckDelay = 6 * base::Minute;
}

std::shared_ptr<Scheduler> Service::NewScheduler(Clock* clock) {
  auto sched = std::make_shared<Scheduler>(
      [this](const base::Context& ctx) { return runPipeline(ctx, nullptr).second; },
      [this](const base::Context& ctx) { return GetSettings(ctx); },
      [this]() -> base::Result<base::Time> {
        TRY_ASSIGN(auto last, store::LastPipelineRun(*o_.Store));
        return last ? last->StartedAt : base::Time();
      },
      clock != nullptr ? clock : o_.Clock, o_.Report);
  std::lock_guard lock(mu_);
  sched_ = sched;
  return sched;
}

void Service::notePending(const runState& rs, const Board& board) {
  if (rs.followUp) return;
  std::lock_guard lock(saversMu_);
  pending_.try_emplace(board.Source + ":" + board.Slug, pendingBoard{board, clock().Now()});
}

void Service::dropRecheck() {
  std::shared_ptr<recheck> old;
  {
    std::lock_guard lock(saversMu_);
    pending_.clear();
    old.swap(recheckStop_);
  }
  if (old) {
    std::lock_guard lock(old->mu);
    old->stopped = true;
    if (old->stopTimer) old->stopTimer();
  }
}

std::function<void()> Service::scheduleRecheck(const store::PipelineRun& run) {
  std::map<std::string, pendingBoard> boards;
  std::shared_ptr<recheck> old;
  auto mine = std::make_shared<recheck>();
  {
    std::lock_guard lock(saversMu_);
    boards.swap(pending_);
    if (boards.empty()) return nullptr;
    old = recheckStop_;
    recheckStop_ = mine;
  }
  if (old) {
    std::lock_guard lock(old->mu);
    old->stopped = true;
    if (old->stopTimer) old->stopTimer();
  }
  auto follow = std::make_shared<followUp>();
  base::Time earliest = boards.begin()->second.at;
  for (const auto& [key, p] : boards) {  // the map keeps keys in ascending order
    follow->boards.push_back(p.board);
    if (p.at.Before(earliest)) earliest = p.at;
  }
  follow->scored = run.Scored;
  follow->tailored = run.Tailored;
  base::Duration delay = kRecheckDelay - clock().Now().Sub(earliest);
  if (delay < base::Duration(0)) delay = base::Duration(0);
  // The follow-up is registered now, so a main run or a cancel from here on
  // drops it; its wait starts only once the main run has ended, or a wait
  // that is already over would find that run still going.
  return [this, mine, follow, delay] { waitRecheck(mine, follow, delay); };
}

void Service::waitRecheck(const std::shared_ptr<recheck>& mine,
                          const std::shared_ptr<followUp>& follow, base::Duration delay) {
  // The wait runs on a background thread of its own; the timer only wakes it.
  struct waiter {
    std::mutex mu;
    std::condition_variable cv;
    bool fired = false;
  };
  auto w = std::make_shared<waiter>();
  {
    std::lock_guard lock(mine->mu);
    if (mine->stopped) return;  // dropped before the main run ended
    mine->stopTimer = clock().After(delay, [w] {
      {
        std::lock_guard l(w->mu);
        w->fired = true;
      }
      w->cv.notify_all();
    });
  }
  // Stopping must also wake the waiting thread.
  auto wake = [w] {
    {
      std::lock_guard l(w->mu);
    }
    w->cv.notify_all();
  };
  {
    std::lock_guard lock(mine->mu);
    auto stop_timer = mine->stopTimer;
    mine->stopTimer = [stop_timer, wake] {
      stop_timer();
      wake();
    };
  }
  background([this, mine, w, follow] {
    {
      std::unique_lock l(w->mu);
      w->cv.wait(l, [&] { return w->fired || mine->stopped.load(); });
    }
    {
      std::lock_guard lock(saversMu_);
      if (recheckStop_ != mine) return;
      recheckStop_.reset();
    }
    if (mine->stopped) return;
    // A run in progress makes the follow-up give way; its error is dropped.
    auto [r, err] = runPipeline(base::Background(), follow.get());
    (void)r;
    (void)err;
  });
}

}  // namespace kestrova::pipeline
