#pragma once
// Workday candidate accounts: every employer's Workday keeps its own, so an
// application may begin with a sign-in screen for that employer's tenant.
// The run signs in with the password kept for the tenant and e-mail address
// in the site secrets, or, in a submit or an account-setup run only, creates
// the account with a new random password that is stored before the sign-up
// is sent. Outcomes the user must act on are account errors (wdError) whose
// bilingual messages AccountOutcome maps back to a key.
//
// A generated password is typed through the field typing that records no
// field result, and never reaches a progress text, a trace line or an error
// text.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "adapterfault/account_outcome.h"
#include "base/errors.h"

namespace kestrova::apply {

// An account failure the user must act on. The error counts as its kind
// (and whatever the kind counts as).
struct wdErrorInfo {
  base::Error kind;
  std::string company;
  std::string detail;
};
base::Error wdError(const base::Error& kind, const std::string& company, const std::string& detail = {});

// The site refused to create the account; the message is the page's text.
struct createNotInfo {
  std::string why;
};
base::Error createNot(const std::string& why);

// A failure of reaching the application that a reload may cure; `said`
// when the page stated it.
struct wdQuietInfo {
  bool said = false;
};
base::Error wdQuiet(const base::Error& err, bool said);

// The outcome key of an account message in either language:
// "needs_account", "verify_email", "account_exists", "sign_in_failed", or
// empty. One table serves the filler and the pipeline, which reads the
// outcome back from a stored run's message.
using adapterfault::AccountOutcome;

// A uniform number below `bound`, or the random source's failure.
using uniformSource = std::function<base::Result<uint32_t>(uint32_t bound)>;
// 20 characters with at least one lower-case letter, upper-case letter,
// digit and symbol, leaving out easily confused characters, from the
// system's cryptographic random source (or `from`).
base::Result<std::string> newPassword();
base::Result<std::string> newPasswordFrom(const uniformSource& from);
// The four classes of newPassword, in order.
inline constexpr std::string_view kPasswordLower = "abcdefghijkmnopqrstuvwxyz";
inline constexpr std::string_view kPasswordUpper = "ABCDEFGHJKLMNPQRSTUVWXYZ";
inline constexpr std::string_view kPasswordDigits = "23456789";
inline constexpr std::string_view kPasswordSymbols = "!@#$%*-_";

// "workday:" + tenant in lower case + ":" + e-mail trimmed in lower case.
std::string accountKey(std::string_view tenant, std::string_view email);

}  // namespace kestrova::apply
