#pragma once
// E-mail addresses in a résumé's text. An address that the text breaks
// across two lines (at the "@", inside the domain, or after a separator of
// the local part) is joined again; punctuation, labels ("E-mail:",
// "mailto:") and brackets stuck to an address are removed before it is
// checked. Pure functions, safe on any thread.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::resume {

// The valid addresses of the text, each once (compared without case), in
// the order they first appear, spelled as first found.
std::vector<std::string> Emails(std::string_view text);

// Whether the text holds the address, white space ignored on both sides and
// case not mattering. An empty address is never held.
bool Contains(std::string_view text, std::string_view address);

// The e-mail to keep after reading a résumé's text: the profile's own when
// it is valid and the text holds it (or holds no address at all); else the
// text's only address; else none, and the addresses found for the user to
// choose from.
std::pair<std::string, std::vector<std::string>> ResolveEmail(std::string_view profile_email,
                                                              std::string_view text);

// One valid address: at most 254 bytes, plain letters, digits and ._%+-
// before the "@", a dotted domain, and nothing else (no display name,
// brackets or comments).
bool validEmail(std::string_view s);

}  // namespace kestrova::resume
