/*
 * Selects jobs for a posting check, keeps one check time per job, and moves closed or expired jobs
 * into and out of the erased state. EraseJobs sorts each id by what eraseFacts reads, and eraseOne
 * then packs the job's rows from job_vivizev and job_saved_missing into one job_erased row.
 * RestoreErased unpacks that row again and deletes it. The row in job_erased is itself the erased
 * state, and the jobs table is only read here. Erase and restore each run in a single transaction,
 * so an error part way leaves no job half moved.
 */
#include "store/posting_checks.h"

#include <cstdlib>
#include <set>

#include "base/format.h"
#include "store/tracker.h"

namespace kestrova::store {

namespace {

// The date a posting is judged by: its posting time, or when it has none
// (empty, or the year-1 time of a posting without a date) its first-seen
// time. Fixed-width time text, so text order is time order.
constexpr std::string_view kEffectiveDate =
    "(CASE WHEN jobs.posted_at = '' OR substr(jobs.posted_at, 1, 5) = '0001-' "
    "THEN jobs.first_seen_at ELSE jobs.posted_at END)";

// jobColumns with the stored posting's description left out of its JSON.
const std::string& checkColumns() {
  static const std::string columns = [] {
    std::string c(jobColumns);
    // The trailing comma is part of the match and of the replacement, so the column count and
    // order stay as in jobColumns and only this one value changes.
    constexpr std::string_view kJSON = "jobs.json,";
    size_t at = c.find(kJSON);
    if (at == std::string::npos) std::abort();  // jobColumns lost its json column
    c.replace(at, kJSON.size(), "json_remove(jobs.json, '$.descriptionText'),");
    return c;
  }();
  return columns;
}

// What erasing needs to know of one job.
struct EraseFacts {
  bool exists = false;
  bool may_have_been_sent = false;
  bool erasable = false;
};

// An id that names no job gives no row: the callback does not run and f comes back with its
// defaults, so exists is false. The two EXISTS columns read as booleans beside the submit mark.
base::Result<EraseFacts> eraseFacts(Tx& tx, const std::string& id) {
  EraseFacts f;
  TRY(tx.QueryRow(
      "SELECT jobs.status, jobs.filtered_reason, jobs.submit_clicked_at IS NOT NULL, "
      "EXISTS (SELECT 1 FROM applications a WHERE a.job_id = jobs.id), "
      "EXISTS (SELECT 1 FROM job_erased e WHERE e.job_id = jobs.id) "
      "FROM jobs WHERE jobs.id = ?",
      {id}, [&](const Row& row) {
        std::string status = row.Text(0);
        std::string reason = row.Text(1);
        bool marked = row.Bool(2);
        bool applied = row.Bool(3);
        bool erased = row.Bool(4);
        f.exists = true;
        f.may_have_been_sent = marked || applied;
        // Status and reason must both match. A job with status filtered but a reason such as a
        // title mismatch is not erasable, nor is one that already has an erase mark.
        f.erasable = status == StatusFiltered &&
                     (reason == kReasonPostingClosed || reason == kReasonPostingExpired) &&
                     !marked && !applied && !erased;
        return base::Ok();
      }));
  return f;
}

// Moves one erasable job's tracker entry into its erase mark.
base::Status eraseOne(Tx& tx, const std::string& id, const std::string& at) {
  // Both stay empty when the job has no tracker entry. RestoreErased reads an empty join time as
  // "was not on the tracker"; an empty saved time alone does not mean that.
  std::string joined;
  std::string saved;
  TRY(tx.QueryRow("SELECT vivizev_at, saved_at FROM job_vivizev WHERE job_id = ?", {id},
                  [&](const Row& row) {
                    joined = row.Text(0);
                    saved = row.Text(1);
                    return base::Ok();
                  }));
  // Only the order of the keys is kept, not their position numbers: keys at positions 2 and 5
  // become a two-element array and come back at 0 and 1.
  std::vector<std::string> missing;
  TRY(
      tx.Query("SELECT field_key FROM job_saved_missing WHERE job_id = ? "
               "ORDER BY position, field_key",
               {id}, [&](const Row& row) {
                 missing.push_back(row.Text(0));
                 return base::Ok();
               }));
  TRY_ASSIGN(std::string missing_json, marshal(missing));
  TRY(
      tx.Exec("INSERT INTO job_erased (job_id, erased_at, vivizev_at, saved_at, missing) "
              "VALUES (?, ?, ?, ?, ?)",
              {id, at, joined, saved, missing_json}));
  // The tracker rows can go only now, after both have been read and stored in the erase mark; from
  // here on the mark holds the only copy.
  TRY(tx.Exec("DELETE FROM job_saved_missing WHERE job_id = ?", {id}));
  TRY(tx.Exec("DELETE FROM job_vivizev WHERE job_id = ?", {id}));
  return base::Ok();
}

}  // namespace

// The last call wins even if its time is earlier than the stored one, because the conflict branch
// takes the new value without comparing.
base::Status MarkPostingChecked(Store& s, std::string_view job_id, const base::Time& at) {
  // Selecting from jobs writes nothing for an id that names no job.
  TRY(
      s.Exec("INSERT INTO posting_checks (job_id, checked_at) "
             "SELECT id, ? FROM jobs WHERE id = ? "
             "ON CONFLICT (job_id) DO UPDATE SET checked_at = excluded.checked_at",
             {ts(at), job_id}));
  return base::Ok();
}

base::Result<std::pair<base::Time, bool>> PostingCheckedAt(Store& s, std::string_view job_id) {
  base::Time at;
  TRY_ASSIGN(bool found, s.QueryRow("SELECT checked_at FROM posting_checks WHERE job_id = ?",
                                    {job_id}, [&](const Row& row) {
                                      at = parseTime(row.TextView(0));
                                      return base::Ok();
                                    }));
  return std::pair<base::Time, bool>{at, found};
}

base::Result<std::vector<JobRecord>> PostingCheckCandidates(Store& s, const PostingCheckQuery& q) {
  // Each clause with a placeholder appends its arguments at once, so args follows the order of the
  // question marks in the text. A new clause has to keep clause and argument together, or later
  // values bind to the wrong condition.
  std::string where = "jobs.submit_clicked_at IS NULL";
  std::vector<Arg> args;
  if (!q.Statuses.empty()) {
    where += base::Sprintf(" AND jobs.status IN (%s)", placeholders(q.Statuses.size()));
    for (const JobStatus& st : q.Statuses) args.emplace_back(st);
  }
  if (!q.IDs.empty()) {
    where += base::Sprintf(" AND jobs.id IN (%s)", placeholders(q.IDs.size()));
    for (const std::string& id : q.IDs) args.emplace_back(id);
  }
  // This condition has no placeholder, so nothing is added to args.
  if (q.ExcludeVivizev) where += base::Sprintf(" AND %s", kOffVivizev);
  if (!q.OlderThan.IsZero()) {
    where += base::Sprintf(" AND %s <= ?", kEffectiveDate);
    args.emplace_back(ts(q.OlderThan));
  }
  if (!q.SkipCheckedAfter.IsZero()) {
    where +=
        " AND NOT EXISTS (SELECT 1 FROM posting_checks pc WHERE pc.job_id = jobs.id AND "
        "pc.checked_at > ?)";
    args.emplace_back(ts(q.SkipCheckedAfter));
  }
  std::string sql =
      base::Sprintf("SELECT %s FROM jobs WHERE %s ORDER BY %s, jobs.first_seen_at, jobs.id",
                    checkColumns(), where, kEffectiveDate);
  return queryJobs(s, sql, Args(args.data(), args.size()));
}

base::Result<EraseResult> EraseJobs(Store& s, std::span<const std::string> ids,
                                    const base::Time& at) {
  // Taken once, so every job erased by this call carries the same erase time.
  std::string when = ts(at);
  EraseResult out;
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    // Cleared inside the body, so ids from an earlier run of it could not remain in the result.
    out = EraseResult{};
    std::set<std::string, std::less<>> seen;
    for (const std::string& id : ids) {
      // A repeated id is dropped before its facts are read; otherwise the second look would find
      // the fresh erase mark and list the id under Skipped as well as Erased.
      if (!seen.insert(id).second) continue;
      TRY_ASSIGN(EraseFacts f, eraseFacts(tx, id));
      // The order of these tests decides the list. A scored job with a submit mark fails the
      // erasable test too, but is reported as Sent because that is asked first.
      if (!f.exists) {
        out.Skipped.push_back(id);
      } else if (f.may_have_been_sent) {
        out.Sent.push_back(id);
      } else if (!f.erasable) {
        out.Skipped.push_back(id);
      } else {
        TRY(eraseOne(tx, id, when));
        out.Erased.push_back(id);
      }
    }
    return base::Ok();
  }));
  return out;
}

base::Result<std::vector<std::string>> RestoreErased(Store& s, std::span<const std::string> ids) {
  std::vector<std::string> restored;
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    restored.clear();
    for (const std::string& id : ids) {
      std::string joined;
      std::string saved;
      std::string missing_json;
      TRY_ASSIGN(bool found, tx.QueryRow("SELECT vivizev_at, saved_at, missing FROM job_erased "
                                         "WHERE job_id = ?",
                                         {id}, [&](const Row& row) {
                                           joined = row.Text(0);
                                           saved = row.Text(1);
                                           missing_json = row.Text(2);
                                           return base::Ok();
                                         }));
      // This also covers an id given twice: the first pass deletes its erase mark, so the second
      // finds none and the id is returned once.
      if (!found) continue;
      // With no join time there was no tracker entry to bring back, so only the erase mark is
      // removed.
      if (!joined.empty()) {
        // A tracker entry made since the erase is newer and stays.
        TRY(
            tx.Exec("INSERT INTO job_vivizev (job_id, vivizev_at, saved_at) VALUES (?, ?, ?) "
                    "ON CONFLICT (job_id) DO NOTHING",
                    {id, joined, saved}));
        std::vector<std::string> missing = readTextList(missing_json);
        // The array index becomes the position. Keys are added even when the insert above kept a
        // newer entry, so old and new keys can share a position.
        for (size_t i = 0; i < missing.size(); ++i) {
          TRY(
              tx.Exec("INSERT INTO job_saved_missing (job_id, field_key, position) "
                      "VALUES (?, ?, ?) ON CONFLICT (job_id, field_key) DO NOTHING",
                      {id, missing[i], static_cast<int64_t>(i)}));
        }
      }
      TRY(tx.Exec("DELETE FROM job_erased WHERE job_id = ?", {id}));
      restored.push_back(id);
    }
    return base::Ok();
  }));
  return restored;
}

base::Result<bool> Erased(Store& s, std::string_view job_id) {
  // The row's content does not matter, only whether there is one; an id that names no job
  // therefore gives false, not an error.
  TRY_ASSIGN(bool found, s.QueryRow("SELECT 1 FROM job_erased WHERE job_id = ?", {job_id},
                                    [](const Row&) { return base::Ok(); }));
  return found;
}

}  // namespace kestrova::store
