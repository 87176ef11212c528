#pragma once
// One Workday application run. A Workday application is a single-page
// wizard behind a candidate account per employer (the tenant) that saves
// every step to Workday's own service; its pages load through many
// background requests that drop now and then. The run reads the tenant and
// the site, lets the guard pass the run's step saves (and never the final
// submit), watches the tab's network, reaches the application (reloading
// after dropped loads), and hands over to the account phase or the wizard.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "apply/adapters/recipe/recipe_run.h"
#include "apply/adapters/workday/net.h"
#include "apply/adapters/workday/words.h"
#include "apply/guard/run_state.h"
#include "apply/run/adapters.h"
#include "apply/step/filler.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/regex.h"
#include "base/time.h"
#include "platform/cdp/page.h"
#include "recipes/document.h"

namespace kestrova::apply {

// True in an account-setup run: the run signs in (or creates the account)
// and ends with ErrAccountReady.
inline constexpr base::ContextKey<bool> workdaySetupKey{"apply.workday.setup"};

// A date typed on the current step, for the wizard's check.
struct wdTyped {
  std::string id;
  std::string label;
  wdDate d;
};
// A list value picked on the current step, for the wizard's check.
struct wdPick {
  std::string path;
  std::string label;
  std::string value;
};

// One reading of the wizard's step.
struct wdStep {
  std::string ID;
  std::string Mark;
  std::string Title;
  std::string Next;
  bool Back = false;
  std::string Errors;
  bool Loading = false;
  bool Shell = false;
};
KESTROVA_JSON(wdStep, M("id", &Self::ID), M("mark", &Self::Mark), M("title", &Self::Title), M("next", &Self::Next),
              M("back", &Self::Back), M("errors", &Self::Errors), M("loading", &Self::Loading),
              M("shell", &Self::Shell))

// The step's name for messages: its title, else its id without
// "applyFlow" and "Page" in words.
std::string stepName(const wdStep& s);

// "Workday's %q step didn't go on: %s", in the user's language.
base::Error wdStepFailed(const std::string& step, const std::string& reason);

// How long the run waits; the defaults are Workday's, tests shorten them.
struct wdTimings {
  base::Duration reach = 30 * base::Second;       // the application shows
  base::Duration shellErrors = 4 * base::Second;  // a frame showing errors
  base::Duration shellDropped = 8 * base::Second;  // a frame while loads drop
  base::Duration poll = 250 * base::Millisecond;
  base::Duration navigate = 30 * base::Second;
  base::Duration load = 15 * base::Second;
  base::Duration retryNavigate = 3 * base::Second;
};

class wdRun {
 public:
  cdp::Page page;
  Applicant a;
  Answerer* ans = nullptr;
  apply::Mode mode = apply::Mode::DryRun;
  bool setup = false;
  runStatePtr rs;
  std::shared_ptr<filler> f;
  recipePlan plan;
  wdWords words;
  std::string tenant;
  std::string company;
  int64_t steps = 0;
  std::vector<wdTyped> dates;
  std::vector<wdPick> picks;
  int64_t refreshed = 0;
  wdNet net;
  base::Time stepAt;
  wdTimings times;

  // The whole run: tenant, step saves, network watch, open, then the
  // account-setup end or the wizard.
  Filled run(const base::Context& ctx);
  // Reaches the application, reloading at most twice.
  base::Status open(const base::Context& ctx);
  // One reaching of the application. A failure a reload may cure is
  // "quiet"; `said` when the page stated it.
  struct quiet {
    base::Error err;
    bool said = false;
  };
  std::variant<std::monostate, quiet, base::Error> openOnce(const base::Context& ctx);
  // Loads the tab's address again; true when it loaded.
  bool reload(const base::Context& ctx);
  // The failure worded as a dropped connection when loads dropped since
  // `since` (and the failure is one a dropped load may explain).
  base::Error droppedErr(const base::Context& ctx, const base::Error& err, const base::Time& since) const;
  // Which screen the application shows: "auth", "step" or "shell".
  base::Result<std::string> reach(const base::Context& ctx);
  // The page says the user applied already.
  bool appliedPosting(const base::Context& ctx);
  std::string tenantOf(const base::Context& ctx, const std::optional<base::url::URL>& address);
  std::string siteOf(const base::Context& ctx, const std::optional<base::url::URL>& address);

  // The step reader: one reading; with a mark, stamps it on an unstamped
  // step element.
  wdStep step(const base::Context& ctx, const std::string& mark = {});
  std::string stepSel() const;
  std::string nextSel() const;

  // The account phase: signs in or creates the candidate account when the
  // site asks for it.
  base::Status account(const base::Context& ctx);
  // Walks the application's steps from the one that shows.
  Filled wizard(const base::Context& ctx);
};

// The tenant of a Workday address from its host and path (the page's own
// word aside): "recruiting/<tenant>/..." on the site domain, the host's
// first label on the job-site domain, else the host.
std::string tenantFromAddress(const std::optional<base::url::URL>& address);
// The site of a Workday address from its path: "recruiting/<t>/<site>",
// "<locale>/<site>", else the first segment.
std::string siteFromAddress(const std::optional<base::url::URL>& address);

// Fills one Workday application: the board filler of the recipe run for
// "firstparty.workday". `strict` scopes the run to the addresses the recipe
// authorizes.
Filled fillWorkdayRecipe(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
                         const recipePtr& recipe, bool strict, const Applicant& applicant);

}  // namespace kestrova::apply
