/*
 * Checks how free text about places becomes two-letter country codes. The first test holds the
 * main table to one row for each name and each code, with every name also known as a place. The
 * cases then widen from a single text, read for all its countries or for just one, to a text held
 * against preferences, to all the locations of a board, and last to a profile. Where a test runs
 * over rows, the text is printed with a failure.
 */
#include "ats/text/countries.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ats/text/places.h"

namespace kestrova::ats {
namespace {

using Codes = std::vector<std::string>;

TEST(CountryTable, SeventyEightUniqueCountriesThatArePlaces) {
  std::set<std::string_view> names, codes;
  for (const TextPair& row : countryByName()) {
    names.insert(row.first);
    codes.insert(row.second);
    EXPECT_EQ(row.second.size(), 2u) << row.first;
    EXPECT_EQ(knownPlaces().levelOf(row.first), 2) << row.first << " is no country place";
  }
  // The row count and the two set sizes agree only when no name and no code is listed twice.
  EXPECT_EQ(countryByName().size(), 78u);
  EXPECT_EQ(names.size(), 78u);
  EXPECT_EQ(codes.size(), 78u);
}

TEST(Countries, CountryName) {
  EXPECT_EQ(CountryName("BR"), "brazil");
  EXPECT_EQ(CountryName("br"), "brazil");
  EXPECT_EQ(CountryName("  br \t"), "brazil");
  EXPECT_EQ(CountryName("gb"), "united kingdom");
  EXPECT_EQ(CountryName("xx"), "");
  EXPECT_EQ(CountryName(""), "");
  EXPECT_EQ(CountryName("uk"), "");  // a spelling, not a code
}

TEST(Countries, CountryCodes) {
  Codes europe = CountryCodes("Europe");
  EXPECT_EQ(europe.size(), 33u);
  // Codes come back in alphabetical order, so the lists below can be compared as whole vectors.
  EXPECT_TRUE(std::is_sorted(europe.begin(), europe.end()));
  EXPECT_TRUE(std::find(europe.begin(), europe.end(), "gb") != europe.end());
  EXPECT_TRUE(std::find(europe.begin(), europe.end(), "ua") != europe.end());

  const std::vector<std::pair<std::string, Codes>> cases = {
      {"Bay Area", {"us"}},
      {"Remote", {}},
      {"", {}},
      {"Berlin or Paris", {"de", "fr"}},
      {"EMEA", {"ae", "eg", "il", "ke", "ma", "ng", "qa", "sa", "tr", "za"}},
      {"Americas", {}},
      {"North America", {"ca", "mx", "us"}},
      {"DACH", {"at", "ch", "de"}},
      {"São Paulo, Brazil", {"br"}},
      {"Toronto ON", {"ca"}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(CountryCodes(text), want) << text;
}

TEST(Countries, CountryOfAndTextCountry) {
  // countryOf answers only for a single country: "Berlin or Paris" names two, so it gives an empty
  // string. The IN of "Remote, IN" is read as the US state, not as the code of India.
  const std::vector<std::pair<std::string, std::string>> locations = {
      {"São Paulo", "br"}, {"Berlin or Paris", ""}, {"Europe", ""}, {"Remote, IN", "us"},
      {"Remote", ""},      {"Palo Alto, CA", "us"}, {"Munich, Germany", "de"},
  };
  for (const auto& [text, want] : locations) EXPECT_EQ(countryOf(text), want) << text;

  // US counts in a mixed-case title but not in one written wholly in capitals, where capitals no
  // longer set a code apart.
  const std::vector<std::pair<std::string, std::string>> titles = {
      {"Backend Engineer (US)", "us"},
      {"BACKEND ENGINEER US", ""},
      {"Engenheiro de Software - Brasil", "br"},
      {"Engineer, UK or EU", "gb"},  // eu is a region, not a country
      {"Engineer - Berlin or Paris", ""},
  };
  for (const auto& [text, want] : titles) EXPECT_EQ(TextCountry(text), want) << text;
}

// In want, first says whether the text names a place at all, second whether what it names fits the
// preferences.
struct WithinCase {
  std::string text;
  std::vector<std::string> preferred;
  std::pair<bool, bool> want;
};

TEST(Countries, PlacesWithin) {
  // Without preferences second is false even for a known city. A region fits when it holds the
  // preferred country (Latam for Brazil), and several places must all fit: New York spoils "Berlin
  // or New York" for Europe.
  const std::vector<WithinCase> cases = {
      {"Brazil", {"São Paulo"}, {true, true}},
      {"Rio de Janeiro", {"São Paulo"}, {true, false}},
      {"Senior Engineer", {"São Paulo"}, {false, false}},
      {"Senior Engineer", {}, {false, false}},
      {"Curitiba", {"Brazil"}, {true, true}},
      {"Curitiba", {}, {true, false}},
      {"Curitiba", {"São Paulo, Brazil"}, {true, false}},  // the preference means the city
      {"Latam", {"Brazil"}, {true, true}},
      {"Berlin or Lisbon", {"Europe"}, {true, true}},
      {"Berlin or New York", {"Europe"}, {true, false}},
      {"Palo Alto", {"Bay Area", "Remote"}, {true, true}},
  };
  for (const WithinCase& c : cases) {
    EXPECT_EQ(PlacesWithin(c.text, c.preferred), c.want) << c.text;
  }
}

TEST(Countries, BoardCountries) {
  EXPECT_EQ(BoardCountries(std::vector<std::string>{"Austin, TX"}), Codes{});

  // 83 locations name a country. The 3 Canadian ones are about 3.6 %, below the 5 % share and
  // fewer than ten, so ca is left out.
  std::vector<std::string> mostly_us;
  for (int i = 0; i < 80; ++i) mostly_us.push_back(i % 2 ? "Austin, TX" : "New York, NY");
  for (int i = 0; i < 3; ++i) mostly_us.push_back("Toronto, ON");
  mostly_us.push_back("Remote");  // names no country: not counted in n
  EXPECT_EQ(BoardCountries(mostly_us), Codes{"us"});

  // Ten mentions keep a code even below 5 %; a location names each code once.
  std::vector<std::string> big(300, "Berlin, Germany | Munich");
  // Ten of 310 is about 3.2 %, so ca stays by its count of ten alone. de comes first because more
  // locations name it, although ca sorts before it.
  for (int i = 0; i < 10; ++i) big.push_back("Toronto, ON; Vancouver, BC");
  EXPECT_EQ(BoardCountries(big), (Codes{"de", "ca"}));

  // Ties by code; at most eight.
  std::vector<std::string> many;
  // Two locations for each of ten countries make 10 % apiece, so all of them qualify and only the
  // limit cuts: pl and pt come last by code and drop out.
  for (const char* city : {"Paris", "Madrid", "Rome", "Lisbon", "Berlin", "Vienna", "Oslo",
                           "Dublin", "Warsaw", "Prague"}) {
    many.push_back(city);
    many.push_back(city);
  }
  EXPECT_EQ(BoardCountries(many), (Codes{"at", "cz", "de", "es", "fr", "ie", "it", "no"}));

  // One location naming two countries has no country of its own.
  EXPECT_EQ(BoardCountries(std::vector<std::string>{"Berlin or Paris", "Berlin or Paris"}), Codes{});
}

TEST(Countries, ProfileCountriesAndRemote) {
  std::vector<std::string> lisbon_europe = {"Lisbon", "Europe"};
  Codes got = ProfileCountries("São Paulo", lisbon_europe);
  // An ASSERT, since front() and begin() + 1 below need a non-empty list. The 33 also shows that
  // Europe does not repeat pt and that br, from the first argument, is not added.
  ASSERT_EQ(got.size(), 33u);
  EXPECT_EQ(got.front(), "pt");
  Codes rest(got.begin() + 1, got.end());
  Codes europe = CountryCodes("Europe");
  europe.erase(std::find(europe.begin(), europe.end(), "pt"));
  EXPECT_EQ(rest, europe);

  std::vector<std::string> remote_only = {"Remote"};
  // "Remote" names no country, so the first argument decides.
  EXPECT_EQ(ProfileCountries("Curitiba, PR", remote_only), Codes{"br"});
  EXPECT_EQ(ProfileCountries("", {}), Codes{});

  EXPECT_TRUE(ProfileRemote("remote", {}));
  EXPECT_TRUE(ProfileRemote("Home Office", {}));
  EXPECT_TRUE(ProfileRemote("", remote_only));
  std::vector<std::string> cities = {"São Paulo", "Remote (US)"};
  EXPECT_FALSE(ProfileRemote("hybrid", cities));
}

}  // namespace
}  // namespace kestrova::ats
