// Input forwarding: the interface's pointer, wheel, keys and text carried
// into the tab's surface page, the intercepted select menus and file
// choosers, and the per-tab answer marks.
//
// Every message goes through the input gate: only the active tab, and only
// while the user may work it (a popup is up, the user took over, the site
// asks for a code, or the run ended with the page kept). A closed gate
// answers "input_ignored", except for moves, wheel and scrolling, which are
// too frequent to answer.
#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

namespace {

namespace json = base::json;

// Bound on the wheel distance waiting per axis, in either direction. queueWheel applies it after
// each addition: 3900 waiting plus 300 more gives 4000, not 4200.
constexpr double kWheelLimit = 4000;

// A short notice to the client. Two kinds are sent here: "submit_blocked" from interceptPress and
// "input_ignored" from view::forward.
struct hintMsg {
  std::string T = "hint";
  std::string Kind;
};
KESTROVA_JSON(hintMsg, M("t", &Self::T), M("kind", &Self::Kind))

struct selectOption {
  // Used in both directions: decoded from the answer of kClassify and passed on unchanged inside
  // selectMenu. The JSON names must therefore stay equal to the keys the script returns.
  std::string Label;
  bool Selected = false;
  bool Disabled = false;
};
KESTROVA_JSON(selectOption, M("label", &Self::Label), M("selected", &Self::Selected),
              M("disabled", &Self::Disabled))

struct selectMenu {
  std::string T = "select";
  // The client sends this back with "selectChoose"; choose() compares it with the view's
  // selectRef.
  std::string Ref;
  bool Submit = false;  // never sent true: left out
  double X = 0, Y = 0, W = 0, H = 0;
  std::vector<selectOption> Options;
};
KESTROVA_JSON(selectMenu, M("t", &Self::T), M("ref", &Self::Ref),
              M("submit", &Self::Submit, OmitEmpty), M("x", &Self::X), M("y", &Self::Y),
              M("w", &Self::W), M("h", &Self::H), M("options", &Self::Options))

struct fileMsg {
  std::string T = "fileChooser";
  std::string Ref;
};
KESTROVA_JSON(fileMsg, M("t", &Self::T), M("ref", &Self::Ref))

// The classifier's answer for a pressed element.
struct pressKind {
  std::string Kind;  // "submit", "select" or empty
  // The element's data-zt-id; empty when it has none, and interceptPress then makes one with
  // liveRef.
  std::string Ref;
  double X = 0, Y = 0, W = 0, H = 0;
  std::vector<selectOption> Options;
};
KESTROVA_JSON(pressKind, M("kind", &Self::Kind), M("ref", &Self::Ref), M("x", &Self::X),
              M("y", &Self::Y), M("w", &Self::W), M("h", &Self::H),
              M("options", &Self::Options))

// The pressed node as an element: a submit control of a form, or a
// single-choice select with its box (document pixels) and options.
constexpr const char* kClassify = R"JS(function () {
  const el = this.nodeType === 1 ? this : this.parentElement;
  if (!el) return null;
  const sub = el.closest('button,input[type=submit],input[type=image]');
  if (sub && (sub.type === 'submit' || sub.type === 'image') && sub.form) return {kind: 'submit'};
  if (el.tagName !== 'SELECT' || el.disabled || el.multiple || el.size > 1) return null;
  const r = el.getBoundingClientRect();
  const off = (o) => o.disabled || (o.parentElement && o.parentElement.tagName === 'OPTGROUP' && o.parentElement.disabled);
  return {
    kind: 'select', ref: el.getAttribute('data-zt-id') || '',
    x: r.left + window.scrollX, y: r.top + window.scrollY, w: r.width, h: r.height,
    options: Array.from(el.options, (o) => ({label: o.label || o.text, selected: o.selected, disabled: !!off(o)})),
  };
})JS";

// A press on empty space right beside one small select opens that select:
// tiny custom-styled selects are hard to hit in a scaled picture.
constexpr const char* kNearbySelect = R"JS(function (px, py) {
  const el = this.nodeType === 1 ? this : this.parentElement;
  if (!el || el.ownerDocument !== document) return null;
  if (el.closest('a,button,input,label,textarea,select,summary,iframe,[tabindex],[role],[contenteditable]')) return null;
  if (getComputedStyle(el).cursor === 'pointer') return null;
  const vx = px - window.scrollX, vy = py - window.scrollY;
  for (const d of [2, 4, 6]) {
    const found = new Set();
    for (const [x, y] of [[vx - d, vy], [vx + d, vy], [vx, vy - d], [vx, vy + d]]) {
      const s = document.elementFromPoint(x, y);
      if (!s || !s.matches('select:not(:disabled):not([multiple])') || s.size > 1) continue;
      const r = s.getBoundingClientRect();
      if (Math.min(r.width, r.height) <= 24) found.add(s);
    }
    if (found.size) return found.size === 1 ? found.values().next().value : null;
  }
  return null;
})JS";

// Scrolls first, then focuses. Exceptions are swallowed because the select menu is sent whether or
// not the focus succeeded.
constexpr const char* kFocus = R"JS(function () {
  try {
    if (this.scrollIntoViewIfNeeded) this.scrollIntoViewIfNeeded(); else this.scrollIntoView({block: 'nearest'});
    this.focus();
  } catch (e) {}
})JS";

// Selects option i. The disabled checks are repeated here because the page may have changed since
// the menu was sent. An index out of range gives no option and returns false, and choosing the
// current option again fires nothing. Setting selectedIndex from a script raises no events, so
// "input" and "change" are dispatched by hand for the page's own listeners.
constexpr const char* kChoose = R"JS(function (i) {
  const o = this.options[i];
  if (!o || this.disabled || o.disabled) return false;
  if (o.parentElement && o.parentElement.tagName === 'OPTGROUP' && o.parentElement.disabled) return false;
  if (o.selected) return false;
  this.selectedIndex = i;
  this.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
  this.dispatchEvent(new Event('change', {bubbles: true}));
  return true;
})JS";

// Depth-first search that also enters open shadow roots, which querySelectorAll on the document
// does not reach. A control under 2 pixels in width or height, such as a hidden radio button
// behind a styled label, is scrolled to by its first label instead.
constexpr const char* kScrollTo = R"JS(function (ref) {
  const find = (root) => {
    for (const el of root.querySelectorAll('*')) {
      if (el.getAttribute('data-zt-id') === ref) return el;
      if (el.shadowRoot) { const f = find(el.shadowRoot); if (f) return f; }
    }
    return null;
  };
  const el = find(document);
  if (!el) return false;
  let target = el;
  const r = el.getBoundingClientRect();
  if ((r.width < 2 || r.height < 2) && el.labels && el.labels.length) target = el.labels[0];
  target.scrollIntoView({block: 'center', inline: 'nearest', behavior: 'instant'});
  return true;
})JS";

// Null means the node is not a file input; an empty string means it is one without a data-zt-id.
// view::fileChooser depends on this difference: it drops the first and makes a ref for the second.
constexpr const char* kFileRef = R"JS(function () {
  if (this.tagName !== 'INPUT' || this.type !== 'file') return null;
  return this.getAttribute('data-zt-id') || '';
})JS";

// The outcome of a call whose answer is not needed.
template <typename T>
base::Status done(const base::Result<T>& r) {
  // Only a failed call counts as a failure. A script that answers false, such as kChoose for a
  // disabled option, still ends as Ok.
  if (!r) return base::Fail(r.error());
  return base::Ok();
}

// A substitute ref for elements without data-zt-id: node 57 becomes "live-57".
std::string liveRef(int64_t node) { return base::Sprintf("live-%d", node); }

// Number of UTF-16 code units of a UTF-8 text.
int64_t utf16Length(std::string_view s) {
  // Counts lead bytes and expects valid UTF-8. A four-byte sequence (lead byte 0xF0 or above)
  // needs a surrogate pair and counts two. A text of "a", "é" and one emoji has 1 + 2 + 4 = 7
  // bytes and gives 1 + 1 + 2 = 4.
  int64_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// A page object handle released on every way out.
class handle {
 public:
  // Takes over the object id: from here on the destructor releases it. Copying is deleted so that
  // one id is not released twice.
  handle(const cdp::Page& p, std::string id) : page_(p), id_(std::move(id)) {}
  ~handle() {
    if (id_.empty()) return;
    // A fresh context, since the caller's may already be cancelled or timed out when the handle
    // goes out of scope, as in view::fileChooser.
    auto [ctx, c] = base::WithTimeout(base::Background(), kCall);
    (void)page_.ReleaseObject(ctx, id_);  // a page that went away released it already
    c();
  }
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  const std::string& id() const { return id_; }

 private:
  cdp::Page page_;
  std::string id_;
};

}  // namespace

// The element of a DOM backend node id, as a page object handle.
base::Result<std::string> nodeElement(const base::Context& ctx, const cdp::Page& page,
                                      int64_t backend_node) {
  // The caller owns the returned id and should put it in a handle at once. An answer without an
  // object id becomes a failure, not an empty id.
  TRY_ASSIGN(json::Value r, page.Call(ctx, "DOM.resolveNode", {{"backendNodeId", backend_node}}));
  TRY_ASSIGN(std::string id, cdp::GetString(cdp::Member(r, "object"), "objectId"));
  return id;
}

namespace {

// The surface page's own context (the newest popup's, else the tab's);
// tabMu held.
base::Context surfaceCtxLocked(const view& t) {
  // New popups stand at the back of the list.
  if (!t.popups.empty()) return t.popups.back()->ctx;
  return t.pageCtx;
}

// Intercepts a left press: a select opens the interface's menu instead of
// the browser's popup (the press is consumed); a submit control is noted for
// the send intent and reaches the page, whose send guard stops it.
bool interceptPress(view& t, const base::Context& ctx, const cdp::Page& page, bool single, double x,
                    double y) {
  // Returns true when the press is consumed. Every failure before a select is recognised returns
  // false, so that an unclear press still reaches the page as an ordinary one.
  auto lm = page.Call(ctx, "Page.getLayoutMetrics");
  if (!lm) return false;
  const auto& vv = cdp::Member(*lm, "cssVisualViewport");
  if (!vv.is_object()) return false;
  // The press comes in viewport pixels, while the node lookup and kNearbySelect take document
  // pixels. With the page scrolled down by 600, a press at y 120 is looked up at 720.
  double dx = cdp::GetNumber(vv, "pageX").value_or(0) + x;
  double dy = cdp::GetNumber(vv, "pageY").value_or(0) + y;
  // Checked before std::lround, whose result is unspecified for values that are not finite or do
  // not fit.
  if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > 1e9 || std::fabs(dy) > 1e9) {
    return false;
  }
  auto at = page.Call(ctx, "DOM.getNodeForLocation",
                      {{"x", std::lround(dx)},
                       {"y", std::lround(dy)},
                       {"includeUserAgentShadowDOM", false},
                       {"ignorePointerEventsNone", false}});
  if (!at) return false;
  auto node = cdp::GetInt(*at, "backendNodeId");
  if (!node) return false;
  auto obj = nodeElement(ctx, page, *node);
  if (!obj) return false;
  handle pressed(page, *obj);
  // Declared outside the block below because target may point into it; the handle has to live
  // until the last call on target.
  std::optional<handle> near;
  const std::string* target = &pressed.id();
  int64_t target_node = *node;
  // Just the first click of a series looks for a neighbouring select. The script returns null when
  // the pressed element is itself a control, and target then stays on it.
  if (single) {
    cdp::EvalOptions eo;
    // The select is needed as a page object for further calls, not as a serialised value.
    eo.ReturnByValue = false;
    auto found = page.CallFunctionOn(ctx, pressed.id(), kNearbySelect, {dx, dy}, eo);
    if (found && !found->ObjectID.empty()) {
      near.emplace(page, found->ObjectID);
      // The object id lasts only as long as its handle, but choose() runs later and needs the
      // backend node id. If that id can't be read, the pressed element stays the target.
      auto d = page.Call(ctx, "DOM.describeNode", {{"objectId", found->ObjectID}, {"depth", 0}});
      auto sel_node = d ? cdp::GetInt(cdp::Member(*d, "node"), "backendNodeId")
                        : base::Result<int64_t>(base::Fail(d.error()));
      if (sel_node) {
        target = &near->id();
        target_node = *sel_node;
      }
    }
  }
  auto answer = page.CallFunctionOn(ctx, *target, kClassify);
  if (!answer || answer->Value.is_null()) return false;
  auto kind = cdp::Decode<pressKind>(answer->Value);
  if (!kind) return false;
  if (kind->Kind == "submit") {
    // With a popup up, the press goes through without a mark or a hint.
    if (t.popupUp.load()) return false;
    t.noteSubmitPress();
    t.send(hintMsg{.Kind = "submit_blocked"});
    return false;
  }
  // A select without options has no menu to show, so the page gets the press.
  if (kind->Kind != "select" || kind->Options.empty()) return false;
  std::string ref = kind->Ref.empty() ? liveRef(target_node) : kind->Ref;
  {
    cdp::EvalOptions eo;
    eo.UserGesture = true;
    (void)page.CallFunctionOn(ctx, *target, kFocus, {}, eo);  // the menu works unfocused too
  }
  // Taken only now, so the lock is not held during the page calls above. The gate may have closed
  // meanwhile, hence the second check. The press is consumed even then, because passing it on
  // would open the browser's own popup.
  std::lock_guard<std::mutex> g(t.mu);
  if (t.h->closed || !t.inputAllowedLocked()) return true;
  // Kept even if the tab is no longer active; only the message to the client depends on that.
  t.selectRef = ref;
  t.selectNode = target_node;
  if (t.activeLocked()) {
    t.sendAnyLocked(selectMenu{.Ref = ref, .X = kind->X, .Y = kind->Y, .W = kind->W, .H = kind->H,
                               .Options = kind->Options});
  }
  return true;
}

// The option choice of the interface's select menu.
base::Status choose(view& t, const base::Context& ctx, const cdp::Page& page, const std::string& ref,
                    int64_t index) {
  // A menu can be answered once. The ref is cleared under the lock before the page is called, so a
  // repeated or outdated choice ends as Ok without effect. If the page call then fails, the ref
  // stays used up and the user has to press the select again.
  int64_t node = 0;
  {
    std::lock_guard<std::mutex> g(t.mu);
    if (ref.empty() || ref != t.selectRef) return base::Ok();
    t.selectRef.clear();
    node = t.selectNode;
  }
  TRY_ASSIGN(std::string id, nodeElement(ctx, page, node));
  handle sel(page, id);
  return done(page.CallFunctionOn(ctx, sel.id(), kChoose, {index}));
}

// Runs one message on the surface page. Unknown kinds and event types end as Ok, so the caller
// reports only failed page calls. Must be called without the view's mu, which is locked in here
// and in the helpers.
base::Status dispatch(view& t, const base::Context& ctx, const cdp::Page& page, const input& in) {
  if (in.T == "mouse") {
    if (in.Type != "mousePressed" && in.Type != "mouseReleased" && in.Type != "mouseMoved") {
      return base::Ok();
    }
    if (in.Type == "mousePressed") {
      {
        std::lock_guard<std::mutex> g(t.mu);
        // A press of any button ends the open menu, so a late choice for it is ignored. This has
        // to come before interceptPress, which may record a new menu.
        t.selectRef.clear();
      }
      if (in.Button == "left" && interceptPress(t, ctx, page, in.ClickCount == 1, in.X, in.Y)) {
        return base::Ok();
      }
    }
    return done(page.Call(ctx, "Input.dispatchMouseEvent",
              {{"type", in.Type},
               {"x", in.X},
               {"y", in.Y},
               {"button", in.Button.empty() ? std::string("none") : in.Button},
               {"buttons", in.Buttons},
               {"clickCount", in.ClickCount},
               {"modifiers", in.Modifiers}}));
  }
  if (in.T == "wheel") {
    return done(page.Call(ctx, "Input.dispatchMouseEvent",
              {{"type", "mouseWheel"},
               {"x", in.X},
               {"y", in.Y},
               {"deltaX", in.DX},
               {"deltaY", in.DY},
               {"modifiers", in.Modifiers}}));
  }
  if (in.T == "key") {
    if (in.Type != "keyDown" && in.Type != "rawKeyDown" && in.Type != "keyUp") return base::Ok();
    // Noted before the key is sent, so the mark is there when the page reacts. The release of the
    // key does not count.
    if (in.Type != "keyUp" && in.Key == "Enter") t.noteEnter();
    return done(page.Call(ctx, "Input.dispatchKeyEvent",
              {{"type", in.Type},
               {"modifiers", in.Modifiers},
               {"text", in.Text},
               {"unmodifiedText", in.Text},
               {"code", in.Code},
               {"key", in.Key},
               {"windowsVirtualKeyCode", in.WindowsVirtualKeyCode},
               {"nativeVirtualKeyCode", in.WindowsVirtualKeyCode}}));
  }
  if (in.T == "text") {
    return done(page.Call(ctx, "Input.insertText", {{"text", in.Text}}));
  }
  if (in.T == "ime") {
    int64_t n = utf16Length(in.Text);
    // Keeps 0 <= start <= end <= n. For a text of 2 units with SelStart 3 and SelEnd 1, start
    // becomes 2 and end is raised to 2. Clamping start first also keeps the bounds of the second
    // clamp in order.
    int64_t start = std::clamp<int64_t>(in.SelStart, 0, n);
    int64_t end = std::clamp<int64_t>(in.SelEnd, start, n);
    return done(page.Call(ctx, "Input.imeSetComposition",
              {{"text", in.Text}, {"selectionStart", start}, {"selectionEnd", end}}));
  }
  if (in.T == "scrollTo") {
    if (in.Ref.empty()) return base::Ok();
    return done(page.CallFunction(ctx, kScrollTo, {in.Ref}));
  }
  if (in.T == "selectChoose") return choose(t, ctx, page, in.Ref, in.Index);
  return base::Ok();
}

}  // namespace

// Routes one client message. "peek" is handled before the check for the active tab, so it may name
// another one; everything after that check is dropped without an answer unless it is for the
// active tab.
void hub::forward(const input& in) {
  if (in.T == "peek") {
    setPeek(in.Tab);
    return;
  }
  if (in.T == "perf") return;  // frames are paced whatever the client decodes
  std::shared_ptr<view> t;
  {
    // Held only for the lookup. The shared pointer keeps the tab alive after the lock is released,
    // even if it is removed meanwhile.
    std::lock_guard<std::mutex> g(mu);
    if (closed) return;
    t = tabLocked(in.Tab);
    if (!t || t->jobID != active) return;
  }
  if (in.T == "remember") {
    t->remember(in.Ref, in.On);
  } else if (in.T == "closePopup") {
    // Runs as a task, so the caller does not wait for the popup to close; the captured pointer
    // keeps the view alive until then.
    tasks.spawn([t] { t->closePopup(); });
  } else if (in.T == "wheel") {
    t->queueWheel(in);
  } else {
    t->forward(in);
  }
}

void view::forward(const input& in) {
  // Held until the page has answered, so messages reach it one at a time and a release can't
  // overtake the press before it. tabMu and mu are taken after it, each released before dispatch
  // runs.
  std::lock_guard<std::mutex> ig(inputMu);
  std::optional<cdp::Page> surface;
  base::Context sctx;
  {
    std::lock_guard<std::mutex> tg(tabMu);
    surface = topPageLocked();
    if (surface) sctx = surfaceCtxLocked(*this);
  }
  bool open = false;
  {
    std::lock_guard<std::mutex> g(mu);
    open = inputAllowedLocked() && activeLocked();
  }
  if (surface && open) {
    // One time limit for the whole dispatch, including the several page calls a left press can
    // need. Its parent is the surface's context, so the call ends early when that is cancelled.
    auto [ctx, c] = base::WithTimeout(sctx, kCall);
    auto s = dispatch(*this, ctx, *surface, in);
    c();
    if (!s) report("could not forward input");
    return;
  }
  // Reached when the gate is closed or there is no page.
  bool quiet = (in.T == "mouse" && in.Type == "mouseMoved") || in.T == "wheel" || in.T == "scrollTo";
  if (!quiet) send(hintMsg{.Kind = "input_ignored"});
}

// Merges wheel events while an earlier one is being sent. Distances add up, and the position and
// modifiers are those of the latest event: 100, 120 and 80 arriving during one page call go out as
// a single 300.
void view::queueWheel(const input& in) {
  {
    std::lock_guard<std::mutex> g(wheelMu);
    if (wheelPending) {
      wheelPending->DX += in.DX;
      wheelPending->DY += in.DY;
      wheelPending->X = in.X;
      wheelPending->Y = in.Y;
      wheelPending->Modifiers = in.Modifiers;
    } else {
      wheelPending = in;
    }
    // Runs on the first event as well as on sums. A value that is not finite becomes 0, since
    // std::clamp would let NaN through and it would spoil all later sums.
    auto clamp = [](double v) { return std::isfinite(v) ? std::clamp(v, -kWheelLimit, kWheelLimit) : 0.0; };
    wheelPending->DX = clamp(wheelPending->DX);
    wheelPending->DY = clamp(wheelPending->DY);
    // The running task takes the pending event on its next round. The flag is set under the same
    // lock, so there is one sender per view.
    if (wheelBusy) return;
    wheelBusy = true;
  }
  auto self = shared_from_this();
  bool started = h->tasks.spawn([self] {
    for (;;) {
      input m;
      {
        std::lock_guard<std::mutex> g(self->wheelMu);
        if (!self->wheelPending) {
          // Cleared under the lock that found nothing pending. Otherwise an event queued in
          // between would see the sender as busy and be left waiting until the next one.
          self->wheelBusy = false;
          return;
        }
        m = *self->wheelPending;
        self->wheelPending.reset();
      }
      // Opposite movements can cancel out, for example 50 and -50; there is nothing to send then.
      if (m.DX == 0 && m.DY == 0) continue;
      // Called without wheelMu, so new events can be queued while the page works. The gate is
      // checked at this point, not when the event was queued.
      self->forward(m);
    }
  });
  // No task will run, so the flag is reset to let the next wheel event try again. The pending
  // distance is dropped.
  if (!started) {
    std::lock_guard<std::mutex> g(wheelMu);
    wheelBusy = false;
    wheelPending.reset();
  }
}

// Answers are remembered by default; the set holds the refs that were switched off. It is created
// on the first such ref, and switching a ref on again just erases it.
void view::remember(const std::string& ref, bool on) {
  std::lock_guard<std::mutex> g(mu);
  if (ref.empty() || h->closed) return;
  if (on) {
    if (forget) forget->erase(ref);
    return;
  }
  if (!forget) forget.emplace();
  forget->insert(ref);
}

// Records the file input that asked for a file and tells the client. AttachChosenFile later
// matches the ref and uses the node.
void view::fileChooser(const cdp::Page& page, int64_t backend_node) {
  if (backend_node == 0) return;
  auto [ctx, c] = base::WithTimeout(h->stop, kCall);
  auto obj = nodeElement(ctx, page, backend_node);
  if (!obj) {
    c();
    return;
  }
  std::string ref;
  {
    // The inner block releases the handle before mu is locked below, because the release is itself
    // a page call that may take up to kCall.
    handle el(page, *obj);
    auto r = page.CallFunctionOn(ctx, el.id(), kFileRef);
    c();
    if (!r || !r->Value.is_string()) return;
    ref = r->Value.get<std::string>();
  }
  if (ref.empty()) ref = liveRef(backend_node);
  std::lock_guard<std::mutex> g(mu);
  if (h->closed || !inputAllowedLocked()) return;
  // Replaces a chooser still pending, whose ref is then no longer accepted. It is recorded for an
  // inactive tab too, though the client is told only for the active one.
  fileRef = ref;
  fileNode = backend_node;
  if (activeLocked()) sendAnyLocked(fileMsg{.Ref = ref});
}

void Manager::Remember(const std::string& job_id, const std::string& ref, bool on) {
  auto h = current();
  if (!h) return;
  if (auto t = h->tab(job_id)) t->remember(ref, on);
}

bool Manager::Remembered(const std::string& job_id, const std::string& ref) const {
  auto h = current();
  if (!h) return false;
  auto t = h->tab(job_id);
  if (!t) return false;
  std::lock_guard<std::mutex> g(t->mu);
  // True for a known tab unless the ref was switched off; without a hub or a tab the answer is
  // false.
  return !t->forget || !t->forget->contains(ref);
}

// The flag tells whether ref was the pending chooser. False with Ok means it was not, and nothing
// was done; true with an error means it matched but the file could not be set.
std::pair<bool, base::Status> Manager::AttachChosenFile(const std::string& job_id,
                                                        const std::string& ref,
                                                        const std::string& path) {
  auto h = current();
  auto t = h ? h->tab(job_id) : nullptr;
  if (!t) return {false, base::Fail(ErrNoSession)};
  // Held during the page call so that the page stays the same from the check to the use. Taken
  // before mu, an order other code that needs both has to keep.
  std::lock_guard<std::mutex> tg(t->tabMu);
  int64_t node = 0;
  {
    std::lock_guard<std::mutex> g(t->mu);
    if (ref.empty() || ref != t->fileRef) return {false, base::Ok()};
    node = t->fileNode;
    // Used up before the page is called, so the same ref can't be attached twice. After a failure,
    // a new file chooser is needed.
    t->fileRef.clear();
  }
  if (!t->page) return {true, base::Fail(ErrNoSession)};
  auto [ctx, c] = base::WithTimeout(t->pageCtx, kCall);
  auto r = t->page->Call(ctx, "DOM.setFileInputFiles",
                         {{"files", json::Value::array({path})}, {"backendNodeId", node}});
  c();
  if (!r) return {true, base::Fail(r.error())};
  return {true, base::Ok()};
}

}  // namespace kestrova::livebrowser
