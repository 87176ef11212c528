#include "app/platform/platform_view.h"

#include <initializer_list>

#include "adapters/catalog.h"
#include "adapters/trust.h"
#include "i18n/i18n.h"
#include "platform/http/client.h"

namespace kestrova::app {

namespace {

bool isAny(const base::Error& err, std::initializer_list<const base::Error*> list) {
  for (const base::Error* e : list) {
    if (base::Is(err, *e)) return true;
  }
  return false;
}

// A failure of the transport itself; an HTTP status is not one.
bool unreachable(const base::Error& err) {
  return isAny(err, {&base::DeadlineExceeded, &base::Canceled, &http::ErrNoConnection, &http::ErrTimedOut,
                     &http::ErrInterrupted}) ||
         integrations::IsNetworkError(err);
}

}  // namespace

std::string timestampCode(const std::optional<base::Error>& err) {
  if (!err) return "";
  const base::Error& e = *err;
  if (unreachable(e)) return "unreachable";
  if (isAny(e, {&adapters::ErrCatalogNotYetValid, &integrations::ErrClockBehind})) return "clock";
  if (isAny(e, {&integrations::ErrTimestampDownload, &integrations::ErrTimestampOtherCatalog,
                &adapters::ErrTimestampOtherCatalog})) {
    return "pending";
  }
  if (isAny(e, {&adapters::ErrTimestampOlder, &adapters::ErrTimestampExpired})) return "stale";
  if (isAny(e, {&adapters::ErrSignatureInvalid, &adapters::ErrKeyNotTrusted, &adapters::ErrKeyNotValidForCatalog,
                &adapters::ErrInvalidTimestamp, &adapters::ErrTimestampLifetime, &adapters::ErrTimestampReused,
                &adapters::ErrSequenceJump, &adapters::ErrInvalidTrustState, &adapters::ErrKeyTwoRoles})) {
    return "rejected";
  }
  return "other";
}

std::optional<base::Error> platformError(const base::Status& s) {
  if (s) return std::nullopt;
  return platformError(std::optional<base::Error>(s.error()));
}

std::optional<base::Error> platformError(const std::optional<base::Error>& err) {
  if (!err) return std::nullopt;
  const base::Error& e = *err;
  auto msg = [](std::string en, std::string pt) { return i18n::E(std::move(en), std::move(pt)); };
  if (base::Is(e, integrations::ErrSignIn)) {
    return msg("sign in to download the form fillers", "entre na sua conta para baixar os preenchedores de formulário");
  }
  if (base::Is(e, integrations::ErrNeedsReview)) {
    return msg("this version asks for new site access: review it before installing",
               "esta versão pede acesso a novos sites: revise-a antes de instalar");
  }
  if (isAny(e, {&integrations::ErrNoNewerRelease, &integrations::ErrNoCompatibleUpdate})) {
    return msg("there's no newer version to install", "não há versão mais nova para instalar");
  }
  if (base::Is(e, integrations::ErrUpdatesDisabled)) {
    return msg("platform updates are off in this build", "as atualizações de plataformas estão desligadas nesta versão");
  }
  if (base::Is(e, integrations::ErrStale)) {
    return msg("check for updates first", "verifique se há atualizações primeiro");
  }
  if (base::Is(e, integrations::ErrReleaseChanged)) {
    return msg("this update changed since it was shown: review it again",
               "esta atualização mudou desde que foi exibida: revise-a de novo");
  }
  if (base::Is(e, integrations::ErrBetaApproval)) {
    return msg("this is a beta version: turn on beta versions to install it",
               "esta é uma versão beta: ative as versões beta para instalá-la");
  }
  bool timestamp = base::Is(e, integrations::ErrTimestamp);
  std::string code = timestamp ? timestampCode(e) : std::string();
  if (base::Is(e, integrations::ErrClockBehind) || (timestamp && code == "clock")) {
    return msg("your computer's clock seems to be behind: correct it and try again",
               "o relógio do seu computador parece estar atrasado: corrija-o e tente de novo");
  }
  if (timestamp && code != "unreachable") {
    return msg("the update server hasn't confirmed the latest platform list yet: Kestrova tries again on its own",
               "o servidor de atualizações ainda não confirmou a lista mais recente de plataformas: a Kestrova tenta "
               "de novo sozinha");
  }
  if (integrations::IsNetworkError(e) || unreachable(e)) {
    return msg("couldn't reach the update server: check your connection and try again",
               "não foi possível falar com o servidor de atualizações: verifique sua conexão e tente de novo");
  }
  return i18n::Errorf("something went wrong with platform updates (%v)",
                      "algo deu errado nas atualizações de plataformas (%v)", e);
}

PlatformIntegrations platformViewOf(const std::optional<integrations::IntegrationState>& state,
                                    const std::optional<base::Error>& buildErr, bool dirKnown,
                                    const std::optional<base::Error>& timestampErr, bool hasCredentials) {
  PlatformIntegrations v;
  if (state) v.State = *state;
  integrations::IntegrationState& s = v.State;
  if (buildErr) {
    v.Notice = "reset_needed";
    v.CanReset = dirKnown;
    s.Error = buildErr->Message();
  } else if (s.ErrorCode == "trust") {
    v.Notice = "trust";
  } else if (s.ClockBehind) {
    v.Notice = "clock";
  } else if (s.Expired) {
    v.Notice = "offline";
  } else if (s.ErrorCode == "check_failed") {
    v.Notice = "check_failed";
  } else if (state) {
    v.Freshness = timestampCode(timestampErr);
  }
  if (s.Recipes == "sign_in" && hasCredentials) {
    s.Recipes = s.Checking ? "downloading" : "unavailable";
    for (integrations::IntegrationInfo& i : s.Integrations) {
      if (i.Status == "not_downloaded" && i.ErrorCode == "sign_in") i.ErrorCode = "not_downloaded";
    }
  }
  return v;
}

bool platformLoopGuard::start() {
  std::lock_guard lock(mu_);
  if (started_) return false;
  started_ = true;
  return true;
}

void platformSchedule::checked(base::Time now, bool ok) {
  if (ok) {
    failures = 0;
    next = now.Add(interval);
    return;
  }
  base::Duration delay = firstDelay;
  for (int i = 0; i < failures && delay < interval; ++i) delay = delay * 2;
  if (delay > interval) delay = interval;
  ++failures;
  next = now.Add(delay);
}

void platformSchedule::step(base::Time now, const std::function<bool()>& check, const std::function<void()>& resume) {
  if (!next.IsZero() && now.Before(next)) {
    if (resume) resume();
    return;
  }
  checked(now, check && check());
}

}  // namespace kestrova::app
