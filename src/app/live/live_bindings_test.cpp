// The live batch bindings over a started app: the refusals outside tab mode,
// and a batch in tabs over the real live view, the real pipeline and a fake
// applier whose fills end when the test says (the apply browser is Debian's
// chromium, launched headless by LiveConnect).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "app/app.h"
#include "app/applier/applier_testing.h"
#include "app/started_test_support.h"
#include "app/live/live.h"
#include "app/live/live_sent.h"
#include "i18n/i18n.h"
#include "store/applications.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "store/job_status.h"
#include "store/submission.h"
#include "store/job_test_support.h"
#include "store/tailored.h"

namespace kestrova::app {
namespace {

using nlohmann::json;

struct recordingWindow : WindowPort {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<std::string, std::string>> events;
  void Emit(std::string_view name, std::string_view payload) override {
    std::lock_guard lock(mu);
    events.emplace_back(std::string(name), std::string(payload));
    cv.notify_all();
  }
  void Show() override {}
  // Waits for n events of the name; their payloads.
  std::vector<json> wait(std::string_view name, size_t n) {
    std::unique_lock lock(mu);
    std::vector<json> out;
    cv.wait_for(lock, std::chrono::seconds(20), [&] {
      out.clear();
      for (const auto& [e, p] : events) {
        if (e == name) out.push_back(json::parse(p));
      }
      return out.size() >= n;
    });
    return out;
  }
};

// Dry runs that last until released (or cancelled).
struct heldApplier final : pipeline::Applier {
  std::mutex mu;
  std::condition_variable cv;
  std::set<std::string> running;
  std::set<std::string> released;
  std::vector<std::string> asked;  // every job a fill began for
  pipeline::ApplyAttempt Apply(const base::Context& ctx, const jobs::Job& job, const pipeline::ApplicantFiles&,
                               std::string_view) override {
    std::unique_lock lock(mu);
    asked.push_back(job.ID);
    running.insert(job.ID);
    cv.notify_all();
    while (!released.contains(job.ID) && !ctx.Done()) cv.wait_for(lock, std::chrono::milliseconds(5));
    released.erase(job.ID);
    running.erase(job.ID);
    cv.notify_all();
    return {};
  }
  void release(const std::string& id) {
    std::lock_guard lock(mu);
    released.insert(id);
    cv.notify_all();
  }
  bool runningAre(const std::set<std::string>& want) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return running == want; });
  }
};

struct liveApp {
  base::TempDir dir = *base::TempDir::Make("livebind");
  prefsFile prefs{dir.Join("data/prefs.json")};
  store::Store* st = nullptr;
  heldApplier applier;
  std::shared_ptr<recordingWindow> window = std::make_shared<recordingWindow>();
  std::unique_ptr<App> app;

  liveApp() {
    testing::BoardsOnLoopback(prefs);
    std::string d = dir.Join("data");
    app = std::make_unique<App>(AppOptions{
        .Prefs = &prefs,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .PipelineHook = [this](pipeline::Options& o) -> base::Status {
          st = o.Store;
          o.Applier = &applier;
          o.CanTryApply = [](const jobs::Job&) { return true; };
          o.Profiles = [](const base::Context&) -> base::Result<profile::Profile> { return profile::New(); };
          return base::Ok();
        },
        .BackendURL = "http://127.0.0.1:9",
        .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                            std::make_shared<keyring::Memory>()),
        .ApplierSwitches = testBrowserSwitches(false)});
  }
  ~liveApp() { app->shutdown(); }
  void start() {
    app->startup(window);
    ASSERT_TRUE(app->started());
    ASSERT_NE(st, nullptr);
  }
  void job(const std::string& id) { testing::QueueReadyJob(*st, dir, id); }
};

std::string messageOf(const base::Status& s) { return s ? "" : s.error().Message(); }
template <class T>
std::string messageOf(const base::Result<T>& r) {
  return r ? "" : r.error().Message();
}

TEST(LiveBindings, RefusedOutsideTabMode) {
  liveApp a;
  shell::Bindings b;
  a.app->Bind(b);
  for (const char* name : {"LiveConnect", "LiveRun", "LiveActivate", "LiveCloseTab", "LiveRerun",
                           "LiveUndoPropagated", "LiveUpdatePropagated"}) {
    EXPECT_TRUE(b.Has(name)) << name;
  }
  EXPECT_EQ(messageOf(a.app->LiveRun({"x"})), "app is still starting");
  a.start();

  EXPECT_EQ(messageOf(b.Invoke("LiveRun", R"([["x"]])")), "no application page is open");
  EXPECT_EQ(messageOf(a.app->LiveActivate("x")), "this tab was already closed");
  EXPECT_EQ(messageOf(a.app->LiveCloseTab("x")), "this tab was already closed");
  EXPECT_EQ(messageOf(a.app->LiveRerun("x")), "this tab was already closed");
  EXPECT_EQ(messageOf(a.app->LiveUndoPropagated("b1", "", "")), "no application page is open");
  EXPECT_EQ(messageOf(a.app->LiveUpdatePropagated("b1")), "no application page is open");
  liveRun run{.jobID = "x"};
  EXPECT_EQ(a.app->propagateAnswer(run, apply::LearnedAnswer{}), "");

  // A run outside the live view holds the browser: tab mode waits for
  // nothing and changes nothing.
  std::shared_ptr<liveView> v = a.app->liveNow();
  ASSERT_NE(v, nullptr);
  v->applier->runLock().lock();
  EXPECT_EQ(messageOf(a.app->LiveConnect(1280, 800, 1)), "the browser is still filling this form");
  v->applier->runLock().unlock();
  EXPECT_FALSE(v->m->Armed(""));
  EXPECT_FALSE(v->applier->liveMode().multi);
  EXPECT_EQ(messageOf(a.app->LiveRun({"x"})), "no application page is open");
}

TEST(LiveBindings, ABatchInTabs) {
  liveApp a;
  a.start();
  const std::vector<std::string> ids = {"greenhouse:acme:1", "greenhouse:acme:2", "greenhouse:acme:3"};
  for (const std::string& id : ids) a.job(id);

  base::Result<livebrowser::Session> s = a.app->LiveConnect(1280, 800, 1);
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_TRUE(s->WSURL.starts_with("ws://127.0.0.1:")) << s->WSURL;
  base::Result<livebrowser::Session> again = a.app->LiveConnect(1280, 800, 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Token, s->Token);

  base::Result<livebrowser::LiveAdmission> got = a.app->LiveRun(ids);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Started, (std::vector<std::string>{ids[0], ids[1]}));
  EXPECT_EQ(got->Queued, (std::vector<std::string>{ids[2]}));
  ASSERT_TRUE(a.applier.runningAre({ids[0], ids[1]}));
  // The live batch holds the pipeline's batch lock.
  EXPECT_EQ(messageOf(a.app->ApplyJobs({ids[2]}, "dry_run")), "pipeline: an apply batch is already in progress");
  // The batch has an answer carrier: undo of an unknown batch changes nothing.
  EXPECT_TRUE(a.app->LiveUndoPropagated("000000000000", "", ""));
  EXPECT_TRUE(a.app->LiveUpdatePropagated("000000000000"));

  a.applier.release(ids[0]);
  std::vector<json> results = a.window->wait("live:fill-result", 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["run"]["jobId"], ids[0]);
  // Stored as a live tab's fill, and handed to the window so.
  EXPECT_EQ(results[0]["run"]["live"], true);
  EXPECT_EQ(results[0]["board"], "greenhouse");
  ASSERT_TRUE(a.applier.runningAre({ids[1], ids[2]}));
  // A fill that was not shown live ends without its own phase.
  std::shared_ptr<liveView> v = a.app->liveNow();
  EXPECT_EQ(v->m->Phase(ids[0]), "error");

  EXPECT_EQ(messageOf(a.app->LiveRerun(ids[1])), "the browser is still filling this form");
  EXPECT_TRUE(a.app->LiveActivate(ids[2]));
  EXPECT_EQ(v->m->Active(), ids[2]);

  // Closing every tab ends the batch; the next LiveRun begins another.
  for (const std::string& id : ids) ASSERT_TRUE(a.app->LiveCloseTab(id)) << id;
  ASSERT_TRUE(a.applier.runningAre({}));
  std::shared_ptr<livebrowser::liveScheduler> first = v->scheduler();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->batchEnded());
  got = a.app->LiveRun({ids[0]});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Started, (std::vector<std::string>{ids[0]}));
  EXPECT_NE(v->scheduler(), first);
  a.applier.release(ids[0]);
  EXPECT_EQ(a.window->wait("live:fill-result", 4).size(), 4u);
}

// A job that went out is never filled again in a live tab: the batch
// leaves it out in the words of what is known (a send on record with its
// day, a click without a confirmation), a list of such jobs alone begins no
// batch, and a tab whose job was sent meanwhile is not filled again. The
// tabs as they stand are read back whole.
TEST(LiveBindings, ASentJobIsKeptOutOfTheTabs) {
  liveApp a;
  a.start();
  shell::Bindings b;
  a.app->Bind(b);
  const std::string sent = "greenhouse:acme:1", byHand = "greenhouse:acme:2", clicked = "greenhouse:acme:3",
                    fresh = "greenhouse:acme:4";
  for (const std::string& id : {sent, byHand, clicked, fresh}) a.job(id);
  const base::Time day = *base::ParseRFC3339("2026-03-05T12:00:00Z");
  auto applied = [&](const std::string& id, std::string_view method) {
    ASSERT_TRUE(store::SaveApplication(*a.st, store::Application{.JobID = id, .AppliedAt = day,
                                                                  .Status = std::string(store::AppApplied),
                                                                  .UpdatedAt = day, .Method = std::string(method)}));
    ASSERT_TRUE(store::SetJobStatus(*a.st, id, store::StatusApplied, ""));
  };
  applied(sent, store::MethodEngine);
  applied(byHand, store::MethodManual);
  ASSERT_TRUE(store::SetJobStatus(*a.st, clicked, store::StatusApplying, ""));

  // Outside tab mode nothing stands.
  base::Result<std::string> none = b.Invoke("LiveTabs", "[]");
  ASSERT_TRUE(none) << none.error().Message();
  EXPECT_EQ(json::parse(*none)["tabs"]["tabs"], json::array());
  ASSERT_TRUE(a.app->LiveConnect(1280, 800, 1));
  std::shared_ptr<liveView> v = a.app->liveNow();

  base::Result<livebrowser::LiveAdmission> got = a.app->LiveRun({sent, clicked});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(got->Started.empty());
  ASSERT_EQ(got->Refused.size(), 2u);
  EXPECT_EQ(got->Refused[0].Message, "this application was sent on March 5, 2026");
  EXPECT_EQ(got->Refused[1].Message, "this job may already have been sent: check your e-mail");
  EXPECT_EQ(v->scheduler(), nullptr) << "no batch for jobs that all went out";

  i18n::Set("pt-BR");
  got = a.app->LiveRun({byHand, fresh, sent, sent});
  i18n::Set("en");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Started, (std::vector<std::string>{fresh}));
  ASSERT_EQ(got->Refused.size(), 2u);
  EXPECT_EQ(got->Refused[0].Message, "você se candidatou a esta vaga em 05/03/2026");
  EXPECT_EQ(got->Refused[1].Message, "esta candidatura foi enviada em 05/03/2026");
  ASSERT_TRUE(a.applier.runningAre({fresh}));
  EXPECT_FALSE(v->m->Armed(sent));

  // The tabs as they stand: the one tab, its state and its field list.
  v->m->SetFields(fresh, {livebrowser::Field{.Ref = "1", .Label = "City", .State = "unfilled", .OnPage = true}});
  base::Result<std::string> standing = b.Invoke("LiveTabs", "[]");
  ASSERT_TRUE(standing) << standing.error().Message();
  json now = json::parse(*standing);
  ASSERT_EQ(now["tabs"]["tabs"].size(), 1u);
  EXPECT_EQ(now["tabs"]["tabs"][0]["jobId"], fresh);
  ASSERT_EQ(now["states"].size(), 1u);
  EXPECT_EQ(now["states"][0]["jobId"], fresh);
  EXPECT_EQ(now["fields"][0]["fields"][0]["label"], "City");

  // Sent elsewhere while its tab was open: not filled again there.
  a.applier.release(fresh);
  ASSERT_TRUE(a.applier.runningAre({}));
  applied(fresh, store::MethodEngine);
  base::Status again = a.app->LiveRerun(fresh);
  EXPECT_EQ(messageOf(again), "this application was sent on March 5, 2026");
  EXPECT_TRUE(!again && base::Is(again.error(), errWasSent()));
  EXPECT_TRUE(a.applier.runningAre({}));
}

// The job page's single live view: its tab is named for the job as a batch
// tab is, and its "Fill it here" (a dry run of the job) refuses a job that
// went out, or may have, with the batch's sentence before any fill begins;
// the other jobs of the same call are filled.
TEST(LiveBindings, TheSingleViewNeverFillsASentJob) {
  liveApp a;
  a.start();
  shell::Bindings b;
  a.app->Bind(b);
  const std::string sent = "greenhouse:acme:1", clicked = "greenhouse:acme:2", fresh = "greenhouse:acme:3";
  for (const std::string& id : {sent, clicked, fresh}) a.job(id);
  const base::Time day = *base::ParseRFC3339("2026-03-05T12:00:00Z");
  ASSERT_TRUE(store::SaveApplication(*a.st, store::Application{.JobID = sent, .AppliedAt = day,
                                                                .Status = std::string(store::AppApplied),
                                                                .UpdatedAt = day,
                                                                .Method = std::string(store::MethodEngine)}));
  ASSERT_TRUE(store::SetJobStatus(*a.st, sent, store::StatusApplied, ""));
  ASSERT_TRUE(store::MarkSubmitClicked(*a.st, clicked, day));

  base::Result<std::string> opened = b.Invoke("LiveOpen", json::array({sent, 1280, 800, 1}).dump());
  ASSERT_TRUE(opened) << opened.error().Message();
  livebrowser::Standing st = a.app->liveNow()->m->Standing();
  ASSERT_EQ(st.Tabs.Tabs.size(), 1u);
  base::Result<store::JobRecord> rec = store::Job(*a.st, sent);
  ASSERT_TRUE(rec && !rec->Job.Title.empty() && !rec->Job.Company.empty());
  EXPECT_EQ(st.Tabs.Tabs[0].Title, rec->Job.Title);
  EXPECT_EQ(st.Tabs.Tabs[0].Company, rec->Job.Company);

  base::Result<std::string> refused = b.Invoke("ApplyJobs", json::array({json::array({sent, clicked}), "dry_run", json::object()}).dump());
  ASSERT_TRUE(refused) << refused.error().Message();
  json runs = json::parse(*refused);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["jobId"], sent);
  EXPECT_EQ(runs[0]["error"], "this application was sent on March 5, 2026");
  EXPECT_EQ(runs[1]["jobId"], clicked);
  EXPECT_EQ(runs[1]["error"], "this job may already have been sent: check your e-mail");
  {
    std::lock_guard lock(a.applier.mu);
    EXPECT_TRUE(a.applier.asked.empty()) << "a fill began for a job that went out";
  }

  // A job never sent, asked beside a sent one, is filled; the answers keep
  // the order asked.
  base::Result<std::string> mixed;
  std::jthread asking([&] {
    i18n::Set("pt-BR");
    mixed = b.Invoke("ApplyJobs", json::array({json::array({sent, fresh}), "dry_run", json::object()}).dump());
  });
  ASSERT_TRUE(a.applier.runningAre({fresh}));
  a.applier.release(fresh);
  asking.join();
  i18n::Set("en");
  ASSERT_TRUE(mixed) << mixed.error().Message();
  runs = json::parse(*mixed);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["jobId"], sent);
  EXPECT_EQ(runs[0]["error"], "esta candidatura foi enviada em 05/03/2026");
  EXPECT_EQ(runs[1]["jobId"], fresh);
  std::lock_guard lock(a.applier.mu);
  EXPECT_EQ(a.applier.asked, (std::vector<std::string>{fresh}));
}

}  // namespace
}  // namespace kestrova::app
