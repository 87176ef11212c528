// The page readers of the form map: the page's buttons and links, and the
// text just before a field. Both open with the shared page helpers and get
// their values as JSON arguments.
#include "apply/page/preamble.h"
#include "apply/step/formmap.h"

namespace kestrova::apply {

namespace {

// (root selector, limit) -> list of page-control records.
const char* const kPageControlsBody = R"JS(
  var root = null;
  if (rootSel) {
    try { root = document.querySelector(rootSel); } catch (e) {}
  }
  var sel = "button, input[type=submit], input[type=button], [role=button], a[href]";
  var all = function (from) {
    try { return Array.prototype.slice.call(from.querySelectorAll(sel)); } catch (e) { return []; }
  };
  var chrome = "header, nav, footer, [role=navigation], [role=banner], [role=contentinfo]";
  var runes = function (t) { return Array.from(t); };
  var candidates = (root ? all(root) : []).concat(all(document));
  var seen = new Set();
  var out = [];
  for (var i = 0; i < candidates.length && out.length < limit; i++) {
    var el = candidates[i];
    if (seen.has(el)) continue;
    seen.add(el);
    if (!shown(el)) continue;
    var text = "";
    var from = [textOf(el), el.tagName === "INPUT" || el.tagName === "BUTTON" ? el.value : "",
                el.getAttribute("aria-label"), el.getAttribute("title")];
    for (var k = 0; k < from.length && !text; k++) text = clean(from[k]);
    if (!text) continue;
    if (el.tagName === "A" && (runes(text).length > 40 || el.closest(chrome))) continue;
    var box = el.getBoundingClientRect();
    out.push({
      id: idOf(el),
      text: runes(text).slice(0, 80).join(""),
      tag: el.tagName.toLowerCase(),
      role: el.getAttribute("role") || "",
      type: el.getAttribute("type") || "",
      x: Math.round(box.left + window.scrollX),
      y: Math.round(box.top + window.scrollY),
      w: Math.round(box.width),
      h: Math.round(box.height),
      inForm: !!(root && root.contains(el)),
      disabled: el.disabled === true || el.getAttribute("aria-disabled") === "true"
    });
  }
  return out;
)JS";

// (ids) -> one text per id.
const char* const kNearTextsBody = R"JS(
  var lastRunes = function (t, n) {
    var r = Array.from(t);
    return r.slice(Math.max(0, r.length - n)).join("");
  };
  return ids.map(function (id) {
    var el = byMarker(id);
    if (!el) return "";
    // The element's own labels are sent as its label already.
    var labels = el.labels ? Array.prototype.slice.call(el.labels) : [];
    String(el.getAttribute("aria-labelledby") || "").split(/\s+/).forEach(function (ref) {
      if (!ref) return;
      var n = byIdInRoot(el, ref);
      if (n) labels.push(n);
    });
    var node = el;
    for (var level = 0; level < 4 && node; level++) {
      for (var s = node.previousElementSibling; s; s = s.previousElementSibling) {
        if (s.tagName === "LABEL" || labels.indexOf(s) >= 0) continue;
        var t = textOf(s);
        if (t) return lastRunes(t, 160);
      }
      node = node.parentElement;
    }
    return "";
  });
)JS";

// The script text is assembled on the first call and reused afterwards. The local static is
// initialised once even when several runs call at the same moment, and the returned reference
// stays valid for later calls.
const std::string& pageControlsScript() {
  static const std::string s = pageFunction("rootSel, limit", kPageControlsBody);
  return s;
}

// The parameter name has to be the one the script body reads, "ids"; renaming only one of the two
// breaks the script at run time, not at build time.
const std::string& nearTextsScript() {
  static const std::string s = pageFunction("ids", kNearTextsBody);
  return s;
}

}  // namespace

// The script lists the root's controls before the whole document's and skips elements already
// seen, so a form button counts once against the limit. A root that is empty or matches nothing
// still gives the document's controls, all with InForm false.
std::vector<pageControl> pageControls(const base::Context& ctx, const cdp::Page& page, std::string_view root) {
  // Arguments are bound by position, so their order must follow the parameter list "rootSel,
  // limit".
  base::Result<base::json::Value> r =
      page.CallFunction(ctx, pageControlsScript(), {std::string(root), static_cast<int64_t>(kMapControls)});
  if (!r) return {};
  std::vector<pageControl> out;
  // A result that does not decode gives no records at all, not the ones read so far.
  if (!base::json::Unmarshal(r->dump(), out)) return {};
  // The script stops at the same limit; cutting here keeps the bound whatever the page handed
  // back.
  if (out.size() > kMapControls) out.resize(kMapControls);
  return out;
}

// An id whose element is gone still gets an entry, with empty text, so a caller can't tell "no
// such element" from "no text before it".
std::map<std::string, std::string, std::less<>> nearTexts(const base::Context& ctx, const cdp::Page& page,
                                                          std::span<const std::string> ids) {
  // Without ids there is nothing to ask, and the call to the page is saved.
  if (ids.empty()) return {};
  base::json::Value list = base::json::Value::array();
  for (const std::string& id : ids) list.push_back(id);
  base::Result<base::json::Value> r = page.CallFunction(ctx, nearTextsScript(), {list});
  // Texts belong to ids by position alone. With a list of another length no text could be assigned
  // for certain, so all are dropped.
  if (!r || !r->is_array() || r->size() != ids.size()) return {};
  std::map<std::string, std::string, std::less<>> out;
  for (size_t i = 0; i < ids.size(); ++i) {
    // One entry that is not a string discards the texts already collected too.
    if (!(*r)[i].is_string()) return {};
    out[ids[i]] = (*r)[i].get<std::string>();
  }
  return out;
}

}  // namespace kestrova::apply
