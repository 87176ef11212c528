#pragma once
// Interviews the user records for an application: kind, interviewer, notes
// and outcome, optionally scheduled. An interview belongs to an application
// and is deleted with it. Lists carry the application's company and title
// and show each application's interviews scheduled ones first by time, then
// unscheduled ones in the order they were stored.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/store.h"

namespace kestrova::store {

struct Interview {
  int64_t ID = 0;  // 0 for an interview not yet stored
  std::string JobID{};
  std::optional<base::Time> ScheduledAt{};  // absent when not scheduled
  std::string Kind{};
  std::string Interviewer{};
  std::string Notes{};
  std::string Outcome{};
  base::Time CreatedAt{};
  base::Time UpdatedAt{};
  std::string Company{};  // read only, from the application
  std::string Title{};    // read only, from the application
};
KESTROVA_JSON(Interview,
    M("id", &Self::ID),
    M("jobId", &Self::JobID),
    M("scheduledAt", &Self::ScheduledAt),
    M("kind", &Self::Kind),
    M("interviewer", &Self::Interviewer),
    M("notes", &Self::Notes),
    M("outcome", &Self::Outcome),
    M("createdAt", &Self::CreatedAt),
    M("updatedAt", &Self::UpdatedAt),
    M("company", &Self::Company),
    M("title", &Self::Title))

// The interview kinds, in their fixed order; the first is the empty text
// (not given).
std::span<const std::string_view> InterviewKinds();
// The outcomes, in their fixed order; an empty outcome is stored "pending".
std::span<const std::string_view> InterviewOutcomes();
inline constexpr std::string_view OutcomePending = "pending";

// Stores an interview and returns it as stored. The kind must be one of
// InterviewKinds ("unknown interview type <quoted>"), the outcome (empty is
// "pending") one of InterviewOutcomes ("unknown interview outcome
// <quoted>"), and the job must have an application ("application <id>:
// store: not found"); nothing is written when a check fails. ID 0 inserts
// with creation and update time now; any other ID updates the row with
// that ID and job (the creation time stays), ErrNotFound itself when there
// is no such row. A zero or absent scheduled time is stored as not
// scheduled. Interviewer and notes are stored as given.
base::Result<Interview> SaveInterview(Store& s, const Interview& iv, const base::Time& now);
// Deletes the interview; no error when there is none.
base::Status DeleteInterview(Store& s, int64_t id);
// The job's interviews: scheduled first by time, then unscheduled, ties by
// id; empty when none.
base::Result<std::vector<Interview>> Interviews(Store& s, std::string_view job_id);
// Every interview, by job id, then as Interviews orders them.
base::Result<std::vector<Interview>> AllInterviews(Store& s);
// Pending interviews scheduled at or after from, soonest first, at most
// limit of them (0 gives none; a negative limit sets no bound).
base::Result<std::vector<Interview>> UpcomingInterviews(Store& s, const base::Time& from,
                                                        int64_t limit);

// One stored interview with its application's company and title;
// ErrNotFound when there is none.
base::Result<Interview> interview(Store& s, int64_t id);

}  // namespace kestrova::store
