// Whole Workday runs through the engine on the Workday-like fixture site:
// the step saves the guard lets through, the widgets filled, and what a run
// refuses before typing anything.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apply/adapters/workday/run.h"
#include "apply/adapters/workday/workday_testing.h"
#include "apply/fields/answerer.h"
#include "apply/page/errors.h"

namespace kestrova::apply {
namespace {

using testing::WorkdaySite;

Applicant maria() {
  Applicant a;
  a.Profile.Basics.Name = "Maria da Silva";
  a.Profile.Basics.Email = "maria@example.com";
  a.Profile.Basics.Phone = "+55 11 91234-5678";
  a.Profile.Basics.Location = "São Paulo - SP, Brazil";
  a.Profile.Skills = {"Java", "Go", "SQL"};
  profile::Education e;
  e.School = "Harvard Law School";
  a.Profile.Education = {e};
  return a;
}

class WorkdayFill : public WorkdaySite {};

TEST_F(WorkdayFill, DryRunFillsTheWidgetsAndSendsOnlyTheStepSave) {
  std::vector<std::string> asked;
  std::weak_ptr<runState> state;
  std::weak_ptr<netGuard> guard;
  AnswerFunc ai([&](const base::Context& ctx, const Question& q) -> base::Result<Answer> {
    if (const runStatePtr* rs = ctx.Value(runKey); rs && *rs) {
      state = *rs;
      guard = (*rs)->guard;
    }
    asked.push_back(q.Label);
    if (q.Label == "School or University") return Answer{"Harvard Law School"};
    if (q.Label == "Available From") return Answer{"03/2027"};
    return Answer{};
  });
  Filled got = engine_->Apply(ctx_, JobAt(At(kHost, kApply)), maria(), &ai, apply::Mode::DryRun);
  ASSERT_TRUE(got.Err) << got.Err.error().Message();
  std::map<std::string, const FieldResult*> by;
  std::string all;
  for (const FieldResult& f : got.Result.Fields) {
    by[f.Label] = &f;
    all += f.Label + " [" + f.FieldType + "] = " + f.Value + " (" + f.Source + ") " + f.Err + "\n";
  }
  SCOPED_TRACE(all);
  auto value = [&](const std::string& label) -> std::string {
    auto it = by.find(label);
    return it == by.end() ? "<missing>" : it->second->Value + (it->second->Err.empty() ? "" : " !" + it->second->Err);
  };
  EXPECT_EQ(value("First Name"), "Maria");
  EXPECT_EQ(value("Country"), "Brazil");
  EXPECT_EQ(value("Phone Device Type"), "Mobile");
  EXPECT_EQ(value("Country Phone Code"), "Brazil (+55)");
  EXPECT_EQ(value("Phone Number"), "11912345678");
  EXPECT_EQ(value("Phone Extension"), "");
  // Its search lists the group that holds the answer; the group opens a
  // list of its own, where the answer is picked.
  EXPECT_EQ(value("How Did You Hear About Us?"), "Company Website");
  EXPECT_EQ(value("Skills"), "Java, Go, SQL");
  // The search's own pick of a wrong school was taken back, and the
  // not-listed option chosen instead.
  EXPECT_EQ(value("School or University"), "Other - Not Listed");
  EXPECT_EQ(by.count("Job Title"), 0u) << "a repeatable item's control is left to its own code";
  EXPECT_EQ(value("Available From"), "03/2027");
  EXPECT_EQ(got.Result.AdapterVariant, "default");
  // The name's step save went through; the final submit the page tried at
  // the same moment never reached the site.
  const std::vector<std::string> sent = Sent();
  EXPECT_FALSE(sent.empty());
  for (const std::string& r : sent) EXPECT_EQ(r, "POST /wday/calypso/cxs/jobapplication/acme/jobapplication/APP1/name");
  bool submitBlocked = false;
  for (const std::string& b : got.Result.Blocked) submitBlocked = submitBlocked || b.find("/APP1/submit") != std::string::npos;
  EXPECT_TRUE(submitBlocked) << "the guard records the final submit it refused";
  // The run's state and its guard end with the run (the widgets hook of its
  // last step, which holds that step's context, kept them alive).
  ASSERT_FALSE(asked.empty());
  EXPECT_TRUE(state.expired()) << "the run's state outlived the run";
  EXPECT_TRUE(guard.expired()) << "the run's guard outlived the run";
}

TEST_F(WorkdayFill, AReservedWordForTheSiteStopsTheRunBeforeTyping) {
  Filled got = engine_->Apply(ctx_, JobAt(At(kHost, std::string(kApply) + "?site=jobpostings")), maria(), nullptr,
                              apply::Mode::DryRun);
  ASSERT_FALSE(got.Err);
  EXPECT_EQ(got.Err.error().Message(), "workday: no tenant or site for the step saves (\"acme\", \"jobpostings\")");
  EXPECT_TRUE(got.Result.Fields.empty());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(WorkdayFill, ASetupRunOnAnOpenApplicationEndsReadyWithoutTyping) {
  base::Context setup = base::WithValue(ctx_, workdaySetupKey, true);
  Filled got = engine_->Apply(setup, JobAt(At(kHost, kApply)), maria(), nullptr, apply::Mode::DryRun);
  ASSERT_FALSE(got.Err);
  EXPECT_TRUE(base::Is(got.Err.error(), ErrAccountReady)) << got.Err.error().Message();
  EXPECT_TRUE(got.Result.Fields.empty());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(WorkdayFill, ASignInPageWithoutASavedPasswordNeedsAnAccount) {
  site_->Reply("GET", "/en-US/External/login", testserver::Reply::HTML(200, R"(<!doctype html><body>
    <div data-automation-id="signInContent"><input type=email><button data-automation-id="signInSubmitButton">Sign In</button></div>
  </body>)"));
  Filled got = engine_->Apply(ctx_, JobAt(At(kHost, "/en-US/External/login")), maria(), nullptr, apply::Mode::DryRun);
  ASSERT_FALSE(got.Err);
  EXPECT_TRUE(base::Is(got.Err.error(), ErrWorkdayNeedsAccount)) << got.Err.error().Message();
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace kestrova::apply
