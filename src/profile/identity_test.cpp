/*
 * Pins the scores and pairings of the role and school matching with exact expected values. Most
 * tests run a table of cases through one function and print the failing case; the two matcher
 * tests check whole partner lists, where position is the incoming index, value is the result index
 * and -1 means unmatched. The expected sums are written out term by term, so a changed weight or
 * threshold in identity.cpp shows which term moved.
 */
#include "profile/identity.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrova::profile {
namespace {

using Ints = std::vector<int64_t>;

TEST(ExactRole, Forms) {
  EXPECT_EQ(exactRole({.ID = "7", .CompanyID = "c", .Company = "X"}), "id:7|c");
  // Title and start go through norm, which trims, lower-cases and collapses the double space; the
  // company name is left out once there is a company id.
  EXPECT_EQ(exactRole({.CompanyID = "c", .Company = "X", .Title = " Dev  Lead", .Start = "2020"}),
            "company:c|dev lead|2020");
  EXPECT_EQ(exactRole({.Company = "ACME", .Title = "Dev", .Start = " 2020-01"}), "acme|dev|2020-01");
}

TEST(MergeRoleScore, Table) {
  // No end and no id: the period is open from 2019, and the id shortcut stays out of the table.
  Experience base{.Company = "Acme", .Title = "Software Engineer", .Start = "2019"};
  // The sums read 2 + company + title + start. "Senior Software Engineer" shares two of three
  // words with the base title, hence 2.0 / 3, and "Acme Labs" scores 0.8, exactly the lowest
  // company similarity accepted.
  struct Case {
    const char* name;
    Experience incoming;
    double want;
  } cases[] = {
      {"same exact role", base, 8},
      {"legal form and senior", {.Company = "Acme Inc", .Title = "Senior Software Engineer", .Start = "2019"},
       2 + 1 + 2.0 / 3 + 1},
      {"equal titles under norm", {.Company = "Acme Labs", .Title = "software  engineer", .Start = "2020"},
       2 + 0.8 + 1},
      {"vague title, same start year", {.Company = "ACME", .Title = "Ninja", .Start = "2019-05"}, 2 + 1 + 0 + 1},
      {"vague title, other start", {.Company = "ACME", .Title = "Ninja", .Start = "2020"}, 0},
      {"other company", {.Company = "Initech", .Title = "Software Engineer", .Start = "2019"}, 0},
      {"disjoint periods", {.Company = "Acme", .Title = "Software Engineer", .Start = "2010", .End = "2012"}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(mergeRoleScore(base, c.incoming), c.want) << c.name;
  }
  // Ids decide alone when both are set.
  EXPECT_DOUBLE_EQ(mergeRoleScore({.ID = "1", .Company = "A"}, {.ID = "1", .Company = "B"}), 10);
  // Everything but the id agrees, which would give 8 without ids; different ids still force 0.
  EXPECT_DOUBLE_EQ(mergeRoleScore({.ID = "1", .Company = "A", .Title = "X", .Start = "2019"},
                                  {.ID = "2", .Company = "A", .Title = "X", .Start = "2019"}),
                   0);
}

TEST(MatchMergeRoles, PairsAndSecondChance) {
  std::vector<Experience> result = {{.Company = "Acme", .Title = "Engineer", .Start = "2019", .Current = true},
                                    {.Company = "Globex", .Title = "Analyst", .Start = "2015", .End = "2018"}};
  std::vector<Experience> incoming = {{.Company = "Globex Corp", .Title = "Data Analyst", .Start = "2015-02"},
                                      {.Company = "Acme", .Title = "Ninja", .Start = "2021"}};
  // The second incoming role matches only through the second chance.
  EXPECT_EQ(matchMergeRoles(result, incoming), (Ints{1, 0}));
  // A second loose candidate for the Acme role makes the choice ambiguous, so neither incoming
  // role gets it.
  incoming.push_back({.Company = "Acme Labs", .Title = "Rockstar", .Start = "2022"});
  EXPECT_EQ(matchMergeRoles(result, incoming), (Ints{1, -1, -1}));
  // With nothing merged yet, the list still has one -1 for each incoming role.
  EXPECT_EQ(matchMergeRoles({}, incoming), (Ints{-1, -1, -1}));
  EXPECT_TRUE(matchMergeRoles(result, {}).empty());
}

// "College" against "State College" has only generic words, so it falls through to stems: one
// shared of two is 0.5. "of the" loses all its words and scores 0.
TEST(SchoolSimilarity, Table) {
  struct Case {
    const char* a;
    const char* b;
    double want;
  } cases[] = {
      {"USP", "Universidade de São Paulo", 0.85},
      {"Universidade de São Paulo", "USP", 0.85},
      {"PUC", "PUC Rio", 0.85},
      {"College", "State College", 0.5},
      {"Unicamp", "UNICAMP ", 1},
      {"Uni-Camp", "unicamp", 1},
      {"Instituto Tecnológico de Aeronáutica", "Instituto Tecnologico Aeronautica", 1},
      {"Stanford", "Stanford University", 0.85},  // leading non-generic word
      {"University", "University of Lisbon", 0.5},
      {"", "USP", 0},
      {"of the", "USP", 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(schoolSimilarity(c.a, c.b), c.want) << c.a << " / " << c.b;
  }
  EXPECT_FALSE(isSchoolAcronym({"u"}, {"uni", "x"}));
  // "tech" does occur in the second list, but a generic word is refused before the words are
  // compared.
  EXPECT_FALSE(isSchoolAcronym({"tech"}, {"tech", "x"}));
}

// "M.Sc.", "B.Eng." and "Ph.D." reach the two-word table, since folding turns their dots into
// breaks; "Postdoctoral fellow" is found by substring.
TEST(DegreeLevel, Table) {
  struct Case {
    const char* degree;
    const char* level;
  } cases[] = {
      {"", ""},
      {"Pós-doutorado", "doctorate"},
      {"Postdoctoral fellow", "doctorate"},
      {"Pós-graduação em Gestão", "postgrad"},
      {"Ensino Médio", "high_school"},
      {"Master of Science", "master"},
      {"M.Sc.", "master"},
      {"B.Eng. Computer", "bachelor"},
      {"Ph.D.", "doctorate"},
      {"MBA", "postgrad"},
      {"Bacharelado em Ciência da Computação", "bachelor"},
      {"Tecnólogo", "associate"},
      {"Técnico em Informática", "technical"},
      {"Computer Science", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(degreeLevel(c.degree), c.level) << c.degree;
  // An MBA counts as postgrad, not master.
  EXPECT_FALSE(degreesCompatible("MBA", "Master of Science"));
  EXPECT_TRUE(degreesCompatible("Bachelor", ""));
  EXPECT_TRUE(degreesCompatible("BSc", "Bacharelado"));
}

TEST(MatchMergeEducation, Pairs) {
  // One school under two spellings with different degrees, so the degree level has to keep the
  // entries apart.
  std::vector<Education> result = {{.School = "Universidade de São Paulo", .Degree = "Bacharelado",
                                    .Start = "2010", .End = "2014"},
                                   {.School = "USP", .Degree = "MBA", .Start = "2016", .End = "2017"}};
  std::vector<Education> incoming = {
      {.School = "USP", .Degree = "MBA"},                       // same key, no dates: 10
      {.School = "USP", .Degree = "BSc", .Start = "2011"},      // acronym, compatible
      {.School = "USP", .Degree = "Master of Science", .Start = "2012"},  // incompatible with both
      {.School = "Harvard", .Start = "2010"}};                  // no second chance
  // The BSc goes to the first entry: 0.85 for the acronym, 2011 inside 2010 to 2014, and both
  // degrees at bachelor level.
  EXPECT_EQ(matchMergeEducation(result, incoming), (Ints{1, 0, -1, -1}));
  // A blank school is not matched by key alone.
  EXPECT_EQ(matchMergeEducation({{.Degree = "BSc"}}, {{.Degree = "BSc"}}), (Ints{-1}));
}

}  // namespace
}  // namespace kestrova::profile
