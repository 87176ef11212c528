#include "apply/page/preamble.h"

namespace kestrova::apply {

const std::string kPreamble = R"JS(
  var idOf = function (el) {
    var id = el.getAttribute("data-zt-id");
    if (!id) {
      window.__ztSeq = (window.__ztSeq || 0) + 1;
      id = String(window.__ztSeq);
      el.setAttribute("data-zt-id", id);
    }
    return id;
  };
  var deepAll = function (root, sel) {
    var out = [];
    var visit = function (node) {
      for (var c = node.firstElementChild; c; c = c.nextElementSibling) {
        try { if (c.matches(sel)) out.push(c); } catch (e) { return false; }
        if (c.shadowRoot && visit(c.shadowRoot) === false) return false;
        if (c.tagName === "IFRAME" || c.tagName === "FRAME") {
          // A frame of the same origin is read like a shadow tree; another
          // origin's document is out of the page's reach (null here).
          var doc = null;
          try { doc = c.contentDocument; } catch (e) {}
          if (doc && visit(doc) === false) return false;
        }
        if (visit(c) === false) return false;
      }
      return true;
    };
    visit(root);
    return out;
  };
  var byMarker = function (id) {
    var sel = '[data-zt-id="' + String(id).replace(/["\\]/g, "") + '"]';
    var el = null;
    try { el = document.querySelector(sel); } catch (e) {}
    if (el) return el;
    var all = deepAll(document, sel);
    return all.length ? all[0] : null;
  };
  var parentOrHost = function (el) {
    if (el.parentElement) return el.parentElement;
    var r = el.parentNode;
    if (r && r.host) return r.host;
    if (r && r.nodeType === 9) {
      try { return (r.defaultView && r.defaultView.frameElement) || null; } catch (e) { return null; }
    }
    return null;
  };
  var byIdInRoot = function (el, id) {
    var root = el.getRootNode ? el.getRootNode() : document;
    var hit = root && root.getElementById ? root.getElementById(id) : null;
    return hit || document.getElementById(id);
  };
  var shown = function (el) {
    if (!el || el.nodeType !== 1) return false;
    for (var a = el; a; a = parentOrHost(a)) {
      if (a.getAttribute && a.getAttribute("aria-hidden") === "true") return false;
    }
    var cs = getComputedStyle(el);
    if (cs.display === "none" || cs.visibility === "hidden") return false;
    return el.getClientRects().length > 0;
  };
  var SVGNS = "http://www.w3.org/2000/svg";
  var svgText = {text: 1, tspan: 1, textPath: 1, a: 1};
  var skipTags = {SELECT: 1, TEXTAREA: 1, INPUT: 1, OPTION: 1, SCRIPT: 1, STYLE: 1, TEMPLATE: 1, NOSCRIPT: 1};
  var svgSkip = {title: 1, desc: 1, metadata: 1, defs: 1, style: 1, script: 1};
  var visibleText = function (node) {
    var out = "";
    var walk = function (n, inSvg) {
      if (n.nodeType === 3) {
        if (!inSvg) out += " " + n.nodeValue;
        return;
      }
      if (n.nodeType !== 1 && n.nodeType !== 11) return;
      var svgNow = inSvg;
      if (n.nodeType === 1) {
        if (skipTags[n.tagName]) return;
        if (n.namespaceURI === SVGNS) {
          var local = n.localName;
          if (svgSkip[local]) return;
          if (local === "svg" && n.getAttribute("aria-hidden") === "true") return;
          svgNow = !svgText[local];
        }
        var cs = getComputedStyle(n);
        if (cs.display === "none" || cs.visibility === "hidden") return;
        if (n.tagName === "SLOT" && n.assignedNodes) {
          var assigned = n.assignedNodes({flatten: true});
          if (assigned.length) {
            for (var i = 0; i < assigned.length; i++) walk(assigned[i], svgNow);
            return;
          }
        }
        if (n.shadowRoot) {
          walk(n.shadowRoot, svgNow);
          return;
        }
      }
      for (var c = n.firstChild; c; c = c.nextSibling) walk(c, svgNow);
    };
    walk(node, false);
    return out;
  };
  var clean = function (t) { return String(t || "").replace(/\s+/g, " ").trim(); };
  var iconName = function (el) {
    var list = [];
    if (el.localName === "svg") list.push(el);
    if (el.querySelectorAll) list = list.concat(Array.prototype.slice.call(el.querySelectorAll("svg")));
    for (var i = 0; i < list.length; i++) {
      var s = list[i];
      if (s.namespaceURI !== SVGNS || s.closest('[aria-hidden="true"]')) continue;
      var label = clean(s.getAttribute("aria-label"));
      if (label) return label;
      for (var c = s.firstElementChild; c; c = c.nextElementSibling) {
        if (c.localName === "title") {
          var t = clean(c.textContent);
          if (t) return t;
        }
      }
    }
    return "";
  };
  var textOf = function (node) {
    var t = clean(visibleText(node));
    return t || (node.nodeType === 1 ? iconName(node) : "");
  };
  var pagePattern = function (p) {
    if (!p) return null;
    var source = String(p).replace(/\(\?i\)/g, "");
    try { return new RegExp(source, "i"); } catch (e) {
      throw new Error("the page cannot compile the pattern " + JSON.stringify(String(p)) + ": " + e.message);
    }
  };
)JS";

std::string pageFunction(const std::string& params, const std::string& body) {
  return "function (" + params + ") {" + kPreamble + body + "\n}";
}

}  // namespace kestrova::apply
