/*
 * Pins the sizes of the two word tables and checks canonicalRole on compounds, synonyms, both
 * readings of "rn" and empty input.
 */
#include "ats/text/role_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::ats {
namespace {

using S = std::vector<std::string>;

TEST(RoleTokens, TableCounts) {
  // Adding or removing a table row means changing these counts as well.
  EXPECT_EQ(roleCompounds().size(), 9u);
  EXPECT_EQ(roleSynonyms().size(), 47u);
}

TEST(RoleTokens, CanonicalRole) {
  // "Senior SWE, RN" has its engineering word before "rn"; "machine" alone is half a compound and
  // stays.
  const std::vector<std::pair<std::string, S>> cases = {
      {"Sr. Front End Developer", {"sr", "frontend", "engineer"}},
      {"RN Developer", {"react", "native", "engineer"}},
      {"Senior SWE, RN", {"senior", "software", "engineer", "react", "native"}},
      {"RN - ICU", {"registered", "nurse", "icu"}},
      {"Front-End Developer", {"frontend", "engineer"}},
      {"Frontend Engineer", {"frontend", "engineer"}},
      {"Engenheira de Dados", {"engineer", "de", "data"}},
      {"Tech Lead", {"technical", "lead"}},
      {"SDET", {"software", "engineer", "test"}},
      {"Machine Learning Engineer", {"ml", "engineer"}},
      {"machine", {"machine"}},
      {"", {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(canonicalRole(text), want) << text;
}

}  // namespace
}  // namespace kestrova::ats
