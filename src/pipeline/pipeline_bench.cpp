// A whole run without AI (discovery, store, screening) over a loopback farm
// of greenhouse boards, 40 postings each with 3 KB descriptions, every
// answer held back 50 ms.
//
// BM_FirstRun: a fresh store; "ideal_ms" is the slot-bound time of the
// requests alone (ceil(boards / slots) x 50 ms, slots = the per-host limit,
// since every board lives on 127.0.0.1); "ratio" is wall time over it.
// BM_ReRun: the same farm read again at once with nothing changed;
// "of_first" is its time over the first run's.
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "ats/boards/client.h"
#include "base/files.h"
#include "base/format.h"
#include "pipeline/discoverer.h"
#include "pipeline/service.h"
#include "platform/testserver/server.h"

namespace kestrova::pipeline {
namespace {

constexpr int64_t kPostings = 40;
constexpr base::Duration kLatency = 50 * base::Millisecond;

std::string boardBody(int64_t board) {
  std::string description(3000, 'x');
  for (size_t i = 0; i < description.size(); i += 7) description[i] = ' ';
  std::string out = R"({"jobs":[)";
  for (int64_t i = 0; i < kPostings; ++i) {
    if (i > 0) out += ",";
    out += base::Sprintf(
        R"({"id":%d,"title":"Engineer %d of board %d","absolute_url":"https://jobs.example/%d/%d","content":%q,"updated_at":"2024-04-30T10:00:00Z","location":{"name":"Remote"}})",
        i, i, board, board, i, description);
  }
  return out + "]}";
}

struct Farm {
  std::unique_ptr<testserver::Server> srv;
  std::unique_ptr<ats::Client> client;
  std::unique_ptr<ATSDiscoverer> disc;
  Settings settings = defaultSettings();
  explicit Farm(int64_t boards) {
    srv = std::move(*testserver::Server::Start());
    std::vector<BoardSetting> list;
    for (int64_t b = 0; b < boards; ++b) {
      std::string slug = base::Sprintf("board%d", b);
      srv->Reply("GET", "/v1/boards/" + slug + "/jobs", {.body = boardBody(b), .delay = kLatency});
      list.push_back(BoardSetting{.Source = "greenhouse", .Slug = slug, .Company = slug, .Enabled = true});
    }
    settings.Boards = list;
    settings.MaxScorePerRun = 0;
    client = ats::NewClient();
    client->BaseURLs["greenhouse"] = srv->URL();
    client->PerHost = 8;
    disc = NewATSDiscoverer(client.get(), nullptr);
    disc->Concurrency = 48;
    disc->PerHost = 8;
  }
};

double runOnce(Service& s) {
  auto start = std::chrono::steady_clock::now();
  auto run = s.RunPipeline(base::Background());
  auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
  if (!run) throw std::runtime_error(run.error().Message());
  return took.count();
}

long peakRSSMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

void BM_Run(benchmark::State& state) {
  const int64_t boards = state.range(0);
  Farm farm(boards);
  double first = 0, again = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = base::TempDir::Make("pipeline-bench");
    auto st = store::Store::Open(dir->path(), {});
    Options o;
    o.Store = st->get();
    o.Boards = farm.disc.get();
    o.Profiles = [](const base::Context&) -> base::Result<profile::Profile> { return profile::New(); };
    auto s = std::move(*Service::New(std::move(o)));
    if (!(*st)->SaveSettings(farm.settings)) throw std::runtime_error("settings");
    state.ResumeTiming();
    first = runOnce(*s);
    again = runOnce(*s);
  }
  const double slots = 8;
  const double ideal = std::ceil(static_cast<double>(boards) / slots) * kLatency.Seconds() * 1000;
  state.counters["first_ms"] = first;
  state.counters["ideal_ms"] = ideal;
  state.counters["ratio"] = first / ideal;
  state.counters["rerun_ms"] = again;
  state.counters["of_first"] = again / first;
  state.counters["peak_rss_mb"] = static_cast<double>(peakRSSMB());
}
BENCHMARK(BM_Run)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestrova::pipeline
