#include "app/linkedin/linkedin_background.h"

#include <filesystem>
#include <system_error>

#include "app/app.h"
#include "app/applier/sessions.h"
#include "app/linkedin/linkedin_pause.h"
#include "i18n/i18n.h"
#include "linkedin/diagnostics.h"
#include "linkedin/host.h"
#include "store/linkedin_stats.h"
#include "store/profile_layers.h"

namespace kestrova::app {

const base::Error ErrSignInAgainFirst =
    i18n::E("Sign in to LinkedIn again first: Kestrova stopped reading it in the background",
            "Entre no LinkedIn de novo primeiro: a Kestrova parou de lê-lo em segundo plano");
const base::Error ErrLinkedInNotConnected =
    i18n::E("LinkedIn is not connected yet. Press Connect LinkedIn under Background reading and sign in to LinkedIn "
            "in the window that opens.",
            "O LinkedIn ainda não está conectado. Clique em Conectar o LinkedIn, em Leitura em segundo plano, e entre "
            "no LinkedIn na janela que abrir.");
const base::Error ErrNoDiagnostics = i18n::E("there are no diagnostics yet", "ainda não há diagnósticos");
const base::Error ErrNoClipboard = base::Error::New("no clipboard before startup");

namespace {

bool nonEmptyFile(const std::filesystem::path& p) {
  std::error_code ec;
  auto st = std::filesystem::status(p, ec);
  if (ec || !std::filesystem::is_regular_file(st)) return false;
  auto size = std::filesystem::file_size(p, ec);
  return !ec && size > 0;
}

}  // namespace

std::string signInMessage(std::string_view reason) {
  if (reason == "captcha") {
    return std::string(i18n::T("LinkedIn showed a captcha. Sign in to LinkedIn again to keep reading it.",
                               "O LinkedIn mostrou um captcha. Entre no LinkedIn de novo para continuar a leitura."));
  }
  if (reason == "checkpoint") {
    return std::string(
        i18n::T("LinkedIn wants to confirm it's you. Sign in to LinkedIn again to keep reading it.",
                "O LinkedIn quer confirmar que é você. Entre no LinkedIn de novo para continuar a leitura."));
  }
  return std::string(i18n::T("You're signed out of LinkedIn. Sign in to LinkedIn again to keep reading it.",
                             "Você saiu do LinkedIn. Entre no LinkedIn de novo para continuar a leitura."));
}

std::optional<warningStop> warningStopped(store::Store* s, const base::Error& err, const base::Time& now) {
  const linkedin::BlockedError* block = base::As<linkedin::BlockedError>(err);
  if (block == nullptr) return std::nullopt;
  warningStop w{blockMessage(block->Kind, ""), false};
  if (block->Kind != "email" && block->Kind != "signed_out" && block->Kind != "unavailable") {
    w.paused = true;
    if (s != nullptr) saveAssistBlock(*s, block->Kind, false, w.text, now);
  }
  return w;
}

bool hasCookies(const std::string& folder) {
  const std::filesystem::path dir(folder);
  return nonEmptyFile(dir / "Default" / "Network" / "Cookies") || nonEmptyFile(dir / "Default" / "Cookies");
}

std::string App::linkedInDir() const { return dataDir() + "/browser-profile"; }
std::string App::diagnosticsDir() const { return dataDir() + "/diagnostics"; }

void App::applyLinkedInPrefs() {
  store::Store* s = snapshot().store;
  if (s == nullptr) return;
  bool show = false;
  auto got = s->GetJSON(kShowWindowKey, show);
  if (!got) show = false;
  linkedin::SetShowWindow(linkedInDir(), show);
}

base::Result<std::optional<linkedInSignIn>> App::signInNeeded() {
  store::Store* s = snapshot().store;
  if (s == nullptr) return base::Fail(errStillStarting());
  linkedInSignIn need;
  TRY_ASSIGN(bool present, s->GetJSON(kSignInNeedKey, need));
  if (!present || need.Reason.empty()) return std::optional<linkedInSignIn>();
  return std::optional<linkedInSignIn>(std::move(need));
}

void App::saveSignInNeeded(std::string_view reason) {
  store::Store* s = snapshot().store;
  base::Status st = s == nullptr ? base::Fail(errStillStarting())
                                 : s->SetJSON(kSignInNeedKey, linkedInSignIn{std::string(reason), base::Now()});
  if (!st) logErr("save LinkedIn sign-in stop: " + st.error().Message());
  emitBackground();
}

base::Status App::readsPaused(const base::Time& now) {
  store::Store* s = snapshot().store;
  if (s == nullptr) return base::Fail(errStillStarting());
  TRY_ASSIGN(std::optional<AssistBlock> b, assistBlock(*s, now));
  if (!b || b->Acknowledged) return base::Ok();
  return base::Fail(i18n::Errorf("paused after LinkedIn showed a warning: %s Clear it first",
                                 "pausado depois de um aviso do LinkedIn: %s Resolva isso primeiro", b->Message));
}

base::Result<LinkedInBackground> App::backgroundState() {
  store::Store* s = snapshot().store;
  if (s == nullptr) return base::Fail(errStillStarting());
  LinkedInBackground out;
  TRY_ASSIGN(std::optional<linkedInSignIn> need, signInNeeded());
  if (need) {
    out.NeedsSignIn = true;
    out.Reason = need->Reason;
    out.Since = need->At;
  } else if (!linkedInHere()) {
    TRY_ASSIGN(auto layers, store::Sources(*s));
    out.SignInHere = layers.contains("linkedin");
    out.NotConnected = !out.SignInHere && linkedInNeverConnected();
  }
  TRY(s->GetJSON(kShowWindowKey, out.ShowWindow));
  {
    std::lock_guard lock(liAssist.mu);
    out.SigningIn = liAssist.signingIn;
  }
  if (auto d = linkedin::Diagnostics(diagnosticsDir())) out.Diagnostics = d->Count;
  return out;
}

void App::emitBackground() {
  if (auto st = backgroundState()) emitValue(kBackgroundEvent, *st);
}

void App::saveDiagnostic(const std::optional<linkedin::Diagnostic>& d) {
  if (!d) return;
  auto saved = linkedin::SaveDiagnostic(diagnosticsDir(), *d);
  if (!saved) logErr("save LinkedIn diagnostic: " + saved.error().Message());
}

bool App::linkedInHere() {
  if (!hasCookies(linkedInDir())) return false;
  store::Store* s = snapshot().store;
  if (s == nullptr) return false;
  base::Time at;
  auto present = s->GetJSON(kSignedInHereKey, at);
  if (!present) return false;
  if (*present) return true;
  if (!usedLinkedIn()) return false;
  // Only remembers what the cookies and the store already show.
  (void)s->SetJSON(kSignedInHereKey, base::Now());
  return true;
}

bool App::linkedInNeverConnected() {
  store::Store* s = snapshot().store;
  if (s == nullptr) return false;
  if (auto need = signInNeeded(); !need || *need) return false;
  base::Time at;
  if (auto present = s->GetJSON(kSignedInHereKey, at); !present || *present) return false;
  if (usedLinkedIn()) return false;
  // Signed in through the LinkedIn view or the assistant's window, with no
  // read since: the session is in the profile's cookies.
  cookieVerdict session = cookieFileHas(linkedInDir(), {"li_at"}, linkedInDomain(), base::Now());
  return session.known ? !session.has : !hasCookies(linkedInDir());
}

bool App::usedLinkedIn() {
  store::Store* s = snapshot().store;
  if (s == nullptr) return false;
  if (auto last = store::LastStatsAt(*s); last && !last->IsZero()) return true;
  base::Time ok_at;
  if (auto present = s->GetJSON(kBackgroundOkKey, ok_at); present && *present) return true;
  auto layers = store::Sources(*s);
  return layers && layers->contains("linkedin");
}

base::Status App::linkedInWorked() {
  store::Store* s = snapshot().store;
  if (s == nullptr) return base::Fail(errStillStarting());
  TRY(s->SetJSON(kSignedInHereKey, base::Now()));
  TRY_ASSIGN(std::optional<linkedInSignIn> need, signInNeeded());
  if (!need) return base::Ok();
  TRY(s->SetJSON(kSignInNeedKey, linkedInSignIn{}));
  emitBackground();
  return base::Ok();
}

base::Status App::copyToClipboard(std::string_view text) {
  if (o_.CopyText) return o_.CopyText(text);
  std::function<base::Status(std::string_view)> copy;
  {
    std::lock_guard lock(liAssist.mu);
    copy = liAssist.copyText;
  }
  if (copy) return copy(text);
  std::shared_ptr<WindowPort> w;
  {
    std::lock_guard lock(mu_);
    w = window_;
  }
  if (!w) return base::Fail(ErrNoClipboard);
  return w->SetClipboard(text);
}

}  // namespace kestrova::app
