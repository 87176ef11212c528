#pragma once
// The backend's answer to a job search. A search that takes long answers
// with Pending set; the caller asks again after RetryAfterSeconds.
#include <cstdint>
#include <vector>

#include "base/json.h"
#include "jobs/job.h"

namespace kestrova::tasks {

struct SearchJobsResponse {
  std::vector<jobs::Job> Jobs;  // the postings found
  int64_t Pages = 0;            // result pages read
  int64_t Searches = 0;         // searches made
  bool Pending = false;         // the search is still running
  int64_t RetryAfterSeconds = 0;
};
KESTROVA_JSON(SearchJobsResponse,
    M("jobs", &Self::Jobs),
    M("pages", &Self::Pages),
    M("searches", &Self::Searches),
    M("pending", &Self::Pending, OmitEmpty),
    M("retryAfterSeconds", &Self::RetryAfterSeconds, OmitEmpty))

}  // namespace kestrova::tasks
