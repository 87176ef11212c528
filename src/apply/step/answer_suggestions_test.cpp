#include "apply/step/answer_suggestions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile/answers.h"

namespace kestrova::apply {
namespace {

std::vector<std::string> values(const std::vector<Suggestion>& s) {
  std::vector<std::string> out;
  for (const Suggestion& x : s) out.push_back(x.Value);
  return out;
}
std::vector<std::string> sources(const std::vector<Suggestion>& s) {
  std::vector<std::string> out;
  for (const Suggestion& x : s) out.push_back(x.Source);
  return out;
}

jobs::Job acme() {
  jobs::Job j;
  j.ID = "j1";
  j.Company = "Acme";
  j.Location = "São Paulo, Brazil";
  return j;
}

TEST(SuggestIn, NothingForFilesBlankLabelsAndDocuments) {
  profile::Profile p;
  p.Basics.Email = "maria@example.com";
  const FieldResult email{.Label = "Email", .FieldType = "text"};
  EXPECT_FALSE(SuggestIn(6, "", p, acme(), email).empty());
  EXPECT_TRUE(SuggestIn(0, "", p, acme(), email).empty());
  EXPECT_TRUE(SuggestIn(6, "", p, acme(), {.Label = "Email", .FieldType = "file"}).empty());
  EXPECT_TRUE(SuggestIn(6, "", p, acme(), {.Label = " * ", .FieldType = "text"}).empty());
  EXPECT_TRUE(SuggestIn(6, "", p, acme(), {.Label = "Email", .FieldType = "text", .Intent = "resume"}).empty());
}

TEST(SuggestIn, OpenQuestionGivesSavedThenDraft) {
  const std::string label = "Tell us about a project you are proud of";
  profile::Profile p;
  p.Answers.push_back({.Key = profile::QuestionKey(label), .Question = label, .Answer = "The billing rewrite."});
  p.Answers.push_back({.Key = "q_other", .Question = "Tell us about a project", .Answer = "Something else."});
  const FieldResult field{.Label = label + " *", .FieldType = "textarea", .Value = " The AI's story. ",
                          .Source = "llm"};
  const std::vector<Suggestion> s = SuggestIn(6, "", p, acme(), field);
  EXPECT_EQ(values(s), (std::vector<std::string>{"The billing rewrite.", "The AI's story."}));
  EXPECT_EQ(sources(s), (std::vector<std::string>{"saved", "drafted"}));
}

TEST(SuggestIn, SameAnswerOnceAndNotTheCurrentValue) {
  profile::Profile p;
  p.Answers.push_back({.Key = "willing_to_relocate", .Question = "Are you willing to relocate?", .Answer = "Yes"});
  p.Answers.push_back({.Key = "q_1", .Question = "Would you be willing to relocate for this job?", .Answer = "Yes"});
  p.Answers.push_back({.Key = "q_2", .Question = "Are you willing to relocate abroad?", .Answer = "Only to Europe"});
  p.Answers.push_back({.Key = "q_3", .Question = "What is your favourite colour?", .Answer = "Blue"});
  FieldResult field{.Label = "Are you willing to relocate?", .FieldType = "text"};
  std::vector<Suggestion> s = SuggestIn(10, "en", p, acme(), field);
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s[0].Value, "Yes");
  EXPECT_EQ(s[0].Source, "saved");
  EXPECT_EQ(s[1].Value, "Only to Europe");
  EXPECT_EQ(s[1].Source, "similar");
  for (size_t i = 1; i < s.size(); ++i) {
    EXPECT_NE(s[i].Value, "Yes");
    EXPECT_NE(s[i].Value, "Blue");
  }
  // The value the field already holds is not offered again.
  field.Value = "YES";
  s = SuggestIn(10, "en", p, acme(), field);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0].Value, "Only to Europe");
  // Only the first max are returned, in order.
  EXPECT_EQ(values(SuggestIn(1, "en", p, acme(), field)), std::vector<std::string>{"Only to Europe"});
}

TEST(SuggestIn, CommonOptionsInTheFormsLanguage) {
  profile::Profile p;
  p.Preferences.WorkMode = "remote";
  const FieldResult field{.Label = "Qual modelo de trabalho você prefere?", .FieldType = "text"};
  const std::vector<Suggestion> s = SuggestIn(6, "", p, acme(), field);
  EXPECT_EQ(values(s), (std::vector<std::string>{"Remoto", "Híbrido", "Presencial"}));
  EXPECT_EQ(sources(s), (std::vector<std::string>{"common", "common", "common"}));
}

TEST(SuggestIn, SalaryDefaultOnlyInTheProfilesCurrency) {
  profile::Profile p;
  p.Preferences.SalaryMin = 5000;
  p.Preferences.SalaryCurrency = "BRL";
  const std::vector<std::string> reais = {"Até R$ 3.000", "R$ 3.001 a R$ 6.000", "Acima de R$ 6.000"};
  FieldResult field{.Label = "Pretensão salarial", .FieldType = "select", .Options = reais};
  std::vector<Suggestion> s = SuggestIn(6, "", p, acme(), field);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0].Value, "R$ 3.001 a R$ 6.000");
  EXPECT_EQ(s[0].Source, "profile");

  // For a job in dollars the profile's own answer does not fit a number
  // field; the default in reais is offered only where the options are in
  // reais too.
  jobs::Job us = acme();
  us.Location = "New York, United States";
  s = SuggestIn(6, "", p, us, field);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0].Value, "R$ 3.001 a R$ 6.000");
  EXPECT_EQ(s[0].Source, "profile");
  field.Options = {"Up to US$ 3,000", "US$ 3,001 - 6,000", "Above US$ 6,000"};
  for (const Suggestion& x : SuggestIn(6, "", p, us, field)) EXPECT_NE(x.Source, "profile") << x.Value;
}

TEST(SuggestionForMode, ShapesTheValueForTheField) {
  struct Case {
    const char* name;
    const char* in;
    FieldResult field;
    const char* value;
    bool other;
    const char* want;
  };
  const std::vector<std::string> reais = {"Até R$ 3.000", "R$ 3.001 a R$ 6.000", "Acima de R$ 6.000"};
  const std::vector<std::string> tools = {"Excel", "SQL", "Other"};
  const std::vector<Case> cases = {
      {"lone checkbox sim", "", {.Label = "I agree", .FieldType = "checkbox", .Options = {"I agree"}}, "Sim", true,
       "Yes"},
      {"lone checkbox no", "", {.Label = "I agree", .FieldType = "checkbox", .Options = {"I agree"}}, "No", true, ""},
      {"many with other", "", {.Label = "Tools", .FieldType = "checkbox", .Options = tools}, "SQL, Tableau", true,
       "SQL, Other"},
      {"many without other", "", {.Label = "Tools", .FieldType = "checkbox", .Options = tools}, "SQL, Tableau",
       false, "SQL"},
      {"salary range", "salary", {.Label = "Salário", .FieldType = "select", .Options = reais}, "5000 BRL", true,
       "R$ 3.001 a R$ 6.000"},
      {"salary above", "salary", {.Label = "Salário", .FieldType = "select", .Options = reais}, "8k", true,
       "Acima de R$ 6.000"},
      {"salary below", "salary", {.Label = "Salário", .FieldType = "select", .Options = reais}, "2500", true,
       "Até R$ 3.000"},
      {"salary text", "salary", {.Label = "Salary expectation", .FieldType = "text"}, "7000 BRL", true,
       "R$ 7.000"},
      {"salary digits only", "salary", {.Label = "Salary expectation (numbers only)", .FieldType = "text"},
       "7000 BRL", true, "7000 BRL"},
      {"salary other currency", "salary", {.Label = "Salary expectation", .FieldType = "text"}, "7000 USD", true,
       "7000 USD"},
      {"select, no option", "", {.Label = "Shift", .FieldType = "select", .Options = {"Morning", "Night"}},
       "Weekends", true, ""},
      {"select, other option", "", {.Label = "Shift", .FieldType = "select", .Options = {"Morning", "Other"}},
       "Weekends", true, "Other"},
      {"select, other not allowed", "", {.Label = "Shift", .FieldType = "select", .Options = {"Morning", "Other"}},
       "Weekends", false, ""},
      {"blank", "", {.Label = "Shift", .FieldType = "text"}, "  ", true, ""},
      {"text trimmed", "", {.Label = "Shift", .FieldType = "text"}, " Nights ", true, "Nights"},
  };
  for (const Case& c : cases) {
    const control ctl{.Kind = c.field.FieldType == "checkbox" ? "checkbox" : c.field.FieldType,
                      .Label = c.field.Label,
                      .Multiple = c.field.FieldType == "checkbox" && c.field.Options.size() > 1,
                      .Options = [&] {
                        std::vector<option> o;
                        for (const std::string& t : c.field.Options) o.push_back({.Label = t});
                        return o;
                      }()};
    EXPECT_EQ(suggestionForMode(c.in, c.value, c.other, ctl, c.field), c.want) << c.name;
  }
}

TEST(SalaryText, Grouping) {
  EXPECT_EQ(salaryText("5000 BRL", "Salary"), "R$ 5.000");
  EXPECT_EQ(salaryText("1500000 BRL", "Salary"), "R$ 1.500.000");
  EXPECT_EQ(salaryText("900 BRL", "Salary"), "R$ 900");
  EXPECT_EQ(salaryText("R$ 5000", "Salary"), "R$ 5000");
  EXPECT_EQ(salaryText("a lot", "Salary"), "a lot");
}

TEST(FreeTextAndDrafts, Predicates) {
  const FieldResult essay{.Label = "Tell us about a project you are proud of", .FieldType = "textarea"};
  EXPECT_TRUE(FreeText(essay));
  EXPECT_FALSE(FreeText({.Label = "Email", .FieldType = "textarea"}));
  EXPECT_FALSE(FreeText({.Label = "What is your preferred work model?", .FieldType = "textarea"}));
  EXPECT_FALSE(FreeText({.Label = "", .FieldType = "textarea"}));

  FieldResult drafted = essay;
  drafted.Value = "A story";
  drafted.Source = "llm";
  EXPECT_TRUE(Drafted(drafted));
  drafted.Source = "answer_bank";
  EXPECT_FALSE(Drafted(drafted));

  FieldResult failed = essay;
  failed.Err = "answerer: the AI is busy";
  EXPECT_TRUE(DraftFailed(failed));
  failed.Value = "Typed later";
  EXPECT_FALSE(DraftFailed(failed));
  EXPECT_FALSE(DraftFailed({.Label = "x", .Err = "option not found"}));
}

}  // namespace
}  // namespace kestrova::apply
