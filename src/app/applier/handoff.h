#pragma once
// Plain sign-in windows: some sign-ins (Google's above all) refuse a browser
// that is being driven, so the app hands one of its browser profiles to the
// user in an ordinary browser window with no automation attached, and takes
// it back when the user says they are done or closes the window. At most one
// plain window runs per profile ("apply": the apply browser's profile;
// "linkedin": the LinkedIn browser's). Progress reaches the page as
// "google:handoff".
#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"

namespace kestrova::app {

// Payload of "google:handoff".
struct GoogleHandoff {
  std::string Profile;  // "apply" or "linkedin"
  std::string Phase;    // "queued", "waiting", "done" or "failed"
  std::string Error;
  bool Cancelled = false;
};
KESTROVA_JSON(GoogleHandoff, M("profile", &Self::Profile), M("phase", &Self::Phase),
              M("error", &Self::Error, OmitEmpty), M("cancelled", &Self::Cancelled))

const base::Error& errUnknownProfile();
const base::Error& errWindowOpen();
const base::Error& errNoBrowser();
const base::Error& errNoApplyBrowser();
const base::Error& errNoLinkedInView();
const base::Error& errLinkedInNotYet();
const base::Error& errWindowNotOpenYet();
const base::Error& errSignInCancelled();
// "I'm signed in" pressed while the program's own check of the site's
// session finds no sign-in.
const base::Error& errSiteNotYet();
// A plain browser that could not be started, and one that ended on an error
// by itself: sentences the page shows as they are (the exit status and the
// system's reason go to the log).
const base::Error& errPlainWontStart();
const base::Error& errPlainEnded();

// The hosts of the default sign-in pages and the ones plainSignInFor knows
// (a setting).
struct signInHosts {
  std::string GoogleAccounts = "accounts.google.com";
  std::string GoogleAccount = "myaccount.google.com";
  std::string YouTubeAccounts = "accounts.youtube.com";
  std::string LinkedIn = "www.linkedin.com";
  std::string LinkedInDomain = "linkedin.com";
  std::string GupyCandidates = "login.gupy.io";
};
signInHosts currentSignInHosts();
void setSignInHosts(signInHosts h);

// The profile's default sign-in page.
std::string defaultSignInURL(std::string_view profile);
// The caller's address when it is https with a host and no user part, else
// the profile's default page.
std::string signInURLFor(std::string_view profile, std::string_view address);
// What the engine's sign-in callback opens for a guarded page's address: the
// Google sign-in ("" for Google's and YouTube's account hosts), LinkedIn's
// page for LinkedIn and its sub-domains, else the site's root over https;
// "" for an address that is not https with a host.
std::string plainSignInFor(std::string_view address);

// How a hand-off ended, as far as the program can tell.
struct handoffOutcome {
  // The caller's stop, or shutdown, closed the window.
  bool stopped = false;
  // The user ended it from the app: "I'm signed in", or Cancel when
  // cancelled. Neither: the window was closed by hand.
  bool finished = false;
  bool cancelled = false;
  // The program's own check of the session the window was for, when there
  // is one and it could tell.
  std::optional<bool> signedIn;
};
// The end event of a hand-off whose run gave result. A sign-in is reported
// only where it is known: the session check found it, or, without a check,
// the user said so. A window closed by hand without one is a cancel, and
// "I'm signed in" that the check contradicts fails with notYet.
GoogleHandoff handoffEnd(std::string_view profile, const base::Status& result, const handoffOutcome& how,
                         const base::Error& notYet);

// One-shot end signal of a running hand-off.
class finishSignal {
 public:
  void fire();
  bool fired() const;
  // Waits until fired or the context ends; true when fired.
  bool wait(const base::Context& ctx, base::Duration step);
  // The window ended on its own (closed by hand) before any fire: a fire
  // after it (a late "I'm signed in") finished nothing.
  void windowClosed();
  bool closedFirst() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool fired_ = false;
  bool closedFirst_ = false;
};

// The address to open for a plain sign-in: the given one, as the parser
// writes it back, when it is https with a host and no user part; else the
// default.
std::string SignInURL(std::string_view address, std::string_view fallback);
// The browser's password store for the desktop ("gnome-libsecret",
// "kwallet5", "basic", ...), read from the desktop's environment; empty off
// Linux.
std::string passwordStore(std::string_view os, const std::function<std::string(const char*)>& env);
// The plain browser's arguments: the profile folder, no first-run screens,
// the desktop's password store, then the address.
std::vector<std::string> PlainChromeArgs(const std::string& profileDir, const std::string& address);

// Waits for a started plain browser to end; its exit error, or none when the
// program closed it.
using plainWait = std::function<base::Status()>;
// Starts a plain browser: the executable and its arguments.
using plainStart = std::function<base::Result<plainWait>(const std::string&, const std::vector<std::string>&)>;

// One plain sign-in window handed a profile folder: the caller's steps
// around an ordinary browser process started with no automation attached.
struct Handoff {
  // The browser to start, and whether there is one.
  std::function<std::pair<std::string, bool>()> Find;
  // Frees the folder; its failure ends the hand-off with nothing to undo.
  std::function<base::Status(const base::Context&)> Prepare;
  // Starts the browser (default: StartPlain).
  plainStart Start;
  // Runs on every way out once Prepare succeeded.
  std::function<void()> Finish;
  // The browser started (may be absent).
  std::function<void()> Opened;
  // Asks to close the browser (may be absent).
  std::shared_ptr<finishSignal> Cancel;
  // Closes the browser of the folder (default: ClosePlain).
  std::function<void(const std::string&)> Close;
  // The browser is the program's downloaded Chromium.
  bool Snapshot = false;

  base::Status Run(const base::Context& ctx, const std::string& profileDir, const std::string& address) const;
};

// The Start of a hand-off: the injected starter, else StartPlain; the
// program's downloaded Chromium gets "--disable-component-update" first, so
// it never fetches components of its own.
plainStart plainStarter(bool snapshot, plainStart injected);

// The plain browser was not found.
const base::Error& ErrNoPlainBrowser();

// Starts an ordinary browser process (registered under the folder of its
// "--user-data-dir=" argument, so ClosePlain can end it).
base::Result<plainWait> StartPlain(const std::string& executable, const std::vector<std::string>& args);
// How long a plain browser has to end after its interrupt before it is
// killed.
inline constexpr base::Duration kPlainCloseGrace = 8 * base::Second;
// Ends the folder's plain browser: an interrupt, up to `grace` for it to
// end, then a kill and up to 3 s more. Nothing without one.
void ClosePlain(const std::string& profileDir, base::Duration grace = kPlainCloseGrace);

// The profile's start-up setting ("session"."restore_on_startup" of
// "Default/Preferences"): a value below 0 removes it. The earlier value (-1
// for none) and whether the file says what was asked.
std::pair<int64_t, bool> setRestoreOnStartup(const std::string& profileDir, int64_t value);
// Makes the browser keep its session cookies when its window closes (the
// "continue where you left off" setting, saved windows removed); the
// function that puts the profile back.
std::function<void()> KeepCookiesOnWindowClose(const std::string& profileDir);
bool CanKeepCookiesOnWindowClose();

// The registry of running hand-offs, one per profile.
class googleHandoffs {
 public:
  struct claim {
    std::shared_ptr<finishSignal> finish;
  };
  ~googleHandoffs();
  // Refuses an unknown profile or one whose window is already open.
  base::Result<claim> begin(std::string_view profile);
  void end(std::string_view profile);
  // The profile's window has started and waits for the user.
  void opened(std::string_view profile);
  // The user is signed in (cancelled false) or gives up; nothing happens
  // without a running hand-off. Signed in is refused until the window has
  // opened: a hand-off still waiting for its browser has no sign-in to
  // report, only a cancel.
  base::Status finish(std::string_view profile, bool cancelled);
  bool cancelled(std::string_view profile);
  bool running(std::string_view profile);
  bool any();
  // Runs fn on a thread of its own, joined when the registry goes.
  void spawn(std::function<void()> fn);

 private:
  std::mutex mu_;
  std::map<std::string, bool, std::less<>> running_;
  std::map<std::string, std::shared_ptr<finishSignal>, std::less<>> finish_;
  std::map<std::string, bool, std::less<>> cancelled_;
  std::map<std::string, bool, std::less<>> opened_;
  std::mutex tasksMu_;
  std::vector<std::jthread> tasks_;
};

// Runs a LinkedIn action; when it fails asking for a LinkedIn sign-in
// (linkedin::ErrSignInFirst, also wrapped), runs the sign-in window, checks
// the session and runs the action once more.
base::Status withLinkedInSignIn(const std::function<base::Status()>& action,
                                const std::function<base::Status()>& signInWindow,
                                const std::function<base::Result<bool>()>& signedIn);

}  // namespace kestrova::app
