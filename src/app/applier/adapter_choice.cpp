/*
 * Decides which filler takes a job and under which identity it is recorded. The predicates each
 * pick afresh and then narrow the result: a blocked adapter fails canFill, canTry and autoReady,
 * while needsPin looks at the identity alone. identityOf turns a pick into the identity a run
 * records, and pinUnusable wraps the errors of a submit bound to one. The once flag in
 * staticAdapterSet is the only state this code keeps between calls.
 */
#include "app/applier/adapter_choice.h"

#include <mutex>

#include "adapterfault/known_errors.h"
#include "apply/adapters/defaults.h"
#include "apply/adapters/recipe/registry.h"
#include "base/format.h"
#include "base/log.h"

namespace kestrova::app {

// A cross-cast: adapterBlocked is no base of Adapter, so only the run-time type can tell. Null
// gives null.
const adapterBlocked* blockedOf(const apply::Adapter* a) {
  return dynamic_cast<const adapterBlocked*>(a);
}

apply::picked adapterSet::pick(const jobs::Job& job) const { return apply::pickAdapter(adapters, job); }

bool adapterSet::canFill(const jobs::Job& job) const {
  apply::picked p = pick(job);
  return p.Adapter != nullptr && !apply::isGeneric(*p.Adapter) && blockedOf(p.Adapter.get()) == nullptr;
}

bool adapterSet::canTry(const jobs::Job& job) const {
  apply::picked p = pick(job);
  return p.Adapter != nullptr && blockedOf(p.Adapter.get()) == nullptr;
}

bool adapterSet::autoReady(const jobs::Job& job) const {
  apply::picked p = pick(job);
  if (p.Adapter == nullptr || apply::isGeneric(*p.Adapter) || blockedOf(p.Adapter.get()) != nullptr) return false;
  // Two sources can say pre-release: the set's own list of ids, checked here, and the adapter
  // itself through betaReporter below. Either one is enough to refuse.
  if (std::optional<apply::AdapterInfo> info = apply::infoOf(*p.Adapter); info && beta.contains(info->ID)) {
    return false;
  }
  const auto* b = dynamic_cast<const apply::betaReporter*>(p.Adapter.get());
  return b == nullptr || !b->Beta();
}

bool adapterSet::needsPin(const jobs::Job& job) const {
  apply::picked p = pick(job);
  if (p.Adapter == nullptr) return false;
  std::optional<apply::AdapterInfo> info = apply::infoOf(*p.Adapter);
  return info && !info->ID.empty();
}

adapterSet staticAdapterSet() {
  // The built-in recipes go in once per process; a refused one leaves its
  // filler reporting no digest, which the engine treats as not installed.
  static std::once_flag installed;
  std::call_once(installed, [] {
    if (base::Status s = apply::InstallBaseline(); !s) {
      base::Log("built-in form recipes: " + s.error().Message());
    }
  });
  return adapterSet{.adapters = apply::DefaultAdapters()};
}

adapterid::Identity identityOf(const apply::Adapter* a, const adapterid::Identity& reviewed) {
  if (a == nullptr || blockedOf(a) != nullptr) return {};
  std::optional<apply::AdapterInfo> info = apply::infoOf(*a);
  if (!info || info->ID.empty()) return {};
  return adapterid::Identity{
      .AdapterID = info->ID,
      .AdapterVersion = info->Version,
      .AdapterDigest = info->Digest,
      .AdapterVariant = info->VariantDeferred ? reviewed.AdapterVariant : info->Variant,
      .AdapterPolicy = info->Policy,
  };
}

std::string originOf(const adapterid::Identity& id) {
  if (id.IsZero()) return "";
  for (const apply::recipePtr& r : apply::BundledRecipes()) {
    // Both must match: a bundled id with another digest counts as "verified".
    if (r->ID() == id.AdapterID && r->Digest() == id.AdapterDigest) return "bundled";
  }
  return "verified";
}

base::Error pinUnusable(const base::Error& err) {
  // Wraps once only, so callers may pass an error that is already marked.
  if (adapterfault::IsAdapterPinUnusable(err)) return err;
  return base::Errorf("%w: %w", adapterfault::ErrAdapterPinUnusable, err);
}

std::optional<base::Error> pinUnusable(const std::optional<base::Error>& err) {
  if (!err) return std::nullopt;
  return pinUnusable(*err);
}

}  // namespace kestrova::app
