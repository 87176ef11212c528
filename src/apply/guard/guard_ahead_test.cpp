// Pages the browser prepares ahead, in a visible Chromium under Xvfb (a
// headless one never prepares any): a page that asks for the next page by
// speculation rules and by <link rel=prerender>, whose prepared page reads
// and sends as soon as it runs. The browser prepares it for a tab nothing
// drives; a guarded tab gets none, and the switches of the browser that
// fills forms prepare none at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apply/guard/guard.h"
#include "apply/guard/guard_script.h"
#include "apply/guard/pages_ahead.h"
#include "apply/page/tab.h"
#include "base/format.h"
#include "platform/cdp/launcher.h"
#include "platform/cdp/network_testing.h"
#include "platform/testserver/server.h"

namespace kestrova::apply {
namespace {

using base::Background;
namespace ts = testserver;

// Asks for "next" ahead both ways, and a while after it loaded asks for
// "marker": what the browser prepares at once has been asked for by then.
constexpr const char* kAsksAhead = R"(<!doctype html><body><p>asks ahead</p>
<script type="speculationrules">{"prerender": [{"source": "list", "urls": ["next"], "eagerness": "immediate"}]}</script>
<link rel="prerender" href="next-link">
<script>addEventListener("load", function () { setTimeout(function () { fetch("marker"); }, 1000); });</script>
</body>)";

constexpr const char* kPrepared = R"(<!doctype html><body><p>prepared</p><script>
fetch("ran").catch(function () {});
fetch("/leak/ahead", {method: "POST", body: "name=Ada", keepalive: true}).catch(function () {});
</script></body>)";

class PagesAheadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto s = ts::Server::Start();
    ASSERT_TRUE(s) << s.error().Message();
    site_ = s->release();
    site_->SetFallback([](const ts::Request&) { return ts::Reply::Text(200, "ok"); });
    for (const char* c : {"undriven", "guarded", "apply-undriven", "apply-guarded"}) {
      std::string dir = base::Sprintf("/ahead/%s/", c);
      site_->Reply("GET", dir + "page", ts::Reply::HTML(200, kAsksAhead));
      site_->Reply("GET", dir + "next", ts::Reply::HTML(200, kPrepared));
      site_->Reply("GET", dir + "next-link", ts::Reply::HTML(200, kPrepared));
    }
  }
  static void TearDownTestSuite() { delete site_; }

  // A visible browser; `apply`: with the switch the form-filling browser
  // has.
  std::unique_ptr<cdp::Launcher> Launch(bool apply) {
    auto l = std::make_unique<cdp::Launcher>();
    l->Bin("/usr/bin/chromium");
    l->Set("host-resolver-rules", "MAP * 127.0.0.1");
    cdp::testing::UseTestFeatures(*l);
    if (apply) preparesNoPagesAhead(*l);
    auto conn = l->Launch(ctx_);
    EXPECT_TRUE(conn) << conn.error().Message();
    if (conn) browser_ = cdp::Browser(*conn);
    return l;
  }
  std::string At(const std::string& c, const std::string& what) {
    return base::Sprintf("http://site.test:%d/ahead/%s/%s", site_->port(), c, what);
  }
  // Opens the asking page in a tab that nothing drives (as one the user
  // opened), and waits for its marker.
  void Undriven(const std::string& c) {
    ASSERT_TRUE(browser_.Call(ctx_, "Target.createTarget", {{"url", At(c, "page")}}));
    Marker(c);
  }
  // Opens it in a guarded tab as the engine does; the guard it returns.
  std::shared_ptr<netGuard> Guarded(const std::string& c) {
    auto tab = newTab(ctx_, browser_, false);
    EXPECT_TRUE(tab) << tab.error().Message();
    if (!tab) return nullptr;
    std::string script = guardScript("", newToken(), false, "en");
    EXPECT_TRUE(tab->AddScriptOnNewDocument(ctx_, script));
    auto g = netGuard::startGuard(browser_, *tab, script, {}, false);
    EXPECT_TRUE(g) << g.error().Message();
    if (!g) return nullptr;
    EXPECT_TRUE(tab->Navigate(ctx_, At(c, "page")));
    Marker(c);
    return *g;
  }
  void Marker(const std::string& c) {
    std::string path = base::Sprintf("/ahead/%s/marker", c);
    for (int i = 0; i < 400 && site_->Count("GET", path) == 0; ++i) (void)base::SleepFor(ctx_, 50 * base::Millisecond);
    ASSERT_GT(site_->Count("GET", path), 0) << "the page loaded and asked for its marker";
    // What was prepared at once has run by now, a second later at the
    // latest on a busy machine.
    (void)base::SleepFor(ctx_, 1 * base::Second);
  }
  int Ran(const std::string& c) { return site_->Count("GET", base::Sprintf("/ahead/%s/ran", c)); }
  int Asked(const std::string& c) {
    return site_->Count("GET", base::Sprintf("/ahead/%s/next", c)) +
           site_->Count("GET", base::Sprintf("/ahead/%s/next-link", c));
  }
  void Close(std::unique_ptr<cdp::Launcher>& l) {
    l->Kill();
    l->Cleanup();
  }

  static ts::Server* site_;
  base::WithCancelResult bound_ = base::WithTimeout(Background(), 120 * base::Second);
  base::Context ctx_ = bound_.ctx;
  cdp::Browser browser_;
};
ts::Server* PagesAheadTest::site_ = nullptr;

TEST_F(PagesAheadTest, GuardedTabsGetNoneAndTheApplyBrowserPreparesNone) {
  {
    // A browser as it comes prepares the page ahead, and the prepared page
    // runs: it reads and sends before anyone looks at it.
    auto l = Launch(false);
    ASSERT_TRUE(browser_.valid());
    Undriven("undriven");
    for (int i = 0; i < 100 && Ran("undriven") == 0; ++i) (void)base::SleepFor(ctx_, 50 * base::Millisecond);
    EXPECT_GT(Ran("undriven"), 0) << "this browser prepares pages ahead";
    // A guarded tab in the same browser gets no page prepared for it.
    int leaked = site_->Count("POST", "/leak/ahead");
    std::shared_ptr<netGuard> g = Guarded("guarded");
    ASSERT_TRUE(g);
    EXPECT_EQ(Ran("guarded"), 0);
    EXPECT_EQ(site_->Count("POST", "/leak/ahead"), leaked);
    g->stop();
    Close(l);
  }
  // The apply browser's switches prepare no page ahead for any tab.
  auto l = Launch(true);
  ASSERT_TRUE(browser_.valid());
  int leaked = site_->Count("POST", "/leak/ahead");
  Undriven("apply-undriven");
  EXPECT_EQ(Asked("apply-undriven"), 0);
  EXPECT_EQ(Ran("apply-undriven"), 0);
  std::shared_ptr<netGuard> g = Guarded("apply-guarded");
  ASSERT_TRUE(g);
  EXPECT_EQ(Asked("apply-guarded"), 0);
  EXPECT_EQ(Ran("apply-guarded"), 0);
  EXPECT_EQ(site_->Count("POST", "/leak/ahead"), leaked);
  g->stop();
  Close(l);
}

}  // namespace
}  // namespace kestrova::apply
