// Popup windows a tab's page opens (a Google sign-in, say): adopted up to
// three per tab, the newest shown and worked in the tab's place, closed on
// request, and described to the interface.
#include "base/text.h"
#include "base/url.h"
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

namespace {

constexpr base::Duration kSetup = 6 * base::Second;
constexpr size_t kMaxPopups = 3;
constexpr std::string_view kGoogleSignIn = "accounts.google.com";

const std::vector<std::string> kTargetEvents = {
    "Target.targetCreated", "Target.targetInfoChanged", "Target.targetDestroyed"};
const std::vector<std::string> kPopupEvents = {
    "Page.screencastFrame", "Page.frameNavigated", "Page.javascriptDialogOpening"};

struct popupEvent {
  std::string T = "popup";
  bool Open = false;
  std::string Host;
  std::string Title;
  int64_t Count = 0;
  bool Rejected = false;
  bool SignIn = false;
};
KESTROVA_JSON(popupEvent, M("t", &Self::T), M("open", &Self::Open), M("host", &Self::Host),
              M("title", &Self::Title), M("count", &Self::Count), M("rejected", &Self::Rejected),
              M("signIn", &Self::SignIn))

std::string lowerHost(const base::url::URL& u) { return base::ToLower(u.Hostname()); }

// Whether the target is the tab's own page or one of its adopted popups
// (tabMu held).
bool ownsLocked(const view& t, const std::string& target_id) {
  if (!t.page) return false;
  if (t.page->TargetID() == target_id) return true;
  for (const auto& p : t.popups) {
    if (p->id == target_id) return true;
  }
  return false;
}

void syncTopLocked(view& t) {
  t.top.store(t.popups.empty() ? nullptr : t.popups.back().get());
  t.popupUp.store(!t.popups.empty());
}

popupEvent popupEventLocked(const view& t) {
  popupEvent ev;
  ev.Count = static_cast<int64_t>(t.popups.size());
  if (t.popups.empty()) return ev;
  const auto& p = *t.popups.back();
  ev.Open = true;
  ev.Host = popupHost(p.url);
  ev.Title = p.title;
  ev.Rejected = GoogleRejected(p.url, p.title);
  ev.SignIn = GoogleCredentials(p.url);
  return ev;
}

// The surface changed to the tab's top page (tabMu held): the old picture
// and boxes go, the other pages stop streaming, and an active tab streams
// the new surface.
void showSurfaceLocked(view& t) {
  bool is_active = false;
  {
    std::lock_guard<std::mutex> g(t.mu);
    t.last.reset();
    t.rects.clear();
    t.selectRef.clear();
    t.fileRef.clear();
    t.thumbDirty = t.h->now();
    is_active = t.activeLocked() && !t.h->closed;
    if (is_active) t.sendAnyLocked(rectsMsg{});
  }
  auto surface = t.topPageLocked();
  base::Context surface_ctx = t.popups.empty() ? t.pageCtx : t.popups.back()->ctx;
  auto stop = [](const cdp::Page& p, const base::Context& pctx) {
    if (pctx.Done()) return;
    auto [ctx, c] = base::WithTimeout(pctx, kCall);
    (void)p.StopScreencast(ctx);  // none may be running
    c();
  };
  auto is_surface = [&](const cdp::Page& p) {
    return surface && p.ID() == surface->ID() && p.TargetID() == surface->TargetID();
  };
  if (t.page && !is_surface(*t.page)) stop(*t.page, t.pageCtx);
  for (const auto& p : t.popups) {
    if (!is_surface(p->page)) stop(p->page, p->ctx);
  }
  if (!is_active || !surface || surface_ctx.Done()) return;
  stop(*surface, surface_ctx);
  {
    auto [ctx, c] = base::WithTimeout(surface_ctx, kCall);
    auto s = t.size(ctx, *surface);
    c();
    if (!s) return;
  }
  t.captureFrame(*surface);
  auto [ctx, c] = base::WithTimeout(surface_ctx, kCall);
  auto s = t.startCast(ctx, *surface);
  c();
  if (!s) t.report("start the screencast of a window");
}

void popupListen(std::shared_ptr<view> t, popup* pp, cdp::Page page, base::Context ctx,
                 std::shared_ptr<cdp::Subscription> sub) {
  for (;;) {
    auto e = sub->Next(ctx);
    if (!e) return;
    if (e->Method == "Page.screencastFrame") {
      auto f = cdp::DecodeScreencastFrame(*e);
      if (!f) continue;
      if (t->top.load() == pp) t->frame(*f);
      auto [actx, c] = base::WithTimeout(ctx, kCall);
      (void)page.AckScreencastFrame(actx, f->SessionID);  // a closed window sends no more
      c();
    } else if (e->Method == "Page.frameNavigated") {
      const auto& fr = cdp::Member(e->Params, "frame");
      if (!fr.is_object() || fr.contains("parentId")) continue;
      {
        std::lock_guard<std::mutex> g(t->mu);
        t->thumbDirty = t->h->now();
      }
      t->h->tasks.spawn([t, page] { t->recast(page); });
    } else if (e->Method == "Page.javascriptDialogOpening") {
      auto [dctx, c] = base::WithTimeout(ctx, kCall);
      (void)page.HandleDialog(dctx, false);  // a dialog already gone needs no answer
      c();
    }
  }
}

void openPopup(const std::shared_ptr<view>& t, const base::Context& attach_ctx,
               const cdp::TargetInfo& info, const cdp::Browser& browser) {
  auto [pctx, pcancel] = base::WithCancel(attach_ctx);
  auto [sctx, scancel] = base::WithTimeout(pctx, kSetup);
  auto give_up = [&] {
    scancel();
    pcancel();
  };
  auto attached = browser.Attach(sctx, info.TargetID);
  if (!attached) return give_up();
  cdp::Page page = *attached;
  std::shared_ptr<cdp::Subscription> sub = page.Subscribe(kPopupEvents);
  if (!sub || !page.SetFocusEmulation(sctx, true)) return give_up();
  std::string ua;
  {
    std::lock_guard<std::mutex> tg(t->tabMu);
    ua = t->ua;
  }
  if (!ua.empty()) (void)page.SetUserAgent(sctx, ua);  // the window keeps the browser's own agent then
  (void)page.Enable(sctx);  // without page events a navigation only shows at the next frame
  auto pp = std::make_shared<popup>();
  pp->id = info.TargetID;
  pp->page = page;
  pp->ctx = pctx;
  pp->cancel = pcancel;
  pp->url = info.URL;
  pp->title = info.Title;
  if (auto w = browser.WindowForTarget(sctx, info.TargetID)) pp->window = *w;
  t->h->tasks.spawn([t, raw = pp.get(), page, pctx, sub] { popupListen(t, raw, page, pctx, sub); });
  {
    std::lock_guard<std::mutex> tg(t->tabMu);
    bool dup = false;
    for (const auto& p : t->popups) dup = dup || p->id == info.TargetID;
    if (!t->page || attach_ctx.Done() || t->popups.size() >= kMaxPopups ||
        !ownsLocked(*t, info.OpenerID) || dup) {
      return give_up();
    }
    if (auto fresh = browser.GetTargetInfo(sctx, info.TargetID)) {
      pp->url = fresh->URL;
      pp->title = fresh->Title;
    }
    t->popups.push_back(pp);
    syncTopLocked(*t);
    showSurfaceLocked(*t);
  }
  scancel();
  t->emitPopup();
}

void popupCreated(const std::shared_ptr<view>& t, const base::Context& attach_ctx,
                  const cdp::TargetInfo& info, const cdp::Browser& browser) {
  if (info.Type != "page" || info.OpenerID.empty() || attach_ctx.Done()) return;
  {
    std::lock_guard<std::mutex> tg(t->tabMu);
    if (!ownsLocked(*t, info.OpenerID)) return;
    if (t->popups.size() >= kMaxPopups) {
      auto [ctx, c] = base::WithTimeout(base::Background(), kCall);
      (void)browser.CloseTarget(ctx, info.TargetID);  // a window that closed itself needs nothing
      c();
      return;
    }
  }
  openPopup(t, attach_ctx, info, browser);
}

void popupChanged(const std::shared_ptr<view>& t, const cdp::TargetInfo& info) {
  {
    std::lock_guard<std::mutex> tg(t->tabMu);
    popup* found = nullptr;
    for (const auto& p : t->popups) {
      if (p->id == info.TargetID) found = p.get();
    }
    if (!found || (found->url == info.URL && found->title == info.Title)) return;
    found->url = info.URL;
    found->title = info.Title;
  }
  t->emitPopup();
}

void popupDestroyed(const std::shared_ptr<view>& t, const std::string& target_id) {
  {
    std::lock_guard<std::mutex> tg(t->tabMu);
    auto it = std::find_if(t->popups.begin(), t->popups.end(),
                           [&](const auto& p) { return p->id == target_id; });
    if (it == t->popups.end()) return;
    bool newest = std::next(it) == t->popups.end();
    auto gone = *it;
    t->popups.erase(it);
    if (gone->cancel) gone->cancel();
    syncTopLocked(*t);
    if (newest) showSurfaceLocked(*t);
  }
  t->emitPopup();
}

}  // namespace

std::string popupHost(const std::string& address) {
  auto u = base::url::Parse(address);
  if (!u || (u->Scheme != "http" && u->Scheme != "https")) return "";
  return u->Hostname();
}

bool GoogleRejected(const std::string& address, const std::string& title) {
  auto u = base::url::Parse(address);
  if (!u || lowerHost(*u) != kGoogleSignIn) return false;
  if (u->Path.find("/signin/rejected") != std::string::npos) return true;
  std::string t = base::ToLower(title);
  return t.find("couldn't sign you in") != std::string::npos ||
         t.find("não foi possível fazer login") != std::string::npos;
}

bool GoogleCredentials(const std::string& address) {
  auto u = base::url::Parse(address);
  if (!u || lowerHost(*u) != kGoogleSignIn) return false;
  std::string path = base::ToLower(u->Path);
  for (std::string_view part : {"/identifier", "/challenge", "/servicelogin", "/addsession"}) {
    if (path.find(part) != std::string::npos) return true;
  }
  return false;
}

void view::watchPopups(const base::Context& attach_ctx, const cdp::Page& p) {
  cdp::Browser browser(p.conn());
  std::shared_ptr<cdp::Subscription> sub = browser.Subscribe(kTargetEvents);
  if (!sub) return;
  {
    auto [ctx, c] = base::WithTimeout(attach_ctx, kCall);
    (void)browser.SetDiscoverTargets(ctx, true);  // without discovery no window is adopted
    c();
  }
  auto self = shared_from_this();
  h->tasks.spawn([self, attach_ctx, sub, browser] {
    for (;;) {
      auto e = sub->Next(attach_ctx);
      if (!e) return;
      if (e->Method == "Target.targetDestroyed") {
        auto id = cdp::GetString(e->Params, "targetId");
        if (id) self->h->tasks.spawn([self, id = *id] { popupDestroyed(self, id); });
        continue;
      }
      auto info = cdp::Decode<cdp::TargetInfo>(cdp::Member(e->Params, "targetInfo"));
      if (!info) continue;
      if (e->Method == "Target.targetCreated") {
        self->h->tasks.spawn([self, attach_ctx, info = *info, browser] {
          popupCreated(self, attach_ctx, info, browser);
        });
      } else {
        self->h->tasks.spawn([self, info = *info] { popupChanged(self, info); });
      }
    }
  });
}

void view::dropPopupsLocked() {
  for (auto& p : popups) {
    if (p->cancel) p->cancel();
  }
  popups.clear();
  top.store(nullptr);
  popupUp.store(false);
}

void view::closePopup() {
  std::string id;
  std::shared_ptr<cdp::Conn> conn;
  {
    std::lock_guard<std::mutex> tg(tabMu);
    if (popups.empty() || !page) return;
    id = popups.back()->id;
    conn = page->conn();
  }
  {
    auto [ctx, c] = base::WithTimeout(base::Background(), kCall);
    (void)cdp::Browser(conn).CloseTarget(ctx, id);  // the window may be gone already
    c();
  }
  auto self = shared_from_this();
  h->tasks.spawn([self, id] {
    // Whether or not the browser reported the window's end by then.
    (void)base::SleepFor(self->h->stop, 2 * base::Second);
    popupDestroyed(self, id);
  });
}

void view::emitPopup() {
  popupEvent ev;
  {
    std::lock_guard<std::mutex> tg(tabMu);
    ev = popupEventLocked(*this);
  }
  std::lock_guard<std::mutex> g(mu);
  popupHost = ev.Host;
  if (h->closed) return;
  sendAnyLocked(ev);
  h->emitTabsLocked();
}

void Manager::CloseWindow(const std::string& job_id) {
  auto h = current();
  if (!h) return;
  if (auto t = h->tab(job_id)) t->closePopup();
}

bool Manager::HasWindow(const std::string& job_id) const {
  auto h = current();
  if (!h) return false;
  auto t = h->tab(job_id);
  return t && t->popupUp.load();
}

}  // namespace kestrova::livebrowser
