/*
 * Exercises the form-answer cache through a Service over the harness store, with a brain that
 * counts its calls, so that a reused answer shows as a count that stays put. The usual path is to
 * ask once, which stores the answer, then record a dry run as evidence, then ask again. Times are
 * set back from kT0, and their order against the tailoring decides whether a run counts. The later
 * tests cover the recent dry run that auto mode relies on and, without a service, the rule for a
 * clean run.
 */
#include "pipeline/answer_cache.h"

#include <gtest/gtest.h>

#include <mutex>

#include "pipeline/form_answers_testing.h"
#include "store/tailored.h"
#include "store/triage.h"

namespace kestrova::pipeline {
namespace {

using store::testing::kT0;
using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;

// Answers every single question "<question>!" (needing review when told,
// blank for blankFor), and batches as the batch brain does.
struct countingBrain final : testing::batchBrain {
  int single = 0;
  // Empty by default, which matches none of the questions asked here.
  std::string blankFor;
  base::Result<tasks::AnswerQuestionResponse> Answer(const base::Context&,
                                                     tasks::AnswerQuestionRequest r) override {
    std::lock_guard lock(mu);
    ++single;
    // The blank is two spaces rather than an empty string, so the cache has to trim before it
    // judges.
    std::string text = r.Question == blankFor ? std::string("  ") : r.Question + "!";
    // The confidence of 0.5 tells a brain's answer from a reused one, which comes back as 1.
    return tasks::AnswerQuestionResponse{.Answer = text, .Confidence = 0.5, .NeedsReview = review};
  }
};

const std::vector<std::string> kSizes = {"S", "M", "L"};

// One job "j" with a saved answer and a tailoring, fresh for each test. The fixture shares the
// brain with the service so that tests can change its behaviour and read its counts between calls.
struct Cache : ::testing::Test {
  testing::Harness h;
  std::shared_ptr<countingBrain> brain = std::make_shared<countingBrain>();
  std::unique_ptr<Service> s;
  store::Tailored tailored;

  void SetUp() override {
    h.prof.Basics.Name = "Ana Lima";
    h.prof.Answers = {{.Key = "visa", .Question = "Visa?", .Answer = "No"}};
    Options o = h.options();
    o.Brain = brain;
    s = h.make(std::move(o));
    MustUpsert(*h.ts.store, {Posting("j")});
    // Two hours back leaves room on both sides: a run one hour back follows the tailoring, one
    // three hours back precedes it.
    tailor(kT0.Add(-2 * base::Hour));
  }
  store::Store& st() { return *h.ts.store; }
  // Updates the member and the stored copy together, because ask passes the member to the service
  // while recentCleanDryRun reads the stored one.
  void tailor(base::Time at) {
    tailored.CreatedAt = at;
    tailored.Resume.Name = "Ana";
    ASSERT_TRUE(store::SaveTailored(st(), "j", tailored).has_value());
  }
  store::JobRecord rec() { return MustJob(st(), "j"); }
  // A dry run of the job with these fields, finished at the time given.
  int64_t dryRun(std::vector<store::FieldResult> fields, base::Time finished) {
    // Error and Unfilled stay empty, so whether the run is clean rests on its fields alone.
    store::ApplyRun run;
    run.JobID = "j";
    run.Mode = std::string(store::ModeDryRun);
    run.StartedAt = finished.Add(-base::Minute);
    run.FinishedAt = finished;
    run.Fields = std::move(fields);
    auto id = store::AddApplyRun(st(), run);
    EXPECT_TRUE(id.has_value());
    return id ? *id : 0;
  }
  // Uses the same field type as ask, without which no question would match. Left without options,
  // the field matches a question with any options.
  static store::FieldResult byAI(std::string label, std::string value,
                                 std::vector<std::string> options = {}) {
    return {.Label = std::move(label), .FieldType = "select", .Value = std::move(value),
            .Source = "llm", .Options = std::move(options)};
  }
  // Sends the fixture's profile as it stands at the call, so a test changes the inputs by editing
  // h.prof between two calls.
  base::Result<tasks::AnswerQuestionResponse> ask(std::string q,
                                                  std::vector<std::string> options = kSizes,
                                                  int64_t max = 0) {
    tasks::AnswerQuestionRequest r;
    r.Profile = h.prof;
    r.Question = std::move(q);
    r.FieldType = "select";
    r.Options = std::move(options);
    r.MaxLength = max;
    return s->answerReusing(base::Background(), rec(), tailored, std::move(r));
  }
  // Gives nullopt when the job has no record; a failed read fails the test as well.
  std::optional<store::FormAnswers> cached() {
    auto got = store::GetFormAnswers(st(), "j");
    EXPECT_TRUE(got.has_value());
    return got ? *got : std::nullopt;
  }
};

TEST_F(Cache, ASecondDryRunGetsTheReviewedAnswerWithoutTheBackend) {
  auto first = ask("Size?");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Answer, "Size?!");
  EXPECT_EQ(brain->single, 1);
  ASSERT_TRUE(cached().has_value());
  EXPECT_EQ(cached()->Answers.size(), 1u);

  // Until a dry run shows the answer clean, the cache is not used.
  ASSERT_TRUE(ask("Size?").has_value());
  // The record was there, but without a dry run reusable gives nothing, so the brain was asked
  // again. Its answer replaces the stored entry for the question.
  EXPECT_EQ(brain->single, 2);

  dryRun({byAI("Size?", "Size?!")}, kT0.Add(-base::Hour));
  auto again = ask("Size?");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Answer, "Size?!");
  EXPECT_EQ(again->Confidence, 1);
  EXPECT_FALSE(again->NeedsReview);
  // The count stays at 2: the run finished an hour after the tailoring and shows the question
  // answered cleanly, so the text came from the cache.
  EXPECT_EQ(brain->single, 2);
}

TEST_F(Cache, OnlyTheSameQuestionAnsweredCleanlyByAIIsReused) {
  // These five calls store an entry for each question, with "Size?" held twice, under the limits 0
  // and 20. The misses on "Colour?" and "Shift?" below thus come from the run's evidence, not from
  // a missing entry.
  ASSERT_TRUE(ask("Size?").has_value());
  ASSERT_TRUE(ask("Size?", {"S", "M", "L"}, 20).has_value());
  ASSERT_TRUE(ask("Colour?").has_value());
  ASSERT_TRUE(ask("Shift?").has_value());
  ASSERT_TRUE(ask("Team?", {}).has_value());
  const int before = brain->single;
  store::FieldResult reviewed = byAI("Colour?", "Colour?!");
  reviewed.NeedsReview = true;
  store::FieldResult fromProfile = byAI("Shift?", "Shift?!");
  fromProfile.Source = "profile";
  dryRun({byAI("Size?", "Size?!"), reviewed, fromProfile, byAI("Team?", "Team?!")},
         kT0.Add(-base::Hour));

  struct Case {
    std::string name;
    std::string question;
    std::vector<std::string> options;
    int64_t max;
    bool fromCache;
  };
  // The run's "Size?" field has no options, so reordered options and the limit of 5 both get past
  // the evidence and fail on the identity of the cached entry instead.
  const std::vector<Case> cases = {
      {"same question", "Size?", kSizes, 0, true},
      {"other maximum length kept apart", "Size?", kSizes, 20, true},
      {"options reordered", "Size?", {"L", "M", "S"}, 0, false},
      {"unknown maximum length", "Size?", kSizes, 5, false},
      {"the run's answer needed review", "Colour?", kSizes, 0, false},
      {"the run answered from the profile", "Shift?", kSizes, 0, false},
      {"a run field without options matches any", "Team?", {}, 0, true},
  };
  int asked = before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ask(c.question, c.options, c.max);
    ASSERT_TRUE(got.has_value());
    // A miss is cached under its own identity, which no later case asks for, so the cases do not
    // disturb each other.
    if (!c.fromCache) ++asked;
    EXPECT_EQ(brain->single, asked);
    EXPECT_EQ(got->Confidence == 1, c.fromCache);
  }
}

TEST_F(Cache, AnswersThatNeedReviewOrAreBlankAreGivenButNotCached) {
  brain->review = true;
  auto got = ask("Size?");
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->NeedsReview);
  EXPECT_FALSE(cached().has_value());
  brain->review = false;
  // Review is switched off again, so the blank text alone keeps this answer out of the cache.
  brain->blankFor = "Size?";
  ASSERT_TRUE(ask("Size?").has_value());
  EXPECT_FALSE(cached().has_value());
}

TEST_F(Cache, WhatProducedTheAnswersDecidesWhetherTheyHold) {
  struct Case {
    std::string name;
    std::function<void(Cache&)> change;
    bool holds;
  };
  // Each change is made after the answer was cached and the run recorded. Only adding a saved
  // answer may leave the cache in force.
  const std::vector<Case> cases = {
      {"nothing changed", [](Cache&) {}, true},
      {"a saved answer added",
       [](Cache& c) { c.h.prof.Answers.push_back({.Key = "relocate", .Answer = "Yes"}); }, true},
      {"a saved answer changed", [](Cache& c) { c.h.prof.Answers[0].Answer = "Yes"; }, false},
      {"a saved answer deleted", [](Cache& c) { c.h.prof.Answers.clear(); }, false},
      {"another part of the profile", [](Cache& c) { c.h.prof.Basics.Name = "Ana B. Lima"; },
       false},
      {"tailored again", [](Cache& c) { c.tailor(kT0.Add(-90 * base::Minute)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.prof.Answers = {{.Key = "visa", .Question = "Visa?", .Answer = "No"}};
    h.prof.Basics.Name = "Ana Lima";
    // Clears what the previous case cached: an empty fingerprint equals no real one, so the next
    // answer starts a new record.
    ASSERT_TRUE(store::SaveFormAnswers(st(), "j", store::FormAnswers{}).has_value());
    tailor(kT0.Add(-2 * base::Hour));
    ASSERT_TRUE(ask("Size?").has_value());
    // One minute back is later than both tailoring times used here, so the "tailored again" case
    // fails on the fingerprint and not on the age of the run.
    dryRun({byAI("Size?", "Size?!")}, kT0.Add(-base::Minute));
    const int before = brain->single;
    c.change(*this);
    auto got = ask("Size?");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(brain->single == before, c.holds);
    if (c.name == "a saved answer added") {
      // The digests now include the new answer.
      EXPECT_EQ(cached()->AnswerKeys.size(), 2u);
    }
    if (!c.holds) {
      // The fresh answer started a record of its own.
      ASSERT_TRUE(cached().has_value());
      // The old record was dropped rather than merged, and "Size?" is the only question asked
      // since.
      EXPECT_EQ(cached()->Answers.size(), 1u);
      // For a changed or deleted saved answer this equals the old fingerprint, since only the
      // digests differ; for the new name and the new tailoring it is another one.
      EXPECT_EQ(cached()->Inputs, answerInputs("j", h.prof, tailored).first);
    }
  }
}

TEST_F(Cache, ADryRunFromBeforeTheTailoringIsNoEvidence) {
  ASSERT_TRUE(ask("Size?").has_value());
  // An hour before the tailoring, so the run is passed over although its field matches and the
  // cached inputs still hold.
  dryRun({byAI("Size?", "Size?!")}, kT0.Add(-3 * base::Hour));
  ASSERT_TRUE(ask("Size?").has_value());
  EXPECT_EQ(brain->single, 2);
}

// IDs follow the position, so "f0" stands for different questions in different batches. Reuse has
// to go by the question, not by its ID.
tasks::AnswerQuestionsRequest batchOf(const profile::Profile& p,
                                      const std::vector<std::string>& questions) {
  tasks::AnswerQuestionsRequest r;
  r.Profile = p;
  for (size_t i = 0; i < questions.size(); ++i) {
    r.Fields.push_back({.ID = "f" + std::to_string(i), .Question = questions[i],
                        .FieldType = "select", .Options = kSizes});
  }
  return r;
}

TEST_F(Cache, BatchesAskOnlyWhatTheCacheCannotGive) {
  auto first = s->answerQuestionsReusing(base::Background(), rec(), tailored,
                                         batchOf(h.prof, {"Size?", "Fit?"}));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(brain->batches, 1);
  ASSERT_TRUE(cached().has_value());
  EXPECT_EQ(cached()->Answers.size(), 2u);
  // Both fields carry the batch's options here, so the evidence matches on equal options rather
  // than through an empty list.
  dryRun({byAI("Size?", "Size?!", kSizes), byAI("Fit?", "Fit?!", kSizes)}, kT0.Add(-base::Hour));

  auto all = s->answerQuestionsReusing(base::Background(), rec(), tailored,
                                       batchOf(h.prof, {"Size?", "Fit?"}));
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(brain->batches, 1);  // no backend call
  ASSERT_EQ(all->Answers.size(), 2u);
  EXPECT_EQ(all->Answers[0].ID, "f0");
  EXPECT_EQ(all->Answers[0].Answer, "Size?!");
  EXPECT_EQ(all->Answers[0].Confidence, 1);
  EXPECT_TRUE(all->Answers[0].Answered);

  // A mix: the cached field in place, the backend's in its place, and a
  // field the backend left out without an answer.
  brain->skip = {"f2"};
  auto mixed = s->answerQuestionsReusing(base::Background(), rec(), tailored,
                                         batchOf(h.prof, {"New?", "Fit?", "Gone?"}));
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(brain->batches, 2);
  // The list runs over both batches that reached the brain: f0 and f1 from the first, f0 and f2
  // from the mixed one. The mixed batch's f1 is absent because "Fit?" came from the cache.
  EXPECT_EQ(brain->asked, (std::vector<std::string>{"f0", "f1", "f0", "f2"}));
  // Three fields were asked for but two come back: the skipped f2 gets no entry at all, not a
  // blank one.
  ASSERT_EQ(mixed->Answers.size(), 2u);
  EXPECT_EQ(mixed->Answers[0].ID, "f0");
  EXPECT_EQ(mixed->Answers[0].Answer, "New?!");
  EXPECT_EQ(mixed->Answers[1].ID, "f1");
  EXPECT_EQ(mixed->Answers[1].Confidence, 1);
}

TEST_F(Cache, ABatchFailureFailsTheCall) {
  Options o = h.options();
  // Nothing is cached in this test, so the single field has to go to the brain and its refusal
  // must reach the caller.
  o.Brain = std::make_shared<testing::quietBrain>();  // no batch answers
  auto plain = h.make(std::move(o));
  auto got = plain->answerQuestionsReusing(base::Background(), rec(), tailored,
                                           batchOf(h.prof, {"Size?"}));
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(base::Is(got.error(), ErrNoBatchAnswers));
}

// ---- a recent clean dry run for auto mode ----

TEST_F(Cache, ARecentCleanDryRunIsOneOfTheLastHour) {
  // The runs below hold an AI answer, so recentCleanDryRun also wants a cache record made from the
  // same inputs; without this call even the 59-minute run would be refused.
  ASSERT_TRUE(ask("Size?").has_value());
  struct Case {
    std::string name;
    base::Duration ago;
    bool recent;
  };
  // The tailoring lies 120 minutes back, so the run of 150 minutes ago is both older than it and
  // past the hour.
  const std::vector<Case> cases = {
      {"59 minutes", 59 * base::Minute, true},
      {"60 minutes", 60 * base::Minute, false},
      {"before the tailoring", 150 * base::Minute, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t id = dryRun({byAI("Size?", "Size?!", kSizes)}, kT0.Add(-c.ago));
    auto got = s->recentCleanDryRun(h.prof, rec());
    EXPECT_EQ(got.has_value(), c.recent);
    if (got) {
      EXPECT_EQ(got->ID, id);
    }
    // Withdraws this case's run so that the next one, which finished earlier, is judged on its
    // own.
    ASSERT_TRUE(store::InvalidateDryRuns(st(), "j", id, "test", kT0).has_value());
  }
}

TEST_F(Cache, ARecentDryRunWithAIAnswersNeedsTheCacheToHold) {
  ASSERT_TRUE(ask("Size?").has_value());
  dryRun({byAI("Size?", "Size?!", kSizes)}, kT0.Add(-10 * base::Minute));
  ASSERT_TRUE(s->recentCleanDryRun(h.prof, rec()).has_value());
  profile::Profile changed = h.prof;
  // The run and the stored record stay the same; the changed answer's digest alone no longer
  // matches the stored keys.
  changed.Answers[0].Answer = "Yes";
  EXPECT_FALSE(s->recentCleanDryRun(changed, rec()).has_value());

  // A run that is not clean does not count.
  store::FieldResult blank{.Label = "Phone", .FieldType = "text", .Value = " ", .Required = true};
  // Finishes five minutes after the clean run above and so becomes the latest. The earlier run is
  // not used in its place.
  dryRun({byAI("Size?", "Size?!", kSizes), blank}, kT0.Add(-5 * base::Minute));
  EXPECT_FALSE(s->recentCleanDryRun(h.prof, rec()).has_value());
}

TEST(CleanDryRun, BenignBlanksPassAndTheRestDoNot) {
  struct Case {
    std::string name;
    store::FieldResult field;
    bool clean;
  };
  // A marked field passes only when it is optional, blank and blank for an accepted reason. A
  // failed answerer or an unmatched option is accepted, a vanished element is not, and a filled
  // value under review fails.
  const std::vector<Case> cases = {
      {"filled", {.Label = "A", .Value = "x", .Required = true}, true},
      {"optional, answerer failed",
       {.Label = "A", .Value = "", .NeedsReview = true, .Err = "answerer: busy"}, true},
      {"optional, no option", {.Label = "A", .Err = "\"x\" matches no option"}, true},
      {"optional, other error", {.Label = "A", .Err = "element gone"}, false},
      {"required and blank", {.Label = "A", .Value = "  ", .Required = true}, false},
      {"filled but needs review", {.Label = "A", .Value = "x", .NeedsReview = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::ApplyRun run;
    run.Fields = {c.field};
    EXPECT_EQ(cleanDryRun(run), c.clean);
  }
  // No fields are set here or in the next run, so the run's own error, and then its unfilled list,
  // decides alone.
  store::ApplyRun failed;
  failed.Error = "boom";
  EXPECT_FALSE(cleanDryRun(failed));
  store::ApplyRun unfilled;
  unfilled.Unfilled = {{.Label = "B", .Required = true}};
  EXPECT_FALSE(cleanDryRun(unfilled));
}

}  // namespace
}  // namespace kestrova::pipeline
