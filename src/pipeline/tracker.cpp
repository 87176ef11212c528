// The tracker board: its read model, membership, stage moves, hand-made
// applied marks with their undo, and the "did you apply?" confirmations.
#include <algorithm>
#include <map>

#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "pipeline/service.h"
#include "store/applications.h"
#include "store/interviews.h"
#include "store/job_status.h"
#include "store/posting_checks.h"
#include "store/signals.h"
#include "store/stages.h"
#include "store/tracker.h"

namespace kestrova::pipeline {

namespace {

// Checks against the store's own list, by exact match, so the stage moves below accept just the
// statuses the store names. StageReady is handled apart from it.
bool isAppStatus(std::string_view s) {
  for (std::string_view a : store::AppStatuses()) {
    if (a == s) return true;
  }
  return false;
}

// Separates "there is no application", a normal state, from a store that failed. Callers go on
// after the first and return the second.
bool notFound(const base::Error& e) { return base::Is(e, store::ErrNotFound); }

bool postingClosed(const store::JobRecord& rec) {
  // The status alone does not tell: a job can be filtered for other reasons, and those do not
  // count as a closed posting.
  return rec.Status == store::StatusFiltered &&
         (rec.FilteredReason == store::kReasonPostingClosed ||
          rec.FilteredReason == store::kReasonPostingExpired);
}

// The working stage of a member without an application; a closed posting
// wins over a send in flight, a send over a saved form.
std::string workingStage(const store::JobRecord& rec) {
  if (postingClosed(rec)) return std::string(StagePostingClosed);
  if (rec.Status == store::StatusApplying) return std::string(StageSending);
  if (!rec.SavedAt.IsZero()) return std::string(StageSaved);
  return std::string(StageFilling);
}

// The stage must be the one workingStage chose for the same record, as that choice guarantees a
// SavedAt for a saved form. The result can be the zero time when VivizevAt is unset and the caller
// had no ready time.
base::Time workingSince(const store::JobRecord& rec, std::string_view stage,
                        const base::Time& ready) {
  if (stage == StageSaved) return rec.SavedAt;
  if (!rec.VivizevAt.IsZero()) return rec.VivizevAt;
  return ready;
}

base::Time appSince(const store::Application& app, const store::StageEntry* latest) {
  // A stage row dates the application only while it names the current status. If the latest row
  // says interview but the application says replied, the row is passed over and UpdatedAt is used.
  // The applied status needs no row, since AppliedAt gives its time.
  if (latest != nullptr && latest->Status == app.Status) return latest->At;
  if (app.Status == store::AppApplied) return app.AppliedAt;
  return app.UpdatedAt;
}

// The reason a job carries in its current status.
std::string currentReason(const store::JobRecord& rec) {
  // Each status has its own field, and only the matching one is read: a skipped job that also
  // holds a FailReason gives its SkipReason. The remaining statuses give an empty string.
  if (rec.Status == store::StatusSkipped) return rec.SkipReason;
  if (rec.Status == store::StatusFiltered) return rec.FilteredReason;
  if (rec.Status == store::StatusFailed || rec.Status == store::StatusTailorFailed) {
    return rec.FailReason;
  }
  return "";
}

// One stash per job. The mark and its undo find what the other left there through this key.
std::string stashKey(std::string_view job_id) {
  return std::string(kStashPrefix) + std::string(job_id);
}

base::Result<markStash> readStash(store::Store& st, std::string_view job_id) {
  markStash stash;
  // A failed read is returned as an error, not as an empty stash. Otherwise a caller would go on
  // and write over the notes and interviews kept there.
  TRY_ASSIGN(bool found, st.GetJSON(stashKey(job_id), stash));
  (void)found;  // an absent stash reads as empty
  return stash;
}

const base::Error& errCantLeave() {
  static const base::Error err = i18n::E(
      "this job has an application or is being sent; it can't leave the Pipeline",
      "esta vaga tem candidatura ou está sendo enviada; não dá para tirar do Pipeline");
  return err;
}

const base::Error& errSentByApp() {
  static const base::Error err =
      i18n::E("this application was sent by the app; it can't move back",
              "esta candidatura foi enviada pelo app; não dá para voltar");
  return err;
}

}  // namespace

// ---- reading ----

base::Result<Vivizev> Service::GetVivizev(const base::Context& ctx) {
  (void)ctx;
  store::Store& st = *o_.Store;
  // Read once and handed to the views, the confirmations and the counts, so one board is built for
  // a single moment even if midnight passes while it is being read.
  base::Time at = now();
  TRY_ASSIGN(std::vector<store::JobRecord> records, store::VivizevJobs(st));
  TRY_ASSIGN(std::vector<store::Application> apps, store::Applications(st));
  // Points into apps, so that vector must not grow or be reordered while the map is in use.
  std::map<std::string, const store::Application*> appOf;
  for (const store::Application& a : apps) appOf.emplace(a.JobID, &a);

  std::vector<store::JobView> views;
  views.reserve(records.size());
  std::vector<std::string> ids;
  std::vector<std::string> appIDs;
  std::map<std::string, size_t> index;
  for (const store::JobRecord& rec : records) {
    // The position noted here fits both records and views. The loops below rely on it, so the
    // views have to keep their order and number through refresh.
    index.emplace(rec.Job.ID, views.size());
    views.push_back(store::View(rec, at));
    ids.push_back(rec.Job.ID);
    if (appOf.contains(rec.Job.ID)) appIDs.push_back(rec.Job.ID);
  }
  // Done before the views are copied into the items; a later refresh would not reach those copies.
  refresh(views);
  TRY_ASSIGN(auto ready, store::ReadyChangedAt(st, ids));
  TRY_ASSIGN(auto missing, store::SavedMissingAll(st, ids));
  TRY_ASSIGN(auto latest, store::LatestStages(st, appIDs));

  Vivizev out;
  for (size_t i = 0; i < records.size(); ++i) {
    const store::JobRecord& rec = records[i];
    // Jobs with an application are added by the second loop, with the application's status as
    // their stage. Without this skip they would be on the board twice.
    if (appOf.contains(rec.Job.ID)) continue;
    VivizevItem item;
    item.Job = views[i];
    TRY_ASSIGN(item.Drafts, store::DraftCount(st, rec.Job.ID));
    // A job absent from the map has nothing missing: its key list stays empty and the count below
    // is 0.
    if (auto m = missing.find(rec.Job.ID); m != missing.end()) item.MissingFieldKeys = m->second;
    item.MissingRequired = static_cast<int64_t>(item.MissingFieldKeys.size());
    item.Stage = workingStage(rec);
    auto r = ready.find(rec.Job.ID);
    item.StageChangedAt = workingSince(rec, item.Stage, r != ready.end() ? r->second : base::Time{});
    out.Items.push_back(std::move(item));
  }
  for (const store::Application& a : apps) {
    auto it = index.find(a.JobID);
    if (it == index.end()) continue;  // an erased or missing job
    VivizevItem item;
    item.Job = views[it->second];
    item.App = a;
    item.Stage = a.Status;
    auto l = latest.find(a.JobID);
    // No row for the job is normal and passed as null; appSince then dates the stage from the
    // application itself.
    item.StageChangedAt = appSince(a, l != latest.end() ? &l->second : nullptr);
    out.Items.push_back(std::move(item));
  }

  TRY_ASSIGN(std::vector<store::Confirmation> pending, store::PendingConfirmations(st, at));
  for (const store::Confirmation& c : pending) {
    ApplyConfirmation ac;
    ac.JobID = c.JobID;
    ac.FirstAt = c.FirstAt;
    for (const store::ApplySignal& sig : c.Signals) ac.Signals.push_back({sig.Kind, sig.At});
    out.Confirmations.push_back(std::move(ac));
  }
  TRY_ASSIGN(out.AppliedToday, store::AppliedToday(st, at));
  TRY_ASSIGN(out.Summary, summary(at));
  // The fallback is set first, and trouble with the profile never fails the board: no Profiles
  // function, a failed load or a cap of 0 or less all leave it in place.
  out.DailyCap = kDefaultDailyCap;
  if (o_.Profiles) {
    base::Result<profile::Profile> p = o_.Profiles(ctx);
    if (p && p->Automation.DailyApplyCap > 0) out.DailyCap = p->Automation.DailyApplyCap;
  }
  return out;
}

// Fills the week's numbers and the count of new matches. Replies and interviews come from the
// stage rows of the last seven days; a status without any counts as 0.
base::Result<VivizevSummary> Service::summary(const base::Time& at) {
  store::Store& st = *o_.Store;
  VivizevSummary out;
  TRY_ASSIGN(auto counts, store::StageCountsSince(st, at.AddDate(0, 0, -7)));
  auto count = [&](std::string_view status) -> int64_t {
    auto it = counts.find(std::string(status));
    return it == counts.end() ? 0 : it->second;
  };
  // The program's sends write no stage row: they count by their time.
  TRY_ASSIGN(out.SentWeek, store::AppliedSince(st, at.AddDate(0, 0, -7)));
  out.RepliesWeek = count(store::AppReplied);
  out.InterviewsWeek = count(store::AppInterview);
  TRY_ASSIGN(std::string seenText, st.Get(kJobsSeenKey));
  // Until MarkJobsSeen has stored a time there is nothing to count from, so NewMatches keeps its
  // default. A stored text that does not parse is treated the same way, and the rest of the
  // summary is still returned.
  if (seenText.empty()) return out;
  base::Result<base::Time> seen = base::ParseRFC3339(seenText);
  if (!seen) return out;
  TRY_ASSIGN(out.NewMatches, store::NewMatchesSince(st, *seen));
  return out;
}

// Builds for one job what GetVivizev builds for the board, as the answer to a change. An
// application decides the stage first, then membership; a job with neither is still returned, as
// StageReady, where the board would not be asked for it.
base::Result<VivizevItem> Service::vivizevItem(std::string_view job_id) {
  store::Store& st = *o_.Store;
  base::Time at = now();
  TRY_ASSIGN(store::JobRecord rec, store::Job(st, job_id));
  VivizevItem item;
  // refresh works on a list, so the single view is put in one and moved out again afterwards.
  std::vector<store::JobView> views{store::View(rec, at)};
  refresh(views);
  item.Job = std::move(views[0]);
  item.Stage = std::string(StageReady);
  base::Result<store::Application> app = store::GetApplication(st, job_id);
  if (!app && !notFound(app.error())) return base::Fail(app.error());
  std::vector<std::string> ids{std::string(job_id)};
  if (app) {
    TRY_ASSIGN(auto latest, store::LatestStages(st, ids));
    auto l = latest.find(rec.Job.ID);
    item.Stage = app->Status;
    item.StageChangedAt = appSince(*app, l != latest.end() ? &l->second : nullptr);
    // Moved last, because the stage and its time above are still read from the application.
    item.App = std::move(*app);
    return item;
  }
  TRY_ASSIGN(auto ready, store::ReadyChangedAt(st, ids));
  base::Time readyAt;
  if (auto r = ready.find(rec.Job.ID); r != ready.end()) readyAt = r->second;
  TRY_ASSIGN(auto members, store::Memberships(st, ids));
  auto m = members.find(rec.Job.ID);
  // Not a member: the item stays at StageReady with the time the job became ready, or the zero
  // time if none is known. Drafts and missing fields are left out.
  if (m == members.end() || !m->second.Member) {
    item.StageChangedAt = readyAt;
    return item;
  }
  item.Stage = workingStage(rec);
  item.StageChangedAt = workingSince(rec, item.Stage, readyAt);
  TRY_ASSIGN(item.Drafts, store::DraftCount(st, job_id));
  item.MissingFieldKeys = m->second.MissingFields;
  item.MissingRequired = static_cast<int64_t>(item.MissingFieldKeys.size());
  return item;
}

base::Status Service::MarkJobsSeen(const base::Context& ctx) {
  (void)ctx;
  // Written in UTC in the format summary parses back. From then on NewMatches counts from this
  // moment.
  return o_.Store->Set(kJobsSeenKey, base::FormatRFC3339Nano(now().UTC()));
}

// ---- membership ----

base::Status Service::JoinVivizev(const base::Context& ctx, std::string_view job_id) {
  (void)ctx;
  store::Store& st = *o_.Store;
  std::vector<std::string> ids{std::string(job_id)};
  TRY_ASSIGN(auto members, store::Memberships(st, ids));
  // Joining twice is fine: a member is left as it is, with no write and no call to changed.
  if (auto m = members.find(ids[0]); m != members.end() && m->second.Member) return base::Ok();
  TRY(store::JoinVivizev(st, job_id, now()));
  changed();
  return base::Ok();
}

base::Result<VivizevItem> Service::SetVivizevMember(const base::Context& ctx,
                                                    std::string_view job_id, bool member) {
  store::Store& st = *o_.Store;
  if (member) {
    TRY(JoinVivizev(ctx, job_id));
    return vivizevItem(job_id);
  }
  TRY_ASSIGN(store::JobRecord rec, store::Job(st, job_id));
  base::Result<store::Application> app = store::GetApplication(st, job_id);
  // Tested before the next line reads app.error(), which exists only when there is no application.
  // A job being sent is held as well, although it may have no application yet.
  if (app || rec.Status == store::StatusApplying) return base::Fail(errCantLeave());
  if (!notFound(app.error())) return base::Fail(app.error());
  TRY(store::LeaveVivizev(st, job_id));
  changed();
  return vivizevItem(job_id);
}

// ---- stage moves ----

base::Result<VivizevItem> Service::SetVivizevStage(const base::Context& ctx,
                                                   std::string_view job_id,
                                                   std::string_view stage,
                                                   std::string_view applied_on,
                                                   std::string_view via) {
  // StageReady is not an application status; here it asks for the application to be taken away.
  if (stage != StageReady && !isAppStatus(stage)) {
    return base::Fail(base::Errorf("pipeline: unknown stage %q", stage));
  }
  base::Result<store::Application> app = store::GetApplication(*o_.Store, job_id);
  if (!app && !notFound(app.error())) return base::Fail(app.error());
  if (stage == StageReady) {
    // Without an application the job already has none to undo, so nothing is written and the
    // current item is returned. With one, UnmarkApplied decides whether it may go.
    if (app) TRY(UnmarkApplied(ctx, job_id));
  } else if (!app) {
    // A job without an application is first marked applied and then moved on, so asking for an
    // interview stage takes two steps. If the second fails, its error is returned and the applied
    // mark stays.
    TRY_ASSIGN(store::Application made, MarkAppliedVia(ctx, job_id, applied_on, via));
    (void)made;
    if (stage != store::AppApplied) {
      TRY_ASSIGN(store::Application moved, MoveApplication(ctx, job_id, stage, via));
      (void)moved;
    }
  } else {
    // The application exists already, so applied_on plays no part here; just its status moves.
    TRY_ASSIGN(store::Application moved, MoveApplication(ctx, job_id, stage, via));
    (void)moved;
  }
  return vivizevItem(job_id);
}

base::Result<store::Application> Service::MoveApplication(const base::Context& ctx,
                                                          std::string_view job_id,
                                                          std::string_view status,
                                                          std::string_view via) {
  (void)ctx;
  if (!isAppStatus(status)) {
    return base::Fail(base::Errorf("pipeline: unknown application status %q", status));
  }
  TRY_ASSIGN(bool moved,
             store::MoveApplicationStage(*o_.Store, job_id, status, std::nullopt, now(), via));
  // Announced only when the store reports a move. Otherwise the application is returned without a
  // call to changed.
  if (moved) changed();
  return store::GetApplication(*o_.Store, job_id);
}

// Takes back a hand-made mark. Everything needed is read and checked before the first write. Then
// the stash is saved, the status moved and the application deleted, in that order, so the notes
// and interviews are kept before the application goes.
base::Status Service::UnmarkApplied(const base::Context& ctx, std::string_view job_id) {
  (void)ctx;
  store::Store& st = *o_.Store;
  TRY_ASSIGN(store::Application app, store::GetApplication(st, job_id));
  // Only marks made by hand can be undone; for any other method the application is the record of a
  // real send.
  if (app.Method != store::MethodManual) return base::Fail(errSentByApp());
  TRY_ASSIGN(store::JobRecord rec, store::Job(st, job_id));
  TRY_ASSIGN(std::string back, store::FirstStage(st, job_id));
  TRY_ASSIGN(markStash stash, readStash(st, job_id));
  std::string reason = stash.Reason;
  // The status to return to must be a known one, and neither applied nor applying, or the undo
  // would leave the job looking sent. Failing that, a job with a tailored version goes back to
  // tailored, another to scored. The stashed reason belonged to a different status, so it is
  // dropped.
  if (!store::IsJobStatus(back) || back == store::StatusApplied || back == store::StatusApplying) {
    back = std::string(rec.HasTailored ? store::StatusTailored : store::StatusScored);
    reason.clear();
  }
  // A recorded click on submit outweighs the reason set aside earlier: the failed job returns with
  // the warning that it may have been sent.
  if (back == store::StatusFailed && rec.SubmitClickedAt.has_value()) {
    reason = std::string(kMayHaveBeenSent);
  }
  // The stash keeps the set-aside reason beside the notes and interviews:
  // should the undo stop below, the application stays and a later undo
  // still finds the reason it needs.
  markStash next;
  next.Reason = stash.Reason;
  next.Notes = app.Notes;
  TRY_ASSIGN(next.Interviews, store::Interviews(st, job_id));
  TRY(st.SetJSON(stashKey(job_id), next));
  const std::vector<std::string> fromApplied{std::string(store::StatusApplied)};
  // Moves the job only if it is still applied. A change made since the reads above is left alone
  // and reported as an error, with the application untouched.
  TRY_ASSIGN(bool moved, store::SetJobStatusIf(st, job_id, fromApplied, back, reason));
  if (!moved) {
    return base::Fail(
        base::Errorf("pipeline: job %s changed meanwhile; not moving it back", job_id));
  }
  if (base::Status del = store::DeleteApplication(st, job_id); !del) {
    // The application is still there, so the job is put back to applied to match it, but only from
    // the status just set. The caller gets the error of the delete, not of this step.
    const std::vector<std::string> fromBack{back};
    (void)store::SetJobStatusIf(st, job_id, fromBack, store::StatusApplied, "");  // best effort
    return del;
  }
  TRY(store::ClearConfirmation(st, job_id));
  changed();
  return base::Ok();
}

// ---- hand-made applied marks ----

base::Result<store::Application> Service::MarkApplied(const base::Context& ctx,
                                                      std::string_view job_id,
                                                      std::string_view applied_on) {
  return MarkAppliedVia(ctx, job_id, applied_on, "");
}

// Marks a job applied by hand: the status is moved first, then the application and its stage row
// are written. If one of those two fails, the earlier steps are taken back. Notes and interviews
// from an undone mark return from the stash.
base::Result<store::Application> Service::MarkAppliedVia(const base::Context& ctx,
                                                         std::string_view job_id,
                                                         std::string_view applied_on,
                                                         std::string_view via) {
  (void)ctx;
  store::Store& st = *o_.Store;
  TRY_ASSIGN(store::JobRecord rec, store::Job(st, job_id));
  // Refused before anything is written: an applied job would get a second mark, and one being sent
  // is still in the hands of the send.
  if (rec.Status == store::StatusApplied || rec.Status == store::StatusApplying) {
    return base::Fail(base::Errorf("pipeline: job %s is already %s", job_id, rec.Status));
  }
  base::Time at = now();
  // Stands when no day is given, and also when the day is today, so such a mark keeps its time of
  // day.
  base::Time appliedAt = at;
  std::string day = base::TrimSpace(applied_on);
  if (!day.empty()) {
    // The length is checked after trimming and before parsing, so a month or day written with one
    // digit is refused. The day is read in the zone of now, the same one today is taken from
    // below.
    base::Result<base::Time> date =
        day.size() == 10 ? base::ParseDate(day, at.Location())
                         : base::Result<base::Time>(base::Fail(base::Error::New("bad date")));
    if (!date) return base::Fail(base::Errorf("pipeline: applied date %q is not YYYY-MM-DD", day));
    base::Time today = at.StartOfDay();
    // Both sides are starts of a day, so today itself passes and tomorrow is the first day
    // refused.
    if (date->After(today)) {
      return base::Fail(i18n::E("pipeline: the applied date is in the future",
                                "a data da candidatura está no futuro"));
    }
    // 1999 is refused, 2000 is the first year accepted.
    if (date->Year() < 2000) {
      return base::Fail(
          i18n::Errorf("pipeline: the applied date is too far back (the earliest is %d)",
                       "a data da candidatura é antiga demais (a mais antiga aceita é %d)", 2000));
    }
    // An earlier day has no known hour, so it is set to 12 hours after its start, well away from
    // both ends of the day.
    if (date->Before(today)) appliedAt = date->Add(12 * base::Hour);
  }
  TRY_ASSIGN(markStash stash, readStash(st, job_id));
  store::Application app;
  app.JobID = rec.Job.ID;
  app.Company = rec.Job.Company;
  app.Title = rec.Job.Title;
  // The posting's address is preferred; the apply address stands in when it is empty.
  app.URL = rec.Job.URL.empty() ? rec.Job.ApplyURL : rec.Job.URL;
  app.AppliedAt = appliedAt;
  app.Status = std::string(store::AppApplied);
  app.Notes = stash.Notes;
  app.UpdatedAt = at;
  app.RecordedAt = at;
  app.Method = std::string(store::MethodManual);
  // Taken from the record read at the start, because the move below passes an empty reason. Both
  // restore and the new stash need it.
  std::string kept = currentReason(rec);

  const std::vector<std::string> fromBefore{rec.Status};
  // Moves only from the status read above. If the job changed in between, nothing has been written
  // yet, and it is read again just to name its new status in the error.
  TRY_ASSIGN(bool moved, store::SetJobStatusIf(st, job_id, fromBefore, store::StatusApplied, ""));
  if (!moved) {
    TRY_ASSIGN(store::JobRecord again, store::Job(st, job_id));
    return base::Fail(base::Errorf(
        "pipeline: job %s changed to %s meanwhile; not marking it applied", job_id, again.Status));
  }
  // Gives the job its former status and reason, but only while it is still applied, so a newer
  // change is not overwritten. It announces the board only if the job really moved.
  auto restore = [&] {
    const std::vector<std::string> fromApplied{std::string(store::StatusApplied)};
    base::Result<bool> back = store::SetJobStatusIf(st, job_id, fromApplied, rec.Status, kept);
    if (back && *back) changed();
  };
  if (base::Status saved = store::SaveApplication(st, app); !saved) {
    restore();
    return base::Fail(saved.error());
  }
  // The row carries the applied time, not the time of marking, so a backdated mark shows its own
  // day as the start of the stage. The former status goes with it for a later undo.
  if (base::Status staged = store::AddStage(st, job_id, store::AppApplied, appliedAt, via, rec.Status);
      !staged) {
    (void)store::DeleteApplication(st, job_id);  // the status goes back below either way
    restore();
    return base::Fail(staged.error());
  }
  // From here the mark stands: the board changed even if what follows
  // fails, so it is announced whatever happens.
  base::Status rest = [&]() -> base::Status {
    for (const store::Interview& old : stash.Interviews) {
      store::Interview iv = old;
      // The number from before the undo is cleared so the interview is saved as a new one, while
      // its first creation time is passed along.
      iv.ID = 0;
      iv.JobID = rec.Job.ID;
      TRY_ASSIGN(store::Interview saved, store::SaveInterview(st, iv, old.CreatedAt));
      (void)saved;
    }
    // Only the reason is kept: notes and interviews are back with the application, and leaving
    // them here would add them again at the next mark. Written after the loop, so a failed save
    // leaves the old stash in place.
    markStash next;
    next.Reason = kept;
    return st.SetJSON(stashKey(job_id), next);
  }();
  changed();
  if (!rest) return base::Fail(rest.error());
  return store::GetApplication(st, job_id);
}

// ---- confirmations ----

base::Status Service::RecordApplySignal(const base::Context& ctx, std::string_view job_id,
                                        std::string_view kind) {
  (void)ctx;
  TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, job_id));
  // A late signal for a job already applied or being sent is dropped without an error, as there is
  // nothing left to ask about.
  if (rec.Status == store::StatusApplied || rec.Status == store::StatusApplying) return base::Ok();
  return store::AddApplySignal(*o_.Store, job_id, kind, now());
}

base::Status Service::confirm(std::string_view job_id, std::string_view state,
                              const base::Time& until, const base::Time& at) {
  // Read only so that an unknown job fails here, before a confirmation is written for it.
  TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, job_id));
  (void)rec;
  return store::SetConfirmation(*o_.Store, job_id, state, until, at);
}

base::Result<VivizevItem> Service::AnswerApplyConfirmation(const base::Context& ctx,
                                                           std::string_view job_id,
                                                           std::string_view answer,
                                                           std::string_view applied_on) {
  base::Time at = now();
  if (answer == "applied") {
    base::Result<store::Application> app = store::GetApplication(*o_.Store, job_id);
    // Answering "applied" again, or after the job was marked elsewhere, returns the item as it is
    // instead of failing on a second mark.
    if (app) return vivizevItem(job_id);
    if (!notFound(app.error())) return base::Fail(app.error());
    return SetVivizevStage(ctx, job_id, store::AppApplied, applied_on, "prompt");
  }
  if (answer == "not_applied") {
    // A dismissal has no end, so the zero time is passed; "still_filling" below counts kSnooze
    // from the moment of the answer.
    TRY(confirm(job_id, store::ConfirmationDismissed, base::Time{}, at));
  } else if (answer == "still_filling") {
    TRY(confirm(job_id, store::ConfirmationSnoozed, at.Add(kSnooze), at));
  } else {
    return base::Fail(base::Errorf("pipeline: unknown answer %q", answer));
  }
  // Reached only by the two answers that write a confirmation; "applied" has returned above, and
  // its mark announces itself.
  changed();
  return vivizevItem(job_id);
}

}  // namespace kestrova::pipeline
