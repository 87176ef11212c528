#pragma once
// Starting the real kestrova binary from a test or a benchmark: a clean
// environment (the caller's without its own KESTROVA_ and XDG_CONFIG_HOME
// entries) plus the entries given, and a bounded wait for its end.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrova::app::windowtest {

// What every page script starts with (in place of "__HELPERS__"): the
// bound object, the record of what it saw, a picture taken by the probe,
// and a wait for a condition.
inline constexpr const char* kPageHelpers = R"js(const k = window.kestrova;
  const out = { step: "start" };
  window.__probe = null;
  const shot = (name) => new Promise((res) => {
    window.__probeShot = name;
    const t = setInterval(() => { if (window.__probeShot === null) { clearInterval(t); res(); } }, 25);
  });
  const until = async (fn, ms) => {
    const end = Date.now() + ms;
    for (;;) {
      const v = fn();
      if (v || Date.now() > end) return v;
      await new Promise((r) => setTimeout(r, 100));
    }
  };)js";

// The started program's id, or -1 when it could not be started. With a
// path for its standard error, that goes to the file.
inline pid_t StartProgram(const std::string& bin, const std::vector<std::string>& extra_env,
                          const std::string& stderr_path = "") {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string v = *e;
    if (v.starts_with("KESTROVA_") || v.starts_with("XDG_CONFIG_HOME=")) continue;
    env.push_back(v);
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string path = bin;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stderr_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  return pid;
}

// Its exit status, or -1 when it did not end within the limit (it is then
// killed).
inline int WaitProgram(pid_t pid, int limit_s) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Runs the binary to its end; -2 when it could not be started.
inline int RunProgram(const std::string& bin, const std::vector<std::string>& extra_env,
                      int limit_s) {
  pid_t pid = StartProgram(bin, extra_env);
  if (pid < 0) return -2;
  return WaitProgram(pid, limit_s);
}

}  // namespace kestrova::app::windowtest
