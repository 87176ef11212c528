#pragma once
// Vacancies reserved for people with disabilities (in Brazil "PCD", pessoa
// com deficiência) told apart from postings that only welcome them, and the
// doubts that make auto mode wait for the user: an exclusive posting for a
// user who never said whether they have a disability, or a posting that
// never says where it hires.
//
// Expressions are compiled when the program starts; every function is pure
// and may run on any thread.
#include <span>
#include <string>
#include <string_view>

#include "ats/text/prefilter.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::ats {

// The verdicts.
inline constexpr std::string_view PCDExclusive = "exclusive";
inline constexpr std::string_view PCDInclusive = "inclusive";

// The doubts.
inline constexpr std::string_view DoubtPCD = "pcd";
inline constexpr std::string_view DoubtWhere = "where";

// The expression (RE2 syntax, no flags) naming people with disabilities, in
// Portuguese, Spanish and English; the affirmative-action reading names the
// group with it as well.
inline constexpr std::string_view disabilityTerm =
    R"((?:pcds?|pessoas?\s+com\s+defici[eê]ncias?|personas?\s+con\s+discapacidad(?:es)?|people\s+with\s+disabilit(?:y|ies)|persons?\s+with\s+disabilit(?:y|ies)|candidates?\s+with\s+disabilit(?:y|ies)|disabled\s+(?:people|candidates|persons)))";

// Every text the disability term matches holds one of these, lower-cased.
inline constexpr std::string_view disabilityStems[] = {"pcd", "defici", "discapacidad",
                                                       "disabilit", "disabled"};

// The quick test before any expression runs: the lower-cased text holds one
// of the stems, or a character that case-insensitive matching reads as "s"
// or "k" (U+017F, U+212A), which the stems alone would miss.
bool hasStem(std::string_view text, std::span<const std::string_view> stems);

// "exclusive" when the posting is reserved for people with disabilities,
// "inclusive" when it mentions them without reserving it, "" when it says
// nothing about them.
std::string PCDPosting(const jobs::Job& job);

// Whether one sentence reserves the posting for people with disabilities
// (and no other group, and not only about the medical report they bring).
bool reserves(std::string_view sentence);

// "pcd" for an exclusive posting when the PCD preference is unanswered;
// "where" when the preferred locations are usable and the posting never
// says where it hires; else "".
std::string EligibilityDoubt(const jobs::Job& job, const profile::Preferences& prefs);

// Whether a posting says where it hires in terms the filter can judge: its
// location decides, reads as worldwide, its title names a place, its text
// demands residence in a known place, or a sentence says "anywhere" or
// names fitting places as its location.
bool statesWhere(const locFilter& filter, const jobs::Job& job);

}  // namespace kestrova::ats
