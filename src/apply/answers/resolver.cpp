/*
 * Finds the value for one classified form field from its intent and its label. newResolver sorts
 * the applicant's data once into saved answers, declined keys, defaults and the countries,
 * currency and places to compare with; the lookups here then only read them. value() sends an
 * intent that depends on the label, a country, a company or the job to its own lookup, and the
 * rest to general(), which follows the rule table. Where a saved answer counts, it is tried before
 * the profile and the defaults. value() hands out a missing answer as an empty value with an empty
 * source, so callers need to test only the value.
 */
#include "apply/answers/resolver.h"

#include <algorithm>
#include <array>

#include "apply/answers/choose.h"
#include "apply/answers/label.h"
#include "apply/answers/money.h"
#include "apply/answers/scopes.h"
#include "ats/text/countries.h"
#include "ats/text/country_names.h"
#include "base/text.h"
#include "profile/answers.h"
#include "profile/levels.h"

namespace kestrova::apply {
namespace {

// Keys whose value the profile itself supplies; saved answers under them are
// not the user's answers to a form.
constexpr std::array<std::string_view, 11> kDerivedKeys = {
    "email",        "phone",          "current_location", "linkedin_url",
    "github_url",   "portfolio_url",  "years_of_experience", "desired_salary",
    "notice_period", "work_authorization", "needs_sponsorship"};

// A blank answer saved under one of these keys counts as a refusal to answer. newResolver keeps
// such a key in declined_, and general() then gives nothing instead of the stock default.
constexpr std::array<std::string_view, 4> kEqualOpportunityKeys = {
    "eeo_gender", "eeo_race_ethnicity", "eeo_veteran_status", "eeo_disability"};

// Phrases of an on-site question that speaks of part of the week in the
// office, which a yes to hybrid work answers as well.
constexpr std::array<std::string_view, 15> kPartOfficePhrases = {
    "days a week",     "day a week",      "days per week", "times a week",  "twice a week",
    "once a week",     "of the time",     "dias por semana", "vezes por semana", "dias na semana",
    "dias a la semana", "veces por semana", "percent",     "hybrid",        "hibrido"};

bool isOneOf(std::span<const std::string_view> list, std::string_view s) {
  return std::ranges::find(list, s) != list.end();
}

// The readers return the profile's text as it stands; general() trims the result and treats a
// blank one as no value, so a reader needs no checks of its own.
std::string readFirstName(const Applicant& a) { return splitName(a.Profile.Basics.Name).first; }
std::string readLastName(const Applicant& a) { return splitName(a.Profile.Basics.Name).second; }
std::string readFullName(const Applicant& a) { return a.Profile.Basics.Name; }
std::string readEmail(const Applicant& a) { return a.Profile.Basics.Email; }
std::string readPhone(const Applicant& a) { return a.Profile.Basics.Phone; }
std::string readLocation(const Applicant& a) { return a.Profile.Basics.Location; }
std::string readCity(const Applicant& a) { return locationPart(a.Profile.Basics.Location, true); }
std::string readCompany(const Applicant& a) {
  const profile::Experience* role = currentRole(a.Profile);
  return role ? role->Company : "";
}
std::string readTitle(const Applicant& a) {
  const profile::Experience* role = currentRole(a.Profile);
  return role ? role->Title : "";
}
std::string readCoverLetter(const Applicant& a) { return a.CoverLetterText; }

struct namedRule {
  std::string_view intent;
  valueRule rule;
};

// Each row gives the intent, then key, profile reader, fixed and noLLM in that order; members left
// out take their defaults. An empty key means that general() finds neither a saved answer nor a
// default for the intent, only what its reader returns. The array size is written out, so it has
// to grow with a new row.
constexpr std::array<namedRule, 42> kValueRules = {{
    {"linkedin", {"linkedin_url"}},
    {"github", {"github_url"}},
    {"portfolio", {"portfolio_url"}},
    {"work_authorization", {"work_authorization", nullptr, false, true}},
    {"sponsorship", {"needs_sponsorship", nullptr, false, true}},
    {"authorized_without_sponsorship", {"", nullptr, false, true}},
    {"salary", {"desired_salary"}},
    {"notice_period", {"notice_period"}},
    {"relocation", {"willing_to_relocate"}},
    {"years_experience", {"years_of_experience"}},
    {"referral_source", {"referral_source", nullptr, true, false}},
    {"eeo_gender", {"eeo_gender", nullptr, true, true}},
    {"eeo_race", {"eeo_race_ethnicity", nullptr, true, true}},
    {"eeo_veteran", {"eeo_veteran_status", nullptr, true, true}},
    {"eeo_disability", {"eeo_disability", nullptr, true, true}},
    {"recruitment_data_consent", {"recruitment_data_consent", nullptr, false, true}},
    {"current_salary", {"current_salary", nullptr, true, true}},
    {"travel", {"willing_to_travel"}},
    {"remote_ok", {"ok_remote"}},
    {"hybrid_ok", {"ok_hybrid"}},
    {"onsite_ok", {"ok_onsite"}},
    {"language_level", {"language_level"}},
    {"education_level", {"education_level"}},
    {"drivers_license", {"drivers_license", nullptr, false, true}},
    {"over_18", {"over_18", nullptr, false, true}},
    {"previously_worked_here", {"previously_worked_here", nullptr, false, true}},
    {"related_to_employee", {"related_to_employee", nullptr, true, true}},
    {"cpf", {"cpf", nullptr, false, true}},
    {"date_of_birth", {"date_of_birth", nullptr, false, true}},
    {"pronouns", {"pronouns", nullptr, false, true}},
    // Its key is the label's question key, which the exact bank lookup
    // tries before the resolver.
    {"personal_data", {"", nullptr, false, true}},
    {"first_name", {"", readFirstName}},
    {"last_name", {"", readLastName}},
    {"full_name", {"", readFullName}},
    {"email", {"email", readEmail}},
    {"phone", {"phone", readPhone}},
    {"location", {"current_location", readLocation}},
    {"city", {"", readCity}},
    {"country", {"", profileCountry}},
    {"current_company", {"", readCompany}},
    {"current_title", {"", readTitle}},
    {"cover_letter_text", {"", readCoverLetter, false, true}},
}};

// An answer can be neither a yes nor a no, for example an empty one, so !saysYes(x) must not be
// read as saysNo(x).
bool saysYes(std::string_view text) { return polarityOf(normalize(text)) == polarityYes; }
bool saysNo(std::string_view text) { return polarityOf(normalize(text)) == polarityNo; }

// Drops the source together with an empty value. Lookups can therefore pass on whatever they found
// without checking it first, and no source is ever reported for a missing answer.
sourced make(std::string value, std::string_view source) {
  if (value.empty()) return {};
  return {std::move(value), std::string(source)};
}

}  // namespace

// The pointer leads into p.Experience, so it is valid only while that profile lives and its list
// is unchanged.
const profile::Experience* currentRole(const profile::Profile& p) {
  if (p.Experience.empty()) return nullptr;
  auto it = std::ranges::find_if(p.Experience, [](const profile::Experience& e) { return e.Current; });
  return it != p.Experience.end() ? &*it : &p.Experience.front();
}

// The result points into the constant table and stays valid for the whole run. Callers that read
// the rule without a null check rely on passing an intent that has a row.
const valueRule* valueRuleOf(std::string_view field_intent) {
  for (const namedRule& s : kValueRules) {
    if (s.intent == field_intent) return &s.rule;
  }
  return nullptr;
}

size_t valueRuleCount() { return kValueRules.size(); }

bool derivedKey(std::string_view key) { return isOneOf(kDerivedKeys, key); }

resolver newResolver(Applicant app) {
  resolver r;
  r.app_ = std::move(app);
  // Bound to the resolver's own copy, after the move: app itself no longer holds the profile at
  // this point.
  const profile::Profile& p = r.app_.Profile;
  for (const profile::Answer& a : p.Answers) {
    // Of several non-blank answers under one key the last one wins. A blank one never erases an
    // earlier answer; it is dropped, or noted as declined for an equal-opportunity key. If such a
    // key has both, general() still gives the saved answer, because it looks there first.
    if (!a.Key.empty() && !isOneOf(kDerivedKeys, a.Key) && !profile::blank(a.Answer)) {
      r.explicit_[a.Key] = {a.Question, a.Answer};
    } else if (isOneOf(kEqualOpportunityKeys, a.Key) && profile::blank(a.Answer)) {
      r.declined_.insert(a.Key);
    }
  }
  for (const profile::Answer& a : profile::DefaultAnswers(p)) {
    r.defaults_[a.Key] = base::TrimSpace(a.Answer);
  }
  r.home_ = HomeCountry(p);
  r.country_ = ats::countryOf(r.app_.Job.Location);
  r.currency_ = JobCurrency(r.app_.Job);
  // workMode() compares the places named in a label with this list, so a preferred location counts
  // as much as the current one.
  r.places_.push_back(p.Basics.Location);
  r.places_.insert(r.places_.end(), p.Preferences.Locations.begin(), p.Preferences.Locations.end());
  return r;
}

// Answers are stored untrimmed and trimmed here on reading. The map's transparent comparison
// allows the search by string_view without building a string.
std::string resolver::explicitOf(std::string_view key) const {
  auto it = explicit_.find(key);
  return it == explicit_.end() ? "" : base::TrimSpace(it->second.answer);
}

// Copies each answer as it was stored, spaces included, unlike explicitOf(). The key order comes
// from the map.
std::vector<resolver::bankAnswer> resolver::explicitAnswers() const {
  std::vector<bankAnswer> out;
  out.reserve(explicit_.size());
  for (const auto& [key, a] : explicit_) out.push_back({.Key = key, .Question = a.question, .Answer = a.answer});
  return out;
}

sourced resolver::explicitValue(std::string_view key) const {
  return make(explicitOf(key), SourceAnswerBank);
}

std::string resolver::defaultOf(std::string_view key) const {
  auto it = defaults_.find(key);
  return it == defaults_.end() ? "" : it->second;
}

sourced resolver::value(std::string_view field_intent, std::string_view label) const {
  if (field_intent == "salary") {
    salaryValue s = salary(label);
    return make(std::move(s.value), s.source);
  }
  if (field_intent == "travel") {
    // Only the text is replaced, so the source still names where the willingness came from. A
    // saved "Up to 25%" against a label asking for 50% becomes "No" from the answer bank.
    sourced v = saved("willing_to_travel");
    auto [fitted, applied] = travelFits(v.value, label);
    if (applied) v.value = std::move(fitted);
    return v;
  }
  if (field_intent == "hybrid_ok" || field_intent == "onsite_ok" || field_intent == "remote_ok") {
    return workMode(field_intent, label);
  }
  if (field_intent == "sponsorship" || field_intent == "work_authorization") {
    return byCountry(field_intent, label);
  }
  if (field_intent == "language_level") return language(label);
  if (field_intent == "related_to_employee") {
    // The default may answer only a question about this job's company. Without this check, a label
    // about relatives in politics would receive it too.
    if (!aboutCompany(label, app_.Job.Company, true)) return {};
    return general(field_intent, label);
  }
  if (field_intent == "previously_worked_here") return workedHere(label);
  if (field_intent == "authorized_without_sponsorship") {
    // The answer saved for this one job is used only when neither the label nor the job gives a
    // country. Otherwise the two answers for that country decide.
    if (labelCountry(label, home_).empty() && country_.empty()) {
      if (sourced v = forJob(field_intent); !v.empty()) return v;
    }
    // Both calls get the same label and so settle on the same country. They end in byCountry(),
    // which does not come back here.
    const sourced auth = value("work_authorization", label);
    const sourced sponsor = value("sponsorship", label);
    // Needing sponsorship settles the question alone, whatever is known about authorization. A
    // "Yes" needs both facts: authorized and no sponsorship needed. Not authorized with no
    // sponsorship needed, or either fact unknown, gives nothing.
    if (saysYes(sponsor.value)) return make("No", sponsor.source);
    if (saysYes(auth.value) && saysNo(sponsor.value)) return make("Yes", auth.source);
    return {};
  }
  return general(field_intent, label);
}

sourced resolver::general(std::string_view field_intent, std::string_view /*label*/) const {
  const valueRule* rule = valueRuleOf(field_intent);
  if (rule == nullptr) return {};
  const std::string_view key = rule->key;
  // The order of the steps below is the precedence: saved answer, refusal, profile reader,
  // suggestion, default. The refusal has to come before the default, or a question the user left
  // blank would be filled with a stock answer.
  if (!key.empty()) {
    if (sourced v = explicitValue(key); !v.empty()) return v;
  }
  if (declined_.contains(key)) return {};
  if (rule->prof != nullptr) {
    if (std::string t = base::TrimSpace(rule->prof(app_)); !t.empty()) return make(std::move(t), SourceProfile);
  }
  if (std::string s = suggest(key, app_.Profile); !s.empty()) return make(std::move(s), SourceProfile);
  // For a fixed rule the default is a stock text and is labelled so, as with referral_source;
  // otherwise it was derived from the profile.
  if (!key.empty()) return make(defaultOf(key), rule->fixed ? SourceDefault : SourceProfile);
  return {};
}

sourced resolver::saved(std::string_view key) const {
  if (sourced v = explicitValue(key); !v.empty()) return v;
  return make(suggest(key, app_.Profile), SourceProfile);
}

sourced resolver::workMode(std::string_view field_intent, std::string_view label) const {
  // Read without a null check: value() calls this only for the three work-mode intents, and each
  // has a row.
  const std::string_view key = valueRuleOf(field_intent)->key;
  sourced v = saved(key);
  // A question such as "3 days a week in the office" is classified as on-site but asks for no more
  // than hybrid work. The hybrid answer stands in only when there is no on-site one.
  if (v.empty() && field_intent == "onsite_ok" && hasAnyPhrase(normalize(label), kPartOfficePhrases)) {
    v = saved("ok_hybrid");
  }
  if (v.empty()) return {};
  // Places matter only to a yes that brings the applicant to an office. A no holds anywhere, and
  // remote work is not checked.
  if (field_intent == "remote_ok" || !saysYes(v.value)) return v;
  auto [names, within] = ats::PlacesWithin(label, places_);
  // A label that names no place keeps the yes, as does one that names a place within the
  // applicant's list. For an applicant in São Paulo, a yes is withheld from a question about a
  // Berlin office.
  if (!names || within) return v;
  return {};
}

sourced resolver::byCountry(std::string_view field_intent, std::string_view label) const {
  // The country in the label wins over the job's, since a form may ask about another one. With
  // neither, only an answer saved for this job can apply.
  std::string c = labelCountry(label, home_);
  if (c.empty()) c = country_;
  if (c.empty()) return forJob(field_intent);
  const std::string_view key = valueRuleOf(field_intent)->key;
  // Looked up for the home country as well, so an answer saved under its scoped key overrides the
  // one derived from the profile.
  if (sourced v = explicitValue(profile::ScopedKey(key, c)); !v.empty()) return v;
  // An answer about a foreign country is never guessed from the home one.
  if (c == home_) return make(defaultOf(key), SourceProfile);
  return {};
}

sourced resolver::forJob(std::string_view field_intent) const {
  const std::string job = base::TrimSpace(app_.Job.ID);
  if (job.empty()) return {};
  const valueRule* rule = valueRuleOf(field_intent);
  // The intent is passed beside the key because authorized_without_sponsorship has an empty key;
  // its job-scoped answer is stored under a name built from the intent.
  return explicitValue(jobScopedKey(rule != nullptr ? rule->key : "", field_intent, job));
}

salaryValue resolver::salary(std::string_view label) const {
  // A currency named in the label comes before the job's. If both are empty, no currency is asked
  // and the saved per-currency answers are not searched.
  std::string asked = currencyIn(label);
  if (asked.empty()) asked = currency_;
  const std::string desired = defaultOf("desired_salary");
  // Upper case, to compare with the currency codes: a profile that says "brl" matches a field
  // asking for BRL.
  const std::string own = base::ToUpper(base::TrimSpace(app_.Profile.Preferences.SalaryCurrency));
  if (!asked.empty()) {
    if (std::string v = explicitOf(profile::ScopedKey("desired_salary", asked)); !v.empty()) {
      return {withCurrency(v, asked), std::string(SourceAnswerBank), true};
    }
    if (!desired.empty() && own == asked) return {desired, std::string(SourceProfile), true};
  }
  // The profile's amount is returned even when another currency is asked, with inCurrency false so
  // that the caller can tell. An amount of 12000 brl for a EUR job comes back this way; no
  // conversion is made.
  if (!desired.empty()) return {desired, std::string(SourceProfile), asked.empty()};
  return {};
}

sourced resolver::language(std::string_view label) const {
  const std::string lang = profile::LanguageOf(label);
  // Without a language in the label there is no telling whose level is asked, so nothing is
  // returned, not even a general level.
  if (lang.empty()) return {};
  if (sourced v = explicitValue(profile::ScopedKey("language_level", lang)); !v.empty()) return v;
  if (const profile::Language* l = profile::FindLanguage(app_.Profile, lang)) {
    return make(base::TrimSpace(l->Level), SourceProfile);
  }
  return {};
}

sourced resolver::workedHere(std::string_view label) const {
  const std::string& company = app_.Job.Company;
  if (profile::blank(company) || !aboutCompany(label, company, false)) return {};
  // Looked up by the company's core name, so an answer saved under "acme" serves a job at "Acme
  // Inc.". It comes before the scan of past roles, which would otherwise hold it back.
  if (sourced v = explicitValue(profile::ScopedKey("previously_worked_here", companyCore(company)));
      !v.empty()) {
    return v;
  }
  // A role at the same company: whether that counts is left to other means.
  for (const profile::Experience& e : app_.Profile.Experience) {
    if (sameCompany(e.Company, company)) return {};
  }
  // Reached only when the question is about the job's company, nothing was saved for it and no
  // listed role matches it. An empty list of roles also ends in "No".
  return make("No", SourceProfile);
}

// Follows the choices made in value(): for the authorization intents it is true exactly when a
// country is known. An answer saved for the job alone does not make a field scoped.
bool resolver::scoped(std::string_view field_intent, std::string_view label) const {
  if (field_intent == "sponsorship" || field_intent == "work_authorization" ||
      field_intent == "authorized_without_sponsorship") {
    return !labelCountry(label, home_).empty() || !country_.empty();
  }
  if (field_intent == "previously_worked_here") return !profile::blank(app_.Job.Company);
  return false;
}

// A preferred work mode yields a "Yes" for that mode and nothing for the others: preferring remote
// work is not taken as refusing the office.
std::string suggest(std::string_view key, const profile::Profile& p) {
  const std::string& mode = p.Preferences.WorkMode;
  if (key == "ok_remote") return mode == "remote" ? "Yes" : "";
  if (key == "ok_hybrid") return mode == "hybrid" ? "Yes" : "";
  if (key == "ok_onsite") return mode == "onsite" ? "Yes" : "";
  if (key == "home_country") return countryTitle(ats::countryOf(p.Basics.Location));
  if (key == "education_level") return profile::HighestEducation(p.Education);
  return "";
}

std::pair<std::string, bool> travelFits(std::string_view saved, std::string_view label) {
  std::optional<int64_t> own = firstPercent(saved);
  std::optional<int64_t> asked = firstPercent(label);
  if (!own || !asked) return {std::string(saved), false};
  // Equal shares fit: 25% saved against 25% asked gives "Yes", against 50% it gives "No".
  return {*own < *asked ? "No" : "Yes", true};
}

std::string withCurrency(std::string_view amount, std::string_view currency) {
  std::string a = base::TrimSpace(amount);
  // An amount that names a currency is left alone even if that differs from the one given:
  // "€5.000" with USD stays "€5.000".
  if (a.empty() || !currencyIn(a).empty()) return a;
  return a + " " + std::string(currency);
}

std::string locationPart(std::string_view location, bool first) {
  std::string s(location);
  // A dash separates parts only with a space on both sides, so a hyphenated place name stays
  // whole. "São Paulo - SP, Brazil" splits into "São Paulo", "SP" and "Brazil".
  for (std::string_view dash : {" - ", " – ", " — "}) s = base::ReplaceAll(s, dash, ",");
  std::vector<std::string> parts = base::Split(s, ",");
  if (first) return base::TrimSpace(parts.front());
  if (parts.size() < 2) return "";
  return base::TrimSpace(parts.back());
}

// Rejoining the words with single spaces also tidies the name: "  Maria   da  Silva " gives
// "Maria" and "da Silva". A name of one word has an empty second part.
std::pair<std::string, std::string> splitName(std::string_view name) {
  std::vector<std::string> words = base::Fields(name);
  if (words.empty()) return {};
  std::string first = std::move(words.front());
  words.erase(words.begin());
  return {std::move(first), base::Join(words, " ")};
}

std::string profileCountry(const Applicant& app) {
  const std::string part = locationPart(app.Profile.Basics.Location, false);
  if (part.empty()) return "";
  auto [code, bare] = ats::NamedCountry(part);
  // "Recife, BR" ends in a bare code, so the form gets "Brazil". If the home country has no name
  // to offer, the part is used as written.
  if (code.empty() || bare) {
    if (std::string title = countryTitle(HomeCountry(app.Profile)); !title.empty()) return title;
  }
  return part;
}

}  // namespace kestrova::apply
