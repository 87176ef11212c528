// Queueing jobs for review, with their documents prepared in the call or in
// the background, and erasing closed postings.
#include "base/format.h"
#include "pipeline/service.h"
#include "store/job_status.h"
#include "store/submission.h"

namespace kestrova::pipeline {

namespace {
// The background work drops its caller's cancellation, so this is its only time limit.
constexpr base::Duration kPrepareLimit = 10 * base::Minute;
constexpr std::string_view kMaySent =
    "may have been sent already — check your email/ATS, then use Force requeue to allow "
    "submitting it again";

// Tells a context that ended from a real failure of the work, which is not retried.
bool endedContext(const base::Error& e) {
  return base::Is(e, base::Canceled) || base::Is(e, base::DeadlineExceeded);
}
}  // namespace

// Loads the job and decides whether it may be queued. Force lifts only the bar of a recorded
// submit click; a job applying or applied is refused either way.
base::Result<store::JobRecord> Service::queueable(std::string_view id, bool force) {
  TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, id));
  if (rec.Status == store::StatusApplied || rec.Status == store::StatusApplying) {
    return base::Fail(base::Errorf("pipeline: job %s is already %s", rec.Job.ID, rec.Status));
  }
  if (rec.SubmitClickedAt && !force) {
    return base::Fail(base::Errorf("pipeline: job %s %s", rec.Job.ID, kMaySent));
  }
  return rec;
}

// Also true during PrepareResume, which puts its job in the same set.
bool Service::preparingForReview(const std::string& id) {
  std::lock_guard lock(reviewMu_);
  return reviewPending_.contains(id);
}

base::Status Service::QueueForReview(const base::Context& ctx, std::string_view id) {
  return queueForReview(ctx, id, false);
}
base::Status Service::ForceRequeueForReview(const base::Context& ctx, std::string_view id) {
  return queueForReview(ctx, id, true);
}
base::Status Service::QueueJob(const base::Context& ctx, std::string_view id) {
  return queueJob(ctx, id, false);
}
base::Status Service::ForceRequeue(const base::Context& ctx, std::string_view id) {
  return queueJob(ctx, id, true);
}

// Returns once the job is queued and leaves its documents to a background task. The lock is held
// throughout, so the look at the pending set and the insert can't be split by another call.
base::Status Service::queueForReview(const base::Context& ctx, std::string_view id, bool force) {
  std::lock_guard lock(reviewMu_);
  TRY_ASSIGN(store::JobRecord rec, queueable(id, force));
  const std::string& jid = rec.Job.ID;
  // Documents are already being prepared for this job, so it is only queued and no second task
  // starts.
  if (reviewPending_.contains(jid)) {
    TRY(moveStatus(store::StatusQueued, "", rec));
    changed();
    return base::Ok();
  }
  if (!o_.Profiles) return base::Fail(base::Error::New("pipeline: no profile source"));
  TRY_ASSIGN(profile::Profile p, o_.Profiles(ctx));
  TRY(ctx.Err());
  // Counted before the job turns queued, so it is not seen queued without its pending mark; each
  // failure below takes the count back.
  markTailorPending(jid, 1);
  if (auto st = moveStatus(store::StatusQueued, "", rec); !st) {
    markTailorPending(jid, -1);
    return st;
  }
  if (force) {
    if (auto st = store::ClearSubmitClicked(*o_.Store, jid); !st) {
      markTailorPending(jid, -1);
      return st;
    }
  }
  // Inserted before the task starts, as the task erases the entry when it ends.
  reviewPending_.insert(jid);
  // The task outlives this call, so the caller's cancellation must not stop it. The lambda copies
  // jid as a string and doesn't depend on rec.
  base::Context keep = base::WithoutCancel(ctx);
  background([this, keep, p, jid] { prepareForReview(keep, p, jid); });
  changed();
  return base::Ok();
}

void Service::prepareForReview(const base::Context& parent, const profile::Profile& p,
                               const std::string& id) {
  limited lim = withLimit(parent, kPrepareLimit);
  const base::Context& ctx = lim.ctx;
  base::Status st = ensureTailored(ctx, p, id);
  // A shared tailoring whose first caller was cancelled ends with that
  // caller's cancellation; while this preparation's own time runs, that is
  // not a failure of the job: try once more with a flight of its own.
  if (!st && endedContext(st.error()) && !ctx.Done()) {
    // Without this the second try could join the flight that was just cancelled and get the same
    // error.
    tailorFlights_.Forget(tailorFlightKey(id, ""));
    st = ensureTailored(ctx, p, id);
  }
  lim.stop();
  if (!st) {
    const std::string from[] = {std::string(store::StatusQueued)};
    // Only a job still queued is marked failed; one moved elsewhere during the preparation keeps
    // its new status.
    auto moved = store::SetJobStatusIf(*o_.Store, id, from, store::StatusTailorFailed,
                                       st.error().Message());
    (void)moved;  // nobody is left to tell; the job view shows what happened
    changed();
  }
  {
    std::lock_guard lock(reviewMu_);
    reviewPending_.erase(id);
  }
  markTailorPending(id, -1);
  // Last, once both marks are gone, so the automatic run doesn't find the job still in
  // preparation.
  KickAuto();
}

// Prepares the documents within the call and queues the job only if that worked, so a failure
// leaves the status alone.
base::Status Service::queueJob(const base::Context& ctx, std::string_view id, bool force) {
  TRY_ASSIGN(store::JobRecord rec, queueable(id, force));
  if (!o_.Profiles) return base::Fail(base::Error::New("pipeline: no profile source"));
  TRY_ASSIGN(profile::Profile p, o_.Profiles(ctx));
  TRY(ensureTailored(ctx, p, rec.Job.ID));
  TRY(moveStatus(store::StatusQueued, "", rec));
  // Comes after the move, so a failed tailoring or move keeps the record of the click.
  if (force) TRY(store::ClearSubmitClicked(*o_.Store, rec.Job.ID));
  changed();
  return base::Ok();
}

base::Result<store::EraseResult> Service::EraseJobs(const base::Context& ctx,
                                                    const std::vector<std::string>& ids) {
  (void)ctx;
  TRY_ASSIGN(store::EraseResult r, store::EraseJobs(*o_.Store, ids, now()));
  // Ids that erased nothing cause no change event; RestoreErased follows the same rule.
  if (!r.Erased.empty()) changed();
  return r;
}

base::Result<std::vector<std::string>> Service::RestoreErased(
    const base::Context& ctx, const std::vector<std::string>& ids) {
  (void)ctx;
  TRY_ASSIGN(std::vector<std::string> back, store::RestoreErased(*o_.Store, ids));
  if (!back.empty()) changed();
  return back;
}

}  // namespace kestrova::pipeline
