// The tab picture and the field measurements against a real headless
// Chromium on loopback pages, watched through a real WebSocket client.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "apply/page/browser_testing.h"
#include "livebrowser/hub.h"
#include "livebrowser/ws_testing.h"
#include "platform/cdp/testserver.h"

namespace kestrova::livebrowser {
namespace {

using namespace std::chrono_literals;
using testing::readPacket;
using testing::wsClient;

using testing::kOrigin;

bool isFrameOf(const testing::message& m, const std::string& tab) {
  if (!m.binary) return false;
  auto p = readPacket(m.data);
  return p && p->header["kind"] == "frame" && p->header["tab"] == tab;
}

bool isText(const testing::message& m, const std::string& t) {
  if (m.binary) return false;
  auto j = nlohmann::json::parse(m.data, nullptr, false);
  return j.is_object() && j.value("t", "") == t;
}

class SurfaceTest : public apply::testing::BrowserTest {
 protected:
  // Every tab shares one page process: the tests watch what the view makes
  // of a tab's page, never the browser's process model, and a page process
  // started for each of their tabs cost more than the tab's work.
  static void SetUpTestSuite() { Launch({{"renderer-process-limit", "1"}}); }
  void SetUp() override {
    Options o;
    o.Emit = [this](std::string_view event, const std::string& payload) {
      std::lock_guard<std::mutex> g(mu_);
      events_.emplace_back(event, payload);
    };
    o.Logf = [this](std::string_view line) {
      std::lock_guard<std::mutex> g(mu_);
      logs_.emplace_back(line);
    };
    m_ = std::make_unique<Manager>(std::move(o));
    auto s = m_->Connect(800, 600, 1);
    ASSERT_TRUE(s) << s.error().Message();
    session_ = *s;
  }
  void TearDown() override {
    m_.reset();
    BrowserTest::TearDown();
  }
  std::shared_ptr<view> tab(const std::string& id) { return m_->current()->tab(id); }
  // Runs f on the tab's state under the hub lock.
  template <typename F>
  auto under(const std::string& id, F f) {
    auto t = tab(id);
    std::lock_guard<std::mutex> g(t->mu);
    return f(*t);
  }
  // The payloads of one event so far.
  std::vector<nlohmann::json> events(std::string_view name) {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<nlohmann::json> out;
    for (auto& [e, p] : events_) {
      if (e == name) out.push_back(nlohmann::json::parse(p));
    }
    return out;
  }
  template <typename Pred>
  bool eventually(Pred pred, std::chrono::milliseconds timeout = 10s) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(25ms);
    }
    return pred();
  }

  std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::vector<std::string> logs_;
  std::unique_ptr<Manager> m_;
  Session session_;
  cdp::testing::LoopbackServer srv_;
};

TEST_F(SurfaceTest, AttachingTheActiveTabStreamsFramePackets) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  wsClient cl;
  ASSERT_TRUE(cl.connect(session_.WSURL, kOrigin));
  cdp::Page p = Page("<body style='background:#c33'><h1>Hello</h1></body>");
  ASSERT_TRUE(m_->AttachTab("a", p));
  auto m = cl.readUntil([](const testing::message& msg) { return isFrameOf(msg, "a"); });
  ASSERT_TRUE(m) << "no frame packet";
  auto pkt = readPacket(m->data);
  EXPECT_GT(pkt->header["w"].get<double>(), 0);
  EXPECT_GT(pkt->header["h"].get<double>(), 0);
  ASSERT_GE(pkt->jpeg.size(), 2u);
  EXPECT_EQ(static_cast<uint8_t>(pkt->jpeg[0]), 0xff);
  EXPECT_EQ(static_cast<uint8_t>(pkt->jpeg[1]), 0xd8);
  // The page sees a desktop-sized screen and the surface's viewport, and
  // the headless mark is gone from its user agent.
  auto v = p.Evaluate(ctx_, "[innerWidth, innerHeight, screen.width >= 1920, navigator.userAgent]");
  ASSERT_TRUE(v) << v.error().Message();
  EXPECT_EQ((*v)[0], 800);
  EXPECT_EQ((*v)[1], 600);
  EXPECT_EQ((*v)[2], true);
  EXPECT_EQ((*v)[3].get<std::string>().find("HeadlessChrome"), std::string::npos);
  // The last packet is kept, so a later client sees a picture at once.
  EXPECT_TRUE(under("a", [](view& t) { return t.last.has_value(); }));
}

TEST_F(SurfaceTest, AScriptDialogIsDismissedAtOnce) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  cdp::Page p = Page("<body>form</body>");
  ASSERT_TRUE(m_->AttachTab("a", p));
  auto [ctx, cancel] = base::WithTimeout(ctx_, 5 * base::Second);
  auto v = p.Evaluate(ctx, "(() => { const ok = confirm('leave?'); alert('hi'); return ok ? 1 : 2; })()");
  cancel();
  ASSERT_TRUE(v) << v.error().Message();
  EXPECT_EQ(*v, 2);  // dismissed: the confirmation answered no
}

TEST_F(SurfaceTest, AMainFrameNavigationRecordsTheAddress) {
  srv_.Html("/apply", "<body><iframe src='/inner'></iframe>apply</body>");
  srv_.Html("/inner", "<body>inner</body>");
  ASSERT_TRUE(m_->AddTab("a", {}));
  cdp::Page p = Tab();
  ASSERT_TRUE(m_->AttachTab("a", p));
  ASSERT_TRUE(p.Navigate(ctx_, srv_.URL("/apply?ref=mail#form")));
  ASSERT_TRUE(eventually([&] {
    for (auto& s : events("live:state")) {
      if (s["url"] == srv_.URL("/apply")) return true;
    }
    return false;
  })) << "no state with the page's address";
  auto states = events("live:state");
  EXPECT_EQ(states.back()["host"], "127.0.0.1");
  // The sub-frame's navigation changed nothing.
  for (auto& s : states) EXPECT_NE(s["url"], srv_.URL("/inner"));
  EXPECT_EQ(m_->PageURL("a"), srv_.URL("/apply?ref=mail#form"));
}

TEST_F(SurfaceTest, SwitchingTabsMovesThePicture) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  ASSERT_TRUE(m_->AddTab("b", {}));
  wsClient cl;
  ASSERT_TRUE(cl.connect(session_.WSURL, kOrigin));
  ASSERT_TRUE(m_->AttachTab("a", Page("<body>A</body>")));
  ASSERT_TRUE(m_->AttachTab("b", Page("<body>B</body>")));
  ASSERT_TRUE(cl.readUntil([](const testing::message& m) { return isFrameOf(m, "a"); }));
  ASSERT_TRUE(m_->Activate("b"));
  // Activating sends a still picture of b at once; a's last packet is gone.
  ASSERT_TRUE(cl.readUntil([](const testing::message& m) { return isFrameOf(m, "b"); }));
  EXPECT_FALSE(under("a", [](view& t) { return t.last.has_value(); }));
  EXPECT_TRUE(under("b", [](view& t) { return t.last.has_value(); }));
  // The tab just left is stale for the thumbnail loop, which may already
  // have taken its new thumbnail.
  EXPECT_TRUE(eventually(
      [&] { return under("a", [](view& t) { return !t.thumbDirty.IsZero() || t.thumb.has_value(); }); }));
  // Only the active tab streams: no frame of a arrives any more.
  auto stray = cl.readUntil([](const testing::message& m) { return isFrameOf(m, "a"); }, 1500ms);
  EXPECT_FALSE(stray);
}

TEST_F(SurfaceTest, ResizeSizesTheActivePage) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  cdp::Page p = Page("<body>resize</body>");
  ASSERT_TRUE(m_->AttachTab("a", p));
  EXPECT_TRUE(m_->Resize(800, 600, 1));  // unchanged: nothing to do
  ASSERT_TRUE(m_->Resize(1024, 700, 1.5));
  auto v = p.Evaluate(ctx_, "[innerWidth, innerHeight, devicePixelRatio]");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)[0], 1024);
  EXPECT_EQ((*v)[1], 700);
  EXPECT_DOUBLE_EQ((*v)[2].get<double>(), 1.5);
  // The stored session keeps the size the hub was built with.
  EXPECT_EQ(m_->Connect(1, 1, 1)->Width, 800);
}

TEST_F(SurfaceTest, DetachingStopsTheTabsWork) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  cdp::Page p = Page("<body>x</body>");
  ASSERT_TRUE(m_->AttachTab("a", p));
  m_->DetachTab("a");
  EXPECT_FALSE(under("a", [](view& t) { return t.attached; }));
  EXPECT_FALSE(under("a", [](view& t) { return t.last.has_value(); }));
  EXPECT_EQ(m_->PageURL("a"), "");
  // Detached, the page's dialogs are its own again: they wait for an answer.
  auto [ctx, cancel] = base::WithTimeout(ctx_, 800 * base::Millisecond);
  auto v = p.Evaluate(ctx, "alert('still here'); 1");
  cancel();
  EXPECT_FALSE(v);
  auto [dctx, dcancel] = base::WithTimeout(ctx_, 2 * base::Second);
  (void)p.HandleDialog(dctx, true);  // free the page for the test's tab close
  dcancel();
}

// A page that closed before its attach (never attached, or attached once
// and closed since): the attach fails at once and the tab takes the next.
TEST_F(SurfaceTest, AttachingAClosedPageFailsAtOnceAndTheTabTakesTheNext) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  wsClient cl;
  ASSERT_TRUE(cl.connect(session_.WSURL, kOrigin));
  cdp::Page once = Page("<body>attached once</body>");
  ASSERT_TRUE(m_->AttachTab("a", once));
  cdp::Page never = Page("<body>never attached</body>");
  for (const cdp::Page& gone : {never, once}) {
    ASSERT_TRUE(browser_->CloseTarget(ctx_, gone.TargetID()));
    auto started = std::chrono::steady_clock::now();
    auto attached = std::async(std::launch::async, [&] { return m_->AttachTab("a", gone); });
    ASSERT_EQ(attached.wait_for(10s), std::future_status::ready) << "the attach of a closed page hangs";
    auto s = attached.get();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    ASSERT_FALSE(s);
    EXPECT_TRUE(base::Is(s.error(), cdp::ErrDetached)) << s.error().Message();
    EXPECT_FALSE(under("a", [](view& t) { return t.attached; }));
    EXPECT_FALSE(tab("a")->page.has_value());

    cdp::Page next = Page("<body style='background:#3c3'>next</body>");
    ASSERT_TRUE(m_->AttachTab("a", next));
    EXPECT_TRUE(under("a", [](view& t) { return t.attached; }));
    EXPECT_TRUE(cl.readUntil([](const testing::message& msg) { return isFrameOf(msg, "a"); }));
  }
}

// A form of every kind the measuring script reads.
constexpr const char* kForm = R"(<body style="margin:0">
<form>
  <label for="name">Full name</label><input id="name" data-zt-id="1" value="  Ada Lovelace ">
  <input data-zt-id="2" style="visibility:hidden" value="hidden text">
  <label for="tiny">Tiny field label</label><input id="tiny" data-zt-id="3" style="width:0;height:0;padding:0;border:0" value="t">
  <input data-zt-id="4" style="width:0;height:0;padding:0;border:0" value="nolabel">
  <input type="checkbox" data-zt-id="5" value="yes">
  <input type="checkbox" data-zt-id="6" value="agree" checked>
  <select data-zt-id="7"><option value="">Choose</option><option value="br">Brazil</option></select>
  <select data-zt-id="8"><option value="">Choose</option><option value="br" selected>Brazil</option></select>
  <input type="password" data-zt-id="9" value="s3cret">
  <input data-zt-id="10" value="program value">
  <textarea data-zt-id="11">  cover note </textarea>
  <button type="submit">Send</button>
</form></body>)";

TEST_F(SurfaceTest, MeasuresBoxesAndTypedValues) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  std::vector<Field> fields;
  for (int i = 1; i <= 11; ++i) {
    fields.push_back(Field{.Ref = std::to_string(i), .State = i == 10 ? "filled" : "unfilled", .OnPage = true});
  }
  m_->SetFields("a", fields);
  m_->SetPhase("a", "ready", "", "");
  wsClient cl;
  ASSERT_TRUE(cl.connect(session_.WSURL, kOrigin));
  cdp::Page p = Page(kForm);
  ASSERT_TRUE(m_->AttachTab("a", p));

  auto rm = cl.readUntil([](const testing::message& m) {
    if (!isText(m, "rects")) return false;
    return !nlohmann::json::parse(m.data)["rects"].empty();
  });
  ASSERT_TRUE(rm) << "no rects message";
  auto rects = nlohmann::json::parse(rm->data)["rects"];
  EXPECT_TRUE(rects.contains("1"));
  EXPECT_TRUE(rects.contains("?1"));                   // its question text
  EXPECT_FALSE(rects.contains("2"));                   // visibility hidden
  ASSERT_TRUE(rects.contains("3"));                    // the label's box
  EXPECT_GT(rects["3"]["w"].get<double>(), 2);
  EXPECT_FALSE(rects.contains("4"));                   // zero size, no label
  EXPECT_TRUE(rects.contains("10"));                   // filled by the program: a box still
  EXPECT_GT(rects["1"]["w"].get<double>(), 2);

  ASSERT_TRUE(eventually([&] { return under("a", [](view& t) { return !t.values.empty(); }); }));
  auto values = under("a", [](view& t) { return t.values; });
  std::map<std::string, std::string> want = {
      {"1", "Ada Lovelace"}, {"3", "t"}, {"4", "nolabel"}, {"6", "agree"}, {"8", "Brazil"}, {"11", "cover note"},
  };
  EXPECT_EQ(values, want);  // no hidden, unchecked, unchosen, password or program value
  // The typed values reach the interface as filled fields.
  auto f = m_->Fields("a");
  EXPECT_EQ(f[0].Value, "Ada Lovelace");
  EXPECT_EQ(f[0].State, "filled");
  EXPECT_EQ(f[8].Value, "");
  for (auto& ev : events("live:fields")) {
    EXPECT_EQ(ev.dump().find("s3cret"), std::string::npos);
  }
}

TEST_F(SurfaceTest, WhileTheFillerWorksThePageIsNotTakenAsTyped) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  m_->SetFields("a", {Field{.Ref = "1", .State = "unfilled", .OnPage = true}});
  m_->SetPhase("a", "filling", "", "");
  cdp::Page p = Page(R"(<input data-zt-id="1" value="engine typing">)");
  ASSERT_TRUE(m_->AttachTab("a", p));
  std::this_thread::sleep_for(900ms);  // several measurements of the active tab
  EXPECT_TRUE(under("a", [](view& t) { return t.values.empty(); }));
  m_->SetPhase("a", "needs_you", "", "");
  EXPECT_TRUE(eventually([&] {
    return under("a", [](view& t) { return t.values == std::map<std::string, std::string>{{"1", "engine typing"}}; });
  }));
}

TEST_F(SurfaceTest, AnEditedCarriedAnswerLosesItsOrigin) {
  ASSERT_TRUE(m_->AddTab("a", {}));
  m_->SetFields("a", {Field{.Ref = "1", .FieldType = "text", .State = "filled", .Value = "carried",
                            .OnPage = true, .Origin = Origin{.Kind = "propagated", .Batch = "b1"}}});
  m_->SetPhase("a", "filling", "", "");  // whatever the phase
  cdp::Page p = Page(R"(<input data-zt-id="1" value="edited by hand">)");
  ASSERT_TRUE(m_->AttachTab("a", p));
  EXPECT_TRUE(eventually([&] {
    auto f = m_->Fields("a");
    return f.size() == 1 && !f[0].Origin && f[0].Value == "edited by hand";
  }));
}

}  // namespace
}  // namespace kestrova::livebrowser
