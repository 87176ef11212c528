#include <gtest/gtest.h>

#include <thread>

#include "api/address.h"
#include "app/app.h"
#include "app/started_test_support.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "base/log.h"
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
  // A desktop with no browser to open.
  std::atomic<bool> no_browser = false;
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
        .OpenBrowser = [this](const std::string&) -> base::Status {
          ++opened;
          if (no_browser) return base::Fail(base::Error::New("Operation not supported"));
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
  EXPECT_EQ(a->DevBuild, api::devBuild);
  EXPECT_EQ(f.app->SaveAccount({}).error().Message(),
            api::devBuild ? "the backend URL is empty"
                          : "the backend can only be changed in a development build");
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

// No browser opens: the sign-in keeps waiting and its address is in the
// account view for the page to show, until the sign-in ends.
TEST(Account, WithoutABrowserTheSignInWaitsWithItsAddress) {
  AccountFixture f;
  f.no_browser = true;
  EXPECT_EQ(f.app->CopySignInAddress().error().Message(), "no sign-in is waiting for an address to be opened");
  base::Status first = base::Ok();
  std::thread t([&] {
    base::Result<Account> r = f.app->SignIn();
    first = r ? base::Ok() : base::Status(base::Fail(r.error()));
  });
  std::string address;
  for (int i = 0; i < 1000 && address.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    address = f.app->GetAccount()->SignInURL;
  }
  EXPECT_TRUE(address.starts_with(f.srv->URL() + "/auth/desktop?")) << address;
  EXPECT_EQ(f.opened, 1);
  // Still waiting a while after the opener failed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(f.app->GetAccount()->SigningIn);
  ASSERT_TRUE(f.app->CancelSignIn());
  t.join();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().Message(), "sign-in cancelled");
  base::Result<Account> after = f.app->GetAccount();
  EXPECT_FALSE(after->SigningIn);
  EXPECT_EQ(after->SignInURL, "");
  EXPECT_FALSE(f.app->CopySignInAddress());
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

// A development build's account: account.json names the backend, the
// keyring holds its static key.
struct devAccount {
  base::TempDir dir = std::move(*base::TempDir::Make("app-devaccount"));
  std::string data = dir.Join("data");
  std::shared_ptr<keyring::Memory> keys = std::make_shared<keyring::Memory>();
  std::unique_ptr<testserver::Server> first = std::move(*testserver::Server::Start());
  std::unique_ptr<testserver::Server> second = std::move(*testserver::Server::Start());
  const std::string key = "kv_live_" + std::string(32, 'a');
  devAccount() {
    for (const char* v : {"KESTROVA_API_TOKEN", "KESTROVA_DEV_TOKEN", "KESTROVA_API_URL"}) ::unsetenv(v);
    for (auto* srv : {first.get(), second.get()}) {
      srv->Reply("GET", "/v1/me", testserver::Reply::JSON(200, R"({"user":{"id":"u1"}})"));
    }
  }
  std::unique_ptr<App> make() {
    return std::make_unique<App>(AppOptions{
        .DataDir = [d = data]() -> base::Result<std::string> { return d; },
        .HTTP = http::NewCurlClient(),
        .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori", keys),
        .Keychain = keys});
  }
  std::string file() { return *base::ReadFile(data + "/account.json"); }
  std::string bearer(testserver::Server& srv) { return srv.Log().back().header.Get("Authorization"); }
};

TEST(Account, ADevelopmentBuildStartsFromItsAccountFileAndSavesIt) {
  if (!api::devBuild) GTEST_SKIP() << "a release build ignores account.json";
  devAccount f;
  ASSERT_TRUE(base::MkdirAll(f.data, 0700).has_value());
  ASSERT_TRUE(base::WriteFileAtomic(f.data + "/account.json",
                                    R"({"apiUrl":")" + f.first->URL() + R"(","apiKey":""})", 0600)
                  .has_value());
  ASSERT_TRUE(f.keys->Set("zenta-vori", api::kStaticKeyAccount, f.key).has_value());
  std::unique_ptr<App> app = f.make();

  base::Result<Account> a = app->GetAccount();
  ASSERT_TRUE(a) << a.error().Message();
  EXPECT_EQ(a->APIURL, f.first->URL());
  EXPECT_EQ(a->Source, "dev_key");
  EXPECT_TRUE(a->SignedIn);
  EXPECT_TRUE(a->DevBuild);
  EXPECT_EQ(a->KeyPrefix, "kv_live_aaaa…");
  EXPECT_EQ(app->accountUser(), "token");
  ASSERT_TRUE(app->TestAccount()) << "the client talks to account.json's backend";
  EXPECT_EQ(f.bearer(*f.first), "Bearer " + f.key);

  // Refused input changes nothing.
  struct Refusal {
    AccountInput in;
    std::string starts;
  } refusals[] = {
      {{.APIURL = "ftp://backend.example"}, "the backend URL must look like "},
      {{.APIURL = f.second->URL(), .APIKey = "short"},
       "that doesn't look like an API key: keys start with kv_live_"},
  };
  for (const Refusal& r : refusals) {
    base::Result<Account> refused = app->SaveAccount(r.in);
    ASSERT_FALSE(refused) << r.in.APIURL;
    EXPECT_TRUE(refused.error().Message().starts_with(r.starts)) << refused.error().Message();
  }
  EXPECT_NE(f.file().find(f.first->URL()), std::string::npos);

  // A new address keeps the key the file had; the client follows at once.
  base::Result<Account> moved = app->SaveAccount({.APIURL = " " + f.second->URL() + "/ "});
  ASSERT_TRUE(moved) << moved.error().Message();
  EXPECT_EQ(moved->APIURL, f.second->URL());
  EXPECT_EQ(moved->Source, "dev_key");
  EXPECT_EQ(f.file(), "{\n  \"apiUrl\": \"" + f.second->URL() + "\",\n  \"apiKey\": \"\"\n}");
  ASSERT_TRUE(app->TestAccount());
  EXPECT_EQ(f.second->Count("GET", "/v1/me"), 1);
  EXPECT_EQ(f.bearer(*f.second), "Bearer " + f.key);

  // Clearing the key leaves the account signed out and the keyring empty.
  base::Result<Account> cleared = app->SaveAccount({.APIURL = f.second->URL(), .ClearKey = true});
  ASSERT_TRUE(cleared) << cleared.error().Message();
  EXPECT_EQ(cleared->Source, "none");
  EXPECT_FALSE(cleared->SignedIn);
  EXPECT_FALSE(f.keys->Get("zenta-vori", api::kStaticKeyAccount));
  EXPECT_EQ(app->TestAccount().error().Message(), "not signed in: sign in from Settings → Account");

  // A restart reads what was saved.
  app.reset();
  std::unique_ptr<App> again = f.make();
  EXPECT_EQ(again->GetAccount()->APIURL, f.second->URL());
}

TEST(Account, ADamagedAccountFileStillStartsAndIsReported) {
  if (!api::devBuild) GTEST_SKIP() << "a release build ignores account.json";
  devAccount f;
  ASSERT_TRUE(base::MkdirAll(f.data, 0700).has_value());
  ASSERT_TRUE(base::WriteFileAtomic(f.data + "/account.json", "{not json", 0600).has_value());
  std::unique_ptr<App> app = f.make();
  EXPECT_EQ(app->backendURL(), api::defaultBaseURL());
  base::Result<Account> a = app->GetAccount();
  ASSERT_FALSE(a);
  EXPECT_TRUE(a.error().Message().starts_with("read account settings: read " + f.data +
                                              "/account.json: "))
      << a.error().Message();
}

// Start-up goes on with the defaults when account.json (a development build
// only reads one) or the saved sign-in cannot be read, and says so in one
// line.
TEST(Account, StartUpLogsWhatItCouldNotReadInOneLine) {
  devAccount f;
  ASSERT_TRUE(base::MkdirAll(f.data, 0700).has_value());
  ASSERT_TRUE(base::WriteFileAtomic(f.data + "/account.json", "{not json", 0600).has_value());
  f.keys->Fail(keyring::Memory::Op::kGet, base::Error::New("keyring locked"));
  std::mutex mu;
  std::vector<std::string> lines;
  base::LogSinkId sink = base::AddLogSink([&](const base::LogEntry& e) {
    if (!e.Message.starts_with("account settings") && e.Message.find("saved sign-in") == std::string_view::npos) return;
    std::lock_guard lock(mu);
    lines.emplace_back(e.Message);
  });
  std::unique_ptr<App> app = f.make();
  app->startup(std::make_shared<testing::NoWindow>());
  app->shutdown();
  base::RemoveLogSink(sink);
  ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines.back());
  const std::string& line = lines[0];
  EXPECT_TRUE(line.starts_with("account settings: ")) << line;
  EXPECT_TRUE(line.ends_with("load the saved sign-in: keyring locked (using the defaults)")) << line;
  EXPECT_EQ(line.find("read " + f.data + "/account.json") != std::string::npos, api::devBuild) << line;
}

}  // namespace
}  // namespace kestrova::app
