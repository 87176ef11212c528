#include "apply/fields/kept_page.h"

#include "apply/fields/text_field.h"
#include "apply/page/element.h"
#include "apply/page/preamble.h"
#include "apply/page/world.h"
#include "base/json.h"

namespace kestrova::apply {
namespace {

const std::string& describeScript() {
  static const std::string s = pageFunction("ref", R"JS(
  var el = byMarker(ref);
  if (!el) return "";
  var tag = el.tagName.toLowerCase();
  var labelOf = function (e) {
    var l = e.labels && e.labels.length ? clean(e.labels[0].textContent) : "";
    if (!l) l = clean(e.getAttribute("aria-label") || "");
    if (!l && e.value != null) l = clean(String(e.value));
    return l;
  };
  var single = function (kind) {
    return {id: ref, kind: kind, type: String(el.type || tag), label: labelOf(el), name: el.name || "",
            required: !!el.required, value: el.value == null ? "" : String(el.value)};
  };
  var group = function (inputs, kind) {
    var legend = el.closest ? el.closest("fieldset") : null;
    legend = legend && legend.querySelector("legend");
    var options = inputs.map(function (i) {
      var l = i.labels && i.labels.length ? i.labels[0] : null;
      var r = i.getBoundingClientRect();
      return {id: idOf(i), click: l && r.width < 4 ? idOf(l) : idOf(i),
              label: l ? clean(l.textContent) : clean(i.getAttribute("aria-label") || i.value || ""),
              value: String(i.value), checked: !!i.checked};
    });
    return {id: ref, kind: kind, type: kind,
            label: legend ? clean(legend.textContent) : clean(el.getAttribute("aria-label") || ""),
            name: inputs[0].name || "", required: inputs.some(function (i) { return i.required; }),
            value: "", options: options};
  };
  if (tag === "textarea") return JSON.stringify(single("textarea"));
  if (tag === "select") {
    var rec = single("select");
    rec.multiple = !!el.multiple;
    rec.options = [].map.call(el.options, function (o) {
      return {id: "", click: "", label: clean(o.textContent), value: o.value, checked: o.selected};
    });
    return JSON.stringify(rec);
  }
  if (tag === "input") {
    var t = String(el.type || "").toLowerCase();
    if (t === "file") return JSON.stringify(single("file"));
    if (t === "radio" || t === "checkbox") {
      var inputs = [el];
      if (el.name) {
        var scope = el.form || document;
        inputs = [].filter.call(scope.querySelectorAll("input"), function (i) {
          return String(i.type).toLowerCase() === t && i.name === el.name;
        });
      }
      return JSON.stringify(group(inputs, t));
    }
    return JSON.stringify(single("text"));
  }
  var inner = [].slice.call(el.querySelectorAll("input[type=radio], input[type=checkbox]"));
  if (inner.length) return JSON.stringify(group(inner, String(inner[0].type).toLowerCase()));
  return "";)JS");
  return s;
}

constexpr std::string_view kEvents =
    "this.dispatchEvent(new Event('input', {bubbles: true, composed: true}));"
    "this.dispatchEvent(new Event('change', {bubbles: true}));";

const std::string& clearListScript() {
  static const std::string s = std::string(R"JS(function () {
  if (this.multiple) {
    for (var i = 0; i < this.options.length; i++) this.options[i].selected = false;
    this.selectedIndex = -1;
  } else {
    var idx = -1;
    for (var j = 0; j < this.options.length; j++) {
      if (this.options[j].value === "") { idx = j; break; }
    }
    this.selectedIndex = idx;
  })JS") + std::string(kEvents) + "}";
  return s;
}

const std::string& untickScript() {
  static const std::string s = "function () { this.checked = false;" + std::string(kEvents) + "}";
  return s;
}

const std::string& tickedScript() {
  static const std::string s = pageFunction("ids", R"JS(
  return ids.map(function (id) {
    var el = byMarker(id);
    if (!el) return false;
    return el.checked === true || el.getAttribute("aria-checked") === "true" ||
        el.getAttribute("aria-pressed") === "true";
  });)JS");
  return s;
}

// Runs in the isolated world: when trusted input, a change or a click last
// went to each element, from the control up to its form. A hint of where
// the user worked, never what a control holds; a page cannot make a
// trusted event, nor reach what is noted here.
constexpr std::string_view kWatchScript = R"JS((function () {
  if (globalThis.__ztNoted instanceof WeakMap) return true;
  var noted = new WeakMap();
  globalThis.__ztNoted = noted;
  var note = function (e) {
    if (!e.isTrusted) return;
    var path = e.composedPath ? e.composedPath() : [e.target];
    var now = Date.now();
    for (var i = 0; i < path.length; i++) {
      var n = path[i];
      if (!n || n.nodeType !== 1 || n.tagName === "FORM" || n.tagName === "BODY") break;
      noted.set(n, now);
    }
  };
  ["input", "change", "click"].forEach(function (t) { window.addEventListener(t, note, true); });
  return true;
})())JS";

// Runs in the isolated world: discovery's own listing, then what it leaves
// out of a form that the user can still change, and the watch's notes.
const std::string& readFormScript() {
  static const std::string s = pageFunction("rootSel, choiceSel, listed",
                                            "var listAll = " + discoverScript() + ";" + R"JS(
  var attr = function (el, n) { return (el && el.getAttribute && el.getAttribute(n)) || ""; };
  var tryAll = function (from, sel) {
    try { return Array.prototype.slice.call(from.querySelectorAll(sel)); } catch (e) { return []; }
  };
  // Markers go on from the highest the document holds, so that a control
  // first marked here never takes another's marker.
  var top = 0;
  deepAll(document, "[data-zt-id]").forEach(function (e) {
    var m = /^[0-9]{1,9}$/.exec(e.getAttribute("data-zt-id") || "");
    if (m && Number(m[0]) > top) top = Number(m[0]);
  });
  window.__ztSeq = Math.max(Number(window.__ztSeq) || 0, top);
  var records = listAll(rootSel, choiceSel);

  // The form's root as discovery takes it.
  var root = document.body || document.documentElement;
  if (rootSel && typeof rootSel === "object") {
    if (rootSel.nodeType === 1) root = rootSel;
  } else if (rootSel) {
    var roots = [];
    try { roots = [document.querySelector(rootSel)].filter(Boolean); } catch (e) {}
    if (!roots.length) roots = deepAll(document, rootSel);
    if (roots.length) root = roots[0];
  }
  // The markers listed already, and those of the elements that hold what
  // they list (a group's box may hold the whole form, so only its choices).
  var ids = {}, holds = {};
  var take = function (r) {
    ids[r.id] = true;
    if (r.kind !== "radio" && r.kind !== "checkbox" && r.kind !== "buttons") holds[r.id] = true;
    (r.options || []).forEach(function (o) { if (o.id) ids[o.id] = holds[o.id] = true; });
  };
  records.forEach(take);
  // The element is (in) a control listed already.
  var within = function (el) {
    for (var a = el; a; a = parentOrHost(a)) {
      var m = attr(a, "data-zt-id");
      if (m && holds[m]) return true;
    }
    return false;
  };
  // The lists a combo box shows its choices in.
  var listsOf = function (el) {
    var out = tryAll(el, "[role=listbox]");
    (attr(el, "aria-controls") + " " + attr(el, "aria-owns")).split(/\s+/).forEach(function (id) {
      var n = id ? byIdInRoot(el, id) : null;
      if (n && n !== el) out.push(n);
    });
    return out;
  };

  // The controls the form held when the run ended that the listing above
  // no longer gives (the page made one read-only, disabled or hid it, put
  // it in a part the listing leaves out, or moved it out of the form's
  // root): each as it holds now, by its marker, else (the page drew it
  // anew) by its name and kind.
  var kindOf = function (e) {
    var t = String(e.type || "").toLowerCase();
    if (e.tagName === "SELECT") return "select";
    if (e.tagName === "TEXTAREA") return "textarea";
    if (attr(e, "role") === "combobox") return "combobox";
    return t === "radio" || t === "checkbox" || t === "file" ? t : "text";
  };
  var unlisted = function (e) { return e && !ids[attr(e, "data-zt-id")] && !within(e); };
  var named = function (b, test) {
    if (!b.name) return null;
    var hit = deepAll(root, "input, select, textarea, [role=combobox]").filter(function (e) {
      return attr(e, "name") === b.name && unlisted(e) && test(e);
    });
    return hit.length ? hit[0] : null;
  };
  var pressed = function (e) {
    return e.checked === true || attr(e, "aria-checked") === "true" || attr(e, "aria-pressed") === "true";
  };
  var apart = [];
  (listed || []).forEach(function (b) {
    if (ids[b.id] || (b.options || []).some(function (o) { return o.id && ids[o.id]; })) return;
    var r = JSON.parse(JSON.stringify(b));
    if (b.kind === "radio" || b.kind === "checkbox" || b.kind === "buttons") {
      var any = false;
      (r.options || []).forEach(function (o) {
        var e = o.id ? byMarker(o.id) : null;
        if (!e && b.kind !== "buttons") {
          e = named(b, function (x) { return kindOf(x) === b.kind && String(x.value) === o.value; });
        }
        if (e) any = true;
        o.checked = !!e && pressed(e);
      });
      if (!any) return;
      r.value = r.options.filter(function (o) { return o.checked; }).map(function (o) { return o.label; }).join(", ");
    } else {
      var el = byMarker(b.id);
      if (el && within(el)) return;
      if (!el) el = named(b, function (x) { return kindOf(x) === b.kind; });
      if (!el) return;
      r.id = idOf(el);
      if (b.kind === "select") {
        var picked = [];
        [].forEach.call(el.options || [], function (o) {
          if (o.selected && o.value !== "") picked.push(clean(o.textContent));
        });
        (r.options || []).forEach(function (o) {
          o.checked = [].some.call(el.options || [], function (x) { return x.selected && x.value === o.value; });
        });
        r.value = picked.join(", ");
      } else if (b.kind === "file") {
        r.value = el.files && el.files.length ? el.files[0].name : "";
      } else if (el.isContentEditable) {
        r.value = String(el.innerText == null ? el.textContent : el.innerText);
      } else if (el.tagName === "INPUT" || el.tagName === "TEXTAREA") {
        r.value = String(el.value == null ? "" : el.value);
      } else {
        r.value = textOf(el);
      }
    }
    take(r);
    records.push(r);
    apart.push(r.id);
  });
  // In the document's order, those too, so that controls sharing a label
  // are told apart by their place in the form however the page changed
  // them (a choice group by its first choice, as discovery orders it).
  if (apart.length) {
    var order = new Map();
    deepAll(document, "*").forEach(function (e, i) { order.set(e, i); });
    var placeOf = function (r) {
      var o = r.options && r.options.length && r.options[0].id ? byMarker(r.options[0].id) : null;
      var el = o && order.has(o) ? o : byMarker(r.id);
      return el && order.has(el) ? order.get(el) : Infinity;
    };
    records = records.map(function (r, i) { return {r: r, i: i, p: placeOf(r)}; })
        .sort(function (a, b) { return a.p === b.p ? a.i - b.i : (a.p < b.p ? -1 : 1); })
        .map(function (x) { return x.r; });
  }

  // A drawn combo box that shows no text: its list's picked option, else
  // (with the list closed) the option it points at.
  records.forEach(function (r) {
    if (r.kind !== "combobox" || clean(r.value)) return;
    var el = byMarker(r.id);
    if (!el) return;
    var picked = [];
    listsOf(el).forEach(function (l) {
      tryAll(l, "[role=option][aria-selected=true]").forEach(function (o) {
        var t = textOf(o) || clean(o.textContent);
        if (t) picked.push(t);
      });
    });
    var active = attr(el, "aria-activedescendant");
    if (!picked.length && active && attr(el, "aria-expanded") !== "true") {
      var n = byIdInRoot(el, active);
      if (n) picked.push(textOf(n) || clean(n.textContent));
    }
    r.value = picked.join(", ");
  });

  var noted = globalThis.__ztNoted instanceof WeakMap ? globalThis.__ztNoted : null;
  var at = {};
  if (noted) {
    records.forEach(function (r) {
      var els = [byMarker(r.id)];
      (r.options || []).forEach(function (o) {
        if (o.id) els.push(byMarker(o.id));
        if (o.click) els.push(byMarker(o.click));
      });
      if (r.kind === "combobox" && els[0]) els = els.concat(listsOf(els[0]));
      var t = 0;
      els.forEach(function (e) { if (e && noted.has(e) && noted.get(e) > t) t = noted.get(e); });
      if (t) at[r.id] = t;
    });
  }
  return {records: records, at: at, seq: Number(window.__ztSeq) || 0, apart: apart};)JS");
  return s;
}

// Evaluates in the world; the value, or the script's exception as an error.
base::Result<base::json::Value> inWorld(const base::Context& ctx, const cdp::Page& page, const std::string& world,
                                        std::string_view expression) {
  TRY_ASSIGN(int64_t id, worldContext(ctx, page, world));
  TRY_ASSIGN(base::json::Value r, page.Call(ctx, "Runtime.evaluate",
                                            {{"expression", std::string(expression)},
                                             {"contextId", id},
                                             {"returnByValue", true}}));
  if (r.is_object() && r.contains("exceptionDetails")) {
    return base::Fail(base::Error::New("apply: the review tab's form could not be read"));
  }
  if (!r.is_object() || !r.contains("result") || !r["result"].is_object()) return base::json::Value();
  const base::json::Value& res = r["result"];
  return res.contains("value") ? res["value"] : base::json::Value();
}

}  // namespace

base::Status watchEdits(const base::Context& ctx, const cdp::Page& page, const std::string& world) {
  TRY(page.Call(ctx, "Page.addScriptToEvaluateOnNewDocument",
                {{"source", std::string(kWatchScript)}, {"worldName", world}}));
  TRY(inWorld(ctx, page, world, kWatchScript));
  return base::Ok();
}

base::Result<formRead> readForm(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                                const std::string& world, const discoverSpec& where, const std::string& listed) {
  TRY(checkDestination(ctx, page, destination));
  const base::Error unread = base::Error::New("apply: the review tab's form could not be read");
  base::json::Value earlier = listed.empty() ? base::json::Value::array() : base::json::Value::parse(listed, nullptr, false);
  if (earlier.is_discarded()) return base::Fail(unread);
  TRY_ASSIGN(int64_t id, worldContext(ctx, page, world));
  // A root the program keeps is the element it kept, given as itself: the
  // page's copy of its attribute names nothing here.
  base::json::Value root = {{"value", where.Root}};
  std::string handle;
  if (keptRootName(where.Root)) {
    handle = keptRootHandle(ctx, page, where.Root, id);
    root = handle.empty() ? base::json::Value({{"value", ""}}) : base::json::Value({{"objectId", handle}});
  }
  base::json::Value args = base::json::Value::array();
  args.push_back(std::move(root));
  args.push_back({{"value", where.ChoiceButtons}});
  args.push_back({{"value", std::move(earlier)}});
  base::Result<base::json::Value> r = page.Call(ctx, "Runtime.callFunctionOn",
                                                {{"functionDeclaration", readFormScript()},
                                                 {"executionContextId", id},
                                                 {"arguments", std::move(args)},
                                                 {"returnByValue", true}});
  if (!handle.empty()) (void)page.ReleaseObject(ctx, handle);  // best effort: a handle of our own
  if (!r) return base::Fail(r.error());
  if (!r->is_object() || r->contains("exceptionDetails") || !r->contains("result") || !(*r)["result"].is_object()) {
    return base::Fail(unread);
  }
  base::json::Value v = (*r)["result"].contains("value") ? (*r)["result"]["value"] : base::json::Value();
  if (!v.is_object() || !v.contains("records") || !v["records"].is_array()) {
    return base::Fail(unread);
  }
  // What the program left out stays out, and a ticked choice is named as
  // the program noted it, both out of the page's reach.
  leaveOutMarked(ctx, page, v["records"]);
  rememberOptions(ctx, page, v["records"]);
  formRead out{.Records = v["records"].dump()};
  if (v.contains("apart") && v["apart"].is_array()) {
    for (const base::json::Value& id : v["apart"]) {
      if (id.is_string()) out.Apart.insert(id.get<std::string>());
    }
  }
  if (v.contains("at") && v["at"].is_object()) {
    for (const auto& [ref, t] : v["at"].items()) {
      if (!t.is_number()) continue;
      const double ms = t.get<double>();
      if (ms > 0 && ms < 9.0e15) out.NotedAt[ref] = static_cast<int64_t>(ms);  // a finite time in range only
    }
  }
  // The page's own marker count goes past the ones marked here, so that
  // the fillers' listings (in the page's world) mint none twice. A page
  // that breaks this only confuses its own later listings.
  if (v.contains("seq") && v["seq"].is_number()) {
    const double seq = v["seq"].get<double>();
    if (seq > 0 && seq < 1.0e9) {
      (void)page.Evaluate(ctx, "window.__ztSeq = Math.max(Number(window.__ztSeq) || 0, " +
                                   std::to_string(static_cast<int64_t>(seq)) + "); 1");
    }
  }
  return out;
}

base::Result<std::string> describeRef(const base::Context& ctx, const cdp::Page& page,
                                      const destinationTest& destination, const std::string& ref) {
  TRY(checkDestination(ctx, page, destination));
  TRY_ASSIGN(base::json::Value v, page.CallFunction(ctx, describeScript(), {ref}));
  if (!v.is_string() || v.get<std::string>().empty()) return std::string();
  base::json::Value rec = base::json::Value::parse(v.get<std::string>(), nullptr, false);
  if (rec.is_discarded()) return v.get<std::string>();
  base::json::Value records = base::json::Value::array();
  records.push_back(std::move(rec));
  rememberOptions(ctx, page, records);
  return records[0].dump();
}

base::Status clearBox(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                      const std::string& id) {
  TRY_ASSIGN(element e, el(ctx, page, destination, id));
  point(ctx, e, "type");
  clearText(ctx, e);
  return base::Ok();
}

base::Status clearList(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                       const std::string& id) {
  TRY_ASSIGN(element e, el(ctx, page, destination, id));
  TRY(page.CallFunctionOn(ctx, e.objectID, clearListScript()));
  return base::Ok();
}

base::Status untick(const base::Context& ctx, const cdp::Page& page, const destinationTest& destination,
                    const std::string& id, bool checkbox) {
  TRY_ASSIGN(element e, el(ctx, page, destination, id));
  if (checkbox) TRY(clickEl(ctx, e));
  TRY_ASSIGN(std::vector<bool> still, tickedNow(ctx, page, destination, {id}));
  if (!still.empty() && still[0]) TRY(page.CallFunctionOn(ctx, e.objectID, untickScript()));
  return base::Ok();
}

base::Result<std::vector<bool>> tickedNow(const base::Context& ctx, const cdp::Page& page,
                                          const destinationTest& destination, const std::vector<std::string>& ids) {
  TRY(checkDestination(ctx, page, destination));
  TRY_ASSIGN(base::json::Value v, page.CallFunction(ctx, tickedScript(), {ids}));
  std::vector<bool> out;
  if (!v.is_array()) return base::Fail(base::Error::New("apply: the page did not say which choices are ticked"));
  for (const base::json::Value& b : v) out.push_back(b.is_boolean() && b.get<bool>());
  return out;
}

}  // namespace kestrova::apply
