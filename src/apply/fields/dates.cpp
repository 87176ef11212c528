/*
 * Turns free text into calendar dates and back, and writes a date into a page's date box until the
 * box shows it. Layouts are patterns in which "2006" or "06" is the year, "01" the month and "02"
 * the day; dateFormatFor finds one, formatDate fills it in and sameDate compares a box's text
 * against it. Answers go through parseAnyDate and ymd, so a parsed date is midnight UTC, and
 * startDate adds notice periods and words for "at once" to that. writeDate ties the parts
 * together: it formats the date, tries several ways of entering it, reads the box back after each
 * and closes a calendar its typing opened.
 */
#include "apply/fields/dates.h"

#include "apply/fields/date_field.h"

#include <array>
#include <vector>

#include "apply/answers/label.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "platform/cdp/dom.h"

namespace kestrova::apply {
namespace {

// Three layout tokens with a separator between them, in upper or lower case. The character before
// and after must be neither letter nor digit, so letters inside a longer word do not count, and
// one space is allowed around a separator: "DD / MM / YYYY" matches.
const base::Regex& layoutTokens() {
  static const base::Regex re = [] {
    const std::string t = "d{1,2}|t{2}|j{2}|m{1,2}|y{4}|a{4}|j{4}|y{2}|a{2}";
    return base::Regex::MustCompile("(?i)(?:^|[^\\pL\\d])(" + t + ")\\s?([-/.])\\s?(" + t +
                                    ")\\s?([-/.])\\s?(" + t + ")(?:[^\\pL\\d]|$)");
  }();
  return re;
}

// Only the start is anchored, so seconds and a time zone after the minutes are dropped with the
// time.
const base::Regex& dateTimePattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^(\d{4}-\d{2}-\d{2})[T ]\d{2}:\d{2})");
  return re;
}
const base::Regex& threeNumbersPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^(\d{1,4})\s*[-/.]\s*(\d{1,2})\s*[-/.]\s*(\d{1,4})$)");
  return re;
}
const base::Regex& monthYearPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^(\d{1,2})\s*[-/.]\s*(\d{4})$)");
  return re;
}
const base::Regex& yearMonthPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^(\d{4})\s*[-/.]\s*(\d{1,2})$)");
  return re;
}
const base::Regex& dayWordPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^(\d{1,2})(st|nd|rd|th|o|º|°)?$)");
  return re;
}
const base::Regex& digitRunsPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(\d+)");
  return re;
}
// Runs on lower-case text without accents. Group 1 is the number or a word that may name one,
// group 2 the upper end of a range, group 3 the unit: "2 to 3 weeks" gives "2", "3" and "weeks".
const base::Regex& availabilityPattern() {
  static const base::Regex re = base::Regex::MustCompile(
    R"((\d+|\pL+)(?:\s*(?:-|–|to|a|ou|or|o)\s*(\d+))?\s*(days?|dias?|weeks?|semanas?|months?|mes|meses)\b)");
  return re;
}
const base::Regex& immediatePattern() {
  static const base::Regex re = base::Regex::MustCompile(
    R"(\b(immediate(ly)?|imediat\w+|inmediat\w+|asap|as soon as possible|right away|straight away|now|agora|ahora|none|no notice|nenhum|sem aviso|sin preaviso|ninguno|today|hoje|hoy)\b)");
  return re;
}


struct numberWord {
  std::string_view word;
  int64_t value;
};
// Words that availabilityPattern may catch as its first group, spelled without accents because
// they are compared with folded text. The articles count as one, so "a month" reads as 1 month.
constexpr std::array<numberWord, 21> kNumberWords = {{
    {"a", 1},     {"an", 1},     {"one", 1},    {"um", 1},    {"uma", 1},  {"un", 1},   {"una", 1},
    {"uno", 1},   {"two", 2},    {"dois", 2},   {"duas", 2},  {"dos", 2},  {"three", 3}, {"tres", 3},
    {"four", 4},  {"quatro", 4}, {"cuatro", 4}, {"five", 5},  {"cinco", 5}, {"six", 6},  {"seis", 6},
}};

// A run of ASCII digits as a number; more than 9 digits reads as a value
// too large for any rule here (kTooLarge), so no conversion can overflow.
constexpr int64_t kTooLarge = 1'000'000'000;
// Gives -1 for an empty text or one with a character that is not a digit, which callers tell apart
// from a real 0.
int64_t digitsValue(std::string_view s) {
  if (s.empty() || s.size() > 9) return s.empty() ? -1 : kTooLarge;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The month a word names (1 to 12), or 0.
int monthOf(std::string_view word) {
  // Shorter words would be ambiguous: "ma" begins both March and May. An empty word would begin
  // every name and read as January.
  if (base::RuneCount(word) <= 2) return 0;
  for (size_t m = 0; m < monthWords().size(); ++m) {
    for (std::string_view name : monthWords()[m]) {
      // The word may be a shortened name, so "sept" finds "september" and gives 9.
      if (name.starts_with(word)) return static_cast<int>(m) + 1;
    }
  }
  return 0;
}

std::string foldedLower(std::string_view text) { return base::ToLower(foldAccents(text)); }

// Reads three numbers, one of which must be a year of four digits at either end; "05/03/24" is
// refused rather than guessed. A number of 13 or more can only be the day, so "25/03/2024" is 25
// March whatever day_first says.
parsedDate fromNumbers(std::string_view a, std::string_view b, std::string_view c, bool day_first) {
  int64_t av = digitsValue(a), bv = digitsValue(b), cv = digitsValue(c);
  int64_t year = 0, month = 0, day = 0;
  bool swappable = false;
  if (a.size() == 4) {
    year = av, month = bv, day = cv;
  } else if (c.size() == 4 && a.size() <= 2) {
    year = cv;
    if (av >= 13) {
      day = av, month = bv;
    } else if (bv >= 13) {
      month = av, day = bv;
    } else {
      if (day_first) {
        day = av, month = bv;
      } else {
        month = av, day = bv;
      }
      // Both numbers could be the month here, so the order rests on day_first alone. "03/05/2024"
      // is marked swappable, while "05/05/2024" is the same date either way.
      swappable = av != bv;
    }
  } else {
    return {};
  }
  validDate d = ymd(year, month, day);
  if (!d.ok) return {};
  return {.date = d.date, .dayGiven = true, .swappable = swappable, .ok = true};
}

// Reads dates with a named month, such as "5 de marzo de 2024" or "March 5th, 2024", with the
// parts in whatever order. A word that fits no part, or a second month, refuses the whole text, so
// a sentence that merely contains a date is not taken for one.
parsedDate fromWords(std::string_view text) {
  std::string s = foldedLower(text);
  for (char& ch : s) {
    if (ch == ',' || ch == '.') ch = ' ';
  }
  int64_t year = 0, month = 0, day = 0;
  for (const std::string& w : base::Fields(s)) {
    if (w == "de" || w == "of" || w == "the" || w == "del") continue;
    // The year is tried before the day. "15th" has four characters too, but digitsValue gives -1
    // for it and it goes on to the day test.
    if (year == 0 && base::RuneCount(w) == 4) {
      int64_t v = digitsValue(w);
      if (v > 0) {
        year = v;
        continue;
      }
    }
    if (day == 0) {
      if (auto m = dayWordPattern().FindSubmatch(w)) {
        day = digitsValue((*m)[1]);
        // "0" or "00" as the day is no day; the date check below refuses it.
        if (day == 0) day = -1;
        continue;
      }
    }
    int named = monthOf(w);
    if (named == 0 || month != 0) return {};
    month = named;
  }
  if (year == 0 || month == 0) return {};
  // A missing day becomes the 1st, and dayGiven below tells the caller that it was filled in.
  validDate d = ymd(year, month, day != 0 ? day : 1);
  if (!d.ok) return {};
  return {.date = d.date, .dayGiven = day != 0, .swappable = false, .ok = true};
}

constexpr std::array<std::string_view, 15> kSigningPhrases = {
    "=todays date",      "=today date",        "=current date",   "signature date",
    "date of signature", "date signed",        "date of signing", "=data de hoje",
    "=data atual",       "data da assinatura", "data de assinatura", "=fecha de hoy",
    "=fecha actual",     "fecha de firma",     "fecha de la firma"};
constexpr std::array<std::string_view, 3> kBareDateLabels = {"=date", "=data", "=fecha"};

// Some of these name a state, such as ".open" or ":not(.is-hidden)"; for the others, being present
// in the page is not enough and the script below tests whether the element is visible.
const std::vector<std::string_view> kCalendarSelectors = {
    ".react-datepicker-popper",  ".react-datepicker__portal", ".react-datepicker__tab-loop .react-datepicker",
    ".flatpickr-calendar.open",  ".ui-datepicker",           ".datepicker-dropdown",
    ".pika-single:not(.is-hidden)", ".MuiPickersPopper-root"};

// The walk up the parents, which also crosses shadow roots, is for aria-hidden, since that is not
// part of an element's computed style. An ancestor with display none needs no check of its own: it
// leaves the element without client rects.
const char* const kCalendarScript = R"JS(function (selectors) {
  const shown = (el) => {
    for (let n = el; n; n = n.parentElement || (n.getRootNode && n.getRootNode().host) || null) {
      if (n.getAttribute && n.getAttribute('aria-hidden') === 'true') return false;
    }
    const st = getComputedStyle(el);
    if (st.display === 'none' || st.visibility === 'hidden') return false;
    return el.getClientRects().length > 0;
  };
  for (const sel of selectors) {
    for (const el of document.querySelectorAll(sel)) if (shown(el)) return true;
  }
  return false;
})JS";

// A click outside the box, where date pickers listen for one to close.
const char* const kOutsideClickScript = R"JS(function () {
  const target = this.form || this.closest('form') || document.body;
  for (const type of ['mousedown', 'mouseup', 'click']) {
    target.dispatchEvent(new MouseEvent(type, {bubbles: true, cancelable: true, view: window}));
  }
})JS";

const char* const kBlurScript = "function () { this.blur(); }";

// The value goes in through the input type's own setter so that page
// frameworks see it; a date the input's own rules refuse is taken out again
// (with events, so a framework does not keep the refused date either).
const char* const kNativeDateScript = R"JS(function (value) {
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const fire = () => {
    this.dispatchEvent(new Event('input', {bubbles: true}));
    this.dispatchEvent(new Event('change', {bubbles: true}));
  };
  this.focus();
  set.call(this, value);
  fire();
  const v = this.validity;
  if (v.rangeUnderflow || v.rangeOverflow || v.stepMismatch || v.badInput) {
    set.call(this, '');
    fire();
    this.blur();
    return '';
  }
  this.blur();
  return this.value;
})JS";

constexpr base::Duration kCalendarPoll = 100 * base::Millisecond;
constexpr base::Duration kCalendarWait = 600 * base::Millisecond;
// Page scripts may rewrite or empty the box after the events and the blur, so writeDate pauses
// this long before its deciding look.
constexpr base::Duration kBeforeCheck = 300 * base::Millisecond;

const cdp::KeyEventSpec kTab{.Key = "Tab", .Code = "Tab", .WindowsVirtualKeyCode = 9};

// Whether the calendar closed within the wait; a context that ends counts
// as not closed.
bool calendarClosed(const base::Context& ctx, const cdp::Page& page) {
  // Looks at 0, 100 and so on up to 600 ms, seven looks in all, and returns at the first one that
  // finds no calendar.
  for (base::Duration waited{}; waited <= kCalendarWait; waited = waited + kCalendarPoll) {
    // Must come before the look at the page: calendarOpen reads a failed call as "not shown", so
    // an ended run would pass for a closed calendar.
    if (!ctx.Err()) return false;  // the run ended
    if (!calendarOpen(ctx, page)) return true;
    if (!base::SleepFor(ctx, kCalendarPoll)) return false;
  }
  return false;
}

// The key of a character a date holds.
std::optional<cdp::KeyEventSpec> dateKey(char32_t r) {
  std::string t = base::EncodeRune(r);
  if (r >= U'0' && r <= U'9') {
    // The virtual key code of a digit equals its character code, for example 53 for "5".
    return cdp::KeyEventSpec{.Key = t, .Code = "Digit" + t, .Text = t,
                             .WindowsVirtualKeyCode = static_cast<int64_t>(r)};
  }
  if (r == U'-') return cdp::KeyEventSpec{.Key = t, .Code = "Minus", .Text = t, .WindowsVirtualKeyCode = 189};
  if (r == U'/') return cdp::KeyEventSpec{.Key = t, .Code = "Slash", .Text = t, .WindowsVirtualKeyCode = 191};
  if (r == U'.') return cdp::KeyEventSpec{.Key = t, .Code = "Period", .Text = t, .WindowsVirtualKeyCode = 190};
  return std::nullopt;
}

}  // namespace

// Turns a hint such as "DD/MM/YYYY" into "02/01/2006". Gives an empty text when the two separators
// differ, when the year stands in the middle, or when day, month and year do not each occur
// exactly once.
std::string dateLayout(std::string_view text) {
  auto m = layoutTokens().FindSubmatch(text);
  if (!m || (*m)[2] != (*m)[4]) return "";
  std::string pieces[3];
  int days = 0, months = 0, years = 0;
  for (int i = 0; i < 3; ++i) {
    std::string tok = base::ASCIILower((*m)[1 + 2 * i]);
    char first = tok[0];
    // The letter j depends on its count: "jjjj" is a year, while "jj" falls through to the day
    // below.
    if ((first == 'j' && tok.size() == 4) || first == 'a' || first == 'y') {
      if (i == 1) return "";
      pieces[i] = tok.size() == 4 ? "2006" : "06";
      ++years;
    } else if (first == 'm') {
      pieces[i] = "01";
      ++months;
    } else {
      pieces[i] = "02";
      ++days;
    }
  }
  if (days != 1 || months != 1 || years != 1) return "";
  std::string sep((*m)[2]);
  return pieces[0] + sep + pieces[1] + sep + pieces[2];
}

// Decides whether a control takes a date and in which layout. A layout written in the placeholder
// or label wins over a library's usual one, which is marked as guessed. isDate with an empty
// layout means a date box whose order is unknown; a caller needs a layout before writing, because
// formatDate makes an empty text from an empty one.
dateFormatOf dateFormatFor(std::string_view kind, std::string_view type, std::string_view placeholder,
                           std::string_view label, std::string_view date) {
  if (kind != "text") return {};
  if (type == "date") return {.layout = "2006-01-02", .guessed = false, .isDate = true};
  if (type != "text" && type != "search" && type != "tel") return {};
  for (std::string_view t : {placeholder, label}) {
    if (std::string l = dateLayout(t); !l.empty()) return {.layout = l, .guessed = false, .isDate = true};
  }
  if (date.empty() || date == "native") return {};
  if (date == "react-datepicker") return {.layout = "01/02/2006", .guessed = true, .isDate = true};
  if (date == "flatpickr") return {.layout = "2006-01-02", .guessed = true, .isDate = true};
  return {.layout = "", .guessed = false, .isDate = true};
}

// Whether the day comes before the month: "02/01/2006" gives true and "01/02/2006" false. A layout
// that starts with the full year, or lacks a day or month, does not settle how people write short
// dates, so the interface language decides, and only "pt-BR" counts as day first.
bool dayFirst(std::string_view layout) {
  size_t d = layout.find("02"), m = layout.find("01");
  if (d != std::string_view::npos && m != std::string_view::npos && !layout.starts_with("2006")) {
    return d < m;
  }
  return i18n::Current() == "pt-BR";
}

validDate ymd(int64_t year, int64_t month, int64_t day) {
  if (year < 1900 || year > 2200 || month < 1 || month > 12 || day < 1 || day > 31) return {};
  base::Time t = base::Date(year, month, day, 0, 0, 0, 0, base::Location::UTC());
  // A day the month does not have rolls over into the next month, so 31 April comes back as day 1
  // and is refused.
  if (t.Day() != day) return {};
  return {.date = t, .ok = true};
}

// Tries the strict number forms before the words. Once three numbers match, their result is final
// even when it is no valid date. A month with a year, "03/2024" or "2024-03", gives the 1st with
// dayGiven false.
parsedDate parseAnyDate(std::string_view text, bool day_first) {
  std::string s = base::TrimSpace(text);
  if (auto m = dateTimePattern().FindSubmatch(s)) s = std::string((*m)[1]);
  if (auto m = threeNumbersPattern().FindSubmatch(s)) return fromNumbers((*m)[1], (*m)[2], (*m)[3], day_first);
  auto monthFirst = [](int64_t year, int64_t month) -> parsedDate {
    validDate d = ymd(year, month, 1);
    if (!d.ok) return {};
    return {.date = d.date, .dayGiven = false, .swappable = false, .ok = true};
  };
  if (auto m = monthYearPattern().FindSubmatch(s)) return monthFirst(digitsValue((*m)[2]), digitsValue((*m)[1]));
  if (auto m = yearMonthPattern().FindSubmatch(s)) return monthFirst(digitsValue((*m)[1]), digitsValue((*m)[2]));
  return fromWords(s);
}

// Moves a Saturday or Sunday on to Monday and leaves other days alone; holidays are not known
// here.
base::Time businessDay(base::Time date) {
  while (date.Weekday() == 6 || date.Weekday() == 0) date = date.AddDate(0, 0, 1);
  return date;
}

// Takes the calendar day in the time's own zone and sets it at midnight UTC, the form parsed dates
// have, so that startDate compares whole days.
base::Time todayOf(base::Time now) {
  return base::Date(now.Year(), now.Month(), now.Day(), 0, 0, 0, 0, base::Location::UTC());
}

// Reads an answer as a start date: first as a written date, then as a notice period, then as a
// word for "at once". A future date that was written out is kept even on a weekend; computed ones
// move to a working day. approximate is set whenever the result is not exactly what the answer
// said.
startDateOf startDate(std::string_view answer, base::Time now, bool day_first) {
  base::Time today = todayOf(now);
  base::Time next = businessDay(today.AddDate(0, 0, 1));
  if (parsedDate p = parseAnyDate(answer, day_first); p.ok) {
    // Today or a past date cannot be a start any more, so the next working day after today stands
    // in. Asked on a Friday, that is Monday.
    if (!p.date.After(today)) return {.date = next, .approximate = true, .ok = true};
    return {.date = p.date, .approximate = !p.dayGiven || p.swappable, .ok = true};
  }
  std::string s = foldedLower(answer);
  if (auto m = availabilityPattern().FindSubmatch(s)) {
    int64_t n = digitsValue((*m)[1]);
    if (n < 0) {
      for (const numberWord& w : kNumberWords) {
        if (w.word == (*m)[1]) n = w.value;
      }
    }
    if (m->Matched(2)) {
      // A range counts by its upper end, so "2 to 3 weeks" means 21 days from today.
      if (int64_t upper = digitsValue((*m)[2]); upper > n) n = upper;
    }
    if (n == 0) return {.date = next, .approximate = true, .ok = true};
    // An unknown number word has left n at -1 and an overlong number is kTooLarge; both fail this
    // range and go on to the test for immediate words.
    if (n >= 1 && n <= 366) {
      std::string_view unit = (*m)[3];
      // Units are told apart by first letter: d for days, s or w for weeks, and what is left in
      // the pattern begins with m and means months.
      base::Time d = unit.starts_with('d')                           ? today.AddDate(0, 0, n)
                     : (unit.starts_with('s') || unit.starts_with('w')) ? today.AddDate(0, 0, 7 * n)
                                                                        : today.AddDate(0, n, 0);
      return {.date = d.After(today) ? businessDay(d) : next, .approximate = true, .ok = true};
    }
  }
  if (immediatePattern().Match(s) || base::TrimSpace(answer) == "0") {
    return {.date = next, .approximate = true, .ok = true};
  }
  return {};
}

std::string formatDate(base::Time date, std::string_view layout) {
  std::string out;
  for (size_t i = 0; i < layout.size();) {
    std::string_view rest = layout.substr(i);
    if (rest.starts_with("2006")) {
      out += base::Sprintf("%04d", date.Year());
      // The year is consumed as a whole; stepping by less would let its last two digits match the
      // "06" token.
      i += 4;
    } else if (rest.starts_with("02")) {
      out += base::Sprintf("%02d", date.Day());
      i += 2;
    } else if (rest.starts_with("01")) {
      out += base::Sprintf("%02d", date.Month());
      i += 2;
    } else if (rest.starts_with("06")) {
      out += base::Sprintf("%02d", date.Year() % 100);
      i += 2;
    } else {
      out += layout[i];
      ++i;
    }
  }
  return out;
}

// Whether a box's text stands for the date, even if the page rewrote it. With three numbers, they
// are compared by value in layout order, so "5/3/2024" equals "05/03/2024". The date must be
// midnight UTC, or the comparison of parsed dates at the end fails.
bool sameDate(std::string_view shown, std::string_view layout, base::Time date) {
  std::string s = base::TrimSpace(shown);
  if (s.empty()) return false;
  std::vector<std::string_view> runs = digitRunsPattern().FindAll(s);
  if (runs.size() == 3 && !layout.empty()) {
    std::string formatted = formatDate(date, layout);
    std::vector<std::string_view> want = digitRunsPattern().FindAll(formatted);
    if (want.size() == 3) {
      bool all = true;
      for (size_t i = 0; i < 3 && all; ++i) {
        all = runs[i].size() <= 4 && digitsValue(runs[i]) == digitsValue(want[i]);
      }
      if (all) return true;
    }
  }
  parsedDate p = parseAnyDate(s, dayFirst(layout));
  // Without a match by layout, only an unambiguous date with its own day counts. If "02/01/2006"
  // was used for 5 March and the box shows "03/05/2024", the answer is no.
  return p.ok && p.dayGiven && !p.swappable && p.date == date;
}

signingOf signingDateFor(std::string_view label, std::string_view name) {
  const std::string l = normalize(cleanLabel(label));
  if (hasAnyPhrase(l, kSigningPhrases)) return {.signing = true, .sure = true};
  if (hasAnyPhrase(l, kBareDateLabels)) {
    // A label that only says "date" may ask for some other date, so it is sure only when the
    // field's name holds a signing phrase as well.
    return {.signing = true, .sure = hasAnyPhrase(normalize(humanize(name)), kSigningPhrases)};
  }
  return {};
}

bool calendarOpen(const base::Context& ctx, const cdp::Page& page) {
  base::json::Value sels = base::json::Value::array();
  for (std::string_view s : kCalendarSelectors) sels.push_back(std::string(s));
  base::Result<base::json::Value> r = page.CallFunction(ctx, kCalendarScript, {sels});
  // A failed call or an answer that is not a boolean reads as no calendar.
  return r && r->is_boolean() && r->get<bool>();
}

// Stops at the first character without a key; the characters before it are already in the box by
// then.
base::Status pressKeys(const base::Context& ctx, const cdp::Page& page, const keyPace& pace,
                       std::string_view text) {
  for (const base::RuneAt& r : base::Runes(text)) {
    std::optional<cdp::KeyEventSpec> key = dateKey(r.rune);
    if (!key) return base::Fail(base::Errorf("no key for %q", static_cast<int64_t>(r.rune)));
    TRY(cdp::PressKey(ctx, page, *key));
    TRY(sleepRand(ctx, pace.KeyMin, pace.KeyMax));
  }
  return base::Ok();
}

// The caller has to take was_open before it focuses the box, since focusing alone can open a
// calendar.
void leaveDate(const base::Context& ctx, const element& e, bool was_open) {
  if (!was_open && calendarOpen(ctx, e.page)) {
    // Closing the calendar is a courtesy to the page: the date is read
    // back by the caller whatever happens here.
    (void)e.page.CallFunctionOn(ctx, e.objectID, kOutsideClickScript);
    if (!calendarClosed(ctx, e.page)) {
      (void)cdp::PressKey(ctx, e.page, kTab);
      (void)calendarClosed(ctx, e.page);
    }
  }
  (void)e.page.CallFunctionOn(ctx, e.objectID, kBlurScript);  // best effort, as above
}

base::Result<std::string> writeDate(const base::Context& ctx, const cdp::Page& page, const keyPace& pace,
                                    const element& e, std::string_view layout, base::Time date,
                                    const control& c) {
  scrollTo(ctx, e);
  std::string shown;
  // Reads the box again on each call and keeps the text in shown, which the result and the error
  // message below then use.
  auto stuck = [&] {
    shown = base::TrimSpace(read(ctx, page, c));
    return sameDate(shown, layout, date);
  };
  const bool native = c.Type == "date";
  const std::string text = formatDate(date, layout);
  if (native) {
    // A native date input takes its value only as year-month-day, whatever layout was asked for.
    const std::string iso = formatDate(date, "2006-01-02");
    TRY_ASSIGN(cdp::RemoteObject r, e.page.CallFunctionOn(ctx, e.objectID, kNativeDateScript, {iso}));
    if (!r.Value.is_string() || r.Value.get<std::string>().empty()) {
      return base::Fail(base::Errorf("the page refused the date %s", iso));
    }
  } else {
    const bool was_open = calendarOpen(ctx, page);
    TRY(focusEl(ctx, e));
    // For 5 March 2024 in "02/01/2006" the first two enter "05/03/2024" and the third "05032024",
    // for masks that put in the separators themselves.
    const std::function<base::Status()> ways[] = {
        [&] { return pressKeys(ctx, page, pace, text); },
        [&] { return cdp::InsertText(ctx, page, text); },
        [&] { return cdp::InsertText(ctx, page, digitsOf(text)); },
        [&] { return setNative(ctx, e, text); },
    };
    for (const auto& way : ways) {
      // Each way starts from a cleared box, or its text would be added to what the last one left.
      // A way that returns an error ends the whole write; only a text that did not stick leads to
      // the next.
      clearText(ctx, e);
      TRY(way());
      TRY(fireChange(ctx, e, false));
      if (stuck()) break;
    }
    leaveDate(ctx, e, was_open);
  }
  (void)sleep(ctx, kBeforeCheck);  // a run that ends meanwhile still gets its last reading
  // Read again even if a way succeeded, because leaving the box can make the page reformat or drop
  // the text.
  if (stuck()) return shown;
  if (!native && !shown.empty()) {
    // No wrong date may stay in the box.
    const bool open = calendarOpen(ctx, page);
    // The calendar state is taken anew just above, since this focus may open one again. When the
    // box cannot be focused, its text stays and the error reports it.
    if (focusEl(ctx, e)) {
      clearText(ctx, e);
      (void)fireChange(ctx, e, false);  // the box is being given up; its events are a courtesy
      leaveDate(ctx, e, open);
    }
  }
  return base::Fail(base::Errorf("date %s did not stick (page shows %q)", text, shown));
}

// Index 0 is January. Names are in lower case without accents, "marco" for example, to match
// folded text. monthOf accepts beginnings of three letters or more, so a name added here must not
// share its first three letters with another month.
const std::array<std::vector<std::string_view>, 12>& monthWords() {
  static const std::array<std::vector<std::string_view>, 12> words = {{
      {"january", "janeiro", "enero"},
      {"february", "fevereiro", "febrero"},
      {"march", "marco", "marzo"},
      {"april", "abril"},
      {"may", "maio", "mayo"},
      {"june", "junho", "junio"},
      {"july", "julho", "julio"},
      {"august", "agosto"},
      {"september", "setembro", "septiembre", "setiembre"},
      {"october", "outubro", "octubre"},
      {"november", "novembro", "noviembre"},
      {"december", "dezembro", "diciembre"},
  }};
  return words;
}

}  // namespace kestrova::apply
