/*
 * Tests when reasons are offered, delivered and refused, through a real Service over a test store
 * and a fake brain. The fake counts its calls and can be held in the middle of an answer, which
 * lets a test act while a request is certainly running. Assertions look at the stored record, the
 * in-memory request state and the call count together, since a request that is refused still
 * returns Ok. The last test drives the state map alone.
 */
#include "pipeline/reasons.h"

#include <gtest/gtest.h>

#include <thread>

#include "pipeline/brain.h"
#include "pipeline/service.h"
#include "pipeline/test_support.h"
#include "store/job_status.h"
#include "store/triage.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;

// A brain whose reasons answer waits until released, counting calls.
struct ReasonsBrain final : testing::quietBrain {
  // Guards the flags and the count while a request runs on another thread; cv signals both ways,
  // arrival to the test and release to the brain.
  std::mutex mu;
  std::condition_variable cv;
  // False by default, so the wait in JobReasons returns at once unless a test asks for the hold.
  bool hold = false;
  bool arrived = false;
  int calls = 0;
  // Holds one concern the job may already have and one new, so a merge that duplicates or drops
  // either shows up.
  base::Result<tasks::JobReasonsResponse> answer =
      tasks::JobReasonsResponse{.Reasons = {"fit"}, .Concerns = {"old", "new"}};
  base::Result<tasks::JobReasonsResponse> JobReasons(const base::Context&, const profile::Profile&,
                                                     const jobs::Job&) override {
    std::unique_lock lock(mu);
    ++calls;
    arrived = true;
    cv.notify_all();
    // The wait gives up mu while blocked, which lets the test read arrived and clear hold; hold is
    // read again under the lock on waking.
    cv.wait(lock, [&] { return !hold; });
    return answer;
  }
};

struct ReasonsFixture {
  testing::Harness h;
  std::shared_ptr<ReasonsBrain> brain = std::make_shared<ReasonsBrain>();
  std::unique_ptr<Service> s;
  ReasonsFixture() {
    // The brain goes into the options before the Service is made, and the fixture keeps its own
    // pointer to steer it and read its count.
    Options o = h.options();
    o.Brain = brain;
    s = h.make(o);
  }
  store::Store& st() { return *h.ts.store; }
  // A stored job with a score and the given reasons, concerns and marker.
  void scored(std::string_view id, std::vector<std::string> reasons,
              std::vector<std::string> concerns, bool pending) {
    MustUpsert(st(), {Posting(id)});
    ASSERT_TRUE(store::SetScore(st(), id,
                                store::Scored{.Score = 70, .Reasons = std::move(reasons),
                                              .Concerns = std::move(concerns)},
                                "scored", "")
                    .has_value());
    // Written after the score, so the marker has the value the case asks for whatever SetScore did
    // to it.
    ASSERT_TRUE(store::SetReasonsPending(st(), id, pending).has_value());
  }
  store::JobRecord job(std::string_view id) { return MustJob(st(), id); }
};

TEST(Reasons, WhoOffersReasons) {
  struct Case {
    std::string name;
    std::vector<std::string> reasons, concerns;
    bool pending, want;
  };
  // Columns are reasons, concerns, marker, expected offer. The second and fourth rows differ in
  // the marker alone, which shows that it outweighs stored concerns.
  const std::vector<Case> cases = {
      {"scored in full", {"r"}, {}, false, false},
      {"concerns, no marker", {}, {"c"}, false, false},
      {"nothing, no marker", {}, {}, false, true},
      {"marker with concerns", {}, {"c"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReasonsFixture f;
    f.scored("a", c.reasons, c.concerns, c.pending);
    EXPECT_EQ(f.s->canRequestReasons(f.job("a")), c.want);
  }
  ReasonsFixture f;
  MustUpsert(f.st(), {Posting("unscored")});
  // Without a score there is nothing to explain, so needsReasons stops at its first check.
  EXPECT_FALSE(f.s->canRequestReasons(f.job("unscored")));
}

TEST(Reasons, DeliveredOnceWithConcernsMergedAndNotOfferedAgain) {
  ReasonsFixture f;
  f.scored("a", {}, {"old"}, true);
  ASSERT_TRUE(f.s->RequestJobReasons(base::Background(), "a").has_value());
  store::JobRecord rec = f.job("a");
  EXPECT_EQ(rec.Reasons, (std::vector<std::string>{"fit"}));
  EXPECT_EQ(rec.Concerns, (std::vector<std::string>{"old", "new"}));
  // A failed read becomes true and fails the check, so it can't pass for a cleared marker.
  EXPECT_FALSE(store::ReasonsPending(f.st(), "a").value_or(true));
  EXPECT_EQ(f.h.eventsNamed("jobs:changed").size(), 1u);

  // Even an answer without reasons ends the offer for this process.
  f.scored("b", {}, {}, true);
  f.brain->answer = tasks::JobReasonsResponse{};
  ASSERT_TRUE(f.s->RequestJobReasons(base::Background(), "b").has_value());
  EXPECT_FALSE(f.s->canRequestReasons(f.job("b")));
  ASSERT_TRUE(f.s->RequestJobReasons(base::Background(), "b").has_value());
  // One call for "a" and one for "b": the second request for "b" returned Ok without reaching the
  // brain.
  EXPECT_EQ(f.brain->calls, 2);
}

TEST(Reasons, AFailureLeavesTheOfferOpen) {
  ReasonsFixture f;
  f.scored("a", {}, {}, true);
  f.brain->answer = base::Fail(base::Error::New("backend down"));
  auto st = f.s->RequestJobReasons(base::Background(), "a");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "backend down");
  // The claim began from none and finish was never changed, so the entry is erased again.
  EXPECT_EQ(f.s->requests().scoreRequestState("a"), reasonState::none);
  EXPECT_TRUE(f.s->canRequestReasons(f.job("a")));
  // A job that can't be loaded gives an error, unlike a refused request, which gives Ok.
  EXPECT_FALSE(f.s->RequestJobReasons(base::Background(), "missing").has_value());
}

TEST(Reasons, TwoRequestsAtOnceCallTheAIOnce) {
  ReasonsFixture f;
  f.scored("a", {}, {}, true);
  f.brain->hold = true;
  base::Status first = base::Ok();
  std::jthread t([&] { first = f.s->RequestJobReasons(base::Background(), "a"); });
  {
    std::unique_lock lock(f.brain->mu);
    // Waits until the first request is inside the brain and so holds the claim; without this the
    // second could win it and block on hold.
    f.brain->cv.wait(lock, [&] { return f.brain->arrived; });
  }
  EXPECT_TRUE(f.s->RequestJobReasons(base::Background(), "a").has_value());
  // A score on demand is refused meanwhile.
  auto scored = f.s->ScoreJobNow(base::Background(), "a");
  EXPECT_FALSE(scored.has_value());
  {
    std::lock_guard lock(f.brain->mu);
    f.brain->hold = false;
  }
  f.brain->cv.notify_all();
  // Joined before first is read, as the other thread writes it.
  t.join();
  EXPECT_TRUE(first.has_value());
  EXPECT_EQ(f.brain->calls, 1);
}

TEST(RequestStates, StartAndFinish) {
  scoreRequests r;
  EXPECT_EQ(r.startScoreRequest("a", true), std::make_pair(reasonState::none, true));
  EXPECT_EQ(r.startScoreRequest("a", false), std::make_pair(reasonState::running, false));
  r.finishScoreRequest("a", reasonState::done);
  EXPECT_EQ(r.startScoreRequest("a", true), std::make_pair(reasonState::done, false));
  // With refuse_done false a done job may start again, as a new score on demand needs; a running
  // one is refused either way.
  EXPECT_EQ(r.startScoreRequest("a", false), std::make_pair(reasonState::done, true));
  r.finishScoreRequest("a", reasonState::none);
  EXPECT_EQ(r.scoreRequestState("a"), reasonState::none);
}

}  // namespace
}  // namespace kestrova::pipeline
