/*
 * Runs the option choosers on small option lists and compares the zero-based index they return,
 * where -1 stands for no choice. A table drives choose through its intents, including values with
 * no level and options that do not fit. The helpers for polarity and travel, and the stock answer
 * for orientation questions, are then called directly, so a failure there can be told apart from
 * one in the branching.
 */
#include "apply/answers/choose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apply/answers/label.h"

namespace kestrova::apply {
namespace {

using Options = std::vector<std::string>;

// Several rows differ in one detail to pin down a branch. Against Yes and No, an advanced level
// gives 0, an intermediate one -1 and a basic one 1. For a master's degree among high school,
// bachelor's and doctorate, the bachelor's at index 1 wins as the highest below it.
TEST(Choose, ByIntent) {
  struct Case {
    std::string intent, value;
    Options options;
    int64_t want;
  } cases[] = {
      {"language_level", "Fluent", {"Basic", "Intermediate", "Advanced", "Native"}, 2},
      {"language_level", "Native", {"Beginner", "Conversational", "Fluent"}, 2},
      {"language_level", "Intermediário", {"Básico", "Intermediário", "Avançado"}, 1},
      {"language_level", "Advanced (C1)", {"Yes", "No"}, 0},
      {"language_level", "Intermediate", {"Yes", "No"}, -1},
      {"language_level", "Basic", {"Yes", "No"}, 1},
      {"language_level", "Basic", {"Advanced", "Native"}, -1},  // nothing at or below, no "no" option
      {"language_level", "whatever", {"whatever", "Other"}, 0},  // no level: matched as text
      {"education_level", "Master's degree", {"High school", "Bachelor's degree", "Doctorate"}, 1},
      {"education_level", "Master's degree", {"Bachelor's degree (incomplete)", "High school"}, 1},
      {"education_level", "Bachelor's degree", {"Sim", "Não"}, -1},
      {"education_level", "Something else", {"Something else", "Other"}, 0},
      {"travel", "Up to 25%", {"Yes", "No"}, 0},
      {"travel", "0%", {"Yes", "No"}, 1},
      {"travel", "Up to 25%", {"Yes", "Sure", "No"}, -1},
      {"travel", "Up to 25%", {"No", "Up to 25%", "Up to 50%"}, 1},
      {"travel", "Often", {"Yes", "No"}, -1},
      {"salary", "Sim", {"Yes", "No"}, 0},
  };
  for (const Case& c : cases) {
    // The intent and value are printed on failure, since the table rows have no names.
    EXPECT_EQ(choose(c.intent, c.value, c.options), c.want) << c.intent << ": " << c.value;
  }
}

TEST(Choose, PolarityNeedsExactlyOne) {
  EXPECT_EQ(choosePolarity(polarityYes, Options{"No", "Yes, I do"}), 1);
  // Two yes options leave no single answer, so none is chosen.
  EXPECT_EQ(choosePolarity(polarityYes, Options{"Yes", "Yes, always"}), -1);
  EXPECT_EQ(choosePolarity(polarityNo, Options{"Maybe"}), -1);
  EXPECT_EQ(chooseTravel("50 %", Options{"Yes", "No"}), 0);
  // A value without a percentage is not read as 0%, so "none" does not select "No".
  EXPECT_EQ(chooseTravel("none", Options{"Yes", "No"}), -1);
}

TEST(Choose, DeclinedByDefault) {
  control select{.Kind = "select"};
  control text{.Kind = "text"};
  EXPECT_EQ(declinedByDefault("personal_data", "Sexual orientation", select), "Prefer not to say");
  EXPECT_EQ(declinedByDefault("personal_data", "Orientação sexual", select), "Prefer not to say");
  // The same question in a text box gets no stock answer; the control kind alone makes the
  // difference.
  EXPECT_EQ(declinedByDefault("personal_data", "Sexual orientation", text), "");
  EXPECT_EQ(declinedByDefault("personal_data", "Marital status", select), "");
  // The label fits, but the intent is another one, and both have to match.
  EXPECT_EQ(declinedByDefault("eeo_gender", "Sexual orientation", select), "");
}

}  // namespace
}  // namespace kestrova::apply
