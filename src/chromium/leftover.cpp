// A browser of an earlier run still running on a profile folder holds the
// folder's lock, and a new browser on it would hand its work to the old one
// and exit. Such a leftover is found through the folder's "SingletonLock"
// and ended — but only when the lock names this machine, the process is a
// browser, and its command line names this very folder, so a recycled
// process id or another profile's browser is never touched.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <set>
#include <thread>

#include "base/files.h"
#include "base/format.h"
#include "base/log.h"
#include "base/text.h"
#include "chromium/chromium.h"

namespace kestrova::chromium {
namespace {

std::optional<std::string> ReadLink(const std::string& path) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

std::string HostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

bool AllDigits(std::string_view s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string exeName(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
  std::string name = base::ToLower(path);
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  return name;
}

std::vector<pid_t> findLeftovers(const std::string& dir, const std::string& exe) {
  auto target = ReadLink(dir + "/SingletonLock");
  if (!target) return {};
  size_t dash = target->rfind('-');
  if (dash == std::string::npos) return {};
  std::string host = target->substr(0, dash);
  std::string id = target->substr(dash + 1);
  if (host != HostName() || !AllDigits(id)) return {};
  pid_t pid = static_cast<pid_t>(std::strtol(id.c_str(), nullptr, 10));
  if (pid <= 0) return {};

  auto exe_link = ReadLink(base::Sprintf("/proc/%d/exe", pid));
  if (!exe_link) return {};
  std::string running = *exe_link;
  constexpr std::string_view kDeleted = " (deleted)";
  if (running.size() >= kDeleted.size() &&
      running.compare(running.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    running.resize(running.size() - kDeleted.size());
  }
  std::set<std::string> names = {"chrome", "chromium", "chromium-browser", "msedge", "microsoft-edge"};
  if (!exe.empty()) names.insert(exeName(exe));
  if (!names.count(exeName(running))) return {};

  auto cmdline = base::ReadFile(base::Sprintf("/proc/%d/cmdline", pid), 1 << 20);
  if (!cmdline) return {};
  std::string line = *cmdline;
  for (char& c : line) {
    if (c == '\0') c = ' ';
  }
  line += ' ';
  if (line.find("--user-data-dir=" + dir + " ") == std::string::npos) return {};
  return {pid};
}

void closeLeftover(const std::string& dir, const std::string& exe) {
  if (dir.empty()) return;
  char* abs = ::realpath(dir.c_str(), nullptr);
  std::string folder;
  if (abs) {
    folder = abs;
    std::free(abs);
  } else if (!dir.empty() && dir[0] == '/') {
    folder = dir;  // not made yet: nothing can be running on it, but look anyway
  } else {
    return;
  }
  std::vector<pid_t> found = findLeftovers(folder, exe);
  for (pid_t pid : found) {
    ::kill(pid, SIGKILL);
    base::Logf("closed a browser left running on its profile (pid %d)", pid);
  }
  if (found.empty()) return;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until && !findLeftovers(folder, exe).empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace kestrova::chromium
