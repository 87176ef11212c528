// SmartRecruiters one-click runs on a board-like fixture site in real
// Chromium: opening the form, both pages, the résumé upload check, and what
// a dry run leaves on the page.
#include "apply/adapters/smartrecruiters/smartrecruiters.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "apply/adapters/form_run_testing.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/fields/answerer.h"
#include "apply/page/browser_testing.h"
#include "apply/page/errors.h"
#include "apply/page/tab.h"
#include "apply/run/engine.h"
#include "apply/run/engine_testing.h"
#include "base/files.h"
#include "base/format.h"
#include "base/regex.h"
#include "platform/testserver/server.h"

namespace kestrova::apply {
namespace {

// Reads a page from the test data directory. The stream is not checked, so a file that cannot be
// opened comes back as an empty string and shows up later as a page without a form.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_TESTDATA) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr const char* kHost = "jobs.smartrecruiters.com";
// Serves as the route, the link target and the key for counting visits, so the three must stay the
// same path.
constexpr const char* kForm = "/oneclick-ui/company/acme/publication/3f1c2a9e-7b4d-4e8a-9c1f-0a2b3c4d5e6f";

// The server and the browser live for the whole suite, while the engine, the temporary directory
// and the request mark are made anew for each test. Counts on the server therefore carry over
// between tests, and tests compare differences instead of totals.
class SmartRecruitersRun : public testing::BrowserTest {
 protected:
  static void SetUpTestSuite() {
    auto srv = testserver::Server::Start();
    ASSERT_TRUE(srv) << srv.error().Message();
    // The suite owns the server through this raw pointer until TearDownTestSuite deletes it.
    site_ = srv->release();
    // Calls that have no route of their own get an empty JSON success, so the form's requests to
    // the board do not fail for want of an endpoint.
    site_->SetFallback([](const testserver::Request&) { return testserver::Reply::JSON(200, "{}"); });
    site_->Reply("GET", kForm, testserver::Reply::HTML(200, fixture("oneclick.html")));
    site_->Reply("GET", "/acme/743999-senior-engineer", testserver::Reply::HTML(200, base::Sprintf(R"(<!doctype html>
      <body><h1>Senior Engineer</h1><a class="js-oneclick" href="%s?dcr_ci=acme">I'm interested</a></body>)", kForm)));
    // A one-click link that leads back to a page with the same link.
    site_->Reply("GET", "/oneclick-ui/loop", testserver::Reply::Redirect(302, "/job-loop"));
    site_->Reply("GET", "/job-loop", testserver::Reply::HTML(200, R"(<!doctype html>
      <body><a class="js-oneclick" href="/oneclick-ui/loop">Apply</a></body>)"));
    // Every host name resolves to the local machine, so pages load under the board's real host
    // name, which the adapter looks at, while the fixture server answers them.
    Launch({{"host-resolver-rules", "MAP * 127.0.0.1"}});
    // A first page load warms the new browser, so that the first run's
    // own limits are not spent on the browser's start on a busy machine.
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 60 * base::Second);
    // The warm-up is best effort: a tab that does not open or a navigation that fails is ignored
    // here and left to the tests to report.
    if (base::Result<cdp::Page> warm = newTab(ctx, *browser_, false)) {
      (void)warm->Navigate(ctx, At("/job-loop"));
      closeTab(*browser_, *warm);
    }
    cancel();
    base::Status st = InstallBaseline();
    ASSERT_TRUE(st) << st.error().Message();
  }
  static void TearDownTestSuite() {
    // The base class tears down first, so the server is still there for whatever the browser has
    // open until then.
    BrowserTest::TearDownTestSuite();
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    engine_ = NewEngine(*browser_, {std::make_shared<SmartRecruiters>()});
    // Paces of one or two milliseconds keep the runs short; the real pacing would only add waiting
    // here.
    engine_->Pace = Pace{base::Millisecond, 2 * base::Millisecond, base::Millisecond, 2 * base::Millisecond};
    testing::quickPolls(*engine_);
    engine_->Timeout = 120 * base::Second;
    // Remembers the last request of earlier tests on the shared server, so that Sent reports only
    // what this test caused.
    from_ = testing::lastSeq(*site_);
    auto dir = base::TempDir::Make("sr-cv");
    ASSERT_TRUE(dir) << dir.error().Message();
    dir_ = std::make_unique<base::TempDir>(std::move(*dir));
    cv_ = dir_->Join("maria-cv.pdf");
    ASSERT_TRUE(base::WriteFileAtomic(cv_, "%PDF-1.4 cv"));
  }
  void TearDown() override {
    // The engine was built on the suite's browser, so it goes before the base class cleans up.
    engine_.reset();
    BrowserTest::TearDown();
  }
  // Needs the running server, since the port is known only after its start.
  static std::string At(const std::string& path) { return base::Sprintf("http://%s:%d%s", kHost, site_->port(), path); }
  // The three-word name is deliberate: the form has two name fields, and the run is expected to
  // split it into "Maria" and "da Silva".
  Applicant maria() const {
    Applicant a;
    a.Profile.Basics.Name = "Maria da Silva";
    a.Profile.Basics.Email = "maria@example.com";
    a.ResumePath = cv_;
    return a;
  }
  jobs::Job job(const std::string& url) const {
    jobs::Job j;
    j.ID = "sr-1";
    j.Source = "smartrecruiters";
    j.Company = "Acme";
    j.ApplyURL = url;
    return j;
  }
  std::vector<std::string> Sent() const { return testing::sendingRequests(*site_, from_); }
  // Wraps the test's context so that each progress report is kept as "stage|detail", for instance
  // "reviewing|5 fields filled, 0 required left empty".
  base::Context Watched() {
    return WithProgress(ctx_, [this](const std::string& stage, const std::string& detail) {
      std::lock_guard<std::mutex> l(mu_);
      stages_.push_back(stage + "|" + detail);
    });
  }

  inline static testserver::Server* site_ = nullptr;
  std::unique_ptr<Engine> engine_;
  int64_t from_ = 0;
  std::unique_ptr<base::TempDir> dir_;
  std::string cv_;
  std::mutex mu_;
  std::vector<std::string> stages_;
  // Answers only the motivation question. Other questions get an empty answer, not an error, so a
  // field filled in the tests has its value from the profile or from this one sentence.
  AnswerFunc ai_{[](const base::Context&, const Question& q) -> base::Result<Answer> {
    if (q.Label.starts_with("Why do you want")) return Answer{"I like building things."};
    return Answer{};
  }};
};

// Goes through the whole engine from the job page, so it covers the adapter's matching, the way
// into the form, both pages and the stop before the submit.
TEST_F(SmartRecruitersRun, DryRunOpensTheFormAndFillsBothPages) {
  // The form's link carries a query, yet the visit is counted under the bare path.
  const int before = site_->Count("GET", kForm);
  Filled got = engine_->Apply(Watched(), job(At("/acme/743999-senior-engineer")), maria(), &ai_, apply::Mode::DryRun);
  ASSERT_TRUE(got.Err) << got.Err.error().Message();
  EXPECT_EQ(site_->Count("GET", kForm) - before, 1) << "one navigation into the one-click form";
  std::vector<std::string> fields;
  // Flattens each field to "label=value" and appends " !error" when there is one, so a single
  // comparison checks order, values and the absence of errors.
  for (const FieldResult& f : got.Result.Fields) fields.push_back(f.Label + "=" + f.Value + (f.Err.empty() ? "" : " !" + f.Err));
  EXPECT_EQ(fields, (std::vector<std::string>{"Resume=maria-cv.pdf", "First name=Maria", "Last name=da Silva",
                                              "Email=maria@example.com", "Why do you want to work at Acme?=I like building things."}));
  EXPECT_TRUE(got.Result.Unfilled.empty());
  EXPECT_EQ(got.Result.AdapterVariant, "default");
  bool reviewed = false;
  // Five is the sum of both pages: the résumé, two names and the e-mail on the first, one question
  // on the second.
  for (const std::string& s : stages_) reviewed = reviewed || s == "reviewing|5 fields filled, 0 required left empty";
  EXPECT_TRUE(reviewed);
  EXPECT_TRUE(Sent().empty()) << "a dry run sends nothing to the board";
}

// Calls the form flow directly on a tab that already shows the form, without the engine or the
// opening step.
TEST_F(SmartRecruitersRun, AFailedUploadKeepsTheRunOnThePersonalPage) {
  cdp::Page tab = Tab();
  // The server returns the same HTML with or without the query; it is the page that acts on it and
  // fails the upload.
  ASSERT_TRUE(tab.Navigate(ctx_, At(std::string(kForm) + "?upload=fail")));
  // A plan with nothing but a name leaves the flow on its built-in selectors.
  recipePlan plan;
  plan.name = "default";
  Filled got = srRun(Watched(), tab, &ai_, apply::Mode::DryRun, maria(), plan);
  ASSERT_TRUE(got.Err) << got.Err.error().Message();
  std::string all;
  for (const FieldResult& f : got.Result.Fields) all += f.Label + "[" + f.FieldType + "/" + f.Intent + "]=" + f.Value + " !" + f.Err + "\n";
  // Four fields are the résumé, two names and the e-mail; a fifth would be the screening question,
  // meaning the run moved on in spite of the failed upload.
  ASSERT_EQ(got.Result.Fields.size(), 4u) << "the screening page is never reached\n" << all;
  const FieldResult& cv = got.Result.Fields[0];
  EXPECT_EQ(cv.Label, "Resume");
  EXPECT_TRUE(cv.NeedsReview);
  EXPECT_EQ(cv.Err, "the resume did not upload");
  base::Result<base::json::Value> disabled = tab.Evaluate(
      ctx_, "document.querySelector('oc-button[data-test=\"footer-submit\"]').getAttribute('aria-disabled') === 'true'");
  ASSERT_TRUE(disabled);
  EXPECT_EQ(*disabled, true) << "the submit buttons are disabled for the review";
}

// The link leads to a one-click address that redirects to the page holding the link, so the form
// is never reached and only the navigation limit ends the loop.
TEST_F(SmartRecruitersRun, OpeningNavigatesAtMostThreeTimes) {
  cdp::Page tab = Tab();
  ASSERT_TRUE(tab.Navigate(ctx_, At("/job-loop")));
  const int before = site_->Count("GET", "/oneclick-ui/loop");
  const base::Time start = base::Now();
  // With strict off the destination is not checked against the recipe, so an empty recipe is
  // enough.
  recipes::Recipe none;
  base::Status st = srOpenFormScoped(ctx_, tab, none, false);
  // Running out of navigations is not an error of this step; it returns success although no form
  // is open.
  EXPECT_TRUE(st) << st.error().Message();
  EXPECT_EQ(site_->Count("GET", "/oneclick-ui/loop") - before, 3);
  // The opening's own limit is 15 s; the extra second allows for a slow machine.
  EXPECT_LT(base::Since(start), 16 * base::Second);
}

TEST_F(SmartRecruitersRun, AStrictRunGoesOnlyWhereTheRecipeAllows) {
  cdp::Page tab = Tab();
  ASSERT_TRUE(tab.Navigate(ctx_, At("/acme/743999-senior-engineer")));
  std::optional<recipePtr> recipe = BundledRecipe("firstparty.smartrecruiters", "default");
  ASSERT_TRUE(recipe);
  const int before = site_->Count("GET", kForm);
  // The fixture is plain http: the recipe authorizes https only.
  base::Status st = srOpenFormScoped(ctx_, tab, **recipe, true);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrRecipeNotAuthorized)) << st.error().Message();
  EXPECT_EQ(st.error().Message(), "apply: recipe not authorized: SmartRecruiters form destination");
  // The unchanged count shows that the refusal came before the navigation, not after it.
  EXPECT_EQ(site_->Count("GET", kForm), before);
}

// The first root belongs to the personal page and the second to the screening page. Recipe values
// come after the built-in ones, and one that equals a built-in value, as "oc-oneclick-form" does,
// is not listed twice.
TEST(SmartRecruitersFlow, RecipeRootsAndNextButtonsFollowTheDefaults) {
  recipePlan plan;
  plan.form.Roots = {"oc-oneclick-form", "sr-questions"};
  plan.form.Wizard = recipes::recipeWizard{};
  plan.form.Wizard->Next = {"button.next"};
  plan.form.Wizard->NextText = "^next$";
  plan.submit.Buttons = {"button.send"};
  srFlow f = newSRFlow(plan);
  EXPECT_EQ(f.personalRoots, (std::vector<std::string>{"oc-oneclick-form"}));
  EXPECT_EQ(f.screeningRoots, (std::vector<std::string>{"oc-screening-questions", "sr-questions"}));
  EXPECT_EQ(f.screeningMarkers.back(), "sr-questions");
  EXPECT_EQ(f.nextButtons, (std::vector<std::string>{"oc-button[data-test=\"footer-next\"]", "button.next"}));
  EXPECT_EQ(f.nextText, "^next$");
  EXPECT_EQ(f.submit.Buttons, (std::vector<std::string>{"oc-button[data-test=\"footer-submit\"]", "button.send"}));
  // The plan names no success address, so the built-in one stands alone.
  EXPECT_EQ(f.submit.SuccessURL, (std::vector<std::string>{"/success"}));
  plan.form.Roots = {"a"};  // not the two roots the board has: ignored
  EXPECT_EQ(newSRFlow(plan).personalRoots, (std::vector<std::string>{"oc-oneclick-form"}));
}

// The patterns must hold the whole address: a query may follow the path, but plain http, a longer
// host that merely begins with the board's, and a further path segment are refused.
TEST(SmartRecruitersFlow, EndpointsAreTheBoardsOwn) {
  SmartRecruiters sr;
  base::Regex fill = base::Regex::MustCompile(sr.FillEndpoints()[0]);
  base::Regex parse = base::Regex::MustCompile(sr.UploadEndpoints()[0]);
  EXPECT_TRUE(fill.Match("https://jobs.smartrecruiters.com/oneclick-ui/api/company/acme/attachment/resume"));
  EXPECT_TRUE(fill.Match("https://www.smartrecruiters.com/oneclick-ui/api/company/acme/attachment/resume?x=1"));
  EXPECT_FALSE(fill.Match("http://jobs.smartrecruiters.com/oneclick-ui/api/company/acme/attachment/resume"));
  EXPECT_FALSE(fill.Match("https://jobs.smartrecruiters.com.evil.example/oneclick-ui/api/company/a/attachment/resume"));
  EXPECT_FALSE(fill.Match("https://jobs.smartrecruiters.com/oneclick-ui/api/company/acme/attachment/resume/x"));
  EXPECT_TRUE(parse.Match("https://careers.smartrecruiters.com/oneclick-ui/api/company/acme/resume/parse"));
  EXPECT_FALSE(parse.Match("https://jobs.smartrecruiters.com/oneclick-ui/api/company/acme/application"));
  base::Result<base::url::URL> u = base::url::Parse("https://jobs.smartrecruiters.com/acme/1");
  ASSERT_TRUE(u);
  EXPECT_TRUE(sr.Match(*u));
  // The board's name at the start of a foreign domain must not match.
  u = base::url::Parse("https://smartrecruiters.com.example/acme");
  ASSERT_TRUE(u);
  EXPECT_FALSE(sr.Match(*u));
}

}  // namespace
}  // namespace kestrova::apply
