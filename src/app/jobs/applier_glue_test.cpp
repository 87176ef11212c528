#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/app.h"
#include "app/applier/applier_testing.h"
#include "app/applier/browser_applier.h"
#include "app/started_test_support.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "apply/guard/outline.h"
#include "base/json.h"

namespace kestrova::app {
namespace {

TEST(ATSFamily, HostsReduceToTheirPlatformDomain) {
  struct row {
    const char* host;
    const char* want;
  };
  for (const row& r : std::vector<row>{
           {"acme.wd5.myworkdayjobs.com", "myworkdayjobs.com"},
           {"wd3.myworkdaysite.com", "myworkdaysite.com"},
           {"  Boards.Greenhouse.io:443 ", "greenhouse.io"},
           {"jobs.lever.co.", "lever.co"},
           {"vagas.solides.com.br", "solides.com.br"},
           {"gupy.io", "gupy.io"},
           {"notgupy.io", "other"},  // a suffix that is not a sub-domain
           {"gupy.io.evil.test", "other"},
           {"jobs.quickin.io", "quickin.io"},
           {"", "other"},
       }) {
    EXPECT_EQ(atsFamily(r.host), r.want) << r.host;
  }
}

TEST(ATSFamily, TheEventLeavesTheOutlineAndTheRuleOut) {
  apply::Breakage b{.Host = "acme.wd1.myworkdayjobs.com", .Adapter = "workday", .Step = 2, .What = "next-step button",
                    .Tried = "secret rule", .Fallback = "generic", .Outline = "<form>private</form>"};
  auto text = base::json::Marshal(breakageEventOf(b));
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_EQ(*text,
            R"({"ats":"myworkdayjobs.com","adapter":"workday","step":2,"what":"next-step button","fallback":"generic"})");
}

}  // namespace
}  // namespace kestrova::app

namespace kestrova::app {
namespace {

// A signed-out app over a data folder, its keyrings in memory.
AppOptions signedOut(prefsFile& prefs, const std::string& d) {
  return AppOptions{
      .Prefs = &prefs,
      .DataDir = [d]() -> base::Result<std::string> { return d; },
      .BackendURL = "http://127.0.0.1:9",
      .SignInStore =
          std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori", std::make_shared<keyring::Memory>()),
      .Keychain = std::make_shared<keyring::Memory>()};
}

// The pipeline the app starts has the browser applier and asks the
// adapters what can be applied; the apply browser itself starts only with
// the first run that needs it.
TEST(ApplierWiring, ThePipelineGetsTheApplierAndNoBrowserStarts) {
  base::TempDir dir = *base::TempDir::Make("applier-wiring");
  prefsFile prefs{dir.Join("data/prefs.json")};
  pipeline::Options seen;
  std::string d = dir.Join("data");
  AppOptions o = signedOut(prefs, d);
  o.PipelineHook = [&](pipeline::Options& po) -> base::Status {
    seen = po;
    return base::Ok();
  };
  auto app = std::make_unique<App>(std::move(o));
  app->startup(std::make_shared<testing::NoWindow>());
  ASSERT_TRUE(app->started());
  EXPECT_NE(seen.Applier, nullptr);
  ASSERT_TRUE(seen.CanTryApply && seen.CanAutoApply && seen.AutoReady && seen.NeedsAdapterPin);
  jobs::Job gh;
  gh.Source = "greenhouse";
  gh.ApplyURL = "https://boards.greenhouse.io/acme/jobs/1";
  jobs::Job plain;
  plain.ApplyURL = "https://careers.acme.test/jobs/1";
  jobs::Job aggregator;
  aggregator.ApplyURL = "https://www.indeed.com/viewjob?jk=1";
  EXPECT_TRUE(seen.CanAutoApply(gh));
  EXPECT_TRUE(seen.NeedsAdapterPin(gh));
  EXPECT_TRUE(seen.CanTryApply(plain));
  EXPECT_FALSE(seen.CanAutoApply(plain));
  EXPECT_FALSE(seen.NeedsAdapterPin(plain));
  EXPECT_FALSE(seen.CanTryApply(aggregator));
  EXPECT_EQ(app->FinishSignInWindow("work", false).error().Message(), "unknown browser profile");
  EXPECT_TRUE(app->FinishSignInWindow("apply", true));
  app->shutdown();
  EXPECT_FALSE(base::Exists(d + "/apply-profile"));
}

}  // namespace
}  // namespace kestrova::app

namespace kestrova::app {
namespace {

struct Recording : WindowPort {
  std::mutex mu;
  std::vector<std::string> handoffs;
  // The live tabs' states and the hand-off's events, in the order they came.
  std::vector<std::string> order;
  void Emit(std::string_view name, std::string_view payload) override {
    std::lock_guard lock(mu);
    if (name == "google:handoff") handoffs.emplace_back(payload);
    if (name == "google:handoff" || name == "live:state") order.push_back(std::string(name) + " " + std::string(payload));
  }
  void Show() override {}
  void clear() {
    std::lock_guard lock(mu);
    handoffs.clear();
  }
  // Every payload heard, for a failure's message.
  std::string seen() {
    std::lock_guard lock(mu);
    std::string all;
    for (const std::string& h : handoffs) all += h + "\n";
    return all;
  }
  bool saw(const std::string& payload) {
    // The end of a hand-off follows the apply browser's Google check, which
    // starts a browser: on a busy machine that alone can take many seconds.
    for (int i = 0; i < 1200; ++i) {
      {
        std::lock_guard lock(mu);
        for (const std::string& h : handoffs) {
          if (h == payload) return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

// The plain window of a hand-off is a stand-in browser script that waits to
// be closed; the app's events follow the hand-off to its end.
TEST(PlainSignIn, OneWindowPerProfileEndedByTheUserOrByShutdown) {
  base::TempDir dir = *base::TempDir::Make("plain-signin");
  std::string browser = dir.Join("browser.sh");
  ASSERT_TRUE(base::WriteFileAtomic(browser, "#!/bin/sh\nexec sleep 30\n", 0700));
  prefsFile prefs{dir.Join("data/prefs.json")};
  std::string d = dir.Join("data");
  auto window = std::make_shared<Recording>();
  AppOptions o = signedOut(prefs, d);
  o.PlainBrowser = [browser] { return browser; };
  // After the window the apply browser checks the Google sign-in; its
  // lasting cookies need no desktop keyring here.
  o.ApplierSwitches = testBrowserSwitches(false);
  auto app = std::make_unique<App>(std::move(o));
  app->startup(window);
  ASSERT_TRUE(app->started());

  ASSERT_TRUE(app->ConnectGoogle());
  EXPECT_TRUE(window->saw(R"({"profile":"apply","phase":"waiting","cancelled":false})"));
  base::Status again = app->SignInPlain("apply", "");
  ASSERT_FALSE(again);
  EXPECT_TRUE(base::Is(again.error(), errWindowOpen()));
  EXPECT_TRUE(base::Is(app->SignInPlain("work", "").error(), errUnknownProfile()));

  // The user gives up, then says they are in: still a cancel.
  ASSERT_TRUE(app->FinishSignInWindow("apply", true));
  ASSERT_TRUE(app->FinishSignInWindow("apply", false));
  EXPECT_TRUE(window->saw(R"({"profile":"apply","phase":"done","cancelled":true})"));

  // Signed in: the next window can start; shutdown closes it as a cancel.
  for (int i = 0; i < 50 && !app->SignInPlain("apply", "https://login.gupy.test/"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(window->saw(R"({"profile":"apply","phase":"waiting","cancelled":false})"));
  {
    std::lock_guard lock(window->mu);
    window->handoffs.clear();
  }
  app->shutdown();
  EXPECT_TRUE(window->saw(R"({"profile":"apply","phase":"done","cancelled":true})"));
}

// An app whose plain window is a stand-in browser script (started through
// the given starter, else counted and started plainly), with the browser
// applier the form engine's sign-in hook reaches.
struct plainApp {
  base::TempDir dir = *base::TempDir::Make("plain-run");
  prefsFile prefs{dir.Join("data/prefs.json")};
  std::shared_ptr<Recording> window = std::make_shared<Recording>();
  browserApplier* applier = nullptr;
  std::atomic<int> starts{0};
  std::unique_ptr<App> app;

  // script: the stand-in browser's; by default one that waits to be closed.
  explicit plainApp(plainStart start = nullptr, const std::string& script = "#!/bin/sh\nexec sleep 30\n") {
    std::string browser = dir.Join("browser.sh");
    EXPECT_TRUE(base::WriteFileAtomic(browser, script, 0700));
    AppOptions o = signedOut(prefs, dir.Join("data"));
    o.PlainBrowser = [browser] { return browser; };
    o.ApplierSwitches = testBrowserSwitches(false);
    o.StartPlainBrowser = start ? std::move(start)
                                : plainStart([this](const std::string& exe, const std::vector<std::string>& args) {
                                    ++starts;
                                    return StartPlain(exe, args);
                                  });
    o.PipelineHook = [this](pipeline::Options& po) -> base::Status {
      applier = dynamic_cast<browserApplier*>(po.Applier);
      return base::Ok();
    };
    app = std::make_unique<App>(std::move(o));
    app->startup(window);
  }
};

const char* const kGoogleSignIn = "https://accounts.google.com/v3/signin/identifier?continue=https%3A%2F%2Facme.test%2F";
const char* const kQueued = R"({"profile":"apply","phase":"queued","cancelled":false})";
// "I'm signed in" while the apply browser's Google check finds no sign-in.
const char* const kGoogleNotYet =
    R"({"profile":"apply","phase":"failed","error":"the site doesn't show you signed in yet; try again, and press “I'm signed in” once you're in","cancelled":false})";

// A headed run that meets Google's sign-in asks for the plain window while
// it still holds the apply browser: the window opens once the run lets go.
TEST(PlainSignIn, ARunsOwnSignInOpensOnceTheRunLetsGoOfTheBrowser) {
  plainApp p;
  ASSERT_TRUE(p.app->started());
  ASSERT_NE(p.applier, nullptr);
  {
    // The run fills a form, holding the run lock alone; the send guard
    // hands the sign-in page to the app from a thread of its own.
    std::unique_lock run(p.applier->runLock());
    std::thread([&] { p.applier->onSignIn(kGoogleSignIn); }).join();
    ASSERT_TRUE(p.window->saw(kQueued));
    EXPECT_EQ(p.starts.load(), 0);
    // No window has opened, so there is no sign-in to report yet: "I'm
    // signed in" is refused and the hand-off keeps waiting for the run.
    base::Status early = p.app->FinishSignInWindow("apply", false);
    ASSERT_FALSE(early);
    EXPECT_TRUE(base::Is(early.error(), errWindowNotOpenYet()));
    // The waiting window counts as open.
    base::Status again = p.app->ConnectGoogle();
    ASSERT_FALSE(again);
    EXPECT_TRUE(base::Is(again.error(), errWindowOpen()));
  }
  EXPECT_TRUE(p.window->saw(R"({"profile":"apply","phase":"waiting","cancelled":false})"));
  EXPECT_EQ(p.starts.load(), 1);
  ASSERT_TRUE(p.app->FinishSignInWindow("apply", false));
  EXPECT_TRUE(p.window->saw(kGoogleNotYet));
  p.app->closeSignInWindows();  // waits for the claim to end

  p.window->clear();
  {
    std::unique_lock run(p.applier->runLock());
    // Given up while it waits: no window, and it ends as a cancel.
    std::thread([&] { p.applier->onSignIn(kGoogleSignIn); }).join();
    ASSERT_TRUE(p.window->saw(kQueued));
    ASSERT_TRUE(p.app->FinishSignInWindow("apply", true));
    EXPECT_TRUE(p.window->saw(R"({"profile":"apply","phase":"done","cancelled":true})"));
    p.app->closeSignInWindows();
    // The user's own sign-in is still refused while a form fills.
    ASSERT_TRUE(p.app->ConnectGoogle());
    EXPECT_TRUE(p.window->saw(
        R"({"profile":"apply","phase":"failed","error":"close the forms filling in the app first: Google's sign-in needs the browser window","cancelled":false})"));
  }
  EXPECT_EQ(p.starts.load(), 1);
  p.app->shutdown();
}

// Google's sign-in takes the apply browser out of the live view: the view of
// the application tabs ends ("closed") before the plain window starts, and
// a tab of it answers no more.
TEST(PlainSignIn, TheApplyHandoffEndsTheLiveViewFirst) {
  plainApp p;
  ASSERT_TRUE(p.app->started());
  shell::Bindings b;
  p.app->Bind(b);
  base::Result<std::string> opened = b.Invoke("LiveOpen", R"(["job-1",800,600,1])");
  ASSERT_TRUE(opened) << opened.error().Message();
  ASSERT_TRUE(b.Invoke("LiveTakeover", R"(["job-1",true])"));

  ASSERT_TRUE(p.app->ConnectGoogle());
  ASSERT_TRUE(p.window->saw(R"({"profile":"apply","phase":"waiting","cancelled":false})"));
  std::vector<std::string> order;
  {
    std::lock_guard lock(p.window->mu);
    order = p.window->order;
  }
  auto at = [&](std::string_view what) {
    return std::find_if(order.begin(), order.end(), [&](const std::string& e) { return e.find(what) != std::string::npos; });
  };
  auto closed = at(R"("jobId":"job-1","phase":"closed")");
  auto waiting = at(R"("phase":"waiting")");
  ASSERT_NE(closed, order.end()) << "the live tab never closed";
  EXPECT_LT(closed, waiting) << "the live view ended after the plain window started";
  EXPECT_EQ(b.Invoke("LiveTakeover", R"(["job-1",true])").error().Message(), "no application page is open");

  ASSERT_TRUE(p.app->FinishSignInWindow("apply", false));
  EXPECT_TRUE(p.window->saw(kGoogleNotYet));
  p.app->shutdown();
}

// A window the user closes by hand (the browser ends on its own, cleanly)
// without "I'm signed in" is no sign-in: a site's window and Google's, whose
// check finds none, both end as a cancel, and so does the caller waiting on
// it. "I'm signed in" at a site the program cannot check is the user's word,
// also where Google's page stood in for a site's that could not be opened.
TEST(PlainSignIn, AWindowClosedByHandIsACancel) {
  plainApp p(nullptr, "#!/bin/sh\nexec sleep 1\n");
  ASSERT_TRUE(p.app->started());
  const std::string cancelled = R"({"profile":"apply","phase":"done","cancelled":true})";
  base::Status site = p.app->signInWindow(base::Background(), "apply", "https://jobs.acme.test/login");
  ASSERT_FALSE(site);
  EXPECT_TRUE(base::Is(site.error(), errSignInCancelled()));
  EXPECT_TRUE(p.window->saw(cancelled));

  p.window->clear();
  ASSERT_TRUE(p.app->ConnectGoogle());
  EXPECT_TRUE(p.window->saw(cancelled));
  p.app->closeSignInWindows();
  EXPECT_FALSE(p.app->GoogleConnection().Connected);
  p.app->shutdown();

  std::mutex mu;
  std::vector<std::string> started;
  plainApp waits([&](const std::string& exe, const std::vector<std::string>& args) {
    {
      std::lock_guard lock(mu);
      started = args;
    }
    return StartPlain(exe, args);
  });
  ASSERT_TRUE(waits.app->started());
  ASSERT_TRUE(waits.app->SignInPlain("apply", "http://jobs.acme.test/login"));
  ASSERT_TRUE(waits.window->saw(R"({"profile":"apply","phase":"waiting","cancelled":false})"));
  ASSERT_TRUE(waits.app->FinishSignInWindow("apply", false));
  EXPECT_TRUE(waits.window->saw(R"({"profile":"apply","phase":"done","cancelled":false})")) << waits.window->seen();
  waits.app->shutdown();
  // The window opens big enough for a site's sign-in page, whatever size
  // the profile saw last (the live view's).
  std::lock_guard lock(mu);
  EXPECT_THAT(started, ::testing::Contains("--window-size=1200,900"));
  EXPECT_THAT(started, ::testing::Contains(defaultSignInURL("apply")));
}

// Google's window closed by hand, then "I'm signed in" pressed while the
// program still checks the sign-in (before its end reaches the page): the
// close stands, and the sign-in ends as a cancel, never as a failed one.
TEST(PlainSignIn, ASignedInPressedAfterTheWindowClosedByHandIsStillACancel) {
  std::atomic<bool> closed{false};
  plainApp p([&](const std::string& exe, const std::vector<std::string>& args) -> base::Result<plainWait> {
    TRY_ASSIGN(plainWait wait, StartPlain(exe, args));
    return plainWait([&closed, wait] {
      base::Status st = wait();
      closed = true;
      return st;
    });
  }, "#!/bin/sh\nexec sleep 1\n");
  ASSERT_TRUE(p.app->started());
  ASSERT_TRUE(p.app->ConnectGoogle());
  ASSERT_TRUE(p.window->saw(R"({"profile":"apply","phase":"waiting","cancelled":false})"));
  for (int i = 0; i < 200 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(closed);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(p.app->FinishSignInWindow("apply", false));
  EXPECT_TRUE(p.window->saw(R"({"profile":"apply","phase":"done","cancelled":true})")) << p.window->seen();
  EXPECT_EQ(p.window->seen().find(R"("phase":"failed")"), std::string::npos) << p.window->seen();
  p.app->shutdown();
}

// A hand-off that fails unexpectedly ends failed, on its own task and on
// the caller's thread alike, and leaves the profile free for the next one.
TEST(PlainSignIn, AHandoffThatThrowsEndsFailed) {
  plainApp p([](const std::string&, const std::vector<std::string>&) -> base::Result<plainWait> {
    throw std::runtime_error("the browser start broke");
  });
  ASSERT_TRUE(p.app->started());
  const std::string text = "internal error in googleHandoff; a crash report was saved on this computer";
  const std::string failed = R"({"profile":"apply","phase":"failed","error":")" + text + R"(","cancelled":false})";
  ASSERT_TRUE(p.app->ConnectGoogle());
  EXPECT_TRUE(p.window->saw(failed));
  p.app->closeSignInWindows();

  p.window->clear();
  base::Status st = p.app->signInWindow(base::Background(), "apply", "");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), text);
  EXPECT_TRUE(p.window->saw(failed));
  p.app->shutdown();
}

}  // namespace
}  // namespace kestrova::app
