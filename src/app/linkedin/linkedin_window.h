#pragma once
// Giving back the assisted LinkedIn window when something else needs the
// LinkedIn profile folder.
#include <functional>

#include "base/context.h"
#include "base/errors.h"

namespace kestrova::app {

// The refusal to give back the assisted LinkedIn window while a step of the
// user's is open in it.
const base::Error& errLinkedInWindowBusy();

// Gives back the window with `release`. Only a busy refusal is retried: the
// open step is stopped with `stop_step` once, then the release is tried
// again up to 40 times, 100 ms apart, until it answers anything else. The
// last busy refusal is the answer after 40 tries; the context's error when
// it ends first.
base::Status releaseStoppingStep(const base::Context& ctx, const std::function<base::Status()>& release,
                                 const std::function<void()>& stop_step);

}  // namespace kestrova::app
