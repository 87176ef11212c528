// The LinkedIn window reads wired into the real App: its gate, the
// onboarding imports' lock, the store and the pipeline's LinkedIn intake,
// with a scripted assistant as the assist-mode driver.
#include <gtest/gtest.h>

#include <atomic>

#include "app/app.h"
#include "app/linkedin/linkedin_reads.h"
#include "app/linkedin/linkedin_reads_testing.h"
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

// The scripted assistant as the assist mode's driver; it runs no steps.
struct scriptedDriver : fakeAssistant, assistDriver {
  void Close() override {}
  void CloseWindow() override {}
  base::Result<linkedin::Outcome> Do(const base::Context&, const linkedin::Task&,
                                     const linkedin::PhaseFunc&) override {
    return base::Fail(base::Error::New("no steps here"));
  }
  bool Open() override { return true; }
};

// Counts the assist-mode state events.
struct assistEvents : WindowPort {
  std::atomic<int> emitted{0};
  void Emit(std::string_view name, std::string_view) override {
    // Other events of the App pass uncounted, so the number tells how often the assist-mode state
    // alone went out.
    if (name == "linkedin:assist") ++emitted;
  }
  void Show() override {}
};

// A started App whose assist-mode driver is the scripted assistant, over
// the real store and pipeline.
struct readsApp {
  // Declared ahead of `prefs` and `app`: the preferences path is built from it, and members die in
  // reverse order, so the directory outlasts both.
  base::TempDir dir = *base::TempDir::Make("lireads");
  prefsFile prefs{dir.Join("data/prefs.json")};
  // Borrowed, not owned. It stays null until the App runs the pipeline hook, so a test may use it
  // only after startup.
  store::Store* st = nullptr;
  // Shared with the App through the driver callback, which lets a test change the script after the
  // App has been built.
  std::shared_ptr<scriptedDriver> assistant = std::make_shared<scriptedDriver>();
  std::shared_ptr<assistEvents> window = std::make_shared<assistEvents>();
  std::unique_ptr<App> app;

  readsApp() {
    // The tests compare messages as text, so the language is set before anything produces one.
    i18n::Set("en");
    // The callback captures this local by value because it can be called after the constructor has
    // returned.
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
                                                            std::make_shared<keyring::Memory>()),
        .LinkedInDriver = [this]() -> base::Result<std::shared_ptr<assistDriver>> { return assistant; }});
  }
  // The destructor's body runs before the members are destroyed, so the App shuts down while its
  // window, driver and preferences still exist.
  ~readsApp() { app->shutdown(); }
};

TEST(WindowReadsApp, ImportAndWalkThroughThePipeline) {
  readsApp a;
  a.assistant->readJobSearch = []() -> base::Result<linkedin::JobSearch> {
    return linkedin::JobSearch{"https://www.linkedin.com/jobs/search/", {card("4101"), card("4102")}, 0};
  };
  // The call gate refuses before startup, so the scripted page must not be asked at all.
  auto early = a.app->linkedInReads().ImportLinkedInJobs();
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().Message(), "app is still starting");
  EXPECT_TRUE(a.assistant->seen().empty());

  a.app->startup(a.window);
  ASSERT_TRUE(a.app->started());
  ASSERT_TRUE(store::SaveSource(*a.st, "user", profile::Profile{.Basics = {.Name = "Ana", .Location = "Lisbon, Portugal"}}));

  {
    // An import of the profile holds the import lock: the read is refused.
    std::unique_lock held = a.app->onboardingService()->tryImportLock();
    ASSERT_TRUE(held.owns_lock());
    auto busy = a.app->linkedInReads().ImportLinkedInJobs();
    ASSERT_FALSE(busy);
    EXPECT_TRUE(base::Is(busy.error(), errLinkedInBusy()));
    EXPECT_TRUE(a.assistant->seen().empty());
  }

  auto imported = a.app->linkedInReads().ImportLinkedInJobs();
  ASSERT_TRUE(imported) << imported.error().Message();
  EXPECT_EQ(imported->Import.Read, 2);
  EXPECT_EQ(imported->Import.Added, 2);
  // One event for three calls: the two refusals returned before the frame emits, and the finished
  // import emitted once.
  EXPECT_EQ(a.window->emitted, 1);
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
  // Both imported numbers, 4101 and 4102, start with 41, so the check holds whichever job the
  // pipeline hands out first.
  EXPECT_EQ(step->Job->Result.Job.ID.rfind("linkedin:jobs:41", 0), 0u) << step->Job->Result.Job.ID;
  // The completed job no longer waits, so the count is one below the number read before the step.
  EXPECT_EQ(step->Waiting, *waiting - 1);
  // A completed job is not kept among the jobs left out.
  EXPECT_TRUE(a.app->linkedInReads().triedJobs().empty());
}

TEST(WindowReadsApp, TheAssistantsDriverServesTheReads) {
  base::TempDir dir = *base::TempDir::Make("lidriver");
  // The reads reach the page operations through dynamic casts. A base class dropped from the
  // assistant's driver would still compile and only show at run time as a null pointer, which the
  // casts below would catch.
  std::shared_ptr<assistDriver> d = assistantDriver(dir.Join("browser-profile"), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<linkedin::readDriver>(d), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<linkedin::jobSearchDriver>(d), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<linkedin::posterReader>(d), nullptr);
  d->Close();
}

}  // namespace
}  // namespace kestrova::app
