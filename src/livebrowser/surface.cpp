// The picture of a tab: attaching a page, sizing it to the surface, the
// active tab's screencast paced to 30 frames a second, a still picture on
// activation, and the page's navigations and dialogs.
#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/text.h"
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

namespace {

// The pace of the screencast: one frame per 1/30 s.
constexpr base::Duration kFrameGap = base::Duration(33333333);

const std::vector<std::string> kPageEvents = {
    "Page.screencastFrame", "Page.frameNavigated", "Page.fileChooserOpened",
    "Runtime.bindingCalled", "Page.javascriptDialogOpening",
};

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

bool samePage(const cdp::Page& a, const cdp::Page& b) {
  return a.ID() == b.ID() && a.TargetID() == b.TargetID();
}

}  // namespace

std::optional<cdp::Page> view::topPageLocked() const {
  if (!popups.empty()) return popups.back()->page;
  return page;
}

bool view::isTopLocked(const cdp::Page& p) const {
  auto t = topPageLocked();
  return t && samePage(*t, p);
}

namespace {

// The context a page of the tab lives under (its own or its popup's);
// nullopt when the page is not the tab's.
std::optional<base::Context> contextOf(const view& t, const cdp::Page& p) {
  if (t.page && samePage(*t.page, p)) return t.pageCtx;
  for (const auto& pp : t.popups) {
    if (samePage(pp->page, p)) return pp->ctx;
  }
  return std::nullopt;
}

// How much the browser window adds around the page, each 0 to 400.
std::pair<int64_t, int64_t> windowFrame(const base::Context& ctx, const cdp::Page& page) {
  (void)page.ClearDeviceMetrics(ctx);  // the script below measures the window itself
  auto v = page.Evaluate(ctx, "(() => [outerWidth - innerWidth, outerHeight - innerHeight])()");
  if (!v || !v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number()) {
    return {0, 0};
  }
  auto clamp = [](const base::json::Value& n) {
    double d = n.get<double>();
    if (!std::isfinite(d)) return int64_t{0};
    return static_cast<int64_t>(std::clamp(d, 0.0, 400.0));
  };
  return {clamp((*v)[0]), clamp((*v)[1])};
}

}  // namespace

base::Status view::attach(const cdp::Page& p) {
  std::lock_guard<std::mutex> tg(tabMu);
  {
    std::lock_guard<std::mutex> g(mu);
    if (h->closed) return base::Fail(ErrNoSession);
  }
  detach();
  auto [ctx, cancel_fn] = base::WithCancel(h->stop);
  page = p;
  pageCtx = ctx;
  cancel = cancel_fn;
  // Subscribed first, so that no event of the set-up is missed.
  std::shared_ptr<cdp::Subscription> sub = p.Subscribe(kPageEvents);
  auto fail = [&](base::Error err) -> base::Status {
    detach();
    return base::Fail(std::move(err));
  };
  {
    auto [lctx, lcancel] = base::WithTimeout(ctx, kCall);
    if (auto s = p.SetFocusEmulation(lctx, true); !s) {
      lcancel();
      return fail(s.error());
    }
    cdp::Browser browser(p.conn());
    if (auto v = browser.GetVersion(lctx); v && v->UserAgent.find("HeadlessChrome") != std::string::npos) {
      ua = replaceAll(v->UserAgent, "HeadlessChrome", "Chrome");
      (void)p.SetUserAgent(lctx, ua);  // a page keeps its own agent then
      if (auto w = browser.WindowForTarget(lctx, p.TargetID())) window = *w;
      auto [fw, fh] = windowFrame(lctx, p);
      frameW = fw;
      frameH = fh;
    }
    if (auto s = p.SetInterceptFileChooser(lctx, true); !s) {
      lcancel();
      return fail(s.error());
    }
    (void)p.AddBinding(lctx, "__ztSendIntent");  // without it no send intent arrives
    // Navigations and dialogs are page events: the domain must report them.
    (void)p.Enable(lctx);  // the engine's pages have it on already
    lcancel();
  }
  if (!sub) return fail(ErrNoSession);
  auto self = shared_from_this();
  h->tasks.spawn([self, ctx, p, sub, c = cancel_fn] {
    self->handleEvents(ctx, p, sub);
    // The page ended (closed or crashed) or was detached: its work stops.
    c();
  });
  {
    auto [sctx, scancel] = base::WithTimeout(ctx, kCall);
    auto s = size(sctx, p);
    scancel();
    if (!s) return fail(s.error());
  }
  bool is_active = false;
  {
    std::lock_guard<std::mutex> g(mu);
    attached = true;
    thumbDirty = h->now();
    is_active = activeLocked();
  }
  if (is_active) {
    auto [sctx, scancel] = base::WithTimeout(ctx, kCall);
    auto s = startCast(sctx, p);
    scancel();
    if (!s) return fail(s.error());
  }
  {
    auto [ictx, icancel] = base::WithTimeout(ctx, kCall);
    auto info = cdp::Browser(p.conn()).GetTargetInfo(ictx, p.TargetID());
    icancel();
    if (info) location(info->URL);
  }
  h->tasks.spawn([self, ctx, p] { self->trackRects(ctx, p); });
  watchPopups(ctx, p);
  return base::Ok();
}

void view::detach() {
  if (!page) return;
  if (cancel) cancel();
  dropPopupsLocked();
  {
    // On a context of its own: the tab's was just cancelled.
    auto [ctx, c] = base::WithTimeout(base::Background(), kCall);
    (void)page->StopScreencast(ctx);  // the page may be gone; nothing to undo then
    (void)page->SetInterceptFileChooser(ctx, false);
    (void)page->SetFocusEmulation(ctx, false);
    c();
  }
  page.reset();
  cancel = nullptr;
  window.reset();
  frameW = 0;
  frameH = 0;
  ua.clear();
  {
    std::lock_guard<std::mutex> g(mu);
    last.reset();
    rects.clear();
    attached = false;
    selectRef.clear();
    fileRef.clear();
  }
  std::lock_guard<std::mutex> ig(intentMu);
  intentArmed = false;
}

void view::handleEvents(base::Context ctx, cdp::Page p, std::shared_ptr<cdp::Subscription> sub) {
  for (;;) {
    auto e = sub->Next(ctx);
    if (!e) return;
    if (e->Method == "Page.screencastFrame") {
      auto f = cdp::DecodeScreencastFrame(*e);
      if (!f) continue;
      if (top.load() == nullptr) frame(*f);
      auto [actx, acancel] = base::WithTimeout(ctx, kCall);
      (void)p.AckScreencastFrame(actx, f->SessionID);  // a page that went away sends no more
      acancel();
    } else if (e->Method == "Page.frameNavigated") {
      const auto& fr = cdp::Member(e->Params, "frame");
      if (!fr.is_object() || fr.contains("parentId")) continue;
      {
        std::lock_guard<std::mutex> g(mu);
        selectRef.clear();
        fileRef.clear();
        thumbDirty = h->now();
      }
      updateRects({});
      if (auto u = cdp::GetString(fr, "url")) location(*u);
      auto self = shared_from_this();
      h->tasks.spawn([self, p] { self->recast(p); });
      h->tasks.spawn([self, p] { self->readFavicon(p); });
    } else if (e->Method == "Page.fileChooserOpened") {
      auto node = cdp::GetInt(e->Params, "backendNodeId");
      fileChooser(p, node ? *node : 0);
    } else if (e->Method == "Runtime.bindingCalled") {
      auto self = shared_from_this();
      h->tasks.spawn([self, p, ev = *e] { self->onBinding(p, ev); });
    } else if (e->Method == "Page.javascriptDialogOpening") {
      auto [dctx, dcancel] = base::WithTimeout(ctx, kCall);
      (void)p.HandleDialog(dctx, false);  // a dialog already gone needs no answer
      dcancel();
    }
  }
}

base::Status view::size(const base::Context& ctx, const cdp::Page& p) {
  int64_t w, hgt;
  double ratio;
  {
    std::lock_guard<std::mutex> g(mu);
    w = h->width;
    hgt = h->height;
    ratio = h->dpr;
  }
  std::optional<int64_t> win;
  if (page && samePage(*page, p)) {
    win = window;
  } else {
    for (const auto& pp : popups) {
      if (samePage(pp->page, p) && pp->window != 0) win = pp->window;
    }
  }
  if (win) {
    cdp::WindowBounds b;
    b.Width = w + frameW;
    b.Height = hgt + frameH;
    (void)cdp::Browser(p.conn()).SetWindowBounds(ctx, *win, b);  // the metrics below decide the page's size
  }
  cdp::DeviceMetrics m;
  m.Width = w;
  m.Height = hgt;
  m.DeviceScaleFactor = ratio;
  m.Mobile = false;
  m.ScreenWidth = std::max<int64_t>(w, 1920);
  m.ScreenHeight = std::max<int64_t>(hgt, 1080);
  return p.SetDeviceMetrics(ctx, m);
}

base::Status view::startCast(const base::Context& ctx, const cdp::Page& p) {
  cdp::ScreencastOptions o;
  {
    std::lock_guard<std::mutex> g(mu);
    o.MaxWidth = static_cast<int64_t>(static_cast<double>(h->width) * h->dpr);
    o.MaxHeight = static_cast<int64_t>(static_cast<double>(h->height) * h->dpr);
  }
  o.Format = "jpeg";
  o.Quality = 85;
  return p.StartScreencast(ctx, o);
}

base::Status view::cast(const cdp::Page& p) {
  auto base_ctx = contextOf(*this, p).value_or(h->stop);
  {
    auto [ctx, c] = base::WithTimeout(base_ctx, kCall);
    (void)p.StopScreencast(ctx);  // none may be running
    c();
  }
  {
    auto [ctx, c] = base::WithTimeout(base_ctx, kCall);
    auto s = size(ctx, p);
    c();
    TRY(s);
  }
  auto [ctx, c] = base::WithTimeout(base_ctx, kCall);
  auto s = startCast(ctx, p);
  c();
  return s;
}

void view::recast(const cdp::Page& p) {
  std::lock_guard<std::mutex> tg(tabMu);
  auto pctx = contextOf(*this, p);
  if (!pctx || pctx->Done() || !isTopLocked(p)) return;
  bool is_active;
  {
    std::lock_guard<std::mutex> g(mu);
    is_active = activeLocked() && !h->closed;
  }
  base::Status s;
  if (is_active) {
    s = cast(p);
  } else {
    auto [ctx, c] = base::WithTimeout(*pctx, kCall);
    s = size(ctx, p);
    c();
  }
  if (!s && !pctx->Done() && opts.Logf) {
    opts.Logf(base::Sprintf("live browser: restart the screencast: %v", s.error()));
  }
}

void view::activate() {
  {
    std::lock_guard<std::mutex> g(mu);
    rects.clear();
    selectRef.clear();
    fileRef.clear();
  }
  auto p = topPageLocked();
  if (!p) return;
  auto pctx = contextOf(*this, *p);
  if (!pctx || pctx->Done()) return;
  {
    auto [ctx, c] = base::WithTimeout(*pctx, kCall);
    (void)p->StopScreencast(ctx);  // none may be running
    c();
  }
  {
    auto [ctx, c] = base::WithTimeout(*pctx, kCall);
    auto s = size(ctx, *p);
    c();
    if (!s) return;
  }
  captureFrame(*p);
  {
    auto [ctx, c] = base::WithTimeout(*pctx, kCall);
    auto s = startCast(ctx, *p);
    c();
    if (!s) report("start the screencast");
  }
  auto self = shared_from_this();
  cdp::Page own = page ? *page : *p;
  base::Context own_ctx = pageCtx;
  h->tasks.spawn([self, own, own_ctx] {
    if (self->popupUp.load()) {
      self->emitPopup();
    } else {
      self->measureRects(own_ctx, own, false);
    }
  });
}

void view::deactivate() {
  {
    std::lock_guard<std::mutex> g(mu);
    last.reset();
    rects.clear();
    selectRef.clear();
    fileRef.clear();
    thumbDirty = h->now().Add(-800 * base::Millisecond);
  }
  auto p = topPageLocked();
  if (!p) return;
  auto pctx = contextOf(*this, *p);
  if (!pctx || pctx->Done()) return;
  auto [ctx, c] = base::WithTimeout(*pctx, kCall);
  (void)p->StopScreencast(ctx);  // the page may have ended meanwhile
  c();
}

void view::frame(const cdp::ScreencastFrame& f) {
  base::Duration wait;
  {
    std::lock_guard<std::mutex> g(mu);
    wait = frameAt.IsZero() ? base::Duration(0) : kFrameGap - h->now().Sub(frameAt);
  }
  if (wait > base::Duration(0)) {
    (void)base::SleepFor(h->stop, wait);  // a closing hub drops the frame below
  }
  std::lock_guard<std::mutex> g(mu);
  if (h->closed || !activeLocked()) return;
  frameAt = h->now();
  frameMeta meta{
      .Tab = jobID,
      .Kind = "frame",
      .W = f.Metadata.DeviceWidth,
      .H = f.Metadata.DeviceHeight,
      .ScrollX = f.Metadata.ScrollOffsetX,
      .ScrollY = f.Metadata.ScrollOffsetY,
      .OffsetTop = f.Metadata.OffsetTop,
      .Scale = f.Metadata.PageScaleFactor,
      .TS = f.Metadata.Timestamp,
  };
  auto pkt = packet(meta, f.Data);
  if (!pkt) return;
  last = std::move(*pkt);
  h->writeLocked(true, *last);
}

void view::captureFrame(const cdp::Page& p) {
  auto pctx = contextOf(*this, p).value_or(h->stop);
  auto [ctx, c] = base::WithTimeout(pctx, kCall);
  cdp::ScreenshotOptions so;
  so.Format = "jpeg";
  so.Quality = 85;
  auto jpeg = p.Screenshot(ctx, so);
  if (!jpeg) {
    c();
    return;
  }
  frameMeta meta{.Tab = jobID, .Kind = "frame", .Scale = 1, .TS = wireSeconds(h->now())};
  auto lm = p.Call(ctx, "Page.getLayoutMetrics");
  c();
  const base::json::Value* vv = nullptr;
  if (lm) {
    const auto& v = cdp::Member(*lm, "cssVisualViewport");
    if (v.is_object()) vv = &v;
  }
  if (vv && cdp::GetNumber(*vv, "clientWidth") && cdp::GetNumber(*vv, "clientHeight")) {
    meta.W = *cdp::GetNumber(*vv, "clientWidth");
    meta.H = *cdp::GetNumber(*vv, "clientHeight");
    meta.ScrollX = cdp::GetNumber(*vv, "pageX").value_or(0);
    meta.ScrollY = cdp::GetNumber(*vv, "pageY").value_or(0);
  } else {
    std::lock_guard<std::mutex> g(mu);
    meta.W = static_cast<double>(h->width);
    meta.H = static_cast<double>(h->height);
  }
  auto pkt = packet(meta, *jpeg);
  if (!pkt) return;
  std::lock_guard<std::mutex> g(mu);
  if (h->closed || !activeLocked()) return;
  last = std::move(*pkt);
  h->writeLocked(true, *last);
}

}  // namespace kestrova::livebrowser
