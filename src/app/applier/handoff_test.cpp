// Plain sign-in windows: which page opens, the one-window-per-profile
// registry, the window's process (a stand-in browser script) and the
// LinkedIn sign-in retry.
#include "app/applier/handoff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/files.h"
#include "chromium/chromium.h"
#include "base/json.h"
#include "i18n/i18n.h"
#include "linkedin/host.h"
#include "linkedin/import.h"
#include "linkedin/site_testing.h"
#include "platform/cdp/launcher.h"
#include "platform/cdp/network_testing.h"

namespace kestrova::app {
namespace {

using ::testing::HasSubstr;

TEST(SignInPages, WhichPageOpens) {
  EXPECT_EQ(signInURLFor("apply", "https://login.gupy.io/candidates/signin"), "https://login.gupy.io/candidates/signin");
  for (const char* refused : {"http://login.gupy.io/", "https://user:pw@login.gupy.io/", "javascript:alert(1)", ""}) {
    EXPECT_EQ(signInURLFor("apply", refused),
              "https://accounts.google.com/ServiceLogin?continue=https%3A%2F%2Fmyaccount.google.com%2F")
        << refused;
    EXPECT_EQ(signInURLFor("linkedin", refused), "https://www.linkedin.com/login") << refused;
  }
  struct row {
    const char* address;
    const char* want;
  };
  for (const row& r : std::vector<row>{
           {"https://careers.acme.test/sso/login?next=/apply", "https://careers.acme.test/"},
           {"https://Careers.Acme.test:8443/x", "https://careers.acme.test/"},
           {"https://br.linkedin.com/checkpoint", "https://www.linkedin.com/login"},
           {"https://linkedin.com/", "https://www.linkedin.com/login"},
           {"https://notlinkedin.com/", "https://notlinkedin.com/"},
           {"https://accounts.google.com/o/oauth2", ""},
           {"https://accounts.youtube.com/", ""},
           {"http://careers.acme.test/", ""},
           {"not an address", ""},
       }) {
    EXPECT_EQ(plainSignInFor(r.address), r.want) << r.address;
  }
}

TEST(Handoffs, OneWindowPerProfile) {
  googleHandoffs h;
  auto bad = h.begin("work");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(base::Is(bad.error(), errUnknownProfile()));
  EXPECT_TRUE(base::Is(h.finish("work", true).error(), errUnknownProfile()));

  auto first = h.begin("apply");
  ASSERT_TRUE(first);
  auto again = h.begin("apply");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "the Chrome window for signing in is already open");
  EXPECT_TRUE(h.begin("linkedin"));

  // A cancel stays a cancel when the user then says they are in; the signal
  // fires once.
  ASSERT_TRUE(h.finish("apply", true));
  EXPECT_TRUE(first->finish->fired());
  ASSERT_TRUE(h.finish("apply", false));
  EXPECT_TRUE(h.cancelled("apply"));
  EXPECT_FALSE(h.cancelled("linkedin"));

  h.end("apply");
  EXPECT_FALSE(h.running("apply"));
  EXPECT_TRUE(h.any());
  EXPECT_TRUE(h.finish("apply", false));  // no hand-off: nothing happens
  EXPECT_FALSE(h.running("apply"));
  h.end("linkedin");
  EXPECT_FALSE(h.any());
  EXPECT_TRUE(h.begin("apply"));  // the next attempt can start
}

// "I'm signed in" reports a sign-in only once the window has opened:
// pressed while the hand-off still waits for its browser it is refused and
// changes nothing; a cancel is taken at any time.
TEST(Handoffs, SignedInOnlyOnceTheWindowOpened) {
  googleHandoffs h;
  auto c = h.begin("apply");
  ASSERT_TRUE(c);
  base::Status early = h.finish("apply", false);
  ASSERT_FALSE(early);
  EXPECT_TRUE(base::Is(early.error(), errWindowNotOpenYet()));
  EXPECT_FALSE(c->finish->fired());
  EXPECT_FALSE(h.cancelled("apply"));

  h.opened("apply");
  ASSERT_TRUE(h.finish("apply", false));
  EXPECT_TRUE(c->finish->fired());
  EXPECT_FALSE(h.cancelled("apply"));
  h.end("apply");

  // The next claim starts unopened again; its cancel needs no window.
  auto next = h.begin("apply");
  ASSERT_TRUE(next);
  EXPECT_FALSE(h.finish("apply", false));
  ASSERT_TRUE(h.finish("apply", true));
  EXPECT_TRUE(next->finish->fired());
  EXPECT_TRUE(h.cancelled("apply"));
  h.end("apply");
  h.opened("apply");  // a late mark of an ended hand-off leaves nothing behind
  auto third = h.begin("apply");
  ASSERT_TRUE(third);
  EXPECT_FALSE(h.finish("apply", false));
}


// A hand-off reports a sign-in only where one is known: the window closed
// by hand is a cancel unless the session check saw the sign-in, and "I'm
// signed in" that the check contradicts is no success.
TEST(HandoffEnd, ASignInOnlyWhereItIsKnown) {
  const base::Error not_yet = errSiteNotYet();
  const std::string text = not_yet.Message();
  const base::Status ok = base::Ok();
  const base::Status broke = base::Fail(base::Error::New("the browser ended on an error"));
  struct Case {
    const char* name;
    base::Status result;
    handoffOutcome how;
    std::string phase;
    bool cancelled;
    std::string error;
  };
  const Case cases[] = {
      {"closed by hand, no check", ok, {}, "done", true, ""},
      {"closed by hand, check found none", ok, {.signedIn = false}, "done", true, ""},
      {"closed by hand, check found the sign-in", ok, {.signedIn = true}, "done", false, ""},
      {"I'm signed in, no check", ok, {.finished = true}, "done", false, ""},
      {"I'm signed in, check agrees", ok, {.finished = true, .signedIn = true}, "done", false, ""},
      {"I'm signed in, check found none", ok, {.finished = true, .signedIn = false}, "failed", false, text},
      {"Cancel, though signed in", ok, {.finished = true, .cancelled = true, .signedIn = true}, "done", true, ""},
      {"stopped by the caller", ok, {.stopped = true, .finished = true, .cancelled = true}, "done", true, ""},
      {"the browser failed", broke, {.signedIn = true}, "failed", false, "the browser ended on an error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleHandoff ev = handoffEnd("apply", c.result, c.how, not_yet);
    EXPECT_EQ(ev.Profile, "apply");
    EXPECT_EQ(ev.Phase, c.phase);
    EXPECT_EQ(ev.Cancelled, c.cancelled);
    EXPECT_EQ(ev.Error, c.error);
  }
}
TEST(PlainBrowserArgs, AddressArgumentsAndSnapshotSwitch) {
  struct urlRow {
    const char* address;
    const char* want;
  };
  for (const urlRow& r : std::vector<urlRow>{
           {"https://accounts.test/signin?x=1", "https://accounts.test/signin?x=1"},
           {"https://Accounts.test:8443/", "https://Accounts.test:8443/"},
           {"http://accounts.test/", "https://fallback.test/"},
           {"https://user@accounts.test/", "https://fallback.test/"},
           {"https:///nohost", "https://fallback.test/"},
           {"", "https://fallback.test/"},
       }) {
    EXPECT_EQ(SignInURL(r.address, "https://fallback.test/"), r.want) << r.address;
  }

  for (const char* name :
       {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION"}) {
    ::unsetenv(name);
  }
  ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  std::vector<std::string> want = {"--user-data-dir=/p", "--no-first-run"};
  if (::geteuid() == 0) want.push_back("--no-sandbox");
  want.push_back("--password-store=gnome-libsecret");
  // The browser's own services as quiet as in every driven browser.
  for (const std::string& q : chromium::QuietArgs()) want.push_back(q);
  want.push_back("https://a.test/");
  EXPECT_EQ(PlainChromeArgs("/p", "https://a.test/"), want);
  ::unsetenv("XDG_CURRENT_DESKTOP");

  std::vector<std::string> got;
  plainStart record = [&](const std::string&, const std::vector<std::string>& args) -> base::Result<plainWait> {
    got = args;
    return plainWait([] { return base::Ok(); });
  };
  ASSERT_TRUE(plainStarter(true, record)("chromium", {"--user-data-dir=/p", "https://a.test/"}));
  EXPECT_EQ(got, (std::vector<std::string>{"--disable-component-update", "--user-data-dir=/p", "https://a.test/"}));
  ASSERT_TRUE(plainStarter(false, record)("chrome", {"--user-data-dir=/p", "https://a.test/"}));
  EXPECT_EQ(got, (std::vector<std::string>{"--user-data-dir=/p", "https://a.test/"}));
}

TEST(PlainBrowserArgs, TheUserRuleIsTheDrivenBrowsersRule) {
  // Whatever user the program runs as, the plain window starts with the
  // switches the driven browsers start with for that user.
  cdp::Launcher driven;
  std::vector<std::string> launcher = driven.Args();
  std::vector<std::string> plain = PlainChromeArgs("/p", "https://a.test/");
  for (const std::string& s : cdp::UserSwitches(::geteuid())) {
    EXPECT_THAT(launcher, ::testing::Contains("--" + s));
    EXPECT_THAT(plain, ::testing::Contains("--" + s));
  }
  EXPECT_EQ(std::count(launcher.begin(), launcher.end(), "--no-sandbox"),
            std::count(plain.begin(), plain.end(), "--no-sandbox"));
}

TEST(StartupSetting, AddedThenTakenBackAndLeftAloneWhenAlreadySet) {
  base::TempDir dir = *base::TempDir::Make("plain-prefs");
  std::string profile = dir.Join("p");
  std::string prefs = profile + "/Default/Preferences";
  std::string sessions = profile + "/Default/Sessions";
  ASSERT_TRUE(base::MkdirAll(sessions));
  ASSERT_TRUE(base::WriteFileAtomic(sessions + "/Tabs_1", "x"));
  // The browser's own key order and number forms survive byte for byte.
  const std::string browser = R"({"zoom":{"level":1.50,"n":1e3},"browser":{"x":1},"big":12345678901234567890})";
  ASSERT_TRUE(base::WriteFileAtomic(prefs, browser));

  std::function<void()> restore = KeepCookiesOnWindowClose(profile);
  EXPECT_EQ(*base::ReadFile(prefs), browser.substr(0, browser.size() - 1) + R"(,"session":{"restore_on_startup":1}})");
  EXPECT_FALSE(base::Exists(sessions));
  EXPECT_FALSE(base::Exists(prefs + ".zt-tmp"));
  ASSERT_TRUE(base::MkdirAll(sessions));  // the plain browser saved its windows
  restore();
  EXPECT_EQ(*base::ReadFile(prefs), browser.substr(0, browser.size() - 1) + R"(,"session":{}})");
  EXPECT_FALSE(base::Exists(sessions));

  // An earlier setting comes back as it was, the rest untouched.
  const std::string four = R"({"b":1e3, "session":{"restore_on_startup":4,"startup_urls":["x"]},"a":1.50})";
  ASSERT_TRUE(base::WriteFileAtomic(prefs, four));
  restore = KeepCookiesOnWindowClose(profile);
  EXPECT_EQ(*base::ReadFile(prefs), R"({"b":1e3, "session":{"restore_on_startup":1,"startup_urls":["x"]},"a":1.50})");
  restore();
  EXPECT_EQ(*base::ReadFile(prefs), four);

  // Already 1: the file is never written, the saved windows still go.
  const std::string set = "{ \"session\": {\"restore_on_startup\": 1} }";
  ASSERT_TRUE(base::WriteFileAtomic(prefs, set));
  ASSERT_TRUE(base::MkdirAll(sessions));
  restore = KeepCookiesOnWindowClose(profile);
  EXPECT_EQ(*base::ReadFile(prefs), set);
  EXPECT_FALSE(base::Exists(sessions));
  ASSERT_TRUE(base::MkdirAll(sessions));
  restore();
  EXPECT_EQ(*base::ReadFile(prefs), set);
  EXPECT_FALSE(base::Exists(sessions));

  // Not an object: nothing changes, the hand-off goes on.
  ASSERT_TRUE(base::WriteFileAtomic(prefs, "[1]"));
  EXPECT_EQ(setRestoreOnStartup(profile, 1), (std::pair<int64_t, bool>{-1, false}));
  EXPECT_EQ(*base::ReadFile(prefs), "[1]");
  // No file and nothing to remove: done without a file.
  base::TempDir fresh = *base::TempDir::Make("plain-prefs");
  EXPECT_EQ(setRestoreOnStartup(fresh.path(), -1), (std::pair<int64_t, bool>{-1, true}));
  EXPECT_FALSE(base::Exists(fresh.path() + "/Default/Preferences"));
}

class PlainWindow : public ::testing::Test {
 protected:
  std::string Script(const std::string& body) {
    std::string path = dir_.Join("browser.sh");
    EXPECT_TRUE(base::WriteFileAtomic(path, "#!/bin/sh\n" + body + "\n", 0700));
    return path;
  }
  Handoff Window(const std::string& bin) {
    Handoff h;
    h.Find = [bin] { return std::pair{bin, !bin.empty()}; };
    h.Prepare = [this](const base::Context&) {
      ++prepared_;
      return base::Ok();
    };
    h.Finish = [this] { ++finished_; };
    return h;
  }
  std::string Profile() { return dir_.Join("profile"); }
  base::TempDir dir_ = std::move(*base::TempDir::Make("plain-window"));
  std::atomic<int> prepared_{0};
  std::atomic<int> finished_{0};
};

TEST_F(PlainWindow, TheSignalClosesItAndThatIsNoError) {
  // The copy appears under its name only once whole, so the stopper below
  // never signals the window halfway through it.
  Handoff h = Window(Script("echo \"$@\" > \"$(dirname \"$0\")/args\"\n"
                            "cp \"$(dirname \"$0\")/profile/Default/Preferences\" \"$(dirname \"$0\")/prefs.part\"\n"
                            "mv \"$(dirname \"$0\")/prefs.part\" \"$(dirname \"$0\")/prefs\"\n"
                            "exec sleep 30"));
  h.Cancel = std::make_shared<finishSignal>();
  std::atomic<bool> started{false};
  h.Opened = [&] { started = true; };
  std::thread stopper([&] {
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The window's script has copied the preferences it was started with
    // (a busy machine can take a while to get there).
    for (int i = 0; i < 500 && !std::filesystem::exists(dir_.Join("prefs")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    h.Cancel->fire();
  });
  auto t0 = std::chrono::steady_clock::now();
  base::Status st = h.Run(base::Background(), Profile(), "https://accounts.test/");
  stopper.join();
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
  EXPECT_EQ(prepared_, 1);
  EXPECT_EQ(finished_, 1);

  auto args = base::ReadFile(dir_.Join("args"));
  ASSERT_TRUE(args);
  EXPECT_THAT(*args, HasSubstr("--user-data-dir=" + Profile() + " --no-first-run"));
  EXPECT_THAT(*args, ::testing::EndsWith("https://accounts.test/\n"));
  EXPECT_THAT(*args, ::testing::Not(HasSubstr("remote-debugging")));
  // While the window was open the profile kept its session cookies on
  // close; afterwards the setting is taken back.
  auto during = base::ReadFile(dir_.Join("prefs"));
  ASSERT_TRUE(during);
  EXPECT_EQ(base::json::Value::parse(*during)["session"]["restore_on_startup"], 1);
  auto after = base::json::Value::parse(*base::ReadFile(Profile() + "/Default/Preferences"));
  EXPECT_FALSE(after["session"].contains("restore_on_startup"));
}

TEST_F(PlainWindow, ClosedByTheUserFailedOrNeverStarted) {
  EXPECT_TRUE(Window(Script("exit 0")).Run(base::Background(), Profile(), "https://a.test/"));
  base::Status failed = Window(Script("exit 3")).Run(base::Background(), Profile(), "https://a.test/");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(base::Is(failed.error(), errPlainEnded()));
  EXPECT_EQ(finished_, 2);

  base::Status none = Window("").Run(base::Background(), Profile(), "https://a.test/");
  EXPECT_TRUE(base::Is(none.error(), ErrNoPlainBrowser()));
  base::Status missing = Window(dir_.Join("no-such-browser")).Run(base::Background(), Profile(), "https://a.test/");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), errPlainWontStart()));
  EXPECT_EQ(finished_, 3);  // a start failure still finishes

  // What the page shows is a sentence in its language, never the process's
  // exit status or the system's reason.
  struct worded {
    const char* lang;
    const base::Status& status;
    const char* want;
  };
  for (const worded& w : std::vector<worded>{
           {"en", failed, "the sign-in window closed on an error before you finished; check that Chrome, Edge or "
                          "Chromium opens on its own, then try again"},
           {"pt-BR", failed, "a janela para entrar fechou com um erro antes de você terminar; confira se o Chrome, o "
                             "Edge ou o Chromium abre normalmente, depois tente de novo"},
           {"en", missing, "the browser for signing in couldn't be started; check that Chrome, Edge or Chromium is "
                           "installed and opens on its own, then try again"},
           {"pt-BR", missing, "não deu para abrir o navegador para entrar; confira se o Chrome, o Edge ou o Chromium "
                              "está instalado e abre normalmente, depois tente de novo"},
       }) {
    i18n::Set(w.lang);
    EXPECT_EQ(w.status.error().Message(), w.want) << w.lang;
  }
  i18n::Set("en");

  Handoff refused = Window(Script("exit 0"));
  const base::Error busy = base::Error::New("busy");
  refused.Prepare = [&](const base::Context&) -> base::Status { return base::Fail(busy); };
  EXPECT_TRUE(base::Is(refused.Run(base::Background(), Profile(), "https://a.test/").error(), busy));
  EXPECT_EQ(finished_, 3);  // nothing was prepared, nothing to finish
}

TEST_F(PlainWindow, OneThatIgnoresTheInterruptIsKilledAfterItsGrace) {
  EXPECT_EQ(kPlainCloseGrace, 8 * base::Second);
  std::string bin = Script("trap '' INT\necho up > \"$(dirname \"$0\")/up\"\nexec sleep 60");
  base::Result<plainWait> wait = StartPlain(bin, {"--user-data-dir=" + Profile(), "https://a.test/"});
  ASSERT_TRUE(wait);
  for (int i = 0; i < 100 && !base::Exists(dir_.Join("up")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The grace is waited out in full: a shorter one than the program's.
  auto t0 = std::chrono::steady_clock::now();
  ClosePlain(Profile(), 2 * base::Second);
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, std::chrono::seconds(2));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE((*wait)());  // closed by the program: no error
  ClosePlain(Profile());   // gone from the table: nothing happens
}

TEST_F(PlainWindow, DebiansChromiumStartsForThisUserAndClosesOnTheSignal) {
  // The real browser, started the way a plain window is (headless only so
  // the test needs no display): as root it exits at once unless the window
  // carries the same sandbox rule as the driven browsers.
  Handoff h = Window("/usr/bin/chromium");
  h.Start = [](const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--headless", "--disable-gpu", "--disable-background-networking"};
    all.insert(all.end(), args.begin(), args.end());
    // After the window's own store, which follows the desktop's keyring.
    all.push_back("--password-store=" + std::string(cdp::testing::kTestPasswordStore));
    return StartPlain(exe, all);
  };
  h.Cancel = std::make_shared<finishSignal>();
  std::atomic<bool> ran{false};
  std::atomic<bool> up{false};
  std::thread stopper([&] {
    // The browser holds its profile (its "SingletonLock") once it is up.
    std::string lock = Profile() + "/SingletonLock";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ran && std::chrono::steady_clock::now() < until) {
      if (std::filesystem::is_symlink(std::filesystem::symlink_status(lock))) {
        up = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    h.Cancel->fire();
  });
  base::Status st = h.Run(base::Background(), Profile(), "about:blank");
  ran = true;
  stopper.join();
  EXPECT_TRUE(up) << "the browser never held its profile";
  EXPECT_TRUE(st) << st.error().Message();
}

TEST(LinkedInRetry, SignsInOnceAndRetriesOnce) {
  int runs = 0, windows = 0;
  auto wantsSignIn = [&]() -> base::Status {
    ++runs;
    return base::Fail(base::Wrap(linkedin::ErrSignInFirst, "import profile"));
  };
  auto window = [&]() -> base::Status {
    ++windows;
    return base::Ok();
  };
  auto in = []() -> base::Result<bool> { return true; };
  base::Status st = withLinkedInSignIn(wantsSignIn, window, in);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), linkedin::ErrSignInFirst));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(windows, 1);

  runs = 0;
  st = withLinkedInSignIn(wantsSignIn, window, []() -> base::Result<bool> { return false; });
  EXPECT_TRUE(base::Is(st.error(), errLinkedInNotYet()));
  EXPECT_EQ(runs, 1);

  const base::Error other = base::Error::New("network down");
  runs = windows = 0;
  st = withLinkedInSignIn([&]() -> base::Status { ++runs; return base::Fail(other); }, window, in);
  EXPECT_TRUE(base::Is(st.error(), other));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(windows, 0);
}

// The refusal comes from the LinkedIn reader itself: the shared LinkedIn
// browser (the fixture site in a real Chromium) cannot wait for a sign-in,
// so the user signs in in the plain window and the sign-in runs again.
TEST(LinkedInRetry, TheSharedBrowsersRefusalOpensTheWindowAndTheSignInRunsAgain) {
  base::TempDir dir = *base::TempDir::Make("li-retry");
  auto site = linkedin::testing::FixtureSite::Start(dir.path());
  ASSERT_NE(site, nullptr);
  linkedin::testing::ServeOwnProfile(*site);
  const std::string folder = dir.Join("browser-profile");
  std::shared_ptr<linkedin::Host> host = linkedin::NewHost(folder, nullptr);
  linkedin::RegisterHost(host);
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 120 * base::Second);
  linkedin::Options opts;
  opts.UserDataDir = folder;
  opts.LoginTimeout = 30 * base::Second;

  int runs = 0, windows = 0;
  auto signIn = [&]() -> base::Status {
    ++runs;
    return linkedin::SignIn(ctx, opts);
  };
  // What the user does in the plain window: the profile gets its session.
  auto window = [&]() -> base::Status {
    ++windows;
    TRY_ASSIGN(linkedin::Borrowed b, host->Browser(ctx));
    cdp::Cookie c{.Name = "li_at", .Value = "fixture-session", .Domain = ".linkedin.test", .Path = "/",
                  .Expires = static_cast<double>(base::Now().Unix() + 86400), .HTTPOnly = true, .Secure = true};
    base::Status set = b.browser.SetCookies(ctx, {c});
    b.done();
    return set;
  };
  base::Status st = withLinkedInSignIn(signIn, window, []() -> base::Result<bool> { return true; });
  EXPECT_TRUE(st) << st.error().Message();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(windows, 1);

  host->Close();
  linkedin::UnregisterHost(folder);
  cancel();
}

}  // namespace
}  // namespace kestrova::app
