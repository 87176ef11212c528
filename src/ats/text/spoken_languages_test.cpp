/*
 * Checks the language results on small profiles that hold only language names and a location, then
 * checks the two tables against each other and against the place index. Locations are resolved by
 * the place index itself, so a change to its places can fail these tests.
 */
#include "ats/text/spoken_languages.h"

#include <gtest/gtest.h>

#include <set>

#include "base/text.h"

namespace kestrova::ats {
namespace {

// The second field of each language entry is left blank because spokenSet reads only the name.
profile::Profile Speaker(std::vector<std::string> names, std::string location = "") {
  profile::Profile p;
  for (std::string& n : names) p.Languages.push_back({std::move(n), ""});
  p.Basics.Location = std::move(location);
  return p;
}

using Names = std::vector<std::string>;

TEST(SpokenLanguagesTest, ReadsLanguageWordsInSeveralLanguages) {
  struct Case {
    const char* name;
    profile::Profile p;
    Names want;
  };
  const Case cases[] = {
      {"accented Portuguese names", Speaker({"Inglês (fluente)", "Português nativo"}),
       {"English", "Portuguese"}},
      {"English is added", Speaker({"Deutsch"}), {"English", "German"}},
      {"several words in one entry", Speaker({"Spanish / Mandarim"}), {"Chinese", "English", "Spanish"}},
      {"upper case", Speaker({"FRANÇAIS"}), {"English", "French"}},
      {"one-word languages", Speaker({"swedish", "Tagalog"}), {"English", "Swedish", "Tagalog"}},
      {"level words are not languages", Speaker({"Fluent", "C1"}), {}},
      {"no entries", Speaker({}), {}},
      {"a word inside another does not count", Speaker({"Englishman"}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SpokenLanguages(c.p), c.want) << c.name;
}

// Each expected list joins the named language, English and the home country's languages. "Austin,
// TX" adds nothing because the United States is not in the country table.
TEST(SpokenLanguagesTest, AddsTheLanguagesOfTheHomeCountry) {
  EXPECT_EQ(SpokenLanguages(Speaker({"English"}, "Montréal, Canada")), (Names{"English", "French"}));
  EXPECT_EQ(SpokenLanguages(Speaker({"English"}, "Zürich, Switzerland")),
            (Names{"English", "French", "German", "Italian"}));
  EXPECT_EQ(SpokenLanguages(Speaker({"Inglês"}, "São Paulo")), (Names{"English", "Portuguese"}));
  EXPECT_EQ(SpokenLanguages(Speaker({"English"}, "Austin, TX")), (Names{"English"}));
  // The country alone never makes the languages known.
  EXPECT_EQ(SpokenLanguages(Speaker({}, "Berlin, Germany")), Names{});
  EXPECT_FALSE(spokenSet(Speaker({"Klingon"}, "Berlin, Germany")).has_value());
}

// The names are given out of order and Japanese comes from the country, so the expected order
// can't stem from the profile.
TEST(SpokenLanguagesTest, ListIsInByteOrder) {
  Names got = SpokenLanguages(Speaker({"urdu", "arabe", "Vietnamese", "hebraico"}, "Tokyo, Japan"));
  EXPECT_EQ(got, (Names{"Arabic", "English", "Hebrew", "Japanese", "Urdu", "Vietnamese"}));
}

TEST(HomeCountriesTest, CountriesTheLocationNamesOrLiesIn) {
  EXPECT_EQ(homeCountries("Lisbon"), (PlaceSet{"portugal"}));
  EXPECT_EQ(homeCountries("Remote"), PlaceSet{});
  EXPECT_EQ(homeCountries("Europe"), PlaceSet{});  // a region is not a home country
}

TEST(CountryLanguagesTest, EveryListedCountryIsACountryOfThePlaceIndex) {
  std::vector<std::string_view> countries = countriesWithLanguages();
  // Pins the size of the table; adding or removing a country means changing this number.
  EXPECT_EQ(countries.size(), 94u);
  std::set<std::string_view> seen;
  for (std::string_view c : countries) {
    // countryLanguages stops at the first match, so a second row for a country would have no
    // effect.
    EXPECT_TRUE(seen.insert(c).second) << "listed twice: " << c;
    // The place index has no entry for Russia, so that row waits for one.
    if (c != "russia") {
      EXPECT_EQ(knownPlaces().levelOf(c), 2) << c;
    }
    for (std::string_view lang : countryLanguages(c)) {
      // Every language of a country is one a profile can name.
      EXPECT_EQ(languageWordName(base::ToLower(lang)), lang) << c;
    }
  }
  EXPECT_EQ(countryLanguages("united states"), std::vector<std::string_view>{});
  EXPECT_EQ(countryLanguages("belgium"), (std::vector<std::string_view>{"Dutch", "French", "German"}));
}

}  // namespace
}  // namespace kestrova::ats
