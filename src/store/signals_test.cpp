/*
 * Runs the signal functions against a real store holding the jobs a, b and c, with times passed in
 * explicitly so that no result depends on the wall clock. The fixture's helpers record signals and
 * answers and fetch the pending jobs; the tests then check the returned lists or read the tables
 * directly. Most cases sit on a boundary: equal times, the edge of the window, or a snooze ending
 * now.
 */
#include "store/signals.h"

#include <gtest/gtest.h>

#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

// "now" of these tests: a day after kT0, at noon.
const base::Time kSignalNow = base::Date(2024, 5, 2, 12, 0, 0, 0, base::Location::UTC());

// A time on the same day as kSignalNow, so Clock(12) equals it and Clock(13) lies in its future.
base::Time Clock(int hour, int minute = 0) {
  return base::Date(2024, 5, 2, hour, minute, 0, 0, base::Location::UTC());
}

// The jobs are inserted before each test because the database refuses signals and answers for
// unknown ones.
struct SignalsTest : ::testing::Test {
  ClockStore cs;
  void SetUp() override { MustUpsert(cs.s(), {Posting("a"), Posting("b"), Posting("c")}); }
  // A failed ASSERT in a void helper leaves only the helper; the test body goes on.
  void Signal(std::string_view job, base::Time at, std::string_view kind = SignalOpenSite) {
    auto r = AddApplySignal(cs.s(), job, kind, at);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
  }
  void Confirm(std::string_view job, std::string_view state, base::Time snooze, base::Time at) {
    auto r = SetConfirmation(cs.s(), job, state, snooze, at);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
  }
  std::vector<Confirmation> Pending(base::Time now = kSignalNow) {
    auto r = PendingConfirmations(cs.s(), now);
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    return r.value_or(std::vector<Confirmation>{});
  }
  // Joins the ids in result order, so one string comparison checks both which jobs are pending and
  // how they are sorted.
  std::string PendingIDs(base::Time now = kSignalNow) {
    std::string out;
    for (const Confirmation& c : Pending(now)) out += (out.empty() ? "" : ",") + c.JobID;
    return out;
  }
};

// The kind is one letter longer than a real one, which shows that the match is on the whole text.
TEST_F(SignalsTest, UnknownKindWritesNothing) {
  auto r = AddApplySignal(cs.s(), "a", "open_sites", kSignalNow);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "store: unknown apply signal \"open_sites\"");
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM apply_signals"), "0");
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM job_vivizev"), "0");
}

// The kind is valid here, so the refusal comes from the database, and neither table may keep a
// row.
TEST_F(SignalsTest, UnknownJobLeavesNothing) {
  EXPECT_FALSE(AddApplySignal(cs.s(), "nope", SignalCopyAnswers, kSignalNow).has_value());
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM apply_signals"), "0");
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM job_vivizev"), "0");
}

TEST_F(SignalsTest, EveryKindIsAcceptedAndBoardsTheJobOnce) {
  Signal("a", Clock(9), SignalOpenSite);
  Signal("a", Clock(10), SignalCopyAnswers);
  Signal("a", Clock(11), SignalCopyLetter);
  Signal("a", Clock(11, 30), SignalOpenResume);
  Signal("a", Clock(11, 45), SignalOpenLetter);
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM apply_signals WHERE job_id = 'a'"), "5");
  // The first signal's time stays the board time.
  EXPECT_EQ(One(cs.s(), "SELECT vivizev_at || '|' || saved_at FROM job_vivizev WHERE job_id = 'a'"),
            ts(Clock(9)) + "|");

  // A job already on the board keeps its entry as it was.
  MustExec(cs.s(), "INSERT INTO job_vivizev (job_id, vivizev_at, saved_at) VALUES ('b', ?, ?)",
           {ts(kT0), ts(kT0)});
  Signal("b", Clock(10));
  EXPECT_EQ(One(cs.s(), "SELECT vivizev_at || '|' || saved_at FROM job_vivizev WHERE job_id = 'b'"),
            ts(kT0) + "|" + ts(kT0));
}

// Seven signals run from 4:00 to 10:00. The list keeps 10:00 down to 6:00, while FirstAt still
// reaches back to 4:00, which is not listed.
TEST_F(SignalsTest, FiveNewestListedAndFirstAtIsTheOldest) {
  const std::string_view kinds[] = {SignalOpenSite,   SignalCopyAnswers, SignalCopyLetter,
                                    SignalOpenResume, SignalOpenLetter,  SignalOpenSite,
                                    SignalCopyAnswers};
  for (int i = 0; i < 7; ++i) Signal("a", Clock(4 + i), kinds[i]);
  std::vector<Confirmation> got = Pending();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].JobID, "a");
  ASSERT_EQ(got[0].Signals.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(got[0].Signals[i].At.Equal(Clock(10 - i))) << i;
    EXPECT_EQ(got[0].Signals[i].Kind, kinds[6 - i]) << i;
  }
  EXPECT_TRUE(got[0].FirstAt.Equal(Clock(4)));
}

// Only the newest signal ranks a job: a has 8:00 and 10:00 and so comes before b at 9:00.
TEST_F(SignalsTest, JobsAreOrderedByTheirNewestSignal) {
  Signal("a", Clock(8));
  Signal("b", Clock(9));
  Signal("c", Clock(7));
  Signal("a", Clock(10));
  EXPECT_EQ(PendingIDs(), "a,b,c");
  // Two signals at the same time: the one recorded later is newer.
  Signal("c", Clock(10));
  EXPECT_EQ(PendingIDs(), "c,a,b");
}

// For a, dismissed at 12:00, the 13:00 signal reopens the question and becomes FirstAt, while the
// 11:00 one is merely listed. For b, a signal at the very moment of the dismissal counts as
// answered.
TEST_F(SignalsTest, ADismissalHidesSignalsUpToIt) {
  Signal("a", Clock(11));
  Signal("a", Clock(13));
  Confirm("a", ConfirmationDismissed, base::Time{}, Clock(12));
  std::vector<Confirmation> got = Pending(Clock(14));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].FirstAt.Equal(Clock(13)));
  ASSERT_EQ(got[0].Signals.size(), 2u);
  EXPECT_TRUE(got[0].Signals[1].At.Equal(Clock(11)));

  Signal("b", Clock(11));
  Signal("b", Clock(12));
  Confirm("b", ConfirmationDismissed, base::Time{}, Clock(12));
  Signal("c", Clock(11));
  Confirm("c", ConfirmationDismissed, base::Time{}, Clock(12));
  EXPECT_EQ(PendingIDs(Clock(14)), "a");
}

// At noon a is still snoozed until 13:00, b's snooze ended at 11:00 and c's ends that instant. All
// three signals share one time, so the later recorded job comes first.
TEST_F(SignalsTest, SnoozeHidesUntilItEnds) {
  Signal("a", Clock(10));
  Signal("b", Clock(10));
  Signal("c", Clock(10));
  Confirm("a", ConfirmationSnoozed, kSignalNow.Add(base::Hour), Clock(11));
  Confirm("b", ConfirmationSnoozed, kSignalNow.Add(-base::Hour), Clock(9));
  Confirm("c", ConfirmationSnoozed, kSignalNow, Clock(9));  // ends exactly now: asked again
  EXPECT_EQ(PendingIDs(), "c,b");
  EXPECT_EQ(PendingIDs(kSignalNow.Add(2 * base::Hour)), "c,b,a");
}

// At first a is left out by age, eight days against seven. Then c drops out through its
// applications row alone and b through its status alone, so each condition is seen working
// separately.
TEST_F(SignalsTest, OnlyRecentSignalsOfJobsNotYetAppliedCount) {
  Signal("a", kSignalNow.Add(-8 * 24 * base::Hour));
  Signal("b", kSignalNow.Add(-kSignalWindow));  // exactly at the window's start
  Signal("c", Clock(10));
  EXPECT_EQ(PendingIDs(), "c,b");

  MustExec(cs.s(),
           "INSERT INTO applications (job_id, company, title, url, applied_at, status, notes, "
           "updated_at) VALUES ('c', 'Acme', 'Engineer', '', ?, 'applied', '', ?)",
           {ts(kT0), ts(kT0)});
  MustExec(cs.s(), "UPDATE jobs SET status = 'applying' WHERE id = 'b'");
  EXPECT_EQ(PendingIDs(), "");
  MustExec(cs.s(), "UPDATE jobs SET status = 'applied' WHERE id = 'b'");
  EXPECT_EQ(PendingIDs(), "");
  // A status other than the two excluded ones brings b back, since its signal is still in the
  // window.
  MustExec(cs.s(), "UPDATE jobs SET status = 'failed' WHERE id = 'b'");
  EXPECT_EQ(PendingIDs(), "b");
}

TEST_F(SignalsTest, ConfirmationsAreReplacedAndCleared) {
  Signal("a", Clock(10));
  Confirm("a", ConfirmationSnoozed, kSignalNow.Add(base::Hour), Clock(10, 30));
  EXPECT_EQ(One(cs.s(), "SELECT snooze_until FROM apply_confirmations WHERE job_id = 'a'"),
            ts(kSignalNow.Add(base::Hour)));
  // The second answer must overwrite the row: the count stays 1 and the snooze time becomes empty.
  Confirm("a", ConfirmationDismissed, base::Time{}, Clock(11));
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM apply_confirmations"), "1");
  EXPECT_EQ(One(cs.s(),
                "SELECT state || '|' || snooze_until || '|' || updated_at "
                "FROM apply_confirmations WHERE job_id = 'a'"),
            "dismissed||" + ts(Clock(11)));
  EXPECT_EQ(PendingIDs(), "");

  // Clearing makes the 10:00 signal count again; clearing a second time finds no row and still
  // succeeds.
  ASSERT_TRUE(ClearConfirmation(cs.s(), "a").has_value());
  EXPECT_EQ(PendingIDs(), "a");
  EXPECT_TRUE(ClearConfirmation(cs.s(), "a").has_value());
  EXPECT_FALSE(
      SetConfirmation(cs.s(), "nope", ConfirmationDismissed, base::Time{}, kSignalNow).has_value());
}

}  // namespace
}  // namespace kestrova::store
