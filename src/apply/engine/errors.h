#pragma once
// The fixed errors of the form engine, the recipe adapters and the board
// fillers. Callers decide what happened by identity (base::Is), never by
// text: a derived error wraps the one its text begins with, so a test for
// the wider error also catches every narrower one (a crashed tab is a page
// that did not load, which is a form not found).
#include "base/errors.h"
#include "base/format.h"

namespace kestrova::apply {

inline const base::Error ErrFormNotFound = base::Error::New("apply: application form not found");
inline const base::Error ErrNoAdapter = base::Error::New("apply: no adapter for this job");
inline const base::Error ErrRequiredUnfilled =
    base::Error::New("apply: required fields are unfilled, not submitting");
inline const base::Error ErrNoConfirmation =
    base::Error::New("apply: submitted but no confirmation detected");
inline const base::Error ErrNeedsReview = base::Error::New("apply: fields need review, not submitting");
inline const base::Error ErrReviewedAdapter =
    base::Error::New("apply: the reviewed adapter is not the selected one");
inline const base::Error ErrAIBusy =
    base::Error::New("the AI is busy right now: run the dry run again in a few minutes");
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
inline const base::Error ErrInvalidRecipe = base::Error::New("apply: invalid recipe");
inline const base::Error ErrRecipeNotAuthorized = base::Error::New("apply: recipe not authorized");
inline const base::Error ErrRecipeVersionExists =
    base::Error::New("apply: recipe version already exists with different bytes");
inline const base::Error ErrRecipeNotFound = base::Error::New("apply: recipe not found");
inline const base::Error ErrBundledRecipeUnavailable =
    base::Error::New("apply: bundled recipe unavailable");
inline const base::Error ErrNoRecipeVariant =
    base::Error::New("apply: no recipe form variant matches this page");
inline const base::Error ErrManyRecipeVariants =
    base::Error::New("apply: more than one recipe form variant matches this page");
inline const base::Error ErrAccountReady = base::Error::New("apply: account ready");
inline const base::Error ErrWorkdayNeedsAccount = base::Error::New("apply: workday needs an account");
inline const base::Error ErrWorkdayVerifyEmail =
    base::Error::New("apply: workday wants the email verified");
inline const base::Error ErrWorkdayAccountExists = base::Error::New("apply: workday account exists");
inline const base::Error ErrWorkdaySignIn = base::Error::New("apply: workday sign-in failed");

// Walls and other reasons the form was not reached.
inline const base::Error ErrSignInWall = base::Errorf("%w: the site asks to sign in first", ErrFormNotFound);
inline const base::Error ErrCaptchaWall = base::Errorf("%w: a captcha shows instead of the form", ErrFormNotFound);
inline const base::Error ErrAccountWall =
    base::Errorf("%w: the site asks to create an account first", ErrFormNotFound);
inline const base::Error ErrPostingGone = base::Errorf("%w: the posting is closed or gone", ErrFormNotFound);
inline const base::Error ErrPageNotLoaded = base::Errorf("%w: the page didn't load, try again", ErrFormNotFound);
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
inline const base::Error ErrUserStep = base::Errorf("%w: a step only you can do", ErrFormNotFound);
inline const base::Error ErrCaptchaToSolve = base::Errorf("%w: the form has a captcha to solve", ErrUserStep);
inline const base::Error ErrGupyAlreadySent =
    base::Errorf("%w: Gupy shows this application as already sent", ErrFormNotFound);
inline const base::Error ErrAdExpired = base::Errorf("%w: the job ad has expired", ErrFormNotFound);
inline const base::Error ErrAssessmentSite =
    base::Errorf("%w: the application continues on a partner's assessment site", ErrFormNotFound);
inline const base::Error ErrSolidesSignIn =
    base::Errorf("%w: sign in to Sólides once in the app's browser", ErrSignInWall);
inline const base::Error ErrWorkdaySignInsRefused =
    base::Errorf("%w: the site refuses sign-ins for now", ErrWorkdaySignIn);
inline const base::Error ErrWorkdayAlreadyApplied =
    base::Errorf("%w: %s", ErrFormNotFound, "Workday says you already applied to this job");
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
