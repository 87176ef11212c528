// Job views and status moves.
#include <algorithm>

#include "ats/boards/inhire.h"
#include "base/format.h"
#include "base/text.h"
#include "pipeline/service.h"
#include "store/applications.h"
#include "store/job_status.h"
#include "store/job_views.h"
#include "store/posting_checks.h"
#include "store/tailored.h"

namespace kestrova::pipeline {

namespace {
constexpr int64_t kDefaultPage = 50;
constexpr int64_t kMaxPage = 500;

}  // namespace

// The job the fill predicates judge: id, source, company, title, addresses.
jobs::Job jobOfView(const store::JobView& v) {
  // The remaining fields keep their defaults, so a predicate that looks at, say, the description
  // would find it empty here.
  jobs::Job j;
  j.ID = v.ID;
  j.Source = v.Source;
  j.Company = v.Company;
  j.Title = v.Title;
  j.URL = v.URL;
  j.ApplyURL = v.ApplyURL;
  return j;
}

// Either predicate is enough, and one that isn't set counts as a no.
bool Service::canTryApply(const jobs::Job& job) const {
  if (o_.CanAutoApply && o_.CanAutoApply(job)) return true;
  return o_.CanTryApply && o_.CanTryApply(job);
}

// Running work wins over waiting work: an ID in both maps reads as "tailoring".
std::string Service::tailorActivity(const std::string& id) {
  std::lock_guard lock(tailorActivityMu_);
  if (auto it = tailorActive_.find(id); it != tailorActive_.end() && it->second > 0) {
    return "tailoring";
  }
  if (auto it = tailorPending_.find(id); it != tailorPending_.end() && it->second > 0) {
    return "queued";
  }
  return "";
}

void Service::markTailorPending(const std::string& id, int delta) {
  std::lock_guard lock(tailorActivityMu_);
  // The entry is a count, not a flag: +1, +1, -1 leaves 1 and the job still reads as queued. An
  // unknown ID starts at 0, and anything at or below 0 is erased, so no idle entries pile up. The
  // erase ends the life of n, so it must come last.
  int& n = tailorPending_[id];
  n += delta;
  if (n <= 0) tailorPending_.erase(id);
}

void Service::refresh(std::vector<store::JobView>& views) {
  // Taken once, so all views in the list are judged against the same moment.
  base::Time t = now();
  for (store::JobView& v : views) {
    v.TailorActivity = tailorActivity(v.ID);
    // Older InHire records hold addresses without the title segment the
    // site needs to open the posting.
    v.URL = ats::InhirePostingURL(v.URL, v.Title);
    v.ApplyURL = ats::InhirePostingURL(v.ApplyURL, v.Title);
    // Built after both addresses are repaired, so the predicates below judge the addresses the
    // view will show.
    jobs::Job j = jobOfView(v);
    bool pin = o_.NeedsAdapterPin && o_.NeedsAdapterPin(j);
    store::RefreshRequiresReview(v, t, pin);
    v.AutoApply = canTryApply(j);
  }
  accountReady(views);
}

base::Result<store::JobPage> Service::ListJobs(const base::Context& ctx,
                                               store::JobFilter filter) {
  (void)ctx;  // one store read; nothing to cancel between steps
  // Zero or a negative limit becomes 50, and 900 is cut to 500. ListQueue goes to the store
  // directly and so isn't held to these limits.
  if (filter.Limit <= 0) filter.Limit = kDefaultPage;
  if (filter.Limit > kMaxPage) filter.Limit = kMaxPage;
  // The store binds the search and statuses and maps view, kind and sort
  // through fixed lists, so the filter's texts never become SQL.
  TRY_ASSIGN(store::JobPage page, store::ListJobs(*o_.Store, filter));
  refresh(page.Items);
  return page;
}

base::Result<std::vector<store::JobView>> Service::ListQueue(const base::Context& ctx) {
  (void)ctx;
  store::JobFilter f{.Statuses = {std::string(store::StatusQueued)}, .Sort = "score"};
  TRY_ASSIGN(store::JobPage page, store::ListJobs(*o_.Store, f));  // limit 0: all of them
  refresh(page.Items);
  return std::move(page.Items);
}

// Moves the job only if it still has the status in rec. If it was queued when read and is applying
// by now, nothing is written and the caller gets an error that names the newer status.
base::Status Service::moveStatus(std::string_view to, std::string_view reason,
                                 const store::JobRecord& rec) {
  const std::string from[] = {rec.Status};
  TRY_ASSIGN(bool moved, store::SetJobStatusIf(*o_.Store, rec.Job.ID, from, to, reason));
  if (moved) return base::Ok();
  // Read only to word the error; the move is not tried again.
  TRY_ASSIGN(store::JobRecord now_rec, store::Job(*o_.Store, rec.Job.ID));
  return base::Fail(base::Errorf("pipeline: job %s changed to %s meanwhile; not moving it to %s",
                                 rec.Job.ID, now_rec.Status, to));
}

base::Status Service::SkipJob(const base::Context& ctx, std::string_view id,
                              std::string_view reason) {
  (void)ctx;
  TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, id));
  // An application sent or under way can't be skipped. A job that becomes one after this check is
  // caught by moveStatus, which expects the status read here.
  if (rec.Status == store::StatusApplied || rec.Status == store::StatusApplying) {
    return base::Fail(base::Errorf("pipeline: job %s is already %s", rec.Job.ID, rec.Status));
  }
  std::string why = base::TrimSpace(reason);
  if (why.empty()) why = "skipped by user";
  TRY(moveStatus(store::StatusSkipped, why, rec));
  changed();
  return base::Ok();
}

base::Status Service::SetApplicationStatus(const base::Context& ctx, std::string_view id,
                                           std::string_view status, std::string_view notes) {
  (void)ctx;
  static constexpr std::string_view kKnown[] = {store::AppApplied,   store::AppReplied,
                                                store::AppInterview, store::AppOffer,
                                                store::AppRejected,  store::AppGhosted};
  // Unknown words are refused before the store is touched, so a misspelt status changes nothing.
  if (std::find(std::begin(kKnown), std::end(kKnown), status) == std::end(kKnown)) {
    return base::Fail(base::Errorf("pipeline: unknown application status %q", status));
  }
  return store::SetApplicationStatus(*o_.Store, id, status, notes, now());
}

}  // namespace kestrova::pipeline

namespace kestrova::pipeline {

// Narrows the queue step by step: approval mode, score, no tailoring under way, an automatic fill
// that accepts the job, and no untailored résumé. A missing profile source or another approval
// mode gives an empty list, not an error.
base::Result<std::vector<store::JobView>> Service::AutoEligible(const base::Context& ctx) {
  if (!o_.Profiles) return std::vector<store::JobView>{};
  TRY_ASSIGN(profile::Profile p, o_.Profiles(ctx));
  profile::Automation a = p.Automation.Effective();
  if (a.ApprovalMode != "auto_above_threshold") return std::vector<store::JobView>{};
  // The threshold is raised to at least 1: 0 becomes 1, while 70 stays 70.
  store::JobFilter f{.Statuses = {std::string(store::StatusQueued)},
                     .MinScore = std::max<int64_t>(a.AutoThreshold, 1),
                     .Sort = "score"};
  TRY_ASSIGN(store::JobPage page, store::ListJobs(*o_.Store, f));
  refresh(page.Items);
  std::vector<store::JobView> out;
  for (store::JobView& v : page.Items) {
    if (!v.TailorActivity.empty()) continue;
    // Stricter than canTryApply: a job that only CanTryApply accepts shows AutoApply in its view
    // but is left out here.
    if (!o_.CanAutoApply || !o_.CanAutoApply(jobOfView(v))) continue;
    // The user's own untailored résumé is never sent on their behalf; a
    // tailoring that cannot be read is left to the sender's own checks.
    base::Result<std::optional<store::Tailored>> t = store::GetTailored(*o_.Store, v.ID);
    // Only a tailoring that was read and is marked Untailored drops the job; one with no stored
    // tailoring stays in the list.
    if (t && t->has_value() && (*t)->Untailored) continue;
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace kestrova::pipeline
