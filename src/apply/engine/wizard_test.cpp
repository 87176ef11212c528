// The step wizard: its wording patterns and error marking on their own, and
// whole walks over multi-step fixture forms in a real headless Chromium on
// loopback, with and without the send guard.
#include "apply/engine/wizard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apply/engine/engine.h"
#include "apply/engine/errors.h"
#include "apply/engine/field_page.h"
#include "apply/engine/guard.h"
#include "apply/engine/guard_script.h"
#include "apply/engine/site_testing.h"
#include "base/regex.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

// Empty patterns vanish without leaving a stray "|", which would let the joined pattern match any
// text.
TEST(WizardWords, AnyOfJoinsTheGivenPatterns) {
  EXPECT_EQ(anyOf({}), "");
  EXPECT_EQ(anyOf({"", ""}), "");
  EXPECT_EQ(anyOf({"^Send$", ""}), "(?:^Send$)");
  EXPECT_EQ(anyOf({"a|b", "", "c"}), "(?:a|b)|(?:c)");
  // Each part keeps its own anchors and alternatives.
  base::Regex re = base::Regex::MustCompile("(?i)" + anyOf({"^go$", kDefaultSubmitPattern}));
  // "Go" matches only through the added "(?i)". "go on" fails because the "$" of "^go$" still
  // binds inside its own group.
  EXPECT_TRUE(re.Match("Go"));
  EXPECT_TRUE(re.Match("Enviar candidatura"));
  EXPECT_FALSE(re.Match("go on"));
}

// Each text may match at most one of the three patterns, since a control taken for the wrong kind
// would be clicked at the wrong time. The last two rows begin with a known word but go on with
// others, so the end anchor turns them down for all three.
TEST(WizardWords, DefaultPatternsTellNextReviewAndSubmitApart) {
  const base::Regex next = base::Regex::MustCompile("(?i)" + kDefaultNextPattern);
  const base::Regex review = base::Regex::MustCompile("(?i)" + kDefaultReviewPattern);
  const base::Regex submit = base::Regex::MustCompile("(?i)" + kDefaultSubmitPattern);
  const base::Regex avoid = base::Regex::MustCompile("(?i)" + kAvoidWords);
  struct Case {
    const char* text;
    bool next, review, submit;
  } cases[] = {
      {"Next", true, false, false},
      {"  Save & Continue →", true, false, false},
      {"Próxima etapa", true, false, false},
      {"Continuar minha candidatura", true, false, false},
      {"Review your application", false, true, false},
      {"Revisão", false, true, false},
      {"Submit application", false, false, true},
      {"Enviar minha inscrição", false, false, true},
      {"Candidatar-se", false, false, true},
      {"Next question about salary", false, false, false},
      {"Apply with LinkedIn", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next.Match(c.text), c.next) << c.text;
    EXPECT_EQ(review.Match(c.text), c.review) << c.text;
    EXPECT_EQ(submit.Match(c.text), c.submit) << c.text;
  }
  // The avoid words are searched for anywhere in the text, so a longer sentence around them still
  // matches.
  EXPECT_TRUE(avoid.Match("Sign in with Google"));
  EXPECT_TRUE(avoid.Match("Entrar"));
  EXPECT_FALSE(avoid.Match("Send"));
}

// Starts with one filled result at index 0, registered under element id "7". An error for "7"
// should therefore land on that result, and an error for another id should append a new one.
class MarkInvalid : public ::testing::Test {
 protected:
  void SetUp() override {
    f.out.push_back(FieldResult{.Label = "First name", .FieldType = "text", .Value = "Maria", .Source = "profile"});
    f.byEl["7"] = 0;
  }
  // The language is shared state that outlives a test, so the Portuguese case must not leave it
  // set for the tests after it.
  void TearDown() override { i18n::Set("en"); }
  filler f;
};

// Covers the three ways a field error can go: id "7" is known and flagged in place, "9" is unknown
// and gets its cleaned label, and "10" has a label that cleans to nothing and is named after the
// step.
TEST_F(MarkInvalid, FilledControlsAreFlaggedAndOthersAdded) {
  const fieldError errs[] = {{.ID = "7", .Label = "First name", .Message = "Use your legal name"},
                             {.ID = "9", .Label = "Referral code *", .Message = "Code is not valid"},
                             {.ID = "10", .Label = " * ", .Message = "Required"}};
  const std::string general[] = {"Fix the errors below"};
  markInvalid(f, errs, general, 2);
  ASSERT_EQ(f.out.size(), 3u);
  EXPECT_EQ(f.out[0].Value, "Maria");
  EXPECT_TRUE(f.out[0].Required);
  EXPECT_TRUE(f.out[0].NeedsReview);
  EXPECT_EQ(f.out[0].Err, "the form says: Use your legal name");
  EXPECT_EQ(f.out[1].Label, "Referral code");
  EXPECT_EQ(f.out[1].Err, "the form says: Code is not valid");
  EXPECT_EQ(f.out[2].Label, "Step 2 field");
  // Starts at 1 because result 0 was there before and keeps its own source and value.
  for (size_t i = 1; i < f.out.size(); ++i) {
    EXPECT_EQ(f.out[i].Source, "skipped");
    EXPECT_EQ(f.out[i].FieldType, "text");
    EXPECT_TRUE(f.out[i].Required && f.out[i].NeedsReview);
    EXPECT_EQ(f.out[i].Value, "");
  }
  // The general message is left out when fields carry the errors; the new
  // results count as unfilled and belong to the step.
  filledFields r = f.result();
  // Two of three: the flagged first result still has its value, so it does not count as unfilled.
  // Step 2 is stored as 1.
  EXPECT_EQ(r.Unfilled.size(), 2u);
  EXPECT_EQ(r.Fields[1].Step, 1);
}

// Without field errors the two general messages become one result, joined by "; ", with both its
// label and its prefix in the current language. The result that was already there stays as it was.
TEST_F(MarkInvalid, GeneralMessagesOnlyAndPortuguese) {
  i18n::Set("pt-BR");
  const std::string general[] = {"Algo deu errado", "Tente de novo"};
  markInvalid(f, {}, general, 2);
  ASSERT_EQ(f.out.size(), 2u);
  EXPECT_EQ(f.out[1].Label, "Etapa 2");
  EXPECT_EQ(f.out[1].Err, "o formulário diz: Algo deu errado; Tente de novo");
  EXPECT_TRUE(f.out[1].Required);
  EXPECT_EQ(f.out[0].Err, "");
}

// With both lists empty no placeholder result may be added, so a caller can pass on whatever it
// read without checking first.
TEST_F(MarkInvalid, NothingToMark) {
  markInvalid(f, {}, {}, 1);
  EXPECT_EQ(f.out.size(), 1u);
  EXPECT_FALSE(f.out[0].NeedsReview);
}

// Only a name and an email. The tests rely on this: "First name" can be filled as "Maria", while a
// question such as a favourite colour has no answer here.
Applicant applicant() {
  Applicant a;
  a.Profile.Basics.Name = "Maria da Silva";
  a.Profile.Basics.Email = "maria@example.com";
  return a;
}

// Multi-step fixture forms on "site.test", each step drawn in the page.
class WizardWalk : public testing::SiteTest {
 protected:
  // The guards were started on browser_, so each is stopped before the base class takes its own
  // parts down.
  void TearDown() override {
    for (const std::shared_ptr<netGuard>& g : guards_) g->stop();
    SiteTest::TearDown();
  }
  // A filler with pauses of one or two milliseconds, so that whole walks stay quick. newFieldPage
  // takes the pace as arguments, so the field page is made anew after KeyMin and KeyMax are
  // lowered.
  filler quick(const cdp::Page& p, const std::string& root = "") {
    formSpec form;
    form.Root = root;
    filler f = newFiller(ctx_, p, nullptr, false, form, applicant());
    f.KeyMin = base::Millisecond;
    f.KeyMax = 2 * base::Millisecond;
    f.FieldMin = base::Millisecond;
    f.FieldMax = 2 * base::Millisecond;
    f.pageOps = newFieldPage(p, nullptr, f.KeyMin, f.KeyMax);
    f.settleFor = base::Second;
    return f;
  }
  // A run context holding a run state (with the guard, when given) and
  // collecting progress and breakage reports.
  base::Context runContext(std::shared_ptr<netGuard> guard = nullptr) {
    // The state travels in the context under runKey; the fixture keeps its own pointer so a test
    // can read the step after the walk.
    state_ = std::make_shared<runState>();
    state_->guard = std::move(guard);
    state_->adapter = "generic";
    base::Context c = base::WithValue(ctx_, runKey, state_);
    // Both reporters capture the fixture, so the context must not be used after the test has
    // ended. Each progress report is kept as "stage: detail", the form the tests compare with.
    c = WithProgress(c, [this](const std::string& stage, const std::string& detail) {
      progress_.push_back(stage + ": " + detail);
    });
    return WithBreakageReporter(c, [this](const Breakage& b) { broken_.push_back(b); });
  }
  // A tab under the send guard, as the engine opens one, showing `html`.
  cdp::Page Guarded(const std::string& path, const std::string& html, std::shared_ptr<netGuard>& guard) {
    // Order matters here: the reply, the script and the guard are all in place before the
    // navigation. A script added for new documents does not run in one already loaded, so
    // navigating first would show the page without it.
    site_->Reply("GET", path, testserver::Reply::HTML(200, html));
    cdp::Page tab = Tab();
    const std::string script = guardScript("", newToken(), true, "en");
    EXPECT_TRUE(tab.AddScriptOnNewDocument(ctx_, script));
    auto g = netGuard::startGuard(*browser_, tab, script, {}, false);
    EXPECT_TRUE(g) << g.error().Message();
    // On failure the caller's guard pointer stays null, which is why the tests assert on it before
    // they go on.
    if (!g) return tab;
    guard = *g;
    guards_.push_back(guard);
    EXPECT_TRUE(tab.Navigate(ctx_, At("site.test", path)));
    return tab;
  }
  // Reads the id the engine left on an element, or "" if it left none. The element argument is a
  // script expression; a plain id such as "send" works because browsers expose elements with an id
  // as globals.
  std::string idOf(const cdp::Page& p, const std::string& element) {
    auto v = p.Evaluate(ctx_, element + ".getAttribute('data-zt-id') || ''");
    EXPECT_TRUE(v) << v.error().Message();
    return v && v->is_string() ? v->get<std::string>() : "";
  }

  // Filled by runContext and its reporters, and read by the tests once the walk is over.
  runStatePtr state_;
  std::vector<std::string> progress_;
  std::vector<Breakage> broken_;
  std::vector<std::shared_ptr<netGuard>> guards_;
};

// Three steps, each shown in turn; the last carries the submit control.
const char* const kThreeSteps = R"(<form id="app" onsubmit="return false">
  <section id="s1"><h2>Your details</h2><label>First name <input name="first" required></label>
    <button type="button" id="n1">Next</button></section>
  <section id="s2" hidden><h2>Contact</h2><label>Email <input name="email" type="email" required></label>
    <button type="button" id="n2">Continue</button></section>
  <section id="s3" hidden><h2>Last words</h2><label>Last name <input name="last"></label>
    <button type="submit" id="send">Submit application</button></section>
</form>
<script>
  n1.onclick = () => { s1.hidden = true; s2.hidden = false; };
  n2.onclick = () => { s2.hidden = true; s3.hidden = false; };
</script>)";

// The walk has to click "Next" and "Continue" by itself and stop at the submit control without
// pressing it, leaving that control's id as the fallback.
TEST_F(WizardWalk, NextClicksMoveOnToTheFinalStep) {
  cdp::Page p = Served("/three", kThreeSteps);
  filler f = quick(p);
  stepper s(p, f, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  base::Context c = runContext();
  base::Status st = s.run(c);
  ASSERT_TRUE(st) << st.error().Message();
  // The stepper counts from 1, so the third section is 3, while the results below store steps from
  // 0 and put its field on 2.
  EXPECT_EQ(s.step, 3);
  EXPECT_EQ(state_->step, 3);
  EXPECT_TRUE(s.final);
  EXPECT_EQ(s.fallback, idOf(p, "send"));
  EXPECT_EQ(s.fallbackHow, "generic finder");
  filledFields r = f.result();
  ASSERT_EQ(r.Fields.size(), 3u);
  EXPECT_EQ(r.Fields[0].Value, "Maria");
  EXPECT_EQ(r.Fields[0].Step, 0);
  EXPECT_EQ(r.Fields[1].Value, "maria@example.com");
  EXPECT_EQ(r.Fields[1].Step, 1);
  EXPECT_EQ(r.Fields[2].Step, 2);
  // A report names the step being entered and the label of the button that led there. Two clicks
  // give two reports, and the first step gives none.
  EXPECT_EQ(progress_, (std::vector<std::string>{"filling: step 2: Next", "filling: step 3: Continue"}));
  EXPECT_TRUE(broken_.empty());
}

// With MaxSteps at 2 the walk clicks "Next" once and stops on the second section, although
// "Continue" is there to be clicked. Reaching the limit is not an error.
TEST_F(WizardWalk, StepLimitEndsTheWalkBeforeTheLastStep) {
  cdp::Page p = Served("/three-limited", kThreeSteps);
  filler f = quick(p);
  stepper s(p, f, wizardSpec{.MaxSteps = 2}, submitSpec{}, std::vector<std::string>{"#app"});
  base::Status st = s.run(runContext());
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(s.step, 2);
  EXPECT_FALSE(s.final);  // the second step has no submit control
  EXPECT_EQ(s.fallback, "");
}

// Without a wizard spec the form counts as one page, so the "Next" button is not followed. The
// page is then final even though no submit control was found, which leaves the fallback empty.
TEST_F(WizardWalk, SinglePageWithoutSubmitIsFinalWithoutFallback) {
  cdp::Page p = Served("/single", R"(<form id="app"><label>First name <input name="first"></label>
    <button type="button">Next</button></form>)");
  filler f = quick(p);
  stepper s(p, f, std::nullopt, submitSpec{}, std::vector<std::string>{"#app"});
  base::Status st = s.run(runContext());
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_TRUE(s.final);
  EXPECT_EQ(s.fallback, "");
  EXPECT_TRUE(progress_.empty());  // a single page is never stepped
}

// The applicant has no answer for the required field, so the walk must end before it touches
// "Next". The button would set the document title, which gives the test a trace of a click. Ending
// here is no error: the field is reported as unfilled and the step is not final.
TEST_F(WizardWalk, RequiredBlankFieldEndsTheWalkBeforeNext) {
  cdp::Page p = Served("/blank", R"(<form id="app"><h2>About you</h2>
    <label>Favourite colour <input name="colour" required></label>
    <button type="button" id="n1" onclick="document.title='clicked'">Next</button></form>)");
  filler f = quick(p);
  stepper s(p, f, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  base::Status st = s.run(runContext());
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_FALSE(s.final);
  EXPECT_EQ(f.result().Unfilled.size(), 1u);
  auto title = p.Evaluate(ctx_, "document.title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->get<std::string>(), "");  // next was never clicked
}

// The click leaves the form on the same step and only brings up its errors, so the walk ends and
// hands them to the results. One message is tied to its input by aria-describedby, the other
// merely sits next to its input in the same box. The second input carries data-zt-skip and comes
// back as a skipped result that holds the form's message.
TEST_F(WizardWalk, NextThatChangesNothingPutsTheFormsErrorsOnTheFields) {
  cdp::Page p = Served("/invalid", R"(<form id="app"><h2>Details</h2>
    <label for="first">First name</label><input id="first" name="first" aria-describedby="first-err">
    <span id="first-err"></span>
    <div><label for="ref">Referral code</label><input id="ref" name="ref" data-zt-skip><div id="ref-err"></div></div>
    <button type="button" id="next">Next</button></form>
    <script>next.onclick = () => {
      first.setAttribute('aria-invalid', 'true');
      document.getElementById('first-err').textContent = 'Use your legal name';
      ref.setAttribute('aria-invalid', 'true');
      document.getElementById('ref-err').className = 'field-error';
      document.getElementById('ref-err').textContent = 'Code is not valid';
    };</script>)");
  filler f = quick(p);
  stepper s(p, f, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  base::Status st = s.run(runContext());
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_FALSE(s.final);
  filledFields r = f.result();
  ASSERT_EQ(r.Fields.size(), 2u);
  EXPECT_EQ(r.Fields[0].Value, "Maria");
  EXPECT_EQ(r.Fields[0].Err, "the form says: Use your legal name");
  EXPECT_TRUE(r.Fields[0].NeedsReview);
  EXPECT_EQ(r.Fields[1].Label, "Referral code");
  EXPECT_EQ(r.Fields[1].Source, "skipped");
  EXPECT_EQ(r.Fields[1].Err, "the form says: Code is not valid");
  // Only the referral code is unfilled: the first name still holds "Maria" and is merely flagged
  // for review.
  EXPECT_EQ(r.Unfilled.size(), 1u);
}

// Calls errors directly on a page that shows its faults from the start, without a walk. The hidden
// input and the error box with display:none must both be passed over, while the alert outside the
// form still counts as a general message.
TEST_F(WizardWalk, ErrorsReadFromThePage) {
  // The message is 201 characters and the label 170, each chosen to lie beyond a limit that is
  // checked below.
  const std::string long_text(201, 'x');
  const std::string long_label(170, 'L');
  cdp::Page p = Served("/errors", R"(<form id="app">
    <div class="pair"><label for="a1">City</label><input id="a1" aria-invalid="true" aria-describedby="pe">
      <input id="a2" name="a2" aria-invalid="true"><span id="pe" class="error">Pick a city</span></div>
    <div><input id="b1" aria-label=")" + long_label + R"(" aria-invalid="true"><p class="error">)" + long_text + R"(</p></div>
    <div><input id="c1" placeholder="Age" type="number" min="18" value="3"></div>
    <input type="hidden" aria-invalid="true">
    </form><div role="alert">Please check the form</div><div class="error" style="display:none">hidden one</div>)");
  filler f = quick(p, "#app");
  stepper s(p, f, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  stepErrors e = s.errors(runContext());
  ASSERT_EQ(e.Fields.size(), 2u);
  // The marker ids show which input each error was put on, so a message given to the wrong
  // neighbour in a shared box would be noticed.
  EXPECT_EQ(e.Fields[0].ID, idOf(p, "a1"));
  EXPECT_EQ(e.Fields[0].Label, "City");
  EXPECT_EQ(e.Fields[0].Message, "Pick a city");
  // a2 shares the box but not the message; b1's text is too long to be an
  // error element, so it has no message either.
  EXPECT_EQ(e.Fields[1].ID, idOf(p, "c1"));
  EXPECT_EQ(e.Fields[1].Label, "Age");
  // A value of 3 under a minimum of 18 fails the browser's own check. The wording is the
  // browser's, so only its presence is tested.
  EXPECT_FALSE(e.Fields[1].Message.empty());  // the browser's own validation message
  EXPECT_EQ(e.General, std::vector<std::string>{"Please check the form"});

  // The long label needs a page of its own, because its input above was dropped for want of a
  // usable message. Here aria-errormessage supplies a short one, and the label of 170 characters
  // comes back cut to 160.
  cdp::Page q = Served("/errors-label", R"(<form id="app"><input aria-label=")" + long_label +
                                            R"(" aria-invalid="true" aria-errormessage="m"><b id="m">Bad</b></form>)");
  filler g = quick(q, "#app");
  stepper t(q, g, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  stepErrors e2 = t.errors(runContext());
  ASSERT_EQ(e2.Fields.size(), 1u);
  EXPECT_EQ(e2.Fields[0].Label, std::string(160, 'L'));
  EXPECT_EQ(e2.Fields[0].Message, "Bad");
}

// The click first shows "Loading" with an alert, and the real second step follows 500 ms later. If
// the walk judged the page by that first change, it would take the passing alert for a refusal and
// end on step 1. It has to wait for the page to settle and leave no error on either field.
TEST_F(WizardWalk, ErrorsThatFlashDuringAChangeDoNotStopTheWalk) {
  cdp::Page p = Served("/flash", R"(<form id="app"><h2 id="h">Details</h2>
    <label id="l1">First name <input name="first"></label><p id="msg"></p>
    <button type="button" id="next">Next</button>
    <section id="s2" hidden><label>Email <input name="email"></label><button type="submit">Send</button></section></form>
    <script>next.onclick = () => {
      h.textContent = 'Loading'; msg.setAttribute('role', 'alert'); msg.textContent = 'Saving failed';
      setTimeout(() => { msg.textContent = ''; msg.removeAttribute('role'); next.hidden = true; l1.hidden = true;
                         h.textContent = 'Contact'; s2.hidden = false; }, 500);
    };</script>)");
  filler f = quick(p);
  stepper s(p, f, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  base::Status st = s.run(runContext());
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(s.step, 2);
  EXPECT_TRUE(s.final);
  filledFields r = f.result();
  ASSERT_EQ(r.Fields.size(), 2u);
  for (const FieldResult& field : r.Fields) EXPECT_EQ(field.Err, "") << field.Label;
}

// A page whose heading never holds still: the step is watched only up to its
// deadline; then the address and fields tell whether the page moved on.
TEST_F(WizardWalk, EverChangingHeadingEndsItsStep) {
  // The heading changes every 100 ms for as long as the page lives, so waiting for it to hold
  // still would never end.
  const std::string ticking = R"(<form id="app"><h2 id="h">Tick 0</h2>
    <label>First name <input name="first"></label><button type="button" id="next">Next</button>
    <section id="s2" hidden><label>Email <input name="email"></label></section></form>
    <script>let n = 0; setInterval(() => { h.textContent = 'Tick ' + (++n); }, 100);</script>)";
  // The outer bound of 30 seconds keeps a stuck walk from hanging the test. The step's own limit
  // of 1.5 seconds is far shorter and should end each case first.
  auto [bounded, cancel] = base::WithTimeout(ctx_, 30 * base::Second);
  {
    // Here "Next" has no handler. Apart from the ticking heading nothing changes, and that alone
    // must not pass for a new step.
    cdp::Page p = Served("/ticking", ticking);
    filler f = quick(p);
    stepper s(p, f, wizardSpec{.StepTimeout = 1500 * base::Millisecond}, submitSpec{},
              std::vector<std::string>{"#app"});
    base::Context c = base::WithValue(bounded, runKey, std::make_shared<runState>());
    base::Status st = s.run(c);
    ASSERT_FALSE(st);
    EXPECT_FALSE(bounded.Done());  // ended by itself, not by the test's bound
    EXPECT_EQ(st.error().Message(), "apply: step 1 did not go on after clicking \"Next\"");
  }
  {
    // The same ticking page, but now the click shows a second field and hides the button. The
    // change of fields has to count as a move although the heading still never rests.
    cdp::Page p = Served("/ticking-moves", ticking + "<script>next.onclick = () => { s2.hidden = false; next.hidden = true; };</script>");
    filler f = quick(p);
    stepper s(p, f, wizardSpec{.StepTimeout = 1500 * base::Millisecond}, submitSpec{},
              std::vector<std::string>{"#app"});
    // Finding the control and clicking it are called one by one, so the result of the click itself
    // can be checked.
    struct advance adv = s.controls(bounded);
    ASSERT_EQ(adv.Next, idOf(p, "next"));
    EXPECT_EQ(adv.Kind, "next");
    EXPECT_EQ(s.advance(bounded, adv.Next).code, stepChange::moved);
  }
  cancel();
}

// A "Continue" button that posts the field's value and leaves the page as it is. The catch
// swallows the rejected fetch, so the page itself shows no sign of a blocked request. The address
// carries a query string so the tests can check that reports leave it out.
const char* const kSendingContinue = R"(<form id="app" onsubmit="return false"><h2>Details</h2>
  <label>First name <input name="first"></label>
  <button type="button" id="next">Continue</button></form>
  <script>next.onclick = () => { fetch('/step?secret=1', {method: 'POST', body: 'first=' + encodeURIComponent(
    document.querySelector('[name=first]').value)}).catch(() => {}); };</script>)";

// Roots are given and generic is unset, so "Continue" is taken for a real step. When the guard
// stops its request the walk cannot go on, and it fails with ErrStepBlocked and a single breakage
// report.
TEST_F(WizardWalk, GuardBlockedStepFailsARecipeForm) {
  std::shared_ptr<netGuard> guard;
  cdp::Page p = Guarded("/blocked-recipe", kSendingContinue, guard);
  ASSERT_TRUE(guard);
  filler f = quick(p);
  stepper s(p, f, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  base::Status st = s.run(runContext(guard));
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrStepBlocked));
  // The expected line ends at the path, so both the error and the breakage report must drop the
  // query string.
  const std::string line = "POST " + At("site.test", "/step");
  EXPECT_EQ(st.error().Message(), "apply: the next step needs to send data the guard blocks (step 1: " + line + ")");
  ASSERT_EQ(broken_.size(), 1u);
  EXPECT_EQ(broken_[0].What, "step change");
  EXPECT_EQ(broken_[0].Tried, "the step change sends " + line);
  EXPECT_EQ(broken_[0].Fallback, "none");
  // Counted at the server: the request must not have left the browser, whatever the walk reported.
  EXPECT_EQ(site_->Count("POST", "/step"), 0);
}

// The same page as above, but with generic set and no roots. A button that sends data is then
// taken for the form's final submit, so the walk succeeds and keeps the button as its fallback
// instead of failing. The request is still held back.
TEST_F(WizardWalk, GuardBlockedStepOfAGenericFormIsItsFinalSubmit) {
  std::shared_ptr<netGuard> guard;
  cdp::Page p = Guarded("/blocked-generic", kSendingContinue, guard);
  ASSERT_TRUE(guard);
  filler f = quick(p);
  stepper s(p, f, wizardSpec{}, submitSpec{.generic = true}, std::nullopt);
  base::Status st = s.run(runContext(guard));
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_TRUE(s.final);
  EXPECT_EQ(s.fallback, idOf(p, "next"));
  EXPECT_EQ(s.fallbackHow, "generic finder");
  EXPECT_EQ(site_->Count("POST", "/step"), 0);
}

}  // namespace
}  // namespace kestrova::apply
