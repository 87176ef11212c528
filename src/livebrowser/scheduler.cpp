/*
 * Moves jobs from a queue into open tabs and runs one fill per tab, each on its own detached
 * thread. `add` queues the jobs it could read and calls `scheduleLocked`, which opens tabs and
 * hands each to `startLocked`; when a fill returns, `finished` marks the tab idle, reports, and
 * schedules again, as `closeTab` does after freeing a tab. Hooks run between two lockings of
 * `mu_`, so what was read before a hook may have changed after it.
 */
#include "livebrowser/scheduler.h"

#include <algorithm>
#include <set>
#include <thread>

#include "apply/page/errors.h"
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"

namespace kestrova::livebrowser {

// The local static is built once, on the first call, so each caller gets the same object and
// `base::Is` can match it by identity. The other refusals below work the same way.
const base::Error& errLiveUnavailable() {
  static const base::Error e =
      i18n::E("the live browser is unavailable", "o navegador no app está indisponível");
  return e;
}
const base::Error& errLiveBusy() {
  static const base::Error e =
      i18n::E("the browser is still filling this form", "o navegador ainda está preenchendo este formulário");
  return e;
}
const base::Error& errNoLivePage() {
  static const base::Error e =
      i18n::E("no application page is open", "nenhuma página de candidatura está aberta");
  return e;
}
const base::Error& errTabClosed() {
  static const base::Error e = i18n::E("this tab was already closed", "esta aba já foi fechada");
  return e;
}
const base::Error& errViewClosed() {
  static const base::Error e = i18n::E("the browser was closed", "o navegador foi fechado");
  return e;
}
const base::Error& errPostingClosed() {
  static const base::Error e = i18n::E("this posting is closed", "esta vaga foi encerrada");
  return e;
}

// Two jobs with equal non-empty results never start together from the queue. The host is
// lowercased and taken without its port, so addresses differing only in those give one gate.
std::string siteGate(const jobs::Job& job) {
  if (job.Source == "gupy") return "gupy";
  if (job.Source == "solides") return "solides";
  if (job.Source != "workday") return "";
  const std::string& address = job.ApplyURL.empty() ? job.URL : job.ApplyURL;
  base::Result<base::url::URL> u = base::url::Parse(address);
  if (!u) return "workday";
  std::string host = base::ToLower(u->Hostname());
  if (host.empty()) return "workday";
  return "workday:" + host;
}

TabMeta captionOf(const jobs::Job& job) {
  return TabMeta{.Title = job.Title, .Company = job.Company, .Board = job.Source};
}

liveScheduler::liveScheduler(std::shared_ptr<Manager> m, std::shared_ptr<liveBatch> batch, Limits limits)
    : m_(std::move(m)), batch_(std::move(batch)), limits_(limits) {}

// Works in two steps: it sorts the ids and reads their jobs, then queues the readable ones under
// one lock. `batch_->Job` and `Activate` are called with `mu_` free.
LiveAdmission liveScheduler::add(const std::vector<std::string>& ids) {
  LiveAdmission out;
  std::vector<liveQueued> kept;
  std::set<std::string> keptIDs;
  for (const std::string& id : ids) {
    bool isOpen = false;
    bool isQueued = false;
    bool isClosed = false;
    {
      std::lock_guard lock(mu_);
      isOpen = open_.contains(id);
      isQueued = std::ranges::any_of(queue_, [&](const liveQueued& q) { return q.id == id; });
      isClosed = closed_;
    }
    if (isClosed) {
      out.Refused.push_back({.JobID = id, .Message = errViewClosed().Message()});
    } else if (isOpen) {
      // The tab may have closed since: it is shown when it is still there.
      (void)m_->Activate(id);
      out.Started.push_back(id);
    } else if (isQueued || keptIDs.contains(id)) {
      // `keptIDs` catches a repeat within this call, which is not in `queue_` yet: for {"d", "d"}
      // the first is kept and the second only listed as queued.
      out.Queued.push_back(id);
    } else if (base::Result<jobs::Job> job = batch_->Job(id); !job) {
      out.Refused.push_back({.JobID = id, .Message = job.error().Message()});
    } else {
      kept.push_back({.id = id, .job = *job, .meta = captionOf(*job), .site = siteGate(*job)});
      keptIDs.insert(id);
    }
  }
  std::vector<std::string> started;
  {
    std::lock_guard lock(mu_);
    if (closed_) {
      // Closed while the jobs were read: nothing more joins the queue.
      for (const liveQueued& q : kept) out.Refused.push_back({.JobID = q.id, .Message = errViewClosed().Message()});
      // Emptied so that the last loop doesn't also list the refused ids as queued.
      kept.clear();
    }
    // Copied, not moved, because the last loop still needs the ids in `kept`.
    for (liveQueued& q : kept) queue_.push_back(q);
    started = scheduleLocked();
  }
  for (const liveQueued& q : kept) {
    if (std::ranges::find(started, q.id) != started.end()) {
      out.Started.push_back(q.id);
    } else {
      out.Queued.push_back(q.id);
    }
  }
  return out;
}

// Walks the queue from its head. With limits of four tabs and two fills and a queue of six ungated
// jobs, the first two start and the third pass stops at `filling` = 2, leaving four waiting.
std::vector<std::string> liveScheduler::scheduleLocked() {
  std::vector<std::string> started;
  size_t at = 0;
  while (!closed_ && at < queue_.size()) {
    int64_t filling = 0;
    // Counted anew on each pass, since every start raises both totals.
    for (const auto& [id, tab] : open_) filling += tab.filling ? 1 : 0;
    if (static_cast<int64_t>(open_.size()) >= limits_.Tabs || filling >= limits_.Filling) break;
    const std::string& site = queue_[at].site;
    bool gateBusy = !site.empty() && std::ranges::any_of(open_, [&](const auto& kv) {
                      return kv.second.filling && kv.second.site == site;
                    });
    if (gateBusy) {
      ++at;  // keeps its place, ahead of those behind it
      continue;
    }
    liveQueued q = std::move(queue_[at]);
    // `at` stays put: the erase moves the next job into this position.
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(at));
    liveTab& tab = open_[q.id];
    tab = liveTab{.id = q.id, .job = std::move(q.job), .meta = q.meta, .site = q.site, .filling = true};
    order_.push_back(q.id);
    // The view shows the tab "launching"; a view that has gone shows none,
    // and the fill still runs and reports its result.
    (void)m_->AddTab(tab.id, tab.meta);
    startLocked(tab);
    started.push_back(q.id);
  }
  // Published even when nothing started, because the caller may have added jobs or freed a fill.
  publishLocked();
  return started;
}

void liveScheduler::publishLocked() {
  std::vector<Queued> queue;
  queue.reserve(queue_.size());
  for (const liveQueued& q : queue_) {
    queue.push_back({.JobID = q.id, .Title = q.meta.Title, .Company = q.meta.Company, .Board = q.meta.Board});
  }
  m_->SetQueue(std::move(queue), limits_);
}

void liveScheduler::startLocked(liveTab& tab) {
  // Derived from the batch's context, so ending the batch cancels each fill, while `tab.cancel`
  // stops this one alone.
  auto [ctx, cancel] = base::WithCancel(batch_->Context());
  tab.cancel = cancel;
  // A fresh number for each fill lets `finished` tell a late result of an earlier fill from the
  // current one.
  tab.fill = ++fills_;
  // Counted before the thread exists; otherwise `close` could find nothing to wait for while a
  // fill is just starting.
  wg_.Add(1);
  // The thread owns a share of the scheduler and copies of the id, fill number and board, because
  // the tab may be erased while the fill runs.
  std::thread([self = shared_from_this(), ctx = ctx, cancel = cancel, id = tab.id, fill = tab.fill,
               board = tab.job.Source] {
    store::ApplyRun run = self->batch_->Run(ctx, id);
    self->finished(id, fill, board, run);
    cancel();
    // Last, so that `close` also waits for the hooks called by `finished`.
    self->wg_.Done();
  }).detach();
}

// For a tab that is gone or refilled, the phase and `onDone` are skipped, but `onResult` and the
// scheduling still happen.
void liveScheduler::finished(const std::string& id, uint64_t fill, const std::string& board,
                             const store::ApplyRun& run) {
  bool stillOpen = false;
  {
    std::lock_guard lock(mu_);
    auto it = open_.find(id);
    // A tab closed and opened again has a fill of its own by now.
    if (it != open_.end() && it->second.fill == fill) {
      it->second.filling = false;
      stillOpen = true;
    }
  }
  if (stillOpen) {
    // Any other phase means that the run has already given the tab its end, which is left as it
    // is.
    const std::string phase = m_->Phase(id);
    if (phase == "launching" || phase == "filling") {
      // The run ended without the embedded run giving the tab its end.
      std::string message;
      if (run.Error.empty()) {
        message = errLiveUnavailable().Message();
      } else if (base::Contains(run.Error, "the posting is closed") ||
                 base::Contains(run.Error, apply::ErrPostingGone.Message())) {
        message = errPostingClosed().Message();
      } else {
        message = run.Error;
      }
      m_->SetPhase(id, "error", "", message);
    }
    if (onDone) onDone(id);
  }
  if (onResult) onResult(run, board);
  std::lock_guard lock(mu_);
  (void)scheduleLocked();
}

base::Status liveScheduler::closeTab(const std::string& id) {
  base::CancelFunc cancel;
  bool empty = false;
  {
    std::lock_guard lock(mu_);
    auto queued = std::ranges::find_if(queue_, [&](const liveQueued& q) { return q.id == id; });
    if (queued != queue_.end()) {
      queue_.erase(queued);
      publishLocked();
      return base::Ok();
    }
    auto it = open_.find(id);
    if (it == open_.end()) return base::Fail(errTabClosed());
    // Taken before the erase destroys the tab, and called once the lock is released.
    cancel = it->second.cancel;
    open_.erase(it);
    std::erase(order_, id);
    // Decided while still locked; idle tabs count too, so the batch lasts until the last one is
    // closed.
    empty = open_.empty() && queue_.empty();
  }
  if (cancel) cancel();
  if (onClosing) onClosing(id);
  m_->RemoveTab(id);
  if (dropLive) dropLive(id);
  if (onClose) onClose(id);
  if (empty) batch_->End();
  std::lock_guard lock(mu_);
  (void)scheduleLocked();
  return base::Ok();
}

// Skips `scheduleLocked` and with it both limits and the site gate. The tab keeps its place in
// `order_`.
base::Status liveScheduler::rerun(const std::string& id) {
  {
    std::lock_guard lock(mu_);
    auto it = open_.find(id);
    if (closed_ || it == open_.end()) return base::Fail(errTabClosed());
    if (it->second.filling) return base::Fail(errLiveBusy());
    it->second.filling = true;
    startLocked(it->second);
    publishLocked();
  }
  if (prop) prop->Forget(id);
  return base::Ok();
}

void liveScheduler::reload(const base::Context& ctx) {
  // A profile that cannot be read again leaves the batch with the one it had.
  (void)batch_->Reload(ctx);
}

// The `onClosing` hooks run first, while the fills are not yet cancelled. The tabs stay in
// `open_`, so fills ending during the wait still find theirs.
void liveScheduler::close() {
  std::vector<std::string> order;
  {
    std::lock_guard lock(mu_);
    order = order_;
  }
  if (onClosing) {
    for (const std::string& id : order) onClosing(id);
  }
  {
    std::lock_guard lock(mu_);
    // From here `scheduleLocked` starts nothing, even when a cancelled fill ends and calls it.
    closed_ = true;
    queue_.clear();
    for (auto& [id, tab] : open_) {
      if (tab.cancel) tab.cancel();
    }
  }
  // Fills that do not end in time finish on their own and still report.
  auto [wait, cancel] = base::WithTimeout(base::Background(), 10 * base::Second);
  (void)wg_.Wait(wait);
  cancel();
  batch_->End();
}

std::pair<jobs::Job, bool> liveScheduler::jobOf(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = open_.find(id);
  if (it == open_.end()) return {jobs::Job{}, false};
  return {it->second.job, true};
}

bool liveScheduler::batchEnded() const { return batch_->Context().Done(); }

std::vector<std::string> liveScheduler::openIDs() const {
  std::lock_guard lock(mu_);
  // `order_` keeps the order of opening; `open_` is sorted by id.
  return order_;
}

std::vector<std::string> liveScheduler::queuedIDs() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> ids;
  for (const liveQueued& q : queue_) ids.push_back(q.id);
  return ids;
}

}  // namespace kestrova::livebrowser
