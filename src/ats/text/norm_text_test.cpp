#include "ats/text/norm_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ats/text/work_mode.h"

namespace kestrova::ats {
namespace {

TEST(NormText, FoldsTheListedAccentsOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"São Paulo, SP", "sao paulo sp"},
      {"  --Hello--World!  ", "hello world"},
      {"ÉCOLE Ñandú", "ecole nandu"},
      {"Straße", "strasse"},
      {"Łódź", "lodz"},
      {"Œuvre Ősz", "œuvre ősz"},  // not in the fold: kept as letters
      {"100% remote", "100 remote"},
      {"Côte d'Ivoire", "cote d ivoire"},
      {"東京 tokyo", "東京 tokyo"},
      {"bad\xff" "byte", "bad byte"},
      {"", ""},
      {"***", ""},
      {"Tab\there_and-UPPER 42", "tab here and upper 42"},
      {"AÉ1é", "ae1e"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(normText(text), want) << text;
}

TEST(NormText, FoldAccentsKeepsEverythingElse) {
  EXPECT_EQ(foldAccents("são paulo-sp"), "sao paulo-sp");
  EXPECT_EQ(foldAccents("analista sênior (sql)"), "analista senior (sql)");
  EXPECT_EQ(foldAccents("SÃO"), "SÃO");  // capitals are not in the fold
  EXPECT_EQ(foldAccents("straße œ"), "strasse œ");
}

TEST(WorkMode, NormalizeWorkMode) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "unknown"},          {"WFH", "remote"},       {"Remote", "remote"},
      {"remote-only", "remote"}, {"Home Office", "remote"}, {"on-site", "onsite"},
      {"In person", "onsite"},  {"Híbrido", "hybrid"},   {"Office", "onsite"},
      {"Remote (US)", "unknown"}, {"Flexible", "unknown"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(NormalizeWorkMode(text), want) << text;
}

}  // namespace
}  // namespace kestrova::ats
