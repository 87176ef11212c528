#include "apply/guard/registry.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "apply/guard/guard.h"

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

// Joins the watchers whose browsers went away before the process ends.
struct watcherReaper {
  ~watcherReaper() { registry().watchers.Release(); }
} reaper;

}  // namespace

void delayWorkerGuardForTesting(base::Duration d) { workerGuardDelay.store(d.Nanoseconds()); }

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

void outlived(const cdp::Browser& browser, const json::Value& params) {
  std::string id = str(params, "requestId");
  if (id.empty()) return;
  std::string frame = str(params, "frameId");
  std::shared_ptr<netGuard> owner;
  bool gone = false, retired = false;
  if (!frame.empty()) {
    guardRegistry& r = registry();
    std::lock_guard<std::mutex> rg(r.mu);
    std::string host = frame;
    bool known = false;
    if (auto it = r.owners.find(frame); it != r.owners.end()) {
      owner = it->second.lock();
      known = true;
    } else if (auto f = r.frames.find(frame); f != r.frames.end()) {
      owner = f->second.lock();
      known = true;
    } else if (auto sf = r.subframes.find(frame); sf != r.subframes.end()) {
      owner = sf->second.first.lock();
      host = sf->second.second;
      known = true;
    }
    gone = r.gone.contains(host);
    // A frame whose guard has stopped or let go of it sends nothing more.
    retired = (known && !owner) || r.retired.contains(frame) || r.retired.contains(host);
  }
  if (owner) {
    owner->decideOutlived(browser, params, gone);
  } else if (retired) {
    (void)browser.Send("Fetch.failRequest", {{"requestId", id}, {"errorReason", "BlockedByClient"}});
  } else {
    // No guard owns the frame: it is not held up.
    (void)browser.Send("Fetch.continueRequest", {{"requestId", id}});
  }
}

void targetGone(const std::string& target) {
  if (target.empty()) return;
  std::shared_ptr<netGuard> owner;
  {
    guardRegistry& r = registry();
    std::lock_guard<std::mutex> rg(r.mu);
    // Only a guarded target's going is kept (what its frames still ask for
    // then is their leaving): the browser's other targets come and go
    // untracked.
    if (auto it = r.owners.find(target); it != r.owners.end()) {
      owner = it->second.lock();
      r.gone.insert(target);
    } else if (r.frames.contains(target)) {
      r.gone.insert(target);
    }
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
  (void)r.watchers.Spawn([b, sub, id] {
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
        targetGone(str(e->Params, "targetId"));
        continue;
      }
      json::Value params = std::move(e->Params);
      (void)each.Spawn([b, params = std::move(params)] { held(b, params); });
    }
    each.Close();
    guardRegistry& reg = registry();
    std::lock_guard<std::mutex> g(reg.mu);
    reg.watched.erase(id);
  });
  return base::Ok();
}


}  // namespace kestrova::apply
