/*
 * Writes screening results and reads jobs back for screening in bulk. The batch writes that take a
 * Store return at once on empty input, then run inside one WithTx body, where an error from a step
 * ends the whole batch as a failure. UpsertScreened joins the upsert to the prefilter and
 * relevance writes, feeding both from the ids the upsert reports as added. On the reading side,
 * cheap queries list the unscored jobs by row id, id or print, while the ScreenedJob reads share
 * one column list and one row decoder.
 */
#include "store/fast_screening.h"

#include <algorithm>

#include "ats/text/dedupe.h"
#include "base/format.h"
#include "base/json.h"
#include "store/prefilter.h"
#include "store/queues.h"
#include "store/triage.h"

namespace kestrova::store {
namespace {

// The relevance of jobs the running transaction has just added (so none
// holds a value yet), clamped to 0..100 in job_relevance and the job row as
// setRelevanceIn does, but a chunk of jobs per statement and with no reading
// first.
base::Status setNewRelevanceIn(Tx& tx, const std::map<std::string, int64_t>& relevance) {
  // The ids are copied out of the map because inChunks works on a sequence. The copy also gives
  // each id a position that the callback can find again.
  std::vector<std::string> ids;
  ids.reserve(relevance.size());
  for (const auto& [id, value] : relevance) ids.push_back(id);
  std::vector<Arg> pairs;
  std::string rows;
  size_t from = 0;
  return inChunks(ids, [&](std::string_view marks, Args chunk) -> base::Status {
    pairs.clear();
    rows.clear();
    // Each id binds two values here, itself and its rating, so the statement holds twice as many
    // parameters as the chunk has ids. Two jobs give the rows "(?,?),(?,?)" and four values in the
    // order id, rating, id, rating.
    for (size_t i = 0; i < chunk.size(); ++i) {
      const std::string& id = ids[from + i];
      rows += i == 0 ? "(?,?)" : ",(?,?)";
      // The clamp happens before binding: a rating of -20 is stored as 0 and one of 120 as 100.
      pairs.emplace_back(id);
      pairs.emplace_back(std::clamp<int64_t>(relevance.at(id), 0, 100));
    }
    // Moves past this chunk so that ids[from + i] names the right job in the next one. If chunks
    // held 500 ids, the second would begin at ids[500]; without this step it would rate the first
    // 500 again.
    from += chunk.size();
    // Only jobs that exist get a value, as with setRelevanceIn.
    TRY(tx.Exec(base::Sprintf("INSERT OR REPLACE INTO job_relevance (job_id, relevance) "
                              "SELECT v.column1, v.column2 FROM (VALUES %s) v "
                              "WHERE EXISTS (SELECT 1 FROM jobs WHERE jobs.id = v.column1)",
                              rows),
                Args(pairs.data(), pairs.size())));
    // Copies the value back out of job_relevance instead of binding it again, so the two stored
    // copies agree. It has to follow the insert, since a job with no job_relevance row would get
    // NULL here.
    TRY(tx.Exec(base::Sprintf("UPDATE jobs SET relevance = (SELECT r.relevance FROM job_relevance r "
                              "WHERE r.job_id = jobs.id) WHERE id IN (%s)",
                              marks),
                chunk));
    return base::Ok();
  });
}

}  // namespace


base::Status SaveJobDetailsBatch(Store& s, std::span<const jobs::Job> postings,
                                 const base::Time& at) {
  if (postings.empty()) return base::Ok();
  // Formatted once, so the postings of a batch all carry the same time.
  const std::string when = ts(at);
  return s.WithTx([&](Tx& tx) -> base::Status {
    for (const jobs::Job& given : postings) {
      TRY_ASSIGN(std::vector<Arg> args, saveDetailsArgs(given, when));
      // The number of changed rows is not looked at, which is how an id without a row is passed
      // over. SetScoresBatch does check it and fails.
      TRY(tx.Exec(kSaveDetailsSQL, Args(args.data(), args.size())));
    }
    return base::Ok();
  });
}

base::Result<int64_t> setPrefilteredIn(Tx& tx, const std::map<std::string, std::string>& reasons,
                                       const std::string& now) {
  // The status condition is part of the UPDATE itself, so a job is tested and changed in one step,
  // with no separate read of its status first.
  const std::string update = std::string(kSetVerdictSQL) + std::string(kNewOrPrefiltered);
  int64_t changed = 0;
  // std::map iterates in ascending byte order of the ids.
  for (const auto& [id, reason] : reasons) {
    TRY_ASSIGN(ExecResult r, tx.Exec(update, {reason, now, id}));
    // No change means the id is unknown or the job has moved on to another status. Such a job must
    // not get a prefilter row, nor be counted.
    if (r.changes == 0) continue;
    TRY(tx.Exec(kPrefilterRowSQL, {id, reason}));
    ++changed;
  }
  return changed;
}

base::Result<int64_t> SetPrefilteredBatch(Store& s,
                                          const std::map<std::string, std::string>& reasons) {
  if (reasons.empty()) return 0;
  const std::string now = ts(s.clock().Now());
  int64_t changed = 0;
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    // Assigns to the variable outside the body, because the body itself can hand back only a
    // status.
    TRY_ASSIGN(changed, setPrefilteredIn(tx, reasons, now));
    return base::Ok();
  }));
  return changed;
}

base::Result<UpsertOutcome> UpsertScreened(Store& s, std::span<const jobs::Job> postings,
                                           const base::Time& now, const NewJobMarks& marks) {
  UpsertOutcome out;
  if (postings.empty()) return out;
  const std::string at = ts(now);
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    // Starts the outcome afresh whenever the body runs, since Unmarked is appended to and would
    // otherwise keep entries from an earlier run.
    out = UpsertOutcome{};
    TRY_ASSIGN(out.Added, upsertIn(tx, postings, at, &out.Prints));
    std::map<std::string, std::string> reasons;
    std::map<std::string, int64_t> relevance;
    // Only ids the upsert added are walked, so marks given for a job that was already stored have
    // no effect on it.
    for (const std::string& id : out.Added) {
      // An added id outside Covered is reported and left unrated. Covered is tested apart from the
      // two maps because a covered job may rightly have neither a reason nor a relevance.
      if (!marks.Covered.contains(id)) {
        out.Unmarked.push_back(id);
        continue;
      }
      if (auto r = marks.Relevance.find(id); r != marks.Relevance.end()) relevance.emplace(id, r->second);
      if (auto why = marks.Reasons.find(id); why != marks.Reasons.end()) reasons.emplace(id, why->second);
    }
    // Verdicts are stamped with the store's clock, whereas the postings above carry the caller's
    // time.
    TRY_ASSIGN(out.SetAside, setPrefilteredIn(tx, reasons, ts(s.clock().Now())));
    return setNewRelevanceIn(tx, relevance);
  }));
  return out;
}

base::Status SetScoresBatch(Store& s, std::span<const BatchScoreItem> items) {
  if (items.empty()) return base::Ok();
  const std::string now = ts(s.clock().Now());
  return s.WithTx([&](Tx& tx) -> base::Status {
    for (const BatchScoreItem& it : items) {
      // Splits the one reason into a value for each of the three reason columns. A status move
      // writes all three, so a reason left from the previous status does not survive it.
      ReasonColumns r = reasonsFor(it.Status, it.Reason);
      // Every SET expression reads the row as it was, so the status test
      // sees the status before this statement.
      TRY_ASSIGN(
          ExecResult res,
          tx.Exec("UPDATE jobs SET score = ?, dealbreaker = ?, reasons = ?, concerns = ?, "
                  "updated_at = ?, "
                  "filtered_reason = CASE WHEN status = ? THEN ? ELSE filtered_reason END, "
                  "skip_reason = CASE WHEN status = ? THEN ? ELSE skip_reason END, "
                  "fail_reason = CASE WHEN status = ? THEN ? ELSE fail_reason END, "
                  "status = CASE WHEN status = ? THEN ? ELSE status END WHERE id = ?",
                  {it.Scored.Score, it.Scored.Dealbreaker, textList(it.Scored.Reasons),
                   textList(it.Scored.Concerns), now, it.Expect, r.filtered, it.Expect, r.skip,
                   it.Expect, r.fail, it.Expect, it.Status, it.ID}));
      // The WHERE clause tests only the id, so zero changes means there is no such job. A job
      // whose status differs from Expect still counts as changed, because its score was written.
      if (res.changes == 0) return base::Fail(jobNotFound(it.ID));
      // A score has now been stored, so the failures recorded for the job are dropped, whether or
      // not its status moved.
      TRY(tx.Exec("DELETE FROM score_failures WHERE job_id = ?", {it.ID}));
      if (it.ReasonsPending) {
        // OR IGNORE lets a job that is already marked as pending be scored again without an error.
        TRY(tx.Exec("INSERT OR IGNORE INTO score_reasons_pending (job_id) VALUES (?)", {it.ID}));
      } else {
        TRY(tx.Exec("DELETE FROM score_reasons_pending WHERE job_id = ?", {it.ID}));
      }
    }
    return base::Ok();
  });
}

base::Result<std::vector<JobRecord>> ScreenableLiteBatch(Store& s, int64_t limit,
                                                         std::span<const std::string> excluded) {
  // The bound values must follow the order of the question marks in the text: first those of the
  // exclusion list, then the limit. A negative limit means no limit in SQLite.
  auto [cond, args] = notIn(excluded);
  args.emplace_back(limit);
  // INDEXED BY makes SQLite refuse the statement when the named index cannot serve it, instead of
  // quietly scanning the table.
  std::string sql = base::Sprintf(
      "SELECT jobs.id, jobs.json, jobs.status, jobs.score, jobs.dealbreaker, jobs.first_seen_at, "
      "jobs.updated_at FROM jobs INDEXED BY jobs_screenable_idx WHERE %s%s ORDER BY %s LIMIT ?",
      kScreenableWhere, cond, kScreeningOrder);
  std::vector<JobRecord> out;
  TRY(s.Query(sql, Args(args.data(), args.size()), [&](const Row& row) -> base::Status {
    JobRecord rec;
    base::Status decoded = base::json::Unmarshal(row.TextView(1), rec.Job);
    // One posting that cannot be decoded fails the whole read, and the id in the message tells
    // which.
    if (!decoded) return base::Fail(base::Wrapf(decoded.error(), "job %s", row.Text(0)));
    rec.Job = storedPosting(std::move(rec.Job));
    rec.Status = row.Text(2);
    // Keeps a job without a score (NULL) apart from one that scored 0.
    rec.Score = row.OptInt(3);
    rec.Dealbreaker = row.Int(4) != 0;
    rec.FirstSeenAt = parseTime(row.TextView(5));
    rec.UpdatedAt = parseTime(row.TextView(6));
    out.push_back(std::move(rec));
    return base::Ok();
  }));
  return out;
}

namespace {

// screenedRows reads these by position, so a change of order here needs the same change there. The
// subquery gives NULL for a job without a job_relevance row.
constexpr std::string_view kScreenedColumns =
    "jobs.id, jobs.json, jobs.status, jobs.filtered_reason, jobs.relevance, "
    "(SELECT jr.relevance FROM job_relevance jr WHERE jr.job_id = jobs.id)";

// Appends to out without clearing it, which lets callers gather several chunks in one vector. Rows
// read before a failure stay in out, so callers return the error in place of the list.
base::Status screenedRows(Store& s, std::string_view sql, Args args,
                          std::vector<ScreenedJob>& out) {
  return s.Query(sql, args, [&](const Row& row) -> base::Status {
    ScreenedJob j;
    base::Status decoded = base::json::Unmarshal(row.TextView(1), j.Job);
    if (!decoded) return base::Fail(base::Wrapf(decoded.error(), "job %s", row.Text(0)));
    j.Status = row.Text(2);
    j.FilteredReason = row.Text(3);
    j.Relevance = row.Int(4);
    j.Rated = row.OptInt(5);
    out.push_back(std::move(j));
    return base::Ok();
  });
}

// Shared by the three listings of unscored jobs, so that row ids, ids and prints describe the same
// set.
constexpr std::string_view kUnscoredWhere = "jobs.status = 'new' AND jobs.score IS NULL";

// The first column of every row that is not NULL, as text.
base::Result<std::vector<std::string>> textColumn(Store& s, const std::string& sql) {
  std::vector<std::string> out;
  TRY(s.Query(sql, {}, [&](const Row& row) -> base::Status {
    // Skipping NULL means the result can be shorter than the number of rows, so its positions
    // cannot be matched to jobs. Equal values are kept as often as they occur.
    if (!row.IsNull(0)) out.push_back(row.Text(0));
    return base::Ok();
  }));
  return out;
}

// The title member of a stored posting, NULL when it is not JSON.
constexpr std::string_view kTitleOf =
    "CASE WHEN json_valid(jobs.json) THEN json_extract(jobs.json, '$.title') END";

}  // namespace

base::Result<std::vector<int64_t>> UnscoredRowIDs(Store& s) {
  std::vector<int64_t> out;
  TRY(s.Query(base::Sprintf("SELECT jobs.rowid FROM jobs INDEXED BY jobs_screenable_idx WHERE %s",
                            kUnscoredWhere),
              {}, [&](const Row& row) -> base::Status {
                out.push_back(row.Int(0));
                return base::Ok();
              }));
  return out;
}

base::Result<std::vector<ScreenedJob>> ScreenedByRowID(Store& s, std::span<const int64_t> rows) {
  std::vector<ScreenedJob> out;
  std::vector<Arg> args;
  for (size_t start = 0; start < rows.size(); start += kChunkSize) {
    // The last slice takes what is left: with slices of 500, 1203 rows would be read as 500, 500
    // and 203. The placeholder count has to equal n.
    size_t n = std::min(kChunkSize, rows.size() - start);
    args.assign(rows.begin() + static_cast<ptrdiff_t>(start),
                rows.begin() + static_cast<ptrdiff_t>(start + n));
    TRY(screenedRows(s,
                     base::Sprintf("SELECT %s FROM jobs WHERE jobs.rowid IN (%s)", kScreenedColumns,
                                   placeholders(n)),
                     Args(args.data(), args.size()), out));
  }
  return out;
}

base::Result<std::vector<ScreenedPeek>> PeekUnscored(Store& s) {
  std::vector<ScreenedPeek> out;
  // The rows are read from their index alone: the text of a posting is
  // read (and its print worked out) only for a row stored without a print.
  TRY(s.Query(base::Sprintf("SELECT jobs.rowid, jobs.id, jobs.json_hash, jobs.json_size, "
                            "CASE WHEN jobs.json_hash IS NULL OR jobs.json_size IS NULL "
                            "THEN jobs.json END, jobs.relevance, "
                            "(SELECT jr.relevance FROM job_relevance jr WHERE jr.job_id = jobs.id) "
                            "FROM jobs INDEXED BY jobs_unscored_prints WHERE %s",
                            kUnscoredWhere),
              {}, [&](const Row& row) -> base::Status {
                // Columns 2 and 3 are the stored hash and size. Column 4 carries the posting's
                // text only when one of them is NULL, so it is read just as the fallback when
                // storedPrint yields nothing.
                std::optional<PostingPrint> print = storedPrint(row, 2, 3);
                out.push_back(ScreenedPeek{.RowID = row.Int(0),
                                           .ID = row.Text(1),
                                           .Print = print ? *print : printOf(row.TextView(4)),
                                           .Relevance = row.Int(5),
                                           .Rated = row.OptInt(6)});
                return base::Ok();
              }));
  return out;
}

base::Result<std::vector<std::string>> PrefilteredTitles(Store& s) {
  return textColumn(s, base::Sprintf("SELECT %s FROM jobs WHERE %s AND jobs.score IS NULL", kTitleOf,
                                 kPrefilteredCond));
}

base::Result<std::vector<std::string>> UnscoredIDs(Store& s) {
  return textColumn(s, base::Sprintf("SELECT jobs.id FROM jobs INDEXED BY jobs_screenable_idx WHERE %s",
                                     kUnscoredWhere));
}

base::Result<std::vector<ScreenedJob>> ScreenedByID(Store& s, std::span<const std::string> ids) {
  std::vector<ScreenedJob> out;
  // Each chunk is a query of its own that adds to the same vector. An id repeated within a chunk
  // still gives one row, as IN tests membership.
  TRY(inChunks(ids, [&](std::string_view marks, Args args) -> base::Status {
    return screenedRows(
        s, base::Sprintf("SELECT %s FROM jobs WHERE jobs.id IN (%s)", kScreenedColumns, marks),
        args, out);
  }));
  return out;
}

base::Result<std::vector<ScreenedJob>> PrefilteredScreened(Store& s) {
  std::vector<ScreenedJob> out;
  // Run as a single query, because the order must hold over the whole list and not just within a
  // chunk.
  TRY(screenedRows(s, base::Sprintf("SELECT %s FROM jobs WHERE %s AND jobs.score IS NULL ORDER BY %s",
                                    kScreenedColumns, kPrefilteredCond, kPrefilteredOrder),
                   {}, out));
  return out;
}

base::Result<std::vector<ScreenedJob>> ScoredVisibilityScreened(Store& s, bool include_scored) {
  std::vector<ScreenedJob> out;
  TRY(screenedRows(s,
                   base::Sprintf("SELECT %s FROM jobs WHERE %s", kScreenedColumns,
                                 scoredVisibilityWhere(include_scored)),
                   {}, out));
  return out;
}

}  // namespace kestrova::store
