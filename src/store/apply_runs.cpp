/*
 * Writes and reads form-fill runs, each spread over a run row, a metadata row and, for a live run,
 * a marker row. Every read goes through queryRuns, whose callers build their SELECT from one
 * shared column list that scanRun then consumes by position, so list and reader must change
 * together. Later changes touch the metadata alone: single-run updates pass through upsertMetaTx,
 * which creates the row when needed, while invalidation marks many runs in one statement.
 * Throughout, NULL side effects mean "unknown" and must stay distinct from an empty list.
 */
#include "store/apply_runs.h"

#include <algorithm>
#include <array>

#include "base/format.h"
#include "store/job_records.h"

namespace kestrova::store {

namespace {

// The order is part of the contract: scanRun reads these ten by position, first the adapter that
// ran, then the reviewed one. Swapping two entries would still compile and would silently swap the
// values.
constexpr std::array<std::string_view, 10> kIdentityColumns = {
    "m.adapter_id",     "m.adapter_version",     "m.adapter_digest",
    "m.adapter_variant", "m.adapter_policy",     "m.pin_adapter_id",
    "m.pin_adapter_version", "m.pin_adapter_digest", "m.pin_adapter_variant",
    "m.pin_adapter_policy",
};

// Yields 28 columns, read by scanRun as indexes 0 to 27: twelve from the run row, the live flag at
// 12, the identities at 13 to 22, then retry, side effects and invalidation. m.side_effects is the
// one metadata column left without COALESCE, because its NULL carries a meaning that an empty text
// would lose.
std::string buildRunColumns() {
  return "r.id, r.job_id, r.mode, r.started_at, r.finished_at, r.submitted, r.confirmation, "
         "r.fields, r.unfilled, r.screenshot_path, r.error, r.clicked, "
         "EXISTS (SELECT 1 FROM apply_run_live l WHERE l.run_id = r.id), " +
         coalesced(kIdentityColumns) +
         ", COALESCE(m.retry_of, 0), COALESCE(m.retry_reason, ''), m.side_effects, "
         "COALESCE(m.review_invalidated_at, ''), COALESCE(m.review_invalidated_reason, '')";
}

// The function-local static owns the text for the rest of the program, so the string_view taken
// from it in runColumns does not dangle.
const std::string& runColumnsText() {
  static const std::string text = buildRunColumns();
  return text;
}

// A LEFT JOIN keeps runs that have no metadata row; their m columns come back NULL and the column
// list turns these into empty values.
constexpr std::string_view kFrom = " FROM apply_runs r LEFT JOIN apply_run_meta m ON m.run_id = r.id";

// Both conditions are spliced into queries that join m and into the invalidation query, which has
// only the alias r in scope, so they must not depend on m.
constexpr std::string_view kNothingUnfilled = kRunNothingUnfilled;
constexpr std::string_view kNotInvalidated = kRunNotInvalidated;

// A field list as stored: an absent list is "[]".
base::Result<std::string> fieldList(const std::vector<FieldResult>& list) {
  return marshal(list);
}

// Reads a stored field list leniently: text that does not decode, null or
// an empty text all give an empty list.
std::vector<FieldResult> readFields(std::string_view text) {
  std::vector<FieldResult> out;
  if (text.empty()) return out;
  // A failed decode may leave some entries behind, so the list is cleared rather than returned
  // half read.
  if (!base::json::Unmarshal(text, out)) out.clear();
  return out;
}

// Stored side effects: NULL is absent; a JSON null is an empty, present
// list. Text that does not decode reads as absent: an unreadable record
// must never claim that the run had no side effects, since that is what
// lets a submit be tried again.
std::optional<std::vector<SideEffect>> readSideEffects(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::vector<SideEffect> out;
  if (!base::json::Unmarshal(*text, out)) return std::nullopt;
  return out;
}

// Each c++ stands in its own statement, which fixes the reading order. A column added in the
// middle of the list needs its line at the same place here, or every later field takes its
// neighbour's value.
void scanRun(const Row& row, ApplyRun& run) {
  int c = 0;
  run.ID = row.Int(c++);
  run.JobID = row.Text(c++);
  run.Mode = row.Text(c++);
  run.StartedAt = parseTime(row.TextView(c++));
  run.FinishedAt = parseTime(row.TextView(c++));
  run.Submitted = row.Bool(c++);
  run.Confirmation = row.Text(c++);
  run.Fields = readFields(row.TextView(c++));
  run.Unfilled = readFields(row.TextView(c++));
  run.ScreenshotPath = row.Text(c++);
  run.Error = row.Text(c++);
  run.Clicked = row.Bool(c++);
  run.Live = row.Bool(c++);
  run.AdapterID = row.Text(c++);
  run.AdapterVersion = row.Text(c++);
  run.AdapterDigest = row.Text(c++);
  run.AdapterVariant = row.Text(c++);
  run.AdapterPolicy = row.Text(c++);
  run.ReviewedAdapter.AdapterID = row.Text(c++);
  run.ReviewedAdapter.AdapterVersion = row.Text(c++);
  run.ReviewedAdapter.AdapterDigest = row.Text(c++);
  run.ReviewedAdapter.AdapterVariant = row.Text(c++);
  run.ReviewedAdapter.AdapterPolicy = row.Text(c++);
  run.RetryOf = row.Int(c++);
  run.RetryReason = row.Text(c++);
  run.SideEffects = readSideEffects(row.OptText(c++));
  run.ReviewInvalidatedAt = parseOptTime(row.TextView(c++));
  run.ReviewInvalidatedReason = row.Text(c++);
}

// Reads all rows of the query and keeps the first, so callers limit the query to one row or select
// by id. No row is an empty optional, not an error.
base::Result<std::optional<ApplyRun>> firstRun(Store& s, std::string_view sql, Args args) {
  TRY_ASSIGN(std::vector<ApplyRun> runs, queryRuns(s, sql, args));
  if (runs.empty()) return std::optional<ApplyRun>();
  return std::optional<ApplyRun>(std::move(runs.front()));
}

// Makes sure the run's metadata row exists, then applies the assignment
// (fixed text from this file, values bound). ErrNotFound when the run does
// not exist.
base::Status upsertMetaTx(Tx& tx, int64_t id, std::string_view assignment, Args values) {
  int64_t n = 0;
  // COUNT(*) gives a row even when nothing matches, so an unknown run shows up as n == 0 and is
  // refused before a metadata row is created for it.
  TRY(tx.QueryRow("SELECT COUNT(*) FROM apply_runs WHERE id = ?", {id},
                  [&](const Row& row) -> base::Status {
                    n = row.Int(0);
                    return base::Ok();
                  }));
  if (n == 0) return base::Fail(ErrNotFound);
  // A run that already has its metadata row keeps it untouched here; the UPDATE below can then
  // rely on there being a row to change.
  TRY(tx.Exec("INSERT INTO apply_run_meta (run_id) VALUES (?) ON CONFLICT (run_id) DO NOTHING",
              {id}));
  std::vector<Arg> args(values.begin(), values.end());
  // The id goes last because its placeholder follows those of the assignment, which must hold
  // exactly as many as there are values.
  args.emplace_back(id);
  TRY(tx.Exec(base::Sprintf("UPDATE apply_run_meta SET %s WHERE run_id = ?", assignment),
              Args(args.data(), args.size())));
  return base::Ok();
}

base::Status upsertMeta(Store& s, int64_t id, std::string_view assignment, Args values) {
  return s.WithTx([&](Tx& tx) { return upsertMetaTx(tx, id, assignment, values); });
}

}  // namespace

const std::string_view runColumns = runColumnsText();

std::string coalesced(std::span<const std::string_view> columns) {
  std::string out;
  for (std::string_view col : columns) {
    if (!out.empty()) out += ", ";
    out += base::Sprintf("COALESCE(%s, '')", col);
  }
  return out;
}

// Unknown counts as "may have": absent gives true, an empty list false, ["click"] true.
bool ApplyRun::MayHaveSideEffects() const { return !SideEffects || !SideEffects->empty(); }

// An absent list becomes a known one: absent plus "click" gives ["click"], and ["upload"] plus
// "click" gives ["upload", "click"].
ApplyRun ApplyRun::WithSideEffect(std::string_view effect) const {
  ApplyRun copy = *this;
  if (SideEffects &&
      std::find(SideEffects->begin(), SideEffects->end(), effect) != SideEffects->end()) {
    return copy;
  }
  std::vector<SideEffect> list;
  if (SideEffects) {
    // The copy below reuses this capacity, so adding the new entry needs no second allocation.
    list.reserve(SideEffects->size() + 1);
    list = *SideEffects;
  }
  list.emplace_back(effect);
  copy.SideEffects = std::move(list);
  return copy;
}

base::Status addRunMeta(Tx& tx, int64_t run_id, const ApplyRun& run) {
  // Stays NULL when the run's list is absent, so that it reads back as unknown; a present but
  // empty list is stored as text instead.
  std::optional<std::string> effects;
  if (run.SideEffects) {
    TRY_ASSIGN(std::string text, marshal(*run.SideEffects));
    effects = std::move(text);
  }
  std::optional<int64_t> retry;
  // No retry is stored as NULL rather than 0; the column list reads it back as 0.
  if (run.RetryOf != 0) retry = run.RetryOf;
  std::optional<std::string> invalidated;
  if (run.ReviewInvalidatedAt) invalidated = ts(*run.ReviewInvalidatedAt);
  const adapterid::Identity& r = run.ReviewedAdapter;
  TRY(tx.Exec(
      "INSERT INTO apply_run_meta (run_id, adapter_id, adapter_version, adapter_digest, "
      "adapter_variant, adapter_policy, pin_adapter_id, pin_adapter_version, pin_adapter_digest, "
      "pin_adapter_variant, pin_adapter_policy, retry_of, retry_reason, side_effects, "
      "review_invalidated_at, review_invalidated_reason) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {run_id, run.AdapterID, run.AdapterVersion, run.AdapterDigest, run.AdapterVariant,
       run.AdapterPolicy, r.AdapterID, r.AdapterVersion, r.AdapterDigest, r.AdapterVariant,
       r.AdapterPolicy, retry, run.RetryReason, effects, invalidated,
       run.ReviewInvalidatedReason}));
  return base::Ok();
}

base::Result<std::vector<ApplyRun>> queryRuns(Store& s, std::string_view sql, Args args) {
  std::vector<ApplyRun> out;
  TRY(s.Query(sql, args, [&](const Row& row) -> base::Status {
    ApplyRun run;
    scanRun(row, run);
    out.push_back(std::move(run));
    return base::Ok();
  }));
  return out;
}

base::Result<int64_t> AddApplyRun(Store& s, const ApplyRun& run) {
  // Encoded before the transaction: nothing is written from a failed
  // encoding.
  TRY_ASSIGN(std::string fields, fieldList(run.Fields));
  TRY_ASSIGN(std::string unfilled, fieldList(run.Unfilled));
  int64_t id = 0;
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    TRY_ASSIGN(ExecResult res,
               tx.Exec("INSERT INTO apply_runs (job_id, mode, started_at, finished_at, "
                       "submitted, confirmation, fields, unfilled, screenshot_path, error, "
                       "clicked) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {run.JobID, run.Mode, ts(run.StartedAt), ts(run.FinishedAt),
                        run.Submitted, run.Confirmation, fields, unfilled, run.ScreenshotPath,
                        run.Error, run.Clicked}));
    id = res.last_insert_id;
    // The mark is the mere presence of a row, which the EXISTS column turns into the Live flag. It
    // shares the transaction with the run row.
    if (run.Live) TRY(tx.Exec("INSERT INTO apply_run_live (run_id) VALUES (?)", {id}));
    return addRunMeta(tx, id, run);
  }));
  return id;
}

base::Result<std::vector<ApplyRun>> ApplyRuns(Store& s, std::string_view job_id) {
  const Arg args[] = {job_id};
  return queryRuns(s, base::Sprintf("SELECT %s%s WHERE r.job_id = ? ORDER BY r.id DESC",
                                    runColumns, kFrom),
                   Args(args));
}

base::Result<ApplyRun> GetApplyRun(Store& s, int64_t id) {
  const Arg args[] = {id};
  TRY_ASSIGN(std::optional<ApplyRun> run,
             firstRun(s, base::Sprintf("SELECT %s%s WHERE r.id = ?", runColumns, kFrom),
                      Args(args)));
  if (!run) return base::Fail(ErrNotFound);
  return std::move(*run);
}

// An id of 0 finds nothing among rows written here, since "no retry" is stored as NULL and
// SetApplyRunRetry refuses 0.
base::Result<std::vector<ApplyRun>> RetriesOf(Store& s, int64_t id) {
  const Arg args[] = {id};
  return queryRuns(
      s, base::Sprintf("SELECT %s%s WHERE m.retry_of = ? ORDER BY r.id", runColumns, kFrom),
      Args(args));
}

// The latest finished dry run of the job without an error whose review
// still stands, meeting `extra` as well.
static base::Result<std::optional<ApplyRun>> latestDryRun(Store& s, std::string_view job_id,
                                                          std::string_view extra) {
  // The one placeholder takes the job. The extra condition is appended as it is, so it must be
  // empty or begin with " AND ", and must be fixed text.
  const Arg args[] = {job_id};
  return firstRun(s,
                  base::Sprintf("SELECT %s%s WHERE r.job_id = ? AND r.mode = 'dry_run' AND "
                                "r.error = '' AND %s%s "
                                "ORDER BY r.finished_at DESC, r.id DESC LIMIT 1",
                                runColumns, kFrom, kNotInvalidated, extra),
                  Args(args));
}

base::Result<std::optional<ApplyRun>> LatestDryRun(Store& s, std::string_view job_id) {
  return latestDryRun(s, job_id, " AND " + std::string(kNothingUnfilled));
}

base::Result<std::optional<ApplyRun>> LatestFilledDryRun(Store& s, std::string_view job_id) {
  return latestDryRun(s, job_id, "");
}

// Goes by id, unlike latestDryRun, which goes by finish time: if run 7 finished after run 9, this
// gives 9 while the other prefers 7. Jobs without a dry run are missing from the map, and a job
// listed twice is queried twice but has one entry.
base::Result<std::map<std::string, ApplyRun>> LatestDryRuns(
    Store& s, std::span<const std::string> job_ids) {
  std::map<std::string, ApplyRun> out;
  const std::string sql = base::Sprintf(
      "SELECT %s%s WHERE r.job_id = ? AND r.mode = 'dry_run' ORDER BY r.id DESC LIMIT 1",
      runColumns, kFrom);
  for (const std::string& job : job_ids) {
    const Arg args[] = {job};
    TRY_ASSIGN(std::optional<ApplyRun> run, firstRun(s, sql, Args(args)));
    if (run) out[job] = std::move(*run);
  }
  return out;
}

// Replaces any earlier link and reason of the run together.
base::Status SetApplyRunRetry(Store& s, int64_t id, int64_t retry_of, std::string_view reason) {
  if (retry_of == 0) return base::Fail(ErrRetryNeedsRun);
  const Arg values[] = {retry_of, reason};
  return upsertMeta(s, id, "retry_of = ?, retry_reason = ?", Args(values));
}

// Reading, merging and writing share one transaction, so the list written is built on the one just
// read. Stored ["upload"] with "click", "upload", "click" given becomes ["upload", "click"].
// Passing no effects to a run with an unknown list records an empty one, after which
// MayHaveSideEffects is false; call it that way only when the run is known to have had none.
base::Status AddApplyRunSideEffects(Store& s, int64_t id, std::span<const SideEffect> effects) {
  return s.WithTx([&](Tx& tx) -> base::Status {
    std::optional<std::string> stored;
    TRY(tx.QueryRow("SELECT side_effects FROM apply_run_meta WHERE run_id = ?", {id},
                    [&](const Row& row) -> base::Status {
                      stored = row.OptText(0);
                      return base::Ok();
                    }));
    std::vector<SideEffect> list;
    // A stored list that cannot be read means "may have done anything";
    // writing the new effects over it would claim nothing else happened.
    if (stored && !base::json::Unmarshal(*stored, list)) return base::Ok();
    for (const SideEffect& e : effects) {
      if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
    }
    TRY_ASSIGN(std::string text, marshal(list));
    const Arg values[] = {text};
    // Uses the Tx variant because a transaction is already open here.
    return upsertMetaTx(tx, id, "side_effects = ?", Args(values));
  });
}

namespace {

// Runs without a metadata row get one through the INSERT; for the rest the conflict branch sets
// the mark, and only while none is there. With runs 4, 6 and 9 eligible, 4 already marked and
// up_to 6, only 6 is marked and the result is 1. The numbered placeholders tie the values to their
// order: time, reason, job, up_to.
base::Result<int64_t> invalidateDryRuns(Store& s, std::string_view job_id, int64_t up_to,
                                        std::string_view reason, const base::Time& at,
                                        std::string_view unfilled_test) {
  TRY_ASSIGN(
      ExecResult res,
      s.Exec(base::Sprintf(
                 "INSERT INTO apply_run_meta (run_id, review_invalidated_at, "
                 "review_invalidated_reason) "
                 "SELECT r.id, ?1, ?2 FROM apply_runs r WHERE r.job_id = ?3 AND "
                 "r.mode = 'dry_run' AND r.id <= ?4 AND r.error = '' AND %s AND %s "
                 "ON CONFLICT (run_id) DO UPDATE SET "
                 "review_invalidated_at = excluded.review_invalidated_at, "
                 "review_invalidated_reason = excluded.review_invalidated_reason "
                 "WHERE apply_run_meta.review_invalidated_at IS NULL",
                 unfilled_test, kNotInvalidated),
             {ts(at), reason, job_id, up_to}));
  return res.changes;
}

}  // namespace

base::Result<int64_t> InvalidateDryRuns(Store& s, std::string_view job_id, int64_t up_to,
                                        std::string_view reason, const base::Time& at) {
  return invalidateDryRuns(s, job_id, up_to, reason, at, kNothingUnfilled);
}

base::Result<int64_t> InvalidateFilledDryRuns(Store& s, std::string_view job_id, int64_t up_to,
                                              std::string_view reason, const base::Time& at) {
  // "1" is a condition that always holds, so unfilled fields do not exclude a run.
  return invalidateDryRuns(s, job_id, up_to, reason, at, "1");
}

}  // namespace kestrova::store
