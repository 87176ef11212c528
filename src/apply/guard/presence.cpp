/*
 * Tells what a page shows by running one script in it; the waiting and the wall checks build on
 * that answer. Only visibleText talks to the page: waitVisible repeats it, and wallOf asks it at
 * most twice. A failed call reads as false, so callers cannot tell it from an absent element.
 */
#include "apply/guard/presence.h"

#include <algorithm>

#include "apply/page/errors.h"
#include "apply/page/preamble.h"

namespace kestrova::apply {

const std::string kWallCaptchaFrames =
    "iframe[src*=\"hcaptcha\"], iframe[src*=\"recaptcha\"], iframe[title*=\"captcha\" i], "
    "iframe[src*=\"captcha-delivery.com\"], iframe[src*=\"challenges.cloudflare.com\"]";

const std::string kCheckboxCaptcha =
    "iframe[src*=\"recaptcha\"][src*=\"/anchor\"]:not([src*=\"size=invisible\"]), "
    "iframe[src*=\"hcaptcha\"][src*=\"frame=checkbox\"]";

namespace {

const std::string& visibleScript() {
  static const std::string s = pageFunction("sel, any", R"JS(
  var list = document.querySelectorAll(sel);
  for (var i = 0; i < list.length; i++) {
    if (shown(list[i]) && (any || textOf(list[i]) !== "")) return true;
  }
  return false;)JS");
  return s;
}

}  // namespace

bool visibleText(const base::Context& ctx, const cdp::Page& page, const std::string& selector, bool any) {
  base::Result<base::json::Value> r = page.CallFunction(ctx, visibleScript(), {selector, any});
  return r && r->is_boolean() && r->get<bool>();
}

bool waitVisible(const base::Context& ctx, const cdp::Page& page, const std::string& selector,
                 base::Duration wait) {
  base::Time deadline = base::Now().Add(wait);
  while (true) {
    if (ctx.Done()) return false;
    if (visibleText(ctx, page, selector, true)) return true;
    // The time is looked at after the check, so a wait of zero still checks once. The last sleep
    // is cut to what is left: 400 ms gives checks at about 0, 150, 300 and 400 ms.
    base::Duration left = deadline.Sub(base::Now());
    if (left <= base::Duration{}) return false;
    if (!base::SleepFor(ctx, std::min(left, 150 * base::Millisecond))) return false;
  }
}

base::Error wallOf(const base::Context& ctx, const cdp::Page& page) {
  // Asked first, so a page with both a password field and a captcha counts as a sign-in wall.
  if (visibleText(ctx, page, "input[type=password]", true)) return ErrSignInWall;
  if (visibleText(ctx, page, kWallCaptchaFrames, true)) return ErrCaptchaWall;
  return ErrFormNotFound;
}

}  // namespace kestrova::apply
