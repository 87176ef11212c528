#pragma once
// Postings reserved for, aimed at or welcoming affirmative-action groups
// (people with disabilities, women, Black, Indigenous and LGBTQIA+ people,
// people over 50).
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::ats {

// The verdict kinds.
inline constexpr std::string_view AffirmativeExclusive = "exclusive";
inline constexpr std::string_view AffirmativeInclusive = "inclusive";
inline constexpr std::string_view AffirmativeAmbiguous = "ambiguous";

// The group keys in their fixed order: "pcd", "women", "black",
// "indigenous", "lgbtqia", "over50".
std::span<const std::string_view> affirmativeGroups();

// Whether the posting (title and description) is reserved for ("exclusive"),
// aimed at or ambiguously reserved for ("ambiguous"), or welcomes
// ("inclusive") such groups, with the groups in table order; an empty kind
// and no groups when it names none. Pure; any thread.
std::pair<std::string, std::vector<std::string>> AffirmativePosting(const jobs::Job& job);

// Group keys in table order; a key outside the table sorts first.
std::vector<std::string> sortedGroups(std::vector<std::string> groups);

// "exclusive posting for " and the groups' labels joined with ", " (a key
// outside the table keeps its key).
std::string reasonAffirmative(std::span<const std::string> groups);

// With HideExclusive set in the preferences, the reason sentence that
// sets aside a posting exclusive to groups of which at least one is not
// "pcd"; otherwise "". Disability-only postings are judged by the PCD
// preference, never here.
std::string ExclusiveVisibilityReason(const jobs::Job& job, const profile::Preferences& prefs);

}  // namespace kestrova::ats
