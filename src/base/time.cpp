/*
 * Implements duration arithmetic and text, zone lookup, conversion between instants and calendar
 * fields, and the clocks. A Time is seconds since year 1 in UTC, nanoseconds in [0, 1e9) and a
 * Location; Civil() adds the zone offset and splits the sum into fields, and Date() goes back from
 * fields to an instant. Unix(), Now() and zone lookups work in Unix seconds, so kUnixToInternal is
 * applied at each crossing. Time::Add saturates at the ends of its range, while Duration's
 * operators wrap. FakeClock guards its time with a mutex.
 */
#include "base/time.h"

#include <time.h>

#include <ostream>

#include "base/time_internal.h"

namespace kestrova::base {

namespace ti = time_internal;

// ---------------------------------------------------------------- Duration

double Duration::Seconds() const {
  // Whole seconds are split off first because a double holds 53 bits, and converting a large count
  // at once could lose its low digits. Both parts carry the sign: -1500000000 gives -1 and -0.5.
  int64_t sec = ns_ / 1000000000;
  int64_t nsec = ns_ % 1000000000;
  return static_cast<double>(sec) + static_cast<double>(nsec) / 1e9;
}

double Duration::Minutes() const {
  // Same split as in Seconds(): 90 seconds give 1 whole minute and 30e9 ns, so 1 + 0.5.
  int64_t min = ns_ / Minute.ns_;
  int64_t rest = ns_ % Minute.ns_;
  return static_cast<double>(min) + static_cast<double>(rest) / (60 * 1e9);
}

double Duration::Hours() const {
  int64_t hour = ns_ / Hour.ns_;
  int64_t rest = ns_ % Hour.ns_;
  return static_cast<double>(hour) + static_cast<double>(rest) / (60 * 60 * 1e9);
}

namespace {

// Writes the fraction of v / 10^prec (".12345") ending at *w, trailing zeros
// and the point left out when they would print nothing; returns v / 10^prec.
uint64_t FmtFrac(char* buf, int* w, uint64_t v, int prec) {
  // Set at the first non-zero digit from the right, so trailing zeros are dropped but inner ones
  // kept. With v 1500 and prec 3, two zeros are skipped, "5" and the point are written, and 1 is
  // returned.
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    uint64_t digit = v % 10;
    print = print || digit != 0;
    if (print) buf[--*w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--*w] = '.';
  return v;
}

// Writes backwards from *w like FmtFrac, so callers emit the text from right to left. Zero needs
// its own branch because the loop would write nothing.
void FmtInt(char* buf, int* w, uint64_t v) {
  if (v == 0) {
    buf[--*w] = '0';
    return;
  }
  while (v > 0) {
    buf[--*w] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

}  // namespace

std::string Duration::String() const {
  // The longest text, for Min(), is "-2562047h47m16.854775808s" with 25 characters, so 32 are
  // enough.
  char buf[32];
  int w = sizeof(buf);
  uint64_t u = static_cast<uint64_t>(ns_);
  bool neg = ns_ < 0;
  // Negating as unsigned also gives the right magnitude for INT64_MIN, which has no positive
  // int64_t counterpart.
  if (neg) u = 0 - u;

  if (u < static_cast<uint64_t>(Second.ns_)) {
    // Below a second: the largest of ns, µs, ms that fits, with a fraction.
    int prec = 0;
    buf[--w] = 's';
    // Returns before a prefix is chosen; otherwise zero would read "0ns".
    if (u == 0) return "0s";
    if (u < 1000) {
      prec = 0;
      buf[--w] = 'n';
    } else if (u < 1000000) {
      // prec is the number of decimal places between a nanosecond and the unit: 1500 ns prints as
      // 1.5µs.
      prec = 3;
      // The two bytes are stored last one first because the buffer fills backwards.
      buf[--w] = '\xB5';  // U+00B5 MICRO SIGN is C2 B5 in UTF-8
      buf[--w] = '\xC2';
    } else {
      prec = 6;
      buf[--w] = 'm';
    }
    u = FmtFrac(buf, &w, u, prec);
    FmtInt(buf, &w, u);
  } else {
    buf[--w] = 's';
    // For 90.5 s this writes ".5" and leaves 90, which becomes 30 seconds and 1 minute, "1m30.5s".
    // Zero seconds are still written, so two minutes read "2m0s".
    u = FmtFrac(buf, &w, u, 9);
    FmtInt(buf, &w, u % 60);  // whole seconds
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      FmtInt(buf, &w, u % 60);
      u /= 60;
      // Hours are the largest unit: days are not all the same length.
      if (u > 0) {
        buf[--w] = 'h';
        FmtInt(buf, &w, u);
      }
    }
  }
  if (neg) buf[--w] = '-';
  return std::string(buf + w, sizeof(buf) - w);
}

Duration Duration::Truncate(Duration m) const {
  // The remainder has the sign of the duration, so subtracting it moves toward zero: -1.7s
  // truncated to 1s is -1s.
  if (m.ns_ <= 0) return *this;
  return *this - *this % m;
}

namespace {
// Doubling x can pass INT64_MAX, so the sum is unsigned; x and y must not be negative. An exact
// half answers false, which sends ties to the farther multiple in both Round methods.
bool LessThanHalf(int64_t x, int64_t y) {
  return static_cast<uint64_t>(x) + static_cast<uint64_t>(x) < static_cast<uint64_t>(y);
}
}  // namespace

Duration Duration::Round(Duration m) const {
  if (m.ns_ <= 0) return *this;
  int64_t r = (*this % m).ns_;
  if (ns_ < 0) {
    // The remainder of a negative duration is zero or negative, so the flip makes r a distance in
    // [0, m).
    r = -r;
    if (LessThanHalf(r, m.ns_)) return *this + Duration(r);
    // Steps away from zero: -1.5s with m 1s has r 0.5s, not below half, so d1 is -2s. If the true
    // result does not fit, it wraps and is no longer below *this, and Min() is returned.
    Duration d1 = *this - m + Duration(r);
    if (d1 < *this) return d1;
    return Min();
  }
  if (LessThanHalf(r, m.ns_)) return *this - Duration(r);
  Duration d1 = *this + m - Duration(r);
  // The intermediate sum may wrap and come back, so only the final value is compared. Since m is
  // larger than r, a d1 that is not above *this means overflow.
  if (d1 > *this) return d1;
  return Max();
}

Duration Duration::Abs() const {
  if (ns_ >= 0) return *this;
  // -INT64_MIN does not fit in int64_t and negating it would be undefined.
  if (ns_ == INT64_MIN) return Max();
  return Duration(-ns_);
}

std::ostream& operator<<(std::ostream& os, Duration d) { return os << d.String(); }

namespace {

// Go's leadingInt: the leading [0-9]* as a number; false on overflow.
bool LeadingInt(std::string_view* s, uint64_t* x) {
  *x = 0;
  size_t i = 0;
  for (; i < s->size(); ++i) {
    char c = (*s)[i];
    if (c < '0' || c > '9') break;
    // Checked before multiplying so the product cannot wrap. The check after it still lets exactly
    // 2^63 through, the magnitude of the most negative duration.
    if (*x > (uint64_t{1} << 63) / 10) return false;
    *x = *x * 10 + static_cast<uint64_t>(c - '0');
    if (*x > (uint64_t{1} << 63)) return false;
  }
  s->remove_prefix(i);
  return true;
}

// Go's leadingFraction: stops gaining precision instead of overflowing.
void LeadingFraction(std::string_view* s, uint64_t* x, double* scale) {
  *x = 0;
  *scale = 1;
  bool overflow = false;
  size_t i = 0;
  for (; i < s->size(); ++i) {
    char c = (*s)[i];
    if (c < '0' || c > '9') break;
    // Further digits are still consumed, so that the unit comes next, but they no longer change x
    // or scale.
    if (overflow) continue;
    if (*x > ((uint64_t{1} << 63) - 1) / 10) {
      overflow = true;
      continue;
    }
    uint64_t y = *x * 10 + static_cast<uint64_t>(c - '0');
    if (y > (uint64_t{1} << 63)) {
      overflow = true;
      continue;
    }
    *x = y;
    *scale *= 10;
  }
  s->remove_prefix(i);
}

// Returns 0 for an unknown unit. Both spellings of micro are accepted, the micro sign U+00B5 and
// the Greek mu U+03BC.
uint64_t UnitNanos(std::string_view u) {
  if (u == "ns") return 1;
  if (u == "us" || u == "\xC2\xB5s" || u == "\xCE\xBCs") return 1000;
  if (u == "ms") return 1000000;
  if (u == "s") return 1000000000;
  if (u == "m") return 60ULL * 1000000000;
  if (u == "h") return 3600ULL * 1000000000;
  return 0;
}

}  // namespace

Result<Duration> ParseDuration(std::string_view text) {
  // s shrinks during parsing, so the whole input is kept for the error texts.
  const std::string_view orig = text;
  auto invalid = [&] { return Fail(Error::New("time: invalid duration " + ti::Quote(orig))); };
  std::string_view s = text;
  uint64_t d = 0;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one number accepted without a unit, with or without a sign.
  if (s == "0") return Duration(0);
  if (s.empty()) return invalid();
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  while (!s.empty()) {
    if (!(s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) return invalid();
    size_t before = s.size();
    uint64_t v = 0;
    if (!LeadingInt(&s, &v)) return invalid();
    // Digits are detected by the change in length, since a value of 0 could also mean that none
    // were read. One side of the point is enough: "1.s" and ".5s" both pass.
    bool pre = before != s.size();
    uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      size_t at = s.size();
      LeadingFraction(&s, &f, &scale);
      post = at != s.size();
    }
    if (!pre && !post) return invalid();  // no digits, as in ".s"
    size_t i = 0;
    // The unit runs up to the next digit or point, so "1h30m" yields "h" first, and a space
    // becomes part of the unit and makes it unknown.
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c == '.' || (c >= '0' && c <= '9')) break;
    }
    if (i == 0) return Fail(Error::New("time: missing unit in duration " + ti::Quote(orig)));
    std::string_view u = s.substr(0, i);
    s.remove_prefix(i);
    uint64_t unit = UnitNanos(u);
    if (unit == 0) {
      return Fail(
          Error::New("time: unknown unit " + ti::Quote(u) + " in duration " + ti::Quote(orig)));
    }
    // Dividing the limit finds an overflow before v * unit can wrap.
    if (v > kLimit / unit) return invalid();
    v *= unit;
    // For "1.5h", f is 5 and scale is 10, so 5 * 360e9 is added to 3600e9, giving 5400e9 ns.
    if (f > 0) {
      // A double keeps fractions of an hour exact to the nanosecond.
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > kLimit) return invalid();
    }
    d += v;
    if (d > kLimit) return invalid();
  }
  // Handled before the tighter check below because a magnitude of 2^63 is valid with a minus sign:
  // it becomes INT64_MIN.
  if (neg) return Duration(static_cast<int64_t>(0 - d));
  if (d > kLimit - 1) return invalid();
  return Duration(static_cast<int64_t>(d));
}

// ---------------------------------------------------------------- Location

std::string_view MonthName(int month) {
  static constexpr std::string_view kNames[] = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
  // A bad number gives a marker text instead of reading past the table. The returned views point
  // to static storage and stay valid after the call.
  if (month < 1 || month > 12) return "%!Month(?)";
  return kNames[month - 1];
}

std::string_view WeekdayName(int weekday) {
  static constexpr std::string_view kNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
  if (weekday < 0 || weekday > 6) return "%!Weekday(?)";
  return kNames[weekday];
}

Location Location::Local() {
  Location l;
  l.kind_ = Kind::kLocal;
  return l;
}

Location Location::Fixed(std::string name, int offset_seconds) {
  Location l;
  l.kind_ = Kind::kFixed;
  l.offset_ = offset_seconds;
  l.name_ = std::move(name);
  return l;
}

std::string Location::String() const {
  switch (kind_) {
    case Kind::kUTC:
      return "UTC";
    case Kind::kLocal:
      return "Local";
    case Kind::kFixed:
      break;
  }
  return name_;
}

Zone Location::Lookup(int64_t unix_seconds) const {
  switch (kind_) {
    case Kind::kUTC:
      return Zone{"UTC", 0};
    case Kind::kFixed:
      return Zone{name_, offset_};
    case Kind::kLocal:
      break;
  }
  time_t tt = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  // The comparison catches a time_t too narrow for the value. localtime_r fills the caller's
  // struct, so threads do not share a result buffer.
  if (static_cast<int64_t>(tt) != unix_seconds || localtime_r(&tt, &tm) == nullptr) {
    return Zone{"UTC", 0};  // beyond what libc can read: fall back to UTC
  }
  // The name is copied into the Zone because tm_zone points to storage owned by libc, which a
  // later tzset() may change.
  return Zone{tm.tm_zone != nullptr ? tm.tm_zone : "", static_cast<int>(tm.tm_gmtoff)};
}

// ---------------------------------------------------------------- Time

struct Time::Fields {
  int64_t year;
  int month, day, hour, minute, second, weekday, yday;
};

// Lookup expects Unix seconds, so the epoch is shifted for that call only. The result still counts
// from year 1, moved by the offset so that it can be split as if it were UTC.
int64_t Time::LocalSeconds() const {
  return ti::AddSat(sec_, loc_.Lookup(ti::AddSat(sec_, -ti::kUnixToInternal)).offset);
}

Time::Fields Time::Civil() const {
  int64_t local = LocalSeconds();
  int64_t days = ti::FloorDiv(local, ti::kSecondsPerDay);
  // Floor division and modulo keep the second of the day non-negative before year 1, where plain /
  // and % would give negative clock fields.
  int64_t sod = ti::FloorMod(local, ti::kSecondsPerDay);
  ti::CivilDate c = ti::CivilFromDays(days);
  Fields f;
  f.year = c.year;
  f.month = c.month;
  f.day = c.day;
  f.hour = static_cast<int>(sod / 3600);
  f.minute = static_cast<int>(sod / 60 % 60);
  f.second = static_cast<int>(sod % 60);
  // 0001-01-01 was a Monday.
  f.weekday = static_cast<int>(ti::FloorMod(days + 1, 7));
  f.yday = static_cast<int>(days - ti::DaysFromCivil(c.year, 1, 1)) + 1;
  return f;
}

// Each getter repeats the whole conversion, zone lookup included, so a method that needs several
// fields should call Civil() once, as String() does.
int64_t Time::Year() const { return Civil().year; }
int Time::Month() const { return Civil().month; }
int Time::Day() const { return Civil().day; }
int Time::Hour() const { return Civil().hour; }
int Time::Minute() const { return Civil().minute; }
int Time::Second() const { return Civil().second; }
int Time::Weekday() const { return Civil().weekday; }
int Time::YearDay() const { return Civil().yday; }

base::Zone Time::Zone() const { return loc_.Lookup(ti::AddSat(sec_, -ti::kUnixToInternal)); }

// Nothing is checked here: nsec must already be in [0, 1e9). Comparison looks at the two fields
// separately, so a value out of range would order and compare wrongly.
Time Time::FromInternal(int64_t sec, int32_t nsec, base::Location loc) {
  Time t;
  t.sec_ = sec;
  t.nsec_ = nsec;
  t.loc_ = std::move(loc);
  return t;
}

int64_t Time::Unix() const { return ti::AddSat(sec_, -ti::kUnixToInternal); }

int64_t Time::UnixMilli() const {
  // Unsigned arithmetic makes extreme values wrap without undefined behaviour. nsec_ counts
  // forward before 1970 too: one millisecond before the epoch is -1 s plus 999 ms, so -1000 + 999
  // = -1.
  return static_cast<int64_t>(static_cast<uint64_t>(Unix()) * 1000 +
                              static_cast<uint64_t>(nsec_ / 1000000));
}

int64_t Time::UnixMicro() const {
  return static_cast<int64_t>(static_cast<uint64_t>(Unix()) * 1000000 +
                              static_cast<uint64_t>(nsec_ / 1000));
}

int64_t Time::UnixNano() const {
  return static_cast<int64_t>(static_cast<uint64_t>(Unix()) * 1000000000 +
                              static_cast<uint64_t>(nsec_));
}

Time Time::UTC() const { return FromInternal(sec_, nsec_, base::Location::UTC()); }
Time Time::Local() const { return FromInternal(sec_, nsec_, base::Location::Local()); }
Time Time::In(base::Location loc) const { return FromInternal(sec_, nsec_, std::move(loc)); }

Time Time::Add(Duration d) const {
  int64_t dsec = d.Nanoseconds() / 1000000000;
  // Both parts of d have its sign, so the sum lies between -1e9 and 2e9 and one carry or borrow is
  // enough. Adding -0.3s to 100000000 gives -200000000, which becomes 800000000 with a second
  // borrowed.
  int64_t nsec = nsec_ + d.Nanoseconds() % 1000000000;
  if (nsec >= 1000000000) {
    ++dsec;
    nsec -= 1000000000;
  } else if (nsec < 0) {
    --dsec;
    nsec += 1000000000;
  }
  Time t = *this;
  t.nsec_ = static_cast<int32_t>(nsec);
  if (__builtin_add_overflow(sec_, dsec, &t.sec_)) {
    t.sec_ = dsec > 0 ? INT64_MAX : -INT64_MAX;  // saturate, as Go does
  }
  return t;
}

Duration Time::Sub(const Time& u) const {
  // 128 bits hold any difference in seconds times 1e9, so the limits can be tested on the exact
  // result.
  __int128 d = (static_cast<__int128>(sec_) - u.sec_) * 1000000000 + (nsec_ - u.nsec_);
  if (d > INT64_MAX) return Duration::Max();
  if (d < INT64_MIN) return Duration::Min();
  return Duration(static_cast<int64_t>(d));
}

Time Time::AddDate(int64_t years, int64_t months, int64_t days) const {
  // Keeps the clock reading, not the elapsed time, so one day added across a daylight saving
  // change can span 23 or 25 hours.
  Fields f = Civil();
  return Date(f.year + years, f.month + months, f.day + days, f.hour, f.minute, f.second, nsec_,
              loc_);
}

int Time::Compare(const Time& u) const {
  auto c = *this <=> u;
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {
// The remainder of t (as nanoseconds since the zero time) modulo d, in [0, d).
int64_t RemSinceZero(int64_t sec, int32_t nsec, int64_t d) {
  // An int64_t of nanoseconds covers about 292 years, too few for a count from year 1.
  __int128 total = static_cast<__int128>(sec) * 1000000000 + nsec;
  __int128 r = total % d;
  // The remainder is negative before year 1. Adding d makes Truncate go to the earlier multiple
  // there as well.
  if (r < 0) r += d;
  return static_cast<int64_t>(r);
}
}  // namespace

Time Time::Truncate(Duration d) const {
  // Multiples are counted in UTC, not on the zone's clock, so truncating to 24 hours gives UTC
  // midnight. StartOfDay() finds the local one.
  if (d.Nanoseconds() <= 0) return *this;
  return Add(-Duration(RemSinceZero(sec_, nsec_, d.Nanoseconds())));
}

Time Time::Round(Duration d) const {
  if (d.Nanoseconds() <= 0) return *this;
  int64_t r = RemSinceZero(sec_, nsec_, d.Nanoseconds());
  if (LessThanHalf(r, d.Nanoseconds())) return Add(-Duration(r));
  // Ties land here and go up: with d one minute and r 30s, 30s are added.
  return Add(d - Duration(r));
}

Time Time::StartOfDay() const {
  int64_t day = ti::FloorDiv(LocalSeconds(), ti::kSecondsPerDay);
  int64_t wall_midnight = day * ti::kSecondsPerDay;  // internal seconds, as if UTC
  // UTC and fixed zones have one offset for all instants, so looking it up at the wrong instant
  // does no harm and a single subtraction is enough.
  if (!loc_.IsLocal()) {
    return FromInternal(
        ti::AddSat(wall_midnight,
                   -loc_.Lookup(ti::AddSat(wall_midnight, -ti::kUnixToInternal)).offset),
        0, loc_);
  }
  // A local zone may skip or repeat midnight: find the first instant whose
  // local date is this day. Offsets stay well inside ±30 hours.
  auto reached = [&](int64_t s) {
    int64_t local = ti::AddSat(s, loc_.Lookup(ti::AddSat(s, -ti::kUnixToInternal)).offset);
    // Using >= keeps the answer true for later days as well, so it turns from false to true once,
    // as the binary search needs.
    return ti::FloorDiv(local, ti::kSecondsPerDay) >= day;
  };
  int64_t lo = ti::AddSat(wall_midnight, -30 * 3600);  // not reached
  int64_t hi = ti::AddSat(wall_midnight, 30 * 3600);   // reached
  // lo stays not reached and hi stays reached until they are adjacent, so hi ends as the first
  // second of the day. The 60 hour span takes about 18 lookups.
  while (hi - lo > 1) {
    int64_t mid = lo + (hi - lo) / 2;
    (reached(mid) ? hi : lo) = mid;
  }
  return FromInternal(hi, 0, loc_);
}

std::string Time::String() const {
  base::Zone z = Zone();
  Fields f = Civil();
  std::string b;
  b.reserve(48);
  ti::AppendInt(&b, f.year, 4);
  b += '-';
  ti::AppendInt(&b, f.month, 2);
  b += '-';
  ti::AppendInt(&b, f.day, 2);
  b += ' ';
  ti::AppendInt(&b, f.hour, 2);
  b += ':';
  ti::AppendInt(&b, f.minute, 2);
  b += ':';
  ti::AppendInt(&b, f.second, 2);
  ti::AppendFraction(&b, nsec_, /*trim=*/true);
  b += ' ';
  ti::AppendOffset(&b, z.offset, /*colon=*/false);
  b += ' ';
  // A fixed zone may have no name; the offset is then printed a second time so the text keeps its
  // number of parts.
  if (!z.name.empty()) {
    b += z.name;
  } else {
    ti::AppendOffset(&b, z.offset, /*colon=*/false);
  }
  return b;
}

std::ostream& operator<<(std::ostream& os, const Time& t) { return os << t.String(); }

Time Now() {
  struct timespec ts {};
  // This is the wall clock, which can be set back, so Since() may return a negative duration for a
  // time taken earlier.
  clock_gettime(CLOCK_REALTIME, &ts);
  return Unix(ts.tv_sec, ts.tv_nsec);
}

Time Unix(int64_t sec, int64_t nsec) {
  if (nsec < 0 || nsec >= 1000000000) {
    // The division truncates toward zero, so a negative rest needs one more borrow: nsec -1 has n
    // 0, then becomes 999999999 with sec one lower.
    int64_t n = nsec / 1000000000;
    sec += n;
    nsec -= n * 1000000000;
    if (nsec < 0) {
      nsec += 1000000000;
      --sec;
    }
  }
  return Time::FromInternal(ti::AddSat(sec, ti::kUnixToInternal), static_cast<int32_t>(nsec),
                            Location::Local());
}

// Quotient and remainder are both negative before 1970: -1500 gives -1 s and -500000000 ns, which
// Unix() turns into -2 s and 500000000 ns.
Time UnixMilli(int64_t msec) { return Unix(msec / 1000, (msec % 1000) * 1000000); }
Time UnixMicro(int64_t usec) { return Unix(usec / 1000000, (usec % 1000000) * 1000); }

namespace {
// Go's norm: moves whole multiples of base from lo into hi so lo is in [0, base).
void Norm(int64_t* hi, int64_t* lo, int64_t base) {
  if (*lo < 0) {
    // Rounds the borrow up without overshooting: with base 60, both -1 and -60 borrow one, leaving
    // 59 and 0.
    int64_t n = (-*lo - 1) / base + 1;
    *hi -= n;
    *lo += n * base;
  }
  if (*lo >= base) {
    int64_t n = *lo / base;
    *hi += n;
    *lo -= n * base;
  }
}
}  // namespace

Time Date(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t min, int64_t sec,
          int64_t nsec, const Location& loc) {
  // Months count from 0 here so that they divide by 12: month 13 is m 12, which becomes m 0 of the
  // next year.
  int64_t m = month - 1;
  Norm(&year, &m, 12);
  // Smallest unit first, since each step may push a carry into the next one; in another order a
  // late carry would leave a field out of range.
  Norm(&sec, &nsec, 1000000000);
  Norm(&min, &sec, 60);
  Norm(&hour, &min, 60);
  Norm(&day, &hour, 24);
  // The day is added to the first of the month as a plain count, so day 0 or February 31 lands in
  // the neighbouring month without a table of month lengths.
  int64_t days = ti::DaysFromCivil(year, static_cast<int>(m) + 1, 1) + (day - 1);
  int64_t wall = days * ti::kSecondsPerDay + hour * 3600 + min * 60 + sec;  // as if UTC
  int64_t wall_unix = ti::AddSat(wall, -ti::kUnixToInternal);
  // The offset in effect at the wall clock read as UTC; if the instant that
  // offset gives falls under another offset, that one is right (Go's rule).
  int offset = loc.Lookup(wall_unix).offset;
  if (offset != 0) {
    // In a zone going from -18000 to -14400 at 07:00 UTC, a wall clock of 03:30 that day first
    // finds -18000. That puts the instant at 08:30 UTC, where -14400 holds, so the result is 07:30
    // UTC.
    int other = loc.Lookup(wall_unix - offset).offset;
    if (other != offset) offset = other;
  }
  return Time::FromInternal(wall - offset, static_cast<int32_t>(nsec), loc);
}

Duration Since(const Time& t) { return Now().Sub(t); }
Duration Until(const Time& t) { return t.Sub(Now()); }

// ---------------------------------------------------------------- clocks

namespace {
class RealClock final : public Clock {
 public:
  Time Now() const override { return base::Now(); }
};
}  // namespace

const Clock& SystemClock() {
  // Built once on first use, even with several threads, and kept until the program ends, so
  // callers may hold the reference.
  static const RealClock clock;
  return clock;
}

Time FakeClock::Now() const {
  std::lock_guard lock(mu_);
  // The copy is made while the lock is held, so a reader cannot see a half-written time.
  return now_;
}

void FakeClock::Set(Time t) {
  std::lock_guard lock(mu_);
  now_ = std::move(t);
}

void FakeClock::Advance(Duration d) {
  std::lock_guard lock(mu_);
  // Reading and writing under one lock means that advances from two threads both count. A negative
  // d moves the clock back.
  now_ = now_.Add(d);
}

}  // namespace kestrova::base
