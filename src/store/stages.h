#pragma once
// The stage log of applications, and the application operations the tracker
// needs beside saving and listing: read one application, change its status
// with or without a log entry, delete it, and take back one the user
// recorded by hand.
//
// Every change of an application's status through MoveApplicationStage is
// logged as one row of application_stages. Rows are numbered by the database
// in the order they are written, and that order, not the recorded time,
// decides which stage is the latest: a hand-recorded application may be
// dated back, so a newer row can carry an older time. Saving an application
// writes no stage row, so an application the engine sent has none until its
// status first changes.
//
// The stage rows, interviews and recorded time of an application are
// deleted with it by the database.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/time.h"
#include "store/applications.h"
#include "store/store.h"

namespace kestrova::store {

// Refusal to take back an application the program sent (method "engine" or
// "auto"): only a hand-recorded one can move back off the tracker.
inline const base::Error ErrSentByApp =
    base::Error::New("this application was sent by the app; it can't move back");

// The latest stage of one job.
struct StageEntry {
  std::string Status;  // an application status
  base::Time At;
};

// Writes one stage row with the five values as given. Nothing is checked
// beyond the database's rules: the job must have an application, else the
// database's reference refuses the row and its error is returned.
base::Status AddStage(Store& s, std::string_view job_id, std::string_view status,
                      const base::Time& at, std::string_view via,
                      std::string_view from_job_status);

// In one transaction: moves the application to status and, only when the
// status differs from the current one, logs a stage row (from_job_status
// empty). notes, when given, replace the stored notes (empty text clears
// them); when absent the notes stay. The update time becomes at, unless the
// status is unchanged and no notes are given, in which case nothing is
// written. Returns whether the status changed. "application <id>: store:
// not found" (wrapping ErrNotFound) when the job has no application; any
// failure rolls everything back, so the status never changes without its
// stage row.
base::Result<bool> MoveApplicationStage(Store& s, std::string_view job_id,
                                        std::string_view status,
                                        const std::optional<std::string>& notes,
                                        const base::Time& at, std::string_view via);

// Sets the application's status and update time; writes no stage row and
// keeps the notes. "application <id>: store: not found" when there is none.
base::Status SetApplicationStatusOnly(Store& s, std::string_view job_id,
                                      std::string_view status, const base::Time& at);

// The job's application as Applications reads it, recorded time included;
// "application <id>: store: not found" when there is none.
base::Result<Application> GetApplication(Store& s, std::string_view job_id);

// Deletes the job's application with its stage rows, interviews and
// recorded time; no error when there is none.
base::Status DeleteApplication(Store& s, std::string_view job_id);

// The from_job_status of the job's first stage row (lowest id); empty text,
// and no error, when the job has no stage row.
base::Result<std::string> FirstStage(Store& s, std::string_view job_id);

// Takes back an application the user recorded by hand, in one transaction:
// reads the job's status from before it was recorded (FirstStage), deletes
// the application (with its stages, interviews and recorded time) and puts
// the job back into that status with its reasons cleared; an earlier status
// that is empty or not a job status leaves the job's status as it is.
// Returns the earlier status as read. An application with any other method
// is refused with ErrSentByApp and nothing changes; a job without one gives
// "application <id>: store: not found".
base::Result<std::string> TakeBackApplication(Store& s, std::string_view job_id);

// The latest stage (highest id) of each given job, 500 ids per statement;
// jobs without a stage row are absent. An empty list runs no statement.
base::Result<std::map<std::string, StageEntry>> LatestStages(Store& s,
                                                             std::span<const std::string> ids);

// The time of each given job's latest stage (from LatestStages).
base::Result<std::map<std::string, base::Time>> StageChangedAt(Store& s,
                                                               std::span<const std::string> ids);

// For each given id that names a stored job, the latest of: its first-seen
// time, the creation time of its tailored documents and the latest finish
// of any of its apply runs (any mode or outcome). Missing or unreadable
// times never win. Ids of no stored job are absent.
base::Result<std::map<std::string, base::Time>> ReadyChangedAt(Store& s,
                                                               std::span<const std::string> ids);

// For each status, the number of distinct jobs with a stage row of that
// status at or after since; statuses without one are absent.
base::Result<std::map<std::string, int64_t>> StageCountsSince(Store& s, const base::Time& since);
// The number of distinct jobs whose application reached "applied" at or
// after since: by a stage row, or by its applied time, since an application
// the program sent has no stage row until its status first changes.
base::Result<int64_t> AppliedSince(Store& s, const base::Time& since);

}  // namespace kestrova::store
