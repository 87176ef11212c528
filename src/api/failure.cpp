#include "api/failure.h"

#include <string>

#include "api/errors.h"
#include "base/context.h"
#include "base/format.h"
#include "base/log.h"
#include "platform/http/client.h"

namespace kestrova::api {

std::string Failure::Error() const {
  // The record holds only texts, integers and flags, so encoding cannot
  // fail; should it ever, the text still reads as a record.
  return std::string(kFailurePrefix) +
         base::json::Marshal(*this).value_or(R"({"category":"unknown"})");
}

base::Error Failure::AsError() const {
  return base::Error::Typed(*this, Error(), {cause});
}

Failure PublicFailure(const base::Error& err, std::string_view category) {
  Failure f;
  f.cause = err;
  if (!category.empty()) {
    f.Category = std::string(category);
    return f;
  }
  f.Category = std::string(kCategoryUnknown);

  if (const HTTPError* he = base::As<HTTPError>(err)) {
    const int status = he->Status;
    f.RetryAt = he->RetryAt;
    if (he->Foreign && status < 500 && status != 408 && status != 429) {
      // A gateway's page, not the backend's answer.
      f.Category = std::string(kCategoryTemporary);
      return f;
    }
    if (status == 401 || status == 403) {
      f.Category = std::string(kCategorySignIn);
    } else if (status == 400 || status == 413 || status == 422) {
      f.Category = std::string(kCategoryUserAction);
    } else if (status == 408 || status == 504) {
      f.Category = std::string(kCategoryTimeout);
    } else if (status == 429 || status >= 500) {
      f.Category = std::string(kCategoryTemporary);
    }
    f.NotDelivered = status == 400 || status == 401 || status == 429 ||
                     (status == 503 && (he->Code == "feedback_not_delivered" ||
                                        he->Code == "task_not_started"));
    return f;
  }
  if (base::Is(err, http::ErrNoConnection)) {
    f.Category = std::string(kCategoryOffline);
    f.NotDelivered = true;
    return f;
  }
  if (base::Is(err, base::DeadlineExceeded) || base::Is(err, http::ErrTimedOut)) {
    f.Category = std::string(kCategoryTimeout);
  }
  return f;
}

Failure LabelledFailure(std::string_view label, const base::Error& err, std::string_view hint) {
  const Failure* inner = base::As<Failure>(err);
  Failure f = inner != nullptr ? *inner : PublicFailure(err, hint);
  int64_t status = 0;
  const HTTPError* http = base::As<HTTPError>(err);
  if (http != nullptr) status = http->Status;
  std::string line = base::Sprintf("%s failed: category=%s status=%d", label, f.Category, status);
  if (const TransportError* t = base::As<TransportError>(err); t != nullptr) {
    std::string kind = t->Kind;
    for (char& c : kind) {
      if (c == ' ') c = '_';
    }
    line += " transport=" + kind;
  }
  if (http != nullptr && http->Foreign) line += " gateway=true";
  base::Log(line);
  return f;
}

}  // namespace kestrova::api
