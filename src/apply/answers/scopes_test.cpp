/*
 * Pins down the scope rules with small hand-built jobs and profiles, mostly by calling contextOf
 * directly and comparing the key and the reported scope. The expected keys are the literal form
 * that answers are stored under, so a changed expectation here means that saved answers would no
 * longer be found under their old keys. The remaining tests cover the helpers that contextOf
 * builds on and the intent filter for a job's form. Each test builds its own data and shares no
 * state with the others.
 */
#include "apply/answers/scopes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "profile/answers.h"

namespace kestrova::apply {
namespace {

using ::testing::ElementsAre;

// Sets the one profile member that decides whether a salary key gets a currency scope.
profile::Profile inCurrency(std::string currency) {
  profile::Profile p;
  p.Preferences.SalaryCurrency = std::move(currency);
  return p;
}

// Leaves the company and compensation unset, so only the location and id can influence the result.
jobs::Job jobAt(std::string location, std::string id = "") {
  jobs::Job j;
  j.ID = std::move(id);
  j.Location = std::move(location);
  return j;
}

TEST(ContextOf, SalaryScopedByAnotherCurrency) {
  const jobs::Job none;
  fieldContext c = contextOf("salary", "Expected salary (EUR)", none, inCurrency("BRL"));
  EXPECT_EQ(c.Key, "desired_salary:eur");
  EXPECT_EQ(c.Currency, "EUR");
  EXPECT_EQ(c.Country, "");
  // The preferred currency differs only in case, so the key stays unscoped while the currency is
  // still reported.
  c = contextOf("salary", "Expected salary (EUR)", none, inCurrency("eur"));
  EXPECT_EQ(c.Key, "desired_salary");
  EXPECT_EQ(c.Currency, "EUR");

  // No currency in the label: the posting's, else its country's.
  EXPECT_EQ(contextOf("salary", "Expected salary", jobAt("Berlin, Germany"), inCurrency("BRL")).Currency, "EUR");
  EXPECT_EQ(contextOf("salary", "Expected salary", jobAt("Toronto, Canada"), inCurrency("BRL")).Currency, "CAD");
  jobs::Job paid = jobAt("Berlin, Germany");
  // The padded lower-case value must come back as "USD" and win over the EUR that Germany would
  // give.
  paid.Compensation = jobs::Compensation{.Min = 1, .Max = 2, .Currency = " usd "};
  EXPECT_EQ(contextOf("salary", "Expected salary", paid, inCurrency("BRL")).Currency, "USD");
  // Neither the label, the posting nor a location yields a currency, so there is nothing to scope
  // by.
  fieldContext plain = contextOf("salary", "Expected salary", none, inCurrency("BRL"));
  EXPECT_EQ(plain.Key, "desired_salary");
  EXPECT_EQ(plain.Currency, "");
}

TEST(ContextOf, CountriesAndJobScopes) {
  profile::Profile p;
  p.Basics.Location = "São Paulo, Brazil";
  fieldContext c = contextOf("work_authorization", "Are you authorized to work in Brazil?", {}, p);
  EXPECT_EQ(c.Key, "work_authorization:br");
  EXPECT_EQ(c.Country, "br");
  // The job is empty here, so "br" can only come from the profile's location through the
  // own-country phrase.
  c = contextOf("work_authorization", "Are you authorized to work in your country of residence?", {}, p);
  EXPECT_EQ(c.Country, "br");
  // The label names no country, so the job's location decides, not the applicant's home in Brazil.
  // The key begins with "needs_sponsorship", which is not the intent's name.
  c = contextOf("sponsorship", "Will you require sponsorship?", jobAt("Austin, TX, United States"), p);
  EXPECT_EQ(c.Key, "needs_sponsorship:us");
  // Neither the label nor the job names a country.
  c = contextOf("sponsorship", "Will you require sponsorship?", jobAt("", " Job-42 "), p);
  // The id is trimmed before it becomes the scope.
  EXPECT_EQ(c.Key, profile::ScopedKey("needs_sponsorship_job", "Job-42"));
  EXPECT_EQ(c.Country, "");
  // With no country and no job id the key is left unscoped.
  c = contextOf("sponsorship", "Will you require sponsorship?", jobAt(""), p);
  EXPECT_EQ(c.Key, "needs_sponsorship");
  // Without sponsorship: never a country key, the country still reported.
  c = contextOf("authorized_without_sponsorship", "Can you work in Brazil without sponsorship?", {}, p);
  // This intent has no answer key of its own, so the key is empty whenever a country is known.
  EXPECT_EQ(c.Key, "");
  EXPECT_EQ(c.Country, "br");
  c = contextOf("authorized_without_sponsorship", "Can you work without sponsorship?", jobAt("", "j1"), p);
  // Once the country is missing too, the intent's name stands in for the empty key.
  EXPECT_EQ(c.Key, profile::ScopedKey("authorized_without_sponsorship_job", "j1"));
}

TEST(ContextOf, LanguageAndCompany) {
  EXPECT_EQ(contextOf("language_level", "Nível de inglês", {}, {}).Key, "language_level:english");
  EXPECT_EQ(contextOf("language_level", "Level?", {}, {}).Key, "language_level");
  jobs::Job acme;
  acme.Company = " Acme Inc. ";
  fieldContext c = contextOf("previously_worked_here", "Have you worked here before?", acme, {});
  // The key holds the core name and Company the trimmed full one.
  EXPECT_EQ(c.Key, "previously_worked_here:acme");
  EXPECT_EQ(c.Company, "Acme Inc.");
  // An intent without a scope ignores the job, even though it names a company.
  c = contextOf("email", "Email", acme, {});
  EXPECT_EQ(c.Key, "email");
  EXPECT_EQ(c.Company, "");
}

TEST(Describe, ReducesTheKindFirst) {
  described d = Describe("text", "Salary expectation (USD)");
  EXPECT_EQ(d.Intent, "salary");
  EXPECT_EQ(d.Key, "desired_salary:usd");
  d = Describe("combobox", "Nível de inglês");
  EXPECT_EQ(d.Intent, "language_level");
  EXPECT_EQ(d.Key, "language_level:english");
  d = Describe("text", "What motivates you?");
  EXPECT_EQ(d.Intent, "");
  // A label that fits no intent is keyed by its own question text.
  EXPECT_EQ(d.Key, profile::QuestionKey("What motivates you?"));
  // A checkbox kind keeps its kind: the consent rule admits it.
  EXPECT_EQ(Describe("checkbox", "I agree to the privacy policy").Intent, "recruitment_data_consent");
  // The label is the same as above; only the field type takes the consent intent away.
  EXPECT_EQ(Describe("buttons", "I agree to the privacy policy").Intent, "");
}

TEST(Context, StaleIntentIsClassifiedAgain) {
  profile::Profile p = inCurrency("BRL");
  // "salario" is no known intent, so the label is classified afresh and its EUR then scopes the
  // key.
  fieldContext c = Context("text", "Salary expectation (EUR) *", "salario", {}, p);
  EXPECT_EQ(c.Key, "desired_salary:eur");
  c = Context("text", "Anything", "salary", {}, p);  // a known intent stands
  EXPECT_EQ(c.Key, "desired_salary");
  EXPECT_EQ(c.Currency, "");
}

TEST(HomeCountry, SavedAnswerFirst) {
  profile::Profile p;
  p.Basics.Location = "Lisbon, Portugal";
  EXPECT_EQ(HomeCountry(p), "pt");
  // The first answer names no country and is skipped; the second then beats the Portuguese
  // location.
  p.Answers = {{.Key = "home_country", .Answer = "somewhere nice"},
               {.Key = "home_country", .Answer = "Brazil"}};
  EXPECT_EQ(HomeCountry(p), "br");
  EXPECT_EQ(HomeCountry({}), "");
}

TEST(TargetCountries, HomeRepeatsAndCap) {
  profile::Profile p;
  p.Basics.Location = "Porto, Portugal";
  // "Remote" names no country, Lisbon is in the home country and Munich repeats Germany. Italy is
  // the fourth country kept, so Amsterdam is not reached.
  p.Preferences.Locations = {"Remote",     "Lisbon",        "Berlin, Germany", "Munich, Germany",
                             "Paris, France", "Madrid, Spain", "Rome, Italy",     "Amsterdam, Netherlands"};
  EXPECT_THAT(TargetCountries(p), ElementsAre("de", "fr", "es", "it"));
}

TEST(Scopes, CompanyNames) {
  EXPECT_EQ(companyCore("Acme Group Inc."), "acme");
  // A lone suffix word is the whole name and must survive.
  EXPECT_EQ(companyCore("Group"), "group");
  EXPECT_EQ(companyCore("Nubank Ltda"), "nubank");
  EXPECT_EQ(companyCore(""), "");
  EXPECT_TRUE(sameCompany("Acme Inc.", "ACME"));
  EXPECT_TRUE(sameCompany("Acme Labs", "acme"));
  // Containment works on whole words, so a shared beginning is not enough.
  EXPECT_FALSE(sameCompany("Acme", "Acmes"));
  EXPECT_FALSE(sameCompany("", "Acme"));

  EXPECT_TRUE(aboutCompany("Have you worked for us before?", "Initech", false));
  // Upper-case "US" is the country, not the pronoun.
  EXPECT_FALSE(aboutCompany("Have you worked in the US before?", "Initech", false));
  EXPECT_TRUE(aboutCompany("Have you worked at Acme before?", "Acme Corp", false));
  EXPECT_TRUE(aboutCompany("Já trabalhou nesta empresa?", "Initech", false));
  // The same label passes only with the broad flag, which is what admits the employee words.
  EXPECT_FALSE(aboutCompany("Is a relative an employee?", "Initech", false));
  EXPECT_TRUE(aboutCompany("Is a relative an employee?", "Initech", true));
}

TEST(Scopes, TitlesAndCurrencies) {
  EXPECT_EQ(countryTitle("us"), "United States");
  EXPECT_EQ(countryTitle("BR"), "Brazil");
  EXPECT_EQ(countryTitle("zz"), "");
  // Has to change together with the table whenever a country is added or removed.
  EXPECT_EQ(countryCurrency().size(), 64u);
  EXPECT_EQ(currencyOfCountry("PT"), "EUR");
  EXPECT_EQ(currencyOfCountry("ke"), "KES");
  EXPECT_EQ(currencyOfCountry("aq"), "");
  // An unrecognised location gives an empty country code, which in turn gives an empty currency.
  EXPECT_EQ(JobCurrency(jobAt("Nowhere land")), "");
}

TEST(JobFieldIntent, OtherEmployersAndDesiredRoles) {
  EXPECT_EQ(jobFieldIntent("previously_worked_here", "Have you worked here before?", "Acme"),
            "previously_worked_here");
  EXPECT_EQ(jobFieldIntent("previously_worked_here", "Have you previously worked for Google?", "Acme"), "");
  // A blank company leaves nothing to compare the label with, so the intent is kept even though
  // another employer is named.
  EXPECT_EQ(jobFieldIntent("previously_worked_here", "Have you previously worked for Google?", " "),
            "previously_worked_here");
  EXPECT_EQ(jobFieldIntent("current_title", "Desired job title", "Acme"), "");
  EXPECT_EQ(jobFieldIntent("current_title", "Current job title", "Acme"), "current_title");
}

TEST(LabelCountry, NamedOrOwn) {
  // The country named in the label wins over the home country "pt".
  EXPECT_EQ(labelCountry("Are you authorized to work in Brazil?", "pt"), "br");
  EXPECT_EQ(labelCountry("Are you authorized to work in your country?", "pt"), "pt");
  EXPECT_EQ(labelCountry("Are you authorized to work?", "pt"), "");
}

}  // namespace
}  // namespace kestrova::apply
