// Reading and saving the settings, and the dashboard.
#include <map>

#include "base/text.h"
#include "pipeline/auto_searches.h"
#include "pipeline/board_picks.h"
#include "pipeline/scheduler.h"
#include "pipeline/service.h"
#include "store/applications.h"
#include "store/job_status.h"

namespace kestrova::pipeline {

namespace {

// The working profile, or a new one with the profile model's defaults when
// there is no source or it fails.
profile::Profile profileOrNew(const ProfileFunc& profiles, const base::Context& ctx) {
  if (!profiles) return profile::New();
  auto p = profiles(ctx);
  return p ? std::move(*p) : profile::New();
}

std::string sourceOf(const BoardSetting& b) { return base::ToLower(base::TrimSpace(b.Source)); }

std::string settingKey(const BoardSetting& b) {
  return sourceOf(b) + ":" + std::string(base::TrimSpace(b.Slug));
}

// An automatic board whose switch the user flipped becomes the user's own:
// a search against how the stored automatic searches stood (one the
// program no longer keeps is the user's too), any other board against the
// picks. A board the picks no longer name is left to the board list, which
// drops it.
void markUserChanges(Settings& edited, const Settings& stored, const pickSet& picks) {
  if (!edited.Boards) return;
  std::map<std::string, bool> searches;
  for (const BoardSetting& s : stored.Boards.value_or(std::vector<BoardSetting>{})) {
    if (s.Auto && sourceOf(s) == "google_jobs") searches[searchKey(s.Slug)] = s.Enabled;
  }
  for (BoardSetting& b : *edited.Boards) {
    if (!b.Auto) continue;
    if (sourceOf(b) == "google_jobs") {
      auto it = searches.find(searchKey(std::string(base::TrimSpace(b.Slug))));
      if (it == searches.end() || it->second != b.Enabled) {
        b.Auto = false;
        b.Note.clear();
      }
      continue;
    }
    std::string key = settingKey(b);
    if (!picks.entries.contains(key)) continue;
    auto chosen = picks.chosen.find(key);
    bool on = chosen != picks.chosen.end() && chosen->second;
    if (b.Enabled != on) b.Auto = false;
  }
}

}  // namespace

base::Result<Settings> Service::loadStored() {
  // A record written before automatic boards existed carries no version:
  // it reads as version 0 and is migrated; with nothing stored the
  // defaults stand as they are.
  Settings s = defaultSettings();
  s.Boards = std::vector<BoardSetting>{};
  s.BoardsVersion = 0;
  TRY_ASSIGN(bool found, o_.Store->LoadSettings(s));
  if (!found) s.BoardsVersion = 1;
  return migrateBoards(std::move(s));
}

std::pair<Settings, base::Status> Service::getSettings(const base::Context& ctx) {
  std::lock_guard lock(settingsMu_);
  auto stored = loadStored();
  if (!stored) return {normalizeWith(defaultSettings(), pickSet{}), base::Fail(stored.error())};
  profile::Profile p = profileOrNew(o_.Profiles, ctx);
  BoardPicks summary;
  pickSet picks;
  if (o_.Picks) picks = o_.Picks(ctx, p, *stored, &summary);
  Settings s = normalizeWith(std::move(*stored), picks);
  s.Picks = summary;
  return {std::move(s), base::Ok()};
}

base::Result<Settings> Service::GetSettings(const base::Context& ctx) {
  // The automatic searches follow the profile before the board list is
  // shown; when that fails the searches stored last stand.
  (void)syncAutoSearches(ctx);
  auto [s, err] = getSettings(ctx);
  if (!err) return base::Fail(err.error());
  return s;
}

base::Status Service::SaveSettings(const base::Context& ctx, Settings edited) {
  TRY(checkGoogleJobsBoards(edited));
  {
    std::lock_guard lock(settingsMu_);
    TRY_ASSIGN(Settings stored, loadStored());
    profile::Profile p = profileOrNew(o_.Profiles, ctx);
    pickSet picks;
    BoardPicks summary;
    if (o_.Picks) picks = o_.Picks(ctx, p, stored, &summary);
    markUserChanges(edited, stored, picks);
    edited.AutoSearchKey = stored.AutoSearchKey;
    Settings out = storedPart(normalizeWith(std::move(edited), picks));
    TRY(o_.Store->SaveSettings(out));
  }
  std::shared_ptr<Scheduler> sched;
  {
    std::lock_guard lock(mu_);
    sched = sched_.lock();
  }
  if (sched) sched->Kick();
  return base::Ok();
}

base::Result<Dashboard> ReadDashboard(const base::Context& ctx, store::Store& s,
                                      const ProfileFunc& profiles, const base::Time& now) {
  Dashboard d;
  TRY_ASSIGN(d.Counts, store::CountByStatus(s));
  TRY_ASSIGN(d.Outcomes, store::CountByOutcome(s));
  TRY_ASSIGN(d.ApplicationsByStatus, store::ApplicationsByStatus(s));
  TRY_ASSIGN(d.AppliedToday, store::AppliedToday(s, now));
  profile::Automation a = profileOrNew(profiles, ctx).Automation;
  if (a.IsZero()) {
    a = profile::Automation::Defaults();
  } else if (a.DailyApplyCap <= 0) {
    a.DailyApplyCap = 10;
  }
  d.DailyCap = a.DailyApplyCap;
  d.ApprovalMode = a.ApprovalMode;
  d.AutoThreshold = a.AutoThreshold;
  TRY_ASSIGN(d.LastRun, store::LastPipelineRun(s));
  return d;
}

base::Result<Dashboard> Service::GetDashboard(const base::Context& ctx) {
  base::Time t = now();
  TRY_ASSIGN(Dashboard d, ReadDashboard(ctx, *o_.Store, o_.Profiles, t));
  TRY_ASSIGN(Settings s, GetSettings(ctx));
  d.NextRunAt = nextRunAt(d.LastRun, t, s);
  d.Running = Running();
  return d;
}

}  // namespace kestrova::pipeline
