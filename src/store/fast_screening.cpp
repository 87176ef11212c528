#include "store/fast_screening.h"

#include "ats/text/dedupe.h"
#include "base/format.h"
#include "base/json.h"
#include "store/prefilter.h"
#include "store/queues.h"

namespace kestrova::store {

base::Status SaveJobDetailsBatch(Store& s, std::span<const jobs::Job> postings,
                                 const base::Time& at) {
  if (postings.empty()) return base::Ok();
  const std::string when = ts(at);
  return s.WithTx([&](Tx& tx) -> base::Status {
    for (const jobs::Job& given : postings) {
      TRY_ASSIGN(std::vector<Arg> args, saveDetailsArgs(given, when));
      TRY(tx.Exec(kSaveDetailsSQL, Args(args.data(), args.size())));
    }
    return base::Ok();
  });
}

base::Result<int64_t> SetPrefilteredBatch(Store& s,
                                          const std::map<std::string, std::string>& reasons) {
  if (reasons.empty()) return 0;
  const std::string now = ts(s.clock().Now());
  const std::string update = std::string(kSetVerdictSQL) + std::string(kNewOrPrefiltered);
  int64_t changed = 0;
  // std::map iterates in ascending byte order of the ids.
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    changed = 0;
    for (const auto& [id, reason] : reasons) {
      TRY_ASSIGN(ExecResult r, tx.Exec(update, {reason, now, id}));
      if (r.changes == 0) continue;
      TRY(tx.Exec(kPrefilterRowSQL, {id, reason}));
      ++changed;
    }
    return base::Ok();
  }));
  return changed;
}

base::Status SetScoresBatch(Store& s, std::span<const BatchScoreItem> items) {
  if (items.empty()) return base::Ok();
  const std::string now = ts(s.clock().Now());
  return s.WithTx([&](Tx& tx) -> base::Status {
    for (const BatchScoreItem& it : items) {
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
      if (res.changes == 0) return base::Fail(jobNotFound(it.ID));
      TRY(tx.Exec("DELETE FROM score_failures WHERE job_id = ?", {it.ID}));
      if (it.ReasonsPending) {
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
  auto [cond, args] = notIn(excluded);
  args.emplace_back(limit);
  std::string sql = base::Sprintf(
      "SELECT jobs.id, jobs.json, jobs.status, jobs.score, jobs.dealbreaker, jobs.first_seen_at, "
      "jobs.updated_at FROM jobs INDEXED BY jobs_screenable_idx WHERE %s%s ORDER BY %s LIMIT ?",
      kScreenableWhere, cond, kScreeningOrder);
  std::vector<JobRecord> out;
  TRY(s.Query(sql, Args(args.data(), args.size()), [&](const Row& row) -> base::Status {
    JobRecord rec;
    base::Status decoded = base::json::Unmarshal(row.TextView(1), rec.Job);
    if (!decoded) return base::Fail(base::Wrapf(decoded.error(), "job %s", row.Text(0)));
    rec.Job = storedPosting(std::move(rec.Job));
    rec.Status = row.Text(2);
    rec.Score = row.OptInt(3);
    rec.Dealbreaker = row.Int(4) != 0;
    rec.FirstSeenAt = parseTime(row.TextView(5));
    rec.UpdatedAt = parseTime(row.TextView(6));
    out.push_back(std::move(rec));
    return base::Ok();
  }));
  return out;
}

}  // namespace kestrova::store
