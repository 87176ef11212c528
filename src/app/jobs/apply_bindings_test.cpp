// The applying bindings over a started app with a fake applier: the install
// gate's shared hold, the saved-send event and the empty answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "app/started_test_support.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "base/json.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "store/job_status.h"
#include "store/tailored.h"
#include "store/job_test_support.h"
#include "store/tracker.h"

namespace kestrova::app {
namespace {

// Drives an App through both its direct methods and its JSON bindings, with a fake applier
// standing where applications would be filled. The fixture's pipeline hook hands out the store and
// puts the applier in; the applier then probes the install gate from inside a running batch.
// Events the app emits land in the window's list, so the tests can check both what was sent and in
// which order. Jobs can be queued only after start(), as the store pointer is null until the hook
// has run.
struct recordingWindow : WindowPort {
  std::mutex mu;
  std::vector<std::string> events;  // "<name> <payload>"
  void Emit(std::string_view name, std::string_view payload) override {
    std::lock_guard lock(mu);
    events.push_back(std::string(name) + " " + std::string(payload));
  }
  void Show() override {}
  // Returns copies taken under the lock, so the app may go on emitting meanwhile. The space added
  // to the name makes the match exact: "live:track" does not pick up an event whose name merely
  // begins that way. A caller must not hold mu, which is not recursive.
  std::vector<std::string> named(std::string_view name) {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& e : events) {
      if (e.starts_with(std::string(name) + " ")) out.push_back(e);
    }
    return out;
  }
};

// Answers every application with a filled form; records what the install
// gate said while it ran.
struct gateWatchingApplier final : pipeline::Applier {
  App* app = nullptr;
  std::mutex mu;
  int calls = 0;
  // Starts at -1, which no count of running batches gives, so a test expecting 1 also fails when
  // Apply was not reached.
  int32_t applyingSeen = -1;
  bool installRefused = false;
  // The filler each run names (none unless a test sets it).
  adapterid::Identity adapter;
  pipeline::ApplyAttempt Apply(const base::Context&, const jobs::Job&,
                               const pipeline::ApplicantFiles&, std::string_view) override {
    std::lock_guard lock(mu);
    ++calls;
    applyingSeen = app->installs().applying();
    // Asks for the install hold while the batch that called Apply still has its own; a refusal
    // comes back as held being false.
    auto [release, held] = app->installs().holdInstall();
    installRefused = !held;
    // A hold that was granted is given back at once, so the probe itself does not keep the gate
    // closed.
    if (held) release();
    pipeline::ApplyAttempt a;
    // The qualified assignment copies only the adapterid::Identity base of the run; its other
    // fields keep their defaults.
    a.run.adapterid::Identity::operator=(adapter);
    return a;
  }
};

struct applyApp {
  // Members are built in this order and destroyed in reverse: the directory exists before prefs
  // takes a path in it, and app, declared last, goes before the prefs and applier it points to.
  base::TempDir dir = *base::TempDir::Make("applybind");
  prefsFile prefs{dir.Join("data/prefs.json")};
  store::Store* st = nullptr;
  gateWatchingApplier applier;
  std::shared_ptr<recordingWindow> window = std::make_shared<recordingWindow>();
  std::unique_ptr<App> app;

  applyApp() {
    testing::BoardsOnLoopback(prefs);
    std::string d = dir.Join("data");
    app = std::make_unique<App>(AppOptions{
        .Prefs = &prefs,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .PipelineHook = [this](pipeline::Options& o) -> base::Status {
          // The tests seed jobs through this pointer, into the same store the service works on.
          st = o.Store;
          o.Applier = &applier;
          o.CanTryApply = [](const jobs::Job&) { return true; };
          o.Profiles = [](const base::Context&) -> base::Result<profile::Profile> {
            return profile::New();
          };
          return base::Ok();
        },
        .BackendURL = "http://127.0.0.1:9",
        .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                            std::make_shared<keyring::Memory>())});
    applier.app = app.get();
  }
  // Shutdown comes before any member is destroyed, while the applier and the hook's captured this
  // are still valid.
  ~applyApp() { app->shutdown(); }
  // Kept apart from the constructor so that a test can call the bindings before startup, and
  // because the ASSERT macros need a function returning void.
  void start() {
    app->startup(window);
    ASSERT_TRUE(app->started());
    ASSERT_NE(st, nullptr);
  }
  void job(const std::string& id) { testing::QueueReadyJob(*st, dir, id); }
};

TEST(ApplyBindings, BeforeStartAndEmptyAnswers) {
  applyApp a;
  shell::Bindings b;
  a.app->Bind(b);
  for (const char* name : {"ApplyJobs", "CancelApply", "ListApplications", "PickReviewValue"}) {
    EXPECT_TRUE(b.Has(name)) << name;
  }
  // Two arguments are given where the binding takes three, and the call still gets as far as the
  // answer about starting.
  EXPECT_EQ(b.Invoke("ApplyJobs", "[[\"x\"],\"dry_run\"]").error().Message(),
            "app is still starting");
  a.start();
  EXPECT_EQ(*b.Invoke("ListApplications", "[]"), "[]");
  EXPECT_EQ(*b.Invoke("ApplyJobs", "[[],\"dry_run\"]"), "[]");
  EXPECT_TRUE(b.Invoke("CancelApply", "[]").has_value());  // nothing running: no error
  // The mode is judged even when there are no ids: the list is empty, yet the service answers with
  // an error instead of "[]".
  auto bad = b.Invoke("ApplyJobs", "[[],\"send\"]");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "pipeline: unknown apply mode \"send\"");
}

TEST(ApplyBindings, BatchHoldsTheInstallGateShared) {
  applyApp a;
  a.start();
  a.job("greenhouse:acme:1");
  auto runs = a.app->ApplyJobs({"greenhouse:acme:1"}, "dry_run");
  ASSERT_TRUE(runs) << runs.error().Message();
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ(a.applier.calls, 1);
  // The one hold counted is the batch's own, taken by ApplyJobs before it calls the service.
  EXPECT_EQ(a.applier.applyingSeen, 1);
  EXPECT_TRUE(a.applier.installRefused);
  EXPECT_EQ(a.app->installs().applying(), 0);  // released when the batch ended
  EXPECT_FALSE(a.window->named("apply:progress").empty());
  EXPECT_FALSE(a.window->named("jobs:changed").empty());
}

TEST(ApplyBindings, RefusedWhileRestartingIntoAnUpdate) {
  applyApp a;
  a.start();
  a.job("greenhouse:acme:1");
  // ApplyJobs asks the gate before anything else, so the refusal returns ahead of both the
  // saved-send event and the batch.
  a.app->installs().setRestarting();
  auto runs = a.app->ApplyJobs({"greenhouse:acme:1"}, "submit");
  ASSERT_FALSE(runs);
  EXPECT_EQ(runs.error().Message(), "the app is restarting to install an update");
  EXPECT_EQ(a.applier.calls, 0);
  EXPECT_TRUE(a.window->named("apply:progress").empty());
  EXPECT_TRUE(a.window->named("live:track").empty());
}

TEST(ApplyBindings, SubmitOfSavedFormsIsCounted) {
  applyApp a;
  a.start();
  for (const char* id : {"greenhouse:acme:1", "greenhouse:acme:2", "greenhouse:acme:3"}) {
    a.job(id);
  }
  const base::Time at = store::testing::kT0;
  ASSERT_TRUE(store::SetSaved(*a.st, "greenhouse:acme:1", at).has_value());
  ASSERT_TRUE(store::SetSaved(*a.st, "greenhouse:acme:2", at).has_value());
  const std::string missing[] = {"phone|text|phone"};
  // Saved like the other two, but with a field still missing, so it is left out of the count: n is
  // 2 for three jobs.
  ASSERT_TRUE(store::SetSavedWithMissing(*a.st, "greenhouse:acme:3", at, missing).has_value());
  const std::vector<std::string> ids = {"greenhouse:acme:1", "greenhouse:acme:2",
                                        "greenhouse:acme:3"};
  // Does two things: it yields the reviews the submit has to confirm, and it shows that a dry run
  // of saved forms emits no event.
  auto dry = a.app->ApplyJobs(ids, "dry_run");
  ASSERT_TRUE(dry) << dry.error().Message();
  EXPECT_TRUE(a.window->named("live:track").empty());
  // Sent as the window does, confirming each job's review.
  std::map<std::string, std::string> confirmed;
  for (const store::ApplyRun& r : *dry) confirmed[r.JobID] = r.ReviewDigest;
  auto sent = a.app->ApplyJobs(ids, "submit", confirmed);
  ASSERT_TRUE(sent) << sent.error().Message();
  ASSERT_EQ(sent->size(), 3u);
  EXPECT_EQ(a.window->named("live:track"),
            (std::vector<std::string>{
                "live:track {\"name\":\"batch_send_saved\",\"props\":{\"n\":2}}"}));
  // Sent before the batch began: ahead of the submit's first progress line.
  std::lock_guard lock(a.window->mu);
  // Searches the list directly, since named() would lock mu a second time and would lose the order
  // between events of different names.
  auto track = std::find_if(a.window->events.begin(), a.window->events.end(),
                            [](const std::string& e) { return e.starts_with("live:track "); });
  auto outcome = std::find_if(a.window->events.begin(), a.window->events.end(),
                              [](const std::string& e) { return e.starts_with("apply:outcome "); });
  EXPECT_LT(track, outcome);
}

// The window's Send names the review it confirmed by its digest, the third
// argument: without it nothing goes to the applier; with the digest of the
// dry run's review the send is made.
TEST(ApplyBindings, ASubmitCarriesTheDigestOfTheConfirmedReview) {
  applyApp a;
  a.start();
  shell::Bindings b;
  a.app->Bind(b);
  const std::string id = "greenhouse:acme:1";
  a.job(id);
  a.applier.adapter = {"generic", "1.2.0", "sha256:" + std::string(64, 'a'), "main", "policy1"};
  auto dry = b.Invoke("ApplyJobs", "[[\"" + id + "\"],\"dry_run\"]");
  ASSERT_TRUE(dry) << dry.error().Message();
  std::vector<store::ApplyRun> runs;
  ASSERT_TRUE(base::json::Unmarshal(*dry, runs).has_value()) << *dry;
  ASSERT_EQ(runs.size(), 1u);
  const std::string digest = runs[0].ReviewDigest;
  ASSERT_EQ(digest.size(), 64u) << *dry;
  ASSERT_EQ(a.applier.calls, 1);

  // In the first round confirmed is empty and the argument list ends after the mode, as from a
  // caller that names no review.
  for (const std::string& confirmed : {std::string(), "{\"" + id + "\":\"" + std::string(64, '0') + "\"}"}) {
    SCOPED_TRACE(confirmed);
    auto refused = b.Invoke("ApplyJobs", "[[\"" + id + "\"],\"submit\"" + (confirmed.empty() ? "" : "," + confirmed) + "]");
    // A refused send is not a failed call: Invoke succeeds and the reason stands in the run's
    // Error, so a caller has to look at the runs.
    ASSERT_TRUE(refused) << refused.error().Message();
    std::vector<store::ApplyRun> out;
    ASSERT_TRUE(base::json::Unmarshal(*refused, out).has_value());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0].Error.find("nothing was sent"), std::string::npos) << out[0].Error;
    // Still the dry run's single call.
    EXPECT_EQ(a.applier.calls, 1);
  }
  auto sent = b.Invoke("ApplyJobs", "[[\"" + id + "\"],\"submit\",{\"" + id + "\":\"" + digest + "\"}]");
  ASSERT_TRUE(sent) << sent.error().Message();
  // The dry run and this one submit; the refused rounds added nothing.
  EXPECT_EQ(a.applier.calls, 2);
}

}  // namespace
}  // namespace kestrova::app
