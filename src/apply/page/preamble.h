#pragma once
// The common beginning of the engine's page scripts: element markers, deep
// search through open shadow roots and same-origin frames, when an element
// is shown, and an element's visible text. A script is written as
//   "function (a, b) {" + kPreamble + "... body using the helpers ... }"
// and called with its values as JSON arguments (never spliced into the text).
//
// Helpers it defines: idOf(el) (the element's "data-zt-id", numbered from the
// page counter "__ztSeq" when missing), byMarker(id), deepAll(root, sel),
// parentOrHost(el) (crossing from a frame's document to its frame element), byIdInRoot(el, id), shown(el), visibleText(node),
// clean(text), iconName(el), textOf(node), and pagePattern(p): a pattern
// written for the program's own matcher as a page RegExp. The inline "(?i)"
// is the only flag those patterns carry and the page matches ignoring case
// anyway, so it is dropped; empty gives null, and a pattern the page cannot
// compile throws an Error naming it (the script's call then fails).
#include <string>

namespace kestrova::apply {

extern const std::string kPreamble;

// A page function made of the preamble and `body`, taking `params` (the
// parameter list, e.g. "sel, any").
std::string pageFunction(const std::string& params, const std::string& body);

}  // namespace kestrova::apply
