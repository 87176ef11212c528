#include "platform/cdp/launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "platform/cdp/process.h"

namespace kestrova::cdp {
namespace {

constexpr size_t kTailBytes = 4096;

std::string StatusText(int status) {
  if (WIFEXITED(status)) return base::Sprintf("exit status %d", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const char* name = ::sigabbrev_np(WTERMSIG(status));
    if (WTERMSIG(status) == SIGKILL) return "signal: killed";
    return base::Sprintf("signal: %s", name ? name : std::to_string(WTERMSIG(status)));
  }
  return base::Sprintf("status %d", status);
}

// The last non-empty line of the browser's error output, for the error text.
std::string LastLine(std::string_view tail) {
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) {
    tail.remove_suffix(1);
  }
  size_t nl = tail.rfind('\n');
  if (nl != std::string_view::npos) tail.remove_prefix(nl + 1);
  if (tail.size() > 300) tail = tail.substr(tail.size() - 300);
  return std::string(tail);
}

}  // namespace

std::vector<std::string> UserSwitches(uid_t euid) {
  if (euid == 0) return {"no-sandbox"};
  return {};
}

Launcher::Launcher() {
  for (const char* f : {"no-first-run", "no-default-browser-check", "disable-background-networking",
                        "disable-component-update", "disable-sync", "disable-breakpad",
                        "disable-dev-shm-usage", "disable-auto-reload"}) {
    flags_[f] = {};
  }
  for (std::string& s : UserSwitches(::geteuid())) flags_[std::move(s)] = {};
}

Launcher::~Launcher() {
  Kill();
  JoinThreads();
  std::lock_guard<std::mutex> g(mu_);
  temp_profile_.reset();
}

Launcher& Launcher::Bin(std::string path) {
  bin_ = std::move(path);
  return *this;
}

Launcher& Launcher::Set(std::string name, std::vector<std::string> values) {
  flags_[std::move(name)] = std::move(values);
  return *this;
}

Launcher& Launcher::Set(std::string name, std::string value) {
  return Set(std::move(name), std::vector<std::string>{std::move(value)});
}

Launcher& Launcher::Delete(std::string_view name) {
  auto it = flags_.find(name);
  if (it != flags_.end()) flags_.erase(it);
  return *this;
}

bool Launcher::Has(std::string_view name) const { return flags_.find(name) != flags_.end(); }

std::optional<std::string> Launcher::Get(std::string_view name) const {
  auto it = flags_.find(name);
  if (it == flags_.end()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < it->second.size(); ++i) {
    if (i) out += ',';
    out += it->second[i];
  }
  return out;
}

Launcher& Launcher::Headless(bool on) {
  if (on) {
    if (!Has("headless")) flags_["headless"] = {};
    flags_["disable-gpu"] = {};
  } else {
    Delete("headless");
  }
  return *this;
}

Launcher& Launcher::Leakless(bool on) {
  leakless_ = on;
  return *this;
}

Launcher& Launcher::Fetcher(FetchFunc fetch) {
  fetch_ = std::move(fetch);
  return *this;
}

Launcher& Launcher::Revision(int64_t revision) {
  revision_ = revision;
  return *this;
}

Launcher& Launcher::Env(std::vector<std::string> env) {
  env_ = std::move(env);
  return *this;
}

Launcher& Launcher::Prepare(PrepareFunc prepare) {
  prepare_ = std::move(prepare);
  return *this;
}

Launcher& Launcher::StartTimeout(base::Duration d) {
  start_timeout_ = d;
  return *this;
}

std::vector<std::string> Launcher::Args() const {
  std::vector<std::string> out;
  for (const auto& [name, values] : flags_) {
    if (name == "remote-debugging-port" || name == "remote-debugging-address") continue;
    std::string a = "--" + name;
    if (!values.empty()) a += "=" + *Get(name);
    out.push_back(std::move(a));
  }
  return out;
}

base::Result<std::shared_ptr<Conn>> Launcher::Launch(const base::Context& ctx) {
  TRY(ctx.Err());
  {
    std::lock_guard<std::mutex> g(mu_);
    if (started_) return base::Fail(base::Error::New("cdp: this launcher already started a browser"));
  }
  if (bin_.empty()) {
    if (!fetch_) return base::Fail(base::Error::New("cdp: no browser executable is set"));
    TRY_ASSIGN(bin_, fetch_(ctx));
    TRY(ctx.Err());
  }
  TRY_ASSIGN(std::string path, LookPath(bin_));
  if (!Has("user-data-dir")) {
    TRY_ASSIGN(base::TempDir dir, base::TempDir::Make("kestrova-browser"));
    flags_["user-data-dir"] = {dir.path()};
    std::lock_guard<std::mutex> g(mu_);
    temp_profile_.emplace(std::move(dir));
  }
  if (prepare_) TRY(prepare_(*Get("user-data-dir")));

  // to_browser: we write, the browser reads on 3. from_browser: it writes on
  // 4, we read. err: its standard error, kept as a short tail.
  int to_browser[2], from_browser[2], err[2];
  if (::pipe2(to_browser, O_CLOEXEC) != 0) {
    return base::Fail(base::Errorf("cdp: pipe: %s", std::strerror(errno)));
  }
  if (::pipe2(from_browser, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(to_browser[0]);
    ::close(to_browser[1]);
    return base::Fail(base::Errorf("cdp: pipe: %s", std::strerror(e)));
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    int e = errno;
    for (int fd : {to_browser[0], to_browser[1], from_browser[0], from_browser[1]}) ::close(fd);
    return base::Fail(base::Errorf("cdp: pipe: %s", std::strerror(e)));
  }

  SpawnRequest req;
  req.path = path;
  req.argv.push_back(path);
  for (auto& a : Args()) req.argv.push_back(std::move(a));
  req.argv.push_back("--remote-debugging-pipe");
  req.env = env_;
  req.fds = {-1, -1, err[1], to_browser[0], from_browser[1]};
  req.die_with_parent = leakless_;
  req.new_process_group = true;
  base::Result<pid_t> pid = Spawn(req);
  ::close(err[1]);
  ::close(to_browser[0]);
  ::close(from_browser[1]);
  if (!pid) {
    ::close(err[0]);
    ::close(to_browser[1]);
    ::close(from_browser[0]);
    return base::Fail(pid.error());
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    pid_ = *pid;
    started_ = true;
  }
  waiter_ = std::thread([this, p = *pid] { WaitLoop(p); });
  drainer_ = std::jthread([this, fd = err[0]](std::stop_token st) { DrainLoop(st, fd); });

  std::shared_ptr<Conn> conn = Conn::Open(from_browser[0], to_browser[1]);
  auto [ready_ctx, cancel] = base::WithTimeout(ctx, start_timeout_);
  base::Result<json::Value> version = conn->Call(ready_ctx, "", "Browser.getVersion");
  cancel();
  if (version) return conn;

  conn->Close();
  Kill();
  auto [wait_ctx, wait_cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
  (void)Wait(wait_ctx);
  wait_cancel();
  if (ctx.Done()) return base::Fail(ctx.Err().error());
  std::string why = ExitStatus();
  std::string last = LastLine(StderrTail());
  if (base::Is(version.error(), base::DeadlineExceeded)) {
    return base::Fail(base::Errorf("cdp: the browser did not answer within %v", start_timeout_));
  }
  if (!why.empty() && !last.empty()) {
    return base::Fail(base::Errorf("cdp: the browser exited at start (%s): %s", why, last));
  }
  if (!why.empty()) return base::Fail(base::Errorf("cdp: the browser exited at start (%s)", why));
  return base::Fail(base::Errorf("cdp: the browser did not answer: %w", version.error()));
}

void Launcher::WaitLoop(pid_t pid) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  // Wait without reaping first: while the process is a zombie its id (and
  // so its group's id) cannot be reused, so ending its helpers is safe.
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  // Its helpers are ended before it is collected: the zombie holds the
  // group's id, so no process can take that id and these signals never
  // reach a stranger. It counts as ended once none of them runs (zombies
  // of the helpers, left to whoever collects orphans, do not count).
  ::kill(-pid, SIGKILL);
  for (int i = 0; i < 250 && ProcessGroupAlive(pid); ++i) {
    ::kill(-pid, SIGKILL);
    ::usleep(20000);
  }
  int status = 0;
  {
    std::lock_guard<std::mutex> g(mu_);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  std::lock_guard<std::mutex> g(mu_);
  status_ = status;
  exited_ = true;
  exited_cv_.notify_all();
}

void Launcher::DrainLoop(std::stop_token st, int fd) {
  char buf[4096];
  while (!st.stop_requested()) {
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, 200);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (r <= 0) break;
    std::lock_guard<std::mutex> g(mu_);
    stderr_tail_.append(buf, static_cast<size_t>(r));
    if (stderr_tail_.size() > kTailBytes) stderr_tail_.erase(0, stderr_tail_.size() - kTailBytes);
  }
  ::close(fd);
}

pid_t Launcher::PID() const {
  std::lock_guard<std::mutex> g(mu_);
  return pid_;
}

bool Launcher::Running() const {
  std::lock_guard<std::mutex> g(mu_);
  return started_ && !exited_;
}

base::Status Launcher::Wait(const base::Context& ctx) {
  std::unique_lock<std::mutex> lk(mu_);
  if (!started_) return base::Ok();
  return base::WaitFor(ctx, lk, exited_cv_, [&] { return exited_; });
}

std::string Launcher::ExitStatus() const {
  std::lock_guard<std::mutex> g(mu_);
  return exited_ ? StatusText(status_) : std::string();
}

void Launcher::Kill() {
  std::lock_guard<std::mutex> g(mu_);
  if (!started_ || reaped_) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

void Launcher::Cleanup() {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
  if (!Wait(ctx)) Kill();
  cancel();
  (void)Wait(base::Background());
  JoinThreads();
  std::optional<base::TempDir> dir;
  {
    std::lock_guard<std::mutex> g(mu_);
    dir.swap(temp_profile_);
  }
  dir.reset();  // removes the folder and everything in it
}

void Launcher::JoinThreads() {
  std::lock_guard<std::mutex> g(join_mu_);
  if (waiter_.joinable()) waiter_.join();
  if (drainer_.joinable()) {
    drainer_.request_stop();
    drainer_.join();
  }
}

std::string Launcher::StderrTail() const {
  std::lock_guard<std::mutex> g(mu_);
  return stderr_tail_;
}

}  // namespace kestrova::cdp
