// Field rectangles and page values: a measuring loop per attached page
// reads the boxes of the tab's fields (and of their question texts and the
// submit control) and what the user typed, with one page script, and
// publishes what changed.
#include "base/text.h"
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

namespace {

constexpr base::Duration kRectsTick = 250 * base::Millisecond;
constexpr base::Duration kScript = 2 * base::Second;
// Inactive tabs are read every twelfth tick (3 s).
constexpr int64_t kInactiveEvery = 12;

// Called with the tracked refs (boxes and values) and the layout refs
// (boxes only). Password inputs never give a value: what a user types
// there must not leave the page.
constexpr const char* kMeasureScript = R"JS(function (tracked, layout) {
  const track = new Set(tracked || []);
  const want = new Set([...(tracked || []), ...(layout || [])]);
  const rects = {};
  const values = {};
  const sx = window.scrollX || 0, sy = window.scrollY || 0;
  const box = (r) => ({ x: r.left + sx, y: r.top + sy, w: r.width, h: r.height });
  const big = (r) => r && r.width >= 2 && r.height >= 2;
  const firstLabel = (el) => (el.labels && el.labels.length ? el.labels[0] : null);
  const question = (el) => {
    let q = null;
    const ids = (el.getAttribute("aria-labelledby") || "").split(/\s+/).filter(Boolean);
    const root = el.getRootNode();
    for (const id of ids) {
      q = (root && root.getElementById ? root.getElementById(id) : null) || document.getElementById(id);
      if (q) break;
    }
    if (!q) q = firstLabel(el);
    if (!q || q.contains(el)) return null;
    return q;
  };
  const valueOf = (el) => {
    const tag = el.tagName;
    if (tag === "INPUT") {
      const t = (el.getAttribute("type") || "text").toLowerCase();
      if (t === "file") return el.files && el.files.length ? el.files[0].name : "";
      if (t === "checkbox" || t === "radio") return el.checked ? el.value : "";
      if (t === "hidden" || t === "password" || el.type === "password") return "";
      return String(el.value || "").trim();
    }
    if (tag === "TEXTAREA") return String(el.value || "").trim();
    if (tag === "SELECT") {
      if (!el.value) return "";
      const o = el.options[el.selectedIndex];
      return o ? o.label : "";
    }
    return "";
  };
  const check = (el) => {
    const ref = el.getAttribute("data-zt-id");
    if (!ref || !want.has(ref)) return;
    if (getComputedStyle(el).visibility === "hidden") return;
    let target = el;
    if (el.matches("input[role=combobox]")) {
      const c = el.closest(".select__control");
      if (c) target = c;
    }
    let r = target.getBoundingClientRect();
    if (r.width < 2 || r.height < 2) {
      const l = firstLabel(el);
      r = l ? l.getBoundingClientRect() : null;
    }
    if (big(r)) rects[ref] = box(r);
    const q = question(el);
    if (q) {
      const range = document.createRange();
      range.selectNodeContents(q);
      const qr = range.getBoundingClientRect();
      if (big(qr)) rects["?" + ref] = box(qr);
    }
    if (track.has(ref)) {
      const v = valueOf(el);
      if (v) values[ref] = v;
    }
  };
  const visit = (root) => {
    for (const el of root.querySelectorAll("*")) {
      if (el.shadowRoot) visit(el.shadowRoot);
      check(el);
    }
  };
  visit(document);
  return { rects, values };
})JS";

struct measurement {
  std::map<std::string, Rect> Rects;
  std::map<std::string, std::string> Values;
};
KESTROVA_JSON(measurement, M("rects", &Self::Rects), M("values", &Self::Values))

}  // namespace

void view::trackRects(base::Context ctx, cdp::Page p) {
  for (int64_t tick = 1;; ++tick) {
    if (!base::SleepFor(ctx, kRectsTick)) return;
    if (top.load() != nullptr) continue;
    bool is_active;
    {
      std::lock_guard<std::mutex> g(mu);
      is_active = activeLocked();
    }
    if (is_active) {
      measureRects(ctx, p, true);
    } else if (tick % kInactiveEvery == 0) {
      measureRects(ctx, p, false);
    }
  }
}

void view::measureRects(const base::Context& ctx, const cdp::Page& p, bool full) {
  int64_t version;
  bool may_work;
  std::vector<std::string> tracked, layout;
  {
    std::lock_guard<std::mutex> g(mu);
    version = fieldVersion;
    may_work = inputAllowedLocked();
    for (const Field& f : fields) {
      if (!f.OnPage || f.Ref.empty()) continue;
      bool program_filled = f.State == "filled" && !f.Origin;
      // A text the program filled is read too: the page may cut it short.
      bool text = f.FieldType == "text" || f.FieldType == "textarea";
      if (!program_filled || text) {
        tracked.push_back(f.Ref);
      } else if (full) {
        layout.push_back(f.Ref);
      }
    }
  }
  measurement got;
  if (!tracked.empty() || !layout.empty()) {
    auto [sctx, cancel] = base::WithTimeout(ctx, kScript);
    auto v = p.CallFunction(sctx, kMeasureScript, {base::json::Value(tracked), base::json::Value(layout)});
    cancel();
    if (!v) return;
    if (!base::json::Unmarshal(cdp::Dump(*v), got)) return;
  }
  if (full) {
    auto [sctx, cancel] = base::WithTimeout(ctx, kScript);
    auto sub = readSubmit(sctx, p);
    cancel();
    if (sub) got.Rects["__submit"] = sub->rect;
  }
  std::lock_guard<std::mutex> g(mu);
  if (h->closed || fieldVersion != version || ctx.Done()) return;
  // A carried answer the user edited on the page is theirs now.
  bool edited = false;
  for (Field& f : fields) {
    if (!f.Origin || !f.OnPage || (f.FieldType != "text" && f.FieldType != "textarea")) continue;
    auto it = got.Values.find(f.Ref);
    if (it == got.Values.end() || it->second == f.Value) continue;
    f.Origin.reset();
    f.Value = it->second;
    edited = true;
  }
  if (edited) {
    ++fieldVersion;
    emitFieldsLocked();
  }
  // While the filler works in the tab, what the page shows is its own
  // typing, not the user's.
  if (may_work || (!full && !running)) {
    if (got.Values != values) {
      values = got.Values;
      thumbDirty = h->now();
      emitFieldsLocked();
    }
  }
  if (full && activeLocked() && got.Rects != rects) {
    rects = got.Rects;
    sendAnyLocked(rectsMsg{.Rects = rects});
  }
}

void view::updateRects(const std::map<std::string, Rect>& next) {
  std::lock_guard<std::mutex> g(mu);
  if (h->closed || next == rects) return;
  rects = next;
  if (activeLocked()) sendAnyLocked(rectsMsg{.Rects = rects});
}

}  // namespace kestrova::livebrowser
