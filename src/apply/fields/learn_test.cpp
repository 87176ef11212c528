/*
 * These tests give Learn labelled answers and check both the result string and the place in the
 * profile where each value ended up. Most go through the local learnOne, which feeds the returned
 * profile into the next call; others pass several answers at once to show that order matters.
 * Labels are mostly left to be classified, so the tests also depend on the intent rules, and an
 * explicit intent is given where the label alone should not decide. The last test covers
 * ReusablePageAnswer, which needs no profile.
 */
#include "apply/fields/learn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile/answers.h"

namespace kestrova::apply {
namespace {

// The pointer leads into p.Answers, so it must be looked up again after the profile is replaced.
// Null means nothing was saved under the key.
const profile::Answer* savedUnder(const profile::Profile& p, std::string_view key) {
  for (const profile::Answer& a : p.Answers) {
    if (a.Key == key) return &a;
  }
  return nullptr;
}

// Replaces p with the learned profile, so a series of calls builds up state as a series of forms
// would. Assign a fresh profile to p to start again.
std::string learnOne(profile::Profile& p, LearnedAnswer a) {
  auto [next, results] = Learn(p, {std::move(a)});
  p = std::move(next);
  return results.at(0);
}

TEST(Learn, Salary) {
  profile::Profile empty;
  profile::Profile p = empty;
  // The value itself names the currency, and its dot separates thousands, so "R$ 8.000" is 8000
  // BRL. The trailing asterisk is removed when the label is cleaned.
  EXPECT_EQ(learnOne(p, {.Label = "Salary expectation *", .FieldType = "text", .Value = "R$ 8.000"}), "profile");
  EXPECT_EQ(p.Preferences.SalaryMin, 8000);
  EXPECT_EQ(p.Preferences.SalaryCurrency, "BRL");
  EXPECT_EQ(empty.Preferences.SalaryMin, 0);

  p = {};
  // A minimum in USD is already set, so the BRL amount must go to its own key and leave both
  // preference fields alone.
  p.Preferences.SalaryMin = 9000;
  p.Preferences.SalaryCurrency = "USD";
  EXPECT_EQ(learnOne(p, {.Label = "Salary expectation", .FieldType = "text", .Value = "R$ 8.000"}), "answer_key");
  ASSERT_NE(savedUnder(p, "desired_salary:brl"), nullptr);
  EXPECT_EQ(savedUnder(p, "desired_salary:brl")->Answer, "8000 BRL");
  EXPECT_EQ(savedUnder(p, "desired_salary:brl")->Question, "Salary expectation");
  EXPECT_EQ(p.Preferences.SalaryMin, 9000);
  EXPECT_EQ(p.Preferences.SalaryCurrency, "USD");

  // The currency of the field stands in when the answer names none.
  p = {};
  // Neither "90k" nor the label names a currency, so the lower-case "eur" of the field is used and
  // stored in upper case.
  EXPECT_EQ(learnOne(p, {.Label = "Expected salary", .FieldType = "text", .Value = "90k", .Currency = "eur"}),
            "profile");
  EXPECT_EQ(p.Preferences.SalaryMin, 90000);
  EXPECT_EQ(p.Preferences.SalaryCurrency, "EUR");

  // A choice, an amount without a currency and text that is no amount go
  // under the question.
  for (const LearnedAnswer& a : std::vector<LearnedAnswer>{
           {.Label = "Salary expectation", .FieldType = "select", .Value = "R$ 8.000"},
           {.Label = "Salary expectation", .FieldType = "text", .Value = "8000"},
           {.Label = "Salary expectation", .FieldType = "text", .Value = "negotiable", .Currency = "BRL"}}) {
    // Each case starts from an empty profile and fails for a different reason: the first is a
    // choice, the second has no currency from any source, and the third has a currency but no
    // amount.
    p = {};
    EXPECT_EQ(learnOne(p, a), "question") << a.FieldType << " " << a.Value;
    EXPECT_EQ(p.Preferences.SalaryMin, 0);
    ASSERT_NE(savedUnder(p, profile::QuestionKey("Salary expectation")), nullptr);
  }
}

TEST(Learn, ProfileFieldsAndLinks) {
  profile::Profile p;
  p.Basics.Email = "maria@example.com";
  // The order of the answers is part of the test. The e-mail is already filled, so the new one
  // goes under its question. The first City is a choice and leaves the location blank for the
  // typed one after it. The first LinkedIn address fills the link, which sends the second to its
  // question.
  auto [out, results] = Learn(p, {
                                     {.Label = "Email", .FieldType = "text", .Value = "other@example.com"},
                                     {.Label = "Full name", .FieldType = "text", .Value = " Maria Silva "},
                                     {.Label = "City", .FieldType = "select", .Value = "Recife"},
                                     {.Label = "City", .FieldType = "text", .Value = "Recife"},
                                     {.Label = "LinkedIn profile", .FieldType = "text",
                                      .Value = "https://linkedin.com/in/maria"},
                                     {.Label = "LinkedIn URL", .FieldType = "text",
                                      .Value = "https://linkedin.com/in/other"},
                                 });
  EXPECT_EQ(results, (std::vector<std::string>{"question", "profile", "question", "profile", "profile",
                                               "question"}));
  EXPECT_EQ(out.Basics.Email, "maria@example.com");
  // The spaces around the typed name are trimmed before it is stored.
  EXPECT_EQ(out.Basics.Name, "Maria Silva");
  EXPECT_EQ(out.Basics.Location, "Recife");
  // Exactly one link shows that the second LinkedIn address was not appended beside the first.
  ASSERT_EQ(out.Basics.Links.size(), 1u);
  EXPECT_EQ(out.Basics.Links[0].Label, "LinkedIn");
  EXPECT_EQ(out.Basics.Links[0].URL, "https://linkedin.com/in/maria");
  ASSERT_NE(savedUnder(out, profile::QuestionKey("Email")), nullptr);
  EXPECT_EQ(savedUnder(out, profile::QuestionKey("Email"))->Answer, "other@example.com");
  // The caller's profile is untouched.
  EXPECT_TRUE(p.Answers.empty());
  EXPECT_TRUE(p.Basics.Name.empty());
  EXPECT_TRUE(p.Basics.Links.empty());
}

TEST(Learn, Authorization) {
  profile::Profile p;
  // The home country is worked out from this location, which makes Brazil home and Canada a
  // foreign country below.
  p.Basics.Location = "São Paulo, Brazil";
  EXPECT_EQ(learnOne(p, {.Label = "Are you authorized to work in Canada?", .FieldType = "radio", .Value = "yes"}),
            "answer_key");
  ASSERT_NE(savedUnder(p, "work_authorization:ca"), nullptr);
  // The form said "yes"; the scoped answer is saved in the standard spelling.
  EXPECT_EQ(savedUnder(p, "work_authorization:ca")->Answer, "Yes");

  EXPECT_EQ(learnOne(p, {.Label = "Are you authorized to work in Brazil?", .FieldType = "radio", .Value = "yes"}),
            "profile");
  // The home authorization keeps the user's own text, hence the lower case here, unlike the scoped
  // answer for Canada.
  EXPECT_EQ(p.Preferences.WorkAuthorization, "yes");

  // Sponsorship about the home country sets the flag only once the
  // authorization is known.
  profile::Profile q;
  q.Basics.Location = "São Paulo, Brazil";
  // Starts as true so that a "No" which wrongly reached the flag would show.
  q.Preferences.NeedsSponsorship = true;
  EXPECT_EQ(learnOne(q, {.Label = "Do you need visa sponsorship to work in Brazil?", .FieldType = "radio",
                         .Value = "No"}),
            "answer_key");
  ASSERT_NE(savedUnder(q, "needs_sponsorship:br"), nullptr);
  EXPECT_EQ(savedUnder(q, "needs_sponsorship:br")->Answer, "No");
  EXPECT_TRUE(q.Preferences.NeedsSponsorship);
  // Recording the authorization is the only change before the same answer is given again. This
  // time it reaches the flag, which turns from true to false.
  q.Preferences.WorkAuthorization = "Citizen";
  EXPECT_EQ(learnOne(q, {.Label = "Do you need visa sponsorship to work in Brazil?", .FieldType = "radio",
                         .Value = "No"}),
            "profile");
  EXPECT_FALSE(q.Preferences.NeedsSponsorship);

  // Without a country the answer holds for the job's form only.
  profile::Profile r;
  // One yes yields a single result but two saved answers, work authorization "Yes" and sponsorship
  // "No", both scoped to the job. The colons of the job id become underscores in the key.
  auto [out, results] = Learn(r, {{.Label = "Can you work without sponsorship?", .FieldType = "radio",
                                   .Value = "Yes", .JobID = "greenhouse:acme:42"}});
  EXPECT_EQ(results, std::vector<std::string>{"answer_key"});
  ASSERT_NE(savedUnder(out, "work_authorization_job:greenhouse_acme_42"), nullptr);
  EXPECT_EQ(savedUnder(out, "work_authorization_job:greenhouse_acme_42")->Answer, "Yes");
  ASSERT_NE(savedUnder(out, "needs_sponsorship_job:greenhouse_acme_42"), nullptr);
  EXPECT_EQ(savedUnder(out, "needs_sponsorship_job:greenhouse_acme_42")->Answer, "No");
  // The same answer without a job id or a country has no scope to be saved under, so it is refused
  // and leaves no entry.
  auto [none, refused] = Learn(r, {{.Label = "Can you work without sponsorship?", .FieldType = "radio",
                                    .Value = "Yes"}});
  EXPECT_EQ(refused, std::vector<std::string>{"not_learned"});
  EXPECT_TRUE(none.Answers.empty());

  // With a known country, both scoped answers are written.
  auto [scoped, res2] = Learn(r, {{.Label = "Can you work in Portugal without sponsorship?", .FieldType = "radio",
                                   .Value = "Yes"}});
  EXPECT_EQ(res2, std::vector<std::string>{"answer_key"});
  ASSERT_NE(savedUnder(scoped, "work_authorization:pt"), nullptr);
  ASSERT_NE(savedUnder(scoped, "needs_sponsorship:pt"), nullptr);
  EXPECT_EQ(savedUnder(scoped, "needs_sponsorship:pt")->Answer, "No");
}

TEST(Learn, LanguagesAndNotice) {
  profile::Profile p;
  // The stored name is Portuguese and the label below is English. Both mean the same language, so
  // the entry is updated and the list stays at one.
  p.Languages = {{.Name = "Inglês", .Level = "B1"}};
  EXPECT_EQ(learnOne(p, {.Label = "English level", .FieldType = "text", .Value = "Fluent (C2)"}), "profile");
  ASSERT_EQ(p.Languages.size(), 1u);
  EXPECT_EQ(p.Languages[0].Level, "Fluent");

  profile::Profile q;
  // With no languages stored, an entry is added under the language's English name. A choice is
  // accepted here because its level is recognised.
  EXPECT_EQ(learnOne(q, {.Label = "English level", .FieldType = "select", .Value = "Fluent (C2)"}), "profile");
  ASSERT_EQ(q.Languages.size(), 1u);
  EXPECT_EQ(q.Languages[0].Name, "English");
  // The level is not a recognised one. As a choice it goes under the question and adds no
  // language; typed as text, in the next call, it is stored word for word.
  EXPECT_EQ(learnOne(q, {.Label = "Spanish level", .FieldType = "select", .Value = "Se vira"}), "question");
  EXPECT_EQ(learnOne(q, {.Label = "Spanish level", .FieldType = "text", .Value = "Se vira"}), "profile");
  EXPECT_EQ(q.Languages.back().Level, "Se vira");

  profile::Profile n;
  // The intent is given because the label speaks of a start date. The value is a date, so the
  // notice period stays blank, and the second call can then store "2 weeks" under the same label.
  EXPECT_EQ(learnOne(n, {.Label = "Start date", .FieldType = "text", .Intent = "notice_period", .Value = "01/09/2025"}),
            "question");
  EXPECT_TRUE(n.Preferences.NoticePeriod.empty());
  EXPECT_EQ(learnOne(n, {.Label = "Start date", .FieldType = "text", .Intent = "notice_period", .Value = "2 weeks"}),
            "profile");
  EXPECT_EQ(n.Preferences.NoticePeriod, "2 weeks");
}

TEST(Learn, SavedAnswers) {
  profile::Profile p;
  // The stored answer is only a space, which counts as blank, so the first relocation answer may
  // take over the entry. Both flags are set to show which of them survives.
  p.Answers.push_back({.Key = "willing_to_relocate", .Question = "Old", .Answer = " ", .Optional = true,
                       .Default = true});
  // By the time the Lisbon question comes, the relocation key holds "Yes", so its "No" goes under
  // its own question. The two Acme-style questions differ in whether a company is given, and the
  // two consent answers only in Remember.
  auto [out, results] = Learn(p, {
      {.Label = "Are you willing to relocate?", .FieldType = "radio", .Value = "Yes"},
      {.Label = "Would you move to Lisbon for this role?", .FieldType = "radio", .Intent = "relocation",
       .Value = "No"},
      {.Label = "How did you hear about us?", .FieldType = "select", .Value = "LinkedIn"},
      {.Label = "Have you worked at Acme Inc. before?", .FieldType = "radio", .Value = "No", .Company = "Acme Inc."},
      {.Label = "Have you worked here before?", .FieldType = "radio", .Value = "No"},
      {.Label = "I agree to the processing of my data", .FieldType = "checkbox", .Value = "I agree"},
      {.Label = "I agree to the processing of my data", .FieldType = "checkbox", .Value = "I agree",
       .Remember = true},
  });
  EXPECT_EQ(results, (std::vector<std::string>{"answer_key", "question", "question", "answer_key", "question",
                                               "question", "answer_key"}));
  const profile::Answer* relocate = savedUnder(out, "willing_to_relocate");
  ASSERT_NE(relocate, nullptr);
  EXPECT_EQ(relocate->Answer, "Yes");
  // The new label replaces "Old" because it is not empty.
  EXPECT_EQ(relocate->Question, "Are you willing to relocate?");
  EXPECT_TRUE(relocate->Optional);  // carried over from the entry replaced
  EXPECT_FALSE(relocate->Default);
  EXPECT_NE(savedUnder(out, profile::QuestionKey("Would you move to Lisbon for this role?")), nullptr);
  EXPECT_NE(savedUnder(out, profile::QuestionKey("How did you hear about us?")), nullptr);
  // The referral answer is kept only under its question, never under a key that other forms would
  // share.
  EXPECT_EQ(savedUnder(out, "referral_source"), nullptr);
  ASSERT_NE(savedUnder(out, "previously_worked_here:acme"), nullptr);
  const profile::Answer* consent = savedUnder(out, "recruitment_data_consent");
  ASSERT_NE(consent, nullptr);
  EXPECT_EQ(consent->Answer, "Yes");
  // The fixed consent wording is stored, not the label of the checkbox that was ticked.
  EXPECT_EQ(consent->Question,
            "Tick the box consenting to my personal data being stored and processed for recruitment");
}

TEST(Learn, Refused) {
  profile::Profile p;
  // Each answer is refused for its own reason: a file field, a value of spaces only, a label with
  // nothing left after cleaning, and the intent "ignore".
  auto [out, results] = Learn(p, {
      {.Label = "Resume", .FieldType = "file", .Value = "cv.pdf"},
      {.Label = "Why us?", .FieldType = "textarea", .Value = "   "},
      {.Label = " * ", .FieldType = "text", .Value = "x"},
      {.Label = "Anything", .FieldType = "text", .Intent = "ignore", .Value = "x"},
  });
  EXPECT_EQ(results, (std::vector<std::string>{"not_learned", "not_learned", "not_learned", "not_learned"}));
  EXPECT_TRUE(out.Answers.empty());
}

TEST(ReusablePageAnswer, Kinds) {
  // Pairs of nearly equal labels show the wording rules: adding "employee name, if applicable" or
  // "the stated location" turns a reusable question into one that is not.
  struct Case {
    const char* label;
    const char* type;
    bool want;
  };
  const std::vector<Case> cases = {
      {"How did you hear about us?", "select", true},
      {"How did you hear about us? (employee name, if applicable)", "text", false},
      {"Are you willing to relocate?", "radio", true},
      {"Are you willing to relocate to the stated location?", "radio", false},
      {"Desired salary", "text", true},
      {"Do you require visa sponsorship?", "radio", true},
      {"English level", "select", true},
      {"First name", "text", false},
      {"Why do you want to work here?", "textarea", false},
  };
  for (const Case& c : cases) {
    // The value is a filler, since the verdict rests on label, type and intent. The label is
    // printed to tell which case failed.
    EXPECT_EQ(ReusablePageAnswer({.Label = c.label, .FieldType = c.type, .Value = "x"}), c.want) << c.label;
  }
}

}  // namespace
}  // namespace kestrova::apply
