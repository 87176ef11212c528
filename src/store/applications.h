#pragma once
// Applications: the record that a job was applied to (by the form-filling
// engine, by auto mode, or by the user's word), with its tracker status and
// notes, one per job, and the time the program put it on record; and the
// counts that pace sending.
//
// An application is never deleted or replaced as a row by saving: saving
// again updates its columns in place, so the stage log, interviews and
// recorded time that hang on it (and cascade from it) are kept.
//
// Day boundaries are those of the given time's own zone (daylight saving
// included); the caller passes the current time from its clock, in the
// local zone for "today".
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/store.h"

namespace kestrova::store {

// The application's status on the tracker.
using AppStatus = std::string;
inline constexpr std::string_view AppApplied = "applied";
inline constexpr std::string_view AppReplied = "replied";
inline constexpr std::string_view AppInterview = "interview";
inline constexpr std::string_view AppOffer = "offer";
inline constexpr std::string_view AppRejected = "rejected";
inline constexpr std::string_view AppGhosted = "ghosted";
// The six, in their fixed order.
std::span<const std::string_view> AppStatuses();

// How the application came about.
using ApplyMethod = std::string;
inline constexpr std::string_view MethodEngine = "engine";  // the default
inline constexpr std::string_view MethodAuto = "auto";
inline constexpr std::string_view MethodManual = "manual";

struct Application {
  std::string JobID{};
  std::string Company{};
  std::string Title{};
  std::string URL{};
  // When the user applied or the program sent it; for a hand-recorded one
  // the date the user gave.
  base::Time AppliedAt{};
  AppStatus Status{};
  std::string Notes{};
  base::Time UpdatedAt{};
  ApplyMethod Method{};
  // When the program recorded it; AppliedAt when no recorded time is stored.
  base::Time RecordedAt{};
};
KESTROVA_JSON(Application,
    M("jobId", &Self::JobID),
    M("company", &Self::Company),
    M("title", &Self::Title),
    M("url", &Self::URL),
    M("appliedAt", &Self::AppliedAt),
    M("status", &Self::Status),
    M("notes", &Self::Notes),
    M("updatedAt", &Self::UpdatedAt),
    M("method", &Self::Method),
    M("recordedAt", &Self::RecordedAt))

// Inserts the job's application or overwrites every stored field of it, and
// sets its recorded time, in one transaction. An empty Method is "engine";
// a zero RecordedAt is UpdatedAt. Writes no stage. A job that does not
// exist is refused by the database.
base::Status SaveApplication(Store& s, Application app);
// All applications, latest AppliedAt first.
base::Result<std::vector<Application>> Applications(Store& s);
// Sets status, notes and update time; "application <id>: store: not found"
// when the job has no application.
base::Status SetApplicationStatus(Store& s, std::string_view job_id, std::string_view status,
                                  std::string_view notes, const base::Time& at);
// Applications per status: the six always present (0 when none), any other
// stored text an entry of its own.
base::Result<std::map<std::string, int64_t>> ApplicationsByStatus(Store& s);

// The first instant of t's calendar day in t's own zone (UTC for a UTC
// time): midnight, or the first clock time that exists when a daylight-
// saving change skips midnight.
base::Time StartOfDay(const base::Time& t);
// Applications sent since the start of now's day: each clicked submit run
// started since then, plus each application dated since then that is not
// hand-recorded and whose job has no such run.
base::Result<int64_t> AppliedToday(Store& s, const base::Time& now);
// Job id → company of every job applied to since the time (by application
// or by clicked submit run); the first non-empty company met wins.
base::Result<std::map<std::string, std::string>> CompaniesAppliedSince(Store& s,
                                                                        const base::Time& since);
// Applications made by auto mode dated since the time.
base::Result<int64_t> AutoSentSince(Store& s, const base::Time& since);
// The start of the latest clicked submit run; the zero time when none.
base::Result<base::Time> LastSubmitClick(Store& s);

// Reads job id, company, title, url, applied, status, notes, updated,
// method, recorded (ten columns) into an Application.
void scanApplication(const Row& row, Application& app);

}  // namespace kestrova::store
