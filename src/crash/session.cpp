// This run's session log, and the collection of those dead runs left.
#include "crash/session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "crash/fatal_output.h"
#include "crash/reporter.h"
#include "crash/stack.h"
#include "crashreport/report.h"
#include "procutil/procutil.h"

namespace kestrova::crash {
namespace {

constexpr std::string_view kSessionPrefix = "session-";
constexpr std::string_view kSessionSuffix = ".log";

// Log lines mirrored from the ring begin with "| ", so a marker quoted inside a logged message
// does not count as a failure.
bool isFailureLine(std::string_view line) {
  if (line.starts_with("| ")) return false;
  for (std::string_view m : kFatalMarkers) {
    if (line.starts_with(m)) return true;
  }
  return false;
}

// The process id in "session-<pid>-…", or -1 when it is not a number.
int64_t sessionPID(std::string_view name) {
  // The name must start with kSessionPrefix, as CollectFatal has checked. "session-4711-x.log"
  // gives 4711, while "session-12a-x.log" gives -1, since the whole part up to the dash must be
  // digits.
  std::string_view rest = name.substr(kSessionPrefix.size());
  std::string_view digits = rest.substr(0, rest.find('-'));
  int64_t pid = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return -1;
  return pid;
}

}  // namespace

// Seeks to limit bytes before the end and reads on from there: with 10 bytes and a limit of 4 it
// starts at offset 6. The result of a cut file may therefore begin in the middle of a line.
base::Result<std::string> readTail(const std::string& path, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Fail(base::PathErrorFromErrno("open", path, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return base::Fail(base::PathErrorFromErrno("stat", path, errno));
  if (static_cast<uint64_t>(st.st_size) > limit) {
    if (::lseek(fd, st.st_size - static_cast<off_t>(limit), SEEK_SET) < 0) {
      return base::Fail(base::PathErrorFromErrno("seek", path, errno));
    }
  }
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(base::PathErrorFromErrno("read", path, errno));
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Splits the log at its first failure line. From "| a", "| b", a marker line and two frames, logs
// becomes a and b, message the trimmed marker line, and stack the marker line with everything
// after it. Without a marker, out is returned as constructed.
ParsedSession parseSession(std::string_view bytes) {
  while (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
  std::vector<std::string> lines = base::Split(bytes, "\n");
  ParsedSession out;
  size_t failure = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (isFailureLine(lines[i])) {
      failure = i;
      break;
    }
  }
  if (failure == lines.size()) return out;
  out.found = true;
  for (size_t i = 0; i < failure; ++i) {
    if (lines[i].starts_with("| ")) out.logs.push_back(lines[i].substr(2));
  }
  // Drops the oldest lines; the size check keeps the end of the erased range inside the vector.
  if (out.logs.size() > kFatalLogLines) {
    out.logs.erase(out.logs.begin(),
                   out.logs.end() - static_cast<std::ptrdiff_t>(kFatalLogLines));
  }
  out.message = base::TrimSpace(lines[failure]);
  std::vector<std::string> rest(lines.begin() + static_cast<std::ptrdiff_t>(failure), lines.end());
  out.stack = base::Join(rest, "\n");
  return out;
}

base::Status Reporter::StartSession(const std::string& dir) {
  TRY(base::MkdirAll(dir, 0700));
  std::string path = dir + "/" + std::string(kSessionPrefix) + std::to_string(::getpid()) + "-" +
                     newID(now()) + std::string(kSessionSuffix);
  // O_EXCL refuses an existing file, O_APPEND puts each write at the end, and O_CLOEXEC keeps the
  // descriptor out of programs this process starts.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return base::Fail(base::PathErrorFromErrno("open", path, errno));
  if (base::Status s = SetCrashOutput(fd); !s) {
    ::close(fd);
    ::unlink(path.c_str());
    return s;
  }
  {
    std::lock_guard lock(mu_);
    session_ = fd;
    sessionFn_ = path;
  }
  if (Ring) Ring->setTee(fd);
  return base::Ok();
}

void Reporter::Close() {
  (void)SetCrashOutput(-1);  // unregistering cannot fail
  // Both writers are detached before the descriptor is closed, since its number can be reused and
  // their output would then land in another file.
  if (Ring) Ring->setTee(-1);
  int fd;
  std::string path;
  {
    std::lock_guard lock(mu_);
    fd = std::exchange(session_, -1);
    path = std::exchange(sessionFn_, "");
  }
  if (fd >= 0) {
    ::close(fd);
    ::unlink(path.c_str());
  }
}

int64_t Reporter::CollectFatal(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (!name.starts_with(kSessionPrefix) || !name.ends_with(kSessionSuffix)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    // Names are gathered first, so the removals below do not change the folder while it is being
    // read.
    names.emplace_back(name);
  }
  ::closedir(d);
  std::string current;
  {
    std::lock_guard lock(mu_);
    current = sessionFn_;
  }
  int64_t count = 0;
  const int64_t self = ::getpid();
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    // The comparison is by text, so dir must be spelled as it was for StartSession.
    if (path == current) continue;
    int64_t pid = sessionPID(name);
    // A log with our own pid that is not the current one comes from an earlier process whose
    // number was reused. A name without a usable pid is collected too.
    if (pid > 0 && pid != self && procutil::Alive(pid)) continue;  // a copy that still runs
    auto tail = readTail(path, kSessionTail);
    if (!tail) continue;  // left for a later start
    base::Time when = now();
    // The last write to the log stands for the time of the failure; now() serves only when stat
    // fails.
    if (struct stat st {}; ::stat(path.c_str(), &st) == 0) {
      when = base::Unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    ParsedSession parsed = parseSession(*tail);
    // A log without a failure line makes no record and is just removed. The attached lines come
    // from the dead run's log, not from this run's ring, and admit is not asked, so no cap
    // applies.
    if (parsed.found) {
      (void)save(build(crashreport::kKindFatal, "process", parsed.message,
                       demangleDump(parsed.stack),
                       std::move(parsed.logs), when));  // a failed save is logged by save
      ++count;
    }
    ::unlink(path.c_str());
  }
  return count;
}

}  // namespace kestrova::crash
