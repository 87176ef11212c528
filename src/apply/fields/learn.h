#pragma once
// Learning the user's answers: an answer the user gave to a form question
// is written back into the profile so that the next form does not ask
// again. Each answer goes where it belongs: a field of the profile (name,
// e-mail, phone, location, a link, the salary, the notice period, the work
// authorization, a language level), a saved answer under an answer key,
// possibly scoped by a country, currency, company or job, or a saved answer
// under the question's own key. Some answers are refused.
//
// Pure functions over read-only tables; any thread. Two learners on the
// same stored profile are kept apart by the caller.
#include <string>
#include <utility>
#include <vector>

#include "apply/answers/records.h"
#include "profile/profile.h"

namespace kestrova::apply {

// Where one learned answer went.
inline constexpr std::string_view LearnedProfile = "profile";
inline constexpr std::string_view LearnedAnswerKey = "answer_key";
inline constexpr std::string_view LearnedQuestion = "question";
inline constexpr std::string_view NotLearned = "not_learned";

// The profile with the answers learned in order (a later answer sees what
// an earlier one wrote), and one result per answer. The given profile is
// not changed.
std::pair<profile::Profile, std::vector<std::string>> Learn(const profile::Profile& p,
                                                            const std::vector<LearnedAnswer>& answers);

// The key an answer learned under its own question (LearnedQuestion) is
// saved under in the profile's answers.
std::string LearnedQuestionKey(const LearnedAnswer& a);

// Whether an answer typed on a live page is of a kind worth learning for
// other forms (salary, travel, sponsorship, notice, language and education
// levels, authorization, consent; relocation and referral questions only
// when they are not about one posting or one person).
bool ReusablePageAnswer(const LearnedAnswer& a);

}  // namespace kestrova::apply
