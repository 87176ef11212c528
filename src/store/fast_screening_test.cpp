/*
 * Checks the batch writes and light reads against a real store, mostly by writing through the API
 * and then reading the rows with plain SQL or MustJob. Raw SQL also puts rows into states that the
 * test needs, such as a moved status, broken JSON or a cleared print. The failure cases verify
 * that a batch leaves nothing behind. The peek tests cover both the value of a print after
 * different kinds of write and how many pages the peek reads.
 */
#include "store/fast_screening.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/job_test_support.h"
#include "store/prefilter.h"
#include "store/queues.h"
#include "store/triage.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustJob;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

TEST(SaveJobDetailsBatch, WritesKnownIdsAndPassesOverOthers) {
  ClockStore cs;
  jobs::Job li = Posting("linkedin:1");
  li.DetailsPending = true;
  MustUpsert(cs.s(), {li});
  // A value other than the default, so that a save which touched the relevance would show below.
  MustExec(cs.s(), "UPDATE jobs SET relevance = 7");
  jobs::Job done = Posting("linkedin:1", "Done");
  done.Source = "gupy";
  // Markup in escaped form: the stored description is expected to be the bare text "Oi".
  done.DescriptionText = "&lt;p&gt;Oi&lt;/p&gt;";
  // The second posting has no row. It must neither fail the batch nor be inserted, hence the count
  // of 1 below.
  std::vector<jobs::Job> batch = {done, Posting("nope")};
  ASSERT_TRUE(SaveJobDetailsBatch(cs.s(), batch, kT0.Add(base::Hour)).has_value());
  JobRecord r = MustJob(cs.s(), "linkedin:1");
  EXPECT_EQ(r.Job.Title, "Done");
  EXPECT_EQ(r.Job.DescriptionText, "Oi");
  EXPECT_EQ(r.UpdatedAt, kT0.Add(base::Hour));
  // Two columns joined as text: details_pending is now 0 and the relevance is still 7.
  EXPECT_EQ(One(cs.s(), "SELECT details_pending || relevance FROM jobs"), "07");
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM jobs"), "1");
  // With its details saved, the job is no longer pending and so becomes screenable.
  EXPECT_EQ(ScreenableLiteBatch(cs.s(), -1, {}).value().size(), 1u);
}

TEST(SetPrefilteredBatch, CountsOnlyNewOrPrefilteredJobs) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b")});
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored' WHERE id = 'b'");
  // One id for each outcome: "a" is new and changes, "b" has already been scored and is left
  // alone, and "zz" has no row. Only the first is counted.
  std::map<std::string, std::string> reasons = {
      {"a", "excluded company: X"}, {"b", "excluded company: X"}, {"zz", "excluded company: X"}};
  auto n = SetPrefilteredBatch(cs.s(), reasons);
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  EXPECT_EQ(*n, 1);
  EXPECT_EQ(MustJob(cs.s(), "b").Status, "scored");
  EXPECT_EQ(Prefiltered(cs.s()).value().size(), 1u);
  // An empty map is a valid call that changes nothing, not an error.
  EXPECT_EQ(SetPrefilteredBatch(cs.s(), {}).value(), 0);
}

TEST(SetScoresBatch, RaceLostKeepsStatusButWritesScoreAndMarks) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b")});
  // Puts "b" in a status other than the "new" its item expects, as if something else had moved it
  // while it was being scored.
  MustExec(cs.s(), "UPDATE jobs SET status = 'filtered', filtered_reason = 'other' WHERE id = 'b'");
  // Gives the batch a recorded failure to clear.
  ASSERT_TRUE(AddScoreFailure(cs.s(), "b", "timeout", kT0).has_value());
  // The item for "a" finds the status it expects and moves; the one for "b" does not. The second
  // also leaves its reasons pending, so both branches of the marker are run.
  std::vector<BatchScoreItem> items = {
      {.ID = "a", .Scored = {.Score = 40}, .Expect = "new", .Status = "filtered", .Reason = "low"},
      {.ID = "b", .Scored = {.Score = 90, .Reasons = {"x"}}, .Expect = "new", .Status = "scored",
       .ReasonsPending = true},
  };
  ASSERT_TRUE(SetScoresBatch(cs.s(), items).has_value());
  JobRecord a = MustJob(cs.s(), "a");
  EXPECT_EQ(a.Status, "filtered");
  EXPECT_EQ(a.FilteredReason, "low");
  EXPECT_EQ(a.Score, 40);
  JobRecord b = MustJob(cs.s(), "b");
  // Status and reason stay as the earlier move left them, while score, reasons, failure count and
  // pending mark below all come from the batch.
  EXPECT_EQ(b.Status, "filtered");
  EXPECT_EQ(b.FilteredReason, "other");
  EXPECT_EQ(b.Score, 90);
  EXPECT_EQ(b.Reasons, std::vector<std::string>{"x"});
  EXPECT_EQ(ScoreFailures(cs.s(), "b").value(), 0);
  EXPECT_TRUE(ReasonsPending(cs.s(), "b").value());
  EXPECT_FALSE(ReasonsPending(cs.s(), "a").value());
}

TEST(SetScoresBatch, UnknownIdUndoesTheWholeBatch) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a")});
  // The known id comes first, so its row has already been updated when the unknown one fails. The
  // checks on "a" thus show a rollback and not merely an early stop.
  std::vector<BatchScoreItem> items = {
      {.ID = "a", .Scored = {.Score = 40}, .Expect = "new", .Status = "scored"},
      {.ID = "nope", .Scored = {.Score = 1}, .Expect = "new", .Status = "scored"},
  };
  auto r = SetScoresBatch(cs.s(), items);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "job nope: store: not found");
  JobRecord a = MustJob(cs.s(), "a");
  EXPECT_EQ(a.Status, "new");
  EXPECT_FALSE(a.Score.has_value());
}

TEST(ScreenableLiteBatch, FilterOrderAndDecodeFailure) {
  ClockStore cs;
  // Posted an hour before the others, which should put it after "newer" in the screening order.
  jobs::Job older = Posting("older");
  older.PostedAt = kT0.Add(-base::Hour);
  jobs::Job pending = Posting("linkedin:p");
  pending.DetailsPending = true;
  // Of these five, "scored" drops out by its score, "left" by the exclusion list and "linkedin:p"
  // because its details are pending. That leaves two.
  MustUpsert(cs.s(), {older, Posting("newer"), Posting("scored"), Posting("left"), pending});
  MustExec(cs.s(), "UPDATE jobs SET score = 3 WHERE id = 'scored'");
  std::vector<std::string> left = {"left"};
  auto r = ScreenableLiteBatch(cs.s(), -1, left);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].Job.ID, "newer");
  EXPECT_EQ((*r)[1].Job.ID, "older");
  EXPECT_EQ((*r)[0].FirstSeenAt, kT0);
  // The light read does not select the reasons column, so the field keeps its empty default.
  EXPECT_TRUE((*r)[0].Reasons.empty());

  // An opening brace alone is not valid JSON, so decoding this row must fail the read and name the
  // job.
  MustExec(cs.s(), "UPDATE jobs SET json = '{' WHERE id = 'older'");
  auto bad = ScreenableLiteBatch(cs.s(), -1, left);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Message().starts_with("job older: ")) << bad.error().Message();
}

TEST(UpsertScreened, MarksOnlyTheCoveredNewPostingsInOneTransaction) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("old")});
  NewJobMarks marks;
  // "old" is covered and has marks but is already stored, while "c" is new but not covered.
  // Neither may be marked, each for a different reason.
  marks.Covered = {"old", "a", "b"};
  marks.Reasons = {{"old", "excluded company: X"}, {"a", "excluded company: X"}};
  marks.Relevance = {{"old", 9}, {"a", 20}, {"b", 30}};
  auto r = UpsertScreened(cs.s(), std::vector<jobs::Job>{Posting("old"), Posting("a"), Posting("b"),
                                                         Posting("c")},
                          kT0, marks);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Added, (std::vector<std::string>{"a", "b", "c"}));
  // Two reasons were given, but only the one for "a" belongs to an added job.
  EXPECT_EQ(r->SetAside, 1);
  EXPECT_EQ(r->Unmarked, std::vector<std::string>{"c"});
  // A re-listed posting keeps its state whatever the marks say.
  EXPECT_EQ(One(cs.s(), "SELECT group_concat(id || ':' || status || ':' || relevance, ' ') FROM "
                        "(SELECT * FROM jobs ORDER BY id)"),
            "a:filtered:20 b:new:30 c:new:-1 old:new:-1");
  EXPECT_EQ(Prefiltered(cs.s()).value().size(), 1u);
  // One row each for "a" and "b". The unrated jobs show -1 above and have no row here.
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM job_relevance"), "2");

  // A failing step stores nothing, the postings included.
  MustExec(cs.s(), "CREATE TRIGGER no_verdicts BEFORE INSERT ON job_prefilter BEGIN "
                   "SELECT RAISE(ABORT, 'no verdicts'); END");
  marks.Covered = {"d"};
  marks.Reasons = {{"d", "excluded company: X"}};
  auto failed = UpsertScreened(cs.s(), std::vector<jobs::Job>{Posting("d")}, kT0, marks);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "no verdicts");
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM jobs WHERE id = 'd'"), "0");
}

// New postings past one statement's worth are all rated, each with its own
// value clamped to 0..100, in the row and in job_relevance alike.
TEST(UpsertScreened, RatesEveryNewPostingOfALargeBoard) {
  ClockStore cs;
  std::vector<jobs::Job> postings;
  NewJobMarks marks;
  int64_t want = 0;
  for (int i = 0; i < 1203; ++i) {
    std::string id = base::Sprintf("p%d", i);
    postings.push_back(Posting(id));
    marks.Covered.insert(id);
    // Runs from -20 to 129, going past both ends of the clamp. For p1107, 1107 % 150 is 57, which
    // gives 37; p140 gives 120, stored as 100; p1202 gives -18, stored as 0.
    const int64_t value = i % 150 - 20;
    marks.Relevance.emplace(id, value);
    want += std::clamp<int64_t>(value, 0, 100);
  }
  auto r = UpsertScreened(cs.s(), postings, kT0, marks);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Added.size(), postings.size());
  // The sum would not notice ratings swapped between jobs, which is why single ids are checked as
  // well.
  EXPECT_EQ(One(cs.s(), "SELECT sum(relevance) FROM jobs"), std::to_string(want));
  // Counts the jobs whose two copies of the relevance are equal; it has to be all of them.
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM jobs j JOIN job_relevance r ON r.job_id = j.id "
                        "AND r.relevance = j.relevance"),
            "1203");
  EXPECT_EQ(One(cs.s(), "SELECT relevance FROM jobs WHERE id = 'p0'"), "0");
  EXPECT_EQ(One(cs.s(), "SELECT relevance FROM jobs WHERE id = 'p140'"), "100");
  EXPECT_EQ(One(cs.s(), "SELECT relevance FROM jobs WHERE id = 'p1202'"), "0");
  EXPECT_EQ(One(cs.s(), "SELECT relevance FROM jobs WHERE id = 'p1107'"), "37");
}

TEST(ScreenedReads, ListTheRulesColumnsAndReportUnreadablePostings) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("n1", "Data Analyst"), Posting("n2"), Posting("f1"), Posting("s1")});
  ASSERT_TRUE(SetPrefiltered(cs.s(), "f1", "excluded company: Acme").has_value());
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored', score = 50 WHERE id = 's1'");
  ASSERT_TRUE(SetRelevance(cs.s(), {{"n1", 44}}).has_value());
  // Sorts the ids, since most of these reads promise no order.
  auto ids = [](const std::vector<ScreenedJob>& list) {
    std::vector<std::string> out;
    for (const auto& j : list) out.push_back(j.Job.ID);
    std::sort(out.begin(), out.end());
    return out;
  };
  auto rows = UnscoredRowIDs(cs.s());
  ASSERT_TRUE(rows.has_value()) << rows.error().Message();
  auto unscored = ScreenedByRowID(cs.s(), *rows);
  ASSERT_TRUE(unscored.has_value()) << unscored.error().Message();
  EXPECT_EQ(ids(*unscored), (std::vector<std::string>{"n1", "n2"}));
  for (const auto& j : *unscored) {
    EXPECT_EQ(j.Status, "new");
    // An unrated job shows -1 in its own row and no value in Rated, so the two ways of being
    // unrated are told apart.
    EXPECT_EQ(j.Relevance, j.Job.ID == "n1" ? 44 : -1);
    EXPECT_EQ(j.Rated, j.Job.ID == "n1" ? std::optional<int64_t>(44) : std::nullopt);
    EXPECT_EQ(j.Job.Title, j.Job.ID == "n1" ? "Data Analyst" : "Engineer");
  }
  // Titles without decoding, with a hand-added job and an unreadable one about.
  jobs::Job manual = Posting("manual:1", "Own Title");
  manual.Source = "manual";
  MustUpsert(cs.s(), {manual, Posting("broken", "Broken")});
  MustExec(cs.s(), "UPDATE jobs SET json = '{' WHERE id = 'broken'");
  // The one title is that of f1, the only job set aside; "Engineer" is what Posting uses when no
  // title is passed.
  EXPECT_EQ(PrefilteredTitles(cs.s()).value(), std::vector<std::string>{"Engineer"});
  // Takes the two extra jobs away again so that the lists below hold only the first four.
  MustExec(cs.s(), "DELETE FROM jobs WHERE id IN ('manual:1', 'broken')");
  auto only_ids = UnscoredIDs(cs.s()).value();
  std::sort(only_ids.begin(), only_ids.end());
  EXPECT_EQ(only_ids, (std::vector<std::string>{"n1", "n2"}));
  auto filtered = PrefilteredScreened(cs.s()).value();
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_EQ(filtered[0].FilteredReason, "excluded company: Acme");
  EXPECT_EQ(ids(ScoredVisibilityScreened(cs.s(), true).value()), std::vector<std::string>{"s1"});
  EXPECT_TRUE(ScoredVisibilityScreened(cs.s(), false).value().empty());
  // One unscored job, one scored job and one unknown id: the lookup by id does not filter on
  // status, and it passes over the unknown one.
  std::vector<std::string> wanted = {"n2", "s1", "nope"};
  EXPECT_EQ(ids(ScreenedByID(cs.s(), wanted).value()), (std::vector<std::string>{"n2", "s1"}));

  MustExec(cs.s(), "UPDATE jobs SET json = '{' WHERE id = 'n2'");
  // Reuses the row ids listed earlier. They still name the same rows, so the read reaches n2 and
  // fails on its text.
  auto bad = ScreenedByRowID(cs.s(), *rows);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Message().starts_with("job n2: ")) << bad.error().Message();
}


// One way a stored posting's text is written after it was first stored, and
// whether the row's own print is still there after it.
struct PrintCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table below cannot capture anything and get
  // the store as their argument.
  void (*write)(ClockStore&);
  bool kept;  // the row holds a print (else the peek works it out from the text)
};

class PeekPrintFixture : public ::testing::TestWithParam<PrintCase> {};

// Whoever wrote the text last, the peek gives the print of the text as it is
// stored now: a print left over from an earlier text would let a verdict made
// on that text be taken for this one.
TEST_P(PeekPrintFixture, IsThePrintOfTheTextStoredNow) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("p")});
  const std::string first = One(cs.s(), "SELECT json FROM jobs WHERE id = 'p'");
  // An ASSERT that fails inside the writer returns only from the writer, so the checks below still
  // run.
  GetParam().write(cs);
  const std::string text = One(cs.s(), "SELECT json FROM jobs WHERE id = 'p'");
  auto peeked = PeekUnscored(cs.s());
  ASSERT_TRUE(peeked.has_value()) << peeked.error().Message();
  ASSERT_EQ(peeked->size(), 1u);
  EXPECT_EQ((*peeked)[0].ID, "p");
  EXPECT_EQ((*peeked)[0].Print, printOf(text));
  // Some writers leave the text as it was, and then the old print is also the right one.
  if (text != first) {
    EXPECT_NE((*peeked)[0].Print, printOf(first));
  }
  // Tells whether the print came from the row or had to be worked out, which the value checked
  // above cannot show.
  EXPECT_EQ(One(cs.s(), "SELECT json_hash IS NOT NULL AND json_size IS NOT NULL FROM jobs"),
            GetParam().kept ? "1" : "0");
}

INSTANTIATE_TEST_SUITE_P(
    Writers, PeekPrintFixture,
    ::testing::Values(
        PrintCase{"StoredOnce", [](ClockStore&) {}, true},
        PrintCase{"ListedAgainOtherwise",
                  [](ClockStore& cs) {
                    jobs::Job other = Posting("p");
                    other.DescriptionText = "Build other things.";
                    MustUpsert(cs.s(), {other});
                  },
                  true},
        PrintCase{"ListedAgainWithoutDetails",
                  [](ClockStore& cs) {
                    // A listing that lacks its details must not replace a posting that has them,
                    // so the title stays "Engineer" and the print stays valid.
                    jobs::Job bare = Posting("p", "Other title");
                    bare.DetailsPending = true;
                    MustUpsert(cs.s(), {bare});
                    ASSERT_EQ(MustJob(cs.s(), "p").Job.Title, "Engineer");
                  },
                  true},
        PrintCase{"DetailsSaved",
                  [](ClockStore& cs) {
                    jobs::Job more = Posting("p");
                    more.DescriptionText = "Build things, and more.";
                    ASSERT_TRUE(SaveJobDetails(cs.s(), more, kT0.Add(base::Hour)).has_value());
                  },
                  true},
        PrintCase{"ChangedWithSQL",
                  [](ClockStore& cs) {
                    // Changes the text without giving a print for it, so the row must not keep the
                    // old one.
                    MustExec(cs.s(), "UPDATE jobs SET json = json_set(json, '$.location', 'Lisbon')");
                  },
                  false},
        PrintCase{"ChangedWithSQLThatRewritesThePrint",
                  [](ClockStore& cs) {
                    // Naming the print columns in the same UPDATE, with their old values, must not
                    // carry the old print over to the new text.
                    MustExec(cs.s(), "UPDATE jobs SET json = json_set(json, '$.location', 'Lisbon'), "
                                     "json_hash = json_hash, json_size = json_size");
                  },
                  false},
        PrintCase{"SameTextWrittenWithSQL",
                  [](ClockStore& cs) { MustExec(cs.s(), "UPDATE jobs SET json = json || ''"); }, true},
        PrintCase{"PrintClearedWithSQL",
                  [](ClockStore& cs) { MustExec(cs.s(), "UPDATE jobs SET json_hash = NULL"); }, false}),
    [](const ::testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

TEST(PeekUnscored, ReadsNoPostingThatHasAPrint) {
  ClockStore cs;
  std::vector<jobs::Job> postings;
  for (int i = 0; i < 200; ++i) {
    jobs::Job j = Posting("p" + std::to_string(i));
    j.DescriptionText = std::string(20000, 'x');  // several pages each
    postings.push_back(std::move(j));
  }
  MustUpsert(cs.s(), postings);
  auto pages = [&](auto read) {
    // PagesRead is a running count, so the cost of a read is the difference around it.
    int64_t before = cs.s().PagesRead().value();
    read();
    return cs.s().PagesRead().value() - before;
  };
  // The yardstick is listing the row ids and decoding all the postings, which has to read every
  // long text.
  const int64_t whole = pages([&] {
    auto rows = UnscoredRowIDs(cs.s()).value();
    EXPECT_EQ(ScreenedByRowID(cs.s(), rows).value().size(), 200u);
  });
  auto peek = [&] { EXPECT_EQ(PeekUnscored(cs.s()).value().size(), 200u); };
  // Less than a quarter of the full read: if that took 1000 pages, the peek must stay below 250.
  EXPECT_LT(pages(peek) * 4, whole);
  // Without their prints, the postings are read again.
  MustExec(cs.s(), "UPDATE jobs SET json_hash = NULL");
  // More than half of the full read, showing that the saving above comes from the stored prints
  // and that the page count does notice when texts are read.
  EXPECT_GT(pages(peek) * 2, whole);
}

}  // namespace
}  // namespace kestrova::store
