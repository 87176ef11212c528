// Two real processes on one data folder: the test child (store_testchild)
// opens the same database with its own Store, as a second running copy of
// the program would.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/testproc/child.h"
#include "store/applications.h"
#include "store/apply_runs.h"
#include "store/leases.h"
#include "store/test_support.h"

namespace kestrova::store {
namespace {

using testing::Column;
using testing::MustTempDir;
using testing::One;

// One running test child with pipes to its standard input and output.
class Child : public testproc::Child {
 public:
  explicit Child(std::vector<std::string> args)
      : testproc::Child(KESTROVA_STORE_TESTCHILD, std::move(args)) {}
};

// Runs a child to its end: its output lines and exit status.
struct Outcome {
  std::vector<std::string> lines;
  int status = -1;
};
// The "ready" line every child writes once its store is open is left out.
Outcome RunChild(std::vector<std::string> args) {
  Child c(std::move(args));
  Outcome o;
  while (auto line = c.ReadLine()) {
    if (*line != "ready") o.lines.push_back(*line);
  }
  o.status = c.Wait();
  return o;
}

const base::Time kRunNow = base::Date(2024, 5, 1, 10, 0, 0, 0, base::Location::UTC());

std::string Stamp(base::Time t) { return base::FormatRFC3339Nano(t); }

TEST(Processes, LeaseHeldByOneProcessRefusesTheOther) {
  base::TempDir dir = MustTempDir();
  const std::string d = dir.path();
  // Process A takes the lease for 120 s and ends; the lease stays stored.
  Outcome a = RunChild({"lease", d, "apply", "A:1", "120000", Stamp(kRunNow)});
  ASSERT_EQ(a.status, 0) << (a.lines.empty() ? "" : a.lines[0]);
  EXPECT_EQ(a.lines, (std::vector<std::string>{"acquired"}));

  // Process B, another owner, is refused while the lease lasts, at its
  // expiry included, and sees it held.
  const base::Time expiry = kRunNow.Add(120 * base::Second);
  for (base::Time t : {kRunNow.Add(base::Second), expiry}) {
    Outcome b = RunChild({"lease", d, "apply", "B:2", "120000", Stamp(t)});
    EXPECT_EQ(b.status, 3) << t;
    EXPECT_EQ(b.lines, (std::vector<std::string>{"held"})) << t;
  }
  Outcome seen = RunChild({"held", d, "apply", "B:2", Stamp(expiry)});
  ASSERT_EQ(seen.status, 0);
  ASSERT_EQ(seen.lines.size(), 1u);
  EXPECT_EQ(seen.lines[0].rfind("held ", 0), 0u) << seen.lines[0];
  EXPECT_NE(seen.lines[0], "held 0");  // A's process id is reported

  // A renews at will; then, once the expiry has passed, B takes over.
  Outcome renew = RunChild({"lease", d, "apply", "A:1", "1000", Stamp(kRunNow.Add(2 * base::Second))});
  EXPECT_EQ(renew.status, 0);
  const base::Time after = kRunNow.Add(3 * base::Second).Add(base::Nanosecond);
  Outcome take = RunChild({"lease", d, "apply", "B:2", "120000", Stamp(after)});
  EXPECT_EQ(take.status, 0);
  EXPECT_EQ(take.lines, (std::vector<std::string>{"acquired"}));
  Outcome a_again = RunChild({"lease", d, "apply", "A:1", "120000", Stamp(after)});
  EXPECT_EQ(a_again.status, 3);
}

TEST(Processes, WriterWaitsThroughTheOtherProcessTransaction) {
  base::TempDir dir = MustTempDir();
  const std::string d = dir.path();
  // Creates and migrates the file first, so the children below race only
  // for the transaction.
  ASSERT_EQ(RunChild({"write", d, "test.ready", "1"}).status, 0);

  Child holder({"hold", d});
  ASSERT_EQ(holder.ReadLine(), "ready");
  ASSERT_EQ(holder.ReadLine(), "locked");
  // Both a plain write and the lease statement wait for the lock rather
  // than fail, and succeed once it is released. Each reports "ready" just
  // before its write, so the pause below falls inside the wait.
  Child writer({"write", d, "test.key", "from writer"});
  Child leaser({"lease", d, "apply", "L:1", "120000", Stamp(kRunNow)});
  ASSERT_EQ(writer.ReadLine(), "ready");
  ASSERT_EQ(leaser.ReadLine(), "ready");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(writer.Running()) << "the writer did not wait for the open transaction";
  EXPECT_TRUE(leaser.Running()) << "the lease did not wait for the open transaction";
  holder.Send("commit");
  EXPECT_EQ(holder.ReadLine(), "committed");
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(writer.ReadLine(), "written");
  EXPECT_EQ(writer.Wait(), 0);
  EXPECT_EQ(leaser.ReadLine(), "acquired");
  EXPECT_EQ(leaser.Wait(), 0);

  auto s = Store::Open(d);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_EQ((*s)->Get("test.key").value(), "from writer");
  EXPECT_EQ((*s)->Get("test.holder").value(), std::to_string(holder.pid()));
  auto state = LeaseHeldByOther(**s, kApplyLease, "someone else", kRunNow).value();
  EXPECT_TRUE(state.Held);
  EXPECT_EQ(state.PID, leaser.pid());
}

// What a killed child reported committed, by kind.
struct Reported {
  std::set<int64_t> runs;
  std::set<std::string> apps;
  std::set<std::string> stages;
};

void Collect(const std::vector<std::string>& lines, Reported& r) {
  for (const std::string& line : lines) {
    if (line.rfind("run ", 0) == 0) {
      r.runs.insert(std::stoll(line.substr(4)));
    } else if (line.rfind("app ", 0) == 0) {
      r.apps.insert(line.substr(4));
    } else if (line.rfind("stage ", 0) == 0) {
      r.stages.insert(line.substr(6));
    } else {
      ADD_FAILURE() << "unexpected line from the child: " << line;
    }
  }
}

TEST(Processes, KilledWriterNeverCorruptsOrLosesCommittedWork) {
  base::TempDir dir = MustTempDir();
  const std::string d = dir.path();
  std::mt19937 rng(20240501);
  std::uniform_int_distribution<int> delay_ms(5, 60);
  Reported all;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    Child c({"loop", d, "k" + std::to_string(round)});
    // Let it get going (the first round also creates the file), then kill
    // it at a random moment, most likely inside a transaction.
    ASSERT_EQ(c.ReadLine(), "ready") << "round " << round;
    std::optional<std::string> first = c.ReadLine();
    ASSERT_TRUE(first.has_value()) << "round " << round << ": the child recorded nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    c.Kill();
    EXPECT_EQ(c.Wait(), -SIGKILL) << "round " << round << ": the child ended on its own";
    std::vector<std::string> lines = {*first};
    while (auto line = c.ReadLine(std::chrono::milliseconds(200))) lines.push_back(*line);
    Collect(lines, all);

    auto opened = Store::Open(d);
    ASSERT_TRUE(opened.has_value()) << "round " << round << ": " << opened.error().Message();
    Store& s = **opened;
    ASSERT_EQ(One(s, "PRAGMA integrity_check"), "ok") << "round " << round;
    ASSERT_EQ(One(s, "PRAGMA foreign_key_check"), "") << "round " << round;
    // Everything reported is there, whole.
    for (int64_t id : all.runs) {
      ASSERT_EQ(One(s, "SELECT COUNT(*) FROM apply_runs r JOIN apply_run_meta m ON "
                       "m.run_id = r.id WHERE r.id = ? AND r.clicked = 1",
                    {id}),
                "1")
          << "run " << id << " lost after round " << round;
    }
    for (const std::string& job : all.apps) {
      ASSERT_EQ(One(s, "SELECT COUNT(*) FROM applications a JOIN application_recorded r ON "
                       "r.job_id = a.job_id WHERE a.job_id = ?",
                    {job}),
                "1")
          << "application " << job << " lost after round " << round;
    }
    for (const std::string& job : all.stages) {
      ASSERT_EQ(One(s, "SELECT COUNT(*) FROM application_stages WHERE job_id = ? AND "
                       "status = 'replied'",
                    {job}),
                "1")
          << "stage of " << job << " lost after round " << round;
    }
    // And nothing is there half: no run without metadata, no application
    // without its recorded time, no status moved without its stage row.
    EXPECT_EQ(One(s, "SELECT COUNT(*) FROM apply_runs r WHERE NOT EXISTS "
                     "(SELECT 1 FROM apply_run_meta m WHERE m.run_id = r.id)"),
              "0");
    EXPECT_EQ(One(s, "SELECT COUNT(*) FROM applications a WHERE NOT EXISTS "
                     "(SELECT 1 FROM application_recorded r WHERE r.job_id = a.job_id)"),
              "0");
    EXPECT_EQ(One(s, "SELECT COUNT(*) FROM applications a WHERE a.status = 'replied' AND "
                     "NOT EXISTS (SELECT 1 FROM application_stages g WHERE g.job_id = a.job_id)"),
              "0");
    ASSERT_TRUE(s.Close().has_value());
  }
  // The loop really did work in every round.
  EXPECT_GE(all.runs.size(), static_cast<size_t>(kRounds));
}

}  // namespace
}  // namespace kestrova::store
