/*
 * Links the applier's dry runs to the tabs of the live view and keeps a record of the pages they
 * leave open. startLive wraps a run's context in hooks that pass its tab, pointer, pause and
 * progress events on to the Manager, and sets a stall watchdog beside them. At the end finishLive
 * turns the result into a phase, fields and a kept record. keptLiveFor and idleTab later hand out
 * a copy of that record once its page is found to be still kept, and liveOpen shows it again. The
 * records and the running runs' cancel functions are shared under the applier's state lock.
 */
#include "app/applier/embedded_run.h"

#include <charconv>
#include <chrono>

#include "apply/page/errors.h"
#include "apply/page/pointer.h"
#include "apply/run/engine.h"
#include "apply/step/answer_suggestions.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::app {

using livebrowser::errLiveBusy;
using livebrowser::errLiveUnavailable;
using livebrowser::errNoLivePage;

namespace {

bool blank(std::string_view s) { return base::TrimSpace(s).empty(); }

// A drafted free-text answer counts as one to review.
bool needsReview(const apply::FieldResult& f) { return f.NeedsReview || apply::Drafted(f); }

bool samePage(const std::optional<cdp::Page>& a, const std::optional<cdp::Page>& b) {
  // Two absent pages do not count as the same, so a record without a page can't match an engine
  // that keeps none.
  return a && b && a->TargetID() == b->TargetID();
}

}  // namespace

// ---- the pieces of an ending run ----

std::vector<apply::FieldResult> collectLiveFields(const apply::Result& r) {
  std::vector<apply::FieldResult> out = r.Fields;
  // Each unfilled field is compared with the growing list, so a repeat inside Unfilled is dropped
  // too. The label is compared because fields with an empty ref and the same step would otherwise
  // merge.
  for (const apply::FieldResult& u : r.Unfilled) {
    bool listed = false;
    for (const apply::FieldResult& f : out) {
      if (f.Ref == u.Ref && f.Step == u.Step && f.Label == u.Label) {
        listed = true;
        break;
      }
    }
    if (!listed) out.push_back(u);
  }
  return out;
}

// "step 4: Contact" is cut at the colon to "step 4", splits into "step" and "4", and gives 3.
// Without a colon the whole message is the head, so "step 12" gives 11. The number must fill the
// rest: "3x", an empty rest or an overflowing value gives 0. Step 1 gives 0 as well, the same as
// no step at all.
int64_t formStep(std::string_view message) {
  std::string_view head = message.substr(0, message.find(':'));
  size_t space = head.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view word = head.substr(0, space);
  std::string_view rest = head.substr(space + 1);
  if (word != "step" && word != "etapa") return 0;
  int64_t n = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  if (ec != std::errc() || end != rest.data() + rest.size() || rest.empty()) return 0;
  return n > 1 ? n - 1 : 0;
}

liveOutcome outcomeOf(const std::optional<base::Error>& err, const std::vector<apply::FieldResult>& fields) {
  // An error decides the phase whatever the fields hold. base::Is also matches wrapped errors, and
  // an error not named here becomes the general unavailable message, so its own text doesn't reach
  // the tab.
  if (err) {
    if (base::Is(*err, apply::ErrCaptchaWall) || base::Is(*err, apply::ErrCaptchaToSolve)) {
      return {"wall", "captcha", ""};
    }
    if (base::Is(*err, apply::ErrSignInWall)) return {"wall", "sign_in", ""};
    if (base::Is(*err, apply::ErrPostingGone)) {
      return {"error", "", livebrowser::errPostingClosed().Message()};
    }
    return {"error", "", errLiveUnavailable().Message()};
  }
  for (const apply::FieldResult& f : fields) {
    if (needsReview(f) || (f.Required && blank(f.Value))) return {"needs_you", "", ""};
  }
  return {"ready", "", ""};
}

std::vector<livebrowser::Field> liveFields(const std::vector<apply::FieldResult>& results,
                                           const liveSuggester& suggest) {
  // The highest step among the results is taken as the one on the page: with steps 0, 1 and 1,
  // only the fields of step 1 that have a ref get OnPage.
  int64_t last = 0;
  for (const apply::FieldResult& r : results) last = std::max(last, r.Step);
  std::vector<livebrowser::Field> out;
  out.reserve(results.size());
  for (size_t i = 0; i < results.size(); ++i) {
    const apply::FieldResult& r = results[i];
    livebrowser::Field f;
    f.Ref = r.Ref;
    f.Index = static_cast<int64_t>(i);
    f.Label = r.Label;
    f.FieldType = r.FieldType;
    f.Required = r.Required;
    f.Value = r.Value;
    f.Source = r.Source;
    f.Intent = r.Intent;
    f.Key = r.Key;
    f.NeedsReview = needsReview(r);
    // Review wins over emptiness: a blank field that needs review is "flagged", not "unfilled".
    f.State = f.NeedsReview ? "flagged" : (blank(r.Value) ? "unfilled" : "filled");
    f.Options = r.Options;
    f.OnPage = !r.Ref.empty() && r.Step == last;
    if (suggest) f.Suggestions = suggest(r);
    f.DraftFailed = apply::DraftFailed(r);
    out.push_back(std::move(f));
  }
  return out;
}

liveSuggester suggesterOf(const liveRun& run) {
  // The suggester holds its own copy of the profile and job, so it may outlive `run`, and copies
  // of the function share that one pair.
  auto about = std::make_shared<const std::pair<profile::Profile, jobs::Job>>(run.profile, run.job);
  return [about](const apply::FieldResult& f) {
    std::vector<livebrowser::Suggestion> out;
    if (f.Ref.empty() || f.FieldType == "file") return out;
    if (!needsReview(f) && !blank(f.Value)) return out;
    for (apply::Suggestion& s : apply::SuggestIn(6, "", about->first, about->second, f)) {
      out.push_back({std::move(s.Value), std::move(s.Source), std::move(s.From)});
    }
    return out;
  };
}

// ---- the stall watchdog ----

namespace {

class threadTimer final : public stallTimer {
 public:
  explicit threadTimer(std::function<void()> fire) : fire_(std::move(fire)) {
    th_ = std::thread([this] { loop(); });
  }
  ~threadTimer() override { stop(); }

  void arm(base::Duration d) override {
    std::lock_guard lock(mu_);
    due_ = std::chrono::steady_clock::now() + std::chrono::nanoseconds(d.Nanoseconds());
    armed_ = true;
    cv_.notify_all();
  }

  void stop() override {
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
      armed_ = false;
    }
    cv_.notify_all();
    // A callback that calls stop runs on th_ itself, and a thread can't join itself.
    if (th_.joinable() && th_.get_id() != std::this_thread::get_id()) th_.join();
  }

 private:
  // Sleeps without a deadline while nothing is armed, else until due_. The callback runs on this
  // thread with mu_ released, so it may call arm, and a stop from another thread waits in the join
  // until it has returned.
  void loop() {
    std::unique_lock lock(mu_);
    while (!stopped_) {
      if (!armed_) {
        cv_.wait(lock, [&] { return stopped_ || armed_; });
        continue;
      }
      if (cv_.wait_until(lock, due_, [&] { return stopped_ || !armed_; })) continue;
      // Armed for 240 s and moved at 100 s, due_ lies at 340 s: a wait that still ends at 240 s
      // finds 100 s left and goes round again.
      if (std::chrono::steady_clock::now() < due_) continue;  // armed again meanwhile
      // Cleared before the callback, since clearing it afterwards would wipe out an arm made by
      // the callback.
      armed_ = false;
      lock.unlock();
      fire_();
      lock.lock();
    }
  }

  std::function<void()> fire_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::chrono::steady_clock::time_point due_;
  bool armed_ = false;
  bool stopped_ = false;
  std::thread th_;
};

}  // namespace

std::unique_ptr<stallTimer> newThreadTimer(std::function<void()> fire) {
  return std::make_unique<threadTimer>(std::move(fire));
}

stallWatchdog::stallWatchdog(base::Duration limit, std::function<bool()> paused, std::function<void()> stalled,
                             const stallTimerFactory& timers)
    : limit_(limit), paused_(std::move(paused)), stalled_(std::move(stalled)) {
  // timer_ is set before the first arm, so fired() finds it there when it arms again.
  timer_ = timers([this] { fired(); });
  timer_->arm(limit_);
}

stallWatchdog::~stallWatchdog() { stop(); }

void stallWatchdog::kick() {
  std::lock_guard lock(mu_);
  // Checked and armed under one lock, so a stop can't slip in between. The timer's lock is taken
  // inside mu_ here; threadTimer lets go of its own before calling fired(), so the two are not
  // taken in opposite orders.
  if (!done_) timer_->arm(limit_);
}

void stallWatchdog::stop() {
  {
    std::lock_guard lock(mu_);
    done_ = true;
  }
  // Called without mu_, because it may join the timer's thread while that thread waits for mu_ in
  // fired().
  timer_->stop();
}

void stallWatchdog::fired() {
  {
    std::lock_guard lock(mu_);
    if (done_) return;
  }
  // The user holding the run (takeover) is no stall: wait another limit.
  if (paused_ && paused_()) {
    std::lock_guard lock(mu_);
    // Looked at again because paused_ ran without the lock, and a stop may have come meanwhile.
    if (!done_) timer_->arm(limit_);
    return;
  }
  {
    std::lock_guard lock(mu_);
    if (done_) return;
    // Set before stalled_ runs, so a kick or a second firing finds the watchdog spent.
    done_ = true;
  }
  stalled_();
}

// ---- the live side of the applier ----

embeddedRuns::embeddedRuns(browserApplier& a, livebrowser::Manager& m, std::mutex& live_lock)
    : liveMu(live_lock), a_(a), m_(m) {
  a_.live = this;
}

embeddedRuns::~embeddedRuns() {
  // Clears the entry only while it still names this object, so a successor stays registered.
  if (a_.live == this) a_.live = nullptr;
}

bool embeddedRuns::embeddedFor(const std::string& jobID) {
  std::lock_guard lock(a_.mu);
  return a_.embedded && m_.Armed(jobID);
}

// The caller must run the returned function when the run is over. It holds the strong reference
// that keeps the watchdog alive, and it is what takes the run out of liveCancels_.
std::pair<base::Context, std::function<void()>> embeddedRuns::startLive(const base::Context& ctx, apply::Engine&,
                                                                        const std::string& jobID,
                                                                        const apply::ProgressFunc& progress) {
  auto [run, cancel] = base::WithCancel(ctx);
  {
    std::lock_guard lock(a_.mu);
    // Registered before the tab shows anything, so cancelAll reaches the run from its launch on.
    liveCancels_[jobID] = cancel;
  }
  m_.SetFields(jobID, {});
  m_.SetPhase(jobID, "launching", "", "");

  livebrowser::Manager* m = &m_;
  auto dog = std::make_shared<stallWatchdog>(
      kStallLimit, [m, jobID] { return m->Paused(jobID); },
      [m, jobID, cancel] {
        // The phase goes first, so the tab already gives the reason when the cancelled run begins
        // to unwind.
        m->SetPhase(jobID, "error", "",
                    std::string(i18n::T("the form stopped answering", "o formulário parou de responder")));
        cancel();
      },
      timers);
  // The hooks live in the run's context, which may outlive the run: they
  // reach the watchdog only while it is there.
  std::weak_ptr<stallWatchdog> weak = dog;
  auto kick = [weak] {
    if (auto d = weak.lock()) d->kick();
  };

  run = apply::WithTabHook(run, [m, kick, cancel](const std::string& id, const cdp::Page& page) {
    kick();
    base::Status s = m->AttachTab(id, page);
    // ErrNoSession does not stop the run here; finishLive settles later what becomes of the page.
    if (!s && !base::Is(s.error(), livebrowser::ErrNoSession)) {
      m->SetPhase(id, "error", "", errLiveUnavailable().Message());
      cancel();
    }
  });
  run = apply::WithPointer(run, std::make_shared<apply::pointer>([m, jobID, kick](const apply::PointerEvent& p) {
                             kick();
                             m->PointerFor(jobID, p);
                           }));
  run = apply::WithWatched(run, [m, jobID] { return m->Watched(jobID); });
  // The same question the watchdog asks, so the time a run is held is not counted as a stall.
  run = apply::WithPause(run, [m, jobID] { return m->Paused(jobID); });
  run = apply::WithFieldProgress(run, [m, jobID, kick](int64_t step, int64_t done, int64_t total) {
    kick();
    m->SetProgress(jobID, step, done, total);
  });
  run = apply::WithProgress(run, [m, jobID, kick, progress](const std::string& stage, const std::string& message) {
    kick();
    if (progress) progress(stage, message);
    // Any stage counts as a sign of life and goes to the caller, but only these and "code" move
    // the phase. A filling stage after "code" takes the tab from the wall back to "filling".
    if (stage == "filling" || stage == "answering" || stage == "reviewing" || stage == "uploading") {
      if (int64_t step = formStep(message); step > 0) m->SetStep(jobID, step);
      m->SetPhase(jobID, "filling", "", "");
    } else if (stage == "code") {
      m->SetPhase(jobID, "wall", "code", "");
    }
  });

  auto finish = [this, dog, cancel, jobID] {
    // Stopped first, so a limit that passes from here on can't put a stall error over the phase
    // the run ends with.
    dog->stop();
    cancel();
    std::lock_guard lock(a_.mu);
    liveCancels_.erase(jobID);
  };
  return {run, finish};
}

void embeddedRuns::finishLive(const std::shared_ptr<apply::Engine>& engine, const std::optional<base::Error>& err,
                              const jobs::Job& job, const pipeline::ApplicantFiles& files,
                              const apply::Result& result, bool shown) {
  apply::Engine& e = *engine;
  liveRun run;
  run.jobID = job.ID;
  run.engine = engine;
  run.tab = e.KeptFor(job.ID);
  run.fields = collectLiveFields(result);
  run.resume = files.ResumePath;
  run.letter = files.CoverLetterPath;
  liveOutcome out = outcomeOf(err, run.fields);
  run.phase = out.phase;
  run.wall = out.wall;
  run.profile = files.Profile;
  run.job = job;
  {
    std::unique_lock lock(a_.mu);
    // In tab mode a tab the user closed while it filled leaves nothing. A
    // run the view never showed (the Apply tab's, after the live tabs have
    // gone) keeps its review tab whatever mode the view was left in.
    if (shown && a_.multi && a_.embedded && !m_.Armed(job.ID)) {
      // Released before the engine is asked to close the page, since the state lock is held only
      // for short work.
      lock.unlock();
      e.CloseKeptFor(job.ID, apply::kKeptGoneClosed);
      return;
    }
    // The browser was launched anew while this run filled (another run
    // found it dead): its page went with the old browser, so there is
    // nothing to work on, whatever the run says.
    if (a_.engine != engine) {
      if (!shown) return;
      lock.unlock();
      e.CloseKeptFor(job.ID);
      m_.SetPhase(job.ID, "error", "", errLiveUnavailable().Message());
      return;
    }
    a_.liveRuns[job.ID] = run;
    a_.lastLiveID = job.ID;
  }
  if (std::optional<apply::submitControl> sc = e.SubmitControlFor(job.ID)) {
    m_.SetSubmit(job.ID, livebrowser::SubmitLocator{.Buttons = sc->Buttons, .Text = sc->ButtonText});
  }
  m_.SetFields(job.ID, liveFields(run.fields, suggesterOf(run)));
  // The phase comes last because idleTab goes by it: once it lets a caller through, the record,
  // the send control and the fields are in place.
  m_.SetPhase(job.ID, out.phase, out.wall, out.message);
}

void embeddedRuns::setError(const std::string& jobID, const std::string& text) {
  m_.SetPhase(jobID, "error", "", text);
}

void embeddedRuns::end(const std::string& reason) { (void)m_.End(reason); }  // End never fails

base::Result<liveRun> embeddedRuns::keptLiveFor(const std::string& jobID) {
  std::optional<liveRun> run = runFor(jobID);
  // From here on run->jobID is used, since jobID may be empty and stand for the run recorded last.
  if (!run || !run->tab || !m_.Armed(run->jobID)) return base::Fail(errNoLivePage());
  {
    // Asked under the state lock: a relaunch drops the records and the
    // engine under it, so the recorded engine is still the running one.
    std::lock_guard lock(a_.mu);
    if (a_.engine != run->engine || !samePage(run->engine->KeptFor(run->jobID), run->tab)) {
      return base::Fail(errNoLivePage());
    }
  }
  return std::move(*run);
}

base::Result<liveRun> embeddedRuns::idleTab(const std::string& jobID) {
  TRY_ASSIGN(liveRun run, keptLiveFor(jobID));
  std::string phase = m_.Phase(run.jobID);
  // "launching", "filling" and "error" are refused as busy even though the page is kept. A missing
  // page was reported before this, by keptLiveFor.
  if (phase != "wall" && phase != "ready" && phase != "takeover" && phase != "needs_you") {
    return base::Fail(errLiveBusy());
  }
  return run;
}

void embeddedRuns::cancelAll() {
  std::vector<base::CancelFunc> cancels;
  {
    std::lock_guard lock(a_.mu);
    for (const auto& [id, cancel] : liveCancels_) cancels.push_back(cancel);
  }
  // Called on a copy and without the lock, so a run that ends at once can take a_.mu in its finish
  // function, which also removes the entry.
  for (const base::CancelFunc& cancel : cancels) cancel();
}

base::Result<livebrowser::Session> embeddedRuns::liveOpen(const std::string& jobID, int64_t width, int64_t height,
                                                          double ratio, const livebrowser::TabMeta& caption) {
  std::lock_guard live(liveMu);
  // Tried, not waited for, so the view gets its refusal at once. It is held until return, which
  // keeps runs out while the mode changes.
  std::unique_lock<base::Gate> alone(a_.runMu, std::try_to_lock);
  if (!alone.owns_lock()) return base::Fail(errLiveBusy());
  base::Result<livebrowser::Session> session = m_.Arm(jobID, width, height, ratio, caption);
  if (!session) return base::Fail(errLiveUnavailable());
  livebrowser::Surface s = livebrowser::SurfaceSize(width, height, ratio);
  std::optional<liveRun> run;
  {
    std::lock_guard lock(a_.mu);
    a_.embedded = true;
    a_.multi = false;
    a_.liveWidth = s.Width;
    a_.liveHeight = s.Height;
    a_.liveDPR = s.DPR;
    if (auto it = a_.liveRuns.find(jobID); it != a_.liveRuns.end()) run = it->second;
    // The record's page counts only while its engine still keeps it.
    if (run && (!run->tab || a_.engine != run->engine || !samePage(run->engine->KeptFor(jobID), run->tab))) {
      run.reset();
    }
  }
  if (run) {
    if (!m_.AttachTab(jobID, *run->tab)) {
      (void)m_.End("closed");  // End never fails
      std::lock_guard lock(a_.mu);
      a_.embedded = false;
      return base::Fail(errLiveUnavailable());
    }
    // Shown from the record without running anything. A job with no usable record skips this and
    // keeps the phase Arm left.
    m_.SetFields(jobID, liveFields(run->fields, suggesterOf(*run)));
    m_.SetPhase(jobID, run->phase, run->wall, "");
  }
  return session;
}

}  // namespace kestrova::app
