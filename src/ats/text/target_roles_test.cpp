/*
 * Pins down how role texts become token sets and heads, and how titles are then accepted or turned
 * away against them. Most matching tests compile their roles through newTargetRoles, so token
 * building is exercised together with roleOK, ownJob and otherFamily. Where families matter, a
 * TitleClasses map plays the classifier; it looks titles up by exact text, so a title not entered
 * there has no family. The roleOK and ownJob tests pass nullptr and so rest on tokens alone.
 */
#include "ats/text/target_roles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::ats {
namespace {

using S = std::vector<std::string>;

// The result is an ordered set, so neither the order in which a case lists its words nor a repeat
// affects the comparison.
RoleTokenSet Set(S words) { return RoleTokenSet(words.begin(), words.end()); }

// Adding or dropping a filler word must be matched here; swapping one word for another keeps the
// count and goes unnoticed.
TEST(TargetRoles, WordListSizes) { EXPECT_EQ(roleFillerWords().size(), 49u); }

// Leader words come in only when fewer than two other tokens remain: "Lead Engineer" leaves just
// engineer, so lead joins it, and "Head" leaves nothing, so head stands alone.
TEST(TargetRoles, RoleTokens) {
  const std::vector<std::pair<std::string, RoleTokenSet>> cases = {
      {"Tech Lead", Set({"technical", "lead"})},
      {"Head", Set({"head"})},
      {"Senior", Set({})},
      {"Remote", Set({})},
      {"Senior Backend Developer", Set({"backend", "engineer"})},
      {"Engenheira de Dados", Set({"engineer", "data"})},
      {"Lead Engineer", Set({"engineer", "lead"})},
      {"Head of Data", Set({"data", "head"})},
  };
  for (const auto& [role, want] : cases) EXPECT_EQ(roleTokens(role), want) << role;
}

TEST(TargetRoles, HeadPartAndRoleHead) {
  EXPECT_EQ(headPart("Engineer, Platform (Remote)"), "Engineer");
  EXPECT_EQ(headPart("Data Engineer - Payments"), "Data Engineer");
  // The bracket opens the title, so cutting there would leave an empty head; the whole title
  // stays.
  EXPECT_EQ(headPart("(Remote) Data Engineer"), "(Remote) Data Engineer");
  EXPECT_EQ(headPart("- Data Engineer"), "- Data Engineer");
  // The cut falls right at the dash and nothing is trimmed, so the space before it remains. The "
  // - " separator above begins with its own space, which is why "Data Engineer" ends cleanly.
  EXPECT_EQ(headPart("Engenheiro \u2013 Dados"), "Engenheiro ");
  EXPECT_EQ(roleHead("Senior Data Engineer", roleTokens("Senior Data Engineer")), "engineer");
  // The set is {data, head} and the last matching token wins, so data is the head although "Head"
  // comes first.
  EXPECT_EQ(roleHead("Head of Data", roleTokens("Head of Data")), "data");
  EXPECT_EQ(roleHead("Tech Lead", roleTokens("Tech Lead")), "lead");
  EXPECT_EQ(roleHead("Engineer", Set({"data"})), "");
}

TEST(TargetRoles, NewTargetRolesDropsFillerOnlyRoles) {
  TitleClasses classes;
  classes["Sales Engineer"] = TitleClass{{"sales"}, false};
  // "Senior" has a family on purpose: if a dropped role were still classified, engineering would
  // show up in fams.
  classes["Senior"] = TitleClass{{"engineering"}, false};
  targetRoles roles = newTargetRoles(S{"Senior", "Sales Engineer", "Remote"}, &classes);
  ASSERT_EQ(roles.toks.size(), 1u);
  EXPECT_EQ(roles.toks[0], Set({"sales", "engineer"}));
  EXPECT_EQ(roles.heads, S{"engineer"});
  // Families come only from the roles kept.
  EXPECT_EQ(roles.fams, S{"sales"});
  EXPECT_TRUE(newTargetRoles(S{"Senior"}, nullptr).toks.empty());
}

// Filler-only targets compile to no token sets and therefore accept "Nurse", just as an empty
// target list does. In "Senior Sales Engineer II" the nearest non-filler word before engineer is
// sales, so the shared noun does not count for a "Software Engineer".
TEST(TargetRoles, RoleOK) {
  struct Case {
    S targets;
    std::string title;
    bool ok;
  };
  const Case cases[] = {
      {{}, "Nurse", true},
      {{"Senior", "Remote"}, "Nurse", true},
      {{"Software Engineer"}, "Senior Engineer", true},
      {{"Software Engineer"}, "Backend Engineer", true},
      {{"Software Engineer"}, "Customer Support Engineer", false},
      {{"Software Engineer"}, "Sales Engineer", false},
      {{"Software Engineer"}, "Senior Sales Engineer II", false},
      {{"Software Engineer"}, "Engineer", true},
      {{"Software Engineer"}, "Nurse", false},
      {{"Sales Engineer"}, "Sales Engineer", true},
      {{"Tech Lead"}, "Technical Lead", true},
      {{"Tech Lead"}, "TL", true},
      {{"Frontend Engineer"}, "Front-End Developer", true},
      {{"Mobile Developer"}, "RN Developer", true},
      {{"Data Scientist"}, "RN - ICU", false},
  };
  for (const Case& c : cases) {
    std::vector<RoleTokenSet> toks = newTargetRoles(c.targets, nullptr).toks;
    EXPECT_EQ(roleOK(toks, c.title), c.ok) << c.title;
  }
}

// A head such as scientist is enough alone, while manager and lead need a second specific token:
// "Manager" fails for "Product Manager", and "Lead" fails for "Tech Lead". "Manager, Sales" is
// judged by "Manager" only. "Data Analyst" shares data with its target but not the head engineer,
// and is refused.
TEST(TargetRoles, OwnJob) {
  struct Case {
    std::string target, title;
    bool own;
  };
  const Case cases[] = {
      {"Data Scientist", "Scientist II", true},
      {"Product Manager", "Manager, Sales", false},
      {"Product Manager", "Product Manager", true},
      {"Product Manager", "Manager", false},
      {"QA Engineer", "Quality Engineer", true},
      {"Tech Lead", "Lead Técnico", true},
      {"Tech Lead", "Lead", false},
      {"Data Engineer", "Data Analyst", false},
  };
  for (const Case& c : cases) {
    targetRoles roles = newTargetRoles(S{c.target}, nullptr);
    EXPECT_EQ(ownJob(roles, c.title), c.own) << c.target << " / " << c.title;
  }
}

TEST(TargetRoles, OtherFamily) {
  TitleClasses classes;
  classes["Software Engineer"] = TitleClass{{"engineering"}, true};
  classes["Sales Engineer"] = TitleClass{{"sales"}, false};
  classes["Account Executive"] = TitleClass{{"sales"}, false};
  classes["Design Engineer"] = TitleClass{{"industrial"}, false};
  classes["Support Engineer, Cloud"] = TitleClass{{"customer_support"}, false};
  classes["Support Engineer"] = TitleClass{{"customer_support"}, false};
  classes["Salesforce Developer"] = TitleClass{{"sales"}, true};
  classes["Field Nurse"] = TitleClass{{"healthcare_clinical", "engineering"}, false};

  targetRoles software = newTargetRoles(S{"Software Engineer"}, &classes);
  // The title's one family, sales, is distant, and the only target family is engineering, so the
  // title counts as foreign.
  EXPECT_TRUE(otherFamily(software, "Account Executive", &classes));
  EXPECT_TRUE(otherFamily(software, "Support Engineer", &classes));
  EXPECT_FALSE(otherFamily(software, "Support Engineer, Cloud", &classes));  // a software word
  EXPECT_FALSE(otherFamily(software, "Design Engineer", &classes));
  EXPECT_FALSE(otherFamily(software, "Salesforce Developer", &classes));  // flagged software
  EXPECT_FALSE(otherFamily(software, "Field Nurse", &classes));  // one family is not distant
  // An unknown title has no families; "every family is distant" would hold trivially for an empty
  // list, so this case must be answered no explicitly.
  EXPECT_FALSE(otherFamily(software, "Unknown Title", &classes));
  EXPECT_FALSE(otherFamily(software, "Account Executive", nullptr));

  // Targeting a sales role makes sales a target family.
  targetRoles both = newTargetRoles(S{"Software Engineer", "Sales Engineer"}, &classes);
  EXPECT_FALSE(otherFamily(both, "Account Executive", &classes));
  // Without target families nothing is distant.
  EXPECT_FALSE(otherFamily(newTargetRoles(S{"Software Engineer"}, nullptr), "Account Executive",
                           &classes));
}

TEST(TargetRoles, ProfileRoles) {
  TitleClasses classes;
  classes["Backend Developer"] = TitleClass{{"engineering"}, false};
  classes["Data Engineer"] = TitleClass{{"data"}, false};
  classes["Tech Lead"] = TitleClass{{"engineering"}, false};
  // "Python" gets a family so that only the missing role noun can keep it out of the result.
  classes["Python"] = TitleClass{{"engineering"}, false};
  // The map is case-sensitive, so the upper-case spelling needs its own entry; with it, only the
  // case-blind duplicate check can remove that piece.
  classes["BACKEND DEVELOPER"] = TitleClass{{"engineering"}, false};

  profile::Profile p;
  // The pieces split at "|", and the employer after "at" is cut off, as it is after "na" and "@"
  // in the experience titles below.
  p.Basics.Headline = "Backend Developer at Acme | Python, Kubernetes | BACKEND DEVELOPER";
  p.Experience.push_back({.Title = "Data Engineer na Empresa"});
  p.Experience.push_back({.Title = "Tech Lead @ Startup"});
  p.Experience.push_back({.Title = "Backend Developer"});
  EXPECT_EQ(ProfileRoles(&classes, p), (S{"Backend Developer", "Data Engineer", "Tech Lead"}));
  EXPECT_TRUE(ProfileRoles(nullptr, p).empty());

  profile::Profile dashed;
  dashed.Basics.Headline = "Python - Data Engineer";
  EXPECT_EQ(ProfileRoles(&classes, dashed), S{"Data Engineer"});
}

}  // namespace
}  // namespace kestrova::ats
