#pragma once
// The answer resolver answers a classified field from what is known about
// the applicant, without asking anyone: the answers the user saved in the
// answer bank, the profile, and the built-in default answers. One is made
// per use (an application run, a common-questions list, an inbox or
// suggestion pass) from an Applicant; it never writes, and it is used by one
// thread at a time.
//
// A value comes with its source: "answer_bank" (a saved answer), "profile"
// (the profile, a suggestion drawn from it, or a profile-derived default)
// or "default" (a built-in stock answer). No value is an empty value with an
// empty source.
//
// The answer-bank lookups by wording (bankExact, bankMatch) are described
// with questionTokens in bank_match.h.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apply/answers/records.h"
#include "profile/profile.h"

namespace kestrova::apply {

inline constexpr std::string_view SourceAnswerBank = "answer_bank";
inline constexpr std::string_view SourceProfile = "profile";
inline constexpr std::string_view SourceDefault = "default";

// A value and where it came from.
struct sourced {
  std::string value;
  std::string source;
  bool empty() const { return value.empty(); }
};

// How the value of one intent is found.
struct valueRule {
  std::string_view key;                       // the intent's answer key, or ""
  std::string (*prof)(const Applicant&) = nullptr;  // a reader of the profile
  bool fixed = false;  // its default is a built-in stock answer ("default")
  bool noLLM = false;  // a fact only the applicant can give: never asked of the AI
                       // nor taken from a loose match of the answer bank
};

// The value rule of an intent; nullptr for `ignore`, `cover_letter_file`,
// `resume`, the empty intent and any other text.
const valueRule* valueRuleOf(std::string_view field_intent);
// The number of intents with a value rule (42).
size_t valueRuleCount();

// The salary answer of a field.
struct salaryValue {
  std::string value;
  std::string source;
  bool inCurrency = false;  // in the currency the field asks for, or none is asked
};

class resolver {
 public:
  // The value of a field and its source.
  sourced value(std::string_view field_intent, std::string_view label) const;

  // Whether the field's answer depends on a country or on the job's
  // company (the step filler then does not look its label up in the bank).
  bool scoped(std::string_view field_intent, std::string_view label) const;

  // The desired salary for a field, and whether it is in the asked currency.
  salaryValue salary(std::string_view label) const;

  // A saved answer in the bank, trimmed; else the profile's suggestion.
  sourced saved(std::string_view key) const;

  // The built-in or profile-derived default under a key ("" when none).
  std::string defaultOf(std::string_view key) const;

  // The saved answer under an exact key, trimmed, or "".
  std::string explicitOf(std::string_view key) const;

  // One saved answer of the bank as the resolver reads it.
  struct bankAnswer {
    std::string Key;
    std::string Question;
    std::string Answer;
  };
  // Every saved answer with a key that the profile does not compute
  // itself and a non-blank answer, in key order.
  std::vector<bankAnswer> explicitAnswers() const;

  // The answer saved for exactly this question: under the label's question
  // key, else for a question that normalizes to the label's text.
  std::pair<std::string, bool> bankExact(std::string_view label) const;
  // The one answer saved for a question with the same question words
  // (nothing when the matching answers disagree).
  std::pair<std::string, bool> bankMatch(std::string_view label) const;

  const Applicant& app() const { return app_; }
  const std::string& home() const { return home_; }
  const std::string& country() const { return country_; }
  const std::string& currency() const { return currency_; }

 private:
  friend resolver newResolver(Applicant app);

  // One saved answer of the bank.
  struct savedAnswer {
    std::string question;
    std::string answer;
  };
  // What the wording lookups compare, built on first use: every saved
  // answer with a question, but the consent answer.
  struct worded {
    std::string answer;
    std::string normalized;          // the question, normalized
    std::vector<std::string> words;  // its question words
  };
  struct wordingIndex {
    std::vector<worded> entries;  // in key order
    std::map<std::string, size_t, std::less<>> by_normalized;  // the first entry of each text
  };

  sourced byCountry(std::string_view field_intent, std::string_view label) const;
  sourced forJob(std::string_view field_intent) const;
  sourced language(std::string_view label) const;
  sourced workedHere(std::string_view label) const;
  sourced workMode(std::string_view field_intent, std::string_view label) const;
  sourced general(std::string_view field_intent, std::string_view label) const;
  sourced explicitValue(std::string_view key) const;
  const wordingIndex& wordings() const;

  Applicant app_;
  std::map<std::string, savedAnswer, std::less<>> explicit_;  // saved answers by key
  std::set<std::string, std::less<>> declined_;  // equal-opportunity keys saved blank
  std::map<std::string, std::string, std::less<>> defaults_;
  std::string home_;
  std::string country_;
  std::string currency_;
  std::vector<std::string> places_;  // the profile's location, then its preferred ones
  mutable std::optional<wordingIndex> wordings_;
};

// A resolver for one applicant.
resolver newResolver(Applicant app);

// Whether the profile always computes the answer under this key from its
// own fields ("email", "desired_salary", "work_authorization", ...), so
// that no saved answer under it counts.
bool derivedKey(std::string_view key);

// A value drawn from the profile for a few keys: "Yes" for the work mode
// the profile prefers ("ok_remote", "ok_hybrid", "ok_onsite"), the home
// country's name, the highest education; "" otherwise.
std::string suggest(std::string_view key, const profile::Profile& p);

// The saved willingness to travel against the share a label asks about:
// "No" when the saved percentage is smaller, "Yes" otherwise; applies only
// when both name a percentage.
std::pair<std::string, bool> travelFits(std::string_view saved, std::string_view label);

// The amount with the currency code after it, unless it is empty or
// already names a currency.
std::string withCurrency(std::string_view amount, std::string_view currency);

// The first (first set) or the last part of a location text; parts are
// separated by commas and spaced dashes. The last part of a text of one
// part is "".
std::string locationPart(std::string_view location, bool first);

// The first word of a name and the remaining words.
std::pair<std::string, std::string> splitName(std::string_view name);

// The first role of the profile marked current, else its first role;
// nullptr without roles.
const profile::Experience* currentRole(const profile::Profile& p);

// The country of the applicant as a form should read it: the last part of
// the profile's location as written, or the home country's name when that
// part names no country or only an ISO code in capitals.
std::string profileCountry(const Applicant& app);

}  // namespace kestrova::apply
