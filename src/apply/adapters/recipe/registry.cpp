/*
 * Decides which recipes may become adapters and hands those adapters out. Built-in packages pass a
 * check against the baseline and go into one process-wide set; a Registry copies that set when it
 * is made and then takes further packages of its own. Both are guarded by read-write locks and
 * refuse a recipe that cannot form an adapter before they store it. Baseline packages must
 * therefore be installed before a Registry is made or a bundled adapter is asked for, since
 * neither installs anything itself.
 */
#include "apply/adapters/recipe/registry.h"

#include <algorithm>
#include <mutex>

#include "apply/adapters/recipe/builtin_packages.h"
#include "apply/page/errors.h"
#include "base/format.h"

namespace kestrova::apply {

// The built-in set: process-wide, one read-write lock.
struct bundledSet {
  std::shared_mutex mu;
  // Kept in recipe order, with no two recipes of the same digest; InstallBundled upholds both.
  std::vector<recipePtr> recipes;
};

// The set is created on first use, which C++ makes thread-safe, so callers do not depend on the
// order of static initialisation.
bundledSet& bundled() {
  static bundledSet s;
  return s;
}

namespace {

// Recipe order: id, then variant (byte order), then version.
bool recipeBefore(const recipePtr& a, const recipePtr& b) {
  if (a->ID() != b->ID()) return a->ID() < b->ID();
  if (a->Variant() != b->Variant()) return a->Variant() < b->Variant();
  // Compared as versions and not as text, unlike the id and variant above.
  return recipes::compareRecipeVersions(a->Version(), b->Version()) < 0;
}


// The NUL separators keep different identities apart: id "a" with variant "bc" and id "ab" with
// variant "c" would otherwise start with the same text.
std::string identityKey(const recipes::Recipe& r, const adapters::Version& v) {
  std::string key = r.ID();
  key += '\0';
  key += r.Variant();
  key += '\0';
  key += v.String();
  return key;
}

}  // namespace

const std::vector<BaselineRecipe>& BaselineRecipes() {
  // Built once on the first call and never changed, so references and pointers to its rows stay
  // valid.
  static const std::vector<BaselineRecipe> table = [] {
    std::vector<BaselineRecipe> t;
    for (const builtinPackage& p : builtinPackages()) t.push_back({std::string(p.id), std::string(p.name), std::string(p.version), std::string(p.digest)});
    return t;
  }();
  return table;
}

std::string_view BaselinePackage(std::string_view id) {
  for (const builtinPackage& p : builtinPackages()) {
    // Gives a view of the shipped bytes without copying them.
    if (id == p.id) return p.bytes;
  }
  return {};
}

base::Result<recipePtr> InstallBundled(std::string_view package) {
  TRY_ASSIGN(recipePtr r, recipes::LoadRecipe(package));
  const BaselineRecipe* row = nullptr;
  for (const BaselineRecipe& b : BaselineRecipes()) {
    if (b.ID == r->ID()) {
      row = &b;
      break;
    }
  }
  // The null test must come first, as the other two read the row. The digest comparison demands
  // the exact package: an edited one that keeps its id and version is still refused.
  if (row == nullptr || row->Version != r->Version() || row->Digest != r->Digest()) {
    return base::Fail(base::Errorf("%w: %s@%s is not this build's baseline recipe", ErrRecipeNotAuthorized, r->ID(),
                                   r->Version()));
  }
  // The adapter is built only as a test and dropped, so a recipe that cannot form one never enters
  // the set.
  TRY(newRecipeAdapter(r, "bundled"));
  bundledSet& set = bundled();
  std::unique_lock<std::shared_mutex> l(set.mu);
  // The search and the insertion share one exclusive lock, so two threads installing the same
  // package cannot both add it. The second gets the recipe already held.
  for (const recipePtr& have : set.recipes) {
    if (have->Digest() == r->Digest()) return have;
  }
  set.recipes.push_back(r);
  std::stable_sort(set.recipes.begin(), set.recipes.end(), recipeBefore);
  return r;
}

base::Status InstallBaseline() {
  std::optional<base::Error> first;
  for (const builtinPackage& p : builtinPackages()) {
    base::Result<recipePtr> r = InstallBundled(p.bytes);
    if (!r && !first) first = r.error();
  }
  if (first) return base::Fail(*first);
  return base::Ok();
}

std::vector<recipePtr> BundledRecipes() {
  bundledSet& set = bundled();
  std::shared_lock<std::shared_mutex> l(set.mu);
  // A copy, so callers can go through it without the lock while other recipes are installed.
  return set.recipes;
}

std::optional<recipePtr> BundledRecipe(std::string_view id, std::string_view variant) {
  bundledSet& set = bundled();
  std::shared_lock<std::shared_mutex> l(set.mu);
  std::optional<recipePtr> best;
  for (const recipePtr& r : set.recipes) {
    if (r->ID() != id || r->Variant() != variant) continue;
    // Looks through the whole set, so the result does not rest on its order.
    if (!best || recipes::compareRecipeVersions(r->Version(), (*best)->Version()) > 0) best = r;
  }
  return best;
}

base::Status BundledError() { return base::Ok(); }

Registry::Registry() {
  for (const recipePtr& r : BundledRecipes()) {
    // A built-in recipe always has a strict version and its own digest, so
    // it cannot collide with another one; a refusal would leave it out.
    (void)add(r, "bundled");
  }
}

base::Status Registry::add(const recipePtr& recipe, const std::string& origin) {
  // A version that does not parse is refused before the lock is taken or anything is stored.
  TRY_ASSIGN(adapters::Version v, recipes::parseRecipeVersion(recipe->Version()));
  std::string key = identityKey(*recipe, v);
  std::unique_lock<std::shared_mutex> l(mu_);
  // Adding the same content again succeeds and changes nothing. Other content under a known id,
  // variant and version is refused, so an installed version cannot be swapped.
  if (auto it = byKey_.find(key); it != byKey_.end()) {
    if (it->second->recipe->Digest() == recipe->Digest()) return base::Ok();
    return base::Fail(base::Errorf("%w: %s@%s", ErrRecipeVersionExists, recipe->ID(), recipe->Version()));
  }
  // The reverse check: one digest may stand for one identity only, or a lookup by digest would be
  // ambiguous.
  if (auto it = byDigest_.find(recipe->Digest()); it != byDigest_.end()) {
    const recipes::Recipe& held = *it->second->recipe;
    if (held.ID() == recipe->ID() && held.Version() == recipe->Version() && held.Variant() == recipe->Variant()) {
      return base::Ok();
    }
    return base::Fail(base::Errorf("%w: digest %s already belongs to %s@%s", ErrRecipeVersionExists,
                                   recipe->Digest(), held.ID(), held.Version()));
  }
  // Both maps share one entry and are written under the same lock, so a reader never finds it in
  // only one of them.
  auto entry = std::make_shared<recipeEntry>(recipeEntry{recipe, origin});
  byKey_[key] = entry;
  byDigest_[recipe->Digest()] = entry;
  return base::Ok();
}

base::Result<recipePtr> Registry::InstallVerified(std::string_view package) {
  TRY_ASSIGN(recipePtr r, recipes::LoadRecipe(package));
  TRY(newRecipeAdapter(r, "verified"));
  // If the recipe is already held as a built-in one, this succeeds without a new entry and its
  // origin stays "bundled".
  TRY(add(r, "verified"));
  return r;
}

std::optional<recipePtr> Registry::LookupDigest(std::string_view digest) const {
  std::shared_lock<std::shared_mutex> l(mu_);
  // The maps use std::less<>, so a string_view is looked up without making a string.
  auto it = byDigest_.find(digest);
  if (it == byDigest_.end()) return std::nullopt;
  return it->second->recipe;
}

base::Result<adapterPtr> Registry::AdapterByDigest(std::string_view digest) const {
  std::optional<recipePtr> r = LookupDigest(digest);
  if (!r) return base::Fail(base::Errorf("%w: digest %s", ErrRecipeNotFound, digest));
  return adapterFor(*r);
}

base::Result<adapterPtr> Registry::adapterFor(const recipePtr& recipe) const {
  std::string origin = "verified";
  {
    // The lock covers only the lookup of the origin, which the entry keeps in `policy`; the
    // adapter is built after its release.
    std::shared_lock<std::shared_mutex> l(mu_);
    auto it = byDigest_.find(recipe->Digest());
    if (it != byDigest_.end() && !it->second->policy.empty()) origin = it->second->policy;
  }
  TRY_ASSIGN(std::shared_ptr<recipeAdapter> a, newRecipeAdapter(recipe, origin));
  return adapterPtr(std::move(a));
}

std::unique_ptr<Registry> NewRegistry() { return std::make_unique<Registry>(); }

base::Result<adapterPtr> NewAdapterFromRaw(std::string_view package) {
  TRY_ASSIGN(recipePtr r, recipes::LoadRecipe(package));
  TRY_ASSIGN(std::shared_ptr<recipeAdapter> a, newRecipeAdapter(r, "downloaded"));
  return adapterPtr(std::move(a));
}

base::Result<adapterPtr> NewBundledAdapter(std::string_view id, std::string_view variant) {
  std::optional<recipePtr> r = BundledRecipe(id, variant);
  if (!r) return base::Fail(base::Errorf("%w: %s@%s", ErrRecipeNotFound, id, variant));
  TRY_ASSIGN(std::shared_ptr<recipeAdapter> a, newRecipeAdapter(*r, "bundled"));
  return adapterPtr(std::move(a));
}

Filled fillBundled(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
                   std::string_view id, const Applicant& applicant) {
  base::Result<adapterPtr> a = NewBundledAdapter(id, "default");
  // A missing recipe ends the run here, before the page is used.
  if (!a) return Filled{{}, base::Fail(a.error())};
  return (*a)->Fill(ctx, page, applicant, answerer, mode);
}

apply::AdapterInfo bundledAdapterInfo(std::string_view id) {
  std::optional<recipePtr> r = BundledRecipe(id, "default");
  std::optional<recipeAuthority> auth = builtinAuthority(id);
  // The full identity needs both the installed recipe and the authority of its id; without either,
  // only the id is reported.
  if (!r || !auth) return apply::AdapterInfo{.ID = std::string(id)};
  return apply::AdapterInfo{.ID = (*r)->ID(),
                            .Version = (*r)->Version(),
                            .Digest = (*r)->Digest(),
                            .Variant = (*r)->Variant(),
                            .Policy = recipePolicy(*auth),
                            .Origin = "bundled",
                            .AutoSubmit = (*r)->AutoReady() && auth->AutoSubmit};
}

}  // namespace kestrova::apply

namespace kestrova::apply::testing {

void resetBundled() {
  bundledSet& set = bundled();
  std::unique_lock<std::shared_mutex> l(set.mu);
  // Drops only the set's own references; a Registry made earlier keeps its recipes.
  set.recipes.clear();
}

}  // namespace kestrova::apply::testing
