#pragma once
// The adapter runtime: turns the integration packages in force into the
// ordered site fillers a run may pick from, answers for a job whether it can
// be filled by a dedicated filler, only tried with the generic one, sent in
// auto mode, or must pin the reviewed adapter, and stages adapter updates
// for the pipeline's retries.
//
// A platform whose package cannot run becomes a blocked adapter: a run that
// picks it fails with a clear message instead of silently falling back to
// the generic filler.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adapterid/identity.h"
#include "app/applier/adapter_choice.h"
#include "apply/run/adapters.h"
#include "base/context.h"
#include "base/errors.h"
#include "integrations/manager.h"
#include "jobs/job.h"
#include "pipeline/apply.h"

namespace kestrova::app {

inline const base::Error ErrAdapterNotStaged = base::Error::New("the adapter update was not staged");

// Why a platform cannot run, as the user reads it (in the interface language
// of each read); wraps `err`.
base::Error adapterBlockedError(const std::string& name, const base::Error& err);

// Stands for a platform whose package cannot run. With an inner filler it
// takes that filler's jobs and pages; without one it claims the source and
// the hosts it was given.
class blockedAdapter final : public apply::Adapter,
                             public apply::adapterInfoer,
                             public apply::DestinationAuthorizer,
                             public adapterBlocked {
 public:
  blockedAdapter(apply::adapterPtr inner, std::string id, std::string name, std::string source,
                 std::vector<std::string> hosts, base::Error err);

  apply::Filled Fill(const base::Context& ctx, const cdp::Page& tab, const apply::Applicant& applicant,
                     apply::Answerer* answerer, apply::Mode mode) override;
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override;
  bool AuthorizesDestination(const base::url::URL& address) const override;
  apply::AdapterInfo AdapterInfo() const override;
  base::Error blockedError() const override;

  const std::string& name() const { return name_; }

 private:
  apply::adapterPtr inner_;
  std::string id_, name_, source_;
  std::vector<std::string> hosts_;
  base::Error err_;
};

// The address is http(s) and its host (no port, any case) is one of the
// hosts or under one.
bool hostIn(const base::url::URL& address, const std::vector<std::string>& hosts);
// The id of an adapter that has an identity but no installed recipe.
std::optional<std::string> recipeMissing(const apply::Adapter& a);
// The built-in recipe of exactly this id and digest as an adapter.
base::Result<apply::adapterPtr> bundledAdapterByDigest(std::string_view id, std::string_view digest);

// The ordered set from the packages in force (in resolution order), the
// per-id errors, a whole-resolution error and the state: the built-in
// fillers in their order (each replaced by a downloaded package of its id,
// or blocked), then the other platforms in byte order of their ids, the
// generic filler last. `defaults` is the built-in list, generic last.
adapterSet buildAdapterSet(const apply::adapterList& defaults, const std::vector<integrations::Package>& packages,
                           std::map<std::string, base::Error> errors, const std::optional<base::Error>& whole,
                           const integrations::IntegrationState& state);
// The built-in list alone, each filler whose recipe is missing (and which
// does not stand aside) blocked.
adapterSet staticRuntimeSet(const apply::adapterList& defaults);

// One per process: owns the integration manager in force (obtained on first
// use) and caches the set of the capability questions per manager revision.
// It is also the pipeline's source of updated fillers for a failed dry run.
class platformRuntime final : public adapterRuntime, public pipeline::AdapterUpdater {
 public:
  struct obtained {
    std::shared_ptr<integrations::Manager> manager;
    std::optional<base::Error> err;
  };
  using Loader = std::function<obtained()>;

  // The built-in filler list; the app's defaults when unset.
  std::function<apply::adapterList()> Defaults;
  // The reduced manager used when the loader gives none.
  std::function<obtained()> Fallback;

  // The manager and the error met obtaining it; only the first call runs
  // the loader.
  obtained manager(const Loader& load = {});
  // What the runtime holds now, never loading.
  obtained loadedManager();
  // Installs a new manager (after a reset) and forgets the earlier error.
  void replace(std::shared_ptr<integrations::Manager> m);

  std::shared_ptr<const adapterSet> snapshot();

  void ensureRecipes(const base::Context& ctx) override;
  adapterSet forRun(const adapterid::Identity& reviewed) override;
  adapterSet forStaged(const adapterid::Identity& override_) override;
  std::optional<base::Error> verify(std::string_view id, std::string_view digest) override;

  bool canFill(const jobs::Job& job) { return snapshot()->canFill(job); }
  bool canTry(const jobs::Job& job) { return snapshot()->canTry(job); }
  bool autoReady(const jobs::Job& job) { return snapshot()->autoReady(job); }
  bool needsPin(const jobs::Job& job) { return snapshot()->needsPin(job); }

  std::string AdapterName(std::string_view id) override;
  bool AdapterActive(const adapterid::Identity& id) override;
  // Stages the newer release of one platform's package for a retry;
  // pipeline::ErrNoNewerAdapter or pipeline::ErrAdapterNeedsApproval in
  // those two cases.
  base::Result<adapterid::Identity> StageAdapterUpdate(const base::Context& ctx,
                                                       std::string_view id) override;

 private:
  apply::adapterList defaults() const;
  adapterSet resolve(const std::shared_ptr<integrations::Manager>& m, const adapterid::Identity& reviewed);

  std::mutex mu_;
  bool loaded_ = false;
  std::shared_ptr<integrations::Manager> m_;
  std::optional<base::Error> initErr_;

  std::mutex cacheMu_;
  std::shared_ptr<integrations::Manager> cacheFor_;
  uint64_t cacheRev_ = 0;
  std::shared_ptr<const adapterSet> cached_;
};

}  // namespace kestrova::app
