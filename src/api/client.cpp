// The request core shared by every backend operation.
#include "api/client.h"

#include <arpa/inet.h>

#include <cstring>
#include <optional>

#include <mutex>
#include <string>
#include <utility>

#include "base/format.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "tasks/apply_context.h"

namespace kestrova::api {

namespace {

// Paths whose 3xx answers are returned rather than followed: a redirect
// there would send a large or one-shot request twice.
bool NoRedirectPath(std::string_view path) {
  std::string_view p = path.substr(0, path.find('?'));
  return p == "/v1/feedback" || p == "/v1/tasks/tailor_resume" ||
         p == "/v1/tasks/extract_profile" || p == "/v1/tasks/interview_experience";
}

bool IsLoopbackHost(std::string_view host) {
  std::string h(host);
  for (char& c : h) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (h == "localhost" || h.ends_with(".localhost")) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    static const in6_addr kLoopback = IN6ADDR_LOOPBACK_INIT;
    return std::memcmp(&v6, &kLoopback, sizeof v6) == 0;
  }
  return false;
}

}  // namespace

std::string TrimBase(std::string_view address) {
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  return std::string(address);
}

std::string DisplayAddress(std::string_view address) { return http::DisplayURL(address); }

base::Status CheckCredentialAddress(std::string_view base_url) {
  auto u = base::url::Parse(base_url);
  if (!u || u->Host.empty()) {
    return base::Fail(base::Errorf("%w: %s is not a valid address", ErrInsecureAddress,
                                   DisplayAddress(base_url)));
  }
  if (u->Scheme == "https") return base::Ok();
  if (u->Scheme == "http" && IsLoopbackHost(u->Hostname())) return base::Ok();
  return base::Fail(base::Errorf("%w, not to %s", ErrInsecureAddress, DisplayAddress(base_url)));
}

Headers applyHeaders(const base::Context& ctx) {
  Headers h;
  if (std::string via = tasks::ApplyVia(ctx); !via.empty()) h["X-Apply-Mode"] = std::move(via);
  if (std::string job = tasks::ApplyJob(ctx); !job.empty()) h["X-Apply-Job"] = std::move(job);
  return h;
}

std::string appLanguage() { return i18n::IsPT() ? "pt-BR" : ""; }

Client::Client(ClientOptions o)
    : base_url_(std::move(o.BaseURL)),
      token_(std::move(o.Token)),
      session_(std::move(o.session)),
      http_(std::move(o.HTTP)),
      timeout_(o.Timeout),
      clock_(o.clock ? o.clock : &base::SystemClock()) {}

void Client::SetSession(std::shared_ptr<TokenSource> session) {
  std::unique_lock lock(mu_);
  session_ = std::move(session);
}

void Client::SetAccount(std::string base_url, std::string token,
                        std::shared_ptr<TokenSource> session) {
  std::unique_lock lock(mu_);
  base_url_ = std::move(base_url);
  token_ = std::move(token);
  session_ = std::move(session);
}

void Client::SetCredentials(std::string base_url, std::string token) {
  std::unique_lock lock(mu_);
  base_url_ = std::move(base_url);
  token_ = std::move(token);
}

std::pair<std::string, std::string> Client::Credentials() const {
  std::shared_lock lock(mu_);
  return {base_url_, token_};
}

bool Client::HasCredentials() const {
  std::shared_ptr<TokenSource> session;
  {
    std::shared_lock lock(mu_);
    if (!token_.empty()) return true;
    session = session_;
  }
  return session != nullptr && session->SignedIn();
}

std::shared_ptr<Client> Client::WithSession(std::shared_ptr<TokenSource> session) const {
  std::shared_lock lock(mu_);
  return std::make_shared<Client>(ClientOptions{.BaseURL = base_url_,
                                                .Token = token_,
                                                .HTTP = http_,
                                                .Timeout = timeout_,
                                                .session = std::move(session),
                                                .clock = clock_});
}

base::Status Client::doCall(const base::Context& ctx, std::string_view path, const Body& request,
                            const Answer& answer) const {
  return sendHeaders(ctx, timeout_, "POST", path, {}, request, answer);
}

base::Status Client::formCall(const base::Context& ctx, base::Duration timeout,
                              std::string_view path, const Body& request,
                              const Answer& answer) const {
  return sendHeaders(ctx, timeout, "POST", path, applyHeaders(ctx), request, answer);
}

base::Status Client::sendHeaders(const base::Context& parent, base::Duration timeout,
                                 std::string_view method, std::string_view path,
                                 const Headers& headers, const Body& request,
                                 const Answer& answer) const {
  base::Context ctx = parent;
  base::CancelFunc release;
  if (timeout > base::Duration()) {
    auto [child, cancel] = base::WithTimeout(parent, timeout);
    ctx = child;
    release = cancel;
  }
  struct Release {
    base::CancelFunc& fn;
    ~Release() {
      if (fn) fn();
    }
  } release_guard{release};

  std::optional<std::string> body;
  if (request.present()) {
    TRY_ASSIGN(body, request.Encode());
  }

  std::string base_url, key;
  std::shared_ptr<TokenSource> session;
  {
    std::shared_lock lock(mu_);
    base_url = base_url_;
    key = token_;
    session = session_;
  }

  std::string token = key;
  if (!key.empty()) {
    TRY(CheckCredentialAddress(base_url));
  } else if (session) {
    if (const auto* sb = dynamic_cast<const sessionBase*>(session.get())) {
      std::string theirs = sb->BaseURL();
      if (TrimBase(theirs) != TrimBase(base_url)) {
        return base::Fail(base::Errorf("the sign-in is for %s, not %s: sign in again",
                                       DisplayAddress(theirs), DisplayAddress(base_url)));
      }
    }
    TRY(CheckCredentialAddress(base_url));
    TRY_ASSIGN(token, session->Token(ctx));
  }

  Exchange ex = roundTrip(ctx, method, base_url, path, token, body, headers);
  if (!ex.err && ex.status == 401 && key.empty() && session) {
    TRY_ASSIGN(std::string fresh, session->Refresh(ctx, token));
    ex = roundTrip(ctx, method, base_url, path, fresh, body, headers);
  }

  const bool ok_status = ex.status >= 200 && ex.status <= 299;
  if (ex.err && (ex.status == 0 || ok_status)) return base::Fail(*ex.err);

  if (!ok_status) {
    tasks::ErrorResponse eb;
    bool decoded = static_cast<bool>(base::json::Unmarshal(ex.body, eb));
    if (!decoded) eb = tasks::ErrorResponse{};
    HTTPError he;
    he.Status = ex.status;
    he.Foreign = !decoded || (eb.Error.empty() && eb.Code.empty());
    std::string_view reason = http::StatusText(ex.status);
    he.Message = reason.empty() ? "error" : std::string(reason);
    if (ex.status < 500 && !he.Foreign) {
      he.Body = ex.body;
      if (!eb.Error.empty()) he.Message = eb.Error;
    }
    he.Code = eb.Code;
    he.RetryAt = ex.retry_at;
    return base::Fail(NewHTTPError(std::move(he)));
  }

  if (answer.present()) {
    base::Status st = answer.Decode(ex.body);
    if (!st) return base::Fail(NewDecodeError(st.error()));
  }
  return base::Ok();
}

Client::Exchange Client::roundTrip(const base::Context& ctx, std::string_view method,
                                   const std::string& base_url, std::string_view path,
                                   const std::string& token,
                                   const std::optional<std::string>& body,
                                   const Headers& headers) const {
  http::Request req;
  req.method = std::string(method);
  req.url = TrimBase(base_url) + std::string(path);
  if (body) {
    req.header.Set("Content-Type", "application/json");
    req.body = *body;
  }
  req.header.Set("Accept", "application/json");
  req.header.Set("Accept-Language", i18n::Current());
  for (const auto& [name, value] : headers) req.header.Set(name, value);
  if (!token.empty()) req.header.Set("Authorization", "Bearer " + token);
  req.redirects.follow = !NoRedirectPath(path);
  req.redirects.refuse_https_to_http = true;
  req.max_body = kMaxAnswerBytes;
  req.truncate_body = true;

  std::shared_ptr<http::Client> client = http_ ? http_ : http::Default();
  Exchange ex;
  base::Result<http::Response> resp = client->Do(ctx, req);
  const http::Header* answer_header = nullptr;
  bool redirected = false;
  if (resp) {
    ex.status = resp->status;
    ex.body = std::move(resp->body);
    answer_header = &resp->header;
    redirected = resp->redirects > 0 && resp->url != req.url;
  } else {
    const http::TransportFailure* tf = base::As<http::TransportFailure>(resp.error());
    if (tf == nullptr) {
      // The request could not be built (a malformed address): as it is.
      ex.err = resp.error();
      return ex;
    }
    ex.err = NewTransportError(resp.error());
    ex.status = tf->status;
    if (tf->status != 0) {
      answer_header = &tf->header;
      redirected = DisplayAddress(tf->url) != DisplayAddress(req.url);
    }
  }
  if (ex.status >= 400 && !redirected && answer_header != nullptr) {
    ex.retry_at = retryAt(answer_header->Get("Retry-After"), clock_->Now());
  }
  return ex;
}

}  // namespace kestrova::api
