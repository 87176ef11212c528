#pragma once
// Test support: the feature that runs a test browser's network stack inside
// the browser process. Started as a process of its own it holds back a new
// browser's first request or cookie read by a second or more, which every
// launch of a test pays; no test looks at where the network stack runs.
// And the features that load the address bar's suggestion popups as pages
// of their own in every window a test browser opens: nobody ever types
// into that address bar, and the popups cost a page process and its pages
// at each launch.
#include <string_view>

namespace kestrova::cdp::testing {

inline constexpr std::string_view kNetworkInProcessFeature = "NetworkServiceInProcess2";
inline constexpr std::string_view kOmniboxPopupFeatures =
    "WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup";

}  // namespace kestrova::cdp::testing
