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
const base::Error& errLinkedInSignIn();
const base::Error& errLinkedInNotYet();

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

// One-shot end signal of a running hand-off.
class finishSignal {
 public:
  void fire();
  bool fired() const;
  // Waits until fired or the context ends; true when fired.
  bool wait(const base::Context& ctx, base::Duration step);

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool fired_ = false;
};

// A plain browser window on a profile folder: started as an ordinary
// process, then ended by the user closing it or by the signal (an interrupt,
// then a kill after 5 s). The profile keeps its session cookies when the
// window closes.
struct plainWindow {
  std::string Browser;  // the executable
  std::string ProfileDir;
  std::string URL;
  std::vector<std::string> Switches;  // before the app's own
  // The browser's exit error, if it failed; none when it ended through the
  // signal.
  base::Status Run(const base::Context& ctx, finishSignal& finish, const std::function<void()>& started) const;
};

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
  // The user is signed in (cancelled false) or gives up; nothing happens
  // without a running hand-off.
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
  std::mutex tasksMu_;
  std::vector<std::jthread> tasks_;
};

// Runs a LinkedIn action; when it fails asking for a LinkedIn sign-in, runs
// the sign-in window, checks the session and runs the action once more.
base::Status withLinkedInSignIn(const std::function<base::Status()>& action,
                                const std::function<base::Status()>& signInWindow,
                                const std::function<base::Result<bool>()>& signedIn);

}  // namespace kestrova::app
