#pragma once
// The recipe packages this build ships: their exact bytes and SHA-256
// digests, written into the binary when it is built (builtin/*.json).
#include <string_view>
#include <vector>

namespace kestrova::apply {

struct builtinPackage {
  std::string_view id;
  std::string_view name;
  std::string_view version;
  std::string_view digest;
  std::string_view bytes;
};

// In id order.
const std::vector<builtinPackage>& builtinPackages();

}  // namespace kestrova::apply
