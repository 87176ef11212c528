#pragma once
// A recipe's run: from the job page to the form (an embedded frame, an
// application path), the form variant of the page (or the generic finder),
// and the engine's form run with the chosen form and submit descriptions.
// The helpers that turn a plan into those descriptions, and the navigation
// helpers, are shared with the board fillers that drive a recipe's form
// themselves; those fillers plug into the run by recipe id (below).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apply/answers/records.h"
#include "apply/fields/answerer.h"
#include "apply/guard/evidence.h"
#include "apply/page/errors.h"
#include "apply/run/adapters.h"
#include "apply/run/form_run.h"
#include "apply/run/wizard.h"
#include "apply/step/filler.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/regex.h"
#include "base/time.h"
#include "base/url.h"
#include "jobs/job.h"
#include "platform/cdp/page.h"
#include "recipes/recipe.h"

namespace kestrova::apply {

using recipePtr = std::shared_ptr<const recipes::Recipe>;

// The form chosen for one page.
struct recipePlan {
  // The routed variant's name, the recipe's own variant without variants,
  // or "generic:fallback".
  std::string name;
  recipes::recipeForm form;
  recipes::recipeSubmit submit;
  // The chosen variant's (or the document's) compiled success pattern.
  std::optional<base::Regex> successText;
  // Only the site's own answer confirms a send (runs of recipes that did
  // not come with the build).
  bool strict = false;
  // The generic finder takes the page.
  bool fallback = false;
};

inline constexpr std::string_view kFallbackPlan = "generic:fallback";

// The engine's descriptions of a plan's form: the form spec and, when the
// plan has one, its step wizard.
struct recipeSpec {
  formSpec Form;
  std::optional<wizardSpec> Wizard;
};
recipeSpec recipeFormSpec(const recipePlan& plan);
// The plan's openers as the form run takes them, in order.
std::vector<formOpener> recipeOpeners(const recipePlan& plan);
// The submit description of a plan on its own (the form run of a recipe).
submitSpec recipeSubmitSpec(const recipePlan& plan);
// `spec` merged with the plan's submit part.
submitSpec extendSubmitSpec(const submitSpec& spec, const recipePlan& plan);
// The union of two patterns: "(?:current)|(?:added)", or either one alone.
std::optional<base::Regex> extendRegexp(const std::optional<base::Regex>& current,
                                        const std::optional<base::Regex>& added);

// The page's address as the browser reports it ("apply: read page URL: ..."
// when it cannot be read).
base::Result<std::string> pageURL(const base::Context& ctx, const cdp::Page& page);
// The address `text` names on the page: an absolute address as it is, a
// relative one resolved against the page's address.
base::Result<base::url::URL> recipeDestination(const base::Context& ctx, const cdp::Page& page,
                                               std::string_view text);
// Follows the recipe's embedded frame and application path. A scoped run
// goes only to addresses the recipe authorizes; every run goes only to http
// and https addresses.
base::Status navigateRecipe(const base::Context& ctx, const cdp::Page& page, const recipes::Recipe& recipe,
                            bool scoped);
// The tab is still on the employer's page that embeds the form: the recipe
// does not authorize the address, it has a frame and one of its query
// markers is in the address.
bool markerOnly(const recipes::Recipe* recipe, const base::url::URL* address);

// How long a page that routes to the default variant (or to none) is looked
// at again, since a variant's own elements may still be appearing.
inline constexpr base::Duration kRoutingSettle = 3 * base::Second;

// The page's form variant (the `settle` window of routing included), or,
// when none matches, the generic finder's plan with one breakage report.
base::Result<recipePlan> planOrFallback(const base::Context& ctx, const cdp::Page& page,
                                        const recipes::Recipe& recipe, bool strict,
                                        base::Duration settle = kRoutingSettle);
// A submit that would fill another variant than the reviewed one.
base::Status checkReviewedVariant(const recipes::Recipe& recipe, std::string_view routed,
                                  const Applicant& applicant);
// The plan a native filler runs: planOrFallback, and in a submit the check
// of the reviewed variant, whose refusal leaves the routed variant's name
// in `refusedVariant`.
base::Result<recipePlan> nativePlan(const base::Context& ctx, const cdp::Page& page, const recipes::Recipe& recipe,
                                    bool strict, apply::Mode mode, const Applicant& applicant,
                                    std::string& refusedVariant);

// One recipe run (what a recipe adapter's Fill does).
Filled fillRecipe(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
                  const recipePtr& recipe, bool scoped, const Applicant& applicant);

// A board filler that runs the whole application of its recipe id itself.
// It gets the run's arguments as the recipe run received them, and its
// result and error are the run's.
using nativeRecipeFiller =
    std::function<Filled(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
                         const recipePtr& recipe, bool scoped, const Applicant& applicant)>;

// Plugs a board filler into the recipe run for `id`; a later registration
// of the same id replaces the earlier one. A board package registers from
// a file the program links anyway (its adapter's), for example with a
// namespace-scope nativeFillerRegistration.
void registerNativeFiller(std::string id, nativeRecipeFiller fill);
// The filler registered for `id`; empty when none is.
nativeRecipeFiller nativeFillerFor(std::string_view id);

struct nativeFillerRegistration {
  nativeFillerRegistration(std::string id, nativeRecipeFiller fill) {
    registerNativeFiller(std::move(id), std::move(fill));
  }
};

// A native-flow recipe id whose filler is not part of this build.
inline const base::Error ErrNoNativeFiller =
    base::Errorf("%w: this build has no filler for the recipe's board", ErrBundledRecipeUnavailable);

}  // namespace kestrova::apply
