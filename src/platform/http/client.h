#pragma once
// Outbound HTTP(S): one small interface every caller uses, and the libcurl
// implementation behind it.
//
//   std::shared_ptr<http::Client> c = http::NewCurlClient();
//   http::Request req{.method = "GET", .url = "https://boards.example/v1/jobs"};
//   req.header.Set("Accept", "application/json");
//   req.timeout = 60 * base::Second;
//   TRY_ASSIGN(http::Response resp, c->Do(ctx, req));
//   if (resp.status == 200) Decode(resp.body);
//
// Any status is an answer, not an error: Do fails only when no complete
// answer could be had. A failure to reach the server or to read the answer is
// an error carrying a TransportFailure detail (read it with
// base::As<http::TransportFailure>) and wrapping the sentinel of its kind:
//
//   ErrNoConnection  "no connection"           name look-up failed, connection
//                                              refused, network or host unreachable
//   ErrTimedOut      "timed out"               the context's deadline, the
//                                              request's timeout or header timeout
//   ErrInterrupted   "connection interrupted"  anything else: reset, closed
//                                              early, broken answer, TLS failure,
//                                              refused or endless redirects
//   ErrCancelled     "cancelled"               the context was cancelled (the
//                                              same identity as base::Canceled)
//
// A failure that ends with the context also wraps the context's error
// (base::Canceled or base::DeadlineExceeded), so callers that return "the
// context's error" can test it with base::Is. A request that cannot be sent
// at all (a malformed address, a scheme other than http/https, a header with
// a line break) fails with ErrInvalidRequest and carries no TransportFailure.
//
// TLS always verifies the peer against the system's certificate store; there
// is no switch to turn verification off. Header values are never logged and
// error texts show an address without its user-info part and its query.
//
// One Client may be used from any number of threads at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "platform/http/header.h"

namespace kestrova::http {

// ---- failures ----

inline const base::Error ErrNoConnection = base::Error::New("no connection");
inline const base::Error ErrTimedOut = base::Error::New("timed out");
inline const base::Error ErrInterrupted = base::Error::New("connection interrupted");
// A cancelled request is the context's own cancellation: one identity, so a
// caller tests base::Is(err, base::Canceled) whatever layer it came through.
inline const base::Error& ErrCancelled = base::Canceled;
// The request could not be built or sent (no TransportFailure detail).
inline const base::Error ErrInvalidRequest = base::Error::New("http: invalid request");
// The answer body was longer than the request's cap (and truncation was not
// asked for). Carries no TransportFailure detail: the answer did arrive.
inline const base::Error ErrBodyTooLarge = base::Error::New("http: response body too large");
// Wrapped (beside ErrInterrupted) by a refused https-to-http redirect and by
// a redirect chain longer than the request allows.
inline const base::Error ErrInsecureRedirect =
    base::Error::New("http: refusing redirect from https to http");
inline const base::Error ErrTooManyRedirects = base::Error::New("http: too many redirects");

enum class FailureKind { kNoConnection, kTimedOut, kInterrupted, kCancelled };

// "no connection", "timed out", "connection interrupted", "cancelled".
std::string_view KindText(FailureKind kind);
// The sentinel of a kind (ErrNoConnection, ...).
const base::Error& KindError(FailureKind kind);

// Detail of every transport failure.
struct TransportFailure {
  FailureKind kind = FailureKind::kInterrupted;
  // The status of an answer whose head had arrived when the failure happened
  // (a body cut off, a cap exceeded while streaming, a stall mid-body); 0
  // when no answer head was received.
  int status = 0;
  // That answer's header fields (empty when status is 0).
  Header header;
  // The address of the exchange that failed (the last one of a redirect
  // chain), as shown in error texts: no user-info, no query.
  std::string url;
};

// ---- requests and answers ----

struct RedirectPolicy {
  // Follow 301, 302, 303, 307 and 308 answers. When false the 3xx answer is
  // returned as it is.
  bool follow = true;
  // Most redirects followed in one call; one more is ErrTooManyRedirects.
  // Zero or negative means 10.
  int max = 0;
  // Refuse a redirect from an https address to an http one.
  bool refuse_https_to_http = false;
};

struct Request {
  std::string method = "GET";
  // Absolute http or https address. A user-info part is sent as Basic
  // authorisation (unless the header set has Authorization) and never shown.
  std::string url;
  // Sent as given (one line per value). Nothing is added beyond what HTTP
  // needs (Host, Content-Length, Accept-Encoding when the caller set none).
  Header header;
  // Sent for every method except GET and HEAD (an empty body is sent as
  // Content-Length: 0); a GET or HEAD with a non-empty body is refused.
  std::string body;
  RedirectPolicy redirects;
  // Whole call, redirects included; the context's deadline applies as well
  // (the earlier wins). Zero or negative means none.
  base::Duration timeout{};
  // Longest wait for the answer head of each exchange, counted from the
  // start of that exchange (connecting included). Zero or negative means none.
  base::Duration header_timeout{};
  // Cap on the answer body in bytes (after content decoding). Zero or
  // negative means kDefaultMaxBody.
  int64_t max_body = 0;
  // With a body longer than max_body: false fails with ErrBodyTooLarge, true
  // returns the first max_body bytes with Response::truncated set.
  bool truncate_body = false;
  // Streams the answer body instead of keeping it (Response::body stays
  // empty; max_body does not apply): called with each piece as it arrives,
  // with the answer's status and header fields. A failure it returns ends the
  // exchange and is what Do returns. The bodies of redirects Do follows are
  // not passed on.
  std::function<base::Status(int status, const Header& header, std::string_view piece)> on_body;
};

inline constexpr int64_t kDefaultMaxBody = 64LL << 20;  // 64 MiB

struct Response {
  int status = 0;
  Header header;
  std::string body;
  // The body was cut at the request's max_body (truncate_body only).
  bool truncated = false;
  // The address of the final exchange (after redirects), in full.
  std::string url;
  // How many redirects were followed.
  int redirects = 0;
};

// ---- the interface ----

class Client {
 public:
  virtual ~Client() = default;
  // Performs the request. Returns promptly once ctx is done.
  virtual base::Result<Response> Do(const base::Context& ctx, const Request& req) = 0;
};

// A Client made from a function: for tests that answer without a network.
class FuncClient final : public Client {
 public:
  using Fn = std::function<base::Result<Response>(const base::Context&, const Request&)>;
  explicit FuncClient(Fn fn) : fn_(std::move(fn)) {}
  base::Result<Response> Do(const base::Context& ctx, const Request& req) override {
    return fn_(ctx, req);
  }

 private:
  Fn fn_;
};

struct CurlOptions {
  // Idle exchange handles (each with its own pool of open connections) kept
  // for reuse. Zero or negative means 16.
  int max_idle = 0;
  // A PEM file of certificate authorities trusted besides the system's
  // (a test's own CA); empty for the system's alone. Verification stays on.
  std::string ca_file;
};

// The libcurl client.
std::shared_ptr<Client> NewCurlClient(CurlOptions options = {});

// The process-wide shared client (a libcurl client made on first use unless
// SetDefault put another there).
std::shared_ptr<Client> Default();
void SetDefault(std::shared_ptr<Client> client);

// ---- helpers shared with callers ----

// Go's http.StatusText: the standard reason phrase, "" for an unknown code.
std::string_view StatusText(int code);

// True for 301, 302, 303, 307 and 308.
bool IsRedirect(int status);

// The request that follows a redirect answer of `req` (at `from`, the
// address that answered) with `status` and Location `location`:
//   - the location is resolved against `from`;
//   - 301, 302 and 303 turn any method but GET/HEAD into GET without body
//     (and drop Content-Type / Content-Length); 307 and 308 keep both;
//   - a change of scheme, host or port drops Authorization,
//     Proxy-Authorization and Cookie;
//   - https to http fails with ErrInsecureRedirect when the policy says so;
//   - a location that is empty, unparsable or not http/https fails with
//     ErrInvalidRequest.
base::Result<Request> FollowRedirect(const Request& req, std::string_view from, int status,
                                     std::string_view location);

// True when a and b have the same scheme, host and port (default ports
// made explicit; host compared without regard to ASCII case).
bool SameOrigin(std::string_view a, std::string_view b);

// The address as error texts show it: without user-info and query.
std::string DisplayURL(std::string_view url);

}  // namespace kestrova::http
