// A dry run of the engine's three-step fixture form through the applier,
// from Apply to its record, on a warm apply browser (started and used once
// before the timing). The goal is under 10 s a run; run by hand:
//   build-bench/src/app/applier/app_applier_bench (an optimised build: see the README)
// Where the time goes on this form: the typing pace (about 100 keys and six
// fields) takes about 7 s on average, and the fixed waits of the walk (two
// page settles a step, of at least three listings 300 ms apart, and two
// polls of every step change) at least 4.8 s more, so a run takes about
// 12 s before the browser does any work. BENCH_FAST=1 drops the pace: what
// is left is those waits and the browser's own work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/applier/browser_applier.h"
#include "base/files.h"
#include "base/format.h"
#include "platform/testserver/server.h"

namespace kestrova::app {
namespace {

void BM_DryRunThreeSteps(benchmark::State& state) {
  auto srv = testserver::Server::Start();
  auto form = base::ReadFile(std::string(KESTROVA_FORMS) + "/three_steps.html");
  if (!srv || !form) {
    state.SkipWithError("no fixture site");
    return;
  }
  (*srv)->Reply("GET", "/apply", testserver::Reply::HTML(200, *form));
  base::TempDir dir = *base::TempDir::Make("applier-bench");
  browserApplier a(dir.Join("apply-profile"));
  a.Headless = true;
  a.ExtraSwitches = {{"host-resolver-rules", "MAP * 127.0.0.1"}, {"password-store", "basic"}};
  // BENCH_FAST=1: without the typing pace, to see what the rest costs.
  if (std::getenv("BENCH_FAST") != nullptr) {
    a.Pace = apply::Pace{base::Millisecond, 2 * base::Millisecond, base::Millisecond, 2 * base::Millisecond};
  }
  jobs::Job job;
  job.ID = "bench";
  job.ApplyURL = base::Sprintf("http://jobs.test:%d/apply", (*srv)->port());
  pipeline::ApplicantFiles files;
  files.Profile.Basics.Name = "Maria da Silva";
  files.Profile.Basics.Email = "maria@example.com";
  files.Profile.Basics.Phone = "+55 11 91234-5678";
  files.Profile.Basics.Location = "São Paulo - SP, Brazil";
  files.Answer = [](const base::Context&, tasks::AnswerQuestionRequest) -> base::Result<tasks::AnswerQuestionResponse> {
    return tasks::AnswerQuestionResponse{.Answer = "I enjoy helping customers solve problems."};
  };
  if (pipeline::ApplyAttempt warm = a.Apply(base::Background(), job, files, "dry_run"); warm.err) {
    state.SkipWithError(warm.err->Message().c_str());
    return;
  }
  // BENCH_TRACE=1: the run's progress stages with their times.
  auto t0 = std::chrono::steady_clock::now();
  files.Progress = [&](std::string_view st, std::string_view m) {
    if (std::getenv("BENCH_TRACE") == nullptr) return;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "%6lld %s %s\n", static_cast<long long>(ms), std::string(st).c_str(), std::string(m).c_str());
  };
  for (auto _ : state) {
    t0 = std::chrono::steady_clock::now();
    pipeline::ApplyAttempt got = a.Apply(base::Background(), job, files, "dry_run");
    if (got.err) {
      state.SkipWithError(got.err->Message().c_str());
      break;
    }
    benchmark::DoNotOptimize(got.run.Fields.size());
  }
  a.Close();
}
BENCHMARK(BM_DryRunThreeSteps)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace kestrova::app
