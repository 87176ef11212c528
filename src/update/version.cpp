/*
 * Turns version text into three numbers plus a list of pre-release identifiers, and puts two such
 * values in order. ParseVersion trims the text, cuts it into core and pre-release, and checks the
 * pieces with the helpers in the unnamed namespace. Compare looks at the numbers first and at the
 * identifiers only when the numbers tie. IsNewer chains the two and stops at the first text that
 * fails to parse.
 */
#include "update/version.h"

#include <charconv>
#include <optional>

#include "base/format.h"
#include "base/text.h"

namespace kestrova::update {

namespace {

// Keeps empty pieces: "1..3" gives three parts with an empty middle one, and an empty input gives
// one empty part, so callers must reject empties themselves. The parts are views into the caller's
// characters, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    size_t i = s.find(sep);
    if (i == std::string_view::npos) {
      parts.push_back(s);
      return parts;
    }
    parts.push_back(s.substr(0, i));
    s.remove_prefix(i + 1);
  }
}

// A core number: decimal digits only, no leading zero unless it is "0",
// fitting 64 bits (kept unsigned, as it is never negative).
std::optional<uint64_t> CoreNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s.size() > 1 && s.front() == '0') return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Only digits get this far, so a failure here means overflow, as with 18446744073709551616, one
  // past the largest value.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

bool IdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// A pre-release identifier that reads as a signed decimal integer fitting
// 64 bits.
std::optional<int64_t> NumericIdentifier(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view digits = s;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars takes a leading '-' but not '+'.
  std::string_view parse = s.front() == '+' ? s.substr(1) : s;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(parse.data(), parse.data() + parse.size(), v);
  if (ec != std::errc() || ptr != parse.data() + parse.size()) return std::nullopt;
  return v;
}

// Two numeric identifiers compare by value, so "10" beats "2" although it sorts lower as text. A
// numeric one ranks below a textual one, and two textual ones compare byte by byte.
int CompareIdentifiers(const std::string& a, const std::string& b) {
  auto na = NumericIdentifier(a);
  auto nb = NumericIdentifier(b);
  if (na && nb) return cmpInt(*na, *nb);
  if (na) return -1;
  if (nb) return 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareUnsigned(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

int cmpInt(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int Version::Compare(const Version& o) const {
  if (int c = CompareUnsigned(Major, o.Major)) return c;
  if (int c = CompareUnsigned(Minor, o.Minor)) return c;
  if (int c = CompareUnsigned(Patch, o.Patch)) return c;
  if (Pre.empty() && o.Pre.empty()) return 0;
  // An empty list needs its own answer before the loop, as the length comparison at the end would
  // rank it as the older one.
  if (Pre.empty()) return 1;
  if (o.Pre.empty()) return -1;
  const size_t n = std::min(Pre.size(), o.Pre.size());
  for (size_t i = 0; i < n; ++i) {
    if (int c = CompareIdentifiers(Pre[i], o.Pre[i])) return c;
  }
  // The shared identifiers are all equal here, so the longer list is newer: alpha.1 beats alpha.
  return CompareUnsigned(Pre.size(), o.Pre.size());
}

base::Result<Version> ParseVersion(std::string_view text) {
  // Every view below points into this string, so it must stay a named local. Errors quote text
  // instead, to keep the caller's spaces.
  const std::string trimmed = base::TrimSpace(text);
  std::string_view s = trimmed;
  if (s.starts_with('v')) s.remove_prefix(1);
  // The build part has to go before the search for '-', since it may hold one itself: "1.2.3+a-b"
  // has no pre-release.
  if (size_t plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  std::string_view core = s;
  // Stays unset when there is no dash, which tells "1.2.3" apart from "1.2.3-", where it is set
  // but empty.
  std::optional<std::string_view> pre;
  if (size_t dash = s.find('-'); dash != std::string_view::npos) {
    core = s.substr(0, dash);
    pre = s.substr(dash + 1);
  }

  Version v;
  std::vector<std::string_view> parts = Split(core, '.');
  if (parts.size() != 3) return base::Fail(base::Errorf("version %q is not x.y.z", text));
  uint64_t* fields[3] = {&v.Major, &v.Minor, &v.Patch};
  for (size_t i = 0; i < 3; ++i) {
    auto n = CoreNumber(parts[i]);
    if (!n) return base::Fail(base::Errorf("version %q is not x.y.z", text));
    *fields[i] = *n;
  }

  if (pre) {
    if (pre->empty()) return base::Fail(base::Errorf("version %q has an empty pre-release", text));
    for (std::string_view id : Split(*pre, '.')) {
      bool ok = !id.empty();
      for (char c : id) ok = ok && IdentifierChar(c);
      if (!ok) return base::Fail(base::Errorf("version %q has an invalid pre-release", text));
      v.Pre.emplace_back(id);
    }
  }
  return v;
}

base::Result<bool> IsNewer(std::string_view a, std::string_view b) {
  TRY_ASSIGN(Version va, ParseVersion(a));
  TRY_ASSIGN(Version vb, ParseVersion(b));
  return va.Compare(vb) > 0;
}

}  // namespace kestrova::update
