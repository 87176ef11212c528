/*
 * Drops jobs that miss a candidate's preferences and records why. PrefilterAt() prepares the
 * excluded companies, target roles and location filter once, then tests each job in a fixed order
 * and reports the first reason that applies; an empty reason keeps the job. For places,
 * locationPrefs() builds the filter, and outside() asks judge() about the location and turns to
 * the title when the location settles nothing. Both steps use placesOK() to compare places with
 * the preferences.
 */
#include "ats/text/prefilter.h"

#include <algorithm>

#include "ats/text/norm_text.h"
#include "ats/text/normalize.h"
#include "ats/text/target_roles.h"
#include "ats/text/text_table.h"
#include "ats/text/work_mode.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// Boards whose listings drop closed postings, so their dates never make a
// posting stale.
constexpr std::string_view kFreshSources[] = {
    "greenhouse", "lever",  "ashby",     "workable", "workday",        "smartrecruiters",
    "recruitee",  "gupy",   "solides",   "manual",   "himalayas",      "jobicy",
    "remoteok",   "weworkremotely", "inhire", "quickin", "recrutei",   "teamtailor"};

// Each matched as the last words of a title piece.
constexpr std::string_view kTalentPoolPhrases[] = {
    " banco de talentos", " banco de talento", " talent community", " talent pool",
    " talent network", " always hiring", " general application", " open application",
    " spontaneous application", " candidatura espontanea", " expression of interest",
    " future opportunities"};

constexpr std::string_view kVagueWords[] = {"multiple", "various",   "location", "locations",
                                            "worldwide", "anywhere", "everywhere", "world",
                                            "global",   "globally",  "flexible", "tbd", "any"};

// Work-mode words the vagueness test looks past.
constexpr std::string_view kModeWords[] = {"remote", "remoto", "hybrid", "hibrido", "onsite",
                                           "on",     "site",   "home",   "based",   "office",
                                           "work",   "from",   "fully",  "in",      "the"};

constexpr auto kStaleAfter = base::Hour * (180 * 24);

const WordSet& freshSources() {
  static const WordSet set(kFreshSources);
  return set;
}
const WordSet& vagueWords() {
  static const WordSet set(kVagueWords);
  return set;
}
const WordSet& modeWords() {
  static const WordSet set(kModeWords);
  return set;
}

bool isTitleSeparator(char32_t r) {
  switch (r) {
    case U'-': case U'\u2013': case U'\u2014': case U'|': case U':': case U',':
    case U'(': case U')': case U'[': case U']': case U'/':
      return true;
    default:
      return false;
  }
}

// ';' and '|' aren't listed, because judge() has already split at them before it calls vague().
bool isLocationSeparator(char32_t r) {
  switch (r) {
    case U'-': case U'\u2013': case U'\u2014': case U',': case U'/': case U'(': case U')':
      return true;
    default:
      return false;
  }
}

bool isPlaceListSeparator(char32_t r) { return r == U';' || r == U'|'; }

// Whether a normalised company matches a normalised excluded name: the same,
// or one of them the other followed by more words.
bool sameCompany(std::string_view company, std::string_view excluded) {
  // The space test keeps the match on whole words: "acme" covers "acme labs" but not "acmeco". The
  // length test comes first so that longer[shorter.size()] is in range.
  auto extends = [](std::string_view longer, std::string_view shorter) {
    return longer.size() > shorter.size() && longer.starts_with(shorter) &&
           longer[shorter.size()] == ' ';
  };
  return company == excluded || extends(company, excluded) || extends(excluded, company);
}

}  // namespace

bool stale(const base::Time& now, const jobs::Job& job) {
  // A zero time means unknown, and an unknown age isn't held against the job.
  if (now.IsZero() || job.PostedAt.IsZero()) return false;
  if (freshSources().Contains(job.Source)) return false;
  // An age of exactly 180 days still passes.
  return now.Sub(job.PostedAt) > kStaleAfter;
}

bool talentPool(std::string_view title) {
  for (const std::string& piece : base::FieldsFunc(title, isTitleSeparator)) {
    // The added space lets a phrase match at the very start of a piece. "Engineer - Talent Pool"
    // yields the piece " talent pool" and matches; "Talent Pool Manager" ends in another word and
    // doesn't.
    std::string text = " " + normText(piece);
    for (std::string_view phrase : kTalentPoolPhrases) {
      if (text.ends_with(phrase)) return true;
    }
  }
  return false;
}

bool workModeOK(std::string_view preference, std::string_view job_mode) {
  // Just the preference is normalised; job_mode is compared as given. The allowances below don't
  // chain: onsite accepts hybrid and hybrid accepts remote, but onsite rejects remote.
  std::string p = NormalizeWorkMode(preference);
  if (p == "unknown") return true;
  if (job_mode.empty() || job_mode == "unknown") return true;
  if (p == job_mode) return true;
  if (p == "hybrid" && job_mode == "remote") return true;
  if (p == "onsite" && job_mode == "hybrid") return true;
  return false;
}

bool vague(std::string_view text) {
  for (const std::string& piece : base::FieldsFunc(text, isLocationSeparator)) {
    // left records that a word other than a work mode was seen. In "Remote - Worldwide" the first
    // piece leaves nothing and doesn't count, while the second makes the text vague; "Remote"
    // alone is not vague.
    bool left = false, all_vague = true;
    for (const std::string& word : base::Fields(normText(piece))) {
      if (modeWords().Contains(word)) continue;
      left = true;
      if (!vagueWords().Contains(word)) {
        all_vague = false;
        break;
      }
    }
    if (left && all_vague) return true;
  }
  return false;
}

locFilter locationPrefs(const std::vector<std::string>& locations) {
  const placeIndex& places = knownPlaces();
  locFilter f;
  bool unreadable = false;
  int64_t counted = 0;
  for (const std::string& loc : locations) {
    if (base::TrimSpace(loc).empty() || NormalizeWorkMode(loc) == "remote") continue;
    for (const std::string& place : places.direct(loc)) {
      f.want.insert(place);
      // Wanting a city also wants its metro area: "Palo Alto" adds bay area, so jobs in other Bay
      // Area cities pass.
      if (auto it = places.metro.find(place); it != places.metro.end()) f.want.insert(it->second);
    }
    // Asks named(), not direct(), so a preference that yields places through codes alone still
    // counts as unreadable.
    if (places.named(loc, 1).empty()) unreadable = true;
    ++counted;
  }
  // One unreadable preference switches the whole filter off, since jobs in that place couldn't be
  // recognised and would be dropped.
  f.off = unreadable || counted == 0;
  f.up = places.closure(f.want);
  return f;
}

bool locFilter::placesOK(const PlaceSet& set) const {
  const placeIndex& places = knownPlaces();
  // The downward match: a job in Palo Alto fits a wanted bay area because its closure contains it.
  for (const std::string& place : places.closure(set)) {
    if (want.contains(place)) return true;
  }
  // The upward match, for jobs that state just a broad place. With Palo Alto wanted, {united
  // states} has lowest level 2 and is in up, so it passes; {texas, united states} has lowest level
  // 1 and texas isn't in up, so it fails. A city or metro area (level 0) fails outright. The start
  // value 4 lies above the levels in use, so an empty set matches nothing.
  int64_t c = 4;
  for (const std::string& place : set) c = std::min(c, places.levelOf(place));
  if (c <= 0) return false;
  for (const std::string& place : set) {
    if (places.levelOf(place) == c && up.contains(place)) return true;
  }
  return false;
}

// Returns {ok, decided}; ok carries a verdict just when decided is true. One fitting part accepts
// the job at once. If the named places miss, a vague part such as "Anywhere" leaves the matter
// open, and without one the job is rejected. Parts with no known place are ignored.
std::pair<bool, bool> locFilter::judge(std::string_view location) const {
  const placeIndex& places = knownPlaces();
  bool saw_vague = false, saw_named = false;
  for (const std::string& part : base::FieldsFunc(location, isPlaceListSeparator)) {
    if (vague(part)) {
      saw_vague = true;
      continue;
    }
    PlaceSet named = places.direct(part);
    if (named.empty()) continue;
    if (placesOK(named)) return {true, true};
    saw_named = true;
  }
  if (!saw_named) return {true, false};
  return {saw_vague, !saw_vague};
}

std::string locFilter::outside(const jobs::Job& job) const {
  if (off) return "";
  auto [ok, decided] = judge(job.Location);
  if (decided) {
    return ok ? "" : "location " + job.Location + " is outside preferred locations";
  }
  // Reached when the location is undecided; a title that names no place then keeps the job.
  PlaceSet in_title = knownPlaces().inTitle(job.Title);
  if (!in_title.empty() && !placesOK(in_title)) {
    return "title " + job.Title + " names a place outside preferred locations";
  }
  return "";
}

PrefilterResult PrefilterAt(std::vector<jobs::Job> jobs, const profile::Preferences& prefs,
                            const base::Time& now, const Classifier* classifier) {
  std::vector<std::string> excluded;
  for (const std::string& name : prefs.ExcludedCompanies) {
    std::string normal = NormalizeCompany(name);
    if (!normal.empty()) excluded.push_back(std::move(normal));
  }
  const targetRoles roles = newTargetRoles(prefs.TargetRoles, classifier);
  const locFilter locations = locationPrefs(prefs.Locations);

  auto reasonFor = [&](const jobs::Job& job) -> std::string {
    if (!excluded.empty()) {
      std::string company = NormalizeCompany(job.Company);
      if (!company.empty() &&
          std::any_of(excluded.begin(), excluded.end(),
                      [&](const std::string& e) { return sameCompany(company, e); })) {
        return "excluded company: " + job.Company;
      }
    }
    if (talentPool(job.Title)) return "title " + job.Title + " is a talent pool, not an opening";
    if (stale(now, job)) {
      return "posted " + base::FormatDate(job.PostedAt) + ", over six months ago";
    }
    if (!workModeOK(prefs.WorkMode, job.WorkMode)) {
      return "work mode " + job.WorkMode + " conflicts with preference " + prefs.WorkMode;
    }
    if (std::string where = locations.outside(job); !where.empty()) return where;
    if (!roleOK(roles.toks, job.Title) || otherFamily(roles, job.Title, classifier)) {
      return "title " + job.Title + " doesn't match target roles";
    }
    return "";
  };

  PrefilterResult out;
  out.kept.reserve(jobs.size());
  for (jobs::Job& job : jobs) {
    std::string reason = reasonFor(job);
    if (reason.empty()) {
      // The reason is computed before this move, as the job's fields may be gone afterwards. Kept
      // jobs stay in input order; if two rejected jobs share an ID, the later reason replaces the
      // earlier.
      out.kept.push_back(std::move(job));
    } else {
      out.reasons.insert_or_assign(job.ID, std::move(reason));
    }
  }
  return out;
}

}  // namespace kestrova::ats
