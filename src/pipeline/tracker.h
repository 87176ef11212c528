#pragma once
// The application tracker board as the user interface reads it, its stash
// of user data across an undo, the results of the posting checks, and the
// posting-check seam of board readers.
//
// A reader that can tell whether saved postings are still open implements
// PostingChecker; checkWith hands a check to it, or answers every posting
// "unknown" for a reader that cannot check.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "ats/boards/check.h"
#include "base/context.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"
#include "pipeline/apply.h"
#include "store/applications.h"
#include "store/interviews.h"
#include "store/job_views.h"

namespace kestrova::ats {
class Fetcher;
}

namespace kestrova::pipeline {

// ---- the board ----

// The working stages of a board member without an application; the
// application statuses are stages too, and "ready" is off the board.
inline constexpr std::string_view StageFilling = "filling";
inline constexpr std::string_view StageSaved = "saved";
inline constexpr std::string_view StageSending = "sending";
inline constexpr std::string_view StagePostingClosed = "posting_closed";
inline constexpr std::string_view StageReady = "ready";

inline constexpr base::Duration kSnooze = 4 * base::Hour;
inline constexpr std::string_view kJobsSeenKey = "vivizev.jobsSeenAt";
inline constexpr std::string_view kStashPrefix = "vivizev.stash.";
inline constexpr std::string_view kAutoCheckKey = "jobs_auto_check_at";

struct VivizevItem {
  store::JobView Job;
  std::optional<store::Application> App;
  std::string Stage;
  base::Time StageChangedAt;
  int64_t Drafts = 0;
  int64_t MissingRequired = 0;
  std::vector<std::string> MissingFieldKeys;
};
KESTROVA_JSON(VivizevItem,
    M("job", &Self::Job),
    M("app", &Self::App),
    M("stage", &Self::Stage),
    M("stageChangedAt", &Self::StageChangedAt),
    M("drafts", &Self::Drafts),
    M("missingRequired", &Self::MissingRequired),
    M("missingFieldKeys", &Self::MissingFieldKeys))

struct ApplySignal {
  std::string Kind;
  base::Time At;
};
KESTROVA_JSON(ApplySignal, M("kind", &Self::Kind), M("at", &Self::At))

struct ApplyConfirmation {
  std::string JobID;
  std::vector<ApplySignal> Signals;
  base::Time FirstAt;
};
KESTROVA_JSON(ApplyConfirmation,
    M("jobId", &Self::JobID),
    M("signals", &Self::Signals),
    M("firstAt", &Self::FirstAt))

struct VivizevSummary {
  int64_t SentWeek = 0;
  int64_t RepliesWeek = 0;
  int64_t InterviewsWeek = 0;
  int64_t NewMatches = 0;
};
KESTROVA_JSON(VivizevSummary,
    M("sentWeek", &Self::SentWeek),
    M("repliesWeek", &Self::RepliesWeek),
    M("interviewsWeek", &Self::InterviewsWeek),
    M("newMatches", &Self::NewMatches))

struct Vivizev {
  std::vector<VivizevItem> Items;
  std::vector<ApplyConfirmation> Confirmations;
  int64_t AppliedToday = 0;
  int64_t DailyCap = kDefaultDailyCap;
  VivizevSummary Summary;
};
KESTROVA_JSON(Vivizev,
    M("items", &Self::Items),
    M("confirmations", &Self::Confirmations),
    M("appliedToday", &Self::AppliedToday),
    M("dailyCap", &Self::DailyCap),
    M("summary", &Self::Summary))

// What a hand-made application leaves behind across an undo and a re-mark.
struct markStash {
  std::string Reason;
  std::string Notes;
  std::vector<store::Interview> Interviews;
};
KESTROVA_JSON(markStash,
    M("reason", &Self::Reason, OmitEmpty),
    M("notes", &Self::Notes, OmitEmpty),
    M("interviews", &Self::Interviews, OmitEmpty))

// ---- posting checks ----

struct VivizevCheck {
  bool Running = false;
  int64_t Total = 0;
  int64_t Checked = 0;
  int64_t Closed = 0;
  int64_t Unknown = 0;
  // Those of Unknown that no board was asked about (see PostingCheck).
  int64_t NotAsked = 0;
  std::vector<std::string> ClosedIDs;
  bool Cancelled = false;
};
KESTROVA_JSON(VivizevCheck,
    M("running", &Self::Running),
    M("total", &Self::Total),
    M("checked", &Self::Checked),
    M("closed", &Self::Closed),
    M("unknown", &Self::Unknown),
    M("notAsked", &Self::NotAsked),
    M("closedIds", &Self::ClosedIDs),
    M("cancelled", &Self::Cancelled))

struct ExpiryCheck {
  bool Running = false;
  int64_t Total = 0;
  int64_t Checked = 0;
  int64_t Expired = 0;
  int64_t Unknown = 0;
  int64_t NotAsked = 0;
  std::vector<std::string> ExpiredIDs;
  bool Cancelled = false;
};
KESTROVA_JSON(ExpiryCheck,
    M("running", &Self::Running),
    M("total", &Self::Total),
    M("checked", &Self::Checked),
    M("expired", &Self::Expired),
    M("unknown", &Self::Unknown),
    M("notAsked", &Self::NotAsked),
    M("expiredIds", &Self::ExpiredIDs),
    M("cancelled", &Self::Cancelled))

struct JobsCheck {
  bool Running = false;
  bool Auto = false;
  int64_t Total = 0;
  int64_t Checked = 0;
  int64_t Closed = 0;
  int64_t Unknown = 0;
  int64_t NotAsked = 0;
  int64_t Skipped = 0;
  std::vector<std::string> ClosedIDs;
  bool Cancelled = false;
};
KESTROVA_JSON(JobsCheck,
    M("running", &Self::Running),
    M("auto", &Self::Auto, OmitEmpty),
    M("total", &Self::Total),
    M("checked", &Self::Checked),
    M("closed", &Self::Closed),
    M("unknown", &Self::Unknown),
    M("notAsked", &Self::NotAsked),
    M("skipped", &Self::Skipped),
    M("closedIds", &Self::ClosedIDs),
    M("cancelled", &Self::Cancelled))

using CheckFunc = std::function<void(const ats::PostingCheck&)>;

// A board reader that can check saved postings (the board client's
// contract: one report at a time, none after ctx ends).
class PostingChecker {
 public:
  virtual ~PostingChecker() = default;
  virtual void CheckPostings(const base::Context& ctx, std::span<const jobs::Job> postings,
                             const ats::CheckOptions& options, const CheckFunc& on_check) = 0;
};

// The posting checker behind a board reader: the reader itself when it is
// one, the board client's own check, or none.
PostingChecker* checkerOf(ats::Fetcher* reader);

// Runs a check over postings with checker; without one every posting is
// reported "unknown" ("this reader can't check postings"), in order, until
// ctx ends.
void checkWith(const base::Context& ctx, PostingChecker* checker,
               std::span<const jobs::Job> postings, const CheckFunc& on_check,
               const ats::CheckOptions& options);

// The posting-check state of the service.
struct expiryState {
  std::mutex mu;
  base::CancelFunc cancel;  // set while a group check runs
  bool stopped = false;
  std::vector<std::jthread> threads;  // the automatic checks, joined at stop
  std::set<std::string> openAnyway;
  ~expiryState();
};

}  // namespace kestrova::pipeline
