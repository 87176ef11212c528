#pragma once
// Calendar arithmetic and text pieces shared by time.cpp and time_format.cpp.
// Not part of the public API.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::base::time_internal {

inline constexpr int64_t kSecondsPerDay = 86400;
// Seconds from 0001-01-01T00:00:00Z to 1970-01-01T00:00:00Z.
inline constexpr int64_t kUnixToInternal = 719162LL * kSecondsPerDay;

constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
// a + b, held at the int64 limits instead of overflowing.
constexpr int64_t AddSat(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}
// The remainder with the sign of b (b > 0 here: in [0, b)).
constexpr int64_t FloorMod(int64_t a, int64_t b) {
  int64_t r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

struct CivilDate {
  int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

// Days from 0001-01-01 to the given proleptic Gregorian date (month 1..12;
// day may be outside the month). Howard Hinnant's days_from_civil.
constexpr int64_t DaysFromCivil(int64_t y, int m, int64_t d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 719162;
}

// The date `days` days after 0001-01-01.
constexpr CivilDate CivilFromDays(int64_t days) {
  const int64_t z = days - 719162 + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return CivilDate{yoe + era * 400 + (m <= 2), m, d};
}

constexpr bool IsLeap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

constexpr int DaysIn(int month, int64_t year) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeap(year)) return 29;
  return kDays[month - 1];
}

// Go's appendInt: optional '-', then the digits zero-padded to `width`.
void AppendInt(std::string* b, int64_t x, int width);
// ".123" with trailing zeros dropped (nothing for 0) when trim, else always
// nine digits ".000000000".
void AppendFraction(std::string* b, int32_t nsec, bool trim);
// "+hh:mm" / "-hhmm" from an offset in seconds (seconds dropped, as Go does).
void AppendOffset(std::string* b, int offset, bool colon);
// Go's time-package quoting: "..." with \" and \\ escaped and every byte
// outside printable ASCII as \xNN.
std::string Quote(std::string_view s);

}  // namespace kestrova::base::time_internal
