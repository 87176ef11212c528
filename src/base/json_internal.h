#pragma once
// Byte-level helpers shared by the JSON scanner and codec (not for use
// outside base/json*.cpp).
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace kestrova::base::json::internal {

using ::kestrova::base::AppendRune;
using ::kestrova::base::DecodedRune;
using ::kestrova::base::DecodeRune;
using ::kestrova::base::kRuneError;


inline constexpr char kHex[] = "0123456789abcdef";

// One UTF-8 sequence at s[i]: its code point and length, or {-1, 1} for a
// byte that does not start a valid shortest-form sequence (so a literal
// U+FFFD in the input stays distinguishable from a bad byte).
struct Rune {
  int32_t r;
  size_t n;
};

inline Rune DecodeUTF8(std::string_view s, size_t i) {
  const DecodedRune d = DecodeRune(s, i);
  if (d.size == 1 && d.rune == kRuneError) return {-1, 1};
  return {static_cast<int32_t>(d.rune), d.size};
}

inline void AppendUTF8(std::string& out, uint32_t r) { AppendRune(out, static_cast<char32_t>(r)); }

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kestrova::base::json::internal
