// Profile sync through App: the bindings as the page calls them, the thread
// started with the background services, the settings' kick and the sign-in
// that the steps are bound to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/account/sync_testing.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "platform/http/client.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "store/profile_layers.h"

namespace kestrova::app {
namespace {

// Keeps events as "name payload" strings. The lock is needed because the sync thread can emit
// while the test thread is running.
struct Window : WindowPort {
  std::mutex mu;
  std::vector<std::string> events;
  void Emit(std::string_view name, std::string_view payload) override {
    std::lock_guard lock(mu);
    events.push_back(std::string(name) + " " + std::string(payload));
  }
  void Show() override {}
};

// A started App whose backend is the fake account. static_key: reached with
// a key from the environment; otherwise through a saved sign-in of "u1".
struct Synced {
  testing::FakeAccount account;
  base::TempDir dir = *base::TempDir::Make("sync-app");
  // Built from dir, so it must stay declared after it. The App holds a plain pointer to it, and
  // since app is declared later it is destroyed first.
  prefsFile prefs{dir.Join("data/prefs.json")};
  std::shared_ptr<auth::KeyringStore> signIn =
      std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori", std::make_shared<keyring::Memory>());
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::unique_ptr<App> app;
  shell::Bindings b;
  // Borrowed from the App: the PipelineHook below sets it, so it is null until startup has run
  // that hook.
  store::Store* db = nullptr;

  // Builds and binds the App but does not start it. The environment variable is set or removed
  // before the App is made, and removed again afterwards so that the key does not reach later
  // tests in the same process.
  explicit Synced(bool static_key) {
    if (static_key) {
      ::setenv("KESTROVA_API_TOKEN", "kst_sync_0123456789", 1);
    } else {
      ::unsetenv("KESTROVA_API_TOKEN");
      // Saved under the same URL that is passed as BackendURL below; under another one the App
      // would not find this sign-in.
      EXPECT_TRUE(signIn->Save(account.URL(), auth::Saved{.RefreshToken = "r1", .UserID = "u1",
                                                          .Email = "ana@example.com"}));
      // Every token request is answered for u1, the user whose ID the sign-in test later expects
      // in the sync state.
      account.server().Handle("POST", "/v1/auth/token", [](const testserver::Request&) {
        return testserver::Reply::JSON(
            200, R"({"accessToken":"a1","refreshToken":"r1","expiresIn":3600,)"
                 R"("session":{"id":"s1"},"user":{"id":"u1","email":"ana@example.com"}})");
      });
      account.server().Reply("POST", "/v1/auth/logout", testserver::Reply::JSON(200, "{}"));
    }
    std::string d = dir.Join("data");
    app = std::make_unique<App>(AppOptions{
        .Prefs = &prefs,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .PipelineHook = [this](pipeline::Options& po) -> base::Status {
          db = po.Store;
          return base::Ok();
        },
        .BackendURL = account.URL(),
        .HTTP = http::NewCurlClient(),
        .SignInStore = signIn});
    ::unsetenv("KESTROVA_API_TOKEN");
    // Bound before startup, so a test can also call the bindings while the App has not started.
    app->Bind(b);
  }
  // Runs before any member is destroyed, so the App's work has ended while window, prefs and
  // account still exist. The first test shuts down by itself too, so shutdown gets a second call
  // there.
  ~Synced() { app->shutdown(); }

  // args is the JSON array of the call's arguments. A failed call or bad JSON marks the test as
  // failed but does not stop it: the caller goes on with a default T.
  template <class T>
  T Decode(std::string_view name, std::string_view args = "[]") {
    base::Result<std::string> r = b.Invoke(name, args);
    EXPECT_TRUE(r) << name << ": " << r.error().Message();
    T out{};
    if (r) {
      EXPECT_TRUE(base::json::Unmarshal(*r, out)) << *r;
    }
    return out;
  }
  // Polls every 10 ms, 1000 times, so it gives up after about 10 s. The condition is checked once
  // more after the last sleep.
  bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
};

TEST(SyncApp, BindingsBeforeAndAfterStartWithAStaticKey) {
  Synced s(true);
  for (const char* name : {"GetSyncStatus", "ReconcileProfile", "SyncProfileNow", "ResolveProfileConflict",
                           "ResolveOtherProfile", "MergeProfiles", "UndoProfileReplace", "SetProfileSync",
                           "DeleteSyncedProfile"}) {
    EXPECT_TRUE(s.b.Has(name)) << name;
  }
  // SyncProfileNow is turned away by App::enter, while the other two go straight to the engine and
  // get the error from its store callback. The page must see the same message either way, even for
  // SetProfileSync called without its argument.
  for (const char* name : {"GetSyncStatus", "SyncProfileNow", "SetProfileSync"}) {
    base::Result<std::string> early = s.b.Invoke(name, "[]");
    ASSERT_FALSE(early) << name;
    EXPECT_EQ(early.error().Message(), "app is still starting");
  }
  s.app->startup(s.window);
  ASSERT_TRUE(s.app->started());
  // The thread's first step runs at once: nothing on either side.
  ASSERT_TRUE(s.waitFor([&] { return s.account.Gets() >= 1; }));
  // The GET is counted while the step is still running; the saved state shows that it got as far
  // as its result. "token" is the user that App::identity gives with a static key.
  ASSERT_TRUE(s.waitFor([&] { return loadSyncState(*s.db).UserID == "token"; }));

  ASSERT_TRUE(store::SaveSource(*s.db, "user", [] {
    profile::Profile p;
    p.Basics.Name = "Ana Souza";
    return p;
  }()));
  SyncResult r = s.Decode<SyncResult>("SyncProfileNow");
  EXPECT_EQ(r.Outcome, "uploaded");
  EXPECT_TRUE(r.Status.Enabled);
  EXPECT_TRUE(r.Status.Available);
  EXPECT_EQ(s.account.Copy()->DeviceName, deviceName());
  // A full step compares with the account's copy, so this also shows that what was uploaded equals
  // what is stored here.
  EXPECT_EQ(s.Decode<SyncResult>("ReconcileProfile").Outcome, "in_sync");

  SyncStatus off = s.Decode<SyncStatus>("SetProfileSync", "[false]");
  EXPECT_FALSE(off.Enabled);
  EXPECT_EQ(s.prefs.load().ProfileSync, std::optional<bool>(false));
  EXPECT_EQ(s.Decode<SyncResult>("SyncProfileNow").Outcome, "off");
  // Sync is off at this point and the bad word is still refused: the argument is checked before
  // the engine looks at whether sync is on.
  base::Result<std::string> bad = s.b.Invoke("ResolveProfileConflict", R"(["mine"])");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "keep must be local or server, got \"mine\"");

  s.app->shutdown();
  base::Result<std::string> late = s.b.Invoke("SyncProfileNow", "[]");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Message(), "the app is shutting down");
}

TEST(SyncApp, SavingSettingsSyncsThemSoon) {
  Synced s(true);
  s.app->startup(s.window);
  ASSERT_TRUE(s.waitFor([&] { return loadSyncState(*s.db).UserID == "token"; }));  // the first step
  ASSERT_TRUE(store::SaveSource(*s.db, "user", profile::Profile{.Basics = {.Name = "Ana"}}));
  ASSERT_EQ(s.Decode<SyncResult>("SyncProfileNow").Outcome, "uploaded");
  // Counted after the explicit upload, so a higher number can only come from a later step.
  int puts = s.account.Puts();
  base::Result<pipeline::Settings> settings = s.app->GetSettings();
  ASSERT_TRUE(settings) << settings.error().Message();
  // Any change of value will do; without one the snapshot would equal the last upload and the
  // kicked step would send nothing. The 3 s debounce fits into waitFor's 10 s.
  settings->MaxScorePerRun += 7;
  ASSERT_TRUE(s.app->SaveSettings(*settings));
  // The kick's step uploads the changed settings a few seconds later.
  ASSERT_TRUE(s.waitFor([&] { return s.account.Puts() > puts; }));
  EXPECT_NE(s.account.Uploaded().find("pipeline.settings"), std::string::npos);
}

TEST(SyncApp, SignInChangedDuringAStepIsNoError) {
  Synced s(false);
  s.app->startup(s.window);
  ASSERT_TRUE(s.waitFor([&] { return s.account.Gets() >= 1; }));
  ASSERT_TRUE(s.waitFor([&] { return loadSyncState(*s.db).UserID == "u1"; }));
  // Gives the step something it would upload, so that the zero PUTs at the end prove that the
  // sign-out stopped it.
  ASSERT_TRUE(store::SaveSource(*s.db, "user", profile::Profile{.Basics = {.Name = "Ana"}}));
  // The user signs out while the step looks at the account's copy.
  s.account.OnGet([&] { (void)s.app->SignOut(); });
  SyncResult r = s.Decode<SyncResult>("ReconcileProfile");
  // The step's client is pinned to the old sign-in, so its next request fails. That counts as
  // being unavailable, not as an error to show the user.
  EXPECT_EQ(r.Outcome, "unavailable");
  EXPECT_EQ(r.Status.Error, "");
  EXPECT_FALSE(r.Status.Available);
  EXPECT_EQ(s.account.Puts(), 0);
}

}  // namespace
}  // namespace kestrova::app
