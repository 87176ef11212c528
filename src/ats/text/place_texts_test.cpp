/*
 * Pins the exact display strings that the place text helpers return for Brazilian states and
 * cities, country codes and joined place lists. The string tests compare whole results, so
 * accents, capitals and spacing count as much as the words. Unknown state and country codes are
 * expected to give an empty string.
 */
#include "ats/text/place_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kestrova::ats {
namespace {

TEST(BrazilStates, TableHasTheTwentySevenStates) {
  std::set<std::string_view> codes;
  for (const TextPair& row : brazilStates()) codes.insert(row.first);
  EXPECT_EQ(brazilStates().size(), 27u);
  // The set drops repeats, so 27 codes from 27 rows means that no code is listed twice.
  EXPECT_EQ(codes.size(), 27u);
}

TEST(BrazilStates, BrazilStateName) {
  EXPECT_EQ(BrazilStateName("sp"), "São Paulo");
  EXPECT_EQ(BrazilStateName("SP"), "São Paulo");
  EXPECT_EQ(BrazilStateName("  SP "), "São Paulo");
  EXPECT_EQ(BrazilStateName("df"), "Distrito Federal");
  EXPECT_EQ(BrazilStateName("XX"), "");
  EXPECT_EQ(BrazilStateName(""), "");
  EXPECT_EQ(BrazilStateName("São Paulo"), "");
}

TEST(PlaceTexts, BrazilPlace) {
  // The city and state merge into one part only when their accents agree too: "São Paulo" with SP
  // collapses, while "SAO PAULO" becomes "Sao Paulo" and stays beside "São Paulo". A state that is
  // no known code passes through as text.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"Curitiba", "PR", "Curitiba, Paraná, Brazil"},
      {"São Paulo", "SP", "São Paulo, Brazil"},
      {"SAO PAULO", "SP", "Sao Paulo, São Paulo, Brazil"},
      {"", "RJ", "Rio de Janeiro, Brazil"},
      {"Campinas", "Sao Paulo", "Campinas, Sao Paulo, Brazil"},
      {"", "", "Brazil"},
      {"  SÃO  JOSÉ DOS CAMPOS ", "sp", "São José dos Campos, São Paulo, Brazil"},
  };
  for (const auto& [city, state, want] : cases) {
    EXPECT_EQ(brazilPlace(city, state), want) << city << " / " << state;
  }
}

TEST(PlaceTexts, IsBrazil) {
  for (std::string yes : {"BR", " bra ", "Brasil", "BRAZIL", "Brasíl", "brasil."}) {
    EXPECT_TRUE(isBrazil(yes)) << yes;
  }
  for (std::string no : {"", "Brazilian", "Portugal", "b r", "pt-BR", "PT", "Brasilia"}) EXPECT_FALSE(isBrazil(no)) << no;
}

TEST(PlaceTexts, CountryDisplayName) {
  EXPECT_EQ(countryDisplayName("ae"), "United Arab Emirates");
  EXPECT_EQ(countryDisplayName("gb"), "United Kingdom");
  EXPECT_EQ(countryDisplayName(" BR"), "Brazil");
  EXPECT_EQ(countryDisplayName("zz"), "");
}

TEST(PlaceTexts, SolidesCityName) {
  EXPECT_EQ(solidesCityName("RIO DE JANEIRO"), "Rio de Janeiro");
  EXPECT_EQ(solidesCityName("DE  SOUZA"), "De Souza");  // a link word first is capitalised
  // Mixed case is kept as typed, hence the small "alegre"; just the spacing is tidied.
  EXPECT_EQ(solidesCityName("  Porto   alegre "), "Porto alegre");
  EXPECT_EQ(solidesCityName("123 - 45"), "123 - 45");
  EXPECT_EQ(solidesCityName(""), "");
}

TEST(PlaceTexts, JoinPlace) {
  using S = std::vector<std::string>;
  EXPECT_EQ(joinPlace(S{" Lisbon ", "", "LISBON", "Portugal"}), "Lisbon, Portugal");
  EXPECT_EQ(joinPlace(S{"A", "B", "a"}), "A, B, a");  // only the part just before counts
  EXPECT_EQ(joinPlace(S{" ", ""}), "");
}

}  // namespace
}  // namespace kestrova::ats
