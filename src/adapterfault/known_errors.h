#pragma once
// The fixed errors that say a failed run was not the adapter's doing, and the
// recipe-variant errors that say it was. Each is made once for the whole
// process, so callers and the fault rule recognise them by identity through
// any wrapping. The form-filling engine, the Workday filler, the tracking
// code and the platform integrations return these very values.
#include "base/errors.h"

namespace kestrova::adapterfault {

// The form-filling engine's.
extern const base::Error ErrFormNotFound;    // "apply: application form not found"
extern const base::Error ErrSignInWall;      // "...: the site asks to sign in first"
extern const base::Error ErrCaptchaWall;     // "...: a captcha shows instead of the form"
extern const base::Error ErrAccountWall;     // "...: the site asks to create an account first"
extern const base::Error ErrPostingClosed;   // "...: the posting is closed or gone"
extern const base::Error ErrPageNotLoaded;   // "...: the page didn't load, try again"
extern const base::Error ErrUserStep;        // "...: a step only you can do"
extern const base::Error ErrGupyAlreadySent; // "...: Gupy shows this application as already sent"
// "...: Workday says you already applied to this job", printed in the
// interface language current when its text is read.
extern const base::Error ErrWorkdayAlreadyApplied;
extern const base::Error ErrCaptchaToSolve;  // "...: the form has a captcha to solve" around ErrUserStep
extern const base::Error ErrAIBusy;          // "the AI is busy right now: run the dry run again in a few minutes"
extern const base::Error ErrReviewedAdapter; // "apply: the reviewed adapter is not the selected one"
extern const base::Error ErrNoAdapter;       // "apply: no adapter for this job"
extern const base::Error ErrNoRecipeVariant;     // "apply: no recipe form variant matches this page"
extern const base::Error ErrManyRecipeVariants;  // "apply: more than one recipe form variant matches this page"

// The Workday filler's account errors.
extern const base::Error ErrWorkdayNeedsAccount;  // "apply: workday needs an account"
extern const base::Error ErrWorkdayVerifyEmail;   // "apply: workday wants the email verified"
extern const base::Error ErrWorkdayAccountExists; // "apply: workday account exists"
extern const base::Error ErrWorkdaySignIn;        // "apply: workday sign-in failed"

// The tracking code's: a pinned reviewed adapter cannot serve this submit.
extern const base::Error ErrAdapterPinUnusable;  // "pipeline: the reviewed adapter can't be used for this submit"

// The platform integrations': the recipe is not on this machine yet.
extern const base::Error ErrRecipeNotDownloaded;  // "integration recipe not downloaded yet"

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
