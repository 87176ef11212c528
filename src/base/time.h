#pragma once
// Time and durations with Go's semantics.
//
// Duration is a signed count of nanoseconds (about ±292 years) whose String()
// prints exactly what Go prints ("1m30s", "2m0s", "1.5s", "250ms", "1µs",
// "0s", "2h0m0s"). Arithmetic wraps like Go's int64 (no undefined behaviour).
//
// Time is an instant with nanosecond precision over Go's whole range (year 1
// and far beyond; the zero Time is 0001-01-01T00:00:00Z, which a nanosecond
// std::chrono time point cannot hold) plus a Location that decides how the
// instant reads as a calendar date and clock: UTC, the process's local zone
// (read through libc, so daylight saving is right; set TZ and call tzset()
// before use to change it), or a fixed offset with a name.
//
// Equality and ordering (==, <, Compare, Equal, Before, After) compare the
// instant only: the same moment seen in two zones is equal. Compare Location()
// as well where the zone matters.
//
// Text forms are one function per layout the program uses; Go layouts are
// never interpreted at run time:
//   FormatRFC3339Nano  "2006-01-02T15:04:05.999999999Z07:00" (the JSON form)
//   FormatRFC3339      "2006-01-02T15:04:05Z07:00"
//   FormatFixedUTC     "2006-01-02T15:04:05.000000000Z" in UTC (stored times)
//   FormatDate         "2006-01-02",  FormatDateMDY  "01/02/2006"
// Parse errors carry Go's time.Parse texts, e.g.
//   parsing time "2024-13-01T00:00:00Z": month out of range
//
// Code that needs the current time takes a `const Clock&` so tests can pass a
// FakeClock; SystemClock() is the real one.
#include <chrono>
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/errors.h"

namespace kestrova::base {

// ---------------------------------------------------------------- Duration

class Duration {
 public:
  constexpr Duration() = default;
  // A count of nanoseconds.
  constexpr explicit Duration(int64_t ns) : ns_(ns) {}
  // From any integral std::chrono duration (converted to nanoseconds).
  template <typename Rep, typename Period>
  requires std::is_integral_v<Rep>
  constexpr Duration(std::chrono::duration<Rep, Period> d)  // NOLINT: implicit on purpose
      : ns_(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) {}

  constexpr std::chrono::nanoseconds ToChrono() const { return std::chrono::nanoseconds(ns_); }

  // Go's accessors: whole counts truncate toward zero, the floating ones do not.
  constexpr int64_t Nanoseconds() const { return ns_; }
  constexpr int64_t Microseconds() const { return ns_ / 1000; }
  constexpr int64_t Milliseconds() const { return ns_ / 1000000; }
  double Seconds() const;
  double Minutes() const;
  double Hours() const;

  // Go's Duration.String: "72h3m0.5s", "1.5s", "250ms", "1µs" (U+00B5), "0s".
  std::string String() const;

  // Go's Truncate/Round toward multiples of m (m <= 0 returns d unchanged;
  // Round saturates at the extremes). Abs saturates the minimum to the maximum.
  Duration Truncate(Duration m) const;
  Duration Round(Duration m) const;
  Duration Abs() const;

  static constexpr Duration Max() { return Duration(INT64_MAX); }
  static constexpr Duration Min() { return Duration(INT64_MIN); }

  // Arithmetic wraps on overflow, as Go's int64 does.
  friend constexpr Duration operator+(Duration a, Duration b) {
    return Duration(Wrap(U(a) + U(b)));
  }
  friend constexpr Duration operator-(Duration a, Duration b) {
    return Duration(Wrap(U(a) - U(b)));
  }
  friend constexpr Duration operator-(Duration a) { return Duration(Wrap(0 - U(a))); }
  friend constexpr Duration operator*(Duration a, int64_t n) {
    return Duration(Wrap(U(a) * static_cast<uint64_t>(n)));
  }
  friend constexpr Duration operator*(int64_t n, Duration a) { return a * n; }
  // Division by zero is the caller's fault, as in Go (where it panics).
  friend constexpr Duration operator/(Duration a, int64_t n) {
    return (a.ns_ == INT64_MIN && n == -1) ? a : Duration(a.ns_ / n);
  }
  friend constexpr int64_t operator/(Duration a, Duration b) {
    return (a.ns_ == INT64_MIN && b.ns_ == -1) ? a.ns_ : a.ns_ / b.ns_;
  }
  friend constexpr Duration operator%(Duration a, Duration b) {
    return b.ns_ == -1 ? Duration(0) : Duration(a.ns_ % b.ns_);
  }
  constexpr Duration& operator+=(Duration b) { return *this = *this + b; }
  constexpr Duration& operator-=(Duration b) { return *this = *this - b; }
  constexpr Duration& operator*=(int64_t n) { return *this = *this * n; }
  friend constexpr bool operator==(Duration, Duration) = default;
  friend constexpr auto operator<=>(Duration, Duration) = default;

 private:
  static constexpr uint64_t U(Duration d) { return static_cast<uint64_t>(d.ns_); }
  static constexpr int64_t Wrap(uint64_t u) { return static_cast<int64_t>(u); }
  int64_t ns_ = 0;
};

inline constexpr Duration Nanosecond = Duration(1);
inline constexpr Duration Microsecond = Duration(1000);
inline constexpr Duration Millisecond = Duration(1000000);
inline constexpr Duration Second = Duration(1000000000);
inline constexpr Duration Minute = Duration(60 * 1000000000LL);
inline constexpr Duration Hour = Duration(3600 * 1000000000LL);

// Go's time.ParseDuration: a signed sequence of decimal numbers with optional
// fraction and a unit each ("300ms", "-1.5h", "2h45m"); units "ns", "us"
// ("µs", "μs"), "ms", "s", "m", "h". Errors use Go's texts
// ("time: invalid duration \"x\"", "time: missing unit in duration \"1\"",
// "time: unknown unit \"d\" in duration \"1d\"").
Result<Duration> ParseDuration(std::string_view text);

std::ostream& operator<<(std::ostream& os, Duration d);

// ---------------------------------------------------------------- Location

// Month and weekday helpers. Months are 1..12; weekdays 0 (Sunday) .. 6.
std::string_view MonthName(int month);      // "January"; "%!Month(?)" out of range
std::string_view WeekdayName(int weekday);  // "Sunday"

// The zone in effect at one instant: its abbreviation and offset east of UTC.
struct Zone {
  std::string name;
  int offset = 0;  // seconds east of UTC
};

class Location {
 public:
  // UTC.
  Location() = default;
  static Location UTC() { return Location(); }
  // The process's local zone, looked up per instant through localtime_r, so
  // it follows daylight saving and the TZ in effect at the last tzset().
  static Location Local();
  // A zone that always has the given name and offset (Go's time.FixedZone).
  static Location Fixed(std::string name, int offset_seconds);

  bool IsUTC() const { return kind_ == Kind::kUTC; }
  bool IsLocal() const { return kind_ == Kind::kLocal; }
  // Go's Location.String(): "UTC", "Local", or the fixed zone's name.
  std::string String() const;
  // The zone in effect at the given Unix second.
  Zone Lookup(int64_t unix_seconds) const;

  friend bool operator==(const Location&, const Location&) = default;

 private:
  enum class Kind : uint8_t { kUTC, kLocal, kFixed };
  Kind kind_ = Kind::kUTC;
  int offset_ = 0;
  std::string name_;
};

inline Location FixedZone(std::string name, int offset_seconds) {
  return Location::Fixed(std::move(name), offset_seconds);
}

// ---------------------------------------------------------------- Time

class Time {
 public:
  // The zero time, 0001-01-01T00:00:00Z.
  Time() = default;

  bool IsZero() const { return sec_ == 0 && nsec_ == 0; }

  // Calendar fields in the time's own zone.
  int64_t Year() const;
  int Month() const;                        // 1..12
  int Day() const;                          // 1..31
  int Hour() const;                         // 0..23
  int Minute() const;                       // 0..59
  int Second() const;                       // 0..59
  int Nanosecond() const { return nsec_; }  // 0..999999999
  int Weekday() const;                      // 0 = Sunday
  int YearDay() const;                      // 1..366
  // The zone in effect at this instant in the time's location.
  base::Zone Zone() const;
  const base::Location& Location() const { return loc_; }

  // Seconds / milliseconds / microseconds / nanoseconds since 1970-01-01 UTC.
  // UnixNano wraps outside about 1678..2262, as Go's does.
  int64_t Unix() const;
  int64_t UnixMilli() const;
  int64_t UnixMicro() const;
  int64_t UnixNano() const;

  // The same instant read in another zone.
  Time UTC() const;
  Time Local() const;
  Time In(base::Location loc) const;

  // Adds d (saturating at the ends of the representable range).
  Time Add(Duration d) const;
  // t - u, saturating at Duration::Min()/Max() like Go.
  Duration Sub(const Time& u) const;
  // Go's AddDate: adds to the calendar fields and normalises through Date,
  // so 2024-01-31 plus one month is 2024-03-02.
  Time AddDate(int64_t years, int64_t months, int64_t days) const;

  bool Before(const Time& u) const { return *this < u; }
  bool After(const Time& u) const { return *this > u; }
  bool Equal(const Time& u) const { return *this == u; }
  int Compare(const Time& u) const;  // -1, 0, +1

  // Go's Truncate/Round: down (or to the nearest, halves up) to a multiple of
  // d since the zero time; d <= 0 returns the time unchanged. The zone is kept.
  Time Truncate(Duration d) const;
  Time Round(Duration d) const;

  // The first instant of this time's calendar day in its own zone. Normally
  // 00:00:00; on a day whose midnight a daylight-saving change skips, the
  // first clock time that exists (e.g. 01:00).
  Time StartOfDay() const;

  // Go's default format: "2006-01-02 15:04:05.999999999 -0700 MST".
  std::string String() const;

  // Instant comparison (the zone is ignored).
  friend bool operator==(const Time& a, const Time& b) {
    return a.sec_ == b.sec_ && a.nsec_ == b.nsec_;
  }
  friend std::strong_ordering operator<=>(const Time& a, const Time& b) {
    if (auto c = a.sec_ <=> b.sec_; c != 0) return c;
    return a.nsec_ <=> b.nsec_;
  }

  // Raw form: seconds since 0001-01-01T00:00:00 UTC and nanoseconds in
  // [0, 1e9). For codecs and tests; most code wants the functions below.
  static Time FromInternal(int64_t sec, int32_t nsec, base::Location loc);
  int64_t InternalSeconds() const { return sec_; }

 private:
  struct Fields;
  Fields Civil() const;          // calendar fields in loc_
  int64_t LocalSeconds() const;  // sec_ + zone offset

  int64_t sec_ = 0;   // seconds since 0001-01-01T00:00:00 UTC
  int32_t nsec_ = 0;  // [0, 1e9)
  base::Location loc_;
};

std::ostream& operator<<(std::ostream& os, const Time& t);

// The current time in the local zone (real clock).
Time Now();
// Go's time.Unix / UnixMilli / UnixMicro (nsec may be outside [0, 1e9)),
// in the local zone as Go does. Call .UTC() for a UTC reading.
Time Unix(int64_t sec, int64_t nsec);
Time UnixMilli(int64_t msec);
Time UnixMicro(int64_t usec);
// Go's time.Date: out-of-range fields normalise (month 13 is January of the
// next year, day 0 the last day of the previous month, hour 24 the next day).
// In a zone with daylight saving, a clock time that does not exist or exists
// twice resolves as Go resolves it.
Time Date(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t min, int64_t sec,
          int64_t nsec, const Location& loc);
// Now().Sub(t) and t.Sub(Now()) on the real clock.
Duration Since(const Time& t);
Duration Until(const Time& t);

// ---------------------------------------------------------------- text forms

// RFC 3339 with up to nine fraction digits, trailing zeros dropped and no
// fraction on a whole second; "Z" when the offset is 0, else "+hh:mm"; in the
// time's own zone. This is also Go's JSON form of a time.
std::string FormatRFC3339Nano(const Time& t);
// The same without any fraction.
std::string FormatRFC3339(const Time& t);
// What Go's time.Parse with the RFC 3339 layouts accepts: "2006-01-02T15:04:05"
// then an optional fraction ('.' or ',' and digits; more than nine are cut),
// then "Z" or ±hh:mm. Lower-case 't'/'z' are refused. "Z" gives a UTC time;
// an offset gives a fixed zone with that offset and no name (so the time
// formats back with the offset it was read with).
Result<Time> ParseRFC3339(std::string_view text);

// Go's JSON encoding of a time: FormatRFC3339Nano, but refused (with Go's
// "Time.MarshalJSON: year outside of range [0,9999]" / "Time.MarshalJSON:
// timezone hour outside of range [0,23]") when the text would not be valid
// RFC 3339. The result carries no quotes.
Result<std::string> MarshalTimeJSON(const Time& t);
// Go's JSON decoding of a time from the (already unquoted) string content;
// as ParseRFC3339, with errors naming the RFC3339 layout as Go's do.
Result<Time> UnmarshalTimeJSON(std::string_view text);

// The detail of a parse failure (Go's *time.ParseError), readable with
// As<TimeParseError>(err). The error's text is Go's ParseError text.
struct TimeParseError {
  std::string layout;       // the layout, e.g. "2006-01-02T15:04:05.999999999Z07:00"
  std::string value;        // the whole input
  std::string layout_elem;  // the layout piece that failed ("01", "Z07:00"), may be empty
  std::string value_elem;   // the input from where it failed
  std::string message;      // e.g. ": month out of range"; empty for "cannot parse"
};

// The store's fixed-width form: the time in UTC as
// "2006-01-02T15:04:05.000000000Z", always nine fraction digits (30
// characters for years 0..9999), so text order is time order.
std::string FormatFixedUTC(const Time& t);

// "2006-01-02" in the time's own zone, and its parse: midnight of that date
// in `loc` (Go's time.ParseInLocation).
std::string FormatDate(const Time& t);
Result<Time> ParseDate(std::string_view text, const Location& loc = Location::UTC());
// "01/02/2006" (month/day/year) in the time's own zone, and its parse.
std::string FormatDateMDY(const Time& t);
Result<Time> ParseDateMDY(std::string_view text, const Location& loc = Location::UTC());

// ---------------------------------------------------------------- clocks

// Where code that depends on the current time reads it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time Now() const = 0;
};

// The process-wide real clock (base::Now()).
const Clock& SystemClock();

// A clock that stands still until told otherwise. Thread-safe.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(Time start) : now_(std::move(start)) {}
  Time Now() const override;
  void Set(Time t);
  void Advance(Duration d);

 private:
  mutable std::mutex mu_;
  Time now_;
};

}  // namespace kestrova::base
