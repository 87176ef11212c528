#include "procutil/procutil.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kestrova::procutil {
namespace {

// A child that sleeps until killed.
pid_t Sleeper() {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::pause();
    ::_exit(0);
  }
  return pid;
}

TEST(Alive, NonPositiveIdsAreNot) {
  EXPECT_FALSE(Alive(0));
  EXPECT_FALSE(Alive(-1));
  EXPECT_FALSE(Alive(int64_t{1} << 40));
}

TEST(Alive, OwnAndOtherUsersProcesses) {
  EXPECT_TRUE(Alive(::getpid()));
  // Process 1 belongs to root: the answer "not permitted" still means alive.
  EXPECT_TRUE(Alive(1));
}

TEST(Alive, EndedAndReapedChildIsNot) {
  pid_t pid = Sleeper();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(Alive(pid));
  ::kill(pid, SIGKILL);
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  EXPECT_FALSE(Alive(pid));
}

TEST(WaitExit, NotAliveReturnsAtOnce) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitExit(0, 5 * base::Second));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(WaitExit, TimesOutOnALiveProcess) {
  pid_t pid = Sleeper();
  ASSERT_GT(pid, 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitExit(pid, 300 * base::Millisecond));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(300));
  ::kill(pid, SIGKILL);
  int st = 0;
  ::waitpid(pid, &st, 0);
}

TEST(WaitExit, SeesTheProcessEnd) {
  pid_t pid = Sleeper();
  ASSERT_GT(pid, 0);
  // Reap it from another thread shortly, as its parent would.
  std::thread reaper([pid] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
  });
  EXPECT_TRUE(WaitExit(pid, 10 * base::Second));
  reaper.join();
}

}  // namespace
}  // namespace kestrova::procutil
