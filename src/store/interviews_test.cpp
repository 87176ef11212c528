/*
 * Runs the interview functions against a store seeded with three postings, two of which have an
 * application. Times are small offsets from one fixed start, so expected orders and limits can be
 * read off the numbers. Most checks go through the public functions, with raw SQL where the stored
 * text or the row count itself matters. The last test stands apart: it uses its own store and
 * covers the LinkedIn statistics snapshots.
 */
#include "store/interviews.h"

#include <gtest/gtest.h>

#include "store/applications.h"
#include "store/job_test_support.h"
#include "store/linkedin_stats.h"

namespace kestrova::store {
namespace {

using testing::AfterT0;
using testing::ClockStore;
using testing::kT0;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

// gtest builds a new fixture for each test, so saved rows and ids do not carry over. Job "c" has a
// posting but no application, which serves the refusal and the empty list.
class InterviewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MustUpsert(s(), {Posting("a"), Posting("b"), Posting("c")});
    for (auto [job, company] : {std::pair{"a", "Acme"}, {"b", "Birch"}}) {
      Application app;
      app.JobID = job;
      app.Company = company;
      app.Title = std::string("Engineer at ") + company;
      app.AppliedAt = kT0;
      app.UpdatedAt = kT0;
      app.Status = "interview";
      auto r = SaveApplication(s(), app);
      // A fatal failure in SetUp keeps gtest from running the test body on a half-seeded store.
      ASSERT_TRUE(r.has_value()) << r.error().Message();
    }
  }
  Store& s() { return cs.s(); }

  // Saves at kT0 and returns the stored row. It uses EXPECT because ASSERT needs a void function;
  // a failed save gives an Interview with ID 0.
  Interview Save(std::string_view job, std::optional<base::Time> at, std::string outcome = "",
                 std::string kind = "technical") {
    Interview iv;
    iv.JobID = job;
    iv.ScheduledAt = at;
    iv.Kind = std::move(kind);
    iv.Outcome = std::move(outcome);
    auto r = SaveInterview(s(), iv, kT0);
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    return r ? *r : Interview{};
  }
  // Keeps the order of the list, so one comparison checks both which rows came back and how they
  // were sorted. A failed query is recorded as a failure even where the expected list is empty.
  static std::vector<int64_t> Ids(const base::Result<std::vector<Interview>>& list) {
    EXPECT_TRUE(list.has_value()) << list.error().Message();
    std::vector<int64_t> out;
    if (list) {
      for (const Interview& iv : *list) out.push_back(iv.ID);
    }
    return out;
  }

  ClockStore cs;
};

TEST_F(InterviewsTest, SaveInsertsAndReadsBack) {
  Interview iv;
  iv.JobID = "a";
  iv.ScheduledAt = AfterT0(24);
  iv.Kind = "";
  // The padding shows that the name is stored untrimmed.
  iv.Interviewer = "  Maria  ";
  iv.Notes = "bring portfolio";
  auto saved = SaveInterview(s(), iv, AfterT0(1));
  ASSERT_TRUE(saved.has_value()) << saved.error().Message();
  EXPECT_NE(saved->ID, 0);
  EXPECT_EQ(saved->Kind, "");
  EXPECT_EQ(saved->Outcome, "pending");
  EXPECT_EQ(saved->Interviewer, "  Maria  ");
  ASSERT_TRUE(saved->ScheduledAt.has_value());
  EXPECT_EQ(*saved->ScheduledAt, AfterT0(24));
  EXPECT_EQ(saved->CreatedAt, AfterT0(1));
  EXPECT_EQ(saved->UpdatedAt, AfterT0(1));
  EXPECT_EQ(saved->Company, "Acme");
  EXPECT_EQ(saved->Title, "Engineer at Acme");

  // An update keeps the creation time and may unschedule it (zero time).
  Interview change = *saved;
  // A present but zero time takes the IsZero path in SaveInterview; the list tests cover the
  // absent one.
  change.ScheduledAt = base::Time{};
  change.Outcome = "passed";
  auto updated = SaveInterview(s(), change, AfterT0(3));
  ASSERT_TRUE(updated.has_value()) << updated.error().Message();
  EXPECT_EQ(updated->ID, saved->ID);
  EXPECT_FALSE(updated->ScheduledAt.has_value());
  EXPECT_EQ(updated->Outcome, "passed");
  EXPECT_EQ(updated->CreatedAt, AfterT0(1));
  EXPECT_EQ(updated->UpdatedAt, AfterT0(3));
  // Read from the column itself, since the ordering depends on '' being stored and the parsed
  // value would not show it.
  EXPECT_EQ(One(s(), "SELECT scheduled_at FROM interviews"), "");

  auto json = base::json::Marshal(*updated);
  ASSERT_TRUE(json.has_value());
  EXPECT_NE(json->find("\"scheduledAt\":null"), std::string::npos) << *json;
}

TEST_F(InterviewsTest, RefusalsStoreNothing) {
  struct Case {
    std::string name;
    Interview iv;
    std::string message;
  };
  // Each case breaks one check and passes those before it: "won" comes with a valid kind, and "c"
  // with a valid kind and the default outcome. The inner quotes in the first show that the message
  // escapes them.
  std::vector<Case> cases = {
      {"kind",
       {.JobID = "a", .Kind = "coffee \"chat\""},
       "unknown interview type \"coffee \\\"chat\\\"\""},
      {"outcome",
       {.JobID = "a", .Kind = "final", .Outcome = "won"},
       "unknown interview outcome \"won\""},
      {"no application", {.JobID = "c", .Kind = "final"}, "application c: store: not found"},
  };
  for (const Case& c : cases) {
    auto r = SaveInterview(s(), c.iv, kT0);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().Message(), c.message) << c.name;
  }
  // The loop compares only text; this shows that the wrapped error can still be recognised as
  // ErrNotFound.
  auto r = SaveInterview(s(), cases[2].iv, kT0);
  EXPECT_TRUE(base::Is(r.error(), ErrNotFound));
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM interviews"), "0");
}

TEST_F(InterviewsTest, UpdatingAnotherJobsInterviewIsNotFound) {
  Interview mine = Save("a", AfterT0(5));
  Interview other = mine;
  // "b" has an application, so that check passes and the refusal comes from the update matching no
  // row.
  other.JobID = "b";
  other.Notes = "hijack";
  auto r = SaveInterview(s(), other, AfterT0(2));
  ASSERT_FALSE(r.has_value());
  // Compared directly, not with Is, because an update returns the bare error.
  EXPECT_EQ(r.error(), ErrNotFound);
  Interview unknown = mine;
  unknown.ID = 999;
  r = SaveInterview(s(), unknown, AfterT0(2));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ErrNotFound);
  auto back = interview(s(), mine.ID);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->JobID, "a");
  EXPECT_EQ(back->Notes, "");
  // Still kT0, not the 2 of the refused saves, so neither touched the row.
  EXPECT_EQ(back->UpdatedAt, kT0);

  auto missing = interview(s(), 12345);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), ErrNotFound);
}

// Rows are saved out of time order, so sorting by id alone would fail. The interview of "b" has
// the earliest time, 1, yet comes last in the full list because job id sorts first.
TEST_F(InterviewsTest, ListsPutUnscheduledOnesLast) {
  Interview u1 = Save("a", std::nullopt);
  Interview late = Save("a", AfterT0(48));
  Interview u2 = Save("a", std::nullopt);
  Interview early = Save("a", AfterT0(2));
  Interview b1 = Save("b", AfterT0(1));
  EXPECT_EQ(Ids(Interviews(s(), "a")), (std::vector<int64_t>{early.ID, late.ID, u1.ID, u2.ID}));
  EXPECT_EQ(Ids(AllInterviews(s())),
            (std::vector<int64_t>{early.ID, late.ID, u1.ID, u2.ID, b1.ID}));
  auto none = Interviews(s(), "c");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  auto all = AllInterviews(s());
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->back().Company, "Birch");

  ASSERT_TRUE(DeleteInterview(s(), late.ID).has_value());
  // The second delete finds no row and must still succeed.
  ASSERT_TRUE(DeleteInterview(s(), late.ID).has_value());
  EXPECT_EQ(Ids(Interviews(s(), "a")), (std::vector<int64_t>{early.ID, u1.ID, u2.ID}));
}

// With from at 10, the row at 10 is included and the one at 9 is not. The rows at 15 are in range,
// so only their outcome keeps them out.
TEST_F(InterviewsTest, UpcomingTakesPendingScheduledFromTheTime) {
  Interview exact = Save("a", AfterT0(10));
  Interview later = Save("b", AfterT0(30));
  Interview soon = Save("a", AfterT0(20));
  Save("a", std::nullopt);
  Save("a", AfterT0(9));  // past
  for (std::string outcome : {"passed", "failed", "cancelled"}) Save("b", AfterT0(15), outcome);

  EXPECT_EQ(Ids(UpcomingInterviews(s(), AfterT0(10), -1)),
            (std::vector<int64_t>{exact.ID, soon.ID, later.ID}));
  // The limit applies after sorting: of 10, 20 and 30 it keeps the first two, though 30 was saved
  // before 20.
  EXPECT_EQ(Ids(UpcomingInterviews(s(), AfterT0(10), 2)), (std::vector<int64_t>{exact.ID, soon.ID}));
  EXPECT_TRUE(Ids(UpcomingInterviews(s(), AfterT0(10), 0)).empty());
}

TEST(LinkedInStatsTest, SnapshotsKeepAbsentApartFromZero) {
  testing::TempStore st;
  auto last = LastStatsAt(*st);
  ASSERT_TRUE(last.has_value()) << last.error().Message();
  EXPECT_TRUE(last->IsZero());
  auto empty = StatsSnapshots(*st, base::Time{});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  // Added in the order 5, 1, -10, so results in time order cannot come from insertion order.
  ASSERT_TRUE(AddStatsSnapshot(*st, {.TakenAt = AfterT0(5), .Followers = 0}).has_value());
  ASSERT_TRUE(AddStatsSnapshot(*st, {.TakenAt = AfterT0(1), .Connections = 512}).has_value());
  ASSERT_TRUE(AddStatsSnapshot(*st, {.TakenAt = AfterT0(-10), .ProfileViews = 3}).has_value());

  auto snaps = StatsSnapshots(*st, AfterT0(1));
  ASSERT_TRUE(snaps.has_value()) << snaps.error().Message();
  // The start is inclusive: 1 and 5 remain, -10 is dropped.
  ASSERT_EQ(snaps->size(), 2u);
  const StatsSnapshot& conn = (*snaps)[0];
  EXPECT_EQ(conn.TakenAt, AfterT0(1));
  EXPECT_EQ(conn.Connections, 512);
  // Tests presence, not value: a stored 0 would count as present here.
  EXPECT_FALSE(conn.ProfileViews || conn.SearchAppearances || conn.PostImpressions ||
               conn.Followers);
  const StatsSnapshot& zero = (*snaps)[1];
  ASSERT_TRUE(zero.Followers.has_value());
  EXPECT_EQ(*zero.Followers, 0);
  EXPECT_FALSE(zero.Connections.has_value());

  auto json = base::json::Marshal(zero);
  ASSERT_TRUE(json.has_value());
  EXPECT_NE(json->find("\"connections\":null,\"followers\":0"), std::string::npos) << *json;

  last = LastStatsAt(*st);
  ASSERT_TRUE(last.has_value());
  // The latest time wins, although that snapshot was added first.
  EXPECT_EQ(*last, AfterT0(5));
}

}  // namespace
}  // namespace kestrova::store
