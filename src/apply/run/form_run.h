#pragma once
// The common road of one application form, from the open tab to the verdict:
// reaching the form (its roots, the page's own "apply" openers, then the
// generic finder), explaining why it cannot be reached, letting the step
// wizard fill every step, and then either stopping in front of the send (a
// dry run greys out the page's submit buttons) or sending through the guard
// and judging whether the site confirmed the application.
//
// Sending is never implicit: the page script and the network guard block
// every send until submitForm opens them, which it does only inside a submit
// run that carries the run's submit token, only once every required field is
// filled and no field needs review, and only when the before-submit gate
// agrees.
#include <optional>
#include <string>
#include <vector>

#include "apply/guard/evidence.h"
#include "apply/guard/guard.h"
#include "apply/page/element.h"
#include "apply/run/adapters.h"
#include "apply/run/wizard.h"
#include "apply/step/filler.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

inline const base::Error ErrNotSubmitting =
    base::Error::New("apply: refusing to submit outside a guarded Submit run");
inline const base::Error ErrSubmitNotFound = base::Error::New("apply: submit button not found");

// A control that opens the application form: its selector and, when set, a
// pattern its text must match.
struct formOpener {
  std::string CSS;
  std::string Text;
};

// How long reaching a form may take in a run (the default of the engine's
// ReachWait setting).
inline constexpr base::Duration kReachWait = 15 * base::Second;

// How long reaching the form may take in this run: the engine puts its
// setting here; without one, kReachWait.
inline constexpr base::ContextKey<base::Duration> reachWaitKey{"apply.reachWait"};
base::Duration reachWaitOf(const base::Context& ctx);

// The first of `roots` that shows, pressing the openers (each at most once;
// an opener's text pattern ignores case, as a page's button may be written
// in capitals or not) while waiting up to `wait`; ErrFormNotFound when
// none shows in time, the context's error when it ends first.
base::Result<std::string> reachForm(const base::Context& ctx, const cdp::Page& page,
                                    const std::vector<std::string>& roots, const std::vector<formOpener>& openers,
                                    base::Duration wait);

// The labels of the fields that keep a send back: every field that needs
// review and is not an optional blank.
std::vector<std::string> reviewLabels(const Result& r);

// The form's submit control: the first shown match of its selectors, else
// the first button whose text matches its text pattern.
std::optional<element> submitButton(const base::Context& ctx, const cdp::Page& page, const submitSpec& rules);

// What was tried, for breakage reports.
std::string submitTried(const submitSpec& rules);
std::string submitConfirmTried(const submitSpec& rules);

// Sends the filled form and waits for the site's confirmation; `result`
// gets Clicked as soon as the click is tried, Submitted and Confirmation on
// an accepted confirmation.
base::Status submitForm(const base::Context& ctx, const cdp::Page& page, Result& result, const submitSpec& rules);

// Drives one whole form: reaches it (the roots and openers, then the
// generic finder), lets the step wizard fill every step, and then either
// greys out the page's submit controls (dry run) or sends it (submit run
// whose wizard reached the final step). `wizard` absent: a single-page
// form. The result holds the filled fields and the tab's address on every
// path past reaching the form.
Filled run(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
           const std::vector<std::string>& roots, const Applicant& applicant, const std::vector<formOpener>& openers,
           const formSpec& form, const std::optional<wizardSpec>& wizard, const submitSpec& sub);

}  // namespace kestrova::apply
