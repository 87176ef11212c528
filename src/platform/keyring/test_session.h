#pragma once
// Test support, header-only: a private Secret Service for tests that need the
// real one. Starts a D-Bus session bus of its own and a gnome-keyring daemon
// with a fresh login keyring (random password, unlocked) in a temporary
// folder, and points this process's DBUS_SESSION_BUS_ADDRESS at that bus.
// The developer's own keyring is never touched, and tests run the same under
// plain ctest, under scripts/test and inside a desktop session.
//
// Start it before anything in the process opens the session bus (in a
// suite's SetUpTestSuite, for example) and keep it for the process's life:
//
//   static void SetUpTestSuite() {
//     auto s = keyring::TestSession::Start();
//     ASSERT_TRUE(s.has_value()) << s.error().Message();
//     session_ = std::move(*s).release();
//   }
//   static void TearDownTestSuite() { delete session_; }
//
// Needs dbus-daemon and gnome-keyring-daemon on PATH (scripts/setup installs
// both); their absence is an error, not a skip.
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"

extern char** environ;

namespace kestrova::keyring {

namespace testsession_detail {

// A child process started with an argument vector (no shell).
struct Child {
  pid_t pid = -1;
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }
};

// Runs argv with env; stdin_fd/stdout_fd replace the child's 0 and 1 when >= 0.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int stdin_fd, int stdout_fd, const std::vector<int>& close_fds) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&fa, stdin_fd, 0);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&fa, stdout_fd, 1);
  for (int fd : close_fds) posix_spawn_file_actions_addclose(&fa, fd);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// The current environment with `overrides` ("NAME=value") put in.
inline std::vector<std::string> EnvWith(const std::vector<std::string>& overrides) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& o : overrides) replaced |= o.substr(0, o.find('=')) == name;
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), overrides.begin(), overrides.end());
  return out;
}

inline bool NameHasOwner(const char* name) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (bus == nullptr) {
    if (err != nullptr) g_error_free(err);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &err);
  g_object_unref(bus);
  if (reply == nullptr) {
    if (err != nullptr) g_error_free(err);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Starts a private session bus as `bus` with the environment `env` (which
// should empty DBUS_SESSION_BUS_ADDRESS) and points this process's
// DBUS_SESSION_BUS_ADDRESS at it; its address.
inline base::Result<std::string> StartBus(const std::vector<std::string>& env, Child& bus) {
  // The private bus prints its address on our pipe.
  int out[2];
  if (pipe(out) != 0) return base::Fail(base::Errorf("keyring test session: pipe failed"));
  bus.pid = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                  env, -1, out[1], {out[0]});
  close(out[1]);
  std::string address;
  char c;
  while (bus.pid > 0 && read(out[0], &c, 1) == 1 && c != '\n') address += c;
  close(out[0]);
  if (address.empty()) {
    return base::Fail(base::Errorf("keyring test session: cannot start dbus-daemon"));
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  return address;
}

}  // namespace testsession_detail

class TestSession {
 public:
  static base::Result<std::unique_ptr<TestSession>> Start() {
    using namespace testsession_detail;
    auto dir = base::TempDir::Make("kestrova-keyring");
    if (!dir) return base::Fail(dir.error());
    std::unique_ptr<TestSession> s(new TestSession(std::move(*dir)));
    const std::string data = s->dir_.Join("data"), run = s->dir_.Join("run");
    TRY(base::MkdirAll(data));
    TRY(base::MkdirAll(run));
    const std::string xdg_data = "XDG_DATA_HOME=" + data, xdg_run = "XDG_RUNTIME_DIR=" + run;

    TRY_ASSIGN(std::string address,
               StartBus(EnvWith({xdg_data, xdg_run, "DBUS_SESSION_BUS_ADDRESS="}), s->bus_));

    // The daemon reads the login keyring's password on stdin; --unlock
    // creates that keyring, unlocked, on first start. (An empty password
    // makes it ask a prompter instead, which fails without a display.)
    int in[2];
    if (pipe(in) != 0) return base::Fail(base::Errorf("keyring test session: pipe failed"));
    s->daemon_.pid = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock",
                            "--components=secrets"},
                           EnvWith({xdg_data, xdg_run, "DBUS_SESSION_BUS_ADDRESS=" + address}),
                           in[0], -1, {in[1]});
    close(in[0]);
    const std::string password = base::RandomHex(16);
    const bool written = s->daemon_.pid > 0 &&
                         write(in[1], password.data(), password.size()) ==
                             static_cast<ssize_t>(password.size());
    close(in[1]);
    if (!written) {
      return base::Fail(base::Errorf("keyring test session: cannot start gnome-keyring-daemon"));
    }

    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!NameHasOwner("org.freedesktop.secrets")) {
      if (std::chrono::steady_clock::now() >= give_up) {
        return base::Fail(base::Errorf(
            "keyring test session: the Secret Service did not appear on the private bus"));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return s;
  }

  ~TestSession() {
    daemon_.Stop();
    bus_.Stop();
  }
  TestSession(const TestSession&) = delete;
  TestSession& operator=(const TestSession&) = delete;

 private:
  explicit TestSession(base::TempDir dir) : dir_(std::move(dir)) {}
  base::TempDir dir_;
  testsession_detail::Child bus_;
  testsession_detail::Child daemon_;
};

}  // namespace kestrova::keyring
