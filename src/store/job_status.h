#pragma once
// Moving jobs between statuses, storing scores, putting set-aside jobs back
// into the queue and counting jobs per status. Every status write sets the
// three reason columns together: the one that belongs to the new status gets
// the reason, the other two are emptied.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "store/job_records.h"
#include "store/store.h"

namespace kestrova::store {

// One score result to store.
struct Scored {
  int64_t Score = 0;
  bool Dealbreaker = false;
  std::vector<std::string> Reasons{};
  std::vector<std::string> Concerns{};
};

// The reason columns a status write leaves: {filtered, skip, fail}.
struct ReasonColumns {
  std::string filtered;
  std::string skip;
  std::string fail;
};
ReasonColumns reasonsFor(std::string_view status, std::string_view reason);

inline const base::Error ErrNoFromStatus =
    base::Error::New("store: SetJobStatusIf needs a from status");

// Sets the status and reasons whatever the current status; ErrNotFound
// itself when the job does not exist.
base::Status SetJobStatus(Store& s, std::string_view id, std::string_view status,
                          std::string_view reason);
// The same write only from one of the expected statuses; false with no
// error when the job is in another status, the error of Job when it does
// not exist.
base::Result<bool> SetJobStatusIf(Store& s, std::string_view id,
                                  std::span<const std::string> from, std::string_view status,
                                  std::string_view reason);
// Stores the score always and moves the status only from expect, in one
// transaction; "job <id>: store: not found" (nothing written) when the job
// does not exist.
base::Result<bool> SetScoreIf(Store& s, std::string_view id, const Scored& scored,
                              std::string_view expect, std::string_view status,
                              std::string_view reason);
// Score, status and reasons in one statement; ErrNotFound when missing.
base::Status SetScore(Store& s, std::string_view id, const Scored& scored,
                      std::string_view status, std::string_view reason);
// Puts back into "queued" the given jobs that are "filtered" for exactly
// that reason; returns those ids in input order.
base::Result<std::vector<std::string>> RequeueFiltered(Store& s, std::span<const std::string> ids,
                                                       std::string_view reason);
// Moves every job in from to to, reasons untouched; the number moved.
base::Result<int64_t> ResetStatus(Store& s, std::string_view from, std::string_view to);
// Jobs per status, erased jobs left out; every one of the ten statuses is
// present (0 when none), any other stored text gets its own entry.
base::Result<std::map<std::string, int64_t>> CountByStatus(Store& s);
// What a job's sends came to, where it says more than its status: a job
// whose newest send is recorded as sent, whatever its status.
inline constexpr std::string_view kOutcomeApplied = "applied";
// A send was clicked and none is recorded as sent (the job's
// MayHaveBeenSent): neither applied nor failed.
inline constexpr std::string_view kOutcomeMayHaveBeenSent = "may_have_been_sent";
// Jobs per outcome, erased jobs left out: every job under its status, but
// for those two outcomes, which take the job from the status it has (a
// send under way stays "applying"). Every status and outcome is present (0
// when none); the counts add up to CountByStatus's.
base::Result<std::map<std::string, int64_t>> CountByOutcome(Store& s);

}  // namespace kestrova::store
