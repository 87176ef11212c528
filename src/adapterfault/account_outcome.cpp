/*
 * Turns an error message into an outcome key by searching it for fixed phrases in two languages.
 * The lookup walks a constant table from the top and stops at the first hit, so row order decides
 * when a message holds several phrases. Nothing is stored between calls, and the returned views
 * point at constants that outlive the caller.
 */
#include "adapterfault/account_outcome.h"

namespace kestrova::adapterfault {

namespace {

// The phrases must match the messages byte for byte, case included; rewording a message without
// its row here leaves the outcome unrecognised.
struct outcomeRow {
  std::string_view key;
  std::string_view en;
  std::string_view pt;
};

// In order: the first row that matches wins.
constexpr outcomeRow kOutcomes[] = {
    {kAccountNeeded, "needs a Workday account (created when applying)",
     "exige uma conta no Workday (criada ao se candidatar)"},
    {kAccountVerifyEmail, "verify your email for ", "confirme seu e-mail para a "},
    {kAccountExists, "already has a Workday account for ",
     "j\u00e1 tem uma conta no Workday para "},
    {kAccountSignInFailed, "on Workday with the saved password", "no Workday com a senha salva"},
    {kAccountSignInFailed, "Workday is refusing sign-ins for now",
     "est\u00e1 recusando logins por enquanto"},
};

}  // namespace

std::string_view AccountOutcome(std::string_view message) {
  if (message.empty()) return {};
  for (const outcomeRow& row : kOutcomes) {
    if (message.find(row.en) != std::string_view::npos ||
        message.find(row.pt) != std::string_view::npos) {
      return row.key;
    }
  }
  return {};
}

}  // namespace kestrova::adapterfault
