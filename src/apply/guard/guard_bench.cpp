// What the send guard costs a guarded tab in headless Chromium: how long a
// page of many small loads takes to load (guarded, and unguarded while a
// guard lives in the same browser), and how fast the tab's screencast (what
// the live view shows) answers a change and how many frames it gives a
// running animation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apply/guard/guard.h"
#include "apply/guard/guard_script.h"
#include "apply/page/tab.h"
#include "base/format.h"
#include "platform/cdp/launcher.h"
#include "platform/testserver/server.h"

namespace kestrova::apply {
namespace {

using namespace std::chrono_literals;
namespace ts = testserver;

struct fixture {
  cdp::Launcher launcher;
  cdp::Browser browser;
  std::unique_ptr<ts::Server> site;
  bool ok = false;
  fixture() {
    auto s = ts::Server::Start();
    if (!s) return;
    site = std::move(*s);
    std::string many = "<!doctype html><body>";
    for (int i = 0; i < 60; ++i) many += base::Sprintf(R"(<img src="/i%d.gif"><script src="/s%d.js"></script>)", i, i);
    many += "</body>";
    site->Reply("GET", "/many", ts::Reply::HTML(200, many));
    site->Reply("GET", "/change",
                ts::Reply::HTML(200, R"(<!doctype html><body><h1 id="n">0</h1>
<div id="spin" style="width:80px;height:80px;background:#36c"></div></body>)"));
    site->SetFallback([](const ts::Request&) { return ts::Reply::Text(200, ""); });
    launcher.Headless(true).Bin("/usr/bin/chromium");
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 60 * base::Second);
    auto conn = launcher.Launch(ctx);
    cancel();
    if (!conn) return;
    browser = cdp::Browser(*conn);
    ok = true;
  }
  ~fixture() {
    launcher.Kill();
    launcher.Cleanup();
  }
  std::string At(const std::string& path) const { return base::Sprintf("http://127.0.0.1:%d%s", site->port(), path); }
};

fixture& F() {
  static fixture f;
  return f;
}

// A guarded tab as the engine opens one.
guarded open(const base::Context& ctx) {
  auto tab = newTab(ctx, F().browser, false);
  if (!tab) return {};
  std::string script = guardScript("", newToken(), false, "en");
  (void)tab->AddScriptOnNewDocument(ctx, script);
  auto g = netGuard::startGuard(F().browser, *tab, script, {}, false);
  return guarded{F().browser, *tab, g ? *g : nullptr};
}

void median(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}

void pageLoad(benchmark::State& state, bool guardedTab) {
  if (!F().ok) {
    state.SkipWithError("no browser");
    return;
  }
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 600 * base::Second);
  // A guard lives in the browser either way; only the tab differs.
  guarded g = open(ctx);
  if (!g.guard) {
    state.SkipWithError("no guard");
    cancel();
    return;
  }
  cdp::Page tab = g.tab;
  if (!guardedTab) {
    auto t = newTab(ctx, F().browser, false);
    if (!t) {
      state.SkipWithError("no tab");
      cancel();
      return;
    }
    tab = *t;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!tab.Navigate(ctx, F().At("/many"))) {
      state.SkipWithError("navigation failed");
      break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    (void)tab.Navigate(ctx, "about:blank");
  }
  median(state, ms);
  if (!guardedTab) closeTab(F().browser, tab);
  g.close();
  cancel();
}

void BM_GuardedPageLoad(benchmark::State& state) { pageLoad(state, true); }
void BM_UnguardedPageLoadBesideAGuard(benchmark::State& state) { pageLoad(state, false); }
BENCHMARK(BM_GuardedPageLoad)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnguardedPageLoadBesideAGuard)->Iterations(30)->Unit(benchmark::kMillisecond);

// The guarded tab's screencast: time from a change to its frame, and frames
// per second while an animation runs.
void BM_GuardedScreencast(benchmark::State& state) {
  if (!F().ok) {
    state.SkipWithError("no browser");
    return;
  }
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 600 * base::Second);
  guarded g = open(ctx);
  if (!g.guard || !g.tab.Navigate(ctx, F().At("/change"))) {
    state.SkipWithError("no guarded tab");
    cancel();
    return;
  }
  auto sub = std::shared_ptr<cdp::Subscription>(g.tab.Subscribe({"Page.screencastFrame"}));
  std::atomic<int64_t> frames{0};
  std::atomic<int64_t> last{0};
  cdp::Page tab = g.tab;
  std::jthread acks([sub, tab, &frames, &last](std::stop_token st) {
    while (!st.stop_requested()) {
      auto [c, cl] = base::WithTimeout(base::Background(), 200 * base::Millisecond);
      auto e = sub->Next(c);
      cl();
      if (!e) continue;
      ++frames;
      last = std::chrono::steady_clock::now().time_since_epoch().count();
      (void)tab.Send("Page.screencastFrameAck", {{"sessionId", cdp::Member(e->Params, "sessionId")}});
    }
  });
  (void)g.tab.Call(ctx, "Page.startScreencast", {{"format", "jpeg"}, {"quality", 60}, {"everyNthFrame", 1}});
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    // Quiet first: no frame for 200 ms, so the next one is the change's.
    for (int64_t seen = -1; seen != frames.load();) {
      seen = frames.load();
      std::this_thread::sleep_for(200ms);
    }
    ++n;
    std::string change = "document.getElementById('n').textContent = '" + std::to_string(n) +
                         "'; document.body.style.background = '#" + (n % 2 ? "c33" : "3c3") + "'";
    int64_t before = frames.load();
    auto start = std::chrono::steady_clock::now();
    (void)g.tab.Send("Runtime.evaluate", {{"expression", change}});
    while (frames.load() == before && std::chrono::steady_clock::now() - start < 5s) std::this_thread::sleep_for(1ms);
    if (frames.load() == before) {
      state.SkipWithError("no frame after a change");
      break;
    }
    auto at = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(last.load()));
    ms.push_back(std::chrono::duration<double, std::milli>(at - start).count());
  }
  median(state, ms);
  // An animation for 3 s: the frames the live view would get.
  (void)g.tab.Evaluate(ctx, "document.getElementById('spin').animate([{transform:'rotate(0)'},"
                            "{transform:'rotate(360deg)'}], {duration: 500, iterations: Infinity}); 1");
  std::this_thread::sleep_for(300ms);
  int64_t f0 = frames.load();
  std::this_thread::sleep_for(3s);
  state.counters["animation_fps"] = static_cast<double>(frames.load() - f0) / 3.0;
  (void)g.tab.Call(ctx, "Page.stopScreencast");
  acks.request_stop();
  acks.join();
  g.close();
  cancel();
}
BENCHMARK(BM_GuardedScreencast)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrova::apply
