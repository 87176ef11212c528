// The question inbox, the review and the send agree on what is open: an
// AI draft marked for review keeps a send back until the user answers it
// in the inbox, the answer of one company never closes another's question,
// and a send takes the answer given for its own job.
#include <gtest/gtest.h>

#include "apply/fields/learn.h"
#include "apply/page/errors.h"
#include "pipeline/apply_test_support.h"
#include "pipeline/question_inbox.h"
#include "pipeline/review_drafts.h"
#include "pipeline/review_open.h"
#include "store/tracker.h"

namespace kestrova::pipeline {
namespace {

using testing::ApplyHarness;
using testing::kAdapter;
using testing::kT0;

constexpr std::string_view kWhyUs = "Why do you want to work here?";

store::FieldResult whyUs(std::string value) {
  return {.Label = std::string(kWhyUs), .FieldType = "textarea", .Value = std::move(value), .Source = "llm",
          .Required = true, .NeedsReview = true};
}

// A dry run of the reviewed adapter an hour before kT0; its id.
int64_t storedDryRun(ApplyHarness& a, const std::string& id, std::vector<store::FieldResult> fields,
                     std::vector<store::FieldResult> unfilled = {}) {
  return a.dryRunWith(id, kT0.Add(-base::Hour), std::move(fields), std::move(unfilled));
}

// A job (queued unless said) at a company with a dry run whose "why us"
// the AI drafted.
void jobAt(ApplyHarness& a, const std::string& id, const std::string& company,
           std::string_view status = store::StatusQueued) {
  store::testing::MustUpsert(a.st(), {store::testing::Posting(id, "Analyst", company)});
  ASSERT_TRUE(store::SetJobStatus(a.st(), id, status, "").has_value());
  a.tailor(id, kT0.Add(-2 * base::Hour));
  storedDryRun(a, id,
               {{.Label = "Email", .FieldType = "text", .Value = "ana@example.com", .Source = "profile"},
                whyUs("The AI's words for " + company)});
}

// What the question inbox's save does with an answer (App's
// SaveFieldAnswers): learned into the profile, and a draft of the job.
void answerInInbox(ApplyHarness& a, const apply::InboxQuestion& q, const std::string& value) {
  ASSERT_EQ(q.JobIDs.size(), 1u);
  const std::string& job = q.JobIDs[0];
  a.h.prof = apply::Learn(a.h.prof, {apply::LearnedAnswer{.Label = q.Label, .FieldType = q.FieldType,
                                                         .Intent = q.Intent, .Value = value, .Remember = true,
                                                         .Company = q.Company, .JobID = job}})
                 .first;
  const store::FieldResult asked{.Label = q.Label, .FieldType = q.FieldType, .Intent = q.Intent};
  const std::vector<store::Draft> drafts = {
      {.JobID = job, .FieldKey = fieldKey(asked), .Label = q.Label, .FieldType = q.FieldType, .Value = value}};
  ASSERT_TRUE(store::SaveDraftAnswers(a.st(), job, drafts, kT0).has_value());
}

std::vector<std::string> askedBy(const QuestionInbox& in) {
  std::vector<std::string> out;
  for (const apply::InboxQuestion& q : in.Questions) {
    for (const std::string& id : q.JobIDs) out.push_back(q.Company + " " + q.Label + " " + id);
  }
  return out;
}

TEST(InboxAndSend, AWhyUsQuestionAtTwoCompaniesIsAnsweredForEachAndSentWithItsOwnAnswer) {
  ApplyHarness a;
  const std::string lumen = "greenhouse:lumen:1";
  const std::string harbor = "greenhouse:harbor:1";
  jobAt(a, lumen, "Lumen Freight");
  jobAt(a, harbor, "Harbor Analytics");

  // Both reviews point to the inbox, and the inbox holds both questions,
  // one per company.
  auto in = a.s->QuestionInbox(base::Background());
  ASSERT_TRUE(in) << in.error().Message();
  std::vector<std::string> asked = askedBy(*in);
  std::ranges::sort(asked);
  EXPECT_EQ(asked, (std::vector<std::string>{"Harbor Analytics " + std::string(kWhyUs) + " " + harbor,
                                             "Lumen Freight " + std::string(kWhyUs) + " " + lumen}));
  EXPECT_EQ(in->Jobs.size(), 2u);

  // Before an answer no send goes out: each is refused before the applier
  // runs, naming the field and the inbox, and the job stays in the queue
  // (and in the inbox).
  auto early = a.s->ApplyJobs(base::Background(), {lumen}, "submit");
  ASSERT_TRUE(early) << early.error().Message();
  EXPECT_EQ((*early)[0].Error, openFieldsMessage({std::string(kWhyUs)}));
  EXPECT_NE((*early)[0].Error.find("question inbox"), std::string::npos);
  EXPECT_TRUE(a.applier.seen().empty());
  EXPECT_EQ(store::testing::MustJob(a.st(), lumen).Status, store::StatusQueued);

  // Lumen Freight's answer closes its own question only.
  const auto lumenQ = std::ranges::find(in->Questions, std::string("Lumen Freight"), &apply::InboxQuestion::Company);
  ASSERT_NE(lumenQ, in->Questions.end());
  answerInInbox(a, *lumenQ, "Lumen moves freight the way I like to build systems.");
  // On Lumen's own page, what the profile answers now is that answer.
  auto own = a.s->AnswersNow(base::Background(), lumen, {whyUs("The AI's words")});
  ASSERT_TRUE(own) << own.error().Message();
  ASSERT_EQ(own->size(), 1u);
  EXPECT_TRUE((*own)[0].Answered);
  EXPECT_EQ((*own)[0].Value, "Lumen moves freight the way I like to build systems.");
  in = a.s->QuestionInbox(base::Background());
  ASSERT_TRUE(in) << in.error().Message();
  EXPECT_EQ(askedBy(*in), std::vector<std::string>{"Harbor Analytics " + std::string(kWhyUs) + " " + harbor});
  // What the profile answers now for Harbor's field: nothing (Lumen's text
  // is no answer there), so its send is still refused.
  auto now = a.s->AnswersNow(base::Background(), harbor, {whyUs("The AI's words")});
  ASSERT_TRUE(now) << now.error().Message();
  ASSERT_EQ(now->size(), 1u);
  EXPECT_FALSE((*now)[0].Answered);
  auto harborEarly = a.s->ApplyJobs(base::Background(), {harbor}, "submit");
  ASSERT_TRUE(harborEarly);
  EXPECT_EQ((*harborEarly)[0].Error, openFieldsMessage({std::string(kWhyUs)}));

  answerInInbox(a, in->Questions[0], "Harbor's analytics are what I want to work on.");
  in = a.s->QuestionInbox(base::Background());
  ASSERT_TRUE(in);
  EXPECT_TRUE(in->Questions.empty());

  // Each send carries its own job's answer.
  std::map<std::string, std::vector<std::string>> given;
  a.applier.fallback = [&](const base::Context& ctx, const jobs::Job& j, const ApplicantFiles& f, std::string_view m) {
    for (const store::Draft& d : f.Drafts) given[j.ID].push_back(d.Value);
    return testing::fillAndSend(ctx, j, f, m);
  };
  auto r = a.s->ApplyJobs(base::Background(), {lumen, harbor}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  for (const store::ApplyRun& run : *r) EXPECT_EQ(run.Error, "") << run.JobID;
  // (Each review's rows: the email as filled, then the answer.)
  EXPECT_EQ(given[lumen], (std::vector<std::string>{"ana@example.com", "Lumen moves freight the way I like to build systems."}));
  EXPECT_EQ(given[harbor], (std::vector<std::string>{"ana@example.com", "Harbor's analytics are what I want to work on."}));
  EXPECT_EQ(store::testing::MustJob(a.st(), lumen).Status, "applied");
  EXPECT_EQ(store::testing::MustJob(a.st(), harbor).Status, "applied");
}

// The engine refusing to send for open fields (the review said otherwise:
// a page that asks more than the dry run saw): worded for the user, the
// fields named, and the job put back where it was instead of failed.
TEST(InboxAndSend, AnEngineRefusalForOpenFieldsNamesThemAndKeepsTheJobWaiting) {
  ApplyHarness a;
  const std::string id = "greenhouse:acme:1";
  a.job(id);
  for (const base::Error& refusal : {apply::ErrRequiredUnfilled, apply::ErrNeedsReview}) {
    SCOPED_TRACE(refusal.Message());
    a.applier.fallback = [&](const base::Context&, const jobs::Job&, const ApplicantFiles&, std::string_view) {
      ApplyAttempt at;
      at.run.adapterid::Identity::operator=(kAdapter);
      at.run.Unfilled = {{.Label = "Preferred shift", .FieldType = "select", .Required = true}};
      at.err = base::Wrap(refusal, "apply");
      return at;
    };
    auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ((*r)[0].Error, openFieldsMessage({"Preferred shift"}));
    EXPECT_EQ((*r)[0].Error.find("apply:"), std::string::npos);
    EXPECT_EQ(store::testing::MustJob(a.st(), id).Status, store::StatusQueued);
  }
}

// A dry run the user's drafts completed, sent with another adapter than
// the one reviewed: its review ends like a clean run's, and the next send
// is refused without running anything.
TEST(InboxAndSend, ARunCompletedByDraftsIsInvalidatedOnAnAdapterChange) {
  ApplyHarness a;
  const std::string id = "greenhouse:acme:1";
  a.job(id, store::StatusQueued, false);
  const int64_t dry = storedDryRun(a, id, {{.Label = "Email", .FieldType = "text", .Value = "a@b.c", .Source = "profile"}},
                                   {{.Label = "Preferred shift", .FieldType = "select", .Required = true}});
  const std::vector<store::Draft> shift = {
      {.FieldKey = "preferred shift|select|", .Label = "Preferred shift", .FieldType = "select", .Value = "Evening"}};
  ASSERT_TRUE(store::SaveDraftAnswers(a.st(), id, shift, kT0).has_value());
  adapterid::Identity newer = kAdapter;
  newer.AdapterVersion = "9.0.0";
  a.applier.fallback = [&](const base::Context&, const jobs::Job&, const ApplicantFiles&, std::string_view) {
    ApplyAttempt at;
    at.run.adapterid::Identity::operator=(newer);
    return at;
  };
  auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_TRUE((*r)[0].Error.starts_with(std::string(kNoDryRun) + " (" + std::string(kAdapterChanged)))
      << (*r)[0].Error;
  auto reviewed = store::GetApplyRun(a.st(), dry);
  ASSERT_TRUE(reviewed) << reviewed.error().Message();
  EXPECT_TRUE(reviewed->ReviewInvalidatedAt.has_value());
  ASSERT_EQ(a.applier.seen().size(), 1u);

  auto again = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[0].Error, kNoDryRun);
  EXPECT_EQ(a.applier.seen().size(), 1u);
  EXPECT_EQ(store::testing::MustJob(a.st(), id).Status, store::StatusQueued);
}

// A job whose send failed without a click can be sent again from its
// review, so the review's questions wait in the inbox; one that may have
// been sent cannot, and its questions stay out.
TEST(InboxAndSend, AFailedSendWithoutAClickKeepsItsQuestionsInTheInbox) {
  ApplyHarness a;
  const std::string failed = "greenhouse:lumen:1";
  const std::string clicked = "greenhouse:harbor:1";
  jobAt(a, failed, "Lumen Freight");
  jobAt(a, clicked, "Harbor Analytics");
  for (const std::string& id : {failed, clicked}) {
    ASSERT_TRUE(store::SetJobStatus(a.st(), id, store::StatusFailed, "no confirmation").has_value());
  }
  ASSERT_TRUE(store::MarkSubmitClicked(a.st(), clicked, kT0).has_value());
  auto in = a.s->QuestionInbox(base::Background());
  ASSERT_TRUE(in) << in.error().Message();
  EXPECT_EQ(askedBy(*in), std::vector<std::string>{"Lumen Freight " + std::string(kWhyUs) + " " + failed});
  ASSERT_EQ(in->Jobs.size(), 1u);
  EXPECT_EQ(in->Jobs[0].ID, failed);
}

// Whatever a job's status, a review that may be sent and calls a question
// open has it in the inbox (a job added by hand starts "new" and may never
// be queued), and the answer given there completes that review: its send
// goes out with it. A sent job's questions stay out.
TEST(InboxAndSend, EveryReviewThatMaySendHasItsOpenQuestionsInTheInbox) {
  ApplyHarness a;
  const std::string byHand = "manual:lumen:1";
  const std::string skipped = "greenhouse:skipped:1";
  const std::string walled = "greenhouse:walled:1";
  const std::string sent = "greenhouse:harbor:1";
  jobAt(a, byHand, "Lumen Freight", store::StatusNew);
  jobAt(a, skipped, "Skipped Co", store::StatusSkipped);
  jobAt(a, walled, "Walled Co");
  jobAt(a, sent, "Harbor Analytics", store::StatusApplied);
  // The newest run of one stopped at a wall with the form empty: its
  // review shows the earlier run, and so does the inbox.
  a.dryRunWith(walled, kT0.Add(-30 * base::Minute), {}, {}, kAdapter, "captcha wall");

  auto in = a.s->QuestionInbox(base::Background());
  ASSERT_TRUE(in) << in.error().Message();
  std::vector<std::string> asked = askedBy(*in);
  std::ranges::sort(asked);
  EXPECT_EQ(asked, (std::vector<std::string>{"Lumen Freight " + std::string(kWhyUs) + " " + byHand,
                                             "Skipped Co " + std::string(kWhyUs) + " " + skipped,
                                             "Walled Co " + std::string(kWhyUs) + " " + walled}));
  std::vector<std::string> jobs;
  for (const store::JobView& v : in->Jobs) jobs.push_back(v.ID);
  std::ranges::sort(jobs);
  EXPECT_EQ(jobs, (std::vector<std::string>{skipped, walled, byHand}));

  // The new job's review is not sendable yet; answered in the inbox, it is.
  auto early = a.s->ApplyJobs(base::Background(), {byHand}, "submit");
  ASSERT_TRUE(early) << early.error().Message();
  EXPECT_EQ((*early)[0].Error, openFieldsMessage({std::string(kWhyUs)}));
  const auto q = std::ranges::find(in->Questions, std::string("Lumen Freight"), &apply::InboxQuestion::Company);
  ASSERT_NE(q, in->Questions.end());
  answerInInbox(a, *q, "Lumen moves freight the way I like to build systems.");
  auto detail = a.s->GetJob(base::Background(), byHand);
  ASSERT_TRUE(detail) << detail.error().Message();
  const auto review = std::ranges::find(detail->ApplyRuns, std::string(store::ModeDryRun), &store::ApplyRun::Mode);
  ASSERT_NE(review, detail->ApplyRuns.end());
  EXPECT_EQ(openReviewFields(*review, a.h.prof, store::testing::MustJob(a.st(), byHand).Job),
            std::vector<std::string>{});
  std::vector<std::string> given;
  a.applier.fallback = [&](const base::Context& ctx, const jobs::Job& j, const ApplicantFiles& f, std::string_view m) {
    for (const store::Draft& d : f.Drafts) given.push_back(d.Value);
    return testing::fillAndSend(ctx, j, f, m);
  };
  auto r = a.s->ApplyJobs(base::Background(), {byHand}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ((*r)[0].Error, "");
  EXPECT_TRUE((*r)[0].Submitted);
  EXPECT_EQ(given, (std::vector<std::string>{"ana@example.com", "Lumen moves freight the way I like to build systems."}));
}

// The inbox asks what the job's review shows and nothing else: once the
// review no longer counts (its filler changed), nothing; a newer run that
// stopped asks none of its own questions.
TEST(InboxAndSend, TheInboxAsksOnlyWhatAReviewShows) {
  ApplyHarness a;
  const std::string invalidated = "greenhouse:lumen:1";
  const std::string stopped = "greenhouse:harbor:1";
  jobAt(a, invalidated, "Lumen Freight");
  jobAt(a, stopped, "Harbor Analytics");
  const store::FieldResult shift{.Label = "Which shift do you prefer and why?", .FieldType = "textarea",
                                 .Value = "The AI's guess", .Source = "llm", .Required = true, .NeedsReview = true};
  // Newest runs: an invalidated one with a question of its own, and one
  // that stopped at a wall after asking another.
  const int64_t newest = a.dryRunWith(invalidated, kT0.Add(-30 * base::Minute), {whyUs("Later words"), shift});
  ASSERT_TRUE(store::InvalidateFilledDryRuns(a.st(), invalidated, newest, "the filler changed", kT0).has_value());
  a.dryRunWith(stopped, kT0.Add(-20 * base::Minute), {shift}, {}, kAdapter, "captcha wall");

  auto in = a.s->QuestionInbox(base::Background());
  ASSERT_TRUE(in) << in.error().Message();
  EXPECT_EQ(askedBy(*in),
            std::vector<std::string>{"Harbor Analytics " + std::string(kWhyUs) + " " + stopped});
  ASSERT_EQ(in->Jobs.size(), 1u);
  EXPECT_EQ(in->Jobs[0].ID, stopped);
}

}  // namespace
}  // namespace kestrova::pipeline
