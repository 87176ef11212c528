/*
 * Moves jobs into and out of the prefiltered state by pairing a conditional UPDATE on jobs with a
 * write to job_prefilter in one transaction. The single-job calls and the batch share setVerdict
 * and liftVerdict and pass in the condition a job must meet. That check sits in the UPDATE's WHERE
 * clause, so zero changed rows means the job did not qualify or does not exist. The listing
 * queries select by the same prefiltered condition.
 */
#include "store/prefilter.h"

#include "base/format.h"

namespace kestrova::store {

namespace {

constexpr std::string_view kAffirmativeKind =
    "set_aside_kind(jobs.status, jobs.filtered_reason, jobs.skip_reason) = 'affirmative'";

// Sets a verdict under a condition; whether the job changed.
base::Result<int64_t> setVerdict(Tx& tx, std::string_view id, std::string_view reason,
                                 std::string_view condition, const std::string& now) {
  TRY_ASSIGN(ExecResult r,
             tx.Exec(std::string(kSetVerdictSQL) + std::string(condition), {reason, now, id}));
  if (r.changes == 0) return 0;
  // Written only after the UPDATE, because kNewOrPrefiltered compares this row with the current
  // filtered_reason. With reason A stored and B coming in, writing B first would leave B beside A,
  // and the UPDATE would match nothing.
  TRY(tx.Exec(kPrefilterRowSQL, {id, reason}));
  return 1;
}

// Lifts a verdict of a prefiltered job meeting an extra condition.
base::Result<int64_t> liftVerdict(Tx& tx, std::string_view id, std::string_view target,
                                  std::string_view extra, const std::string& now) {
  // The extra condition becomes part of the SQL text, so it must be fixed SQL, while values go
  // through the placeholders. WHERE sees the row before SET clears filtered_reason, so a condition
  // may still read the old reason.
  TRY_ASSIGN(ExecResult r,
             tx.Exec(base::Sprintf("UPDATE jobs SET status = ?, filtered_reason = '', updated_at = ? "
                                   "WHERE id = ? AND %s AND %s",
                                   kPrefilteredCond, extra),
                     {target, now, id}));
  if (r.changes == 0) return 0;
  TRY(tx.Exec("DELETE FROM job_prefilter WHERE job_id = ?", {id}));
  return 1;
}

}  // namespace

base::Result<bool> SetPrefiltered(Store& s, std::string_view id, std::string_view reason) {
  std::string now = ts(s.clock().Now());
  TRY_ASSIGN(int64_t n, inTx(s, [&](Tx& tx) { return setVerdict(tx, id, reason, kNewOrPrefiltered, now); },
                             id));
  return n > 0;
}

// A hidden scored job gives false here; without the score condition it would become "new" while
// still holding a score.
base::Result<bool> Unfilter(Store& s, std::string_view id) {
  std::string now = ts(s.clock().Now());
  TRY_ASSIGN(int64_t n,
             inTx(s, [&](Tx& tx) { return liftVerdict(tx, id, "new", "jobs.score IS NULL", now); },
                  id));
  return n > 0;
}

base::Result<bool> HideScoredExclusive(Store& s, std::string_view id, std::string_view reason) {
  std::string now = ts(s.clock().Now());
  TRY_ASSIGN(int64_t n,
             inTx(s, [&](Tx& tx) { return setVerdict(tx, id, reason, "status = 'scored'", now); },
                  id));
  return n > 0;
}

base::Result<bool> RestoreScoredExclusive(Store& s, std::string_view id) {
  std::string now = ts(s.clock().Now());
  std::string extra = "jobs.score IS NOT NULL AND " + std::string(kAffirmativeKind);
  TRY_ASSIGN(int64_t n,
             inTx(s, [&](Tx& tx) { return liftVerdict(tx, id, "scored", extra, now); }, id));
  return n > 0;
}

base::Result<std::map<std::string, bool>> ApplyPrefilter(Store& s,
                                                         std::span<const PrefilterChange> changes) {
  std::map<std::string, bool> changed;
  if (changes.empty()) return changed;
  std::string now = ts(s.clock().Now());
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    changed.clear();
    // Changes apply in order, and later ones see earlier ones. For a new job without a score, a
    // verdict and then a lift end at "new", yet the id stays in the map.
    for (const PrefilterChange& c : changes) {
      int64_t n = 0;
      if (!c.Reason.empty()) {
        TRY_ASSIGN(n, setVerdict(tx, c.ID, c.Reason, kNewOrPrefiltered, now));
      } else {
        TRY_ASSIGN(n, liftVerdict(tx, c.ID, "new", "jobs.score IS NULL", now));
      }
      if (n > 0) {
        changed[c.ID] = true;
        continue;
      }
      // Inside the transaction, so the check must use it rather than Job.
      TRY_ASSIGN(bool exists, tx.QueryRow("SELECT 1 FROM jobs WHERE id = ?", {c.ID},
                                          [](const Row&) { return base::Ok(); }));
      // A known job that did not qualify is just left out of the map, while an unknown id fails
      // the callback and so undoes the changes before it.
      if (!exists) return base::Fail(jobNotFound(c.ID));
    }
    return base::Ok();
  }));
  return changed;
}

base::Result<std::vector<JobRecord>> Prefiltered(Store& s) {
  std::string sql = base::Sprintf(
      "SELECT %s FROM jobs WHERE %s AND jobs.score IS NULL ORDER BY %s", jobColumns,
      kPrefilteredCond, kPrefilteredOrder);
  return queryJobs(s, sql, {});
}

// With include_scored the result has a bare OR at its top level, so it needs brackets before being
// combined with AND.
std::string scoredVisibilityWhere(bool include_scored) {
  std::string hidden = base::Sprintf("(%s AND jobs.score IS NOT NULL AND %s)", kPrefilteredCond,
                                     kAffirmativeKind);
  return include_scored ? "jobs.status = 'scored' OR " + hidden : hidden;
}

base::Result<std::vector<JobRecord>> ScoredVisibilityJobs(Store& s, bool include_scored) {
  return queryJobs(
      s, base::Sprintf("SELECT %s FROM jobs WHERE %s", jobColumns, scoredVisibilityWhere(include_scored)),
      {});
}

}  // namespace kestrova::store
