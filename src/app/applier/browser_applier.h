#pragma once
// The pipeline's applier on the form engine, and the apply browser it owns:
// one Chromium on the profile folder "apply-profile" of the data folder,
// launched on demand either embedded (no window; its tabs are streamed into
// the app's live view, for a dry run shown there) or headed (a visible
// window: submits, dry runs not shown live, account set-up and site sign-in
// windows), reused across runs, with one engine bound to it. It is always
// driven over the DevTools pipe, never a listening port.
//
// Locks: runMu is the run lock (a live dry run holds it shared, every other
// run, account set-up and sign-in window alone, so the mode never changes
// under a running fill); mu guards the browser and the fields below it.
// runMu is always taken before mu.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/applier/adapter_choice.h"
#include "app/applier/handoff.h"
#include "app/applier/sessions.h"
#include "apply/fields/file_attach.h"
#include "apply/guard/outline.h"
#include "apply/page/pointer.h"
#include "apply/page/run_context.h"
#include "apply/run/engine.h"
#include "apply/step/batch.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/sync.h"
#include "pipeline/apply.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/launcher.h"
#include "platform/cdp/page.h"

namespace kestrova::app {

inline const base::Error ErrShutDown = base::Error::New("apply browser is shut down");
inline const base::Error ErrClickGate = base::Error::New("apply: a submit needs the click gate");
inline const base::Error ErrSubmitOverride =
    base::Error::New("apply: a submit never runs another adapter version than the reviewed one");
inline const base::Error ErrNoRuntime =
    base::Error::New("apply: no adapter updates without the platform runtime");
inline const base::Error ErrLinkedInProfileBusy = base::Error::New("linkedin: the profile is in use");
inline const base::Error ErrPreviewAgain =
    base::Error::New("preview this application again to record its adapter version");

// What is kept of a job's last dry run for its live tab (in memory only;
// the pipeline stores the run itself). The kept page belongs to the engine:
// the record only points at it, so a user of `tab` checks first that the
// engine still keeps that very page for the job. The record shares the
// engine, so a copy stays usable (its calls fail) after a relaunch.
struct liveRun {
  std::string jobID;
  std::shared_ptr<apply::Engine> engine;
  std::optional<cdp::Page> tab;  // the kept review page; none when none was kept
  // The run's fields, then its unfilled fields not already listed.
  std::vector<apply::FieldResult> fields;
  std::string resume;  // the tailored résumé's path the run was given
  std::string letter;  // the cover letter's path
  std::string phase;
  std::string wall;
  profile::Profile profile;
  jobs::Job job;
};

// What the live view of application tabs offers a run; absent, no run is
// shown live.
class liveGlue {
 public:
  virtual ~liveGlue() = default;
  // The live view shows application tabs and has this job armed.
  virtual bool embeddedFor(const std::string& jobID) = 0;
  // The run's context with the live view's hooks, and what to run when the
  // run ends.
  virtual std::pair<base::Context, std::function<void()>> startLive(const base::Context& ctx, apply::Engine& e,
                                                                    const std::string& jobID,
                                                                    const apply::ProgressFunc& progress) = 0;
  // After every dry run, shown live or not (`shown`): the job's live tab is
  // updated. Only a shown run's page is the view's to close.
  virtual void finishLive(const std::shared_ptr<apply::Engine>& e, const std::optional<base::Error>& err,
                          const jobs::Job& job, const pipeline::ApplicantFiles& files, const apply::Result& result,
                          bool shown) = 0;
  // The job's live tab shows an error phase with this text.
  virtual void setError(const std::string& jobID, const std::string& text) = 0;
  // The view of application tabs ends ("closed" at shutdown).
  virtual void end(const std::string& reason) = 0;
};

// How long a closed apply browser has to exit before it is killed.
inline constexpr base::Duration kBrowserExitWait = 5 * base::Second;
// How often an open sign-in page is looked at for the user's sign-in.
inline constexpr base::Duration kSignInPoll = 3 * base::Second;

// Why a review's form is not open in the apply browser although a live tab
// filled it: the live tabs' browser holds it, which shows no window of its
// own, or the form closed with its live tab.
inline constexpr std::string_view kKeptGoneLive = "live_tab";
inline constexpr std::string_view kKeptGoneLiveClosed = "live_tab_closed";

class browserApplier final : public pipeline::Applier, public pipeline::AccountSetter {
 public:
  // On the profile folder; dry-run tabs stay open for review.
  explicit browserApplier(std::string userDataDir);
  ~browserApplier() override;
  browserApplier(const browserApplier&) = delete;
  browserApplier& operator=(const browserApplier&) = delete;

  const std::string userDataDir;
  std::string linkedInDir;
  bool KeepDryRunOpen = true;
  // The headed mode launches without a window too (tests, CI).
  bool Headless = false;
  std::optional<apply::Pace> Pace;
  std::shared_ptr<apply::Secrets> Secrets;
  std::function<void(const apply::Breakage&)> OnBreakage;
  // Called with the job's id when the user closed a kept review tab in the
  // apply browser.
  std::function<void(const std::string& jobID)> OnKeptClosed;
  // The adapter runtime; none: the static set.
  adapterRuntime* Platform = nullptr;
  // The live view's glue; none: nothing is shown live.
  liveGlue* live = nullptr;
  // Called with a page that asks the user to sign in (headed mode only).
  std::function<void(const std::string& url)> onSignIn;
  // Reads the LinkedIn profile folder's sign-in cookies (none without a
  // sign-in), failing with (or wrapping) ErrLinkedInProfileBusy while another
  // user holds that folder; absent, the LinkedIn sign-in is never copied.
  std::function<base::Result<std::vector<browserCookie>>(const base::Context&, const std::string& dir)>
      linkedInCookies;
  // The clock of the seed mark and the Google record (tests fix it).
  std::function<base::Time()> Clock = [] { return base::Now(); };
  // Extra launch switches (name, value; empty value: none), after the
  // mode's own; the shell sets none.
  std::vector<std::pair<std::string, std::string>> ExtraSwitches;
  // How long the running browser has to answer before it counts as dead.
  base::Duration AnswerWait = kAnswerWait;
  // How long a browser asked to close has to exit before it is killed.
  base::Duration ExitWait = kBrowserExitWait;
  // The pause between two looks at an open sign-in page.
  base::Duration SignInPoll = kSignInPoll;
  // How often a run's engine lists a settling step's controls and reads a
  // pressed step's page (the engine's SettlePoll and StepPoll).
  base::Duration SettlePoll = apply::kSettlePoll;
  base::Duration StepPoll = apply::kWizardStepPoll;

  // ---- the pipeline's applier ----
  pipeline::ApplyAttempt Apply(const base::Context& ctx, const jobs::Job& job, const pipeline::ApplicantFiles& files,
                               std::string_view mode) override;
  // The job's kept review tab, named by its dry run's token, belongs to
  // the stored run `runID`.
  void BindKept(const std::string& jobID, const std::string& token, int64_t runID) override;
  // The review tab of the stored run is open in the apply browser, in a
  // window the user sees: a tab the live tabs' browser holds is not.
  bool KeptOpen(const base::Context& ctx, const std::string& jobID, int64_t runID) override;
  // Why the review tab of the stored run went (an apply::kKeptGone* code),
  // also across a relaunch of the apply browser; empty when not known.
  std::string KeptGone(const std::string& jobID, int64_t runID) override;
  // What the user changed by hand in the review tab of the stored run
  // (combo boxes aside: they read back with the text around them); none
  // when that run's tab is not open in the apply browser (as KeptOpen), or
  // its page or the browser is gone.
  base::Result<std::optional<std::vector<pipeline::KeptEdit>>> KeptEdits(const base::Context& ctx,
                                                                          const std::string& jobID,
                                                                          int64_t runID) override;
  // Creates the job site's candidate account without filling the form.
  base::Status SetUpAccount(const base::Context& ctx, const jobs::Job& job,
                            const pipeline::ApplicantFiles& files) override;

  // ---- files a run may attach ----
  // A file the user chose in the program's own file dialog: a run may
  // attach it where the user's reviewed draft chose it.
  void userChoseFile(const std::string& path);
  // Where a run may take a draft's file from besides its résumé and letter:
  // the data folder's documents ("files", the tailored ones inside it) and
  // the files the user chose.
  apply::filePlaces filePlaces();

  // ---- the apply browser ----
  // The engine of a browser running in the mode (true: embedded), started
  // or restarted as needed. The caller holds the run lock. Live runs hold
  // it shared, so one may relaunch the browser while another still fills:
  // each run keeps the engine it was given, whose calls then fail.
  base::Result<std::shared_ptr<apply::Engine>> ensureMode(bool embedded);
  // Shuts the applier down for good; harmless twice.
  void Close();

  // ---- site sign-in windows ----
  // Opens the platform's sign-in page in the apply browser's window, brings
  // it to the front and watches it until the user is signed in.
  base::Status OpenSignIn(const std::string& url);

  // Hands the apply profile to a plain window for a sign-in the driven
  // browser cannot do. While a form is being filled it is refused, unless
  // afterRun: the run filling it met that sign-in and asked for the window,
  // which then opens once the run lets go of the browser (queued, when
  // given, is told once that it waits); the hand-off's cancel ends the wait
  // with no error, the context's end with its error. The caller's hand-off
  // brings the browser and its signals; the apply browser is stopped before
  // it starts, and the sessions kept and Google checked after; seen, when
  // given, gets what that check found.
  base::Status plainGoogle(const base::Context& ctx, const std::string& address, Handoff h, bool afterRun = false,
                           const std::function<void()>& queued = nullptr, plainSignIns* seen = nullptr);

  // ---- sessions kept between runs ----
  // Copies the LinkedIn sign-in into a newly launched apply browser, as
  // often as the seed mark allows. The caller holds the state lock.
  void seedLinkedIn(const cdp::Browser& b);
  // The next launch copies the LinkedIn sign-in again.
  void forgetLinkedInSeed();
  // The apply profile's session cookies on disk last 30 days.
  void keepPlainSessions();
  // After a plain window: whether Google is signed in, through the browser,
  // and what else of the kept sign-ins it found.
  plainSignIns checkGoogle();
  // Google is signed in: recorded, and its sign-in window tidied.
  void googleSignedIn(const cdp::Browser& b);
  app::GoogleConnection GoogleConnection();
  // Whether the apply profile holds a live Google sign-in, and whether that
  // could be told.
  cookieVerdict hasGoogleCookies();
  std::string seedFile() const;
  std::string googleFile() const;

  // ---- live view state (set by the live glue) ----
  void setLive(bool embedded, int64_t width, int64_t height, double dpr, bool multi);
  struct liveModes {
    bool embedded = false;
    bool multi = false;
  };
  liveModes liveMode();
  // The run lock, for the live view's own holds (tab mode takes it alone
  // without waiting; page operations shared).
  base::Gate& runLock() { return runMu; }
  // A copy of the job's live run (empty id: the one recorded last).
  std::optional<liveRun> runFor(const std::string& jobID);
  // Forgets the job's live run and closes the page the engine kept for it.
  void dropLive(const std::string& jobID);

  // ---- for tests ----
  // The switches the next launch in this mode would pass.
  std::vector<std::string> switchesFor(bool embedded);
  pid_t browserPID();
  // The running apply browser (no connection when none runs).
  cdp::Browser current();

 private:
  // The live side of the applier works its live members under mu.
  friend class embeddedRuns;
  friend class tabWork;

  void stopLocked();
  // The jobs whose review tab a stop closed, told to OnKeptClosed once mu
  // is free: their reviews then say the form closed, and why.
  std::vector<std::string> closedByStop;
  void tellClosedByStop();
  base::Result<std::shared_ptr<apply::Engine>> ensureModeLocked(bool embedded);
  adapterSet adapterSetFor(const adapterid::Identity& reviewed, const adapterid::Identity& override_);
  void watchSignIn(cdp::Browser b, siteSession s);
  std::string dataDir() const;
  std::unique_ptr<cdp::Launcher> launcherFor(bool embedded);

  // Writer-preferring: a caller that only tries for a shared hold fails
  // while a run waits to hold it alone, so the run is not held off forever.
  base::Gate runMu;

  std::mutex mu;
  base::Context ctx;
  base::CancelFunc cancel;
  std::unique_ptr<cdp::Launcher> l;
  cdp::Browser browser;
  std::shared_ptr<apply::Engine> engine;
  std::map<std::string, cdp::Page> signIns;
  bool closed = false;
  bool embedded = false;
  bool launchedEmbedded = false;
  int64_t liveWidth = 1280;
  int64_t liveHeight = 800;
  double liveDPR = 1;
  bool multi = false;
  std::map<std::string, liveRun> liveRuns;
  std::string lastLiveID;
  std::function<void()> demoStop;
  std::vector<std::jthread> watchers;
  std::set<std::string> chosenFiles;
  // The notes of review tabs that went with an engine stopped since.
  std::map<std::string, apply::keptGoneNote> goneNotes;
};

// The engine's applicant for the files.
apply::Applicant applicantOf(const pipeline::ApplicantFiles& files);
// The run record completed from the engine's result.
store::ApplyRun runOf(store::ApplyRun run, const apply::Result& r);
// What the run may have done on the site: empty when known to be nothing,
// absent when it cannot be told.
std::optional<std::vector<store::SideEffect>> sideEffectsOf(const apply::Adapter* a,
                                                            const std::optional<base::Error>& err,
                                                            const apply::Result& r);
bool formNeverReached(const apply::Adapter* a, const std::optional<base::Error>& err);
// The controls the engine read back from a kept review tab (the form as
// it stands), as the pipeline takes them.
std::vector<pipeline::KeptEdit> keptEditsOf(const std::vector<apply::KeptEdit>& edits);
// Files a breakage with the process's crash reporter.
void reportBreakage(const apply::Breakage& b);

// The engine's answerers over the pipeline's answer callbacks.
class singleAnswerer : public apply::Answerer {
 public:
  singleAnswerer(pipeline::AnswerFunc answer, const jobs::Job& job, const profile::Profile& p)
      : answer_(std::move(answer)), job_(job), profile_(p) {}
  base::Result<apply::Answer> Answer(const base::Context& ctx, const apply::Question& q) override;

 protected:
  pipeline::AnswerFunc answer_;
  const jobs::Job& job_;
  const profile::Profile& profile_;
};

class batchAnswerer final : public apply::BatchAnswerer {
 public:
  batchAnswerer(pipeline::AnswerFunc answer, pipeline::AnswerQuestionsFunc all, const jobs::Job& job,
                const profile::Profile& p)
      : one_(std::move(answer), job, p), all_(std::move(all)), job_(job), profile_(p) {}
  base::Result<apply::Answer> Answer(const base::Context& ctx, const apply::Question& q) override {
    return one_.Answer(ctx, q);
  }
  base::Result<std::vector<apply::BatchAnswer>> AnswerAll(const base::Context& ctx,
                                                          const std::vector<apply::Question>& questions) override;

 private:
  singleAnswerer one_;
  pipeline::AnswerQuestionsFunc all_;
  const jobs::Job& job_;
  const profile::Profile& profile_;
};

}  // namespace kestrova::app
