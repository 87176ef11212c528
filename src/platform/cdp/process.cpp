#include "platform/cdp/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "base/format.h"

extern char** environ;

namespace kestrova::cdp {
namespace {

// Every fork happens on this one thread, which lives as long as the process:
// the parent-death signal a child asks for is sent when the *thread* that
// forked it ends, and a thread of a short UI call must not take the browser
// with it.
class Spawner {
 public:
  static Spawner& Get() {
    static Spawner s;
    return s;
  }

  base::Result<pid_t> Run(const SpawnRequest& req) {
    auto job = std::make_shared<Job>();
    job->req = &req;
    {
      std::lock_guard<std::mutex> g(mu_);
      jobs_.push_back(job);
    }
    cv_.notify_all();
    std::unique_lock<std::mutex> lk(job->mu);
    job->cv.wait(lk, [&] { return job->done; });
    return job->result;
  }

 private:
  struct Job {
    const SpawnRequest* req = nullptr;
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    base::Result<pid_t> result{0};
  };

  Spawner() : thread_([this](std::stop_token st) { Loop(st); }) {}
  ~Spawner() {
    thread_.request_stop();
    cv_.notify_all();
  }

  void Loop(std::stop_token st) {
    while (true) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait(lk, [&] { return st.stop_requested() || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = jobs_.front();
        jobs_.pop_front();
      }
      base::Result<pid_t> r = Fork(*job->req);
      {
        std::lock_guard<std::mutex> g(job->mu);
        job->result = std::move(r);
        job->done = true;
      }
      job->cv.notify_all();
    }
  }

  static base::Result<pid_t> Fork(const SpawnRequest& req);

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Job>> jobs_;
  std::jthread thread_;
};

base::Error ExecError(std::string_view path, int err) {
  return base::Errorf("fork/exec %s: %s", path, std::strerror(err));
}

base::Result<pid_t> Spawner::Fork(const SpawnRequest& req) {
  if (req.argv.empty()) return base::Fail(base::Errorf("fork/exec %s: no argument vector", req.path));
  // Everything the child needs is prepared here: after fork only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  for (const auto& a : req.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_copy;
  std::vector<char*> envp;
  if (req.env) {
    env_copy = *req.env;
  } else {
    for (char** e = environ; e && *e; ++e) env_copy.emplace_back(*e);
  }
  for (auto& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Sources moved out of the way of the target numbers, so no dup2 in the
  // child overwrites a source it still needs.
  std::vector<int> high;
  auto close_high = [&] {
    for (int fd : high) ::close(fd);
  };
  int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) return base::Fail(ExecError(req.path, errno));
  for (int fd : req.fds) {
    int src = fd < 0 ? devnull : fd;
    int h = ::fcntl(src, F_DUPFD_CLOEXEC, 64);
    if (h < 0) {
      int e = errno;
      close_high();
      ::close(devnull);
      return base::Fail(ExecError(req.path, e));
    }
    high.push_back(h);
  }
  ::close(devnull);
  int errpipe[2];
  if (::pipe2(errpipe, O_CLOEXEC) != 0) {
    int e = errno;
    close_high();
    return base::Fail(ExecError(req.path, e));
  }
  const pid_t parent = ::getpid();
  const int nfds = static_cast<int>(high.size());
  pid_t pid = ::fork();
  if (pid == 0) {
    if (req.new_process_group) ::setpgid(0, 0);
    if (req.die_with_parent) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    for (int i = 0; i < nfds; ++i) {
      if (::dup2(high[i], i) < 0) {
        int e = errno;
        ssize_t w = ::write(errpipe[1], &e, sizeof e);
        (void)w;
        ::_exit(127);
      }
    }
    // Everything else is closed at exec; the error pipe survives until then.
    ::close_range(static_cast<unsigned>(nfds), ~0u, CLOSE_RANGE_CLOEXEC);
    ::execve(req.path.c_str(), argv.data(), envp.data());
    int e = errno;
    ssize_t w = ::write(errpipe[1], &e, sizeof e);
    (void)w;
    ::_exit(127);
  }
  int fork_errno = errno;
  close_high();
  ::close(errpipe[1]);
  if (pid < 0) {
    ::close(errpipe[0]);
    return base::Fail(ExecError(req.path, fork_errno));
  }
  int child_errno = 0;
  ssize_t n;
  do {
    n = ::read(errpipe[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  ::close(errpipe[0]);
  if (n == sizeof child_errno) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return base::Fail(ExecError(req.path, child_errno));
  }
  return pid;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

base::Result<pid_t> Spawn(const SpawnRequest& req) { return Spawner::Get().Run(req); }

base::Result<std::string> LookPath(std::string_view name) {
  std::string n(name);
  if (n.find('/') != std::string::npos) {
    if (IsExecutableFile(n)) return n;
    return base::Fail(base::Errorf("exec: %q: not an executable file", name));
  }
  if (!n.empty()) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string_view::npos) end = dirs.size();
      std::string_view dir = end > start ? dirs.substr(start, end - start) : std::string_view(".");
      std::string candidate;
      candidate.reserve(dir.size() + 1 + n.size());
      candidate.append(dir);
      candidate.push_back('/');
      candidate.append(n);
      if (IsExecutableFile(candidate)) return candidate;
      start = end + 1;
    }
  }
  return base::Fail(base::Errorf("exec: %q: executable file not found in $PATH", name));
}

bool ProcessGroupAlive(pid_t pgid) {
  if (pgid <= 0) return false;
  DIR* proc = ::opendir("/proc");
  if (!proc) return ::kill(-pgid, 0) == 0;
  bool alive = false;
  while (dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string path = std::string("/proc/") + e->d_name + "/stat";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) continue;
    buf[n] = 0;
    // "pid (comm) state ppid pgrp ...": comm may hold anything, so read
    // after its last ')'.
    const char* close_paren = std::strrchr(buf, ')');
    if (!close_paren) continue;
    char state = 0;
    int ppid = 0, pgrp = 0;
    if (std::sscanf(close_paren + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == pgid && state != 'Z' && state != 'X') {
      alive = true;
      break;
    }
  }
  ::closedir(proc);
  return alive;
}

bool ProcessAlive(pid_t pid) {
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace kestrova::cdp
