#pragma once
// A parse tree of the regular expressions recipe patterns may use, read to
// count what a pattern demands (its literal letters and digits, its nodes,
// repetitions and optional parts). Matching stays with RE2; this parser only
// analyses, and refuses any syntax outside the subset it knows (named or
// back references, \Q...\E, \C, octal escapes, lookaround) rather than
// guess at it.
//
// Adjacent literal characters of one concatenation form one literal node;
// (?:...) and flag groups add no node of their own; a capturing group is a
// node; alternatives are kept as written (never factored), so
// "abcdefgh|abcdefgx" has two literal alternatives of 8 characters.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace kestrova::recipes {

struct PatternNode {
  enum class Op {
    kEmpty,      // matches the empty text
    kLiteral,    // runes
    kClass,      // [...], \d, \pL, ...
    kAnyChar,    // .
    kAnchor,     // ^ $ \A \z \b \B
    kCapture,    // (...)
    kConcat,
    kAlternate,
    kStar,       // x*
    kPlus,       // x+
    kQuest,      // x?
    kRepeat,     // x{min,max}; max -1 for no upper bound
  };
  Op op = Op::kEmpty;
  std::u32string runes;
  int min = 0;
  int max = 0;
  std::vector<std::unique_ptr<PatternNode>> subs;
};

// Longest pattern the parser reads (recipe patterns are at most 1024 bytes).
inline constexpr size_t kMaxPatternBytes = 1024;

base::Result<std::unique_ptr<PatternNode>> ParsePattern(std::string_view pattern);

}  // namespace kestrova::recipes
