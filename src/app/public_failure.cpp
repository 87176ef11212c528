/*
 * Turns a failed status into a labelled api::Failure for the page, and lets success through. The
 * order matters: an error that already holds a Failure returns before a hint is chosen.
 */
#include "app/public_failure.h"

#include "api/failure.h"
#include "app/app.h"
#include "auth/session.h"
#include "onboarding/service.h"
#include "pipeline/service.h"

namespace kestrova::app {

base::Status publicFailure(std::string_view label, const base::Status& err) {
  if (err) return base::Ok();
  const base::Error& e = err.error();
  if (base::As<api::Failure>(e) != nullptr) {
    (void)api::LabelledFailure(label, e, "");  // logged; the error itself is kept
    return base::Fail(e);
  }
  // Left empty, the hint leaves the category to LabelledFailure, as with an HTTP 503 that becomes
  // "temporary".
  std::string_view hint;
  if (base::Is(e, onboarding::errInterviewBusy) || base::Is(e, pipeline::ErrPrepInProgress)) {
    hint = api::kCategoryInProgress;
  } else if (base::Is(e, errNoProfile())) {
    hint = api::kCategoryProfileRequired;
  } else if (base::Is(e, auth::errNotSignedIn)) {
    hint = api::kCategorySignIn;
  }
  return base::Fail(api::LabelledFailure(label, e, hint).AsError());
}

}  // namespace kestrova::app
