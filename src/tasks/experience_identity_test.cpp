/*
 * Pins the exact text that is hashed into an experience key, then follows edits through binding
 * and resolving. The expected keys are built from literal JSON arrays, so a change in item order
 * or escaping fails here. Roles from one small helper serve as the profile, and single fields are
 * altered to show what breaks a match.
 */
#include "tasks/experience_identity.h"

#include <gtest/gtest.h>

#include "base/hash.h"
#include "base/json.h"

namespace kestrova::tasks {
namespace {

// Leaves ID and CompanyID empty and does not set Current, so a key of this role uses the
// seven-item array unless a test sets an id.
profile::Experience Role(std::string company, std::string title) {
  profile::Experience e;
  e.Company = std::move(company);
  e.Title = std::move(title);
  e.Location = "Remote";
  e.Start = "2020-01";
  e.End = "2022-06";
  e.Highlights = {"Shipped <things>"};
  e.Skills = {"Go"};
  return e;
}

TEST(ExperienceKeyTest, DigestOfTheIdentityArray) {
  profile::Experience r = Role("Acme & Co", "Engineer");
  // The empty company id still takes its place as the first item, and the ampersand is hashed in
  // its escaped form.
  EXPECT_EQ(ExperienceKey(r),
            base::Sha256Hex(R"(["","Acme \u0026 Co","Engineer","Remote","2020-01","2022-06",false])"));
  r.Current = true;
  // An emptied end date stays in the array as an empty string, so the items after it do not shift.
  r.End.clear();
  r.CompanyID = "c9";
  EXPECT_EQ(ExperienceKey(r), base::Sha256Hex(R"(["c9","Acme \u0026 Co","Engineer","Remote","2020-01","",true])"));

  profile::Experience with_id = Role("Acme", "Engineer");
  with_id.ID = "r1";
  with_id.CompanyID = "c1";
  EXPECT_EQ(ExperienceKey(with_id), base::Sha256Hex(R"(["source","r1","c1"])"));
  // With an id, nothing else of the role counts.
  with_id.Title = "Lead";
  with_id.Start = "2019";
  // Title and start changed, yet the digest is the same as before, because a role with an id is
  // hashed from the marker, its id and its company id alone.
  EXPECT_EQ(ExperienceKey(with_id), base::Sha256Hex(R"(["source","r1","c1"])"));

  std::string key = ExperienceKey(Role("Acme", "Engineer"));
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ExperienceKeyTest, HighlightsAndSkillsDoNotCountEveryOtherFieldDoes) {
  const profile::Experience base_role = Role("Acme", "Engineer");
  const std::string key = ExperienceKey(base_role);
  profile::Experience r = base_role;
  r.Highlights = {"other"};
  r.Skills.clear();
  EXPECT_EQ(ExperienceKey(r), key);

  using Edit = void (*)(profile::Experience&);
  // Each entry changes one field of a fresh copy. The last one sets an id, which switches the key
  // to the three-item array, ["source","r1",""].
  const Edit edits[] = {
      [](profile::Experience& e) { e.CompanyID = "x"; }, [](profile::Experience& e) { e.Company = "Acme2"; },
      [](profile::Experience& e) { e.Title = "Lead"; },  [](profile::Experience& e) { e.Location = "Rio"; },
      [](profile::Experience& e) { e.Start = "2020"; },  [](profile::Experience& e) { e.End = "2022-07"; },
      [](profile::Experience& e) { e.Current = true; },  [](profile::Experience& e) { e.ID = "r1"; },
  };
  for (size_t i = 0; i < std::size(edits); ++i) {
    profile::Experience changed = base_role;
    edits[i](changed);
    EXPECT_NE(ExperienceKey(changed), key) << "edit " << i;
  }
}

TEST(BindExperienceEditsTest, BindsOnlyMatchingIndexAndCompany) {
  std::vector<profile::Experience> roles = {Role("Acme", "Engineer"), Role("Beta", "Lead")};
  std::vector<ExperienceEdit> edits(5);
  edits[0] = {.Index = 1, .Company = "Beta", .Title = "Staff Lead"};
  edits[1] = {.Index = 2, .Company = "Beta"};    // out of range
  edits[2] = {.Index = -1, .Company = "Acme"};   // out of range
  edits[3] = {.Index = 0, .Company = "acme"};    // letter case differs
  // Arrives with an id and a target already filled in. The trailing space in the company makes the
  // comparison fail, so both must come out empty.
  edits[4] = {.ExperienceID = "forged", .Target = Role("Acme", "Engineer"), .Index = 0, .Company = "Acme "};

  BindExperienceEdits(edits, roles);

  EXPECT_EQ(edits[0].ExperienceID, ExperienceKey(roles[1]));
  ASSERT_TRUE(edits[0].Target.has_value());
  // The target holds the role's present title, not the proposed "Staff Lead", which stays in the
  // edit.
  EXPECT_EQ(edits[0].Target->Title, "Lead");
  EXPECT_TRUE(edits[0].Target->Highlights.empty());
  EXPECT_TRUE(edits[0].Target->Skills.empty());
  EXPECT_EQ(roles[1].Highlights.size(), 1u);  // the profile's role keeps its lists
  // Starts at 1 because only the first edit binds; the others fail on index or company.
  for (size_t i = 1; i < edits.size(); ++i) {
    EXPECT_TRUE(edits[i].ExperienceID.empty()) << i;
    EXPECT_FALSE(edits[i].Target.has_value()) << i;
  }
  // An unbound edit is written without its identity members.
  EXPECT_EQ(base::json::Marshal(edits[3]).value(),
            R"({"index":0,"company":"acme","title":"","description":""})");
  // Only the beginning is compared, up to the index. The emptied highlights and skills are written
  // as empty arrays rather than left out.
  std::string bound = base::json::Marshal(edits[0]).value();
  EXPECT_TRUE(bound.starts_with(R"({"experienceId":")" + ExperienceKey(roles[1]) +
                                R"(","target":{"company":"Beta","title":"Lead","location":"Remote",)"
                                R"("start":"2020-01","end":"2022-06","current":false,"highlights":[],)"
                                R"("skills":[]},"index":1,)"))
      << bound;
}

TEST(ResolveExperienceTest, FindsTheOneRoleWithTheBoundKey) {
  std::vector<profile::Experience> roles = {Role("Acme", "Engineer"), Role("Beta", "Lead")};
  std::vector<ExperienceEdit> edits = {{.Index = 1, .Company = "Beta"}};
  BindExperienceEdits(edits, roles);

  // The roles may be reordered and their highlights changed meanwhile.
  std::vector<profile::Experience> later = {roles[1], roles[0]};
  later[0].Highlights = {"new"};
  // The edit still says index 1, but Beta now sits at 0: resolving goes by key and ignores the
  // index.
  auto found = ResolveExperience(later, edits[0]);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Company, "Beta");
  // The result is the current role with its new highlights, not the trimmed target stored in the
  // edit.
  EXPECT_EQ(found->Highlights, std::vector<std::string>{"new"});

  // The title was edited: no longer found.
  later[0].Title = "Head";
  EXPECT_FALSE(ResolveExperience(later, edits[0]));

  // Two identical roles without ids: which one is unknown.
  std::vector<profile::Experience> twins = {roles[1], roles[1]};
  // The first twin matches and is remembered; the second match then ends the search with no
  // result.
  EXPECT_FALSE(ResolveExperience(twins, edits[0]));
}

TEST(ResolveExperienceTest, RefusesUnboundOrTamperedEdits) {
  std::vector<profile::Experience> roles = {Role("Acme", "Engineer")};
  ExperienceEdit none{.Index = 0, .Company = "Acme"};
  EXPECT_FALSE(ResolveExperience(roles, none));

  ExperienceEdit no_id{.Target = roles[0], .Index = 0, .Company = "Acme"};
  // The target equals a role of the profile, but the empty id alone is enough to refuse the edit.
  EXPECT_FALSE(ResolveExperience(roles, no_id));

  // An id that is not the key of its target (a stored edit altered since).
  ExperienceEdit mismatched{.ExperienceID = ExperienceKey(roles[0]), .Target = Role("Acme", "Lead"),
                            .Index = 0, .Company = "Acme"};
  // The id does match a role in the list. It is refused because the target's title "Lead" gives a
  // different key than "Engineer", and that check runs before the search.
  EXPECT_FALSE(ResolveExperience(roles, mismatched));

  ExperienceEdit good{.ExperienceID = ExperienceKey(roles[0]), .Target = roles[0], .Index = 0,
                      .Company = "Acme"};
  // The target here keeps its highlights and skills, which does not matter to the key.
  EXPECT_TRUE(ResolveExperience(roles, good));
}

}  // namespace
}  // namespace kestrova::tasks
