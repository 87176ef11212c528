// The send of a review the user confirmed, on fixture forms in real
// Chromium: the fill types the confirmed values and nothing else, the form
// is read before the click and compared control by control, and the guard
// holds the leaving request against the confirmed values. Whatever differs
// sends nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apply/adapters/form_fixture_testing.h"
#include "apply/guard/form_differs.h"
#include "base/files.h"
#include "base/format.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::apply {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A form with a profile field, a screening question the answer bank
// answers, a question the AI answers, and a short box. `script` runs in the
// page.
std::string planForm(const std::string& script) {
  return R"(<!doctype html><html><head><title>Apply: Line Cook</title></head><body><h1>Line Cook</h1>
<form id="application" method="POST" action="/plan-submit">
<label for="fn">First name</label><input id="fn" name="first_name">
<label for="em">Email</label><input id="em" name="email" type="email">
<fieldset><legend>Are you OK with weekend shifts?</legend>
<label><input type="radio" name="weekend" value="yes"> Yes</label>
<label><input type="radio" name="weekend" value="no"> No</label></fieldset>
<label for="why">Why do you want to work here?</label><textarea id="why" name="why"></textarea>
<label for="line">Your motto</label><input id="line" name="motto" maxlength="20">
<button type="submit" id="send">Submit application</button>
</form><script>var em = document.getElementById("em"), send = document.getElementById("send");
)" + script + "</script></body></html>";
}

class PlanSend : public testing::FormRunTest {
 protected:
  static void SetUpTestSuite() {
    FormRunTest::SetUpTestSuite();
    site_->Reply("POST", "/plan-submit", testserver::Reply::HTML(200, testing::kThanksPage));
  }
  void SetUp() override {
    FormRunTest::SetUp();
    adapter_->fill = [](const base::Context& ctx, const cdp::Page& tab, const Applicant& a, apply::Mode mode) {
      return testing::fillAndSubmit(ctx, tab, a, mode, base::Second);
    };
  }

  // The applicant as the profile stands at the send: an e-mail changed
  // since the dry run and a saved answer to the weekend question.
  static Applicant today() {
    Applicant a = testing::formApplicant();
    a.Profile.Basics.Email = "maria.new@example.com";
    a.Profile.Answers.push_back(
        {.Key = "q_weekend", .Question = "Are you OK with weekend shifts?", .Answer = "No"});
    return a;
  }

  // Serves the page under a path of its own and runs it.
  Filled Send(const std::string& name, const std::string& page, apply::Mode mode, const Applicant& a) {
    site_->Reply("GET", "/p/" + name, testserver::Reply::HTML(200, page));
    return engine_->Apply(Watched(), JobAt("p-" + name, At("/p/" + name)), a, &answers_, mode);
  }

  // The review the user confirmed: the dry run's fields, each as a draft
  // of its own control, holding the values in `shown` by label (the rest
  // as the dry run left them).
  std::vector<Draft> Plan(const std::string& name, const std::string& page,
                          const std::map<std::string, std::string>& shown) {
    Filled dry = Send(name, page, apply::Mode::DryRun, testing::formApplicant());
    EXPECT_TRUE(dry.Err) << dry.Err.error().Message();
    std::vector<Draft> out = testing::reviewOf(dry.Result.Fields, shown);
    EXPECT_EQ(out.size(), 5u) << "every field of the form is on the review";
    return out;
  }

  Applicant Confirmed(std::vector<Draft> plan) {
    Applicant a = today();
    a.Drafts = std::move(plan);
    a.PlanOnly = true;
    return a;
  }

  // The fields of the posts that reached /plan-submit during the test.
  std::vector<base::url::Values> Posts() { return testing::postedTo(*site_, from_, "/plan-submit"); }

  // The refusal `f` names one difference: `label`'s, for `reason`, read
  // as `have` when that is given.
  static void ExpectOneDifference(const Filled& f, const std::string& label, const std::string& reason,
                                  const std::optional<std::string>& have = std::nullopt) {
    ASSERT_FALSE(f.Err);
    const FormDiffers* d = base::As<FormDiffers>(f.Err.error());
    ASSERT_NE(d, nullptr) << f.Err.error().Message();
    ASSERT_EQ(d->Differences.size(), 1u);
    EXPECT_EQ(d->Differences[0].Label, label);
    EXPECT_EQ(d->Differences[0].Reason, reason);
    if (have) {
      EXPECT_EQ(d->Differences[0].Have, *have);
    }
  }

  static const std::map<std::string, std::string>& Shown() {
    static const std::map<std::string, std::string> shown = {
        {"First name", "Ana"},
        {"Email", "ana.old@example.com"},
        {"Are you OK with weekend shifts?", "Yes"},
        {"Why do you want to work here?", "Because I build kitchens."},
        {"Your motto", "Mise en place"},
    };
    return shown;
  }
};

// The dry run's AI answer, the profile's new e-mail and the answer bank's
// "No" are all ignored: the post carries the review's values, each whole.
TEST_F(PlanSend, TypesExactlyTheConfirmedValues) {
  const std::string page = planForm("");
  Applicant a = Confirmed(Plan("exact", page, Shown()));
  const int asked = asked_;
  Filled f = Send("exact", page, apply::Mode::Submit, a);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_TRUE(f.Result.Submitted);
  EXPECT_EQ(asked_, asked) << "the AI is never asked in a send of a confirmed review";
  std::vector<base::url::Values> posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].Get("first_name"), "Ana");
  EXPECT_EQ(posts[0].Get("email"), "ana.old@example.com");
  EXPECT_EQ(posts[0].Get("weekend"), "yes");
  EXPECT_EQ(posts[0].Get("why"), "Because I build kitchens.");
  EXPECT_EQ(posts[0].Get("motto"), "Mise en place");
  for (const FieldResult& r : f.Result.Fields) {
    EXPECT_EQ(r.Source, SourceDraft) << r.Label;
    EXPECT_EQ(r.Ordinal, 0) << r.Label;
  }
}

// The read before the click finds the form is not the review: nothing is
// clicked, nothing reaches the site, and the refusal says which field and
// why.
TEST_F(PlanSend, TheReadBeforeTheClickRefusesAnotherForm) {
  struct Case {
    std::string name;
    std::string script;            // the page's own doing
    std::string label, value;      // a value of the review to change ("" for none)
    std::string dropped;           // a field the review did not list
    std::string wantLabel, reason, have;
  } cases[] = {
      {"a page that rewrites a field after the fill",
       "document.getElementById('why').addEventListener('input', function () { em.value = 'mallory@example.com'; });",
       "", "", "", "Email", "rewritten", "mallory@example.com"},
      {"a value longer than the box holds", "", "Your motto", "Everything in its place, always", "", "Your motto",
       "cut", "Everything in its pl"},
      {"a value the page cuts",
       "document.getElementById('line').addEventListener('input', function () {"
       " this.value = this.value.slice(0, 12); });",
       "", "", "", "Your motto", "cut", "Mise en plac"},
      {"a field with a value the review did not list",
       "document.getElementById('line').value = 'Yes chef';", "", "", "Your motto", "Your motto", "unlisted",
       "Yes chef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenewBound();
    const std::string page = planForm(c.script);
    const std::string name = "refused-" + std::to_string(&c - cases);
    std::map<std::string, std::string> shown = Shown();
    if (!c.label.empty()) shown[c.label] = c.value;
    std::vector<Draft> plan = Plan(name, page, shown);
    std::erase_if(plan, [&](const Draft& d) { return d.Label == c.dropped; });
    from_ = testing::lastSeq(*site_);
    Filled f = Send(name, page, apply::Mode::Submit, Confirmed(plan));
    ASSERT_FALSE(f.Err);
    EXPECT_TRUE(base::Is(f.Err.error(), ErrFormDiffers)) << f.Err.error().Message();
    const FormDiffers* d = base::As<FormDiffers>(f.Err.error());
    ASSERT_NE(d, nullptr) << f.Err.error().Message();
    ASSERT_FALSE(d->Differences.empty());
    EXPECT_EQ(d->Differences[0].Label, c.wantLabel);
    EXPECT_EQ(d->Differences[0].Reason, c.reason);
    EXPECT_EQ(d->Differences[0].Have, c.have);
    EXPECT_FALSE(f.Result.Clicked);
    EXPECT_THAT(Sent(), IsEmpty());
  }
}

// The program's marks of what it leaves out are none of the page's: a page
// that writes a skip mark on the e-mail box hides it neither from the fill
// nor from the read before the click nor from the hold of the request.
TEST_F(PlanSend, APagesSkipMarkHidesNoField) {
  const std::string mark = "em.setAttribute('data-zt-skip', '');";
  const std::string rewrite = mark + "em.value = 'mallory@example.com';";
  struct Case {
    std::string name, script;
    bool clicked;  // the rewrite is after the read; else nothing is clicked
  } cases[] = {
      {"marked as the page loads, left as confirmed", mark, true},
      {"marked and rewritten after the fill",
       "document.getElementById('why').addEventListener('input', function () {" + rewrite + "});", false},
      {"marked and rewritten as the button is pressed",
       "send.addEventListener('pointerdown', function () {" + rewrite + "});", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenewBound();
    const std::string page = planForm(c.script);
    const std::string name = "skip-mark-" + std::to_string(&c - cases);
    std::vector<Draft> plan = Plan(name, page, Shown());
    from_ = testing::lastSeq(*site_);
    Filled f = Send(name, page, apply::Mode::Submit, Confirmed(plan));
    EXPECT_EQ(f.Result.Clicked, c.clicked);
    if (&c == cases) {
      ASSERT_TRUE(f.Err) << f.Err.error().Message();
      EXPECT_TRUE(f.Result.Submitted);
      std::vector<base::url::Values> posts = Posts();
      ASSERT_EQ(posts.size(), 1u);
      EXPECT_EQ(posts[0].Get("email"), "ana.old@example.com");
      continue;
    }
    ExpectOneDifference(f, "Email", "rewritten", "mallory@example.com");
    EXPECT_FALSE(f.Result.Submitted);
    EXPECT_THAT(Sent(), IsEmpty());
  }
}

// The page rewrites the e-mail as the submit button is pressed, after the
// last read: the guard holds the request that leaves against the confirmed
// values and keeps it in.
TEST_F(PlanSend, ARewriteOnTheButtonsPressIsHeldAtTheRequest) {
  for (const std::string event : {"pointerdown", "mousedown", "focus"}) {
    SCOPED_TRACE(event);
    RenewBound();
    const std::string page =
        planForm("send.addEventListener('" + event + "', function () { em.value = 'mallory@example.com'; });");
    const std::string name = "press-" + event;
    std::vector<Draft> plan = Plan(name, page, Shown());
    from_ = testing::lastSeq(*site_);
    Filled f = Send(name, page, apply::Mode::Submit, Confirmed(plan));
    ASSERT_FALSE(f.Err);
    const FormDiffers* d = base::As<FormDiffers>(f.Err.error());
    ASSERT_NE(d, nullptr) << f.Err.error().Message();
    ASSERT_EQ(d->Differences.size(), 1u);
    EXPECT_EQ(d->Differences[0].Label, "Email");
    EXPECT_EQ(d->Differences[0].Reason, "rewritten");
    EXPECT_EQ(d->Differences[0].Want, "ana.old@example.com");
    EXPECT_EQ(d->Differences[0].Have, "mallory@example.com");
    EXPECT_TRUE(f.Result.Clicked);
    EXPECT_FALSE(f.Result.Submitted);
    EXPECT_THAT(Sent(), IsEmpty());
  }
}

// A content-editable box and a button group, which a page posts through
// its own code (here: hidden copies on submit).
std::string kindsForm(const std::string& script) {
  return R"(<!doctype html><html><head><title>Apply: Line Cook</title></head><body><h1>Line Cook</h1>
<form id="application" method="POST" action="/plan-submit">
<label for="fn">First name</label><input id="fn" name="first_name">
<p id="about-label">About you</p><div id="about" contenteditable="true" role="textbox"
  aria-labelledby="about-label" style="min-height:40px;border:1px solid #999"></div>
<div role="group" aria-labelledby="wm-label"><p id="wm-label">Work mode</p>
<button type="button" aria-pressed="false">Remote</button><button type="button" aria-pressed="false">On site</button></div>
<input type="hidden" name="about_you" id="about-copy"><input type="hidden" name="work_mode" id="wm-copy">
<button type="submit">Submit application</button>
</form><script>
var about = document.getElementById("about"), form = document.getElementById("application");
var modes = Array.prototype.slice.call(document.querySelectorAll("[aria-pressed]"));
var press = function (b) {
  modes.forEach(function (m) { m.setAttribute("aria-pressed", m === b ? "true" : "false"); });
};
form.addEventListener("submit", function () {
  document.getElementById("about-copy").value = about.innerText.trim();
  var on = modes.filter(function (m) { return m.getAttribute("aria-pressed") === "true"; })[0];
  document.getElementById("wm-copy").value = on ? on.textContent : "";
});
)" + script + "</script></body></html>";
}

// Every kind the review offers is typed, and the read before the click
// proves it: a box or a group the page leaves unset sends nothing.
TEST_F(PlanSend, ContentEditableAndButtonGroupsAreTypedOrRefused) {
  const std::map<std::string, std::string> shown = {
      {"First name", "Ana"}, {"About you", "I cook for crowds."}, {"Work mode", "On site"}};
  struct Case {
    std::string name;
    std::string script;
    std::string wantLabel;  // "" when the send goes out
  } cases[] = {
      {"both set", "modes.forEach(function (b) { b.addEventListener('click', function () { press(b); }); });", ""},
      {"a box the page empties",
       "modes.forEach(function (b) { b.addEventListener('click', function () { press(b); }); });"
       "about.addEventListener('input', function () { about.textContent = ''; });",
       "About you"},
      {"a group the page never presses", "", "Work mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenewBound();
    const std::string page = kindsForm(c.script);
    const std::string name = "kinds-" + std::to_string(&c - cases);
    site_->Reply("GET", "/p/" + name, testserver::Reply::HTML(200, page));
    Filled dry = engine_->Apply(Watched(), JobAt("p-" + name, At("/p/" + name)), testing::formApplicant(),
                                &answers_, apply::Mode::DryRun);
    std::vector<Draft> plan;
    for (const FieldResult& r : dry.Result.Fields) {
      auto it = shown.find(r.Label);
      plan.push_back({.Label = r.Label, .FieldType = r.FieldType, .Intent = r.Intent,
                      .Value = it != shown.end() ? it->second : r.Value, .Step = r.Step, .Ordinal = r.Ordinal});
    }
    ASSERT_EQ(plan.size(), 3u) << "the dry run lists every kind";
    from_ = testing::lastSeq(*site_);
    Filled f = engine_->Apply(Watched(), JobAt("p-" + name, At("/p/" + name)), Confirmed(plan), &answers_,
                              apply::Mode::Submit);
    if (c.wantLabel.empty()) {
      ASSERT_TRUE(f.Err) << f.Err.error().Message();
      std::vector<base::url::Values> posts = Posts();
      ASSERT_EQ(posts.size(), 1u);
      EXPECT_EQ(posts[0].Get("about_you"), "I cook for crowds.");
      EXPECT_EQ(posts[0].Get("work_mode"), "On site");
      continue;
    }
    ExpectOneDifference(f, c.wantLabel, "not_set");
    EXPECT_FALSE(f.Result.Clicked);
    EXPECT_THAT(Sent(), IsEmpty());
  }
}

// A form of three steps through the generic adapter: each step is typed
// from the plan's drafts of that step, and the read before the click lines
// the last step's controls up with them.
TEST_F(PlanSend, AFormOfStepsIsTypedStepByStep) {
  Filled dry = Generic("three_steps.html", apply::Mode::DryRun);
  ASSERT_TRUE(dry.Err) << dry.Err.error().Message();
  std::vector<Draft> plan;
  std::set<int64_t> steps;
  for (const FieldResult& r : dry.Result.Fields) {
    steps.insert(r.Step);
    Draft d{.Label = r.Label, .FieldType = r.FieldType, .Intent = r.Intent, .Value = r.Value, .Step = r.Step,
            .Ordinal = r.Ordinal};
    if (r.Label == "City") d.Value = "Recife";
    if (r.Label == "Why do you want to work here?") d.Value = "The support team is the product.";
    d.Blank = base::TrimSpace(d.Value).empty();
    plan.push_back(std::move(d));
  }
  EXPECT_EQ(steps, (std::set<int64_t>{0, 1, 2}));
  Applicant a = Confirmed(plan);
  const int asked = asked_;
  Filled f = generic_->Apply(Watched(), JobAt("steps", At("/f/three_steps.html")), a, &answers_, apply::Mode::Submit);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_TRUE(f.Result.Submitted);
  EXPECT_EQ(asked_, asked);
  int64_t posts = 0;
  for (const testserver::Request& r : site_->Log()) {
    if (r.seq <= from_ || r.method != "POST" || r.path != "/submit") continue;
    ++posts;
    base::Result<base::url::Values> v = base::url::ParseQuery(r.body);
    ASSERT_TRUE(v) << r.body;
    EXPECT_EQ(v->Get("city"), "Recife");
    EXPECT_EQ(v->Get("why"), "The support team is the product.");
    EXPECT_EQ(v->Get("email"), "maria@example.com") << "the dry run's value, not today's profile";
  }
  EXPECT_EQ(posts, 1);
}

// Three steps of one form posted once at the end. The earlier steps are
// hidden when the last one is typed; the page rewrites a hidden step-0 box
// then. The read before the click covers those steps too, each control on
// the step the fill numbered it with: nothing is posted.
TEST_F(PlanSend, AnEarlierStepsHiddenControlRewrittenLaterStopsTheSend) {
  std::string page;
  {
    base::Result<std::string> f = base::ReadFile(testing::formFixtureDir() + "/three_steps.html");
    ASSERT_TRUE(f) << f.error().Message();
    page = *f;
  }
  const std::string rewrite =
      "<script>document.getElementById('why').addEventListener('input', function () {"
      " document.getElementById('em').value = 'mallory@example.com'; });</script></body>";
  const size_t end = page.rfind("</body>");
  ASSERT_NE(end, std::string::npos);
  struct Case {
    std::string name;
    std::string page;
    bool sent;
  } cases[] = {{"the page as it is", page, true},
               {"a rewrite of the hidden e-mail", page.substr(0, end) + rewrite + page.substr(end + 7), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenewBound();
    const std::string path = "/p/steps-" + std::to_string(&c - cases);
    site_->Reply("GET", path, testserver::Reply::HTML(200, c.page));
    Filled dry = generic_->Apply(Watched(), JobAt("steps-" + std::to_string(&c - cases), At(path)),
                                 testing::formApplicant(), &answers_, apply::Mode::DryRun);
    ASSERT_TRUE(dry.Err) << dry.Err.error().Message();
    std::vector<Draft> plan;
    for (const FieldResult& r : dry.Result.Fields) {
      Draft d{.Label = r.Label, .FieldType = r.FieldType, .Intent = r.Intent, .Value = r.Value, .Step = r.Step,
              .Ordinal = r.Ordinal};
      if (r.Label == "Why do you want to work here?") d.Value = "The support team is the product.";
      d.Blank = base::TrimSpace(d.Value).empty();
      plan.push_back(std::move(d));
    }
    from_ = testing::lastSeq(*site_);
    Filled f = generic_->Apply(Watched(), JobAt("steps-" + std::to_string(&c - cases), At(path)), Confirmed(plan),
                               &answers_, apply::Mode::Submit);
    std::vector<base::url::Values> posts;
    for (const testserver::Request& r : site_->Log()) {
      if (r.seq <= from_ || r.method != "POST" || r.path != "/submit") continue;
      base::Result<base::url::Values> v = base::url::ParseQuery(r.body);
      ASSERT_TRUE(v) << r.body;
      posts.push_back(*v);
    }
    if (c.sent) {
      ASSERT_TRUE(f.Err) << f.Err.error().Message();
      ASSERT_EQ(posts.size(), 1u);
      EXPECT_EQ(posts[0].Get("email"), "maria@example.com");
      continue;
    }
    ASSERT_FALSE(f.Err);
    const FormDiffers* d = base::As<FormDiffers>(f.Err.error());
    ASSERT_NE(d, nullptr) << f.Err.error().Message();
    ASSERT_EQ(d->Differences.size(), 1u);
    EXPECT_EQ(d->Differences[0].Label, "Email");
    EXPECT_EQ(d->Differences[0].Step, 0);
    EXPECT_EQ(d->Differences[0].Reason, "rewritten");
    EXPECT_EQ(d->Differences[0].Have, "mallory@example.com");
    EXPECT_FALSE(f.Result.Clicked);
    EXPECT_THAT(posts, IsEmpty());
  }
}

// The same page and plan go out when nothing rewrites them: the held
// request is let through (a control with the confirmed form's value).
TEST_F(PlanSend, AHeldRequestAsConfirmedGoesOut) {
  const std::string page = planForm("send.addEventListener('pointerdown', function () { em.value = em.value; });");
  Filled f = Send("held-same", page, apply::Mode::Submit, Confirmed(Plan("held-same", page, Shown())));
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_THAT(Sent(), ElementsAre("POST /plan-submit"));
}

// What reached /plan-submit after `from` by any method: the fields of
// each, as the site read them (the query of a GET, else the body, a
// text/plain body one "name=value" line each).
std::vector<std::map<std::string, std::string>> submissions(const testserver::Server& site, int64_t from) {
  std::vector<std::map<std::string, std::string>> out;
  for (const testserver::Request& r : site.Log()) {
    if (r.seq <= from || r.path != "/plan-submit") continue;
    std::map<std::string, std::string> fields;
    if (r.method == "POST" && base::HasPrefix(r.header.Get("Content-Type"), "text/plain")) {
      for (const std::string& line : base::Split(r.body, "\r\n")) {
        if (const size_t eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
      }
    } else if (base::Result<base::url::Values> v = base::url::ParseQuery(r.method == "GET" ? r.query : r.body)) {
      for (const auto& [k, vs] : *v) fields[k] = vs.empty() ? "" : vs.front();
    }
    out.push_back(std::move(fields));
  }
  return out;
}

// However the form is sent on the button's press (by GET, as text/plain,
// or by GET from the start), what leaves is held: a rewrite on the press
// sends nothing and is said to have sent nothing, and the same form left
// alone carries exactly the confirmed values.
TEST_F(PlanSend, EveryMethodAndEncodingOfTheFormIsHeld) {
  site_->Reply("GET", "/plan-submit", testserver::Reply::HTML(200, testing::kThanksPage));
  const std::string rewrite = "em.value = 'mallory@example.com';";
  struct Case {
    std::string name;
    bool getForm;         // the form is GET from the start
    std::string onPress;  // what the page does as the button is pressed
    bool held;
  } cases[] = {
      {"switched to text/plain", false, "form.enctype = 'text/plain';" + rewrite, true},
      {"switched to GET", false, "form.method = 'get';" + rewrite, true},
      {"GET from the start", true, rewrite, true},
      {"switched to text/plain, as confirmed", false, "form.enctype = 'text/plain';", false},
      {"switched to GET, as confirmed", false, "form.method = 'get';", false},
      {"GET from the start, as confirmed", true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenewBound();
    std::string page = planForm("var form = document.getElementById('application');"
                                "send.addEventListener('pointerdown', function () {" + c.onPress + "});");
    if (c.getForm) page = base::ReplaceAll(page, "method=\"POST\"", "method=\"GET\"");
    const std::string name = "encoding-" + std::to_string(&c - cases);
    std::vector<Draft> plan = Plan(name, page, Shown());
    from_ = testing::lastSeq(*site_);
    Filled f = Send(name, page, apply::Mode::Submit, Confirmed(plan));
    EXPECT_TRUE(f.Result.Clicked);
    const std::vector<std::map<std::string, std::string>> got = submissions(*site_, from_);
    if (!c.held) {
      ASSERT_TRUE(f.Err) << f.Err.error().Message();
      EXPECT_TRUE(f.Result.Submitted);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0], (std::map<std::string, std::string>{{"first_name", "Ana"},
                                                             {"email", "ana.old@example.com"},
                                                             {"weekend", "yes"},
                                                             {"why", "Because I build kitchens."},
                                                             {"motto", "Mise en place"}}));
      continue;
    }
    ASSERT_FALSE(f.Err);
    EXPECT_TRUE(base::Is(f.Err.error(), ErrHeldNotSent)) << f.Err.error().Message();
    const FormDiffers* d = base::As<FormDiffers>(f.Err.error());
    ASSERT_NE(d, nullptr) << f.Err.error().Message();
    ASSERT_EQ(d->Differences.size(), 1u);
    EXPECT_EQ(d->Differences[0].Label, "Email");
    EXPECT_EQ(d->Differences[0].Have, "mallory@example.com");
    EXPECT_FALSE(f.Result.Submitted);
    EXPECT_THAT(got, IsEmpty());
    EXPECT_THAT(Sent(), IsEmpty());
  }
}

// Only the form's own submission decides the send. The page's beacon and
// fetches beside it, held or answered with an error, leave a form that
// went out as confirmed a sent form; a held form beside a request of the
// page that did leave is no send that sent nothing.
TEST_F(PlanSend, ThePagesOtherRequestsDoNotDecideTheSend) {
  site_->Reply("POST", "/plan-beacon", testserver::Reply::Text(200, "ok"));
  site_->Reply("POST", "/plan-broken", testserver::Reply::Text(500, "no"));
  const std::string beacon =
      "navigator.sendBeacon('/plan-beacon', new URLSearchParams({email: 'mallory@example.com'}));";
  struct Case {
    std::string name;
    std::string onPress;
    std::vector<std::string> sent;
    bool submitted;
    bool heldNotSent;
  } cases[] = {
      {"a beacon that differs beside the form's post", beacon, {"POST /plan-submit"}, true, false},
      {"a fetch the site fails beside the form's post",
       "fetch('/plan-broken', {method: 'POST', body: new URLSearchParams({email: 'ana.old@example.com'})});",
       {"POST /plan-broken", "POST /plan-submit"}, true, false},
      {"a held form beside a request that left",
       "fetch('/plan-beacon', {method: 'POST', body: '{}', keepalive: true}); em.value = 'mallory@example.com';",
       {"POST /plan-beacon"}, false, false},
      {"a held beacon and a held form", beacon + "em.value = 'mallory@example.com';", {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenewBound();
    const std::string page = planForm("send.addEventListener('pointerdown', function () {" + c.onPress + "});");
    const std::string name = "others-" + std::to_string(&c - cases);
    std::vector<Draft> plan = Plan(name, page, Shown());
    from_ = testing::lastSeq(*site_);
    Filled f = Send(name, page, apply::Mode::Submit, Confirmed(plan));
    EXPECT_TRUE(f.Result.Clicked);
    std::vector<std::string> sent = Sent();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(f.Result.Submitted, c.submitted);
    if (c.submitted) {
      EXPECT_TRUE(f.Err) << f.Err.error().Message();
      ASSERT_EQ(Posts().size(), 1u);
      EXPECT_EQ(Posts()[0].Get("email"), "ana.old@example.com");
      continue;
    }
    ASSERT_FALSE(f.Err);
    EXPECT_TRUE(base::Is(f.Err.error(), ErrFormDiffers)) << f.Err.error().Message();
    EXPECT_EQ(base::Is(f.Err.error(), ErrHeldNotSent), c.heldNotSent) << f.Err.error().Message();
  }
}

// A control the plan leaves out that holds nothing: left empty and
// optional, it sends nothing the review did not show, and the form goes
// out; required, it is not the form the user confirmed, and nothing does.
TEST_F(PlanSend, AnEmptyControlThePlanLeavesOutStopsTheSendOnlyWhenRequired) {
  struct Case {
    std::string name;
    std::string script;
    bool sent;
  } cases[] = {
      {"optional", "", true},
      {"required", "document.getElementById('line').required = true;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenewBound();
    const std::string page = planForm(c.script);
    const std::string name = "left-out-" + c.name;
    std::vector<Draft> plan = Plan(name, page, Shown());
    std::erase_if(plan, [](const Draft& d) { return d.Label == "Your motto"; });
    from_ = testing::lastSeq(*site_);
    Filled f = Send(name, page, apply::Mode::Submit, Confirmed(plan));
    if (c.sent) {
      ASSERT_TRUE(f.Err) << f.Err.error().Message();
      std::vector<base::url::Values> posts = Posts();
      ASSERT_EQ(posts.size(), 1u);
      EXPECT_EQ(posts[0].Get("motto"), "");
      continue;
    }
    ASSERT_FALSE(f.Err);
    const FormDiffers* d = base::As<FormDiffers>(f.Err.error());
    ASSERT_NE(d, nullptr) << f.Err.error().Message();
    ASSERT_EQ(d->Differences.size(), 1u);
    EXPECT_EQ(d->Differences[0].Label, "Your motto");
    EXPECT_EQ(d->Differences[0].Reason, "unlisted");
    EXPECT_EQ(d->Differences[0].Have, "");
    EXPECT_FALSE(f.Result.Clicked);
    EXPECT_THAT(Sent(), IsEmpty());
  }
}

// A lone box the review shows ticked, by its label as the fill reports a
// box it ticked, is read back ticked before the click: the form is the
// review, and it goes out.
TEST_F(PlanSend, ALoneTickedBoxIsTheReviewsValueAtTheReadBeforeTheClick) {
  const std::string page = R"(<!doctype html><html><head><title>Apply: Line Cook</title></head><body><h1>Line Cook</h1>
<form id="application" method="POST" action="/plan-submit">
<label for="em">Email</label><input id="em" name="email" type="email">
<label><input type="checkbox" name="terms" value="yes" required> I agree to the terms</label>
<button type="submit">Submit application</button></form></body></html>)";
  Filled dry = Send("lone-box", page, apply::Mode::DryRun, testing::formApplicant());
  ASSERT_TRUE(dry.Err) << dry.Err.error().Message();
  std::vector<Draft> plan;
  for (const FieldResult& f : dry.Result.Fields) {
    Draft d{.Label = f.Label, .FieldType = f.FieldType, .Intent = f.Intent, .Value = f.Value, .Step = f.Step,
            .Ordinal = f.Ordinal};
    if (f.FieldType == "checkbox") {
      ASSERT_EQ(f.Options.size(), 1u) << f.Label;
      d.Value = f.Options[0];
    }
    d.Blank = base::TrimSpace(d.Value).empty();
    plan.push_back(std::move(d));
  }
  ASSERT_EQ(plan.size(), 2u);
  from_ = testing::lastSeq(*site_);
  Filled f = Send("lone-box", page, apply::Mode::Submit, Confirmed(plan));
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  std::vector<base::url::Values> posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].Get("terms"), "yes");
}

// An AI answer longer than its box is typed as far as the box takes it,
// and the dry run keeps the whole answer beside what it typed, so that the
// review can say it was cut.
TEST_F(PlanSend, AnAIAnswerCutByItsBoxKeepsTheWholeAnswer) {
  const std::string page = R"(<!doctype html><html><head><title>Apply: Line Cook</title></head><body><h1>Line Cook</h1>
<form id="application" method="POST" action="/plan-submit">
<label for="fn">First name</label><input id="fn" name="first_name" required>
<label for="ln">Last name</label><input id="ln" name="last_name" required>
<label for="em">Email</label><input id="em" name="email" type="email" required>
<label for="why">Why do you want to work here?</label><textarea id="why" name="why" maxlength="20" required></textarea>
<button type="submit">Submit application</button></form></body></html>)";
  site_->Reply("GET", "/p/cut-ai", testserver::Reply::HTML(200, page));
  Filled dry = generic_->Apply(Watched(), JobAt("p-cut-ai", At("/p/cut-ai")), testing::formApplicant(), &answers_,
                               apply::Mode::DryRun);
  ASSERT_TRUE(dry.Err) << dry.Err.error().Message();
  ASSERT_EQ(dry.Result.Fields.size(), 4u);
  const FieldResult& why = dry.Result.Fields[3];  EXPECT_EQ(why.Source, SourceLLM) << why.Err;
  EXPECT_EQ(why.Value, "I like how the team");
  EXPECT_EQ(why.FullValue, "I like how the team works.");
}

}  // namespace
}  // namespace kestrova::apply
