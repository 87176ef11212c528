// The pipeline side of the live browser view: live batches of dry runs, and
// the gate that lets a form waiting in a live tab be sent, recording the
// click at the moment before it.
#include "pipeline/live_batch.h"

#include <atomic>

#include "base/format.h"
#include "pipeline/apply.h"
#include "pipeline/service.h"
#include "pipeline/triage.h"
#include "store/applications.h"
#include "store/job_records.h"
#include "store/job_status.h"
#include "store/job_views.h"
#include "store/submission.h"

namespace kestrova::pipeline {

base::Error liveSendError(std::string_view reason) {
  return base::Error::Typed(ErrLiveSend{std::string(reason)},
                            "pipeline: the send was refused: " + std::string(reason));
}

// ---- live batches ----

LiveBatch::LiveBatch(Service& s, base::Context ctx, std::function<void()> release,
                     profile::Profile p)
    : s_(s), ctx_(std::move(ctx)), release_(std::move(release)), profile_(std::move(p)) {}

LiveBatch::~LiveBatch() { End(); }

base::Result<jobs::Job> LiveBatch::Job(std::string_view id) {
  TRY_ASSIGN(store::JobRecord rec, store::Job(*s_.options().Store, id));
  return rec.Job;
}

profile::Profile LiveBatch::Profile() {
  std::lock_guard lock(mu_);
  return profile_;
}

base::Status LiveBatch::Reload(const base::Context& ctx) {
  const ProfileFunc& profiles = s_.options().Profiles;
  if (!profiles) return base::Fail(ErrNoProfile);
  TRY_ASSIGN(profile::Profile p, profiles(ctx));
  std::lock_guard lock(mu_);
  profile_ = std::move(p);
  return base::Ok();
}

store::ApplyRun LiveBatch::Run(const base::Context& ctx, std::string_view id) {
  auto [run_ctx, cancel] = base::WithCancel(ctx);
  base::StopFunc unlink = base::AfterFunc(ctx_, cancel);
  struct unlinker {
    base::StopFunc& unlink;
    base::CancelFunc& cancel;
    ~unlinker() {
      (void)unlink();  // whether it had fired does not matter here
      cancel();
    }
  } done{unlink, cancel};
  // The batch's cancellation reaches the run context on another thread:
  // a batch already done refuses the run here rather than racing it.
  if (run_ctx.Done() || ctx_.Done()) {
    return s_.refused(id, store::ModeDryRun, "cancelled", false, "");
  }
  applyOpts opts;
  opts.live = true;
  return s_.applyOne(run_ctx, id, store::ModeDryRun, opts, Profile());
}

void LiveBatch::End() {
  std::function<void()> release;
  {
    std::lock_guard lock(mu_);
    release = std::exchange(release_, nullptr);
  }
  if (release) release();
}

base::Result<std::shared_ptr<LiveBatch>> Service::BeginLiveBatch(const base::Context& ctx) {
  if (o_.Applier == nullptr) return base::Fail(ErrNoApplier);
  if (!tryApplyLock()) return base::Fail(ErrApplyInProgress);
  TRY_ASSIGN(lockedBatch batch, lockedApply(ctx));
  if (!o_.Profiles) {
    batch.release();
    return base::Fail(ErrNoProfile);
  }
  base::Result<profile::Profile> p = o_.Profiles(batch.ctx);
  if (!p) {
    batch.release();
    return base::Fail(p.error());
  }
  return std::make_shared<LiveBatch>(*this, batch.ctx, std::move(batch.release), std::move(*p));
}

// ---- sending from a live tab ----

Service::liveSend Service::liveSendReason(const base::Context& ctx,
                                         const store::JobRecord& rec) {
  if (rec.Status == store::StatusApplied || rec.Status == store::StatusApplying ||
      rec.SubmitClickedAt.has_value()) {
    return {std::string(kLiveSendMayHaveBeenSent), std::nullopt};
  }
  std::optional<store::ApplyRun> dry = tabDryRun(rec);
  if (!dry) return {std::string(kLiveSendNeedsFill), std::nullopt};
  // Without the profile or today's count no cap applies: the user is the
  // one sending, and a read failure is no reason to block them.
  if (o_.Profiles) {
    base::Result<profile::Profile> p = o_.Profiles(ctx);
    base::Result<int64_t> sent = store::AppliedToday(*o_.Store, now());
    if (p && sent) {
      const int64_t cap =
          p->Automation.DailyApplyCap > 0 ? p->Automation.DailyApplyCap : kDefaultDailyCap;
      if (*sent >= cap) return {std::string(kLiveSendCap), std::move(dry)};
    }
  }
  return {"", std::move(dry)};
}

std::string Service::LiveSendReason(const base::Context& ctx, std::string_view id) {
  base::Result<store::JobRecord> rec = store::Job(*o_.Store, id);
  if (!rec) return std::string(kLiveSendMayHaveBeenSent);
  return liveSendReason(ctx, *rec).reason;
}

ApplyAttempt Service::SendFromTab(const base::Context& ctx, std::string_view id,
                                  const SendOp& send) {
  store::Store& st = *o_.Store;
  ApplyAttempt out;
  base::Result<store::JobRecord> read = store::Job(st, id);
  if (!read) {
    out.err = read.error();
    return out;
  }
  const store::JobRecord rec = std::move(*read);
  liveSend gate = liveSendReason(ctx, rec);
  if (!gate.reason.empty()) {
    out.err = liveSendError(gate.reason);
    return out;
  }
  const store::ApplyRun dry = std::move(*gate.dryRun);
  const adapterid::Identity reviewed = static_cast<const adapterid::Identity&>(dry);
  // The conditional move is what keeps two sends of one job apart.
  const std::string from[] = {rec.Status};
  base::Result<bool> moved = store::SetJobStatusIf(st, rec.Job.ID, from, store::StatusApplying, "");
  if (!moved) {
    out.err = moved.error();
    return out;
  }
  if (!*moved) {
    out.err = liveSendError(kLiveSendMayHaveBeenSent);
    return out;
  }
  changed();

  const base::Time started = now();
  // The send operation may call the hook from another thread and late.
  auto clicked = std::make_shared<std::atomic<bool>>(false);
  const std::string job_id = rec.Job.ID;
  const int64_t dry_id = dry.ID;
  std::function<base::Status()> beforeClick = [this, ctx, clicked, job_id, dry_id,
                                               reviewed]() -> base::Status {
    TRY(ctx.Err());
    const base::Time at = now();
    base::Status marked = store::MarkSubmitClickedAs(*o_.Store, job_id, at,
                                                     store::SubmitPin{dry_id, reviewed, reviewed, at});
    if (!marked) return base::Fail(base::Errorf("record the submit click: %w", marked.error()));
    clicked->store(true);
    changed();
    return base::Ok();
  };
  ApplyAttempt a = send(beforeClick);

  store::ApplyRun& run = a.run;
  run.JobID = rec.Job.ID;
  run.Mode = std::string(store::ModeSubmit);
  if (run.StartedAt.IsZero()) run.StartedAt = started;
  if (run.FinishedAt.IsZero()) run.FinishedAt = now();
  if (run.Error.empty() && a.err) run.Error = a.err->Message();
  run.Clicked = run.Clicked || clicked->load() || run.Submitted;
  if (run.Clicked && !clicked->load()) {
    // Clicked without the hook: the click is recorded now, so that the job
    // is not sent again before the user checks.
    const base::Time at = now();
    base::Status marked =
        store::MarkSubmitClickedAs(st, job_id, at, store::SubmitPin{dry_id, reviewed, reviewed, at});
    if (!marked) run.Error += (run.Error.empty() ? "" : "; ") + marked.error().Message();
  }
  run.ReviewedAdapter = reviewed;
  if (run.adapterid::Identity::IsZero()) run.adapterid::Identity::operator=(reviewed);

  const apply::FormDiffers* held = run.Clicked && !run.Submitted && a.err && base::Is(*a.err, apply::ErrFormDiffers)
                                       ? base::As<apply::FormDiffers>(*a.err)
                                       : nullptr;
  if (held && base::Is(*a.err, apply::ErrHeldNotSent)) {
    // The guard held the form's submission and nothing else left: as a
    // send from the window, nothing was sent.
    applyOpts opts;
    out.run = heldNotSent(opts, std::move(run), *held, &dry, rec);
  } else if (run.Clicked) {
    if (held) run.Error = heldSendError(*held, false);
    if (ctx.Done() && (a.err || !run.Submitted)) run.Error = "cancelled";
    const bool sent = !a.err && run.Submitted;
    out.run = finishRun(true, sent, applyOpts{}, std::move(run), rec);
  } else {
    restore(store::StatusApplying, rec);
    out.run = finishRun(false, false, applyOpts{}, std::move(run), rec);
  }
  out.err = a.err;
  return out;
}

}  // namespace kestrova::pipeline
