/*
 * Keeps tracker membership, saved marks, missing field keys and form drafts in SQL tables, and
 * answers the reads over them. The writes that touch several rows or tables run inside WithTx.
 * They share two helpers that take an open Tx, setSavedWithMissing and saveDrafts, so
 * SaveFormDrafts can combine both and either all of it commits or none does. Reads that take a
 * list of ids go through inChunks and gather their rows into one map. An empty string in a time
 * column stands for "not set", and kBlankChoice is turned into a file choice on write and back
 * into Blank on read.
 */
#include "store/tracker.h"

#include <set>

#include "base/format.h"
#include "store/manual_answers.h"

namespace kestrova::store {

// The expression is pasted into both subqueries as SQL text, not bound as a value. It must be
// qualified with its table: a bare "job_id" would resolve to vm.job_id and am.job_id inside the
// subqueries and compare each row with itself, so the condition would hold for every job once
// either table had a row.
std::string vivizevMember(std::string_view job_id) {
  return base::Sprintf(
      "(EXISTS (SELECT 1 FROM job_vivizev vm WHERE vm.job_id = %s) OR "
      "EXISTS (SELECT 1 FROM applications am WHERE am.job_id = %s))",
      job_id, job_id);
}

namespace {

// The job must exist: the error of Job otherwise. Runs inside the caller's
// transaction, so the job cannot vanish before the write that follows.
base::Status requireJob(Tx& tx, std::string_view job_id) {
  // The row's content is not needed; QueryRow's result tells whether there was one.
  TRY_ASSIGN(bool found, tx.QueryRow("SELECT 1 FROM jobs WHERE id = ?", {job_id},
                                     [](const Row&) { return base::Ok(); }));
  if (!found) return base::Fail(jobNotFound(job_id));
  return base::Ok();
}

base::Status setSavedWithMissing(Tx& tx, std::string_view job_id, const base::Time& at,
                                 std::span<const std::string> missing) {
  // A plain UPDATE, unlike the upsert below, creates no row, so clearing the mark cannot put a job
  // on the tracker.
  if (at.IsZero()) {
    TRY(tx.Exec("UPDATE job_vivizev SET saved_at = '' WHERE job_id = ?", {job_id}));
    TRY(tx.Exec("DELETE FROM job_saved_missing WHERE job_id = ?", {job_id}));
    return base::Ok();
  }
  std::string when = ts(at);
  // A new row gets the same time for joining and saving. On conflict only saved_at is replaced,
  // which keeps the earlier join time.
  TRY(tx.Exec("INSERT INTO job_vivizev (job_id, vivizev_at, saved_at) VALUES (?, ?, ?) "
              "ON CONFLICT (job_id) DO UPDATE SET saved_at = excluded.saved_at",
              {job_id, when, when}));
  // The new list replaces the old one, so keys left from an earlier save must go before positions
  // start again at 0.
  TRY(tx.Exec("DELETE FROM job_saved_missing WHERE job_id = ?", {job_id}));
  std::set<std::string_view> seen;
  int64_t position = 0;
  for (const std::string& key : missing) {
    // Position advances only for keys that are stored, so it has no gaps: "a", "", "b", "a" gives
    // a at 0 and b at 1. The set holds views into missing, which outlives it.
    if (key.empty() || !seen.insert(key).second) continue;
    TRY(tx.Exec("INSERT INTO job_saved_missing (job_id, field_key, position) VALUES (?, ?, ?)",
                {job_id, key, position}));
    ++position;
  }
  return base::Ok();
}

base::Status saveDrafts(Tx& tx, std::string_view job_id, std::span<const Draft> drafts,
                        const base::Time& at) {
  std::string when = ts(at);
  for (const Draft& d : drafts) {
    if (d.FieldKey.empty()) return base::Fail(ErrDraftNeedsKey);
    // Step and Ordinal are matched as plain values here. A draft with -1 removes only the row
    // stored with -1, not the rows of particular controls.
    if (d.Value.empty() && d.FileChoice.empty() && !d.Blank) {
      TRY(tx.Exec("DELETE FROM job_drafts WHERE job_id = ? AND field_key = ? AND step = ? AND ordinal = ?",
                  {job_id, d.FieldKey, d.Step, d.Ordinal}));
      continue;
    }
    std::string choice = d.FileChoice;
    // The mark is written only when value and file choice are both empty. A draft with Blank set
    // and a value is stored as an ordinary value and reads back with Blank false.
    if (d.Blank && d.Value.empty() && d.FileChoice.empty()) choice = kBlankChoice;
    auto r = tx.Exec(
        "INSERT INTO job_drafts (job_id, field_key, step, ordinal, label, field_type, value, "
        "file_choice, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (job_id, field_key, step, ordinal) DO UPDATE SET label = excluded.label, "
        "field_type = excluded.field_type, value = excluded.value, "
        "file_choice = excluded.file_choice, updated_at = excluded.updated_at",
        {job_id, d.FieldKey, d.Step, d.Ordinal, d.Label, d.FieldType, d.Value, choice, when});
    if (!r) return base::Fail(base::Errorf("draft %q: %w", d.FieldKey, r.error()));
  }
  return base::Ok();
}

// Appends to out in row order, so the ORDER BY on position is what puts each job's keys in
// sequence.
template <class S>
base::Status readMissingAll(S& s, std::span<const std::string> ids,
                            std::map<std::string, std::vector<std::string>>& out) {
  return inChunks(ids, [&](std::string_view marks, Args args) -> base::Status {
    return s.Query(base::Sprintf("SELECT job_id, field_key FROM job_saved_missing "
                                 "WHERE job_id IN (%s) ORDER BY job_id, position, field_key",
                                 marks),
                   args, [&](const Row& row) {
                     out[row.Text(0)].push_back(row.Text(1));
                     return base::Ok();
                   });
  });
}

}  // namespace

base::Status JoinVivizev(Store& s, std::string_view job_id, const base::Time& at) {
  return s.WithTx([&](Tx& tx) -> base::Status {
    TRY(requireJob(tx, job_id));
    // DO NOTHING also leaves saved_at alone, so joining again does not drop a saved mark.
    TRY(tx.Exec("INSERT INTO job_vivizev (job_id, vivizev_at, saved_at) VALUES (?, ?, '') "
                "ON CONFLICT (job_id) DO NOTHING",
                {job_id, ts(at)}));
    return base::Ok();
  });
}

base::Status LeaveVivizev(Store& s, std::string_view job_id) {
  return s.WithTx([&](Tx& tx) -> base::Status {
    TRY(requireJob(tx, job_id));
    TRY(tx.Exec("DELETE FROM job_saved_missing WHERE job_id = ?", {job_id}));
    TRY(tx.Exec("DELETE FROM job_vivizev WHERE job_id = ?", {job_id}));
    return base::Ok();
  });
}

base::Status SetSaved(Store& s, std::string_view job_id, const base::Time& at) {
  return SetSavedWithMissing(s, job_id, at, {});
}

base::Status SetSavedWithMissing(Store& s, std::string_view job_id, const base::Time& at,
                                 std::span<const std::string> missing) {
  return s.WithTx([&](Tx& tx) -> base::Status {
    TRY(requireJob(tx, job_id));
    return setSavedWithMissing(tx, job_id, at, missing);
  });
}

base::Result<std::vector<std::string>> SavedMissing(Store& s, std::string_view job_id) {
  std::vector<std::string> out;
  TRY(s.Query("SELECT field_key FROM job_saved_missing WHERE job_id = ? "
              "ORDER BY position, field_key",
              {job_id}, [&](const Row& row) {
                out.push_back(row.Text(0));
                return base::Ok();
              }));
  return out;
}

base::Result<std::map<std::string, std::vector<std::string>>> SavedMissingAll(
    Store& s, std::span<const std::string> ids) {
  std::map<std::string, std::vector<std::string>> out;
  TRY(readMissingAll(s, ids, out));
  return out;
}

base::Result<std::map<std::string, Membership>> Memberships(Store& s,
                                                            std::span<const std::string> ids) {
  std::map<std::string, Membership> out;
  TRY(inChunks(ids, [&](std::string_view marks, Args args) -> base::Status {
    // The LEFT JOIN keeps jobs without a tracker row. A job that has only an application comes
    // back with Member true and both times read from empty strings.
    return s.Query(
        base::Sprintf("SELECT jobs.id, COALESCE(v.vivizev_at, ''), COALESCE(v.saved_at, ''), %s "
                      "FROM jobs LEFT JOIN job_vivizev v ON v.job_id = jobs.id "
                      "WHERE jobs.id IN (%s)",
                      kOnVivizev, marks),
        args, [&](const Row& row) {
          Membership m;
          m.Since = parseTime(row.TextView(1));
          m.SavedAt = parseTime(row.TextView(2));
          m.Member = row.Bool(3);
          out[row.Text(0)] = std::move(m);
          return base::Ok();
        });
  }));
  std::map<std::string, std::vector<std::string>> missing;
  TRY(readMissingAll(s, ids, missing));
  for (auto& [id, keys] : missing) {
    auto it = out.find(id);
    // Looks the id up instead of indexing, so missing keys never add an entry for an id that the
    // first query did not return.
    if (it != out.end()) it->second.MissingFields = std::move(keys);
  }
  return out;
}

base::Result<std::vector<JobRecord>> VivizevJobs(Store& s) {
  // "score IS NULL" is 0 for scored jobs and 1 for the others, which puts unscored jobs last.
  std::string sql = base::Sprintf(
      "SELECT %s FROM jobs WHERE jobs.id IN %s AND %s ORDER BY jobs.score IS NULL, jobs.score DESC, "
      "jobs.posted_at DESC, jobs.first_seen_at DESC, jobs.id",
      jobColumns, kVivizevIds, kNotErased);
  return queryJobs(s, sql, {});
}

base::Result<int64_t> NewMatchesSince(Store& s, const base::Time& since) {
  if (since.IsZero()) return int64_t{0};
  int64_t n = 0;
  TRY(s.QueryRow(base::Sprintf("SELECT COUNT(*) FROM jobs WHERE %s AND jobs.first_seen_at > ? "
                               "AND jobs.status IN ('scored', 'tailored', 'queued')",
                               kOffVivizev),
                 {ts(since)}, [&](const Row& row) {
                   n = row.Int(0);
                   return base::Ok();
                 }));
  return n;
}

base::Status SaveDrafts(Store& s, std::string_view job_id, std::span<const Draft> drafts,
                        const base::Time& at) {
  return s.WithTx([&](Tx& tx) { return saveDrafts(tx, job_id, drafts, at); });
}

base::Status SaveFormDrafts(Store& s, std::string_view job_id, std::span<const Draft> drafts,
                            const base::Time& at, std::span<const std::string> missing) {
  return s.WithTx([&](Tx& tx) -> base::Status {
    TRY(saveDrafts(tx, job_id, drafts, at));
    // The zero time takes the clearing branch here too: the drafts are still written, but the
    // saved mark and missing fields are removed and the missing argument is ignored.
    return setSavedWithMissing(tx, job_id, at, missing);
  });
}

base::Status SaveDraftAnswers(Store& s, std::string_view job_id, std::span<const Draft> drafts,
                              const base::Time& at) {
  return s.WithTx([&](Tx& tx) -> base::Status {
    std::vector<std::string> missing;
    // Read once before the loop, so a key already cleared by one draft can still match a later
    // one.
    TRY(tx.Query("SELECT field_key FROM job_saved_missing WHERE job_id = ?", {job_id},
                 [&](const Row& row) {
                   missing.push_back(row.Text(0));
                   return base::Ok();
                 }));
    // Copies go into a separate list while the loop walks the caller's drafts, so a copy is never
    // matched again.
    std::vector<Draft> list(drafts.begin(), drafts.end());
    for (const Draft& d : drafts) {
      if (d.Value.empty()) continue;
      // The closing bar makes the field type match whole. With question key "q" and type "text"
      // the prefix is "q|text|", which matches "q|text|a" but not "q|textarea|a".
      std::string prefix = QuestionKey(d.Label) + "|" + d.FieldType + "|";
      for (const std::string& key : missing) {
        if (key != d.FieldKey && !key.starts_with(prefix)) continue;
        if (key != d.FieldKey) {
          // The copy keeps the draft's step and ordinal; only the key changes.
          Draft copy = d;
          copy.FieldKey = key;
          list.push_back(std::move(copy));
        }
        TRY(tx.Exec("DELETE FROM job_saved_missing WHERE job_id = ? AND field_key = ?",
                    {job_id, key}));
      }
    }
    // Copies follow the given drafts, so a copy wins over a given draft with the same key, step
    // and ordinal.
    return saveDrafts(tx, job_id, list, at);
  });
}

base::Result<std::vector<Draft>> Drafts(Store& s, std::string_view job_id) {
  std::vector<Draft> out;
  TRY(s.Query("SELECT field_key, label, field_type, value, file_choice, updated_at, step, ordinal "
              "FROM job_drafts WHERE job_id = ? ORDER BY updated_at, field_key, step, ordinal",
              {job_id}, [&](const Row& row) {
                Draft d;
                d.JobID = job_id;
                d.FieldKey = row.Text(0);
                d.Label = row.Text(1);
                d.FieldType = row.Text(2);
                d.Value = row.Text(3);
                d.FileChoice = row.Text(4);
                // Undoes the substitution made in saveDrafts, so callers see the flag and never
                // the marker text.
                if (d.FileChoice == kBlankChoice) {
                  d.Blank = true;
                  d.FileChoice.clear();
                }
                d.UpdatedAt = parseTime(row.TextView(5));
                d.Step = row.Int(6);
                d.Ordinal = row.Int(7);
                out.push_back(std::move(d));
                return base::Ok();
              }));
  return out;
}

base::Result<int64_t> DraftCount(Store& s, std::string_view job_id) {
  int64_t n = 0;
  TRY(s.QueryRow("SELECT COUNT(*) FROM job_drafts WHERE job_id = ? AND file_choice <> ?",
                 {job_id, kBlankChoice}, [&](const Row& row) {
                   n = row.Int(0);
                   return base::Ok();
                 }));
  return n;
}

base::Status DeleteDrafts(Store& s, std::string_view job_id) {
  TRY(s.Exec("DELETE FROM job_drafts WHERE job_id = ?", {job_id}));
  return base::Ok();
}

}  // namespace kestrova::store
