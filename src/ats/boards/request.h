#pragma once
// Pieces of the board client's request core that stand on their own: how
// long a rate-limited answer asks us to wait, which hosts share one set of
// connection slots, and header-name spelling.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/time.h"

namespace kestrova::ats {

// The largest answer body read; longer bodies are cut here.
inline constexpr int64_t kMaxBody = 64LL << 20;

// The wait a Retry-After value asks for, measured from now: whole seconds,
// or an HTTP date (IMF-fixdate, RFC 850 or asctime form) minus now; 2 s when
// the value is empty or unreadable. Never below 0 nor above cap.
base::Duration retryAfter(std::string_view value, base::Time now, base::Duration cap);

// An HTTP date in any of the three forms HTTP allows, in UTC; nullopt when
// the text is none of them.
std::optional<base::Time> parseHTTPDate(std::string_view text);

// The registrable domains whose subdomains all count as one host for slots
// and pauses (every company's Workday site is a subdomain of one domain).
std::span<const std::string_view> defaultHostFamilies();

// The family entry the host (port dropped, lower-cased) equals or is a
// subdomain of; "" when none.
std::string hostFamily(std::string_view host, std::span<const std::string> families);

// The slot key of a host: "*." + its family when it has one, else the host
// exactly as in the request (port included).
std::string slotKey(std::string_view host, std::span<const std::string> families);

// Go's canonical header-name spelling ("x-tenant" -> "X-Tenant"); a name
// holding anything but letters, digits and token punctuation is returned as
// it is.
std::string canonicalHeaderKey(std::string_view name);

}  // namespace kestrova::ats
