/*
 * Runs a harness service with a stubbed tailoring step to check how queueing a job for review
 * ends: retried after someone else's cancellation, failed, or refused until forced. The
 * preparation works in the background, so each test calls joinBackground before it reads the
 * stored job or the kick count.
 */
#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "pipeline/tailor_test_support.h"
#include "store/job_status.h"
#include "store/submission.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

constexpr std::string_view kReviewJob = "greenhouse:acme:1";

// The first tailoring waits until its caller's context ends and gives that
// context's error; later ones give `later`.
struct cancelFirstTailoring {
  std::latch started{1};
  std::atomic<int> calls = 0;
  std::optional<base::Error> later;
  base::Result<tasks::TailorResumeResponse> Tailor(const base::Context& ctx) {
    // The post-increment makes only the call that sees 0 block; a test that presets calls to 1
    // goes straight to the outcome below.
    if (calls++ == 0) {
      started.count_down();
      std::mutex mu;
      std::condition_variable cv;
      std::unique_lock lock(mu);
      TRY(base::WaitFor(ctx, lock, cv, [] { return false; }));
    }
    if (later) return base::Fail(*later);
    return testing::Answer();
  }
};

// Member order matters: h refers into d, and s, declared last, is destroyed first, while the
// members its callbacks use through this still exist.
struct reviewFixture {
  testing::DocHarness d;
  Harness& h = d.h;
  cancelFirstTailoring t;
  int kicks = 0;
  std::unique_ptr<Service> s;
  reviewFixture() {
    MustUpsert(*h.ts, {Posting(kReviewJob)});
    Options o = d.options();
    o.Tailor = [this](const base::Context& ctx, const profile::Profile&, const jobs::Job&) {
      return t.Tailor(ctx);
    };
    o.KickAuto = [this] { ++kicks; };
    s = h.make(o);
  }
};

TEST(Review, JoinedFlightCancelledByItsCallerIsRetried) {
  reviewFixture f;
  auto [ctx, cancel] = base::WithCancel(base::Background());
  auto by_hand = std::async(std::launch::async, [&] { return f.s->QueueJob(ctx, kReviewJob); });
  // Holds the review request back until the first tailoring is running, so that it joins that
  // flight instead of starting its own.
  f.t.started.wait();
  ASSERT_TRUE(f.s->QueueForReview(base::Background(), kReviewJob).has_value());
  EXPECT_TRUE(f.s->preparingForReview(std::string(kReviewJob)));
  // Polls for up to 1000 sleeps of 1 ms until the review waits on the flight; cancelling earlier
  // would not exercise the joined case.
  for (int i = 0; i < 1000 && f.s->tailorWaiting(std::string(kReviewJob)) == 0; ++i) {
    ASSERT_TRUE(base::SleepFor(base::Background(), base::Millisecond).has_value());
  }
  ASSERT_EQ(f.s->tailorWaiting(std::string(kReviewJob)), 1);
  cancel();
  auto hand = by_hand.get();
  ASSERT_FALSE(hand.has_value());
  EXPECT_TRUE(base::Is(hand.error(), base::Canceled));
  f.s->joinBackground();
  // The first call is the cancelled one, the second the review's own retry.
  EXPECT_EQ(f.t.calls.load(), 2);
  auto j = MustJob(*f.h.ts, kReviewJob);
  EXPECT_EQ(j.Status, store::StatusQueued);
  EXPECT_EQ(j.FailReason, "");
  EXPECT_FALSE(f.s->preparingForReview(std::string(kReviewJob)));
  EXPECT_EQ(f.kicks, 1);
}

TEST(Review, FailedPreparationMarksTailorFailed) {
  reviewFixture f;
  f.t.calls = 1;  // no blocking first call
  f.t.later = base::Error::New("backend said no");
  ASSERT_TRUE(f.s->QueueForReview(base::Background(), kReviewJob).has_value());
  f.s->joinBackground();
  auto j = MustJob(*f.h.ts, kReviewJob);
  EXPECT_EQ(j.Status, store::StatusTailorFailed);
  EXPECT_EQ(j.FailReason, "tailor greenhouse:acme:1: backend said no");
  EXPECT_EQ(f.kicks, 1);
  EXPECT_EQ(f.s->tailorActivity(std::string(kReviewJob)), "");
}

TEST(Review, ClickedSubmitNeedsForce) {
  reviewFixture f;
  // With later unset, the forced request's tailoring succeeds at once.
  f.t.calls = 1;
  ASSERT_TRUE(store::MarkSubmitClicked(*f.h.ts, kReviewJob, kT0).has_value());
  auto err = f.s->QueueForReview(base::Background(), kReviewJob);
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().Message(),
            "pipeline: job greenhouse:acme:1 may have been sent already — check your email/ATS, "
            "then use Force requeue to allow submitting it again");
  ASSERT_TRUE(f.s->ForceRequeueForReview(base::Background(), kReviewJob).has_value());
  f.s->joinBackground();
  auto j = MustJob(*f.h.ts, kReviewJob);
  EXPECT_EQ(j.Status, store::StatusQueued);
  // Forcing also clears the click mark that caused the refusal.
  EXPECT_FALSE(j.SubmitClickedAt);
}

}  // namespace
}  // namespace kestrova::pipeline
