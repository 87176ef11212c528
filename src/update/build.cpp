/*
 * Hands out the generated build settings, so callers need not include their header.
 */
#include "update/build.h"

#include "update/build_settings.h"

namespace kestrova::update {

std::string_view BuildPublicKey() { return generated::kPublicKey; }
std::string_view BuildManifestURL() { return generated::kManifestURL; }

}  // namespace kestrova::update
