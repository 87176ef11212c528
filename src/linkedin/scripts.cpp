// The page scripts of the assistant. Every value reaches them as a JSON
// argument of a function call, never spliced into script text; each script
// checks for itself that the page is still the site's before it answers.
#include "linkedin/assist.h"

namespace kestrova::linkedin::scripts {
namespace {

// The library every assist script begins with.
constexpr std::string_view kLib = R"JS(
const low = (s) => (s == null ? '' : String(s)).normalize('NFD').replace(/[\u0300-\u036f]/g, '')
  .replace(/[\u2018\u2019]/g, "'").replace(/\s+/g, ' ').trim().toLowerCase();
const shown = (el) => {
  if (!el || !el.isConnected) return false;
  const cs = getComputedStyle(el);
  return cs.display !== 'none' && cs.visibility !== 'hidden' && el.getClientRects().length > 0;
};
const all = (root, sels) => {
  const out = [], seen = new Set();
  for (const s of sels || []) {
    let list;
    try { list = root.querySelectorAll(s); } catch (e) { continue; }
    for (const el of list) if (!seen.has(el) && shown(el)) { seen.add(el); out.push(el); }
  }
  return out;
};
const onSite = (spec) => {
  const p = location.protocol;
  if (p !== 'https:' && p !== 'http:') return false;
  const h = location.hostname.toLowerCase();
  return (spec.hosts || []).some((x) => h === x || h.endsWith('.' + x));
};
const labelOf = (el) => [low(el.innerText || el.textContent), low(el.getAttribute('aria-label'))];
const labelMatch = (el, labels) => {
  const [a, b] = labelOf(el);
  return (labels || []).some((l0) => {
    const l = low(l0);
    if (l.endsWith('*')) { const p = l.slice(0, -1); return (a && a.startsWith(p)) || (b && b.startsWith(p)); }
    return l === a || l === b;
  });
};
const buttons = (roots, bs) => {
  const out = [], seen = new Set();
  const add = (el) => { if (!seen.has(el)) { seen.add(el); out.push(el); } };
  for (const r of roots) {
    for (const el of all(r, bs.selectors)) add(el);
    if ((bs.labels || []).length) for (const el of all(r, ['button, [role=button], a'])) if (labelMatch(el, bs.labels)) add(el);
  }
  return out;
};
const ctxText = (d) => {
  let t = d.innerText || d.textContent || '';
  for (const i of d.querySelectorAll('input, textarea, select')) t += ' ' + (i.value || '');
  return low(t);
};
const cardOf = (spec) => {
  const texts = (spec.cardTexts || []).map(low);
  let best = null;
  for (const el of all(document, ['main section', 'main .artdeco-card', 'main [data-view-name]', 'main aside', 'main li'])) {
    const t = low(el.innerText || el.textContent);
    if (!texts.some((x) => x && t.includes(x))) continue;
    if (!best || best.contains(el)) best = el;
  }
  return best;
};
const BOX = 'textarea, input[type="text"], input:not([type]), [contenteditable="true"], [role="textbox"]';
const labelledField = (root, labels) => {
  if (!root) return null;
  const want = (labels || []).map(low);
  for (const el of root.querySelectorAll('label, legend, p, span, div, h3, h4')) {
    if (el.children.length > 1 || !shown(el)) continue;
    const t = low(el.innerText || el.textContent).replace(/[*:]$/, '').trim();
    if (!t || t.length > 40 || !want.includes(t)) continue;
    if (el.tagName === 'LABEL' && el.htmlFor) {
      const target = document.getElementById(el.htmlFor);
      if (target && shown(target)) return target;
    }
    let anc = el.parentElement, found = null, blocked = false;
    for (let i = 0; i < 4 && anc && !found && !blocked; i++, anc = anc.parentElement) {
      for (const c of anc.querySelectorAll(BOX + ', label, legend')) {
        if (c === el || el.contains(c)) continue;
        if (!(el.compareDocumentPosition(c) & Node.DOCUMENT_POSITION_FOLLOWING)) continue;
        if (c.matches('label, legend')) { blocked = true; break; }
        if (shown(c)) { found = c; break; }
      }
    }
    if (found) {
      const up = found.parentElement && found.parentElement.closest('[contenteditable="true"]');
      return up || found;
    }
  }
  return null;
};
const chat = (spec, el) => (spec.messaging || []).some((s) => {
  try { return el.matches(s) || !!el.closest(s) || !!el.querySelector(s); } catch (e) { return false; }
});
const dialogsOf = (spec) => all(document, spec.dialogs).filter((d) => spec.chat || !chat(spec, d));
const ours = (spec) => {
  if ((spec.cardTexts || []).length) { const c = cardOf(spec); return { dialog: c, box: c }; }
  const ds = dialogsOf(spec);
  if (spec.chat) {
    const m = (spec.match || []).map(low).filter(Boolean);
    if (!m.length) return { dialog: null, box: null };
    for (let i = ds.length - 1; i >= 0; i--) {
      const f = all(ds[i], spec.fields)[0];
      if (f && m.every((x) => ctxText(ds[i]).includes(x))) return { dialog: ds[i], box: f };
    }
    return { dialog: null, box: null };
  }
  if (spec.bare) {
    for (let i = ds.length - 1; i >= 0; i--) {
      if ((spec.submit || []).some((b) => buttons([ds[i]], b).length)) return { dialog: ds[i], box: null };
    }
    return { dialog: null, box: null };
  }
  for (let i = ds.length - 1; i >= 0; i--) {
    const f = all(ds[i], spec.fields)[0] || labelledField(ds[i], spec.fieldLabels);
    if (f) return { dialog: ds[i], box: f };
  }
  if (!ds.length) {
    const main = document.querySelector('main');
    const f = all(document, spec.fields)[0] || labelledField(main, spec.fieldLabels);
    if (f) return { dialog: f.closest('form') || main || document.body, box: f };
  }
  return { dialog: null, box: null };
};
const valueOf = (box) => (box ? (box.isContentEditable ? box.innerText : (box.value == null ? '' : String(box.value))) : '');
const blockOf = (spec, box) => {
  const path = location.pathname.toLowerCase();
  const segs = path.split('/').filter(Boolean);
  const title = low(document.title);
  const cache = new Map();
  const textOf = (scopes) => {
    const key = JSON.stringify(scopes);
    if (cache.has(key)) return cache.get(key);
    const parts = [];
    for (const el of all(document, scopes)) {
      if (box && el.contains(box)) continue;
      if (chat(spec, el)) continue;
      parts.push(low(el.innerText || el.textContent));
    }
    if (!document.querySelector('main') && document.body && !(box && document.body.contains(box))) parts.push(low(document.body.innerText));
    const t = parts.join('\n');
    cache.set(key, t);
    return t;
  };
  for (const b of spec.blocks || []) {
    const tail = (t) => {
      const ts = t.toLowerCase().split('/').filter(Boolean);
      return ts.length > 0 && ts.length <= segs.length && ts.every((x, i) => segs[segs.length - ts.length + i] === x);
    };
    if ((b.paths || []).some((p) => path.startsWith(p.toLowerCase())) || (b.tails || []).some(tail)) {
      return { kind: b.kind, hit: location.pathname, weekly: false };
    }
    const sel = all(document, b.selectors)[0];
    if (sel) return { kind: b.kind, hit: sel.tagName.toLowerCase(), weekly: false };
    if ((b.titles || []).some((t) => title.includes(low(t)))) return { kind: b.kind, hit: 'title', weekly: false };
    if ((b.texts || []).length) {
      const text = textOf((b.scopes || []).length ? b.scopes : spec.textScopes);
      for (const p of b.texts) {
        const f = low(p);
        if (f && text.includes(f)) return { kind: b.kind, hit: p, weekly: (spec.weekly || []).some((w) => text.includes(low(w))) };
      }
    }
  }
  return null;
};
const dialogScoped = (spec, o) => (o.scopes || []).length > 0 && o.scopes.every((s) => (spec.dialogs || []).includes(s));
const quotaOf = (spec, box) => {
  if (!(spec.quota || []).length || box) return false;
  const ds = dialogsOf(spec);
  if (ds.some((d) => all(d, spec.fields).length)) return false;
  const scoped = (spec.openers || []).filter((o) => dialogScoped(spec, o));
  return ds.some((d) => all(d, spec.quota).length > 0 && !scoped.some((o) => buttons([d], o).length));
};
const gateOf = (spec) => {
  const scoped = (spec.openers || []).filter((o) => dialogScoped(spec, o));
  return dialogsOf(spec).find((d) => scoped.some((o) => buttons([d], o).length)) || null;
};
const submitsOf = (spec, dialog) => {
  const root = dialog || gateOf(spec);
  if (!root) return [];
  const out = [];
  for (const b of spec.submit || []) for (const el of buttons([root], b)) out.push({ el, name: b.name });
  return out;
};
const choicesOf = (spec, dialog) => {
  if (!dialog) return [];
  const out = [];
  for (const b of spec.choose || []) for (const el of buttons([dialog], b)) out.push(el);
  return out;
};
const openersOf = (spec) => {
  for (const o of spec.openers || []) {
    let roots;
    if (dialogScoped(spec, o)) roots = dialogsOf(spec);
    else if ((o.scopes || []).length) roots = all(document, o.scopes);
    else roots = [document];
    const els = buttons(roots, o);
    if (els.length) return { el: els[0], name: o.name };
  }
  return { el: null, name: '' };
};
)JS";


}  // namespace

// Wraps a body and the shared library into the source of one anonymous function. The library's
// constants live inside that function, so nothing is added to the page's globals, and each script
// carries its own copy. A parameter or a top-level constant of the body must not reuse a library
// name such as all, low or ours: declaring a name twice in one function scope is a syntax error,
// and the whole script would fail. params and body are joined in as source text, so they must be
// fixed program text.
std::string withLib(std::string_view params, std::string_view body) {
  std::string s = "function(";
  s += params;
  s += ") {\n";
  // The library has to come before the body: its constants can't be used until their declarations
  // have run, and the bodies return, so anything after them would not be reached.
  s += kLib;
  s += body;
  s += "\n}";
  return s;
}

// Reads the whole state of the page in one call and returns it as a plain object. Being off the
// site does not stop it, unlike the locators: onSite is one field among the others, so check it
// before trusting the rest. Long texts are cut at 2000 characters; for a dialog of 5000,
// dialogText holds the first 2000 and dialogTail the last 2000. The click fields come from the
// state banner() leaves on window; until it has run in the current document, listening is false
// and the counters are 0.
const std::string& probe() {
  // ours() runs first because blockOf() needs the box: it skips any text container around it, so
  // words typed into the field can't pass for a block notice. Block entries are tried in table
  // order, each by address, selector, title and then text, and the first hit wins, so the order of
  // the table matters. For a chat, matched needs no further test, since ours() has already
  // required every match text; elsewhere one of them is enough. With card texts the box is the
  // card itself, hence the empty value.
  static const std::string s = withLib("spec", R"JS(
  const site = onSite(spec);
  const o = ours(spec);
  const block = blockOf(spec, o.box);
  const dtext = o.dialog ? ctxText(o.dialog) : '';
  const match = (spec.match || []).map(low).filter(Boolean);
  const state = window.__ztAssist;
  const already = (() => {
    const scopes = (spec.alreadyScopes || []).length ? all(document, spec.alreadyScopes) : [document];
    return scopes.some((r) => all(r, spec.already).length > 0);
  })();
  const cut = (t) => (t.length > 2000 ? t.slice(0, 2000) : t);
  return {
    url: location.href,
    onSite: site,
    lang: document.documentElement.getAttribute('lang') || '',
    block: block ? block.kind : '',
    blockHit: block ? cut(block.hit) : '',
    blockWeekly: block ? !!block.weekly : false,
    dialog: !!o.dialog,
    field: !!o.box,
    dialogText: cut(dtext),
    dialogTail: dtext.length > 2000 ? dtext.slice(dtext.length - 2000) : dtext,
    value: cut((spec.cardTexts || []).length ? '' : valueOf(o.box)),
    matched: !!o.dialog && (!match.length || spec.chat || match.some((m) => dtext.includes(m))),
    quota: quotaOf(spec, o.box),
    submit: submitsOf(spec, o.dialog).length > 0,
    opener: openersOf(spec).name,
    toasts: all(document, spec.toasts).map((t) => cut(low(t.innerText || t.textContent))).filter(Boolean),
    already,
    listening: !!state,
    last: state ? state.last || '' : '',
    lastName: state ? state.lastName || '' : '',
    seq: state ? state.seq || 0 : 0,
    pageClicks: state ? state.page || 0 : 0,
  };)JS");
  return s;
}

// Gives the field element itself, or null. Cards are refused because ours() returns the card as
// its box, and a caller would otherwise get an element that is no field. Dialogs are searched from
// the last in the list to the first; the page behind them is searched only when no dialog is open,
// so a field there is not taken while a dialog covers it.
const std::string& fieldLocator() {
  // When no field selector matches, labelledField() looks for a caption. "Note *" folds to "note
  // *", loses the mark and the space, and equals a wanted "Note". The field must follow the
  // caption within four ancestor levels, and another label in between ends the search, so a
  // caption can't claim its neighbour's field. Inside an editable area the outer editable element
  // is returned.
  static const std::string s = withLib("spec", R"JS(
  if (!onSite(spec)) return null;
  if ((spec.cardTexts || []).length) return null;
  return ours(spec).box || null;)JS");
  return s;
}

// Finds a further control of the current dialog under a name from spec.extra. The selectors are
// tried in their order and the first shown element wins; an unknown name gives an empty list and
// so null. When no dialog is open but a field was found, the search root is the field's form, else
// main, else the body.
const std::string& extraLocator() {
  static const std::string s = withLib("spec, name", R"JS(
  if (!onSite(spec)) return null;
  const d = ours(spec).dialog;
  if (!d) return null;
  const sels = (spec.extra || {})[name] || [];
  return all(d, sels)[0] || null;)JS");
  return s;
}

// Returns the first usable button that a submit entry named "save" finds; entries with other names
// are passed over, so their buttons are not handed out here. Both disabled and aria-disabled are
// tested because a button can be marked by the attribute alone. A disabled match does not end the
// search. If ours() finds no dialog, submitsOf() falls back to a dialog that shows an opener
// scoped to dialogs.
const std::string& saveLocator() {
  static const std::string s = withLib("spec", R"JS(
  if (!onSite(spec)) return null;
  const d = ours(spec).dialog;
  for (const b of submitsOf(spec, d)) {
    if (b.name !== 'save') continue;
    if (b.el.disabled || b.el.getAttribute('aria-disabled') === 'true' || !shown(b.el)) continue;
    return b.el;
  }
  return null;)JS");
  return s;
}

// Returns an address as text, not an element, and an empty text unless the matches share exactly
// one address. Several links to the same address count as one; two different addresses are
// ambiguous, and nothing is chosen. With an id, the path segment after "position" must equal it
// whole: "/a/position/123/" matches "123" but not "12". Links are collected without the visibility
// test, so hidden ones count too, while addresses ending in "/new" are dropped after their query
// is cut off.
const std::string& positionLocator() {
  // Without an id, each link's entry is the largest ancestor below the body that holds no other
  // collected link, which keeps the texts of neighbouring entries apart. Every non-empty wanted
  // text must occur in it: "Engineer", "Acme" and an empty third text match "engineer acme
  // full-time". The first wanted text may not be empty, so the rest can't select an entry alone.
  static const std::string s = withLib("sels, wanted, id", R"JS(
  const seen = new Set(), links = [];
  for (const sel of sels || []) {
    let list;
    try { list = document.querySelectorAll(sel); } catch (e) { continue; }
    for (const a of list) {
      if (seen.has(a)) continue;
      seen.add(a);
      const href = (a.getAttribute('href') || '').split('?')[0];
      if (/\/new\/?$/.test(href)) continue;
      links.push(a);
    }
  }
  const one = (found) => {
    const addrs = [...new Set(found.map((a) => a.href))];
    return addrs.length === 1 ? addrs[0] : '';
  };
  if (id) {
    return one(links.filter((a) => {
      const segs = new URL(a.href, location.href).pathname.split('/');
      const i = segs.indexOf('position');
      return i >= 0 && segs[i + 1] === id;
    }));
  }
  const want = (wanted || []).map(low);
  if (!want.length || !want[0]) return '';
  const found = [];
  for (const a of links) {
    let entry = a;
    while (entry.parentElement && entry.parentElement !== document.body) {
      const up = entry.parentElement;
      if (links.some((b) => b !== a && up.contains(b))) break;
      entry = up;
    }
    const text = low((entry.innerText || entry.textContent) + ' ' + (a.getAttribute('aria-label') || ''));
    if (want.every((w) => !w || text.includes(w))) found.push(a);
  }
  return one(found);)JS");
  return s;
}

// Draws the hint banner, marks the controls and starts recording clicks; it presses nothing
// itself. It can be run again and again: style, banner and listeners are added only once per
// document, and text or attributes are written only when they differ, which spares the live region
// and the page needless changes. An empty text removes the banner. Only trusted events are
// recorded, so clicks made by page scripts do not count.
const std::string& banner() {
  // The order of the marking steps sets their priority. mark() keeps an earlier mark, while
  // marks.set() replaces it, so a button that is both a choice and a submit ends as "submit".
  // Before the field is filled it gets "submit-later", which has no outline but is still recorded
  // as a submit. The listeners stay from the first run, so they read the names from window at
  // click time to see the newest map. Enter on a button is left out, because it raises a click of
  // its own.
  static const std::string s = withLib("spec, text, filled", R"JS(
  const root = document.head || document.documentElement;
  if (!document.getElementById('zt-assist-style') && root) {
    const st = document.createElement('style');
    st.id = 'zt-assist-style';
    st.textContent = [
      '[data-zt-assist="submit"]{outline:3px solid #f59e0b!important;outline-offset:3px!important;box-shadow:0 0 0 8px rgba(245,158,11,.35)!important}',
      '[data-zt-assist="opener"]{outline:3px dashed #f59e0b!important;outline-offset:3px!important}',
      '[data-zt-assist="choose"]{outline:2px dashed #f59e0b!important;outline-offset:2px!important}',
      '[data-zt-assist="card"]{outline:3px solid #f59e0b!important;outline-offset:4px!important}',
      '#zt-assist-banner{position:fixed;bottom:20px;left:50%;transform:translateX(-50%);z-index:2147483647;pointer-events:none;background:#1f2937;color:#fff;font:600 14px/1.45 system-ui,sans-serif;padding:10px 16px;border-radius:10px;box-shadow:0 6px 24px rgba(0,0,0,.25);max-width:min(560px,90vw);text-align:center}',
    ].join('\n');
    root.appendChild(st);
  }
  let bn = document.getElementById('zt-assist-banner');
  if (text) {
    if (!bn && document.body) {
      bn = document.createElement('div');
      bn.id = 'zt-assist-banner';
      bn.setAttribute('role', 'status');
      bn.setAttribute('aria-live', 'polite');
      document.body.appendChild(bn);
    }
    if (bn && bn.textContent !== text) bn.textContent = text;
  } else if (bn) {
    bn.remove();
  }
  const marks = new Map();
  const mark = (el, v) => { if (el && !marks.has(el)) marks.set(el, v); };
  const o = ours(spec);
  const ds = dialogsOf(spec);
  for (const d of ds) mark(d, 'dialog');
  const card = (spec.cardTexts || []).length > 0;
  if (o.dialog && !card) mark(o.dialog, 'dialog');
  if (card && o.dialog) marks.set(o.dialog, 'card');
  if (filled) for (const c of choicesOf(spec, o.dialog)) mark(c, 'choose');
  const names = new Map();
  for (const b of submitsOf(spec, o.dialog)) {
    marks.set(b.el, filled ? 'submit' : 'submit-later');
    names.set(b.el, b.name);
  }
  if (!filled || !o.dialog) {
    const op = openersOf(spec);
    if (op.el && !marks.has(op.el)) marks.set(op.el, 'opener');
  }
  for (const el of document.querySelectorAll('[data-zt-assist]')) if (!marks.has(el)) el.removeAttribute('data-zt-assist');
  for (const [el, v] of marks) if (el.getAttribute('data-zt-assist') !== v) el.setAttribute('data-zt-assist', v);
  window.__ztAssistNames = names;
  if (!window.__ztAssist) {
    const state = { last: '', lastName: '', seq: 0, page: 0 };
    window.__ztAssist = state;
    document.addEventListener('click', (e) => {
      if (!e.isTrusted) return;
      const t = e.target instanceof Element ? e.target : null;
      const btn = t && t.closest('button, a, [role=button], input[type=submit]');
      const m = btn && btn.getAttribute('data-zt-assist');
      state.seq++;
      if (m === 'submit' || m === 'submit-later') {
        state.last = 'submit';
        const ns = window.__ztAssistNames;
        state.lastName = (ns && ns.get(btn)) || '';
      } else if (m === 'opener') {
        state.last = 'opener'; state.lastName = '';
      } else if (t && t.closest('[data-zt-assist="dialog"], [data-zt-assist="card"]')) {
        state.last = 'dialog'; state.lastName = '';
      } else {
        state.last = 'page'; state.lastName = ''; state.page++;
      }
    }, { capture: true, passive: true });
    document.addEventListener('keydown', (e) => {
      if (!e.isTrusted || e.key !== 'Enter') return;
      const t = e.target instanceof Element ? e.target : null;
      if (!t || !t.closest('[data-zt-assist="dialog"]')) return;
      if (t.tagName === 'TEXTAREA' || t.isContentEditable) return;
      if (t.closest('button, a, [role=button]')) return;
      state.seq++; state.last = 'submit'; state.lastName = 'enter';
    }, { capture: true, passive: true });
  }
  return true;)JS");
  return s;
}

// Removes the marks, the banner and the style, but leaves the listeners and their state on window.
// A later banner() therefore adds no second pair of listeners, and the counters go on from where
// they were. Until then every trusted click is recorded as a page click, since no marks are left
// to tell it apart.
const std::string& cleanup() {
  static const std::string s = R"JS(function() {
  for (const el of document.querySelectorAll('[data-zt-assist]')) el.removeAttribute('data-zt-assist');
  for (const id of ['zt-assist-banner', 'zt-assist-style']) { const el = document.getElementById(id); if (el) el.remove(); }
  return true;
})JS";
  return s;
}

// Runs with the field as "this" and selects its whole content, so that text typed next replaces
// it. Editable elements have no select(), hence the range. False means the focus did not land on
// this very element, as with a disabled input or a node inside an editable area.
const std::string& focus() {
  static const std::string s = R"JS(function() {
  this.scrollIntoView({ block: 'center', inline: 'nearest' });
  this.focus();
  if (this.isContentEditable) {
    const r = document.createRange();
    r.selectNodeContents(this);
    const sel = window.getSelection();
    sel.removeAllRanges();
    sel.addRange(r);
  } else if (typeof this.select === 'function') {
    this.select();
  }
  return document.activeElement === this;
})JS";
  return s;
}

// Reads the field as "this" by the same rule as valueOf() in the library, but uncut: the probe's
// value stops at 2000 characters, so a longer text can be compared whole only through this one. An
// element without a value gives an empty text.
const std::string& readBack() {
  static const std::string s = R"JS(function() {
  if (this.isContentEditable) return this.innerText || '';
  return this.value == null ? '' : String(this.value);
})JS";
  return s;
}

// Lists the body's elements as a flat array in document order, each with its depth. A node's
// parent is the nearest earlier node one level up: depths 0, 1, 2, 2, 1 put the last one under the
// body. The body counts towards limit, so a limit of 3 leaves room for two more elements, and the
// next one sets cut. Branches deeper than 60 are dropped without setting cut. An input's current
// value is not read, and elements without a box are flagged hidden, not left out.
const std::string& outline() {
  // The skip test upper-cases the tag because SVG elements report theirs in lower case. A skipped
  // element takes its whole subtree with it.
  static const std::string s = R"JS(function(limit) {
  const skip = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'LINK', 'META', 'PATH', 'G', 'DEFS', 'USE']);
  const nodes = [];
  let cut = false;
  const control = (el) => ['INPUT', 'TEXTAREA', 'SELECT', 'BUTTON', 'FORM', 'DIALOG'].includes(el.tagName) || el.isContentEditable;
  const walk = (el, depth) => {
    if (skip.has(el.tagName.toUpperCase()) || depth > 60) return;
    if (nodes.length >= limit) { cut = true; return; }
    const n = { d: depth, t: el.tagName.toLowerCase() };
    const cls = (el.getAttribute('class') || '').split(/\s+/).filter(Boolean).slice(0, 4);
    if (cls.length) n.c = cls;
    const role = el.getAttribute('role'); if (role) n.role = role;
    const view = el.getAttribute('data-view-name'); if (view) n.view = view;
    const label = el.getAttribute('aria-label'); if (label) n.label = label;
    if (el.tagName === 'A' || el.tagName === 'IFRAME') { const h = el.getAttribute('href') || el.getAttribute('src'); if (h) n.href = h; }
    let own = '';
    for (const c of el.childNodes) if (c.nodeType === 3) own += c.textContent;
    own = own.replace(/\s+/g, ' ').trim().slice(0, 200);
    if (own) n.x = own;
    if (el.getClientRects().length === 0) n.hidden = true;
    const id = el.id || '';
    if (id && (control(el) || (id.length < 120 && /dialog|modal|form|edit/i.test(id)))) n.id = id;
    if (control(el)) {
      const name = el.getAttribute('name'); if (name) n.name = name;
      const type = el.getAttribute('type'); if (type) n.type = type;
      const ph = el.getAttribute('placeholder'); if (ph) n.ph = ph;
    }
    if (el.isContentEditable && !(el.parentElement && el.parentElement.isContentEditable)) n.edit = true;
    nodes.push(n);
    for (const c of el.children) walk(c, depth + 1);
  };
  if (document.body) {
    nodes.push({ d: 0, t: 'body' });
    for (const c of document.body.children) walk(c, 1);
  }
  return { url: location.href, nodes, cut };
})JS";
  return s;
}

}  // namespace kestrova::linkedin::scripts
