// The built-in form recipes the backend serves only to a signed-in account:
// asked for once the program has started (also with platform updates off),
// and again after a sign-in, which brings them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/started_test_support.h"
#include "auth/signin_store.h"
#include "base/url.h"
#include "integrations/integrations_testing.h"
#include "platform/keyring/keyring.h"

namespace kestrova::app {
namespace {

// The route below compares with the access token in this answer, so the two must change together
// or the fetch after sign-in is refused as well.
constexpr const char* kTokenAnswer =
    R"({"accessToken":"a-u1","refreshToken":"r-u1","expiresIn":3600,"session":{"id":"s1"},)"
    R"("user":{"id":"u1","email":"u1@example.com"}})";

// Polls at most 300 times with 20 ms between, about 6 seconds of sleep, then asks once more so
// that a change during the last sleep still counts. The predicate runs again after it succeeded,
// so it must bear repeated calls.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 300 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

TEST(Recipes, MissingOnesAreFetchedAtStartAndAgainAfterSignIn) {
  ::unsetenv("KESTROVA_API_TOKEN");
  integrations::testing::Env env;
  const integrations::Package pkg = integrations::testing::MakePackage("firstparty.zeta", "1.0.0", "zeta bytes");
  const std::string path = "/adapters/firstparty.zeta/1.0.0/recipe.json";
  std::atomic<int> asked = 0;
  // The backend serves the package only with the account's token.
  env.server->Handle("GET", path, [&](const testserver::Request& r) {
    // Counted before the token check: the refused request at start has to show up too.
    ++asked;
    if (r.header.Get("Authorization") != "Bearer a-u1") return testserver::Reply::JSON(401, "{}");
    return testserver::Reply::JSON(200, pkg.Data);
  });
  env.server->Reply("POST", "/v1/auth/token", testserver::Reply::JSON(200, kTokenAnswer));
  // These three are declared ahead of the started app because its hooks hold references to them
  // until it is gone.
  std::mutex mu;
  std::vector<std::string> installed;
  std::vector<std::thread> browsers;
  {
    testing::Started s([&](AppOptions& o) {
      o.BackendURL = env.server->URL();
      o.HTTP = env.client;
      o.IntegrationsHook = [&](integrations::Config& c) {
        integrations::Package p = pkg;
        // The baseline names the package without its bytes, which leaves it missing until a fetch
        // brings them.
        p.Data.clear();
        c.Baseline.push_back(p);
        c.CatalogURL = env.URL("/adapters/catalog.json");
        c.Client = env.client;
        c.Install = [&](const integrations::Package& got) {
          std::lock_guard lock(mu);
          installed.push_back(got.ID);
          return base::Ok();
        };
      };
      // The user's browser comes back to the program's sign-in address.
      o.OpenBrowser = [&](const std::string& address) -> base::Status {
        base::Result<base::url::URL> u = base::url::Parse(address);
        if (!u) return base::Fail(u.error());
        base::url::Values q = u->Query();
        std::string back = q.Get("redirect_uri") + "?state=" + base::url::QueryEscape(q.Get("state")) + "&code=c1";
        // The thread copies the address, as it can outlive this call, and lets the hook return
        // without waiting for the sign-in address to answer.
        browsers.emplace_back([back] {
          http::Request req{.url = back};
          (void)http::NewCurlClient()->Do(base::Background(), req);
        });
        return base::Ok();
      };
    });
    s.start();
    std::shared_ptr<integrations::Manager> m = s.app->platformIntegrations().manager;
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->State().Enabled);
    // Signed out: asked for at start, refused, still missing.
    ASSERT_TRUE(eventually([&] { return asked >= 1 && m->State().Recipes != "downloading"; }));
    EXPECT_TRUE(m->Missing());
    EXPECT_TRUE(installed.empty());
    // Read once the download state has settled, so the attempt at start can't add to the count
    // later.
    const int before = asked;

    base::Result<Account> in = s.app->SignIn();
    ASSERT_TRUE(in) << in.error().Message();
    ASSERT_TRUE(eventually([&] { return !m->Missing(); })) << m->State().RecipesError;
    std::lock_guard lock(mu);
    EXPECT_EQ(installed, std::vector<std::string>{"firstparty.zeta"});
    // Exactly one more request: with 1 before the sign-in, 2 here. A repeated fetch would fail
    // this.
    EXPECT_EQ(asked, before + 1);
  }
  // Joined when the app is gone and no hook can add another thread.
  for (std::thread& t : browsers) t.join();
}

}  // namespace
}  // namespace kestrova::app
