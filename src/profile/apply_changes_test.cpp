/*
 * Checks ApplyChanges on two kinds of input. The golden fixture loads stored profiles, lets
 * DiffResume produce the change list and applies it whole, rejected or accepted. The other tests
 * build small lists by hand with At, in most cases accept them through AcceptAll, and look at the
 * count together with the resulting profile. Where nothing may change, whole profiles are compared
 * in their JSON form.
 */
#include "profile/apply_changes.h"

#include <gtest/gtest.h>


#include "base/json.h"
#include "profile/test_fixtures.h"
#include "profile/merge.h"

// g++ 12 flags designated initializers that leave members to their defaults,
// which is how these cases are meant to read.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrova::profile {
namespace {

namespace json = base::json;

using testing::Fixture;
using testing::Load;

// Comparing the text covers the serialized fields at once, so an unexpected change outside the
// ones a test names shows up too.
std::string JSON(const Profile& p) { return json::Marshal(p).value(); }

// End stays empty even for a past role, so tests that need one set it themselves.
Experience Role(std::string company, std::string start, bool current,
                std::vector<std::string> highlights = {}, std::vector<std::string> skills = {}) {
  Experience r;
  r.Company = std::move(company);
  r.Title = "Engineer";
  r.Start = std::move(start);
  r.Current = current;
  r.Highlights = std::move(highlights);
  r.Skills = std::move(skills);
  return r;
}

// An index of -1 means no target: entry for changes that belong to no role or school, item for
// those that belong to no highlight.
Change At(std::string_view section, std::string_view field, std::string_view kind, int64_t entry,
          int64_t item = -1) {
  Change c = newChange(section, field, kind);
  c.at.entry = entry;
  c.at.item = item;
  return c;
}

// Gives every change an ID of its position, and returns accepting decisions.
std::vector<Decision> AcceptAll(std::vector<Change>& changes) {
  std::vector<Decision> out;
  for (size_t i = 0; i < changes.size(); ++i) {
    // The IDs are written into the caller's list. Calls of the form ApplyChanges(changes,
    // AcceptAll(changes), working) depend on ApplyChanges taking the list by reference: both
    // arguments are ready before its body runs, so it sees the new IDs whichever argument was
    // evaluated first.
    changes[i].ID = "c" + std::to_string(i);
    out.push_back({.ID = changes[i].ID, .Action = "accept"});
  }
  return out;
}

class ApplyChangesGolden : public ::testing::Test {
 protected:
  Profile current = Load<Profile>("diff_golden/current.json");
  Profile previous = Load<Profile>("diff_golden/previous.json");
  Profile imported = Load<Profile>("diff_golden/imported.json");
  Seen seen = Load<Seen>("diff_golden/seen.json");
  // Must be declared last, because members are initialised in order of declaration and this one
  // reads the four above it.
  std::vector<Change> changes = DiffResume(seen, current, previous, imported);
};

TEST_F(ApplyChangesGolden, RejectingEverythingGivesTheProfileInSortedOrder) {
  Profile working = current;
  // Put the roles out of display order: the result sorts them.
  std::swap(working.Experience[0], working.Experience[1]);
  std::vector<Decision> reject;
  for (const Change& c : changes) reject.push_back({.ID = c.ID, .Action = "reject"});
  // A rejection for each change and no decisions at all must come to the same result.
  for (const auto& decisions : {reject, std::vector<Decision>{}}) {
    auto [out, count] = ApplyChanges(changes, decisions, current);
    EXPECT_EQ(count, 0);
    // Holds because the stored profile already has its roles in display order; the swapped copy
    // below shows that sorting happens even with an empty change list.
    EXPECT_EQ(JSON(out), JSON(current));
    auto [out2, count2] = ApplyChanges({}, decisions, working);
    EXPECT_EQ(count2, 0);
    EXPECT_EQ(out2.Experience[0].Company, "Acme Ltda");
  }
}

TEST_F(ApplyChangesGolden, AcceptingEverythingTakesTheNewResume) {
  const std::string before = JSON(current);
  std::vector<Decision> accept;
  for (const Change& c : changes) accept.push_back({.ID = c.ID, .Action = "accept"});
  auto [out, count] = ApplyChanges(changes, accept, current);
  // Compared with the text taken before the call.
  EXPECT_EQ(JSON(current), before);  // input untouched
  // Every change in a fresh list finds its target, so none may be skipped.
  EXPECT_EQ(count, static_cast<int64_t>(changes.size()));

  EXPECT_EQ(out.Basics.Email, "ana@new.example");
  // An accepted removal of a plain field leaves it empty.
  EXPECT_EQ(out.Basics.Phone, "");
  EXPECT_EQ(out.Basics.Headline, "Backend Engineer");  // the user's own edit stood
  ASSERT_EQ(out.Basics.Links.size(), 2u);
  EXPECT_EQ(out.Basics.Links[1].URL, "https://github.com/ana");
  EXPECT_EQ(out.Basics.Links[1].Label, "GitHub");
  ASSERT_EQ(out.Experience.size(), 2u);  // Globex gone, Initech (current) first
  EXPECT_EQ(out.Experience[0].Company, "Initech");
  EXPECT_EQ(out.Experience[1].Company, "Acme Ltda");
  EXPECT_EQ(out.Experience[1].Highlights,
            (std::vector<std::string>{"Reduced API latency by 40% across all services",
                                      "Led migration to Kubernetes"}));
  EXPECT_EQ(out.Experience[1].Skills, (std::vector<std::string>{"Go", "Kubernetes"}));
  EXPECT_EQ(out.Experience[1].End, "2024-06");
  EXPECT_FALSE(out.Experience[1].Current);
  ASSERT_EQ(out.Education.size(), 2u);
  EXPECT_EQ(out.Education[0].End, "2017");
  EXPECT_EQ(out.Education[1].School, "FGV");
  EXPECT_EQ(out.Skills, (std::vector<std::string>{"Go", "Docker", "Python"}));
  ASSERT_EQ(out.Languages.size(), 3u);
  EXPECT_EQ(out.Languages[0].Level, "Advanced");
  EXPECT_EQ(out.Languages[2].Name, "German");
  EXPECT_EQ(out.Certs, (std::vector<std::string>{"AWS SAA", "CKA"}));

  // Comparing the result with the same résumé again finds nothing more.
  EXPECT_TRUE(DiffResume({}, out, imported, imported).empty());
}

TEST(ApplyChanges, DecisionsAndEdits) {
  Profile working;
  working.Basics.Headline = "Dev";
  working.Experience = {Role("Acme", "2019-01", false)};
  Change headline = At(kSectionBasics, "headline", kChanged, -1);
  // IDs are set by hand here, since the decisions below refer to them by name.
  headline.ID = "h";
  headline.Old = "Dev";
  headline.New = "Developer";
  headline.Editable = true;
  Change dates = At(kSectionExperience, "dates", kChanged, 0);
  dates.ID = "d";
  // The working role starts in 2019-01 and has no end, so an untouched role is {"2019-01", "",
  // false} in the cases and an accepted one carries these dates.
  dates.NewDates = Dates{"2019-02", "2020", false};
  dates.Editable = true;
  const std::vector<Change> changes = {headline, dates};

  // The last case pairs an unknown action on a real change with an accept for an ID that no change
  // has; neither may count or fail.
  struct Case {
    const char* name;
    std::vector<Decision> decisions;
    std::string headline;
    Dates role;
    int64_t count;
  };
  const Case cases[] = {
      {"accept", {{.ID = "h", .Action = "accept"}, {.ID = "d", .Action = "accept"}},
       "Developer", {"2019-02", "2020", false}, 2},
      {"the later decision wins",
       {{.ID = "h", .Action = "accept"}, {.ID = "h", .Action = "reject"}}, "Dev",
       {"2019-01", "", false}, 0},
      {"edit replaces the value, trimmed",
       {{.ID = "h", .Action = "edit", .Value = "  Staff Developer "}}, "Staff Developer",
       {"2019-01", "", false}, 1},
      {"blank edit and date edit without dates do nothing",
       {{.ID = "h", .Action = "edit", .Value = "  "}, {.ID = "d", .Action = "edit"}}, "Dev",
       {"2019-01", "", false}, 0},
      {"edit of dates marked current clears the end",
       {{.ID = "d", .Action = "edit", .Dates = Dates{" 2018-05 ", "2020", true}}}, "Dev",
       {"2018-05", "", true}, 1},
      {"unknown action and unknown id", {{.ID = "h", .Action = "maybe"}, {.ID = "zz", .Action = "accept"}},
       "Dev", {"2019-01", "", false}, 0},
  };
  for (const Case& c : cases) {
    auto [out, count] = ApplyChanges(changes, c.decisions, working);
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(out.Basics.Headline, c.headline) << c.name;
    const Experience& r = out.Experience[0];
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ((Dates{r.Start, r.End, r.Current}), c.role) << c.name;
  }
}

TEST(ApplyChanges, EditOfRoleRemovalRemovesItAndBeatsFieldChanges) {
  Profile working;
  working.Experience = {Role("Acme", "2019", false), Role("Globex", "2015", false)};
  std::vector<Change> changes = {At(kSectionExperience, "role", kRemoved, 1),
                                 At(kSectionExperience, "company", kChanged, 1)};
  // The company change is applied to the role that is about to go. It lands in the copy, since the
  // role is still there during the loop, and disappears with it.
  changes[1].New = "Globex Corp";
  changes[1].Editable = true;
  std::vector<Decision> decisions = AcceptAll(changes);
  decisions[0].Action = "edit";  // not editable: applied as an accept
  decisions[0].Value = "ignored";
  auto [out, count] = ApplyChanges(changes, decisions, working);
  ASSERT_EQ(out.Experience.size(), 1u);
  EXPECT_EQ(out.Experience[0].Company, "Acme");
  // Both changes were taken, so both count, although no trace of the new company name is left.
  EXPECT_EQ(count, 2);
}

TEST(ApplyChanges, AdditionsAlreadyPresentCountButChangeNothing) {
  Profile working;
  working.Skills = {"Go"};
  working.Certs = {"CKA"};
  working.Languages = {{"Inglês", "Fluente"}};
  working.Basics.Links = {{"Site", "https://www.example.com/"}};
  std::vector<Change> changes = {At(kSectionSkills, "skill", kAdded, -1),
                                 At(kSectionSkills, "certification", kAdded, -1),
                                 At(kSectionSkills, "language", kAdded, -1),
                                 At(kSectionBasics, "link", kAdded, -1)};
  changes[0].New = "go";
  changes[1].New = " cka";
  changes[2].New = "English";
  // Must not replace the level "Fluente" of the language that is already there.
  changes[2].Note = "Native";
  changes[3].New = "example.com";
  const std::string before = JSON(working);
  auto [out, count] = ApplyChanges(changes, AcceptAll(changes), working);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(JSON(out), before);
}

TEST(ApplyChanges, TargetsThatNoLongerExistDoNothing) {
  Profile working;
  // One role with one highlight and no schools, so entry 1, item 1, item -1 and school 0 all miss.
  // The remaining changes fail for other reasons: a language key that does not match, a basics
  // field that does not exist and a new role that carries no role.
  working.Experience = {Role("Acme", "2019", false, {"One"})};
  working.Languages = {{"Deutsch", "B2"}};
  std::vector<Change> changes = {
      At(kSectionExperience, "company", kChanged, 1), At(kSectionExperience, "highlight", kChanged, 0, 1),
      At(kSectionExperience, "highlight", kRemoved, 0, -1), At(kSectionEducation, "degree", kAdded, 0),
      At(kSectionEducation, "education", kRemoved, 0), At(kSectionSkills, "languageLevel", kChanged, -1),
      At(kSectionBasics, "website", kChanged, -1), At(kSectionExperience, "role", kAdded, -1)};
  // Gives each change a visible value, so one that did land would alter the JSON.
  for (Change& c : changes) c.New = "X";
  changes[5].scope = "english";  // the name was edited since the list was made
  auto [out, count] = ApplyChanges(changes, AcceptAll(changes), working);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(JSON(out), JSON(working));
}

TEST(ApplyChanges, HighlightEditsKeepTheirPlacesWhateverTheOrder) {
  Profile working;
  working.Experience = {Role("Acme", "2019", false, {"A one", "B two", "C three"}, {"Go", "Kafka"})};
  // Item 2 while item 0 is being removed: the reworded text must still replace "C three" and not
  // slip by one place.
  Change change = At(kSectionExperience, "highlight", kChanged, 0, 2);
  change.New = "C three, reworded";
  Change remove = At(kSectionExperience, "highlight", kRemoved, 0, 0);
  Change add1 = At(kSectionExperience, "highlight", kAdded, 0);
  add1.New = "D four";
  Change add2 = add1;
  // Same norm form as "D four", with other capitals and spacing, so whichever of the two comes
  // first is kept.
  add2.New = "d   FOUR";
  Change add3 = add1;
  add3.New = "b two";  // already there
  Change skill_out = At(kSectionExperience, "roleSkill", kRemoved, 0);
  skill_out.Old = " kafka";
  Change skill_in = At(kSectionExperience, "roleSkill", kAdded, 0);
  skill_in.New = "Rust";
  // The first of two additions with the same norm form is the one kept.
  const std::pair<std::vector<Change>, std::string> orders[] = {
      {{change, remove, add1, add2, add3, skill_out, skill_in}, "D four"},
      {{skill_in, add3, add2, add1, remove, skill_out, change}, "d   FOUR"}};
  // The pair is copied, which gives AcceptAll a list it may write IDs into although orders is
  // const.
  for (auto [changes, added] : orders) {
    auto [out, count] = ApplyChanges(changes, AcceptAll(changes), working);
    // All seven count, including the two additions that leave nothing behind: the second spelling
    // of "D four" and the repeated "b two".
    EXPECT_EQ(count, 7);
    const Experience& r = out.Experience[0];
    // Apart from the spelling of the addition, both orders give one result: survivors in their old
    // order, then the addition.
    EXPECT_EQ(r.Highlights, (std::vector<std::string>{"B two", "C three, reworded", added}));
    EXPECT_EQ(r.Skills, (std::vector<std::string>{"Go", "Rust"}));
  }
}

TEST(ApplyChanges, NewRolesAndSchoolsAreAddedInOrder) {
  Profile working;
  working.Experience = {Role("Old", "2021", false), Role("Older", "2015", false)};
  Education usp;
  usp.School = "USP";
  working.Education = {usp};
  Change role = At(kSectionExperience, "role", kAdded, -1);
  // Written untidily to show the cleaning of a new role: the name is trimmed, " x " is dropped as
  // a repeat of "x", and the empty highlight goes.
  role.Role = Role("  New  ", "2010", true, {"x", " x ", ""});
  // An end on a current role, which the cleaning is expected to clear.
  role.Role->End = "2012";
  Change school = At(kSectionEducation, "education", kAdded, -1);
  Education fgv;
  fgv.School = "FGV";
  school.Education = fgv;
  // Listed after the new school, yet index 0 still means USP: removals go by the old positions and
  // new schools are appended after them.
  Change drop = At(kSectionEducation, "education", kRemoved, 0);
  std::vector<Change> changes = {role, school, drop};
  auto [out, count] = ApplyChanges(changes, AcceptAll(changes), working);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(out.Experience.size(), 3u);
  EXPECT_EQ(out.Experience[0].Company, "New");  // current first
  EXPECT_EQ(out.Experience[0].End, "");
  EXPECT_EQ(out.Experience[0].Highlights, std::vector<std::string>{"x"});
  // The role starting in 2021 comes before the one from 2015, and the new one precedes both
  // despite its start in 2010.
  EXPECT_EQ(out.Experience[1].Company, "Old");
  ASSERT_EQ(out.Education.size(), 1u);
  EXPECT_EQ(out.Education[0].School, "FGV");
}

TEST(ApplyChanges, RemovalsByKey) {
  Profile working;
  working.Basics.Links = {{"Blog", "http://www.Blog.example/"}, {"Site", "site.example"}};
  working.Skills = {"SQL", "Go"};
  working.Languages = {{"Inglês", "Fluente"}, {"Spanish", "Basic"}};
  std::vector<Change> changes = {At(kSectionBasics, "link", kRemoved, -1),
                                 At(kSectionSkills, "skill", kRemoved, -1),
                                 At(kSectionSkills, "language", kRemoved, -1),
                                 At(kSectionBasics, "phone", kRemoved, -1)};
  changes[0].Old = "https://blog.example";
  changes[1].Old = "sql";
  changes[2].Old = "English";
  // The phone removal has neither Old nor New. It works by writing the empty New over the field,
  // so the number here has to be gone afterwards.
  working.Basics.Phone = "123";
  auto [out, count] = ApplyChanges(changes, AcceptAll(changes), working);
  EXPECT_EQ(count, 4);
  ASSERT_EQ(out.Basics.Links.size(), 1u);
  // The label tells which of the two links was kept.
  EXPECT_EQ(out.Basics.Links[0].Label, "Site");
  EXPECT_EQ(out.Skills, std::vector<std::string>{"Go"});
  ASSERT_EQ(out.Languages.size(), 1u);
  EXPECT_EQ(out.Languages[0].Name, "Spanish");
  EXPECT_EQ(out.Basics.Phone, "");
}

TEST(DecisionJSON, Form) {
  Decision d{.ID = "abc", .Action = "accept"};
  // An empty value and missing dates are left out altogether.
  EXPECT_EQ(json::Marshal(d).value(), R"({"id":"abc","action":"accept"})");
  d.Dates = Dates{"2020", "", true};
  d.Value = "v";
  // Inside the dates an empty end is written out, unlike an empty value on the decision itself.
  EXPECT_EQ(json::Marshal(d).value(),
            R"({"id":"abc","action":"accept","value":"v","dates":{"start":"2020","end":"","current":true}})");
}

}  // namespace
}  // namespace kestrova::profile
