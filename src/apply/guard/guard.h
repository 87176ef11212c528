#pragma once
// The send guard of one application tab: nothing leaves the browser that the
// user has not approved.
//
// Every request of the guarded tab, of the frames inside it and of every
// window it opens is paused (DevTools request interception) and decided at
// once on its own thread: reading (GET, HEAD, OPTIONS) passes unless it loads
// a top-level page outside the run's destination or an identity provider's
// sign-in page; anything that sends data passes only when a rule admits it
// (the adapter's upload and step endpoints, the sites a submit was opened
// for, bot-check services during a submit run, a sign-in inside a window the
// tab opened). Everything else is failed as "BlockedByClient" and recorded.
// The page script (guard_script.h) rides along in every frame and window.
//
// Service and shared workers outlive the page that started them and serve
// every page of their origin, so a guarded page could have one send by a
// message alone. While any guard lives, a worker that starts is guarded (by
// the guard of a tab on its site, else by any live guard) before it runs.
// When a guard starts, before its tab loads anything, the service workers
// already running are guarded by it and the shared workers already running
// are ended (they start again, guarded, when a page needs them). A guard that
// stops ends the workers it guarded. A shared worker takes its network when
// it starts, and interception turned on later never reaches it, while the
// browser starts one without waiting for the guard: its main script, which
// the page that made it asks for, is held until the worker's own session
// intercepts; a worker whose script no guard held (made from a blob or data
// address, or by an unguarded page) gets no network at all.
//
// New windows are attributed by who opened them: the tab, its child frames
// and its windows are all recorded, and a page whose opener is one of them
// is guarded before its first request. While any guard lives, a new page
// whose opener cannot be told apart from a guarded frame is closed. A form
// sent into a new window arrives there as the window's first document, which
// runs none of the page script: before the window goes on, the guard reads
// where its opener's forms send (closed shadow roots included, through the
// browser), and a first document sent there is decided as a send.
//
// What the browser does beside the tab (new windows, workers, requests that
// outlive their target) is watched by the registry of guards (registry.h).
//
// Threads: one listener per guarded target, one per paused request, one per
// attached child and per new window, and one new-window watcher per browser
// connection. Lock order: a guard's mu_ may be held while the process-wide
// registry's lock is taken, never the reverse; no browser command is sent
// under mu_.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "apply/guard/held_fields.h"
#include "apply/guard/hosts.h"
#include "apply/guard/registry.h"
#include "apply/guard/run_state.h"
#include "apply/guard/thread_set.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/regex.h"
#include "base/url.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

inline const base::Error ErrGuardStopping = base::Error::New("apply: the guard is stopping");

// A compiled request pattern. Patterns are compared by identity when a
// filler removes the ones it added.
using pattern = std::shared_ptr<const base::Regex>;

// Compiles each text; texts that do not compile are dropped.
std::vector<pattern> compileEndpointPatterns(const std::vector<std::string>& texts);

// One request the guard let through although its method sends data.
struct sentRequest {
  std::string Method;  // upper case
  std::string URL;     // the whole URL as requested
  // 0 while no answer was seen; the HTTP status; 302 when a redirect it
  // caused was seen first; -1 when it ended without an HTTP answer.
  int64_t Status = 0;
  bool submit = false;  // passed because the guard was open for a submit
  bool form = false;    // the form's own submission (a page of the tab going there)
};

// What the submit requests among `sent` (in the order they were let
// through) came to, counting only those whose method, a blank and URL match
// `only` when it is given, and only the form's own submissions when one of
// them is among those: any sent, any answered 200-399, and the first
// answered 400 or more or ended without an answer.
struct submitResult {
  bool sent = false;
  bool succeeded = false;
  std::optional<sentRequest> failure;
};
submitResult outcomeOf(const std::vector<sentRequest>& sent, const base::Regex* only);


// What a guard stopped, as lines for the run's report. Requests are capped
// so a page that retries a refused send forever cannot fill memory; the
// lines for frames and windows left paused are few and each one explains
// why part of the page never ran, so they are always kept.
struct blockedLines {
  static constexpr size_t kRequestCap = 1000;
  std::vector<std::string> lines;
  size_t requests = 0;
  void request(std::string line) {
    if (requests >= kRequestCap) return;
    ++requests;
    lines.push_back(std::move(line));
  }
  void target(std::string line) { lines.push_back(std::move(line)); }
};

class netGuard : public std::enable_shared_from_this<netGuard> {
 public:
  using signInFunc = std::function<void(const std::string& url)>;
  using hostTest = std::function<bool(const std::string& host)>;
  using outcome = submitResult;

  // Starts guarding a tab whose page script `script` the caller installed
  // already. `uploads` match the whole request URL; `submit` marks a submit
  // run.
  static base::Result<std::shared_ptr<netGuard>> startGuard(const cdp::Browser& browser,
                                                            const cdp::Page& tab, std::string script,
                                                            std::vector<pattern> uploads, bool submit);
  ~netGuard();
  netGuard(const netGuard&) = delete;
  netGuard& operator=(const netGuard&) = delete;

  void setSignIn(signInFunc callback);
  void allowSteps(std::vector<pattern> patterns);
  // Appends; the returned function removes exactly these pattern objects.
  std::function<void()> addSteps(std::vector<pattern> steps, std::vector<pattern> never);
  void setDestination(destinationTest test);
  void openForSubmit(const std::vector<std::string>& hosts);
  void limitLift(hostTest test);
  void closeAfterSubmit();
  void setKept(bool kept);
  // Holds the submit's requests that carry form fields (the form's own
  // submission by any method and encoding, and the page's other requests
  // to the submit's sites) against the confirmed form's fields: one that
  // carries another value under one of their names is failed, and what
  // differed is kept. Replaces the fields held before and forgets what
  // the earlier hold kept; none holds nothing. closeAfterSubmit ends it.
  void holdFields(std::vector<heldField> fields);
  // The fields where the form's own submission differed, from the first
  // one held: the send did not leave.
  std::vector<FormDifference> HeldDifferences() const;
  // The same for the first other request of the page that was held (a
  // beacon, its own fetch): it never decides the send by itself.
  std::vector<FormDifference> HeldOthers() const;
  // How many requests that send data it has let through so far (those
  // that outlived their page included): none more since a click means
  // nothing of that click left the browser.
  size_t SendsLetOut() const;
  // Called once, on a thread of its own, when the tab's target goes away
  // without the guard having sealed it first (the user closed the tab in
  // the browser, or the page or the browser did). The guard still holds
  // every request its frames started on their way out.
  void onTabGone(std::function<void()> callback);
  outcome submitOutcome() const;
  outcome submitOutcomeOf(const base::Regex& re) const;
  std::vector<std::string> Blocked() const;
  // The sends of the tab's own page (its main frame) that the guard
  // failed (a load that sends data, or a form's submission by GET), each
  // as the blocked record keeps it, in order: a form sent there never
  // left, and the tab now shows the browser's error page.
  std::vector<std::string> RefusedLoads() const;
  // Every request let through that sends data, in order.
  std::vector<sentRequest> Sent() const;
  // Cuts the tab off before it closes: closing runs the page's own
  // handlers (beforeunload, visibilitychange, pagehide, unload), and what
  // they start (keep-alive fetches and beacons above all) outlives the
  // page's DevTools sessions, whose end lets every request still paused go
  // on. So from here on every request of the tab, its frames, windows and
  // workers is failed whatever it is, the page and its frames run no more
  // script, every session's requests are refused in the page before they
  // exist, and no new window is let open. Waits for the browser's answers
  // at most kSealLimit; a target that does not answer runs nothing either.
  // Idempotent, any thread; stop() seals first.
  static constexpr base::Duration kSealLimit = 3 * base::Second;
  void seal();
  bool sealed() const;
  // Ends guarding: new windows it owns are closed, windows its targets open
  // later are closed at once, every listener ends. Idempotent, any thread.
  void stop();
  // For a browser about to exit, which drops its DevTools sessions before
  // it closes its pages (a sealed page would then leave with its network
  // back): seals the guard and closes its tab, windows and workers while it
  // still holds them. It does not wait for the guard's threads; its owner
  // stops it as usual.
  void closeForExit();

  const cdp::Page& tab() const { return tab_; }
  const cdp::Browser& browser() const { return browser_; }

 private:
  friend struct guardRegistry;
  friend void held(const cdp::Browser& browser, const base::json::Value& params);
  friend void outlived(const cdp::Browser& browser, const base::json::Value& params);
  friend void targetGone(const std::string& target);
  friend void heldWorker(const cdp::Browser& browser, const base::json::Value& params,
                         const base::Context& ctx);
  netGuard() = default;
  // `intercepting` runs once requests of the target are intercepted.
  base::Status attach(const cdp::Session& target, bool childrenRequired, bool held,
                      const std::function<void()>& intercepting = nullptr);
  // Guards one child target (or a worker through its own session); false
  // when it could not be guarded. `fresh`: the target is new, not a running
  // worker that is being ended.
  bool child(const cdp::Session& parent, const base::json::Value& params, bool fresh = true);
  // Records a child target of one of its targets (`parent`) in the registry
  // as its attach event is read, so that its detach, read after, finds it
  // however long guarding it takes.
  void noteChild(const cdp::Session& parent, const base::json::Value& params);
  // A shared worker takes its network at start: interception enabled on its
  // session later never reaches its requests. True when this worker's main
  // script was held by a guard until its interception was on (so it cannot
  // have started without it).
  bool workerScriptWasHeld(const std::string& target, const std::string& url);
  // A GET that may be a shared worker's main script: held until every
  // shared worker of that script has its interception on; false when one
  // never got it (the request is then failed).
  bool workerScriptReady(const std::string& raw);
  void popup(const cdp::Session& window, const std::string& url, const std::string& openerFrame);
  // Where the forms of a guarded frame would send (each address without
  // query or fragment), closed shadow roots included; nothing when the frame
  // could not be read.
  std::optional<std::vector<std::string>> formTargets(const std::string& frame);
  bool own(const std::string& target);
  bool ownWorker(const std::string& target);
  // Deals with the running service and shared workers that no live guard
  // watches, before the tab loads anything.
  base::Status adoptWorkers();
  // The browser-level session of a worker that no other live guard watches
  // (empty when unknown); nothing when another guard watches it.
  std::optional<std::string> unwatchedWorker(const std::string& target);
  void paused(const cdp::Session& target, const base::json::Value& params);
  // The browser session's decision on one request of a frame this guard
  // owns; `gone`: the frame's target has gone away.
  void decideOutlived(const cdp::Browser& browser, const base::json::Value& params, bool gone);
  // Notes an in-process frame of one of its targets (`host`).
  void noteFrame(const std::string& frame, const std::string& host);
  // An in-process frame left its page.
  void frameLeft(const std::string& frame);
  // Keeps `frame`, which has gone, among the kLeftFrames last ones that
  // went, and lets go of the oldest beyond them (caller holds mu_ and the
  // registry's lock).
  void leftLocked(const std::string& frame);
  // The session of a child frame that runs in a process of its own ended:
  // settles on a thread of its own whether the frame went or moved into
  // the process of the target it lived in (`host`), which then holds it;
  // false when the guard is stopping.
  bool settleFrame(const cdp::Session& host, const std::string& frame, const std::string& session);
  void record(std::string line);
  void recordTarget(std::string line);
  bool allowLocked(const std::string& raw, const std::optional<base::url::URL>& u, bool& asSubmit) const;
  bool stepLocked(const std::string& method, const std::string& raw) const;
  // Whether a request that sends data passes (caller holds mu_): the rules
  // above, a sign-in inside one of its windows, and the step endpoints.
  bool sendAllowedLocked(const std::string& method, const std::string& raw, const std::optional<base::url::URL>& u,
                         bool windowSignIn, bool& asSubmit) const;
  // Whether the held fields keep a submit request in (caller holds mu_);
  // what differed is kept for the form's submission or for the others.
  bool heldLocked(const std::optional<std::map<std::string, std::vector<std::string>>>& posted, bool formSubmit);
  bool ownedLocked(const std::string& frame) const;
  bool windowLocked(const std::string& frame) const;
  // Closes the new windows (targets after the tab) and the workers.
  void closeOwned(const std::vector<std::string>& targets, const std::vector<std::string>& workers);
  // Takes the network and the script away from one target as it goes
  // (see seal); `page`: a page or frame, which also runs script.
  void cutOff(const base::Context& ctx, const cdp::Session& target, bool page);

  base::Context ctx_;
  base::CancelFunc cancel_;
  cdp::Browser browser_;
  cdp::Page tab_;
  std::string js_;
  std::vector<pattern> uploads_;
  bool submit_ = false;
  std::atomic<bool> stopped_{false};
  threadSet threads_;

  mutable std::mutex mu_;
  std::vector<pattern> steps_;
  std::vector<pattern> never_;
  bool open_ = false;
  bool ending_ = false;
  bool kept_ = false;
  bool sealed_ = false;
  std::vector<std::string> sites_;
  blockedLines blocked_;
  std::vector<std::string> refusedLoads_;
  std::vector<heldField> held_;
  std::vector<FormDifference> heldDiffer_;
  std::vector<FormDifference> heldOther_;
  size_t outlivedSent_ = 0;
  std::map<std::string, sentRequest> sent_;
  std::vector<std::string> order_;
  destinationTest destination_;
  std::vector<std::string> targets_;
  std::vector<std::string> workers_;  // service and shared workers it guards
  std::vector<cdp::Session> frameSessions_;  // the tab, its child frames and its windows
  std::vector<cdp::Session> workerSessions_;  // the workers it intercepts
  // The frames of its targets that went, oldest first: what they ask for
  // as they go is failed. A page that keeps replacing its frames (rotating
  // advertisements) would grow the registry for as long as it lives, so
  // only the last ones are kept; one that went long ago has asked for all
  // it will.
  static constexpr size_t kLeftFrames = 64;
  std::deque<std::string> left_;
  // New windows whose first document is still to be asked for, with where
  // their opener's forms send (nothing when the opener could not be read): a
  // form sent into a new window arrives there as that first document, which
  // has run no script of the guard.
  std::map<std::string, std::optional<std::vector<std::string>>> firstDocument_;
  std::string ua_;
  signInFunc onSignIn_;
  hostTest liftHosts_;
  std::function<void()> tabGone_;
};

// A tab and its guard, as the engine keeps them.
struct guarded {
  cdp::Browser browser;
  cdp::Page tab;
  std::shared_ptr<netGuard> guard;
  // Seals the guard (so that the page's leaving sends nothing), closes the
  // tab, then stops the guard when there is one.
  void close() const;
};



}  // namespace kestrova::apply
