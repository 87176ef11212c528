#include "apply/page/discover.h"

#include <algorithm>

#include "apply/page/element.h"
#include "apply/page/preamble.h"
#include "apply/page/world.h"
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
  base::Result<base::json::Value> r = page.CallFunction(ctx, discoverScript(), {where.Root, where.ChoiceButtons});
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

}  // namespace kestrova::apply
