/*
 * Turns a saved refresh token into short-lived access tokens, and signs in and out against one
 * backend. The public methods load the saved sign-in first, then work under mu_, which guards the
 * sign-in, the access token, the generation and the running refresh. Requests go out with mu_
 * released, so after a refresh the generation is compared again before its answer is adopted.
 * Sign-in and refresh both end in setLocked, which updates memory and then the store. Pinned views
 * wrap the same session and compare generations around each token request.
 */
#include "auth/session.h"

#include <algorithm>
#include <string>
#include <utility>

#include "api/errors.h"
#include "base/format.h"

namespace kestrova::auth {

namespace {

constexpr base::Duration kRefreshDeadline = 30 * base::Second;
constexpr base::Duration kLogoutDeadline = 10 * base::Second;
// A token this close to its expiry is refreshed before use.
constexpr base::Duration kExpiryMargin = 30 * base::Second;
constexpr int64_t kMinLifetimeSeconds = 60;

// Tells a refresh token the backend rejects from a passing failure. A 400 or 401 ends the sign-in,
// while a 500 or an unreachable backend keeps it, so a later call can try again.
bool RefusedRefresh(const base::Error& err) {
  const api::HTTPError* he = base::As<api::HTTPError>(err);
  return he != nullptr && (he->Status == 401 || he->Status == 400);
}

}  // namespace

// A token source bound to one sign-in generation.
class pinned final : public api::TokenSource, public api::sessionBase {
 public:
  pinned(std::shared_ptr<Session> s, class Pin pin) : s_(std::move(s)), pin_(std::move(pin)) {}

  base::Result<std::string> Token(const base::Context& ctx) override {
    if (!s_->still(pin_)) return base::Fail(ErrSignInChanged);
    base::Result<std::string> r = s_->Token(ctx);
    // The sign-in can change while Token waits on the network, so the check is repeated and a
    // token obtained across the change is dropped.
    if (!s_->still(pin_)) return base::Fail(ErrSignInChanged);
    return r;
  }
  base::Result<std::string> Refresh(const base::Context& ctx, const std::string& failed) override {
    if (!s_->still(pin_)) return base::Fail(ErrSignInChanged);
    base::Result<std::string> r = s_->Refresh(ctx, failed);
    if (!s_->still(pin_)) return base::Fail(ErrSignInChanged);
    return r;
  }
  bool SignedIn() override { return s_->still(pin_); }
  std::string BaseURL() const override { return s_->BaseURL(); }

 private:
  std::shared_ptr<Session> s_;
  class Pin pin_;
};

NewSessionResult NewSession(std::string base, std::shared_ptr<Store> store,
                            std::shared_ptr<http::Client> http, const base::Clock* clock) {
  std::shared_ptr<Session> s =
      NewSessionReadLater(std::move(base), std::move(store), std::move(http), nullptr, clock);
  s->LoadSaved();
  return NewSessionResult{s, s->load_err_};
}

std::shared_ptr<Session> NewSessionReadLater(std::string base, std::shared_ptr<Store> store,
                                             std::shared_ptr<http::Client> http,
                                             std::function<void(const base::Error&)> failed,
                                             const base::Clock* clock) {
  // The constructor is private and open to this friend, which std::make_shared is not, hence the
  // plain new.
  std::shared_ptr<Session> s(
      new Session(api::TrimBase(base), std::move(store), std::move(http), clock));
  s->load_failed_ = std::move(failed);
  return s;
}

void Session::LoadSaved() {
  // Concurrent callers block here until the first one has finished reading. The lambda takes mu_,
  // so LoadSaved must be called before mu_ is locked. load_failed_ runs inside call_once, so it
  // must not call back into a method that loads.
  std::call_once(loaded_, [this] {
    base::Result<std::optional<Saved>> loaded = store_->Load(base_);
    if (!loaded) {
      load_err_ = base::Fail(loaded.error());
      if (load_failed_) load_failed_(loaded.error());
    } else if (*loaded && !(*loaded)->RefreshToken.empty()) {
      std::lock_guard lock(mu_);
      saved_ = std::move(**loaded);
    }
  });
}

Session::Session(std::string base, std::shared_ptr<Store> store,
                 std::shared_ptr<http::Client> http, const base::Clock* clock)
    : base_(std::move(base)),
      store_(std::move(store)),
      http_(std::move(http)),
      clock_(clock ? clock : &base::SystemClock()) {}

bool Session::SignedIn() {
  LoadSaved();
  std::lock_guard lock(mu_);
  return saved_.has_value();
}

std::optional<Saved> Session::Info() {
  LoadSaved();
  std::lock_guard lock(mu_);
  if (!saved_) return std::nullopt;
  Saved copy = *saved_;
  copy.RefreshToken.clear();
  return copy;
}

base::Result<std::string> Session::Token(const base::Context& ctx) {
  LoadSaved();
  std::unique_lock lock(mu_);
  if (!saved_) return base::Fail(errNotSignedIn);
  // With an expiry at 12:00:00, the held token is handed out until just before 11:59:30; from then
  // on the call refreshes.
  if (!access_.empty() && now().Before(access_exp_.Add(-kExpiryMargin))) return access_;
  return refreshLocked(ctx, lock);
}

base::Result<std::string> Session::Refresh(const base::Context& ctx, const std::string& failed) {
  LoadSaved();
  std::unique_lock lock(mu_);
  if (!saved_) return base::Fail(ErrSessionEnded);
  // Two calls refused with token A both arrive here. The first fetches B; the second still passes
  // A, sees that B is held and returns it without a request. The expiry margin isn't applied, so B
  // counts until its actual expiry.
  if (!access_.empty() && access_ != failed && now().Before(access_exp_)) {
    // Another call has already replaced the refused token.
    return access_;
  }
  return refreshLocked(ctx, lock);
}

base::Result<std::string> Session::wait(const base::Context& ctx,
                                        const std::shared_ptr<flight>& f) {
  std::unique_lock lock(f->mu);
  // If the caller's context ends first, only this wait is given up; the flight carries on for the
  // others.
  TRY(base::WaitFor(ctx, lock, f->cv, [&] { return f->done; }));
  if (f->err) return base::Fail(*f->err);
  return f->token;
}

// Must be entered with mu_ held through lock and saved_ set; returns with the lock released. The
// first caller makes the request, and those arriving meanwhile join its flight.
base::Result<std::string> Session::refreshLocked(const base::Context& ctx,
                                                 std::unique_lock<std::mutex>& lock) {
  if (flight_) {
    // The local copy keeps the flight alive after unlocking, when flight_ may be reset or
    // replaced.
    std::shared_ptr<flight> f = flight_;
    lock.unlock();
    return wait(ctx, f);
  }
  auto f = std::make_shared<flight>();
  flight_ = f;
  // Token and generation are copied under the same lock, so the comparison after the request tells
  // whether this token's sign-in is still the current one.
  const std::string refresh_token = saved_->RefreshToken;
  const uint64_t gen = gen_;
  lock.unlock();

  // Detached from the caller's cancellation: others may be waiting on this
  // flight, and it must always end to wake them.
  tokenResponse answer;
  base::Status st;
  {
    auto [call_ctx, release] = base::WithTimeout(base::WithoutCancel(ctx), kRefreshDeadline);
    st = call(call_ctx, "/v1/auth/token",
              {{"grantType", "refresh_token"}, {"refreshToken", refresh_token}}, &answer);
    release();
  }

  lock.lock();
  std::string token;
  std::optional<base::Error> err;
  std::string to_revoke;
  if (gen_ == gen) {
    if (!st) {
      if (RefusedRefresh(st.error())) {
        // The generation stays the same here. Pinned views stop because still also requires saved_
        // to be set.
        saved_.reset();
        access_.clear();
        (void)store_->Delete(base_);
        err = ErrSessionEnded;
      } else {
        err = st.error();
      }
    } else {
      // A save failure still adopts the new token for later callers.
      base::Status adopted = setLocked(answer);
      token = answer.AccessToken;
      if (!adopted) err = adopted.error();
    }
  } else {
    // A sign-in or sign-out happened meanwhile: this answer belongs to a
    // sign-in that no longer exists.
    err = errNotSignedIn;
    if (st) to_revoke = answer.RefreshToken;
  }
  // After a generation change flight_ may already hold a newer refresh, which must stay in place.
  if (flight_ == f) flight_.reset();
  lock.unlock();

  {
    // The result and done are set under the flight's own mutex, so a waiter can't test done, miss
    // the notification and sleep on.
    std::lock_guard fl(f->mu);
    f->token = token;
    f->err = err;
    f->done = true;
  }
  f->cv.notify_all();
  // Runs after the waiters are woken, so the logout request, which may take up to ten seconds,
  // delays only this caller.
  if (!to_revoke.empty()) revoke(to_revoke);

  if (err) return base::Fail(*err);
  return token;
}

base::Status Session::setLocked(const tokenResponse& answer) {
  // Checked before anything is assigned, so an incomplete answer leaves the held tokens and the
  // store as they were.
  if (answer.AccessToken.empty() || answer.RefreshToken.empty()) return base::Fail(ErrNoTokens);
  Saved next;
  next.RefreshToken = answer.RefreshToken;
  next.UserID = answer.User.ID;
  next.Email = answer.User.Email;
  next.Name = answer.User.Name;
  next.SessionID = answer.Session.ID;
  next.DeviceName = answer.Session.DeviceName;
  // An answer without an e-mail keeps the known user's details, while the session ID and device
  // name still come from the answer.
  if (saved_ && answer.User.Email.empty()) {
    next.UserID = saved_->UserID;
    next.Email = saved_->Email;
    next.Name = saved_->Name;
  }
  saved_ = next;
  access_ = answer.AccessToken;
  // The lifetime is raised to at least 60 seconds. An ExpiresIn of 0 becomes 60, which leaves 30
  // seconds of use after Token's margin instead of a refresh on each call.
  access_exp_ = now().Add(std::max(answer.ExpiresIn, kMinLifetimeSeconds) * base::Second);
  base::Status st = store_->Save(base_, next);
  if (!st) {
    return base::Fail(base::Errorf(
        "signed in, but the sign-in could not be saved (you'll need to sign in again after a "
        "restart): %w",
        st.error()));
  }
  return base::Ok();
}

// Requires mu_. Dropping flight_ doesn't cancel the running refresh: its caller still holds the
// flight and wakes the waiters with an error, while new callers start their own.
void Session::newGenLocked() {
  ++gen_;
  flight_.reset();
}

base::Status Session::signIn(const base::Context& ctx, std::string_view path,
                             const std::map<std::string, std::string>& body) {
  // A sign-in replaces the saved one, which must not arrive after it.
  LoadSaved();
  tokenResponse answer;
  // A failed request returns here, before the generation moves, so the existing sign-in and its
  // pinned views remain.
  TRY(call(ctx, path, body, &answer));
  std::lock_guard lock(mu_);
  newGenLocked();
  return setLocked(answer);
}

base::Status Session::Exchange(const base::Context& ctx, const Grant& grant) {
  return signIn(ctx, "/v1/auth/token",
                {{"grantType", "authorization_code"},
                 {"code", grant.Code},
                 {"codeVerifier", grant.Verifier},
                 {"redirectUri", grant.RedirectURI}});
}

base::Status Session::PasswordLogin(const base::Context& ctx, const std::string& email,
                                    const std::string& password, const std::string& device_name) {
  return signIn(ctx, "/v1/auth/login",
                {{"email", email}, {"password", password}, {"deviceName", device_name}});
}

base::Status Session::SetName(const std::string& name) {
  LoadSaved();
  std::lock_guard lock(mu_);
  if (!saved_) return base::Ok();
  saved_->Name = name;
  return store_->Save(base_, *saved_);
}

base::Status Session::SignOut(const base::Context& ctx) {
  LoadSaved();
  std::optional<Saved> held;
  {
    std::lock_guard lock(mu_);
    held = std::move(saved_);
    // Moving from an optional leaves it engaged, so without this reset the session would still
    // count as signed in.
    saved_.reset();
    access_.clear();
    newGenLocked();
  }
  // Local state is already cleared, so Token fails at once while this request runs. Its result is
  // ignored, and the stored sign-in is deleted either way.
  if (held) {
    auto [logout_ctx, release] = base::WithTimeout(ctx, kLogoutDeadline);
    (void)call(logout_ctx, "/v1/auth/logout", {{"refreshToken", held->RefreshToken}}, nullptr);
    release();
  }
  return store_->Delete(base_);
}

void Session::revoke(const std::string& refresh_token) const {
  // Uses its own background context, so the end of the refreshing caller's context doesn't stop
  // the logout.
  auto [ctx, release] = base::WithTimeout(base::Background(), kLogoutDeadline);
  (void)call(ctx, "/v1/auth/logout", {{"refreshToken", refresh_token}}, nullptr);
  release();
}

Pin Session::Pin() {
  LoadSaved();
  std::lock_guard lock(mu_);
  // Inside Session the plain name Pin finds this method, so the type needs the class keyword.
  class Pin p;
  p.gen = gen_;
  p.OK = saved_.has_value();
  if (saved_) p.UserID = saved_->UserID;
  return p;
}

std::shared_ptr<api::TokenSource> Session::Pinned(const class Pin& pin) {
  // shared_from_this needs the session to be owned by a shared_ptr, as both factory functions
  // arrange. The view then keeps the session alive.
  return std::make_shared<pinned>(shared_from_this(), pin);
}

bool Session::still(const class Pin& pin) {
  std::lock_guard lock(mu_);
  // A pin taken while signed out at generation 0 fails now because saved_ is empty, and fails
  // after a sign-in because the generation is then 1.
  return pin.gen == gen_ && saved_.has_value();
}

base::Status Session::call(const base::Context& ctx, std::string_view path,
                           const std::map<std::string, std::string>& body,
                           tokenResponse* answer) const {
  // Every body here carries a credential (a refresh token, a code, a
  // password).
  TRY(api::CheckCredentialAddress(base_));
  TRY_ASSIGN(std::string payload, base::json::Marshal(body));

  http::Request req;
  req.method = "POST";
  req.url = base_ + std::string(path);
  req.header.Set("Content-Type", "application/json");
  req.header.Set("Accept", "application/json");
  req.body = std::move(payload);
  // A redirect would carry the credential in the body to wherever it points.
  req.redirects.follow = false;
  req.redirects.refuse_https_to_http = true;
  req.max_body = kMaxSignInAnswer;
  req.truncate_body = true;

  std::shared_ptr<http::Client> client = http_ ? http_ : http::Default();
  base::Result<http::Response> resp = client->Do(ctx, req);
  if (!resp) {
    const http::TransportFailure* tf = base::As<http::TransportFailure>(resp.error());
    if (tf != nullptr && tf->status != 0) return base::Fail(resp.error());  // body read failed
    return base::Fail(
        base::Errorf("backend unreachable at %s: %w", api::DisplayAddress(base_), resp.error()));
  }
  if (resp->status < 200 || resp->status > 299) {
    api::ErrorResponse eb;
    // A body that isn't the expected JSON may have filled some fields, so they are reset. The
    // message then falls back to the status text, and to "error" if there is none.
    if (!base::json::Unmarshal(resp->body, eb)) eb = api::ErrorResponse{};
    api::HTTPError he;
    he.Status = resp->status;
    std::string_view reason = http::StatusText(resp->status);
    he.Message = !eb.Error.empty() ? eb.Error : (reason.empty() ? "error" : std::string(reason));
    he.Code = eb.Code;
    return base::Fail(api::NewHTTPError(std::move(he)));
  }
  // A 204 leaves answer untouched. For a sign-in or refresh its tokens are then empty, and
  // setLocked reports ErrNoTokens.
  if (answer != nullptr && resp->status != 204) {
    TRY(base::json::Unmarshal(resp->body, *answer));
  }
  return base::Ok();
}

}  // namespace kestrova::auth
