#include "apply/run/form_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "apply/adapters/form_fixture_testing.h"
#include "apply/page/errors.h"
#include "apply/run/wizard.h"
#include "apply/step/filler.h"
#include "base/format.h"

namespace kestrova::apply {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

FieldResult field(std::string label, std::string type, bool required, bool review, std::string value,
                  std::string err) {
  FieldResult f;
  f.Label = std::move(label);
  f.FieldType = std::move(type);
  f.Required = required;
  f.NeedsReview = review;
  f.Value = std::move(value);
  f.Err = std::move(err);
  return f;
}

TEST(FormRunRules, ReviewLabelsSkipOptionalBlanks) {
  Result r;
  r.Fields = {
      field("Salary", "text", false, true, "", "answerer: the AI is busy"),  // optional blank: no block
      field("Salary", "text", true, true, "", "answerer: the AI is busy"),   // required: blocks
      field("", "select", false, true, "Other", ""),                         // a value: blocks
      field("Nickname", "text", false, false, "", ""),                       // no review
      field("Size", "select", false, true, "", "XL matches no option"),      // optional blank
      field("Start", "text", false, true, "", "the page refused it"),        // other error: blocks
  };
  EXPECT_THAT(reviewLabels(r), ElementsAre("Salary", "(unlabelled select)", "Start"));
}

TEST(FormRunRules, WhatWasTried) {
  submitSpec s;
  EXPECT_EQ(submitTried(s), "submit texts");
  EXPECT_EQ(submitConfirmTried(s), "");
  s.Buttons = {"#send", "button.go"};
  s.ButtonText = "^Send$";
  s.Success = {".thanks"};
  s.SuccessURL = {"/done"};
  s.SuccessText = base::Regex::MustCompile("(?i)received");
  EXPECT_EQ(submitTried(s), "#send, button.go, ^Send$");
  EXPECT_EQ(submitConfirmTried(s), ".thanks, /done, (?i)received");
}

TEST(FormRunRules, AddressesLoseQueryAndFragment) {
  EXPECT_EQ(withoutQuery("https://a.example/apply?token=1#top"), "https://a.example/apply");
  EXPECT_EQ(withoutQuery("https://a.example/apply#x?y"), "https://a.example/apply");
  EXPECT_EQ(withoutQuery("https://a.example/apply"), "https://a.example/apply");
}

// The refusals that come before the page is touched: a tab that is not
// even open shows nothing can be clicked on these paths.
TEST(FormRunRules, SubmitRefusesBeforeTouchingThePage) {
  base::Context ctx = base::Background();
  submitSpec rules;
  Result unfilled;
  unfilled.Unfilled = {field("Email", "text", true, false, "", "")};
  base::Status st = submitForm(ctx, cdp::Page{}, unfilled, rules);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrRequiredUnfilled));

  Result review;
  review.Fields = {field("Why us", "textarea", true, true, "Because", ""), field("", "select", false, true, "A", "")};
  st = submitForm(ctx, cdp::Page{}, review, rules);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrNeedsReview));
  EXPECT_EQ(st.error().Message(), "apply: fields need review, not submitting: Why us; (unlabelled select)");

  Result clean;
  st = submitForm(ctx, cdp::Page{}, clean, rules);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrNotSubmitting));
  // A dry run's state carries no submit token.
  auto rs = std::make_shared<runState>();
  st = submitForm(base::WithValue(ctx, runKey, rs), cdp::Page{}, clean, rules);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrNotSubmitting));
  EXPECT_FALSE(clean.Clicked);
}

// The send itself, on single-page fixture forms that the scripted adapter
// fills with the step filler before handing them to the send.
class FormSubmit : public testing::FormRunTest {
 protected:
  void SetUp() override {
    FormRunTest::SetUp();
    adapter_->fill = [this](const base::Context& ctx, const cdp::Page& tab, const Applicant& a,
                            apply::Mode mode) -> Filled {
      return testing::fillAndSubmit(ctx, tab, a, mode, kSettle, sendAnyway_, tweak_);
    };
  }
  // How long a failed send or an error text on the form stands before it
  // counts: the fixture pages show their answer as they load.
  static constexpr base::Duration kSettle = base::Second;
  std::atomic<bool> sendAnyway_{false};
  std::function<void(submitSpec&)> tweak_;
};

// The page tries to send on load, through a hidden form and on every change
// of a field: only the submit click reaches the site.
TEST_F(FormSubmit, SendsOnceAndReadsTheConfirmation) {
  Filled f = Scripted("sends_on_load.html", apply::Mode::Submit);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_TRUE(f.Result.Clicked);
  EXPECT_TRUE(f.Result.Submitted);
  EXPECT_THAT(f.Result.Confirmation, HasSubstr("Thank you for applying"));
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
}

// Sixty buttons stand before the submit control: the send still finds it by
// its text.
TEST_F(FormSubmit, FindsTheSubmitBehindManyOtherButtons) {
  Filled f = Scripted("many_buttons.html", apply::Mode::Submit);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_TRUE(f.Result.Submitted);
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
}

// Even asked to, a dry run cannot send: its state holds no submit token.
TEST_F(FormSubmit, DryRunRefusesToSend) {
  sendAnyway_ = true;
  Filled f = Scripted("sends_on_load.html", apply::Mode::DryRun);
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrNotSubmitting)) << f.Err.error().Message();
  EXPECT_FALSE(f.Result.Clicked);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(FormSubmit, CodePromptThatGoesAwayIsCheckedAgain) {
  Filled f = Scripted("code_prompt.html", apply::Mode::Submit);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_TRUE(Stage("code"));
  EXPECT_TRUE(f.Result.Submitted);
  EXPECT_THAT(f.Result.Confirmation, HasSubstr("Thank you for applying"));
  EXPECT_THAT(Sent(), ElementsAre("POST /code-submit"));
}

TEST_F(FormSubmit, RejectedSubmissionNamesStatusAndAddress) {
  Filled f = Scripted("rejected.html", apply::Mode::Submit);
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrNoConfirmation)) << f.Err.error().Message();
  EXPECT_THAT(f.Err.error().Message(), HasSubstr("(HTTP 500 from " + At("/reject") + ")"));
  EXPECT_THAT(f.Err.error().Message(), Not(HasSubstr("campaign")));
  EXPECT_TRUE(f.Result.Clicked);
  EXPECT_FALSE(f.Result.Submitted);
  EXPECT_THAT(Sent(), ElementsAre("POST /reject"));
}

TEST_F(FormSubmit, GateThatRefusesSendsNothing) {
  const base::Error no = base::Error::New("the user said no");
  base::Context c = WithSubmitGate(Watched(), [&]() -> base::Status { return base::Fail(no); });
  Filled f = Scripted("sends_on_load.html", apply::Mode::Submit, &c);
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), no));
  EXPECT_EQ(f.Err.error().Message(), "apply: not submitting: the user said no");
  EXPECT_FALSE(f.Result.Clicked);
  EXPECT_THAT(Sent(), IsEmpty());
}

// At the click the page first sends something to its own site, which the
// open guard lets through and the site answers, then moves the form's
// action to another site and sends it there. The guard refuses that send
// and the browser shows its own error page where the form was: the send
// failed, and that page is no confirmation.
TEST_F(FormSubmit, FormMovedToAnotherSiteAtTheClickIsAFailedSend) {
  site_->Reply("GET", "/f/moved", testserver::Reply::HTML(200, R"(<!doctype html><html>
<head><title>Apply</title></head><body><form id="application" method="POST" action="/moved-submit">
<label for="fn">First name</label><input id="fn" name="first_name">
<label for="em">Email</label><input id="em" name="email" type="email">
<button type="submit">Submit</button></form>
<script>
document.getElementById("application").addEventListener("submit", function (e) {
  e.preventDefault();
  var form = this;
  fetch("/moved-track", {method: "POST", body: "seen"}).then(function () {
    form.action = "http://localhost:" + location.port + "/moved-elsewhere";
    form.submit();
  });
});
</script></body></html>)"));
  Filled f = Scripted("moved", apply::Mode::Submit);
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrSendRefused)) << f.Err.error().Message();
  EXPECT_TRUE(base::Is(f.Err.error(), ErrNoConfirmation));
  EXPECT_EQ(f.Err.error().Message(),
            base::Sprintf("apply: submitted but no confirmation detected: the send guard refused the form's "
                          "request (POST http://localhost:%d/moved-elsewhere)",
                          site_->port()));
  EXPECT_TRUE(f.Result.Clicked);
  EXPECT_FALSE(f.Result.Submitted);
  EXPECT_THAT(f.Result.Confirmation, IsEmpty());
  EXPECT_THAT(Sent(), ElementsAre("POST /moved-track"));
}

// What the page shows after the click decides the send's outcome. Each case
// serves its own form, whose send is answered with the case's page; the
// pages' own timings are set against the case's settle. Where something must
// happen within the settle, the settle is long enough that a busy machine's
// slow loading of the page after the click still leaves it time.
TEST_F(FormSubmit, PageAfterTheClick) {
  struct Case {
    std::string name;
    std::string after;   // the page the send is answered with
    std::string errors;  // the form's error selector
    base::Duration timeout;
    std::string want;    // the error text; empty: confirmed
    int status = 200;    // the send's answer
    base::Duration settle = kSettle;
  };
  // Every page after the click still shows the form, so that only what the
  // case adds decides.
  const std::vector<Case> cases = {
      // The captcha is looked for once the wait is over, on the page that
      // has long loaded by then.
      {"captcha", R"(<div id="turnstile-container-1">check</div>)", "", 1500 * base::Millisecond,
       "apply: submitted but no confirmation detected (a captcha is showing)"},
      {"silent", "<p>Processing your request</p>", "", base::Second,
       "apply: submitted but no confirmation detected"},
      {"error", R"(<p class="form-error">This e-mail is already in use</p>)", ".form-error", 10 * base::Second,
       "apply: form rejected the submission: This e-mail is already in use"},
      // An error that shows for a moment while the page settles does not
      // fail the send: gone a quarter of a second after the page loaded,
      // well inside the settle, with the confirmation after the settle.
      {"flash", R"(<div id="x"><p class="form-error">Saving...</p></div><script>
setTimeout(function () { document.getElementById("x").innerHTML = ""; }, 250);
setTimeout(function () { document.getElementById("x").innerHTML = "<h1>Thank you for applying!</h1>"; }, 4000);
</script>)",
       ".form-error", 10 * base::Second, "", 200, 3 * base::Second},
      // A rejected send loses to a confirmation that shows within the
      // settle, and wins over a later one.
      {"late500", R"(<div id="y"></div><script>
setTimeout(function () { document.getElementById("y").innerHTML = "<h1>Thank you for applying!</h1>"; }, 250);
</script>)",
       "", 10 * base::Second, "", 500, 5 * base::Second},
      {"later500", R"(<div id="y"></div><script>
setTimeout(function () { document.getElementById("y").innerHTML = "<h1>Thank you for applying!</h1>"; }, 2000);
</script>)",
       "", 10 * base::Second,
       "apply: submitted but no confirmation detected: the server rejected the submission (HTTP 500 from " +
           At("/after/later500") + ")",
       500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenewBound();
    site_->Reply("GET", "/f/after-" + c.name, testserver::Reply::HTML(200, base::Sprintf(R"(<!doctype html><html>
<head><title>Apply</title></head><body><form id="application" method="POST" action="/after/%s">
<label for="fn">First name</label><input id="fn" name="first_name">
<label for="em">Email</label><input id="em" name="email" type="email">
<button type="submit">Submit</button></form></body></html>)", c.name)));
    site_->Reply("POST", "/after/" + c.name,
                 testserver::Reply::HTML(c.status, "<!doctype html><html><body><form id=\"application\"><input name=\"n\">"
                                                  "</form>" + c.after + "</body></html>"));
    tweak_ = [c](submitSpec& s) {
      s.Errors = c.errors;
      s.Timeout = c.timeout;
      s.Settle = c.settle;
    };
    const std::string& want = c.want;
    Filled f = Scripted("after-" + c.name, apply::Mode::Submit);
    EXPECT_TRUE(f.Result.Clicked);
    if (want.empty()) {
      EXPECT_TRUE(f.Err) << f.Err.error().Message();
      EXPECT_TRUE(f.Result.Submitted);
    } else {
      ASSERT_FALSE(f.Err);
      EXPECT_EQ(f.Err.error().Message(), want);
      EXPECT_FALSE(f.Result.Submitted);
    }
  }
}

// Reaching the form on plain pages.
using FormReach = testing::BrowserTest;

TEST_F(FormReach, WaitsForARootAndGivesUpAtTheDeadline) {
  cdp::Page p = Page("<!doctype html><p>nothing to apply to</p><button class='x' style='display:none'>Apply</button>");
  base::Time start = base::Now();
  base::Result<std::string> root =
      reachForm(ctx_, p, {"#form"}, {formOpener{.CSS = ".x"}}, 600 * base::Millisecond);
  ASSERT_FALSE(root);
  EXPECT_TRUE(base::Is(root.error(), ErrFormNotFound));
  EXPECT_GE(base::Since(start), 600 * base::Millisecond);
  // A root that shows at once is taken without waiting.
  cdp::Page shown = Page("<!doctype html><form id='form'><input name='a'></form>");
  root = reachForm(ctx_, shown, {"#missing", "#form"}, {}, 5 * base::Second);
  ASSERT_TRUE(root) << root.error().Message();
  EXPECT_EQ(*root, "#form");
}


// Two openers, the first not shown: the second is pressed in the first
// round, and neither twice, although the form then takes a while to show.
TEST_F(FormReach, PressesTheShownOpenerOnce) {
  cdp::Page p = Page(R"(<!doctype html><button class="a" style="display:none">Apply</button>
<a href="#" class="b">Apply now</a><a href="#" class="b">Apply here</a><div id="form" hidden><input name="x"></div>
<script>
document.querySelectorAll(".b").forEach(function (b) {
  b.addEventListener("click", function (e) {
    e.preventDefault();
    window.clicks = (window.clicks || 0) + 1;
    setTimeout(function () { document.getElementById("form").hidden = false; }, 700);
  });
});
</script>)");
  base::Result<std::string> root = reachForm(
      ctx_, p, {"#form"}, {formOpener{.CSS = ".a"}, formOpener{.CSS = ".b", .Text = "here$"}}, 5 * base::Second);
  ASSERT_TRUE(root) << root.error().Message();
  EXPECT_EQ(*root, "#form");
  auto clicks = p.Evaluate(ctx_, "window.clicks || 0");
  ASSERT_TRUE(clicks);
  EXPECT_EQ(clicks->get<int>(), 1);
}

// A recipe writes its opener words in lower case; the page's button starts
// with a capital, and is pressed all the same.
TEST_F(FormReach, AnOpenersTextIgnoresCase) {
  cdp::Page p = Page(R"(<!doctype html><button class="go" type="button">Candidatar-se</button>
<div id="form" hidden><input name="x"></div>
<script>
document.querySelector(".go").addEventListener("click", function () {
  document.getElementById("form").hidden = false;
});
</script>)");
  const formOpener opener{.CSS = "button.go", .Text = "^\\s*(candidatar-se|apply)\\s*$"};
  base::Result<std::string> root = reachForm(ctx_, p, {"#form"}, {opener}, 5 * base::Second);
  ASSERT_TRUE(root) << root.error().Message();
  EXPECT_EQ(*root, "#form");
}

}  // namespace
}  // namespace kestrova::apply
