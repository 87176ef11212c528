#pragma once
// Release versions: the one grammar and ordering every "newer" decision of
// the updater rests on.
//
//   major.minor.patch[-pre.release][+build], an optional leading "v"
//
// Build metadata is dropped when read and takes no part in the order. A
// release is newer than every pre-release of the same numbers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace kestrova::update {

struct Version {
  uint64_t Major = 0;
  uint64_t Minor = 0;
  uint64_t Patch = 0;
  std::vector<std::string> Pre;  // pre-release identifiers, in order

  // -1, 0 or 1: this one older than, equal to or newer than o.
  int Compare(const Version& o) const;
};

// Errors name the text exactly as given: "version %q is not x.y.z",
// "version %q has an empty pre-release", "version %q has an invalid
// pre-release".
base::Result<Version> ParseVersion(std::string_view text);

// Whether version a is newer than version b; the first text that does not
// parse gives its error (a is parsed first).
base::Result<bool> IsNewer(std::string_view a, std::string_view b);

// -1, 0 or 1.
int cmpInt(int64_t a, int64_t b);

}  // namespace kestrova::update
