#pragma once
// Answer scopes: some screening answers hold only for one country, one
// currency, one language or one employer, so the answer bank keeps them
// under scoped keys (‘work_authorization:br’, ‘desired_salary:eur’,
// ‘language_level:english’, ‘previously_worked_here:acme’, or a key scoped
// by the job when no country is known). This decides the scope of a field
// from its label, the job and the profile, and names the applicant's home
// country, target countries, the currency of a job and whether a label
// speaks of the job's company.
//
// Countries travel as ISO 3166-1 alpha-2 codes in lower case, currencies as
// ISO 4217 codes in upper case. Pure functions over read-only tables.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apply/answers/records.h"
#include "ats/text/text_table.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::apply {

// The intent and the answer key of one field.
struct described {
  intent Intent;
  std::string Key;
};

// The context of a field: its answer key and the one scope member that
// belongs to its intent (the others stay empty).
struct fieldContext {
  std::string Key;
  std::string Country;
  std::string Currency;
  std::string Company;
};

// The intent and key of one label, the field type reduced to "file",
// "radio", "select", "checkbox", "textarea" or else "text". The key carries
// only a scope the label itself names.
described Describe(std::string_view field_type, std::string_view label);

// The context of a field on a job's form. A given intent that is not one
// of the rules' intents (empty or stale) is replaced by classifying the
// cleaned label again.
fieldContext Context(std::string_view field_type, std::string_view label, std::string_view given,
                     const jobs::Job& job, const profile::Profile& p);

// The context of a field whose intent is known; the label is cleaned.
fieldContext contextOf(std::string_view field_intent, std::string_view label, const jobs::Job& job,
                       const profile::Profile& p);

// The country of the first saved "home_country" answer that names one, else
// that of the profile's location; may be "".
std::string HomeCountry(const profile::Profile& p);

// The currency the posting states, else that of its location's country.
std::string JobCurrency(const jobs::Job& job);

// Up to four countries of the preferred locations, in order, without the
// home country and repeats.
std::vector<std::string> TargetCountries(const profile::Profile& p);

// The country a label asks about: the one country it names, else the home
// country when it asks about the applicant's own country; "" otherwise.
std::string labelCountry(std::string_view label, std::string_view home);

// Whether the label speaks of the company: its core name, "this company"
// and the like, or the word "us" (case counts). The broad test also takes
// words for the company's employees.
bool aboutCompany(std::string_view label, std::string_view company, bool broad);

// The normalized name without trailing legal-form and group words, a
// one-word name kept whole: ‘Acme Group Inc.’ -> "acme".
std::string companyCore(std::string_view name);

// Whether two names name the same company: equal core names, or one core
// name inside the other as whole words.
bool sameCompany(std::string_view a, std::string_view b);

// The country's English name with its words capitalised ("and" and "of"
// stay lower case): "us" -> "United States"; "" for an unknown code.
std::string countryTitle(std::string_view code);

// The intent the engine keeps for a field of a job's form: a question
// whether the applicant worked at some other employer is no question about
// this job's company, and a desired-role question is not the current title.
intent jobFieldIntent(std::string_view field_intent, std::string_view label,
                      std::string_view company);

// The key of an answer about one job, for a field whose country is unknown:
// the answer key (or the intent's name when it has none) and "_job", scoped
// by the trimmed job id.
std::string jobScopedKey(std::string_view key, std::string_view field_intent, std::string_view job_id);

// {country code, currency code} of the 64 countries whose currency is known.
std::span<const ats::TextPair> countryCurrency();
// The currency of a country code (any case), or "".
std::string_view currencyOfCountry(std::string_view code);

}  // namespace kestrova::apply
