/*
 * Turns loose board text into values that can be compared or stored. parseTime tries several fixed
 * layouts in turn; the local ones walk the text with a Cursor, collect fields in a Civil and
 * convert it through utcOf. parseMoneyRange finds amounts by regex and passes each through
 * normAmount before reading it as a number. NormalizeCompany builds on normText, and
 * intervalFromText on normInterval. Beyond constant tables and regexes built once, the one outside
 * input is the machine's local time zone, which parseTime consults for zone abbreviations.
 */
#include "ats/text/normalize.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "base/regex.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// Written as normText leaves them, lower-case and without dots; an entry in another form would not
// match.
constexpr std::array<std::string_view, 16> kLegalSuffixes = {
    "inc", "llc", "ltd", "limited", "corp", "corporation", "co", "company",
    "gmbh", "plc", "sa", "ag", "bv", "srl", "ltda", "pbc"};

// Pairs a symbol, matched as UTF-8 bytes anywhere in the text, with its currency code.
struct CurrencySymbol {
  std::string_view symbol;
  std::string_view code;
};
// Tried in this order, so "R$" is seen before "$".
constexpr std::array<CurrencySymbol, 8> kCurrencySymbols = {{
    {"R$", "BRL"}, {"C$", "CAD"}, {"A$", "AUD"}, {"$", "USD"},
    {"\u20ac", "EUR"}, {"\u00a3", "GBP"}, {"\u00a5", "JPY"}, {"\u20b9", "INR"},
}};

// Starts at a digit and takes separators along, so "1.234,56" is one match. The optional "k" may
// follow white space, as in "50 K", and a match may therefore end in white space.
const base::Regex& amountPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(\d[\d.,]*\s*[kK]?)");
  return re;
}

// Matches upper-case codes standing as whole words, so "usd" or "USDT" is not taken as one.
const base::Regex& currencyCodePattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"(\b(USD|EUR|GBP|CAD|AUD|BRL|MXN|INR|JPY|CHF|SEK|NOK|DKK|PLN|SGD|NZD|ILS|ARS|COP|CLP)\b)");
  return re;
}

// ---- time texts ----

// A strict left-to-right reader of the fixed time forms.
class Cursor {
 public:
  // Holds a view, so the text must outlive the cursor.
  explicit Cursor(std::string_view s) : s_(s) {}
  bool done() const { return i_ == s_.size(); }
  bool eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Gives '\0' at the end of the text, which callers can compare like any other character without
  // a bounds check.
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  // Exactly n decimal digits.
  bool digits(size_t n, int64_t& out) {
    // i_ stays at or below the size, so the subtraction cannot wrap. On failure neither the
    // position nor out changes.
    if (s_.size() - i_ < n) return false;
    int64_t v = 0;
    for (size_t k = 0; k < n; ++k) {
      char c = s_[i_ + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    i_ += n;
    out = v;
    return true;
  }
  // An optional fraction of a second: "." or "," and one or more digits,
  // digits past the ninth dropped.
  void fraction(int64_t& nsec) {
    nsec = 0;
    // A separator without a digit after it is left unread, so "05.Z" fails at the caller's next
    // step.
    if (i_ + 1 >= s_.size() || (s_[i_] != '.' && s_[i_] != ',') || s_[i_ + 1] < '0' || s_[i_ + 1] > '9') {
      return;
    }
    ++i_;
    // The first digit counts tenths of a second: ".25" gives 2 * 100000000 + 5 * 10000000 =
    // 250000000. After nine digits scale is 0, so later digits are consumed but add nothing.
    int64_t scale = 100000000;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
      nsec += (s_[i_] - '0') * scale;
      scale /= 10;
      ++i_;
    }
  }
  std::string_view rest() const { return s_.substr(i_); }
  // Unchecked: the caller must already have seen these bytes, since digits and rest rely on i_ not
  // passing the end.
  void skip(size_t n) { i_ += n; }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

// A date and clock reading with no zone attached; utcOf joins it with an offset.
struct Civil {
  int64_t year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, nsec = 0;
};

bool leapYear(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

bool validDate(const Civil& c) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be checked before it indexes kDays.
  if (c.month < 1 || c.month > 12 || c.day < 1) return false;
  int64_t days = kDays[c.month - 1] + ((c.month == 2 && leapYear(c.year)) ? 1 : 0);
  return c.day <= days;
}

// May leave c partly filled on failure, so callers give up on it then.
bool readDate(Cursor& cur, Civil& c) {
  return cur.digits(4, c.year) && cur.eat('-') && cur.digits(2, c.month) && cur.eat('-') &&
         cur.digits(2, c.day) && validDate(c);
}

bool readClock(Cursor& cur, Civil& c) {
  if (!(cur.digits(2, c.hour) && cur.eat(':') && cur.digits(2, c.min) && cur.eat(':') &&
        cur.digits(2, c.sec))) {
    return false;
  }
  // Second 60 is refused, so a leap second does not read.
  if (c.hour > 23 || c.min > 59 || c.sec > 59) return false;
  cur.fraction(c.nsec);
  return true;
}

// The offset is seconds east of UTC and is therefore subtracted: 12:00 at -0300 has offset -10800
// and becomes 15:00 UTC.
base::Time utcOf(const Civil& c, int64_t offset_seconds) {
  return base::Date(c.year, c.month, c.day, c.hour, c.min, c.sec, c.nsec, base::Location::UTC())
      .Add(base::Second * -offset_seconds);
}

// "2006-01-02T15:04:05[.frac](Z|±hhmm)".
std::optional<base::Time> parseCompactOffset(std::string_view text) {
  Cursor cur(text);
  Civil c;
  if (!readDate(cur, c) || !cur.eat('T') || !readClock(cur, c)) return std::nullopt;
  int64_t offset = 0;
  if (cur.eat('Z')) {
    // UTC
  } else {
    char sign = cur.peek();
    if (sign != '+' && sign != '-') return std::nullopt;
    cur.skip(1);
    int64_t hh = 0, mm = 0;
    if (!cur.digits(2, hh) || !cur.digits(2, mm) || hh > 23 || mm > 59) return std::nullopt;
    // "-0330" gives -(3 * 3600 + 30 * 60) = -12600.
    offset = (hh * 3600 + mm * 60) * (sign == '-' ? -1 : 1);
  }
  // Trailing text rejects the whole reading, so a longer form is not accepted by its prefix.
  if (!cur.done()) return std::nullopt;
  return utcOf(c, offset);
}

// How many bytes of text make a time-zone abbreviation, as Go's time
// parser reads one: three upper-case letters, four ending in "T" (or
// "WITA", "ChST", "MeST"), five ending in "T". 0 when none.
size_t zoneAbbreviation(std::string_view s) {
  if (s.size() < 3) return 0;
  if (s.starts_with("ChST") || s.starts_with("MeST")) return 4;
  // Counting runs to six so that a longer run of capitals is told apart from five and falls to the
  // default case.
  size_t upper = 0;
  while (upper < s.size() && upper < 6 && s[upper] >= 'A' && s[upper] <= 'Z') ++upper;
  switch (upper) {
    case 3:
      return 3;
    case 4:
      return (s[3] == 'T' || s.substr(0, 4) == "WITA") ? 4 : 0;
    case 5:
      return s[4] == 'T' ? 5 : 0;
    default:
      return 0;
  }
}

// "2006-01-02 15:04:05[.frac] MST".
std::optional<base::Time> parseWithAbbreviation(std::string_view text) {
  Cursor cur(text);
  Civil c;
  if (!readDate(cur, c) || !cur.eat(' ') || !readClock(cur, c) || !cur.eat(' ')) return std::nullopt;
  std::string_view zone = cur.rest();
  // The abbreviation must fill the rest of the text: "UTC+3" has three matching bytes out of five
  // and is refused.
  if (zone.empty() || zoneAbbreviation(zone) != zone.size()) return std::nullopt;
  base::Time as_utc = utcOf(c, 0);
  if (zone == "UTC") return as_utc;
  // An abbreviation of the local zone takes that zone's offset (looked up at
  // the instant the clock reading would have there); any other counts as
  // offset zero.
  base::Location local = base::Location::Local();
  // The clock reading is first looked up as if it were UTC, which may land on the wrong side of a
  // daylight-saving change. When the name differs, the second lookup shifts by the offset found
  // and tries again.
  base::Zone z = local.Lookup(as_utc.Unix());
  if (z.name != zone) {
    z = local.Lookup(as_utc.Unix() - z.offset);
    if (z.name != zone) return as_utc;
  }
  return utcOf(c, z.offset);
}

std::optional<base::Time> parseBareDate(std::string_view text) {
  Cursor cur(text);
  Civil c;
  if (!readDate(cur, c) || !cur.done()) return std::nullopt;
  return utcOf(c, 0);
}

}  // namespace

std::string NormalizeCompany(std::string_view company) {
  std::string no_dots;
  no_dots.reserve(company.size());
  // Dots go before normText, which would turn them into spaces: "L.L.C." must become "llc", not "l
  // l c".
  for (char c : company) {
    if (c != '.') no_dots.push_back(c);
  }
  std::vector<std::string> words = base::Split(normText(no_dots), " ");
  // Repeats so that stacked suffixes go too: "acme co inc" loses "inc", then "co". The size check
  // keeps a name that is itself a suffix.
  while (words.size() > 1 &&
         std::find(kLegalSuffixes.begin(), kLegalSuffixes.end(), words.back()) != kLegalSuffixes.end()) {
    words.pop_back();
  }
  return base::Join(words, " ");
}

base::Time parseTime(std::string_view text) {
  std::string trimmed = base::TrimSpace(text);
  if (trimmed.empty()) return base::Time();
  // Successful readings come back in UTC, whichever layout matched. The next parser takes offsets
  // without a colon, such as "+0000".
  if (auto t = base::ParseRFC3339(trimmed); t.has_value()) return t->UTC();
  if (auto t = parseCompactOffset(trimmed)) return *t;
  if (auto t = parseWithAbbreviation(trimmed)) return *t;
  if (auto t = parseBareDate(trimmed)) return *t;
  return base::Time();
}

std::string normAmount(std::string_view number) {
  size_t last = number.find_last_of(".,");
  if (last == std::string_view::npos) return std::string(number);
  size_t after = number.size() - last - 1;
  std::string out;
  out.reserve(number.size());
  // One or two digits after the last separator make it a decimal point. In "1.234,56" two digits
  // follow the comma, so the dot is dropped and "1234.56" results; in "100.000" three follow, so
  // the dot is a thousands separator.
  if (after == 1 || after == 2) {
    for (size_t i = 0; i < last; ++i) {
      if (number[i] != '.' && number[i] != ',') out.push_back(number[i]);
    }
    out.push_back('.');
    out.append(number.substr(last + 1));
    return out;
  }
  for (char c : number) {
    if (c != '.' && c != ',') out.push_back(c);
  }
  return out;
}

std::optional<jobs::Compensation> parseMoneyRange(std::string_view text) {
  std::vector<int64_t> amounts;
  for (std::string_view match : amountPattern().FindAll(text)) {
    bool thousands = !match.empty() && (match.back() == 'k' || match.back() == 'K');
    size_t end = 0;
    // Cuts the match back to its digits and separators, leaving off white space and the "k".
    // Trailing punctuation is then removed, so "5," reads as "5".
    while (end < match.size() && ((match[end] >= '0' && match[end] <= '9') || match[end] == '.' ||
                                  match[end] == ',')) {
      ++end;
    }
    std::string_view number = match.substr(0, end);
    while (!number.empty() && (number.back() == '.' || number.back() == ',')) number.remove_suffix(1);
    std::string normal = normAmount(number);
    double value = 0;
    auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // The text must be consumed in full, and a value outside the range of double is skipped like
    // any other unreadable amount.
    if (ec != std::errc() || ptr != normal.data() + normal.size()) continue;
    if (thousands) value *= 1000;
    value = std::trunc(value);
    // Only amounts a whole number of units can hold; a run of digits too
    // long for that is no pay.
    if (!std::isfinite(value) || value >= 9.2e18) continue;
    // The bound just checked keeps this cast defined: int64_t ends near 9.22e18.
    amounts.push_back(static_cast<int64_t>(value));
  }
  if (amounts.empty() || amounts.front() == 0) return std::nullopt;

  jobs::Compensation pay;
  // Text order decides: "$50K - $70K" gives 50000 and 70000, a single amount fills both ends, and
  // amounts in between are ignored.
  pay.Min = amounts.front();
  pay.Max = amounts.back();
  // A written code outranks a symbol, so "$50 CAD" is CAD. Among symbols, table order decides, not
  // position in the text. With neither, Currency is left unset here.
  if (auto code = currencyCodePattern().Find(text)) {
    pay.Currency = std::string(*code);
  } else {
    for (const CurrencySymbol& s : kCurrencySymbols) {
      if (text.find(s.symbol) != std::string_view::npos) {
        pay.Currency = std::string(s.code);
        break;
      }
    }
  }
  return pay;
}

std::string normInterval(std::string_view text) {
  std::string lower = base::ToLower(text);
  auto has = [&](std::string_view w) { return lower.find(w) != std::string::npos; };
  // Words are found as substrings, so "Hourly" counts. The order settles texts naming several
  // intervals: hour, then month, then year.
  if (has("hour")) return "hour";
  if (has("month") || has("mensal")) return "month";
  // Both spellings are needed, since "annual" does not contain "anual".
  if (has("year") || has("annual") || has("anual")) return "year";
  return "";
}

std::string intervalFromText(std::string_view text, int64_t amount) {
  std::string named = normInterval(text);
  if (!named.empty()) return named;
  // With no interval named, 45 reads as hourly and 45000 as yearly; 0 and negative amounts also
  // give "year".
  return (amount >= 1 && amount <= 999) ? "hour" : "year";
}

std::string firstNonEmpty(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts) {
    std::string trimmed = base::TrimSpace(t);
    if (!trimmed.empty()) return trimmed;
  }
  return "";
}

std::string joinPlace(std::initializer_list<std::string_view> parts) {
  std::vector<std::string> taken;
  for (std::string_view p : parts) {
    std::string part = base::TrimSpace(p);
    if (part.empty()) continue;
    // Compares with the last part taken only: "New York", "new york", "US" gives "New York, US",
    // while a repeat further back stays.
    if (!taken.empty() && base::EqualFold(taken.back(), part)) continue;
    taken.push_back(std::move(part));
  }
  return base::Join(taken, ", ");
}

std::string normHost(std::string_view host) {
  std::string h = base::ToLower(host);
  // Removes the root dot of a fully qualified name, so "Example.com." and "example.com" compare
  // equal.
  if (!h.empty() && h.back() == '.') h.pop_back();
  return h;
}

}  // namespace kestrova::ats
