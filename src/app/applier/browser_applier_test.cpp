// The apply browser in Debian's chromium: its modes and restarts, runs
// through the applier against a loopback fixture form (a dry run sends
// nothing; a submit the user allows reaches the site once), kept site
// sign-ins and the sign-in windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/applier/applier_testing.h"
#include "app/applier/browser_applier.h"
#include "apply/page/browser_testing.h"
#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "chromium/chromium.h"
#include "platform/testserver/server.h"

namespace kestrova::app {
namespace {

namespace json = base::json;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The engine's three-step fixture form: details, contact, a free-text
// question the AI answers, then "Submit application".
std::string threeSteps() {
  auto r = base::ReadFile(std::string(KESTROVA_FORMS) + "/three_steps.html");
  EXPECT_TRUE(r) << r.error().Message();
  return r ? *r : std::string();
}

const char* const kThanks =
    "<!doctype html><html><head><title>Thanks</title></head><body><h1>Thank you for applying!</h1>"
    "<p>We have received your application.</p></body></html>";

// A sign-in page that signs in as soon as it loads, with session cookies.
const char* const kSignIn = R"(<!doctype html><html><body><p>Sign in</p><script>
document.cookie = "token=t0k3n; domain=solides.test; path=/";
document.cookie = "idToken=id; domain=solides.test; path=/";
</script></body></html>)";

std::vector<std::string> sending(const testserver::Server& s) {
  std::vector<std::string> out;
  for (const testserver::Request& r : s.Log()) {
    if (r.method != "GET" && r.method != "HEAD" && r.method != "OPTIONS") out.push_back(r.method + " " + r.path);
  }
  return out;
}

class ApplyBrowser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto srv = testserver::Server::Start();
    ASSERT_TRUE(srv) << srv.error().Message();
    site_ = srv->release();
    site_->Reply("GET", "/apply", testserver::Reply::HTML(200, threeSteps()));
    site_->Reply("POST", "/submit", testserver::Reply::HTML(200, kThanks));
    site_->Reply("GET", "/sign-in", testserver::Reply::HTML(200, kSignIn));
  }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    site_->ClearLog();
    a_ = std::make_unique<browserApplier>(dir_.Join("apply-profile"));
    a_->Headless = getenv("HEADED") == nullptr;
    a_->ExtraSwitches = testBrowserSwitches(true);
    a_->Pace = kTestPace;
    a_->SettlePoll = kTestPoll;
    a_->StepPoll = kTestPoll;
  }
  void TearDown() override { a_->Close(); }

  static std::string At(const std::string& host, const std::string& path) {
    return base::Sprintf("http://%s:%d%s", host, site_->port(), path);
  }
  static jobs::Job Job() {
    jobs::Job j;
    j.ID = "job-fixture";
    j.Company = "Fixture";
    j.Title = "Support Engineer";
    j.ApplyURL = At("jobs.test", "/apply");
    return j;
  }
  static pipeline::ApplicantFiles Files() {
    pipeline::ApplicantFiles f;
    f.Profile.Basics.Name = "Maria da Silva";
    f.Profile.Basics.Email = "maria@example.com";
    f.Profile.Basics.Phone = "+55 11 91234-5678";
    f.Profile.Basics.Location = "São Paulo - SP, Brazil";
    f.Answer = [](const base::Context&, tasks::AnswerQuestionRequest req) -> base::Result<tasks::AnswerQuestionResponse> {
      return tasks::AnswerQuestionResponse{.Answer = "Because I like helping people with " + req.Question.substr(0, 3)};
    };
    return f;
  }
  static const store::FieldResult* Field(const store::ApplyRun& run, const std::string& label) {
    for (const store::FieldResult& f : run.Fields) {
      if (f.Label == label) return &f;
    }
    return nullptr;
  }

  inline static testserver::Server* site_ = nullptr;
  base::TempDir dir_ = std::move(*base::TempDir::Make("apply-browser"));
  std::unique_ptr<browserApplier> a_;
};

TEST_F(ApplyBrowser, DryRunSendsNothingAndAnAllowedSubmitReachesTheSiteOnce) {
  std::vector<std::string> stages;
  pipeline::ApplicantFiles dry = Files();
  dry.Progress = [&](std::string_view stage, std::string_view) { stages.emplace_back(stage); };
  pipeline::ApplyAttempt got = a_->Apply(base::Background(), Job(), dry, "dry_run");
  ASSERT_FALSE(got.err.has_value()) << got.err->Message();
  EXPECT_EQ(got.run.JobID, "job-fixture");
  EXPECT_EQ(got.run.Mode, "dry_run");
  const store::FieldResult* name = Field(got.run, "First name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Value, "Maria");
  const store::FieldResult* why = Field(got.run, "Why do you want to work here?");
  ASSERT_NE(why, nullptr);
  EXPECT_THAT(why->Value, HasSubstr("Because I like helping people"));
  EXPECT_FALSE(got.run.Clicked);
  EXPECT_FALSE(got.run.Submitted);
  ASSERT_TRUE(got.run.SideEffects.has_value());
  EXPECT_THAT(*got.run.SideEffects, IsEmpty());
  EXPECT_FALSE(stages.empty());
  EXPECT_THAT(sending(*site_), IsEmpty());
  // The review tab stays open in the apply browser.
  auto targets = a_->current().Targets(base::Background());
  ASSERT_TRUE(targets) << targets.error().Message();
  bool kept = false;
  for (const cdp::TargetInfo& t : *targets) kept = kept || t.URL == Job().ApplyURL;
  EXPECT_TRUE(kept);

  // The user's gate is asked once, with the adapter that fills (the
  // generic one, without identity), just before the click.
  std::atomic<int> asked{0};
  pipeline::ApplicantFiles send = Files();
  send.DryRunAnswers = got.run.Fields;
  send.BeforeSubmit = [&](const adapterid::Identity& id) {
    ++asked;
    EXPECT_TRUE(id.IsZero());
    EXPECT_THAT(sending(*site_), IsEmpty());
    return base::Ok();
  };
  pipeline::ApplyAttempt sent = a_->Apply(base::Background(), Job(), send, "submit");
  ASSERT_FALSE(sent.err.has_value()) << sent.err->Message();
  EXPECT_EQ(asked.load(), 1);
  EXPECT_TRUE(sent.run.Clicked);
  EXPECT_TRUE(sent.run.Submitted);
  EXPECT_THAT(sending(*site_), ElementsAre("POST /submit"));
  ASSERT_TRUE(sent.run.SideEffects.has_value());
  EXPECT_THAT(*sent.run.SideEffects, Contains("click"));
}

// The pages the apply browser shows: each tab's address.
std::vector<std::string> shownPages(const cdp::Browser& b) {
  std::vector<std::string> out;
  auto targets = b.Targets(base::Background());
  EXPECT_TRUE(targets) << targets.error().Message();
  if (!targets) return out;
  for (const cdp::TargetInfo& t : *targets) {
    if (t.Type == "page") out.push_back(t.URL);
  }
  return out;
}

// A visible apply browser (in a window under the test's display) shows the
// run's tab alone, never an empty start tab beside it; after a send no tab
// is left, while the browser stays ready and the next dry run's kept review
// is its one tab.
TEST_F(ApplyBrowser, TheVisibleBrowserShowsTheRunsTabAloneAndNoEmptyTabAfterASend) {
  if (getenv("DISPLAY") != nullptr) a_->Headless = false;
  const std::string form = Job().ApplyURL;
  std::vector<std::vector<std::string>> during;
  auto watching = [&](pipeline::ApplicantFiles f) {
    f.Progress = [&](std::string_view stage, std::string_view) {
      if (stage != "opening") during.push_back(shownPages(a_->current()));
    };
    return f;
  };
  pipeline::ApplyAttempt dry = a_->Apply(base::Background(), Job(), watching(Files()), "dry_run");
  ASSERT_FALSE(dry.err.has_value()) << dry.err->Message();
  ASSERT_FALSE(during.empty());
  for (const std::vector<std::string>& pages : during) EXPECT_EQ(pages.size(), 1u) << ::testing::PrintToString(pages);
  EXPECT_THAT(shownPages(a_->current()), ElementsAre(form));
  const pid_t browser = a_->browserPID();

  during.clear();
  pipeline::ApplicantFiles send = watching(Files());
  send.DryRunAnswers = dry.run.Fields;
  send.BeforeSubmit = [](const adapterid::Identity&) { return base::Ok(); };
  pipeline::ApplyAttempt sent = a_->Apply(base::Background(), Job(), send, "submit");
  ASSERT_FALSE(sent.err.has_value()) << sent.err->Message();
  EXPECT_THAT(sending(*site_), ElementsAre("POST /submit"));
  for (const std::vector<std::string>& pages : during) EXPECT_EQ(pages.size(), 1u) << ::testing::PrintToString(pages);
  EXPECT_THAT(shownPages(a_->current()), IsEmpty());
  EXPECT_TRUE(alive(a_->current()));

  pipeline::ApplyAttempt again = a_->Apply(base::Background(), Job(), Files(), "dry_run");
  ASSERT_FALSE(again.err.has_value()) << again.err->Message();
  EXPECT_EQ(a_->browserPID(), browser);
  EXPECT_THAT(shownPages(a_->current()), ElementsAre(form));
}

TEST_F(ApplyBrowser, ARefusingGateSendsNothing) {
  const base::Error no = base::Error::New("the user said no");
  pipeline::ApplicantFiles send = Files();
  send.BeforeSubmit = [&](const adapterid::Identity&) -> base::Status { return base::Fail(no); };
  pipeline::ApplyAttempt got = a_->Apply(base::Background(), Job(), send, "submit");
  ASSERT_TRUE(got.err.has_value());
  EXPECT_TRUE(base::Is(*got.err, no)) << got.err->Message();
  EXPECT_FALSE(got.run.Clicked);
  EXPECT_THAT(sending(*site_), IsEmpty());
}

TEST_F(ApplyBrowser, ModesRestartsAndClose) {
  auto pidAfter = [&](bool embedded) {
    auto e = a_->ensureMode(embedded);
    EXPECT_TRUE(e) << e.error().Message();
    return a_->browserPID();
  };
  pid_t headed = pidAfter(false);
  ASSERT_GT(headed, 0);
  EXPECT_EQ(pidAfter(false), headed);
  pid_t live = pidAfter(true);
  EXPECT_NE(live, headed);
  EXPECT_EQ(pidAfter(true), live);
  EXPECT_NE(pidAfter(false), live);

  // Killed from outside: the next run notices and starts it again on the
  // same profile.
  pid_t before = a_->browserPID();
  ASSERT_EQ(::kill(before, SIGKILL), 0);
  pid_t after = pidAfter(false);
  EXPECT_GT(after, 0);
  EXPECT_NE(after, before);

  // A browser that stops answering counts as dead after 2 s. The applier's
  // own look at it, and the wait for it to exit before it is killed, are
  // each waited out in full: shorter ones here.
  a_->AnswerWait = base::Second;
  a_->ExitWait = base::Second;
  ASSERT_EQ(::kill(after, SIGSTOP), 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(alive(a_->current()));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
  EXPECT_NE(pidAfter(false), after);

  a_->Close();
  a_->Close();
  EXPECT_EQ(a_->browserPID(), 0);
  auto closed = a_->ensureMode(false);
  ASSERT_FALSE(closed);
  EXPECT_TRUE(base::Is(closed.error(), ErrShutDown));
  EXPECT_EQ(a_->OpenSignIn(At("gupy.test", "/")).error().Message(), "apply browser is shut down");
}

TEST_F(ApplyBrowser, LaunchSwitches) {
  a_->ExtraSwitches.clear();
  a_->setLive(true, 800, 600, 2, false);
  std::vector<std::string> live = a_->switchesFor(true);
  EXPECT_THAT(live, Contains("--headless=new"));
  EXPECT_THAT(live, Contains("--force-device-scale-factor=2"));
  EXPECT_THAT(live, Contains("--window-size=800,600"));
  EXPECT_THAT(live, Contains("--disable-renderer-backgrounding"));
  EXPECT_THAT(live, Contains("--user-data-dir=" + dir_.Join("apply-profile")));
  a_->setLive(true, 0, 0, 1.25, false);  // a size of 0 keeps the last one
  EXPECT_THAT(a_->switchesFor(true), Contains("--force-device-scale-factor=1.25"));
  EXPECT_THAT(a_->switchesFor(true), Contains("--window-size=800,600"));

  a_->Headless = false;
  std::vector<std::string> headed = a_->switchesFor(false);
  EXPECT_THAT(headed, Contains("--window-size=1200,900"));
  // Neither opens a start tab: their windows are the runs' own.
  EXPECT_THAT(headed, Contains("--no-startup-window"));
  EXPECT_THAT(live, Contains("--no-startup-window"));
  // Neither prepares pages ahead, whatever else the extra switches turn off.
  a_->ExtraSwitches = {{"disable-features", "TranslateUI"}};
  for (bool embedded : {true, false}) {
    EXPECT_THAT(a_->switchesFor(embedded),
                Contains("--disable-features=TranslateUI,Prerender2," + std::string(chromium::kQuietFeatures)))
        << embedded;
  }
  // Nor do the extra switches turn the browser's own services back on.
  a_->ExtraSwitches = {{"disable-features", "TranslateUI"}, {"component-updater", "fast-update"}};
  for (const std::string& q : chromium::QuietArgs()) {
    if (!q.starts_with("--disable-features=")) {
      EXPECT_THAT(a_->switchesFor(false), Contains(q));
    }
  }
  for (const std::string& s : headed) {
    EXPECT_THAT(s, Not(HasSubstr("headless")));
    EXPECT_THAT(s, Not(HasSubstr("remote-debugging-port")));
  }
}

TEST_F(ApplyBrowser, SignInWindowIsOpenedOnceAndWatchedUntilSignedIn) {
  sessionSettings before = currentSessionSettings();
  sessionSettings s = before;
  s.SolidesDomain = ".solides.test";
  s.SolidesSignIn = At("solides.test", "/sign-in");
  setSessionSettings(s);
  // The page signs in as it loads; the watch sees it at its next look.
  a_->SignInPoll = 300 * base::Millisecond;
  ASSERT_TRUE(a_->OpenSignIn(s.SolidesSignIn));
  ASSERT_TRUE(a_->OpenSignIn(s.SolidesSignIn));  // brings the same page forward
  cdp::Browser b = a_->current();
  auto targets = b.Targets(base::Background());
  ASSERT_TRUE(targets);
  int pages = 0;
  for (const cdp::TargetInfo& t : *targets) pages += t.URL == s.SolidesSignIn ? 1 : 0;
  EXPECT_EQ(pages, 1);

  // The watch finds the page signed in and makes its session cookies last.
  bool lasting = false;
  for (int i = 0; i < 40 && !lasting; ++i) {
    ASSERT_TRUE(base::SleepFor(base::Background(), 250 * base::Millisecond));
    auto cookies = b.GetCookies(base::Background());
    ASSERT_TRUE(cookies);
    for (const cdp::Cookie& c : *cookies) {
      if (c.Name == "token" && c.Domain == ".solides.test" && c.Expires > 0) lasting = true;
    }
  }
  EXPECT_TRUE(lasting);
  setSessionSettings(before);
}

// ---- kept cookies, in a browser of the test's own ----

class KeptCookies : public apply::testing::BrowserTest {
 protected:
  static void SetUpTestSuite() { Launch(testBrowserSwitches(false)); }
  void SetUp() override {
    ASSERT_TRUE(browser_->ClearCookies(ctx_));
    before_ = currentSessionSettings();
    sessionSettings s = before_;
    s.GupyDomain = ".gupy.test";
    setSessionSettings(s);
  }
  void TearDown() override {
    setSessionSettings(before_);
    BrowserTest::TearDown();
  }
  // Sets raw cookies (CDP CookieParam objects).
  void Set(json::Value list) {
    json::Value params = json::Value::object();
    params["cookies"] = std::move(list);
    auto r = browser_->Call(ctx_, "Storage.setCookies", std::move(params));
    ASSERT_TRUE(r) << r.error().Message();
  }
  json::Value Cookie(const std::string& name, const std::string& value, const std::string& domain) {
    return {{"name", name}, {"value", value}, {"domain", domain}, {"path", "/p"},
            {"secure", true}, {"httpOnly", true}, {"sameSite", "Lax"}};
  }
  const cdp::Cookie* Find(const std::vector<cdp::Cookie>& all, const std::string& name, const std::string& domain) {
    for (const cdp::Cookie& c : all) {
      if (c.Name == name && c.Domain == domain) return &c;
    }
    return nullptr;
  }
  std::vector<cdp::Cookie> All() {
    auto r = browser_->GetCookies(ctx_);
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : std::vector<cdp::Cookie>{};
  }

  sessionSettings before_;
};

TEST_F(KeptCookies, HalfASignInStaysASession) {
  Set({Cookie("candidate_secure_token", "", ".gupy.test"), Cookie("candidate_logged_in", "1", ".gupy.test")});
  EXPECT_FALSE(keepSession(*browser_, gupySession()));
  std::vector<cdp::Cookie> all = All();
  for (const char* name : {"candidate_secure_token", "candidate_logged_in"}) {
    const cdp::Cookie* c = Find(all, name, ".gupy.test");
    ASSERT_NE(c, nullptr) << name;
    EXPECT_LT(c->Expires, 0) << name;
  }
}

TEST_F(KeptCookies, ASignedInPlatformKeepsItsSessionCookiesFor30Days) {
  double later = static_cast<double>(base::Now().Unix() + 3600);
  json::Value lastingAlready = Cookie("candidate_logged_in", "old", ".gupy.test");
  lastingAlready["path"] = "/other";
  lastingAlready["expires"] = later;
  Set({Cookie("candidate_secure_token", "tok", ".gupy.test"), Cookie("candidate_logged_in", "1", ".gupy.test"),
       lastingAlready,
       // The right name on a sub-domain written without the leading dot.
       Cookie("candidate_logged_in", "1", "www.gupy.test"), Cookie("unrelated", "1", ".gupy.test")});
  int64_t now = base::Now().Unix();
  EXPECT_TRUE(keepSession(*browser_, gupySession()));
  std::vector<cdp::Cookie> all = All();
  for (const cdp::Cookie& c : all) {
    SCOPED_TRACE(c.Name + "@" + c.Domain + c.Path);
    if (c.Domain == ".gupy.test" && c.Path == "/p" && c.Name != "unrelated") {
      EXPECT_NEAR(c.Expires, static_cast<double>(now + kKeptCookieSeconds), 5);
      EXPECT_TRUE(c.Secure);
      EXPECT_TRUE(c.HTTPOnly);
      EXPECT_EQ(c.SameSite, "Lax");
    } else if (c.Path == "/other") {
      EXPECT_EQ(c.Expires, later);
      EXPECT_EQ(c.Value, "old");
    } else {
      EXPECT_LT(c.Expires, 0);  // another domain, or a cookie not of the sign-in
    }
  }
}

TEST_F(KeptCookies, EverySessionButPartitionedOnes) {
  json::Value partitioned = Cookie("chips", "1", "embed.test");
  partitioned.erase("domain");
  partitioned["url"] = "https://embed.test/p";
  partitioned["sameSite"] = "None";
  partitioned["partitionKey"] = {{"topLevelSite", "https://top.test"}, {"hasCrossSiteAncestor", true}};
  Set({Cookie("a", "1", ".one.test"), Cookie("b", "2", ".two.test"), partitioned});
  std::vector<cdp::Cookie> all = All();
  bool hasPartitioned = Find(all, "chips", "embed.test") != nullptr;
  EXPECT_EQ(keepEverySession(*browser_), 2);
  all = All();
  EXPECT_GT(Find(all, "a", ".one.test")->Expires, 0);
  EXPECT_GT(Find(all, "b", ".two.test")->Expires, 0);
  if (hasPartitioned) {
    EXPECT_LT(Find(all, "chips", "embed.test")->Expires, 0);
  }
  EXPECT_EQ(keepEverySession(*browser_), 0);  // nothing is a session cookie any more
}

}  // namespace
}  // namespace kestrova::app
