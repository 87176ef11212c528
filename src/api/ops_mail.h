#pragma once
// The account's e-mail preferences: which of the fixed categories of mail
// the user wants.
//
// Both calls answer with exactly the four MailCategories: a category the
// backend does not name counts as wanted, one it names outside the list is
// dropped.
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "api/client.h"
#include "base/context.h"
#include "base/errors.h"

namespace kestrova::api {

inline constexpr std::array<std::string_view, 4> MailCategories = {"news", "tips", "offers",
                                                                   "community"};

inline constexpr base::Duration kMailTimeout = 15 * base::Second;

// A preference for a category outside MailCategories; nothing was sent.
inline const base::Error ErrUnknownEmailCategory = base::Error::New("unknown email category");

// Category name to whether the user wants it.
using MailChoices = std::map<std::string, bool>;

// GET "/v1/mail/preferences".
base::Result<MailChoices> MailPreferences(const Client& c, const base::Context& ctx);

// PUT "/v1/mail/preferences" with {"categories": choices}; the stored
// preferences. A key outside MailCategories fails with
// ErrUnknownEmailCategory before anything is sent.
base::Result<MailChoices> SetMailPreferences(const Client& c, const base::Context& ctx,
                                             const MailChoices& choices);

// Exactly the four categories, each as `answer` has it, else true.
MailChoices NormalizeMailChoices(const MailChoices& answer);

}  // namespace kestrova::api
