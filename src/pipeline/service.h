#pragma once
// The Service: the one object through which the shell reaches all job work
// (runs, settings, job views), built once at start-up from Options.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apply/guard/form_differs.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/sync.h"
#include "base/time.h"
#include "ats/boards/check.h"
#include "ats/text/title_families.h"
#include "jobs/job.h"
#include "pipeline/answer_cache.h"
#include "pipeline/apply.h"
#include "pipeline/auto_mode.h"
#include "pipeline/brain.h"
#include "pipeline/clock.h"
#include "pipeline/doc_languages.h"
#include "pipeline/documents.h"
#include "pipeline/form_ai.h"
#include "pipeline/job_detail.h"
#include "pipeline/question_inbox.h"
#include "pipeline/manual.h"
#include "pipeline/reasons.h"
#include "pipeline/review_drafts.h"
#include "pipeline/settings.h"
#include "pipeline/title_book.h"
#include "pipeline/tracker.h"
#include "profile/profile.h"
#include "store/applications.h"
#include "store/job_list.h"
#include "store/job_records.h"
#include "store/leases.h"
#include "store/posting_checks.h"
#include "store/runs_usage.h"
#include "store/store.h"
#include "store/tailored.h"

namespace kestrova::pipeline {

inline const base::Error ErrNoStore = base::Error::New("pipeline: no store");
inline const base::Error ErrRunInProgress = base::Error::New("pipeline: a run is already in progress");
// A résumé preparation or another tailoring of the job runs or waits; the
// shell tells the user it is busy rather than failed.
inline const base::Error ErrPrepInProgress =
    base::Error::New("pipeline: resume preparation is already in progress");
// A form answer asked for without the AI (signed out).
inline const base::Error ErrNoAnswers = base::Error::New("pipeline: no AI for form answers (sign in)");
// The reason a job left in "applying" after a crash gets.
inline constexpr std::string_view kMayHaveBeenSent =
    "May have been sent — check your email/ATS before retrying";
// The error of a send the guard held with nothing sent, in each language,
// with the fields the page changed (heldSendError).
inline constexpr std::string_view kHeldNotSentEN = "the page changed %s as Send was pressed; nothing was sent";
inline constexpr std::string_view kHeldNotSentPT =
    "a p\u00e1gina mudou %s quando Enviar foi pressionado; nada foi enviado";
// The run's error for a send whose form's submission the guard held
// (`differs`): `nothingLeft` when no other request of the page went out
// after the click.
std::string heldSendError(const apply::FormDiffers& differs, bool nothingLeft);
// Jobs a run tailors at once: their AI calls overlap and their documents
// print side by side on the one warm browser.
inline constexpr size_t kTailorAtOnce = 4;

inline constexpr std::string_view kInternalRunError =
    "internal error: the run stopped (a crash report was saved)";

class Service;
struct runState;
class Discoverer;
class Scorer;
struct followUp;
class Scheduler;
class LearnedBoards;
class LiveBatch;
struct refilterMark;

using ProfileFunc = std::function<base::Result<profile::Profile>(const base::Context&)>;
using EmitFunc = std::function<void(std::string_view event, const std::string& payload_json)>;
using JobPredicate = std::function<bool(const jobs::Job&)>;
// The board picks for a profile and the stored settings, with the summary
// shown beside them.
// Reads a job's description when it is still missing; gives the record
// as it then stands.
using DetailsFunc =
    std::function<base::Result<store::JobRecord>(const base::Context&, const store::JobRecord&)>;
using PickFunc = std::function<pickSet(const base::Context&, const profile::Profile&,
                                       const Settings&, BoardPicks* summary)>;

// The discovery and screening stages of a run (boards read, postings
// stored, screened and scored). They change the record only through the
// run state. An error ends the run.
class Discovery {
 public:
  virtual ~Discovery() = default;
  virtual base::Status Run(const base::Context& ctx, runState& rs, const profile::Profile& p,
                           const Settings& settings, const followUp* follow) = 0;
};

struct Options {
  store::Store* Store = nullptr;  // required
  // The stages of discovery and screening; when absent and Boards is set,
  // the Service runs its own over Boards.
  Discovery* Discoverer = nullptr;
  // The board reader of runs (an ATSDiscoverer in the shell).
  pipeline::Discoverer* Boards = nullptr;
  // AI triage and scoring of screening; absent: nothing is triaged or scored.
  Scorer* Scoring = nullptr;
  // Classifies titles at the backend, one class per title in order.
  std::function<base::Result<ats::ClassifyTitlesResponse>(const base::Context&,
                                                          const std::vector<std::string>&)>
      ClassifyTitles;
  // The AI's tailoring of one job, the translation of a tailoring, and the
  // renderer of the document files.
  TailorFunc Tailor;
  TranslateFunc TranslateTailoring;
  pipeline::Renderer* Renderer = nullptr;
  ProfileFunc Profiles;
  EmitFunc Emit;
  std::function<base::Time()> Now;
  std::string FilesDir;
  JobPredicate CanAutoApply;
  JobPredicate AutoReady;
  JobPredicate CanTryApply;
  JobPredicate NeedsAdapterPin;
  std::function<std::string()> Account;
  pipeline::Clock* Clock = nullptr;
  PickFunc Picks;
  std::function<void(std::string_view)> ReportRunError;
  // Crash reporting (labels "pipeline.background", "scheduler").
  ReportFunc Report;
  // The applying side: wakes auto mode; takes the jobs whose submit was in
  // flight when an earlier process stopped.
  std::function<void()> KickAuto;
  std::function<base::Status(const std::vector<store::JobRecord>&)> RecoveredClicks;
  // The AI over the backend; none (signed out): scoring and reasons fail
  // with a plain reason and the run screens by the local rules alone.
  std::shared_ptr<pipeline::Brain> Brain;
  // AI triage before scoring; none: triage is off.
  std::shared_ptr<pipeline::Triager> Triager;
  // The screening stage's description read; none: jobs go as stored.
  DetailsFunc EnsureDetails;
  // The learned boards; every main run starts their background report.
  LearnedBoards* Learned = nullptr;
  // Fills and sends application forms; none: applying is refused.
  pipeline::Applier* Applier = nullptr;
  // Stages newer releases of a failed dry run's filler; none: no retry.
  AdapterUpdater* AdapterUpdates = nullptr;
  // The later parts of one application; the defaults when absent.
  std::shared_ptr<ApplySeams> Seams;
  // The backend's form map and confirmation reading; none: forms are
  // filled without the AI map and sends judged without its reading.
  std::shared_ptr<pipeline::FormMapper> FormMapper;
  std::shared_ptr<pipeline::Confirmer> Confirmer;
  // Shows one desktop notification (title, body); none: auto mode
  // notifies nobody.
  std::function<void(std::string_view title, std::string_view body)> Notify;
  // Takes the install gate shared for one automatic send and gives its
  // release, or the refusal while an update installs; none: no gate.
  std::function<base::Result<std::function<void()>>()> ApplyHold;
};

// The home screen's summary.
struct Dashboard {
  std::map<std::string, int64_t> Counts;
  // The same jobs by what their sends came to (store::CountByOutcome): the
  // applied with every send recorded as sent, and those that may have been
  // sent apart from the failed.
  std::map<std::string, int64_t> Outcomes;
  std::map<std::string, int64_t> ApplicationsByStatus;
  int64_t AppliedToday = 0;
  int64_t DailyCap = 0;
  std::string ApprovalMode;
  std::optional<store::PipelineRun> LastRun;
  bool Running = false;
  int64_t AutoThreshold = 0;
  std::optional<base::Time> NextRunAt;
};
KESTROVA_JSON(Dashboard,
    M("counts", &Self::Counts),
    M("outcomes", &Self::Outcomes),
    M("applicationsByStatus", &Self::ApplicationsByStatus),
    M("appliedToday", &Self::AppliedToday),
    M("dailyCap", &Self::DailyCap),
    M("approvalMode", &Self::ApprovalMode),
    M("lastRun", &Self::LastRun),
    M("running", &Self::Running),
    M("autoThreshold", &Self::AutoThreshold),
    M("nextRunAt", &Self::NextRunAt))

// The part of the dashboard that needs only the store and the profile.
base::Result<Dashboard> ReadDashboard(const base::Context& ctx, store::Store& s,
                                      const ProfileFunc& profiles, const base::Time& now);

// The text of a caught exception, for crash reports.
std::string panicText(std::exception_ptr p);

// The owner id for database leases: process id, ":" and 16 hex digits.
std::string makeOwnerID();

// Drops the "apply" lease found in lease when its holder is certainly gone:
// another process than this one, and its identity says it no longer runs.
// A holder this process cannot see (another namespace, machine or boot, or
// an older build's entry with a bare id) keeps its lease until it expires.
// True when dropped.
base::Result<bool> dropLeaseOfGone(store::Store& st, const store::LeaseState& lease);

class Service {
 public:
  static base::Result<std::unique_ptr<Service>> New(Options o);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  bool Running();
  // One form answer from the AI; the brain's answer and error as they are.
  base::Result<tasks::AnswerQuestionResponse> Answer(const base::Context& ctx,
                                                     tasks::AnswerQuestionRequest request);
  // Stops the learned-board report and waits for it (shutdown).
  void StopBackground();
  const std::string& owner() const { return owner_; }
  // The board listings recently read, shared by every run's discovery and
  // the posting checks; made on first use, kept for the Service's life.
  std::shared_ptr<ats::ListingCache> autoListings();
  const Options& options() const { return o_; }

  // ---- settings and dashboard ----
  base::Result<Settings> GetSettings(const base::Context& ctx);
  // On failure the record is usable defaults; the error says why.
  std::pair<Settings, base::Status> getSettings(const base::Context& ctx);
  base::Status SaveSettings(const base::Context& ctx, Settings edited);
  base::Result<Dashboard> GetDashboard(const base::Context& ctx);
  // Rebuilds the automatic searches when the profile's queries changed,
  // then refreshes the board picks; gives the error of the rebuild.
  base::Status SyncProfilePicks(const base::Context& ctx);
  // The first half of it: the automatic searches rebuilt and stored when
  // the profile's queries changed.
  base::Status syncAutoSearches(const base::Context& ctx);

  // ---- job views and status moves ----
  base::Result<store::JobPage> ListJobs(const base::Context& ctx, store::JobFilter filter);
  // All "queued" jobs by score, refreshed.
  base::Result<std::vector<store::JobView>> ListQueue(const base::Context& ctx);
  // The job page; the store's not-found error for an unknown id.
  base::Result<JobDetail> GetJob(const base::Context& ctx, std::string_view id);
  // The same, with what was read before a later store error.
  std::pair<JobDetail, base::Status> getJob(const base::Context& ctx, std::string_view id);
  base::Status SkipJob(const base::Context& ctx, std::string_view id, std::string_view reason);
  base::Status SetApplicationStatus(const base::Context& ctx, std::string_view id,
                                    std::string_view status, std::string_view notes);
  base::Status moveStatus(std::string_view to, std::string_view reason,
                          const store::JobRecord& rec);
  bool canTryApply(const jobs::Job& job) const;
  base::Status QueueForReview(const base::Context& ctx, std::string_view id);
  base::Status ForceRequeueForReview(const base::Context& ctx, std::string_view id);
  base::Status QueueJob(const base::Context& ctx, std::string_view id);
  base::Status ForceRequeue(const base::Context& ctx, std::string_view id);
  bool preparingForReview(const std::string& id);
  base::Result<store::EraseResult> EraseJobs(const base::Context& ctx,
                                             const std::vector<std::string>& ids);
  base::Result<std::vector<std::string>> RestoreErased(const base::Context& ctx,
                                                       const std::vector<std::string>& ids);
  // Callers waiting for the job's document work in flight.
  // ---- the tracker board, confirmations and posting checks (tracker.cpp,
  // posting_checks.cpp) ----
  base::Result<Vivizev> GetVivizev(const base::Context& ctx);
  base::Result<VivizevItem> vivizevItem(std::string_view job_id);
  base::Status MarkJobsSeen(const base::Context& ctx);
  base::Status JoinVivizev(const base::Context& ctx, std::string_view job_id);
  base::Result<VivizevItem> SetVivizevMember(const base::Context& ctx, std::string_view job_id,
                                             bool member);
  base::Result<VivizevItem> SetVivizevStage(const base::Context& ctx, std::string_view job_id,
                                            std::string_view stage, std::string_view applied_on,
                                            std::string_view via);
  base::Result<store::Application> MoveApplication(const base::Context& ctx,
                                                   std::string_view job_id,
                                                   std::string_view status, std::string_view via);
  base::Status UnmarkApplied(const base::Context& ctx, std::string_view job_id);
  base::Result<VivizevSummary> summary(const base::Time& now);
  base::Result<store::Application> MarkApplied(const base::Context& ctx, std::string_view job_id,
                                               std::string_view applied_on);
  base::Result<store::Application> MarkAppliedVia(const base::Context& ctx,
                                                  std::string_view job_id,
                                                  std::string_view applied_on,
                                                  std::string_view via);
  // ---- work by hand (manual_answers.cpp, manual_jobs.cpp, linkedin_intake.cpp) ----
  base::Result<std::vector<store::ManualAnswer>> ManualAnswers(const base::Context& ctx,
                                                               std::string_view job_id);
  base::Result<std::vector<store::ManualAnswer>> AddManualQuestions(const base::Context& ctx,
                                                                    std::string_view job_id,
                                                                    std::string_view text);
  base::Result<store::ManualAnswer> UpdateManualQuestion(const base::Context& ctx,
                                                         std::string_view job_id, int64_t id,
                                                         std::string_view kind,
                                                         int64_t max_length);
  base::Result<store::ManualAnswer> SaveManualAnswer(const base::Context& ctx,
                                                     std::string_view job_id, int64_t id,
                                                     std::string_view answer);
  base::Status DeleteManualQuestion(const base::Context& ctx, std::string_view job_id,
                                    int64_t id);
  // The AI writes the given questions (forced: over any answer), or with no
  // ids every unanswered one (never over an answer typed meanwhile).
  base::Result<WriteAnswersResult> WriteManualAnswers(const base::Context& ctx,
                                                      std::string_view job_id,
                                                      const std::vector<int64_t>& ids);
  // Adds the missing common questions and writes the unanswered ones.
  base::Result<WriteAnswersResult> DraftCommonAnswers(const base::Context& ctx,
                                                      std::string_view job_id);
  base::Result<ManualJobResult> AddManualJob(const base::Context& ctx, const ManualJobInput& in);
  base::Result<std::string> JobURL(const base::Context& ctx, std::string_view job_id);
  base::Result<std::vector<AnswerItem>> AnswerSheet(const base::Context& ctx,
                                                    std::string_view job_id);
  // The counts come also with an error: cards stored before it stay.
  std::pair<LinkedInImport, base::Status> ImportLinkedInJobs(
      const base::Context& ctx, const std::vector<LinkedInCard>& cards);
  base::Result<int64_t> LinkedInWaiting(const base::Context& ctx);
  // The next waiting card job, Easy Apply cards last; nullopt when none.
  base::Result<std::optional<LinkedInNext>> NextLinkedInJob(
      const base::Context& ctx, const std::vector<std::string>& passed);
  // nullopt when the card is unknown (or its id is not a LinkedIn id).
  base::Result<std::optional<LinkedInUpgrade>> UpgradeLinkedInJob(const base::Context& ctx,
                                                                  const LinkedInPosting& posting,
                                                                  bool user_chosen);
  base::Status NoteLinkedInJob(const base::Context& ctx, std::string_view linkedin_id,
                               std::string_view job_id);
  base::Result<std::map<std::string, linkedInRec>> linkedInRecs();
  base::Status saveLinkedInRecs(std::map<std::string, linkedInRec> recs);

  base::Status RecordApplySignal(const base::Context& ctx, std::string_view job_id,
                                 std::string_view kind);
  base::Result<VivizevItem> AnswerApplyConfirmation(const base::Context& ctx,
                                                    std::string_view job_id,
                                                    std::string_view answer,
                                                    std::string_view applied_on);
  base::Status confirm(std::string_view job_id, std::string_view state, const base::Time& until,
                       const base::Time& now);
  base::Result<VivizevCheck> CheckVivizev(const base::Context& ctx,
                                          const std::vector<std::string>& ids);
  base::Result<ExpiryCheck> CheckQueueExpiry(const base::Context& ctx);
  base::Result<JobsCheck> CheckJobs(const base::Context& ctx, const std::vector<std::string>& ids);
  bool AutoCheckJobs(const base::Context& ctx);
  base::Status CancelExpiryCheck(const base::Context& ctx);
  base::Result<std::vector<std::string>> RestoreExpired(const base::Context& ctx,
                                                        const std::vector<std::string>& ids);
  base::Result<VivizevItem> ReopenClosedPosting(const base::Context& ctx, std::string_view job_id);
  bool closedBeforeFill(const base::Context& ctx, const store::JobRecord& rec);
  std::pair<bool, bool> postingExpired(const base::Context& ctx, const store::JobRecord& rec);
  JobsCheck runJobsCheck(const base::Context& ctx, const std::vector<store::JobRecord>& records,
                         int64_t skipped, bool auto_check);
  // The posting checker of the board reader; null when it cannot check.
  PostingChecker* postingChecker() const;
  // Stops the automatic check and waits for its thread (shutdown).
  void stopChecks();

  int tailorWaiting(const std::string& id, std::string_view language = "") const {
    return tailorFlights_.Waiting(tailorFlightKey(id, language));
  }
  base::Result<std::vector<store::JobView>> AutoEligible(const base::Context& ctx);
  void refresh(std::vector<store::JobView>& views);
  // Tailoring activity of a job: "tailoring", "queued" or "".
  std::string tailorActivity(const std::string& id);
  void markTailorPending(const std::string& id, int delta);

  // ---- tailored documents (tailor.cpp, doc_languages.cpp, resume_prep.cpp) ----
  // The tailoring is given also with an error (the job changed meanwhile).
  std::pair<store::Tailored, base::Status> TailorJob(const base::Context& ctx,
                                                     std::string_view id);
  base::Result<store::Tailored> tailor(const base::Context& ctx, int64_t* ai_calls,
                                       const profile::Profile& p, const store::JobRecord& rec);
  // The run's tailoring: up to limit scored jobs of at least min_score,
  // kTailorAtOnce at a time; the ids tailored, in list order, go to ids.
  base::Result<int64_t> tailorStage(const base::Context& ctx, const profile::Profile& p,
                                    store::PipelineRun& run, int64_t limit,
                                    int64_t min_score, std::vector<std::string>& ids);
  // The job's documents, made only when missing.
  base::Result<store::Tailored> ensureTailored(const base::Context& ctx, const profile::Profile& p,
                                               const store::JobRecord& rec);
  base::Status ensureTailored(const base::Context& ctx, const profile::Profile& p,
                              const std::string& id);
  // Adds one to each job's active (or pending) count and announces it; the
  // release takes it back off.
  std::function<void()> trackTailoring(const std::vector<std::string>& ids, bool active);
  using documentWork = std::function<base::Result<store::Tailored>()>;
  // Runs the work once per job and language; later callers share its result.
  base::Result<store::Tailored> shareDocumentWork(const base::Context& ctx, const std::string& id,
                                                  std::string_view language,
                                                  const documentWork& work);
  base::Result<store::Tailored> renderDocuments(const base::Context& ctx,
                                                const store::JobRecord& rec,
                                                const resume::Resume& r, std::string_view letter,
                                                const base::Time& created,
                                                std::string_view language);
  // Fills the language fields of the job page (d.Tailored as read).
  base::Status loadDocumentLanguages(documentLanguages& d, const store::JobRecord& rec);
  base::Status SetDocumentLanguage(const base::Context& ctx, std::string_view id,
                                   std::string_view language);
  base::Result<store::Tailored> GenerateDocumentTranslation(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view language);
  // Replaces the job's résumé before an application: choice "tailor" (the
  // AI anew) or "default" (the profile's own, no letter).
  base::Result<store::Tailored> PrepareResume(const base::Context& ctx, std::string_view id,
                                              std::string_view choice);
  // The time limit of one job in the run's tailor stage.
  void setTailorLimit(base::Duration d) { tailorLimit_ = d; }
  // A child of ctx ended after d on the Service's clock; *expired tells
  // whether the time ran out.
  struct limited {
    base::Context ctx;
    base::CancelFunc stop;
    std::shared_ptr<std::atomic<bool>> expired;
  };
  limited withLimit(const base::Context& ctx, base::Duration d);

  // ---- applying (apply_batch.cpp, apply_one.cpp, apply_outcome.cpp) ----
  // Applies to the jobs in order in one mode ("dry_run" or "submit"): one
  // run per job, or an error and no runs when the batch does not start.
  base::Result<std::vector<store::ApplyRun>> ApplyJobs(const base::Context& ctx,
                                                       const std::vector<std::string>& ids,
                                                       std::string_view mode);
  // The same from the window: a submit sends a job only when `confirmed`
  // names, by job id, the digest of the review the user confirmed
  // (reviewDigest) and the review as it stands after the kept form's
  // read-back has that digest; otherwise nothing is sent for the job and
  // its run says why (ErrReviewChanged's words).
  base::Result<std::vector<store::ApplyRun>> ApplyJobs(const base::Context& ctx,
                                                       const std::vector<std::string>& ids,
                                                       std::string_view mode,
                                                       const std::map<std::string, std::string>& confirmed);
  // Reads the review tab of the job's reviewed dry run back into its
  // review, as a send does first: what the form holds other than the
  // review is shown on it, marked (an AI draft changed there stands
  // confirmed by it), but becomes the job's drafts only once a send from a
  // review showing it is confirmed: a read of the form is not the user's
  // word. The labels changed; none when the tab is not open or nothing
  // changed.
  base::Result<std::vector<std::string>> ReadKeptForm(const base::Context& ctx, std::string_view jobID);
  // Where the kept form and a newer answer disagree on a control of the
  // job's review (its label, its step and its ordinal among the step's
  // controls with that label), keeps the value the user chose of the two
  // as that control's draft; refused when the review has no such choice
  // there.
  base::Status PickReviewValue(const base::Context& ctx, std::string_view jobID, std::string_view label,
                               int64_t step, int64_t ordinal, std::string_view value);
  // Cancels the running batch, whoever started it; nothing without one.
  base::Status CancelApply(const base::Context& ctx);
  base::Result<std::vector<store::Application>> ListApplications(const base::Context& ctx);
  // The batch lock: only ever tried. Taking it forgets a stop meant for
  // an earlier batch.
  bool tryApplyLock();
  struct lockedBatch {
    base::Context ctx;
    std::function<void()> release;  // called exactly once
  };
  // For a caller holding the batch lock: the lease taken and renewed, the
  // cancel hook set. On failure the batch lock is already released.
  base::Result<lockedBatch> lockedApply(const base::Context& ctx);
  // Takes the "apply" lease and starts its renewer; lost runs when the
  // lease is lost. The release stops the renewer, then frees the lease.
  base::Result<std::function<void()>> holdApplyLease(std::function<void()> lost);
  // The batch of both ApplyJobs: confirmed is null when no review was
  // confirmed in a window.
  base::Result<std::vector<store::ApplyRun>> applyJobs(const base::Context& ctx, const std::vector<std::string>& ids,
                                                       std::string_view mode,
                                                       const std::map<std::string, std::string>* confirmed);
  // One application end to end; never fails (the run carries the error).
  store::ApplyRun applyOne(const base::Context& ctx, std::string_view id, std::string_view mode,
                           applyOpts& opts, const profile::Profile& p);
  // The applier's run normalised.
  ApplyAttempt applyWith(const base::Context& ctx, std::string_view mode,
                         const base::Time& started, const store::JobRecord& rec,
                         const ApplicantFiles& files);
  // A job turned away before any browser work: announced, not stored.
  store::ApplyRun refused(std::string_view id, std::string_view mode, std::string_view message,
                          bool autoMode, std::string_view board);
  // Ends an application: screenshot, stored run, status, events.
  store::ApplyRun finishRun(bool statusChanges, bool sent, const applyOpts& opts,
                            store::ApplyRun run, const store::JobRecord& rec);
  // Moves the job from status back to the record's status.
  void restore(std::string_view status, const store::JobRecord& rec);
  void setAsideClosed(std::string_view id);
  bool tailoredFilesExist(std::string_view id);
  ApplySeams& seams() const { return *seams_; }

  // ---- form answers (form_ai.cpp, answer_cache.cpp, question_inbox.cpp) ----
  // Every open question of a form step in one request; "pipeline: no batch
  // form answers" when batch answering is not available now (no capable
  // brain, or the backend said it has none within the last hour).
  base::Result<tasks::AnswerQuestionsResponse> AnswerQuestions(
      const base::Context& ctx, tasks::AnswerQuestionsRequest request);
  // True while batch answers are off.
  bool batchOff();
  // One answer, or a form step's answers, taken from the job's answer
  // cache where the latest dry run answered the same question cleanly by
  // AI, else asked and cached when clean. Cache failures never fail them.
  base::Result<tasks::AnswerQuestionResponse> answerReusing(const base::Context& ctx,
                                                            const store::JobRecord& rec,
                                                            const store::Tailored& t,
                                                            tasks::AnswerQuestionRequest request);
  base::Result<tasks::AnswerQuestionsResponse> answerQuestionsReusing(
      const base::Context& ctx, const store::JobRecord& rec, const store::Tailored& t,
      tasks::AnswerQuestionsRequest request);
  // The job's latest dry run when it finished within the last hour after
  // its tailoring, is clean, and its AI answers would be given again from
  // the cache; its fields flagged for auto mode.
  std::optional<store::ApplyRun> recentCleanDryRun(const profile::Profile& p,
                                                   const store::JobRecord& rec);
  // What the job's cache may give now; none when it no longer holds.
  std::optional<reuse> reusable(const std::string& jobID, const profile::Profile& p,
                                const store::Tailored& t);
  // The open questions of the queued and tailored jobs' latest dry runs
  // (saved drafts laid over them), and the jobs that ask them.
  base::Result<pipeline::QuestionInbox> QuestionInbox(const base::Context& ctx);
  // What the profile answers now for each field, for the job when one is
  // named; where the profile gives nothing, the job's own draft of the
  // field (an answer given for that job).
  base::Result<std::vector<apply::FieldAnswer>> AnswersNow(
      const base::Context& ctx, std::string_view jobID,
      const std::vector<store::FieldResult>& fields);
  // A first answer to one question from the AI, for the job when one is
  // named; "no question to draft" for a blank question.
  base::Result<pipeline::Draft> DraftAnswer(const base::Context& ctx, DraftRequest request);
  // Lays the job's saved drafts over the run; fails only when the drafts
  // cannot be read.
  base::Status reviewDrafts(store::ApplyRun& run);
  // The drafts a new dry run drops (for controls it no longer found) are
  // forgotten, and the run's review names them, so a review says once that
  // they were dropped and no later one shows them again.
  base::Status forgetDropped(const store::ApplyRun& run);
  // The review a send from dryRun types (composeReview): the job's stored
  // drafts, then (withReads) what reads of the run's kept form found and
  // nobody confirmed yet, then what the profile and the answers give now.
  sendReview reviewToSend(const store::ApplyRun& dryRun, std::span<const store::Draft> stored,
                          const profile::Profile* p, const jobs::Job& job, bool withReads = true);
  // A dry run's result or the job page's run becomes its review as the
  // window shows it, with the digest a send from it checks; fails only
  // when the job or its drafts cannot be read.
  base::Status showReview(const base::Context& ctx, store::ApplyRun& run);
  // The dry run the window reviews and a send from the window uses, one
  // and the same: the job's newest filled dry run with no error whose
  // review stands; none when it is stale (the résumé tailored since, too
  // old) or lacks the adapter pin a send needs.
  std::optional<store::ApplyRun> tabDryRun(const store::JobRecord& rec);
  // Before a submit: the kept form the dry run left open (that run's tab
  // only) is read back (readKeptBack); when it differs from the review
  // (values the review shows now) or holds a value a newer answer
  // disagrees with, the submit stops (ErrReviewChanged, naming the fields)
  // for the user to see the review again. Fails too when the open tab
  // cannot be read back or the drafts cannot be read. Otherwise gives
  // the job's drafts the form was compared with (nullopt: no form read).
  base::Result<std::optional<std::vector<store::Draft>>> keepTabCorrections(const base::Context& ctx,
                                                                            const store::ApplyRun& dryRun);
  // Reads the kept form of dryRun back against its review (the stored
  // drafts and what earlier reads found): what was read is remembered for
  // the review, its marks and the next read, never stored. Nothing when the
  // tab is not that run's.
  base::Result<keptReadBack> readKeptBack(const base::Context& ctx, const store::ApplyRun& dryRun);
  // A dry run's review as the Apply tab shows it: whether its review tab is
  // still open, and how the kept form differs from what the run filled.
  void showKept(const base::Context& ctx, store::ApplyRun& run);
  // What the last read-back of the job's kept form found, when it was of
  // that dry run's tab; and the note of a new one.
  std::optional<keptReads> keptReadsOf(const std::string& jobID, int64_t dryRunID);
  void noteKeptReads(const std::string& jobID, int64_t dryRunID, keptReads reads);
  // Stores answers for the questions (lists of one length), starting a
  // fresh record when the cached one no longer holds.
  void cacheAnswers(const std::string& jobID, const std::vector<formQuestion>& questions,
                    const std::vector<std::string>& answers, const profile::Profile& p,
                    const store::Tailored& t);
  // ---- updated fillers, site accounts, live batches (apply_retry.cpp,
  // apply_account.cpp, live_batch.cpp) ----
  // After a failed dry run that was its filler's fault: stores it and fills
  // once more with a newly staged release; otherwise the attempt unchanged.
  ApplyAttempt retryAfterUpdate(const base::Context& ctx, applyOpts& opts,
                                const store::JobRecord& rec, ApplicantFiles& files,
                                ApplyAttempt attempt);
  // Whether a run made by such a retry still needs the user's review.
  bool updateNeedsReview(const store::ApplyRun& run);
  // The applier's account step; null when it has none.
  AccountSetter* accountSetter() const;
  // When the dry run stopped for lack of a site account: the account made
  // and a fresh dry run; else the dry run unchanged.
  store::ApplyRun accountFirst(const base::Context& ctx, applyOpts& opts,
                               const profile::Profile& p, const store::JobRecord& rec,
                               store::ApplyRun dry);
  // A submit whose last dry run needed a site account: the account step's
  // run stands in for the send.
  std::optional<store::ApplyRun> submitNeedsAccount(const base::Context& ctx,
                                                    const store::JobRecord& rec,
                                                    const profile::Profile& p);
  // Jobs waiting only for their site account need no dry run first.
  void accountReady(std::vector<store::JobView>& views);
  // Opens a live batch: the batch lock and the lease held until its End.
  base::Result<std::shared_ptr<LiveBatch>> BeginLiveBatch(const base::Context& ctx);
  // The send gate of a live tab: "" or a kLiveSend code.
  std::string LiveSendReason(const base::Context& ctx, std::string_view id);
  struct liveSend {
    std::string reason;
    std::optional<store::ApplyRun> dryRun;
  };
  liveSend liveSendReason(const base::Context& ctx, const store::JobRecord& rec);
  // The live view's send: clicks only when the before-click hook lets it.
  using SendOp = std::function<ApplyAttempt(const std::function<base::Status()>& beforeClick)>;
  // Sends a job's waiting form from its live tab; the run and the error.
  ApplyAttempt SendFromTab(const base::Context& ctx, std::string_view id, const SendOp& send);

  // ---- auto mode (auto_state.cpp, auto_choice.cpp) ----
  // The status the page shows, with the error that stopped building it.
  std::pair<AutoStatus, base::Status> GetAutoStatus(const base::Context& ctx);
  // The same, emitted as "auto:status" when it was built whole.
  std::pair<AutoStatus, base::Status> autoChanged(const base::Context& ctx);
  // Stores the signed-in account's consent to the wording version it read.
  base::Result<AutoStatus> AcceptAutoAuthorization(const base::Context& ctx,
                                                   std::string_view version);
  // After a sign-in: pauses an auto mode switched on when another account
  // consented; ends a sign-out's pause when auto mode is not switched on.
  std::pair<AutoStatus, base::Status> CheckAutoAccount(const base::Context& ctx);
  // A pause by the user ("signed_out" kept, any other reason is "user");
  // signing out pauses only an auto mode switched on (its mode chosen and
  // a consent given) and always forgets the consent.
  std::pair<AutoStatus, base::Status> PauseAuto(const base::Context& ctx, std::string_view reason);
  // Ends a pause; needs a consent valid for the signed-in account.
  std::pair<AutoStatus, base::Status> ResumeAuto(const base::Context& ctx);
  // The one way every part of auto mode pauses it: the first reason stays,
  // a batch not in its click is cancelled, the status emitted, and the user
  // notified (not for their own pause).
  base::Status pauseAuto(std::string_view reason, std::string_view detail);
  // Whether the profile's auto-mode setting is "auto" (true when the profile
  // cannot be read).
  bool autoModeChosen(const base::Context& ctx);
  // Read-modify-write of "auto.state"; the Locked form for a caller that
  // holds autoMu_.
  base::Result<autoState> updateAutoState(const std::function<void(autoState&)>& change);
  base::Result<autoState> updateAutoStateLocked(const std::function<void(autoState&)>& change);
  // At most one auto-mode notification per local calendar day.
  void notifyOnce(std::string_view title, std::string_view body);
  // The apply-yourself marks, job id to reason.
  base::Result<std::map<std::string, std::string>> yourselfMarks();
  void markYourself(const std::string& jobID, std::string_view reason);
  // Removes the job's mark only when it is that reason.
  void unmarkYourself(const std::string& jobID, std::string_view reason);
  // The job's latest dry run no longer awaits review of an updated filler.
  bool updateActiveNow(const std::string& jobID);
  // The queued jobs above the threshold that auto mode leaves to the user.
  base::Result<std::vector<YourselfJob>> ApplyYourselfJobs(const base::Context& ctx);
  // ---- the auto sender (auto_sender.cpp) ----
  // Starts the sender thread once; it waits for the first wake-up.
  void StartAuto();
  // Cancels a running batch and ends the thread; a later StartAuto does
  // nothing.
  void StopAuto();
  // Wakes the sender without blocking; wake-ups while one waits collapse
  // into one. Nothing before StartAuto.
  void KickAuto();
  // The wait between two automatic sends (tests); unset: two to eight
  // minutes at random.
  void setAutoGap(std::function<base::Duration()> gap) { gap_ = std::move(gap); }
  enum class autoSendResult { sent, next, busy, stop };
  // One batch; true when it ended because the apply lock was held elsewhere.
  bool autoBatchSafely(const base::Context& ctx);
  bool autoBatch(const base::Context& ctx);
  // Why auto mode may not send now; empty when it may.
  std::string autoGate(const profile::Profile& p);
  bool capReached(const profile::Profile& p);
  // Plans the next send after the gap and waits for it; false when the
  // wait was cut short or the last click cannot be read.
  bool autoWait(const base::Context& ctx);
  base::Duration autoGap();
  autoSendResult autoSend(const base::Context& ctx, const std::string& jobID);
  // Counts a failed send; the third in a row pauses auto mode.
  autoSendResult autoFailed();
  // The posting proved closed just before the send (and was set aside).
  bool postingClosed(const base::Context& ctx, const store::JobRecord& rec);
  // At start-up: a submit click left in flight pauses auto mode when on.
  base::Status recoveredClicks(const std::vector<store::JobRecord>& records);
  void notifySentToday();
  // The best queued job auto mode may send now, skipping those tried.
  std::optional<store::JobRecord> nextAutoJob(const base::Context& ctx,
                                              const std::set<std::string>& tried,
                                              const profile::Profile& p);
  bool autoEligible(const store::JobRecord& rec, const profile::Automation& settings);
  // Why the posting may exclude the user (empty: nothing holds it back).
  std::string autoHold(const store::JobRecord& rec, const profile::Profile& p);
  std::string eligibilityDoubt(const std::string& jobID, const profile::Profile& p);
  // The job's latest dry run of its current tailoring left questions for
  // the user that the inbox asks.
  bool waitingForAnswers(const profile::Profile& p, const store::JobRecord& rec);
  // The inbox holds a question of the run.
  bool openQuestions(const profile::Profile& p, const store::JobRecord& rec,
                     const store::ApplyRun& run);
  // The signed-in account's user id; empty when signed out.
  std::string account() const;

  // ---- runs ----
  base::Result<store::PipelineRun> RunPipeline(const base::Context& ctx);
  // The record is given also with an error.
  std::pair<store::PipelineRun, base::Status> runPipeline(const base::Context& ctx,
                                                          const followUp* follow);
  void CancelPipeline(const base::Context& ctx);
  // Records the run's errors as crash reports, except those of a site out
  // of reach (`unreachable`), refusals grouped per source and sign-outs.
  void reportRunErrors(const store::PipelineRun& run, const std::vector<std::string>& unreachable = {});
  base::Result<std::vector<jobs::Job>> dropCrossRunDuplicates(std::vector<jobs::Job> postings);
  // Re-screens stored jobs against the profile; the number of jobs changed.
  base::Result<int64_t> Refilter(const base::Context& ctx);
  // The title classes every screening call receives.
  titleBook* titles() const { return titles_.get(); }
  // What the last complete refilter read (screening_rules.cpp).
  refilterMark& lastRefilter();

  // ---- AI judgements on request ----
  // Scores the job now (in full) and gives its refreshed view.
  base::Result<store::JobView> ScoreJobNow(const base::Context& ctx, std::string_view id);
  // Asks the AI for the reasons of a job scored without them.
  base::Status RequestJobReasons(const base::Context& ctx, std::string_view id);
  bool needsReasons(const store::JobRecord& rec);
  // What the job detail offers: reasons not yet delivered and still owed.
  bool canRequestReasons(const store::JobRecord& rec);
  // Counts a repeated AI failure on the job; true when it set the job aside.
  bool noteScoreFailure(const base::Error& err, const store::JobRecord& rec);
  scoreRequests& requests() { return requests_; }

  // ---- scheduler and follow-up ----
  std::shared_ptr<Scheduler> NewScheduler(Clock* clock);
  // A board whose results were not ready (no-op in a follow-up run).
  void notePending(const runState& rs, const Board& board);
  // Takes the boards the finished main run left pending and makes them
  // the follow-up run; gives the start of its wait, to be called once the
  // main run has ended (nothing when no board is pending).
  std::function<void()> scheduleRecheck(const store::PipelineRun& run);
  void dropRecheck();

  // ---- helpers ----
  void changed();
  void emit(std::string_view event, const std::string& payload_json);
  base::Time now() const { return o_.Now(); }
  pipeline::Clock& clock() const { return *o_.Clock; }
  void recordUsage(std::string_view task, int64_t* counter);
  // Runs fn on a tracked thread; an exception is reported as
  // "pipeline.background" and ends only that thread.
  void background(std::function<void()> fn);
  // Waits for every background thread (tests and shutdown).
  void joinBackground();
  // Background threads not joined yet: those running and at most one that
  // has ended.
  size_t backgroundThreads();

 private:
  explicit Service(Options o, std::string owner) : o_(std::move(o)), owner_(std::move(owner)) {}
  base::Status recover();
  base::Status queueForReview(const base::Context& ctx, std::string_view id, bool force);
  base::Status queueJob(const base::Context& ctx, std::string_view id, bool force);
  base::Result<store::JobRecord> queueable(std::string_view id, bool force);
  void prepareForReview(const base::Context& ctx, const profile::Profile& p, const std::string& id);
  base::Result<Settings> loadStored();
  void queueStage(const base::Context& ctx, store::PipelineRun& run,
                  const std::vector<std::string>& ids);
  base::Status stages(const base::Context& ctx, store::PipelineRun& run, const followUp* follow,
                      std::vector<std::string>& unreachable);
  void progress(const store::PipelineRun& run, std::string_view stage, int64_t done,
                int64_t total, std::string_view message);

  std::vector<store::ManualAnswer> decorated(std::vector<store::ManualAnswer> list);
  base::Result<std::vector<store::ManualAnswer>> manualAnswers(std::string_view job_id);
  base::Result<std::vector<store::ManualAnswer>> addQuestions(
      std::string_view job_id, std::vector<store::ManualQuestion> questions);
  base::Result<WriteAnswersResult> writeAnswers(const base::Context& ctx, std::string_view job_id,
                                                std::vector<store::ManualAnswer> questions,
                                                bool force);
  base::Status answerAll(const base::Context& ctx, std::string_view job_id,
                         const std::vector<store::ManualAnswer>& questions, bool force,
                         WriteAnswersResult& result);
  // Sets a job aside when still new or prefiltered; true when it changed.
  base::Result<bool> prefilterAside(std::string_view id, std::string_view reason);

  Options o_;
  std::mutex mu_;
  bool running_ = false;
  base::CancelFunc cancel_;
  std::weak_ptr<Scheduler> sched_;
  std::string owner_;
  std::mutex settingsMu_;
  std::mutex tailorActivityMu_;
  std::map<std::string, int> tailorPending_;
  std::map<std::string, int> tailorActive_;
  static std::string tailorFlightKey(std::string_view id, std::string_view language);
  base::Result<store::Tailored> tailorOnce(const base::Context& ctx, int64_t* ai_calls,
                                           const profile::Profile& p, const store::JobRecord& rec);
  base::Result<store::Tailored> ensureTailoredOnce(const base::Context& ctx,
                                                   const profile::Profile& p,
                                                   const store::JobRecord& rec);
  base::SingleFlight<base::Result<store::Tailored>> tailorFlights_;
  base::Duration tailorLimit_ = 10 * base::Minute;
  std::mutex reviewMu_;
  std::set<std::string> reviewPending_;
  // Per job: the dry run whose kept form was last read back, and what
  // that read found (review_drafts.cpp); in memory, as the tab is.
  std::mutex keptReadMu_;
  std::map<std::string, std::pair<int64_t, keptReads>> keptRead_;

  // savers: pending boards of the follow-up run and its stop flag.
  struct pendingBoard {
    Board board;
    base::Time at;
  };
  struct recheck {
    std::mutex mu;
    std::atomic<bool> stopped = false;
    Clock::StopFunc stopTimer;
  };
  std::mutex saversMu_;
  std::map<std::string, pendingBoard> pending_;
  std::shared_ptr<recheck> recheckStop_;
  // Waits out the follow-up's delay on a background thread, then runs it
  // unless it was dropped meanwhile.
  void waitRecheck(const std::shared_ptr<recheck>& mine, const std::shared_ptr<followUp>& follow,
                   base::Duration delay);

  scoreRequests requests_;

  // Background threads; each one, as it ends, joins those that ended
  // before it, so finished threads do not pile up until shutdown.
  struct bgThread {
    std::shared_ptr<std::atomic<bool>> ended;
    std::jthread thread;
  };
  std::mutex bgMu_;
  std::vector<bgThread> bg_;
  // Takes the threads that have ended out of bg_ (bgMu_ held).
  std::vector<bgThread> takeEnded();

  std::once_flag listingsOnce_;
  std::shared_ptr<ats::ListingCache> listings_;
  // Declared after everything the automatic check uses, so its thread is
  // joined before they go.
  expiryState expiry_;

  std::unique_ptr<titleBook> titles_;
  std::once_flag refilterOnce_;
  std::shared_ptr<refilterMark> lastRefilter_;
  std::unique_ptr<Discovery> stages_;

  // Applying: the batch lock, and the cancel hook of the running batch.
  // Only ever tried, never waited for; a live batch frees it from whichever
  // thread ends it, which a std::mutex does not allow.
  struct batchLock {
    std::atomic<bool> held{false};
    bool try_lock() { return !held.exchange(true, std::memory_order_acquire); }
    void unlock() { held.store(false, std::memory_order_release); }
  };
  batchLock applyMu_;
  std::mutex cancelMu_;
  base::CancelFunc cancelApply_;
  // A stop that came while a batch held the lock but had not yet set its
  // cancel hook; the batch cancels itself as soon as it sets the hook.
  bool cancelPending_ = false;
  std::shared_ptr<ApplySeams> seams_;
  // Batch answers are off until this time (zero: on).
  std::mutex noBatchMu_;
  base::Time noBatchUntil_;
  store::ApplyRun reviewInvalidated(int64_t dry_run_id, const base::Error& err, applyOpts& opts,
                                    store::ApplyRun run, const store::JobRecord& rec);
  // A submit the engine refused before the click because fields were
  // still open: worded for the user, the job put back (apply_one.cpp).
  // A send whose form was not the review the user confirmed (the engine's
  // check before the click, or the send guard's hold of the request):
  // nothing went out; the run names the fields and why, and the dry run's
  // review shows the form as it held them (as reads of the form, which a
  // confirmed send takes).
  store::ApplyRun formNotReview(applyOpts& opts, store::ApplyRun run, const apply::FormDiffers& differs,
                                const store::ApplyRun& dryRun, const store::JobRecord& rec);
  // A send whose button was pressed but which left nothing (the guard held
  // the form's submission, and no other request of the page went out after
  // the click): the run says which fields the page changed, the click is
  // cleared and the job put back, so that it counts neither as failed nor
  // as one that may have been sent, and the review (`dryRun`, when there
  // is one) shows the form as the page held it.
  store::ApplyRun heldNotSent(applyOpts& opts, store::ApplyRun run, const apply::FormDiffers& differs,
                              const store::ApplyRun* dryRun, const store::JobRecord& rec);
  // The dry run's review shows the differing fields as the form held them
  // (as reads of the form, which a confirmed send takes).
  void showFormAsHeld(const apply::FormDiffers& differs, const store::ApplyRun& dryRun, const store::JobRecord& rec);
  store::ApplyRun fieldsStillOpen(applyOpts& opts, store::ApplyRun run, const profile::Profile& p,
                                  const store::JobRecord& rec);

  // Auto mode: the lock of its stored state and of the sender's runtime.
  // The sender's wake-up: a pending kick, a fired retry timer.
  struct autoKick {
    std::mutex mu;
    std::condition_variable cv;
    bool pending = false;
    bool retry = false;
    void send();
    void wake();
  };
  void autoLoop(base::Context ctx, std::shared_ptr<autoKick> kick);
  struct autoRuntime {
    std::shared_ptr<autoKick> kick;  // none until StartAuto
    base::CancelFunc stop;           // ends the sender thread's context
    std::jthread thread;
    base::CancelFunc cancel;  // the running batch's; none between batches
    bool clicking = false;    // an automatic submit was allowed to click
    bool sending = false;     // a batch is running
    base::Time nextAt;        // planned time of the next send
    base::Time lastSend;      // end of this process's last automatic submit
  };
  std::mutex autoMu_;
  autoRuntime auto_;
  std::function<base::Duration()> gap_;
};

}  // namespace kestrova::pipeline
