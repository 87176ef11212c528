/*
 * Checks the profile value types from the outside: their JSON form, the tolerant reading of
 * seniority levels, the defaults of a new profile, and the helpers that normalise, key or
 * summarise its contents. Many JSON cases compare complete encoded texts, so member order, omitted
 * members and escaping are pinned together. The larger golden texts come from fixtures, and
 * MustMarshal turns an encoding error into a test failure. The table-driven cases start each row
 * from a fresh value, so no row depends on an earlier one.
 */
#include "profile/profile.h"

#include <gtest/gtest.h>

#include "profile/test_fixtures.h"

// g++ 12 flags designated initializers that leave members to their defaults,
// which is how these cases are meant to read.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrova::profile {
namespace {

namespace json = base::json;

// The fixture without its final line breaks (the encoder writes none).
std::string fixtureText(const std::string& name) {
  std::string s = testing::Fixture(name);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// EXPECT records a failure without ending the test, so an empty string stands in for the text. The
// error is read only when the expectation fails, because gtest evaluates the streamed message in
// its failing branch.
std::string MustMarshal(const Profile& p) {
  auto r = json::Marshal(p);
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return r ? *r : "";
}

TEST(ProfileJSON, NewMatchesGolden) {
  std::string text = MustMarshal(New());
  EXPECT_EQ(text, fixtureText("new.json"));
  // The golden comparison implies these two, but they would still fail if the fixture itself were
  // changed to contain the members.
  EXPECT_EQ(text.find("\"pcd\""), std::string::npos);
  EXPECT_EQ(text.find("\"hideExclusive\""), std::string::npos);
}

TEST(ProfileJSON, FullProfileRoundTrips) {
  const std::string text = fixtureText("full.json");
  Profile p;
  ASSERT_TRUE(json::Unmarshal(text, p));
  // The characters <, & and > make the round trip below cover escaping as well as structure.
  EXPECT_EQ(p.Basics.Summary, "Builds payment systems <&> data pipelines.");
  // Fatal, because the next lines index entries 0 and 1 and operator[] checks no bounds.
  ASSERT_EQ(p.Experience.size(), 2u);
  EXPECT_EQ(p.Experience[0].CompanyID, "c-9");
  EXPECT_TRUE(p.Experience[1].ID.empty());
  EXPECT_EQ(p.Preferences.Seniority, (Levels{"senior", "staff"}));
  EXPECT_EQ(p.Preferences.PCD, "no");
  EXPECT_TRUE(p.Answers[0].Default);
  EXPECT_EQ(p.Automation.CompanyLimit, 2);
  // Byte equality, so the fixture has to keep the encoder's own member order and escaping.
  EXPECT_EQ(MustMarshal(p), text);

  Profile copy = p;  // a plain value: copying copies the lists
  copy.Experience[0].Highlights.push_back("more");
  // Highlights started with two entries; a list shared with the copy would now show three.
  EXPECT_EQ(p.Experience[0].Highlights.size(), 2u);
}

TEST(ProfileJSON, ReadingToleratesNullMissingAndUnknown) {
  Profile p;
  ASSERT_TRUE(json::Unmarshal(
      R"({"basics":{"name":null,"links":null},"experience":null,"education":[{"school":"X"}],)"
      R"("skills":null,"preferences":{"seniority":"  Senior ","extra":[1]},"future":{"a":1}})",
      p));
  // Reading applies no defaults: an absent version stays 0, whereas New() gives 1.
  EXPECT_EQ(p.Version, 0);
  EXPECT_TRUE(p.Basics.Name.empty());
  EXPECT_TRUE(p.Experience.empty());
  EXPECT_EQ(p.Education.at(0).School, "X");
  // A bare string is read as a one-element list, trimmed but with its case kept.
  EXPECT_EQ(p.Preferences.Seniority, Levels{"Senior"});
  EXPECT_FALSE(p.Preferences.HideExclusive);
  EXPECT_TRUE(p.Automation.IsZero());
}

// The five are id and companyId of a role, default of an answer, and pcd and hideExclusive of the
// preferences. Other empty members are still written, lists as [].
TEST(ProfileJSON, OnlyTheFiveMembersAreLeftOutWhenEmpty) {
  Experience role;
  EXPECT_EQ(json::Marshal(role).value(),
            R"({"company":"","title":"","location":"","start":"","end":"","current":false,"highlights":[],"skills":[]})");
  role.ID = "1";
  role.CompanyID = "2";
  // 25 characters is exactly the compared prefix: 10 up to and including the first comma, then 15
  // for companyId and its value.
  EXPECT_EQ(json::Marshal(role).value().substr(0, 25), R"({"id":"1","companyId":"2")");
  Answer a;
  EXPECT_EQ(json::Marshal(a).value(), R"({"key":"","question":"","answer":"","optional":false,"derived":false})");
  a.Default = true;
  EXPECT_EQ(json::Marshal(a).value(),
            R"({"key":"","question":"","answer":"","optional":false,"derived":false,"default":true})");
  Preferences prefs;
  prefs.PCD = "yes";
  std::string text = json::Marshal(prefs).value();
  // The closing brace belongs to the searched text: it shows that nothing, hideExclusive included,
  // follows pcd.
  EXPECT_NE(text.find(R"("aboutMe":"","pcd":"yes"})"), std::string::npos) << text;
  // A gap writes its id even when empty, unlike a role.
  EXPECT_EQ(json::Marshal(Gap{}).value(), R"({"id":"","field":"","issue":"","suggestion":""})");
}

// Entries are trimmed, blanks dropped and exact repeats removed with the first one kept. In the
// longest case " Senior" repeats "Senior" after trimming, while "senior" stays because the
// comparison minds case.
TEST(Levels, ReadsStringArrayOrNull) {
  struct Case {
    std::string in;
    Levels want;
  } cases[] = {
      {R"("  Senior ")", {"Senior"}},
      {R"("")", {}},
      {R"("   ")", {}},
      {"null", {}},
      {" null ", {}},
      {R"(["Senior"," Senior","","senior","\tlead\n","lead"])", {"Senior", "senior", "lead"}},
      {"[]", {}},
  };
  for (const Case& c : cases) {
    // Starting from a filled list shows that the empty results replace the old content and do not
    // merely leave it alone.
    Levels l{"old"};
    ASSERT_TRUE(l.UnmarshalJSON(c.in)) << c.in;
    EXPECT_EQ(l, c.want) << c.in;
  }
}

// The input ["a",1] fails only at its second element, so this also shows that a partly read list
// never reaches the target.
TEST(Levels, DecodingFailureKeepsTheList) {
  for (std::string bad : {"5", "true", "{}", R"(["a",1])", R"("unterminated)", "[\"a\""}) {
    Levels l{"kept"};
    EXPECT_FALSE(l.UnmarshalJSON(bad).has_value()) << bad;
    EXPECT_EQ(l, Levels{"kept"}) << bad;
  }
  Profile p;
  p.Preferences.Seniority = {"kept"};
  // A wrong type in one member does not stop the decoding: workMode comes after the bad seniority
  // and is still stored, while the error is returned at the end.
  base::Status st = json::Unmarshal(R"({"preferences":{"seniority":5,"workMode":"remote"}})", p);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(),
            "json: cannot unmarshal number into field Profile.preferences.seniority of type []string");
  EXPECT_EQ(p.Preferences.Seniority, Levels{"kept"});
  EXPECT_EQ(p.Preferences.WorkMode, "remote");
}

TEST(Levels, WrittenAsArrayAndJoined) {
  EXPECT_EQ(json::Marshal(Levels{}).value(), "[]");
  EXPECT_EQ(json::Marshal(Levels{"a<b", "c"}).value(), R"(["a\u003cb","c"])");
  EXPECT_EQ(Levels{}.String(), "");
  EXPECT_EQ((Levels{"senior", "staff", "lead"}).String(), "senior, staff, lead");
}

TEST(Profile, NewDefaults) {
  Profile p = New();
  EXPECT_EQ(p.Version, 1);
  EXPECT_EQ(p.Preferences.WorkMode, "any");
  EXPECT_EQ(p.Preferences.SalaryCurrency, "USD");
  EXPECT_EQ(p.Automation, Automation::Defaults());
  // The version, work mode and currency set by New() do not count as content.
  EXPECT_FALSE(HasContent(p));
}

TEST(Profile, AutomationUnsetUsesDefaults) {
  Automation zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.Effective(), Automation::Defaults());
  Automation one;
  one.OutreachEnabled = true;  // any one field set makes it a real setting
  EXPECT_FALSE(one.IsZero());
  EXPECT_EQ(one.Effective(), one);
  // A single set field makes the whole struct count as it stands; the cap stays 0 and is not
  // filled in from the defaults.
  EXPECT_EQ(one.Effective().DailyApplyCap, 0);
}

// Runs of white space, Unicode spaces included, become one space, the ends are trimmed and letters
// are lowered with their accents kept. In the second case the pair U+3000 and line feed gives a
// single space.
TEST(Profile, NormAndBlank) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"  Senior   Engineer ", "senior engineer"},
      {"\tÉCOLE\u00a0Normale\u3000\nSUPÉRIEURE\u2003", "école normale supérieure"},
      {"ΟΔΥΣΣΕΥΣ", "οδυσσευσ"},  // per character: no final sigma
      {"", ""},
      {" \u2028 ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(norm(c.in), c.want) << c.in;
  EXPECT_TRUE(blank(""));
  EXPECT_TRUE(blank(" \t\n\u00a0\u3000"));
  EXPECT_FALSE(blank(" x "));
}

TEST(Profile, HasContent) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to a plain function pointer, which is all a row needs.
    void (*fill)(Profile&);
    bool want;
  } cases[] = {
      {"empty", [](Profile&) {}, false},
      {"name", [](Profile& p) { p.Basics.Name = "Ana"; }, true},
      {"spaces only", [](Profile& p) { p.Basics.Summary = " \n\t"; }, false},
      {"link url", [](Profile& p) { p.Basics.Links = {{"", "https://x.example"}}; }, true},
      {"link label only", [](Profile& p) { p.Basics.Links = {{"GitHub", "  "}}; }, false},
      {"role company", [](Profile& p) { p.Experience = {Experience{.Company = "Acme"}}; }, true},
      {"role highlight", [](Profile& p) { p.Experience = {Experience{.Highlights = {"", " did x"}}}; }, true},
      {"role without content",
       [](Profile& p) {
         // Location, dates, the current flag and skills do not make a role count; the rows above
         // show that a company or a non-blank highlight does.
         p.Experience = {Experience{.Location = "Rio", .Start = "2020", .Current = true, .Skills = {"Go"}}};
       },
       false},
      {"school degree only", [](Profile& p) { p.Education = {Education{.Degree = "BSc"}}; }, true},
      {"school field only", [](Profile& p) { p.Education = {Education{.Field = "CS"}}; }, false},
      {"skill", [](Profile& p) { p.Skills = {"", "Go"}; }, true},
      {"language name", [](Profile& p) { p.Languages = {{"English", ""}}; }, true},
      {"language level only", [](Profile& p) { p.Languages = {{" ", "C1"}}; }, false},
      {"certification", [](Profile& p) { p.Certs = {"CKA"}; }, true},
      {"preferences answers automation",
       [](Profile& p) {
         // Filled preferences, answers and automation settings together still leave the profile
         // without content.
         p.Preferences.TargetRoles = {"Engineer"};
         p.Preferences.AboutMe = "about";
         p.Answers = {Answer{.Key = "k", .Answer = "yes"}};
         p.Automation = Automation::Defaults();
       },
       false},
  };
  for (const Case& c : cases) {
    Profile p;
    c.fill(p);
    EXPECT_EQ(HasContent(p), c.want) << c.name;
  }
}

TEST(Profile, GapIDNormalisesOnlyTheIssue) {
  std::string id = GapID("skills", "No  metrics");
  EXPECT_EQ(id, "43746c6f13e2a936");  // SHA-256 of "skills\0no metrics", first 8 bytes
  EXPECT_EQ(id, GapID("skills", " no metrics\n"));
  EXPECT_NE(id, GapID("Skills", "no metrics"));
  // Joined without a separator, both pairs would give the same bytes, "skillsno metrics", and so
  // the same ID.
  EXPECT_NE(id, GapID("skill", "sno metrics"));  // the zero byte separates the parts
}

TEST(Profile, CurrentEmployersAsStored) {
  Profile p;
  p.Experience = {
      Experience{.Company = "Acme", .Current = true},
      Experience{.Company = "Old Co", .Current = false},
      Experience{.Company = "", .Current = true},
      Experience{.Company = " Acme ", .Current = true},
      Experience{.Company = "Acme", .Current = true},
  };
  // Past roles and empty company names drop out. Spacing and repeats stay, so a caller that needs
  // distinct names has to fold them itself.
  EXPECT_EQ(CurrentEmployers(p), (std::vector<std::string>{"Acme", " Acme ", "Acme"}));
  EXPECT_TRUE(CurrentEmployers(New()).empty());
}

}  // namespace
}  // namespace kestrova::profile
