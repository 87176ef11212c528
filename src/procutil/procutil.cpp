#include "procutil/procutil.h"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <limits>

#include "base/context.h"

namespace kestrova::procutil {

bool Alive(int64_t pid) {
  // kill(2) reads 0 and negative ids as process groups: never ask about them.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;
}

bool WaitExit(int64_t pid, base::Duration timeout) {
  const base::Time deadline = base::Now().Add(timeout);
  while (Alive(pid)) {
    if (base::Now().After(deadline)) return false;
    // Nothing cancels this wait but its own time-out, which bounds it.
    (void)base::SleepFor(base::Background(), 100 * base::Millisecond);
  }
  return true;
}

}  // namespace kestrova::procutil
