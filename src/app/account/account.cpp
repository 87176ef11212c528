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

std::string deviceName() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf) != 0) return deviceNameFor("");
  return deviceNameFor(buf);
}

std::string App::keyringService() const {
  std::string profile = LocalProfile();
  return profile.empty() ? "zenta-vori" : "zenta-vori-profile-" + profile;
}

keyring::Keyring& App::keychain() {
  if (!keychain_) keychain_ = o_.Keychain ? o_.Keychain : keyring::SecretService();
  return *keychain_;
}

App::resolvedAccount App::resolveAccount(std::string_view file_address,
                                         std::string_view file_key) const {
  // The program users get takes neither the file's address nor its key.
  api::Resolved r = api::ResolveAccount(api::devBuild, file_address, file_key);
  resolvedAccount out{.base = r.Address, .token = r.Key, .source = r.Source};
  // The shell (or a test) may pin the address the client talks to.
  if (!o_.BackendURL.empty()) out.base = o_.BackendURL;
  return out;
}

base::Result<api::AccountSettings> App::accountFile() {
  // Only a development build has an account file: the program users get
  // neither reads it nor moves a key it finds into the keyring.
  if (!api::devBuild || accountPath_.empty()) return api::AccountSettings{};
  return api::LoadAccountFile(accountPath_, keychain(), keyringService());
}

void App::initAccount() {
  std::lock_guard lock(accMu_);
  base::Result<std::string> dir = o_.DataDir();
  if (dir) {
    accountPath_ = *dir + "/account.json";
  } else {
    accountPathErr_ = dir.error();
  }
  // A damaged account file leaves the address to the environment or the
  // built-in one; it is logged with the saved sign-in's failure, if any,
  // once that has been read (readSavedSignIn).
  api::AccountSettings file;
  if (base::Result<api::AccountSettings> read = accountFile(); read) {
    file = std::move(*read);
  } else {
    std::lock_guard lock(startErrs_->mu);
    startErrs_->errs.push_back(read.error());
  }
  resolvedAccount r = resolveAccount(file.Address, file.Key);
  base_ = r.base;
  token_ = r.token;
  tokenSource_ = r.source;
  signStore_ = o_.SignInStore;
  if (!signStore_) {
    std::shared_ptr<auth::FileStore> sessions;
    if (dir) sessions = std::make_shared<auth::FileStore>(*dir + "/session.json");
    signStore_ = std::make_shared<auth::KeyringStore>(sessions, keyringService(), o_.Keychain);
  }
  web_ = o_.HTTP ? o_.HTTP : http::NewCurlClient();
  api_ = std::make_shared<api::Client>(
      api::ClientOptions{.BaseURL = base_, .Token = token_, .HTTP = web_, .Timeout = 90 * base::Second});
  session_ = auth::NewSessionReadLater(base_, signStore_, web_, [errs = startErrs_](const base::Error& err) {
    std::lock_guard lock(errs->mu);
    errs->errs.push_back(base::Wrap(err, "load the saved sign-in"));
  });
  api_->SetSession(session_);
}

void App::readSavedSignIn() {
  std::shared_ptr<auth::Session> s;
  {
    std::lock_guard lock(accMu_);
    s = session_;
  }
  if (s) s->LoadSaved();
  // Both sources of the account settings are known now: one line for what
  // went wrong, whichever thread read the sign-in first.
  std::vector<base::Error> errs;
  {
    std::lock_guard lock(startErrs_->mu);
    errs.swap(startErrs_->errs);
  }
  if (errs.empty()) return;
  std::string joined;
  for (const base::Error& e : errs) joined += (joined.empty() ? "" : "; ") + e.Message();
  base::Logf("account settings: %v (using the defaults)", joined);
}

void App::applyAccount(const std::string& address, const std::string& key) {
  if (!api_) return;
  resolvedAccount r = resolveAccount(address, key);
  base_ = r.base;
  token_ = r.token;
  tokenSource_ = r.source;
  std::string bare = r.base;
  while (!bare.empty() && bare.back() == '/') bare.pop_back();
  if (signStore_ && (!session_ || session_->Base() != bare)) {
    auth::NewSessionResult ns = auth::NewSession(r.base, signStore_, web_);
    if (!ns.err) logErr("load the saved sign-in: " + ns.err.error().Message());
    session_ = ns.session;
  }
  if (session_) {
    api_->SetAccount(r.base, r.token, session_);
  } else {
    api_->SetCredentials(r.base, r.token);
  }
}

base::Context App::callCtx() {
  std::lock_guard lock(mu_);
  return runCtx_;
}

// The account in use: what account.json and the environment resolved to
// when it was last applied (at start and after each save).
Account App::accountView() {
  Account a;
  a.APIURL = base_;
  const char* env = std::getenv("KESTROVA_API_URL");
  a.URLFromEnv = env != nullptr && *env != '\0';
  a.Source = tokenSource_;
  a.DevBuild = api::devBuild;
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
  if (a.SigningIn) a.SignInURL = signURL_;
  return a;
}

base::Result<Account> App::GetAccount() {
  std::lock_guard lock(accMu_);
  base::Result<api::AccountSettings> file = accountFile();
  if (!file) return base::Fail(base::Errorf("read account settings: %w", file.error()));
  return accountView();
}

base::Result<Account> App::SaveAccount(AccountInput in) {
  std::lock_guard lock(accMu_);
  if (accountPath_.empty()) {
    std::string why = "no settings folder to save the account in";
    if (accountPathErr_) why += ": " + accountPathErr_->Message();
    return base::Fail(base::Error::New(why));
  }
  if (!api::devBuild) {
    return base::Fail(base::Error::New("the backend can only be changed in a development build"));
  }
  TRY_ASSIGN(std::string address, api::NormalizeURL(in.APIURL));
  std::string key;
  if (in.ClearKey) {
    key.clear();
  } else if (!in.APIKey.empty()) {
    TRY(api::ValidateKey(in.APIKey));
    key = in.APIKey;
  } else if (base::Result<api::AccountSettings> file = accountFile(); file) {
    key = file->Key;  // an unreadable file keeps no key
  }
  if (base::Status saved = api::SaveAccountFile(accountPath_, address, key, keychain(),
                                                keyringService());
      !saved) {
    return base::Fail(base::Errorf("save account settings: %w", saved.error()));
  }
  applyAccount(address, key);
  return accountView();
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
  // A desktop with no browser to open: the page shows the address to open
  // by hand and the sign-in keeps waiting for it.
  lb.OnOpenFailed = [this](const std::string& address, const base::Error& why) {
    logErr("sign-in: the browser could not be opened (" + why.Message() +
              "); the window shows the address to open by hand");
    {
      std::lock_guard lock(signMu_);
      signURL_ = address;
    }
    if (base::Result<Account> a = GetAccount(); a) emitValue("account:signin", *a);
  };
  base::Result<auth::Grant> grant = lb.Run(ctx);
  base::Status st = grant ? session->Exchange(ctx, *grant) : base::Status(base::Fail(grant.error()));
  {
    std::lock_guard lock(signMu_);
    cancelSig_();
    cancelSig_ = nullptr;
    signURL_.clear();
  }
  TRY(st);
  // Consent given by another account stops auto mode before it sends in
  // this one's name.
  checkAutoAccount();
  // Recipes the backend serves only to a signed-in account come now.
  fetchRecipes();
  return GetAccount();
}

base::Status App::CancelSignIn() {
  std::lock_guard lock(signMu_);
  if (cancelSig_) cancelSig_();
  return base::Ok();
}

base::Status App::CopySignInAddress() {
  std::string address;
  {
    std::lock_guard lock(signMu_);
    if (cancelSig_) address = signURL_;
  }
  if (address.empty()) {
    return base::Fail(i18n::E("no sign-in is waiting for an address to be opened",
                              "nenhum login está esperando um endereço ser aberto"));
  }
  return copyToClipboard(address);
}

base::Result<Account> App::SignOut() {
  TRY_ASSIGN(std::shared_ptr<auth::Session> session, currentSession());
  if (!calls_.enter()) return base::Fail(errShuttingDown());
  gatePass pass(&calls_);
  // Nothing more is sent in the name of the account that leaves: the pause
  // (and the forgotten consent) comes before the sign-out itself.
  pauseAutoSignedOut();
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

std::string App::backendURL() {
  std::lock_guard lock(accMu_);
  return base_;
}

std::string App::accountUser() {
  std::shared_ptr<auth::Session> s;
  {
    std::lock_guard lock(accMu_);
    if (!token_.empty()) return "token";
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
  bool static_token = false;
  {
    std::lock_guard lock(accMu_);
    static_token = !token_.empty();
  }
  auth::Pin pin = session->Pin();
  if (pin.OK && !static_token) client = api_->WithSession(session->Pinned(pin));
  return step(callCtx(), *client);
}

}  // namespace kestrova::app
