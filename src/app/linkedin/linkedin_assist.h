#pragma once
// Assist mode: LinkedIn work done in the user's own LinkedIn window, one
// step at a time. A step opens the right page, fills a profile edit, an
// invitation note or a message, and waits while the user (or, for profile
// edits the user allowed, the program) clicks the final button.
//
// assistRunner is the assist-mode state App keeps: the assistant that
// drives the window (made on first use), the current step and its cancel
// function, and the runner that admits a step, runs it on a thread of its
// own and classifies how it ended. Every change is told to the page as the
// event "linkedin:assist" carrying LinkedInAssist:
//
//   {"step": null | {"kind": "suggestion"|"outreach", "key": "...",
//                    "save": false, "draftId": 0, "phase": "opening",
//                    "active": true, "message": "", "url": "",
//                    "copied": false, "startedAt": "...", "updatedAt": "..."},
//    "suggestionSet": "", "applied": [],
//    "sentToday": 0, "dailyCap": 15, "sentWeek": 0, "weekCap": 80,
//    "minGapSeconds": 45, "nextOpenAt": null | "<time>",
//    "blocked": null | AssistBlock, "windowOpen": false,
//    "saveAllowed": false, "notesMonth": 0, "noteBudget": 5,
//    "notesUsedUp": false}
//
// Step phases while it runs: "opening", then what the assistant reports
// ("launching", "waiting_for_login", "opening", "needs_open", "fallback",
// "waiting", "saving"). Once ended ("active" false): "applied", "sent",
// "already", "blocked", "dismissed", "timed_out", "window_closed",
// "stopped", "error", or a phase a work function gives, with its text in
// "message". The ended step stays in the payload until the next step
// starts or it is cleared.
//
// Starting a step (e.g. an invitation):
//
//   AssistStep step{.Kind = "outreach", .DraftID = id};
//   linkedin::Task task{.Kind = "invite", .Text = note, .ProfileURL = url, .Name = name};
//   TRY(app.startAssist(step, work, {[&] { return admitAndLogOpened(); }}, task));
//
// The checks run again under the state's lock just before the step starts,
// so two openings cannot both pass a gap; a failing check starts nothing
// and emits nothing. The work function sees the Outcome of a step that ran
// to its end and gives the end phase and text; an empty phase leaves the
// classification to endPhase.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/gate.h"
#include "app/linkedin/linkedin_pause.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "linkedin/linkedin.h"
#include "platform/cdp/browser.h"
#include "store/store.h"

namespace kestrova::app {

inline constexpr std::string_view kAssistEvent = "linkedin:assist";
inline constexpr std::string_view kSaveAllowedKey = "linkedin.assist.save_ok";

// The current or last step.
struct AssistStep {
  std::string Kind;  // "suggestion" or "outreach"
  // Profile edits: the suggestion key ("item:" and the item's key for
  // profile items). Outreach: empty for an invitation with a note,
  // "invite_bare" for one without, "message" for a message.
  std::string Key;
  bool Save = false;  // the program clicks Save itself (profile edits only)
  int64_t DraftID = 0;
  std::string Phase;
  bool Active = false;
  std::string Message;  // the text the step ended with; empty while it runs
  std::string URL;      // the page reported with "fallback"
  bool Copied = false;  // at "fallback", the step's text is on the clipboard
  base::Time StartedAt;
  base::Time UpdatedAt;
};
KESTROVA_JSON(AssistStep,
              M("kind", &Self::Kind),
              M("key", &Self::Key),
              M("save", &Self::Save),
              M("draftId", &Self::DraftID),
              M("phase", &Self::Phase),
              M("active", &Self::Active),
              M("message", &Self::Message),
              M("url", &Self::URL),
              M("copied", &Self::Copied),
              M("startedAt", &Self::StartedAt),
              M("updatedAt", &Self::UpdatedAt))

// The assist-mode payload of "linkedin:assist" and of the assist bindings.
struct LinkedInAssist {
  std::optional<AssistStep> Step;
  std::string SuggestionSet;         // empty without stored suggestions
  std::vector<std::string> Applied;  // never null
  int64_t SentToday = 0;
  int64_t DailyCap = 0;
  int64_t SentWeek = 0;
  int64_t WeekCap = 0;
  int64_t MinGapSeconds = 0;
  std::optional<base::Time> NextOpenAt;  // only while the gap still runs
  std::optional<AssistBlock> Blocked;
  bool WindowOpen = false;
  bool SaveAllowed = false;
  int64_t NotesMonth = 0;
  int64_t NoteBudget = 0;
  bool NotesUsedUp = false;
};
KESTROVA_JSON(LinkedInAssist,
              M("step", &Self::Step),
              M("suggestionSet", &Self::SuggestionSet),
              M("applied", &Self::Applied),
              M("sentToday", &Self::SentToday),
              M("dailyCap", &Self::DailyCap),
              M("sentWeek", &Self::SentWeek),
              M("weekCap", &Self::WeekCap),
              M("minGapSeconds", &Self::MinGapSeconds),
              M("nextOpenAt", &Self::NextOpenAt),
              M("blocked", &Self::Blocked),
              M("windowOpen", &Self::WindowOpen),
              M("saveAllowed", &Self::SaveAllowed),
              M("notesMonth", &Self::NotesMonth),
              M("noteBudget", &Self::NoteBudget),
              M("notesUsedUp", &Self::NotesUsedUp))

// What the program uses of the assistant (linkedin::Assistant by default;
// tests give a fake).
class assistDriver {
 public:
  virtual ~assistDriver() = default;
  // Stops the assistant for good (its window and its own work).
  virtual void Close() = 0;
  // Closes the assistant's LinkedIn window; it stays usable.
  virtual void CloseWindow() = 0;
  // Runs one step to its end.
  virtual base::Result<linkedin::Outcome> Do(const base::Context& ctx, const linkedin::Task& t,
                                             const linkedin::PhaseFunc& progress) = 0;
  // Whether the assistant's window is open.
  virtual bool Open() = 0;
};

// A driver that lends the browser of its open LinkedIn window to other
// LinkedIn readers; none while the window is not usable.
class liveBrowserSource {
 public:
  virtual ~liveBrowserSource() = default;
  virtual std::optional<cdp::Browser> LiveBrowser() = 0;
};

// The assistant of the LinkedIn package as a driver.
std::shared_ptr<assistDriver> assistantDriver(
    const std::string& user_data_dir, std::function<void(const linkedin::Diagnostic&)> diagnose);

// How a step ended, as a work function or endPhase gives it.
struct stepEnd {
  std::string Phase;
  std::string Message;
};
using assistWork = std::function<stepEnd(const linkedin::Outcome&)>;
using assistCheck = std::function<base::Status()>;

// The end phase and text of a step from its Outcome; a block records the
// pause (except for "email", "signed_out" and "unavailable").
stepEnd endPhase(store::Store& s, const linkedin::Outcome& o, const linkedin::Task& t,
                 const base::Time& now);

// Whether the user agreed that the program may click Save ("linkedin.assist.save_ok");
// false when missing or unreadable.
bool saveAllowed(store::Store& s);

// The keys marked applied for a suggestion set, by marking time, then key.
base::Result<std::vector<std::string>> appliedKeys(store::Store& s, std::string_view set);
// A suggestion set's id: its creation time in UTC, RFC 3339 with up to
// nine fraction digits.
std::string suggestionSet(const base::Time& created_at);

// What the runner needs of the program around it.
struct assistDeps {
  // The open store; null before it is open.
  std::function<store::Store*()> Store;
  // Steps hold a place in it until their thread ends, so shutdown waits.
  callGate* Gate = nullptr;
  // Tries the program's import lock without waiting: none when an import or
  // a LinkedIn sign-in holds it, an empty lock when there is nothing to
  // hold. Empty: there is no import lock.
  std::function<std::optional<std::unique_lock<std::mutex>>()> TryImport;
  // The context steps derive from (the run context, else the window's,
  // else a background one).
  std::function<base::Context()> RunContext;
  // Tells the page an event.
  std::function<void(std::string_view event, std::string_view payload_json)> Emit;
  // Puts a text on the system clipboard.
  std::function<base::Status(std::string_view text)> CopyText;
  // Makes the driver on first use.
  std::function<base::Result<std::shared_ptr<assistDriver>>()> NewDriver;
  // Re-applies the stored show-window choice of the background LinkedIn
  // reads before the window is released; empty: nothing to apply.
  std::function<void()> ApplyPrefs;
  // The clock; base::Now when empty.
  std::function<base::Time()> Now;
};

// The assist-mode state: one mutex guards the driver, the step, its cancel
// function and the closed flag. Nothing slow runs under it except the
// step's checks, which read the store.
class assistRunner {
 public:
  explicit assistRunner(assistDeps deps);
  // Stops a running step and waits for its thread.
  ~assistRunner();
  assistRunner(const assistRunner&) = delete;
  assistRunner& operator=(const assistRunner&) = delete;

  // The driver, made on first use; "the app is shutting down" after shutdown.
  base::Result<std::shared_ptr<assistDriver>> driver();
  // The driver if one was made; never makes one.
  std::shared_ptr<assistDriver> current();
  // Starts a step; the step's Kind, Key, Save and DraftID are kept, the rest
  // is set here. Refused while a step is active, while the import lock is
  // held, once the gate is closed, or by the first failing check.
  base::Status startAssist(AssistStep step, assistWork work, std::vector<assistCheck> checks,
                           linkedin::Task task);
  // The payload at this moment; a store error is returned.
  base::Result<LinkedInAssist> assistState();
  // The payload, emitted as "linkedin:assist"; nothing is emitted on an error.
  base::Result<LinkedInAssist> emitAssist();
  // Cancels the running step, if any.
  void stop();
  // Forgets a finished step and acknowledges the pause; a refusal of the
  // acknowledgement is returned after the payload was emitted.
  base::Result<LinkedInAssist> clear();
  // Closes the assistant's window unless a step runs ("the assisted LinkedIn
  // window is busy: stop its step first"); makes no driver.
  base::Status releaseLinkedInWindow();
  // Whether a step is running now.
  bool stepActive();
  // Stops assist mode for good: no new driver, the running step cancelled,
  // the driver closed (outside the lock, so the step thread's last updates
  // never wait on a closing browser).
  void shutdown();
  // Waits until no step thread runs (tests and shutdown).
  void wait();

 private:
  struct record;
  base::Time now() const;
  void run(std::shared_ptr<AssistStep> step, assistWork work, linkedin::Task task,
           std::shared_ptr<assistDriver> driver, base::Context ctx, base::CancelFunc cancel);
  // Applies change to the step if it is still the current one and emits.
  void updateStep(const std::shared_ptr<AssistStep>& step, const std::function<void(AssistStep&)>& change);

  assistDeps deps_;
  std::shared_ptr<record> r_;
};

}  // namespace kestrova::app
