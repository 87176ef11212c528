/*
 * Takes an open tab from finding the application form to its end: a sent form, or a dry run with
 * its send buttons disabled. The root found first is shared by the filler, the stepper and the
 * submit rules, so everything after it depends on that search. The stepper then walks the form's
 * steps, and the root it ends on replaces the first one before anything is sent. Failures after
 * the walk has begun still return the fields gathered so far, and unexpected page structure is
 * reported as a breakage along the way.
 */
#include "apply/run/form_run.h"

#include <utility>

#include "apply/fields/field_page.h"
#include "apply/guard/guard_script.h"
#include "apply/guard/outline.h"
#include "apply/guard/presence.h"
#include "apply/page/errors.h"
#include "apply/run/engine.h"
#include "apply/run/generic.h"
#include "apply/step/formmap.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

namespace {

// A breakage report of reaching the form.
void reportForm(const base::Context& ctx, const cdp::Page& page, std::string what, std::string tried,
                std::string fallback, std::string outline) {
  Breakage b;
  b.Host = pageHost(ctx, page);
  b.What = std::move(what);
  b.Tried = std::move(tried);
  b.Fallback = std::move(fallback);
  b.Outline = std::move(outline);
  broke(ctx, std::move(b));
}

constexpr std::string_view kGenericTried = "form structure and apply texts";

// Finds the form's root: the recipe's roots and openers, then the generic
// finder; explains a form that is not there.
base::Result<std::string> findRoot(const base::Context& ctx, const cdp::Page& page,
                                   const std::vector<std::string>& roots, const std::vector<formOpener>& openers,
                                   const formSpec& form) {
  // The recipe's search and the generic one each get this wait, so a form that is not there can
  // cost both.
  const base::Duration wait = reachWaitOf(ctx);
  // Starts as "not found" so that a call without recipe roots goes straight on to the generic
  // finder. Any other error from the recipe's search is returned as it is.
  base::Result<std::string> root = base::Fail(ErrFormNotFound);
  if (!roots.empty()) root = reachForm(ctx, page, roots, openers, wait);
  if (root || !base::Is(root.error(), ErrFormNotFound)) return root;

  genericFound g = findGeneric(ctx, page, wait);
  if (g.Err) {
    // With recipe roots, even a generic success is reported, because the recipe no longer fits the
    // page. Without them the structural finder is the normal way, and just the AI mapping is worth
    // a report.
    if (!roots.empty()) {
      reportForm(ctx, page, "form root", base::Join(roots, ", "), g.How,
                 outlineOf(ctx, page, g.Root, form.ChoiceButtons));
    } else if (g.How == "AI mapping") {
      reportForm(ctx, page, "form root", std::string(kGenericTried), "AI mapping", outlineOf(ctx, page, g.Root, ""));
    }
    return g.Root;
  }
  base::Error err = g.Err.error();
  // A wall, an off-limits site or a cancelled run speaks for itself.
  if (err.Message() != ErrFormNotFound.Message()) return base::Fail(err);
  // The order matters: a tab without a host has not loaded, one that does not answer has crashed,
  // and the text of the posting can be read after both are ruled out. A cancelled run skips the
  // crash check, as its calls fail anyway.
  if (pageHost(ctx, page).empty()) return base::Fail(ErrPageNotLoaded);
  if (!ctx.Done() && !answers(ctx, page)) return base::Fail(ErrTabCrashed);
  if (closedPosting(ctx, page)) return base::Fail(ErrPostingGone);
  std::string tried = roots.empty() ? std::string(kGenericTried)
                                    : base::Join(roots, ", ") + "; " + std::string(kGenericTried);
  reportForm(ctx, page, "application form", std::move(tried), "none", outlineOf(ctx, page, "", ""));
  return base::Fail(err);
}

}  // namespace

Filled run(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
           const std::vector<std::string>& roots, const Applicant& applicant, const std::vector<formOpener>& openers,
           const formSpec& form, const std::optional<wizardSpec>& wizard, const submitSpec& sub) {
  submitSpec rules = sub;
  base::Result<std::string> root = findRoot(ctx, page, roots, openers, form);
  if (!root) return {Result{}, base::Fail(root.error())};
  rules.root = *root;
  progress(ctx, "filling", "");

  const bool submit = mode == apply::Mode::Submit;
  // A submit of a reviewed run asks the AI nothing: the reviewed values,
  // drafts and the profile answer.
  if (submit && !applicant.Reviewed.empty()) answerer = nullptr;
  formSpec rooted = form;
  rooted.Root = *root;
  filler f = newFiller(ctx, page, answerer, submit, rooted, applicant);
  std::optional<std::vector<std::string>> stepRoots;
  if (!roots.empty()) stepRoots = roots;
  stepper st(page, f, wizard, rules, stepRoots);
  base::Status walked = st.run(ctx);

  // Collected before the walk's status is looked at, so a walk that stopped at step 2 still
  // returns what it filled in step 1.
  Result res;
  filledFields filled = f.result();
  res.Fields = std::move(filled.Fields);
  res.Unfilled = std::move(filled.Unfilled);
  if (std::string address = tabAddress(ctx, page); !address.empty()) res.URL = address;
  if (!walked) return {std::move(res), std::move(walked)};

  // Looked for in dry runs too, and before the rules are stored or a button is pressed, so a form
  // waiting for its checkbox is handed back unsent.
  if (rules.generic && visibleText(ctx, page, kCheckboxCaptcha, true)) {
    return {std::move(res), base::Fail(ErrCaptchaToSolve)};
  }
  // The walk may have ended in a different root than it began with; an empty one keeps the first.
  rules.root = st.sub.root.empty() ? rules.root : st.sub.root;
  rules.fallback = st.fallback;
  rules.fallbackHow = st.fallbackHow;
  if (const runStatePtr* rs = ctx.Value(runKey); rs && *rs) (*rs)->submit = rules;

  int64_t unfilled = static_cast<int64_t>(res.Unfilled.size());
  // Fields holds the unfilled ones as well: 12 fields with 3 of them unfilled read "9 fields
  // filled, 3 required left empty".
  progress(ctx, "reviewing",
           i18n::Sprintf("%d fields filled, %d required left empty", "%d campos preenchidos, %d obrigatórios vazios",
                         static_cast<int64_t>(res.Fields.size()) - unfilled, unfilled));

  if (submit) {
    if (st.final) {
      progress(ctx, "submitting", "");
      base::Status sent = submitForm(ctx, page, res, rules);
      return {std::move(res), std::move(sent)};
    }
    // Without the last step nothing is sent. Both errors here match ErrRequiredUnfilled; the
    // second says why when no required field was left empty.
    if (unfilled > 0) return {std::move(res), base::Fail(ErrRequiredUnfilled)};
    return {std::move(res), base::Fail(i18n::Errorf("%w: the form's last step was not reached",
                                                    "%w: a última etapa do formulário não foi alcançada",
                                                    ErrRequiredUnfilled))};
  }

  // A missing button matters on the last step alone. On a generic form it is reported when the AI
  // mapping supplied the fallback or when there is no fallback, and otherwise passes quietly.
  if (st.final && !submitButton(ctx, page, rules) &&
      (!rules.generic || rules.fallbackHow == "AI mapping" || rules.fallback.empty())) {
    Breakage b;
    b.Host = pageHost(ctx, page);
    b.Step = st.step - 1;  // reports count steps from 0
    b.What = "submit button";
    b.Tried = submitTried(rules);
    b.Fallback = base::TrimSpace(rules.fallbackHow).empty() ? "none" : rules.fallbackHow;
    b.Outline = outlineOf(ctx, page, rules.root, "");
    broke(ctx, std::move(b));
  }
  // Done last, after the button has been looked for, and with the recipe's button text and the
  // default pattern joined, so buttons matching either are disabled.
  disableSubmits(ctx, page, rules.Buttons, anyOf({rules.ButtonText, kDefaultSubmitPattern}));
  return {std::move(res), base::Ok()};
}

}  // namespace kestrova::apply
