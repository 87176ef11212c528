#pragma once
// The page operations of the choice and combo fillers, reached by marker
// ids: whether an option shows as chosen, clicking it, setting a native
// select by its option texts, finding the free-text box of an Other option,
// and the drawn lists of combo boxes (opening them, reading the options they
// show, typing into their search box). The fillers decide what to choose;
// this is how it reaches the page, behind the run's address check. A fake
// stands in for the page in tests of the fillers' decisions.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apply/fields/field_page.h"
#include "apply/page/run_context.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// The free-text box beside an Other option.
struct customHit {
  std::string ID;    // the box's marker
  std::string Kind;  // "text" or "textarea"
};

// One option a drawn list shows: its marker (also what is clicked) and text.
struct shownOption {
  std::string ID;
  std::string Label;
};

class choicePage {
 public:
  virtual ~choicePage() = default;
  // Whether the element is checked or pressed; false when it is missing or
  // cannot be read.
  virtual bool checked(const base::Context& ctx, const std::string& id) = 0;
  // Clicks the element like a person. Errors: the element errors, the
  // browser's.
  virtual base::Status click(const base::Context& ctx, const std::string& id) = 0;
  // Makes the options of the native select whose texts (white space
  // collapsed) equal the labels its selected ones — only the first label
  // for a single select — with "input" and "change" after. Gives the texts
  // of the options the select holds afterwards. Errors: the element errors,
  // "option not found" when no option has the first label.
  virtual base::Result<std::vector<std::string>> selectLabels(const base::Context& ctx, const std::string& id,
                                                              std::span<const std::string> labels) = 0;
  // The editable text box that belongs to an Other option (by the option's
  // marker, may be empty) of the control; none when there is none.
  virtual std::optional<customHit> customInput(const base::Context& ctx, const std::string& control_id,
                                               const std::string& option_id) = 0;

  // Scrolls the control into view and clicks it (focuses it when the click
  // fails). Errors: the element errors, when the control cannot be reached.
  virtual base::Status open(const base::Context& ctx, const std::string& id) = 0;
  // One reading of the options a drawn list shows: every shown match of the
  // selector in the page, or without one every shown option in the list
  // the control names (aria-controls, aria-owns) or the page. Failures read
  // as none.
  virtual std::vector<shownOption> options(const base::Context& ctx, const std::string& id,
                                           const std::string& selector) = 0;
  // Whether the control's list is open: aria-expanded, else any option
  // shown.
  virtual bool listOpen(const base::Context& ctx, const std::string& id) = 0;
  // The text the combo box shows as its choice (a drawn dropdown with a
  // name by its own content box).
  virtual std::string shows(const base::Context& ctx, const std::string& id, const std::string& type,
                            const std::string& name) = 0;
  // Whether the focused element takes typed text.
  virtual bool focusTakesText(const base::Context& ctx) = 0;
  // Focuses the first shown search box of a drawn dropdown near the
  // control; false when there is none.
  virtual bool focusDropdownSearch(const base::Context& ctx, const std::string& id) = 0;
  // Inserts text into the focused element at the key pace.
  virtual base::Status insert(const base::Context& ctx, std::string_view text) = 0;
  // Clears the focused text box; false when no text box has the focus.
  virtual bool clearFocused(const base::Context& ctx) = 0;
  // Clears the control's own text (select all, Backspace).
  virtual void clear(const base::Context& ctx, const std::string& id) = 0;
  // Presses one key ("Escape", "ArrowDown", "Enter").
  virtual base::Status press(const base::Context& ctx, std::string_view key) = 0;
  // Whether the combo box keeps several picks: the control or its list is
  // marked multi-selectable, or the box around it is drawn as a
  // multi-select. A page that cannot tell says no.
  virtual bool multiple(const base::Context& ctx, const std::string& id) {
    (void)ctx, (void)id;
    return false;
  }
  // The texts of the chips a multi-select box shows for its picks, in page
  // order; none when it shows no chips (or cannot be read).
  virtual std::vector<std::string> chips(const base::Context& ctx, const std::string& id) {
    (void)ctx, (void)id;
    return {};
  }
};

// The real page: elements by marker behind the destination test, text
// inserted at the key bounds.
std::shared_ptr<choicePage> newChoicePage(const cdp::Page& page, destinationTest destination,
                                          base::Duration key_min, base::Duration key_max);

}  // namespace kestrova::apply
