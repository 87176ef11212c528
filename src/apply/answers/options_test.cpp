#include "apply/answers/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace kestrova::apply {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Options = std::vector<std::string>;

TEST(ChooseOption, StepsInOrder) {
  struct Case {
    std::string answer;
    Options options;
    int64_t want;
  } cases[] = {
      {"Sim", Options{"Yes", "No"}, 0},                 // polarity
      {"No", Options{"Yes", "No"}, 1},                  // exact
      {"4", Options{"0-2", "3-5", "6+"}, 1},            // range
      {"5+", Options{"0-2", "3-5", "6+"}, 1},           // a bound is not placed; likeness
      {"Level 3", Options{"Level 2"}, -1},              // numbers conflict
      {"Level 3", Options{"level 3 (advanced)"}, 0},
      {"Brasil", Options{"Argentina", "Brazil", "Chile"}, 1},
      {"x", {}, -1},
      {"***", Options{"Yes"}, -1},
      {"Careers page", Options{"LinkedIn", "Company Website", "Other"}, 1},  // synonyms
      {"Yes, I am", Options{"Yes, I am authorized", "No"}, 0},
      {"I prefer not to say", Options{"Male", "Female", "Decline to self-identify"}, 2},
      {"Yes", Options{"Yes - full time", "Yes"}, 1},   // exact before polarity
      {"Yes", Options{"Yes, definitely", "Yes sure"}, 1},  // polarity: 0.8 each, the shorter wins
      {"Banana", Options{"Apple", "Pear"}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseOption(c.answer, c.options), c.want) << c.answer;
  }
}

TEST(ChooseOption, ExcludedCountriesStayOutOfLikeness) {
  // "United Kingdom" shares a word with "United States", but names another
  // country and is ruled out; no other option names the answer's country.
  EXPECT_EQ(chooseOption("United States", Options{"United Kingdom", "Other"}), -1);
}

TEST(ChooseCountry, BareCodes) {
  // A two-letter code is not taken for a country.
  EXPECT_EQ(chooseCountry("NO", Options{"Norway", "Sweden"}).index, -1);
  countryChoice c = chooseCountry("Brasil", Options{"Argentina", "Brazil", "Chile", "Brazil", "Other"});
  EXPECT_EQ(c.index, 1);
  EXPECT_THAT(c.excluded, ElementsAre(true, false, true, false, false));
  // A three-letter code answer against mostly names.
  EXPECT_EQ(chooseCountry("BRA", Options{"Argentina", "Brazil"}).index, 1);
  // A bare-code answer against options that are mostly codes: refused.
  EXPECT_EQ(chooseCountry("BRA", Options{"AR", "BR", "CL"}).index, -1);
  // Code options count when the options are mostly countries.
  EXPECT_EQ(chooseCountry("Brazil", Options{"AR", "BR", "CL"}).index, 1);
  EXPECT_EQ(chooseCountry("Brazil", Options{"AR", "BR", "x", "y", "z"}).index, -1);
  EXPECT_EQ(chooseCountry("maybe", Options{"Brazil"}).index, -1);
}

TEST(NumsConflict, ComparedAsWritten) {
  EXPECT_TRUE(numsConflict("5", "5.0"));
  EXPECT_FALSE(numsConflict("3 to 5", "5 years"));
  EXPECT_FALSE(numsConflict("none", "5"));
  EXPECT_TRUE(numsConflict("level 3", "level 2"));
}

TEST(ParseRange, Forms) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string in;
    numberRange want;
  } cases[] = {
      {"3-5 years", {true, 3, 5}},
      {"3 – 5", {true, 3, 5}},
      {"1.5 TO 2.5", {true, 1.5, 2.5}},
      {"6+", {true, 6, kInf}},
      {"At least 10", {true, 10, kInf}},
      {"minimum of 2", {true, 2, kInf}},
      {"more than 5", {true, 5 + 0.000000001, kInf}},
      {"> 5", {true, 5 + 0.000000001, kInf}},
      {"less than 1 year", {true, -kInf, 1 - 0.000000001}},
      {"4", {true, 4, 4}},
      {"between 1 and 2", {false, 0, 0}},
      {"none", {false, 0, 0}},
  };
  for (const Case& c : cases) {
    numberRange got = parseRange(c.in);
    EXPECT_EQ(got.found, c.want.found) << c.in;
    EXPECT_DOUBLE_EQ(got.lower, c.want.lower) << c.in;
    EXPECT_DOUBLE_EQ(got.upper, c.want.upper) << c.in;
  }
}

TEST(ChooseRange, PlacesOneNumber) {
  Options years = {"Less than 1 year", "1-3 years", "More than 3 years"};
  EXPECT_EQ(chooseRange("2", years), 1);
  EXPECT_EQ(chooseRange("3", years), 1);
  EXPECT_EQ(chooseRange("0.5", years), 0);
  EXPECT_EQ(chooseRange("10 years", years), 2);
  EXPECT_EQ(chooseRange("2 or 3", years), -1);  // two numbers
  EXPECT_EQ(chooseRange("more than 2", years), -1);
  EXPECT_EQ(chooseRange("none", years), -1);
}

TEST(ChooseManyParts, LongestFirstAndLeftovers) {
  manyParts p = chooseManyParts("SAP HANA, SAP", Options{"SAP", "SAP HANA"});
  EXPECT_THAT(p.chosen, ElementsAre(1, 0));
  EXPECT_THAT(p.unmatched, IsEmpty());

  p = chooseManyParts("python; Rust \n  go ,Python, Cobol", Options{"Python", "Go", "Java"});
  EXPECT_THAT(p.chosen, ElementsAre(0, 1));
  EXPECT_THAT(p.unmatched, ElementsAre("Rust", "Cobol"));

  // An option must end at a separator: "SAP HANA Cloud" is not read as the
  // option "SAP HANA" followed by more; the whole part goes to chooseOption.
  p = chooseManyParts("SAP HANA Cloud; Excel", Options{"SAP HANA", "Excel 365"});
  EXPECT_THAT(p.chosen, ElementsAre(0, 1));
  EXPECT_THAT(p.unmatched, IsEmpty());
  p = chooseManyParts("Golang, Java", Options{"Go", "Java"});
  EXPECT_THAT(p.chosen, ElementsAre(1));
  EXPECT_THAT(p.unmatched, ElementsAre("Golang"));

  p = chooseManyParts(" ,; ", Options{"A"});
  EXPECT_THAT(p.chosen, IsEmpty());
  EXPECT_THAT(p.unmatched, IsEmpty());
}

TEST(OptionPrefix, CaseFoldedWithByteLength) {
  Options options = {"Straße", "KELVIN"};
  std::vector<int64_t> candidates = {0, 1};
  EXPECT_EQ((optionPrefix("STRAßE, x", options, candidates, ",")), (std::pair<int64_t, size_t>{0, 7}));
  // U+212A KELVIN SIGN folds to k: three bytes in the answer for one in the option.
  EXPECT_EQ((optionPrefix("\u212Aelvin ;", options, candidates, ";")), (std::pair<int64_t, size_t>{1, 8}));
  EXPECT_EQ((optionPrefix("Kelvins", options, candidates, ",")), (std::pair<int64_t, size_t>{-1, 0}));
}

TEST(CustomOption, Ranks) {
  struct Case {
    std::string in;
    int64_t want;
  } cases[] = {
      {"Other", 2},
      {"Outra", 2},
      {"Other (please specify)", 1},
      {"Prefer to self-describe", 2},
      {"Other than listed above", 0},
      {"No", 0},
      {"Other tools", 1},
      {"Other cloud platforms we use", 0},
      {"Other gender identity (please specify)", 1},
      {"Other, not listed", 0},  // "not" makes it a no
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(customOptionRank(c.in), c.want) << c.in;
  EXPECT_EQ(customOptionIndex(Options{"A", "Other (please specify)", "Other"}), 2);
  EXPECT_EQ(customOptionIndex(Options{"A", "Other (please specify)"}), 1);
  EXPECT_EQ(customOptionIndex(Options{"A", "B"}), -1);
  EXPECT_TRUE(canUseCustomOption("Tableau"));
  EXPECT_FALSE(canUseCustomOption("Yes"));
  EXPECT_FALSE(canUseCustomOption("Other"));
  EXPECT_FALSE(canUseCustomOption(" ! "));
}

TEST(ChooseManyWithCustom, OtherTakesTheFreeParts) {
  manyWithCustom m = chooseManyWithCustom("Excel, Tableau", Options{"Excel", "Power BI", "Other"});
  EXPECT_THAT(m.chosen, ElementsAre(0, 2));
  EXPECT_EQ(m.custom, "Tableau");

  m = chooseManyWithCustom("Excel, Tableau", Options{"Excel", "Power BI"});
  EXPECT_THAT(m.chosen, ElementsAre(0));
  EXPECT_EQ(m.custom, "");

  m = chooseManyWithCustom("Other, Looker; Qlik, yes", Options{"Excel", "Other"});
  EXPECT_THAT(m.chosen, ElementsAre(1));
  EXPECT_EQ(m.custom, "Looker, Qlik");
}

TEST(CountryTerms, OtherSpellings) {
  std::vector<std::string> terms = countryTerms("Brazil");
  ASSERT_FALSE(terms.empty());
  EXPECT_LE(terms.size(), 2u);
  for (const std::string& t : terms) {
    EXPECT_NE(t, "Brazil");
    EXPECT_TRUE(otherCountryFirst(t, "Argentina") && !otherCountryFirst(t, "Brazil")) << t;
  }
  EXPECT_THAT(countryTerms("BR"), IsEmpty());
  EXPECT_THAT(countryTerms("nowhere"), IsEmpty());
}

TEST(OtherCountryFirst, BothCountriesAndDifferent) {
  EXPECT_TRUE(otherCountryFirst("Brazil", "Portugal"));
  EXPECT_FALSE(otherCountryFirst("Brasil", "Brazil"));
  EXPECT_FALSE(otherCountryFirst("Brazil", "São Paulo, SP"));
}

}  // namespace
}  // namespace kestrova::apply
