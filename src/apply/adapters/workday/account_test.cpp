// The account rules that need no page: the key, the generated passwords,
// the account errors and their outcome keys.
#include "apply/adapters/workday/account.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "apply/page/errors.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

TEST(WorkdayAccount, KeyIsTenantAndAddressInLowerCase) {
  EXPECT_EQ(accountKey("Acme", "  Maria@Example.COM "), "workday:acme:maria@example.com");
  EXPECT_EQ(accountKey("acme", "maria@example.com"), accountKey("ACME", "MARIA@example.com"));
  EXPECT_EQ(accountKey(" acme", "m@x"), "workday: acme:m@x") << "the tenant is not trimmed";
}

// The four classes are joined into one set, which then serves both as the list of allowed
// characters and as the list that must turn up.
TEST(WorkdayAccount, GeneratedPasswordsHaveEveryClassAndNothingElse) {
  const std::string all = std::string(kPasswordLower) + std::string(kPasswordUpper) +
                          std::string(kPasswordDigits) + std::string(kPasswordSymbols);
  // 25 lower-case letters, 24 upper-case letters, 8 digits and 8 symbols make 65, so a character
  // added to or dropped from a class shows up here first.
  ASSERT_EQ(all.size(), 65u);
  std::set<std::string> seen;
  std::set<char> used;
  // 2000 passwords of 20 characters are 40000 draws, several hundred for each of the 65
  // characters, so a character missing from the used set points to the generator and not to
  // chance.
  for (int i = 0; i < 2000; ++i) {
    base::Result<std::string> pw = newPassword();
    // This has to stop the test, because the lines below dereference the result.
    ASSERT_TRUE(pw) << pw.error().Message();
    ASSERT_EQ(pw->size(), 20u) << *pw;
    for (std::string_view cls : {kPasswordLower, kPasswordUpper, kPasswordDigits, kPasswordSymbols}) {
      EXPECT_NE(pw->find_first_of(cls), std::string::npos) << *pw << " lacks one of " << cls;
    }
    EXPECT_EQ(pw->find_first_not_of(all), std::string::npos) << *pw;
    used.insert(pw->begin(), pw->end());
    seen.insert(*pw);
  }
  EXPECT_EQ(seen.size(), 2000u) << "no password repeats";
  EXPECT_EQ(used.size(), 65u) << "every character of the union turns up";
  for (char confusing : std::string("lIO01")) EXPECT_FALSE(used.contains(confusing)) << confusing;
}

TEST(WorkdayAccount, TheShuffleMovesTheFirstFourClasses) {
  // With a source that always answers 0 the classes' first characters
  // would stay in front without the shuffle.
  base::Result<std::string> pw = newPasswordFrom([](uint32_t) -> base::Result<uint32_t> { return 0u; });
  ASSERT_TRUE(pw);
  // "aA2!" is the first character of each class in class order, which is what an unshuffled
  // password would begin with here.
  EXPECT_NE(pw->substr(0, 4), "aA2!") << *pw;
  const base::Error broken = base::Error::New("no entropy");
  int calls = 0;
  // The source answers five draws and fails from the sixth on. The failure must come back as the
  // result's error, not as a shorter password.
  base::Result<std::string> none = newPasswordFrom([&](uint32_t) -> base::Result<uint32_t> {
    if (++calls > 5) return base::Fail(broken);
    return 1u;
  });
  ASSERT_FALSE(none);
  EXPECT_TRUE(base::Is(none.error(), broken));
}

TEST(WorkdayAccount, ErrorsCountAsTheirKindAndMapBackToOutcomes) {
  struct Case {
    base::Error kind;
    const char* detail;
    const char* en;
    const char* pt;
    const char* outcome;
  };
  // The detail is page text or an address, so it appears unchanged in both languages; "Wrong
  // password" stays English inside the Portuguese message.
  const Case cases[] = {
      {ErrWorkdayNeedsAccount, "", "Acme needs a Workday account (created when applying)",
       "Acme exige uma conta no Workday (criada ao se candidatar)", "needs_account"},
      {ErrWorkdayVerifyEmail, "", "verify your email for Acme, then retry",
       "confirme seu e-mail para a Acme e tente de novo", "verify_email"},
      {ErrWorkdayAccountExists, "m@x.com",
       "Acme already has a Workday account for m@x.com with a password the app doesn't have: apply on the site "
       "yourself",
       "Acme j\u00e1 tem uma conta no Workday para m@x.com com uma senha que o app n\u00e3o tem: candidate-se "
       "voc\u00ea mesmo no site",
       "account_exists"},
      {ErrWorkdaySignIn, "Wrong password", "couldn't sign in to Acme on Workday with the saved password (Wrong password)",
       "n\u00e3o foi poss\u00edvel entrar na Acme no Workday com a senha salva (Wrong password)", "sign_in_failed"},
      {ErrWorkdaySignInsRefused, "",
       "Acme's Workday is refusing sign-ins for now (too many attempts or a locked account): wait before trying again",
       "o Workday da Acme est\u00e1 recusando logins por enquanto (muitas tentativas ou conta bloqueada): espere antes "
       "de tentar de novo",
       "sign_in_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.en);
    // The language is a global setting that is read when the error is made, so each error is built
    // right after its switch. English is put back before the checks, so a failing one cannot leave
    // Portuguese set for later tests.
    i18n::Set("en");
    base::Error en = wdError(c.kind, "Acme", c.detail);
    i18n::Set("pt-BR");
    base::Error pt = wdError(c.kind, "Acme", c.detail);
    i18n::Set("en");
    EXPECT_EQ(en.Message(), c.en);
    EXPECT_EQ(pt.Message(), c.pt);
    EXPECT_TRUE(base::Is(en, c.kind));
    // The outcome is worked out from the message text alone, as it would be for a stored run, so a
    // reworded message must still be recognised in both languages.
    EXPECT_EQ(AccountOutcome(en.Message()), c.outcome);
    EXPECT_EQ(AccountOutcome(pt.Message()), c.outcome);
    const wdErrorInfo* info = base::As<wdErrorInfo>(en);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->company, "Acme");
  }
  // Two kinds share the outcome sign_in_failed, and the narrower one must also satisfy a check for
  // the wider one.
  EXPECT_TRUE(base::Is(wdError(ErrWorkdaySignInsRefused, "Acme"), ErrWorkdaySignIn)) << "locked is a failed sign-in";
  // A message that is not about an account, or an empty one, must give no outcome.
  EXPECT_EQ(AccountOutcome("apply: application form not found"), "");
  EXPECT_EQ(AccountOutcome(""), "");

  base::Error refused = createNot("That email is not allowed");
  EXPECT_EQ(refused.Message(), "That email is not allowed");
  EXPECT_TRUE(base::Is(refused, ErrWorkdaySignUpRefused));
}

}  // namespace
}  // namespace kestrova::apply
