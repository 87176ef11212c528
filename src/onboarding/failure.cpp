// Failures for the user interface.
#include "api/failure.h"
#include "auth/session.h"
#include "i18n/i18n.h"
#include "onboarding/service.h"

namespace kestrova::onboarding {

const base::Error errInterviewBusy =
    i18n::E("the interview is already thinking about your last answer",
            "a entrevista ainda está pensando na sua última resposta");
const base::Error errNoProfileYet =
    i18n::E("no profile yet: complete onboarding first",
            "ainda não há perfil: conclua a configuração inicial primeiro");

// Picks the category for errors this module knows, also when they are wrapped, and leaves the rest
// to LabelledFailure with an empty hint. The label op says which action failed. Callers return the
// result through AsError, so the Failure can be recovered with base::As.
api::Failure publicFailure(const base::Error& err, std::string_view op) {
  std::string_view hint;
  if (base::Is(err, errInterviewBusy)) {
    hint = api::kCategoryInProgress;
  } else if (base::Is(err, errNoProfileYet)) {
    hint = api::kCategoryProfileRequired;
  } else if (base::Is(err, auth::errNotSignedIn)) {
    hint = api::kCategorySignIn;
  }
  return api::LabelledFailure(op, err, hint);
}

}  // namespace kestrova::onboarding
