// The texts Workday's widgets are read by: dates, phone numbers, lists and
// the not-listed words.
#include "apply/adapters/workday/words.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recipes/document.h"

namespace kestrova::apply {
namespace {

TEST(WorkdayDates, ParseDateReadsEveryForm) {
  const base::Time now = base::Date(2026, 12, 16, 10, 0, 0, 0, base::Location::UTC());
  struct Case {
    const char* text;
    std::optional<wdDate> want;
  } cases[] = {
      {"2024-03-05", wdDate{2024, 3, 5}},
      {"2024-03", wdDate{2024, 3, 0}},
      {"2024", wdDate{2024, 0, 0}},
      {"03/05/2024", wdDate{2024, 3, 5}},
      {"3/5/2024", wdDate{2024, 3, 5}},
      {"03-05-2024", wdDate{2024, 3, 5}},
      {"3-5-2024", wdDate{2024, 3, 5}},
      {"03/2024", wdDate{2024, 3, 0}},
      {"3/2024", wdDate{2024, 3, 0}},
      {"March 2024", wdDate{2024, 3, 0}},
      {"mar 2024", wdDate{2024, 3, 0}},
      {"MARCH 5, 2024", wdDate{2024, 3, 5}},
      {"Mar 5, 2024", wdDate{2024, 3, 5}},
      {"5 March 2024", wdDate{2024, 3, 5}},
      {"  Today ", wdDate{2026, 12, 16}},
      {"2024-3-5", std::nullopt},    // ISO months and days take two digits
      {"13/2024", std::nullopt},     // no thirteenth month
      {"02/30/2024", std::nullopt},  // February has no 30th
      {"02/29/2024", wdDate{2024, 2, 29}},
      {"02/29/2023", std::nullopt},
      {"Marchx 2024", std::nullopt},
      {"24", std::nullopt},
      {"next week", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<wdDate> got = parseDate(c.text, now);
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(WorkdayDates, StringWritesWhatTheDateHolds) {
  EXPECT_EQ((wdDate{2024, 0, 0}).String(), "2024");
  EXPECT_EQ((wdDate{2024, 3, 0}).String(), "03/2024");
  EXPECT_EQ((wdDate{2024, 3, 5}).String(), "03/05/2024");
}

TEST(WorkdayPhone, NationalNumberDropsTheCountryCode) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"+1 (2) 34-5", "2345"},
      {"0044 20 79", "2079"},
      {"+12", "12"},  // one group: nothing to tell the code apart
      {"(2) 34-5", "2345"},
      {"+55 11 98765-4321", "11987654321"},
      {"+5511987654321", "5511987654321"},
      {"  11 9876 ", "119876"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(nationalNumber(c.text), c.want) << c.text;
}

TEST(WorkdayLists, SplitListKeepsDistinctItemsInOrder) {
  EXPECT_EQ(splitList("java; go, sql, java"), (std::vector<std::string>{"java", "go", "sql"}));
  EXPECT_EQ(splitList("a\nb\r\n c ;; ,"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(splitList("Java, java"), (std::vector<std::string>{"Java", "java"}));
  EXPECT_TRUE(splitList(" ; ").empty());
}

TEST(WorkdayLists, AtoiTakesOnlyWholeNumbers) {
  EXPECT_EQ(atoi(" 42 "), 42);
  EXPECT_EQ(atoi("-3"), -3);
  EXPECT_EQ(atoi("4x"), 0);
  EXPECT_EQ(atoi(""), 0);
  EXPECT_EQ(atoi("99999999999999999999"), 0);
}

TEST(WorkdayWords, UnlistedFindsTheBuiltInWordsFirst) {
  wdWords w = newWDWords(nullptr);
  EXPECT_EQ(w.unlistedIn({"Harvard", "Other - not listed", "MIT"}), 1);
  EXPECT_EQ(w.unlistedIn({"Outra instituição"}), 0);
  EXPECT_EQ(w.unlistedIn({"Universidad no listada"}), 0);
  EXPECT_EQ(w.unlistedIn({"Another", "Mother University"}), -1);

  recipes::recipeForm form;
  form.Words = recipes::recipeWords{};
  form.Words->Unlisted = "^my school is missing$";
  form.Words->Failed = "something went wrong";
  form.Words->UnlistedSearch = {"other", "Missing"};
  w = newWDWords(&form);
  ASSERT_TRUE(w.unlisted);
  EXPECT_EQ(w.unlistedIn({"Harvard", "MY SCHOOL IS MISSING"}), 1);
  EXPECT_EQ(w.unlistedIn({"My school is missing", "Other"}), 1);  // the built-in words come first
  EXPECT_EQ(w.failed, "");                                         // the built-in failure words
  EXPECT_EQ(w.search, (std::vector<std::string>{"Missing"}));
}

TEST(WorkdayWords, RecipeWordsThatAddNothingAreLeftOut) {
  recipes::recipeForm form;
  form.Words = recipes::recipeWords{};
  form.Words->Unlisted = kWDUnlisted.substr(4);
  form.Words->Failed = "Ocorreu um erro";
  EXPECT_FALSE(newWDWords(&form).unlisted);
  EXPECT_EQ(newWDWords(&form).failed, "Ocorreu um erro");
  form.Words->Unlisted = "([unclosed";
  EXPECT_FALSE(newWDWords(&form).unlisted);
  recipes::recipeForm bare;
  EXPECT_FALSE(newWDWords(&bare).unlisted);
}

}  // namespace
}  // namespace kestrova::apply
