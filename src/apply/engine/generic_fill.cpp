#include "apply/engine/evidence.h"
#include "apply/engine/filler.h"
#include "apply/engine/form_run.h"
#include "apply/engine/generic.h"
#include "apply/engine/wizard.h"

namespace kestrova::apply {

// The generic adapter knows nothing of the site: the form run finds the
// form itself (no roots, no openers), walks it as a wizard with the default
// settings, and recognises the send by the common submit wording and the
// common confirmation phrases.
Filled Generic::Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
                     apply::Mode mode) {
  submitSpec sub;
  sub.ButtonText = submitWords();
  sub.SuccessText = genericConfirmation();
  sub.generic = true;
  return run(ctx, tab, answerer, mode, {}, applicant, {}, formSpec{}, wizardSpec{}, sub);
}

}  // namespace kestrova::apply
