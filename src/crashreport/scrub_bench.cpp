// Scrubbing runs on every line the process logs and on every report: its
// cost per byte must stay flat as texts grow (linear-time patterns), for
// plain log lines and for lines full of things to redact.
#include <benchmark/benchmark.h>

#include <string>

#include "crashreport/fingerprint.h"
#include "crashreport/scrub.h"

namespace kestrova::crashreport {
namespace {

const std::string kPlain =
    "2026/01/02 03:04:05 pipeline: scored 42 jobs for board greenhouse:acme in 1.2s ";
const std::string kDirty =
    "2026/01/02 03:04:05 GET https://u:p@boards.example/v1/jobs?token=abc#x failed for "
    "maria@example.com.br password=hunter2 /home/maria/cv.pdf 529.982.247-25 "
    "Bearer abcdef0123456789 ";

std::string Repeat(const std::string& unit, int64_t bytes) {
  std::string out;
  while (static_cast<int64_t>(out.size()) < bytes) out += unit;
  out.resize(static_cast<size_t>(bytes));
  return out;
}

void BM_ScrubPlain(benchmark::State& state) {
  std::string text = Repeat(kPlain, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Scrub(text, {}));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScrubPlain)->Arg(120)->Arg(1024)->Arg(64 << 10)->Arg(128 << 10);

void BM_ScrubDirty(benchmark::State& state) {
  std::string text = Repeat(kDirty, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Scrub(text, {}));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScrubDirty)->Arg(120)->Arg(1024)->Arg(64 << 10)->Arg(128 << 10);

// A report's scrub with the profile's literals (each compiled per call).
void BM_ScrubWithLiterals(benchmark::State& state) {
  std::string text = Repeat(kDirty, state.range(0));
  const std::vector<std::string> literals = {"Maria Souza", "Maria", "Souza", "+55 11 98765-4321",
                                             "5511987654321", "São Paulo",
                                             "https://maria.example/portfolio",
                                             "maria.example/portfolio"};
  for (auto _ : state) benchmark::DoNotOptimize(Scrub(text, literals));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScrubWithLiterals)->Arg(1024)->Arg(128 << 10);

void BM_FingerprintPanic(benchmark::State& state) {
  std::string stack = "thread 1 [running]:\n";
  for (int i = 0; i < 40; ++i) {
    stack += "kestrova::pipeline::Step" + std::to_string(i) + "(int)\n\t/src/p.cpp:1\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(Fingerprint("panic", "boom 42", stack));
}
BENCHMARK(BM_FingerprintPanic);

}  // namespace
}  // namespace kestrova::crashreport
