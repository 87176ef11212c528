// The auto sender: one thread per Service that sleeps until woken, then
// sends queued applications one at a time within the daily cap, a few
// minutes apart, until nothing is left to do; and one automatic send with
// its judgement of every outcome.
#include <random>

#include "adapterfault/account_outcome.h"
#include "ats/boards/client.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "pipeline/auto_mode.h"
#include "pipeline/discoverer.h"
#include "pipeline/service.h"
#include "store/applications.h"
#include "store/job_status.h"

namespace kestrova::pipeline {

namespace {

// How long the loop waits before it tries again when another apply batch holds the lock.
constexpr base::Duration kAutoBusyRetry = 60 * base::Second;
// Applies to each of the two checks in postingClosed separately.
constexpr base::Duration kPostingCheckLimit = 15 * base::Second;
constexpr std::string_view kBusyAI = "the AI is busy right now: run the dry run again in a few minutes";
// Found as a part of the dry run's error text. The longer form, with ": " and kGone after it,
// contains this one and so has to be tested first.
constexpr std::string_view kFormNotFound = "apply: application form not found";
constexpr std::string_view kGone = "the posting is closed or gone";

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

// Recognises a wall by fixed phrases in the error text, so these must match the wording the errors
// carry. An error that isn't recognised here ends up counted as a failed send by autoFailed. When
// both kinds appear, the sign-in wall wins.
std::string_view wallOf(std::string_view text) {
  if (contains(text, "the site asks to sign in first") ||
      contains(text, "the site asks to create an account first")) {
    return kYourselfLogin;
  }
  if (contains(text, "a captcha shows instead of the form") || contains(text, "a captcha is showing")) {
    return kYourselfCaptcha;
  }
  return "";
}

// ---- the thread ----

void Service::StartAuto() {
  std::lock_guard lock(autoMu_);
  // The kick object doubles as the mark that the thread was started. StopAuto leaves it in place,
  // so calling StartAuto again after a stop starts nothing.
  if (auto_.kick) return;
  auto [ctx, cancel] = base::WithCancel(base::Background());
  auto_.kick = std::make_shared<autoKick>();
  auto_.stop = cancel;
  auto_.thread = std::jthread([this, ctx, kick = auto_.kick] { autoLoop(ctx, kick); });
}

// Cancels the running batch and the loop, then joins with autoMu_ released. The thread takes that
// mutex itself in KickAuto and autoBatch, so joining while holding it would deadlock.
void Service::StopAuto() {
  std::jthread thread;
  base::CancelFunc stop;
  {
    std::lock_guard lock(autoMu_);
    if (auto_.cancel) auto_.cancel();
    stop = auto_.stop;
    thread = std::move(auto_.thread);
  }
  if (stop) stop();
  if (thread.joinable()) thread.join();
}

// Before StartAuto there is no kick object, and the call reaches just the outside listener.
void Service::KickAuto() {
  std::shared_ptr<autoKick> kick;
  {
    std::lock_guard lock(autoMu_);
    kick = auto_.kick;
  }
  if (kick) kick->send();
  if (o_.KickAuto) o_.KickAuto();  // an outside listener of the wake-ups
}

// Sets a flag rather than counting, so a wake-up sent during a batch is remembered and several of
// them lead to one further pass.
void Service::autoKick::send() {
  std::lock_guard lock(mu);
  pending = true;
  cv.notify_all();
}

// Sleeps until a kick or the retry timer sets its flag, and ends when the context is cancelled.
// The timer callback holds the kick object by shared pointer, so it stays valid even if the
// callback runs late.
void Service::autoLoop(base::Context ctx, std::shared_ptr<autoKick> kick) {
  Clock::StopFunc retry;
  auto dropRetry = [&] {
    if (retry) retry();
    retry = nullptr;
  };
  for (;;) {
    bool woken = false;
    {
      std::unique_lock lock(kick->mu);
      base::Status waited =
          base::WaitFor(ctx, lock, kick->cv, [&] { return kick->pending || kick->retry; });
      if (!waited) break;
      if (kick->pending) {
        kick->pending = false;
        woken = true;
      } else {
        kick->retry = false;
      }
    }
    if (!woken) {
      // The retry timer: a wake-up taken on the next pass.
      retry = nullptr;
      // The timer doesn't start a batch directly. It goes through KickAuto, so the outside
      // listener hears of it too, and the pending flag set there brings the batch on the next
      // pass.
      KickAuto();
      continue;
    }
    // This batch does what the planned retry was for.
    dropRetry();
    if (autoBatchSafely(ctx)) {
      retry = clock().After(kAutoBusyRetry, [kick] {
        std::lock_guard lock(kick->mu);
        kick->retry = true;
        kick->cv.notify_all();
      });
    }
  }
  dropRetry();
}

// An exception that left the thread's function would end the whole program. It is reported
// instead, and false means no retry is planned: the loop waits for the next kick.
bool Service::autoBatchSafely(const base::Context& ctx) {
  try {
    return autoBatch(ctx);
  } catch (...) {
    if (o_.Report) o_.Report("pipeline.auto", panicText(std::current_exception()), "");
    return false;
  }
}

// Returns true only when a send found the apply lock taken, which asks the loop for a retry. All
// other endings return false and wait for a kick.
bool Service::autoBatch(const base::Context& parent) {
  auto [ctx, cancel] = base::WithCancel(parent);
  {
    std::lock_guard lock(autoMu_);
    if (auto_.sending) {
      cancel();
      return false;
    }
    auto_.sending = true;
    // Stored so that StopAuto can end the batch in the middle of a wait or a send.
    auto_.cancel = cancel;
  }
  int64_t sent = 0;
  struct exitSteps {
    Service& s;
    int64_t& sent;
    base::CancelFunc cancel;
    // Runs on every way out, exceptions included. The flags are cleared before autoChanged, so the
    // status sent to the screens already shows the batch as over.
    ~exitSteps() {
      if (sent > 0) s.notifySentToday();
      {
        std::lock_guard lock(s.autoMu_);
        s.auto_.sending = false;
        s.auto_.cancel = nullptr;
        s.auto_.nextAt = base::Time();
      }
      if (s.o_.Emit) (void)s.autoChanged(base::Background());
      cancel();
    }
  } done{*this, sent, cancel};

  // Gives each job one attempt per batch. A job answered with "next" may still be queued, and
  // without this set it would be chosen again and again.
  std::set<std::string> tried;
  while (!ctx.Done()) {
    if (!o_.Profiles) return false;
    base::Result<profile::Profile> p = o_.Profiles(ctx);
    if (!p) return false;
    // The profile is read anew for each job, so a pause, a lowered cap or switched-off mode takes
    // effect between two sends.
    if (!autoGate(*p).empty() || capReached(*p)) return false;
    std::optional<store::JobRecord> job = nextAutoJob(ctx, tried, *p);
    if (!job) return false;
    tried.insert(job->Job.ID);
    if (!autoWait(ctx)) return false;
    const autoSendResult result = autoSend(ctx, job->Job.ID);
    // The planned time was this send's. Until the next wait plans another,
    // the status shows none: a batch that only chooses its next job is not
    // sending, and the screens tell a send under way by its planned time
    // having come.
    {
      std::lock_guard lock(autoMu_);
      auto_.nextAt = base::Time();
    }
    if ((result == autoSendResult::sent || result == autoSendResult::next) && o_.Emit) {
      (void)autoChanged(base::Background());
    }
    switch (result) {
      case autoSendResult::sent:
        ++sent;
        break;
      case autoSendResult::next:
        break;
      case autoSendResult::busy:
        return true;
      case autoSendResult::stop:
        return false;
    }
  }
  return false;
}

void Service::notifySentToday() {
  base::Result<int64_t> count = store::AutoSentSince(*o_.Store, now().Local().StartOfDay());
  if (!count) return;
  notifyOnce(i18n::T("Auto mode", "Modo automático"),
             i18n::Sprintf("Sent %d today", "%d enviadas hoje", *count));
}

// Returns an empty string when sending is allowed, otherwise the refusal text that beforeClick
// passes on. A consent or state that can't be read counts as a refusal.
std::string Service::autoGate(const profile::Profile& p) {
  if (autoSettings(p).Mode != "auto") return "auto mode is off";
  AutoAuthorization consent;
  base::Result<bool> read = o_.Store->GetJSON(kAutoAuthorizationKey, consent);
  if (!read || !consentValid(consent, account())) {
    return "auto mode isn't authorized for this account on this computer";
  }
  autoState st;
  base::Result<bool> state = o_.Store->GetJSON(kAutoStateKey, st);
  if (!state || st.Paused) return "auto mode is paused";
  return "";
}

// A count that can't be read is taken as a reached cap, so doubt stops the sending.
bool Service::capReached(const profile::Profile& p) {
  base::Result<int64_t> count = store::AppliedToday(*o_.Store, now());
  return !count || *count >= autoSettings(p).DailyApplyCap;
}

base::Duration Service::autoGap() {
  if (gap_) return gap_();
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<int64_t> extra(0, (360 * base::Second).Nanoseconds());
  // 2 minutes plus a random 0 to 6, so the gap lies between 2 and 8 minutes.
  return 120 * base::Second + base::Duration(extra(rng));
}

// Counts the gap from the later of the last click in the store, which outlives a restart, and the
// last send in memory. With a last send at 10:00 and a gap of 5 minutes the plan is 10:05; at
// 10:20 that has passed and there is no wait. Returns false when the click can't be read or the
// batch was cancelled.
bool Service::autoWait(const base::Context& ctx) {
  base::Result<base::Time> last = store::LastSubmitClick(*o_.Store);
  if (!last) return false;
  base::Time from = *last;
  base::Time at;
  {
    std::lock_guard lock(autoMu_);
    if (auto_.lastSend > from) from = auto_.lastSend;
    at = from.IsZero() ? now() : from.Add(autoGap());
    auto_.nextAt = at;
  }
  if (o_.Emit) (void)autoChanged(base::Background());
  const base::Duration left = at.Sub(now());
  if (left > base::Duration()) {
    struct timer {
      std::mutex mu;
      std::condition_variable cv;
      bool fired = false;
    };
    // Shared with the callback, which may still run after this function has returned.
    auto t = std::make_shared<timer>();
    Clock::StopFunc stopTimer = clock().After(left, [t] {
      std::lock_guard lock(t->mu);
      t->fired = true;
      t->cv.notify_all();
    });
    {
      std::unique_lock lock(t->mu);
      (void)base::WaitFor(ctx, lock, t->cv, [&] { return t->fired; });
    }
    stopTimer();
  }
  return !ctx.Done();
}

// ---- one automatic send ----

Service::autoSendResult Service::autoFailed() {
  base::Result<autoState> st = updateAutoState([](autoState& s) { ++s.Failures; });
  if (!st || st->Failures < kAutoMaxFailures) return autoSendResult::next;
  (void)pauseAuto(kPauseFailures, "");
  return autoSendResult::stop;
}

// Asks the posting checker first and takes its answer if it could give one, otherwise tries to
// fetch the job's details from the board. Only a clear "closed" error counts: after a timeout or
// any other error the send goes ahead.
bool Service::postingClosed(const base::Context& ctx, const store::JobRecord& rec) {
  if (postingChecker() != nullptr) {
    auto [lctx, stop] = base::WithTimeout(ctx, kPostingCheckLimit);
    auto [expired, checked] = postingExpired(lctx, rec);
    stop();
    if (checked) return expired;
  }
  auto* details = dynamic_cast<DetailFetcher*>(o_.Boards);
  if (details == nullptr) return false;
  auto [lctx, stop] = base::WithTimeout(ctx, kPostingCheckLimit);
  base::Result<jobs::Job> got = details->Details(lctx, rec.Job);
  stop();
  if (got || !base::Is(got.error(), ats::ErrPostingClosed)) return false;
  const std::string from[] = {std::string(store::StatusQueued)};
  // Moves the job only if it is still queued, so a status set in the meantime isn't overwritten.
  // The posting is reported closed either way.
  base::Result<bool> moved = store::SetJobStatusIf(*o_.Store, rec.Job.ID, from,
                                                   store::StatusFiltered, store::kReasonPostingClosed);
  if (moved && *moved) changed();
  return true;
}

Service::autoSendResult Service::autoSend(const base::Context& parent, const std::string& jobID) {
  // The install gate, the batch lock and the lease, exactly like a batch the
  // user starts; all released on every way out.
  std::function<void()> hold;
  if (o_.ApplyHold) {
    base::Result<std::function<void()>> h = o_.ApplyHold();
    if (!h) return autoSendResult::stop;
    hold = std::move(*h);
  }
  // Declared before sendEnd and so destroyed after it: the batch lock is released first, then this
  // hold.
  struct releaser {
    std::function<void()> fn;
    ~releaser() {
      if (fn) fn();
    }
  } gate{hold};
  if (!tryApplyLock()) return autoSendResult::busy;
  base::Result<lockedBatch> locked = lockedApply(parent);
  if (!locked) {
    return base::Is(locked.error(), ErrApplyInProgress) ||
                   contains(locked.error().Message(), ErrApplyInProgress.Message())
               ? autoSendResult::busy
               : autoSendResult::stop;
  }
  const base::Context ctx = locked->ctx;
  struct sendEnd {
    Service& s;
    std::function<void()> release;
    ~sendEnd() {
      {
        std::lock_guard lock(s.autoMu_);
        s.auto_.clicking = false;
      }
      release();
    }
  } end{*this, locked->release};

  if (!o_.Profiles) return autoSendResult::stop;
  base::Result<profile::Profile> p = o_.Profiles(ctx);
  if (!p || !autoGate(*p).empty()) return autoSendResult::stop;
  // The wait before this send can last minutes, so the job is read again and judged on its present
  // state.
  base::Result<store::JobRecord> rec = store::Job(*o_.Store, jobID);
  if (!rec || !autoEligible(*rec, autoSettings(*p)) || !autoHold(*rec, *p).empty()) {
    return autoSendResult::next;
  }
  if (postingClosed(ctx, *rec)) return autoSendResult::next;

  applyOpts dryOpts;
  dryOpts.autoMode = true;
  store::ApplyRun dry;
  // A recent clean dry run is reused, which saves filling the form twice.
  if (std::optional<store::ApplyRun> recent = recentCleanDryRun(*p, *rec)) {
    dry = std::move(*recent);
  } else {
    dry = applyOne(ctx, jobID, store::ModeDryRun, dryOpts, *p);
    dry = accountFirst(ctx, dryOpts, *p, *rec, std::move(dry));
  }
  // Has to come before the error is judged, or a cancelled dry run could count as a failure of the
  // job.
  if (ctx.Done()) return autoSendResult::stop;

  const std::string& err = dry.Error;
  auto marked = [&](std::string_view reason) {
    markYourself(jobID, reason);
    (void)autoChanged(base::Background());
    return autoSendResult::next;
  };
  // A busy AI says nothing about the job: it isn't marked and no failure is counted.
  if (contains(err, kBusyAI)) return autoSendResult::next;
  if (!err.empty()) {
    std::string_view account = adapterfault::AccountOutcome(err);
    if (account == "needs_account" || account == "account_exists" || account == "sign_in_failed") {
      return marked(kYourselfLogin);
    }
    if (account == "verify_email") return autoSendResult::next;
    if (std::string_view wall = wallOf(err); !wall.empty()) {
      // A wall costs more than this one job: auto mode pauses and the batch ends, where the
      // account outcomes above just move on.
      markYourself(jobID, wall);
      (void)pauseAuto(kPauseWall, rec->Job.Company);
      return autoSendResult::stop;
    }
    if (contains(err, std::string(kFormNotFound) + ": " + std::string(kGone))) {
      (void)autoChanged(base::Background());
      return autoSendResult::next;
    }
    if (contains(err, kFormNotFound)) return marked(kYourselfForm);
    return autoFailed();
  }
  if (!cleanDryRun(dry)) {
    // A run with blanks but no open question for the user can't be helped by an answer, so the job
    // is left to them to apply by hand.
    if (!openQuestions(*p, *rec, dry)) return marked(kYourselfForm);
    (void)autoChanged(base::Background());
    return autoSendResult::next;
  }
  if (updateNeedsReview(dry)) return marked(kYourselfReview);

  // Checks before the submit.
  base::Result<profile::Profile> again = o_.Profiles(ctx);
  // The dry run may have taken minutes, so mode, consent, pause and cap are checked again, and the
  // company limit after them.
  if (!again || !autoGate(*again).empty() || capReached(*again)) return autoSendResult::stop;
  base::Result<std::map<std::string, std::string>> window =
      store::CompaniesAppliedSince(*o_.Store, now().Add(-30 * 24 * base::Hour));
  if (!window) return autoSendResult::next;
  if (companyFull(*window, rec->Job.Company, jobID, autoSettings(*again).CompanyLimit)) {
    return autoSendResult::next;
  }

  applyOpts opts;
  opts.autoMode = true;
  opts.dryRunID = dry.ID;
  // The last check, called back from applyOne before the click. It reads the profile and gate once
  // more, so a pause set while the form was being filled still stops the send.
  opts.beforeClick = [this, ctx]() -> base::Status {
    std::string refusal;
    base::Result<profile::Profile> now_p = o_.Profiles(ctx);
    if (!now_p) {
      refusal = "auto mode: " + now_p.error().Message();
    } else {
      refusal = autoGate(*now_p);
    }
    if (refusal.empty()) {
      // The pause is read and the clicking flag set under one lock, so code holding autoMu_ never
      // sees the one without the other.
      std::lock_guard lock(autoMu_);
      autoState st;
      base::Result<bool> read = o_.Store->GetJSON(kAutoStateKey, st);
      const bool allowed = read && !st.Paused;
      auto_.clicking = allowed && !ctx.Done();
      if (allowed) {
        if (ctx.Done()) return ctx.Err();
        return base::Ok();
      }
      refusal = "auto mode is paused";
    }
    (void)CancelApply(ctx);
    return base::Fail(base::Error::New(refusal));
  };
  store::ApplyRun sent = applyOne(ctx, jobID, store::ModeSubmit, opts, *again);
  {
    std::lock_guard lock(autoMu_);
    // Set whatever the outcome, so an attempt that sent nothing also starts a new gap.
    auto_.lastSend = now();
  }
  const std::string detail = jobDetail(rec->Job.Title, rec->Job.Company);
  // A run whose error begins with kMayHaveBeenSent isn't a success even when marked submitted. It
  // goes on to the branches for clicked runs.
  if (sent.Submitted && sent.Clicked && !base::HasPrefix(sent.Error, kMayHaveBeenSent)) {
    (void)updateAutoState([](autoState& s) {
      s.Failures = 0;
      s.ConfirmErrors = 0;
    });
    return autoSendResult::sent;
  }
  // Must come before the general branch for clicked runs, which would pause auto mode for it.
  if (sent.Clicked && outcomeProblem(sent.Error) == "held_not_sent") {
    // The page changed a field as Send was pressed and nothing was sent:
    // not a send that may have gone out, but one whose review, which now
    // shows the form as the page held it, is the user's to look at.
    markYourself(jobID, kYourselfReview);
    (void)autoChanged(base::Background());
    return autoSendResult::next;
  }
  // After a click without a confirmed result the application may be out, so the batch stops and
  // the user has to look. From the second confirm error in the stored count the pause gives that
  // as its reason.
  if (sent.Clicked) {
    std::string_view reason = kPauseMayHaveBeenSent;
    if (opts.confirmError) {
      base::Result<autoState> st = updateAutoState([](autoState& s) { ++s.ConfirmErrors; });
      if (st && st->ConfirmErrors >= 2) reason = kPauseConfirmErrors;
    }
    if (wallOf(sent.Error) == kYourselfCaptcha) markYourself(jobID, kYourselfCaptcha);
    (void)pauseAuto(reason, detail);
    return autoSendResult::stop;
  }
  // From here on nothing was clicked. A cancelled run ends the batch without adding to the
  // failures.
  if (ctx.Done() || sent.Error == "cancelled") return autoSendResult::stop;
  if (opts.reviewInvalidated) {
    (void)autoChanged(base::Background());
    return autoSendResult::next;
  }
  // Without an ID there is no run to judge, so this isn't counted as a failure.
  if (sent.ID == 0) return autoSendResult::next;
  if (std::string_view wall = wallOf(sent.Error); !wall.empty()) {
    markYourself(jobID, wall);
    (void)pauseAuto(kPauseWall, rec->Job.Company);
    return autoSendResult::stop;
  }
  return autoFailed();
}

// Pauses auto mode for clicks whose result was never learned, naming the last record in the pause.
// With the mode off there is nothing to pause, but a profile that can't be read still leads to the
// pause.
base::Status Service::recoveredClicks(const std::vector<store::JobRecord>& records) {
  if (records.empty()) return base::Ok();
  if (o_.Profiles) {
    base::Result<profile::Profile> p = o_.Profiles(base::Background());
    if (p && autoSettings(*p).Mode != "auto") return base::Ok();
  }
  const store::JobRecord& last = records.back();
  return pauseAuto(kPauseMayHaveBeenSent, jobDetail(last.Job.Title, last.Job.Company));
}

// Sets no flag, so a waiting loop looks at its condition again but starts no batch because of this
// call.
void Service::autoKick::wake() {
  std::lock_guard lock(mu);
  cv.notify_all();
}

}  // namespace kestrova::pipeline
