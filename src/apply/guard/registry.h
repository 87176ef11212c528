#pragma once
// The browser-level half of the send guard: the process-wide registry that
// maps a target, frame or worker to the guard that owns it, and the
// browser's own session, which pauses new targets at start and holds the
// requests that outlive a target's session.
//
// A request outlives the DevTools session of its target: a window that
// closes itself, a frame its page removes and a tab closed by the user (not
// by the engine) each run their leaving handlers, and what those start
// (keep-alive fetches above all) goes on once the target's session has
// ended, since a session that ends lets every request it paused go on. So
// the browser's own session intercepts too, for as long as the connection
// lives: a request of a frame no guard knows goes on at once; one of a
// guarded frame is decided by that guard's rules, and once the frame's
// target is gone, or its guard sealed or stopped, it is failed whatever it
// is. Refusals there are recorded with the guard's others.
//
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "apply/guard/thread_set.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

class netGuard;

struct guardRegistry {
  std::mutex mu;
  std::map<std::string, std::weak_ptr<netGuard>> owners;  // tab and new windows
  std::map<std::string, std::weak_ptr<netGuard>> frames;  // child targets of guarded targets
  std::set<std::string> retired;
  std::set<std::string> watched;
  // In-process frames of guarded targets (no target of their own): frame ->
  // its guard and the target it lives in.
  std::map<std::string, std::pair<std::weak_ptr<netGuard>, std::string>> subframes;
  // Guarded targets whose session ended (until their guard stops): what
  // their frames still ask for is their leaving.
  std::set<std::string> gone;
  std::map<std::string, std::string> workerSessions;  // worker target -> its browser-level session
  // Shared workers whose own session intercepts requests (true) or that
  // stay paused (false); absent until one of the two is settled.
  std::map<std::string, bool> workerIntercepts;
  // Shared workers whose main script a guard held until their interception
  // was on, so that they started with it.
  std::set<std::string> scriptsHeld;
  std::condition_variable workerChanged;  // with mu: either table changed
  threadSet watchers;

  bool anyLive() {
    for (auto& [id, g] : owners) {
      if (!g.expired()) return true;
    }
    return false;
  }
};

// The one registry of the process.
guardRegistry& registry();

// A new target the browser paused at start: guarded, closed or resumed by
// who opened it.
void held(const cdp::Browser& browser, const base::json::Value& params);

// A request paused by the browser's own session: decided by the guard of
// its frame, or let go at once when no guard owns that frame.
void outlived(const cdp::Browser& browser, const base::json::Value& params);

// A target of the browser went away (its browser-level session ended).
void targetGone(const std::string& target);

// A service or shared worker the browser reported: guarded while any guard
// lives, else resumed.
void heldWorker(const cdp::Browser& browser, const base::json::Value& params, const base::Context& ctx);

// Test support: delays the guarding of every new service or shared worker,
// as a slow machine does, so that tests can show what such timing allows.
void delayWorkerGuardForTesting(base::Duration d);

// closeForExit for every live guard of the browser on this connection, all
// at once; run before that browser is asked to exit.
void endGuards(const cdp::Conn* conn);

// Makes sure the browser has a new-window watcher, and that the browser's
// guards are sealed before it is asked to exit.
base::Status watchPopups(const cdp::Browser& browser);

// The fields of DevTools events that both halves read.
namespace guardevents {

inline const base::json::Value& member(const base::json::Value& v, std::string_view k) { return cdp::Member(v, k); }

inline std::string str(const base::json::Value& v, std::string_view k) {
  const base::json::Value& m = member(v, k);
  return m.is_string() ? m.get<std::string>() : std::string();
}

inline bool anyWorker(std::string_view type) {
  return type == "worker" || type == "service_worker" || type == "shared_worker";
}

// Workers that serve every page of their origin and outlive their pages.
inline bool sharedWorker(std::string_view type) { return type == "service_worker" || type == "shared_worker"; }

}  // namespace guardevents

}  // namespace kestrova::apply
