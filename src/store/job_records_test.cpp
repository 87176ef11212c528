#include "store/job_records.h"

#include <gtest/gtest.h>

#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::AddRun;
using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustJob;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

TEST(UpsertJobs, NewPostingsGetDefaultsAndReportedIds) {
  ClockStore cs;
  auto ids = UpsertJobs(cs.s(), std::vector<jobs::Job>{Posting("g:a:1"), Posting("g:a:2")}, kT0);
  ASSERT_TRUE(ids.has_value()) << ids.error().Message();
  EXPECT_EQ(*ids, (std::vector<std::string>{"g:a:1", "g:a:2"}));
  JobRecord r = MustJob(cs.s(), "g:a:1");
  EXPECT_EQ(r.Status, "new");
  EXPECT_FALSE(r.Score.has_value());
  EXPECT_TRUE(r.Reasons.empty());
  EXPECT_EQ(r.FirstSeenAt, kT0);
  EXPECT_EQ(r.UpdatedAt, kT0);
  EXPECT_EQ(r.Job, Posting("g:a:1"));
  EXPECT_EQ(One(cs.s(), "SELECT relevance || '/' || posted_at || '/' || dedupe_key FROM jobs "
                        "WHERE id = 'g:a:1'"),
            "-1/2024-05-01T10:00:00.000000000Z/acme|engineer|remote|");
}

TEST(UpsertJobs, EmptyListTouchesNothing) {
  ClockStore cs;
  auto ids = UpsertJobs(cs.s(), {}, kT0);
  ASSERT_TRUE(ids.has_value());
  EXPECT_TRUE(ids->empty());
}

TEST(UpsertJobs, SummaryListingNeverReplacesStoredDetails) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("g:a:1", "Engineer")});
  jobs::Job summary = Posting("g:a:1", "Senior Engineer");
  summary.DetailsPending = true;
  summary.PostedAt = kT0.Add(base::Hour);
  base::Time later = kT0.Add(2 * base::Hour);
  auto ids = UpsertJobs(cs.s(), std::vector<jobs::Job>{summary}, later);
  ASSERT_TRUE(ids.has_value());
  EXPECT_TRUE(ids->empty());
  JobRecord r = MustJob(cs.s(), "g:a:1");
  EXPECT_EQ(r.Job.Title, "Engineer");
  EXPECT_FALSE(r.Job.DetailsPending);
  EXPECT_EQ(r.UpdatedAt, later);
  EXPECT_EQ(r.FirstSeenAt, kT0);
  EXPECT_EQ(One(cs.s(), "SELECT posted_at || details_pending || dedupe_key FROM jobs"),
            "2024-05-01T10:00:00.000000000Z0acme|engineer|remote|");

  // A posting with details replaces whatever was stored.
  jobs::Job full = Posting("g:a:1", "Staff Engineer");
  MustUpsert(cs.s(), {full}, later);
  EXPECT_EQ(MustJob(cs.s(), "g:a:1").Job.Title, "Staff Engineer");
}

TEST(UpsertJobs, PendingPostingIsReplacedByAnotherPendingOne) {
  ClockStore cs;
  jobs::Job a = Posting("linkedin:1", "One");
  a.DetailsPending = true;
  MustUpsert(cs.s(), {a});
  a.Title = "Two";
  MustUpsert(cs.s(), {a});
  EXPECT_EQ(MustJob(cs.s(), "linkedin:1").Job.Title, "Two");
}

TEST(UpsertJobs, SamePostingTwiceInOneCallIsOneRowAndOneId) {
  ClockStore cs;
  auto ids = UpsertJobs(cs.s(),
                        std::vector<jobs::Job>{Posting("g:a:1", "First"), Posting("g:a:1", "Second")},
                        kT0);
  ASSERT_TRUE(ids.has_value()) << ids.error().Message();
  EXPECT_EQ(*ids, std::vector<std::string>{"g:a:1"});
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM jobs"), "1");
  EXPECT_EQ(MustJob(cs.s(), "g:a:1").Job.Title, "Second");
}

TEST(UpsertJobs, ManyPostingsReturnEveryNewIdInInputOrder) {
  ClockStore cs;
  std::vector<jobs::Job> first;
  for (int i = 0; i < 700; i += 2) first.push_back(Posting(base::Sprintf("g:a:%04d", i)));
  MustUpsert(cs.s(), first);
  std::vector<jobs::Job> all;
  std::vector<std::string> want;
  for (int i = 1199; i >= 0; --i) {
    std::string id = base::Sprintf("g:a:%04d", i);
    all.push_back(Posting(id));
    if (i >= 700 || i % 2 == 1) want.push_back(id);
  }
  auto ids = UpsertJobs(cs.s(), all, kT0);
  ASSERT_TRUE(ids.has_value()) << ids.error().Message();
  EXPECT_EQ(*ids, want);
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM jobs"), "1200");
}

TEST(UpsertJobs, RefetchKeepsPipelineState) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("g:a:1")});
  MustExec(cs.s(),
           "UPDATE jobs SET status = 'scored', score = 77, reasons = '[\"fit\"]', "
           "submit_clicked_at = ?, relevance = 40 WHERE id = 'g:a:1'",
           {ts(kT0)});
  MustUpsert(cs.s(), {Posting("g:a:1", "Renamed")}, kT0.Add(base::Hour));
  JobRecord r = MustJob(cs.s(), "g:a:1");
  EXPECT_EQ(r.Status, "scored");
  EXPECT_EQ(r.Score, 77);
  EXPECT_EQ(r.Reasons, std::vector<std::string>{"fit"});
  EXPECT_EQ(r.FirstSeenAt, kT0);
  EXPECT_EQ(r.SubmitClickedAt, kT0);
  EXPECT_EQ(r.Job.Title, "Renamed");
  EXPECT_EQ(One(cs.s(), "SELECT relevance FROM jobs"), "40");
}

TEST(UpsertJobs, GupyDescriptionsAreStoredAsPlainText) {
  ClockStore cs;
  jobs::Job gupy = Posting("gupy:acme:1");
  gupy.Source = "gupy";
  gupy.DescriptionText = "&lt;p&gt;Hello &amp;amp; welcome&lt;/p&gt;";
  jobs::Job capital = gupy;
  capital.ID = "gupy:acme:2";
  capital.Source = "Gupy";
  MustUpsert(cs.s(), {gupy, capital});
  EXPECT_EQ(MustJob(cs.s(), "gupy:acme:1").Job.DescriptionText, "Hello & welcome");
  EXPECT_EQ(MustJob(cs.s(), "gupy:acme:2").Job.DescriptionText, gupy.DescriptionText);
}

TEST(UpsertJobs, LinkedInFlagIgnoresCaseOfThePrefix) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("LinkedIn:1"), Posting("LINKEDIN:2"), Posting("linkedin"),
                      Posting("g:linkedin:3")});
  EXPECT_EQ(testing::Column(cs.s(), "SELECT id || '=' || is_linkedin FROM jobs ORDER BY id"),
            (std::vector<std::string>{"LINKEDIN:2=1", "LinkedIn:1=1", "g:linkedin:3=0",
                                      "linkedin=0"}));
}

TEST(UpsertJobs, FailedInsertStoresNothing) {
  ClockStore cs;
  // A trigger makes the third row fail: the whole call must roll back.
  MustExec(cs.s(),
           "CREATE TRIGGER refuse BEFORE INSERT ON jobs WHEN NEW.id = 'g:a:3' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto ids = UpsertJobs(cs.s(),
                        std::vector<jobs::Job>{Posting("g:a:1"), Posting("g:a:2"), Posting("g:a:3")},
                        kT0);
  ASSERT_FALSE(ids.has_value());
  EXPECT_EQ(ids.error().Message(), "refused");
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM jobs"), "0");
}

TEST(Job, MissingJobWrapsNotFound) {
  ClockStore cs;
  auto r = Job(cs.s(), "nope");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), ErrNotFound));
  EXPECT_EQ(r.error().Message(), "job nope: store: not found");
}

TEST(Job, UnreadableListsAreEmptyAndUnreadablePostingFails) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("g:a:1"), Posting("g:a:2")});
  MustExec(cs.s(), "UPDATE jobs SET reasons = 'not json', concerns = 'null' WHERE id = 'g:a:1'");
  JobRecord r = MustJob(cs.s(), "g:a:1");
  EXPECT_TRUE(r.Reasons.empty());
  EXPECT_TRUE(r.Concerns.empty());

  MustExec(cs.s(), "UPDATE jobs SET json = 'not json' WHERE id = 'g:a:2'");
  auto bad = Job(cs.s(), "g:a:2");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Message().starts_with("job g:a:2: ")) << bad.error().Message();
  EXPECT_FALSE(base::Is(bad.error(), ErrNotFound));
}

TEST(InTx, NothingChangedLooksTheJobUp) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("g:a:1")});
  auto none = [](Tx&) -> base::Result<int64_t> { return 0; };
  auto r = inTx(cs.s(), none, "g:a:1");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 0);
  auto missing = inTx(cs.s(), none, "g:a:9");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::Is(missing.error(), ErrNotFound));
  EXPECT_EQ(missing.error().Message(), "job g:a:9: store: not found");

  // A failing function rolls back what it wrote.
  auto failing = inTx(
      cs.s(),
      [](Tx& tx) -> base::Result<int64_t> {
        TRY(tx.Exec("UPDATE jobs SET status = 'queued'"));
        return base::Fail(base::Error::New("boom"));
      },
      "g:a:1");
  ASSERT_FALSE(failing.has_value());
  EXPECT_EQ(MustJob(cs.s(), "g:a:1").Status, "new");
}

TEST(JobRecord, LatestRunSkipsCancelledRuns) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("g:a:1"), Posting("g:a:2"), Posting("g:a:3")});
  AddRun(cs.s(), "g:a:1", "dry_run", kT0);
  AddRun(cs.s(), "g:a:1", "submit", kT0, "cancelled");
  AddRun(cs.s(), "g:a:2", "submit", kT0, "cancelled");
  AddRun(cs.s(), "g:a:3", "submit", kT0, "", "[{\"key\":\"x\"}]");
  JobRecord one = MustJob(cs.s(), "g:a:1");
  EXPECT_EQ(one.LastApplyMode, "dry_run");
  EXPECT_TRUE(one.LastApplyOK);
  JobRecord two = MustJob(cs.s(), "g:a:2");
  EXPECT_EQ(two.LastApplyMode, "");
  EXPECT_FALSE(two.LastApplyOK);
  JobRecord three = MustJob(cs.s(), "g:a:3");
  EXPECT_EQ(three.LastApplyMode, "submit");
  EXPECT_FALSE(three.LastApplyOK);
}

TEST(JobRecord, InvalidatedReviewFallsBackToTheEarlierDryRun) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("g:a:1")});
  base::Time early = kT0.Add(base::Hour);
  base::Time late = kT0.Add(2 * base::Hour);
  AddRun(cs.s(), "g:a:1", "dry_run", early);  // run 1, pinned
  AddRun(cs.s(), "g:a:1", "dry_run", late);   // run 2, invalidated
  MustExec(cs.s(),
           "INSERT INTO apply_run_meta (run_id, adapter_id, adapter_version, adapter_digest, "
           "adapter_variant, adapter_policy) VALUES (1, 'a', '1', 'd', 'v', 'p')");
  MustExec(cs.s(), "INSERT INTO apply_run_meta (run_id, review_invalidated_at) VALUES (2, ?)",
           {ts(late)});
  JobRecord r = MustJob(cs.s(), "g:a:1");
  EXPECT_EQ(r.DryRunOKAt, early);
  EXPECT_TRUE(r.DryRunPinned);

  // A newer clean dry run without metadata is the one that decides the pin.
  AddRun(cs.s(), "g:a:1", "dry_run", kT0.Add(3 * base::Hour));
  r = MustJob(cs.s(), "g:a:1");
  EXPECT_EQ(r.DryRunOKAt, kT0.Add(3 * base::Hour));
  EXPECT_FALSE(r.DryRunPinned);
}

TEST(JobRecord, DryRunsWithProblemsAreNotClean) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("g:a:1")});
  AddRun(cs.s(), "g:a:1", "dry_run", kT0, "boom");
  AddRun(cs.s(), "g:a:1", "dry_run", kT0, "", "[\"x\"]");
  AddRun(cs.s(), "g:a:1", "dry_run", kT0, "", "not json");
  AddRun(cs.s(), "g:a:1", "submit", kT0);
  JobRecord r = MustJob(cs.s(), "g:a:1");
  EXPECT_TRUE(r.DryRunOKAt.IsZero());
  EXPECT_FALSE(r.DryRunPinned);
}

TEST(JobRecord, TailoringAndTrackerTimes) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("g:a:1"), Posting("g:a:2")});
  MustExec(cs.s(),
           "INSERT INTO tailored (job_id, resume, cover_letter, pdf_path, docx_path, cl_pdf_path, "
           "created_at) VALUES ('g:a:1', '{}', '', '', '', '', ?)",
           {ts(kT0.Add(base::Minute))});
  MustExec(cs.s(), "INSERT INTO job_vivizev (job_id, vivizev_at, saved_at) VALUES ('g:a:1', ?, ?)",
           {ts(kT0), ts(kT0.Add(base::Second))});
  JobRecord r = MustJob(cs.s(), "g:a:1");
  EXPECT_TRUE(r.HasTailored);
  EXPECT_EQ(r.TailoredAt, kT0.Add(base::Minute));
  EXPECT_EQ(r.VivizevAt, kT0);
  EXPECT_EQ(r.SavedAt, kT0.Add(base::Second));
  JobRecord other = MustJob(cs.s(), "g:a:2");
  EXPECT_FALSE(other.HasTailored);
  EXPECT_TRUE(other.TailoredAt.IsZero());
  EXPECT_TRUE(other.VivizevAt.IsZero());
  EXPECT_FALSE(other.SubmitClickedAt.has_value());
}

TEST(JobStatuses, TenInOrder) {
  EXPECT_EQ(JobStatuses().size(), 10u);
  EXPECT_EQ(JobStatuses().front(), "new");
  EXPECT_EQ(JobStatuses().back(), "tailor_failed");
  EXPECT_TRUE(IsJobStatus("applying"));
  EXPECT_FALSE(IsJobStatus("Applied"));
}

}  // namespace
}  // namespace kestrova::store
