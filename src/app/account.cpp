// The account and sign-in bindings and the account-management calls.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "api/address.h"
#include "api/client.h"
#include "api/ops_account.h"
#include "api/ops_mail.h"
#include "app/app.h"
#include "app/datadir.h"
#include "auth/loopback.h"
#include "auth/session.h"
#include "auth/signin_store.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "platform/http/client.h"

namespace kestrova::app {

std::string keyPrefix(std::string_view token) {
  std::u32string cps = base::ToRunes(token);
  size_t keep = cps.size() > 12 ? 12 : std::min<size_t>(4, cps.size());
  return base::FromRunes(cps.substr(0, keep)) + "…";
}

std::string deviceNameFor(std::string_view host) {
  if (host.empty()) return "Kestrova on Linux";
  return std::string(host) + " (Linux)";
}

namespace {

std::string deviceName() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf) != 0) return deviceNameFor("");
  return deviceNameFor(buf);
}

}  // namespace

void App::initAccount() {
  api::Resolved r = api::Resolve("", "");
  base_ = !o_.BackendURL.empty() ? o_.BackendURL : r.Address;
  if (r.Source == "env") {
    token_ = r.Key;
    tokenSource_ = "env";
  } else {
    tokenSource_ = "none";
  }
  signStore_ = o_.SignInStore;
  if (!signStore_) {
    std::shared_ptr<auth::FileStore> file;
    if (base::Result<std::string> d = o_.DataDir(); d) {
      file = std::make_shared<auth::FileStore>(*d + "/session.json");
    }
    std::string profile = LocalProfile();
    signStore_ = std::make_shared<auth::KeyringStore>(
        file, profile.empty() ? "zenta-vori" : "zenta-vori-profile-" + profile, nullptr);
  }
  std::shared_ptr<http::Client> web = o_.HTTP ? o_.HTTP : http::NewCurlClient();
  api_ = std::make_shared<api::Client>(
      api::ClientOptions{.BaseURL = base_, .Token = token_, .HTTP = web, .Timeout = 90 * base::Second});
  auth::NewSessionResult ns = auth::NewSession(base_, signStore_, web);
  if (!ns.err) base::Log("load the saved sign-in: " + ns.err.error().Message());
  session_ = ns.session;
  api_->SetSession(session_);
}

base::Context App::callCtx() {
  std::lock_guard lock(mu_);
  return runCtx_;
}

Account App::accountView() {
  Account a;
  a.APIURL = base_;
  const char* env = std::getenv("KESTROVA_API_URL");
  a.URLFromEnv = env != nullptr && *env != '\0';
  a.Source = tokenSource_;
  if (!token_.empty()) {
    a.SignedIn = true;
    a.KeyPrefix = keyPrefix(token_);
  } else if (session_) {
    if (std::optional<auth::Saved> info = session_->Info(); info) {
      a.SignedIn = true;
      a.Source = "session";
      a.Email = info->Email;
      a.Name = info->Name;
      a.DeviceName = info->DeviceName;
    }
  }
  a.Storage = signStore_ ? signStore_->Kind() : "";
  std::lock_guard lock(signMu_);
  a.SigningIn = static_cast<bool>(cancelSig_);
  return a;
}

base::Result<Account> App::GetAccount() {
  std::lock_guard lock(accMu_);
  return accountView();
}

base::Result<Account> App::SaveAccount(AccountInput in) {
  (void)in;
  return base::Fail(base::Error::New("the backend can only be changed in a development build"));
}

base::Result<std::shared_ptr<auth::Session>> App::currentSession() {
  std::lock_guard lock(accMu_);
  if (!session_) return base::Fail(base::Error::New("no backend configured"));
  return session_;
}

base::Result<Account> App::SignIn() {
  TRY_ASSIGN(std::shared_ptr<auth::Session> session, currentSession());
  base::Context ctx;
  {
    std::lock_guard lock(signMu_);
    if (cancelSig_) {
      return base::Fail(i18n::E("a sign-in is already waiting for the browser",
                                "já há um login esperando o navegador"));
    }
    if (!calls_.enter()) return base::Fail(errShuttingDown());
    auto [c, cancel] = base::WithCancel(callCtx());
    ctx = c;
    cancelSig_ = cancel;
  }
  gatePass pass(&calls_);
  auth::Loopback lb{.Base = session->Base(), .Mode = "google", .DeviceName = deviceName()};
  std::function<base::Status(const std::string&)> open = o_.OpenBrowser;
  lb.Open = open ? auth::BrowserOpener(open) : auth::BrowserOpener(auth::OpenInBrowser);
  base::Result<auth::Grant> grant = lb.Run(ctx);
  base::Status st = grant ? session->Exchange(ctx, *grant) : base::Status(base::Fail(grant.error()));
  {
    std::lock_guard lock(signMu_);
    cancelSig_();
    cancelSig_ = nullptr;
  }
  TRY(st);
  return GetAccount();
}

base::Status App::CancelSignIn() {
  std::lock_guard lock(signMu_);
  if (cancelSig_) cancelSig_();
  return base::Ok();
}

base::Result<Account> App::SignOut() {
  TRY_ASSIGN(std::shared_ptr<auth::Session> session, currentSession());
  if (!calls_.enter()) return base::Fail(errShuttingDown());
  gatePass pass(&calls_);
  // Auto mode pauses for "signed_out" once it exists.
  if (base::Status s = session->SignOut(callCtx()); !s) {
    return base::Fail(i18n::Errorf("signed out, but the saved sign-in could not be removed: %w",
                                   "você saiu, mas não foi possível remover o login salvo: %w",
                                   s.error()));
  }
  return GetAccount();
}

base::Result<std::string> App::TestAccount() {
  if (!api_) return base::Fail(base::Error::New("no backend configured"));
  if (!api_->HasCredentials()) return base::Fail(auth::errNotSignedIn);
  if (!calls_.enter()) return base::Fail(errShuttingDown());
  gatePass pass(&calls_);
  TRY_ASSIGN(api::MeUser me, api::Me(*api_, callCtx()));
  return base::json::Marshal(me);
}

std::string App::accountUser() {
  if (!token_.empty()) return "token";
  std::shared_ptr<auth::Session> s;
  {
    std::lock_guard lock(accMu_);
    s = session_;
  }
  if (!s) return "";
  std::optional<auth::Saved> info = s->Info();
  return info ? info->UserID : "";
}

base::Status App::accountCall(const AccountStep& step) {
  TRY_ASSIGN(std::shared_ptr<auth::Session> session, currentSession());
  if (!api_) return base::Fail(base::Error::New("no backend configured"));
  if (!api_->HasCredentials()) return base::Fail(auth::errNotSignedIn);
  if (!calls_.enter()) return base::Fail(errShuttingDown());
  gatePass pass(&calls_);
  // Bound to the sign-in of this moment: a sign-out or another sign-in
  // while the step runs makes it fail instead of acting for someone else.
  std::shared_ptr<api::Client> client = api_;
  auth::Pin pin = session->Pin();
  if (pin.OK && token_.empty()) client = api_->WithSession(session->Pinned(pin));
  return step(callCtx(), *client);
}

}  // namespace kestrova::app
