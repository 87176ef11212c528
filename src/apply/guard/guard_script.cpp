#include "apply/guard/guard_script.h"

#include "apply/guard/run_state.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/json.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

// The script body. It is a function of the window so that it can also be
// put into a same-origin child window that a page script reaches before the
// browser ran the installed script there (a frame's initial empty document).
// Every built-in it relies on is taken once at the start, bound so that a
// page that later replaces a prototype method cannot change what the guard
// calls. The four %s are the submit token, the form token, the banner flag
// and the banner text, each as a JSON literal, in a first line that
// guardScript writes before this text.
constexpr std::string_view kGuardScript = R"JS(
  var uncurry = Function.prototype.bind.bind(Function.prototype.call);
  var install = function (w) {
    if ("__ztGuardInstalled" in w) return;
    var O = w.Object, def = O.defineProperty;
    def(w, "__ztGuardInstalled", {value: true, enumerable: false, configurable: false, writable: false});
    var allowed = false;
    var forms = new w.WeakSet();
    var wsHas = uncurry(w.WeakSet.prototype.has), wsAdd = uncurry(w.WeakSet.prototype.add),
        wsDel = uncurry(w.WeakSet.prototype["delete"]);
    var addEL = uncurry(w.EventTarget.prototype.addEventListener);
    var prevent = uncurry(w.Event.prototype.preventDefault);
    var stopNow = uncurry(w.Event.prototype.stopImmediatePropagation);
    var path = uncurry(w.Event.prototype.composedPath);
    var targetOf = uncurry(O.getOwnPropertyDescriptor(w.Event.prototype, "target").get);
    var submitterOf = w.SubmitEvent ? uncurry(O.getOwnPropertyDescriptor(w.SubmitEvent.prototype, "submitter").get) : null;
    var trusted = O.getOwnPropertyDescriptor(w.Event.prototype, "isTrusted");
    var getAttr = uncurry(w.Element.prototype.getAttribute);
    var closest = uncurry(w.Element.prototype.closest);
    var qsa = uncurry(w.Document.prototype.querySelectorAll);
    var eqsa = uncurry(w.Element.prototype.querySelectorAll);
    var apply = uncurry(Function.prototype.apply);
    var stringify = w.JSON.stringify, now = w.Date.now, rejectP = w.Promise.reject.bind(w.Promise);
    var DOMEx = w.DOMException, Form = w.HTMLFormElement, Elem = w.Element;
    var slice = uncurry(String.prototype.slice), indexOf = uncurry(String.prototype.indexOf),
        split = uncurry(String.prototype.split), join = uncurry(Array.prototype.join),
        toLower = uncurry(String.prototype.toLowerCase);
    var formOf = uncurry(O.getOwnPropertyDescriptor(w.HTMLButtonElement.prototype, "form").get);
    var inputFormOf = uncurry(O.getOwnPropertyDescriptor(w.HTMLInputElement.prototype, "form").get);
    var shadowOf = uncurry(O.getOwnPropertyDescriptor(w.Element.prototype, "shadowRoot").get);
    var origAttach = w.Element.prototype.attachShadow;
    var lastClick = 0;

    var isTrusted = function (e) { try { return uncurry(trusted.get)(e); } catch (x) { return false; } };
    var byMarker = function (id) {
      var sel = '[data-zt-id="' + id + '"]';
      try {
        var hit = qsa(w.document, sel);
        if (hit.length) return hit[0];
        var all = qsa(w.document, "*");
        for (var i = 0; i < all.length; i++) {
          var r = shadowOf(all[i]);
          if (r) { var m = eqsaRoot(r, sel); if (m) return m; }
        }
      } catch (x) {}
      return null;
    };
    var eqsaRoot = function (root, sel) {
      var hit = uncurry(w.DocumentFragment.prototype.querySelectorAll)(root, sel);
      if (hit.length) return hit[0];
      var all = uncurry(w.DocumentFragment.prototype.querySelectorAll)(root, "*");
      for (var i = 0; i < all.length; i++) {
        var r = shadowOf(all[i]);
        if (r) { var m = eqsaRoot(r, sel); if (m) return m; }
      }
      return null;
    };
    var refOf = function (v) {
      if (FORM === "" || typeof v !== "string" || indexOf(v, FORM + ":") !== 0) return null;
      return join(split(slice(v, FORM.length + 1), '"'), "");
    };
    var formAllowed = function (f) { return allowed || (!!f && wsHas(forms, f)); };
    var report = function (el) {
      try {
        if (typeof w.__ztSendIntent !== "function") return;
        var id = "";
        if (el instanceof Elem) id = getAttr(el, "data-zt-id") || "";
        w.__ztSendIntent(stringify({id: id}));
      } catch (x) {}
    };

    def(w, "__ztAllowSubmit", {enumerable: false, configurable: false,
      get: function () { return allowed; },
      set: function (v) { if (SUBMIT !== "" && v === SUBMIT) allowed = true; }});
    def(w, "__ztRevokeSubmit", {enumerable: false, configurable: false,
      get: function () { return undefined; },
      set: function (v) { if (SUBMIT !== "" && v === SUBMIT) allowed = false; }});
    def(w, "__ztAllowForm", {enumerable: false, configurable: false,
      get: function () { return false; },
      set: function (v) {
        var ref = refOf(v);
        if (ref === null) return;
        var el = byMarker(ref);
        if (el instanceof Form) wsAdd(forms, el);
      }});
    def(w, "__ztRevokeForm", {enumerable: false, configurable: false,
      get: function () { return undefined; },
      set: function (v) {
        var ref = refOf(v);
        if (ref === null) return;
        var el = byMarker(ref);
        if (el) wsDel(forms, el);
      }});

    var onSubmit = function (e) {
      if (formAllowed(targetOf(e))) return;
      prevent(e);
      stopNow(e);
      if (now() - lastClick > 400) report(submitterOf && e instanceof w.SubmitEvent ? submitterOf(e) : null);
    };
    addEL(w, "submit", onSubmit, true);
    // Shadow roots the parser makes from a template (declarative ones) never
    // pass through attachShadow: the open ones get the listener once the
    // document is parsed; the navigation check below also covers closed ones
    // and those made later from markup.
    var listenRoots = function (root) {
      try {
        var all = root === w.document ? qsa(root, "*") : uncurry(w.DocumentFragment.prototype.querySelectorAll)(root, "*");
        for (var i = 0; i < all.length; i++) {
          var r = shadowOf(all[i]);
          if (r) { addEL(r, "submit", onSubmit, true); listenRoots(r); }
        }
      } catch (x) {}
    };
    addEL(w.document, "DOMContentLoaded", function () { listenRoots(w.document); }, true);
    // Every form submission of this window, from any tree, ends in a
    // navigation of it; the browser names its source element (the form or its
    // submitter, or their shadow host when they sit in a closed root), while
    // a link is the only other navigation with a source element.
    var nav = w.navigation, NavEv = w.NavigateEvent;
    if (nav && NavEv) {
      var getter = function (name) {
        var d = O.getOwnPropertyDescriptor(NavEv.prototype, name);
        return d && d.get ? uncurry(d.get) : null;
      };
      var sourceOf = getter("sourceElement"), formDataOf = getter("formData");
      var Anchor = w.HTMLAnchorElement, Area = w.HTMLAreaElement;
      var Button = w.HTMLButtonElement, Input = w.HTMLInputElement;
      addEL(nav, "navigate", function (e) {
        if (allowed) return;
        var src = sourceOf ? sourceOf(e) : null;
        var data = formDataOf ? formDataOf(e) : null;
        if (src instanceof Anchor || (Area && src instanceof Area)) src = null;
        if (!src && !data) return;
        var f = src instanceof Form ? src : src instanceof Button ? formOf(src) : src instanceof Input ? inputFormOf(src) : null;
        if (f && wsHas(forms, f)) return;
        prevent(e);
        if (now() - lastClick > 400) report(src);
      }, true);
    }
    if (origAttach) {
      var attach = uncurry(origAttach);
      w.Element.prototype.attachShadow = function (init) {
        var root = attach(this, init);
        addEL(root, "submit", onSubmit, true);
        return root;
      };
    }

    // A document that goes (its tab or window closed, its frame removed)
    // runs the page's beforeunload, pagehide and unload handlers, and what
    // they load is on its way before the browser reports the document gone:
    // this listener, the window's first for each, forbids the document
    // every load before theirs run. A page put aside to come back
    // (persisted) keeps its loads; one whose leaving the user calls off at
    // the page's own leave prompt keeps none.
    var persistedOf = w.PageTransitionEvent
        ? uncurry(O.getOwnPropertyDescriptor(w.PageTransitionEvent.prototype, "persisted").get) : null;
    var createEl = uncurry(w.Document.prototype.createElement), setAttr = uncurry(w.Element.prototype.setAttribute),
        appendTo = uncurry(w.Node.prototype.appendChild),
        headOf = uncurry(O.getOwnPropertyDescriptor(w.Document.prototype, "head").get);
    // The rule belongs to a document, not to the window: a new window's
    // first page takes over the window of the empty document it replaces
    // (script state and listeners included, and no second run of this
    // script), and that empty document was sealed as it went.
    var sealedDocs = new w.WeakSet();
    var seal = function () {
      var doc = w.document;
      if (wsHas(sealedDocs, doc)) return;
      var head = headOf(doc);
      if (!head) return;
      var m = createEl(doc, "meta");
      setAttr(m, "http-equiv", "Content-Security-Policy");
      setAttr(m, "content", "default-src 'none'; connect-src 'none'; img-src 'none'; media-src 'none'; " +
          "font-src 'none'; style-src 'none'; script-src 'none'; frame-src 'none'; form-action 'none'");
      appendTo(head, m);
      wsAdd(sealedDocs, doc);
    };
    addEL(w, "beforeunload", function () { try { seal(); } catch (x) {} }, true);
    addEL(w, "pagehide", function (e) {
      try { if (!(persistedOf && persistedOf(e))) seal(); } catch (x) {}
    }, true);
    addEL(w, "click", function (e) {
      if (!isTrusted(e) || allowed) return;
      var p = path(e), t = p.length ? p[0] : targetOf(e);
      if (!(t instanceof Elem)) return;
      var b = closest(t, "button, input[type=submit], input[type=image]");
      if (!b) return;
      var isInput = b instanceof w.HTMLInputElement;
      var f = isInput ? inputFormOf(b) : formOf(b);
      if (!f) return;
      var type = toLower(getAttr(b, "type") || "");
      var submitter = isInput ? (type === "submit" || type === "image") : (type === "submit" || type === "");
      if (!submitter) return;
      lastClick = now();
      report(b);
    }, true);

    var fp = Form.prototype, origSubmit = fp.submit, origRequest = fp.requestSubmit;
    fp.submit = function () {
      if (formAllowed(this)) return apply(origSubmit, this, arguments);
      report(this);
    };
    if (origRequest) {
      fp.requestSubmit = function () {
        if (formAllowed(this)) return apply(origRequest, this, arguments);
        report(this);
      };
    }
    if (w.Navigator && w.Navigator.prototype.sendBeacon) {
      var origBeacon = w.Navigator.prototype.sendBeacon;
      w.Navigator.prototype.sendBeacon = function () {
        if (allowed) return apply(origBeacon, this, arguments);
        report(null);
        return false;
      };
    }
    if (w.WebSocket) {
      var origSend = w.WebSocket.prototype.send;
      w.WebSocket.prototype.send = function () {
        if (allowed) return apply(origSend, this, arguments);
        report(null);
      };
    }
    // Some senders have no method of their own to guard: a socket stream
    // sends through its writable side, a web transport session through its
    // streams and datagrams, a peer connection's data channels and
    // connectivity checks go to whatever address the page names, all outside
    // request interception. While the block stands, none can be made. The
    // prototype's constructor is replaced too, or it would hand back the
    // original.
    var made = [];
    var refuseUnlessAllowed = function (name) {
      var Orig = w[name];
      if (typeof Orig !== "function") return;
      var Made = null;
      for (var i = 0; i < made.length; i++) if (made[i][0] === Orig) Made = made[i][1];
      if (!Made) {
        var construct = w.Reflect.construct;
        Made = function () {
          if (!allowed) {
            report(null);
            throw new DOMEx("blocked by Kestrova", "SecurityError");
          }
          return construct(Orig, arguments, new.target || Orig);
        };
        Made.prototype = Orig.prototype;
        def(Orig.prototype, "constructor", {value: Made, writable: true, configurable: true, enumerable: false});
        made.push([Orig, Made]);
      }
      def(w, name, {value: Made, writable: true, configurable: true, enumerable: false});
    };
    refuseUnlessAllowed("WebSocketStream");
    refuseUnlessAllowed("RTCPeerConnection");
    refuseUnlessAllowed("webkitRTCPeerConnection");
    // A web transport session sends over its own connection, which request
    // interception never sees either.
    refuseUnlessAllowed("WebTransport");
    if (w.ServiceWorkerContainer) {
      w.ServiceWorkerContainer.prototype.register = function () {
        return rejectP(new DOMEx("blocked by Kestrova", "SecurityError"));
      };
    }

    // A same-origin child window reached from script before its own copy of
    // this script ran (a frame's first, empty document) gets it here, so its
    // prototypes are guarded too.
    var guardChild = function (proto, name) {
      var d = O.getOwnPropertyDescriptor(proto, name);
      if (!d || !d.get) return;
      var get = uncurry(d.get);
      def(proto, name, {configurable: true, enumerable: d.enumerable, get: function () {
        var v = get(this);
        try {
          var cw = name === "contentWindow" ? v : (v && v.defaultView);
          if (cw && !("__ztGuardInstalled" in cw)) install(cw);
        } catch (x) {}
        return v;
      }});
    };
    guardChild(w.HTMLIFrameElement.prototype, "contentWindow");
    guardChild(w.HTMLIFrameElement.prototype, "contentDocument");
    if (w.HTMLFrameElement) guardChild(w.HTMLFrameElement.prototype, "contentWindow");
    if (w.HTMLObjectElement) guardChild(w.HTMLObjectElement.prototype, "contentWindow");

    if (!BANNER || w.top !== w) return;
    var doc = w.document, ID = "__zt-dry-run-banner";
    var ensure = function () {
      try {
        if (doc.getElementById(ID) || !doc.documentElement) return;
        var host = doc.createElement("div");
        host.id = ID;
        host.setAttribute("style", "all:initial;position:fixed;top:0;left:0;right:0;width:100%;" +
          "z-index:2147483647;pointer-events:none");
        var root = origAttach ? uncurry(origAttach)(host, {mode: "closed"}) : host;
        var bar = doc.createElement("div");
        bar.setAttribute("style", "font:500 13px/1.4 system-ui,sans-serif;background:#e8f0fe;" +
          "color:#1a3566;padding:6px 12px;text-align:center;border-bottom:1px solid #c3d5f5");
        bar.textContent = TEXT;
        root.appendChild(bar);
        doc.documentElement.appendChild(host);
      } catch (x) {}
    };
    if (doc.readyState === "loading") addEL(doc, "DOMContentLoaded", ensure);
    else ensure();
    try { new w.MutationObserver(ensure).observe(doc, {childList: true}); } catch (x) {}
  };
  install(window);
})();
)JS";

std::string JSONText(std::string_view s) {
  base::json::Value v = std::string(s);
  return v.dump();
}

}  // namespace

std::string guardScript(std::string_view submitToken, std::string_view formToken, bool banner,
                        std::string_view lang) {
  std::string out = "(function () {\n  var SUBMIT = " + JSONText(submitToken) +
                    ", FORM = " + JSONText(formToken) + ", BANNER = " + (banner ? "true" : "false") +
                    ", TEXT = " + JSONText(bannerText(bannerLang(lang))) + ";";
  out += kGuardScript;
  return out;
}

std::string newToken() { return base::RandomHex(16); }

std::string bannerText(std::string_view lang) {
  if (lang == "pt") return "Kestrova: confira o formulário. Para enviar, volte ao app.";
  if (lang == "es") return "Kestrova: revisa el formulario. Para enviar, vuelve a la app.";
  return "Kestrova: review the form. To send, go back to the app.";
}

std::string disabledTooltip(std::string_view lang) {
  if (lang == "pt") return "Desativado pelo Kestrova: esta aba não envia nada. Para enviar, volte ao app.";
  if (lang == "es") return "Desactivado por Kestrova: esta pestaña no envía nada. Para enviar, vuelve a la app.";
  return "Disabled by Kestrova: this tab can't send anything. To send, go back to the app.";
}

namespace {

constexpr std::string_view kDisableSubmits = R"JS(function (selectors, pattern, tip) {
  var seen = new Set(), list = [];
  var add = function (el) { if (!seen.has(el)) { seen.add(el); list.push(el); } };
  var all = selectors.concat(["button[type=submit]", "input[type=submit]", "form button:not([type])"]);
  for (var i = 0; i < all.length; i++) {
    try { document.querySelectorAll(all[i]).forEach(add); } catch (e) {}
  }
  if (pattern) {
    var re = null;
    try { re = new RegExp(pattern, "i"); } catch (e) {}
    if (re) document.querySelectorAll("button, [role=button]").forEach(function (el) {
      if (re.test(el.textContent || "")) add(el);
    });
  }
  list.forEach(function (el) {
    try { el.disabled = true; } catch (e) {}
    el.setAttribute("aria-disabled", "true");
    el.title = tip;
    el.style.cursor = "not-allowed";
    el.style.opacity = "0.5";
  });
  return list.length;
})JS";

}  // namespace

void disableSubmits(const base::Context& ctx, const cdp::Page& page,
                    const std::vector<std::string>& selectors, std::string_view textPattern) {
  std::string lang;
  if (const runStatePtr* rs = ctx.Value(runKey); rs != nullptr && *rs != nullptr) {
    if ((*rs)->embedded) return;
    lang = (*rs)->lang;
  }
  base::json::Value sels = base::json::Value::array();
  for (const std::string& s : selectors) sels.push_back(s);
  // The count the page returns is of no use to the caller; a page that
  // refuses the call keeps its buttons, which the guard makes harmless.
  (void)page.CallFunction(ctx, std::string(kDisableSubmits),
                          {sels, std::string(textPattern), disabledTooltip(bannerLang(lang))});
}

}  // namespace kestrova::apply
