// The step saves a dry run lets through, and the final submit it never does.
#include "apply/adapters/workday/steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/format.h"

namespace kestrova::apply {
namespace {

// The dots in the host matter: they show whether the origin is quoted, since a bare dot in a
// pattern would match any character.
const char* kOrigin = "https://acme.wd5.myworkdayjobs.com";

// Compares the pattern text itself, in order, so any change to the wording or sequence in wdSteps
// shows up here even when the matching behaviour stays the same.
TEST(WorkdaySteps, PatternsAreTheTwelveGoldenOnes) {
  base::Result<std::vector<pattern>> got = wdSteps(kOrigin, "acme", "External_Careers");
  ASSERT_TRUE(got) << got.error().Message();
  const std::string o = R"(https://acme\.wd5\.myworkdayjobs\.com)";
  // Written out by hand instead of being built from wdSections, so that adding, removing or moving
  // a section has to be repeated here on purpose.
  const std::string sections =
      "source|emailaddress|phonenumber|previousworker|name|address|skills|socials|resumeattachments|"
      "webaddresses|workexperiences|educations|languagedefinition|languages|selfidentify";
  const std::vector<std::string> want = {
      "^POST " + o + "/wday/cxs/acme/jobpostings/[^/?#]+/jobapplications$",
      "^POST " + o + "/wday/calypso/cxs/jobapplication/acme/jobapplication/[0-9A-Za-z_-]+/(" + sections + ")$",
      "^POST " + o +
          R"(/wday/calypso/cxs/jobapplication/acme/jobapplication/[0-9A-Za-z_-]+/questionnaireresponse\?type=(primary|secondary|supplementary)$)",
      "^POST " + o + "/wday/cxs/acme/jobapplication/[0-9A-Za-z_-]+/initialize$",
      "^PUT " + o + "/wday/cxs/acme/jobapplication/[0-9A-Za-z_-]+/termsandconditions$",
      "^PUT " + o + "/wday/cxs/acme/jobapplication/[0-9A-Za-z_-]+/uspersonalinfo$",
      "^POST " + o + "/wday/calypso/cxs/common/acme/attachments$",
      "^PUT " + o + "/wday/calypso/cxs/jobapplication/acme/package/[0-9A-Za-z_-]+/validate$",
      "^POST " + o +
          R"(/wday/calypso/cxs/common/acme/questionnaire/[0-9A-Za-z_-]+/definition(\?type=(primary|secondary|supplementary))?$)",
      "^POST " + o + "/wday/(cxs|calypso/cxs/jobapplication)/acme/jobapplication/[^/?#]+/termslockmoment$",
      "^(POST|PUT|PATCH|DELETE) " + o + "/wday/(cxs|calypso/cxs/[a-z]+)/acme/External_Careers/[^?#]+([?#].*)?$",
      "^POST " + o + "(/[^/?#]+)*/External_Careers/(login|register|resendactivationinfo)([?#].*)?$",
  };
  // An ASSERT, because the loop indexes both lists up to want.size() and must not run past a
  // shorter result.
  ASSERT_EQ(got->size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ((*got)[i]->String(), want[i]) << i;
}

// One hit is enough, whichever pattern gives it, so a test built on this does not show which
// pattern matched.
bool anyMatch(const std::vector<pattern>& ps, const std::string& line) {
  for (const pattern& p : ps) {
    if (p->Match(line)) return true;
  }
  return false;
}

// Each refused line differs from an admissible one in a single respect: tenant, site, origin,
// section, query type or method. "type=final" fails because only primary, secondary and
// supplementary are listed, and the GET fails because no pattern names that method. The "en-US"
// line is admitted by the last pattern alone, which allows leading path segments before the site.
TEST(WorkdaySteps, AdmitTheRunsSavesAndNothingElse) {
  base::Result<std::vector<pattern>> got = wdSteps(kOrigin, "acme", "Ext");
  ASSERT_TRUE(got);
  const std::string o = kOrigin;
  struct Case {
    std::string line;
    bool want;
  } cases[] = {
      {"POST " + o + "/wday/cxs/acme/jobpostings/Engineer_R1/jobapplications", true},
      {"POST " + o + "/wday/calypso/cxs/jobapplication/acme/jobapplication/a1_B-2/skills", true},
      {"POST " + o + "/wday/calypso/cxs/jobapplication/acme/jobapplication/a1/questionnaireresponse?type=primary", true},
      {"POST " + o + "/wday/calypso/cxs/jobapplication/acme/jobapplication/a1/questionnaireresponse?type=final", false},
      {"PUT " + o + "/wday/cxs/acme/jobapplication/a1/termsandconditions", true},
      {"POST " + o + "/wday/calypso/cxs/common/acme/attachments", true},
      {"PUT " + o + "/wday/calypso/cxs/jobapplication/acme/package/p1/validate", true},
      {"POST " + o + "/wday/cxs/acme/Ext/login", true},
      {"POST " + o + "/en-US/Ext/register?redirect=1", true},
      {"POST " + o + "/wday/cxs/acme/Ext/anything/here?x=1", true},
      // Another tenant, site or origin, or a section the list does not name.
      {"POST " + o + "/wday/cxs/other/jobpostings/Engineer_R1/jobapplications", false},
      {"POST " + o + "/wday/cxs/acme/Other/anything", false},
      {"POST https://evil.example/wday/cxs/acme/Ext/x", false},
      {"POST https://acme.wd5.myworkdayjobsXcom/wday/cxs/acme/Ext/x", false},
      {"POST " + o + "/wday/calypso/cxs/jobapplication/acme/jobapplication/a1/finalize", false},
      {"GET " + o + "/wday/cxs/acme/Ext/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(anyMatch(*got, c.line), c.want) << c.line;
}

// The tenant tests the dot and the site tests the bar. Unquoted, "ac.me" would also match "acXme",
// and "a|b" would split the whole pattern into two alternatives.
TEST(WorkdaySteps, QuotedValuesStayLiteral) {
  // A site read from the page that looks like a pattern matches only itself.
  base::Result<std::vector<pattern>> got = wdSteps(kOrigin, "ac.me", "a|b");
  ASSERT_TRUE(got);
  EXPECT_TRUE(anyMatch(*got, std::string("POST ") + kOrigin + "/wday/cxs/ac.me/a|b/x"));
  EXPECT_FALSE(anyMatch(*got, std::string("POST ") + kOrigin + "/wday/cxs/acXme/a/x"));
  EXPECT_FALSE(anyMatch(*got, std::string("POST ") + kOrigin + "/wday/cxs/ac.me/b/x"));
}

// Covers an empty value on either side, then reserved words on either side, two of them in mixed
// case to show that the comparison ignores case.
TEST(WorkdaySteps, NoTenantOrSiteIsRefused) {
  struct Case {
    const char* tenant;
    const char* site;
  } cases[] = {{"", "Ext"}, {"acme", ""}, {"acme", "jobpostings"}, {"JobApplication", "Ext"}, {"acme", "Package"}};
  for (const Case& c : cases) {
    base::Result<std::vector<pattern>> got = wdSteps(kOrigin, c.tenant, c.site);
    ASSERT_FALSE(got) << c.tenant << "/" << c.site;
    // The message must quote the values as they were passed in, not their lower-cased form.
    EXPECT_EQ(got.error().Message(), base::Sprintf("workday: no tenant or site for the step saves (%q, %q)",
                                                   std::string(c.tenant), std::string(c.site)));
  }
}

// "submitted", "complete" and "finalize" are plain lower-case words, so only the stem check stops
// them; "Name", "web-address" and the empty string already fail the letters check.
TEST(WorkdaySteps, SectionsThatFinishAnApplicationAreRefused) {
  EXPECT_TRUE(wdCheckSections(wdSections()));
  for (const char* bad : {"submitted", "Name", "complete", "finalize", "web-address", ""}) {
    // The valid "name" comes first, so the check has to go on past a good entry to find the bad
    // one.
    base::Status st = wdCheckSections({"name", bad});
    ASSERT_FALSE(st) << bad;
    EXPECT_EQ(st.error().Message(), base::Sprintf("workday: %q is not a section a dry run may save", std::string(bad)));
  }
}

// "doSubmission" and "markComplete" are caught only by the second pattern, since the verb is part
// of a longer segment. The "/Ext/job/R1/apply" line is one that wdSteps would admit for the site
// "Ext", which shows why refusal must win. The skills and validate lines make sure that ordinary
// step saves are not blocked.
TEST(WorkdaySteps, FinalSubmitIsNeverLetThrough) {
  const std::vector<pattern> never = wdNeverSteps();
  const std::string o = kOrigin;
  struct Case {
    std::string line;
    bool want;
  } cases[] = {
      {"POST " + o + "/wday/cxs/acme/jobapplication/a1/submit", true},
      {"PUT " + o + "/wday/calypso/cxs/jobapplication/acme/package/p1/finalise", true},
      {"POST " + o + "/wday/cxs/acme/Ext/job/R1/apply", true},
      {"POST " + o + "/wday/cxs/acme/jobapplications/a1/x/doSubmission", true},
      {"POST " + o + "/wday/calypso/cxs/jobapplication/acme/package/p1/markComplete?x", true},
      {"post " + o + "/WDAY/cxs/acme/jobapplication/a1/SUBMIT", true},
      {"POST " + o + "/wday/calypso/cxs/jobapplication/acme/jobapplication/a1/skills", false},
      {"PUT " + o + "/wday/calypso/cxs/jobapplication/acme/package/p1/validate", false},
      {"POST " + o + "/apply/submit", false},  // not under /wday/
  };
  for (const Case& c : cases) EXPECT_EQ(anyMatch(never, c.line), c.want) << c.line;
  // Compares addresses, not pattern text: the guard removes by identity, so shared objects would
  // let the end of one run take away another run's patterns.
  EXPECT_NE(wdNeverSteps()[0].get(), never[0].get()) << "each run adds its own pattern objects";
}

}  // namespace
}  // namespace kestrova::apply
