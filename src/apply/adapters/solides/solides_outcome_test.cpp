/*
 * Pins down the decisions and texts that end a run: notices, failed requests, the sign-in grace
 * and the fixed errors. The table tests pair an input with the expected reason or message, and
 * check the kind of error with base::Is besides its wording. The wait tests pass in times counted
 * from a fixed instant, so they run without sleeping.
 */
#include <gtest/gtest.h>

#include "apply/adapters/solides/solides.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

TEST(SolidesNotices, RequirementsStopAndASavedLicenceConfirms) {
  struct Case {
    const char* notice;
    const char* answer;
    std::optional<std::string_view> reason;  // none: the run confirms the notice
  };
  // The first two rows differ only in the saved answer: "Sim" lets the CNH notice through and
  // "Não" stops it. For a requirement even "Sim" does not help, and a notice that also names CNH
  // stays a requirement.
  const Case cases[] = {
      {"Esta vaga exige CNH categoria B. Deseja continuar?", "Sim", std::nullopt},
      {"Esta vaga exige CNH categoria B. Deseja continuar?", "Não", kSolidesLicenceReason},
      {"Esta vaga exige Carteira de Habilitação. Deseja continuar?", "", kSolidesLicenceReason},
      {"Vaga afirmativa para mulheres. Deseja continuar?", "Sim", kSolidesRequirementReason},
      {"Vaga exclusiva para PcD e exige CNH. Deseja continuar?", "Sim", kSolidesRequirementReason},
      {"Vaga para pessoas com deficiência. Deseja continuar?", "Sim", kSolidesRequirementReason},
      {"Você não atende 2 ou mais requisitos. Deseja continuar?", "Sim", kSolidesRequirementReason},
      {"Deseja continuar?", "Sim", kSolidesRequirementReason},
      // "pcd" inside another word is no requirement phrase; "cnh" still is.
      {"Exige CNH xpcdx. Deseja continuar?", "sim", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    std::optional<base::Error> stop = solidesNoticeStop(c.notice, c.answer);
    // Both must agree before going on, because the expected reason is dereferenced whenever a stop
    // was returned.
    ASSERT_EQ(stop.has_value(), c.reason.has_value());
    if (stop) {
      EXPECT_TRUE(base::Is(*stop, ErrUserStep));
      EXPECT_EQ(stop->Message(), "apply: application form not found: a step only you can do: " + std::string(*c.reason));
    }
  }
}

TEST(SolidesSend, FailedRequestsBecomeTheirErrors) {
  i18n::Set("en");
  struct Case {
    int64_t status;
    const char* toast;
    const char* want;
    bool unconfirmed;
  };
  // The 409 and 401 rows must not count as ErrNoConfirmation. The others must, since the request
  // was made and its effect is not known from the answer.
  const Case cases[] = {
      {409, "", "apply: Sólides says this CPF is on another Sólides account (HTTP 409)", false},
      {401, "", "apply: application form not found: a step only you can do: Sólides asks for its Profiler", false},
      {-1, "", "apply: submitted but no confirmation detected: the submission request failed "
               "(POST https://api.test/applicants/apply-job)", true},
      {500, "", "apply: submitted but no confirmation detected: Sólides answered HTTP 500", true},
      {422, "O CPF 529.982.247-25 está vinculado ao e-mail ana@example.com",
       "apply: submitted but no confirmation detected: Sólides answered HTTP 422: O CPF <cpf> está vinculado ao "
       "e-mail <email>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The address carries a query and a fragment so that the -1 row proves both are cut from the
    // message.
    sentRequest r{.Method = "POST", .URL = "https://api.test/applicants/apply-job?token=x#f", .Status = c.status};
    base::Error e = solidesSendFailure(r, c.toast);
    // Only the start is compared, so a row can give just the opening of a longer message.
    EXPECT_TRUE(e.Message().starts_with(c.want)) << e.Message();
    EXPECT_EQ(base::Is(e, ErrNoConfirmation), c.unconfirmed);
  }
  i18n::Set("pt-BR");
  EXPECT_EQ(solidesSendFailure({.Method = "POST", .URL = "x", .Status = 409}, "").Message(),
            "apply: a Sólides diz que este CPF está em outra conta Sólides (HTTP 409)");
  i18n::Set("en");
}

TEST(SolidesSend, OnlyTheApplicationRequestsCount) {
  // The pattern is matched against the method and the address joined by a space. Each refused line
  // breaks one rule: no request name after applicants, the GET method, or a further path segment
  // after the application's id.
  const base::Regex& re = solidesSendRequests();
  EXPECT_TRUE(re.Match("POST https://api.test/x/applicants/apply-job"));
  EXPECT_TRUE(re.Match("PUT https://api.test/x/applicants/pre-apply?x=1"));
  EXPECT_TRUE(re.Match("PATCH https://api.test/x/applicants/applications/77"));
  EXPECT_FALSE(re.Match("POST https://api.test/x/applicants"));
  EXPECT_FALSE(re.Match("GET https://api.test/x/applicants/apply-job"));
  EXPECT_FALSE(re.Match("POST https://api.test/x/applicants/applications/77/more"));
}

TEST(SolidesWait, SignInGraceLastsTenSecondsWithoutABreak) {
  const base::Time t0 = base::Unix(1'700'000'000, 0);
  auto at = [&](int ms) { return t0.Add(ms * base::Millisecond); };

  // The sign-in seen at 0 s is dropped at 9.2 s, so the count starts again at 12 s. At 21.8 s only
  // 9.8 s have passed; at 22 s the full ten have, and the limit itself counts as reached.
  solidesSignInGrace g{.deadline = at(20'000)};
  EXPECT_FALSE(g.stop(at(0), true));
  EXPECT_FALSE(g.stop(at(9'000), true));
  EXPECT_FALSE(g.stop(at(9'200), false));  // gone after 9 s: forgotten
  EXPECT_FALSE(g.stop(at(12'000), true));  // a new sign-in page starts a new 10 s
  EXPECT_FALSE(g.stop(at(21'800), true));
  EXPECT_TRUE(g.stop(at(22'000), true));
  // The second sign-in page moved the deadline to 10 s after it showed.
  EXPECT_EQ(g.deadline, at(22'000));

  // Seen at 1 s with a deadline of 2 s, the page still gets its full grace, up to 11 s.
  solidesSignInGrace late{.deadline = at(2'000)};
  EXPECT_FALSE(late.stop(at(1'000), true));
  EXPECT_EQ(late.deadline, at(11'000));
  EXPECT_TRUE(late.stop(at(11'000), true));
}

TEST(SolidesWait, ASetSignInGraceTakesThePlaceOfTheTenSeconds) {
  const base::Time t0 = base::Unix(1'700'000'000, 0);
  auto at = [&](int ms) { return t0.Add(ms * base::Millisecond); };

  // With a grace of 3 s the deadline moves from 1 s to 3 s, and 2.9 s is still too early.
  solidesSignInGrace set{.deadline = at(1'000), .grace = 3 * base::Second};
  EXPECT_FALSE(set.stop(at(0), true));
  EXPECT_EQ(set.deadline, at(3'000));
  EXPECT_FALSE(set.stop(at(2'900), true));
  EXPECT_TRUE(set.stop(at(3'000), true));
}

TEST(SolidesErrors, FixedTexts) {
  EXPECT_EQ(errSolidesSignIn.Message(),
            "apply: application form not found: the site asks to sign in first: sign in to Sólides once in the "
            "app's browser");
  EXPECT_EQ(errSolidesSteps.Message(), "apply: more than 8 Sólides steps");
  // Checked by kind: an application already sent is handled as a form that was not found.
  EXPECT_TRUE(base::Is(errSolidesAlreadySent, ErrFormNotFound));
}

}  // namespace
}  // namespace kestrova::apply
