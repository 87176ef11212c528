// The in-app LinkedIn view against real pages of Debian's chromium: what a
// show and a hide do to its one live tab and to "linkedin:live", the
// renamed hub events, the host routing its pages here, the switch to
// LinkedIn's own window, and the app's bindings around it.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/linkedin/linkedin_assist_testing.h"
#include "app/linkedin/linkedin_view.h"
#include "app/linkedin/linkedin_window.h"
#include "app/started_test_support.h"
#include "apply/page/browser_testing.h"
#include "base/files.h"
#include "linkedin/host.h"
#include "linkedin/linkedin_testing.h"
#include "auth/signin_store.h"
#include "platform/keyring/keyring.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "linkedin/import.h"
#include "pipeline/documents.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {
namespace {

// Keeps what a view's hooks are given, so a test can check events and log lines after the fact.
// The hooks may be called on a thread other than the test's, so the lists are touched under the
// lock and handed out as copies.
struct recorder {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<std::string> lines;

  // The hooks capture this recorder by address, so it has to stay in place and outlive the view
  // that holds them. releaseWindow is left empty, which makes the view's close() succeed without
  // asking anyone.
  linkedInLive::Hooks hooks() {
    linkedInLive::Hooks h;
    h.emit = [this](std::string_view e, std::string_view p) {
      std::lock_guard g(mu);
      events.emplace_back(std::string(e), std::string(p));
    };
    h.log = [this](std::string_view l) {
      std::lock_guard g(mu);
      lines.emplace_back(l);
    };
    return h;
  }
  // The payloads of one event, in order.
  std::vector<std::string> of(const std::string& name) {
    std::lock_guard g(mu);
    std::vector<std::string> out;
    for (const auto& [e, p] : events) {
      if (e == name) out.push_back(p);
    }
    return out;
  }
  std::vector<std::string> names() {
    std::lock_guard g(mu);
    std::vector<std::string> out;
    for (const auto& [e, p] : events) out.push_back(e);
    return out;
  }
  void clear() {
    std::lock_guard g(mu);
    events.clear();
    lines.clear();
  }
};

// Goes through the same JSON mapping as the view's own payloads, so a test can compare whole
// strings without depending on field order or spacing.
std::string liveJSON(bool open, const std::string& kind, bool window) {
  return *base::json::Marshal(LinkedInLive{.Open = open, .Kind = kind, .Window = window});
}

// The last row pins down "first": in "live:live:x" the match is at 0, five characters are
// replaced, and the second "live:" is left alone, giving "linkedin-live:live:x".
TEST(LinkedInLiveEvents, TheFirstLivePrefixIsRenamed) {
  struct row {
    std::string in, out;
  } rows[] = {
      {"live:state", "linkedin-live:state"},
      {"live:tabs", "linkedin-live:tabs"},
      {"live:fill-result", "linkedin-live:fill-result"},
      {"live:live:x", "linkedin-live:live:x"},
  };
  for (const auto& r : rows) EXPECT_EQ(linkedInLiveEvent(r.in), r.out) << r.in;
}

// The folder and the recorder are fixture members, so they outlive a view made inside a test body
// and its hooks still have a valid recorder while it is torn down.
class LinkedInViewTest : public apply::testing::BrowserTest {
 protected:
  base::TempDir dir_ = *base::TempDir::Make("liview");
  recorder rec_;
};

// Calls the view directly, without start(), so the host is not registered and the effects seen
// here come from Show, SetKind and the hide function alone.
TEST_F(LinkedInViewTest, ShowHideAndASecondShowReuseTheOneTab) {
  auto v = linkedInLive::make(rec_.hooks(), dir_.Join("browser-profile"));
  cdp::Page first = Page("<title>one</title><p>first</p>");
  linkedin::HideFunc hide = v->Show(first, "sign_in");
  EXPECT_EQ(v->state(), (LinkedInLive{.Open = true, .Kind = "sign_in", .Window = false}));
  EXPECT_EQ(v->mgr().TabIDs(), std::vector<std::string>{"linkedin"});
  EXPECT_EQ(v->mgr().Active(), "linkedin");
  EXPECT_EQ(v->mgr().Phase("linkedin"), "ready");
  // One show tells the interface once: the hub is connected and the tab attached first, and the
  // state changes in a single set() call after that.
  EXPECT_EQ(rec_.of("linkedin:live"), std::vector<std::string>{liveJSON(true, "sign_in", false)});
  // The hub's own events reach the interface under the view's names only.
  auto names = rec_.names();
  EXPECT_NE(std::find(names.begin(), names.end(), "linkedin-live:tabs"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "linkedin-live:state"), names.end());
  // "linkedin:live" passes this check as well: the view emits it itself, without renaming, and it
  // does not begin with "live:".
  for (const auto& n : names) EXPECT_FALSE(n.starts_with("live:")) << n;
  auto tabs = rec_.of("linkedin-live:tabs");
  ASSERT_FALSE(tabs.empty());
  // Bad text is meant to give a value that is not an object instead of an exception, so the next
  // assertion stops the test before anything is indexed.
  auto last = base::json::Value::parse(tabs.back(), nullptr, false);
  ASSERT_TRUE(last.is_object());
  EXPECT_EQ(last["tabs"][0]["title"], "LinkedIn");
  EXPECT_EQ(last["tabs"][0]["board"], "linkedin");
  EXPECT_EQ(last["tabs"][0]["company"], "");

  // Emptied so that the comparison below sees just what the hide emits; the payload of the first
  // show would otherwise still be in the list.
  rec_.clear();
  hide();
  EXPECT_EQ(v->state(), (LinkedInLive{.Open = false, .Kind = "", .Window = false}));
  EXPECT_EQ(rec_.of("linkedin:live"), std::vector<std::string>{liveJSON(false, "", false)});
  // Hiding detaches the page but leaves the tab in the hub, which is why the address is empty here
  // and the next show finds the tab again.
  EXPECT_TRUE(v->mgr().PageURL("linkedin").empty());

  cdp::Page second = Page("<title>two</title><p>second</p>");
  linkedin::HideFunc hide2 = v->Show(second, "read");
  // The second show asks to add "linkedin" again and ignores the answer; what counts is that there
  // is still one tab, now with the new page attached.
  EXPECT_EQ(v->mgr().TabIDs(), std::vector<std::string>{"linkedin"});
  EXPECT_EQ(v->state().Kind, "read");
  auto title = second.Evaluate(ctx_, "document.title");
  ASSERT_TRUE(title);
  EXPECT_EQ(*title, "two");
  EXPECT_FALSE(v->mgr().PageURL("linkedin").empty());

  // The kind follows the shown page; once nothing is shown it stays empty
  // but the state is still told.
  v->SetKind("assist");
  EXPECT_EQ(v->state().Kind, "assist");
  hide2();
  // Cleared after the hide, so the one payload expected below can come from SetKind alone.
  rec_.clear();
  // With Open false the change does nothing, yet set() emits after every change it is given, so
  // the unchanged closed state is told once more.
  v->SetKind("view");
  EXPECT_EQ(v->state(), (LinkedInLive{.Open = false, .Kind = "", .Window = false}));
  EXPECT_EQ(rec_.of("linkedin:live"), std::vector<std::string>{liveJSON(false, "", false)});
  v->stop();
}

TEST_F(LinkedInViewTest, TheHostShowsItsPagesHereAndTheOwnWindowSwitchesItOff) {
  const std::string dir = dir_.Join("browser-profile");
  auto v = linkedInLive::make(rec_.hooks(), dir);
  v->start();
  // start() is what makes the folder lead to this host; make() alone leaves it unregistered.
  EXPECT_EQ(linkedin::hostFor(dir), v->host());

  cdp::Page page = Page("<title>host</title>");
  // Takes the full path this time: the host calls its display, which locks its weak pointer to the
  // view and passes the page on to the view's Show.
  linkedin::HideFunc hide = v->host()->Show(page, "view");
  EXPECT_EQ(v->state(), (LinkedInLive{.Open = true, .Kind = "view", .Window = false}));
  v->host()->SetKind(page, "assist");
  EXPECT_EQ(v->state().Kind, "assist");

  // A release that refuses keeps everything as it is.
  int released = 0;
  // A second view on a folder of its own, so its refusal cannot touch the host of the first. The
  // counter is captured by reference and declared before the view, and therefore outlives the
  // hook.
  auto refusing = linkedInLive::make(
      [&] {
        auto h = rec_.hooks();
        h.releaseWindow = [&]() -> base::Status {
          released++;
          return base::Fail(base::Error::New("busy"));
        };
        return h;
      }(),
      dir_.Join("other-profile"));
  // useWindow() returns as soon as close() fails, before it disables the host or changes the
  // state, so the host stays on and Window stays false.
  ASSERT_FALSE(refusing->useWindow());
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(refusing->host()->Off());
  EXPECT_FALSE(refusing->state().Window);

  ASSERT_TRUE(v->useWindow());
  // Disabling the host hides the page first, and the state change after it then sets Window, so
  // the switch ends closed, with no kind, in one consistent state.
  EXPECT_EQ(v->state(), (LinkedInLive{.Open = false, .Kind = "", .Window = true}));
  EXPECT_TRUE(v->host()->Off());
  EXPECT_EQ(linkedin::hostFor(dir), nullptr);  // LinkedIn work opens its own window now
  EXPECT_TRUE(v->mgr().PageURL("linkedin").empty());
  hide();  // already taken away by the switch

  // Both views write to the same recorder. Stopping this one first, and reading the last state
  // before the other is stopped, makes sure the "closed" phase checked below belongs to this view.
  v->stop();
  EXPECT_TRUE(v->mgr().TabIDs().empty());
  auto states = rec_.of("linkedin-live:state");
  ASSERT_FALSE(states.empty());
  auto closed = base::json::Value::parse(states.back(), nullptr, false);
  ASSERT_TRUE(closed.is_object());
  EXPECT_EQ(closed["phase"], "closed");
  refusing->stop();
}

// The app is built but not started, so it has no view. The state then reports Window as true,
// while connect and resize fail with the "no view" error instead of answering an empty session.
TEST(LinkedInViewApp, BeforeStartUpTheViewIsUnavailableAndLinkedInHasItsOwnWindow) {
  testing::Started s;
  EXPECT_EQ(s.app->GetLinkedInLive(), (LinkedInLive{.Open = false, .Kind = "", .Window = true}));
  auto c = s.app->LinkedInLiveConnect(800, 600, 1);
  ASSERT_FALSE(c);
  EXPECT_TRUE(base::Is(c.error(), errNoLinkedInView()));
  auto r = s.app->LinkedInLiveResize(800, 600, 1);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), errNoLinkedInView()));
}

TEST(LinkedInViewApp, StartUpRegistersTheHostAndShutdownClosesIt) {
  testing::Started s;
  s.start();
  const std::string dir = s.app->dataDir() + "/browser-profile";
  ASSERT_NE(linkedin::hostFor(dir), nullptr);
  // The default state: nothing shown, no kind, and Window false because the view now exists.
  EXPECT_EQ(s.app->GetLinkedInLive(), LinkedInLive{});
  auto c = s.app->LinkedInLiveConnect(900, 600, 1);
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_TRUE(c->WSURL.starts_with("ws://127.0.0.1:")) << c->WSURL;
  EXPECT_FALSE(c->Token.empty());
  EXPECT_TRUE(s.app->LinkedInLiveResize(1000, 700, 1));
  // Unlike in the view tests, this close goes through a real releaseWindow hook to the app, which
  // has no step running and so does not refuse.
  EXPECT_TRUE(s.app->LinkedInLiveClose());
  ASSERT_TRUE(s.app->LinkedInUseWindow());
  EXPECT_EQ(s.app->GetLinkedInLive(), (LinkedInLive{.Open = false, .Kind = "", .Window = true}));
  EXPECT_EQ(linkedin::hostFor(dir), nullptr);
  s.app->shutdown();
  // The view object is still there after shutdown; the refusal comes from enter(), which this
  // binding passes before it looks the view up.
  EXPECT_FALSE(s.app->LinkedInUseWindow());  // gated: refused once shutdown began
}

// Shutdown ends the calls before it closes the browsers under them: a call
// still running when its run context is cancelled finds the document
// renderer and the in-app LinkedIn view open. The renderer closes before
// the LinkedIn view, which goes last.
TEST(LinkedInViewApp, ShutdownClosesTheRendererThenTheLinkedInViewAfterTheCalls) {
  pipeline::PDFRenderer* renderer = nullptr;
  testing::Started s([&](AppOptions& o) {
    // The hook already set is kept and called at the end, so this one just notes the renderer on
    // the way through.
    auto inner = o.PipelineHook;
    o.PipelineHook = [&renderer, inner](pipeline::Options& po) {
      // A renderer of another type gives null here, which the assertion after start() turns into a
      // failure before the pointer is used.
      renderer = dynamic_cast<pipeline::PDFRenderer*>(po.Renderer);
      return inner(po);
    };
  });
  s.start();
  ASSERT_NE(renderer, nullptr);
  const std::string dir = s.app->dataDir() + "/browser-profile";
  // Plain fields are enough: the caller thread writes them and the test reads them after join(),
  // which orders the two. The flag below is atomic because both threads use it while running.
  struct seen {
    bool rendererOpen = false, hostUp = false, connected = false;
  } during;
  std::atomic<bool> inside = false;
  std::thread caller([&] {
    (void)s.app->call0([&](const base::Context& ctx, pipeline::Service&) {
      inside = true;
      while (!ctx.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Sampled once the context is done, so these values show what a call can still use after
      // shutdown has begun cancelling.
      during.rendererOpen = !renderer->Closed();
      during.hostUp = linkedin::hostFor(dir) != nullptr;
      // LinkedInLiveConnect does not go through enter(), so its success depends on the view still
      // being open and not on whether new calls are admitted.
      during.connected = s.app->LinkedInLiveConnect(900, 600, 1).has_value();
      return base::Ok();
    });
  });
  while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Begun after the call is known to be inside; otherwise shutdown could finish before the call
  // started and nothing would be observed.
  s.app->shutdown();
  caller.join();
  EXPECT_TRUE(during.rendererOpen);
  EXPECT_TRUE(during.hostUp);
  EXPECT_TRUE(during.connected);
  EXPECT_TRUE(renderer->Closed());
  EXPECT_EQ(linkedin::hostFor(dir), nullptr);
}

// A window that keeps every event.
struct eventWindow : WindowPort {
  recorder rec;
  // Declared after the recorder because members are built in that order and the hooks keep its
  // address. A copy of this window would still write to the original's recorder, so it is shared
  // by pointer.
  linkedInLive::Hooks hooks = rec.hooks();
  void Emit(std::string_view e, std::string_view p) override { hooks.emit(e, p); }
  void Show() override {}
  std::vector<std::string> of(const std::string& name) { return rec.of(name); }
};

// A plain browser that "runs" until the hand-off closes it.
struct fakePlain {
  // The app gets two nested functions from start(): the first marks the browser as started, and
  // the one it returns blocks until close(). Both capture this object by address, so the tests
  // declare it before the app that uses them.
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  bool closed = false;
  plainStart start() {
    return [this](const std::string&, const std::vector<std::string>&) -> base::Result<plainWait> {
      {
        std::lock_guard g(mu);
        started = true;
      }
      cv.notify_all();
      return plainWait([this]() -> base::Status {
        std::unique_lock l(mu);
        // The condition is the flag and not the signal, so a close() that comes before the wait is
        // not lost and the wait returns at once.
        cv.wait(l, [&] { return closed; });
        return base::Ok();
      });
    };
  }
  bool waitStarted(std::chrono::milliseconds d) {
    std::unique_lock l(mu);
    // Answers whether the browser has started by the deadline. With a duration of zero it just
    // reads the flag, and as the flag is not reset it stays true after the first start.
    return cv.wait_for(l, d, [&] { return started; });
  }
  void close() {
    {
      std::lock_guard g(mu);
      closed = true;
    }
    cv.notify_all();
  }
};

// "I'm signed in" as the user presses it: once the started window waits
// (the browser's start and its "waiting" come a moment apart).
base::Status signedInOnceOpen(App& app, const std::string& profile) {
  // The second argument says whether the user cancelled. Only "not open yet" is tried again, up to
  // 200 times 10 ms apart, about two seconds; success or another error is returned at once.
  base::Status st = app.FinishSignInWindow(profile, false);
  for (int i = 0; i < 200 && !st && base::Is(st.error(), errWindowNotOpenYet()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    st = app.FinishSignInWindow(profile, false);
  }
  return st;
}

TEST(LinkedInHandoff, WaitsForARunningReadThenFreesTheFolderAndGivesTheHostBack) {
  base::TempDir tmp = *base::TempDir::Make("lihandoff");
  prefsFile prefs{tmp.Join("data/prefs.json")};
  std::string d = tmp.Join("data");
  fakePlain plain;
  App app(AppOptions{
      .Prefs = &prefs,
      .DataDir = [d]() -> base::Result<std::string> { return d; },
      .BackendURL = "http://127.0.0.1:9",
      .SignInStore =
          std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori", std::make_shared<keyring::Memory>()),
      .PlainBrowser = [] { return std::string("/usr/bin/chromium"); },
      .StartPlainBrowser = plain.start(),
  });
  auto window = std::make_shared<eventWindow>();
  app.startup(window);
  ASSERT_TRUE(app.started());
  const std::string dir = d + "/browser-profile";
  auto host = linkedin::hostFor(dir);
  ASSERT_NE(host, nullptr);

  // A LinkedIn read holds the host's browser.
  auto read = host->Browser(base::Background());
  ASSERT_TRUE(read) << read.error().Message();
  ASSERT_TRUE(app.SignInPlain("linkedin", ""));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // three polls or so
  // One "queued" event although the host was polled several times: the wait is announced once, not
  // at each poll.
  EXPECT_EQ(window->of("google:handoff").size(), 1u);
  EXPECT_FALSE(plain.waitStarted(std::chrono::milliseconds(0)));
  EXPECT_FALSE(host->Off());

  read->done();
  ASSERT_TRUE(plain.waitStarted(std::chrono::seconds(20)));
  EXPECT_TRUE(host->Off());
  // The second value tells whether the folder was acquired. It is false because Prepare holds the
  // folder until Finish releases it.
  EXPECT_FALSE(linkedin::tryAcquireProfile(dir).second);  // the hand-off holds the folder
  auto handoff = window->of("google:handoff");
  ASSERT_GE(handoff.size(), 1u);
  EXPECT_EQ(handoff[0], *base::json::Marshal(GoogleHandoff{.Profile = "linkedin", .Phase = "queued"}));
  auto live = window->of("linkedin:live");
  ASSERT_FALSE(live.empty());
  // Prepare closes the state but leaves Window false: the host is off for the length of the
  // hand-off, not given up as it is by useWindow().
  EXPECT_EQ(live.back(), *base::json::Marshal(LinkedInLive{}));

  ASSERT_TRUE(signedInOnceOpen(app, "linkedin"));
  plain.close();
  // Finish runs on the hand-off's side some time after the browser closes, so the host is polled
  // for up to 5 s (100 times 50 ms).
  for (int i = 0; i < 100 && host->Off(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(host->Off());
  EXPECT_TRUE(linkedin::testing::gateFreedWithin(dir, std::chrono::seconds(5)));
  // Later phases use the same event name, so the payloads are counted by their quoted phase; the
  // total must still be one after the whole hand-off.
  size_t queued = 0;
  for (const auto& p : window->of("google:handoff")) queued += p.find("\"queued\"") != std::string::npos;
  EXPECT_EQ(queued, 1u);
  app.shutdown();
}

// The profile import's read asks for a sign-in in the shared window: the
// sign-in window opens, and once the user is in the read runs once more.
TEST(LinkedInHandoff, TheProfileImportSignsInThenReadsOnceMore) {
  fakePlain plain;
  testing::Started s{[&](AppOptions& o) {
    o.PlainBrowser = [] { return std::string("/usr/bin/chromium"); };
    o.StartPlainBrowser = plain.start();
    // Answers the cookie question without a real browser folder; li_at is the cookie that carries
    // a LinkedIn session.
    o.LinkedInCookies = [](const base::Context&, const std::string&) -> base::Result<std::vector<browserCookie>> {
      return std::vector<browserCookie>{browserCookie{.Name = "li_at", .Value = "v", .Domain = ".linkedin.com"}};
    };
  }};
  s.start();
  std::atomic<int> scraped{0};
  {
    // The app's own threads use the same field, so it is replaced under the assist lock, and
    // before the import starts.
    std::lock_guard lock(s.app->liAssist.mu);
    s.app->liAssist.scrape = [&](const base::Context&, const linkedin::Options&) -> base::Result<linkedin::Result> {
      // Call 1 fails as not signed in and call 2 succeeds. Wrapping adds text but keeps the error
      // recognisable as ErrSignInFirst, which is what leads the import to open the window.
      if (++scraped == 1) return base::Fail(base::Wrap(linkedin::ErrSignInFirst, "read the profile"));
      return linkedin::Result{.ProfileURL = "https://www.linkedin.com/in/ana/", .Text = "Ana"};
    };
  }
  shell::Bindings b;
  s.app->Bind(b);
  // Starts as a failure with its own text. The importer thread overwrites it, and it is read after
  // join().
  base::Result<std::string> imported = base::Fail(base::Error::New("not run"));
  // The import blocks until the sign-in is over, and this test has to finish that sign-in, so the
  // import needs a thread of its own.
  std::thread importer([&] { imported = b.Invoke("ConnectLinkedIn", "[]"); });
  ASSERT_TRUE(plain.waitStarted(std::chrono::seconds(20)));
  EXPECT_EQ(scraped, 1);
  ASSERT_TRUE(signedInOnceOpen(*s.app, "linkedin"));
  plain.close();
  importer.join();
  EXPECT_EQ(scraped, 2);
  // Read twice; the backend of this test cannot extract it.
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().Message().find("sign in to LinkedIn"), std::string::npos) << imported.error().Message();
}

// The import's Stop reaches the sign-in window the import opened: the
// window closes, the hand-off ends as a cancel, and the import answers
// "cancelled" at once with its lock free, instead of waiting for the user to
// close the browser.
TEST(LinkedInHandoff, TheImportsStopClosesItsSignInWindow) {
  base::TempDir tmp = *base::TempDir::Make("listop");
  const std::string browser = tmp.Join("browser.sh");
  // A real process is started here. exec turns the shell into the sleep itself, so ending the
  // started process leaves no child behind. Its 60 s are far longer than the 15 s allowed below,
  // so an import that ends in time was not just waiting for the browser to exit.
  ASSERT_TRUE(base::WriteFileAtomic(browser, "#!/bin/sh\nexec sleep 60\n", 0700));
  testing::Started s{[&](AppOptions& o) {
    o.PlainBrowser = [browser] { return browser; };
    o.LinkedInCookies = [](const base::Context&, const std::string&) -> base::Result<std::vector<browserCookie>> {
      return std::vector<browserCookie>{};
    };
  }};
  auto window = std::make_shared<eventWindow>();
  s.app->startup(window);
  ASSERT_TRUE(s.app->started());
  std::atomic<int> scraped{0};
  {
    std::lock_guard lock(s.app->liAssist.mu);
    s.app->liAssist.scrape = [&](const base::Context&, const linkedin::Options&) -> base::Result<linkedin::Result> {
      ++scraped;
      return base::Fail(base::Wrap(linkedin::ErrSignInFirst, "read the profile"));
    };
  }
  shell::Bindings b;
  s.app->Bind(b);
  std::future<base::Result<std::string>> imported =
      std::async(std::launch::async, [&] { return b.Invoke("ConnectLinkedIn", "[]"); });
  const std::string waiting = *base::json::Marshal(GoogleHandoff{.Profile = "linkedin", .Phase = "waiting"});
  // Looks through the whole record each time, so an event that came before the call is found too.
  // It gives up after about 20 s (400 times 50 ms).
  auto saw = [&](const std::string& payload) {
    for (int i = 0; i < 400; ++i) {
      for (const std::string& p : window->of("google:handoff")) {
        if (p == payload) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(saw(waiting));

  ASSERT_TRUE(b.Invoke("CancelLinkedIn", "[]"));
  const bool ended = imported.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
  // A future from std::async waits for its task when destroyed. Without cancelling the window
  // first, the failing assertion would leave the test stuck in that wait until the import
  // returned.
  if (!ended) (void)s.app->FinishSignInWindow("linkedin", true);  // let the import go before failing
  ASSERT_TRUE(ended) << "the import's stop never reached its sign-in window";
  base::Result<std::string> got = imported.get();
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_NE(got->find(R"("outcome":"cancelled")"), std::string::npos) << *got;
  EXPECT_EQ(scraped, 1);
  EXPECT_TRUE(saw(*base::json::Marshal(GoogleHandoff{.Profile = "linkedin", .Phase = "done", .Cancelled = true})));
  ASSERT_NE(s.app->onboardingService(), nullptr);
  // The lock taken here is a temporary and is given back at the end of the statement, so the
  // second import below can take it.
  EXPECT_TRUE(s.app->onboardingService()->tryImportLock().owns_lock());

  // The window's own Cancel ends the import with that said, not with a
  // check for a sign-in the user never made.
  auto waitings = [&] {
    auto all = window->of("google:handoff");
    return std::count(all.begin(), all.end(), waiting);
  };
  imported = std::async(std::launch::async, [&] { return b.Invoke("ConnectLinkedIn", "[]"); });
  for (int i = 0; i < 400 && waitings() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(waitings(), 2);
  ASSERT_TRUE(s.app->FinishSignInWindow("linkedin", true));
  got = imported.get();
  // The two ways to cancel answer differently: the import's Stop gave a result with the outcome
  // "cancelled", while the window's own Cancel gives an error.
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), errSignInCancelled().Message());
  EXPECT_EQ(scraped, 2);
}

// Signing in to LinkedIn again: a sign-in window the user cancels ends the
// sign-in as their stop does, with the state and no error.
TEST(LinkedInHandoff, ASignInAgainWhoseWindowIsCancelledEndsWithoutAnError) {
  base::TempDir tmp = *base::TempDir::Make("liagain");
  const std::string browser = tmp.Join("browser.sh");
  ASSERT_TRUE(base::WriteFileAtomic(browser, "#!/bin/sh\nexec sleep 60\n", 0700));
  testing::Started s{[&](AppOptions& o) { o.PlainBrowser = [browser] { return browser; }; }};
  auto window = std::make_shared<eventWindow>();
  s.app->startup(window);
  ASSERT_TRUE(s.app->started());
  {
    std::lock_guard lock(s.app->liAssist.mu);
    // Fails as not signed in, so that signing in again has to go through the plain window.
    s.app->liAssist.signIn = [](const base::Context&) -> base::Status {
      return base::Fail(base::Wrap(linkedin::ErrSignInFirst, "sign in"));
    };
  }
  std::future<base::Result<LinkedInBackground>> again =
      std::async(std::launch::async, [&] { return s.app->LinkedInSignInAgain(); });
  const std::string waiting = *base::json::Marshal(GoogleHandoff{.Profile = "linkedin", .Phase = "waiting"});
  bool open = false;
  for (int i = 0; i < 400 && !open; ++i) {
    auto all = window->of("google:handoff");
    open = std::find(all.begin(), all.end(), waiting) != all.end();
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(open);
  ASSERT_TRUE(s.app->FinishSignInWindow("linkedin", true));
  ASSERT_EQ(again.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  base::Result<LinkedInBackground> got = again.get();
  // The same cancel that fails an import is a normal end here, and SigningIn must be back to
  // false.
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_FALSE(got->SigningIn);
}

TEST(LinkedInWindowRelease, OnlyABusyWindowStopsTheStepAndIsTriedAgain) {
  const base::Error other = base::Error::New("the window is gone");
  const base::Status busy = base::Fail(errLinkedInWindowBusy());
  struct Case {
    std::string name;
    std::vector<base::Status> answers;  // the last repeats
    std::string want;                   // the error text, empty for success
    int releases;
    int stops;
  };
  // For "free once stopped" the first try is busy, the step is stopped, the second try is still
  // busy and the third succeeds: 3 releases, 1 stop. "Busy to the end" makes the first try plus 40
  // more, so 41, and still stops the step just once.
  const Case cases[] = {
      {"free at once", {base::Ok()}, "", 1, 0},
      {"another refusal at once", {base::Fail(other)}, "the window is gone", 1, 0},
      {"free once stopped", {busy, busy, base::Ok()}, "", 3, 1},
      {"another refusal after stopping", {busy, base::Fail(other)}, "the window is gone", 2, 1},
      {"busy to the end", {busy}, "the assisted LinkedIn window is busy: stop its step first", 41, 1},
  };
  // The tries are counted, not timed: 5 ms apart instead of the program's
  // 100 ms, so a window busy to the end is given up after 0.2 s.
  EXPECT_EQ(kWindowReleaseRetry, 100 * base::Millisecond);
  const base::Duration every = 5 * base::Millisecond;
  for (const Case& c : cases) {
    int releases = 0, stops = 0;
    // The index is capped at the last answer, so a single busy entry serves all 41 tries.
    base::Status st = releaseStoppingStep(
        base::Background(),
        [&] { return c.answers[std::min<size_t>(releases++, c.answers.size() - 1)]; }, [&] { ++stops; }, every);
    EXPECT_EQ(st ? "" : st.error().Message(), c.want) << c.name;
    EXPECT_EQ(releases, c.releases) << c.name;
    EXPECT_EQ(stops, c.stops) << c.name;
  }

  // A context that ends while the window stays busy gives its own error.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  int releases = 0;
  base::Status st = releaseStoppingStep(
      ctx,
      [&] {
        // The third try cancels and still answers busy, so the loop goes on to its sleep, which
        // fails with the context's error. That error replaces the busy one, and there is no fourth
        // try.
        if (++releases == 3) cancel();
        return busy;
      },
      [] {}, every);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::Canceled)) << st.error().Message();
  EXPECT_EQ(releases, 3);
}

TEST(LinkedInHandoff, AnOpenAssistStepIsStoppedSoTheWindowCanBeHandedOver) {
  auto drv = std::make_shared<testing::scriptedDriver>();
  fakePlain plain;
  testing::Started s{[&](AppOptions& o) {
    o.LinkedInDriver = [drv]() -> base::Result<std::shared_ptr<assistDriver>> {
      return std::static_pointer_cast<assistDriver>(drv);
    };
    o.PlainBrowser = [] { return std::string("/usr/bin/chromium"); };
    o.StartPlainBrowser = plain.start();
  }};
  s.start();
  linkedin::Task t;
  t.Kind = "headline";
  t.Text = "Senior engineer";
  ASSERT_TRUE(s.app->startAssist(AssistStep{.Kind = "suggestion", .Key = "headline"}, {}, {}, t).has_value());
  // Waits until the step is really running, so that the hand-off meets a busy window and has to
  // stop the step.
  drv->waitRunning();

  ASSERT_TRUE(s.app->SignInPlain("linkedin", ""));
  ASSERT_TRUE(plain.waitStarted(std::chrono::seconds(20))) << "the busy window stopped the hand-off";
  auto state = s.app->GetLinkedInAssist();
  ASSERT_TRUE(state.has_value());
  // Stopping does not clear the step: it stays in the state, inactive, with the phase "stopped".
  ASSERT_TRUE(state->Step.has_value());
  EXPECT_FALSE(state->Step->Active);
  EXPECT_EQ(state->Step->Phase, "stopped");
  EXPECT_GE(drv->windowClosed(), 1);

  ASSERT_TRUE(signedInOnceOpen(*s.app, "linkedin"));
  plain.close();
  // The hand-off releases the folder in its Finish, after the browser has closed, so a short wait
  // is allowed for it.
  EXPECT_TRUE(linkedin::testing::gateFreedWithin(s.app->dataDir() + "/browser-profile", std::chrono::seconds(5)));
}

}  // namespace
}  // namespace kestrova::app
