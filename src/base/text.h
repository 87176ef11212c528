#pragma once
// Unicode text helpers with Go's semantics. All text is UTF-8 in std::string /
// std::string_view; "rune" means a Unicode code point.
//
// Invalid UTF-8: wherever text is decoded, each byte that does not start a
// valid, shortest-form sequence (a stray continuation byte, a truncated
// sequence, an overlong form, a surrogate, a value above U+10FFFF) is read as
// U+FFFD with a size of one byte, exactly as Go's `for i, r := range s`.
// Functions that build new text from decoded runes (ToLower, ToUpper,
// ToValidUTF8, the normalisers, ...) therefore write one U+FFFD per invalid
// byte. Functions that only cut or split (TruncateRunes, TruncateBytes,
// Split, TrimFunc, Fields, ...) keep the original bytes.
//
// Case mapping and classes are per code point, from ICU's simple mappings and
// general categories, which are the tables Go's unicode package is built
// from: ToUpper("ß") stays "ß", ToLower("İ") is "i" (U+0069), ToUpper("ı") is
// "I", and a final sigma is never chosen by context (ToLower("Σ") is "σ").
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::base {

inline constexpr char32_t kRuneError = 0xFFFD;  // the replacement character
inline constexpr char32_t kMaxRune = 0x10FFFF;

// ---- UTF-8 decoding and encoding ----

struct DecodedRune {
  char32_t rune = kRuneError;
  size_t size = 0;  // bytes consumed: 1..4, or 0 at/after the end
};

// The rune starting at byte `pos`. Invalid bytes give {kRuneError, 1};
// pos >= s.size() gives {kRuneError, 0}.
DecodedRune DecodeRune(std::string_view s, size_t pos = 0);
// The last rune of s (Go's utf8.DecodeLastRuneInString); {kRuneError, 0} on "".
DecodedRune DecodeLastRune(std::string_view s);

// True for code points that can be encoded: 0..U+10FFFF minus surrogates.
bool ValidRune(char32_t r);
// Bytes needed to encode r; 0 when r is not a ValidRune.
size_t RuneLen(char32_t r);
// Appends r's UTF-8 form; an invalid r appends U+FFFD (Go's utf8.AppendRune).
void AppendRune(std::string& out, char32_t r);
std::string EncodeRune(char32_t r);

// Number of runes, each invalid byte counting as one.
size_t RuneCount(std::string_view s);
// True when s is entirely valid UTF-8.
bool ValidUTF8(std::string_view s);
// s with each invalid byte replaced by U+FFFD (what decoding then re-encoding
// gives; the form JSON writing uses).
std::string ToValidUTF8(std::string_view s);
// Go's strings.ToValidUTF8: each RUN of consecutive invalid bytes replaced by
// one `replacement` (which may be empty, to drop them).
std::string ReplaceInvalidUTF8(std::string_view s, std::string_view replacement);

// Decoded runes (invalid bytes as U+FFFD) and back.
std::u32string ToRunes(std::string_view s);
std::string FromRunes(std::u32string_view runes);

// Iteration like Go's `for pos, r := range s`:
//   for (auto [pos, rune, size] : base::Runes(s)) { ... }
struct RuneAt {
  size_t pos = 0;   // byte offset of the rune in the text
  char32_t rune = kRuneError;
  size_t size = 0;  // its length in bytes (1 for an invalid byte)
};

class RuneRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = RuneAt;
    using difference_type = std::ptrdiff_t;
    using pointer = const RuneAt*;
    using reference = const RuneAt&;

    iterator() = default;
    iterator(std::string_view s, size_t pos) : s_(s) { Load(pos); }
    reference operator*() const { return cur_; }
    pointer operator->() const { return &cur_; }
    iterator& operator++() {
      Load(cur_.pos + cur_.size);
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.cur_.pos == b.cur_.pos; }

   private:
    void Load(size_t pos) {
      DecodedRune d = DecodeRune(s_, pos);
      cur_ = RuneAt{pos < s_.size() ? pos : s_.size(), d.rune, d.size};
    }
    std::string_view s_;
    RuneAt cur_;
  };

  explicit RuneRange(std::string_view s) : s_(s) {}
  iterator begin() const { return iterator(s_, 0); }
  iterator end() const { return iterator(s_, s_.size()); }

 private:
  std::string_view s_;
};

// The text must outlive the range.
inline RuneRange Runes(std::string_view s) { return RuneRange(s); }

// ---- classes (Go's unicode package) ----

bool IsLetter(char32_t r);   // general category L
bool IsDigit(char32_t r);    // Nd
bool IsNumber(char32_t r);   // N (Nd, Nl, No)
bool IsUpper(char32_t r);    // Lu
bool IsLower(char32_t r);    // Ll
bool IsTitle(char32_t r);    // Lt
bool IsPunct(char32_t r);    // P
bool IsSymbol(char32_t r);   // S
bool IsMark(char32_t r);     // M (Mn, Mc, Me)
bool IsNonspacingMark(char32_t r);  // Mn only (combining accents)
bool IsControl(char32_t r);  // Cc
// Go's unicode.IsSpace: '\t' '\n' '\v' '\f' '\r' ' ' U+0085 U+00A0 in
// Latin-1, elsewhere the White_Space property (U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000). U+200B is not space.
bool IsSpace(char32_t r);
// Go's unicode.IsGraphic: L, M, N, P, S and Zs.
bool IsGraphic(char32_t r);
// Go's unicode.IsPrint: L, M, N, P, S and the ASCII space only.
bool IsPrint(char32_t r);

// ---- case (per code point, simple mappings) ----

char32_t ToLower(char32_t r);
char32_t ToUpper(char32_t r);
char32_t ToTitle(char32_t r);
// Go's strings.ToLower / ToUpper / ToTitle: every rune mapped on its own.
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
std::string ToTitle(std::string_view s);
// ASCII letters only, every other byte kept: byte positions in the result are
// positions in the input, which protocol names (schemes, hosts, headers) and
// searches for ASCII words inside UTF-8 text rely on.
constexpr char ASCIILower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ASCIILower(std::string_view s);
// Go's (old) strings.Title: the first letter of each word mapped to title
// case, the rest unchanged. A word starts after a separator: ASCII other than
// letters, digits and '_', or white space; other letters, digits and marks
// join words.
std::string Title(std::string_view s);
// Go's strings.EqualFold: equal under simple Unicode case folding, rune by
// rune ("Straße" vs "STRASSE" is false; "K" matches KELVIN SIGN U+212A).
bool EqualFold(std::string_view a, std::string_view b);

// ---- trimming, splitting, joining (Go's strings package) ----

using RunePredicate = std::function<bool(char32_t)>;

// Leading and trailing IsSpace runes removed.
std::string TrimSpace(std::string_view s);
std::string TrimFunc(std::string_view s, const RunePredicate& drop);
std::string TrimLeftFunc(std::string_view s, const RunePredicate& drop);
std::string TrimRightFunc(std::string_view s, const RunePredicate& drop);
// Go's strings.Trim/TrimLeft/TrimRight: runes found in `cutset` removed.
std::string Trim(std::string_view s, std::string_view cutset);
std::string TrimLeft(std::string_view s, std::string_view cutset);
std::string TrimRight(std::string_view s, std::string_view cutset);
// One prefix/suffix removed when present.
std::string TrimPrefix(std::string_view s, std::string_view prefix);
std::string TrimSuffix(std::string_view s, std::string_view suffix);

inline bool HasPrefix(std::string_view s, std::string_view p) { return s.starts_with(p); }
inline bool HasSuffix(std::string_view s, std::string_view p) { return s.ends_with(p); }
inline bool Contains(std::string_view s, std::string_view sub) {
  return s.find(sub) != std::string_view::npos;
}
bool ContainsRune(std::string_view s, char32_t r);
bool ContainsFunc(std::string_view s, const RunePredicate& pred);
// Byte offset of the first rune satisfying pred, or npos.
size_t IndexFunc(std::string_view s, const RunePredicate& pred);

// Go's strings.Fields: the pieces between runs of IsSpace; none empty.
std::vector<std::string> Fields(std::string_view s);
// Go's strings.FieldsFunc.
std::vector<std::string> FieldsFunc(std::string_view s, const RunePredicate& is_sep);
// The pieces joined by single spaces: Fields then Join with " ".
std::string CollapseSpace(std::string_view s);
// Go's strings.Split: "" splits into runes (each invalid byte its own piece);
// Split("", ",") is {""}.
std::vector<std::string> Split(std::string_view s, std::string_view sep);
// Go's strings.SplitN: n < 0 all pieces, n == 0 none, n > 0 at most n
// (the last holding the rest).
std::vector<std::string> SplitN(std::string_view s, std::string_view sep, int64_t n);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);
std::string Join(std::span<const std::string_view> parts, std::string_view sep);
// Go's strings.ReplaceAll / Replace (n < 0: all). An empty `old` matches at
// the start and after each rune.
std::string ReplaceAll(std::string_view s, std::string_view old_text, std::string_view new_text);
std::string Replace(std::string_view s, std::string_view old_text, std::string_view new_text,
                    int64_t n);

// ---- cuts ----

// The first n runes (each invalid byte one rune), original bytes kept.
std::string TruncateRunes(std::string_view s, size_t n);
// At most n bytes, cut back so that no valid UTF-8 sequence is split.
std::string TruncateBytes(std::string_view s, size_t n);

// ---- normalisation (ICU); invalid bytes become U+FFFD first ----

std::string NormalizeNFC(std::string_view s);
std::string NormalizeNFD(std::string_view s);
std::string NormalizeNFKC(std::string_view s);
std::string NormalizeNFKD(std::string_view s);
// Generic accent folding: NFD, drop nonspacing marks (Mn), NFC.
// "Crème Brûlée" -> "Creme Brulee". Case is kept. Letters that do not
// decompose (ø, ł, ß) are kept as they are.
std::string StripMarks(std::string_view s);

}  // namespace kestrova::base
