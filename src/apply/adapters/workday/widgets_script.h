#pragma once
// The page scripts of the Workday widgets (each made with the engine's page
// preamble, values passed as arguments).
#include <string>

namespace kestrova::apply {

// (rootSel, ids, itemPattern) -> {drop, add, order}.
const std::string& wdControlsScript();
// (name) -> the marker of the shown list button a control's name finds, or "".
const std::string& wdPathScript();
// (id) -> the texts of the shown selected items of the control's field.
const std::string& wdSelectedScript();
// (id, items) -> how many of those selected items it removed.
const std::string& wdRemoveSelectedScript();
// (id) -> the control's date sections [{id, part, value}].
const std::string& wdDatePartsScript();
// (sel) -> a signature of the last match's content; null on a bad selector.
const std::string& wdSignatureScript();
// () -> blurs the focused element.
const std::string& wdBlurScript();

}  // namespace kestrova::apply
