/*
 * Checks the place tables and the index built from them, from raw row counts up to whole lookups.
 * The lookup tests share the knownPlaces() index and mostly compare complete sets, so an extra
 * place fails as surely as a missing one. Adding or removing a table row can change the counts in
 * two places, the table test and the index shape test, and both then need the new numbers.
 */
#include "ats/text/places.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ats/text/place_tables.h"

namespace kestrova::ats {
namespace {

using Places = std::set<std::string, std::less<>>;

// Counts rows per first column. The size of the result is the number of distinct names, so where
// it equals the row count no name is repeated.
std::map<std::string, size_t> groupSizes(std::span<const TextPair> rows) {
  std::map<std::string, size_t> sizes;
  for (const TextPair& row : rows) ++sizes[std::string(row.first)];
  return sizes;
}

TEST(PlaceTables, RowCountsMatchTheTables) {
  EXPECT_EQ(groupSizes(placeAliases()).size(), 52u);
  EXPECT_EQ(groupSizes(regionCountries()),
            (std::map<std::string, size_t>{{"europe", 38}, {"eu", 27}, {"emea", 35}, {"latam", 24},
                                           {"north america", 3}, {"apac", 22}, {"dach", 3},
                                           {"nordics", 5}, {"benelux", 3}, {"americas", 2}}));
  EXPECT_EQ(regionParents().size(), 6u);
  // These rows add up to 20 + 8 + 3 + 5 = 36, the metro size expected of the built index, so no
  // city sits in two areas.
  EXPECT_EQ(groupSizes(metroAreas()),
            (std::map<std::string, size_t>{
                {"bay area", 20}, {"new york", 8}, {"seattle", 3}, {"los angeles", 5}}));
  EXPECT_EQ(cityCountries().size(), 374u);
  EXPECT_EQ(groupSizes(cityCountries()).size(), 374u) << "a city is listed twice";
  std::map<std::string, size_t> per_country;
  for (const TextPair& row : cityCountries()) ++per_country[std::string(row.second)];
  // operator[] gives 0 for a country without rows, so a missing country fails the comparison
  // instead of throwing.
  EXPECT_EQ(per_country["brazil"], 55u);
  EXPECT_EQ(per_country["united states"], 65u);
  EXPECT_EQ(per_country["india"], 24u);
  EXPECT_EQ(per_country["germany"], 17u);
  EXPECT_EQ(usStates().size(), 51u);
  EXPECT_EQ(groupSizes(usStates()).size(), 51u);
  EXPECT_EQ(canadianProvinces().size(), 8u);
  EXPECT_EQ(alpha3Countries().size(), 73u);
  EXPECT_EQ(groupSizes(alpha3Countries()).size(), 73u);
  EXPECT_EQ(ambiguousStateCodes().size(), 7u);
  EXPECT_EQ(titleAliases().size(), 7u);
}

TEST(PlaceIndex, BuiltIndexHasTheStatedShape) {
  const placeIndex& ix = knownPlaces();
  EXPECT_EQ(ix.terms.size(), 710u);
  // As many spellings as terms means that each spelling stands for a single place.
  EXPECT_EQ(ix.spellings.size(), 710u);
  EXPECT_TRUE(ix.wordless.empty());
  std::map<int64_t, size_t> levels;
  for (const auto& [place, level] : ix.level) ++levels[level];
  // Level 1 holds the 51 state rows less Washington DC and New York, plus the 8 provinces: 49 + 8
  // = 57. Level 3 matches the 10 groups of the region table.
  EXPECT_EQ(levels, (std::map<int64_t, size_t>{{1, 57}, {2, 123}, {3, 10}}));
  EXPECT_EQ(ix.metro.size(), 36u);
  EXPECT_EQ(ix.metro.at("palo alto"), "bay area");
  EXPECT_EQ(ix.metro.at("hoboken"), "new york");

  for (size_t i = 1; i < ix.terms.size(); ++i) {
    const std::string& a = ix.terms[i - 1].text;
    const std::string& b = ix.terms[i].text;
    // The strict order also rules out two equal texts side by side. ASSERT stops at the first
    // break, since one misplaced term can cause further failures.
    ASSERT_TRUE(a.size() > b.size() || (a.size() == b.size() && a < b)) << a << " / " << b;
  }
  size_t filed = 0;
  for (const auto& [word, list] : ix.byWord) {
    for (int64_t i : list) {
      const std::string& text = ix.spellings[static_cast<size_t>(i)].text;
      EXPECT_EQ(text.substr(0, text.find(' ')), word);
      ++filed;
    }
  }
  // A spelling filed nowhere could not be found by named(), so the filed entries must add up to
  // the full count.
  EXPECT_EQ(filed, ix.spellings.size());
}

TEST(PlaceIndex, Levels) {
  const placeIndex& ix = knownPlaces();
  // Level 0 has two meanings: a known city or metro area, such as "new york", and a name the index
  // doesn't know, such as "nowhere".
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"united states", 2}, {"texas", 1},      {"europe", 3},        {"bay area", 0},
      {"new york", 0},      {"washington dc", 0}, {"washington", 1}, {"ontario", 1},
      {"brazil", 2},        {"sao paulo", 0},  {"jordan", 2},        {"nowhere", 0},
  };
  for (const auto& [place, level] : cases) EXPECT_EQ(ix.levelOf(place), level) << place;
}

struct DirectCase {
  std::string text;
  Places want;
};

TEST(PlaceIndex, DirectReadsLocationTexts) {
  // Neighbouring cases differ in one condition. MA counts beside Boston, which lies in the United
  // States, but not beside Springfield, which names no place here; PA isn't read next to Lisbon.
  // "San José, Costa Rica" gives one combined place with no separate country.
  const std::vector<DirectCase> cases = {
      {"São Paulo, SP, Brasil", {"sao paulo", "brazil"}},
      {"Minas Gerais", {"brazil"}},
      {"Rio de Janeiro, Brazil", {"rio de janeiro", "brazil"}},
      {"Beth Israel Deaconess Medical Center, Boston", {"boston"}},
      {"Brooklyn, NY", {"brooklyn", "new york", "united states"}},
      {"Remote, IN", {"indiana", "united states"}},
      {"Remote, in", {"indiana", "united states"}},
      {"Lisbon, PA", {"lisbon"}},
      {"Boston, MA", {"boston", "massachusetts", "united states"}},
      {"Springfield, MA", {}},
      {"Vancouver, BC", {"vancouver", "british columbia", "canada"}},
      {"Vancouver, bc", {"vancouver"}},
      {"Berlin, DEU", {"berlin", "germany"}},
      {"Berlin, deu", {"berlin"}},
      {"Remote - Worldwide", {}},
      {"Anywhere", {}},
      {"", {}},
      {"San José, Costa Rica", {"san jose costa rica"}},
      {"Mexico City", {"mexico city"}},
      {"Washington, DC", {"washington dc", "united states"}},
      {"Austin TX", {"austin", "texas", "united states"}},
      {"Toronto ON", {"toronto", "ontario", "canada"}},
      {"CA-ON", {"ontario", "canada"}},
      {"Seattle | WA", {"seattle"}},
      {"Kiev / Kyiv", {"kyiv"}},
      {"München", {"munich"}},
  };
  for (const DirectCase& c : cases) EXPECT_EQ(knownPlaces().direct(c.text), c.want) << c.text;
}

TEST(PlaceIndex, NamedPrefersTheLongestSpelling) {
  const placeIndex& ix = knownPlaces();
  EXPECT_EQ(ix.named("Washington, DC", 1), (Places{"washington dc"}));
  EXPECT_EQ(ix.named("San Francisco Bay Area", 1), (Places{"bay area"}));
  EXPECT_EQ(ix.named("South San Francisco", 1), (Places{"south san francisco"}));
  EXPECT_EQ(ix.named("NYC or SF", 1), (Places{"new york", "san francisco"}));
  // Both spellings are under four bytes (3 and 2), so a minimum of 4 finds nothing. In the next
  // check "sampa" has exactly the 5 bytes asked for and passes.
  EXPECT_EQ(ix.named("NYC or SF", 4), Places{});
  EXPECT_EQ(ix.named("Sunnyvale (sampa)", 5), (Places{"sao paulo", "sunnyvale"}));
}

TEST(PlaceIndex, DirectOfBrooklynClosesUpwards) {
  const placeIndex& ix = knownPlaces();
  Places c = ix.closure(ix.direct("Brooklyn, NY"));
  for (const char* p : {"brooklyn", "new york", "united states", "north america", "americas"}) {
    EXPECT_TRUE(c.contains(p)) << p;
  }
  EXPECT_EQ(ix.closure(ix.direct("São Paulo, SP, Brasil")),
            (Places{"sao paulo", "brazil", "latam", "americas"}));
}

TEST(PlaceIndex, ClosureNeverGoesDown) {
  const placeIndex& ix = knownPlaces();
  // The region yields its own parent and none of its 38 countries.
  EXPECT_EQ(ix.closure({"europe"}), (Places{"europe", "emea"}));
  EXPECT_EQ(ix.closure({"germany"}), (Places{"germany", "europe", "eu", "dach", "emea"}));
  EXPECT_EQ(ix.closure({"mexico"}), (Places{"mexico", "latam", "north america", "americas"}));
  EXPECT_EQ(ix.closure({"palo alto"}),
            (Places{"palo alto", "bay area", "united states", "north america", "americas"}));
  // An unknown name has no parents but is still returned.
  EXPECT_EQ(ix.closure({"atlantis"}), (Places{"atlantis"}));
  EXPECT_EQ(ix.closure({}), Places{});
}

TEST(PlaceIndex, InTitle) {
  // NYC is too short for the four-byte minimum of named() and comes in through the title aliases
  // instead. The all-capitals title loses its US for the same reason that "(us)" does: no alias is
  // read.
  const std::vector<DirectCase> cases = {
      {"Software Engineer - Brasil", {"brazil"}},
      {"Engineer (US)", {"united states"}},
      {"Engineer (us)", {}},
      {"SENIOR ENGINEER US", {}},
      {"Engineer, UK or EU", {"united kingdom", "eu"}},
      {"Backend Engineer NYC", {"new york"}},
      {"Sales Rep, SP", {}},
      {"Data Engineer - London", {"london"}},
  };
  for (const DirectCase& c : cases) EXPECT_EQ(knownPlaces().inTitle(c.text), c.want) << c.text;
}

TEST(PlaceIndex, BlankOutKeepsLength) {
  // "beth israel" is 11 bytes and its two border spaces make 13, the run of spaces expected before
  // "boston".
  EXPECT_EQ(blankOut(" beth israel boston ", "beth israel"), "             boston ");
  EXPECT_EQ(blankOut(" ny ny ", "ny"), "    ny ");  // left to right, no overlaps
  EXPECT_EQ(blankOut(" sydney ", "ny"), " sydney ");
  EXPECT_EQ(blankOut("  ", "ny"), "  ");
}

TEST(PlaceIndex, LetterRunsAndCodes) {
  EXPECT_EQ(letterRuns("São Paulo, SP-1 x"),
            (std::vector<std::string>{"São", "Paulo", "SP", "x"}));
  EXPECT_TRUE(letterRuns("12 - 34").empty());
  EXPECT_EQ(firstWord("  (CA)-ON"), "CA");
  EXPECT_EQ(firstWord("123"), "");
  EXPECT_TRUE(isUpperCode("BC"));
  EXPECT_FALSE(isUpperCode("Bc"));
  EXPECT_FALSE(isUpperCode("B1"));
  EXPECT_FALSE(isUpperCode("BCD"));
  EXPECT_FALSE(isUpperCode("É"));  // two bytes, one letter
}

TEST(PlaceIndex, LookupsFromManyThreads) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own element without a lock and no
  // reallocation moves them. Run alone, this test also has several threads asking for the first
  // build at once.
  std::vector<Places> got(8);
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&got, i] { got[i] = knownPlaces().closure(knownPlaces().direct("Austin TX")); });
  }
  for (std::thread& t : threads) t.join();
  for (const Places& p : got) EXPECT_EQ(p, got.front());
  EXPECT_TRUE(got.front().contains("texas"));
}

}  // namespace
}  // namespace kestrova::ats
