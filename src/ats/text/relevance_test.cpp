/*
 * Checks the score one part at a time and then as a sum. Scorer builds through NewRelevance
 * without a classifier and Rated fills in the posting, so whatever a test leaves out takes the
 * neutral points for missing data. Many expected values are written as sums, such as 10 + 2, to
 * show which part gave what.
 */
#include "ats/text/relevance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::ats {
namespace {

using S = std::vector<std::string>;

// PostedAt stays zero, which is worth 3 recency points whenever Score is called on such a posting.
jobs::Job Rated(std::string title, std::string description = "", std::string location = "",
                  std::string mode = "") {
  jobs::Job j;
  j.Title = std::move(title);
  j.DescriptionText = std::move(description);
  j.Location = std::move(location);
  j.WorkMode = std::move(mode);
  return j;
}

// With no mode and no locations given, the mode is unknown and the location filter is off, which
// makes fitScore a constant 7.
Relevance Scorer(S roles, S skills = {}, std::string mode = "", S locations = {}) {
  profile::Profile p;
  p.Skills = std::move(skills);
  profile::Preferences prefs;
  prefs.TargetRoles = std::move(roles);
  prefs.WorkMode = std::move(mode);
  prefs.Locations = std::move(locations);
  return NewRelevance(p, prefs, nullptr);
}

TEST(Relevance, RoleScore) {
  EXPECT_EQ(Scorer({}).roleScore("Senior Data Engineer"), 0);
  Relevance data = Scorer({"Data Engineer"});
  EXPECT_EQ(data.roleScore("Senior Data Engineer"), 45);  // 35 + own job
  EXPECT_EQ(data.roleScore("Data Analyst"), 17);          // one token of two
  EXPECT_EQ(data.roleScore("Nurse"), 0);
  // "Senior" is no token of the role, so the share is two of three: 35 * 2 / 3 is cut to 23, and
  // the title still earns the 10 points for the user's own job.
  Relevance three = Scorer({"Senior Backend Platform Engineer"});  // backend, platform, engineer
  EXPECT_EQ(three.roleScore("Backend Engineer"), 23 + 10);
  // The best role counts.
  Relevance two = Scorer({"Nurse Practitioner", "Data Engineer"});
  EXPECT_EQ(two.roleScore("Data Engineer"), 45);
}

TEST(Relevance, SkillTerms) {
  profile::Profile p;
  // "R" and "C#" are too short once normalised, "Senior" is filler, and the second "sql" is a
  // repeat. The same check spans the experiences, so "SQL" and "go" there add nothing, and new
  // skills follow those of the profile.
  p.Skills = {"R", "C#", "SQL", "Machine Learning", "sql", "Senior", "Go"};
  p.Experience.push_back({.Skills = {"Kubernetes", "SQL"}});
  p.Experience.push_back({.Skills = {"go", "Docker"}});
  Relevance r = NewRelevance(p, {}, nullptr);
  std::vector<std::pair<std::string, std::string>> terms;
  for (const skillTerm& t : r.skills) terms.emplace_back(t.word, t.phrase);
  EXPECT_EQ(terms, (std::vector<std::pair<std::string, std::string>>{
                       {"sql", ""}, {"", " machine learning "}, {"go", ""}, {"kubernetes", ""},
                       {"docker", ""}}));

  // At most 60 terms, the first ones offered.
  profile::Profile many;
  for (int i = 0; i < 70; ++i) many.Skills.push_back("skill" + std::to_string(i));
  Relevance capped = NewRelevance(many, {}, nullptr);
  // The test stops here on a wrong count, since back() below needs a list that is not empty.
  ASSERT_EQ(capped.skills.size(), 60u);
  EXPECT_EQ(capped.skills.back().word, "skill59");
  // These three were offered after the cap was reached, so the scorer does not know them.
  EXPECT_EQ(capped.skillScore(Rated("Engineer", "skill60 skill61 skill62")), 0);
  EXPECT_EQ(capped.skillScore(Rated("Engineer", "skill59")), 3);
}

TEST(Relevance, SkillScore) {
  Relevance r = Scorer({}, {"SQL", "Python", "Go", "Rust", "Machine Learning"});
  EXPECT_EQ(r.skillScore(Rated("Engineer", "We use SQL and Python.")), 6);
  EXPECT_EQ(r.skillScore(Rated("SQL Engineer", "SQL every day")), 8);  // title counts alone
  EXPECT_EQ(r.skillScore(Rated("Engineer", "MySQL, pythonic")), 0);     // whole words only
  // Normalising turns the hyphen into a space, so the phrase matches. The plural in the next case
  // fails on the space that closes the phrase.
  EXPECT_EQ(r.skillScore(Rated("Engineer", "Applied machine-learning")), 3);
  EXPECT_EQ(r.skillScore(Rated("Engineer", "machine learnings")), 0);
  // Four skills in the title give 30, not 32.
  EXPECT_EQ(r.skillScore(Rated("SQL Python Go Rust", "")), 30);
  EXPECT_EQ(Scorer({}).skillScore(Rated("SQL", "SQL")), 0);

  S ten;
  std::string description;
  for (int i = 0; i < 10; ++i) {
    ten.push_back("tool" + std::to_string(i));
    description += " tool" + std::to_string(i);
  }
  // Ten skills at 3 points each reach the cap exactly, with the last one.
  EXPECT_EQ(Scorer({}, ten).skillScore(Rated("Engineer", description)), 30);

  // A scorer put together by hand reads its skills all the same.
  Relevance by_hand;
  // The lookup tables are private and stay empty here, which sends skillsIn down its path of
  // testing each skill by itself. The word in the title gives 8 and the phrase in the description
  // 3.
  by_hand.skills = {skillTerm{.word = "sql"}, skillTerm{.phrase = " machine learning "}};
  EXPECT_EQ(by_hand.skillScore(Rated("SQL", "machine learning")), 11);
}

TEST(Relevance, FitScore) {
  EXPECT_EQ(Scorer({}).fitScore(Rated("Engineer", "", "Berlin")), 7);
  Relevance remote = Scorer({}, {}, "remote");
  EXPECT_EQ(remote.fitScore(Rated("Engineer")), 4 + 2);
  // The posting stores no mode; "remote" is inferred from its location text. That text names no
  // place and the filter is off, so the place points stay at 2.
  EXPECT_EQ(remote.fitScore(Rated("Engineer", "", "Remote")), 10 + 2);
  EXPECT_EQ(remote.fitScore(Rated("Engineer", "", "", "onsite")), 0 + 2);
  Relevance hybrid = Scorer({}, {}, "hybrid", {"Brazil"});
  // A hybrid preference accepts remote without being equal to it, hence 6 and not 10, while São
  // Paulo lies in the wanted Brazil and earns the full 5.
  EXPECT_EQ(hybrid.fitScore(Rated("Engineer", "", "São Paulo", "remote")), 6 + 5);
  EXPECT_EQ(hybrid.fitScore(Rated("Engineer", "", "Berlin, Germany", "hybrid")), 10 + 0);
  // "Anywhere" names no place, so judge decides nothing and the neutral 2 points stand, where
  // Berlin above got 0.
  EXPECT_EQ(hybrid.fitScore(Rated("Engineer", "", "Anywhere", "hybrid")), 10 + 2);
}

TEST(Relevance, RecencyScore) {
  base::Time now = base::Date(2024, 6, 1, 12, 0, 0, 0, base::Location::UTC());
  auto daysAgo = [&](int64_t d) { return now.Add(-base::Hour * (24 * d)); };
  // The pairs sit on both sides of the steps: 3 and 4, 9 and 10, 15 and 16, 45 and 46, 57 and 58.
  // The -5 is a posting dated in the future.
  const std::pair<int64_t, int64_t> cases[] = {
      {-5, 10}, {0, 10}, {3, 10}, {4, 9}, {9, 9}, {10, 8}, {15, 8}, {16, 7},
      {45, 3},  {46, 2}, {57, 1}, {58, 0}, {400, 0},
  };
  for (const auto& [days, points] : cases)
    EXPECT_EQ(recencyScore(daysAgo(days), now), points) << days;
  EXPECT_EQ(recencyScore(now.Add(-base::Hour * 95), now), 10);  // 3 days 23 hours
  EXPECT_EQ(recencyScore(base::Time(), now), 3);
  EXPECT_EQ(recencyScore(now, base::Time()), 3);
}

TEST(Relevance, ScoreSumsAndCaps) {
  base::Time now = base::Date(2024, 6, 1, 12, 0, 0, 0, base::Location::UTC());
  Relevance r = Scorer({"Data Engineer"}, {"SQL", "Python", "Spark", "Airflow"}, "remote",
                       {"Brazil"});
  // Every part is at its maximum: 45 + 30 + 15 + 10 makes exactly 100. The skill words in the
  // title do not dilute the role points, because the share is taken of the role's tokens and not
  // of the title's.
  jobs::Job best = Rated("Senior Data Engineer SQL Python Spark Airflow", "", "Remote - Brazil",
                           "remote");
  best.PostedAt = now;
  EXPECT_EQ(r.roleScore(best.Title), 45);
  EXPECT_EQ(r.skillScore(best), 30);
  EXPECT_EQ(r.fitScore(best), 15);
  EXPECT_EQ(r.Score(best, now), 100);
  jobs::Job plain = Rated("Nurse");
  // Nothing matches, yet missing data still gives 9: 4 for the unknown mode, 2 for the undecided
  // place and 3 for the zero posting time.
  EXPECT_EQ(r.Score(plain, now), 0 + 0 + 4 + 2 + 3);
}

}  // namespace
}  // namespace kestrova::ats
