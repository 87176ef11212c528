#include "apply/page/discover.h"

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

}  // namespace


base::Result<std::vector<control>> discover(const base::Context& ctx, const cdp::Page& page,
                                            const destinationTest& destination, const discoverSpec& where) {
  TRY(checkDestination(ctx, page, destination));
  if (!where.Prepare.empty()) {
    // The adapter's own preparation (opening collapsed sections and the
    // like); the listing below reads whatever the page shows after it. Its
    // outcome is of no interest, so a promise it gives is not waited for.
    cdp::EvalOptions o;
    o.AwaitPromise = false;
    (void)page.Evaluate(ctx, where.Prepare, o);
  }
  base::Result<base::json::Value> r = page.CallFunction(ctx, discoverScript(), {where.Root, where.ChoiceButtons});
  if (!r) return base::Fail(base::Errorf("apply: discover fields: %w", r.error()));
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

}  // namespace kestrova::apply
