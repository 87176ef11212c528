// The page scripts of Workday's repeatable sections.
#include "apply/adapters/workday/experience_script.h"

#include "apply/page/preamble.h"

namespace kestrova::apply {

namespace {

// Shared by the scripts below: an item field's wrapper and control.
const char* const kFieldFinder = R"JS(
  var starOf = function (t) { return /[*\u2731]/.test(t || ""); };
  var placeholder = /^\s*(select one|selecione|seleccione)\b/i;
  var fieldOf = function (box, meta) {
    var w = null, ctl = null;
    var fk = box.querySelectorAll("[data-fkit-id]");
    for (var i = 0; i < fk.length && !w; i++) {
      var v = fk[i].getAttribute("data-fkit-id") || "";
      if (v.slice(-(meta.length + 2)) === "--" + meta) w = fk[i];
    }
    if (!w) {
      var fa = box.querySelectorAll("[data-automation-id]");
      for (var j = 0; j < fa.length && !w; j++) if (fa[j].getAttribute("data-automation-id") === "formField-" + meta) w = fa[j];
    }
    if (!w) {
      var cs = box.querySelectorAll("input, textarea, button");
      for (var k = 0; k < cs.length && !w; k++) {
        if (cs[k].id && cs[k].id.slice(-(meta.length + 2)) === "--" + meta) {
          ctl = cs[k];
          w = cs[k].closest('[data-automation-id^="formField-"]') || cs[k].parentElement;
        }
      }
    }
    if (!w || !(shown(w) || (ctl && shown(ctl)))) return null;
    var lab = w.querySelector("label, legend");
    var lt = lab ? (lab.textContent || "") : "";
    var out = {wrap: w, label: clean(lt.replace(/[*\u2731]/g, "")).trim(), required: starOf(lt)};
    var el = null;
    if (w.querySelector('[data-automation-id^="dateSection"]')) { out.kind = "date"; el = w; }
    else if ((el = w.querySelector('[data-automation-id="multiselectInputContainer"] input'))) out.kind = "prompt";
    else if ((el = w.querySelector('button[aria-haspopup="listbox"]'))) out.kind = "select";
    else if ((el = w.querySelector('input[type=checkbox]'))) out.kind = "checkbox";
    else if ((el = w.querySelector("textarea"))) out.kind = "textarea";
    else { el = ctl && ctl.tagName === "INPUT" ? ctl : w.querySelector("input"); out.kind = "text"; }
    if (!el) return null;
    out.el = el;
    return out;
  };
)JS";

}  // namespace

// Takes the element marked resumeUpload or, without one, the first role=group that holds a file
// input and whose heading contains resume, cv or currículo; null when neither is found. The keys
// of the result must stay equal to the JSON names of wdResume. Only visible items and alerts
// count. The number of alerts goes out beside their joined text because an alert may have no text:
// two blank ones give " " and 2.
const std::string& wdResumeBoxScript() {
  static const std::string s = pageFunction("", R"JS(
  var box = document.querySelector('[data-automation-id="resumeUpload"]');
  if (!box) {
    var groups = document.querySelectorAll("[role=group]");
    for (var i = 0; i < groups.length && !box; i++) {
      var h = groups[i].querySelector("h2, h3, h4, legend");
      if (groups[i].querySelector("input[type=file]") && h && /resume|cv|curr[ií]culo/i.test(textOf(h) || "")) box = groups[i];
    }
  }
  if (!box) return null;
  var input = box.querySelector("input[type=file]");
  var items = Array.prototype.filter.call(box.querySelectorAll('[data-automation-id="file-upload-item"]'), shown)
      .map(function (n) { return textOf(n) || ""; });
  var ok = Array.prototype.some.call(box.querySelectorAll('[data-automation-id="file-upload-successful"]'), shown);
  var fails = Array.prototype.filter.call(box.querySelectorAll('[data-automation-id="file-upload-failed"], [data-automation-id="inputAlert"]'), shown);
  var head = box.querySelector("h2, h3, h4, legend, label");
  return {
    input: input ? idOf(input) : "",
    items: items,
    ok: ok,
    failed: fails.map(function (n) { return textOf(n) || ""; }).join(" "),
    fails: fails.length,
    required: /[*\u2731]/.test(head ? head.textContent || "" : ""),
  };
)JS");
  // The script is put together on the first call only; later calls return the same string, so
  // callers may keep the reference.
  return s;
}

// For each visible failure mark it clicks at most one button, the first visible one with a delete
// word in the item around the mark, or in the mark's parent when no item encloses it. The
// automation id is searched along with text and aria-label, so a button showing only an icon can
// match. The result counts clicks, which does not prove that the page has dropped the files.
const std::string& wdRemoveFailedScript() {
  static const std::string s = pageFunction("", R"JS(
  var box = document.querySelector('[data-automation-id="resumeUpload"]');
  if (!box) return 0;
  var n = 0;
  var fails = box.querySelectorAll('[data-automation-id="file-upload-failed"], [data-automation-id="inputAlert"]');
  for (var i = 0; i < fails.length; i++) {
    if (!shown(fails[i])) continue;
    var item = fails[i].closest('[data-automation-id="file-upload-item"]') || fails[i].parentElement;
    if (!item) continue;
    var bs = item.querySelectorAll("button, [role=button]");
    for (var j = 0; j < bs.length; j++) {
      var words = (bs[j].textContent || "") + " " + (bs[j].getAttribute("aria-label") || "") + " " + (bs[j].getAttribute("data-automation-id") || "");
      if (shown(bs[j]) && /delete|remove|excluir|remover|eliminar/i.test(words)) { bs[j].click(); n++; break; }
    }
  }
  return n;
)JS");
  return s;
}

// Counts elements, not items: one with both id and data-fkit-id matching counts once, but two
// matching elements of the same item count twice. The pattern therefore has to fit a single
// element per item if the result is to be the number of items. Hidden elements count too.
const std::string& wdItemCountScript() {
  static const std::string s = pageFunction("itemPattern", R"JS(
  var re = pagePattern(itemPattern);
  var n = 0;
  document.querySelectorAll("[id], [data-fkit-id]").forEach(function (el) {
    if (re.test(el.id || "") || re.test(el.getAttribute("data-fkit-id") || "")) n++;
  });
  return n;
)JS");
  return s;
}

// Finds the section by its heading and its items by their ids, searching the whole document for
// the items. From the first element of each item number it climbs to the outermost parent whose
// key still matches, then looks upwards for a data-automation-id beginning with origin; failing
// that, the nearest role=group or the element itself becomes the container. If no heading matched,
// the group around an item's container serves as the section. Null means neither a heading nor an
// item led to one.
const std::string& wdSectionInfoScript() {
  static const std::string s = pageFunction("heading, origin", R"JS(
  var hre = new RegExp(heading, "i");
  var ore = new RegExp("^(?:" + origin + ")-(\\d+)(--|$)", "i");
  var autoRe = new RegExp("^(?:" + origin + ")", "i");
  var key = function (el) { return (el.getAttribute && (el.getAttribute("data-fkit-id") || el.id)) || ""; };
  var headOf = function (b) {
    var l = b.getAttribute("aria-labelledby");
    if (l) { var e = document.getElementById(l.split(/\s+/)[0]); if (e) return e; }
    return b.querySelector("h2, h3, h4, legend");
  };
  var box = null;
  var boxes = document.querySelectorAll("[role=group], section, fieldset");
  for (var i = 0; i < boxes.length && !box; i++) {
    var h = headOf(boxes[i]);
    if (h && hre.test(clean(textOf(h) || "").trim())) box = boxes[i];
  }
  var items = [], seen = {};
  var all = document.querySelectorAll("[data-fkit-id], [id]");
  for (var j = 0; j < all.length; j++) {
    var m = ore.exec(key(all[j]));
    if (!m || seen[m[1]]) continue;
    seen[m[1]] = true;
    var c = all[j];
    while (c.parentElement && ore.test(key(c.parentElement))) c = c.parentElement;
    var cont = null;
    for (var a = c; a && a !== document.body; a = a.parentElement) {
      var da = a.getAttribute("data-automation-id");
      if (da && autoRe.test(da)) { cont = a; break; }
    }
    if (!cont) cont = c.closest("[role=group]") || c;
    if (!box && cont.parentElement) box = cont.parentElement.closest("[role=group], section, fieldset");
    items.push({n: m[1], id: idOf(cont)});
  }
  if (!box) return null;
  var adds = Array.prototype.filter.call(box.querySelectorAll('[data-automation-id="add-button"]'), shown);
  return {add: adds.length ? idOf(adds[adds.length - 1]) : "", items: items};
)JS");
  // With origin "workExperience", the id "workExperience-12--jobTitle" gives item "12", while
  // "workExperience-12-x" gives none. Origin may hold alternatives, as it is wrapped in a group,
  // but no capturing group of its own: that would shift m[1], which is read as the number.
  return s;
}

// Reads one field of the item whose marker is given. Meta "jobTitle" matches
// "workExperience-3--jobTitle" by its last ten characters; the "--" is compared too, so a name
// that merely ends in the same letters is not taken. The kind tests in fieldOf run from special to
// general, since date and prompt fields also contain inputs and would otherwise pass for text.
// Null when the item, the field or its control is not found, or the field is hidden.
const std::string& wdItemFieldScript() {
  static const std::string s = pageFunction("item, meta", std::string(kFieldFinder) + R"JS(
  var box = byMarker(item);
  if (!box) return null;
  var f = fieldOf(box, meta);
  if (!f) return null;
  return {
    id: idOf(f.el), kind: f.kind, label: f.label, required: f.required,
    maxLength: f.el.maxLength > 0 ? f.el.maxLength : 0, checked: !!f.el.checked,
    value: f.kind === "select" ? (textOf(f.el) || "") : (f.el.value || ""),
  };
)JS");
  // An input without a length limit reports maxLength -1, which goes out as 0. For a date the
  // element is the wrapper, not an input, so its value comes back as "".
  return s;
}

// Lists the meta names of visible fields that have a star in their label and no value yet.
// "education-2--school" is cut to "school", the form fieldOf searches by. A date is empty as soon
// as one part is, and a part display such as "MM" is not a number and so counts as empty. A prompt
// is judged by its visible chosen items, not by its search input, and a list still showing "Select
// One" is empty. Fields with only checkboxes or radios are passed over.
const std::string& wdItemEmptyScript() {
  static const std::string s = pageFunction("item", std::string(kFieldFinder) + R"JS(
  var box = byMarker(item);
  if (!box) return null;
  var out = [];
  var ws = box.querySelectorAll('[data-automation-id^="formField-"]');
  for (var i = 0; i < ws.length; i++) {
    var w = ws[i];
    if (!shown(w)) continue;
    var lab = w.querySelector("label, legend");
    if (!lab || !starOf(lab.textContent)) continue;
    var meta = w.getAttribute("data-fkit-id") || (w.getAttribute("data-automation-id") || "").replace(/^formField-/, "");
    var cut = meta.lastIndexOf("--");
    if (cut >= 0) meta = meta.slice(cut + 2);
    if (!meta || meta === "null") continue;
    var empty = false;
    var parts = w.querySelectorAll('input[data-automation-id^="dateSection"]');
    if (parts.length) {
      for (var p = 0; p < parts.length; p++) {
        var d = parts[p].parentElement && parts[p].parentElement.querySelector('[data-automation-id$="-display"]');
        if (d ? !/^\d+$/.test((d.textContent || "").trim()) : (!parts[p].value && !parts[p].getAttribute("aria-valuenow"))) empty = true;
      }
    } else if (w.querySelector('[data-automation-id="multiselectInputContainer"]')) {
      empty = !Array.prototype.some.call(w.querySelectorAll('[data-automation-id="selectedItem"]'), shown);
    } else if (w.querySelector('button[aria-haspopup="listbox"]')) {
      var t = textOf(w.querySelector('button[aria-haspopup="listbox"]')) || "";
      empty = !t.trim() || placeholder.test(t);
    } else {
      var inp = Array.prototype.filter.call(w.querySelectorAll("textarea, input"), function (e) {
        return !/^(checkbox|radio|hidden|file)$/i.test(e.type || "");
      })[0];
      if (!inp) continue;
      empty = !(inp.value || "").trim();
    }
    if (empty) out.push(meta);
  }
  return out;
)JS");
  // Null means the item was not found, an empty list that no required field was seen to be empty;
  // callers must keep the two apart.
  return s;
}

// Only finds the button and leaves the click to the caller. Buttons inside a prompt's list of
// chosen values are skipped, because their remove words concern a single value and not the whole
// item. Gives "" when the item or a fitting button is missing.
const std::string& wdDeleteButtonScript() {
  static const std::string s = pageFunction("item", R"JS(
  var box = byMarker(item);
  if (!box) return "";
  var bs = box.querySelectorAll("button, [role=button]");
  for (var i = 0; i < bs.length; i++) {
    var b = bs[i];
    if (!shown(b) || b.closest('[data-automation-id="responsiveMonikerPrompt"], [data-automation-id="selectedItemList"]')) continue;
    if (/delete|remove|excluir|remover|eliminar/i.test((b.textContent || "") + " " + (b.getAttribute("aria-label") || ""))) return idOf(b);
  }
  return "";
)JS");
  return s;
}

// Tests presence and adds no visibility check of its own.
const std::string& wdExistsScript() {
  static const std::string s = pageFunction("id", R"JS(
  return !!byMarker(id);
)JS");
  return s;
}

// Gives one row per marker in the order of the input, with a default row for an item not found, so
// row i always belongs to items[i]. Only visible list fields are read: "language" sets held once
// its choice is no longer the placeholder, and the others add their meta name to levels,
// "language-1--reading" as "reading". An id without "--" is used whole, since -1 + 2 would cut off
// its first letter.
const std::string& wdLangRowsScript() {
  static const std::string s = pageFunction("items", R"JS(
  var placeholder = /^\s*(select one|selecione|seleccione)\b/i;
  return items.map(function (id) {
    var box = byMarker(id);
    var row = {held: false, levels: []};
    if (!box) return row;
    box.querySelectorAll("[data-fkit-id]").forEach(function (w) {
      var fk = w.getAttribute("data-fkit-id") || "";
      if (!shown(w) || /--null$/.test(fk) || !w.querySelector('button[aria-haspopup="listbox"]')) return;
      var meta = fk.slice(fk.lastIndexOf("--") + 2);
      if (fk.lastIndexOf("--") < 0) meta = fk;
      if (meta === "language") {
        var t = (textOf(w.querySelector('button[aria-haspopup="listbox"]')) || "").trim();
        row.held = !!t && !placeholder.test(t);
      } else {
        row.levels.push(meta);
      }
    });
    return row;
  });
)JS");
  return s;
}

}  // namespace kestrova::apply
