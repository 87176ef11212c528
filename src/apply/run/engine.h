#pragma once
// The form engine: one application form filled in one guarded tab of the
// apply browser. A run chooses the site adapter, opens a fresh tab, installs
// the send guard before the first document loads, navigates to the
// application address, lets the adapter fill (and in submit mode send) the
// form, completes the adapter's result with the run's identity, timing,
// screenshot and blocked requests, and then keeps the tab for review or
// closes it.
//
// What varies per run (progress, the before-submit gate, the live-view
// pointer, the tab hook) travels in the run's context, put there with the
// With* setters; an absent hook does nothing.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apply/fields/file_attach.h"
#include "apply/guard/guard.h"
#include "apply/guard/run_state.h"
#include "apply/page/pointer.h"
#include "apply/page/run_context.h"
#include "apply/run/adapters.h"
#include "apply/run/form_run.h"
#include "apply/run/kept.h"
#include "apply/run/wizard.h"
#include "apply/step/filler.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// Run hooks carried in the context (the pace and the progress hook are in
// run_context.h).
using TabHook = std::function<void(const std::string& jobID, const cdp::Page& tab)>;
using SubmitGate = std::function<base::Status()>;

base::Context WithTabHook(const base::Context& ctx, TabHook fn);
base::Context WithSubmitGate(const base::Context& ctx, SubmitGate gate);
// The context's submit gate, or an empty function.
SubmitGate submitGateOf(const base::Context& ctx);
// The check that the form is the review the user confirmed, which a send
// runs as soon as its fill is done, before it looks at anything else (the
// submit gate runs it again right before the click).
base::Context WithFormCheck(const base::Context& ctx, SubmitGate check);
// The context's form check, or an empty function.
SubmitGate formCheckOf(const base::Context& ctx);
bool hasPointer(const base::Context& ctx);
// The cause that ended ctx is (or wraps) ErrTabCrashed.
bool pageCrashed(const base::Context& ctx);

struct SnapshotField;
struct KeptEdit;
class FormMapCache;

class Engine {
 public:
  Engine(cdp::Browser browser, adapterList adapters);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  apply::Pace Pace;
  // Limit of one run; zero or less: none.
  base::Duration Timeout;
  // A successful dry run keeps its tab open for review.
  bool KeepDryRunOpen = false;
  // Also let the adapter's upload endpoints (résumé parsing) through.
  bool AllowResumeParsing = false;
  // Called with the tab after the adapter's fill.
  std::function<void(const cdp::Page& tab)> Inspect;
  // Called once the guard is installed, before navigation.
  TabHook OnTab;
  // The browser runs headless inside the live view.
  bool Embedded = false;
  // Given to the guard of a non-embedded engine: called with the address of
  // a blocked site sign-in page.
  netGuard::signInFunc OnSignIn;
  // Language of texts the engine puts on pages; empty: the interface's.
  std::string Lang;
  // Several review tabs may stay open at once, one per job.
  bool KeepMany = false;
  // Called with the job's id, on a thread of its own, when a kept review
  // tab went away without the engine closing it (the user closed it in the
  // browser): the engine no longer holds it.
  std::function<void(const std::string& jobID)> OnKeptClosed;
  // The AI form maps every run of this engine shares; absent: none cached.
  std::shared_ptr<FormMapCache> FormMaps;
  // Where Greenhouse's own application pages are (a setting; tests point
  // it at loopback).
  std::string GreenhouseBoards{kGreenhouseBoards};
  // How long a run may take to reach its application form (the recipe's
  // roots and openers, then the generic finder, each up to this long).
  base::Duration ReachWait = kReachWait;
  // How long a kept tab's page may take to show a file attached to it.
  base::Duration AttachWait = kAttachWait;
  // How often a run lists a settling step's controls (the page has settled
  // once three listings in a row find as many), and how often it reads a
  // step's page after pressing its next control (it has moved on once two
  // reads in a row show the same changed page).
  base::Duration SettlePoll = kSettlePoll;
  base::Duration StepPoll = kWizardStepPoll;
  // How long a step change may take when the adapter's wizard names no
  // limit of its own.
  base::Duration StepTimeout = kDefaultStepTimeout;
  // How long a wizard step after the first may take to settle before it
  // is filled (a step that lists no fields waits it out).
  base::Duration LaterSettle = kLaterStepSettle;
  // How long a step's validation errors must still show after they first
  // showed before they end the walk.
  base::Duration ErrorsHold = kErrorsHold;
  // Checks before a send that the tab's fields still read as the reviewed
  // drafts (checkDrafts unless replaced); without one, a submit asked to
  // compare drafts is refused rather than sent unchecked.
  std::function<base::Status(const base::Context& ctx, const cdp::Page& tab, const std::vector<Draft>& drafts)>
      checkSnapshot;
  // Reads the form of a send before its click, as it stands, and compares
  // it control by control with the drafts (checkForm unless replaced): the
  // submit gate of a send with drafts to compare or a confirmed plan. `exact`
  // compares text as typed rather than by its words. Without one, such a
  // send is refused rather than sent unchecked.
  std::function<base::Status(const base::Context& ctx, const cdp::Page& tab, const std::vector<Draft>& drafts,
                             bool exact)>
      checkPlan;

  // Runs one application with `adapters`, or the engine's own list when it
  // is empty. The answerer may be null. The result is filled as far as the
  // run got, on every path.
  Filled ApplyWithAdapters(const base::Context& ctx, const jobs::Job& job, const Applicant& applicant,
                           Answerer* answerer, apply::Mode mode, adapterList adapters);
  Filled Apply(const base::Context& ctx, const jobs::Job& job, const Applicant& applicant, Answerer* answerer,
               apply::Mode mode);
  // Which adapter would take the job.
  picked Adapter(const jobs::Job& job) const;

  // Makes sure the job's site has a usable candidate account: for a job
  // whose adapter keeps accounts (Workday's), a dry run without an answerer
  // that signs in, or creates the account, and stops there; any other job
  // needs nothing. `adapters` empty: the engine's own. The context carries
  // the progress hook and the site secrets.
  base::Status SetUpAccountWithAdapters(const base::Context& ctx, adapterList adapters, const jobs::Job& job,
                                        const Applicant& applicant);
  base::Status SetUpAccount(const base::Context& ctx, const jobs::Job& job, const Applicant& applicant);

  // Kept review tabs (kept.cpp). An empty job id names the most recently
  // kept tab where the operation says so.
  std::optional<cdp::Page> Kept() const;
  std::optional<cdp::Page> KeptFor(const std::string& jobID) const;
  // `why` (a kKeptGone* code, or empty) is noted for each job whose tab goes.
  void CloseKept(std::string_view why = {});
  void CloseKeptFor(const std::string& jobID, std::string_view why = {});
  void CloseLoginWall();
  // Why the review tab of the job's stored run `runID` went while this
  // engine kept it (a kKeptGone* code); empty when it did not, or it is not
  // known.
  std::string KeptGoneFor(const std::string& jobID, int64_t runID) const;
  // Every note of a review tab that went, by job (for an owner that outlives
  // the engine).
  std::map<std::string, keptGoneNote> KeptGoneNotes() const;
  // Looks a kept tab up and takes its lock; ErrNoKeptTab when there is none.
  base::Result<keptTab> keptFiller(const base::Context& ctx, const std::string& jobID);
  // Opens a page in a new guarded tab that never sends, kept under the
  // empty job id.
  base::Status OpenGuarded(const base::Context& ctx, const std::string& url);

  // The kept tab's submit controls, when its run knew them; the job id is
  // used as given.
  std::optional<submitControl> SubmitControlFor(const std::string& jobID) const;
  // The job's kept tab could send from where it is: its run left a lift
  // token, submit rules and a guard, and it shows a page of this machine.
  // The job id is used as given, so the empty id finds only an opened page,
  // which never sends.
  bool Sendable(const base::Context& ctx, const std::string& jobID) const;
  // Sends the job's kept tab from where it is (submit_kept.cpp), only while
  // it shows a page of this machine, its run left the means to send, and
  // every required field shows a value; `gate` (may be empty) is asked
  // before the click. `result` gets the job id, the mode "submit", the
  // page's address, the blank required fields, what the send came to and
  // the guard's blocked record. The job id is used as given.
  base::Status SubmitKept(const base::Context& ctx, const std::string& jobID, SubmitGate gate, Result& result);

  // A user's edit in a kept tab, by element marker (kept_fields.cpp): fill
  // a field with the engine's own filling steps, clear it, attach a file,
  // read fields back. The forms without a job id act on the most recent tab.
  base::Status FillKept(const base::Context& ctx, const std::string& ref, const std::string& value);
  base::Status FillKeptFor(const base::Context& ctx, const std::string& jobID, const std::string& ref,
                           const std::string& value);
  base::Status ClearKeptFor(const base::Context& ctx, const std::string& jobID, const std::string& ref);
  base::Status AttachKept(const base::Context& ctx, const std::string& ref, const std::string& path);
  base::Status AttachKeptFor(const base::Context& ctx, const std::string& jobID, const std::string& ref,
                             const std::string& path);
  base::Result<std::map<std::string, std::string>> KeptValues(const base::Context& ctx,
                                                              const std::vector<std::string>& refs);
  base::Result<std::map<std::string, std::string>> KeptValuesFor(const base::Context& ctx, const std::string& jobID,
                                                                 const std::vector<std::string>& refs);

  // Ties the job's kept tab, the one whose run gave `token` (the run's
  // Result::KeptTab), to the stored run `runID`; false when the job's tab
  // is another run's or none.
  bool BindKept(const std::string& jobID, const std::string& token, int64_t runID);
  // The job's kept tab is the one of the stored run `runID` and the browser
  // still has it.
  bool KeptOpenFor(const base::Context& ctx, const std::string& jobID, int64_t runID) const;
  // Every labelled control of the job's kept form as it stands now
  // (kept_fields.cpp), with the value it holds whoever put it there and a
  // hint of when it was last worked on; nullopt when the job's tab is not
  // the one of the stored run `runID` (another run's, none, or gone). An
  // error when the tab is there but its form cannot be read.
  base::Result<std::optional<std::vector<KeptEdit>>> KeptEditsFor(const base::Context& ctx, const std::string& jobID,
                                                                  int64_t runID);

  // The fields of the job's kept tab as the page shows them (drafts.cpp).
  base::Result<std::vector<SnapshotField>> KeptSnapshot(const base::Context& ctx, const std::string& jobID);
  // The labels of the kept tab's required fields that show no value.
  base::Result<std::vector<std::string>> KeptUnfilled(const base::Context& ctx, const std::string& jobID);
  // The page still reads as the drafts: ErrSnapshotMismatch otherwise, also
  // (wrapped) when it cannot be read. The run state comes from the context.
  base::Status checkDrafts(const base::Context& ctx, const cdp::Page& page, const std::vector<Draft>& drafts) const;
  // The form as it stands, read in an isolated world of its own (no page
  // script changes what it sees), differs from the drafts in no control:
  // FormDiffers (wrapping ErrFormDiffers) naming each difference otherwise,
  // ErrSnapshotMismatch (wrapped) when it cannot be read. When it matches,
  // the run's send guard is given what each named control posts, to hold
  // the submit's request against (engine_plan.cpp).
  base::Status checkForm(const base::Context& ctx, const cdp::Page& page, const std::vector<Draft>& drafts,
                         bool exact) const;

  const cdp::Browser& browser() const { return browser_; }

 private:
  friend class runEnd;
  base::Duration timeoutFor(const apply::Adapter& a) const;
  std::vector<pattern> uploads(const apply::Adapter& a) const;
  // Gives the token that names this keeping of the tab (empty for a page
  // opened without a run).
  std::string keep(const std::string& jobID, const cdp::Page& tab, std::shared_ptr<netGuard> guard, runStatePtr rs);
  // Drops the kept entry when its tab goes without the engine closing it
  // (kept_watch.cpp); endKeptWatch ends that for good, before the engine goes.
  void watchKeptClose(const std::string& jobID, const std::shared_ptr<keptEntry>& e);
  void keptTabGone(const std::string& jobID, const std::weak_ptr<keptEntry>& e);
  void endKeptWatch();
  bool keepLogin(const guarded& g);
  std::shared_ptr<keptEntry> dropKeptLocked(const std::string& jobID, std::string_view why = {});

  cdp::Browser browser_;
  adapterList adapters_;

  mutable std::mutex keptMu;
  std::optional<guarded> kept;
  std::map<std::string, std::shared_ptr<keptEntry>> keptJobs;
  std::vector<std::string> keptOrder;  // oldest first
  destinationTest keptScope;
  std::optional<guarded> login;
  std::shared_ptr<struct keptWatch> keptWatch_;  // under keptMu
  std::map<std::string, keptGoneNote> keptGone_;  // by job, under keptMu
};

// An engine with the default pace, a 300-second limit and nothing kept.
std::unique_ptr<Engine> NewEngine(cdp::Browser browser, adapterList adapters);

}  // namespace kestrova::apply
