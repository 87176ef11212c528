/*
 * Checks the job list against a real store: most tests upsert postings into a new ClockStore, move
 * jobs into the wanted state with direct SQL, and compare the ids, total and kind counts that
 * ListJobs returns. Writing the status, score and reason columns by hand keeps the tests
 * independent of the pipeline steps that normally set them. The plan test does not call ListJobs
 * but takes the SQL from listStatements and asks SQLite how it would run it. The order of ids
 * matters in nearly every comparison, so a change of sort order or tie-break shows up here as well
 * as a wrong condition.
 */
#include "store/job_list.h"

#include <gtest/gtest.h>

#include "store/job_test_support.h"
#include "store/queues.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustUpsert;
using testing::Posting;

// Keeps the page's order, so comparing the result checks the sorting along with the membership.
std::vector<std::string> Ids(const JobPage& page) {
  std::vector<std::string> out;
  for (const JobView& v : page.Items) out.push_back(v.ID);
  return out;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. After a failure the test goes on with an empty page.
JobPage MustList(Store& s, const JobFilter& f) {
  auto r = ListJobs(s, f);
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return r ? *r : JobPage{};
}

// The reason lands in skip_reason for "skipped" and in filtered_reason for every other status; the
// column not chosen keeps its value.
void SetAsideJob(Store& s, std::string_view id, std::string_view status, std::string_view reason) {
  std::string col = status == "skipped" ? "skip_reason" : "filtered_reason";
  // A column name cannot be a bound parameter, so it is formatted into the text; it is one of the
  // two literals above. The values stay bound, in the order of the question marks.
  MustExec(s, base::Sprintf("UPDATE jobs SET status = ?, %s = ? WHERE id = ?", col),
           {status, reason, id});
}

// The kind narrows Items and Total to the 2 location jobs, while Kinds still counts all 7
// set-aside jobs: 3 + 2 + 1 + 1. The other 5 of the 12 postings are never set aside and appear in
// neither.
TEST(ListJobs, SetAsideKindsCountTheWholeView) {
  ClockStore cs;
  std::vector<jobs::Job> ps;
  for (int i = 0; i < 12; ++i) ps.push_back(Posting(base::Sprintf("j%02d", i)));
  MustUpsert(cs.s(), ps);
  SetAsideJob(cs.s(), "j00", "filtered", "location Berlin is outside preferred locations");
  SetAsideJob(cs.s(), "j01", "filtered", "location Paris is outside preferred locations");
  SetAsideJob(cs.s(), "j02", "filtered", "excluded company: Foo");
  SetAsideJob(cs.s(), "j03", "filtered", "title Chef doesn't match target roles");
  // Three skipped jobs with unlike reasons, one of them empty, are all expected under "skipped":
  // for them the status decides the kind, not the reason text.
  SetAsideJob(cs.s(), "j04", "skipped", "skipped by user");
  SetAsideJob(cs.s(), "j05", "skipped", "");
  SetAsideJob(cs.s(), "j06", "skipped", "dealbreaker: visa");

  JobFilter f{.View = "set_aside", .Kind = "location"};
  JobPage page = MustList(cs.s(), f);
  EXPECT_EQ(page.Total, 2);
  EXPECT_EQ(Ids(page), (std::vector<std::string>{"j00", "j01"}));
  std::vector<std::pair<std::string, int64_t>> kinds;
  for (const KindCount& k : page.Kinds) kinds.emplace_back(k.Kind, k.Count);
  // Equal counts (role, company: 1 each) keep the fixed kind order.
  EXPECT_EQ(kinds, (std::vector<std::pair<std::string, int64_t>>{
                       {"skipped", 3}, {"location", 2}, {"role", 1}, {"company", 1}}));
}

// Company and role tie at 7 jobs each, and the company jobs have the lower ids, so neither id
// order nor insertion order would put role first. Only the fixed kind order does. The 9 "ai" jobs
// lead by count.
TEST(ListJobs, EqualCountsFollowTheFixedKindOrder) {
  ClockStore cs;
  std::vector<jobs::Job> ps;
  for (int i = 0; i < 23; ++i) ps.push_back(Posting(base::Sprintf("j%02d", i)));
  MustUpsert(cs.s(), ps);
  for (int i = 0; i < 7; ++i) {
    SetAsideJob(cs.s(), base::Sprintf("j%02d", i), "filtered", "excluded company: Foo");
    // The offset of 7 keeps the two groups apart: j00 to j06 are company jobs, j07 to j13 role
    // jobs.
    SetAsideJob(cs.s(), base::Sprintf("j%02d", i + 7), "filtered", "title X doesn't match target roles");
  }
  for (int i = 14; i < 23; ++i) {
    SetAsideJob(cs.s(), base::Sprintf("j%02d", i), "filtered", "Filtered by AI: not a fit");
  }
  // A limit of 1 cuts Items to one job but must leave Total at 7 + 7 + 9 = 23 and all three kinds
  // counted.
  JobPage page = MustList(cs.s(), JobFilter{.View = "set_aside", .Limit = 1});
  ASSERT_EQ(page.Kinds.size(), 3u);
  EXPECT_EQ(page.Kinds[0].Kind, "ai");
  EXPECT_EQ(page.Kinds[1].Kind, "role");
  EXPECT_EQ(page.Kinds[2].Kind, "company");
  EXPECT_EQ(page.Total, 23);
  EXPECT_EQ(page.Items.size(), 1u);
}

// In an SQL LIKE pattern "%" and "_" are wildcards, so postings b and d are decoys: unescaped,
// "50%" would also find "Earn 500 more" and "e_c" would also find "snakeXcase dev".
TEST(ListJobs, SearchMatchesWildcardsLiterally) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a", "Grow 50% faster"), Posting("b", "Earn 500 more"),
                      Posting("c", "snake_case dev"), Posting("d", "snakeXcase dev"),
                      Posting("e", "Plain", "BACK\\SLASH Ltd")});
  EXPECT_EQ(Ids(MustList(cs.s(), JobFilter{.Search = "50%"})), std::vector<std::string>{"a"});
  // The title has no spaces around "e_c", so this finds c only when the search is trimmed first.
  EXPECT_EQ(Ids(MustList(cs.s(), JobFilter{.Search = " e_c "})), std::vector<std::string>{"c"});
  // The C++ literal is the three characters k\s. It must match the single backslash in "BACK\SLASH
  // Ltd", so the escape character itself has to be escaped too.
  EXPECT_EQ(Ids(MustList(cs.s(), JobFilter{.Search = "k\\s"})), std::vector<std::string>{"e"});
  // Company matches, ASCII case ignored.
  EXPECT_EQ(Ids(MustList(cs.s(), JobFilter{.Search = "back"})), std::vector<std::string>{"e"});
  // Only spaces adds no condition.
  EXPECT_EQ(MustList(cs.s(), JobFilter{.Search = "   "}).Total, 5);
}

TEST(ListJobs, LimitOffsetAndTotal) {
  ClockStore cs;
  std::vector<jobs::Job> ps;
  for (int i = 0; i < 5; ++i) {
    jobs::Job p = Posting(base::Sprintf("j%d", i));
    // Distinct dates, one hour apart, make the newest-first order unambiguous: j4 is the latest,
    // j0 the earliest.
    p.PostedAt = kT0.Add(i * base::Hour);
    ps.push_back(p);
  }
  MustUpsert(cs.s(), ps);
  JobPage all = MustList(cs.s(), JobFilter{.Limit = 0});
  EXPECT_EQ(Ids(all), (std::vector<std::string>{"j4", "j3", "j2", "j1", "j0"}));
  // An offset of -5 acts as 0, so this is the first page.
  JobPage neg = MustList(cs.s(), JobFilter{.Limit = 2, .Offset = -5});
  EXPECT_EQ(Ids(neg), (std::vector<std::string>{"j4", "j3"}));
  // Skips j4 and j3 and takes the next two. Total stays 5 on every page because it ignores limit
  // and offset.
  JobPage second = MustList(cs.s(), JobFilter{.Limit = 2, .Offset = 2});
  EXPECT_EQ(Ids(second), (std::vector<std::string>{"j2", "j1"}));
  EXPECT_EQ(all.Total, 5);
  EXPECT_EQ(neg.Total, 5);
  EXPECT_EQ(second.Total, 5);
}

// Guards against counts that go stale: the same filters are run again after each kind of write,
// and the matches must go 2, 3, 2, 1, 0 as c is added, a is filtered, b is erased and c is
// applied.
TEST(ListJobs, CountsFollowEveryChangeOfTheJobs) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b")});
  const JobFilter matches{.View = "matches", .Limit = 1};
  const JobFilter aside{.View = "set_aside"};
  EXPECT_EQ(MustList(cs.s(), matches).Total, 2);
  EXPECT_TRUE(MustList(cs.s(), aside).Kinds.empty());
  MustUpsert(cs.s(), {Posting("c")});
  EXPECT_EQ(MustList(cs.s(), matches).Total, 3);
  SetAsideJob(cs.s(), "a", "filtered", "location Berlin is outside preferred locations");
  EXPECT_EQ(MustList(cs.s(), matches).Total, 2);
  JobPage set_aside = MustList(cs.s(), aside);
  EXPECT_EQ(set_aside.Total, 1);
  ASSERT_EQ(set_aside.Kinds.size(), 1u);
  EXPECT_EQ(set_aside.Kinds[0].Kind, "location");
  // Rows of other tables the conditions read, and a second running copy.
  MustExec(cs.s(), "INSERT INTO job_erased (job_id, erased_at) VALUES ('b', ?)", {ts(kT0)});
  EXPECT_EQ(MustList(cs.s(), matches).Total, 1);
  // Opens a second store on the same directory, so the next update goes through another
  // connection. The first store must see it in its next list, which rules out counts remembered
  // per Store unless they notice foreign writes.
  auto other = Store::Open(cs.ts.dir.path());
  ASSERT_TRUE(other.has_value());
  MustExec(**other, "UPDATE jobs SET status = 'applied' WHERE id = 'c'");
  EXPECT_EQ(MustList(cs.s(), matches).Total, 0);
  EXPECT_EQ(MustList(cs.s(), JobFilter{.View = "applied"}).Total, 1);
}

// Of the five postings one is erased, so 4 is the most that any filter here can count.
TEST(ListJobs, ViewsStatusesScoresAndErasedJobs) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("new1"), Posting("new2"), Posting("applied"), Posting("scored"),
                      Posting("erased")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'applied' WHERE id = 'applied'");
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored', score = 60 WHERE id = 'scored'");
  MustExec(cs.s(), "INSERT INTO job_erased (job_id, erased_at) VALUES ('erased', ?)", {ts(kT0)});

  JobPage matches = MustList(cs.s(), JobFilter{.View = "matches"});
  EXPECT_EQ(matches.Total, 3);
  EXPECT_EQ(Ids(matches), (std::vector<std::string>{"new1", "new2", "scored"}));
  EXPECT_EQ(Ids(MustList(cs.s(), JobFilter{.View = "applied"})), std::vector<std::string>{"applied"});
  // An unknown view adds no status condition, so it lists the same 4 jobs as an empty filter.
  EXPECT_EQ(MustList(cs.s(), JobFilter{.View = "nonsense"}).Total, 4);
  EXPECT_EQ(MustList(cs.s(), JobFilter{}).Total, 4);
  // View and statuses together: both must hold.
  EXPECT_EQ(MustList(cs.s(), JobFilter{.View = "matches", .Statuses = {"applied", "scored"}}).Total, 1);
  // Jobs without a score fail even the lowest bound of 1, while a bound of 0 switches the
  // condition off and lets them back in.
  EXPECT_EQ(Ids(MustList(cs.s(), JobFilter{.MinScore = 1})), std::vector<std::string>{"scored"});
  EXPECT_EQ(MustList(cs.s(), JobFilter{.MinScore = 0}).Total, 4);
  // The highest score is 60, so 61 is the first bound that leaves nothing.
  EXPECT_TRUE(MustList(cs.s(), JobFilter{.MinScore = 61}).Items.empty());
}

// Either sign is enough to leave a job out: a has only a tracker row, b only an application, and c
// has neither.
TEST(ListJobs, ExcludeTrackerJobs) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b"), Posting("c")});
  MustExec(cs.s(), "INSERT INTO job_vivizev (job_id, vivizev_at) VALUES ('a', ?)", {ts(kT0)});
  MustExec(cs.s(),
           "INSERT INTO applications (job_id, company, title, url, applied_at, status, notes, "
           "updated_at) VALUES ('b', '', '', '', ?, 'applied', '', ?)",
           {ts(kT0), ts(kT0)});
  EXPECT_EQ(Ids(MustList(cs.s(), JobFilter{.ExcludeVivizev = true})), std::vector<std::string>{"c"});
}

// The postings go in as the exact reverse of the expected order. The two scores of 80 are split by
// relevance, 9 before 3, and the job without a score comes after the lowest scored one.
TEST(ListJobs, ScoreOrder) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("none"), Posting("low"), Posting("r3"), Posting("r9")});
  MustExec(cs.s(), "UPDATE jobs SET score = 80, relevance = 3 WHERE id = 'r3'");
  MustExec(cs.s(), "UPDATE jobs SET score = 80, relevance = 9 WHERE id = 'r9'");
  MustExec(cs.s(), "UPDATE jobs SET score = 10 WHERE id = 'low'");
  EXPECT_EQ(Ids(MustList(cs.s(), JobFilter{.Sort = "score"})),
            (std::vector<std::string>{"r9", "r3", "low", "none"}));
}

// The batch with c is stored an hour later, so c comes first. Jobs a and b share their first-seen
// time and fall back to id order, although b was inserted before a.
TEST(ListJobs, DateOrderBreaksTiesByFirstSeenThenId) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("b"), Posting("a")}, kT0);
  MustUpsert(cs.s(), {Posting("c")}, kT0.Add(base::Hour));
  EXPECT_EQ(Ids(MustList(cs.s(), JobFilter{})), (std::vector<std::string>{"c", "a", "b"}));
}

// Compares the marshalled text, since the reader of the page relies on empty lists being "[]" and
// not null.
TEST(ListJobs, NothingMatchesGivesEmptyLists) {
  ClockStore cs;
  JobPage page = MustList(cs.s(), JobFilter{.View = "set_aside"});
  EXPECT_EQ(base::json::Marshal(page).value(), "{\"items\":[],\"total\":0,\"kinds\":[]}");
}

// The statement's own plan steps (not those of the sub-queries of the
// select list), one per line.
std::string QueryPlan(Store& s, const std::string& sql, const std::vector<Arg>& args) {
  std::string plan;
  auto st = s.Query("EXPLAIN QUERY PLAN " + sql, Args(args.data(), args.size()),
                    [&](const Row& r) {
                      // SQLite's plan rows are id, parent, an unused column and the detail text.
                      // Parent 0 marks a top-level step, so the steps nested under a sub-query are
                      // dropped.
                      if (r.Int(1) == 0) plan += r.Text(3) + "\n";
                      return base::Ok();
                    });
  EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().Message());
  return plan;
}

// Every statement of a page reads jobs through an index that holds the
// columns it needs: the page walks its order's index (never sorting every
// match) and the counts never read the table of large rows.
TEST(ListJobs, PagesAndCountsUseTheirIndexes) {
  ClockStore cs;
  struct Case {
    const char* name;
    JobFilter filter;
    const char* page_index;
  };
  const Case cases[] = {
      {"default view", JobFilter{.View = "matches", .Limit = 50}, "jobs_list_posted"},
      {"by score", JobFilter{.View = "matches", .Limit = 50, .Sort = "score"}, "jobs_list_score"},
      {"search", JobFilter{.Search = "data", .Limit = 50}, "jobs_list_posted"},
      {"search in a view", JobFilter{.View = "matches", .Search = "data", .Limit = 50, .Sort = "score"},
       "jobs_list_score"},
      {"min score", JobFilter{.View = "matches", .MinScore = 50, .Limit = 50}, "jobs_list_posted"},
      {"set aside with kind", JobFilter{.View = "set_aside", .Kind = "location", .Limit = 50},
       "jobs_list_posted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListStatements q = listStatements(c.filter);
    // The page statement ends with two more parameters than the count, LIMIT then OFFSET. They go
    // on a copy because q.args is used unchanged for the count below.
    std::vector<Arg> page_args = q.args;
    page_args.emplace_back(int64_t{50});
    page_args.emplace_back(int64_t{0});
    std::string page = QueryPlan(cs.s(), q.page, page_args);
    // Searching for "INDEX " and the name accepts both "USING INDEX" and "USING COVERING INDEX",
    // as the page may still need to read the row.
    EXPECT_NE(page.find(std::string("INDEX ") + c.page_index), std::string::npos) << page;
    // SQLite reports a separate sorting step as a temporary B-tree; its absence shows that the
    // index already delivers the order.
    EXPECT_EQ(page.find("TEMP B-TREE"), std::string::npos) << page;
    std::string count = QueryPlan(cs.s(), q.count, q.args);
    EXPECT_NE(count.find("COVERING INDEX"), std::string::npos) << count;
    // The newline makes this match only a bare table scan; "SCAN jobs USING COVERING INDEX ..." is
    // allowed.
    EXPECT_EQ(count.find("SCAN jobs\n"), std::string::npos) << count;
    // Only the set-aside case has a statement for the kinds; it is empty for the others.
    if (!q.kinds.empty()) {
      std::string kinds = QueryPlan(cs.s(), q.kinds, q.kinds_args);
      EXPECT_NE(kinds.find("COVERING INDEX jobs_status_reasons"), std::string::npos) << kinds;
    }
  }
}

// The search reads the title and company kept beside the posting: they
// follow new listings, fetched details and a re-listing without details.
TEST(ListJobs, SearchFollowsEveryWriteOfThePosting) {
  ClockStore cs;
  jobs::Job j = Posting("s1", "Backend Engineer", "Acme");
  MustUpsert(cs.s(), {j});
  // Runs a new list query on every call, so each check sees the writes made just before it.
  auto ids = [&](std::string text) { return Ids(MustList(cs.s(), JobFilter{.Search = text})); };
  EXPECT_EQ(ids("backend"), std::vector<std::string>{j.ID});
  EXPECT_EQ(ids("ACME"), std::vector<std::string>{j.ID});

  jobs::Job detailed = j;
  detailed.Title = "Platform Engineer";
  detailed.Company = "Acme Labs";
  ASSERT_TRUE(SaveJobDetails(cs.s(), detailed, cs.clock.Now()).has_value());
  // The old title must stop matching, not merely be joined by the new one.
  EXPECT_TRUE(ids("backend").empty());
  EXPECT_EQ(ids("platform"), std::vector<std::string>{j.ID});

  // A listing without details never replaces stored details, nor their
  // searchable title.
  jobs::Job listing = j;
  // Copied from the first posting, so it carries the old company "Acme" and a new title. With
  // DetailsPending set, the upsert has to keep both stored search columns: "listing" finds nothing
  // and "labs" still finds the job.
  listing.Title = "Listing Title";
  listing.DetailsPending = true;
  MustUpsert(cs.s(), {listing});
  EXPECT_TRUE(ids("listing").empty());
  EXPECT_EQ(ids("labs"), std::vector<std::string>{j.ID});
}

}  // namespace
}  // namespace kestrova::store
