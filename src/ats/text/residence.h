#pragma once
// Where a posting's text says the employer hires ("must be based in the
// United States", "somente para candidatos residentes no Brasil", "EU
// only"), and the one requirements check that runs every demand of a
// posting against the user's profile in a fixed order: languages,
// disability-only postings, hidden exclusive postings, residence.
//
// Expressions are compiled when the program starts; every function is pure
// and may run on any thread. Text that cannot be read gives no reason.
#include <string>
#include <string_view>
#include <vector>

#include "ats/text/prefilter.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::ats {

// "U.S.A." -> "USA", "U.S." -> "US", "U.K." -> "UK", "e.g." -> "eg",
// "i.e." -> "ie", so that their dots do not end sentences. Applied before
// any posting text is read for requirements.
std::string rewriteAbbreviations(std::string_view text);

// The sentences of a description: split at runs of ".", ";", "!", "?"
// followed by white space or the end, at line breaks and at "•". The
// residence, disability and affirmative-action readers share it.
std::vector<std::string> splitSentences(std::string_view text);
// The same pieces as views into the text.
std::vector<std::string_view> sentenceViews(std::string_view text);

// The first requirement reason of a posting for this profile, or "".
std::string RequirementsReason(const jobs::Job& job, const profile::Profile& p);

// "only open to candidates in " and the first residence place of the
// description that lies outside the preferred locations, or "".
std::string residenceReason(std::string_view description, const profile::Preferences& prefs);

// The residence places a description demands, in its own wording, in the
// order found. Conditional, negated, optional and pay sentences are passed
// over.
std::vector<std::string> residencePlaces(std::string_view description);

// The place at the start of a text, cleaned up: "the United States or
// Canada to apply" -> "United States or Canada"; "" when the text names a
// time zone ("Brazilian time zone") or nothing.
std::string placeAfter(std::string_view text);

// Whether a sentence with an "... only" phrase is about where candidates
// live ("Remote - US only") rather than a benefit ("US visa sponsorship
// only") or customers. s3 is the sentence's normText, padded.
bool onlyAboutResidence(std::string_view s2, std::string_view s3);

// Whether the prefilter's location rule would set aside a posting located
// at that place; never when the location filter is off.
bool outsideLocations(std::string_view place, const profile::Preferences& prefs);

// Whether a location field names a country, state, city or metro area the
// user wants.
bool namesPreferredPlace(std::string_view location, const profile::Preferences& prefs);

}  // namespace kestrova::ats
