// The step wizard's page scripts. Each is a page function over the engine's
// common preamble; values reach it as JSON arguments, never spliced in.
#include "apply/page/preamble.h"
#include "apply/run/wizard.h"

namespace kestrova::apply {

namespace {

// Shared by the scripts below: a text cut to n code points, and a pattern
// as the page's (the preamble's pagePattern); here a pattern the page
// cannot compile matches nothing, and the step goes on by its other means.
const char* const kHelpers = R"JS(
  var cut = function (t, n) { var a = Array.from(String(t || "")); return a.length > n ? a.slice(0, n).join("") : a.join(""); };
  var rx = function (p) {
    try { return pagePattern(p); } catch (e) { return null; }
  };
  var query = function (scope, sel) {
    try { return Array.prototype.slice.call(scope.querySelectorAll(sel)); } catch (e) { return []; }
  };
)JS";

}  // namespace

// The next control is looked up by selector first, over the whole document and in list order, then
// by next wording, then by review wording; wording tries the root before the document. A control
// found by selector reports "next" even when its text speaks of a review. The last resort for
// submit needs `own`, a root that resolved and no other control found, and takes a submit button
// only when exactly one shown candidate is left after `avoid`: with two it picks none rather than
// guess.
const std::string& wizardControlsScript() {
  // The parameter names must keep the order in which the caller passes its values, since nothing
  // but position ties them together. The string is built on the first call and shared from then
  // on.
  static const std::string s = pageFunction(
      "rootSel, nextSels, nextPat, reviewPat, submitSels, submitPat, own, avoid",
      std::string(kHelpers) + R"JS(
  var root = null;
  if (rootSel) { try { root = document.querySelector(rootSel); } catch (e) { root = null; } }
  var scopes = root ? [root, document] : [document];
  var BUTTONS = 'button, input[type=submit], input[type=button], [role=button], a[role=button], a[href="#"], a:not([href])';
  var label = function (el) {
    var t = textOf(el);
    if (!t) t = clean(el.value);
    if (!t) t = clean(el.getAttribute("aria-label"));
    return t;
  };
  var bySelectors = function (sels) {
    for (var i = 0; i < (sels || []).length; i++) {
      var list = query(document, sels[i]);
      for (var j = 0; j < list.length; j++) if (shown(list[j])) return list[j];
    }
    return null;
  };
  var byPattern = function (p) {
    var re = rx(p);
    if (!re) return null;
    for (var i = 0; i < scopes.length; i++) {
      var list = query(scopes[i], BUTTONS);
      for (var j = 0; j < list.length; j++) {
        if (shown(list[j]) && re.test(label(list[j]))) return list[j];
      }
    }
    return null;
  };
  var next = bySelectors(nextSels), kind = next ? "next" : "";
  if (!next) { next = byPattern(nextPat); if (next) kind = "next"; }
  if (!next) { next = byPattern(reviewPat); if (next) kind = "review"; }
  var submit = bySelectors(submitSels) || byPattern(submitPat);
  if (!next && !submit && own && root) {
    var avoidRe = rx(avoid), found = [];
    var list = query(root, "button[type=submit], input[type=submit]");
    for (var i = 0; i < list.length; i++) {
      if (shown(list[i]) && !(avoidRe && avoidRe.test(label(list[i])))) found.push(list[i]);
    }
    if (found.length === 1) submit = found[0];
  }
  return {
    next: next ? idOf(next) : "", kind: kind, nextText: next ? cut(label(next), 80) : "",
    submit: submit ? idOf(submit) : "", submitText: submit ? cut(label(submit), 80) : ""
  };)JS");
  return s;
}

// Reads the whole document rather than a form root, because the root itself may change with the
// step. Values are left out, so filling a field does not look like a step change. A hidden field
// still counts when its parent is shown, as with styled inputs. The first step of a form might
// read "<address>|Your details|first" and the next one "<address>|Contact|email".
const std::string& wizardSignatureScript() {
  static const std::string s = pageFunction("", R"JS(
  var heads = [], names = [];
  var hs = document.querySelectorAll("h1, h2, h3, legend, [role=heading]");
  for (var i = 0; i < hs.length && heads.length < 4; i++) if (shown(hs[i])) heads.push(textOf(hs[i]));
  var fs = document.querySelectorAll("input:not([type=hidden]), select, textarea");
  for (var i = 0; i < fs.length; i++) {
    var f = fs[i];
    if (!shown(f) && !(f.parentElement && shown(f.parentElement))) continue;
    names.push(f.getAttribute("name") || f.id || f.getAttribute("type") || f.tagName.toLowerCase());
  }
  return document.URL + "|" + heads.join("/") + "|" + names.join(",");)JS");
  return s;
}

// A control's message comes from its "aria-errormessage" and "aria-describedby" targets, then from
// an error element inside one of its three nearest ancestors, and last from the browser's own
// validation text. Each error element serves one control, so two inputs in a box do not both claim
// its message. A control marked invalid for which no message is found is left out.
const std::string& wizardErrorsScript() {
  // An error element holds 1 to 200 code points, which keeps large containers with "error" in
  // their class from being read as messages. General messages come from the whole body, less those
  // already used and those that wrap a reported control. A root that matches nothing falls back to
  // the body.
  static const std::string s = pageFunction("rootSel, errSel", std::string(kHelpers) + R"JS(
  var scope = null;
  if (rootSel) { try { scope = document.querySelector(rootSel); } catch (e) { scope = null; } }
  if (!scope) scope = document.body;
  if (!scope) return {fields: [], general: []};
  var sel = errSel || '[role=alert], .error, .errors, .error-message, .field-error, .invalid-feedback, [class*="error" i], [class*="invalid" i]';
  var errorsOf = function (s) {
    return query(s, sel).filter(function (el) {
      if (!shown(el) || /^(input|select|textarea)$/i.test(el.tagName)) return false;
      var n = Array.from(textOf(el)).length;
      return n >= 1 && n <= 200;
    });
  };
  var scoped = errorsOf(scope);
  var used = [];
  var isUsed = function (el) { return used.indexOf(el) >= 0; };
  var fields = [], reported = [];
  var ctrls = query(scope, "input, select, textarea, [aria-invalid=true]");
  for (var i = 0; i < ctrls.length; i++) {
    var c = ctrls[i];
    if (c.tagName === "INPUT" && String(c.type).toLowerCase() === "hidden") continue;
    if (!shown(c) && !(c.parentElement && shown(c.parentElement))) continue;
    var native = !!(c.willValidate && c.validity && !c.validity.valid);
    if (c.getAttribute("aria-invalid") !== "true" && !native) continue;
    var msg = "";
    var refs = (c.getAttribute("aria-errormessage") || "").split(/\s+/)
        .concat((c.getAttribute("aria-describedby") || "").split(/\s+/));
    for (var k = 0; k < refs.length && !msg; k++) {
      if (!refs[k]) continue;
      var m = byIdInRoot(c, refs[k]);
      if (m && shown(m) && !isUsed(m) && textOf(m)) { msg = textOf(m); used.push(m); }
    }
    var a = c.parentElement;
    for (var up = 0; up < 3 && a && !msg; up++, a = a.parentElement) {
      for (var j = 0; j < scoped.length; j++) {
        if (!isUsed(scoped[j]) && a.contains(scoped[j])) { msg = textOf(scoped[j]); used.push(scoped[j]); break; }
      }
    }
    if (!msg && native) msg = c.validationMessage || "invalid";
    if (!msg) continue;
    var lab = "";
    if (c.labels && c.labels.length) lab = textOf(c.labels[0]);
    if (!lab) lab = c.getAttribute("aria-label") || c.getAttribute("placeholder") || c.getAttribute("name") || "";
    fields.push({id: idOf(c), label: cut(clean(lab), 160), message: cut(msg, 200)});
    reported.push(c);
  }
  var general = [];
  var all = document.body ? errorsOf(document.body) : [];
  for (var i = 0; i < all.length && general.length < 5; i++) {
    var e = all[i];
    if (isUsed(e)) continue;
    if (reported.some(function (c) { return e.contains(c); })) continue;
    general.push(textOf(e));
  }
  return {fields: fields, general: general};)JS");
  return s;
}

// A root selector that matches nothing gives false instead of falling back to the body, so text
// elsewhere on the page cannot stand for the form's answer. The body is read only when no selector
// is given. The pattern ignores case and takes accented or plain letters: "NAO CONSEGUIMOS ANEXAR
// SEU CURRICULO" matches.
const std::string& resumeRejectedScript() {
  static const std::string s = pageFunction("rootSel", R"JS(
  var root = null;
  if (rootSel) { try { root = document.querySelector(rootSel); } catch (e) { root = null; } }
  else root = document.body;
  if (!root) return false;
  return /we were unable to attach your resume|n[aã]o (foi poss[ií]vel|conseguimos) anexar (o|seu) curr[ií]culo|no (se ha|hemos) podido adjuntar (tu|el) curr[ií]culum/i
      .test(root.innerText || "");)JS");
  return s;
}

// Called on the element itself: its trimmed text and whether it is, lies
// inside or holds a final control. A selector the page cannot parse throws,
// so the element is not classified (and not pressed).
const std::string& finalControlScript() {
  // A plain function, not wrapped by pageFunction, because `this` must be the element it is called
  // on; it therefore uses DOM calls alone. Empty selectors are skipped, since `matches("")`
  // throws. The loop stops at the first hit.
  static const std::string s = R"JS(function (finals) {
  var el = this;
  var text = String(el.innerText || el.textContent || el.value || "").trim();
  var isFinal = false;
  for (var i = 0; i < finals.length && !isFinal; i++) {
    if (!finals[i]) continue;
    isFinal = el.matches(finals[i]) || !!el.closest(finals[i]) || !!el.querySelector(finals[i]);
  }
  return {text: text, final: isFinal};
})JS";
  return s;
}

}  // namespace kestrova::apply
