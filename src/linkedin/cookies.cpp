// The LinkedIn cookies of a profile folder, for copying the session into
// another browser.
#include <filesystem>

#include "base/text.h"
#include "linkedin/host.h"

namespace kestrova::linkedin {
namespace {

const base::Error& errInUse() {
  static const base::Error e = base::Error::New("linkedin: the profile is in use");
  return e;
}

bool linkedInDomain(std::string_view domain) {
  std::string d = base::ToLower(domain);
  if (d.starts_with('.')) d.erase(0, 1);
  std::string main = Domain();
  return !main.empty() && (d == main || d.ends_with("." + main));
}

}  // namespace

std::vector<cdp::Cookie> sessionOf(const std::vector<cdp::Cookie>& cookies) {
  std::vector<cdp::Cookie> kept;
  for (const auto& c : cookies) {
    if (linkedInDomain(c.Domain)) kept.push_back(c);
  }
  if (!HasSessionCookie(kept)) return {};
  return kept;
}

base::Result<std::vector<cdp::Cookie>> SessionCookies(const base::Context& ctx, const std::string& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::path(dir) / "Default", ec)) return std::vector<cdp::Cookie>{};
  if (auto host = hostFor(dir)) {
    TRY_ASSIGN(Borrowed b, host->Browser(ctx));
    auto cookies = b.browser.GetCookies(ctx);
    b.done();
    if (!cookies) return base::Fail(cookies.error());
    return sessionOf(*cookies);
  }
  auto [release, taken] = tryAcquireProfile(dir);
  if (!taken) return base::Fail(errInUse());
  auto started = launchProfile(ctx, dir, false);
  if (!started) {
    release();
    return base::Fail(started.error());
  }
  auto cookies = started->b.GetCookies(ctx);
  CloseGracefully(started->b, started->l.get());
  started->l->Kill();
  release();
  if (!cookies) return base::Fail(cookies.error());
  return sessionOf(*cookies);
}

}  // namespace kestrova::linkedin
