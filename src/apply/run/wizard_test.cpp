// The step wizard: its wording patterns and error marking on their own, and
// whole walks over multi-step fixture forms in a real headless Chromium on
// loopback, with and without the send guard.
#include "apply/run/wizard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apply/fields/field_page.h"
#include "apply/fields/field_testing.h"
#include "apply/guard/guard.h"
#include "apply/guard/guard_script.h"
#include "apply/page/errors.h"
#include "apply/page/site_testing.h"
#include "apply/page/tab_testing.h"
#include "apply/run/engine.h"
#include "apply/step/filler_testing.h"
#include "apply/step/formmap.h"
#include "base/regex.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

// Covers the joining rules that keep a recipe's wording and the built-in one usable as a single
// pattern.
TEST(WizardWords, AnyOfJoinsTheGivenPatterns) {
  EXPECT_EQ(anyOf({}), "");
  EXPECT_EQ(anyOf({"", ""}), "");
  EXPECT_EQ(anyOf({"^Send$", ""}), "(?:^Send$)");
  // The empty middle pattern must leave no empty alternative behind: "(?:a|b)||(?:c)" would match
  // every text and turn any button into a hit.
  EXPECT_EQ(anyOf({"a|b", "", "c"}), "(?:a|b)|(?:c)");
  // Each part keeps its own anchors and alternatives.
  base::Regex re = base::Regex::MustCompile("(?i)" + anyOf({"^go$", kDefaultSubmitPattern}));
  EXPECT_TRUE(re.Match("Go"));
  EXPECT_TRUE(re.Match("Enviar candidatura"));
  // "^go$" keeps its end anchor inside its own group, so a longer text that starts with "go" is
  // not taken.
  EXPECT_FALSE(re.Match("go on"));
}

// The built-in patterns carry no case flag, so "(?i)" is put in front here. The texts include
// padding, an arrow and Portuguese wording, as a control's label may have them.
TEST(WizardWords, DefaultPatternsTellNextReviewAndSubmitApart) {
  const base::Regex next = base::Regex::MustCompile("(?i)" + kDefaultNextPattern);
  const base::Regex review = base::Regex::MustCompile("(?i)" + kDefaultReviewPattern);
  const base::Regex submit = base::Regex::MustCompile("(?i)" + kDefaultSubmitPattern);
  const base::Regex avoid = base::Regex::MustCompile("(?i)" + kAvoidWords);
  struct Case {
    const char* text;
    // What each pattern must answer, in this order. No row has more than one true, because a text
    // that fitted both next and submit could get the final control pressed as a step. The last two
    // rows must match nothing although they begin like a real control.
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
  // Every text runs against all three patterns, so widening one of them into another's wording
  // fails here.
  for (const Case& c : cases) {
    EXPECT_EQ(next.Match(c.text), c.next) << c.text;
    EXPECT_EQ(review.Match(c.text), c.review) << c.text;
    EXPECT_EQ(submit.Match(c.text), c.submit) << c.text;
  }
  EXPECT_TRUE(avoid.Match("Sign in with Google"));
  EXPECT_TRUE(avoid.Match("Entrar"));
  // "Send" has to stay outside the avoided words: the controls script drops avoided buttons when
  // it looks for a form's own submit, and a plain Send button would be lost with them.
  EXPECT_FALSE(avoid.Match("Send"));
}

// Works on a filler without a page, holding one field that was already filled.
class MarkInvalid : public ::testing::Test {
 protected:
  void SetUp() override {
    f.out.push_back(FieldResult{.Label = "First name", .FieldType = "text", .Value = "Maria", .Source = "profile"});
    // Ties page-script id "7" to the result at index 0, which is how an error for that control
    // finds the result to flag instead of adding a new one.
    f.byEl["7"] = 0;
  }
  // The language is set for the whole process, so it goes back to English; otherwise the
  // Portuguese test would change the messages that later tests compare.
  void TearDown() override { i18n::Set("en"); }
  filler f;
};

// Three errors meet one known control: id "7" flags the existing result, while "9" and "10" have
// none and are appended.
TEST_F(MarkInvalid, FilledControlsAreFlaggedAndOthersAdded) {
  const fieldError errs[] = {{.ID = "7", .Label = "First name", .Message = "Use your legal name"},
                             {.ID = "9", .Label = "Referral code *", .Message = "Code is not valid"},
                             {.ID = "10", .Label = " * ", .Message = "Required"}};
  const std::string general[] = {"Fix the errors below"};
  markInvalid(f, errs, general, 2);
  // One result from the fixture plus two new ones. The general message would have made a fourth.
  ASSERT_EQ(f.out.size(), 3u);
  // The value stays, so the user can see what was typed and why the form refused it.
  EXPECT_EQ(f.out[0].Value, "Maria");
  EXPECT_TRUE(f.out[0].Required);
  EXPECT_TRUE(f.out[0].NeedsReview);
  EXPECT_EQ(f.out[0].Err, "the form says: Use your legal name");
  // The required mark "*" is stripped from the label of a new result. The label " * " has nothing
  // left after that, so the third error falls back to a name made from the step number.
  EXPECT_EQ(f.out[1].Label, "Referral code");
  EXPECT_EQ(f.out[1].Err, "the form says: Code is not valid");
  EXPECT_EQ(f.out[2].Label, "Step 2 field");
  for (size_t i = 1; i < f.out.size(); ++i) {
    EXPECT_EQ(f.out[i].Source, "skipped");
    EXPECT_EQ(f.out[i].FieldType, "text");
    EXPECT_TRUE(f.out[i].Required && f.out[i].NeedsReview);
    EXPECT_EQ(f.out[i].Value, "");
  }
  // The general message is left out when fields carry the errors; the new
  // results count as unfilled and belong to the step.
  filledFields r = f.result();
  EXPECT_EQ(r.Unfilled.size(), 2u);
  // Results count steps from 0 while markInvalid takes them from 1, so step 2 is recorded as 1.
  EXPECT_EQ(r.Fields[1].Step, 1);
}

// With no control named, the general messages are joined with "; " into one new result labelled
// after the step. Both the label and the prefix follow the language; the form's own words are kept
// as they are.
TEST_F(MarkInvalid, GeneralMessagesOnlyAndPortuguese) {
  i18n::Set("pt-BR");
  const std::string general[] = {"Algo deu errado", "Tente de novo"};
  markInvalid(f, {}, general, 2);
  ASSERT_EQ(f.out.size(), 2u);
  EXPECT_EQ(f.out[1].Label, "Etapa 2");
  EXPECT_EQ(f.out[1].Err, "o formulário diz: Algo deu errado; Tente de novo");
  EXPECT_TRUE(f.out[1].Required);
  // The filled field is not blamed for a message that names no control.
  EXPECT_EQ(f.out[0].Err, "");
}

// Empty input must add no result and raise no flag.
TEST_F(MarkInvalid, NothingToMark) {
  markInvalid(f, {}, {}, 1);
  EXPECT_EQ(f.out.size(), 1u);
  EXPECT_FALSE(f.out[0].NeedsReview);
}

// The steppers here have an empty page, so finish has to decide from the controls passed in, the
// filler's roles and whether a wizard was given. The cases run in order of precedence.
TEST(WizardFinish, SubmitControlThenAIMapThenSinglePage) {
  filler f;
  stepper s({}, f, wizardSpec{}, submitSpec{}, std::nullopt);
  // Both a next and a submit control are given: at the end of the walk the submit control wins.
  s.finish(base::Background(), {.Next = "3", .Kind = "next", .Submit = "4"});
  EXPECT_TRUE(s.final);
  EXPECT_EQ(s.fallback, "4");
  EXPECT_EQ(s.fallbackHow, "generic finder");

  stepper mapped({}, f, wizardSpec{}, submitSpec{}, std::nullopt);
  // A stepper refers to the filler instead of copying it, so roles set after `mapped` was built
  // are still seen by its finish.
  f.roles.roles = {{"8", "next"}, {"9", "submit"}};
  mapped.finish(base::Background(), {});
  EXPECT_TRUE(mapped.final);
  EXPECT_EQ(mapped.fallback, "9");
  EXPECT_EQ(mapped.fallbackHow, "AI mapping");

  // Without a "submit" role, a wizard has no proof that it reached its last step and must not call
  // itself final. The next role alone is no fallback either.
  f.roles.roles = {{"8", "next"}};
  stepper wizard({}, f, wizardSpec{}, submitSpec{}, std::nullopt);
  wizard.finish(base::Background(), {});
  EXPECT_FALSE(wizard.final);
  EXPECT_EQ(wizard.fallback, "");
  // Without a wizard there is one page, which is final by definition, even when no submit control
  // is known.
  stepper single({}, f, std::nullopt, submitSpec{}, std::nullopt);
  single.finish(base::Background(), {});
  EXPECT_TRUE(single.final);
  EXPECT_EQ(single.fallback, "");
}

// Holds a name and an email and nothing else, so other questions, such as the favourite colour
// below, stay blank. The "First name" fields expect the first word of the full name.
Applicant applicant() {
  Applicant a;
  a.Profile.Basics.Name = "Maria da Silva";
  a.Profile.Basics.Email = "maria@example.com";
  return a;
}

// Multi-step fixture forms on "site.test", each step drawn in the page,
// shown one after another in the suite's tab.
class WizardWalk : public testing::OneTabSite {
 protected:
  // The guards stop before the base class tears down its own state, since they were started on its
  // browser and on a tab.
  void TearDown() override {
    for (const std::shared_ptr<netGuard>& g : guards_) g->stop();
    OneTabSite::TearDown();
  }
  // The filler is returned by value, while a stepper keeps a reference to it. Each test therefore
  // declares its filler before the stepper and keeps it until the end.
  filler quick(const cdp::Page& p, const std::string& root = "") {
    formSpec form;
    form.Root = root;
    filler f = newFiller(ctx_, p, nullptr, false, form, applicant());
    testing::quickSettle(f);
    return f;
  }
  // A run context holding a run state (with the guard, when given) and
  // collecting progress and breakage reports. A pressed step's page is read
  // every `stepPoll`: the engine tests' quick poll by default, for fixture
  // steps that draw at once; a later step settles within a second, as a
  // first one does under quickSettle (a step without fields waits it out).
  base::Context runContext(std::shared_ptr<netGuard> guard = nullptr,
                           base::Duration stepPoll = testing::kQuickSettlePoll) {
    // Every call makes a new run state. The fixture keeps a pointer to it so that a test can
    // compare the step recorded there with the stepper's own.
    state_ = std::make_shared<runState>();
    state_->guard = std::move(guard);
    state_->adapter = "generic";
    base::Context c = base::WithValue(ctx_, runKey, state_);
    // Both waits are put on the context because the stepper reads them from there; without them it
    // would use the defaults of 300 ms and 3 seconds.
    c = base::WithValue(c, stepPollKey, stepPoll);
    c = base::WithValue(c, laterSettleKey, base::Second);
    // Progress is kept as "stage: detail", the form the tests compare. The callbacks write into
    // the fixture, so the context must not be used after it.
    c = WithProgress(c, [this](const std::string& stage, const std::string& detail) {
      progress_.push_back(stage + ": " + detail);
    });
    return WithBreakageReporter(c, [this](const Breakage& b) { broken_.push_back(b); });
  }
  // A tab under the send guard, as the engine opens one, showing `html`.
  cdp::Page Guarded(const std::string& path, const std::string& html, std::shared_ptr<netGuard>& guard) {
    // The reply is registered before the tab navigates, so the page is there when it is asked for.
    site_->Reply("GET", path, testserver::Reply::HTML(200, html));
    cdp::Page tab = Tab();
    const std::string script = guardScript("", newToken(), true, "en");
    // Must come before Navigate: a script added for new documents does not run in one that has
    // already loaded. The same script string then goes to startGuard.
    EXPECT_TRUE(tab.AddScriptOnNewDocument(ctx_, script));
    auto g = netGuard::startGuard(*browser_, tab, script, {}, false);
    EXPECT_TRUE(g) << g.error().Message();
    // On failure `guard` stays null, and the caller's ASSERT_TRUE on it ends the test.
    if (!g) return tab;
    guard = *g;
    guards_.push_back(guard);
    EXPECT_TRUE(tab.Navigate(ctx_, At("site.test", path)));
    return tab;
  }
  // `element` is a script expression, not a selector. The tests pass a bare id such as "send",
  // which browsers expose as a global variable, so the id has to be a valid identifier. An element
  // that was given no page-script id yields an empty string.
  std::string idOf(const cdp::Page& p, const std::string& element) {
    auto v = p.Evaluate(ctx_, element + ".getAttribute('data-zt-id') || ''");
    EXPECT_TRUE(v) << v.error().Message();
    return v && v->is_string() ? v->get<std::string>() : "";
  }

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

// The plain path: fill, press, see the page change, fill again, until a step shows a submit
// control and nothing to go on with.
TEST_F(WizardWalk, NextClicksMoveOnToTheFinalStep) {
  cdp::Page p = Served("/three", kThreeSteps);
  filler f = quick(p);
  // One form holds all the steps, so the root "#app" stays valid throughout; what tells the steps
  // apart is which section is shown.
  stepper s(p, f, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  base::Context c = runContext();
  base::Status st = s.run(c);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(s.step, 3);
  // The run state follows the stepper, counting from 1 as well.
  EXPECT_EQ(state_->step, 3);
  EXPECT_TRUE(s.final);
  EXPECT_EQ(s.fallback, idOf(p, "send"));
  EXPECT_EQ(s.fallbackHow, "generic finder");
  filledFields r = f.result();
  ASSERT_EQ(r.Fields.size(), 3u);
  EXPECT_EQ(r.Fields[0].Value, "Maria");
  // Results count steps from 0: the first section's field has 0, the email 1 and the last name 2.
  EXPECT_EQ(r.Fields[0].Step, 0);
  EXPECT_EQ(r.Fields[1].Value, "maria@example.com");
  EXPECT_EQ(r.Fields[1].Step, 1);
  EXPECT_EQ(r.Fields[2].Step, 2);
  // A line is reported on arriving at a step and names the control that led there. Step 3 was
  // reached through the button "Continue" of step 2. Step 1 has no line, since nothing was pressed
  // to reach it.
  EXPECT_EQ(progress_, (std::vector<std::string>{"filling: step 2: Next", "filling: step 3: Continue"}));
  EXPECT_TRUE(broken_.empty());
}

// Here each step is a form of its own. After the click "#one" is hidden, so the walk has to choose
// "#two" from the listed roots.
TEST_F(WizardWalk, TheRootFollowsTheStep) {
  cdp::Page p = Served("/roots", R"(<form id="one" onsubmit="return false"><h2>One</h2>
    <label>First name <input name="first"></label><button type="button" id="n1">Next</button></form>
    <form id="two" hidden onsubmit="return false"><h2>Two</h2><label>Email <input name="email"></label>
    <button type="submit" id="send">Submit</button></form>
    <script>n1.onclick = () => { one.hidden = true; two.hidden = false; };</script>)");
  filler f = quick(p, "#one");
  stepper s(p, f, wizardSpec{}, submitSpec{.root = "#one"}, std::vector<std::string>{"#one", "#two"});
  base::Status st = s.run(runContext());
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(s.step, 2);
  // The filler and the submit description both have to move to the new root; with the old one left
  // in either, filling or sending would look inside a hidden form.
  EXPECT_EQ(f.form.Root, "#two");
  EXPECT_EQ(s.sub.root, "#two");
  EXPECT_EQ(f.result().Fields.size(), 2u);
  EXPECT_EQ(s.fallback, idOf(p, "send"));
}

// MaxSteps counts visited steps, so a limit of 2 allows one click, from step 1 to step 2. Reaching
// the limit is not an error: the walk returns normally and simply is not final.
TEST_F(WizardWalk, StepLimitEndsTheWalkBeforeTheLastStep) {
  cdp::Page p = Served("/three-limited", kThreeSteps);
  filler f = quick(p);
  stepper s(p, f, wizardSpec{.MaxSteps = 2}, submitSpec{}, std::vector<std::string>{"#app"});
  base::Status st = s.run(runContext());
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(s.step, 2);
  EXPECT_FALSE(s.final);  // the second step has no submit control
  // The send button exists in the page, but its section is still hidden, and a control that is not
  // shown is not found.
  EXPECT_EQ(s.fallback, "");
}

// The page has a button worded "Next", yet without a wizard it is left alone. The walk ends as
// final with no control to hand over.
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

// A wizard step with neither a next nor a submit control is reported as a breakage, but the status
// stays good, so what was filled is not thrown away by an error.
TEST_F(WizardWalk, WizardStepWithoutControlsEndsWithABreakage) {
  cdp::Page p = Served("/no-controls", R"(<form id="app"><h2>Details</h2><label>First name <input name="first"></label>
    <button type="button">Help</button></form>)");
  filler f = quick(p);
  stepper s(p, f, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  base::Status st = s.run(runContext());
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_FALSE(s.final);
  ASSERT_EQ(broken_.size(), 1u);
  EXPECT_EQ(broken_[0].What, "next-step button");
  EXPECT_EQ(broken_[0].Tried, "Wizard.Next, next, review and submit texts");
  EXPECT_EQ(broken_[0].Fallback, "none");
  EXPECT_EQ(broken_[0].Adapter, "generic");
  // The report's outline shows the step's fields, which is what somebody mending the recipe has to
  // go by.
  EXPECT_NE(broken_[0].Outline.find("field text \"First name\""), std::string::npos) << broken_[0].Outline;
}

// One page is read with several recipes. In the second row "[[" cannot be parsed and counts as no
// match, ".nx" is not displayed, so "#rv" is taken and gets the kind "next". In the third row the
// same button is found by review wording and gets "review".
TEST_F(WizardWalk, RecipeWordingAndSelectorsFindTheControls) {
  cdp::Page p = Served("/wording", R"(<form id="app"><h2>Details</h2>
    <a role="button" id="onward">Onward!</a><button id="hidden-next" class="nx" style="display:none">Next</button>
    <button type="button" id="rv">Check it all</button><input type="submit" id="fin" value="Finish">
    </form><button type="submit" id="outside">Send</button>)");
  filler f = quick(p, "#app");
  struct Case {
    const char* name;
    wizardSpec wiz;
    // The selector in the second row reaches a button outside the form, because submit selectors
    // search the whole document. In the third row the recipe's wording fits nothing, and the input
    // "Finish" is still found by the built-in wording.
    submitSpec sub;
    // The expected columns hold element ids from the page, which idOf turns into page-script ids
    // for the comparison.
    const char* next;
    const char* kind;
    const char* submit;
  } cases[] = {
      {"recipe wording", {.NextText = "^onward"}, {}, "onward", "next", "fin"},
      {"selectors first, hidden skipped", {.Next = {"[[", ".nx", "#rv"}}, {.Buttons = {"#outside"}}, "rv", "next", "outside"},
      {"review wording", {.NextText = "^nothing$", .ReviewText = "check it"}, {.ButtonText = "^nothing$"}, "rv", "review", "fin"},
  };
  for (const Case& k : cases) {
    stepper s(p, f, k.wiz, k.sub, std::vector<std::string>{"#app"});
    struct advance adv = s.controls(ctx_);
    EXPECT_EQ(adv.Next, idOf(p, k.next)) << k.name;
    EXPECT_EQ(adv.Kind, k.kind) << k.name;
    EXPECT_EQ(adv.Submit, idOf(p, k.submit)) << k.name;
  }
  // The same page without a wizard: the submit control is still looked up, but the next control is
  // not.
  stepper single(p, f, std::nullopt, submitSpec{}, std::vector<std::string>{"#app"});
  struct advance adv = single.controls(ctx_);
  EXPECT_EQ(adv.Next, "");  // a single page has no next wording
  EXPECT_EQ(adv.SubmitText, "Finish");
}

// "Go" fits no wording, so it can be found only as the form's single own submit button. The
// sign-in button is also of type submit and has to be dropped first, or there would be two
// candidates and none would be chosen.
TEST_F(WizardWalk, GenericFormsOwnSubmitButton) {
  cdp::Page p = Served("/own-submit", R"(<form id="app"><label>First name <input name="first"></label>
    <button type="submit" id="go">Go</button><button type="submit">Sign in with Google</button></form>)");
  filler f = quick(p, "#app");
  stepper generic(p, f, wizardSpec{}, submitSpec{.generic = true}, std::nullopt);
  const std::string found = generic.controls(ctx_).Submit;
  EXPECT_EQ(found, idOf(p, "go"));
  // An element without a page-script id reads as empty, so the comparison above would also pass if
  // nothing had been found. This check rules that out.
  EXPECT_FALSE(found.empty());
  // Giving roots makes it a recipe's form, and there the type of a button alone is not enough to
  // take it as the submit control.
  stepper recipe(p, f, wizardSpec{}, submitSpec{.generic = true}, std::vector<std::string>{"#app"});
  EXPECT_EQ(recipe.controls(ctx_).Submit, "");
}

// A required field left blank stops the walk before the click, because the step would be refused
// anyway. The status is good and the blank field is listed as unfilled for the user.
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
  // The page has no title of its own, so an empty one proves that the button's handler never ran.
  EXPECT_EQ(title->get<std::string>(), "");  // next was never clicked
}

// The two fields get their messages by different ways: "first" through "aria-describedby", whose
// target has no error class, and "ref" through the error element inside its parent. Neither
// changes the headings or the field names, so the signature stays the same and the errors are the
// reason the step stands still.
TEST_F(WizardWalk, NextThatChangesNothingPutsTheFormsErrorsOnTheFields) {
  cdp::Page p = Served("/invalid", R"(<form id="app"><h2>Details</h2>
    <label for="first">First name</label><input id="first" name="first" aria-describedby="first-err">
    <span id="first-err"></span>
    <div><label for="ref">Referral code</label><input id="ref" name="ref"><div id="ref-err"></div></div>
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
  // The errors show with the click and stay: they count once they have
  // stood 200 ms rather than the program's second.
  base::Status st = s.run(base::WithValue(runContext(), errorsHoldKey, 200 * base::Millisecond));
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_FALSE(s.final);
  filledFields r = f.result();
  ASSERT_EQ(r.Fields.size(), 2u);
  EXPECT_EQ(r.Fields[0].Value, "Maria");
  // This field had been filled, so its own result keeps the value and takes the message.
  EXPECT_EQ(r.Fields[0].Err, "the form says: Use your legal name");
  EXPECT_TRUE(r.Fields[0].NeedsReview);
  EXPECT_EQ(r.Fields[1].Label, "Referral code");
  // The applicant has no referral code, so no filled result exists and a skipped one is added. It
  // alone counts as unfilled below, which gives 1 and not 2.
  EXPECT_EQ(r.Fields[1].Source, "skipped");
  EXPECT_EQ(r.Fields[1].Err, "the form says: Code is not valid");
  EXPECT_EQ(r.Unfilled.size(), 1u);
}

// Goes through the cases of the errors script one by one: a shared box, an overlong text, the
// browser's own check, a hidden input and messages outside the form.
TEST_F(WizardWalk, ErrorsReadFromThePage) {
  // One character over the 200 allowed for an error element. The label below is 10 over its 160,
  // but a label is cut instead of being ignored.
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
  // Four visible inputs are invalid and two are reported. "a1" uses up the message "Pick a city",
  // which leaves "a2" with none, and the text beside "b1" is too long to count.
  ASSERT_EQ(e.Fields.size(), 2u);
  EXPECT_EQ(e.Fields[0].ID, idOf(p, "a1"));
  EXPECT_EQ(e.Fields[0].Label, "City");
  EXPECT_EQ(e.Fields[0].Message, "Pick a city");
  // a2 shares the box but not the message; b1's text is too long to be an
  // error element, so it has no message either.
  EXPECT_EQ(e.Fields[1].ID, idOf(p, "c1"));
  // This input has no "aria-invalid" at all. Its value 3 is below the minimum of 18, so the
  // browser reports it as not valid, and its placeholder serves as the label.
  EXPECT_EQ(e.Fields[1].Label, "Age");
  EXPECT_FALSE(e.Fields[1].Message.empty());  // the browser's own validation message
  // The alert lies outside the form and belongs to no field, so it becomes general. The
  // undisplayed error is skipped, and the city message does not appear a second time because a
  // field has used it.
  EXPECT_EQ(e.General, std::vector<std::string>{"Please check the form"});

  // Shows the label being cut from 170 to 160 characters, and that a target of "aria-errormessage"
  // needs no error class or role to give the message.
  cdp::Page q = Served("/errors-label", R"(<form id="app"><input aria-label=")" + long_label +
                                            R"(" aria-invalid="true" aria-errormessage="m"><b id="m">Bad</b></form>)");
  filler g = quick(q, "#app");
  stepper t(q, g, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  stepErrors e2 = t.errors(runContext());
  ASSERT_EQ(e2.Fields.size(), 1u);
  EXPECT_EQ(e2.Fields[0].Label, std::string(160, 'L'));
  EXPECT_EQ(e2.Fields[0].Message, "Bad");
}

// The click first shows an alert and the heading "Loading", and after 500 ms the real second step.
// The alert stands for less than the default hold of one second, so it must not be taken as the
// form's answer.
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
  // The page takes 500 ms to draw its next step: read at the run's own pace.
  base::Status st = s.run(runContext(nullptr, kWizardStepPoll));
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(s.step, 2);
  EXPECT_TRUE(s.final);
  filledFields r = f.result();
  ASSERT_EQ(r.Fields.size(), 2u);
  // No field may carry the passing "Saving failed" message.
  for (const FieldResult& field : r.Fields) EXPECT_EQ(field.Err, "") << field.Label;
}

// A page whose heading never holds still: the step is watched only up to its
// deadline; then the address and fields tell whether the page moved on.
// Both steps wait their deadline out, read every 300 ms against a heading
// that ticks every 100 ms, so no two reads agree.
constexpr base::Duration kTickingStep = 800 * base::Millisecond;
// A signature that differs on every read never gives the two equal reads that confirm a move, so
// the judgement has to be made at the step's deadline and without the headings.
TEST_F(WizardWalk, EverChangingHeadingEndsItsStep) {
  const std::string ticking = R"(<form id="app"><h2 id="h">Tick 0</h2>
    <label>First name <input name="first"></label><button type="button" id="next">Next</button>
    <section id="s2" hidden><label>Email <input name="email"></label></section></form>
    <script>let n = 0; setInterval(() => { h.textContent = 'Tick ' + (++n); }, 100);</script>)";
  // An outer bound of 30 seconds, far above the 800 ms allowed for a step, so a walk that failed
  // to stop would end in a failed check and not hang the suite.
  auto [bounded, cancel] = base::WithTimeout(ctx_, 30 * base::Second);
  {
    cdp::Page p = Served("/ticking", ticking);
    filler f = quick(p);
    stepper s(p, f, wizardSpec{.StepTimeout = kTickingStep}, submitSpec{},
              std::vector<std::string>{"#app"});
    // Made directly and not by runContext, so no poll setting is present and the default of 300 ms
    // applies.
    base::Context c = base::WithValue(bounded, runKey, std::make_shared<runState>());
    base::Status st = s.run(c);
    // The heading has changed many times, but the address and the one field are the same as before
    // the click, so the step counts as not moved.
    ASSERT_FALSE(st);
    EXPECT_FALSE(bounded.Done());  // ended by itself, not by the test's bound
    EXPECT_EQ(st.error().Message(), "apply: step 1 did not go on after clicking \"Next\"");
  }
  {
    // The same ticking page, where the click now really shows a second section. The button hides
    // itself as well.
    cdp::Page p = Served("/ticking-moves", ticking + "<script>next.onclick = () => { s2.hidden = false; next.hidden = true; };</script>");
    filler f = quick(p);
    stepper s(p, f, wizardSpec{.StepTimeout = kTickingStep}, submitSpec{},
              std::vector<std::string>{"#app"});
    struct advance adv = s.controls(bounded);
    ASSERT_EQ(adv.Next, idOf(p, "next"));
    EXPECT_EQ(adv.Kind, "next");
    // The field names went from "first" to "first,email". That is enough to count as moved even
    // though no two headings agreed.
    EXPECT_EQ(s.advance(bounded, adv.Next).code, stepChange::moved);
  }
  cancel();
}

// The click posts the field's value and changes nothing on the page, so only the guard's record
// can tell why the step stood still. The query string is there to check that it stays out of
// messages. The empty catch swallows the failed request.
const char* const kSendingContinue = R"(<form id="app" onsubmit="return false"><h2>Details</h2>
  <label>First name <input name="first"></label>
  <button type="button" id="next">Continue</button></form>
  <script>next.onclick = () => { fetch('/step?secret=1', {method: 'POST', body: 'first=' + encodeURIComponent(
    document.querySelector('[name=first]').value)}).catch(() => {}); };</script>)";

// With a recipe the submit control is expected elsewhere, so a blocked Continue means the walk
// cannot go further and the run ends with an error.
TEST_F(WizardWalk, GuardBlockedStepFailsARecipeForm) {
  std::shared_ptr<netGuard> guard;
  cdp::Page p = Guarded("/blocked-recipe", kSendingContinue, guard);
  ASSERT_TRUE(guard);
  filler f = quick(p);
  stepper s(p, f, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  base::Status st = s.run(runContext(guard));
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrStepBlocked));
  // The request went to "/step?secret=1", but the reported line ends at "/step": a query may carry
  // personal data and is left out of errors and reports.
  const std::string line = "POST " + At("site.test", "/step");
  EXPECT_EQ(st.error().Message(), "apply: the next step needs to send data the guard blocks (step 1: " + line + ")");
  ASSERT_EQ(broken_.size(), 1u);
  EXPECT_EQ(broken_[0].What, "step change");
  EXPECT_EQ(broken_[0].Tried, "the step change sends " + line);
  EXPECT_EQ(broken_[0].Fallback, "none");
  // The error alone would not prove that the data stayed back; the server's count does.
  EXPECT_EQ(site_->Count("POST", "/step"), 0);
}

// The same page without a recipe: nothing says that Continue is merely a step, and it tries to
// send the form's data, so it is taken as the final submit. The walk ends well and hands the
// button over.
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
  // Taking the button as the final control does not let its request through.
  EXPECT_EQ(site_->Count("POST", "/step"), 0);
}

// A generic form whose Next does nothing; another plain button of the form
// moves on, and one worded as the final send must never be pressed.
const char* const kDeafNext = R"(<form id="app" onsubmit="return false"><h2>Details</h2>
  <label>First name <input name="first"></label>
  <button type="button" id="next">Next</button>
  <button type="button" id="go">Go on</button>
  <button type="button" id="help">Help</button>
  <button type="button" id="sub">Submit application</button></form>
  <form id="app2" hidden onsubmit="return false"><h2>Contact</h2><label>Email <input name="email"></label>
  <button type="submit" id="send">Send</button></form>
  <script>
    window.pressed = [];
    for (const b of document.querySelectorAll('button')) b.addEventListener('click', () => pressed.push(b.id));
    go.onclick = () => { app.hidden = true; app2.hidden = false; };
  </script>)";

// How long a deaf Next is watched: nothing on the page changes, so every
// such click waits it out. A control that does move the page on changes it
// as it is clicked, and a change first read after the deadline is still
// judged by the step's fields, so the recovered clicks need no more.
constexpr base::Duration kDeafStep = 400 * base::Millisecond;

// A form mapper that gives page controls the roles their texts have in
// `roles`, and remembers every control text it was shown.
FormMapper fakeMapper(std::map<std::string, std::string> roles, std::vector<std::string>& seen) {
  // The roles are moved into the mapper, but `seen` is held by reference, so the test's vector
  // must live as long as the context that carries the mapper.
  return [roles = std::move(roles), &seen](const base::Context&, const tasks::MapFormRequest& req)
             -> base::Result<tasks::MapFormResponse> {
    tasks::MapFormResponse out;
    for (const tasks::MapFormControl& c : req.Controls) {
      // Recorded before the role is looked up, so a test can also check which controls were
      // offered and got no role. A text missing from `roles` is left out of the answer.
      seen.push_back(c.Text);
      if (auto it = roles.find(c.Text); it != roles.end()) out.Controls.push_back({.ID = c.ID, .Role = it->second});
    }
    return out;
  };
}

// Next is pressed although a submit-worded button is shown beside it: while a step has a next
// control, the walk tries that first. When the press changes nothing within 400 ms, the form map
// is asked and names "Go on", the one alternative.
TEST_F(WizardWalk, DeafNextIsRecoveredOnceWithTheFormMap) {
  cdp::Page p = Served("/deaf", kDeafNext);
  filler f = quick(p, "#app");
  stepper s(p, f, wizardSpec{.StepTimeout = kDeafStep}, submitSpec{.generic = true}, std::nullopt);
  std::vector<std::string> seen;
  base::Context c = WithFormMapper(runContext(), fakeMapper({{"Go on", "next"}, {"Help", "other"}}, seen));
  base::Status st = s.run(c);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(s.step, 2);
  EXPECT_TRUE(s.final);
  EXPECT_EQ(s.fallback, idOf(p, "send"));
  EXPECT_EQ(s.fallbackHow, "generic finder");
  auto pressed = p.Evaluate(ctx_, "pressed.join(',')");
  ASSERT_TRUE(pressed);
  // The page notes every press, so this fixes both the order and the count: the deaf button once,
  // the alternative once, and neither "help" nor "sub".
  EXPECT_EQ(pressed->get<std::string>(), "next,go");
  // The generic finder gave the second step's root.
  EXPECT_NE(f.form.Root, "");
  // No roots were given, so the second form's root comes from the generic finder. It has to differ
  // from the first step's, which is hidden by now.
  EXPECT_NE(f.form.Root, "#app");
  EXPECT_EQ(s.sub.root, f.form.Root);
  // A recovery that works is still reported, with the form map as the fallback, because the
  // ordinary way did not do.
  ASSERT_FALSE(broken_.empty());
  EXPECT_EQ(broken_[0].What, "step change");
  EXPECT_EQ(broken_[0].Tried, "clicking Next");
  EXPECT_EQ(broken_[0].Fallback, "AI mapping");
  EXPECT_EQ(broken_[0].Host, "site.test");
  // The final send control was never offered as a next control.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Submit application"), 0);
  // Offered once in the whole walk: the map was not asked before the click failed, since the page
  // showed a next control, and was not asked about this button again.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Go on"), 1);
}

// Controls that no wording finds: the step's AI form map names them.
TEST_F(WizardWalk, ControlsNamedOnlyByTheFormMap) {
  // The button texts fit no built-in wording, and the click swaps field, button and heading in
  // place, with no new form. The second step has no fields, so it waits out the settle time set in
  // runContext.
  cdp::Page p = Served("/mapped", R"(<form id="app" onsubmit="return false"><h2>One</h2>
    <label id="l1">First name <input name="first"></label><button type="button" id="on">Onwards please</button>
    <button type="button" id="deliver" hidden>Deliver it</button></form>
    <script>on.onclick = () => { l1.hidden = true; on.hidden = true; deliver.hidden = false;
      document.querySelector('h2').textContent = 'Two'; };</script>)");
  filler f = quick(p, "#app");
  stepper s(p, f, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  std::vector<std::string> seen;
  // Since controls finds nothing, the missing-controls hook offers the page's buttons to the
  // mapper. "Onwards please" gets the next role on step 1, and "Deliver it" the submit role once
  // it is shown.
  base::Status st =
      s.run(WithFormMapper(runContext(), fakeMapper({{"Onwards please", "next"}, {"Deliver it", "submit"}}, seen)));
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(s.step, 2);
  EXPECT_TRUE(s.final);
  EXPECT_EQ(s.fallback, idOf(p, "deliver"));
  // Tells the submit step that the control was named by the map and not found by wording.
  EXPECT_EQ(s.fallbackHow, "AI mapping");
  ASSERT_FALSE(broken_.empty());
  EXPECT_EQ(broken_[0].What, "next-step button");
  EXPECT_EQ(broken_[0].Tried, "Wizard.Next, next and review texts");
  EXPECT_EQ(broken_[0].Fallback, "AI mapping");
  EXPECT_EQ(broken_[0].Step, 1);
  // There is no matched wording to quote, so the line ends with the role "next" and not with the
  // button's text.
  EXPECT_NE(std::find(progress_.begin(), progress_.end(), "filling: step 2: next"), progress_.end());
}

// Recovery needs exactly one alternative. When there is none, or more than one, nothing else is
// pressed, and on a generic form the deaf Next itself is handed over as the final submit.
TEST_F(WizardWalk, DeafNextWithoutOneClearAlternativeBecomesTheFinalSubmit) {
  struct Case {
    const char* name;
    // A review role counts as a way on too, so the first row has two candidates. In the second row
    // the send control is never offered to the mapper, so naming it changes nothing and no
    // candidate is left.
    std::map<std::string, std::string> roles;
  } cases[] = {
      {"two next controls", {{"Go on", "next"}, {"Help", "review"}}},
      {"only the send control named next", {{"Submit application", "next"}, {"Go on", "other"}}},
      {"nothing named", {}},
  };
  for (const Case& k : cases) {
    // The distance from the start of the array is the row number, which gives the pages the
    // separate paths "/deaf-0" to "/deaf-2".
    cdp::Page p = Served(std::string("/deaf-") + std::to_string(&k - cases), kDeafNext);
    filler f = quick(p, "#app");
    stepper s(p, f, wizardSpec{.StepTimeout = kDeafStep}, submitSpec{.generic = true}, std::nullopt);
    std::vector<std::string> seen;
    base::Status st = s.run(WithFormMapper(runContext(), fakeMapper(k.roles, seen)));
    ASSERT_TRUE(st) << k.name << ": " << st.error().Message();
    EXPECT_TRUE(s.final) << k.name;
    EXPECT_EQ(s.fallback, idOf(p, "next")) << k.name;
    auto pressed = p.Evaluate(ctx_, "pressed.join(',')");
    ASSERT_TRUE(pressed);
    // The deaf button was pressed once; handing it over as the final control does not press it
    // again.
    EXPECT_EQ(pressed->get<std::string>(), "next") << k.name;
  }
}

// Here the map names one clear alternative, "Help", which does nothing either. Having tried it,
// the walk fails and does not take Next for the final submit as in the test before.
TEST_F(WizardWalk, RecoveredClickThatChangesNothingFails) {
  cdp::Page p = Served("/deaf-twice", kDeafNext);
  filler f = quick(p, "#app");
  stepper s(p, f, wizardSpec{.StepTimeout = kDeafStep}, submitSpec{.generic = true}, std::nullopt);
  std::vector<std::string> seen;
  base::Status st = s.run(WithFormMapper(runContext(), fakeMapper({{"Help", "next"}}, seen)));
  ASSERT_FALSE(st);
  // The error quotes the step's own control, not the one the map suggested.
  EXPECT_EQ(st.error().Message(), "apply: step 1 did not go on after clicking \"Next\"");
  EXPECT_FALSE(s.final);
  auto pressed = p.Evaluate(ctx_, "pressed.join(',')");
  ASSERT_TRUE(pressed);
  EXPECT_EQ(pressed->get<std::string>(), "next,help");  // recovered once, never twice
  // The first report is for the deaf Next, with the map as the way out; the second is for the
  // alternative that did not help, with no way out left.
  ASSERT_EQ(broken_.size(), 2u);
  EXPECT_EQ(broken_[0].Fallback, "AI mapping");
  EXPECT_EQ(broken_[1].Fallback, "none");
}

// A run that ends while a click is being watched must give its own error. Judged as a deaf Next,
// the click would make this generic form look finished.
TEST_F(WizardWalk, RunEndedWhileWatchingGivesItsOwnError) {
  cdp::Page p = Served("/deaf-ended", kDeafNext);
  filler f = quick(p, "#app");
  stepper s(p, f, wizardSpec{}, submitSpec{.generic = true}, std::nullopt);
  // No step timeout is set, so the default of 10 seconds holds and the run's 3 seconds are sure to
  // end first, while the step is still being watched.
  auto [bounded, cancel] = base::WithTimeout(runContext(), 3 * base::Second);
  base::Status st = s.run(bounded);
  cancel();
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::DeadlineExceeded)) << st.error().Message();
  EXPECT_FALSE(s.final);  // the deaf Next was not taken for the final submit
  // The page was not shown to be at fault, so no breakage is reported.
  EXPECT_TRUE(broken_.empty());
}

// The map names two next controls, so there is no clear alternative to press. On a recipe's form
// the deaf Next is not taken for the final submit either, which leaves the error.
TEST_F(WizardWalk, DeafNextOfARecipeFormFails) {
  cdp::Page p = Served("/deaf-recipe", kDeafNext);
  filler f = quick(p, "#app");
  stepper s(p, f, wizardSpec{.StepTimeout = kDeafStep}, submitSpec{}, std::vector<std::string>{"#app"});
  std::vector<std::string> seen;
  base::Status st = s.run(WithFormMapper(runContext(), fakeMapper({{"Go on", "next"}, {"Help", "next"}}, seen)));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "apply: step 1 did not go on after clicking \"Next\"");
  ASSERT_EQ(broken_.size(), 1u);
  EXPECT_EQ(broken_[0].What, "step change");
  EXPECT_EQ(broken_[0].Fallback, "none");
  // The outline lists the buttons with their texts, so the report shows the control that the
  // recipe could have named.
  EXPECT_NE(broken_[0].Outline.find("button button \"Go on\" in-form"), std::string::npos) << broken_[0].Outline;
}

// Each element stands for one reason to refuse: "inside" lies within a final control, "holder"
// contains one, "worded" has the text of one, and a missing element is refused as well. "plain" is
// the counterpart that has to pass.
TEST_F(WizardWalk, FinalSendControlIsRefusedAsANextControl) {
  cdp::Page p = Served("/finals", R"(<div class="footer"><button id="inside"><span id="label">Go</span></button></div>
    <button id="plain">Continue</button><button id="worded"> Submit application </button>
    <div id="holder"><button class="final">x</button></div>)");
  auto handle = [&](const std::string& id) -> std::optional<element> {
    return element{p, Handle(p, "document.getElementById('" + id + "')")};
  };
  const std::string finals[] = {".footer", ".final"};
  // The empty pattern has to be skipped: it would match any text, and "plain" could never pass.
  const std::string texts[] = {"", kDefaultSubmitPattern, kAvoidWords};
  base::Context c = runContext();
  EXPECT_TRUE(refuseNativeFinalAsNext(c, handle("plain"), finals, texts));
  EXPECT_TRUE(base::Is(refuseNativeFinalAsNext(c, handle("inside"), finals, texts).error(), ErrFinalControlAsStep));
  EXPECT_TRUE(base::Is(refuseNativeFinalAsNext(c, handle("holder"), finals, texts).error(), ErrFinalControlAsStep));
  EXPECT_TRUE(base::Is(refuseNativeFinalAsNext(c, handle("worded"), finals, texts).error(), ErrFinalTextAsStep));
  EXPECT_TRUE(base::Is(refuseNativeFinalAsNext(c, std::nullopt, finals, texts).error(), ErrNoStepControl));
  // A pattern that does not compile leads to a refusal, not to a skipped check, because a control
  // that cannot be judged might be the final one.
  const std::string bad[] = {"("};
  EXPECT_FALSE(refuseNativeFinalAsNext(c, handle("plain"), {}, bad));
  // This selector makes the page script throw, so the element is not classified and counts as
  // refused even though it is an ordinary button.
  const std::string unparsable[] = {"[["};
  base::Status st = refuseNativeFinalAsNext(c, handle("plain"), unparsable, {});
  ASSERT_FALSE(st);
  // Only the start of the message is compared; what follows depends on the browser's own wording
  // of the failure.
  EXPECT_EQ(st.error().Message().rfind("apply: cannot classify native step control: ", 0), 0u);
}

// The refusal stands in the form's text from the start, so the walk has to notice it after filling
// and stop before it presses Next. The status is good: the flagged result tells the user.
TEST_F(WizardWalk, ResumeRefusedBySiteEndsTheWalk) {
  cdp::Page p = Served("/resume-refused", R"(<form id="app"><h2>Upload</h2><label>First name <input name="first"></label>
    <p>We were unable to attach your resume. Please try again.</p><button type="button" id="n" onclick="document.title='x'">Next</button></form>)");
  filler f = quick(p, "#app");
  // The form has no file input, so the résumé result is put there by hand to have something to
  // mark.
  f.out.push_back(FieldResult{.Label = "Resume", .FieldType = "file", .Value = "cv.pdf", .Source = "resume", .Intent = "resume"});
  stepper s(p, f, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  base::Status st = s.run(runContext());
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_FALSE(s.final);
  EXPECT_EQ(f.out[0].Value, "");
  EXPECT_EQ(f.out[0].Source, "skipped");
  EXPECT_EQ(f.out[0].Err, "site rejected resume attachment");
  EXPECT_TRUE(f.out[0].NeedsReview);
  auto title = p.Evaluate(ctx_, "document.title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->get<std::string>(), "");
}

// An InHire-like first step that refuses the attached résumé with a
// message in the form, in one of the languages the sites use.
std::string refusingStep(const std::string& message) {
  // The help text in the aside repeats the refusal outside the form. It catches a check that reads
  // the whole page when a form root is known.
  return R"(<form id="app" onsubmit="return false">
  <section id="s1"><h2>Seus dados</h2><label>First name <input name="first"></label>
    <label>Currículo <input type="file" name="cv"></label>
    <p class="error">)" + message + R"(</p>
    <button type="button" id="n1">Next</button></section>
  <section id="s2" hidden><h2>Contact</h2><label>Email <input name="email" type="email"></label>
    <button type="submit" id="send">Submit application</button></section>
</form>
<aside id="help">We were unable to attach your resume? Read our help.</aside>
<script>n1.onclick = () => { s1.hidden = true; s2.hidden = false; };</script>)";
}

// The whole walk on a page with a real file input, where the résumé result comes from the filler
// itself.
TEST_F(WizardWalk, ARefusedResumeStopsTheWalkAndMarksTheResumeFields) {
  cdp::Page p = Served("/refused", refusingStep("Não foi possível anexar o currículo. Tente outro arquivo."));
  filler f = quick(p, "#app");
  stepper s(p, f, wizardSpec{}, submitSpec{}, std::vector<std::string>{"#app"});
  base::Status st = s.run(runContext());
  ASSERT_TRUE(st) << st.error().Message();
  auto shown = p.Evaluate(ctx_, "String(s2.hidden)");
  ASSERT_TRUE(shown);
  // The second section appears only through the button's handler, so it being hidden shows that
  // Next was not pressed.
  EXPECT_EQ(shown->get<std::string>(), "true") << "the walk never pressed Next";
  int resumes = 0;
  // The error belongs to the results with the résumé intent; the name field beside them must not
  // get it.
  for (const FieldResult& r : f.result().Fields) {
    if (r.Intent != "resume") {
      EXPECT_NE(r.Err, "site rejected resume attachment") << r.Label;
      continue;
    }
    ++resumes;
    EXPECT_EQ(r.Value, "");
    EXPECT_EQ(r.Source, "skipped");
    EXPECT_EQ(r.Err, "site rejected resume attachment");
    EXPECT_TRUE(r.NeedsReview);
  }
  // Without this count the loop would also pass if no résumé result existed at all.
  EXPECT_EQ(resumes, 1);
}

TEST_F(WizardWalk, ResumeRefusalsAreReadInTheFormRootOnly) {
  struct c {
    std::string message;
    std::string root;
    // Whether the page counts as refusing. The same empty message gives false with the root "#app"
    // and true with no root, since the whole body then includes the help text. A root that is not
    // on the page gives false although the form does show a refusal.
    bool rejected;
  } cases[] = {
      {"We were unable to attach your resume.", "#app", true},
      {"NAO CONSEGUIMOS ANEXAR SEU CURRICULO", "#app", true},
      {"No se ha podido adjuntar tu currículum", "#app", true},
      {"No hemos podido adjuntar el curriculum", "", true},
      {"Currículo anexado com sucesso", "#app", false},
      // The help text outside the form root names the refusal too.
      {"", "#app", false},
      {"", "", true},
      {"Não foi possível anexar o currículo", "#missing", false},
  };
  for (const c& x : cases) {
    // Names the row in any failure, because all rows share the same checks.
    SCOPED_TRACE(x.message + " in " + x.root);
    cdp::Page p = Served("/refusal", refusingStep(x.message));
    filler f = quick(p, x.root);
    // The source here is "profile" and not "resume", so the result is recognised by its intent
    // alone.
    f.out.push_back(FieldResult{.Label = "CV", .Value = "cv.pdf", .Source = "profile", .Intent = "resume"});
    f.out.push_back(FieldResult{.Label = "Name", .Value = "Maria", .Source = "profile", .Intent = "first_name"});
    EXPECT_EQ(resumeAttachmentRejected(ctx_, f), x.rejected);
    // A refusal sets the error and empties the value together; without one both stay as they were.
    EXPECT_EQ(f.out[0].Err.empty(), !x.rejected);
    EXPECT_EQ(f.out[0].Value.empty(), x.rejected);
    EXPECT_EQ(f.out[1].Value, "Maria") << "other fields stay as they were";
    EXPECT_EQ(f.out[1].Err, "");
  }
}

}  // namespace
}  // namespace kestrova::apply
