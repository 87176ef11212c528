// Tailoring 20 queued jobs with an instant AI and a warm browser: the
// documents of all three formats for all of them.
#include <benchmark/benchmark.h>

#include "base/files.h"
#include "base/time.h"
#include "pipeline/service.h"
#include "store/job_records.h"
#include "store/job_status.h"
#include "store/runs_usage.h"

namespace kestrova::pipeline {
namespace {

constexpr int kJobs = 20;

// The same work two ways in one run: one job after another (the ideal's
// unit) and the run's tailoring stage, several jobs at once; the ratio of
// the two is what the stage gains on this machine.
enum class Way { OneAfterAnother, RunStage };

void tailorJobs(benchmark::State& state, Way way) {
  auto dir = base::TempDir::Make("tailor-bench");
  auto st = store::Store::Open(dir->path(), {});
  if (!dir || !st) {
    state.SkipWithError("no store");
    return;
  }
  std::vector<jobs::Job> postings;
  for (int i = 0; i < kJobs; ++i) {
    jobs::Job j;
    j.ID = "greenhouse:acme:" + std::to_string(i);
    j.Source = "greenhouse";
    j.Company = "Acme " + std::to_string(i);
    j.Title = "Engineer";
    j.DescriptionText = "Build things.";
    postings.push_back(j);
  }
  if (!store::UpsertJobs(**st, postings, base::Now())) {
    state.SkipWithError("no jobs");
    return;
  }
  PDFRenderer renderer(base::Background());
  Options o;
  o.Store = st->get();
  o.Renderer = &renderer;
  o.Tailor = [](const base::Context&, const profile::Profile&, const jobs::Job& j)
      -> base::Result<tasks::TailorResumeResponse> {
    tasks::TailorResumeResponse a;
    a.Resume.Name = "Ana Souza";
    a.Resume.Headline = "Backend Engineer";
    a.Resume.Summary = "Builds payment systems.";
    a.Resume.Experience = {{.Company = j.Company, .Title = "Engineer", .Start = "2020-01",
                            .Current = true, .Bullets = {"Cut settlement time by 40%"}}};
    a.Resume.Skills = {"Go", "PostgreSQL"};
    a.CoverLetter = "Dear team,\n\nI would like to join " + j.Company + ".";
    return a;
  };
  auto s = Service::New(o);
  if (!s) {
    state.SkipWithError("no service");
    return;
  }
  profile::Profile p = profile::New();
  // Warm the browser with one document before timing.
  if (!renderer.Resume(base::Background(), resume::FromProfile(p))) {
    state.SkipWithError("no browser");
    return;
  }
  for (auto _ : state) {
    if (way == Way::RunStage) {
      for (const jobs::Job& j : postings) {
        if (!store::SetScore(**st, j.ID, store::Scored{.Score = 90}, store::StatusScored, "")) {
          state.SkipWithError("no score");
          return;
        }
      }
      store::PipelineRun run;
      std::vector<std::string> ids;
      auto listed = (*s)->tailorStage(base::Background(), p, run, kJobs, 0, ids);
      if (!listed || run.Tailored != kJobs) {
        state.SkipWithError("tailoring failed");
        return;
      }
      continue;
    }
    for (const jobs::Job& j : postings) {
      auto rec = store::Job(**st, j.ID);
      if (!rec || !(*s)->tailor(base::Background(), nullptr, p, *rec)) {
        state.SkipWithError("tailoring failed");
        return;
      }
    }
  }
  renderer.Close();
}

void BM_Tailor20JobsOneAfterAnother(benchmark::State& state) {
  tailorJobs(state, Way::OneAfterAnother);
}
void BM_Tailor20Jobs(benchmark::State& state) { tailorJobs(state, Way::RunStage); }
BENCHMARK(BM_Tailor20JobsOneAfterAnother)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Tailor20Jobs)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace kestrova::pipeline
