// Every kind of browser the program starts, through the program's own launch
// code, with its network sent to a proxy on 127.0.0.1 that writes down every
// name asked and serves only the fixture site: none asks the browser maker's
// services (browser sign-in, form-field predictions, page hints, component
// downloads, time, leak checks, spelling and its dictionaries) anything
// while it loads and fills the pages and while the user types into them,
// and none asks the site again on its own for a page that failed to load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/applier/browser_applier.h"
#include "app/applier/handoff.h"
#include "base/files.h"
#include "base/sync.h"
#include "chromium/chromium.h"
#include "linkedin/host.h"
#include "platform/cdp/dom.h"
#include "platform/cdp/network_testing.h"
#include "platform/cdp/testserver.h"
#include "render/pdf.h"

namespace kestrova::app {
namespace {

using ::testing::IsEmpty;

constexpr const char* kSite = "jobs.test";

// A form the browser's own form-field service would be asked about (name,
// contact and address fields) and whose send its password check would see.
const char* const kForm =
    "<!doctype html><html><head><title>Apply</title></head><body><form method=\"POST\" action=\"/sent\">"
    "<label>First name <input name=\"fname\" autocomplete=\"given-name\"></label>"
    "<label>Last name <input name=\"lname\" autocomplete=\"family-name\"></label>"
    "<label>Email <input name=\"email\" type=\"email\" autocomplete=\"email\"></label>"
    "<label>Phone <input name=\"phone\" type=\"tel\" autocomplete=\"tel\"></label>"
    "<label>Street <input name=\"street\" autocomplete=\"street-address\"></label>"
    "<label>City <input name=\"city\" autocomplete=\"address-level2\"></label>"
    "<label>Password <input name=\"pw\" type=\"password\"></label>"
    "<label>About you <textarea name=\"about\"></textarea></label>"
    "<button id=\"send\" type=\"submit\">Send</button></form></body></html>";

// An HTTP proxy on 127.0.0.1: every name asked (a tunnel's or a plain
// request's) is written down; the fixture site's pages are served, but for
// "/down", whose connection is closed unanswered; every other name is
// refused.
class RecordingProxy {
 public:
  // asked is kicked at each name asked.
  explicit RecordingProxy(base::KickSignal& asked)
      : asked_signal_(asked), server_([this](const std::string& head) { return answer(head); }) {}
  int port() const { return server_.port(); }
  // The names asked other than the fixture site's.
  std::set<std::string> outside() {
    std::lock_guard g(mu_);
    std::set<std::string> out = asked_;
    out.erase(kSite);
    return out;
  }
  bool askedSite() {
    std::lock_guard g(mu_);
    return asked_.contains(kSite);
  }
  int downAsked() {
    std::lock_guard g(mu_);
    return down_;
  }

 private:
  // "CONNECT host:443 ..." or "GET http://host/path ...".
  std::string answer(const std::string& head) {
    std::string line = head.substr(0, head.find("\r\n"));
    std::string target = line.substr(line.find(' ') + 1);
    target = target.substr(0, target.find(' '));
    std::string host = target;
    std::string path;
    if (line.starts_with("CONNECT ")) {
      host = host.substr(0, host.rfind(':'));
    } else if (auto scheme = host.find("://"); scheme != std::string::npos) {
      host = host.substr(scheme + 3);
      path = host.substr(std::min(host.find('/'), host.size()));
      host = host.substr(0, host.find_first_of(":/"));
    }
    if (!host.empty()) {
      std::lock_guard g(mu_);
      asked_.insert(host);
    }
    asked_signal_.Kick();
    if (host != kSite) return "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (path.starts_with("/down")) {
      std::lock_guard g(mu_);
      ++down_;
      return "";
    }
    std::string body = path.starts_with("/sent") ? "<!doctype html><title>Sent</title><p>Thanks</p>" : kForm;
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }

  std::mutex mu_;
  std::set<std::string> asked_;
  int down_ = 0;
  base::KickSignal& asked_signal_;
  cdp::testing::LoopbackServer server_;  // last: it answers until it is gone
};

// The browser as KESTROVA_CHROME: Debian's chromium with its whole network
// sent to the proxy (no name resolves on its own, so nothing goes around
// it; loopback addresses, which never leave the machine, go direct). The
// tests' features add the tests' password store after the program's
// switches.
std::string proxiedChromium(const base::TempDir& dir, const std::string& name, const RecordingProxy& proxy) {
  std::string path = dir.Join(name);
  std::string before = "--proxy-server=http://127.0.0.1:" + std::to_string(proxy.port()) +
                       " '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'";
  EXPECT_TRUE(base::WriteFileAtomic(path, "#!/bin/sh\n" + cdp::testing::TestFeaturesExec("chromium", before)));
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// The browser the program finds while it is in scope.
class ScopedChrome {
 public:
  explicit ScopedChrome(const std::string& bin) {
    if (const char* had = std::getenv("KESTROVA_CHROME")) had_ = had;
    ::setenv("KESTROVA_CHROME", bin.c_str(), 1);
  }
  ~ScopedChrome() {
    if (had_) {
      ::setenv("KESTROVA_CHROME", had_->c_str(), 1);
    } else {
      ::unsetenv("KESTROVA_CHROME");
    }
  }

 private:
  std::optional<std::string> had_;
};

// Types into the form's fields the way a person does, and sends it.
void fillAndSend(const cdp::Page& page) {
  base::Context ctx = base::Background();
  base::Status went = page.Navigate(ctx, std::string("http://") + kSite + "/form");
  ASSERT_TRUE(went) << went.error().Message();
  for (const char* f : {"fname", "lname", "email", "phone", "street", "city", "pw"}) {
    ASSERT_TRUE(page.Evaluate(ctx, std::string("document.querySelector('[name=") + f + "]').focus()"));
    ASSERT_TRUE(page.Call(ctx, "Input.insertText",
                          base::json::Value{{"text", std::string(f) == "pw" ? "Plain-Pass-42" : "Ana Lima"}}));
  }
  ASSERT_TRUE(page.Evaluate(ctx, "document.getElementById('send').click()"));
}

// Clicks into the form's text box, types there key by key, misspelt, and
// right-clicks a word, the way a person does: the browser's spelling check
// starts at the first word typed, and with it the fetch of its
// dictionaries; a right-click asks it for suggestions.
void typeByHand(const cdp::Page& page) {
  base::Context ctx = base::Background();
  base::Status went = page.Navigate(ctx, std::string("http://") + kSite + "/form");
  ASSERT_TRUE(went) << went.error().Message();
  base::Result<base::json::Value> box = page.Evaluate(
      ctx,
      "(() => { const t = document.querySelector('[name=about]'); t.scrollIntoView(); const r = "
      "t.getBoundingClientRect(); return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()");
  ASSERT_TRUE(box) << box.error().Message();
  base::Status clicked = cdp::Click(ctx, page, cdp::Point{.X = (*box)["x"].get<double>(), .Y = (*box)["y"].get<double>()});
  ASSERT_TRUE(clicked) << clicked.error().Message();
  // On busy cores a headed window's first click can land before the page
  // takes the input focus; the box is focused as the click would leave it,
  // so the keys below reach it.
  ASSERT_TRUE(page.Evaluate(ctx, "document.querySelector('[name=about]').focus(); true"));
  for (char c : std::string("I wrked as a developr for thre yeers ")) {
    std::string key(1, c);
    cdp::KeyEventSpec k{.Key = key, .Code = c == ' ' ? "Space" : "Key" + std::string(1, char(std::toupper(c))),
                        .Text = key, .WindowsVirtualKeyCode = c == ' ' ? 32 : std::toupper(c)};
    base::Status typed = cdp::PressKey(ctx, page, k);
    ASSERT_TRUE(typed) << typed.error().Message();
  }
  // A right-click on a misspelt word opens the browser's own menu, which
  // Escape closes.
  ASSERT_TRUE(page.Evaluate(ctx, "window.menus = 0; addEventListener('contextmenu', () => window.menus++); true"));
  cdp::Point at{.X = (*box)["x"].get<double>(), .Y = (*box)["y"].get<double>()};
  ASSERT_TRUE(cdp::MouseEvent(ctx, page, "mousePressed", at, "right"));
  ASSERT_TRUE(cdp::MouseEvent(ctx, page, "mouseReleased", at, "right"));
  ASSERT_TRUE(cdp::PressKey(ctx, page, cdp::KeyEventSpec{.Key = "Escape", .Code = "Escape", .WindowsVirtualKeyCode = 27}));
  base::Result<base::json::Value> value = page.Evaluate(ctx, "document.querySelector('[name=about]').value");
  ASSERT_TRUE(value) << value.error().Message();
  EXPECT_EQ(*value, "I wrked as a developr for thre yeers ") << "the keys did not reach the text box";
  base::Result<base::json::Value> menus = page.Evaluate(ctx, "window.menus");
  ASSERT_TRUE(menus) << menus.error().Message();
  EXPECT_EQ(*menus, 1) << "the right-click did not reach the page";
}

// Opens the page whose connection closes unanswered, and gives how often the
// proxy was asked for it by then.
int openDown(const cdp::Page& page, RecordingProxy& proxy) {
  base::Status went = page.Navigate(base::Background(), std::string("http://") + kSite + "/down");
  EXPECT_FALSE(went) << "the unanswered page loaded";
  return proxy.downAsked();
}

TEST(QuietBrowsers, NoKindAsksAnOutsideName) {
  base::TempDir dir = *base::TempDir::Make("quiet-browsers");
  base::Context ctx = base::Background();
  base::KickSignal asked_any;
  std::map<std::string, std::unique_ptr<RecordingProxy>> proxies;
  auto proxyFor = [&](const std::string& kind) {
    proxies[kind] = std::make_unique<RecordingProxy>(asked_any);
    return proxiedChromium(dir, kind, *proxies[kind]);
  };
  // By kind, how often its failed page was asked for when it failed.
  std::map<std::string, int> downOnce;

  // The apply browser in its window (where there is a display), filling a
  // form and typed into by hand, with a site sign-in window beside it.
  auto applyBin = proxyFor("apply");
  browserApplier headed(dir.Join("apply-profile"));
  {
    ScopedChrome env(applyBin);
    headed.Headless = std::getenv("DISPLAY") == nullptr;
    ASSERT_TRUE(headed.ensureMode(false));
  }
  auto page = headed.current().NewPage(ctx);
  ASSERT_TRUE(page) << page.error().Message();
  fillAndSend(*page);
  typeByHand(*page);
  downOnce["apply"] = openDown(*page, *proxies["apply"]);
  ASSERT_TRUE(headed.OpenSignIn(std::string("http://") + kSite + "/sign-in"));

  // The live view's browser: the apply browser without a window.
  auto liveBin = proxyFor("live");
  browserApplier live(dir.Join("live-profile"));
  {
    ScopedChrome env(liveBin);
    live.setLive(true, 800, 600, 1, false);
    ASSERT_TRUE(live.ensureMode(true));
  }
  auto livePage = live.current().NewPage(ctx);
  ASSERT_TRUE(livePage) << livePage.error().Message();
  fillAndSend(*livePage);
  typeByHand(*livePage);
  downOnce["live"] = openDown(*livePage, *proxies["live"]);

  // The document printer, printing a document.
  auto printBin = proxyFor("printer");
  std::unique_ptr<render::Renderer> printer;
  {
    ScopedChrome env(printBin);
    auto r = render::Renderer::New(ctx);
    ASSERT_TRUE(r) << r.error().Message();
    printer = std::move(*r);
  }
  // Its picture comes from the site, so the printer is seen to use the proxy.
  ASSERT_TRUE(printer->PDF(
      ctx, std::string("<!doctype html><title>CV</title><h1>Ana Lima</h1><img src=\"http://") + kSite + "/photo\">",
      "A4"));

  // The LinkedIn window and the LinkedIn browser without one.
  std::vector<linkedin::Launched> linkedIns;
  for (bool show : {true, false}) {
    std::string kind = show ? "linkedin" : "linkedin-headless";
    auto bin = proxyFor(kind);
    ScopedChrome env(bin);
    auto l = linkedin::launchProfile(ctx, dir.Join(kind + "-profile"), show);
    ASSERT_TRUE(l) << kind << ": " << l.error().Message();
    auto p = l->b.NewPage(ctx);
    ASSERT_TRUE(p) << p.error().Message();
    ASSERT_TRUE(p->Navigate(ctx, std::string("http://") + kSite + "/feed"));
    typeByHand(*p);
    downOnce[kind] = openDown(*p, *proxies[kind]);
    linkedIns.push_back(*l);
  }

  // A plain sign-in window, as a hand-off starts it.
  auto plainBin = proxyFor("plain");
  std::string plainDir = dir.Join("plain-profile");
  Handoff h;
  h.Find = [plainBin] { return std::pair{plainBin, true}; };
  h.Cancel = std::make_shared<finishSignal>();  // the user's finish: the window is closed
  std::jthread plain([&] { (void)h.Run(ctx, plainDir, std::string("http://") + kSite + "/sign-in"); });

  // Every browser reaches its page first (the plain window's start is seen
  // only so). Then, side by side, their services ask within their first
  // seconds (the page-hints fetch last, some 10 s after a start); the first
  // outside name asked ends the wait.
  auto every = [&](auto test) {
    for (auto& [kind, proxy] : proxies) {
      if (!test(*proxy)) return false;
    }
    return true;
  };
  auto waitFor = [&](base::Duration bound, auto done) {
    auto [wait, cancel] = base::WithTimeout(ctx, bound);
    while (!done() && asked_any.Wait(wait)) {
    }
    cancel();
  };
  waitFor(60 * base::Second, [&] { return every([](RecordingProxy& p) { return p.askedSite(); }); });
  waitFor(15 * base::Second, [&] { return !every([](RecordingProxy& p) { return p.outside().empty(); }); });
  std::map<std::string, std::set<std::string>> asked;
  for (auto& [kind, proxy] : proxies) {
    EXPECT_TRUE(proxy->askedSite()) << kind << " never reached the proxy";
    if (!proxy->outside().empty()) asked[kind] = proxy->outside();
  }
  EXPECT_THAT(asked, IsEmpty());
  // The browser's own reload of a failed page comes a second after it and
  // again five after that: well within the wait above.
  for (const auto& [kind, once] : downOnce) {
    EXPECT_EQ(proxies[kind]->downAsked(), once) << kind << " asked the site again for a page that failed";
  }

  // The plain window is not driven, so nothing types into it here: it
  // starts with the same settings that keep the spelling check from
  // fetching (seen in the driven kinds above).
  base::Result<std::string> plainPrefs = base::ReadFile(plainDir + "/Default/Preferences");
  ASSERT_TRUE(plainPrefs) << plainPrefs.error().Message();
  EXPECT_THAT(*plainPrefs, ::testing::HasSubstr(R"("blocked_dictionaries":["en-US"])"));

  h.Cancel->fire();
  for (linkedin::Launched& l : linkedIns) {
    l.l->Kill();
    l.l->Cleanup();
  }
  printer->Close();
  headed.Close();
  live.Close();
}

}  // namespace
}  // namespace kestrova::app
