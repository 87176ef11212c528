// Data moves of the migrations, each from a database stopped at the version
// before them, and the rules the final layout enforces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/apply_runs.h"
#include "store/schema.h"
#include "store/store.h"
#include "store/test_support.h"
#include "store/tracker.h"

namespace kestrova::store {
namespace {

using testing::BuildAtVersion;
using testing::Column;
using testing::MustTempDir;
using testing::One;
using testing::RawScript;
using testing::TempStore;

// The store starts out null so that a test can write to the file with RawScript before the
// migrations see it. Members are destroyed in reverse order, so the store goes before the
// directory that holds its file.
struct Fixture {
  base::TempDir dir = MustTempDir();
  std::unique_ptr<Store> store;

  // Store::Open is given only the directory, so this name has to be the one the store itself uses.
  // With another name, the scripts would fill one file while the store opened a different one.
  std::string path() const { return dir.Join("zentavori.db"); }
  // Opening is what runs the migrations, so rows meant to be moved have to be in the file before
  // this call. ASSERT_TRUE works only in a function returning void, which is why the result is
  // left in the member.
  void OpenStore() {
    auto s = Store::Open(dir.path());
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    store = std::move(*s);
  }
  // A database at the current version, built through the store (its
  // fast-store step runs in code) and closed again, for a test to set back.
  void BuildThroughTheStore() {
    BuildAtVersion(path(), 30);
    OpenStore();
    // Closes the database, so the raw script that follows works on a file this fixture no longer
    // holds open, and the later OpenStore reads the version afresh.
    store.reset();
  }
};

TEST(Migrations, FromVersion2MoveReasonsErrorsStagesAndTrackerRows) {
  Fixture f;
  BuildAtVersion(f.path(), 2);
  // Each job id names its case. j:rule and j:ai are filtered too, but their reasons start with
  // "Filtered", so they must not count as prefilter reasons. Run 3 of j:failed is the latest but
  // has an empty error, so run 2 has to supply the text. Run 5 has a higher id than run 4 but an
  // earlier start, which tells the first dry run by date from the first by id. Usage row 3 is
  // inserted and deleted to leave the id counter at 3 above a highest row of 2.
  RawScript(f.path(), R"sql(
INSERT INTO jobs (id, json, posted_at, status, filtered_reason, first_seen_at, updated_at) VALUES
  ('j:skip', '{}', '', 'skipped', 'dealbreaker: relocation', '', ''),
  ('j:pre', '{}', '', 'filtered', 'title Chef doesn''t match target roles', '', ''),
  ('j:rule', '{}', '', 'filtered', 'Filtered: no seniority match', '', ''),
  ('j:ai', '{}', '', 'filtered', 'Filtered by AI: not a fit', '', ''),
  ('j:stray', '{}', '', 'new', 'left over', '', ''),
  ('j:failed', '{}', '', 'failed', '', '', ''),
  ('j:dry', '{}', '', 'scored', '', '', ''),
  ('j:applied', '{}', '', 'applied', '', '', ''),
  ('j:moved', '{}', '', 'applied', '', '', '');
INSERT INTO apply_runs (id, job_id, mode, started_at, finished_at, submitted, confirmation, fields, unfilled, screenshot_path, error) VALUES
  (1, 'j:failed', 'submit', 's1', 'f1', 0, '', '[]', '[]', '', 'first error'),
  (2, 'j:failed', 'submit', 's2', 'f2', 0, '', '[]', '[]', '', 'last error'),
  (3, 'j:failed', 'submit', 's3', 'f3', 1, '', '[]', '[]', '', ''),
  (4, 'j:dry', 'dry_run', '2024-02-01', 'f', 1, '', '[]', '[]', '', ''),
  (5, 'j:dry', 'dry_run', '2024-01-01', 'f', 0, '', '[]', '[]', '', ''),
  (6, 'j:applied', 'dry_run', '2024-01-05', 'f', 0, '', '[]', '[]', '', '');
INSERT INTO applications (job_id, company, title, url, applied_at, status, notes, updated_at) VALUES
  ('j:applied', 'Acme', 'Dev', 'u', 'A1', 'applied', '', 'U1'),
  ('j:moved', 'Acme', 'Dev', 'u', 'A2', 'interviewing', '', 'U2');
INSERT INTO usage (id, task, model, tokens_in, tokens_out, cost_usd, at) VALUES
  (1, 'score', 'm', 1, 2, 0.5, 't1'), (2, 'tailor', 'm', 1, 2, 0.5, 't2'), (3, 'score', 'm', 1, 2, 0.5, 't3');
DELETE FROM usage WHERE id = 3;
INSERT INTO pipeline_runs (id, started_at, finished_at, json) VALUES
  (1, 's', NULL, '{"costUsd":1.5,"found":3}'),
  (2, 's', NULL, 'broken "costUsd" text'),
  (3, 's', NULL, '{ "found" : 2 }');
)sql");
  f.OpenStore();
  Store& s = *f.store;

  // 3: reasons belong to their status.
  EXPECT_EQ(One(s, "SELECT skip_reason || '/' || filtered_reason FROM jobs WHERE id = 'j:skip'"),
            "dealbreaker: relocation/");
  // j:stray is a new job, neither skipped nor filtered, so the reason it carried belongs to no
  // status and is emptied rather than moved.
  EXPECT_EQ(One(s, "SELECT filtered_reason FROM jobs WHERE id = 'j:stray'"), "");
  // 13: only the prefilter's own reasons, from filtered jobs.
  EXPECT_EQ(Column(s, "SELECT job_id || '=' || reason FROM job_prefilter ORDER BY job_id"),
            (std::vector<std::string>{"j:pre=title Chef doesn't match target roles"}));
  // 5: the failed job's last non-empty run error; clicked from submitted on submits.
  EXPECT_EQ(One(s, "SELECT fail_reason FROM jobs WHERE id = 'j:failed'"), "last error");
  // Both conditions count. Run 3 is a submit with submitted = 1 and gives 1; run 4 also has
  // submitted = 1 but is a dry run and gives 0; runs 1 and 2 are submits that never got submitted
  // and give 0.
  EXPECT_EQ(Column(s, "SELECT clicked FROM apply_runs ORDER BY id"),
            (std::vector<std::string>{"0", "0", "1", "0", "0", "0"}));
  // 6, 23, 25: method, recorded time and one stage per application.
  EXPECT_EQ(Column(s, "SELECT method FROM applications ORDER BY job_id"),
            (std::vector<std::string>{"engine", "engine"}));
  // Both applications ended up with method "engine", and for those the recorded time is
  // applied_at. Manual ones take updated_at instead, which the test from version 20 covers.
  EXPECT_EQ(Column(s, "SELECT job_id || '=' || recorded_at FROM application_recorded ORDER BY job_id"),
            (std::vector<std::string>{"j:applied=A1", "j:moved=A2"}));
  // The time of the stage depends on the status: one still at "applied" is dated by applied_at
  // (A1), one that has moved on by updated_at (U2), the closest known time of the move. The empty
  // brackets show that via and from_job_status are empty strings; a NULL in either would turn the
  // whole concatenation into NULL.
  EXPECT_EQ(Column(s, "SELECT job_id || ' ' || status || ' ' || at || ' [' || via || from_job_status || ']' "
                      "FROM application_stages ORDER BY job_id"),
            (std::vector<std::string>{"j:applied applied A1 []", "j:moved interviewing U2 []"}));
  // 27: a dry run without an application puts the job on the tracker at its first dry run.
  EXPECT_EQ(Column(s, "SELECT job_id || ' ' || vivizev_at || ' [' || saved_at || ']' FROM job_vivizev"),
            (std::vector<std::string>{"j:dry 2024-01-01 []"}));
  // 21: usage keeps its ids and its high-water mark; the cost member goes.
  EXPECT_EQ(Column(s, "SELECT id || ' ' || task || ' ' || at FROM usage ORDER BY id"),
            (std::vector<std::string>{"1 score t1", "2 tailor t2"}));
  // No id is given, so SQLite picks it from the table's counter.
  ASSERT_TRUE(s.Exec("INSERT INTO usage (task, at) VALUES ('score', 't4')").has_value());
  // The counter has to survive the rebuild. Ids 1 to 3 were handed out and 3 was deleted, so the
  // next is 4; a counter derived from the remaining rows would give 3 again.
  EXPECT_EQ(One(s, "SELECT max(id) FROM usage"), "4");
  // Only row 1 is rewritten. Row 2 contains the word costUsd but is not valid JSON, so it has to
  // pass through untouched and must not stop the migration. Row 3 has no such member and keeps its
  // inner spaces, which it would lose if every row were parsed and written back.
  EXPECT_EQ(Column(s, "SELECT json FROM pipeline_runs ORDER BY id"),
            (std::vector<std::string>{R"({"found":3})", R"(broken "costUsd" text)",
                                      R"({ "found" : 2 })"}));
  // 31: the relevance column exists with its default.
  EXPECT_EQ(One(s, "SELECT relevance FROM jobs WHERE id = 'j:pre'"), "-1");
}

TEST(Migrations, StoredPostingsGetTheirSearchableTitleAndCompany) {
  Fixture f;
  BuildAtVersion(f.path(), 30);
  // Three shapes of the json column: both members present, company missing, and text that does not
  // parse at all.
  RawScript(f.path(), R"sql(
INSERT INTO jobs (id, json, posted_at, first_seen_at, updated_at) VALUES
  ('j:ok', '{"title":"Data Engineer","company":"Acme"}', '', '', ''),
  ('j:partial', '{"title":"Chef"}', '', '', ''),
  ('j:broken', 'not json', '', '', '');
)sql");
  f.OpenStore();
  Store& s = *f.store;
  // A missing member and unreadable JSON both give an empty string. The concatenation also proves
  // that neither column is NULL, since one NULL operand would make the whole row NULL instead of
  // "j:broken||".
  EXPECT_EQ(Column(s, "SELECT id || '|' || search_title || '|' || search_company FROM jobs "
                      "ORDER BY id"),
            (std::vector<std::string>{"j:broken||", "j:ok|Data Engineer|Acme", "j:partial|Chef|"}));
}

TEST(Migrations, OutreachDraftsRebuildKeepsIdsStatusesAndTheHighWaterMark) {
  Fixture f;
  BuildAtVersion(f.path(), 9);
  // Draft 3 is created and deleted so that the id counter (3) is ahead of the highest remaining
  // row (2). Copying the rows alone would carry over only the 2.
  RawScript(f.path(), R"sql(
INSERT INTO outreach_drafts (id, recruiter, note, status, created_at, updated_at) VALUES
  (1, '{"name":"Ana"}', 'hello', 'drafted', 'c1', 'u1'),
  (2, '{"name":"Bo"}', 'hi', 'sent', 'c2', 'u2'),
  (3, '{"name":"Cy"}', 'hey', 'skipped', 'c3', 'u3');
DELETE FROM outreach_drafts WHERE id = 3;
)sql");
  f.OpenStore();
  Store& s = *f.store;
  EXPECT_EQ(Column(s, "SELECT id || ' ' || recruiter || ' ' || note || ' ' || status || ' ' || created_at || ' ' || updated_at "
                      "FROM outreach_drafts ORDER BY id"),
            (std::vector<std::string>{R"(1 {"name":"Ana"} hello drafted c1 u1)",
                                      R"(2 {"name":"Bo"} hi sent c2 u2)"}));
  // The deleted draft's id is never handed out again (its events would
  // otherwise attach to the new draft).
  auto r = s.Exec("INSERT INTO outreach_drafts (recruiter, note, status, created_at, updated_at) "
                  "VALUES ('{}', 'n', 'accepted', 'c', 'u')");
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  // Ids 1 to 3 were used before the migration, so the next is 4 even though only two rows were
  // copied. The insert also shows that the rebuilt table takes the status "accepted".
  EXPECT_EQ(r->last_insert_id, 4);
  // The trailing % would also match a counter row left under a longer name starting with
  // outreach_drafts, such as that of a working table used in the rebuild. Exactly one row means
  // the counter was carried over without a leftover or a duplicate.
  EXPECT_EQ(One(s, "SELECT count(*) FROM sqlite_sequence WHERE name LIKE 'outreach_drafts%'"), "1");
  // SQLite drops a table's indexes and triggers together with the table, so a rebuild has to leave
  // this object in place under its usual name, and only once.
  EXPECT_EQ(One(s, "SELECT count(*) FROM sqlite_master WHERE name = 'outreach_drafts_created'"), "1");

  auto bad = s.Exec("INSERT INTO outreach_drafts (recruiter, note, status, created_at, updated_at) "
                    "VALUES ('{}', 'n', 'pending', 'c', 'u')");
  ASSERT_FALSE(bad.has_value());
  // For an unnamed CHECK, SQLite reports the text of the expression, so this pins the declaration
  // itself. Adding, removing or reordering a status in the schema means changing this string as
  // well.
  EXPECT_EQ(bad.error().Message(), "CHECK constraint failed: status IN ('drafted', 'sent', 'accepted', 'replied', 'interviewing', 'closed', 'skipped')");
}

// The case that copying rows cannot cover: with nothing to copy, no insert into the new table ever
// sets its counter, so the migration has to carry the counter over by itself.
TEST(Migrations, EmptyRebuiltTablesKeepTheirHighWaterMark) {
  Fixture f;
  BuildAtVersion(f.path(), 4);
  // One draft and two usage rows are created and deleted, which leaves the tables empty with their
  // counters at 1 and 2. The next ids must therefore be 2 and 3; a lost counter would start both
  // again at 1.
  RawScript(f.path(), R"sql(
INSERT INTO outreach_drafts (recruiter, note, created_at, updated_at) VALUES ('{}', 'n', 'c', 'u');
DELETE FROM outreach_drafts;
INSERT INTO usage (task, model, tokens_in, tokens_out, cost_usd, at) VALUES ('t', 'm', 0, 0, 0, 'a'), ('t', 'm', 0, 0, 0, 'b');
DELETE FROM usage;
)sql");
  f.OpenStore();
  Store& s = *f.store;
  auto d = s.Exec("INSERT INTO outreach_drafts (recruiter, note, created_at, updated_at) VALUES ('{}', 'n', 'c', 'u')");
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  EXPECT_EQ(d->last_insert_id, 2);
  // In the final layout a usage row can be written with just task and at, unlike the insert above,
  // which fills the older columns too.
  auto u = s.Exec("INSERT INTO usage (task, at) VALUES ('t', 'c')");
  ASSERT_TRUE(u.has_value()) << u.error().Message();
  EXPECT_EQ(u->last_insert_id, 3);
}

TEST(Migrations, FromVersion20TriageAnswersDeciderStateKeyAndManualRecordedTime) {
  Fixture f;
  BuildAtVersion(f.path(), 20);
  // The answers hold an object, the text null and a non-empty array, so the check below covers a
  // reset that does not depend on what was stored. The two applications differ in method, which
  // decides where their recorded time comes from.
  RawScript(f.path(), R"sql(
INSERT INTO jobs (id, json, posted_at, first_seen_at, updated_at) VALUES
  ('j:1', '{}', '', '', ''), ('j:2', '{}', '', '', ''), ('j:3', '{}', '', '', '');
INSERT INTO job_triage (job_id, verdict, reason, decided_by, answers, at) VALUES
  ('j:1', 'keep', 'r', 'jev', '{"old":1}', 't'),
  ('j:2', 'drop', 'r', 'llm', 'null', 't'),
  ('j:3', 'keep', 'r', 'rules', '[1]', 't');
INSERT INTO app_state (key, value) VALUES ('boards.community', '[]'), ('boards.other', 'x');
INSERT INTO applications (job_id, company, title, url, applied_at, status, notes, updated_at, method) VALUES
  ('j:1', 'A', 'T', 'u', 'A1', 'applied', '', 'U1', 'manual'),
  ('j:2', 'A', 'T', 'u', 'A2', 'applied', '', 'U2', 'engine');
)sql");
  f.OpenStore();
  Store& s = *f.store;
  // Both "jev" and "llm" become "ai", while "rules" stays. Answers become an empty array in every
  // row, even for j:3, whose old value was already an array.
  EXPECT_EQ(Column(s, "SELECT job_id || ' ' || decided_by || ' ' || answers FROM job_triage ORDER BY job_id"),
            (std::vector<std::string>{"j:1 ai []", "j:2 ai []", "j:3 rules []"}));
  // Only the key boards.community is removed. The neighbour with the same prefix has to stay, so
  // the delete must match the full key and not the prefix.
  EXPECT_EQ(Column(s, "SELECT key FROM app_state WHERE key LIKE 'boards.%' ORDER BY key"),
            (std::vector<std::string>{"boards.other"}));
  // The manual application is recorded at updated_at (U1), the engine's at applied_at (A2).
  EXPECT_EQ(Column(s, "SELECT job_id || '=' || recorded_at FROM application_recorded ORDER BY job_id"),
            (std::vector<std::string>{"j:1=U1", "j:2=A2"}));
}

TEST(Migrations, FromVersion30OnlyTheFastStoreStepRuns) {
  Fixture f;
  BuildAtVersion(f.path(), 30);
  // The ids test the prefix rule: "LinkedIn:2" differs only in case and counts, "xlinkedin:7" has
  // the word but not at the start and does not. The detailsPending values run through true, false,
  // 1, 0, missing, unreadable JSON and null. Relevance 0 is stored for lever:a:4 so that it can be
  // told from having none.
  RawScript(f.path(), R"sql(
INSERT INTO jobs (id, json, posted_at, status, first_seen_at, updated_at) VALUES
  ('linkedin:1', '{"detailsPending":true}', '', 'new', '', ''),
  ('LinkedIn:2', '{"detailsPending":false}', '', 'new', '', ''),
  ('lever:a:3', '{"detailsPending":1}', '', 'new', '', ''),
  ('lever:a:4', '{"detailsPending":0}', '', 'new', '', ''),
  ('lever:a:5', '{}', '', 'new', '', ''),
  ('lever:a:6', 'not json', '', 'new', '', ''),
  ('xlinkedin:7', '{"detailsPending":null}', '', 'new', '', '');
INSERT INTO job_relevance (job_id, relevance) VALUES ('linkedin:1', 70), ('lever:a:4', 0);
)sql");
  f.OpenStore();
  Store& s = *f.store;
  // Rows come back in rowid order, which is the order of insertion, so the list reads against the
  // script above. true and 1 give details_pending 1; everything else, including null and broken
  // JSON, gives 0. The stored relevance 0 stays 0, while jobs without a row in job_relevance get
  // -1.
  EXPECT_EQ(Column(s, "SELECT id || ' ' || relevance || ' ' || details_pending || ' ' || is_linkedin FROM jobs ORDER BY rowid"),
            (std::vector<std::string>{"linkedin:1 70 1 1", "LinkedIn:2 -1 0 1", "lever:a:3 -1 1 0",
                                      "lever:a:4 0 0 0", "lever:a:5 -1 0 0", "lever:a:6 -1 0 0",
                                      "xlinkedin:7 -1 0 0"}));
  // The partial index holds only unscored new jobs.
  EXPECT_EQ(One(s, "SELECT sql LIKE '%WHERE status = ''new'' AND score IS NULL' FROM sqlite_master "
                   "WHERE name = 'jobs_screenable_idx'"),
            "1");
  std::string plan;
  // SQLite uses a partial index only if the query's own conditions imply the index's WHERE clause,
  // so both terms have to appear here. A query that drops "score IS NULL" could not use it.
  ASSERT_TRUE(s.Query("EXPLAIN QUERY PLAN SELECT id FROM jobs WHERE status = 'new' AND score IS NULL "
                      "ORDER BY relevance DESC, posted_at DESC, first_seen_at DESC",
                      {}, [&](const Row& r) {
                        // The rows of EXPLAIN QUERY PLAN are id, parent, an unused column and the
                        // detail text. Column 3, counted from zero, is the text that names the
                        // index.
                        plan += r.Text(3);
                        return base::Ok();
                      }).has_value());
  EXPECT_NE(plan.find("jobs_screenable_idx"), std::string::npos) << plan;
}

TEST(Migrations, FastStoreStepKeepsColumnsThatAlreadyExist) {
  Fixture f;
  BuildAtVersion(f.path(), 30);
  // The column is added by hand in capitals because SQLite compares column names without regard to
  // case. A step that looked for "relevance" by exact spelling would try to add it again and fail
  // on a duplicate column. The job has 55 in the column and 10 in job_relevance, so the result
  // shows which one wins.
  RawScript(f.path(), R"sql(
ALTER TABLE jobs ADD COLUMN RELEVANCE INTEGER NOT NULL DEFAULT -1;
INSERT INTO jobs (id, json, posted_at, first_seen_at, updated_at, relevance) VALUES
  ('linkedin:1', '{"detailsPending":true}', '', '', '', 55);
INSERT INTO job_relevance (job_id, relevance) VALUES ('linkedin:1', 10);
)sql");
  f.OpenStore();
  // The 55 already in the column is kept over the 10 from job_relevance, while the two columns
  // that were still missing are added and filled from the id and the JSON.
  EXPECT_EQ(One(*f.store, "SELECT relevance || ' ' || details_pending || ' ' || is_linkedin FROM jobs"),
            "55 1 1");
}

// Applications a logged interview had moved to "interview" without a stage
// row get one, once, dated by the interview that moved them; the others
// keep their rows as they were.
TEST(Migrations, FromVersion33InterviewMovesGetTheirStageRow) {
  Fixture f;
  // Set back to the version before the repair with the older program's rows.
  f.BuildThroughTheStore();
  // Lowering user_version makes the next open run the steps after 33 again. j:moved has interviews
  // at T3 and T2 after its stage at T1; j:counted already has its interview stage; j:back is at
  // "applied" again; j:none has no interview to take a date from; j:bare has no stages at all;
  // j:again was moved on to "replied" at T4 and has interviews on both sides of that.
  RawScript(f.path(), R"sql(
PRAGMA user_version = 33;
INSERT INTO jobs (id, json, posted_at, first_seen_at, updated_at) VALUES
  ('j:moved', '{}', '', '', ''), ('j:counted', '{}', '', '', ''), ('j:back', '{}', '', '', ''),
  ('j:none', '{}', '', '', ''), ('j:bare', '{}', '', '', ''), ('j:again', '{}', '', '', '');
INSERT INTO applications (job_id, company, title, url, applied_at, status, notes, updated_at) VALUES
  ('j:moved', 'A', 'T', 'u', 'T1', 'interview', '', 'T9'),
  ('j:counted', 'A', 'T', 'u', 'T1', 'interview', '', 'T9'),
  ('j:back', 'A', 'T', 'u', 'T1', 'applied', '', 'T9'),
  ('j:none', 'A', 'T', 'u', 'T1', 'interview', '', 'T9'),
  ('j:bare', 'A', 'T', 'u', 'T1', 'interview', '', 'T9'),
  ('j:again', 'A', 'T', 'u', 'T1', 'interview', '', 'T9');
INSERT INTO application_stages (job_id, status, at, via, from_job_status) VALUES
  ('j:moved', 'applied', 'T1', '', ''),
  ('j:counted', 'applied', 'T1', '', ''), ('j:counted', 'interview', 'T2', 'drag', ''),
  ('j:back', 'applied', 'T1', '', ''),
  ('j:none', 'applied', 'T1', '', ''),
  ('j:again', 'interview', 'T2', '', ''), ('j:again', 'replied', 'T4', '', '');
INSERT INTO interviews (job_id, created_at, updated_at) VALUES
  ('j:moved', 'T3', 'T8'), ('j:moved', 'T2', 'T2'),
  ('j:counted', 'T3', 'T3'), ('j:back', 'T3', 'T3'), ('j:bare', 'T5', 'T5'),
  ('j:again', 'T3', 'T3'), ('j:again', 'T6', 'T6');
)sql");
  f.OpenStore();
  // The new row takes the earliest interview later than the last stage: T2 for j:moved, not T3
  // which was inserted first, and T6 for j:again, since T3 lies before its reply at T4. Added rows
  // carry via "interview" and have the highest ids, so they come last within their job. The T9 of
  // the applications is never used as a date.
  EXPECT_EQ(Column(*f.store, "SELECT job_id || ' ' || status || ' ' || at || ' [' || via || ']' "
                             "FROM application_stages ORDER BY job_id, id"),
            (std::vector<std::string>{"j:again interview T2 []", "j:again replied T4 []",
                                      "j:again interview T6 [interview]", "j:back applied T1 []",
                                      "j:bare interview T5 [interview]", "j:counted applied T1 []",
                                      "j:counted interview T2 [drag]", "j:moved applied T1 []",
                                      "j:moved interview T2 [interview]", "j:none applied T1 []"}));
}

// ---------------------------------------------------------------- final layout rules

TEST(Schema, DeletingAJobRemovesEverythingThatRefersToIt) {
  TempStore st;
  ASSERT_TRUE(st.store);
  auto r = st->WithTx([](Tx& tx) -> base::Status {
    // Parents are inserted before the rows that refer to them: jobs, then runs and applications,
    // then what hangs on those. Run 2 belongs to j:2 but is a retry of run 1 of j:1, so it has a
    // link into the data about to go. Draft 7 has no row in outreach_drafts, and the outreach rows
    // are accepted all the same.
    return tx.Script(R"sql(
INSERT INTO jobs (id, json, posted_at, first_seen_at, updated_at) VALUES ('j:1', '{}', '', '', ''), ('j:2', '{}', '', '', '');
INSERT INTO tailored VALUES ('j:1', '{}', '', '', '', '', 'c');
INSERT INTO untailored VALUES ('j:1');
INSERT INTO default_resume_choices VALUES ('j:1');
INSERT INTO apply_runs (id, job_id, mode, started_at, finished_at, submitted, confirmation, fields, unfilled, screenshot_path, error)
  VALUES (1, 'j:1', 'dry_run', 's', 'f', 0, '', '[]', '[]', '', ''), (2, 'j:2', 'dry_run', 's', 'f', 0, '', '[]', '[]', '', '');
INSERT INTO apply_run_meta (run_id) VALUES (1);
INSERT INTO apply_run_meta (run_id, retry_of) VALUES (2, 1);
INSERT INTO applications (job_id, company, title, url, applied_at, status, notes, updated_at) VALUES ('j:1', '', '', '', '', 'applied', '', '');
INSERT INTO application_recorded VALUES ('j:1', 'r');
INSERT INTO application_stages (job_id, status, at) VALUES ('j:1', 'applied', 'a');
INSERT INTO interviews (job_id, created_at, updated_at) VALUES ('j:1', 'c', 'u');
INSERT INTO manual_answers (job_id, question, qkey, position, created_at, updated_at) VALUES ('j:1', 'q', 'k', 0, 'c', 'u');
INSERT INTO job_vivizev (job_id, vivizev_at) VALUES ('j:1', 'v');
INSERT INTO job_triage VALUES ('j:1', 'keep', '', 'ai', '[]', 'a');
INSERT INTO outreach_jobs (draft_id, job_id) VALUES (7, 'j:1');
INSERT INTO outreach_events (draft_id, kind, via, at) VALUES (7, 'sent', 'manual', 'a');
)sql");
  });
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  // One DELETE on jobs and nothing else, so whatever disappears below does so through the declared
  // foreign keys. SQLite applies those only on a connection with foreign key enforcement on, so
  // this covers the store's setup as well.
  ASSERT_TRUE(st->execOne("DELETE FROM jobs WHERE id = 'j:1'").has_value());
  for (const char* table : {"tailored", "untailored", "default_resume_choices", "applications",
                            "application_recorded", "application_stages", "interviews",
                            "manual_answers", "job_vivizev", "job_triage"}) {
    // A table name cannot be a bound parameter, so it is put into the text; the names come from
    // the fixed list above.
    EXPECT_EQ(One(*st, base::Sprintf("SELECT count(*) FROM %s", table)), "0") << table;
  }
  // Run 1 took its meta row with it. Run 2 belongs to the other job and stays, but its link to run
  // 1 becomes NULL instead of blocking the delete or removing the row. ifnull is needed because
  // concatenating NULL would lose the run id too.
  EXPECT_EQ(Column(*st, "SELECT run_id || ' ' || ifnull(retry_of, 'null') FROM apply_run_meta"),
            (std::vector<std::string>{"2 null"}));
  // The outreach rows outlive the job, even the one that holds its id: the history of a draft does
  // not depend on the job still being stored.
  EXPECT_EQ(One(*st, "SELECT count(*) FROM outreach_jobs"), "1");
  EXPECT_EQ(One(*st, "SELECT count(*) FROM outreach_events"), "1");
}

TEST(Schema, DeclaredRulesRefuseBadRows) {
  TempStore st;
  ASSERT_TRUE(st.store);
  ASSERT_TRUE(st->Exec("INSERT INTO jobs (id, json, posted_at, first_seen_at, updated_at) VALUES ('j:1', '{}', '', '', '')").has_value());
  // The job exists but has no application and no tailored row, so the plain interview and
  // untailored inserts fail on their foreign key. The interview with outcome "maybe" breaks both
  // rules and reports the CHECK, which SQLite tests before it settles foreign keys. Messages are
  // compared whole, so a changed list of allowed values shows up here.
  struct Case {
    const char* sql;
    const char* error;
  } cases[] = {
      {"INSERT INTO interviews (job_id, created_at, updated_at) VALUES ('j:1', 'c', 'u')",
       "FOREIGN KEY constraint failed"},
      {"INSERT INTO interviews (job_id, outcome, created_at, updated_at) VALUES ('j:1', 'maybe', 'c', 'u')",
       "CHECK constraint failed: outcome IN ('pending', 'passed', 'failed', 'cancelled')"},
      {"INSERT INTO manual_answers (job_id, question, qkey, kind, position, created_at, updated_at) VALUES ('j:1', 'q', 'k', 'medium', 0, 'c', 'u')",
       "CHECK constraint failed: kind IN ('short', 'long')"},
      {"INSERT INTO manual_answers (job_id, question, qkey, source, position, created_at, updated_at) VALUES ('j:1', 'q', 'k', 'bot', 0, 'c', 'u')",
       "CHECK constraint failed: source IN ('', 'llm', 'user')"},
      {"INSERT INTO outreach_events (draft_id, kind, via, at) VALUES (1, 'sent', 'robot', 'a')",
       "CHECK constraint failed: via IN ('assist', 'manual')"},
      {"INSERT INTO linkedin_applied VALUES ('s', 'k', 'auto', 'a')",
       "CHECK constraint failed: via IN ('assist', 'manual')"},
      {"INSERT INTO untailored VALUES ('j:1')", "FOREIGN KEY constraint failed"},
      {"INSERT INTO jobs (id, json, posted_at, first_seen_at) VALUES ('j:2', '{}', '', '')",
       "NOT NULL constraint failed: jobs.updated_at"},
  };
  // A refused insert leaves no row behind, so the cases do not affect each other and can be added
  // in any order.
  for (const Case& c : cases) {
    auto r = st->Exec(c.sql);
    ASSERT_FALSE(r.has_value()) << c.sql;
    EXPECT_EQ(r.error().Message(), c.error) << c.sql;
  }
  // Accepted with kind and source left out, and without an application: manual answers hang on the
  // job itself, unlike interviews.
  ASSERT_TRUE(st->Exec("INSERT INTO manual_answers (job_id, question, qkey, position, created_at, updated_at) VALUES ('j:1', 'q', 'k', 0, 'c', 'u')").has_value());
  // Same job and qkey but another question and position, so the clash can come only from the pair
  // named in the message.
  auto dup = st->Exec("INSERT INTO manual_answers (job_id, question, qkey, position, created_at, updated_at) VALUES ('j:1', 'q2', 'k', 1, 'c', 'u')");
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().Message(), "UNIQUE constraint failed: manual_answers.job_id, manual_answers.qkey");
}

// 36 (from a database at 30, the fast-store step between): every draft
// kept from before stays, for every control with its key; two controls
// with one key keep a draft each from then on.
TEST(Migrations, DraftsKeptFromBeforeStayForEveryControlOfTheirKey) {
  Fixture f;
  BuildAtVersion(f.path(), 30);
  RawScript(f.path(), R"sql(
INSERT INTO jobs (id, json, posted_at, status, first_seen_at, updated_at) VALUES ('j', '{}', '', 'new', '', '');
INSERT INTO job_drafts (job_id, field_key, label, field_type, value, file_choice, updated_at) VALUES
  ('j', 'company|text|', 'Company', 'text', 'Acme', '', '2026-01-01T00:00:00.000000000Z'),
  ('j', 'cover|file|cover', 'Cover', 'file', '', 'letter', '2026-01-02T00:00:00.000000000Z');
)sql");
  f.OpenStore();
  Store& s = *f.store;
  // Drafts from before get step -1 and ordinal -1, a position no real control has, which marks
  // them as belonging to the key as a whole. Value and file_choice are joined because each of
  // these drafts fills only one of them.
  EXPECT_EQ(Column(s, "SELECT field_key || '@' || step || '/' || ordinal || '=' || value || file_choice FROM job_drafts "
                      "ORDER BY field_key"),
            (std::vector<std::string>{"company|text|@-1/-1=Acme", "cover|file|cover@-1/-1=letter"}));
  // Both share field_key and step and differ only in ordinal. If position were not part of a
  // draft's identity, the second would overwrite the first.
  std::vector<Draft> two = {{.FieldKey = "company|text|", .Label = "Company", .FieldType = "text", .Value = "Initech",
                             .Step = 0, .Ordinal = 0},
                            {.FieldKey = "company|text|", .Label = "Company", .FieldType = "text",
                             .Value = "Globex Corp", .Step = 0, .Ordinal = 1}};
  ASSERT_TRUE(SaveDrafts(s, "j", two, base::Unix(1800000000, 0)).has_value());
  auto got = Drafts(s, "j");
  ASSERT_TRUE(got.has_value());
  std::vector<std::string> seen;
  for (const Draft& d : *got) seen.push_back(d.Value + "@" + std::to_string(d.Step) + "/" + std::to_string(d.Ordinal));
  // Saving two positioned drafts for the same key replaced neither each other nor the older
  // "Acme". The second entry is the cover draft: its choice is in file_choice, so its Value prints
  // as nothing before the @.
  EXPECT_EQ(seen, (std::vector<std::string>{"Acme@-1/-1", "@-1/-1", "Initech@0/0", "Globex Corp@0/1"}));
}

// 37: every run stored before reads as a dry run of its own, never as a
// live tab's fill.
TEST(Migrations, RunsStoredBeforeTheLiveMarkReadAsDryRuns) {
  Fixture f;
  // Set back to the version before the mark, as the older program left it.
  f.BuildThroughTheStore();
  // The table has to be dropped as well as the version lowered, so that the file matches version
  // 36 and the stored run has no live mark of any kind when the step runs.
  RawScript(f.path(), R"sql(
DROP TABLE apply_run_live;
PRAGMA user_version = 36;
INSERT INTO jobs (id, json, posted_at, status, first_seen_at, updated_at) VALUES ('j', '{}', '', 'new', '', '');
INSERT INTO apply_runs (job_id, mode, started_at, finished_at, submitted, confirmation, fields, unfilled,
                        screenshot_path, error, clicked)
  VALUES ('j', 'dry_run', '2026-01-01T00:00:00Z', '2026-01-01T00:01:00Z', 0, '', '[]', '[]', '', '', 0);
)sql");
  f.OpenStore();
  auto runs = ApplyRuns(*f.store, "j");
  ASSERT_TRUE(runs.has_value()) << runs.error().Message();
  // An ASSERT, because front() on an empty vector is undefined.
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_FALSE(runs->front().Live);
  // A second run, the same but for the mark, is written and read back by its new id. Without it,
  // the false above would also pass if the mark were never stored or never read.
  ApplyRun live = runs->front();
  live.Live = true;
  auto id = AddApplyRun(*f.store, live);
  ASSERT_TRUE(id.has_value()) << id.error().Message();
  auto again = GetApplyRun(*f.store, *id);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->Live);
}

}  // namespace
}  // namespace kestrova::store
