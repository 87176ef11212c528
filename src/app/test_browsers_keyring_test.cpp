// Every kind of browser the tests start loads a page inside a D-Bus session
// whose keyring has no collection, and never asks that keyring for anything.
// A browser that asks it for the key of its cookie store makes the keyring
// daemon prompt on the display, where nobody answers in a test: the browser
// waits there, its first page load with it, until its test gives up, and
// the prompt stays on the display the window tests share. The kinds: a
// test's own launcher with the test features, the apply browser on the
// tests' switches, a program's browser on a profile folder through the
// tests' browser wrapper (every other the program starts in a test goes
// through it too), and the printer through that wrapper, which never waits
// for the key but asked for it at its start all the same.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/applier/applier_testing.h"
#include "app/applier/browser_applier.h"
#include "base/context.h"
#include "base/files.h"
#include "linkedin/host.h"
#include "linkedin/linkedin_testing.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/keyring_session_testing.h"
#include "platform/cdp/launcher.h"
#include "platform/cdp/network_testing.h"
#include "platform/testserver/server.h"
#include "render/pdf.h"

namespace kestrova::app {
namespace {

// Within a bound: a browser that waits for the keyring's prompt never loads
// the page, one that does not loads it in about a second.
constexpr base::Duration kLoadBound = 45 * base::Second;

// Opens a tab of the browser and loads the address in it.
base::Status load(const base::Context& ctx, const cdp::Browser& b, const std::string& address) {
  TRY_ASSIGN(cdp::Page tab, b.NewPage(ctx));
  base::Status loaded = tab.Navigate(ctx, address);
  (void)b.CloseTarget(ctx, tab.TargetID());  // the browser is ended right after
  return loaded;
}

struct browserKind {
  std::string name;
  // Starts the kind's browser with folders in dir and loads the address.
  std::function<base::Status(const base::Context& ctx, const base::TempDir& dir, const std::string& address)> visit;
};

const browserKind kKinds[] = {
    {"a test's own launcher",
     [](const base::Context& ctx, const base::TempDir&, const std::string& address) -> base::Status {
       cdp::Launcher l;
       l.Headless(true).Bin("/usr/bin/chromium");
       cdp::testing::UseTestFeatures(l);
       base::Result<std::shared_ptr<cdp::Conn>> conn = l.Launch(ctx);
       if (!conn) return base::Fail(conn.error());
       base::Status loaded = load(ctx, cdp::Browser(*conn), address);
       l.Kill();
       l.Cleanup();
       return loaded;
     }},
    {"the apply browser on the tests' switches",
     [](const base::Context& ctx, const base::TempDir& dir, const std::string& address) -> base::Status {
       browserApplier a(dir.Join("apply-profile"));
       a.Headless = true;
       a.ExtraSwitches = testBrowserSwitches(true);
       TRY(a.ensureMode(false));
       base::Status loaded = load(ctx, a.current(), address);
       a.Close();
       return loaded;
     }},
    {"a profile browser through the tests' wrapper",
     [](const base::Context& ctx, const base::TempDir& dir, const std::string& address) -> base::Status {
       linkedin::testing::ChromeWrapper wrapper(dir.Join("chromium"));
       TRY_ASSIGN(linkedin::Launched started, linkedin::launchProfile(ctx, dir.Join("profile"), false));
       base::Status loaded = load(ctx, started.b, address);
       started.l->Kill();
       started.l->Cleanup();
       return loaded;
     }},
    {"the printer through the tests' wrapper",
     [](const base::Context& ctx, const base::TempDir& dir, const std::string& address) -> base::Status {
       linkedin::testing::ChromeWrapper wrapper(dir.Join("chromium"));
       TRY_ASSIGN(std::unique_ptr<render::Renderer> r, render::Renderer::New(ctx));
       base::Result<std::string> pdf =
           r->PDF(ctx, "<!doctype html><p>Ana</p><img src=\"" + address + "\">", "A4");
       r->Close();
       if (!pdf) return base::Fail(pdf.error());
       return base::Ok();
     }},
};

void PrintTo(const browserKind& kind, std::ostream* out) { *out << kind.name; }

class TestBrowsers : public ::testing::TestWithParam<browserKind> {};

TEST_P(TestBrowsers, LoadAPageWhereTheKeyringHasNoCollection) {
  // Without a display the keyring's prompt fails at once and no browser
  // would wait for it: the case is the suite's, under its display.
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display for the keyring's prompt";
  base::Result<std::unique_ptr<testserver::Server>> site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  (*site)->Reply("GET", "/", testserver::Reply::HTML(200, "<!doctype html><p>a page</p>"));
  base::Result<std::unique_ptr<cdp::testing::KeyringWithoutCollection>> session =
      cdp::testing::KeyringWithoutCollection::Start();
  ASSERT_TRUE(session) << session.error().Message();
  base::Result<base::TempDir> dir = base::TempDir::Make("keyring-browser");
  ASSERT_TRUE(dir);
  auto [ctx, cancel] = base::WithTimeout(base::Background(), kLoadBound);
  base::Status visited = GetParam().visit(ctx, *dir, (*site)->URL() + "/");
  cancel();
  EXPECT_TRUE(visited) << visited.error().Message();
  base::Result<bool> asked = (*session)->KeyringAsked();
  ASSERT_TRUE(asked) << asked.error().Message();
  EXPECT_FALSE(*asked) << "the browser asked the session's keyring";
}

INSTANTIATE_TEST_SUITE_P(Kinds, TestBrowsers, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<browserKind>& info) {
                           std::string out;
                           for (char c : info.param.name) {
                             if (std::isalnum(static_cast<unsigned char>(c))) out.push_back(c);
                           }
                           return out;
                         });

}  // namespace
}  // namespace kestrova::app
