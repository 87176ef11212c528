// Plain sign-in windows: which page opens, the one-window-per-profile
// registry, the window's process (a stand-in browser script) and the
// LinkedIn sign-in retry.
#include "app/applier/handoff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/files.h"
#include "base/json.h"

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

class PlainWindow : public ::testing::Test {
 protected:
  std::string Script(const std::string& body) {
    std::string path = dir_.Join("browser.sh");
    EXPECT_TRUE(base::WriteFileAtomic(path, "#!/bin/sh\n" + body + "\n", 0700));
    return path;
  }
  plainWindow Window(const std::string& bin) {
    return plainWindow{.Browser = bin, .ProfileDir = dir_.Join("profile"), .URL = "https://accounts.test/"};
  }
  base::TempDir dir_ = std::move(*base::TempDir::Make("plain-window"));
};

TEST_F(PlainWindow, TheSignalClosesItAndThatIsNoError) {
  plainWindow w = Window(Script("echo \"$@\" > \"$(dirname \"$0\")/args\"\nexec sleep 30"));
  finishSignal finish;
  std::atomic<bool> started{false};
  std::thread stopper([&] {
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    finish.fire();
  });
  auto t0 = std::chrono::steady_clock::now();
  base::Status st = w.Run(base::Background(), finish, [&] { started = true; });
  stopper.join();
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));

  auto args = base::ReadFile(dir_.Join("args"));
  ASSERT_TRUE(args);
  EXPECT_THAT(*args, HasSubstr("--no-first-run"));
  EXPECT_THAT(*args, HasSubstr("--user-data-dir=" + dir_.Join("profile")));
  EXPECT_THAT(*args, HasSubstr("https://accounts.test/"));
  EXPECT_THAT(*args, ::testing::Not(HasSubstr("remote-debugging")));
  // The profile keeps its session cookies past the window.
  auto prefs = base::ReadFile(dir_.Join("profile") + "/Default/Preferences");
  ASSERT_TRUE(prefs);
  EXPECT_EQ(base::json::Value::parse(*prefs)["session"]["restore_on_startup"], 1);
}

TEST_F(PlainWindow, ClosedByTheUser) {
  finishSignal never;
  EXPECT_TRUE(Window(Script("exit 0")).Run(base::Background(), never, nullptr));
  base::Status failed = Window(Script("exit 3")).Run(base::Background(), never, nullptr);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "exit status 3");
  base::Status none = Window("").Run(base::Background(), never, nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "no installed browser to hand the sign-in to");
}

TEST(LinkedInRetry, SignsInOnceAndRetriesOnce) {
  int runs = 0, windows = 0;
  auto wantsSignIn = [&]() -> base::Status {
    ++runs;
    return base::Fail(base::Wrap(errLinkedInSignIn(), "import profile"));
  };
  auto window = [&]() -> base::Status {
    ++windows;
    return base::Ok();
  };
  auto in = []() -> base::Result<bool> { return true; };
  base::Status st = withLinkedInSignIn(wantsSignIn, window, in);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), errLinkedInSignIn()));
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

}  // namespace
}  // namespace kestrova::app
