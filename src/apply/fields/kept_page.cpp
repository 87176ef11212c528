#include "apply/fields/kept_page.h"

#include "apply/fields/text_field.h"
#include "apply/page/element.h"
#include "apply/page/preamble.h"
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

// Runs in the isolated world. An input counts as the user's only when the
// user's own act went to that very control just before it, in the same
// task: the browser's own editing step (a trusted beforeinput, which only
// a key, a paste, a drop or the input method makes; a page's execCommand
// makes none) on a text box, a trusted click on a box or radio (or its
// label; a script's click() is never trusted), the user's last key or
// pointer for any other control. Trusted alone is not enough: the browser
// marks as trusted the input events of a script's click() and of its
// execCommand, and the user's activation lasts seconds after any key.
// What the user's input left in the control is noted at once, before the
// page's own handlers run, so a page that rewrites or empties it later is
// told apart from the user.
constexpr std::string_view kWatchScript = R"JS((function () {
  if (globalThis.__ztEdits) return true;
  var seen = new Map();
  var held = {key: null, typing: null, pressed: null}, pointed = null;
  var salt = Math.random().toString(36).slice(2, 8), minted = 0;
  var tag = function (el) { return String(el.tagName || "").toLowerCase(); };
  var deep = function (e) {
    var p = e.composedPath ? e.composedPath() : [];
    var t = p.length ? p[0] : e.target;
    return t && t.nodeType === 1 ? t : null;
  };
  // What a key or pointer went to: the control itself, else the control of
  // the label it is on.
  var controlOf = function (t) {
    if (!t || /^(input|select|textarea)$/.test(tag(t))) return t;
    var l = t.closest ? t.closest("label") : null;
    return l && l.control ? l.control : t;
  };
  var type = function (el) { return String(el.type || "").toLowerCase(); };
  var choice = function (el) { return tag(el) === "input" && (type(el) === "checkbox" || type(el) === "radio"); };
  var editable = function (el) {
    if (el.isContentEditable || tag(el) === "textarea") return true;
    return tag(el) === "input" && /^(text|search|url|tel|email|password|number)?$/.test(type(el));
  };
  var active = function () {
    var u = navigator.userActivation;
    return !!(u && u.isActive);
  };
  var clean = function (t) { return String(t || "").replace(/\s+/g, " ").trim(); };
  // What the control holds: its group's ticks, a list's picked options (as
  // discovery shows them), else its text.
  var state = function (el) {
    if (choice(el)) {
      var group = [el];
      if (el.name) {
        var scope = el.form || (el.getRootNode ? el.getRootNode() : document);
        group = [].filter.call(scope.querySelectorAll("input"), function (i) {
          return type(i) === type(el) && i.name === el.name;
        });
      }
      var ticks = group.map(function (i) { return [i, !!i.checked]; });
      return {ticks: ticks, sig: ticks.map(function (p) { return p[1] ? "1" : "0"; }).join("")};
    }
    if (tag(el) === "select") {
      var picked = [], at = [];
      [].forEach.call(el.options, function (o, i) {
        if (!o.selected) return;
        at.push(i);
        if (o.value !== "") picked.push(clean(o.textContent));
      });
      return {value: picked.join(", "), sig: at.join(",")};
    }
    var v = el.isContentEditable ? String(el.textContent) : String(el.value == null ? "" : el.value);
    return {value: v, sig: v};
  };
  // What a key, a click or an editing step went to, held until its task is
  // over.
  var hold = function (name, v) {
    held[name] = v;
    setTimeout(function () { if (held[name] === v) held[name] = null; }, 0);
  };
  window.addEventListener("keydown", function (e) {
    if (!e.isTrusted) return;
    pointed = controlOf(deep(e));
    hold("key", pointed);
  }, true);
  window.addEventListener("pointerdown", function (e) {
    if (e.isTrusted) pointed = controlOf(deep(e));
  }, true);
  window.addEventListener("click", function (e) {
    if (e.isTrusted) hold("pressed", controlOf(deep(e)));
  }, true);
  window.addEventListener("beforeinput", function (e) {
    var t = e.isTrusted ? deep(e) : null;
    if (t) hold("typing", {el: t, ev: e});
  }, true);
  window.addEventListener("input", function (e) {
    var t = e.isTrusted ? deep(e) : null;
    if (!t) return;
    var own = false;
    if (choice(t)) {
      own = held.pressed === t;
      if (own) held.pressed = null;
    } else if (editable(t)) {
      // The input that the step itself makes: same control, same kind and
      // data, not stopped by the page (which may then write its own), and
      // of a key pressed in that control when a key made it (a page that
      // moves the focus as a key goes down takes the key elsewhere).
      var s = held.typing;
      own = !!s && s.el === t && !s.ev.defaultPrevented && s.ev.inputType === e.inputType &&
          (s.ev.data == null || e.data == null || s.ev.data === e.data) && (!held.key || held.key === t);
      if (own) held.typing = null;
    } else {
      own = pointed === t && active();
    }
    if (!own) return;
    seen.delete(t);
    seen.set(t, {at: Date.now(), state: state(t)});
  }, true);
  // A control the run never marked gets a marker of this world's own, so
  // that the engine can find it.
  var mint = function (el) {
    var id = el.getAttribute("data-zt-id");
    if (!id) {
      id = "ke" + salt + "-" + (++minted);
      el.setAttribute("data-zt-id", id);
    }
    return id;
  };
  var refOf = function (el) {
    if (el.getAttribute("data-zt-id")) return el.getAttribute("data-zt-id");
    if (tag(el) === "input" || tag(el) === "textarea" || tag(el) === "select") return mint(el);
    var host = el.closest ? el.closest("[data-zt-id]") : null;
    return host ? host.getAttribute("data-zt-id") : mint(el);
  };
  globalThis.__ztEdits = function () {
    var out = [];
    seen.forEach(function (rec, el) {
      if (!el.isConnected) return;
      var item = {ref: refOf(el), at: rec.at, changed: state(el).sig !== rec.state.sig};
      if (rec.state.ticks) {
        item.ticks = rec.state.ticks.filter(function (p) { return p[0].isConnected; }).map(function (p) {
          return {ref: mint(p[0]), checked: p[1]};
        });
      } else {
        item.value = rec.state.value;
      }
      out.push(item);
    });
    return out;
  };
  return true;
})())JS";

// The tab's isolated world `world` in its main frame's current document:
// the same world each time it is asked for by name, so what its script
// noted is there to read.
base::Result<int64_t> worldContext(const base::Context& ctx, const cdp::Page& page, const std::string& world) {
  TRY_ASSIGN(std::string frame, page.MainFrameID(ctx));
  TRY_ASSIGN(base::json::Value r,
             page.Call(ctx, "Page.createIsolatedWorld", {{"frameId", frame}, {"worldName", world}}));
  const base::json::Value* id = r.is_object() && r.contains("executionContextId") ? &r["executionContextId"] : nullptr;
  if (id == nullptr || !id->is_number_integer()) {
    return base::Fail(base::Error::New("apply: the tab gave no place to watch its edits"));
  }
  return id->get<int64_t>();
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
    return base::Fail(base::Error::New("apply: the tab's edit watch failed"));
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

base::Result<std::vector<editMark>> readEdits(const base::Context& ctx, const cdp::Page& page,
                                              const std::string& world) {
  TRY_ASSIGN(base::json::Value v,
             inWorld(ctx, page, world, "typeof __ztEdits === 'function' ? __ztEdits() : null"));
  if (!v.is_array()) return base::Fail(base::Error::New("apply: the tab's edits cannot be told"));
  std::vector<editMark> out;
  for (const base::json::Value& e : v) {
    if (!e.is_object() || !e.contains("ref") || !e["ref"].is_string() || !e.contains("at") ||
        !e["at"].is_number()) {
      continue;
    }
    const double at = e["at"].get<double>();
    if (!(at >= 0 && at < 9.0e15)) continue;  // a finite time in range only
    editMark m{.Ref = e["ref"].get<std::string>(), .AtMillis = static_cast<int64_t>(at)};
    m.PageChanged = e.contains("changed") && e["changed"].is_boolean() && e["changed"].get<bool>();
    if (e.contains("value") && e["value"].is_string()) m.Value = e["value"].get<std::string>();
    if (e.contains("ticks") && e["ticks"].is_array()) {
      for (const base::json::Value& t : e["ticks"]) {
        if (t.is_object() && t.contains("ref") && t["ref"].is_string() && t.contains("checked") &&
            t["checked"].is_boolean()) {
          m.Ticks.emplace_back(t["ref"].get<std::string>(), t["checked"].get<bool>());
        }
      }
    }
    out.push_back(std::move(m));
  }
  return out;
}

base::Result<std::string> describeRef(const base::Context& ctx, const cdp::Page& page,
                                      const destinationTest& destination, const std::string& ref) {
  TRY(checkDestination(ctx, page, destination));
  TRY_ASSIGN(base::json::Value v, page.CallFunction(ctx, describeScript(), {ref}));
  return v.is_string() ? v.get<std::string>() : std::string();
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
