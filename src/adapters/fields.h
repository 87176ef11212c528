#pragma once
// Field checks shared by the adapter distribution's documents: identities,
// keys, digests, free text, lists, display names, HTTPS addresses and public
// host names. Each returns the first failure with its fixed message.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace kestrova::adapters {

// Two or more dot-separated lower-case labels (firstparty.greenhouse).
base::Status CheckAdapterID(std::string_view id);
// Empty, or a lower-case source key such as greenhouse.
base::Status checkSource(std::string_view source);
base::Status checkVariantID(std::string_view id);
base::Status checkCapabilityName(std::string_view name);
base::Status checkKeyID(std::string_view id);
// 64 lower-case hex characters.
base::Status checkSHA256(std::string_view text);
// At most limit bytes of UTF-8 without control or bidirectional override
// characters; tab, line feed and carriage return only when line_breaks.
base::Status checkBoundedText(std::string_view label, std::string_view value, size_t limit,
                              bool line_breaks);
// At most max entries, each passing check, none repeated.
base::Status checkUniqueStrings(std::string_view label, const std::vector<std::string>& list,
                                size_t max,
                                const std::function<base::Status(std::string_view)>& check);
// Empty, or a one-line name of at most 128 bytes without outer space.
base::Status checkDisplayName(std::string_view name);

// An https address of a public host on the default port, without login,
// fragment, empty or dot segments, or encoded separators in its path.
base::Status CheckHTTPSURL(std::string_view raw);
// CheckHTTPSURL with a path other than "/".
base::Status CheckArtifactURL(std::string_view raw);
// A lower-case public DNS name (not an IP literal, not a private suffix).
base::Status CheckHost(std::string_view host);

}  // namespace kestrova::adapters
