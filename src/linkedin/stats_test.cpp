/*
 * Checks how visible text becomes whole numbers, working up from a single number token to a full
 * page of lines and the dashboard cards. The tests share no state, and in each an empty optional
 * means not found, which is kept apart from a found zero. The table-driven tests use EXPECT, so
 * one failing case does not hide the ones after it.
 */
#include "linkedin/stats.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace kestrova::linkedin {
namespace {

// A comma or a point can mark a decimal before a unit: "12,5K" is 12.5 times 1000. Halves round
// up, so "1.0000005m" (1000000.5) gives 1000001. The ceiling of 2^40 is inclusive and applies
// after the unit: 1099511628k is 1099511628000, just above 1099511627776, and is refused. A digit
// string too long for int64_t is refused as well instead of wrapping.
TEST(ParseNumber, Forms) {
  struct Case {
    std::string text;
    std::optional<int64_t> want;
  };
  const Case cases[] = {
      {"1,2mil", 1200},     {"12,5K", 12500},        {"12,5k", 12500},
      {"1.234", 1234},      {"1,234", 1234},          {"3.456K", 3456},
      {"3.4K", 3400},       {"1,234,567", 1234567},   {"2mi", 2000000},
      {"1,5mm", 1500000},   {"500+", 500},            {" 42 ", 42},
      {"0", 0},             {"1.2.3k", std::nullopt}, {"k", std::nullopt},
      {"12 abc", std::nullopt},                       {"", std::nullopt},
      {"0,005k", 5000},     {"1.0000005m", 1000001}, {"1,25k", 1250},        {"2.5", 25},
      {"1099511627776", int64_t{1} << 40},            {"1099511627777", std::nullopt},
      {"1099511628k", std::nullopt},                  {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseNumber(c.text), c.want) << c.text;
}

// The words after the number decide. A period phrase is accepted and its own digits are ignored
// (12, not 7), while "87 people" is refused because it counts something else.
TEST(ParseNumberLine, NumberThenPeriod) {
  EXPECT_EQ(parseNumberLine("87 in the past week"), 87);
  EXPECT_EQ(parseNumberLine("87 past 7 days"), 87);
  EXPECT_EQ(parseNumberLine("12 nos ultimos 7 dias"), 12);
  EXPECT_EQ(parseNumberLine("87 people"), std::nullopt);
  EXPECT_EQ(parseNumberLine("87 weekly"), std::nullopt);
}

// The result has to suit the number parsers: "1,2 mil" keeps its comma and loses its space, giving
// the "1,2mil" that parseNumber reads as 1200.
TEST(NormStatLine, GroupsUnitsAndPercentages) {
  EXPECT_EQ(normStatLine("1\u00a0234 Visualizações do perfil"), "1234 visualizacoes do perfil");
  EXPECT_EQ(normStatLine("1\u202f234\u202f567 seguidores"), "1234567 seguidores");
  EXPECT_EQ(normStatLine("1,2 mil impressões"), "1,2mil impressoes");
  EXPECT_EQ(normStatLine("Profile views ▲ 12%"), "profile views");
  // The whole change goes, sign and dot included; a leftover 3.5 would be a second number
  // competing with 540.
  EXPECT_EQ(normStatLine("540 · +3.5% past week"), "540 past week");
  EXPECT_EQ(normStatLine("12followers"), "12 followers");
  EXPECT_EQ(normStatLine("  Search   | appearances "), "search appearances");
}

// The number may stand on either side of the label, and a later number such as the 90 of "past 90
// days" must not replace it.
TEST(InlineStat, LabelBeforeOrAfter) {
  const std::vector<std::string> labels = {"profile views", "profile viewers"};
  EXPECT_EQ(inlineStat("profile viewers: 31", labels), 31);
  EXPECT_EQ(inlineStat("31 profile viewers", labels), 31);
  EXPECT_EQ(inlineStat("31 profile viewers in the past 90 days", labels), 31);
  EXPECT_EQ(inlineStat("profile views — 1,2k", labels), 1200);
  // A label has to end at a word boundary, so "viewsx" does not count as "views".
  EXPECT_EQ(inlineStat("profile viewsx 31", labels), std::nullopt);
  EXPECT_EQ(inlineStat("profile views", labels), std::nullopt);
}

// Covers how labels and numbers on separate lines are paired. With "42", "Profile views", "100"
// the label has a number on both sides, and the tie goes to the one above, 42.
TEST(ParseStats, Layouts) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    // Filled by position in the cases: profile views, search appearances, post impressions,
    // connections, followers. Reordering the fields of Stats would silently change what each row
    // expects.
    Stats want;
  };
  const Case cases[] = {
      {"inline, either side",
       {"Profile viewers: 31", "1.204 search appearances", "Post impressions 540",
        "Connections 812", "2,1K followers"},
       {31, 1204, 540, 812, 2100}},
      {"numbers first on separate lines pair with the label below",
       {"31", "Profile views", "5", "Search appearances", "540", "Post impressions", "812",
        "Connections", "900", "Followers"},
       {31, 5, 540, 812, 900}},
      {"a change line is never the number",
       {"Profile views", "31", "▲ 12%"},
       {31, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"no-break space groups",
       {"Seguidores", "1\u00a0234"},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1234}},
      {"two labels of one key in a run: the second pair only uses its number",
       {"Post impressions", "540", "Impressions", "77"},
       {std::nullopt, std::nullopt, 540, std::nullopt, std::nullopt}},
      {"odd run: the vote takes the number above",
       {"42", "Profile views", "100"},
       {42, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"odd run: more labels with a number below than above take the one below",
       {"xx", "Connections", "5", "Profile views", "xx", "Profile viewers: 31"},
       {31, std::nullopt, std::nullopt, 5, std::nullopt}},
      {"Portuguese and Spanish",
       {"Visualizações do perfil", "1,2 mil", "Apariciones en búsquedas: 15"},
       {1200, 15, std::nullopt, std::nullopt, std::nullopt}},
      {"inline: a number before a longer label text",
       {"12 conexões em comum com você"},
       {std::nullopt, std::nullopt, std::nullopt, 12, std::nullopt}},
      {"loose: a line that begins with the label takes the number above it",
       {"7", "Followers of your page"},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 7}},
      {"nothing", {"Home", "My Network"}, {}},
  };
  // Comparing field by field makes a failure show which statistic went wrong, and the case name
  // shows in which layout.
  for (const Case& c : cases) {
    Stats got = parseStats(c.lines);
    EXPECT_EQ(got.ProfileViews, c.want.ProfileViews) << c.name;
    EXPECT_EQ(got.SearchAppearances, c.want.SearchAppearances) << c.name;
    EXPECT_EQ(got.PostImpressions, c.want.PostImpressions) << c.name;
    EXPECT_EQ(got.Connections, c.want.Connections) << c.name;
    EXPECT_EQ(got.Followers, c.want.Followers) << c.name;
  }
}

TEST(Stats, EmptyMissingAndJSON) {
  Stats s;
  EXPECT_TRUE(s.Empty());
  // Zero is a found number: it ends Empty() and keeps "connections" out of missing().
  s.Connections = 0;
  EXPECT_FALSE(s.Empty());
  EXPECT_EQ(s.missing(),
            (std::vector<std::string>{"profileViews", "searchAppearances", "postImpressions",
                                      "followers"}));
  StatsReport r{s, s.missing()};
  auto text = base::json::Marshal(r);
  ASSERT_TRUE(text.has_value());
  // Absent numbers must be written as null, not left out, and the embedded Stats keys sit at the
  // top level beside "missing".
  EXPECT_EQ(*text,
            R"({"profileViews":null,"searchAppearances":null,"postImpressions":null,"connections":0,"followers":null,"missing":["profileViews","searchAppearances","postImpressions","followers"]})");
}

// The first line that is a number wins, so 1204 is taken and the 9 after it ignored. The unknown
// "profile-views" card must not overwrite it with 77, and a known card without a number leaves its
// statistic absent.
TEST(ParseCards, KnownCardsGiveTheirFirstNumberLine) {
  Stats s = parseCards({
      {"overview-card-profile-viewers", {"Profile viewers", "1\u00a0204", "9"}},
      {"overview-card-profile-appearances", {"Search appearances", "87 in the past week"}},
      {"overview-card-post-impressions", {"Post impressions", "no data yet"}},
      {"overview-card-total-followers", {"1,2 mil", "Followers"}},
      {"overview-card-connections", {"500"}},
      {"profile-views", {"77"}},
  });
  EXPECT_EQ(s.ProfileViews, 1204);
  EXPECT_EQ(s.SearchAppearances, 87);
  EXPECT_EQ(s.PostImpressions, std::nullopt);
  EXPECT_EQ(s.Followers, 1200);
  EXPECT_EQ(s.Connections, std::nullopt);  // no card gives the connections
}

}  // namespace
}  // namespace kestrova::linkedin
