/*
 * Each answer becomes one write to a copy of the profile, or a refusal, and one result string
 * saying which. Learn makes the copy and passes it by reference through learnOne, which cleans the
 * label and works out the intent, country and polarity before learner::learn picks a handler by
 * intent. Because the handlers share that copy, an earlier answer decides whether a later one
 * finds a field blank. A handler that cannot place an answer usually falls back to the question's
 * own key, so the text is still kept. ReusablePageAnswer stands apart: it writes nothing and only
 * judges the kind of field.
 */
#include "apply/fields/learn.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "apply/answers/intents.h"
#include "apply/answers/label.h"
#include "apply/answers/money.h"
#include "apply/answers/open_question.h"
#include "apply/answers/resolver.h"
#include "apply/answers/scopes.h"
#include "apply/fields/dates.h"
#include "ats/text/countries.h"
#include "base/text.h"
#include "profile/answers.h"
#include "profile/levels.h"

namespace kestrova::apply {
namespace {

// Serves both as the intent that learn compares with and as the key the answer is saved under, so
// the two must stay equal.
constexpr std::string_view kConsentKey = "recruitment_data_consent";
// Saved in place of the form's own label, so the stored consent reads the same whichever form it
// came from.
constexpr std::string_view kConsentQuestion =
    "Tick the box consenting to my personal data being stored and processed for recruitment";

// A relocation question about one posting's place.
constexpr std::array<std::string_view, 9> kPostingPlacePhrases = {
    "currently live", "specified location", "stated location", "mora atualmente", "atualmente mora",
    "reside",         "localidade da vaga", "local da vaga",   "cidade da vaga"};

// A referral question that asks for a person.
constexpr std::array<std::string_view, 6> kPersonPhrases = {"employee", "name", "if you", "if applicable",
                                                            "nome",     "nombre"};

// Intents that qualify whatever their label says. Relocation and referral are left out because
// ReusablePageAnswer has to look at their wording first.
constexpr std::array<std::string_view, 9> kReusable = {
    "salary",         "travel",          "sponsorship",        "notice_period",
    "language_level", "education_level", "work_authorization", "recruitment_data_consent",
    "authorized_without_sponsorship"};

bool isOneOf(std::span<const std::string_view> list, std::string_view s) {
  return std::ranges::find(list, s) != list.end();
}

std::string_view linkLabel(std::string_view in) {
  if (in == "linkedin") return "LinkedIn";
  if (in == "github") return "GitHub";
  return "Portfolio";
}

// Saves an answer under a key: an entry with the same key is replaced
// (keeping its optional flag, and its question when the new one is empty),
// else the answer is appended.
void save(profile::Profile& p, std::string key, std::string question, std::string answer) {
  for (profile::Answer& a : p.Answers) {
    if (a.Key != key) continue;
    a.Key = std::move(key);
    if (!question.empty()) a.Question = std::move(question);
    a.Answer = std::move(answer);
    // The entry now holds something the user said, so it must no longer be marked as derived or as
    // a default.
    a.Derived = false;
    a.Default = false;
    return;
  }
  p.Answers.push_back({.Key = std::move(key), .Question = std::move(question), .Answer = std::move(answer)});
}

// One answer being learned.
struct learner {
  // Refers to the working copy made by Learn, so writes here are seen by the answers that follow.
  profile::Profile& p;
  const LearnedAnswer& a;
  std::string label;  // cleaned
  std::string value;  // trimmed
  intent in;
  bool choice = false;
  // Lower case, or empty when no country is known. It is read from the label only for the three
  // authorization intents.
  std::string country;
  int64_t polarity = polarityNeutral;

  // The fallback of most handlers. The key comes from the cleaned label, so answering the same
  // question again replaces the earlier answer.
  std::string underQuestion() {
    save(p, LearnedQuestionKey(a), label, value);
    return std::string(LearnedQuestion);
  }

  std::string underKey(std::string key, std::string answer) {
    save(p, std::move(key), label, std::move(answer));
    return std::string(LearnedAnswerKey);
  }

  // Sets a field of the basics when it is blank and the answer was typed.
  std::string basics(std::string& field) {
    // A value already in the profile wins over the form's. An option picked from a list is the
    // form's wording, so it does not fill the field either.
    if (!profile::blank(field) || choice) return underQuestion();
    field = value;
    return std::string(LearnedProfile);
  }

  // Saves an answer that holds for one job. Without a job id there is nothing to tie it to, so it
  // is refused and nothing is written.
  std::string jobScoped(std::string_view field_intent, std::string answer) {
    const std::string job = base::TrimSpace(a.JobID);
    if (job.empty()) return std::string(NotLearned);
    const valueRule* rule = valueRuleOf(field_intent);
    return underKey(jobScopedKey(rule ? rule->key : "", field_intent, job), std::move(answer));
  }

  std::string salary() {
    const salaryAmount s = parseSalary(value);
    // The currency is looked for in the value, then the label, then the form's own currency. "90k"
    // with "eur" on the form gives 90000 EUR.
    std::string currency = s.currency;
    if (currency.empty()) currency = currencyIn(label);
    if (currency.empty()) currency = base::ToUpper(base::TrimSpace(a.Currency));
    if (!s.found || choice || currency.empty()) return underQuestion();
    profile::Preferences& prefs = p.Preferences;
    // One minimum has one currency, so an amount in another goes under a scoped key. With 9000 USD
    // stored, "R$ 8.000" is saved as "8000 BRL" and the minimum stays. In the same currency the
    // new amount overwrites the old.
    if (prefs.SalaryMin > 0 && !base::EqualFold(prefs.SalaryCurrency, currency)) {
      return underKey(profile::ScopedKey("desired_salary", currency), std::to_string(s.amount) + " " + currency);
    }
    prefs.SalaryMin = s.amount;
    prefs.SalaryCurrency = currency;
    return std::string(LearnedProfile);
  }

  // Looks through the default answers built from the profile rather than at Basics.Links. The rule
  // is dereferenced unchecked, so each link intent needs one.
  bool hasLink() const {
    const std::string_view key = valueRuleOf(in)->key;
    for (const profile::Answer& d : profile::DefaultAnswers(p)) {
      if (d.Key == key) return !profile::blank(d.Answer);
    }
    return false;
  }

  std::string link() {
    if (choice || hasLink()) return underQuestion();
    p.Basics.Links.push_back({.Label = std::string(linkLabel(in)), .URL = value});
    return std::string(LearnedProfile);
  }

  std::string notice() {
    // A date is not a length of notice and would be wrong on a later form, so "01/09/2025" stays
    // with its question while "2 weeks" is stored.
    if (choice || parseAnyDate(value, true).ok) return underQuestion();
    p.Preferences.NoticePeriod = value;
    return std::string(LearnedProfile);
  }

  std::string language() {
    const std::string lang = profile::LanguageOf(label);
    if (lang.empty()) return underQuestion();
    // A recognised level is stored under its standard name, so "Fluent (C2)" becomes "Fluent".
    // Unrecognised text is kept as typed, but an unrecognised option is not.
    std::string level = profile::LanguageLevelName(profile::LanguageRank(value));
    if (level.empty()) {
      if (choice) return underQuestion();
      level = value;
    }
    // Updating the language already listed avoids a second entry for it, even when its name is
    // written in another language.
    if (profile::Language* have = profile::FindLanguage(p, lang)) {
      have->Level = std::move(level);
    } else {
      p.Languages.push_back({.Name = profile::LanguageName(lang), .Level = std::move(level)});
    }
    return std::string(LearnedProfile);
  }

  std::string authorization() {
    // A clear yes or no is saved in one spelling; other text is kept as given.
    std::string answer = polarity == polarityYes ? "Yes" : polarity == polarityNo ? "No" : value;
    if (country.empty()) return jobScoped(in, std::move(answer));
    profile::Preferences& prefs = p.Preferences;
    if (country == HomeCountry(p)) {
      if (in == "work_authorization" && profile::blank(prefs.WorkAuthorization)) {
        prefs.WorkAuthorization = value;
        return std::string(LearnedProfile);
      }
      // The flag can hold only yes or no, and it is set only once the authorization itself is
      // recorded. Otherwise the answer goes under the country's key below.
      if (in == "sponsorship" && !profile::blank(prefs.WorkAuthorization) &&
          (polarity == polarityYes || polarity == polarityNo)) {
        prefs.NeedsSponsorship = polarity == polarityYes;
        return std::string(LearnedProfile);
      }
    }
    return underKey(profile::ScopedKey(valueRuleOf(in)->key, country), std::move(answer));
  }

  // A yes states two facts: authorized, and no sponsorship needed. A no does not tell which of
  // them fails, so it is never split into the two keys.
  std::string withoutSponsorship() {
    if (!country.empty()) {
      if (polarity != polarityYes) return underQuestion();
      (void)underKey(profile::ScopedKey("work_authorization", country), "Yes");
      return underKey(profile::ScopedKey("needs_sponsorship", country), "No");
    }
    if (polarity != polarityYes) return jobScoped(in, value);
    // Both writes depend on the same job id, so a refusal here comes before anything has been
    // saved.
    if (jobScoped("work_authorization", "Yes") == NotLearned) return std::string(NotLearned);
    return jobScoped("sponsorship", "No");
  }

  std::string general() {
    const valueRule* rule = valueRuleOf(in);
    const std::string_view key = rule ? rule->key : "";
    if (key.empty() || rule->fixed || derivedKey(key)) return underQuestion();
    // A saved answer is not replaced by a differently worded question of the same intent; a blank
    // one is filled.
    for (const profile::Answer& s : p.Answers) {
      if (s.Key == key && !profile::blank(s.Answer)) return underQuestion();
    }
    return underKey(std::string(key), value);
  }

  std::string learn() {
    if (in == "resume" || in == "ignore" || in == "cover_letter_file") return std::string(NotLearned);
    if (in == "full_name") return basics(p.Basics.Name);
    if (in == "email") return basics(p.Basics.Email);
    if (in == "phone") return basics(p.Basics.Phone);
    if (in == "city" || in == "location") {
      if (!profile::blank(p.Basics.Location) || choice) return underQuestion();
      p.Basics.Location = value;
      return std::string(LearnedProfile);
    }
    if (in == "salary") return salary();
    if (in == "linkedin" || in == "github" || in == "portfolio") return link();
    if (in == "notice_period") return notice();
    if (in == "language_level") return language();
    if (in == "work_authorization" || in == "sponsorship") return authorization();
    if (in == "authorized_without_sponsorship") return withoutSponsorship();
    if (in == "previously_worked_here") {
      const std::string company = base::TrimSpace(a.Company);
      if (company.empty()) return underQuestion();
      // The company's core name is the scope, so "Acme Inc." is saved under
      // "previously_worked_here:acme".
      return underKey(profile::ScopedKey("previously_worked_here", companyCore(company)), value);
    }
    if (in == kConsentKey) {
      // Consent carries over to other forms only when the user asked to have it remembered and the
      // answer is a clear yes.
      if (!a.Remember || polarity != polarityYes) return underQuestion();
      save(p, std::string(kConsentKey), std::string(kConsentQuestion), "Yes");
      return std::string(LearnedAnswerKey);
    }
    if (in == "remote_ok" || in == "hybrid_ok" || in == "onsite_ok") {
      // A work-mode question about named places holds for that form only.
      if (ats::PlacesWithin(label, {}).first) return underQuestion();
    }
    return general();
  }
};

std::string learnOne(profile::Profile& p, const LearnedAnswer& a) {
  learner l{.p = p, .a = a, .label = cleanLabel(a.Label), .value = base::TrimSpace(a.Value)};
  // Blank labels, blank values and file fields are refused before the intent is worked out.
  if (profile::blank(l.label) || l.value.empty() || a.FieldType == "file") return std::string(NotLearned);
  l.in = givenOrClassified(a.Intent, l.label, a.FieldType);
  l.choice = a.FieldType == "select" || a.FieldType == "radio" || a.FieldType == "checkbox";
  l.country = base::ToLower(base::TrimSpace(a.Country));
  if (l.country.empty() &&
      (l.in == "work_authorization" || l.in == "sponsorship" || l.in == "authorized_without_sponsorship")) {
    l.country = labelCountry(l.label, HomeCountry(p));
  }
  l.polarity = polarityOf(normalize(l.value));
  return l.learn();
}

}  // namespace

std::pair<profile::Profile, std::vector<std::string>> Learn(const profile::Profile& p,
                                                            const std::vector<LearnedAnswer>& answers) {
  profile::Profile out = p;
  std::vector<std::string> results;
  results.reserve(answers.size());
  for (const LearnedAnswer& a : answers) results.push_back(learnOne(out, a));
  return {std::move(out), std::move(results)};
}

// Cleans the label just as learnOne does, so a lookup by this key finds what underQuestion saved.
std::string LearnedQuestionKey(const LearnedAnswer& a) { return profile::QuestionKey(cleanLabel(a.Label)); }

bool ReusablePageAnswer(const LearnedAnswer& a) {
  const intent in = fieldIntent(a.Label, FieldResult{.FieldType = a.FieldType, .Intent = a.Intent});
  if (isOneOf(kReusable, in)) return true;
  // "Are you willing to relocate to the stated location?" contains "stated location", so its
  // answer is about one posting and is not reusable.
  if (in == "relocation") return !hasAnyPhrase(normalize(a.Label), kPostingPlacePhrases);
  if (in == "referral_source") return !hasAnyPhrase(normalize(a.Label), kPersonPhrases);
  return false;
}

}  // namespace kestrova::apply
