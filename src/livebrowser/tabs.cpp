// Tabs of a live view: adding, removing and activating them, their phases,
// pause, fields and progress, and the three interface events.
#include <algorithm>
#include <new>
#include <system_error>

#include "base/format.h"
#include "base/text.h"
#include "base/url.h"
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

// ---------------------------------------------------------------- tasks

bool taskGroup::spawn(std::function<void()> fn, const starter& start) {
  // Finished threads are collected here under the lock and joined after it is released. An entry
  // qualifies once its done flag is set, which happens after its fn has returned, so a task that
  // calls spawn never finds itself in this list and cannot join itself.
  std::vector<std::thread> finished;
  bool started = false;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (closing_) return false;
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (it->done->load()) {
        finished.push_back(std::move(it->t));
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
    // The flag is shared between the entry and the thread body, so either side can go first
    // without leaving the other a dangling pointer.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::function<void()> body = [fn = std::move(fn), done] {
      fn();
      done->store(true);
    };
    // A thread that cannot be made is a task not started, told to the
    // caller; thrown, it would end the program from whichever thread asked
    // (the endpoint's I/O thread, for a connection).
    try {
      threads_.reserve(threads_.size() + 1);  // the push below cannot throw
      std::thread t = start ? start(std::move(body)) : std::thread(std::move(body));
      // A starter may hand back a thread that is not joinable; that counts as not started and
      // leaves no entry behind.
      if (t.joinable()) {
        threads_.push_back({std::move(t), done});
        started = true;
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  for (auto& t : finished) t.join();
  return started;
}

// Setting closing_ under mu_ makes later spawn calls return false, so the list cannot grow again
// and the next round finds it empty. The joins run without the lock because a task still running
// may call spawn, which needs mu_. A task of this group must not call this, as it would wait for
// itself.
void taskGroup::joinAll() {
  for (;;) {
    std::vector<entry> all;
    {
      std::lock_guard<std::mutex> g(mu_);
      closing_ = true;
      all.swap(threads_);
    }
    if (all.empty()) return;
    for (auto& e : all) {
      if (e.t.joinable()) e.t.join();
    }
  }
}

// ---------------------------------------------------------------- view

view::view(hub* hb, const Options& o, std::string job_id, std::mutex& m, TabMeta mt, int64_t ord)
    : h(hb), opts(o), jobID(std::move(job_id)), mu(m), meta(std::move(mt)), order(ord) {
  // mu refers to the mutex passed in, which is the hub's own when addTab builds the view. One lock
  // therefore guards the hub and its views, and the methods ending in Locked on a view expect that
  // lock to be held.
  state.JobID = jobID;
  state.Phase = "launching";
  state.BatchIndex = 1;
  state.BatchSize = 1;
}

bool view::activeLocked() const { return h->active == jobID; }

void view::emitStateLocked() {
  if (h->closed) return;
  emitEvent(opts, kEventState, state);
}

// Phases without a branch here, such as "sending" and "sent", leave running, takeover and paused
// as they were. A "code" wall does too, so the fill counts as running while the code is awaited;
// another wall, such as "captcha", ends the run.
void view::setPhaseLocked(const std::string& phase, const std::string& wall, const std::string& message) {
  if (h->closed) return;
  if (phase == "launching") {
    running = true;
    state.Step = 0;
  } else if (phase == "filling") {
    running = true;
  } else if (phase == "wall") {
    if (wall != "code") {
      running = false;
      takeover = false;
      paused = false;
    }
  } else if (phase == "needs_you" || phase == "ready" || phase == "error" || phase == "closed" ||
             phase == "popped_out") {
    // paused is cleared directly and not through setPausedLocked, since the new phase replaces the
    // saved one. A later setPausedLocked(false) then finds nothing to change and cannot bring the
    // old phase back.
    running = false;
    takeover = false;
    paused = false;
  }
  // A paused tab keeps showing "takeover" while the filler reports it is
  // filling; the pause's end restores the phase saved when it began.
  if (paused && phase == "filling") return;
  state.Phase = phase;
  state.Wall = wall;
  state.Message = message;
  if (phase == "wall" || phase == "error" || phase == "ready" || phase == "needs_you") {
    thumbDirty = h->now();
  }
  emitStateLocked();
  h->emitTabsLocked();
  if (phase == "needs_you" || phase == "ready") {
    // The task holds a shared pointer, so the view outlives a removal from the hub while armIntent
    // runs. It goes to its own thread because the caller holds mu here.
    auto self = shared_from_this();
    h->tasks.spawn([self] { self->armIntent(); });
  }
}

void view::setPausedLocked(bool p) {
  // Without this return, a second pause would save "takeover" as the phase to resume, and the tab
  // could not get back to its real one.
  if (paused == p) return;
  paused = p;
  if (p) {
    resumePhase = state.Phase;
    state.Phase = "takeover";
  } else {
    state.Phase = resumePhase;
  }
  emitStateLocked();
  h->emitTabsLocked();
}

namespace {

// The page keeps only the start of what was filled: read as the page's
// own length limit at work, as the send's confirmation reads it.
bool cutShort(std::string_view page_value, std::string_view filled_value) {
  const std::string page(base::TrimSpace(page_value));
  const std::string filled(base::TrimSpace(filled_value));
  // Both sides are trimmed first. "Ana" on the page against a filled "Ana Souza" is cut; "Ana
  // Souza" against "Ana", equal texts and an empty page value are not.
  return !page.empty() && page.size() < filled.size() && filled.starts_with(page);
}

}  // namespace

// Works on a copy, so the stored fields keep what the program set and the page values are laid
// over them anew at each call. Fields off the page, and those whose page value is missing, empty
// or equal to the stored one, pass through unchanged.
std::vector<Field> view::overlayLocked() const {
  std::vector<Field> out = fields;
  for (Field& f : out) {
    if (!f.OnPage) continue;
    auto it = values.find(f.Ref);
    if (it == values.end() || it->second.empty() || it->second == f.Value) continue;
    // This must come before Value is overwritten below, as the full text would be lost otherwise.
    if (cutShort(it->second, f.Value)) f.Filled = f.Value;
    // A value the program filled stands as filled, cut or not; only what
    // the page holds is shown.
    if (f.State == "filled") {
      if (!f.Filled.empty()) f.Value = it->second;
      continue;
    }
    f.Value = it->second;
    f.NeedsReview = false;
    f.State = "filled";
  }
  return out;
}

void view::emitFieldsLocked() {
  if (!opts.Emit || h->closed) return;
  emitEvent(opts, kEventFields, fieldsEvent{jobID, overlayLocked()});
}

// Takes mu itself, so the caller must not hold it. User info, query and fragment are removed
// before the address is stored or emitted, and the comparison uses the stripped form, so a change
// in the query alone emits nothing.
void view::location(const std::string& address) {
  auto u = base::url::Parse(address);
  if (!u || (u->Scheme != "http" && u->Scheme != "https")) return;
  u->User.reset();
  u->RawQuery.clear();
  u->ForceQuery = false;
  u->Fragment.clear();
  u->RawFragment.clear();
  std::string stripped = u->String();
  std::lock_guard<std::mutex> g(mu);
  if (h->closed || stripped == state.URL) return;
  state.Host = u->Hostname();
  state.URL = stripped;
  emitStateLocked();
  h->emitTabsLocked();
}

void view::report(std::string_view message) const {
  if (!opts.Logf) return;
  opts.Logf(base::Sprintf("live browser: %s", base::TrimSpace(message)));
}

// A takeover that was requested but not yet taken does not open input; paused has to be set. A
// stopped run is not enough either: in phase "error" running is false, yet input stays refused.
bool view::inputAllowedLocked() const {
  if (h->closed) return false;
  if (popupUp.load()) return true;
  if (paused) return true;
  if (state.Wall == "code") return true;
  return !running && (state.Phase == "needs_you" || state.Phase == "ready");
}

// ---------------------------------------------------------------- hub

hub::hub(const Options& o, std::string tok, Surface s)
    : opts(o), token(std::move(tok)), width(s.Width), height(s.Height), dpr(s.DPR) {
  auto [ctx, cancel] = base::WithCancel(opts.Ctx);
  stop = ctx;
  stopCancel = cancel;
  capture = opts.Capture ? opts.Capture : CaptureFunc([](view& t) { return t.captureThumb(); });
}

base::Time hub::now() const { return opts.Clock ? opts.Clock->Now() : base::Now(); }

std::shared_ptr<view> hub::tabLocked(const std::string& job_id) const {
  // An empty id stands for the active tab, and yields null when there is none.
  const std::string& id = job_id.empty() ? active : job_id;
  if (id.empty()) return nullptr;
  auto it = tabs.find(id);
  return it == tabs.end() ? nullptr : it->second;
}

std::shared_ptr<view> hub::tab(const std::string& job_id) {
  std::lock_guard<std::mutex> g(mu);
  return tabLocked(job_id);
}

std::shared_ptr<view> hub::addTab(const std::string& job_id, const TabMeta& meta) {
  std::lock_guard<std::mutex> g(mu);
  if (auto it = tabs.find(job_id); it != tabs.end()) {
    // A known id gets new captions only; its phase, fields and place in the order stay.
    it->second->meta = meta;
    emitTabsLocked();
    return it->second;
  }
  auto v = std::make_shared<view>(this, opts, job_id, mu, meta, nextAt++);
  tabs[job_id] = v;
  order.push_back(job_id);
  if (active.empty()) active = job_id;
  if (!closed) {
    v->emitStateLocked();
    emitTabsLocked();
  }
  return v;
}

// Locks are taken as actMu first, then mu, which is released before tabMu is taken. The local
// shared pointer keeps the view alive for detach after the map has dropped it.
void hub::removeTab(const std::string& job_id) {
  std::lock_guard<std::mutex> act(actMu);
  std::shared_ptr<view> gone;
  std::string next;
  {
    std::lock_guard<std::mutex> g(mu);
    auto it = tabs.find(job_id);
    if (it == tabs.end()) return;
    gone = it->second;
    auto pos = std::find(order.begin(), order.end(), job_id);
    size_t idx = static_cast<size_t>(pos - order.begin());
    tabs.erase(it);
    if (pos != order.end()) order.erase(pos);
    if (active == job_id) {
      // With active empty, activateLocked finds no previous tab and does not deactivate the one
      // being removed.
      active.clear();
      // After the erase, idx points at the right-hand neighbour: removing b from a, b, c, d leaves
      // idx 1, which is c. Removing d leaves idx 3 with three tabs left, so the last one, c, is
      // taken.
      if (idx < order.size()) {
        next = order[idx];
      } else if (!order.empty()) {
        next = order.back();
      }
    }
    if (peek == job_id) peek.clear();
  }
  {
    std::lock_guard<std::mutex> tg(gone->tabMu);
    gone->detach();
  }
  if (!next.empty()) (void)activateLocked(next);  // the neighbour may be gone already; nothing to show then
  std::lock_guard<std::mutex> g(mu);
  emitTabsLocked();
}

base::Status hub::activate(const std::string& job_id) {
  std::lock_guard<std::mutex> act(actMu);
  return activateLocked(job_id);
}

// The lock meant by the name is actMu, which keeps two switches from interleaving; mu is taken
// inside. The tabs event goes out before the views do their part, and the old view is deactivated
// before the new one is activated.
base::Status hub::activateLocked(const std::string& job_id) {
  std::shared_ptr<view> next, prev;
  {
    std::lock_guard<std::mutex> g(mu);
    auto it = tabs.find(job_id);
    if (closed || it == tabs.end()) return base::Fail(ErrNoSession);
    if (active == job_id) return base::Ok();
    if (!active.empty()) {
      if (auto p = tabs.find(active); p != tabs.end()) prev = p->second;
    }
    next = it->second;
    active = job_id;
    // Reset before the event is emitted, so that the event already carries zero.
    next->unseen = 0;
    emitTabsLocked();
  }
  if (prev) {
    std::lock_guard<std::mutex> tg(prev->tabMu);
    prev->deactivate();
  }
  std::lock_guard<std::mutex> tg(next->tabMu);
  next->activate();
  return base::Ok();
}

void hub::emitTabsLocked() {
  if (!opts.Emit || closed) return;
  emitEvent(opts, kEventTabs, tabsLocked());
}

TabsEvent hub::tabsLocked() const {
  TabsEvent ev;
  ev.Active = active;
  // The order list decides the sequence of the tabs; the map is used for lookup only.
  for (const std::string& id : order) {
    auto it = tabs.find(id);
    if (it == tabs.end()) continue;
    const view& t = *it->second;
    ev.Tabs.push_back(TabInfo{
        .JobID = t.jobID,
        .Phase = t.state.Phase,
        .Wall = t.state.Wall,
        .Title = t.meta.Title,
        .Company = t.meta.Company,
        .Board = t.meta.Board,
        .Host = t.state.Host,
        .Favicon = t.favicon,
        .Order = t.order,
        .PropagatedUnseen = t.unseen,
        .Popup = t.popupHost,
    });
  }
  ev.Queue = queue;
  ev.Limits = limits;
  return ev;
}

}  // namespace kestrova::livebrowser
