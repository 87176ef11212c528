// Closing a guarded tab against a real headless Chromium: a page that sends
// as it goes away (on beforeunload, visibilitychange, pagehide and unload, by
// keep-alive fetch, beacon, plain fetch, XHR and image, also through another
// realm's untouched prototypes) reaches neither its own site nor a third
// party, each a loopback server of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apply/guard/guard.h"
#include "apply/guard/guard_script.h"
#include "apply/guard/leaving_testing.h"
#include "apply/page/tab.h"
#include "base/format.h"
#include "platform/cdp/launcher.h"
#include "platform/cdp/network_testing.h"
#include "platform/testserver/server.h"

namespace kestrova::apply {
namespace {

using base::Background;
namespace ts = testserver;

struct Servers {
  std::unique_ptr<cdp::Launcher> launcher;
  cdp::Browser browser;
  std::unique_ptr<ts::Server> site, third;
};

class GuardCloseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new Servers();
    auto site = ts::Server::Start();
    auto third = ts::Server::Start();
    ASSERT_TRUE(site && third);
    shared_->site = std::move(*site);
    shared_->third = std::move(*third);
    for (ts::Server* s : {shared_->site.get(), shared_->third.get()}) {
      s->SetFallback([](const ts::Request&) { return ts::Reply::Text(200, "ok"); });
    }
    const std::string frame = base::Sprintf(R"(<iframe src="%s/leaving-frame"></iframe>)", ThirdOrigin());
    shared_->site->Reply("GET", "/leaving", ts::Reply::HTML(200, testing::leavingPage("page", ThirdOrigin(), frame)));
    shared_->site->Reply("GET", "/leaving-window", ts::Reply::HTML(200, testing::leavingPage("window", ThirdOrigin())));
    shared_->third->Reply("GET", "/leaving-frame", ts::Reply::HTML(200, testing::leavingPage("frame", SiteOrigin())));
    shared_->launcher = Launcher();
    auto [ctx, cancel] = base::WithTimeout(Background(), 60 * base::Second);
    auto conn = shared_->launcher->Launch(ctx);
    cancel();
    ASSERT_TRUE(conn) << conn.error().Message();
    shared_->browser = cdp::Browser(*conn);
  }
  static void TearDownTestSuite() {
    shared_->launcher->Kill();
    shared_->launcher->Cleanup();
    delete shared_;
  }
  static std::unique_ptr<cdp::Launcher> Launcher() {
    auto l = std::make_unique<cdp::Launcher>();
    l->Headless(true).Bin("/usr/bin/chromium");
    // The two sites are names of their own, both on loopback.
    l->Set("host-resolver-rules", "MAP * 127.0.0.1");
    l->Set("disable-popup-blocking");
    cdp::testing::UseTestFeatures(*l);
    return l;
  }
  static std::string SiteOrigin() { return base::Sprintf("http://site.test:%d", shared_->site->port()); }
  static std::string ThirdOrigin() { return base::Sprintf("http://tracker.test:%d", shared_->third->port()); }

  // A guarded tab as the engine opens one, showing the leaving page.
  static guarded Open(const base::Context& ctx, const cdp::Browser& browser) {
    auto tab = newTab(ctx, browser, false);
    EXPECT_TRUE(tab) << tab.error().Message();
    if (!tab) return {};
    std::string script = guardScript("", newToken(), false, "en");
    EXPECT_TRUE(tab->AddScriptOnNewDocument(ctx, script));
    auto g = netGuard::startGuard(browser, *tab, script, {}, false);
    EXPECT_TRUE(g) << g.error().Message();
    guarded out{browser, *tab, g ? *g : nullptr};
    base::Status nav = tab->Navigate(ctx, SiteOrigin() + "/leaving");
    EXPECT_TRUE(nav) << nav.error().Message();
    auto ready = tab->Evaluate(ctx, "window.ready === true");
    EXPECT_TRUE(ready && *ready == true);
    return out;
  }
  // Opens the leaving page in a new window of the tab and waits until it
  // is ready, as the guard sees it.
  static void OpenWindow(const base::Context& ctx, const cdp::Page& tab) {
    auto opened = tab.Evaluate(ctx, "window.w = window.open('/leaving-window'); 1");
    EXPECT_TRUE(opened) << opened.error().Message();
    for (int i = 0; i < 100; ++i) {
      auto r = tab.Evaluate(ctx, "!!(window.w && window.w.ready === true)");
      if (r && *r == true) return;
      (void)base::SleepFor(ctx, 50 * base::Millisecond);
    }
    ADD_FAILURE() << "the window did not open";
  }

  // The requests under /leak/ that reached either server, as "site POST
  // /leak/..." lines.
  static std::vector<std::string> Leaks() { return testing::leaks(*shared_->site, *shared_->third); }
  static void ClearLogs() {
    shared_->site->ClearLog();
    shared_->third->ClearLog();
  }
  // Waits for anything that escaped to arrive: a send that leaves the
  // browser reaches loopback within tens of milliseconds.
  void Settle() { (void)base::SleepFor(ctx_, 1 * base::Second); }

  static Servers* shared_;
  base::WithCancelResult bound_ = base::WithTimeout(Background(), 120 * base::Second);
  base::Context ctx_ = bound_.ctx;
};
Servers* GuardCloseTest::shared_ = nullptr;

// The fixture sends when nothing stands in the way, so the zero counts below
// mean that nothing left the browser.
TEST_F(GuardCloseTest, UnguardedPagesSendAsTheyClose) {
  ClearLogs();
  auto tab = newTab(ctx_, shared_->browser, false);
  ASSERT_TRUE(tab);
  ASSERT_TRUE(tab->Navigate(ctx_, SiteOrigin() + "/leaving"));
  OpenWindow(ctx_, *tab);
  auto targets = shared_->browser.Targets(ctx_);
  ASSERT_TRUE(targets);
  for (const cdp::TargetInfo& t : *targets) {
    if (t.Type == "page" && t.URL.ends_with("/leaving-window")) closeTab(shared_->browser, cdp::Page({}, "", t.TargetID));
  }
  closeTab(shared_->browser, *tab);
  Settle();
  std::vector<std::string> leaks = Leaks();
  for (const char* who : {"page", "frame", "window"}) {
    EXPECT_GT(testing::leaksOf(leaks, "site", who), 0) << who << ": " << ::testing::PrintToString(leaks);
    EXPECT_GT(testing::leaksOf(leaks, "third", who), 0) << who << ": " << ::testing::PrintToString(leaks);
  }
}

// The engine closes a guarded tab when it drops a kept tab, when the user
// closes one, when a run ends and when the program shuts down: each time
// through guarded's close, and each time nothing the page, its frame or its
// window starts on the way out reaches the site or the third party.
TEST_F(GuardCloseTest, ClosingSendsNothing) {
  // The page's sends race the closing: a few rounds show what one could
  // miss.
  for (int round = 0; round < 3; ++round) {
    ClearLogs();
    guarded g = Open(ctx_, shared_->browser);
    OpenWindow(ctx_, g.tab);
    // The tab hidden behind its window told the page so, and the page read
    // on it, as reading pages may; only the way out counts here.
    Settle();
    ClearLogs();
    g.close();
    Settle();
    EXPECT_EQ(Leaks(), std::vector<std::string>{}) << "round " << round;
    EXPECT_TRUE(g.guard->sealed());
  }
}

// A guard that stops without its tab being closed first (the tab is gone
// already, or a failed start) still closes the windows it owns, and those
// leave quietly too.
TEST_F(GuardCloseTest, StoppingClosesWindowsQuietly) {
  ClearLogs();
  guarded g = Open(ctx_, shared_->browser);
  OpenWindow(ctx_, g.tab);
  Settle();
  ClearLogs();
  g.guard->stop();
  Settle();
  EXPECT_EQ(testing::leaksOf(Leaks(), "site", "window") + testing::leaksOf(Leaks(), "third", "window"), 0) << ::testing::PrintToString(Leaks());
  closeTab(shared_->browser, g.tab);
}

// A browser asked to exit closes its tabs itself, guarded ones included
// (the program shutting down with kept tabs open), and drops its DevTools
// sessions first: the guards close their tabs and windows, sealed, before
// it is asked.
TEST_F(GuardCloseTest, ExitingBrowserSendsNothing) {
  auto l = Launcher();
  auto conn = l->Launch(ctx_);
  ASSERT_TRUE(conn) << conn.error().Message();
  cdp::Browser b(*conn);
  guarded g = Open(ctx_, b);
  OpenWindow(ctx_, g.tab);
  Settle();
  ClearLogs();
  ASSERT_TRUE(b.Close(ctx_));
  auto [c, cancel] = base::WithTimeout(ctx_, 10 * base::Second);
  EXPECT_TRUE(l->Wait(c)) << "the browser exits";
  cancel();
  Settle();
  EXPECT_EQ(Leaks(), std::vector<std::string>{});
  EXPECT_TRUE(g.guard->sealed());
  g.guard->stop();
  l->Kill();
  l->Cleanup();
}

}  // namespace
}  // namespace kestrova::apply
