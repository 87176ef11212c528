#pragma once
// The page scripts of the Workday run (each made with the engine's page
// preamble, values passed as arguments).
#include <string>

namespace kestrova::apply {

// Selectors of Workday's own pages: the application frame (a step page or
// the bare container), a named step page, the sign-in elements, the error
// texts and the Back button.
extern const std::string kWdFrameSel;
extern const std::string kWdNamedStepSel;
extern const std::string kWdSignInSel;
extern const std::string kWdErrorSel;
extern const std::string kWdBackSel;

// (stepSel, nextSel, backSel, errSel, nextText, failed) -> {el: the step's
// element or null, info: the wdStep without its mark}.
const std::string& wdStepScript();
// () -> the marker of the shown "Apply Manually" control, or "".
const std::string& wdApplyManuallyScript();
// () -> the marker of the shown first adventure button, or "".
const std::string& wdAdventureScript();
// (pattern) -> whether a shown own text outside the posting matches.
const std::string& wdAppliedScript();
// (patterns) -> {pattern, reason} of the first the page cannot compile, or
// null when it compiles them all.
const std::string& wdPatternsScript();

// (stepSel, nextSel) -> whether the step is not ready for input.
const std::string& wdBusyScript();
// (id) -> the element's visible text, or "" when there is none.
const std::string& wdTextOfScript();

}  // namespace kestrova::apply
