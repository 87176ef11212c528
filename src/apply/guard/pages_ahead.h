#pragma once
// A browser that prepares pages ahead (speculation rules, <link
// rel=prerender>) runs them in targets that no tab opened: such a page of a
// guarded tab would load, and run its scripts, before the guard could own
// it. The browser that fills application forms prepares none.
#include "platform/cdp/launcher.h"

namespace kestrova::apply {

// The browser features that prepare pages ahead.
inline constexpr const char* kPagesAheadFeatures = "Prerender2";

// Turns them off in the switches of a browser to be launched, beside the
// features it turns off already.
void preparesNoPagesAhead(cdp::Launcher& l);

}  // namespace kestrova::apply
