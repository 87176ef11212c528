// The live view end to end in headless Chromium: how long a change of the
// page takes to reach the client's socket as a frame packet (median and
// 90th percentile over many changes), and how much memory this process adds
// with four live tabs attached and the active one streaming.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "livebrowser/hub.h"
#include "livebrowser/ws_testing.h"
#include "platform/cdp/launcher.h"

namespace kestrova::livebrowser {
namespace {

using namespace std::chrono_literals;
using testing::readPacket;
using testing::wsClient;

struct browserFixture {
  cdp::Launcher launcher;
  cdp::Browser browser;
  bool ok = false;
  browserFixture() {
    launcher.Headless(true).Bin("/usr/bin/chromium");
    launcher.Set("password-store", "basic");
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 60 * base::Second);
    auto conn = launcher.Launch(ctx);
    cancel();
    if (!conn) return;
    browser = cdp::Browser(*conn);
    ok = true;
  }
  ~browserFixture() {
    launcher.Kill();
    launcher.Cleanup();
  }
};

browserFixture& Browser() {
  static browserFixture b;
  return b;
}

// This process's resident memory in bytes.
int64_t rss() {
  std::ifstream f("/proc/self/statm");
  int64_t pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * 4096;
}

bool isFrame(const testing::message& m) {
  if (!m.binary) return false;
  auto p = readPacket(m.data);
  return p && p->header["kind"] == "frame";
}

cdp::Page newPage(const std::string& html) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 10 * base::Second);
  auto p = Browser().browser.NewPage(ctx);
  if (p) (void)p->SetDocumentContent(ctx, html);
  cancel();
  return p ? *p : cdp::Page();
}

constexpr const char* kPage =
    "<body style='margin:0;font:40px sans-serif'><div id=n>0</div>"
    "<input value='a field' data-zt-id='1'></body>";

void BM_FrameLatency(benchmark::State& state) {
  if (!Browser().ok) {
    state.SkipWithError("no browser");
    return;
  }
  Manager m(Options{});
  auto s = m.Connect(1280, 800, 1);
  if (!s || !m.AddTab("a", {})) {
    state.SkipWithError("no live view");
    return;
  }
  wsClient cl;
  if (!cl.connect(s->WSURL, "kestrova://app")) {
    state.SkipWithError("no client");
    return;
  }
  cdp::Page p = newPage(kPage);
  if (!m.AttachTab("a", p)) {
    state.SkipWithError("attach failed");
    return;
  }
  std::vector<double> ms, event_ms;
  // The browser's own frame events, to tell its share from ours.
  auto sub = std::shared_ptr<cdp::Subscription>(p.Subscribe({"Page.screencastFrame"}));
  std::atomic<int64_t> last_event{0};
  std::jthread watch([sub, &last_event](std::stop_token st) {
    while (!st.stop_requested()) {
      auto [ctx, cancel] = base::WithTimeout(base::Background(), 200 * base::Millisecond);
      auto e = sub->Next(ctx);
      cancel();
      if (e) last_event = std::chrono::steady_clock::now().time_since_epoch().count();
    }
  });
  int n = 0;
  for (auto _ : state) {
    // Quiet first: no frame for 200 ms, so the next one is the change's.
    while (cl.readUntil(isFrame, 200ms)) {
    }
    ++n;
    std::string change = "document.getElementById('n').textContent = '" + std::to_string(n) +
                         "'; document.body.style.background = '#" + (n % 2 ? "c33" : "3c3") + "'";
    auto start = std::chrono::steady_clock::now();
    (void)p.Send("Runtime.evaluate", {{"expression", change}});  // the frame is the answer
    auto got = cl.readUntil(isFrame, 5s);
    auto took = std::chrono::steady_clock::now() - start;
    if (!got) {
      state.SkipWithError("no frame after a change");
      break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(took).count());
    auto ev = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(last_event.load()));
    if (ev > start) event_ms.push_back(std::chrono::duration<double, std::milli>(ev - start).count());
  }
  watch.request_stop();
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
  if (!event_ms.empty()) {
    std::sort(event_ms.begin(), event_ms.end());
    state.counters["browser_median_ms"] = event_ms[event_ms.size() / 2];
  }
  (void)m.Close();
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
  (void)Browser().browser.CloseTarget(ctx, p.TargetID());
  cancel();
}
BENCHMARK(BM_FrameLatency)->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_FourTabsMemory(benchmark::State& state) {
  if (!Browser().ok) {
    state.SkipWithError("no browser");
    return;
  }
  std::vector<cdp::Page> pages;
  for (int i = 0; i < 4; ++i) pages.push_back(newPage(kPage));
  for (auto _ : state) {
    int64_t before = rss();
    {
      Manager m(Options{});
      auto s = m.Connect(1280, 800, 2);
      wsClient cl;
      if (!s || !cl.connect(s->WSURL, "kestrova://app")) {
        state.SkipWithError("no live view");
        return;
      }
      for (int i = 0; i < 4; ++i) {
        std::string id = "t" + std::to_string(i);
        (void)m.AddTab(id, {.Title = "Job " + std::to_string(i)});
        (void)m.AttachTab(id, pages[i]);
        m.SetFields(id, {Field{.Ref = "1", .State = "unfilled", .OnPage = true}});
        m.SetPhase(id, "ready", "", "");
      }
      // Stream the active tab for a few seconds while switching tabs.
      auto end = std::chrono::steady_clock::now() + 4s;
      int k = 0;
      while (std::chrono::steady_clock::now() < end) {
        (void)pages[static_cast<size_t>(k % 4)].Send(
            "Runtime.evaluate", {{"expression", "document.getElementById('n').textContent = Date.now()"}});
        (void)cl.read(50ms);
        if (++k % 20 == 0) (void)m.Activate("t" + std::to_string((k / 20) % 4));
      }
      state.counters["added_MB"] = static_cast<double>(rss() - before) / (1024.0 * 1024.0);
      (void)m.Close();
    }
  }
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
  for (auto& p : pages) (void)Browser().browser.CloseTarget(ctx, p.TargetID());
  cancel();
}
BENCHMARK(BM_FourTabsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrova::livebrowser
