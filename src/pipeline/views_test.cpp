/*
 * Checks two queries of the pipeline service against jobs in a test store: the addresses a listing
 * shows, and which jobs auto mode may send. Each test fills the harness's store, builds the
 * service with make and then asks it. The second also sets status and score by SQL and changes the
 * approval mode while the service exists.
 */
#include <gtest/gtest.h>

#include "pipeline/test_support.h"
#include "store/tailored.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustExec;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

// The stored address ends at the id; the listed one gains the title in lower case with hyphens, so
// "Analista de Dados" ends up as /analista-de-dados. The job on the other host must come back
// unchanged.
TEST(JobViews, InHireAddressesGetTheTitleSegment) {
  Harness h;
  jobs::Job p = Posting("inhire:acme:1", "Analista de Dados");
  p.Source = "inhire";
  p.URL = "https://acme.inhire.app/vagas/0b8f5c1e-2a4d-4e6f-9a1b-3c5d7e9f0a2b";
  p.ApplyURL = p.URL;
  jobs::Job other = Posting("greenhouse:acme:2");
  other.URL = "https://boards.example/acme/2";
  MustUpsert(*h.ts, {p, other});
  auto s = h.make();
  auto page = s->ListJobs(base::Background(), store::JobFilter{});
  ASSERT_TRUE(page.has_value()) << page.error().Message();
  ASSERT_EQ(page->Items.size(), 2u);
  for (const store::JobView& v : page->Items) {
    if (v.ID == "inhire:acme:1") {
      EXPECT_EQ(v.URL, "https://acme.inhire.app/vagas/0b8f5c1e-2a4d-4e6f-9a1b-3c5d7e9f0a2b/analista-de-dados");
      EXPECT_EQ(v.ApplyURL, v.URL);
    } else {
      EXPECT_EQ(v.URL, "https://boards.example/acme/2");
    }
  }
}

// Auto mode may send a queued job with tailored documents or none yet, never
// one whose documents are the user's own untailored résumé.
TEST(JobViews, AutoEligibleLeavesOutTheUntailoredResume) {
  Harness h;
  h.prof.Automation.ApprovalMode = "auto_above_threshold";
  h.prof.Automation.AutoThreshold = 60;
  MustUpsert(*h.ts, {Posting("greenhouse:a:1"), Posting("greenhouse:a:2"), Posting("greenhouse:a:3"),
                     Posting("greenhouse:a:4")});
  MustExec(*h.ts, "UPDATE jobs SET status = 'queued', score = 80");
  // Has to follow the update of all rows, which would set this score back to 80. Job 4 has no
  // documents, just like job 3, so 50 against a threshold of 60 is what keeps it out.
  MustExec(*h.ts, "UPDATE jobs SET score = 50 WHERE id = 'greenhouse:a:4'");
  ASSERT_TRUE(store::SaveTailored(*h.ts, "greenhouse:a:1", store::Tailored{.CreatedAt = kT0}).has_value());
  ASSERT_TRUE(store::SaveTailored(*h.ts, "greenhouse:a:2",
                                  store::Tailored{.CreatedAt = kT0, .Untailored = true})
                  .has_value());
  Options o = h.options();
  o.CanAutoApply = [](const jobs::Job&) { return true; };
  auto s = h.make(o);
  auto got = s->AutoEligible(base::Background());
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  std::vector<std::string> ids;
  for (const auto& v : *got) ids.push_back(v.ID);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"greenhouse:a:1", "greenhouse:a:3"}));

  // The same service is asked again, so the new mode must take effect without a rebuild.
  h.prof.Automation.ApprovalMode = "review_batch";
  auto none = s->AutoEligible(base::Background());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace kestrova::pipeline
