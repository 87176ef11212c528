// The migration texts. Each runs in its own transaction with the update of
// user_version. Migrations 1 to 6 create unconditionally; from 7 on, tables
// and indexes are created only if missing, and the two table rebuilds drop a
// leftover temporary copy first. A rebuild carries the table's AUTOINCREMENT
// high-water mark over, so an id handed out before is never handed out again.
// Data moves insert with ON CONFLICT ... DO NOTHING (never OR IGNORE, which
// would also swallow CHECK failures).
#include <array>

#include "store/schema.h"

namespace kestrova::store {
namespace {

// Times are TEXT, so they sort as strings, which is time order only as long as writers use one
// sortable format. files_kind has created_at after kind, so the files of one kind can be read from
// the index in time order.
constexpr std::string_view kM1 = R"sql(
CREATE TABLE profile_sources (
  source TEXT PRIMARY KEY,
  json TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE app_state (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE files (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  path TEXT NOT NULL,
  sha256 TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX files_kind ON files(kind, created_at);
)sql";

// jobs is the parent of most later tables. tailored and applications use job_id as primary key and
// hold at most one row per job, while apply_runs keeps one row per run. All three lose their rows
// with the job through ON DELETE CASCADE, which SQLite carries out only on connections with
// foreign keys switched on. pipeline_runs and usage reference nothing and outlive any job. score
// may be NULL, which marks a job not yet scored, and pipeline_runs.finished_at may be NULL, so a
// run can be stored before it ends.
constexpr std::string_view kM2 = R"sql(
CREATE TABLE jobs (
  id TEXT PRIMARY KEY,
  json TEXT NOT NULL,
  posted_at TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'new',
  score INTEGER,
  dealbreaker INTEGER NOT NULL DEFAULT 0,
  reasons TEXT NOT NULL DEFAULT '[]',
  concerns TEXT NOT NULL DEFAULT '[]',
  filtered_reason TEXT NOT NULL DEFAULT '',
  first_seen_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX jobs_status ON jobs(status);
CREATE INDEX jobs_score ON jobs(score);
CREATE TABLE tailored (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  resume TEXT NOT NULL,
  cover_letter TEXT NOT NULL,
  pdf_path TEXT NOT NULL,
  docx_path TEXT NOT NULL,
  cl_pdf_path TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE apply_runs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  job_id TEXT NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  mode TEXT NOT NULL,
  started_at TEXT NOT NULL,
  finished_at TEXT NOT NULL,
  submitted INTEGER NOT NULL,
  confirmation TEXT NOT NULL,
  fields TEXT NOT NULL,
  unfilled TEXT NOT NULL,
  screenshot_path TEXT NOT NULL,
  error TEXT NOT NULL
);
CREATE INDEX apply_runs_job ON apply_runs(job_id, id);
CREATE TABLE applications (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  company TEXT NOT NULL,
  title TEXT NOT NULL,
  url TEXT NOT NULL,
  applied_at TEXT NOT NULL,
  status TEXT NOT NULL,
  notes TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX applications_applied_at ON applications(applied_at);
CREATE TABLE pipeline_runs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  started_at TEXT NOT NULL,
  finished_at TEXT,
  json TEXT NOT NULL
);
CREATE TABLE usage (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  task TEXT NOT NULL,
  model TEXT NOT NULL,
  tokens_in INTEGER NOT NULL,
  tokens_out INTEGER NOT NULL,
  cost_usd REAL NOT NULL,
  at TEXT NOT NULL
);
CREATE INDEX usage_at ON usage(at);
)sql";

// The order of the two updates matters. The first moves the text of skipped jobs; the right-hand
// sides of one UPDATE see the old values, so skip_reason gets the text before filtered_reason is
// emptied. The second then clears what is left on jobs that are not filtered. A skipped job with
// "x" ends with skip_reason "x", a new job with "y" ends with both empty, and a filtered job keeps
// its text. Run the other way round, the skipped jobs would lose their reasons.
constexpr std::string_view kM3 = R"sql(
ALTER TABLE jobs ADD COLUMN skip_reason TEXT NOT NULL DEFAULT '';
UPDATE jobs SET skip_reason = filtered_reason, filtered_reason = '' WHERE status = 'skipped';
UPDATE jobs SET filtered_reason = '' WHERE status <> 'filtered';
)sql";

// SQLite cannot change a CHECK in place, so admitting another status means rebuilding the table,
// as kM10 does. recruiter is stored in the row as text, and a draft has no link to a job here.
constexpr std::string_view kM4 = R"sql(
CREATE TABLE outreach_drafts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  recruiter TEXT NOT NULL,
  note TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'drafted' CHECK (status IN ('drafted', 'sent', 'skipped')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX outreach_drafts_created ON outreach_drafts(created_at);
)sql";

// SQLite adds a NOT NULL column only with a non-NULL default, and the rows already stored take
// that default. The updates then fill in what older rows can tell: clicked copies submitted for
// runs in submit mode, and a failed job takes the error of its latest run that has one. With run
// errors "a", "b" and "" in id order, fail_reason becomes "b". The COALESCE is needed because a
// failed job may have no such run and the column refuses NULL. dedupe_key stays empty for older
// jobs.
constexpr std::string_view kM5 = R"sql(
ALTER TABLE jobs ADD COLUMN submit_clicked_at TEXT;
ALTER TABLE jobs ADD COLUMN fail_reason TEXT NOT NULL DEFAULT '';
ALTER TABLE jobs ADD COLUMN dedupe_key TEXT NOT NULL DEFAULT '';
CREATE INDEX jobs_dedupe_key ON jobs(dedupe_key);
ALTER TABLE apply_runs ADD COLUMN clicked INTEGER NOT NULL DEFAULT 0;
CREATE INDEX apply_runs_clicked ON apply_runs(mode, clicked, started_at);
CREATE TABLE tailor_drafts (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  resume TEXT NOT NULL,
  cover_letter TEXT NOT NULL,
  created_at TEXT NOT NULL
);
UPDATE apply_runs SET clicked = submitted WHERE mode = 'submit';
UPDATE jobs SET fail_reason = COALESCE((
  SELECT r.error FROM apply_runs r
  WHERE r.job_id = jobs.id AND r.error <> ''
  ORDER BY r.id DESC LIMIT 1), '')
WHERE status = 'failed';
)sql";

// Applications stored before this step all read "engine". kM23 later looks for "manual" in this
// column to choose between two dates.
constexpr std::string_view kM6 = R"sql(
ALTER TABLE applications ADD COLUMN method TEXT NOT NULL DEFAULT 'engine';
)sql";

// AddManualQuestions names (job_id, qkey) in its ON CONFLICT clause, and SQLite rejects that
// statement unless a matching unique constraint exists, so the two must change together. The key
// includes job_id, so two jobs can hold the same question. position has no default, so an insert
// has to supply it, and the index returns a job's questions in that order.
constexpr std::string_view kM7 = R"sql(
CREATE TABLE IF NOT EXISTS manual_answers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  job_id TEXT NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  question TEXT NOT NULL,
  qkey TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'short' CHECK (kind IN ('short', 'long')),
  max_length INTEGER NOT NULL DEFAULT 0,
  answer TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL DEFAULT '' CHECK (source IN ('', 'llm', 'user')),
  needs_review INTEGER NOT NULL DEFAULT 0,
  confidence REAL NOT NULL DEFAULT 0,
  position INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (job_id, qkey)
);
CREATE INDEX IF NOT EXISTS manual_answers_job ON manual_answers(job_id, position);
)sql";

// The primary key of linkedin_applied allows one row for a key within a suggestion set, whichever
// way it was applied. outreach_events.draft_id is a plain number without a foreign key, so events
// stay when their draft goes, and dropping the old drafts table in kM10 does not touch them. They
// still fit their drafts afterwards because that rebuild keeps the ids.
constexpr std::string_view kM8 = R"sql(
CREATE TABLE IF NOT EXISTS linkedin_applied (
  suggestion_set TEXT NOT NULL,
  key TEXT NOT NULL,
  via TEXT NOT NULL CHECK (via IN ('assist', 'manual')),
  applied_at TEXT NOT NULL,
  PRIMARY KEY (suggestion_set, key)
);
CREATE TABLE IF NOT EXISTS outreach_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  draft_id INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('opened', 'sent', 'skipped', 'accepted', 'replied', 'interviewing', 'closed')),
  via TEXT NOT NULL CHECK (via IN ('assist', 'manual')),
  at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS outreach_events_kind_at ON outreach_events(kind, at);
CREATE INDEX IF NOT EXISTS outreach_events_draft ON outreach_events(draft_id, kind);
)sql";

// id is TEXT, so the writer supplies it and SQLite hands out none. The index serves reads by time
// of last change.
constexpr std::string_view kM9 = R"sql(
CREATE TABLE IF NOT EXISTS achievements (
  id TEXT PRIMARY KEY,
  json TEXT NOT NULL,
  source TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS achievements_updated ON achievements(updated_at);
)sql";

// The rebuild keeps every id and the table's high-water mark: the copy's
// sqlite_sequence entry is raised to the old table's before the old table
// (and with it its entry) is dropped; the rename carries the entry along.
constexpr std::string_view kM10 = R"sql(
DROP TABLE IF EXISTS outreach_drafts_v2;
CREATE TABLE outreach_drafts_v2 (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  recruiter TEXT NOT NULL,
  note TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'drafted' CHECK (status IN ('drafted', 'sent', 'accepted', 'replied', 'interviewing', 'closed', 'skipped')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
INSERT INTO outreach_drafts_v2 (id, recruiter, note, status, created_at, updated_at)
  SELECT id, recruiter, note, status, created_at, updated_at FROM outreach_drafts;
UPDATE sqlite_sequence
  SET seq = (SELECT o.seq FROM sqlite_sequence o WHERE o.name = 'outreach_drafts')
  WHERE name = 'outreach_drafts_v2'
    AND seq < (SELECT o.seq FROM sqlite_sequence o WHERE o.name = 'outreach_drafts');
INSERT INTO sqlite_sequence (name, seq)
  SELECT 'outreach_drafts_v2', o.seq FROM sqlite_sequence o
  WHERE o.name = 'outreach_drafts'
    AND NOT EXISTS (SELECT 1 FROM sqlite_sequence v WHERE v.name = 'outreach_drafts_v2');
DROP TABLE outreach_drafts;
ALTER TABLE outreach_drafts_v2 RENAME TO outreach_drafts;
CREATE INDEX IF NOT EXISTS outreach_drafts_created ON outreach_drafts(created_at);
CREATE TABLE IF NOT EXISTS interviews (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  job_id TEXT NOT NULL REFERENCES applications(job_id) ON DELETE CASCADE,
  scheduled_at TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL DEFAULT '',
  interviewer TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  outcome TEXT NOT NULL DEFAULT 'pending' CHECK (outcome IN ('pending', 'passed', 'failed', 'cancelled')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS interviews_job ON interviews(job_id, scheduled_at);
CREATE INDEX IF NOT EXISTS interviews_scheduled ON interviews(scheduled_at);
CREATE TABLE IF NOT EXISTS linkedin_stats (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  taken_at TEXT NOT NULL,
  profile_views INTEGER,
  search_appearances INTEGER,
  post_impressions INTEGER,
  connections INTEGER,
  followers INTEGER
);
CREATE INDEX IF NOT EXISTS linkedin_stats_taken ON linkedin_stats(taken_at);
)sql";

// One verdict per job: a second one must replace the first or the insert fails. decided_by has no
// CHECK, which lets kM21 rewrite its values to "ai" without rebuilding the table.
constexpr std::string_view kM11 = R"sql(
CREATE TABLE IF NOT EXISTS job_triage (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  verdict TEXT NOT NULL,
  reason TEXT NOT NULL,
  decided_by TEXT NOT NULL,
  answers TEXT NOT NULL,
  at TEXT NOT NULL
);
)sql";

// Holds one time per board and no history. The board is a key of its own with no link to jobs, so
// deleting jobs leaves these rows in place.
constexpr std::string_view kM12 = R"sql(
CREATE TABLE IF NOT EXISTS board_fetches (
  board TEXT PRIMARY KEY,
  fetched_at TEXT NOT NULL
);
)sql";

// Copies the reasons of jobs already filtered, except those that start with one of two prefixes.
// The lengths given to substr must equal the prefix lengths, 10 for "Filtered: " and 16 for
// "Filtered by AI: ", or the comparison would never match and every such reason would be copied.
// "Filtered: too far" is passed over, while a plain "Too far" is taken. A job that already has a
// row keeps it.
constexpr std::string_view kM13 = R"sql(
CREATE TABLE IF NOT EXISTS job_prefilter (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  reason TEXT NOT NULL
);
INSERT INTO job_prefilter (job_id, reason)
  SELECT id, filtered_reason FROM jobs
  WHERE status = 'filtered' AND filtered_reason <> ''
    AND substr(filtered_reason, 1, 10) <> 'Filtered: '
    AND substr(filtered_reason, 1, 16) <> 'Filtered by AI: '
  ON CONFLICT (job_id) DO NOTHING;
)sql";

// relevance refuses NULL, so a job without a known value has no row here, and a reader that joins
// this table needs an outer join to keep such jobs.
constexpr std::string_view kM14 = R"sql(
CREATE TABLE IF NOT EXISTS job_relevance (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  relevance INTEGER NOT NULL
);
)sql";

// score_reasons_pending has no column but the job id: the presence of a row is the flag, and
// deleting the row clears it. form_answer_cache keeps a single entry per job, with the inputs
// beside the answers, so storing answers for other inputs replaces the earlier entry.
constexpr std::string_view kM15 = R"sql(
CREATE TABLE IF NOT EXISTS score_failures (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  failures INTEGER NOT NULL,
  last_error TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS score_reasons_pending (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS form_answer_cache (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  inputs TEXT NOT NULL,
  answer_keys TEXT NOT NULL,
  answers TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)sql";

// A row is a flag on a tailored row, not on the job. It cannot be added before the tailored row
// exists and goes when that row is deleted, also when the job's deletion cascades through
// tailored. Writing tailored with INSERT OR REPLACE would delete the old row first and so drop the
// flag, while an upsert that updates in place keeps it.
constexpr std::string_view kM16 = R"sql(
CREATE TABLE IF NOT EXISTS untailored (
  job_id TEXT PRIMARY KEY REFERENCES tailored(job_id) ON DELETE CASCADE
);
)sql";

// The list columns default to an empty JSON array, so a reader can parse them without a special
// case for the empty string. reported_at is the one nullable column and stays NULL until a time is
// written. The index on last_seen serves reads by how recently a board was met.
constexpr std::string_view kM17 = R"sql(
CREATE TABLE IF NOT EXISTS learned_boards (
  board TEXT PRIMARY KEY,
  source TEXT NOT NULL,
  slug TEXT NOT NULL,
  company TEXT NOT NULL,
  titles TEXT NOT NULL DEFAULT '[]',
  locations TEXT NOT NULL DEFAULT '[]',
  families TEXT NOT NULL DEFAULT '[]',
  countries TEXT NOT NULL DEFAULT '[]',
  jobs INTEGER NOT NULL DEFAULT 0,
  first_seen TEXT NOT NULL,
  last_seen TEXT NOT NULL,
  reported_at TEXT
);
CREATE INDEX IF NOT EXISTS learned_boards_seen ON learned_boards(last_seen);
)sql";

// outreach_jobs adds at most one row to a draft, under the draft's own id. Neither draft_id nor
// job_id is a foreign key, and the title and company are stored in the row, so it still reads in
// full after the job is deleted. job_posters does the opposite and goes with its job. Times that
// are not known are the empty string here, not NULL.
constexpr std::string_view kM18 = R"sql(
CREATE TABLE IF NOT EXISTS outreach_jobs (
  draft_id INTEGER PRIMARY KEY,
  job_id TEXT NOT NULL DEFAULT '',
  job_title TEXT NOT NULL DEFAULT '',
  job_company TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL DEFAULT '',
  message TEXT NOT NULL DEFAULT '',
  without_note INTEGER NOT NULL DEFAULT 0,
  messaged_at TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS outreach_jobs_job ON outreach_jobs(job_id);
CREATE TABLE IF NOT EXISTS job_posters (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  headline TEXT NOT NULL,
  profile_url TEXT NOT NULL,
  captured_at TEXT NOT NULL
);
)sql";

// Deleting a run deletes its meta row, but a run that was a retry of it stays and only has
// retry_of set to NULL. The index on retry_of covers just the rows that have a value, so SQLite
// can use it only for queries whose condition rules out NULL. submit_pins holds one row per job.
// Its dry_run_id is not a foreign key and defaults to 0, an id that AUTOINCREMENT does not hand
// out, so a pin remains when the run it names is deleted.
constexpr std::string_view kM19 = R"sql(
CREATE TABLE IF NOT EXISTS apply_run_meta (
  run_id INTEGER PRIMARY KEY REFERENCES apply_runs(id) ON DELETE CASCADE,
  adapter_id TEXT NOT NULL DEFAULT '',
  adapter_version TEXT NOT NULL DEFAULT '',
  adapter_digest TEXT NOT NULL DEFAULT '',
  adapter_variant TEXT NOT NULL DEFAULT '',
  adapter_policy TEXT NOT NULL DEFAULT '',
  pin_adapter_id TEXT NOT NULL DEFAULT '',
  pin_adapter_version TEXT NOT NULL DEFAULT '',
  pin_adapter_digest TEXT NOT NULL DEFAULT '',
  pin_adapter_variant TEXT NOT NULL DEFAULT '',
  pin_adapter_policy TEXT NOT NULL DEFAULT '',
  retry_of INTEGER REFERENCES apply_runs(id) ON DELETE SET NULL,
  retry_reason TEXT NOT NULL DEFAULT '',
  side_effects TEXT,
  review_invalidated_at TEXT,
  review_invalidated_reason TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS apply_run_meta_retry_of ON apply_run_meta(retry_of) WHERE retry_of IS NOT NULL;
CREATE INDEX IF NOT EXISTS apply_run_meta_adapter ON apply_run_meta(adapter_id, run_id);
CREATE TABLE IF NOT EXISTS submit_pins (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  dry_run_id INTEGER NOT NULL DEFAULT 0,
  adapter_id TEXT NOT NULL DEFAULT '',
  adapter_version TEXT NOT NULL DEFAULT '',
  adapter_digest TEXT NOT NULL DEFAULT '',
  adapter_variant TEXT NOT NULL DEFAULT '',
  adapter_policy TEXT NOT NULL DEFAULT '',
  pin_adapter_id TEXT NOT NULL DEFAULT '',
  pin_adapter_version TEXT NOT NULL DEFAULT '',
  pin_adapter_digest TEXT NOT NULL DEFAULT '',
  pin_adapter_variant TEXT NOT NULL DEFAULT '',
  pin_adapter_policy TEXT NOT NULL DEFAULT '',
  clicked_at TEXT NOT NULL
);
)sql";

// Works like untailored in kM16: the row itself is the choice, it needs a tailored row to exist,
// and it is removed together with that row.
constexpr std::string_view kM20 = R"sql(
CREATE TABLE IF NOT EXISTS default_resume_choices (
  job_id TEXT PRIMARY KEY REFERENCES tailored(job_id) ON DELETE CASCADE
);
)sql";

// usage in its final form; ids and the high-water mark carried over as in
// migration 10.
constexpr std::string_view kM21 = R"sql(
DROP TABLE IF EXISTS usage_calls;
CREATE TABLE usage_calls (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  task TEXT NOT NULL,
  at TEXT NOT NULL
);
INSERT INTO usage_calls (id, task, at) SELECT id, task, at FROM usage;
UPDATE sqlite_sequence
  SET seq = (SELECT o.seq FROM sqlite_sequence o WHERE o.name = 'usage')
  WHERE name = 'usage_calls'
    AND seq < (SELECT o.seq FROM sqlite_sequence o WHERE o.name = 'usage');
INSERT INTO sqlite_sequence (name, seq)
  SELECT 'usage_calls', o.seq FROM sqlite_sequence o
  WHERE o.name = 'usage'
    AND NOT EXISTS (SELECT 1 FROM sqlite_sequence v WHERE v.name = 'usage_calls');
DROP TABLE usage;
ALTER TABLE usage_calls RENAME TO usage;
CREATE INDEX IF NOT EXISTS usage_at ON usage(at);
UPDATE pipeline_runs SET json = json_remove(json, '$.costUsd')
  WHERE json_valid(json) AND instr(json, '"costUsd"') > 0;
UPDATE job_triage SET answers = '[]';
UPDATE job_triage SET decided_by = 'ai' WHERE decided_by IN ('jev', 'llm');
)sql";

// Titles are compared byte for byte, so two spellings that differ only in case are two rows. The
// DELETE removes a single app_state entry and does nothing on a store that lacks it.
constexpr std::string_view kM22 = R"sql(
CREATE TABLE IF NOT EXISTS title_classes (
  title TEXT PRIMARY KEY,
  families TEXT NOT NULL DEFAULT '[]',
  software INTEGER NOT NULL DEFAULT 0,
  seen_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS title_classes_seen ON title_classes(seen_at);
DELETE FROM app_state WHERE key = 'boards.community';
)sql";

// Gives each stored application a recording time: the last update for one marked "manual", the
// applied time for the others. A manual application applied on the 1st and last updated on the 5th
// gets the 5th. WHERE true is required, because without a WHERE the parser would take ON CONFLICT
// after a table name as the ON of a join.
constexpr std::string_view kM23 = R"sql(
CREATE TABLE IF NOT EXISTS application_recorded (
  job_id TEXT PRIMARY KEY REFERENCES applications(job_id) ON DELETE CASCADE,
  recorded_at TEXT NOT NULL
);
INSERT INTO application_recorded (job_id, recorded_at)
  SELECT job_id, CASE WHEN method = 'manual' THEN updated_at ELSE applied_at END
  FROM applications WHERE true
  ON CONFLICT (job_id) DO NOTHING;
)sql";

// A job has one language in document_languages but can have several translations, one for each
// language. Storing a language a second time for the same job has to update the row that is there.
constexpr std::string_view kM24 = R"sql(
CREATE TABLE IF NOT EXISTS document_languages (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  language TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS document_translations (
  job_id TEXT NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  language TEXT NOT NULL,
  documents TEXT NOT NULL,
  PRIMARY KEY (job_id, language)
);
)sql";

// Starts the history of each application that has none with one row for its present status. An
// "applied" one is dated by applied_at, another by updated_at, which is the nearest time the row
// holds. NOT EXISTS does the work of ON CONFLICT here, since job_id is not unique in this table.
// The ORDER BY makes the new ids follow the applied time. Later steps add rows to the same
// history, and kM34 takes the row with the highest id as the latest stage.
constexpr std::string_view kM25 = R"sql(
CREATE TABLE IF NOT EXISTS application_stages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  job_id TEXT NOT NULL REFERENCES applications(job_id) ON DELETE CASCADE,
  status TEXT NOT NULL,
  at TEXT NOT NULL,
  via TEXT NOT NULL DEFAULT '',
  from_job_status TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS application_stages_job ON application_stages(job_id, at);
INSERT INTO application_stages (job_id, status, at, via, from_job_status)
  SELECT a.job_id, a.status,
         CASE WHEN a.status = 'applied' THEN a.applied_at ELSE a.updated_at END, '', ''
  FROM applications a
  WHERE NOT EXISTS (SELECT 1 FROM application_stages s WHERE s.job_id = a.job_id)
  ORDER BY a.applied_at, a.job_id;
)sql";

// apply_signals collects any number of rows per job, and its index returns them in time order.
// apply_confirmations keeps just one current state per job. An empty snooze_until means that no
// time is set.
constexpr std::string_view kM26 = R"sql(
CREATE TABLE IF NOT EXISTS apply_signals (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  job_id TEXT NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS apply_signals_job ON apply_signals(job_id, at);
CREATE TABLE IF NOT EXISTS apply_confirmations (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  state TEXT NOT NULL,
  snooze_until TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL
);
)sql";

// Fills job_vivizev from the dry runs of jobs that have no application, with the earliest start as
// the time: dry runs started on the 3rd and the 7th give one row dated the 3rd. MIN with GROUP BY
// is what keeps it to one row per job. job_drafts allows one draft per job and field_key here;
// kM36 widens that key.
constexpr std::string_view kM27 = R"sql(
CREATE TABLE IF NOT EXISTS job_vivizev (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  vivizev_at TEXT NOT NULL,
  saved_at TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS job_drafts (
  job_id TEXT NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  field_key TEXT NOT NULL,
  label TEXT NOT NULL DEFAULT '',
  field_type TEXT NOT NULL DEFAULT '',
  value TEXT NOT NULL DEFAULT '',
  file_choice TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL,
  PRIMARY KEY (job_id, field_key)
);
INSERT INTO job_vivizev (job_id, vivizev_at, saved_at)
  SELECT r.job_id, MIN(r.started_at), '' FROM apply_runs r
  WHERE r.mode = 'dry_run'
    AND NOT EXISTS (SELECT 1 FROM applications a WHERE a.job_id = r.job_id)
  GROUP BY r.job_id
  ON CONFLICT (job_id) DO NOTHING;
)sql";

// One row for each field key of a job. The primary key rules out repeats but does not keep the
// list's order, so position carries it.
constexpr std::string_view kM28 = R"sql(
CREATE TABLE IF NOT EXISTS job_saved_missing (
  job_id TEXT NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  field_key TEXT NOT NULL,
  position INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (job_id, field_key)
);
)sql";

// Keeps only the last check of a posting, since a later one for the same job must overwrite the
// row.
constexpr std::string_view kM29 = R"sql(
CREATE TABLE IF NOT EXISTS posting_checks (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  checked_at TEXT NOT NULL
);
)sql";

// Has the same two times as job_vivizev, with the empty string where there is none, and holds
// missing as a JSON list within the row, so one row per job is enough.
constexpr std::string_view kM30 = R"sql(
CREATE TABLE IF NOT EXISTS job_erased (
  job_id TEXT PRIMARY KEY REFERENCES jobs(id) ON DELETE CASCADE,
  erased_at TEXT NOT NULL,
  vivizev_at TEXT NOT NULL DEFAULT '',
  saved_at TEXT NOT NULL DEFAULT '',
  missing TEXT NOT NULL DEFAULT '[]'
);
)sql";

// json_extract raises an error on malformed JSON, which would fail the whole step, so the CASE
// tests the text first; COALESCE covers bad JSON and missing keys because the columns refuse NULL.
// jobs_status can go since the new index also starts with status. The list indexes end with the
// columns a list filters on, so rows can be judged without reading the table. "score IS NULL"
// sorts first as 0 or 1, so scores 80, 60 and NULL come in that order. relevance must already be a
// column of jobs when this runs.
constexpr std::string_view kM32 = R"sql(
ALTER TABLE jobs ADD COLUMN search_title TEXT NOT NULL DEFAULT '';
ALTER TABLE jobs ADD COLUMN search_company TEXT NOT NULL DEFAULT '';
UPDATE jobs SET
  search_title = COALESCE(CASE WHEN json_valid(json) THEN json_extract(json, '$.title') END, ''),
  search_company = COALESCE(CASE WHEN json_valid(json) THEN json_extract(json, '$.company') END, '');
DROP INDEX IF EXISTS jobs_status;
CREATE INDEX IF NOT EXISTS jobs_status_reasons ON jobs(status, score, filtered_reason,
  skip_reason);
CREATE INDEX IF NOT EXISTS jobs_list_posted ON jobs(posted_at DESC, first_seen_at DESC, id,
  status, score, filtered_reason, skip_reason, search_title, search_company);
CREATE INDEX IF NOT EXISTS jobs_list_score ON jobs(score IS NULL, score DESC, relevance DESC,
  posted_at DESC, first_seen_at DESC, id, status, filtered_reason, skip_reason, search_title,
  search_company);
)sql";

// The print of each stored posting's text (see PostingPrint), kept beside
// it by the writers that know it, so the unscored jobs can be looked over
// from an index without reading their postings. Any other change of the
// text (a writer that does not know the print, plain SQL, another copy of
// the program) clears the print: a print that is there is always the print
// of the text beside it (a writer that names the print columns writes the
// print of its text). Rows stored before have none until written again.
constexpr std::string_view kM33 = R"sql(
ALTER TABLE jobs ADD COLUMN json_hash INTEGER;
ALTER TABLE jobs ADD COLUMN json_size INTEGER;
CREATE TRIGGER IF NOT EXISTS jobs_json_print_stale AFTER UPDATE OF json ON jobs
  WHEN NEW.json IS NOT OLD.json AND NEW.json_hash IS OLD.json_hash
    AND NEW.json_size IS OLD.json_size
BEGIN
  UPDATE jobs SET json_hash = NULL, json_size = NULL WHERE rowid = NEW.rowid;
END;
CREATE INDEX IF NOT EXISTS jobs_unscored_prints ON jobs(json_hash, json_size, relevance, id)
  WHERE status = 'new' AND score IS NULL;
)sql";

// An application moved to "interview" by a logged interview got no stage
// row for the move, so the tracker's week never counted it. Each such
// application (its latest stage row, if any, is not "interview") gets the
// row once, dated by the first of its interviews logged since its latest
// stage row (the save that moved it), else by its last update.
constexpr std::string_view kM34 = R"sql(
INSERT INTO application_stages (job_id, status, at, via, from_job_status)
  SELECT a.job_id, 'interview',
         COALESCE((SELECT MIN(i.created_at) FROM interviews i
                   WHERE i.job_id = a.job_id
                     AND i.created_at >= COALESCE((SELECT s.at FROM application_stages s
                                                   WHERE s.job_id = a.job_id
                                                   ORDER BY s.id DESC LIMIT 1), '')),
                  a.updated_at),
         'interview', ''
  FROM applications a
  WHERE a.status = 'interview'
    AND EXISTS (SELECT 1 FROM interviews i WHERE i.job_id = a.job_id)
    AND COALESCE((SELECT s.status FROM application_stages s WHERE s.job_id = a.job_id
                  ORDER BY s.id DESC LIMIT 1), '') <> 'interview'
  ORDER BY a.updated_at, a.job_id;
)sql";

// Whom each saved answer was given for (see answer_origins.h). Answers
// saved before have no record and keep the answer sheet's older test.
constexpr std::string_view kM35 = R"sql(
CREATE TABLE IF NOT EXISTS answer_origins (
  answer_key TEXT NOT NULL,
  job_id TEXT NOT NULL,
  company TEXT NOT NULL DEFAULT '',
  answer TEXT NOT NULL DEFAULT '',
  at TEXT NOT NULL,
  PRIMARY KEY (answer_key, job_id)
);
)sql";

// A draft is for one control: two controls with one label and type (the
// "Company" of two work entries) each keep their own, told apart by the
// form step and their order among the step's controls with that key. A
// draft kept from before is for every control with its key (-1, -1).
constexpr std::string_view kM36 = R"sql(
DROP TABLE IF EXISTS job_drafts_v2;
CREATE TABLE job_drafts_v2 (
  job_id TEXT NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  field_key TEXT NOT NULL,
  step INTEGER NOT NULL DEFAULT -1,
  ordinal INTEGER NOT NULL DEFAULT -1,
  label TEXT NOT NULL DEFAULT '',
  field_type TEXT NOT NULL DEFAULT '',
  value TEXT NOT NULL DEFAULT '',
  file_choice TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL,
  PRIMARY KEY (job_id, field_key, step, ordinal)
);
INSERT INTO job_drafts_v2 (job_id, field_key, step, ordinal, label, field_type, value, file_choice, updated_at)
  SELECT job_id, field_key, -1, -1, label, field_type, value, file_choice, updated_at FROM job_drafts WHERE true
  ON CONFLICT (job_id, field_key, step, ordinal) DO NOTHING;
DROP TABLE job_drafts;
ALTER TABLE job_drafts_v2 RENAME TO job_drafts;
)sql";

// The runs whose fill was made in a live tab, one row each; the runs
// stored before it were all dry runs of their own and have none.
constexpr std::string_view kM37 = R"sql(
CREATE TABLE IF NOT EXISTS apply_run_live (
  run_id INTEGER PRIMARY KEY REFERENCES apply_runs(id) ON DELETE CASCADE
);
)sql";

// The place in the list is the migration's number: index 0 is migration 1, and kFastStoreMarker at
// index 30 is migration 31. Inserting or moving an entry would renumber those after it, so a new
// step goes at the end and the size grows with it. Too many entries do not compile, but a size
// that is too large would leave empty texts at the end.
constexpr std::array<std::string_view, 37> kMigrations{
    kM1,  kM2,  kM3,  kM4,  kM5,  kM6,  kM7,  kM8,  kM9,  kM10, kM11,
    kM12, kM13, kM14, kM15, kM16, kM17, kM18, kM19, kM20, kM21, kM22,
    kM23, kM24, kM25, kM26, kM27, kM28, kM29, kM30, kFastStoreMarker, kM32,
    kM33, kM34, kM35, kM36, kM37,
};

}  // namespace

// The array has static storage, so the pointer handed over stays valid for as long as the program
// runs.
MigrationList Migrations() { return MigrationList(kMigrations.data(), kMigrations.size()); }

}  // namespace kestrova::store
