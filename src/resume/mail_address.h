#pragma once
// One e-mail address as RFC 5322 writes it (a mailbox): "ana@example.com",
// "Ana Souza <ana@example.com>", "\"Souza, Ana\" <ana@example.com>" or
// "ana@example.com (home)", with comments and folding white space where the
// grammar allows them. The obsolete forms and groups are not accepted;
// UTF-8 text is allowed where the grammar allows text (RFC 6532).
#include <string>
#include <string_view>

#include "base/errors.h"

namespace kestrova::resume {

// The address part of the one mailbox the text holds ("ana@example.com"
// for all the forms above); a quoted local part comes back unquoted. Errors
// start "mail: " and say what is wrong.
base::Result<std::string> ParseAddress(std::string_view text);

}  // namespace kestrova::resume
