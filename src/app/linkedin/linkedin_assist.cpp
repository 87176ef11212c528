/*
 * Runs one LinkedIn step at a time on a thread of its own and reports its progress to the page.
 * startAssist checks that a step may begin, publishes it and starts the thread; run drives the
 * window through the driver, turns the outcome into a final phase and gives back the gate's place.
 * The driver, the current step and its cancel function are shared between the callers and that
 * thread under one mutex. assistState takes a snapshot of them together with the limits read from
 * the store, and emitAssist sends it out. To end, shutdown or stop comes first and wait after it.
 */
#include "app/linkedin/linkedin_assist.h"

#include <atomic>
#include <thread>
#include <utility>

#include "app/linkedin/linkedin_limits.h"
#include "app/linkedin/linkedin_window.h"
#include "base/log.h"
#include "crash/guard.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "linkedin/window_reads.h"
#include "store/outreach.h"
#include "store/suggestions.h"

namespace kestrova::app {

namespace {

// The LinkedIn package's assistant behind the driver interface, with the
// page operations of its window that the window reads use.
class assistantAdapter final : public assistDriver,
                               public linkedin::readDriver,
                               public linkedin::jobSearchDriver,
                               public linkedin::posterReader,
                               public liveBrowserSource {
 public:
  // One assistant stands behind all these interfaces, so the steps and the window reads work on
  // the same window. The methods only pass their arguments on.
  explicit assistantAdapter(linkedin::AssistOptions opts) : a_(std::move(opts)) {}
  void Close() override { a_.Close(); }
  void CloseWindow() override { a_.CloseWindow(); }
  base::Result<linkedin::Outcome> Do(const base::Context& ctx, const linkedin::Task& t,
                                     const linkedin::PhaseFunc& progress) override {
    return a_.Do(ctx, t, progress);
  }
  bool Open() override { return a_.Open(); }
  std::optional<cdp::Browser> LiveBrowser() override { return a_.LiveBrowser(); }

  using Ctx = base::Context;
  base::Status OpenCompany(const Ctx& ctx, const std::string& slug) override { return a_.OpenCompany(ctx, slug); }
  base::Status OpenCompanySearch(const Ctx& ctx, const std::string& name) override {
    return a_.OpenCompanySearch(ctx, name);
  }
  base::Status OpenPage(const Ctx& ctx, const std::string& name) override { return a_.OpenPage(ctx, name); }
  base::Status OpenPeopleSearch(const Ctx& ctx, const std::string& id, const std::string& keywords) override {
    return a_.OpenPeopleSearch(ctx, id, keywords);
  }
  base::Status ReadCompany(const Ctx& ctx, linkedin::Company& out) override { return a_.ReadCompany(ctx, out); }
  base::Result<std::vector<linkedin::CompanyHit>> ReadCompanyResults(const Ctx& ctx) override {
    return a_.ReadCompanyResults(ctx);
  }
  base::Status ReadJob(const Ctx& ctx, linkedin::JobPosting& out) override { return a_.ReadJob(ctx, out); }
  base::Result<linkedin::NetworkPage> ReadNetwork(const Ctx& ctx) override { return a_.ReadNetwork(ctx); }
  base::Result<std::vector<linkedin::Person>> ReadPeople(const Ctx& ctx) override { return a_.ReadPeople(ctx); }
  base::Result<linkedin::Stats> ReadStats(const Ctx& ctx) override { return a_.ReadStats(ctx); }
  base::Result<linkedin::Stats> RefreshStats(const Ctx& ctx) override { return a_.RefreshStats(ctx); }
  base::Status OpenJob(const Ctx& ctx, const std::string& id, linkedin::JobPosting& out) override {
    return a_.OpenJob(ctx, id, out);
  }
  base::Result<linkedin::JobSearch> ReadJobSearch(const Ctx& ctx) override { return a_.ReadJobSearch(ctx); }
  std::string WindowPage(const Ctx& ctx) override { return a_.WindowPage(ctx); }
  base::Result<linkedin::JobPoster> ReadJobPoster(const Ctx& ctx) override { return a_.ReadJobPoster(ctx); }

 private:
  linkedin::Assistant a_;
};

// Tells which blocks are stored as a pause. "limit" is, the three kinds named here aren't, and a
// kind not known here counts as a pause.
bool recordsPause(std::string_view kind) {
  return kind != "email" && kind != "signed_out" && kind != "unavailable";
}

}  // namespace

std::shared_ptr<assistDriver> assistantDriver(const std::string& user_data_dir,
                                              std::function<void(const linkedin::Diagnostic&)> diagnose) {
  linkedin::AssistOptions o;
  o.UserDataDir = user_data_dir;
  o.Diagnose = std::move(diagnose);
  return std::make_shared<assistantAdapter>(std::move(o));
}

// Turns the driver's outcome into the phase the page shows; "submitted" is renamed to "applied".
// Only a block writes to the store, and an unknown kind ends as an error instead of passing for
// success.
stepEnd endPhase(store::Store& s, const linkedin::Outcome& o, const linkedin::Task& t, const base::Time& now) {
  if (o.Kind == "already") return {"already", ""};
  if (o.Kind == "dismissed") return {"dismissed", ""};
  if (o.Kind == "submitted") return {"applied", ""};
  if (o.Kind == "timed_out") return {"timed_out", ""};
  if (o.Kind == "window_closed") return {"window_closed", ""};
  if (o.Kind == "blocked") {
    // Both parts must hold: a limit without the weekly flag gets the ordinary block message, and
    // so does any other block that has the flag.
    const bool weekly = o.Block == "limit" && o.Weekly;
    std::string text = weekly ? weeklyLimitMessage() : blockMessage(o.Block, t.Name);
    if (recordsPause(o.Block)) saveAssistBlock(s, o.Block, o.Weekly, text, now);
    return {"blocked", std::move(text)};
  }
  return {"error", std::string(i18n::T("the step ended in an unknown way", "o passo terminou de um jeito inesperado"))};
}

// True only if the read worked, the key was there and its value is true. A store error or a
// missing key thus counts as not allowed.
bool saveAllowed(store::Store& s) {
  bool ok = false;
  base::Result<bool> found = s.GetJSON(kSaveAllowedKey, ok);
  return found && *found && ok;
}

base::Result<std::vector<std::string>> appliedKeys(store::Store& s, std::string_view set) {
  TRY_ASSIGN(std::vector<store::AppliedSuggestion> marks, store::AppliedSuggestions(s, set));
  std::vector<std::string> keys;
  keys.reserve(marks.size());
  for (auto& m : marks) keys.push_back(std::move(m.Key));
  return keys;
}

// The creation time serves as the name of a suggestion set, and the applied marks are looked up by
// it. UTC makes one instant give one string in every time zone; another format would no longer
// find the marks already stored.
std::string suggestionSet(const base::Time& created_at) { return base::FormatRFC3339Nano(created_at.UTC()); }

// ---------------------------------------------------------------- the runner

struct assistRunner::record {
  std::mutex mu;  // guards the five fields below
  std::shared_ptr<app::assistDriver> driver;
  // The step thread holds this pointer too and compares it with its own to see whether its step is
  // still the current one. The contents are read and changed under mu as well.
  std::shared_ptr<AssistStep> step;
  // Empty while no step is running, which makes stop do nothing then.
  base::CancelFunc cancel;
  // Set by shutdown and not cleared again, so driver makes no new driver afterwards.
  bool closed = false;

  // The step threads, joined once done and when the runner goes.
  struct thread {
    // Shared by this entry and its thread, so startAssist can see that a thread is finished
    // without waiting for it.
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread t;
  };
  // Kept apart from mu because threads are joined under it: a step still needs mu to finish but
  // doesn't take this one.
  std::mutex threads_mu;
  std::vector<thread> threads;
};

assistRunner::assistRunner(assistDeps deps) : deps_(std::move(deps)), r_(std::make_shared<record>()) {}

// Cancels before joining, or the join would last as long as the open step. The threads use this
// object, so it can't go before they have ended.
assistRunner::~assistRunner() {
  stop();
  wait();
}

base::Time assistRunner::now() const { return deps_.Now ? deps_.Now() : base::Now(); }

// The driver is made on first use and then kept. NewDriver runs with mu held, so it must not call
// back into the runner.
base::Result<std::shared_ptr<assistDriver>> assistRunner::driver() {
  std::lock_guard lock(r_->mu);
  if (r_->closed) return base::Fail(errShuttingDown());
  if (!r_->driver) {
    if (!deps_.NewDriver) return base::Fail(errShuttingDown());
    TRY_ASSIGN(r_->driver, deps_.NewDriver());
  }
  return r_->driver;
}

std::shared_ptr<assistDriver> assistRunner::current() {
  std::lock_guard lock(r_->mu);
  return r_->driver;
}

base::Status assistRunner::startAssist(AssistStep step, assistWork work, std::vector<assistCheck> checks,
                                       linkedin::Task task) {
  // Comes before the lock because driver takes the same mutex, which can't be locked twice by one
  // thread.
  TRY_ASSIGN(std::shared_ptr<app::assistDriver> drv, driver());
  std::unique_lock lock(r_->mu);
  if (r_->step && r_->step->Active) {
    return base::Fail(i18n::Errorf(
        "a LinkedIn step is already open: finish it in the LinkedIn window, or stop it",
        "já há um passo do LinkedIn aberto: termine na janela do LinkedIn ou pare o passo"));
  }
  // Held until this function returns; the step itself runs without it.
  std::optional<std::unique_lock<std::mutex>> importing;
  if (deps_.TryImport) {
    importing = deps_.TryImport();
    // An empty result means an import is running. The step is refused at once and doesn't wait for
    // it.
    if (!importing) {
      return base::Fail(i18n::Errorf("LinkedIn is being read right now: wait for the import to finish",
                                     "o LinkedIn está sendo lido agora: aguarde a importação terminar"));
    }
  }
  // From here on, the place taken in the gate has to be given back: below if a check fails,
  // otherwise at the end of run.
  if (deps_.Gate == nullptr || !deps_.Gate->enter()) return base::Fail(errShuttingDown());
  // The checks run in order with mu held, and the first refusal ends the start before anything is
  // published. They must not call runner methods that take mu.
  for (const assistCheck& check : checks) {
    if (!check) continue;
    if (base::Status st = check(); !st) {
      deps_.Gate->leave();
      return st;
    }
  }
  base::Context parent = deps_.RunContext ? deps_.RunContext() : base::Background();
  auto made = base::WithCancel(parent);
  base::Context ctx = made.ctx;
  base::CancelFunc cancel = made.cancel;
  // The caller's step says what it is about. Its running state is reset here, so leftovers in the
  // argument don't reach the page.
  auto current = std::make_shared<AssistStep>(std::move(step));
  current->Phase = "opening";
  current->Active = true;
  current->Message.clear();
  current->URL.clear();
  current->Copied = false;
  current->StartedAt = now();
  current->UpdatedAt = current->StartedAt;
  r_->step = current;
  r_->cancel = cancel;
  // emitAssist reads the state under mu, so the lock has to be released first.
  lock.unlock();
  (void)emitAssist();  // a store error only leaves the page without this update

  // The thread keeps the gate's place until it ends.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard threads(r_->threads_mu);
  // Removing an entry joins its thread. Since done is already set, that thread has only to return,
  // and the list doesn't grow with every step.
  std::erase_if(r_->threads, [](record::thread& t) { return t.done->load(); });
  r_->threads.push_back(record::thread{
      done, std::jthread([this, current, work = std::move(work), task = std::move(task), drv, ctx, cancel, done] {
        run(current, work, task, drv, ctx, cancel);
        done->store(true);
      })});
  return base::Ok();
}

void assistRunner::run(std::shared_ptr<AssistStep> step, assistWork work, linkedin::Task task,
                       std::shared_ptr<app::assistDriver> drv, base::Context ctx, base::CancelFunc cancel) {
  // Stands until the body below runs to its end. If it is broken off by a crash, this is the
  // result the page gets.
  stepEnd result{"error", std::string(i18n::T("the step stopped on an internal error; a crash report was saved",
                                              "o passo parou por um erro interno; um relatório de erro foi salvo"))};
  crash::Recover("linkedin.assist", [&] {
    const linkedin::PhaseFunc progress = [&](const linkedin::Phase& phase, const std::string& detail) {
      bool copied = false;
      // In this phase the detail is an address and the text goes to the clipboard. Copied is true
      // only if a copy function exists and succeeded. The copying is done before updateStep takes
      // the lock.
      if (phase == "fallback") copied = deps_.CopyText && deps_.CopyText(task.Text).has_value();
      updateStep(step, [&](AssistStep& s) {
        s.Phase = phase;
        if (phase == "fallback") {
          s.URL = detail;
          s.Copied = copied;
        }
      });
    };
    base::Result<linkedin::Outcome> out = drv->Do(ctx, task, progress);
    if (!out) {
      // An error after a cancel is the expected end of a stopped step, so it carries no message.
      if (ctx.Done()) {
        result = {"stopped", ""};
      } else {
        result = {"error", out.error().Message()};
      }
      return;
    }
    stepEnd end;
    // The caller's work decides first. An empty phase from it, or no work at all, leaves the
    // decision to endPhase.
    if (work) end = work(*out);
    if (end.Phase.empty()) {
      store::Store* st = deps_.Store ? deps_.Store() : nullptr;
      if (st == nullptr) {
        end = {"error", errStillStarting().Message()};
      } else {
        end = endPhase(*st, *out, task, now());
      }
    }
    result = std::move(end);
  });
  {
    std::lock_guard lock(r_->mu);
    // Done while the step is still active, when no other step can start. After that, the field may
    // already belong to the next one.
    if (r_->step == step) r_->cancel = nullptr;
  }
  updateStep(step, [&](AssistStep& s) {
    s.Phase = result.Phase;
    s.Message = result.Message;
    s.Active = false;
  });
  (void)emitAssist();
  // The result is settled by now, so this cancel can't turn it into "stopped"; it just ends the
  // context.
  cancel();
  if (deps_.Gate != nullptr) deps_.Gate->leave();
}

// A step that is no longer the current one is left unchanged. The change runs with mu held and
// must not take it again, while the event goes out after the lock is released.
void assistRunner::updateStep(const std::shared_ptr<AssistStep>& step,
                              const std::function<void(AssistStep&)>& change) {
  {
    std::lock_guard lock(r_->mu);
    if (r_->step == step) {
      change(*step);
      step->UpdatedAt = now();
    }
  }
  (void)emitAssist();
}

base::Result<LinkedInAssist> assistRunner::assistState() {
  const base::Time at = now();
  LinkedInAssist p;
  p.MinGapSeconds = kMinGapSeconds;
  p.WeekCap = kOutreachWeekCap;
  std::shared_ptr<app::assistDriver> drv;
  {
    std::lock_guard lock(r_->mu);
    // Copies the step, so the snapshot stays whole while the thread goes on. The driver is asked
    // further down without the lock, and the copied pointer keeps it alive even if shutdown drops
    // it meanwhile.
    if (r_->step) p.Step = *r_->step;
    drv = r_->driver;
  }
  if (drv) p.WindowOpen = drv->Open();
  store::Store* st = deps_.Store ? deps_.Store() : nullptr;
  if (st == nullptr) return base::Fail(errStillStarting());
  TRY_ASSIGN(std::optional<store::LinkedInSuggestions> sugg, store::GetLinkedInSuggestions(*st));
  // Without stored suggestions, the set name and the applied keys stay empty, which is not an
  // error.
  if (sugg) {
    p.SuggestionSet = suggestionSet(sugg->CreatedAt);
    TRY_ASSIGN(p.Applied, appliedKeys(*st, p.SuggestionSet));
  }
  TRY_ASSIGN(OutreachToday today, outreachToday(*st, at));
  p.SentToday = today.Sent;
  p.DailyCap = today.Cap;
  TRY_ASSIGN(p.SentWeek, outreachWeek(*st, at));
  TRY_ASSIGN(base::Duration wait, nextOpenWait(*st, at));
  // Set only if there is something to wait for: with 40 seconds left it is 40 seconds after at,
  // and with none it stays unset. The limits are all worked out from that one time.
  if (wait > base::Duration(0)) p.NextOpenAt = at.Add(wait);
  TRY_ASSIGN(p.Blocked, assistBlock(*st, at));
  p.SaveAllowed = saveAllowed(*st);
  TRY_ASSIGN(NotesMonth m, notesMonth(*st, at));
  p.NotesMonth = m.Used;
  p.NoteBudget = m.Budget;
  p.NotesUsedUp = m.UsedUp;
  return p;
}

// The state is returned even when no Emit is set. If reading it fails, no event is sent.
base::Result<LinkedInAssist> assistRunner::emitAssist() {
  TRY_ASSIGN(LinkedInAssist p, assistState());
  if (deps_.Emit) {
    TRY_ASSIGN(std::string text, base::json::Marshal(p));
    deps_.Emit(kAssistEvent, text);
  }
  return p;
}

// Only asks the step to end; its thread reports the final phase later. Use wait to be sure it is
// gone.
void assistRunner::stop() {
  std::lock_guard lock(r_->mu);
  if (r_->cancel) r_->cancel();
}

base::Result<LinkedInAssist> assistRunner::clear() {
  {
    std::lock_guard lock(r_->mu);
    // A running step stays, only a finished one is dropped.
    if (r_->step && !r_->step->Active) r_->step.reset();
  }
  store::Store* st = deps_.Store ? deps_.Store() : nullptr;
  if (st == nullptr) return base::Fail(errStillStarting());
  // The step may already be dropped at this point, so the page is updated even when the block
  // couldn't be acknowledged.
  if (base::Status ack = acknowledgeAssistBlock(*st, now()); !ack) {
    (void)emitAssist();
    return base::Fail(ack.error());
  }
  return emitAssist();
}

base::Status assistRunner::releaseLinkedInWindow() {
  // Runs even if the window turns out to be busy, and before mu is taken.
  if (deps_.ApplyPrefs) deps_.ApplyPrefs();
  std::lock_guard lock(r_->mu);
  if (r_->step && r_->step->Active) {
    return base::Fail(errLinkedInWindowBusy());
  }
  // The lock is held while the window closes, so no step can begin in between. The driver itself
  // is kept for later steps.
  if (r_->driver) r_->driver->CloseWindow();
  return base::Ok();
}

bool assistRunner::stepActive() {
  std::lock_guard lock(r_->mu);
  return r_->step && r_->step->Active;
}

// Cancels the step and takes the driver out under the lock, then closes it without the lock, which
// the running step needs for its updates. That step holds its own pointer to the driver. A second
// call finds none and closes nothing; joining is left to wait.
void assistRunner::shutdown() {
  std::shared_ptr<app::assistDriver> drv;
  {
    std::lock_guard lock(r_->mu);
    r_->closed = true;
    if (r_->cancel) r_->cancel();
    drv = std::move(r_->driver);
    r_->driver.reset();
  }
  if (drv) drv->Close();
}

// The list is swapped out so that joining happens without threads_mu. The thread body takes no
// stop token, so the stop request a jthread makes on destruction doesn't end a step; the earlier
// cancel has to.
void assistRunner::wait() {
  std::vector<record::thread> threads;
  {
    std::lock_guard lock(r_->threads_mu);
    threads.swap(r_->threads);
  }
  threads.clear();  // joins
}

}  // namespace kestrova::app
