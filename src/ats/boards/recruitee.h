#pragma once
// Helpers of the Recruitee reader that stand on their own.
#include <string>
#include <string_view>

namespace kestrova::ats {

// The display words for a Recruitee employment-type code ("fulltime_permanent"
// -> "Full-time", "internship" -> "Internship"); an unknown code as it came.
std::string recruiteeEmployment(std::string_view code);

}  // namespace kestrova::ats
