// The assistant's window: how it is found, opened, shown and dropped, the
// site tests it applies to addresses, navigation and scripts in it, and the
// wait for the user to be signed in.
#include "base/format.h"
#include "base/log.h"
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "linkedin/readers.h"

namespace kestrova::linkedin {
namespace {

const base::Error& errShutDown() {
  static const base::Error e = base::Error::New("the LinkedIn assistant is shut down");
  return e;
}

bool browserGone(const cdp::Browser& b) {
  if (!b.valid()) return true;
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 2 * base::Second);
  auto v = b.GetVersion(ctx);
  cancel();
  return !v.has_value();
}

template <typename T>
T orDefault(T v, T d) {
  return v == T() ? d : v;
}

}  // namespace

const base::Error ErrStepBusy = i18n::E("another LinkedIn step is already running",
                                        "já há outro passo do LinkedIn em andamento");

Assistant::Assistant(AssistOptions opts) : opts_(std::move(opts)) {
  opts_.LoginTimeout = orDefault(opts_.LoginTimeout, 5 * base::Minute);
  opts_.StepTimeout = orDefault(opts_.StepTimeout, 15 * base::Minute);
  opts_.FindTimeout = orDefault(opts_.FindTimeout, 15 * base::Second);
  opts_.Poll = orDefault(opts_.Poll, 500 * base::Millisecond);
  opts_.SaveDelay = orDefault(opts_.SaveDelay, 2 * base::Second);
  opts_.QuotaWait = orDefault(opts_.QuotaWait, 3 * base::Second);
  base_ = opts_.Base;
  while (!base_.empty() && base_.back() == '/') base_.pop_back();
  if (base_.empty()) base_ = SiteURL();
  auto [c, cancel] = base::WithCancel(base::Background());
  ctx_ = c;
  cancel_ = cancel;
}

Assistant::~Assistant() { Close(); }

std::optional<cdp::Browser> Assistant::browserLocked() const {
  if (opts_.Browser) return opts_.Browser;
  if (shared_) return shared_;
  return b_;
}

bool Assistant::Open() {
  std::lock_guard g(mu_);
  if (closed_ || !page_) return false;
  auto b = browserLocked();
  return b && !windowGone(*b, page_->TargetID());
}

bool Assistant::gone() {
  std::lock_guard g(mu_);
  if (!page_) return true;
  auto b = browserLocked();
  return !b || windowGone(*b, page_->TargetID());
}

void Assistant::Close() {
  std::lock_guard g(mu_);
  if (closed_) return;
  closed_ = true;
  stopLocked();
  if (cancel_) cancel_();
}

void Assistant::CloseWindow() {
  std::lock_guard g(mu_);
  stopLocked();
}

void Assistant::stopLocked() {
  if (host_hide_) std::exchange(host_hide_, nullptr)();
  if (page_ && (opts_.Browser || shared_)) hostClose(*page_);
  if (host_done_) std::exchange(host_done_, nullptr)();
  shared_.reset();
  host_.reset();
  if (b_) CloseGracefully(*b_, l_.get());
  if (l_) l_->Kill();
  l_.reset();
  b_.reset();
  page_.reset();
  slug_.clear();
}

base::Result<cdp::Page> Assistant::ensure(const PhaseFunc& phase) {
  bool dead = false;
  {
    std::unique_lock lk(mu_);
    if (closed_) return base::Fail(errShutDown());
    if (page_) {
      auto b = browserLocked();
      if (b && !windowGone(*b, page_->TargetID())) return *page_;
    }
    if (!opts_.Browser) {
      if (auto h = hostFor(opts_.UserDataDir)) {
        stopLocked();
        lk.unlock();
        return ensureHosted(h, phase);
      }
      dead = !b_ || browserGone(*b_);
      if (dead) stopLocked();
    }
  }
  if (dead) {
    if (phase) phase("launching", "");
    base::Context ctx;
    {
      std::lock_guard g(mu_);
      ctx = ctx_;
    }
    TRY_ASSIGN(Launched started, assistLaunch()(ctx, opts_.UserDataDir));
    std::lock_guard g(mu_);
    if (closed_) {
      CloseGracefully(started.b, started.l.get());
      started.l->Kill();
      return base::Fail(errShutDown());
    }
    l_ = started.l;
    b_ = started.b;
    slug_.clear();
  }
  std::lock_guard g(mu_);
  if (closed_) return base::Fail(errShutDown());
  auto b = opts_.Browser ? opts_.Browser : b_;
  if (!b) return base::Fail(ErrWindowClosed);
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 15 * base::Second);
  auto page = b->NewPage(ctx);
  cancel();
  if (!page) return base::Fail(base::Wrap(page.error(), "open page"));
  page_ = *page;
  return *page;
}

base::Result<cdp::Page> Assistant::ensureHosted(std::shared_ptr<Host> host, const PhaseFunc& phase) {
  if (phase) phase("launching", "");
  base::Context ctx;
  {
    std::lock_guard g(mu_);
    ctx = ctx_;
  }
  TRY_ASSIGN(Borrowed borrowed, host->Browser(ctx));
  auto page = newReadPage(borrowed.browser, true, false);
  if (!page) {
    borrowed.done();
    return base::Fail(page.error());
  }
  std::unique_lock lk(mu_);
  if (closed_) {
    lk.unlock();
    hostClose(*page);
    borrowed.done();
    return base::Fail(errShutDown());
  }
  shared_ = borrowed.browser;
  host_done_ = borrowed.done;
  page_ = *page;
  host_ = host;
  host_hide_ = host->Show(*page, "view");
  return *page;
}

void Assistant::setKind(const cdp::Page& page, const std::string& kind) {
  std::shared_ptr<Host> h;
  {
    std::lock_guard g(mu_);
    h = host_;
  }
  if (h) h->SetKind(page, kind);
}

base::Status Assistant::navigate(const cdp::Page& page, const std::string& address, const base::Context& step) {
  // The load is waited for at most 30 s; a page still loading then is no error.
  auto [ctx, cancel] = base::WithTimeout(step, 30 * base::Second);
  auto st = page.Navigate(ctx, address);
  bool timed_out = ctx.Done();
  cancel();
  if (st) return base::Ok();
  TRY(step.Err());
  if (gone()) return base::Fail(ErrWindowClosed);
  if (timed_out && !base::Is(st.error(), cdp::ErrNavigation)) return base::Ok();
  return base::Fail(base::Errorf("open %s: %w", address, st.error()));
}

base::Result<json::Value> Assistant::eval(const cdp::Page& page, const std::string& script,
                                          const std::vector<json::Value>& args) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 3 * base::Second);
  auto r = page.CallFunction(ctx, script, args);
  cancel();
  return r;
}

std::pair<parsedURL, bool> Assistant::ours(std::string_view address) const {
  return onSite(opts_.Base, base_, address);
}

std::string Assistant::slugOf(std::string_view address) const {
  auto [u, ok] = ours(address);
  if (!ok) return {};
  auto parts = base::Split(base::Trim(u.path, "/"), "/");
  if (parts.size() >= 2 && parts[0] == "in" && !parts[1].empty()) return parts[1];
  return {};
}

std::vector<std::string> Assistant::siteHosts() const {
  if (!opts_.Base.empty()) {
    auto b = base::url::Parse(base_);
    if (b) return {base::ToLower(b->Hostname())};
    return {};
  }
  return {Domain()};
}

bool Assistant::isLogin(std::string_view address, std::string_view title) const {
  auto [u, ok] = ours(address);
  if (!ok) return false;
  for (const auto* list : {&signedOutPaths(), &checkpointPaths()}) {
    for (const auto& p : *list) {
      if (u.path.starts_with(p)) return true;
    }
  }
  return IsLoginTitle(title);
}

bool Assistant::isRestricted(std::string_view address) const {
  auto [u, ok] = ours(address);
  return ok && isRestrictedPath(u.path);
}

bool Assistant::pickerShown(const cdp::Page& page) {
  auto r = eval(page, "function(sels) { return sels.some((s) => { try { return !!document.querySelector(s); } catch (e) { return false; } }); }",
                {json::Value::array({"#rememberme-div"})});
  return r && r->is_boolean() && r->get<bool>();
}

bool Assistant::urlHasProfile(std::string_view address, const std::string& slug) const {
  if (slug.empty()) return false;
  auto [u, ok] = ours(address);
  if (!ok) return false;
  std::string own = slugOf(address);
  if (!own.empty()) return base::EqualFold(own, slug);
  auto q = base::url::ParseQuery(u.raw_query);
  if (!q) {
    // A malformed pair elsewhere in the query does not hide the name.
    base::url::Values v;
    (void)base::url::ParseQueryInto(u.raw_query, v);
    auto it = v.map().find("vanityName");
    return it != v.map().end() && !it->second.empty() && base::EqualFold(it->second[0], slug);
  }
  auto it = q->map().find("vanityName");
  return it != q->map().end() && !it->second.empty() && base::EqualFold(it->second[0], slug);
}

base::Result<Assistant::signInResult> Assistant::signIn(const base::Context& ctx, const cdp::Page& page,
                                                        const PhaseFunc& phase) {
  {
    std::lock_guard g(mu_);
    if (!slug_.empty()) return signInResult{slug_, std::nullopt};
  }
  auto me = base_ + "/in/me/";
  if (auto st = navigate(page, me, ctx); !st) {
    if (base::Is(st.error(), ErrWindowClosed)) return signInResult{"", Outcome{.Kind = "window_closed"}};
    return base::Fail(st.error());
  }
  auto deadline = std::chrono::steady_clock::now() + opts_.LoginTimeout.ToChrono();
  bool waiting = false;
  cdp::Browser browser(page.conn());
  for (;;) {
    TRY(ctx.Err());
    auto [ictx, cancel] = base::WithTimeout(ctx, 2 * base::Second);
    auto info = browser.GetTargetInfo(ictx, page.TargetID());
    cancel();
    if (!info) {
      TRY(ctx.Err());
      if (gone()) return signInResult{"", Outcome{.Kind = "window_closed"}};
    } else {
      std::string slug = slugOf(info->URL);
      if (!slug.empty() && slug != "me") {
        std::lock_guard g(mu_);
        slug_ = slug;
        return signInResult{slug, std::nullopt};
      }
      if (isRestricted(info->URL)) {
        return signInResult{"", Outcome{.Kind = "blocked", .Block = "restricted", .Detail = scrubPath(info->URL)}};
      }
      if (isLogin(info->URL, info->Title) || pickerShown(page)) {
        if (!waiting && phase) phase("waiting_for_login", "");
        if (!waiting) setKind(page, "sign_in");
        waiting = true;
      } else if (waiting) {
        std::string addr = info->URL;
        if (addr.starts_with(base_)) addr = SiteURL() + addr.substr(base_.size());
        if (IsFeedURL(addr)) {
          if (auto st = navigate(page, me, ctx); !st && !base::Is(st.error(), ErrWindowClosed)) {
            return base::Fail(st.error());
          }
        }
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return base::Fail(i18n::Errorf("timed out waiting for LinkedIn login", "o tempo para entrar no LinkedIn acabou"));
    }
    TRY(sleep(ctx, opts_.Poll));
  }
}

}  // namespace kestrova::linkedin
