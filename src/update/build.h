#pragma once
// What the build sets for updates.
#include <string_view>

namespace kestrova::update {

// The manifest public key as the build wrote it (base64; "" when the build
// has none): decode it with ParsePublicKey.
std::string_view BuildPublicKey();
// The manifest address fixed in the build ("" when it fixes none).
std::string_view BuildManifestURL();

}  // namespace kestrova::update
