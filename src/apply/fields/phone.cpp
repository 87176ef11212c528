/*
 * Finds the country of a phone number, sets the picker beside the box to it and gives back the
 * text still to be typed. pickPhoneCountry lets the design-system script go first, since that does
 * its whole job inside the page. Unless it reports the box as handled, the international widget is
 * read into a phoneCountry, choosePhoneCountry decides from that alone, and a second script clicks
 * the country. The widget is then read again until it shows the choice, because the national part
 * is complete only beside the right dialling code. A step that fails falls back to the text meant
 * for an unchanged picker.
 */
#include "apply/fields/phone.h"

#include <algorithm>
#include <limits>

#include "apply/fields/text_field.h"
#include "apply/page/preamble.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

// Compares single bytes, so the bytes of a multi-byte UTF-8 character never count as digits.
bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

// The number as typed, trimmed, with a leading "00" written as "+".
std::string international(std::string_view value) {
  // Trimming comes first so that "  0055 21" is still seen to start with "00" and becomes "+55
  // 21". After this a leading "+" is the one sign of an international number that splitPhone has
  // to test.
  std::string v = base::TrimSpace(value);
  if (v.starts_with("00")) v = "+" + v.substr(2);
  return v;
}

// Position of `code` in `preferred`, where lower is better. A code that is not listed gets the
// largest size_t, so two unlisted countries tie and neither displaces the other. Empty entries are
// skipped because the home or the shown country may be unknown.
size_t rankIn(std::span<const std::string> preferred, const std::string& code) {
  for (size_t i = 0; i < preferred.size(); ++i) {
    if (!preferred[i].empty() && preferred[i] == code) return i;
  }
  return std::numeric_limits<size_t>::max();
}

// The design-system phone input: a drop-down of countries beside the
// number box, searched by dialling code. Gives {handled, text}.
const std::string kDesignSystemScript = R"JS(async function (value, home) {
  var sleep = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
  var no = {handled: false, text: ""};
  var root = this.closest ? this.closest(".PhoneInput") : null;
  var dd = root ? root.querySelector('[data-component-name="Dropdown"]') : null;
  if (!dd) return no;
  var num = String(value).trim();
  if (num.indexOf("00") === 0) num = "+" + num.slice(2);
  var digits = num.replace(/\D/g, "");
  // A Brazilian number kept without its "+".
  if (home === "br" && num.charAt(0) !== "+" && /^55\d{10,11}$/.test(digits)) num = "+" + digits;
  var intl = num.charAt(0) === "+";
  if (!intl && home !== "br") return no;
  var trigger = dd.querySelector('[role="combobox"], .react-dropdown-select');
  if (!trigger) return no;
  var close = function () { trigger.click(); };
  trigger.click();
  await sleep(120);
  var search = dd.querySelector('[data-component-name="DropdownOptionsSearch"] input') ||
      document.querySelector('[data-component-name="DropdownOptionsSearch"] input');
  if (!search) { close(); return no; }
  var setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  var type = function (t) {
    setter.call(search, t);
    search.dispatchEvent(new Event("input", {bubbles: true}));
  };
  var options = function () {
    return Array.prototype.slice.call(
        document.querySelectorAll('[data-component-name="DropdownOption"][data-option-value]'));
  };
  var dialOf = function (o) {
    var t = (o.getAttribute("aria-label") || o.textContent || "").trim();
    var m = /\+(\d+)$/.exec(t);
    return m ? m[1] : "";
  };
  var probes = intl ? [] : ["+55"];
  for (var n = 1; intl && n <= 3 && n <= digits.length; n++) probes.push("+" + digits.slice(0, n));
  var found = {};
  for (var i = 0; i < probes.length; i++) {
    type(probes[i]);
    await sleep(400);
    options().forEach(function (o) {
      var d = dialOf(o);
      var v = o.getAttribute("data-option-value");
      if (!d) return;
      if (intl ? digits.indexOf(d) === 0 : v.toUpperCase() === "BR") found[v] = d;
    });
  }
  var list = Object.keys(found).map(function (v) { return {v: v, d: found[v]}; });
  list.sort(function (a, b) {
    if (a.d.length !== b.d.length) return b.d.length - a.d.length;
    var ah = a.v.toLowerCase() === home, bh = b.v.toLowerCase() === home;
    if (ah !== bh) return ah ? -1 : 1;
    return a.v < b.v ? -1 : (a.v > b.v ? 1 : 0);
  });
  if (!list.length) { close(); return no; }
  var pick = list[0];
  type("+" + pick.d);
  await sleep(400);
  var opt = options().filter(function (o) { return o.getAttribute("data-option-value") === pick.v; })[0];
  if (!opt) { close(); return no; }
  var disabled = opt.getAttribute("aria-disabled") === "true" || opt.hasAttribute("disabled") ||
      opt.getAttribute("data-disabled") === "true";
  // A disabled option is the country already chosen.
  if (disabled) close(); else opt.click();
  await sleep(120);
  return {handled: true, text: intl ? digits.slice(pick.d.length) : digits};
})JS";

// The keys of the answer are the JSON names of phoneCountry, so the two must change together. The
// selected country comes from a class of exactly two letters after "iti__": "iti__flag" is passed
// over and "iti__us" gives "us". The country list is also looked for under ".iti--container",
// outside the widget's own element.
const std::string& readWidgetScript() {
  static const std::string s = pageFunction("", R"JS(
  var none = {picker: false, selected: "", dial: {}};
  var iti = this.closest ? this.closest(".iti") : null;
  if (!iti) return none;
  var out = {picker: true, selected: "", dial: {}};
  var shown = iti.querySelector(".iti__selected-country, .iti__selected-flag");
  if (shown) {
    var flags = [shown].concat(Array.prototype.slice.call(shown.querySelectorAll("[class]")));
    for (var i = 0; i < flags.length && !out.selected; i++) {
      var m = /(?:^|\s)iti__([a-z]{2})(?:\s|$)/.exec(flags[i].getAttribute("class") || "");
      if (m) out.selected = m[1];
    }
  }
  var list = iti.querySelector(".iti__country-list") ||
      document.querySelector(".iti--container .iti__country-list");
  if (!list) return out;
  var items = list.querySelectorAll(".iti__country");
  for (var j = 0; j < items.length; j++) {
    var it = items[j];
    var code = (it.getAttribute("data-iso2") || it.getAttribute("data-country-code") || "").toLowerCase();
    var dc = it.querySelector(".iti__dial-code");
    var dial = ((dc && dc.textContent) || it.getAttribute("data-dial-code") || "").replace(/\D/g, "");
    if (code && !(code in out.dial)) out.dial[code] = dial;
  }
  return out;)JS");
  return s;
}

// Opens the international widget's list and clicks the country `code`;
// false (with the list closed again) when it is not listed.
const std::string& selectWidgetScript() {
  // `code` must be lower case, as it is compared with lower-cased attributes. Within a list,
  // data-iso2 is tried on all entries before data-country-code is. A true answer means the entry
  // was clicked, not that the widget already shows it.
  static const std::string s = pageFunction("code", R"JS(
  var iti = this.closest ? this.closest(".iti") : null;
  if (!iti) return false;
  var trigger = iti.querySelector(".iti__selected-country, .iti__selected-flag");
  if (!trigger) return false;
  trigger.click();
  var lists = [iti].concat(Array.prototype.slice.call(document.querySelectorAll(".iti--container")));
  var pick = null;
  for (var i = 0; i < lists.length && !pick; i++) {
    var items = lists[i].querySelectorAll(".iti__country");
    for (var j = 0; j < items.length && !pick; j++) {
      if ((items[j].getAttribute("data-iso2") || "").toLowerCase() === code) pick = items[j];
    }
    for (var k = 0; k < items.length && !pick; k++) {
      if ((items[k].getAttribute("data-country-code") || "").toLowerCase() === code) pick = items[k];
    }
  }
  if (!pick) { trigger.click(); return false; }
  pick.click();
  return true;)JS");
  return s;
}

// Longest wait for a clicked country to show, and the pause between two readings of the widget.
constexpr base::Duration kWidgetWait = 1 * base::Second;
constexpr base::Duration kWidgetPoll = 50 * base::Millisecond;

}  // namespace

// Counts digits rather than bytes, so separators inside the dialling code do no harm: in "+3-5-1
// 912" with n = 3 the third digit is the "1", the blank after it is skipped, and "912" is left.
std::string nationalPart(std::string_view text, size_t n) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!asciiDigit(text[i])) continue;
    if (++seen < n) continue;
    size_t rest = i + 1;
    // An opening "(" is not skipped, since it belongs to the national part: "+1 (415) 555-0100"
    // gives "(415) 555-0100". A ")" here closes a bracket around the code itself.
    while (rest < text.size() &&
           (text[rest] == ' ' || text[rest] == '\t' || text[rest] == '-' || text[rest] == '.' || text[rest] == ')')) {
      ++rest;
    }
    return std::string(text.substr(rest));
  }
  return std::string(text);
}

std::pair<std::string, std::string> splitPhone(std::string_view value, const std::map<std::string, std::string>& dial,
                                               std::span<const std::string> preferred) {
  std::string number = international(value);
  // Without "+" or "00" no country is guessed, even when the digits happen to begin with a known
  // code: "5511912345678" comes back whole. The untrimmed value is returned, not the rewritten
  // one.
  if (!number.starts_with("+")) return {"", std::string(value)};
  std::string digits = digitsOf(number);
  const std::string* best = nullptr;
  const std::string* bestCode = nullptr;
  for (const auto& [country, code] : dial) {
    // An empty code would be a prefix of every number, so such countries are left out.
    if (code.empty() || !digits.starts_with(code)) continue;
    bool better = false;
    // Length is compared before preference. For "+1268 464 1234" both "1" and "1268" match, and
    // the longer one wins even if "us" is preferred. `best` and `bestCode` point into `dial` and
    // are set together, so testing one for null covers both.
    if (best == nullptr || code.size() > bestCode->size()) {
      better = true;
    } else if (code.size() == bestCode->size()) {
      // With "us" preferred and a "+1" number, "ca" is met first and kept with the largest rank;
      // "us" then has rank 0 and replaces it.
      size_t a = rankIn(preferred, country);
      size_t b = rankIn(preferred, *best);
      // The table is ordered by code, so on equal rank the one already
      // kept is the alphabetically smaller.
      better = a < b;
    }
    if (better) {
      best = &country;
      bestCode = &code;
    }
  }
  if (best == nullptr) return {"", std::string(value)};
  // The digits are counted in the rewritten number, because the zeros of a leading "00" would be
  // counted as part of the code: "0055 21 2345 6789" has to lose "55", not "00".
  return {*best, nationalPart(number, bestCode->size())};
}

// Decides without touching the page. An empty `select` in the result tells pickPhoneCountry that
// no click is needed and that `text` is final.
phoneChoice choosePhoneCountry(const phoneCountry& w, std::string_view value, std::string_view home_any) {
  phoneChoice keep{std::string(value), "", ""};
  if (!w.Picker || w.Dial.empty()) return keep;
  std::string home = base::ASCIILower(home_any);
  std::string selected = base::ASCIILower(w.Selected);
  // Home stands before the shown country: for "+1 415 555 0100" with "us" shown and home "ca",
  // Canada is chosen. With home unknown its empty entry is skipped and the shown "us" wins the
  // tie.
  const std::string preferred[] = {home, selected};
  auto [country, national] = splitPhone(value, w.Dial, preferred);
  if (country.empty()) {
    if (base::TrimSpace(value).starts_with("+") || home.empty() || !w.Dial.contains(home)) return keep;
    // A national number has no dialling code to cut off, so it is typed in full whether or not the
    // selection works.
    country = home;
    national = std::string(value);
  }
  if (selected == country) return {national, "", ""};
  // Both texts are kept because the outcome of the click is not known yet: the full number if the
  // widget does not change, the national part if it does.
  return {std::string(value), country, national};
}

// Any failure gives a default phoneCountry, whose Picker is false, and choosePhoneCountry then
// keeps the value as it is. A fresh one is returned after a failed decode, so that half-filled
// fields are not used.
phoneCountry readPhoneCountry(const base::Context& ctx, const cdp::Page& page, const std::string& object_id) {
  base::Result<cdp::RemoteObject> got = page.CallFunctionOn(ctx, object_id, readWidgetScript());
  if (!got) return {};
  phoneCountry w;
  if (!base::json::Unmarshal(got->Value.dump(), w)) return {};
  return w;
}

std::string pickPhoneCountry(const base::Context& ctx, const cdp::Page& page, const std::string& object_id,
                             const std::string& value, std::string_view home_any) {
  std::string home = base::ASCIILower(home_any);
  // The script compares `home` with "br" and with lower-cased option values, so it has to be
  // passed in lower case.
  base::Result<cdp::RemoteObject> ds = page.CallFunctionOn(ctx, object_id, kDesignSystemScript, {value, home});
  // A failed call, an answer of another shape and handled = false all lead on to the international
  // widget.
  if (ds && ds->Value.is_object() && ds->Value.value("handled", false) && ds->Value["text"].is_string()) {
    return ds->Value["text"].get<std::string>();
  }
  phoneChoice choice = choosePhoneCountry(readPhoneCountry(ctx, page, object_id), value, home);
  if (choice.select.empty()) return choice.text;
  base::Result<cdp::RemoteObject> clicked =
      page.CallFunctionOn(ctx, object_id, selectWidgetScript(), {choice.select});
  // The country was not selected, so the national part would lack its dialling code; the full text
  // is given instead.
  if (!clicked || !clicked->Value.is_boolean() || !clicked->Value.get<bool>()) return choice.text;
  base::Time deadline = base::Now().Add(kWidgetWait);
  while (true) {
    // The widget may show the new country some time after the click. Giving the national part
    // earlier would let "11 91234-5678" be typed under the old country.
    if (readPhoneCountry(ctx, page, object_id).Selected == choice.select) return choice.national;
    // The reading above comes before this test, so the widget is read at least once after the
    // click. A wait that reports false ends the loop just as the deadline does.
    if (base::Now().Sub(deadline) >= base::Duration{} || !base::SleepFor(ctx, kWidgetPoll)) return choice.text;
  }
}

}  // namespace kestrova::apply
