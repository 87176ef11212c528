// The discovery page script. It lists the controls under the form's root as
// records the filler decodes into `control`; its two parameters (the root
// selector and the choice-buttons selector) arrive as JSON arguments.
#include "apply/page/discover.h"
#include "apply/page/preamble.h"

namespace kestrova::apply {

namespace {

// The passes share state, so their order matters. choiceSel is widened first, so that
// inChoiceButtons keeps what lies in a button box out of the other passes; order and nameCount are
// filled before posOf and groupKey read them. The native pass only gathers radios and checkboxes
// into groups, and the choice pass later makes one record of each group with something visible:
// two radios named "r3" share the key "radio:r3". Records are found kind by kind, so add() notes
// each one's position and the final sort restores page order; a new pass must go through add() and
// stay above that sort.
const char* const kDiscoverBody = R"JS(
  var tryAll = function (from, sel) {
    try { return Array.prototype.slice.call(from.querySelectorAll(sel)); } catch (e) { return []; }
  };
  // Matches through shadow roots, the element's own shadow tree included.
  var deepIn = function (el, sel) {
    var out = [];
    if (el.shadowRoot) out = deepAll(el.shadowRoot, sel);
    return out.concat(deepAll(el, sel));
  };
  var containsDeep = function (a, b) {
    for (var x = b; x; x = parentOrHost(x)) if (x === a) return true;
    return false;
  };
  var closestDeep = function (el, sel) {
    if (!sel) return null;
    for (var a = el; a; a = parentOrHost(a)) {
      try { if (a.matches(sel)) return a; } catch (e) { return null; }
    }
    return null;
  };
  var attr = function (el, name) { return (el && el.getAttribute && el.getAttribute(name)) || ""; };
  var classOf = function (el) { return attr(el, "class"); };

  // Boxes of buttons that say they are pressed in aria-pressed (or radios
  // drawn as buttons, in aria-checked) are choice buttons on any form,
  // beside the ones the form names: the user can answer them, so every
  // fill and every read lists them. A box that also holds a native
  // control or a combo box is not one (those are listed as what they are),
  // nor is a toolbar (an editor's bold and italic buttons ask nothing).
  var pressedSel = ":is([role=radiogroup], [role=group]):has(button[aria-pressed], [role=button][aria-pressed], " +
      "[role=radio][aria-checked]):not(:has(input, select, textarea, [role=combobox], [role=radiogroup], " +
      "[role=group])):not([role=toolbar] *), " +
      ":has(> button[aria-pressed], > [role=button][aria-pressed], > [role=radio][aria-checked])" +
      ":not([role=radiogroup], [role=group], :is([role=radiogroup], [role=group]) *)" +
      ":not(:has(input, select, textarea, [role=combobox])):not([role=toolbar], [role=toolbar] *)";
  try { document.querySelector(pressedSel); } catch (e) { pressedSel = ""; }
  if (pressedSel) {
    var named = choiceSel;
    choiceSel = pressedSel;
    if (named) {
      try { document.querySelector(named); choiceSel = named + ", " + pressedSel; } catch (e) {}
    }
  }

  // 1. The root: the element itself when the program gives it.
  var root = null;
  if (rootSel && typeof rootSel === "object") {
    root = rootSel.nodeType === 1 ? rootSel : null;
  } else if (rootSel) {
    try { root = document.querySelector(rootSel); } catch (e) {}
    if (!root) {
      var found = deepAll(document, rootSel);
      if (found.length) root = found[0];
    }
  }
  if (!root) root = document.body || document.documentElement;

  // 2. Words that name no question.
  var genericRe = new RegExp("^(attach|upload|upload file|browse|choose file|select file|choose|select|" +
      "enter manually|dropbox|google drive|type here|start typing|choose a file( or drop it here)?|" +
      "(drag and )?drop (it|a file|files|your file) here)\\W*$", "i");
  var generic = function (t) { return genericRe.test(clean(t)); };

  // 3. Controls.
  var typeOf = function (el) { return String(el.getAttribute("type") || "text").toLowerCase(); };
  var isControl = function (el) {
    if (!el || el.nodeType !== 1) return false;
    var tag = el.tagName;
    if (tag === "INPUT") return typeOf(el) !== "hidden";
    return tag === "SELECT" || tag === "TEXTAREA" || el.getAttribute("role") === "combobox";
  };
  var controlSel = "input, select, textarea, [role=combobox]";
  var controlsIn = function (el) { return deepIn(el, controlSel).filter(isControl); };
  var holdsControl = function (el) { return isControl(el) || controlsIn(el).length > 0; };
  var isChoice = function (el, t) { return el.tagName === "INPUT" && (t ? typeOf(el) === t : (typeOf(el) === "radio" || typeOf(el) === "checkbox")); };

  var textOrContent = function (el) { return textOf(el) || clean(el.textContent); };
  var none = function () { return {text: "", el: null, far: false, ctx: false}; };

  // 4. Own label.
  var own = function (el) {
    var ids = clean(attr(el, "aria-labelledby"));
    if (ids) {
      var parts = [], anchor = null;
      ids.split(" ").forEach(function (id) {
        var n = byIdInRoot(el, id);
        if (!n || n === el) return;
        if (!anchor) anchor = n;
        parts.push(textOrContent(n));
      });
      var joined = clean(parts.join(" "));
      if (joined) return {text: joined, el: anchor, far: false, ctx: false};
    }
    var labels = el.labels || [];
    for (var i = 0; i < labels.length; i++) {
      var lab = labels[i], text = "", at = lab;
      if (lab.contains(el)) {
        var inner = lab.querySelectorAll('[class*="label"]');
        for (var j = 0; j < inner.length; j++) {
          if (inner[j].contains(el)) continue;
          var it = textOf(inner[j]);
          if (it) { text = it; at = inner[j]; break; }
        }
      }
      if (!text) text = textOf(lab);
      if (text) return {text: text, el: at, far: false, ctx: false};
    }
    var aria = clean(attr(el, "aria-label"));
    if (aria) return {text: aria, el: el, far: false, ctx: false};
    return none();
  };

  // 5. Context: the nearest question text around an element.
  var contextMemo = new Map();
  var context = function (el) {
    if (contextMemo.has(el)) return contextMemo.get(el);
    var far = false, res = null;
    for (var cur = el; cur && !res; cur = parentOrHost(cur)) {
      if (cur.tagName === "FIELDSET") {
        for (var c = cur.firstElementChild; c; c = c.nextElementSibling) {
          if (c.tagName !== "LEGEND") continue;
          var lt = textOf(c);
          if (lt) res = {text: lt, el: c, far: far, ctx: true};
          break;
        }
        if (!res) {
          var inside = controlsIn(cur);
          var first = cur.firstElementChild;
          if (inside.every(function (x) { return isChoice(x); }) && first && first !== el &&
              !first.contains(el) && !isControl(first) && !controlsIn(first).length &&
              !(first.tagName === "LABEL" && first.control)) {
            var ft = textOf(first);
            if (ft && !generic(ft)) res = {text: ft, el: first, far: far, ctx: true};
          }
        }
        if (res) break;
      }
      var role = attr(cur, "role");
      if (role === "group" || role === "radiogroup") {
        var g = own(cur);
        if (g.text) { res = {text: g.text, el: g.el, far: far, ctx: true}; break; }
      }
      if (cur.shadowRoot) {
        var q = cur.shadowRoot.querySelector("fieldset[aria-labelledby], [role=radiogroup], [role=group]");
        if (q) {
          var sq = own(q);
          if (sq.text) { res = {text: sq.text, el: sq.el, far: far, ctx: true}; break; }
        }
      }
      for (var s = cur.previousElementSibling; s; s = s.previousElementSibling) {
        if (holdsControl(s)) { far = true; break; }
        if (attr(s, "role") === "toolbar") continue;  // an editor's buttons, not a question
        var st = textOf(s);
        if (st && !generic(st)) { res = {text: st, el: s, far: far, ctx: true}; break; }
      }
      if (res || cur === root) break;
    }
    if (!res) res = {text: "", el: null, far: far, ctx: false};
    contextMemo.set(el, res);
    return res;
  };

  // The document order of every element under the root, shadow trees
  // included.
  var order = new Map();
  order.set(root, 0);
  deepIn(root, "*").forEach(function (e, i) { order.set(e, i + 1); });
  var posOf = function (e) { return order.has(e) ? order.get(e) : -1; };
  var below = function (a) { return a !== root && containsDeep(root, a); };

  // 6. Label of an element; a group is a box around several choices.
  var headingSel = "label, legend, h1, h2, h3, h4, h5, h6, [role=heading]";
  var labelOf = function (el, group) {
    var lab = group ? none() : own(el);
    if (!group && el.tagName === "INPUT" && typeOf(el) === "file" && (!lab.text || generic(lab.text))) {
      var at = posOf(el);
      climb:
      for (var a = parentOrHost(el); a && below(a); a = parentOrHost(a)) {
        if (controlsIn(a).length !== 1) break;
        var heads = deepIn(a, headingSel);
        for (var i = 0; i < heads.length; i++) {
          var h = heads[i];
          if (!shown(h) || containsDeep(h, el) || holdsControl(h)) continue;
          var hp = posOf(h);
          if (hp < 0 || hp >= at) continue;
          var ht = textOf(h);
          if (ht && !generic(ht)) { lab = {text: ht, el: h, far: false, ctx: false}; break climb; }
        }
      }
    }
    if (!lab.text || generic(lab.text)) {
      var cx = context(el);
      if (cx.text) lab = cx;
    }
    return lab;
  };

  // 7. Required.
  var markRe = /[*\u2731]/;
  var requiredOf = function (els, lab) {
    for (var i = 0; i < els.length; i++) {
      var e = els[i];
      if (e && (e.hasAttribute("required") || attr(e, "aria-required") === "true")) return true;
    }
    if (lab && lab.text && markRe.test(lab.text)) return true;
    if (lab && lab.el) {
      if (/required/i.test(classOf(lab.el))) return true;
      if (lab.el.querySelector && lab.el.querySelector('[class*="required" i]')) return true;
    }
    return false;
  };

  // 8. Click target of a choice input.
  var tiny = function (e) {
    if (!shown(e)) return true;
    var r = e.getBoundingClientRect();
    if (r.width < 4 || r.height < 4) return true;
    return getComputedStyle(e).opacity === "0";
  };
  var clickTarget = function (input) {
    var lab = input.labels && input.labels.length ? input.labels[0] : null;
    if (!lab || !tiny(input)) return input;
    if (!lab.querySelector("a")) return lab;
    var all = lab.querySelectorAll("*");
    for (var i = 0; i < all.length; i++) {
      var e = all[i];
      if (e === input || e.contains(input)) continue;
      var link = e.closest("a");
      if (link && lab.contains(link)) continue;
      if (e.querySelector("a") || tiny(e)) continue;
      return e;
    }
    return lab;
  };

  // 9. Option label of a choice input, as it reads now. A ticked one is
  // named by the label it had when last read unticked, which the program
  // keeps in a world of its own where no page script reaches it
  // (rememberOptions), never on the page's elements.
  var trailingMark = /\s*[*\u2731]\s*$/;
  var optionNow = function (input) {
    var t = own(input).text.replace(trailingMark, "");
    if (t) return t;
    for (var n = input.nextSibling; n; n = n.nextSibling) {
      var nt = n.nodeType === 3 ? clean(n.nodeValue) : (n.nodeType === 1 ? textOf(n) : "");
      if (nt) return nt;
      if (n.nodeType === 1) break;
    }
    return String(input.value || "");
  };

  // 10. Grouping radios and checkboxes into questions.
  var agreeWords = ["agree", "agrees", "agreed", "consent", "consents", "accept", "accepts", "accepted",
      "acknowledge", "acknowledges", "acknowledged", "authorize", "authorizes", "authorized", "authorise",
      "authorises", "authorised", "understand", "understood", "certify", "confirm", "declare", "subscribe",
      "sign me up", "opt in", "opt-in", "optin", "have read", "term", "terms", "conditions", "privacy",
      "policy", "newsletter", "newsletters", "marketing", "gdpr", "lgpd", "aceito", "aceitar", "concordo",
      "concorda", "autorizo", "consinto", "ciente", "declaro", "confirmo", "compreendi", "entendi", "li e",
      "termo", "termos", "condicoes", "privacidade", "politica", "novidades", "acepto", "consiento",
      "entiendo", "he leido", "de acuerdo", "terminos", "condiciones", "privacidad", "boletin", "suscribirme"];
  var agreeRe = new RegExp("(^|[^\\p{L}\\p{N}_])(" + agreeWords.join("|") + ")(?=$|[^\\p{L}\\p{N}_])", "iu");
  var agreement = function (t) {
    return agreeRe.test(clean(String(t).normalize("NFD").replace(/[\u0300-\u036f]/g, "")));
  };
  var nameCount = {};
  deepIn(root, "input[type=checkbox i]").forEach(function (c) {
    var n = c.getAttribute("name");
    if (n) nameCount[n] = (nameCount[n] || 0) + 1;
  });
  var ownName = function (input) {
    var n = input.getAttribute("name");
    return !!n && typeOf(input) === "checkbox" && nameCount[n] === 1;
  };
  var requiredAttr = function (e) { return e.hasAttribute("required") || attr(e, "aria-required") === "true"; };
  // The question heading of a choice: walking back over siblings that hold
  // only choices of its type, up through ancestors (not past `limit`).
  var heading = function (input, t, limit) {
    for (var cur = input; cur && cur !== limit; cur = parentOrHost(cur)) {
      for (var s = cur.previousElementSibling; s; s = s.previousElementSibling) {
        var cs = isControl(s) ? [s] : controlsIn(s);
        if (cs.length) {
          if (cs.every(function (c) { return isChoice(c, t); })) continue;
          return null;
        }
        var st = textOf(s);
        if (st && !generic(st)) return s;
      }
    }
    return null;
  };
  var questions = {};
  var groupKey = function (input) {
    var t = typeOf(input), name = input.getAttribute("name");
    if (name && !ownName(input)) return t + ":" + name;
    var cands = [];
    var cx = context(input).el;
    if (cx) cands.push(cx);
    var hd = heading(input, t, root);
    if (hd && hd !== cx) cands.push(hd);
    for (var i = 0; i < cands.length; i++) {
      var q = cands[i], box = parentOrHost(q);
      if (!box || box === root || !containsDeep(box, input) || containsDeep(q, input)) continue;
      var choices = controlsIn(box);
      if (choices.length < 2) continue;
      var unnamed = choices.every(function (c) { return !c.getAttribute("name"); });
      var boxed = (box.tagName === "FIELDSET" || (q.tagName === "LABEL" && !q.control)) &&
          choices.every(ownName);
      if (!unnamed && !boxed) continue;
      var fits = choices.every(function (c) {
        return isChoice(c, t) && !requiredAttr(c) && !agreement(optionNow(c)) &&
            (context(c).el === q || heading(c, t, box) === q);
      });
      if (!fits) continue;
      var key = t + ":label:" + idOf(q);
      questions[key] = q;
      return key;
    }
    return name ? t + ":" + name : t + ":id:" + idOf(input);
  };

  // 11. A mandatory privacy box.
  var privacyBox = function (input) {
    if (input.getAttribute("name") !== "privacyPolicy") return false;
    var form = input.closest("form");
    return !!form && form.getAttribute("data-component-name") === "JobForm";
  };

  // 12. How a text box takes a date.
  var pickerRe = /react-datepicker|flatpickr|date-?picker/i;
  var dateKind = function (el) {
    var t = typeOf(el);
    if (t === "date") return "native";
    if (t !== "text" && t !== "tel" && t !== "search") return "";
    var a = el;
    for (var i = 0; a && i <= 4; i++, a = parentOrHost(a)) {
      if (a === root) break;
      if (a !== el && controlsIn(a).length > 1) break;
      var vals = [classOf(a), attr(a, "data-provide"), attr(a, "data-toggle")];
      for (var j = 0; j < vals.length; j++) {
        var m = pickerRe.exec(vals[j]);
        if (!m) continue;
        var hit = m[0].toLowerCase();
        return hit === "react-datepicker" || hit === "flatpickr" ? hit : "picker";
      }
    }
    return "";
  };

  // 13. What a combo box shows.
  var placeholderSel = '[class*="__placeholder"], [class*="-placeholder"], [id^="react-select-"][id$="-placeholder"]';
  var chipSel = '[class*="__single-value"], [class*="-singleValue"], [class*="__multi-value__label"], [class*="-multiValue"]';
  var shownValue = function (el) {
    if (el.tagName !== "INPUT" && el.tagName !== "TEXTAREA") {
      if (el.querySelector(placeholderSel)) return "";
      var t = textOf(el);
      if (/^(select|choose|please select)[.\s\u2026]*$/i.test(t)) return "";
      return t;
    }
    var a = parentOrHost(el);
    for (var i = 0; a && i < 4; i++, a = parentOrHost(a)) {
      if (controlsIn(a).length > 1) break;
      var chips = [], taken = [];
      tryAll(a, chipSel).forEach(function (c) {
        if (!shown(c) || taken.some(function (p) { return p.contains(c) || c.contains(p); })) return;
        var ct = textOf(c);
        if (ct) { chips.push(ct); taken.push(c); }
      });
      if (chips.length) return chips.join(", ");
      if (a.querySelector(placeholderSel)) return "";
      if (/__value-container|-ValueContainer/.test(classOf(a))) return "";
    }
    return String(el.value == null ? "" : el.value);
  };

  var inChoiceButtons = function (el) { return !!choiceSel && !!closestDeep(el, choiceSel); };
  var records = [];
  var add = function (rec, at) {
    rec.placeholder = rec.placeholder || "";
    rec.autocomplete = rec.autocomplete || "";
    rec.maxLength = rec.maxLength || 0;
    rec.multiple = !!rec.multiple;
    rec.options = rec.options || [];
    rec.date = rec.date || "";
    rec.name = rec.name || "";
    records.push({rec: rec, pos: at ? posOf(at) : -1});
  };

  // 14. Native fields.
  var groups = {}, groupOrder = [];
  var skipTypes = {hidden: 1, submit: 1, button: 1, image: 1, reset: 1, password: 1};
  deepIn(root, "input, select, textarea").forEach(function (el) {
    var t = el.tagName === "INPUT" ? typeOf(el) : el.tagName.toLowerCase();
    if (el.tagName === "INPUT" && skipTypes[t]) return;
    if (el.disabled) return;
    if (closestDeep(el, ".PhoneInput") && !(t === "tel" || el.classList.contains("PhoneInputInput"))) return;
    if (inChoiceButtons(el)) return;
    if (closestDeep(el, ".react-dropdown-select") && attr(el, "role") !== "combobox") return;
    if (isChoice(el)) {
      var key = groupKey(el);
      if (!groups[key]) { groups[key] = []; groupOrder.push(key); }
      groups[key].push(el);
      return;
    }
    var file = t === "file";
    if (!(shown(el) || (file && shown(parentOrHost(el))))) return;
    var combo = attr(el, "role") === "combobox";
    if (el.readOnly && !combo) return;
    var kind = file ? "file" : el.tagName === "SELECT" ? "select" : combo ? "combobox" :
        el.tagName === "TEXTAREA" ? "textarea" : "text";
    var lab = labelOf(el, false);
    var rec = {id: idOf(el), kind: kind, type: t, label: lab.text, name: attr(el, "name") || el.id || "",
        placeholder: attr(el, "placeholder"), autocomplete: attr(el, "autocomplete"),
        required: requiredOf([el], lab), maxLength: el.maxLength > 0 ? el.maxLength : 0,
        multiple: !!el.multiple, value: "", options: [], date: kind === "text" ? dateKind(el) : ""};
    if (kind === "select") {
      var picked = [];
      for (var i = 0; i < el.options.length; i++) {
        var o = el.options[i], ot = clean(o.textContent);
        if (o.selected && o.value !== "") picked.push(ot);
        if (o.disabled || o.value === "" || /^(select|choose|please select|--)/i.test(ot)) continue;
        rec.options.push({id: "", click: "", label: ot, value: o.value, checked: o.selected});
      }
      rec.value = picked.join(", ");
    } else if (file) {
      rec.value = el.files && el.files.length ? el.files[0].name : "";
    } else if (combo) {
      rec.value = shownValue(el);
    } else {
      rec.value = String(el.value == null ? "" : el.value);
    }
    add(rec, el);
  });

  var drawnSkip = function (el) {
    return !!closestDeep(el, ".PhoneInput") || inChoiceButtons(el);
  };

  // 15. Drawn combo boxes.
  tryAll(root, "[role=combobox]").forEach(function (el) {
    if (el.tagName === "INPUT" || el.tagName === "SELECT" || el.tagName === "TEXTAREA") return;
    if (!shown(el) || attr(el, "aria-disabled") === "true") return;
    if (el.querySelector("input, select, textarea") || drawnSkip(el)) return;
    var lab = labelOf(el, false);
    var mirror = null;
    var parent = el.parentElement;
    if (parent) {
      for (var c = parent.firstElementChild; c; c = c.nextElementSibling) {
        if (c.tagName === "INPUT" && attr(c, "aria-hidden") === "true") { mirror = c; break; }
      }
    }
    add({id: idOf(el), kind: "combobox", type: "combobox", label: lab.text,
        name: mirror ? attr(mirror, "name") : "", placeholder: attr(el, "placeholder"),
        autocomplete: attr(el, "autocomplete"),
        required: requiredOf([el], lab) || (!!mirror && mirror.hasAttribute("required")),
        value: shownValue(el)}, el);
  });

  // 16. Drawn dropdowns.
  tryAll(root, ".react-dropdown-select").forEach(function (el) {
    if (!shown(el) || attr(el, "aria-disabled") === "true" || drawnSkip(el)) return;
    var lab = null, placeholder = "";
    var a = parentOrHost(el);
    for (var i = 0; a && i < 4 && below(a); i++, a = parentOrHost(a)) {
      if (!a.id) continue;
      var home = a.getRootNode ? a.getRootNode() : document;
      var fors = tryAll(home, "label[for]");
      for (var j = 0; j < fors.length && !lab; j++) {
        if (fors[j].htmlFor === a.id) lab = {text: textOf(fors[j]), el: fors[j], far: false, ctx: false};
      }
      if (lab) { placeholder = attr(a, "placeholder"); break; }
    }
    if (!lab) lab = context(el);
    var mirror = el.querySelector("input[name]");
    var content = el.querySelector(".react-dropdown-select-content") || el;
    add({id: idOf(el), kind: "combobox", type: "dropdown", label: lab.text,
        name: mirror ? attr(mirror, "name") : "", placeholder: placeholder,
        required: requiredOf(mirror ? [mirror] : [], lab),
        value: mirror && mirror.value ? textOf(content) : ""}, el);
  });

  // Content-editable boxes (the outermost of each), as text areas: the
  // page takes them as typed text like any text area.
  deepIn(root, "[contenteditable]").forEach(function (el) {
    if (!el.isContentEditable || attr(el, "aria-disabled") === "true") return;
    var up = parentOrHost(el);
    if ((up && up.isContentEditable) || !shown(el) || drawnSkip(el)) return;
    if (closestDeep(el, "[role=combobox], .react-dropdown-select")) return;
    var lab = own(el);
    if (!lab.text && el.id) {
      var home = el.getRootNode ? el.getRootNode() : document;
      tryAll(home, "label[for]").forEach(function (l) {
        if (!lab.text && l.htmlFor === el.id) lab = {text: textOf(l), el: l, far: false, ctx: false};
      });
    }
    if (!lab.text || generic(lab.text)) {
      var cx = context(el);
      if (cx.text) lab = cx;
    }
    add({id: idOf(el), kind: "textarea", type: "contenteditable", label: lab.text,
        name: attr(el, "name") || el.id || "", placeholder: attr(el, "aria-placeholder"),
        required: requiredOf([el], lab),
        value: String(el.innerText == null ? el.textContent : el.innerText)}, el);
  });

  // 17. Choice groups.
  var commonBox = function (els) {
    for (var a = els[0]; a; a = parentOrHost(a)) {
      if (els.every(function (e) { return containsDeep(a, e); })) return a;
    }
    return root;
  };
  groupOrder.forEach(function (key) {
    var members = groups[key];
    var visible = members.filter(function (m) {
      if (shown(m) || shown(parentOrHost(m))) return true;
      var ls = m.labels || [];
      for (var i = 0; i < ls.length; i++) if (shown(ls[i])) return true;
      return false;
    });
    if (!visible.length) return;
    var t = typeOf(visible[0]);
    var box = commonBox(visible);
    var q = questions[key];
    var lab = q ? {text: textOf(q), el: q, far: false, ctx: false} : labelOf(box, true);
    var lone = visible.length === 1 && t === "checkbox";
    var ownLab = lone ? own(visible[0]) : none();
    if (lone && ownLab.text && !generic(ownLab.text) && lab.ctx && lab.far) lab = none();
    var options = visible.map(function (m) {
      return {id: idOf(m), click: idOf(clickTarget(m)), label: optionNow(m),
          value: String(m.value == null ? "" : m.value), checked: !!m.checked};
    });
    var required = requiredOf(visible, lab) || attr(box, "aria-required") === "true" ||
        (lone && (/[*\u2731]$/.test(ownLab.text) || privacyBox(visible[0])));
    add({id: idOf(box), kind: t, type: t,
        label: lab.text || (options.length === 1 ? options[0].label : ""),
        name: attr(members[0], "name"), required: required, multiple: t === "checkbox",
        value: options.filter(function (o) { return o.checked; }).map(function (o) { return o.label; }).join(", "),
        options: options}, visible[0]);
  });

  // 18. Button groups.
  var buttonSel = "button, [role=button], [role=radio]";
  var onRe = /(^|[\s_-])(active|selected|checked)/;
  if (choiceSel) {
    deepIn(root, choiceSel).forEach(function (box) {
      if (!shown(box)) return;
      // A box inside another is part of that one's question.
      if (closestDeep(parentOrHost(box), choiceSel)) return;
      var buttons = tryAll(box, buttonSel).filter(shown);
      if (!buttons.length) buttons = deepIn(box, buttonSel).filter(shown);
      if (!buttons.length) return;
      var lab = labelOf(box, true);
      var options = buttons.map(function (b) {
        var on = attr(b, "aria-pressed") === "true" || attr(b, "aria-checked") === "true" || onRe.test(classOf(b));
        var bt = textOf(b);
        return {id: idOf(b), click: idOf(b), label: bt, value: bt, checked: on};
      });
      var required = requiredOf([], lab) || attr(box, "aria-required") === "true" ||
          (box.tagName.indexOf("-") >= 0 && box.hasAttribute("required"));
      add({id: idOf(box), kind: "buttons", type: "buttons", label: lab.text, required: required,
          value: options.filter(function (o) { return o.checked; }).map(function (o) { return o.label; }).join(", "),
          options: options}, box);
    });
  }

  // 19. Page order.
  records.sort(function (a, b) { return a.pos - b.pos; });
  return records.map(function (r) { return r.rec; });)JS";

}  // namespace

// The root may be an element or a selector. An element is used as it is; a selector is tried in
// the document, then through shadow roots, and the first match wins. An empty, invalid or
// unmatched one falls back to the page body, which is why rootArgument can pass "" for a kept root
// that is gone. A choice-buttons selector the browser rejects is dropped and the built-in one used
// alone, so a bad selector widens or narrows the listing but raises no error. Callers who need to
// know that their root was found must check it themselves.
const std::string& discoverScript() {
  // The parameter names are part of the contract with the body, which reads rootSel and reassigns
  // choiceSel by name; rename them here and there together. Their order must match the argument
  // list discover() sends: the root first, then the choice-buttons selector. The body also calls
  // helpers it does not define (clean, textOf, shown, idOf, deepAll, parentOrHost, byIdInRoot), so
  // it cannot be sent to the page bare, without pageFunction. The text is put together on the
  // first call and kept, as discovery may run many times on one form.
  static const std::string s = pageFunction("rootSel, choiceSel", kDiscoverBody);
  // The reference is to the static above, so it stays valid after the call, and repeated passes
  // send the same text without building it again.
  return s;
}

}  // namespace kestrova::apply
