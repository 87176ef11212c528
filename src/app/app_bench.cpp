// The real program on a store of 50,000 jobs, under a display.
//
// BM_ColdStartAndJobs/<jobs> starts the kestrova binary once per iteration on a
// filled copy of the store and reports:
//   first_paint_ms   launch to the page's first load-finished (the shell's
//                    signal, stamped by the program on the system-wide
//                    monotonic clock);
//   jobs_first_ms    a click on the Jobs rail item to its first page of rows
//                    painted (two animation frames after they appear);
//   search_ms        a change of the search text to the changed list painted
//                    (the median of several), search_call_ms the ListJobs
//                    round trip of the same query alone (jobs_call_ms for
//                    the first page's);
//   page_ms          the median of 20 "next page" clicks to the new rows;
//   rss_first_mb     resident memory of the program and its web processes
//                    after the first Jobs page, rss_paged_mb after 20 pages;
//   rss_ui_mb        the web content process alone after the 20 pages;
//   rss_main_first_mb, cpu_main_first_ms
//                    the program's own process after the first Jobs page:
//                    resident memory and CPU time since launch (the
//                    start's cost without the machine's other load).
//   threads_main     the program's own threads after the first Jobs page.
// Run it by hand with a display, from an optimised build (the README says
// how): build-bench/src/app/app_bench. These variables
// help compare builds and see where the memory goes:
//   KESTROVA_BENCH_BINARY=<path>  runs that binary in place of the one built
//                                 beside the benchmark (e.g. a kept copy of
//                                 an earlier build, side by side);
//   KESTROVA_BENCH_SMAPS=<folder> copies the program's /proc/<pid>/smaps and
//                                 status there after the first Jobs page,
//                                 one pair per launch;
//   KESTROVA_BENCH_AUTO_CHECK=1   leaves the day's automatic posting check
//                                 due, to see the start with it: it reads
//                                 every posting older than a week and asks
//                                 their boards at the configured (public)
//                                 addresses. Without it the store marks the
//                                 check done, so the bench reaches no host
//                                 but its own.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/windowtest/program.h"
#include "base/files.h"
#include "base/format.h"
#include "onboarding/service.h"
#include "pipeline/tracker.h"
#include "store/job_list.h"
#include "store/job_records.h"
#include "store/store.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int64_t kJobs = 50'000;

jobs::Job benchPosting(int64_t i, base::Time at) {
  static constexpr std::string_view kSources[] = {"greenhouse", "lever", "ashby", "gupy"};
  static constexpr std::string_view kTitles[] = {"Senior Software Engineer", "Data Analyst",
                                                 "Product Manager", "Backend Engineer",
                                                 "Engenheira de Dados", "UX Designer"};
  jobs::Job j;
  j.Source = kSources[i % 4];
  j.BoardSlug = base::Sprintf("company%d", i % 700);
  j.ExternalID = base::Sprintf("p%d", i);
  j.ID = jobs::MakeID(j.Source, j.BoardSlug, j.ExternalID);
  j.Company = base::Sprintf("Company %d Inc", i % 700);
  j.Title = base::Sprintf("%s %d", kTitles[(i / 4) % 6], i % 97);
  j.Location = i % 3 == 0 ? "Remote" : "São Paulo, SP";
  j.WorkMode = i % 3 == 0 ? "remote" : "hybrid";
  std::string desc;
  for (int k = 0; k < 30; ++k) desc += "We build reliable systems for customers and value ownership. ";
  j.DescriptionText = desc;
  j.URL = "https://jobs.example.test/" + j.ID;
  j.PostedAt = at.Add(-base::Minute * i);
  j.FetchedAt = at;
  return j;
}

void must(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
  }
}

// A configuration folder whose profile "bench" holds n jobs, a third of
// them scored with reasons (the Jobs screen's default view), and a finished
// onboarding; built once, copied per launch so every start is a first one.
std::string filledConfig(const std::string& root, int64_t n) {
  std::string config = root + "/config";
  std::string data = config + "/zenta-vori-profiles/profile-bench";
  auto st = store::Store::Open(data);
  must(st.has_value(), "open store");
  base::Time at = base::Now().UTC();
  std::vector<jobs::Job> batch;
  for (int64_t i = 0; i < n; ++i) {
    batch.push_back(benchPosting(i, at));
    if (batch.size() == 5000 || i + 1 == n) {
      must(store::UpsertJobs(**st, batch, at).has_value(), "fill");
      batch.clear();
    }
  }
  must((*st)->Exec("UPDATE jobs SET status = 'scored', score = 40 + abs(random() % 60), "
                   "reasons = '[\"Backend work close to your experience\"]' WHERE rowid % 3 = 0")
           .has_value(),
       "score");
  must((*st)->Set(onboarding::kCompletedKey, "true").has_value(), "finish onboarding");
  if (const char* v = std::getenv("KESTROVA_BENCH_AUTO_CHECK"); v == nullptr || std::string(v) != "1") {
    must((*st)->Set(pipeline::kAutoCheckKey, base::FormatRFC3339Nano(at)).has_value(), "auto check");
  }
  must((*st)->Close().has_value(), "close");
  return config;
}

// A number field of /proc/<pid>/status ("VmRSS:", "Threads:"), 0 when absent.
long statusField(pid_t pid, std::string_view field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return 0;
}

long rssKB(pid_t pid) { return statusField(pid, "VmRSS:"); }

std::string benchBinary() {
  const char* b = std::getenv("KESTROVA_BENCH_BINARY");
  return b != nullptr && *b != '\0' ? b : KESTROVA_BINARY;
}

// The program's memory map and status, for a look at where its memory is.
void keepSmaps(pid_t pid, int jobs, int run) {
  const char* dir = std::getenv("KESTROVA_BENCH_SMAPS");
  if (dir == nullptr || *dir == '\0') return;
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (const char* what : {"smaps", "status"}) {
    // A /proc file has no size to copy by: read it as a stream.
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + what);
    std::ofstream out(base::Sprintf("%s/%s-%d-%d", dir, what, jobs, run), std::ios::trunc);
    out << in.rdbuf();
    if (!in || !out) std::fprintf(stderr, "keep %s: cannot copy\n", what);
  }
}

// The program's descendants (the web view's processes) by parent id.
std::vector<pid_t> descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> all = windowtest::ProcessParents();
  std::vector<pid_t> out{root};
  for (size_t i = 0; i < out.size(); ++i) {
    for (auto [pid, parent] : all) {
      if (parent == out[i]) out.push_back(pid);
    }
  }
  return out;
}

std::string commOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
  std::string c;
  std::getline(f, c);
  return c;
}

struct rssSample {
  double tree_mb = 0;  // the program and all its descendants
  double web_mb = 0;   // the web content process(es) alone
  double main_mb = 0;  // the program's own process
  double main_cpu_ms = 0;  // the program's own process: CPU time so far
  long main_threads = 0;
  std::string each;    // "name MB" of every process
};

// User and system CPU time of a process, in milliseconds.
double cpuMs(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(f, stat);
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  unsigned long utime = 0, stime = 0;
  // Fields 14 and 15, after the state (3) and ten more.
  std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
              &utime, &stime);
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

rssSample sampleRSS(pid_t pid) {
  rssSample s;
  s.main_mb = static_cast<double>(rssKB(pid)) / 1024.0;
  s.main_cpu_ms = cpuMs(pid);
  s.main_threads = statusField(pid, "Threads:");
  for (pid_t p : descendants(pid)) {
    double mb = static_cast<double>(rssKB(p)) / 1024.0;
    std::string comm = commOf(p);
    s.tree_mb += mb;
    // comm is cut at 15 characters: "WebKitWebProces".
    if (comm.starts_with("WebKitWebProc")) s.web_mb += mb;
    s.each += base::Sprintf("%s%s %.0f", s.each.empty() ? "" : ", ", comm, mb);
  }
  return s;
}

// Waits for the probe's picture of that name, which the page script asks for
// once the state to measure is reached (it then holds still a moment).
bool awaitShot(const std::string& probe, const char* name, int limit_s) {
  std::string path = probe + "." + name + ".png";
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
  while (std::chrono::steady_clock::now() < until) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

constexpr const char* kScript = R"js((() => {
  const k = window.kestrova;
  const out = {};
  window.__probe = null;
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (fn, ms) => {
    const end = performance.now() + ms;
    for (;;) {
      const v = fn();
      if (v || performance.now() > end) return v;
      await new Promise((r) => requestAnimationFrame(r));
    }
  };
  const shot = (name) => new Promise((res) => {
    window.__probeShot = name;
    const t = setInterval(() => { if (window.__probeShot === null) { clearInterval(t); res(); } }, 10);
  });
  const rowsKey = () => Array.from(document.querySelectorAll(".job-row")).map((r) => r.getAttribute("data-job")).join(",");
  const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
  // ListJobs straight through the bridge (the bound object cannot be
  // wrapped, so the screen's own calls are timed by their effect on the list).
  const list = (f) => k.call("ListJobs", [f]);
  const timedList = async (f) => { const t = performance.now(); await list(f); return performance.now() - t; };
  (async () => {
    // The store opens beside the window: wait until it answers.
    for (let i = 0; i < 300; i++) { try { await list({ limit: 1 }); break; } catch (e) { await sleep(50); } }
    const stored = (await list({ view: "matches", limit: 1 })).total;
    let t0 = performance.now();
    document.querySelector('.rail-item[data-target="jobs"]').click();
    if (stored > 0) {
      await until(() => document.querySelector(".job-row"), 10000);
      await frames();
      out.jobsFirstMs = performance.now() - t0;
      out.jobsFirstCallMs = await timedList({ view: "matches", sort: "score", limit: 25, offset: 0 });
    } else {
      await until(() => document.querySelector(".jobs"), 10000);
    }
    out.rows = document.querySelectorAll(".job-row").length;
    await shot("first-page");
    await sleep(1500);

    const input = document.querySelector('.jobs-controls input[type="search"]');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const search = [], searchCalls = [];
    for (const term of stored > 0 ? ["Company 1", "Company 12", "Company 123", "Company 45", "Data", "Data Analyst 4", "Remote"] : []) {
      const before = rowsKey();
      t0 = performance.now();
      setter.call(input, term);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      await until(() => rowsKey() !== before, 3000);
      await frames();
      search.push(performance.now() - t0);
      searchCalls.push(await timedList({ view: "matches", sort: "score", search: term, limit: 25, offset: 0 }));
      await sleep(300);
    }
    out.searchMs = median(search);
    out.searchCallMs = median(searchCalls);
    out.searchAll = search;
    setter.call(input, "");
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await sleep(600);

    const pages = [];
    for (let p = 0; p < 20; p++) {
      const buttons = document.querySelectorAll(".pager button");
      const next = buttons[buttons.length - 1];
      if (!next || next.disabled) break;
      const before = rowsKey();
      t0 = performance.now();
      next.click();
      await until(() => rowsKey() !== before, 3000);
      await frames();
      pages.push(performance.now() - t0);
    }
    out.pages = pages.length;
    out.pageMs = median(pages);
    await shot("paged");
    await sleep(1500);
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// Removes a launch's copy of the store. The web view's processes may still
// be writing their storage in it for a moment after the program ended.
void removeCopy(const std::string& config) {
  std::error_code ec;
  for (int i = 0; i < 100; ++i) {
    fs::remove_all(config, ec);
    if (!ec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "could not remove %s: %s\n", config.c_str(), ec.message().c_str());
}

int64_t monotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void BM_ColdStartAndJobs(benchmark::State& state) {
  auto root = base::TempDir::Make("app-bench");
  must(root.has_value(), "temp dir");
  const int64_t jobs = state.range(0);
  std::string filled = filledConfig(root->path(), jobs);
  std::string script = root->Join("bench.js");
  must(base::WriteFileAtomic(script, kScript).has_value(), "script");
  Json seen;
  double first_paint = 0;
  rssSample first, paged;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string config = root->Join(base::Sprintf("run%d", run++));
    fs::copy(filled, config, fs::copy_options::recursive);
    std::string probe = root->Join("probe.txt");
    fs::remove(probe);
    for (const char* n : {"first-page", "paged"}) fs::remove(probe + "." + n + ".png");
    state.ResumeTiming();
    int64_t launched = monotonicNanos();
    pid_t pid = windowtest::StartProgram(
        benchBinary(), {"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=bench",
                          "KESTROVA_WINDOW_PROBE=" + probe, "KESTROVA_WINDOW_PROBE_SCRIPT=" + script,
                          "DBUS_SESSION_BUS_ADDRESS=disabled:"});
    must(pid > 0, "start");
    must(awaitShot(probe, "first-page", 120), "no first page");
    first = sampleRSS(pid);
    keepSmaps(pid, static_cast<int>(jobs), run);
    must(awaitShot(probe, "paged", 300), "no paging");
    paged = sampleRSS(pid);
    int rc = windowtest::WaitProgram(pid, 60);
    must(rc == 0, base::Sprintf("program ended with %d", rc));
    base::Result<std::string> out = base::ReadFile(probe);
    must(out.has_value(), "probe output");
    seen = Json::parse(Json::parse(out->substr(0, out->find('\n'))).get<std::string>());
    size_t at = out->find("first load ");
    int64_t loaded = at == std::string::npos ? 0 : std::stoll(out->substr(at + 11));
    first_paint = loaded > 0 ? static_cast<double>(loaded - launched) / 1e6 : -1;
    removeCopy(config);
    std::fprintf(stderr, "%d jobs, launch %d: first paint %.0f ms; MB after the first page: %s; after paging: %s; page script saw: %s\n",
                 static_cast<int>(jobs), run, first_paint, first.each.c_str(), paged.each.c_str(), seen.dump().c_str());
  }
  if (seen.contains("error")) state.SkipWithError(seen["error"].get<std::string>().c_str());
  state.counters["first_paint_ms"] = first_paint;
  state.counters["jobs_first_ms"] = seen.value("jobsFirstMs", -1.0);
  state.counters["search_ms"] = seen.value("searchMs", -1.0);
  state.counters["search_call_ms"] = seen.value("searchCallMs", -1.0);
  state.counters["jobs_call_ms"] = seen.value("jobsFirstCallMs", -1.0);
  state.counters["page_ms"] = seen.value("pageMs", -1.0);
  state.counters["pages"] = seen.value("pages", 0);
  state.counters["rss_first_mb"] = first.tree_mb;
  state.counters["rss_paged_mb"] = paged.tree_mb;
  state.counters["rss_ui_mb"] = paged.web_mb;
  state.counters["rss_main_first_mb"] = first.main_mb;
  state.counters["cpu_main_first_ms"] = first.main_cpu_ms;
  state.counters["threads_main"] = static_cast<double>(first.main_threads);
}
// The empty store shows what the program costs by itself.
BENCHMARK(BM_ColdStartAndJobs)->Arg(kJobs)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestrova::app
