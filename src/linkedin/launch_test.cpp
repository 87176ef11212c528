// The launch callbacks: the client-hints site on loopback, the gated launch
// around Debian's chromium, and the windowed-launcher hook.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "linkedin/host.h"
#include "linkedin/launch.h"
#include "linkedin/linkedin_testing.h"

namespace kestrova::linkedin {
namespace {

using namespace std::chrono_literals;

// One plain HTTP exchange with 127.0.0.1:port; empty when nothing answers.
std::string fetchLoopback(int port, bool* refused = nullptr) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (refused) *refused = errno == ECONNREFUSED;
    ::close(fd);
    return "";
  }
  std::string req = "GET /anything?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  (void)!::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[1024];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

std::string launchDir(const std::string& name) {
  auto d = std::filesystem::temp_directory_path() / ("kestrova-launch-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d.string();
}

TEST(HintsSite, ServesOnePageOnLoopbackUntilItGoes) {
  int port = 0;
  {
    hintsServer srv;
    ASSERT_TRUE(srv.ok());
    EXPECT_EQ(srv.host(), "127.0.0.1");
    port = srv.port();
    ASSERT_GT(port, 0);
    std::string got = fetchLoopback(port);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\n")) << got;
    EXPECT_NE(got.find("\r\nContent-Type: text/html\r\n"), std::string::npos) << got;
    auto body = got.substr(got.find("\r\n\r\n") + 4);
    EXPECT_EQ(body, "<!doctype html><title>Kestrova</title>");
    EXPECT_EQ(body.size(), 38u);
    // A second server gets a port of its own.
    hintsServer other;
    ASSERT_TRUE(other.ok());
    EXPECT_NE(other.port(), port);
  }
  bool refused = false;
  EXPECT_TRUE(fetchLoopback(port, &refused).empty());
  EXPECT_TRUE(refused);
}

TEST(HintsSite, ClientHintsLeaveNoPageBehind) {
  std::string dir = launchDir("hints");
  // Debian's chromium as every test browser runs it (linkedin_testing.h).
  testing::ChromeWrapper chrome(dir + "-chromium");
  auto started = launchProfile(base::Background(), dir, false);
  ASSERT_TRUE(started) << started.error().Message();
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 20 * base::Second);
  auto before = started->b.Targets(ctx);
  ASSERT_TRUE(before);
  auto hints = clientHints(started->b);
  ASSERT_TRUE(hints) << hints.error().Message();
  EXPECT_FALSE((*hints)["platform"].get<std::string>().empty());
  ASSERT_FALSE((*hints)["brands"].empty());
  for (const auto& b : (*hints)["brands"]) {
    EXPECT_EQ(b["brand"].get<std::string>().find("Headless"), std::string::npos);
  }
  // No page is open now that was not open before. A page the launch itself
  // opened and closed may still have been listed before and be gone now.
  // The browser answers a close before the target leaves its list, so a
  // busy machine may still list the closed page for a moment.
  std::set<std::string> pages_before;
  for (const auto& t : *before) {
    if (t.Type == "page") pages_before.insert(t.TargetID);
  }
  std::vector<std::string> left;
  for (int tries = 0; tries < 50; ++tries) {
    auto after = started->b.Targets(ctx);
    ASSERT_TRUE(after);
    left.clear();
    for (const auto& t : *after) {
      if (t.Type == "page" && !pages_before.contains(t.TargetID)) left.push_back(t.URL);
    }
    if (left.empty()) break;
    ASSERT_TRUE(base::SleepFor(ctx, 100 * base::Millisecond));
  }
  EXPECT_TRUE(left.empty()) << left.front();
  cancel();
  CloseGracefully(started->b, started->l.get());
  started->l->Kill();
  std::filesystem::remove_all(dir);
}

// A gated launch of Debian's chromium, headless; launches are counted.
struct gated {
  std::atomic<int> launches{0};
  bool fail = false;
  LaunchFunc func() {
    return gatedLaunch([this](const base::Context& ctx, const std::string& dir) -> base::Result<Launched> {
      launches++;
      if (fail) return base::Fail(base::Error::New("no browser today"));
      return launchProfile(ctx, dir, false);
    });
  }
};

TEST(GatedLaunch, AKilledBrowserFreesTheGateAtOnceAndASecondLaunchWaitsForIt) {
  std::string dir = launchDir("gated");
  // Debian's chromium as every test browser runs it (linkedin_testing.h).
  testing::ChromeWrapper chrome(dir + "-chromium");
  gated g;
  LaunchFunc launch = g.func();
  auto first = launch(base::Background(), dir);
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_FALSE(tryAcquireProfile(dir).second);

  // The second launch on the folder waits for the first browser's end.
  auto second = std::async(std::launch::async, [&] { return launch(base::Background(), dir); });
  EXPECT_EQ(second.wait_for(600ms), std::future_status::timeout);
  EXPECT_EQ(g.launches.load(), 1);

  ASSERT_GT(first->l->PID(), 0);
  ASSERT_EQ(::kill(first->l->PID(), SIGKILL), 0);
  auto killed = std::chrono::steady_clock::now();
  ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
  auto took = std::chrono::steady_clock::now() - killed;
  auto next = second.get();
  ASSERT_TRUE(next) << next.error().Message();
  EXPECT_EQ(g.launches.load(), 2);
  // The gate follows the process: freed within a poll or so of its end
  // (the launch itself takes most of this).
  EXPECT_LT(took, 15s);

  // Killed, the browser frees the gate as soon as its processes are gone,
  // without waiting for anything of its own: a bound, not a measure (the
  // helpers' end takes over a second on a busy machine).
  ASSERT_EQ(::kill(next->l->PID(), SIGKILL), 0);
  ASSERT_TRUE(testing::gateFreedWithin(dir, 5s));
  std::filesystem::remove_all(dir);
}

TEST(GatedLaunch, AFailedLaunchGivesTheGateBackAtOnce) {
  std::string dir = launchDir("failed");
  gated g;
  g.fail = true;
  auto r = g.func()(base::Background(), dir);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "no browser today");
  EXPECT_TRUE(tryAcquireProfile(dir).second);  // and taken by this test now
  // A launch that cannot get the gate ends with its context.
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 100 * base::Millisecond);
  auto waited = g.func()(ctx, dir);
  cancel();
  ASSERT_FALSE(waited);
  EXPECT_TRUE(base::Is(waited.error(), base::DeadlineExceeded));
  EXPECT_EQ(g.launches.load(), 1);
  std::filesystem::remove_all(dir);
}

TEST(WindowedLauncher, TheHookSeesEveryWindowedLaunchOnly) {
  std::string dir = launchDir("hook");
  // Debian's chromium as every test browser runs it (linkedin_testing.h).
  testing::ChromeWrapper chrome(dir + "-chromium");
  std::vector<std::string> seen;
  LauncherHook saved = windowedLauncher();
  windowedLauncher() = [&](std::shared_ptr<cdp::Launcher> l) {
    seen.push_back(l->Has("headless") ? "headless" : "window");
    // A launcher the hook spoils: the launch fails on it, which shows the
    // hook's launcher is the one used.
    l->Bin("/nonexistent/chromium");
    return l;
  };
  auto headless = launchProfile(base::Background(), dir, false);
  ASSERT_TRUE(headless) << headless.error().Message();
  EXPECT_TRUE(seen.empty());
  CloseGracefully(headless->b, headless->l.get());
  headless->l->Kill();
  auto windowed = launchProfile(base::Background(), dir, true);
  EXPECT_FALSE(windowed);
  auto assist = launchWindowed(base::Background(), dir);
  EXPECT_FALSE(assist);
  EXPECT_EQ(seen, (std::vector<std::string>{"window", "window"}));
  windowedLauncher() = saved;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestrova::linkedin
