/*
 * Checks the queues against a real store by adding postings, forcing states with direct SQL
 * updates and comparing the ids that come back. Most setups give each job a single reason to be in
 * or out, so a failing list points at one condition. Exact lists also fix the order, including the
 * tie-break by id. The query plan is tested too, because the order is meant to come from the index
 * and not from a sort.
 */
#include "store/queues.h"

#include <gtest/gtest.h>

#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustJob;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

// A failed read is recorded without stopping the test and yields an empty list, so a test
// expecting an empty list still fails on an error.
std::vector<std::string> IdsOf(const base::Result<std::vector<JobRecord>>& r) {
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  std::vector<std::string> out;
  if (r) {
    for (const JobRecord& j : *r) out.push_back(j.Job.ID);
  }
  return out;
}

jobs::Job Pending(std::string_view id) {
  jobs::Job p = Posting(id);
  p.DetailsPending = true;
  return p;
}

// "g:pending" shows that the pending flag alone does not hold a job back; only LinkedIn jobs wait.
// With equal relevance and dates, the lists fall back to id order.
TEST(Queues, LinkedInJobsWaitingForDetails) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("g:1"), Pending("linkedin:1"), Pending("g:pending")});
  const std::vector<std::string> none;
  EXPECT_EQ(IdsOf(Screenable(cs.s(), -1, none)), (std::vector<std::string>{"g:1", "g:pending"}));
  EXPECT_EQ(IdsOf(Unscored(cs.s(), -1, none)),
            (std::vector<std::string>{"g:1", "g:pending", "linkedin:1"}));
  EXPECT_EQ(IdsOf(AwaitingLinkedIn(cs.s(), -1, none)), std::vector<std::string>{"linkedin:1"});
  EXPECT_EQ(CountScreenable(cs.s(), none).value(), 2);
  EXPECT_EQ(CountAwaitingLinkedIn(cs.s()).value(), 1);

  // This posting has no pending flag, so saving it moves the job from one queue to the other:
  // screenable goes from 2 to 3 and awaiting from 1 to 0.
  jobs::Job done = Posting("linkedin:1", "Completed");
  ASSERT_TRUE(SaveJobDetails(cs.s(), done, kT0.Add(base::Hour)).has_value());
  EXPECT_EQ(CountScreenable(cs.s(), none).value(), 3);
  EXPECT_EQ(CountAwaitingLinkedIn(cs.s()).value(), 0);
  JobRecord r = MustJob(cs.s(), "linkedin:1");
  EXPECT_EQ(r.Job.Title, "Completed");
  EXPECT_EQ(r.UpdatedAt, kT0.Add(base::Hour));
  // The update time moves to the save, while the first-seen time, which takes part in the
  // screening order, must stay.
  EXPECT_EQ(r.FirstSeenAt, kT0);
}

TEST(Queues, ScreeningOrderLimitAndExclusions) {
  ClockStore cs;
  std::vector<jobs::Job> ps;
  for (int i = 0; i < 6; ++i) {
    jobs::Job p = Posting(base::Sprintf("j%d", i));
    p.PostedAt = kT0.Add(i * base::Hour);
    ps.push_back(p);
  }
  MustUpsert(cs.s(), ps);
  MustExec(cs.s(), "UPDATE jobs SET relevance = 50 WHERE id IN ('j1', 'j2')");
  MustExec(cs.s(), "UPDATE jobs SET score = 10 WHERE id = 'j5'");
  MustExec(cs.s(), "UPDATE jobs SET status = 'filtered' WHERE id = 'j4'");
  const std::vector<std::string> none;
  // j5 is out because it has a score and j4 because it is filtered. j2 and j1 lead with relevance
  // 50, the later posting first; j3 and j0 follow, again by date.
  EXPECT_EQ(IdsOf(Screenable(cs.s(), -1, none)),
            (std::vector<std::string>{"j2", "j1", "j3", "j0"}));
  EXPECT_TRUE(IdsOf(Screenable(cs.s(), 0, none)).empty());
  // "zz" matches no job. It removes nothing but still takes a placeholder, as the third question
  // mark below shows.
  const std::vector<std::string> excluded = {"j2", "j3", "zz"};
  EXPECT_EQ(IdsOf(Screenable(cs.s(), 10, excluded)), (std::vector<std::string>{"j1", "j0"}));
  EXPECT_EQ(CountScreenable(cs.s(), excluded).value(), 2);
  EXPECT_EQ(notIn(none).first, "");
  EXPECT_EQ(notIn(excluded).first, " AND jobs.id NOT IN (?,?,?)");

  // Only triaged jobs, same order.
  MustExec(cs.s(),
           "INSERT INTO job_triage (job_id, verdict, reason, decided_by, answers, at) VALUES "
           "('j0', 'keep', '', 'ai', '[]', ''), ('j2', 'drop', '', 'ai', '[]', '')");
  // j2 was triaged as "drop" and is still returned: the queue asks whether a verdict exists, not
  // which one.
  EXPECT_EQ(IdsOf(UnscoredTriaged(cs.s(), -1, none)), (std::vector<std::string>{"j2", "j0"}));
}

TEST(Queues, ScreeningQueueUsesThePartialIndex) {
  ClockStore cs;
  std::string plan;
  // The query is written without INDEXED BY, so SQLite picks the plan freely and the test shows
  // that the condition and order really suit the index.
  std::string sql = base::Sprintf(
      "EXPLAIN QUERY PLAN SELECT id FROM jobs WHERE %s ORDER BY %s LIMIT 10", kScreenableWhere,
      kScreeningOrder);
  ASSERT_TRUE(cs.s().Query(sql, {}, [&](const Row& r) {
    // Column 3 of a plan row is its readable description. "TEMP B-TREE" appears there when SQLite
    // has to sort the rows itself, which would mean that the index no longer delivers the
    // screening order.
    plan += r.Text(3) + "\n";
    return base::Ok();
  }).has_value());
  EXPECT_NE(plan.find("jobs_screenable_idx"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

// Each job left out breaks one rule: "low" is one point under the minimum of 70, "deal" has a
// dealbreaker, "done" is already tailored and "new" was never set to scored. Three of them
// outscore "ok80", so a missing condition would put them on top.
TEST(Queues, ToTailorLeavesOutLowDealbreakerAndTailored) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("ok80"), Posting("ok70"), Posting("low"), Posting("deal"),
                      Posting("done"), Posting("new")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored', score = 80 WHERE id = 'ok80'");
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored', score = 70 WHERE id = 'ok70'");
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored', score = 69 WHERE id = 'low'");
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored', score = 90, dealbreaker = 1 WHERE id = 'deal'");
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored', score = 95 WHERE id = 'done'");
  MustExec(cs.s(), "UPDATE jobs SET score = 99 WHERE id = 'new'");
  MustExec(cs.s(),
           "INSERT INTO tailored (job_id, resume, cover_letter, pdf_path, docx_path, cl_pdf_path, "
           "created_at) VALUES ('done', '{}', '', '', '', '', '')");
  EXPECT_EQ(IdsOf(ToTailor(cs.s(), 70, 10)), (std::vector<std::string>{"ok80", "ok70"}));
  EXPECT_EQ(IdsOf(ToTailor(cs.s(), 70, 1)), std::vector<std::string>{"ok80"});
}

TEST(Queues, JobsWithStatusScoredFirstAndErasedIncluded) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b"), Posting("c")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'queued'");
  MustExec(cs.s(), "UPDATE jobs SET score = 50 WHERE id = 'c'");
  MustExec(cs.s(), "INSERT INTO job_erased (job_id, erased_at) VALUES ('b', '')");
  // "c" leads because it has a score; "a" and "b" tie on everything else and are ordered by id.
  // "b" is marked as erased and is still listed.
  EXPECT_EQ(IdsOf(JobsWithStatus(cs.s(), "queued")), (std::vector<std::string>{"c", "a", "b"}));
}

TEST(DeleteAwaitingLinkedIn, OnlyUnscoredUnappliedLinkedInJobs) {
  ClockStore cs;
  MustUpsert(cs.s(), {Pending("linkedin:ok"), Pending("LinkedIn:filtered"), Pending("linkedin:scored"),
                      Pending("linkedin:applied"), Pending("linkedin:queued"), Pending("g:1")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'filtered' WHERE id = 'LinkedIn:filtered'");
  MustExec(cs.s(), "UPDATE jobs SET score = 1 WHERE id = 'linkedin:scored'");
  MustExec(cs.s(), "UPDATE jobs SET status = 'queued' WHERE id = 'linkedin:queued'");
  MustExec(cs.s(),
           "INSERT INTO applications (job_id, company, title, url, applied_at, status, notes, "
           "updated_at) VALUES ('linkedin:applied', '', '', '', '', 'applied', '', '')");
  struct Case {
    const char* id;
    bool want;
  };
  // The second case depends on the prefix matching in any letter case. The last id was never
  // stored and gives false, not an error.
  for (Case c : {Case{"linkedin:ok", true}, Case{"LinkedIn:filtered", true},
                 Case{"linkedin:scored", false}, Case{"linkedin:applied", false},
                 Case{"linkedin:queued", false}, Case{"g:1", false}, Case{"linkedin:none", false}}) {
    auto r = DeleteAwaitingLinkedIn(cs.s(), c.id);
    ASSERT_TRUE(r.has_value()) << c.id;
    EXPECT_EQ(*r, c.want) << c.id;
  }
  // Six jobs were added and two deleted, so four remain; the refused ones were left in place.
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM jobs"), "4");
}

TEST(SaveJobDetails, ReplacesWhateverWasStored) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("g:1", "Full")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored', score = 5");
  jobs::Job summary = Pending("g:1");
  summary.Title = "Summary";
  summary.Source = "gupy";
  // The description arrives as escaped bold tags around "Oi" and must come back as the bare word,
  // so both the escapes and the tags are removed between saving and reading.
  summary.DescriptionText = "&lt;b&gt;Oi&lt;/b&gt;";
  ASSERT_TRUE(SaveJobDetails(cs.s(), summary, kT0).has_value());
  JobRecord r = MustJob(cs.s(), "g:1");
  EXPECT_EQ(r.Job.Title, "Summary");
  EXPECT_EQ(r.Job.DescriptionText, "Oi");
  EXPECT_EQ(r.Status, "scored");
  // The flag follows the posting that is saved, so a save can set it as well as clear it, while
  // the status stays "scored".
  EXPECT_EQ(One(cs.s(), "SELECT details_pending FROM jobs"), "1");
  auto missing = SaveJobDetails(cs.s(), Posting("nope"), kT0);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), ErrNotFound);
}

TEST(BoardFetches, ChunkedLookupAndReplace) {
  ClockStore cs;
  std::vector<std::string> keys;
  // The list is long enough to exercise the chunked lookup, and the stored boards sit near its two
  // ends, so losing the first or last chunk would drop one of them.
  for (int i = 0; i < 600; ++i) keys.push_back(base::Sprintf("greenhouse:b%d", i));
  ASSERT_TRUE(SetBoardFetched(cs.s(), "greenhouse:b1", kT0).has_value());
  ASSERT_TRUE(SetBoardFetched(cs.s(), "greenhouse:b599", kT0).has_value());
  ASSERT_TRUE(SetBoardFetched(cs.s(), "greenhouse:b599", kT0.Add(base::Hour)).has_value());
  auto r = BoardFetches(cs.s(), keys);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->size(), 2u);
  EXPECT_EQ(r->at("greenhouse:b1"), kT0);
  EXPECT_EQ(r->at("greenhouse:b599"), kT0.Add(base::Hour));
  // Three writes leave two rows, since the second write for "greenhouse:b599" replaced the first.
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM board_fetches"), "2");
  EXPECT_TRUE(BoardFetches(cs.s(), {}).value().empty());
}

}  // namespace
}  // namespace kestrova::store
