#include "app/applier/linkedin_cookies.h"

#include "app/applier/browser_applier.h"
#include "linkedin/host.h"

namespace kestrova::app {

browserCookie browserCookieOf(const cdp::Cookie& c) {
  return browserCookie{.Name = c.Name,
                       .Value = c.Value,
                       .Domain = c.Domain,
                       .Path = c.Path,
                       .Expires = c.Expires,
                       .HTTPOnly = c.HTTPOnly,
                       .Secure = c.Secure,
                       .Session = c.Expires < 0,
                       .SameSite = c.SameSite,
                       .Priority = c.Priority};
}

base::Result<std::vector<browserCookie>> linkedInSessionCookies(const base::Context& ctx, const std::string& dir) {
  base::Result<std::vector<cdp::Cookie>> got = linkedin::SessionCookies(ctx, dir);
  if (!got) {
    if (base::Is(got.error(), linkedin::ErrProfileInUse)) return base::Fail(base::Join({ErrLinkedInProfileBusy, got.error()}));
    return base::Fail(got.error());
  }
  std::vector<browserCookie> out;
  out.reserve(got->size());
  for (const cdp::Cookie& c : *got) out.push_back(browserCookieOf(c));
  return out;
}

}  // namespace kestrova::app
