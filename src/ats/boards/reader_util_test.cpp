/*
 * Checks the lenient number parser, both directly on raw JSON text and through a decoded record,
 * and the UTC day arithmetic behind the listing cutoff. The direct calls show what the record
 * cannot: text that is not JSON at all is an error, while JSON of the wrong kind is just 0. The
 * date tests build their times in fixed zones, so the machine's own zone plays no part.
 */
#include "ats/boards/reader_util.h"

#include <string>

#include <gtest/gtest.h>

#include "base/json.h"

namespace kestrova::ats {
namespace {

TEST(FlexNumber, ReadsNumbersNumericStringsAndNull) {
  struct Case {
    std::string raw;
    double want;
  };
  // Each entry is raw JSON, so a numeric string brings its quotes along; white space around the
  // value is allowed.
  const Case cases[] = {
      {"12.5", 12.5},          {R"("12.5")", 12.5},   {" \"12.5\" ", 12.5},
      {"null", 0},             {R"("")", 0},          {R"("null")", 0},
      {"-3", -3},              {R"("+7")", 7},        {"1e3", 1000},
      {R"("1,000")", 0},       {R"("abc")", 0},       {R"({"v":1})", 0},
      {"[1]", 0},              {"true", 0},
      // Not numbers a board means: counted as absent.
      {R"("NaN")", 0},         {R"("Infinity")", 0},  {R"("inf")", 0},
      {"1e400", 0},            {R"("0x10")", 0},      {R"("+-1")", 0},
  };
  for (const Case& c : cases) {
    auto got = parseFlexNumber(c.raw);
    ASSERT_TRUE(got) << c.raw << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.raw;
  }
  // Without quotes abc is no JSON value, so the parse fails. The quoted form in the table above
  // gives 0 instead.
  auto bad = parseFlexNumber("abc");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "strconv.ParseFloat: parsing \"abc\": invalid syntax");
}

struct Amounts {
  flexNumber min;
  flexNumber max;
};
KESTROVA_JSON(Amounts, M("min", &Self::min), M("max", &Self::max))

TEST(FlexNumber, AsARecordMember) {
  Amounts a;
  // The object given for max costs only that member: it reads as 0, and min still becomes 600.
  ASSERT_TRUE(base::json::Unmarshal(R"({"min":"600","max":{"x":1}})", a));
  EXPECT_EQ(a.min.value, 600);
  EXPECT_EQ(a.max.value, 0);
}

TEST(ListCutoff, OneCalendarDayBeforeTheStartOfTheUTCDay) {
  const base::Location utc = base::Location::UTC();
  EXPECT_TRUE(listCutoff(base::Time()).IsZero());
  const base::Time want = base::Date(2026, 3, 9, 0, 0, 0, 0, utc);
  EXPECT_EQ(listCutoff(base::Date(2026, 3, 10, 0, 0, 0, 0, utc)), want);
  // The last nanosecond of 10 March has the same cutoff as its first, so the time of day has no
  // influence.
  EXPECT_EQ(listCutoff(base::Date(2026, 3, 10, 23, 59, 59, 999999999, utc)), want);
  // The UTC date counts, not the local one: 21:30 at -03:00 is the next day.
  base::Time late = base::Date(2026, 3, 9, 21, 30, 0, 0, base::FixedZone("BRT", -3 * 3600));
  // 21:30 plus three hours is 00:30 on 10 March in UTC, so the cutoff is 9 March.
  EXPECT_EQ(listCutoff(late), want);
  EXPECT_EQ(listCutoff(late).Location().String(), "UTC");
  // 2024 is a leap year: the day before 1 March is 29 February.
  EXPECT_EQ(listCutoff(base::Date(2024, 3, 1, 5, 0, 0, 0, utc)), base::Date(2024, 2, 29, 0, 0, 0, 0, utc));
  EXPECT_EQ(startOfUTCDay(late), base::Date(2026, 3, 10, 0, 0, 0, 0, utc));
}

}  // namespace
}  // namespace kestrova::ats
