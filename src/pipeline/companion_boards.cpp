/*
 * Finds further job boards from the user's enabled Google Jobs searches and profile.
 * companionBoards looks the searches up in a given map, while remoteCompanions works out boards
 * from roles and countries once the profile or a search asks for remote work; withRemoteCompanions
 * appends those to a list. Source and slug together identify a board, and the first one seen
 * stays.
 */
#include "pipeline/companion_boards.h"

#include <set>

#include "ats/boards/google_jobs.h"
#include "ats/boards/remote.h"
#include "ats/boards/search_keys.h"
#include "ats/text/countries.h"
#include "ats/text/target_roles.h"
#include "base/text.h"

namespace kestrova::pipeline {

namespace {

std::string companionKey(std::string_view source, std::string_view slug) {
  return std::string(source) + ":" + std::string(slug);
}

// Compares whole words in any case: "Remoto" counts, "remote-first" does not.
bool remoteWord(std::string_view w) {
  std::string l = base::ToLower(w);
  return l == "remote" || l == "remoto" || l == "remota" || l == "remotely";
}

// The parsed enabled Google Jobs searches, in settings order.
std::vector<ats::GoogleJobsSearch> enabledSearches(const Settings& s) {
  std::vector<ats::GoogleJobsSearch> out;
  for (const BoardSetting& b : s.Boards.value_or(std::vector<BoardSetting>{})) {
    if (b.Source != "google_jobs" || !b.Enabled) continue;
    // A slug that does not parse is passed over without an error.
    auto search = ats::ParseGoogleJobsSearch(b.Slug);
    if (search) out.push_back(std::move(*search));
  }
  return out;
}

}  // namespace

std::vector<std::string> companionSearches(const Settings& s) {
  std::vector<std::string> out;
  // The slug is rebuilt from the parsed search, so the keys of the companions map must have that
  // form, not the user's spelling.
  for (const ats::GoogleJobsSearch& search : enabledSearches(s)) out.push_back(search.Slug());
  return out;
}

std::vector<Board> companionBoards(const Companions& companions, const Settings& s) {
  std::vector<Board> gupy;
  std::vector<Board> others;
  std::set<std::string> taken;
  for (const std::string& slug : companionSearches(s)) {
    auto it = companions.find(slug);
    if (it == companions.end()) continue;
    for (const jobs::Board& b : it->second) {
      if (!taken.insert(companionKey(b.Source, b.Slug)).second) continue;
      (b.Source == "gupy" ? gupy : others).push_back(Board{b.Source, b.Slug, b.Company});
    }
  }
  // Gupy boards go first; within both groups the order of the searches is kept.
  gupy.insert(gupy.end(), others.begin(), others.end());
  return gupy;
}

std::vector<Board> remoteCompanions(const std::vector<std::string>& families,
                                    const ats::Classifier* classifier, const Settings& s,
                                    const profile::Profile& p) {
  const profile::Preferences& pr = p.Preferences;
  bool remote = ats::ProfileRemote(pr.WorkMode, pr.Locations);
  std::vector<std::string> profileCountries = ats::ProfileCountries(p.Basics.Location, pr.Locations);
  std::vector<std::string> searchRoles;
  std::vector<std::string> searchCountries;
  for (const ats::GoogleJobsSearch& search : enabledSearches(s)) {
    ats::CanonicalSearch c = ats::CanonicalizeSearch(search);
    if (!c.Remote) continue;
    std::vector<std::string> words;
    // "remote data engineer" gives the role "data engineer". A search for "remote" alone gives no
    // role, but its country still counts.
    for (std::string& w : base::Fields(search.Q)) {
      if (!remoteWord(w)) words.push_back(std::move(w));
    }
    std::string role = base::Join(words, " ");
    if (!role.empty()) searchRoles.push_back(std::move(role));
    if (!c.Country.empty() &&
        std::find(searchCountries.begin(), searchCountries.end(), c.Country) ==
            searchCountries.end()) {
      searchCountries.push_back(c.Country);
    }
  }
  // A profile that is not remote needs at least one remote search with a role left in it.
  if (!remote && searchRoles.empty()) return {};
  std::vector<std::string> roles;
  for (const std::string& r : pr.TargetRoles) {
    std::string t = base::CollapseSpace(r);
    if (!t.empty()) roles.push_back(std::move(t));
  }
  // The user's target roles win, then those of the searches. The classifier is asked only for a
  // remote profile when both are empty.
  if (roles.empty()) roles = searchRoles;
  if (roles.empty()) roles = ats::ProfileRoles(classifier, p);
  // Search countries stand in only when the profile has none; the two are not merged.
  const std::vector<std::string>& countries =
      profileCountries.empty() ? searchCountries : profileCountries;
  std::vector<Board> out;
  for (const jobs::Board& b : ats::RemoteBoards(roles, countries, families)) {
    out.push_back(Board{b.Source, b.Slug, b.Company});
  }
  return out;
}

std::vector<Board> withRemoteCompanions(std::vector<Board> boards,
                                        const std::vector<std::string>& families,
                                        const ats::Classifier* classifier, const Settings& s,
                                        const profile::Profile& p) {
  std::set<std::string> taken;
  // Boards already listed are entered first, so they keep their place and a companion with the
  // same key is dropped.
  for (const Board& b : boards) taken.insert(companionKey(b.Source, b.Slug));
  for (Board& b : remoteCompanions(families, classifier, s, p)) {
    if (taken.insert(companionKey(b.Source, b.Slug)).second) boards.push_back(std::move(b));
  }
  return boards;
}

}  // namespace kestrova::pipeline
