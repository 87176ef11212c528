/*
 * Checks the verdict and groups for short Portuguese and English postings, then the order of
 * groups, the reason sentence and the effect of the HideExclusive preference.
 */
#include "ats/text/affirmative.h"

#include <gtest/gtest.h>

namespace kestrova::ats {
namespace {

jobs::Job Posting(std::string_view title, std::string_view description) {
  jobs::Job j;
  j.Title = title;
  j.DescriptionText = description;
  return j;
}

TEST(AffirmativePosting, Verdicts) {
  struct Case {
    const char* title;
    const char* description;
    const char* kind;
    std::vector<std::string> groups;
  };
  const Case cases[] = {
      {"Vaga exclusiva para mulheres - Desenvolvedora", "", "exclusive", {"women"}},
      {"Analista", "Vaga afirmativa para pessoas negras.", "ambiguous", {"black"}},
      {"Analista", "Mulheres são bem-vindas", "inclusive", {"women"}},
      {"Engineer", "This role is exclusively for women. Anyone can apply to our other roles.",
       "exclusive", {"women"}},
      {"Analista", "Vaga exclusiva para mulheres. Todos podem se candidatar.", "ambiguous", {"women"}},
      {"Analista", "Esta vaga não é exclusiva para mulheres", "", {}},
      {"Engineer", "We build software.", "", {}},
      {"Vaga exclusiva para PCD", "Pessoas negras são bem-vindas", "exclusive", {"pcd"}},
  };
  for (const Case& c : cases) {
    auto [kind, groups] = AffirmativePosting(Posting(c.title, c.description));
    EXPECT_EQ(kind, c.kind) << c.title << " / " << c.description;
    EXPECT_EQ(groups, c.groups) << c.title << " / " << c.description;
  }
}

TEST(AffirmativePosting, ReasonsAndVisibility) {
  std::vector<std::string> groups = {"pcd", "women"};
  EXPECT_EQ(reasonAffirmative(groups), "exclusive posting for people with disabilities, women");
  // "x" has index -1, "pcd" 0 and "over50" 5, which gives the expected order.
  EXPECT_EQ(sortedGroups({"over50", "x", "pcd"}), (std::vector<std::string>{"x", "pcd", "over50"}));
  jobs::Job women = Posting("Vaga exclusiva para mulheres", "");
  // The second object is left as constructed, so the test relies on HideExclusive being false by
  // default.
  profile::Preferences hide, show;
  hide.HideExclusive = true;
  EXPECT_EQ(ExclusiveVisibilityReason(women, hide), "exclusive posting for women");
  EXPECT_EQ(ExclusiveVisibilityReason(women, show), "");
  // The posting is exclusive, but "pcd" alone gives no reason here even with hiding on.
  EXPECT_EQ(ExclusiveVisibilityReason(Posting("Vaga exclusiva para PCD", ""), hide), "");
}

}  // namespace
}  // namespace kestrova::ats
