#pragma once
// What keeps an application from being sent twice or forgotten:
//
// - the submit mark (jobs.submit_clicked_at), set just before the submit
//   control is clicked, with the submit pin (which reviewed dry run and
//   which adapters the click was bound to);
// - crash recovery at start-up: a job left "applying" with a mark may have
//   been sent, so it becomes "failed" with a clicked submit run on record;
//   a job left "applying" without a mark is queued again;
// - duplicate lookups: which postings are stored, and which stored jobs
//   share a duplicate key.
//
// A job whose status is still "applying" and that carries a mark is a job
// whose application may have gone out.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adapterid/identity.h"
#include "base/errors.h"
#include "base/time.h"
#include "store/job_records.h"
#include "store/store.h"

namespace kestrova::store {

// What a submit click was bound to; at most one per job.
struct SubmitPin {
  int64_t DryRunID = 0;            // the reviewed dry run the submit relies on
  adapterid::Identity Clicking{};  // the adapter about to click submit
  adapterid::Identity Reviewed{};  // the adapter of the reviewed dry run
  base::Time ClickedAt{};
};

// The outcome of RecoverApplying.
struct Recovered {
  int64_t Requeued = 0;  // "applying" jobs without a mark, back to "queued"
  int64_t Failed = 0;    // marked jobs turned "failed" with a clicked run
};

// The text added to the recovery reason in the error of the run it records.
inline constexpr std::string_view kStoppedDuringSubmit = " (the app stopped during the submit)";

// Sets the mark to `at` and records the pin (replacing an older one; its
// click time is `at`, the pin's own ClickedAt is not used), in one
// transaction. ErrNotFound (nothing written) when the job does not exist.
base::Status MarkSubmitClickedAs(Store& s, std::string_view job_id, const base::Time& at,
                                 const SubmitPin& pin);
// Sets the mark and removes any pin. ErrNotFound when the job does not exist.
base::Status MarkSubmitClicked(Store& s, std::string_view job_id, const base::Time& at);
// Removes the mark and the pin. ErrNotFound when the job does not exist.
base::Status ClearSubmitClicked(Store& s, std::string_view job_id);
// The job's pin; none (no error) when it has none. (Named apart from the
// SubmitPin record so that both stay usable in one namespace.)
base::Result<std::optional<SubmitPin>> GetSubmitPin(Store& s, std::string_view job_id);

// Every "applying" job with a mark, oldest mark first.
base::Result<std::vector<JobRecord>> ClickedApplying(Store& s);
// The start-up recovery, in one transaction (all of it or nothing; on error
// both counts are 0). Marks and pins of failed jobs stay in place.
base::Result<Recovered> RecoverApplying(Store& s, std::string_view reason, const base::Time& at);

// True for each given id that is stored; others are missing. Looked up 500
// at a time.
base::Result<std::map<std::string, bool>> KnownJobIDs(Store& s, std::span<const std::string> ids);
// For each given key that stored jobs carry, their ids in ascending order.
base::Result<std::map<std::string, std::vector<std::string>>> JobIDsByDedupeKey(
    Store& s, std::span<const std::string> keys);

}  // namespace kestrova::store
