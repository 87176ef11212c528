/*
 * Turns UTF-8 byte strings into runes and back, and builds classification, case mapping, trimming,
 * splitting, replacing, cutting and normalisation on that decoding. Most functions walk a byte
 * offset forward by the size DecodeRune reports. Those that change text re-encode through
 * AppendRune, while those that cut or split copy byte ranges of the input, so malformed bytes
 * survive there. Character properties come from ICU, with direct answers for ASCII or Latin-1 in
 * some functions. Apart from a table of normaliser pointers filled on first use, nothing is kept
 * between calls.
 */
#include "base/text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace kestrova::base {
namespace {

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// One bit is set, for the general category of r, so a class test is a single AND with a set of
// categories. Values above kMaxRune give 0, which makes each class test built on this return false
// instead of passing ICU an out-of-range code point.
uint32_t Mask(char32_t r) {
  if (r > kMaxRune) return 0;
  return static_cast<uint32_t>(U_GET_GC_MASK(static_cast<UChar32>(r)));
}

// Maps every rune of s (invalid bytes as U+FFFD), as Go's strings.Map does.
template <typename Fn>
std::string MapRunes(std::string_view s, Fn&& fn) {
  std::string out;
  // A starting size only: the result can outgrow it, as an invalid byte takes 1 byte in s but 3 as
  // U+FFFD.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // fn is called once per rune, strictly left to right. Title depends on that order, because
      // its callback remembers the previous rune.
      AppendRune(out, fn(static_cast<char32_t>(b)));
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s, i);
    AppendRune(out, fn(d.rune));
    i += d.size;
  }
  return out;
}

size_t TrimLeftIndex(std::string_view s, const RunePredicate& drop) {
  size_t i = 0;
  while (i < s.size()) {
    DecodedRune d = DecodeRune(s, i);
    if (!drop(d.rune)) break;
    i += d.size;
  }
  return i;
}

size_t TrimRightIndex(std::string_view s, const RunePredicate& drop) {
  size_t end = s.size();
  // Each pass shortens the view by at least one byte, since DecodeLastRune gives size 0 only for
  // empty input. An invalid tail is therefore offered to drop one byte at a time, as U+FFFD.
  while (end > 0) {
    DecodedRune d = DecodeLastRune(s.substr(0, end));
    if (!drop(d.rune)) break;
    end -= d.size;
  }
  return end;
}

const icu::Normalizer2* LookUpNormalizer(int which) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = nullptr;
  switch (which) {
    case 0: n = icu::Normalizer2::getNFCInstance(status); break;
    case 1: n = icu::Normalizer2::getNFDInstance(status); break;
    case 2: n = icu::Normalizer2::getNFKCInstance(status); break;
    default: n = icu::Normalizer2::getNFKDInstance(status); break;
  }
  // U_FAILURE is true for errors only, so an ICU warning status does not end the program.
  if (U_FAILURE(status) || n == nullptr) {
    // ICU's normalisation data is part of the library itself; without it
    // nothing in the program can compare text correctly.
    std::fprintf(stderr, "text: ICU normaliser unavailable: %s\n", u_errorName(status));
    std::abort();
  }
  return n;
}

// Each form is looked up once, under the language's guard of statics. ICU
// makes its instances under a once-flag of its own, in code no sanitizer
// build compiles: the thread sanitizer saw the first use on another thread
// as unordered with the making.
const icu::Normalizer2* Normalizer(int which) {
  // The position in this array is the form number used by the callers: 0 NFC, 1 NFD, 2 NFKC, 3
  // NFKD. The order must match the switch in LookUpNormalizer. The instances belong to ICU and
  // must not be deleted.
  static const std::array<const icu::Normalizer2*, 4> forms = {LookUpNormalizer(0), LookUpNormalizer(1),
                                                               LookUpNormalizer(2), LookUpNormalizer(3)};
  // A number outside 0..2 selects slot 3, just as the default case does in the lookup, so the
  // index stays within the array.
  return forms[which >= 0 && which <= 2 ? which : 3];
}

icu::UnicodeString Normalize(int which, const icu::UnicodeString& in) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = Normalizer(which)->normalize(in, status);
  if (U_FAILURE(status)) return in;  // only on allocation failure
  return out;
}

std::string NormalizeText(int which, std::string_view s) {
  // Cleaning comes before the UTF-16 conversion so that each invalid byte yields exactly one
  // U+FFFD, however fromUTF8 would group malformed bytes by itself.
  std::string valid = ToValidUTF8(s);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(valid);
  std::string out;
  Normalize(which, u).toUTF8String(out);
  return out;
}

}  // namespace

// ---- UTF-8 ----

DecodedRune DecodeRune(std::string_view s, size_t pos) {
  // Size 0 is returned here and nowhere else. Loops that test i < s.size() before calling can thus
  // add the size and be sure to advance.
  if (pos >= s.size()) return {kRuneError, 0};
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  size_t left = s.size() - pos;
  unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1};
  size_t need;
  // Allowed range of the second byte. Some lead bytes narrow it below, which rejects overlong
  // forms, surrogates and values past the maximum without checking the finished rune.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t r;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; like stray
  // continuation bytes and 0xF5 and up, they reach the final else.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
    r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    r = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    r = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kRuneError, 1};
  }
  // Must precede the reads of p[1] and beyond, which could otherwise run past the view. A failure
  // consumes only the lead byte, so the bytes after it are decoded afresh.
  if (left < need) return {kRuneError, 1};
  if (p[1] < lo || p[1] > hi) return {kRuneError, 1};
  // Each further byte adds six low bits. For E2 82 AC, r starts at 2, becomes 0x82 here and 0x20AC
  // after the loop.
  r = (r << 6) | (p[1] & 0x3F);
  for (size_t k = 2; k < need; ++k) {
    if (!IsContinuation(p[k])) return {kRuneError, 1};
    r = (r << 6) | (p[k] & 0x3F);
  }
  return {r, need};
}

DecodedRune DecodeLastRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  size_t end = s.size();
  size_t start = end - 1;
  unsigned char last = static_cast<unsigned char>(s[start]);
  if (last < 0x80) return {last, 1};
  // A sequence has at most 4 bytes, so the backward search for a lead byte stops 3 bytes before
  // the last one.
  size_t lim = end >= 4 ? end - 4 : 0;
  while (start > lim && IsContinuation(static_cast<unsigned char>(s[start]))) --start;
  DecodedRune d = DecodeRune(s.substr(0, end), start);
  // The sequence found must end exactly at the end of s. For C3 A9 80 the search reaches C3, which
  // decodes to 2 bytes, not 3; the last byte is then stray and is reported alone as invalid.
  if (start + d.size != end) return {kRuneError, 1};
  return d;
}

bool ValidRune(char32_t r) { return r <= kMaxRune && !(r >= 0xD800 && r <= 0xDFFF); }

// The limits match the branches of AppendRune for valid runes. For an invalid rune this gives 0
// although AppendRune writes the 3 bytes of U+FFFD, so a size computed in advance must allow for
// that.
size_t RuneLen(char32_t r) {
  if (!ValidRune(r)) return 0;
  if (r < 0x80) return 1;
  if (r < 0x800) return 2;
  if (r < 0x10000) return 3;
  return 4;
}

// Replacing an invalid r first means the branches below see only encodable values. U+00E9 takes
// the second branch: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
void AppendRune(std::string& out, char32_t r) {
  if (!ValidRune(r)) r = kRuneError;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

std::string EncodeRune(char32_t r) {
  std::string out;
  AppendRune(out, r);
  return out;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) i += DecodeRune(s, i).size;
  return n;
}

bool ValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s, i);
    if (d.size == 1) return false;  // a multi-byte lead always decodes to size > 1 when valid
    i += d.size;
  }
  return true;
}

std::string ToValidUTF8(std::string_view s) {
  if (ValidUTF8(s)) return std::string(s);
  // The identity mapping is enough: decoding turns invalid bytes into U+FFFD and encoding writes
  // that out.
  return MapRunes(s, [](char32_t r) { return r; });
}

std::string ReplaceInvalidUTF8(std::string_view s, std::string_view replacement) {
  std::string out;
  out.reserve(s.size());
  bool in_bad_run = false;
  for (size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s, i);
    // The rune value alone cannot tell an invalid byte from a U+FFFD really present in the text.
    // The size can: the genuine character takes 3 bytes and is copied as it stands.
    bool bad = d.size == 1 && static_cast<unsigned char>(s[i]) >= 0x80;
    if (bad) {
      // Only the first byte of a bad run writes the replacement, so "a", FF, FE, "b" with "?"
      // gives "a?b".
      if (!in_bad_run) out.append(replacement);
      in_bad_run = true;
    } else {
      out.append(s.substr(i, d.size));
      in_bad_run = false;
    }
    i += d.size;
  }
  return out;
}

std::u32string ToRunes(std::string_view s) {
  std::u32string out;
  // Byte count is an upper bound on the rune count, so the loop never reallocates.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s, i);
    out.push_back(d.rune);
    i += d.size;
  }
  return out;
}

std::string FromRunes(std::u32string_view runes) {
  std::string out;
  out.reserve(runes.size());
  for (char32_t r : runes) AppendRune(out, r);
  return out;
}

// ---- classes ----

bool IsLetter(char32_t r) { return (Mask(r) & U_GC_L_MASK) != 0; }
bool IsDigit(char32_t r) { return (Mask(r) & U_GC_ND_MASK) != 0; }
bool IsNumber(char32_t r) { return (Mask(r) & U_GC_N_MASK) != 0; }
bool IsUpper(char32_t r) { return (Mask(r) & U_GC_LU_MASK) != 0; }
bool IsLower(char32_t r) { return (Mask(r) & U_GC_LL_MASK) != 0; }
bool IsTitle(char32_t r) { return (Mask(r) & U_GC_LT_MASK) != 0; }
bool IsPunct(char32_t r) { return (Mask(r) & U_GC_P_MASK) != 0; }
bool IsSymbol(char32_t r) { return (Mask(r) & U_GC_S_MASK) != 0; }
bool IsMark(char32_t r) { return (Mask(r) & U_GC_M_MASK) != 0; }
bool IsNonspacingMark(char32_t r) { return (Mask(r) & U_GC_MN_MASK) != 0; }
bool IsControl(char32_t r) { return (Mask(r) & U_GC_CC_MASK) != 0; }

bool IsSpace(char32_t r) {
  if (r < 0x100) {
    switch (r) {
      case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
      case 0x85: case 0xA0:
        return true;
      default:
        return false;
    }
  }
  // Keeps out-of-range values away from the ICU call, as this function does not go through Mask.
  if (r > kMaxRune) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(r), UCHAR_WHITE_SPACE) != 0;
}

// Of the separators only Zs counts, so the line separator U+2028 is not graphic.
bool IsGraphic(char32_t r) {
  constexpr uint32_t kGraphic =
      U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK | U_GC_ZS_MASK;
  return (Mask(r) & kGraphic) != 0;
}

// The ASCII space is the one space accepted: U+00A0 is graphic but not printable here.
bool IsPrint(char32_t r) {
  if (r == ' ') return true;
  constexpr uint32_t kPrint = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  return (Mask(r) & kPrint) != 0;
}

// ---- case ----

char32_t ToLower(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  // Out-of-range values come back unchanged and never reach ICU.
  if (r > kMaxRune) return r;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(r)));
}

char32_t ToUpper(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 32 : r;
  if (r > kMaxRune) return r;
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(r)));
}

// Title case differs from upper case for a few digraphs: U+01C6 becomes U+01C5 here but U+01C4 in
// ToUpper.
char32_t ToTitle(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 32 : r;
  if (r > kMaxRune) return r;
  return static_cast<char32_t>(u_totitle(static_cast<UChar32>(r)));
}

std::string ASCIILower(std::string_view s) {
  std::string out(s);
  // Every byte of a multi-byte sequence is 0x80 or above, outside 'A'..'Z', so working byte by
  // byte cannot damage UTF-8.
  for (char& c : out) c = ASCIILower(c);
  return out;
}

std::string ToLower(std::string_view s) {
  return MapRunes(s, [](char32_t r) { return ToLower(r); });
}
std::string ToUpper(std::string_view s) {
  return MapRunes(s, [](char32_t r) { return ToUpper(r); });
}
std::string ToTitle(std::string_view s) {
  return MapRunes(s, [](char32_t r) { return ToTitle(r); });
}

namespace {
// ASCII punctuation separates words but punctuation beyond ASCII does not: a letter after an em
// dash is left as it is. The apostrophe is a separator too, so Title turns "don't" into "Don'T".
bool IsWordSeparator(char32_t r) {
  if (r <= 0x7F) {
    if ((r >= '0' && r <= '9') || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || r == '_')
      return false;
    return true;
  }
  if (IsLetter(r) || IsDigit(r)) return false;
  return IsSpace(r);
}
}  // namespace

std::string Title(std::string_view s) {
  // Starting with a space makes the first rune of the text count as the start of a word.
  char32_t prev = ' ';
  return MapRunes(s, [&prev](char32_t r) {
    char32_t out = IsWordSeparator(prev) ? ToTitle(r) : r;
    // Stores the input rune, not the mapped one, so word boundaries depend on the original text
    // alone.
    prev = r;
    return out;
  });
}

bool EqualFold(std::string_view a, std::string_view b) {
  // Separate offsets are needed because matching runes may differ in length: "K" is 1 byte and
  // U+212A is 3. For the same reason unequal byte lengths cannot be used to reject early.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    DecodedRune ra = DecodeRune(a, i);
    DecodedRune rb = DecodeRune(b, j);
    i += ra.size;
    j += rb.size;
    // Compares decoded values, so any two invalid bytes match each other and also match a real
    // U+FFFD.
    if (ra.rune == rb.rune) continue;
    if (ra.rune > kMaxRune || rb.rune > kMaxRune) return false;
    if (u_foldCase(static_cast<UChar32>(ra.rune), U_FOLD_CASE_DEFAULT) !=
        u_foldCase(static_cast<UChar32>(rb.rune), U_FOLD_CASE_DEFAULT))
      return false;
  }
  // If either text has runes left over, it is longer and the two are unequal.
  return i == a.size() && j == b.size();
}

// ---- trimming, splitting, joining ----

std::string TrimSpace(std::string_view s) {
  return TrimFunc(s, [](char32_t r) { return IsSpace(r); });
}

std::string TrimFunc(std::string_view s, const RunePredicate& drop) {
  size_t b = TrimLeftIndex(s, drop);
  // The right-hand scan sees only what the left one kept. If everything was dropped, the view is
  // empty and the result is "".
  s = s.substr(b);
  return std::string(s.substr(0, TrimRightIndex(s, drop)));
}

std::string TrimLeftFunc(std::string_view s, const RunePredicate& drop) {
  return std::string(s.substr(TrimLeftIndex(s, drop)));
}

std::string TrimRightFunc(std::string_view s, const RunePredicate& drop) {
  return std::string(s.substr(0, TrimRightIndex(s, drop)));
}

std::string Trim(std::string_view s, std::string_view cutset) {
  // The cutset is rescanned for each rune tested, and an empty one removes nothing. A U+FFFD in it
  // also removes invalid bytes, which decode to that value.
  return TrimFunc(s, [cutset](char32_t r) { return ContainsRune(cutset, r); });
}
std::string TrimLeft(std::string_view s, std::string_view cutset) {
  return TrimLeftFunc(s, [cutset](char32_t r) { return ContainsRune(cutset, r); });
}
std::string TrimRight(std::string_view s, std::string_view cutset) {
  return TrimRightFunc(s, [cutset](char32_t r) { return ContainsRune(cutset, r); });
}

std::string TrimPrefix(std::string_view s, std::string_view prefix) {
  if (s.starts_with(prefix)) s.remove_prefix(prefix.size());
  return std::string(s);
}

std::string TrimSuffix(std::string_view s, std::string_view suffix) {
  if (s.ends_with(suffix)) s.remove_suffix(suffix.size());
  return std::string(s);
}

bool ContainsRune(std::string_view s, char32_t r) {
  return IndexFunc(s, [r](char32_t c) { return c == r; }) != std::string_view::npos;
}

bool ContainsFunc(std::string_view s, const RunePredicate& pred) {
  return IndexFunc(s, pred) != std::string_view::npos;
}

size_t IndexFunc(std::string_view s, const RunePredicate& pred) {
  for (size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s, i);
    if (pred(d.rune)) return i;
    i += d.size;
  }
  return std::string_view::npos;
}

std::vector<std::string> FieldsFunc(std::string_view s, const RunePredicate& is_sep) {
  std::vector<std::string> out;
  // npos means no field is open; otherwise this is the byte where the current one began. For
  // ",a,,b" split at commas, a field opens at 1 and closes at 2, the comma at 3 finds none open,
  // and "b" is added after the loop.
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s, i);
    if (is_sep(d.rune)) {
      if (start != std::string_view::npos) out.emplace_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += d.size;
  }
  if (start != std::string_view::npos) out.emplace_back(s.substr(start));
  return out;
}

std::vector<std::string> Fields(std::string_view s) {
  return FieldsFunc(s, [](char32_t r) { return IsSpace(r); });
}

std::string CollapseSpace(std::string_view s) { return Join(Fields(s), " "); }

std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  return SplitN(s, sep, -1);
}

std::vector<std::string> SplitN(std::string_view s, std::string_view sep, int64_t n) {
  std::vector<std::string> out;
  if (n == 0) return out;
  if (sep.empty()) {
    size_t runes = RuneCount(s);
    // Number of pieces, the smaller of n and the rune count. The sign is tested before the cast,
    // since a negative n would become a huge size_t.
    size_t limit = (n < 0 || static_cast<size_t>(n) > runes) ? runes : static_cast<size_t>(n);
    size_t i = 0;
    // Cuts off all pieces but the last, which takes the remainder: "héy" with n = 2 gives "h" and
    // "éy". Writing k + 1 < limit avoids the wrap that limit - 1 would have at 0, the case of an
    // empty s.
    for (size_t k = 0; k + 1 < limit; ++k) {
      size_t size = DecodeRune(s, i).size;
      out.emplace_back(s.substr(i, size));
      i += size;
    }
    if (limit > 0) out.emplace_back(s.substr(i));
    return out;
  }
  // Stops one piece short of n to leave room for the rest: "a,b,c" with n = 2 cuts off "a", then
  // keeps "b,c" whole.
  while (n < 0 || static_cast<int64_t>(out.size()) < n - 1) {
    size_t m = s.find(sep);
    if (m == std::string_view::npos) break;
    out.emplace_back(s.substr(0, m));
    s.remove_prefix(m + sep.size());
  }
  // Added even when empty, so a trailing separator yields a final "" and an empty s yields one
  // empty piece.
  out.emplace_back(s);
  return out;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The separator goes between elements regardless of their content, so empty parts still show
    // as adjacent separators.
    if (i > 0) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

std::string Join(std::span<const std::string_view> parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view old_text, std::string_view new_text) {
  return Replace(s, old_text, new_text, -1);
}

std::string Replace(std::string_view s, std::string_view old_text, std::string_view new_text,
                    int64_t n) {
  if (n == 0 || old_text == new_text) return std::string(s);
  std::string out;
  size_t start = 0;
  for (int64_t done = 0; n < 0 || done < n; ++done) {
    size_t j;
    if (old_text.empty()) {
      // With an empty old_text, the first match is at the start and each later one after one more
      // rune, so "ab" with "-" gives "-a-b-". The break comes once the match after the last rune
      // is done.
      if (done > 0) {
        if (start >= s.size()) break;
        j = start + DecodeRune(s, start).size;
      } else {
        j = start;
      }
    } else {
      j = s.find(old_text, start);
      if (j == std::string_view::npos) break;
    }
    out.append(s.substr(start, j - start));
    out.append(new_text);
    // The search resumes after the match in the source, so inserted text is never searched and
    // matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
    start = j + old_text.size();
  }
  out.append(s.substr(start));
  return out;
}

// ---- cuts ----

std::string TruncateRunes(std::string_view s, size_t n) {
  size_t i = 0;
  // Stops at whichever comes first, n runes or the end, so a large n returns the whole text.
  for (size_t k = 0; k < n && i < s.size(); ++k) i += DecodeRune(s, i).size;
  return std::string(s.substr(0, i));
}

std::string TruncateBytes(std::string_view s, size_t n) {
  if (n >= s.size()) return std::string(s);
  size_t cut = n;
  // A valid sequence starting within the 3 bytes before the cut and running
  // past it would be split: cut before it. A lead byte that decodes validly
  // is always a boundary of the forward decoding, so this is exact.
  for (size_t p = cut >= 3 ? cut - 3 : 0; p < cut; ++p) {
    // Decodes from the full s, not the shortened part, where a split sequence would look like
    // invalid bytes. For "a€" and n = 3, p = 1 decodes to 3 bytes ending at 4, so the cut moves
    // back to 1 and "a" remains.
    DecodedRune d = DecodeRune(s, p);
    if (d.size > 1 && p + d.size > cut) {
      cut = p;
      break;
    }
  }
  return std::string(s.substr(0, cut));
}

// ---- normalisation ----

std::string NormalizeNFC(std::string_view s) { return NormalizeText(0, s); }
std::string NormalizeNFD(std::string_view s) { return NormalizeText(1, s); }
std::string NormalizeNFKC(std::string_view s) { return NormalizeText(2, s); }
std::string NormalizeNFKD(std::string_view s) { return NormalizeText(3, s); }

std::string StripMarks(std::string_view s) {
  std::string valid = ToValidUTF8(s);
  // Decomposing first is what exposes the accents: "é" becomes "e" followed by U+0301, and only
  // the second is dropped below.
  icu::UnicodeString decomposed = Normalize(1, icu::UnicodeString::fromUTF8(valid));
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    // UnicodeString is indexed in UTF-16 units, so a code point above U+FFFF advances i by 2.
    i += U16_LENGTH(c);
  }
  std::string out;
  // Recomposes what decomposition split but the filter kept; a Hangul syllable, taken apart into
  // letters, is joined again.
  Normalize(0, kept).toUTF8String(out);
  return out;
}

}  // namespace kestrova::base
