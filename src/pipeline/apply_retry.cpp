// A failed dry run filled once more with an updated site filler: when the
// failure was the filler's own and the platform runtime can stage a newer
// release, the failed run is stored and the form filled again with that
// release inside the same application. A submit is never retried this way.
#include "base/format.h"
#include "i18n/i18n.h"
#include "pipeline/apply.h"
#include "pipeline/service.h"
#include "store/apply_runs.h"

namespace kestrova::pipeline {

namespace {

std::string updateJSON(std::string_view adapter, std::string_view outcome) {
  base::Result<std::string> text =
      base::json::Marshal(AdapterUpdateEvent{std::string(adapter), std::string(outcome)});
  return text ? *text : "{}";
}

}  // namespace

ApplyAttempt Service::retryAfterUpdate(const base::Context& ctx, applyOpts& opts,
                                       const store::JobRecord& rec, ApplicantFiles& files,
                                       ApplyAttempt attempt) {
  AdapterUpdater* updater = o_.AdapterUpdates;
  const store::ApplyRun& failed = attempt.run;
  if (updater == nullptr || failed.Mode != store::ModeDryRun || failed.AdapterFault.empty() ||
      failed.AdapterID.empty() || !files.AdapterOverride.IsZero() || ctx.Done()) {
    return attempt;
  }
  const std::string adapter = failed.AdapterID;
  auto announce = [&](std::string_view outcome) {
    emit("apply:adapter-update", updateJSON(adapter, outcome));
  };
  // A run that may have uploaded, saved or made something on the site is
  // not repeated: a second fill could duplicate it.
  if (failed.MayHaveSideEffects()) {
    announce("skipped_side_effects");
    return attempt;
  }
  const std::string name = updater->AdapterName(adapter);
  if (files.Progress) {
    files.Progress("updating",
                   i18n::Sprintf("Checking for an update to the %s filler\u2026",
                                 "Procurando uma atualiza\u00e7\u00e3o do preenchedor da %s\u2026",
                                 name));
  }
  base::Result<adapterid::Identity> staged = updater->StageAdapterUpdate(ctx, adapter);
  const bool fresh = staged && staged->AdapterID == adapter && !staged->AdapterDigest.empty() &&
                     staged->AdapterDigest != failed.AdapterDigest;
  if (!fresh) {
    if (!staged && base::Is(staged.error(), ErrAdapterNeedsApproval)) {
      opts.doneNote = i18n::Sprintf(
          "An update to the %s filler needs your approval: Settings \u2192 App \u2192 Platform "
          "integrations.",
          "Uma atualiza\u00e7\u00e3o do preenchedor da %s precisa da sua aprova\u00e7\u00e3o: "
          "Configura\u00e7\u00f5es \u2192 App \u2192 Integra\u00e7\u00f5es de plataformas.",
          name);
      announce("needs_approval");
    } else if (staged || base::Is(staged.error(), ErrNoNewerAdapter)) {
      announce("no_update");
    } else if (!ctx.Done()) {
      announce("error");
    }
    return attempt;
  }
  if (ctx.Done()) return attempt;

  // The failed run is kept, quietly: the retry's ending is the one the user
  // hears.
  applyOpts stored_opts;
  stored_opts.autoMode = opts.autoMode;
  stored_opts.quiet = true;
  const std::string fault = failed.AdapterFault;
  const store::ApplyRun first = finishRun(true, false, stored_opts, std::move(attempt.run), rec);

  files.AdapterOverride = *staged;
  ApplyAttempt retry = applyWith(ctx, store::ModeDryRun, now(), rec, files);
  retry.run.Clicked = false;
  retry.run.Submitted = false;
  retry.run.ReviewedAdapter = {};
  if (opts.autoMode) seams_->flagModelAttestations(retry.run.Fields);
  if (first.ID != 0) {
    retry.run.RetryOf = first.ID;
    retry.run.RetryReason = fault;
  } else {
    retry.run.RetryOf = 0;
    retry.run.RetryReason.clear();
  }
  if (retry.err || !retry.run.Error.empty() || !retry.run.Unfilled.empty()) {
    announce("updated_still_failing");
  } else {
    const std::string& version =
        retry.run.AdapterVersion.empty() ? staged->AdapterVersion : retry.run.AdapterVersion;
    opts.doneNote = i18n::Sprintf("Filled with the updated %s filler (v%s)",
                                  "Preenchido com o preenchedor atualizado da %s (v%s)", name,
                                  version);
    announce("updated_and_filled");
  }
  return retry;
}

bool Service::updateNeedsReview(const store::ApplyRun& run) {
  if (run.RetryOf == 0 || run.AdapterID.empty()) return false;
  if (o_.AdapterUpdates == nullptr) return true;
  return !o_.AdapterUpdates->AdapterActive(static_cast<const adapterid::Identity&>(run));
}

}  // namespace kestrova::pipeline
