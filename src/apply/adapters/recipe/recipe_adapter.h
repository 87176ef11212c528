#pragma once
// A loaded recipe as a site adapter. The adapter joins the recipe, the
// origin it came from ("bundled" with the build, "verified" from a signed
// release, "downloaded" as raw bytes) and the authority the build grants its
// id: the hosts, query markers, network endpoints, native policy and
// autonomous sending. A recipe never widens its authority: the built-in ids
// have a fixed row, and a recipe of a new id gets only its own hosts. The
// authority's fingerprint travels with every run's adapter identity.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apply/adapters/recipe/recipe_run.h"
#include "apply/run/adapters.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/url.h"
#include "recipes/recipe.h"

namespace kestrova::apply {

// What the build grants one adapter id. The member names are also the keys
// of the fingerprint; a list never set is written null.
struct recipeAuthority {
  std::string Source;
  std::optional<std::vector<std::string>> Hosts;
  std::optional<std::vector<std::string>> QueryParams;
  std::optional<std::vector<std::string>> FillEndpoints;
  std::optional<std::vector<std::string>> UploadEndpoints;
  // Left out of the fingerprint when empty.
  std::vector<std::string> StepEndpoints;
  std::string NativePolicy;
  bool AutoSubmit = false;
};
KESTROVA_JSON(recipeAuthority, M("Source", &Self::Source), M("Hosts", &Self::Hosts),
              M("QueryParams", &Self::QueryParams), M("FillEndpoints", &Self::FillEndpoints),
              M("UploadEndpoints", &Self::UploadEndpoints), M("StepEndpoints", &Self::StepEndpoints, OmitEmpty),
              M("NativePolicy", &Self::NativePolicy, OmitEmpty), M("AutoSubmit", &Self::AutoSubmit))

// The built-in row of an adapter id; none for a new integration.
std::optional<recipeAuthority> builtinAuthority(std::string_view id);
// The ids of the built-in rows, in table order.
std::vector<std::string> builtinAuthorityIDs();

// The step requests of a board filler that moves its wizard through the
// board's API, which its row grants: the board package sets them when the
// program starts (before any adapter is built), as it registers its filler.
void setNativeStepEndpoints(std::string id, std::vector<std::string> patterns);

// "1:" and the SHA-256 of the authority's compact JSON, in hex.
std::string recipePolicy(const recipeAuthority& auth);

// Names the first wanted entry that equals no allowed one (letter case
// ignored).
base::Status requireSubset(std::string_view label, const std::vector<std::string>& wanted,
                           const std::vector<std::string>& allowed);

class recipeAdapter : public Adapter,
                      public adapterInfoer,
                      public betaReporter,
                      public fillEndpointer,
                      public uploadEndpointer,
                      public stepEndpointer,
                      public minTimeouter,
                      public DestinationAuthorizer,
                      public destinationScoper,
                      public snapshotter,
                      public std::enable_shared_from_this<recipeAdapter> {
 public:
  recipeAdapter(recipePtr recipe, recipeAuthority auth, std::string policy)
      : recipe_(std::move(recipe)), auth_(std::move(auth)), policy_(std::move(policy)) {}

  // Runs the recipe; scoped for every origin but "bundled".
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
              apply::Mode mode) override;
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return auth_.Source; }

  bool Beta() const override;
  apply::AdapterInfo AdapterInfo() const override;
  std::vector<std::string> FillEndpoints() const override { return auth_.FillEndpoints.value_or(std::vector<std::string>{}); }
  std::vector<std::string> UploadEndpoints() const override {
    return auth_.UploadEndpoints.value_or(std::vector<std::string>{});
  }
  std::vector<std::string> StepEndpoints() const override { return auth_.StepEndpoints; }
  base::Duration MinTimeout() const override;
  bool AuthorizesDestination(const base::url::URL& address) const override;
  std::pair<destinationTest, destinationTest> destinationScopes(const base::url::URL& address) const override;
  adapterPtr Snapshot() const override;

  // An employer's page that embeds the board's form: https, no login, the
  // recipe has a frame, and one of the recipe's query markers that the
  // authority also grants is in the query.
  bool markerEntry(const base::url::URL& address) const;

  const recipePtr& recipe() const { return recipe_; }
  const recipeAuthority& authority() const { return auth_; }
  // The origin text.
  const std::string& policy() const { return policy_; }

 private:
  recipePtr recipe_;
  recipeAuthority auth_;
  std::string policy_;
};

// The adapter over `recipe` with the origin ("bundled", "verified" or
// "downloaded"), or why the build does not allow it.
base::Result<std::shared_ptr<recipeAdapter>> newRecipeAdapter(const recipePtr& recipe, std::string_view origin);

// The permission revision (1) and the authority digest of a recipe
// document, as a signed release must declare them.
base::Result<std::pair<int64_t, std::string>> RecipePermissions(std::string_view document);

}  // namespace kestrova::apply
