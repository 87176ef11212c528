// Posting checks: the three group checks the user starts (tracker board,
// queue expiry, stored jobs), the daily automatic check, the single-posting
// checks before a dry run and an automatic send, and the ways back.
#include <exception>

#include "ats/boards/client.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "pipeline/discoverer.h"
#include "pipeline/service.h"
#include "store/job_status.h"
#include "store/posting_checks.h"
#include "store/queues.h"
#include "store/tracker.h"

namespace kestrova::pipeline {

namespace {

// The board client's own check behind the checker interface.
class clientChecker final : public PostingChecker {
 public:
  explicit clientChecker(ats::Client* c) : c_(c) {}
  void CheckPostings(const base::Context& ctx, std::span<const jobs::Job> postings,
                     const ats::CheckOptions& options, const CheckFunc& on_check) override {
    c_->CheckPostings(ctx, postings, options, on_check);
  }

 private:
  ats::Client* c_;
};

const std::vector<std::string>& checkable() {
  static const std::vector<std::string> s{
      std::string(store::StatusNew),    std::string(store::StatusScored),
      std::string(store::StatusTailored), std::string(store::StatusTailorFailed),
      std::string(store::StatusQueued), std::string(store::StatusFailed)};
  return s;
}

const std::vector<std::string>& beforeFill() {
  static const std::vector<std::string> s{
      std::string(store::StatusNew),      std::string(store::StatusScored),
      std::string(store::StatusTailored), std::string(store::StatusTailorFailed),
      std::string(store::StatusQueued),   std::string(store::StatusApplying),
      std::string(store::StatusFailed)};
  return s;
}

const std::vector<std::string>& queuedOnly() {
  static const std::vector<std::string> s{std::string(store::StatusQueued)};
  return s;
}

const base::Error& errCheckRunning() {
  static const base::Error err =
      i18n::E("a check for expired postings is already running",
              "uma verificação de vagas expiradas já está em andamento");
  return err;
}

// The counts every group check keeps; each kind shows them in its record.
struct tally {
  bool running = false;
  bool autoCheck = false;
  int64_t total = 0, checked = 0, closed = 0, unknown = 0, notAsked = 0, skipped = 0;
  std::vector<std::string> ids;
  bool cancelled = false;
};

VivizevCheck asVivizev(const tally& t) {
  return {t.running, t.total, t.checked, t.closed, t.unknown, t.notAsked, t.ids, t.cancelled};
}
ExpiryCheck asExpiry(const tally& t) {
  return {t.running, t.total, t.checked, t.closed, t.unknown, t.notAsked, t.ids, t.cancelled};
}
JobsCheck asJobs(const tally& t) {
  return {t.running, t.autoCheck, t.total,   t.checked, t.closed, t.unknown, t.notAsked,
          t.skipped, t.ids,         t.cancelled};
}

std::vector<jobs::Job> postingsOf(const std::vector<store::JobRecord>& records) {
  std::vector<jobs::Job> out;
  out.reserve(records.size());
  for (const store::JobRecord& r : records) out.push_back(r.Job);
  return out;
}

}  // namespace

PostingChecker* checkerOf(ats::Fetcher* reader) {
  if (reader == nullptr) return nullptr;
  if (auto* c = dynamic_cast<PostingChecker*>(reader)) return c;
  if (auto* client = dynamic_cast<ats::Client*>(reader)) {
    // One adapter per client, living as long as the process; clients are few.
    static std::mutex mu;
    static std::map<ats::Client*, std::unique_ptr<clientChecker>> adapters;
    std::lock_guard lock(mu);
    auto& a = adapters[client];
    if (!a) a = std::make_unique<clientChecker>(client);
    return a.get();
  }
  return nullptr;
}

void checkWith(const base::Context& ctx, PostingChecker* checker,
               std::span<const jobs::Job> postings, const CheckFunc& on_check,
               const ats::CheckOptions& options) {
  if (checker != nullptr) {
    checker->CheckPostings(ctx, postings, options, on_check);
    return;
  }
  for (const jobs::Job& j : postings) {
    if (ctx.Done()) return;
    on_check(ats::PostingCheck{j.ID, std::string(ats::kCheckUnknown),
                               "this reader can't check postings", true});
  }
}

void searchFetcher::CheckPostings(const base::Context& ctx, std::span<const jobs::Job> postings,
                                  const ats::CheckOptions& options, const CheckFunc& on_check) {
  checkWith(ctx, checkerOf(boards_), postings, on_check, options);
}

void ATSDiscoverer::CheckPostings(const base::Context& ctx, std::span<const jobs::Job> postings,
                                  const ats::CheckOptions& options, const CheckFunc& on_check) {
  checkWith(ctx, checkerOf(Fetcher), postings, on_check, options);
}

expiryState::~expiryState() {
  std::vector<std::jthread> running;
  {
    std::lock_guard lock(mu);
    stopped = true;
    if (cancel) cancel();
    running.swap(threads);
  }
  running.clear();  // joins
}

PostingChecker* Service::postingChecker() const {
  return o_.Boards == nullptr ? nullptr : dynamic_cast<PostingChecker*>(o_.Boards);
}

void Service::stopChecks() {
  std::vector<std::jthread> running;
  {
    std::lock_guard lock(expiry_.mu);
    expiry_.stopped = true;
    if (expiry_.cancel) expiry_.cancel();
    running.swap(expiry_.threads);
  }
  running.clear();  // joins the automatic check
}

namespace {

enum class checkKind { tracker, queue, jobs };

}  // namespace

// The body shared by the group checks: runs over records in the slot the
// caller holds, emitting a copy of the counts after every result.
static tally runGroup(Service& s, const base::Context& ctx, checkKind kind,
                      const std::vector<store::JobRecord>& records, tally t,
                      const ats::CheckOptions& options, std::string_view event) {
  store::Store& st = *s.options().Store;
  auto emitNow = [&] {
    std::string payload;
    base::Result<std::string> enc = kind == checkKind::tracker ? base::json::Marshal(asVivizev(t))
                                    : kind == checkKind::queue ? base::json::Marshal(asExpiry(t))
                                                               : base::json::Marshal(asJobs(t));
    if (enc) s.emit(event, *enc);
  };
  t.running = true;
  t.total = static_cast<int64_t>(records.size());
  emitNow();
  std::vector<jobs::Job> postings = postingsOf(records);
  checkWith(ctx, s.postingChecker(), postings, [&](const ats::PostingCheck& c) {
    t.checked++;
    base::Time at = s.now();
    if (c.State == ats::kCheckOpen) {
      if (kind != checkKind::queue) (void)store::MarkPostingChecked(st, c.ID, at);  // not reported
    } else if (c.State == ats::kCheckExpired) {
      base::Result<bool> moved = false;
      if (kind == checkKind::queue) {
        moved = store::SetJobStatusIf(st, c.ID, queuedOnly(), store::StatusFiltered,
                                      store::kReasonPostingExpired);
      } else {
        (void)store::MarkPostingChecked(st, c.ID, at);  // not reported
        moved = store::SetJobStatusIf(st, c.ID, checkable(), store::StatusFiltered,
                                      store::kReasonPostingClosed);
      }
      if (moved && *moved) {
        t.closed++;
        t.ids.push_back(c.ID);
        s.changed();
      }
    } else if (c.State == ats::kCheckUnknown) {
      t.unknown++;
      // The window tells a posting nobody could ask about from one whose
      // board did not answer.
      if (c.NotAsked) t.notAsked++;
    }
    emitNow();
  }, options);
  t.running = false;
  t.cancelled = ctx.Done() && t.checked < t.total;
  emitNow();
  return t;
}

namespace {

// Holds the group-check slot for one user check.
struct slotHold {
  expiryState& e;
  base::CancelFunc cancel;
  ~slotHold() {
    {
      std::lock_guard lock(e.mu);
      e.cancel = nullptr;
    }
    cancel();
  }
};

base::Result<base::WithCancelResult> takeSlot(expiryState& e, const base::Context& ctx) {
  std::lock_guard lock(e.mu);
  if (e.cancel) return base::Fail(errCheckRunning());
  base::WithCancelResult child = base::WithCancel(ctx);
  e.cancel = child.cancel;
  return child;
}

}  // namespace

base::Result<VivizevCheck> Service::CheckVivizev(const base::Context& ctx,
                                                 const std::vector<std::string>& ids) {
  TRY_ASSIGN(base::WithCancelResult child, takeSlot(expiry_, ctx));
  slotHold hold{expiry_, child.cancel};
  TRY_ASSIGN(std::vector<store::JobRecord> board, store::VivizevJobs(*o_.Store));
  TRY_ASSIGN(std::vector<store::Application> apps, store::Applications(*o_.Store));
  std::set<std::string> applied;
  for (const store::Application& a : apps) applied.insert(a.JobID);
  std::set<std::string> wanted(ids.begin(), ids.end());
  std::vector<store::JobRecord> candidates;
  for (store::JobRecord& rec : board) {
    if (applied.contains(rec.Job.ID) || rec.SubmitClickedAt.has_value()) continue;
    if (std::find(checkable().begin(), checkable().end(), rec.Status) == checkable().end()) continue;
    if (!wanted.empty() && !wanted.contains(rec.Job.ID)) continue;
    candidates.push_back(std::move(rec));
  }
  ats::CheckOptions opts{.Listings = autoListings()};
  return asVivizev(
      runGroup(*this, child.ctx, checkKind::tracker, candidates, {}, opts, "vivizev:check"));
}

base::Result<ExpiryCheck> Service::CheckQueueExpiry(const base::Context& ctx) {
  TRY_ASSIGN(base::WithCancelResult child, takeSlot(expiry_, ctx));
  slotHold hold{expiry_, child.cancel};
  TRY_ASSIGN(std::vector<store::JobRecord> queued,
             store::JobsWithStatus(*o_.Store, store::StatusQueued));
  return asExpiry(runGroup(*this, child.ctx, checkKind::queue, queued, {}, ats::CheckOptions{},
                           "queue:expiry"));
}

base::Result<JobsCheck> Service::CheckJobs(const base::Context& ctx,
                                           const std::vector<std::string>& ids) {
  TRY_ASSIGN(base::WithCancelResult child, takeSlot(expiry_, ctx));
  slotHold hold{expiry_, child.cancel};
  store::PostingCheckQuery q;
  q.Statuses = checkable();
  int64_t skipped = 0;
  std::vector<store::JobRecord> candidates;
  if (!ids.empty()) {
    q.IDs = ids;
    TRY_ASSIGN(candidates, store::PostingCheckCandidates(*o_.Store, q));
  } else {
    q.ExcludeVivizev = true;
    TRY_ASSIGN(std::vector<store::JobRecord> all, store::PostingCheckCandidates(*o_.Store, q));
    q.SkipCheckedAfter = now().Add(-24 * base::Hour);
    TRY_ASSIGN(candidates, store::PostingCheckCandidates(*o_.Store, q));
    skipped = std::max<int64_t>(0, static_cast<int64_t>(all.size()) -
                                       static_cast<int64_t>(candidates.size()));
  }
  return runJobsCheck(child.ctx, candidates, skipped, false);
}

JobsCheck Service::runJobsCheck(const base::Context& ctx,
                                const std::vector<store::JobRecord>& records, int64_t skipped,
                                bool auto_check) {
  tally t;
  t.autoCheck = auto_check;
  t.skipped = skipped;
  ats::CheckOptions opts{.Concurrency = fastDiscoveryEnabled() ? 12 : 2,
                         .Listings = autoListings()};
  return asJobs(runGroup(*this, ctx, checkKind::jobs, records, t, opts, "jobs:check"));
}

bool Service::AutoCheckJobs(const base::Context& ctx) {
  if (postingChecker() == nullptr) return false;
  base::Time at = now();
  base::Result<std::string> last = o_.Store->Get(kAutoCheckKey);
  if (last && !last->empty()) {
    if (base::Result<base::Time> t = base::ParseRFC3339(*last);
        t && !at.Before(*t) && at.Before(t->Add(24 * base::Hour))) {
      return false;
    }
  }
  std::lock_guard lock(expiry_.mu);
  if (expiry_.stopped || expiry_.cancel) return false;
  store::PostingCheckQuery q;
  q.Statuses = checkable();
  q.ExcludeVivizev = true;
  q.OlderThan = at.AddDate(0, 0, -7);
  q.SkipCheckedAfter = at.Add(-24 * base::Hour);
  base::Result<std::vector<store::JobRecord>> candidates = store::PostingCheckCandidates(*o_.Store, q);
  if (!candidates) return false;
  // Written whatever follows, so a day with nothing to check still waits.
  (void)o_.Store->Set(kAutoCheckKey, base::FormatRFC3339Nano(at.UTC()));
  if (candidates->empty()) return false;
  base::WithCancelResult child = base::WithCancel(ctx);
  expiry_.cancel = child.cancel;
  expiry_.threads.emplace_back([this, child, records = std::move(*candidates)] {
    try {
      (void)runJobsCheck(child.ctx, records, 0, true);
    } catch (...) {
      if (o_.Report) o_.Report("pipeline.autoCheckJobs", panicText(std::current_exception()), "");
    }
    {
      std::lock_guard l(expiry_.mu);
      expiry_.cancel = nullptr;
    }
    child.cancel();
  });
  return true;
}

base::Status Service::CancelExpiryCheck(const base::Context& ctx) {
  (void)ctx;
  std::lock_guard lock(expiry_.mu);
  if (expiry_.cancel) expiry_.cancel();
  return base::Ok();
}

base::Result<std::vector<std::string>> Service::RestoreExpired(
    const base::Context& ctx, const std::vector<std::string>& ids) {
  (void)ctx;
  TRY_ASSIGN(std::vector<std::string> restored,
             store::RequeueFiltered(*o_.Store, ids, store::kReasonPostingExpired));
  if (!restored.empty()) changed();
  return restored;
}

base::Result<VivizevItem> Service::ReopenClosedPosting(const base::Context& ctx,
                                                       std::string_view job_id) {
  (void)ctx;
  const std::vector<std::string> one{std::string(job_id)};
  TRY_ASSIGN(std::vector<std::string> moved,
             store::RequeueFiltered(*o_.Store, one, store::kReasonPostingClosed));
  if (moved.empty()) {
    TRY_ASSIGN(moved, store::RequeueFiltered(*o_.Store, one, store::kReasonPostingExpired));
  }
  {
    std::lock_guard lock(expiry_.mu);
    expiry_.openAnyway.insert(one[0]);
  }
  changed();
  return vivizevItem(job_id);
}

namespace {

// The state of one posting, checked within 15 s.
std::string checkOne(Service& s, PostingChecker* checker, const base::Context& ctx,
                     const store::JobRecord& rec) {
  base::WithCancelResult limited = base::WithTimeout(ctx, 15 * base::Second);
  std::string state(ats::kCheckUnknown);
  std::vector<jobs::Job> one{rec.Job};
  ats::CheckOptions opts{.BoardTimeout = 15 * base::Second, .Listings = s.autoListings()};
  checkWith(limited.ctx, checker, one, [&](const ats::PostingCheck& c) {
    if (c.ID == rec.Job.ID) state = c.State;
  }, opts);
  limited.cancel();
  return state;
}

}  // namespace

bool Service::closedBeforeFill(const base::Context& ctx, const store::JobRecord& rec) {
  {
    std::lock_guard lock(expiry_.mu);
    if (expiry_.openAnyway.erase(rec.Job.ID) > 0) return false;  // reopened: skip once
  }
  PostingChecker* checker = postingChecker();
  if (checker == nullptr) return false;
  if (checkOne(*this, checker, ctx, rec) != ats::kCheckExpired) return false;
  base::Result<bool> moved = store::SetJobStatusIf(*o_.Store, rec.Job.ID, beforeFill(),
                                                   store::StatusFiltered,
                                                   store::kReasonPostingClosed);
  if (moved && *moved) changed();
  return true;
}

std::pair<bool, bool> Service::postingExpired(const base::Context& ctx,
                                              const store::JobRecord& rec) {
  PostingChecker* checker = postingChecker();
  if (checker == nullptr) return {false, false};
  if (checkOne(*this, checker, ctx, rec) != ats::kCheckExpired) return {false, true};
  base::Result<bool> moved = store::SetJobStatusIf(*o_.Store, rec.Job.ID, queuedOnly(),
                                                   store::StatusFiltered,
                                                   store::kReasonPostingExpired);
  if (moved && *moved) changed();
  return {true, true};
}

}  // namespace kestrova::pipeline
