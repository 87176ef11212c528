#pragma once
// The page side of file inputs: the upload box that shows a file input's
// state, and whether the page shows a file as attached.
#include <optional>
#include <string>

#include "apply/page/element.h"
#include "base/context.h"
#include "base/time.h"

namespace kestrova::apply {

// The element around a file input that shows its upload state: the first of
// its four nearest ancestors that is a group, a fieldset or a form, else the
// fourth (or the farthest there is). None when the page cannot say.
std::optional<element> fileBox(const base::Context& ctx, const element& input);

// Whether, within `wait` (checked every 300 ms, and never past the end of
// the context), the control reads a value or the box's text holds `name`.
bool attached(const base::Context& ctx, const cdp::Page& page, const std::optional<element>& box,
              const std::string& name, const control& c, base::Duration wait);

}  // namespace kestrova::apply
