#pragma once
// Strict semantic versions (SemVer 2.0.0 syntax, at most 256 printable
// ASCII bytes, at most 32 identifiers of at most 64 bytes per list) and
// half-open version ranges.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace kestrova::adapters {

inline const base::Error ErrInvalidVersion = base::Error::New("adapters: invalid semantic version");
inline const base::Error ErrInvalidRange = base::Error::New("adapters: invalid version range");

class Version;
base::Result<Version> ParseVersion(std::string_view text);

// A parsed version, or the zero value (no version). Reads and writes itself
// as its JSON text.
class Version {
 public:
  Version() = default;

  bool Valid() const { return valid_; }
  // The exact parsed text; empty for the zero version.
  const std::string& String() const { return raw_; }
  uint64_t Major() const { return major_; }
  uint64_t Minor() const { return minor_; }
  uint64_t Patch() const { return patch_; }
  std::vector<std::string> Prerelease() const { return prerelease_; }
  std::vector<std::string> Build() const { return build_; }
  bool IsPrerelease() const { return !prerelease_.empty(); }
  bool HasBuild() const { return !build_.empty(); }

  // -1, 0 or +1 by precedence; build metadata takes no part, and the zero
  // version sorts below every valid one.
  int Compare(const Version& o) const;
  bool Equal(const Version& o) const { return Compare(o) == 0; }
  // Equal including build metadata (for parsed versions: the same text).
  bool ExactEqual(const Version& o) const;

  base::Result<std::string> MarshalText() const;
  // On failure the version keeps its value.
  base::Status UnmarshalText(std::string_view text);
  base::Result<std::string> MarshalJSON() const;
  base::Status UnmarshalJSON(std::string_view raw);
  bool empty() const { return !valid_; }

 private:
  friend base::Result<Version> ParseVersion(std::string_view text);
  std::string raw_;
  uint64_t major_ = 0, minor_ = 0, patch_ = 0;
  std::vector<std::string> prerelease_;
  std::vector<std::string> build_;
  bool valid_ = false;
};

// [MinInclusive, MaxExclusive); an absent bound is open on that side.
struct VersionRange {
  std::optional<Version> MinInclusive;
  std::optional<Version> MaxExclusive;

  bool IsEmpty() const { return !MinInclusive && !MaxExclusive; }
  // At least one bound, both parsed, no build metadata, min below max.
  base::Status Validate() const;
  base::Status validateBounds(bool both_required, std::string_view label) const;
  bool Contains(const Version& v) const;
  bool Equal(const VersionRange& o) const;
  // "[1.0.0,2.0.0)", "[,2.0.0)".
  std::string String() const;
};

}  // namespace kestrova::adapters

#include "base/json.h"

namespace kestrova::adapters {
KESTROVA_JSON(VersionRange, M("minInclusive", &Self::MinInclusive, OmitEmpty),
              M("maxExclusive", &Self::MaxExclusive, OmitEmpty))
}  // namespace kestrova::adapters
