#include "profile/merge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/json.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrova::profile {

// A stored scene: the layers and the seen record the shell would merge.
struct MergeScene {
  Layers layers;
  Seen seen;
};
KESTROVA_JSON(MergeScene, M("layers", &Self::layers), M("seen", &Self::seen))

namespace {

namespace json = base::json;
using Strings = std::vector<std::string>;

MergeScene Scene(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_TESTDATA) + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  MergeScene scene;
  base::Status st = json::Unmarshal(ss.str(), scene);
  EXPECT_TRUE(st.has_value()) << name << ": " << st.error().Message();
  return scene;
}

TEST(Merge, NoLayersIsNew) {
  EXPECT_EQ(json::Marshal(Merge({}, {})).value(), json::Marshal(New()).value());
  // Seen alone changes nothing.
  EXPECT_EQ(json::Marshal(Merge({}, {{"resume", {"skill:go"}}})).value(), json::Marshal(New()).value());
}

TEST(Merge, RemovedItemsStayRemovedWhileAUserLayerExists) {
  const MergeScene scene = Scene("merge_removed_items.json");
  const std::string layers_before = json::Marshal(scene.layers).value();
  Profile p = Merge(scene.layers, scene.seen);
  EXPECT_EQ(json::Marshal(scene.layers).value(), layers_before);  // inputs untouched

  // The user's name wins; blanks fill from the résumé, trimmed; a seen
  // headline from LinkedIn does not come back, the résumé's fresh one does.
  EXPECT_EQ(p.Basics.Name, "Ana Souza");
  EXPECT_EQ(p.Basics.Email, "ana@example.com");
  EXPECT_EQ(p.Basics.Headline, "Backend engineer");
  ASSERT_EQ(p.Basics.Links.size(), 1u);  // the same URL in another case is one link
  EXPECT_EQ(p.Basics.Links[0].Label, "Blog");

  // The deleted Globex role stays out; the user's Acme role, although the
  // LinkedIn role's own key is seen, still gains its ids, new highlights
  // (not the reworded repeat) and new skills; Location is not filled.
  ASSERT_EQ(p.Experience.size(), 1u);
  const Experience& acme = p.Experience[0];
  EXPECT_EQ(acme.Company, "Acme");
  EXPECT_EQ(acme.Title, "Senior Engineer");
  EXPECT_EQ(acme.ID, "li-1");
  EXPECT_EQ(acme.CompanyID, "co-9");
  EXPECT_EQ(acme.Location, "");
  EXPECT_EQ(acme.Highlights, (Strings{"Cut build time 40% by caching artifacts", "Mentored four engineers"}));
  EXPECT_EQ(acme.Skills, (Strings{"Go", "Terraform"}));

  // A skill seen under any source does not come back.
  EXPECT_EQ(p.Skills, (Strings{"Go", "Kubernetes"}));

  // Preferences, answers and automation are the user's, whole.
  EXPECT_EQ(p.Preferences.WorkMode, "");
  EXPECT_EQ(p.Preferences.SalaryCurrency, "");
  EXPECT_EQ(p.Preferences.SalaryMin, 0);
  EXPECT_EQ(p.Preferences.TargetRoles, Strings{"Staff Engineer"});
  ASSERT_EQ(p.Answers.size(), 1u);
  EXPECT_EQ(p.Answers[0].Answer, "30 days");
  Automation want;
  want.DailyApplyCap = 5;  // no field-by-field defaults
  EXPECT_EQ(p.Automation, want);
  EXPECT_EQ(p.Version, 1);
}

TEST(Merge, WithoutAUserLayerSeenHoldsNothingBack) {
  MergeScene scene = Scene("merge_removed_items.json");
  scene.layers.erase("user");
  Profile p = Merge(scene.layers, scene.seen);
  EXPECT_EQ(p.Basics.Name, "Ana M. Souza");
  EXPECT_EQ(p.Basics.Headline, "Backend engineer");
  EXPECT_EQ(p.Skills, (Strings{"COBOL", "Kubernetes"}));
  ASSERT_EQ(p.Experience.size(), 2u);
  EXPECT_EQ(p.Experience[0].Company, "ACME Inc.");
  EXPECT_EQ(p.Experience[1].Company, "Globex");
  // Defaults apply; imported layers never set preferences or automation.
  EXPECT_EQ(p.Preferences.WorkMode, "any");
  EXPECT_EQ(p.Preferences.SalaryMin, 0);
  EXPECT_EQ(p.Automation, Automation::Defaults());
}

TEST(Merge, ZeroAutomationGivesDefaults) {
  Profile user;
  user.Preferences.WorkMode = "remote";
  Profile p = Merge({{"user", user}}, {});
  EXPECT_EQ(p.Automation, Automation::Defaults());
  EXPECT_EQ(p.Preferences.WorkMode, "remote");
}

TEST(Merge, RolesFromLayers) {
  Profile user;
  user.Experience = {{.Company = "Acme", .Title = "Engineer", .Start = "2019"},
                     {.Company = "Initech", .Title = "Dev", .Start = "2016", .Current = true}};
  Profile resume;
  resume.Experience = {
      // Same role: fills Start only when blank; takes End/Current because
      // the result role has no end and is not current.
      {.Company = "ACME Ltd", .Title = "Engineer", .Location = "Lisbon", .Start = "2019-04", .End = "2021-02"},
      // Matches the current Initech role: its end is not taken.
      {.Company = "Initech", .Title = "Developer", .Start = "2016", .End = "2018"},
      // New, trimmed.
      {.Company = "  Globex ", .Title = " Analyst ", .Start = "2022-01", .Highlights = {"a", "A "}},
  };
  Profile p = Merge({{"user", user}, {"resume", resume}}, {});
  ASSERT_EQ(p.Experience.size(), 3u);
  // Current first, then later starts first.
  EXPECT_EQ(p.Experience[0].Company, "Initech");
  EXPECT_TRUE(p.Experience[0].Current);
  EXPECT_EQ(p.Experience[0].End, "");
  EXPECT_EQ(p.Experience[1].Company, "Globex");
  EXPECT_EQ(p.Experience[1].Title, "Analyst");
  EXPECT_EQ(p.Experience[1].Highlights, (Strings{"a"}));  // collapsed within the layer
  EXPECT_EQ(p.Experience[2].Company, "Acme");
  EXPECT_EQ(p.Experience[2].Start, "2019");
  EXPECT_EQ(p.Experience[2].Location, "Lisbon");
  EXPECT_EQ(p.Experience[2].End, "2021-02");
}

TEST(Merge, TwoLinkedInRolesWithOneIdCollapse) {
  Profile li;
  li.Experience = {{.ID = "9", .CompanyID = "c", .Company = "Acme", .Title = "Dev", .Start = "2020",
                    .Highlights = {"Built the API"}, .Skills = {"Go"}},
                   {.ID = "9", .CompanyID = "c", .Company = "Acme Corp", .Title = "Developer", .Start = "2021",
                    .Highlights = {"Built the API", "Ran on-call"}, .Skills = {"go", "SQL"}}};
  Profile p = Merge({{"linkedin", li}}, {});
  ASSERT_EQ(p.Experience.size(), 1u);
  EXPECT_EQ(p.Experience[0].Title, "Dev");
  EXPECT_EQ(p.Experience[0].Highlights, (Strings{"Built the API", "Ran on-call"}));
  EXPECT_EQ(p.Experience[0].Skills, (Strings{"Go", "SQL"}));
}

TEST(Merge, LanguagesSchoolsAndCerts) {
  Profile user;
  user.Languages = {{.Name = "English", .Level = "Fluent"}};
  user.Education = {{.School = "Universidade de São Paulo", .Degree = "Bacharelado", .Start = "2010"}};
  user.Certs = {"CKA"};
  Profile resume;
  resume.Languages = {{.Name = "english", .Level = "Native"}, {.Name = " ", .Level = "x"},
                      {.Name = "Português", .Level = "Nativo"}};
  resume.Education = {{.School = "USP", .Degree = "BSc", .Field = "Computer Science", .End = "2014"},
                      {.School = "USP", .Degree = "BSc"},  // a repeat of the entry before
                      {.School = "MIT", .Degree = "MSc", .Start = "2015"}};
  resume.Certs = {" cka ", "AWS SA"};
  Profile p = Merge({{"user", user}, {"resume", resume}}, {{"resume", {"education:mit|msc"}}});
  ASSERT_EQ(p.Languages.size(), 2u);
  EXPECT_EQ(p.Languages[0].Level, "Fluent");
  EXPECT_EQ(p.Languages[1].Name, "Português");
  ASSERT_EQ(p.Education.size(), 1u);  // MIT was seen and removed
  EXPECT_EQ(p.Education[0].School, "Universidade de São Paulo");
  EXPECT_EQ(p.Education[0].Degree, "Bacharelado");
  EXPECT_EQ(p.Education[0].Field, "Computer Science");
  EXPECT_EQ(p.Education[0].End, "2014");
  EXPECT_EQ(p.Certs, (Strings{"CKA", "AWS SA"}));
}

TEST(Merge, LoneUserLayerIsTidied) {
  Profile user;
  user.Basics.Name = "  Ana ";
  user.Experience = {{.Company = "Acme", .Title = "Dev", .Start = "2019", .Highlights = {" x "}},
                     {.Company = "acme", .Title = "DEV", .Start = "2019", .Highlights = {"X", "y"}}};
  user.Skills = {"Go", " go", ""};
  Profile p = Merge({{"user", user}}, {});
  EXPECT_EQ(p.Basics.Name, "Ana");
  ASSERT_EQ(p.Experience.size(), 1u);
  EXPECT_EQ(p.Experience[0].Highlights, (Strings{"x", "y"}));
  EXPECT_EQ(p.Skills, Strings{"Go"});
}

TEST(Helpers, FillUnionAndSort) {
  std::string field = "  ";
  fill(field, "  v ");
  EXPECT_EQ(field, "v");
  fill(field, "w");
  EXPECT_EQ(field, "v");

  std::set<std::string, std::less<>> held{"skill:go"};
  layer l{&held};
  std::string name;
  fill(l, name, "Go", "skill:");
  EXPECT_EQ(name, "");
  EXPECT_EQ(union_(l, {"go", "go"}, {" Rust", "GO", "rust", ""}, "skill:"), (Strings{"go", "go", "Rust"}));

  std::vector<Experience> roles = {{.Title = "a", .Start = ""},       {.Title = "b", .Start = "2020"},
                                   {.Title = "c", .Start = "2020-05"}, {.Title = "d", .Start = "2021-03"},
                                   {.Title = "e", .Start = "2010", .Current = true},
                                   {.Title = "f", .Start = "2020"}};
  sortExperience(roles);
  std::string order;
  for (const Experience& r : roles) order += r.Title;
  EXPECT_EQ(order, "edcbfa");
}

TEST(Helpers, UnionHighlightsDropsRewordedRepeats) {
  Strings have = {"Cut build time 40% by caching artifacts"};
  Strings got = unionHighlights({}, have,
                                {"Reduced build time by 40% caching the artifacts",
                                 "Reduced build time by 30% caching the artifacts", " cut build time 40% by caching artifacts"});
  EXPECT_EQ(got, (Strings{"Cut build time 40% by caching artifacts", "Reduced build time by 30% caching the artifacts"}));
}

}  // namespace
}  // namespace kestrova::profile
