#pragma once
// Applying: what one application is given (ApplicantFiles), the applier
// that fills and sends the form, the options of one application inside the
// pipeline, the payloads the user interface hears, and the seams through
// which the later parts of applying (posting checks, updated fillers, the
// answer cache, the form mapper, the confirmation check, site accounts)
// reach an application. The defaults call the service's own parts; tests
// override a seam to watch or replace one of them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapterid/identity.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"
#include "profile/profile.h"
#include "store/apply_runs.h"
#include "store/job_records.h"
#include "store/tailored.h"
#include "store/tracker.h"
#include "tasks/answers.h"
#include "tasks/confirmation.h"
#include "tasks/form_map.h"

namespace kestrova::pipeline {

class Service;

// The package's fixed batch error; callers test for it.
inline const base::Error ErrApplyInProgress =
    base::Error::New("pipeline: an apply batch is already in progress");
inline const base::Error ErrNoApplier = base::Error::New("pipeline: no applier configured");
// A send stopped because the review as it stands is not the one the user
// confirmed: the kept form holds values the review did not show, or one a
// newer answer disagrees with, or the review changed since; its message
// says which, naming the fields where it can.
inline const base::Error ErrReviewChanged = base::Error::New("pipeline: the review changed before the send");

// The lease of apply batches: each take or renewal lasts kLeaseTTL, the
// renewer ticks every kLeaseRenew, and a batch whose lease went unrenewed
// for their difference is cancelled.
inline constexpr base::Duration kLeaseTTL = 120 * base::Second;
inline constexpr base::Duration kLeaseRenew = 30 * base::Second;
inline constexpr int64_t kDefaultDailyCap = 10;

// Refusal texts shared by the batch, one application and the outcome codes.
inline constexpr std::string_view kNoAutofill =
    "the app can't fill this site's form — apply on the company site, then mark it applied";
inline constexpr std::string_view kTailorMissing =
    "tailored resume missing — re-run tailoring and a dry run first";
inline constexpr std::string_view kPostingClosed = "the posting is closed";
inline constexpr std::string_view kSentBefore =
    "may have been sent already — check your email/ATS, then use Force requeue to allow "
    "submitting it again";
inline constexpr std::string_view kSetAsideClosed =
    "set aside: its posting expired or closed — queue it again to send it";
inline constexpr std::string_view kNeedsFill =
    "needs_fill: complete the missing required fields before sending";
inline constexpr std::string_view kNoDryRun =
    "submit needs a successful dry run of this job (of its current tailoring, in the last 7 "
    "days) — run a dry run and review it first";
inline constexpr std::string_view kStatusChanged = "its status changed meanwhile; not submitting";
inline constexpr std::string_view kAdapterChanged =
    "the site's form adapter changed since this was reviewed: ";
inline constexpr std::string_view kOtherAdapter =
    "submitted with another adapter than the reviewed one";

// Answers for the form, through the backend's AI.
using AnswerFunc = std::function<base::Result<tasks::AnswerQuestionResponse>(
    const base::Context&, tasks::AnswerQuestionRequest)>;
using AnswerQuestionsFunc = std::function<base::Result<tasks::AnswerQuestionsResponse>(
    const base::Context&, tasks::AnswerQuestionsRequest)>;
// A stage of the application and its message, for "apply:progress".
using ProgressFunc = std::function<void(std::string_view stage, std::string_view message)>;
// Called with the adapter about to click submit; an error stops the click.
using BeforeSubmitFunc = std::function<base::Status(const adapterid::Identity&)>;
// Reads the page after the click.
using ConfirmCheck = std::function<base::Result<tasks::ClassifyConfirmationResponse>(
    const base::Context&, const tasks::ClassifyConfirmationRequest&)>;
// Maps a form's fields to intents through the backend.
using MapFormFunc = std::function<base::Result<tasks::MapFormResponse>(
    const base::Context&, const tasks::MapFormRequest&)>;

// What the applier is given for one application.
struct ApplicantFiles {
  profile::Profile Profile;
  std::string ResumePath;
  std::string ResumeDOCXPath;
  std::string CoverLetterPath;
  std::string CoverLetterText;
  AnswerFunc Answer;                    // dry runs only
  AnswerQuestionsFunc AnswerQuestions;  // dry runs only
  ProgressFunc Progress;
  BeforeSubmitFunc BeforeSubmit;                 // submits only
  std::vector<store::FieldResult> DryRunAnswers;  // submits only
  adapterid::Identity ReviewedAdapter;           // submits only
  adapterid::Identity AdapterOverride;           // the one retry with an updated filler
  ConfirmCheck Confirm;                          // submits only
  std::vector<store::Draft> Drafts;
  bool CompareDrafts = false;
  // The drafts are the review the user confirmed, one per control: the
  // fill types each exactly and decides nothing again.
  bool PlanOnly = false;
  MapFormFunc MapForm;
};

// What an applier gives back: the run it made, failed or not, and its
// error.
struct ApplyAttempt {
  store::ApplyRun run;
  std::optional<base::Error> err;
  // Names the review tab a dry run left open, so that the stored run can be
  // tied to it (Applier::BindKept); empty when none was kept.
  std::string keptTab;
};

// One control of a kept review tab as it stands (label, field type,
// intent, the value it holds now, whether required), and when it was last
// touched there, as far as the tab noted it (a hint, never who changed it).
struct KeptEdit {
  store::FieldResult Field;
  base::Time At;
  // Whether a fill can set the control (false: a kind no filler types, or
  // one the page disabled since): a change there is shown, never carried.
  bool Settable = true;
};

// Fills (and in "submit" mode sends) one posting's form. May call the
// files' callbacks from other threads while it runs.
class Applier {
 public:
  virtual ~Applier() = default;
  virtual ApplyAttempt Apply(const base::Context& ctx, const jobs::Job& posting,
                             const ApplicantFiles& files, std::string_view mode) = 0;
  // Ties the job's review tab, the one the dry run named `token` left
  // open, to that run as stored (`runID`). An applier that keeps no tabs
  // has nothing to tie.
  virtual void BindKept(const std::string& jobID, const std::string& token, int64_t runID) {
    (void)jobID;
    (void)token;
    (void)runID;
  }
  // The review tab of the stored dry run `runID` is still open.
  virtual bool KeptOpen(const base::Context& ctx, const std::string& jobID, int64_t runID) {
    (void)ctx;
    (void)jobID;
    (void)runID;
    return false;
  }
  // Why the review tab of the stored dry run `runID` is no longer open, as
  // a code the review words ("another_application", "closed_in_browser",
  // "browser_restarted"); empty when not known.
  virtual std::string KeptGone(const std::string& jobID, int64_t runID) {
    (void)jobID;
    (void)runID;
    return "";
  }
  // Every control of the review tab of the stored dry run `runID`, with
  // the value it holds now; nullopt when that run's tab is not open
  // (another run's tab or none). An error when it is open but cannot be
  // read.
  virtual base::Result<std::optional<std::vector<KeptEdit>>> KeptEdits(const base::Context& ctx,
                                                                        const std::string& jobID, int64_t runID) {
    (void)ctx;
    (void)jobID;
    (void)runID;
    return std::optional<std::vector<KeptEdit>>();
  }
};

// The applier's optional account step: creates the job site's candidate
// account (Workday) for a job in the apply browser, reporting its steps
// through the files' Progress. Its errors carry the account outcome
// phrases (adapterfault/account_outcome.h).
class AccountSetter {
 public:
  virtual ~AccountSetter() = default;
  virtual base::Status SetUpAccount(const base::Context& ctx, const jobs::Job& job,
                                    const ApplicantFiles& files) = 0;
};

// The two expected refusals of staging a filler update.
inline const base::Error ErrNoNewerAdapter =
    base::Error::New("pipeline: no newer release of this adapter");
inline const base::Error ErrAdapterNeedsApproval =
    base::Error::New("pipeline: the adapter's update needs your approval");

// The platform runtime's releases of the site fillers.
class AdapterUpdater {
 public:
  virtual ~AdapterUpdater() = default;
  // Whether that exact release is the one in use now.
  virtual bool AdapterActive(const adapterid::Identity& adapter) = 0;
  // The filler's display name.
  virtual std::string AdapterName(std::string_view adapter_id) = 0;
  // Stages a newer release and gives its identity; ErrNoNewerAdapter or
  // ErrAdapterNeedsApproval in those two cases.
  virtual base::Result<adapterid::Identity> StageAdapterUpdate(const base::Context& ctx,
                                                               std::string_view adapter_id) = 0;
};

// Payload of "apply:adapter-update": the failed run's adapter id and what
// came of asking for an update.
struct AdapterUpdateEvent {
  std::string Adapter;
  std::string Outcome;
};
KESTROVA_JSON(AdapterUpdateEvent, M("adapter", &Self::Adapter), M("outcome", &Self::Outcome))

// The refusal of a send from a live tab, read with base::As; Reason is one
// of the kLiveSend codes.
struct ErrLiveSend {
  std::string Reason;
};
inline constexpr std::string_view kLiveSendMayHaveBeenSent = "may_have_been_sent";
inline constexpr std::string_view kLiveSendNeedsFill = "needs_fill";
inline constexpr std::string_view kLiveSendCap = "cap";
// "pipeline: the send was refused: <reason>", carrying ErrLiveSend.
base::Error liveSendError(std::string_view reason);

// The options of one application, fresh for each call.
struct applyOpts {
  bool autoMode = false;  // made by auto mode
  bool live = false;      // a live tab's fill, stored with that mark
  int64_t dryRunID = 0;   // auto mode: the dry run the send must be based on
  std::function<base::Status()> beforeClick;
  bool quiet = false;  // no final "apply:progress"
  std::string doneNote;
  bool confirmError = false;
  bool reviewInvalidated = false;
  // A send from the window: the digest of the review the user confirmed
  // (empty when the window named none); unset, no review is checked (auto
  // mode's sends, made on a dry run of their own).
  std::optional<std::string> confirmedReview;
};

// Payload of "apply:progress".
struct ApplyProgress {
  std::string JobID;
  std::string Stage;
  std::string Message;
};
KESTROVA_JSON(ApplyProgress, M("jobId", &Self::JobID), M("stage", &Self::Stage),
              M("message", &Self::Message))

// Payload of "apply:outcome".
struct ApplyOutcome {
  std::string Via;
  std::string Board;
  std::string Adapter;
  std::string AdapterVersion;
  std::string AdapterDigest;
  bool Clicked = false;
  bool Submitted = false;
  std::string Confirmation;
  std::string Problem;
  int64_t DurationS = 0;
};
KESTROVA_JSON(ApplyOutcome, M("via", &Self::Via), M("board", &Self::Board),
              M("adapter", &Self::Adapter, OmitEmpty),
              M("adapter_version", &Self::AdapterVersion, OmitEmpty),
              M("adapter_digest", &Self::AdapterDigest, OmitEmpty),
              M("clicked", &Self::Clicked), M("submitted", &Self::Submitted),
              M("confirmation", &Self::Confirmation), M("problem", &Self::Problem, OmitEmpty),
              M("duration_s", &Self::DurationS))

// Records one crash report: context label, panic text, stack.
using ReportFunc =
    std::function<void(std::string_view label, std::string_view panic, std::string_view stack)>;

// The seams of one application. Each default calls the service's part for
// it; a test overrides one to watch or replace it.
class ApplySeams {
 public:
  virtual ~ApplySeams() = default;
  // Whether the posting proved closed before a dry run fills it (a closed
  // one is also set aside). Default: the service's posting check.
  virtual bool closedBeforeFill(const base::Context& ctx, Service& s,
                                const store::JobRecord& rec);
  // A second dry run with an updated filler after a failed one. Default:
  // the service's retry.
  virtual ApplyAttempt retryAfterUpdate(const base::Context& ctx, Service& s, applyOpts& opts,
                                        const store::JobRecord& rec, ApplicantFiles& files,
                                        ApplyAttempt attempt);
  // Auto mode's marks on answers that need the user's review. Default:
  // the AI's attestations and unknown required choices.
  virtual void flagModelAttestations(std::vector<store::FieldResult>& fields);
  // One answer, or a step's answers, reusing earlier ones where they still
  // fit: the service's answer cache, then its AI.
  virtual base::Result<tasks::AnswerQuestionResponse> answerReusing(
      const base::Context& ctx, Service& s, const store::JobRecord& rec,
      const store::Tailored& t, tasks::AnswerQuestionRequest request);
  virtual base::Result<tasks::AnswerQuestionsResponse> answerQuestionsReusing(
      const base::Context& ctx, Service& s, const store::JobRecord& rec,
      const store::Tailored& t, tasks::AnswerQuestionsRequest request);
  // The form mapper of a profile and the confirmation check of one
  // application, both scrubbing what they send; none when the service has
  // no FormMapper or Confirmer (the applier goes without).
  virtual MapFormFunc formMapper(Service& s, const profile::Profile& p);
  virtual ConfirmCheck confirmCheck(Service& s, const store::JobRecord& rec,
                                    const profile::Profile& p);
  // A submit that first needs a site account: the account step's run.
  // Default: the service's account routing.
  virtual std::optional<store::ApplyRun> submitNeedsAccount(const base::Context& ctx,
                                                            Service& s,
                                                            const store::JobRecord& rec,
                                                            const profile::Profile& p);
};

// The problem code of a run's error text ("" when none).
std::string outcomeProblem(std::string_view error);
// The outcome record of a run.
ApplyOutcome outcomeOf(bool autoMode, std::string_view board, const store::ApplyRun& run);
// The file name of a run's screenshot: "<UTC start>-<mode>.png".
std::string screenshotName(const store::ApplyRun& run);
// A job id made safe for a folder name: anything but ASCII letters,
// digits, "-" and "." becomes "_".
std::string safeJobID(std::string_view id);
// The pin test between the reviewed adapter and another one.
std::optional<base::Error> pinMismatch(std::string_view verb, const adapterid::Identity& reviewed,
                                       const adapterid::Identity& other);
// The error is or wraps the reviewed-adapter error, or says a pinned
// adapter cannot be used.
bool IsAdapterPinUnusable(const base::Error& err);

// The renewer of a lease: calls renew every interval on a thread of its
// own (ticking on clock); a renewal refused as held, or failures for
// ttl - interval since the last success, call lost and end it. The
// returned stop may be called more than once and returns once the thread
// has ended. An exception inside it is reported as "pipeline.applyLease"
// and counts as a lost lease.
class Clock;
std::function<void()> keepLease(std::function<base::Status()> renew, base::Duration interval,
                                base::Duration ttl, std::function<void()> lost, Clock& clock,
                                ReportFunc report = {});

}  // namespace kestrova::pipeline
