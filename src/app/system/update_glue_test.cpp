/*
 * Drives the app's update calls from start-up to the relaunch after exit, against a signed
 * manifest on a loopback https server. The fixture's update hook points the updater at that server
 * and at an AppImage in a temporary folder, and it runs when the updater is made, so addresses and
 * saved preferences have to be set before the start. Tests then publish a release, check, wait for
 * the download and ask for the restart. The install gate decides whether a restart may be taken,
 * and the call gate whether the install may run after exit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "api/address.h"
#include "app/app.h"
#include "app/datadir.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/log.h"
#include "i18n/i18n.h"
#include "platform/keyring/keyring.h"
#include "update/update_testing.h"

namespace kestrova::app {
namespace {

using std::chrono::milliseconds;

// Leaving the scope sets English, not the language that was set before, since the texts expected
// elsewhere in these tests are the English ones.
struct languageScope {
  explicit languageScope(std::string_view lang) { i18n::Set(lang); }
  ~languageScope() { i18n::Set("en"); }
};

// Keeps the payloads of update:state and counts the quits; other events are dropped. Take mu
// before reading states.
struct Window : WindowPort {
  std::mutex mu;
  std::vector<std::string> states;
  std::atomic<int> quits{0};
  void Emit(std::string_view name, std::string_view payload) override {
    std::lock_guard lock(mu);
    if (name == "update:state") states.emplace_back(payload);
  }
  void Show() override {}
  void Quit() override { ++quits; }
};

// A started app whose updater checks a signed manifest on a loopback https
// server and updates an AppImage in a temporary folder.
struct UpdateFixture {
  // Member order matters: the paths and the preferences are built from dir and the manifest
  // address from https, and app comes last so that it is destroyed before everything its options
  // point to.
  base::TempDir dir = std::move(*base::TempDir::Make("app-update"));
  prefsFile prefs{dir.Join("data/prefs.json")};
  update::testing::HTTPS https;
  update::testing::KeyPair keys = update::testing::KeyPair::Make();
  std::string appimage = dir.Join("Kestrova.AppImage");
  // The relaunch passes on the environment the program was started with, so
  // the new version is told where to write in its own text.
  std::string package = "#!/bin/sh\necho relaunched > '" + dir.Join("relaunched") + "'\n";
  // Read by the update hook when the updater is made, so a test may replace it until start().
  std::string manifestURL = https.URL("/downloads/latest.json");
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::vector<std::string> opened;
  std::unique_ptr<App> app;

  UpdateFixture() {
    EXPECT_TRUE(base::WriteFileAtomic(appimage, "old", 0755));
    std::string d = dir.Join("data");
    EXPECT_TRUE(base::MkdirAll(d));
    app = std::make_unique<App>(AppOptions{
        .Prefs = &prefs,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .BackendURL = "http://127.0.0.1:9",
        .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                            std::make_shared<keyring::Memory>()),
        .OpenBrowser = [this](const std::string& url) -> base::Status {
          opened.push_back(url);
          return base::Ok();
        },
        .UpdateHook = [this](update::Config& c) {
          // The hook is applied after the app has filled in its own configuration, so these values
          // win over the environment and the build.
          c.PublicKey = keys.public_key;
          c.ManifestURL = manifestURL;
          c.HTTP = https.client;
          c.Install = {.Kind = "appimage", .Path = appimage};
          // A short poll lets a waiting update notice soon that the batch has ended.
          c.BusyPoll = 30 * base::Millisecond;
          c.FirstDelay = base::Hour;  // checks only when asked
        }});
  }
  // A test may have shut the app down already, so shutdown has to bear a second call.
  ~UpdateFixture() { app->shutdown(); }

  // Hash and size are taken from package, so the download fits the manifest unless a test replaces
  // the package route afterwards.
  void publish(std::string_view version) {
    std::string m = base::Sprintf(
        R"({"schema":1,"version":%q,"notes":"n","published_at":"2026-12-01T10:00:00Z",)"
        R"("release_url":"https://kestrova.example/releases/%s","assets":[)"
        R"({"os":"linux","arch":"amd64","kind":"appimage","name":"Kestrova.AppImage","url":%q,"sha256":%q,"size":%d}]})",
        version, version, https.URL("/pkg/Kestrova.AppImage"), base::Sha256Hex(package),
        static_cast<int64_t>(package.size()));
    https.server->Reply("GET", "/downloads/latest.json", testserver::Reply::JSON(200, m));
    // The signature covers the exact bytes served as the manifest; any change to m has to come
    // before this line.
    https.server->Reply("GET", "/downloads/latest.json.sig", testserver::Reply::Text(200, keys.Sign(m)));
    https.server->Reply("GET", "/pkg/Kestrova.AppImage", testserver::Reply::Text(200, package));
  }

  void start() {
    app->startup(window);  // its end starts the updater
    ASSERT_TRUE(app->updater());
  }

  // Checks and waits for the download to end.
  update::State checkAndWait() {
    // The check can return while the download is still running. The state is therefore read again
    // after Wait() instead of returning st.
    base::Result<update::State> st = app->CheckForUpdates();
    EXPECT_TRUE(st) << st.error().Message();
    (*app->updater())->Wait();
    return app->GetUpdateState();
  }
};

TEST(UpdateGlue, ManifestAddress) {
  // Built by the same rule as the code under test: trailing slashes go first, so a base ending in
  // "/" doesn't give "//downloads".
  const std::string fallback = [] {
    std::string b = api::defaultBaseURL();
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b + "/downloads/latest.json";
  }();
  auto env = [](std::optional<std::string> v) {
    // Captures v by value because the returned lookup outlives the call that made it.
    return [v](std::string_view name) -> std::optional<std::string> {
      return name == "KESTROVA_UPDATE_URL" ? v : std::nullopt;
    };
  };
  EXPECT_EQ(manifestURL(env(std::nullopt)), fallback);
  // A value of blanks only counts as unset.
  EXPECT_EQ(manifestURL(env("   \t")), fallback);
  EXPECT_EQ(manifestURL(env("  https://updates.example/x/latest.json \n")), "https://updates.example/x/latest.json");
}

TEST(UpdateGlue, BuildKey) {
  std::string raw(32, '\x07');
  EXPECT_EQ(updatePublicKeyFor(base::Base64Encode(raw)), raw);
  EXPECT_EQ(updatePublicKeyFor(""), "");
  base::LogCapture log;
  // A key that can't be parsed gives an empty key and a log line; the caller sees no error.
  EXPECT_EQ(updatePublicKeyFor("c2hvcnQ="), "");
  EXPECT_NE(log.Text().find("update key: the update public key must be 32 bytes, base64"), std::string::npos)
      << log.Text();
}

TEST(UpdateGlue, WithoutAnUpdaterEveryBindingSaysSo) {
  base::TempDir dir = std::move(*base::TempDir::Make("app-update"));
  prefsFile prefs{dir.Join("prefs.json")};
  App app(AppOptions{.Prefs = &prefs,
                     .DataDir = [d = dir.Join("data")]() -> base::Result<std::string> { return d; },
                     .BackendURL = "http://127.0.0.1:9"});
  // A local profile never gets an updater.
  ASSERT_TRUE(SetupProfile("work"));
  app.startUpdates();
  // Reset at once: the updater was skipped in startUpdates and stays absent, while a profile left
  // set would reach the tests that follow.
  ASSERT_TRUE(SetupProfile(""));

  update::State st = app.GetUpdateState();
  EXPECT_EQ(st.Status, "disabled");
  // Has to follow base::kAppVersion when the version is raised.
  EXPECT_EQ(st.CurrentVersion, "1.3.4");
  EXPECT_EQ(st.DisabledReason, "the updater is not running");
  {
    languageScope pt("pt-BR");
    // The error is built once and kept, yet both languages come out: the text is chosen when the
    // message is read.
    EXPECT_EQ(app.GetUpdateState().DisabledReason, "o atualizador não está rodando");
  }
  base::Result<update::State> checked = app.CheckForUpdates();
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().Message(), "the updater is not running");
  EXPECT_FALSE(app.SetAutoUpdateCheck(false));
  // The updater is looked up before the preferences are written, so the refusal leaves no file.
  EXPECT_FALSE(base::Exists(prefs.path())) << "nothing saved";
  EXPECT_FALSE(app.RestartToUpdate());
  EXPECT_FALSE(app.RunTerminalUpdate());
  EXPECT_FALSE(app.OpenReleasePage());
  app.afterExit();  // nothing to do
}

TEST(UpdateGlue, TheSavedChoiceStartsTheUpdaterAndIsKept) {
  UpdateFixture f;
  // Saved before the start, because the choice is loaded once when the updater starts.
  ASSERT_TRUE(f.prefs.update([](prefs& p) { p.AutoUpdateCheck = false; }).second);
  f.start();
  update::State st = f.app->GetUpdateState();
  EXPECT_TRUE(st.Enabled) << st.DisabledReason;
  EXPECT_FALSE(st.AutoCheck);
  base::Result<update::State> on = f.app->SetAutoUpdateCheck(true);
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->AutoCheck);
  EXPECT_EQ(f.prefs.load().AutoUpdateCheck, std::optional<bool>(true));
  // Declared after f, so the lock is released before the fixture shuts the app down.
  std::lock_guard lock(f.window->mu);
  EXPECT_FALSE(f.window->states.empty()) << "state changes reach the page as update:state";
}

TEST(UpdateGlue, RestartIntoAReadyUpdate) {
  UpdateFixture f;
  f.publish("1.4.0");
  f.start();
  base::Status early = f.app->RestartToUpdate();
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().Message(), "no update is ready to install");

  // A batch being sent when the download completes: the install waits.
  base::Result<installGate::release> batch = f.app->beginApply();
  ASSERT_TRUE(batch);
  ASSERT_TRUE(f.app->CheckForUpdates());
  // Polls for up to about 3 seconds. Wait() can't be used here, as the update is held back until
  // the batch is released.
  for (int i = 0; i < 300 && f.app->GetUpdateState().Status != "waiting"; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(f.app->GetUpdateState().Status, "waiting");
  // "waiting" isn't "ready", so this is refused on the status, before the install gate is looked
  // at.
  EXPECT_EQ(f.app->RestartToUpdate().error().Message(), "no update is ready to install");
  (*batch)();
  (*f.app->updater())->Wait();
  ASSERT_EQ(f.app->GetUpdateState().Status, "ready");

  // A batch running now: the restart is refused, in both languages.
  batch = f.app->beginApply();
  ASSERT_TRUE(batch);
  // The status is ready now, so this refusal comes from the gate, which counts one running batch.
  base::Status refused = f.app->RestartToUpdate();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(),
            "applications are being sent: restart when the batch has finished (or cancel it first)");
  {
    languageScope pt("pt-BR");
    EXPECT_EQ(refused.error().Message(),
              "candidaturas estão sendo enviadas: reinicie quando o lote terminar (ou cancele antes)");
  }
  // An install holding the gate alone: the other text.
  (*batch)();
  {
    auto [release, held] = f.app->holdInstall();
    ASSERT_TRUE(held);
    // No batch is counted while the gate is held alone, which is what selects this text over the
    // batch one.
    EXPECT_EQ(f.app->RestartToUpdate().error().Message(), "an update is being installed: try again in a moment");
    release();
  }
  // None of the refused attempts may have closed the window.
  EXPECT_EQ(f.window->quits.load(), 0);

  ASSERT_TRUE(f.app->RestartToUpdate());
  EXPECT_EQ(f.window->quits.load(), 1);
  // The restart has released the gate again; the restarting flag it set is what turns this batch
  // away.
  base::Result<installGate::release> late = f.app->beginApply();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Message(), "the app is restarting to install an update");

  // The terminal update is never offered here.
  base::Status terminal = f.app->RunTerminalUpdate();
  ASSERT_FALSE(terminal);
  EXPECT_EQ(terminal.error().Message(), "no terminal update is available");

  // After the window loop: the replaced AppImage starts again.
  f.app->shutdown();
  std::string out = f.dir.Join("relaunched");
  // Stops the updater, closes the call gate and then installs, with the restart flag set by
  // RestartToUpdate.
  f.app->afterExit();
  std::string text;
  // The relaunched script runs on its own, so its file is awaited for up to about 4 seconds. Empty
  // text covers both a missing file and one not yet written.
  for (int i = 0; i < 200 && text.empty(); ++i) {
    std::this_thread::sleep_for(milliseconds(20));
    text = base::ReadFile(out).value_or("");
  }
  EXPECT_EQ(text, "relaunched\n");
}

TEST(UpdateGlue, NothingInstallsWhileACallStillRuns) {
  UpdateFixture f;
  f.publish("1.4.0");
  f.start();
  ASSERT_EQ(f.checkAndWait().Status, "ready");
  ASSERT_TRUE(f.app->RestartToUpdate());
  // Held to the end of the test, so afterExit runs out of its 100 ms wait and leaves without
  // installing. Being declared after f, it is given back before the fixture's shutdown.
  base::Result<gatePass> running = f.app->enter();
  ASSERT_TRUE(running);
  std::string out = f.dir.Join("relaunched");
  base::LogCapture log;
  f.app->afterExit();
  EXPECT_NE(log.Text().find("update: a call is still running; not installing now"), std::string::npos) << log.Text();
  // Time for a wrongly started relaunch to write its file.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(base::Exists(out));
  // Shutdown is over: a later check is refused.
  base::Result<update::State> late = f.app->CheckForUpdates();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Message(), "the app is shutting down");
}

TEST(UpdateGlue, ReleasePage) {
  {
    UpdateFixture f;
    f.start();
    // No release known yet: the folder that holds the manifest.
    ASSERT_TRUE(f.app->OpenReleasePage());
    // Replaces the missing manifest; the package route is then overridden with 2 bytes that match
    // neither its size nor its hash.
    f.publish("1.4.0");
    // A package that does not fit the manifest: the download fails, the
    // release page stays.
    f.https.server->Reply("GET", "/pkg/Kestrova.AppImage", testserver::Reply::Text(200, "xx"));
    (void)f.checkAndWait();
    ASSERT_TRUE(f.app->OpenReleasePage());
    // First the manifest address with "latest.json" cut off, then the release address from the
    // manifest, kept although the download failed.
    EXPECT_EQ(f.opened, (std::vector<std::string>{f.https.URL("/downloads/"),
                                                  "https://kestrova.example/releases/1.4.0"}));
  }
  UpdateFixture plain;
  // Changed before start(), which is when the hook hands it to the updater.
  plain.manifestURL = "http://updates.example/downloads/latest.json";
  plain.start();
  // A key with an http address disables checks; the page still refuses it.
  base::Status s = plain.app->OpenReleasePage();
  ASSERT_FALSE(s);
  // The address is refused before a browser is asked, and the message names only its scheme and
  // host.
  EXPECT_EQ(s.error().Message(), "only https URLs are allowed, not \"http://updates.example\"");
}

}  // namespace
}  // namespace kestrova::app
