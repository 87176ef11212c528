#include "app/platform/platform_runtime.h"

#include <algorithm>
#include <set>

#include "adapterfault/known_errors.h"
#include "apply/adapters/defaults.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/page/errors.h"
#include "base/format.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::app {

namespace {

constexpr std::string_view kFirstParty = "firstparty.";

// The manager's own "not downloaded" and the apply side's are two
// identities of the same condition; either counts.
bool notDownloaded(const base::Error& err) {
  return base::Is(err, integrations::ErrNotDownloaded) || base::Is(err, adapterfault::ErrRecipeNotDownloaded);
}

class blockedErrorNode final : public base::ErrorNode {
 public:
  blockedErrorNode(std::string en, std::string pt, std::vector<base::Error> wrapped)
      : en_(std::move(en)), pt_(std::move(pt)), wrapped_(std::move(wrapped)) {}
  const std::string& Message() const override { return i18n::IsPT() ? pt_ : en_; }
  std::span<const base::Error> Wrapped() const override { return wrapped_; }

 private:
  std::string en_, pt_;
  std::vector<base::Error> wrapped_;
};

std::string withoutFirstParty(std::string_view id) {
  if (id.starts_with(kFirstParty)) id.remove_prefix(kFirstParty.size());
  return std::string(id);
}

base::Error notDownloadedFor(const std::string& id) {
  return base::Errorf("integration %s: %w", id, adapterfault::ErrRecipeNotDownloaded);
}

}  // namespace

base::Error adapterBlockedError(const std::string& name, const base::Error& err) {
  std::string en, pt;
  if (notDownloaded(err) && base::Is(err, integrations::ErrSignIn)) {
    en = base::Sprintf(
        "Sign in to Kestrova to download its form fillers: %s applications start once they're on this computer.",
        name);
    pt = base::Sprintf(
        "Entre na Kestrova para baixar os preenchedores de formulário: as candidaturas da %s começam quando eles "
        "estiverem neste computador.",
        name);
  } else if (notDownloaded(err)) {
    en = base::Sprintf(
        "Kestrova is still downloading its form fillers: %s applications start once they're on this computer. "
        "Check your connection if this takes long.",
        name);
    pt = base::Sprintf(
        "A Kestrova ainda está baixando os preenchedores de formulário: as candidaturas da %s começam quando eles "
        "estiverem neste computador. Verifique sua conexão se demorar.",
        name);
  } else {
    en = base::Sprintf(
        "Kestrova can't fill %s applications right now (%v). See Settings → App → Platform integrations.", name,
        err);
    pt = base::Sprintf(
        "A Kestrova não consegue preencher candidaturas da %s agora (%v). Veja Configurações → App → Integrações "
        "de plataformas.",
        name, err);
  }
  std::vector<base::Error> wrapped{err};
  // The applier tells a recipe still to come from other failures by the
  // apply side's identity.
  if (notDownloaded(err) && !base::Is(err, adapterfault::ErrRecipeNotDownloaded)) {
    wrapped.push_back(adapterfault::ErrRecipeNotDownloaded);
  }
  return base::Error(std::make_shared<blockedErrorNode>(std::move(en), std::move(pt), std::move(wrapped)));
}

// ---- the blocked adapter ----

blockedAdapter::blockedAdapter(apply::adapterPtr inner, std::string id, std::string name, std::string source,
                               std::vector<std::string> hosts, base::Error err)
    : inner_(std::move(inner)),
      id_(std::move(id)),
      name_(std::move(name)),
      source_(std::move(source)),
      hosts_(std::move(hosts)),
      err_(std::move(err)) {}

apply::Filled blockedAdapter::Fill(const base::Context&, const cdp::Page&, const apply::Applicant&,
                                   apply::Answerer*, apply::Mode) {
  return apply::Filled{.Result = {}, .Err = base::Fail(blockedError())};
}

bool blockedAdapter::Match(const base::url::URL& address) const {
  if (inner_) return inner_->Match(address);
  return hostIn(address, hosts_);
}

std::string blockedAdapter::Source() const { return inner_ ? inner_->Source() : source_; }

bool blockedAdapter::AuthorizesDestination(const base::url::URL& address) const {
  if (!inner_) return hostIn(address, hosts_);
  if (const auto* a = dynamic_cast<const apply::DestinationAuthorizer*>(inner_.get())) {
    return a->AuthorizesDestination(address);
  }
  return true;
}

apply::AdapterInfo blockedAdapter::AdapterInfo() const { return apply::AdapterInfo{.ID = id_}; }

base::Error blockedAdapter::blockedError() const { return adapterBlockedError(name_, err_); }

bool hostIn(const base::url::URL& address, const std::vector<std::string>& hosts) {
  if (address.Scheme != "https" && address.Scheme != "http") return false;
  std::string host = base::ToLower(address.Hostname());
  if (host.empty()) return false;
  for (const std::string& h : hosts) {
    std::string want = base::ToLower(h);
    if (want.empty()) continue;
    if (host == want || (host.size() > want.size() && host.ends_with("." + want))) return true;
  }
  return false;
}

std::optional<std::string> recipeMissing(const apply::Adapter& a) {
  std::optional<apply::AdapterInfo> info = apply::infoOf(a);
  if (info && !info->ID.empty() && info->Digest.empty()) return info->ID;
  return std::nullopt;
}

base::Result<apply::adapterPtr> bundledAdapterByDigest(std::string_view id, std::string_view digest) {
  for (const apply::recipePtr& r : apply::BundledRecipes()) {
    if (r->ID() == id && r->Digest() == digest) return apply::NewBundledAdapter(id, r->Variant());
  }
  return base::Fail(base::Errorf("%w: %s", apply::ErrRecipeNotFound, id));
}

// ---- building a set ----

adapterSet buildAdapterSet(const apply::adapterList& defaults, const std::vector<integrations::Package>& packages,
                           std::map<std::string, base::Error> errors, const std::optional<base::Error>& whole,
                           const integrations::IntegrationState& state) {
  std::map<std::string, std::string, std::less<>> names;
  std::map<std::string, std::vector<std::string>, std::less<>> hosts;
  for (const integrations::IntegrationInfo& i : state.Integrations) {
    names[i.ID] = i.Name;
    hosts[i.ID] = i.Hosts;
    if (whole) errors.insert_or_assign(i.ID, *whole);
  }
  auto nameOf = [&names](const std::string& id) {
    auto it = names.find(id);
    return it != names.end() && !it->second.empty() ? it->second : id;
  };

  std::set<std::pair<std::string, std::string>> builtIn;
  for (const apply::recipePtr& r : apply::BundledRecipes()) builtIn.emplace(r->ID(), r->Digest());
  std::set<std::string, std::less<>> defaultIDs;
  for (const apply::adapterPtr& d : defaults) {
    if (std::optional<apply::AdapterInfo> info = apply::infoOf(*d); info && !info->ID.empty()) {
      defaultIDs.insert(info->ID);
    }
  }

  adapterSet set;
  std::map<std::string, apply::adapterPtr> resolved;
  if (!whole) {
    std::unique_ptr<apply::Registry> registry;
    for (const integrations::Package& p : packages) {
      if (p.Beta) set.beta.insert(p.ID);
      bool bundled = builtIn.contains({p.ID, p.Digest});
      if (bundled && defaultIDs.contains(p.ID)) continue;
      base::Result<apply::adapterPtr> made = [&]() -> base::Result<apply::adapterPtr> {
        if (bundled) return bundledAdapterByDigest(p.ID, p.Digest);
        if (!registry) registry = apply::NewRegistry();
        TRY_ASSIGN(apply::recipePtr recipe, registry->InstallVerified(p.Data));
        return registry->AdapterByDigest(recipe->Digest());
      }();
      if (made) {
        resolved.insert_or_assign(p.ID, *made);
      } else {
        errors.insert_or_assign(p.ID, made.error());
      }
    }
  }

  apply::adapterPtr generic;
  for (const apply::adapterPtr& d : defaults) {
    if (apply::isGeneric(*d)) {
      generic = d;
      continue;
    }
    std::optional<apply::AdapterInfo> info = apply::infoOf(*d);
    std::string id = info ? info->ID : std::string();
    auto err = errors.find(id);
    auto got = resolved.find(id);
    bool hasErr = !id.empty() && err != errors.end();
    if (whole && !id.empty()) {
      set.adapters.push_back(std::make_shared<blockedAdapter>(d, id, nameOf(id), "", std::vector<std::string>{},
                                                              *whole));
    } else if (apply::StandsAside(*d) && got == resolved.end() &&
               (err == errors.end() || notDownloaded(err->second))) {
      set.adapters.push_back(d);
    } else if (hasErr) {
      set.adapters.push_back(
          std::make_shared<blockedAdapter>(d, id, nameOf(id), "", std::vector<std::string>{}, err->second));
    } else if (got != resolved.end()) {
      set.adapters.push_back(got->second);
    } else if (std::optional<std::string> missing = recipeMissing(*d)) {
      set.adapters.push_back(std::make_shared<blockedAdapter>(d, id, nameOf(id), "", std::vector<std::string>{},
                                                              notDownloadedFor(id)));
    } else {
      set.adapters.push_back(d);
    }
    resolved.erase(id);
    errors.erase(id);
  }

  std::set<std::string> rest;  // byte order
  for (const auto& [id, _] : resolved) rest.insert(id);
  for (const auto& [id, _] : errors) rest.insert(id);
  for (const std::string& id : rest) {
    auto got = resolved.find(id);
    auto err = errors.find(id);
    if (got != resolved.end() && err == errors.end()) {
      set.adapters.push_back(got->second);
      continue;
    }
    auto h = hosts.find(id);
    if (h == hosts.end() || h->second.empty()) continue;
    base::Error why = err != errors.end() ? err->second : notDownloadedFor(id);
    set.adapters.push_back(
        std::make_shared<blockedAdapter>(nullptr, id, nameOf(id), withoutFirstParty(id), h->second, why));
  }
  if (generic) set.adapters.push_back(generic);
  return set;
}

adapterSet staticRuntimeSet(const apply::adapterList& defaults) {
  adapterSet set;
  for (const apply::adapterPtr& d : defaults) {
    std::optional<std::string> missing = apply::isGeneric(*d) ? std::nullopt : recipeMissing(*d);
    if (missing && !apply::StandsAside(*d)) {
      set.adapters.push_back(std::make_shared<blockedAdapter>(d, *missing, *missing, "", std::vector<std::string>{},
                                                              notDownloadedFor(*missing)));
    } else {
      set.adapters.push_back(d);
    }
  }
  return set;
}

// ---- the runtime ----

apply::adapterList platformRuntime::defaults() const {
  return Defaults ? Defaults() : apply::DefaultAdapters();
}

platformRuntime::obtained platformRuntime::manager(const Loader& load) {
  std::lock_guard lock(mu_);
  if (!loaded_) {
    loaded_ = true;
    obtained got;
    if (load) got = load();
    m_ = got.manager;
    if (got.err) initErr_ = got.err;
    if (!m_ && Fallback) {
      obtained fb = Fallback();
      m_ = fb.manager;
      if (fb.err && !initErr_) initErr_ = fb.err;
    }
  }
  return {m_, initErr_};
}

platformRuntime::obtained platformRuntime::loadedManager() {
  std::lock_guard lock(mu_);
  return {m_, initErr_};
}

void platformRuntime::replace(std::shared_ptr<integrations::Manager> m) {
  std::lock_guard lock(mu_);
  loaded_ = true;
  m_ = std::move(m);
  initErr_.reset();
}

adapterSet platformRuntime::resolve(const std::shared_ptr<integrations::Manager>& m,
                                    const adapterid::Identity& reviewed) {
  if (!m) return staticRuntimeSet(defaults());
  base::Result<integrations::Resolution> r = m->Resolve(reviewed.AdapterID, reviewed.AdapterDigest);
  integrations::IntegrationState state = m->State();
  if (!r) return buildAdapterSet(defaults(), {}, {}, r.error(), state);
  return buildAdapterSet(defaults(), r->Packages, std::move(r->Errors), std::nullopt, state);
}

std::shared_ptr<const adapterSet> platformRuntime::snapshot() {
  std::shared_ptr<integrations::Manager> m = manager().manager;
  uint64_t rev = m ? m->Revision() : 0;
  std::lock_guard lock(cacheMu_);
  if (cached_ && cacheFor_ == m && cacheRev_ == rev) return cached_;
  cached_ = std::make_shared<const adapterSet>(resolve(m, {}));
  cacheFor_ = m;
  cacheRev_ = rev;
  return cached_;
}

void platformRuntime::ensureRecipes(const base::Context& ctx) {
  std::shared_ptr<integrations::Manager> m = manager().manager;
  if (!m || !m->Missing()) return;
  auto [bctx, cancel] = base::WithTimeout(ctx, 30 * base::Second);
  if (base::Status s = m->FetchBaseline(bctx); !s) {
    base::Log("download the built-in form recipes: " + s.error().Message());
  }
  cancel();
}

adapterSet platformRuntime::forRun(const adapterid::Identity& reviewed) { return resolve(manager().manager, reviewed); }

adapterSet platformRuntime::forStaged(const adapterid::Identity& override_) {
  std::shared_ptr<integrations::Manager> m = manager().manager;
  if (!m) return staticRuntimeSet(defaults());
  base::Result<integrations::Resolution> r = m->Resolve("", "");
  if (!r) return buildAdapterSet(defaults(), {}, {}, r.error(), m->State());
  std::vector<integrations::Package> packages;
  for (integrations::Package& p : r->Packages) {
    if (p.ID != override_.AdapterID) packages.push_back(std::move(p));
  }
  base::Result<integrations::Package> staged = m->StagedPackage(override_.AdapterID, override_.AdapterDigest);
  if (!staged) {
    r->Errors.insert_or_assign(override_.AdapterID, staged.error());
  } else {
    r->Errors.erase(override_.AdapterID);
    packages.push_back(std::move(*staged));
  }
  return buildAdapterSet(defaults(), packages, std::move(r->Errors), std::nullopt, m->State());
}

std::optional<base::Error> platformRuntime::verify(std::string_view id, std::string_view digest) {
  std::shared_ptr<integrations::Manager> m = manager().manager;
  if (!m || id.empty()) return std::nullopt;
  base::Result<integrations::Resolution> r = m->Resolve(id, digest);
  if (!r) return r.error();
  if (auto it = r->Errors.find(std::string(id)); it != r->Errors.end()) return it->second;
  return std::nullopt;
}

std::string platformRuntime::AdapterName(std::string_view id) {
  if (std::shared_ptr<integrations::Manager> m = manager().manager) {
    for (const integrations::IntegrationInfo& i : m->State().Integrations) {
      if (i.ID == id && !i.Name.empty()) return i.Name;
    }
  }
  if (id.starts_with(kFirstParty)) return withoutFirstParty(id);
  return std::string(id);
}

bool platformRuntime::AdapterActive(const adapterid::Identity& id) {
  std::shared_ptr<integrations::Manager> m = manager().manager;
  if (!m || id.AdapterID.empty() || id.AdapterDigest.empty()) return false;
  base::Result<integrations::Resolution> r = m->Resolve("", "");
  if (!r || r->Errors.contains(id.AdapterID)) return false;
  for (const integrations::Package& p : r->Packages) {
    if (p.ID == id.AdapterID) return p.Digest == id.AdapterDigest;
  }
  return false;
}

base::Result<adapterid::Identity> platformRuntime::StageAdapterUpdate(
    const base::Context& ctx, std::string_view id) {
  std::shared_ptr<integrations::Manager> m = manager().manager;
  if (!m) return base::Fail(pipeline::ErrNoNewerAdapter);
  integrations::StagedOutcome got = m->CheckOne(ctx, id);
  std::optional<base::Error> err;
  if (!got.Err) err = got.Err.error();
  if ((err && base::Is(*err, integrations::ErrNeedsReview)) || got.Release.RequiresApproval) {
    return base::Fail(pipeline::ErrAdapterNeedsApproval);
  }
  if (err && (base::Is(*err, integrations::ErrNoNewerRelease) || base::Is(*err, integrations::ErrUpdatesDisabled))) {
    return base::Fail(pipeline::ErrNoNewerAdapter);
  }
  if (err) return base::Fail(*err);
  const integrations::Release& rel = got.Release.Release;
  if (!got.Release.Staged || rel.ID != id || rel.Digest.empty()) return base::Fail(ErrAdapterNotStaged);
  return adapterid::Identity{.AdapterID = rel.ID,
                             .AdapterVersion = rel.Version,
                             .AdapterDigest = rel.Digest,
                             .AdapterVariant = "",
                             .AdapterPolicy = rel.Policy};
}

}  // namespace kestrova::app
