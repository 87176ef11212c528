#pragma once
// Private to the formatter: Go's strconv.AppendFloat, shared by format.cpp
// and format_float.cpp.
#include <string>

namespace kestrova::base::format_internal {

// Appends v's digits without its sign (v finite) as strconv.AppendFloat does
// for verb 'b', 'e', 'E', 'f', 'g', 'G', 'x' or 'X'; prec < 0 asks for the
// shortest text that reads back exactly. `f32` formats v as a float32.
void AppendFloatBody(std::string& out, double v, bool f32, char verb, int prec);

}  // namespace kestrova::base::format_internal
