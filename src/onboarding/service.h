#pragma once
// The onboarding and profile service of the application: the state record
// the user interface reads, the onboarding position, the profile imports and
// the reviewed résumé import, the profile review and suggestions, the
// achievement bank with its interview, and feedback.
//
// Every operation is a plain call that takes and returns the records the
// user interface exchanges as JSON. The application object owns one Service
// and puts its call gate and start-up checks in front of the calls; what the
// service needs of the rest of the program (the backend client, the account
// session, the profile sync loop, the pipeline's refiltering, user-interface
// events) comes in through Deps, so every part of it can be absent.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/client.h"
#include "api/failure.h"
#include "bank/achievement.h"
#include "feedback/feedback.h"
#include "tasks/interview.h"
#include "ats/text/board_records.h"
#include "ats/text/title_families.h"
#include "auth/signin_store.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "base/version.h"
#include "linkedin/import.h"
#include "profile/apply_changes.h"
#include "profile/diff.h"
#include "profile/import_counts.h"
#include "profile/merge.h"
#include "profile/profile.h"
#include "profile/seen.h"
#include "store/store.h"

namespace kestrova::onboarding {

// ---- records ----

// The catch-up notice: what to ask for on a device where onboarding is done.
struct CatchUp {
  bool LinkedIn = false;  // connect LinkedIn on this device
  bool Resume = false;    // no résumé layer exists yet
};
KESTROVA_JSON(CatchUp, M("linkedIn", &Self::LinkedIn), M("resume", &Self::Resume))

// The picture of the profile and of the first-run setup the user interface
// keeps.
struct OnboardingState {
  profile::Profile Profile;
  bool HasLinkedIn = false;
  bool HasResume = false;
  bool SkippedLinkedIn = false;
  bool SkippedResume = false;
  std::string Step;
  std::string FurthestStep;
  bool Completed = false;
  std::vector<std::string> DismissedGaps;  // written [] when empty
  std::optional<onboarding::CatchUp> CatchUp;  // null when not shown
  std::map<std::string, std::string> Prefilled;  // contact field -> source
};
KESTROVA_JSON(OnboardingState,
              M("profile", &Self::Profile),
              M("hasLinkedIn", &Self::HasLinkedIn),
              M("hasResume", &Self::HasResume),
              M("skippedLinkedIn", &Self::SkippedLinkedIn),
              M("skippedResume", &Self::SkippedResume),
              M("step", &Self::Step),
              M("furthestStep", &Self::FurthestStep),
              M("completed", &Self::Completed),
              M("dismissedGaps", &Self::DismissedGaps),
              M("catchUp", &Self::CatchUp),
              M("prefilled", &Self::Prefilled))

// The answer of a profile import.
struct ImportResult {
  OnboardingState State;
  std::string Outcome;  // "imported", "unreadable" or "cancelled"
  profile::ImportDiff Added;  // all zero unless imported
};
KESTROVA_JSON(ImportResult,
              M("state", &Self::State),
              M("outcome", &Self::Outcome),
              M("added", &Self::Added))

// The answer of a résumé-import preview.
struct ResumeReview {
  std::string Outcome;  // "review", "unreadable" or "cancelled"
  std::string Token;    // set for "review"
  std::string File;     // the chosen file's base name; empty for "cancelled"
  std::vector<profile::Change> Changes;  // written [] when empty
  int64_t Hidden = 0;  // changes left out because they were rejected before
};
KESTROVA_JSON(ResumeReview,
              M("outcome", &Self::Outcome),
              M("token", &Self::Token),
              M("file", &Self::File),
              M("changes", &Self::Changes),
              M("hidden", &Self::Hidden))

// The answer of applying a reviewed résumé import.
struct ResumeApplyResult {
  OnboardingState State;
  std::string Outcome;  // "applied" or "changed"
  int64_t Applied = 0;
  std::optional<ResumeReview> Review;  // the fresh review for "changed"
};
KESTROVA_JSON(ResumeApplyResult,
              M("state", &Self::State),
              M("outcome", &Self::Outcome),
              M("applied", &Self::Applied),
              M("review", &Self::Review))

// What undoing the last applied résumé import puts back.
struct resumeUndo {
  std::optional<profile::Profile> User;
  std::optional<profile::Profile> Resume;
  std::string Seen;       // stored text of "profile.seen"
  std::string Rejected;   // stored text of "profile.resumeRejected"
  std::string Prefilled;  // stored text of "exclusions_prefilled"
  std::string After;      // fingerprint of the state the import left
};
KESTROVA_JSON(resumeUndo,
              M("user", &Self::User),
              M("resume", &Self::Resume),
              M("seen", &Self::Seen),
              M("rejected", &Self::Rejected),
              M("prefilled", &Self::Prefilled),
              M("after", &Self::After))

// One open proposal for a profile field.
struct ProfileSuggestion {
  std::string ID;
  std::string Field;  // "basics.headline", "basics.summary", "skills",
                      // "preferences.seniority" or "basics.email"
  std::string Value;
  std::vector<std::string> Values;  // written [] when empty
  std::string From;
};
KESTROVA_JSON(ProfileSuggestion,
              M("id", &Self::ID),
              M("field", &Self::Field),
              M("value", &Self::Value),
              M("values", &Self::Values),
              M("from", &Self::From))

// The identity of a proposal: field ":" and the first 12 hex digits of the
// SHA-256 of field, value and values joined by zero bytes.
std::string suggestionID(std::string_view field, std::string_view value,
                         const std::vector<std::string>& values);

// The achievement bank's status for the user interface.
struct BankStatus {
  int64_t Count = 0;
  std::string LastInterviewAt;  // UTC RFC 3339; empty when none
  int64_t DaysSince = -1;       // -1 when none
  bool Due = true;
};
KESTROVA_JSON(BankStatus,
              M("count", &Self::Count),
              M("lastInterviewAt", &Self::LastInterviewAt),
              M("daysSince", &Self::DaysSince),
              M("due", &Self::Due))

// A title made from the first text that is not blank (see Service).
std::string titleFrom(const std::vector<std::string>& texts);
BankStatus bankStatus(int64_t count, std::optional<base::Time> last, const base::Time& now);

// Some turn is answered: not skipped, with an answer that is not blank.
bool interviewAnswered(const std::vector<tasks::InterviewTurn>& turns);
// A failure of an interview step as the user interface gets it: labelled
// "interview step", and offered for sending again when it may pass later.
api::Failure interviewFailure(const base::Error& err);

// The refusals the user interface classifies itself.
extern const base::Error errInterviewBusy;
extern const base::Error errNoProfileYet;

// An error made a Failure for the user interface, labelled with the
// operation: a Failure inside stays as it is; the busy and no-profile
// refusals and the not-signed-in error get their own categories; anything
// else is classified by the backend client's rules. Logged.
api::Failure publicFailure(const base::Error& err, std::string_view op);

// ---- keys of the key/value table ----
inline constexpr std::string_view kStepKey = "onboarding.step";
inline constexpr std::string_view kFurthestStepKey = "onboarding.furthestStep";
inline constexpr std::string_view kCompletedKey = "onboarding.completed";
inline constexpr std::string_view kSkippedKeyPrefix = "onboarding.skipped.";
inline constexpr std::string_view kCatchUpKey = "catchup.state";
inline constexpr std::string_view kDismissedGapsKey = "review.dismissedGaps";
inline constexpr std::string_view kExclusionsPrefilledKey = "exclusions_prefilled";
inline constexpr std::string_view kResumeRejectedKey = "profile.resumeRejected";
inline constexpr std::string_view kResumeUndoKey = "profile.resumeUndo";
inline constexpr std::string_view kEmailCandidatesKey = "resume_email_candidates";
inline constexpr std::string_view kSuggestionsKey = "profile_suggestions";
inline constexpr std::string_view kSuggestionsResolvedKey = "profile_suggestions_resolved";

// The refusal of a second import while one runs.
extern const base::Error errImportBusy;
// The one failure of the company search.
extern const base::Error errBoardSearch;

// The onboarding steps in their fixed order.
inline constexpr std::string_view kSteps[] = {"linkedin", "resume",     "about", "review",
                                              "answers",  "automation", "done"};
// The position of a step, -1 for a name outside the list.
int stepIndex(std::string_view step);

// The version of this build.
inline constexpr std::string_view kVersion = base::kAppVersion;

// What sending a feedback report needs of the program.
struct FeedbackSender {
  std::shared_ptr<api::Client> client;  // null when none is configured
  std::string version = std::string(kVersion);
  // Admits the request into the call gate, or answers the gate's refusal;
  // an admitted request leaves with leave once it is answered. Without
  // enter every request is admitted.
  std::function<base::Status()> enter;
  std::function<void()> leave;
  base::Context ctx = base::Background();
};
// Completes the report with the program's context, checks it and sends it.
// Failures come back as a Failure labelled "send feedback", except that a
// report failing its check is refused as "user_action", not delivered,
// before anything else is asked.
base::Result<feedback::Receipt> sendFeedback(const FeedbackSender& sender,
                                             feedback::Request report);

// What the service needs of the rest of the program. Every member may be
// left empty: a missing hook does nothing (or, for the readers, reads as
// "none").
struct Deps {
  store::Store* store = nullptr;  // required
  // The backend client; null when none is configured.
  std::shared_ptr<api::Client> client;
  // The saved sign-in of the account session, read under the application's
  // account-state lock; nullopt when there is no account session or it has
  // no saved sign-in.
  std::function<std::optional<auth::Saved>()> savedSignIn;
  // LinkedIn is signed in on this device.
  std::function<bool()> linkedInHere;
  // The LinkedIn browser profile folder ("browser-profile" in the data
  // folder); empty: this program reads no LinkedIn profile.
  std::string linkedInDir;
  // Reads the user's own LinkedIn profile; empty: linkedin::Scrape.
  std::function<base::Result<linkedin::Result>(const base::Context&, const linkedin::Options&)> scrapeLinkedIn;
  // Marks the apply browser's copy of the LinkedIn session stale, so that
  // it copies the fresh one on its next start.
  std::function<void()> forgetLinkedInSeed;
  // Asked before the LinkedIn profile read, ahead of the import lock: an
  // error refuses the import (a warning pause, a stored LinkedIn sign-in
  // need). Empty: never refuses.
  std::function<base::Status()> linkedInReadable;
  // Readies the LinkedIn browser profile folder once the import lock is
  // held (the shared host takes the user's window preference, or the
  // assistant's window is freed); an error refuses the import. Empty:
  // nothing to ready.
  std::function<base::Status()> linkedInPrepare;
  // A failed LinkedIn profile read as the user's message when LinkedIn
  // stopped it (recorded as a sign-in need or a warning pause); none for
  // any other failure. Empty: no failure is a LinkedIn stop.
  std::function<std::optional<base::Error>(const base::Error&)> linkedInStopped;
  // Told once the user's LinkedIn profile page was read: LinkedIn works on
  // this device.
  std::function<void()> linkedInWorked;
  // Asks the profile sync loop for an early synchronisation.
  std::function<void()> kickSync;
  // Screens the stored jobs again under the current profile.
  std::function<void()> refilterJobs;
  // Starts the pipeline's rebuild of the board choice from the profile.
  std::function<void()> syncProfilePicks;
  // Sends a user-interface event with its JSON payload.
  std::function<void(std::string_view name, const std::string& payload)> emit;
  // Admits one background job into the call gate; false when it is closed.
  // A job admitted leaves with leaveGate. Without enterGate every job is
  // admitted.
  std::function<bool()> enterGate;
  std::function<void()> leaveGate;
  // The run context (cancelled at shutdown); empty: a background context.
  std::function<base::Context()> runContext;
  const base::Clock* clock = nullptr;  // null: the system clock
  // The program's own version, sent with feedback reports.
  std::string version = std::string(kVersion);
};

class Service {
 public:
  explicit Service(Deps deps);
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  // Waits for the background work this service started.
  ~Service();

  // ---- application state and onboarding ----
  base::Result<OnboardingState> GetState();
  base::Result<OnboardingState> SaveProfile(profile::Profile p);
  base::Status SetStep(std::string_view step);
  base::Status SkipSource(std::string_view source);
  base::Status CompleteOnboarding();
  base::Status ReopenOnboarding();
  base::Status DismissCatchUp();

  // The working profile and the stored layers (without the account layer).
  struct Merged {
    profile::Profile working;
    profile::Layers layers;
  };
  base::Result<Merged> merged();
  base::Result<OnboardingState> getState();
  base::Result<std::optional<CatchUp>> catchUp(bool completed, bool want_linkedin,
                                               bool has_resume);
  std::optional<profile::Profile> accountLayer();
  profile::Layers withAccount(const profile::Layers& layers);
  std::map<std::string, std::string> prefilled(const profile::Layers& layers,
                                               const profile::Profile& working);

  // ---- profile sources ----
  // Reads the own LinkedIn profile in the program's LinkedIn browser, has
  // the backend extract it and stores it as the "linkedin" layer; progress
  // goes out as "linkedin:status". CancelLinkedIn ends a read in progress.
  base::Result<ImportResult> ConnectLinkedIn();
  base::Status CancelLinkedIn();
  base::Result<profile::Profile> readLinkedIn(const base::Context& ctx);
  // The import lock, tried without waiting: unowned while a profile or
  // résumé import holds it. LinkedIn assist steps take it while they start.
  std::unique_lock<std::mutex> tryImportLock() { return std::unique_lock(busy_, std::try_to_lock); }
  // The résumé import of onboarding; path is the file the user chose, empty
  // when the dialog was closed.
  base::Result<ImportResult> ImportResume(const std::string& path);
  base::Result<ImportResult> importResume(const base::Context& ctx, const std::string& path,
                                          const std::function<void(std::string_view)>& progress);
  base::Result<ImportResult> saveImport(std::string_view source, const profile::Profile& p);
  // Settles the extracted profile's e-mail address against the résumé text
  // and stores the candidates under "resume_email_candidates".
  void recoverResumeEmail(profile::Profile& p, std::string_view text);

  // ---- reviewed résumé import ----
  base::Result<ResumeReview> PreviewResumeImport(const std::string& path);
  base::Result<ResumeApplyResult> ApplyResumeImport(std::string_view token,
                                                    const std::vector<profile::Decision>& decisions);
  void CancelResumeImport(std::string_view token);
  base::Result<OnboardingState> UndoResumeImport();
  // Drops every pending review (at shutdown).
  void dropResumeReviews() { CancelResumeImport(""); }

  // ---- profile review, role suggestions and board knowledge ----
  base::Result<std::vector<profile::Gap>> ReviewProfile();
  base::Status DismissGap(std::string_view id);
  base::Result<std::vector<profile::Answer>> DefaultAnswers();
  std::vector<std::string> SuggestRoles(const profile::Profile& p);
  base::Result<std::vector<ats::PickedBoard>> SearchBoards(std::string_view query);
  // The pipeline's hooks; each refuses with the not-signed-in error, without
  // a request, while no signed-in backend client exists.
  base::Status reportBoards(const base::Context& ctx, std::vector<ats::BoardReport> reports);
  base::Result<ats::PicksResponse> boardPicks(const base::Context& ctx,
                                              const ats::PicksRequest& request);
  base::Result<ats::ClassifyTitlesResponse> classifyTitles(const base::Context& ctx,
                                                           std::vector<std::string> titles);
  base::Result<std::vector<ats::PickedBoard>> searchBoards(const base::Context& ctx,
                                                           std::string_view query);

  // ---- achievement bank and interview ----
  base::Result<std::vector<bank::Achievement>> ListAchievements();
  base::Result<bank::Achievement> SaveAchievement(bank::Achievement a);
  // Failures come back as a Failure labelled "confirm interview draft".
  base::Result<bank::Achievement> ConfirmAchievement(bank::Achievement a);
  base::Status DeleteAchievement(std::string_view id);
  // Failures come back as a Failure labelled "interview step".
  base::Result<tasks::InterviewExperienceResponse> InterviewStep(
      std::vector<tasks::InterviewTurn> turns, bool finish);
  // One step with the backend, without the finishing shortcut; its failures
  // are plain errors (see interviewFailure).
  base::Result<tasks::InterviewExperienceResponse> runInterview(
      std::vector<tasks::InterviewTurn> turns, bool finish);
  base::Result<BankStatus> GetBankStatus();
  // The bank for the pipeline's tailoring and answering.
  base::Result<std::vector<bank::Achievement>> achievements(const base::Context& ctx);
  base::Result<bank::Achievement> saveAchievement(bank::Achievement a);

  // ---- feedback ----
  // sendFeedback with this service's backend client and run context; the
  // application admits it into its call gate itself.
  base::Result<feedback::Receipt> SendFeedback(feedback::Request report);

  // ---- profile suggestions ----
  // Starts a new generation of profile suggestions in the background when a
  // signed-in backend client exists and the call gate admits it.
  void suggestInBackground();
  base::Status refreshSuggestions(const base::Context& ctx, int64_t generation);
  base::Result<std::vector<ProfileSuggestion>> GetProfileSuggestions();
  base::Status ResolveProfileSuggestion(std::string_view id);
  std::vector<std::string> SuggestTerms(std::string_view kind, std::string_view text);
  base::Result<OnboardingState> PrefillExclusions();
  std::optional<ProfileSuggestion> emailSuggestion();

  // ---- seen values and the user's own layer ----
  base::Result<profile::Seen> loadSeen();
  base::Status saveUserLayer(const profile::Profile& p);

 private:
  store::Store& st() { return *deps_.store; }
  base::Context runCtx() const;
  const base::Clock& clock() const;
  void kick() const;
  void refilter() const;
  void emit(std::string_view name, const std::string& payload) const;
  // Runs fn on a thread owned by the service, inside the call gate; does
  // nothing when the gate is closed.
  void background(std::function<void()> fn);
  // Extracts a profile from a résumé file: the file's text and the profile.
  base::Result<std::pair<std::string, profile::Profile>> extractResume(
      const base::Context& ctx, const std::string& path,
      const std::function<void(std::string_view)>& progress);

  struct pendingResume {
    std::string token;
    std::string copy;
    std::string name;
    profile::Profile next;
    std::string base;
    std::vector<profile::Change> changes;
    int64_t hidden = 0;
  };
  base::Status compareResume(pendingResume& review);
  ResumeReview reviewOf(const pendingResume& review) const;
  base::Result<ResumeApplyResult> applyResume(std::string_view token,
                                              const std::vector<profile::Decision>& decisions);
  base::Result<OnboardingState> undoResume();

  Deps deps_;

  // One profile import at a time; only ever try-locked.
  std::mutex busy_;
  std::mutex cancel_mu_;
  base::CancelFunc cancel_li_;

  // One interview step with the backend at a time; only ever try-locked.
  std::mutex interviewing_;
  // The idempotency key of the interview step being asked.
  struct interviewStepKey {
    std::mutex mu;
    std::string step;  // digest of the request the key belongs to
    std::string key;   // 32 hex digits; empty when none
  } interview_key_;
  std::string take(const tasks::InterviewExperienceRequest& request);
  void done();
  base::Result<tasks::InterviewExperienceResponse> interviewStep(
      std::vector<tasks::InterviewTurn> turns, bool finish);
  void noteInterview();

  // The one pending résumé review.
  std::mutex reviews_mu_;
  std::optional<pendingResume> review_;

  struct job {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex suggest_mu_;
  int64_t suggest_generation_ = 0;

  std::mutex threads_mu_;
  std::vector<job> threads_;
};

}  // namespace kestrova::onboarding
