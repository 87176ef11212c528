#pragma once
// Field discovery: one page script lists the controls of a form page, with
// their labels, kinds, required flags, current values and choices, looking
// through open shadow roots. Every element it reports carries a stable
// "data-zt-id" marker through which the filler's other page scripts reach it
// again; elements inside "data-zt-skip" are left out.
#include <string>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "platform/cdp/page.h"

#include "apply/engine/run_state.h"

namespace kestrova::apply {

// One choice of a control.
struct option {
  std::string ID;     // the choice's "data-zt-id"; empty for native select options
  std::string Click;  // the "data-zt-id" of the element to click to pick it
  std::string Label;
  std::string Value;
  bool Checked = false;
};
KESTROVA_JSON(option, M("id", &Self::ID), M("click", &Self::Click), M("label", &Self::Label),
              M("value", &Self::Value), M("checked", &Self::Checked))

// One control of a form page as the discovery script lists it.
struct control {
  std::string ID;    // the element's "data-zt-id" (a group's box for radios, checkboxes, buttons)
  std::string Kind;  // "text", "textarea", "select", "combobox", "file", "radio", "checkbox", "buttons"
  // The input's type attribute, the tag of a select or textarea, or a finer
  // kind: "combobox", "dropdown", "radio", "checkbox", "buttons".
  std::string Type;
  std::string Label;
  std::string Name;
  std::string Placeholder;
  std::string Autocomplete;
  bool Required = false;
  int64_t MaxLength = 0;  // 0: none
  bool Multiple = false;
  std::string Value;  // what the control showed when listed
  std::vector<option> Options;
  // How a text box takes a date: "native", "react-datepicker", "flatpickr",
  // "picker", or empty.
  std::string Date;
};
KESTROVA_JSON(control, M("id", &Self::ID), M("kind", &Self::Kind), M("type", &Self::Type),
              M("label", &Self::Label), M("name", &Self::Name), M("placeholder", &Self::Placeholder),
              M("autocomplete", &Self::Autocomplete), M("required", &Self::Required),
              M("maxLength", &Self::MaxLength), M("multiple", &Self::Multiple), M("value", &Self::Value),
              M("options", &Self::Options), M("date", &Self::Date))

// What discovery needs of a form spec.
struct discoverSpec {
  std::string Root;           // selector of the form's root; empty: the page body
  std::string ChoiceButtons;  // selector of boxes whose buttons form one choice question
  std::string Prepare;        // optional page script (an expression) run before listing
};

// The discovery page script: a function (root selector, choice-buttons
// selector) giving the list of control records.
const std::string& discoverScript();

// Lists the page's controls in page order. Checks the destination first
// (ErrRecipeNotAuthorized); runs spec.Prepare when set (its result and errors
// ignored); an evaluation failure gives "apply: discover fields: %w", a
// record that does not decode "apply: decode fields: %w". A board's widgets
// hook is applied by the caller.
base::Result<std::vector<control>> discover(const base::Context& ctx, const cdp::Page& page,
                                            const destinationTest& destination, const discoverSpec& spec);

}  // namespace kestrova::apply
