// Leaving a guarded tab against a real headless Chromium: a page that sends
// as it goes away (on beforeunload, visibilitychange, pagehide and unload, by
// keep-alive fetch, beacon, plain fetch, XHR and image, also through another
// realm's untouched prototypes) reaches neither its own site nor a third
// party, each a loopback server of its own, whichever way it goes: closed by
// the engine, closed from outside the engine (the tab's close button), a
// window that closes itself, a cross-site frame its page removes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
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
    // The third party's frame runs in a process of its own, as on the web.
    l->Set("site-per-process");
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
  // Waits (within `bound`) until `test` holds.
  static bool Eventually(const base::Context& ctx, const std::function<bool()>& test,
                         base::Duration bound = 20 * base::Second) {
    auto [c, cancel] = base::WithTimeout(ctx, bound);
    bool ok = false;
    while (!(ok = test()) && base::SleepFor(c, 50 * base::Millisecond)) {
    }
    cancel();
    return ok;
  }
  // The target of `type` whose address ends with `suffix`, once the browser
  // lists it there; empty when it never does.
  static std::string TargetAt(const base::Context& ctx, const cdp::Browser& browser, const std::string& type,
                              const std::string& suffix) {
    std::string id;
    (void)Eventually(ctx, [&] {
      auto targets = browser.Targets(ctx);
      if (!targets) return false;
      for (const cdp::TargetInfo& t : *targets) {
        if (t.Type == type && t.URL.ends_with(suffix)) id = t.TargetID;
      }
      return !id.empty();
    });
    return id;
  }
  static bool Gone(const base::Context& ctx, const cdp::Browser& browser, const std::string& target) {
    return Eventually(ctx, [&] {
      auto targets = browser.Targets(ctx);
      return targets && std::none_of(targets->begin(), targets->end(),
                                     [&](const cdp::TargetInfo& t) { return t.TargetID == target; });
    });
  }
  // Opens the leaving page in a new window of the tab and waits until its
  // handlers are in place and the browser lists it at its address: its
  // target id.
  static std::string OpenWindow(const base::Context& ctx, const cdp::Browser& browser, const cdp::Page& tab) {
    auto opened = tab.Evaluate(ctx, "window.w = window.open('/leaving-window'); 1");
    EXPECT_TRUE(opened) << opened.error().Message();
    bool ready = Eventually(ctx, [&] {
      auto r = tab.Evaluate(ctx, "!!(window.w && window.w.ready === true)");
      return r && *r == true;
    });
    EXPECT_TRUE(ready) << "the window did not open";
    std::string id = TargetAt(ctx, browser, "page", "/leaving-window");
    EXPECT_FALSE(id.empty()) << "the browser does not list the window";
    return id;
  }
  // A session of our own on the third party's frame, once its handlers are
  // in place.
  static std::optional<cdp::Page> Frame(const base::Context& ctx, const cdp::Browser& browser) {
    std::string id = TargetAt(ctx, browser, "iframe", "/leaving-frame");
    if (id.empty()) return std::nullopt;
    auto f = browser.Attach(ctx, id);
    if (!f) return std::nullopt;
    bool ready = Eventually(ctx, [&] {
      auto r = f->Evaluate(ctx, "window.ready === true");
      return r && *r == true;
    });
    if (!ready) return std::nullopt;
    return *f;
  }
  // The lines of the guard's record that name what `who` tried to send.
  static int BlockedOf(const netGuard& g, const std::string& who) {
    std::vector<std::string> lines = g.Blocked();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find("/leak/" + who + "/") != std::string::npos;
    }));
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
  // Clears the logs once the leaving page and its frame have read on their
  // tab's hiding behind its window (as reading pages may), so that a read of
  // theirs cannot arrive after the clearing and count as a send on the way
  // out: on a busy machine the frame's came seconds late, after the second
  // the tests gave it. A frame that loaded only after the hiding never reads
  // on it, so the wait is bounded.
  void ClearAfterHiding() {
    (void)Eventually(
        ctx_,
        [] {
          std::vector<std::string> lines = Leaks();
          for (const char* server : {"site", "third"}) {
            for (const char* who : {"page", "frame"}) {
              std::string read = base::Sprintf("%s GET /leak/%s/visibilitychange/image", server, who);
              if (std::find(lines.begin(), lines.end(), read) == lines.end()) return false;
            }
          }
          return true;
        },
        5 * base::Second);
    Settle();
    ClearLogs();
  }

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
  std::string window = OpenWindow(ctx_, shared_->browser, *tab);
  ASSERT_FALSE(window.empty());
  // The frame's handlers are in place too before anything closes.
  ASSERT_TRUE(Frame(ctx_, shared_->browser));
  closeTab(shared_->browser, cdp::Page({}, "", window));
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
    ASSERT_FALSE(OpenWindow(ctx_, shared_->browser, g.tab).empty());
    // The tab hidden behind its window told the page so, and the page read
    // on it, as reading pages may; only the way out counts here.
    ClearAfterHiding();
    g.close();
    Settle();
    EXPECT_EQ(Leaks(), std::vector<std::string>{}) << "round " << round;
    EXPECT_TRUE(g.guard->sealed());
  }
}

// Three ways a guarded page leaves that the engine does not start: a window
// that closes itself, a cross-site frame that its page removes, and the tab
// closed by a browser-level close that the engine did not issue (the tab's
// close button in the visible browser). What they start on the way out
// outlives their DevTools sessions, and none of it reaches a server; what
// the guard refused on the wire stands in its record with the tab's own
// refusals (what the page script forbids as a document goes never becomes a
// request).
TEST_F(GuardCloseTest, LeavingByItselfSendsNothing) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    guarded g = Open(ctx_, shared_->browser);
    ASSERT_TRUE(g.guard);
    std::string window = OpenWindow(ctx_, shared_->browser, g.tab);
    ASSERT_FALSE(window.empty());
    auto installed = g.tab.Evaluate(ctx_, "window.w.__ztGuardInstalled === true");
    ASSERT_TRUE(installed && *installed == true) << "the window holds the page script";
    ClearAfterHiding();
    // A send the window tries while it is there is refused and listed with
    // the tab's own.
    ASSERT_TRUE(g.tab.Evaluate(
        ctx_, "window.w.fetch(location.origin + '/leak/window/alive/fetch', {method: 'POST', body: 'x'}).catch(function () {}); 1"));
    EXPECT_TRUE(Eventually(ctx_, [&] { return BlockedOf(*g.guard, "window") > 0; }))
        << ::testing::PrintToString(g.guard->Blocked());
    // The window's own script closes it.
    ASSERT_TRUE(g.tab.Evaluate(ctx_, "window.w.eval('setTimeout(function () { window.close(); }, 0)'); 1"));
    ASSERT_TRUE(Gone(ctx_, shared_->browser, window));
    Settle();
    EXPECT_EQ(Leaks(), std::vector<std::string>{});
    g.close();
  }
}

// A new window's first page takes over the window of the empty document
// that stood there before it, and that empty document was sealed as it went:
// the page's own document is sealed all the same when it goes, before the
// page's handlers run (a load it starts then never exists, whether or not
// its target is still there to be asked).
TEST_F(GuardCloseTest, NewWindowsPageIsSealedAsItGoes) {
  guarded g = Open(ctx_, shared_->browser);
  ASSERT_TRUE(g.guard);
  ASSERT_FALSE(OpenWindow(ctx_, shared_->browser, g.tab).empty());
  auto before = g.tab.Evaluate(ctx_, "window.w.fetch('/before').then(function () { return 'loaded'; }, function () { return 'refused'; })");
  ASSERT_TRUE(before) << before.error().Message();
  EXPECT_EQ(*before, "loaded") << "the window loads while it stays";
  // What the browser dispatches first when the window goes.
  auto after = g.tab.Evaluate(ctx_,
      "window.w.dispatchEvent(new window.w.Event('beforeunload'));"
      "window.w.fetch('/after').then(function () { return 'loaded'; }, function () { return 'refused'; })");
  ASSERT_TRUE(after) << after.error().Message();
  EXPECT_EQ(*after, "refused");
  g.close();
}

// An image a page asks for in its pagehide or unload handler goes out as a
// ping, which only ever sends: refused on the wire even while its target is
// still there (a page that navigates on), without the page script's help.
TEST_F(GuardCloseTest, PingAsAPageGoesIsRefused) {
  ClearLogs();
  auto tab = newTab(ctx_, shared_->browser, false);
  ASSERT_TRUE(tab) << tab.error().Message();
  // No page script in this tab: only the network decides.
  auto g = netGuard::startGuard(shared_->browser, *tab, "", {}, false);
  ASSERT_TRUE(g) << g.error().Message();
  ASSERT_TRUE(tab->Navigate(ctx_, SiteOrigin() + "/leaving"));
  auto ready = tab->Evaluate(ctx_, "window.ready === true");
  ASSERT_TRUE(ready && *ready == true);
  Settle();
  ClearLogs();
  ASSERT_TRUE(tab->Navigate(ctx_, SiteOrigin() + "/next"));
  Settle();
  std::vector<std::string> leaks = Leaks();
  for (const char* ev : {"/pagehide/image", "/unload/image"}) {
    EXPECT_EQ(std::count_if(leaks.begin(), leaks.end(),
                            [&](const std::string& l) { return l.find("/leak/page" + std::string(ev)) != std::string::npos; }),
              0)
        << ev << ": " << ::testing::PrintToString(leaks);
  }
  std::vector<std::string> blocked = (*g)->Blocked();
  EXPECT_TRUE(std::any_of(blocked.begin(), blocked.end(), [](const std::string& l) {
    return l.starts_with("GET ") && l.find("/leak/page/pagehide/image") != std::string::npos;
  })) << ::testing::PrintToString(blocked);
  guarded{shared_->browser, *tab, *g}.close();
}

TEST_F(GuardCloseTest, RemovedCrossSiteFrameSendsNothing) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    guarded g = Open(ctx_, shared_->browser);
    ASSERT_TRUE(g.guard);
    std::optional<cdp::Page> frame = Frame(ctx_, shared_->browser);
    ASSERT_TRUE(frame) << "the third party's frame is its own target";
    // The page script ran in the frame's own process, before its scripts.
    auto installed = frame->Evaluate(ctx_, "window.__ztGuardInstalled === true && navigator.sendBeacon('/x') === false");
    ASSERT_TRUE(installed) << installed.error().Message();
    EXPECT_EQ(*installed, true);
    Settle();
    ClearLogs();
    // A send the frame tries while it is there is refused and listed with
    // the tab's own.
    ASSERT_TRUE(frame->Evaluate(
        ctx_, "fetch(location.origin + '/leak/frame/alive/fetch', {method: 'POST', body: 'x', mode: 'no-cors'}).catch(function () {}); 1"));
    EXPECT_TRUE(Eventually(ctx_, [&] { return BlockedOf(*g.guard, "frame") > 0; }))
        << ::testing::PrintToString(g.guard->Blocked());
    ASSERT_TRUE(g.tab.Evaluate(ctx_, "document.querySelector('iframe[src*=leaving-frame]').remove(); 1"));
    ASSERT_TRUE(Gone(ctx_, shared_->browser, frame->TargetID()));
    Settle();
    EXPECT_EQ(Leaks(), std::vector<std::string>{});
    g.close();
  }
}

TEST_F(GuardCloseTest, TabClosedFromOutsideSendsNothing) {
  // Another client of the browser, as the browser's own window is: a
  // browser-level session of its own.
  auto other = shared_->browser.Call(ctx_, "Target.attachToBrowserTarget");
  ASSERT_TRUE(other) << other.error().Message();
  cdp::Session outside(shared_->browser.conn(), cdp::Member(*other, "sessionId").get<std::string>());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    guarded g = Open(ctx_, shared_->browser);
    ASSERT_TRUE(g.guard);
    g.guard->setKept(true);
    std::atomic<int> told{0};
    g.guard->onTabGone([&told] { ++told; });
    ASSERT_FALSE(OpenWindow(ctx_, shared_->browser, g.tab).empty());
    ASSERT_TRUE(Frame(ctx_, shared_->browser));
    Settle();
    ClearLogs();
    ASSERT_TRUE(outside.Call(ctx_, "Target.closeTarget", {{"targetId", g.tab.TargetID()}}));
    ASSERT_TRUE(Gone(ctx_, shared_->browser, g.tab.TargetID()));
    EXPECT_TRUE(Eventually(ctx_, [&] { return told.load() == 1; })) << "the guard tells that its tab went";
    Settle();
    EXPECT_EQ(Leaks(), std::vector<std::string>{});
    // What the page and its frame tried on the way out is on record.
    EXPECT_GT(BlockedOf(*g.guard, "page") + BlockedOf(*g.guard, "frame"), 0)
        << ::testing::PrintToString(g.guard->Blocked());
    // What its owner does then: the window it opened goes too, quietly.
    g.guard->stop();
    Settle();
    EXPECT_EQ(Leaks(), std::vector<std::string>{});
    EXPECT_EQ(told.load(), 1);
  }
}

// A guard that stops without its tab being closed first (the tab is gone
// already, or a failed start) still closes the windows it owns, and those
// leave quietly too.
TEST_F(GuardCloseTest, StoppingClosesWindowsQuietly) {
  ClearLogs();
  guarded g = Open(ctx_, shared_->browser);
  ASSERT_FALSE(OpenWindow(ctx_, shared_->browser, g.tab).empty());
  ClearAfterHiding();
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
  ASSERT_FALSE(OpenWindow(ctx_, b, g.tab).empty());
  ClearAfterHiding();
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
