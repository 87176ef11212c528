/*
 * Builds the JavaScript that reads LinkedIn pages, one function source per kind of page, plus a
 * few that scroll or report the window's state. Each source is made by reader, which puts the
 * shared helpers before the body and has scripts::withLib wrap both under the given parameter
 * names. It is built on the first call and kept in a function-local static, so the returned
 * reference stays valid and later calls cost nothing. The scripts that read lists, pages and
 * statistics answer location.href with their data; visibility, mainText and the two scrolling ones
 * don't.
 */
#include "linkedin/reader_scripts.h"

#include "linkedin/assist.h"

namespace kestrova::linkedin::readerScripts {
namespace {

// Helpers of the readers, after the assistant's library.
constexpr std::string_view kReaderLib = R"JS(
const clean = (t) => String(t == null ? '' : t).replace(/\s+/g, ' ').trim();
const linesOf = (el, n) => {
  const out = [];
  if (!el) return out;
  for (const l of String(el.innerText || el.textContent || '').split(/\r?\n/)) {
    const c = clean(l);
    if (c) out.push(c);
    if (n && out.length >= n) break;
  }
  return out;
};
const firstLine = (el) => linesOf(el, 1)[0] || '';
// The statistics pages keep the no-break spaces that group a number's digits.
const statLines = (el, n) => {
  const out = [];
  if (!el) return out;
  for (const l of String(el.innerText || '').split(/\r?\n/)) {
    const c = l.replace(/[^\S\u00a0\u202f]+/g, ' ').trim();
    if (c) out.push(c);
    if (n && out.length >= n) break;
  }
  return out;
};
const hrefOf = (a) => (a ? String(a.href || a.getAttribute('href') || '') : '');
)JS";

// params is the parameter list of the script, so its order is the order in which the caller has to
// pass the arguments. Helpers and body end up in one scope: a body that declares clean, linesOf or
// hrefOf again with const at its top level would be a syntax error. The bodies also use all, shown
// and low, which kReaderLib doesn't define and the text added by withLib has to supply.
std::string reader(std::string_view params, std::string_view body) {
  std::string b(kReaderLib);
  b += body;
  return scripts::withLib(params, b);
}

}  // namespace

// Takes up to 10 companies, one hit per slug: “/company/acme/about” gives “acme”. A link without
// text is passed over before its slug is marked as taken, so a logo link doesn't hide the named
// link after it. From the link the script climbs at most 10 parents to find the card, and stops
// below a list, a container with a main heading or one that links to another company; otherwise
// the lines would mix in a neighbour's text.
const std::string& companySearch() {
  static const std::string s = reader("sels", R"JS(
  const slugOf = (h) => { const m = /\/company\/([^\/?#]+)/.exec(h); return m ? m[1] : ''; };
  const hits = [], taken = new Set();
  for (const a of all(document, sels)) {
    const slug = slugOf(hrefOf(a));
    if (!slug || taken.has(slug)) continue;
    const name = firstLine(a.querySelector('[aria-hidden="true"]') || a);
    if (!name) continue;
    taken.add(slug);
    let card = a;
    for (let i = 0; i < 10; i++) {
      const p = card.parentElement;
      if (!p || p === document.body) break;
      if (p.matches('main, ul, ol') || p.querySelector('h1, h2')) break;
      let other = false;
      for (const l of p.querySelectorAll('a[href*="/company/"]')) {
        const s = slugOf(hrefOf(l));
        if (s && s !== slug) { other = true; break; }
      }
      if (other) break;
      card = p;
      if (card.matches('li, [data-view-name*="search-entity-result"], [data-chameleon-result-urn]')) break;
    }
    hits.push({slug, name, lines: linesOf(card, 6)});
    if (hits.length >= 10) break;
  }
  return {url: location.href, hits};
)JS");
  return s;
}

// Gathers candidates and doesn't choose among them: up to 20 link addresses, then up to 100
// company URNs from the markup of the whole document, in page order and with repeats. Those URNs
// can belong to other companies the page mentions. Both “urn:li:company:12” and
// “urn:li:fsd_company:12” match. A page without a matching name gives an empty name.
const std::string& companyPage() {
  static const std::string s = reader("nameSels, linkSels", R"JS(
  const h = all(document, nameSels)[0];
  const name = h ? String(h.innerText || h.textContent || '').trim() : '';
  const hrefs = all(document, linkSels).map(hrefOf).filter(Boolean).slice(0, 20);
  const markup = document.documentElement ? document.documentElement.outerHTML : '';
  const urns = (markup.match(/urn:li:(?:fsd_|fs_normalized_|fs_miniCompany:)?company:\d+/g) || []).slice(0, 100);
  return {url: location.href, name, hrefs, urns};
)JS");
  return s;
}

// Tries the card selectors in order and keeps the first whose cards include a profile link; a
// selector the browser rejects is skipped. If none does, it works from the profile links in the
// main area, leaving out navigation and short “mutual connection” lines, and climbs from each
// until the next parent would hold another person.
const std::string& people() {
  // stage tells which way worked, and found keeps the largest count of shown selector matches even
  // when their cards had no link, so found above 0 with stage “none” means cards without readable
  // people. loading and empty are only reported; the script doesn't wait. noResults is tested
  // against text passed through low, so it has to be written in that form. Both ways stop at 50
  // cards.
  static const std::string s = reader("cardSels, noResults", R"JS(
  const root = document.querySelector("main, [role='main']") || document.body;
  const loading = document.readyState !== 'complete' || !!document.querySelector(
    '[aria-busy="true"], .artdeco-loader, [class*="skeleton"], [class*="shimmer"], [data-view-name*="skeleton"]');
  const empty = new RegExp(noResults, 'i').test(low(root ? root.innerText : ''));
  let found = 0, cards = [], stage = 'none';
  for (const sel of cardSels) {
    let list;
    try { list = Array.from(document.querySelectorAll(sel)).filter(shown); } catch (e) { continue; }
    found = Math.max(found, list.length);
    const mapped = list.slice(0, 50).map((el) => ({href: hrefOf(el.querySelector('a[href*="/in/"]')), lines: linesOf(el)}));
    if (mapped.some((c) => c.href)) { cards = mapped; stage = 'selectors'; break; }
  }
  if (stage === 'none' && root) {
    const slugOf = (a) => { const m = /\/in\/([^\/?#]+)/.exec(hrefOf(a)); return m ? m[1].toLowerCase() : ''; };
    const anchors = [];
    for (const a of root.querySelectorAll('a[href*="/in/"]')) {
      if (!shown(a)) continue;
      const slug = slugOf(a);
      if (!slug) continue;
      if (a.closest("header, nav, [role='navigation'], [role='banner']")) continue;
      const p = a.parentElement;
      if (p) {
        const t = String(p.innerText || '');
        if (t.length < 160 && /mutual connection|conexoes em comum|conexiones en comun/.test(low(t)) &&
            Array.from(p.children).every((c) => c.tagName === 'A')) continue;
      }
      anchors.push({a, slug});
    }
    const seen = new Set();
    for (const {a, slug} of anchors) {
      if (seen.has(slug)) continue;
      seen.add(slug);
      let el = a;
      for (let i = 0; i < 12; i++) {
        const p = el.parentElement;
        if (!p || p === document.body || p === root) break;
        if (p.matches("main, ul, ol, [role='main']") || p.querySelector('h1, h2')) break;
        if (anchors.some((o) => o.slug !== slug && p.contains(o.a))) break;
        el = p;
      }
      cards.push({href: hrefOf(a), lines: linesOf(el)});
      if (cards.length >= 50) break;
    }
    if (cards.length) stage = 'structure';
  }
  return {url: location.href, ready: document.readyState, visible: document.visibilityState === 'visible',
          focused: document.hasFocus(), loading, empty, stage, found, cards};
)JS");
  return s;
}

// Settles on the first selector that matches anything, even if its cards hold no profile link;
// those come back with an empty href. No match gives an empty list, not an error.
const std::string& networkCards() {
  static const std::string s = reader("sels", R"JS(
  for (const sel of sels) {
    const list = all(document, [sel]);
    if (!list.length) continue;
    return {url: location.href, cards: list.slice(0, 50).map((el) => ({href: hrefOf(el.querySelector('a[href*="/in/"]')), lines: linesOf(el)}))};
  }
  return {url: location.href, cards: []};
)JS");
  return s;
}

// The two answers are separate because a page can be visible while another window has the focus.
const std::string& visibility() {
  static const std::string s =
      reader("", "  return {visible: document.visibilityState === 'visible', focused: document.hasFocus()};\n");
  return s;
}

// Falls back to the whole body when main is absent or none of its lines holds a digit, as a
// statistics page without numbers has nothing to read. Cards are keyed by their data-view-name, so
// a repeated name keeps the last card. statLines keeps the no-break spaces, so a grouped number
// isn't taken for two.
const std::string& dashboard() {
  static const std::string s = reader("", R"JS(
  let lines = statLines(document.querySelector('main'));
  if (!lines.some((l) => /\d/.test(l))) lines = statLines(document.body);
  const cards = {};
  for (const el of document.querySelectorAll('[data-view-name^="overview-card-"]')) {
    cards[el.getAttribute('data-view-name')] = statLines(el, 8);
  }
  return {url: location.href, lines: lines.slice(0, 600), cards};
)JS");
  return s;
}

// Puts up to 40 lines of the top card first, then up to 6 of the first section whose heading is in
// headings, in one list with no mark between them. Headings are compared whole after low, and only
// the first h2, h3 or element with an id in a section is looked at.
const std::string& profileStats() {
  static const std::string s = reader("scopes, headings", R"JS(
  const lines = [];
  const top = all(document, scopes)[0];
  if (top) lines.push(...statLines(top, 40));
  const wanted = headings.map(low);
  for (const sec of document.querySelectorAll('main section')) {
    const h = sec.querySelector('h2, h3, [id]');
    if (h && wanted.includes(low(h.innerText || h.textContent))) { lines.push(...statLines(sec, 6)); break; }
  }
  return {url: location.href, lines};
)JS");
  return s;
}

// The apply control may be a button inside a link, so the nearest enclosing link gives the
// address; without one applyHref stays empty. dataApplyUrl is a second source, searched in the
// markup with plain or escaped quotes around it, and is handed back as written there, with any
// escapes still in it.
const std::string& posting() {
  static const std::string s = reader("titleSels, companySels, placeSels, descSels, applySels", R"JS(
  const textOf = (sels) => { const el = all(document, sels)[0]; return el ? String(el.innerText || el.textContent || '').trim() : ''; };
  const control = all(document, applySels)[0];
  let applyHref = '', applyLabel = '';
  if (control) {
    const link = control.tagName === 'A' ? control : control.closest('a');
    applyHref = hrefOf(link);
    applyLabel = low(String(control.innerText || '') + ' ' + String(control.getAttribute('aria-label') || ''));
  }
  const markup = document.documentElement ? document.documentElement.outerHTML : '';
  const m = /companyApplyUrl(?:&quot;|")\s*:\s*(?:&quot;|")(.*?)(?:&quot;|")/.exec(markup);
  return {url: location.href, title: textOf(titleSels), company: textOf(companySels), location: textOf(placeSels),
          description: textOf(descSels), applyHref, applyLabel, dataApplyUrl: m ? m[1] : ''};
)JS");
  return s;
}

// Uses the first card selector that matches, up to 150 cards. Each id attribute is read on the
// card itself and on its first descendant that has it, since querySelector never returns the card;
// ids may therefore repeat and need sorting out by the caller. For title, company and place, a
// selector that matches an element without text doesn't end the search, and the next one is tried.
const std::string& jobSearch() {
  static const std::string s = reader("cardSels, titleSels, companySels, placeSels", R"JS(
  let cards = [];
  for (const sel of cardSels) {
    const list = all(document, [sel]);
    if (list.length) { cards = list.slice(0, 150); break; }
  }
  const textIn = (el) => firstLine(el.querySelector('[aria-hidden="true"]') || el);
  const pick = (card, sels) => {
    for (const sel of sels) {
      let el;
      try { el = card.querySelector(sel); } catch (e) { continue; }
      if (!el) continue;
      const t = textIn(el);
      if (t) return t;
    }
    return '';
  };
  const attrs = ['data-occludable-job-id', 'data-job-id', 'data-entity-urn', 'data-urn'];
  return {url: location.href, cards: cards.map((card) => {
    const ids = [];
    for (const a of attrs) {
      const own = card.getAttribute(a);
      if (own) ids.push(own);
      const d = card.querySelector('[' + a + ']');
      if (d && d.getAttribute(a)) ids.push(d.getAttribute(a));
    }
    const hrefs = Array.from(card.querySelectorAll('a[href*="/jobs/view/"], a[href*="currentJobId="]')).slice(0, 5).map(hrefOf);
    const time = card.querySelector('time');
    return {ids, hrefs, title: pick(card, titleSels), company: pick(card, companySels), location: pick(card, placeSels),
            datetime: time ? String(time.getAttribute('datetime') || '') : '', time: time ? textIn(time) : '',
            lines: linesOf(card, 40)};
  })};
)JS");
  return s;
}

// Looks for a known card with a profile link, then for a short heading that equals or starts with
// a wanted one, climbing from it through at most 6 elements until one holds such a link. Only the
// first matching heading is tried. With no card found, href and lines are empty.
const std::string& poster() {
  // The card grows from the first link while its parent holds as many profile links as root and
  // under 400 characters. If it can't grow at all, the nearest li or div is taken, so the lines
  // aren't just the link's own text.
  static const std::string s = reader("cardSels, headings", R"JS(
  const profileLink = 'a[href*="/in/"]';
  const links = (el) => el.querySelectorAll(profileLink).length;
  let root = all(document, cardSels).find((c) => c.querySelector(profileLink)) || null;
  if (!root) {
    const wanted = headings.map(low);
    for (const el of all(document, ['main h1, main h2, main h3, main h4, main span, main strong'])) {
      const t = low(el.innerText || el.textContent);
      if (!t || t.length > 60 || !wanted.some((h) => t === h || t.startsWith(h))) continue;
      let up = el;
      for (let i = 0; i < 6 && up; i++) {
        if (up.querySelector(profileLink)) { root = up; break; }
        up = up.parentElement;
      }
      break;
    }
  }
  if (!root) return {url: location.href, href: '', lines: []};
  const link = root.querySelector(profileLink);
  const want = links(root);
  let card = link;
  while (card.parentElement && card.parentElement !== root && links(card.parentElement) === want &&
         String(card.parentElement.innerText || '').length < 400) card = card.parentElement;
  if (card === link) card = link.closest('li, div') || link;
  return {url: location.href, href: hrefOf(link), lines: linesOf(card, 12)};
)JS");
  return s;
}

// main tells a page without a main element from one whose main is still empty; both give empty
// text.
const std::string& mainText() {
  static const std::string s = reader("", R"JS(
  const m = document.querySelector('main');
  return {main: !!m, text: m ? String(m.innerText || '') : ''};
)JS");
  return s;
}

// Moves down by 0.6 to 0.9 of the window's height. Smooth scrolling goes on after the call, so the
// answer describes the position before the step has finished, and the bottom may show only on a
// later call. The 4 pixels allow for rounding: on a page 3000 high in a window of 900, a scrollY
// of 2096 counts as the bottom.
const std::string& scrollStep() {
  static const std::string s = reader("", R"JS(
  window.scrollBy({top: window.innerHeight * (0.6 + Math.random() * 0.3), behavior: 'smooth'});
  const doc = document.scrollingElement || document.documentElement;
  return window.scrollY + window.innerHeight >= doc.scrollHeight - 4;
)JS");
  return s;
}

// A negative fraction scrolls up. The answer true means only that the scroll was asked for, not
// that the page moved.
const std::string& scrollBy() {
  static const std::string s = reader("fraction", R"JS(
  window.scrollBy({top: window.innerHeight * fraction, behavior: 'smooth'});
  return true;
)JS");
  return s;
}

}  // namespace kestrova::linkedin::readerScripts
