#pragma once
// The LinkedIn profile suggestions: the latest set (a new headline and about
// text with explanations, skills to add, experience edits, notes) kept as
// one JSON document under "linkedin.suggestions", and the user's progress
// through each set in linkedin_applied: which items were applied, and
// whether by hand ("manual") or with the in-app assistant ("assist").
//
// Sets and item keys are opaque here: callers name a set by its creation
// time as text and an item by a key of their own. Marks are kept per set,
// so a new set starts with nothing applied; marks of earlier sets are never
// removed, they only stop being asked for.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/store.h"
#include "tasks/linkedin.h"

namespace kestrova::store {

inline constexpr std::string_view kLinkedInSuggestionsKey = "linkedin.suggestions";

// A role the caller reports as ambiguous.
struct AmbiguousRole {
  std::string Source;
  std::string Company;
  std::string Title;
};
KESTROVA_JSON(AmbiguousRole,
              M("source", &Self::Source),
              M("company", &Self::Company),
              M("title", &Self::Title))

// A summary of the LinkedIn profile reading a set was made from.
struct BaselineSummary {
  std::string Headline;
  std::string About;
  std::vector<std::string> Positions;
};
KESTROVA_JSON(BaselineSummary,
              M("headline", &Self::Headline),
              M("about", &Self::About),
              M("positions", &Self::Positions))

// One set of suggestions: the backend's answer as it came, and what the
// store adds to it. Stored flat, the answer's members first. The four lists
// (the answer's three and Ambiguous) are always written as lists ([] when
// empty) and read back empty when the document has null or lacks them.
struct LinkedInSuggestions {
  tasks::OptimizeLinkedInResponse OptimizeLinkedInResponse;
  base::Time CreatedAt;      // when the set was made
  std::string BaselineHash;  // the caller's digest of the profile reading used
  std::vector<AmbiguousRole> Ambiguous;
  std::optional<BaselineSummary> Baseline;
};
KESTROVA_JSON(LinkedInSuggestions,
              Embed(&Self::OptimizeLinkedInResponse),
              M("createdAt", &Self::CreatedAt),
              M("baselineHash", &Self::BaselineHash),
              M("ambiguous", &Self::Ambiguous),
              M("baseline", &Self::Baseline, OmitEmpty))

// One applied item of a set.
struct AppliedSuggestion {
  std::string Key;         // the caller's item key
  std::string Via;         // "assist" or "manual"
  base::Time AppliedAt;
};
KESTROVA_JSON(AppliedSuggestion,
              M("key", &Self::Key),
              M("via", &Self::Via),
              M("appliedAt", &Self::AppliedAt))

// Replaces the stored set.
base::Status SaveLinkedInSuggestions(Store& s, const LinkedInSuggestions& suggestions);
// The stored set (named Get… because the record has the operation's name);
// nullopt, and no error, when none was ever saved. A stored document that
// does not decode fails with "app_state linkedin.suggestions: <error>".
base::Result<std::optional<LinkedInSuggestions>> GetLinkedInSuggestions(Store& s);

// Marks the item of the set applied, after checking the via (checkVia of
// store/outreach.h); an item already marked keeps its first via and time.
base::Status SetSuggestionApplied(Store& s, std::string_view set, std::string_view key,
                                  std::string_view via, const base::Time& at);
// Removes the item's mark; no error when there is none.
base::Status ClearSuggestionApplied(Store& s, std::string_view set, std::string_view key);
// The set's marks by applied time, then key; empty when none.
base::Result<std::vector<AppliedSuggestion>> AppliedSuggestions(Store& s, std::string_view set);

}  // namespace kestrova::store
