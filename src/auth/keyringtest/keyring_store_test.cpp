// The sign-in store against a real Secret Service (label "keyring"): a
// private D-Bus session bus and a gnome-keyring daemon with a fresh, unlocked
// login keyring in a temporary folder, started for this process only, so the
// developer's own keyring is never touched.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "auth/signin_store.h"
#include "base/files.h"
#include "base/hash.h"
#include "platform/keyring/keyring.h"

namespace kestrova::auth {
namespace {

extern "C" char** environ;

std::vector<std::string> EnvWith(const std::vector<std::string>& overrides) {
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

// Starts argv (no shell) with env; in_fd/out_fd become the child's 0 and 1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in_fd,
            int out_fd, int close_fd) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (in_fd >= 0) posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  if (close_fd >= 0) posix_spawn_file_actions_addclose(&fa, close_fd);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

class KeyringStoreSecretService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto dir = base::TempDir::Make("signin-secrets");
    ASSERT_TRUE(dir);
    dir_ = new base::TempDir(std::move(*dir));
    const std::string data = dir_->Join("data"), run = dir_->Join("run");
    ASSERT_TRUE(base::MkdirAll(data));
    ASSERT_TRUE(base::MkdirAll(run));
    const std::vector<std::string> env =
        EnvWith({"XDG_DATA_HOME=" + data, "XDG_RUNTIME_DIR=" + run, "DBUS_SESSION_BUS_ADDRESS="});

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, env,
                 -1, out[1], out[0]);
    close(out[1]);
    ASSERT_GT(bus_, 0) << "cannot start dbus-daemon";
    std::string address;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
    close(out[0]);
    ASSERT_FALSE(address.empty());
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    // --unlock creates the login keyring, unlocked, with the password on stdin.
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    keyring_ = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                     EnvWith({"XDG_DATA_HOME=" + data, "XDG_RUNTIME_DIR=" + run,
                              "DBUS_SESSION_BUS_ADDRESS=" + address}),
                     in[0], -1, in[1]);
    close(in[0]);
    ASSERT_GT(keyring_, 0) << "cannot start gnome-keyring-daemon";
    const std::string password = base::RandomHex(16);
    ASSERT_EQ(write(in[1], password.data(), password.size()),
              static_cast<ssize_t>(password.size()));
    close(in[1]);

    // Ready once an entry can be written.
    auto k = keyring::SecretService();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!k->Set("kestrova-probe", "probe", "x")) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the Secret Service did not start";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    (void)k->Delete("kestrova-probe", "probe");
  }
  static void TearDownTestSuite() {
    Stop(keyring_);
    Stop(bus_);
    delete dir_;
    dir_ = nullptr;
  }

  static inline pid_t bus_ = -1;
  static inline pid_t keyring_ = -1;
  static inline base::TempDir* dir_ = nullptr;
};

TEST_F(KeyringStoreSecretService, SavesLoadsMigratesAndDeletes) {
  auto dir = base::TempDir::Make("signin-keyring");
  ASSERT_TRUE(dir);
  const std::string path = dir->Join("session.json");
  const std::string service = "kestrova-test-" + base::RandomHex(6);
  const std::string base = "https://backend.example";
  ASSERT_TRUE(base::WriteFileAtomic(
      path, R"({"https://backend.example":{"refreshToken":"rt-old","userId":"u0"}})"));

  auto file = std::make_shared<FileStore>(path);
  KeyringStore store(file, service, nullptr);

  auto old = store.Load(base);
  ASSERT_TRUE(old) << old.error().Message();
  ASSERT_TRUE(*old);
  EXPECT_EQ((*old)->RefreshToken, "rt-old");
  EXPECT_EQ(store.Kind(), "file");

  Saved next = **old;
  next.RefreshToken = "rt-new";
  base::Status st = store.Save(base, next);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(store.Kind(), "keychain");
  EXPECT_FALSE(base::Exists(path));

  KeyringStore again(nullptr, service, keyring::SecretService());
  auto loaded = again.Load(base);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  ASSERT_TRUE(*loaded);
  EXPECT_EQ((*loaded)->RefreshToken, "rt-new");
  EXPECT_EQ(again.Kind(), "keychain");

  ASSERT_TRUE(again.Delete(base));
  auto gone = again.Load(base);
  ASSERT_TRUE(gone) << gone.error().Message();
  EXPECT_FALSE(*gone);
  EXPECT_TRUE(again.Delete(base));  // not found is fine
}

}  // namespace
}  // namespace kestrova::auth
