#pragma once
// Starting the real kestrova binary from a test or a benchmark: a clean
// environment (the caller's without its own KESTROVA_ and XDG_CONFIG_HOME
// entries) plus the entries given, and a bounded wait for its end; and a
// walk of it with a page script run by its diagnostics probe.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/files.h"
#include "base/format.h"
#include "platform/cdp/network_testing.h"

extern char** environ;

namespace kestrova::app::windowtest {

// What every page script starts with (in place of "__HELPERS__"): the
// bound object, the record of what it saw (with the moment, in page
// milliseconds, each step began: a slow walk shows where its time went), a
// picture taken by the probe, and a wait for a condition.
inline constexpr const char* kPageHelpers = R"js(const k = window.kestrova;
  const out = {};
  {
    let step = "";
    const began = [];
    Object.defineProperty(out, "step", { enumerable: true, get: () => step,
                                         set: (v) => { step = v; began.push([v, Math.round(performance.now())]); } });
    out.stepsBegan = began;
  }
  out.step = "start";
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
  // An entry given replaces the caller's of the same name (the first of two
  // would win).
  auto given = [&](const std::string& v) {
    std::string name = v.substr(0, v.find('=') + 1);
    for (const std::string& x : extra_env) {
      if (x.starts_with(name)) return true;
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string v = *e;
    if (v.starts_with("KESTROVA_") || v.starts_with("XDG_CONFIG_HOME=") || given(v)) continue;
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
  // A process group of its own (its id is the program's), so that a program
  // killed on its time limit takes its web view's processes with it: left
  // behind, they kept the test's output open and its test slot taken for
  // minutes after the limit.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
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
  // The program and whatever it started in its group.
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Every process's id with its parent's, from /proc: to find what the
// program started (the web view's processes).
inline std::vector<std::pair<pid_t, pid_t>> ProcessParents() {
  std::vector<std::pair<pid_t, pid_t>> all;
  DIR* d = opendir("/proc");
  if (d == nullptr) return all;
  while (dirent* e = readdir(d)) {
    pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    base::Result<std::string> stat = base::ReadFile(std::string("/proc/") + e->d_name + "/stat");
    if (!stat) continue;
    // The name in parentheses may hold spaces and parentheses of its own.
    size_t close = stat->rfind(')');
    pid_t parent = 0;
    char state = 0;
    if (close != std::string::npos && std::sscanf(stat->c_str() + close + 1, " %c %d", &state, &parent) == 2) {
      all.emplace_back(pid, parent);
    }
  }
  closedir(d);
  return all;
}

// Runs the binary to its end; -2 when it could not be started.
inline int RunProgram(const std::string& bin, const std::vector<std::string>& extra_env,
                      int limit_s) {
  pid_t pid = StartProgram(bin, extra_env);
  if (pid < 0) return -2;
  return WaitProgram(pid, limit_s);
}

inline std::string ReplaceAll(std::string s, std::string_view from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// What a walk's script may take in place of "__WALK__", after the
// helpers: a pause, a wait for an element whose failure names the step and
// what the page shows, a click on one, and a call retried while the
// program says it is still starting (its store opens beside the window),
// and the person's name and address saved in the profile (with change's
// own on top), giving the saved profile.
inline constexpr const char* kWalkHelpers = R"js(const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const find = async (sel, ms = 20000) => {
    const e = await until(() => document.querySelector(sel), ms);
    if (!e) throw new Error("no " + sel + " at step " + out.step + ": " + (document.querySelector(".live-batch, main")?.textContent?.slice(0, 600) || "?"));
    return e;
  };
  const click = async (sel, ms) => (await find(sel, ms)).click();
  const started = async (call) => {
    for (let i = 0; ; i++) {
      try { return await call(); } catch (e) {
        if (i > 300 || !String(e).includes("starting")) throw e;
        await sleep(100);
      }
    }
  };
  const savePerson = async (change = (p) => {}) => {
    const p = (await started(() => k.app.GetState())).profile;
    p.basics.name = "Ana Souza";
    p.basics.email = "ana@example.com";
    change(p);
    return (await k.app.SaveProfile(p)).profile;
  };)js";

// One walk of the real program with a page script: the probe's file, its
// whole text and what the script saw.
struct Walk {
  std::string probe;
  std::string text;
  nlohmann::json seen;
};

// Runs the program bin with the script (its helpers put in) and env, the
// probe's file and pictures in dir; an error when the program failed or the
// script never finished. A walk whose env names no browser of its own
// (KESTROVA_CHROME) runs Debian's chromium as every test browser runs it
// (network_testing.h), through a wrapper in dir: the browsers the program
// starts without one (its printer, say) would ask the session's keyring.
inline base::Result<Walk> RunWalk(const std::string& bin, const std::string& dir, const std::string& script,
                                  std::vector<std::string> env) {
  std::filesystem::create_directories(dir);
  if (std::none_of(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("KESTROVA_CHROME="); })) {
    std::string wrapper = dir + "/chromium";
    TRY(base::WriteFileAtomic(wrapper, "#!/bin/sh\n" + cdp::testing::TestFeaturesExec("/usr/bin/chromium"), 0700));
    env.push_back("KESTROVA_CHROME=" + wrapper);
  }
  Walk w{.probe = dir + "/probe.txt", .text = "", .seen = nullptr};
  std::filesystem::remove(w.probe);
  std::string script_path = dir + "/walk.js";
  TRY(base::WriteFileAtomic(script_path, ReplaceAll(ReplaceAll(script, "__HELPERS__", kPageHelpers), "__WALK__", kWalkHelpers)));
  env.push_back("KESTROVA_WINDOW_PROBE=" + w.probe);
  env.push_back("KESTROVA_WINDOW_PROBE_SCRIPT=" + script_path);
  int rc = RunProgram(bin, env, 280);
  if (rc != 0) return base::Fail(base::Errorf("the program ended with %d", static_cast<int64_t>(rc)));
  TRY_ASSIGN(w.text, base::ReadFile(w.probe));
  std::string first = w.text.substr(0, w.text.find('\n'));
  if (first == "null") return base::Fail(base::Errorf("the page script never finished:\n%s", w.text));
  w.seen = nlohmann::json::parse(nlohmann::json::parse(first).get<std::string>());
  return w;
}

}  // namespace kestrova::app::windowtest
