#include "pipeline/backend_wiring.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "auth/session.h"
#include "pipeline/discovery_stage.h"
#include "pipeline/run.h"
#include "pipeline/test_support.h"
#include "platform/testserver/server.h"
#include "store/board_knowledge.h"
#include "store/triage.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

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

// Postings from searches, aggregators, LinkedIn and the user's own hand
// teach the boards their links point to. The recording runs under the
// run's pick lock, so it reads the title classes from the store alone and
// never waits on the backend.
TEST(WiredLearnedBoards, LinksTeachBoardsWithoutAskingTheBackend) {
  Harness h;
  auto srv = testserver::Server::Start();
  ASSERT_TRUE(srv.has_value());
  (*srv)->SetFallback([](const testserver::Request&) { return testserver::Reply::JSON(200, "{}"); });
  auto client = std::make_shared<api::Client>(
      api::ClientOptions{.BaseURL = (*srv)->URL(), .Token = "test-key"});
  Options o = h.options();
  auto wiring = wireBackend(o, client, base::Background());
  auto s = h.make(o);
  wiring->svc = s.get();
  ASSERT_TRUE(store::SaveTitleClasses(*h.ts.store, {{"Data Engineer", {.Families = {"data"}}}}, kT0)
                  .has_value());

  auto posting = [](std::string id, std::string source, std::string url, std::string apply,
                    std::string title = "Data Engineer") {
    jobs::Job j = Posting(id, title);
    j.Source = std::move(source);
    j.BoardSlug.clear();
    j.Company = "Acme  Co";
    j.URL = std::move(url);
    j.ApplyURL = std::move(apply);
    return j;
  };
  std::vector<jobs::Job> found = {
      posting("google_jobs:q:1", "google_jobs", "https://www.google.com/search?q=x",
              "https://jobs.lever.co/leverco/5b1f"),
      // A title the store has no class for is not sent to be classified.
      posting("himalayas:x:2", "himalayas", "https://boards.greenhouse.io/ghco/jobs/42", "",
              "Pastry Chef"),
      posting("linkedin:3", "linkedin", "https://www.linkedin.com/jobs/view/3",
              "https://jobs.ashbyhq.com/ashbyco/7d8c6f5e-1111-4222-8333-944455556666"),
      posting("manual:4", "manual", "https://apply.workable.com/workco/j/AB12CD34/", ""),
      posting("manual:5", "manual", "https://careers.example.test/jobs/5", ""),
  };
  ASSERT_TRUE(s->options().Learned->learnFrom(found).has_value());

  auto learned = store::LearnedBoards(*h.ts.store);
  ASSERT_TRUE(learned.has_value());
  std::map<std::string, store::LearnedBoard> byKey;
  for (const store::LearnedBoard& b : *learned) byKey[b.Key()] = b;
  std::vector<std::string> keys;
  for (const auto& [key, b] : byKey) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ashby:ashbyco", "greenhouse:ghco", "lever:leverco",
                                            "workable:workco"}));
  ASSERT_TRUE(byKey.contains("lever:leverco"));
  EXPECT_EQ(byKey["lever:leverco"].Board.Company, "Acme Co");  // the posting's own
  EXPECT_EQ(byKey["lever:leverco"].Families, std::vector<std::string>{"data"});
  EXPECT_EQ((*srv)->Count("*", "/v1/titles/classify"), 0);
}

}  // namespace
}  // namespace kestrova::pipeline
