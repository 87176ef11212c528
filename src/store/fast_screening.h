#pragma once
// Batch forms of the screening writes and the light read of the next jobs
// to screen: one transaction (and prepared work) per batch, so a run that
// screens hundreds of postings costs few commits.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/time.h"
#include "jobs/job.h"
#include "store/job_records.h"
#include "store/job_status.h"
#include "store/store.h"

namespace kestrova::store {

struct BatchScoreItem {
  std::string ID{};
  store::Scored Scored{};
  JobStatus Expect{};  // the status the job must still have for the move
  JobStatus Status{};
  std::string Reason{};
  bool ReasonsPending = false;  // reasons are to be fetched later
};

// Stores postings whose details were fetched; ids without a row are passed
// over. Pipeline state is not touched.
base::Status SaveJobDetailsBatch(Store& s, std::span<const jobs::Job> postings,
                                 const base::Time& at);
// Prefilter verdicts on jobs that are "new" or prefiltered, in id order;
// the number changed. Others are left alone.
base::Result<int64_t> SetPrefilteredBatch(Store& s, const std::map<std::string, std::string>& reasons);
// Scores always written, statuses moved only from Expect; an unknown id
// undoes the whole batch ("job <id>: store: not found").
base::Status SetScoresBatch(Store& s, std::span<const BatchScoreItem> items);
// The next screenable jobs, reading only the posting, status, score,
// dealbreaker and the two times (no derived values).
base::Result<std::vector<JobRecord>> ScreenableLiteBatch(Store& s, int64_t limit,
                                                         std::span<const std::string> excluded);

}  // namespace kestrova::store
