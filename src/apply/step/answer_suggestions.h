#pragma once
// Answer suggestions for a field the user looks at beside a live tab: the
// answer saved for exactly this question, the AI's draft, what the profile
// says, answers saved for similar questions and the usual options of
// common questions, each shaped to fit the field (the option it would
// select, a salary in reais as the site writes it). Also whether a field is
// an open free-text question, holds an AI draft of one, or was left empty
// by a failed AI answer.
//
// Pure functions of their arguments; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apply/answers/records.h"
#include "base/json.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::apply {

inline constexpr std::string_view SuggestSaved = "saved";
inline constexpr std::string_view SuggestDrafted = "drafted";
inline constexpr std::string_view SuggestProfile = "profile";
inline constexpr std::string_view SuggestSimilar = "similar";
inline constexpr std::string_view SuggestCommon = "common";

// One offered answer.
struct Suggestion {
  std::string Value;   // the text to put into the field
  std::string Source;  // "saved", "drafted", "profile", "similar" or "common"
  std::string From;    // left empty here
};
KESTROVA_JSON(Suggestion,
    M("value", &Self::Value),
    M("source", &Self::Source),
    M("from", &Self::From))

// At most `max` answers to offer for the field, best first. An empty
// language lets the interface language decide where the form's own
// wording does not.
std::vector<Suggestion> SuggestIn(int64_t max, std::string_view language, const profile::Profile& p,
                                  const jobs::Job& job, const FieldResult& field);

// The value shaped for the field: the option text (several joined by
// ", ") it selects on a choice field, "" when it fits no option; a salary
// for a text box written as the site expects; else the trimmed value.
// `allow_other` lets a free answer take the field's "Other" option.
std::string suggestionForMode(std::string_view field_intent, std::string_view value, bool allow_other,
                              const control& c, const FieldResult& field);

// The option whose money range holds the amount, or -1.
int64_t chooseAmountRange(std::span<const std::string> options, double amount);

// A salary in reais written as ‘R$ 5.000’, unless the label wants digits
// only, the value names another currency or no amount, or already says
// "R$".
std::string salaryText(std::string_view value, std::string_view label);

// Whether the field is an open free-text question.
bool FreeText(const FieldResult& field);
// Whether the field holds an AI draft of an open question.
bool Drafted(const FieldResult& field);
// Whether the AI was asked, failed and left the field empty.
bool DraftFailed(const FieldResult& field);

}  // namespace kestrova::apply
