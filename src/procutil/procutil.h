#pragma once
// Tests on other processes: whether one exists, whether one that wrote down
// who it is is certainly gone, and waiting for one to end. Crash reporting
// uses them to tell a session log of a copy that still runs from one a dead
// run left behind; the updater waits for the process an update replaces;
// the pipeline tells a lease left by a dead copy from one whose holder runs
// where this process cannot see it.
#include <cstdint>
#include <string>

#include "base/time.h"

namespace kestrova::procutil {

// True when a process with this id exists, also one of another user. Ids of
// 0 or below (and beyond the system's range) are never alive. A process that
// ended but was not yet reaped by its parent still exists.
bool Alive(int64_t pid);

// True once the process no longer exists (at once when it never did); false
// when the time-out passed first. Polls every 100 ms.
bool WaitExit(int64_t pid, base::Duration timeout);

// Raises this process's soft limit on open descriptors to its hard limit,
// as a long-running program with many sockets, pipes and child processes
// needs (the usual soft limit of 1024 is kept low only for programs that
// still use select()). The limit in force afterwards; 0 when it cannot be
// read.
uint64_t RaiseOpenFileLimit();

// A process as another one can recognise it later. A process id alone names
// a process only within one boot of one machine and one process-id
// namespace, and only until the id is reused; the other three fields pin
// those down. Empty or zero fields are unknown.
struct Identity {
  int64_t PID = 0;
  std::string Boot{};   // the boot's id, from /proc/sys/kernel/random/boot_id
  std::string PidNS{};  // the process-id namespace, as /proc/self/ns/pid names it
  int64_t Started = 0;  // start time in clock ticks after boot (/proc/<pid>/stat)
};

// This process. A field that cannot be read is left unknown, and so is the
// namespace when the /proc in view belongs to another namespace than this
// process's (its ids there are not ours).
Identity Self();

// The start time of the process with that id as this /proc shows it; 0
// when it cannot be read (no such process, /proc hidden or absent).
int64_t StartedAt(int64_t pid);

// True only when the process is certainly gone: every field of who is
// known, its boot and namespace are this process's, and no process with its
// id runs or the one that does started at another time (its id was reused).
// Anything this process cannot see or tell apart answers false.
bool Gone(const Identity& who);

}  // namespace kestrova::procutil
