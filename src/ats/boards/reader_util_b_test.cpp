/*
 * Checks small parsing helpers against tables of input and expected result: lenient numbers, the
 * listing cutoff, whole amounts, company labels and board search slugs. The number tests decode a
 * one-member JSON record, so they cover the JSON hook of flexNumber as well as its parsing. The
 * search tests run one parser under two rule sets and compare whole error messages, so a change of
 * wording there fails them too. No test shares state with another.
 */
#include "ats/boards/reader_util_b.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"

namespace kestrova::ats {
namespace {

struct flexHolder {
  flexNumber n;
};
KESTROVA_JSON(flexHolder, M("n", &Self::n))

TEST(FlexNumber, ReadsNumbersNumericStringsAndNothingElse) {
  struct Case {
    std::string json;
    double want;
  };
  for (const Case& c : std::vector<Case>{
           {"12.5", 12.5},
           {R"("12.5")", 12.5},
           {R"("3e2")", 300},
           {R"(" 3e2 ")", 0},  // only the quotes go: spaces inside them stay
           {R"("+7")", 7},
           {"null", 0},
           {R"("")", 0},
           {R"("1,234")", 0},      // a thousands separator is no number
           {R"("a combinar")", 0},
           {R"({"v":1})", 0},
           {"[1]", 0},
           {"true", 0},
           {R"("NaN")", 0},        // not finite: absent
           {R"("Infinity")", 0},
           {R"("1e400")", 0},      // does not fit a double
           {R"("+-5")", 0},
       }) {
    flexHolder h;
    // Starts from a value no case expects, so that a wanted 0 proves the decoder wrote it and did
    // not just leave the member alone.
    h.n.value = 99;
    // The case is pasted in as raw JSON, which is why the strings in the table carry their own
    // quotes.
    base::Status st = base::json::Unmarshal(R"({"n":)" + c.json + "}", h);
    // Odd input has to decode with success: a text, object or list in place of a number costs only
    // the number, not the record around it.
    ASSERT_TRUE(st) << c.json << ": " << st.error().Message();
    EXPECT_EQ(h.n.value, c.want) << c.json;
  }
}

TEST(FlexNumber, MissingKeyLeavesZero) {
  flexHolder h;
  ASSERT_TRUE(base::json::Unmarshal("{}", h));
  EXPECT_EQ(h.n.value, 0);
  // The value is written back as a bare number, also when the key was missing.
  EXPECT_EQ(base::json::Marshal(h).value(), R"({"n":0})");
}

TEST(ListCutoff, OneDayBeforeTheStartOfTheUTCDay) {
  // A zero time stays zero instead of moving to the day before it, so "no date" survives the call.
  EXPECT_TRUE(listCutoff(base::Time()).IsZero());
  // 01:30 at UTC-3 is already the next day in UTC.
  base::Time since = base::Date(2026, 3, 9, 23, 30, 0, 0, base::FixedZone("", -3 * 3600));
  // 23:30 on 9 March at -03:00 is 02:30 on 10 March in UTC. That day starts at 00:00 on the 10th,
  // and one day earlier gives 9 March.
  EXPECT_EQ(listCutoff(since), base::Date(2026, 3, 9, 0, 0, 0, 0, base::Location::UTC()));
  // An input exactly at midnight still goes back a whole day, here across the end of a month.
  EXPECT_EQ(listCutoff(base::Date(2026, 3, 1, 0, 0, 0, 0, base::Location::UTC())),
            base::Date(2026, 2, 28, 0, 0, 0, 0, base::Location::UTC()));
}

TEST(RoundAmount, HalvesAwayFromZeroAndOutOfRangeIsAbsent) {
  // A tie moves away from zero: 250.5 gives 251, where rounding to the even neighbour would give
  // 250, and -1.5 gives -2.
  EXPECT_EQ(roundAmount(250.5), 251);
  EXPECT_EQ(roundAmount(2500.49), 2500);
  EXPECT_EQ(roundAmount(-1.5), -2);
  EXPECT_EQ(roundAmount(0.4), 0);
  EXPECT_EQ(roundAmount(std::nan("")), std::nullopt);
  EXPECT_EQ(roundAmount(std::numeric_limits<double>::infinity()), std::nullopt);
  // The largest signed 64-bit integer is about 9.22e18, so 9.3e18 is just past it and must come
  // back empty, not wrapped or clamped.
  EXPECT_EQ(roundAmount(9.3e18), std::nullopt);
  EXPECT_EQ(roundAmount(-1e300), std::nullopt);
}

TEST(CompanyLabel, OneLowerCaseLabel) {
  // A digit may come first and a hyphen may stand inside the label.
  for (std::string_view ok : {"acme", "a", "0-9", "acme-br"}) EXPECT_TRUE(isCompanyLabel(ok)) << ok;
  // Refused are the empty text, a leading hyphen, an upper-case letter, a dot, an underscore and a
  // letter outside ASCII. Nothing is lower-cased for the caller.
  for (std::string_view bad : {"", "-acme", "Acme", "acme.br", "acme_br", "açme"}) {
    EXPECT_FALSE(isCompanyLabel(bad)) << bad;
  }
}

TEST(BoardSearch, RulesDifferPerBoard) {
  const boardSearchRules plain{.kind = "demo"};
  // Differs from the plain rules in two ways: the state is upper-cased, and it goes through the
  // length and control character checks.
  const boardSearchRules strict{.kind = "demo", .upper_state = true, .check_state = true};
  // Covers several rules in one slug: q is given twice, the city has spaces at its start and in
  // its middle that shrink to one or none, and remote is accepted in upper case.
  auto s = parseBoardSearch("  q=dados%20%20 engenheiro&q=python&city= S%C3%A3o   Paulo&state=sp&remote=TRUE ",
                            plain);
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_EQ(s->Q, "python");  // the last value counts
  EXPECT_EQ(s->City, "São Paulo");
  EXPECT_EQ(s->State, "sp");
  EXPECT_TRUE(s->Remote);
  // Under the strict rules "sp" becomes "SP". A remote value of "yes" is no error; it just does
  // not switch the flag on.
  auto up = parseBoardSearch("q=x&state=sp&remote=yes", strict);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->State, "SP");
  EXPECT_FALSE(up->Remote);

  struct Case {
    std::string slug;
    const boardSearchRules* rules;
    std::string want;
  };
  // One character more than the 100 that the state may have when it is checked; used below under
  // both rule sets.
  const std::string long_state(101, 's');
  // The order of the checks shows in the messages: with two unknown parameters "page" is the one
  // named, and a q of one encoded space counts as missing. The byte FF is not valid UTF-8 and gets
  // the same message as a real control character.
  for (const Case& c : std::vector<Case>{
           {"q=%zz", &plain, R"(ats: demo search "q=%zz" is not a query string: invalid URL escape "%zz")"},
           {"q=x&page=2&zeta=1", &plain, R"(ats: demo search: unknown parameter "page")"},
           {"q=%20&city=x", &plain, "ats: demo search: q (the search words) is required"},
           {"q=" + std::string(201, 'a'), &plain, "ats: demo search is too long"},
           {"q=x&city=" + std::string(101, 'c'), &plain, "ats: demo search is too long"},
           {"q=x&state=" + long_state, &strict, "ats: demo search is too long"},
           {"q=a%01b", &plain, "ats: demo search has control characters"},
           {"q=a%FFb", &plain, "ats: demo search has control characters"},
           {"q=x&state=a%7Fb", &strict, "ats: demo search has control characters"},
       }) {
    auto got = parseBoardSearch(c.slug, *c.rules);
    ASSERT_FALSE(got) << c.slug;
    EXPECT_EQ(got.error().Message(), c.want) << c.slug;
  }
  EXPECT_TRUE(parseBoardSearch("q=x&state=" + long_state, plain));  // the state is not checked
  // U+0085 is a Latin-1 control but also white space: collapsed, not refused.
  auto nel = parseBoardSearch("q=a%C2%85b", plain);
  ASSERT_TRUE(nel);
  // The bytes C2 85 decode to the single character U+0085, which ends up as one plain space.
  EXPECT_EQ(nel->Q, "a b");
}

}  // namespace
}  // namespace kestrova::ats
