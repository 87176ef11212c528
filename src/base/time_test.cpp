/*
 * Checks durations, calendar arithmetic, text forms, the local zone and clocks against fixed
 * expected values. Most tests walk a table of cases and compare either a value or its formatted
 * text, so many calendar checks also depend on the formatters being right. Results that may fail
 * are asserted before they are dereferenced, which ends that test instead of reading a missing
 * value. Tests of the local zone change the process-wide TZ variable and go through a fixture that
 * restores it; the others use UTC, fixed zones or comparisons that hold in any local zone.
 */
#include "base/time.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::base {
namespace {

// Passes its fields on unchecked, so tests can hand Date out-of-range values and see them
// normalised.
Time UTCDate(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0, int64_t s = 0,
             int64_t ns = 0) {
  return Date(y, mo, d, h, mi, s, ns, Location::UTC());
}

// ---------------------------------------------------------------- Duration

TEST(DurationTest, StringMatchesGo) {
  struct Case {
    std::string want;
    Duration d;
  };
  // Below one second a single unit with a fraction is used, as in 1100 ns giving "1.1\xC2\xB5s",
  // where the two bytes are the UTF-8 micro sign. From a minute up, the smaller units stay even
  // when zero, hence "2m0s". The last two rows are the int64 limits; the lowest has no positive
  // counterpart, so it breaks code that negates first.
  const Case cases[] = {
      {"0s", Duration(0)},
      {"1ns", Duration(1)},
      {"1.1\xC2\xB5s", Duration(1100)},
      {"1\xC2\xB5s", Microsecond},
      {"2.2ms", 2200 * Microsecond},
      {"250ms", 250 * Millisecond},
      {"1.5s", 1500 * Millisecond},
      {"3.3s", 3300 * Millisecond},
      {"-1.5s", -1500 * Millisecond},
      {"1m30s", 90 * Second},
      {"2m0s", 2 * Minute},
      {"4m5.001s", 4 * Minute + 5001 * Millisecond},
      {"2h0m0s", 2 * Hour},
      {"5h6m7.001s", 5 * Hour + 6 * Minute + 7001 * Millisecond},
      {"8m0.000000001s", 8 * Minute + Nanosecond},
      {"2562047h47m16.854775807s", Duration::Max()},
      {"-2562047h47m16.854775808s", Duration::Min()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.d.String(), c.want) << c.want;
}

TEST(DurationTest, ParseMatchesGo) {
  struct Case {
    std::string text;
    Duration want;
  };
  // Covers a missing side of the decimal point ("5.s", ".5s"), units in any order ("10.5s4m") and
  // both encodings of the micro prefix. The long fractions of an hour have more digits than an
  // int64 can hold, and must still give exactly 20 minutes in the first case. The last rows reach
  // the limits, where -9223372036854775808 is valid though its positive is not.
  const Case cases[] = {
      {"0", Duration(0)},
      {"5s", 5 * Second},
      {"-5s", -5 * Second},
      {"+5s", 5 * Second},
      {"-0", Duration(0)},
      {"5.6s", 5 * Second + 600 * Millisecond},
      {"5.s", 5 * Second},
      {".5s", 500 * Millisecond},
      {"1.004s", 1 * Second + 4 * Millisecond},
      {"100.00100s", 100 * Second + 1 * Millisecond},
      {"10ns", 10 * Nanosecond},
      {"11us", 11 * Microsecond},
      {"12\xC2\xB5s", 12 * Microsecond},  // micro sign
      {"12\xCE\xBCs", 12 * Microsecond},  // Greek mu
      {"13ms", 13 * Millisecond},
      {"15m", 15 * Minute},
      {"16h", 16 * Hour},
      {"3h30m", 3 * Hour + 30 * Minute},
      {"10.5s4m", 4 * Minute + 10 * Second + 500 * Millisecond},
      {"-2m3.4s", -(2 * Minute + 3 * Second + 400 * Millisecond)},
      {"1h2m3s4ms5us6ns",
       1 * Hour + 2 * Minute + 3 * Second + 4 * Millisecond + 5 * Microsecond + 6 * Nanosecond},
      {"0.3333333333333333333h", 20 * Minute},
      {"0.830103483285477580700h", 49 * Minute + 48 * Second + 372539827 * Nanosecond},
      {"9223372036854775807ns", Duration::Max()},
      {"9223372036854775.807us", Duration::Max()},
      {"-9223372036854775808ns", Duration::Min()},
      {"-2562047h47m16.854775808s", Duration::Min()},
  };
  for (const Case& c : cases) {
    Result<Duration> got = ParseDuration(c.text);
    // Stops at the first refusal and shows the parser's own message, since the next line
    // dereferences the result.
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(DurationTest, ParseRefusesWithGoTexts) {
  struct Case {
    std::string text;
    std::string want;
  };
  // A lone sign, dot or unit is invalid, while a number without a unit has its own message. The
  // "\xff" literal is split because a hex escape would otherwise swallow the letters after it. The
  // overflow rows include a sum: 9223372036854 ms, 775 us and 808 ns add up to 9223372036854775808
  // ns, one more than the maximum, although each term fits alone.
  const Case cases[] = {
      {"", R"(time: invalid duration "")"},
      {"3", R"(time: missing unit in duration "3")"},
      {"-", R"(time: invalid duration "-")"},
      {"s", R"(time: invalid duration "s")"},
      {".", R"(time: invalid duration ".")"},
      {"-.", R"(time: invalid duration "-.")"},
      {".s", R"(time: invalid duration ".s")"},
      {"1d", R"(time: unknown unit "d" in duration "1d")"},
      {"1.5h3", R"(time: missing unit in duration "1.5h3")"},
      {"\xff"
       "ff",
       R"(time: invalid duration "\xffff")"},
      {"1\xef\xbf\xbd", R"(time: unknown unit "\xef\xbf\xbd" in duration "1\xef\xbf\xbd")"},
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"-9223372036854775809ns", R"(time: invalid duration "-9223372036854775809ns")"},
      {"3000000h", R"(time: invalid duration "3000000h")"},
      {"9223372036854ms775us808ns", R"(time: invalid duration "9223372036854ms775us808ns")"},
  };
  for (const Case& c : cases) {
    Result<Duration> got = ParseDuration(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().Message(), c.want);
  }
}

TEST(DurationTest, StringParsesBack) {
  // Formatting must lose nothing: values from 1 ns to both limits have to come back equal after
  // being printed and parsed.
  for (Duration d : {Duration(1), 1500 * Microsecond, 90 * Second, 26 * Hour + Nanosecond,
                     -3 * Minute, Duration::Max(), Duration::Min()}) {
    Result<Duration> back = ParseDuration(d.String());
    ASSERT_TRUE(back.has_value()) << d.String();
    EXPECT_EQ(*back, d);
  }
}

TEST(DurationTest, TruncateRoundAndAccessors) {
  // This is 1h15m30.918273645s. The fraction is above half a second, so rounding to seconds gives
  // 31, and 30.9 s is above half a minute, so rounding to minutes gives 16.
  const Duration d = Hour + 15 * Minute + 30 * Second + 918273645 * Nanosecond;
  EXPECT_EQ(d.Round(Second).String(), "1h15m31s");
  EXPECT_EQ(d.Round(Minute).String(), "1h16m0s");
  EXPECT_EQ(d.Truncate(Minute).String(), "1h15m0s");
  // A zero unit leaves the duration unchanged rather than dividing by zero.
  EXPECT_EQ(d.Round(Duration(0)), d);
  // 7 lies halfway between 6 and 8. Halves move away from zero, so the negative case goes to -8,
  // while truncation goes toward zero to -6.
  EXPECT_EQ(Duration(7).Round(Duration(2)), Duration(8));
  EXPECT_EQ(Duration(-7).Round(Duration(2)), Duration(-8));
  EXPECT_EQ(Duration(-7).Truncate(Duration(2)), Duration(-6));
  // Rounding the odd maximum up to an even number would not fit, so it stays at the maximum.
  // Likewise the magnitude of the minimum is one too large and is held at the maximum.
  EXPECT_EQ(Duration::Max().Round(Duration(2)), Duration::Max());
  EXPECT_EQ(Duration::Min().Abs(), Duration::Max());

  EXPECT_DOUBLE_EQ((1500 * Millisecond).Seconds(), 1.5);
  EXPECT_DOUBLE_EQ((90 * Minute).Hours(), 1.5);
  EXPECT_EQ((-1999 * Microsecond).Milliseconds(), -1);  // toward zero
  EXPECT_EQ(Duration(std::chrono::milliseconds(250)), 250 * Millisecond);
  EXPECT_EQ((2 * Second).ToChrono(), std::chrono::seconds(2));
  // Plain addition wraps, unlike Round and Abs above, which stop at the limits.
  EXPECT_EQ(Duration::Max() + Nanosecond, Duration::Min());  // wraps like Go
  // Dividing two durations gives a bare count; the remainder is again a duration.
  EXPECT_EQ((90 * Second) / Minute, 1);
  EXPECT_EQ((90 * Second) % Minute, 30 * Second);
}

// ---------------------------------------------------------------- calendar

TEST(TimeTest, ZeroValue) {
  // A default-constructed Time is midnight UTC on 1 January of year 1, not the Unix epoch.
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.Year(), 1);
  EXPECT_EQ(zero.Month(), 1);
  EXPECT_EQ(zero.Day(), 1);
  EXPECT_EQ(zero.Weekday(), 1);  // Monday
  // Minus 719162 days of 86400 seconds, the distance from year 1 to 1970.
  EXPECT_EQ(zero.Unix(), -62135596800);
  EXPECT_EQ(UTCDate(1, 1, 1), zero);
  // A single nanosecond is enough to make the time non-zero, so IsZero must look at more than the
  // seconds.
  EXPECT_FALSE(UTCDate(1, 1, 1, 0, 0, 0, 1).IsZero());
  EXPECT_EQ(zero.String(), "0001-01-01 00:00:00 +0000 UTC");
}

TEST(TimeTest, DateNormalisesLikeGo) {
  struct Case {
    Time got;
    std::string want;
  };
  // Fields outside their range carry into the next larger one. Month 0 is December of the year
  // before and month -11 is January of that same earlier year. Day 0 is the last day of the
  // previous month, which makes 2024-03-00 the leap day but 2023-03-00 the 28th. 1500000000 ns
  // carries one second and leaves .5.
  const Case cases[] = {
      {UTCDate(2024, 13, 1), "2025-01-01T00:00:00Z"},
      {UTCDate(2024, 0, 1), "2023-12-01T00:00:00Z"},
      {UTCDate(2024, 3, 0), "2024-02-29T00:00:00Z"},
      {UTCDate(2023, 3, 0), "2023-02-28T00:00:00Z"},
      {UTCDate(2024, 2, 30), "2024-03-01T00:00:00Z"},
      {UTCDate(2024, 1, 1, 24), "2024-01-02T00:00:00Z"},
      {UTCDate(2024, 1, 1, 0, -1), "2023-12-31T23:59:00Z"},
      {UTCDate(2024, 1, 1, 0, 0, 0, -1), "2023-12-31T23:59:59.999999999Z"},
      {UTCDate(2024, 1, 1, 0, 0, 0, 1500000000), "2024-01-01T00:00:01.5Z"},
      {UTCDate(2024, -11, 1), "2023-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRFC3339Nano(c.got), c.want);
}

TEST(TimeTest, AddDateNormalisesLikeGo) {
  struct Case {
    Time from;
    int64_t y, m, d;
    std::string want;
  };
  // The month is changed first and the day then overflows. 31 January plus a month is 31 February:
  // in 2024 that is two days past the 29th, hence 2 March; in 2023 it is three past the 28th,
  // hence 3 March. Going back from 31 March lands on the same 31 February. Minus 17 months crosses
  // two year ends, from May 2024 to December 2022.
  const Case cases[] = {
      {UTCDate(2024, 1, 31), 0, 1, 0, "2024-03-02"},  // leap February
      {UTCDate(2023, 1, 31), 0, 1, 0, "2023-03-03"},
      {UTCDate(2024, 2, 29), 1, 0, 0, "2025-03-01"},
      {UTCDate(2024, 3, 31), 0, -1, 0, "2024-03-02"},
      {UTCDate(2024, 12, 31), 0, 0, 1, "2025-01-01"},
      {UTCDate(2024, 1, 1), 0, 0, -1, "2023-12-31"},
      {UTCDate(2024, 5, 15), 0, -17, 0, "2022-12-15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDate(c.from.AddDate(c.y, c.m, c.d)), c.want)
        << FormatDate(c.from) << " + " << c.y << "y" << c.m << "m" << c.d << "d";
  }
  // The clock time and zone are kept.
  Time t = Date(2024, 1, 31, 22, 30, 5, 7, FixedZone("", -3 * 3600));
  // The offset and the 7 ns must survive, so the sum has to be done on the local date, not on the
  // UTC date, which is already 1 February.
  EXPECT_EQ(FormatRFC3339Nano(t.AddDate(0, 1, 0)), "2024-03-02T22:30:05.000000007-03:00");
}

TEST(TimeTest, FieldsInOwnZone) {
  // At 01:02 UTC, three hours west it is still 22:02 on 30 April. Day, month and weekday therefore
  // all differ between the two views of one instant.
  Time t = UTCDate(2024, 5, 1, 1, 2, 3, 4);
  EXPECT_EQ(t.Weekday(), 3);  // Wednesday
  // 31 + 29 + 31 + 30 days before May in a leap year, plus one; the same leap day makes 31
  // December day 366.
  EXPECT_EQ(t.YearDay(), 122);
  EXPECT_EQ(UTCDate(2024, 12, 31).YearDay(), 366);
  Time sp = t.In(FixedZone("", -3 * 3600));
  // Equality compares the instant and ignores the zone.
  EXPECT_EQ(sp, t);  // same instant
  EXPECT_EQ(sp.Day(), 30);
  EXPECT_EQ(sp.Month(), 4);
  EXPECT_EQ(sp.Hour(), 22);
  EXPECT_EQ(sp.Minute(), 2);
  EXPECT_EQ(sp.Second(), 3);
  EXPECT_EQ(sp.Nanosecond(), 4);
  EXPECT_EQ(sp.Weekday(), 2);
  EXPECT_EQ(sp.Zone().offset, -10800);
  EXPECT_EQ(sp.UTC().Hour(), 1);
  EXPECT_EQ(MonthName(sp.Month()), "April");
  EXPECT_EQ(WeekdayName(sp.Weekday()), "Tuesday");
  // Years before 1 read with the proleptic calendar.
  Time bc = UTCDate(0, 12, 31, 23);
  EXPECT_EQ(bc.Year(), 0);
  // 23:00 on 31 December of year 0 is one hour before the zero time, so adding an hour must cross
  // into year 1 exactly.
  EXPECT_EQ(bc.Add(Hour), Time());
}

TEST(TimeTest, UnixConversions) {
  // Unix yields a local time, so the expected side is made local too; the check then holds
  // whatever zone the machine uses.
  EXPECT_EQ(FormatRFC3339Nano(Unix(0, 0)), FormatRFC3339Nano(UTCDate(1970, 1, 1).Local()));
  EXPECT_EQ(FormatRFC3339Nano(Unix(0, 0).UTC()), "1970-01-01T00:00:00Z");
  // Negative nanoseconds borrow from the seconds: 1 s minus 1 ns is 0.999999999 s. The same borrow
  // puts -1 ms at .999 of the last second of 1969.
  EXPECT_EQ(FormatRFC3339Nano(Unix(1, -1).UTC()), "1970-01-01T00:00:00.999999999Z");
  EXPECT_EQ(FormatRFC3339Nano(UnixMilli(-1).UTC()), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(FormatRFC3339Nano(UnixMicro(1500001).UTC()), "1970-01-01T00:00:01.500001Z");
  Time t = UTCDate(2024, 5, 1, 10, 0, 0, 123456789);
  // The coarser counts drop the finer digits: 123456789 ns contributes 123 ms and 123456 us.
  EXPECT_EQ(t.Unix(), 1714557600);
  EXPECT_EQ(t.UnixMilli(), 1714557600123);
  EXPECT_EQ(t.UnixMicro(), 1714557600123456);
  EXPECT_EQ(t.UnixNano(), 1714557600123456789);
  // The whole count is passed as nanoseconds, so the surplus must be carried into seconds.
  EXPECT_EQ(Unix(0, t.UnixNano()), t);
  EXPECT_EQ(UnixMilli(-62135596800000), Time());
}

TEST(TimeTest, AddSubCompare) {
  Time a = UTCDate(2024, 5, 1, 10);
  Time b = a.Add(90 * Second + 5 * Nanosecond);
  EXPECT_EQ(FormatRFC3339Nano(b), "2024-05-01T10:01:30.000000005Z");
  EXPECT_EQ(b.Sub(a), 90 * Second + 5 * Nanosecond);
  EXPECT_EQ(a.Sub(b), -(90 * Second + 5 * Nanosecond));
  // Subtracting 1 ns from a whole second must borrow, leaving the nanosecond field in 0..999999999
  // and not at -1.
  EXPECT_EQ(a.Add(-Nanosecond).Nanosecond(), 999999999);
  EXPECT_TRUE(a.Before(b));
  EXPECT_TRUE(b.After(a));
  EXPECT_EQ(a.Compare(b), -1);
  EXPECT_EQ(b.Compare(a), 1);
  // Instants are compared, so the same time seen from another zone is equal.
  EXPECT_EQ(a.Compare(a.In(FixedZone("X", 3600))), 0);
  EXPECT_TRUE(a.Equal(a.In(FixedZone("X", 3600))));
  // Sub saturates like Go's when the difference does not fit.
  EXPECT_EQ(Time().Sub(a), Duration::Min());
  // An int64 of nanoseconds spans about 292 years, so a gap of 2023 years is held at the limit.
  EXPECT_EQ(a.Sub(Time()), Duration::Max());
  EXPECT_EQ(Time().Add(Duration::Max()).Sub(Time()), Duration::Max());
  // At the very ends of the range, adding saturates instead of wrapping.
  Time last = Time::FromInternal(INT64_MAX, 999999999, FixedZone("", 3600));
  EXPECT_EQ(last.Add(Hour).InternalSeconds(), INT64_MAX);
  // Only non-emptiness is checked here: the point is that formatting at the limit completes, not
  // which date it shows.
  EXPECT_FALSE(FormatRFC3339Nano(last).empty());
  EXPECT_FALSE(last.StartOfDay().After(last));
  // The lower end gets the same treatment, with the local zone so that its lookup is exercised as
  // well.
  Time first = Time::FromInternal(-INT64_MAX, 0, Location::Local());
  EXPECT_EQ(first.Add(-Hour).InternalSeconds(), -INT64_MAX);
  EXPECT_FALSE(FormatFixedUTC(first).empty());
}

TEST(TimeTest, TruncateAndRoundAreRelativeToZeroTime) {
  // 10:37:45.5 is past the half hour and exactly on a half second, so it shows both ordinary
  // rounding and the tie.
  Time t = UTCDate(2024, 5, 1, 10, 37, 45, 500000000);
  EXPECT_EQ(FormatRFC3339Nano(t.Truncate(Hour)), "2024-05-01T10:00:00Z");
  EXPECT_EQ(FormatRFC3339Nano(t.Round(Hour)), "2024-05-01T11:00:00Z");
  EXPECT_EQ(FormatRFC3339Nano(t.Truncate(Second)), "2024-05-01T10:37:45Z");
  EXPECT_EQ(FormatRFC3339Nano(t.Round(Second)), "2024-05-01T10:37:46Z");  // halves up
  EXPECT_EQ(FormatRFC3339Nano(t.Truncate(15 * Minute)), "2024-05-01T10:30:00Z");
  // A zero or negative unit returns the time unchanged.
  EXPECT_EQ(t.Truncate(Duration(0)), t);
  EXPECT_EQ(t.Round(-Second), t);
  // Days are cut at UTC midnight whatever the zone, as Go does.
  Time sp = Date(2024, 5, 1, 10, 0, 0, 0, FixedZone("", -3 * 3600));
  // 10:00 at -03:00 is 13:00 UTC. Cutting to the UTC day gives 00:00 UTC on 1 May, which reads
  // 21:00 on 30 April in the zone that the result keeps.
  EXPECT_EQ(FormatRFC3339Nano(sp.Truncate(24 * Hour)), "2024-04-30T21:00:00-03:00");
  // Before year 1 the remainder still counts forward from a multiple.
  EXPECT_EQ(FormatRFC3339Nano(UTCDate(0, 6, 1, 12, 30).Truncate(Hour)), "0000-06-01T12:00:00Z");
}

TEST(TimeTest, StringLikeGo) {
  EXPECT_EQ(UTCDate(2024, 5, 1, 10, 0, 0, 500000000).String(), "2024-05-01 10:00:00.5 +0000 UTC");
  // A zone without a name prints its offset a second time in the name's place.
  EXPECT_EQ(Date(2024, 5, 1, 7, 0, 0, 0, FixedZone("", -10800)).String(),
            "2024-05-01 07:00:00 -0300 -0300");
  EXPECT_EQ(Date(2024, 5, 1, 15, 30, 0, 0, FixedZone("IST", 19800)).String(),
            "2024-05-01 15:30:00 +0530 IST");
}

// ---------------------------------------------------------------- text forms

TEST(TimeFormatTest, RFC3339Nano) {
  struct Case {
    Time t;
    std::string nano, plain;
  };
  // Each row holds the form with a fraction and the one without. Trailing zeros go but leading
  // ones stay: 100 ns is ".0000001". 19800 seconds is five and a half hours, printed "+05:30". A
  // named zone at offset 0 still prints "Z", and year 10000 is written with five digits rather
  // than cut to four.
  const Case cases[] = {
      {Time(), "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {UTCDate(2024, 5, 1, 10), "2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z"},
      {UTCDate(2024, 5, 1, 10, 0, 0, 500000000), "2024-05-01T10:00:00.5Z", "2024-05-01T10:00:00Z"},
      {UTCDate(2024, 5, 1, 10, 0, 0, 123456789), "2024-05-01T10:00:00.123456789Z",
       "2024-05-01T10:00:00Z"},
      {UTCDate(2024, 5, 1, 10, 0, 0, 100), "2024-05-01T10:00:00.0000001Z", "2024-05-01T10:00:00Z"},
      {Date(2024, 5, 1, 7, 0, 0, 0, FixedZone("BRT", -3 * 3600)), "2024-05-01T07:00:00-03:00",
       "2024-05-01T07:00:00-03:00"},
      {Date(2024, 5, 1, 15, 30, 0, 10, FixedZone("", 19800)), "2024-05-01T15:30:00.00000001+05:30",
       "2024-05-01T15:30:00+05:30"},
      {Date(2024, 5, 1, 0, 0, 0, 0, FixedZone("ZERO", 0)), "2024-05-01T00:00:00Z",
       "2024-05-01T00:00:00Z"},
      {UTCDate(10000, 1, 1), "10000-01-01T00:00:00Z", "10000-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatRFC3339Nano(c.t), c.nano);
    EXPECT_EQ(FormatRFC3339(c.t), c.plain);
  }
}

TEST(TimeFormatTest, ParseRFC3339RoundTrips) {
  // The inputs must already be in the exact form the formatter writes, with no trailing fraction
  // zeros and "Z" for offset zero, since the output is compared with the input itself.
  for (std::string text :
       {"0001-01-01T00:00:00Z", "2024-05-01T10:00:00Z", "2024-05-01T10:00:00.5Z",
        "2024-05-01T07:00:00.123456789-03:00", "2024-02-29T00:00:00+05:30",
        "9999-12-31T23:59:59.999999999Z", "1969-12-31T23:59:59.000000001-12:45"}) {
    Result<Time> t = ParseRFC3339(text);
    ASSERT_TRUE(t.has_value()) << text << ": " << t.error().Message();
    EXPECT_EQ(FormatRFC3339Nano(*t), text);
  }
}

TEST(TimeFormatTest, ParseRFC3339KeepsOffsetAndReadsZAsUTC) {
  Result<Time> t = ParseRFC3339("2024-05-01T07:00:00-03:00");
  ASSERT_TRUE(t.has_value());
  // The offset is kept as read, so the hour stays 7, while the instant equals 10:00 UTC.
  EXPECT_EQ(t->Zone().offset, -10800);
  EXPECT_EQ(t->Hour(), 7);
  EXPECT_EQ(*t, UTCDate(2024, 5, 1, 10));
  Result<Time> z = ParseRFC3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(z.has_value());
  EXPECT_TRUE(z->IsZero());
  EXPECT_TRUE(z->Location().IsUTC());
}

TEST(TimeFormatTest, ParseRFC3339AcceptsWhatGoAccepts) {
  struct Case {
    std::string text;
    std::string want;  // FormatRFC3339Nano of the result
  };
  // These parse but print differently. The tenth fraction digit is dropped, a comma serves as a
  // separator, a one-digit hour is padded and "+00:00" comes back as "Z". In "-00:30" the hour is
  // zero, so the sign has to come from the character and not from the hour's value.
  const Case cases[] = {
      {"2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00.000000000Z", "2024-05-01T10:00:00Z"},  // the fixed-width form
      {"2024-05-01T10:00:00,25Z", "2024-05-01T10:00:00.25Z"},
      {"2024-05-01T10:00:00.1234567891Z", "2024-05-01T10:00:00.123456789Z"},  // cut, not rounded
      {"2024-05-01T9:00:00Z", "2024-05-01T09:00:00Z"},
      {"2024-05-01T10:00:00+00:00", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00-00:30", "2024-05-01T10:00:00-00:30"},
  };
  for (const Case& c : cases) {
    Result<Time> t = ParseRFC3339(c.text);
    ASSERT_TRUE(t.has_value()) << c.text << ": " << t.error().Message();
    EXPECT_EQ(FormatRFC3339Nano(*t), c.want) << c.text;
  }
}

TEST(TimeFormatTest, ParseRFC3339RefusesWithGoTexts) {
  // The middle part shared by the "cannot parse" messages. Range, day and extra-text errors do not
  // name the layout, so they are spelled out whole below.
  const std::string as = R"( as "2006-01-02T15:04:05.999999999Z07:00": cannot parse )";
  struct Case {
    std::string text;
    std::string want;
  };
  // The quoted remainder shows where parsing stopped: "2024-5-01" fails at the month and quotes
  // from "5-01". In "10:00:00.Z" the dot has no digit after it, so the fraction is skipped and the
  // zone piece refuses ".Z". 29 February 2023 passes the piece and fails the later check against
  // the month. Bytes above ASCII are quoted as hex.
  const Case cases[] = {
      {"", R"(parsing time "")" + as + R"("" as "2006")"},
      {"2024-05-01t10:00:00Z",
       R"(parsing time "2024-05-01t10:00:00Z")" + as + R"("t10:00:00Z" as "T")"},
      {"2024-05-01T10:00:00z",
       R"(parsing time "2024-05-01T10:00:00z")" + as + R"("z" as "Z07:00")"},
      {"2024-05-01 10:00:00Z",
       R"(parsing time "2024-05-01 10:00:00Z")" + as + R"(" 10:00:00Z" as "T")"},
      {"24-05-01T10:00:00Z",
       R"(parsing time "24-05-01T10:00:00Z")" + as + R"("24-05-01T10:00:00Z" as "2006")"},
      {"2024-5-01T10:00:00Z",
       R"(parsing time "2024-5-01T10:00:00Z")" + as + R"("5-01T10:00:00Z" as "01")"},
      {"2024-05-01T10:00:00", R"(parsing time "2024-05-01T10:00:00")" + as + R"("" as "Z07:00")"},
      {"2024-05-01T10:00:00+0300",
       R"(parsing time "2024-05-01T10:00:00+0300")" + as + R"("+0300" as "Z07:00")"},
      {"2024-05-01T10:00:00.Z",
       R"(parsing time "2024-05-01T10:00:00.Z")" + as + R"(".Z" as "Z07:00")"},
      {"2024-13-01T00:00:00Z", R"(parsing time "2024-13-01T00:00:00Z": month out of range)"},
      {"2023-02-29T00:00:00Z", R"(parsing time "2023-02-29T00:00:00Z": day out of range)"},
      {"2024-04-31T00:00:00Z", R"(parsing time "2024-04-31T00:00:00Z": day out of range)"},
      {"2024-05-01T24:00:00Z", R"(parsing time "2024-05-01T24:00:00Z": hour out of range)"},
      {"2024-05-01T10:60:00Z", R"(parsing time "2024-05-01T10:60:00Z": minute out of range)"},
      {"2024-05-01T10:00:60Z", R"(parsing time "2024-05-01T10:00:60Z": second out of range)"},
      {"2024-05-01T10:00:00+25:00",
       R"(parsing time "2024-05-01T10:00:00+25:00": time zone offset hour out of range)"},
      {"2024-05-01T10:00:00Zjunk",
       R"(parsing time "2024-05-01T10:00:00Zjunk": extra text: "junk")"},
      {"2024-05-01T10:00:00\xc3\xa9",
       R"(parsing time "2024-05-01T10:00:00\xc3\xa9")" + as + R"("\xc3\xa9" as "Z07:00")"},
  };
  for (const Case& c : cases) {
    Result<Time> t = ParseRFC3339(c.text);
    ASSERT_FALSE(t.has_value()) << c.text;
    EXPECT_EQ(t.error().Message(), c.want);
  }
  Result<Time> bad = ParseRFC3339("2024-13-01T00:00:00Z");
  // The message alone is not the whole error: the typed detail must be reachable as well. The null
  // check guards the reads below.
  const TimeParseError* detail = As<TimeParseError>(bad.error());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->layout_elem, "01");
  EXPECT_EQ(detail->message, ": month out of range");
}

TEST(TimeFormatTest, FixedUTCIsUTCWithNineDigitsAndSortsAsTime) {
  EXPECT_EQ(FormatFixedUTC(UTCDate(2024, 5, 1, 10)), "2024-05-01T10:00:00.000000000Z");
  // 07:00 at -03:00 is written as 10:00 with "Z", so the zone is converted and not merely dropped.
  EXPECT_EQ(FormatFixedUTC(Date(2024, 5, 1, 7, 0, 0, 5, FixedZone("", -10800))),
            "2024-05-01T10:00:00.000000005Z");
  EXPECT_EQ(FormatFixedUTC(Time()), "0001-01-01T00:00:00.000000000Z");
  // Deliberately out of order and close together: neighbours differ by as little as 1 ns, and year
  // 999 needs its leading zero to sort before 2024.
  std::vector<Time> times = {UTCDate(2024, 5, 1, 10, 0, 5),
                             UTCDate(2024, 5, 1, 10, 0, 5, 100000000),
                             UTCDate(2024, 5, 1, 10, 0, 4, 999999999),
                             UTCDate(999, 1, 1),
                             UTCDate(2024, 5, 1, 10, 0, 5, 1),
                             Time()};
  std::vector<std::string> texts;
  for (const Time& t : times) {
    std::string s = FormatFixedUTC(t);
    // Equal length is what makes comparing the strings byte by byte meaningful.
    EXPECT_EQ(s.size(), 30u) << s;
    Result<Time> back = ParseRFC3339(s);
    ASSERT_TRUE(back.has_value()) << s;
    EXPECT_EQ(*back, t) << s;
    texts.push_back(s);
  }
  // Times and texts are sorted independently. If position by position they still match, text order
  // is time order.
  std::sort(times.begin(), times.end());
  std::sort(texts.begin(), texts.end());
  for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(FormatFixedUTC(times[i]), texts[i]);
}

TEST(TimeFormatTest, JSONForm) {
  // The 500 ns shrink to ".0000005", and the offset is kept instead of being converted to UTC.
  Result<std::string> ok = MarshalTimeJSON(Date(2024, 5, 1, 7, 0, 0, 500, FixedZone("", -10800)));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, "2024-05-01T07:00:00.0000005-03:00");
  Result<std::string> zero = MarshalTimeJSON(Time());
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(*zero, "0001-01-01T00:00:00Z");

  Result<std::string> year = MarshalTimeJSON(UTCDate(10000, 1, 1));
  ASSERT_FALSE(year.has_value());
  EXPECT_EQ(year.error().Message(), "Time.MarshalJSON: year outside of range [0,9999]");
  // 24 hours is the first refused offset. The time was a valid UTC one, so the error comes from
  // the zone alone.
  Result<std::string> zone = MarshalTimeJSON(UTCDate(2024, 1, 1).In(FixedZone("", 24 * 3600)));
  ASSERT_FALSE(zone.has_value());
  EXPECT_EQ(zone.error().Message(), "Time.MarshalJSON: timezone hour outside of range [0,23]");

  Result<Time> back = UnmarshalTimeJSON("2024-05-01T07:00:00.0000005-03:00");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(FormatRFC3339Nano(*back), "2024-05-01T07:00:00.0000005-03:00");
  // The year piece fails on the first character, so the whole text is quoted as the remainder. The
  // layout named is the one without a fraction.
  Result<Time> bad = UnmarshalTimeJSON("yesterday");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(
      bad.error().Message(),
      R"(parsing time "yesterday" as "2006-01-02T15:04:05Z07:00": cannot parse "yesterday" as "2006")");
}

TEST(TimeFormatTest, DateLayouts) {
  // 23:30 at -03:00 is 02:30 UTC on the next day, so the two date checks below must differ.
  Time t = Date(2024, 3, 5, 23, 30, 0, 0, FixedZone("", -10800));
  EXPECT_EQ(FormatDate(t), "2024-03-05");  // in the time's own zone
  EXPECT_EQ(FormatDate(t.UTC()), "2024-03-06");
  EXPECT_EQ(FormatDateMDY(t), "03/05/2024");

  // Without a location the date is read as midnight UTC.
  Result<Time> d = ParseDate("2024-03-05");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(FormatFixedUTC(*d), "2024-03-05T00:00:00.000000000Z");
  // Midnight three hours west of UTC is 03:00 UTC on the same date.
  Result<Time> sp = ParseDate("2024-03-05", FixedZone("", -10800));
  ASSERT_TRUE(sp.has_value());
  EXPECT_EQ(FormatFixedUTC(*sp), "2024-03-05T03:00:00.000000000Z");
  Result<Time> mdy = ParseDateMDY("03/05/2024");
  ASSERT_TRUE(mdy.has_value());
  EXPECT_EQ(*mdy, *d);

  struct Bad {
    std::string text;
    std::string want;
  };
  // The first row has valid digits but no such day. The second leaves one character over after the
  // last piece. In the third the year is read and the first separator fails, so the remainder
  // starts at "/03/05".
  const Bad bad[] = {
      {"2024-02-30", R"(parsing time "2024-02-30": day out of range)"},
      {"2024-03-05x", R"(parsing time "2024-03-05x": extra text: "x")"},
      {"2024/03/05", R"(parsing time "2024/03/05" as "2006-01-02": cannot parse "/03/05" as "-")"},
  };
  for (const Bad& b : bad) {
    Result<Time> r = ParseDate(b.text);
    ASSERT_FALSE(r.has_value()) << b.text;
    EXPECT_EQ(r.error().Message(), b.want);
  }
  // Month is read first in this layout, so 13 is refused before the day is looked at.
  Result<Time> us = ParseDateMDY("13/05/2024");
  ASSERT_FALSE(us.has_value());
  EXPECT_EQ(us.error().Message(), R"(parsing time "13/05/2024": month out of range)");
}

// ---------------------------------------------------------------- local zone

// Sets TZ for one test and puts the previous value back.
class LocalZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string, because the pointer from getenv may not outlive a later
    // setenv. An unset TZ leaves saved_ empty, which is different from TZ set to "".
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    // A variable that was not set must be removed again; setting it to an empty string would be a
    // different zone setting.
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library caches the zone, so it must be told to read TZ again. Without this, later
    // tests could still run in the zone of this one.
    tzset();
  }
  // Call before creating or formatting local times. The names need the system's zone database.
  static void UseZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(LocalZoneTest, LocalFollowsDaylightSaving) {
  UseZone("Europe/Berlin");
  // The same UTC noon in both seasons, so the hour shows which offset was chosen: 13:00 in winter,
  // 14:00 in summer.
  Time winter = UTCDate(2024, 1, 15, 12).Local();
  Time summer = UTCDate(2024, 7, 15, 12).Local();
  EXPECT_EQ(FormatRFC3339(winter), "2024-01-15T13:00:00+01:00");
  EXPECT_EQ(FormatRFC3339(summer), "2024-07-15T14:00:00+02:00");
  EXPECT_EQ(winter.Zone().name, "CET");
  EXPECT_EQ(summer.String(), "2024-07-15 14:00:00 +0200 CEST");
  // The opposite direction: a local wall clock must find the summer offset and lead back to the
  // same instant.
  EXPECT_EQ(Date(2024, 7, 15, 14, 0, 0, 0, Location::Local()), summer);
  // 02:30 does not exist on the spring-forward day; Go reads it as 03:30 CEST.
  EXPECT_EQ(FormatRFC3339(Date(2024, 3, 31, 2, 30, 0, 0, Location::Local())),
            "2024-03-31T03:30:00+02:00");
}

TEST_F(LocalZoneTest, StartOfDayAcrossDaylightSavingChanges) {
  UseZone("Europe/Berlin");
  // By 18:00 the clocks have gone back to +01:00, but the day began at +02:00. StartOfDay must use
  // the offset in force at midnight, not the one the time itself has.
  Time fall = Date(2024, 10, 27, 18, 0, 0, 0, Location::Local());
  Time start = fall.StartOfDay();
  EXPECT_EQ(FormatRFC3339(start), "2024-10-27T00:00:00+02:00");
  EXPECT_EQ(fall.AddDate(0, 0, 1).StartOfDay().Sub(start), 25 * Hour);  // the long day
  Time spring = Date(2024, 3, 31, 18, 0, 0, 0, Location::Local());
  EXPECT_EQ(FormatRFC3339(spring.StartOfDay()), "2024-03-31T00:00:00+01:00");
  // The mirror case: the day begins at +01:00 and the next one at +02:00, so it lasts an hour
  // less.
  EXPECT_EQ(spring.AddDate(0, 0, 1).StartOfDay().Sub(spring.StartOfDay()), 23 * Hour);

  // São Paulo skipped midnight on 2018-11-04: the day began at 01:00 -02.
  UseZone("America/Sao_Paulo");
  Time skipped = Date(2018, 11, 4, 12, 0, 0, 0, Location::Local());
  EXPECT_EQ(FormatRFC3339(skipped), "2018-11-04T12:00:00-02:00");
  // 00:00 does not exist on that day, so the first moment that carries the date is expected
  // instead.
  EXPECT_EQ(FormatRFC3339(skipped.StartOfDay()), "2018-11-04T01:00:00-02:00");
  // The day before still has its midnight and the older offset of -03:00.
  EXPECT_EQ(FormatRFC3339(skipped.AddDate(0, 0, -1).StartOfDay()), "2018-11-03T00:00:00-03:00");
}

TEST(TimeTest, StartOfDayInFixedZones) {
  // 01:30 at -03:00 is 04:30 UTC on the same date, so both views name 1 May but begin three hours
  // apart. The 5 ns must be cleared along with the clock.
  Time t = Date(2024, 5, 1, 1, 30, 0, 5, FixedZone("", -10800));
  EXPECT_EQ(FormatRFC3339Nano(t.StartOfDay()), "2024-05-01T00:00:00-03:00");
  EXPECT_EQ(FormatRFC3339Nano(t.UTC().StartOfDay()), "2024-05-01T00:00:00Z");
  EXPECT_EQ(Time().StartOfDay(), Time());
}

// ---------------------------------------------------------------- clocks

TEST(ClockTest, FakeClockIsSetAndAdvanced) {
  const Time start = UTCDate(2024, 5, 1, 10);
  FakeClock clock(start);
  // Reads go through the base interface, as they would in code that takes any Clock, while changes
  // are made on the fake itself.
  const Clock& c = clock;
  EXPECT_EQ(c.Now(), start);
  clock.Advance(90 * Second);
  EXPECT_EQ(c.Now(), start.Add(90 * Second));
  // Set replaces the time outright; the earlier advance leaves no trace.
  clock.Set(UTCDate(2030, 1, 1));
  EXPECT_EQ(FormatRFC3339(c.Now()), "2030-01-01T00:00:00Z");
}

TEST(ClockTest, FakeClockAdvancesFromManyThreads) {
  const Time start = UTCDate(2024, 5, 1);
  FakeClock clock(start);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // The threads hold clock by reference, so they must be joined before it goes out of scope.
    threads.emplace_back([&] {
      for (int j = 0; j < 1000; ++j) {
        // Each thread mixes writes with reads, so locking in both methods is exercised.
        clock.Advance(Millisecond);
        (void)clock.Now();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // 4 threads times 1000 steps of 1 ms is 4 s. A lost update would leave the sum short.
  EXPECT_EQ(clock.Now().Sub(start), 4 * Second);
}

TEST(ClockTest, SystemClockIsTheRealTime) {
  Time before = Now();
  Time read = SystemClock().Now();
  // Two readings may be equal, so the test asks for not earlier rather than later.
  EXPECT_FALSE(read.Before(before));
  EXPECT_GT(read.Year(), 2020);
  // The two helpers measure from the present with opposite signs, and zero is allowed in both for
  // the same reason.
  EXPECT_GE(Since(before), Duration(0));
  EXPECT_LE(Until(before), Duration(0));
}

}  // namespace
}  // namespace kestrova::base
