#pragma once
// The store's record of prefilter verdicts: a job is prefiltered exactly
// when its status is "filtered" and its job_prefilter row holds the same
// text as its filtered reason. Verdicts never touch score or reasons. Also
// hiding a scored job (for example exclusive to another group) and showing
// it again without losing its score.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "store/job_records.h"
#include "store/store.h"

namespace kestrova::store {

// One verdict; an empty Reason lifts it.
struct PrefilterChange {
  std::string ID{};
  std::string Reason{};
};

// Sets the verdict on a job that is "new" or already prefiltered.
base::Result<bool> SetPrefiltered(Store& s, std::string_view id, std::string_view reason);
// Lifts the verdict of a prefiltered job without a score: back to "new".
base::Result<bool> Unfilter(Store& s, std::string_view id);
// Sets a "scored" job aside as a prefilter verdict, keeping its score.
base::Result<bool> HideScoredExclusive(Store& s, std::string_view id, std::string_view reason);
// Brings a prefiltered job with a score and kind "affirmative" back to "scored".
base::Result<bool> RestoreScoredExclusive(Store& s, std::string_view id);
// Many verdicts and lifts in one transaction; an unknown id undoes them
// all ("job <id>: store: not found"). The ids whose row changed.
base::Result<std::map<std::string, bool>> ApplyPrefilter(Store& s,
                                                         std::span<const PrefilterChange> changes);
// Prefiltered jobs without a score, posting date descending.
base::Result<std::vector<JobRecord>> Prefiltered(Store& s);
// Scored jobs (when include_scored) and hidden scored jobs of kind
// "affirmative"; no defined order.
base::Result<std::vector<JobRecord>> ScoredVisibilityJobs(Store& s, bool include_scored);

// ---- shared with the batch form ----

// The new-or-prefiltered condition on the jobs row.
inline constexpr std::string_view kNewOrPrefiltered =
    "(status = 'new' OR (status = 'filtered' AND EXISTS (SELECT 1 FROM job_prefilter p "
    "WHERE p.job_id = jobs.id AND p.reason = jobs.filtered_reason)))";
inline constexpr std::string_view kSetVerdictSQL =
    "UPDATE jobs SET status = 'filtered', filtered_reason = ?, skip_reason = '', "
    "fail_reason = '', updated_at = ? WHERE id = ? AND ";
// A prefiltered job, and the order Prefiltered lists them in.
inline constexpr std::string_view kPrefilteredCond =
    "jobs.status = 'filtered' AND EXISTS (SELECT 1 FROM job_prefilter p WHERE p.job_id = jobs.id "
    "AND p.reason = jobs.filtered_reason)";
inline constexpr std::string_view kPrefilteredOrder =
    "jobs.posted_at DESC, jobs.first_seen_at DESC, jobs.id";
// The condition of ScoredVisibilityJobs.
std::string scoredVisibilityWhere(bool include_scored);
inline constexpr std::string_view kPrefilterRowSQL =
    "INSERT INTO job_prefilter (job_id, reason) VALUES (?, ?) "
    "ON CONFLICT(job_id) DO UPDATE SET reason = excluded.reason";

}  // namespace kestrova::store
