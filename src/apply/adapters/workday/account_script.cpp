// The page scripts of the Workday account forms.
#include "apply/adapters/workday/account_script.h"

#include "apply/page/preamble.h"

namespace kestrova::apply {

// The second password box tells the two forms apart: while it is shown, create is true and signIn
// stays false even though the first password box is shown as well.
const std::string& wdAuthViewScript() {
  static const std::string s = pageFunction("", R"JS(
  var any = function (sel) { return deepAll(document, sel).some(shown); };
  var create = any('[data-automation-id="verifyPassword"]');
  return {
    emailChooser: any('[data-automation-id="SignInWithEmailButton"]'),
    create: create,
    signIn: !create && any('[data-automation-id="password"]'),
  };
)JS");
  return s;
}

// Both step and named stay false while signInSel still matches something shown. A frame marked
// applyFlowPage counts for step but not for named. The notices are joined with a space, while
// error is the first shown text that is not empty.
const std::string& wdAuthAfterScript() {
  static const std::string s = pageFunction("frameSel, noticeSel, errorSel, signInSel", R"JS(
  var shownOf = function (sel) { return deepAll(document, sel).filter(shown); };
  var signInShown = shownOf(signInSel).length > 0;
  var frames = shownOf(frameSel);
  var texts = shownOf(noticeSel).map(function (n) { return textOf(n); }).filter(function (t) { return !!t; });
  var error = "";
  var errs = shownOf(errorSel);
  for (var i = 0; i < errs.length && !error; i++) error = textOf(errs[i]) || "";
  var any = function (sel) { return shownOf(sel).length > 0; };
  return {
    step: !signInShown && frames.length > 0,
    named: !signInShown && frames.some(function (f) { return f.getAttribute("data-automation-id") !== "applyFlowPage"; }),
    notice: texts.join(" "),
    error: error,
    signIn: !any('[data-automation-id="verifyPassword"]') && any('[data-automation-id="password"]'),
  };
)JS");
  return s;
}

// A selector the page cannot parse gives "", the same as no match.
const std::string& wdFindScript() {
  static const std::string s = pageFunction("sel", R"JS(
  var all = [];
  try { all = deepAll(document, sel); } catch (e) { return ""; }
  if (!all.length) return "";
  var el = all.filter(shown)[0] || all[0];
  return idOf(el);
)JS");
  return s;
}

// When the button has a form and a token is given, the token and form marker are put on the window
// first, so this must run before the click. The marker returned is that of a shown click_filter
// element under one of the button's three nearest ancestors, else the button's own.
const std::string& wdSubmitAuthScript() {
  static const std::string s = pageFunction("id, formToken", R"JS(
  var b = byMarker(id);
  if (!b) return "";
  var form = b.form || (b.closest && b.closest("form"));
  if (form && formToken) window.__ztAllowForm = formToken + ":" + idOf(form);
  var p = b.parentElement;
  for (var i = 0; i < 3 && p; i++, p = p.parentElement) {
    var cs = p.querySelectorAll('[data-automation-id="click_filter"]');
    for (var j = 0; j < cs.length; j++) if (shown(cs[j])) return idOf(cs[j]);
  }
  return idOf(b);
)JS");
  return s;
}

// A missing or hidden input counts as not holding its value, and the comparison is exact, spaces
// and case included.
const std::string& wdAuthHoldsScript() {
  static const std::string s = pageFunction("fields", R"JS(
  for (var i = 0; i < fields.length; i++) {
    var id = fields[i][0], want = fields[i][1];
    var el = deepAll(document, 'input[data-automation-id="' + id + '"]').filter(shown)[0];
    if (!el || el.value !== want) return id;
  }
  return "";
)JS");
  return s;
}

// Null keeps "no such checkbox" apart from false, an unticked one. Hidden boxes count too.
const std::string& wdCheckedScript() {
  static const std::string s = pageFunction("sel", R"JS(
  var el = deepAll(document, sel)[0];
  if (!el || typeof el.checked !== "boolean") return null;
  return el.checked;
)JS");
  return s;
}

}  // namespace kestrova::apply
