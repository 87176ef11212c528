/*
 * Pins the JSON form of the answer records by comparing whole strings, so a renamed key, a changed
 * key order or an empty member that is no longer left out fails a test.
 */
#include "apply/answers/records.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova::apply {
namespace {

TEST(Records, FieldResultLeavesOutEmptyOptionalMembers) {
  // Required and NeedsReview stay at their default of false here and are still written; it is the
  // unset Intent, Options, Ref and Step that disappear.
  FieldResult f{.Label = "Email", .FieldType = "text", .Value = "a@b.c", .Source = "profile"};
  auto text = base::json::Marshal(f);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            R"({"label":"Email","fieldType":"text","value":"a@b.c","source":"profile","required":false,)"
            R"("needsReview":false})");
  // Once set, the four optional members follow needsReview. Ref keeps its quotes although it holds
  // digits, while Step is written as a number.
  f.Intent = "email";
  f.Options = {"x"};
  f.Ref = "12";
  f.Step = 2;
  text = base::json::Marshal(f);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            R"({"label":"Email","fieldType":"text","value":"a@b.c","source":"profile","required":false,)"
            R"("needsReview":false,"intent":"email","options":["x"],"ref":"12","step":2})");
}

TEST(Records, ControlsAndLearnedAnswersRead) {
  control c;
  ASSERT_TRUE(base::json::Unmarshal(
                  R"({"id":"7","kind":"radio","type":"radio","label":"Visa?","required":true,"maxLength":0,)"
                  R"("options":[{"id":"8","click":"9","label":"Yes","value":"y","checked":true}],"date":""})",
                  c)
                  .has_value());
  EXPECT_EQ(c.Kind, "radio");
  EXPECT_TRUE(c.Required);
  // Must be an ASSERT: with an empty list the test has to stop before Options[0] is read.
  ASSERT_EQ(c.Options.size(), 1u);
  EXPECT_EQ(c.Options[0].Click, "9");
  EXPECT_TRUE(c.Options[0].Checked);

  LearnedAnswer l;
  ASSERT_TRUE(base::json::Unmarshal(
                  R"({"label":"Salary","fieldType":"text","intent":"salary","value":"5000","remember":false,"currency":"EUR"})",
                  l)
                  .has_value());
  EXPECT_EQ(l.Currency, "EUR");
  // Writing the record back gives the input text again, with the false remember kept.
  auto text = base::json::Marshal(l);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            R"({"label":"Salary","fieldType":"text","intent":"salary","value":"5000","remember":false,"currency":"EUR"})");
}

}  // namespace
}  // namespace kestrova::apply
