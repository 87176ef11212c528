#pragma once
// The page operations the field fillers need, reached by a control's marker
// id: typing a text into a box and writing a date into a date box, each
// until the page shows it. The fillers decide what to write; this is how it
// gets onto the page, behind the run's address check and at its pace. A
// fake stands in for the page in tests of the fillers' decisions.
#include <memory>
#include <string>
#include <string_view>

#include "apply/page/run_context.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// How what the page shows is compared with what was typed.
enum class shownAs {
  text,    // the same text
  amount,  // the same money amount
  phone,   // the digits of one number end the other's (`full` is the whole number)
};

// The members of a control these operations read.
struct controlRef {
  std::string ID;
  std::string Kind;
  std::string Type;
  std::string Value;  // what it showed when listed
};

// What discovery needs to list a step's controls.
struct listing {
  std::string Root;           // selector of the form's root; empty: the page body
  std::string ChoiceButtons;  // selector of boxes whose buttons form one choice question
  std::string Prepare;        // page script run before listing
};

class fieldPage {
 public:
  virtual ~fieldPage() = default;
  // The page's controls in page order, as the JSON list of control records
  // the discovery script gives. Errors as discovery's.
  virtual base::Result<std::string> controls(const base::Context& ctx, const listing& l) = 0;
  // What the control shows now; empty when it cannot be read.
  virtual std::string read(const base::Context& ctx, const controlRef& c) = 0;
  // Types `text` into the control (blurring it afterwards with `blur`).
  // Errors: the element errors ("field disappeared from the page", "apply:
  // recipe not authorized"), the browser's, "value did not stick (page
  // shows %q)".
  virtual base::Status typeText(const base::Context& ctx, const controlRef& c, std::string_view text, bool blur,
                                shownAs check, std::string_view full) = 0;
  // Writes the date with the layout; gives the text the page shows.
  virtual base::Result<std::string> writeDate(const base::Context& ctx, const controlRef& c,
                                              std::string_view layout, base::Time date) = 0;
  // Whether the control's element matches the CSS selector; false when it
  // cannot be reached or the selector does not parse. A page without
  // selectors to match matches none.
  virtual bool matches(const base::Context& ctx, const controlRef& c, const std::string& selector) {
    (void)ctx, (void)c, (void)selector;
    return false;
  }
  // Sets the country picker beside a phone box to the number's country
  // (`home`: the applicant's home country, for a national number) and
  // gives the text to type: the national part once the picker shows that
  // country, else the number as given. A page without such pickers types
  // the number as given.
  virtual std::string phoneText(const base::Context& ctx, const controlRef& c, std::string_view number,
                                std::string_view home) {
    (void)ctx, (void)c, (void)home;
    return std::string(number);
  }
};

// The real page: elements by marker behind the destination test, paced by
// the key bounds.
std::unique_ptr<fieldPage> newFieldPage(const cdp::Page& page, destinationTest destination,
                                        base::Duration key_min, base::Duration key_max);

}  // namespace kestrova::apply
