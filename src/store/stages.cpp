/*
 * Keeps the applications table and its application_stages log in step, and answers questions about
 * them by job id or by time. Single statements go straight through the Store; a status move and a
 * take-back each span several statements, so their bodies run on the Tx that WithTx hands them and
 * an error return undoes the lot. Times are stored as the text ts() gives and read back with
 * parseTime, while the counting queries compare that text inside SQL. Lookups for many ids go
 * through inChunks and merge every chunk into one map.
 */
#include "store/stages.h"

#include "base/format.h"
#include "store/job_records.h"
#include "store/job_status.h"

namespace kestrova::store {

namespace {

// The %w keeps ErrNotFound in the chain, so base::Is still finds it under the text that names the
// job. For "b" the message is "application b: store: not found".
base::Error applicationNotFound(std::string_view job_id) {
  return base::Errorf("application %s: %w", job_id, ErrNotFound);
}

// The latest of the given times that is not the zero time (unreadable and
// missing texts read as zero, so they never win); zero when all are.
base::Time latestKnown(std::initializer_list<std::string_view> texts) {
  base::Time best;
  for (std::string_view text : texts) {
    base::Time t = parseTime(text);
    if (t.IsZero()) continue;
    // The IsZero test lets the first known time in whatever its value; after that only a later one
    // replaces it, so of two equal times the first stays.
    if (best.IsZero() || t.After(best)) best = t;
  }
  return best;
}

}  // namespace

// No id is passed, so the database numbers the row, and that number fixes its place in the log.
// The time goes through ts() because StageCountsSince and AppliedSince compare this column as
// text.
base::Status AddStage(Store& s, std::string_view job_id, std::string_view status,
                      const base::Time& at, std::string_view via,
                      std::string_view from_job_status) {
  TRY(s.Exec("INSERT INTO application_stages (job_id, status, at, via, from_job_status) "
             "VALUES (?, ?, ?, ?, ?)",
             {job_id, status, ts(at), via, from_job_status}));
  return base::Ok();
}

base::Result<bool> MoveApplicationStage(Store& s, std::string_view job_id,
                                        std::string_view status,
                                        const std::optional<std::string>& notes,
                                        const base::Time& at, std::string_view via) {
  // Set inside the transaction body but returned only after TRY has passed the result of WithTx,
  // so a failed transaction never reports a change.
  bool changed = false;
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    std::string current, old_notes;
    TRY_ASSIGN(bool found, tx.QueryRow("SELECT status, notes FROM applications WHERE job_id = ?",
                                       {job_id}, [&](const Row& row) {
                                         row.Scan(current, old_notes);
                                         return base::Ok();
                                       }));
    if (!found) return base::Fail(applicationNotFound(job_id));
    // Notes that are given get past this test even when their text equals the stored one, so such
    // a call still updates updated_at.
    if (current == status && !notes) return base::Ok();
    // One text serves both writes, so the application's updated_at and the new stage's time are
    // identical.
    std::string when = ts(at);
    // The statement sets notes in every case, so absent notes are kept by writing back the text
    // read above in the same transaction.
    TRY(tx.execOne("UPDATE applications SET status = ?, notes = ?, updated_at = ? WHERE job_id = ?",
                   {status, notes ? *notes : old_notes, when, job_id}));
    if (current != status) {
      // The empty from_job_status matters when this is the job's first stage row: FirstStage and
      // TakeBackApplication then read an empty earlier status.
      TRY(tx.Exec("INSERT INTO application_stages (job_id, status, at, via, from_job_status) "
                  "VALUES (?, ?, ?, ?, '')",
                  {job_id, status, when, via}));
      changed = true;
    }
    return base::Ok();
  }));
  return changed;
}

base::Status SetApplicationStatusOnly(Store& s, std::string_view job_id,
                                      std::string_view status, const base::Time& at) {
  // An ErrNotFound from execOne means that no application matched; it is replaced by the error
  // naming the job, and other failures pass through unchanged.
  base::Status r = s.execOne("UPDATE applications SET status = ?, updated_at = ? WHERE job_id = ?",
                             {status, ts(at), job_id});
  if (!r && base::Is(r.error(), ErrNotFound)) return base::Fail(applicationNotFound(job_id));
  return r;
}

base::Result<Application> GetApplication(Store& s, std::string_view job_id) {
  Application app;
  // The LEFT JOIN keeps an application that has no application_recorded row, and COALESCE then
  // gives its applied time as the recorded time. The column order has to match what
  // scanApplication reads.
  TRY_ASSIGN(bool found,
             s.QueryRow("SELECT a.job_id, a.company, a.title, a.url, a.applied_at, a.status, "
                        "a.notes, a.updated_at, a.method, COALESCE(r.recorded_at, a.applied_at) "
                        "FROM applications a LEFT JOIN application_recorded r "
                        "ON r.job_id = a.job_id WHERE a.job_id = ?",
                        {job_id}, [&](const Row& row) {
                          scanApplication(row, app);
                          return base::Ok();
                        }));
  if (!found) return base::Fail(applicationNotFound(job_id));
  return app;
}

base::Status DeleteApplication(Store& s, std::string_view job_id) {
  // The change count is dropped, which is why deleting nothing still succeeds.
  TRY(s.Exec("DELETE FROM applications WHERE job_id = ?", {job_id}));
  return base::Ok();
}

base::Result<std::string> FirstStage(Store& s, std::string_view job_id) {
  std::string from;
  // Whether a row was found is discarded, so a caller can't tell a job without stages from a first
  // stage with empty text.
  TRY(s.QueryRow("SELECT from_job_status FROM application_stages WHERE job_id = ? "
                 "ORDER BY id LIMIT 1",
                 {job_id}, [&](const Row& row) {
                   from = row.Text(0);
                   return base::Ok();
                 }));
  return from;
}

base::Result<std::string> TakeBackApplication(Store& s, std::string_view job_id) {
  std::string earlier;
  std::string now = ts(s.clock().Now());
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    std::string method;
    TRY_ASSIGN(bool found, tx.QueryRow("SELECT method FROM applications WHERE job_id = ?",
                                       {job_id}, [&](const Row& row) {
                                         method = row.Text(0);
                                         return base::Ok();
                                       }));
    if (!found) return base::Fail(applicationNotFound(job_id));
    // Both refusals come before the first write.
    if (method != MethodManual) return base::Fail(ErrSentByApp);
    // This must precede the delete, which takes the stage rows along. FirstStage works on a Store,
    // so its statement is repeated here on the Tx.
    TRY(tx.QueryRow("SELECT from_job_status FROM application_stages WHERE job_id = ? "
                    "ORDER BY id LIMIT 1",
                    {job_id}, [&](const Row& row) {
                      earlier = row.Text(0);
                      return base::Ok();
                    }));
    TRY(tx.execOne("DELETE FROM applications WHERE job_id = ?", {job_id}));
    // A text that fails this test skips the job update but is still returned to the caller.
    if (IsJobStatus(earlier)) {
      // All three reason columns are rewritten, so a reason from the job's previous status can't
      // linger beside the restored one.
      ReasonColumns r = reasonsFor(earlier, "");
      TRY(tx.Exec("UPDATE jobs SET status = ?, filtered_reason = ?, skip_reason = ?, "
                  "fail_reason = ?, updated_at = ? WHERE id = ?",
                  {earlier, r.filtered, r.skip, r.fail, now, job_id}));
    }
    return base::Ok();
  }));
  return earlier;
}

base::Result<std::map<std::string, StageEntry>> LatestStages(Store& s,
                                                             std::span<const std::string> ids) {
  std::map<std::string, StageEntry> out;
  TRY(inChunks(ids, [&](std::string_view marks, Args args) -> base::Status {
    // Only the placeholder marks are formatted into the SQL; the ids stay bound arguments. With
    // rows 1 and 2 for a job, MAX(id) picks row 2 even if its time is older.
    return s.Query(base::Sprintf("SELECT st.job_id, st.status, st.at FROM application_stages st "
                                 "WHERE st.id IN (SELECT MAX(id) FROM application_stages "
                                 "WHERE job_id IN (%s) GROUP BY job_id)",
                                 marks),
                   args, [&](const Row& row) {
                     StageEntry e;
                     e.Status = row.Text(1);
                     e.At = parseTime(row.TextView(2));
                     out[row.Text(0)] = std::move(e);
                     return base::Ok();
                   });
  }));
  return out;
}

base::Result<std::map<std::string, base::Time>> StageChangedAt(Store& s,
                                                               std::span<const std::string> ids) {
  TRY_ASSIGN(auto latest, LatestStages(s, ids));
  std::map<std::string, base::Time> out;
  // A stage whose time can't be read is still listed, with the zero time.
  for (auto& [id, entry] : latest) out[id] = entry.At;
  return out;
}

base::Result<std::map<std::string, base::Time>> ReadyChangedAt(Store& s,
                                                               std::span<const std::string> ids) {
  std::map<std::string, base::Time> out;
  TRY(inChunks(ids, [&](std::string_view marks, Args args) -> base::Status {
    // This query must run first: it creates the entry for each stored job, and the run query below
    // only raises entries that exist.
    TRY(s.Query(base::Sprintf("SELECT jobs.id, jobs.first_seen_at, "
                              "COALESCE((SELECT t.created_at FROM tailored t "
                              "WHERE t.job_id = jobs.id), '') "
                              "FROM jobs WHERE jobs.id IN (%s)",
                              marks),
                args, [&](const Row& row) {
                  out[row.Text(0)] = latestKnown({row.TextView(1), row.TextView(2)});
                  return base::Ok();
                }));
    // Every finish time is read and compared as a time: text that merely
    // looks like one would win a MAX over the real finish times and then
    // read as nothing.
    return s.Query(base::Sprintf("SELECT r.job_id, r.finished_at FROM apply_runs r "
                                 "WHERE r.job_id IN (%s) AND r.finished_at <> ''",
                                 marks),
                   args, [&](const Row& row) {
                     auto it = out.find(row.Text(0));
                     if (it == out.end()) return base::Ok();
                     base::Time finished = parseTime(row.TextView(1));
                     if (finished.IsZero()) return base::Ok();
                     // A zero entry takes any readable finish time, so a job with an unreadable
                     // first-seen time still gets a date from its runs.
                     if (it->second.IsZero() || finished.After(it->second)) it->second = finished;
                     return base::Ok();
                   });
  }));
  return out;
}

base::Result<std::map<std::string, int64_t>> StageCountsSince(Store& s, const base::Time& since) {
  std::map<std::string, int64_t> out;
  // A job with two "applied" rows in range adds one to that status; a job with rows of two
  // statuses adds one to each.
  TRY(s.Query("SELECT status, COUNT(DISTINCT job_id) FROM application_stages WHERE at >= ? "
              "GROUP BY status",
              {ts(since)}, [&](const Row& row) {
                out[row.Text(0)] = row.Int(1);
                return base::Ok();
              }));
  return out;
}

base::Result<int64_t> AppliedSince(Store& s, const base::Time& since) {
  int64_t n = 0;
  const std::string at = ts(since);
  // UNION drops duplicate job ids across both halves, so a job found by its stage and by its
  // applied time counts once; UNION ALL would count it twice.
  TRY(s.Query("SELECT COUNT(*) FROM (SELECT job_id FROM application_stages WHERE status = ? AND at >= ? "
              "UNION SELECT job_id FROM applications WHERE applied_at >= ?)",
              {std::string(AppApplied), at, at}, [&](const Row& row) {
                n = row.Int(0);
                return base::Ok();
              }));
  return n;
}

}  // namespace kestrova::store
