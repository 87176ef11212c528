#pragma once
// Import counts and contact sources: two small reports about imports for
// the user interface.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "profile/merge.h"
#include "profile/profile.h"

namespace kestrova::profile {

// What an import added to the working profile. Every key is always written.
struct ImportDiff {
  int64_t Roles = 0;       // roles of the new profile that are not roles of the old one
  int64_t Highlights = 0;  // new role highlights
  int64_t Skills = 0;      // new skills of the person (not of a role)
  int64_t Education = 0;   // new schools
  int64_t Links = 0;       // new links
  int64_t Details = 0;     // basics fields that were blank and are now filled
  int64_t Languages = 0;   // new languages
  int64_t Certs = 0;       // new certifications

  friend bool operator==(const ImportDiff&, const ImportDiff&) = default;
};
KESTROVA_JSON(ImportDiff,
    M("roles", &Self::Roles),
    M("highlights", &Self::Highlights),
    M("skills", &Self::Skills),
    M("education", &Self::Education),
    M("links", &Self::Links),
    M("details", &Self::Details),
    M("languages", &Self::Languages),
    M("certifications", &Self::Certs))

// What the merged working profile gained from before an import was stored
// (old) to after (new). Roles and schools are matched as the merge matches
// them; a highlight counts as old only when it is an exact repeat under
// norm of one of the matched role's highlights.
ImportDiff Added(const Profile& old_profile, const Profile& new_profile);

// The contact field keys.
inline constexpr std::string_view kContactName = "basics.name";
inline constexpr std::string_view kContactEmail = "basics.email";
inline constexpr std::string_view kContactPhone = "basics.phone";
inline constexpr std::string_view kContactLocation = "basics.location";

// Contact field key -> the imported source credited with the merged value:
// the first of "resume", "linkedin", "account" whose layer holds the same
// value under norm. The user layer is never credited; a field with an empty
// merged value or that no imported layer holds gets no entry.
std::map<std::string, Source> ContactSources(const Layers& layers, const Profile& merged);

// The set of norm forms of the entries' keys.
template <class T>
std::set<std::string> keySet(const std::vector<T>& list,
                             const std::function<std::string(const T&)>& key) {
  std::set<std::string> out;
  for (const T& e : list) out.insert(norm(key(e)));
  return out;
}

// How many distinct, non-empty norm forms of the entries' keys are not in
// the set.
template <class T>
int64_t countNew(const std::set<std::string>& set, const std::vector<T>& list,
                 const std::function<std::string(const T&)>& key) {
  std::set<std::string> fresh;
  for (const T& e : list) {
    std::string n = norm(key(e));
    if (!n.empty() && !set.contains(n)) fresh.insert(std::move(n));
  }
  return static_cast<int64_t>(fresh.size());
}

}  // namespace kestrova::profile
