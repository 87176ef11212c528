#include "adapterfault/known_errors.h"

#include <memory>
#include <vector>

#include "base/format.h"
#include "i18n/i18n.h"

namespace kestrova::adapterfault {
namespace {

// A fixed error that wraps another and whose own part is bilingual: its text
// is read in the interface language current at each read.
class BilingualWrapNode final : public base::ErrorNode {
 public:
  BilingualWrapNode(base::Error cause, std::string_view en, std::string_view pt)
      : wrapped_{cause},
        en_(cause.Message() + ": " + std::string(en)),
        pt_(cause.Message() + ": " + std::string(pt)) {}
  const std::string& Message() const override { return i18n::IsPT() ? pt_ : en_; }
  std::span<const base::Error> Wrapped() const override { return wrapped_; }

 private:
  std::vector<base::Error> wrapped_;
  std::string en_;
  std::string pt_;
};

base::Error around(const base::Error& cause, std::string_view what) {
  return base::Errorf("%w: %s", cause, what);
}

}  // namespace

const base::Error ErrFormNotFound = base::Error::New("apply: application form not found");
const base::Error ErrSignInWall = around(ErrFormNotFound, "the site asks to sign in first");
const base::Error ErrCaptchaWall = around(ErrFormNotFound, "a captcha shows instead of the form");
const base::Error ErrAccountWall = around(ErrFormNotFound, "the site asks to create an account first");
const base::Error ErrPostingClosed = around(ErrFormNotFound, "the posting is closed or gone");
const base::Error ErrPageNotLoaded = around(ErrFormNotFound, "the page didn't load, try again");
const base::Error ErrUserStep = around(ErrFormNotFound, "a step only you can do");
const base::Error ErrGupyAlreadySent =
    around(ErrFormNotFound, "Gupy shows this application as already sent");
const base::Error ErrWorkdayAlreadyApplied = base::Error(std::make_shared<BilingualWrapNode>(
    ErrFormNotFound, "Workday says you already applied to this job",
    "o Workday diz que voc\u00ea j\u00e1 se candidatou a esta vaga"));
const base::Error ErrCaptchaToSolve = around(ErrUserStep, "the form has a captcha to solve");
const base::Error ErrAIBusy =
    base::Error::New("the AI is busy right now: run the dry run again in a few minutes");
const base::Error ErrReviewedAdapter =
    base::Error::New("apply: the reviewed adapter is not the selected one");
const base::Error ErrNoAdapter = base::Error::New("apply: no adapter for this job");
const base::Error ErrNoRecipeVariant =
    base::Error::New("apply: no recipe form variant matches this page");
const base::Error ErrManyRecipeVariants =
    base::Error::New("apply: more than one recipe form variant matches this page");

const base::Error ErrWorkdayNeedsAccount = base::Error::New("apply: workday needs an account");
const base::Error ErrWorkdayVerifyEmail = base::Error::New("apply: workday wants the email verified");
const base::Error ErrWorkdayAccountExists = base::Error::New("apply: workday account exists");
const base::Error ErrWorkdaySignIn = base::Error::New("apply: workday sign-in failed");

const base::Error ErrAdapterPinUnusable =
    base::Error::New("pipeline: the reviewed adapter can't be used for this submit");

const base::Error ErrRecipeNotDownloaded = base::Error::New("integration recipe not downloaded yet");

bool IsAdapterPinUnusable(const base::Error& err) {
  if (base::Is(err, ErrAdapterPinUnusable)) return true;
  return base::Walk(err, [](const base::Error& e) {
    const auto* pin = dynamic_cast<const PinUnusable*>(e.node());
    return pin != nullptr && pin->AdapterPinUnusable();
  });
}

}  // namespace kestrova::adapterfault
