#pragma once
// The work queues of a pipeline run (jobs to screen, to tailor, of one
// status), completing a posting's details, deleting a LinkedIn job whose
// details never arrived, and when each board was last read.
//
// Every limit is bound unchanged: a negative limit returns every row, 0
// none. Every exclusion list is a list of job ids left out.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/time.h"
#include "jobs/job.h"
#include "store/job_records.h"
#include "store/store.h"

namespace kestrova::store {

// Status "new", no score, not a LinkedIn job waiting for details; in
// screening order (relevance, posting date, first seen descending, id).
base::Result<std::vector<JobRecord>> Screenable(Store& s, int64_t limit,
                                                std::span<const std::string> excluded);
base::Result<int64_t> CountScreenable(Store& s, std::span<const std::string> excluded);
// Screenable jobs that have a triage verdict.
base::Result<std::vector<JobRecord>> UnscoredTriaged(Store& s, int64_t limit,
                                                     std::span<const std::string> excluded);
// Status "new" and no score, LinkedIn jobs waiting for details included.
base::Result<std::vector<JobRecord>> Unscored(Store& s, int64_t limit,
                                              std::span<const std::string> excluded);
// Only the LinkedIn jobs waiting for details.
base::Result<std::vector<JobRecord>> AwaitingLinkedIn(Store& s, int64_t limit,
                                                      std::span<const std::string> excluded);
base::Result<int64_t> CountAwaitingLinkedIn(Store& s);
// "scored", score at least min_score, no dealbreaker, no tailored documents;
// score descending, posting date descending, id.
base::Result<std::vector<JobRecord>> ToTailor(Store& s, int64_t min_score, int64_t limit);
// Every job with the status, erased ones included; scored jobs first.
base::Result<std::vector<JobRecord>> JobsWithStatus(Store& s, std::string_view status);

// Deletes a "linkedin:" job without score or application whose status is
// "new" or "filtered"; false (no error) when any condition fails.
base::Result<bool> DeleteAwaitingLinkedIn(Store& s, std::string_view id);
// Replaces the stored posting with the completed one; ErrNotFound when the
// job does not exist. Pipeline state is not touched.
base::Status SaveJobDetails(Store& s, const jobs::Job& posting, const base::Time& now);

// The last fetch time of each given board that has one.
base::Result<std::map<std::string, base::Time>> BoardFetches(Store& s,
                                                             std::span<const std::string> boards);
base::Status SetBoardFetched(Store& s, std::string_view board, const base::Time& at);

// " AND jobs.id NOT IN (?, ...)" with its arguments; nothing for an empty list.
std::pair<std::string, std::vector<Arg>> notIn(std::span<const std::string> excluded);

// The screening condition and order, shared with the batch reads.
inline constexpr std::string_view kScreenableWhere =
    "jobs.status = 'new' AND jobs.score IS NULL AND NOT (jobs.is_linkedin = 1 AND "
    "jobs.details_pending = 1)";
inline constexpr std::string_view kScreeningOrder =
    "jobs.relevance DESC, jobs.posted_at DESC, jobs.first_seen_at DESC, jobs.id";

}  // namespace kestrova::store
