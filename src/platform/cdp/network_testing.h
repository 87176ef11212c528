#pragma once
// Test support: the feature that runs a test browser's network stack inside
// the browser process. Started as a process of its own it holds back a new
// browser's first request or cookie read by a second or more, which every
// launch of a test pays; no test looks at where the network stack runs.
#include <string_view>

namespace kestrova::cdp::testing {

inline constexpr std::string_view kNetworkInProcessFeature = "NetworkServiceInProcess2";

}  // namespace kestrova::cdp::testing
