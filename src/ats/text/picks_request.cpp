/*
 * Reads a const profile once: roles, headline, skills and titles are copied over, while the
 * countries and the remote flag are worked out from place texts and the work mode.
 */
#include "ats/text/picks_request.h"

#include "ats/text/countries.h"

namespace kestrova::ats {

PicksRequest PicksRequestFor(const profile::Profile& p) {
  PicksRequest r;
  r.TargetRoles = p.Preferences.TargetRoles;
  r.Headline = p.Basics.Headline;
  r.Skills = p.Skills;
  for (size_t i = 0; i < p.Experience.size() && i < 2; ++i) r.Titles.push_back(p.Experience[i].Title);
  r.Countries = ProfileCountries(p.Basics.Location, p.Preferences.Locations);
  r.Remote = ProfileRemote(p.Preferences.WorkMode, p.Preferences.Locations);
  return r;
}

}  // namespace kestrova::ats
