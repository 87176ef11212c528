/*
 * Reads a page before and after a form is sent and decides from the difference whether the site
 * confirmed receipt. One script collects the address, texts and element states in a single call;
 * `snapshot` reduces that to a baseline, and `confirmedBy` later compares a fresh view with it.
 * The baseline has to be taken before the click, since wording already on the page must not count
 * as a confirmation. The form's own rules are tried first and the generic phrases last.
 */
#include "apply/guard/evidence.h"

#include "apply/page/preamble.h"
#include "base/text.h"
#include "platform/cdp/browser.h"

namespace kestrova::apply {

namespace {

constexpr base::Duration kReadLimit = 5 * base::Second;

// Cuts by characters, not bytes, so a multi-byte letter is not split: "São" cut to 2 gives "Sã",
// which is 3 bytes.
std::string cutRunes(std::string_view s, size_t n) {
  size_t count = 0, pos = 0;
  while (pos < s.size() && count < n) {
    // Moving on by at least one byte keeps the loop from standing still if a decode reports size
    // 0.
    pos += std::max<size_t>(1, base::DecodeRune(s, pos).size);
    ++count;
  }
  return std::string(s.substr(0, std::min(pos, s.size())));
}

const std::string& viewScript() {
  // Built once and reused. A selector the browser rejects yields an empty text for itself and does
  // not fail the whole read. `code` needs two signs, a phrase about a code in the body and a
  // visible input whose attributes suggest one, so the wording alone does not set it.
  static const std::string s = pageFunction("success, root, errs", R"JS(
  var first = function (sel) {
    if (!sel) return "";
    var list;
    try { list = document.querySelectorAll(sel); } catch (e) { return ""; }
    for (var i = 0; i < list.length; i++) {
      if (!shown(list[i])) continue;
      var t = textOf(list[i]);
      if (t) return t;
    }
    return "";
  };
  var body = document.body ? document.body.innerText : "";
  var rootShown = false;
  if (root) {
    try {
      var rs = document.querySelectorAll(root);
      for (var i = 0; i < rs.length; i++) if (shown(rs[i])) { rootShown = true; break; }
    } catch (e) {}
  }
  var code = false;
  if (/\b(security|verification|confirmation|one[- ]time)\s+code\b|c[oó]digo de (seguran[cç]a|verifica[cç][aã]o|confirma[cç][aã]o)|enter the code|digite o c[oó]digo|introduce el c[oó]digo/i.test(body)) {
    var skip = {hidden: 1, checkbox: 1, radio: 1, file: 1, submit: 1, button: 1};
    var ins = document.querySelectorAll("input");
    for (var j = 0; j < ins.length; j++) {
      var el = ins[j];
      if (skip[(el.getAttribute("type") || "").toLowerCase()] || !shown(el)) continue;
      var words = [el.id, el.name, el.getAttribute("autocomplete") || "", el.getAttribute("aria-label") || "",
                   el.getAttribute("placeholder") || ""].join(" ");
      if (/code|otp|security|verif|one-?time|c[oó]digo/i.test(words)) { code = true; break; }
    }
  }
  return {
    url: document.URL, ready: document.readyState, title: document.title || "", body: body,
    heading: first("h1, h2"), success: success.map(first), root: rootShown, errors: first(errs), code: code
  };)JS");
  return s;
}

}  // namespace

const base::Regex& genericConfirmation() {
  // Compiled on first use and shared. Callers count the matches as well as look for them, so a new
  // alternative also changes the baseline count.
  static const base::Regex re = base::Regex::MustCompile(
      "(?i)thank you for (applying|your application|your interest)|thanks for (applying|your application)|"
      "application (has been |was )?(submitted|received|sent|complete)|we('ve| have) received your application|"
      "your application (is|was|has been) (in|submitted|received|sent)|"
      "obrigad[oa] (por|pela) (sua )?(candidatura|inscri[cç][aã]o|interesse)|"
      "candidatura (enviada|recebida|realizada|conclu[ií]da|registrada|efetuada)|"
      "inscri[cç][aã]o (enviada|realizada|conclu[ií]da|recebida|efetuada)|"
      "recebemos (a )?sua (candidatura|inscri[cç][aã]o)|gracias por (postularte|tu postulaci[oó]n|aplicar)|"
      "postulaci[oó]n (enviada|recibida)");
  return re;
}

std::pair<bool, pageView> viewPage(const base::Context& ctx, const cdp::Page& page, const submitSpec& rules) {
  auto [c, cancel] = base::WithTimeout(ctx, kReadLimit);
  base::json::Value success = base::json::Value::array();
  for (const std::string& s : rules.Success) success.push_back(s);
  base::Result<base::json::Value> r = page.CallFunction(c, viewScript(), {success, rules.root, rules.Errors});
  cancel();
  if (!r) return {false, {}};
  pageView v;
  // `confirmedOwn` pairs the success texts with the rules by index, so a view with a different
  // number of them is treated as unreadable.
  if (!base::json::Unmarshal(cdp::Dump(*r), v) || v.Success.size() != rules.Success.size()) return {false, {}};
  return {true, v};
}

before snapshot(const base::Context& ctx, const cdp::Page& page, const submitSpec& rules) {
  before b;
  auto [ok, v] = viewPage(ctx, page, rules);
  b.address = v.URL;
  // The address matters even when the script fails: `confirmedBy` and `confirmedOwn` compare
  // against it to tell whether the page moved on. The browser is asked under a time limit of its
  // own, as the first may be used up.
  if (b.address.empty()) {
    auto [c, cancel] = base::WithTimeout(ctx, kReadLimit);
    if (auto info = cdp::Browser(page.conn()).GetTargetInfo(c, page.TargetID())) b.address = info->URL;
    cancel();
  }
  if (!ok) return b;
  if (rules.SuccessText) b.textHits = static_cast<int64_t>(rules.SuccessText->FindAllIndex(v.Body).size());
  b.genericHits = static_cast<int64_t>(genericConfirmation().FindAllIndex(v.Body).size());
  b.code = v.Code;
  // Stores whether each success element already had visible text, in the order of the rules, so
  // that only one that gains text later counts.
  for (const std::string& s : v.Success) b.successSeen.push_back(!s.empty());
  b.title = cutRunes(base::TrimSpace(v.Title), 200);
  b.heading = cutRunes(firstLine(v.Heading), 200);
  return b;
}

std::string lineAt(std::string_view text, size_t start, size_t end) {
  size_t from = start;
  if (start > 0) {
    size_t nl = text.rfind('\n', start - 1);
    if (nl != std::string_view::npos) from = nl + 1;
    else from = start;
  }
  // The search starts at the end of the match, so words after it on the same line are kept;
  // without another newline the line runs to the end of the text.
  size_t to = text.find('\n', end);
  if (to == std::string_view::npos) to = text.size();
  if (from > to) return "";
  return base::TrimSpace(text.substr(from, to - from));
}

std::string firstLine(std::string_view text) {
  size_t pos = 0;
  // The bound includes `text.size()`, which is where `pos` lands after a final newline; the rest
  // is then empty and the loop ends through the break.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    std::string t = base::TrimSpace(line);
    if (!t.empty()) return t;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return "";
}

namespace {

// A document the browser made itself for a load that failed (refused by
// the guard, or an address that did not answer): it says nothing of what
// the site received, although it replaced the form and may name the site.
bool browserErrorPage(std::string_view url) {
  return url.starts_with("chrome-error:") || url.starts_with("data:text/html,chromewebdata");
}

// The line of the last match (same address) or of the first (new address).
std::optional<std::string> newMatch(const base::Regex& re, std::string_view body, int64_t seen, bool changed) {
  std::vector<std::pair<size_t, size_t>> hits = re.FindAllIndex(body);
  // The count must exceed the baseline at a new address too; `changed` only picks which line is
  // quoted. With one match before and two now on the same address, the last one is quoted.
  if (static_cast<int64_t>(hits.size()) <= seen) return std::nullopt;
  const auto& h = changed ? hits.front() : hits.back();
  return lineAt(body, h.first, h.second);
}

}  // namespace

// Evidence is tried in order: a success element that newly has text, a new match of the success
// pattern, a confirmation address, and last the form's disappearance. A page that is still
// loading, unreadable or made by the browser proves nothing.
std::pair<std::string, bool> confirmedOwn(bool accepted, const pageView& v, const submitSpec& rules,
                                          const before& b) {
  if (v.URL.empty() || v.Ready == "loading" || browserErrorPage(v.URL)) return {"", false};
  for (size_t i = 0; i < rules.Success.size() && i < v.Success.size(); ++i) {
    bool seen = i < b.successSeen.size() && b.successSeen[i];
    if (!seen && !v.Success[i].empty()) return {firstLine(v.Success[i]), true};
  }
  bool changed = v.URL != b.address;
  if (rules.SuccessText) {
    if (auto line = newMatch(*rules.SuccessText, v.Body, b.textHits, changed)) return {*line, true};
  }
  std::string head = firstLine(v.Body);
  // A new address is not enough if the page still opens with the old heading, as when a form moves
  // to another step.
  if (changed && (head.empty() || head != b.heading)) {
    for (const std::string& frag : rules.SuccessURL) {
      // The fragment must be absent from the old address, or a form whose own address contains it
      // would confirm itself.
      if (v.URL.find(frag) != std::string::npos && b.address.find(frag) == std::string::npos) {
        return {head.empty() ? v.URL : head, true};
      }
    }
  }
  // A vanished form may also mean an error page or a redirect, so it counts only together with an
  // accepted submit request.
  if (!rules.root.empty() && !v.Root && accepted) return {head.empty() ? v.URL : head, true};
  return {"", false};
}

std::tuple<std::string, bool, std::string> confirmedBy(bool accepted, const pageView& v, const submitSpec& rules,
                                                       const before& b) {
  // With `needNative`, page wording is not looked at until the request was accepted or the address
  // changed; an address unknown on either side does not count as changed.
  if (rules.needNative && !accepted && !(!v.URL.empty() && !b.address.empty() && v.URL != b.address)) {
    return {"", false, ""};
  }
  if (auto [text, ok] = confirmedOwn(accepted, v, rules, b); ok) return {text, true, ""};
  // The generic phrases are skipped for rules marked `generic`, and the page checks are repeated
  // because `confirmedOwn` returns the same empty result for a bad page as for no evidence.
  if (rules.generic || v.URL.empty() || v.Ready == "loading" || browserErrorPage(v.URL)) return {"", false, ""};
  if (auto line = newMatch(genericConfirmation(), v.Body, b.genericHits, v.URL != b.address)) {
    return {*line, true, "generic finder"};
  }
  return {"", false, ""};
}

bool answers(const base::Context& ctx, const cdp::Page& page) {
  auto [c, cancel] = base::WithTimeout(ctx, kReadLimit);
  // The script does no work, so a failure or timeout speaks of the page and not of the expression.
  bool ok = static_cast<bool>(page.Evaluate(c, "(() => 1)()"));
  cancel();
  return ok;
}

}  // namespace kestrova::apply
