#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "api/address.h"
#include "app/app.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "crash/guard.h"
#include "platform/keyring/keyring.h"
#include "platform/http/client.h"
#include "platform/shell/tee_logger.h"
#include "platform/testserver/server.h"
#include "profile/profile.h"
#include "store/profile_layers.h"

namespace kestrova::app {
namespace {

struct Window : WindowPort {
  std::mutex mu;
  std::vector<std::string> crashStates;
  void Emit(std::string_view name, std::string_view payload) override {
    std::lock_guard lock(mu);
    if (name == "crash:state") crashStates.emplace_back(payload);
  }
  void Show() override {}
};

struct CrashFixture {
  base::TempDir dir = std::move(*base::TempDir::Make("app-crash"));
  prefsFile prefs{dir.Join("data/prefs.json")};
  std::shared_ptr<crash::Reporter> reporter = std::make_shared<crash::Reporter>();
  std::unique_ptr<testserver::Server> srv = std::move(*testserver::Server::Start());
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::unique_ptr<App> app;

  CrashFixture() {
    reporter->Store = std::make_shared<crash::Store>(dir.Join("data/crashes"));
    std::string d = dir.Join("data");
    app = std::make_unique<App>(AppOptions{
        .Prefs = &prefs,
        .Reporter = reporter,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .BackendURL = srv->URL(),
        .HTTP = http::NewCurlClient(),
        .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                            std::make_shared<keyring::Memory>())});
  }
  ~CrashFixture() {
    app->shutdown();
    app->waitUploads();
  }
  void Record(std::string_view msg) { (void)reporter->RecordPanic("binding", crash::PanicValue(msg), "stack"); }
  // Under "ask", two reports "first" and "second" wait, and the backend
  // holds each upload at the gate until it is opened.
  std::shared_ptr<testserver::Gate> TwoAskedUploadsHeld() {
    EXPECT_TRUE(prefs.update([](app::prefs& p) { p.CrashUpload = "ask"; }).second);
    auto held = std::make_shared<testserver::Gate>();
    testserver::Reply ok = testserver::Reply::JSON(200, "{}");
    ok.gate = held;
    srv->Reply("POST", "/v1/crash", ok);
    app->startup(window);
    Record("first");
    Record("second");
    return held;
  }
};

TEST(CrashGlue, AskKeepsRecordsThenAlwaysUploadsOldestFirst) {
  CrashFixture f;
  ASSERT_TRUE(f.prefs.update([](prefs& p) { p.CrashUpload = "ask"; }).second);
  f.srv->Reply("POST", "/v1/crash", testserver::Reply::JSON(200, "{}"));
  f.app->startup(f.window);
  f.Record("first");
  f.Record("second");
  base::Result<CrashState> st = f.app->GetCrashState();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->AskNow);
  EXPECT_EQ(st->Count, 2);
  EXPECT_EQ(st->Pending, 2);
  EXPECT_EQ(st->Upload, "ask");
  f.app->uploadPending();
  f.app->waitUploads();
  EXPECT_EQ(f.srv->Count("POST", "/v1/crash"), 0);

  st = f.app->SetCrashUpload("always");
  ASSERT_TRUE(st);
  f.app->waitUploads();
  ASSERT_EQ(f.srv->Count("POST", "/v1/crash"), 2);
  auto log = f.srv->Log();
  EXPECT_NE(log[0].body.find("first"), std::string::npos);
  EXPECT_NE(log[1].body.find("second"), std::string::npos);
  EXPECT_EQ(f.app->GetCrashState()->Pending, 0);
  std::lock_guard lock(f.window->mu);
  ASSERT_FALSE(f.window->crashStates.empty());
  EXPECT_NE(f.window->crashStates.back().find("\"pending\":0"), std::string::npos);
}

// "Send this time" is the program's own one pass: the reports go while the
// saved choice stays "ask", also when the window closes in the middle of
// the upload, and the next report is asked about again.
TEST(CrashGlue, SendOnceSendsUnderAskAndNeverSavesAnotherChoice) {
  CrashFixture f;
  std::shared_ptr<testserver::Gate> held = f.TwoAskedUploadsHeld();

  // The call answers once its pass is over, with the state after it.
  std::optional<base::Result<CrashState>> answer;
  std::thread sender([&] { answer = f.app->SendCrashReportsOnce(); });
  const bool arrived = held->WaitArrived(1, 10 * base::Second);
  // The window closes while the first report is on its way.
  if (arrived) f.app->shutdown();
  EXPECT_EQ(f.prefs.load().CrashUpload, "ask");
  held->Open();
  sender.join();
  ASSERT_TRUE(arrived);
  ASSERT_TRUE(answer.has_value());
  base::Result<CrashState> st = *answer;
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(st->Upload, "ask");
  EXPECT_EQ(st->Pending, 0);
  f.app->waitUploads();
  EXPECT_EQ(f.srv->Count("POST", "/v1/crash"), 2);
  EXPECT_EQ(f.prefs.load().CrashUpload, "ask");
  EXPECT_EQ(f.app->GetCrashState()->Pending, 0);

  // A later report waits for the user's answer again.
  f.Record("third");
  f.app->uploadPending();
  f.app->waitUploads();
  EXPECT_EQ(f.srv->Count("POST", "/v1/crash"), 2);
  st = f.app->GetCrashState();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->Pending, 1);
  EXPECT_TRUE(st->AskNow);
}

// "Always send" answers once the pass it starts is over, so its answer is
// never older than the pass's own "crash:state": the page shows the reports
// as sent. Two choices made at once both answer after the pass.
TEST(CrashGlue, AlwaysAnswersWithTheStateAfterItsPass) {
  CrashFixture f;
  std::shared_ptr<testserver::Gate> held = f.TwoAskedUploadsHeld();

  std::optional<base::Result<CrashState>> first, second;
  std::thread chooser([&] { first = f.app->SetCrashUpload("always"); });
  const bool arrived = held->WaitArrived(1, 10 * base::Second);
  // The second choice comes while the first report is held on its way.
  std::thread again([&] { second = f.app->SetCrashUpload("always"); });
  held->Open();
  chooser.join();
  again.join();
  ASSERT_TRUE(arrived);
  for (const auto* answer : {&first, &second}) {
    ASSERT_TRUE(answer->has_value());
    ASSERT_TRUE(**answer) << (**answer).error().Message();
    EXPECT_EQ((**answer)->Upload, "always");
    EXPECT_EQ((**answer)->Pending, 0);
  }
  EXPECT_EQ(f.srv->Count("POST", "/v1/crash"), 2);
  std::lock_guard lock(f.window->mu);
  ASSERT_FALSE(f.window->crashStates.empty());
  EXPECT_NE(f.window->crashStates.back().find("\"pending\":0"), std::string::npos)
      << f.window->crashStates.back();
}

// Under "never" a one-time send sends nothing.
TEST(CrashGlue, SendOnceSendsNothingUnderNever) {
  CrashFixture f;
  ASSERT_TRUE(f.prefs.update([](prefs& p) { p.CrashUpload = "never"; }).second);
  f.srv->Reply("POST", "/v1/crash", testserver::Reply::JSON(200, "{}"));
  f.Record("first");
  base::Result<CrashState> st = f.app->SendCrashReportsOnce();
  ASSERT_TRUE(st) << st.error().Message();
  f.app->waitUploads();
  EXPECT_EQ(f.srv->Count("POST", "/v1/crash"), 0);
  EXPECT_EQ(st->Pending, 1);
  EXPECT_EQ(f.prefs.load().CrashUpload, "never");
}

// Reports go to the backend the client talks to, here the loopback address
// saved in account.json, never to the built-in one.
TEST(CrashGlue, UploadsGoToTheBackendTheClientUses) {
  if (!api::devBuild) GTEST_SKIP() << "only a development build takes its backend from account.json";
  ::unsetenv("KESTROVA_API_URL");
  base::TempDir dir = std::move(*base::TempDir::Make("app-crash-backend"));
  std::unique_ptr<testserver::Server> srv = std::move(*testserver::Server::Start());
  srv->Reply("POST", "/v1/crash", testserver::Reply::JSON(200, "{}"));
  const std::string d = dir.Join("data");
  ASSERT_TRUE(base::MkdirAll(d, 0700).has_value());
  ASSERT_TRUE(base::WriteFileAtomic(d + "/account.json", R"({"apiUrl":")" + srv->URL() + R"(","apiKey":""})", 0600)
                  .has_value());
  // Anything but the loopback is refused and remembered, never sent.
  std::mutex mu;
  std::vector<std::string> elsewhere;
  std::shared_ptr<http::Client> curl = http::NewCurlClient();
  auto guarded = std::make_shared<http::FuncClient>(
      [&](const base::Context& ctx, const http::Request& req) -> base::Result<http::Response> {
        if (!req.url.starts_with("http://127.0.0.1:")) {
          std::lock_guard lock(mu);
          elsewhere.push_back(req.url);
          return base::Fail(base::Error::New("not the loopback"));
        }
        return curl->Do(ctx, req);
      });
  prefsFile choices{dir.Join("data/prefs.json")};
  ASSERT_TRUE(choices.update([](prefs& p) { p.CrashUpload = "always"; }).second);
  auto reporter = std::make_shared<crash::Reporter>();
  reporter->Store = std::make_shared<crash::Store>(dir.Join("data/crashes"));
  auto keys = std::make_shared<keyring::Memory>();
  App app(AppOptions{.Prefs = &choices,
                     .Reporter = reporter,
                     .DataDir = [d]() -> base::Result<std::string> { return d; },
                     .HTTP = guarded,
                     .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori", keys),
                     .Keychain = keys});
  ASSERT_EQ(app.backendURL(), srv->URL());
  (void)reporter->RecordPanic("binding", crash::PanicValue("boom"), "stack");
  app.uploadPending();
  app.waitUploads();
  EXPECT_EQ(srv->Count("POST", "/v1/crash"), 1);
  EXPECT_EQ(app.GetCrashState()->Pending, 0);
  std::lock_guard lock(mu);
  EXPECT_TRUE(elsewhere.empty()) << elsewhere.front();
  app.shutdown();
}

TEST(CrashGlue, RefusedForGoodIsMarkedUnavailableStopsThePass) {
  CrashFixture f;
  f.srv->Script("POST", "/v1/crash",
                {testserver::Reply::JSON(413, R"({"error":"too big"})"),
                 testserver::Reply::JSON(503, R"({"error":"later"})")});
  f.Record("one");
  f.Record("two");
  f.Record("three");
  f.app->uploadPending();
  f.app->waitUploads();
  EXPECT_EQ(f.srv->Count("POST", "/v1/crash"), 2);
  base::Result<CrashState> st = f.app->GetCrashState();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->Pending, 2);
  EXPECT_NE(st->LastError.find("503"), std::string::npos) << st->LastError;
}

TEST(CrashGlue, ChoicesFrontendErrorsAndDelete) {
  CrashFixture f;
  base::Result<CrashState> bad = f.app->SetCrashUpload("sometimes");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "unknown crash upload setting \"sometimes\"");
  EXPECT_EQ(f.prefs.load().CrashUpload, "");
  ASSERT_TRUE(f.prefs.update([](prefs& p) { p.CrashUpload = "never"; }).second);

  base::Status s = f.app->ReportFrontendError({.Message = "", .Stack = "   "});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "an error report needs a message or a stack");
  ASSERT_TRUE(f.app->ReportFrontendError({.Stack = "at x (app.js:1)"}));
  EXPECT_EQ(f.app->GetCrashState()->Count, 1);
  base::Result<CrashState> after = f.app->DeleteCrashReports();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Count, 0);
  EXPECT_EQ(after->LastCrashAt, "");
}

TEST(CrashGlue, RunErrorsRecordedOnlyUnderAlways) {
  CrashFixture f;
  f.app->startup(f.window);
  ASSERT_TRUE(f.prefs.update([](prefs& p) { p.CrashUpload = "ask"; }).second);
  // The hook the pipeline calls for a failed run.
  (void)f.app->call0([](const base::Context&, pipeline::Service& svc) {
    svc.options().ReportRunError("run failed: boards");
    return base::Ok();
  });
  EXPECT_EQ(f.app->GetCrashState()->Count, 0);
  ASSERT_TRUE(f.prefs.update([](prefs& p) { p.CrashUpload = "never"; }).second);
  (void)f.app->call0([](const base::Context&, pipeline::Service& svc) {
    svc.options().ReportRunError("run failed: boards");
    return base::Ok();
  });
  EXPECT_EQ(f.app->GetCrashState()->Count, 0);
  ASSERT_TRUE(f.prefs.update([](prefs& p) { p.CrashUpload = "always"; }).second);
  f.srv->Reply("POST", "/v1/crash", testserver::Reply::JSON(500, "{}"));
  (void)f.app->call0([](const base::Context&, pipeline::Service& svc) {
    svc.options().ReportRunError("run failed: boards");
    return base::Ok();
  });
  EXPECT_EQ(f.app->GetCrashState()->Count, 1);
}

TEST(CrashGlue, ProfileLiterals) {
  CrashFixture f;
  f.app->startup(f.window);
  EXPECT_TRUE(f.app->profileLiterals().empty());
  profile::Profile p = profile::New();
  p.Basics.Name = "Ana Maria Souza";
  p.Basics.Phone = "+55 (11) 9876-5432";
  p.Basics.Links = {{.URL = "https://www.example.com/ana/"}};
  profile::Profile r = profile::New();
  r.Basics.Phone = "123-456";
  (void)f.app->entered<bool>([&](store::Store& s) -> base::Result<bool> {
    TRY(store::SaveSource(s, "user", p));
    TRY(store::SaveSource(s, "resume", r));
    return true;
  });
  std::vector<std::string> lit = f.app->profileLiterals();
  auto has = [&](std::string_view v) { return std::find(lit.begin(), lit.end(), v) != lit.end(); };
  EXPECT_TRUE(has("Ana Maria Souza"));
  EXPECT_TRUE(has("Maria"));
  EXPECT_TRUE(has("+55 (11) 9876-5432"));
  EXPECT_TRUE(has("551198765432"));
  EXPECT_TRUE(has("123-456"));
  EXPECT_FALSE(has("123456"));
  EXPECT_TRUE(has("https://www.example.com/ana"));
  EXPECT_TRUE(has("example.com/ana"));
}

// The user's own values never reach a stored or sent report: the setup
// saves the profile, then a run fails with a board line that carries the
// place as its search query (escaped, as a board address holds it) and is
// recorded and uploaded at once.
TEST(CrashGlue, RunErrorAfterTheSetupHoldsNoProfileValue) {
  CrashFixture f;
  f.app->hookReporter();
  f.srv->Reply("POST", "/v1/crash", testserver::Reply::JSON(200, "{}"));
  f.app->startup(f.window);
  ASSERT_TRUE(f.app->started());
  profile::Profile p = profile::New();
  p.Basics.Name = "Ingrid Lindqvist";
  p.Basics.Email = "ingrid@example.se";
  p.Basics.Location = "Gothenburg, Sweden";
  p.Preferences.TargetRoles = {"Backend Engineer"};
  onboarding::Service* onb = f.app->onboardingService();
  ASSERT_NE(onb, nullptr);
  ASSERT_TRUE(onb->SaveProfile(p));
  ASSERT_TRUE(onb->CompleteOnboarding());

  // The hook the pipeline calls for each failed line of a run.
  (void)f.app->call0([](const base::Context&, pipeline::Service& svc) {
    svc.options().ReportRunError(
        "google_jobs:gl=se&location=Gothenburg%2C+Sweden&q=Backend+Engineer: returned HTTP 500");
    svc.options().ReportRunError("greenhouse:acme: no posting for Ingrid Lindqvist in /files/Ingrid%20Lindqvist.pdf");
    return base::Ok();
  });
  f.app->waitUploads();
  base::Result<std::vector<crash::Record>> records = f.reporter->Store->List();
  ASSERT_TRUE(records);
  ASSERT_FALSE(records->empty());
  std::vector<std::string> texts;
  for (const crash::Record& r : *records) texts.push_back(*base::json::Marshal(r));
  for (const testserver::Request& r : f.srv->Log()) texts.push_back(r.body);
  for (const std::string& text : texts) {
    std::string lower = base::ToLower(text);
    for (std::string_view value : {"gothenburg", "sweden", "ingrid", "lindqvist"}) {
      EXPECT_EQ(lower.find(value), std::string::npos) << value << " in " << text;
    }
  }
}

// Upload requests made from two threads, again and again while passes end
// (a pass that has finished announces its state, which reads every record:
// with many records that takes a while), never wait on each other for good.
TEST(CrashGlue, RacingUploadRequestsEnd) {
  CrashFixture f;
  f.srv->Reply("POST", "/v1/crash", testserver::Reply::JSON(200, "{}"));
  f.app->startup(f.window);
  for (int i = 0; i < 150; ++i) f.Record("failure " + std::to_string(i));
  auto race = std::async(std::launch::async, [&] {
    auto ask = [&] {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (std::chrono::steady_clock::now() < until) {
        f.app->uploadPending();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    };
    std::thread a(ask), b(ask);
    a.join();
    b.join();
    f.app->waitUploads();
  });
  if (race.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "upload requests still waiting after 60 s";
    std::_Exit(1);  // the stuck threads cannot be ended
  }
  EXPECT_EQ(f.app->GetCrashState()->Pending, 0);
}

// A fatal line of the window shell becomes a crash report before the shell
// ends the process.
TEST(CrashGlue, ShellFatalLineIsRecorded) {
  base::TempDir dir = *base::TempDir::Make("shell-fatal");
  auto reporter = std::make_shared<crash::Reporter>();
  reporter->Store = std::make_shared<crash::Store>(dir.Join("crashes"));
  std::shared_ptr<crash::Reporter> before = crash::Default();
  crash::SetDefault(reporter);
  installShellFatalReporter();
  shell::recordShellFatal(R"(process message error: {"name":"SaveProfile","args":["Ana"]} -> broken)");
  shell::SetFatalReporter({});
  crash::SetDefault(before);
  base::Result<std::vector<crash::Record>> records = reporter->Store->List();
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  const crashreport::Report& r = (*records)[0].Report;
  EXPECT_EQ(r.Kind, "panic");
  EXPECT_EQ(r.Context, shell::kShellFatalContext);
  EXPECT_EQ(r.Message, "process message error: call SaveProfile -> broken");
  EXPECT_FALSE(r.Stack.empty());
}

}  // namespace
}  // namespace kestrova::app
