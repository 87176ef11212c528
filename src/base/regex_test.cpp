/*
 * Holds Regex to the results of Go's regexp package: error wording, matching syntax, empty
 * matches, replacement templates and splitting. Many tests run a table of cases through Re(),
 * which compiles a pattern that must be valid, then call one method and compare its result,
 * printing the pattern on a mismatch. Others check group positions and names, quoting, and one
 * compiled pattern used from several threads. Positions are byte offsets, and ranges are
 * half-open.
 */
#include "base/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/text.h"

namespace kestrova::base {
namespace {

using Strings = std::vector<std::string>;
using Views = std::vector<std::string_view>;

Regex Re(std::string_view pattern) {
  Result<Regex> r = Regex::Compile(pattern);
  EXPECT_TRUE(r.has_value()) << pattern << ": " << (r ? "" : r.error().Message());
  return std::move(*r);
}

TEST(Regex, CompileErrorsUseGoWording) {
  // The message is compared whole, including the fragment quoted in backticks. That fragment is
  // the offending part and need not be the full pattern: "*a" reports only the operator, and a
  // trailing backslash reports nothing between the backticks.
  struct Case {
    std::string pattern, message;
  } cases[] = {
      {"a(", "error parsing regexp: missing closing ): `a(`"},
      {"a)", "error parsing regexp: unexpected ): `a)`"},
      {"[a", "error parsing regexp: missing closing ]: `[a`"},
      {"*a", "error parsing regexp: missing argument to repetition operator: `*`"},
      {"a\\", "error parsing regexp: trailing backslash at end of expression: ``"},
      {"(?<=a)b", "error parsing regexp: invalid or unsupported Perl syntax: `(?<`"},
      {"\\1", "error parsing regexp: invalid escape sequence: `\\1`"},
  };
  for (const Case& c : cases) {
    Result<Regex> r = Regex::Compile(c.pattern);
    // An assertion that ends the test here, because the next lines read r.error(), which exists
    // only on failure.
    ASSERT_FALSE(r.has_value()) << c.pattern;
    EXPECT_TRUE(Is(r.error(), ErrBadRegex));
    EXPECT_EQ(r.error().Message(), c.message);
  }
}

TEST(RegexDeathTest, MustCompileAbortsOnABadConstant) {
  // The statement runs in a child process that must die, and the second argument is itself a
  // regular expression searched for in its stderr, hence the escaped parenthesis.
  EXPECT_DEATH(Regex::MustCompile("(unclosed"), "bad constant pattern.*missing closing \\)");
}

TEST(Regex, MatchSyntaxLikeGo) {
  // Match looks anywhere in the text, so a pattern needs its own anchors to be strict. Case
  // folding pairs single characters and never changes the length in characters, which is why the
  // sharp s does not match "SS".
  struct Case {
    std::string pattern, text;
    bool match;
  } cases[] = {
      {R"(\bfoo\b)", "a foo b", true},
      {R"(\bfoo\b)", "afoob", false},
      {"(?i)r\u00e9sum\u00e9", "R\u00c9SUM\u00c9", true},  // Unicode case folding
      {"(?i)stra\u00dfe", "STRASSE", false},
      {R"(\p{Greek}+)", "abc \u03b1\u03b2", true},
      {R"(^\pL+$)", "\u00e9t\u00e9", true},
      {R"(^\d$)", "\u0663", false},  // \d is ASCII, as in Go
      {R"(^\p{Nd}$)", "\u0663", true},
      {"a.c", "a\nc", false},  // '.' does not match a newline
      {"(?s)a.c", "a\nc", true},
      {"^b", "a\nb", false},
      {"(?m)^b", "a\nb", true},
      {"a$", "a\n", false},  // $ is the end of text only
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Re(c.pattern).Match(c.text), c.match) << c.pattern;
}

TEST(Regex, FullMatchAndFind) {
  Regex digits = Re(R"(\d+)");
  EXPECT_TRUE(digits.FullMatch("123"));
  // Match would accept this text, since "123" occurs in it; FullMatch also requires the match to
  // reach the end.
  EXPECT_FALSE(digits.FullMatch("123a"));
  EXPECT_EQ(digits.Find("ab 42 7"), std::optional<std::string_view>("42"));
  EXPECT_EQ(digits.Find("none"), std::nullopt);
  // In "ab 42" the digits sit at offsets 3 and 4, so the end, one past the last byte, is 5.
  EXPECT_EQ(digits.FindIndex("ab 42"), (std::optional<std::pair<size_t, size_t>>({3, 5})));
  // An empty match is still a match.
  std::optional<std::string_view> empty = Re("x*").Find("abc");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, "");
}

TEST(Regex, SubmatchesDistinguishUnmatchedGroups) {
  // At offset 0 neither branch fits 'x', so the match starts at 1 through the second branch. The
  // size counts the whole match as entry 0 plus both groups, used or not.
  std::optional<RegexMatch> m = Re("(a)|(b)").FindSubmatch("xb");
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->size(), 3u);
  EXPECT_EQ((*m)[0], "b");
  EXPECT_FALSE(m->Matched(1));
  // An unmatched group reads as empty text, just like one that matched nothing, so only Matched()
  // or an npos start tells them apart.
  EXPECT_EQ((*m)[1], "");
  EXPECT_EQ(m->Begin(1), RegexMatch::npos);
  EXPECT_TRUE(m->Matched(2));
  EXPECT_EQ(m->Begin(2), 1u);
  EXPECT_EQ(m->End(2), 2u);

  std::optional<RegexMatch> e = Re("(a*)").FindSubmatch("b");
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->Matched(1));  // matched, empty
  EXPECT_EQ(e->Begin(1), 0u);

  // Empty input must not make a group that took part look unmatched.
  std::optional<RegexMatch> onempty = Re("(a*)").FindSubmatch("");
  ASSERT_TRUE(onempty.has_value());
  EXPECT_TRUE(onempty->Matched(1));
}

TEST(Regex, FindAllFollowsGoEmptyMatchRules) {
  // A negative n asks for all matches, 0 for none, and a positive n sets a cap. For "a*" on
  // "baaac" there is an empty match at 0, then "aaa" over 1 to 4. The empty match at 4 touches the
  // previous match and is dropped, and the one at 5, the end, is kept.
  struct Case {
    std::string pattern, text;
    int64_t n;
    Views want;
  } cases[] = {
      {"a*", "baaac", -1, {"", "aaa", ""}},
      {R"(\d+)", "a1b22c333", -1, {"1", "22", "333"}},
      {R"(\d+)", "a1b22c333", 2, {"1", "22"}},
      {R"(\d+)", "a1b22c333", 0, {}},
      {"^a", "aaa", -1, {"a"}},        // ^ is not re-anchored at later positions
      {R"(\bx)", "xx x", -1, {"x", "x"}},
      {"", "h\u00e9", -1, {"", "", ""}},  // steps by rune, not by byte
      {".", "a\u00e9", -1, {"a", "\u00e9"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Re(c.pattern).FindAll(c.text, c.n), c.want) << c.pattern << " on " << c.text;
  // The search must see the text before its current position: the 'x' at offset 1 follows another
  // word character, so it is no word start and is skipped.
  EXPECT_EQ(Re(R"(\bx)").FindAllIndex("xx x"),
            (std::vector<std::pair<size_t, size_t>>{{0, 1}, {3, 4}}));
}

TEST(Regex, FindAllSubmatch) {
  Regex re = Re(R"((\w+)=(\d+)?)");
  std::vector<RegexMatch> all = re.FindAllSubmatch("a=1 b= c=3");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0][1], "a");
  EXPECT_EQ(all[0][2], "1");
  EXPECT_EQ(all[1][1], "b");
  EXPECT_FALSE(all[1].Matched(2));
  EXPECT_EQ(all[2][2], "3");
  // Offsets count from the start of the whole text, not from the end of the previous match.
  EXPECT_EQ(all[2].Begin(0), 7u);
}

TEST(Regex, ReplaceAllExpansionLikeGo) {
  // A bare $name takes the longest run of letters, digits and underscores, so "$last_x" asks for
  // an unknown group and gives nothing; braces end the name early. With "${1}W", "ab" has an empty
  // group and becomes "W", while "axxb" becomes "xxW".
  struct Case {
    std::string pattern, text, repl, want;
  } cases[] = {
      {"a(x*)b", "-ab-axxb-", "T", "-T-T-"},
      {"a(x*)b", "-ab-axxb-", "$1", "--xx-"},
      {"a(x*)b", "-ab-axxb-", "$1W", "---"},  // "$1W" names the group "1W"
      {"a(x*)b", "-ab-axxb-", "${1}W", "-W-xxW-"},
      {"a(x*)b", "-ab-axxb-", "$$1", "-$1-$1-"},
      {"a(x*)b", "-ab-axxb-", "x$", "-x$-x$-"},     // lone '$' kept
      {"a(x*)b", "-ab-axxb-", "${1", "-${1-${1-"},  // unclosed brace kept
      {"a(x*)b", "-ab-axxb-", "[$2]", "-[]-[]-"},   // missing group is empty
      {"a(x*)b", "-ab-axxb-", "$01", "--"
                                      "-"},  // leading zero: a name, not group 1
      {R"((?P<first>\w+)\s(?P<last>\w+))", "Alan Turing", "${last} ${first}", "Turing Alan"},
      {R"((?P<first>\w+)\s(?P<last>\w+))", "Alan Turing", "$last_x", ""},
      {"a*", "baaac", "X", "XbXcX"},  // no double replacement around matches
      {"", "abc", "-", "-a-b-c-"},
      {"(a)|b", "ab", "[$1]", "[a][]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Re(c.pattern).ReplaceAll(c.text, c.repl), c.want)
        << c.pattern << " / " << c.repl;
}

TEST(Regex, ReplaceLiteralAndFunc) {
  Regex re = Re("a(x*)b");
  EXPECT_EQ(re.ReplaceAllLiteral("-ab-axxb-", "$1"), "-$1-$1-");
  // The callback's return value is inserted as it stands, so its "$1" is not expanded.
  EXPECT_EQ(re.ReplaceAllFunc("-ab-axxb-", [](std::string_view m) { return ToUpper(m) + "$1"; }),
            "-AB$1-AXXB$1-");
  std::optional<RegexMatch> m = re.FindSubmatch("zaxxb");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(re.Expand("<$1|$0>", *m), "<xx|axxb>");
}

TEST(Regex, SplitLikeGo) {
  // A positive n limits the number of pieces, not of cuts, and the last piece keeps the unsplit
  // rest: "banana" with 2 gives "b" and "nana". With -1 the final 'a' leaves an empty piece after
  // it.
  struct Case {
    std::string pattern, text;
    int64_t n;
    Strings want;
  } cases[] = {
      {"a", "banana", -1, {"b", "n", "n", ""}},
      {"a", "banana", 0, {}},
      {"a", "banana", 1, {"banana"}},
      {"a", "banana", 2, {"b", "nana"}},
      {"z+", "pizza", -1, {"pi", "a"}},
      {"z+", "pizza", 1, {"pizza"}},
      {"", "abc", -1, {"a", "b", "c"}},
      {",", "", -1, {""}},
      {R"(\s*,\s*)", "a , b,c", -1, {"a", "b", "c"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Re(c.pattern).Split(c.text, c.n), c.want) << c.pattern << " on " << c.text;
}

TEST(Regex, Groups) {
  // Groups are numbered by their opening parenthesis, and (?:...) takes no number, so "day" is
  // group 3.
  Regex re = Re(R"((?P<year>\d{4})-(\d{2})(?:-(?P<day>\d{2}))?)");
  EXPECT_EQ(re.NumSubexp(), 3);
  // Entry 0 stands for the whole match and has no name, so a group's index is also its position in
  // this list.
  EXPECT_EQ(re.SubexpNames(), (Strings{"", "year", "", "day"}));
  EXPECT_EQ(re.SubexpIndex("day"), 3);
  EXPECT_EQ(re.SubexpIndex("month"), -1);
  // Unnamed groups are stored with an empty name, yet looking up the empty name must not find
  // them.
  EXPECT_EQ(re.SubexpIndex(""), -1);
  EXPECT_EQ(re.String(), R"((?P<year>\d{4})-(\d{2})(?:-(?P<day>\d{2}))?)");
  EXPECT_EQ(Re("abc").NumSubexp(), 0);
}

TEST(Regex, QuoteMeta) {
  EXPECT_EQ(QuoteMeta("Escaping symbols like: .+*?()|[]{}^$"),
            R"(Escaping symbols like: \.\+\*\?\(\)\|\[\]\{\}\^\$)");
  EXPECT_EQ(QuoteMeta("a\\b"), R"(a\\b)");
  EXPECT_EQ(QuoteMeta("caf\u00e9-#"), "caf\u00e9-#");
  // Round trip: quoted text, once compiled, must match exactly the text it was made from.
  for (std::string s : {"1+1=2", "C++ (senior)", "[x] $5.00 ^_^", "a|b\\c"}) {
    Regex re = Re(QuoteMeta(s));
    EXPECT_TRUE(re.FullMatch(s)) << s;
  }
}

TEST(Regex, SharedAcrossThreads) {
  const Regex re = Re(R"((\w+)@(\w+)\.com)");
  const std::string text = "ann@example.com, bob@test.com and carl@site.com";
  Regex copy = re;  // copies share the compiled program
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock.
  std::vector<size_t> counts(8);
  for (size_t t = 0; t < counts.size(); ++t) {
    // The index is captured by value because the loop goes on changing t while the threads run.
    threads.emplace_back([&, t] {
      const Regex& r = (t % 2) ? re : copy;
      size_t n = 0;
      for (int i = 0; i < 200; ++i) n += r.FindAllSubmatch(text).size();
      counts[t] = n;
    });
  }
  for (auto& th : threads) th.join();
  // The text holds three addresses, so 200 passes find 3 * 200 = 600.
  for (size_t n : counts) EXPECT_EQ(n, 600u);
}

}  // namespace
}  // namespace kestrova::base
