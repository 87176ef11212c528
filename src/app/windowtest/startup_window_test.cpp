// The real program whose store opens late: the page's first reads meet
// "app is still starting", and a first start still opens on the setup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "app/windowtest/program.h"
#include "base/files.h"

namespace kestrova::app {
namespace {

// The page is left to itself: the script only looks at what it shows, and
// asks the program once itself, early, to see that start-up was still
// going on when the page began reading.
constexpr const char* kSlowStartScript = R"js((() => {
  __HELPERS__
  (async () => {
    out.step = "early";
    out.early = await k.app.GetState().then(() => "answered", (e) => String(e));
    out.step = "setup";
    const setup = await until(() => document.querySelector('[data-action="skip-linkedin"]'), 30000);
    out.setup = !!setup;
    out.screen = document.querySelector("main")?.dataset.screen || "";
    out.notices = [...document.querySelectorAll(".notice, .inline-error")].map((e) => e.textContent);
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

TEST(ProgramWindow, AFirstStartWhoseStoreOpensLateStillOpensTheSetup) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto tmp = base::TempDir::Make("app-slow-start");
  ASSERT_TRUE(tmp);
  base::Result<windowtest::Walk> walk = windowtest::RunWalk(
      KESTROVA_BINARY, tmp->Join("walk"), kSlowStartScript,
      {"XDG_CONFIG_HOME=" + tmp->Join("config"), "KESTROVA_PROBE_SLOW_STORE_MS=60000",
       "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  ASSERT_TRUE(walk) << walk.error().Message();
  const nlohmann::json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "");
  // The page began while the store was still opening...
  EXPECT_TRUE(seen["early"] == "app is still starting" || seen["early"] == "o app ainda está iniciando")
      << seen["early"];
  // ...and still opened the setup, with no refusal shown.
  EXPECT_TRUE(seen["setup"].get<bool>());
  EXPECT_EQ(seen["screen"], "onboarding");
  EXPECT_EQ(seen["notices"], nlohmann::json::array());
}

}  // namespace
}  // namespace kestrova::app
