#include "api/errors.h"

#include <string>
#include <utility>

#include "platform/http/httpdate.h"
#include "base/context.h"
#include "base/format.h"
#include "base/text.h"
#include "platform/http/client.h"

namespace kestrova::api {

base::Error NewHTTPError(HTTPError detail) {
  std::string text = base::Sprintf("backend error (%d): %s", detail.Status, detail.Message);
  return base::Error::Typed(std::move(detail), std::move(text));
}

std::string TransportKind(const base::Error& cause) {
  if (base::Is(cause, base::Canceled)) return "cancelled";
  if (base::Is(cause, base::DeadlineExceeded) || base::Is(cause, http::ErrTimedOut)) {
    return "timed out";
  }
  if (base::Is(cause, http::ErrNoConnection)) return "no connection";
  return "connection interrupted";
}

base::Error NewTransportError(const base::Error& cause) {
  std::string kind = TransportKind(cause);
  std::string text = "backend unreachable: " + kind;
  return base::Error::Typed(TransportError{std::move(kind)}, std::move(text), {cause});
}

base::Error NewDecodeError(const base::Error& cause) {
  return base::Error::Typed(DecodeError{}, "backend response unreadable", {cause});
}

bool Unsupported(const base::Error& err) {
  const HTTPError* he = base::As<HTTPError>(err);
  return he != nullptr && (he->Status == 404 || he->Status == 405 || he->Status == 501);
}

int64_t retryAt(std::string_view header, const base::Time& now) {
  const std::string value = base::TrimSpace(header);
  if (value.empty()) return 0;
  bool digits = true;
  for (char c : value) {
    if (c < '0' || c > '9') digits = false;
  }
  if (digits) {
    // Leading zeros do not change the number; only its significant digits
    // decide whether it fits.
    std::string_view significant = value;
    while (significant.size() > 1 && significant.front() == '0') significant.remove_prefix(1);
    if (significant.size() > 10) return 0;
    int64_t seconds = 0;
    for (char c : significant) seconds = seconds * 10 + (c - '0');
    if (seconds <= 2147483647LL) return now.Add(seconds * base::Second).UnixMilli();
    return 0;
  }
  std::optional<base::Time> when = http::ParseHTTPDate(value);
  if (!when || !when->After(now)) return 0;
  return when->UnixMilli();
}

}  // namespace kestrova::api
