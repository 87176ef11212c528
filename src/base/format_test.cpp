#include "base/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::base {
namespace {

struct Minutes {
  std::string String() const { return "1m30s"; }
};

struct Case {
  std::string got;
  std::string want;
};

void ExpectAll(const std::vector<Case>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
  }
}

// Every expected text below is what Go's fmt.Sprintf prints for the same
// format and values.
TEST(SprintfTest, TextAndBool) {
  const Error boom = Error::New("boom");
  ExpectAll({
      {Sprintf("%s", "abc"), "abc"},
      {Sprintf("%v", std::string("abc")), "abc"},
      {Sprintf("%q", "abc"), "\"abc\""},
      {Sprintf("%x", "abc"), "616263"},
      {Sprintf("%X", "\xff\xf0"), "FFF0"},
      {Sprintf("%x", "\xff\xf0"), "fff0"},
      {Sprintf("% x", "abc"), "61 62 63"},
      {Sprintf("%#x", "abc"), "0x616263"},
      {Sprintf("%# X", "abc"), "0X61 0X62 0X63"},
      {Sprintf("%x|%5x|", "", ""), "|     |"},
      {Sprintf("%.2x", "abcd"), "6162"},
      {Sprintf("%5s|%-5s|%05s", "abc", "abc", "abc"), "  abc|abc  |00abc"},
      {Sprintf("%.2s|%8.3s|", "abc", "abcdef"), "ab|     abc|"},
      // Width and precision count code points, not bytes.
      {Sprintf("%.1s|%5s|", "日本語", "日本"), "日|   日本|"},
      {Sprintf("%.5q", "abcdefghij"), "\"abcde\""},
      {Sprintf("%q|%#q|%#q", "\n", "abc", "a\nb"), "\"\\n\"|`abc`|\"a\\nb\""},
      {Sprintf("%q|%+q", "日本語", "日本語"), "\"日本語\"|\"\\u65e5\\u672c\\u8a9e\""},
      {Sprintf("%#v", "a\"b"), "\"a\\\"b\""},
      {Sprintf("%t|%v|%5t|%-6t|", true, false, true, false), "true|false| true|false |"},
      {Sprintf("%v|%s|%q|%x", boom, boom, boom, boom), "boom|boom|\"boom\"|626f6f6d"},
      {Sprintf("%-6v|%6s|", boom, boom), "boom  |  boom|"},
      {Sprintf("%v and %s", Minutes{}, Minutes{}), "1m30s and 1m30s"},
      {Sprintf("%T %T %T %T", 1, "x", 2.5, true), "int string float64 bool"},
      {Sprintf("%%|%5%|%-5%"), "%|%|%"},
  });
}

TEST(SprintfTest, Integers) {
  ExpectAll({
      {Sprintf("%d|%v|%d", 12345, -12345, int64_t{0}), "12345|-12345|0"},
      {Sprintf("%d", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Sprintf("%d", std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {Sprintf("%x|%X|%#x|%#X|%x", 255, 255, 255, 255, -255), "ff|FF|0xff|0XFF|-ff"},
      {Sprintf("%o|%#o|%O|%b|%#b", 8, 8, 8, 5, 5), "10|010|0o10|101|0b101"},
      {Sprintf("%05d|%+d|% d|%-5d|", -42, 42, 42, 42), "-0042|+42| 42|42   |"},
      {Sprintf("%+05d|% 05d", 42, 42), "+0042| 0042"},
      {Sprintf("%.3d|%6.3d|%06.3d|%-6.3d|", 7, 7, 7, 7), "007|   007|   007|007   |"},
      {Sprintf("%.0d|%3.0d|%.0d", 0, 0, 1), "|   |1"},
      {Sprintf("%02d:%02d", 5, 30), "05:30"},
      {Sprintf("%#08x", 255), "0x000000ff"},
      {Sprintf("%v|%#v", 255u, 255u), "255|0xff"},
      {Sprintf("%c|%c|%5c|", 'x', 0x65e5, 'y'), "x|日|    y|"},
      {Sprintf("%c|%c", 0xD800, -1), "\ufffd|\ufffd"},
      {Sprintf("%q|%q|%+q", 'x', 0x65e5, 0x65e5), "'x'|'日'|'\\u65e5'"},
      {Sprintf("%q|%q|%q|%q", '\'', '"', '\n', 0x110000), "'\\''|'\"'|'\\n'|'\ufffd'"},
      {Sprintf("%U|%#U|%U|%.6U", 0x1F600, 'x', 1, 0x41), "U+1F600|U+0078 'x'|U+0001|U+000041"},
      {Sprintf("%#U", 0x0A), "U+000A"},
  });
}

TEST(SprintfTest, Floats) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  ExpectAll({
      // %v is %g with the shortest digits that read back exactly.
      {Sprintf("%v %v %v %v", 1e6, 0.1, 3.14, 100000.0), "1e+06 0.1 3.14 100000"},
      {Sprintf("%v %v %v %v", 1e21, 1e-5, 0.0001, 123456789.0),
       "1e+21 1e-05 0.0001 1.23456789e+08"},
      {Sprintf("%v %v %v", 0.0, -0.0, 5.0), "0 -0 5"},
      {Sprintf("%v %v", 0.1f, static_cast<double>(0.1f)), "0.1 0.10000000149011612"},
      {Sprintf("%v", 1e6f), "1e+06"},
      {Sprintf("%f|%.2f|%.0f|%.0f|%.1f", 3.14159, 3.14159, 2.5, 3.5, 0.05),
       "3.141590|3.14|2|4|0.1"},
      {Sprintf("%8.3f|%08.3f|%+.2f|% .2f|%-8.2f|", -3.14159, -3.14159, 1.0, 1.0, 1.5),
       "  -3.142|-003.142|+1.00| 1.00|1.50    |"},
      {Sprintf("%6.2f|%06.2f|%+06.2f", 1.0, 1.0, 1.0), "  1.00|001.00|+01.00"},
      {Sprintf("%F|%.3f", 1.0, 1e20), "1.000000|100000000000000000000.000"},
      {Sprintf("%e|%E|%.2e|%e", 1234.5678, 1234.5678, 0.0, 1e100),
       "1.234568e+03|1.234568E+03|0.00e+00|1.000000e+100"},
      {Sprintf("%g|%.3g|%.3g|%.2g|%.3g|%G", 1234.5678, 1234.5678, 1.5, 100.0, 100.0, 1e-10),
       "1234.5678|1.23e+03|1.5|1e+02|100|1E-10"},
      {Sprintf("%.0g|%.1g|%g", 0.0, 0.15, 1e6), "0|0.1|1e+06"},
      {Sprintf("%#g|%#g|%#g|%#.4g|%#.0f|%#.0e", 1.0, 1e6, 100000.0, 1.0, 123.0, 1.0),
       "1.00000|1.00000e+06|100000.|1.000|123.|1.e+00"},
      {Sprintf("%v|%v|%v|%5.2f|%05v", inf, -inf, nan, inf, nan), "+Inf|-Inf|NaN| +Inf|  NaN"},
      {Sprintf("% f|%+f|% f", nan, nan, inf), " NaN|+NaN| Inf"},
      {Sprintf("%x|%x|%X|%.1x|%x", 1.0, 3.0, -0.5, 1.0, 0.0),
       "0x1p+00|0x1.8p+01|-0X1P-01|0x1.0p+00|0x0p+00"},
      {Sprintf("%b", 1.0), "4503599627370496p-52"},
      {Sprintf("%d", 1.5), "%!d(float64=1.5)"},
  });
}

TEST(SprintfTest, Lists) {
  const std::vector<std::string> abc = {"a", "b", "c"};
  const std::vector<std::string> none;
  const std::vector<int64_t> ints = {1, 2};
  ExpectAll({
      {Sprintf("%v|%s|%v", abc, abc, none), "[a b c]|[a b c]|[]"},
      {Sprintf("%q", abc), "[\"a\" \"b\" \"c\"]"},
      {Sprintf("%3v", abc), "[  a   b   c]"},
      {Sprintf("%d", std::vector<std::string>{"a"}), "[%!d(string=a)]"},
      {Sprintf("%#v", std::vector<std::string>{"a", "b"}), "[]string{\"a\", \"b\"}"},
      {Sprintf("%v|%03d|%x", ints, ints, std::vector<int64_t>{255}), "[1 2]|[001 002]|[ff]"},
  });
}

TEST(SprintfTest, BadFormsAsGoPrintsThem) {
  ExpectAll({
      {Sprintf("%d", "abc"), "%!d(string=abc)"},
      {Sprintf("%s", 5), "%!s(int=5)"},
      {Sprintf("%t|%d", 1, true), "%!t(int=1)|%!d(bool=true)"},
      {Sprintf("%z", 1), "%!z(int=1)"},
      {Sprintf("%é", 1), "%!é(int=1)"},
      {Sprintf("%d"), "%!d(MISSING)"},
      {Sprintf("%d %s", 1), "1 %!s(MISSING)"},
      {Sprintf("%v"), "%!v(MISSING)"},
      {Sprintf("x", 1, "x"), "x%!(EXTRA int=1, string=x)"},
      {Sprintf("%d", 1, 2.5, true), "1%!(EXTRA float64=2.5, bool=true)"},
      {Sprintf("%"), "%!(NOVERB)"},
      {Sprintf("abc%", 1), "abc%!(NOVERB)%!(EXTRA int=1)"},
      {Sprintf("%-"), "%!(NOVERB)"},
      {Sprintf("%w", "x"), "%!w(string=x)"},
      {Sprintf("%d", Error::New("e")), "%!d(error=e)"},
  });
}

TEST(SprintfTest, StarsAndIndexes) {
  ExpectAll({
      {Sprintf("%*d|%-*d|%*d|", 5, 42, 5, 42, -5, 42), "   42|42   |42   |"},
      {Sprintf("%.*f|%*.*f", 2, 3.14159, 6, 1, 3.14159), "3.14|   3.1"},
      {Sprintf("%*d", "x", 42), "%!(BADWIDTH)42"},
      {Sprintf("%.*d", "x", 42), "%!(BADPREC)42"},
      {Sprintf("%[2]d %[1]d", 1, 2), "2 1"},
      {Sprintf("%[1]d %d", 1, 2), "1 2"},
      {Sprintf("%[1]s %[1]q", "a"), "a \"a\""},
      {Sprintf("%[3]d", 1, 2), "%!d(BADINDEX)"},
      {Sprintf("%[0]d", 1), "%!d(BADINDEX)"},
      {Sprintf("%[x]d", 1), "%!d(BADINDEX)"},
  });
}

TEST(SprintfTest, WrapVerbPrintsTheErrorText) {
  const Error cause = Error::New("disk full");
  EXPECT_EQ(Sprintf("save: %w", cause), "save: disk full");
}

TEST(FormatArgTest, CopiesOwnTheStringerText) {
  std::optional<FormatArg> original(std::in_place, Minutes{});
  FormatArg copy = *original;
  FormatArg assigned = FormatArg(1);
  assigned = *original;
  original.reset();
  const FormatArg both[] = {copy, assigned};
  EXPECT_EQ(SprintfArgs("%s %v", both), "1m30s 1m30s");
}

TEST(QuoteTest, MatchesGoStrconvQuote) {
  ExpectAll({
      {Quote(""), "\"\""},
      {Quote("abc"), "\"abc\""},
      {Quote("\a\b\f\r\n\t\v"), "\"\\a\\b\\f\\r\\n\\t\\v\""},
      {Quote("\"\\'"), "\"\\\"\\\\'\""},
      {Quote(std::string("\x00\x04\x7f", 3)), "\"\\x00\\x04\\x7f\""},
      // Invalid UTF-8: each bad byte on its own (surrogates and overlong
      // forms included); a real U+FFFD stays.
      {Quote("abc\xff" "def"), "\"abc\\xffdef\""},
      {Quote("a\xc3"), "\"a\\xc3\""},
      {Quote("\xed\xa0\x80"), "\"\\xed\\xa0\\x80\""},
      {Quote("\xc0\x80\x80"), "\"\\xc0\\x80\\x80\""},
      {Quote("\xf4\x90\x80\x80"), "\"\\xf4\\x90\\x80\\x80\""},
      {Quote("\ufffd"), "\"\ufffd\""},
      // Printable Unicode kept: letters, marks, symbols, emoji.
      {Quote("\u263a é 日本語 e\u0301 \U0001F600"), "\"\u263a é 日本語 e\u0301 \U0001F600\""},
      // Spaces other than U+0020, format and unassigned code points escaped.
      {Quote("!\u00a0!\u2000!\u3000!"), "\"!\\u00a0!\\u2000!\\u3000!\""},
      {Quote("\u00ad\u200b\u2028\ufeff"), "\"\\u00ad\\u200b\\u2028\\ufeff\""},
      {Quote("\u0378"), "\"\\u0378\""},
      {Quote("\U0010ffff"), "\"\\U0010ffff\""},
      {Quote("\U000e0001"), "\"\\U000e0001\""},
  });
}

}  // namespace
}  // namespace kestrova::base
