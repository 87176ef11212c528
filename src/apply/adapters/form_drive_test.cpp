#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "apply/adapters/form_fixture_testing.h"
#include "apply/page/errors.h"
#include "apply/run/form_run.h"
#include "apply/run/wizard.h"

namespace kestrova::apply {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Whole runs through the engine with its default adapters (the generic one
// takes the fixture site), and a recipe-style run through the scripted one.
using FormDrive = testing::FormRunTest;

// The reach wait of the runs that wait it out in full (a form that never
// shows): the fixture pages are static, so what is there shows at once.
constexpr base::Duration kShortReach = 3 * base::Second;
// The step-change wait of the runs whose pressed control never moves the
// page on: a fixture step that does move shows within a fraction of this.
constexpr base::Duration kShortStep = 3 * base::Second;

TEST_F(FormDrive, DryRunFillsEveryStepAndSendsNothing) {
  std::atomic<int> disabled{-1};
  generic_->Inspect = [&](const cdp::Page& tab) {
    auto d = tab.Evaluate(ctx_, "document.querySelector('button[type=submit]').disabled");
    disabled = d && d->is_boolean() ? d->get<bool>() : -1;
  };
  Filled f = Generic("three_steps.html", apply::Mode::DryRun);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  const Result& r = f.Result;
  EXPECT_FALSE(r.Clicked);
  EXPECT_FALSE(r.Submitted);
  EXPECT_THAT(r.Unfilled, IsEmpty());
  const FieldResult* first = Field(r, "First name");
  const FieldResult* phone = Field(r, "Phone");
  const FieldResult* why = Field(r, "Why do you want to work here?");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(phone, nullptr);
  ASSERT_NE(why, nullptr);
  EXPECT_EQ(first->Value, "Maria");
  EXPECT_FALSE(phone->Value.empty());
  EXPECT_EQ(why->Value, "I like how the team works.");
  // One field of each step, each on its own step.
  EXPECT_LT(first->Step, phone->Step);
  EXPECT_LT(phone->Step, why->Step);
  EXPECT_GT(asked_.load(), 0);
  EXPECT_EQ(disabled.load(), 1) << "the dry run leaves its submit button enabled";
  EXPECT_TRUE(Stage("reviewing"));
  EXPECT_FALSE(Stage("submitting"));
  EXPECT_THAT(Sent(), IsEmpty());
  EXPECT_EQ(site_->Count("POST", "/submit"), 0);
}

TEST_F(FormDrive, SubmitSendsOnceAndReadsTheConfirmation) {
  Filled f = Generic("three_steps.html", apply::Mode::Submit);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_TRUE(f.Result.Clicked);
  EXPECT_TRUE(f.Result.Submitted);
  EXPECT_THAT(f.Result.Confirmation, HasSubstr("Thank you for applying"));
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
  EXPECT_TRUE(Stage("submitting"));
}

TEST_F(FormDrive, WallsAndClosedPostings) {
  struct Case {
    std::string fixture;
    const base::Error* want;
  };
  generic_->ReachWait = kShortReach;  // the closed posting waits it out
  for (const Case& c : {Case{"sign_in.html", &ErrSignInWall}, Case{"closed.html", &ErrPostingGone}}) {
    Filled f = Generic(c.fixture, apply::Mode::Submit);
    ASSERT_FALSE(f.Err) << c.fixture;
    EXPECT_TRUE(base::Is(f.Err.error(), *c.want)) << c.fixture << ": " << f.Err.error().Message();
    EXPECT_FALSE(f.Result.Clicked) << c.fixture;
    EXPECT_THAT(f.Result.Fields, IsEmpty()) << c.fixture;
  }
  EXPECT_THAT(Sent(), IsEmpty());
}

// A recipe-style run: the form root shows only once the page's own "Apply"
// opener is pressed. The first opener's first match is hidden, so the
// second opener is pressed, once.
TEST_F(FormDrive, OpenerReachesTheForm) {
  adapter_->fill = [](const base::Context& ctx, const cdp::Page& tab, const Applicant& a, apply::Mode mode) {
    submitSpec sub;
    sub.ButtonText = kDefaultSubmitPattern;
    return run(ctx, tab, nullptr, mode, {"#app-form form"}, a,
               {formOpener{.CSS = "button.open-apply"}, formOpener{.CSS = ".open-apply", .Text = "^Apply for"}},
               formSpec{}, std::nullopt, sub);
  };
  std::atomic<int> clicks{-1};
  engine_->Inspect = [&](const cdp::Page& tab) {
    auto n = tab.Evaluate(ctx_, "window.openerClicks || 0");
    clicks = n && n->is_number_integer() ? n->get<int>() : -1;
  };
  base::Context c = Watched();
  Filled f = engine_->Apply(c, JobAt("opener", At("/f/opener.html")), testing::formApplicant(), nullptr,
                            apply::Mode::DryRun);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  const FieldResult* email = Field(f.Result, "Email");
  ASSERT_NE(email, nullptr);
  EXPECT_EQ(email->Value, "maria@example.com");
  EXPECT_EQ(clicks.load(), 1);
  EXPECT_THAT(Broken(), IsEmpty());
  EXPECT_THAT(Sent(), IsEmpty());
}


// A submit of a reviewed run replays the reviewed answers: nothing goes to
// the AI, and the send still happens once.
TEST_F(FormDrive, SubmitOfAReviewedRunAsksTheAINothing) {
  Filled dry = Generic("three_steps.html", apply::Mode::DryRun);
  ASSERT_TRUE(dry.Err) << dry.Err.error().Message();
  ASSERT_GT(asked_.load(), 0);
  asked_ = 0;
  Applicant a = testing::formApplicant();
  a.Reviewed = dry.Result.Fields;
  Filled f = generic_->Apply(Watched(), JobAt("reviewed", At("/f/three_steps.html")), a, &answers_,
                             apply::Mode::Submit);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_EQ(asked_.load(), 0);
  const FieldResult* why = Field(f.Result, "Why do you want to work here?");
  ASSERT_NE(why, nullptr);
  EXPECT_EQ(why->Value, "I like how the team works.");
  EXPECT_TRUE(f.Result.Submitted);
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
}

// A generic form whose only button sends the data: the guard stops the
// send, the button becomes the final control, and the dry run ends there
// without a breakage report and without sending.
TEST_F(FormDrive, ContinueThatSendsEndsTheDryRun) {
  Filled f = Generic("sends_on_next.html", apply::Mode::DryRun);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_THAT(f.Result.Blocked, Not(IsEmpty()));
  for (const std::string& b : Broken()) EXPECT_THAT(b, Not(HasSubstr("submit button")));
  EXPECT_THAT(Sent(), IsEmpty());
}


// A recipe whose root is gone and whose form has no submit control: the
// generic finder takes over (reported as the form root's breakage), and the
// dry run reports the missing submit control, sending nothing.
TEST_F(FormDrive, RecipeBreakagesAreReported) {
  site_->Reply("GET", "/f/no-button", testserver::Reply::HTML(200, R"(<!doctype html><html><head>
<title>Apply: Baker</title></head><body><h1>Baker</h1><form id="application">
<label for="fn">First name</label><input id="fn" name="first_name">
<label for="ln">Last name</label><input id="ln" name="last_name">
<label for="em">Email</label><input id="em" name="email" type="email"></form></body></html>)"));
  adapter_->fill = [](const base::Context& ctx, const cdp::Page& tab, const Applicant& a, apply::Mode mode) {
    submitSpec sub;
    sub.Buttons = {"#send"};
    return run(ctx, tab, nullptr, mode, {"#old-root"}, a, {}, formSpec{}, std::nullopt, sub);
  };
  engine_->ReachWait = kShortReach;  // the gone root is waited out
  base::Context c = Watched();
  Filled f = engine_->Apply(c, JobAt("no-button", At("/f/no-button")), testing::formApplicant(), nullptr,
                            apply::Mode::DryRun);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_NE(Field(f.Result, "Email"), nullptr);
  EXPECT_THAT(Broken(), ElementsAre("form root|generic finder", "submit button|none"));
  EXPECT_THAT(Sent(), IsEmpty());
}


// A generic form whose "Continue" is its send: the guard, still closed
// while the steps are walked, keeps the page where it is, so the walk takes
// the button as the final control, and the submit presses that same button
// once the guard is open.
TEST_F(FormDrive, ContinueThatIsTheSendIsPressedBySubmit) {
  generic_->StepTimeout = kShortStep;  // the kept page is waited out as a step that stood still
  Filled f = Generic("continue_submits.html", apply::Mode::Submit);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_TRUE(f.Result.Submitted);
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
  for (const std::string& b : Broken()) EXPECT_THAT(b, Not(HasSubstr("submit button")));
}

// Month and year fields of a role take the dates of the profile's role
// that the form's company field names, in text boxes and in lists alike;
// none of them is put to the AI.
TEST_F(FormDrive, PeriodFieldsTakeTheDatesOfTheNamedRole) {
  Applicant a = testing::formApplicant();
  a.Profile.Experience = {
      {.Company = "Lumen Labs", .Title = "Analyst", .Start = "2019-03", .End = "2021-06"},
      {.Company = "Old Mill", .Title = "Clerk", .Start = "2015-01", .End = "2018-12"},
  };
  Filled f = generic_->Apply(Watched(), JobAt("period", At("/f/work_history.html")), a, &answers_,
                             apply::Mode::DryRun);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  struct want {
    const char* label;
    const char* value;
  } wants[] = {{"Company", "Lumen Labs"}, {"Start month", "March"}, {"Start year", "2019"},
               {"End month", "June"},     {"End year", "2021"}};
  for (const want& w : wants) {
    const FieldResult* r = Field(f.Result, w.label);
    ASSERT_NE(r, nullptr) << w.label;
    EXPECT_EQ(r->Value, w.value) << w.label;
    EXPECT_EQ(r->Source, "profile") << w.label;
    EXPECT_FALSE(r->NeedsReview) << w.label;
  }
  EXPECT_EQ(asked_.load(), 0) << "a period field is never a question for the AI";
  EXPECT_THAT(Sent(), IsEmpty());
}

// A form of two work-experience entries takes the profile's roles entry by
// entry, in the profile's order, each with its own dates; an entry past the
// profile's roles is left empty and listed, never filled with the first
// role again nor put to the AI.
TEST_F(FormDrive, EachExperienceEntryTakesItsOwnRole) {
  struct tc {
    const char* name;
    std::vector<profile::Experience> roles;
    std::vector<std::pair<std::string, std::string>> want;  // company, title and start year, entry by entry
  };
  const std::vector<tc> cases = {
      {"two roles",
       {{.Company = "Douro Payments", .Title = "Senior Backend Engineer", .Start = "2021-04", .Current = true},
        {.Company = "Lumen Labs", .Title = "Backend Developer", .Start = "2017-02", .End = "2021-03"}},
       {{"Company", "Douro Payments"}, {"Job title", "Senior Backend Engineer"}, {"Start year", "2021"},
        {"Company", "Lumen Labs"}, {"Job title", "Backend Developer"}, {"Start year", "2017"}}},
      {"one role",
       {{.Company = "Douro Payments", .Title = "Senior Backend Engineer", .Start = "2021-04", .Current = true}},
       {{"Company", "Douro Payments"}, {"Job title", "Senior Backend Engineer"}, {"Start year", "2021"},
        {"Company", ""}, {"Job title", ""}, {"Start year", ""}}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    asked_ = 0;
    Applicant a = testing::formApplicant();
    a.Profile.Experience = c.roles;
    Filled f = generic_->Apply(Watched(), JobAt("entries", At("/f/work_entries.html")), a, &answers_,
                               apply::Mode::DryRun);
    ASSERT_TRUE(f.Err) << f.Err.error().Message();
    std::vector<std::pair<std::string, std::string>> got;
    for (const FieldResult& r : f.Result.Fields) {
      if (r.Label == "Company" || r.Label == "Job title" || r.Label == "Start year") got.emplace_back(r.Label, r.Value);
    }
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(asked_.load(), 0) << "an entry's field is never a question for the AI";
    EXPECT_THAT(Sent(), IsEmpty());
  }
}

// A form the site filled in part before the run reached it, with a pay
// period beside the salary left at its first option.
TEST_F(FormDrive, HeldValuesAreReportedAndThePayPeriodFollowsTheSalary) {
  Applicant a = testing::formApplicant();
  a.Profile.Preferences.SalaryMin = 165000;
  a.Profile.Preferences.SalaryCurrency = "USD";
  std::string period;
  generic_->Inspect = [&](const cdp::Page& tab) {
    auto v = tab.Evaluate(ctx_, "document.querySelector('[name=pay_period]').value");
    period = v && v->is_string() ? v->get<std::string>() : "";
  };
  Filled f = generic_->Apply(Watched(), JobAt("held", At("/f/held_values.html")), a, &answers_, apply::Mode::DryRun);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  struct want {
    const char* label;
    const char* value;
    const char* source;
    bool review;
  } wants[] = {
      {"Email", "maria@example.com", "profile", false},  // the site's value is the profile's: kept
      {"Nickname", "Mimi", "site", true},                 // the site's own value, which the page would send
      {"Current city", "São Paulo", "profile", false},  // a wrapping label
      {"Desired salary", "165000 USD", "profile", false},
      {"Pay period", "Yearly", "profile", false},         // an aria-label; set to the salary's interval
      {"Preferred shift", "Day", "site", true},           // a radio the site ticked
  };
  for (const want& w : wants) {
    const FieldResult* r = Field(f.Result, w.label);
    ASSERT_NE(r, nullptr) << w.label;
    EXPECT_EQ(r->Value, w.value) << w.label;
    EXPECT_EQ(r->Source, w.source) << w.label;
    EXPECT_EQ(r->NeedsReview, w.review) << w.label;
  }
  EXPECT_EQ(period, "yearly");
  for (const FieldResult& r : f.Result.Fields) EXPECT_FALSE(r.Label.empty()) << r.FieldType << " " << r.Value;
  EXPECT_THAT(reviewLabels(f.Result), ElementsAre("Nickname", "Preferred shift"));
  EXPECT_THAT(Sent(), IsEmpty());
}

}  // namespace
}  // namespace kestrova::apply
