#pragma once
// The step wizard: walks a multi-step application form inside one tab. Each
// step is filled by the run's filler; the step's next, review and submit
// controls are found by the recipe's selectors, by the recipe's or the
// built-in wording, or by the AI form map; "next" is clicked and the page's
// signature tells whether the page moved on. When it did not, the walk tells
// why: the form shows validation errors (put on the field results, so the
// user sees the form's own words), or the send guard blocked the data the
// step wanted to send. A click that changed nothing may be recovered once
// with the AI form map. The walk ends on the step that carries the final
// submit control, which it hands to the submit step as the fallback
// control; the stepper itself never sends.
//
// A stepper belongs to one run and is used by its thread only.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apply/guard/evidence.h"
#include "apply/guard/outline.h"
#include "apply/page/element.h"
#include "apply/step/filler.h"
#include "apply/step/formmap.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// What a recipe says about its wizard.
struct wizardSpec {
  // Next-step controls, tried in order.
  std::vector<std::string> Next;
  // Wording of a next-step control; empty: the default next pattern.
  std::string NextText;
  // Wording of a control that leads to the review page; empty: the default
  // review pattern.
  std::string ReviewText;
  // The walk visits at most this many steps ("next" is clicked on steps 1
  // to MaxSteps - 1); 0: kDefaultMaxSteps.
  int64_t MaxSteps = 0;
  // How long one step change may take; 0 or less: the run's (see
  // stepTimeoutKey).
  base::Duration StepTimeout{};
};

inline constexpr int64_t kDefaultMaxSteps = 12;
inline constexpr base::Duration kDefaultStepTimeout = 10 * base::Second;
// How often a step's page is read after its next control was pressed, until
// it shows the same changed page twice (the default of the engine's
// StepPoll setting).
inline constexpr base::Duration kWizardStepPoll = 300 * base::Millisecond;
// The engine puts its StepPoll setting here; without one, kWizardStepPoll.
inline constexpr base::ContextKey<base::Duration> stepPollKey{"apply.stepPoll"};
// How long one step change may take when the wizard names no limit: the
// engine puts its StepTimeout setting here; without one,
// kDefaultStepTimeout.
inline constexpr base::ContextKey<base::Duration> stepTimeoutKey{"apply.stepTimeout"};
// How long a step after the first may take to settle before it is filled
// (a step that lists no fields waits it out): the engine puts its
// LaterSettle setting here; without one, kLaterStepSettle.
inline constexpr base::Duration kLaterStepSettle = 3 * base::Second;
inline constexpr base::ContextKey<base::Duration> laterSettleKey{"apply.laterSettle"};
// How long a step's validation errors must still show after they first
// showed before they count, so that errors flashing during a page change do
// not stop the walk: the engine puts its ErrorsHold setting here; without
// one, kErrorsHold.
inline constexpr base::Duration kErrorsHold = 1 * base::Second;
inline constexpr base::ContextKey<base::Duration> errorsHoldKey{"apply.errorsHold"};

// The built-in wordings, matched ignoring case against a control's visible
// text, else its value, else its "aria-label".
extern const std::string kDefaultNextPattern;
extern const std::string kDefaultReviewPattern;
extern const std::string kDefaultSubmitPattern;
// Sign-in and social buttons, never taken as a form's own submit.
extern const std::string kAvoidWords;

// Joins the non-empty patterns, each as "(?:" + pattern + ")", with "|";
// empty when none is given.
std::string anyOf(std::span<const std::string> patterns);
std::string anyOf(std::initializer_list<std::string> patterns);

// The current step's controls as the page reports them. Ids are page-script
// ids ("data-zt-id"); texts are at most 80 characters.
struct advance {
  std::string Next;        // the next or review control, empty when none
  std::string Kind;        // "next", "review" or empty
  std::string NextText;
  std::string Submit;      // the submit control, empty when none
  std::string SubmitText;
};
KESTROVA_JSON(advance, M("next", &Self::Next), M("kind", &Self::Kind), M("nextText", &Self::NextText),
              M("submit", &Self::Submit), M("submitText", &Self::SubmitText))

// One control the form marks invalid.
struct fieldError {
  std::string ID;       // page-script id of the control
  std::string Label;    // at most 160 characters
  std::string Message;  // at most 200 characters
};
KESTROVA_JSON(fieldError, M("id", &Self::ID), M("label", &Self::Label), M("message", &Self::Message))

// The validation errors a step shows.
struct stepErrors {
  std::vector<fieldError> Fields;
  std::vector<std::string> General;  // at most 5 messages that belong to no field

  bool empty() const { return Fields.empty() && General.empty(); }
};
KESTROVA_JSON(stepErrors, M("fields", &Self::Fields), M("general", &Self::General))

// What a next click did.
enum class stepChange : int {
  unchanged = 0,  // the page did not change, or the click failed
  moved = 1,      // the page moved on
  invalid = 2,    // the form shows validation errors
  blocked = 3,    // the guard blocked data the step sent to the page's own site
};

struct stepOutcome {
  stepChange code = stepChange::unchanged;
  stepErrors errs;                   // with invalid
  std::vector<std::string> blocked;  // with blocked: method, blank, address without query
};

// Puts a step's validation errors on the filler's field results: a control
// the filler filled gets Required, NeedsReview and the form's message; any
// other control, or the general messages when no control is named, gets a
// new skipped result that counts as unfilled. Messages begin "the form
// says: " ("o formulário diz: " in Portuguese).
void markInvalid(filler& f, std::span<const fieldError> fields, std::span<const std::string> general,
                 int64_t step);

// The site refused the uploaded résumé: the form's text says so. Every
// résumé result so far is then emptied, skipped, flagged for review and
// given the error "site rejected resume attachment". Never fails: a page
// that cannot be read has not refused it.
bool resumeAttachmentRejected(const base::Context& ctx, filler& f);

inline const base::Error ErrNoStepControl = base::Error::New("apply: missing native step control");
inline const base::Error ErrFinalControlAsStep =
    base::Error::New("apply: final submission control cannot be used as a step action");
inline const base::Error ErrFinalTextAsStep =
    base::Error::New("apply: final submission text cannot be used as a step action");

// Refuses an element as a next-step control when it is the final send
// control: it matches, lies inside or contains one of `finals`, or its
// trimmed text matches one of the non-empty `finalTexts` (ignoring case).
base::Status refuseNativeFinalAsNext(const base::Context& ctx, const std::optional<element>& e,
                                     std::span<const std::string> finals,
                                     std::span<const std::string> finalTexts);

class stepper {
 public:
  // `roots` absent: the form was found by the generic finder.
  stepper(cdp::Page page, filler& f, std::optional<wizardSpec> wiz, submitSpec sub,
          std::optional<std::vector<std::string>> roots);

  cdp::Page page;
  filler& f;
  std::optional<wizardSpec> wiz;
  // The form's send description; its root follows the step root.
  submitSpec sub;
  std::optional<std::vector<std::string>> roots;
  // The current step, from 1.
  int64_t step = 1;
  // The walk ended on the step that carries the final submit.
  bool final = false;
  // Page-script id of the submit control the walk found.
  std::string fallback;
  // "generic finder" or "AI mapping".
  std::string fallbackHow;

  // Walks the form. Afterwards final, fallback and fallbackHow tell the
  // submit step where the walk ended.
  base::Status run(const base::Context& ctx);

  // The current step's controls; all empty when the page cannot be read.
  struct advance controls(const base::Context& ctx);

  // Nothing when the page shows a next or submit control, else every page
  // control of the form: the filler's missing-controls hook, so that the AI
  // form map names the roles of a step whose wording finds nothing.
  std::vector<pageControl> missingControls(const base::Context& ctx);

  // Clicks the control and watches the page until it moves on, shows
  // validation errors, the guard blocks its data, or the step's deadline.
  stepOutcome advance(const base::Context& ctx, const std::string& id);

  // An alternative next control named by the AI form map after a click
  // that changed nothing; empty when there is none.
  std::string recoverAdvance(const base::Context& ctx, const std::string& id);

  // Whether trying another control is safe: the run is live, the tab is at
  // its destination, not off limits, behind no wall or captcha, and the
  // step shows no validation errors.
  bool canRecoverAdvance(const base::Context& ctx);

  // Decides final and the fallback at the end of the walk.
  void finish(const base::Context& ctx, const struct advance& adv);

  // The form root after a step change; empty when none is found.
  std::string stepRoot(const base::Context& ctx);

  // A breakage report of the current step.
  Breakage breakage(const base::Context& ctx, std::string what, std::string tried, std::string fallback);

  // The validation errors the step shows; none when the page cannot be read.
  stepErrors errors(const base::Context& ctx);

  // The step signature: address, headings and field names; empty when the
  // page cannot be read (which never counts as a change).
  std::string sig(const base::Context& ctx);

 private:
  std::string root() const;
  base::Duration stepTimeout(const base::Context& ctx) const;
};

// The page scripts of the stepper (arguments in the order their callers
// pass them).
const std::string& wizardControlsScript();
const std::string& wizardSignatureScript();
const std::string& wizardErrorsScript();
const std::string& resumeRejectedScript();
const std::string& finalControlScript();

}  // namespace kestrova::apply
