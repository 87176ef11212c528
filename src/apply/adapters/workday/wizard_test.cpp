// Whole Workday runs over the multi-step fixture: the sign-in with a saved
// password, the account made in a submit, the walk through every step to
// the review page, and the wizard's own rules on the step pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "apply/adapters/workday/account.h"
#include "apply/adapters/workday/run.h"
#include "apply/adapters/workday/workday_testing.h"
#include "apply/page/errors.h"
#include "apply/page/run_context.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

constexpr const char* kWizard = "/en-US/External/job/Wizard_R2/apply";
constexpr const char* kRegister = "/wday/cxs/acme/External/register";
constexpr const char* kFinal = "/wday/cxs/acme/jobapplication/APP1/submit";
const std::string kKey = "workday:acme:maria@example.com";

Applicant applicantMaria() {
  Applicant a;
  a.Profile.Basics.Name = "Maria da Silva";
  a.Profile.Basics.Email = "Maria@Example.com";
  a.Profile.Basics.Location = "Campinas - SP, Brazil";
  return a;
}

// Maria with two roles (the first one current by its empty end), a school,
// a link and a résumé file.
Applicant mariaWithCareer(const std::string& resume) {
  Applicant a = applicantMaria();
  profile::Experience now;
  now.Title = "Staff Engineer";
  now.Company = "Globex";
  now.Start = "2021-03";
  now.Highlights = {"Led the payments team", "Cut costs by 30%"};
  profile::Experience before;
  before.Title = "Engineer";
  before.Company = "Initech";
  before.Start = "2017-01";
  before.End = "2021-02";
  a.Profile.Experience = {now, before};
  profile::Education school;
  school.School = "USP";
  school.Field = "Computer Science";
  school.Start = "2012-02";
  school.End = "2016-12";
  a.Profile.Education = {school};
  a.Profile.Basics.Links = {{"GitHub", " https://github.com/maria "}, {"", "  "}};
  a.ResumePath = resume;
  return a;
}

class WorkdayWizard : public testing::WorkdaySite {
 protected:
  static void SetUpTestSuite() {
    WorkdaySite::SetUpTestSuite();
    site_->Reply("GET", kWizard, testserver::Reply::HTML(200, testing::workdayFixture("wizard.html")));
  }
  void SetUp() override {
    WorkdaySite::SetUp();
    secrets_ = std::make_shared<testing::fakeSecrets>();
    registers_ = site_->Count("POST", kRegister);
    finals_ = site_->Count("POST", kFinal);
    secrets_->onWrite = [this] { return base::Sprintf("(register posts: %d)", Registers()); };
    SetWorkdayTrace([this](const std::string& line) {
      std::lock_guard lock(mu_);
      captured_.push_back("trace: " + line);
    });
  }
  void TearDown() override {
    SetWorkdayTrace(nullptr);
    WorkdaySite::TearDown();
  }
  base::Context RunContext() {
    base::Context ctx = WithProgress(ctx_, [this](const std::string& stage, const std::string& detail) {
      std::lock_guard lock(mu_);
      progress_.push_back(stage + ": " + detail);
      captured_.push_back("progress: " + stage + ": " + detail);
    });
    ctx = WithBreakageReporter(ctx, [this](const Breakage& b) {
      std::lock_guard lock(mu_);
      captured_.push_back("breakage: " + b.What + " " + b.Outline);
    });
    return WithSecrets(ctx, secrets_);
  }
  Filled Run(const std::string& query, apply::Mode mode, const Applicant& who = applicantMaria()) {
    Filled got = engine_->Apply(RunContext(), JobAt(At(kHost, std::string(kWizard) + query)), who, nullptr, mode);
    std::lock_guard lock(mu_);
    base::Result<std::string> json = base::json::Marshal(got.Result);
    if (json) captured_.push_back("result: " + *json);
    if (!got.Err) captured_.push_back("error: " + got.Err.error().Message());
    return got;
  }
  bool Progressed(const std::string& line) {
    std::lock_guard lock(mu_);
    return std::find(progress_.begin(), progress_.end(), line) != progress_.end();
  }
  std::string Values(const Filled& got) {
    std::string all;
    for (const FieldResult& f : got.Result.Fields) all += f.Label + "=" + f.Value + (f.Err.empty() ? "" : " !" + f.Err) + "\n";
    return all;
  }

  // The sign-up and final posts of this test.
  int Registers() const { return site_->Count("POST", kRegister) - registers_; }
  int Finals() const { return site_->Count("POST", kFinal) - finals_; }

  // A sign-up Workday refused as too many attempts: the run says so, the
  // password kept before the sign-up was sent is gone after its answer,
  // and nothing was applied.
  void ExpectLockedKeepingNoPassword(const Filled& got) {
    ASSERT_FALSE(got.Err);
    EXPECT_TRUE(base::Is(got.Err.error(), ErrWorkdaySignInsRefused)) << got.Err.error().Message();
    EXPECT_EQ(AccountOutcome(got.Err.error().Message()), "sign_in_failed");
    const std::vector<std::string> events = secrets_->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "set " + kKey + " (register posts: 0)");
    EXPECT_EQ(events[1], "delete " + kKey + " (register posts: 1)");
    EXPECT_EQ(secrets_->value(kKey), std::nullopt);
    EXPECT_EQ(Finals(), 0);
  }

  std::shared_ptr<testing::fakeSecrets> secrets_;
  int registers_ = 0, finals_ = 0;
  std::mutex mu_;
  std::vector<std::string> progress_;
  std::vector<std::string> captured_;
};

TEST_F(WorkdayWizard, DryRunSignsInWalksEveryStepAndStopsOnTheReview) {
  secrets_->put(kKey, "Saved-pass-42");
  base::Result<base::TempDir> dir = base::TempDir::Make("wd-cv");
  ASSERT_TRUE(dir);
  const std::string cv = dir->Join("maria-cv.pdf");
  ASSERT_TRUE(base::WriteFileAtomic(cv, "%PDF-1.4 fixture"));
  // What the tab shows once the run is done with it.
  base::Result<base::json::Value> items = base::Fail(base::Error::New("not inspected"));
  base::Result<base::json::Value> disabled = items;
  engine_->Inspect = [&](const cdp::Page& t) {
    items = t.Evaluate(ctx_, "itemsHTML.work.split('data-automation-id=\"workExperience-').length - 1");
    disabled = t.Evaluate(ctx_, "document.getElementById('next').disabled");
  };
  // Workday read three roles from an earlier résumé; the profile has two.
  Filled got = Run("?signin=1&pw=Saved-pass-42&parsed=3", apply::Mode::DryRun, mariaWithCareer(cv));
  ASSERT_TRUE(got.Err) << got.Err.error().Message();
  SCOPED_TRACE(Values(got));
  std::map<std::string, std::string> by;
  for (const FieldResult& f : got.Result.Fields) by[f.Label] = f.Value + (f.Err.empty() ? "" : " !" + f.Err);
  auto value = [&](const std::string& label) {
    auto it = by.find(label);
    return it == by.end() ? std::string("<missing>") : it->second;
  };
  for (const char* want : {"First Name", "Last Name", "LinkedIn", "City"}) EXPECT_NE(value(want), "<missing>") << want;
  EXPECT_EQ(value("Resume/CV"), "maria-cv.pdf");
  EXPECT_EQ(value("Work Experience 1: Job Title"), "Staff Engineer");
  EXPECT_EQ(value("Work Experience 1: Company"), "Globex");
  EXPECT_EQ(value("Work Experience 1: I currently work here"), "Yes");
  EXPECT_EQ(value("Work Experience 1: Role Description"), "\u2022 Led the payments team\n\u2022 Cut costs by 30%");
  EXPECT_EQ(value("Work Experience 2: Job Title"), "Engineer");
  EXPECT_EQ(value("Work Experience 2: I currently work here"), "No");
  EXPECT_EQ(value("Work Experience 3: Job Title"), "<missing>");
  EXPECT_EQ(value("Education 1: School or University"), "USP") << "added by the run";
  EXPECT_EQ(value("Education 1: Field of Study"), "Computer Science");
  EXPECT_EQ(value("Websites 1: URL"), "https://github.com/maria");
  EXPECT_EQ(value("Websites 2: URL"), "<missing>") << "a blank link is no row";
  EXPECT_TRUE(Progressed("opening: Signing in to Acme"));
  EXPECT_TRUE(Progressed("reviewing: " + base::Sprintf("%d fields filled, %d required left empty",
                                                        static_cast<int64_t>(got.Result.Fields.size() - got.Result.Unfilled.size()),
                                                        static_cast<int64_t>(got.Result.Unfilled.size()))));
  EXPECT_TRUE(Sent().empty()) << "a dry run sends nothing to the site";
  EXPECT_TRUE(secrets_->events().empty()) << "a sign-in writes no secret";
  ASSERT_TRUE(items) << items.error().Message();
  EXPECT_EQ(*items, 2) << "the third role Workday had read was deleted";
  ASSERT_TRUE(disabled);
  EXPECT_EQ(*disabled, true) << "the review's submit is disabled";
}

TEST_F(WorkdayWizard, DryRunWithoutSavedPasswordTypesNothingAndNeedsAnAccount) {
  Filled got = Run("?signin=1", apply::Mode::DryRun);
  ASSERT_FALSE(got.Err);
  EXPECT_TRUE(base::Is(got.Err.error(), ErrWorkdayNeedsAccount)) << got.Err.error().Message();
  EXPECT_EQ(AccountOutcome(got.Err.error().Message()), "needs_account");
  EXPECT_TRUE(got.Result.Fields.empty());
  EXPECT_TRUE(secrets_->events().empty());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(WorkdayWizard, SubmitCreatesTheAccountKeepingThePasswordFirstAndSubmits) {
  site_->Reply("POST", kRegister, testserver::Reply::JSON(200, "{}"));
  Filled got = Run("?signin=1", apply::Mode::Submit);
  ASSERT_TRUE(got.Err) << got.Err.error().Message() << "\n" << Values(got);
  EXPECT_TRUE(got.Result.Clicked);
  const std::vector<std::string> events = secrets_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "set " + kKey + " (register posts: 0)") << "stored before the sign-up was sent";
  std::optional<std::string> pw = secrets_->value(kKey);
  ASSERT_TRUE(pw && pw->size() == 20);
  EXPECT_EQ(Registers(), 1);
  EXPECT_EQ(Finals(), 1);
  EXPECT_TRUE(Progressed("opening: Creating your account at Acme"));
  // The generated password reaches no output of the run.
  std::lock_guard lock(mu_);
  for (const std::string& line : captured_) EXPECT_EQ(line.find(*pw), std::string::npos) << line;
}

TEST_F(WorkdayWizard, ASignUpAnsweredTooManyRequestsIsLockedAndKeepsNoPassword) {
  site_->Reply("POST", kRegister, testserver::Reply::JSON(429, "{}"));
  ExpectLockedKeepingNoPassword(Run("?signin=1", apply::Mode::Submit));
}

// The refusal comes back while the click that sent the sign-up is still
// being made: it still counts as the sign-up's answer.
TEST_F(WorkdayWizard, ASignUpRefusedBeforeItsClickIsOverIsLockedAndKeepsNoPassword) {
  site_->Reply("POST", kRegister, testserver::Reply::JSON(429, "{}"));
  ExpectLockedKeepingNoPassword(Run("?signin=1&quick=1", apply::Mode::Submit));
}

TEST_F(WorkdayWizard, NoKeyringRefusesToMakeAnAccount) {
  base::Context ctx = WithProgress(ctx_, nullptr);
  Filled got = engine_->Apply(ctx, JobAt(At(kHost, std::string(kWizard) + "?signin=1")), applicantMaria(), nullptr,
                              apply::Mode::Submit);
  ASSERT_FALSE(got.Err);
  EXPECT_EQ(got.Err.error().Message(), "no keychain to keep the Workday password for Acme");
  EXPECT_EQ(Registers(), 0);
}

TEST_F(WorkdayWizard, APasswordTheKeyringCannotKeepStopsTheSignUpBeforeItIsSent) {
  site_->Reply("POST", kRegister, testserver::Reply::JSON(200, "{}"));
  secrets_->failSet = base::Error::New("keyring: no session bus");
  Filled got = Run("?signin=1", apply::Mode::Submit);
  ASSERT_FALSE(got.Err);
  EXPECT_EQ(got.Err.error().Message(), "couldn't keep the Workday password: keyring: no session bus");
  EXPECT_EQ(Registers(), 0);
  EXPECT_TRUE(got.Result.Fields.empty());
}

TEST_F(WorkdayWizard, AnApplicationReopenedLaterWalksBackToTheFirstStep) {
  Filled got = Run("?start=3", apply::Mode::DryRun);
  ASSERT_TRUE(got.Err) << got.Err.error().Message();
  ASSERT_FALSE(got.Result.Fields.empty());
  EXPECT_EQ(got.Result.Fields.front().Label, "First Name") << Values(got);
  // Each field is listed once although step 3 was seen before the walk back.
  EXPECT_EQ(std::count_if(got.Result.Fields.begin(), got.Result.Fields.end(),
                          [](const FieldResult& f) { return f.Label == "City"; }),
            1);
}

TEST_F(WorkdayWizard, ASetUpRunMakesTheAccountAndStopsSignedIn) {
  site_->Reply("POST", kRegister, testserver::Reply::JSON(200, "{}"));
  base::Status st = engine_->SetUpAccount(RunContext(), JobAt(At(kHost, std::string(kWizard) + "?signin=1")), applicantMaria());
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_TRUE(secrets_->value(kKey).has_value());
  EXPECT_EQ(Registers(), 1);
  EXPECT_EQ(Finals(), 0);

  // A job another adapter takes needs no account: nothing runs.
  struct otherSite : Adapter {
    int* fills;
    explicit otherSite(int* n) : fills(n) {}
    Filled Fill(const base::Context&, const cdp::Page&, const Applicant&, Answerer*, apply::Mode) override {
      ++*fills;
      return {};
    }
    bool Match(const base::url::URL& u) const override { return u.Hostname() == "jobs.example.org"; }
    std::string Source() const override { return "other"; }
  };
  int fills = 0;
  const adapterList both = {std::make_shared<Workday>(), std::make_shared<otherSite>(&fills)};
  jobs::Job other = JobAt("https://jobs.example.org/apply/1");
  other.Source = "other";
  base::Status none = engine_->SetUpAccountWithAdapters(RunContext(), both, other, applicantMaria());
  ASSERT_TRUE(none) << none.error().Message();
  EXPECT_EQ(fills, 0);
}

TEST_F(WorkdayWizard, AnAddedItemLeftWithAnEmptyRequiredFieldIsRemoved) {
  // The profile's one role has no company, which the item requires; the
  // run added that item, so it is deleted again and its entries say so.
  Applicant who = applicantMaria();
  profile::Experience role;
  role.Title = "Engineer";
  role.End = "2020-01";
  who.Profile.Experience = {role};
  Filled got = Run("?parsed=0", apply::Mode::DryRun, who);
  ASSERT_TRUE(got.Err) << got.Err.error().Message();
  SCOPED_TRACE(Values(got));
  const FieldResult* company = nullptr;
  for (const FieldResult& f : got.Result.Fields) {
    if (f.Label == "Work Experience 1: Company") company = &f;
  }
  ASSERT_NE(company, nullptr);
  EXPECT_EQ(company->Value, "");
  EXPECT_FALSE(company->Required) << "a removed row's field is no longer required";
  EXPECT_NE(company->Err.find("(the row was removed)"), std::string::npos) << company->Err;
  for (const FieldResult& f : got.Result.Unfilled) EXPECT_NE(f.Label.rfind("Work Experience 1", 0), 0u) << f.Label;
}

// The review of a dry run as the user confirmed it, nothing changed: each
// field a draft of its own control.
std::vector<Draft> confirmedReview(const Result& dry) {
  std::vector<Draft> out;
  for (const FieldResult& r : dry.Fields) {
    out.push_back({.Label = r.Label, .FieldType = r.FieldType, .Intent = r.Intent, .Value = r.Value,
                   .Blank = base::TrimSpace(r.Value).empty(), .Step = r.Step, .Ordinal = r.Ordinal});
  }
  return out;
}

// A dry run, then the send of its review unchanged: the read before the
// click stands on the review page, a step of its own, so the earlier
// steps' controls (the questions step's among them) are not looked for
// there, and the application goes out once.
TEST_F(WorkdayWizard, AnUnchangedConfirmedReviewIsSentOnce) {
  struct Case {
    std::string name, query;
    std::string last;  // a field of the last step before the review
  } cases[] = {
      {"with a questions step", "?parsed=0", "City"},
      {"from the questions step on", "?start=3", "City"},
      {"without a questions step", "?noquestions=1", "LinkedIn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Filled dry = Run(c.query, apply::Mode::DryRun, mariaWithCareer(""));
    ASSERT_TRUE(dry.Err) << dry.Err.error().Message();
    std::vector<Draft> plan = confirmedReview(dry.Result);
    ASSERT_TRUE(std::any_of(plan.begin(), plan.end(), [&](const Draft& d) { return d.Label == c.last; }))
        << Values(dry);
    EXPECT_EQ(std::any_of(plan.begin(), plan.end(), [](const Draft& d) { return d.Label == "City"; }),
              c.last == "City")
        << "the questions step is there or not";
    Applicant a = mariaWithCareer("");
    a.Drafts = plan;
    a.PlanOnly = true;
    const int before = Finals();
    Filled got = Run(c.query, apply::Mode::Submit, a);
    ASSERT_TRUE(got.Err) << got.Err.error().Message() << "\n" << Values(got);
    EXPECT_TRUE(got.Result.Submitted);
    EXPECT_EQ(Finals() - before, 1);
  }
}

// The profile changed since the dry run: another role, company, school and
// link, one role fewer. The send types the confirmed review on every step,
// the items of My Experience among them, as many as the review shows.
TEST_F(WorkdayWizard, ASendTypesThePlanNotTodaysProfile) {
  Filled dry = Run("?parsed=0", apply::Mode::DryRun, mariaWithCareer(""));
  ASSERT_TRUE(dry.Err) << dry.Err.error().Message();
  Applicant today = mariaWithCareer("");
  today.Profile.Basics.Name = "Mallory Jones";
  today.Profile.Experience.resize(1);
  today.Profile.Experience[0].Title = "Principal Engineer";
  today.Profile.Experience[0].Company = "Umbrella";
  today.Profile.Education[0].School = "Unicamp";
  today.Profile.Basics.Links = {{"GitHub", "https://github.com/mallory"}};
  today.Drafts = confirmedReview(dry.Result);
  today.PlanOnly = true;
  const int before = Finals();
  Filled got = Run("?parsed=0", apply::Mode::Submit, today);
  ASSERT_TRUE(got.Err) << got.Err.error().Message() << "\n" << Values(got);
  EXPECT_EQ(Finals() - before, 1);
  std::map<std::string, std::string> sent, shown;
  for (const FieldResult& f : got.Result.Fields) sent[f.Label] = f.Value;
  for (const FieldResult& f : dry.Result.Fields) shown[f.Label] = f.Value;
  for (const char* label : {"First Name", "Last Name", "Work Experience 1: Job Title", "Work Experience 1: Company",
                            "Work Experience 2: Job Title", "Work Experience 2: Company",
                            "Education 1: School or University", "Websites 1: URL", "City"}) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(shown.contains(label)) << Values(dry);
    EXPECT_EQ(sent[label], shown[label]);
  }
  EXPECT_EQ(sent["Work Experience 1: Job Title"], "Staff Engineer");
  EXPECT_EQ(sent["Education 1: School or University"], "USP");
  EXPECT_EQ(sent["First Name"], "Maria");
}

// The wizard's rules on its own, over a tab of the fixture.
class WorkdayWizardRules : public WorkdayWizard {
 protected:
  wdRun Runner(cdp::Page tab) {
    wdRun r;
    r.page = tab;
    r.company = "Acme";
    r.tenant = "acme";
    r.a = applicantMaria();
    r.f = std::make_shared<filler>(newFiller(ctx_, tab, nullptr, false, formSpec{}, r.a));
    r.times.reach = 2 * base::Second;
    r.times.step = 3 * base::Second;
    r.times.back = 2 * base::Second;
    r.times.calm = 1 * base::Second;  // a fixture's load drops at most once, at its start
    return r;
  }
};

TEST_F(WorkdayWizardRules, AdvanceNeverClicksASubmitButton) {
  cdp::Page tab = Tab();
  ASSERT_TRUE(tab.Navigate(ctx_, At(kHost, std::string(kWizard) + "?start=4")));
  wdRun r = Runner(tab);
  wdRun::stepFound s = r.waitStep(ctx_, 5 * base::Second, wdStep{});
  ASSERT_TRUE(s.found);
  EXPECT_EQ(s.step.ID, "applyFlowReviewPage");
  EXPECT_EQ(s.step.Next, "Submit");
  wdRun::advanced got = r.advance(ctx_, s.step);
  ASSERT_TRUE(got.err);
  EXPECT_EQ(got.err->Message(), "Workday's \"Review\" step didn't go on: the next button submits");
  base::Result<base::json::Value> clicks = tab.Evaluate(ctx_, "window.clicks.length");
  ASSERT_TRUE(clicks);
  EXPECT_EQ(*clicks, 0);
}

TEST_F(WorkdayWizardRules, ARedrawnStepIsNewAndTheBudgetEndsTheWalk) {
  cdp::Page tab = Tab();
  ASSERT_TRUE(tab.Navigate(ctx_, At(kHost, kWizard)));
  wdRun r = Runner(tab);
  wdRun::stepFound first = r.waitStep(ctx_, 5 * base::Second, wdStep{});
  ASSERT_TRUE(first.found);
  EXPECT_EQ(first.step.Mark, "1");
  // The same step drawn again has lost its mark: it counts as the next one.
  ASSERT_TRUE(tab.Evaluate(ctx_, "show(0), true"));
  wdRun::stepFound again = r.waitStep(ctx_, 2 * base::Second, first.step);
  ASSERT_TRUE(again.found);
  EXPECT_EQ(again.step.ID, first.step.ID);
  EXPECT_EQ(again.step.Mark, "2");
  // Unchanged, it is not.
  EXPECT_FALSE(r.waitStep(ctx_, 500 * base::Millisecond, again.step).found);

  recipes::recipeWizard wiz;
  wiz.MaxSteps = 3;
  ASSERT_TRUE(tab.Navigate(ctx_, At(kHost, kWizard)));
  wdRun small = Runner(tab);
  small.plan.form.Wizard = wiz;
  Filled got = small.wizard(ctx_);
  ASSERT_FALSE(got.Err);
  EXPECT_EQ(got.Err.error().Message(), "Workday's \"Review\" step didn't go on: too many steps");
}

// A page that writes the step's mark itself: it pre-sets one on the step
// and, once the run marked the step, copies the run's mark onto a decoy
// earlier in the page and rewrites the step's own. The step keeps the
// number the run gave it, and the fill reads and numbers that step alone.
TEST_F(WorkdayWizardRules, AStepMarkThePageWritesNumbersAndMovesNothing) {
  const std::string path = "/en-US/External/job/Marks_R3/apply";
  site_->Reply("GET", path, testserver::Reply::HTML(200, R"(<!doctype html><body>
    <div id="decoy" data-zt-step="1"><label for="d">Decoy Answer</label><input id="d" name="decoy"></div>
    <div id="step" data-automation-id="applyFlowMyInfoPage" data-zt-step="7"><h2>My Information</h2>
      <div data-automation-id="formField-legalName--firstName"><label for="fn">First Name</label>
        <input id="fn" name="firstName"></div>
      <button data-automation-id="pageFooterNextButton">Save and Continue</button>
    </div></body>)"));
  cdp::Page tab = Tab();
  ASSERT_TRUE(tab.Navigate(ctx_, At(kHost, path)));
  wdRun r = Runner(tab);
  wdRun::stepFound first = r.waitStep(ctx_, 5 * base::Second, wdStep{});
  ASSERT_TRUE(first.found);
  EXPECT_EQ(first.step.ID, "applyFlowMyInfoPage");
  EXPECT_EQ(first.step.Mark, "1");  // the run's count, not the page's "7"
  ASSERT_TRUE(tab.Evaluate(ctx_, R"(var st = document.getElementById("step");
    document.getElementById("decoy").setAttribute("data-zt-step", st.getAttribute("data-zt-step"));
    st.setAttribute("data-zt-step", "8"); true)"));
  // The rewritten attribute makes no new step, nor another number.
  EXPECT_EQ(r.step(ctx_).Mark, "1");
  EXPECT_FALSE(r.waitStep(ctx_, 500 * base::Millisecond, first.step).found);
  // The step's attribute is the run's again and the decoy, earlier in the
  // page, carries the same: the fill still reads the step it marked.
  auto [filled, st] = r.fillStep(ctx_, first.step);
  ASSERT_TRUE(st) << st.error().Message();
  bool firstName = false;
  for (const FieldResult& f : filled.Fields) {
    EXPECT_NE(f.Label, "Decoy Answer");
    EXPECT_EQ(f.Step, 0) << f.Label;
    if (f.Label == "First Name") {
      firstName = true;
      EXPECT_EQ(f.Value, "Maria");
    }
  }
  EXPECT_TRUE(firstName);
  base::Result<base::json::Value> decoy = tab.Evaluate(ctx_, "document.getElementById('d').value");
  ASSERT_TRUE(decoy);
  EXPECT_EQ(*decoy, "");
}

TEST_F(WorkdayWizardRules, WhatThePageShowsAfterASignInOrSignUpDecidesTheOutcome) {
  const std::string signIn =
      "<div data-automation-id=\"signInContent\"><input data-automation-id=\"password\" type=\"password\"></div>";
  struct Case {
    const char* name;
    bool create;
    std::string html;
    int64_t status;  // of a sign-in answer, 0 for none
    std::optional<base::Error> want;  // nullopt: signed in
    const char* message;
  };
  const Case cases[] = {
      {"a named step", false, "<div data-automation-id=\"applyFlowPage\"><div data-automation-id=\"applyFlowMyInfoPage\">x</div></div>",
       200, std::nullopt, ""},
      {"an unnamed frame that stays", false, "<div data-automation-id=\"applyFlowPage\"><p>Loading</p></div>", 200,
       std::nullopt, ""},
      {"429 without an error text", false, signIn, 429, ErrWorkdaySignInsRefused,
       "Acme's Workday is refusing sign-ins for now (too many attempts or a locked account): wait before trying again"},
      {"a locked-looking error beside a verify notice", false,
       signIn + "<p role=\"alert\">Too many attempts, try again later</p>"
                "<p data-automation-id=\"informationalBlurbText\">Please verify your account first</p>",
       200, ErrWorkdayVerifyEmail, "verify your email for Acme, then retry"},
      {"a locked error after a sign-in", false, signIn + "<p role=\"alert\">Your account is temporarily locked</p>", 200,
       ErrWorkdaySignInsRefused, nullptr},
      {"a refused password", false, signIn + "<p data-automation-id=\"errorMessage\">Wrong email or password</p>", 401,
       ErrWorkdaySignIn, "couldn't sign in to Acme on Workday with the saved password (Wrong email or password)"},
      {"an account that exists", true,
       signIn + "<p data-automation-id=\"errorMessage\">An account with this email already exists</p>", 400,
       ErrWorkdayAccountExists, nullptr},
      {"a refused sign-up", true, signIn + "<p data-automation-id=\"errorMessage\">Password too weak</p>", 400,
       ErrWorkdaySignUpRefused, "Password too weak"},
      {"the sign-in form after a sign-up", true, signIn, 200, ErrWorkdaySignInNext, "workday: sign in next"},
  };
  cdp::Page tab = Tab();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tab.SetDocumentContent(ctx_, "<!doctype html><body>" + c.html + "</body>"));
    wdRun r = Runner(tab);
    r.net = wdNet::detached(kHost);
    std::jthread answer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (c.status == 0) return;
      r.net.requestSent("s", "POST", At(kHost, c.create ? kRegister : "/wday/cxs/acme/External/login"));
      r.net.responseReceived("s", true, c.status);
    });
    base::Status got = r.authOutcome(ctx_, c.create, base::Now());
    answer.join();
    if (!c.want) {
      EXPECT_TRUE(got) << got.error().Message();
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_TRUE(base::Is(got.error(), *c.want)) << got.error().Message();
    if (c.message) {
      EXPECT_EQ(got.error().Message(), c.message);
    }
  }
}

// A sign-in that draws no answer while loads drop and a captcha frame shows
// is the captcha wall the user clears in the tab, not a captcha step.
TEST_F(WorkdayWizardRules, ACaptchaWithoutASignInAnswerIsTheCaptchaWall) {
  cdp::Page tab = Tab();
  ASSERT_TRUE(tab.SetDocumentContent(
      ctx_, "<!doctype html><body><div data-automation-id=\"signInContent\">"
            "<input data-automation-id=\"password\" type=\"password\"></div>"
            "<iframe title=\"captcha challenge\" src=\"about:blank\"></iframe></body>"));
  wdRun r = Runner(tab);
  r.net = wdNet::detached(kHost);
  // The drop comes 100 ms in; the run waits out 2 s of no answer instead of
  // the 8 s users get.
  r.times.authDropped = 2 * base::Second;
  std::jthread drop([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    r.net.requestSent("d", "GET", At(kHost, "/wday/cxs/acme/External/jobs"));
    r.net.loadingFailed("d", "net::ERR_CONNECTION_RESET", false, "");
  });
  base::Status got = r.authOutcome(ctx_, false, base::Now());
  drop.join();
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), ErrCaptchaWall)) << got.error().Message();
  EXPECT_FALSE(base::Is(got.error(), ErrCaptchaToSolve)) << got.error().Message();
}

TEST_F(WorkdayWizardRules, RefreshesAtMostThreeTimesAndOnlyWhileRequestsDrop) {
  site_->Reply("GET", "/o/shell", testserver::Reply::HTML(200, "<!doctype html><body><div data-automation-id=\"applyFlowPage\"><p>Loading</p></div></body>"));
  cdp::Page tab = Tab();
  ASSERT_TRUE(tab.Navigate(ctx_, At(kHost, "/o/shell")));
  const int before = site_->Count("GET", "/o/shell");
  {
    wdRun r = Runner(tab);
    r.net = wdNet::detached(kHost);
    wdRun::stepFound got = r.refresh(ctx_, base::Now());
    EXPECT_FALSE(got.found);
    EXPECT_EQ(r.refreshed, 1) << "the first refresh is always tried; no drop, no second";
  }
  EXPECT_EQ(site_->Count("GET", "/o/shell"), before + 1);
  {
    wdRun r = Runner(tab);
    r.net = wdNet::detached(kHost);
    const base::Time since = base::Now();
    // A request drops after every load of the page.
    std::jthread dropping([&](std::stop_token stop) {
      int seen = site_->Count("GET", "/o/shell");
      for (int i = 0; !stop.stop_requested(); ++i) {
        if (const int now = site_->Count("GET", "/o/shell"); now != seen || i == 0) {
          seen = now;
          const std::string id = base::Sprintf("d%d", i);
          r.net.requestSent(id, "GET", At(kHost, "/x"));
          r.net.loadingFailed(id, "net::ERR_CONNECTION_RESET", false, "");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    wdRun::stepFound got = r.refresh(ctx_, since);
    EXPECT_FALSE(got.found);
    EXPECT_EQ(r.refreshed, 3);
  }
  EXPECT_EQ(site_->Count("GET", "/o/shell"), before + 4);
}

}  // namespace
}  // namespace kestrova::apply
