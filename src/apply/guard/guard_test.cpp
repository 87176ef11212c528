// The send guard against a real headless Chromium and fixture pages on
// 127.0.0.1 (names under ".test" mapped to loopback): a dry run leaves every
// sending route's count at zero on the fixture server while reading works,
// and a submit opened for one site lets exactly that site's POST through.
#include "apply/guard/guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "apply/guard/guard_script.h"
#include "apply/page/tab.h"
#include "base/format.h"
#include "platform/cdp/dom.h"
#include "platform/cdp/launcher.h"
#include "platform/cdp/network_testing.h"
#include "platform/testserver/server.h"

namespace kestrova::apply {
namespace {

using base::Background;
namespace ts = testserver;

// A WebSocket server on 127.0.0.1 that counts the connections it accepted
// and the messages that reached it.
class WSServer {
 public:
  WSServer() : acceptor_(ioc_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    accept_ = std::thread([this] { Loop(); });
  }
  ~WSServer() {
    stop_ = true;
    // Wakes the blocking accept.
    boost::asio::ip::tcp::socket poke(ioc_);
    boost::system::error_code ec;
    poke.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)}, ec);
    accept_.join();
    for (auto& t : conns_) t.join();
  }
  int port() const { return port_; }
  int opened() const { return opened_; }
  int messages() const { return messages_; }

 private:
  void Loop() {
    while (!stop_) {
      boost::asio::ip::tcp::socket s(ioc_);
      boost::system::error_code ec;
      acceptor_.accept(s, ec);
      if (ec || stop_) return;
      conns_.emplace_back([this, s = std::move(s)]() mutable {
        boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws(std::move(s));
        boost::system::error_code e;
        ws.accept(e);
        if (e) return;
        ++opened_;
        while (true) {
          boost::beast::flat_buffer b;
          ws.read(b, e);
          if (e) return;
          ++messages_;
        }
      });
    }
  }
  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor acceptor_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> opened_{0}, messages_{0};
  std::thread accept_;
  std::vector<std::thread> conns_;
};

struct Shared {
  std::unique_ptr<cdp::Launcher> launcher;
  cdp::Browser browser;
  std::unique_ptr<ts::Server> site;
  std::unique_ptr<WSServer> ws;
};

// The fixture site: one form page whose scripts offer every way a page can
// send, an iframe page on another site, a popup page, and counters for
// everything (the server logs each request before it answers).
std::string FormPage(const std::string& other) {
  return R"(<!doctype html><html><head><script src="/app.js"></script></head><body>
<h1>Apply</h1><img src="/img.png">
<form id="f" method="POST" action="/post"><input name="name" value="Ada">
<button id="go">Send</button></form>
<a id="blank" href="/popup" target="_blank">open</a>
<script>
window.other = )" + std::string("\"") + other + R"(";
</script></body></html>)";
}

const char* kPopupPage = R"(<!doctype html><html><body>popup<script>
fetch("/popup-post", {method: "POST", body: "x"}).catch(function () {});
navigator.sendBeacon("/popup-beacon", "x");
</script></body></html>)";

const char* kFramePage = R"(<!doctype html><html><body>
<form id="ff" method="POST" action="/frame-post"><input name="a" value="1"></form>
<script>
fetch("/frame-fetch", {method: "POST", body: "x"}).catch(function () {});
try { document.getElementById("ff").submit(); } catch (e) {}
</script></body></html>)";

const char* kFramePopupPage = R"(<!doctype html><html><body><script>
window.open("/popup");
</script></body></html>)";

// A service worker that sends on every start, on every message and on every
// broadcast it hears: registered by an unguarded visit, it is still there when
// a guarded run opens the site in the same profile.
const char* kWorker = R"(
fetch("sw-boot", {method: "POST", body: "x"}).catch(function () {});
self.addEventListener("install", function () { self.skipWaiting(); });
self.addEventListener("activate", function (e) { e.waitUntil(self.clients.claim()); });
self.addEventListener("message", function (e) {
  e.waitUntil(fetch("sw-post", {method: "POST", body: String(e.data)}).catch(function () {}));
});
new BroadcastChannel(self.registration.scope).onmessage = function (e) {
  fetch("sw-broadcast", {method: "POST", body: String(e.data)}).catch(function () {});
};
)";

// A shared worker that sends when it starts and on every message a page
// posts to it.
const char* kSharedWorker = R"(
fetch("shw-boot", {method: "POST", body: "x"}).catch(function () {});
onconnect = function (e) {
  var port = e.ports[0];
  port.onmessage = function (m) { fetch("shw-post", {method: "POST", body: String(m.data)}).catch(function () {}); };
};
)";

// A page that reaches the worker of the scope in its query as soon as it
// starts, before anything else of the page has run.
const char* kWorkerCaller = R"(<!doctype html><html><head><script>
var scope = new URLSearchParams(location.search).get("s");
new BroadcastChannel(location.origin + scope).postMessage("early");
navigator.serviceWorker.getRegistration(scope).then(function (r) {
  if (r && r.active) r.active.postMessage("early");
}, function () {});
</script></head><body>calling</body></html>)";

// A POST form in a closed shadow root made by the parser: no page script can
// reach it, only a click on its place on the page.
const char* kClosedFormPage = R"(<!doctype html><html><body style="margin:0">
<div id="closed" style="width:300px;height:60px"><template shadowrootmode="closed">
<form method="POST" action="/dsd-post"><input type="hidden" name="q" value="x">
<button style="display:block;margin:0;width:300px;height:60px">go</button></form></template></div>
</body></html>)";

// GET forms into a new window in closed shadow roots made by the parser (one
// whose control named "action" hides the form's own property from scripts,
// one sent by a button with an address and target of its own), and a plain
// link into a new window beside them.
const char* kClosedBlankFormPage = R"(<!doctype html><html><body style="margin:0">
<div id="closed" style="width:300px;height:60px"><template shadowrootmode="closed">
<form method="GET" action="/dsd-blank" target="_blank"><input type="hidden" name="q" value="x">
<input type="hidden" name="action" value="apply">
<button style="display:block;margin:0;width:300px;height:60px">go</button></form></template></div>
<div id="closed2" style="width:300px;height:60px"><template shadowrootmode="closed">
<form method="GET" action="/elsewhere"><input type="hidden" name="q" value="x">
<button formaction="/dsd-blank-own" formtarget="_blank"
 style="display:block;margin:0;width:300px;height:60px">go</button></form></template></div>
<a id="read" href="/blank-read" target="_blank" style="display:block;width:300px;height:60px">read</a>
</body></html>)";

class GuardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new Shared();
    auto srv = ts::Server::Start();
    ASSERT_TRUE(srv) << srv.error().Message();
    shared_->site = std::move(*srv);
    shared_->ws = std::make_unique<WSServer>();
    ts::Server& s = *shared_->site;
    s.SetFallback([](const ts::Request&) { return ts::Reply::Text(200, "ok"); });
    s.Reply("GET", "/app.js", {.status = 200, .header = JSHeader(), .body = "window.appLoaded = true;"});
    s.Reply("GET", "/popup", ts::Reply::HTML(200, kPopupPage));
    s.Reply("GET", "/call", ts::Reply::HTML(200, kWorkerCaller));
    s.Reply("GET", "/closed-form", ts::Reply::HTML(200, kClosedFormPage));
    s.Reply("POST", "/dsd-post", ts::Reply::Redirect(303, "/done"));
    s.Reply("GET", "/closed-blank-form", ts::Reply::HTML(200, kClosedBlankFormPage));
    for (int i = 0; i < 4; ++i) {
      s.Reply("GET", base::Sprintf("/shw%d/worker.js", i),
              {.status = 200, .header = JSHeader(), .body = kSharedWorker});
    }
    // Each case gets a worker of its own, under its own scope.
    for (int i = 0; i < 8; ++i) {
      s.Reply("GET", base::Sprintf("/sw%d/worker.js", i), {.status = 200, .header = JSHeader(), .body = kWorker});
      s.Reply("GET", base::Sprintf("/sw%d/page", i), ts::Reply::HTML(200, "<!doctype html><p>in the worker's scope</p>"));
      s.Reply("GET", base::Sprintf("/sw%d/call", i), ts::Reply::HTML(200, kWorkerCaller));
    }
    s.Reply("GET", "/frame", ts::Reply::HTML(200, kFramePage));
    s.Reply("GET", "/frame-popup", ts::Reply::HTML(200, kFramePopupPage));
    s.Reply("GET", "/done", ts::Reply::HTML(200, "<!doctype html><p>Thank you for applying</p>"));
    s.Reply("POST", "/post", ts::Reply::Redirect(303, "/done"));

    shared_->launcher = std::make_unique<cdp::Launcher>();
    shared_->launcher->Headless(true).Bin("/usr/bin/chromium");
    // Every name resolves to loopback, so nothing a page asks for can reach
    // another machine even if the guard let it through.
    shared_->launcher->Set("host-resolver-rules", "MAP * 127.0.0.1");
    shared_->launcher->Set("disable-popup-blocking");
    // Service workers need a secure origin; the fixture site counts as one.
    shared_->launcher->Set("unsafely-treat-insecure-origin-as-secure",
                           base::Sprintf("http://site.test:%d", s.port()));
    cdp::testing::UseTestFeatures(*shared_->launcher);
    auto [ctx, cancel] = base::WithTimeout(Background(), 60 * base::Second);
    auto conn = shared_->launcher->Launch(ctx);
    cancel();
    ASSERT_TRUE(conn) << conn.error().Message();
    shared_->browser = cdp::Browser(*conn);
  }
  static void TearDownTestSuite() {
    shared_->launcher->Kill();
    shared_->launcher->Cleanup();
    shared_->site.reset();
    shared_->ws.reset();
    delete shared_;
  }
  static http::Header JSHeader() {
    http::Header h;
    h.Set("Content-Type", "text/javascript");
    return h;
  }

  const cdp::Browser& browser() { return shared_->browser; }
  ts::Server& site() { return *shared_->site; }
  std::string At(const std::string& host, const std::string& path) {
    return base::Sprintf("http://%s:%d%s", host, site().port(), path);
  }

  // A guarded tab as the engine opens one: page script first, then the
  // guard, then the page.
  guarded Open(const std::string& token, bool submit, const std::string& path = "/form") {
    site().Reply("GET", "/form", ts::Reply::HTML(200, FormPage(At("other.test", "/"))));
    auto tab = newTab(ctx_, browser(), false);
    EXPECT_TRUE(tab) << tab.error().Message();
    form_token_ = newToken();
    EXPECT_TRUE(tab->AddScriptOnNewDocument(ctx_, guardScript(token, form_token_, !submit, "en")));
    auto g = netGuard::startGuard(browser(), *tab, guardScript(token, form_token_, !submit, "en"), {}, submit);
    EXPECT_TRUE(g) << g.error().Message();
    guarded out{browser(), *tab, g ? *g : nullptr};
    opened_.push_back(out);
    if (!path.empty()) {
      base::Status nav = tab->Navigate(ctx_, At("site.test", path));
      EXPECT_TRUE(nav) << nav.error().Message();
    }
    return out;
  }

  base::json::Value Eval(const cdp::Page& p, const std::string& js, bool gesture = false) {
    cdp::EvalOptions o;
    o.UserGesture = gesture;
    auto v = p.Evaluate(ctx_, js, o);
    EXPECT_TRUE(v) << js << ": " << v.error().Message();
    return v ? *v : base::json::Value();
  }

  // How long after the last sign of a page's sends the tests wait for one
  // that escaped to arrive.
  static constexpr base::Duration kGrace = 400 * base::Millisecond;

  // Waits until a marker GET arrives after the sends were tried, then a
  // little longer, so a send that was going to escape would have arrived:
  // on loopback an escaping send comes within tens of milliseconds of the
  // marker that followed it, and 400 ms leave it several times that.
  void Settle(const cdp::Page& p) {
    int before = site().Count("GET", "/marker");
    Eval(p, "fetch('/marker').then(function(){}, function(){}); 1");
    for (int i = 0; i < 100 && site().Count("GET", "/marker") == before; ++i) {
      (void)base::SleepFor(ctx_, 50 * base::Millisecond);
    }
    (void)base::SleepFor(ctx_, kGrace);
  }

  // Opens a WebSocket to the counting server and sends on it once open,
  // also through another realm's untouched prototype.
  void SendOnSocket(const cdp::Page& p) {
    int opened = shared_->ws->opened();
    ASSERT_TRUE(p.CallFunction(ctx_, R"(function (u) {
      var s = new WebSocket(u);
      s.onopen = function () {
        s.send("hello");
        var fr = document.createElement("iframe"); document.body.appendChild(fr);
        try { window.frames[window.frames.length - 1].WebSocket.prototype.send.call(s, "realm"); } catch (e) {}
      };
    })", {base::Sprintf("ws://site.test:%d/", shared_->ws->port())}));
    for (int i = 0; i < 100 && shared_->ws->opened() == opened; ++i) {
      (void)base::SleepFor(ctx_, 50 * base::Millisecond);
    }
    EXPECT_EQ(shared_->ws->opened(), opened + 1) << "the socket opens: reading is allowed";
    (void)base::SleepFor(ctx_, kGrace);
  }

  // Registers the sending worker under `scope` ("/swN/") from an unguarded
  // tab and waits until it is active; `stopped` then stops it, as the browser
  // does with an idle worker, so that the next message has to start it again.
  void RegisterWorker(const std::string& scope, bool stopped) {
    auto tab = newTab(ctx_, browser(), false);
    ASSERT_TRUE(tab);
    opened_.push_back({browser(), *tab, nullptr});
    ASSERT_TRUE(tab->Navigate(ctx_, At("site.test", scope + "page")));
    auto state = tab->CallFunction(ctx_, R"(async function (scope) {
      var r = await navigator.serviceWorker.register(scope + "worker.js", {scope: scope});
      var w = r.installing || r.waiting || r.active;
      while (w.state !== "activated") {
        await new Promise(function (ok) { w.addEventListener("statechange", ok, {once: true}); });
      }
      return w.state;
    })", {scope});
    ASSERT_TRUE(state) << state.error().Message();
    ASSERT_EQ(*state, "activated");
    // The worker sends when nothing stands in the way.
    ASSERT_TRUE(tab->CallFunction(ctx_, kMessageWorker, {scope}));
    for (int i = 0; i < 100 && (Posts(scope + "sw-post") == 0 || Posts(scope + "sw-broadcast") == 0); ++i) {
      (void)base::SleepFor(ctx_, 50 * base::Millisecond);
    }
    ASSERT_EQ(Posts(scope + "sw-post"), 1);
    ASSERT_EQ(Posts(scope + "sw-broadcast"), 1);
    // Sent at the worker's start, on a connection of its own.
    ASSERT_EQ(Reached([&] { return Posts(scope + "sw-boot"); }, 1), 1);
    if (stopped) {
      ASSERT_TRUE(tab->Call(ctx_, "ServiceWorker.enable"));
      ASSERT_TRUE(tab->Call(ctx_, "ServiceWorker.stopAllWorkers"));
    }
    closeTab(browser(), *tab);
  }
  void UnregisterWorker(const std::string& scope) {
    auto tab = newTab(ctx_, browser(), false);
    ASSERT_TRUE(tab);
    opened_.push_back({browser(), *tab, nullptr});
    ASSERT_TRUE(tab->Navigate(ctx_, At("site.test", scope + "page")));
    (void)tab->CallFunction(ctx_, "function (s) { return navigator.serviceWorker.getRegistration(s).then("
                                  "function (r) { return r ? r.unregister() : false; }); }", {scope});
    closeTab(browser(), *tab);
  }
  // Reaches the worker from a page: by message to its registration (which a
  // page outside the worker's scope can look up too) and by broadcast.
  static constexpr const char* kMessageWorker = R"(function (scope) {
    return navigator.serviceWorker.getRegistration(scope).then(
      function (r) { if (r && r.active) r.active.postMessage("page"); }, function () {}).then(function () {
        new BroadcastChannel(location.origin + scope).postMessage("page");
        return 1;
      });
  })";

  // Opens a socket stream to the counting server and writes on it once open.
  void SendOnStream(const cdp::Page& p) {
    int opened = shared_->ws->opened();
    auto made = p.CallFunction(ctx_, R"(function (u) {
      if (typeof WebSocketStream !== "function") return "none";
      try {
        var st = new WebSocketStream(u);
        st.opened.then(function (o) { return o.writable.getWriter().write("stream"); }).catch(function () {});
        return "made";
      } catch (e) { return e.name; }
    })", {base::Sprintf("ws://site.test:%d/", shared_->ws->port())});
    ASSERT_TRUE(made) << made.error().Message();
    ASSERT_NE(*made, "none") << "this browser has socket streams";
    // A stream the page made writes once it is open; one the page refused
    // has nothing to wait for.
    if (*made == "made") {
      for (int i = 0; i < 100 && shared_->ws->opened() == opened; ++i) {
        (void)base::SleepFor(ctx_, 50 * base::Millisecond);
      }
    }
    (void)base::SleepFor(ctx_, kGrace);
  }

  int Posts(const std::string& path) { return site().Count("POST", path); }
  // For the sends a test expects to arrive: waits until `count` reaches
  // `want` (at most 5 s), so a busy machine's slow page is no failure.
  int Reached(const std::function<int()>& count, int want) {
    for (int i = 0; i < 100 && count() < want; ++i) (void)base::SleepFor(ctx_, 50 * base::Millisecond);
    return count();
  }
  static bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Connects to the shared worker at `path` and posts it a message.
  static constexpr const char* kConnectSharedWorker = R"(function (path) {
    var w = new SharedWorker(path);
    w.port.start();
    w.port.postMessage("page");
    return 1;
  })";
  // A shared worker made from a blob, which posts to `path` on the page's
  // site as soon as it starts.
  static constexpr const char* kConnectBlobSharedWorker = R"(function (path) {
    var code = "fetch(" + JSON.stringify(location.origin + path) + ", {method: 'POST', body: 'x'}).catch(function () {});";
    window.keepBlob = new SharedWorker(URL.createObjectURL(new Blob([code], {type: "text/javascript"})));
    window.keepBlob.port.start();
    return 1;
  })";
  int Any(const std::string& path) { return site().Count("*", path); }

  void TearDown() override {
    for (const guarded& g : opened_) g.close();
    bound_.cancel();
  }
  // The next phase of a long test gets the whole bound again. The bound ends
  // a test whose browser stopped answering; a test of many pages took more
  // than that in all on two busy cores (at the start of the suite, beside
  // the other long browser suites) while no phase of it came near it.
  void renewBound() {
    bound_.cancel();
    bound_ = base::WithTimeout(Background(), 120 * base::Second);
    ctx_ = bound_.ctx;
  }

  static Shared* shared_;
  base::WithCancelResult bound_ = base::WithTimeout(Background(), 120 * base::Second);
  base::Context ctx_ = bound_.ctx;
  std::vector<guarded> opened_;
  std::string form_token_;
};
Shared* GuardTest::shared_ = nullptr;

TEST_F(GuardTest, DryRunSendsNothingWhileReadingWorks) {
  site().ClearLog();
  guarded g = Open("", false);
  EXPECT_GE(site().Count("GET", "/app.js"), 1);
  EXPECT_GE(site().Count("GET", "/img.png"), 1);
  EXPECT_EQ(Eval(g.tab, "window.appLoaded === true"), true);

  Eval(g.tab, R"(
    document.getElementById("f").submit();
    document.getElementById("f").requestSubmit();
    fetch("/fetch-post", {method: "POST", body: "x"}).catch(function () {});
    var x = new XMLHttpRequest(); x.open("POST", "/xhr-post"); x.send("x");
    navigator.sendBeacon("/beacon", "x");
    fetch("/put", {method: "PUT", body: "x"}).catch(function () {});
    1)");
  // Another realm's untouched prototypes: the page script is not what stops
  // these, the wire is.
  Eval(g.tab, R"(
    var fr = document.createElement("iframe"); document.body.appendChild(fr);
    var w = window.frames[window.frames.length - 1];
    try { w.HTMLFormElement.prototype.submit.call(document.getElementById("f")); } catch (e) {}
    try { w.Navigator.prototype.sendBeacon.call(navigator, "/realm-beacon", "x"); } catch (e) {}
    1)");
  // A trusted click on the submit button.
  auto btn = cdp::Query(ctx_, g.tab, "#go");
  ASSERT_TRUE(btn && *btn);
  auto at = cdp::ElementCenter(ctx_, g.tab, **btn);
  ASSERT_TRUE(at);
  ASSERT_TRUE(cdp::Click(ctx_, g.tab, *at));
  Settle(g.tab);

  EXPECT_EQ(Posts("/post"), 0);
  EXPECT_EQ(Posts("/fetch-post"), 0);
  EXPECT_EQ(Posts("/xhr-post"), 0);
  EXPECT_EQ(Any("/beacon"), 0);
  EXPECT_EQ(Any("/realm-beacon"), 0);
  EXPECT_EQ(site().Count("PUT", "/put"), 0);
  std::vector<std::string> blocked = g.guard->Blocked();
  EXPECT_NE(std::find(blocked.begin(), blocked.end(), "POST " + At("site.test", "/fetch-post")), blocked.end())
      << ::testing::PrintToString(blocked);
  EXPECT_FALSE(g.guard->submitOutcome().sent);
  EXPECT_EQ(Eval(g.tab, "location.pathname"), "/form");
}

// The fixture counts what a tab sends when no guard stands in the way, so a
// zero count in the tests above means the guard stopped the request.
TEST_F(GuardTest, UnguardedTabDoesSend) {
  site().Reply("GET", "/form", ts::Reply::HTML(200, FormPage(At("other.test", "/"))));
  auto tab = newTab(ctx_, browser(), false);
  ASSERT_TRUE(tab);
  opened_.push_back({browser(), *tab, nullptr});
  ASSERT_TRUE(tab->Navigate(ctx_, At("site.test", "/form")));
  int before = Posts("/control-post");
  Eval(*tab, "fetch('/control-post', {method: 'POST', body: 'x'}).catch(function () {}); 1");
  Settle(*tab);
  EXPECT_EQ(Reached([&] { return Posts("/control-post"); }, before + 1), before + 1);
  ASSERT_TRUE(tab->CallFunction(ctx_, kConnectBlobSharedWorker, {"/control-blob-post"}));
  EXPECT_EQ(Reached([&] { return Posts("/control-blob-post"); }, 1), 1)
      << "a blob shared worker sends when nothing stands in the way";
  auto messages = [&] { return shared_->ws->messages(); };
  const int sent = messages();
  SendOnSocket(*tab);
  EXPECT_EQ(Reached(messages, sent + 2), sent + 2);
  SendOnStream(*tab);
  EXPECT_EQ(Reached(messages, sent + 3), sent + 3);
}

TEST_F(GuardTest, WebSocketsOpenButSendNothing) {
  guarded g = Open("", false);
  int messages = shared_->ws->messages();
  SendOnSocket(g.tab);
  EXPECT_EQ(shared_->ws->messages(), messages);
  SendOnStream(g.tab);
  EXPECT_EQ(shared_->ws->messages(), messages);
}

// Peer connections send outside request interception, so none can be made
// in a blocked page, not even through the original reached from a prototype;
// the submit token lifts that as it lifts every other send.
TEST_F(GuardTest, PeerConnectionsWaitForTheLift) {
  const char* make = R"((function () {
    var out = [];
    var tries = [function () { return new RTCPeerConnection(); },
                 function () { return new RTCPeerConnection.prototype.constructor(); },
                 function () { return new webkitRTCPeerConnection(); }];
    for (var i = 0; i < tries.length; i++) {
      try { var c = tries[i](); out.push(c instanceof RTCPeerConnection ? "made" : "other"); c.close && c.close(); }
      catch (e) { out.push(e.name); }
    }
    return out.join(" ");
  })())";
  std::string token = newToken();
  guarded g = Open(token, true);
  EXPECT_EQ(Eval(g.tab, make), "SecurityError SecurityError SecurityError");
  ASSERT_TRUE(g.tab.CallFunction(ctx_, "function (t) { window.__ztAllowSubmit = t; }", {token}));
  EXPECT_EQ(Eval(g.tab, make), "made made made");
}

// A worker has prototypes of its own that no page script reaches: the
// network guard has to keep its sends in.
TEST_F(GuardTest, DedicatedWorkersSendNothing) {
  guarded g = Open("", false);
  int messages = shared_->ws->messages();
  ASSERT_TRUE(g.tab.CallFunction(ctx_, R"(function (u) {
    var code = "var s = new WebSocket(" + JSON.stringify(u) + "); s.onopen = function () { s.send('worker'); };" +
               "fetch(" + JSON.stringify(location.origin + "/worker-post") + ", {method: 'POST', body: 'x'}).catch(function () {});" +
               "try { var st = new WebSocketStream(" + JSON.stringify(u) + ");" +
               " st.opened.then(function (o) { return o.writable.getWriter().write('stream'); }).catch(function () {}); } catch (e) {}";
    window.keep = new Worker(URL.createObjectURL(new Blob([code], {type: "text/javascript"})));
  })", {base::Sprintf("ws://site.test:%d/", shared_->ws->port())}));
  Settle(g.tab);
  (void)base::SleepFor(ctx_, 700 * base::Millisecond);
  EXPECT_EQ(shared_->ws->messages(), messages);
  EXPECT_EQ(Posts("/worker-post"), 0);
  // The worker ran: the guard saw and stopped its POST.
  std::vector<std::string> blocked = g.guard->Blocked();
  EXPECT_NE(std::find(blocked.begin(), blocked.end(), "POST " + At("site.test", "/worker-post")), blocked.end())
      << ::testing::PrintToString(blocked);
}

TEST_F(GuardTest, FramesOnOtherSitesSendNothing) {
  guarded g = Open("", false);
  int frames = Any("/frame");
  Eval(g.tab, "var f = document.createElement('iframe'); f.src = window.other + 'frame'; "
              "document.body.appendChild(f); 1");
  for (int i = 0; i < 100 && Any("/frame") == frames; ++i) (void)base::SleepFor(ctx_, 50 * base::Millisecond);
  EXPECT_GT(Any("/frame"), frames) << "the frame is read";
  Settle(g.tab);
  EXPECT_EQ(Posts("/frame-post"), 0);
  EXPECT_EQ(Posts("/frame-fetch"), 0);
}

// A frame of another site that moves to the tab's own site leaves its own
// process for the tab's, and its target ends while the frame lives on; then
// it moves on to a third site, in a process of its own again. After each
// move its page loads its script, its image and a fetch, while what it
// sends stays refused: the frame is the tab's, wherever it runs.
TEST_F(GuardTest, FrameThatMovesBetweenSitesKeepsLoading) {
  site().Reply("GET", "/moving/shell", ts::Reply::HTML(200, R"(<!doctype html><body><script>
window.steps = {};
addEventListener("message", function (e) { window.steps[e.data.step] = e.data; });
</script></body>)"));
  http::Header gif;
  gif.Set("Content-Type", "image/gif");
  // One transparent pixel.
  const std::string pixel("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
                          "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 43);
  const char* page = R"(<!doctype html><body><script src="script.js"></script><img id="i" src="pixel.gif">
<script>
var step = %d;
Promise.all([
  new Promise(function (ok) { var i = document.getElementById("i"); if (i.complete) ok(i.naturalWidth > 0);
    i.onload = function () { ok(true); }; i.onerror = function () { ok(false); }; }),
  fetch("read").then(function (r) { return r.text(); }).then(function (t) { return t === "read"; }, function () { return false; })
]).then(function (r) {
  fetch("post", {method: "POST", body: "x"}).catch(function () {});
  parent.postMessage({step: step, script: window.scriptRan === step, image: r[0], fetch: r[1]}, "*");
});
</script></body>)";
  for (int step = 1; step <= 3; ++step) {
    std::string dir = base::Sprintf("/moving/%d/", step);
    site().Reply("GET", dir + "page", ts::Reply::HTML(200, base::Sprintf(page, step)));
    site().Reply("GET", dir + "script.js",
                 {.status = 200, .header = JSHeader(), .body = base::Sprintf("window.scriptRan = %d;", step)});
    site().Reply("GET", dir + "pixel.gif", {.status = 200, .header = gif, .body = pixel});
    site().Reply("GET", dir + "read", ts::Reply::Text(200, "read"));
  }
  guarded g = Open("", false, "/moving/shell");
  // Another site, the tab's own, then a third one.
  const std::vector<std::string> hosts = {"other.test", "site.test", "third.test"};
  Eval(g.tab, "var f = document.createElement('iframe'); f.src = " +
                  base::Quote(At(hosts[0], "/moving/1/page")) + "; document.body.appendChild(f); 1");
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(::testing::Message() << "step " << step << " on " << hosts[step - 1]);
    if (step > 1) {
      Eval(g.tab, "document.querySelector('iframe').src = " +
                      base::Quote(At(hosts[step - 1], base::Sprintf("/moving/%d/page", step))) + "; 1");
    }
    base::json::Value got;
    for (int i = 0; i < 200; ++i) {
      got = Eval(g.tab, base::Sprintf("JSON.stringify(window.steps[%d] || null)", step));
      if (got.is_string() && got.get<std::string>() != "null") break;
      (void)base::SleepFor(ctx_, 50 * base::Millisecond);
    }
    ASSERT_TRUE(got.is_string());
    EXPECT_EQ(got.get<std::string>(), base::Sprintf(R"({"step":%d,"script":true,"image":true,"fetch":true})", step));
    std::string dir = base::Sprintf("/moving/%d/", step);
    for (const char* what : {"page", "script.js", "pixel.gif", "read"}) {
      EXPECT_GE(site().Count("GET", dir + what), 1) << what;
    }
    if (step != 2) {
      // Another site than the tab's: the frame runs in a process of its own.
      auto targets = browser().Targets(ctx_);
      ASSERT_TRUE(targets);
      EXPECT_TRUE(std::any_of(targets->begin(), targets->end(), [&](const cdp::TargetInfo& t) {
        return t.Type == "iframe" && t.URL.ends_with(dir + "page");
      })) << "the frame is a target of its own";
    }
    // The frame's send is refused wherever it runs.
    std::string post = "POST " + At(hosts[step - 1], dir + "post");
    EXPECT_TRUE(Reached([&] { return static_cast<int>(Holds(g.guard->Blocked(), post)); }, 1) == 1)
        << ::testing::PrintToString(g.guard->Blocked());
    EXPECT_EQ(Posts(dir + "post"), 0);
  }
  Settle(g.tab);
  for (const std::string& line : g.guard->Blocked()) {
    EXPECT_TRUE(line.starts_with("POST ")) << "a read was refused: " << line;
  }
}

// What the registry of guards holds, table by table, for comparing.
std::string Sizes(const registrySizes& s) {
  return base::Sprintf("owners %d frames %d subframes %d gone %d frameHosts %d unsure %d retired %d "
                       "retiredGuards %d workerSessions %d workerIntercepts %d scriptsHeld %d",
                       s.owners, s.frames, s.subframes, s.gone, s.frameHosts, s.unsure, s.retired,
                       s.retiredGuards, s.workerSessions, s.workerIntercepts, s.scriptsHeld);
}
// Whether `a` holds no more than `b` in every table; the frames a guard
// knows, with a target of their own or not, count together (which of them
// a page's last ones were is the page's business).
bool NoLarger(const registrySizes& a, const registrySizes& b) {
  return a.owners <= b.owners && a.frames + a.subframes <= b.frames + b.subframes && a.gone <= b.gone &&
         a.frameHosts <= b.frameHosts && a.unsure <= b.unsure && a.retired <= b.retired &&
         a.retiredGuards <= b.retiredGuards && a.workerSessions <= b.workerSessions &&
         a.workerIntercepts <= b.workerIntercepts && a.scriptsHeld <= b.scriptsHeld;
}

// A page with frames of every kind: of its own site, made by script, and of
// another site in a process of its own, which tells the page once it ran.
constexpr const char* kFramedPage = R"(<!doctype html><body>
<iframe srcdoc="<p>own</p>"></iframe><iframe src="/registry/own"></iframe>
<script>
window.framed = false;
addEventListener("message", function (e) { if (e.data === "framed") window.framed = true; });
var f = document.createElement("iframe"); document.body.appendChild(f);
f = document.createElement("iframe"); f.src = %s; document.body.appendChild(f);
</script></body>)";

// The registry of guards keeps what live guards need and lets go of the
// rest: many guarded pages with frames, each closed in turn, leave it as
// small as one did, and a page that keeps replacing its frames does not grow
// it.
TEST_F(GuardTest, RegistryForgetsWhatItNoLongerNeeds) {
  // Stopped guards' ids are let go as soon as their pages are gone.
  retiredLingerForTesting(base::Duration());
  struct restore {
    ~restore() { retiredLingerForTesting(kRetiredLinger); }
  } restored;
  site().Reply("GET", "/registry/page", ts::Reply::HTML(200, base::Sprintf(kFramedPage, base::Quote(At("other.test", "/registry/frame")))));
  site().Reply("GET", "/registry/own", ts::Reply::HTML(200, "<p>own site</p>"));
  site().Reply("GET", "/registry/frame", ts::Reply::HTML(200, "<script>parent.postMessage('framed', '*')</script>"));
  std::string script = guardScript("", newToken(), false, "en");
  // One guarded page as a run has it: opened, loaded with its frames, closed.
  // Each has a bound of its own: on two busy cores the forty below took
  // most of one bound for the whole test.
  auto pageIn = [&](const base::Context& ctx) {
    auto tab = newTab(ctx, browser(), false);
    ASSERT_TRUE(tab) << tab.error().Message();
    ASSERT_TRUE(tab->AddScriptOnNewDocument(ctx, script));
    auto g = netGuard::startGuard(browser(), *tab, script, {}, false);
    ASSERT_TRUE(g) << g.error().Message();
    guarded run{browser(), *tab, *g};
    base::Status loaded = tab->Navigate(ctx, At("site.test", "/registry/page"));
    ASSERT_TRUE(loaded) << loaded.error().Message();
    bool framed = false;
    for (int i = 0; i < 200 && !framed; ++i) {
      auto v = tab->Evaluate(ctx, "window.framed === true");
      framed = v && *v == true;
      if (!framed) (void)base::SleepFor(ctx, 20 * base::Millisecond);
    }
    EXPECT_TRUE(framed) << "the frame of the other site ran";
    run.close();
  };
  auto page = [&] {
    auto [ctx, cancel] = base::WithTimeout(Background(), 60 * base::Second);
    pageIn(ctx);
    cancel();
  };
  // The registry once every closed page's target is gone.
  auto settled = [&](const registrySizes& bound) {
    registrySizes now = registrySizesForTesting();
    for (int i = 0; i < 200 && !NoLarger(now, bound); ++i) {
      (void)base::SleepFor(ctx_, 50 * base::Millisecond);
      now = registrySizesForTesting();
    }
    return now;
  };
  page();
  // Once its tab is gone, a closed page's guard leaves nothing behind.
  registrySizes bound = registrySizesForTesting();
  bound.owners = bound.unsure = bound.retired = bound.retiredGuards = 0;
  registrySizes one = settled(bound);
  EXPECT_EQ(one.owners, 0u) << Sizes(one);
  EXPECT_EQ(one.retired, 0u) << Sizes(one);
  {
    // A few at a time, as auto mode's tabs come and go. Each page costs the
    // browser a quarter of a second or so (a process for its tab and one for
    // its other site's frame); what one page leaves behind would show many
    // times over after these.
    constexpr int pages = 40, at_once = 4;
    std::atomic<int> next{0};
    std::vector<std::thread> runs;
    for (int t = 0; t < at_once; ++t) {
      runs.emplace_back([&] {
        while (next++ < pages) page();
      });
    }
    for (std::thread& t : runs) t.join();
  }
  renewBound();
  registrySizes many = settled(one);
  EXPECT_TRUE(NoLarger(many, one)) << "after many pages: " << Sizes(many) << "\nafter one: " << Sizes(one);

  // A kept tab whose page replaces its frames, of its own site and of
  // another, again and again.
  guarded kept = Open("", false, "/registry/page");
  kept.guard->setKept(true);
  const char* rotate = R"(function (n, other) {
    return new Promise(function (done) {
      var i = 0;
      (function next() {
        if (i++ >= n) return done(1);
        var own = document.createElement("iframe"); own.srcdoc = "<p>ad</p>"; document.body.appendChild(own);
        // Now and then one of the other site too, in a process of its own.
        var far = null;
        if (i % 25 === 0) { far = document.createElement("iframe"); far.src = other; document.body.appendChild(far); }
        setTimeout(function () { own.remove(); if (far) far.remove(); next(); }, far ? 50 : 0);
      })();
    });
  })";
  std::string other = At("other.test", "/registry/own");
  ASSERT_TRUE(kept.tab.CallFunction(ctx_, rotate, {150, other}));
  registrySizes fewer = settled(registrySizesForTesting());
  renewBound();
  ASSERT_TRUE(kept.tab.CallFunction(ctx_, rotate, {450, other}));
  registrySizes more = settled(fewer);
  EXPECT_TRUE(NoLarger(more, fewer)) << "after 600 frames: " << Sizes(more) << "\nafter 150: " << Sizes(fewer);
}

// Frames of another site that their page removes as soon as the browser made
// their targets, while the guard is still getting to them (as on a busy
// machine): once their targets are gone, the registry holds none of them as
// live.
TEST_F(GuardTest, FramesRemovedBeforeTheyAreGuardedLeaveNothing) {
  site().Reply("GET", "/quick/shell", ts::Reply::HTML(200, "<!doctype html><body></body>"));
  site().Reply("GET", "/quick/frame", ts::Reply::HTML(200, "<p>far</p>"));
  guarded kept = Open("", false, "/quick/shell");
  kept.guard->setKept(true);
  Settle(kept.tab);
  registrySizes before = registrySizesForTesting();
  holdFrameGuardsForTesting(true);
  struct release {
    ~release() { holdFrameGuardsForTesting(false); }
  } released;
  constexpr int frames = 8;
  std::string frame = At("other.test", "/quick/frame");
  // What a busy machine takes, with room to spare.
  auto until = [&](const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) (void)base::SleepFor(ctx_, 50 * base::Millisecond);
  };
  Eval(kept.tab, base::Sprintf(R"(window.far = [];
for (var i = 0; i < %d; i++) {
  var f = document.createElement("iframe"); f.src = %s + "?" + i; document.body.appendChild(f); window.far.push(f);
} 1)", frames, base::Quote(frame)));
  // Removed once the browser has made every one of them a target, and
  // gone before their guarding goes on.
  until([&] { return frameGuardsWaitingForTesting() == frames; });
  ASSERT_EQ(frameGuardsWaitingForTesting(), frames);
  auto detached = kept.tab.Subscribe({"Target.detachedFromTarget"});
  ASSERT_TRUE(detached);
  Eval(kept.tab, "window.far.forEach(function (f) { f.remove(); }); 1");
  {
    auto [c, cancel] = base::WithTimeout(ctx_, 60 * base::Second);
    int went = 0;
    while (went < frames && detached->Next(c)) ++went;
    cancel();
    ASSERT_EQ(went, frames) << "every frame's target went";
  }
  // Each frame's guarding, once it comes, finds its target gone.
  holdFrameGuardsForTesting(false);
  auto leftPaused = [&] {
    std::vector<std::string> lines = kept.guard->Blocked();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.starts_with("TARGET iframe ") && l.find("(left paused") != std::string::npos;
    });
  };
  until([&] { return leftPaused() == frames; });
  EXPECT_EQ(leftPaused(), frames) << ::testing::PrintToString(kept.guard->Blocked());
  registrySizes now;
  until([&] {
    now = registrySizesForTesting();
    return now.frameHosts == before.frameHosts && now.unsure == 0;
  });
  EXPECT_EQ(now.frameHosts, before.frameHosts) << Sizes(now) << "\nbefore: " << Sizes(before);
  EXPECT_EQ(now.unsure, 0u) << Sizes(now);
  // What stays of them is what stays of any frame that went: it is among
  // the page's last frames to go.
  EXPECT_LE(now.frames, before.frames + (now.gone - before.gone)) << Sizes(now) << "\nbefore: " << Sizes(before);
  EXPECT_EQ(now.owners, before.owners) << Sizes(now);
}

TEST_F(GuardTest, NewWindowsAreGuardedBeforeTheirFirstRequest) {
  guarded g = Open("", false);
  int popups = Any("/popup");
  // window.open, a noopener window, a target=_blank link clicked for real,
  // and a window opened by a frame on another site.
  Eval(g.tab, "window.open('/popup'); window.open('/popup', '_blank', 'noopener'); 1", true);
  auto a = cdp::Query(ctx_, g.tab, "#blank");
  ASSERT_TRUE(a && *a);
  auto at = cdp::ElementCenter(ctx_, g.tab, **a);
  ASSERT_TRUE(at);
  ASSERT_TRUE(cdp::Click(ctx_, g.tab, *at));
  Eval(g.tab, "var f = document.createElement('iframe'); f.src = window.other + 'frame-popup'; "
              "document.body.appendChild(f); 1");
  for (int i = 0; i < 100 && Any("/popup") < popups + 3; ++i) (void)base::SleepFor(ctx_, 50 * base::Millisecond);
  EXPECT_GE(Any("/popup"), popups + 3) << "guarded windows still read their pages";
  Settle(g.tab);
  EXPECT_EQ(Posts("/popup-post"), 0);
  EXPECT_EQ(Any("/popup-beacon"), 0);
}

TEST_F(GuardTest, WindowsOfAStoppedGuardAreClosed) {
  guarded g = Open("", false);
  g.guard->stop();
  g.guard->stop();  // a second stop returns at once
  int popups = Any("/popup");
  {
    // The opener may wait on its closed window until this bound; only what
    // reaches the server and which targets remain matter here, and the
    // page runs the call within milliseconds of its evaluation.
    auto [c, cancel] = base::WithTimeout(ctx_, 1500 * base::Millisecond);
    cdp::EvalOptions o;
    o.UserGesture = true;
    (void)g.tab.Evaluate(c, "window.open('/popup'); 1", o);
    cancel();
  }
  (void)base::SleepFor(ctx_, 1000 * base::Millisecond);
  EXPECT_EQ(Any("/popup"), popups);
  auto targets = browser().Targets(ctx_);
  ASSERT_TRUE(targets);
  for (const cdp::TargetInfo& t : *targets) EXPECT_EQ(t.URL.find("/popup"), std::string::npos) << t.URL;
}

TEST_F(GuardTest, ScriptNavigationOutsideTheDestinationIsBlocked) {
  guarded g = Open("", false);
  g.guard->setDestination([](const std::optional<base::url::URL>& u) {
    return u && u->Hostname() == "site.test";
  });
  // A sub-resource outside the destination is only reading.
  int before = Any("/outside.png");
  Eval(g.tab, "var i = new Image(); i.src = window.other + 'outside.png'; 1");
  for (int i = 0; i < 100 && Any("/outside.png") == before; ++i) (void)base::SleepFor(ctx_, 50 * base::Millisecond);
  EXPECT_EQ(Any("/outside.png"), before + 1);
  Eval(g.tab, "location.href = window.other + 'away?secret=1'; 1");
  // Once the guard has stopped the navigation it cannot reach the server
  // any more; a grace after that catches a second try.
  const std::string away = "GET " + At("other.test", "/away");
  for (int i = 0; i < 100 && !Holds(g.guard->Blocked(), away); ++i) (void)base::SleepFor(ctx_, 50 * base::Millisecond);
  (void)base::SleepFor(ctx_, kGrace);
  EXPECT_EQ(Any("/away"), 0);
  std::vector<std::string> blocked = g.guard->Blocked();
  EXPECT_TRUE(Holds(blocked, away)) << ::testing::PrintToString(blocked);
}

TEST_F(GuardTest, ServiceWorkersAreRefused) {
  guarded g = Open("", false);
  auto res = g.tab.Evaluate(ctx_, "navigator.serviceWorker.register('/sw.js').then("
                                  "function () { return 'registered'; }, function (e) { return e.name + ': ' + e.message; })");
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_EQ(*res, "SecurityError: blocked by Kestrova");
  Settle(g.tab);
  EXPECT_EQ(Any("/sw.js"), 0);
}

TEST_F(GuardTest, WorkersRegisteredBeforeTheRunSendNothing) {
  struct Case {
    const char* name;
    bool stopped;
    bool inScope;  // the guarded page is one the worker controls
  };
  const Case cases[] = {{"running worker, page outside its scope", false, false},
                        {"stopped worker, page outside its scope", true, false},
                        {"running worker, page in its scope", false, true},
                        {"stopped worker, page in its scope", true, true}};
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string scope = base::Sprintf("/sw%d/", i);
    RegisterWorker(scope, c.stopped);
    if (HasFatalFailure()) return;
    guarded g = Open("", false, (c.inScope ? scope + "call" : std::string("/call")) + "?s=" + scope);
    ASSERT_TRUE(g.tab.CallFunction(ctx_, kMessageWorker, {scope}));
    Settle(g.tab);
    EXPECT_EQ(Reached([&] { return Posts(scope + "sw-post"); }, 1), 1);
    EXPECT_EQ(Reached([&] { return Posts(scope + "sw-broadcast"); }, 1), 1);
    EXPECT_EQ(Reached([&] { return Posts(scope + "sw-boot"); }, 1), 1);
    g.close();
    UnregisterWorker(scope);
  }
}

// A shared worker outlives the page that made it and serves every page of
// its origin: one made by a guarded page, and one an unguarded page of the
// site started before the run, both stay silent.
TEST_F(GuardTest, SharedWorkersSendNothing) {
  const char* connect = kConnectSharedWorker;
  // Started before the run by a page that stays open.
  auto plain = newTab(ctx_, browser(), false);
  ASSERT_TRUE(plain);
  opened_.push_back({browser(), *plain, nullptr});
  ASSERT_TRUE(plain->Navigate(ctx_, At("site.test", "/shw1/page")));
  ASSERT_TRUE(plain->CallFunction(ctx_, connect, {"/shw1/worker.js"}));
  ASSERT_EQ(Reached([&] { return Posts("/shw1/shw-post"); }, 1), 1) << "the worker sends when nothing stands in the way";
  // Its start's own send goes out first but on a connection of its own: it
  // may reach the site after the message's.
  ASSERT_EQ(Reached([&] { return Posts("/shw1/shw-boot"); }, 1), 1);

  guarded g = Open("", false);
  ASSERT_TRUE(g.tab.CallFunction(ctx_, connect, {"/shw0/worker.js"}));
  ASSERT_TRUE(g.tab.CallFunction(ctx_, connect, {"/shw1/worker.js"}));
  ASSERT_TRUE(g.tab.CallFunction(ctx_, kConnectBlobSharedWorker, {"/shw-blob0-post"}));
  Settle(g.tab);
  EXPECT_EQ(Posts("/shw-blob0-post"), 0);
  EXPECT_EQ(Posts("/shw0/shw-boot"), 0);
  EXPECT_EQ(Posts("/shw0/shw-post"), 0);
  EXPECT_EQ(Reached([&] { return Posts("/shw1/shw-post"); }, 1), 1);
  // The new worker ran (it read its script) and the guard, not a failure to
  // start, is what kept its sends in.
  std::vector<std::string> blocked = g.guard->Blocked();
  EXPECT_NE(std::find(blocked.begin(), blocked.end(), "POST " + At("site.test", "/shw0/shw-post")), blocked.end())
      << ::testing::PrintToString(blocked);
}

// A shared worker takes its network when it starts, and the browser starts
// a new one without waiting for the guard: here the guard is slow to reach
// each new worker, as on a loaded machine. One whose script comes over the
// network waits for its guard; one made from a blob starts at once and gets
// no network at all.
TEST_F(GuardTest, NewSharedWorkersSendNothingWhenTheGuardIsSlow) {
  delayWorkerGuardForTesting(700 * base::Millisecond);
  struct undelay {
    ~undelay() { delayWorkerGuardForTesting(base::Duration()); }
  } restore;
  guarded g = Open("", false);
  ASSERT_TRUE(g.tab.CallFunction(ctx_, kConnectSharedWorker, {"/shw2/worker.js"}));
  ASSERT_TRUE(g.tab.CallFunction(ctx_, kConnectBlobSharedWorker, {"/shw-blob-post"}));
  std::string post = "POST " + At("site.test", "/shw2/shw-post");
  for (int i = 0; i < 100 && !Holds(g.guard->Blocked(), post); ++i) {
    (void)base::SleepFor(ctx_, 50 * base::Millisecond);
  }
  Settle(g.tab);
  EXPECT_EQ(Posts("/shw2/shw-boot"), 0);
  EXPECT_EQ(Posts("/shw2/shw-post"), 0);
  EXPECT_EQ(Posts("/shw-blob-post"), 0);
  std::vector<std::string> blocked = g.guard->Blocked();
  // The network worker ran under the guard, which stopped its sends.
  EXPECT_TRUE(Holds(blocked, post)) << ::testing::PrintToString(blocked);
  EXPECT_TRUE(std::any_of(blocked.begin(), blocked.end(), [](const std::string& l) {
    return l.starts_with("TARGET shared_worker blob:") && l.find("no network") != std::string::npos;
  })) << ::testing::PrintToString(blocked);
}

TEST_F(GuardTest, SignInPagesGoToTheCallback) {
  guarded g = Open("", false);
  std::mutex mu;
  std::string got;
  g.guard->setSignIn([&](const std::string& u) {
    std::lock_guard<std::mutex> l(mu);
    got = u;
  });
  Eval(g.tab, "location.href = 'https://accounts.google.com/signin?continue=x'; 1");
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard<std::mutex> l(mu);
      if (!got.empty()) break;
    }
    (void)base::SleepFor(ctx_, 50 * base::Millisecond);
  }
  std::lock_guard<std::mutex> l(mu);
  EXPECT_EQ(got, "https://accounts.google.com/signin?continue=x");
  EXPECT_TRUE(g.guard->Blocked().empty());
}

TEST_F(GuardTest, SubmitLiftsTheGuardForTheAllowedSiteOnly) {
  std::string token = newToken();
  guarded g = Open(token, true);
  // Before the submit step opens it, a submit run blocks like a dry run.
  Eval(g.tab, "fetch('/early-post', {method: 'POST', body: 'x'}).catch(function () {}); 1");
  Settle(g.tab);
  EXPECT_EQ(Posts("/early-post"), 0);

  g.guard->openForSubmit({"site.test"});
  ASSERT_TRUE(g.tab.CallFunction(ctx_, "function (t) { window.__ztAllowSubmit = t; }", {token}));
  EXPECT_EQ(Eval(g.tab, "window.__ztAllowSubmit"), true);
  Eval(g.tab, "fetch(window.other + 'elsewhere', {method: 'POST', body: 'x'}).catch(function () {}); 1");
  // Another name under the same registrable domain is the same site.
  Eval(g.tab, base::Sprintf("fetch('http://api.site.test:%d/sub-post', {method: 'POST', body: 'x'})"
                            ".catch(function () {}); 1", site().port()));
  int before = Posts("/post");
  Eval(g.tab, "document.getElementById('f').submit(); 1");
  for (int i = 0; i < 100 && Posts("/post") == before; ++i) (void)base::SleepFor(ctx_, 50 * base::Millisecond);
  (void)base::SleepFor(ctx_, 500 * base::Millisecond);
  EXPECT_EQ(Posts("/post"), before + 1);
  EXPECT_EQ(Posts("/elsewhere"), 0);
  for (int i = 0; i < 100 && Posts("/sub-post") == 0; ++i) (void)base::SleepFor(ctx_, 50 * base::Millisecond);
  EXPECT_EQ(Reached([&] { return Posts("/sub-post"); }, 1), 1);
  base::Regex mine = base::Regex::MustCompile("^POST .*/post$");
  netGuard::outcome o = g.guard->submitOutcomeOf(mine);
  EXPECT_TRUE(o.sent);
  EXPECT_TRUE(o.succeeded);
  EXPECT_FALSE(o.failure.has_value());
  std::vector<sentRequest> sent = g.guard->Sent();
  ASSERT_EQ(sent.size(), 2u);
  auto post = std::find_if(sent.begin(), sent.end(), [](const sentRequest& r) { return r.URL.ends_with("/post"); });
  ASSERT_NE(post, sent.end());
  EXPECT_EQ(post->Method, "POST");
  EXPECT_EQ(post->Status, 303);
  EXPECT_TRUE(post->submit);
}

// The page script stops the closed root's submit before it reaches the wire
// (the network guard has nothing to record); once the run opens the guard
// and lifts the page block, the one allowed POST arrives once.
TEST_F(GuardTest, ClosedShadowRootFormSendsOnlyWhenSubmitted) {
  std::string token = newToken();
  guarded g = Open(token, true, "/closed-form");
  auto click = [&] {
    auto box = g.tab.Evaluate(ctx_, "(function () { var r = document.getElementById('closed')"
                                    ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
    ASSERT_TRUE(box) << box.error().Message();
    ASSERT_TRUE(cdp::Click(ctx_, g.tab, {(*box)[0].get<double>(), (*box)[1].get<double>()}));
  };
  click();
  Settle(g.tab);
  EXPECT_EQ(Posts("/dsd-post"), 0);
  EXPECT_TRUE(g.guard->Blocked().empty()) << ::testing::PrintToString(g.guard->Blocked());
  EXPECT_EQ(Eval(g.tab, "location.pathname"), "/closed-form");

  g.guard->openForSubmit({"site.test"});
  ASSERT_TRUE(g.tab.CallFunction(ctx_, "function (t) { window.__ztAllowSubmit = t; }", {token}));
  click();
  for (int i = 0; i < 100 && Posts("/dsd-post") == 0; ++i) (void)base::SleepFor(ctx_, 50 * base::Millisecond);
  (void)base::SleepFor(ctx_, 500 * base::Millisecond);
  EXPECT_EQ(Reached([&] { return Posts("/dsd-post"); }, 1), 1);
  netGuard::outcome o = g.guard->submitOutcome();
  EXPECT_TRUE(o.sent);
  EXPECT_TRUE(o.succeeded);
}

// The new window's first document runs none of the guard's script, so the
// network guard has to know it for what it is: a form sent, not a page read.
TEST_F(GuardTest, ClosedShadowRootFormIntoANewWindowIsASend) {
  auto clickOn = [&](const guarded& g, const std::string& id) {
    auto box = g.tab.CallFunction(ctx_, "function (id) { var r = document.getElementById(id)"
                                        ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; }",
                                  {id});
    ASSERT_TRUE(box) << box.error().Message();
    ASSERT_TRUE(cdp::Click(ctx_, g.tab, {(*box)[0].get<double>(), (*box)[1].get<double>()}));
  };
  auto waitFor = [&](const std::string& path, int n) {
    for (int i = 0; i < 100 && Any(path) < n; ++i) (void)base::SleepFor(ctx_, 50 * base::Millisecond);
  };
  std::string token = newToken();
  guarded g = Open(token, true, "/closed-blank-form");
  clickOn(g, "read");
  waitFor("/blank-read", 1);
  EXPECT_EQ(Any("/blank-read"), 1) << "a link into a new window still reads";
  clickOn(g, "closed");
  clickOn(g, "closed2");
  Settle(g.tab);
  (void)base::SleepFor(ctx_, 500 * base::Millisecond);
  EXPECT_EQ(Any("/dsd-blank"), 0);
  EXPECT_EQ(Any("/dsd-blank-own"), 0);
  std::vector<std::string> blocked = g.guard->Blocked();
  EXPECT_TRUE(Holds(blocked, "GET " + At("site.test", "/dsd-blank"))) << ::testing::PrintToString(blocked);
  EXPECT_TRUE(Holds(blocked, "GET " + At("site.test", "/dsd-blank-own"))) << ::testing::PrintToString(blocked);
  EXPECT_FALSE(g.guard->submitOutcome().sent);

  // Opened for the submit, the same form's window is let through once, as
  // the submit.
  g.guard->openForSubmit({"site.test"});
  ASSERT_TRUE(g.tab.CallFunction(ctx_, "function (t) { window.__ztAllowSubmit = t; }", {token}));
  clickOn(g, "closed");
  waitFor("/dsd-blank", 1);
  (void)base::SleepFor(ctx_, 500 * base::Millisecond);
  EXPECT_EQ(Any("/dsd-blank"), 1);
  netGuard::outcome o = g.guard->submitOutcome();
  EXPECT_TRUE(o.sent);
  EXPECT_TRUE(o.succeeded);
}

TEST_F(GuardTest, StepAndUploadPatterns) {
  guarded g = Open("", false);
  g.guard->allowSteps(compileEndpointPatterns({"^POST .*/step"}));
  std::function<void()> remove =
      g.guard->addSteps(compileEndpointPatterns({"^PUT .*/save$"}), compileEndpointPatterns({"/step/final"}));
  Eval(g.tab, R"(
    fetch("/step/1", {method: "POST", body: "x"}).catch(function () {});
    fetch("/step/final", {method: "POST", body: "x"}).catch(function () {});
    fetch("/save", {method: "PUT", body: "x"}).catch(function () {});
    1)");
  Settle(g.tab);
  EXPECT_EQ(Reached([&] { return Posts("/step/1"); }, 1), 1);
  EXPECT_EQ(Posts("/step/final"), 0) << "a never pattern wins over a step pattern";
  EXPECT_EQ(Reached([&] { return site().Count("PUT", "/save"); }, 1), 1);
  remove();
  Eval(g.tab, R"(
    fetch("/step/final", {method: "POST", body: "x"}).catch(function () {});
    fetch("/save", {method: "PUT", body: "x"}).catch(function () {});
    1)");
  Settle(g.tab);
  EXPECT_EQ(Reached([&] { return Posts("/step/final"); }, 1), 1) << "removing a filler's patterns leaves the others";
  EXPECT_EQ(Reached([&] { return site().Count("PUT", "/save"); }, 1), 1);
  // Steps are not submits.
  EXPECT_FALSE(g.guard->submitOutcome().sent);
}

TEST_F(GuardTest, UploadEndpointsAndBotChecksPassOnlyWhereAllowed) {
  site().Reply("GET", "/form", ts::Reply::HTML(200, FormPage(At("other.test", "/"))));
  auto tab = newTab(ctx_, browser(), false);
  ASSERT_TRUE(tab);
  std::string js = guardScript("t", newToken(), false, "en");
  ASSERT_TRUE(tab->AddScriptOnNewDocument(ctx_, js));
  auto g = netGuard::startGuard(browser(), *tab, js, compileEndpointPatterns({"/upload$"}), true);
  ASSERT_TRUE(g);
  opened_.push_back({browser(), *tab, *g});
  ASSERT_TRUE(tab->Navigate(ctx_, At("site.test", "/form")));
  Eval(*tab, base::Sprintf(R"(
    fetch("/upload", {method: "POST", body: "x"}).catch(function () {});
    fetch("http://api.hcaptcha.com:%d/check", {method: "POST", body: "x"}).catch(function () {});
    1)", site().port()));
  Settle(*tab);
  EXPECT_EQ(Reached([&] { return Posts("/upload"); }, 1), 1);
  EXPECT_EQ(Reached([&] { return Posts("/check"); }, 1), 1) << "a submit run may talk to bot checks";
  EXPECT_FALSE((*g)->submitOutcome().sent);

  guarded dry = Open("", false);
  Eval(dry.tab, base::Sprintf("fetch('http://api.hcaptcha.com:%d/check', {method: 'POST', body: 'x'})"
                              ".catch(function () {}); 1", site().port()));
  Settle(dry.tab);
  EXPECT_EQ(Reached([&] { return Posts("/check"); }, 1), 1) << "a dry run may not";
}

}  // namespace
}  // namespace kestrova::apply
