// The platform-integration bindings over a started app: the paused state of
// a manager that could not be built, the reset that mends it, the refusals,
// and the pipeline's capability questions answered by the adapter runtime.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "i18n/i18n.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {
namespace {

struct quietWindow : WindowPort {
  void Emit(std::string_view, std::string_view) override {}
  void Show() override {}
};

struct platformApp {
  base::TempDir dir = *base::TempDir::Make("platformglue");
  prefsFile prefs{dir.Join("data/prefs.json")};
  std::unique_ptr<App> app;
  pipeline::JobPredicate canFill, canTry;

  platformApp() {
    std::string d = dir.Join("data");
    app = std::make_unique<App>(AppOptions{
        .Prefs = &prefs,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .PipelineHook = [this](pipeline::Options& o) -> base::Status {
          canFill = o.CanAutoApply;
          canTry = o.CanTryApply;
          o.Profiles = [](const base::Context&) -> base::Result<profile::Profile> { return profile::New(); };
          return base::Ok();
        },
        .BackendURL = "http://127.0.0.1:9",
        .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                            std::make_shared<keyring::Memory>())});
  }
  ~platformApp() { app->shutdown(); }
  void start() {
    app->startup(std::make_shared<quietWindow>());
    ASSERT_TRUE(app->started());
  }
};

jobs::Job job(std::string source, std::string url) {
  jobs::Job j;
  j.Source = std::move(source);
  j.URL = std::move(url);
  return j;
}

TEST(PlatformGlue, UnreadableStateIsPausedUntilReset) {
  i18n::Set("en");
  platformApp a;
  ASSERT_TRUE(base::MkdirAll(a.dir.Join("data/integrations"), 0700).has_value());
  ASSERT_TRUE(base::WriteFileAtomic(a.dir.Join("data/integrations/state.json"), "{not json").has_value());
  a.start();

  App::platformAnswer v = a.app->GetPlatformIntegrations();
  EXPECT_FALSE(v.err);
  EXPECT_EQ(v.view.Notice, "reset_needed");
  EXPECT_TRUE(v.view.CanReset);
  EXPECT_FALSE(v.view.State.Error.empty());

  App::platformAnswer paused = a.app->SetPlatformIntegrationAutoUpdate(true);
  ASSERT_TRUE(paused.err);
  EXPECT_EQ(paused.err->Message(), "platform updates are paused until the update data is reset");
  EXPECT_EQ(paused.view.Notice, "reset_needed");

  App::platformAnswer none = a.app->RetryPlatformIntegration("");
  ASSERT_TRUE(none.err);
  EXPECT_EQ(none.err->Message(), "no platform was given");

  App::platformAnswer reset = a.app->ResetPlatformIntegrationCache();
  EXPECT_FALSE(reset.err) << reset.err->Message();
  EXPECT_EQ(reset.view.Notice, "");
  EXPECT_FALSE(reset.view.CanReset);
  // The unreadable file is set aside, not lost.
  bool setAside = false;
  for (const auto& e : std::filesystem::directory_iterator(a.dir.Join("data/integrations"))) {
    if (e.path().filename().string().starts_with("state.json.reset-")) setAside = true;
  }
  EXPECT_TRUE(setAside);
  // Actions run again.
  App::platformAnswer after = a.app->SetPlatformIntegrationAutoUpdate(false);
  EXPECT_FALSE(after.err) << after.err->Message();
  EXPECT_FALSE(after.view.State.AutoUpdate);

  a.app->shutdown();
  App::platformAnswer late = a.app->CheckPlatformIntegrationUpdates();
  ASSERT_TRUE(late.err);
  EXPECT_EQ(late.err->Message(), "the app is shutting down");
}

TEST(PlatformGlue, BindingsAndThePipelineQuestions) {
  i18n::Set("en");
  platformApp a;
  shell::Bindings b;
  a.app->Bind(b);
  a.start();
  base::Result<std::string> view = b.Invoke("GetPlatformIntegrations", "[]");
  ASSERT_TRUE(view) << view.error().Message();
  EXPECT_NE(view->find("\"notice\":\"\""), std::string::npos) << *view;
  EXPECT_NE(view->find("\"integrations\":["), std::string::npos) << *view;
  auto refused = b.Invoke("UpdatePlatformIntegration", "[\"\",\"\",\"\"]");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "no platform was given");

  ASSERT_TRUE(a.canFill && a.canTry);
  jobs::Job gh = job("greenhouse", "https://boards.greenhouse.io/acme/jobs/1");
  jobs::Job other = job("", "https://careers.example.test/jobs/1");
  EXPECT_TRUE(a.canFill(gh));
  EXPECT_FALSE(a.canFill(other));
  EXPECT_TRUE(a.canTry(other));
  EXPECT_FALSE(a.canTry(job("", "not an address")));
}

}  // namespace
}  // namespace kestrova::app
