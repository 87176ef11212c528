// The window's readers stand on three operations of the assistant: goTo
// (take the window to a page of the site and check it shows no warning),
// current (run a read script in whatever page the window shows) and
// checkBlocked (ask the page whether LinkedIn shows a block).
#include <mutex>

#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "linkedin/jobs.h"
#include "linkedin/reader_errors.h"
#include "linkedin/readers.h"

namespace kestrova::linkedin {
// Moves the assistant's window to pages of the site, runs read scripts in the page it shows, and
// turns a block found there into a typed error that keeps its kind and detail. goTo and
// currentValue both try the step lock without waiting, so they fail with ErrStepBusy while another
// step runs. Both also pass through checkBlocked: goTo after its navigation, currentValue before
// its script. The page and browser handles are copied out under mu_, and requests to the browser
// follow once that lock is released.
base::Error blockedError(const std::string& kind, const std::string& detail) {
  BlockedError e{kind, detail};
  std::string msg = e.Message();
  return base::Error::Typed(std::move(e), std::move(msg));
}

std::pair<parsedURL, bool> onSite(std::string_view base_option, std::string_view base,
                                  std::string_view address) {
  // Without a base option parseLinkedIn judges the address; with one, the address must have the
  // same Host as base, letter case ignored. A foreign address still comes back with its parts
  // filled in, so callers must look at the bool.
  if (base_option.empty()) return parseLinkedIn(address);
  auto u = base::url::Parse(address);
  auto b = base::url::Parse(base);
  if (!u || !b) return {{}, false};
  parsedURL p{.scheme = base::ToLower(u->Scheme), .host = base::ToLower(u->Hostname()), .path = u->Path,
              .query = u->RawQuery, .raw_query = u->RawQuery};
  return {p, !u->Host.empty() && base::EqualFold(u->Host, b->Host)};
}

dialogSpec readSpec(const std::vector<std::string>& hosts) {
  // The "headline" step already looks for the general dialogs, messaging
  // overlay, toasts and warning texts, and walks the whole block table.
  return stepSpec("headline", hosts);
}

std::optional<cdp::Page> Assistant::windowPage() {
  std::lock_guard g(mu_);
  return page_;
}

std::optional<cdp::Browser> Assistant::windowBrowser() {
  std::lock_guard g(mu_);
  return browserLocked();
}

std::optional<cdp::Browser> Assistant::LiveBrowser() {
  std::optional<cdp::Browser> b;
  {
    std::lock_guard g(mu_);
    if (closed_) return std::nullopt;
    b = browserLocked();
  }
  if (!b) return std::nullopt;
  // mu_ is already released here, so a browser that doesn't answer costs this caller up to 2
  // seconds but holds up no other user of the handles.
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 2 * base::Second);
  bool answers = b->GetVersion(ctx).has_value();
  cancel();
  if (!answers) return std::nullopt;
  return b;
}

std::unique_lock<std::mutex> Assistant::tryStep() {
  std::unique_lock<std::mutex> lk(stepLock(), std::try_to_lock);
  return lk;
}

base::Status Assistant::checkBlocked(const cdp::Page& page) {
  auto r = probe(page, readSpec(siteHosts()));
  // A probe that cannot run reports no block: the read goes on.
  if (!r || r->Block.empty()) return base::Ok();
  // For a signed-out page the useful detail is the address it ended on; other kinds carry what the
  // probe hit, such as "iframe" for a captcha frame.
  if (r->Block == "signed_out") return base::Fail(blockedError(r->Block, r->URL));
  return base::Fail(blockedError(r->Block, r->BlockHit));
}

base::Status Assistant::goTo(const base::Context& ctx, const std::string& path) {
  auto lk = tryStep();
  if (!lk.owns_lock()) return base::Fail(ErrStepBusy);
  TRY_ASSIGN(cdp::Page page, ensure([](const Phase&, const std::string&) {}));
  TRY_ASSIGN(auto signed_in, signIn(ctx, page, [](const Phase&, const std::string&) {}));
  // An outcome here means there is no page to go on with. Only "blocked" keeps its kind and
  // detail; any other outcome is reported as a closed window.
  if (signed_in.outcome) {
    if (signed_in.outcome->Kind == "blocked") {
      return base::Fail(blockedError(signed_in.outcome->Block, signed_in.outcome->Detail));
    }
    return base::Fail(ErrWindowClosed);
  }
  TRY(navigate(page, base() + path, ctx));
  return checkBlocked(page);
}

base::Result<json::Value> Assistant::currentValue(const base::Context& ctx, const std::string& script,
                                                  const std::vector<json::Value>& args) {
  // The lock is tried before the window is looked for, so a running step gives ErrStepBusy even
  // when no page is open. It is held until the script has returned.
  auto lk = tryStep();
  if (!lk.owns_lock()) return base::Fail(ErrStepBusy);
  std::optional<cdp::Page> page = windowPage();
  if (!page || gone()) return base::Fail(ErrWindowNotOpen);
  // The 15 seconds start before the block check, so time spent there is taken from the script's
  // share.
  auto [rctx, cancel] = base::WithTimeout(ctx, 15 * base::Second);
  atExit c{cancel};
  TRY(checkBlocked(*page));
  auto v = page->CallFunction(rctx, script, args);
  if (!v) {
    // The window can close while the script runs; asking again reports that as ErrWindowNotOpen
    // instead of a script failure.
    if (gone()) return base::Fail(ErrWindowNotOpen);
    return base::Fail(base::Errorf("read the page: %w", v.error()));
  }
  return v;
}

base::Status Assistant::OpenPage(const base::Context& ctx, const std::string& name) {
  static const std::map<std::string, std::string, std::less<>> pages = {
      {"home", "/feed/"},
      {"sent", "/mynetwork/invitation-manager/sent/"},
      {"analytics", "/dashboard/"},
      {"connections", "/mynetwork/invite-connect/connections/"}};
  auto it = pages.find(name);
  if (it == pages.end()) return base::Fail(base::Errorf("unknown page %q", name));
  return goTo(ctx, it->second);
}

std::string PageKind(const std::function<std::pair<parsedURL, bool>(std::string_view)>& site,
                     std::string_view url) {
  static const base::Regex view = base::Regex::MustCompile(R"(/jobs/view/\d+)");
  auto [u, ok] = site(url);
  if (!ok) return "other";
  // Search prefixes are tried before the posting pattern, which needs a digit after /jobs/view/:
  // /jobs/view/4012/ is "job", /jobs/view/backend/ is "other".
  for (const std::string& p : jobSearchPaths()) {
    if (u.path.starts_with(p)) return "search";
  }
  if (view.Match(u.path)) return "job";
  return "other";
}

std::string Assistant::WindowPage(const base::Context& ctx) {
  std::optional<cdp::Page> page = windowPage();
  // This does not take the step lock, so it can be asked during a step. A missing window and a
  // failed or late answer both give the empty string.
  if (!page || gone()) return "";
  auto [tctx, cancel] = base::WithTimeout(ctx, 2 * base::Second);
  auto info = cdp::Browser(page->conn()).GetTargetInfo(tctx, page->TargetID());
  cancel();
  if (!info) return "";
  return PageKind([this](std::string_view a) { return ours(a); }, info->URL);
}

}  // namespace kestrova::linkedin
