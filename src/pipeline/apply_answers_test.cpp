// The answer callbacks, the form mapper and the confirmation check as an
// application started by the apply batch hands them to the applier.
#include <gtest/gtest.h>

#include <mutex>

#include "pipeline/apply_test_support.h"
#include "pipeline/form_ai.h"
#include "pipeline/form_answers_testing.h"

namespace kestrova::pipeline {
namespace {

using testing::ApplyHarness;
using testing::kAdapter;
using testing::onThread;

struct capturing final : FormMapper, Confirmer {
  std::mutex mu;
  std::vector<tasks::MapFormRequest> maps;
  std::vector<tasks::ClassifyConfirmationRequest> pages;
  base::Result<tasks::MapFormResponse> MapForm(const base::Context&,
                                               const tasks::MapFormRequest& r) override {
    std::lock_guard lock(mu);
    maps.push_back(r);
    return tasks::MapFormResponse{};
  }
  base::Result<tasks::ClassifyConfirmationResponse> ClassifyConfirmation(
      const base::Context&, const tasks::ClassifyConfirmationRequest& r) override {
    std::lock_guard lock(mu);
    pages.push_back(r);
    return tasks::ClassifyConfirmationResponse{.Verdict = "confirmed", .Probability = 0.9};
  }
};

// A form with one open question: mapped, then answered in one batch.
ApplyAttempt fillWithAI(const base::Context& ctx, const jobs::Job&, const ApplicantFiles& files,
                        std::string_view) {
  ApplyAttempt a;
  a.run.adapterid::Identity::operator=(kAdapter);
  a.run.SideEffects = std::vector<store::SideEffect>{};
  EXPECT_TRUE(files.MapForm);
  EXPECT_TRUE(files.AnswerQuestions);
  if (!files.MapForm || !files.AnswerQuestions) return a;
  tasks::MapFormRequest map;
  map.Fields = {{.ID = "f1", .Label = "Is Ana Lima your legal name?"}};
  (void)onThread([&] { return files.MapForm(ctx, map); });
  tasks::AnswerQuestionsRequest ask;
  ask.Profile = files.Profile;
  ask.Fields = {{.ID = "f1", .Question = "Why us?", .FieldType = "textarea"}};
  auto got = onThread([&] { return files.AnswerQuestions(ctx, ask); });
  EXPECT_TRUE(got.has_value());
  std::string value = got && !got->Answers.empty() ? got->Answers[0].Answer : "";
  a.run.Fields = {{.Label = "Why us?", .FieldType = "textarea", .Value = value, .Source = "llm"}};
  return a;
}

TEST(ApplyAnswers, ASecondDryRunReusesTheCleanAnswersAndTheBackendHearsNoName) {
  auto brain = std::make_shared<testing::batchBrain>();
  int n = 0;
  brain->text = [&n](const tasks::AnswerField&) { return "Because " + std::to_string(++n); };
  auto backend = std::make_shared<capturing>();
  ApplyHarness a([&](Options& o) {
    o.Brain = brain;
    o.FormMapper = backend;
    o.Confirmer = backend;
  });
  a.h.prof.Basics.Name = "Ana Lima";
  const std::string id = "greenhouse:acme:1";
  a.job(id, store::StatusQueued, false);
  a.applier.per_job[id] = fillWithAI;

  auto first = a.s->ApplyJobs(base::Background(), {id}, "dry_run");
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ((*first)[0].Error, "");
  EXPECT_EQ(brain->batches, 1);

  auto second = a.s->ApplyJobs(base::Background(), {id}, "dry_run");
  ASSERT_TRUE(second.has_value());
  ASSERT_EQ(second->size(), 1u);
  EXPECT_EQ(brain->batches, 1);  // every answer came from the cache
  ASSERT_EQ((*second)[0].Fields.size(), 1u);
  EXPECT_EQ((*second)[0].Fields[0].Value, "Because 1");

  ASSERT_EQ(backend->maps.size(), 2u);
  EXPECT_EQ(backend->maps[0].Fields.at(0).Label, "Is <redacted> your legal name?");
}

TEST(ApplyAnswers, ASubmitsConfirmationPageIsScrubbed) {
  auto backend = std::make_shared<capturing>();
  ApplyHarness a([&](Options& o) { o.Confirmer = backend; });
  a.h.prof.Basics.Name = "Ana Lima";
  const std::string id = "greenhouse:acme:1";
  a.job(id);
  a.applier.per_job[id] = [](const base::Context& ctx, const jobs::Job& j,
                             const ApplicantFiles& files, std::string_view mode) {
    EXPECT_TRUE(files.Confirm);
    EXPECT_FALSE(files.MapForm);  // no mapper configured
    if (files.Confirm) {
      auto v = onThread([&] {
        return files.Confirm(ctx, {.PageText = "Thank you, Ana Lima! Call +55 21 3333-4444",
                                   .Before = "Apply",
                                   .URLChanged = true});
      });
      EXPECT_TRUE(v.has_value());
    }
    return testing::fillAndSend(ctx, j, files, mode);
  };
  auto runs = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(runs.has_value()) << runs.error().Message();
  ASSERT_EQ(backend->pages.size(), 1u);
  EXPECT_EQ(backend->pages[0].PageText, "Thank you, <redacted>! Call <number>");
}

}  // namespace
}  // namespace kestrova::pipeline
