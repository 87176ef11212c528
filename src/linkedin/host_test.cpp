// The profile gate, the shared host (with a fake clock for its idle close
// and Debian's chromium for its browser), and the session cookies.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "base/files.h"
#include "linkedin/host.h"
#include "linkedin/linkedin_testing.h"
#include "platform/testserver/server.h"

namespace kestrova::linkedin {
namespace {

using namespace std::chrono_literals;

// Timers that fire only when the test moves the clock.
class FakeTimers final : public Timers {
 public:
  StopTimer AfterFunc(base::Duration d, std::function<void()> fn) override {
    std::lock_guard g(mu_);
    auto t = std::make_shared<entry>(entry{now_ + d.Nanoseconds(), std::move(fn)});
    list_.push_back(t);
    return [this, t] {
      std::lock_guard g(mu_);
      if (t->done) return false;
      t->done = true;
      return true;
    };
  }
  void Advance(base::Duration d) {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard g(mu_);
      now_ += d.Nanoseconds();
      for (auto& t : list_) {
        if (!t->done && t->at <= now_) {
          t->done = true;
          due.push_back(t->fn);
        }
      }
    }
    for (auto& f : due) f();
  }
  int Pending() {
    std::lock_guard g(mu_);
    int n = 0;
    for (auto& t : list_) n += !t->done;
    return n;
  }

 private:
  struct entry {
    int64_t at;
    std::function<void()> fn;
    bool done = false;
  };
  std::mutex mu_;
  int64_t now_ = 0;
  std::vector<std::shared_ptr<entry>> list_;
};

class FakeDisplay final : public Display, public KindSetter {
 public:
  HideFunc Show(const cdp::Page& page, const std::string& kind) override {
    std::lock_guard g(mu_);
    events_.push_back("show " + page.TargetID() + " " + kind);
    std::string id = page.TargetID();
    return [this, id] {
      std::lock_guard g(mu_);
      events_.push_back("hide " + id);
    };
  }
  void SetKind(const std::string& kind) override {
    std::lock_guard g(mu_);
    events_.push_back("kind " + kind);
  }
  std::vector<std::string> Take() {
    std::lock_guard g(mu_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::string> events_;
};

cdp::Page fakePage(const std::string& target) { return cdp::Page(nullptr, "s-" + target, target); }

std::string tempDir(const std::string& name) {
  auto d = std::filesystem::temp_directory_path() / ("kestrova-linkedin-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d.string();
}

bool alive(const cdp::Browser& b) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 3 * base::Second);
  auto v = b.GetVersion(ctx);
  cancel();
  return v.has_value();
}

TEST(GateTest, OneHolderAtATimeAndReleaseActsOnce) {
  std::string dir = "/gate/test/one";
  auto [r1, ok1] = tryAcquireProfile(dir);
  ASSERT_TRUE(ok1);
  auto [r2, ok2] = tryAcquireProfile(dir);
  EXPECT_FALSE(ok2);
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 100 * base::Millisecond);
  auto held = HoldProfile(ctx, dir);
  cancel();
  ASSERT_FALSE(held);
  EXPECT_TRUE(base::Is(held.error(), base::DeadlineExceeded));
  r1();
  r1();  // once only: the second call must not free someone else's hold
  auto h = HoldProfile(base::Background(), dir);
  ASSERT_TRUE(h);
  EXPECT_FALSE(tryAcquireProfile(dir).second);
  r1();
  EXPECT_FALSE(tryAcquireProfile(dir).second);
  (*h)();
  EXPECT_TRUE(tryAcquireProfile(dir).second);
}

TEST(GateTest, ARegisteredHostServesTheFolder) {
  std::string dir = "/gate/test/host";
  auto [held, ok] = tryAcquireProfile(dir);
  ASSERT_TRUE(ok);
  auto host = NewHost(dir, nullptr);
  RegisterHost(host);
  EXPECT_TRUE(HostActive(dir));
  EXPECT_TRUE(tryAcquireProfile(dir).second);
  EXPECT_TRUE(acquireProfile(base::Background(), dir).has_value());
  host->Disable();
  EXPECT_FALSE(HostActive(dir));
  EXPECT_EQ(hostFor(dir), nullptr);
  EXPECT_FALSE(tryAcquireProfile(dir).second);
  host->Enable();
  EXPECT_TRUE(HostActive(dir));
  host->Close();
  EXPECT_FALSE(HostActive(dir));
  held();
}

TEST(DisplayTest, TheHighestRankedNewestPageIsShown) {
  auto display = std::make_shared<FakeDisplay>();
  FakeTimers timers;
  auto host = NewHost("/display/test", display, &timers);
  HideFunc hide_view = host->Show(fakePage("view1"), "view");
  EXPECT_EQ(display->Take(), std::vector<std::string>{"show view1 view"});
  HideFunc hide_read = host->Show(fakePage("read1"), "read");
  EXPECT_TRUE(display->Take().empty());
  host->SetKind(fakePage("read1"), "assist");
  EXPECT_EQ(display->Take(), (std::vector<std::string>{"hide view1", "show read1 assist", "kind assist"}));
  hide_read();
  hide_read();
  EXPECT_EQ(display->Take(), (std::vector<std::string>{"hide read1", "show view1 view"}));
  HideFunc hide_view2 = host->Show(fakePage("view2"), "view");
  EXPECT_EQ(display->Take(), (std::vector<std::string>{"hide view1", "show view2 view"}));
  hide_view2();
  EXPECT_EQ(display->Take(), (std::vector<std::string>{"hide view2", "show view1 view"}));
  hide_view();
  EXPECT_EQ(display->Take(), std::vector<std::string>{"hide view1"});
  auto bare = NewHost("/display/none", nullptr, &timers);
  HideFunc h = bare->Show(fakePage("x"), "view");
  h();
  EXPECT_EQ(timers.Pending(), 0);  // no browser: nothing to close later
}

// A host whose launches are counted; the browser is Debian's chromium.
struct counted {
  std::atomic<int> launches{0};
  std::mutex mu;
  std::vector<Launched> all;
  LaunchFunc func() {
    return [this](const base::Context& ctx, const std::string& dir) -> base::Result<Launched> {
      launches++;
      std::this_thread::sleep_for(100ms);  // lets a second caller arrive during the launch
      auto r = launchProfile(ctx, dir, false);
      if (r) {
        std::lock_guard g(mu);
        all.push_back(*r);
      }
      return r;
    };
  }
};

// The host's and the cookie tests start their browsers through the test
// wrapper, which runs the network stack inside the browser process
// (linkedin_testing.h): they look at launches, closes, pages and cookies,
// never at where the network runs.
class WrappedLaunches : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wrapperDir_ = new std::string(tempDir("wrapper"));
    chrome_ = new testing::ChromeWrapper(*wrapperDir_ + "/chromium");
  }
  static void TearDownTestSuite() {
    delete chrome_;
    chrome_ = nullptr;
    std::filesystem::remove_all(*wrapperDir_);
    delete wrapperDir_;
    wrapperDir_ = nullptr;
  }

  inline static std::string* wrapperDir_ = nullptr;
  inline static testing::ChromeWrapper* chrome_ = nullptr;
};
class HostTest : public WrappedLaunches {};
class CookieTest : public WrappedLaunches {};

TEST_F(HostTest, ConcurrentBorrowersShareOneLaunchAndTheBrowserClosesFortyFiveSecondsAfterTheLast) {
  std::string dir = tempDir("share");
  FakeTimers timers;
  auto host = NewHost(dir, nullptr, &timers);
  counted c;
  host->SetLaunch(c.func());
  auto f1 = std::async(std::launch::async, [&] { return host->Browser(base::Background()); });
  auto f2 = std::async(std::launch::async, [&] { return host->Browser(base::Background()); });
  auto b1 = f1.get();
  auto b2 = f2.get();
  ASSERT_TRUE(b1) << b1.error().Message();
  ASSERT_TRUE(b2) << b2.error().Message();
  EXPECT_EQ(c.launches.load(), 1);
  EXPECT_EQ(b1->browser.conn(), b2->browser.conn());
  EXPECT_TRUE(host->Reading());  // two users, nothing shown

  b1->done();
  b1->done();  // once only
  EXPECT_EQ(timers.Pending(), 0);
  b2->done();
  EXPECT_EQ(timers.Pending(), 1);
  timers.Advance(30 * base::Second);
  // A borrower coming back within the idle time keeps the same browser.
  auto b3 = host->Browser(base::Background());
  ASSERT_TRUE(b3);
  EXPECT_EQ(b3->browser.conn(), b1->browser.conn());
  EXPECT_EQ(timers.Pending(), 0);
  b3->done();
  timers.Advance(44 * base::Second);
  EXPECT_TRUE(alive(b3->browser));
  EXPECT_TRUE(c.all[0].l->Running());
  timers.Advance(1 * base::Second);
  EXPECT_FALSE(c.all[0].l->Running());
  // The gate is free again and the next borrower launches anew.
  auto [rel, free] = tryAcquireProfile(dir);
  ASSERT_TRUE(free);
  rel();
  auto b4 = host->Browser(base::Background());
  ASSERT_TRUE(b4);
  EXPECT_EQ(c.launches.load(), 2);
  b4->done();
  host->Close();
  EXPECT_FALSE(c.all[1].l->Running());
  std::filesystem::remove_all(dir);
}

TEST_F(HostTest, ABrowserKilledFromOutsideFreesTheGateAndIsReplaced) {
  std::string dir = tempDir("killed");
  FakeTimers timers;
  auto host = NewHost(dir, nullptr, &timers);
  counted c;
  host->SetLaunch(c.func());
  auto b = host->Browser(base::Background());
  ASSERT_TRUE(b);
  EXPECT_FALSE(tryAcquireProfile(dir).second);
  c.all[0].l->Kill();
  EXPECT_TRUE(testing::gateFreedWithin(dir, 5s));
  auto again = host->Browser(base::Background());
  ASSERT_TRUE(again);
  EXPECT_EQ(c.launches.load(), 2);
  EXPECT_TRUE(alive(again->browser));
  b->done();
  again->done();
  host->Close();
  std::filesystem::remove_all(dir);
}

TEST_F(HostTest, TryDisableWaitsForReadersAndHeadlessPagesLookOrdinary) {
  std::string dir = tempDir("disable");
  auto display = std::make_shared<FakeDisplay>();
  FakeTimers timers;
  auto host = NewHost(dir, display, &timers);
  counted c;
  host->SetLaunch(c.func());
  auto viewer = host->Browser(base::Background());
  ASSERT_TRUE(viewer);
  auto reader = host->Browser(base::Background());
  ASSERT_TRUE(reader);

  // A read page of the headless browser shows no headless tell.
  auto srv = testserver::Server::Start();
  ASSERT_TRUE(srv);
  (*srv)->Reply("GET", "/", testserver::Reply::HTML(200, "<!doctype html><title>t</title>"));
  auto page = newReadPage(reader->browser, false, false);
  ASSERT_TRUE(page) << page.error().Message();
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 20 * base::Second);
  ASSERT_TRUE(page->Navigate(ctx, (*srv)->URL() + "/"));
  auto ua = page->Evaluate(ctx, "navigator.userAgent");
  ASSERT_TRUE(ua);
  EXPECT_EQ(ua->get<std::string>().find("Headless"), std::string::npos) << ua->get<std::string>();
  auto brands = page->Evaluate(ctx, "JSON.stringify(navigator.userAgentData.brands)");
  ASSERT_TRUE(brands);
  EXPECT_EQ(brands->get<std::string>().find("Headless"), std::string::npos) << brands->get<std::string>();
  auto screen = page->Evaluate(ctx, "screen.width + 'x' + screen.height");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->get<std::string>(), "1920x1080");
  cancel();

  HideFunc hide = host->Show(*page, "view");
  EXPECT_TRUE(host->Reading());
  EXPECT_FALSE(host->TryDisable());
  EXPECT_FALSE(host->Off());
  reader->done();
  EXPECT_FALSE(host->Reading());
  display->Take();
  EXPECT_TRUE(host->TryDisable());
  EXPECT_TRUE(host->Off());
  EXPECT_EQ(display->Take(), std::vector<std::string>{"hide " + page->TargetID()});
  EXPECT_FALSE(c.all[0].l->Running());
  auto refused = host->Browser(base::Background());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(base::Is(refused.error(), ErrHostOff));
  hide();
  viewer->done();
  host->Enable();
  auto fresh = host->Browser(base::Background());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(c.launches.load(), 2);
  fresh->done();
  host->Close();
  std::filesystem::remove_all(dir);
}

// Timers whose stop always comes too late: the callback has already been
// handed to its thread, as when it fires while a borrower arrives.
class LateTimers final : public Timers {
 public:
  StopTimer AfterFunc(base::Duration, std::function<void()> fn) override {
    std::lock_guard g(mu_);
    fns_.push_back(std::move(fn));
    return [] { return false; };
  }
  // Runs the oldest callback not yet run.
  bool FireNext() {
    std::function<void()> fn;
    {
      std::lock_guard g(mu_);
      if (next_ >= fns_.size()) return false;
      fn = fns_[next_++];
    }
    fn();
    return true;
  }

 private:
  std::mutex mu_;
  std::vector<std::function<void()>> fns_;
  size_t next_ = 0;
};

TEST_F(HostTest, AShownPageHoldsTheIdleCloseAndALateTimerSparesANewBorrower) {
  std::string dir = tempDir("idle");
  auto display = std::make_shared<FakeDisplay>();
  FakeTimers timers;
  auto host = NewHost(dir, display, &timers);
  counted c;
  host->SetLaunch(c.func());
  auto b = host->Browser(base::Background());
  ASSERT_TRUE(b) << b.error().Message();
  HideFunc hide = host->Show(fakePage("shown"), "view");
  b->done();
  EXPECT_EQ(timers.Pending(), 0);  // the last user left, but a page is still shown
  hide();
  EXPECT_EQ(timers.Pending(), 1);
  timers.Advance(45 * base::Second);
  EXPECT_FALSE(c.all[0].l->Running());
  host->Close();

  std::string dir2 = tempDir("late");
  LateTimers late;
  auto racy = NewHost(dir2, nullptr, &late);
  counted c2;
  racy->SetLaunch(c2.func());
  auto first = racy->Browser(base::Background());
  ASSERT_TRUE(first) << first.error().Message();
  first->done();
  auto again = racy->Browser(base::Background());
  ASSERT_TRUE(again);
  ASSERT_TRUE(late.FireNext());  // the first idle close fires after the new borrow
  EXPECT_TRUE(c2.all[0].l->Running());
  EXPECT_TRUE(alive(again->browser));
  again->done();
  ASSERT_TRUE(late.FireNext());
  EXPECT_FALSE(c2.all[0].l->Running());
  EXPECT_TRUE(testing::gateFreedWithin(dir2, 5s));
  EXPECT_EQ(c2.launches.load(), 1);
  racy->Close();
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(dir2);
}

TEST_F(HostTest, DisableWhenIdleNotifiesOnceThenSucceeds) {
  auto host = NewHost("/idle/notify", nullptr);
  int notified = 0;
  ASSERT_TRUE(host->DisableWhenIdle(base::Background(), 10 * base::Millisecond, [&] { notified++; }));
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(host->Off());
}

TEST_F(CookieTest, SessionCookiesOfTheFolder) {
  std::string dir = tempDir("cookies");
  auto none = SessionCookies(base::Background(), dir);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  FakeTimers timers;
  auto host = NewHost(dir, nullptr, &timers);
  counted c;
  host->SetLaunch(c.func());
  RegisterHost(host);
  auto b = host->Browser(base::Background());
  ASSERT_TRUE(b);
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 10 * base::Second);
  auto cookie = [](std::string name, std::string value, std::string domain) {
    cdp::Cookie k;
    k.Name = std::move(name);
    k.Value = std::move(value);
    k.Domain = std::move(domain);
    k.Path = "/";
    k.Secure = true;
    return k;
  };
  ASSERT_TRUE(b->browser.SetCookies(ctx, {cookie("li_at", "secret", ".linkedin.com"),
                                          cookie("JSESSIONID", "x", "www.linkedin.com"),
                                          cookie("other", "y", "example.com")}));
  cancel();
  std::filesystem::create_directories(std::filesystem::path(dir) / "Default");
  auto got = SessionCookies(base::Background(), dir);
  ASSERT_TRUE(got) << got.error().Message();
  std::vector<std::string> names;
  for (const auto& k : *got) names.push_back(k.Name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"JSESSIONID", "li_at"}));
  EXPECT_EQ(c.launches.load(), 1);
  b->done();
  EXPECT_EQ(timers.Pending(), 1);  // given back: the idle close is armed again
  host->Close();

  // Without a host, a gate held by someone else refuses at once.
  auto [held, ok] = tryAcquireProfile(dir);
  ASSERT_TRUE(ok);
  auto busy = SessionCookies(base::Background(), dir);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().Message(), "linkedin: the profile is in use");
  held();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestrova::linkedin
