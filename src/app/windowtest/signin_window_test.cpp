// Sign-in windows in the real program under a display: a live tab stopped
// at a site's sign-in starts the plain sign-in window, which takes the
// apply browser (the live view closes) while the tab keeps the sign-in's
// progress, "I'm signed in" and Cancel; a dry run at that wall, said in
// the user's words with the same way on; the tracker's Google card and the
// wall's window closed by hand, both a cancelled sign-in in either language;
// and the LinkedIn sign-in window the profile import opens is shown on the
// setup's LinkedIn step, and the import's Stop closes it. The plain windows are Debian's chromium with
// every name resolving nowhere and a proxy on a closed loopback port, so
// the sign-in pages they are sent to never leave the machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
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

// The program in the user's language: its texts and the page's.
std::vector<std::string> InLanguage(std::vector<std::string> env, const std::string& locale) {
  for (std::string& e : env) {
    if (e.starts_with("LC_ALL=")) e = "LC_ALL=" + locale;
    if (e.starts_with("LANG=")) e = "LANG=" + locale;
  }
  return env;
}

// A walk at a sign-in wall: a fixture site whose one posting's form is the
// sign-in page, the quiet backend, and the program's data folder holding
// that posting scored; the script's "__JOB__" is the posting's id. The
// plain windows are closed by hand after closedByHandAfter seconds, when
// given.
struct WallWalk {
  std::unique_ptr<testserver::Server> site;
  std::unique_ptr<testserver::Server> backend;
  base::TempDir tmp;
  windowtest::Walk walk;
};

base::Result<WallWalk> RunWallWalk(const std::string& chromium, const char* script, const std::string& locale,
                                   int closedByHandAfter = 0) {
  TRY_ASSIGN(std::unique_ptr<testserver::Server> site, testserver::Server::Start());
  site->Reply("GET", "/apply", Reply::HTML(200, windowtest::kSiteSignIn));
  TRY_ASSIGN(std::unique_ptr<testserver::Server> backend, testserver::Server::Start());
  windowtest::StartQuietBackend(*backend);
  TRY_ASSIGN(base::TempDir tmp, base::TempDir::Make("app-signin-wall"));
  TRY_ASSIGN(std::string wrapper, windowtest::SignInChromium(tmp, chromium, closedByHandAfter));
  std::string config = tmp.Join("config");
  const jobs::Job j = windowtest::FixturePosting(site->port(), "support-signin", "Support Engineer", "/apply");
  TRY(windowtest::StoreScoredJobs(config + "/zenta-vori-profiles/profile-signin", {j}, "Customer support like yours"));
  TRY_ASSIGN(windowtest::Walk walk,
             windowtest::RunWalk(KESTROVA_BINARY, tmp.Join("walk"), windowtest::ReplaceAll(script, "__JOB__", j.ID),
                                 InLanguage(ProgramEnv(config, wrapper, *backend), locale)));
  return WallWalk{std::move(site), std::move(backend), std::move(tmp), std::move(walk)};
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
    await find(`${panel} [data-signin-step="done"], ${panel} [data-signin-step="failed"]`, 90000);
    out.doneStep = document.querySelector(`${panel} [data-signin-step]`).dataset.signinStep;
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
  base::Result<WallWalk> ran = RunWallWalk(chromium, kWallSignInScript, "en_US.UTF-8");
  ASSERT_TRUE(ran) << ran.error().Message();
  const windowtest::Walk* walk = &ran->walk;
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
  // The site's page (not https) could not be opened, so the window stood in
  // with Google's sign-in, where the user may have gone on to the site: no
  // session tells, and "I'm signed in" is the user's word.
  EXPECT_EQ(seen["doneStep"], "done");
  EXPECT_EQ(seen["done"], "Signed in. The next applications use this sign-in.");
  EXPECT_EQ(windowtest::PlainStarts(ran->tmp), 1);
  EXPECT_EQ(windowtest::sending(*ran->site), std::vector<std::string>{});
  EXPECT_NE(walk->text.find("shot signin-open ok"), std::string::npos);
}

// A dry run from the job's Apply tab that meets the site's sign-in, then
// the two sign-in windows a user may close by hand, without "I'm signed
// in": the tracker's Google card and a live tab's wall.
constexpr const char* kClosedByHandScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  const text = (sel) => document.querySelector(sel)?.textContent || "";
  (async () => {
    out.step = "profile";
    await savePerson();

    out.step = "dry-run";
    await click('.rail-item[data-target="jobs"]');
    await click(`.job-row[data-job="${job}"] .job-open`);
    await click('[role="tab"][data-tab="apply"]');
    await click('.job-apply [data-action="dry-run"]');
    await find(`.job-apply [data-run-error="sign_in"]`, 240000);
    await find(`[data-run-signin="${job}"] [data-action="signin-plain"]`, 20000);
    await until(() => document.querySelector('.apply-runs [data-mode="dry_run"]'), 20000);
    out.dryRun = {
      failed: text(".job-apply [data-run-error]"),
      again: text(`[data-run-signin="${job}"] > p`),
      signIn: text(`[data-run-signin="${job}"] [data-action="signin-plain"]`),
      runs: [...document.querySelectorAll(".apply-runs [data-mode]")].map((li) => li.textContent),
      engine: /apply:|application form not found/.test(text(".job-apply")),
      send: !!document.querySelector('.job-apply [data-action="submit"]'),
    };
    await shot("dry-run-wall");

    out.step = "card";
    await click('.rail-item[data-target="tracker"]');
    await click('.google-ask [data-action="signin-google"]', 60000);
    await find('.google-ask [data-signin-step="cancelled"], .google-ask [data-signin-step="done"], .google-ask [data-signin-step="failed"]', 180000);
    out.card = {
      step: document.querySelector(".google-ask [data-signin-step]").dataset.signinStep,
      text: text(".google-ask [data-signin-step]"),
      asks: !!document.querySelector('.google-ask [data-action="signin-google"]'),
    };

    out.step = "wall";
    const panel = `[data-live-signin="${job}"]`;
    await click('.rail-item[data-target="jobs"]');
    await click(`.job-row[data-job="${job}"] input[type="checkbox"]`);
    await click('[data-action="live-batch"]');
    await click(`${panel} [data-action="signin-plain"]`, 240000);
    await find(`${panel} [data-signin-step="cancelled"], ${panel} [data-signin-step="done"], ${panel} [data-signin-step="failed"]`, 180000);
    out.wall = {
      step: document.querySelector(`${panel} [data-signin-step]`).dataset.signinStep,
      text: text(`${panel} [data-signin-step]`),
      asks: !!document.querySelector(`${panel} [data-action="signin-plain"]`),
    };
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

struct ClosedByHandCase {
  const char* locale;
  const char* failed;
  const char* again;
  const char* signIn;
  const char* fill;
  const char* cancelled;
};

class SignInClosedByHand : public ::testing::TestWithParam<ClosedByHandCase> {};

TEST_P(SignInClosedByHand, IsACancelledSignInOnTheCardAndAtTheWall) {
  const ClosedByHandCase& c = GetParam();
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  const std::string chromium = "/usr/bin/chromium";
  if (!std::filesystem::exists(chromium)) GTEST_SKIP() << "no " << chromium;
  base::Result<WallWalk> ran = RunWallWalk(chromium, kClosedByHandScript, c.locale, 6);
  ASSERT_TRUE(ran) << ran.error().Message();
  const windowtest::Walk* walk = &ran->walk;
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  // The dry run at the wall, in the user's words, with the way on.
  EXPECT_EQ(seen["dryRun"]["failed"], c.failed);
  EXPECT_EQ(seen["dryRun"]["again"], c.again);
  EXPECT_EQ(seen["dryRun"]["signIn"], c.signIn);
  EXPECT_EQ(seen["dryRun"]["engine"], false);
  EXPECT_EQ(seen["dryRun"]["send"], false);
  ASSERT_EQ(seen["dryRun"]["runs"].size(), 1u);
  EXPECT_TRUE(seen["dryRun"]["runs"][0].get<std::string>().starts_with(c.fill)) << seen["dryRun"]["runs"][0];
  // Both windows closed by hand: no sign-in, and the way to one is still
  // there.
  EXPECT_EQ(seen["card"]["step"], "cancelled");
  EXPECT_EQ(seen["card"]["text"], c.cancelled);
  EXPECT_EQ(seen["card"]["asks"], true);
  EXPECT_EQ(seen["wall"]["step"], "cancelled");
  EXPECT_EQ(seen["wall"]["text"], c.cancelled);
  EXPECT_EQ(seen["wall"]["asks"], true);
  EXPECT_EQ(windowtest::PlainStarts(ran->tmp), 2);
  EXPECT_EQ(windowtest::sending(*ran->site), std::vector<std::string>{});
  EXPECT_NE(walk->text.find("shot dry-run-wall ok"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SignInClosedByHand,
    ::testing::Values(
        ClosedByHandCase{"en_US.UTF-8", "The dry run did not finish: The site asks you to sign in first.",
                         "Sign in, then run the dry run again.", "Sign in in a browser window", "Dry run · ",
                         "The sign-in was cancelled."},
        ClosedByHandCase{"pt_BR.UTF-8", "A simulação não terminou: O site pede para você entrar primeiro.",
                         "Entre no site e depois simule de novo.", "Entrar numa janela do navegador",
                         "Simulação · ", "O login foi cancelado."}),
    [](const ::testing::TestParamInfo<ClosedByHandCase>& i) {
      return std::string(i.param.locale).starts_with("pt") ? std::string("Portuguese") : std::string("English");
    });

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
