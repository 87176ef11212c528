// Auto mode around the account: signing out and deleting the account pause
// it (when it was switched on) and forget the consent; signing in as
// another account pauses it; signing in again ends a sign-out's pause that
// no auto mode stands behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/jobs/auto_test_support.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "base/url.h"
#include "pipeline/auto_mode.h"
#include "platform/http/client.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "platform/testserver/server.h"
#include "store/profile_layers.h"

namespace kestrova::app {
namespace {

using testing::FakeNotes;

// Follows auto mode while a real App signs in and out against a local test server. The fixture
// saves a sign-in for u1, starts the app and stores a profile with the wanted mode. A new sign-in
// passes through a fake browser thread that calls the app's redirect address, and the token answer
// built here decides which account comes out of it. Tests usually give consent, change the
// account, then read back the status and the notifications. The logout handler samples the stored
// pause, which lets a test check the order of pausing and signing out.
std::string tokenAnswer(std::string_view user) {
  return R"({"accessToken":"a-)" + std::string(user) + R"(","refreshToken":"r-)" + std::string(user) +
         R"(","expiresIn":3600,"session":{"id":"s1"},"user":{"id":")" + std::string(user) +
         R"(","email":")" + std::string(user) + R"(@example.com"}})";
}

// A started app signed in as "u1" (a saved sign-in) over a fake backend
// whose browser sign-in hands out the account in `next`, its profile's
// auto-mode setting `mode`.
struct Account {
  // Declared before app and so destroyed after it: the server is still there for requests made
  // during shutdown.
  std::unique_ptr<testserver::Server> srv = std::move(*testserver::Server::Start());
  base::TempDir dir = *base::TempDir::Make("autoaccount");
  prefsFile prefs{dir.Join("data/prefs.json")};
  std::shared_ptr<auth::KeyringStore> signIn =
      std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori", std::make_shared<keyring::Memory>());
  std::shared_ptr<FakeNotes> shown = std::make_shared<FakeNotes>();
  store::Store* st = nullptr;
  std::unique_ptr<App> app;
  shell::Bindings b;
  // Guards next, which the token handler reads and a test may change while the app runs.
  std::mutex mu;
  std::string next = "u1";
  // Filled by OpenBrowser, one thread for each sign-in, and joined in the destructor.
  std::vector<std::thread> browsers;
  // The stored pause when the backend was asked to end the sign-in.
  std::atomic<bool> pausedAtLogout = false;

  // The order counts: the saved sign-in and the server's answers must be in place before startup,
  // while the profile can be written only after it, when the hook has set st. The sign-in is saved
  // under the same address that the app gets as its BackendURL.
  explicit Account(std::string mode = "auto") {
    ::unsetenv("KESTROVA_API_TOKEN");
    EXPECT_TRUE(signIn->Save(srv->URL(), auth::Saved{.RefreshToken = "r-u1", .UserID = "u1",
                                                     .Email = "u1@example.com"}));
    srv->Handle("POST", "/v1/auth/token", [this](const testserver::Request&) {
      std::lock_guard lock(mu);
      return testserver::Reply::JSON(200, tokenAnswer(next));
    });
    srv->Handle("POST", "/v1/auth/logout", [this](const testserver::Request&) {
      pipeline::autoState state;
      // Reads the store at the moment of the request. With no store yet, or no state to read, the
      // flag keeps its value, which starts as false.
      if (st != nullptr && st->GetJSON(pipeline::kAutoStateKey, state)) pausedAtLogout = state.Paused;
      return testserver::Reply::JSON(200, "{}");
    });
    // Accepts a deletion whatever password is sent; the test of a refusal replaces this answer.
    srv->Reply("POST", "/v1/account/delete", testserver::Reply::JSON(200, "{}"));
    std::string d = dir.Join("data");
    app = std::make_unique<App>(AppOptions{
        .Prefs = &prefs,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .PipelineHook = [this](pipeline::Options& o) -> base::Status {
          st = o.Store;
          return base::Ok();
        },
        .BackendURL = srv->URL(),
        .HTTP = http::NewCurlClient(),
        .SignInStore = signIn,
        // The user's browser: it comes back to the program's sign-in
        // address as the backend would send it.
        .OpenBrowser = [this](const std::string& address) -> base::Status {
          base::Result<base::url::URL> u = base::url::Parse(address);
          if (!u) return base::Fail(u.error());
          base::url::Values q = u->Query();
          // The state goes back as it came, escaped again because Query() had decoded it. The code
          // can be any text here, as the token handler does not look at its request.
          std::string back = q.Get("redirect_uri") + "?state=" + base::url::QueryEscape(q.Get("state")) +
                             "&code=c1";
          // The request runs on its own thread so that OpenBrowser returns at once and SignIn can
          // go on to receive it. The address is captured by copy, since the local is gone by then.
          browsers.emplace_back([back] {
            http::Request req{.url = back};
            (void)http::NewCurlClient()->Do(base::Background(), req);
          });
          return base::Ok();
        },
        .Notifier = shown});
    app->Bind(b);
    app->startup(std::make_shared<testing::Events>());
    EXPECT_TRUE(app->started());
    EXPECT_TRUE(store::SaveSource(*st, "user", profile::Profile{.Basics = {.Name = "Ana"},
                                                                .Automation = {.Mode = std::move(mode)}}));
  }
  // Each thread must be joined before the vector is destroyed, as destroying a joinable
  // std::thread ends the process.
  ~Account() {
    app->shutdown();
    for (auto& t : browsers) t.join();
  }
  // Usable only while u1 is the signed-in account. A failed ASSERT leaves this helper, not the
  // test that called it.
  void consent() {
    ASSERT_EQ(app->accountUser(), "u1");
    base::Result<pipeline::AutoStatus> s =
        app->AcceptAutoAuthorization(std::string(pipeline::kAutoAuthorizationVersion));
    ASSERT_TRUE(s) << s.error().Message();
    ASSERT_TRUE(s->Authorized);
  }
  // A failed read is reported and gives a default status, so the test can go on without
  // dereferencing an error.
  pipeline::AutoStatus status() {
    base::Result<pipeline::AutoStatus> s = app->GetAutoStatus();
    EXPECT_TRUE(s) << s.error().Message();
    return s ? *s : pipeline::AutoStatus{};
  }
};

TEST(AutoAccount, SigningOutPausesFirstForgetsTheConsentAndNotifies) {
  Account a;
  a.consent();
  // The qualified name means the app's own account type; plain Account is the fixture here.
  base::Result<struct app::Account> out = a.app->SignOut();
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_FALSE(out->SignedIn);
  // True only if the pause was already stored when the logout request arrived, so signing out has
  // to pause first and call the backend second.
  EXPECT_TRUE(a.pausedAtLogout);
  pipeline::AutoStatus s = a.status();
  EXPECT_TRUE(s.Paused);
  EXPECT_EQ(s.PauseReason, "signed_out");
  EXPECT_EQ(s.PauseText, "Paused: signed out");
  EXPECT_FALSE(s.Authorized);
  EXPECT_FALSE(s.Reconfirm);
  pipeline::AutoAuthorization consent;
  ASSERT_TRUE(a.st->GetJSON(pipeline::kAutoAuthorizationKey, consent));
  EXPECT_EQ(consent.Version, "");
  // Each entry reads id, title and body. Comparing the whole list also shows that there was no
  // second notice.
  EXPECT_EQ(a.shown->all(), std::vector<std::string>{"auto-mode|Auto mode paused|Paused: signed out"});

  // Signed in again, auto mode stays paused until the account agrees anew.
  base::Result<struct app::Account> in = a.app->SignIn();
  ASSERT_TRUE(in) << in.error().Message();
  EXPECT_TRUE(in->SignedIn);
  EXPECT_TRUE(a.status().Paused);
  EXPECT_FALSE(a.app->ResumeAuto());
  // The check for u1 inside holds because next was not changed, so the sign-in above brought back
  // the same account.
  a.consent();
  base::Result<pipeline::AutoStatus> resumed = a.app->ResumeAuto();
  ASSERT_TRUE(resumed) << resumed.error().Message();
  EXPECT_FALSE(resumed->Paused);
}

TEST(AutoAccount, DeletingTheAccountPausesAutoMode) {
  Account a;
  a.consent();
  base::Result<std::string> gone = a.b.Invoke("DeleteAccount", R"(["secret"])");
  ASSERT_TRUE(gone) << gone.error().Message();
  EXPECT_NE(gone->find("\"signedIn\":false"), std::string::npos) << *gone;
  pipeline::AutoStatus s = a.status();
  EXPECT_TRUE(s.Paused);
  // A deletion gives the same pause reason as a sign-out.
  EXPECT_EQ(s.PauseReason, "signed_out");
  EXPECT_FALSE(s.Authorized);
}

TEST(AutoAccount, ARefusedDeletionLeavesAutoModeAlone) {
  Account a;
  a.srv->Reply("POST", "/v1/account/delete",
               testserver::Reply::JSON(403, R"({"error":{"code":"forbidden","message":"wrong password"}})"));
  a.consent();
  EXPECT_FALSE(a.b.Invoke("DeleteAccount", R"(["wrong"])"));
  // The account still exists, so both the running state and the consent have to survive the failed
  // call.
  pipeline::AutoStatus s = a.status();
  EXPECT_FALSE(s.Paused);
  EXPECT_TRUE(s.Authorized);
}

TEST(AutoAccount, SigningInAsAnotherAccountPausesAutoMode) {
  Account a;
  a.consent();
  {
    // The lock must end before SignIn: its token request makes the handler take mu, and holding it
    // here would leave both waiting.
    std::lock_guard lock(a.mu);
    a.next = "u2";
  }
  base::Result<struct app::Account> in = a.app->SignIn();
  ASSERT_TRUE(in) << in.error().Message();
  ASSERT_EQ(a.app->accountUser(), "u2");
  pipeline::AutoStatus s = a.status();
  EXPECT_TRUE(s.Paused);
  EXPECT_EQ(s.PauseReason, "other_account");
  EXPECT_FALSE(s.Authorized);
  EXPECT_FALSE(s.Reconfirm);
  // Being signed in is not enough to resume: the consent was given by u1 and does not carry over
  // to u2.
  base::Result<pipeline::AutoStatus> resumed = a.app->ResumeAuto();
  ASSERT_FALSE(resumed);
  EXPECT_EQ(resumed.error().Message(),
            "Auto mode needs your OK for the signed-in account before it resumes: read the "
            "authorization under Profile → Automation and press “I agree”.");
  EXPECT_EQ(a.shown->all(), std::vector<std::string>{"auto-mode|Auto mode paused|Paused: signed in with another account"});
}

// Auto mode never switched on: deleting the account (or signing out) and
// signing in again leaves no pause, and the consent is forgotten all the
// same.
TEST(AutoAccount, AnAutoModeNeverOnIsNotPausedBySigningOutOrDeleting) {
  for (const char* leave : {"DeleteAccount", "SignOut"}) {
    SCOPED_TRACE(leave);
    // Any account change is the same as in the tests above; only the profile's mode differs, and
    // that alone decides that no pause is made.
    Account a("companion");
    a.consent();
    // One side is made a std::string so that the text is compared and not two pointers. SignOut
    // takes no arguments, DeleteAccount takes the password.
    base::Result<std::string> gone = a.b.Invoke(leave, leave == std::string("SignOut") ? "[]" : R"(["secret"])");
    ASSERT_TRUE(gone) << gone.error().Message();
    EXPECT_FALSE(a.status().Paused);
    EXPECT_FALSE(a.status().Authorized);
    base::Result<struct app::Account> in = a.app->SignIn();
    ASSERT_TRUE(in) << in.error().Message();
    pipeline::AutoStatus s = a.status();
    EXPECT_FALSE(s.Paused);
    EXPECT_EQ(s.PauseText, "");
    EXPECT_TRUE(a.shown->all().empty());
  }
}

TEST(AutoAccount, SigningInAgainAsTheSameAccountKeepsAutoModeRunning) {
  Account a;
  a.consent();
  // Signs in over a live sign-in; next is still u1, so the consent matches the account and nothing
  // is paused or announced.
  base::Result<struct app::Account> in = a.app->SignIn();
  ASSERT_TRUE(in) << in.error().Message();
  pipeline::AutoStatus s = a.status();
  EXPECT_FALSE(s.Paused);
  EXPECT_TRUE(s.Authorized);
  EXPECT_TRUE(a.shown->all().empty());
}

}  // namespace
}  // namespace kestrova::app
