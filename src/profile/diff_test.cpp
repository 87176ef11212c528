/*
 * Checks the three-way comparison by building small current, previous and imported profiles,
 * running DiffResume, and matching the result against short text lines. One golden case loads its
 * profiles and expected JSON from fixtures and pins the full list with its order; the others
 * change a few inputs at a time to isolate a single rule. Members the text lines leave out, such
 * as targets, notes and dates, are asserted separately where they matter. Some helpers, among them
 * changeID, linkKey, roleDates and throughPrev, are also called directly.
 */
#include "profile/diff.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>


#include "base/json.h"
#include "profile/test_fixtures.h"
#include "profile/matching.h"
#include "profile/role_diff.h"

// g++ 12 flags designated initializers that leave members to their defaults,
// which is how these cases are meant to read.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrova::profile {
namespace {

namespace json = base::json;

using testing::Fixture;
using testing::Load;

// "section/field/kind old -> new" of each change, for readable failures.
std::vector<std::string> Summary(const std::vector<Change>& changes) {
  // Whole-role and date changes keep their values outside Old and New, so they show up as bare
  // lines such as "experience/dates/changed". IDs, notes and targets are left out as well, and a
  // test that depends on them has to check them itself.
  std::vector<std::string> out;
  for (const Change& c : changes) {
    std::string s = c.Section + "/" + c.Field + "/" + c.Kind;
    if (!c.Old.empty()) s += " " + c.Old;
    if (!c.New.empty()) s += " -> " + c.New;
    out.push_back(s);
  }
  return out;
}

using Lines = std::vector<std::string>;

// Leaves the ID and location empty. Pairing can depend on the ID, so a test that needs one sets it
// afterwards.
Experience diffRole(std::string company, std::string title, std::string start, std::string end,
                bool current, std::vector<std::string> highlights = {},
                std::vector<std::string> skills = {}) {
  Experience r;
  r.Company = std::move(company);
  r.Title = std::move(title);
  r.Start = std::move(start);
  r.End = std::move(end);
  r.Current = current;
  r.Highlights = std::move(highlights);
  r.Skills = std::move(skills);
  return r;
}

TEST(DiffResumeGolden, FullChangeListWithIdsAndOrder) {
  const Profile current = Load<Profile>("diff_golden/current.json");
  const Profile previous = Load<Profile>("diff_golden/previous.json");
  const Profile imported = Load<Profile>("diff_golden/imported.json");
  const Seen seen = Load<Seen>("diff_golden/seen.json");

  std::vector<Change> changes = DiffResume(seen, current, previous, imported);
  auto text = json::Marshal(changes);
  ASSERT_TRUE(text.has_value());
  // Both sides are parsed before comparing, so the layout of the fixture does not matter, while
  // the order of the changes in the array still does. The raw text is printed on failure.
  EXPECT_EQ(json::Value::parse(*text), json::Value::parse(Fixture("diff_golden/changes.json")))
      << *text;

  // The targets are not in the JSON form; pin them here.
  std::vector<std::pair<int64_t, int64_t>> targets;
  // The pairs are entry and item. In the Acme block, {0, 0} and {0, 1} point at single highlights
  // of role 0, while {0, -1} applies to the role as a whole. Additions have no place in the
  // working profile yet, hence {-1, -1} for Initech. Comparing the vectors also pins the count of
  // 19 changes.
  for (const Change& c : changes) targets.emplace_back(c.at.entry, c.at.item);
  const std::vector<std::pair<int64_t, int64_t>> want = {
      {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},                  // basics and links
      {0, -1},  {0, 0},   {0, -1},  {0, 1}, {0, -1}, {0, -1},  // the Acme role
      {-1, -1}, {1, -1},                                       // Initech added, Globex removed
      {0, -1},  {-1, -1},                                      // schools
      {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};       // skills
  EXPECT_EQ(targets, want);
  // The scope is missing from the JSON form too. Index 16 is the third of the five skills entries,
  // which start at 14, and its scope is the languageKey of the language concerned.
  EXPECT_EQ(changes[16].scope, "english");
}

TEST(DiffResume, SameResumeTwiceGivesNothing) {
  const Profile imported = Load<Profile>("diff_golden/imported.json");
  // All three inputs are the same, so every value already equals its imported counterpart and no
  // rule gets as far as proposing something.
  EXPECT_EQ(Summary(DiffResume({}, imported, imported, imported)), Lines{});
  // A first import into an identical working profile has nothing to add either.
  EXPECT_EQ(Summary(DiffResume({}, imported, Profile{}, imported)), Lines{});
}

TEST(DiffResume, UsersOwnEditStandsWhenResumeRepeatsItself) {
  Profile prev;
  prev.Basics.Summary = "Résumé summary";
  prev.Basics.Phone = "111";
  prev.Experience = {diffRole("Acme", "Engineer", "2019-01", "2021-06", false, {}, {"Go"})};
  // The new import equals the previous one, which is what makes the edits below stand: scalar
  // returns "" when previous and imported agree, whatever the working profile holds.
  Profile imp = prev;
  Profile cur = prev;
  cur.Basics.Summary = "My own words";
  cur.Basics.Phone = "222";
  cur.Experience[0].Title = "Platform Engineer";
  cur.Experience[0].Start = "2019-02";
  EXPECT_EQ(Summary(DiffResume({}, cur, prev, imp)), Lines{});

  // Once the résumé says something new, the change is offered.
  imp.Basics.Phone = "333";
  // Only the phone differs from the previous import (current "222", previous "111", imported
  // "333"). The edited summary, title and start date stay silent because the résumé still repeats
  // its old values for them.
  EXPECT_EQ(Summary(DiffResume({}, cur, prev, imp)), Lines{"basics/phone/changed 222 -> 333"});
}

TEST(DiffResume, DroppedValuesAreOfferedForRemovalOnlyWhereItMakesSense) {
  Profile prev;
  prev.Basics.Summary = "Old summary";
  prev.Basics.Phone = "111";
  prev.Basics.Headline = "Engineer";
  Profile cur = prev;
  Profile imp;  // the new résumé states none of them
  // Phone, summary and headline all vanish from the import, and scalar calls each of them removed.
  // The basics pass then lets only contact details through, which leaves the phone.
  EXPECT_EQ(Summary(DiffResume({}, cur, prev, imp)), Lines{"basics/phone/removed 111"});
  // Something the previous résumé never had is not the new résumé's to drop.
  EXPECT_EQ(Summary(DiffResume({}, cur, Profile{}, imp)), Lines{});
}

TEST(DiffResume, DeletedSkillIsNotProposedAgain) {
  Profile prev;
  prev.Skills = {"Go", "Terraform"};
  Profile cur;
  cur.Skills = {"Go"};  // the user removed Terraform after the last import
  Profile imp = prev;
  // Terraform is in the previous import but not in the working profile, which reads as a deletion
  // by the user, so the addition is skipped even with an empty seen record.
  EXPECT_EQ(Summary(DiffResume({}, cur, prev, imp)), Lines{});
  // Without a previous import the seen record keeps it out.
  Seen seen{{"resume", {"skill:terraform"}}};
  EXPECT_EQ(Summary(DiffResume(seen, cur, Profile{}, imp)), Lines{});
  // The control case: with neither a previous import nor a seen key, the same skill is offered, so
  // the two empty results above come from those inputs.
  EXPECT_EQ(Summary(DiffResume({}, cur, Profile{}, imp)), Lines{"skills/skill/added -> Terraform"});
}

TEST(DiffResume, RewordedHighlightIsOneChange) {
  const std::string old_text = "Cut checkout latency by 40% for the payments team";
  const std::string new_text = "Reduced checkout latency by 40% for the payments team";
  Profile cur;
  // The unchanged rota line comes first so that the reworded highlight sits at index 1, and a
  // target that wrongly defaulted to 0 would be caught below.
  cur.Experience = {diffRole("Acme", "Engineer", "2019", "2021", false, {"Ran the on-call rota", old_text})};
  Profile imp = cur;
  imp.Experience[0].Highlights = {"Ran the on-call rota", new_text};
  std::vector<Change> changes = DiffResume({}, cur, Profile{}, imp);
  // One change must come out, not a removal plus an addition, so that the user accepts or rejects
  // the rewording as a whole.
  ASSERT_EQ(Summary(changes), Lines{"experience/highlight/changed " + old_text + " -> " + new_text});
  EXPECT_EQ(changes[0].at.entry, 0);
  EXPECT_EQ(changes[0].at.item, 1);
  EXPECT_TRUE(changes[0].Editable);

  // The previous résumé already said it the new way: the user's wording stands.
  Profile prev = imp;
  EXPECT_EQ(Summary(DiffResume({}, cur, prev, imp)), Lines{});
}

TEST(DiffResume, ChangeIdIgnoresCaseSpacingAndDisplayMembers) {
  // Letter case, the doubled inner space and the spaces at either end disappear under norm, so
  // both calls hash the same bytes.
  EXPECT_EQ(changeID("skills", "skill", "added", "", "", "Machine  Learning"),
            changeID("SKILLS", "skill", " added", "", "", "machine learning "));
  EXPECT_NE(changeID("skills", "skill", "added", "", "", "Go"),
            changeID("skills", "certification", "added", "", "", "Go"));
  // Parts are separated, so moving text between neighbours changes the ID.
  EXPECT_NE(changeID("a", "b", "c", "d", "ef", ""), changeID("a", "b", "c", "d", "e", "f"));

  // Works on a bare differ, without profiles, since add needs only the change itself and the sets
  // of IDs and changes.
  differ d;
  Change a = newChange(kSectionBasics, "link", kAdded);
  a.New = "https://x.example";
  a.Note = "Site";
  Change b = a;
  // The address differs from the first one only in case and outer spaces, and the note, company
  // and target set below are not hashed, so both changes end up with one ID.
  b.New = "  HTTPS://X.example ";
  b.Note = "Other label";
  b.Company = "Acme";
  b.at.entry = 3;
  d.add(a);
  d.add(b);  // same ID: dropped, the first stays
  ASSERT_EQ(d.changes.size(), 1u);
  EXPECT_EQ(d.changes[0].Note, "Site");
  EXPECT_EQ(d.changes[0].ID.size(), 16u);
}

TEST(DiffResume, LinksCompareByNormalisedAddress) {
  Profile prev;
  prev.Basics.Links = {{"Site", "https://www.Example.com/me/"}, {"Old", "https://old.example"}};
  Profile cur = prev;
  Profile imp;
  imp.Basics.Links = {{"Site", "example.com/me"}, {"Bare", "https://www./"}, {"New", "new.example"}};
  EXPECT_EQ(Summary(DiffResume({}, cur, prev, imp)),
            (Lines{"basics/link/added -> new.example", "basics/link/removed https://old.example"}));
  EXPECT_EQ(linkKey("HTTP://www.Example.com/"), "example.com");
  EXPECT_EQ(linkKey("https://"), "");
}

TEST(DiffResume, LanguagesAreRecognisedUnderOtherNames) {
  Profile prev;
  prev.Languages = {{"English", "Fluent"}, {"Klingon", "Basic"}};
  Profile cur;
  // "Inglês", "English" and "english" share one language key, so they pair as a single entry
  // instead of giving a removal and an addition.
  cur.Languages = {{"Inglês", "Fluente"}, {"Klingon", "Basic"}};
  Profile imp;
  imp.Languages = {{"english", "Native"}};
  std::vector<Change> changes = DiffResume({}, cur, prev, imp);
  // For English, the levels are current "Fluente", previous "Fluent" and imported "Native", so the
  // import brings something new. Klingon was in the previous import and is gone from the new one.
  EXPECT_EQ(Summary(changes), (Lines{"skills/languageLevel/changed Fluente -> Native",
                                     "skills/language/removed Klingon"}));
  // The change shows the name as the working profile spells it, not as the import does.
  EXPECT_EQ(changes[0].Language, "Inglês");
  EXPECT_EQ(changes[1].Note, "Basic");
}

TEST(DiffResume, CompanyAndTitleSpelledDifferentlyAreNoChange) {
  Profile cur;
  cur.Experience = {diffRole("Acme Ltda", "Sr. Engineer", "2019-03", "", true)};
  Profile imp;
  imp.Experience = {diffRole("ACME", "sr engineer", "2019", "", true)};
  // The previous profile is empty, so nothing is held back by the rule for repeated values; the
  // empty result comes from the comparison of company, title and dates alone.
  EXPECT_EQ(Summary(DiffResume({}, cur, Profile{}, imp)), Lines{});
}

TEST(DiffResume, RoleDates) {
  struct Case {
    const char* name;
    Experience cur, imp;
    bool changed;
    Dates proposed;
  };
  // A bare year counts as less precise than a year and month that agree with it, so "2019" leaves
  // "2019-03" in place even when the end changes in the same step. A missing end does not close a
  // current role; a stated one does. Where nothing changes, proposed still holds the working
  // dates.
  const Case cases[] = {
      {"year does not replace year and month", diffRole("A", "T", "2019-03", "2020-05", false),
       diffRole("A", "T", "2019", "2020-05", false), false, {"2019-03", "2020-05", false}},
      {"end ends a current role", diffRole("A", "T", "2019-03", "", true),
       diffRole("A", "T", "2019", "2021", false), true, {"2019-03", "2021", false}},
      {"current role stays current", diffRole("A", "T", "2019-03", "", true),
       diffRole("A", "T", "2019-03", "", false), false, {"2019-03", "", true}},
      {"imported current clears the end", diffRole("A", "T", "2019-03", "2020", false),
       diffRole("A", "T", "2019-03", "2020", true), true, {"2019-03", "", true}},
      {"new start", diffRole("A", "T", "2019-03", "2020", false),
       diffRole("A", "T", "2018-11", "2020", false), true, {"2018-11", "2020", false}},
  };
  for (const Case& c : cases) {
    // The null first argument stands for a role without a previous version, so only the working
    // and imported dates decide.
    roleDatesResult r = roleDates(nullptr, c.cur, c.imp);
    EXPECT_EQ(r.changed, c.changed) << c.name;
    EXPECT_EQ(r.proposed, c.proposed) << c.name;
  }
  // The previous résumé gave the same dates: nothing, whatever the user set.
  Experience prev = diffRole("A", "T", "2018-11", "2020", false);
  EXPECT_FALSE(roleDates(&prev, diffRole("A", "T", "2019-03", "2020", false), prev).changed);

  // Empty dates are an addition.
  Profile cur;
  cur.Experience = {diffRole("Acme", "Engineer", "", "", false)};
  Profile imp;
  imp.Experience = {diffRole("Acme", "Engineer", "2019-01", "2020-02", false)};
  std::vector<Change> changes = DiffResume({}, cur, Profile{}, imp);
  ASSERT_EQ(changes.size(), 1u);
  // The role exists on both sides and pairs, so the kind describes the dates, which were empty,
  // and not the role.
  EXPECT_EQ(changes[0].Kind, "added");
  EXPECT_EQ(changes[0].NewDates, (Dates{"2019-01", "2020-02", false}));
}

TEST(DiffResume, RolesAddedAndRemovedThroughThePreviousImport) {
  Profile prev;
  prev.Experience = {diffRole("Initech", "Analyst", "2015-01", "2016-12", false),
                     diffRole("Globex", "Developer", "2017-01", "2018-12", false)};
  Profile cur;
  // The user renamed the Globex role beyond recognition; Initech is untouched.
  cur.Experience = {diffRole("Initech", "Analyst", "2015-01", "2016-12", false),
                    diffRole("Globex", "Developer", "2017-01", "2018-12", false),
                    diffRole("Hooli", "Manager", "2019-01", "", true)};
  Profile imp;
  imp.Experience = {diffRole("Initech", "Analyst", "2015-01", "2016-12", false)};
  std::vector<Change> changes = DiffResume({}, cur, prev, imp);
  // Hooli was never in a résumé: not proposed for removal.
  ASSERT_EQ(Summary(changes), Lines{"experience/role/removed"});
  EXPECT_EQ(changes[0].Company, "Globex");
  EXPECT_EQ(changes[0].at.entry, 1);

  // A role the previous résumé had is not added back.
  Profile cur2;
  cur2.Experience = {};
  // The import still lists both roles, but so did the previous one, so the empty working profile
  // is taken as the user's deletion.
  EXPECT_EQ(Summary(DiffResume({}, cur2, prev, prev)), Lines{});
}

TEST(DiffResume, ThroughPreviousPairing) {
  // The working role and the new one carry different source ids, so they
  // cannot pair directly; the previous version (without ids) ties them.
  Profile prev;
  prev.Experience = {diffRole("Umbrella", "Data Scientist", "2018-01", "2020-01", false, {},
                          {"Python"})};
  Profile cur;
  cur.Experience = {diffRole("Umbrella", "Lead Researcher", "2018-01", "2020-01", false, {},
                         {"Python"})};
  cur.Experience[0].ID = "li-7";
  Profile imp;
  imp.Experience = {diffRole("Umbrella", "Data Scientist II", "2018-02", "2020-01", false, {},
                         {"Python", "R"})};
  imp.Experience[0].ID = "cv-3";
  // Without the previous import the roles do not pair at all.
  std::vector<int64_t> m1 = MatchRoles(cur.Experience, imp.Experience);
  // Confirms the premise of this test: if the two roles paired directly, the changes below would
  // not prove that the previous import links them.
  ASSERT_EQ(m1, std::vector<int64_t>{-1});
  std::vector<Change> changes = DiffResume({}, cur, prev, imp);
  // The title and the start month differ from the previous import, so both are offered, and R is
  // the one new skill. A failed pairing would show whole-role changes here instead.
  EXPECT_EQ(Summary(changes), (Lines{"experience/title/changed Lead Researcher -> Data Scientist II",
                                     "experience/dates/changed", "experience/roleSkill/added -> R"}));

  std::vector<int64_t> direct = {-1, -1};
  throughPrev(direct, {0, 0}, {1, 0});
  // Both entries start unpaired and lead through the same previous role to partner 1. The first
  // entry takes it and the second stays at -1, so a partner is given out only once.
  EXPECT_EQ(direct, (std::vector<int64_t>{1, -1}));
}

TEST(DiffResume, Schools) {
  Profile imp;
  Education blank;
  blank.Field = "Arts";
  blank.Start = "2010";
  imp.Education = {blank};
  // A school entry without a school name gives no change, even though it states a field and a
  // start.
  EXPECT_EQ(Summary(DiffResume({}, Profile{}, Profile{}, imp)), Lines{});

  Profile cur;
  Education usp;
  usp.School = "USP";
  usp.Degree = "BSc";
  usp.Start = "2012-02";
  usp.End = "2016";
  cur.Education = {usp};
  Education imp_usp = usp;
  imp_usp.School = "Universidade de São Paulo";
  imp_usp.Field = "Computer Science";
  imp_usp.Start = "2012";
  imp_usp.End = "2016-12";
  imp.Education = {imp_usp};
  std::vector<Change> changes = DiffResume({}, cur, Profile{}, imp);
  // The short and the full name pair as one school, so the name is offered as a change. The degree
  // is equal on both sides and yields no line.
  EXPECT_EQ(Summary(changes), (Lines{"education/school/changed USP -> Universidade de São Paulo",
                                     "education/field/added -> Computer Science",
                                     "education/dates/changed"}));
  ASSERT_EQ(changes.size(), 3u);
  // Each date is merged on its own: "2012" does not replace the more precise "2012-02", while
  // "2016-12" refines "2016".
  EXPECT_EQ(changes[2].NewDates, (Dates{"2012-02", "2016-12", false}));
}

TEST(ChangeJSON, HiddenMembersAreNotWritten) {
  Change c = newChange(kSectionSkills, "skill", kRemoved);
  c.ID = "0123456789abcdef";
  c.Old = "Go";
  c.scope = "secret-scope";
  c.at.entry = 7;
  auto text = json::Marshal(c);
  ASSERT_TRUE(text.has_value());
  // The exact text pins the member order and shows that empty members are left out, while
  // "editable" is written even when false.
  EXPECT_EQ(*text,
            R"({"id":"0123456789abcdef","section":"skills","field":"skill","kind":"removed",)"
            R"("old":"Go","editable":false})");
  Change back;
  // Parsing succeeds although the text carries scope and at, and both keep their defaults. A
  // change read back from JSON has therefore lost its target, which is why ApplyChanges needs the
  // original list.
  ASSERT_TRUE(json::Unmarshal(R"({"id":"x","scope":"s","at":{"entry":2}})", back).has_value());
  EXPECT_EQ(back.scope, "");
  EXPECT_EQ(back.at.entry, -1);
}

}  // namespace
}  // namespace kestrova::profile
