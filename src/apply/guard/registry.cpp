#include "apply/guard/registry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

#include "apply/guard/guard.h"
#include "base/format.h"

namespace kestrova::apply {

namespace json = base::json;
using guardevents::member;
using guardevents::sharedWorker;
using guardevents::str;

// Lives for the whole process: the watchers it runs end with their browser
// connections, which may outlast every object that could own the registry.
guardRegistry& registry() {
  static guardRegistry* r = new guardRegistry();
  return *r;
}

namespace {

std::atomic<int64_t> workerGuardDelay{0};  // nanoseconds; tests only
std::atomic<bool> frameGuardsHold{false};  // tests only
std::atomic<int> frameGuardsWaiting{0};

// Joins the watchers whose browsers went away before the process ends.
struct watcherReaper {
  ~watcherReaper() { registry().watchers.Release(); }
} reaper;

}  // namespace

void delayWorkerGuardForTesting(base::Duration d) { workerGuardDelay.store(d.Nanoseconds()); }

void holdFrameGuardsForTesting(bool hold) { frameGuardsHold.store(hold); }

int frameGuardsWaitingForTesting() { return frameGuardsWaiting.load(); }

void waitWhileFrameGuardsHeld(const base::Context& ctx) {
  if (!frameGuardsHold.load()) return;
  ++frameGuardsWaiting;
  while (frameGuardsHold.load() && !ctx.Done()) (void)base::SleepFor(ctx, 10 * base::Millisecond);
  --frameGuardsWaiting;
}

void endGuards(const cdp::Conn* conn) {
  std::vector<std::shared_ptr<netGuard>> live;
  {
    guardRegistry& r = registry();
    std::lock_guard<std::mutex> rg(r.mu);
    for (auto& [id, w] : r.owners) {
      std::shared_ptr<netGuard> g = w.lock();
      if (g && g->browser().conn().get() == conn && std::find(live.begin(), live.end(), g) == live.end()) {
        live.push_back(std::move(g));
      }
    }
  }
  threadSet each;
  for (const std::shared_ptr<netGuard>& g : live) (void)each.Spawn([g] { g->closeForExit(); });
  each.Close();
}

// ------------------------------------------------- requests that outlive a target

namespace {

// What the registry knows of the frame of a request the browser's session
// paused.
struct frameOwner {
  std::shared_ptr<netGuard> owner;
  bool gone = false, retired = false;
  bool unsure = false;  // its session ended, and whether it went is not known yet
};

frameOwner ownerOf(const std::string& frame) {
  // Caller holds the registry's lock.
  guardRegistry& r = registry();
  frameOwner out;
  if (frame.empty()) return out;
  std::string host = frame;
  bool known = false;
  if (auto it = r.owners.find(frame); it != r.owners.end()) {
    out.owner = it->second.lock();
    known = true;
  } else if (auto f = r.frames.find(frame); f != r.frames.end()) {
    out.owner = f->second.lock();
    known = true;
  } else if (auto sf = r.subframes.find(frame); sf != r.subframes.end()) {
    out.owner = sf->second.first.lock();
    host = sf->second.second;
    known = true;
  }
  out.gone = r.gone.contains(frame) || r.gone.contains(host);
  out.unsure = r.unsure.contains(frame) || r.unsure.contains(host);
  // A frame whose guard has stopped or let go of it sends nothing more.
  out.retired = (known && !out.owner) || r.retiredLocked(frame) || r.retiredLocked(host);
  return out;
}

// How long a request of a frame whose session ended waits to learn whether
// the frame went with it; one still not known then is decided as gone.
constexpr auto kSettleWait = std::chrono::seconds(5);

}  // namespace

void outlived(const cdp::Browser& browser, const json::Value& params) {
  if (str(params, "requestId").empty()) return;
  auto decide = [](const cdp::Browser& browser, const json::Value& params, const frameOwner& f) {
    if (f.owner) {
      f.owner->decideOutlived(browser, params, f.gone || f.unsure);
    } else if (f.retired) {
      (void)browser.Send("Fetch.failRequest", {{"requestId", str(params, "requestId")}, {"errorReason", "BlockedByClient"}});
    } else {
      // No guard owns the frame: it is not held up.
      (void)browser.Send("Fetch.continueRequest", {{"requestId", str(params, "requestId")}});
    }
  };
  std::string frame = str(params, "frameId");
  frameOwner f;
  {
    guardRegistry& r = registry();
    std::lock_guard<std::mutex> rg(r.mu);
    f = ownerOf(frame);
  }
  if (f.owner && f.unsure) {
    // A frame whose own process it just left: gone, or moved into the
    // process of its page, where it goes on. The answer is a moment away;
    // the request waits for it on a thread of its own.
    bool waiting = registry().watchers.Spawn([browser, params, frame, decide] {
      guardRegistry& r = registry();
      frameOwner now;
      {
        std::unique_lock<std::mutex> rl(r.mu);
        auto deadline = std::chrono::steady_clock::now() + kSettleWait;
        while ((now = ownerOf(frame)).unsure && std::chrono::steady_clock::now() < deadline) {
          r.frameSettled.wait_until(rl, deadline);
        }
      }
      decide(browser, params, now);
    });
    if (waiting) return;
  }
  decide(browser, params, f);
}

void targetGone(const std::string& target) {
  if (target.empty()) return;
  std::shared_ptr<netGuard> owner;
  std::optional<guardRegistry::frameTarget> frame;
  {
    guardRegistry& r = registry();
    std::lock_guard<std::mutex> rg(r.mu);
    // Only a guarded target's going is kept (what its frames still ask for
    // then is their leaving): the browser's other targets come and go
    // untracked.
    if (auto it = r.owners.find(target); it != r.owners.end()) {
      owner = it->second.lock();
      r.gone.insert(target);
    } else if (auto f = r.frames.find(target); f != r.frames.end()) {
      owner = f->second.lock();
      auto h = r.frameHosts.find(target);
      if (h != r.frameHosts.end() && owner) {
        // A frame's session also ends when the frame moves into its page's
        // process: that is settled before the frame counts as gone.
        frame = std::move(h->second);
        r.frameHosts.erase(h);
        r.unsure.insert(target);
      } else {
        r.gone.insert(target);
      }
    }
    if (r.retiredLocked(target)) r.pageGoneLocked(target);
    r.pruneLocked();
  }
  if (frame) {
    if (!owner->settleFrame(frame->host, target, frame->session)) {
      guardRegistry& r = registry();
      {
        std::lock_guard<std::mutex> rg(r.mu);
        r.unsure.erase(target);
        r.gone.insert(target);
      }
      r.frameSettled.notify_all();
    }
    return;
  }
  if (!owner || owner->tab_.TargetID() != target) return;
  std::function<void()> cb;
  {
    std::lock_guard<std::mutex> g(owner->mu_);
    // The engine seals every tab it closes.
    if (owner->sealed_ || owner->ending_) return;
    cb = std::exchange(owner->tabGone_, nullptr);
  }
  if (cb) (void)registry().watchers.Spawn(std::move(cb));
}

// ---------------------------------------------------------------- retired guards

namespace {

std::atomic<int64_t> retiredLinger{kRetiredLinger.Nanoseconds()};


}  // namespace

void retiredLingerForTesting(base::Duration d) { retiredLinger.store(d.Nanoseconds()); }

void guardRegistry::retireLocked(const std::vector<std::string>& ids, const std::vector<std::string>& pages,
                                 const cdp::Conn* conn) {
  retiredGuard g;
  g.conn = conn;
  for (const std::string& p : pages) {
    if (!gone.contains(p)) g.pagesLeft.insert(p);
  }
  for (const std::string& id : ids) {
    if (std::find(g.ids.begin(), g.ids.end(), id) != g.ids.end()) continue;
    g.ids.push_back(id);
    ++retired[id];
    gone.erase(id);
  }
  if (g.pagesLeft.empty()) g.allGone = std::chrono::steady_clock::now();
  retiredGuards.push_back(std::move(g));
  pruneLocked();
}

void guardRegistry::pageGoneLocked(const std::string& page, const cdp::Conn* conn) {
  for (retiredGuard& g : retiredGuards) {
    if (page.empty() ? g.conn != conn : !g.pagesLeft.erase(page)) continue;
    if (page.empty()) g.pagesLeft.clear();
    if (g.pagesLeft.empty() && !g.allGone) g.allGone = std::chrono::steady_clock::now();
  }
}

void guardRegistry::pruneLocked() {
  auto now = std::chrono::steady_clock::now();
  auto linger = std::chrono::nanoseconds(retiredLinger.load());
  std::erase_if(retiredGuards, [&](const retiredGuard& g) {
    if (!g.allGone || *g.allGone + linger > now) return false;
    for (const std::string& id : g.ids) {
      if (auto it = retired.find(id); it != retired.end() && --it->second <= 0) retired.erase(it);
    }
    return true;
  });
}

registrySizes registrySizesForTesting() {
  guardRegistry& r = registry();
  std::lock_guard<std::mutex> rg(r.mu);
  r.pruneLocked();
  return {r.owners.size(), r.frames.size(), r.subframes.size(), r.gone.size(), r.frameHosts.size(),
          r.unsure.size(), r.retired.size(), r.retiredGuards.size(), r.workerSessions.size(),
          r.workerIntercepts.size(), r.scriptsHeld.size()};
}

// ---------------------------------------------------------------- new windows

void held(const cdp::Browser& browser, const json::Value& params) {
  const json::Value& info = member(params, "targetInfo");
  std::string sid = str(params, "sessionId");
  std::string tid = str(info, "targetId");
  std::string type = str(info, "type");
  std::string opener = str(info, "openerId");
  std::string openerFrame = str(info, "openerFrameId");
  cdp::Session s(browser.conn(), sid, tid);
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 10 * base::Second);
  auto resume = [&] { (void)s.Call(ctx, "Runtime.runIfWaitingForDebugger"); };
  auto closeIt = [&] { (void)browser.CloseTarget(ctx, tid); };
  if (sharedWorker(type)) {
    heldWorker(browser, params, ctx);
    cancel();
    return;
  }
  if (type == "page" && str(info, "subtype") == "prerender") {
    // A page the browser prepares ahead has no opener to tell whose it is,
    // and it runs before it is shown: while any guard lives, it is not
    // prepared (the page that asked loads it when it navigates there).
    bool live;
    {
      guardRegistry& r = registry();
      std::lock_guard<std::mutex> rg(r.mu);
      live = r.anyLive();
    }
    if (live) closeIt();
    else resume();
    cancel();
    return;
  }
  if (type != "page" || (opener.empty() && openerFrame.empty())) {
    resume();
    cancel();
    return;
  }
  std::shared_ptr<netGuard> owner;
  bool retired = false, live = false;
  {
    guardRegistry& r = registry();
    std::lock_guard<std::mutex> rg(r.mu);
    for (const std::string& id : {opener, openerFrame}) {
      if (id.empty()) continue;
      if (auto it = r.owners.find(id); it != r.owners.end()) owner = it->second.lock();
      if (!owner) {
        if (auto it = r.frames.find(id); it != r.frames.end()) owner = it->second.lock();
      }
      if (owner) break;
      if (r.retired.contains(id)) retired = true;
    }
    live = r.anyLive();
  }
  if (owner) {
    if (owner->own(tid)) {
      std::string url = str(info, "url");
      cdp::Session w(browser.conn(), sid, tid);
      std::string frame = openerFrame.empty() ? opener : openerFrame;
      if (!owner->threads_.Spawn([owner, w, url, frame] { owner->popup(w, url, frame); })) closeIt();
    } else {
      closeIt();
    }
    cancel();
    return;
  }
  if (retired) {
    closeIt();
    cancel();
    return;
  }
  if (live) {
    // A page opened by a target no guard owns: runs unguarded only when the
    // opener is a top-level page the browser knows, so that a frame of a
    // guarded tab that was never recorded cannot open a window that sends.
    base::Result<cdp::TargetInfo> o = browser.GetTargetInfo(ctx, opener.empty() ? openerFrame : opener);
    if (!o || o->Type != "page") {
      closeIt();
      cancel();
      return;
    }
  }
  resume();
  cancel();
}

void heldWorker(const cdp::Browser& browser, const json::Value& params, const base::Context& ctx) {
  const json::Value& info = member(params, "targetInfo");
  std::string sid = str(params, "sessionId");
  std::string tid = str(info, "targetId");
  cdp::Session s(browser.conn(), sid, tid);
  std::vector<std::shared_ptr<netGuard>> live;
  {
    guardRegistry& r = registry();
    std::lock_guard<std::mutex> rg(r.mu);
    // The browser reports a worker once, however often it starts again: a
    // guard that starts later finds its session here.
    r.workerSessions[tid] = sid;
    for (auto& [id, w] : r.owners) {
      std::shared_ptr<netGuard> g = w.lock();
      if (g && std::find(live.begin(), live.end(), g) == live.end()) live.push_back(std::move(g));
    }
  }
  if (live.empty()) {
    (void)s.Call(ctx, "Runtime.runIfWaitingForDebugger");
    return;
  }
  std::shared_ptr<netGuard> owner = live.front();
  std::string site = hostOf(str(info, "url"));
  for (const std::shared_ptr<netGuard>& g : live) {
    base::Result<cdp::TargetInfo> t = browser.GetTargetInfo(ctx, g->tab_.TargetID());
    if (t && sameSite(hostOf(t->URL), site)) {
      owner = g;
      break;
    }
  }
  cdp::Browser b = browser;
  if (!owner->ownWorker(tid) || !owner->threads_.Spawn([owner, b, params] {
        if (int64_t d = workerGuardDelay.load(); d > 0) (void)base::SleepFor(owner->ctx_, base::Duration(d));
        (void)owner->child(b, params);
      })) {
    // Errors of closing are ignored: a worker that is gone cannot send.
    (void)browser.CloseTarget(ctx, tid);
  }
}

base::Status watchPopups(const cdp::Browser& browser) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 30 * base::Second);
  base::Result<cdp::TargetInfo> me = browser.GetTargetInfo(ctx);
  if (!me) {
    cancel();
    return base::Fail(base::Errorf("apply: guard new windows: %w", me.error()));
  }
  guardRegistry& r = registry();
  std::lock_guard<std::mutex> rg(r.mu);
  if (r.watched.contains(me->TargetID)) {
    cancel();
    return base::Ok();
  }
  std::shared_ptr<cdp::Subscription> sub =
      browser.Subscribe({"Target.attachedToTarget", "Target.detachedFromTarget", "Fetch.requestPaused"});
  if (!sub) {
    cancel();
    return base::Fail(base::Errorf("apply: guard new windows: %w", cdp::ErrClosed));
  }
  base::Status aa = cdp::SetAutoAttach(ctx, browser, true, true);
  if (!aa) {
    cancel();
    return base::Fail(base::Errorf("apply: guard new windows: %w", aa.error()));
  }
  // The browser's own session holds what a target's session lets go as it
  // ends (see outlived).
  base::Result<json::Value> f =
      browser.Call(ctx, "Fetch.enable",
                   {{"patterns", json::Value::array({{{"urlPattern", "*"}, {"requestStage", "Request"}}})},
                    {"handleAuthRequests", false}});
  cancel();
  if (!f) return base::Fail(base::Errorf("apply: enable the network guard: %w", f.error()));
  std::string id = me->TargetID;
  r.watched.insert(id);
  // An exiting browser closes the guarded tabs without asking the guards:
  // the guards close them first. The pointer only tells this browser's
  // guards from others'; the hook lives and dies with the connection.
  const cdp::Conn* conn = browser.conn().get();
  browser.conn()->BeforeExit([conn] { endGuards(conn); });
  cdp::Browser b = browser;
  (void)r.watchers.Spawn([b, sub, id, conn] {
    threadSet each;
    while (true) {
      base::Result<cdp::Event> e = sub->Next(base::Background());
      if (!e) break;
      if (!e->SessionID.empty()) continue;
      if (e->Method == "Fetch.requestPaused") {
        // Decided here, briefly and without waiting for the browser, so that
        // no request waits on a thread to start.
        outlived(b, e->Params);
        continue;
      }
      if (e->Method == "Target.detachedFromTarget") {
        std::string target = str(e->Params, "targetId");
        targetGone(target);
        {
          // A worker that went takes its browser-level session with it.
          guardRegistry& reg = registry();
          std::lock_guard<std::mutex> g(reg.mu);
          reg.workerSessions.erase(target);
          reg.workerIntercepts.erase(target);
          reg.scriptsHeld.erase(target);
        }
        continue;
      }
      json::Value params = std::move(e->Params);
      (void)each.Spawn([b, params = std::move(params)] { held(b, params); });
    }
    each.Close();
    guardRegistry& reg = registry();
    std::lock_guard<std::mutex> g(reg.mu);
    reg.watched.erase(id);
    // The browser has gone, and every page of it.
    reg.pageGoneLocked("", conn);
    reg.pruneLocked();
  });
  return base::Ok();
}


}  // namespace kestrova::apply
