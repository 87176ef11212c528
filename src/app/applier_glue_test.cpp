/*
 * Checks how a job site's host is reduced to a known platform domain or "other", and that the
 * event built from a breakage carries this reduced domain instead of the full host. Both are plain
 * function calls that need no started app.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "apply/guard/outline.h"
#include "base/json.h"

namespace kestrova::app {
namespace {

TEST(ATSFamily, HostsReduceToTheirPlatformDomain) {
  struct row {
    const char* host;
    const char* want;
  };
  // "  Boards.Greenhouse.io:443 " loses its blanks, capitals and port before matching, and
  // "jobs.lever.co." its final dot.
  for (const row& r : std::vector<row>{
           {"acme.wd5.myworkdayjobs.com", "myworkdayjobs.com"},
           {"wd3.myworkdaysite.com", "myworkdaysite.com"},
           {"  Boards.Greenhouse.io:443 ", "greenhouse.io"},
           {"jobs.lever.co.", "lever.co"},
           {"vagas.solides.com.br", "solides.com.br"},
           {"gupy.io", "gupy.io"},
           {"notgupy.io", "other"},  // a suffix that is not a sub-domain
           {"gupy.io.evil.test", "other"},
           {"jobs.quickin.io", "quickin.io"},
           {"", "other"},
       }) {
    EXPECT_EQ(atsFamily(r.host), r.want) << r.host;
  }
}

TEST(ATSFamily, TheEventLeavesTheOutlineAndTheRuleOut) {
  // Tried and Outline hold text that must not get out. Comparing the whole JSON string catches any
  // added field, not just these two.
  apply::Breakage b{.Host = "acme.wd1.myworkdayjobs.com", .Adapter = "workday", .Step = 2, .What = "next-step button",
                    .Tried = "secret rule", .Fallback = "generic", .Outline = "<form>private</form>"};
  auto text = base::json::Marshal(breakageEventOf(b));
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_EQ(*text,
            R"({"ats":"myworkdayjobs.com","adapter":"workday","step":2,"what":"next-step button","fallback":"generic"})");
}

}  // namespace
}  // namespace kestrova::app
