/*
 * Turns version text into numbers and identifier lists, orders the results, and tests them against
 * half-open ranges. ParseVersion is the gate: it cuts off the build part, then the prerelease,
 * then reads the three numbers, and sets the valid flag once they have all passed. The text and
 * JSON readers go through it, so comparison can rely on what it refuses, such as leading zeros in
 * numbers. Ranges use Compare both to check their own bounds and to decide membership.
 */
#include "adapters/semver.h"

#include "base/format.h"

namespace kestrova::adapters {
namespace {

using base::Errorf;
using base::Fail;

constexpr size_t kMaxVersionBytes = 256;
constexpr size_t kMaxIdentifiers = 32;
constexpr size_t kMaxIdentifierBytes = 64;

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Empty pieces are kept: "a..b" yields "a", "" and "b", and an empty input yields one empty piece,
// so callers must refuse them. The views point into the caller's text.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    size_t i = s.find(sep);
    out.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return out;
    s = s.substr(i + 1);
  }
}

base::Result<std::vector<std::string>> parseVersionIDs(std::string_view part, bool no_leading_zero) {
  if (part.empty()) return Fail(base::Error::New("an identifier is required"));
  auto ids = Split(part, '.');
  if (ids.size() > kMaxIdentifiers) {
    return Fail(Errorf("at most %d identifiers are allowed", static_cast<int64_t>(kMaxIdentifiers)));
  }
  std::vector<std::string> out;
  for (std::string_view id : ids) {
    if (id.empty() || id.size() > kMaxIdentifierBytes) {
      return Fail(Errorf("identifier length must be 1 to %d bytes", static_cast<int64_t>(kMaxIdentifierBytes)));
    }
    for (char c : id) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
      if (!ok) return Fail(Errorf("%q is not alphanumeric or a hyphen", id));
    }
    // Only purely numeric identifiers are held to this rule: "01" fails, while "0" and "01a" pass.
    // Build metadata is parsed with the flag off, so "+01" is accepted.
    if (no_leading_zero && AllDigits(id) && id.size() > 1 && id[0] == '0') {
      return Fail(Errorf("%q has a leading zero", id));
    }
    out.emplace_back(id);
  }
  return out;
}

// std::string::compare promises only the sign of its result, not its size, so it is reduced to -1,
// 0 or 1 here.
int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

int CompareIdentifier(const std::string& a, const std::string& b) {
  bool an = AllDigits(a), bn = AllDigits(b);
  if (an && bn) {
    // Without leading zeros the longer digit string is the larger number, and equal lengths order
    // as text does. So "2" sorts before "11" with no conversion that could overflow.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return Sign(a.compare(b));
  }
  if (an) return -1;
  if (bn) return 1;
  return Sign(a.compare(b));
}

int comparePrerelease(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() && b.empty()) return 0;
  // A release outranks its own prereleases, so here the empty list is the higher one: 1.0.0-rc.1
  // sorts before 1.0.0.
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (int c = CompareIdentifier(a[i], b[i])) return c;
  }
  // The shared identifiers all matched, so the longer list ranks higher: alpha sorts before
  // alpha.1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

base::Result<Version> ParseVersion(std::string_view text) {
  if (text.empty() || text.size() > kMaxVersionBytes) {
    return Fail(Errorf("%w: length must be 1 to %d bytes", ErrInvalidVersion,
                       static_cast<int64_t>(kMaxVersionBytes)));
  }
  for (unsigned char c : text) {
    if (c < 0x21 || c > 0x7e) return Fail(Errorf("%w: %q is not printable ASCII", ErrInvalidVersion, text));
  }
  Version v;
  std::string_view head = text;
  // The build part goes first because it may contain hyphens: in "1.0.0+build-7" a search for '-'
  // would otherwise find a false prerelease. A second '+' stays in the build text and fails its
  // character check.
  if (size_t plus = text.find('+'); plus != std::string_view::npos) {
    auto build = parseVersionIDs(text.substr(plus + 1), false);
    if (!build) return Fail(Errorf("%w: build metadata: %v", ErrInvalidVersion, build.error()));
    v.build_ = std::move(*build);
    head = text.substr(0, plus);
  }
  std::string_view core = head;
  if (size_t dash = head.find('-'); dash != std::string_view::npos) {
    auto pre = parseVersionIDs(head.substr(dash + 1), true);
    if (!pre) return Fail(Errorf("%w: prerelease: %v", ErrInvalidVersion, pre.error()));
    v.prerelease_ = std::move(*pre);
    core = head.substr(0, dash);
  }
  auto parts = Split(core, '.');
  if (parts.size() != 3) return Fail(Errorf("%w: %q is not major.minor.patch", ErrInvalidVersion, text));
  uint64_t* nums[3] = {&v.major_, &v.minor_, &v.patch_};
  for (size_t i = 0; i < 3; ++i) {
    std::string_view p = parts[i];
    if (!AllDigits(p)) return Fail(Errorf("%w: %q is not a numeric identifier", ErrInvalidVersion, p));
    if (p.size() > 1 && p[0] == '0') return Fail(Errorf("%w: %q has a leading zero", ErrInvalidVersion, p));
    uint64_t n = 0;
    for (char c : p) {
      uint64_t d = static_cast<uint64_t>(c - '0');
      // Tested before multiplying, since unsigned arithmetic would wrap silently. With n =
      // 1844674407370955161, the digit 5 gives a limit of 1844674407370955161 and passes as
      // UINT64_MAX, while 6 gives 1844674407370955160 and is refused.
      if (n > (UINT64_MAX - d) / 10) {
        return Fail(Errorf("%w: %q does not fit in 64 bits", ErrInvalidVersion, p));
      }
      n = n * 10 + d;
    }
    *nums[i] = n;
  }
  v.raw_ = std::string(text);
  v.valid_ = true;
  return v;
}

int Version::Compare(const Version& o) const {
  if (!valid_ || !o.valid_) {
    if (valid_ == o.valid_) return 0;
    return valid_ ? 1 : -1;
  }
  if (major_ != o.major_) return major_ < o.major_ ? -1 : 1;
  if (minor_ != o.minor_) return minor_ < o.minor_ ? -1 : 1;
  if (patch_ != o.patch_) return patch_ < o.patch_ ? -1 : 1;
  return comparePrerelease(prerelease_, o.prerelease_);
}

bool Version::ExactEqual(const Version& o) const {
  return valid_ == o.valid_ && major_ == o.major_ && minor_ == o.minor_ && patch_ == o.patch_ &&
         prerelease_ == o.prerelease_ && build_ == o.build_;
}

base::Result<std::string> Version::MarshalText() const {
  if (!valid_) return Fail(Errorf("%w: cannot marshal an invalid version", ErrInvalidVersion));
  return raw_;
}

base::Status Version::UnmarshalText(std::string_view text) {
  // Parsing into a local first means that a failure returns before *this is touched.
  TRY_ASSIGN(Version v, ParseVersion(text));
  *this = std::move(v);
  return base::Ok();
}

base::Result<std::string> Version::MarshalJSON() const {
  TRY_ASSIGN(std::string text, MarshalText());
  return base::json::QuoteString(text);
}

base::Status Version::UnmarshalJSON(std::string_view raw) {
  // A null succeeds and leaves the version as it was; it does not reset it.
  if (raw == "null") return base::Ok();
  std::string text;
  TRY(base::json::Unmarshal(raw, text));
  return UnmarshalText(text);
}

base::Status VersionRange::Validate() const {
  // validateBounds accepts a range without bounds unless both are required, so emptiness has to be
  // refused here.
  if (IsEmpty()) return Fail(Errorf("%w: at least one bound is required", ErrInvalidRange));
  return validateBounds(false, "range");
}

base::Status VersionRange::validateBounds(bool both_required, std::string_view label) const {
  if (both_required && (!MinInclusive || !MaxExclusive)) {
    return Fail(Errorf("%w: %s requires minInclusive and maxExclusive", ErrInvalidRange, label));
  }
  const std::pair<const std::optional<Version>*, std::string_view> bounds[] = {
      {&MinInclusive, "minInclusive"}, {&MaxExclusive, "maxExclusive"}};
  for (const auto& [bound, name] : bounds) {
    if (!*bound) continue;
    // Must come before the Compare below, which would accept a zero version and rank it lowest
    // instead of failing.
    if (!(*bound)->Valid()) return Fail(Errorf("%w: %s.%s is not a parsed version", ErrInvalidRange, label, name));
    if ((*bound)->HasBuild()) {
      return Fail(Errorf("%w: %s.%s must not carry build metadata", ErrInvalidRange, label, name));
    }
  }
  // Equal bounds are refused too, since a half-open range from 2.0.0 to 2.0.0 holds nothing.
  if (MinInclusive && MaxExclusive && MinInclusive->Compare(*MaxExclusive) >= 0) {
    return Fail(Errorf("%w: %s.minInclusive must be lower than maxExclusive", ErrInvalidRange, label));
  }
  return base::Ok();
}

bool VersionRange::Contains(const Version& v) const {
  // Without this test a zero version would pass a range that has only an upper bound, because it
  // sorts below every valid one.
  if (!v.Valid()) return false;
  if (MinInclusive && v.Compare(*MinInclusive) < 0) return false;
  if (MaxExclusive && v.Compare(*MaxExclusive) >= 0) return false;
  return true;
}

bool VersionRange::Equal(const VersionRange& o) const {
  auto same = [](const std::optional<Version>& a, const std::optional<Version>& b) {
    if (!a || !b) return !a && !b;
    return a->ExactEqual(*b);
  };
  return same(MinInclusive, o.MinInclusive) && same(MaxExclusive, o.MaxExclusive);
}

std::string VersionRange::String() const {
  return "[" + (MinInclusive ? MinInclusive->String() : std::string()) + "," +
         (MaxExclusive ? MaxExclusive->String() : std::string()) + ")";
}

}  // namespace kestrova::adapters
