// LinkedIn work of the background session: the one background reader, the
// frame every background read runs in, the classification of a LinkedIn
// stop into a sign-in need or a warning pause, and signing in to LinkedIn
// again.
#include <utility>

#include "app/app.h"
#include "app/applier/browser_applier.h"
#include "app/linkedin/linkedin_background.h"
#include "app/linkedin/linkedin_stats.h"
#include "i18n/i18n.h"
#include "linkedin/import.h"
#include "linkedin/linkedin.h"
#include "linkedin/page_reader.h"

namespace kestrova::app {

// withBackground answers with this at once when it finds the import lock taken; the refused read
// is neither queued nor retried.
const base::Error ErrBackgroundBusy = i18n::E("LinkedIn is being read right now: wait for it to finish",
                                              "o LinkedIn está sendo lido agora: aguarde terminar");
// Stands for the frame's own deadline running out. A read ended by its parent context, as on
// shutdown, keeps its own error.
const base::Error ErrLinkedInTooLong =
    i18n::E("LinkedIn took too long to answer; try again in a while",
            "o LinkedIn demorou demais para responder; tente de novo daqui a pouco");

namespace {

// The refusal of a new sign-in while something else holds the import lock.
const base::Error errImportRunning =
    i18n::E("another import is already running", "já há outra importação em andamento");
// The 5 minutes in both texts repeat the LoginTimeout set in signInFn, so the two must change
// together.
const base::Error errSignInWaited =
    i18n::E("the LinkedIn window waited 5 minutes for you to sign in; try again when you're ready",
            "a janela do LinkedIn esperou 5 minutos você entrar; tente de novo quando puder");
const base::Error errSignInClosed = i18n::E("the LinkedIn window was closed before you signed in",
                                            "a janela do LinkedIn foi fechada antes de você entrar");

// The LinkedIn package's reader behind the background-read interface.
class packageReader final : public backgroundReader {
 public:
  explicit packageReader(linkedin::ReaderOptions opts) : r_(std::move(opts)) {}
  base::Status Stats(const base::Context& ctx, linkedin::StatsResult& out) override { return r_.Stats(ctx, out); }
  base::Status Connections(const base::Context& ctx, linkedin::NetworkPage& out) override {
    return r_.Connections(ctx, out);
  }

 private:
  linkedin::Reader r_;
};

}  // namespace

// The driver and the preferences are dealt with before liAssist.mu is taken. The lock then covers
// the making of the reader, so two first reads at the same moment share one instance. Later calls
// still need a driver, although the kept reader holds on to the one from the first call.
base::Result<std::shared_ptr<app::backgroundReader>> App::backgroundReader() {
  TRY_ASSIGN(std::shared_ptr<app::assistDriver> drv, assistDriver());
  applyLinkedInPrefs();
  std::lock_guard lock(liAssist.mu);
  if (!liAssist.reader) {
    linkedin::ReaderOptions opts;
    opts.UserDataDir = linkedInDir();
    // A read uses the browser of an open assistant window when there is
    // one. The reader lives as long as the process, the driver may not.
    std::weak_ptr<app::assistDriver> weak = drv;
    // One null test covers two cases: an expired driver gives a null pointer, and dynamic_cast of
    // null, or of a driver that is no liveBrowserSource, gives null too.
    opts.Share = [weak]() -> std::optional<cdp::Browser> {
      std::shared_ptr<app::assistDriver> d = weak.lock();
      auto* source = dynamic_cast<liveBrowserSource*>(d.get());
      if (source == nullptr) return std::nullopt;
      return source->LiveBrowser();
    };
    liAssist.reader =
        liAssist.newReader ? liAssist.newReader(std::move(opts)) : std::make_shared<packageReader>(std::move(opts));
  }
  return liAssist.reader;
}

// Refusals come first, from the cheapest facts to the reader itself, then the read runs under a
// deadline and its end is sorted into success, a LinkedIn stop, a timeout or a plain failure.
template <class T>
base::Status App::withBackground(
    T& out, const std::function<base::Status(const base::Context&, app::backgroundReader&, T&)>& read) {
  // Cleared before any refusal, so a caller reusing its object can't take old numbers for new
  // ones.
  out = T{};
  TRY_ASSIGN(gatePass pass, enter());
  // Only a test of the lock: reads never hold it while they run.
  if (onboarding::Service* onb = onboardingService(); onb != nullptr && !onb->tryImportLock().owns_lock()) {
    return base::Fail(ErrBackgroundBusy);
  }
  // The pause is tested before the sign-in need, so with both stored the caller gets the pause's
  // message.
  TRY(readsPaused(base::Now()));
  TRY_ASSIGN(std::optional<linkedInSignIn> need, signInNeeded());
  if (need) return base::Fail(ErrSignInAgainFirst);
  TRY_ASSIGN(std::shared_ptr<app::backgroundReader> reader, backgroundReader());
  // Told before the read: a LinkedIn never signed in here finds no session,
  // which is no session that ended.
  const bool never = linkedInNeverConnected();

  // Kept apart from ctx because the timeout branch below must tell a deadline, where only ctx is
  // done, from a shutdown, where the parent is done as well.
  const base::Context parent = callCtx();
  auto [ctx, cancel] = base::WithTimeout(parent, backgroundDeadline);
  struct cancelled {
    base::CancelFunc& c;
    ~cancelled() { c(); }
  } cancelOnExit{cancel};

  // The read fills a local value, and each way out decides whether the caller gets it.
  T got{};
  base::Status st = [&]() -> base::Status {
    try {
      return read(ctx, *reader, got);
    } catch (...) {
      return base::Fail(panicked("binding"));
    }
  }();
  if (!st) {
    const linkedin::NeedsYouError* needs = base::As<linkedin::NeedsYouError>(st.error());
    // Leaves before linkedInStopped, which would store a need and so block the next read. Other
    // kinds, such as "captcha", go on to be stored even when LinkedIn was never connected.
    if (never && needs != nullptr && needs->Kind == "signed_out") return base::Fail(ErrLinkedInNotConnected);
    auto [stopped, err] = linkedInStopped(st.error());
    if (stopped) {
      // What a read found before LinkedIn asked for the user stays usable.
      if (linkedin::IsNeedsYou(st.error())) out = std::move(got);
      return base::Fail(err);
    }
    out = std::move(got);
    // Both the error and the context are asked, since a reader may report something else once its
    // time is up.
    if (!parent.Done() && (base::Is(err, base::DeadlineExceeded) || base::Is(ctx.Err(), base::DeadlineExceeded))) {
      return base::Fail(ErrLinkedInTooLong);
    }
    return base::Fail(err);
  }
  if (store::Store* s = snapshot().store; s != nullptr) (void)s->SetJSON(kBackgroundOkKey, base::Now());
  (void)linkedInWorked();
  out = std::move(got);
  return base::Ok();
}

// The template's body is visible in this source file alone, so each result type used from
// elsewhere needs an instantiation here.
template base::Status App::withBackground<linkedin::StatsResult>(
    linkedin::StatsResult&,
    const std::function<base::Status(const base::Context&, app::backgroundReader&, linkedin::StatsResult&)>&);
template base::Status App::withBackground<linkedin::NetworkPage>(
    linkedin::NetworkPage&,
    const std::function<base::Status(const base::Context&, app::backgroundReader&, linkedin::NetworkPage&)>&);

// Returns whether LinkedIn itself stopped the work, and the error to show. "captcha" stores a need
// and "restricted" records a pause, both giving true with a fresh error that drops the original
// chain; a browser crash comes back unchanged with false. Callers that need the raw kind must look
// at their own error.
std::pair<bool, base::Error> App::linkedInStopped(const base::Error& err) {
  if (const linkedin::NeedsYouError* needs = base::As<linkedin::NeedsYouError>(err)) {
    const std::string kind = needs->Kind;
    saveSignInNeeded(kind);
    return {true, base::Error::New(signInMessage(kind))};
  }
  if (std::optional<warningStop> w = warningStopped(snapshot().store, err, base::Now())) {
    // Stops that record no pause, such as "email", send no assist event.
    if (w->paused) (void)emitAssist();
    return {true, base::Error::New(w->text)};
  }
  return {false, err};
}

base::Status App::signInFn(const base::Context& ctx) {
  std::function<base::Status(const base::Context&)> replaced;
  {
    // The replacement is copied out so that it runs unlocked; it may wait minutes for the user and
    // may itself ask for state that this mutex guards.
    std::lock_guard lock(liAssist.mu);
    replaced = liAssist.signIn;
  }
  auto action = [&]() -> base::Status {
    if (replaced) return replaced(ctx);
    linkedin::Options opts;
    opts.UserDataDir = linkedInDir();
    opts.LoginTimeout = 5 * base::Minute;
    opts.Status = [this](const std::string& text) { emitValue(kLinkedInStatusEvent, text); };
    return linkedin::SignIn(ctx, opts);
  };
  base::Status st = withLinkedInSignIn(
      action, [this, &ctx] { return signInWindow(ctx, "linkedin", ""); }, [this] { return LinkedInSignedIn(); });
  if (st) {
    std::shared_ptr<browserApplier> a;
    {
      // The copied pointer keeps the applier alive after mu_ is released, and the call on it runs
      // without the lock.
      std::lock_guard lock(mu_);
      a = applier_;
    }
    // The apply browser takes the new session at its next start.
    if (a) a->forgetLinkedInSeed();
  }
  return st;
}

// There is one slot: a new function replaces the old one, and null empties it, after which
// cancelLinkedIn does nothing.
void App::setCancelLinkedIn(base::CancelFunc cancel) {
  std::lock_guard lock(liCancelMu_);
  liCancel_ = std::move(cancel);
}

void App::cancelLinkedIn() {
  base::CancelFunc c;
  {
    std::lock_guard lock(liCancelMu_);
    c = liCancel_;
  }
  if (c) c();
}

base::Result<LinkedInBackground> App::LinkedInSignInAgain() {
  TRY_ASSIGN(gatePass pass, enter());
  // Held until the function returns, so imports and background reads are refused during the whole
  // sign-in. It stays empty when there is no onboarding service.
  std::unique_lock<std::mutex> held;
  if (onboarding::Service* onb = onboardingService(); onb != nullptr) {
    held = onb->tryImportLock();
    if (!held.owns_lock()) return base::Fail(errImportRunning);
  }
  // Comes before the flag and the event, so a refusal here never announces a sign-in.
  TRY(releaseLinkedInWindow());

  auto [ctx, cancel] = base::WithCancel(callCtx());
  // Registered before the event goes out, so a stop pressed as soon as the interface hears of the
  // sign-in has something to cancel.
  setCancelLinkedIn(cancel);
  {
    std::lock_guard lock(liAssist.mu);
    liAssist.signingIn = true;
  }
  emitBackground();
  base::Status st = [&]() -> base::Status {
    try {
      return signInFn(ctx);
    } catch (...) {
      return base::Fail(panicked("binding"));
    }
  }();
  // Read before cancel() below, which finishes ctx itself; afterwards every failure would look
  // like the user's stop.
  const bool ended = ctx.Done();
  setCancelLinkedIn(nullptr);
  cancel();
  {
    std::lock_guard lock(liAssist.mu);
    liAssist.signingIn = false;
  }

  // Built after signingIn is lowered, so the returned state no longer shows a running sign-in. The
  // lambda keeps TRY's early return inside it, and the closing event is sent on failure too.
  base::Result<LinkedInBackground> result = [&]() -> base::Result<LinkedInBackground> {
    if (st) {
      TRY(linkedInWorked());
      if (store::Store* s = snapshot().store; s != nullptr) (void)s->SetJSON(kBackgroundOkKey, base::Now());
      return backgroundState();
    }
    // The user's stop, their cancel of the sign-in window, or shutdown
    // ended the wait: nothing went wrong.
    if (ended || base::Is(st.error(), errSignInCancelled())) return backgroundState();
    if (base::Is(st.error(), linkedin::ErrLoginTimeout)) return base::Fail(errSignInWaited);
    if (base::Is(st.error(), linkedin::ErrWindowClosed)) return base::Fail(errSignInClosed);
    return base::Fail(linkedInStopped(st.error()).second);
  }();
  emitBackground();
  return result;
}

}  // namespace kestrova::app
