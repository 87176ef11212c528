/*
 * Turns a stored job record into the flat view the interface reads, and decides whether its last
 * dry run still counts. The three-time DryRunValid holds the age and tailoring rule, and the other
 * checks all end in it. View also carries the tailoring time and the pin along, so
 * RefreshRequiresReview can judge the view again later without the record.
 */
#include "store/job_views.h"

#include "ats/text/affirmative.h"
#include "store/set_aside.h"

namespace kestrova::store {

bool DryRunValid(const base::Time& dry_run, const base::Time& tailored, const base::Time& now) {
  if (dry_run.IsZero()) return false;
  if (dry_run.Before(now.Add(-kDryRunValidity))) return false;
  if (!tailored.IsZero() && dry_run.Before(tailored)) return false;
  return true;
}

bool DryRunValid(const JobRecord& rec, const base::Time& now) {
  return DryRunValid(rec.DryRunOKAt, rec.TailoredAt, now);
}

bool ReviewValid(const JobRecord& rec, const base::Time& now, bool needs_pin) {
  return DryRunValid(rec, now) && (!needs_pin || rec.DryRunPinned);
}

JobView View(const JobRecord& rec, const base::Time& now) {
  const jobs::Job& j = rec.Job;
  JobView v;
  v.ID = j.ID;
  v.Source = j.Source;
  v.Company = j.Company;
  v.Title = j.Title;
  v.Location = j.Location;
  v.WorkMode = j.WorkMode;
  v.URL = j.URL;
  v.ApplyURL = j.ApplyURL;
  v.PostedAt = j.PostedAt;
  v.FirstSeenAt = rec.FirstSeenAt;
  v.Compensation = j.Compensation;
  v.Status = rec.Status;
  v.Score = rec.Score;
  v.Dealbreaker = rec.Dealbreaker;
  v.Reasons = rec.Reasons;
  v.Concerns = rec.Concerns;
  v.FilteredReason = rec.FilteredReason;
  v.SkipReason = rec.SkipReason;
  v.FailReason = rec.FailReason;
  auto [kind, groups] = ats::AffirmativePosting(j);
  v.Affirmative = std::move(kind);
  v.AffirmativeGroups = std::move(groups);
  // Depends on the status as well as the reasons: a scored record with a leftover FilteredReason
  // gets no label, though the reason itself was copied above.
  Aside aside = SetAside(rec.Status, rec.FilteredReason, rec.SkipReason);
  v.SetAsideKind = std::move(aside.Kind);
  v.SetAside = std::move(aside.Label);
  v.HasTailored = rec.HasTailored;
  v.LastApplyMode = rec.LastApplyMode;
  v.LastApplyOK = rec.LastApplyOK;
  v.MayHaveBeenSent = rec.SubmitClickedAt.has_value();
  // A zero time stays an empty optional, which JSON writes as null instead of a date in year 1.
  if (!rec.DryRunOKAt.IsZero()) v.LastDryRunAt = rec.DryRunOKAt;
  v.tailoredAt = rec.TailoredAt;
  v.dryRunPinned = rec.DryRunPinned;
  // Has to come last: it reads LastDryRunAt and tailoredAt from the view, not from the record. The
  // pin is not asked for here; a caller that needs it runs RefreshRequiresReview with needs_pin
  // afterwards.
  RefreshRequiresDryRun(v, now);
  return v;
}

JobView View(const JobRecord& rec) { return View(rec, base::Now()); }

void RefreshRequiresReview(JobView& view, const base::Time& now, bool needs_pin) {
  // No dry run becomes the zero time, which DryRunValid refuses, so the view then requires one.
  base::Time dry_run = view.LastDryRunAt.value_or(base::Time());
  bool valid = DryRunValid(dry_run, view.tailoredAt, now) && (!needs_pin || view.dryRunPinned);
  view.RequiresDryRun = !valid;
}

void RefreshRequiresDryRun(JobView& view, const base::Time& now) {
  RefreshRequiresReview(view, now, false);
}

}  // namespace kestrova::store
