/*
 * Pins down the matching rules with one table of answer, field and job, then checks scopeAgrees
 * directly. The shared answers and jobs at the top of the table test are combined so that a row
 * usually differs from a neighbour in one respect, such as the job's location or the recorded
 * company. A row that expects no match expects both an empty value and confidence 0.
 */
#include "apply/step/remembered.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::apply {
namespace {

// The company defaults to Acme, so rows that use the shared jobs also test against that employer's
// name; the worked-here rows pass their own where it matters.
jobs::Job jobIn(std::string location, std::string company = "Acme") {
  jobs::Job j;
  j.ID = "j";
  j.Company = std::move(company);
  j.Location = std::move(location);
  return j;
}

const std::vector<std::string> kRememberedYesNo = {"Yes", "No"};

// Confidences are written as plain numbers: 2 is rememberedSame, 1 rememberedLikely and 0
// rememberedNone. Renumbering those constants breaks the table.
TEST(MatchRemembered, Cases) {
  struct Case {
    const char* name;
    LearnedAnswer answer;
    FieldResult field;
    jobs::Job job;
    const char* value;
    int64_t confidence;
  };
  // These three differ only in location, which is what supplies the currency or country when the
  // field and its label name none.
  const jobs::Job brazil = jobIn("São Paulo, Brazil");
  const jobs::Job usa = jobIn("New York, United States");
  const jobs::Job nowhere = jobIn("");
  // Currency is left unset, so the answer's scope has to come from the "(BRL)" in the label. The
  // field below names no currency, which leaves the job to decide: Brazil agrees, the United
  // States doesn't, and an empty location gives nothing to compare.
  const LearnedAnswer salary{.Label = "Salary expectation (BRL)", .FieldType = "text", .Value = "8000"};
  const FieldResult salary_field{.Label = "Expected salary", .FieldType = "text"};
  // The country comes from the label here, as Country is unset. In the rows below, a country named
  // in the field's label outranks the job's location: the question about a US visa matches on a
  // job in Brazil, while the one about Canada fails on a job in New York.
  const LearnedAnswer us_sponsor{.Label = "Will you need visa sponsorship to work in the United States?",
                                 .FieldType = "radio", .Value = "Yes"};
  // Company is set because scopeAgrees doesn't read the employer from the answer's label. "Acme
  // Inc." still agrees with "ACME Ltd", since the names are compared by their core.
  const LearnedAnswer worked{.Label = "Have you worked at Acme before?", .FieldType = "radio", .Value = "No",
                             .Company = "Acme Inc."};
  const LearnedAnswer consent{.Label = "I agree to the processing of my personal data", .FieldType = "checkbox",
                              .Value = "I agree"};
  // A copy that differs only in Remember, so the two consent rows show that this flag alone
  // decides whether the consent is carried.
  LearnedAnswer remembered_consent = consent;
  remembered_consent.Remember = true;
  const FieldResult consent_field{.Label = "I consent to the processing of my personal data",
                                  .FieldType = "checkbox", .Options = {"I consent"}};
  // No intent applies to this question, so wording decides: "Preferred shift?" gives 2, "Preferred
  // work shift" gives 1 and "Favourite colour" gives 0. With the same wording but without
  // "Morning" among the options, the result is 0 as well.
  const LearnedAnswer shift{.Label = "Preferred shift", .FieldType = "radio", .Value = "Morning"};
  // An open question reaches at most 1, even with the same wording, and a different question gets
  // nothing.
  const LearnedAnswer essay{.Label = "Describe a project you are proud of", .FieldType = "textarea",
                            .Value = "The billing rewrite."};

  const std::vector<Case> cases = {
      {"salary, same currency", salary, salary_field, brazil, "8000", 2},
      {"salary, other currency", salary, salary_field, usa, "", 0},
      {"salary, no currency on the field", salary, salary_field, nowhere, "", 0},
      {"salary, no currency on the answer",
       {.Label = "Expected salary", .FieldType = "text", .Value = "8000"}, salary_field, brazil, "", 0},
      {"sponsorship, same country",
       us_sponsor, {.Label = "Do you require sponsorship for a US visa?", .FieldType = "radio", .Options = kRememberedYesNo},
       brazil, "Yes", 2},
      {"sponsorship, other country",
       us_sponsor, {.Label = "Will you need visa sponsorship to work in Canada?", .FieldType = "radio",
                    .Options = kRememberedYesNo}, usa, "", 0},
      {"sponsorship, country of the job",
       us_sponsor, {.Label = "Will you need visa sponsorship?", .FieldType = "radio", .Options = kRememberedYesNo}, usa,
       "Yes", 2},
      {"sponsorship, job elsewhere",
       us_sponsor, {.Label = "Will you need visa sponsorship?", .FieldType = "radio", .Options = kRememberedYesNo}, brazil,
       "", 0},
      {"worked here, same employer",
       worked, {.Label = "Have you ever worked for Acme?", .FieldType = "radio", .Options = kRememberedYesNo},
       jobIn("Lisbon", "ACME Ltd"), "No", 2},
      {"worked here, other employer",
       worked, {.Label = "Have you worked at Globex before?", .FieldType = "radio", .Options = kRememberedYesNo},
       jobIn("Lisbon", "Globex"), "", 0},
      {"worked here, answer without company",
       {.Label = "Have you worked at Acme before?", .FieldType = "radio", .Value = "No"},
       {.Label = "Have you worked at Acme before?", .FieldType = "radio", .Options = kRememberedYesNo}, brazil, "", 0},
      {"consent, remembered", remembered_consent, consent_field, brazil, "Yes", 2},
      {"consent, not remembered", consent, consent_field, brazil, "", 0},
      {"unclassified, same wording",
       shift, {.Label = "Preferred shift?", .FieldType = "radio", .Options = {"Morning", "Night"}}, brazil,
       "Morning", 2},
      {"unclassified, similar wording",
       shift, {.Label = "Preferred work shift", .FieldType = "radio", .Options = {"Morning", "Night"}}, brazil,
       "Morning", 1},
      {"unclassified, other question",
       shift, {.Label = "Favourite colour", .FieldType = "radio", .Options = {"Morning", "Night"}}, brazil, "", 0},
      {"option missing",
       shift, {.Label = "Preferred shift", .FieldType = "select", .Options = {"Night", "Weekend"}}, brazil, "", 0},
      {"essay, same wording",
       essay, {.Label = "Describe a project you are proud of *", .FieldType = "textarea"}, brazil,
       "The billing rewrite.", 1},
      {"essay, other wording",
       essay, {.Label = "Describe a challenge you overcame", .FieldType = "textarea"}, brazil, "", 0},
      {"essay, names the employer",
       {.Label = "Why do you want to work at Acme?", .FieldType = "textarea", .Value = "Because."},
       {.Label = "Why do you want to work at Acme?", .FieldType = "textarea"}, brazil, "", 0},
      {"essay, speaks to the employer",
       {.Label = "Tell us about a project", .FieldType = "textarea", .Value = "Billing."},
       {.Label = "Tell us about a project", .FieldType = "textarea"}, brazil, "", 0},
      {"file field",
       {.Label = "Resume", .FieldType = "file", .Value = "cv.pdf"}, {.Label = "Resume", .FieldType = "file"},
       brazil, "", 0},
      {"cover letter text",
       {.Label = "Cover letter", .FieldType = "textarea", .Value = "Dear team"},
       {.Label = "Cover letter", .FieldType = "textarea"}, brazil, "", 0},
      {"different intents",
       {.Label = "Email", .FieldType = "text", .Value = "maria@example.com"},
       {.Label = "Phone", .FieldType = "text"}, brazil, "", 0},
      {"blank value", {.Label = "Preferred shift", .FieldType = "radio", .Value = " "},
       {.Label = "Preferred shift", .FieldType = "radio", .Options = {"Morning"}}, brazil, "", 0},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the streamed name
  // tells which row it was.
  for (const Case& c : cases) {
    auto [value, confidence] = MatchRemembered(c.answer, c.field, c.job);
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(confidence, c.confidence) << c.name;
  }
}

// An intent without a scope agrees even when nothing is known, whereas salary with no currency on
// either side is refused, because two unknowns don't count as a match.
TEST(ScopeAgrees, IntentsWithoutScopeAlwaysAgree) {
  const LearnedAnswer a{.Label = "x", .Value = "y"};
  const FieldResult f{.Label = "x"};
  EXPECT_TRUE(scopeAgrees("relocation", "x", "x", a, f, jobIn("")));
  EXPECT_TRUE(scopeAgrees("", "x", "x", a, f, jobIn("")));
  EXPECT_FALSE(scopeAgrees("salary", "x", "x", a, f, jobIn("")));
  // The scope the caller recorded wins over the labels.
  const LearnedAnswer scoped{.Label = "x", .Value = "y", .Country = "PT"};
  // Lower case on purpose: the country codes are compared without regard to case. The label "x"
  // and the empty location name no country, so the recorded ones must decide.
  const FieldResult field{.Label = "x", .Country = "pt"};
  EXPECT_TRUE(scopeAgrees("work_authorization", "x", "x", scoped, field, jobIn("")));
}

}  // namespace
}  // namespace kestrova::apply
