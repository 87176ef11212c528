#pragma once
// The page scripts of the Workday account forms (each made with the
// engine's page preamble, values passed as arguments).
#include <string>

namespace kestrova::apply {

// () -> {emailChooser, create, signIn}.
const std::string& wdAuthViewScript();
// (frameSel, noticeSel, errorSel, signInSel) -> {step, named, notice, error, signIn}.
const std::string& wdAuthAfterScript();
// (sel) -> the marker of the first shown match (else the first match), or "".
const std::string& wdFindScript();
// (id, formToken) -> the marker to click for the button `id`.
const std::string& wdSubmitAuthScript();
// (fields [[id, value]...]) -> the first id whose shown input does not hold
// its value, or "".
const std::string& wdAuthHoldsScript();
// (sel) -> the checked state of the first match, or null.
const std::string& wdCheckedScript();

}  // namespace kestrova::apply
