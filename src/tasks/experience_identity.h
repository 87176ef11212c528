#pragma once
// The identity of one version of a profile role, so that an experience
// edit proposed by the backend is applied later only to the role it was
// made for.
//
// An experience key is 64 lower-case hex digits: the SHA-256 of a compact
// JSON array — ["source", id, company id] for a role with an id, else
// [company id, company, title, location, start, end, current]. Highlights
// and skills are not part of it, so editing them keeps the key; editing any
// other listed field (or the role gaining an id) changes it, and edits
// bound before then no longer resolve.
#include <optional>
#include <string>
#include <vector>

#include "profile/profile.h"
#include "tasks/linkedin.h"

namespace kestrova::tasks {

std::string ExperienceKey(const profile::Experience& role);

// Binds each edit to the role its Index names: first clears ExperienceID
// and Target; then, when Index is a position in roles and that role's
// Company equals the edit's Company byte for byte, sets Target to a copy of
// the role without highlights and skills and ExperienceID to its key.
void BindExperienceEdits(std::vector<ExperienceEdit>& edits,
                         const std::vector<profile::Experience>& roles);

// The role a bound edit belongs to: found only when the edit has a Target
// and an ExperienceID that is the Target's key, and exactly one role of
// roles has that key.
std::optional<profile::Experience> ResolveExperience(const std::vector<profile::Experience>& roles,
                                                     const ExperienceEdit& edit);

}  // namespace kestrova::tasks
