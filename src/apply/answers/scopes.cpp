/*
 * Turns a field's intent, label, job and profile into the key its answer is stored under, plus the
 * country, currency or company behind that key. Describe and Context both end in contextOf, which
 * starts from keyOf and adds a scope for the salary, language, previous-employment and
 * work-permission intents. For currency and country the label is asked first, and the job or
 * profile only fills the gap. The only shared state is constant tables and statics built on first
 * use, so the calls need no particular order.
 */
#include "apply/answers/scopes.h"

#include <algorithm>
#include <array>

#include "apply/answers/common_options.h"
#include "apply/answers/intents.h"
#include "apply/answers/label.h"
#include "apply/answers/money.h"
#include "apply/answers/open_question.h"
#include "ats/text/countries.h"
#include "base/regex.h"
#include "base/text.h"
#include "profile/answers.h"
#include "profile/levels.h"

namespace kestrova::apply {
namespace {

// The length is set by hand: a row added without raising 64 does not compile, and a row removed
// without lowering it leaves an empty pair at the end. Country codes stay lower case because
// currencyOfCountry lowers its argument before the lookup.
constexpr std::array<ats::TextPair, 64> kCountryCurrency = {{
    {"us", "USD"}, {"ca", "CAD"}, {"mx", "MXN"}, {"br", "BRL"}, {"ar", "ARS"}, {"cl", "CLP"},
    {"co", "COP"}, {"pe", "PEN"}, {"uy", "UYU"}, {"gb", "GBP"}, {"ch", "CHF"}, {"pl", "PLN"},
    {"cz", "CZK"}, {"hu", "HUF"}, {"ro", "RON"}, {"bg", "BGN"}, {"se", "SEK"}, {"no", "NOK"},
    {"dk", "DKK"}, {"is", "ISK"}, {"il", "ILS"}, {"tr", "TRY"}, {"ae", "AED"}, {"sa", "SAR"},
    {"za", "ZAR"}, {"in", "INR"}, {"cn", "CNY"}, {"jp", "JPY"}, {"kr", "KRW"}, {"sg", "SGD"},
    {"au", "AUD"}, {"nz", "NZD"}, {"hk", "HKD"}, {"tw", "TWD"}, {"ph", "PHP"}, {"id", "IDR"},
    {"my", "MYR"}, {"th", "THB"}, {"vn", "VND"}, {"ua", "UAH"}, {"rs", "RSD"}, {"eg", "EGP"},
    {"ng", "NGN"}, {"ke", "KES"},
    // The euro countries.
    {"ie", "EUR"}, {"fr", "EUR"}, {"de", "EUR"}, {"es", "EUR"}, {"pt", "EUR"}, {"it", "EUR"},
    {"nl", "EUR"}, {"be", "EUR"}, {"lu", "EUR"}, {"at", "EUR"}, {"fi", "EUR"}, {"gr", "EUR"},
    {"sk", "EUR"}, {"si", "EUR"}, {"ee", "EUR"}, {"lv", "EUR"}, {"lt", "EUR"}, {"mt", "EUR"},
    {"cy", "EUR"}, {"hr", "EUR"},
}};

// Phrases that make a label ask about the applicant's own country.
constexpr std::array<std::string_view, 18> kOwnCountryPhrases = {
    "your location",      "your current location", "your country",        "where you live",
    "where you reside",   "where you are based",   "where you currently live",
    "country of residence", "country you live in", "sua localizacao",     "seu pais",
    "onde voce mora",     "onde voce reside",      "pais de residencia",  "tu ubicacion",
    "tu pais",            "donde vives",           "donde resides"};

// Tested whatever the company is called, even with an empty name, so "Have you worked here
// before?" counts for every employer.
constexpr std::array<std::string_view, 12> kThisCompanyPhrases = {
    "here",         "this company", "our company", "the company", "conosco",         "aqui",
    "nossa empresa", "nesta empresa", "na empresa", "esta empresa", "nuestra empresa", "con nosotros"};

// Consulted only for the broad test, because a question about employees may concern someone else's
// staff.
constexpr std::array<std::string_view, 10> kEmployeeWords = {
    "employee",  "employees", "employed", "staff",    "funcionario",
    "funcionarios", "colaborador", "colaboradores", "empleado", "empleados"};

// Compared with whole normalized words, so entries must be single lower-case words without
// punctuation.
constexpr std::array<std::string_view, 16> kCompanySuffixes = {
    "inc", "ltd", "llc", "gmbh", "sa", "ltda", "corp", "corporation",
    "company", "co", "plc", "ag", "bv", "srl", "limited", "group"};

// Meant for the raw label, as normalized text has lost its case: "worked for us" matches, "worked
// in the US" does not.
const base::Regex& usWord() {
  static const base::Regex re = base::Regex::MustCompile(R"(\bus\b)");
  return re;
}

}  // namespace

std::string jobScopedKey(std::string_view key, std::string_view field_intent, std::string_view job_id) {
  return profile::ScopedKey(std::string(key.empty() ? field_intent : key) + "_job",
                            base::TrimSpace(job_id));
}

std::span<const ats::TextPair> countryCurrency() { return kCountryCurrency; }

std::string_view currencyOfCountry(std::string_view code) {
  static const ats::PairIndex index(kCountryCurrency);
  return index.Find(base::ToLower(code));
}

// The empty job and profile leave nothing but the label to supply a scope. With no preferred
// salary currency to equal, "Salary expectation (USD)" gives "desired_salary:usd".
described Describe(std::string_view field_type, std::string_view label) {
  static const jobs::Job kNoJob;
  static const profile::Profile kNoProfile;
  described out;
  out.Intent = classify(fieldKind(field_type), {label});
  out.Key = contextOf(out.Intent, cleanLabel(label), kNoJob, kNoProfile).Key;
  return out;
}

fieldContext Context(std::string_view field_type, std::string_view label, std::string_view given,
                     const jobs::Job& job, const profile::Profile& p) {
  const std::string cleaned = cleanLabel(label);
  // The field type matters only when the given intent is not a known one; a known intent stands
  // even if the label suggests another.
  const intent in = isIntent(given) ? intent(given) : classify(fieldKind(field_type), {cleaned});
  return contextOf(in, cleaned, job, p);
}

fieldContext contextOf(std::string_view field_intent, std::string_view label, const jobs::Job& job,
                       const profile::Profile& p) {
  fieldContext out{.Key = keyOf(field_intent, label)};
  if (field_intent == "salary") {
    std::string currency = currencyIn(label);
    if (currency.empty()) currency = JobCurrency(job);
    // The unscoped key belongs to the profile's own currency, so only a different one adds a
    // scope: EUR against a preferred BRL gives "desired_salary:eur", against "eur" plain
    // "desired_salary".
    if (!currency.empty() && !base::EqualFold(currency, p.Preferences.SalaryCurrency)) {
      out.Key = profile::ScopedKey(out.Key, currency);
    }
    // Reported even when the key stays unscoped. The move comes last because the key is built from
    // the same string.
    out.Currency = std::move(currency);
    return out;
  }
  if (field_intent == "language_level") {
    const std::string language = profile::LanguageOf(label);
    if (!language.empty()) out.Key = profile::ScopedKey(out.Key, language);
    return out;
  }
  if (field_intent == "previously_worked_here") {
    std::string company = base::TrimSpace(job.Company);
    // The key takes the core name, so "Acme Inc." and "Acme" share one answer, while Company keeps
    // the full trimmed name.
    if (!company.empty()) out.Key = profile::ScopedKey(out.Key, companyCore(company));
    out.Company = std::move(company);
    return out;
  }
  if (field_intent == "sponsorship" || field_intent == "work_authorization" ||
      field_intent == "authorized_without_sponsorship") {
    // Order of preference: a country the label names, the home country if the label asks about the
    // applicant's own, then the job's location. The job id serves only when all of these are
    // empty.
    std::string country = labelCountry(label, HomeCountry(p));
    if (country.empty()) country = ats::countryOf(job.Location);
    const std::string job_id = base::TrimSpace(job.ID);
    if (!country.empty()) {
      // This intent's answer is not stored per country, so its key stays as keyOf gave it and the
      // country is only reported.
      if (field_intent != "authorized_without_sponsorship") {
        out.Key = profile::ScopedKey(out.Key, country);
      }
    } else if (!job_id.empty()) {
      out.Key = jobScopedKey(out.Key, field_intent, job_id);
    }
    out.Country = std::move(country);
    return out;
  }
  return out;
}

std::string HomeCountry(const profile::Profile& p) {
  for (const profile::Answer& a : p.Answers) {
    if (a.Key != "home_country" || profile::blank(a.Answer)) continue;
    // A saved answer that names no country is passed over rather than ending the search, so a
    // later one can still count.
    std::string c = ats::countryOf(a.Answer);
    if (!c.empty()) return c;
  }
  return ats::countryOf(p.Basics.Location);
}

std::string JobCurrency(const jobs::Job& job) {
  if (job.Compensation) {
    std::string c = base::TrimSpace(job.Compensation->Currency);
    // A stated currency is trimmed and upper-cased but not checked against the table; a blank one
    // falls through to the location.
    if (!c.empty()) return base::ToUpper(c);
  }
  return std::string(currencyOfCountry(ats::countryOf(job.Location)));
}

std::vector<std::string> TargetCountries(const profile::Profile& p) {
  const std::string home = HomeCountry(p);
  std::vector<std::string> out;
  for (const std::string& loc : p.Preferences.Locations) {
    std::string c = ats::countryOf(loc);
    // Skipping empty codes first means that an unknown home country, also "", excludes nothing
    // else.
    if (c.empty() || c == home || std::ranges::find(out, c) != out.end()) continue;
    out.push_back(std::move(c));
    if (out.size() == 4) break;
  }
  return out;
}

std::string labelCountry(std::string_view label, std::string_view home) {
  // A named country wins over an own-country phrase, and the result is still empty when the home
  // country is unknown.
  std::string c = ats::TextCountry(label);
  if (!c.empty()) return c;
  if (hasAnyPhrase(normalize(label), kOwnCountryPhrases)) return std::string(home);
  return "";
}

bool aboutCompany(std::string_view label, std::string_view company, bool broad) {
  const std::string n = normalize(label);
  const std::string core = companyCore(company);
  // The empty check keeps a missing company name from being searched for as a phrase.
  if (!core.empty() && hasPhrase(n, core)) return true;
  if (hasAnyPhrase(n, kThisCompanyPhrases)) return true;
  if (usWord().Match(label)) return true;
  return broad && hasAnyPhrase(n, kEmployeeWords);
}

std::string companyCore(std::string_view name) {
  std::vector<std::string> words = base::Fields(normalize(name));
  // The size test keeps the last word, so "Group" stays "group", and also keeps back() off an
  // empty list. "Acme Group Inc." loses "inc", then "group", and stops at "acme".
  while (words.size() > 1 &&
         std::ranges::find(kCompanySuffixes, words.back()) != kCompanySuffixes.end()) {
    words.pop_back();
  }
  return base::Join(words, " ");
}

bool sameCompany(std::string_view a, std::string_view b) {
  const std::string ca = companyCore(a);
  const std::string cb = companyCore(b);
  // Two unknown names are not the same company, though their empty cores would compare equal.
  if (ca.empty() || cb.empty()) return false;
  // Tried both ways round, so the argument order does not matter: "Acme Labs" and "acme" match,
  // "Acme" and "Acmes" do not.
  return ca == cb || hasPhrase(ca, cb) || hasPhrase(cb, ca);
}

std::string countryTitle(std::string_view code) {
  std::vector<std::string> words = base::Fields(ats::CountryName(code));
  for (std::string& w : words) {
    if (w != "and" && w != "of") w = upperFirst(w);
  }
  return base::Join(words, " ");
}

intent jobFieldIntent(std::string_view field_intent, std::string_view label,
                      std::string_view company) {
  // Uses the narrow test, so a mere mention of employees does not keep the intent. With a blank
  // company there is nothing to compare and the intent goes on to notDesiredRole.
  if (field_intent == "previously_worked_here" && !base::TrimSpace(company).empty() &&
      !aboutCompany(label, company, false)) {
    return {};
  }
  return notDesiredRole(field_intent, label);
}

}  // namespace kestrova::apply
