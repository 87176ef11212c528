// Sign-in windows in the real program under a display: a live tab stopped
// at a site's sign-in starts the plain sign-in window, which takes the
// apply browser (the live view closes) while the tab keeps the sign-in's
// progress, "I'm signed in" and Cancel; and the LinkedIn sign-in window the
// profile import opens is shown on the setup's LinkedIn step, and the
// import's Stop closes it. The plain windows are Debian's chromium with
// every name resolving nowhere and a proxy on a closed loopback port, so
// the sign-in pages they are sent to never leave the machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/windowtest/fixture_site.h"
#include "app/windowtest/program.h"
#include "app/windowtest/signin_site.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "platform/testserver/server.h"
#include "tasks/answers.h"
#include "tasks/tailoring.h"

namespace kestrova::app {
namespace {

using testserver::Reply;
using Json = nlohmann::json;

std::vector<std::string> ProgramEnv(const std::string& config, const std::string& wrapper,
                                    const testserver::Server& backend) {
  return {"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=signin", "KESTROVA_CHROME=" + wrapper,
          windowtest::kQuickApply, "KESTROVA_API_URL=" + backend.URL(), "KESTROVA_API_TOKEN=test-key",
          "LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
}

constexpr const char* kWallSignInScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  const panel = `[data-live-signin="${job}"]`;
  const text = (sel) => document.querySelector(sel)?.textContent || "";
  (async () => {
    out.step = "profile";
    await savePerson();
    out.step = "wall";
    (await find('.rail-item[data-target="jobs"]')).click();
    (await find(`.job-row[data-job="${job}"] input[type="checkbox"]`)).click();
    (await find('[data-action="live-batch"]')).click();
    await find(`${panel} [data-action="signin-plain"]`, 240000);
    out.wall = text(".live-wall");

    out.step = "window";
    (await find(`${panel} [data-action="signin-plain"]`)).click();
    await find(`${panel} [data-signin-step="waiting"]`, 90000);
    out.tab = (await find(`[data-live-tab="${job}"][data-phase="closed"]`, 20000)).dataset.phase;
    out.open = {
      note: text(`${panel} > p`),
      step: text(`${panel} [data-signin-step]`),
      signedIn: text(`${panel} [data-action="signin-done"]`),
      cancel: text(`${panel} [data-action="signin-cancel"]`),
    };
    await shot("signin-open");

    out.step = "signed-in";
    (await find(`${panel} [data-action="signin-done"]`)).click();
    await find(`${panel} [data-signin-step="done"]`, 90000);
    out.done = text(`${panel} [data-signin-step]`);
    out.error = text(`${panel} .inline-error`);
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

TEST(SignInWindow, ALiveTabsSignInKeepsItsControlsWhileTheWindowHasTheBrowser) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  const std::string chromium = "/usr/bin/chromium";
  if (!std::filesystem::exists(chromium)) GTEST_SKIP() << "no " << chromium;
  auto site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  (*site)->Reply("GET", "/apply", Reply::HTML(200, windowtest::kSiteSignIn));
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  windowtest::StartQuietBackend(**backend);

  auto tmp = base::TempDir::Make("app-signin-wall");
  ASSERT_TRUE(tmp);
  base::Result<std::string> wrapper = windowtest::SignInChromium(*tmp, chromium);
  ASSERT_TRUE(wrapper) << wrapper.error().Message();
  std::string config = tmp->Join("config");
  const jobs::Job j = windowtest::FixturePosting((*site)->port(), "support-signin", "Support Engineer", "/apply");
  {
    base::Status stored = windowtest::StoreScoredJobs(config + "/zenta-vori-profiles/profile-signin", {j},
                                                      "Customer support like yours");
    ASSERT_TRUE(stored) << stored.error().Message();
  }
  base::Result<windowtest::Walk> walk =
      windowtest::RunWalk(KESTROVA_BINARY, tmp->Join("walk"), windowtest::ReplaceAll(kWallSignInScript, "__JOB__", j.ID),
                          ProgramEnv(config, *wrapper, **backend));
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["wall"], "The site asks you to sign in");
  // The window has the apply browser: the tab closed, its sign-in stayed.
  EXPECT_EQ(seen["tab"], "closed");
  EXPECT_EQ(seen["open"]["note"],
            "The live view closed so the sign-in window can use the apply browser. Once you're signed in, fill this "
            "job again.");
  EXPECT_EQ(seen["open"]["step"], "Sign in in the browser window, then press “I'm signed in”.");
  EXPECT_EQ(seen["open"]["signedIn"], "I'm signed in");
  EXPECT_EQ(seen["open"]["cancel"], "Cancel");
  EXPECT_EQ(seen["done"], "Signed in. The next applications use this sign-in.");
  EXPECT_EQ(windowtest::PlainStarts(*tmp), 1);
  EXPECT_EQ(windowtest::sending(**site), std::vector<std::string>{});
  EXPECT_NE(walk->text.find("shot signin-open ok"), std::string::npos);
}

constexpr const char* kLinkedInSignInScript = R"js((() => {
  __HELPERS__
  __WALK__
  const win = '[data-signin-profile="linkedin"]';
  const text = (sel) => document.querySelector(sel)?.textContent || "";
  (async () => {
    out.step = "import";
    (await find('[data-action="connect-linkedin"]', 60000)).click();
    await find(`${win} [data-signin-step="waiting"]`, 120000);
    out.open = {
      step: text(`${win} [data-signin-step]`),
      signedIn: text(`${win} [data-action="signin-done"]`),
      cancel: text(`${win} [data-action="signin-cancel"]`),
      stop: text('[data-action="stop-linkedin"]'),
    };
    await shot("linkedin-signin-open");

    out.step = "stop";
    (await find('[data-action="stop-linkedin"]')).click();
    const stopped = await until(() => !document.querySelector('[data-action="stop-linkedin"]'), 20000);
    if (!stopped) throw new Error("the import never ended after its stop");
    out.stopped = [...document.querySelectorAll('.linkedin-import [role="status"]')].map((e) => e.textContent);
    out.windowShown = !!document.querySelector(win);

    // The import is free again: a second one opens the window once more,
    // and the window's own Cancel ends it saying so, as a note, not an
    // error: the user chose it.
    out.step = "again";
    (await find('[data-action="connect-linkedin"]')).click();
    await find(`${win} [data-signin-step="waiting"]`, 120000);
    (await find(`${win} [data-action="signin-cancel"]`)).click();
    out.cancelled = (await find(".linkedin-import [data-linkedin-note]", 30000)).textContent;
    out.cancelErrors = document.querySelectorAll(".linkedin-import .inline-error").length;
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

TEST(SignInWindow, TheLinkedInImportsSignInWindowIsShownAndItsStopClosesIt) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  const std::string chromium = "/usr/bin/chromium";
  if (!std::filesystem::exists(chromium)) GTEST_SKIP() << "no " << chromium;
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  windowtest::StartQuietBackend(**backend);
  auto tmp = base::TempDir::Make("app-signin-linkedin");
  ASSERT_TRUE(tmp);
  base::Result<std::string> wrapper = windowtest::SignInChromium(*tmp, chromium);
  ASSERT_TRUE(wrapper) << wrapper.error().Message();
  base::Result<windowtest::Walk> walk = windowtest::RunWalk(KESTROVA_BINARY, tmp->Join("walk"), kLinkedInSignInScript,
                                                            ProgramEnv(tmp->Join("config"), *wrapper, **backend));
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["open"]["step"], "Sign in to LinkedIn in the browser window, then press “I'm signed in”.");
  EXPECT_EQ(seen["open"]["signedIn"], "I'm signed in");
  EXPECT_EQ(seen["open"]["cancel"], "Cancel");
  EXPECT_EQ(seen["open"]["stop"], "Stop");
  EXPECT_EQ(seen["stopped"], Json::array({"The LinkedIn read was stopped; nothing was saved."}));
  EXPECT_EQ(seen["windowShown"], false);
  EXPECT_EQ(seen["cancelled"], "The LinkedIn sign-in was cancelled.");
  EXPECT_EQ(seen["cancelErrors"], 0);
  EXPECT_EQ(windowtest::PlainStarts(*tmp), 2);
  EXPECT_NE(walk->text.find("shot linkedin-signin-open ok"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::app
