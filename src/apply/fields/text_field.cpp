/*
 * Types text into boxes of a page and judges whether the box then shows what was wanted.
 * typeIntoAs is the main path: it focuses the box, clears it, inserts the text in pieces, fires
 * the change event and reads the box back, and if the caller's check refuses the result it sets
 * the value directly and reads once more. The comparisons allow for what pages do to a text, such
 * as other line ends, masks and money formats. clearFocused needs no element handle and works on
 * the box that has the focus.
 */
#include "apply/fields/text_field.h"

#include <algorithm>

#include "apply/page/errors.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "platform/cdp/dom.h"

namespace kestrova::apply {
namespace {

// Longest text, in runes, that is typed one rune at a time; longer ones go in groups of words.
constexpr size_t kCharByChar = 160;
// Runes a group must hold before a space may end it.
constexpr size_t kWordGroup = 12;
constexpr size_t kMinPhoneDigits = 8;
// Limits the selecting script alone, not the key press that follows it.
constexpr base::Duration kSelectLimit = 2 * base::Second;

const char* const kFocusScript = "function () { this.focus(); }";
// An element without select(), such as a content-editable box, gets a range over its contents. The
// answer matters: clearText presses Backspace only after true, since with nothing selected the key
// would delete a single character at most.
const char* const kSelectAllScript = R"JS(function () {
  try {
    if (typeof this.select === 'function') { this.select(); return true; }
    const range = document.createRange();
    range.selectNodeContents(this);
    const sel = window.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
    return true;
  } catch (e) { return false; }
})JS";
// The event bubbles so that listeners on enclosing elements hear it too, and it is sent before the
// focus is taken away.
const char* const kChangeScript = R"JS(function (blur) {
  this.dispatchEvent(new Event('change', {bubbles: true}));
  if (blur) this.blur();
})JS";
// The prototype's own setter, so that frameworks that wrap the element's
// value property see the change as if the user had made it; a
// content-editable box has no value and takes the text as its content.
const char* const kNativeSetScript = R"JS(function (value) {
  if (this.isContentEditable && this.tagName !== 'TEXTAREA' && this.tagName !== 'INPUT') {
    this.textContent = value;
  } else {
    const proto = this.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(this, value);
  }
  this.dispatchEvent(new Event('input', {bubbles: true}));
  this.dispatchEvent(new Event('change', {bubbles: true}));
})JS";
// For a box inside a shadow root, document.activeElement stops at the host, so the loop goes down
// to the box itself. Read-only and disabled boxes count as 'none'. An 'empty' box needs no key
// press, and a filled one is selected here, ready for Backspace.
const char* const kFocusedScript = R"JS(function () {
  let el = document.activeElement;
  while (el && el.shadowRoot && el.shadowRoot.activeElement) el = el.shadowRoot.activeElement;
  if (!el || (el.tagName !== 'INPUT' && el.tagName !== 'TEXTAREA') || el.readOnly || el.disabled) return 'none';
  if (el.value === '') return 'empty';
  el.select();
  return 'selected';
})JS";

const cdp::KeyEventSpec kBackspace{.Key = "Backspace", .Code = "Backspace", .WindowsVirtualKeyCode = 8};

// Makes "a\r\nb " and "a\nb" equal, as a text area gives its line ends back as "\n".
std::string unixLines(std::string_view s) { return base::TrimSpace(base::ReplaceAll(s, "\r\n", "\n")); }

// Brazilian money: "R$", blanks and no-break spaces ignored, "." between
// thousands, an optional "," with one or two decimals.
const base::Regex& brazilianAmountPattern() {
  // The whole text must fit. A "." has to be followed by groups of three digits, so "1.234" is
  // 1234 while "12.5" is refused rather than read as 125.
  static const base::Regex re = base::Regex::MustCompile(R"(^(\d{1,3}(?:\.\d{3})+|\d+)(?:,(\d{1,2}))?$)");
  return re;
}

// "R$ 1.234,5" becomes "1.234,5", the whole part gives 1234 * 100 = 123400, and the single decimal
// adds 50: 123450 cents. Text that does not fit the pattern gives a result with `found` unset.
cents brazilianCents(std::string_view text) {
  std::string s = base::ReplaceAll(text, "R$", "");
  std::string compact;
  for (const base::RuneAt& r : base::Runes(s)) {
    if (!base::IsSpace(r.rune) && r.rune != U'\u00a0' && r.rune != U'\u202f') compact.append(s, r.pos, r.size);
  }
  auto m = brazilianAmountPattern().FindSubmatch(compact);
  if (!m) return {};
  std::string whole = digitsOf((*m)[1]);
  if (whole.size() > 15) return {};  // beyond any salary; keeps the arithmetic in range
  int64_t amount = std::stoll(whole) * 100;
  if (m->Matched(2)) {
    std::string_view dec = (*m)[2];
    amount += dec.size() == 1 ? (dec[0] - '0') * 10 : std::stoll(std::string(dec));
  }
  return {amount, true};
}

const base::Regex& moneyRunPattern() {
  // A run starts at a digit but may end in separators, which moneyCents trims off.
  static const base::Regex re = base::Regex::MustCompile("\\d[\\d.,' \\x{00a0}\\x{202f}]*");
  return re;
}

// Typing that the page did not take: the box went with the page (it
// navigated, or stopped answering, while the value was typed), as a field
// that disappeared from a page that changed.
base::Status untaken(base::Status st) {
  // Success and all other errors pass through unchanged.
  if (!st && base::Is(st.error(), cdp::ErrInputUnanswered)) {
    return base::Fail(base::Errorf("%w: %w", errFieldDisappeared, st.error()));
  }
  return st;
}

}  // namespace

// Joined together, the pieces give the text back exactly, and no rune is split. An empty text
// gives no pieces.
std::vector<std::string> typingChunks(std::string_view text) {
  std::vector<std::string> out;
  if (base::RuneCount(text) <= kCharByChar) {
    for (size_t i = 0; i < text.size();) {
      base::DecodedRune d = base::DecodeRune(text, i);
      out.emplace_back(text.substr(i, d.size));
      i += d.size;
    }
    return out;
  }
  std::string chunk;
  size_t runes = 0;
  for (size_t i = 0; i < text.size();) {
    base::DecodedRune d = base::DecodeRune(text, i);
    // The space opens the next piece instead of ending this one, so nothing is lost. A long word
    // without spaces stays in one piece.
    if (base::IsSpace(d.rune) && runes >= kWordGroup) {
      out.push_back(std::move(chunk));
      chunk.clear();
      runes = 0;
    }
    chunk.append(text.substr(i, d.size));
    ++runes;
    i += d.size;
  }
  if (!chunk.empty()) out.push_back(std::move(chunk));
  return out;
}

bool sameText(std::string_view a, std::string_view b) { return unixLines(a) == unixLines(b); }

// Reads the first number in the text in either notation, so it also takes amounts that
// brazilianCents refuses, such as "USD 5,000.50".
cents moneyCents(std::string_view text) {
  std::optional<std::string_view> run = moneyRunPattern().Find(text);
  if (!run) return {};
  std::string s = base::TrimRight(*run, ".,' \u00a0\u202f");
  // The last separator marks decimals if one or two digits follow it, else it stands between
  // thousands. "5,000.50" splits into "5,000" and "50", giving 500000 + 50 = 500050 cents; "1.234"
  // has three digits after it and gives 123400.
  size_t sep = s.find_last_of(".,");
  std::string whole = s, decimals;
  if (sep != std::string::npos) {
    std::string after = s.substr(sep + 1);
    if (!after.empty() && after.size() <= 2 && digitsOf(after) == after) {
      whole = s.substr(0, sep);
      decimals = after;
    }
  }
  std::string digits = digitsOf(whole);
  // Fifteen digits times 100 stays below 10^17, which fits an int64_t.
  if (digits.empty() || digits.size() > 15) return {};
  int64_t amount = std::stoll(digits) * 100;
  if (decimals.size() == 1) amount += (decimals[0] - '0') * 10;
  if (decimals.size() == 2) amount += std::stoll(decimals);
  return {amount, true};
}

// For a salary the cents decide when both sides can be read, so "5.000,00" equals "5000" although
// their digits differ. Otherwise the digits alone are compared.
bool sameNumber(std::string_view kind, std::string_view a, std::string_view b) {
  if (kind == "salary") {
    cents x = brazilianCents(a), y = brazilianCents(b);
    if (x.found && y.found) return x.amount == y.amount;
  }
  std::string da = digitsOf(a), db = digitsOf(b);
  // A side without digits matches nothing, not even another such side.
  if (da.empty() || db.empty()) return false;
  if (kind == "phone") {
    // A mask pre-filled with a country code or a stray digit ends every
    // number; only a run long enough to be a subscriber number counts.
    if (std::min(da.size(), db.size()) < kMinPhoneDigits) return false;
    // One side may carry the country code: 5511912345678 ends with 11912345678, so the two match.
    return da.ends_with(db) || db.ends_with(da);
  }
  return da == db;
}

// One agreeing reading is enough. "USD 5,000.00" against "5000" fails as text and as Brazilian
// money, but moneyCents gives 500000 for both.
bool sameAmount(std::string_view shown, std::string_view value) {
  if (sameText(shown, value)) return true;
  cents x = brazilianCents(shown), y = brazilianCents(value);
  if (x.found && y.found && x.amount == y.amount) return true;
  cents p = moneyCents(shown), q = moneyCents(value);
  return p.found && q.found && p.amount == q.amount;
}

base::Status insert(const base::Context& ctx, const cdp::Page& page, const keyPace& pace, std::string_view text) {
  // Without a pace the text goes in as one call.
  if (pace.KeyMax <= base::Duration(0)) return untaken(cdp::InsertText(ctx, page, std::string(text)));
  for (const std::string& chunk : typingChunks(text)) {
    // A failure stops here and leaves the earlier pieces in the box.
    TRY(untaken(cdp::InsertText(ctx, page, chunk)));
    TRY(sleepRand(ctx, pace.KeyMin, pace.KeyMax));
  }
  return base::Ok();
}

// Reports nothing: if the text cannot be selected in time, the box stays as it was.
void clearText(const base::Context& ctx, const element& e) {
  auto [c, cancel] = base::WithTimeout(ctx, kSelectLimit);
  base::Result<cdp::RemoteObject> selected = e.page.CallFunctionOn(c, e.objectID, kSelectAllScript);
  cancel();
  if (!selected || !selected->Value.is_boolean() || !selected->Value.get<bool>()) return;
  (void)cdp::PressKey(ctx, e.page, kBackspace);  // what the box shows afterwards is read back by the caller
}

// The result says whether a writable box has the focus, not whether it was emptied.
bool clearFocused(const base::Context& ctx, const cdp::Page& page) {
  base::Result<base::json::Value> r = page.CallFunction(ctx, kFocusedScript);
  if (!r || !r->is_string()) return false;
  const std::string state = r->get<std::string>();
  if (state == "none") return false;
  if (state == "selected") (void)cdp::PressKey(ctx, page, kBackspace);  // the box was found; clearing is best effort
  return true;
}

base::Status focusEl(const base::Context& ctx, const element& e) {
  TRY(e.page.CallFunctionOn(ctx, e.objectID, kFocusScript));
  return base::Ok();
}

base::Status fireChange(const base::Context& ctx, const element& e, bool blur) {
  TRY(e.page.CallFunctionOn(ctx, e.objectID, kChangeScript, {blur}));
  return base::Ok();
}

// Replaces the whole content in one step, so the box need not be cleared before it.
base::Status setNative(const base::Context& ctx, const element& e, std::string_view value) {
  TRY(e.page.CallFunctionOn(ctx, e.objectID, kNativeSetScript, {std::string(value)}));
  return base::Ok();
}

// `check` decides whether the shown text is good enough, which lets a caller accept a reformatted
// value. Success means the page was read back and passed, or already showed the text.
base::Status typeIntoAs(const base::Context& ctx, const cdp::Page& page, const keyPace& pace, const element& e,
                        std::string_view text, bool blur, const shownCheck& check, const control& c) {
  scrollTo(ctx, e);
  if (c.Value != text) point(ctx, e, "type");
  TRY(focusEl(ctx, e));
  // Read again after focusing, as `c.Value` may be out of date. An exact match returns before any
  // clearing, typing or change event.
  if (read(ctx, page, c) == text) return base::Ok();
  clearText(ctx, e);
  TRY(insert(ctx, page, pace, text));
  // Sent before the reading below, so that a page which formats the value on change or blur is
  // judged by its final text.
  TRY(fireChange(ctx, e, blur));
  if (check(read(ctx, page, c), text)) return base::Ok();
  // Second and last try, for a box that refused or altered the typed text. It overwrites whatever
  // the typing left there.
  TRY(setNative(ctx, e, text));
  std::string shown = read(ctx, page, c);
  if (check(shown, text)) return base::Ok();
  return base::Fail(base::Errorf("value did not stick (page shows %q)", shown));
}

}  // namespace kestrova::apply
