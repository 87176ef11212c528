/*
 * Checks the batching, caching and stopping of LearnedBoards with a report hook that records what
 * it is given. SyncFixture supplies the store, the hook and a fixed clock; with hold set, the hook
 * blocks until its context ends, which keeps a report running while a test acts. The last cases
 * pass the same object to a pipeline service to check that a run starts the report and that the
 * service's stop ends it.
 */
#include "pipeline/learned_boards_sync.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "base/format.h"
#include "store/job_test_support.h"
#include "store/test_support.h"

namespace kestrova::pipeline {
namespace {

using store::testing::kT0;

// learned is declared last and so destroyed first: its destructor joins the report thread while
// the store, mutex and report list that the hook uses still exist.
struct SyncFixture {
  store::testing::TempStore ts;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::vector<ats::BoardReport>> reports;
  bool hold = false;
  bool released = false;
  base::Status answer = base::Ok();
  LearnedBoards learned{LearnedOptions{
      .Store = ts.store.get(),
      .ReportBoards = [this](const base::Context& ctx,
                             const std::vector<ats::BoardReport>& r) -> base::Status {
        std::unique_lock lock(mu);
        reports.push_back(r);
        cv.notify_all();
        if (hold) {
          // Released before the wait; otherwise waitReports could not take mu again after being
          // notified.
          lock.unlock();
          // Sixty seconds is longer than kReportTimeout, so a held call ends by cancellation or by
          // its deadline and then returns a failure.
          base::Status waited = base::SleepFor(ctx, 60 * base::Second);
          return waited ? answer : waited;
        }
        return answer;
      },
      .Now = [] { return kT0; }}};

  void seed(int n) {
    std::vector<store::LearnedSighting> s;
    for (int i = 0; i < n; ++i) {
      // Zero padding makes text order match number order, b002 before b010, which the expected
      // first slugs rely on.
      s.push_back({jobs::Board{"lever", base::Sprintf("b%03d", i), "Co"}, "Engineer", "Berlin"});
    }
    ASSERT_TRUE(learned.recordLearned(s).has_value());
  }
  void waitReports(size_t n) {
    std::unique_lock lock(mu);
    // The predicate also accepts a report that arrived before the wait began; the time limit turns
    // a missing one into a failure.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return reports.size() >= n; }));
  }
};

TEST(LearnedBoards, ReportsFiftyPerRun) {
  SyncFixture f;
  f.seed(120);
  f.learned.reportLearned(base::Background());
  f.learned.reportLearned(base::Background());
  ASSERT_EQ(f.reports.size(), 2u);
  EXPECT_EQ(f.reports[0].size(), 50u);
  EXPECT_EQ(f.reports[0][0].Slug, "b000");
  EXPECT_EQ(f.reports[1][0].Slug, "b050");
  auto left = store::UnreportedLearnedBoards(*f.ts.store, 100);
  ASSERT_TRUE(left.has_value());
  // 120 seeded boards less two batches of 50 leave 20.
  EXPECT_EQ(left->size(), 20u);

  f.answer = base::Fail(base::Error::New("not signed in"));
  f.learned.reportLearned(base::Background());
  left = store::UnreportedLearnedBoards(*f.ts.store, 100);
  // The refused third report marks nothing, so the same 20 are still unreported.
  EXPECT_EQ(left->size(), 20u);
}

TEST(LearnedBoards, OneReportAtATimeAndStopCancelsIt) {
  SyncFixture f;
  f.seed(3);
  f.hold = true;
  f.learned.startSyncLearned(base::Background());
  // Makes sure the first report is inside the hook before the second start is tried.
  f.waitReports(1);
  f.learned.startSyncLearned(base::Background());  // one runs: none started
  f.learned.StopBackground();
  EXPECT_EQ(f.reports.size(), 1u);
  f.hold = false;
  f.learned.startSyncLearned(base::Background());  // stopped for good
  f.learned.StopBackground();
  EXPECT_EQ(f.reports.size(), 1u);
  auto left = store::UnreportedLearnedBoards(*f.ts.store, 100);
  // The cancelled call returned a failure, so none of the three boards was marked.
  EXPECT_EQ(left->size(), 3u);
}

TEST(LearnedBoards, PicksListIsCachedUntilTheNextRecording) {
  SyncFixture f;
  f.seed(2);
  auto first = f.learned.learnedForPicks();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].Jobs, 1);
  // Seeds b000 and b001 again and adds b002, so the list grows from two to three boards, not to
  // five.
  f.seed(3);
  EXPECT_EQ(f.learned.learnedForPicks().size(), 3u);

  jobs::Job unknown = store::testing::Posting("x");
  unknown.Source = "linkedin";
  unknown.URL = "https://nowhere.test/x";
  std::vector<jobs::Job> none = {unknown};
  // Nothing is learned from this job, since the fixture sets no link reader, and having no
  // sightings is not an error.
  EXPECT_TRUE(f.learned.learnFrom(none).has_value());
  EXPECT_EQ(f.learned.learnedForPicks().size(), 3u);
}

}  // namespace
}  // namespace kestrova::pipeline

#include "pipeline/test_support.h"

namespace kestrova::pipeline {
namespace {

TEST(LearnedBoards, AMainRunStartsTheReport) {
  SyncFixture f;
  f.seed(2);
  testing::Harness h;
  Options o = h.options();
  o.Learned = &f.learned;
  auto s = h.make(o);
  auto run = s->RunPipeline(base::Background());
  ASSERT_TRUE(run.has_value()) << run.error().Message();
  f.waitReports(1);
  // Joins the report thread, so reports can be read below without the mutex.
  f.learned.StopBackground();
  EXPECT_EQ(f.reports.at(0).size(), 2u);
}

TEST(LearnedBoards, TheServicesStopEndsTheReportForGood) {
  SyncFixture f;
  f.seed(2);
  f.hold = true;
  testing::Harness h;
  Options o = h.options();
  o.Learned = &f.learned;
  auto s = h.make(o);
  f.learned.startSyncLearned(base::Background());
  f.waitReports(1);
  s->StopBackground();  // cancels the waiting report and waits for it
  // Changed only after the stop has joined the thread, so the hook cannot be reading it at the
  // same time.
  f.hold = false;
  auto run = s->RunPipeline(base::Background());
  ASSERT_TRUE(run.has_value()) << run.error().Message();
  f.learned.StopBackground();
  EXPECT_EQ(f.reports.size(), 1u);  // the run started no report after the stop
  EXPECT_EQ(store::UnreportedLearnedBoards(*f.ts.store, 100)->size(), 2u);
}

}  // namespace
}  // namespace kestrova::pipeline
