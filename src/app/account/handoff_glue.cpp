// Plain sign-in windows from the app: the claim of a profile, the hand-off
// on a task of its own, its events, the engine's sign-in callback and the
// closing of every window at shutdown.
#include "app/app.h"
#include "app/applier/browser_applier.h"
#include "app/applier/linkedin_cookies.h"
#include "app/applier/sessions.h"
#include "app/applier/tab_work.h"
#include "app/live/live.h"
#include "base/log.h"
#include "chromium/chromium.h"
#include "crash/guard.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {

chromium::Found App::plainBrowser() {
  if (o_.PlainBrowser) {
    std::string bin = o_.PlainBrowser();
    return {.path = bin, .downloaded = false, .available = !bin.empty()};
  }
  base::Context ctx = base::Background();
  {
    std::lock_guard lock(mu_);
    if (hasRunCtx_) ctx = runCtx_;
  }
  return chromium::FindOrFallback(ctx);
}

base::Result<googleHandoffs::claim> App::claimHandoff(const std::string& profile) {
  TRY_ASSIGN(googleHandoffs::claim c, handoffs_.begin(profile));
  if (!plainBrowser().available) {
    handoffs_.end(profile);
    return base::Fail(errNoBrowser());
  }
  return c;
}

namespace {

// The kept sign-in an apply window's address is for, where the program can
// check it afterwards: Google's account page, Gupy's or Sólides' sign-in.
std::optional<bool> applySignInSeen(const std::string& address, const plainSignIns& seen) {
  if (!seen.known) return std::nullopt;
  const signInHosts hosts = currentSignInHosts();
  if (address.starts_with("https://" + hosts.GoogleAccounts + "/")) return seen.google;
  if (address.starts_with("https://" + hosts.GupyCandidates + "/")) return seen.gupy;
  const std::string solides = currentSessionSettings().SolidesSignIn;
  if (!solides.empty() && address.starts_with(solides)) return seen.solides;
  return std::nullopt;
}

// The size a plain window opens at. Left to itself the browser takes the
// bounds the profile saved last, such as the live view's picture of a page
// (a wide, low strip that cut off a site's own Sign in button).
constexpr const char* kPlainWindowSize = "--window-size=1200,900";

plainStart sizedPlain(plainStart start) {
  return [start = std::move(start)](const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> sized{kPlainWindowSize};
    sized.insert(sized.end(), args.begin(), args.end());
    return start(exe, sized);
  };
}

}  // namespace

GoogleHandoff App::emitHandoffEnd(const std::string& profile, const base::Status& result, const handoffOutcome& how) {
  GoogleHandoff ev = handoffEnd(profile, result, how, profile == "linkedin" ? errLinkedInNotYet() : errSiteNotYet());
  emitValue("google:handoff", ev);
  return ev;
}

base::Status App::runGoogleHandoff(const base::Context& ctx, const std::string& profile, const std::string& address,
                                   const std::shared_ptr<finishSignal>& finish, bool afterRun,
                                   std::optional<bool>& signedIn) {
  chromium::Found found = plainBrowser();
  Handoff h;
  h.Find = [found] { return std::pair{found.path, found.available}; };
  h.Start = sizedPlain(plainStarter(found.downloaded, o_.StartPlainBrowser));
  h.Opened = [this, profile] {
    handoffs_.opened(profile);
    emitValue("google:handoff", GoogleHandoff{.Profile = profile, .Phase = "waiting"});
  };
  h.Cancel = finish;
  h.Snapshot = found.downloaded;
  if (profile == "linkedin") {
    TRY(googleHandoffLinkedIn(ctx, address, std::move(h)));
    // The window is gone: the LinkedIn profile says whether it signed in.
    std::string dir = dataDir() + "/browser-profile";
    base::Result<std::vector<browserCookie>> cookies =
        o_.LinkedInCookies ? o_.LinkedInCookies(ctx, dir) : linkedInSessionCookies(ctx, dir);
    if (cookies) signedIn = !cookies->empty();
    return base::Ok();
  }
  // The sign-in needs the apply browser in a window of its own: the live
  // view of the application tabs ends first (their drafts are stored), so
  // stopping the embedded browser below cuts no page the user is working.
  if (base::Result<liveAccess> entered = liveApplier()) {
    (void)entered->view->work->close();  // always succeeds; a view not open is no error
  }
  std::shared_ptr<browserApplier> a;
  {
    std::lock_guard lock(mu_);
    a = applier_;
  }
  if (!a) return base::Fail(errNoApplyBrowser());
  // The page hears that the window waits for the run filling a form.
  auto queued = [this, profile] {
    emitValue("google:handoff", GoogleHandoff{.Profile = profile, .Phase = "queued"});
  };
  plainSignIns seen;
  base::Status ran = a->plainGoogle(ctx, address, std::move(h), afterRun, queued, &seen);
  signedIn = applySignInSeen(address, seen);
  return ran;
}

base::Status App::runClaimedHandoff(const base::Context& ctx, const std::string& profile, const std::string& address,
                                    const std::shared_ptr<finishSignal>& finish, bool afterRun) {
  base::Status result = base::Ok();
  handoffOutcome how;
  try {
    result = runGoogleHandoff(ctx, profile, signInURLFor(profile, address), finish, afterRun, how.signedIn);
  } catch (...) {
    result = base::Fail(panicked("googleHandoff"));
  }
  // A page that could not be opened (not https) was stood in for by the
  // profile's default one: the user may have gone to the site from there,
  // so that page's session says nothing of their sign-in.
  if (!address.empty() && SignInURL(address, "").empty()) how.signedIn.reset();
  // The caller's stop (or shutdown) closed the window: a cancel, and for the
  // caller no sign-in to go on with.
  how.stopped = ctx.Done();
  if (how.stopped) (void)handoffs_.finish(profile, true);  // a claimed profile: never refused
  // "I'm signed in" (or Cancel) pressed once the window had closed by hand
  // (while its sign-in was checked) finished nothing: the close stands.
  how.finished = finish->fired() && !finish->closedFirst();
  how.cancelled = handoffs_.cancelled(profile);
  GoogleHandoff ev = emitHandoffEnd(profile, result, how);
  handoffs_.end(profile);
  if (!result) return result;
  if (how.stopped) return base::Fail(ctx.Err().error());
  if (ev.Phase == "failed") return base::Fail(profile == "linkedin" ? errLinkedInNotYet() : errSiteNotYet());
  // A caller waiting on the window (a LinkedIn read) hears that the user
  // gave up, or closed the window without signing in, rather than checking
  // for a sign-in that was never made.
  if (ev.Cancelled) return base::Fail(errSignInCancelled());
  return result;
}

base::Status App::startHandoff(const std::string& profile, const std::string& address, bool afterRun) {
  TRY_ASSIGN(gatePass pass, enter());
  TRY_ASSIGN(googleHandoffs::claim c, claimHandoff(profile));
  base::Context ctx = base::Background();
  {
    std::lock_guard lock(mu_);
    if (hasRunCtx_) ctx = runCtx_;
  }
  handoffs_.spawn([this, ctx, profile, address, finish = c.finish, afterRun] {
    (void)runClaimedHandoff(ctx, profile, address, finish, afterRun);  // its end reached the page
  });
  return base::Ok();
}

base::Status App::SignInPlain(std::string profile, std::string address) {
  return startHandoff(profile, address, false);
}

base::Status App::signInWindow(const base::Context& ctx, std::string profile, std::string address) {
  TRY_ASSIGN(googleHandoffs::claim c, claimHandoff(profile));
  return runClaimedHandoff(ctx, profile, address, c.finish, false);
}

base::Status App::ConnectGoogle() { return SignInPlain("apply", ""); }

base::Status App::SignInGupy() {
  {
    std::lock_guard lock(mu_);
    if (!applier_) return base::Fail(errNoApplyBrowser());
  }
  return SignInPlain("apply", "https://" + currentSignInHosts().GupyCandidates + "/candidates/signin");
}

base::Status App::SignInSolides() {
  {
    std::lock_guard lock(mu_);
    if (!applier_) return base::Fail(errNoApplyBrowser());
  }
  return SignInPlain("apply", currentSessionSettings().SolidesSignIn);
}

base::Status App::FinishSignInWindow(std::string profile, bool cancelled) {
  return handoffs_.finish(profile, cancelled);
}

void App::headedSignIn(const std::string& address) {
  crash::Recover("headedSignIn", [&] {
    // Called while the run that met the sign-in still fills its form.
    base::Status s = startHandoff("apply", plainSignInFor(address), true);
    if (!s && !base::Is(s.error(), errWindowOpen())) {
      emitValue("google:handoff", GoogleHandoff{.Profile = "apply", .Phase = "failed", .Error = s.error().Message()});
    }
  });
}

void App::closeSignInWindows() {
  (void)handoffs_.finish("apply", true);     // a known profile: never refused
  (void)handoffs_.finish("linkedin", true);  // likewise
  for (int i = 0; i < 100 && handoffs_.any(); ++i) {
    if (!base::SleepFor(base::Background(), 100 * base::Millisecond)) break;
  }
}

base::Result<bool> App::LinkedInSignedIn() {
  TRY_ASSIGN(gatePass pass, enter());
  base::Context ctx = base::Background();
  {
    std::lock_guard lock(mu_);
    if (hasRunCtx_) ctx = runCtx_;
  }
  std::string dir = dataDir() + "/browser-profile";
  TRY_ASSIGN(std::vector<browserCookie> cookies,
             o_.LinkedInCookies ? o_.LinkedInCookies(ctx, dir) : linkedInSessionCookies(ctx, dir));
  return !cookies.empty();
}

app::GoogleConnection App::GoogleConnection() {
  std::shared_ptr<browserApplier> a;
  {
    std::lock_guard lock(mu_);
    a = applier_;
  }
  if (!a) return {};
  return a->GoogleConnection();
}

void App::bindSignIns(shell::Bindings& b) {
  b.Bind("LinkedInSignedIn", std::function([this]() { return LinkedInSignedIn(); }));
  b.Bind("GoogleConnection",
         std::function([this]() -> base::Result<app::GoogleConnection> { return GoogleConnection(); }));
  b.Bind("SignInPlain", std::function([this](std::string profile, std::string address) {
           return SignInPlain(std::move(profile), std::move(address));
         }));
  b.Bind("ConnectGoogle", std::function([this]() { return ConnectGoogle(); }));
  b.Bind("SignInGupy", std::function([this]() { return SignInGupy(); }));
  b.Bind("SignInSolides", std::function([this]() { return SignInSolides(); }));
  b.Bind("FinishSignInWindow", std::function([this](std::string profile, bool cancelled) {
           return FinishSignInWindow(std::move(profile), cancelled);
         }));
}

}  // namespace kestrova::app
