// Thumbnails of the tabs that are not streamed, and each tab's site icon.
//
// One capture at most every half second across the hub: the tab the user
// peeks at first, then the one whose picture has been stale longest, then
// the oldest picture of a tab being filled. Icons are read once per host,
// through the page (so the browser's cache and the page's own network
// serve them), and kept only as small data addresses of a few image types.
#include <cmath>

#include "base/hash.h"
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

namespace {

constexpr base::Duration kThumbTick = 200 * base::Millisecond;
constexpr double kThumbWidth = 560;
constexpr size_t kMaxIcon = 49152;

// The icon named by the page (else /favicon.ico), fetched without
// credentials from the cache when there, as a data address; empty when it
// is not OK, not one of the image types or larger than 32 KiB.
constexpr const char* kFavicon = R"JS(async function () {
  const link = Array.from(document.querySelectorAll('link[rel]')).find(
    (l) => l.rel.split(/\s+/).some((w) => w.toLowerCase() === 'icon'));
  const href = link && link.href ? link.href : location.origin + '/favicon.ico';
  const res = await fetch(href, {credentials: 'omit', cache: 'force-cache'});
  if (!res.ok) return '';
  const type = (res.headers.get('content-type') || '').split(';')[0].trim().toLowerCase();
  if (!['image/png', 'image/x-icon', 'image/vnd.microsoft.icon', 'image/svg+xml', 'image/webp'].includes(type)) return '';
  const body = new Uint8Array(await res.arrayBuffer());
  if (body.length === 0 || body.length > 32768) return '';
  let bin = '';
  for (let i = 0; i < body.length; i += 0x8000) bin += String.fromCharCode.apply(null, body.subarray(i, i + 0x8000));
  return 'data:' + type + ';base64,' + btoa(bin);
})JS";

constexpr const char* kLoaded = R"JS(() => document.readyState === 'complete' ? true :
  new Promise((ok) => addEventListener('load', () => ok(true), {once: true})))JS";

bool iconAllowed(const std::string& icon) {
  if (icon.empty() || icon.size() > kMaxIcon) return false;
  for (std::string_view p : {"data:image/png;base64,", "data:image/x-icon;base64,",
                             "data:image/vnd.microsoft.icon;base64,", "data:image/svg+xml;base64,",
                             "data:image/webp;base64,"}) {
    if (icon.starts_with(p)) return true;
  }
  return false;
}

}  // namespace

std::pair<std::string, bool> pickThumb(base::Time now, const std::vector<thumbSlot>& slots,
                                       const std::string& peek, base::Time peek_at,
                                       base::Time last_capture) {
  if (!last_capture.IsZero() && now.Sub(last_capture) < 500 * base::Millisecond) return {"", false};
  auto candidate = [](const thumbSlot& s) {
    return !s.active && s.attached && s.phase != "popped_out" && s.phase != "closed";
  };
  auto older_than = [&](base::Time t, base::Duration d) { return t.IsZero() || now.Sub(t) > d; };
  constexpr base::Duration kSecondLess1 = base::Duration(999999999);
  constexpr base::Duration kDirtyAge = base::Duration(799999999);
  constexpr base::Duration kFillingAge = base::Duration(2999999999);
  if (!peek.empty() && !peek_at.IsZero() && now.Sub(peek_at) < 10 * base::Second) {
    for (const auto& s : slots) {
      if (s.id == peek && candidate(s) && older_than(s.last, kSecondLess1)) return {s.id, true};
    }
  }
  const thumbSlot* best = nullptr;
  for (const auto& s : slots) {
    if (!candidate(s) || s.dirtyAt.IsZero() || now.Sub(s.dirtyAt) <= kDirtyAge) continue;
    if (!best || s.dirtyAt.Sub(best->dirtyAt) < base::Duration(0)) best = &s;
  }
  if (best) return {best->id, true};
  for (const auto& s : slots) {
    if (!candidate(s) || s.phase != "filling" || !older_than(s.last, kFillingAge)) continue;
    if (!best) {
      best = &s;
    } else if (!best->last.IsZero() && (s.last.IsZero() || s.last.Sub(best->last) < base::Duration(0))) {
      best = &s;
    }
  }
  if (best) return {best->id, true};
  return {"", false};
}

void hub::thumbLoop() {
  while (base::SleepFor(stop, kThumbTick)) tickThumbs(now());
}

void hub::tickThumbs(base::Time at) {
  std::shared_ptr<view> t;
  std::string id;
  base::Time stale;
  {
    std::lock_guard<std::mutex> g(mu);
    if (closed || !connectedLocked()) return;
    std::vector<thumbSlot> slots;
    slots.reserve(order.size());
    for (const auto& oid : order) {
      auto it = tabs.find(oid);
      if (it == tabs.end()) continue;
      const view& v = *it->second;
      slots.push_back(thumbSlot{.id = oid, .active = oid == active, .attached = v.attached,
                                .phase = v.state.Phase, .last = v.thumbAt, .dirtyAt = v.thumbDirty});
    }
    auto [pick, found] = pickThumb(at, slots, peek, peekAt, lastCapture);
    if (!found) return;
    auto it = tabs.find(pick);
    if (it == tabs.end()) return;
    t = it->second;
    id = pick;
    lastCapture = at;
    stale = t->thumbDirty;
    t->thumbDirty = base::Time();
  }
  // A capture that fails (a slow page, a busy machine) leaves the tab
  // stale, so a later round takes its picture; otherwise it would keep
  // its old thumbnail for good.
  auto staleAgain = [&] {
    std::lock_guard<std::mutex> g(mu);
    auto it = tabs.find(id);
    if (!closed && it != tabs.end() && it->second == t && t->thumbDirty.IsZero()) {
      t->thumbDirty = stale.IsZero() ? at : stale;
    }
  };
  auto shot = capture(*t);
  if (!shot || shot->JPEG.empty()) return staleAgain();
  frameMeta meta{.Tab = id, .Kind = "thumb", .W = static_cast<double>(shot->Width),
                 .H = static_cast<double>(shot->Height), .Scale = 1, .TS = wireSeconds(at)};
  auto pkt = packet(meta, shot->JPEG);
  if (!pkt) return staleAgain();
  std::lock_guard<std::mutex> g(mu);
  if (closed) return;
  auto it = tabs.find(id);
  if (it == tabs.end() || it->second != t) return;
  t->thumb = *pkt;
  t->thumbAt = at;
  if (!t->activeLocked()) writeLocked(true, *pkt);
}

void hub::setPeek(const std::string& job_id) {
  std::lock_guard<std::mutex> g(mu);
  peek = job_id;
  peekAt = now();
}

base::Result<Thumb> view::captureThumb() {
  std::optional<cdp::Page> p;
  base::Context pctx;
  {
    std::lock_guard<std::mutex> tg(tabMu);
    p = topPageLocked();
    if (p) pctx = popups.empty() ? pageCtx : popups.back()->ctx;
  }
  if (!p) return base::Fail(ErrNoSession);
  auto [ctx, c] = base::WithTimeout(pctx, kCall);
  double cx = 0, cy = 0, cw = 0, ch = 0, dpr = 1;
  {
    std::lock_guard<std::mutex> g(mu);
    cw = static_cast<double>(h->width);
    ch = static_cast<double>(h->height);
    dpr = h->dpr;
  }
  if (auto lm = p->Call(ctx, "Page.getLayoutMetrics")) {
    const auto& vv = cdp::Member(*lm, "cssVisualViewport");
    auto w = vv.is_object() ? cdp::GetNumber(vv, "clientWidth") : base::Result<double>(0.0);
    if (w && *w > 0) {
      cx = cdp::GetNumber(vv, "pageX").value_or(0);
      cy = cdp::GetNumber(vv, "pageY").value_or(0);
      cw = *w;
      ch = cdp::GetNumber(vv, "clientHeight").value_or(ch);
    }
  }
  if (!(cw > 0) || !(ch > 0) || !(dpr > 0)) {
    c();
    return base::Fail(ErrNoSession);
  }
  double scale = kThumbWidth / (dpr * cw);
  auto r = p->Call(ctx, "Page.captureScreenshot",
                   {{"format", "jpeg"},
                    {"quality", 55},
                    {"clip", {{"x", cx}, {"y", cy}, {"width", cw}, {"height", ch}, {"scale", scale}}},
                    {"optimizeForSpeed", true}});
  c();
  if (!r) return base::Fail(r.error());
  TRY_ASSIGN(std::string data, cdp::GetString(*r, "data"));
  TRY_ASSIGN(std::string jpeg, base::Base64Decode(data));
  return Thumb{.JPEG = std::move(jpeg), .Width = static_cast<int64_t>(kThumbWidth),
               .Height = static_cast<int64_t>(std::trunc(kThumbWidth * ch / cw))};
}

void view::readFavicon(const cdp::Page& p) {
  std::string host;
  {
    std::lock_guard<std::mutex> g(mu);
    if (h->closed || state.Host.empty() || faviconHost == state.Host) return;
    host = state.Host;
  }
  base::Context pctx;
  {
    std::lock_guard<std::mutex> tg(tabMu);
    if (!page || page->TargetID() != p.TargetID()) return;
    pctx = pageCtx;
  }
  if (!p.Evaluate(pctx, std::string("(") + kLoaded + ")()")) return;
  auto [ctx, c] = base::WithTimeout(pctx, kCall);
  auto r = p.CallFunction(ctx, kFavicon);
  c();
  if (!r || !r->is_string()) return;  // the next navigation on this host tries again
  std::string icon = r->get<std::string>();
  if (!iconAllowed(icon)) icon.clear();
  std::lock_guard<std::mutex> g(mu);
  if (h->closed) return;
  faviconHost = host;
  if (icon != favicon) {
    favicon = std::move(icon);
    h->emitTabsLocked();
  }
}

}  // namespace kestrova::livebrowser
