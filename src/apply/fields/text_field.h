#pragma once
// Typing into text boxes the way a person does: focus the box, clear it,
// type the value in small paced chunks as text input (not key by key), let
// the page see a change, and read the box back; a script-driven page that
// ignored the typing gets the value through the element's own value setter.
// The comparisons decide when what the page shows is what was meant: the
// same text, the same amount (masks reformat salaries), or the same phone
// number (a country picker takes the country code).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apply/page/element.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// Bounds of the pause after each typed chunk. A maximum of zero or less
// types a whole text at once.
struct keyPace {
  base::Duration KeyMin = 20 * base::Millisecond;
  base::Duration KeyMax = 80 * base::Millisecond;
};

// The pieces a text is typed in: one per character up to 160 characters;
// a longer text in word groups, a chunk ending before white space once it
// holds at least 12 characters.
std::vector<std::string> typingChunks(std::string_view text);

// Equal after CR LF becomes LF and both ends are trimmed.
bool sameText(std::string_view a, std::string_view b);

// An amount in hundredths read from the first number of a text: the last
// dot or comma followed by one or two digits is the decimal separator, any
// other separator groups thousands.
struct cents {
  int64_t amount = 0;
  bool found = false;
};
cents moneyCents(std::string_view text);

// The characters "0" to "9" of the text, in order.
std::string digitsOf(std::string_view text);

// How two number texts compare: "salary" when both read as Brazilian money
// amounts (‘R$ 7.500,00’, ‘7500’) of equal value; "phone" when the digits of
// one end the digits of the other and the shorter has at least 8 digits;
// any other kind when the digits are equal.
// A text without digits is never the same.
bool sameNumber(std::string_view kind, std::string_view a, std::string_view b);

// What the page shows against the salary meant: the same text, the same
// Brazilian amount, or the same amount in hundredths.
bool sameAmount(std::string_view shown, std::string_view value);

// Whether the page shows what was typed.
using shownCheck = std::function<bool(std::string_view shown, std::string_view typed)>;

// Inserts text into the focused element as text input: in typingChunks
// with a random pause between the key bounds after each, or at once when
// the key maximum is zero or less.
base::Status insert(const base::Context& ctx, const cdp::Page& page, const keyPace& pace, std::string_view text);

// Selects the element's text (2 s limit) and, when that worked, presses
// Backspace once.
void clearText(const base::Context& ctx, const element& e);

// Clears the focused text box (looking into open shadow roots); false when
// no enabled, writable INPUT or TEXTAREA has the focus.
bool clearFocused(const base::Context& ctx, const cdp::Page& page);

// Focuses the element.
base::Status focusEl(const base::Context& ctx, const element& e);

// Sends a bubbling "change" to the element and, with `blur`, takes the
// focus away from it.
base::Status fireChange(const base::Context& ctx, const element& e, bool blur);

// Sets the element's value through the input's (or text area's) own
// prototype setter, then sends bubbling "input" and "change": what a page
// framework that ignores typed text still hears.
base::Status setNative(const base::Context& ctx, const element& e, std::string_view value);

// Types `text` into the control's element and makes sure it sticks: left
// alone when the box already shows exactly the text; else cleared, typed,
// a "change" sent (and the box blurred with `blur`), read back with
// `check`, and, when refused, written through the native value setter with
// "input" and "change". Fails with "value did not stick (page shows %q)".
base::Status typeIntoAs(const base::Context& ctx, const cdp::Page& page, const keyPace& pace, const element& e,
                        std::string_view text, bool blur, const shownCheck& check, const control& c);

}  // namespace kestrova::apply
