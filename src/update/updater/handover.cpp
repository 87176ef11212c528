#include "update/updater/handover.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "base/format.h"
#include "base/url.h"
#include "procutil/procutil.h"
#include "update/download.h"

extern char** environ;

namespace kestrova::update {

namespace {

constexpr int64_t kCopyLimit = 536870913;  // 512 MiB plus one byte
constexpr base::Duration kPreviousWait = 30 * base::Second;

std::string parentDir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

struct fdCloser {
  int fd = -1;
  ~fdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Removes every folder "run-*" in dir; other entries of that name stay.
void removeRunFolders(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> found;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (!name.starts_with("run-")) continue;
    std::string path = dir + "/" + std::string(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) found.push_back(path);
  }
  ::closedir(d);
  for (const std::string& p : found) (void)base::RemoveAll(p);  // a leftover is removed next time
}

base::Result<std::string> makeRunFolder(const std::string& dir) {
  std::string tmpl = dir + "/run-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return base::Fail(base::PathErrorFromErrno("mkdir", tmpl, errno));
  return tmpl;
}

}  // namespace

base::Status copyFile(const std::string& src, const std::string& dst) {
  fdCloser in{::open(src.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return base::Fail(base::PathErrorFromErrno("open", src, errno));
  fdCloser out{::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700)};
  if (out.fd < 0) return base::Fail(base::PathErrorFromErrno("open", dst, errno));
  // The umask does not decide: an installer must be runnable.
  if (::fchmod(out.fd, 0700) != 0) return base::Fail(base::PathErrorFromErrno("chmod", dst, errno));
  std::vector<char> buf(1 << 16);
  int64_t left = kCopyLimit;
  while (left > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
    ssize_t n = ::read(in.fd, buf.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(base::PathErrorFromErrno("read", src, errno));
    if (n == 0) break;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out.fd, buf.data() + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return base::Fail(base::PathErrorFromErrno("write", dst, errno));
      off += w;
    }
    left -= n;
  }
  int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) return base::Fail(base::PathErrorFromErrno("close", dst, errno));
  return base::Ok();
}

base::Status RunInstaller(const std::string&, const std::string&) {
  return base::Fail(base::Error::New("installers only run on Windows"));
}

std::function<base::Status(const std::string&, const std::string&)> runInstallerFn = RunInstaller;

base::Status launchInstaller(const std::string& staged, const std::string& program, const Asset& asset) {
  std::string dir = parentDir(staged);
  removeRunFolders(dir);
  TRY_ASSIGN(std::string run, makeRunFolder(dir));
  // The manifest's asset names are plain file names.
  std::string copy = run + "/" + asset.Name;
  if (base::Status s = copyFile(staged, copy); !s) {
    (void)base::RemoveAll(run);
    return s;
  }
  // What runs is the checked copy in a folder made just now, not the staged
  // file, which could have changed since it was downloaded.
  if (base::Status s = CheckFile(copy, asset); !s) {
    (void)base::RemoveAll(run);
    (void)::unlink(staged.c_str());  // a later check downloads it anew
    return base::Fail(base::Errorf("not running the staged installer: %w", s.error()));
  }
  if (base::Status s = runInstallerFn(copy, program); !s) {
    (void)base::RemoveAll(run);
    return s;
  }
  return base::Ok();  // the installer runs from the folder; the next hand-over removes it
}

std::vector<std::string> relaunchEnv() {
  // The environment this process was started with, as the kernel keeps it:
  // what the program set since, for itself and the processes it starts (the
  // web view's rendering variables), is not the user's, and the relaunched
  // program would take it for the user's own. The wait variable it was
  // started with, if any, names a process long gone. Without that file, the
  // environment as it is now.
  std::vector<std::string> env;
  if (base::Result<std::string> start = base::ReadFile("/proc/self/environ"); start && !start->empty()) {
    size_t at = 0;
    while (at < start->size()) {
      size_t end = start->find('\0', at);
      if (end == std::string::npos) end = start->size();
      if (end > at) env.emplace_back(start->substr(at, end - at));
      at = end + 1;
    }
  } else {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  }
  const std::string wait_var = std::string(kWaitPIDVar) + "=";
  std::erase_if(env, [&](const std::string& e) { return e.starts_with(wait_var); });
  env.push_back(wait_var + std::to_string(::getpid()));
  return env;
}

base::Status Relaunch(const std::string& path) {
  std::vector<std::string> env = relaunchEnv();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = path;
  char* argv[] = {arg0.data(), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: the new copy outlives this process and its
  // terminal.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return base::Fail(base::PathErrorFromErrno("fork/exec", path, rc));
  // Not waited for: this process is about to exit and the new one is
  // adopted by the system.
  return base::Ok();
}

void waitForPrevious(base::Duration limit) {
  const char* v = std::getenv(std::string(kWaitPIDVar).c_str());
  if (v == nullptr || *v == '\0') return;
  std::string text = v;
  ::unsetenv(std::string(kWaitPIDVar).c_str());  // processes started later do not inherit it
  int64_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size()) return;
  if (pid == static_cast<int64_t>(::getpid())) return;
  // Start-up goes on after the limit either way.
  (void)procutil::WaitExit(pid, limit);
}

void WaitForPrevious() { waitForPrevious(kPreviousWait); }

base::Result<std::string> InstallScriptURL(std::string_view manifest_url) {
  TRY(CheckHTTPS(manifest_url));
  TRY_ASSIGN(base::url::URL u, base::url::Parse(manifest_url));
  if (u.Host.find_first_of("'\"\r\n\t ") != std::string::npos) {
    return base::Fail(base::Error::New("the update host contains invalid characters"));
  }
  std::string script = "https://" + u.Host + "/install.sh";
  TRY(CheckHTTPS(script));
  return script;
}

base::Status LaunchTerminalUpdate(std::string_view, int64_t, std::string_view) {
  return base::Fail(base::Error::New("terminal updates are only supported on macOS"));
}

}  // namespace kestrova::update
