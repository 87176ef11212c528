#pragma once
// Dry runs shown in the live view: when the view has a tab for a job, the
// applier's dry run of that job fills the form in a guarded tab of the
// headless apply browser attached to that tab. The run's progress, pointer,
// pause and tab events drive what the user sees; a stall watchdog stops a
// run that shows no sign of progress for four minutes; at the end the tab
// gets its phase, its fields and its send control, and the kept page is
// recorded so the user can go on working it.
//
// Locks: the applier's state lock guards the live flags, the running runs'
// cancel functions and the kept records; it is held only for short reads
// and writes, and the Manager is asked nothing under it except whether a
// tab exists (so a tab closed while its run ends is either recorded and
// then dropped, or never recorded and its page closed).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/applier/browser_applier.h"
#include "apply/answers/records.h"
#include "apply/step/result.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "livebrowser/livebrowser.h"
#include "livebrowser/scheduler.h"

namespace kestrova::app {

// How long a shown run may go without any sign of progress.
inline constexpr base::Duration kStallLimit = 240 * base::Second;

// ---- the pieces of an ending run ----

// The run's fields in order, then each unfilled field unless one with the
// same ref, step and label is already listed.
std::vector<apply::FieldResult> collectLiveFields(const apply::Result& r);

// The step (from 0) a progress message in the engine's step format names
// ("step 3: ..." or "etapa 3: ..." gives 2); 0 for any other message.
int64_t formStep(std::string_view message);

// The phase, wall kind and message a tab shows when its run ended.
struct liveOutcome {
  std::string phase;
  std::string wall;
  std::string message;
  friend bool operator==(const liveOutcome&, const liveOutcome&) = default;
};
liveOutcome outcomeOf(const std::optional<base::Error>& err, const std::vector<apply::FieldResult>& fields);

// What the view offers a field: its own suggestions, or none.
using liveSuggester = std::function<std::vector<livebrowser::Suggestion>(const apply::FieldResult&)>;
// The view's fields of the results; the suggester may be empty.
std::vector<livebrowser::Field> liveFields(const std::vector<apply::FieldResult>& results,
                                           const liveSuggester& suggest);
// At most six answers for a field with a ref, not a file, that needs review
// or is empty; none for any other field.
liveSuggester suggesterOf(const liveRun& run);

// ---- the stall watchdog ----

// A one-shot timer that runs its callback once the armed time has passed.
// Arming again moves the time; the callback may arm it again.
class stallTimer {
 public:
  virtual ~stallTimer() = default;
  virtual void arm(base::Duration d) = 0;
  // No callback starts after it returns (one already running finishes).
  virtual void stop() = 0;
};
using stallTimerFactory = std::function<std::unique_ptr<stallTimer>(std::function<void()> fire)>;
// The real timer: a thread of its own on the steady clock.
std::unique_ptr<stallTimer> newThreadTimer(std::function<void()> fire);

// Fires `stalled` once when `limit` passes without a kick, unless `paused`
// says the user holds the run, which waits another full limit.
class stallWatchdog {
 public:
  stallWatchdog(base::Duration limit, std::function<bool()> paused, std::function<void()> stalled,
                const stallTimerFactory& timers);
  ~stallWatchdog();
  stallWatchdog(const stallWatchdog&) = delete;
  stallWatchdog& operator=(const stallWatchdog&) = delete;

  // A sign of progress: a full limit again.
  void kick();
  void stop();

 private:
  void fired();

  base::Duration limit_;
  std::function<bool()> paused_;
  std::function<void()> stalled_;
  std::mutex mu_;
  bool done_ = false;
  std::unique_ptr<stallTimer> timer_;
};

// ---- the live side of the applier ----

class embeddedRuns final : public liveGlue {
 public:
  // All three outlive this object; it makes itself the applier's live
  // glue. `liveMu` is the live lock.
  embeddedRuns(browserApplier& a, livebrowser::Manager& m, std::mutex& liveMu);
  ~embeddedRuns() override;
  embeddedRuns(const embeddedRuns&) = delete;
  embeddedRuns& operator=(const embeddedRuns&) = delete;

  // Replaces the watchdog's timers (tests).
  stallTimerFactory timers = newThreadTimer;
  // The live lock: the bindings that change the live mode run one at a time.
  std::mutex& liveMu;

  // ---- what the applier's dry runs call ----
  bool embeddedFor(const std::string& jobID) override;
  std::pair<base::Context, std::function<void()>> startLive(const base::Context& ctx, apply::Engine& e,
                                                            const std::string& jobID,
                                                            const apply::ProgressFunc& progress) override;
  void finishLive(const std::shared_ptr<apply::Engine>& e, const std::optional<base::Error>& err,
                  const jobs::Job& job, const pipeline::ApplicantFiles& files, const apply::Result& result,
                  bool shown) override;
  void setError(const std::string& jobID, const std::string& text) override;
  void end(const std::string& reason) override;

  // ---- the kept runs ----
  // A copy of the job's record (empty id: the one recorded last).
  std::optional<liveRun> runFor(const std::string& jobID) { return a_.runFor(jobID); }
  // The record, when its page is still kept by its engine and the view
  // still has its tab; else "no application page is open".
  base::Result<liveRun> keptLiveFor(const std::string& jobID);
  // As keptLiveFor, and the tab waits for the user; else "the browser is
  // still filling this form".
  base::Result<liveRun> idleTab(const std::string& jobID);
  // Forgets the job's record and closes its kept page.
  void dropLive(const std::string& jobID) { a_.dropLive(jobID); }
  // Cancels every shown run still filling.
  void cancelAll();

  // ---- single-tab mode ----
  // The view shows this job alone and, when an earlier dry run's page is
  // still kept, that page with its fields and phase. Refused while a run
  // holds the apply browser. Its tab is captioned as the live batch's are.
  base::Result<livebrowser::Session> liveOpen(const std::string& jobID, int64_t width, int64_t height,
                                              double ratio, const livebrowser::TabMeta& caption = {});

  // The applier's run lock: page operations hold it shared.
  base::Gate& runLock() { return a_.runMu; }
  browserApplier& applier() { return a_; }
  livebrowser::Manager& manager() { return m_; }

 private:
  browserApplier& a_;
  livebrowser::Manager& m_;
  // Under the applier's state lock.
  std::map<std::string, base::CancelFunc> liveCancels_;
};

}  // namespace kestrova::app
