#include "apply/page/discover.h"

#include <algorithm>

#include "apply/page/element.h"
#include "apply/page/preamble.h"
#include "apply/page/world.h"
#include "platform/cdp/dom.h"
#include "base/format.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

// In the marks world: each option as the program knows it, or null where
// its element is gone or is no tickable input.
const std::string& rememberScript() {
  static const std::string s = pageFunction("opts", R"JS(
  var noted = globalThis.__ztOptions instanceof WeakMap ? globalThis.__ztOptions : new WeakMap();
  globalThis.__ztOptions = noted;
  return opts.map(function (o) {
    var el = byMarker(o.id);
    if (!el || typeof el.checked !== "boolean") return null;
    var value = String(el.value == null ? "" : el.value);
    if (!el.checked) {
      if (value !== o.value) return null;
      noted.set(el, {label: o.label, value: value});
      return {label: o.label, value: value, checked: false};
    }
    var n = noted.get(el);
    return {label: n && n.value === value ? n.label : o.label, value: value, checked: true};
  });)JS");
  return s;
}

// In the marks world: the set of elements the program left out, made on
// first use, and the leaveOut(el) its own scripts put elements in it with.
constexpr const char* kLeftOutSet = R"JS(
  var leftOutSet = globalThis.__ztLeftOut instanceof WeakSet ? globalThis.__ztLeftOut : new WeakSet();
  globalThis.__ztLeftOut = leftOutSet;
  var leaveOut = function (el) {
    if (!el || el.nodeType !== 1) return;
    leftOutSet.add(el);
    globalThis.__ztLeftOutAny = true;
  };
)JS";

// In the marks world: for each of `refs` (lists of markers, a control's own
// first, then its options'), which are left out. A marker is left out when
// every element carrying it is (in) an element left out.
const std::string& leftOutScript() {
  static const std::string s = pageFunction("refs", std::string(kLeftOutSet) + R"JS(
  if (!globalThis.__ztLeftOutAny) return refs.map(function (list) { return list.map(function () { return false; }); });
  var carrying = new Map();
  deepAll(document, "[data-zt-id]").forEach(function (e) {
    var m = e.getAttribute("data-zt-id");
    if (!carrying.has(m)) carrying.set(m, []);
    carrying.get(m).push(e);
  });
  var out = function (ref) {
    var els = ref ? carrying.get(String(ref)) || [] : [];
    return els.length > 0 && els.every(function (e) {
      for (var a = e; a; a = parentOrHost(a)) if (leftOutSet.has(a)) return true;
      return false;
    });
  };
  return refs.map(function (list) { return list.map(out); });)JS");
  return s;
}

// In the marks world: the roots the program keeps, by name, and the numbers
// each element is kept by, by attribute.
constexpr const char* kKeptRoots = R"JS(
  var keptRoots = globalThis.__ztRoots instanceof Map ? globalThis.__ztRoots : new Map();
  globalThis.__ztRoots = keptRoots;
  var rootMarks = globalThis.__ztRootMarks instanceof WeakMap ? globalThis.__ztRootMarks : new WeakMap();
  globalThis.__ztRootMarks = rootMarks;
)JS";

const std::string& keepRootScript() {
  static const std::string s = std::string("function (attr, mark) {") + kKeptRoots + R"JS(
  var el = this;
  if (!el || el.nodeType !== 1) return "";
  var own = rootMarks.get(el) || {};
  if (!own[attr] && mark) own[attr] = String(mark);
  if (!own[attr]) return "";
  rootMarks.set(el, own);
  keptRoots.set("[" + attr + '="' + own[attr] + '"]', el);
  if (el.getAttribute(attr) !== own[attr]) el.setAttribute(attr, own[attr]);
  return own[attr];
})JS";
  return s;
}

const std::string& keptRootScript() {
  static const std::string s = std::string("function (name) {") + kKeptRoots + R"JS(
  var el = keptRoots.get(name);
  return el && el.isConnected ? el : null;
})JS";
  return s;
}

std::string objectIDOf(const base::json::Value& r, const char* member) {
  if (!r.is_object() || !r.contains(member) || !r[member].is_object()) return {};
  const base::json::Value& o = r[member];
  return o.contains("objectId") && o["objectId"].is_string() ? o["objectId"].get<std::string>() : std::string();
}

// The handle, in the context `context` (0: the page's own world), of the
// element `element` is a handle of in another; "" when there is none.
std::string handleIn(const base::Context& ctx, const cdp::Page& page, const std::string& element, int64_t context) {
  base::Result<int64_t> node = cdp::BackendNodeID(ctx, page, element);
  if (!node) return {};
  base::json::Value params = {{"backendNodeId", *node}};
  if (context != 0) params["executionContextId"] = context;
  base::Result<base::json::Value> r = page.Call(ctx, "DOM.resolveNode", std::move(params));
  return r ? objectIDOf(*r, "object") : std::string();
}

}  // namespace

base::Result<std::vector<control>> discover(const base::Context& ctx, const cdp::Page& page,
                                            const destinationTest& destination, const discoverSpec& where) {
  TRY(checkDestination(ctx, page, destination));
  if (!where.Prepare.empty()) {
    // The adapter's own preparation (opening collapsed sections and the
    // like); the listing below reads whatever the page shows after it. Its
    // outcome is of no interest, so a promise it gives is not waited for.
    prepareInMarks(ctx, page, where.Prepare);
  }
  // A root the program keeps is the element it kept, given as itself: the
  // page's copy of its attribute, on it or on a decoy, names nothing here.
  std::string handle;
  base::json::Value root = rootArgument(ctx, page, where.Root, handle);
  base::Result<base::json::Value> r = page.CallFunction(ctx, discoverScript(), {root, where.ChoiceButtons});
  if (!handle.empty()) (void)page.ReleaseObject(ctx, handle);  // best effort: a handle of our own
  if (!r) return base::Fail(base::Errorf("apply: discover fields: %w", r.error()));
  leaveOutMarked(ctx, page, *r);
  rememberOptions(ctx, page, *r);
  std::vector<control> out;
  if (base::Status st = base::json::Unmarshal(r->dump(), out); !st) {
    return base::Fail(base::Errorf("apply: decode fields: %w", st.error()));
  }
  return out;
}

void rememberOptions(const base::Context& ctx, const cdp::Page& page, base::json::Value& records) {
  if (!records.is_array()) return;
  auto choiceRecord = [](const base::json::Value& r) {
    if (!r.is_object() || !r.contains("kind") || !r["kind"].is_string()) return false;
    const std::string& k = r["kind"].get_ref<const std::string&>();
    return (k == "radio" || k == "checkbox") && r.contains("options") && r["options"].is_array();
  };
  auto text = [](const base::json::Value& o, const char* key) {
    return o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
  };
  std::vector<base::json::Value*> at;
  base::json::Value list = base::json::Value::array();
  for (base::json::Value& r : records) {
    if (!choiceRecord(r)) continue;
    for (base::json::Value& o : r["options"]) {
      if (!o.is_object() || text(o, "id").empty()) continue;
      at.push_back(&o);
      list.push_back({{"id", text(o, "id")}, {"label", text(o, "label")}, {"value", text(o, "value")}});
    }
  }
  if (at.empty()) return;
  base::Result<base::json::Value> got = callInWorld(ctx, page, std::string(kMarksWorld), rememberScript(), {list});
  // A tab that gives no world (a document going away) leaves the options
  // as listed; the next read notes them.
  if (!got || !got->is_array() || got->size() != at.size()) return;
  for (size_t i = 0; i < at.size(); ++i) {
    const base::json::Value& v = (*got)[i];
    if (!v.is_object() || !v.contains("label") || !v["label"].is_string() || !v.contains("value") ||
        !v["value"].is_string() || !v.contains("checked") || !v["checked"].is_boolean()) {
      continue;
    }
    (*at[i])["label"] = v["label"];
    (*at[i])["value"] = v["value"];
    (*at[i])["checked"] = v["checked"];
  }
  for (base::json::Value& r : records) {
    if (!choiceRecord(r)) continue;
    std::vector<std::string> ticked;
    for (const base::json::Value& o : r["options"]) {
      if (o.is_object() && o.contains("checked") && o["checked"].is_boolean() && o["checked"].get<bool>()) {
        ticked.push_back(text(o, "label"));
      }
    }
    r["value"] = base::Join(ticked, ", ");
  }
}

void prepareInMarks(const base::Context& ctx, const cdp::Page& page, const std::string& expression) {
  // Its value is not returned, so a promise it gives is not waited for.
  (void)callInWorld(ctx, page, std::string(kMarksWorld),
                    std::string("function () {") + kLeftOutSet + "(" + expression + ");\n return true; }", {});
}

void leaveOutMarked(const base::Context& ctx, const cdp::Page& page, base::json::Value& records) {
  if (!records.is_array() || records.empty()) return;
  auto ref = [](const base::json::Value& o) {
    return o.is_object() && o.contains("id") && o["id"].is_string() ? o["id"].get<std::string>() : std::string();
  };
  base::json::Value refs = base::json::Value::array();
  for (const base::json::Value& r : records) {
    base::json::Value list = base::json::Value::array();
    list.push_back(ref(r));
    if (r.is_object() && r.contains("options") && r["options"].is_array()) {
      for (const base::json::Value& o : r["options"]) list.push_back(ref(o));
    }
    refs.push_back(std::move(list));
  }
  base::Result<base::json::Value> got = callInWorld(ctx, page, std::string(kMarksWorld), leftOutScript(), {refs});
  if (!got || !got->is_array() || got->size() != records.size()) return;
  auto marked = [](const base::json::Value& v, size_t i) { return i < v.size() && v[i].is_boolean() && v[i].get<bool>(); };
  base::json::Value kept = base::json::Value::array();
  for (size_t i = 0; i < records.size(); ++i) {
    base::json::Value& r = records[i];
    const base::json::Value& out = (*got)[i];
    if (!out.is_array()) {
      kept.push_back(std::move(r));
      continue;
    }
    // A choice is judged by its options (its own element is only the box
    // that holds them, which may be the whole form); any other control by
    // its element.
    const bool choice = r.is_object() && r.contains("options") && r["options"].is_array() &&
                        std::ranges::any_of(r["options"], [&](const base::json::Value& o) { return !ref(o).empty(); });
    bool any = false;
    base::json::Value options = base::json::Value::array();
    if (choice) {
      for (size_t j = 0; j < r["options"].size(); ++j) {
        if (marked(out, j + 1)) continue;
        any = any || !ref(r["options"][j]).empty();
        options.push_back(r["options"][j]);
      }
    }
    if (choice ? !any : marked(out, 0)) continue;
    if (choice && options.size() != r["options"].size()) {
      std::vector<std::string> ticked;
      for (const base::json::Value& o : options) {
        if (o.is_object() && o.contains("checked") && o["checked"].is_boolean() && o["checked"].get<bool>() &&
            o.contains("label") && o["label"].is_string()) {
          ticked.push_back(o["label"].get<std::string>());
        }
      }
      r["value"] = base::Join(ticked, ", ");
    }
    if (choice) r["options"] = std::move(options);
    kept.push_back(std::move(r));
  }
  records = std::move(kept);
}

bool leftOut(const base::Context& ctx, const cdp::Page& page, const std::string& ref) {
  base::json::Value refs = base::json::Value::array();
  refs.push_back(base::json::Value::array({ref}));
  base::Result<base::json::Value> got = callInWorld(ctx, page, std::string(kMarksWorld), leftOutScript(), {refs});
  return got && got->is_array() && got->size() == 1 && (*got)[0].is_array() && !(*got)[0].empty() &&
         (*got)[0][0].is_boolean() && (*got)[0][0].get<bool>();
}

bool keptRootName(std::string_view root) {
  for (std::string_view prefix : {std::string_view("[data-zt-step=\""), std::string_view("[data-zt-root=\"")}) {
    if (!root.starts_with(prefix) || !root.ends_with("\"]")) continue;
    std::string_view n = root.substr(prefix.size(), root.size() - prefix.size() - 2);
    return !n.empty() && std::ranges::all_of(n, [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
}

std::string keepRoot(const base::Context& ctx, const cdp::Page& page, const std::string& element,
                     std::string_view attr, const std::string& mark) {
  base::Result<int64_t> marks = worldContext(ctx, page, std::string(kMarksWorld));
  if (!marks) return {};
  const std::string there = handleIn(ctx, page, element, *marks);
  if (there.empty()) return {};
  cdp::EvalOptions o;
  o.ReturnByValue = true;
  base::Result<cdp::RemoteObject> r =
      page.CallFunctionOn(ctx, there, keepRootScript(), {std::string(attr), mark}, o);
  (void)page.ReleaseObject(ctx, there);  // best effort: a handle of our own
  return r && r->Value.is_string() ? r->Value.get<std::string>() : std::string();
}

std::string keptRootHandle(const base::Context& ctx, const cdp::Page& page, const std::string& root,
                           int64_t context) {
  base::Result<int64_t> marks = worldContext(ctx, page, std::string(kMarksWorld));
  if (!marks) return {};
  base::json::Value args = base::json::Value::array();
  args.push_back({{"value", root}});
  base::Result<base::json::Value> r = page.Call(ctx, "Runtime.callFunctionOn",
                                                {{"functionDeclaration", keptRootScript()},
                                                 {"executionContextId", *marks},
                                                 {"arguments", std::move(args)},
                                                 {"returnByValue", false}});
  if (!r || r->contains("exceptionDetails")) return {};
  const std::string there = objectIDOf(*r, "result");
  if (there.empty()) return {};
  std::string out = handleIn(ctx, page, there, context);
  (void)page.ReleaseObject(ctx, there);  // best effort: a handle of our own
  return out;
}

base::json::Value rootArgument(const base::Context& ctx, const cdp::Page& page, const std::string& root,
                               std::string& handle) {
  handle.clear();
  if (!keptRootName(root)) return root;
  handle = keptRootHandle(ctx, page, root);
  return handle.empty() ? base::json::Value("") : base::json::Value({{"objectId", handle}});
}

base::Result<pageAnswer> callForElement(const base::Context& ctx, const cdp::Page& page,
                                        const std::string& declaration, const std::vector<base::json::Value>& args) {
  cdp::EvalOptions handle;
  handle.ReturnByValue = false;
  handle.AwaitPromise = false;
  TRY_ASSIGN(cdp::RemoteObject global, page.EvaluateObject(ctx, "globalThis", handle));
  base::Result<cdp::RemoteObject> answer = page.CallFunctionOn(ctx, global.ObjectID, declaration, args, handle);
  (void)page.ReleaseObject(ctx, global.ObjectID);
  if (!answer) return base::Fail(answer.error());
  if (answer->ObjectID.empty()) return base::Fail(base::Errorf("%w: the script gave no answer", cdp::ErrScript));
  // The answer is an object of the script's own, which no page script holds.
  cdp::EvalOptions value;
  value.ReturnByValue = true;
  pageAnswer out;
  base::Status st = base::Ok();
  if (base::Result<cdp::RemoteObject> info =
          page.CallFunctionOn(ctx, answer->ObjectID, "function () { return this.info; }", {}, value);
      info) {
    out.info = std::move(info->Value);
  } else {
    st = base::Fail(info.error());
  }
  if (st) {
    base::Result<cdp::RemoteObject> el =
        page.CallFunctionOn(ctx, answer->ObjectID, "function () { return this.el || null; }", {}, handle);
    if (el) {
      out.element = el->ObjectID;
    } else {
      st = base::Fail(el.error());
    }
  }
  (void)page.ReleaseObject(ctx, answer->ObjectID);
  TRY(st);
  return out;
}

}  // namespace kestrova::apply
