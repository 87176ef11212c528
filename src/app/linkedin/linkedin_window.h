#pragma once
// Giving back the assisted LinkedIn window when something else needs the
// LinkedIn profile folder.
#include <functional>

#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"

namespace kestrova::app {

// The refusal to give back the assisted LinkedIn window while a step of the
// user's is open in it.
const base::Error& errLinkedInWindowBusy();

// The time between two tries to give back a busy window.
inline constexpr base::Duration kWindowReleaseRetry = 100 * base::Millisecond;

// Gives back the window with `release`. Only a busy refusal is retried: the
// open step is stopped with `stop_step` once, then the release is tried
// again up to 40 times, `every` apart, until it answers anything else. The
// last busy refusal is the answer after 40 tries; the context's error when
// it ends first.
base::Status releaseStoppingStep(const base::Context& ctx, const std::function<base::Status()>& release,
                                 const std::function<void()>& stop_step, base::Duration every = kWindowReleaseRetry);

}  // namespace kestrova::app
