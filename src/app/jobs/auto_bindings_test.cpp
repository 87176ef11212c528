/*
 * Runs an App over a temporary data directory and checks auto mode's notifications, its page calls
 * and the install gate. Each test builds an AutoApp, whose constructor creates the App and binds
 * its calls, then calls start() to run startup and save a profile; some also probe what happens
 * before start(). Notifications land in a FakeNotes that scripts the platform's answers and window
 * events in an Events recorder, so outcomes are read from those two or from the calls' results.
 * The pipeline hook hands back the store and the apply hold, which stay empty until it has run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/jobs/auto_test_support.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "pipeline/auto_mode.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "store/profile_layers.h"

namespace kestrova::app {
namespace {

using testing::Events;
using testing::FakeNotes;

// A started app with a fake notifier; signed in with a static key (the
// account "token") or signed out.
struct AutoApp {
  // Members are destroyed in reverse order: the app goes before the prefs it points to, and the
  // directory, declared first, goes last.
  base::TempDir dir = *base::TempDir::Make("autobind");
  prefsFile prefs{dir.Join("data/prefs.json")};
  std::shared_ptr<FakeNotes> notes = std::make_shared<FakeNotes>();
  std::shared_ptr<Events> window = std::make_shared<Events>();
  std::function<base::Result<std::function<void()>>()> applyHold;
  store::Store* st = nullptr;
  std::unique_ptr<App> app;
  shell::Bindings b;

  explicit AutoApp(bool signed_in) {
    // The variable is set only around the App's construction and removed right after, so one
    // test's sign-in does not reach the next. The signed-out branch clears a value inherited from
    // the environment the tests run in.
    if (signed_in) {
      ::setenv("KESTROVA_API_TOKEN", "kst_auto_0123456789", 1);
    } else {
      ::unsetenv("KESTROVA_API_TOKEN");
    }
    std::string d = dir.Join("data");
    // The hook captures this, so an AutoApp must stay where it was built. The keyring is in
    // memory, which keeps the user's own out of the tests.
    app = std::make_unique<App>(AppOptions{
        .Prefs = &prefs,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .PipelineHook = [this](pipeline::Options& o) -> base::Status {
          applyHold = o.ApplyHold;
          st = o.Store;
          return base::Ok();
        },
        .BackendURL = "http://127.0.0.1:9",
        .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                            std::make_shared<keyring::Memory>()),
        .Notifier = notes});
    ::unsetenv("KESTROVA_API_TOKEN");
    app->Bind(b);
  }
  // Runs before any member is destroyed, so the prefs and the directory still exist while the app
  // stops.
  ~AutoApp() { app->shutdown(); }
  // A failed ASSERT leaves this function, so st is not dereferenced when startup did not succeed.
  void start() {
    app->startup(window);
    ASSERT_TRUE(app->started());
    ASSERT_TRUE(store::SaveSource(*st, "user", profile::Profile{.Basics = {.Name = "Ana"}}));
  }
};

TEST(AutoNotifications, AreSetUpOnceAsThePlatformAllows) {
  using A = FakeNotes::answer;
  struct Case {
    const char* name;
    bool initFails;
    A authorized, request;
    size_t shown;
    int requests;
  };
  // Take "granted on request": the question answers no, so one request is made; it answers yes and
  // both notifications are shown. A failing question counts as permission, while a failing request
  // counts as a refusal.
  const Case cases[] = {
      {"authorized", false, A::yes, A::yes, 2, 0},
      {"the question fails", false, A::fails, A::yes, 2, 0},
      {"granted on request", false, A::no, A::yes, 2, 1},
      {"refused on request", false, A::no, A::no, 0, 1},
      {"the request fails", false, A::no, A::fails, 0, 1},
      {"setting up fails", true, A::yes, A::yes, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoApp a(false);
    // The script must be in place before the first notify(), which does the setup and keeps its
    // outcome.
    a.notes->initFails = c.initFails;
    a.notes->authorized = c.authorized;
    a.notes->request = c.request;
    a.start();
    a.app->notify("Auto mode", "Sent 1 today");
    // If the outcome were not kept, this second call would raise the counters to 2.
    a.app->notify("Auto mode paused", "Paused");
    // FakeNotes::count() takes this same mutex, which is not recursive, so it must not be called
    // while the lock is held.
    std::lock_guard lock(a.notes->mu);
    EXPECT_EQ(a.notes->inits, 1);
    EXPECT_EQ(a.notes->asks, c.initFails ? 0 : 1);
    EXPECT_EQ(a.notes->requests, c.requests);
    ASSERT_EQ(a.notes->shown.size(), c.shown);
    if (c.shown > 0) {
      EXPECT_EQ(a.notes->shown[0], "auto-mode|Auto mode|Sent 1 today");
    }
  }
}

TEST(AutoNotifications, BeforeTheWindowStartedAreDroppedWithoutSettingUp) {
  AutoApp a(false);
  // Dropped, not queued: the count after start is 1, not 2.
  a.app->notify("Auto mode", "Sent 1 today");
  EXPECT_EQ(a.notes->inits, 0);
  EXPECT_EQ(a.notes->count(), 0u);
  a.start();
  a.app->notify("Auto mode", "Sent 2 today");
  EXPECT_EQ(a.notes->inits, 1);
  EXPECT_EQ(a.notes->count(), 1u);
}

TEST(AutoNotifications, SetUpOnceWhenSeveralThreadsNotifyAtOnce) {
  AutoApp a(false);
  // Answering no sends the setup through the request too, so a repeated setup would show in either
  // counter. The request keeps its default yes, hence all eight are shown.
  a.notes->authorized = FakeNotes::answer::no;
  a.start();
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i) ts.emplace_back([&] { a.app->notify("Auto mode", "Sent 1 today"); });
  for (auto& t : ts) t.join();
  EXPECT_EQ(a.notes->inits, 1);
  EXPECT_EQ(a.notes->requests, 1);
  EXPECT_EQ(a.notes->count(), 8u);
}

TEST(AutoBindings, RefusedBeforeStartAndAnsweredFromThePage) {
  AutoApp a(false);
  // The constructor already bound the calls, so this refusal comes from the start gate and not
  // from an unknown name.
  base::Result<std::string> early = a.b.Invoke("GetAutoStatus", "[]");
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().Message(), "app is still starting");
  a.start();

  base::Result<std::string> status = a.b.Invoke("GetAutoStatus", "[]");
  ASSERT_TRUE(status) << status.error().Message();
  EXPECT_NE(status->find("\"mode\":\"companion\""), std::string::npos) << *status;
  EXPECT_NE(status->find("\"points\":[\""), std::string::npos) << *status;
  EXPECT_NE(status->find("\"authorized\":false"), std::string::npos) << *status;

  base::Result<std::string> yourself = a.b.Invoke("ApplyYourselfJobs", "[]");
  ASSERT_TRUE(yourself) << yourself.error().Message();
  EXPECT_EQ(*yourself, "[]");

  // The current version is passed so that the wording check cannot be what refuses; the missing
  // account is.
  base::Result<std::string> accept =
      a.b.Invoke("AcceptAutoAuthorization", "[\"" + std::string(pipeline::kAutoAuthorizationVersion) + "\"]");
  ASSERT_FALSE(accept);
  EXPECT_EQ(accept.error().Message(), "sign in first: auto mode applies in the name of the signed-in account");

  base::Result<std::string> resume = a.b.Invoke("ResumeAuto", "[]");
  ASSERT_FALSE(resume);
  EXPECT_EQ(resume.error().Message(),
            "Auto mode needs your OK for the signed-in account before it resumes: read the "
            "authorization under Profile → Automation and press “I agree”.");

  // The page's own pause is the user's, and the user is not notified of it.
  base::Result<std::string> paused = a.b.Invoke("PauseAuto", "[]");
  ASSERT_TRUE(paused) << paused.error().Message();
  EXPECT_NE(paused->find("\"paused\":true"), std::string::npos) << *paused;
  EXPECT_NE(paused->find("\"pauseReason\":\"user\""), std::string::npos) << *paused;
  EXPECT_EQ(a.notes->count(), 0u);
  // A notify() after start would have run the setup, so zero inits shows that none was made.
  EXPECT_EQ(a.notes->inits, 0);
}

TEST(AutoBindings, ConsentAndResumeWakeTheSenderStartedWithThePipeline) {
  AutoApp a(true);
  a.start();
  base::Result<pipeline::AutoStatus> old = a.app->AcceptAutoAuthorization("2020-01-01");
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().Message(), "the authorization's wording changed: read it again and confirm");
  base::Result<pipeline::AutoStatus> ok =
      a.app->AcceptAutoAuthorization(std::string(pipeline::kAutoAuthorizationVersion));
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_TRUE(ok->Authorized);
  ASSERT_TRUE(a.app->PauseAuto());
  // Taken after the pause, so events emitted up to here do not count towards the two awaited
  // below.
  int before = a.window->count("auto:status");
  base::Result<pipeline::AutoStatus> resumed = a.app->ResumeAuto();
  ASSERT_TRUE(resumed) << resumed.error().Message();
  EXPECT_FALSE(resumed->Paused);
  EXPECT_EQ(resumed->PauseReason, "");
  // The resume's own status, then the status at the end of the batch the
  // running sender started (it finds auto mode off and ends at once).
  for (int i = 0; i < 500 && a.window->count("auto:status") < before + 2; ++i) {
    // The sender runs on its own, so the test polls: at most 500 waits of 10 ms, about five
    // seconds, ending early once both events are in.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(a.window->count("auto:status"), before + 2);
}

TEST(AutoBindings, AnAutomaticSendHoldsTheInstallGate) {
  AutoApp a(false);
  a.start();
  ASSERT_TRUE(a.applyHold);
  // The result is the function that releases the hold. Until it is called, applying() stays at 1
  // and an install cannot take the gate.
  base::Result<std::function<void()>> hold = a.applyHold();
  ASSERT_TRUE(hold) << hold.error().Message();
  EXPECT_EQ(a.app->installs().applying(), 1);
  EXPECT_FALSE(a.app->installs().holdInstall().second);
  (*hold)();
  EXPECT_EQ(a.app->installs().applying(), 0);
  // The count is back at 0, so the next refusal is due to the restart alone, and a refused hold
  // must leave the count at 0.
  a.app->installs().setRestarting();
  base::Result<std::function<void()>> refused = a.applyHold();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "the app is restarting to install an update");
  EXPECT_EQ(a.app->installs().applying(), 0);
}

}  // namespace
}  // namespace kestrova::app
