/*
 * Runs the process checks against real processes: this one, process 1 and forked children that
 * sleep until killed. A child has to be both killed and reaped by its test, since one that is only
 * killed keeps its id and still counts as alive. Where there is a second way to ask, such as
 * getrlimit or the boot_id file, the answers are compared with it.
 */
#include "procutil/procutil.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/files.h"

#include <chrono>
#include <functional>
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
  // 2^40 does not fit a 32-bit pid_t. Cut down to one it would become 0, which kill(2) takes as
  // the caller's own group and would report as alive.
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
  // 50 ms is less than one poll of 100 ms, so the wait must return before its first sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(WaitExit, TimesOutOnALiveProcess) {
  pid_t pid = Sleeper();
  ASSERT_GT(pid, 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitExit(pid, 300 * base::Millisecond));
  auto took = std::chrono::steady_clock::now() - start;
  // Only the lower bound is checked: the deadline is looked at between sleeps of 100 ms, so the
  // return may come a poll late.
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

TEST(RaiseOpenFileLimit, SoftLimitReachesTheHardOne) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max < 128) GTEST_SKIP() << "hard limit too low to lower";
  rlimit low = saved;
  // Lowered first, so that there is a gap to close even where the soft limit already equals the
  // hard one.
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const uint64_t now = RaiseOpenFileLimit();
  rlimit seen{};
  ::getrlimit(RLIMIT_NOFILE, &seen);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(seen.rlim_cur, saved.rlim_max);
  EXPECT_EQ(now, static_cast<uint64_t>(saved.rlim_max));
}

TEST(Self, KnowsWhereItRuns) {
  const Identity me = Self();
  EXPECT_EQ(me.PID, ::getpid());
  auto boot = base::ReadFile("/proc/sys/kernel/random/boot_id");
  ASSERT_TRUE(boot.has_value());
  // Self drops the newline that ends the file, so it is put back for the comparison.
  EXPECT_EQ(me.Boot + "\n", *boot);
  EXPECT_EQ(me.PidNS.rfind("pid:[", 0), 0u) << me.PidNS;
  EXPECT_GT(me.Started, 0);
  EXPECT_EQ(StartedAt(me.PID), me.Started);
  EXPECT_EQ(StartedAt(0), 0);
}

// The command name is free text: a name with spaces and parentheses must
// not shift the fields after it.
TEST(StartedAt, CommandNameWithParenthesesAndSpaces) {
  char saved[32] = {};
  ASSERT_EQ(::prctl(PR_GET_NAME, saved), 0);
  const int64_t before = StartedAt(::getpid());
  // The stat line now holds "(a) S 1 2 3 (b)". Counted from the first ')' instead of the last,
  // five extra fields would come in and the real field 17 would be read as field 22.
  ASSERT_EQ(::prctl(PR_SET_NAME, "a) S 1 2 3 (b"), 0);
  const int64_t after = StartedAt(::getpid());
  ::prctl(PR_SET_NAME, saved);
  EXPECT_GT(before, 0);
  EXPECT_EQ(after, before);
}

TEST(Gone, OnlyWhenEveryFieldSaysSo) {
  pid_t live = Sleeper();
  ASSERT_GT(live, 0);
  pid_t dead = Sleeper();
  ASSERT_GT(dead, 0);
  ::kill(dead, SIGKILL);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  // The sleeper's start time, read while it runs.
  Identity running = Self();
  running.PID = live;
  running.Started = StartedAt(live);
  ASSERT_GT(running.Started, 0);
  Identity ended = Self();
  // Started stays that of the test process: Gone needs a known start time, but does not compare it
  // once no process has the id.
  ended.PID = dead;

  struct Case {
    const char* name;
    Identity who;
    std::function<void(Identity&)> change;
    bool gone;
  };
  // A row with a change alters one field of an identity whose plain answer is checked in the first
  // two rows, so a different answer comes from that field alone. Adding 1 to the start time plays
  // an id that was reused.
  const Case cases[] = {
      {"ended here", ended, {}, true},
      {"runs here", running, {}, false},
      {"its id now names a later process", running, [](Identity& id) { id.Started += 1; }, true},
      {"this process", Self(), {}, false},
      {"another boot", ended, [](Identity& id) { id.Boot = "0b7e1d3c-0000-4000-8000-000000000001"; },
       false},
      {"another namespace", ended, [](Identity& id) { id.PidNS = "pid:[1]"; }, false},
      {"boot unknown", ended, [](Identity& id) { id.Boot.clear(); }, false},
      {"namespace unknown", ended, [](Identity& id) { id.PidNS.clear(); }, false},
      {"start unknown", ended, [](Identity& id) { id.Started = 0; }, false},
      {"a bare id", Identity{.PID = dead}, {}, false},
      {"no id", Identity{}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Identity who = c.who;
    if (c.change) c.change(who);
    EXPECT_EQ(Gone(who), c.gone);
  }
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
}

}  // namespace
}  // namespace kestrova::procutil
