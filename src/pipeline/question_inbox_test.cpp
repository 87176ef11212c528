/*
 * Checks the question inbox, the profile's current answers and the AI first drafts by calling the
 * service over a store held by the test harness. The fixture fills in a profile and builds the
 * service; a test then stores jobs, adds dry runs for them and asks the service what is still
 * open. What the service returns depends on those stored rows, so jobs, runs and drafts are
 * written before the call that reads them. Tests that need a failing profile or a recording AI
 * build a second service from changed harness options.
 */
#include "pipeline/question_inbox.h"

#include <gtest/gtest.h>

#include <mutex>

#include "pipeline/test_support.h"
#include "store/job_status.h"
#include "store/tracker.h"

namespace kestrova::pipeline {
namespace {

using store::testing::kT0;
using store::testing::MustUpsert;
using store::testing::Posting;

// The open question of these tests: required, with neither a value nor a source. Its counterpart
// kEmail already carries a value from the profile, so a run holding only kEmail leaves nothing to
// ask.
const store::FieldResult kWhy{.Label = "Why do you want to work here?", .FieldType = "textarea",
                              .Value = "", .Source = "", .Required = true};
const store::FieldResult kEmail{.Label = "Email", .FieldType = "text", .Value = "a@b.c",
                                .Source = "profile", .Required = true};

// The harness is declared before the service, so the service is destroyed first, while the harness
// and its store still exist.
struct Inbox : ::testing::Test {
  testing::Harness h;
  std::unique_ptr<Service> s;
  void SetUp() override {
    h.prof.Basics.Name = "Ana Lima";
    h.prof.Basics.Email = "a@b.c";
    s = h.make();
  }
  store::Store& st() { return *h.ts.store; }
  // Stores the posting first, because the score and status are then set on it by ID. The ASSERT in
  // this helper returns from the helper alone: after a failure here the test body goes on running.
  void job(const std::string& id, std::string_view status, int64_t score) {
    MustUpsert(st(), {Posting(id, "Engineer " + id)});
    ASSERT_TRUE(store::SetScore(st(), id, store::Scored{.Score = score}, status, "").has_value());
  }
  // Adds a finished dry run dated one hour before kT0. Fields holds what the form showed; unfilled
  // repeats those the run left blank, and is empty unless a test passes it.
  void dryRun(const std::string& id, std::vector<store::FieldResult> fields,
              std::vector<store::FieldResult> unfilled = {}) {
    store::ApplyRun run;
    run.JobID = id;
    run.Mode = std::string(store::ModeDryRun);
    run.StartedAt = kT0.Add(-base::Hour);
    run.FinishedAt = kT0.Add(-base::Hour);
    run.Fields = std::move(fields);
    run.Unfilled = std::move(unfilled);
    ASSERT_TRUE(store::AddApplyRun(st(), run).has_value());
  }
  static std::vector<std::string> jobIDs(const QuestionInbox& in) {
    std::vector<std::string> out;
    for (const auto& v : in.Jobs) out.push_back(v.ID);
    return out;
  }
};

// Covers an empty store, a job without a dry run and a job whose run has nothing open. The JSON
// check pins both lists to [] rather than null, which is what a reader of the jobs list relies on.
TEST_F(Inbox, NothingToAskGivesAnEmptyInboxWithAJobsList) {
  auto empty = s->QuestionInbox(base::Background());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->Questions.empty());
  EXPECT_EQ(*base::json::Marshal(*empty), R"({"questions":[],"jobs":[]})");

  job("a", store::StatusQueued, 80);  // no dry run
  job("b", store::StatusQueued, 70);
  dryRun("b", {kEmail});  // nothing open
  auto none = s->QuestionInbox(base::Background());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->Questions.empty());
  EXPECT_TRUE(none->Jobs.empty());
}

// Two jobs ask the same question, so it comes back once with both IDs, 90 before 60, though the
// lower score was stored first. The applied job is left out despite its 95, and the job scored 75
// has no open field, so it is missing from the jobs list too.
TEST_F(Inbox, OneQuestionForTheJobsThatAskItInScoreOrder) {
  job("low", store::StatusTailored, 60);
  job("high", store::StatusQueued, 90);
  job("applied", store::StatusApplied, 95);
  job("calm", store::StatusQueued, 75);
  dryRun("low", {kEmail, kWhy});
  dryRun("high", {kWhy});
  dryRun("applied", {kWhy});
  dryRun("calm", {kEmail});
  auto in = s->QuestionInbox(base::Background());
  ASSERT_TRUE(in.has_value()) << in.error().Message();
  ASSERT_EQ(in->Questions.size(), 1u);
  EXPECT_EQ(in->Questions[0].JobIDs, (std::vector<std::string>{"high", "low"}));
  EXPECT_EQ(jobIDs(*in), (std::vector<std::string>{"high", "low"}));
}

// The run lists the question under both Fields and Unfilled, and it must still count once.
TEST_F(Inbox, ASavedDraftAnswersTheQuestion) {
  job("a", store::StatusQueued, 80);
  dryRun("a", {kEmail, kWhy}, {kWhy});  // filled blank, so listed unfilled too
  auto before = s->QuestionInbox(base::Background());
  ASSERT_TRUE(before.has_value());
  ASSERT_EQ(before->Questions.size(), 1u);

  // The key has to match the open field for the draft to answer it: the label in lower case, the
  // field type, then an empty last part, joined by "|".
  const std::vector<store::Draft> drafts = {{.JobID = "a",
                                             .FieldKey = "why do you want to work here?|textarea|",
                                             .Label = kWhy.Label,
                                             .FieldType = "textarea",
                                             .Value = "I like the product."}};
  ASSERT_TRUE(store::SaveDrafts(st(), "a", drafts, kT0).has_value());
  auto after = s->QuestionInbox(base::Background());
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->Questions.empty());
  EXPECT_TRUE(after->Jobs.empty());
}

// A profile that can't be loaded must surface as an error, not as an empty inbox that would look
// like nothing left to ask. The profile's own message comes through unchanged.
TEST_F(Inbox, AFailingProfileEndsIt) {
  Options o = h.options();
  o.Profiles = [](const base::Context&) -> base::Result<profile::Profile> {
    return base::Fail(base::Error::New("profile unreadable"));
  };
  auto broken = h.make(std::move(o));
  auto got = broken->QuestionInbox(base::Background());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "profile unreadable");
  auto now = broken->AnswersNow(base::Background(), "", {kEmail});
  ASSERT_FALSE(now.has_value());
}

// An empty job ID answers from the profile alone, while an ID that isn't stored fails with
// ErrNotFound. The result has one entry per field in the order given, including fields without an
// answer.
TEST_F(Inbox, AnswersNowFromTheProfileAloneOrForAJob) {
  auto got = s->AnswersNow(base::Background(), "", {kEmail, kWhy});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_TRUE((*got)[0].Answered);
  EXPECT_EQ((*got)[0].Value, "a@b.c");
  EXPECT_FALSE((*got)[1].Answered);

  auto missing = s->AnswersNow(base::Background(), "nope", {kEmail});
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::Is(missing.error(), store::ErrNotFound)) << missing.error().Message();

  job("a", store::StatusQueued, 80);
  auto forJob = s->AnswersNow(base::Background(), "a", {kEmail});
  ASSERT_TRUE(forJob.has_value());
  EXPECT_TRUE((*forJob)[0].Answered);
}

// Records the single questions it is asked.
struct draftBrain final : testing::quietBrain {
  // Guards the recorded requests while Answer appends to them. The test reads them without the
  // lock, after the DraftAnswer call has returned.
  std::mutex mu;
  std::vector<tasks::AnswerQuestionRequest> asked;
  base::Result<tasks::AnswerQuestionResponse> Answer(const base::Context&,
                                                     tasks::AnswerQuestionRequest r) override {
    std::lock_guard lock(mu);
    asked.push_back(r);
    return tasks::AnswerQuestionResponse{.Answer = "  I build things.\n", .NeedsReview = true};
  }
};

// Each successful draft must add exactly one request to the recorder, so its size is checked after
// every step along with what was sent.
TEST_F(Inbox, DraftAnswerAsksTheAIOnce) {
  auto brain = std::make_shared<draftBrain>();
  Options o = h.options();
  o.Brain = brain;
  auto ai = h.make(std::move(o));

  // A question of spaces alone is refused before the AI is asked, hence the empty recorder.
  auto blank = ai->DraftAnswer(base::Background(), {.Question = "   "});
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().Message(), "no question to draft");
  EXPECT_TRUE(brain->asked.empty());

  // Without a job ID the request carries the profile but no job, the question is trimmed, and the
  // missing field type becomes "textarea".
  auto plain = ai->DraftAnswer(base::Background(), {.Question = "  Why us? ", .MaxLength = 300});
  ASSERT_TRUE(plain.has_value()) << plain.error().Message();
  EXPECT_EQ(plain->Answer, "I build things.");
  EXPECT_TRUE(plain->NeedsReview);
  ASSERT_EQ(brain->asked.size(), 1u);
  EXPECT_EQ(brain->asked[0].Question, "Why us?");
  EXPECT_EQ(brain->asked[0].FieldType, "textarea");
  EXPECT_EQ(brain->asked[0].MaxLength, 300);
  EXPECT_EQ(brain->asked[0].Profile.Basics.Name, "Ana Lima");
  EXPECT_FALSE(brain->asked[0].Job.has_value());

  job("a", store::StatusQueued, 80);
  store::Tailored t;
  // Differs from the profile's "Ana Lima", so the name in the recorded request proves that the
  // tailored resume was sent.
  t.Resume.Name = "Ana (tailored)";
  t.CreatedAt = kT0;
  ASSERT_TRUE(store::SaveTailored(st(), "a", t).has_value());
  auto forJob = ai->DraftAnswer(base::Background(),
                                {.JobID = "a", .Question = "Size?", .FieldType = "select",
                                 .Options = {"S", "M"}});
  ASSERT_TRUE(forJob.has_value());
  ASSERT_EQ(brain->asked.size(), 2u);
  EXPECT_EQ(brain->asked[1].FieldType, "select");
  EXPECT_EQ(brain->asked[1].Options, (std::vector<std::string>{"S", "M"}));
  ASSERT_TRUE(brain->asked[1].Job.has_value());
  EXPECT_EQ(brain->asked[1].Job->ID, "a");
  ASSERT_TRUE(brain->asked[1].Resume.has_value());
  EXPECT_EQ(brain->asked[1].Resume->Name, "Ana (tailored)");

  auto unknown = ai->DraftAnswer(base::Background(), {.JobID = "nope", .Question = "Why?"});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(base::Is(unknown.error(), store::ErrNotFound));
}

}  // namespace
}  // namespace kestrova::pipeline
