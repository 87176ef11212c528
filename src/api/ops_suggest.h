#pragma once
// Help while the user fills in the profile: suggested field values and
// vocabulary look-ups as the user types.
#include <string>
#include <vector>

#include "api/client.h"
#include "base/context.h"
#include "base/errors.h"
#include "profile/profile.h"
#include "tasks/profile_tasks.h"

namespace kestrova::api {

// Deadlines, whatever the client's Timeout: suggestions are worth a wait,
// look-ups while typing are not.
inline constexpr base::Duration kSuggestProfileFieldsTimeout = 90 * base::Second;
inline constexpr base::Duration kVocabularyTimeout = 5 * base::Second;

// Suggested values for the named fields (all fields when none are named).
// The interface language always fills "language".
base::Result<std::vector<tasks::ProfileSuggestion>> SuggestProfileFields(
    const Client& c, const base::Context& ctx, const profile::Profile& p,
    std::vector<std::string> fields);

// Vocabulary entries of one kind that match the typed text: GET
// "/v1/vocabulary?kind=<kind>&q=<query>", both escaped as query components.
base::Result<std::vector<std::string>> Vocabulary(const Client& c, const base::Context& ctx,
                                                  std::string_view kind, std::string_view query);

}  // namespace kestrova::api
