#include "update/updater/handover.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/hash.h"
#include "platform/testproc/child.h"

namespace kestrova::update {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

Asset assetOf(std::string_view name, std::string_view content) {
  return Asset{.OS = "windows",
               .Arch = "amd64",
               .Kind = "nsis",
               .Name = std::string(name),
               .URL = "https://updates.example/" + std::string(name),
               .SHA256 = base::Sha256Hex(content),
               .Size = static_cast<int64_t>(content.size())};
}

// Replaces the installer runner for one test.
struct installerRecorder {
  std::vector<std::pair<std::string, std::string>> runs;
  std::string content;  // of the file at the moment it ran
  mode_t mode = 0;
  installerRecorder() {
    runInstallerFn = [this](const std::string& path, const std::string& program) -> base::Status {
      runs.emplace_back(path, program);
      content = base::ReadFile(path).value_or("");
      struct stat st {};
      ::stat(path.c_str(), &st);
      mode = st.st_mode & 07777;
      return base::Ok();
    };
  }
  ~installerRecorder() { runInstallerFn = RunInstaller; }
};

class Handover : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = base::TempDir::Make("handover");
    ASSERT_TRUE(d);
    dir_.emplace(std::move(*d));
    staged_ = dir_->Join("Kestrova-Setup.exe");
    ASSERT_TRUE(base::WriteFileAtomic(staged_, kInstaller));
  }
  static constexpr std::string_view kInstaller = "MZ installer bytes";
  std::optional<base::TempDir> dir_;
  std::string staged_;
};

TEST_F(Handover, RunsACheckedCopyInAFreshRunFolderAfterClearingOldOnes) {
  ASSERT_TRUE(base::MkdirAll(dir_->Join("run-old1/nested")));
  ASSERT_TRUE(base::WriteFileAtomic(dir_->Join("run-old1/nested/x"), "x"));
  ASSERT_TRUE(base::MkdirAll(dir_->Join("run-old2")));
  ASSERT_TRUE(base::WriteFileAtomic(dir_->Join("run-file"), "a plain file is kept"));
  installerRecorder rec;

  ASSERT_TRUE(launchInstaller(staged_, "/opt/kestrova/kestrova.exe", assetOf("Kestrova-Setup.exe", kInstaller)));

  ASSERT_EQ(rec.runs.size(), 1u);
  const auto& [path, program] = rec.runs[0];
  EXPECT_EQ(program, "/opt/kestrova/kestrova.exe");
  EXPECT_EQ(rec.content, kInstaller);
  EXPECT_EQ(rec.mode, 0700u);
  // The copy, not the staged file, under the asset's name in a new folder.
  ASSERT_TRUE(path.starts_with(dir_->path() + "/run-"));
  EXPECT_TRUE(path.ends_with("/Kestrova-Setup.exe"));
  std::vector<std::string> left = entries(dir_->path());
  std::string run = path.substr(dir_->path().size() + 1);
  run = run.substr(0, run.find('/'));
  std::vector<std::string> want{"Kestrova-Setup.exe", "run-file", run};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
}

TEST_F(Handover, AStagedInstallerChangedSinceItsDownloadIsRemovedNotRun) {
  Asset a = assetOf("Kestrova-Setup.exe", kInstaller);
  ASSERT_TRUE(base::WriteFileAtomic(staged_, "MZ something else!"));
  installerRecorder rec;
  base::Status s = launchInstaller(staged_, "", a);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().Message().starts_with("not running the staged installer: ")) << s.error().Message();
  EXPECT_TRUE(rec.runs.empty());
  EXPECT_TRUE(entries(dir_->path()).empty()) << "staged file and run folder both gone";
}

TEST_F(Handover, OnThisSystemTheInstallerRefusesAndItsRunFolderGoes) {
  base::Status s = launchInstaller(staged_, "", assetOf("Kestrova-Setup.exe", kInstaller));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "installers only run on Windows");
  EXPECT_EQ(entries(dir_->path()), std::vector<std::string>{"Kestrova-Setup.exe"});
}

TEST_F(Handover, CopyFileNeverOverwrites) {
  std::string dst = dir_->Join("copy");
  ASSERT_TRUE(base::WriteFileAtomic(dst, "mine"));
  EXPECT_FALSE(copyFile(staged_, dst));
  EXPECT_EQ(base::ReadFile(dst).value_or(""), "mine");
  EXPECT_FALSE(copyFile(dir_->Join("missing"), dir_->Join("copy2")));
  EXPECT_FALSE(base::Exists(dir_->Join("copy2")));
}

TEST(InstallScript, AddressFromTheManifestHost) {
  struct row {
    std::string manifest, want, err;
  };
  for (const row& r : std::vector<row>{
           {"https://updates.example.com/downloads/latest.json?x=1#f", "https://updates.example.com/install.sh", ""},
           {"https://updates.example.com:8443/latest.json", "https://updates.example.com:8443/install.sh", ""},
           {"https://upd'ates.example.com/latest.json", "", "the update host contains invalid characters"},
           {"https://upd\"ates.example.com/latest.json", "", "the update host contains invalid characters"},
           {"http://updates.example.com/latest.json", "", "only https URLs are allowed, not \"http://updates.example.com\""},
       }) {
    base::Result<std::string> got = InstallScriptURL(r.manifest);
    if (r.err.empty()) {
      ASSERT_TRUE(got) << r.manifest << ": " << got.error().Message();
      EXPECT_EQ(*got, r.want);
    } else {
      ASSERT_FALSE(got) << r.manifest;
      EXPECT_EQ(got.error().Message(), r.err) << r.manifest;
    }
  }
  // A blank in the host never makes an address, whichever check sees it.
  EXPECT_FALSE(InstallScriptURL("https://upd ates.example.com/latest.json"));
}

TEST(InstallScript, TerminalUpdatesAreRefusedHere) {
  base::Status s = LaunchTerminalUpdate("https://updates.example.com/install.sh", ::getpid(), "Update failed.");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "terminal updates are only supported on macOS");
}

// What the process set or changed while it ran is not passed on: the
// relaunched program gets the environment this one was started with.
TEST(RelaunchEnv, TheStartEnvironmentThenTheWaitVariableLast) {
  const char* path = std::getenv("PATH");
  ASSERT_NE(path, nullptr);
  const std::string start_path = path;
  ::setenv("PATH", "/changed/while/running", 1);
  ::setenv("KESTROVA_RELAUNCH_MARK", "m1", 1);
  std::vector<std::string> env = relaunchEnv();
  ::setenv("PATH", start_path.c_str(), 1);
  ::unsetenv("KESTROVA_RELAUNCH_MARK");
  ASSERT_FALSE(env.empty());
  EXPECT_EQ(env.back(), "ZENTAVORI_UPDATE_WAIT_PID=" + std::to_string(::getpid()));
  EXPECT_NE(std::find(env.begin(), env.end(), "PATH=" + start_path), env.end());
  for (const std::string& e : env) {
    EXPECT_FALSE(e.starts_with("KESTROVA_RELAUNCH_MARK=")) << e;
    EXPECT_NE(e, "PATH=/changed/while/running");
  }
}

// A child that sleeps until killed.
pid_t sleeper() {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::pause();
    ::_exit(0);
  }
  return pid;
}

TEST(WaitForPrevious, NoWaitWithoutAUsableOtherProcess) {
  for (std::string v : {std::to_string(::getpid()), std::string("12ab"), std::string(" 7"), std::string("")}) {
    ::setenv("ZENTAVORI_UPDATE_WAIT_PID", v.c_str(), 1);
    auto start = steady_clock::now();
    waitForPrevious(10 * base::Second);
    EXPECT_LT(steady_clock::now() - start, milliseconds(2000)) << "value " << v;
    if (!v.empty()) {
      EXPECT_EQ(std::getenv("ZENTAVORI_UPDATE_WAIT_PID"), nullptr) << "value " << v;
    }
  }
  ::unsetenv("ZENTAVORI_UPDATE_WAIT_PID");
  waitForPrevious(10 * base::Second);  // unset: returns at once
}

TEST(WaitForPrevious, WaitsForTheProcessButNotPastTheLimit) {
  pid_t pid = sleeper();
  ASSERT_GT(pid, 0);
  ::setenv("ZENTAVORI_UPDATE_WAIT_PID", std::to_string(pid).c_str(), 1);
  auto start = steady_clock::now();
  waitForPrevious(400 * base::Millisecond);
  EXPECT_GE(steady_clock::now() - start, milliseconds(400)) << "the process still ran";
  EXPECT_EQ(std::getenv("ZENTAVORI_UPDATE_WAIT_PID"), nullptr);

  ::setenv("ZENTAVORI_UPDATE_WAIT_PID", std::to_string(pid).c_str(), 1);
  std::thread ender([pid] {
    std::this_thread::sleep_for(milliseconds(200));
    ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
  });
  start = steady_clock::now();
  waitForPrevious(20 * base::Second);
  EXPECT_LT(steady_clock::now() - start, milliseconds(10000)) << "it ended well before the limit";
  ender.join();
}

// The whole hand-over with real processes: a program relaunches itself; the
// new process starts in a session of its own with the environment the old
// one was started with (not what the old one set while it ran, nor the wait
// variable of its own start) plus the wait variable, waits until the old one
// has ended, and no longer has the variable afterwards.
TEST(Relaunch, TheNewProcessWaitsForTheOldOne) {
  auto d = base::TempDir::Make("relaunch");
  ASSERT_TRUE(d);
  std::string out = d->Join("out");
  ::setenv("KESTROVA_UPDATER_TESTCHILD_OUT", out.c_str(), 1);
  ::setenv("KESTROVA_RELAUNCH_MARK", "m2", 1);
  ::setenv("ZENTAVORI_UPDATE_WAIT_PID", "none", 1);  // as if an update started it too
  testproc::Child old(KESTROVA_UPDATER_TESTCHILD, {"relaunch", KESTROVA_UPDATER_TESTCHILD});
  ::unsetenv("KESTROVA_UPDATER_TESTCHILD_OUT");
  ::unsetenv("KESTROVA_RELAUNCH_MARK");
  ::unsetenv("ZENTAVORI_UPDATE_WAIT_PID");
  ASSERT_EQ(old.ReadLine(), "ready");
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_FALSE(base::Exists(out)) << "the new process went on while the old one ran";
  old.Send("exit");
  EXPECT_EQ(old.Wait(), 0);  // reaped: now it no longer exists

  std::string text;
  for (int i = 0; i < 200 && text.empty(); ++i) {
    std::this_thread::sleep_for(milliseconds(50));
    text = base::ReadFile(out).value_or("");
  }
  ASSERT_FALSE(text.empty()) << "the relaunched process never finished";
  std::vector<std::string> env;
  std::string after, session;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.starts_with("env ")) env.push_back(line.substr(4));
    if (line.starts_with("after ")) after = line.substr(6);
    if (line.starts_with("session ")) session = line.substr(8);
  }
  ASSERT_FALSE(env.empty());
  EXPECT_EQ(env.back(), "ZENTAVORI_UPDATE_WAIT_PID=" + std::to_string(old.pid()));
  EXPECT_NE(std::find(env.begin(), env.end(), "KESTROVA_RELAUNCH_MARK=m2"), env.end());
  EXPECT_EQ(std::count_if(env.begin(), env.end(),
                          [](const std::string& e) { return e.starts_with("KESTROVA_RELAUNCH_MARK="); }),
            1);
  EXPECT_EQ(std::count_if(env.begin(), env.end(),
                          [](const std::string& e) { return e.starts_with("ZENTAVORI_UPDATE_WAIT_PID="); }),
            1);
  EXPECT_EQ(std::find_if(env.begin(), env.end(),
                         [](const std::string& e) { return e.starts_with("KESTROVA_SET_WHILE_RUNNING="); }),
            env.end());
  EXPECT_EQ(after, "<unset>");
  // "session S pid P": a session of its own means S == P.
  size_t sp = session.find(" pid ");
  ASSERT_NE(sp, std::string::npos);
  EXPECT_EQ(session.substr(0, sp), session.substr(sp + 5));
}

TEST(Relaunch, AProgramThatCannotStartIsAnError) {
  EXPECT_FALSE(Relaunch("/nonexistent/kestrova"));
}

}  // namespace
}  // namespace kestrova::update
