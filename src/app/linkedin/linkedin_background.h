#pragma once
// The background LinkedIn session's state: the stored sign-in need (a
// captcha, an identity check or a sign-out stopped a read and the user must
// act), the show-window choice of LinkedIn reads, the saved page
// diagnostics, and whether LinkedIn is known to be signed in on this
// computer. Also the LinkedIn state record of App, which the assist mode
// extends, and the clipboard that assist mode and the diagnostics copy use.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "linkedin/import.h"
#include "linkedin/page_reader.h"
#include "store/store.h"

namespace kestrova::app {

inline constexpr std::string_view kSignInNeedKey = "linkedin.background.signIn";
inline constexpr std::string_view kShowWindowKey = "linkedin.background.showWindow";
inline constexpr std::string_view kBackgroundOkKey = "linkedin.background.okAt";
inline constexpr std::string_view kSignedInHereKey = "linkedin.signedInHere";
inline constexpr std::string_view kBackgroundEvent = "linkedin:background";

// The stored sign-in need; an empty reason is no need.
struct linkedInSignIn {
  std::string Reason;  // "captcha", "checkpoint" or "signed_out"
  base::Time At;
};
KESTROVA_JSON(linkedInSignIn, M("reason", &Self::Reason), M("at", &Self::At))

// The payload of "linkedin:background"; every member is always written.
struct LinkedInBackground {
  bool NeedsSignIn = false;
  std::string Reason;
  std::optional<base::Time> Since;  // null without a need
  bool SigningIn = false;
  bool ShowWindow = false;
  int64_t Diagnostics = 0;
  bool SignInHere = false;
  // Nothing shows LinkedIn was ever signed in on this computer: no sign-in
  // kept, no read that worked, no session in the profile's cookies.
  bool NotConnected = false;
};
KESTROVA_JSON(LinkedInBackground, M("needsSignIn", &Self::NeedsSignIn), M("reason", &Self::Reason),
              M("since", &Self::Since), M("signingIn", &Self::SigningIn),
              M("showWindow", &Self::ShowWindow), M("diagnostics", &Self::Diagnostics),
              M("signInHere", &Self::SignInHere), M("notConnected", &Self::NotConnected))

// What the background reads ask of a LinkedIn reader; the LinkedIn
// package's Reader by default, a fake in tests.
class backgroundReader {
 public:
  virtual ~backgroundReader() = default;
  virtual base::Status Stats(const base::Context& ctx, linkedin::StatsResult& out) = 0;
  virtual base::Status Connections(const base::Context& ctx, linkedin::NetworkPage& out) = 0;
};

// App's LinkedIn state. `mu` guards every member; nothing slow runs under
// it, and events are emitted after it is released.
struct linkedInAssist {
  std::mutex mu;
  // Replaces the window's clipboard when set (tests).
  std::function<base::Status(std::string_view)> copyText;
  // The background reader, made on first use and kept for the process.
  std::shared_ptr<backgroundReader> reader;
  // Makes the background reader in place of the LinkedIn package's.
  std::function<std::shared_ptr<backgroundReader>(linkedin::ReaderOptions)> newReader;
  // Replaces the LinkedIn sign-in of "sign in again" when set.
  std::function<base::Status(const base::Context&)> signIn;
  // A sign-in started by "sign in again" is running.
  bool signingIn = false;
  // The LinkedIn profile import's read; linkedin::Scrape when empty.
  std::function<base::Result<linkedin::Result>(const base::Context&, const linkedin::Options&)> scrape;
};

// A LinkedIn warning met by LinkedIn work: its text in the current
// interface language, and whether it was recorded as the warning pause
// (every kind but "email", "signed_out" and "unavailable").
struct warningStop {
  std::string text;
  bool paused = false;
};
// The warning in the error chain, none without one; the pause is recorded
// in the store when there is one.
std::optional<warningStop> warningStopped(store::Store* s, const base::Error& err, const base::Time& now);

// The sign-in text of a need's reason in the current interface language.
std::string signInMessage(std::string_view reason);
// One of the LinkedIn profile folder's cookie files ("Default/Network/
// Cookies", then "Default/Cookies") is a regular file of more than 0 bytes.
bool hasCookies(const std::string& folder);

// "Sign in to LinkedIn again first: Kestrova stopped reading it in the
// background": the profile import and the background reads refuse with it
// while a need other than a sign-out is stored.
extern const base::Error ErrSignInAgainFirst;
// "LinkedIn is not connected yet. ...": a read asked of a LinkedIn that was
// never signed in on this computer.
extern const base::Error ErrLinkedInNotConnected;
// "there are no diagnostics yet"
extern const base::Error ErrNoDiagnostics;
// "no clipboard before startup"
extern const base::Error ErrNoClipboard;

}  // namespace kestrova::app
