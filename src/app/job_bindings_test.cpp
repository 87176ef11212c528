#include <gtest/gtest.h>

#include "api/failure.h"
#include "app/app.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "base/log.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "store/job_test_support.h"

namespace kestrova::app {
namespace {

struct NoWindow : WindowPort {
  void Emit(std::string_view, std::string_view) override {}
  void Show() override {}
};

// A started app, signed out, over a backend address where nothing listens;
// one stored job.
struct Started {
  base::TempDir dir = *base::TempDir::Make("jobbind");
  prefsFile prefs{dir.Join("data/prefs.json")};
  store::Store* st = nullptr;
  std::unique_ptr<App> app;

  Started() {
    std::string d = dir.Join("data");
    app = std::make_unique<App>(AppOptions{
        .Prefs = &prefs,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .PipelineHook = [this](pipeline::Options& o) -> base::Status {
          st = o.Store;
          return base::Ok();
        },
        .BackendURL = "http://127.0.0.1:9",
        .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                            std::make_shared<keyring::Memory>())});
  }
  ~Started() { app->shutdown(); }
  void start() {
    app->startup(std::make_shared<NoWindow>());
    ASSERT_TRUE(app->started());
    ASSERT_NE(st, nullptr);
    store::testing::MustUpsert(*st, {store::testing::Posting("greenhouse:acme:1", "Engineer")});
  }
};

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
