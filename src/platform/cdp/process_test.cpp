#include "platform/cdp/process.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

namespace kestrova::cdp {
namespace {

using Clock = std::chrono::steady_clock;

// Starts a process that leads a group of its own and runs `body` there.
pid_t StartGroup(void (*body)()) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    body();
    ::_exit(0);
  }
  if (pid > 0) ::setpgid(pid, pid);  // either side may get there first
  return pid;
}

// The live member moves on and on: each process forks its successor, then
// ends, so the group's members keep changing pids while it is watched.
void ForkSuccessors() {
  for (;;) {
    ::usleep(2000);
    pid_t next = ::fork();
    if (next != 0) ::_exit(0);
  }
}

// The first thread ends and another thread keeps the process going, forking
// short-lived children into the group.
void* ForkChildren(void*) {
  for (;;) {
    ::usleep(2000);
    pid_t c = ::fork();
    if (c == 0) ::_exit(0);
    if (c > 0) ::waitpid(c, nullptr, 0);
  }
  return nullptr;
}

void FirstThreadEnds() {
  pthread_t t;
  if (::pthread_create(&t, nullptr, ForkChildren, nullptr) != 0) ::_exit(1);
  // Ends this thread alone, without unwinding into the test's frames.
  ::syscall(SYS_exit, 0);
}

// How many of the answers given during `d` were `want`'s opposite.
int WrongAnswers(pid_t pgid, bool want, std::chrono::milliseconds d) {
  int wrong = 0;
  for (auto end = Clock::now() + d; Clock::now() < end;) {
    if (ProcessGroupAlive(pgid) != want) ++wrong;
  }
  return wrong;
}

bool WaitGone(pid_t pgid) {
  for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
    if (!ProcessGroupAlive(pgid)) return true;
    ::usleep(5000);
  }
  return false;
}

TEST(ProcessGroupAliveTest, AnswerStaysTrueWhileMembersForkAndGoneStaysGone) {
  struct Case {
    const char* name;
    void (*body)();
  };
  const Case cases[] = {
      {"members fork their successors and end", ForkSuccessors},
      {"the first thread ended, another forks", FirstThreadEnds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t pgid = StartGroup(c.body);
    ASSERT_GT(pgid, 0);
    ::usleep(20000);
    EXPECT_EQ(WrongAnswers(pgid, true, std::chrono::milliseconds(600)), 0);

    ::kill(-pgid, SIGKILL);
    // The leader stays a zombie until collected below: the group's id is
    // still held, and only its dead remain.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pgid), &info, WEXITED | WNOWAIT), 0);
    ASSERT_TRUE(WaitGone(pgid));
    EXPECT_EQ(WrongAnswers(pgid, false, std::chrono::milliseconds(200)), 0);

    ASSERT_EQ(::waitpid(pgid, nullptr, 0), pgid);
    EXPECT_EQ(WrongAnswers(pgid, false, std::chrono::milliseconds(100)), 0);
  }
}

TEST(ProcessGroupAliveTest, ZombieLeaderWithARunningMemberIsAlive) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pgid = ::fork();
  if (pgid == 0) {
    ::setpgid(0, 0);
    if (::fork() == 0) {
      ::close(ready[1]);
      char b;
      (void)!::read(ready[0], &b, 1);  // until the test closes its end
      ::_exit(0);
    }
    ::_exit(0);
  }
  ASSERT_GT(pgid, 0);
  ::setpgid(pgid, pgid);
  ::close(ready[0]);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pgid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(ProcessGroupAlive(pgid));
  ::close(ready[1]);
  EXPECT_TRUE(WaitGone(pgid));
  ASSERT_EQ(::waitpid(pgid, nullptr, 0), pgid);
  EXPECT_FALSE(ProcessGroupAlive(pgid));
  EXPECT_FALSE(ProcessGroupAlive(0));
}

}  // namespace
}  // namespace kestrova::cdp
