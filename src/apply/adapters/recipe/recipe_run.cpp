#include "apply/adapters/recipe/recipe_run.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "apply/adapters/greenhouse_hosted/greenhouse_hosted.h"
#include "apply/adapters/workable/workable.h"
#include "apply/guard/outline.h"
#include "apply/guard/presence.h"
#include "apply/page/errors.h"
#include "apply/run/generic.h"
#include "base/format.h"
#include "base/text.h"
#include "base/time.h"

namespace kestrova::apply {
namespace {

// How long a navigation of the run may wait for its page's load.
constexpr base::Duration kNavigationWait = 30 * base::Second;
constexpr base::Duration kAfterFilesWait = 10 * base::Second;

// The board fillers by recipe id, registered when the program starts and
// read by every run.
struct fillerTable {
  std::shared_mutex mu;
  std::map<std::string, nativeRecipeFiller, std::less<>> fns;
};
fillerTable& fillers() {
  static fillerTable t;
  return t;
}

// The address as messages show it: cut before its query or fragment.
std::string shown(const base::url::URL& u) {
  std::string s = u.String();
  size_t cut = s.find_first_of("?#");
  return cut == std::string::npos ? s : s.substr(0, cut);
}

// Goes to `dest` and waits for the page to load; only the browser's refusal
// to navigate fails (a load that never ends does not).
base::Status go(const base::Context& ctx, const cdp::Page& page, const base::url::URL& dest) {
  auto [nav, cancel] = base::WithTimeout(ctx, kNavigationWait);
  base::Status s = page.Navigate(nav, dest.String());
  cancel();
  if (s) return s;
  if (ctx.Done()) return base::Fail(ctx.Err().error());
  if (base::Is(s.error(), base::DeadlineExceeded)) return base::Ok();
  return s;
}

// Every program-initiated navigation leaves for a web page only.
base::Status webOnly(const base::url::URL& dest, std::string_view what) {
  if (dest.Scheme == "http" || dest.Scheme == "https") return base::Ok();
  return base::Fail(base::Errorf("%w: %s destination %s", ErrRecipeNotAuthorized, what, shown(dest)));
}

}  // namespace

void registerNativeFiller(std::string id, nativeRecipeFiller fill) {
  fillerTable& t = fillers();
  std::unique_lock<std::shared_mutex> l(t.mu);
  t.fns[std::move(id)] = std::move(fill);
}

nativeRecipeFiller nativeFillerFor(std::string_view id) {
  fillerTable& t = fillers();
  std::shared_lock<std::shared_mutex> l(t.mu);
  auto it = t.fns.find(id);
  return it == t.fns.end() ? nativeRecipeFiller{} : it->second;
}


recipeSpec recipeFormSpec(const recipePlan& plan) {
  recipeSpec out;
  const recipes::recipeForm& f = plan.form;
  out.Form.ChoiceButtons = f.ChoiceButtons;
  out.Form.KeepFilled = f.KeepFilled;
  for (const recipes::recipeAutocomplete& a : f.Autocomplete) out.Form.Autocomplete.push_back({a.Input, a.Options});
  if (f.AfterFiles) {
    std::vector<std::string> waits = f.AfterFiles->WaitSelectors;
    base::Duration limit = f.AfterFiles->TimeoutMs > 0 ? f.AfterFiles->TimeoutMs * base::Millisecond : kAfterFilesWait;
    out.Form.AfterFiles = [waits, limit](const base::Context& ctx, const cdp::Page& page) {
      for (const std::string& w : waits) (void)waitVisible(ctx, page, w, limit);
    };
  }
  if (f.Wizard) {
    wizardSpec w;
    w.Next = f.Wizard->Next;
    w.NextText = f.Wizard->NextText;
    w.ReviewText = f.Wizard->ReviewText;
    w.MaxSteps = f.Wizard->MaxSteps;
    w.StepTimeout = f.Wizard->StepTimeoutMs * base::Millisecond;
    out.Wizard = std::move(w);
  }
  return out;
}

std::vector<formOpener> recipeOpeners(const recipePlan& plan) {
  std::vector<formOpener> out;
  for (const recipes::recipeOpener& o : plan.form.Openers) out.push_back({o.CSS, o.Text});
  return out;
}

submitSpec recipeSubmitSpec(const recipePlan& plan) {
  submitSpec s;
  s.Buttons = plan.submit.Buttons;
  s.ButtonText = plan.submit.ButtonText;
  s.Success = plan.submit.Success;
  s.SuccessURL = plan.submit.SuccessURL;
  s.SuccessText = plan.successText;
  s.Errors = plan.submit.Errors;
  s.Timeout = plan.submit.TimeoutMs * base::Millisecond;
  s.needNative = plan.strict;
  return s;
}

std::optional<base::Regex> extendRegexp(const std::optional<base::Regex>& current,
                                        const std::optional<base::Regex>& added) {
  if (!added) return current;
  if (!current) return added;
  if (current->String() == added->String()) return current;
  base::Result<base::Regex> both = base::Regex::Compile("(?:" + current->String() + ")|(?:" + added->String() + ")");
  if (!both) return current;
  return *both;
}

submitSpec extendSubmitSpec(const submitSpec& spec, const recipePlan& plan) {
  submitSpec out = spec;
  auto merge = [](std::vector<std::string>& into, const std::vector<std::string>& more) {
    for (const std::string& m : more) {
      if (m.empty() || std::find(into.begin(), into.end(), m) != into.end()) continue;
      into.push_back(m);
    }
  };
  merge(out.Buttons, plan.submit.Buttons);
  merge(out.Success, plan.submit.Success);
  merge(out.SuccessURL, plan.submit.SuccessURL);
  const std::string& mine = spec.ButtonText;
  const std::string& theirs = plan.submit.ButtonText;
  if (theirs.empty() || theirs == mine) {
    out.ButtonText = mine;
  } else if (mine.empty()) {
    out.ButtonText = theirs;
  } else {
    out.ButtonText = "(?:" + mine + ")|(?:" + theirs + ")";
  }
  out.SuccessText = extendRegexp(spec.SuccessText, plan.successText);
  std::vector<std::string> errs;
  if (!base::TrimSpace(spec.Errors).empty()) errs.push_back(spec.Errors);
  if (!base::TrimSpace(plan.submit.Errors).empty() && plan.submit.Errors != spec.Errors) {
    errs.push_back(plan.submit.Errors);
  }
  out.Errors = base::Join(errs, ", ");
  out.Timeout = std::max(spec.Timeout, plan.submit.TimeoutMs * base::Millisecond);
  out.needNative = plan.strict;
  return out;
}

base::Result<std::string> pageURL(const base::Context& ctx, const cdp::Page& page) {
  base::Result<base::json::Value> v = page.Evaluate(ctx, "location.href");
  if (!v) return base::Fail(base::Errorf("apply: read page URL: %w", v.error()));
  if (!v->is_string()) return std::string();
  return v->get<std::string>();
}

base::Result<base::url::URL> recipeDestination(const base::Context& ctx, const cdp::Page& page,
                                               std::string_view text) {
  base::Result<base::url::URL> ref = base::url::Parse(text);
  if (!ref) return base::Fail(base::Errorf("%w: navigation URL %q: %v", ErrInvalidRecipe, text, ref.error()));
  if (!ref->Scheme.empty()) return *ref;
  TRY_ASSIGN(std::string at, pageURL(ctx, page));
  base::Result<base::url::URL> baseURL = base::url::Parse(at);
  base::url::URL from = baseURL ? *baseURL : base::url::URL{};
  return from.ResolveReference(*ref);
}

base::Status navigateRecipe(const base::Context& ctx, const cdp::Page& page, const recipes::Recipe& recipe,
                            bool scoped) {
  const recipes::recipeNavigation& nav = recipe.File().Navigation;
  if (!nav.IFrame.empty()) {
    static const std::string src = R"JS((sel) => {
  const f = document.querySelector(sel);
  return f ? (f.getAttribute("src") || "") : "";
})JS";
    base::Result<base::json::Value> v = page.CallFunction(ctx, src, {nav.IFrame});
    if (!v && ctx.Done()) return base::Fail(ctx.Err().error());
    std::string raw = v && v->is_string() ? v->get<std::string>() : std::string();
    if (!base::TrimSpace(raw).empty()) {
      TRY_ASSIGN(base::url::URL dest, recipeDestination(ctx, page, base::TrimSpace(raw)));
      if (scoped && !recipe.Authorizes(&dest)) {
        return base::Fail(base::Errorf("%w: iframe destination %s", ErrRecipeNotAuthorized, shown(dest)));
      }
      TRY(webOnly(dest, "iframe"));
      TRY(go(ctx, page, dest));
    }
  }
  if (const auto& ap = nav.ApplicationPath) {
    base::Result<std::string> at = pageURL(ctx, page);
    if (at) {
      base::Result<base::url::URL> cur = base::url::Parse(*at);
      base::url::URL u = cur ? *cur : base::url::URL{};
      bool onHost = false;
      for (const std::string& h : ap->Hosts) onHost = onHost || recipes::hostMatches(u.Hostname(), h);
      if (onHost && !recipes::pathHasSuffix(u.Path, ap->Suffix)) {
        std::string path = u.Path;
        while (base::HasSuffix(path, "/")) path.pop_back();
        u.Path = path + ap->Suffix;
        u.RawPath.clear();
        if (scoped && !recipe.Authorizes(&u)) {
          return base::Fail(base::Errorf("%w: navigation destination %s", ErrRecipeNotAuthorized, shown(u)));
        }
        TRY(webOnly(u, "navigation"));
        TRY(go(ctx, page, u));
      }
    }
  }
  return base::Ok();
}

bool markerOnly(const recipes::Recipe* recipe, const base::url::URL* address) {
  if (!recipe || !address || recipe->Digest().empty()) return false;
  const recipes::recipeFile& f = recipe->File();
  if (recipe->Authorizes(address) || f.Navigation.IFrame.empty()) return false;
  base::url::Values q = address->Query();
  for (const std::string& p : f.Match.QueryParams) {
    if (!q.Get(p).empty()) return true;
  }
  return false;
}

Filled fillRecipe(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
                  const recipePtr& recipe, bool scoped, const Applicant& applicant) {
  auto fail = [](base::Error e) { return Filled{{}, base::Fail(std::move(e))}; };
  if (!recipe || recipe->Digest().empty()) return fail(ErrBundledRecipeUnavailable);
  const std::string& id = recipe->ID();
  if (recipes::isNativeFlowRecipe(id)) {
    nativeRecipeFiller native = nativeFillerFor(id);
    if (!native) return fail(base::Errorf("%w: %s", ErrNoNativeFiller, id));
    return native(ctx, page, answerer, mode, recipe, scoped, applicant);
  }
  if (id == "firstparty.greenhouse") {
    // An employer's page that hosts the posting becomes its embedded
    // application first.
    if (base::Status s = greenhouseHosted(ctx, page, *recipe, scoped, applicant.Job); !s) return fail(s.error());
  }
  if (base::Status s = navigateRecipe(ctx, page, *recipe, scoped); !s) return fail(s.error());
  if (scoped) {
    base::Result<std::string> at = pageURL(ctx, page);
    if (!at) return fail(at.error());
    base::Result<base::url::URL> u = base::url::Parse(*at);
    base::url::URL here = u ? *u : base::url::URL{};
    if (markerOnly(recipe.get(), &here)) {
      const std::string& frame = recipe->File().Navigation.IFrame;
      broke(ctx, Breakage{.Host = here.Hostname(), .What = "form root", .Tried = frame, .Fallback = "none"});
      return fail(base::Errorf("%w: the embedded application (%s) was not found on this page", ErrFormNotFound,
                               frame));
    }
  }
  base::Result<recipePlan> p = planOrFallback(ctx, page, *recipe, scoped);
  if (!p) return fail(p.error());
  if (mode == apply::Mode::Submit) {
    if (base::Status s = checkReviewedVariant(*recipe, p->name, applicant); !s) {
      Filled f{{}, base::Fail(s.error())};
      f.Result.AdapterVariant = p->name;
      return f;
    }
  }
  Filled out;
  if (p->fallback) {
    submitSpec sub;
    sub.ButtonText = submitWords();
    sub.SuccessText = genericConfirmation();
    sub.generic = true;
    sub.needNative = p->strict;
    out = run(ctx, page, answerer, mode, {}, applicant, {}, formSpec{}, wizardSpec{}, sub);
  } else {
    recipeSpec spec = recipeFormSpec(*p);
    if (id == "firstparty.workable") spec.Form.Widgets = std::make_shared<workableWidgets>();
    out = run(ctx, page, answerer, mode, p->form.Roots, applicant, recipeOpeners(*p), spec.Form, spec.Wizard,
              recipeSubmitSpec(*p));
  }
  out.Result.AdapterVariant = p->name;
  return out;
}

}  // namespace kestrova::apply
