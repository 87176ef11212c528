#include "pipeline/backend_wiring.h"

#include <gtest/gtest.h>

#include <mutex>

#include "auth/session.h"
#include "pipeline/discovery_stage.h"
#include "pipeline/run.h"
#include "pipeline/test_support.h"
#include "store/triage.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;

// Scores every job 77 (or fails with err), counting the quick scores.
struct fakeBrain final : testing::quietBrain, QuickScorer {
  std::mutex mu;
  int quick = 0;
  std::optional<base::Error> err;
  base::Result<tasks::ScoreJobResponse> answer() {
    std::lock_guard lock(mu);
    ++quick;
    if (err) return base::Fail(*err);
    return tasks::ScoreJobResponse{.Score = 77};
  }
  base::Result<tasks::ScoreJobResponse> Score(const base::Context&, const profile::Profile&,
                                              const jobs::Job&) override {
    return answer();
  }
  base::Result<tasks::ScoreJobResponse> ScoreQuick(const base::Context&, const profile::Profile&,
                                                   const jobs::Job&) override {
    return answer();
  }
};

// Keeps every job but the one named "agency".
struct fakeTriager final : Triager {
  std::mutex mu;
  int batches = 0;
  base::Result<std::vector<tasks::TriageResult>> TriageJobs(
      const base::Context&, const tasks::TriageJobsRequest& r) override {
    std::lock_guard lock(mu);
    ++batches;
    std::vector<tasks::TriageResult> out;
    for (const auto& j : r.Jobs) {
      bool agency = j.ID == "agency";
      out.push_back({.ID = j.ID, .Verdict = agency ? "fail" : "pass", .DecidedBy = "ai"});
    }
    return out;
  }
};

struct Wired : ::testing::Test {
  Harness h;
  std::shared_ptr<fakeBrain> brain = std::make_shared<fakeBrain>();
  std::shared_ptr<fakeTriager> triager = std::make_shared<fakeTriager>();
  brainScorer scorer{true};
  std::unique_ptr<Service> s;
  runState rs;
  stageSignals signals;
  Settings settings = defaultSettings();

  void SetUp() override {
    Options o = h.options();
    o.Brain = brain;
    o.Triager = triager;
    o.Scoring = &scorer;
    s = h.make(std::move(o));
    rs.s = s.get();
    rs.cancel = [] {};
    settings.AITriage = true;
    settings.MaxScorePerRun = 5;
    MustUpsert(*h.ts.store, {Posting("dev", "Engineer"), Posting("agency", "Engineer")});
  }
  void screenAll() {
    signals.finish();
    screen(base::Background(), rs, signals, h.prof, settings);
  }
};

TEST_F(Wired, ScreenedJobIsTriagedAndScoredThroughTheBrain) {
  screenAll();
  EXPECT_EQ(triager->batches, 1);
  store::JobRecord dev = MustJob(*h.ts.store, "dev");
  EXPECT_EQ(dev.Status, "scored");
  EXPECT_EQ(dev.Score, 77);
  EXPECT_EQ(MustJob(*h.ts.store, "agency").Status, "filtered");
  EXPECT_EQ(brain->quick, 1);
  EXPECT_EQ(rs.run.Scored, 1);
}

TEST_F(Wired, SignedOutLosesNoJob) {
  brain->err = auth::errNotSignedIn;
  settings.AITriage = false;
  screenAll();
  // The first job tells the run nobody is signed in; the second is not
  // asked for.
  EXPECT_EQ(brain->quick, 1);
  for (const char* id : {"dev", "agency"}) {
    store::JobRecord rec = MustJob(*h.ts.store, id);
    EXPECT_EQ(rec.Status, "new") << id;
    EXPECT_FALSE(rec.Score.has_value()) << id;
  }
  EXPECT_EQ(rs.run.Scored, 0);
  EXPECT_EQ(rs.run.Errors,
            std::vector<std::string>{"scoring: not signed in: sign in from Settings → Account (the "
                                     "jobs found stay unscored until you sign in)"});
}

}  // namespace
}  // namespace kestrova::pipeline
