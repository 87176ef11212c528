#include "profile/matching.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrova::profile {
namespace {

using Ints = std::vector<int64_t>;

TEST(CompanyWords, DropsArticleAndLegalForms) {
  EXPECT_EQ(companyWords("The Acme Co., Ltd."), (std::vector<std::string>{"acme"}));
  EXPECT_EQ(companyWords("Petro Brasil S.A."), (std::vector<std::string>{"petro", "brasil"}));
  EXPECT_EQ(companyWords("Acme Group Inc"), (std::vector<std::string>{"acme"}));
  EXPECT_EQ(companyWords("Group"), (std::vector<std::string>{"group"}));
  EXPECT_EQ(companyWords("The"), (std::vector<std::string>{"the"}));
  // A trailing "s a" goes only with a word before it.
  EXPECT_EQ(companyWords("S.A."), (std::vector<std::string>{"s", "a"}));
}

TEST(CompanySimilarity, Table) {
  struct Case {
    const char* a;
    const char* b;
    double want;
  } cases[] = {
      {"Acme", "The Acme Inc.", 1},
      {"Acme Ltda ME", "ACME", 1},
      {"Natura S.A.", "Natura", 1},
      {"Acme", "Acme Labs", 0.8},
      {"North Star / Polaris", "Polaris", 0.8},  // alternative names
      {"Blue Sky Data", "Blue Ocean Data", 0.5},
      {"", "Acme", 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(companySimilarity(c.a, c.b), c.want) << c.a << " / " << c.b;
  }
}

TEST(TitleWords, AbbreviationsStopWordsAndCuts) {
  EXPECT_EQ(titleWords("Sr. Software Eng."), (std::vector<std::string>{"senio", "softw", "engin"}));
  EXPECT_EQ(titleWords("SWE at the Bank"), (std::vector<std::string>{"softw", "engin", "bank"}));
  EXPECT_EQ(titleWords("Desenvolvedor de Sistemas"), (std::vector<std::string>{"desen", "siste"}));
  EXPECT_DOUBLE_EQ(titleSimilarity("Sr. Software Eng.", "Senior Software Engineer"), 1);
  EXPECT_DOUBLE_EQ(titleSimilarity("Engenheira de Dados", "engenheira  dados!"), 1);
  EXPECT_DOUBLE_EQ(titleSimilarity("Software Engineer", "Senior Software Engineer"), 2.0 / 3);
  EXPECT_DOUBLE_EQ(titleSimilarity("", "Engineer"), 0);
}

TEST(SameStartAndIds, Table) {
  EXPECT_TRUE(sameStart({.Start = "2019"}, {.Start = " 2019-03 "}));
  EXPECT_TRUE(sameStart({.Start = "2019-03"}, {.Start = "2019-03"}));
  EXPECT_FALSE(sameStart({.Start = "2019-03"}, {.Start = "2019-04"}));
  EXPECT_FALSE(sameStart({.Start = "201"}, {.Start = "201"}));
  EXPECT_TRUE(idsAllow({.ID = "1"}, {}));
  EXPECT_FALSE(idsAllow({.ID = "1"}, {.ID = "2"}));
  EXPECT_FALSE(idsAllow({.CompanyID = "c1"}, {.CompanyID = "c2"}));
}

TEST(RoleMatch, Scores) {
  Experience a{.Company = "Acme", .Title = "Engineer", .Start = "2019"};
  Experience b = a;
  b.Company = "Initech";
  b.ID = "x";
  a.ID = "x";
  EXPECT_DOUBLE_EQ(roleMatch(a, b), 10);  // same id, any company
  a.ID = "y";
  EXPECT_DOUBLE_EQ(roleMatch(a, b), 0);  // different ids, not even equal details help
  a.ID.clear();
  b.ID.clear();
  // No company: title-and-start match.
  EXPECT_DOUBLE_EQ(roleMatch(a, b), 2);
  // Company match with a vague title and another start: 0.
  Experience vague{.Company = "Acme Labs", .Title = "Ninja", .Start = "2020", .Current = true};
  EXPECT_DOUBLE_EQ(roleMatch(a, vague), 0);
  // Disjoint periods never match.
  Experience old{.Company = "Acme", .Title = "Engineer", .Start = "2010", .End = "2011"};
  EXPECT_DOUBLE_EQ(roleMatch(a, old), 0);
  // An unreadable start never excludes.
  Experience present{.Company = "Acme", .Title = "Engineer", .Start = "Present"};
  EXPECT_DOUBLE_EQ(roleMatch(old, present), 2 + 1 + 1);
}

TEST(MatchRoles, OrderFallbackAndIds) {
  // Same score for two candidates: the earlier second-list role wins first.
  std::vector<Experience> a = {{.Company = "Acme", .Title = "Engineer", .Start = "2019"}};
  std::vector<Experience> b = {a[0], a[0]};
  EXPECT_EQ(MatchRoles(a, b), (Ints{0, -1}));
  // For one second-list role, the earlier first-list role.
  EXPECT_EQ(MatchRoles(b, a), (Ints{0}));

  // Fallback: vague title, other start, the only loose candidate both ways.
  std::vector<Experience> have = {{.Company = "Acme", .Title = "Engineer", .Start = "2019", .Current = true}};
  std::vector<Experience> got = {{.Company = "Acme Labs", .Title = "Ninja", .Start = "2020"}};
  EXPECT_EQ(MatchRoles(have, got), (Ints{0}));
  got.push_back({.Company = "Acme", .Title = "Rockstar", .Start = "2021"});
  EXPECT_EQ(MatchRoles(have, got), (Ints{-1, -1}));  // two loose candidates for one role

  // Different ids never pair, not even in the fallback.
  std::vector<Experience> ida = {{.ID = "1", .Company = "Acme", .Start = "2019"}};
  std::vector<Experience> idb = {{.ID = "2", .Company = "Acme", .Start = "2019"}};
  EXPECT_EQ(MatchRoles(ida, idb), (Ints{-1}));
  std::vector<Experience> cida = {{.CompanyID = "c1", .Company = "Acme", .Start = "2019"}};
  std::vector<Experience> cidb = {{.CompanyID = "c2", .Company = "Acme", .Start = "2019"}};
  EXPECT_EQ(MatchRoles(cida, cidb), (Ints{-1}));

  // The better pair is taken even when it is found later.
  std::vector<Experience> two = {{.Company = "Acme", .Title = "Manager", .Start = "2019"},
                                 {.Company = "Acme", .Title = "Senior Engineer", .Start = "2019"}};
  std::vector<Experience> one = {{.Company = "Acme Inc", .Title = "Sr. Engineer", .Start = "2019-04"}};
  EXPECT_EQ(MatchRoles(two, one), (Ints{1}));
}

TEST(MatchEducation, KeysNamesAndLeftover) {
  std::vector<Education> a = {{.School = "Universidade de São Paulo", .Degree = "BSc", .Start = "2010", .End = "2014"},
                              {.School = "MIT", .Degree = "MSc", .Start = "2015", .End = "2017"}};
  std::vector<Education> b = {{.School = "mit", .Degree = "msc"},
                              {.School = "Universidade São Paulo", .Degree = "Bacharelado", .Start = "2011"}};
  EXPECT_EQ(matchEducation(a, b), (Ints{1, 0}));

  // One school left on each side, readable and overlapping: paired.
  std::vector<Education> one_a = {{.School = "USP", .Start = "2010", .End = "2014"}};
  std::vector<Education> one_b = {{.School = "Universidade de São Paulo", .Start = "2012"}};
  EXPECT_EQ(matchEducation(one_a, one_b), (Ints{0}));
  one_b[0].Start = "";
  EXPECT_EQ(matchEducation(one_a, one_b), (Ints{-1}));
}

TEST(MatchTexts, ExactThenWords) {
  std::vector<std::string> a = {"Led migration", "Led migration", "Cut build time 40% by caching artifacts"};
  std::vector<std::string> b = {"led  migration", "Led migration", "Led migration",
                                "Reduced build time by 30% caching the artifacts", "x"};
  // Exact repeats pair one to one; a third copy stays unpaired; the word
  // pass ignores numbers.
  EXPECT_EQ(matchTexts(a, b), (Ints{0, 1, -1, 2, -1}));
  // At most two significant words never pair in the word pass.
  EXPECT_EQ(matchTexts({"Led migrations"}, {"Led migration"}), (Ints{-1}));
}

TEST(Highlights, OverlapTests) {
  HighlightWords x = wordsOf("Cut build time 40% by caching artifacts");
  HighlightWords y = wordsOf("Reduced build time by 30% caching the artifacts");
  EXPECT_TRUE(similarHighlight(x, y));
  EXPECT_FALSE(sameHighlight(x, y));
  EXPECT_DOUBLE_EQ(highlightOverlap(x.stems, y.stems), 0.8);
  EXPECT_DOUBLE_EQ(highlightOverlap({"a", "b"}, {"a", "b"}), 0);
  EXPECT_TRUE(hasHighlight({"nothing here", "Cut build time 40% by caching artifacts"},
                           "Reduced build time by 40% caching the artifacts", sameHighlight));
  EXPECT_FALSE(hasHighlight({}, "anything", similarHighlight));
}

}  // namespace
}  // namespace kestrova::profile
