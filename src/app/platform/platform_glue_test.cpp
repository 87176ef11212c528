// The platform-integration bindings over a started app: the paused state of
// a manager that could not be built, the reset that mends it, and the
// refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/started_test_support.h"
#include "base/files.h"
#include "i18n/i18n.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {
namespace {

TEST(PlatformGlue, UnreadableStateIsPausedUntilReset) {
  i18n::Set("en");
  testing::Started a;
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

TEST(PlatformGlue, Bindings) {
  i18n::Set("en");
  testing::Started a;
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
}

}  // namespace
}  // namespace kestrova::app
