#pragma once
// Highlight words and role spans: small tools several profile comparisons
// share.
//
// - The stop words: short function words of English and Portuguese that
//   never count as word stems, school words or title words.
// - The reading of a highlight as a set of word stems plus a signature of
//   its numbers, and the test that tells a reworded repeat of a highlight
//   from a new one (the layer merge keeps reworded repeats out with it).
// - The span of months a role covers.
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>

#include "profile/profile.h"

namespace kestrova::profile {

// One of the 27 stop words ("the", "and", "de", "para", ...); exact match
// on an already lower-cased, folded word.
bool isStopWord(std::string_view word);

// A highlight read as words and numbers.
struct HighlightWords {
  std::set<std::string> stems;    // first five letters of each significant word
  std::set<std::string> numbers;  // each number token whole ("1,500" -> "1500")
  std::string signature;          // the numbers in byte order joined by ","; "" when none
};

// The highlight lower-cased and its accented letters folded as answer keys
// fold them, then cut into tokens: runs of letters or runs of digits (any
// script); a letter after a digit or a digit after a letter starts a new
// token, any other character ends one. A "." or "," inside a number that is
// directly followed by a digit is skipped, so numbers stay whole. Words of
// one letter and stop words are dropped.
HighlightWords wordsOf(std::string_view text);

// A reworded repeat: equal number signatures (both may be empty), at least
// three stems on each side, and at least 0.7 times the smaller stem set in
// common.
bool sameHighlight(const HighlightWords& a, const HighlightWords& b);

// The months a role covers. Open roles end at the largest month number.
struct Span {
  int64_t from = 0;
  int64_t to = 0;          // inclusive
  bool readable = false;   // false when the start cannot be read
};

inline constexpr int64_t kOpenEnd = std::numeric_limits<int64_t>::max();

// From the start month (parseMonth) to the end month of a role that is not
// current and whose end reads (a bare year meaning December of that year);
// open when current or the end does not read; not readable when the start
// does not read.
Span roleSpan(const Experience& role);

}  // namespace kestrova::profile
