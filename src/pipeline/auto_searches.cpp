/*
 * Turns the user's profile into automatic Google Jobs boards and keeps the stored settings in step
 * with it. autoQueries derives roles and places from the profile, and both the boards and the key
 * that detects a change are built from its result. syncAutoSearches loads the stored settings
 * under settingsMu_, lets withAutoSearches replace the automatic boards when the key differs, and
 * saves them before the lock is released. Boards the user added are kept and block automatic
 * duplicates.
 */
#include "pipeline/auto_searches.h"

#include <set>

#include "ats/boards/google_jobs.h"
#include "ats/text/countries.h"
#include "ats/text/work_mode.h"
#include "base/hash.h"
#include "base/json.h"
#include "base/text.h"
#include "pipeline/service.h"

namespace kestrova::pipeline {

namespace {

struct place {
  std::string location;
  std::string gl;
};

}  // namespace

// The country code isn't touched here, so the same role and place searched with another country is
// a different search.
std::string searchKey(const std::string& slug) {
  auto search = ats::ParseGoogleJobsSearch(slug);
  if (!search) return "invalid:" + slug;
  search->Pages = 0;
  search->Q = base::ToLower(search->Q);
  search->Location = base::ToLower(search->Location);
  return search->Slug();
}

// Places form the outer loop, so the first place gets all its roles before the second. At most 2
// places and 3 roles give 6 local queries, and up to 3 remote ones follow them.
std::vector<autoQuery> autoQueries(const profile::Profile& p) {
  const profile::Preferences& pr = p.Preferences;
  std::vector<std::string> roles;
  std::set<std::string> seenRoles;
  for (const std::string& r : pr.TargetRoles) {
    std::string t = base::CollapseSpace(r);
    // The first spelling is the one kept: " Data  Engineer " followed by "data engineer" leaves
    // the single role "Data Engineer".
    if (!t.empty() && seenRoles.insert(base::ToLower(t)).second) roles.push_back(std::move(t));
  }
  if (roles.empty() && !p.Experience.empty()) {
    std::string t = base::CollapseSpace(p.Experience.front().Title);
    if (!t.empty()) roles.push_back(std::move(t));
  }

  std::vector<place> places;
  std::set<std::string> seenPlaces;
  auto offer = [&](std::string_view text) {
    std::string t = base::CollapseSpace(text);
    if (t.empty()) return;
    std::vector<std::string> codes = ats::CountryCodes(t);
    // A text that covers several countries, such as "Europe", is no single place to search in, and
    // a remote wish is handled by the remote queries further down.
    if (codes.size() >= 2 || ats::NormalizeWorkMode(t) == "remote") return;
    if (!seenPlaces.insert(base::ToLower(t)).second) return;
    places.push_back({t, codes.size() == 1 ? codes.front() : ""});
  };
  for (const std::string& l : pr.Locations) offer(l);
  // The home location stands in when no listed place could be used, unless the user works remotely
  // only.
  if (places.empty() && ats::NormalizeWorkMode(pr.WorkMode) != "remote") offer(p.Basics.Location);
  // Cut after duplicates and unusable texts are gone, so those don't use up a slot.
  if (places.size() > 2) places.resize(2);
  if (roles.size() > 3) roles.resize(3);

  std::vector<autoQuery> out;
  for (const place& pl : places) {
    for (const std::string& r : roles) out.push_back({r, pl.location, pl.gl, false});
  }
  if (ats::ProfileRemote(pr.WorkMode, pr.Locations)) {
    std::vector<std::string> countries = ats::ProfileCountries(p.Basics.Location, pr.Locations);
    // A remote query gets a country code only when the profile points to exactly one country.
    std::string gl = countries.size() == 1 ? countries.front() : "";
    for (const std::string& r : roles) out.push_back({r, "", gl, true});
  }
  return out;
}

std::vector<BoardSetting> makeAutoSearches(const profile::Profile& p, const Settings& s) {
  std::set<std::string> keys;
  for (const BoardSetting& b : s.Boards.value_or(std::vector<BoardSetting>{})) {
    if (b.Source == "google_jobs" && !b.Auto) keys.insert(searchKey(b.Slug));
  }
  std::vector<BoardSetting> out;
  for (const autoQuery& q : autoQueries(p)) {
    // Counts finished boards rather than queries, so a query skipped below leaves its slot to a
    // later one.
    if (out.size() >= kAutoSearches) break;
    ats::GoogleJobsSearch search{.Q = q.remote ? q.role + " remote" : q.role,
                                 .Location = q.location,
                                 .GL = q.gl,
                                 .Pages = kAutoSearchPages};
    auto [normal, bad] = search.Normalized();
    // The second value tests true on success despite its name, so this skips a search that can't
    // be normalised.
    if (!bad) continue;
    std::string slug = normal.Slug();
    // The set starts with the user's own searches and grows with each board made, so one insert
    // rules out both kinds of repeat.
    if (!keys.insert(searchKey(slug)).second) continue;
    out.push_back(BoardSetting{.Source = "google_jobs",
                               .Slug = slug,
                               .Company = "Search: " + normal.Q,
                               .Enabled = true,
                               .Auto = true});
  }
  return out;
}

// Hashes a small JSON text. One query for a chef in Berlin gives
// [[["chef","berlin","de",false]],6,2]. The two limits are part of it, so changing either constant
// makes stored searches rebuild, and so does any change to this format.
std::string autoSearchKey(const profile::Profile& p, const Settings& s) {
  (void)s;  // the key depends on the profile's queries alone
  std::string text = "[[";
  bool first = true;
  for (const autoQuery& q : autoQueries(p)) {
    if (!first) text += ",";
    first = false;
    text += "[" + base::json::QuoteString(base::ToLower(q.role)) + "," +
            base::json::QuoteString(base::ToLower(q.location)) + "," + base::json::QuoteString(q.gl) + "," +
            (q.remote ? "true" : "false") + "]";
  }
  text += "]," + std::to_string(kAutoSearches) + "," + std::to_string(kAutoSearchPages) + "]";
  return base::Sha256Hex(text).substr(0, 16);
}

// Edits to the board list alone don't change the key and cause no rebuild. The boards that stay
// keep their order, with the new automatic ones after them. A profile without queries ends up with
// no automatic boards.
std::optional<Settings> withAutoSearches(const profile::Profile& p, Settings s) {
  std::string key = autoSearchKey(p, s);
  if (key == s.AutoSearchKey) return std::nullopt;
  std::vector<BoardSetting> kept;
  for (BoardSetting& b : s.Boards.value_or(std::vector<BoardSetting>{})) {
    if (b.Auto && base::ToLower(base::TrimSpace(b.Source)) == "google_jobs") continue;
    kept.push_back(std::move(b));
  }
  s.Boards = std::move(kept);
  for (BoardSetting& b : makeAutoSearches(p, s)) s.Boards->push_back(std::move(b));
  s.AutoSearchKey = key;
  return s;
}

}  // namespace kestrova::pipeline

namespace kestrova::pipeline {

base::Status Service::SyncProfilePicks(const base::Context& ctx) {
  base::Status result = syncAutoSearches(ctx);
  if (o_.Picks) {
    // The picks hook refreshes the cached picks before it merges them.
    std::pair<Settings, base::Status> now = getSettings(ctx);
    (void)now;  // best effort: a failed read only leaves the cached picks in use
  }
  return result;
}

base::Status Service::syncAutoSearches(const base::Context& ctx) {
  base::Status result = base::Ok();
  std::optional<profile::Profile> p;
  if (o_.Profiles) {
    auto got = o_.Profiles(ctx);
    if (got) p = std::move(*got);
  }
  if (p) {
    // Held from loading to saving, so another writer that takes this mutex can't have its change
    // overwritten by the older copy read here.
    std::lock_guard lock(settingsMu_);
    auto stored = loadStored();
    if (!stored) {
      result = base::Fail(stored.error());
    } else if (auto rebuilt = withAutoSearches(*p, std::move(*stored))) {
      pickSet picks;
      BoardPicks summary;
      if (o_.Picks) picks = o_.Picks(ctx, *p, *rebuilt, &summary);
      result = o_.Store->SaveSettings(storedPart(normalizeWith(std::move(*rebuilt), picks)));
    }
  }
  return result;
}

}  // namespace kestrova::pipeline
