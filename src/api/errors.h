#pragma once
// The typed failures of a backend call.
//
// Every failed backend call ends as one of three errors, told apart with
// base::As:
//
//   HTTPError       the backend (or a gateway in front of it) answered with a
//                   status outside 200..299: "backend error (%d): %s"
//   TransportError  the backend could not be reached or its answer could not
//                   be read: "backend unreachable: <kind>", wrapping the cause
//   DecodeError     a 2xx answer whose JSON does not fit the expected record:
//                   "backend response unreadable", wrapping the cause
//
//   if (const api::HTTPError* he = base::As<api::HTTPError>(err)) {
//     if (he->Status == 409 && he->Code == "version_conflict") ...
//   }
//
// No token, key or address user-info is ever part of these texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "tasks/account.h"

namespace kestrova::api {

// The backend's error body, {"error": "...", "code": "..."}, is the one
// record of the task package; the name stays here for readers of failed
// answers outside this package.
using ErrorResponse = tasks::ErrorResponse;

// A backend answer with a status outside 200..299.
struct HTTPError {
  int Status = 0;
  // The backend's own message, or the status's standard reason phrase
  // ("error" for a status that has none).
  std::string Message;
  // The backend's machine-readable code ("no_profile", "version_conflict"),
  // empty when none.
  std::string Code;
  // The raw body, kept only below 500 and only when it had the backend's
  // error shape.
  std::string Body;
  // When the backend asked to be tried again, in milliseconds since the Unix
  // epoch; 0 when it did not ask.
  int64_t RetryAt = 0;
  // The body did not have the backend's error shape (a gateway's answer).
  bool Foreign = false;
};

// The error for an HTTPError: "backend error (%d): %s".
base::Error NewHTTPError(HTTPError detail);

// Detail of a transport failure. The error wraps its cause, so the platform
// layer's sentinels (http::ErrNoConnection, ...) and the context's errors
// stay reachable with base::Is.
struct TransportError {
  // "cancelled", "timed out", "no connection" or "connection interrupted".
  std::string Kind;
};

// "backend unreachable: <kind>", wrapping cause.
base::Error NewTransportError(const base::Error& cause);
// The kind of a transport failure's cause, tested in this order: the call's
// context was cancelled; a deadline passed or the network layer timed out; a
// name look-up failed or the connection was refused or unroutable; anything
// else.
std::string TransportKind(const base::Error& cause);

// Detail of an unreadable 2xx answer.
struct DecodeError {};

// "backend response unreadable", wrapping cause.
base::Error NewDecodeError(const base::Error& cause);

// True when err is, or wraps, an HTTPError with status 404, 405 or 501: the
// backend does not offer the operation.
bool Unsupported(const base::Error& err);

// The retry time asked for by a Retry-After header value, in milliseconds
// since the Unix epoch: a whole number of seconds (0..2147483647) from now,
// or an HTTP date later than now. 0 for an empty, unreadable or past value;
// "0" gives now itself.
int64_t retryAt(std::string_view header, const base::Time& now);

}  // namespace kestrova::api
