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
#include "platform/cdp/process.h"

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
    // The bus's environment: the services it starts (the keyring daemon)
    // take their folders from it.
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
    // Descriptor 3 of the bus writes its address.
    TRY_ASSIGN(started bus, spawnReading({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"},
                                         std::move(env), 3));
    s->pid_ = bus.pid;
    std::string address;
    char c = 0;
    while (::read(bus.out, &c, 1) == 1 && c != '\n') address.push_back(c);
    ::close(bus.out);
    if (address.empty()) return base::Fail(base::Error::New("the session's bus gave no address"));
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) s->old_address_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    s->address_ = address;
    return s;
  }

  // Whether anything asked the session for its keyring: the bus starts the
  // keyring daemon only when the Secret Service is first asked for, and the
  // daemon then holds the service's name.
  base::Result<bool> KeyringAsked() const {
    TRY_ASSIGN(started send, spawnReading({"dbus-send", "--bus=" + address_, "--print-reply",
                                           "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"},
                                          std::nullopt, 1));
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(send.out, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(send.out);
    int status = 0;
    while (::waitpid(send.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (out.find("boolean true") != std::string::npos) return true;
    if (out.find("boolean false") != std::string::npos) return false;
    return base::Fail(base::Error::New("the bus did not say who holds the keyring's name: " + out));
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
  struct started {
    pid_t pid;
    int out;  // the reading end of what the program writes on its descriptor
  };
  // Starts the program named by argv[0] (searched on PATH), in a process
  // group of its own, its descriptor `fd` (1 or 3) writing into a pipe whose
  // reading end it gives back; its standard error is this process's.
  static base::Result<started> spawnReading(std::vector<std::string> argv, std::optional<std::vector<std::string>> env,
                                            int fd) {
    TRY_ASSIGN(std::string path, LookPath(argv[0]));
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return base::Fail(base::Error::New("pipe for " + argv[0]));
    SpawnRequest req{.path = path, .argv = std::move(argv), .env = std::move(env), .fds = {-1, -1, 2}};
    if (fd == 1) {
      req.fds[1] = pipe[1];
    } else {
      req.fds.push_back(pipe[1]);
    }
    base::Result<pid_t> pid = Spawn(req);
    ::close(pipe[1]);
    if (!pid) {
      ::close(pipe[0]);
      return base::Fail(pid.error());
    }
    return started{.pid = *pid, .out = pipe[0]};
  }

  KeyringWithoutCollection(base::TempDir data, base::TempDir runtime)
      : data_(std::move(data)), runtime_(std::move(runtime)) {}

  base::TempDir data_;
  base::TempDir runtime_;
  pid_t pid_ = 0;
  std::string address_;
  std::optional<std::string> old_address_;
};

}  // namespace kestrova::cdp::testing
