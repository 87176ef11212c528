/*
 * Keeps the mark that a job's submit was clicked, together with a pin of the adapter identities
 * involved, and uses both to sort out jobs left in 'applying'. The mark is a column of jobs and
 * the pin a row of submit_pins; each function that changes them does so in one transaction, so
 * they can't drift apart. Recovery fails marked jobs and records a run for each from its pin, then
 * puts unmarked ones back in the queue. Two lookups at the end find jobs by id or dedupe key, in
 * chunks.
 */
#include "store/submission.h"

#include <array>
#include <unordered_set>

#include "base/format.h"
#include "store/apply_runs.h"

namespace kestrova::store {

namespace {

// Two groups of five, clicking adapter first and reviewed adapter second, each in the order
// scanIdentity reads. The query using this must name submit_pins p.
constexpr std::string_view kPinColumns =
    "p.adapter_id, p.adapter_version, p.adapter_digest, p.adapter_variant, p.adapter_policy, "
    "p.pin_adapter_id, p.pin_adapter_version, p.pin_adapter_digest, p.pin_adapter_variant, "
    "p.pin_adapter_policy";

// Reads five columns by position and moves c past them, so two calls in a row read the two groups
// of a pin. The order here must match the column list of each query that uses it.
void scanIdentity(const Row& row, int& c, adapterid::Identity& id) {
  id.AdapterID = row.Text(c++);
  id.AdapterVersion = row.Text(c++);
  id.AdapterDigest = row.Text(c++);
  id.AdapterVariant = row.Text(c++);
  id.AdapterPolicy = row.Text(c++);
}

// Sets the mark column inside a transaction; ErrNotFound when no job row
// changed (the caller's transaction then rolls back).
base::Status setMark(Tx& tx, std::string_view job_id, const Arg& mark, const std::string& now) {
  // Taking the mark as an Arg lets one statement both set a time and, given nullptr, clear it to
  // NULL. A matched row counts as changed even if the values are the same, so repeating a mark is
  // not ErrNotFound.
  TRY_ASSIGN(ExecResult res,
             tx.Exec("UPDATE jobs SET submit_clicked_at = ?, updated_at = ? WHERE id = ?",
                     {mark, now, job_id}));
  if (res.changes == 0) return base::Fail(ErrNotFound);
  return base::Ok();
}

// One marked "applying" job as recovery reads it.
struct Interrupted {
  std::string id;
  std::string mark;  // exactly as stored
  adapterid::Identity clicking;
  adapterid::Identity reviewed;
};

}  // namespace

// Stores the mark and who clicked as one step. The mark goes first, so an unknown job ends with
// ErrNotFound before a pin is written. The time of the click comes from the caller, while
// updated_at comes from the store's clock.
base::Status MarkSubmitClickedAs(Store& s, std::string_view job_id, const base::Time& at,
                                 const SubmitPin& pin) {
  const std::string mark = ts(at);
  const std::string now = ts(s.clock().Now());
  const adapterid::Identity& c = pin.Clicking;
  const adapterid::Identity& r = pin.Reviewed;
  return s.WithTx([&](Tx& tx) -> base::Status {
    TRY(setMark(tx, job_id, mark, now));
    // A job has at most one pin: a second click replaces every column of the first, so no old
    // identity is mixed with a new one. clicked_at gets the same text as the mark in jobs.
    TRY(tx.Exec(
        "INSERT INTO submit_pins (job_id, dry_run_id, adapter_id, adapter_version, "
        "adapter_digest, adapter_variant, adapter_policy, pin_adapter_id, pin_adapter_version, "
        "pin_adapter_digest, pin_adapter_variant, pin_adapter_policy, clicked_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (job_id) DO UPDATE SET dry_run_id = excluded.dry_run_id, "
        "adapter_id = excluded.adapter_id, adapter_version = excluded.adapter_version, "
        "adapter_digest = excluded.adapter_digest, adapter_variant = excluded.adapter_variant, "
        "adapter_policy = excluded.adapter_policy, pin_adapter_id = excluded.pin_adapter_id, "
        "pin_adapter_version = excluded.pin_adapter_version, "
        "pin_adapter_digest = excluded.pin_adapter_digest, "
        "pin_adapter_variant = excluded.pin_adapter_variant, "
        "pin_adapter_policy = excluded.pin_adapter_policy, clicked_at = excluded.clicked_at",
        {job_id, pin.DryRunID, c.AdapterID, c.AdapterVersion, c.AdapterDigest, c.AdapterVariant,
         c.AdapterPolicy, r.AdapterID, r.AdapterVersion, r.AdapterDigest, r.AdapterVariant,
         r.AdapterPolicy, mark}));
    return base::Ok();
  });
}

// Marks a click without an identity. Any pin from an earlier click is deleted, or recovery would
// credit this click to the older adapter. Having no pin to delete is fine, since the number of
// deleted rows isn't checked.
base::Status MarkSubmitClicked(Store& s, std::string_view job_id, const base::Time& at) {
  const std::string mark = ts(at);
  const std::string now = ts(s.clock().Now());
  return s.WithTx([&](Tx& tx) -> base::Status {
    TRY(setMark(tx, job_id, mark, now));
    TRY(tx.Exec("DELETE FROM submit_pins WHERE job_id = ?", {job_id}));
    return base::Ok();
  });
}

// Undoes either kind of mark. The status is left alone, so a job still in 'applying' now counts as
// not clicked and RecoverApplying would queue it again.
base::Status ClearSubmitClicked(Store& s, std::string_view job_id) {
  const std::string now = ts(s.clock().Now());
  return s.WithTx([&](Tx& tx) -> base::Status {
    TRY(setMark(tx, job_id, nullptr, now));
    TRY(tx.Exec("DELETE FROM submit_pins WHERE job_id = ?", {job_id}));
    return base::Ok();
  });
}

// A job without a pin gives an empty optional, not an error, because the row function is then
// never called and out stays unset.
base::Result<std::optional<SubmitPin>> GetSubmitPin(Store& s, std::string_view job_id) {
  std::optional<SubmitPin> out;
  TRY(s.QueryRow(base::Sprintf("SELECT p.dry_run_id, %s, p.clicked_at FROM submit_pins p "
                               "WHERE p.job_id = ?",
                               kPinColumns),
                 {job_id}, [&](const Row& row) -> base::Status {
                   SubmitPin pin;
                   // The index runs through the whole row: 0 is the dry run, 1 to 5 the clicking
                   // adapter, 6 to 10 the reviewed one, and 11 the click time.
                   int c = 0;
                   pin.DryRunID = row.Int(c++);
                   scanIdentity(row, c, pin.Clicking);
                   scanIdentity(row, c, pin.Reviewed);
                   pin.ClickedAt = parseTime(row.TextView(c++));
                   out = std::move(pin);
                   return base::Ok();
                 }));
  return out;
}

// Lists the jobs that RecoverApplying would fail, by the same condition and in the same order. The
// id settles ties between equal click times.
base::Result<std::vector<JobRecord>> ClickedApplying(Store& s) {
  return queryJobs(s,
                   base::Sprintf("SELECT %s FROM jobs WHERE jobs.status = 'applying' AND "
                                 "jobs.submit_clicked_at IS NOT NULL "
                                 "ORDER BY jobs.submit_clicked_at, jobs.id",
                                 jobColumns),
                   {});
}

// Splits the jobs in 'applying' by their mark: a clicked one may already have been sent, so it is
// failed and not tried again, while an unclicked one is queued. With three such jobs and one
// marked, Failed is 1 and Requeued is 2. It all happens in one transaction, so an error leaves
// every job as it was.
base::Result<Recovered> RecoverApplying(Store& s, std::string_view reason, const base::Time& at) {
  const std::string when = ts(at);
  const std::string run_error = std::string(reason) + std::string(kStoppedDuringSubmit);
  Recovered out;
  base::Status st = s.WithTx([&](Tx& tx) -> base::Status {
    // Clears the counts, so they describe only this run of the function.
    out = Recovered{};
    // Every row is read before anything is written.
    std::vector<Interrupted> marked;
    // The LEFT JOIN keeps marked jobs that have no pin. Their ten pin columns are NULL in the
    // join, which is why the list goes through coalesced.
    TRY(tx.Query(
        base::Sprintf("SELECT j.id, j.submit_clicked_at, %s FROM jobs j "
                      "LEFT JOIN submit_pins p ON p.job_id = j.id "
                      "WHERE j.status = 'applying' AND j.submit_clicked_at IS NOT NULL "
                      "ORDER BY j.submit_clicked_at, j.id",
                      coalesced(std::array<std::string_view, 10>{
                          "p.adapter_id", "p.adapter_version", "p.adapter_digest",
                          "p.adapter_variant", "p.adapter_policy", "p.pin_adapter_id",
                          "p.pin_adapter_version", "p.pin_adapter_digest",
                          "p.pin_adapter_variant", "p.pin_adapter_policy"})),
        {}, [&](const Row& row) -> base::Status {
          Interrupted job;
          int c = 0;
          job.id = row.Text(c++);
          job.mark = row.Text(c++);
          scanIdentity(row, c, job.clicking);
          scanIdentity(row, c, job.reviewed);
          marked.push_back(std::move(job));
          return base::Ok();
        }));
    for (const Interrupted& job : marked) {
      // This must come before the requeue below, which picks up whatever is still in 'applying'; a
      // clicked job missed here would be submitted again.
      TRY(tx.Exec("UPDATE jobs SET status = 'failed', fail_reason = ?, filtered_reason = '', "
                  "skip_reason = '', updated_at = ? WHERE id = ?",
                  {reason, when, job.id}));
      // The run starts at the stored click time, copied as text without parsing, and ends at the
      // recovery time. It is recorded as clicked but not submitted, with the longer error text,
      // while the job itself gets only the bare reason.
      TRY_ASSIGN(ExecResult res,
                 tx.Exec("INSERT INTO apply_runs (job_id, mode, started_at, finished_at, "
                         "submitted, confirmation, fields, unfilled, screenshot_path, error, "
                         "clicked) VALUES (?, 'submit', ?, ?, 0, '', '[]', '[]', '', ?, 1)",
                         {job.id, job.mark, when, run_error}));
      ApplyRun meta;
      // Assigns just the Identity base of the run; the other fields keep their defaults unless set
      // below.
      static_cast<adapterid::Identity&>(meta) = job.clicking;
      meta.ReviewedAdapter = job.reviewed;
      meta.SideEffects = std::vector<SideEffect>{std::string(SideEffectClick)};
      // The id is that of the run inserted just above, so the details are attached to this job's
      // run.
      TRY(addRunMeta(tx, res.last_insert_id, meta));
      ++out.Failed;
    }
    TRY_ASSIGN(ExecResult requeued,
               tx.Exec("UPDATE jobs SET status = 'queued', updated_at = ? "
                       "WHERE status = 'applying'",
                       {when}));
    out.Requeued = requeued.changes;
    return base::Ok();
  });
  if (!st) return base::Fail(st.error());
  return out;
}

// The map holds only ids that exist, each as true; an unknown id is absent, not false. Ids given
// twice end up as one entry.
base::Result<std::map<std::string, bool>> KnownJobIDs(Store& s, std::span<const std::string> ids) {
  std::map<std::string, bool> out;
  TRY(inChunks(ids, [&](std::string_view marks, Args args) -> base::Status {
    return s.Query(base::Sprintf("SELECT id FROM jobs WHERE id IN (%s)", marks), args,
                   [&](const Row& row) -> base::Status {
                     out[row.Text(0)] = true;
                     return base::Ok();
                   });
  }));
  return out;
}

base::Result<std::map<std::string, std::vector<std::string>>> JobIDsByDedupeKey(
    Store& s, std::span<const std::string> given) {
  std::map<std::string, std::vector<std::string>> out;
  // A key given twice would otherwise gather its ids twice when the two
  // fall into different chunks.
  std::vector<std::string> keys;
  // insert reports whether the key is new, so keys keeps the first of each in the given order: b,
  // a, b becomes b, a.
  std::unordered_set<std::string> seen;
  for (const std::string& k : given) {
    if (seen.insert(k).second) keys.push_back(k);
  }
  TRY(inChunks(keys, [&](std::string_view marks, Args args) -> base::Status {
    return s.Query(base::Sprintf("SELECT dedupe_key, id FROM jobs WHERE dedupe_key IN (%s) "
                                 "ORDER BY id",
                                 marks),
                   args, [&](const Row& row) -> base::Status {
                     // With duplicates gone, each key falls in exactly one chunk, so the ORDER BY
                     // of that one query is enough to keep its ids sorted. A key without jobs gets
                     // no entry.
                     out[row.Text(0)].push_back(row.Text(1));
                     return base::Ok();
                   });
  }));
  return out;
}

}  // namespace kestrova::store
