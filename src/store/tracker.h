#pragma once
// The application tracker's side of the store for jobs: which jobs are on
// the tracker board and since when, the saved-for-later mark with the
// required fields still empty when the user saved, the form drafts (values
// the user reviewed, typed or chose, replayed when the form is filled
// again), the tracker's job list and the count of new matches.
//
// The membership rule. A job is on the tracker when it has a job_vivizev
// row or an application; a job with an application stays on it without a
// row. Every query that asks "on the tracker?" uses vivizevMember() (or
// kOnVivizev / kOffVivizev over jobs), so the rule lives in one place.
//
// Drafts. A job has at most one draft per field key and control (step and
// ordinal, -1 for any). The field key is made
// by the form side as "<question key of the label>|<field type>|<intent>";
// the store treats it as opaque, except that SaveDraftAnswers uses the part
// up to the second "|" to find the same question under another intent. A
// draft the user chose to leave empty is stored with the file choice
// "@blank" and an empty value, and reads back with Blank set.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/time.h"
#include "store/job_records.h"
#include "store/store.h"

namespace kestrova::store {

// The membership rule for the job whose id is the SQL expression job_id
// (for example "jobs.id" or "c.job_id"); the result is a parenthesised
// condition with no parameters.
std::string vivizevMember(std::string_view job_id);
// The rule, and its negation, on a query over jobs (vivizevMember of
// "jobs.id").
inline const std::string kOnVivizev =
    "(EXISTS (SELECT 1 FROM job_vivizev vm WHERE vm.job_id = jobs.id) OR "
    "EXISTS (SELECT 1 FROM applications am WHERE am.job_id = jobs.id))";
inline const std::string kOffVivizev =
    "NOT (EXISTS (SELECT 1 FROM job_vivizev vm WHERE vm.job_id = jobs.id) OR "
    "EXISTS (SELECT 1 FROM applications am WHERE am.job_id = jobs.id))";
// The same rule as the set of ids on the tracker, for "jobs.id IN %s" in a
// WHERE clause: the two small tables then drive the read, where the rule
// above makes SQLite look at every job (and fill its page cache with them).
inline const std::string kVivizevIds =
    "(SELECT vm.job_id FROM job_vivizev vm UNION SELECT am.job_id FROM applications am)";

// The stored file choice of a blank draft.
inline constexpr std::string_view kBlankChoice = "@blank";

inline const base::Error ErrDraftNeedsKey = base::Error::New("store: a draft needs a field key");

// One job's tracker membership.
struct Membership {
  bool Member = false;                     // on the tracker by the membership rule
  base::Time Since;                        // joined; zero without a tracker row
  base::Time SavedAt;                      // saved for later; zero when not saved
  std::vector<std::string> MissingFields;  // in position order, then by key
};

// One form field's saved value.
struct Draft {
  std::string JobID;
  std::string FieldKey;  // never empty
  std::string Label;
  std::string FieldType;  // "text", "select", "file", ... as the form side names it
  std::string Value;
  std::string FileChoice;  // for a file field, the document chosen; opaque here
  bool Blank = false;      // the user chose to leave the field empty
  base::Time UpdatedAt;
  // The control the draft is for: its form step and which of the step's
  // controls with the key it is, from 0 in the form's order. -1 for any:
  // a draft kept from before controls were told apart (or one given for a
  // question, as an answer) is for every control with its key.
  int64_t Step = -1;
  int64_t Ordinal = -1;
};

// Puts the job on the tracker at `at`, keeping an existing row and its join
// time. The error of Job (wrapping ErrNotFound) for an unknown job.
base::Status JoinVivizev(Store& s, std::string_view job_id, const base::Time& at);
// Takes the job's tracker row and missing fields away in one transaction;
// drafts and any application stay (so a job with an application stays on
// the tracker). The error of Job for an unknown job.
base::Status LeaveVivizev(Store& s, std::string_view job_id);
// SetSavedWithMissing with no missing fields.
base::Status SetSaved(Store& s, std::string_view job_id, const base::Time& at);
// A non-zero time: the job is saved for later at `at` (joining the tracker
// at that time when it had no row; an existing row keeps its join time) and
// its missing fields become the given keys, empty and repeated keys
// skipped, positions 0, 1, ... in first-appearance order. The zero time:
// the saved mark and the missing fields are cleared; the job neither joins
// nor leaves. One transaction; the error of Job for an unknown job.
base::Status SetSavedWithMissing(Store& s, std::string_view job_id, const base::Time& at,
                                 std::span<const std::string> missing);
// The job's missing field keys by position, then key; empty when none.
base::Result<std::vector<std::string>> SavedMissing(Store& s, std::string_view job_id);
// The same for many jobs (500 ids per statement); jobs without missing
// fields are absent.
base::Result<std::map<std::string, std::vector<std::string>>> SavedMissingAll(
    Store& s, std::span<const std::string> ids);
// The membership of each given id that names a stored job; other ids are
// absent.
base::Result<std::map<std::string, Membership>> Memberships(Store& s,
                                                            std::span<const std::string> ids);
// Every job on the tracker that is not erased: scored jobs first, then
// score descending, posting time descending, first-seen descending, id.
base::Result<std::vector<JobRecord>> VivizevJobs(Store& s);
// The number of jobs off the tracker, first seen strictly after since, in
// "scored", "tailored" or "queued"; 0 for the zero time (no query).
base::Result<int64_t> NewMatchesSince(Store& s, const base::Time& since);

// Saves drafts for the job in one transaction: a draft with empty value and
// file choice that is not blank deletes the stored draft of its key; any
// other is inserted or replaces the stored one (label, type, value, file
// choice, update time = at). Later drafts win over earlier ones of the same
// key. A draft with an empty field key fails the whole call with
// ErrDraftNeedsKey and nothing is kept; a failed write gives
// "draft <quoted key>: <database error>".
base::Status SaveDrafts(Store& s, std::string_view job_id, std::span<const Draft> drafts,
                        const base::Time& at);
// SaveDrafts, then the saved mark with the same time and missing fields,
// all in one transaction.
base::Status SaveFormDrafts(Store& s, std::string_view job_id, std::span<const Draft> drafts,
                            const base::Time& at, std::span<const std::string> missing);
// Answers missing fields and saves the drafts, in one transaction: every
// draft with a value clears the missing keys that equal its field key or
// ask the same question with the same field type under another intent, and
// its value is saved under each of those keys too. The saved time stays.
base::Status SaveDraftAnswers(Store& s, std::string_view job_id, std::span<const Draft> drafts,
                              const base::Time& at);
// The job's drafts by update time, then field key; JobID is job_id.
base::Result<std::vector<Draft>> Drafts(Store& s, std::string_view job_id);
// The number of the job's drafts that are not blank marks.
base::Result<int64_t> DraftCount(Store& s, std::string_view job_id);
// Deletes every draft of the job; no error when there are none.
base::Status DeleteDrafts(Store& s, std::string_view job_id);

}  // namespace kestrova::store
