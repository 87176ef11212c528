#pragma once
// Text boxes that show a list of suggestions as the user types (a city or a
// country search box): once the value is typed, the suggestion naming it is
// picked from the list, trying the other spellings of a country when the
// list shows nothing, so the form holds one of its own entries rather than
// loose text.
#include <string>
#include <string_view>

#include "apply/answers/records.h"
#include "apply/fields/choice_page.h"
#include "apply/fields/field_page.h"
#include "apply/page/discover.h"
#include "base/context.h"

namespace kestrova::apply {

// After `typed` was typed into the box of `c` for the wanted `value`, picks
// the suggestion (matches of `selector`) that names the value and gives the
// field with the suggestion's label as its Value. Without a pick, or when
// clicking it failed ("pick suggestion: " and the error in Err), the field
// keeps the typed value and needs review. `check` and `full` say how the
// retyped first text is read back, as for typing. The list may take `wait`
// to show what was typed. `planned` (a confirmed plan's value): only the
// suggestion labelled with the value is picked, else the typed text stays.
FieldResult pickSuggestion(const base::Context& ctx, fieldPage& typing, choicePage& list, std::string_view in,
                           const control& c, const std::string& selector, std::string_view value,
                           std::string_view typed, shownAs check, FieldResult field, base::Duration wait,
                           bool planned = false);

}  // namespace kestrova::apply
