/*
 * Checks verdicts, relevance, failure counts, the pending mark and cached form answers, with a new
 * store in each test. Results are read back through the store functions, and by SQL where row
 * counts or stored text matter. Ids without a job are tried as well, because some functions fail
 * on them while others succeed and write nothing.
 */
#include "store/triage.h"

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

TEST(Triage, SaveReplaceAndUntriaged) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b")});
  ASSERT_TRUE(SaveTriage(cs.s(), Triage{"a", "keep", "fits", "ai", kT0}).has_value());
  ASSERT_TRUE(SaveTriage(cs.s(), Triage{"a", "drop", "no", "ai", kT0.Add(base::Hour)}).has_value());
  auto t = JobTriage(cs.s(), "a").value();
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->Verdict, "drop");
  EXPECT_EQ(t->JobID, "a");
  EXPECT_EQ(t->At, kT0.Add(base::Hour));
  // The row count and the answers column are joined into one text: 1[] means one row after two
  // saves, with an empty list.
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) || answers FROM job_triage"), "1[]");
  EXPECT_FALSE(JobTriage(cs.s(), "b").value().has_value());
  // Unlike the relevance and cache writers, saving a verdict for an unknown job is an error.
  EXPECT_FALSE(SaveTriage(cs.s(), Triage{"nope", "keep", "", "ai", kT0}).has_value());
  // The limit of -1 lets all rows through, so b is alone only because a has a verdict.
  auto un = Untriaged(cs.s(), -1, {});
  ASSERT_TRUE(un.has_value());
  ASSERT_EQ(un->size(), 1u);
  EXPECT_EQ((*un)[0].Job.ID, "b");
}

TEST(Relevance, ClampedInBothPlacesAndUnknownIds) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b"), Posting("c")});
  // One batch holds a value below the range, one above it and an unknown id, which must not make
  // the other two fail.
  ASSERT_TRUE(SetRelevance(cs.s(), {{"a", -5}, {"b", 180}, {"nope", 50}}).has_value());
  EXPECT_EQ(Relevance(cs.s(), "a").value(), 0);
  EXPECT_EQ(Relevance(cs.s(), "b").value(), 100);
  EXPECT_EQ(Relevance(cs.s(), "c").value(), -1);
  EXPECT_EQ(testing::Column(cs.s(), "SELECT job_id || '=' || relevance FROM job_relevance ORDER BY job_id"),
            (std::vector<std::string>{"a=0", "b=100"}));
  auto missing = Relevance(cs.s(), "nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), ErrNoRows);
  // The missing row error must not match ErrNotFound, so callers of Relevance have to test for
  // ErrNoRows.
  EXPECT_FALSE(base::Is(missing.error(), ErrNotFound));
}

TEST(Relevance, AValueHeldInOnlyOnePlaceIsWrittenToBoth) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a"), Posting("b"), Posting("c")});
  ASSERT_TRUE(SetRelevance(cs.s(), {{"a", 40}, {"b", 40}}).has_value());
  // a: only the jobs row holds the new value; b: only the relevance row; c: both.
  testing::MustExec(cs.s(), "UPDATE jobs SET relevance = 70 WHERE id = 'a'");
  testing::MustExec(cs.s(), "UPDATE job_relevance SET relevance = 70 WHERE job_id = 'b'");
  // Puts 70 in both places for c, so the next call finds nothing to change there, while a and b
  // each differ in one place.
  ASSERT_TRUE(SetRelevance(cs.s(), {{"c", 70}}).has_value());
  ASSERT_TRUE(SetRelevance(cs.s(), {{"a", 70}, {"b", 70}, {"c", 70}}).has_value());
  EXPECT_EQ(testing::Column(cs.s(), "SELECT id || '=' || relevance FROM jobs ORDER BY id"),
            (std::vector<std::string>{"a=70", "b=70", "c=70"}));
  EXPECT_EQ(testing::Column(cs.s(), "SELECT job_id || '=' || relevance FROM job_relevance ORDER BY job_id"),
            (std::vector<std::string>{"a=70", "b=70", "c=70"}));
}

TEST(ScoreFailures, CountAndClear) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a")});
  EXPECT_EQ(AddScoreFailure(cs.s(), "a", "one", kT0).value(), 1);
  EXPECT_EQ(AddScoreFailure(cs.s(), "a", "two", kT0).value(), 2);
  // Only the newest error text is kept, while the count covers both failures.
  EXPECT_EQ(One(cs.s(), "SELECT last_error FROM score_failures"), "two");
  ASSERT_TRUE(ClearScoreFailures(cs.s(), "a").has_value());
  // Clearing deletes the row, and a missing row reads as 0.
  EXPECT_EQ(ScoreFailures(cs.s(), "a").value(), 0);
  auto missing = AddScoreFailure(cs.s(), "nope", "x", kT0);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "job nope: store: not found");
}

TEST(ReasonsPending, MarkOnceAndSetReasonsClears) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a")});
  ASSERT_TRUE(SetReasonsPending(cs.s(), "a", true).has_value());
  ASSERT_TRUE(SetReasonsPending(cs.s(), "a", true).has_value());
  // Neither the repeated mark nor the unknown job is an error, and the count of 1 shows that
  // neither added a row.
  ASSERT_TRUE(SetReasonsPending(cs.s(), "nope", true).has_value());
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM score_reasons_pending"), "1");
  // Moves the clock, so that an update time touched by SetReasons would no longer equal kT0.
  cs.clock.Advance(base::Hour);
  ASSERT_TRUE(SetReasons(cs.s(), "a", {"r"}, {}).has_value());
  EXPECT_FALSE(ReasonsPending(cs.s(), "a").value());
  JobRecord r = MustJob(cs.s(), "a");
  EXPECT_EQ(r.Reasons, std::vector<std::string>{"r"});
  EXPECT_EQ(r.UpdatedAt, kT0);
  // An empty list is stored as [] and not as null.
  EXPECT_EQ(One(cs.s(), "SELECT concerns FROM jobs"), "[]");
  auto missing = SetReasons(cs.s(), "nope", {}, {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), ErrNotFound);
}

TEST(FormAnswers, RoundTripUnreadableAndUnknownJob) {
  ClockStore cs;
  MustUpsert(cs.s(), {Posting("a")});
  FormAnswers fa{.Inputs = "v1", .AnswerKeys = {"k"},
                 .Answers = {CachedAnswer{.Label = "Name", .FieldType = "text", .Answer = "Ana"}},
                 .UpdatedAt = kT0};
  ASSERT_TRUE(SaveFormAnswers(cs.s(), "a", fa).has_value());
  // Succeeds without writing, as the count of 1 shows.
  ASSERT_TRUE(SaveFormAnswers(cs.s(), "nope", fa).has_value());
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM form_answer_cache"), "1");
  // Options and MaxLength are empty here, and OmitEmpty keeps them out of the stored text.
  EXPECT_EQ(One(cs.s(), "SELECT answers FROM form_answer_cache"),
            "[{\"label\":\"Name\",\"fieldType\":\"text\",\"answer\":\"Ana\"}]");
  auto got = GetFormAnswers(cs.s(), "a").value();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Inputs, "v1");
  EXPECT_EQ(got->Answers.size(), 1u);
  EXPECT_EQ(got->UpdatedAt, kT0);
  // Breaks only the answers column. The keys still decode, yet the whole entry must read as none,
  // and without an error.
  MustExec(cs.s(), "UPDATE form_answer_cache SET answers = 'not json'");
  auto bad = GetFormAnswers(cs.s(), "a");
  ASSERT_TRUE(bad.has_value());
  EXPECT_FALSE(bad->has_value());
  EXPECT_FALSE(GetFormAnswers(cs.s(), "b").value().has_value());
}

}  // namespace
}  // namespace kestrova::store
