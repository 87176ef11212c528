#pragma once
// Field discovery: one page script lists the controls of a form page, with
// their labels, kinds, required flags, current values and choices, looking
// through open shadow roots. Beside native fields and drawn widgets it
// lists what else a user can answer on any form: content-editable boxes
// (as text areas of type "contenteditable") and boxes of buttons that say
// they are pressed (aria-pressed, aria-checked) as button groups. A ticked
// radio or checkbox is named by the option it was last read as while
// unticked (kept by rememberOptions out of the page's reach). Every element it reports carries a stable
// "data-zt-id" marker through which the filler's other page scripts reach it
// again; what the program left out (leaveOutMarked) is not listed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "platform/cdp/page.h"

#include "apply/answers/records.h"
#include "apply/page/run_context.h"

namespace kestrova::apply {

// The controls it lists are the answer side's `control` records.

// What discovery needs to know of the form: where it is and how to prepare it.
struct discoverSpec {
  std::string Root;           // selector of the form's root; empty: the page body; a kept root: see keptRootName
  std::string ChoiceButtons;  // selector of boxes whose buttons form one choice question
  std::string Prepare;        // optional script (an expression) run in the marks world before listing
};

// The discovery page script: a function (root selector, choice-buttons
// selector) giving the list of control records.
const std::string& discoverScript();

// Lists the page's controls in page order. Checks the destination first
// (ErrRecipeNotAuthorized); runs where.Prepare when set (its result and errors
// ignored; it runs by prepareInMarks);
// an evaluation failure gives "apply: discover fields: %w", a
// record that does not decode "apply: decode fields: %w". A board's widgets
// hook is applied by the caller.
base::Result<std::vector<control>> discover(const base::Context& ctx, const cdp::Page& page,
                                            const destinationTest& destination, const discoverSpec& where);

// The isolated world (see world.h) where the program keeps what it noted
// about the page's controls.
inline constexpr std::string_view kMarksWorld = "kestrova-marks";

// Names each radio and checkbox option of `records` (control records as
// discovery's JSON list) as the program knows it,
// from that world: an unticked option's label as read now is noted for its
// element (by the element itself, not by any attribute the page can
// write); a ticked one keeps the label noted while it was unticked, as long
// as it still carries the value it had then. Whether each is ticked and
// what value it carries are read there too, past any getter the page put
// on the element. Each such control's value is its ticked options' labels
// again. An option whose element is gone, or a world the tab cannot give,
// leaves the records as they are.
void rememberOptions(const base::Context& ctx, const cdp::Page& page, base::json::Value& records);

// Runs the script `expression` in the marks world, with leaveOut(el) at
// hand to leave an element and all it holds out of every listing of the
// document from now on (as discover runs a preparation). Its result and
// errors are ignored.
void prepareInMarks(const base::Context& ctx, const cdp::Page& page, const std::string& expression);

// Takes out of `records` (control records as discovery's JSON list) what a
// script of the program's own left out with leaveOut(el) in the marks world:
// a control whose element is (in) an element left out, and a choice's
// options that are, with the choice itself once none is left. The mark is
// kept there by the element itself, so no attribute the page writes leaves
// anything out; a control whose marker the page also put on an element not
// left out stays (it is read, and whatever differs shows). A world the tab
// cannot give leaves the records as they are.
void leaveOutMarked(const base::Context& ctx, const cdp::Page& page, base::json::Value& records);

// Whether the element with marker `ref` is (in) an element the program left
// out, as leaveOutMarked takes it.
bool leftOut(const base::Context& ctx, const cdp::Page& page, const std::string& ref);

// A root the program chose (a wizard's step, the form the search found) is
// kept in the marks world by the element, named by a selector-shaped string
// with a number of the program's own: "[data-zt-step=\"N\"]" or
// "[data-zt-root=\"N\"]". The attribute is written on the element too, for
// page scripts that only look for something inside the root; discovery and
// the read take such a root from the marks world alone, so no attribute the
// page writes (on the root or on a decoy) moves it.
bool keptRootName(std::string_view root);

// Keeps the element `element` (a handle in any world of the tab) as a root
// under the attribute `attr` with the number `mark`, unless it is kept under
// `attr` already (then its first number stands; an empty `mark` only reads
// it): the number it is kept by, "" when it has none or the world does not
// answer.
std::string keepRoot(const base::Context& ctx, const cdp::Page& page, const std::string& element,
                     std::string_view attr, const std::string& mark);

// The element kept as the root `root` (keptRootName), while it is in the
// document, as a handle in the execution context `context` (0: the page's
// own world) for the caller to release; "" when none is.
std::string keptRootHandle(const base::Context& ctx, const cdp::Page& page, const std::string& root,
                           int64_t context = 0);

// The value a page script takes for the root `root`: a kept root as the
// element itself (its handle in the page's world, also put in `handle` for
// the caller to release; "", the page body, once it is gone), any other
// root as it is (and `handle` empty).
base::json::Value rootArgument(const base::Context& ctx, const cdp::Page& page, const std::string& root,
                               std::string& handle);

// Calls the page function `declaration`, which answers {el: an element or
// null, info: any value}: info by value, and el as a handle in the page's
// world ("" when none) for the caller to release.
struct pageAnswer {
  base::json::Value info;
  std::string element;
};
base::Result<pageAnswer> callForElement(const base::Context& ctx, const cdp::Page& page,
                                        const std::string& declaration, const std::vector<base::json::Value>& args);

}  // namespace kestrova::apply
