/*
 * Checks how entries are scored, filtered, ordered and cut to a limit, using small hand-made
 * achievements. A table feeds scoreFor one rule per row, and the later tests run Select on lists
 * whose scores follow from those same rules. Order is checked by comparing ID lists, so a wrong
 * position fails just as a missing entry does. Each test builds its own data and depends on no
 * other.
 */
#include "bank/select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/job.h"

namespace kestrova::bank {

// Failures show the entry's JSON.
inline void PrintTo(const Achievement& a, std::ostream* os) {
  // Marshal can fail; the error message is then printed in place of the JSON.
  auto text = base::json::Marshal(a);
  *os << (text ? *text : text.error().Message());
}
namespace {

std::vector<std::string> IDs(const std::vector<Achievement>& list) {
  std::vector<std::string> out;
  for (const Achievement& a : list) out.push_back(a.ID);
  return out;
}

TEST(SelectTest, Scores) {
  struct Case {
    std::string name;
    std::string query;
    Achievement entry;
    // The exact score, so rows below Select's threshold of 2 can be checked too.
    int64_t want;
  };
  const std::string k8s = "Senior Kubernetes engineer";
  // In the first row the tech item gives 3, and the stems "kuber" and "engin" give 1 each, making
  // 5. In the row with plus, hash and dots, three items match for 9, while "C" and "net" miss
  // because "c++", "c#" and "asp.net" are whole words. In the numbers row only "costs" counts, and
  // only once.
  const std::vector<Case> cases = {
      {"tech plus two shared stems", k8s,
       {.Result = "Ran kubernetes clusters for engineering", .Tech = {"Kubernetes"}}, 5},
      {"one shared stem only", k8s, {.Result = "engineering things"}, 1},
      {"one shared skill", k8s, {.Skills = {"kubernetes"}}, 2},
      {"phrase across punctuation", "Machine-Learning pipelines",
       {.Skills = {"machine learning"}}, 2},
      {"phrase in the wrong order", "learning machine", {.Skills = {"machine learning"}}, 0},
      {"phrase inside a word does not match", "kubernetesish", {.Tech = {"kubernetes"}}, 0},
      {"tech and skill count apart", "We use Go daily", {.Skills = {"Go", " go "}, .Tech = {"go", "GO"}}, 5},
      {"role types and domain", "Backend developer in fintech",
       {.Skills = {"backend"}, .Domain = " Fintech ", .RoleTypes = {"Backend"}}, 4},
      {"names with plus, hash and inner dots", "Experience with ASP.NET, C++ and C#.",
       {.Tech = {"asp.net", "C++", "c#", "C", "net"}}, 9},
      {"numbers add nothing", "cut 40% of 1,200 costs",
       {.Result = "40% 1,200 40 costs, costs"}, 1},
      {"stop words add nothing", "the team work with experience",
       {.Title = "The team work with experience"}, 0},
      {"stems seen once", "platform migration",
       {.Title = "Platform migration", .Action = "platforms migrated platformy"}, 2},
      {"word matches are capped at six", "alpha bravo charlie delta echoes foxtrot golf hotel",
       {.Title = "alpha bravo charlie delta", .Result = "echoes foxtrot golf hotel"}, 6},
      {"cap does not limit phrases", "alpha bravo charlie delta echoes foxtrot golf hotel",
       {.Title = "alpha bravo charlie delta", .Result = "echoes foxtrot golf hotel",
        .Tech = {"golf"}}, 9},
      {"non-Latin words", "Инженер Kubernetes", {.Result = "инженерия"}, 1},
      {"empty query", "", {.Title = "Anything", .Tech = {"Go"}}, 0},
  };
  for (const Case& c : cases) {
    // The row's name is added to the message because all rows share this line; a failure does not
    // stop the rows after it.
    EXPECT_EQ(scoreFor(c.entry, c.query), c.want) << c.name;
  }
}

TEST(SelectTest, KeepsEntriesScoringTwoOrMore) {
  // These score 1 (the stem "engin"), 2 (one skill) and 0, so the middle entry sits exactly on the
  // threshold.
  std::vector<Achievement> entries = {
      {.ID = "stem-only", .Result = "engineering"},
      {.ID = "skill", .Skills = {"Kubernetes"}},
      {.ID = "nothing", .Title = "Baking bread"},
  };
  // The limit exceeds the number of entries, so only the score can remove one.
  EXPECT_EQ(IDs(Select(entries, "Senior Kubernetes engineer", 10)),
            std::vector<std::string>{"skill"});
}

TEST(SelectTest, OrderAndTies) {
  // Text that fails to parse gives a default Time instead of stopping the test.
  auto at = [](std::string_view text) { return base::ParseRFC3339(text).value_or(base::Time()); };
  const std::vector<Metric> m = {{"40", "%", "p95"}};
  // Every entry matches the query "go" through one tech item (3 points)
  // unless it has more.
  std::vector<Achievement> entries = {
      {.ID = "no-metrics", .Tech = {"go"}, .End = "2025-01"},
      {.ID = "ends-2023-11", .Metrics = m, .Tech = {"go"}, .End = "2023-11"},
      {.ID = "no-dates", .Metrics = m, .Tech = {"go"}},
      {.ID = "start-2024", .Metrics = m, .Tech = {"go"}, .Start = "2024"},
      {.ID = "ends-2024-03", .Metrics = m, .Tech = {"go"}, .Start = "2020", .End = "2024-03"},
      {.ID = "higher-score", .Skills = {"go"}, .Tech = {"go"}},
      {.ID = "same-older", .Metrics = m, .Tech = {"go"}, .End = "2022-01",
       .UpdatedAt = at("2024-01-01T00:00:00Z")},
      {.ID = "same-newer", .Metrics = m, .Tech = {"go"}, .End = "2022-01",
       .UpdatedAt = at("2024-06-01T00:00:00Z")},
      {.ID = "twin-a", .Metrics = m, .Tech = {"go"}, .End = "2021-01"},
      {.ID = "twin-b", .Metrics = m, .Tech = {"go"}, .End = "2021-01"},
  };
  // "higher-score" leads with 3 + 2 = 5 although it has no metrics. The eight entries with metrics
  // follow by date, where "start-2024" uses its start and "ends-2024-03" ignores its 2020 start.
  // The 2022-01 pair is split by update time, the twins keep their given order, and "no-dates"
  // ends the group. "no-metrics" is last despite having the latest date.
  EXPECT_EQ(IDs(Select(entries, "go", 100)),
            (std::vector<std::string>{"higher-score", "ends-2024-03", "start-2024", "ends-2023-11",
                                      "same-newer", "same-older", "twin-a", "twin-b", "no-dates",
                                      "no-metrics"}));
}

TEST(SelectTest, Limits) {
  std::vector<Achievement> entries;
  for (int i = 0; i < 10; ++i) {
    // All ten tie at 3 points, so the end date alone orders them. A single digit keeps text order
    // equal to number order, with "2020-09" on top.
    entries.push_back({.ID = "e" + std::to_string(i), .Tech = {"rust"}, .End = "2020-0" + std::to_string(i)});
  }
  EXPECT_EQ(IDs(Select(entries, "Rust developer", 3)), (std::vector<std::string>{"e9", "e8", "e7"}));
  EXPECT_EQ(Select(entries, "Rust developer", 10).size(), 10u);
  // A limit above the number of matches returns them all, with no padding.
  EXPECT_EQ(Select(entries, "Rust developer", 50).size(), 10u);
  EXPECT_TRUE(Select(entries, "Rust developer", 0).empty());
  // A negative limit must give an empty result, not wrap round to a large unsigned count.
  EXPECT_TRUE(Select(entries, "Rust developer", -1).empty());
  EXPECT_TRUE(Select({}, "Rust developer", 5).empty());
}

TEST(SelectTest, JobText) {
  jobs::Job job;
  job.Title = "Backend Engineer";
  job.Department = "Platform";
  job.DescriptionText = "Build services in Go.";
  EXPECT_EQ(JobText(job), "Backend Engineer\nBackend Engineer\nPlatform\nBuild services in Go.");

  // Listed worst first, so the expected result needs a real sort. "plat" matches the department
  // for 2 points; "go" matches the description for 3, where the full stop after "Go" is trimmed.
  std::vector<Achievement> entries = {{.ID = "plat", .Skills = {"platform"}},
                                      {.ID = "go", .Tech = {"go"}}};
  EXPECT_EQ(IDs(Select(entries, JobText(job), 5)), (std::vector<std::string>{"go", "plat"}));
}

}  // namespace
}  // namespace kestrova::bank
