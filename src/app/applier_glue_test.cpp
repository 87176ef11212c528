#include <gtest/gtest.h>

#include "app/app.h"
#include "app/started_test_support.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "platform/keyring/keyring.h"
#include "apply/guard/outline.h"
#include "base/json.h"

namespace kestrova::app {
namespace {

TEST(ATSFamily, HostsReduceToTheirPlatformDomain) {
  struct row {
    const char* host;
    const char* want;
  };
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
  apply::Breakage b{.Host = "acme.wd1.myworkdayjobs.com", .Adapter = "workday", .Step = 2, .What = "next-step button",
                    .Tried = "secret rule", .Fallback = "generic", .Outline = "<form>private</form>"};
  auto text = base::json::Marshal(breakageEventOf(b));
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_EQ(*text,
            R"({"ats":"myworkdayjobs.com","adapter":"workday","step":2,"what":"next-step button","fallback":"generic"})");
}

}  // namespace
}  // namespace kestrova::app

namespace kestrova::app {
namespace {

// The pipeline the app starts has the browser applier and asks the
// adapters what can be applied; the apply browser itself starts only with
// the first run that needs it.
TEST(ApplierWiring, ThePipelineGetsTheApplierAndNoBrowserStarts) {
  base::TempDir dir = *base::TempDir::Make("applier-wiring");
  prefsFile prefs{dir.Join("data/prefs.json")};
  pipeline::Options seen;
  std::string d = dir.Join("data");
  auto app = std::make_unique<App>(AppOptions{
      .Prefs = &prefs,
      .DataDir = [d]() -> base::Result<std::string> { return d; },
      .PipelineHook = [&](pipeline::Options& o) -> base::Status {
        seen = o;
        return base::Ok();
      },
      .BackendURL = "http://127.0.0.1:9",
      .SignInStore =
          std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori", std::make_shared<keyring::Memory>()),
      .Keychain = std::make_shared<keyring::Memory>()});
  app->startup(std::make_shared<testing::NoWindow>());
  ASSERT_TRUE(app->started());
  EXPECT_NE(seen.Applier, nullptr);
  ASSERT_TRUE(seen.CanTryApply && seen.CanAutoApply && seen.AutoReady && seen.NeedsAdapterPin);
  jobs::Job gh;
  gh.Source = "greenhouse";
  gh.ApplyURL = "https://boards.greenhouse.io/acme/jobs/1";
  jobs::Job plain;
  plain.ApplyURL = "https://careers.acme.test/jobs/1";
  jobs::Job aggregator;
  aggregator.ApplyURL = "https://www.indeed.com/viewjob?jk=1";
  EXPECT_TRUE(seen.CanAutoApply(gh));
  EXPECT_TRUE(seen.NeedsAdapterPin(gh));
  EXPECT_TRUE(seen.CanTryApply(plain));
  EXPECT_FALSE(seen.CanAutoApply(plain));
  EXPECT_FALSE(seen.NeedsAdapterPin(plain));
  EXPECT_FALSE(seen.CanTryApply(aggregator));
  EXPECT_EQ(app->FinishSignInWindow("work", false).error().Message(), "unknown browser profile");
  EXPECT_TRUE(app->FinishSignInWindow("apply", true));
  app->shutdown();
  EXPECT_FALSE(base::Exists(d + "/apply-profile"));
}

}  // namespace
}  // namespace kestrova::app
