#include <gtest/gtest.h>

#include "apply/answers/scopes.h"
#include "store/apply_runs.h"
#include "store/profile_layers.h"

#include "api/failure.h"
#include "app/app.h"
#include "app/started_test_support.h"
#include "base/log.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {
namespace {

using testing::Started;

bool isPublicFailure(const base::Error& e) {
  return base::As<api::Failure>(e) != nullptr && e.Message().starts_with("kestrova:failure:v1:");
}

TEST(JobBindings, GetJobAnswersTheStoredJob) {
  Started s;
  s.start();
  base::Result<pipeline::JobDetail> d = s.app->GetJob("greenhouse:acme:1");
  ASSERT_TRUE(d) << d.error().Message();
  EXPECT_EQ(d->View.ID, "greenhouse:acme:1");
  EXPECT_FALSE(d->CanRequestReasons);  // never scored: no reasons are owed
  EXPECT_FALSE(s.app->GetJob("greenhouse:acme:none"));
}

// A stored field without intent and key shows what the rules give; a field
// stored with its key keeps it, and the store is not changed.
TEST(JobBindings, GetJobDescribesFieldsOfStoredRuns) {
  Started s;
  s.start();
  store::ApplyRun run;
  run.JobID = "greenhouse:acme:1";
  run.Mode = store::ApplyMode{"dry_run"};
  run.StartedAt = store::testing::kT0;
  run.FinishedAt = store::testing::kT0;
  run.Fields = {store::FieldResult{.Label = "Email address", .FieldType = "text"},
                store::FieldResult{.Label = "Email address", .FieldType = "text", .Key = "kept"}};
  ASSERT_TRUE(store::AddApplyRun(*s.st, run).has_value());
  base::Result<pipeline::JobDetail> d = s.app->GetJob("greenhouse:acme:1");
  ASSERT_TRUE(d) << d.error().Message();
  ASSERT_EQ(d->ApplyRuns.size(), 1u);
  const auto& fields = d->ApplyRuns[0].Fields;
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].Intent, apply::Describe("text", "Email address").Intent);
  EXPECT_FALSE(fields[0].Intent.empty());
  EXPECT_EQ(fields[1].Key, "kept");
  EXPECT_TRUE(fields[1].Intent.empty());
  auto stored = store::ApplyRuns(*s.st, "greenhouse:acme:1");
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->at(0).Fields[0].Intent.empty());
}

// What the user removed on the Profile screen (through its binding) stays
// out of the profile the pipeline works with and of the one GetJob
// describes fields by, even though the résumé layer still holds it.
TEST(JobBindings, ItemsRemovedOnTheProfileStayOutOfEveryWorkingProfile) {
  pipeline::ProfileFunc pipeline_profile;
  Started s([&](AppOptions& o) {
    auto keep_store = o.PipelineHook;
    o.PipelineHook = [&pipeline_profile, keep_store](pipeline::Options& po) {
      pipeline_profile = po.Profiles;
      return keep_store(po);
    };
  });
  s.start();
  ASSERT_TRUE(pipeline_profile);
  profile::Profile resume = profile::New();
  resume.Basics.Name = "Ana Souza";
  resume.Basics.Location = "Berlin, Germany";
  resume.Skills = {"Go", "Kubernetes"};
  ASSERT_TRUE(store::SaveSource(*s.st, profile::SourceResume, resume).has_value());
  shell::Bindings b;
  s.app->Bind(b);

  // The page shows the working profile, the user deletes a skill and the
  // location, and saves.
  base::Result<std::string> shown = b.Invoke("GetState", "[]");
  ASSERT_TRUE(shown) << shown.error().Message();
  onboarding::OnboardingState state;
  ASSERT_TRUE(base::json::Unmarshal(*shown, state).has_value());
  ASSERT_EQ(state.Profile.Skills, (std::vector<std::string>{"Go", "Kubernetes"}));
  state.Profile.Skills = {"Go"};
  state.Profile.Basics.Location.clear();
  base::Result<std::string> edited = base::json::Marshal(state.Profile);
  ASSERT_TRUE(edited);
  base::Result<std::string> saved = b.Invoke("SaveProfile", "[" + *edited + "]");
  ASSERT_TRUE(saved) << saved.error().Message();
  ASSERT_TRUE(base::json::Unmarshal(*saved, state).has_value());
  EXPECT_EQ(state.Profile.Skills, std::vector<std::string>{"Go"});

  base::Result<profile::Profile> working = pipeline_profile(base::Background());
  ASSERT_TRUE(working) << working.error().Message();
  EXPECT_EQ(working->Skills, std::vector<std::string>{"Go"});
  EXPECT_EQ(working->Basics.Location, "");
  EXPECT_EQ(base::json::Marshal(*working).value(), base::json::Marshal(state.Profile).value());

  // GetJob takes the country of a sponsorship question from the profile's
  // location: the removed one gives none.
  store::ApplyRun run;
  run.JobID = "greenhouse:acme:1";
  run.Mode = store::ApplyMode{"dry_run"};
  run.StartedAt = store::testing::kT0;
  run.FinishedAt = store::testing::kT0;
  run.Fields = {store::FieldResult{.Label = "Will you now or in the future require visa sponsorship?",
                                   .FieldType = "text"}};
  ASSERT_TRUE(store::AddApplyRun(*s.st, run).has_value());
  base::Result<pipeline::JobDetail> d = s.app->GetJob("greenhouse:acme:1");
  ASSERT_TRUE(d) << d.error().Message();
  ASSERT_EQ(d->ApplyRuns.size(), 1u);
  ASSERT_EQ(d->ApplyRuns[0].Fields.size(), 1u);
  EXPECT_EQ(d->ApplyRuns[0].Fields[0].Intent, "sponsorship");
  EXPECT_EQ(d->ApplyRuns[0].Fields[0].Country, "");
}

TEST(JobBindings, DocumentCallsAnswerPublicFailures) {
  Started s;
  s.start();
  base::Result<store::Tailored> t = s.app->TailorJob("greenhouse:acme:1");
  ASSERT_FALSE(t);
  EXPECT_TRUE(isPublicFailure(t.error())) << t.error().Message();
  base::Status lang = s.app->SetDocumentLanguage("greenhouse:acme:1", "fr");
  ASSERT_FALSE(lang);
  EXPECT_TRUE(isPublicFailure(lang.error())) << lang.error().Message();
  auto tr = s.app->GenerateDocumentTranslation("greenhouse:acme:1", "en");
  ASSERT_FALSE(tr);
  EXPECT_TRUE(isPublicFailure(tr.error())) << tr.error().Message();
  auto prep = s.app->PrepareResume("greenhouse:acme:1", "tailor");
  ASSERT_FALSE(prep);
  EXPECT_TRUE(isPublicFailure(prep.error())) << prep.error().Message();
  // The signed-out score is a plain error, and the job is kept.
  auto scored = s.app->ScoreJobNow("greenhouse:acme:1");
  ASSERT_FALSE(scored);
  EXPECT_FALSE(isPublicFailure(scored.error()));
  EXPECT_EQ(store::testing::MustJob(*s.st, "greenhouse:acme:1").Status, "new");
}

TEST(JobBindings, RefilterBeforeStartLogsNothing) {
  Started s;
  base::LogCapture log;
  s.app->refilterJobs();
  EXPECT_TRUE(log.Lines().empty());
}

TEST(JobBindings, Registered) {
  Started s;
  shell::Bindings b;
  s.app->Bind(b);
  for (const char* name : {"GetJob", "ScoreJobNow", "RequestJobReasons", "TailorJob",
                           "SetDocumentLanguage", "GenerateDocumentTranslation", "PrepareResume"}) {
    EXPECT_TRUE(b.Has(name)) << name;
  }
  EXPECT_EQ(b.Invoke("GetJob", "[\"x\"]").error().Message(), "app is still starting");
}

}  // namespace
}  // namespace kestrova::app
