/*
 * Feeds literal inputs to the text helpers and compares the results with hand-written values. The
 * table tests use EXPECT and stream the input, so a bad row is reported by its text and the rows
 * after it still run. One time test changes the process's TZ variable and puts it back before it
 * asserts, which works only while no other thread uses the environment.
 */
#include "ats/text/normalize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/time.h"

namespace kestrova::ats {
namespace {

TEST(NormalizeCompany, Suffixes) {
  // A trailing company word goes only while another word is left: "Acme Inc. LLC" loses two and
  // gives "acme", while "Co" and "Company" stay whole.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Empresa Ltda.", "empresa"},
      {"Co", "co"},
      {"Acme Inc. LLC", "acme"},
      {"Acme, Inc.", "acme"},
      {"A.C.M.E. Corp", "acme"},
      {"Company", "company"},
      {"The Coca-Cola Company", "the coca cola"},
      {"Inc Acme", "inc acme"},  // only trailing words
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(NormalizeCompany(in), want) << in;
}

TEST(ParseTime, Forms) {
  using base::Date;
  const base::Location utc = base::Location::UTC();
  struct Case {
    std::string in;
    base::Time want;
  };
  // Expected values are in UTC: 10:00 at -03:00 becomes 13:00, and fractions count as nanoseconds,
  // so ".5" is 500000000.
  const std::vector<Case> cases = {
      {"2024-03-05", Date(2024, 3, 5, 0, 0, 0, 0, utc)},
      {"  2024-03-05T10:00:00Z ", Date(2024, 3, 5, 10, 0, 0, 0, utc)},
      {"2024-03-05T10:00:00-03:00", Date(2024, 3, 5, 13, 0, 0, 0, utc)},
      {"2024-03-05T10:00:00.250+01:00", Date(2024, 3, 5, 9, 0, 0, 250000000, utc)},
      {"2024-03-05T10:00:00-0300", Date(2024, 3, 5, 13, 0, 0, 0, utc)},
      {"2024-03-05T10:00:00.5Z", Date(2024, 3, 5, 10, 0, 0, 500000000, utc)},
      {"2024-03-05 10:00:00 UTC", Date(2024, 3, 5, 10, 0, 0, 0, utc)},
      {"2024-03-05 10:00:00.123 UTC", Date(2024, 3, 5, 10, 0, 0, 123000000, utc)},
      {"2024-03-05 10:00:00 XYZT", Date(2024, 3, 5, 10, 0, 0, 0, utc)},  // unknown: offset zero
  };
  for (const Case& c : cases) {
    base::Time got = parseTime(c.in);
    EXPECT_TRUE(got.Equal(c.want)) << c.in << " -> " << got;
    EXPECT_TRUE(got.Location().IsUTC()) << c.in;
  }
  // A time with no zone, an impossible date, a lower-case "utc" and trailing text all give the
  // zero time, not a partial result.
  for (std::string bad : {"", "2024-03-05T10:00:00", "2024-02-30", "2024-13-01", "yesterday",
                          "2024-03-05 10:00:00 utc", "2024-03-05T25:00:00Z", "2024-03-05x"}) {
    EXPECT_TRUE(parseTime(bad).IsZero()) << bad;
  }
}

TEST(ParseTime, LocalAbbreviationTakesLocalOffset) {
  const char* old = std::getenv("TZ");
  // Copied at once because setenv may invalidate the string getenv returned; afterwards old only
  // tells whether TZ was set.
  std::string saved = old ? old : "";
  setenv("TZ", "America/New_York", 1);
  tzset();
  base::Zone z = base::Location::Local().Lookup(
      base::Date(2024, 3, 5, 15, 0, 0, 0, base::Location::UTC()).Unix());
  // 5 March is before daylight saving starts in New York, so EST is five hours behind UTC and
  // 10:00 reads as 15:00.
  base::Time est = parseTime("2024-03-05 10:00:00 EST");
  base::Time other = parseTime("2024-03-05 10:00:00 PST");  // not the local zone's
  // Restored before the skip and the checks, since GTEST_SKIP returns from the test and would
  // leave TZ changed.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  if (z.name != "EST") GTEST_SKIP() << "no New York zone data here: " << z.name;
  EXPECT_TRUE(est.Equal(base::Date(2024, 3, 5, 15, 0, 0, 0, base::Location::UTC()))) << est;
  EXPECT_TRUE(other.Equal(base::Date(2024, 3, 5, 10, 0, 0, 0, base::Location::UTC()))) << other;
}

TEST(ParseMoneyRange, Table) {
  struct Case {
    std::string in;
    std::optional<jobs::Compensation> want;
  };
  // A single amount fills both ends, cents are dropped (1,234.99 gives 1234), and a zero lower
  // bound or a number too large to hold gives no range.
  const std::vector<Case> cases = {
      {"$50K - $70K", jobs::Compensation{50000, 70000, "USD", ""}},
      {"R$ 5.000 a R$ 7.500", jobs::Compensation{5000, 7500, "BRL", ""}},
      {"R$ 5.000,50 por mês", jobs::Compensation{5000, 5000, "BRL", ""}},
      {"0 - 100 USD", std::nullopt},
      {"USD or €: 40000-60000", jobs::Compensation{40000, 60000, "USD", ""}},
      {"€45.000–€60.000", jobs::Compensation{45000, 60000, "EUR", ""}},
      {"90 k to 80k", jobs::Compensation{90000, 80000, "", ""}},  // order kept
      {"1,234.99 CHF", jobs::Compensation{1234, 1234, "CHF", ""}},
      {"BRL5000 or $6000", jobs::Compensation{5000, 6000, "USD", ""}},  // code not a whole word
      {"competitive", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999999 USD", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseMoneyRange(c.in), c.want) << c.in;
}

TEST(NormAmount, Separators) {
  // With both separators present the last is the decimal point; a lone one before three digits
  // groups thousands, so "100.000" is 100000 but "3.5" stays.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1.234,56", "1234.56"}, {"1,234", "1234"}, {"3.5", "3.5"},   {"100.000", "100000"},
      {"1,234,567.8", "1234567.8"}, {"42", "42"}, {"1.2.3", "12.3"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normAmount(in), want) << in;
}

TEST(Intervals, NamesAndGuesses) {
  EXPECT_EQ(normInterval("per HOUR"), "hour");
  EXPECT_EQ(normInterval("salário mensal"), "month");
  EXPECT_EQ(normInterval("Annual base"), "year");
  EXPECT_EQ(normInterval("remuneração anual"), "year");
  EXPECT_EQ(normInterval("weekly"), "");
  // With no interval in the text the amount decides: 45 and 999 read as hourly, 0 and 4500 as
  // yearly. A named interval wins over the amount.
  EXPECT_EQ(intervalFromText("", 45), "hour");
  EXPECT_EQ(intervalFromText("", 4500), "year");
  EXPECT_EQ(intervalFromText("", 0), "year");
  EXPECT_EQ(intervalFromText("", 999), "hour");
  EXPECT_EQ(intervalFromText("a month", 45), "month");
}

TEST(FirstNonEmpty, Trims) {
  EXPECT_EQ(firstNonEmpty({"", "  ", " Acme ", "B"}), "Acme");
  EXPECT_EQ(firstNonEmpty({" ", ""}), "");
  EXPECT_EQ(firstNonEmpty({}), "");
}

TEST(JoinPlace, Neighbours) {
  EXPECT_EQ(joinPlace({"  Recife ", "recife", "", "Brazil"}), "Recife, Brazil");
  // Only neighbours are compared, so the later "a" stays.
  EXPECT_EQ(joinPlace({"A", "B", "a"}), "A, B, a");
  EXPECT_EQ(joinPlace({"", " "}), "");
  EXPECT_EQ(joinPlace({"São Paulo", "SÃO PAULO"}), "São Paulo");
}

TEST(NormHost, OneDot) {
  EXPECT_EQ(normHost("Boards.Greenhouse.IO."), "boards.greenhouse.io");
  EXPECT_EQ(normHost("x.com.."), "x.com.");
  EXPECT_EQ(normHost(""), "");
}

}  // namespace
}  // namespace kestrova::ats
