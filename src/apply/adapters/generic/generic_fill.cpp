#include "apply/adapters/generic/generic_adapter.h"
#include "apply/guard/evidence.h"
#include "apply/run/form_run.h"
#include "apply/run/generic.h"
#include "apply/run/wizard.h"
#include "apply/step/filler.h"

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

bool Generic::Match(const base::url::URL& address) const {
  return address.Scheme == "http" || address.Scheme == "https";
}

std::vector<std::string> Generic::FillEndpoints() const {
  return {
      R"(^https://api\.quickin\.io/public/([0-9]+|[0-9a-f]{24})/media/multipart$)",
      R"(^https://api\.inhire\.app/files/public/signature/$)",
  };
}

}  // namespace kestrova::apply
