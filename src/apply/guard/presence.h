#pragma once
// Small checks on the page of a guarded tab: whether an element matching a
// selector is shown, waiting until one is, and why no application form
// shows. None of them reports a failure of its own: a page that cannot be
// read counts as nothing shown.
#include <string>

#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// The captcha frames that stand instead of a form.
extern const std::string kWallCaptchaFrames;
// A captcha the user must tick.
extern const std::string kCheckboxCaptcha;

// Some element matching `selector` (document query, no shadow roots) is shown
// and, unless `any`, has text. An unparsable selector gives false.
bool visibleText(const base::Context& ctx, const cdp::Page& page, const std::string& selector, bool any);
// Polls visibleText (with any) every 150 ms until true, `wait` passed or
// ctx ended.
bool waitVisible(const base::Context& ctx, const cdp::Page& page, const std::string& selector,
                 base::Duration wait);
// ErrSignInWall, ErrCaptchaWall, or ErrFormNotFound itself when no wall
// shows.
base::Error wallOf(const base::Context& ctx, const cdp::Page& page);

}  // namespace kestrova::apply
