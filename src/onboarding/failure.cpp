// Failures for the user interface.
#include "api/errors.h"
#include "auth/session.h"
#include "base/log.h"
#include "i18n/i18n.h"
#include "onboarding/service.h"

namespace kestrova::onboarding {

const base::Error errInterviewBusy =
    i18n::E("the interview is already thinking about your last answer",
            "a entrevista ainda está pensando na sua última resposta");
const base::Error errNoProfileYet =
    i18n::E("no profile yet: complete onboarding first",
            "ainda não há perfil: conclua a configuração inicial primeiro");

api::Failure publicFailure(const base::Error& err, std::string_view op) {
  if (const api::Failure* inner = base::As<api::Failure>(err)) return *inner;
  api::Failure f;
  if (base::Is(err, errInterviewBusy)) {
    f = api::PublicFailure(err, api::kCategoryInProgress);
  } else if (base::Is(err, errNoProfileYet)) {
    f = api::PublicFailure(err, api::kCategoryProfileRequired);
  } else if (base::Is(err, auth::errNotSignedIn)) {
    f = api::PublicFailure(err, api::kCategorySignIn);
  } else {
    f = api::PublicFailure(err, "");
  }
  int64_t status = 0;
  std::string extra;
  if (const api::HTTPError* h = base::As<api::HTTPError>(err)) {
    status = h->Status;
    if (h->Foreign) extra = " gateway=true";
  } else if (base::As<api::TransportError>(err) != nullptr) {
    extra = " transport=true";
  }
  base::Logf("%s failed: category=%s status=%d%s", op, f.Category, status, extra);
  return f;
}

}  // namespace kestrova::onboarding
