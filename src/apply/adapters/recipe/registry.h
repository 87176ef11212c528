#pragma once
// The recipes this program may fill with: the built-in set (the recipes of
// the build's own first-party adapters, each accepted only as the exact
// package the build's baseline names) and a Registry of one integration
// manager (the built-in recipes plus signed downloads), which turns a
// recipe's digest into a ready adapter.
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "apply/adapters/recipe/recipe_adapter.h"
#include "apply/run/adapters.h"
#include "base/errors.h"
#include "recipes/recipe.h"

namespace kestrova::apply {

// One row of the baseline: the recipe package this build accepts for an id.
struct BaselineRecipe {
  std::string ID;
  std::string Name;
  std::string Version;
  std::string Digest;  // SHA-256 of the exact package bytes, lower-case hex
};

// The baseline, in id order.
const std::vector<BaselineRecipe>& BaselineRecipes();
// The package bytes the build ships for a baseline id; empty for other ids.
std::string_view BaselinePackage(std::string_view id);

// Adds a built-in recipe, or gives the installed one with the same digest.
base::Result<recipePtr> InstallBundled(std::string_view package);
// Installs every package the build ships; the first refusal is returned
// (the rest are still tried).
base::Status InstallBaseline();
// The built-in set in recipe order.
std::vector<recipePtr> BundledRecipes();
// The highest version of the built-in recipe with exactly this id and
// variant.
std::optional<recipePtr> BundledRecipe(std::string_view id, std::string_view variant);
// The built-in set's load error: the set only grows through InstallBundled,
// which hands its refusals to its caller, so there is none.
base::Status BundledError();

// The installed recipes of one integration manager.
class Registry {
 public:
  // Holds every built-in recipe installed by now, with origin "bundled".
  Registry();

  // A signed download, with origin "verified".
  base::Result<recipePtr> InstallVerified(std::string_view package);
  std::optional<recipePtr> LookupDigest(std::string_view digest) const;
  base::Result<adapterPtr> AdapterByDigest(std::string_view digest) const;

 private:
  struct recipeEntry {
    recipePtr recipe;
    std::string policy;
  };
  base::Status add(const recipePtr& recipe, const std::string& origin);
  base::Result<adapterPtr> adapterFor(const recipePtr& recipe) const;

  mutable std::shared_mutex mu_;
  std::map<std::string, std::shared_ptr<recipeEntry>, std::less<>> byDigest_;
  std::map<std::string, std::shared_ptr<recipeEntry>, std::less<>> byKey_;
};

// A registry that holds the built-in recipes installed by now.
std::unique_ptr<Registry> NewRegistry();

// An adapter over a recipe installed nowhere (origin "downloaded").
base::Result<adapterPtr> NewAdapterFromRaw(std::string_view package);
// An adapter over the built-in recipe of the id and variant.
base::Result<adapterPtr> NewBundledAdapter(std::string_view id, std::string_view variant);

// Fills the page with the built-in recipe of the id (variant "default");
// without one the page is not touched.
Filled fillBundled(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
                   std::string_view id, const Applicant& applicant);
// The identity a built-in adapter reports: only the id while its recipe is
// not installed.
apply::AdapterInfo bundledAdapterInfo(std::string_view id);

}  // namespace kestrova::apply
