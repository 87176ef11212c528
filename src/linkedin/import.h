#pragma once
// The user's own LinkedIn profile imported as a text document (Scrape), and
// making sure the user is signed in to LinkedIn in the profile folder
// (SignIn). Both work in the shared host's browser when one is registered
// for the folder, and otherwise in a browser of their own under the
// profile gate.
#include <functional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "linkedin/linkedin.h"
#include "linkedin/profile_text.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/page.h"

namespace kestrova::linkedin {

// The profile read's pauses: before each details page, after each scroll
// step through a page, and after a sign-in has shown the profile.
inline constexpr PauseRange kSectionPause{1500 * base::Millisecond, 4 * base::Second};
inline constexpr PauseRange kScrollPause{400 * base::Millisecond, 900 * base::Millisecond};
inline constexpr PauseRange kSettlePause{base::Second, 2 * base::Second};

struct Options {
  std::string UserDataDir;
  base::Duration LoginTimeout;  // 0: 5 minutes
  PauseRange SectionPause = kSectionPause;
  PauseRange ScrollPause = kScrollPause;
  PauseRange SettlePause = kSettlePause;
  // "launching", "waiting_for_login", "reading_profile"; may be empty.
  std::function<void(const std::string&)> Status;
};

struct Result {
  std::string ProfileURL;
  std::string Text;
};

// "sign in to LinkedIn in the Chrome window first"
extern const base::Error ErrSignInFirst;
// "timed out waiting for LinkedIn login"
extern const base::Error ErrLoginTimeout;
// "the background browser for LinkedIn stopped unexpectedly"
extern const base::Error ErrBackgroundStopped;

base::Result<Result> Scrape(const base::Context& ctx, const Options& opts);
base::Status SignIn(const base::Context& ctx, const Options& opts);
// "linkedin_browser_unavailable", "linkedin_browser_start_failed",
// "linkedin_window_closed" or empty.
std::string ImportFailureCode(const base::Error& err);

// The own profile's pages read into the document: (profile address,
// document), paced by the options' pauses.
using StatusFunc = std::function<void(const std::string&)>;
base::Result<std::pair<std::string, std::string>> readSections(const base::Context& ctx, const cdp::Page& page,
                                                               const std::string& site, const std::string& name,
                                                               const Options& opts);
// The main area's text once it has loaded, scrolled through (a pause in
// `scroll` after each step), cut and cleaned. The check (may be empty) runs
// before and after.
using BlockCheck = std::function<base::Status()>;
base::Result<std::string> readMain(const base::Context& ctx, const cdp::Page& page, const BlockCheck& check,
                                   const PauseRange& scroll = kScrollPause);
// Opens "/in/me/" and gives the user's profile name once LinkedIn shows it.
base::Result<std::string> openOwnProfile(const base::Context& ctx, const cdp::Page& page);

}  // namespace kestrova::linkedin
