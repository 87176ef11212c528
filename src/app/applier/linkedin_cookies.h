#pragma once
// The LinkedIn profile folder's sign-in as the apply browser copies it: the
// LinkedIn package's session cookies in the form the copy sends them.
#include <string>
#include <vector>

#include "app/applier/sessions.h"
#include "base/context.h"
#include "base/errors.h"
#include "platform/cdp/browser.h"

namespace kestrova::app {

// A cookie of the LinkedIn package as the browser gave it; one without an
// expiry is a session cookie.
browserCookie browserCookieOf(const cdp::Cookie& c);
// The folder's LinkedIn sign-in cookies (none without a sign-in); a folder
// another user holds fails with ErrLinkedInProfileBusy.
base::Result<std::vector<browserCookie>> linkedInSessionCookies(const base::Context& ctx, const std::string& dir);

}  // namespace kestrova::app
