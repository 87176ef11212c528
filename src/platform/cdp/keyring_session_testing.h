#pragma once
// Test support: a D-Bus session of its own whose keyring has no collection,
// as on a machine where nobody ever unlocked one. A browser that asks such
// a keyring for the key of its cookie store makes the keyring daemon ask the
// user to create one, in a prompt on the display that nobody answers in a
// test, and the browser's first page load waits for it; the suite's shared
// session may or may not have an unlocked collection, depending on which
// keyring tests ran before. While it lives, the process's session address
// names the new session, so every browser started meanwhile (by the test or
// by the program under test) meets that keyring.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/files.h"

namespace kestrova::cdp::testing {

class KeyringWithoutCollection {
 public:
  // Starts the session's bus (dbus-daemon, which starts the keyring daemon
  // when it is first asked for it); fails when it cannot start.
  static base::Result<std::unique_ptr<KeyringWithoutCollection>> Start() {
    base::Result<base::TempDir> data = base::TempDir::Make("keyring-data");
    if (!data) return base::Fail(data.error());
    base::Result<base::TempDir> runtime = base::TempDir::Make("keyring-runtime");
    if (!runtime) return base::Fail(runtime.error());
    std::unique_ptr<KeyringWithoutCollection> s(new KeyringWithoutCollection(std::move(*data), std::move(*runtime)));
    // The bus's environment, made before the fork: the services it starts
    // (the keyring daemon) take their folders from it.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view v(*e);
      if (v.starts_with("DBUS_SESSION_BUS_ADDRESS=") || v.starts_with("GNOME_KEYRING_CONTROL=") ||
          v.starts_with("XDG_DATA_HOME=") || v.starts_with("XDG_RUNTIME_DIR=")) {
        continue;
      }
      env.emplace_back(v);
    }
    env.push_back("XDG_DATA_HOME=" + s->data_.path());
    env.push_back("XDG_RUNTIME_DIR=" + s->runtime_.path());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3", nullptr};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return base::Fail(base::Error::New("pipe for the session's address"));
    pid_t pid = ::fork();
    if (pid < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return base::Fail(base::Error::New("fork for the session's bus"));
    }
    if (pid == 0) {
      // A process group of its own, which the services the bus starts
      // share, so that the end of the session ends them all.
      ::setpgid(0, 0);
      // The copy on descriptor 3 stays open across exec.
      if (fds[1] == 3) {
        ::fcntl(3, F_SETFD, 0);
      } else {
        ::dup2(fds[1], 3);
      }
      ::execvpe(argv[0], const_cast<char* const*>(argv), envp.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    s->pid_ = pid;
    std::string address;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') address.push_back(c);
    ::close(fds[0]);
    if (address.empty()) return base::Fail(base::Error::New("the session's bus gave no address"));
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) s->old_address_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return s;
  }

  // Puts the process's session address back and ends the bus and what it
  // started.
  ~KeyringWithoutCollection() {
    if (old_address_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", old_address_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  KeyringWithoutCollection(const KeyringWithoutCollection&) = delete;
  KeyringWithoutCollection& operator=(const KeyringWithoutCollection&) = delete;

 private:
  KeyringWithoutCollection(base::TempDir data, base::TempDir runtime)
      : data_(std::move(data)), runtime_(std::move(runtime)) {}

  base::TempDir data_;
  base::TempDir runtime_;
  pid_t pid_ = 0;
  std::optional<std::string> old_address_;
};

}  // namespace kestrova::cdp::testing
