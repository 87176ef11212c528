// App's side of the platform integrations: the manager's configuration
// (cache folder, catalog, first-party packages, keyrings, verifiers, the
// install gate), the account's download credentials, the move of default
// package addresses to the configured backend, and the manager built at
// start-up (or the reduced one when the full one cannot be built).
#include <algorithm>

#include "api/address.h"
#include "apply/adapters/recipe/registry.h"
#include "app/app.h"
#include "app/system/integrations_glue.h"
#include "auth/session.h"
#include "base/format.h"
#include "base/log.h"
#include "base/text.h"
#include "base/url.h"
#include "integrations_settings.h"

namespace kestrova::app {

namespace {

// Ignores letter case only, so "Example.COM" equals "example.com"; no port is added or dropped
// before comparing. forBackend also uses it for schemes.
bool sameHost(std::string_view a, std::string_view b) { return base::ToLower(a) == base::ToLower(b); }

// A bearer token travels only encrypted, or to this machine (a backend
// under development).
bool safeForToken(std::string_view address) {
  // An address that doesn't parse counts as unfit for a token. The hostname matters for http
  // alone; https passes for whatever host it names.
  base::Result<base::url::URL> u = base::url::Parse(address);
  if (!u) return false;
  std::string scheme = base::ToLower(u->Scheme);
  return scheme == "https" || (scheme == "http" && api::isLocalhost(u->Hostname()));
}

std::string cutSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

makerHosts recipeMakerHosts() {
  makerHosts h{generated::kRecipeWebHost, generated::kRecipeOlderHost};
  // With no web host built in, the catalog address supplies it. If that doesn't parse either, web
  // stays empty, and callers must treat an empty host as "no such host" rather than compare
  // against it.
  if (h.web.empty()) {
    if (base::Result<base::url::URL> u = base::url::Parse(adapterCatalogURL()); u) h.web = u->Host;
  }
  return h;
}

bool forBackend(std::string_view address, std::string_view base, const makerHosts& hosts) {
  base::Result<base::url::URL> b = base::url::Parse(base);
  if (!b || address.empty() || b->Host.empty()) return false;
  base::Result<base::url::URL> u = base::url::Parse(address);
  if (!u || !sameHost(u->Scheme, b->Scheme)) return false;
  if (sameHost(u->Host, b->Host)) return true;
  // The one alias: the product's web host is also reached as the older one.
  if (!hosts.web.empty() && !hosts.older.empty() && sameHost(b->Host, hosts.web)) return sameHost(u->Host, hosts.older);
  return false;
}

// Translates account errors into ones the integrations code knows. Sign-in failures are joined
// with ErrSignIn, so callers can still find the original error; an HTTP failure keeps just its
// status; anything else passes through unchanged.
base::Error recipeCredentialError(const base::Error& err) {
  if (base::Is(err, auth::errNotSignedIn) || base::Is(err, auth::ErrSessionEnded)) {
    return base::Join({integrations::ErrSignIn, err});
  }
  if (const api::HTTPError* h = base::As<api::HTTPError>(err); h != nullptr) {
    return base::Errorf("account server: %w", integrations::NewStatusError(h->Status));
  }
  return err;
}

// The account's download credentials: a token only for the backend's own
// address, so a package host elsewhere never sees it.
class recipeCredentials final : public integrations::Credentials {
 public:
  using Snapshot = std::function<App::credentialView()>;
  // Keeps a function instead of a fixed view, so each Token or Refresh call sees the account as it
  // is then, even after a sign-in or a change of backend. The hosts are fixed at construction.
  recipeCredentials(Snapshot s, makerHosts hosts) : snap_(std::move(s)), hosts_(std::move(hosts)) {}

  base::Result<std::string> Token(const base::Context& ctx, std::string_view url) override {
    App::credentialView v = snap_();
    // An empty token returned as success means the download goes ahead without one; it is not a
    // failure. This test comes before any token is looked up, so a foreign address never causes a
    // session call.
    if (!forBackend(url, v.base, hosts_) || !safeForToken(url)) return std::string();
    // A fixed token wins over the session.
    if (!v.token.empty()) return v.token;
    if (v.session && cutSlashes(v.session->Base()) == cutSlashes(v.base) && v.session->SignedIn()) {
      base::Result<std::string> t = v.session->Token(ctx);
      if (!t) return base::Fail(recipeCredentialError(t.error()));
      return *t;
    }
    return base::Fail(integrations::ErrSignIn);
  }

  base::Result<std::string> Refresh(const base::Context& ctx, std::string_view url,
                                    std::string_view rejected) override {
    App::credentialView v = snap_();
    // A fixed token can't be renewed, so its rejection stands as a 401; a foreign address gets the
    // same answer.
    if (!forBackend(url, v.base, hosts_) || !safeForToken(url) || !v.token.empty()) {
      return base::Fail(integrations::NewStatusError(401));
    }
    if (v.session && cutSlashes(v.session->Base()) == cutSlashes(v.base)) {
      // The rejected token is passed along so the session knows which one the server refused.
      base::Result<std::string> t = v.session->Refresh(ctx, std::string(rejected));
      if (!t) return base::Fail(recipeCredentialError(t.error()));
      return *t;
    }
    return base::Fail(integrations::ErrSignIn);
  }

 private:
  Snapshot snap_;
  makerHosts hosts_;
};

// Copies all four values under one lock, so base, token and session come from the same moment.
// Callers then work on the copy and don't hold accMu_ during network calls.
App::credentialView App::credentials() {
  std::lock_guard lock(accMu_);
  return {base_, token_, session_, api_ != nullptr};
}

std::string App::recipeURL(std::string_view address) {
  credentialView v = credentials();
  if (!v.hasClient) return std::string(address);
  return recipeURLFor(address, v.base, recipeMakerHosts());
}

std::string recipeURLFor(std::string_view address, std::string_view base, const makerHosts& hosts) {
  const std::string unchanged(address);
  base::Result<base::url::URL> u = base::url::Parse(address);
  if (!u || u->Scheme != "https" || !u->RawQuery.empty() || u->ForceQuery || u->Host.empty()) return unchanged;
  // "/adapters/" + id + "/" + version + "/recipe.json", nothing else.
  std::vector<std::string> parts = base::Split(u->Path, "/");
  // The leading slash makes the first part empty, so a matching path splits into exactly five: "",
  // "adapters", id, version, "recipe.json".
  if (parts.size() != 5 || !parts[0].empty() || parts[1] != "adapters" || parts[2].empty() || parts[3].empty() ||
      parts[4] != "recipe.json") {
    return unchanged;
  }
  if (forBackend(unchanged, base, hosts)) return unchanged;
  bool maker = (!hosts.web.empty() && sameHost(u->Host, hosts.web)) ||
               (!hosts.older.empty() && sameHost(u->Host, hosts.older));
  if (!maker) return unchanged;
  base::Result<base::url::URL> b = base::url::Parse(cutSlashes(std::string(base)));
  // The new address is built from the base's host and path alone, so a base with user info, a
  // query or a fragment is turned down rather than silently losing that part.
  if (!b || b->Scheme != "https" || b->Host.empty() || b->User || !b->RawQuery.empty() || b->ForceQuery ||
      !b->Fragment.empty()) {
    return unchanged;
  }
  return "https://" + b->Host + b->EscapedPath() + u->EscapedPath();
}

// Builds a fresh configuration on every call, for start-up and again for a reset. The callbacks
// capture the link, not this, and look App up on each call because the manager can outlive it.
base::Result<integrations::Config> App::platformIntegrationConfig() {
  integrations::Config c;
  // The manager may outlive App: without it nothing is installed.
  c.Hold = [l = link_]() -> std::pair<installGate::release, bool> {
    linkUse use(l);
    if (use.app() == nullptr) return {nullptr, false};
    return use.app()->holdInstall();
  };
  c.Validate = validateRecipeRelease;
  std::string dir = dataDir();
  if (!dir.empty()) c.Dir = dir + "/integrations";

  TRY_ASSIGN(platformPackages lists, baselinePlatformPackages());
  c.Bundled = lists.bundled;
  c.Baseline = lists.download;
  c.Install = installBaseline;
  // Once App is gone the snapshot is an empty view; its empty base matches no address, so Token
  // answers with an empty token.
  if (credentials().hasClient) {
    std::shared_ptr<link> l = link_;
    c.Credentials = std::make_shared<recipeCredentials>(
        [l]() -> credentialView {
          linkUse use(l);
          if (use.app() == nullptr) return {};
          return use.app()->credentials();
        },
        recipeMakerHosts());
  }
  {
    std::shared_ptr<link> l = link_;
    c.RecipeURL = [l](std::string_view address) -> std::string {
      linkUse use(l);
      if (use.app() == nullptr) return std::string(address);
      return use.app()->recipeURL(address);
    };
    c.LogBaselineError = [l](std::string_view text) {
      linkUse use(l);
      std::string line = "download the form recipes: " + std::string(text);
      if (use.app() != nullptr) {
        use.app()->logErr(line);
      } else {
        base::Log(line);
      }
    };
  }

  TRY_ASSIGN(auto texts, adapterKeyringTexts(buildAdapterKeyrings()));
  c.CatalogURL = adapterCatalogURL();
  // Without release keys the configuration ends here, with the catalog address set but no Verify
  // function.
  if (texts.first.empty()) return c;

  TRY_ASSIGN(adapters::Keyring release, parseAdapterKeyring(texts.first));
  adapters::Keyring timestamp;
  if (!texts.second.empty()) {
    base::Result<adapters::Keyring> t = parseAdapterKeyring(texts.second);
    if (!t) return base::Fail(base::Errorf("adapter timestamp keyring: %w", t.error()));
    timestamp = std::move(*t);
  }
  // The timestamp keyring is optional; a null pointer tells the check there is none, as distinct
  // from one that was supplied.
  TRY(checkAdapterKeyrings(release, texts.second.empty() ? nullptr : &timestamp));
  if (release.empty()) return c;

  std::string install_id = o_.Prefs != nullptr ? o_.Prefs->installID() : std::string();
  // Falls back to the preferences file in the data folder when the options carry no store or its
  // id is empty. With no data folder either, the id stays empty.
  if (install_id.empty() && !dir.empty()) install_id = prefsFile(dir + "/prefs.json").installID();
  catalogVerifierOptions vo;
  vo.release = release;
  vo.timestamp = timestamp;
  // 7 days (168 hours) without a timestamp keyring, 365 days (8760 hours) with one.
  vo.lifetime = (timestamp.empty() ? 7 : 365) * 24 * base::Hour;
  vo.runtime = adapterRuntime();
  vo.installID = install_id;
  vo.packages = lists.bundled;
  vo.packages.insert(vo.packages.end(), lists.download.begin(), lists.download.end());
  c.Verify = catalogVerifier(std::move(vo));
  if (!timestamp.empty()) c.VerifyTimestamp = timestampVerifier(release, timestamp);
  return c;
}

// Three outcomes: a manager without error is the full one; a manager with an error is the reduced
// one, and the error says why; an error alone means neither could be built.
// platformIntegrationAction relies on this distinction.
App::platformManager App::newPlatformIntegrationManager() {
  base::Result<integrations::Config> cfg = platformIntegrationConfig();
  if (!cfg) return {nullptr, cfg.error()};
  if (o_.IntegrationsHook) o_.IntegrationsHook(*cfg);
  base::Result<std::shared_ptr<integrations::Manager>> m = integrations::Manager::New(*cfg);
  if (m) return {*m, std::nullopt};
  base::Result<std::shared_ptr<integrations::Manager>> fb = fallbackPlatformManager(*cfg);
  if (fb) return {*fb, m.error()};
  return {nullptr, m.error()};
}

void App::startIntegrations() {
  // The first-party adapters fill only with their built-in recipes
  // installed; a refusal leaves that platform to download its package.
  if (base::Status s = apply::InstallBaseline(); !s) {
    logErr(base::Sprintf("install the built-in recipes: %v", s.error()));
  }
  // The building happens before mu_ is taken, so other users of the lock don't wait for it.
  platformManager pm = newPlatformIntegrationManager();
  if (pm.err) logErr(base::Sprintf("platform integrations: %v", *pm.err));
  if (!pm.manager) {
    // Even without a configuration the built-in first-party packages stay
    // usable.
    base::Result<std::shared_ptr<integrations::Manager>> fb = fallbackPlatformManager({});
    // pm.err is kept beside the fallback manager, so built-in packages work while update actions
    // still report the failure.
    if (fb) pm.manager = *fb;
  }
  std::lock_guard lock(mu_);
  platform_ = std::move(pm);
}

// Returns a copy, so the shared pointer keeps the manager alive even if a reset replaces platform_
// meanwhile.
App::platformManager App::platformIntegrations() {
  std::lock_guard lock(mu_);
  return platform_;
}

}  // namespace kestrova::app
