#pragma once
// The fixed errors of the form engine, the recipe adapters and the board
// fillers. Callers decide what happened by identity (base::Is), never by
// text: a derived error wraps the one its text begins with, so a test for
// the wider error also catches every narrower one (a crashed tab is a page
// that did not load, which is a form not found).
#include "adapterfault/known_errors.h"
#include "base/errors.h"
#include "base/format.h"
#include "recipes/errors.h"

namespace kestrova::apply {

// The errors the fault rule also knows are the very same values.
using adapterfault::ErrFormNotFound;
using adapterfault::ErrNoAdapter;
using adapterfault::ErrReviewedAdapter;
using adapterfault::ErrAIBusy;
using adapterfault::ErrNoRecipeVariant;
using adapterfault::ErrManyRecipeVariants;
using adapterfault::ErrWorkdayNeedsAccount;
using adapterfault::ErrWorkdayVerifyEmail;
using adapterfault::ErrWorkdayAccountExists;
using adapterfault::ErrWorkdaySignIn;
using adapterfault::ErrSignInWall;
using adapterfault::ErrCaptchaWall;
using adapterfault::ErrAccountWall;
using adapterfault::ErrPageNotLoaded;
using adapterfault::ErrUserStep;
using adapterfault::ErrCaptchaToSolve;
using adapterfault::ErrGupyAlreadySent;
using adapterfault::ErrWorkdayAlreadyApplied;
// The posting is closed or gone.
inline const base::Error& ErrPostingGone = adapterfault::ErrPostingClosed;

inline const base::Error ErrRequiredUnfilled =
    base::Error::New("apply: required fields are unfilled, not submitting");
inline const base::Error ErrNoConfirmation =
    base::Error::New("apply: submitted but no confirmation detected");
// The page sent the form somewhere the send guard refuses (another site
// than the ones opened for the send): nothing was sent.
inline const base::Error ErrSendRefused =
    base::Errorf("%w: the send guard refused the form's request", ErrNoConfirmation);
inline const base::Error ErrNeedsReview = base::Error::New("apply: fields need review, not submitting");
inline const base::Error ErrSnapshotMismatch =
    base::Error::New("snapshot_mismatch: the form changed since it was saved");
inline const base::Error ErrNoKeptTab = base::Error::New("apply: there is no dry-run tab open");
inline const base::Error ErrFieldGone = base::Error::New("apply: the field is no longer on the page");
inline const base::Error ErrStepBlocked =
    base::Error::New("apply: the next step needs to send data the guard blocks");
inline const base::Error ErrSiteNotCleared =
    base::Error::New("apply: this site is not cleared to send from the app's browser");
inline const base::Error ErrTabCannotSend =
    base::Error::New("apply: this tab can't send from the app's browser");
// A recipe document's refusals and the run's are one error.
using recipes::ErrInvalidRecipe;
inline const base::Error ErrRecipeNotAuthorized = base::Error::New("apply: recipe not authorized");
inline const base::Error ErrRecipeVersionExists =
    base::Error::New("apply: recipe version already exists with different bytes");
inline const base::Error ErrRecipeNotFound = base::Error::New("apply: recipe not found");
inline const base::Error ErrBundledRecipeUnavailable =
    base::Error::New("apply: bundled recipe unavailable");
inline const base::Error ErrAccountReady = base::Error::New("apply: account ready");

// Walls and other reasons the form was not reached.
inline const base::Error ErrTabCrashed = base::Errorf("%w (the browser tab crashed)", ErrPageNotLoaded);

// Refusals of adapter choice: pages the app never automates.
inline const base::Error ErrIndeedPage =
    base::Errorf("%w: Indeed's pages are never automated, open it in your browser", ErrNoAdapter);
inline const base::Error ErrJobBoardPage = base::Errorf(
    "%w: job boards and social sites are never automated, open it in your browser", ErrNoAdapter);
inline const base::Error ErrSolidesElsewhere = base::Errorf(
    "%w: the app doesn't fill this Sólides application (RH Gestor, or reached from another site), "
    "open it in your browser",
    ErrNoAdapter);
inline const base::Error ErrRecruteiAccount = base::Errorf(
    "%w: Recrutei applications need a Recrutei account, open it in your browser", ErrNoAdapter);

// The board fillers' own walls.
inline const base::Error ErrGupySignIn =
    base::Errorf("%w: sign in to Gupy once in the app's browser", ErrSignInWall);
inline const base::Error ErrAdExpired = base::Errorf("%w: the job ad has expired", ErrFormNotFound);
inline const base::Error ErrAssessmentSite =
    base::Errorf("%w: the application continues on a partner's assessment site", ErrFormNotFound);
inline const base::Error ErrSolidesSignIn =
    base::Errorf("%w: sign in to Sólides once in the app's browser", ErrSignInWall);
inline const base::Error ErrWorkdaySignInsRefused =
    base::Errorf("%w: the site refuses sign-ins for now", ErrWorkdaySignIn);
inline const base::Error ErrWorkdayDropped =
    base::Errorf("%w (the connection dropped while Workday was answering)", ErrPageNotLoaded);

// The Workday account set-up's own steps and the recipe variant routing's
// refusal, which no caller tests against the wider errors above.
inline const base::Error ErrWorkdaySignInNext = base::Error::New("workday: sign in next");
inline const base::Error ErrWorkdaySignUpRefused = base::Error::New("workday: sign-up refused");
inline const base::Error ErrVariantUnobservable = base::Error::New("cannot observe variant conditions");

// The most steps a Sólides form may have.
inline constexpr int kMaxSolidesSteps = 8;
inline const base::Error ErrSolidesSteps =
    base::Error::New(base::Sprintf("apply: more than %d Sólides steps", kMaxSolidesSteps));

}  // namespace kestrova::apply

namespace kestrova::apply {

// A control's element is no longer on the page.
inline const base::Error errFieldDisappeared = base::Error::New("field disappeared from the page");

}  // namespace kestrova::apply
