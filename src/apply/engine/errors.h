#pragma once
// The engine's fixed errors that the page checks give. Callers test them by
// identity (base::Is) through any wrapping.
#include "base/errors.h"
#include "base/format.h"

namespace kestrova::apply {

inline const base::Error ErrFormNotFound = base::Error::New("apply: application form not found");
inline const base::Error ErrSignInWall = base::Errorf("%w: the site asks to sign in first", ErrFormNotFound);
inline const base::Error ErrCaptchaWall = base::Errorf("%w: a captcha shows instead of the form", ErrFormNotFound);

}  // namespace kestrova::apply

namespace kestrova::apply {

// A page outside the addresses the run may act on.
inline const base::Error ErrRecipeNotAuthorized = base::Error::New("apply: recipe not authorized");
// A control's element is no longer on the page.
inline const base::Error errFieldDisappeared = base::Error::New("field disappeared from the page");

}  // namespace kestrova::apply
