/*
 * Checks which answer the resolver gives to a field and where it says the answer came from. The
 * tests start from one fictional applicant, change the profile, the saved answers or the job, and
 * build a new resolver after each change, because newResolver keeps its own copy of the data. Most
 * checks go through value() and compare value and source together, with both empty for a question
 * that must stay unanswered. The small text helpers, the rule table and the salary lookup are also
 * checked directly.
 */
#include "apply/answers/resolver.h"

#include <gtest/gtest.h>

#include <string>

#include "apply/answers/intents.h"
#include "profile/answers.h"

namespace kestrova::apply {
namespace {

profile::Answer savedAnswer(std::string key, std::string answer, std::string question = "") {
  return {.Key = std::move(key), .Question = std::move(question), .Answer = std::move(answer)};
}

// The base case has no saved answers, no job and no roles. Its location holds both a spaced dash
// and a comma, and its currency is in lower case, so the tests also pass through the splitting and
// the upper-casing.
Applicant applicant() {
  Applicant a;
  a.Profile.Basics.Name = "Maria da Silva";
  a.Profile.Basics.Email = "maria@example.com";
  a.Profile.Basics.Location = "São Paulo - SP, Brazil";
  a.Profile.Preferences.WorkAuthorization = "Yes";
  a.Profile.Preferences.NeedsSponsorship = false;
  a.Profile.Preferences.SalaryMin = 12000;
  a.Profile.Preferences.SalaryCurrency = "brl";
  return a;
}

void expectValue(const resolver& r, std::string_view in, std::string_view label, std::string_view value,
                 std::string_view source) {
  sourced v = r.value(in, label);
  // The intent and label are printed on failure because the reported line lies in this helper and
  // would not show which call failed.
  EXPECT_EQ(v.value, value) << in << ": " << label;
  EXPECT_EQ(v.source, source) << in << ": " << label;
}

TEST(ValueRules, Table) {
  EXPECT_EQ(valueRuleCount(), 42u);
  // Ties the table to the list of intents: apart from the three named here, an intent without a
  // row fails the test.
  for (const intent& in : Intents()) {
    const bool none = in == "ignore" || in == "cover_letter_file" || in == "resume";
    EXPECT_EQ(valueRuleOf(in) == nullptr, none) << in;
    // The two intents skipped here have an empty key in the table, so their rows cannot be
    // compared with keyOf().
    if (!none && in != "personal_data" && in != "authorized_without_sponsorship") {
      EXPECT_EQ(valueRuleOf(in)->key, keyOf(in, "x")) << in;
    }
  }
  EXPECT_TRUE(valueRuleOf("eeo_gender")->fixed);
  EXPECT_TRUE(valueRuleOf("eeo_gender")->noLLM);
  EXPECT_FALSE(valueRuleOf("salary")->noLLM);
  EXPECT_TRUE(valueRuleOf("cover_letter_text")->noLLM);
  EXPECT_EQ(valueRuleOf(""), nullptr);
}

TEST(Resolver, DefaultsAndDeclinedAnswers) {
  Applicant a = applicant();
  resolver r = newResolver(a);
  expectValue(r, "eeo_gender", "Gender", "Prefer not to say", "default");
  expectValue(r, "referral_source", "How did you hear about us?", "Company website", "default");
  expectValue(r, "current_salary", "Current salary", "Prefer not to disclose", "default");
  expectValue(r, "work_authorization", "Are you authorized to work in Brazil?", "Yes", "profile");
  expectValue(r, "email", "Email", "maria@example.com", "profile");

  // The blank gender answer is a refusal and suppresses "Prefer not to say"; the referral answer
  // replaces the default and loses its outer spaces.
  a.Profile.Answers = {savedAnswer("eeo_gender", "  "), savedAnswer("referral_source", " LinkedIn ")};
  r = newResolver(a);
  expectValue(r, "eeo_gender", "Gender", "", "");
  expectValue(r, "referral_source", "How did you hear about us?", "LinkedIn", "answer_bank");
  // Saved answers under profile-derived keys are not the bank's.
  a.Profile.Answers = {savedAnswer("email", "old@example.com")};
  r = newResolver(a);
  expectValue(r, "email", "Email", "maria@example.com", "profile");
}

TEST(Resolver, ProfileReaders) {
  Applicant a = applicant();
  // The current role comes second, so taking the first one would give "Old Co" and "Analyst".
  a.Profile.Experience = {{.Company = "Old Co", .Title = "Analyst"},
                          {.Company = "Initech", .Title = "Engineer", .Current = true}};
  a.CoverLetterText = " Dear team ";
  resolver r = newResolver(a);
  expectValue(r, "first_name", "First name", "Maria", "profile");
  expectValue(r, "last_name", "Last name", "da Silva", "profile");
  expectValue(r, "city", "City", "São Paulo", "profile");
  expectValue(r, "country", "Country", "Brazil", "profile");
  expectValue(r, "current_company", "Company", "Initech", "profile");
  expectValue(r, "current_title", "Title", "Engineer", "profile");
  expectValue(r, "cover_letter_text", "Cover letter", "Dear team", "profile");

  // With one word there is no last name, and the field is left empty instead of repeating the
  // first name.
  a.Profile.Basics.Name = "Cher";
  a.Profile.Basics.Location = "Recife, BR";
  r = newResolver(a);
  expectValue(r, "last_name", "Last name", "", "");
  expectValue(r, "country", "Country", "Brazil", "profile");  // a code in capitals
}

TEST(Resolver, Helpers) {
  EXPECT_EQ(locationPart("São Paulo - SP, Brazil", true), "São Paulo");
  EXPECT_EQ(locationPart("São Paulo - SP, Brazil", false), "Brazil");
  EXPECT_EQ(locationPart("Lisboa — Portugal", false), "Portugal");
  EXPECT_EQ(locationPart("Lisboa", false), "");
  EXPECT_EQ(splitName("  Maria   da  Silva "), (std::pair<std::string, std::string>{"Maria", "da Silva"}));
  EXPECT_EQ(splitName(" "), (std::pair<std::string, std::string>{"", ""}));
  EXPECT_EQ(withCurrency(" 5000 ", "EUR"), "5000 EUR");
  EXPECT_EQ(withCurrency("€5.000", "EUR"), "€5.000");
  EXPECT_EQ(withCurrency("  ", "EUR"), "");
  // 25 is less than 50, so the answer is "No"; against 10 it is "Yes". In the last case the saved
  // text has no percentage, so it comes back unchanged with false.
  EXPECT_EQ(travelFits("Up to 25%", "Can you travel 50% of the time?"), (std::pair<std::string, bool>{"No", true}));
  EXPECT_EQ(travelFits("Up to 25%", "Travel 10%?"), (std::pair<std::string, bool>{"Yes", true}));
  EXPECT_EQ(travelFits("Yes", "Travel 10%?"), (std::pair<std::string, bool>{"Yes", false}));
}

TEST(Resolver, AuthorizationWithoutSponsorship) {
  Applicant a = applicant();
  // One country for each outcome: us needs sponsorship, which gives "No" despite the
  // authorization; de is authorized without it and gives "Yes"; fr is not authorized and needs
  // none, which gives no answer.
  a.Profile.Answers = {savedAnswer("needs_sponsorship:us", "Yes"), savedAnswer("work_authorization:us", "Yes"),
                       savedAnswer("work_authorization:de", "Yes"), savedAnswer("needs_sponsorship:de", "No"),
                       savedAnswer("work_authorization:fr", "No"), savedAnswer("needs_sponsorship:fr", "No")};
  resolver r = newResolver(a);
  expectValue(r, "authorized_without_sponsorship", "Can you work in the United States without sponsorship?",
              "No", "answer_bank");
  expectValue(r, "authorized_without_sponsorship", "Can you work in Germany without sponsorship?", "Yes",
              "answer_bank");
  expectValue(r, "authorized_without_sponsorship", "Can you work in France without sponsorship?", "", "");
  // The home country: the profile's own answers (authorized, no sponsorship).
  expectValue(r, "authorized_without_sponsorship", "Can you work in Brazil without sponsorship?", "Yes",
              "profile");
  // A foreign country without saved answers is never guessed.
  expectValue(r, "sponsorship", "Do you need sponsorship in Canada?", "", "");
}

TEST(Resolver, JobScopedAnswers) {
  Applicant a = applicant();
  a.Job.ID = "greenhouse:acme:1";
  // Both answers are tied to the job's ID. They are used while neither the label nor the job gives
  // a country.
  a.Profile.Answers = {
      savedAnswer(profile::ScopedKey("authorized_without_sponsorship_job", "greenhouse:acme:1"), "Yes"),
      savedAnswer(profile::ScopedKey("needs_sponsorship_job", "greenhouse:acme:1"), "No")};
  resolver r = newResolver(a);
  expectValue(r, "authorized_without_sponsorship", "Can you work without sponsorship?", "Yes", "answer_bank");
  expectValue(r, "sponsorship", "Will you require sponsorship?", "No", "answer_bank");
  EXPECT_FALSE(r.scoped("sponsorship", "Will you require sponsorship?"));
  EXPECT_TRUE(r.scoped("sponsorship", "Will you require sponsorship in Canada?"));
  // The job's location now supplies a country, so the field is scoped and the answer saved for the
  // job is no longer consulted. Canada is not the home country and has no answer of its own, which
  // leaves the field empty.
  a.Job.Location = "Toronto, Canada";
  r = newResolver(a);
  EXPECT_TRUE(r.scoped("sponsorship", "Will you require sponsorship?"));
  expectValue(r, "sponsorship", "Will you require sponsorship?", "", "");
}

TEST(Resolver, TravelAndWorkModes) {
  Applicant a = applicant();
  // Only the first travel label allows a "No": 25 is below 50. The last names no share, so the
  // saved text passes through as it is.
  a.Profile.Answers = {savedAnswer("willing_to_travel", "Up to 25%"), savedAnswer("ok_onsite", "Yes"),
                       savedAnswer("ok_remote", "Yes")};
  resolver r = newResolver(a);
  expectValue(r, "travel", "Are you willing to travel 50% of the time?", "No", "answer_bank");
  expectValue(r, "travel", "Are you willing to travel 10% of the time?", "Yes", "answer_bank");
  expectValue(r, "travel", "Are you willing to travel?", "Up to 25%", "answer_bank");
  expectValue(r, "onsite_ok", "Can you work on-site in our São Paulo office?", "Yes", "answer_bank");
  // The same saved yes is withheld because Berlin is not among the applicant's places; the remote
  // question below names Berlin too but is not checked for places.
  expectValue(r, "onsite_ok", "Can you work on-site in our Berlin office?", "", "");
  expectValue(r, "remote_ok", "Can you work remotely from Berlin?", "Yes", "answer_bank");
  expectValue(r, "hybrid_ok", "Are you OK with hybrid work?", "", "");

  // No on-site answer is left, so "days a week" in the label lets the hybrid one stand in. The
  // plain on-site question has no such phrase and stays empty, while the remote answer now comes
  // from the preferred work mode.
  a.Profile.Answers = {savedAnswer("ok_hybrid", "Yes")};
  a.Profile.Preferences.WorkMode = "remote";
  r = newResolver(a);
  expectValue(r, "onsite_ok", "Can you come to the office 3 days a week?", "Yes", "answer_bank");
  expectValue(r, "onsite_ok", "Can you work on-site?", "", "");
  expectValue(r, "remote_ok", "Remote work OK?", "Yes", "profile");
}

TEST(Resolver, Companies) {
  Applicant a = applicant();
  a.Job.Company = "Acme Inc.";
  resolver r = newResolver(a);
  // The applicant lists no roles, so a question about the job's own company can be answered "No";
  // one about another company cannot.
  expectValue(r, "previously_worked_here", "Have you previously worked for Acme?", "No", "profile");
  expectValue(r, "previously_worked_here", "Have you previously worked for Google?", "", "");
  expectValue(r, "related_to_employee", "Do you have relatives who work at Acme?", "No", "default");
  expectValue(r, "related_to_employee", "Do you have a relative employed by us?", "No", "default");
  expectValue(r, "related_to_employee", "Do you have relatives in politics?", "", "");
  EXPECT_TRUE(r.scoped("previously_worked_here", "Worked here?"));

  // The role matches the company despite the different case and the missing "Inc.", and the "No"
  // is withheld.
  a.Profile.Experience = {{.Company = "ACME"}};
  r = newResolver(a);
  expectValue(r, "previously_worked_here", "Have you previously worked for Acme?", "", "");
  // The saved answer is found before the matching role is considered. The label names no company,
  // yet still counts as a question about this one.
  a.Profile.Answers = {savedAnswer("previously_worked_here:acme", "Yes, 2019-2020")};
  r = newResolver(a);
  expectValue(r, "previously_worked_here", "Have you worked here before?", "Yes, 2019-2020", "answer_bank");
}

TEST(Resolver, Salary) {
  Applicant a = applicant();
  a.Job.Location = "Lisbon, Portugal";
  resolver r = newResolver(a);
  salaryValue s = r.salary("Salary expectation");
  EXPECT_EQ(s.value, "12000 brl");
  EXPECT_EQ(s.source, "profile");
  EXPECT_FALSE(s.inCurrency);  // the job asks in EUR
  // The currency in the label replaces the job's EUR, and the profile's lower-case "brl" matches
  // it.
  s = r.salary("Salary expectation (BRL)");
  EXPECT_TRUE(s.inCurrency);

  // The first amount gets its currency code appended. The second already names a currency and is
  // returned unchanged, although it was saved under usd.
  a.Profile.Answers = {savedAnswer("desired_salary:eur", "5000"), savedAnswer("desired_salary:usd", "€5.000")};
  r = newResolver(a);
  s = r.salary("Salary expectation");
  EXPECT_EQ(s.value, "5000 EUR");
  EXPECT_EQ(s.source, "answer_bank");
  EXPECT_TRUE(s.inCurrency);
  EXPECT_EQ(r.salary("Salary in USD").value, "€5.000");
  expectValue(r, "salary", "Salary expectation", "5000 EUR", "answer_bank");

  // Without a job location or a currency in the label, the saved EUR and USD answers are passed
  // over and the profile's amount is used.
  a.Job.Location = "";
  r = newResolver(a);
  s = r.salary("Salary expectation");
  EXPECT_EQ(s.value, "12000 brl");
  EXPECT_TRUE(s.inCurrency);  // no currency asked
  // A minimum of zero leaves no desired salary to fall back on.
  a.Profile.Preferences.SalaryMin = 0;
  r = newResolver(a);
  EXPECT_EQ(r.salary("Salary expectation").value, "");
}

TEST(Resolver, Languages) {
  Applicant a = applicant();
  // The profile's Portuguese language name is found from an English label, and the level is
  // trimmed. The Spanish level exists only as a saved answer, while the last label names no
  // language and so gets nothing.
  a.Profile.Languages = {{.Name = "Inglês", .Level = " C1 "}};
  a.Profile.Answers = {savedAnswer("language_level:spanish", "Basic")};
  resolver r = newResolver(a);
  expectValue(r, "language_level", "English level", "C1", "profile");
  expectValue(r, "language_level", "Nivel de español", "Basic", "answer_bank");
  expectValue(r, "language_level", "German level", "", "");
  expectValue(r, "language_level", "Level", "", "");
}

// Calls suggest() directly, without a resolver, so saved answers and defaults play no part. A key
// it does not know, such as over_18, gives an empty text.
TEST(Resolver, Suggestions) {
  profile::Profile p;
  p.Preferences.WorkMode = "hybrid";
  p.Basics.Location = "Porto, Portugal";
  p.Education = {{.Degree = "Master's degree", .End = "2015"}};
  EXPECT_EQ(suggest("ok_hybrid", p), "Yes");
  EXPECT_EQ(suggest("ok_remote", p), "");
  EXPECT_EQ(suggest("home_country", p), "Portugal");
  EXPECT_EQ(suggest("education_level", p), "Master's degree");
  EXPECT_EQ(suggest("over_18", p), "");
}

}  // namespace
}  // namespace kestrova::apply
