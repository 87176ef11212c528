/*
 * Runs the manual-answer calls against a real store and checks both their results and the rows
 * they leave behind. Each fixture test starts with two jobs, j1 and j2, adds questions through
 * MustAdd and reads them back through MustList or raw SQL. Rules kept by the database, such as the
 * allowed kinds and sources, are tested by breaking them and then checking that the stored rows
 * did not change.
 */
#include "store/manual_answers.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

TEST(QuestionKeyTest, FoldsCaseSpaceAndTrailingMarks) {
  struct Case {
    std::string_view in, want;
  };
  // The trailing marks are cut as a set, in any mix, until another character is met: "Full name:*:
  // " loses four characters, while "Salary? *" stops at the "?". The accented case needs
  // lower-casing beyond ASCII, and "*:" shows that a key can end up empty.
  const Case cases[] = {
      {"Why do you want to work here?", "why do you want to work here?"},
      {"  Why   do you\twant\nto work here?  ", "why do you want to work here?"},
      {"Full name *", "full name"},
      {"Full name:*: ", "full name"},
      {"Full name :", "full name"},
      {"Notice period.", "notice period."},
      {"Salary? *", "salary?"},
      {"ÉQUIPE PRÉFÉRÉE", "équipe préférée"},
      {"*:", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuestionKey(c.in), c.want) << c.in;
}

struct ManualAnswersTest : ::testing::Test {
  ClockStore cs;
  // manual_answers.job_id references jobs, so both jobs must be stored before any question can be
  // added.
  void SetUp() override { MustUpsert(cs.s(), {Posting("j1"), Posting("j2")}); }

  // Uses EXPECT because the ASSERT macros need a function returning void. On a failure the test
  // goes on with -1, which no successful call returns, so the caller's check of the count fails
  // too.
  int64_t MustAdd(std::string_view job, std::vector<ManualQuestion> qs, base::Time at = kT0) {
    auto r = AddManualQuestions(cs.s(), job, qs, at);
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    return r.value_or(-1);
  }
  std::vector<ManualAnswer> MustList(std::string_view job) {
    auto r = ManualAnswers(cs.s(), job);
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    return r.value_or(std::vector<ManualAnswer>{});
  }
  // Joins the texts in list order, so one string comparison checks content and order together.
  std::string Questions(std::string_view job) {
    std::string out;
    for (const ManualAnswer& a : MustList(job)) {
      if (!out.empty()) out += "|";
      out += a.Question;
    }
    return out;
  }
  // Reads positions by SQL because ManualAnswer does not carry them. The inner SELECT sorts the
  // rows before group_concat joins them.
  std::string Positions(std::string_view job) {
    return One(cs.s(),
               "SELECT group_concat(position, ',') FROM (SELECT position FROM "
               "manual_answers WHERE job_id = ? ORDER BY position)",
               {job});
  }
};

TEST_F(ManualAnswersTest, DuplicatesAreDroppedAndTheFirstTextWins) {
  // Both texts fold to "why us?", so only the first is stored, with its own kind and limit.
  EXPECT_EQ(MustAdd("j1", {{"Why us?", "long", 500}, {"why  US?", "short", 0}}), 1);
  // The trailing ":" is cut from the key, which makes this a repeat of the stored question.
  EXPECT_EQ(MustAdd("j1", {{"Why us?:", "short", 0}}), 0);
  EXPECT_EQ(MustAdd("j1", {{"Why us", "short", 0}}), 1);  // without "?" it is another question
  // The same question on another job is its own.
  EXPECT_EQ(MustAdd("j2", {{"WHY US?", "short", 0}}), 1);

  std::vector<ManualAnswer> got = MustList("j1");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Question, "Why us?");
  EXPECT_EQ(got[0].Kind, "long");
  EXPECT_EQ(got[0].MaxLength, 500);
  EXPECT_EQ(got[0].JobID, "j1");
  EXPECT_EQ(got[0].Answer, "");
  EXPECT_EQ(got[0].Source, "");
  EXPECT_FALSE(got[0].NeedsReview);
  EXPECT_TRUE(got[0].CreatedAt.Equal(kT0));
  EXPECT_TRUE(got[0].UpdatedAt.Equal(kT0));
  // The stored key is the folded form, while Question above keeps the text as it was pasted.
  EXPECT_EQ(One(cs.s(), "SELECT qkey FROM manual_answers WHERE id = ?", {got[0].ID}), "why us?");
  EXPECT_EQ(got[1].Question, "Why us");
  EXPECT_EQ(Positions("j1"), "1,2");
}

TEST_F(ManualAnswersTest, PositionsContinueAfterTheHighest) {
  EXPECT_EQ(MustAdd("j1", {{"One", "short", 0}, {"Two", "short", 0}, {"Three", "short", 0}}), 3);
  std::vector<ManualAnswer> got = MustList("j1");
  ASSERT_EQ(got.size(), 3u);
  ASSERT_TRUE(DeleteManualQuestion(cs.s(), "j1", got[1].ID).has_value());
  // A duplicate inside the list does not leave a gap.
  EXPECT_EQ(MustAdd("j1", {{"Four", "short", 0}, {"one", "short", 0}, {"Five", "long", 0}}), 2);
  // Deleting "Two" leaves positions 1 and 3, so the next call starts at 3 + 1. "Four" takes 4, the
  // repeated "one" takes none and "Five" takes 5; the hole at 2 is not filled.
  EXPECT_EQ(Positions("j1"), "1,3,4,5");
  EXPECT_EQ(Questions("j1"), "One|Three|Four|Five");
}

TEST_F(ManualAnswersTest, ARefusedRowRollsTheWholeCallBack) {
  // A bad kind is refused by the database even though duplicates are
  // otherwise passed over without an error.
  auto r = AddManualQuestions(
      cs.s(), "j1", std::vector<ManualQuestion>{{"Fine", "short", 0}, {"Bad", "essay", 0}}, kT0);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Message().find("CHECK constraint failed") != std::string::npos)
      << r.error().Message();
  // "Fine" was inserted before "Bad" was refused, so an empty list shows that the transaction took
  // it back.
  EXPECT_EQ(Questions("j1"), "");

  auto unknown =
      AddManualQuestions(cs.s(), "nope", std::vector<ManualQuestion>{{"Q", "short", 0}}, kT0);
  // Here the foreign key refuses the row, since no job has the id "nope".
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM manual_answers"), "0");

  // An empty list is a success that adds nothing.
  EXPECT_EQ(MustAdd("j1", {}), 0);
}

TEST_F(ManualAnswersTest, ListIsInPositionOrderNotIdOrder) {
  MustAdd("j1", {{"A", "short", 0}, {"B", "short", 0}, {"C", "short", 0}});
  // None of the manual-answer calls moves a stored question, so the positions are changed by SQL.
  MustExec(cs.s(), "UPDATE manual_answers SET position = 10 WHERE question = 'A'");
  MustExec(cs.s(), "UPDATE manual_answers SET position = 1 WHERE question = 'C'");
  // C is now at 1, B still at 2 and A at 10, the reverse of the id order.
  EXPECT_EQ(Questions("j1"), "C|B|A");
  // Equal positions fall back to id order.
  MustExec(cs.s(), "UPDATE manual_answers SET position = 5");
  EXPECT_EQ(Questions("j1"), "A|B|C");
  EXPECT_TRUE(MustList("j2").empty());
}

TEST_F(ManualAnswersTest, OneQuestionIsAddressedByJobAndId) {
  MustAdd("j1", {{"Mine", "short", 0}});
  MustAdd("j2", {{"Theirs", "short", 0}});
  int64_t mine = MustList("j1")[0].ID;
  int64_t theirs = MustList("j2")[0].ID;

  auto got = GetManualAnswer(cs.s(), "j1", mine);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->Question, "Mine");

  auto other = GetManualAnswer(cs.s(), "j1", theirs);
  ASSERT_FALSE(other.has_value());
  EXPECT_TRUE(base::Is(other.error(), ErrNotFound));

  auto upd = UpdateManualQuestion(cs.s(), "j1", theirs, "long", 10, kT0);
  ASSERT_FALSE(upd.has_value());
  EXPECT_TRUE(base::Is(upd.error(), ErrNotFound));

  auto del = DeleteManualQuestion(cs.s(), "j1", theirs);
  ASSERT_FALSE(del.has_value());
  EXPECT_TRUE(base::Is(del.error(), ErrNotFound));

  // Unlike update and delete, saving reports a question of another job as false and not as
  // ErrNotFound.
  auto saved = SaveManualAnswer(cs.s(), "j1", theirs, ManualAnswer{.Answer = "x", .Source = "user"},
                                false, kT0);
  ASSERT_TRUE(saved.has_value());
  EXPECT_FALSE(*saved);
  // Reads the row through its own job to show that the calls made under j1 left it alone.
  EXPECT_EQ(MustList("j2")[0].Answer, "");
}

TEST_F(ManualAnswersTest, UpdateChangesKindAndLimit) {
  MustAdd("j1", {{"Q", "short", 0}});
  int64_t id = MustList("j1")[0].ID;
  base::Time later = kT0.Add(base::Hour);
  ASSERT_TRUE(UpdateManualQuestion(cs.s(), "j1", id, "long", 300, later).has_value());
  ManualAnswer a = MustList("j1")[0];
  EXPECT_EQ(a.Kind, "long");
  EXPECT_EQ(a.MaxLength, 300);
  EXPECT_TRUE(a.UpdatedAt.Equal(later));
  EXPECT_TRUE(a.CreatedAt.Equal(kT0));

  auto bad = UpdateManualQuestion(cs.s(), "j1", id, "medium", 1, later);
  ASSERT_FALSE(bad.has_value());
  // The row matched but the CHECK on kind refused the value, so the error must differ from the one
  // for a missing question.
  EXPECT_FALSE(base::Is(bad.error(), ErrNotFound));
  EXPECT_EQ(MustList("j1")[0].Kind, "long");
}

TEST_F(ManualAnswersTest, SavingAnswers) {
  MustAdd("j1", {{"Q", "long", 0}});
  int64_t id = MustList("j1")[0].ID;
  base::Time t1 = kT0.Add(base::Minute);
  base::Time t2 = kT0.Add(2 * base::Minute);

  // A drafted answer fills an empty question.
  ManualAnswer drafted{
      .Answer = "Drafted", .Source = "llm", .NeedsReview = true, .Confidence = 0.75};
  auto r = SaveManualAnswer(cs.s(), "j1", id, drafted, true, t1);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(*r);
  ManualAnswer a = MustList("j1")[0];
  EXPECT_EQ(a.Answer, "Drafted");
  EXPECT_EQ(a.Source, "llm");
  EXPECT_TRUE(a.NeedsReview);
  EXPECT_DOUBLE_EQ(a.Confidence, 0.75);
  EXPECT_TRUE(a.UpdatedAt.Equal(t1));

  // The user's own answer replaces it.
  ManualAnswer mine{.Answer = "Mine", .Source = "user"};
  // With the flag off the stored draft is replaced. mine leaves NeedsReview and Confidence at
  // their defaults, and these are written too, which clears the draft's true and 0.75.
  r = SaveManualAnswer(cs.s(), "j1", id, mine, false, t2);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(*r);

  // A later draft never overwrites an answer.
  r = SaveManualAnswer(cs.s(), "j1", id, drafted, true, kT0.Add(base::Hour));
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(*r);
  a = MustList("j1")[0];
  EXPECT_EQ(a.Answer, "Mine");
  EXPECT_EQ(a.Source, "user");
  EXPECT_FALSE(a.NeedsReview);
  EXPECT_DOUBLE_EQ(a.Confidence, 0);
  // The refused draft came with a later time, yet UpdatedAt is still t2: a save that matches no
  // row writes nothing at all.
  EXPECT_TRUE(a.UpdatedAt.Equal(t2));

  // An unknown question is false, a bad source an error.
  r = SaveManualAnswer(cs.s(), "j1", id + 100, mine, false, t2);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(*r);
  r = SaveManualAnswer(cs.s(), "j1", id, ManualAnswer{.Answer = "x", .Source = "robot"}, false, t2);
  EXPECT_FALSE(r.has_value());
  // The CHECK on source fails the whole UPDATE, so the answer text is not replaced either.
  EXPECT_EQ(MustList("j1")[0].Answer, "Mine");
}

TEST_F(ManualAnswersTest, DeleteRemovesOneQuestion) {
  MustAdd("j1", {{"A", "short", 0}, {"B", "short", 0}});
  int64_t a = MustList("j1")[0].ID;
  ASSERT_TRUE(DeleteManualQuestion(cs.s(), "j1", a).has_value());
  EXPECT_EQ(Questions("j1"), "B");
  auto again = DeleteManualQuestion(cs.s(), "j1", a);
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(base::Is(again.error(), ErrNotFound));
  // Its key is free again, and ids are not reused.
  EXPECT_EQ(MustAdd("j1", {{"a", "short", 0}}), 1);
  // "B" is still at position 2 and the new "a" gets 3, so the new question is the second in the
  // list.
  EXPECT_GT(MustList("j1")[1].ID, a);
}

TEST_F(ManualAnswersTest, JSONForm) {
  ManualAnswer a{.ID = 7,
                 .JobID = "j1",
                 .Question = "Q",
                 .Kind = "short",
                 .Answer = "A",
                 .Source = "user",
                 .CreatedAt = kT0,
                 .UpdatedAt = kT0};
  auto text = base::json::Marshal(a);
  ASSERT_TRUE(text.has_value());
  // salaryQuestion is missing because it is false and marked OmitEmpty. maxLength and confidence
  // lack that mark and are written even at 0.
  EXPECT_EQ(*text,
            "{\"id\":7,\"jobId\":\"j1\",\"question\":\"Q\",\"kind\":\"short\",\"maxLength\":0,"
            "\"answer\":\"A\",\"source\":\"user\",\"needsReview\":false,\"confidence\":0,"
            "\"createdAt\":\"2024-05-01T10:00:00Z\",\"updatedAt\":\"2024-05-01T10:00:00Z\"}");
  a.SalaryQuestion = true;
  text = base::json::Marshal(a);
  ASSERT_TRUE(text.has_value());
  // Keys follow the order of the KESTROVA_JSON list, so the field comes directly before
  // confidence.
  EXPECT_NE(text->find("\"salaryQuestion\":true,\"confidence\""), std::string::npos) << *text;
}

}  // namespace
}  // namespace kestrova::store
