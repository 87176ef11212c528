#pragma once
// What the send guard asks of a request's host and address: sign-in pages,
// sites, bot-check services, and the short form the blocked record keeps.
#include <string>
#include <string_view>

namespace kestrova::apply {

// The identity providers' sign-in pages (https only, exact hosts).
bool identityRequest(std::string_view url);
// Same registrable domain (public-suffix list); IP literals only equal.
bool sameSite(std::string_view a, std::string_view b);
// host equals domain or ends with "." + domain (host lower-cased).
bool hostUnder(std::string_view host, std::string_view domain);
// The captcha and bot-check services a submit run may talk to.
bool botCheckHost(std::string_view host);
// A URL as the blocked record and the log keep it: scheme, host and path,
// without user information, query or fragment.
std::string shortURL(std::string_view url);

// The host of an address, lower-cased; empty when it does not parse.
std::string hostOf(std::string_view address);

// The address without its query and fragment.
std::string withoutQuery(std::string_view address);

}  // namespace kestrova::apply
