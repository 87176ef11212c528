// The page scripts of the Workday run: the step reader, the "Apply
// Manually" finder and the already-applied test.
#include "apply/adapters/workday/run_script.h"

#include "apply/page/preamble.h"

namespace kestrova::apply {

const std::string kWdFrameSel =
    R"([data-automation-id^="applyFlow"][data-automation-id$="Page"]:not([data-automation-id="applyFlowLoadingPage"]))";
const std::string kWdNamedStepSel = kWdFrameSel + R"(:not([data-automation-id="applyFlowPage"]))";
const std::string kWdSignInSel =
    R"([data-automation-id="signInContent"], [data-automation-id="signInFormo"], [data-automation-id="SignInWithEmailButton"], [data-automation-id="createAccountSubmitButton"], [data-automation-id="signInSubmitButton"])";
const std::string kWdErrorSel =
    R"([data-automation-id="errorMessage"], [data-automation-id="inputAlert"], [data-automation-id="errorHeading"], [role="alert"])";
const std::string kWdBackSel = R"([data-automation-id="pageFooterBackButton"])";

const std::string& wdStepScript() {
  static const std::string s = pageFunction("stepSel, nextSel, backSel, errSel, nextText, failed", R"JS(
  var all = [];
  try { all = Array.prototype.slice.call(document.querySelectorAll(stepSel)).filter(shown); } catch (e) {}
  var bare = null, st = null;
  for (var i = 0; i < all.length; i++) {
    var aid = all[i].getAttribute("data-automation-id") || "";
    if (aid === "applyFlowPage") { if (!bare) bare = all[i]; continue; }
    if (!st) st = all[i];
  }
  var out = {id: "", mark: "", title: "", next: "", back: false, errors: "", loading: false, shell: false};
  out.shell = !st && all.length > 0;
  var marked = document.querySelectorAll("[data-zt-wd-next]");
  for (var m = 0; m < marked.length; m++) marked[m].removeAttribute("data-zt-wd-next");
  var next = null;
  try {
    var ns = document.querySelectorAll(nextSel);
    for (var n = 0; n < ns.length && !next; n++) if (shown(ns[n])) next = ns[n];
  } catch (e) {}
  if (!next && nextText) {
    var re = pagePattern(nextText);
    if (re) {
      var bs = document.querySelectorAll("button, [role=button]");
      for (var b = 0; b < bs.length && !next; b++) {
        if (shown(bs[b]) && re.test(clean(visibleText(bs[b])))) { next = bs[b]; next.setAttribute("data-zt-wd-next", "1"); }
      }
    }
  }
  if (next) out.next = clean(visibleText(next));
  try {
    var backs = document.querySelectorAll(backSel);
    for (var k = 0; k < backs.length; k++) if (shown(backs[k])) out.back = true;
  } catch (e) {}
  var errs = [];
  try {
    var es = document.querySelectorAll(errSel);
    for (var j = 0; j < es.length; j++) {
      var e1 = es[j];
      if (!shown(e1) || e1.closest('[data-automation-id="ariaLiveMessage"], [data-automation-id="file-upload-successful"]')) continue;
      var t = clean(visibleText(e1));
      if (t && errs.indexOf(t) < 0) errs.push(t);
    }
  } catch (e) {}
  if (!st && bare && !errs.length) {
    var text = bare.innerText || bare.textContent || "";
    var hit = /something went wrong/i.exec(text);
    if (!hit && failed) hit = pagePattern(failed).exec(text);
    if (hit) {
      var piece = text.substring(hit.index, hit.index + hit[0].length + 80).trim();
      if (piece) errs.push(piece);
    }
  }
  try { out.loading = Array.prototype.some.call(document.querySelectorAll('[data-automation-id="applyFlowLoadingPage"]'), shown); } catch (e) {}
  var heading = function (root, skip) {
    var hs = root.querySelectorAll("h2, h3");
    for (var h = 0; h < hs.length; h++) {
      if (!shown(hs[h]) || (skip && skip.contains(hs[h]))) continue;
      if (hs[h].getAttribute("data-automation-id") === "jobTitleHeading") continue;
      var ht = clean(visibleText(hs[h]));
      if (ht) return ht;
    }
    return "";
  };
  if (st) {
    if (bare && bare.contains(st)) out.title = heading(bare, st);
    if (!out.title) out.title = heading(st, null);
    if (!out.title) {
      var active = document.querySelector('[data-automation-id="progressBarActiveStep"]');
      if (active) {
        var labels = active.querySelectorAll("label"), last = "";
        for (var l = 0; l < labels.length; l++) { var lt = clean(visibleText(labels[l])); if (lt) last = lt; }
        out.title = labels.length ? last : clean(visibleText(active));
      }
    }
    out.id = st.getAttribute("data-automation-id") || "";
  }
  out.errors = errs.join("; ").substring(0, 400);
  return {el: st, info: out};
)JS");
  return s;
}

const std::string& wdApplyManuallyScript() {
  static const std::string s = pageFunction("", R"JS(
  var els = document.querySelectorAll('[data-automation-id="applyManually"], a, button, [role=button]');
  for (var i = 0; i < els.length; i++) {
    if (/^\s*Apply Manually\s*$/.test(els[i].textContent || "")) return shown(els[i]) ? idOf(els[i]) : "";
  }
  return "";
)JS");
  return s;
}

const std::string& wdAdventureScript() {
  static const std::string s = pageFunction("", R"JS(
  var el = document.querySelector('[data-automation-id="adventureButton"]');
  return el && shown(el) ? idOf(el) : "";
)JS");
  return s;
}

const std::string& wdAppliedScript() {
  static const std::string s = pageFunction("pattern", R"JS(
  var adv = document.querySelectorAll('[data-automation-id="adventureButton"]');
  for (var a = 0; a < adv.length; a++) if (shown(adv[a])) return false;
  var re = pagePattern(pattern);
  var els = document.body ? document.body.querySelectorAll("*") : [];
  for (var i = 0; i < els.length; i++) {
    var el = els[i];
    if (el.closest('[data-automation-id="jobPostingDescription"], script, style')) continue;
    if (!shown(el)) continue;
    var parts = [];
    for (var c = el.firstChild; c; c = c.nextSibling) if (c.nodeType === 3) parts.push(c.nodeValue);
    if (re.test(parts.join(" "))) return true;
  }
  return false;
)JS");
  return s;
}

const std::string& wdPatternsScript() {
  static const std::string s = pageFunction("patterns", R"JS(
  for (var i = 0; i < patterns.length; i++) {
    try { pagePattern(patterns[i]); } catch (e) { return {pattern: String(patterns[i]), reason: String(e.message)}; }
  }
  return null;
)JS");
  return s;
}

const std::string& wdBusyScript() {
  static const std::string s = pageFunction("stepSel, nextSel", R"JS(
  var steps = [];
  try { steps = deepAll(document, stepSel); } catch (e) { return true; }
  steps = steps.filter(function (el) { return shown(el) && el.getAttribute("data-automation-id") !== "applyFlowPage"; });
  if (!steps.length) return true;
  var next = [];
  try { next = deepAll(document, nextSel).filter(shown); } catch (e) {}
  if (next.length && (next[0].disabled || next[0].getAttribute("aria-disabled") === "true")) return true;
  var hidden = steps[0].querySelectorAll('[aria-hidden="true"]');
  for (var i = 0; i < hidden.length; i++) {
    var prev = hidden[i].previousElementSibling;
    if (prev && shown(prev) && (prev.textContent || "").trim() === "Loading") return true;
  }
  return false;
)JS");
  return s;
}

const std::string& wdTextOfScript() {
  static const std::string s = pageFunction("id", R"JS(
  var el = byMarker(id);
  return el ? (textOf(el) || "") : "";
)JS");
  return s;
}

}  // namespace kestrova::apply
