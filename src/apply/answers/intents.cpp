#include "apply/answers/intents.h"

#include <algorithm>
#include <array>

#include "apply/answers/label.h"
#include "apply/answers/phrase_lists.h"
#include "base/text.h"
#include "profile/answers.h"

namespace kestrova::apply {
namespace {

// The rules with their phrase lists compiled into one matcher.
struct compiledRules {
  static constexpr size_t kNoList = static_cast<size_t>(-1);
  struct rule {
    const intentRule* source;
    size_t any = kNoList;
    size_t also = kNoList;
    size_t none = kNoList;
  };
  phraseLists lists;
  std::vector<rule> rules;
};

const compiledRules& compiled() {
  static const compiledRules c = [] {
    compiledRules out;
    for (const intentRule& r : intentRules()) {
      compiledRules::rule cr{.source = &r};
      cr.any = out.lists.add(r.any);
      if (!r.also.empty()) cr.also = out.lists.add(r.also);
      if (!r.none.empty()) cr.none = out.lists.add(r.none);
      out.rules.push_back(cr);
    }
    return out;
  }();
  return c;
}

bool admits(const intentRule& r, std::string_view kind) {
  if (r.kinds.empty()) return kind != "file";
  return std::ranges::find(r.kinds, kind) != r.kinds.end();
}

constexpr std::array<ats::TextPair, 10> kAutocompleteLabels = {{
    {"given-name", "first name"},
    {"family-name", "last name"},
    {"name", "full name"},
    {"email", "email"},
    {"tel", "phone"},
    {"organization", "current company"},
    {"organization-title", "current title"},
    {"address-level2", "city"},
    {"country-name", "country"},
    {"url", "website"},
}};

// The answer key of every intent that has one.
constexpr std::array<ats::TextPair, 32> kIntentKeys = {{
    {"recruitment_data_consent", "recruitment_data_consent"},
    {"sponsorship", "needs_sponsorship"},
    {"work_authorization", "work_authorization"},
    {"cpf", "cpf"},
    {"date_of_birth", "date_of_birth"},
    {"over_18", "over_18"},
    {"linkedin", "linkedin_url"},
    {"github", "github_url"},
    {"portfolio", "portfolio_url"},
    {"related_to_employee", "related_to_employee"},
    {"previously_worked_here", "previously_worked_here"},
    {"referral_source", "referral_source"},
    {"current_salary", "current_salary"},
    {"salary", "desired_salary"},
    {"notice_period", "notice_period"},
    {"relocation", "willing_to_relocate"},
    {"travel", "willing_to_travel"},
    {"hybrid_ok", "ok_hybrid"},
    {"onsite_ok", "ok_onsite"},
    {"remote_ok", "ok_remote"},
    {"language_level", "language_level"},
    {"education_level", "education_level"},
    {"drivers_license", "drivers_license"},
    {"years_experience", "years_of_experience"},
    {"eeo_veteran", "eeo_veteran_status"},
    {"eeo_disability", "eeo_disability"},
    {"pronouns", "pronouns"},
    {"eeo_gender", "eeo_gender"},
    {"eeo_race", "eeo_race_ethnicity"},
    {"email", "email"},
    {"phone", "phone"},
    {"location", "current_location"},
}};

const ats::PairIndex& intentKeys() {
  static const ats::PairIndex index(kIntentKeys);
  return index;
}

// The first rule that applies to a normalized text, or nullptr.
const intentRule* firstRule(std::string_view kind, std::string_view text) {
  const compiledRules& c = compiled();
  const std::vector<bool> hit = c.lists.match(text);
  for (const compiledRules::rule& r : c.rules) {
    if (!admits(*r.source, kind) || !hit[r.any]) continue;
    if (r.also != compiledRules::kNoList && !hit[r.also]) continue;
    if (r.none != compiledRules::kNoList && hit[r.none]) continue;
    return r.source;
  }
  return nullptr;
}

template <typename Texts>
intent classifyTexts(std::string_view kind, const Texts& labels) {
  for (std::string_view label : labels) {
    const std::string text = normalize(label);
    if (text.empty()) continue;
    if (const intentRule* r = firstRule(kind, text)) return r->Intent;
  }
  return {};
}

}  // namespace

std::string_view autocompleteLabel(std::string_view value) {
  static const ats::PairIndex index(kAutocompleteLabels);
  return index.Find(value);
}

std::span<const ats::TextPair> autocompleteLabels() { return kAutocompleteLabels; }

const std::vector<intent>& Intents() {
  static const std::vector<intent> all = [] {
    std::vector<intent> out;
    for (const intentRule& r : intentRules()) {
      if (std::ranges::find(out, r.Intent) == out.end()) out.push_back(r.Intent);
    }
    return out;
  }();
  return all;
}

bool isIntent(std::string_view text) {
  static const ats::StringMap<bool> set = [] {
    ats::StringMap<bool> m;
    for (const intent& i : Intents()) m.emplace(i, true);
    return m;
  }();
  return set.contains(text);
}

intent classify(std::string_view kind, std::span<const std::string> labels) {
  return classifyTexts(kind, labels);
}

intent classify(std::string_view kind, std::initializer_list<std::string_view> labels) {
  return classifyTexts(kind, labels);
}

std::string keyOf(std::string_view field_intent, std::string_view label) {
  if (!field_intent.empty() && field_intent != "personal_data") {
    return std::string(intentKeys().Find(field_intent));
  }
  if (base::TrimSpace(label).empty()) return "";
  return profile::QuestionKey(label);
}

bool IsAttestation(std::string_view kind, std::string_view label) {
  static constexpr std::array<std::string_view, 5> kChoiceKinds = {"radio", "select", "buttons",
                                                                   "checkbox", "combobox"};
  if (std::ranges::find(kChoiceKinds, kind) == kChoiceKinds.end()) return false;
  const std::string text = normalize(label);
  return std::ranges::any_of(attestationPhrases(),
                             [&](const std::string& p) { return hasPhrase(text, p); });
}

}  // namespace kestrova::apply
