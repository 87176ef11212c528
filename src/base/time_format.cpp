// Text forms of times. Each Go layout the program uses is translated once
// into a fixed list of pieces below; layouts are never read at run time.
// Parsing follows Go's time.Parse piece by piece, so what it accepts and the
// error texts it gives are Go's.
#include <optional>
#include <span>

#include "base/time.h"
#include "base/time_internal.h"

namespace kestrova::base {

namespace time_internal {

void AppendInt(std::string* b, int64_t x, int width) {
  uint64_t u = static_cast<uint64_t>(x);
  if (x < 0) {
    *b += '-';
    // Negating in unsigned arithmetic keeps the lowest int64 legal: INT64_MIN becomes
    // 9223372036854775808, which no int64 can hold.
    u = 0 - u;
  }
  // Digits are laid down from the right end. A uint64 has at most 20 of them, so 24 bytes suffice.
  char buf[24];
  int w = sizeof(buf);
  while (u >= 10) {
    buf[--w] = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  // The last digit is written outside the loop, so 0 still yields "0".
  buf[--w] = static_cast<char>('0' + u);
  // The sign is not counted in the width: -5 at width 4 gives "-0005". A number wider than width
  // makes pad zero or negative and is written whole, as with year 10000.
  for (int pad = width - (static_cast<int>(sizeof(buf)) - w); pad > 0; --pad) *b += '0';
  b->append(buf + w, sizeof(buf) - w);
}

// nsec must lie in 0..999999999. Returning early for a trimmed zero also leaves out the dot, so
// whole seconds carry no fraction at all.
void AppendFraction(std::string* b, int32_t nsec, bool trim) {
  if (trim && nsec == 0) return;
  char digits[9];
  uint32_t v = static_cast<uint32_t>(nsec);
  // Filling all nine places from the right keeps leading zeros: 100 becomes "000000100", which
  // trims to ".0000001".
  for (int i = 8; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  int n = 9;
  if (trim) {
    while (n > 0 && digits[n - 1] == '0') --n;
  }
  *b += '.';
  b->append(digits, n);
}

void AppendOffset(std::string* b, int offset, bool colon) {
  // Division truncates toward zero before the sign is chosen, so -10800 gives -180 and "-03:00",
  // while -30 gives 0 and "+00:00".
  int zone = offset / 60;  // minutes; leftover seconds are not written
  if (zone < 0) {
    *b += '-';
    zone = -zone;
  } else {
    *b += '+';
  }
  AppendInt(b, zone / 60, 2);
  if (colon) *b += ':';
  AppendInt(b, zone % 60, 2);
}

std::string Quote(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  // The loop variable must be unsigned. With a signed char, bytes from 0x80 up would be negative,
  // miss the first test and index kHex wrongly when shifted.
  for (unsigned char c : s) {
    if (c >= 0x80 || c < ' ') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

}  // namespace time_internal

namespace ti = time_internal;

namespace {

// ---------------------------------------------------------------- layouts

enum class Piece { kLiteral, kYear, kMonth, kDay, kHour, kMinute, kSecond, kFrac9, kZone };

// For a literal, text is what the input must match. For other pieces it serves error messages. The
// views point at string literals, so they stay valid for the whole run.
struct Elem {
  Piece piece;
  std::string_view text;  // as written in the Go layout
};

constexpr std::string_view kRFC3339NanoLayout = "2006-01-02T15:04:05.999999999Z07:00";
// Parsing walks this table, while the layout string above goes into error texts. A change to one
// has to be made in the other.
constexpr Elem kRFC3339Nano[] = {
    {Piece::kYear, "2006"},   {Piece::kLiteral, "-"}, {Piece::kMonth, "01"},
    {Piece::kLiteral, "-"},   {Piece::kDay, "02"},    {Piece::kLiteral, "T"},
    {Piece::kHour, "15"},     {Piece::kLiteral, ":"}, {Piece::kMinute, "04"},
    {Piece::kLiteral, ":"},   {Piece::kSecond, "05"}, {Piece::kFrac9, ".999999999"},
    {Piece::kZone, "Z07:00"},
};

constexpr std::string_view kRFC3339Layout = "2006-01-02T15:04:05Z07:00";
constexpr Elem kRFC3339[] = {
    {Piece::kYear, "2006"}, {Piece::kLiteral, "-"}, {Piece::kMonth, "01"},
    {Piece::kLiteral, "-"}, {Piece::kDay, "02"},    {Piece::kLiteral, "T"},
    {Piece::kHour, "15"},   {Piece::kLiteral, ":"}, {Piece::kMinute, "04"},
    {Piece::kLiteral, ":"}, {Piece::kSecond, "05"}, {Piece::kZone, "Z07:00"},
};

constexpr std::string_view kDateLayout = "2006-01-02";
constexpr Elem kDate[] = {
    {Piece::kYear, "2006"}, {Piece::kLiteral, "-"}, {Piece::kMonth, "01"},
    {Piece::kLiteral, "-"}, {Piece::kDay, "02"},
};

constexpr std::string_view kDateMDYLayout = "01/02/2006";
constexpr Elem kDateMDY[] = {
    {Piece::kMonth, "01"},  {Piece::kLiteral, "/"}, {Piece::kDay, "02"},
    {Piece::kLiteral, "/"}, {Piece::kYear, "2006"},
};

// ---------------------------------------------------------------- parsing

bool digitAt(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Go's getnum: one or two digits; exactly two when fixed.
bool GetNum(std::string_view* s, bool fixed, int* out) {
  // On failure neither the input view nor *out is touched. ParseWith relies on that: an hour that
  // fails to read stays 0 and cannot trip the range test.
  if (!digitAt(*s, 0)) return false;
  if (!digitAt(*s, 1)) {
    if (fixed) return false;
    *out = (*s)[0] - '0';
    s->remove_prefix(1);
    return true;
  }
  *out = ((*s)[0] - '0') * 10 + ((*s)[1] - '0');
  s->remove_prefix(2);
  return true;
}

// Go's parseNanoseconds over value[0..nbytes): a separator then digits
// (already checked), at most nine of which count.
int ParseNanoseconds(std::string_view value, size_t nbytes) {
  // The count includes the separator, so 10 means nine digits. Further digits are cut, not
  // rounded.
  if (nbytes > 10) nbytes = 10;
  int64_t ns = 0;
  for (size_t i = 1; i < nbytes; ++i) ns = ns * 10 + (value[i] - '0');
  // Scales short fractions to nanoseconds: ".5" has nbytes 2, so 5 is multiplied by ten eight
  // times to give 500000000.
  for (size_t i = nbytes; i < 10; ++i) ns *= 10;
  return static_cast<int>(ns);
}

bool CommaOrPeriod(char c) { return c == '.' || c == ','; }

// An empty message selects the long "cannot parse" form. Otherwise message follows the quoted
// value directly, so callers start it with ": ".
Error MakeParseError(std::string_view layout, std::string_view value, std::string_view layout_elem,
                     std::string_view value_elem, std::string message) {
  std::string text = "parsing time " + ti::Quote(value);
  if (message.empty()) {
    text += " as " + ti::Quote(layout) + ": cannot parse " + ti::Quote(value_elem) + " as " +
            ti::Quote(layout_elem);
  } else {
    text += message;
  }
  // The text must be complete before this point, because message is moved into the detail here.
  TimeParseError detail{std::string(layout), std::string(value), std::string(layout_elem),
                        std::string(value_elem), std::move(message)};
  return Error::Typed(std::move(detail), std::move(text));
}

// Consumes value from the front, one layout piece at a time, and stops at the first failure.
// default_loc applies when the input carried no zone.
Result<Time> ParseWith(std::span<const Elem> layout, std::string_view layout_text,
                       std::string_view input, const Location& default_loc) {
  std::string_view value = input;
  int64_t year = 0;
  // -1 marks a month or day that was not read; the clock fields simply default to zero.
  int month = -1, day = -1, hour = 0, min = 0, sec = 0, nsec = 0;
  bool utc = false;
  std::optional<int> zone_offset;

  for (size_t i = 0; i < layout.size(); ++i) {
    const Elem& e = layout[i];
    if (e.piece == Piece::kLiteral) {
      std::string_view lit = e.text;
      while (!lit.empty()) {
        if (value.empty() || value[0] != lit[0]) {
          return Fail(MakeParseError(layout_text, input, e.text, value, ""));
        }
        lit.remove_prefix(1);
        value.remove_prefix(1);
      }
      continue;
    }
    // Pieces may consume input before they turn out bad, so the starting point is kept for the
    // error to quote.
    const std::string_view hold = value;
    bool bad = false;
    const char* range = nullptr;
    switch (e.piece) {
      case Piece::kLiteral:
        break;
      case Piece::kYear:
        if (value.size() < 4 || !digitAt(value, 0) || !digitAt(value, 1) || !digitAt(value, 2) ||
            !digitAt(value, 3)) {
          bad = true;
          break;
        }
        year = (value[0] - '0') * 1000 + (value[1] - '0') * 100 + (value[2] - '0') * 10 +
               (value[3] - '0');
        value.remove_prefix(4);
        break;
      case Piece::kMonth:
        bad = !GetNum(&value, true, &month);
        // Month starts at -1, so without the !bad test an unreadable month would be reported as
        // out of range.
        if (!bad && (month <= 0 || month > 12)) range = "month";
        break;
      case Piece::kDay:
        // Any two digits; checked against the month once everything is read.
        bad = !GetNum(&value, true, &day);
        break;
      case Piece::kHour:
        bad = !GetNum(&value, false, &hour);
        if (hour >= 24) range = "hour";
        break;
      case Piece::kMinute:
        bad = !GetNum(&value, true, &min);
        if (min >= 60) range = "minute";
        break;
      case Piece::kSecond: {
        bad = !GetNum(&value, true, &sec);
        if (bad) break;
        if (sec >= 60) {
          range = "second";
          break;
        }
        // A fraction in the input where the layout has none is still read.
        bool layout_has_frac = i + 1 < layout.size() && layout[i + 1].piece == Piece::kFrac9;
        // When the next piece is a fraction, that piece reads it. Otherwise "05.25Z" is handled
        // here and sets nsec to 250000000. A separator without a digit stays in the input for the
        // next piece to refuse.
        if (!layout_has_frac && value.size() >= 2 && CommaOrPeriod(value[0]) && digitAt(value, 1)) {
          size_t n = 2;
          while (digitAt(value, n)) ++n;
          nsec = ParseNanoseconds(value, n);
          value.remove_prefix(n);
        }
        break;
      }
      case Piece::kFrac9: {
        // The fraction is optional: leaving with neither bad nor range set keeps nsec at 0 and the
        // input unchanged.
        if (value.size() < 2 || !CommaOrPeriod(value[0]) || !digitAt(value, 1)) break;  // none
        // Any number of digits, as the seconds piece would take.
        size_t n = 1;
        while (digitAt(value, n)) ++n;
        nsec = ParseNanoseconds(value, n);
        value.remove_prefix(n);
        break;
      }
      case Piece::kZone: {
        if (!value.empty() && value[0] == 'Z') {
          value.remove_prefix(1);
          utc = true;
          break;
        }
        // A numeric zone takes six characters with the colon at index 3, so "+0300" is refused.
        if (value.size() < 6 || value[3] != ':') {
          bad = true;
          break;
        }
        // Both views look into the caller's text, so they survive value being advanced below.
        std::string_view hh = value.substr(1, 2), mm = value.substr(4, 2);
        char sign = value[0];
        value.remove_prefix(6);
        int hr = 0, mi = 0;
        bad = !GetNum(&hh, true, &hr) || !GetNum(&mm, true, &mi);
        // Offsets of 24 hours or 60 minutes are written by some; Go allows them.
        if (hr > 24) range = "time zone offset hour";
        if (mi > 60) range = "time zone offset minute";
        // Seconds east of UTC: "-03:30" gives (3 * 60 + 30) * 60 = 12600, then -12600.
        int offset = (hr * 60 + mi) * 60;
        if (sign == '-') {
          offset = -offset;
        } else if (sign != '+') {
          bad = true;
        }
        zone_offset = offset;
        break;
      }
    }
    // Range is tested before bad, so it wins when both are set. Its error records what is left
    // after the piece, whereas a plain failure quotes the piece from its start.
    if (range != nullptr) {
      return Fail(MakeParseError(layout_text, input, e.text, value,
                                 std::string(": ") + range + " out of range"));
    }
    if (bad) return Fail(MakeParseError(layout_text, input, e.text, hold, ""));
  }
  if (!value.empty()) {
    return Fail(MakeParseError(layout_text, input, "", value, ": extra text: " + ti::Quote(value)));
  }
  if (month < 0) month = 1;
  if (day < 0) day = 1;
  // DaysIn indexes a table by month, which the month piece has held to 1..12. The check must come
  // before Date, which would turn 30 February into a day in March instead of failing.
  if (day < 1 || day > ti::DaysIn(month, year)) {
    return Fail(MakeParseError(layout_text, input, "", value, ": day out of range"));
  }
  if (utc) return Date(year, month, day, hour, min, sec, nsec, Location::UTC());
  if (zone_offset.has_value()) {
    // The fields are first taken as if they were UTC, then the offset is subtracted: 07:00 at
    // -10800 becomes 10:00 UTC. The result keeps a nameless fixed zone, so it prints with the
    // offset it was read with.
    Time t = Date(year, month, day, hour, min, sec, nsec, Location::UTC());
    return Time::FromInternal(t.InternalSeconds() - *zone_offset, t.Nanosecond(),
                              Location::Fixed("", *zone_offset));
  }
  return Date(year, month, day, hour, min, sec, nsec, default_loc);
}

// ---------------------------------------------------------------- formatting

struct Wall {
  ti::CivilDate date;
  int hour, minute, second;
  int offset;
};

// Splits an instant into calendar and clock fields, in UTC or in the time's own zone.
Wall WallOf(const Time& t, bool utc) {
  int offset = utc ? 0 : t.Zone().offset;
  // Adding the offset near the int64 limits would overflow, so the sum is held at the limit.
  int64_t local = ti::AddSat(t.InternalSeconds(), offset);
  // Floor division keeps the second of the day in 0..86399 before year 1 too: local -1 is day -1
  // at 23:59:59, not a negative clock time.
  int64_t days = ti::FloorDiv(local, ti::kSecondsPerDay);
  int64_t sod = ti::FloorMod(local, ti::kSecondsPerDay);
  return Wall{ti::CivilFromDays(days), static_cast<int>(sod / 3600),
              static_cast<int>(sod / 60 % 60), static_cast<int>(sod % 60), offset};
}

void AppendDate(std::string* b, const ti::CivilDate& d) {
  ti::AppendInt(b, d.year, 4);
  *b += '-';
  ti::AppendInt(b, d.month, 2);
  *b += '-';
  ti::AppendInt(b, d.day, 2);
}

void AppendClock(std::string* b, const Wall& w) {
  ti::AppendInt(b, w.hour, 2);
  *b += ':';
  ti::AppendInt(b, w.minute, 2);
  *b += ':';
  ti::AppendInt(b, w.second, 2);
}

std::string FormatRFC3339With(const Time& t, bool nano) {
  Wall w = WallOf(t, false);
  std::string b;
  // The longest form with a four-digit year is 35 characters: 19 for date and clock, 10 for the
  // fraction, 6 for the offset.
  b.reserve(36);
  AppendDate(&b, w.date);
  b += 'T';
  AppendClock(&b, w);
  if (nano) ti::AppendFraction(&b, t.Nanosecond(), /*trim=*/true);
  // The offset decides, not the zone's name, so a zone called anything at offset 0 prints "Z".
  if (w.offset == 0) {
    b += 'Z';
  } else {
    ti::AppendOffset(&b, w.offset, /*colon=*/true);
  }
  return b;
}

}  // namespace

std::string FormatRFC3339Nano(const Time& t) { return FormatRFC3339With(t, true); }
std::string FormatRFC3339(const Time& t) { return FormatRFC3339With(t, false); }

Result<Time> ParseRFC3339(std::string_view text) {
  // The zone piece is mandatory and sets either UTC or an offset, so the default location passed
  // here does not affect a successful parse.
  return ParseWith(kRFC3339Nano, kRFC3339NanoLayout, text, Location::UTC());
}

// Returns the bare text without JSON quotes. The year is checked in the time's own zone, as that
// is the year that gets written.
Result<std::string> MarshalTimeJSON(const Time& t) {
  Wall w = WallOf(t, false);
  if (w.date.year < 0 || w.date.year > 9999) {
    return Fail(Error::New("Time.MarshalJSON: year outside of range [0,9999]"));
  }
  int zone = w.offset / 60;
  if (zone < 0) zone = -zone;
  // The offset is compared in whole minutes without its sign: 86400 seconds is 1440 minutes, hence
  // hour 24, and is refused.
  if (zone / 60 >= 24) {
    return Fail(Error::New("Time.MarshalJSON: timezone hour outside of range [0,23]"));
  }
  return FormatRFC3339Nano(t);
}

// Takes the text without its JSON quotes. Fractions are still accepted, through the seconds piece;
// the layout without a fraction shows in error texts.
Result<Time> UnmarshalTimeJSON(std::string_view text) {
  return ParseWith(kRFC3339, kRFC3339Layout, text, Location::UTC());
}

// Fixed width makes text order equal time order for years 0 to 9999: each result has 30
// characters, as the nine fraction digits are kept even when zero.
std::string FormatFixedUTC(const Time& t) {
  Wall w = WallOf(t, true);
  std::string b;
  b.reserve(30);
  AppendDate(&b, w.date);
  b += 'T';
  AppendClock(&b, w);
  ti::AppendFraction(&b, t.Nanosecond(), /*trim=*/false);
  b += 'Z';
  return b;
}

// The date is the one in the time's own zone, so the same instant can give different dates.
std::string FormatDate(const Time& t) {
  std::string b;
  AppendDate(&b, WallOf(t, false).date);
  return b;
}

// The result is midnight in loc, since the layout has neither clock nor zone.
Result<Time> ParseDate(std::string_view text, const Location& loc) {
  return ParseWith(kDate, kDateLayout, text, loc);
}

std::string FormatDateMDY(const Time& t) {
  ti::CivilDate d = WallOf(t, false).date;
  std::string b;
  ti::AppendInt(&b, d.month, 2);
  b += '/';
  ti::AppendInt(&b, d.day, 2);
  b += '/';
  ti::AppendInt(&b, d.year, 4);
  return b;
}

// Month comes first, so "13/05/2024" fails on the month rather than being read as 13 May.
Result<Time> ParseDateMDY(std::string_view text, const Location& loc) {
  return ParseWith(kDateMDY, kDateMDYLayout, text, loc);
}

}  // namespace kestrova::base
