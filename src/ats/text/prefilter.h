#pragma once
// The prefilter: the first and cheapest screen of freshly read postings.
// It keeps the postings worth scoring and sets the others aside, each with
// one short English sentence saying why (the set-aside labels read these
// sentences back, so their shapes must not change). The rules are pure
// functions of the posting, the preferences, the time and the optional
// title classifier; they never fail, and missing data keeps a posting.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ats/text/places.h"
#include "ats/text/title_families.h"
#include "base/time.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::ats {

// The compiled location preference.
class locFilter {
 public:
  // The filter lets every posting through.
  bool off = true;
  // Every place a preferred location names, and the metro area of each.
  PlaceSet want;
  // want closed upward: with every region, country and state containing it.
  PlaceSet up;

  // The location reason for a posting ("location ... is outside preferred
  // locations", "title ... names a place outside preferred locations"), or
  // "" when it passes.
  std::string outside(const jobs::Job& job) const;
  // {ok, decided} for a location text, read part by part (";" and "|"): a
  // fitting named place decides ok at once; named places that do not fit
  // decide against only when no part is vague.
  std::pair<bool, bool> judge(std::string_view location) const;
  // Whether a set of canonical places fits: some place or its container is
  // wanted, or the most specific level of the set (country, state) holds a
  // place containing a wanted one. A set holding a city never fits that way.
  bool placesOK(const PlaceSet& places) const;
};

// Builds the filter from the preferred locations. Blank ones and work modes
// ("Remote") are skipped; one that names no place at all, or having none
// left, switches the filter off rather than risk wrong rejections.
locFilter locationPrefs(const std::vector<std::string>& locations);

// What the prefilter keeps, in input order, and the reason sentence of each
// job set aside, by job ID.
struct PrefilterResult {
  std::vector<jobs::Job> kept;
  std::map<std::string, std::string> reasons;
};

// Applies the rules in order (excluded company, talent pool, stale, work
// mode, location, role); the first that fails gives the job's reason. A zero
// `now` switches the staleness rule off; classifier may be nullptr. Reads
// ExcludedCompanies, WorkMode, Locations and TargetRoles of the preferences.
PrefilterResult PrefilterAt(std::vector<jobs::Job> jobs, const profile::Preferences& prefs,
                            const base::Time& now, const Classifier* classifier);

// Older than 180 days at `now`, from a source whose postings can go stale
// ("google_jobs", "linkedin" and unknown sources); never for a zero time.
bool stale(const base::Time& now, const jobs::Job& job);

// Whether a title announces a talent pool ("Banco de Talentos - TI", "Join
// our talent pool") rather than an opening ("Talent Pool Manager").
bool talentPool(std::string_view title);

// Whether a posting's mode (as stored) suits the preferred one: remote
// accepts remote, hybrid accepts hybrid and remote, onsite accepts onsite
// and hybrid; an unknown mode on either side passes.
bool workModeOK(std::string_view preference, std::string_view job_mode);

// Whether a piece of location text says nothing about a place ("Remote -
// Anywhere", "Multiple Locations"; not "Remote", not "Anywhere in Brazil").
bool vague(std::string_view text);

}  // namespace kestrova::ats
