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
#include "apply/adapters/workday/experience.h"
#include "apply/adapters/workday/net.h"
#include "apply/adapters/workday/words.h"
#include "apply/guard/form_differs.h"
#include "apply/guard/run_state.h"
#include "apply/page/pointer.h"
#include "apply/page/run_context.h"
#include "apply/run/adapters.h"
#include "apply/step/filler.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/regex.h"
#include "base/time.h"
#include "platform/cdp/page.h"
#include "recipes/document.h"

namespace kestrova::apply {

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
  base::Duration step = 45 * base::Second;       // a step save, unless the recipe says
  base::Duration back = 15 * base::Second;       // a step after Back
  base::Duration calm = 3 * base::Second;        // no load dropped, before trying again
  // A sign-in or sign-up that draws no answer while loads drop.
  base::Duration authDropped = 8 * base::Second;
  // How often a page without the application's frame is read for its own
  // "already applied" text, the first time after as long.
  base::Duration applied = 3 * base::Second;
  // One read of the step's controls: a page whose main thread stays busy
  // never answers, and the list is then read without the Workday widgets.
  base::Duration controlsRead = 5 * base::Second;
};

class wdWidgets;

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
  // Fails when the page cannot compile a pattern the run's scripts match
  // with (the recipe's next-button text and failure words, the applied
  // text): such a pattern would otherwise read as never matching. A page
  // that does not answer is no verdict.
  base::Status checkPatterns(const base::Context& ctx);
  std::string tenantOf(const base::Context& ctx, const std::optional<base::url::URL>& address);
  std::string siteOf(const base::Context& ctx, const std::optional<base::url::URL>& address);

  // The step reader: one reading; with a mark, keeps it for a step element
  // that has none (in the marks world, see keepRoot).
  wdStep step(const base::Context& ctx, const std::string& mark = {});
  std::string stepSel() const;
  std::string nextSel() const;

  // The account phase (account.cpp): signs in or creates the candidate
  // account when the site asks for it.
  base::Status account(const base::Context& ctx);
  base::Status signIn(const base::Context& ctx, const std::string& email, const std::string& password);
  base::Status createAccount(const base::Context& ctx, Secrets& secrets, const std::string& key,
                             const std::string& email);
  // (automation id, value) pairs of the account form, typed in order.
  using authFields = std::vector<std::pair<std::string, std::string>>;
  base::Status fillAuth(const base::Context& ctx, bool create, const authFields& fields);
  base::Status showAuth(const base::Context& ctx, bool create);
  struct authShown {
    bool EmailChooser = false;
    bool Create = false;
    bool SignIn = false;
  };
  authShown authView(const base::Context& ctx);
  base::Status typeAuth(const base::Context& ctx, const std::string& id, const std::string& value);
  // Presses the form's button `id`; the time just before the press, from
  // which the site's answers are the form's.
  base::Result<base::Time> submitAuth(const base::Context& ctx, const std::string& id);
  base::Status authHolds(const base::Context& ctx, const authFields& fields);
  // What the sign-in or sign-up sent at `sent` led to: the network's
  // answers and dropped loads count from `sent`, the page's from the call.
  base::Status authOutcome(const base::Context& ctx, bool create, const base::Time& sent);

  // Waits (every 250 ms, at most `timeout`) until the last element matching
  // `sel` keeps the same number of controls and text length three readings
  // in a row; `settle` does it for the step.
  void settleSel(const base::Context& ctx, const std::string& sel, base::Duration timeout);
  void settle(const base::Context& ctx, base::Duration timeout);
  // The wizard (wizard.cpp): walks the application's steps from the one
  // that shows to the review page.
  Filled wizard(const base::Context& ctx);
  // A step reading and whether it is what was waited for.
  struct stepFound {
    wdStep step;
    bool found = false;
  };
  // Waits for the first step, signing in when Workday asks (at most twice).
  base::Result<stepFound> firstStep(const base::Context& ctx);
  // Waits up to `timeout` for a step other than `left`, and stamps it.
  stepFound waitStep(const base::Context& ctx, base::Duration timeout, const wdStep& left);
  // Clicks the next button of `s` and waits for the next step; `s` itself
  // stands beside a failure.
  struct advanced {
    wdStep step;
    std::optional<base::Error> err;
  };
  advanced advance(const base::Context& ctx, const wdStep& s);
  // Reloads the application and finds its first step again (at most three
  // refreshes in a run; after the first only while requests drop).
  stepFound refresh(const base::Context& ctx, base::Time since);
  bool busy(const base::Context& ctx);
  void loaded(const base::Context& ctx, base::Duration timeout);
  // Requests the send guard let through; -1 without a guard.
  int64_t sent() const;
  // Fills one step: its fields, and its unfilled required ones.
  std::pair<filledFields, base::Status> fillStep(const base::Context& ctx, const wdStep& s);
  void verifyPicks(const base::Context& ctx, filledFields& res);
  void verifyDates(const base::Context& ctx, filledFields& res);
  Filled review(const base::Context& ctx, apply::Result acc, const wdStep& last);
  bool finalText(std::string_view text) const;

  // The repeatable sections of "My Experience" (experience.cpp): the
  // résumé and one item per profile entry, then the repair of items left
  // with an empty required field.
  std::vector<FieldResult> experience(const base::Context& ctx);
  std::vector<FieldResult> repairItems(const base::Context& ctx, std::vector<FieldResult> entries);
  std::optional<wdResume> resumeBox(const base::Context& ctx);
  std::optional<FieldResult> uploadResume(const base::Context& ctx);
  void settleItems(const base::Context& ctx);
  // Under a confirmed plan the items of a section are the plan's: as many
  // as it lists, each field typed with its draft (the row's values are
  // then left empty, itemField takes them from the plan); a field of an
  // item that no draft lists is typed nothing and kept in `unplanned`,
  // which stops the step as an unlisted control does.
  std::vector<wdRow> plannedRows(const wdSection& s, const wdRow& fields) const;
  std::optional<std::string> planned(const std::string& label, const std::string& fieldType) const;
  std::vector<FormDifference> unplanned;
  std::vector<wdRow> workEntries() const;
  std::vector<wdRow> schoolEntries() const;
  std::vector<wdRow> siteEntries() const;
  std::optional<wdSectionInfo> sectionInfo(const base::Context& ctx, const wdSection& s);
  std::vector<FieldResult> section(const base::Context& ctx, wdWidgets& w, const std::vector<wdRow>& rows,
                                   const wdSection& s);
  std::vector<FieldResult> languages(const base::Context& ctx, wdWidgets& w);
  // Makes sure item `n` of the section exists; the failure entry otherwise.
  std::optional<FieldResult> ensureItem(const base::Context& ctx, const wdSection& s, wdSectionInfo& info, size_t n);
  // The field's result, or nullopt when the field is not on the page.
  std::optional<FieldResult> itemField(const base::Context& ctx, wdWidgets& w, size_t n, const std::string& item,
                                       const wdSection& s, const wdField& want);
  std::optional<std::vector<std::string>> itemEmpty(const base::Context& ctx, const std::string& item);
  bool itemHolds(const base::Context& ctx, const std::string& item, const std::string& meta, const std::string& text);
  bool itemPicked(const base::Context& ctx, const std::string& item, const std::string& meta);
  bool itemHasText(const base::Context& ctx, const std::string& item, const std::string& meta);
  bool deleteItem(const base::Context& ctx, const std::string& item);
  std::optional<std::string> reviewedAnswer(const std::string& label, const std::string& fieldType) const;
  // The sections handled on the current step, from experience to repairItems.
  std::vector<wdFilled> filled;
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
