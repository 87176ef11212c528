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
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
  // Ids of targets and frames whose guard has stopped, each counted once
  // per stopped guard that held it: a window one of them opens is closed,
  // and what they ask for is failed. A stopped guard's ids are let go once
  // every page it owned is gone and kRetiredLinger has passed (see
  // retiredGuard).
  std::map<std::string, int> retired;
  struct retiredGuard {
    std::vector<std::string> ids;
    std::set<std::string> pagesLeft;  // its tab and windows that are still there
    const cdp::Conn* conn = nullptr;
    // When its last page went: unset while one of them is there.
    std::optional<std::chrono::steady_clock::time_point> allGone;
  };
  std::vector<retiredGuard> retiredGuards;
  std::set<std::string> watched;
  // In-process frames of guarded targets (no target of their own): frame ->
  // its guard and the target it lives in.
  std::map<std::string, std::pair<std::weak_ptr<netGuard>, std::string>> subframes;
  // Guarded targets and frames whose session ended, or that left their
  // page (until their guard stops or lets go of them): what they still ask
  // for is their leaving.
  std::set<std::string> gone;
  // Child frames of guarded targets that run in a process of their own:
  // the session of the target they live in and their own session. Such a
  // frame's session also ends when the frame moves into the process of the
  // target it lives in, where it goes on as an in-process frame.
  struct frameTarget {
    cdp::Session host;
    std::string session;
  };
  std::map<std::string, frameTarget> frameHosts;
  // Frame targets whose session ended while it is not yet known whether the
  // frame went with it or moved into its host's process; what they ask for
  // meanwhile waits.
  std::set<std::string> unsure;
  std::condition_variable frameSettled;  // with mu: a frame left `unsure`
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
  bool retiredLocked(const std::string& id) const { return retired.contains(id); }
  // A stopped guard's ids, its pages (tab first, then its windows) and
  // those of them gone already.
  void retireLocked(const std::vector<std::string>& ids, const std::vector<std::string>& pages, const cdp::Conn* conn);
  // One of the pages of stopped guards is gone (all of a browser's when
  // `page` is empty and `conn` is given).
  void pageGoneLocked(const std::string& page, const cdp::Conn* conn = nullptr);
  // Lets go of the stopped guards' ids whose time has come.
  void pruneLocked();
};

// How long a stopped guard's ids are kept after its last page went: what a
// page starts as it goes (keep-alive requests of its leaving handlers)
// reaches the browser's session after its target has ended, within moments.
inline constexpr base::Duration kRetiredLinger = 30 * base::Second;

// Test support: how long stopped guards' ids are kept after their last page
// went (kRetiredLinger unless set).
void retiredLingerForTesting(base::Duration d);

// Test support: how many entries each table of the registry holds.
struct registrySizes {
  size_t owners = 0, frames = 0, subframes = 0, gone = 0, frameHosts = 0, unsure = 0, retired = 0,
         retiredGuards = 0, workerSessions = 0, workerIntercepts = 0, scriptsHeld = 0;
  bool operator==(const registrySizes&) const = default;
};
registrySizes registrySizesForTesting();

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

// Test support: while held, the guarding of every new child frame that runs
// in a process of its own waits, as on a slow machine, so that tests can
// show what such timing allows.
void holdFrameGuardsForTesting(bool hold);
// How many of them wait now.
int frameGuardsWaitingForTesting();
// Where the guarding of such a frame waits while they are held.
void waitWhileFrameGuardsHeld(const base::Context& ctx);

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
