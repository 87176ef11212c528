// The LinkedIn window reads wired into the real App: its gate, the
// onboarding imports' lock, the store and the pipeline's LinkedIn intake,
// with a scripted assistant as the assist-mode driver.
#include <gtest/gtest.h>

#include <atomic>

#include "app/app.h"
#include "app/linkedin_reads.h"
#include "app/linkedin_reads_testing.h"
#include "app/started_test_support.h"
#include "auth/signin_store.h"
#include "i18n/i18n.h"
#include "onboarding/service.h"
#include "platform/keyring/keyring.h"
#include "store/profile_layers.h"

namespace kestrova::app {
namespace {

using linkedin::JobPosting;
using testing::card;
using testing::fakeAssistant;
using testing::posting;

// A started App whose assist-mode driver is the scripted assistant, over
// the real store and pipeline.
struct readsApp {
  // Members are destroyed in reverse order, so app goes first, while the directory, preferences
  // and counter its options point at still exist.
  base::TempDir dir = *base::TempDir::Make("lireads");
  prefsFile prefs{dir.Join("data/prefs.json")};
  store::Store* st = nullptr;
  std::shared_ptr<fakeAssistant> assistant = std::make_shared<fakeAssistant>();
  std::atomic<int> emitted{0};
  std::unique_ptr<App> app;

  readsApp() {
    i18n::Set("en");
    std::string d = dir.Join("data");
    app = std::make_unique<App>(AppOptions{
        .Prefs = &prefs,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .PipelineHook = [this](pipeline::Options& o) -> base::Status {
          // The hook hands out the App's own store, so st stays null until the hook runs; the test
          // uses it only after startup.
          st = o.Store;
          return base::Ok();
        },
        .BackendURL = "http://127.0.0.1:9",
        .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                            std::make_shared<keyring::Memory>()),
        .LinkedInDriver = [this]() -> base::Result<std::shared_ptr<linkedin::readDriver>> { return assistant; },
        .EmitLinkedInAssist = [this] { ++emitted; }});
  }
  ~readsApp() { app->shutdown(); }
};

// Takes one App through a refusal before startup, a refusal under the import lock, an import and
// one opened job. Each refusal is checked to have stopped before the assistant.
TEST(WindowReadsApp, ImportAndWalkThroughThePipeline) {
  readsApp a;
  // Set on the shared assistant that the driver hook returns, so the App sees it though it was
  // built earlier.
  a.assistant->readJobSearch = []() -> base::Result<linkedin::JobSearch> {
    return linkedin::JobSearch{"https://www.linkedin.com/jobs/search/", {card("4101"), card("4102")}, 0};
  };
  auto early = a.app->linkedInReads().ImportLinkedInJobs();
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().Message(), "app is still starting");
  EXPECT_TRUE(a.assistant->seen().empty());

  a.app->startup(std::make_shared<testing::NoWindow>());
  ASSERT_TRUE(a.app->started());
  ASSERT_TRUE(store::SaveSource(*a.st, "user", profile::Profile{.Basics = {.Name = "Ana", .Location = "Lisbon, Portugal"}}));

  {
    // An import of the profile holds the import lock: the read is refused.
    std::unique_lock held(a.app->onboardingService()->importLock());
    // The lock is held by this same thread, so the read has to refuse at once; waiting for it
    // would hang the test.
    auto busy = a.app->linkedInReads().ImportLinkedInJobs();
    ASSERT_FALSE(busy);
    EXPECT_TRUE(base::Is(busy.error(), errLinkedInBusy()));
    EXPECT_TRUE(a.assistant->seen().empty());
  }

  auto imported = a.app->linkedInReads().ImportLinkedInJobs();
  ASSERT_TRUE(imported) << imported.error().Message();
  EXPECT_EQ(imported->Import.Read, 2);
  EXPECT_EQ(imported->Import.Added, 2);
  // The counter runs from construction, so one here also shows that the two refused imports
  // emitted nothing.
  EXPECT_EQ(a.emitted, 1);
  auto waiting = a.app->linkedInReads().LinkedInJobsWaiting();
  ASSERT_TRUE(waiting) << waiting.error().Message();
  EXPECT_EQ(*waiting, imported->Import.Waiting);

  a.assistant->openJob = [](const std::string& id, JobPosting& out) -> base::Status {
    out = posting(id, false, "");
    out.Description = "Build and run the platform. " + std::string(60, 'x');
    return base::Ok();
  };
  auto step = a.app->linkedInReads().LinkedInOpenNextJob();
  ASSERT_TRUE(step) << step.error().Message();
  ASSERT_TRUE(step->Job.has_value());
  // rfind from position 0 matches only a prefix, and linkedin:jobs:41 fits both 4101 and 4102, so
  // the check does not depend on which card opens first.
  EXPECT_EQ(step->Job->Result.Job.ID.rfind("linkedin:jobs:41", 0), 0u) << step->Job->Result.Job.ID;
  // The opened job leaves the queue: a count of 2 before would be 1 here.
  EXPECT_EQ(step->Waiting, *waiting - 1);
  EXPECT_TRUE(a.app->linkedInReads().triedJobs().empty());
}

}  // namespace
}  // namespace kestrova::app
