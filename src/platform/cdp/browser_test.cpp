// The client against a real headless Chromium: launching over the pipe,
// many threads in many tabs, scripts with JSON arguments, navigation, capture,
// cookies, printing as a stream, cancellation and the browser going away.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/format.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/launcher.h"
#include "platform/cdp/network_testing.h"
#include "platform/cdp/page.h"
#include "platform/cdp/process.h"
#include "platform/cdp/testserver.h"

namespace kestrova::cdp {
namespace {

using base::Background;
using base::Context;

std::string ReadProc(pid_t pid, const char* what) {
  std::ifstream f(base::Sprintf("/proc/%d/%s", pid, what));
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool GroupGone(pid_t pgid) { return !ProcessGroupAlive(pgid); }

struct Running {
  std::unique_ptr<Launcher> launcher;
  Browser browser;
};

// `switches` (name, value; empty value: none) are added to the launcher's
// own, and the test browsers' features (network_testing.h).
Running Start(const std::vector<std::pair<std::string, std::string>>& switches = {}) {
  Running r;
  r.launcher = std::make_unique<Launcher>();
  r.launcher->Headless(true).Bin("/usr/bin/chromium");
  for (const auto& [name, value] : switches) {
    if (value.empty()) {
      r.launcher->Set(name);
    } else {
      r.launcher->Set(name, value);
    }
  }
  testing::UseTestFeatures(*r.launcher);
  auto [ctx, cancel] = base::WithTimeout(Background(), 60 * base::Second);
  auto conn = r.launcher->Launch(ctx);
  cancel();
  EXPECT_TRUE(conn) << conn.error().Message();
  if (conn) r.browser = Browser(*conn);
  return r;
}

class BrowserTest : public ::testing::Test {
 protected:
  // The tabs a test opens after the first stay in the background, where a
  // timer fires at most once a second; these tests time nothing, so their
  // short script waits need not take a whole second each. Every tab shares
  // one page process: the tests drive tabs over the connection, never the
  // browser's process model, and a page process started for each of their
  // tabs cost more than the work done in it.
  static void SetUpTestSuite() {
    shared_ = new Running(Start({{"disable-background-timer-throttling", ""},
                                 {"disable-renderer-backgrounding", ""},
                                 {"renderer-process-limit", "1"}}));
  }
  static void TearDownTestSuite() {
    shared_->launcher->Kill();
    shared_->launcher->Cleanup();
    delete shared_;
  }
  const Browser& browser() { return shared_->browser; }
  Page NewPage() {
    auto p = browser().NewPage(ctx_);
    EXPECT_TRUE(p) << p.error().Message();
    pages_.push_back(*p);
    return p ? *p : Page();
  }
  void TearDown() override {
    for (const Page& p : pages_) (void)browser().CloseTarget(ctx_, p.TargetID());
    bound_.cancel();
  }

  static Running* shared_;
  // Every browser call of a test is bounded: a browser that stops answering
  // fails the test instead of hanging it.
  base::WithCancelResult bound_ = base::WithTimeout(Background(), 120 * base::Second);
  base::Context ctx_ = bound_.ctx;
  std::vector<Page> pages_;
};
Running* BrowserTest::shared_ = nullptr;

TEST(LauncherTest, StartsOverThePipeAndKillLeavesNothing) {
  Running r = Start();
  ASSERT_TRUE(r.browser.valid());
  auto v = r.browser.GetVersion(Background());
  ASSERT_TRUE(v) << v.error().Message();
  EXPECT_NE(v->Product.find("Chrome"), std::string::npos) << v->Product;
  pid_t pid = r.launcher->PID();
  ASSERT_GT(pid, 0);
  std::string cmdline = ReadProc(pid, "cmdline");
  EXPECT_NE(cmdline.find("--remote-debugging-pipe"), std::string::npos);
  EXPECT_EQ(cmdline.find("--remote-debugging-port"), std::string::npos);
  std::string profile = *r.launcher->Get("user-data-dir");
  EXPECT_TRUE(base::Exists(profile));

  r.launcher->Kill();
  ASSERT_TRUE(r.launcher->Wait(Background()));
  EXPECT_EQ(r.launcher->ExitStatus(), "signal: killed");
  EXPECT_TRUE(GroupGone(pid));
  ASSERT_TRUE(r.browser.conn()->WaitClosed(Background()));
  r.launcher->Cleanup();
  EXPECT_FALSE(base::Exists(profile));
  r.launcher->Kill();  // harmless once gone
}

TEST(LauncherTest, SwitchesAreKeptAndPortsAreNeverPassed) {
  Launcher l;
  l.Set("remote-debugging-port", "0").Set("window-size", std::vector<std::string>{"1200", "900"}).Headless(true);
  std::vector<std::string> args = l.Args();
  auto has = [&](const std::string& a) { return std::find(args.begin(), args.end(), a) != args.end(); };
  EXPECT_TRUE(has("--window-size=1200,900"));
  EXPECT_TRUE(has("--headless"));
  EXPECT_TRUE(has("--disable-gpu"));
  EXPECT_TRUE(has("--no-first-run"));
  EXPECT_FALSE(has("--remote-debugging-port=0"));
  EXPECT_EQ(l.Get("window-size"), "1200,900");
  l.Delete("window-size").Headless(false);
  EXPECT_FALSE(l.Has("window-size"));
  EXPECT_FALSE(l.Has("headless"));
}

TEST(LauncherTest, RootAloneStartsUnsandboxed) {
  EXPECT_EQ(UserSwitches(0), std::vector<std::string>{"no-sandbox"});
  for (uid_t user : {1u, 1000u, 65534u}) EXPECT_TRUE(UserSwitches(user).empty()) << user;
  Launcher l;
  EXPECT_EQ(l.Has("no-sandbox"), ::geteuid() == 0);
}

TEST(LauncherTest, FailedStartsSayWhyAndLeaveNothingRunning) {
  struct Case {
    std::string bin;
    std::string want;
  } cases[] = {
      {"/nonexistent/chromium", "not an executable file"},
      {"/bin/false", "the browser exited at start (exit status 1)"},
      {std::string(KESTROVA_TESTDATA) + "/silent-browser", "did not answer within 300ms"},
  };
  for (const auto& c : cases) {
    Launcher l;
    l.Bin(c.bin).StartTimeout(300 * base::Millisecond);
    auto r = l.Launch(Background());
    ASSERT_FALSE(r) << c.bin;
    EXPECT_NE(r.error().Message().find(c.want), std::string::npos) << r.error().Message();
    if (l.PID() > 0) {
      EXPECT_TRUE(GroupGone(l.PID())) << c.bin;
    }
    l.Cleanup();
  }
}

TEST(LauncherTest, CancelledStartGivesTheCancellation) {
  Launcher l;
  l.Bin(std::string(KESTROVA_TESTDATA) + "/silent-browser");
  auto [ctx, cancel] = base::WithTimeout(Background(), 200 * base::Millisecond);
  auto r = l.Launch(ctx);
  cancel();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::DeadlineExceeded)) << r.error().Message();
  EXPECT_TRUE(GroupGone(l.PID()));

  Launcher fetching;
  bool fetched = false;
  fetching.Fetcher([&](const Context&) -> base::Result<std::string> {
    fetched = true;
    return base::Fail(base::Error::New("no download here"));
  });
  auto f = fetching.Launch(Background());
  EXPECT_TRUE(fetched);
  EXPECT_EQ(f.error().Message(), "no download here");
}

TEST_F(BrowserTest, ManyThreadsEvaluateInManyTabsOverOneConnection) {
  constexpr int kTabs = 6, kThreads = 12, kCalls = 25;
  std::vector<Page> tabs;
  for (int i = 0; i < kTabs; ++i) {
    tabs.push_back(NewPage());
    ASSERT_TRUE(tabs.back().CallFunction(ctx_, "(n) => { globalThis.tab = n; }", {i}));
  }
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        int tab = (t + i) % kTabs;
        std::string text = base::Sprintf("t%d-i%d", t, i);
        auto r = tabs[tab].CallFunction(
            ctx_, "async (s) => { await new Promise(r => setTimeout(r, 1)); return [globalThis.tab, s]; }",
            {text});
        if (!r || (*r)[0] != tab || (*r)[1] != text) ++bad;
      }
      // Tabs come and go while the others work.
      auto extra = browser().NewPage(ctx_);
      if (!extra || !browser().CloseTarget(ctx_, extra->TargetID())) ++bad;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(browser().conn()->PendingCalls(), 0u);
}

TEST_F(BrowserTest, ValuesCrossAsJSONArgumentsNeverAsScriptText) {
  Page p = NewPage();
  const std::vector<std::string> tricky = {
      "plain", "quote \" and ' and `", "</script><script>alert(1)</script>", "back\\slash\nnew line",
      "${globalThis.x}", "olá – ünïcødé ✓", std::string("nul\0byte", 8)};
  for (const std::string& s : tricky) {
    auto r = p.CallFunction(ctx_, "(s, o) => [s, s.length, o.k]", {s, json::Value{{"k", s}}});
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ((*r)[0], s);
    EXPECT_EQ((*r)[2], s);
  }
  auto sum = p.Evaluate(ctx_, "Promise.resolve(40 + 2)");
  ASSERT_TRUE(sum);
  EXPECT_EQ(*sum, 42);

  auto thrown = p.CallFunction(ctx_, "() => { throw new Error('boom ' + 7); }");
  ASSERT_FALSE(thrown);
  EXPECT_TRUE(base::Is(thrown.error(), ErrScript));
  EXPECT_EQ(thrown.error().Message(), "cdp: script failed: Error: boom 7");
  auto rejected = p.Evaluate(ctx_, "Promise.reject(new Error('nope'))");
  ASSERT_FALSE(rejected);
  EXPECT_TRUE(base::Is(rejected.error(), ErrScript));

  // Object handles pass as handles.
  EvalOptions by_ref;
  by_ref.ReturnByValue = false;
  auto obj = p.EvaluateObject(ctx_, "({n: 5})", by_ref);
  ASSERT_TRUE(obj);
  ASSERT_FALSE(obj->ObjectID.empty());
  auto doubled = p.CallFunctionOn(ctx_, obj->ObjectID, "function(o, k) { return this.n * k + o.n; }",
                                  {json::Value{{"objectId", obj->ObjectID}}, 2});
  ASSERT_TRUE(doubled) << doubled.error().Message();
  EXPECT_EQ(doubled->Value, 15);
  EXPECT_TRUE(p.ReleaseObject(ctx_, obj->ObjectID));
}

TEST_F(BrowserTest, NavigationWaitsForLoadAndScriptsRunOnEveryNewDocument) {
  testing::LoopbackServer server;
  server.Html("/a", "<title>A</title><script>window.seen = window.early;</script>"
                    "<img src='/slow-but-ok.png'>");
  server.Html("/slow-but-ok.png", "");
  Page p = NewPage();
  ASSERT_TRUE(p.AddScriptOnNewDocument(ctx_, "window.early = 'installed';"));
  ASSERT_TRUE(p.Navigate(ctx_, server.URL("/a")));
  EXPECT_EQ(*p.Evaluate(ctx_, "document.title"), "A");
  EXPECT_EQ(*p.Evaluate(ctx_, "window.seen"), "installed");
  EXPECT_EQ(*p.Evaluate(ctx_, "document.readyState"), "complete");

  // Bindings: calls arrive as events of the page's session.
  ASSERT_TRUE(p.Call(ctx_, "Runtime.enable"));
  ASSERT_TRUE(p.AddBinding(ctx_, "__ztSignal"));
  auto sub = p.Subscribe({"Runtime.bindingCalled"});
  ASSERT_TRUE(p.Evaluate(ctx_, "__ztSignal('hello'), true"));
  auto [wait, cancel] = base::WithTimeout(ctx_, 10 * base::Second);
  auto e = sub->Next(wait);
  cancel();
  ASSERT_TRUE(e) << e.error().Message();
  EXPECT_EQ(e->Params["name"], "__ztSignal");
  EXPECT_EQ(e->Params["payload"], "hello");

  // A page that cannot load fails with the browser's reason.
  auto bad = p.Navigate(ctx_, "http://127.0.0.1:1/");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(base::Is(bad.error(), ErrNavigation)) << bad.error().Message();

  ASSERT_TRUE(p.SetDocumentContent(ctx_, "<p id=x>set directly</p>"));
  EXPECT_EQ(*p.Evaluate(ctx_, "document.getElementById('x').textContent"), "set directly");
}

// A page that failed stays failed: the browser's own reload of it (a second
// after, then five) would ask the site again behind the client and cut off
// the tab's next navigation.
TEST_F(BrowserTest, AFailedPageIsNotAskedForAgain) {
  std::atomic<int> asked = 0;
  testing::LoopbackServer dropping([&](const std::string&) {
    ++asked;
    return std::string();  // the connection closes without an answer
  });
  Page p = NewPage();
  auto first = p.Navigate(ctx_, dropping.URL("/apply"));
  ASSERT_FALSE(first);
  EXPECT_TRUE(base::Is(first.error(), ErrNavigation)) << first.error().Message();
  int once = asked.load();
  EXPECT_GE(once, 1);
  ASSERT_TRUE(base::SleepFor(ctx_, 2500 * base::Millisecond));
  EXPECT_EQ(asked.load(), once) << "the failed page was asked for again";
}

TEST_F(BrowserTest, CaptureMetricsAndScreencast) {
  Page p = NewPage();
  ASSERT_TRUE(p.SetDeviceMetrics(ctx_, {.Width = 640, .Height = 480, .DeviceScaleFactor = 1,
                                       .ScreenWidth = 1920, .ScreenHeight = 1080}));
  EXPECT_EQ(*p.Evaluate(ctx_, "[innerWidth, innerHeight, screen.width]"), json::Value({640, 480, 1920}));
  auto png = p.Screenshot(ctx_);
  ASSERT_TRUE(png) << png.error().Message();
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  ASSERT_TRUE(p.Enable(ctx_));
  auto frames = p.Subscribe({"Page.screencastFrame"});
  ASSERT_TRUE(p.SetDocumentContent(ctx_, "<body style='background:red'>x</body>"));
  ASSERT_TRUE(p.StartScreencast(ctx_, {.Format = "jpeg", .Quality = 85, .MaxWidth = 320, .MaxHeight = 240}));
  auto [wait, cancel] = base::WithTimeout(ctx_, 10 * base::Second);
  auto e = frames->Next(wait);
  cancel();
  ASSERT_TRUE(e) << e.error().Message();
  auto f = DecodeScreencastFrame(*e);
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->Data.substr(0, 2), "\xff\xd8");  // JPEG
  EXPECT_GT(f->Metadata.DeviceWidth, 0);
  EXPECT_TRUE(p.AckScreencastFrame(ctx_, f->SessionID));
  EXPECT_TRUE(p.StopScreencast(ctx_));
  EXPECT_TRUE(p.ClearDeviceMetrics(ctx_));
}

TEST_F(BrowserTest, CookiesTargetsAndWindows) {
  // A fresh browser may leave cookie calls unanswered until a page exists.
  Page p = NewPage();
  Cookie c;
  c.Name = "zt";
  c.Value = "v=1";
  c.Domain = "127.0.0.1";
  c.Path = "/";
  Cookie high = c;
  high.Name = "zt-high";
  high.Priority = "High";
  ASSERT_TRUE(browser().SetCookies(ctx_, {c, high}));
  auto got = browser().GetCookies(ctx_);
  ASSERT_TRUE(got) << got.error().Message();
  // The priority comes back as set, the browser's default where none was.
  std::map<std::string, std::string> priority;
  for (const auto& k : *got) priority[k.Name + "=" + k.Value] = k.Priority;
  EXPECT_EQ(priority, (std::map<std::string, std::string>{{"zt=v=1", "Medium"}, {"zt-high=v=1", "High"}}));
  ASSERT_TRUE(browser().ClearCookies(ctx_));
  EXPECT_TRUE(browser().GetCookies(ctx_)->empty());

  auto targets = browser().Targets(ctx_);
  ASSERT_TRUE(targets);
  bool listed = false;
  for (const auto& t : *targets) listed |= t.TargetID == p.TargetID() && t.Type == "page";
  EXPECT_TRUE(listed);
  auto info = browser().GetTargetInfo(ctx_, p.TargetID());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->URL, "about:blank");
  EXPECT_TRUE(browser().GetTargetInfo(ctx_));  // the browser's own
  auto win = browser().WindowForTarget(ctx_, p.TargetID());
  ASSERT_TRUE(win) << win.error().Message();
  WindowBounds bounds;
  bounds.Width = 800;
  bounds.Height = 600;
  EXPECT_TRUE(browser().SetWindowBounds(ctx_, *win, bounds));

  // A closed tab's session ends: its calls and subscriptions say so.
  auto sub = p.Subscribe();
  ASSERT_TRUE(browser().CloseTarget(ctx_, p.TargetID()));
  auto [wait, cancel] = base::WithTimeout(ctx_, 10 * base::Second);
  base::Result<Event> e = sub->Next(wait);
  while (e) e = sub->Next(wait);
  cancel();
  EXPECT_TRUE(base::Is(e.error(), ErrDetached)) << e.error().Message();
  EXPECT_TRUE(base::Is(p.Evaluate(ctx_, "1").error(), ErrDetached));
}

TEST_F(BrowserTest, PrintsToPDFThroughAStream) {
  Page p = NewPage();
  ASSERT_TRUE(p.SetDocumentContent(ctx_, "<h1>Hello</h1>"));
  auto handle = p.PrintToPDF(ctx_, {.PaperWidth = 8.27, .PaperHeight = 11.69, .GenerateTaggedPDF = true});
  ASSERT_TRUE(handle) << handle.error().Message();
  auto bytes = ReadStream(ctx_, p, *handle);
  ASSERT_TRUE(bytes) << bytes.error().Message();
  EXPECT_EQ(bytes->substr(0, 5), "%PDF-");
  EXPECT_NE(bytes->find("%%EOF"), std::string::npos);
  ASSERT_TRUE(CloseStream(ctx_, p, *handle));
  EXPECT_FALSE(ReadStream(ctx_, p, *handle));  // closed streams are gone
}

TEST_F(BrowserTest, CancelledCallReturnsPromptlyAndTheConnectionLivesOn) {
  Page p = NewPage();
  auto [ctx, cancel] = base::WithTimeout(ctx_, 200 * base::Millisecond);
  auto start = std::chrono::steady_clock::now();
  auto r = p.Evaluate(ctx, "new Promise(() => {})");
  cancel();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::DeadlineExceeded));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(*p.Evaluate(ctx_, "1 + 1"), 2);
  EXPECT_FALSE(browser().conn()->Closed());
}

TEST_F(BrowserTest, DeadlineWhileATabIsMadeLeavesNoTab) {
  // The pages listed now that were not listed before (a page an earlier
  // test closed may still be listed before and gone after).
  auto pages = [&] {
    auto targets = browser().Targets(ctx_);
    EXPECT_TRUE(targets) << targets.error().Message();
    std::set<std::string> ids;
    for (const auto& t : targets ? *targets : std::vector<TargetInfo>{}) {
      if (t.Type == "page") ids.insert(t.TargetID);
    }
    return ids;
  };
  const std::set<std::string> before = pages();
  auto added = [&] {
    std::vector<std::string> out;
    for (const std::string& id : pages()) {
      if (!before.contains(id)) out.push_back(id);
    }
    return out;
  };
  // Deadlines from before the request leaves to after the tab is made: some
  // pass while the browser's answer is on its way.
  for (int us : {1, 100, 300, 1000, 2000, 4000, 8000, 16000, 32000}) {
    auto [ctx, cancel] = base::WithTimeout(ctx_, us * base::Microsecond);
    auto page = browser().NewPage(ctx);
    cancel();
    if (page) {
      EXPECT_TRUE(browser().CloseTarget(ctx_, page->TargetID()));
    } else {
      EXPECT_TRUE(base::Is(page.error(), base::DeadlineExceeded)) << page.error().Message();
    }
  }
  // The browser drops a closed target from its list a while after the
  // close's answer: on a busy machine seconds after. A tab left open stays
  // listed for good.
  std::vector<std::string> left = added();
  for (int i = 0; i < 300 && !left.empty(); ++i) {
    (void)base::SleepFor(ctx_, 100 * base::Millisecond);
    left = added();
  }
  EXPECT_TRUE(left.empty()) << left.size() << " tabs outlived calls that failed";
}

TEST(LauncherTest, BrowserExitFailsPendingCalls) {
  Running r = Start();
  auto page = r.browser.NewPage(Background());
  ASSERT_TRUE(page);
  std::thread waiting([&] {
    auto v = page->Evaluate(Background(), "new Promise(() => {})");
    ASSERT_FALSE(v);
    EXPECT_TRUE(base::Is(v.error(), ErrClosed)) << v.error().Message();
  });
  while (r.browser.conn()->PendingCalls() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  r.launcher->Kill();
  waiting.join();
  r.launcher->Cleanup();
}

TEST(LauncherTest, GracefulCloseEndsTheProcess) {
  Running r = Start();
  pid_t pid = r.launcher->PID();
  ASSERT_TRUE(r.browser.Close(Background()));
  auto [ctx, cancel] = base::WithTimeout(Background(), 10 * base::Second);
  EXPECT_TRUE(r.launcher->Wait(ctx));
  cancel();
  EXPECT_TRUE(GroupGone(pid));
  r.launcher->Cleanup();
}

}  // namespace
}  // namespace kestrova::cdp
