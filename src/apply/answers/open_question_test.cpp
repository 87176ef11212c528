/*
 * Table-driven checks of how a stored field is read: whether its label is an open question, which
 * intent it ends up with, and which control is rebuilt from it. The intent cases run through the
 * real classifier, so a change to the classification rules can fail them too.
 */
#include "apply/answers/open_question.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::apply {
namespace {

TEST(OpenQuestion, Cases) {
  struct Case {
    const char* label;
    const char* type;
    bool want;
  };
  // Some labels appear under two types to show what the type decides: "Comments" is open only as a
  // text area, while the salary question is a fact in both. The "select" and "radio" rows hold
  // essay words and still fail, because the type is tested before the label.
  const std::vector<Case> cases = {
      {"Tell us about a project you are proud of", "text", true},
      {"Tell us your salary expectation", "text", false},
      {"Tell us your salary expectation", "textarea", false},
      {"Anything else?", "textarea", true},
      {"Comments", "textarea", true},
      {"Comments", "text", false},
      {"Why do you want to work here?", "text", true},
      {"Por que você quer trabalhar conosco?", "text", true},
      {"Cuéntanos sobre ti", "text", true},
      {"Describe your ideal team", "select", false},
      {"Why do you want to work here?", "radio", false},
      {"How many years of experience do you have?", "textarea", false},
      {"When can you start? Tell us", "text", false},
      {"Your LinkedIn URL", "textarea", false},
      {"Your favourite tool", "text", true},
      {"Full name", "text", false},
  };
  for (const Case& c : cases) EXPECT_EQ(openQuestion(c.label, c.type), c.want) << c.label << " / " << c.type;
}

TEST(FieldIntent, StandingOrClassified) {
  struct Case {
    const char* label;
    const char* type;
    const char* given;
    const char* want;
  };
  const std::vector<Case> cases = {
      // An intent the answer side acts on stands, whatever the label says.
      {"Anything", "text", "salary", "salary"},
      {"Anything", "file", "resume", "resume"},
      {"Anything", "text", "authorized_without_sponsorship", "authorized_without_sponsorship"},
      // A stale or missing intent is read again from the label.
      {"Desired salary", "text", "no_such_intent", "salary"},
      {"Are you authorized to work in Brazil?", "radio", "", "work_authorization"},
      {"Why do you want to work here?", "textarea", "", ""},
      // The kind counts: a file field is classified as one.
      {"Resume/CV", "file", "", "resume"},
      // A current-title field asking for the wanted role has no intent.
      {"Desired position", "text", "current_title", ""},
  };
  for (const Case& c : cases) {
    // Label stays unset in the record, since fieldIntent reads the label from its first argument.
    FieldResult f{.FieldType = c.type, .Intent = c.given};
    EXPECT_EQ(fieldIntent(c.label, f), c.want) << c.label;
  }
}

TEST(ControlFor, RebuildsTheControl) {
  FieldResult f{.Label = "Skills", .FieldType = "checkbox", .Required = true, .Options = {"SQL", "Excel"}};
  // The label passed in differs from the stored "Skills", so the check below proves that the
  // argument wins.
  control c = controlFor(f, "Skills (pick)");
  EXPECT_EQ(c.Kind, "checkbox");
  EXPECT_EQ(c.Label, "Skills (pick)");
  EXPECT_TRUE(c.Required);
  // ASSERT rather than EXPECT: the next check indexes the second option and must not run on a
  // shorter list.
  ASSERT_EQ(c.Options.size(), 2u);
  EXPECT_EQ(c.Options[1].Label, "Excel");
  EXPECT_TRUE(c.Multiple);
  // The same record is changed step by step from here on, so the later checks still see this
  // single option.
  f.Options = {"I agree"};
  EXPECT_FALSE(controlFor(f, "x").Multiple);
  f.FieldType = "date";
  EXPECT_EQ(controlFor(f, "x").Kind, "text");
  f.FieldType = "file";
  EXPECT_EQ(controlFor(f, "x").Kind, "file");
}

}  // namespace
}  // namespace kestrova::apply
