/*
 * Connects Workday career sites to the bundled recipe firstparty.workday. Workday::Fill starts
 * that recipe by its id, and the static registration object ties the same id to fillWorkdayRecipe.
 * That function copies the recipe's settings, the mode, the applicant and any run state from the
 * context into a wdRun, which then does the filling. In a strict run the allowed destination is
 * fixed from the page's address before the run starts.
 */
#include "apply/adapters/workday/adapter.h"

#include "apply/adapters/recipe/recipe_run.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/adapters/workday/run.h"
#include "apply/fields/field_page.h"
#include "apply/guard/guard.h"
#include "apply/page/errors.h"
#include "base/json.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

constexpr std::string_view kWorkdayID = "firstparty.workday";

// The recipe run of "firstparty.workday" hands its page to the filler here.
const nativeFillerRegistration registration{std::string(kWorkdayID), fillWorkdayRecipe};

// A failed evaluation, a value that is not a string and an unreadable address all become nullopt,
// so callers have one case to handle.
std::optional<base::url::URL> parsed(const base::Result<base::json::Value>& href) {
  if (!href || !href->is_string()) return std::nullopt;
  base::Result<base::url::URL> u = base::url::Parse(href->get<std::string>());
  if (!u) return std::nullopt;
  return *u;
}

}  // namespace

Filled Workday::Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
                     apply::Mode mode) {
  return fillBundled(ctx, tab, answerer, mode, kWorkdayID, applicant);
}

bool Workday::Match(const base::url::URL& address) const {
  const WorkdayDomains d = workdayDomains();
  return hostIs(address, d.JobSite) || hostIs(address, d.Site);
}

apply::AdapterInfo Workday::AdapterInfo() const { return bundledAdapterInfo(kWorkdayID); }

Filled fillWorkdayRecipe(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
                         const recipePtr& recipe, bool strict, const Applicant& applicant) {
  Filled out;
  if (!recipe) {
    out.Err = base::Fail(ErrBundledRecipeUnavailable);
    return out;
  }
  wdRun r;
  r.plan.name = recipe->Variant();
  r.plan.form = recipe->File().Form;
  r.plan.submit = recipe->File().Submit;
  r.plan.successText = recipe->SuccessPattern();
  r.plan.strict = strict;
  if (mode == apply::Mode::Submit) {
    // A submit is checked against the reviewed variant before the page is touched, and a refusal
    // still reports the variant's name.
    if (base::Status st = checkReviewedVariant(*recipe, r.plan.name, applicant); !st) {
      out.Result.AdapterVariant = r.plan.name;
      out.Err = std::move(st);
      return out;
    }
  }
  const bool* setup = ctx.Value(workdaySetupKey);
  r.setup = setup != nullptr && *setup;
  if (const runStatePtr* rs = ctx.Value(runKey)) r.rs = *rs;
  r.page = page;
  r.a = applicant;
  r.mode = mode;
  // A submit that carries reviewed answers runs without an answerer, so wdRun has none to ask for
  // new answers.
  r.ans = mode == apply::Mode::Submit && !applicant.Reviewed.empty() ? nullptr : answerer;
  r.words = newWDWords(&r.plan.form);
  r.f = std::make_shared<filler>(newFiller(ctx, page, r.ans, mode == apply::Mode::Submit, formSpec{}, applicant));

  if (strict) {
    base::Result<base::json::Value> href = page.Evaluate(ctx, "location.href");
    if (!href) {
      out.Err = base::Fail(href.error());
      return out;
    }
    const std::optional<base::url::URL> start = parsed(href);
    if (!recipe->Authorizes(start ? &*start : nullptr)) {
      out.Err = base::Fail(ErrRecipeNotAuthorized);
      return out;
    }
    const std::string scheme = start->Scheme;
    const std::string host = base::ToLower(start->Host);
    // Later addresses must keep the scheme and host of the start page and also be authorised by
    // the recipe. The captures are copies, so the test can outlive this call.
    destinationTest test = [recipe, scheme, host](const std::optional<base::url::URL>& u) {
      return u && u->Scheme == scheme && base::ToLower(u->Host) == host && recipe->Authorizes(&*u);
    };
    // The filler, its page operations and the guard must all get the same test before the run, or
    // one of them would work with a different limit.
    r.f->destination = test;
    r.f->pageOps = newFieldPage(page, test, r.f->KeyMin, r.f->KeyMax);
    r.f->choiceOps = nullptr;
    if (r.rs) {
      r.rs->destination = test;
      if (r.rs->guard) r.rs->guard->setDestination(test);
    }
  }
  out = r.run(ctx);
  // Set after the run, because the run's result replaces the whole of out.
  out.Result.AdapterVariant = r.plan.name;
  // The address is read again because the run may have moved on to another page; if it cannot be
  // read, the run's own URL stays.
  if (std::optional<base::url::URL> now = parsed(page.Evaluate(ctx, "location.href"))) out.Result.URL = now->String();
  return out;
}

}  // namespace kestrova::apply
