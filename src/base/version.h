#pragma once

#include <string_view>

namespace kestrova::base {

// The version of this build: what crash reports, the updater and the
// backend's feedback requests all say the program is.
inline constexpr std::string_view kAppVersion = "1.3.4";

}  // namespace kestrova::base
