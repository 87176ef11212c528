#pragma once
// App: the one object the web user interface calls. It owns the long-lived
// collaborators of the process (the local store, the pipeline service and
// its scheduler), brings them up from the window's start-up hook, admits
// page calls through one gate and tears everything down in order.
//
//   app::App app({.Prefs = &prefs, .Reporter = reporter});
//   shell::Bindings b;
//   app.Bind(b);
//   ... opts.OnStartup = [&](shell::Window w) { app.startup(port(w)); };
//   ... opts.OnShutdown = [&] { app.shutdown(); };
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/applier/handoff.h"
#include "app/applier/sessions.h"
#include "chromium/chromium.h"
#include "app/platform/platform_runtime.h"
#include "app/platform/platform_view.h"
#include "app/gate.h"
#include "app/system/install_gate.h"
#include "apply/page/run_context.h"
#include "app/linkedin/linkedin_assist.h"
#include "app/linkedin/linkedin_background.h"
#include "app/linkedin/linkedin_baseline.h"
#include "app/linkedin/linkedin_items.h"
#include "app/linkedin/linkedin_outreach.h"
#include "app/linkedin/linkedin_stats.h"
#include "app/linkedin/linkedin_view.h"
#include "integrations/manager.h"
#include "livebrowser/livebrowser.h"
#include "livebrowser/propagator.h"
#include "livebrowser/scheduler.h"
#include "api/address.h"
#include "app/datadir.h"
#include "app/prefs.h"
#include "app/account/sync.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "crash/reporter.h"
#include "onboarding/service.h"
#include "pipeline/backend_wiring.h"
#include "pipeline/scheduler.h"
#include "pipeline/service.h"
#include "platform/shell/window.h"
#include "store/interviews.h"
#include "store/job_list.h"
#include "store/store.h"
#include "update/updater/updater.h"

namespace kestrova::http {
class Client;
}
namespace kestrova::api {
class Client;
}
namespace kestrova::auth {
class Session;
class Store;
}
namespace kestrova::apply {
struct Breakage;
}


namespace kestrova::app {

struct liveGate;  // app/live/live_send.h

class windowReads;

// What App needs of the window: events to the page, raising it and its
// open-file dialog.
class WindowPort {
 public:
  virtual ~WindowPort() = default;
  virtual void Emit(std::string_view name, std::string_view payload_json) = 0;
  virtual void Show() = 0;
  // The modal open-file dialog: the chosen path, "" when the user closed
  // it. Blocks the calling thread until answered. A window without dialogs
  // refuses.
  virtual base::Result<std::string> OpenFileDialog(const shell::OpenDialogOptions& opts);
  // Ends the window loop; a window that cannot quit ignores it.
  virtual void Quit() {}
  // Puts a text on the system clipboard; a window without one refuses.
  virtual base::Status SetClipboard(std::string_view text);
};

// The desktop's notifications: set up once, asked whether the program may
// notify, and asked for that right when the answer is no.
class desktopNotifier {
 public:
  virtual ~desktopNotifier() = default;
  virtual base::Status Init() = 0;
  // Whether the program may notify; an error when the platform cannot say.
  virtual base::Result<bool> Authorized() = 0;
  // Asks the user for the right; false when refused.
  virtual base::Result<bool> RequestAuthorization() = 0;
  // Shows (or replaces) the notification with the identifier.
  virtual base::Status Send(std::string_view id, std::string_view title, std::string_view body) = 0;
};
// The session's freedesktop notification service.
std::shared_ptr<desktopNotifier> freedesktopNotifier();

// Shows an open-file dialog and gives the chosen path ("" when closed).
using FileChooser = std::function<base::Result<std::string>(const shell::OpenDialogOptions&)>;

struct AppOptions {
  prefsFile* Prefs = nullptr;
  std::shared_ptr<crash::Reporter> Reporter;
  // Where the data lives; app::DataDir when empty.
  std::function<base::Result<std::string>()> DataDir;
  // Runs on the pipeline's options before the service is made; an error
  // stands for a pipeline that cannot start.
  std::function<base::Status(pipeline::Options&)> PipelineHook;
  // Shutdown's waits: for running calls, then for the stopping thread, then
  // once more before the database is closed.
  base::Duration CallWait = 20 * base::Second;
  base::Duration StopWait = 20 * base::Second;
  base::Duration CloseWait = 5 * base::Second;
  // The backend address pinned over the resolved one (the client's, and so
  // where crash reports are uploaded); the resolved one when empty. The web
  // client of the backend and of uploads; a libcurl one when null.
  std::string BackendURL;
  std::shared_ptr<http::Client> HTTP;
  // Where the saved sign-in is kept; the desktop keyring over
  // "session.json" when null.
  std::shared_ptr<auth::Store> SignInStore;
  // The keyring of a development build's static API key (and of the saved
  // sign-in when SignInStore is null); the desktop's when null.
  std::shared_ptr<keyring::Keyring> Keychain;
  // Opens the browser for the sign-in page; the desktop's when empty.
  std::function<base::Status(const std::string&)> OpenBrowser;
  // The open-file dialog of the résumé imports; the window's when empty.
  FileChooser ChooseFile;
  // Runs on the updater's configuration before the updater is made.
  std::function<void(update::Config&)> UpdateHook;
  // Runs on the integration manager's configuration before it is made.
  std::function<void(integrations::Config&)> IntegrationsHook;
  // How often the background catalog check looks whether a check is due
  // (a minute when zero).
  base::Duration PlatformCheckTick;
  // The installed browser for plain sign-in windows ("" when none); the
  // installed Chromium-family browser when empty.
  std::function<std::string()> PlainBrowser;
  // Extra switches of the apply browser (name, value; tests pick the
  // password store); none in the program.
  std::vector<std::pair<std::string, std::string>> ApplierSwitches;
  // The apply browser's typing pace and how often its runs read a step's
  // page (the applier's SettlePoll and StepPoll); the applier's own when
  // unset, as in the program.
  std::optional<apply::Pace> ApplierPace;
  std::optional<base::Duration> ApplierPoll;
  // Starts the plain browser of a hand-off; StartPlain when empty.
  plainStart StartPlainBrowser;
  // Reads a LinkedIn profile folder's sign-in cookies in place of the
  // LinkedIn package's reader (tests give fixed ones); none: the
  // package's reader.
  std::function<base::Result<std::vector<browserCookie>>(const base::Context&, const std::string& dir)>
      LinkedInCookies;
  // Auto mode's desktop notifications; the session's freedesktop service
  // when null.
  std::shared_ptr<desktopNotifier> Notifier;
  // Makes the LinkedIn assist driver in place of the LinkedIn package's
  // assistant (tests give a fake); none: the assistant.
  std::function<base::Result<std::shared_ptr<assistDriver>>()> LinkedInDriver;
  // Puts a text on the clipboard in place of the window's (tests); none:
  // the window's.
  std::function<base::Status(std::string_view)> CopyText;
};

// Crash reports as the user interface shows them.
struct CrashState {
  std::string Upload;  // "ask", "always" or "never"
  int64_t Count = 0;
  int64_t Pending = 0;
  bool AskNow = false;
  std::string LastCrashAt;  // RFC 3339; empty without records
  std::string Folder;       // the home folder written "~"
  std::string LastError;    // the last failed upload of this run
};
KESTROVA_JSON(CrashState, M("upload", &Self::Upload), M("count", &Self::Count),
              M("pending", &Self::Pending), M("askNow", &Self::AskNow),
              M("lastCrashAt", &Self::LastCrashAt), M("folder", &Self::Folder),
              M("lastError", &Self::LastError))

// The demonstration-mode view; this program has none, so it is always empty.
struct SandboxView {
  bool Enabled = false;
  std::string Backend;
  bool Production = false;
  std::string Email, Name, Password, Scenario;
  std::vector<std::string> Scenarios;
  bool CleanupPending = false;
  std::string LastError, ResumePath;
  bool Deleted = false;
  bool ResumeSignup = false;
};
KESTROVA_JSON(SandboxView, M("enabled", &Self::Enabled), M("backend", &Self::Backend),
              M("production", &Self::Production), M("email", &Self::Email),
              M("name", &Self::Name), M("password", &Self::Password),
              M("scenario", &Self::Scenario), M("scenarios", &Self::Scenarios),
              M("cleanupPending", &Self::CleanupPending), M("lastError", &Self::LastError),
              M("resumePath", &Self::ResumePath), M("deleted", &Self::Deleted),
              M("resumeSignup", &Self::ResumeSignup))

// The account view of the settings screen.
struct Account {
  std::string APIURL;
  bool URLFromEnv = false;
  bool SignedIn = false;
  std::string Source;  // "env", "dev_key", "session" or "none"
  std::string Email;
  std::string Name;
  std::string DeviceName;
  std::string Storage;  // "keychain", "file" or ""
  bool DevBuild = false;
  std::string KeyPrefix;
  bool SigningIn = false;
  // While a sign-in waits and no browser could be opened: the address the
  // user opens by hand.
  std::string SignInURL;
};
KESTROVA_JSON(Account, M("apiUrl", &Self::APIURL), M("urlFromEnv", &Self::URLFromEnv),
              M("signedIn", &Self::SignedIn), M("source", &Self::Source),
              M("email", &Self::Email), M("name", &Self::Name),
              M("deviceName", &Self::DeviceName), M("storage", &Self::Storage),
              M("devBuild", &Self::DevBuild), M("keyPrefix", &Self::KeyPrefix),
              M("signingIn", &Self::SigningIn), M("signInUrl", &Self::SignInURL, OmitEmpty))

struct AccountInput {
  std::string APIURL;
  std::string APIKey;
  bool ClearKey = false;
};
KESTROVA_JSON(AccountInput, M("apiUrl", &Self::APIURL), M("apiKey", &Self::APIKey),
              M("clearKey", &Self::ClearKey))

// The shortened static token shown in the account view.
std::string keyPrefix(std::string_view token);
// "host (Linux)", or "Kestrova on Linux" without a host name.
std::string deviceNameFor(std::string_view host);
// This device's name, from the system's host name.
std::string deviceName();

// Payload of "apply:breakage": where a site filler's own rules failed and
// what it fell back to (the rule tried and the page outline stay here).
struct BreakageEvent {
  std::string ATS;  // the host's job-platform domain, or "other"
  std::string Adapter;
  int64_t Step = 0;
  std::string What;
  std::string Fallback;
};
KESTROVA_JSON(BreakageEvent, M("ats", &Self::ATS), M("adapter", &Self::Adapter), M("step", &Self::Step),
              M("what", &Self::What), M("fallback", &Self::Fallback))
// The job-platform domain a host belongs to (exactly or as a sub-domain),
// or "other".
std::string atsFamily(std::string_view host);
BreakageEvent breakageEventOf(const apply::Breakage& b);

class browserApplier;
class liveView;
struct liveRun;
// A posting address made safe for the desktop's opener: in its path, query
// and fragment the characters shells and openers read specially are
// percent-escaped; scheme and host stay as they are.
std::string browserSafeURL(std::string_view text);
// The skip list's key of a question's wording: "q:" and the label trimmed
// and in lower case, as the page forms it.
std::string skippedWording(std::string_view label);
// The inbox without the optional questions the user skipped (by id or by a
// wording any of its forms uses), and without the jobs left with none.
pipeline::QuestionInbox hideSkipped(pipeline::QuestionInbox inbox,
                                    const std::vector<std::string>& skipped);

// The error of a profile-dependent step before any profile exists.
const base::Error& errNoProfile();

class App {
 public:
  explicit App(AppOptions o);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- life cycle ----
  // The window's start-up hook: opens the store and starts the pipeline.
  // Failures become the start-up errors every gated call answers with.
  void startup(std::shared_ptr<WindowPort> window);
  // The window is closing: ends what start-up may still wait for without
  // end, so that the thread running it can be joined at once (the saved
  // sign-in's read from the keyring, which waits on its unlock prompt).
  void interruptStartup();
  // The window's shutdown hook; waits a bounded time for running calls.
  void shutdown();
  // A second launch of the same profile: raise the window.
  void onSecondInstanceLaunch();

  // Events and log lines of the shell; dropped before the window started.
  void emitAny(std::string_view event, std::string_view payload_json);
  template <class T>
  void emitValue(std::string_view event, const T& payload) {
    base::Result<std::string> text = base::json::Marshal(payload);
    if (text) emitAny(event, *text);
  }
  void logErr(std::string_view line);

  // ---- the call gate ----
  using Body0 = std::function<base::Status(const base::Context&, pipeline::Service&)>;
  template <class T>
  using Body = std::function<base::Result<T>(const base::Context&, pipeline::Service&)>;

  // Runs a body that needs the pipeline: refused while starting, after a
  // failed start or once shutdown began; an exception escaping the body is
  // recorded as a crash report ("binding") and answered with the internal
  // error. The program keeps running either way.
  template <class T>
  base::Result<T> call(const Body<T>& body);
  base::Status call0(const Body0& body);

  // Admission for calls that need only the store: the start-up error,
  // "app is still starting" or the shutting-down refusal, else a pass.
  base::Result<gatePass> enter();
  // Runs fn with a pass from enter(); an exception becomes the internal
  // error after a crash record.
  template <class T>
  base::Result<T> entered(const std::function<base::Result<T>(store::Store&)>& fn);

  // ---- bindings ----
  base::Result<pipeline::Dashboard> GetDashboard();
  base::Result<pipeline::JobDetail> GetJob(std::string id);
  base::Result<store::JobView> ScoreJobNow(std::string id);
  base::Status RequestJobReasons(std::string id);
  // These four answer a public failure, never a plain error.
  base::Result<store::Tailored> TailorJob(std::string id);
  base::Status SetDocumentLanguage(std::string id, std::string language);
  base::Result<store::Tailored> GenerateDocumentTranslation(std::string id, std::string language);
  base::Result<store::Tailored> PrepareResume(std::string id, std::string choice);
  // Screens the stored jobs again after a profile change; failures are
  // only logged.
  void refilterJobs();

  // ---- onboarding and profile (onboarding_bindings.cpp) ----
  // Builds the onboarding service over the open store.
  void startOnboarding();
  void bindOnboarding(shell::Bindings& b);
  void bindTracker(shell::Bindings& b);
  // ---- the interview log (interview_bindings.cpp) ----
  void bindInterviews(shell::Bindings& b);
  // ---- reads in the LinkedIn window (linkedin_reads_bindings.cpp) ----
  void bindLinkedInReads(shell::Bindings& b);
  windowReads& linkedInReads() { return *liReads_; }
  base::Result<std::vector<store::Interview>> ListInterviews();
  // Pending interviews from two hours ago on, soonest first, at most ten.
  base::Result<std::vector<store::Interview>> UpcomingInterviews();
  // Stores it with the interviewer on one line and both texts cut to their
  // limits; an application still "applied" or "replied" moves to
  // "interview".
  base::Result<store::Interview> SaveInterview(store::Interview iv);
  base::Status DeleteInterview(int64_t id);
  // ---- the LinkedIn profile baseline (linkedin_profile_bindings.cpp) ----
  void bindLinkedInProfile(shell::Bindings& b);
  // Null when no LinkedIn profile was imported yet.
  base::Result<std::optional<LinkedInBaseline>> GetLinkedInBaseline();
  // A new set of suggestions for the user's LinkedIn profile from the
  // backend, made against the LinkedIn profile as last imported; one run
  // at a time, a second is refused rather than queued.
  base::Result<store::LinkedInSuggestions> OptimizeLinkedIn();
  // The stored set with its experience edits pinned to the LinkedIn
  // profile as it is now (not stored); null when none was made.
  base::Result<std::optional<store::LinkedInSuggestions>> GetLinkedInSuggestions();
  // ---- LinkedIn suggestions filled in the LinkedIn window
  // (linkedin_suggestion_fill.cpp) ----
  // Starts a step that fills the suggestion the key names; the user saves.
  base::Result<LinkedInAssist> FillLinkedInSuggestion(const std::string& key);
  // The same, and the program clicks Save: only with the user's consent,
  // outside a LinkedIn warning's hold and within the save limits.
  base::Result<LinkedInAssist> SaveLinkedInSuggestion(const std::string& key);
  // Stores the consent to saving for the user and emits the payload.
  base::Result<LinkedInAssist> AllowLinkedInSaving(bool allowed);
  // Marks a suggestion of the current set applied by hand, or removes its
  // mark ("skills" also removes those of each suggested skill).
  base::Result<LinkedInAssist> SetLinkedInSuggestionApplied(const std::string& key, bool applied);
  base::Result<LinkedInAssist> fillSuggestion(const std::string& key, bool save);
  void bindManual(shell::Bindings& b);
  // ---- outreach drafts and job follow-ups (linkedin_outreach.cpp,
  // linkedin_followup.cpp) ----
  // Runs one backend AI task for a binding: refused with the start-up
  // error, "app is still starting", "backend client is not configured" or
  // the shutting-down refusal, in that order, before the task runs; the
  // task gets the run context (cancelled at shutdown) and counts in the
  // call gate; an exception escaping it becomes the internal error after a
  // crash record.
  template <class T>
  base::Result<T> assist(const std::function<base::Result<T>(const base::Context&)>& task);
  // One row of the usage log for a backend task that succeeded; a failure
  // is only logged.
  void recordUsage(std::string_view task);
  base::Result<OutreachDraft> DraftOutreach(std::string name, std::string headline,
                                            std::string company, std::string profile_url);
  base::Result<std::vector<OutreachDraft>> ListOutreachDrafts();
  base::Status SetOutreachStatus(int64_t id, std::string status);
  base::Status DeleteOutreachDraft(int64_t id);
  base::Status UpdateOutreachNote(int64_t id, std::string note);
  base::Result<JobFollowUp> GetJobFollowUp(std::string job_id);
  base::Result<OutreachDraft> DraftJobOutreach(std::string name, std::string headline,
                                               std::string company, std::string profile_url,
                                               std::string job_id);
  base::Status UpdateOutreachMessage(int64_t id, std::string message);
  // The job as a draft links it and as the backend's drafting task gets it.
  struct outreachJobLink {
    store::OutreachJob link;
    tasks::OutreachJob job;
  };
  base::Result<outreachJobLink> outreachJob(std::string_view job_id);
  // Opens the follow-up message of an accepted draft in the LinkedIn window
  // as an assist step.
  base::Result<LinkedInAssist> OpenOutreachMessage(int64_t draft_id);
  void bindOutreach(shell::Bindings& b);
  // Answers typed into forms: learned into the user's own profile layer, and
  // for jobs saved for later or waiting to be sent, laid as drafts over
  // their newest filled dry run (manual_bindings.cpp).
  base::Status saveLearnedAnswers(onboarding::Service& o,
                                  const std::vector<apply::LearnedAnswer>& answers);
  base::Status saveJobFieldAnswers(const std::vector<apply::LearnedAnswer>& answers);
  base::Status recordAnswerOrigins(const std::vector<apply::LearnedAnswer>& answers,
                                   const std::vector<std::string>& went);
  // Hands a web address to the system browser without waiting for it.
  void openInBrowser(const std::string& address);
  // The onboarding service; null until the store is open.
  onboarding::Service* onboardingService();
  // The résumé file dialog in the interface language: the chosen path, ""
  // when the user closed it.
  base::Result<std::string> chooseResume();
  // A résumé import: refused before a finished start, then the file dialog,
  // then fn with the chosen path inside the store gate ("" when closed).
  template <class T>
  base::Result<T> withChosenResume(
      const std::function<base::Result<T>(onboarding::Service&, const std::string&)>& fn);
  // Runs fn on the onboarding service inside the store gate.
  template <class T>
  base::Result<T> onboarded(const std::function<base::Result<T>(onboarding::Service&)>& fn);
  // One achievement-interview step behind the checks of backend work:
  // start-up error, store not open, no backend client, gate closed, in that
  // order. Ending an interview with nothing answered needs only the start.
  base::Result<tasks::InterviewExperienceResponse> interviewStep(
      std::vector<tasks::InterviewTurn> turns, bool finish);
  base::Result<store::JobPage> ListJobs(store::JobFilter filter);
  base::Result<store::PipelineRun> RunPipeline();
  base::Status CancelPipeline();
  base::Status QueueJob(std::string id);
  base::Status ForceRequeue(std::string id);
  base::Status SkipJob(std::string id, std::string reason);
  base::Result<std::vector<store::JobView>> ListQueue();
  base::Status SetApplicationStatus(std::string id, std::string status, std::string notes);
  base::Result<pipeline::Settings> GetSettings();
  base::Status SaveSettings(pipeline::Settings settings);
  // Opens one file the program made (inside the files folder) with the
  // desktop's opener.
  base::Status OpenPath(std::string path);
  // Opens the folder that holds one file the program made (the same files
  // OpenPath opens), for when nothing opened the file itself.
  base::Status ShowInFolder(std::string path);

  // ---- crash reports (not gated: they work while starting and stopping) ----
  base::Result<CrashState> GetCrashState();
  base::Result<CrashState> SetCrashUpload(std::string choice);
  base::Result<CrashState> DeleteCrashReports();
  // Sends the pending reports in one pass while the choice stays "ask": the
  // one-time choice is the program's, so the saved choice never changes,
  // whenever the window closes.
  base::Result<CrashState> SendCrashReportsOnce();
  base::Status ReportFrontendError(crash::FrontendError err);
  base::Result<CrashState> crashState();
  void emitCrashState();
  // Starts an upload pass of pending reports when the choice is "always",
  // or once, asked for by the user, unless the choice is "never".
  void uploadPending(bool once = false);
  // The profile's own values to scrub from reports.
  std::vector<std::string> profileLiterals();
  // Gives the reporter the profile's values to scrub and, for each new
  // record, the "crash:state" event and an upload pass. Taken back when App
  // goes (the reporter outlives it).
  void hookReporter();
  // The end of start-up, also after a failed start.
  void startBackground();
  // Waits for a running upload pass (tests and the end of the process).
  void waitUploads();

  // ---- updates (update_glue.cpp) ----
  // The install gate: apply batches and auto sends hold it shared; an
  // install only tries it alone.
  base::Result<installGate::release> beginApply();
  std::pair<installGate::release, bool> holdInstall();
  // Makes the updater (not for a local profile) and starts its loop with the
  // saved automatic-check choice.
  void startUpdates();
  // The updater, or "the updater is not running".
  base::Result<std::shared_ptr<update::Updater>> updater();
  // After the window loop: installs a staged update or relaunches, unless a
  // call is still running 100 ms on.
  void afterExit();
  update::State GetUpdateState();
  base::Result<update::State> CheckForUpdates();
  base::Result<update::State> SetAutoUpdateCheck(bool on);
  base::Status RestartToUpdate();
  base::Status RunTerminalUpdate();
  base::Status OpenReleasePage();

  // ---- auto mode (auto_bindings.cpp) ----
  base::Result<pipeline::AutoStatus> GetAutoStatus();
  base::Result<pipeline::AutoStatus> AcceptAutoAuthorization(std::string version);
  // Always the user's own pause, whatever the page asks.
  base::Result<pipeline::AutoStatus> PauseAuto();
  base::Result<pipeline::AutoStatus> ResumeAuto();
  base::Result<std::vector<pipeline::YourselfJob>> ApplyYourselfJobs();
  void bindAuto(shell::Bindings& b);
  // Called before a sign-out and after an account deletion: pauses auto
  // mode for "signed_out" (which forgets the consent). Failures are logged.
  void pauseAutoSignedOut();
  // Called after a sign-in: pauses auto mode when another account gave the
  // consent. Failures are logged.
  void checkAutoAccount();
  // One desktop notification "auto-mode"; nothing before the window
  // started. The first call sets notifications up for the process.
  void notify(std::string_view title, std::string_view body);

  // ---- account and sign-in ----
  base::Result<Account> GetAccount();
  base::Result<Account> SaveAccount(AccountInput in);
  base::Result<Account> SignIn();
  base::Status CancelSignIn();
  // Puts the waiting sign-in's address (the one no browser could open) on
  // the clipboard.
  base::Status CopySignInAddress();
  base::Result<Account> SignOut();
  base::Result<std::string> TestAccount();
  // The signed-in user's id, "token" for a static token, else empty.
  std::string accountUser();
  // The backend base address the client talks to.
  std::string backendURL();
  using AccountStep = std::function<base::Status(const base::Context&, const api::Client&)>;
  base::Status accountCall(const AccountStep& step);

  // ---- profile sync (sync_bindings.cpp) ----
  base::Result<SyncStatus> GetSyncStatus();
  base::Result<SyncResult> ReconcileProfile();
  base::Result<SyncResult> SyncProfileNow();
  base::Result<SyncResult> ResolveProfileConflict(std::string keep);
  base::Result<SyncResult> ResolveOtherProfile(std::string choice);
  base::Result<SyncResult> MergeProfiles();
  base::Result<SyncResult> UndoProfileReplace();
  base::Result<SyncStatus> SetProfileSync(bool on);
  base::Result<SyncStatus> DeleteSyncedProfile();
  void bindSync(shell::Bindings& b);
  // Starts the sync thread once, with the run context.
  void startProfileSync(const base::Context& ctx);
  // Asks the sync thread for a step soon; never waits, nothing before the
  // thread started.
  void kickSync();
  // ---- applying (apply_bindings.cpp) ----
  // A batch of dry runs or submits, holding the install gate shared for the
  // whole batch. A submit sends a job only with the digest of the review
  // the user confirmed for it (`confirmed`, by job id; none: nothing sent).
  base::Result<std::vector<store::ApplyRun>> ApplyJobs(std::vector<std::string> ids, std::string mode,
                                                       std::map<std::string, std::string> confirmed = {});
  base::Status CancelApply();
  base::Result<std::vector<store::Application>> ListApplications();
  void bindApply(shell::Bindings& b);
  // Apply batches hold it shared; installing an update takes it alone.
  app::installGate& installs() { return installs_; }

  // ---- platform integrations (integrations_wiring.cpp) ----
  // The manager's configuration from the build's settings, the data folder
  // and the account; a failure means none can be made.
  base::Result<integrations::Config> platformIntegrationConfig();
  // The manager, or the reduced one with the full one's failure, or none
  // with the failure.
  struct platformManager {
    std::shared_ptr<integrations::Manager> manager;
    std::optional<base::Error> err;
  };
  platformManager newPlatformIntegrationManager();
  // A default package address moved to the configured backend.
  std::string recipeURL(std::string_view address);
  // The manager made at start-up (the reduced one after a failure, which is
  // kept beside it); none before start-up.
  platformManager platformIntegrations();
  // The account as the package downloads see it.
  struct credentialView {
    std::string base, token;
    std::shared_ptr<auth::Session> session;
    bool hasClient = false;
  };
  credentialView credentials();
  // ---- adapter runtime and platform integrations (platform_glue.cpp) ----
  // Every answer carries the view, so the screen can show the state after
  // a failure too.
  struct platformAnswer {
    PlatformIntegrations view;
    std::optional<base::Error> err;
  };
  platformAnswer GetPlatformIntegrations();
  platformAnswer CheckPlatformIntegrationUpdates();
  platformAnswer UpdatePlatformIntegration(std::string id, std::string digest, std::string policy);
  platformAnswer RetryPlatformIntegration(std::string id);
  platformAnswer UpdateAllPlatformIntegrations();
  platformAnswer SetPlatformIntegrationAutoUpdate(bool on);
  platformAnswer SetPlatformIntegrationBeta(bool on);
  platformAnswer ResetPlatformIntegrationCache();
  // The runtime's manager, handed the one start-up made.
  platformRuntime::obtained platformNow();
  PlatformIntegrations platformView();
  platformAnswer platformIntegrationAction(
      const std::function<integrations::Outcome(integrations::Manager&, const base::Context&)>& action);
  // Starts the background catalog checks once per process (with a manager
  // that has updates on).
  void startPlatformIntegrationChecks();
  // Downloads the built-in form recipes not yet on this computer, on a
  // thread of its own inside the call gate; returns at once.
  void fetchRecipes();
  void bindPlatformIntegrations(shell::Bindings& b);
  std::shared_ptr<platformRuntime> platformAdapters() { return runtime_; }

  // ---- plain sign-in windows (handoff_glue.cpp) ----
  // Starts a plain sign-in window for "apply" or "linkedin" on a task of its
  // own and returns at once; "google:handoff" tells the rest.
  base::Status SignInPlain(std::string profile, std::string address);
  base::Status ConnectGoogle();
  base::Status SignInGupy();
  base::Status SignInSolides();
  // The user is signed in (cancelled false) or gives up. Not gated: it
  // works during shutdown.
  base::Status FinishSignInWindow(std::string profile, bool cancelled);
  // The engine's callback for a guarded page that heads for a sign-in.
  void headedSignIn(const std::string& address);
  // A hand-off run on the calling thread, to its end: the end of ctx (the
  // caller's stop, or shutdown) closes its window and is its error.
  base::Status signInWindow(const base::Context& ctx, std::string profile, std::string address);
  // Ends every hand-off and waits up to 10 s for them.
  void closeSignInWindows();
  // Whether the LinkedIn profile folder holds a LinkedIn sign-in.
  base::Result<bool> LinkedInSignedIn();
  // What the apply browser knows of the Google sign-in.
  app::GoogleConnection GoogleConnection();
  void bindSignIns(shell::Bindings& b);

  // ---- the live batch in tabs (live_bindings.cpp, live_propagation.cpp) ----
  // Tab mode: the view's session, the apply browser headless at its size.
  base::Result<livebrowser::Session> LiveConnect(int64_t width, int64_t height, double ratio);
  // Admits jobs into the live batch, beginning one when none runs.
  base::Result<livebrowser::LiveAdmission> LiveRun(std::vector<std::string> ids);
  base::Status LiveActivate(std::string id);
  // Also called when a job is erased or leaves the tracker.
  base::Status LiveCloseTab(std::string id);
  base::Status LiveRerun(std::string id);
  // Undoes a carried answer: the whole batch (empty job and ref), one tab
  // (empty ref) or one field.
  base::Status LiveUndoPropagated(std::string batch, std::string jobID, std::string ref);
  base::Status LiveUpdatePropagated(std::string batch);
  void bindLive(shell::Bindings& b);
  // Working a kept live page (live_tab_bindings.cpp): the hooks of the
  // view's page work, and its bindings.
  void wireLiveTabs(liveView& v);
  void bindLiveTabs(shell::Bindings& b);
  // A live binding's admission: the call gate passed and the view there.
  // The call counts as running while the pass lives.
  struct liveAccess {
    std::shared_ptr<liveView> view;
    gatePass pass;
  };
  base::Result<liveAccess> liveApplier();
  // The live view made with the applier; none before the pipeline started.
  std::shared_ptr<liveView> liveNow();
  // The pipeline's live batch, through the call gate.
  base::Result<std::shared_ptr<pipeline::LiveBatch>> beginLiveBatch();
  // Gives a new scheduler its answer carrier and the hooks that feed it.
  void wirePropagation(liveView& v, livebrowser::liveScheduler& s);
  // Starts carrying an answer the user asked to remember in the run's tab
  // to the batch's other tabs; the batch id ("" when nothing is carried).
  std::string propagateAnswer(const liveRun& run, const apply::LearnedAnswer& answer);
  // The current live batch's carrier, with the call's admission.
  struct propagatorAccess {
    std::shared_ptr<livebrowser::Propagator> prop;
    liveAccess access;
  };
  base::Result<propagatorAccess> propagator();
  // The run context, else a background one.
  base::Context liveRunCtx();
  // ---- LinkedIn assist mode (linkedin_assist_bindings.cpp) ----
  // The payload; emits nothing.
  base::Result<LinkedInAssist> GetLinkedInAssist();
  // Cancels the running step, if any; never fails, not gated.
  base::Status StopLinkedInAssist();
  // Forgets a finished step and acknowledges the pause.
  base::Result<LinkedInAssist> ClearLinkedInAssist();
  // Opens the draft's recruiter with its invitation note, under the caps.
  base::Result<LinkedInAssist> OpenOutreachAssist(int64_t draft_id);
  // The monthly note budget, 0 to 500.
  base::Result<LinkedInAssist> SetLinkedInNoteBudget(int64_t notes);
  // Opens the draft's recruiter with an invitation without a note.
  base::Result<LinkedInAssist> OpenOutreachInviteBare(int64_t draft_id);
  void bindLinkedInAssist(shell::Bindings& b);
  // The assist-mode operations other LinkedIn features build on (see
  // linkedin_assist.h); startAssist is refused before the store is open.
  base::Result<std::shared_ptr<app::assistDriver>> assistDriver();
  base::Status startAssist(AssistStep step, assistWork work, std::vector<assistCheck> checks,
                           linkedin::Task task);
  base::Result<LinkedInAssist> assistState();
  base::Result<LinkedInAssist> emitAssist();
  base::Status releaseLinkedInWindow();
  // Stops assist mode for good (called by shutdown).
  void shutdownLinkedInAssist();
  // ---- LinkedIn profile items (linkedin_items.cpp) ----
  // Prepares the item of this kind from the profile and starts its assist
  // step; the user saves it on LinkedIn. Refused while an unacknowledged
  // warning pause holds, before the profile is read.
  base::Result<LinkedInAssist> FillLinkedInProfileItem(std::string kind, ProfileItemInput input);
  // The keys of the items done, by the time they were recorded, then key.
  base::Result<std::vector<std::string>> ProfileItemsDone();
  void bindLinkedInItems(shell::Bindings& b);
  // ---- the background LinkedIn session (linkedin_background.cpp,
  // linkedin_bindings.cpp) ----
  base::Result<LinkedInBackground> GetLinkedInBackground();
  base::Result<LinkedInBackground> SetLinkedInShowWindow(bool show);
  // The number of diagnostics put on the clipboard.
  base::Result<int64_t> CopyLinkedInDiagnostics();
  void bindLinkedInBackground(shell::Bindings& b);
  // Hands the show-window choice to the LinkedIn package.
  void applyLinkedInPrefs();
  // The stored sign-in need, none without one.
  base::Result<std::optional<linkedInSignIn>> signInNeeded();
  // Records a need (a failure is logged) and emits the state.
  void saveSignInNeeded(std::string_view reason);
  // An error while an unacknowledged warning pause holds.
  base::Status readsPaused(const base::Time& now);
  base::Result<LinkedInBackground> backgroundState();
  // Emits "linkedin:background"; nothing when the state cannot be read.
  void emitBackground();
  // Keeps one page diagnostic in the data folder's "diagnostics" (a
  // failure is logged); the caller emits the state afterwards.
  void saveDiagnostic(const std::optional<linkedin::Diagnostic>& d);
  // LinkedIn is known to be signed in on this computer.
  bool linkedInHere();
  // The store shows LinkedIn was used here (a statistics snapshot, a
  // background read that worked, a LinkedIn profile layer).
  bool usedLinkedIn();
  // No sign-in need, sign-in record, worked read, LinkedIn import or
  // LinkedIn session cookie: LinkedIn was never connected here.
  bool linkedInNeverConnected();
  // A LinkedIn session worked: remembered, and a stored need cleared.
  base::Status linkedInWorked();
  // The text on the system clipboard: the CopyText option, else the
  // test hook in liAssist, else the window's; "no clipboard before
  // startup" before the window exists.
  base::Status copyToClipboard(std::string_view text);
  // The folders of the LinkedIn browser profile and of the diagnostics.
  std::string linkedInDir() const;
  std::string diagnosticsDir() const;
  linkedInAssist liAssist;
  // ---- the in-app LinkedIn view (linkedin_view_glue.cpp) ----
  // Made once the store is open (never after a failed open); closed at
  // shutdown once the sign-in windows have ended.
  void startLinkedInLive();
  void stopLinkedInLive();
  // The view's state; without a view LinkedIn runs in its own window.
  LinkedInLive GetLinkedInLive();
  base::Result<livebrowser::Session> LinkedInLiveConnect(int64_t width, int64_t height, double scale);
  base::Status LinkedInLiveResize(int64_t width, int64_t height, double scale);
  base::Status LinkedInLiveClose();
  // LinkedIn work moves to its own browser window for the rest of the run.
  base::Status LinkedInUseWindow();
  void bindLinkedInLive(shell::Bindings& b);
  std::shared_ptr<linkedInLive> linkedInView();
  // ---- background LinkedIn reads, sign-in again and the LinkedIn numbers
  // (linkedin_background_reads.cpp, linkedin_stats_bindings.cpp) ----
  // Opens the LinkedIn sign-in, waits up to 5 minutes for the user and
  // clears the stored need when it worked; a cancelled wait is no failure.
  base::Result<LinkedInBackground> LinkedInSignInAgain();
  base::Result<AcceptanceCheck> CheckAcceptances();
  base::Result<store::OutreachStats> GetOutreachStats();
  base::Result<LinkedInStats> GetLinkedInStats();
  // A fresh read of the analytics page saved as a new snapshot.
  base::Result<LinkedInStats> RefreshLinkedInStats();
  // The fresh read at most once a day, when nothing speaks against it;
  // otherwise the stored view.
  base::Result<LinkedInStats> MaybeRefreshLinkedInStats();
  void bindLinkedInStats(shell::Bindings& b);
  // The one background reader, made on first use over the assistant.
  base::Result<std::shared_ptr<app::backgroundReader>> backgroundReader();
  // The frame of every background read: the gate, the import lock only
  // tried, the pause, the stored need, a bounded deadline, the stop
  // classified, a success recorded. `out` holds the read's result (also a
  // needs-you stop's partial one) or the empty one.
  template <class T>
  base::Status withBackground(T& out,
                              const std::function<base::Status(const base::Context&, app::backgroundReader&, T&)>& read);
  // Turns a LinkedIn stop into the stored need or the warning pause and its
  // one-language message; any other error comes back unchanged, not
  // stopped.
  std::pair<bool, base::Error> linkedInStopped(const base::Error& err);
  // One LinkedIn sign-in on the LinkedIn profile folder (5 minutes' wait).
  base::Status signInFn(const base::Context& ctx);
  // The cancel function of the running LinkedIn work, called by the
  // user's stop of it.
  void setCancelLinkedIn(base::CancelFunc cancel);
  void cancelLinkedIn();
  // The stored statistics view (empty missing keys and note).
  base::Result<LinkedInStats> linkedInStats();
  // Saves one snapshot of the numbers and gives the stored view.
  base::Result<LinkedInStats> saveStats(const linkedin::Stats& numbers);
  // Whether this call may run the automatic read (at most once a day).
  bool claimStatsAttempt(const base::Time& now);
  // How long one background read may take (tests shorten it).
  base::Duration backgroundDeadline = 3 * base::Minute;

  // ---- live drafts, save for later and sending (live_send_bindings.cpp) ----
  // Stores the whole form of the job's tab with what it still misses and
  // marks the tab "saved".
  base::Status LiveSaveForLater(std::string jobID);
  // Sends the job's tab when it still shows what the panel showed (`shown`,
  // the gate's digest); no error means sent and confirmed.
  base::Status LiveSubmit(std::string jobID, std::string shown);
  // Whether the job's tab may send now, and why not (a reason code and the
  // fields that hold it back).
  liveGate liveSendGate(const std::string& jobID);
  // Stores one field's value (and a file field's choice) as the job's draft;
  // a failure is silent.
  void saveDraft(const std::string& ref, const std::string& value, const std::string& fileChoice,
                 const liveRun& run);
  // Saves the tab's page (not for later): the answers learned.
  base::Result<std::vector<apply::LearnedAnswer>> captureLiveAnswers(const std::string& tabID);
  // Stores the tab's page before it closes or leaves the window; the
  // expected refusals of a busy or gone tab are not logged.
  void captureDrafts(const std::string& tabID);
  void bindLiveSend(shell::Bindings& b);

  // Registers every binding with the window shell.
  void Bind(shell::Bindings& b);

  // ---- for the shell and tests ----
  std::string dataDir() const;
  std::string filesDir() const;
  bool started() const;
  // Sends "app:started" once start-up has ended, with {"error": ""} or the
  // start-up error every gated call now answers with.
  void emitStarted();

 private:
  struct view {
    std::optional<base::Error> initErr;
    std::optional<base::Error> pipeErr;
    store::Store* store = nullptr;
    pipeline::Service* svc = nullptr;
    base::Context runCtx;
  };
  view snapshot() const;
  base::Status startPipeline();
  // Installs the built-in recipes and makes the integration manager.
  void startIntegrations();
  platformManager platform_;  // under mu_
  // Shared: the pipeline's predicates and the applier may outlive App.
  std::shared_ptr<platformRuntime> runtime_ = std::make_shared<platformRuntime>();
  platformLoopGuard platformLoop_;
  // One hand-off of a claimed profile, to its end. afterRun: a run that met
  // the sign-in asked for it, so "apply" waits for that run to let go of
  // the browser instead of being refused. signedIn gets what the program's
  // own check of the window's session found, where it has one.
  base::Status runGoogleHandoff(const base::Context& ctx, const std::string& profile, const std::string& address,
                                const std::shared_ptr<finishSignal>& finish, bool afterRun,
                                std::optional<bool>& signedIn);
  // runGoogleHandoff at the page for the caller's address (signInURLFor),
  // its end event and the end of the claim; an unexpected failure is
  // recorded and ends it as failed.
  base::Status runClaimedHandoff(const base::Context& ctx, const std::string& profile, const std::string& address,
                                 const std::shared_ptr<finishSignal>& finish, bool afterRun);
  // SignInPlain, for the user (afterRun false) or for a running run.
  base::Status startHandoff(const std::string& profile, const std::string& address, bool afterRun);
  // Sends the end of the hand-off (see handoffEnd) and gives what it sent.
  GoogleHandoff emitHandoffEnd(const std::string& profile, const base::Status& result, const handoffOutcome& how);
  base::Result<googleHandoffs::claim> claimHandoff(const std::string& profile);
  // The plain browser: the configured or installed one, else the fetched
  // snapshot.
  chromium::Found plainBrowser();
  // The browser applier over the data folder, its secrets and breakage hook.
  std::shared_ptr<browserApplier> newApplier(const std::string& dir);
  base::Result<profile::Profile> profile(const base::Context& ctx);
  // The backend client; null when none is configured.
  std::shared_ptr<api::Client> backendClient();
  void reportRunError(std::string_view text);

  AppOptions o_;
  callGate calls_;
  app::installGate installs_;

  // Two answer saves never read and write the user's layer at once.
  std::mutex fieldAnswersMu_;
  mutable std::mutex mu_;  // publishes the fields below whole
  std::shared_ptr<WindowPort> window_;
  std::optional<base::Error> initErr_;
  std::optional<base::Error> pipeErr_;
  // Shared with the thread that stops the service's background work, which
  // may outlive shutdown's waits and App itself.
  std::shared_ptr<store::Store> store_;
  // The backend-facing services the pipeline points at; outlives svc_.
  std::shared_ptr<pipeline::backendWiring> wiring_;
  std::unique_ptr<onboarding::Service> onboard_;
  // Held by the one LinkedIn suggestion run; only ever tried.
  std::mutex optimizing_;
  std::shared_ptr<pipeline::Service> svc_;
  std::shared_ptr<pipeline::Scheduler> sched_;
  // Fills and sends forms for the pipeline; closed at shutdown once the
  // calls that may use it have ended (or been given up on).
  std::shared_ptr<browserApplier> applier_;
  // The live view of application tabs over the applier; closed at shutdown
  // before it.
  std::shared_ptr<liveView> live_;
  googleHandoffs handoffs_;
  std::shared_ptr<linkedInLive> liLive_;  // under mu_
  std::mutex liCancelMu_;
  base::CancelFunc liCancel_;  // under liCancelMu_
  // The LinkedIn hand-off: frees the LinkedIn profile folder (view closed,
  // host off once idle, gate taken) around the plain window.
  base::Status googleHandoffLinkedIn(const base::Context& ctx, const std::string& address, Handoff h);
  std::string dir_;
  std::string filesDir_;
  base::Context runCtx_ = base::Background();
  base::CancelFunc stopRuns_;
  bool hasRunCtx_ = false;
  bool shutDown_ = false;
  // Shutdown could not close the database: calls or background work were
  // still running inside it.
  bool leftOpen_ = false;
  bool hookedReporter_ = false;
  // How the pipeline's and the reporter's hooks reach App: cleared when App
  // goes, so work that outlives it finds nobody instead of a freed object.
  // Uses may nest (a hook that records a crash report asks for the
  // literals); App's destructor waits until none is left.
  struct link {
    std::mutex mu;
    std::condition_variable cv;
    App* app = nullptr;
    int uses = 0;
  };
  class linkUse {
   public:
    explicit linkUse(const std::shared_ptr<link>& l) : l_(l) {
      std::lock_guard lock(l_->mu);
      app_ = l_->app;
      if (app_ != nullptr) ++l_->uses;
    }
    ~linkUse() {
      if (app_ == nullptr) return;
      std::lock_guard lock(l_->mu);
      if (--l_->uses == 0) l_->cv.notify_all();
    }
    linkUse(const linkUse&) = delete;
    linkUse& operator=(const linkUse&) = delete;
    // Null once App is going.
    App* app() const { return app_; }

   private:
    std::shared_ptr<link> l_;
    App* app_ = nullptr;
  };
  std::shared_ptr<link> link_;

  // The account from account.json and the environment. The saved sign-in is
  // read later (readSavedSignIn, or the session's first use): a keyring
  // takes some 30 ms to answer, which the window need not wait for.
  void initAccount();
  // Reads the saved sign-in now unless something already has (start-up, on
  // its own thread, once the store and the job pipeline have started).
  void readSavedSignIn();
  // The base address, token and source for account.json's address and key
  // (a release build ignores both).
  struct resolvedAccount {
    std::string base, token, source;
  };
  resolvedAccount resolveAccount(std::string_view file_address, std::string_view file_key) const;
  // account.json's address and key (none without a settings folder).
  base::Result<api::AccountSettings> accountFile();
  // Points the backend client (and, for a new address, the session) at the
  // address and key; accMu_ held.
  void applyAccount(const std::string& address, const std::string& key);
  keyring::Keyring& keychain();
  std::string keyringService() const;
  Account accountView();
  base::Result<std::shared_ptr<auth::Session>> currentSession();
  base::Context callCtx();
  std::mutex accMu_;
  std::string accountPath_;  // account.json; empty without a settings folder
  std::optional<base::Error> accountPathErr_;
  // What went wrong reading account.json and the saved sign-in at start,
  // logged together once the sign-in has been read. Shared with the
  // session's load callback, which may run on any thread.
  struct accountErrors {
    std::mutex mu;
    std::vector<base::Error> errs;
  };
  std::shared_ptr<accountErrors> startErrs_ = std::make_shared<accountErrors>();
  std::shared_ptr<keyring::Keyring> keychain_;
  std::shared_ptr<http::Client> web_;
  std::shared_ptr<api::Client> api_;
  std::shared_ptr<auth::Session> session_;
  std::shared_ptr<auth::Store> signStore_;
  std::string token_, tokenSource_, base_;
  std::mutex signMu_;
  base::CancelFunc cancelSig_;
  std::string signURL_;  // under signMu_: the address shown for a browser that did not open

  // The pipeline service and the context its calls from the shell run with
  // (the run context, else a background one); no service before a
  // successful start.
  std::pair<std::shared_ptr<pipeline::Service>, base::Context> service();
  std::once_flag notesOnce_;
  std::atomic<bool> notesOn_{false};

  std::shared_ptr<update::Updater> newUpdater();
  void bindUpdates(shell::Bindings& b);
  // Sets restarting under the gate held alone, or refuses while a batch or
  // an install holds it.
  base::Status takeRestart();
  void quitWindow();
  std::atomic<bool> restart_{false};  // the user asked to restart into the update
  // Goes before everything its threads call back into (the window, the
  // install gate and the options are declared above).
  std::shared_ptr<update::Updater> upd_;  // under mu_

  void uploadOnce(bool once);
  // The upload worker: one pass at a time; "again" folds requests made
  // during a pass into one more pass, and "once" makes the next pass one the
  // user asked for.
  std::mutex upMu_;
  bool upRunning_ = false;
  bool upAgain_ = false;
  bool upOnce_ = false;
  bool upDisabled_ = false;
  std::string upLastError_;
  std::thread uploader_;
  // Callers of waitUploads joining a worker they took out of uploader_; the
  // others wait on upJoined_ until it is 0, so each returns after the pass.
  int upJoining_ = 0;
  std::condition_variable upJoined_;

  syncIdentity identity();
  std::unique_ptr<profileSync> newSync();
  // The profile sync record; made with App, its thread started at the end
  // of start-up. Stopped first when App goes.
  std::unique_ptr<profileSync> sync_;
  // The assist-mode state; made with App, its step threads joined when App
  // goes.
  std::unique_ptr<assistRunner> liAssist_;
  std::unique_ptr<assistRunner> newLinkedInAssist();
  // Hands a page diagnostic of the assistant to where diagnostics are kept.
  void saveAssistDiagnostic(const linkedin::Diagnostic& d);

  // The LinkedIn window reads with the open-next walk's memory; made with
  // App.
  std::shared_ptr<windowReads> newLinkedInReads();
  std::shared_ptr<windowReads> liReads_ = newLinkedInReads();
};

// ---- implementation ----
template <class T>
base::Result<T> App::call(const Body<T>& body) {
  view v = snapshot();
  if (v.initErr) return base::Fail(*v.initErr);
  if (v.store == nullptr) return base::Fail(errStillStarting());
  if (v.pipeErr) return base::Fail(*v.pipeErr);
  if (v.svc == nullptr) return base::Fail(errStillStarting());
  if (!calls_.enter()) return base::Fail(errShuttingDown());
  // The crash record is written while the call still counts as running, so
  // a shutdown waiting for calls also waits for it.
  gatePass pass(&calls_);
  try {
    return body(v.runCtx, *v.svc);
  } catch (...) {
    return base::Fail(panicked("binding"));
  }
}

template <class T>
base::Result<T> App::assist(const std::function<base::Result<T>(const base::Context&)>& task) {
  view v = snapshot();
  if (v.initErr) return base::Fail(*v.initErr);
  if (v.store == nullptr) return base::Fail(errStillStarting());
  if (backendClient() == nullptr) {
    return base::Fail(base::Error::New("backend client is not configured"));
  }
  if (!calls_.enter()) return base::Fail(errShuttingDown());
  // Left after the crash record, so shutdown waits for that too.
  gatePass pass(&calls_);
  try {
    return task(v.runCtx);
  } catch (...) {
    return base::Fail(panicked("binding"));
  }
}

template <class T>
base::Result<T> App::entered(const std::function<base::Result<T>(store::Store&)>& fn) {
  TRY_ASSIGN(gatePass pass, enter());
  view v = snapshot();
  try {
    return fn(*v.store);
  } catch (...) {
    return base::Fail(panicked("binding"));
  }
}

}  // namespace kestrova::app

namespace kestrova::app {
// The program's own version.
std::string_view appVersion();
// The update manifest's address: KESTROVA_UPDATE_URL when set, else the
// address fixed in the build, else the built-in backend address with
// "/downloads/latest.json" (the user's own backend setting does not move it).
std::string manifestURL(const Getenv& env);
// The build's update key (standard base64 of 32 bytes) as 32 raw bytes;
// empty when the build
// carries none or it does not decode (logged "update key: %v").
std::string updatePublicKeyFor();
std::string updatePublicKeyFor(std::string_view built_in);
// The maker's hosts that serve recipe packages: the product's web host and
// the maker's older one, which reaches the same backend.
struct makerHosts {
  std::string web;
  std::string older;
};
// The build's: the web host fixed in the build, else the catalog address's
// host; the older host fixed in the build, else none.
makerHosts recipeMakerHosts();
// The address belongs to the backend: same scheme, and the same host (port
// as written, case ignored) or one the backend is also reached under.
bool forBackend(std::string_view address, std::string_view base, const makerHosts& hosts);
// A default package address ("/adapters/<id>/<version>/recipe.json" on one
// of the maker's hosts) on the backend's https host and path prefix;
// anything else unchanged.
std::string recipeURLFor(std::string_view address, std::string_view base, const makerHosts& hosts);
// A retry of one integration checks the catalog again when the catalog as
// a whole, or that integration, has expired or its policy changed; any
// other retry updates it.
bool retryChecks(const integrations::IntegrationState& st, std::string_view id);
// A sign-in failure as the package downloads read it: signed out means the
// sign-in refusal beside the reason; a backend status becomes a download
// status under "account server: ".
base::Error recipeCredentialError(const base::Error& err);
// Makes the window shell's fatal lines crash reports of the default
// reporter before the shell ends the process.
void installShellFatalReporter();
// A path lies inside a folder: folder + "/" is its prefix and no component
// of the rest is empty, "." or "..".
bool pathInside(std::string_view path, std::string_view folder);
// The checks of OpenPath: the resolved path of a regular .pdf, .docx, .png,
// .txt or .md file inside the allowed folder, links resolved.
base::Result<std::string> fileInside(std::string_view path, const std::string& allowed);
}  // namespace kestrova::app
