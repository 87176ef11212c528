#include "ats/text/role_suggestions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kestrova::ats {
namespace {

using S = std::vector<std::string>;

// A classifier that knows the listed titles (as cleaned) and records what it
// was asked.
struct Known : Classifier {
  std::set<std::string, std::less<>> titles;
  mutable S asked;
  explicit Known(std::set<std::string, std::less<>> t) : titles(std::move(t)) {}
  std::pair<TitleClass, bool> Class(std::string_view title) const override {
    asked.emplace_back(title);
    if (titles.contains(title)) return {TitleClass{.Families = {"data"}}, true};
    return {TitleClass{}, false};
  }
};

profile::Profile With(std::string headline, S titles = {}) {
  profile::Profile p;
  p.Basics.Headline = std::move(headline);
  for (std::string& t : titles) {
    profile::Experience e;
    e.Title = std::move(t);
    p.Experience.push_back(std::move(e));
  }
  return p;
}

TEST(RoleSuggestions, TitleParts) {
  const std::pair<std::string, S> cases[] = {
      {"Data Scientist | Python, SQL | Mentor", {"Data Scientist ", " Python", " SQL ", " Mentor"}},
      {"Product Manager & Designer", {"Product Manager", "Designer"}},
      {"Sales and", {"Sales", ""}},
      {"Engenheira de Dados e Analista", {"Engenheira de Dados", "Analista"}},
      {"Lead (Platform) \u2013 Acme", {"Lead ", "Platform", "Acme"}},
      {"and more", {"and more"}},  // a joiner at the very start does not split
      {"", {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(titleParts(text), want) << text;
}

TEST(RoleSuggestions, CleanRoleTitle) {
  const std::pair<std::string, std::string> cases[] = {
      {"senior backend engineer at Acme", "Senior backend engineer"},
      {"Engenheira de Dados na Empresa X", "Engenheira de Dados"},
      {"  --C++   developer!! ", "C++ developer"},
      {"at home", "At home"},  // a cut word at the start stays
      {"\u00e9tudes @ Paris", "\u00c9tudes"},
      {"...", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(cleanRoleTitle(text), want) << text;
  EXPECT_EQ(sortedUnique({"b", "a", "b"}), (S{"a", "b"}));
}

TEST(RoleSuggestions, SuggestRoles) {
  Known known({"Data Scientist", "Python", "Mentor", "Product Manager", "Designer",
               "Senior Backend Developer", "Senior Backend Engineer", "Dentist", "Hora",
               "Pianista", "Fifth Engineer"});
  // Only the part holding a role noun is proposed.
  EXPECT_EQ(SuggestRoles(With("Data Scientist | Python, SQL | Mentor"), 4, &known),
            S{"Data Scientist"});
  EXPECT_EQ(SuggestRoles(With("Product Manager & Designer"), 4, &known),
            (S{"Product Manager", "Designer"}));
  // The same tokens are proposed once; occupation endings need three letters before them.
  EXPECT_EQ(SuggestRoles(With("Senior Backend Developer", {"Senior Backend Engineer", "Dentist",
                                                          "Hora", "Pianista"}),
                         4, &known),
            (S{"Senior Backend Developer", "Dentist", "Pianista"}));
  // Seven tokens are never a title; the fifth position is never looked at.
  Known any({"Chief Data Platform Engineering Operations Product Manager", "Fifth Engineer"});
  EXPECT_TRUE(SuggestRoles(With("Chief Data Platform Engineering Operations Product Manager"), 4, &any)
                  .empty());
  EXPECT_TRUE(SuggestRoles(With("", {"a", "b", "c", "d", "Fifth Engineer"}), 4, &any).empty());
  // The first n of more.
  Known many({"Data Engineer", "Data Analyst", "Product Designer", "Data Scientist",
              "Tech Lead", "Product Owner"});
  EXPECT_EQ(SuggestRoles(With("Data Engineer | Data Analyst | Product Designer | Data Scientist | "
                              "Tech Lead | Product Owner"),
                         4, &many),
            (S{"Data Engineer", "Data Analyst", "Product Designer", "Data Scientist"}));
  // Without a classifier nothing is proposed (and nothing asked).
  EXPECT_TRUE(SuggestRoles(With("Data Scientist"), 4, nullptr).empty());
  // The classifier is asked about the cleaned title.
  Known rec({});
  (void)SuggestRoles(With("data engineer at Acme"), 4, &rec);  // only what was asked matters here
  EXPECT_EQ(rec.asked, S{"Data engineer"});
}

}  // namespace
}  // namespace kestrova::ats
