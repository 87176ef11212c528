/*
 * Keeps the per-job screening records in SQL tables and picks the jobs that still need a verdict.
 * Database errors go back to the caller through TRY, but a missing row is treated differently by
 * each reader: an empty optional for verdicts and form answers, 0 for failure counts, an error for
 * relevance. Relevance is held in two tables that setRelevanceIn keeps equal, which is why it
 * takes a transaction. Some writers pass over an id without a job silently and others fail, so
 * check which kind you are calling.
 */
#include "store/triage.h"

#include <algorithm>

#include "base/format.h"
#include "store/queues.h"

namespace kestrova::store {

// A later verdict replaces the earlier row. The answers column is reset to an empty JSON list on
// each save, and JobTriage does not read it.
base::Status SaveTriage(Store& s, const Triage& t) {
  TRY(s.Exec("INSERT OR REPLACE INTO job_triage (job_id, verdict, reason, decided_by, answers, at) "
             "VALUES (?, ?, ?, ?, '[]', ?)",
             {t.JobID, t.Verdict, t.Reason, t.DecidedBy, ts(t.At)}));
  return base::Ok();
}

base::Result<std::optional<Triage>> JobTriage(Store& s, std::string_view id) {
  Triage t;
  TRY_ASSIGN(bool found, s.QueryRow("SELECT verdict, reason, decided_by, at FROM job_triage "
                                    "WHERE job_id = ?",
                                    {id}, [&](const Row& row) -> base::Status {
                                      t.Verdict = row.Text(0);
                                      t.Reason = row.Text(1);
                                      t.DecidedBy = row.Text(2);
                                      t.At = parseTime(row.TextView(3));
                                      return base::Ok();
                                    }));
  if (!found) return std::optional<Triage>();
  // The query does not select the id, so it is copied from the argument once a row is known to
  // exist.
  t.JobID = id;
  return std::optional<Triage>(std::move(t));
}

base::Result<std::vector<JobRecord>> Untriaged(Store& s, int64_t limit,
                                               std::span<const std::string> excluded) {
  auto [cond, args] = notIn(excluded);
  // The LIMIT placeholder stands after the exclusion condition in the statement, so its argument
  // must come after those from notIn. SQLite takes a negative limit as no limit.
  args.emplace_back(limit);
  // INDEXED BY makes the statement fail if SQLite can't use that index, rather than fall back to a
  // slower plan. Changes to kScreenableWhere and to the index must therefore be made together.
  std::string sql = base::Sprintf(
      "SELECT %s FROM jobs INDEXED BY jobs_screenable_idx WHERE %s AND NOT EXISTS (SELECT 1 FROM "
      "job_triage tr WHERE "
      "tr.job_id = jobs.id)%s ORDER BY %s LIMIT ?",
      jobColumns, kScreenableWhere, cond, kScreeningOrder);
  return queryJobs(s, sql, Args(args.data(), args.size()));
}

base::Status setRelevanceIn(Tx& tx, const std::map<std::string, int64_t>& relevance) {
  for (const auto& [id, value] : relevance) {
    // Values out of range are clamped and not refused: -5 is stored as 0 and 180 as 100.
    int64_t v = std::clamp<int64_t>(value, 0, 100);
    // A value both places hold already is not written again (a missing
    // job reads as no row, and nothing is written for it either way).
    bool same = false;
    // COALESCE turns a missing job_relevance row into 0, so a value held by jobs alone does not
    // count as the same. With 70 in jobs and no other row, the result is 1 AND 0, and both places
    // are written.
    TRY(tx.QueryRow("SELECT jobs.relevance = ?1 AND COALESCE((SELECT r.relevance = ?1 FROM "
                    "job_relevance r WHERE r.job_id = jobs.id), 0) FROM jobs WHERE jobs.id = ?2",
                    {v, id}, [&](const Row& row) -> base::Status {
                      same = row.Bool(0);
                      return base::Ok();
                    }));
    if (same) continue;
    // The SELECT gives no row for an unknown id, so nothing is inserted, and the UPDATE after it
    // matches nothing either.
    TRY(tx.Exec("INSERT OR REPLACE INTO job_relevance (job_id, relevance) "
                "SELECT ?, ? WHERE EXISTS (SELECT 1 FROM jobs WHERE id = ?)",
                {id, v, id}));
    TRY(tx.Exec("UPDATE jobs SET relevance = ? WHERE id = ?", {v, id}));
  }
  return base::Ok();
}

base::Status SetRelevance(Store& s, const std::map<std::string, int64_t>& relevance) {
  // Returns before a transaction is opened when there is nothing to write.
  if (relevance.empty()) return base::Ok();
  return s.WithTx([&](Tx& tx) { return setRelevanceIn(tx, relevance); });
}

base::Result<int64_t> Relevance(Store& s, std::string_view id) {
  int64_t v = -1;
  TRY_ASSIGN(bool found, s.QueryRow("SELECT relevance FROM jobs WHERE id = ?", {id},
                                    [&](const Row& row) -> base::Status {
                                      v = row.Int(0);
                                      return base::Ok();
                                    }));
  if (!found) return base::Fail(ErrNoRows);
  return v;
}

base::Result<int64_t> AddScoreFailure(Store& s, std::string_view id, std::string_view error,
                                      const base::Time& at) {
  // Looks the job up first, so that an unknown id gives the not found error with its id instead of
  // an error from the insert.
  TRY(Job(s, id));
  int64_t count = 0;
  // The first failure inserts 1, and later ones meet the conflict on job_id and add to the stored
  // number, so successive calls return 1, 2, 3. RETURNING reads the new count in the same
  // statement, so no other write can come between.
  TRY(s.QueryRow("INSERT INTO score_failures (job_id, failures, last_error, updated_at) "
                 "VALUES (?, 1, ?, ?) ON CONFLICT(job_id) DO UPDATE SET "
                 "failures = failures + 1, last_error = excluded.last_error, "
                 "updated_at = excluded.updated_at RETURNING failures",
                 {id, error, ts(at)}, [&](const Row& row) -> base::Status {
                   count = row.Int(0);
                   return base::Ok();
                 }));
  return count;
}

base::Result<int64_t> ScoreFailures(Store& s, std::string_view id) {
  // Stays 0 when there is no row, so a job that has not failed and an unknown id give the same
  // answer.
  int64_t count = 0;
  TRY(s.QueryRow("SELECT failures FROM score_failures WHERE job_id = ?", {id},
                 [&](const Row& row) -> base::Status {
                   count = row.Int(0);
                   return base::Ok();
                 }));
  return count;
}

base::Status ClearScoreFailures(Store& s, std::string_view id) {
  TRY(s.Exec("DELETE FROM score_failures WHERE job_id = ?", {id}));
  return base::Ok();
}

base::Status SetReasonsPending(Store& s, std::string_view id, bool pending) {
  if (pending) {
    // OR IGNORE lets a second mark pass without change, and an unknown id selects no row to
    // insert. Both cases return success.
    TRY(s.Exec("INSERT OR IGNORE INTO score_reasons_pending (job_id) "
               "SELECT ? WHERE EXISTS (SELECT 1 FROM jobs WHERE id = ?)",
               {id, id}));
  } else {
    TRY(s.Exec("DELETE FROM score_reasons_pending WHERE job_id = ?", {id}));
  }
  return base::Ok();
}

base::Result<bool> ReasonsPending(Store& s, std::string_view id) {
  // The row itself is the mark, so whether one was found is the whole answer and the callback
  // reads nothing.
  return s.QueryRow("SELECT 1 FROM score_reasons_pending WHERE job_id = ?", {id},
                    [](const Row&) { return base::Ok(); });
}

base::Status SetReasons(Store& s, std::string_view id, const std::vector<std::string>& reasons,
                        const std::vector<std::string>& concerns) {
  // The order matters: if the update fails or the job is unknown, TRY returns here and the pending
  // mark stays.
  TRY(s.execOne("UPDATE jobs SET reasons = ?, concerns = ? WHERE id = ?",
                {textList(reasons), textList(concerns), id}));
  return SetReasonsPending(s, id, false);
}

base::Result<std::optional<FormAnswers>> GetFormAnswers(Store& s, std::string_view id) {
  std::string inputs, keys, answers, updated;
  TRY_ASSIGN(bool found, s.QueryRow("SELECT inputs, answer_keys, answers, updated_at FROM "
                                    "form_answer_cache WHERE job_id = ?",
                                    {id}, [&](const Row& row) -> base::Status {
                                      row.Scan(inputs, keys, answers, updated);
                                      return base::Ok();
                                    }));
  if (!found) return std::optional<FormAnswers>();
  FormAnswers fa;
  fa.Inputs = std::move(inputs);
  // Both lists are stored as JSON and must both decode, so a caller does not get keys without
  // answers.
  if (!base::json::Unmarshal(keys, fa.AnswerKeys) || !base::json::Unmarshal(answers, fa.Answers)) {
    return std::optional<FormAnswers>();  // an unreadable cache counts as none
  }
  fa.UpdatedAt = parseTime(updated);
  return std::optional<FormAnswers>(std::move(fa));
}

base::Status SaveFormAnswers(Store& s, std::string_view id, const FormAnswers& fa) {
  // Both lists are encoded before the statement runs, so a failed encoding leaves the earlier row
  // as it was.
  TRY_ASSIGN(std::string keys, marshal(fa.AnswerKeys));
  TRY_ASSIGN(std::string answers, marshal(fa.Answers));
  // The id is bound twice, as the column value and for the EXISTS test. An unknown id writes
  // nothing and still returns success.
  TRY(s.Exec("INSERT OR REPLACE INTO form_answer_cache (job_id, inputs, answer_keys, answers, "
             "updated_at) SELECT ?, ?, ?, ?, ? WHERE EXISTS (SELECT 1 FROM jobs WHERE id = ?)",
             {id, fa.Inputs, keys, answers, ts(fa.UpdatedAt), id}));
  return base::Ok();
}

}  // namespace kestrova::store
