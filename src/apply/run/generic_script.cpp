// The page scripts of the generic form search and of its openers. Their
// word patterns arrive as arguments, so no page text ever becomes script.
#include "apply/page/preamble.h"
#include "apply/run/generic.h"

namespace kestrova::apply {

namespace {

// Helpers both scripts share: an element's name for a person (its visible
// text, else its value, else its accessible name) and whether it can be used.
const std::string kGenericHelpers = R"JS(
  var attrOf = function (el, name) {
    var v = el.getAttribute ? el.getAttribute(name) : null;
    return v == null ? "" : String(v);
  };
  // The accessible name, in the order a browser takes it: the elements that
  // label it by id, its own label text, its <label> elements, its title.
  var accName = function (el) {
    var ids = clean(attrOf(el, "aria-labelledby"));
    if (ids) {
      var parts = [];
      ids.split(" ").forEach(function (id) {
        var l = byIdInRoot(el, id);
        if (l) parts.push(textOf(l));
      });
      var t = clean(parts.join(" "));
      if (t) return t;
    }
    var a = clean(attrOf(el, "aria-label"));
    if (a) return a;
    var labels = el.labels ? Array.prototype.map.call(el.labels, textOf) : [];
    var l = clean(labels.join(" "));
    if (l) return l;
    return clean(attrOf(el, "title"));
  };
  var nameOf = function (el) {
    return textOf(el) || clean(typeof el.value === "string" ? el.value : "") || accName(el);
  };
  var enabled = function (el) {
    return !el.disabled && attrOf(el, "aria-disabled") !== "true";
  };
  var cut = function (t, n) {
    var cps = Array.from(t);
    return cps.length > n ? cps.slice(0, n).join("") : t;
  };
)JS";

}  // namespace

// Works in two passes. The first gathers the page's usable controls, leaving out hidden, disabled,
// search, navigation and cookie ones; a file input or a radio button that is itself invisible
// still counts when its parent shows, as styled upload boxes and option cards need. The second
// scores containers of those controls: each form, plus the closest ancestor holding all of them,
// which covers pages that use no form element. With no controls the element is null, but the
// heading and the wall are still reported, the wall from the visible passwords of the whole body.
const std::string& formSearchScript() {
  // Score: one per control, 6 for a file input, 2 for an email input, 1 for a textarea, 2 for each
  // of at most two submit buttons, 3 for application wording in id, class or action, less 5 for a
  // lone control that is no file. Three inputs, one of them email, with one submit button make 3 +
  // 2 + 2 = 7. A smaller container then replaces the top one if it has 80% of its score and of its
  // controls, rounded up: against 4 controls it needs all 4, against 10 it needs 8.
  static const std::string s = pageFunction("submitWords, nextWords", kGenericHelpers + R"JS(
  var submitRe = new RegExp(submitWords, "i");
  var nextRe = new RegExp(nextWords, "i");
  var appLike = /appl(y|ication)|candidat|inscri|postul|aplicar|curr[ií]culo|resume|\bcv\b/i;
  var accountRe = /create (an |your )?account|sign up|register|criar (uma |sua )?conta|crie sua conta|cadastr|registr/i;
  var searchRe = /\b(search|busca|buscar|pesquisa|pesquisar|procurar|keywords?)\b/i;
  var body = document.body || document.documentElement;

  var typeOf = function (el) { return (attrOf(el, "type") || "text").toLowerCase(); };
  var seen = function (el) {
    if (shown(el)) return true;
    if (el.tagName !== "INPUT") return false;
    var t = typeOf(el);
    if (t === "file") return shown(el.parentElement);
    if (t === "radio" || t === "checkbox") {
      if (shown(el.parentElement)) return true;
      var labels = el.labels || [];
      for (var i = 0; i < labels.length; i++) if (shown(labels[i])) return true;
    }
    return false;
  };
  var chrome = "header, nav, footer, [role=search], [role=navigation], [role=banner], [role=contentinfo]";
  var inChrome = function (el) {
    if (el.closest(chrome)) return true;
    for (var a = el.parentElement; a; a = a.parentElement) {
      var id = attrOf(a, "id").toLowerCase();
      if (id.indexOf("cookie") >= 0 || id.indexOf("onetrust") >= 0) return true;
      if (attrOf(a, "class").toLowerCase().indexOf("cookie") >= 0) return true;
    }
    return false;
  };
  var searchNames = {q: 1, query: 1, search: 1, s: 1, keyword: 1, keywords: 1};
  var isSearch = function (el) {
    if (el.tagName === "INPUT" && typeOf(el) === "search") return true;
    if (attrOf(el, "role").toLowerCase() === "searchbox") return true;
    if (searchNames[attrOf(el, "name").toLowerCase()] === 1) return true;
    if (searchRe.test(attrOf(el, "placeholder")) || searchRe.test(accName(el))) return true;
    var f = el.form || el.closest("form");
    if (f) {
      if (attrOf(f, "role").toLowerCase() === "search") return true;
      var action = attrOf(f, "action").toLowerCase();
      if (action.indexOf("search") >= 0 || action.indexOf("busca") >= 0) return true;
    }
    return false;
  };
  var skipTypes = {hidden: 1, submit: 1, button: 1, image: 1, reset: 1};
  var controls = [];
  var all = document.querySelectorAll("input, select, textarea, [role=combobox]");
  for (var i = 0; i < all.length; i++) {
    var el = all[i];
    if (el.tagName === "INPUT" && skipTypes[typeOf(el)]) continue;
    if (el.disabled) continue;
    if (!seen(el) || inChrome(el) || isSearch(el)) continue;
    controls.push(el);
  }

  var heading = "";
  var hs = document.querySelectorAll("h1, h2, h3, legend, [role=heading]");
  for (var i = 0; i < hs.length; i++) {
    if (!shown(hs[i])) continue;
    var t = textOf(hs[i]);
    if (t) { heading = cut(t, 160); break; }
  }
  var passwords = Array.prototype.filter.call(document.querySelectorAll("input[type=password]"), shown);
  var wallOf = function (scope, pw) {
    if (pw === 0) return "";
    if (pw >= 2 || accountRe.test(textOf(scope).slice(0, 3000))) return "account";
    return "login";
  };
  var nothing = function () {
    return {el: null, info: {root: "", fields: 0, file: false, application: false,
                             wall: wallOf(body, passwords.length), heading: heading}};
  };
  if (!controls.length) return nothing();

  var cands = Array.prototype.slice.call(document.querySelectorAll("form, [role=form]"));
  var common = null;
  for (var a = controls[0].parentElement; a; a = a.parentElement) {
    var holds = true;
    for (var j = 0; j < controls.length && holds; j++) holds = a.contains(controls[j]);
    if (holds) { common = a; break; }
  }
  if (common && cands.indexOf(common) < 0) cands.push(common);

  var buttonSel = "button, input[type=submit], input[type=button], [role=button]";
  var scored = [];
  cands.forEach(function (c, order) {
    var mine = controls.filter(function (el) { return c.contains(el); });
    if (!mine.length) return;
    var file = mine.some(function (el) { return el.tagName === "INPUT" && typeOf(el) === "file"; });
    var email = mine.some(function (el) { return el.tagName === "INPUT" && typeOf(el) === "email"; });
    var area = mine.some(function (el) { return el.tagName === "TEXTAREA"; });
    var submits = 0, next = false;
    var bs = c.querySelectorAll(buttonSel);
    for (var k = 0; k < bs.length; k++) {
      if (!shown(bs[k])) continue;
      var name = nameOf(bs[k]);
      if (submitRe.test(name)) submits++;
      if (nextRe.test(name)) next = true;
    }
    var score = mine.length + (file ? 6 : 0) + (email ? 2 : 0) + (area ? 1 : 0) + 2 * Math.min(submits, 2);
    if (appLike.test([attrOf(c, "id"), attrOf(c, "class"), attrOf(c, "action")].join(" "))) score += 3;
    if (mine.length < 2 && !file) score -= 5;
    scored.push({el: c, order: order, score: score, count: mine.length, file: file, submit: submits > 0,
                 steps: email && next, size: c.getElementsByTagName("*").length,
                 passwords: passwords.filter(function (p) { return c.contains(p); }).length});
  });
  if (!scored.length) return nothing();
  scored.sort(function (x, y) { return y.score - x.score || x.order - y.order; });

  var top = scored[0], choice = top;
  var minCount = Math.ceil(top.count * 0.8);
  for (var i = 1; i < scored.length; i++) {
    var c = scored[i];
    if (c.score >= 0.8 * top.score && c.count >= minCount && c.size < choice.size) choice = c;
  }
  var application = choice.file ||
      (choice.count >= 3 && (choice.submit || choice.steps || appLike.test(textOf(choice.el).slice(0, 4000)) ||
                             appLike.test(heading) || appLike.test(document.title || "")));
  var wall = wallOf(choice.el, choice.passwords);
  if (!wall && !application) wall = wallOf(body, passwords.length);

  return {el: choice.el, info: {root: "", fields: choice.count, file: choice.file,
          application: application, wall: wall, heading: heading}};)JS");
  // A file input alone makes the choice an application. Otherwise it needs three controls and one
  // more sign: a submit button, an email field beside a next button, or application wording in its
  // text, the heading or the title. The wall is read inside the chosen container first, where two
  // visible passwords or sign-up wording mean "account" and a single password "login". Passwords
  // elsewhere on the page count only when the choice is no application, so a sign-in box beside a
  // real form does not block it.
  return s;
}

// Lower rank wins and ties keep page order: -1 for overlay openers, 0 for a button in the main
// content, 1 for a link there, 2 for a button elsewhere, 3 for a link elsewhere. A link in the
// main content therefore still comes before a button in the footer. The avoid words are tried on
// the link as well as on the name, since a plain "Apply" may lead to a site that must not be
// opened.
const std::string& openerScript() {
  // Overlay openers are taken without the apply words, because their text need not mention
  // applying; the frame's address is the evidence instead. They are listed first, and the general
  // pass skips elements already listed, so none appears twice. Names are matched whole and cut to
  // 80 characters only in the answer.
  static const std::string s = pageFunction("applyWords, avoidWords", kGenericHelpers + R"JS(
  var applyRe = new RegExp(applyWords, "i");
  var avoidRe = new RegExp(avoidWords, "i");
  var list = [];
  var listed = function (el) { return list.some(function (o) { return o.el === el; }); };
  var frames = document.querySelectorAll("turbo-frame");
  var overlay = false;
  for (var i = 0; i < frames.length; i++) {
    if (attrOf(frames[i], "src").indexOf("/applications/new") >= 0) { overlay = true; break; }
  }
  if (overlay) {
    var os = document.querySelectorAll("[data-action*=showFormOverlay]");
    for (var i = 0; i < os.length; i++) {
      var el = os[i];
      if (!shown(el) || !enabled(el) || avoidRe.test(nameOf(el))) continue;
      list.push({el: el, rank: -1, text: nameOf(el), href: ""});
    }
  }
  var cs = document.querySelectorAll("a, button, [role=button], input[type=button], input[type=submit]");
  for (var i = 0; i < cs.length; i++) {
    var el = cs[i];
    if (listed(el) || !shown(el) || !enabled(el)) continue;
    var text = nameOf(el);
    if (!applyRe.test(text) || avoidRe.test(text) || avoidRe.test(attrOf(el, "href"))) continue;
    var anchor = el.tagName === "A";
    var rank = (anchor ? 1 : 0) + (el.closest("main, article, [role=main]") ? 0 : 2);
    list.push({el: el, rank: rank, text: text, href: anchor && el.href ? String(el.href) : ""});
  }
  list.forEach(function (o, i) { o.order = i; });
  list.sort(function (x, y) { return x.rank - y.rank || x.order - y.order; });
  return list.slice(0, 5).map(function (o) {
    return {id: idOf(o.el), text: cut(o.text, 80), href: o.href};
  });)JS");
  // The list is cut to five before idOf runs, so elements that are not returned are not given an
  // id here.
  return s;
}

// Reads innerText rather than textContent, so text the page does not render, such as a
// display:none notice, stays out. It uses none of the shared helpers and is therefore a plain
// function without the preamble. A document without a body gives an empty string.
const std::string& bodyTextScript() {
  static const std::string s = R"JS(function (limit) {
  if (!document.body) return "";
  return String(document.body.innerText || "").slice(0, limit);
})JS";
  return s;
}

}  // namespace kestrova::apply
