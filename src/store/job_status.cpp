#include "store/job_status.h"

#include "base/format.h"

namespace kestrova::store {

namespace {

constexpr std::string_view kStatusWrite =
    "status = ?, filtered_reason = ?, skip_reason = ?, fail_reason = ?";

}  // namespace

ReasonColumns reasonsFor(std::string_view status, std::string_view reason) {
  ReasonColumns r;
  if (status == StatusFiltered) {
    r.filtered = reason;
  } else if (status == StatusSkipped) {
    r.skip = reason;
  } else if (status == StatusFailed || status == StatusTailorFailed) {
    r.fail = reason;
  }
  return r;
}

base::Status SetJobStatus(Store& s, std::string_view id, std::string_view status,
                          std::string_view reason) {
  ReasonColumns r = reasonsFor(status, reason);
  std::string now = ts(s.clock().Now());
  return s.execOne(base::Sprintf("UPDATE jobs SET %s, updated_at = ? WHERE id = ?", kStatusWrite),
                   {status, r.filtered, r.skip, r.fail, now, id});
}

base::Result<bool> SetJobStatusIf(Store& s, std::string_view id,
                                  std::span<const std::string> from, std::string_view status,
                                  std::string_view reason) {
  if (from.empty()) return base::Fail(ErrNoFromStatus);
  ReasonColumns r = reasonsFor(status, reason);
  std::string now = ts(s.clock().Now());
  std::vector<Arg> args = {status, r.filtered, r.skip, r.fail, now, id};
  for (const std::string& f : from) args.emplace_back(f);
  TRY_ASSIGN(ExecResult res,
             s.Exec(base::Sprintf("UPDATE jobs SET %s, updated_at = ? WHERE id = ? AND status IN "
                                  "(%s)",
                                  kStatusWrite, placeholders(from.size())),
                    Args(args.data(), args.size())));
  if (res.changes > 0) return true;
  TRY(Job(s, id));
  return false;
}

base::Result<bool> SetScoreIf(Store& s, std::string_view id, const Scored& scored,
                              std::string_view expect, std::string_view status,
                              std::string_view reason) {
  ReasonColumns r = reasonsFor(status, reason);
  std::string now = ts(s.clock().Now());
  std::string reasons = textList(scored.Reasons);
  std::string concerns = textList(scored.Concerns);
  bool moved = false;
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    TRY_ASSIGN(ExecResult res,
               tx.Exec("UPDATE jobs SET score = ?, dealbreaker = ?, reasons = ?, concerns = ?, "
                       "updated_at = ? WHERE id = ?",
                       {scored.Score, scored.Dealbreaker, reasons, concerns, now, id}));
    if (res.changes == 0) return base::Fail(jobNotFound(id));
    TRY_ASSIGN(ExecResult mv,
               tx.Exec(base::Sprintf("UPDATE jobs SET %s WHERE id = ? AND status = ?", kStatusWrite),
                       {status, r.filtered, r.skip, r.fail, id, expect}));
    moved = mv.changes > 0;
    return base::Ok();
  }));
  return moved;
}

base::Status SetScore(Store& s, std::string_view id, const Scored& scored,
                      std::string_view status, std::string_view reason) {
  ReasonColumns r = reasonsFor(status, reason);
  std::string now = ts(s.clock().Now());
  return s.execOne(
      base::Sprintf("UPDATE jobs SET score = ?, dealbreaker = ?, reasons = ?, concerns = ?, %s, "
                    "updated_at = ? WHERE id = ?",
                    kStatusWrite),
      {scored.Score, scored.Dealbreaker, textList(scored.Reasons), textList(scored.Concerns),
       status, r.filtered, r.skip, r.fail, now, id});
}

base::Result<std::vector<std::string>> RequeueFiltered(Store& s, std::span<const std::string> ids,
                                                       std::string_view reason) {
  std::vector<std::string> moved;
  if (ids.empty()) return moved;
  std::string now = ts(s.clock().Now());
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    moved.clear();
    for (const std::string& id : ids) {
      TRY_ASSIGN(ExecResult res,
                 tx.Exec("UPDATE jobs SET status = 'queued', filtered_reason = '', "
                         "skip_reason = '', fail_reason = '', updated_at = ? "
                         "WHERE id = ? AND status = 'filtered' AND filtered_reason = ?",
                         {now, id, reason}));
      if (res.changes > 0) moved.push_back(id);
    }
    return base::Ok();
  }));
  return moved;
}

base::Result<int64_t> ResetStatus(Store& s, std::string_view from, std::string_view to) {
  TRY_ASSIGN(ExecResult res, s.Exec("UPDATE jobs SET status = ?, updated_at = ? WHERE status = ?",
                                    {to, ts(s.clock().Now()), from}));
  return res.changes;
}

base::Result<std::map<std::string, int64_t>> CountByStatus(Store& s) {
  std::map<std::string, int64_t> counts;
  for (std::string_view st : JobStatuses()) counts[std::string(st)] = 0;
  TRY(s.Query(base::Sprintf("SELECT status, COUNT(*) FROM jobs WHERE %s GROUP BY status",
                            kNotErased),
              {}, [&](const Row& row) -> base::Status {
                counts[row.Text(0)] = row.Int(1);
                return base::Ok();
              }));
  return counts;
}

base::Result<std::map<std::string, int64_t>> CountByOutcome(Store& s) {
  std::map<std::string, int64_t> counts;
  for (std::string_view st : JobStatuses()) counts[std::string(st)] = 0;
  counts[std::string(kOutcomeMayHaveBeenSent)] = 0;
  // One place decides each job's outcome, in order: sent, being sent, maybe
  // sent, then the status.
  TRY(s.Query(base::Sprintf("SELECT CASE "
                            "WHEN jobs.status = 'applied' OR (SELECT r.submitted FROM apply_runs r "
                            "WHERE r.job_id = jobs.id AND r.mode = 'submit' ORDER BY r.id DESC LIMIT 1) = 1 "
                            "THEN ? "
                            "WHEN jobs.status = 'applying' THEN 'applying' "
                            "WHEN jobs.submit_clicked_at IS NOT NULL THEN ? "
                            "ELSE jobs.status END AS outcome, COUNT(*) FROM jobs WHERE %s GROUP BY outcome",
                            kNotErased),
              {kOutcomeApplied, kOutcomeMayHaveBeenSent}, [&](const Row& row) -> base::Status {
                counts[row.Text(0)] = row.Int(1);
                return base::Ok();
              }));
  return counts;
}

}  // namespace kestrova::store
