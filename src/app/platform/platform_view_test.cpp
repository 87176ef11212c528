#include "app/platform/platform_view.h"

#include <gtest/gtest.h>

#include "adapters/catalog.h"
#include "adapters/trust.h"
#include "i18n/i18n.h"
#include "platform/http/client.h"

namespace kestrova::app {
namespace {

base::Error ts(const base::Error& cause) { return base::Errorf("%w: %w", integrations::ErrTimestamp, cause); }

TEST(TimestampCode, Table) {
  struct tc {
    std::optional<base::Error> err;
    std::string want;
  };
  for (const tc& c : std::vector<tc>{
           {std::nullopt, ""},
           {ts(http::ErrTimedOut), "unreachable"},
           {ts(base::DeadlineExceeded), "unreachable"},
           {ts(base::Canceled), "unreachable"},
           {ts(http::ErrNoConnection), "unreachable"},
           {ts(integrations::NewStatusError(503)), "other"},
           {ts(adapters::ErrCatalogNotYetValid), "clock"},
           {integrations::ErrClockBehind, "clock"},
           {ts(integrations::ErrTimestampDownload), "pending"},
           {ts(adapters::ErrTimestampOtherCatalog), "pending"},
           {ts(adapters::ErrTimestampOlder), "stale"},
           {ts(adapters::ErrTimestampExpired), "stale"},
           {ts(adapters::ErrSignatureInvalid), "rejected"},
           {ts(adapters::ErrTimestampReused), "rejected"},
           {ts(adapters::ErrKeyTwoRoles), "rejected"},
           {base::Error::New("odd"), "other"},
       }) {
    EXPECT_EQ(timestampCode(c.err), c.want) << (c.err ? c.err->Message() : "none");
  }
}

TEST(PlatformError, Messages) {
  i18n::Set("en");
  struct tc {
    base::Error err;
    std::string en, pt;
  };
  for (const tc& c : std::vector<tc>{
           {base::Errorf("download: %w", integrations::ErrSignIn), "sign in to download the form fillers",
            "entre na sua conta para baixar os preenchedores de formulário"},
           {integrations::ErrNoCompatibleUpdate, "there's no newer version to install",
            "não há versão mais nova para instalar"},
           {integrations::ErrBetaApproval, "this is a beta version: turn on beta versions to install it",
            "esta é uma versão beta: ative as versões beta para instalá-la"},
           {ts(adapters::ErrCatalogNotYetValid), "your computer's clock seems to be behind: correct it and try again",
            "o relógio do seu computador parece estar atrasado: corrija-o e tente de novo"},
           {ts(adapters::ErrTimestampOlder),
            "the update server hasn't confirmed the latest platform list yet: Kestrova tries again on its own",
            "o servidor de atualizações ainda não confirmou a lista mais recente de plataformas: a Kestrova tenta de "
            "novo sozinha"},
           {ts(http::ErrTimedOut), "couldn't reach the update server: check your connection and try again",
            "não foi possível falar com o servidor de atualizações: verifique sua conexão e tente de novo"},
           {base::Error::New("disk full"), "something went wrong with platform updates (disk full)",
            "algo deu errado nas atualizações de plataformas (disk full)"},
       }) {
    i18n::Set("en");
    std::optional<base::Error> got = platformError(c.err);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Message(), c.en);
    i18n::Set("pt-BR");
    EXPECT_EQ(platformError(c.err)->Message(), c.pt);
  }
  i18n::Set("en");
  EXPECT_FALSE(platformError(std::optional<base::Error>()));
  EXPECT_FALSE(platformError(base::Status(base::Ok())));
}

integrations::IntegrationState signInState(bool checking) {
  integrations::IntegrationState s;
  s.Recipes = "sign_in";
  s.Checking = checking;
  s.Integrations = {{.ID = "a", .Status = "not_downloaded", .ErrorCode = "sign_in"},
                    {.ID = "b", .Status = "failed", .ErrorCode = "sign_in"}};
  return s;
}

TEST(PlatformView, NoticesAndFreshness) {
  base::Error broken = base::Error::New("state unreadable");
  PlatformIntegrations reset = platformViewOf(integrations::IntegrationState{}, broken, true, std::nullopt, false);
  EXPECT_EQ(reset.Notice, "reset_needed");
  EXPECT_TRUE(reset.CanReset);
  EXPECT_EQ(reset.State.Error, "state unreadable");
  EXPECT_FALSE(platformViewOf(std::nullopt, broken, false, std::nullopt, false).CanReset);

  integrations::IntegrationState s;
  s.ErrorCode = "trust";
  s.ClockBehind = true;
  EXPECT_EQ(platformViewOf(s, std::nullopt, true, std::nullopt, false).Notice, "trust");
  s.ErrorCode = "check_failed";
  EXPECT_EQ(platformViewOf(s, std::nullopt, true, std::nullopt, false).Notice, "clock");
  s.ClockBehind = false;
  s.Expired = true;
  EXPECT_EQ(platformViewOf(s, std::nullopt, true, std::nullopt, false).Notice, "offline");
  s.Expired = false;
  EXPECT_EQ(platformViewOf(s, std::nullopt, true, std::nullopt, false).Notice, "check_failed");
  s.ErrorCode = "";
  PlatformIntegrations fresh = platformViewOf(s, std::nullopt, true, ts(http::ErrTimedOut), false);
  EXPECT_EQ(fresh.Notice, "");
  EXPECT_EQ(fresh.Freshness, "unreachable");

  // Signed in: the sign-in state gives way to the download's.
  PlatformIntegrations in = platformViewOf(signInState(false), std::nullopt, true, std::nullopt, true);
  EXPECT_EQ(in.State.Recipes, "unavailable");
  EXPECT_EQ(in.State.Integrations[0].ErrorCode, "not_downloaded");
  EXPECT_EQ(in.State.Integrations[1].ErrorCode, "sign_in");
  EXPECT_EQ(platformViewOf(signInState(true), std::nullopt, true, std::nullopt, true).State.Recipes, "downloading");
  EXPECT_EQ(platformViewOf(signInState(false), std::nullopt, true, std::nullopt, false).State.Recipes, "sign_in");
}

TEST(PlatformView, JSONHasTheExtraFieldsAndAnEmptyList) {
  base::Result<std::string> j = base::json::Marshal(PlatformIntegrations{.Notice = "trust"});
  ASSERT_TRUE(j);
  EXPECT_NE(j->find("\"integrations\":[]"), std::string::npos) << *j;
  EXPECT_NE(j->find("\"notice\":\"trust\""), std::string::npos) << *j;
  EXPECT_NE(j->find("\"canReset\":false"), std::string::npos) << *j;
  EXPECT_NE(j->find("\"freshness\":\"\""), std::string::npos) << *j;
}

TEST(PlatformSchedule, BackOffAndInterval) {
  platformSchedule s;
  base::Time t0 = base::Unix(1'800'000'000, 0);
  int checks = 0, resumes = 0;
  bool ok = true;
  auto check = [&] {
    ++checks;
    return ok;
  };
  auto resume = [&] { ++resumes; };
  s.step(t0, check, resume);  // the first cycle checks at once
  EXPECT_EQ(checks, 1);
  s.step(t0.Add(60 * base::Second), check, resume);  // after a success only resumes
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(resumes, 1);
  EXPECT_EQ(s.next, t0.Add(base::Hour));

  ok = false;
  base::Time t = t0.Add(base::Hour);
  std::vector<base::Duration> want = {5 * base::Minute, 10 * base::Minute, 20 * base::Minute, 40 * base::Minute,
                                      base::Hour, base::Hour};
  for (size_t i = 0; i < want.size(); ++i) {
    s.step(t, check, resume);
    EXPECT_EQ(s.failures, static_cast<int>(i) + 1);
    EXPECT_EQ(s.next, t.Add(want[i])) << i;
    t = s.next;
  }
  ok = true;
  s.step(t, check, resume);
  EXPECT_EQ(s.failures, 0);
  EXPECT_EQ(s.next, t.Add(base::Hour));
}

TEST(PlatformLoopGuard, StartsOnce) {
  platformLoopGuard g;
  EXPECT_TRUE(g.start());
  EXPECT_FALSE(g.start());
}

}  // namespace
}  // namespace kestrova::app
