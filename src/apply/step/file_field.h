#pragma once
// File fields: the step filler attaches the tailored résumé or cover letter
// (or the file the user's reviewed draft chose for the field) to a file
// input, and accepts it only once the page shows the file as taken.
#include <string_view>

#include "apply/step/filler.h"
#include "base/context.h"

namespace kestrova::apply {

// Fills one file control: its shape is a kind filler's, so the step filler
// can hand it every control of kind "file". No file for the field skips it,
// for review only when it is required; an error leaves it for review with
// Err set; success gives the file's base name with source "profile".
FieldResult fillFile(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                     FieldResult described);

}  // namespace kestrova::apply
