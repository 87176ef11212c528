// HTTP-date parsing, with the leniency of Go's time.Parse for these layouts:
// weekday and month names match without regard to ASCII case, the hour may
// have one digit, asctime's day may be space-padded, and the weekday is not
// checked against the date.
#include "platform/http/httpdate.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kestrova::http {

namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
// The position gives the month number, so the order must not change.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualASCIIFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Reads a date from left to right. Each step either matches and moves pos_ past its text, or
// returns false and leaves pos_ where it was, so a caller may try an optional part and carry on.
// pos_ never passes the end, and substr shortens near it, so input that is too short simply fails
// to match.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}

  bool Literal(std::string_view lit) {
    if (s_.substr(pos_, lit.size()) != lit) return false;
    pos_ += lit.size();
    return true;
  }
  // A short (three-letter) weekday name.
  bool ShortDay() {
    for (std::string_view d : kDays) {
      if (EqualASCIIFold(s_.substr(pos_, 3), d.substr(0, 3))) {
        pos_ += 3;
        return true;
      }
    }
    return false;
  }
  // No full day name begins another, so the order of the table does not affect the match.
  bool LongDay() {
    for (std::string_view d : kDays) {
      if (EqualASCIIFold(s_.substr(pos_, d.size()), d)) {
        pos_ += d.size();
        return true;
      }
    }
    return false;
  }
  bool Month(int& month) {
    for (size_t i = 0; i < kMonths.size(); ++i) {
      if (EqualASCIIFold(s_.substr(pos_, 3), kMonths[i])) {
        pos_ += 3;
        month = static_cast<int>(i) + 1;
        return true;
      }
    }
    return false;
  }
  // Exactly n digits.
  bool Fixed(size_t n, int& out) {
    // Checked first so that the loop cannot read past the end. out is written only once all n
    // digits have been read.
    if (pos_ + n > s_.size()) return false;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
      char c = s_[pos_ + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    pos_ += n;
    out = v;
    return true;
  }
  // One or two digits.
  bool Loose(int& out) {
    if (!Fixed(1, out)) return false;
    int second = 0;
    // The second digit is optional: "15" gives 1 * 10 + 5, while for "9:" the failed read leaves
    // the cursor on the colon and out at 9.
    if (Fixed(1, second)) out = out * 10 + second;
    return true;
  }
  // A zone abbreviation of three to five upper-case letters (read as UTC).
  bool Zone() {
    size_t n = 0;
    while (pos_ + n < s_.size() && s_[pos_ + n] >= 'A' && s_[pos_ + n] <= 'Z') ++n;
    // The whole run of capitals is counted before the test, so six letters fail rather than
    // matching their first five.
    if (n < 3 || n > 5) return false;
    pos_ += n;
    return true;
  }
  bool AtEnd() const { return pos_ == s_.size(); }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// month must be 1 to 12 because it indexes the table; Cursor::Month yields nothing else. The other
// fields are checked here: 29 February passes for 2000 but not for 1900, and a leap second, 60, is
// refused.
std::optional<base::Time> Build(int year, int month, int day, int hour, int min, int sec) {
  static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = kDaysIn[month - 1] + ((month == 2 && LeapYear(year)) ? 1 : 0);
  if (day < 1 || day > days || hour > 23 || min > 59 || sec > 59) return std::nullopt;
  return base::Date(year, month, day, hour, min, sec, 0, base::Location::UTC());
}

// "Mon, 02 Jan 2006 15:04:05 GMT"
std::optional<base::Time> IMFFixdate(std::string_view s) {
  Cursor c(s);
  int day = 0, month = 0, year = 0, hour = 0, min = 0, sec = 0;
  // The steps follow the layout from left to right, and || stops at the first that fails. AtEnd
  // rejects trailing text.
  if (!c.ShortDay() || !c.Literal(", ") || !c.Fixed(2, day) || !c.Literal(" ") || !c.Month(month) ||
      !c.Literal(" ") || !c.Fixed(4, year) || !c.Literal(" ") || !c.Loose(hour) ||
      !c.Literal(":") || !c.Fixed(2, min) || !c.Literal(":") || !c.Fixed(2, sec) ||
      !c.Literal(" GMT") || !c.AtEnd()) {
    return std::nullopt;
  }
  return Build(year, month, day, hour, min, sec);
}

// "Monday, 02-Jan-06 15:04:05 MST"
std::optional<base::Time> RFC850(std::string_view s) {
  Cursor c(s);
  int day = 0, month = 0, yy = 0, hour = 0, min = 0, sec = 0;
  if (!c.LongDay() || !c.Literal(", ") || !c.Fixed(2, day) || !c.Literal("-") || !c.Month(month) ||
      !c.Literal("-") || !c.Fixed(2, yy) || !c.Literal(" ") || !c.Loose(hour) || !c.Literal(":") ||
      !c.Fixed(2, min) || !c.Literal(":") || !c.Fixed(2, sec) || !c.Literal(" ") || !c.Zone() ||
      !c.AtEnd()) {
    return std::nullopt;
  }
  // Two-digit years as Go reads them: 69..99 are 1969..1999, the rest 20xx.
  int year = yy >= 69 ? 1900 + yy : 2000 + yy;
  return Build(year, month, day, hour, min, sec);
}

// "Mon Jan _2 15:04:05 2006"
std::optional<base::Time> Asctime(std::string_view s) {
  Cursor c(s);
  int day = 0, month = 0, year = 0, hour = 0, min = 0, sec = 0;
  if (!c.ShortDay() || !c.Literal(" ") || !c.Month(month) || !c.Literal(" ")) return std::nullopt;
  // The result is ignored on purpose. In "Nov  6" this takes the second space; in "Nov 16" it
  // fails without moving and Loose reads 16.
  c.Literal(" ");  // a space-padded day
  if (!c.Loose(day) || !c.Literal(" ") || !c.Loose(hour) || !c.Literal(":") || !c.Fixed(2, min) ||
      !c.Literal(":") || !c.Fixed(2, sec) || !c.Literal(" ") || !c.Fixed(4, year) || !c.AtEnd()) {
    return std::nullopt;
  }
  return Build(year, month, day, hour, min, sec);
}

}  // namespace

// At most one layout can match: a short day and a comma, a full day name and a comma, or a short
// day and a space. The order therefore does not change the result. Text that fits none, or names
// an impossible date, gives nullopt.
std::optional<base::Time> ParseHTTPDate(std::string_view text) {
  if (auto t = IMFFixdate(text)) return t;
  if (auto t = RFC850(text)) return t;
  return Asctime(text);
}

}  // namespace kestrova::http
