#pragma once
// Starting a program with an argument vector (never through a shell), with
// chosen descriptors and every other descriptor closed.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace kestrova::cdp {

struct SpawnRequest {
  // The executable: a path (LookPath resolves bare names first).
  std::string path;
  // The whole argument vector, argv[0] included.
  std::vector<std::string> argv;
  // The environment; nullopt: this process's own.
  std::optional<std::vector<std::string>> env;
  // Descriptor i of the child is fds[i]; -1 gives /dev/null. Every other
  // descriptor is closed in the child.
  std::vector<int> fds;
  // The child leads a process group of its own (so it and its helpers can be
  // ended together).
  bool new_process_group = true;
  // The child is killed when this process ends. (The signal is tied to the
  // thread that forks, so every spawn runs on one long-lived thread.)
  bool die_with_parent = true;
};

// Starts the program; its pid, or "fork/exec <path>: <reason>" when it could
// not be run (the exec failure is reported, not a child that exits at once).
base::Result<pid_t> Spawn(const SpawnRequest& req);

// Resolves a command the way the system does: a name with a "/" must be an
// executable file; a bare name is searched on PATH. Error:
// `exec: "name": executable file not found in $PATH`.
base::Result<std::string> LookPath(std::string_view name);

// True when a process with this id exists (signal 0 succeeds or is refused).
bool ProcessAlive(pid_t pid);
// True when a process of the group `pgid` still runs (zombies, dead and only
// waiting for their parent to collect them, do not count; a process whose
// first thread ended while others run does). False is final: members that
// fork and end while the group is looked at never make it say false early.
bool ProcessGroupAlive(pid_t pgid);

}  // namespace kestrova::cdp
