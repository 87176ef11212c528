// The guard page script alone (no network guard) in a real headless
// Chromium: what it stops, what lifts it, and that its tokens cannot be read
// back by the page.
#include "apply/guard/guard_script.h"

#include <gtest/gtest.h>

#include "apply/guard/run_state.h"
#include "apply/page/browser_testing.h"
#include "platform/cdp/dom.h"
#include "platform/testserver/server.h"

namespace kestrova::apply {
namespace {

namespace ts = testserver;

const char* kPage = R"(<!doctype html><html><body>
<form id="a" method="POST" action="/a"><input name="x" value="1"><button id="sa">Send</button></form>
<form id="b" method="POST" action="/b" data-zt-id="7"><input name="y" value="2"></form>
<div id="host"></div>
<input type="submit" form="a" id="outside">
</body></html>)";

// Forms inside shadow roots the parser makes from templates: an open one and
// a closed one, both GET forms, which the network lets through as reading
// (the data would leave in the address).
const char* kDeclarativePage = R"(<!doctype html><html><body style="margin:0">
<div id="open"><template shadowrootmode="open"><form method="GET" action="/dsd-open">
<input name="q" value="secret"><button id="ob" style="display:block;width:300px;height:60px">go</button>
</form></template></div>
<div id="closed" style="width:300px;height:60px"><template shadowrootmode="closed"><form method="GET" action="/dsd-closed">
<input type="hidden" name="q" value="secret"><button style="display:block;margin:0;width:300px;height:60px">go</button>
</form></template></div>
</body></html>)";

class GuardScriptTest : public testing::BrowserTest {
 protected:
  static void SetUpTestSuite() {
    auto srv = ts::Server::Start();
    ASSERT_TRUE(srv);
    server_ = srv->release();
    server_->SetFallback([](const ts::Request&) { return ts::Reply::Text(200, "ok"); });
    server_->Reply("GET", "/page", ts::Reply::HTML(200, kPage));
    server_->Reply("GET", "/declarative", ts::Reply::HTML(200, kDeclarativePage));
    BrowserTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    BrowserTest::TearDownTestSuite();
    delete server_;
  }

  cdp::Page Load(const std::string& submit, const std::string& form, bool banner = false,
                 const std::string& lang = "en", const std::string& path = "/page") {
    cdp::Page tab = Tab();
    EXPECT_TRUE(tab.AddScriptOnNewDocument(ctx_, guardScript(submit, form, banner, lang)));
    EXPECT_TRUE(tab.Navigate(ctx_, server_->URL() + path));
    return tab;
  }
  // A trusted click at the centre of what `js` evaluates to.
  void ClickAt(const cdp::Page& p, const std::string& js) {
    auto box = p.Evaluate(ctx_, "(function () { var r = (" + js + ").getBoundingClientRect(); "
                                "return [r.x + r.width / 2, r.y + r.height / 2]; })()");
    ASSERT_TRUE(box) << box.error().Message();
    ASSERT_TRUE(cdp::Click(ctx_, p, {(*box)[0].get<double>(), (*box)[1].get<double>()}));
  }
  // Every way to send the two declarative forms: script clicks, implicit
  // submission with Enter, and trusted clicks (the closed root's button is
  // reached only by its place on the page).
  void SendDeclarative(const cdp::Page& p) {
    Eval(p, "document.getElementById('open').shadowRoot.getElementById('ob').click(); 1");
    ClickAt(p, "document.getElementById('open').shadowRoot.getElementById('ob')");
    ClickAt(p, "document.getElementById('closed')");
    Eval(p, "document.getElementById('open').shadowRoot.querySelector('input').focus(); 1");
    cdp::KeyEventSpec enter;
    enter.Key = "Enter";
    enter.Code = "Enter";
    enter.WindowsVirtualKeyCode = 13;
    enter.Text = "\r";
    EXPECT_TRUE(cdp::PressKey(ctx_, p, enter));
    (void)base::SleepFor(ctx_, kGrace);
  }
  base::json::Value Eval(const cdp::Page& p, const std::string& js) {
    auto v = p.Evaluate(ctx_, js);
    EXPECT_TRUE(v) << js << ": " << v.error().Message();
    return v ? *v : base::json::Value();
  }
  void Set(const cdp::Page& p, const std::string& prop, const std::string& value) {
    auto r = p.CallFunction(ctx_, "function (k, v) { window[k] = v; }", {prop, value});
    EXPECT_TRUE(r) << r.error().Message();
  }
  // How long the tests wait for a send the page script stopped: one that
  // escaped would reach the loopback server within tens of milliseconds of
  // the call that made it.
  static constexpr base::Duration kGrace = 400 * base::Millisecond;
  // Waits up to 5 s until `n` requests for `path` arrived, then kGrace for
  // any more.
  void Arrived(const std::string& method, const std::string& path, int n) {
    for (int i = 0; i < 100 && server_->Count(method, path) < n; ++i) {
      (void)base::SleepFor(ctx_, 50 * base::Millisecond);
    }
    (void)base::SleepFor(ctx_, kGrace);
  }
  // Submits form `id` by script and gives how many POSTs to `path` arrived:
  // it waits for `want` of them, then a moment for what else would arrive.
  int Submit(const cdp::Page& p, const std::string& id, const std::string& path, int want = 0) {
    int before = server_->Count("POST", path);
    Eval(p, "document.getElementById('" + id + "').submit(); 1");
    Arrived("POST", path, before + want);
    return server_->Count("POST", path) - before;
  }
  static ts::Server* server_;
};
ts::Server* GuardScriptTest::server_ = nullptr;

TEST_F(GuardScriptTest, TheSubmitTokenLiftsAndRevokes) {
  std::string token = newToken();
  cdp::Page p = Load(token, newToken());
  EXPECT_EQ(Submit(p, "a", "/a"), 0);
  Set(p, "__ztAllowSubmit", "wrong");
  EXPECT_EQ(Eval(p, "window.__ztAllowSubmit"), false);
  EXPECT_EQ(Submit(p, "a", "/a"), 0);
  Eval(p, "navigator.sendBeacon('/beacon', 'x'); 1");
  Set(p, "__ztAllowSubmit", token);
  EXPECT_EQ(Eval(p, "window.__ztAllowSubmit"), true);
  Set(p, "__ztRevokeSubmit", token);
  EXPECT_EQ(Eval(p, "window.__ztAllowSubmit"), false);
  EXPECT_EQ(Submit(p, "a", "/a"), 0);
  EXPECT_EQ(server_->Count("*", "/beacon"), 0);
  Set(p, "__ztAllowSubmit", token);
  EXPECT_EQ(Submit(p, "a", "/a", 1), 1);
}

TEST_F(GuardScriptTest, AnEmptySubmitTokenLiftsNothing) {
  cdp::Page p = Load("", "");
  Set(p, "__ztAllowSubmit", "");
  EXPECT_EQ(Eval(p, "window.__ztAllowSubmit"), false);
  Set(p, "__ztAllowForm", ":7");
  EXPECT_EQ(Submit(p, "b", "/b"), 0);
}

// A web transport session sends over a connection of its own, outside
// request interception: none can be made until the submit token lifts the
// block. The page's own address is loopback, a secure context, so the
// browser offers the constructor at all.
TEST_F(GuardScriptTest, WebTransportWaitsForTheLift) {
  const char* make = R"((function () {
    if (typeof WebTransport !== "function") return "none";
    var tries = [function (u) { return new WebTransport(u); },
                 function (u) { return new WebTransport.prototype.constructor(u); }];
    var out = [];
    for (var i = 0; i < tries.length; i++) {
      try {
        var t = tries[i]("https://127.0.0.1:9/");
        t.ready.catch(function () {});
        t.closed.catch(function () {});
        out.push(t instanceof WebTransport ? "made" : "other");
      } catch (e) { out.push(e.name); }
    }
    return out.join(" ");
  })())";
  std::string token = newToken();
  cdp::Page p = Load(token, "");
  EXPECT_EQ(Eval(p, make), "SecurityError SecurityError");
  Set(p, "__ztAllowSubmit", token);
  EXPECT_EQ(Eval(p, make), "made made");
}

TEST_F(GuardScriptTest, TheFormTokenAllowsOneForm) {
  std::string form = newToken();
  cdp::Page p = Load("", form);
  Set(p, "__ztAllowForm", "wrong:7");
  EXPECT_EQ(Submit(p, "b", "/b"), 0);
  Set(p, "__ztAllowForm", form + ":\"7\"");
  EXPECT_EQ(Eval(p, "window.__ztAllowForm"), false);
  EXPECT_EQ(Eval(p, "document.getElementById('b').requestSubmit(); 1"), 1);
  Arrived("POST", "/b", 1);
  EXPECT_EQ(server_->Count("POST", "/b"), 1);
}

TEST_F(GuardScriptTest, SubmitsFromShadowRootsAreStopped) {
  cdp::Page p = Load("", "");
  int before = server_->Count("POST", "/s");
  Eval(p, R"(var root = document.getElementById('host').attachShadow({mode: 'closed'});
    root.innerHTML = '<form method="POST" action="/s"><input name="z" value="3"><button>go</button></form>';
    root.querySelector('form').requestSubmit();
    var e = new SubmitEvent('submit', {cancelable: true, bubbles: true});
    root.querySelector('form').dispatchEvent(e);
    root.querySelector('button').click(); 1)");
  (void)base::SleepFor(ctx_, kGrace);
  EXPECT_EQ(server_->Count("POST", "/s"), before);
}

TEST_F(GuardScriptTest, SubmitsFromDeclarativeShadowRootsAreStopped) {
  // Without the script both forms send.
  cdp::Page plain = Tab();
  ASSERT_TRUE(plain.Navigate(ctx_, server_->URL() + "/declarative"));
  ClickAt(plain, "document.getElementById('closed')");
  Arrived("GET", "/dsd-closed", 1);
  ASSERT_EQ(server_->Count("GET", "/dsd-closed"), 1);
  ASSERT_TRUE(plain.Navigate(ctx_, server_->URL() + "/declarative"));
  ClickAt(plain, "document.getElementById('open').shadowRoot.getElementById('ob')");
  Arrived("GET", "/dsd-open", 1);
  ASSERT_EQ(server_->Count("GET", "/dsd-open"), 1);

  std::string token = newToken();
  cdp::Page p = Load(token, "", false, "en", "/declarative");
  SendDeclarative(p);
  EXPECT_EQ(server_->Count("GET", "/dsd-open"), 1);
  EXPECT_EQ(server_->Count("GET", "/dsd-closed"), 1);
  EXPECT_EQ(Eval(p, "location.pathname"), "/declarative");
  // The submit token lifts the block for these forms as for any other.
  Set(p, "__ztAllowSubmit", token);
  ClickAt(p, "document.getElementById('closed')");
  for (int i = 0; i < 40 && server_->Count("GET", "/dsd-closed") == 1; ++i) {
    (void)base::SleepFor(ctx_, 50 * base::Millisecond);
  }
  EXPECT_EQ(server_->Count("GET", "/dsd-closed"), 2);
}

TEST_F(GuardScriptTest, TokensCannotBeReadBack) {
  std::string submit = newToken(), form = newToken();
  cdp::Page p = Load(submit, form);
  auto found = p.CallFunction(ctx_, R"(function (a, b) {
    var texts = [];
    for (var k of Object.getOwnPropertyNames(window)) {
      try {
        var v = window[k];
        if (typeof v === 'string') texts.push(v);
        var d = Object.getOwnPropertyDescriptor(window, k);
        if (d && d.get) texts.push(String(d.get));
        if (d && d.set) texts.push(String(d.set));
        if (typeof v === 'function') texts.push(String(v));
      } catch (e) {}
    }
    for (var proto of [HTMLFormElement.prototype, Navigator.prototype, WebSocket.prototype, Element.prototype]) {
      for (var k of Object.getOwnPropertyNames(proto)) {
        var d = Object.getOwnPropertyDescriptor(proto, k);
        if (d && typeof d.value === 'function') texts.push(String(d.value));
      }
    }
    return texts.some(function (t) { return t.indexOf(a) >= 0 || t.indexOf(b) >= 0; });
  })",
                               {submit, form});
  ASSERT_TRUE(found) << found.error().Message();
  EXPECT_EQ(*found, false);
  // The markers cannot be redefined or enumerated.
  EXPECT_EQ(Eval(p, "Object.keys(window).indexOf('__ztAllowSubmit')"), -1);
  EXPECT_EQ(Eval(p, "try { Object.defineProperty(window, '__ztAllowSubmit', {value: true}); 'redefined' } "
                    "catch (e) { 'refused' }"),
            "refused");
}

TEST_F(GuardScriptTest, RunningTwiceChangesNothing) {
  std::string token = newToken();
  cdp::Page p = Load(token, "");
  Set(p, "__ztAllowSubmit", token);
  // A second copy (with another token) must not reset or replace the first.
  ASSERT_TRUE(p.Evaluate(ctx_, guardScript("other", "", false, "en")));
  EXPECT_EQ(Eval(p, "window.__ztAllowSubmit"), true);
  Set(p, "__ztRevokeSubmit", "other");
  EXPECT_EQ(Eval(p, "window.__ztAllowSubmit"), true);
}

TEST_F(GuardScriptTest, BannerShowsOutsideTheBody) {
  cdp::Page p = Load("", "", true, "pt-BR");
  EXPECT_EQ(Eval(p, "var h = document.getElementById('__zt-dry-run-banner'); "
                    "!!h && h.parentNode === document.documentElement && !document.body.contains(h)"),
            true);
  EXPECT_EQ(Eval(p, "document.body.innerText.indexOf('Kestrova')"), -1);
  // The page replaces its whole root element: the banner comes back.
  Eval(p, "document.replaceChild(document.createElement('html'), document.documentElement); 1");
  (void)base::SleepFor(ctx_, 200 * base::Millisecond);
  EXPECT_EQ(Eval(p, "!!document.getElementById('__zt-dry-run-banner')"), true);
  cdp::Page q = Load("", "", false);
  EXPECT_EQ(Eval(q, "!!document.getElementById('__zt-dry-run-banner')"), false);
}

TEST_F(GuardScriptTest, DisableSubmitsGreysTheButtons) {
  cdp::Page p = Load("", "");
  disableSubmits(ctx_, p, {"#outside", "[[bad"}, "^send$");
  EXPECT_EQ(Eval(p, "document.getElementById('sa').disabled && document.getElementById('outside').disabled"), true);
  EXPECT_EQ(Eval(p, "document.getElementById('sa').title"),
            "Disabled by Kestrova: this tab can't send anything. To send, go back to the app.");
  // A run shown in the live view keeps its buttons.
  cdp::Page q = Load("", "");
  auto rs = std::make_shared<runState>();
  rs->embedded = true;
  disableSubmits(base::WithValue(ctx_, runKey, rs), q, {}, "");
  EXPECT_EQ(Eval(q, "document.getElementById('sa').disabled"), false);
}

}  // namespace
}  // namespace kestrova::apply
