#include <gtest/gtest.h>

#include <thread>

#include "app/app.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "platform/http/client.h"
#include "platform/keyring/keyring.h"
#include "platform/testserver/server.h"

namespace kestrova::app {
namespace {

TEST(AccountView, KeyPrefixAndDeviceName) {
  EXPECT_EQ(keyPrefix("abcdefghijklmnop"), "abcdefghijkl…");
  EXPECT_EQ(keyPrefix("abcdefghijkl"), "abcd…");
  EXPECT_EQ(keyPrefix("abc"), "abc…");
  EXPECT_EQ(keyPrefix("ééééééééééééé"), "éééééééééééé…");
  EXPECT_EQ(deviceNameFor(""), "Kestrova on Linux");
  EXPECT_EQ(deviceNameFor("box"), "box (Linux)");
}

struct AccountFixture {
  base::TempDir dir = std::move(*base::TempDir::Make("app-account"));
  std::unique_ptr<testserver::Server> srv = std::move(*testserver::Server::Start());
  std::unique_ptr<App> app;
  std::atomic<int> opened = 0;
  AccountFixture() {
    ::unsetenv("KESTROVA_API_TOKEN");
    std::string d = dir.Join("data");
    auto store = std::make_shared<auth::KeyringStore>(
        std::make_shared<auth::FileStore>(d + "/session.json"), "zenta-vori",
        std::make_shared<keyring::Memory>());
    app = std::make_unique<App>(AppOptions{
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .BackendURL = srv->URL(),
        .HTTP = http::NewCurlClient(),
        .SignInStore = store,
        .OpenBrowser = [this](const std::string&) {
          ++opened;
          return base::Ok();
        }});
  }
};

TEST(Account, SignedOutViewAndRefusals) {
  AccountFixture f;
  base::Result<Account> a = f.app->GetAccount();
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->SignedIn);
  EXPECT_EQ(a->Source, "none");
  EXPECT_EQ(a->APIURL, f.srv->URL());
  EXPECT_FALSE(a->SigningIn);
  EXPECT_EQ(f.app->accountUser(), "");
  EXPECT_EQ(f.app->TestAccount().error().Message(), "not signed in: sign in from Settings → Account");
  base::Status s = f.app->accountCall([](const base::Context&, const api::Client&) { return base::Ok(); });
  EXPECT_EQ(s.error().Message(), "not signed in: sign in from Settings → Account");
  EXPECT_TRUE(f.app->CancelSignIn());
  EXPECT_EQ(f.app->SaveAccount({}).error().Message(),
            "the backend can only be changed in a development build");
  EXPECT_EQ(f.srv->Log().size(), 0u);
}

TEST(Account, SecondSignInRefusedWhileOneWaitsAndCancelEndsIt) {
  AccountFixture f;
  base::Status first = base::Ok();
  std::thread t([&] {
    base::Result<Account> r = f.app->SignIn();
    first = r ? base::Ok() : base::Status(base::Fail(r.error()));
  });
  for (int i = 0; i < 500 && !f.app->GetAccount()->SigningIn; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(f.app->GetAccount()->SigningIn);
  base::Result<Account> second = f.app->SignIn();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Message(), "a sign-in is already waiting for the browser");
  ASSERT_TRUE(f.app->CancelSignIn());
  t.join();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().Message(), "sign-in cancelled");
  EXPECT_FALSE(f.app->GetAccount()->SigningIn);
}

TEST(Account, StaticTokenFromEnvironment) {
  ::setenv("KESTROVA_API_TOKEN", "kst_0123456789abcdef", 1);
  base::TempDir dir = std::move(*base::TempDir::Make("app-account"));
  auto srv = std::move(*testserver::Server::Start());
  srv->Reply("GET", "/v1/me", testserver::Reply::JSON(200, R"({"user":{"id":"u1","email":"a@b.c"}})"));
  std::string d = dir.Join("data");
  App app(AppOptions{.DataDir = [d]() -> base::Result<std::string> { return d; },
                     .BackendURL = srv->URL(),
                     .HTTP = http::NewCurlClient(),
                     .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                                         std::make_shared<keyring::Memory>())});
  ::unsetenv("KESTROVA_API_TOKEN");
  base::Result<Account> a = app.GetAccount();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->SignedIn);
  EXPECT_EQ(a->Source, "env");
  EXPECT_EQ(a->KeyPrefix, "kst_01234567…");
  EXPECT_EQ(app.accountUser(), "token");
  base::Result<std::string> me = app.TestAccount();
  ASSERT_TRUE(me) << me.error().Message();
  ASSERT_EQ(srv->Count("GET", "/v1/me"), 1);
  EXPECT_EQ(srv->Log()[0].header.Get("Authorization"), "Bearer kst_0123456789abcdef");
  app.shutdown();
  EXPECT_TRUE(base::Is(app.TestAccount().error(), errShuttingDown()));
}

}  // namespace
}  // namespace kestrova::app
