// The stamp of the screened rows: what moves it and what does not.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "store/job_test_support.h"
#include "store/store.h"
#include "store/test_support.h"

namespace kestrova::store {
namespace {

using testing::MustExec;
using testing::MustUpsert;
using testing::Posting;
using testing::TempStore;

ScreenedStamp stamp(Store& s) {
  auto r = s.Screened();
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return r.value_or(ScreenedStamp{});
}

// Every way a row of the three tables can be written through the store's
// connection, those the update hook is known to miss elsewhere included
// (the rows a REPLACE drops, a DELETE without WHERE).
TEST(ScreenedStamp, EveryWriteToTheScreenedTablesMovesIt) {
  struct Case {
    std::string_view name;
    std::string_view sql;
  } cases[] = {
      {"job update", "UPDATE jobs SET status = 'filtered' WHERE id = 'greenhouse:acme:1'"},
      {"prefilter insert", "INSERT INTO job_prefilter (job_id, reason) VALUES ('greenhouse:acme:1', 'r')"},
      {"relevance insert", "INSERT INTO job_relevance (job_id, relevance) VALUES ('greenhouse:acme:1', 5)"},
      {"relevance replaced", "INSERT OR REPLACE INTO job_relevance (job_id, relevance) VALUES ('greenhouse:acme:1', 6)"},
      {"relevance upsert", "INSERT INTO job_relevance (job_id, relevance) VALUES ('greenhouse:acme:1', 7) "
                           "ON CONFLICT (job_id) DO UPDATE SET relevance = excluded.relevance"},
      {"every relevance row deleted", "DELETE FROM job_relevance"},
      {"every prefilter row deleted", "DELETE FROM job_prefilter"},
      {"every job deleted", "DELETE FROM jobs"},
  };
  TempStore ts;
  MustUpsert(*ts, {Posting("greenhouse:acme:1"), Posting("greenhouse:acme:2")});
  for (const Case& c : cases) {
    ScreenedStamp before = stamp(*ts);
    MustExec(*ts, c.sql);
    ScreenedStamp after = stamp(*ts);
    EXPECT_FALSE(after.Same(before)) << c.name;
    EXPECT_EQ(after.Writes - before.Writes, after.ByThisThread - before.ByThisThread) << c.name;
  }
}

TEST(ScreenedStamp, OtherTablesAndReadsLeaveItAlone) {
  TempStore ts;
  MustUpsert(*ts, {Posting("greenhouse:acme:1")});
  ScreenedStamp before = stamp(*ts);
  ASSERT_TRUE(ts->Set("some.key", "value").has_value());
  MustExec(*ts, "INSERT INTO board_fetches (board, fetched_at) VALUES ('greenhouse:acme', 'x')");
  EXPECT_EQ(testing::One(*ts, "SELECT count(*) FROM jobs"), "1");
  EXPECT_TRUE(stamp(*ts).Same(before));
}

TEST(ScreenedStamp, ACommitOfAnotherConnectionMovesItAndTheThreadsAreToldApart) {
  TempStore ts;
  MustUpsert(*ts, {Posting("greenhouse:acme:1")});
  ScreenedStamp before = stamp(*ts);
  {
    auto other = Store::Open(ts.dir.path());
    ASSERT_TRUE(other.has_value()) << other.error().Message();
    // A write that is rolled back is no change; a commit is, whatever it wrote.
    MustExec(**other, "BEGIN IMMEDIATE");
    MustExec(**other, "UPDATE jobs SET status = 'filtered'");
    MustExec(**other, "ROLLBACK");
    EXPECT_EQ(stamp(*ts).DataVersion, before.DataVersion);
    ASSERT_TRUE((*other)->Set("some.key", "value").has_value());
  }
  ScreenedStamp after = stamp(*ts);
  EXPECT_NE(after.DataVersion, before.DataVersion);
  EXPECT_EQ(after.Writes, before.Writes);

  // A write from another thread moves the count, not this thread's share.
  std::thread([&] { MustExec(*ts, "UPDATE jobs SET status = 'new'"); }).join();
  ScreenedStamp threaded = stamp(*ts);
  EXPECT_EQ(threaded.Writes, after.Writes + 1);
  EXPECT_EQ(threaded.ByThisThread, after.ByThisThread);
}

}  // namespace
}  // namespace kestrova::store
