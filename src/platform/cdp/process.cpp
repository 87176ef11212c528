#include "platform/cdp/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

namespace {

struct ProcStat {
  char state = 0;
  int pgrp = 0;
};

// Reads "pid (comm) state ppid pgrp ..." from a stat file of /proc; comm
// may hold anything, so the fields are read after its last ')'.
bool ReadProcStat(const std::string& path, ProcStat& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  ssize_t n;
  do {
    n = ::read(fd, buf, sizeof buf - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  const char* close_paren = std::strrchr(buf, ')');
  if (!close_paren) return false;
  int ppid = 0;
  return std::sscanf(close_paren + 1, " %c %d %d", &out.state, &ppid, &out.pgrp) == 3;
}

bool TaskEnded(char state) { return state == 'Z' || state == 'X'; }

// The numbered entries of a folder of /proc (processes, or a process's
// threads), as one listing; false when the folder cannot be read.
bool ListTasks(const std::string& dir, std::vector<pid_t>& ids) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    ids.push_back(static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10)));
  }
  ::closedir(d);
  return true;
}

enum class GroupScan { kRuns, kNoneRuns, kUnreadable };

// One look at the group's processes. A process whose first thread has ended
// shows that thread's state, a zombie's, while its other threads may still
// run (and fork), so its threads are read too. The tasks found ended go
// into `ended`, sorted.
GroupScan ScanProcGroup(pid_t pgid, std::vector<pid_t>& ended) {
  std::vector<pid_t> pids;
  if (!ListTasks("/proc", pids)) return GroupScan::kUnreadable;
  // Newest first: a member forked after the listing was taken is not in it,
  // and its parent is read soonest this way, before it can end.
  for (auto it = pids.rbegin(); it != pids.rend(); ++it) {
    std::string dir = base::Sprintf("/proc/%d", *it);
    ProcStat s;
    if (!ReadProcStat(dir + "/stat", s) || s.pgrp != pgid) continue;
    if (!TaskEnded(s.state)) return GroupScan::kRuns;
    ended.push_back(*it);
    std::vector<pid_t> tids;
    (void)ListTasks(dir + "/task", tids);  // a process gone meanwhile has no threads left
    for (pid_t tid : tids) {
      if (tid == *it) continue;
      ProcStat t;
      if (!ReadProcStat(base::Sprintf("%s/task/%d/stat", dir, tid), t)) continue;
      if (!TaskEnded(t.state)) return GroupScan::kRuns;
      ended.push_back(tid);
    }
  }
  std::sort(ended.begin(), ended.end());
  return GroupScan::kNoneRuns;
}

bool GroupEmpty(pid_t pgid) { return ::kill(-pgid, 0) != 0 && errno == ESRCH; }

}  // namespace

bool ProcessGroupAlive(pid_t pgid) {
  if (pgid <= 0) return false;
  // The kernel's own answer first: with no process left in the group, not
  // even a zombie, nothing can join it again, so "gone" stays gone.
  if (GroupEmpty(pgid)) return false;
  // Something holds the group's id, maybe only zombies waiting to be
  // collected. A look through /proc is not one instant: a process listed
  // alive may fork a member the listing never held, then end before it is
  // read. So "none runs" needs a second look that finds no task the first
  // one had not already found ended: every task of the group then ended
  // before the second look began, and a task that has ended starts nothing.
  std::vector<pid_t> before;
  for (int look = 0; look < 100; ++look) {
    std::vector<pid_t> now;
    switch (ScanProcGroup(pgid, now)) {
      case GroupScan::kRuns:
      case GroupScan::kUnreadable:  // the group exists; nothing tells what its members do
        return true;
      case GroupScan::kNoneRuns:
        break;
    }
    if (look > 0 && std::includes(before.begin(), before.end(), now.begin(), now.end())) return false;
    if (GroupEmpty(pgid)) return false;
    before = std::move(now);
  }
  return true;  // members keep coming and going: not yet gone
}

bool ProcessAlive(pid_t pid) {
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace kestrova::cdp
