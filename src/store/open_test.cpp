/*
 * Opens stores in real temporary folders and checks both the result and what is left on disk. A
 * test may first plant a database, raw bytes or a plain file at the expected place, then call
 * Store::Open and read back through SQL, file modes or whole file contents. The expectations
 * follow the order inside Open: folder, version check, connection settings, migrations, repairs,
 * so an error's prefix tells which stage stopped it. The tests share no state, but they do share
 * the literal file name zentavori.db and the version numbers 37 and 38, which have to move
 * together with the schema.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/files.h"
#include "store/schema.h"
#include "store/store.h"
#include "store/test_support.h"

namespace kestrova::store {
namespace {

using testing::BuildAtVersion;
using testing::Column;
using testing::MustTempDir;
using testing::One;
using testing::RawScript;
using testing::TempStore;

// The mask drops the file-type bits that stat mixes into st_mode: a regular file reported as
// 0100600 compares equal to 0600.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Takes its argument by value, so the caller's list keeps its order. Sorting both sides makes a
// comparison ignore creation order while still noticing a missing, extra or repeated name.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A migration list whose every text fails: opening with it succeeds only
// when no migration needs to run.
std::vector<std::string_view> FailingMigrations() {
  // The length matters as much as the texts: Open takes the size of the list as the newest version
  // it knows, so a shorter list would have a current file refused as newer.
  return std::vector<std::string_view>(Migrations().size(), "SELECT no_such_function()");
}

TEST(Open, NewFolderMigratesToTheCurrentLayoutInWALMode) {
  base::TempDir root = MustTempDir();
  // Neither profiles nor one exists yet, so Open has to create the parent as well.
  std::string dir = root.Join("profiles/one");
  auto s = Store::Open(dir);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  Store& st = **s;
  EXPECT_EQ(st.Dir(), dir);

  EXPECT_EQ(One(st, "PRAGMA user_version"), std::to_string(SchemaVersion()));
  // A literal on purpose: adding a migration fails here first, a reminder that the refusal
  // messages and the planted version 38 below depend on the same number.
  EXPECT_EQ(SchemaVersion(), 37u);
  EXPECT_EQ(One(st, "PRAGMA journal_mode"), "wal");
  // Foreign keys, the busy time-out and the three settings after them belong to a connection and
  // are not stored in the file, so they are read through the store's own connection; a fresh one
  // would show its own defaults.
  EXPECT_EQ(One(st, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(One(st, "PRAGMA busy_timeout"), "5000");
  EXPECT_EQ(One(st, "PRAGMA synchronous"), "1");  // NORMAL
  EXPECT_EQ(One(st, "PRAGMA cache_size"), "-16000");
  EXPECT_EQ(One(st, "PRAGMA temp_store"), "2");  // MEMORY
  EXPECT_EQ(One(st, "SELECT value FROM app_state WHERE key = 'jobs.gupy_text_clean'"), "1");

  // The engine creates sqlite_sequence itself once a table uses AUTOINCREMENT, so it is kept out
  // of the list and checked separately.
  std::vector<std::string> tables = Column(
      st, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'");
  std::vector<std::string> want_tables = {
      "profile_sources", "app_state", "files", "achievements", "jobs", "job_prefilter",
      "job_triage", "job_relevance", "score_failures", "score_reasons_pending",
      "board_fetches", "learned_boards", "title_classes", "posting_checks", "job_erased",
      "tailored", "untailored", "default_resume_choices", "tailor_drafts",
      "document_languages", "document_translations", "form_answer_cache", "apply_runs",
      "apply_run_meta", "apply_run_live", "submit_pins", "manual_answers", "apply_signals",
      "apply_confirmations", "applications", "application_recorded", "application_stages",
      "interviews", "answer_origins", "job_vivizev", "job_drafts", "job_saved_missing", "outreach_drafts",
      "outreach_jobs", "outreach_events", "job_posters", "linkedin_applied",
      "linkedin_stats", "pipeline_runs", "usage"};
  EXPECT_EQ(want_tables.size(), 45u);
  EXPECT_EQ(Sorted(tables), Sorted(want_tables));
  EXPECT_EQ(One(st, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"), "1");

  // Indexes the engine makes for PRIMARY KEY and UNIQUE constraints have a NULL sql column; the
  // filter leaves those created by a statement.
  std::vector<std::string> indexes = Column(
      st, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
  std::vector<std::string> want_indexes = {
      "files_kind", "achievements_updated", "jobs_status_reasons", "jobs_score", "jobs_dedupe_key",
      "jobs_list_posted", "jobs_list_score",
      "jobs_screenable_idx", "learned_boards_seen", "title_classes_seen", "apply_runs_job",
      "apply_runs_clicked", "apply_run_meta_retry_of", "apply_run_meta_adapter",
      "manual_answers_job", "apply_signals_job", "applications_applied_at",
      "application_stages_job", "interviews_job", "interviews_scheduled",
      "outreach_drafts_created", "outreach_jobs_job", "outreach_events_kind_at",
      "outreach_events_draft", "linkedin_stats_taken", "usage_at", "jobs_unscored_prints"};
  EXPECT_EQ(Sorted(indexes), Sorted(want_indexes));
  EXPECT_EQ(Column(st, "SELECT name FROM sqlite_master WHERE type = 'trigger'"),
            std::vector<std::string>{"jobs_json_print_stale"});

  std::vector<std::string> job_columns = Column(st, "SELECT name FROM pragma_table_info('jobs')");
  // Compared unsorted, because position counts here: ALTER TABLE appends, so relevance,
  // details_pending and is_linkedin must come after dedupe_key in the order fastStore adds them.
  EXPECT_EQ(job_columns, (std::vector<std::string>{
                             "id", "json", "posted_at", "status", "score", "dealbreaker",
                             "reasons", "concerns", "filtered_reason", "first_seen_at",
                             "updated_at", "skip_reason", "submit_clicked_at", "fail_reason",
                             "dedupe_key", "relevance", "details_pending", "is_linkedin",
                             "search_title", "search_company", "json_hash", "json_size"}));
  EXPECT_EQ(Column(st, "SELECT name FROM pragma_table_info('usage')"),
            (std::vector<std::string>{"id", "task", "at"}));
}

TEST(Open, FilesArePrivateEvenInAWideFolder) {
  base::TempDir root = MustTempDir();
  {
    // The inner block keeps the store open while the modes are read, since the -wal and -shm files
    // normally vanish when the last connection closes.
    auto s = Store::Open(root.Join("fresh"));
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    EXPECT_EQ(ModeOf(root.Join("fresh")), 0700u);
    EXPECT_EQ(ModeOf(root.Join("fresh/zentavori.db")), 0600u);
    EXPECT_EQ(ModeOf(root.Join("fresh/zentavori.db-wal")), 0600u);
    EXPECT_EQ(ModeOf(root.Join("fresh/zentavori.db-shm")), 0600u);
  }

  // An existing folder open to everyone keeps its mode; the files do not
  // follow it, and a database an older run left with a wide mode is narrowed.
  std::string wide = root.Join("wide");
  ASSERT_EQ(::mkdir(wide.c_str(), 0700), 0);
  // The mode given to mkdir is cut by the process umask, so chmod is needed to get exactly 0777.
  ASSERT_EQ(::chmod(wide.c_str(), 0777), 0);
  RawScript(wide + "/zentavori.db", "CREATE TABLE older (a)");
  // Here 0666 & 077 is 066, not zero, so privateFile narrows the file to 0666 & 0700, which is
  // 0600.
  ASSERT_EQ(::chmod((wide + "/zentavori.db").c_str(), 0666), 0);
  // With the umask at zero, nothing but the modes the store asks for can make the files private.
  // It is put back before the first assertion that could leave the test early.
  mode_t old = ::umask(0);
  auto s = Store::Open(wide);
  ::umask(old);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  ASSERT_TRUE((*s)->Set("k", "v").has_value());
  EXPECT_EQ(ModeOf(wide), 0777u);
  for (const char* name : {"/zentavori.db", "/zentavori.db-wal", "/zentavori.db-shm"}) {
    EXPECT_EQ(ModeOf(wide + name), 0600u) << name;
  }
}

TEST(Open, SecondOpeningMigratesAndRepairsNothing) {
  TempStore first;
  ASSERT_TRUE(first.store);
  // A Gupy posting stored after the one-time clean-up keeps its text, and a
  // stored duplicate key is never recomputed.
  ASSERT_TRUE(first->Exec(R"sql(
INSERT INTO jobs (id, json, posted_at, first_seen_at, updated_at, dedupe_key)
VALUES ('gupy:acme:1',
        '{"id":"gupy:acme:1","source":"gupy","company":"Acme","title":"Dev","descriptionText":"a&amp;amp;b  c"}',
        '', '', '', 'kept|key||')
)sql").has_value());
  ASSERT_TRUE(first->Close().has_value());

  // The file is already at version 37, so the migration loop would start at 38 and end at once. If
  // a single step ran, its text would fail and Open with it.
  auto failing = FailingMigrations();
  OpenOptions opts;
  opts.migrations = failing;
  auto again = Store::Open(first.dir.path(), opts);
  ASSERT_TRUE(again.has_value()) << again.error().Message();
  EXPECT_EQ(One(**again, "PRAGMA user_version"), std::to_string(SchemaVersion()));
  // A second clean-up would decode the entity or collapse the two spaces, so the unchanged text
  // shows that it was skipped.
  EXPECT_EQ(One(**again, "SELECT json_extract(json, '$.descriptionText') FROM jobs"),
            "a&amp;amp;b  c");
  EXPECT_EQ(One(**again, "SELECT dedupe_key FROM jobs"), "kept|key||");
}

TEST(Open, NewerFileIsRefusedAndLeftByteForByteUnchanged) {
  base::TempDir dir = MustTempDir();
  std::string path = dir.Join("zentavori.db");
  RawScript(path, "CREATE TABLE future (a TEXT); INSERT INTO future VALUES ('x'); "
                  "PRAGMA user_version = 38;");
  auto before = base::ReadFile(path);
  ASSERT_TRUE(before.has_value());

  auto s = Store::Open(dir.path());
  ASSERT_FALSE(s.has_value());
  // Both places that refuse a newer file, the read-only peek and the check in openConn, give this
  // same text, so the message alone does not tell which one acted.
  EXPECT_EQ(s.error().Message(), "migrate: database version 38 is newer than this app (37)");
  auto after = base::ReadFile(path);
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(*before == *after) << "the file was changed";
  EXPECT_FALSE(base::Exists(path + "-wal"));
}

// What a newer program leaves when it stops before folding its write-ahead
// log into the main file: the version change and a row live only in the
// -wal. A refusal must not fold it in (nor delete it, nor rebuild the -shm).
TEST(Open, NewerFileWithAPendingLogIsLeftAsItWas) {
  // The newer database is built in one folder and copied to another, because closing its
  // connection may fold and delete the log beside the original.
  base::TempDir newer_dir = MustTempDir();
  base::TempDir dir = MustTempDir();
  const std::string from = newer_dir.Join("zentavori.db");
  const std::string path = dir.Join("zentavori.db");
  const std::vector<std::string> files = {path, path + "-wal", path + "-shm"};
  {
    auto c = sqlite::Conn::Open(sqlite::FileURI(from));
    ASSERT_TRUE(c.has_value()) << c.error().Message();
    // The TRUNCATE checkpoint moves the table into the main file and empties the log; turning
    // automatic checkpoints off then keeps the version change and the row in the log. Read without
    // its log, the main file would still say version 0.
    ASSERT_TRUE(c->Script("PRAGMA journal_mode = WAL; CREATE TABLE future (a TEXT); "
                          "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA wal_autocheckpoint = 0;")
                    .has_value());
    const std::string newer = base::Sprintf("PRAGMA user_version = %d;",
                                            static_cast<int64_t>(SchemaVersion() + 1));
    ASSERT_TRUE(c->Script(newer + " INSERT INTO future VALUES ('x');").has_value());
    // Taken while the connection still holds them, as a killed program
    // leaves them.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      auto bytes = base::ReadFile(from + suffix);
      ASSERT_TRUE(bytes.has_value()) << suffix;
      ASSERT_TRUE(base::WriteFileAtomic(path + suffix, *bytes).has_value());
    }
  }
  auto read_all = [&] {
    std::vector<std::string> out;
    for (const std::string& f : files) {
      auto bytes = base::ReadFile(f);
      // The placeholder keeps a deleted file distinct from an empty one.
      out.push_back(bytes ? *bytes : "<missing>");
    }
    return out;
  };
  const std::vector<std::string> before = read_all();
  // Guards the setup: without a non-empty log the comparisons below would prove nothing about a
  // pending one.
  ASSERT_NE(before[1], "<missing>");
  ASSERT_NE(before[1], "");

  auto s = Store::Open(dir.path());
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Message(), "migrate: database version 38 is newer than this app (37)");
  const std::vector<std::string> after = read_all();
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(before[i] == after[i]) << files[i] << " was changed";
  }

  // Without its -shm index the file cannot be read without writing one; the
  // main file and the log still stay as they were.
  ASSERT_EQ(::unlink(files[2].c_str()), 0);
  // Now peekVersion gives no answer, so openConn finds version 38 on a read-write connection and
  // turns off the checkpoint on close. The -shm file may be created on this route, so it is not
  // compared.
  s = Store::Open(dir.path());
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Message(), "migrate: database version 38 is newer than this app (37)");
  const std::vector<std::string> again = read_all();
  EXPECT_TRUE(before[0] == again[0]) << "the main file was changed";
  EXPECT_TRUE(before[1] == again[1]) << "the log was changed";
}

TEST(Open, FailedMiddleMigrationKeepsTheEarlierVersionAndTheNextOpeningFinishes) {
  base::TempDir dir = MustTempDir();
  std::vector<std::string_view> list(Migrations().begin(), Migrations().end());
  // Index 11 is migration 12, as numbering starts at 1. The list holds views, so this string has
  // to outlive every use of the list.
  std::string broken = std::string(list[11]) + "\nINSERT INTO no_such_table VALUES (1);";
  list[11] = broken;
  OpenOptions opts;
  opts.migrations = list;
  auto s = Store::Open(dir.path(), opts);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Message(), "migrate: migration 12: no such table: no_such_table");

  {
    auto c = sqlite::Conn::Open(sqlite::FileURI(dir.Join("zentavori.db")));
    ASSERT_TRUE(c.has_value());
    // Each step commits together with its version number, so step 11 stands, while whatever step
    // 12 did before the failing insert is rolled back with it.
    EXPECT_EQ(One(*c, "PRAGMA user_version"), "11");
    EXPECT_EQ(One(*c, "SELECT count(*) FROM sqlite_master WHERE name = 'board_fetches'"), "0");
    EXPECT_EQ(One(*c, "SELECT count(*) FROM sqlite_master WHERE name = 'job_triage'"), "1");
  }

  // Uses the built-in list again and resumes at step 12, the stored version plus one.
  auto again = Store::Open(dir.path());
  ASSERT_TRUE(again.has_value()) << again.error().Message();
  EXPECT_EQ(One(**again, "PRAGMA user_version"), std::to_string(SchemaVersion()));
  EXPECT_EQ(One(**again, "SELECT count(*) FROM sqlite_master WHERE name = 'board_fetches'"), "1");
}

TEST(Open, FolderPathsWithURICharactersOpenTheRightFile) {
  base::TempDir root = MustTempDir();
  // In a file URI '?' starts the parameters, '#' starts a fragment and %25 stands for a percent
  // sign, so a name passed unescaped would be cut short or point elsewhere.
  for (std::string name : {"100%25 sure", "what?mode=ro", "a#b", "x%y?z#w"}) {
    std::string dir = root.Join(name);
    auto s = Store::Open(dir);
    ASSERT_TRUE(s.has_value()) << name << ": " << s.error().Message();
    ASSERT_TRUE((*s)->Set("k", name).has_value());
    EXPECT_TRUE(base::Exists(dir + "/zentavori.db")) << name;
  }
  // Nothing was created under a cut name.
  for (std::string cut : {"100", "what", "a", "x"}) {
    EXPECT_FALSE(base::Exists(root.Join(cut))) << cut;
  }
  // The stored value is the folder's own name, so reading it back proves that a second opening
  // reaches the same file, and that "mode=ro" was not taken as a parameter.
  auto s = Store::Open(root.Join("what?mode=ro"));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ((*s)->Get("k").value(), "what?mode=ro");
}

TEST(Open, FileThatIsNotADatabaseFailsAtTheFirstPragmaAndClosesAgain) {
  base::TempDir dir = MustTempDir();
  // The content must not be empty: the engine accepts a zero-length file as a new database.
  ASSERT_TRUE(base::WriteFileAtomic(dir.Join("zentavori.db"), std::string(4096, 'z')).has_value());
  auto s = Store::Open(dir.path());
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Message(), "pragma \"PRAGMA synchronous = NORMAL\": file is not a database");
}

TEST(Open, FolderThatCannotBeCreatedGivesTheCreationError) {
  base::TempDir dir = MustTempDir();
  ASSERT_TRUE(base::WriteFileAtomic(dir.Join("plain"), "x").has_value());
  auto s = Store::Open(dir.Join("plain/sub"));
  ASSERT_FALSE(s.has_value());
  // The path runs through a regular file, so the folder cannot be made. Open passes this error on
  // without a stage prefix, and just the start of it is compared.
  EXPECT_EQ(s.error().Message().rfind("mkdir ", 0), 0u) << s.error().Message();
}

// ---------------------------------------------------------------- repairs

TEST(Repairs, MissingDuplicateKeysAreFilledAndUndecodableRowsLeftEmpty) {
  base::TempDir dir = MustTempDir();
  std::string path = dir.Join("zentavori.db");
  // Version 30 is below the current one, so this opening runs steps 31 to 37 before the repairs
  // see the rows.
  BuildAtVersion(path, 30);
  RawScript(path, R"sql(
INSERT INTO jobs (id, json, posted_at, first_seen_at, updated_at) VALUES
  ('greenhouse:acme:1', '{"id":"greenhouse:acme:1","company":"Acme Inc.","title":"Data Engineer","location":"São Paulo, SP"}', '', '', ''),
  ('bad:1', 'not json', '', '', ''),
  ('bad:2', '{"title": 5}', '', '', '');
)sql");
  auto s = Store::Open(dir.path());
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  // The key shows the normalising at work: "Acme Inc." loses its suffix, "São Paulo, SP" loses its
  // accent and comma, everything is lower case, and the last part is empty for this posting.
  EXPECT_EQ(One(**s, "SELECT dedupe_key FROM jobs WHERE id = 'greenhouse:acme:1'"),
            "acme|data engineer|sao paulo sp|");
  // One row is not JSON, the other has a number for a title. Neither may make the opening fail, or
  // a single bad posting would lock the user out of the whole store.
  EXPECT_EQ(One(**s, "SELECT dedupe_key FROM jobs WHERE id = 'bad:1'"), "");
  EXPECT_EQ(One(**s, "SELECT dedupe_key FROM jobs WHERE id = 'bad:2'"), "");
}

TEST(Repairs, GupyDescriptionsAreCleanedOnceAndOtherSourcesUntouched) {
  base::TempDir dir = MustTempDir();
  std::string path = dir.Join("zentavori.db");
  BuildAtVersion(path, 30);
  RawScript(path, R"sql(
INSERT INTO jobs (id, json, posted_at, first_seen_at, updated_at) VALUES
  ('gupy:a:1', '{"id":"gupy:a:1","source":"gupy","title":"Dev","descriptionText":"<p>Fa&ccedil;a   parte</p>","extra":[1,2]}', '', '', ''),
  ('gupy:a:2', '{"id":"gupy:a:2","source":"gupy","descriptionText":"clean text"}', '', '', ''),
  ('lever:a:1', '{"id":"lever:a:1","source":"lever","descriptionText":"<p>keep   me</p>"}', '', '', ''),
  ('gupy:bad', '{not json', '', '', '');
)sql");
  auto s = Store::Open(dir.path());
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  Store& st = **s;
  // The tags are gone, &ccedil; has become its letter and three spaces have become one.
  EXPECT_EQ(One(st, "SELECT json_extract(json, '$.descriptionText') FROM jobs WHERE id = 'gupy:a:1'"),
            "Faça parte");
  // Members the clean-up has no interest in must survive the rewriting of the JSON.
  EXPECT_EQ(One(st, "SELECT json_extract(json, '$.extra') FROM jobs WHERE id = 'gupy:a:1'"),
            "[1,2]");
  // Comparing the whole JSON text, not one member, also catches a rewrite that merely reorders or
  // reformats it.
  EXPECT_EQ(One(st, "SELECT json FROM jobs WHERE id = 'gupy:a:2'"),
            R"({"id":"gupy:a:2","source":"gupy","descriptionText":"clean text"})");
  EXPECT_EQ(One(st, "SELECT json FROM jobs WHERE id = 'lever:a:1'"),
            R"({"id":"lever:a:1","source":"lever","descriptionText":"<p>keep   me</p>"})");
  EXPECT_EQ(One(st, "SELECT json FROM jobs WHERE id = 'gupy:bad'"), "{not json");
  // The marker is set even though one row could not be decoded, so later openings do not try that
  // row again.
  EXPECT_EQ(st.Get(kGupyCleanKey).value(), "1");
}

}  // namespace
}  // namespace kestrova::store
