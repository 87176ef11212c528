/*
 * Checks the family tables, the tokenizer for titles, the ranking of family counts, the choice of
 * tag families for a board and the JSON form of the classifier records. The tag tests fill a Board
 * with generated titles and their classes, then hand both to TagFamilies and compare the returned
 * list, order included. The ranking tests skip the board and give TopFamilies counts directly,
 * with a keep predicate and a limit.
 */
#include "ats/text/title_families.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kestrova::ats {
namespace {

using S = std::vector<std::string>;

// Titles "t0", "t1", ... each with the families given, in order.
struct Board {
  S titles;
  TitleClasses classes;
  // Names continue from titles.size(), so later calls never reuse a title: after add(40, ...) the
  // next one is "t40".
  void add(int64_t n, const S& families) {
    for (int64_t i = 0; i < n; ++i) {
      std::string title = "t" + std::to_string(titles.size());
      titles.push_back(title);
      classes[title] = TitleClass{families, false};
    }
  }
};

TEST(TitleFamilyTables, Counts) {
  EXPECT_EQ(familyKeys().size(), 17u);
  // The set drops duplicates, so the same 17 here proves the keys distinct.
  EXPECT_EQ(std::set<std::string_view>(familyKeys().begin(), familyKeys().end()).size(), 17u);
  EXPECT_EQ(familyKeys().front(), "engineering");
  EXPECT_EQ(familyKeys()[5], "sales");
  EXPECT_EQ(familyKeys().back(), "retail_hospitality");
  EXPECT_EQ(familyFillerWords().size(), 27u);
}

TEST(TitleFamilies, FamilyTokens) {
  EXPECT_EQ(FamilyTokens("Head of Data and Analytics"), (S{"head", "data", "analytics"}));
  // Portuguese words come out as English tokens, and neither "de" nor "II" survives.
  EXPECT_EQ(FamilyTokens("Engenheira de Dados II"), (S{"engineer", "data"}));
  EXPECT_EQ(FamilyTokens(""), S{});
}

TEST(TitleFamilies, TopFamiliesOrder) {
  auto all = [](int64_t, int64_t) { return true; };
  EXPECT_EQ(TopFamilies({{"sales", 3}, {"data", 3}}, all, 5), (S{"data", "sales"}));
  // "legal" has a count of 0 and is left out although keep accepts it.
  EXPECT_EQ(TopFamilies({{"sales", 4}, {"data", 3}, {"legal", 0}}, all, 5), (S{"sales", "data"}));
  // An unlisted family sorts before listed ones of the same count.
  EXPECT_EQ(TopFamilies({{"engineering", 2}, {"zeta", 2}, {"alpha", 2}}, all, 5),
            (S{"alpha", "zeta", "engineering"}));
  EXPECT_EQ(TopFamilies({{"data", 3}, {"design", 2}, {"sales", 1}}, all, 2), (S{"data", "design"}));
  // A family failing keep is skipped and the walk goes on.
  auto odd = [](int64_t count, int64_t) { return count % 2 == 1; };
  EXPECT_EQ(TopFamilies({{"data", 4}, {"design", 3}, {"sales", 1}}, odd, 5), (S{"design", "sales"}));
  auto half = [](int64_t count, int64_t max) { return count * 2 >= max; };
  // The second argument of keep is the highest count, here 4: design passes with 2 * 2 >= 4, sales
  // fails with 1 * 2.
  EXPECT_EQ(TopFamilies({{"data", 4}, {"design", 2}, {"sales", 1}}, half, 5), (S{"data", "design"}));
  EXPECT_EQ(TopFamilies({}, all, 5), S{});
  EXPECT_EQ(TopFamilies({{"data", 1}}, all, 0), S{});
}

// Of 50 titles, 8 % is 4. Data has 5 and passes, while design (3) and sales (2) meet the two-title
// minimum but miss the share.
TEST(TitleFamilies, TagFamiliesNeedsEightPercentAndTwoTitles) {
  Board b;
  b.add(40, {"engineering"});
  b.add(5, {"data"});
  b.add(3, {"design"});
  b.add(2, {"sales"});
  EXPECT_EQ(TagFamilies(b.titles, &b.classes), (S{"engineering", "data"}));
}

TEST(TitleFamilies, TagFamiliesFallsBackToTheSingleBest) {
  Board b;
  b.add(1, {"sales"});
  b.add(1, {"design"});
  b.add(1, {"data"});
  // No family reaches two titles, so one is returned alone. All three tie at one title, and data
  // wins although it was added last.
  EXPECT_EQ(TagFamilies(b.titles, &b.classes), S{"data"});
}

TEST(TitleFamilies, TagFamiliesFewTitles) {
  // Under ten titles every shared family passes 8 %; two titles are still needed.
  Board b;
  // Data and engineering tie at 2 of 6 titles; the result puts engineering first, whatever the
  // order within the title.
  b.add(2, {"data", "engineering"});  // a title in two families counts for both
  b.add(2, {"design"});
  b.add(1, {"sales"});
  b.add(1, {});  // unclassified: counts for nothing
  EXPECT_EQ(TagFamilies(b.titles, &b.classes), (S{"engineering", "data", "design"}));
}

TEST(TitleFamilies, TagFamiliesAtMostSix) {
  Board b;
  // Eight families tie with 3 of 24 titles each, so all pass both limits and only the cap of six
  // removes operations and admin.
  for (const char* f : {"legal", "sales", "admin", "data", "design", "product", "marketing",
                        "operations"}) {
    b.add(3, {f});
  }
  S all_sorted = {"data", "design", "product", "marketing", "sales", "legal"};
  EXPECT_EQ(TagFamilies(b.titles, &b.classes), all_sorted);
}

TEST(TitleFamilies, TagFamiliesWithoutAnswers) {
  Board b;
  b.add(3, {"data"});
  EXPECT_EQ(TagFamilies(b.titles, nullptr), S{});
  TitleClasses none;
  // With no class for any title there is nothing to fall back to, so the result is empty rather
  // than a single best family.
  EXPECT_EQ(TagFamilies(b.titles, &none), S{});
  EXPECT_EQ(TagFamilies(S{}, &b.classes), S{});
}

TEST(TitleFamilies, ClassifierFuncAndTitleClasses) {
  ClassifierFunc fn([](std::string_view title) {
    return std::make_pair(TitleClass{{"data"}, title == "ML Engineer"}, true);
  });
  EXPECT_EQ(fn.Class("ML Engineer"), std::make_pair(TitleClass{{"data"}, true}, true));
  TitleClasses classes{{"Nurse", TitleClass{{"healthcare_clinical"}, false}}};
  EXPECT_EQ(classes.Class("Nurse").second, true);
  // Lookup is case-sensitive; a miss gives a default TitleClass with false as the second value.
  EXPECT_EQ(classes.Class("nurse"), std::make_pair(TitleClass{}, false));
}

TEST(TitleFamilies, WireRecords) {
  auto text = base::json::Marshal(TitleClass{{"data", "engineering"}, true});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, R"({"families":["data","engineering"],"software":true})");
  // Default values are omitted when written, and the response below shows that absent fields read
  // back as defaults.
  text = base::json::Marshal(TitleClass{});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "{}");

  text = base::json::Marshal(ClassifyTitlesRequest{{"Nurse", "Data Engineer"}});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, R"({"titles":["Nurse","Data Engineer"]})");

  ClassifyTitlesResponse resp;
  ASSERT_TRUE(base::json::Unmarshal(
                  R"({"classes":[{"families":["healthcare_clinical"]},{"software":true}],"version":"v3"})",
                  resp)
                  .has_value());
  ASSERT_EQ(resp.Classes.size(), 2u);
  EXPECT_EQ(resp.Classes[0], (TitleClass{{"healthcare_clinical"}, false}));
  EXPECT_EQ(resp.Classes[1], (TitleClass{{}, true}));
  EXPECT_EQ(resp.Version, "v3");
}

}  // namespace
}  // namespace kestrova::ats
