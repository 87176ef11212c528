#pragma once
// Helpers shared by the service's files.
#include <string>
#include <string_view>

#include "base/errors.h"

namespace kestrova::onboarding {

// A call that needs the backend while no client is configured.
extern const base::Error errNoBackend;
// The LinkedIn read's refusal while the LinkedIn browser is missing.
extern const base::Error errLinkedInUnavailable;

// A status word as the one JSON string an event carries.
std::string statusPayload(std::string_view word);
// The extension of the path's last element, its "." included; "" without.
std::string fileExtension(std::string_view path);
// The path's last element.
std::string baseName(std::string_view path);

}  // namespace kestrova::onboarding
