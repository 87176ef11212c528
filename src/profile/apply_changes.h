#pragma once
// Applying the user's verdicts on a résumé import's change list.
//
// ApplyChanges works on a copy of the working profile: every accepted or
// edited change is applied to the copy, everything else is skipped without
// complaint (a rejected change, a change without a decision, an empty edit,
// a change whose role, school or highlight no longer exists). Removals and
// additions inside a role are collected first and applied at the end, so
// the order of the decisions never shifts an index another change relies
// on.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "profile/diff.h"
#include "profile/profile.h"

namespace kestrova::profile {

// The user's verdict on one change.
struct Decision {
  std::string ID;      // the Change's ID
  std::string Action;  // "accept", "edit" or "reject"
  std::string Value;   // for "edit": the value replacing the proposed one
  std::optional<profile::Dates> Dates;  // for "edit" of a date change
};
KESTROVA_JSON(Decision,
    M("id", &Self::ID),
    M("action", &Self::Action),
    M("value", &Self::Value, OmitEmpty),
    M("dates", &Self::Dates, OmitEmpty))

inline constexpr std::string_view kActionAccept = "accept";
inline constexpr std::string_view kActionEdit = "edit";
inline constexpr std::string_view kActionReject = "reject";

// The new profile and the number of changes that took effect. changes must
// be the list DiffResume gave (with its scopes and targets); working is the
// merged working profile now. Neither input is changed and the result
// shares nothing with them. Roles come back in sortExperience order.
std::pair<Profile, int64_t> ApplyChanges(const std::vector<Change>& changes,
                                         const std::vector<Decision>& decisions,
                                         const Profile& working);

// Change ID -> decision; the later of two decisions with one ID wins.
std::map<std::string, Decision> decisionsByID(const std::vector<Decision>& decisions);

// A copy holding exactly what the profile holds after a trip through its
// JSON form.
Profile cloneProfile(const Profile& p);

// A copy of the role with its own lists.
Experience cloneRole(const Experience& role);

// Sets the basics field "name", "email", "phone", "location", "headline" or
// "summary"; false (nothing changed) for any other name.
bool setBasic(Basics& basics, std::string_view field, std::string value);

}  // namespace kestrova::profile
