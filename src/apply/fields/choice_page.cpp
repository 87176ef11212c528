/*
 * Reads and operates the choice controls of a page: radio buttons, checkboxes, selects, and
 * script-made dropdowns. Each question about the page is a small script that finds its element by
 * marker id and returns plain JSON, which browserChoicePage checks before use. The class keeps
 * nothing about an open list between calls, so a caller opens a list, reads its options, picks one
 * and reads back what the control shows. Reading methods turn a failed call into false or an empty
 * value; most acting methods return a status.
 */
#include "apply/fields/choice_page.h"

#include "apply/fields/text_field.h"
#include "apply/page/discover.h"
#include "apply/page/element.h"
#include "apply/page/preamble.h"
#include "base/json.h"
#include "platform/cdp/dom.h"

namespace kestrova::apply {
namespace {

// A real radio or checkbox is judged by its checked property alone. Other elements count as picked
// by aria-pressed or aria-checked, and failing that by a class word that begins with "active",
// "selected" or "checked": "btn is-active" passes, "inactive" does not, since no separator comes
// before "active". className is an object on SVG elements, hence baseVal.
const std::string& checkedScript() {
  static const std::string s = pageFunction("id", R"JS(
  var el = byMarker(id);
  if (!el) return false;
  if (el.tagName === "INPUT" && (el.type === "radio" || el.type === "checkbox")) return !!el.checked;
  if (el.getAttribute("aria-pressed") === "true" || el.getAttribute("aria-checked") === "true") return true;
  return /(^|[\s_-])(active|selected|checked)/.test(String(el.className && el.className.baseVal !== undefined ?
      el.className.baseVal : el.className || ""));)JS");
  return s;
}

// Sets the select as a person would have: focused first, the options set,
// "input" and "change" bubbling after, the focus taken away. A multiple
// select gets every label (and loses the options not named); a single one
// the first label only.
const char* const kSelectScript = R"JS(function (labels) {
  var clean = function (t) { return String(t || "").replace(/\s+/g, " ").trim(); };
  var opts = Array.prototype.slice.call(this.options || []);
  var want = this.multiple ? labels : labels.slice(0, 1);
  var first = null;
  for (var i = 0; i < opts.length; i++) {
    if (clean(opts[i].textContent) === want[0]) { first = opts[i]; break; }
  }
  if (!first) return {err: "option not found"};
  this.focus();
  if (this.multiple) {
    for (var j = 0; j < opts.length; j++) opts[j].selected = want.indexOf(clean(opts[j].textContent)) >= 0;
  } else {
    this.value = first.value;
    first.selected = true;
  }
  this.dispatchEvent(new Event("input", {bubbles: true}));
  this.dispatchEvent(new Event("change", {bubbles: true}));
  this.blur();
  var held = [];
  var sel = this.selectedOptions || [];
  for (var k = 0; k < sel.length; k++) held.push(clean(sel[k].textContent));
  return {held: held};
})JS";

// Finds the free text box that goes with an "Other" kind of choice. It looks near the option
// first: in its label, then in up to two ancestors and the sibling after each, passing over a
// sibling that holds choices of its own, as that likely belongs to another option. Only then does
// it look around the control, where a box in an ancestor counts only if it is the single editable
// one and no other select or combobox is there. Without that test a neighbouring question's box
// could be taken.
const std::string& customScript() {
  static const std::string s = pageFunction("cid, oid", R"JS(
  var editable = function (el) {
    if (!el || !el.tagName) return false;
    var t = el.tagName;
    if (t === "INPUT") {
      var ty = String(el.type || "").toLowerCase();
      if (["hidden", "checkbox", "radio", "submit", "button", "reset", "image", "file"].indexOf(ty) >= 0) return false;
    } else if (t !== "TEXTAREA") {
      return false;
    }
    if (el.disabled || el.readOnly || !shown(el)) return false;
    return true;
  };
  var firstIn = function (root) {
    if (!root) return null;
    var all = deepAll(root, "input, textarea");
    for (var i = 0; i < all.length; i++) if (editable(all[i])) return all[i];
    return null;
  };
  var holdsChoice = function (el) { return !!el.querySelector("input[type=radio], input[type=checkbox], select"); };
  var hit = null;
  var opt = oid ? byMarker(oid) : null;
  if (opt) {
    var lab = (opt.labels && opt.labels[0]) || (opt.closest && opt.closest("label"));
    hit = firstIn(lab);
    for (var a = opt.parentElement, n = 0; !hit && a && n < 2; a = a.parentElement, n++) {
      hit = firstIn(a);
      var sib = a.nextElementSibling;
      if (!hit && sib && !holdsChoice(sib)) hit = editable(sib) ? sib : firstIn(sib);
    }
  }
  var ctl = byMarker(cid);
  if (!hit && ctl) {
    hit = firstIn(ctl);
    for (var b = ctl.parentElement, m = 0; !hit && b && m < 2; b = b.parentElement, m++) {
      if (b.tagName === "FORM" || b === document.body) break;
      var boxes = deepAll(b, "input, textarea").filter(editable);
      var others = deepAll(b, "select, [role=combobox]").filter(function (x) {
        return x !== ctl && !ctl.contains(x);
      });
      if (boxes.length === 1 && others.length === 0) hit = boxes[0];
    }
  }
  if (!hit) return null;
  return {id: idOf(hit), kind: hit.tagName === "TEXTAREA" ? "textarea" : "text"};)JS");
  return s;
}

// With a selector the whole document is searched. Without one, the search keeps to the list the
// control names in aria-controls or aria-owns, and widens to the whole document if it names none
// or the list is not found. Options that are hidden or have no text are left out.
const std::string& optionsScript() {
  static const std::string s = pageFunction("id, sel", R"JS(
  var el = byMarker(id);
  if (!el) return [];
  var scope = document;
  var ref = el.getAttribute("aria-controls") || el.getAttribute("aria-owns");
  if (ref) {
    var named = byIdInRoot(el, ref);
    if (named) scope = named;
  }
  var found = sel ? deepAll(document, sel) : deepAll(scope, "[role=option]");
  var out = [];
  for (var i = 0; i < found.length; i++) {
    if (!shown(found[i])) continue;
    var label = textOf(found[i]);
    if (!label) continue;
    out.push({id: idOf(found[i]), label: label});
  }
  return out;)JS");
  return s;
}

// Only an explicit "true" counts, so a control that does not keep aria-expanded up to date reads
// as closed here.
const std::string& expandedScript() {
  static const std::string s = pageFunction("id", R"JS(
  var el = byMarker(id);
  return !!(el && el.isConnected && el.getAttribute("aria-expanded") === "true");)JS");
  return s;
}

// Finds the box by the name of the input inside it. The name is compared as a string rather than
// put into a selector, so one with brackets or quotes, such as "a[b]", needs no escaping. The
// result is "" when no shown box has that name.
const std::string& dropdownShowsScript() {
  static const std::string s = pageFunction("name", R"JS(
  var boxes = deepAll(document, ".react-dropdown-select");
  for (var i = 0; i < boxes.length; i++) {
    if (!shown(boxes[i])) continue;
    var input = boxes[i].querySelector("input[name]");
    if (!input || input.getAttribute("name") !== name) continue;
    var content = boxes[i].querySelector(".react-dropdown-select-content") || boxes[i];
    return textOf(content);
  }
  return "";)JS");
  return s;
}

// document.activeElement stops at the host of a shadow root, so the loop goes down to the element
// that really has the focus. The input types listed are those that take no typing; any other, a
// missing type included, counts as text.
const char* const kTakesTextScript = R"JS(function () {
  var el = document.activeElement;
  while (el && el.shadowRoot && el.shadowRoot.activeElement) el = el.shadowRoot.activeElement;
  if (!el) return false;
  if (el.isContentEditable) return true;
  if (el.tagName === "TEXTAREA") return !el.readOnly && !el.disabled;
  if (el.tagName !== "INPUT") return false;
  if (el.readOnly || el.disabled) return false;
  var ty = String(el.getAttribute("type") || "text").toLowerCase();
  return ["button", "submit", "reset", "checkbox", "radio", "file", "hidden", "image", "range", "color"].indexOf(ty) < 0;
})JS";

// Looks in the control's own dropdown box first and then in the whole document, since a menu can
// be drawn outside its box. The first shown search input gets the focus, so the text that is typed
// next goes there.
const std::string& dropdownSearchScript() {
  static const std::string s = pageFunction("id", R"JS(
  var el = byMarker(id);
  var roots = [];
  for (var a = el; a; a = a.parentElement) {
    if (a.classList && a.classList.contains("react-dropdown-select")) { roots.push(a); break; }
  }
  roots.push(document);
  for (var r = 0; r < roots.length; r++) {
    var all = deepAll(roots[r], '[data-component-name="DropdownOptionsSearch"] input, input.react-dropdown-select-input');
    for (var i = 0; i < all.length; i++) {
      if (shown(all[i])) { all[i].focus(); return true; }
    }
  }
  return false;)JS");
  return s;
}

// The element, its list (aria-controls, aria-owns) or the box around it
// says it keeps several picks.
const std::string& multipleScript() {
  // The climb covers five elements, the control itself included, and looks for a class ending a
  // word in "--is-multi".
  static const std::string s = pageFunction("id", R"JS(
  var el = byMarker(id);
  if (!el) return false;
  if (el.multiple || el.getAttribute("aria-multiselectable") === "true") return true;
  var ref = el.getAttribute("aria-controls") || el.getAttribute("aria-owns");
  var list = ref ? byIdInRoot(el, ref) : null;
  if (list && list.getAttribute("aria-multiselectable") === "true") return true;
  for (var a = el, n = 0; a && n < 5; a = a.parentElement, n++) {
    var cls = String(a.className && a.className.baseVal !== undefined ? a.className.baseVal : a.className || "");
    if (/--is-multi\b/.test(cls)) return true;
  }
  return false;)JS");
  return s;
}

// The chips of the nearest of the box's first four ancestors that shows
// any (a box holding only this control).
const std::string& chipsScript() {
  // A match that contains another match is dropped, so a chip and the label inside it count once.
  // The climb stops at the first ancestor with any chip text, because going higher would bring in
  // the chips of other controls.
  static const std::string s = pageFunction("id", R"JS(
  var el = byMarker(id);
  if (!el) return [];
  var sel = '[class*="__multi-value__label"], [class*="-multiValue"], [class*="Chip-label"], .chip';
  for (var a = el.parentElement, n = 0; a && n < 4; a = a.parentElement, n++) {
    var out = [];
    var found = deepAll(a, sel);
    for (var i = 0; i < found.length; i++) {
      if (!shown(found[i])) continue;
      if (found.some(function (o) { return o !== found[i] && found[i].contains(o); })) continue;
      var t = textOf(found[i]);
      if (t) out.push(t);
    }
    if (out.length) return out;
  }
  return [];)JS");
  return s;
}

// Enter alone carries text, "\r", because a browser expects a character with that key before it
// acts as on a real press. A key not listed here is sent under its own name with no key code, so a
// page that goes by key codes will not recognise it.
cdp::KeyEventSpec keyOf(std::string_view key) {
  if (key == "Escape") return {.Key = "Escape", .Code = "Escape", .WindowsVirtualKeyCode = 27};
  if (key == "ArrowDown") return {.Key = "ArrowDown", .Code = "ArrowDown", .WindowsVirtualKeyCode = 40};
  if (key == "Enter") return {.Key = "Enter", .Code = "Enter", .Text = "\r", .WindowsVirtualKeyCode = 13};
  if (key == "Tab") return {.Key = "Tab", .Code = "Tab", .WindowsVirtualKeyCode = 9};
  return {.Key = std::string(key), .Code = std::string(key)};
}

// Binds the scripts above to one page. The free functions of the same names are called as
// apply::click, apply::insert and so on, because the members hide them.
class browserChoicePage : public choicePage {
 public:
  browserChoicePage(cdp::Page page, destinationTest destination, keyPace pace)
      : page_(std::move(page)), destination_(std::move(destination)), pace_(pace) {}

  // A failed call or an answer that is not a boolean reads as not checked.
  bool checked(const base::Context& ctx, const std::string& id) override {
    base::Result<base::json::Value> r = page_.CallFunction(ctx, checkedScript(), {id});
    return r && r->is_boolean() && r->get<bool>();
  }

  base::Status click(const base::Context& ctx, const std::string& id) override {
    return apply::click(ctx, page_, destination_, id);
  }

  // Returns the labels the select holds afterwards, which the caller has to compare with what it
  // asked for. Only the first label must exist. On a multiple select the others are dropped
  // silently if absent: asking for "A" and "X" where there is no "X" returns just "A". A single
  // select given "B" and "C" takes "B". Option texts have their spaces squeezed before the
  // comparison but the labels do not, so they must come in that form.
  base::Result<std::vector<std::string>> selectLabels(const base::Context& ctx, const std::string& id,
                                                      std::span<const std::string> labels) override {
    TRY_ASSIGN(element e, el(ctx, page_, destination_, id));
    // Comes after the lookup, so a missing element is an error even with no labels. Stopping here
    // also matters for a multiple select, where the script would otherwise be given no first label
    // to find.
    if (labels.empty()) return std::vector<std::string>{};
    point(ctx, e, "click");
    base::json::Value list = base::json::Value::array();
    for (const std::string& l : labels) list.push_back(l);
    TRY_ASSIGN(cdp::RemoteObject r, page_.CallFunctionOn(ctx, e.objectID, kSelectScript, {list}));
    const base::json::Value& v = r.Value;
    // The script reports a missing option as a value, not as an exception, so the call itself
    // succeeds and the failure has to be taken from the object.
    if (v.is_object() && v.contains("err") && v["err"].is_string()) {
      return base::Fail(base::Error::New(v["err"].get<std::string>()));
    }
    std::vector<std::string> held;
    if (v.is_object() && v.contains("held") && v["held"].is_array()) {
      for (const base::json::Value& h : v["held"]) {
        if (h.is_string()) held.push_back(h.get<std::string>());
      }
    }
    return held;
  }

  std::optional<customHit> customInput(const base::Context& ctx, const std::string& control_id,
                                       const std::string& option_id) override {
    base::Result<base::json::Value> r = page_.CallFunction(ctx, customScript(), {control_id, option_id});
    // The script returns null when it finds no box, which fails the object test and gives no hit,
    // just like a failed call.
    if (!r || !r->is_object() || !(*r)["id"].is_string()) return std::nullopt;
    customHit h{.ID = (*r)["id"].get<std::string>(), .Kind = "text"};
    if ((*r)["kind"].is_string()) h.Kind = (*r)["kind"].get<std::string>();
    // A box the program left out is not the user's to answer here either.
    if (h.ID.empty() || leftOut(ctx, page_, h.ID)) return std::nullopt;
    return h;
  }

  // Only a missing element is an error. Success does not mean that the list is showing, which
  // listOpen has to tell.
  base::Status open(const base::Context& ctx, const std::string& id) override {
    TRY_ASSIGN(element e, el(ctx, page_, destination_, id));
    scrollTo(ctx, e);
    // A box that takes neither a click nor the focus may still list its
    // options on a key press, which the caller tries next.
    if (base::Status c = clickEl(ctx, e); !c) (void)focusEl(ctx, e);
    return base::Ok();
  }

  // An empty result can mean no options, a closed list or a failed call; the caller cannot tell
  // them apart. An entry without both strings is skipped rather than failing the rest.
  std::vector<shownOption> options(const base::Context& ctx, const std::string& id,
                                   const std::string& selector) override {
    std::vector<shownOption> out;
    base::Result<base::json::Value> r = page_.CallFunction(ctx, optionsScript(), {id, selector});
    if (!r || !r->is_array()) return out;
    for (const base::json::Value& o : *r) {
      if (!o.is_object() || !o["id"].is_string() || !o["label"].is_string()) continue;
      out.push_back({o["id"].get<std::string>(), o["label"].get<std::string>()});
    }
    return out;
  }

  // Many lists never set aria-expanded, so visible options count as open too. Where the control
  // names no list, that means any shown option in the document.
  bool listOpen(const base::Context& ctx, const std::string& id) override {
    if (base::Result<base::json::Value> r = page_.CallFunction(ctx, expandedScript(), {id});
        r && r->is_boolean() && r->get<bool>()) {
      return true;
    }
    // One immediate reading that a run ending meanwhile must not cut short,
    // bounded still: a page whose main thread stays busy never answers.
    auto [once, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
    const bool open = !options(once, id, "").empty();
    cancel();
    return open;
  }

  // A named dropdown is read through its box, and an empty text from there is final. Only a failed
  // call falls through to the general reading.
  std::string shows(const base::Context& ctx, const std::string& id, const std::string& type,
                    const std::string& name) override {
    if (type == "dropdown" && !name.empty()) {
      if (base::Result<base::json::Value> r = page_.CallFunction(ctx, dropdownShowsScript(), {name});
          r && r->is_string()) {
        return r->get<std::string>();
      }
    }
    return apply::read(ctx, page_, control{.ID = id, .Kind = "combobox", .Type = type});
  }

  // Asks about whatever has the focus now, not about a given control, so it is meant to follow
  // open or focusDropdownSearch directly.
  bool focusTakesText(const base::Context& ctx) override {
    base::Result<base::json::Value> r = page_.CallFunction(ctx, kTakesTextScript);
    return r && r->is_boolean() && r->get<bool>();
  }

  bool focusDropdownSearch(const base::Context& ctx, const std::string& id) override {
    base::Result<base::json::Value> r = page_.CallFunction(ctx, dropdownSearchScript(), {id});
    return r && r->is_boolean() && r->get<bool>();
  }

  // Takes no element id: the text goes to whatever has the focus, so the right box must be focused
  // beforehand. This is the one place where the pace between keys is used.
  base::Status insert(const base::Context& ctx, std::string_view text) override {
    return apply::insert(ctx, page_, pace_, text);
  }

  bool clearFocused(const base::Context& ctx) override { return apply::clearFocused(ctx, page_); }

  // Returns nothing, so a missing element passes unnoticed; a caller that needs the box empty has
  // to read it again.
  void clear(const base::Context& ctx, const std::string& id) override {
    if (base::Result<element> e = el(ctx, page_, destination_, id); e) clearText(ctx, *e);
  }

  base::Status press(const base::Context& ctx, std::string_view key) override {
    return cdp::PressKey(ctx, page_, keyOf(key));
  }

  bool multiple(const base::Context& ctx, const std::string& id) override {
    base::Result<base::json::Value> r = page_.CallFunction(ctx, multipleScript(), {id});
    return r && r->is_boolean() && r->get<bool>();
  }

  // The texts come in page order from the nearest ancestor that shows chips. A failed call looks
  // the same as no picks.
  std::vector<std::string> chips(const base::Context& ctx, const std::string& id) override {
    std::vector<std::string> out;
    base::Result<base::json::Value> r = page_.CallFunction(ctx, chipsScript(), {id});
    if (!r || !r->is_array()) return out;
    for (const base::json::Value& t : *r) {
      if (t.is_string()) out.push_back(t.get<std::string>());
    }
    return out;
  }

 private:
  cdp::Page page_;
  destinationTest destination_;
  keyPace pace_;
};

}  // namespace

// The class stays private to this source, so callers hold only the choicePage interface. The two
// durations bound the pause between typed keys.
std::shared_ptr<choicePage> newChoicePage(const cdp::Page& page, destinationTest destination,
                                          base::Duration key_min, base::Duration key_max) {
  return std::make_shared<browserChoicePage>(page, std::move(destination),
                                             keyPace{.KeyMin = key_min, .KeyMax = key_max});
}

}  // namespace kestrova::apply
