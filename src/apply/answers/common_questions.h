#pragma once
// The screening questions nearly every application asks (where the user
// lives, whether they may work in each country they aim at, salary in each
// relevant currency, notice period, relocation, travel, work modes,
// language levels, education, driving licence, how they heard of jobs,
// relatives at the company, data consent), answered where the profile or
// the saved answers allow, so that a new user answers them once before any
// form is filled. The answers come back as saved answers under the same
// keys, or as edits of the profile field a question is bound to.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "profile/profile.h"

namespace kestrova::apply {

// One common question. Options is always a list, empty when none.
struct CommonQuestion {
  std::string Key;       // the answer key the answer is saved under
  std::string Question;  // the text shown
  std::string Input;     // "text", "yesno", "amount" or "choice"
  std::vector<std::string> Options;
  // The profile field the answer edits instead of a saved answer:
  // "location", "salary", "noticePeriod", "language", or "".
  std::string Bind;
  std::string Language;  // a language question's language, as the profile writes it
  std::string Currency;  // a salary question's currency code
  std::string Value;      // the current answer
  std::string Suggested;  // what the program would answer by itself
  std::string Offer;      // an answer offered for an empty question
  std::string OfferID;    // always empty here
};
KESTROVA_JSON(CommonQuestion,
    M("key", &Self::Key),
    M("question", &Self::Question),
    M("input", &Self::Input),
    M("options", &Self::Options),
    M("bind", &Self::Bind),
    M("language", &Self::Language),
    M("currency", &Self::Currency),
    M("value", &Self::Value),
    M("suggested", &Self::Suggested),
    M("offer", &Self::Offer),
    M("offerId", &Self::OfferID))

struct CommonQuestions {
  std::vector<CommonQuestion> Questions;
  int64_t Left = 0;  // questions whose value is empty
};
KESTROVA_JSON(CommonQuestions,
    M("questions", &Self::Questions),
    M("left", &Self::Left))

// The common questions for a profile, in a fixed order. The first
// question's text follows the interface language; the others are English.
CommonQuestions Common(const profile::Profile& p);

// Whether the user's own preferences already say they would move: an
// on-site or hybrid work mode with a preferred location abroad, or in
// another place of the home country than the one they live in.
bool impliesRelocation(const profile::Profile& p);

}  // namespace kestrova::apply
