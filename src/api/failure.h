#pragma once
// The public failure record: how a failed user-facing backend call reaches
// the user interface.
//
// The interface reads failures from error texts. So that it can offer a
// retry, say the network is down, ask for a sign-in or wait until a given
// time without parsing prose, a failure becomes a small record whose text is
// the fixed, versioned prefix "kestrova:failure:v1:" followed by the record as
// compact JSON:
//
//   kestrova:failure:v1:{"category":"offline","notDelivered":true}
//
//   api::Failure f = api::PublicFailure(err, "");
//   return base::Fail(f.AsError());   // text form; cause still matchable
//
// The prefix and member names are read by the interface: never change them.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"

namespace kestrova::api {

inline constexpr std::string_view kFailurePrefix = "kestrova:failure:v1:";

// The categories the interface accepts (any other value is a broken record).
inline constexpr std::string_view kCategoryUnknown = "unknown";
inline constexpr std::string_view kCategoryTemporary = "temporary";
inline constexpr std::string_view kCategoryOffline = "offline";
inline constexpr std::string_view kCategoryTimeout = "timeout";
inline constexpr std::string_view kCategoryUserAction = "user_action";
inline constexpr std::string_view kCategorySignIn = "sign_in";
inline constexpr std::string_view kCategoryInProgress = "in_progress";
inline constexpr std::string_view kCategoryProfileRequired = "profile_required";

struct Failure {
  std::string Category;
  // Milliseconds since the Unix epoch before which a retry is pointless; 0
  // when the backend gave no time.
  int64_t RetryAt = 0;
  // The request did not take effect on the backend.
  bool NotDelivered = false;
  // The caller may replay the same step (set only by callers that know it).
  bool Replayable = false;
  // The error the record was made from (not written).
  base::Error cause;

  // The text form: the prefix and the record as compact JSON.
  std::string Error() const;
  const base::Error& Unwrap() const { return cause; }
  // An error whose text is Error(), carrying this record (base::As<Failure>)
  // and wrapping the cause (base::Is still finds what the cause wraps).
  base::Error AsError() const;
};
KESTROVA_JSON(Failure, M("category", &Self::Category), M("retryAt", &Self::RetryAt, OmitEmpty),
              M("notDelivered", &Self::NotDelivered, OmitEmpty),
              M("replayable", &Self::Replayable, OmitEmpty))

// The record for err. An empty category classifies err (backend status,
// retry time and delivery from an HTTPError; "offline" for a refused or
// unroutable connection or a failed name look-up; "timeout" for a passed
// deadline or a network time-out; "unknown" otherwise). A non-empty category
// is used unchanged, with no retry time and no flags.
Failure PublicFailure(const base::Error& err, std::string_view category);

// The Failure a labelled user-interface operation answers: a Failure inside
// err is kept as it is, any other error is made one with the hint as its
// category (empty: classified from the error). Logs one line
// "<label> failed: category=<c> status=<n>" with " transport=<kind>" and
// " gateway=true" where they apply.
Failure LabelledFailure(std::string_view label, const base::Error& err, std::string_view hint);

}  // namespace kestrova::api
