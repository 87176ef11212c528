// Listing many boards through one client against loopback fake boards that
// answer after a fixed latency. The per-host slots bound how fast this can
// go: the ideal wall time is (requests per host / slots) x latency, and the
// client should come close to it.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "ats/boards/client.h"
#include "platform/testserver/server.h"

namespace kestrova::ats {
namespace {

constexpr int kBoards = 500;
constexpr auto kLatency = std::chrono::milliseconds(50);

void BM_ListBoardsPerHostSlots(benchmark::State& state) {
  const std::vector<std::string> sources = {"greenhouse", "lever", "ashby"};
  std::vector<std::unique_ptr<testserver::Server>> servers;
  auto client = NewClient();
  client->ETags = nullptr;  // every listing is a full answer
  for (const std::string& s : sources) {
    auto srv = testserver::Server::Start();
    if (!srv) {
      state.SkipWithError(srv.error().Message().c_str());
      return;
    }
    testserver::Reply r = testserver::Reply::JSON(
        200, s == "lever" ? "[]" : R"({"jobs":[]})");
    r.delay = base::Duration(kLatency);
    (*srv)->Reply("GET", "/*", r);
    client->BaseURLs[s] = (*srv)->URL();
    servers.push_back(std::move(*srv));
  }
  const int64_t slots = client->perHost();
  // Boards spread evenly: the busiest host has ceil(500 / 3) requests.
  const int64_t per_host = (kBoards + 2) / 3;
  const double ideal_s = static_cast<double>((per_host + slots - 1) / slots) *
                         std::chrono::duration<double>(kLatency).count();
  double ratio = 0;
  for (auto _ : state) {
    std::atomic<int> next{0}, failures{0};
    auto start = std::chrono::steady_clock::now();
    {
      std::vector<std::jthread> workers;
      for (int w = 0; w < 64; ++w) {
        workers.emplace_back([&] {
          for (int i = next++; i < kBoards; i = next++) {
            jobs::Board b{sources[i % 3], "board" + std::to_string(i), ""};
            if (!client->List(base::Background(), b, {})) ++failures;
          }
        });
      }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failures > 0) state.SkipWithError("a listing failed");
    ratio = wall / ideal_s;
    state.SetIterationTime(wall);
  }
  state.counters["ideal_s"] = ideal_s;
  state.counters["ratio_to_ideal"] = ratio;
}
BENCHMARK(BM_ListBoardsPerHostSlots)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrova::ats
