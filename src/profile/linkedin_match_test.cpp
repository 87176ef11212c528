/*
 * Checks the employer, word-splitting and period tests on small literal inputs, then the role
 * lookup that combines them. The larger tests loop over a table of cases and stream the inputs or
 * the case name, so a failing row can be told from its neighbours. Many rows sit just either side
 * of a boundary, such as a month inside or outside a span.
 */
#include "profile/linkedin_match.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrova::profile {
namespace {

TEST(SimilarCompany, SameEmployer) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Nova Bank", "Novabank", true},
      {"Acme", "Acmeco", false},
      {"Acme", "Acme Corp", true},
      {"North Star / Polaris Labs", "Polaris Labs", true},
      {"Freelance", "Freelance", false},
      {"Self-employed", "Self employed", false},
      {"Stealth Startup", "Stealth Startup", false},
      {"Café Três", "cafe tres s.a.", true},
      {"CAFÉ", "cafe", true},  // lower-cased before folding
      {"", "Acme", false},
      {"  / | ", "Acme", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(similarCompany(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST(CompanyNames, SplitsNamesAndWords) {
  EXPECT_EQ(companyNames("Acme Ltda. / Acme Labs"),
            (std::vector<std::vector<std::string>>{{"acme", "ltda"}, {"acme", "labs"}}));
  // Only the 24 listed letters fold; å is kept.
  EXPECT_EQ(foldAccent("åçñü"), "åcnu");
}

// The third case joins to "novaba", while the leading runs of the other list are "nova" and
// "novabank": a run has to end where a word ends, so a partial word never leads.
TEST(LeadingWords, WordBoundaries) {
  EXPECT_TRUE(leadingWords({"nova", "bank"}, {"novabank"}));
  EXPECT_TRUE(leadingWords({"novabank"}, {"nova", "bank", "sa"}));
  EXPECT_FALSE(leadingWords({"nova", "ba"}, {"nova", "bank"}));
  EXPECT_FALSE(leadingWords({"consulting"}, {"consulting", "group"}));
  EXPECT_FALSE(leadingWords({}, {}));
}

TEST(Periods, OverlapAndWithin) {
  // The end gives only a year and counts through its December: a role starting 2021-12 still
  // overlaps it, one starting 2022-01 does not.
  Experience ended2021{.Start = "2020-01", .End = "2021"};
  EXPECT_TRUE(periodsOverlap(ended2021, Experience{.Start = "2021-12"}));
  EXPECT_FALSE(periodsOverlap(ended2021, Experience{.Start = "2022-01"}));
  EXPECT_FALSE(periodsOverlap(Experience{.Start = "2022-01"}, ended2021));

  // A start that is no date makes the span unreadable, so both tests answer true whichever side it
  // is on.
  Experience unknown{.Start = "Present"};
  EXPECT_TRUE(periodsOverlap(unknown, ended2021));
  EXPECT_TRUE(periodWithin(unknown, ended2021));
  EXPECT_TRUE(periodWithin(ended2021, unknown));

  Experience open{.Start = "2019-01", .Current = true};
  EXPECT_TRUE(periodWithin(ended2021, open));
  EXPECT_FALSE(periodWithin(open, ended2021));  // open fits only open
  EXPECT_TRUE(periodWithin(Experience{.Start = "2020-05", .Current = true}, open));
  EXPECT_FALSE(periodWithin(Experience{.Start = "2018-12", .End = "2019-06"}, open));
}

TEST(MatchLinkedInRole, WorkedExamples) {
  // Roles 1 and 2 share an employer and overlap from 2019-01 to 2020-12. A LinkedIn role touching
  // that stretch has two candidates and needs the title and the period to decide; one starting
  // 2021-02 has only role 2.
  std::vector<Experience> roles = {
      {.Company = "Globex", .Title = "Engineer", .Start = "2015", .End = "2016"},
      {.Company = "Acme Inc", .Title = "Engineer", .Start = "2018-01", .End = "2020-12"},
      {.Company = "ACME", .Title = "Senior  Engineer", .Start = "2019-01", .Current = true},
  };
  struct Case {
    const char* name;
    Experience li;
    int64_t index;
    bool ambiguous;
  } cases[] = {
      {"no candidate", {.Company = "Initech", .Start = "2019"}, -1, false},
      {"one candidate", {.Company = "Globex", .Title = "Dev", .Start = "2015-06"}, 0, false},
      {"disjoint period", {.Company = "Globex", .Start = "2017"}, -1, false},
      {"only the current role overlaps",
       {.Company = "Acme", .Title = "senior engineer", .Start = "2021-02", .Current = true}, 2, false},
      {"several, one title, not within",
       {.Company = "Acme", .Title = "Engineer", .Start = "2019-06", .End = "2021-03"}, -1, true},
      {"several, one title, within the other",
       {.Company = "Acme", .Title = "Engineer", .Start = "2019-06", .End = "2020-03"}, 1, false},
      {"several, no title", {.Company = "Acme", .Title = "CTO", .Start = "2019-06", .End = "2020"}, -1, true},
  };
  for (const Case& c : cases) {
    LinkedInRoleMatch m = MatchLinkedInRole(roles, c.li);
    EXPECT_EQ(m.index, c.index) << c.name;
    EXPECT_EQ(m.ambiguous, c.ambiguous) << c.name;
  }

  // Both profile roles carry the LinkedIn title: ambiguous.
  roles[2].Title = "Engineer";
  // 2019-06 to 2020-03 lies within both Acme roles, so once the titles agree too, nothing is left
  // to tell them apart.
  LinkedInRoleMatch m =
      MatchLinkedInRole(roles, {.Company = "Acme", .Title = "Engineer", .Start = "2019-06", .End = "2020-03"});
  EXPECT_EQ(m.index, -1);
  EXPECT_TRUE(m.ambiguous);
}

}  // namespace
}  // namespace kestrova::profile
