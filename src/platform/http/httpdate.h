#pragma once
// HTTP dates, as a Retry-After header may carry them.
#include <optional>
#include <string_view>

#include "base/time.h"

namespace kestrova::http {

// Reads an HTTP date in the three forms HTTP allows, tried in this order:
// IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete RFC 850 form
// ("Sunday, 06-Nov-94 08:49:37 GMT") and the asctime form ("Sun Nov  6
// 08:49:37 1994"). All are read as UTC. nullopt when none fits.
std::optional<base::Time> ParseHTTPDate(std::string_view text);

}  // namespace kestrova::http
