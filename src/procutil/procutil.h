#pragma once
// Tests on other processes: whether one exists, and waiting for one to end.
// Crash reporting uses them to tell a session log of a copy that still runs
// from one a dead run left behind; the updater waits for the process an
// update replaces.
#include <cstdint>

#include "base/time.h"

namespace kestrova::procutil {

// True when a process with this id exists, also one of another user. Ids of
// 0 or below (and beyond the system's range) are never alive. A process that
// ended but was not yet reaped by its parent still exists.
bool Alive(int64_t pid);

// True once the process no longer exists (at once when it never did); false
// when the time-out passed first. Polls every 100 ms.
bool WaitExit(int64_t pid, base::Duration timeout);

}  // namespace kestrova::procutil
