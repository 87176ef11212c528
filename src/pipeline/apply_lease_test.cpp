// The "apply" lease against a second real process on the same database
// file, and the renewer that keeps it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <deque>

#include "pipeline/apply_test_support.h"
#include "platform/testproc/child.h"
#include "procutil/procutil.h"

namespace kestrova::pipeline {
namespace {

using testing::ApplyHarness;

std::string nowText(base::Duration offset = {}) {
  return base::FormatRFC3339Nano(base::SystemClock().Now().Add(offset));
}

// The second process: takes the lease for another owner and reports it.
struct leaseChild {
  testproc::Child c;
  leaseChild(const std::string& dir, const char* mode, std::string at)
      : c(KESTROVA_STORE_TESTCHILD, {mode, dir, "apply", "other:1", "120000", std::move(at)}) {
    EXPECT_EQ(c.ReadLine(), "ready");
    EXPECT_EQ(c.ReadLine(), "acquired");
  }
};

TEST(ApplyLease, HeldByAnotherRunningProcess) {
  ApplyHarness a;
  a.job("greenhouse:acme:1");
  leaseChild other(a.h.ts.dir.path(), "keep", nowText());
  auto r = a.s->ApplyJobs(base::Background(), {"greenhouse:acme:1"}, "dry_run");
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrApplyInProgress));
  EXPECT_EQ(r.error().Message(),
            base::Sprintf("pipeline: an apply batch is already in progress in another Kestrova "
                          "process (pid %d)",
                          static_cast<int64_t>(other.c.pid())));
  EXPECT_TRUE(a.applier.seen().empty());
  // The batch lock was given back, and the other process's lease stays.
  EXPECT_TRUE(a.leaseStored());
  other.c.Send("done");
  EXPECT_EQ(other.c.Wait(), 0);
}

TEST(ApplyLease, LeftByAProcessThatEndedIsTakenOver) {
  ApplyHarness a;
  a.job("greenhouse:acme:1");
  {
    leaseChild gone(a.h.ts.dir.path(), "lease", nowText());
    EXPECT_EQ(gone.c.Wait(), 0);
  }
  auto r = a.s->ApplyJobs(base::Background(), {"greenhouse:acme:1"}, "dry_run");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ((*r)[0].Error, "");
  EXPECT_FALSE(a.leaseStored());
}

// A copy in a container or sandbox of its own: alive, though its process
// id means nothing here (it is set high enough to be free in this
// namespace; the shell, first in it, starts the holder as its child). Its lease and its "applying" jobs are left alone, both by an
// apply batch and by the start-up recovery of another copy.
TEST(ApplyLease, HolderInAnotherPidNamespaceKeepsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "a new pid namespace needs root";
  ApplyHarness a;
  a.job("greenhouse:acme:1");
  a.job("greenhouse:acme:2", store::StatusApplying);
  constexpr int64_t kInside = 40001;
  ASSERT_FALSE(procutil::Alive(kInside)) << "pick another id for the test";
  const std::string script = base::Sprintf(
      "echo %d > /proc/sys/kernel/ns_last_pid || exit 1; "
      "\"$0\" keep \"$1\" apply other:5 120000 \"$2\"; exit $?",
      kInside - 1);
  testproc::Child other("/usr/bin/unshare",
                        {"--pid", "--fork", "--mount-proc", "--kill-child", "/bin/sh", "-c", script,
                         KESTROVA_STORE_TESTCHILD, a.h.ts.dir.path(), nowText()});
  ASSERT_EQ(other.ReadLine(), "ready");
  ASSERT_EQ(other.ReadLine(), "acquired");
  auto held = store::LeaseHeldByOther(a.st(), store::kApplyLease, "me", base::SystemClock().Now());
  ASSERT_TRUE(held);
  ASSERT_EQ(held->PID, kInside);
  EXPECT_NE(held->Holder.PidNS, procutil::Self().PidNS);

  auto r = a.s->ApplyJobs(base::Background(), {"greenhouse:acme:1"}, "dry_run");
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrApplyInProgress));
  EXPECT_TRUE(a.applier.seen().empty());

  auto restarted = a.h.make(a.h.options());
  EXPECT_EQ(store::testing::MustJob(a.st(), "greenhouse:acme:2").Status, store::StatusApplying);
  EXPECT_TRUE(a.leaseStored());
  other.Send("done");
  EXPECT_EQ(other.Wait(), 0);
}

TEST(ApplyLease, ExpiredRowIsTakenWithoutAnyCheck) {
  ApplyHarness a;
  a.job("greenhouse:acme:1");
  // A live process (this test's parent) whose lease ran out long ago.
  ASSERT_TRUE(store::AcquireLease(a.st(), store::kApplyLease, "other:2",
                                  static_cast<int64_t>(::getppid()), kLeaseTTL,
                                  base::SystemClock().Now().Add(-10 * base::Minute))
                  .has_value());
  auto r = a.s->ApplyJobs(base::Background(), {"greenhouse:acme:1"}, "dry_run");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ((*r)[0].Error, "");
}

TEST(ApplyLease, OwnProcessIdIsNeverDropped) {
  ApplyHarness a;
  ASSERT_TRUE(store::AcquireLease(a.st(), store::kApplyLease, "other:3",
                                  static_cast<int64_t>(::getpid()), kLeaseTTL,
                                  base::SystemClock().Now())
                  .has_value());
  auto r = a.s->ApplyJobs(base::Background(), {}, "dry_run");
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrApplyInProgress));
}

// ---- the renewer ----

// A renew function that answers from a script, one result per tick, and
// counts its calls.
struct script {
  std::mutex mu;
  std::deque<base::Status> results;
  int calls = 0;
  std::function<base::Status()> fn() {
    return [this]() -> base::Status {
      std::lock_guard lock(mu);
      ++calls;
      if (results.empty()) return base::Ok();
      base::Status r = results.front();
      results.pop_front();
      return r;
    };
  }
};

TEST(ApplyLease, RenewerGraceAndLoss) {
  const base::Error flaky = base::Error::New("database is locked");
  const base::Status fail = base::Fail(flaky);
  const base::Status held = base::Fail(store::ErrLeaseHeld);
  struct Case {
    const char* name;
    std::vector<base::Status> ticks;
    int lostAfter;  // ticks until lost; 0: never
  };
  const Case cases[] = {
      {"60 s of failures, then a renewal", {fail, fail, base::Ok(), fail, fail, base::Ok()}, 0},
      {"90 s of failures", {fail, fail, fail}, 3},
      {"held by another owner", {base::Ok(), held}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock(testing::kT0);
    script s;
    s.results.assign(c.ticks.begin(), c.ticks.end());
    std::atomic<bool> lost = false;
    auto stop = keepLease(s.fn(), kLeaseRenew, kLeaseTTL, [&] { lost = true; }, clock);
    int lostAt = 0;
    for (int i = 1; i <= static_cast<int>(c.ticks.size()); ++i) {
      ASSERT_TRUE(clock.AwaitWaiting(1));
      clock.Advance(kLeaseRenew);
      // The tick is handled once the next one is armed or the renewer gave up.
      for (int spin = 0; spin < 2000; ++spin) {
        if (lost.load() || clock.Waiting() == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (lost.load()) {
        lostAt = i;
        break;
      }
    }
    EXPECT_EQ(lostAt, c.lostAfter);
    stop();
    stop();  // a second stop does nothing more
    EXPECT_EQ(clock.Waiting(), 0u);
  }
}

TEST(ApplyLease, LostLeaseCancelsTheBatch) {
  // Another owner takes the row while the batch runs: the next renewal
  // finds it held and the batch ends as cancelled at once.
  ApplyHarness a;
  a.job("greenhouse:acme:1");
  a.job("greenhouse:acme:2");
  a.applier.per_job["greenhouse:acme:1"] = [&](const base::Context& ctx, const jobs::Job&,
                                               const ApplicantFiles&, std::string_view) {
    EXPECT_TRUE(store::DropLeaseOf(a.st(), store::kApplyLease, procutil::Self()).has_value());
    EXPECT_TRUE(store::AcquireLease(a.st(), store::kApplyLease, "other:4", 1, kLeaseTTL,
                                    base::SystemClock().Now())
                    .has_value());
    EXPECT_TRUE(a.h.clock.AwaitWaiting(1));
    a.h.clock.Advance(kLeaseRenew);
    for (int i = 0; i < 5000 && !ctx.Done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ApplyAttempt at;
    if (ctx.Done()) at.err = ctx.Err().error();
    return at;
  };
  auto r = a.s->ApplyJobs(base::Background(), {"greenhouse:acme:1", "greenhouse:acme:2"},
                          "dry_run");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ((*r)[0].Error, "cancelled");
  EXPECT_EQ((*r)[1].Error, "cancelled");
  EXPECT_EQ((*r)[1].ID, 0);
  // Release deletes only its own row: the other owner's lease stays.
  auto still = store::LeaseHeldByOther(a.st(), store::kApplyLease, "me", base::SystemClock().Now());
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->Held);
}

}  // namespace
}  // namespace kestrova::pipeline
