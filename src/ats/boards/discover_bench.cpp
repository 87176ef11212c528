// DiscoverStream over 5,000 boards on 400 hosts with a fake fetcher, so that
// only the scheduler is measured.
//
// BM_DiscoverSleeping: each fetch sleeps 20 ms. With room for every host at
// once (total limit = hosts x per-host limit) the per-host limit alone bounds
// the run: the ideal wall time is the largest host's ceil(boards / 2) x 20 ms.
// With the default total of 16 the ideal is ceil(5,000 / 16) x 20 ms.
// "ratio" is wall time over that ideal.
//
// BM_DiscoverOverhead: each fetch returns at once; "us_per_board" is the
// scheduler's own cost per board (picking, handing to a reader, handing
// back, reporting).
//
// Each first runs once untimed: the process's first run also starts the
// readers, which later runs reuse; "cold_ms" is that first run's wall time.
//
// BM_ThreadStarts is the reference for the 800-reader run: what starting and
// joining that many threads costs on this machine, with no scheduler at all.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "ats/boards/discover.h"

namespace kestrova::ats {
namespace {

constexpr int64_t kBoards = 5000;
constexpr int64_t kHosts = 400;
constexpr int64_t kPerHost = 2;
constexpr base::Duration kSleep = 20 * base::Millisecond;

std::vector<jobs::Board> makeBoards() {
  std::vector<jobs::Board> boards;
  boards.reserve(kBoards);
  for (int64_t i = 0; i < kBoards; ++i) {
    boards.push_back({"host" + std::to_string(i % kHosts), "board" + std::to_string(i), ""});
  }
  return boards;
}

double idealSeconds(int64_t total) {
  const int64_t largest_host = (kBoards + kHosts - 1) / kHosts;
  const int64_t host_rounds = (largest_host + kPerHost - 1) / kPerHost;
  const int64_t total_rounds = (kBoards + total - 1) / total;
  const double per_round = static_cast<double>(kSleep.Nanoseconds()) / 1e9;
  return static_cast<double>(std::max(host_rounds, total_rounds)) * per_round;
}

void run(benchmark::State& state, const FetchFunc& fetch, int64_t total, double ideal) {
  const std::vector<jobs::Board> boards = makeBoards();
  // The readers are kept from run to run, so only the first run of the
  // process starts them: that run is measured on its own ("cold_ms") and
  // the timed runs are the ones a program that reads boards again makes.
  const auto cold_start = std::chrono::steady_clock::now();
  DiscoverStream(base::Background(), fetch, boards, [](BoardResult r) { benchmark::DoNotOptimize(r); },
                 {.Total = total, .PerHost = kPerHost});
  const double cold = std::chrono::duration<double>(std::chrono::steady_clock::now() - cold_start).count();
  int64_t reported = 0;
  double wall = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    DiscoverStream(base::Background(), fetch, boards, [&](BoardResult r) {
      benchmark::DoNotOptimize(r);
      ++reported;
    }, {.Total = total, .PerHost = kPerHost});
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (reported != kBoards * static_cast<int64_t>(state.iterations())) {
    state.SkipWithError("not every board was reported");
    return;
  }
  const double per_run = wall / static_cast<double>(state.iterations());
  state.counters["boards"] = static_cast<double>(kBoards);
  state.counters["cold_ms"] = cold * 1e3;
  state.counters["wall_ms"] = per_run * 1e3;
  state.counters["us_per_board"] = per_run * 1e6 / static_cast<double>(kBoards);
  if (ideal > 0) {
    state.counters["ideal_ms"] = ideal * 1e3;
    state.counters["ratio"] = per_run / ideal;
    // What the run took beyond the ideal, per board.
    state.counters["overhead_us_per_board"] =
        (per_run - ideal) * 1e6 / static_cast<double>(kBoards);
  }
}

void BM_DiscoverSleeping(benchmark::State& state) {
  const int64_t total = state.range(0);
  FetchFunc fetch = [](const base::Context& ctx,
                       const jobs::Board&) -> base::Result<std::vector<jobs::Job>> {
    TRY(base::SleepFor(ctx, kSleep));
    return std::vector<jobs::Job>{};
  };
  run(state, fetch, total, idealSeconds(total));
}
BENCHMARK(BM_DiscoverSleeping)
    ->Arg(kHosts * kPerHost)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscoverSleeping)->Arg(16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DiscoverOverhead(benchmark::State& state) {
  FetchFunc fetch = [](const base::Context&,
                       const jobs::Board&) -> base::Result<std::vector<jobs::Job>> {
    return std::vector<jobs::Job>{};
  };
  run(state, fetch, state.range(0), 0);
}
BENCHMARK(BM_DiscoverOverhead)
    ->Arg(16)
    ->Arg(kHosts * kPerHost)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ThreadStarts(benchmark::State& state) {
  const int64_t n = state.range(0);
  double wall = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    {
      std::vector<std::jthread> threads;
      threads.reserve(static_cast<size_t>(n));
      for (int64_t i = 0; i < n; ++i) threads.emplace_back([] {});
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["us_per_thread"] =
      wall * 1e6 / static_cast<double>(n) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ThreadStarts)->Arg(kHosts * kPerHost)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrova::ats
