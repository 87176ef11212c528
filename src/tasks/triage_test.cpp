/*
 * Checks the summary of the user that goes with a triage batch, from its month arithmetic up to
 * its JSON. Stint builds the roles and Now fixes the clock, so the expected numbers can be worked
 * out by hand. YearsOfExperience and LatestRole are tested alone first, then NewTriageCandidate,
 * which combines both with a title classifier; a small fake answers for the titles used here.
 */
#include "tasks/triage.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace kestrova::tasks {
namespace {

// An empty end works only with current set; a past role without an end counts nothing.
profile::Experience Stint(std::string start, std::string end, bool current = false, std::string title = "") {
  profile::Experience e;
  e.Title = std::move(title);
  e.Start = std::move(start);
  e.End = std::move(end);
  e.Current = current;
  return e;
}

// 2026-12-15 in UTC.
base::Time Now() { return base::Date(2026, 12, 15, 9, 0, 0, 0, base::Location::UTC()); }

// 2020-01 up to 2021-06 is 17 months, and 17 / 12 = 1.416 is cut to 1.4. Overlapping roles are
// merged before counting: 2019-01 to 2020-01 and 2019-07 to 2020-07 cover 18 months together, so
// 1.5 and not 2.0. The capped role ends at Now's month, 11 months after 2026-01, hence 0.9.
TEST(YearsOfExperienceTest, CountsCoveredMonthsToOneDecimalRoundedDown) {
  struct Case {
    const char* name;
    std::vector<profile::Experience> roles;
    double want;
  };
  const Case cases[] = {
      {"17 months", {Stint("2020-01", "2021-06")}, 1.4},
      {"end month not counted", {Stint("2020-01", "2020-01")}, 0},
      {"current role started this month", {Stint("2026-12", "", true)}, 0},
      {"current role runs to now", {Stint("2025-12", "", true)}, 1.0},
      {"end given with a day", {Stint("2020-01", "2021-06-30")}, 0},
      {"past role without an end", {Stint("2020-01", "")}, 0},
      {"unreadable start", {Stint("Jan 2020", "2021-01"), Stint("2020/01", "2021-01")}, 0},
      {"bare years mean January", {Stint("2018", "2020")}, 2.0},
      {"overlaps count once", {Stint("2019-01", "2020-01"), Stint("2019-07", "2020-07")}, 1.5},
      {"nested role adds nothing", {Stint("2010-01", "2015-01"), Stint("2011-01", "2012-01")}, 5.0},
      {"gaps are not counted", {Stint("2010-01", "2011-01"), Stint("2012-01", "2013-01")}, 2.0},
      {"end in the future is capped", {Stint("2026-01", "2030-01")}, 0.9},
      {"start in the future counts nothing", {Stint("2027-01", "", true)}, 0},
      {"month out of range", {Stint("2020-13", "2021-01"), Stint("2020-00", "2021-01")}, 0},
      {"text is trimmed", {Stint(" 2020-01 ", "2021-01\t")}, 1.0},
      {"one-digit month", {Stint("2020-1", "2021-1")}, 1.0},
      {"two-digit year", {Stint("20-01", "2021-01")}, 0},
      {"signed year", {Stint("+202-01", "2021-01")}, 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(YearsOfExperience(c.roles, Now()), c.want) << c.name;
}

TEST(YearsOfExperienceTest, NowIsReadInItsOwnZone) {
  // 2027-01-01 01:00 UTC is still December 2026 three hours west of UTC.
  base::Time utc = base::Date(2027, 1, 1, 1, 0, 0, 0, base::Location::UTC());
  base::Time west = utc.In(base::FixedZone("UTC-3", -3 * 3600));
  // One instant, two calendar months: 2026-01 up to 2027-01 is 12 months, up to 2026-12 only 11.
  std::vector<profile::Experience> roles = {Stint("2026-01", "", true)};
  EXPECT_DOUBLE_EQ(YearsOfExperience(roles, utc), 1.0);
  EXPECT_DOUBLE_EQ(YearsOfExperience(roles, west), 0.9);
}

TEST(LatestRoleTest, CurrentFirstThenLaterStart) {
  EXPECT_FALSE(LatestRole({}).has_value());

  auto latest = LatestRole({Stint("2019-03", "", true, "A"), Stint("2021-01", "", true, "B")});
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->Title, "B");

  latest = LatestRole({Stint("2019-03", "", true, "current"), Stint("2024-01", "2025-01", false, "past")});
  EXPECT_EQ(latest->Title, "current");

  // The same kind of pair in the other order, so the current role wins by its flag and not by its
  // place in the list.
  latest = LatestRole({Stint("2024-01", "2025-01", false, "past"), Stint("2019-03", "", true, "current")});
  EXPECT_EQ(latest->Title, "current");

  latest = LatestRole({Stint("2020", "", false, "first"), Stint("2020", "", false, "second")});
  EXPECT_EQ(latest->Title, "first");

  // Plain text order of the start, even where it is not a date order.
  latest = LatestRole({Stint("2020-10", "", false, "oct"), Stint("2020-9", "", false, "sep")});
  // At the first byte that differs, '9' is greater than '1', so 2020-9 beats 2020-10.
  EXPECT_EQ(latest->Title, "sep");
}

// Matches titles exactly, spaces included. The bool says whether the title is known: Odd comes
// with a family but false, to show that such a family is not counted.
class FamiliesByTitle : public ats::Classifier {
 public:
  std::pair<ats::TitleClass, bool> Class(std::string_view title) const override {
    if (title == "Data Engineer") return {ats::TitleClass{.Families = {"backend", "data"}}, true};
    if (title == "Analyst") return {ats::TitleClass{.Families = {"data"}}, true};
    if (title == "Intern") return {ats::TitleClass{.Families = {"internship"}}, true};
    if (title == "Odd") return {ats::TitleClass{.Families = {"odd"}}, false};
    return {ats::TitleClass{}, false};
  }
};

profile::Profile CandidateProfile() {
  profile::Profile p;
  p.Basics.Headline = "  Data person \n";
  p.Basics.Location = "Lisbon, Portugal";
  p.Experience = {Stint("2018-01", "2020-01", false, "Analyst"), Stint("2020-01", "", true, " Data Engineer "),
                  Stint("2017-01", "2017-01", false, "Intern"), Stint("2016-01", "2017-01", false, "Odd")};
  p.Languages = {{"Inglês", "fluente"}};
  return p;
}

TEST(NewTriageCandidateTest, SummarisesTheProfile) {
  profile::Profile p = CandidateProfile();
  // The fake needs the exact title, so the padded one is replaced here; the next test keeps it to
  // check the trimming.
  p.Experience[1].Title = "Data Engineer";
  FamiliesByTitle classifier;
  TriageCandidate c = NewTriageCandidate(Now(), &classifier, p);
  EXPECT_EQ(c.Title, "Data Engineer");
  EXPECT_EQ(c.Headline, "Data person");
  // 2016-01 to 2017-01 and 2018-01 to now: 12 + 107 months.
  EXPECT_DOUBLE_EQ(c.YearsExperience, 9.9);
  // backend: the data engineer role only; data: both data roles; the intern
  // family has 0 years; an unknown title's families are ignored.
  std::map<std::string, double> want = {{"backend", 6.9}, {"data", 8.9}};
  // backend is 2020-01 to 2026-12, 83 months or 6.9 years; data adds the analyst's 24 months, 107
  // in all or 8.9 years.
  EXPECT_EQ(c.FamilyYears, want);
  // The profile lists only Inglês, so the English name and Portuguese both come from
  // ats::SpokenLanguages.
  EXPECT_EQ(c.Languages, (std::vector<std::string>{"English", "Portuguese"}));
  // Compared as text, which also fixes the member order and the one-decimal numbers.
  EXPECT_EQ(base::json::Marshal(c).value(),
            R"({"title":"Data Engineer","headline":"Data person","yearsExperience":9.9,)"
            R"("familyYears":{"backend":6.9,"data":8.9},"languages":["English","Portuguese"]})");
}

TEST(NewTriageCandidateTest, TitleIsTrimmedAndFamiliesNeedAClassifier) {
  profile::Profile p = CandidateProfile();
  TriageCandidate c = NewTriageCandidate(Now(), nullptr, p);
  EXPECT_EQ(c.Title, "Data Engineer");
  EXPECT_TRUE(c.FamilyYears.empty());
  EXPECT_EQ(base::json::Marshal(c).value().find("familyYears"), std::string::npos);

  // A classifier that knows none of the titles also leaves the table out.
  ats::TitleClasses none;
  EXPECT_TRUE(NewTriageCandidate(Now(), &none, p).FamilyYears.empty());
}

TEST(NewTriageCandidateTest, EmptyProfileGivesAnEmptySummary) {
  // Zero years counts as empty, just like an empty text or list.
  TriageCandidate c = NewTriageCandidate(Now(), nullptr, profile::Profile{});
  EXPECT_TRUE(c.empty());
  TriageJobsRequest req{.Candidate = c};
  EXPECT_EQ(base::json::Marshal(req).value().find("candidate"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::tasks
