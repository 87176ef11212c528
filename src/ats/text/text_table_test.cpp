/*
 * Checks PhraseSet against a plain substring search over random texts, and WordFilter for never
 * losing an added word while still turning most others away.
 */
#include "ats/text/text_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ats/text/work_mode.h"

namespace kestrova::ats {
namespace {

// " b " also lies inside " a b c ", so one-word and overlapping phrases are both covered.
constexpr std::string_view kPhrases[] = {" nice to have ", " plus ", " don t ", " a b c ", " b "};

TEST(PhraseSet, AnswersAsASubstringSearch) {
  const PhraseSet set(kPhrases);
  const std::string_view words[] = {"nice", "to", "have", "plus", "don", "t", "a", "b", "c", "x"};
  // The fixed seed makes each run try the same texts, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string padded = " ";
    size_t n = rng() % 7;
    for (size_t i = 0; i < n; ++i) padded.append(words[rng() % std::size(words)]).append(" ");
    if (n == 0) padded = "  ";  // the padded form of an empty text
    EXPECT_EQ(set.In(padded), containsAny(padded, kPhrases)) << "[" << padded << "]";
  }
  std::vector<std::string> tokens = {"it", "is", "nice", "to", "have"};
  EXPECT_TRUE(set.InWords(tokens));
  // The list now ends in the middle of a phrase, which must neither match nor be read past its
  // end.
  tokens.pop_back();
  EXPECT_FALSE(set.InWords(tokens));
}

TEST(WordFilter, NeverTurnsAnAddedWordAway) {
  WordFilter filter;
  for (std::string_view w : {"english", "sql", "machine", ""}) filter.Add(w);
  for (std::string_view w : {"english", "sql", "machine", ""}) EXPECT_TRUE(filter.MayHold(w)) << w;
  int held = 0;
  for (int i = 0; i < 1000; ++i) held += filter.MayHold("word" + std::to_string(i));
  // Four added words set at most 4 of 8192 bits, so about one false hit in 1000 is likely; 50
  // leaves ample room.
  EXPECT_LT(held, 50);  // a filter that holds everything would be no filter
}

}  // namespace
}  // namespace kestrova::ats
