#pragma once
// The fixed errors that say a failed run was not the adapter's doing, and the
// recipe-variant errors that say it was. Each is made once for the whole
// process, so callers and the fault rule recognise them by identity through
// any wrapping. The form-filling engine, the Workday filler, the tracking
// code and the platform integrations return these very values.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/format.h"
#include "i18n/i18n.h"

namespace kestrova::adapterfault {

namespace detail {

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

inline base::Error around(const base::Error& cause, std::string_view what) {
  return base::Errorf("%w: %s", cause, what);
}

}  // namespace detail

// The form-filling engine's.
inline const base::Error ErrFormNotFound =
    base::Error::New("apply: application form not found");
inline const base::Error ErrSignInWall =
    detail::around(ErrFormNotFound, "the site asks to sign in first");
inline const base::Error ErrCaptchaWall =
    detail::around(ErrFormNotFound, "a captcha shows instead of the form");
inline const base::Error ErrAccountWall =
    detail::around(ErrFormNotFound, "the site asks to create an account first");
inline const base::Error ErrPostingClosed =
    detail::around(ErrFormNotFound, "the posting is closed or gone");
inline const base::Error ErrPageNotLoaded =
    detail::around(ErrFormNotFound, "the page didn't load, try again");
inline const base::Error ErrUserStep =
    detail::around(ErrFormNotFound, "a step only you can do");
inline const base::Error ErrGupyAlreadySent =
    detail::around(ErrFormNotFound, "Gupy shows this application as already sent");
// "...: Workday says you already applied to this job", printed in the
// interface language current when its text is read.
inline const base::Error ErrWorkdayAlreadyApplied =
    base::Error(std::make_shared<detail::BilingualWrapNode>(
    ErrFormNotFound, "Workday says you already applied to this job",
    "o Workday diz que voc\u00ea j\u00e1 se candidatou a esta vaga"));
inline const base::Error ErrCaptchaToSolve =
    detail::around(ErrUserStep, "the form has a captcha to solve");
inline const base::Error ErrAIBusy =
    base::Error::New("the AI is busy right now: run the dry run again in a few minutes");
inline const base::Error ErrReviewedAdapter =
    base::Error::New("apply: the reviewed adapter is not the selected one");
inline const base::Error ErrNoAdapter =
    base::Error::New("apply: no adapter for this job");
inline const base::Error ErrNoRecipeVariant =
    base::Error::New("apply: no recipe form variant matches this page");
inline const base::Error ErrManyRecipeVariants =
    base::Error::New("apply: more than one recipe form variant matches this page");

// The Workday filler's account errors.
inline const base::Error ErrWorkdayNeedsAccount =
    base::Error::New("apply: workday needs an account");
inline const base::Error ErrWorkdayVerifyEmail =
    base::Error::New("apply: workday wants the email verified");
inline const base::Error ErrWorkdayAccountExists =
    base::Error::New("apply: workday account exists");
inline const base::Error ErrWorkdaySignIn =
    base::Error::New("apply: workday sign-in failed");

// The tracking code's: a pinned reviewed adapter cannot serve this submit.
inline const base::Error ErrAdapterPinUnusable =
    base::Error::New("pipeline: the reviewed adapter can't be used for this submit");

// The platform integrations': the recipe is not on this machine yet.
inline const base::Error ErrRecipeNotDownloaded =
    base::Error::New("integration recipe not downloaded yet");

// An error body that can say a pinned adapter cannot be used; any error in
// a chain whose node implements it is asked.
class PinUnusable {
 public:
  virtual ~PinUnusable() = default;
  virtual bool AdapterPinUnusable() const = 0;
};

// True when err is or wraps ErrAdapterPinUnusable, or an error in its chain
// implements PinUnusable and answers true.
bool IsAdapterPinUnusable(const base::Error& err);

}  // namespace kestrova::adapterfault
