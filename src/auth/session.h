#pragma once
// The user's sign-in to one backend.
//
// A Session holds the saved sign-in (a long-lived refresh token, kept in a
// Store) and a short-lived access token kept in memory only. It is the
// backend client's TokenSource: the client asks Token before each call and
// Refresh after the backend refused a token with 401. However many callers
// ask at once, one expiry costs one request to the token endpoint; the
// others wait for it (or for their own context).
//
// Every sign-in and sign-out starts a new generation. A refresh that spans a
// generation change adopts nothing (and revokes what it brought back), and a
// pinned view (Pinned(Pin())) stops working as soon as the generation moves
// on, so a call begun for one sign-in never finishes with another.
//
//   auto [session, load_err] = auth::NewSession(base, store, http_client);
//   client->SetSession(session);
//   auto pinned = session->Pinned(session->Pin());
//
// The sign-in endpoints ("/v1/auth/...") carry refresh tokens, codes and
// passwords: they are only called over https or on this computer, never
// follow redirects, and their texts never include a token.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "api/client.h"
#include "auth/signin_store.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/http/client.h"

namespace kestrova::auth {

// No sign-in is held.
inline const base::Error errNotSignedIn =
    base::Error::New("not signed in: sign in from Settings → Account");
// The backend ended the sign-in (or none was held when a refresh was asked).
inline const base::Error ErrSessionEnded = base::Error::New(
    "signed out: your session ended (signed out on another device, or the password changed). "
    "Sign in again");
// A pinned view was used after its sign-in ended.
inline const base::Error ErrSignInChanged =
    base::Error::New("the sign-in changed while the call was running");
// A token answer without an access or a refresh token.
inline const base::Error ErrNoTokens = base::Error::New("sign-in: the backend sent no tokens");

// The outcome of a browser sign-in.
struct Grant {
  std::string Code;
  std::string Verifier;
  std::string RedirectURI;
};

class Session;

// The sign-in at one moment.
class Pin {
 public:
  Pin() = default;
  std::string UserID;  // empty when signed out
  bool OK = false;     // a sign-in was held

 private:
  friend class Session;
  uint64_t gen = 0;
};

// The answer of the token and login endpoints.
struct tokenSession {
  std::string ID;
  std::string DeviceName;
};
KESTROVA_JSON(tokenSession, M("id", &Self::ID), M("deviceName", &Self::DeviceName))
struct tokenUser {
  std::string ID;
  std::string Email;
  std::string Name;
};
KESTROVA_JSON(tokenUser, M("id", &Self::ID), M("email", &Self::Email), M("name", &Self::Name))
struct tokenResponse {
  std::string AccessToken;
  std::string RefreshToken;
  int64_t ExpiresIn = 0;
  tokenSession Session;
  tokenUser User;
};
KESTROVA_JSON(tokenResponse, M("accessToken", &Self::AccessToken),
              M("refreshToken", &Self::RefreshToken), M("expiresIn", &Self::ExpiresIn),
              M("session", &Self::Session), M("user", &Self::User))

// The longest answer read from a sign-in endpoint; a longer one is cut.
inline constexpr int64_t kMaxSignInAnswer = 1 << 20;

struct NewSessionResult {
  std::shared_ptr<Session> session;
  // A failure to load the saved sign-in; the session then starts signed out.
  base::Status err;
};

// base: trailing "/" removed. http: null means http::Default(). clock: null
// means the system clock.
NewSessionResult NewSession(std::string base, std::shared_ptr<Store> store,
                            std::shared_ptr<http::Client> http,
                            const base::Clock* clock = nullptr);

// The same session, with the saved sign-in read later: on LoadSaved, or
// else when anything first asks the session, which waits for the read (a
// keyring's answer can take tens of milliseconds, which the program's start
// need not wait for). A failure to read is passed to failed, once; the
// session then stays signed out, as NewSession's.
std::shared_ptr<Session> NewSessionReadLater(std::string base, std::shared_ptr<Store> store,
                                             std::shared_ptr<http::Client> http,
                                             std::function<void(const base::Error&)> failed,
                                             const base::Clock* clock = nullptr);

class Session final : public api::TokenSource,
                      public api::sessionBase,
                      public std::enable_shared_from_this<Session> {
 public:
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // ---- TokenSource ----
  base::Result<std::string> Token(const base::Context& ctx) override;
  base::Result<std::string> Refresh(const base::Context& ctx, const std::string& failed) override;
  bool SignedIn() override;
  std::string BaseURL() const override { return base_; }

  // A copy of the saved sign-in with its refresh token blanked, or nullopt.
  std::optional<Saved> Info();
  // Trades a browser sign-in's code for tokens and becomes signed in.
  base::Status Exchange(const base::Context& ctx, const Grant& grant);
  // Signs in with e-mail and password.
  base::Status PasswordLogin(const base::Context& ctx, const std::string& email,
                             const std::string& password, const std::string& device_name);
  // Renames the user locally and saves the sign-in again (nothing when
  // signed out).
  base::Status SetName(const std::string& name);
  // Signs out here and at the backend; returns the store's delete error.
  base::Status SignOut(const base::Context& ctx);

  class Pin Pin();
  // A token source that works only while the pinned sign-in lasts.
  std::shared_ptr<api::TokenSource> Pinned(const class Pin& pin);

  const std::string& Base() const { return base_; }
  const std::shared_ptr<Store>& GetStore() const { return store_; }

  // Reads the saved sign-in now, unless it has been read already.
  void LoadSaved();

 private:
  friend NewSessionResult NewSession(std::string, std::shared_ptr<Store>,
                                     std::shared_ptr<http::Client>, const base::Clock*);
  friend std::shared_ptr<Session> NewSessionReadLater(std::string, std::shared_ptr<Store>,
                                                      std::shared_ptr<http::Client>,
                                                      std::function<void(const base::Error&)>,
                                                      const base::Clock*);
  friend class pinned;

  struct flight {
    std::mutex mu;  // guards the members below; a leaf lock
    std::condition_variable cv;
    bool done = false;
    std::string token;
    std::optional<base::Error> err;
  };

  Session(std::string base, std::shared_ptr<Store> store, std::shared_ptr<http::Client> http,
          const base::Clock* clock);

  base::Result<std::string> refreshLocked(const base::Context& ctx,
                                          std::unique_lock<std::mutex>& lock);
  static base::Result<std::string> wait(const base::Context& ctx, const std::shared_ptr<flight>& f);
  base::Status setLocked(const tokenResponse& answer);
  void newGenLocked();
  base::Status signIn(const base::Context& ctx, std::string_view path,
                      const std::map<std::string, std::string>& body);
  // POST base + path with a JSON object of texts, no bearer token.
  base::Status call(const base::Context& ctx, std::string_view path,
                    const std::map<std::string, std::string>& body, tokenResponse* answer) const;
  void revoke(const std::string& refresh_token) const;
  bool still(const class Pin& pin);
  base::Time now() const { return clock_->Now(); }

  const std::string base_;
  const std::shared_ptr<Store> store_;
  const std::shared_ptr<http::Client> http_;
  const base::Clock* const clock_;

  // The saved sign-in is read once, before anything reads saved_.
  std::once_flag loaded_;
  std::function<void(const base::Error&)> load_failed_;
  base::Status load_err_ = base::Ok();

  std::mutex mu_;
  std::optional<Saved> saved_;
  std::string access_;
  base::Time access_exp_;
  std::shared_ptr<flight> flight_;
  uint64_t gen_ = 0;
};

}  // namespace kestrova::auth
