// The page scripts of the Workday widgets.
#include "apply/adapters/workday/widgets_script.h"

#include "apply/page/preamble.h"

namespace kestrova::apply {

const std::string& wdControlsScript() {
  static const std::string s = pageFunction("rootSel, ids, itemPattern", R"JS(
  var root = null;
  if (rootSel && typeof rootSel === "object") {
    root = rootSel.nodeType === 1 ? rootSel : null;
  } else {
    try { root = rootSel ? document.querySelector(rootSel) : null; } catch (e) {}
  }
  if (!root) root = document.body;
  var item = pagePattern(itemPattern);
  var ownSel = '[data-automation-id="multiselectInputContainer"], [data-automation-id="responsiveMonikerPrompt"], [data-automation-id^="dateSection"], [data-automation-id="resumeUpload"], [data-automation-id="beecatcher"]';
  var inOwn = function (el) { return !!(el.closest && el.closest(ownSel)); };
  var inItem = function (el) {
    for (var a = el; a && a !== document.body; a = a.parentElement) {
      var f = a.getAttribute && a.getAttribute("data-fkit-id");
      if (f && item.test(f)) return true;
      if (a.id && item.test(a.id)) return true;
    }
    return false;
  };
  var out = {drop: [], add: [], order: []};
  var kept = [];
  for (var i = 0; i < ids.length; i++) {
    var el = byMarker(ids[i]);
    if (!el || inOwn(el) || inItem(el)) { out.drop.push(ids[i]); continue; }
    kept.push(el);
  }
  var wrapperOf = function (el) { return el.closest('[data-automation-id^="formField-"]'); };
  var labelOf = function (el, wrap) {
    if (el.id) {
      var ls = document.querySelectorAll("label[for]");
      for (var l = 0; l < ls.length; l++) {
        if (ls[l].getAttribute("for") === el.id) { var t = clean(ls[l].textContent || ""); if (t) return {text: t, el: ls[l]}; }
      }
    }
    if (wrap) {
      var cands = wrap.querySelectorAll("label, legend");
      for (var c = 0; c < cands.length; c++) { var t2 = clean(cands[c].textContent || ""); if (t2) return {text: t2, el: cands[c]}; }
    }
    var by = el.getAttribute("aria-labelledby");
    if (by) {
      var parts = [];
      by.split(/\s+/).forEach(function (id) { var n = id && document.getElementById(id); if (n) { var t3 = clean(n.textContent || ""); if (t3) parts.push(t3); } });
      if (parts.length) return {text: parts.join(" "), el: null};
    }
    return {text: clean(el.getAttribute("aria-label") || ""), el: null};
  };
  var requiredOf = function (el, lab) {
    if (el.getAttribute("aria-required") === "true") return true;
    if (lab.text.indexOf("*") >= 0 || lab.text.indexOf("\u2731") >= 0) return true;
    if (lab.el) {
      var abbrs = lab.el.querySelectorAll("abbr");
      for (var a = 0; a < abbrs.length; a++) if (/required/i.test(abbrs[a].getAttribute("title") || "")) return true;
      var all = lab.el.querySelectorAll("*");
      for (var b = 0; b < all.length; b++) if (/required/.test(String(all[b].className || ""))) return true;
    }
    return false;
  };
  var nameOf = function (el, wrap) {
    if (wrap && wrap.getAttribute("data-fkit-id")) return wrap.getAttribute("data-fkit-id");
    if (el.id) return el.id;
    if (wrap) return (wrap.getAttribute("data-automation-id") || "").replace("formField-", "");
    return "";
  };
  var added = [];
  var make = function (el, wrap, type, kind, value, labelEl) {
    var lab = labelOf(labelEl || el, wrap);
    var c = {id: idOf(el), kind: kind, type: type, label: lab.text, name: nameOf(labelEl || el, wrap), placeholder: "",
             autocomplete: "", required: requiredOf(labelEl || el, lab), maxLength: 0, multiple: false, value: value, options: []};
    out.add.push(c);
    added.push(el);
  };
  var buttons = root.querySelectorAll('button[aria-haspopup="listbox"]');
  for (var k = 0; k < buttons.length; k++) {
    var bt = buttons[k];
    if (!shown(bt) || bt.disabled || inItem(bt) || inOwn(bt)) continue;
    var txt = clean(visibleText(bt));
    if (/^\s*(select one|selecione|seleccione)/i.test(txt)) txt = "";
    make(bt, wrapperOf(bt), "wd-select", "combobox", txt, null);
  }
  var prompts = root.querySelectorAll('[data-automation-id="multiselectInputContainer"]');
  for (var p = 0; p < prompts.length; p++) {
    var box = prompts[p];
    var input = box.querySelector("input");
    if (!input || !shown(input) || inItem(box)) continue;
    var wrap = wrapperOf(box) || box.parentElement;
    var chosen = [];
    if (wrap) wrap.querySelectorAll('[data-automation-id="selectedItem"]').forEach(function (s) { if (shown(s)) { var t = clean(visibleText(s)); if (t) chosen.push(t); } });
    var c0 = {id: idOf(input), kind: "combobox", type: "wd-prompt", label: labelOf(input, wrap).text, name: nameOf(input, wrap),
              placeholder: "", autocomplete: "", required: requiredOf(input, labelOf(input, wrap)), maxLength: 0,
              multiple: false, value: chosen.join(", "), options: []};
    out.add.push(c0);
    added.push(input);
  }
  var sections = root.querySelectorAll('[data-automation-id^="dateSection"]');
  var seenWrap = [];
  for (var d = 0; d < sections.length; d++) {
    var sec = sections[d];
    if (!shown(sec) || !/^dateSection(Month|Day|Year)/.test(sec.getAttribute("data-automation-id") || "")) continue;
    var dw = wrapperOf(sec) || sec.parentElement;
    if (!dw || seenWrap.indexOf(dw) >= 0 || inItem(dw)) continue;
    seenWrap.push(dw);
    var vals = [];
    dw.querySelectorAll('input[data-automation-id^="dateSection"]').forEach(function (i2) { if (i2.value) vals.push(i2.value); });
    var first = dw.querySelector("input") || sec;
    var lab2 = labelOf(first, dw);
    out.add.push({id: idOf(dw), kind: "text", type: "wd-date", label: lab2.text, name: nameOf(first, dw), placeholder: "",
                  autocomplete: "", required: requiredOf(first, lab2), maxLength: 0, multiple: false, value: vals.join("/"), options: []});
    added.push(dw);
  }
  var listed = kept.concat(added).filter(function (e) { return e && e.isConnected; });
  listed.sort(function (a, b) {
    if (a === b) return 0;
    return a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
  });
  var seen = {};
  listed.forEach(function (e) { var id = idOf(e); if (!seen[id]) { seen[id] = true; out.order.push(id); } });
  return out;
)JS");
  return s;
}

const std::string& wdPathScript() {
  static const std::string s = pageFunction("name", R"JS(
  var all = document.querySelectorAll("[data-fkit-id]");
  for (var i = 0; i < all.length; i++) {
    if (all[i].getAttribute("data-fkit-id") !== name) continue;
    var bs = all[i].querySelectorAll('button[aria-haspopup="listbox"]');
    for (var b = 0; b < bs.length; b++) if (shown(bs[b])) return idOf(bs[b]);
  }
  var el = document.getElementById(name);
  if (el && shown(el) && el.matches('button[aria-haspopup="listbox"]')) return idOf(el);
  return "";
)JS");
  return s;
}

const std::string& wdSelectedScript() {
  static const std::string s = pageFunction("id", R"JS(
  var el = byMarker(id);
  if (!el) return [];
  var wrap = el.closest('[data-automation-id^="formField-"]') || el.parentElement;
  var out = [];
  if (!wrap) return out;
  wrap.querySelectorAll('[data-automation-id="selectedItem"]').forEach(function (s) {
    if (!shown(s)) return;
    var t = clean(visibleText(s));
    if (t) out.push(t);
  });
  return out;
)JS");
  return s;
}

const std::string& wdRemoveSelectedScript() {
  static const std::string s = pageFunction("id, items", R"JS(
  var el = byMarker(id);
  if (!el) return 0;
  var wrap = el.closest('[data-automation-id^="formField-"]') || el.parentElement;
  var n = 0;
  if (!wrap) return n;
  wrap.querySelectorAll('[data-automation-id="selectedItem"]').forEach(function (s) {
    if (items.indexOf(clean(visibleText(s))) < 0) return;
    var x = s.querySelector('[data-automation-id="DELETE_charm"]') ||
            (s.parentElement && s.parentElement.querySelector('[data-automation-id="DELETE_charm"]'));
    if (x) { x.click(); n++; }
  });
  return n;
)JS");
  return s;
}

const std::string& wdDatePartsScript() {
  static const std::string s = pageFunction("id", R"JS(
  var el = byMarker(id);
  if (!el) return [];
  var out = [];
  el.querySelectorAll('input[data-automation-id^="dateSection"]').forEach(function (i) {
    if (!shown(i) && !(i.parentElement && shown(i.parentElement))) return;
    var m = /^dateSection(Month|Day|Year)/.exec(i.getAttribute("data-automation-id") || "");
    var value = "";
    var display = i.parentElement && i.parentElement.querySelector('[data-automation-id$="-display"]');
    if (display) {
      var t = (display.textContent || "").trim();
      value = /^\d+$/.test(t) ? t : "";
    } else {
      value = i.value || i.getAttribute("aria-valuenow") || "";
    }
    out.push({id: idOf(i), part: m ? m[1] : "", value: value});
  });
  return out;
)JS");
  return s;
}

const std::string& wdSignatureScript() {
  static const std::string s = pageFunction("sel", R"JS(
  var all = [];
  try { all = document.querySelectorAll(sel); } catch (e) { return null; }
  if (!all.length) return "";
  var last = all[all.length - 1];
  return last.querySelectorAll("input, button, textarea, select, label").length + ":" + (last.textContent || "").length;
)JS");
  return s;
}

const std::string& wdBlurScript() {
  static const std::string s = R"JS(() => { const a = document.activeElement; if (a && a.blur) a.blur(); return true; })JS";
  return s;
}

}  // namespace kestrova::apply
