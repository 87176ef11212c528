// Site accounts before sending: some career sites (Workday) take an
// application only from a candidate account on the employer's site, and a
// dry run never creates one. When a job is to be sent and its latest dry
// run stopped only for lack of that account, the account is made first and
// the form filled again as a fresh dry run, which stands in for the send.
#include <string>
#include <vector>

#include "adapterfault/account_outcome.h"
#include "pipeline/apply.h"
#include "pipeline/service.h"
#include "store/apply_runs.h"
#include "store/job_views.h"

namespace kestrova::pipeline {

namespace {

bool needsAccount(std::string_view error) {
  return adapterfault::AccountOutcome(error) == adapterfault::kAccountNeeded;
}

std::string progressJSON(std::string_view id, std::string_view stage, std::string_view message) {
  base::Result<std::string> text = base::json::Marshal(
      ApplyProgress{std::string(id), std::string(stage), std::string(message)});
  return text ? *text : "{}";
}

}  // namespace

AccountSetter* Service::accountSetter() const {
  return dynamic_cast<AccountSetter*>(o_.Applier);
}

store::ApplyRun Service::accountFirst(const base::Context& ctx, applyOpts& opts,
                                      const profile::Profile& p, const store::JobRecord& rec,
                                      store::ApplyRun dry) {
  AccountSetter* setter = accountSetter();
  if (setter == nullptr || !needsAccount(dry.Error)) return dry;
  const base::Time started = now();
  ApplicantFiles files;
  files.Profile = p;
  const std::string id = rec.Job.ID;
  files.Progress = [this, id](std::string_view stage, std::string_view message) {
    emit("apply:progress", progressJSON(id, stage, message));
  };
  base::Status made = setter->SetUpAccount(ctx, rec.Job, files);
  // A cancelled step leaves no new run: the old dry run stands.
  if (ctx.Done()) return dry;
  if (!made && adapterfault::AccountOutcome(made.error().Message()) !=
                   adapterfault::kAccountVerifyEmail) {
    store::ApplyRun run;
    run.JobID = id;
    run.Mode = std::string(store::ModeDryRun);
    run.StartedAt = started;
    run.FinishedAt = now();
    run.Error = made.error().Message();
    return finishRun(false, false, opts, std::move(run), rec);
  }
  // Made, or waiting for the user's e-mail confirmation: the form is
  // filled again; the fill tells which.
  return applyOne(ctx, id, store::ModeDryRun, opts, p);
}

std::optional<store::ApplyRun> Service::submitNeedsAccount(const base::Context& ctx,
                                                           const store::JobRecord& rec,
                                                           const profile::Profile& p) {
  if (accountSetter() == nullptr) return std::nullopt;
  const bool needsPin = o_.NeedsAdapterPin && o_.NeedsAdapterPin(rec.Job);
  if (store::ReviewValid(rec, now(), needsPin)) return std::nullopt;
  if (rec.SubmitClickedAt.has_value()) return std::nullopt;
  if (!o_.CanAutoApply || !o_.CanAutoApply(rec.Job)) return std::nullopt;
  const std::string ids[] = {rec.Job.ID};
  base::Result<std::map<std::string, store::ApplyRun>> latest = store::LatestDryRuns(*o_.Store, ids);
  if (!latest) return std::nullopt;
  auto it = latest->find(rec.Job.ID);
  if (it == latest->end() || !needsAccount(it->second.Error)) return std::nullopt;
  applyOpts opts;
  return accountFirst(ctx, opts, p, rec, std::move(it->second));
}

void Service::accountReady(std::vector<store::JobView>& views) {
  if (accountSetter() == nullptr) return;
  std::vector<std::string> ids;
  for (const store::JobView& v : views) {
    if (v.RequiresDryRun && v.AutoApply && v.LastApplyMode == store::ModeDryRun &&
        !v.LastApplyOK) {
      ids.push_back(v.ID);
    }
  }
  if (ids.empty()) return;
  base::Result<std::map<std::string, store::ApplyRun>> latest = store::LatestDryRuns(*o_.Store, ids);
  if (!latest) return;
  for (store::JobView& v : views) {
    auto it = latest->find(v.ID);
    if (it != latest->end() && v.RequiresDryRun && needsAccount(it->second.Error)) {
      v.RequiresDryRun = false;
    }
  }
}

}  // namespace kestrova::pipeline
