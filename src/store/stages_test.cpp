/*
 * Checks the stage log and the application operations against a store holding the jobs a, b and c.
 * Applications are put in place with Apply, which leaves the log empty, and the tests then add
 * stage rows with AddStage or let MoveApplicationStage write them. Results are read back through
 * the functions themselves and, where the tables matter, with plain SQL through One. Times are
 * hours from kT0, so AfterT0(-24 * 7) is one week before it.
 */
#include "store/stages.h"

#include <gtest/gtest.h>

#include "store/applications.h"
#include "store/interviews.h"
#include "store/job_status.h"
#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::AfterT0;
using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustJob;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

// GoogleTest builds a new fixture, with its own ClockStore, for each test, so rows written by one
// test are not carried to the next through this object.
class StagesTest : public ::testing::Test {
 protected:
  void SetUp() override { MustUpsert(s(), {Posting("a"), Posting("b"), Posting("c")}); }
  Store& s() { return cs.s(); }

  // Saves an application with fixed texts, using the one time for both applied and updated. The
  // ASSERT inside ends only this helper, not the calling test, so a failed save is reported and
  // the test runs on.
  void Apply(std::string_view job, std::string_view method = "engine", base::Time at = kT0) {
    Application app;
    app.JobID = job;
    app.Company = "Acme";
    app.Title = "Engineer";
    app.URL = "https://example.test/apply";
    app.AppliedAt = at;
    app.Status = "applied";
    app.Notes = "first notes";
    app.UpdatedAt = at;
    app.Method = method;
    auto r = SaveApplication(s(), app);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
  }
  // Gives the job's log in written order as status/via/from_job_status, joined by commas. The
  // inner query sorts by id before the rows are joined, and COALESCE turns the NULL that
  // group_concat gives for no rows into empty text.
  std::string StageRows(std::string_view job) {
    return One(s(),
               "SELECT COALESCE(group_concat(status || '/' || via || '/' || from_job_status, "
               "','), '') FROM (SELECT * FROM application_stages WHERE job_id = ? ORDER BY id)",
               {job});
  }

  ClockStore cs;
};

TEST_F(StagesTest, MoveToTheSameStatusWritesOnlyGivenNotes) {
  Apply("a");
  auto same = MoveApplicationStage(s(), "a", "applied", std::nullopt, AfterT0(1), "board");
  ASSERT_TRUE(same.has_value()) << same.error().Message();
  EXPECT_FALSE(*same);
  auto app = GetApplication(s(), "a");
  ASSERT_TRUE(app.has_value());
  // The move was stamped AfterT0(1), so a time still at kT0 shows that no update ran.
  EXPECT_EQ(app->UpdatedAt, kT0);
  EXPECT_EQ(app->Notes, "first notes");

  // Same status but with notes: the row is written and its time moves, yet the result stays false
  // because it reports status changes only.
  auto notes = MoveApplicationStage(s(), "a", "applied", std::string("call back"), AfterT0(2), "board");
  ASSERT_TRUE(notes.has_value()) << notes.error().Message();
  EXPECT_FALSE(*notes);
  app = GetApplication(s(), "a");
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(app->Notes, "call back");
  EXPECT_EQ(app->UpdatedAt, AfterT0(2));
  EXPECT_EQ(StageRows("a"), "");

  // Empty notes given clear them.
  ASSERT_TRUE(MoveApplicationStage(s(), "a", "applied", std::string(), AfterT0(3), "").has_value());
  // An empty std::string is a present optional, unlike the std::nullopt of the first call, so it
  // replaces the stored notes.
  EXPECT_EQ(GetApplication(s(), "a")->Notes, "");
}

TEST_F(StagesTest, MoveToAnotherStatusLogsOneStage) {
  Apply("a");
  auto moved = MoveApplicationStage(s(), "a", "replied", std::nullopt, AfterT0(1), "drag");
  ASSERT_TRUE(moved.has_value()) << moved.error().Message();
  EXPECT_TRUE(*moved);
  // The last field is empty because a move logs no from_job_status, hence the trailing slash.
  EXPECT_EQ(StageRows("a"), "replied/drag/");
  auto app = GetApplication(s(), "a");
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(app->Status, "replied");
  EXPECT_EQ(app->Notes, "first notes");
  EXPECT_EQ(app->UpdatedAt, AfterT0(1));
}

TEST_F(StagesTest, MoveRollsBackWhenTheStageCannotBeWritten) {
  Apply("a");
  // The trigger fails the stage insert, which comes after the application's update in the same
  // transaction. The update has therefore already run when the error occurs, and only a rollback
  // can bring the old values back.
  MustExec(s(),
           "CREATE TRIGGER no_stages BEFORE INSERT ON application_stages "
           "BEGIN SELECT RAISE(ABORT, 'stage refused'); END");
  auto moved = MoveApplicationStage(s(), "a", "offer", std::string("new"), AfterT0(1), "");
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().Message(), "stage refused");
  auto app = GetApplication(s(), "a");
  ASSERT_TRUE(app.has_value());
  // Status, notes and time were all changed by the update, so each is checked for its old value.
  EXPECT_EQ(app->Status, "applied");
  EXPECT_EQ(app->Notes, "first notes");
  EXPECT_EQ(app->UpdatedAt, kT0);
}

TEST_F(StagesTest, OperationsOnAJobWithoutAnApplication) {
  auto moved = MoveApplicationStage(s(), "b", "replied", std::nullopt, AfterT0(1), "");
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().Message(), "application b: store: not found");
  EXPECT_TRUE(base::Is(moved.error(), ErrNotFound));

  auto only = SetApplicationStatusOnly(s(), "b", "replied", AfterT0(1));
  ASSERT_FALSE(only.has_value());
  EXPECT_EQ(only.error().Message(), "application b: store: not found");
  EXPECT_TRUE(base::Is(only.error(), ErrNotFound));

  auto app = GetApplication(s(), "b");
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error().Message(), "application b: store: not found");
  EXPECT_TRUE(base::Is(app.error(), ErrNotFound));

  // AddStage looks nothing up first, so the refusal comes from the database's foreign key and
  // carries the engine's text, not the "application b" message of the calls above.
  auto add = AddStage(s(), "b", "applied", AfterT0(1), "", "scored");
  ASSERT_FALSE(add.has_value());
  EXPECT_NE(add.error().Message().find("FOREIGN KEY"), std::string::npos) << add.error().Message();

  // Deleting and reading the first stage treat a missing application as an ordinary empty case,
  // unlike the lookups and updates before them.
  EXPECT_TRUE(DeleteApplication(s(), "b").has_value());
  auto first = FirstStage(s(), "b");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, "");
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM application_stages"), "0");
}

TEST_F(StagesTest, StatusOnlyKeepsNotesAndLogsNothing) {
  Apply("a");
  ASSERT_TRUE(SetApplicationStatusOnly(s(), "a", "ghosted", AfterT0(5)).has_value());
  auto app = GetApplication(s(), "a");
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(app->Status, "ghosted");
  EXPECT_EQ(app->Notes, "first notes");
  EXPECT_EQ(app->UpdatedAt, AfterT0(5));
  // A move to "ghosted" would have left one row here; the status-only call leaves none.
  EXPECT_EQ(StageRows("a"), "");
}

TEST_F(StagesTest, GetApplicationReadsTheRecordedTime) {
  Apply("a", "manual", AfterT0(-48));
  auto app = GetApplication(s(), "a");
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(app->Method, "manual");
  EXPECT_EQ(app->AppliedAt, AfterT0(-48));
  EXPECT_EQ(app->RecordedAt, AfterT0(-48));  // SaveApplication records UpdatedAt
  // Applied and recorded time are equal after the save, so the recorded one is moved to tell which
  // of them GetApplication returns.
  MustExec(s(), "UPDATE application_recorded SET recorded_at = ? WHERE job_id = 'a'",
           {ts(AfterT0(7))});
  EXPECT_EQ(GetApplication(s(), "a")->RecordedAt, AfterT0(7));
  // With the row gone the LEFT JOIN yields NULL and the applied time, 48 hours before kT0, takes
  // its place.
  MustExec(s(), "DELETE FROM application_recorded WHERE job_id = 'a'");
  EXPECT_EQ(GetApplication(s(), "a")->RecordedAt, AfterT0(-48));
}

TEST_F(StagesTest, LatestStageIsTheLastWrittenNotTheLatestTime) {
  Apply("a");
  Apply("b");
  // Row order and time order disagree on purpose: the first row is at +10 hours, the second at +2.
  // Picking by time would give "applied"; picking by highest id gives "interview".
  ASSERT_TRUE(AddStage(s(), "a", "applied", AfterT0(10), "manual", "scored").has_value());
  ASSERT_TRUE(AddStage(s(), "a", "interview", AfterT0(2), "", "").has_value());  // dated back
  ASSERT_TRUE(AddStage(s(), "b", "replied", AfterT0(3), "", "").has_value());

  // c is a stored job without an application and "nope" is no job at all; both must be missing
  // from the result, leaving two entries.
  std::vector<std::string> ids = {"a", "b", "c", "nope"};
  auto latest = LatestStages(s(), ids);
  ASSERT_TRUE(latest.has_value()) << latest.error().Message();
  ASSERT_EQ(latest->size(), 2u);
  EXPECT_EQ(latest->at("a").Status, "interview");
  EXPECT_EQ(latest->at("a").At, AfterT0(2));
  EXPECT_EQ(latest->at("b").Status, "replied");

  auto changed = StageChangedAt(s(), ids);
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(*changed, (std::map<std::string, base::Time>{{"a", AfterT0(2)}, {"b", AfterT0(3)}}));

  auto first = FirstStage(s(), "a");
  ASSERT_TRUE(first.has_value());
  // The lowest id is the other end of the same log, so the first row's "scored" comes back and not
  // the empty text of the second.
  EXPECT_EQ(*first, "scored");

  // The braces make an empty span, so the result is an empty map and not an error.
  auto none = LatestStages(s(), {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(StagesTest, LatestStagesAcrossChunks) {
  std::vector<jobs::Job> postings;
  std::vector<std::string> ids;
  // At 500 ids per statement, 1100 ids need three: indexes 0 to 499, 500 to 999 and 1000 to 1099.
  // The jobs given a stage below, j0003, j0700 and j1099, fall one into each, so a chunk that was
  // skipped or overwrote another would show.
  for (int i = 0; i < 1100; ++i) {
    ids.push_back(base::Sprintf("j%04d", int64_t{i}));
    postings.push_back(Posting(ids.back()));
  }
  MustUpsert(s(), postings);
  for (std::string_view id : {"j0003", "j0700", "j1099"}) {
    Apply(id);
    ASSERT_TRUE(AddStage(s(), id, "replied", AfterT0(1), "", "").has_value());
  }
  auto latest = LatestStages(s(), ids);
  ASSERT_TRUE(latest.has_value());
  std::vector<std::string> got;
  // The map yields its keys in sorted order, and the zero-padded ids sort as their numbers do, so
  // the expected list can be written in that order.
  for (auto& [id, e] : *latest) got.push_back(id);
  EXPECT_EQ(got, (std::vector<std::string>{"j0003", "j0700", "j1099"}));
}

TEST_F(StagesTest, StageCountsCountJobsOncePerStatus) {
  Apply("a");
  Apply("b");
  ASSERT_TRUE(AddStage(s(), "b", "replied", AfterT0(-24 * 8), "", "").has_value());  // before the week
  for (auto [status, hours] : {std::pair{"applied", 1}, {"replied", 2}, {"applied", 3}}) {
    ASSERT_TRUE(AddStage(s(), "a", status, AfterT0(hours), "", "").has_value());
  }
  ASSERT_TRUE(AddStage(s(), "b", "applied", AfterT0(1), "", "").has_value());
  auto counts = StageCountsSince(s(), AfterT0(-24 * 7));
  ASSERT_TRUE(counts.has_value()) << counts.error().Message();
  // a has two "applied" rows and b one, which makes two jobs. b's "replied" row lies eight days
  // back, outside the seven, so only a counts there.
  EXPECT_EQ(*counts, (std::map<std::string, int64_t>{{"applied", 2}, {"replied", 1}}));
  // A stage exactly at the time counts.
  counts = StageCountsSince(s(), AfterT0(3));
  ASSERT_TRUE(counts.has_value());
  // Only a's row at +3 hours reaches the limit. The "replied" row at +2 is too early, and a status
  // without rows in range is absent instead of zero.
  EXPECT_EQ(*counts, (std::map<std::string, int64_t>{{"applied", 1}}));
}

TEST_F(StagesTest, AppliedSinceCountsSentApplicationsWithoutStageRows) {
  Apply("a", "engine", AfterT0(2));    // sent by the program: no stage row
  Apply("b", "manual", AfterT0(-24 * 30));  // recorded by hand now, for a date long ago
  ASSERT_TRUE(AddStage(s(), "b", "applied", AfterT0(1), "", "scored").has_value());
  Apply("c", "engine", AfterT0(-24 * 8));  // sent before the week, replied within it
  ASSERT_TRUE(AddStage(s(), "c", "replied", AfterT0(1), "", "").has_value());
  ASSERT_TRUE(AddStage(s(), "a", "applied", AfterT0(3), "", "").has_value());  // counted once
  auto n = AppliedSince(s(), AfterT0(-24 * 7));
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  // a counts by its applied time and by its stage, but once. b counts through its stage alone, as
  // its applied time is 30 days back. c does not: it was applied eight days ago and its stage in
  // the week is "replied".
  EXPECT_EQ(*n, 2);
  // An application sent exactly at the time counts; b's stage is older.
  n = AppliedSince(s(), AfterT0(2));
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 1);
  n = AppliedSince(s(), AfterT0(4));
  ASSERT_TRUE(n.has_value());
  // a's applied time is +2 and its stage +3, both before the limit of +4, so nothing is left to
  // count.
  EXPECT_EQ(*n, 0);
}

TEST_F(StagesTest, DeleteApplicationTakesItsStagesInterviewsAndRecordedTime) {
  Apply("a");
  Apply("b");
  ASSERT_TRUE(AddStage(s(), "a", "applied", AfterT0(1), "", "scored").has_value());
  ASSERT_TRUE(AddStage(s(), "b", "applied", AfterT0(1), "", "").has_value());
  Interview iv;
  iv.JobID = "a";
  ASSERT_TRUE(SaveInterview(s(), iv, AfterT0(1)).has_value());
  ASSERT_TRUE(DeleteApplication(s(), "a").has_value());
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM applications"), "1");
  // group_concat lists the job ids that remain, so a plain "b" shows both that a's row went and
  // that b's single row stayed.
  EXPECT_EQ(One(s(), "SELECT group_concat(job_id) FROM application_stages"), "b");
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM interviews"), "0");
  EXPECT_EQ(One(s(), "SELECT group_concat(job_id) FROM application_recorded"), "b");
  EXPECT_EQ(MustJob(s(), "a").Job.ID, "a");  // the job itself stays
}

TEST_F(StagesTest, TakeBackRestoresAHandRecordedApplicationOnly) {
  // The state of a hand-recorded application is built step by step: the job is skipped with a
  // reason, the application is saved, its first stage keeps "skipped" as the status to return to,
  // and the job then becomes "applied".
  ASSERT_TRUE(SetJobStatus(s(), "a", "skipped", "too far").has_value());
  Apply("a", "manual");
  ASSERT_TRUE(AddStage(s(), "a", "applied", kT0, "manual", "skipped").has_value());
  ASSERT_TRUE(SetJobStatus(s(), "a", "applied", "").has_value());
  Interview iv;
  iv.JobID = "a";
  ASSERT_TRUE(SaveInterview(s(), iv, AfterT0(1)).has_value());

  auto earlier = TakeBackApplication(s(), "a");
  ASSERT_TRUE(earlier.has_value()) << earlier.error().Message();
  EXPECT_EQ(*earlier, "skipped");
  EXPECT_FALSE(GetApplication(s(), "a").has_value());
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM application_stages"), "0");
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM interviews"), "0");
  EXPECT_EQ(MustJob(s(), "a").Status, "skipped");

  // Sent by the program: refused, nothing changes.
  for (std::string_view method : {"engine", "auto"}) {
    // The refusal leaves b's application in place, so the second pass saves over the one from the
    // first.
    Apply("b", method);
    ASSERT_TRUE(AddStage(s(), "b", "replied", AfterT0(1), "", "").has_value());
    ASSERT_TRUE(SetJobStatus(s(), "b", "applied", "").has_value());
    auto refused = TakeBackApplication(s(), "b");
    ASSERT_FALSE(refused.has_value()) << method;
    EXPECT_TRUE(base::Is(refused.error(), ErrSentByApp));
    EXPECT_EQ(refused.error().Message(),
              "this application was sent by the app; it can't move back");
    EXPECT_TRUE(GetApplication(s(), "b").has_value());
    EXPECT_EQ(MustJob(s(), "b").Status, "applied");
    // Checks just that the log isn't empty, since each pass adds a row of its own.
    EXPECT_NE(StageRows("b"), "");
  }

  // c never had an application, so the lookup fails before the method is compared and the error is
  // ErrNotFound, not ErrSentByApp.
  auto missing = TakeBackApplication(s(), "c");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::Is(missing.error(), ErrNotFound));
}

TEST_F(StagesTest, TakeBackWithoutAnEarlierStatusKeepsTheJobStatus) {
  Apply("a", "manual");  // recorded without a first stage
  ASSERT_TRUE(SetJobStatus(s(), "a", "applied", "").has_value());
  auto earlier = TakeBackApplication(s(), "a");
  ASSERT_TRUE(earlier.has_value()) << earlier.error().Message();
  // With no stage row the earlier status stays empty, which is no job status, so the jobs update
  // is skipped. The job keeps "applied" although its application is gone.
  EXPECT_EQ(*earlier, "");
  EXPECT_FALSE(GetApplication(s(), "a").has_value());
  EXPECT_EQ(MustJob(s(), "a").Status, "applied");
}

TEST_F(StagesTest, ReadyChangedAtTakesTheLatestKnownTime) {
  MustUpsert(s(), {Posting("d")}, AfterT0(-100));
  // a: only first seen. b: a cancelled dry run later, plus a run whose
  // finish text looks like a time but is not one. c: tailored after its
  // run, plus a run whose finish text cannot be read.
  testing::AddRun(s(), "b", "dry_run", AfterT0(5), "cancelled");
  // As text this finish time sorts after every real one here, so taking the greatest text in SQL
  // would choose it. Parsed, it reads as the zero time and is passed over, leaving the run at +5.
  MustExec(s(),
           "INSERT INTO apply_runs (job_id, mode, started_at, finished_at, submitted, "
           "confirmation, fields, unfilled, screenshot_path, error) "
           "VALUES ('b', 'submit', ?, '2999-99-99T99:99:99.000000000Z', 0, '', '[]', '[]', "
           "'', '')",
           {ts(AfterT0(6))});
  testing::AddRun(s(), "c", "submit", AfterT0(3));
  MustExec(s(),
           "INSERT INTO tailored (job_id, resume, cover_letter, pdf_path, docx_path, cl_pdf_path, "
           "created_at) VALUES ('c', '', '', '', '', '', ?)",
           {ts(AfterT0(4))});
  MustExec(s(),
           "INSERT INTO apply_runs (job_id, mode, started_at, finished_at, submitted, "
           "confirmation, fields, unfilled, screenshot_path, error) "
           "VALUES ('c', 'dry_run', ?, 'not a time', 0, '', '[]', '[]', '', '')",
           {ts(AfterT0(9))});
  // d starts with the zero time, so its run at +1 must fill the entry and not merely be compared
  // with it.
  MustExec(s(), "UPDATE jobs SET first_seen_at = 'garbage' WHERE id = 'd'");
  testing::AddRun(s(), "d", "dry_run", AfterT0(1));

  std::vector<std::string> ids = {"a", "b", "c", "d", "nope"};
  auto got = ReadyChangedAt(s(), ids);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // For c the candidates are first seen at kT0, the run at +3 and the tailored documents at +4;
  // the last wins. "nope" names no stored job and has no entry.
  EXPECT_EQ(*got, (std::map<std::string, base::Time>{
                      {"a", kT0}, {"b", AfterT0(5)}, {"c", AfterT0(4)}, {"d", AfterT0(1)}}));
}

}  // namespace
}  // namespace kestrova::store
