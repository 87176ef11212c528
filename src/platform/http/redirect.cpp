// Redirect rules, failure kinds and the address form used in error texts.
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/format.h"
#include "base/url.h"
#include "platform/http/client.h"

namespace kestrova::http {

namespace url = base::url;

namespace {

std::string EffectivePort(const url::URL& u) {
  std::string p = u.Port();
  if (!p.empty()) return p;
  std::string scheme = base::ASCIILower(u.Scheme);
  if (scheme == "https") return "443";
  if (scheme == "http") return "80";
  return {};
}

bool IsHTTPScheme(const url::URL& u) {
  std::string scheme = base::ASCIILower(u.Scheme);
  return scheme == "http" || scheme == "https";
}

}  // namespace

std::string_view KindText(FailureKind kind) {
  switch (kind) {
    case FailureKind::kNoConnection: return "no connection";
    case FailureKind::kTimedOut: return "timed out";
    case FailureKind::kInterrupted: return "connection interrupted";
    case FailureKind::kCancelled: return "cancelled";
  }
  // Only a value outside the four listed kinds gets here. It reads as an interruption, and
  // KindError falls back the same way, so text and error agree.
  return "connection interrupted";
}

const base::Error& KindError(FailureKind kind) {
  switch (kind) {
    case FailureKind::kNoConnection: return ErrNoConnection;
    case FailureKind::kTimedOut: return ErrTimedOut;
    case FailureKind::kInterrupted: return ErrInterrupted;
    case FailureKind::kCancelled: return ErrCancelled;
  }
  return ErrInterrupted;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// An address that does not parse matches nothing, not even itself, so FollowRedirect drops the
// credential headers in that case.
bool SameOrigin(std::string_view a, std::string_view b) {
  auto ua = url::Parse(a);
  auto ub = url::Parse(b);
  if (!ua || !ub) return false;
  return base::ASCIILower(ua->Scheme) == base::ASCIILower(ub->Scheme) &&
         base::ASCIILower(ua->Hostname()) == base::ASCIILower(ub->Hostname()) &&
         EffectivePort(*ua) == EffectivePort(*ub);
}

std::string DisplayURL(std::string_view raw) {
  auto u = url::Parse(raw);
  if (!u) return "(malformed address)";
  // User info and query can hold passwords or tokens, so they are taken out before the address
  // reaches an error text.
  u->User.reset();
  u->RawQuery.clear();
  u->ForceQuery = false;
  u->Fragment.clear();
  u->RawFragment.clear();
  return u->String();
}

// Works on a copy, so req stays as it was. The status is not tested against IsRedirect here: one
// outside 301, 302 and 303 is treated like 307 and keeps method and body.
base::Result<Request> FollowRedirect(const Request& req, std::string_view from, int status,
                                     std::string_view location) {
  auto base_url = url::Parse(from);
  if (!base_url) {
    return base::Fail(base::Wrapf(ErrInvalidRequest, "redirect from %s", DisplayURL(from)));
  }
  if (location.empty()) {
    return base::Fail(base::Errorf("%w: %d answer without Location", ErrInvalidRequest, status));
  }
  auto next = base_url->Parse(location);
  if (!next) {
    return base::Fail(
        base::Errorf("%w: unreadable redirect location from %s", ErrInvalidRequest,
                     DisplayURL(from)));
  }
  if (!IsHTTPScheme(*next) || next->Host.empty()) {
    return base::Fail(base::Errorf("%w: redirect from %s to a non-http address",
                                   ErrInvalidRequest, DisplayURL(from)));
  }
  next->Fragment.clear();
  next->RawFragment.clear();
  const std::string next_url = next->String();

  // Only the step down from https is refused; http to https passes. The error carries both
  // ErrInterrupted and ErrInsecureRedirect, so a caller can test for the general kind or the exact
  // cause.
  if (req.redirects.refuse_https_to_http && base::ASCIILower(base_url->Scheme) == "https" &&
      base::ASCIILower(next->Scheme) == "http") {
    TransportFailure tf;
    tf.kind = FailureKind::kInterrupted;
    tf.url = DisplayURL(from);
    return base::Fail(base::Error::Typed(
        std::move(tf),
        base::Sprintf("%s %q: %s: %s", req.method, DisplayURL(from), KindText(FailureKind::kInterrupted),
                      ErrInsecureRedirect.Message()),
        {ErrInterrupted, ErrInsecureRedirect}));
  }

  Request out = req;
  out.url = next_url;
  // A POST answered with 302 goes on as a GET without body, and the headers describing that body
  // go with it. HEAD stays HEAD, and 307 or 308 repeat the POST unchanged.
  if (status == 301 || status == 302 || status == 303) {
    if (out.method != "GET" && out.method != "HEAD") {
      out.method = "GET";
      out.body.clear();
      out.header.Del("Content-Type");
      out.header.Del("Content-Length");
    }
  }
  if (!SameOrigin(from, next_url)) {
    out.header.Del("Authorization");
    out.header.Del("Proxy-Authorization");
    out.header.Del("Cookie");
  }
  return out;
}

}  // namespace kestrova::http
