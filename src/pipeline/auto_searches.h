#pragma once
// Google Jobs searches made from the user's own profile: the target roles
// crossed with the places the user wants to work in, plus remote searches
// for a remote-minded user. They live in the settings' board list as
// automatic "google_jobs" boards and are rebuilt only when the query list
// changes.
#include <optional>
#include <string>
#include <vector>

#include "pipeline/settings.h"
#include "profile/profile.h"

namespace kestrova::pipeline {

inline constexpr size_t kAutoSearches = 6;
inline constexpr int64_t kAutoSearchPages = 2;

struct autoQuery {
  std::string role;
  std::string location;  // empty for a remote query
  std::string gl;
  bool remote = false;
};

// A Google Jobs search's identity regardless of letter case and page count;
// "invalid:" and the slug when it does not read.
std::string searchKey(const std::string& slug);

std::vector<autoQuery> autoQueries(const profile::Profile& p);
// At most six new, valid automatic searches, none repeating a user's own.
std::vector<BoardSetting> makeAutoSearches(const profile::Profile& p, const Settings& s);
// 16 hex digits naming the query list the searches are made from.
std::string autoSearchKey(const profile::Profile& p, const Settings& s);
// The settings with their automatic searches rebuilt and the key set, or
// nullopt when the key is unchanged.
std::optional<Settings> withAutoSearches(const profile::Profile& p, Settings s);

}  // namespace kestrova::pipeline
