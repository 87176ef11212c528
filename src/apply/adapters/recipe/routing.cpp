// Variant routing: which of a recipe's forms the page shows. Routing looks
// at the page's path and at which of the variants' selectors find an
// element; since a variant's own elements may still be appearing when the
// page has loaded, a page that routes to the default variant (or to none)
// is looked at again for a short settle window before the answer stands.
#include <algorithm>
#include <map>

#include "apply/adapters/recipe/recipe_run.h"
#include "apply/guard/outline.h"
#include "apply/page/errors.h"
#include "base/format.h"
#include "base/text.h"
#include "base/time.h"

namespace kestrova::apply {
namespace {

// The pause between two looks in plan(): a 600 ms settle window gives looks at roughly 0, 150,
// 300, 450 and 600 ms, plus whatever each look itself takes.
constexpr base::Duration kPoll = 150 * base::Millisecond;

// One look at the page. `found` is keyed by selector text rather than position, so that variants
// sharing a selector read the same answer.
struct observation {
  std::string path;
  std::map<std::string, bool, std::less<>> found;
};

// The script tests presence in the DOM, not visibility. The flags come back in the order of
// `selectors`, which observe() relies on. A malformed selector makes querySelector throw, so the
// whole look fails rather than that one flag.
const std::string& observeScript() {
  static const std::string s = R"JS((selectors) => {
  const found = [];
  for (const s of selectors) found.push(!!document.querySelector(s));
  return {path: location.pathname, found: found};
})JS";
  return s;
}

base::Error unobservable(std::string_view detail) {
  return base::Errorf("%w: %w: %s", ErrNoRecipeVariant, ErrVariantUnobservable, detail);
}

base::Result<observation> observe(const base::Context& ctx, const cdp::Page& page,
                                  const std::vector<std::string>& selectors) {
  if (!page.valid()) return base::Fail(unobservable("missing page"));
  base::json::Value args = base::json::Value::array();
  for (const std::string& s : selectors) args.push_back(s);
  base::Result<base::json::Value> r = page.CallFunction(ctx, observeScript(), {args});
  if (!r) return base::Fail(base::Errorf("%w: %w: %v", ErrNoRecipeVariant, ErrVariantUnobservable, r.error()));
  const base::json::Value& v = *r;
  // The size test has to come before the loop below, which pairs found[i] with selectors[i];
  // without it a short list would be read past its end.
  if (!v.is_object() || !v.contains("path") || !v["path"].is_string() || !v.contains("found") ||
      !v["found"].is_array() || v["found"].size() != selectors.size()) {
    return base::Fail(unobservable("invalid result: " + v.dump()));
  }
  observation o;
  o.path = v["path"].get<std::string>();
  for (size_t i = 0; i < selectors.size(); ++i) {
    const base::json::Value& f = v["found"][i];
    if (!f.is_boolean()) return base::Fail(unobservable("invalid result: " + v.dump()));
    o.found[selectors[i]] = f.get<bool>();
  }
  return o;
}

// Conditions that are set must all hold and unset ones are skipped, so an empty `w` matches every
// page. With PathPrefix "/jobs" and selectors "#a" and "#b", the path "/jobs/1" matches only if
// both elements were found.
bool variantWhenMatches(const recipes::recipeVariantWhen& w, const observation& o) {
  if (!w.PathPrefix.empty() && !base::HasPrefix(o.path, w.PathPrefix)) return false;
  if (!w.PathSuffix.empty() && !recipes::pathHasSuffix(o.path, w.PathSuffix)) return false;
  for (const std::string& s : w.Selectors) {
    auto it = o.found.find(s);
    if (it == o.found.end() || !it->second) return false;
  }
  return true;
}

// The variant index the observation routes to; -1 for none.
struct routed {
  int64_t index = -1;
  bool isDefault = false;
};

// Exactly one non-default match wins, no match falls to the default, and two or more are an error
// even when a default exists. With variants A, B and default D, hits {B} give index 1, no hits
// give D with isDefault set, and hits {A, B} fail naming "A, B".
base::Result<routed> routeRecipeVariant(const std::vector<recipes::recipeVariant>& variants, const observation& o) {
  std::vector<int64_t> hits;
  int64_t def = -1;
  for (size_t i = 0; i < variants.size(); ++i) {
    // A default is not tested against its own conditions, and if several are declared the first
    // one counts.
    if (variants[i].Default) {
      if (def < 0) def = static_cast<int64_t>(i);
      continue;
    }
    if (variantWhenMatches(variants[i].When, o)) hits.push_back(static_cast<int64_t>(i));
  }
  if (hits.size() == 1) return routed{hits[0], false};
  if (hits.empty()) {
    if (def >= 0) return routed{def, true};
    return base::Fail(base::Errorf("%w: no declared variant matches", ErrNoRecipeVariant));
  }
  std::vector<std::string> names;
  for (int64_t i : hits) names.push_back(variants[static_cast<size_t>(i)].Name);
  return base::Fail(base::Errorf("%w: %s", ErrManyRecipeVariants, base::Join(names, ", ")));
}

recipePlan planOf(const recipes::Recipe& recipe, int64_t index) {
  const recipes::recipeFile& f = recipe.File();
  recipePlan p;
  // A negative index stands for a recipe without variants, whose form and submit rules sit at the
  // top level of the file.
  if (index < 0) {
    p.name = f.Variant;
    p.form = f.Form;
    p.submit = f.Submit;
  } else {
    const recipes::recipeVariant& v = f.Variants[static_cast<size_t>(index)];
    p.name = v.Name;
    p.form = v.Form;
    p.submit = v.Submit;
  }
  p.successText = recipe.SuccessPattern(index);
  return p;
}

base::Result<recipePlan> plan(const base::Context& ctx, const cdp::Page& page, const recipes::Recipe& recipe,
                              base::Duration settle) {
  const std::vector<recipes::recipeVariant>& variants = recipe.File().Variants;
  if (variants.empty()) return planOf(recipe, -1);
  std::vector<std::string> selectors;
  bool anySelectors = false;
  for (const recipes::recipeVariant& v : variants) {
    for (const std::string& s : v.When.Selectors) {
      anySelectors = true;
      if (std::find(selectors.begin(), selectors.end(), s) == selectors.end()) selectors.push_back(s);
    }
  }
  const base::Time settled = base::Now().Add(settle);
  while (true) {
    if (ctx.Done()) return base::Fail(ctx.Err().error());
    TRY_ASSIGN(observation o, observe(ctx, page, selectors));
    base::Result<routed> r = routeRecipeVariant(variants, o);
    // Read after the look, so that even a settle of zero gets one full look before the routing is
    // accepted.
    const bool waited = !base::Now().Before(settled);
    if (r) {
      // A non-default match stands at once. A default may only mean that a variant's elements are
      // still missing, so it is held until the window ends, unless no variant names a selector and
      // waiting for elements could change nothing.
      if (!r->isDefault || !anySelectors || waited) return planOf(recipe, r->index);
    } else if (base::Is(r.error(), ErrManyRecipeVariants) || !anySelectors || waited) {
      // Several matches fail at once; no match gets the same wait as a default.
      return base::Fail(r.error());
    }
    if (base::Status s = base::SleepFor(ctx, kPoll); !s) return base::Fail(s.error());
  }
}

}  // namespace

base::Result<recipePlan> planOrFallback(const base::Context& ctx, const cdp::Page& page,
                                        const recipes::Recipe& recipe, bool strict, base::Duration settle) {
  base::Result<recipePlan> p = plan(ctx, page, recipe, settle);
  if (p) {
    p->strict = strict;
    return p;
  }
  const base::Error& err = p.error();
  // The fallback is for a page that was read and matched no variant. Ambiguous, unreadable and
  // cancelled cases stay errors. The second test is needed because unobservable errors also wrap
  // ErrNoRecipeVariant.
  if (!base::Is(err, ErrNoRecipeVariant) || base::Is(err, ErrVariantUnobservable) || ctx.Done()) {
    return base::Fail(err);
  }
  std::string host;
  if (base::Result<std::string> at = pageURL(ctx, page)) {
    if (base::Result<base::url::URL> u = base::url::Parse(*at)) host = u->Hostname();
  }
  broke(ctx, Breakage{.Host = host,
                      .What = "form root",
                      .Tried = "recipe variants " + base::Join(recipe.Variants(), ", ") + ": " + err.Message(),
                      .Fallback = "generic finder"});
  recipePlan fb;
  fb.name = std::string(kFallbackPlan);
  fb.fallback = true;
  fb.strict = strict;
  return fb;
}

base::Result<recipePlan> nativePlan(const base::Context& ctx, const cdp::Page& page, const recipes::Recipe& recipe,
                                    bool strict, apply::Mode mode, const Applicant& applicant,
                                    std::string& refusedVariant) {
  base::Result<recipePlan> plan = planOrFallback(ctx, page, recipe, strict);
  if (!plan || mode != apply::Mode::Submit) return plan;
  // The variant can be compared only after routing. A refusal returns no plan, so the chosen name
  // goes out through refusedVariant.
  if (base::Status st = checkReviewedVariant(recipe, plan->name, applicant); !st) {
    refusedVariant = plan->name;
    return base::Fail(st.error());
  }
  return plan;
}

base::Status checkReviewedVariant(const recipes::Recipe& recipe, std::string_view routed,
                                  const Applicant& a) {
  // With none of the six values recorded there is nothing to hold the run to. Only the variant is
  // compared in this function; the other five just show that a record exists.
  if (a.ReviewedAdapterID.empty() && a.ReviewedAdapterVersion.empty() && a.ReviewedAdapterDigest.empty() &&
      a.ReviewedAdapterVariant.empty() && a.ReviewedAdapterPolicy.empty() && a.ReviewedAdapterOrigin.empty()) {
    return base::Ok();
  }
  if (!a.ReviewedAdapterVariant.empty() && a.ReviewedAdapterVariant != routed) {
    return base::Fail(
        base::Errorf("%w: reviewed variant %q (selected %q)", ErrReviewedAdapter, a.ReviewedAdapterVariant, routed));
  }
  // A record without a variant passes only if the recipe does not need routing; otherwise it would
  // not tell which form was previewed.
  if (a.ReviewedAdapterVariant.empty() && recipe.RequiresVariantRouting()) {
    return base::Fail(
        base::Errorf("%w: preview this application again to record its form variant", ErrReviewedAdapter));
  }
  return base::Ok();
}

}  // namespace kestrova::apply
