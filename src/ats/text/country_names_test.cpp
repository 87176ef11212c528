/*
 * Guards the spelling tables and the functions that read them. The first test checks the form of
 * the data, on which the lookups depend: spellings already in key form, no code shared between the
 * main table and otherCountries, and no spelling with two codes. The other tests follow a text
 * through countryKey, codeCountry and NamedCountry, and then go the opposite way with
 * CountrySpellings. A new table row changes the counts here and may change a list of spellings.
 */
#include "ats/text/country_names.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ats/text/countries.h"

namespace kestrova::ats {
namespace {

TEST(CountryNameTables, CountsAndKeyForm) {
  std::set<std::string_view> alias_codes;
  for (const TextPair& row : countryAliases()) {
    alias_codes.insert(row.first);
    // Aliases may only extend countries of the main table, while otherCountries below may only add
    // new ones.
    EXPECT_FALSE(CountryName(row.first).empty()) << row.first << " is not one of the 78";
    // namedCountries stores this spelling unchanged, so one not in key form would not be found by
    // a lookup through countryKey.
    EXPECT_EQ(countryKey(row.second), row.second) << "not in key form: " << row.second;
  }
  EXPECT_EQ(countryAliases().size(), 112u);
  EXPECT_EQ(alias_codes.size(), 57u);

  std::set<std::string_view> other_codes;
  for (const TextPair& row : otherCountries()) {
    other_codes.insert(row.first);
    EXPECT_TRUE(CountryName(row.first).empty()) << row.first << " is one of the 78";
    EXPECT_EQ(countryKey(row.second), row.second) << "not in key form: " << row.second;
  }
  EXPECT_EQ(otherCountries().size(), 177u);
  EXPECT_EQ(other_codes.size(), 103u);

  // No spelling names two countries.
  std::map<std::string, std::string> seen;
  // A spelling may come twice with the same code; a different code fails and prints both.
  auto add = [&](const std::string& spelling, std::string_view code) {
    auto [it, fresh] = seen.emplace(spelling, std::string(code));
    EXPECT_TRUE(fresh || it->second == code) << spelling << ": " << it->second << " and " << code;
  };
  for (const TextPair& row : countryByName()) add(countryKey(row.first), row.second);
  for (const TextPair& row : countryAliases()) add(std::string(row.second), row.first);
  for (const TextPair& row : otherCountries()) add(std::string(row.second), row.first);
  // The tables have 78 + 112 + 177 = 367 rows, so two rows repeat a spelling with the same code.
  // The map is built from the same rows and must reach the same size.
  EXPECT_EQ(seen.size(), 365u);
  EXPECT_EQ(namedCountries().size(), 365u);
}

TEST(CountryNames, CountryKey) {
  EXPECT_EQ(countryKey("Bosnia and Herzegovina"), "bosnia herzegovina");
  EXPECT_EQ(countryKey("The Netherlands"), "netherlands");
  EXPECT_EQ(countryKey("Côte d'Ivoire"), "cote d ivoire");
  EXPECT_EQ(countryKey("  "), "");
}

TEST(CountryNames, CodeCountry) {
  // "DEU" gives a code without the trusted flag, as "BR" does. "br" and "Usa" fail because a token
  // must be wholly in capitals.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"US", "us", true},   {"USA", "us", true}, {"UK", "gb", true}, {"UAE", "ae", true},
      {"PRC", "cn", true},  {"EU", "", false},   {"NYC", "", false}, {"DEU", "de", false},
      {"JOR", "", false},   {"BR", "br", false}, {"AF", "af", false}, {"XX", "", false},
      {"br", "", false},    {"", "", false},     {"Usa", "", false},
  };
  for (const auto& [token, code, trusted] : cases) {
    EXPECT_EQ(codeCountry(token), std::make_pair(code, trusted)) << token;
  }
}

TEST(CountryNames, NamedCountry) {
  // The last value is true only for "BR" and "DEU": "USA" is a lone token too, but a trusted
  // alias. "Mexico City" stays empty because the whole text must be a country's name; holding one
  // is not enough.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"Brazil", "br", false},
      {"Brasil", "br", false},
      {"BR", "br", true},
      {"br", "", false},
      {"U.S.A.", "us", false},
      {"United States of America", "us", false},
      {"Estados Unidos", "us", false},
      {"USA", "us", false},
      {"DEU", "de", true},
      {"JOR", "", false},
      {"Jordan", "jo", false},
      {"EU", "", false},
      {"Korea, Republic of", "kr", false},
      {"Hong Kong SAR, China", "hk", false},
      {"Côte d'Ivoire", "ci", false},
      {"Côte d’Ivoire", "ci", false},
      {"Mexico City", "", false},
      {"Other", "", false},
      {"", "", false},
      {"(+55)", "", false},
      {"Germany (DE)", "de", false},
      {"DE - Germany", "de", false},
      {"FR - Germany", "", false},
      {"Alemanha", "de", false},
      {"España", "es", false},
      {"República Dominicana", "do", false},
      {"Trinidad and Tobago", "tt", false},
      {"The Netherlands", "nl", false},
  };
  for (const auto& [text, code, bare] : cases) {
    EXPECT_EQ(NamedCountry(text), std::make_pair(code, bare)) << text;
  }
}

TEST(CountryNames, CountrySpellings) {
  using S = std::vector<std::string>;
  // "u s a" is missing here although NamedCountry reads "U.S.A.": aliases with one-letter words
  // are for reading only.
  EXPECT_EQ(CountrySpellings("us"),
            (S{"united states", "united states of america", "estados unidos",
               "estados unidos da america", "estados unidos de america", "ee uu", "eeuu"}));
  EXPECT_EQ(CountrySpellings("gb"),
            (S{"united kingdom", "great britain", "britain",
               "united kingdom of great britain northern ireland", "reino unido", "gra bretanha",
               "gran bretana"}));
  EXPECT_EQ(CountrySpellings("af"), (S{"afghanistan", "afeganistao", "afganistan"}));
  EXPECT_EQ(CountrySpellings(" BR "), (S{"brazil", "brasil"}));
  EXPECT_EQ(CountrySpellings("pt"), (S{"portugal"}));
  EXPECT_EQ(CountrySpellings("xx"), S{});
  EXPECT_EQ(CountrySpellings(""), S{});
}

}  // namespace
}  // namespace kestrova::ats
