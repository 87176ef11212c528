#include "app/public_failure.h"

#include "api/errors.h"
#include "api/failure.h"
#include "app/app.h"
#include "auth/session.h"
#include "base/log.h"

namespace kestrova::app {

base::Status publicFailure(std::string_view label, const base::Status& err) {
  if (err) return base::Ok();
  const base::Error& e = err.error();
  std::string_view hint;
  if (base::Is(e, errNoProfile())) hint = api::kCategoryProfileRequired;
  else if (base::Is(e, auth::errNotSignedIn)) hint = api::kCategorySignIn;
  api::Failure f;
  if (const api::Failure* inner = base::As<api::Failure>(e); inner != nullptr) {
    f = *inner;
  } else {
    f = api::PublicFailure(e, hint);
  }
  int64_t status = 0;
  const api::HTTPError* http = base::As<api::HTTPError>(e);
  if (http != nullptr) status = http->Status;
  std::string line = base::Sprintf("%s failed: category=%s status=%d", label, f.Category, status);
  if (const api::TransportError* t = base::As<api::TransportError>(e); t != nullptr) {
    std::string kind = t->Kind;
    for (char& c : kind) if (c == ' ') c = '_';
    line += " transport=" + kind;
  }
  if (http != nullptr && http->Foreign) line += " gateway=true";
  base::Log(line);
  if (const api::Failure* inner = base::As<api::Failure>(e); inner != nullptr) return base::Fail(e);
  return base::Fail(f.AsError());
}

}  // namespace kestrova::app
