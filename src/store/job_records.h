#pragma once
// Stored jobs: the status vocabulary, the in-memory record every job query
// returns, the one select list and row reader that build it, the single-job
// read and UpsertJobs, the only way postings enter the jobs table.
//
// The operations are free functions over a Store: they take the store's
// connection like its own methods do (see store.h).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/time.h"
#include "jobs/job.h"
#include "store/store.h"

namespace kestrova::store {

// A job's pipeline status.
using JobStatus = std::string;

inline constexpr std::string_view StatusNew = "new";
inline constexpr std::string_view StatusFiltered = "filtered";
inline constexpr std::string_view StatusScored = "scored";
inline constexpr std::string_view StatusTailored = "tailored";
inline constexpr std::string_view StatusQueued = "queued";
inline constexpr std::string_view StatusApplying = "applying";
inline constexpr std::string_view StatusApplied = "applied";
inline constexpr std::string_view StatusFailed = "failed";
inline constexpr std::string_view StatusSkipped = "skipped";
inline constexpr std::string_view StatusTailorFailed = "tailor_failed";

// The ten statuses, in their fixed order.
std::span<const std::string_view> JobStatuses();
// Whether text is one of the ten (compared exactly).
bool IsJobStatus(std::string_view status);

// A job as the store returns it.
struct JobRecord {
  jobs::Job Job;
  JobStatus Status;
  std::optional<int64_t> Score;
  bool Dealbreaker = false;
  std::vector<std::string> Reasons;   // never null: empty when unset or unreadable
  std::vector<std::string> Concerns;  // the same
  std::string FilteredReason;
  std::string SkipReason;
  std::string FailReason;
  base::Time FirstSeenAt;
  base::Time UpdatedAt;
  // Derived from the job's other rows.
  bool HasTailored = false;
  std::string LastApplyMode;  // mode of the latest run not "cancelled"; "" when none
  bool LastApplyOK = false;   // that run had no error and nothing unfilled
  std::optional<base::Time> SubmitClickedAt;
  base::Time DryRunOKAt;      // latest finish of a clean dry run; zero when none
  base::Time TailoredAt;      // creation of the tailored documents; zero when none
  bool DryRunPinned = false;  // the latest clean dry run ran a fully identified adapter
  base::Time VivizevAt;       // joined the tracker board; zero when not on it
  base::Time SavedAt;         // saved for later on the tracker board; zero when not
};

// The select list of a job record (21 columns). Every derived value is a
// correlated sub-query on jobs.id, so any query "SELECT <jobColumns> FROM
// jobs WHERE ..." with its own conditions, order and limit yields rows that
// scanJob reads.
extern const std::string_view jobColumns;

// Reads one row of jobColumns. A json column that does not decode fails
// with "job <id>: <decode error>".
base::Status scanJob(const Row& row, JobRecord& record);

// Runs a query whose select list is jobColumns and reads every row, in the
// query's order. Works on the Store or inside a transaction (Tx).
template <class S>
base::Result<std::vector<JobRecord>> queryJobs(S& s, std::string_view sql, Args args) {
  std::vector<JobRecord> out;
  TRY(s.Query(sql, args, [&](const Row& row) -> base::Status {
    JobRecord rec;
    TRY(scanJob(row, rec));
    out.push_back(std::move(rec));
    return base::Ok();
  }));
  return out;
}

// The one job with that id, erased or not; "job <id>: store: not found"
// (wrapping ErrNotFound) when there is none.
base::Result<JobRecord> Job(Store& s, std::string_view id);

// The transaction helper of the job operations: runs fn in one transaction
// (rolled back when fn fails); fn returns how many rows it changed. When it
// changed none, the job is looked up after the commit, so a missing job
// gives the error of Job while an existing one gives 0.
base::Result<int64_t> inTx(Store& s, const std::function<base::Result<int64_t>(Tx&)>& fn,
                           std::string_view id);

// Stores postings at `now` and returns the ids of those not stored before,
// in input order (a posting given twice is reported once). A re-listed
// posting never touches the job's pipeline state; one listed without its
// details never replaces a stored one that had them. Nothing is stored when
// any step fails, and no ids are returned then.
base::Result<std::vector<std::string>> UpsertJobs(Store& s, std::span<const jobs::Job> postings,
                                                  const base::Time& now);

// ---- shared by the job operations ----

// A stored posting's text in short: texts that differ give different
// prints but for a 64-bit hash collision, and the length is compared too.
struct PostingPrint {
  uint64_t Hash = 0;
  uint64_t Size = 0;
  friend bool operator==(const PostingPrint&, const PostingPrint&) = default;
};
PostingPrint printOf(std::string_view json);
// The print as the json_hash and json_size columns hold it: appended to a
// statement's arguments, and read from a row's columns `hash` and `size`
// (none when the row has no print).
void appendPrintArgs(std::vector<Arg>& args, const PostingPrint& print);
std::optional<PostingPrint> storedPrint(const Row& row, int hash, int size);

// The work of UpsertJobs inside a running transaction, `at` in stored form.
// `prints`, when given, learns the print of each added row whose text is
// the posting exactly as given (not one changed on the way in).
base::Result<std::vector<std::string>> upsertIn(Tx& tx, std::span<const jobs::Job> postings,
                                                const std::string& at,
                                                std::map<std::string, PostingPrint>* prints = nullptr);

// The two parts of a clean dry run that read the run "r" (apply_runs) and
// its metadata, shared by the job record and the apply-run lookups: nothing
// left unfilled (an unfilled value that is not JSON counts as not clean
// rather than failing the query), and review not invalidated. Macros so
// the job record's select list stays one literal.
#define KESTROVA_RUN_NOTHING_UNFILLED \
  "(CASE WHEN json_valid(r.unfilled) THEN json_array_length(r.unfilled) END) = 0"
#define KESTROVA_RUN_NOT_INVALIDATED                                         \
  "NOT EXISTS (SELECT 1 FROM apply_run_meta im WHERE im.run_id = r.id AND " \
  "im.review_invalidated_at IS NOT NULL)"
inline constexpr std::string_view kRunNothingUnfilled = KESTROVA_RUN_NOTHING_UNFILLED;
inline constexpr std::string_view kRunNotInvalidated = KESTROVA_RUN_NOT_INVALIDATED;

// Every statement that writes jobs.json also writes search_title and
// search_company, the posting's title and company that the job list
// searches without decoding every stored posting.

// Stores a posting's fetched details over its listing in the job's row:
// ErrNotFound when the row does not exist. Works on the Store or inside a
// transaction (Tx).
inline constexpr std::string_view kSaveDetailsSQL =
    "UPDATE jobs SET json = ?, posted_at = ?, dedupe_key = ?, details_pending = ?, "
    "search_title = ?, search_company = ?, json_hash = ?, json_size = ?, updated_at = ? "
    "WHERE id = ?";
// The arguments of kSaveDetailsSQL for the posting (stored form) at `when`.
base::Result<std::vector<Arg>> saveDetailsArgs(const jobs::Job& given, std::string_view when);

// The posting as it is stored: a "gupy" posting's description as plain text.
jobs::Job storedPosting(jobs::Job posting);
// A JSON list of text, "[]" for an empty one.
std::string textList(const std::vector<std::string>& list);
// A JSON list of text read leniently: null, empty or unreadable text gives
// an empty list.
std::vector<std::string> readTextList(std::string_view text);
// "job <id>: store: not found".
base::Error jobNotFound(std::string_view id);
// The condition "the job is not erased" on a query over jobs.
inline constexpr std::string_view kNotErased =
    "jobs.rowid NOT IN (SELECT ej.rowid FROM job_erased e JOIN jobs ej ON ej.id = e.job_id)";
// The "?,?,?" placeholders of n parameters.
std::string placeholders(size_t n);

}  // namespace kestrova::store
