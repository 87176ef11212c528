#pragma once
// Remembered answers: when the user applies to several jobs at once, an
// answer typed on one tab is carried to the same question on the others.
// Whether it belongs in a field of another tab, how sure that is and what
// to put there (the answer shaped for the field) is decided here. Answers
// true in one place only travel with care: a salary only to a field in the
// same currency, work authorization and sponsorship only to a question
// about the same country, having worked for the company only to the same
// employer.
//
// Pure functions; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "apply/answers/records.h"
#include "jobs/job.h"

namespace kestrova::apply {

// How sure a remembered answer belongs in a field.
inline constexpr int64_t rememberedNone = 0;
inline constexpr int64_t rememberedLikely = 1;  // likely the same question
inline constexpr int64_t rememberedSame = 2;    // the same question

// The value to put into the field and the confidence; no match gives an
// empty value and rememberedNone.
std::pair<std::string, int64_t> MatchRemembered(const LearnedAnswer& answer, const FieldResult& field,
                                                const jobs::Job& job);

// Whether the answer's scope (currency, country or company) is the
// field's, for the intent; intents without a scope always agree.
bool scopeAgrees(std::string_view field_intent, std::string_view from, std::string_view to,
                 const LearnedAnswer& answer, const FieldResult& field, const jobs::Job& job);

}  // namespace kestrova::apply
