#pragma once
// The backend client: the one road to the backend service.
//
// The backend operations (AI tasks, the synced profile, the account, board
// knowledge, mail preferences, feedback) are free functions taking the
// Client, in ops_*.h and profile_copy.h (`api::ScoreJob(client, ctx, ...)`).
// They all go through sendHeaders (or doCall / formCall), which owns the
// wire rules they share: the request address, the headers, authorisation (a
// static API key or the user's sign-in through a TokenSource), one
// refresh-and-retry after a 401, deadlines, the 16 MiB answer cap and the
// three typed failures of api/errors.h.
//
//   auto client = std::make_shared<api::Client>(api::ClientOptions{
//       .BaseURL = "https://backend.example", .Timeout = 90 * base::Second});
//   client->SetSession(session);
//   TRY(client->doCall(ctx, "/v1/tasks/score_job", request, &answer));
//
// Credentials never leave for the wrong place: a bearer token or key is only
// sent to an https address or to this computer (plain http on a loopback
// host); a redirect to another origin goes without the Authorization header
// and a redirect from https to http is refused.
//
// A Client is shared by every thread; configuration changes take a write
// lock, and no lock is held while a token is fetched or the network is used.
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "api/errors.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/http/client.h"

namespace kestrova::api {

// Supplies access tokens for a signed-in user (the sign-in session and its
// pinned views).
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // Called once after the backend answered 401 to a request that carried
  // `failed`; gives the token to retry with.
  virtual base::Result<std::string> Refresh(const base::Context& ctx, const std::string& failed) = 0;
  // Whether the source holds a sign-in.
  virtual bool SignedIn() = 0;
  // An access token for the next request; may block while a refresh runs.
  virtual base::Result<std::string> Token(const base::Context& ctx) = 0;
};

// Optional extra of a token source: the backend address the sign-in was made
// against. The client refuses to use a source made for another address.
class sessionBase {
 public:
  virtual ~sessionBase() = default;
  virtual std::string BaseURL() const = 0;
};

// Extra request headers, name to value.
using Headers = std::map<std::string, std::string>;

// A request record to send as the JSON body, or none. Holds a reference to
// the record: it lives only for the call it is passed to.
class Body {
 public:
  Body() = default;
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Body> &&
             !std::is_same_v<std::remove_cvref_t<T>, std::nullptr_t>)
  Body(const T& record)  // NOLINT: implicit, so records pass as they are
      : encode_([&record] { return base::json::Marshal(record); }) {}
  Body(std::nullptr_t) {}  // NOLINT

  bool present() const { return static_cast<bool>(encode_); }
  base::Result<std::string> Encode() const { return encode_(); }

 private:
  std::function<base::Result<std::string>()> encode_;
};

// A record to fill from a 2xx answer, or none (the body is then ignored).
class Answer {
 public:
  Answer() = default;
  Answer(std::nullptr_t) {}  // NOLINT
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, void>)
  Answer(T* record)  // NOLINT: implicit, so &record passes as it is
      : decode_([record](std::string_view text) { return base::json::Unmarshal(text, *record); }) {}

  bool present() const { return static_cast<bool>(decode_); }
  base::Status Decode(std::string_view text) const { return decode_(text); }

 private:
  std::function<base::Status(std::string_view)> decode_;
};

// The longest answer body read; a longer one is cut without notice.
inline constexpr int64_t kMaxAnswerBytes = 16 << 20;

struct ClientOptions {
  // Scheme, host, optional port and optional path prefix. Trailing "/" are
  // ignored.
  std::string BaseURL;
  // Static API key; when set it is sent on every call and the token source
  // is never asked.
  std::string Token;
  // Absent: http::Default().
  std::shared_ptr<http::Client> HTTP;
  // Deadline of operations that name none; zero or negative: none.
  base::Duration Timeout{};
  std::shared_ptr<TokenSource> session;
  // For Retry-After times; absent: the system clock.
  const base::Clock* clock = nullptr;
};

class Client {
 public:
  explicit Client(ClientOptions options);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // ---- configuration (any thread) ----
  void SetSession(std::shared_ptr<TokenSource> session);
  void SetAccount(std::string base_url, std::string token, std::shared_ptr<TokenSource> session);
  void SetCredentials(std::string base_url, std::string token);
  // (base address, static key).
  std::pair<std::string, std::string> Credentials() const;
  // A static key is set, or the token source is signed in.
  bool HasCredentials() const;
  // A copy with this client's address, key, HTTP client and timeout and the
  // given token source, with a lock of its own: binds one call to one sign-in.
  std::shared_ptr<Client> WithSession(std::shared_ptr<TokenSource> session) const;
  base::Duration Timeout() const { return timeout_; }

  // ---- calls, for the backend operations of this package ----

  // One backend call: `path` begins with "/" and may carry a query; the
  // request is encoded as the JSON body; a 2xx answer is decoded into
  // `answer`. A positive timeout bounds everything, token fetching and the
  // retry included.
  base::Status sendHeaders(const base::Context& ctx, base::Duration timeout,
                           std::string_view method, std::string_view path, const Headers& headers,
                           const Body& request, const Answer& answer) const;
  // POST with the client's Timeout and no extra headers.
  base::Status doCall(const base::Context& ctx, std::string_view path, const Body& request,
                      const Answer& answer) const;
  // POST with the headers of applyHeaders(ctx): for calls made while an
  // application form is being filled.
  base::Status formCall(const base::Context& ctx, base::Duration timeout, std::string_view path,
                        const Body& request, const Answer& answer) const;

 private:
  struct Exchange {
    int status = 0;
    std::string body;
    int64_t retry_at = 0;
    std::optional<base::Error> err;
  };
  Exchange roundTrip(const base::Context& ctx, std::string_view method, const std::string& base_url,
                     std::string_view path, const std::string& token,
                     const std::optional<std::string>& body, const Headers& headers) const;

  mutable std::shared_mutex mu_;
  std::string base_url_;
  std::string token_;
  std::shared_ptr<TokenSource> session_;

  const std::shared_ptr<http::Client> http_;
  const base::Duration timeout_;
  const base::Clock* const clock_;
};

// "X-Apply-Mode" and "X-Apply-Job" from the apply values a form fill put in
// the context with tasks::WithApplyVia and tasks::WithApplyJob (an empty
// text counts as absent); empty when neither is set.
Headers applyHeaders(const base::Context& ctx);

// The interface language as task requests carry it: "pt-BR" when the
// interface is in Portuguese, else empty.
std::string appLanguage();

// Credentials (a bearer token, a key, a refresh token, a password) may be
// sent to `base_url` only over https, or over plain http to this computer
// (localhost, 127.0.0.0/8, ::1). Fails with ErrInsecureAddress otherwise,
// and for an address that does not parse.
base::Status CheckCredentialAddress(std::string_view base_url);
inline const base::Error ErrInsecureAddress = base::Error::New(
    "credentials are only sent to an https address or to this computer");

// An address as it may be shown or logged: without user-info or query.
std::string DisplayAddress(std::string_view address);

// The address with trailing "/" removed.
std::string TrimBase(std::string_view address);

}  // namespace kestrova::api
