/*
 * Tests PrepareResume against a fake AI and a fake renderer that count their calls. The cases
 * cover both choices, the refusals, two preparations at once and a failed one. The counts prove
 * what the result alone can't: that a default résumé costs no AI call, that a new tailoring does
 * cost one, and that a refused call renders nothing. Where work must overlap, latches fix the
 * order instead of sleeps.
 */
#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "base/files.h"
#include "pipeline/tailor_test_support.h"
#include "store/job_status.h"
#include "store/submission.h"
#include "store/tailored.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::DocHarness;
using testing::kT0;

constexpr std::string_view kPrepJob = "greenhouse:acme:1";

// The name and the posting go in before the Service is made; each test gets its own store and
// starts with the job new.
struct prepFixture {
  DocHarness d;
  std::unique_ptr<Service> s;
  prepFixture() {
    d.h.prof.Basics.Name = "Ana Souza";
    MustUpsert(*d.h.ts, {Posting(kPrepJob)});
    s = d.make();
  }
};

TEST(PrepareResume, DefaultReplacesTheTailoredResumeAndLetter) {
  prepFixture f;
  // Starts from a tailored résumé, so the checks below show it being replaced and not just a first
  // one being written.
  auto [t, err] = f.s->TailorJob(base::Background(), kPrepJob);
  ASSERT_TRUE(err.has_value()) << err.error().Message();
  auto got = f.s->PrepareResume(base::Background(), kPrepJob, "default");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_TRUE(got->Untailored);
  EXPECT_TRUE(got->DefaultChosen);
  EXPECT_EQ(got->CoverLetter, "");
  EXPECT_EQ(got->CoverLetterPDFPath, "");
  // No tailored source may be left behind, or the default résumé would carry content from the
  // earlier tailoring.
  EXPECT_FALSE(got->Source.has_value());
  EXPECT_TRUE(base::Exists(got->PDFPath));
  EXPECT_TRUE(base::Exists(got->DOCXPath));
  auto stored = store::GetTailored(*f.d.h.ts, kPrepJob);
  // Two checks: the read succeeded, and it found a row. The stored row must agree with the
  // returned one.
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_TRUE((*stored)->DefaultChosen);
  EXPECT_EQ((*stored)->CoverLetterPDFPath, "");
  EXPECT_EQ(MustJob(*f.d.h.ts, kPrepJob).Status, store::StatusTailored);  // not changed here
  // The one call is TailorJob's; the default choice went from profile to renderer without the AI.
  EXPECT_EQ(f.d.ai.calls.load(), 1);
  // A chosen default résumé is kept when the job is queued.
  auto kept = f.s->ensureTailored(base::Background(), f.d.h.prof, MustJob(*f.d.h.ts, kPrepJob));
  ASSERT_TRUE(kept.has_value()) << kept.error().Message();
  EXPECT_TRUE(kept->DefaultChosen);
  // Still one: queueing accepted the chosen default and did not tailor over it.
  EXPECT_EQ(f.d.ai.calls.load(), 1);
}

TEST(PrepareResume, TailorAsksTheAIAnew) {
  prepFixture f;
  auto first = f.s->PrepareResume(base::Background(), kPrepJob, "tailor");
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  auto second = f.s->PrepareResume(base::Background(), kPrepJob, "tailor");
  ASSERT_TRUE(second.has_value()) << second.error().Message();
  // Two requests, two calls: the stored result of the first is not reused for the second.
  EXPECT_EQ(f.d.ai.calls.load(), 2);
  EXPECT_FALSE(second->Untailored);
  // TailorJob left the job tailored in the test above, while PrepareResume leaves the status as it
  // was.
  EXPECT_EQ(MustJob(*f.d.h.ts, kPrepJob).Status, store::StatusNew);
}

TEST(PrepareResume, Refusals) {
  prepFixture f;
  auto bad = f.s->PrepareResume(base::Background(), kPrepJob, "both");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "pipeline: invalid resume choice");

  // A recorded submit click refuses whatever the status.
  ASSERT_TRUE(store::MarkSubmitClicked(*f.d.h.ts, kPrepJob, kT0).has_value());
  auto sent = f.s->PrepareResume(base::Background(), kPrepJob, "default");
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().Message(),
            "pipeline: cannot replace a resume for an application already sent or being sent");
  // Removed so that the next refusal can come only from the pending mark.
  ASSERT_TRUE(store::ClearSubmitClicked(*f.d.h.ts, kPrepJob).has_value());

  // The run's tailor stage has the job among its pending candidates.
  f.s->markTailorPending(std::string(kPrepJob), 1);
  auto busy = f.s->PrepareResume(base::Background(), kPrepJob, "default");
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error().Message(), "pipeline: resume preparation is already in progress");
  f.s->markTailorPending(std::string(kPrepJob), -1);
  // The refusals came before any rendering, so the existing documents were not touched.
  EXPECT_EQ(f.d.renderer.resumes.load(), 0);
}

TEST(PrepareResume, ASecondPreparationAndATailoringByHandWaitTheirTurn) {
  prepFixture f;
  // started tells the test that the AI call is under way; release keeps it there until the
  // refusals have been checked.
  std::latch started{1};
  std::latch release{1};
  f.d.ai.answer = [&](const base::Context&, const jobs::Job&)
      -> base::Result<tasks::TailorResumeResponse> {
    // The latch begins at 1 and must not be counted below zero, so this answer serves one call
    // only.
    started.count_down();
    release.wait();
    return testing::Answer();
  };
  auto first = std::async(std::launch::async,
                          [&] { return f.s->PrepareResume(base::Background(), kPrepJob, "tailor"); });
  // From here the first preparation has its marks set, as PrepareResume sets them before it
  // reaches the AI.
  started.wait();
  EXPECT_EQ(f.s->tailorActivity(std::string(kPrepJob)), "tailoring");
  auto second = f.s->PrepareResume(base::Background(), kPrepJob, "default");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().Message(), "pipeline: resume preparation is already in progress");
  EXPECT_TRUE(base::Is(second.error(), ErrPrepInProgress));
  // TailorJob returns a pair with its status second; it must fail with the same error as
  // PrepareResume.
  auto by_hand = f.s->TailorJob(base::Background(), kPrepJob);
  ASSERT_FALSE(by_hand.second.has_value());
  EXPECT_EQ(by_hand.second.error().Message(), "pipeline: resume preparation is already in progress");
  EXPECT_TRUE(base::Is(by_hand.second.error(), ErrPrepInProgress));
  // Has to come before first.get(), which waits for the held call to finish.
  release.count_down();
  ASSERT_TRUE(first.get().has_value());
  // Neither refused request reached the AI.
  EXPECT_EQ(f.d.ai.calls.load(), 1);
}

TEST(PrepareResume, AFailedPreparationLeavesNoMark) {
  prepFixture f;
  f.d.renderer.failResume = base::Error::New("printer gone");
  auto got = f.s->PrepareResume(base::Background(), kPrepJob, "default");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "render resume greenhouse:acme:1: printer gone");
  // Both marks must go on the failure path too, or the job would refuse preparation from then on.
  EXPECT_FALSE(f.s->preparingForReview(std::string(kPrepJob)));
  EXPECT_EQ(f.s->tailorActivity(std::string(kPrepJob)), "");
  EXPECT_EQ(MustJob(*f.d.h.ts, kPrepJob).Status, store::StatusNew);
}

}  // namespace
}  // namespace kestrova::pipeline
