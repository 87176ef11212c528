#pragma once
// The store's side of checking whether saved postings are still open:
// which jobs a check should visit and when each was last checked; and
// erasing closed or expired jobs out of sight.
//
// An erased job keeps its row, status and history, but leaves the tracker
// board and disappears from the job list, the counts by status and the
// tracker's job list; its tracker entry (join and saved times, missing
// field keys in order) is kept with the erase mark so a restore puts it back
// as it was. A job that may have been sent (submit mark set, or an
// application) is never erased.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/job_records.h"
#include "store/store.h"

namespace kestrova::store {

// The two set-aside reasons of a posting check; only jobs set aside with
// one of them can be erased.
inline constexpr std::string_view kReasonPostingClosed = "Filtered: the posting is closed";
inline constexpr std::string_view kReasonPostingExpired = "Filtered: the posting expired";

// Which jobs a check should visit; every condition given must hold.
struct PostingCheckQuery {
  std::vector<JobStatus> Statuses;  // only these statuses; all when empty
  std::vector<std::string> IDs;     // only these jobs; all when empty
  bool ExcludeVivizev = false;      // leave out jobs on the tracker board
  // Only postings whose effective date (posting time, or the first-seen
  // time for a posting without a date) is at or before this; none when zero.
  base::Time OlderThan;
  // Leave out jobs last checked later than this; none when zero.
  base::Time SkipCheckedAfter;
};

// The outcome of one erase call; each list holds job ids in the order given
// and is empty (never absent) when nothing falls in it.
struct EraseResult {
  std::vector<std::string> Erased;   // erased by this call
  std::vector<std::string> Sent;     // refused: an application may have been sent
  std::vector<std::string> Skipped;  // refused: no such job, not closed/expired, or erased already
};
KESTROVA_JSON(EraseResult,
    M("erased", &Self::Erased),
    M("sent", &Self::Sent),
    M("skipped", &Self::Skipped))

// Records the job's check time (inserting or replacing it); for an id that
// names no job nothing is written and there is no error.
base::Status MarkPostingChecked(Store& s, std::string_view job_id, const base::Time& at);
// The recorded check time with true, or the zero time with false.
base::Result<std::pair<base::Time, bool>> PostingCheckedAt(Store& s, std::string_view job_id);
// The job records of the jobs the query selects, never one with its submit
// mark set; by effective date, then first-seen time, then id; no limit.
// A check reads a posting's addresses and board, never its description, so
// the records come without DescriptionText: on a large store the
// descriptions were most of the memory a check held.
base::Result<std::vector<JobRecord>> PostingCheckCandidates(Store& s,
                                                            const PostingCheckQuery& q);

// Erases, in one transaction, each given job that is set aside as closed or
// expired and may not have been sent; a repeated id counts once. Any
// failure undoes the whole call.
base::Result<EraseResult> EraseJobs(Store& s, std::span<const std::string> ids,
                                    const base::Time& at);
// Un-erases, in one transaction, the given jobs that are erased: their
// tracker entry comes back unless one exists now, and their missing field
// keys are added where not present. The ids restored, in the given order;
// others are passed over. The job's status is not changed.
base::Result<std::vector<std::string>> RestoreErased(Store& s, std::span<const std::string> ids);
// Whether the job is erased.
base::Result<bool> Erased(Store& s, std::string_view job_id);

}  // namespace kestrova::store
