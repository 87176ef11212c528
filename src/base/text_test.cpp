/*
 * Checks the text helpers from base/text.h against fixed inputs, starting with UTF-8 decoding,
 * encoding and repair, then case mapping and character classes, and finally trimming, splitting,
 * joining, cutting and normalizing. Larger groups of cases sit in a local table that one loop
 * walks, with the input streamed into the failure message. The tests share no state and need no
 * order. One rule returns throughout: a byte that does not decode counts as one rune one byte
 * wide.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::base {
namespace {

using Strings = std::vector<std::string>;

// The size tells the outcomes apart. It is 0 for empty input alone and 1 for a bad byte, however
// long the broken sequence is, so a loop that advances by size moves on after an error and still
// stops at the end.
TEST(DecodeRune, ValidAndInvalidSequences) {
  struct Case {
    std::string in;
    char32_t rune;
    size_t size;
  } cases[] = {
      {"a", 'a', 1},
      {"\xC3\xA9", 0xE9, 2},                // é
      {"\xF0\x9F\x98\x80", 0x1F600, 4},     // emoji
      {"\xEF\xBF\xBD", 0xFFFD, 3},          // a real U+FFFD is valid
      {"\xC3", kRuneError, 1},              // truncated
      {"\x80", kRuneError, 1},              // stray continuation
      {"\xC0\xAF", kRuneError, 1},          // overlong '/'
      {"\xE0\x80\xAF", kRuneError, 1},      // overlong
      {"\xED\xA0\x80", kRuneError, 1},      // surrogate D800
      {"\xF4\x90\x80\x80", kRuneError, 1},  // above U+10FFFF
      {"\xFF", kRuneError, 1},
      {"\xE2\x82", kRuneError, 1},  // truncated 3-byte
      {"", kRuneError, 0},
  };
  for (const Case& c : cases) {
    DecodedRune d = DecodeRune(c.in);
    // The inputs hold bytes that are not UTF-8, so PrintToString is used to show them escaped in
    // the failure message.
    EXPECT_EQ(d.rune, c.rune) << testing::PrintToString(c.in);
    EXPECT_EQ(d.size, c.size) << testing::PrintToString(c.in);
  }
}

TEST(DecodeRune, LastRune) {
  EXPECT_EQ(DecodeLastRune("a\xC3\xA9").rune, 0xE9u);
  EXPECT_EQ(DecodeLastRune("a\xC3\xA9").size, 2u);
  // The last byte is a continuation byte with no lead byte before it, so it stands alone instead
  // of being joined to the 'a'.
  EXPECT_EQ(DecodeLastRune("a\xA9").size, 1u);
  EXPECT_EQ(DecodeLastRune("a\xA9").rune, kRuneError);
  // An emoji cut short gives up just its final byte, not all three, which matches how forward
  // decoding steps through it.
  EXPECT_EQ(DecodeLastRune("\xF0\x9F\x98").size, 1u);
  EXPECT_EQ(DecodeLastRune("").size, 0u);
}

TEST(Utf8, IterationCountsEachInvalidByte) {
  // Six bytes: 'a' at 0, é at 1 and 2, FF at 3, F0 at 4 and 9F at 5. The unfinished F0 9F yields
  // two runes, so the last positions are 4 and 5.
  std::string s = "a\xC3\xA9\xFF\xF0\x9F";
  std::vector<size_t> pos, sizes;
  std::u32string runes;
  for (auto [p, r, n] : Runes(s)) {
    pos.push_back(p);
    runes.push_back(r);
    sizes.push_back(n);
  }
  // The parentheses around the vector keep the commas inside its braces from being read as
  // separate macro arguments.
  EXPECT_EQ(pos, (std::vector<size_t>{0, 1, 3, 4, 5}));
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 2, 1, 1, 1}));
  EXPECT_EQ(runes, (std::u32string{'a', 0xE9, kRuneError, kRuneError, kRuneError}));
  // RuneCount and ToRunes have to agree with the iteration, or a count from one could not size or
  // index the result of another.
  EXPECT_EQ(RuneCount(s), 5u);
  EXPECT_EQ(ToRunes(s), runes);
  EXPECT_EQ(RuneCount(""), 0u);
}

TEST(Utf8, ValidityAndRepair) {
  EXPECT_TRUE(ValidUTF8(""));
  EXPECT_TRUE(ValidUTF8("h\xC3\xA9llo \xF0\x9F\x98\x80"));
  EXPECT_FALSE(ValidUTF8("a\xFF"));
  EXPECT_FALSE(ValidUTF8("\xED\xA0\x80"));
  // The literal is split before "b" because b is a hex digit and would otherwise become part of
  // the \xFE escape. Each bad byte gets its own U+FFFD here, unlike the run handling tested below.
  EXPECT_EQ(ToValidUTF8("a\xFF\xFE" "b"), "a\uFFFD\uFFFD" "b");
  EXPECT_EQ(ToValidUTF8("ok \xC3\xA9"), "ok \xC3\xA9");
  // Go's strings.ToValidUTF8 replaces a run once.
  EXPECT_EQ(ReplaceInvalidUTF8("a\xFF\xFE" "b\xC3", "?"), "a?b?");
  // An empty replacement deletes the bad byte, while the encoded U+FFFD stays because it is valid
  // input.
  EXPECT_EQ(ReplaceInvalidUTF8("a\xFF" "b\xEF\xBF\xBD", ""), "ab\uFFFD");
}

TEST(Utf8, Encoding) {
  EXPECT_EQ(EncodeRune(0x1F600), "\xF0\x9F\x98\x80");
  // Surrogates and values past U+10FFFF have no UTF-8 form, so the encoder writes U+FFFD in their
  // place.
  EXPECT_EQ(EncodeRune(0xD800), "\uFFFD");
  EXPECT_EQ(EncodeRune(0x110000), "\uFFFD");
  EXPECT_EQ(FromRunes(U"h\u00e9"), "h\xC3\xA9");
  // 0x7FF is the last code point that fits in two bytes. For a surrogate RuneLen answers 0
  // although EncodeRune writes three bytes, so RuneLen cannot size a buffer for unchecked runes.
  EXPECT_EQ(RuneLen(0x7FF), 2u);
  EXPECT_EQ(RuneLen(0xDFFF), 0u);
  EXPECT_FALSE(ValidRune(0x110000));
}

// Mapping is one code point to one code point, so the rune count stays the same but the byte count
// may not: KELVIN SIGN takes three bytes and its lower case k takes one.
TEST(Case, GoPerCodePointMappings) {
  struct Case {
    std::string in, lower, upper;
  } cases[] = {
      {"Hello, World", "hello, world", "HELLO, WORLD"},
      {"\u0130stanbul", "istanbul", "\u0130STANBUL"},  // İ lowers to plain i
      {"\u0131", "\u0131", "I"},                       // dotless ı uppers to I
      {"stra\u00dfe", "stra\u00dfe", "STRA\u00dfE"},   // ß has no simple upper
      {"\u1e9e", "\u00df", "\u1e9e"},                  // capital sharp s
      {"\u03a3\u0391\u03a3", "\u03c3\u03b1\u03c3", "\u03a3\u0391\u03a3"},  // no final sigma
      {"\u03c2", "\u03c2", "\u03a3"},
      {"\u01c5", "\u01c6", "\u01c4"},  // ǅ titlecase digraph
      {"\ufb01", "\ufb01", "\ufb01"},  // ﬁ ligature: no simple mapping
      {"\u212a", "k", "\u212a"},       // KELVIN SIGN
      {"\xFF" "A", "\uFFFD" "a", "\uFFFD" "A"},
  };
  for (const Case& c : cases) {
    // The last row shows that mapping also repairs: the FF byte comes back as U+FFFD from both
    // functions.
    EXPECT_EQ(ToLower(c.in), c.lower) << c.in;
    EXPECT_EQ(ToUpper(c.in), c.upper) << c.in;
  }
  // This digraph has three case forms, so title case and upper case give different results for the
  // same rune.
  EXPECT_EQ(ToTitle("\u01c6"), "\u01c5");
  EXPECT_EQ(ToUpper("\u01c6"), "\u01c4");
  EXPECT_EQ(ToLower(U'\u0130'), U'i');
}

TEST(Case, Title) {
  // A space or a hyphen starts a new word but an underscore does not, so "bar" stays lower case.
  // The ö must count as a letter, or the r after it would become a capital.
  EXPECT_EQ(Title("hello w\u00f6rld-foo_bar \u00e9lan"), "Hello W\u00f6rld-Foo_bar \u00c9lan");
  EXPECT_EQ(Title("\u01c6emal"), "\u01c5emal");
  EXPECT_EQ(Title(""), "");
}

// Folding compares rune with rune, so strings of different rune counts cannot match: "Straße" has
// six runes and "STRASSE" has seven.
TEST(Case, EqualFoldIsSimpleFolding) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"Go", "GO", true},
      {"Stra\u00dfe", "STRASSE", false},  // no full folding
      {"\u00df", "\u1e9e", true},
      {"\u03c3", "\u03c2", true},
      {"\u03a3", "\u03c2", true},
      {"K", "\u212a", true},
      {"\u0130", "i", false},
      {"\u0131", "I", false},
      {"\u01c5", "\u01c6", true},
      {"\u01c5", "\u01c4", true},
      {"\u00c9cole", "\u00e9COLE", true},
      {"abc", "abcd", false},
      {"", "", true},
      {"\xFF", "\xFE", true},  // both read as U+FFFD, as Go does
  };
  // EqualFold is not the same as comparing lowered strings. ToLower turns U+0130 into a plain i,
  // yet the table wants U+0130 and "i" to differ.
  for (const Case& c : cases) EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(Classes, GoUnicodePredicates) {
  EXPECT_TRUE(IsLetter('a'));
  EXPECT_TRUE(IsLetter(0xE9));
  EXPECT_TRUE(IsLetter(0x4E2D));
  EXPECT_FALSE(IsLetter('1'));
  EXPECT_FALSE(IsLetter('_'));
  EXPECT_FALSE(IsLetter(0x2160));  // Ⅰ is Nl
  // IsNumber is wider than IsDigit: the Roman numeral and ½ are numbers without being decimal
  // digits.
  EXPECT_TRUE(IsNumber(0x2160));
  EXPECT_FALSE(IsDigit(0x2160));
  EXPECT_TRUE(IsDigit(0x663));  // Arabic-Indic three
  EXPECT_TRUE(IsNumber(0xBD));  // ½
  EXPECT_FALSE(IsDigit(0xBD));
  EXPECT_TRUE(IsUpper('A'));
  // Title case letters form a class of their own, so U+01C5 is not upper case even though it
  // starts with a capital.
  EXPECT_FALSE(IsUpper(0x1C5));
  EXPECT_TRUE(IsTitle(0x1C5));
  EXPECT_TRUE(IsLower(0xDF));
  EXPECT_TRUE(IsPunct('!'));
  // Unicode files the dollar sign under currency symbols, so the answer differs from C's ispunct.
  EXPECT_FALSE(IsPunct('$'));
  EXPECT_TRUE(IsSymbol('$'));
  EXPECT_TRUE(IsMark(0x301));
  EXPECT_TRUE(IsNonspacingMark(0x301));
  EXPECT_TRUE(IsMark(0x903));  // Mc
  EXPECT_FALSE(IsNonspacingMark(0x903));
  EXPECT_TRUE(IsControl('\n'));
  // A value beyond the Unicode range is an acceptable argument and is simply not a letter.
  EXPECT_FALSE(IsLetter(0x110000));
}

TEST(Classes, IsSpaceIsGosDefinition) {
  // The cast prints the code point as a number, since C++20 deletes the operator that would stream
  // a char32_t to a char stream.
  for (char32_t r : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680',
                     U'\u2000', U'\u200a', U'\u2028', U'\u2029', U'\u202f', U'\u205f',
                     U'\u3000'})
    EXPECT_TRUE(IsSpace(r)) << static_cast<uint32_t>(r);
  // These look like separators but are not spaces. The TrimSpace and Fields tests depend on the
  // same answer for U+200B.
  for (char32_t r : {U'\u001c', U'\u001f', U'\u200b', U'\ufeff', U'a', U'\u180e'})
    EXPECT_FALSE(IsSpace(r)) << static_cast<uint32_t>(r);
}

TEST(Classes, PrintAndGraphic) {
  // The ASCII space is printable, while U+00A0 and U+3000 are graphic only.
  EXPECT_TRUE(IsPrint(' '));
  EXPECT_TRUE(IsPrint(0xE9));
  EXPECT_FALSE(IsPrint(0xA0));
  EXPECT_FALSE(IsPrint(0x3000));
  EXPECT_FALSE(IsPrint(0xAD));  // soft hyphen is Cf
  EXPECT_FALSE(IsPrint('\n'));
  EXPECT_TRUE(IsGraphic(0xA0));
  EXPECT_TRUE(IsGraphic(0x3000));
}

TEST(Strings, TrimSpace) {
  // U+3000 is three bytes long, so trimming at the right end has to step back by whole runes.
  EXPECT_EQ(TrimSpace(" \t\n hello world \u3000"), "hello world");
  EXPECT_EQ(TrimSpace("\u00a0x\u0085"), "x");
  EXPECT_EQ(TrimSpace("\u200bx"), "\u200bx");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(TrimSpace(""), "");
  EXPECT_EQ(TrimSpace(" \xFFx "), "\xFFx");  // invalid bytes are kept, not spaces
}

TEST(Strings, TrimHelpers) {
  EXPECT_EQ(Trim("xxhixx", "x"), "hi");
  // The second argument is a set of runes, not a prefix or suffix, so ¡ and ! are removed at
  // either end in whatever order they occur.
  EXPECT_EQ(Trim("\u00a1\u00a1hola!!", "\u00a1!"), "hola");
  EXPECT_EQ(TrimLeft("xxhixx", "x"), "hixx");
  EXPECT_EQ(TrimRight("xxhixx", "x"), "xxhi");
  EXPECT_EQ(TrimFunc("123abc456", [](char32_t r) { return IsDigit(r); }), "abc");
  EXPECT_EQ(TrimPrefix("prefix-body", "prefix-"), "body");
  // Text without the prefix comes back unchanged, so callers need no check beforehand.
  EXPECT_EQ(TrimPrefix("body", "prefix-"), "body");
  EXPECT_EQ(TrimSuffix("a.tar.gz", ".gz"), "a.tar");
  EXPECT_TRUE(ContainsRune("caf\u00e9", 0xE9));
  EXPECT_FALSE(ContainsRune("cafe", 0xE9));
  EXPECT_EQ(IndexFunc("ab\u00e9", [](char32_t r) { return r > 0x7F; }), 2u);
}

TEST(Strings, Fields) {
  // A run of spaces is one separator and spaces at the ends add nothing, so no empty field
  // appears, in contrast to Split.
  EXPECT_EQ(Fields(" a  b\u00a0c\u3000d\n"), (Strings{"a", "b", "c", "d"}));
  EXPECT_EQ(Fields("a\u200bb"), (Strings{"a\u200bb"}));
  EXPECT_EQ(Fields(""), Strings{});
  EXPECT_EQ(Fields(" \t "), Strings{});
  EXPECT_EQ(FieldsFunc("a,b;;c", [](char32_t r) { return r == ',' || r == ';'; }),
            (Strings{"a", "b", "c"}));
  // The tabs and the no-break space fold into single ASCII spaces, and the outer spaces vanish, as
  // if the fields were joined again.
  EXPECT_EQ(CollapseSpace("  many\t\tspaces \u00a0here "), "many spaces here");
}

// A negative n sets no limit, 0 gives no parts, and a positive n caps the parts with the last one
// holding the unsplit rest: "a,b,c" with 2 gives "a" and "b,c".
TEST(Strings, SplitLikeGo) {
  struct Case {
    std::string s, sep;
    int64_t n;
    Strings want;
  } cases[] = {
      {"a,b,c", ",", -1, {"a", "b", "c"}},
      {",a,", ",", -1, {"", "a", ""}},
      {"", ",", -1, {""}},
      {"abc", "", -1, {"a", "b", "c"}},
      {"a\xFF" "b", "", -1, {"a", "\xFF", "b"}},
      {"h\u00e9", "", -1, {"h", "\u00e9"}},
      {"", "", -1, {}},
      {"a,b,c", ",", 2, {"a", "b,c"}},
      {"a,b,c", ",", 0, {}},
      {"abc", "", 2, {"a", "bc"}},
      {"a--b--c", "--", -1, {"a", "b", "c"}},
  };
  // An empty separator splits into runes and keeps an invalid byte as it is. Empty text gives one
  // empty part with a real separator but none with an empty one.
  for (const Case& c : cases)
    EXPECT_EQ(SplitN(c.s, c.sep, c.n), c.want) << c.s << " / " << c.sep << " / " << c.n;
  EXPECT_EQ(Split("x y", " "), (Strings{"x", "y"}));
}

TEST(Strings, JoinAndReplace) {
  EXPECT_EQ(Join(Strings{"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(Join(Strings{}, ","), "");
  std::string_view views[] = {"x", "y"};
  EXPECT_EQ(Join(std::span<const std::string_view>(views), "+"), "x+y");
  EXPECT_EQ(ReplaceAll("aaa", "a", "b"), "bbb");
  // An empty search text matches before each rune and at the end, so two runes gain three dashes.
  // The é in the next case shows that no match falls inside a sequence.
  EXPECT_EQ(ReplaceAll("ab", "", "-"), "-a-b-");
  EXPECT_EQ(ReplaceAll("h\u00e9", "", "|"), "|h|\u00e9|");
  EXPECT_EQ(Replace("aaaa", "a", "b", 2), "bbaa");
  EXPECT_EQ(Replace("aaaa", "a", "b", 0), "aaaa");
  EXPECT_EQ(ReplaceAll("one two", "two", "three"), "one three");
  // Matches are taken from the left and do not overlap: the first two letters become b and the
  // third is left without a partner.
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
}

TEST(Cuts, TruncateRunes) {
  EXPECT_EQ(TruncateRunes("h\u00e9llo", 2), "h\u00e9");
  EXPECT_EQ(TruncateRunes("h\u00e9llo", 10), "h\u00e9llo");
  EXPECT_EQ(TruncateRunes("h\u00e9llo", 0), "");
  // An invalid byte uses up one rune of the limit and is kept as it is, not repaired.
  EXPECT_EQ(TruncateRunes("a\xFF" "b", 2), "a\xFF");
  EXPECT_EQ(TruncateRunes("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
}

// The cut falls on the last rune boundary at or before n. In "héllo" the é fills bytes 1 and 2, so
// a limit of 2 leaves "h" and a limit of 3 leaves "hé".
TEST(Cuts, TruncateBytesNeverSplitsASequence) {
  struct Case {
    std::string s;
    size_t n;
    std::string want;
  } cases[] = {
      {"h\u00e9llo", 2, "h"},
      {"h\u00e9llo", 3, "h\u00e9"},
      {"h\u00e9llo", 100, "h\u00e9llo"},
      {"\xF0\x9F\x98\x80", 3, ""},
      {"\xF0\x9F\x98\x80" "a", 4, "\xF0\x9F\x98\x80"},
      {"ab\xE2\x82\xAC", 4, "ab"},         // € cut inside
      {"a\xFF\xFE", 2, "a\xFF"},           // invalid bytes are one byte each
      {"\xF0\x9F\x98", 2, "\xF0\x9F"},     // a truncated sequence is not valid
      {"abc", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TruncateBytes(c.s, c.n), c.want) << testing::PrintToString(c.s) << " " << c.n;
}

TEST(Normalize, Forms) {
  EXPECT_EQ(NormalizeNFC("e\u0301"), "\u00e9");
  EXPECT_EQ(NormalizeNFD("\u00e9"), "e\u0301");
  // The K forms also replace compatibility characters, such as a ligature by its letters, so the
  // original text cannot be recovered from the result.
  EXPECT_EQ(NormalizeNFKC("\ufb01"), "fi");
  EXPECT_EQ(NormalizeNFKC("\uff21"), "A");
  EXPECT_EQ(NormalizeNFKD("\u2460"), "1");
  EXPECT_EQ(NormalizeNFKD("\u00e9"), "e\u0301");
  EXPECT_EQ(NormalizeNFC("a\xFF"), "a\uFFFD");
}

// Only nonspacing marks go. Ø, ß and ł carry none and stay, while the Devanagari row loses its
// virama, so in some scripts the result is spelled differently and not just without accents.
TEST(Normalize, StripMarks) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Cr\u00e8me Br\u00fbl\u00e9e", "Creme Brulee"},
      {"S\u00e3o Paulo", "Sao Paulo"},
      {"\u0130stanbul", "Istanbul"},
      {"e\u0301", "e"},
      {"\u00d8resund \u00df \u0142", "\u00d8resund \u00df \u0142"},  // no decomposition
      {"\ud55c\uad6d", "\ud55c\uad6d"},  // Hangul recomposes
      {"\u0915\u094d\u0937", "\u0915\u0937"},  // virama is Mn
      {"a\xFF", "a\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripMarks(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace kestrova::base
