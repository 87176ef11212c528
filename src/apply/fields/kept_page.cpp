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

}  // namespace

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
