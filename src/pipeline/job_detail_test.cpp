/*
 * Runs GetJob through a service built by a Harness and checks the page it returns, partly as a
 * struct and partly as JSON text. Jobs, runs, drafts and documents are written straight into the
 * harness's store first, so each case controls what the page has to gather. The cases go from an
 * unknown id, through a page without and then with documents, to descriptions read on demand and
 * lists with nothing in them.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "pipeline/test_support.h"
#include "store/store.h"
#include "store/tailored.h"

namespace kestrova::pipeline {
namespace {

using store::testing::AddRun;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

constexpr std::string_view kDetailJob = "greenhouse:acme:1";

TEST(GetJob, UnknownJobIsTheStoresNotFound) {
  Harness h;
  auto s = h.make();
  auto d = s->GetJob(base::Background(), "greenhouse:acme:404");
  ASSERT_FALSE(d.has_value());
  // The store's error has to come through GetJob in a form base::Is still recognises, so callers
  // can tell a missing job from a failed read.
  EXPECT_TRUE(base::Is(d.error(), store::ErrNotFound)) << d.error().Message();
}

TEST(GetJob, PostingDocumentsAndRunsNewestFirst) {
  Harness h;
  jobs::Job p = Posting(kDetailJob);
  p.DescriptionText = "Build things.";
  p.Department = "Platform";
  p.EmploymentType = "Full-time";
  MustUpsert(*h.ts, {p});
  // The runs are added oldest first, one and two hours after kT0, so a page that kept the order of
  // insertion would fail the check on ApplyRuns[0].
  AddRun(*h.ts, kDetailJob, "dry_run", kT0.Add(base::Hour));
  AddRun(*h.ts, kDetailJob, "dry_run", kT0.Add(2 * base::Hour), "site closed");
  auto s = h.make();

  auto bare = s->GetJob(base::Background(), kDetailJob);
  ASSERT_TRUE(bare.has_value()) << bare.error().Message();
  EXPECT_EQ(bare->View.ID, kDetailJob);
  EXPECT_EQ(bare->DescriptionText, "Build things.");
  EXPECT_EQ(bare->Department, "Platform");
  EXPECT_EQ(bare->EmploymentType, "Full-time");
  EXPECT_FALSE(bare->Tailored.has_value());
  EXPECT_FALSE(bare->TailorRenderPending);
  ASSERT_EQ(bare->ApplyRuns.size(), 2u);
  EXPECT_EQ(bare->ApplyRuns[0].Error, "site closed");  // the later run first
  std::string json = base::json::Marshal(*bare).value();
  // A job without documents must carry the key with null; leaving the key out would fail here.
  EXPECT_NE(json.find("\"tailored\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"applyRuns\":["), std::string::npos) << json;

  store::TailorDraft draft{.CoverLetter = "Dear team", .CreatedAt = kT0};
  ASSERT_TRUE(store::SaveTailorDraft(*h.ts, kDetailJob, draft).has_value());
  store::Tailored t{.CoverLetter = "Dear team", .PDFPath = "/x/resume.pdf", .CreatedAt = kT0};
  // Storing the documents does not clear the draft: with both saved, the page below shows the
  // documents and still has TailorRenderPending set.
  ASSERT_TRUE(store::SaveTailored(*h.ts, kDetailJob, t).has_value());
  auto full = s->GetJob(base::Background(), kDetailJob);
  ASSERT_TRUE(full.has_value()) << full.error().Message();
  EXPECT_TRUE(full->TailorRenderPending);
  ASSERT_TRUE(full->Tailored.has_value());
  EXPECT_EQ(full->Tailored->PDFPath, "/x/resume.pdf");
  EXPECT_TRUE(full->View.HasTailored);
}

TEST(GetJob, APendingDescriptionIsReadForThePage) {
  Harness h;
  jobs::Job p = Posting("workday:acme:7");
  p.DescriptionText = "";
  p.DetailsPending = true;
  jobs::Job q = Posting("workday:acme:8");
  q.DescriptionText = "";
  q.DetailsPending = true;
  MustUpsert(*h.ts, {p, q});
  Options o = h.options();
  // One hook serves both jobs: it fills in workday:acme:7 and fails for workday:acme:8, so the two
  // outcomes differ by job id alone.
  o.EnsureDetails = testing::pendingReader(*h.ts, kT0, [](jobs::Job& job) -> base::Status {
    if (job.ID == "workday:acme:8") return base::Fail(base::Error::New("board down"));
    job.DescriptionText = "Run the ledger.";
    job.Department = "Finance";
    return base::Ok();
  });
  auto s = h.make(o);
  auto read = s->GetJob(base::Background(), "workday:acme:7");
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  EXPECT_EQ(read->DescriptionText, "Run the ledger.");
  EXPECT_EQ(read->Department, "Finance");
  // A read that fails leaves the page as stored.
  auto unread = s->GetJob(base::Background(), "workday:acme:8");
  ASSERT_TRUE(unread.has_value()) << unread.error().Message();
  EXPECT_EQ(unread->DescriptionText, "");
  EXPECT_EQ(unread->View.ID, "workday:acme:8");
}

TEST(GetJob, EmptyListsAreArrays) {
  Harness h;
  MustUpsert(*h.ts, {Posting(kDetailJob)});
  auto s = h.make();
  auto d = s->GetJob(base::Background(), kDetailJob);
  ASSERT_TRUE(d.has_value());
  std::string json = base::json::Marshal(*d).value();
  // Each search string holds the key and both brackets, so null, a missing key or a list with
  // entries all fail.
  for (std::string_view key : {"\"applyRuns\":[]", "\"translations\":[]", "\"pendingLanguages\":[]"}) {
    EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
  }
}

}  // namespace
}  // namespace kestrova::pipeline
