/*
 * Builds the SQL for the job queues and for the few writes that go with them. The screening queues
 * differ only in their condition: each passes it to one shared reader or counter, which adds the
 * caller's excluded ids and forces the same partial index. The tailoring and by-status lists have
 * their own order and run without that index. Conditions are pasted in as text while caller values
 * are bound, so the argument order must follow the question marks.
 */
#include "store/queues.h"

#include "ats/text/dedupe.h"
#include "base/format.h"

namespace kestrova::store {

namespace {

// Covers both the screenable jobs and those in kAwaiting; the two sets do not overlap and together
// make up this one.
constexpr std::string_view kUnscored = "jobs.status = 'new' AND jobs.score IS NULL";
constexpr std::string_view kAwaiting =
    "jobs.status = 'new' AND jobs.score IS NULL AND jobs.is_linkedin = 1 AND "
    "jobs.details_pending = 1";

// INDEXED BY makes SQLite reject the statement when the index cannot serve it, so every condition
// passed here must imply the index's own. The condition must contain no question mark: the
// arguments are the excluded ids followed by the limit.
base::Result<std::vector<JobRecord>> queue(Store& s, std::string_view where, int64_t limit,
                                           std::span<const std::string> excluded) {
  auto [cond, args] = notIn(excluded);
  args.emplace_back(limit);
  std::string sql = base::Sprintf("SELECT %s FROM jobs INDEXED BY jobs_screenable_idx WHERE %s%s ORDER BY %s LIMIT ?",
                                  jobColumns, where, cond, kScreeningOrder);
  return queryJobs(s, sql, Args(args.data(), args.size()));
}

// Uses the same condition and exclusions as the reader but no limit, so it gives the full size of
// a queue, not of one batch.
base::Result<int64_t> count(Store& s, std::string_view where,
                            std::span<const std::string> excluded) {
  auto [cond, args] = notIn(excluded);
  int64_t n = 0;
  TRY(s.QueryRow(base::Sprintf("SELECT COUNT(*) FROM jobs INDEXED BY jobs_screenable_idx WHERE %s%s", where,
                               cond),
                 Args(args.data(), args.size()), [&](const Row& row) -> base::Status {
                   n = row.Int(0);
                   return base::Ok();
                 }));
  return n;
}

}  // namespace

// Two ids give " AND jobs.id NOT IN (?,?)" and two arguments in the same order. The leading AND
// means the text can only follow an existing condition. Each id takes one bound parameter, which
// counts towards SQLite's limit per statement.
std::pair<std::string, std::vector<Arg>> notIn(std::span<const std::string> excluded) {
  std::pair<std::string, std::vector<Arg>> out;
  if (excluded.empty()) return out;
  out.first = " AND jobs.id NOT IN (" + placeholders(excluded.size()) + ")";
  for (const std::string& id : excluded) out.second.emplace_back(std::string(id));
  return out;
}

base::Result<std::vector<JobRecord>> Screenable(Store& s, int64_t limit,
                                                std::span<const std::string> excluded) {
  return queue(s, kScreenableWhere, limit, excluded);
}

base::Result<int64_t> CountScreenable(Store& s, std::span<const std::string> excluded) {
  return count(s, kScreenableWhere, excluded);
}

base::Result<std::vector<JobRecord>> UnscoredTriaged(Store& s, int64_t limit,
                                                     std::span<const std::string> excluded) {
  // Only the presence of a triage row matters, not its verdict, so a job triaged as "drop" is
  // listed too. EXISTS also keeps a job from appearing more than once.
  std::string where = std::string(kScreenableWhere) +
                      " AND EXISTS (SELECT 1 FROM job_triage tr WHERE tr.job_id = jobs.id)";
  return queue(s, where, limit, excluded);
}

base::Result<std::vector<JobRecord>> Unscored(Store& s, int64_t limit,
                                              std::span<const std::string> excluded) {
  return queue(s, kUnscored, limit, excluded);
}

base::Result<std::vector<JobRecord>> AwaitingLinkedIn(Store& s, int64_t limit,
                                                      std::span<const std::string> excluded) {
  return queue(s, kAwaiting, limit, excluded);
}

base::Result<int64_t> CountAwaitingLinkedIn(Store& s) { return count(s, kAwaiting, {}); }

// The minimum is inclusive, and a job with a NULL score drops out because the comparison is then
// not true.
base::Result<std::vector<JobRecord>> ToTailor(Store& s, int64_t min_score, int64_t limit) {
  std::string sql = base::Sprintf(
      "SELECT %s FROM jobs WHERE jobs.status = 'scored' AND jobs.score >= ? AND "
      "jobs.dealbreaker = 0 AND NOT EXISTS (SELECT 1 FROM tailored t WHERE t.job_id = jobs.id) "
      "ORDER BY jobs.score DESC, jobs.posted_at DESC, jobs.id LIMIT ?",
      jobColumns);
  const Arg args[] = {min_score, limit};
  return queryJobs(s, sql, Args(args));
}

base::Result<std::vector<JobRecord>> JobsWithStatus(Store& s, std::string_view status) {
  // "score IS NULL" evaluates to 0 or 1, so ascending order puts the scored jobs first.
  std::string sql = base::Sprintf(
      "SELECT %s FROM jobs WHERE jobs.status = ? ORDER BY jobs.score IS NULL, jobs.score DESC, "
      "jobs.relevance DESC, jobs.posted_at DESC, jobs.first_seen_at DESC, jobs.id",
      jobColumns);
  const Arg args[] = {status};
  return queryJobs(s, sql, Args(args));
}

base::Result<bool> DeleteAwaitingLinkedIn(Store& s, std::string_view id) {
  // SQLite's LIKE ignores ASCII case by default, so "LinkedIn:1" matches as well. All conditions
  // sit in the DELETE itself, leaving no gap between checking a job and removing it.
  TRY_ASSIGN(ExecResult r,
             s.Exec("DELETE FROM jobs WHERE id = ? AND id LIKE 'linkedin:%' AND score IS NULL AND "
                    "status IN ('new', 'filtered') AND NOT EXISTS (SELECT 1 FROM applications a "
                    "WHERE a.job_id = jobs.id)",
                    {id}));
  return r.changes == 1;
}

base::Status SaveJobDetails(Store& s, const jobs::Job& given, const base::Time& now) {
  TRY_ASSIGN(std::vector<Arg> args, saveDetailsArgs(given, ts(now)));
  return s.execOne(kSaveDetailsSQL, Args(args.data(), args.size()));
}

base::Result<std::map<std::string, base::Time>> BoardFetches(Store& s,
                                                             std::span<const std::string> boards) {
  std::map<std::string, base::Time> out;
  if (boards.empty()) return out;
  // Each chunk is its own query and adds to the same map. A board given twice still ends up as one
  // entry.
  TRY(inChunks(boards, [&](std::string_view marks, Args args) -> base::Status {
    return s.Query(
        base::Sprintf("SELECT board, fetched_at FROM board_fetches WHERE board IN (%s)", marks),
        args, [&](const Row& row) -> base::Status {
          out[row.Text(0)] = parseTime(row.TextView(1));
          return base::Ok();
        });
  }));
  return out;
}

base::Status SetBoardFetched(Store& s, std::string_view board, const base::Time& at) {
  // Here "excluded" is SQLite's name for the row that could not be inserted. The new time replaces
  // the old one even when it is earlier.
  TRY(s.Exec("INSERT INTO board_fetches (board, fetched_at) VALUES (?, ?) "
             "ON CONFLICT(board) DO UPDATE SET fetched_at = excluded.fetched_at",
             {board, ts(at)}));
  return base::Ok();
}

}  // namespace kestrova::store
