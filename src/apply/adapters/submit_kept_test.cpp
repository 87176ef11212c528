// Sending a kept review tab from where it stands: a dry run on a fixture
// form of this machine is kept, then sent from the app, in a real headless
// Chromium; and every refusal, each of which sends nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apply/adapters/form_fixture_testing.h"
#include "apply/guard/form_differs.h"
#include "apply/page/errors.h"
#include "apply/run/engine.h"
#include "apply/run/form_run.h"
#include "apply/run/kept_fields.h"
#include "apply/run/wizard.h"
#include "base/format.h"

namespace kestrova::apply {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const char* const kKeptForm = R"(<!doctype html><html><head><title>Apply</title></head><body>
<form id="application" method="POST" action="/submit">
<label for="fn">First name</label><input id="fn" name="first_name" required>
<label for="em">Email</label><input id="em" name="email" type="email" required>
<button type="submit">Submit application</button></form></body></html>)";

class KeptSend : public testing::FormRunTest {
 protected:
  static void SetUpTestSuite() {
    FormRunTest::SetUpTestSuite();
    // Every name reaches the fixture site, so that the kept tab can show
    // the form under a public site's name as well.
    BrowserTest::TearDownTestSuite();
    Launch({{"host-resolver-rules", "MAP * 127.0.0.1"}});
    site_->Reply("GET", "/f/kept", testserver::Reply::HTML(200, kKeptForm));
  }
  void SetUp() override {
    FormRunTest::SetUp();
    engine_->KeepDryRunOpen = true;
    engine_->Embedded = true;
    // A dry run that fills the form and leaves what a stepper leaves: the
    // form it filled and how its send is made and confirmed.
    adapter_->fill = [](const base::Context& ctx, const cdp::Page& tab, const Applicant& a, apply::Mode mode) {
      formSpec form;
      form.Root = "#application";
      auto [filled, st] = fillForm(ctx, tab, nullptr, mode == apply::Mode::Submit, form, a);
      runStatePtr rs = *ctx.Value(runKey);
      submitSpec sub;
      sub.ButtonText = kDefaultSubmitPattern;
      sub.SuccessText = genericConfirmation();
      sub.generic = true;
      sub.root = form.Root;
      rs->submit = sub;
      Filled out;
      out.Result.Fields = std::move(filled.Fields);
      out.Result.Unfilled = std::move(filled.Unfilled);
      out.Err = std::move(st);
      return out;
    };
    dry_ = Scripted("kept", apply::Mode::DryRun);
    ASSERT_TRUE(dry_.Err) << dry_.Err.error().Message();
    ASSERT_TRUE(engine_->KeptFor(kJob).has_value());
  }
  cdp::Page Kept() { return *engine_->KeptFor(kJob); }
  std::string Ref(const std::string& label) {
    const FieldResult* f = Field(dry_.Result, label);
    EXPECT_NE(f, nullptr) << label;
    return f ? f->Ref : "";
  }

  static constexpr const char* kJob = "s-kept";
  Filled dry_;
};

TEST_F(KeptSend, SendsFromThisMachineOnceAndClosesAgain) {
  Result r;
  r.Fields = dry_.Result.Fields;
  base::Status st = engine_->SubmitKept(Watched(), kJob, nullptr, r);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(r.JobID, kJob);
  EXPECT_EQ(r.Mode, "submit");
  EXPECT_EQ(r.URL, At("/f/kept"));
  EXPECT_TRUE(r.Clicked);
  EXPECT_TRUE(r.Submitted);
  EXPECT_THAT(r.Confirmation, HasSubstr("Thank you for applying"));
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));

  // The opening lasted for that send only: the page's own send is failed
  // again, and the kept tab still answers.
  auto late = Kept().Evaluate(ctx_, R"(fetch("/late", {method: "POST", body: "x"}).then(
      function () { return "sent"; }, function () { return "blocked"; }))");
  ASSERT_TRUE(late) << late.error().Message();
  EXPECT_EQ(*late, "blocked");
  EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
  EXPECT_TRUE(engine_->Sendable(ctx_, kJob));
}

TEST_F(KeptSend, RefusalsSendNothing) {
  auto refused = [&](const std::string& job, const base::Error& want, SubmitGate gate = nullptr) {
    Result r;
    base::Status st = engine_->SubmitKept(ctx_, job, std::move(gate), r);
    EXPECT_FALSE(st) << job;
    if (!st) {
      EXPECT_TRUE(base::Is(st.error(), want)) << st.error().Message();
    }
    EXPECT_EQ(r.JobID, job);
    EXPECT_EQ(r.Mode, "submit");
    EXPECT_FALSE(r.Clicked);
    EXPECT_THAT(Sent(), IsEmpty());
    return r;
  };
  refused("other", ErrNoKeptTab);
  // The empty id is no shorthand for the most recent review tab.
  refused("", ErrNoKeptTab);

  const base::Error no = base::Error::New("the user said no");
  refused(kJob, no, [&]() -> base::Status { return base::Fail(no); });

  ASSERT_TRUE(engine_->ClearKeptFor(ctx_, kJob, Ref("Email")));
  Result blank = refused(kJob, ErrRequiredUnfilled);
  ASSERT_EQ(blank.Unfilled.size(), 1u);
  EXPECT_EQ(blank.Unfilled[0].Label, "Email");
  EXPECT_EQ(blank.Unfilled[0].FieldType, "text");
  EXPECT_TRUE(blank.Unfilled[0].Required);

  // The same form under a public site's name is not sent from the app; its
  // blank required fields are not even looked at.
  const std::string elsewhere = base::Sprintf("http://jobs.example.com:%d/f/kept", site_->port());
  ASSERT_TRUE(Kept().Navigate(ctx_, elsewhere));
  Result away = refused(kJob, ErrSiteNotCleared);
  EXPECT_THAT(away.Unfilled, IsEmpty());
  EXPECT_FALSE(engine_->Sendable(ctx_, kJob));

  // A page opened in a guarded tab has no run to send with.
  ASSERT_TRUE(engine_->OpenGuarded(ctx_, At("/f/kept")));
  refused("", ErrTabCannotSend);
}

// The live panel's Send holds the request that leaves against what the
// panel showed, read right before the click: a page that changes a field
// as the button is pressed, however it then sends the form, sends nothing
// and is said to have sent nothing; left alone, the form goes out as shown.
TEST_F(KeptSend, TheRequestIsHeldAgainstWhatThePanelShowed) {
  struct Case {
    std::string name;
    std::string onPress;
    bool held;
  } cases[] = {
      {"rewritten on the press", "document.getElementById('fn').value = 'Mallory';", true},
      {"sent by GET and rewritten on the press",
       "var f = document.getElementById('application'); f.method = 'get';"
       " document.getElementById('fn').value = 'Mallory';",
       true},
      {"as shown", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A held send leaves the browser's error page in the tab: each case
    // sends a dry run of its own.
    if (&c != cases) {
      dry_ = Scripted("kept", apply::Mode::DryRun);
      ASSERT_TRUE(dry_.Err) << dry_.Err.error().Message();
    }
    base::Result<std::vector<SnapshotField>> shown = engine_->KeptSnapshot(ctx_, kJob);
    ASSERT_TRUE(shown) << shown.error().Message();
    ASSERT_TRUE(Kept().Evaluate(ctx_, "document.querySelector('button[type=submit]').addEventListener('pointerdown',"
                                      " function () {" + c.onPress + "}); 1"));
    from_ = testing::lastSeq(*site_);
    Result r;
    base::Status st = engine_->SubmitKept(base::WithValue(ctx_, keptShownKey, *shown), kJob, nullptr, r);
    EXPECT_TRUE(r.Clicked);
    if (!c.held) {
      ASSERT_TRUE(st) << st.error().Message();
      EXPECT_TRUE(r.Submitted);
      EXPECT_THAT(Sent(), ElementsAre("POST /submit"));
      continue;
    }
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), ErrHeldNotSent)) << st.error().Message();
    const FormDiffers* d = base::As<FormDiffers>(st.error());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Differences.size(), 1u);
    EXPECT_EQ(d->Differences[0].Label, "First name");
    EXPECT_EQ(d->Differences[0].Have, "Mallory");
    EXPECT_FALSE(r.Submitted);
    for (const testserver::Request& q : site_->Log()) {
      EXPECT_FALSE(q.seq > from_ && q.path == "/submit") << q.method << " " << q.target;
    }
  }
}

}  // namespace
}  // namespace kestrova::apply
