/*
 * Tests the text folding that comparisons rest on, and the work-mode names. Fixed cases pin the
 * accent table and the spacing, then random texts compare normText with a simple version of the
 * same rule that works one code point at a time. The random part aims at the in-place buffer and
 * the ASCII shortcut, where a slip would depend on how characters are mixed.
 */
#include "ats/text/norm_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ats/text/work_mode.h"
#include "base/format.h"
#include "base/text.h"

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
      // Lower case longer than the letter (2 bytes to 3), then ASCII to the end.
      {"\u023A\u023A\u023Aabcdefgh", "\u2C65\u2C65\u2C65abcdefgh"},
      {"İx", "ix"},  // the simple lower case: 2 bytes to 1
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(normText(text), want) << text;
}

TEST(NormText, FoldAccentsKeepsEverythingElse) {
  EXPECT_EQ(foldAccents("são paulo-sp"), "sao paulo-sp");
  EXPECT_EQ(foldAccents("analista sênior (sql)"), "analista senior (sql)");
  EXPECT_EQ(foldAccents("SÃO"), "SÃO");  // capitals are not in the fold
  EXPECT_EQ(foldAccents("straße œ"), "strasse œ");
}

// The fast paths give what the rule gives code point by code point.
TEST(NormText, SameAsThePlainRule) {
  // Tracks pending gaps as normText does but appends to a growing string, so it has no buffer
  // sizes to get wrong.
  auto plain = [](std::string_view text) {
    std::string out;
    bool gap = false;
    for (const base::RuneAt& at : base::Runes(text)) {
      char32_t r = base::ToLower(at.rune);
      if (!base::IsLetter(r) && !base::IsDigit(r)) {
        gap = true;
        continue;
      }
      if (gap && !out.empty()) out.push_back(' ');
      gap = false;
      // Borrows normText for a single letter, so the accent table itself is pinned by the fixed
      // cases above and not by this comparison.
      std::string folded = normText(base::EncodeRune(r));  // one letter: its fold alone
      out += folded;
    }
    return out;
  };
  // Mixes ASCII, separators, folded letters, an invalid byte, and letters whose lower case is
  // longer (U+023A) or shorter (U+0130) than they are.
  const std::string_view parts[] = {"a", "Z", "9", " ", "-", "_", "\t", "\u00c9", "\u00df",
                                    "\u023A", "\u0130", "\u6771", "\xff", "\u00a0", "\u0141"};
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 rng(3);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    size_t n = rng() % 16;
    for (size_t i = 0; i < n; ++i) text += parts[rng() % std::size(parts)];
    EXPECT_EQ(normText(text), plain(text)) << base::Quote(text);
  }
}

// The text as a whole has to name a mode: "Remote (US)" gives "unknown" although it contains
// "remote".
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
