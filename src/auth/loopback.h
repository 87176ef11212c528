#pragma once
// Browser sign-in: the user signs in to the backend in their own browser,
// never inside the application.
//
// Loopback runs one attempt. It listens on 127.0.0.1 at a port the system
// picks, opens the backend's desktop sign-in page ("/auth/desktop" under
// Base) with an authorization-code request protected by PKCE (S256) and a
// random state, and waits until the page sends the browser back to
// "http://127.0.0.1:<port>/callback" with a code, the user cancels (the
// context ends), or the time runs out. The Grant it gives is exchanged for
// tokens by Session::Exchange.
//
//   auth::Loopback lb{.Base = base, .Mode = "google", .DeviceName = device,
//                     .Open = auth::OpenInBrowser};
//   TRY_ASSIGN(auth::Grant grant, lb.Run(ctx));
//   TRY(session->Exchange(ctx, grant));
//
// Only a callback whose "state" equals this attempt's state (compared in
// constant time) decides the outcome, and only the first such callback; the
// browser always gets a small self-contained page in the interface language
// with a Content-Security-Policy that allows no script but the done page's
// own closing script (by its hash). The listener lives only during Run:
// whatever the outcome, the port is closed when Run returns (requests in
// progress get up to 2 seconds to finish).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "auth/session.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "i18n/i18n.h"

namespace kestrova::auth {

// The user cancelled (the context given to Run ended).
inline const base::Error ErrSignInCancelled = base::Error::New("sign-in cancelled");
// The browser did not come back in time. The text names the default wait.
inline const base::Error ErrSignInTimedOut = i18n::E(
    "sign-in timed out: finish signing in within 10 minutes of opening the browser",
    "o login expirou: conclua o login em até 10 minutos depois de abrir o navegador");
// The callback carried the right state but neither a code nor an error.
inline const base::Error ErrNoCode = base::Error::New("sign-in: the backend sent no code");
// Identity of "sign-in refused: <what the page reported>".
inline const base::Error ErrSignInRefused = base::Error::New("sign-in refused");

// How long Run waits when Timeout is zero or negative.
inline constexpr base::Duration kDefaultSignInTimeout = 10 * base::Minute;

// Opens the user's browser at a sign-in address.
using BrowserOpener = std::function<base::Status(const std::string& address)>;

struct Loopback {
  // Backend base address; the sign-in page is "/auth/desktop" under it.
  std::string Base;
  // "" or "login": plain sign-in; "signup": the sign-up form; anything else
  // names an identity provider (e.g. "google").
  std::string Mode;
  // This device's name, shown to the backend.
  std::string DeviceName;
  // Opens the browser at the sign-in address; absent: no page is opened.
  // Runs on a thread of its own that Run never waits for: a sign-in that is
  // cancelled or times out ends at once even while the opener still blocks
  // (an "open with" chooser), and the opener then finishes on its own, its
  // result dropped. So it must keep alive what it uses (capture by value or
  // shared ownership), never refer to state that may end with the sign-in.
  // It is not called at all when the sign-in has ended before it could start.
  BrowserOpener Open;
  // How long to wait for the browser; zero or negative: 10 minutes.
  base::Duration Timeout{};
  // Told the callback address once the listener is up.
  std::function<void(const std::string& callback)> OnListen;
  // Told the sign-in address when Open failed (a desktop with no browser to
  // open): the wait then goes on until the callback, the cancel or the time
  // limit, as the user opens the address by hand. Absent: a failed Open ends
  // the sign-in with "sign-in: open the browser: ...". Runs on Run's thread.
  std::function<void(const std::string& address, const base::Error& why)> OnOpenFailed;

  // One sign-in attempt; see the top of this file. Errors: "sign-in: listen
  // on 127.0.0.1: ..." , "sign-in: open the browser: ...",
  // ErrSignInCancelled, ErrSignInTimedOut, "sign-in refused: <error>"
  // (ErrSignInRefused), ErrNoCode.
  base::Result<Grant> Run(const base::Context& ctx) const;
};

// The S256 code challenge of a PKCE verifier: base64url without padding of
// the SHA-256 digest of the verifier's bytes.
std::string Challenge(std::string_view verifier);

// `count` bytes from the system's cryptographic generator, base64url without
// padding (43 characters for 32 bytes).
std::string randomB64(size_t count);

// The desktop's default browser at `address`, through the desktop's URI
// handler (no shell). Only http and https addresses are opened.
base::Status OpenInBrowser(const std::string& address);

// What the callback listener makes of one request exactly as read from its
// connection: the same HTTP reader (with its size limits) and the same
// routing. The status answered (0 when the bytes are no whole request, which
// the listener drops unanswered) and the code or failure handed to Run, if
// any. Run does not use it; it lets the handling be checked byte by byte.
struct CallbackAnswer {
  int status = 0;
  std::optional<base::Result<std::string>> result;
};
CallbackAnswer AnswerRequest(std::string_view raw, const std::string& state);

}  // namespace kestrova::auth
