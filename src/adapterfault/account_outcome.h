#pragma once
// The Workday filler's account outcomes as read back from an error text, in
// either interface language: a stored run keeps only its message, so the
// pipeline recognises the outcome by the phrase it contains.
#include <string_view>

namespace kestrova::adapterfault {

inline constexpr std::string_view kAccountNeeded = "needs_account";
inline constexpr std::string_view kAccountVerifyEmail = "verify_email";
inline constexpr std::string_view kAccountExists = "account_exists";
inline constexpr std::string_view kAccountSignInFailed = "sign_in_failed";

// The key of the first outcome whose English, or else Portuguese, phrase
// occurs in message; empty when none does.
std::string_view AccountOutcome(std::string_view message);

}  // namespace kestrova::adapterfault
