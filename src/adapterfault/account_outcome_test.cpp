/*
 * Runs the phrase lookup over a table of messages in both languages and compares the key that
 * comes back.
 */
#include "adapterfault/account_outcome.h"

#include <gtest/gtest.h>

namespace kestrova::adapterfault {
namespace {

TEST(AccountOutcome, ReadsEitherLanguageInOrder) {
  struct Case {
    const char* message;
    std::string_view want;
  };
  // Names stand before, between or after the phrases, so a match may begin anywhere in the
  // message. The near misses stop just short: "needs a Workday account" lacks the words in
  // brackets, and "verify your email" lacks the " for " that ends the phrase.
  const Case cases[] = {
      {"Acme needs a Workday account (created when applying)", kAccountNeeded},
      {"a Acme exige uma conta no Workday (criada ao se candidatar)", kAccountNeeded},
      {"dry run: verify your email for Acme, then try again", kAccountVerifyEmail},
      {"confirme seu e-mail para a Acme e tente de novo", kAccountVerifyEmail},
      {"ana@example.com already has a Workday account for Acme", kAccountExists},
      {"ana@example.com j\u00e1 tem uma conta no Workday para a Acme", kAccountExists},
      {"could not sign in to Acme on Workday with the saved password", kAccountSignInFailed},
      {"n\u00e3o deu para entrar na Acme no Workday com a senha salva", kAccountSignInFailed},
      {"Acme: Workday is refusing sign-ins for now", kAccountSignInFailed},
      {"a Acme est\u00e1 recusando logins por enquanto", kAccountSignInFailed},
      // The first row that matches wins, whatever follows it.
      {"needs a Workday account (created when applying); verify your email for Acme",
       kAccountNeeded},
      // Near misses and the empty text are no outcome.
      {"needs a Workday account", ""},
      {"verify your email", ""},
      {"apply: application form not found: the site asks to sign in first", ""},
      {"", ""},
  };
  // EXPECT_EQ does not stop the loop, so one run reports every failing row, and the printed
  // message tells which row it was.
  for (const Case& c : cases) {
    EXPECT_EQ(AccountOutcome(c.message), c.want) << c.message;
  }
}

}  // namespace
}  // namespace kestrova::adapterfault
