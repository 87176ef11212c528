// Elements through shadow roots, input, file inputs and choosers, and
// request interception, against a real headless Chromium.
#include "platform/cdp/dom.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/format.h"
#include "platform/cdp/launcher.h"
#include "platform/cdp/network_testing.h"
#include "platform/cdp/testserver.h"

namespace kestrova::cdp {
namespace {

using base::Background;

// One browser serves the whole suite, while each test gets its own tab and its own 120 s budget,
// since gtest builds a fresh fixture per test.
class DomTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    launcher_ = new Launcher();
    launcher_->Headless(true).Bin("/usr/bin/chromium");
    // Every test's tab shares one page process, which the tests never look
    // at: a page process per tab cost more than the tab's work.
    launcher_->Set("renderer-process-limit", "1");
    testing::UseTestFeatures(*launcher_);
    auto conn = launcher_->Launch(Background());
    ASSERT_TRUE(conn) << conn.error().Message();
    browser_ = new Browser(*conn);
  }
  static void TearDownTestSuite() {
    // The browser connection goes before the process it talks to, and Cleanup follows Kill.
    delete browser_;
    launcher_->Kill();
    launcher_->Cleanup();
    delete launcher_;
  }
  void SetUp() override {
    auto p = browser_->NewPage(ctx_);
    ASSERT_TRUE(p) << p.error().Message();
    page_ = *p;
  }
  void TearDown() override {
    (void)browser_->CloseTarget(ctx_, page_.TargetID());
    // Cancelled last, because CloseTarget still needs ctx_.
    bound_.cancel();
  }

  static Launcher* launcher_;
  static Browser* browser_;
  // Every browser call of a test is bounded: a browser that stops answering
  // fails the test instead of hanging it.
  base::WithCancelResult bound_ = base::WithTimeout(Background(), 120 * base::Second);
  // Must stay declared after bound_, which it is initialised from: members are initialised in
  // declaration order.
  base::Context ctx_ = bound_.ctx;
  Page page_;
};
Launcher* DomTest::launcher_ = nullptr;
Browser* DomTest::browser_ = nullptr;

// Two nested open shadow roots with class x at three depths: the outer div, the span in the first
// root and the input in the second.
constexpr const char* kShadowPage = R"(<div class=x id=outer>outer</div>
<div id=host></div>
<script>
  const root = document.getElementById('host').attachShadow({mode: 'open'});
  root.innerHTML = '<span class=x>in shadow</span><div id=deep></div>';
  const deeper = root.getElementById('deep').attachShadow({mode: 'open'});
  deeper.innerHTML = '<input id=inner class=x>';
</script>)";

TEST_F(DomTest, QueriesLookThroughShadowRoots) {
  ASSERT_TRUE(page_.SetDocumentContent(ctx_, kShadowPage));
  // The input sits two shadow roots down, where a plain document.querySelector finds nothing.
  auto inner = Query(ctx_, page_, "#inner");
  ASSERT_TRUE(inner) << inner.error().Message();
  ASSERT_TRUE(inner->has_value());
  auto tag = page_.CallFunctionOn(ctx_, **inner, "function() { return this.tagName; }");
  EXPECT_EQ(tag->Value, "INPUT");
  auto all = QueryAll(ctx_, page_, ".x");
  ASSERT_TRUE(all) << all.error().Message();
  ASSERT_EQ(all->size(), 3u);
  auto first = page_.CallFunctionOn(ctx_, (*all)[0], "function() { return this.id; }");
  EXPECT_EQ(first->Value, "outer");
  // No match is a success holding nullopt; the malformed selector below makes querySelectorAll
  // throw and comes back as an error.
  EXPECT_FALSE(Query(ctx_, page_, "#missing")->has_value());
  auto bad = Query(ctx_, page_, "[[nope");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(base::Is(bad.error(), ErrScript));
  EXPECT_GT(*BackendNodeID(ctx_, page_, **inner), 0);
}

TEST_F(DomTest, MouseKeyboardAndTextInput) {
  ASSERT_TRUE(page_.SetDocumentContent(ctx_, R"(<button id=b onclick="window.clicked = (window.clicked||0) + 1"
    style="position:absolute; left:40px; top:40px; width:100px; height:40px">go</button>
    <input id=t style="position:absolute; left:40px; top:120px">
    <script>document.getElementById('t').addEventListener('keydown', e => { window.lastKey = e.key; });</script>)"));
  auto button = Query(ctx_, page_, "#b");
  ASSERT_TRUE(button && button->has_value());
  auto at = ElementCenter(ctx_, page_, **button);
  ASSERT_TRUE(at) << at.error().Message();
  // Left 40 plus half of the width 100; the tolerance of 1 allows for rounding.
  EXPECT_NEAR(at->X, 90, 1);
  ASSERT_TRUE(Click(ctx_, page_, *at));
  EXPECT_EQ(*page_.Evaluate(ctx_, "window.clicked"), 1);

  auto input = Query(ctx_, page_, "#t");
  // The click gives the field focus, which the text and key calls below depend on, as they name no
  // element.
  ASSERT_TRUE(Click(ctx_, page_, *ElementCenter(ctx_, page_, **input)));
  ASSERT_TRUE(InsertText(ctx_, page_, "olá "));
  // PressKey fills in Type itself. With Text set, the key types its letter.
  ASSERT_TRUE(PressKey(ctx_, page_, {.Type = "", .Key = "a", .Code = "KeyA", .Text = "a",
                                    .WindowsVirtualKeyCode = 65, .Modifiers = 0}));
  // Without Text, Enter goes out as rawKeyDown: the keydown listener sees it and the value stays
  // unchanged.
  ASSERT_TRUE(PressKey(ctx_, page_, {.Type = "", .Key = "Enter", .Code = "Enter", .Text = "",
                                    .WindowsVirtualKeyCode = 13, .Modifiers = 0}));
  EXPECT_EQ(*page_.Evaluate(ctx_, "document.getElementById('t').value"), "olá a");
  EXPECT_EQ(*page_.Evaluate(ctx_, "window.lastKey"), "Enter");
  // The composition is provisional: the text inserted next replaces it, so か is absent from the
  // final value.
  ASSERT_TRUE(SetComposition(ctx_, page_, "か", 1, 1));
  ASSERT_TRUE(InsertText(ctx_, page_, "漢"));
  EXPECT_EQ(*page_.Evaluate(ctx_, "document.getElementById('t').value"), "olá a漢");
}

TEST_F(DomTest, FileInputsAndInterceptedChoosers) {
  auto dir = base::TempDir::Make("upload");
  std::string file = dir->Join("resume.pdf");
  ASSERT_TRUE(base::WriteFileAtomic(file, "%PDF-1.4\n"));
  ASSERT_TRUE(page_.SetDocumentContent(ctx_, "<input type=file id=f style='position:absolute;left:10px;top:10px'>"));
  auto input = Query(ctx_, page_, "#f");
  ASSERT_TRUE(input && input->has_value());
  ASSERT_TRUE(SetFileInputFiles(ctx_, page_, **input, {file}));
  EXPECT_EQ(*page_.Evaluate(ctx_, "document.getElementById('f').files[0].name"), "resume.pdf");

  ASSERT_TRUE(page_.SetDocumentContent(ctx_, "<input type=file id=g style='position:absolute;left:10px;top:10px'>"));
  ASSERT_TRUE(page_.Enable(ctx_));
  // Interception suppresses the native file dialog and reports it as an event instead.
  ASSERT_TRUE(page_.SetInterceptFileChooser(ctx_, true));
  // Subscribed before the click, so that the event is not missed.
  auto choosers = page_.Subscribe({"Page.fileChooserOpened"});
  auto g = Query(ctx_, page_, "#g");
  ASSERT_TRUE(Click(ctx_, page_, *ElementCenter(ctx_, page_, **g)));
  // A shorter wait than the 120 s of ctx_, so a chooser that is never reported fails the test
  // early.
  auto [wait, cancel] = base::WithTimeout(ctx_, 10 * base::Second);
  auto e = choosers->Next(wait);
  cancel();
  ASSERT_TRUE(e) << e.error().Message();
  auto node = GetInt(e->Params, "backendNodeId");
  ASSERT_TRUE(node);
  ASSERT_TRUE(SetFileChooserFiles(ctx_, page_, *node, {file}));
  EXPECT_EQ(*page_.Evaluate(ctx_, "document.getElementById('g').files.length"), 1);
  EXPECT_TRUE(page_.SetInterceptFileChooser(ctx_, false));
}

TEST_F(DomTest, RequestsArePausedAndDecided) {
  testing::LoopbackServer server;
  server.Html("/", "<title>home</title>");
  server.Html("/api", "real");
  auto paused = page_.Subscribe({"Fetch.requestPaused"});
  auto network = page_.Subscribe({"Network.responseReceived"});
  ASSERT_TRUE(EnableNetwork(ctx_, page_));
  ASSERT_TRUE(BypassServiceWorker(ctx_, page_, true));
  // /api matches both patterns and is paused twice, first as a request and then with its response;
  // the other URLs pause once.
  ASSERT_TRUE(EnableFetch(ctx_, page_, {{"*", "Request"}, {"*/api*", "Response"}}));

  // A context of its own lets stop() end the guard's wait while ctx_ stays usable for the checks
  // after it.
  auto [guard_ctx, stop] = base::WithCancel(ctx_);
  std::atomic<int> blocked{0}, responses{0};
  // Decisions need their own thread: Navigate and Evaluate wait on requests that stay paused until
  // answered here, so the calling thread would be waiting for itself.
  std::jthread guard([&] {
    while (true) {
      auto e = paused->Next(guard_ctx);
      if (!e) return;
      auto r = DecodePausedRequest(*e);
      if (!r) continue;
      // The stage is tested first, since the URL is the same at both stages and a paused response
      // needs ContinueResponse.
      if (r->AtResponse()) {
        ++responses;
        (void)ContinueResponse(guard_ctx, page_, r->RequestID);
      } else if (r->URL.ends_with("/blocked")) {
        ++blocked;
        (void)FailRequest(guard_ctx, page_, r->RequestID, "BlockedByClient");
      } else if (r->URL.ends_with("/fake")) {
        (void)FulfillRequest(guard_ctx, page_, r->RequestID, 200, {{"Content-Type", "text/plain"}}, "made up");
      } else {
        (void)ContinueRequest(guard_ctx, page_, r->RequestID);
      }
    }
  });
  ASSERT_TRUE(page_.Navigate(ctx_, server.URL("/")));
  auto results = page_.Evaluate(ctx_, R"((async () => {
      const out = [];
      try { await fetch('/blocked', {method: 'POST', body: 'x'}); out.push('sent'); } catch (e) { out.push('failed'); }
      out.push(await (await fetch('/fake')).text());
      out.push(await (await fetch('/api')).text());
      return out; })())");
  // Stop, then join: the loop exits only when Next fails, and the counters are read after the
  // thread has ended.
  stop();
  guard.join();
  ASSERT_TRUE(results) << results.error().Message();
  EXPECT_EQ(*results, json::Value({"failed", "made up", "real"}));
  EXPECT_EQ(blocked.load(), 1);
  // Only /api is paused with a response; the failed and fulfilled requests never get that far.
  EXPECT_EQ(responses.load(), 1);
  // Both requests were settled in the browser, so the server never saw them.
  EXPECT_EQ(server.requests("/blocked"), 0);
  EXPECT_EQ(server.requests("/fake"), 0);
  auto first = network->Next(ctx_);
  ASSERT_TRUE(first);
  EXPECT_EQ(Member(Member(first->Params, "response"), "status"), 200);
  ASSERT_TRUE(DisableFetch(ctx_, page_));
}

}  // namespace
}  // namespace kestrova::cdp
