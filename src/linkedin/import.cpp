// The own-profile import and the LinkedIn sign-in. The work runs in a page
// of the shared host's browser or of a browser of its own on the profile
// folder; a watcher ends the work at once when the user closes its window.
#include "linkedin/import.h"

#include <thread>

#include "base/format.h"
#include "chromium/chromium.h"
#include "crash/guard.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "linkedin/host.h"
#include "linkedin/linkedin.h"
#include "linkedin/readers.h"

namespace kestrova::linkedin {
namespace {

// Never shown: the browser holds no LinkedIn sign-in.
const base::Error errNotSignedIn = base::Error::New("not signed in");

using Work = std::function<base::Status(const base::Context&, const cdp::Browser&, const cdp::Page&)>;

void report(const StatusFunc& status, const std::string& word) {
  if (status) status(word);
}

bool signedIn(const base::Context& ctx, const cdp::Browser& b) {
  auto cookies = b.GetCookies(ctx);
  return cookies && HasSessionCookie(*cookies);
}

base::Result<cdp::TargetInfo> targetOf(const base::Context& ctx, const cdp::Page& page) {
  return cdp::Browser(page.conn()).GetTargetInfo(ctx, page.TargetID());
}

base::Status withBrowser(const base::Context& ctx, const std::string& dir, bool show, const Work& work) {
  std::optional<cdp::Browser> browser;
  std::optional<cdp::Page> page;
  std::function<void()> cleanup;
  if (auto host = hostFor(dir)) {
    TRY_ASSIGN(Borrowed borrowed, host->Browser(ctx));
    auto p = newReadPage(borrowed.browser, true, false);
    if (!p) {
      borrowed.done();
      return base::Fail(p.error());
    }
    HideFunc hide = host->Show(*p, show ? "sign_in" : "read");
    browser = borrowed.browser;
    page = *p;
    cleanup = [hide, p = *p, done = borrowed.done] {
      if (hide) hide();
      hostClose(p);
      done();
    };
  } else {
    TRY_ASSIGN(Launched launched, launchProfile(ctx, dir, show));
    auto own = [launched] {
      CloseGracefully(launched.b, launched.l.get());
      launched.l->Kill();
    };
    auto p = newReadPage(launched.b, !show, false);
    if (!p) {
      own();
      return base::Fail(p.error());
    }
    browser = launched.b;
    page = *p;
    cleanup = own;
  }
  atExit closing{cleanup};

  auto [run, cancel_run] = base::WithCancelCause(ctx);
  auto [watch, end_watch] = base::WithCancel(run);
  // The watcher only cancels the run: a closed window ends every wait of
  // the work at once.
  std::unique_ptr<cdp::Subscription> sub = browser->Subscribe({"Target.targetDestroyed"});
  (void)browser->SetDiscoverTargets(watch, true);  // without it the window's end is noticed when a call fails
  const std::string target = page->TargetID();
  std::jthread watcher([&, watch = watch, cancel_run = cancel_run] {
    crash::Recover("linkedin.watchWindow", [&] {
      for (;;) {
        auto ev = sub->Next(watch);
        if (!ev) return;
        if (ev->Params.is_object() && ev->Params.value("targetId", std::string()) == target && !watch.Done()) {
          cancel_run(ErrWindowClosed);
          return;
        }
      }
    });
  });
  base::Status st = work(run, *browser, *page);
  end_watch();
  sub->Close();
  watcher.join();
  if (st) {
    cancel_run(base::Canceled);
    return st;
  }
  std::optional<base::Error> cause = base::Cause(run);
  cancel_run(base::Canceled);
  if (ctx.Done()) return base::Fail(ctx.Err().error());
  if ((cause && base::Is(*cause, ErrWindowClosed)) || windowGone(*browser, target)) {
    return base::Fail(show ? ErrWindowClosed : ErrBackgroundStopped);
  }
  return st;
}

}  // namespace

const base::Error ErrSignInFirst = i18n::E("sign in to LinkedIn in the Chrome window first",
                                           "entre no LinkedIn na janela do Chrome primeiro");
const base::Error ErrLoginTimeout =
    i18n::E("timed out waiting for LinkedIn login", "o tempo para entrar no LinkedIn acabou");
const base::Error ErrBackgroundStopped =
    i18n::E("the background browser for LinkedIn stopped unexpectedly",
            "o navegador em segundo plano do LinkedIn parou inesperadamente");

std::string ImportFailureCode(const base::Error& err) {
  if (base::Is(err, ErrBrowserUnavailable)) return "linkedin_browser_unavailable";
  if (base::Is(err, ErrBrowserConnect) || base::As<chromium::StartError>(err)) return "linkedin_browser_start_failed";
  if (base::Is(err, ErrWindowClosed)) return "linkedin_window_closed";
  return "";
}

base::Result<std::string> openOwnProfile(const base::Context& ctx, const cdp::Page& page) {
  TRY(page.Navigate(ctx, SiteURL() + "/in/me/"));
  const base::Time until = base::Now().Add(20 * base::Second);
  std::string address;
  while (!base::Now().After(until)) {
    TRY_ASSIGN(cdp::TargetInfo info, targetOf(ctx, page));
    address = info.URL;
    if (IsRestrictedURL(address)) return base::Fail(blockedError("restricted", scrubPath(address)));
    if (IsLoginURL(address) || IsLoginTitle(info.Title)) return base::Fail(errNotSignedIn);
    std::string slug = SlugFromURL(address);
    if (!slug.empty() && slug != "me") return slug;
    auto [kind, hit] = probeBlock(page);
    if (kind == "captcha" || kind == "checkpoint" || kind == "signed_out") return base::Fail(errNotSignedIn);
    if (!kind.empty()) return base::Fail(blockedError(kind, hit));
    TRY(sleep(ctx, 500 * base::Millisecond));
  }
  return base::Fail(base::Errorf("profile did not load (at %s)", address));
}

namespace {

base::Result<std::string> waitForProfile(const base::Context& ctx, const cdp::Browser& b, const cdp::Page& page,
                                         base::Duration login, const StatusFunc& status, bool hosted) {
  if (signedIn(ctx, b)) {
    auto name = openOwnProfile(ctx, page);
    if (name) return name;
    if (ctx.Done()) return base::Fail(ctx.Err().error());
    if (base::As<BlockedError>(name.error())) return name;
  } else if (ctx.Done()) {
    return base::Fail(ctx.Err().error());
  }
  if (hosted) return base::Fail(ErrSignInFirst);
  report(status, "waiting_for_login");
  if (auto nav = page.Navigate(ctx, SiteURL() + "/login"); !nav) {
    return base::Fail(base::Errorf("open login page: %w", nav.error()));
  }
  auto [wait, cancel] = base::WithTimeout(ctx, login);
  atExit c{cancel};
  while (!wait.Done()) {
    auto info = targetOf(ctx, page);
    if (!info) return base::Fail(base::Errorf("check login: %w", info.error()));
    const std::string& address = info->URL;
    if (IsRestrictedURL(address)) return base::Fail(blockedError("restricted", scrubPath(address)));
    bool in = IsFeedURL(address) || (signedIn(ctx, b) && !IsLoginURL(address));
    if (in && humanPause(wait, 1500 * base::Millisecond, 3 * base::Second)) {
      auto name = openOwnProfile(ctx, page);
      if (name || !base::Is(name.error(), errNotSignedIn)) return name;
      report(status, "waiting_for_login");
    }
    if (!base::SleepFor(wait, base::Second)) break;
  }
  if (ctx.Done()) return base::Fail(ctx.Err().error());
  return base::Fail(ErrLoginTimeout);
}

// A short human pause after the sign-in showed the profile. The sign-in has
// succeeded by then: a stop or a closed window cutting the pause short is no
// failure of it.
void settle(const base::Context& ctx, const Options& opts) { (void)humanPause(ctx, opts.SettlePause); }

base::Duration loginTime(const Options& o) {
  return o.LoginTimeout > base::Duration() ? o.LoginTimeout : 5 * base::Minute;
}

}  // namespace

base::Result<Result> Scrape(const base::Context& ctx, const Options& opts) {
  report(opts.Status, "launching");
  TRY_ASSIGN(ReleaseFunc release, acquireProfile(ctx, opts.UserDataDir));
  atExit r{release};
  Result kept;
  Work readIfSignedIn = [&](const base::Context& c, const cdp::Browser& b, const cdp::Page& page) -> base::Status {
    if (!signedIn(c, b)) return base::Fail(errNotSignedIn);
    TRY_ASSIGN(std::string name, openOwnProfile(c, page));
    TRY_ASSIGN(auto doc, readSections(c, page, SiteURL(), name, opts));
    kept = {doc.first, doc.second};
    return base::Ok();
  };
  base::Status st = withBrowser(ctx, opts.UserDataDir, showWindow(opts.UserDataDir), readIfSignedIn);
  if (st) return kept;
  if (!base::Is(st.error(), errNotSignedIn)) return base::Fail(st.error());
  if (HostActive(opts.UserDataDir)) return base::Fail(ErrSignInFirst);
  const base::Duration login = loginTime(opts);
  TRY(withBrowser(ctx, opts.UserDataDir, true,
                  [&](const base::Context& c, const cdp::Browser& b, const cdp::Page& page) -> base::Status {
                    TRY(waitForProfile(c, b, page, login, opts.Status, false));
                    settle(c, opts);
                    return base::Ok();
                  }));
  st = withBrowser(ctx, opts.UserDataDir, showWindow(opts.UserDataDir), readIfSignedIn);
  if (!st && base::Is(st.error(), errNotSignedIn)) {
    st = withBrowser(ctx, opts.UserDataDir, true,
                     [&](const base::Context& c, const cdp::Browser& b, const cdp::Page& page) -> base::Status {
                       TRY_ASSIGN(std::string name, waitForProfile(c, b, page, login, opts.Status, false));
                       TRY_ASSIGN(auto doc, readSections(c, page, SiteURL(), name, opts));
                       kept = {doc.first, doc.second};
                       return base::Ok();
                     });
  }
  if (!st) return base::Fail(st.error());
  return kept;
}

base::Status SignIn(const base::Context& ctx, const Options& opts) {
  report(opts.Status, "launching");
  TRY_ASSIGN(ReleaseFunc release, acquireProfile(ctx, opts.UserDataDir));
  atExit r{release};
  const bool hosted = HostActive(opts.UserDataDir);
  const base::Duration login = loginTime(opts);
  return withBrowser(ctx, opts.UserDataDir, true,
                     [&](const base::Context& c, const cdp::Browser& b, const cdp::Page& page) -> base::Status {
                       TRY(waitForProfile(c, b, page, login, opts.Status, hosted));
                       TRY(pageBlock(page));
                       settle(c, opts);
                       return base::Ok();
                     });
}

}  // namespace kestrova::linkedin
