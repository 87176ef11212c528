#include "procutil/procutil.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <string_view>

#include "base/context.h"
#include "base/files.h"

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

uint64_t RaiseOpenFileLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  if (lim.rlim_cur < lim.rlim_max) {
    rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  return static_cast<uint64_t>(lim.rlim_cur);
}

namespace {

constexpr size_t kSmallFile = 4096;

std::string linkTarget(const char* path) {
  char buf[256];
  ssize_t n = ::readlink(path, buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string bootID() {
  base::Result<std::string> text = base::ReadFile("/proc/sys/kernel/random/boot_id", kSmallFile);
  if (!text) return {};
  std::string id = *text;
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

// Field 22 of a stat line. The command name (field 2) may hold spaces and
// parentheses, so the count starts after its last ')'.
int64_t startField(std::string_view stat) {
  size_t paren = stat.rfind(')');
  if (paren == std::string_view::npos) return 0;
  std::string_view rest = stat.substr(paren + 1);
  // rest begins with " state": field 3. Skip to field 22.
  int field = 2;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    size_t end = rest.find(' ', i);
    if (end == std::string_view::npos) end = rest.size();
    if (++field == 22) {
      int64_t v = 0;
      auto [p, ec] = std::from_chars(rest.data() + i, rest.data() + end, v);
      if (ec != std::errc() || p != rest.data() + end || v <= 0) return 0;
      return v;
    }
    i = end;
  }
  return 0;
}

}  // namespace

int64_t StartedAt(int64_t pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return 0;
  base::Result<std::string> stat =
      base::ReadFile("/proc/" + std::to_string(pid) + "/stat", kSmallFile);
  if (!stat) return 0;
  return startField(*stat);
}

Identity Self() {
  Identity me;
  me.PID = static_cast<int64_t>(::getpid());
  me.Boot = bootID();
  // /proc mounted for another namespace (a sandbox that kept its parent's)
  // shows other processes under our ids: then nothing read there is ours.
  if (linkTarget("/proc/self") == std::to_string(me.PID)) {
    me.PidNS = linkTarget("/proc/self/ns/pid");
    me.Started = StartedAt(me.PID);
  }
  return me;
}

bool Gone(const Identity& who) {
  if (who.PID <= 0 || who.Boot.empty() || who.PidNS.empty() || who.Started <= 0) return false;
  const Identity me = Self();
  if (me.Boot.empty() || me.PidNS.empty()) return false;
  // Another machine, another boot or another namespace: its process ids
  // mean nothing here.
  if (who.Boot != me.Boot || who.PidNS != me.PidNS) return false;
  if (!Alive(who.PID)) return true;
  const int64_t started = StartedAt(who.PID);
  return started > 0 && started != who.Started;
}

}  // namespace kestrova::procutil
