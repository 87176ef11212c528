#pragma once
// Writing a date into a date box of the page until the page shows it, and
// the calendar pop-ups of date-picker libraries that typing opens.
#include <string>
#include <string_view>

#include "apply/fields/dates.h"
#include "apply/fields/text_field.h"
#include "apply/page/element.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// Whether a calendar pop-up of a known date-picker library is shown.
bool calendarOpen(const base::Context& ctx, const cdp::Page& page);

// Presses the key of each character of `text` (digits, "-", "/", ".") with
// a key pause after each; any other character fails with "no key for %q"
// before it is typed.
base::Status pressKeys(const base::Context& ctx, const cdp::Page& page, const keyPace& pace,
                       std::string_view text);

// Leaves a date box: a calendar that typing opened is sent a click outside
// the box and, when still open, a Tab; a calendar that was open before is
// left alone. The box is blurred in every case.
void leaveDate(const base::Context& ctx, const element& e, bool was_open);

// Writes the date into the control's element until the page shows it: a
// native date input through its value setter, any other box by pressing
// keys, inserting the text, inserting its digits (for masks that add their
// own separators) or the value setter, in that order. Gives the text the
// page shows; "the page refused the date %s" or "date %s did not stick
// (page shows %q)" otherwise, a wrong partial text being cleared first.
base::Result<std::string> writeDate(const base::Context& ctx, const cdp::Page& page, const keyPace& pace,
                                    const element& e, std::string_view layout, base::Time date,
                                    const control& c);

}  // namespace kestrova::apply
