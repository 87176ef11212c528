// Which options the choice filler picks for a value, what it does with a
// page that answers as a test sets, and on fixture forms in a real headless
// Chromium, read back from the page after each fill.
#include "apply/step/choice_field.h"

#include <gtest/gtest.h>

#include <map>

#include "apply/step/choice_testing.h"

namespace kestrova::apply {
namespace {

// Builds a control whose options have the same ID and Click, "o0", "o1" and so on, so a click on
// the fake page flips the very state that checked() reads. A test that needs a separate click
// target changes Click afterwards. The label is "Question" unless a test replaces it, and since
// drafts are looked up by label, the answer has to be stored under the same text.
control group(std::string kind, std::vector<std::string> labels, bool multiple = false) {
  control c{.ID = "q", .Kind = kind, .Type = kind, .Label = "Question", .Multiple = multiple};
  for (size_t i = 0; i < labels.size(); ++i) {
    const std::string id = "o" + std::to_string(i);
    c.Options.push_back({.ID = id, .Click = id, .Label = labels[i]});
  }
  return c;
}

// Keeps an empty list apart from nullopt: "No" to a consent box decides that nothing is ticked,
// while "Tuesday" decides nothing at all. The same table runs through both pickers, which must
// agree wherever no Other option takes the value.
TEST(PickOptions, ValuesBecomeOptionIndexes) {
  const control consent = group("checkbox", {"I agree to the privacy policy"});
  const control skills = group("checkbox", {"Python", "Go", "C++", "Rust", "Other"}, true);
  const control yesNo = group("radio", {"Yes", "No"});
  const control source = group("radio", {"LinkedIn", "A friend", "Other (please specify)"});
  // The control is held by pointer so that the loop can tell by address which group a case uses.
  struct tc {
    const char* name;
    const control* c;
    std::string value;
    choice want;
    std::string custom;  // of pickOptionsWithCustom
  } cases[] = {
      {"consent yes", &consent, "Yes", std::vector<int64_t>{0}, ""},
      {"consent by its label", &consent, "I agree to the privacy policy", std::vector<int64_t>{0}, ""},
      {"consent no is an empty choice", &consent, "No", std::vector<int64_t>{}, ""},
      {"consent declined is an empty choice", &consent, "Prefer not to say", std::vector<int64_t>{}, ""},
      {"consent unclear is no choice", &consent, "Tuesday", std::nullopt, ""},
      {"several parts", &skills, "Go, Rust; Python", std::vector<int64_t>{1, 3, 0}, ""},
      {"nothing named", &skills, "Cobol", std::nullopt, ""},
      {"radio yes", &yesNo, "yes", std::vector<int64_t>{0}, ""},
      {"radio no", &yesNo, "No", std::vector<int64_t>{1}, ""},
      {"free text needs the other option", &yesNo, "My cousin told me", std::nullopt, ""},
  };
  // The vectors are compared in order, so the indexes must follow the value and not the option
  // list: "Go, Rust; Python" gives 1, 3, 0, with both the comma and the semicolon separating
  // parts.
  for (const tc& t : cases) {
    EXPECT_EQ(pickOptions("", t.value, *t.c), t.want) << t.name;
    choiceWithCustom w = pickOptionsWithCustom("", t.value, *t.c);
    if (t.c == &skills && t.value == "Cobol") continue;  // an Other box takes it: below
    EXPECT_EQ(w.chosen, t.want) << t.name;
    EXPECT_EQ(w.custom, t.custom) << t.name;
  }
  // Free text lands on the Other option with the text for its box.
  choiceWithCustom other = pickOptionsWithCustom("", "  My cousin told me ", source);
  // Index 2 is "Other (please specify)". The outer spaces of the value are gone from the custom
  // text, but its wording is unchanged.
  EXPECT_EQ(other.chosen, (std::vector<int64_t>{2}));
  EXPECT_EQ(other.custom, "My cousin told me");
  // Without the custom variant the same value is no choice, since a caller of pickOptions would
  // have no text to put in the Other box.
  EXPECT_EQ(pickOptions("", "My cousin told me", source), std::nullopt);
  choiceWithCustom many = pickOptionsWithCustom("", "Go, Cobol", skills);
  ASSERT_TRUE(many.chosen);
  // Checked by membership, which leaves the order of the two open: 1 is Go, named by the value,
  // and 4 is Other, taken for the part that fits no label. Just that part, "Cobol", becomes the
  // free text.
  EXPECT_NE(std::find(many.chosen->begin(), many.chosen->end(), 1), many.chosen->end());
  EXPECT_NE(std::find(many.chosen->begin(), many.chosen->end(), 4), many.chosen->end());
  EXPECT_EQ(many.custom, "Cobol");
}

using testing::ChoiceDecisions;
using testing::fakeChoicePage;
using testing::oneAnswer;


// Starts from boxes that are partly right, so the filler has to compare the page with the wanted
// set and click the differences. Clicking all wanted boxes would turn Python off.
TEST_F(ChoiceDecisions, CheckboxGroupsEndWithExactlyTheChosenBoxes) {
  control c = group("checkbox", {"Python", "Go", "C++", "Rust"}, true);
  page.on = {{"o0", true}, {"o2", true}};  // Python and C++ were ticked before
  answer("Question", "Go, Rust, Python");
  FieldResult r = run(c);
  // The value lists the labels in the order of the answer, whereas the clicks below run in the
  // order of the options.
  EXPECT_EQ(r.Value, "Go, Rust, Python");
  EXPECT_EQ(r.Source, "draft");
  EXPECT_TRUE(page.on["o0"] && page.on["o1"] && page.on["o3"]);
  EXPECT_FALSE(page.on["o2"]);
  EXPECT_EQ(page.clicks, (std::vector<std::string>{"o1", "o2", "o3"}));  // Python was left alone

  // A consent box answered no is unchecked, and only when it was checked.
  control consent = group("checkbox", {"I agree"});
  answer("Question", "No");
  // Cleared once for the two runs that follow, so the final count of 1 covers both: the first run
  // unticks the box, the second finds it off and leaves it.
  page.clicks.clear();
  page.on = {{"o0", true}};
  r = run(consent);
  EXPECT_FALSE(page.on["o0"]);
  // An empty value with source "draft" records an answered no; a field left blank for review would
  // carry "skipped" instead.
  EXPECT_EQ(r.Value, "");
  EXPECT_EQ(r.Source, "draft");
  r = run(consent);
  EXPECT_EQ(page.clicks.size(), 1u);
}

// The fake flips a state on each click that it does not ignore, so clicking a radio that is
// already on would turn it off and show up here.
TEST_F(ChoiceDecisions, RadiosAreNeverClickedOffAndADeafOptionFails) {
  control c = group("radio", {"Yes", "No"});
  answer("Question", "No");
  page.on = {{"o1", true}};
  FieldResult r = run(c);
  EXPECT_EQ(r.Value, "No");
  EXPECT_TRUE(page.clicks.empty());

  // A drawn circle whose click target ignores the click: the input itself
  // is clicked, and a radio that never shows checked fails.
  control drawn = c;
  // Click now differs from ID: the click goes to "label0" while the state is read from "o0". The
  // fake records a click before ignoring it, so the expected list shows the label tried first and
  // the input second.
  drawn.Options[0].Click = "label0";
  answer("Question", "Yes");
  page.deaf = {"label0"};
  r = run(drawn);
  EXPECT_EQ(r.Value, "Yes") << r.Err;
  EXPECT_EQ(page.clicks, (std::vector<std::string>{"label0", "o0"}));
  // The previous run left "o0" on. Without this reset the filler would find the option already
  // chosen and never reach the failure.
  page.on.clear();
  page.deaf = {"label0", "o0"};
  r = run(drawn);
  EXPECT_EQ(r.Err, "\"Yes\" did not toggle");
  EXPECT_EQ(r.Value, "");
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_TRUE(r.NeedsReview);
}

// Follows one question through a draft that fits no option, a declined answer, and then an
// answerer whose reply is matched against the labels in its turn.
TEST_F(ChoiceDecisions, UnmatchedAnswersAndTheAI) {
  control c = group("radio", {"Remote", "Hybrid", "On site"});
  c.Label = "Preferred schedule";
  answer("Preferred schedule", "Weekends only");
  FieldResult r = run(c);  // no answerer
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_TRUE(r.NeedsReview);  // neither a no nor a decline
  answer("Preferred schedule", "Prefer not to say");
  r = run(c);
  EXPECT_FALSE(r.NeedsReview);  // declining an optional question troubles nobody
  c.Required = true;
  r = run(c);
  EXPECT_TRUE(r.NeedsReview);

  oneAnswer ai;
  f.ans = &ai;
  // The draft still holds "Prefer not to say". With it gone the label lookup returns null, which
  // leaves the question to the answerer.
  drafts.clear();
  ai.reply = "Hybrid";
  r = run(c);
  EXPECT_EQ(r.Value, "Hybrid");
  EXPECT_EQ(r.Source, "llm");
  ASSERT_EQ(ai.asked.size(), 1u);
  EXPECT_EQ(ai.asked[0].Options, (std::vector<std::string>{"Remote", "Hybrid", "On site"}));
  ai.reply = "Whenever";
  r = run(c);
  EXPECT_EQ(r.Err, "answer \"Whenever\" matches no option");
  EXPECT_EQ(r.Source, "skipped");

  // A long list is asked as free text and the answer matched back.
  control big = group("select", {});
  big.Label = "Country of birth";
  // These options have labels but no IDs, which is enough for a native select because it is set
  // through selectLabels and not by clicks.
  for (int i = 0; i < 250; ++i) big.Options.push_back({.Label = "Country " + std::to_string(i)});
  ai.asked.clear();
  ai.reply = "Country 217";
  r = run(big);
  EXPECT_EQ(r.Value, "Country 217") << r.Err;
  ASSERT_EQ(ai.asked.size(), 1u);
  // The reply must be matched as a whole label: "Country 2" and "Country 21" are options too, and
  // both are prefixes of "Country 217".
  EXPECT_TRUE(ai.asked[0].Options.empty());
  EXPECT_EQ(page.selected, (std::vector<std::string>{"Country 217"}));
}

TEST_F(ChoiceDecisions, OtherOptionTextIsItsOwnField) {
  control c = group("radio", {"LinkedIn", "Referral", "Other"});
  c.Label = "How did you hear about us?";
  answer("How did you hear about us?", "A newsletter");
  // The fake returns this box whatever option it is asked about.
  page.box = customHit{.ID = "otherText", .Kind = "text"};
  FieldResult r = run(c);
  EXPECT_EQ(r.Value, "Other");
  EXPECT_EQ(fields->typed, (std::vector<std::pair<std::string, std::string>>{{"otherText", "A newsletter"}}));
  // run() returns the choice's own result without adding it to the filler's output, so the single
  // entry here is the free text, under the question's label.
  ASSERT_EQ(f.out.size(), 1u);
  EXPECT_EQ(f.out[0].Label, "How did you hear about us?");
  EXPECT_EQ(f.out[0].Value, "A newsletter");
  EXPECT_EQ(f.out[0].Source, "draft");
  // Marking the box as done keeps the step from filling it again as a separate text field.
  EXPECT_TRUE(f.done.contains("otherText"));

  // Without a box the choice stands.
  page.box.reset();
  // Turns Other off again, so the second run has to choose it anew and then finds no box for the
  // text.
  page.on.clear();
  r = run(c);
  EXPECT_EQ(r.Value, "Other");
  EXPECT_TRUE(r.Err.empty());
}

TEST_F(ChoiceDecisions, AMultipleSelectReportsWhatThePageHolds) {
  control c = group("select", {"English", "Portuguese", "Spanish"}, true);
  c.Label = "Languages";
  answer("Languages", "Spanish, English");
  FieldResult r = run(c);
  // The fake hands back the labels as it was given them, so the order of the answer survives here;
  // a real select reports them in document order.
  EXPECT_EQ(page.selected, (std::vector<std::string>{"Spanish", "English"}));
  EXPECT_EQ(r.Value, "Spanish, English");
  EXPECT_FALSE(r.NeedsReview);
  // The fake now cuts the list to its first label, "Spanish". The result takes its value from what
  // the page returned, and the missing "English" sends it to review.
  page.keepOnly = 1;  // a select that keeps one
  r = run(c);
  EXPECT_EQ(r.Value, "Spanish");
  EXPECT_TRUE(r.NeedsReview);
}

TEST_F(ChoiceDecisions, TheHookPassesOtherKindsOn) {
  // The page is a member of the fixture, so the pointer gets a deleter that does nothing; the
  // default one would delete an object that was not allocated on its own.
  std::shared_ptr<choicePage> shared(&page, [](fakeChoicePage*) {});
  std::vector<std::string> passed;
  kindFiller hook = choiceKinds(
      [&](const base::Context&, filler&, std::string_view, const control& c, FieldResult r) {
        passed.push_back(c.ID);
        r.Value = "cv.pdf";
        return r;
      },
      shared);
  control file{.ID = "up", .Kind = "file", .Label = "Resume", .Required = true};
  EXPECT_EQ(hook(ctx, f, "", file, f.describe(file).second).Value, "cv.pdf");
  control radio = group("radio", {"Yes", "No"});
  answer("Question", "Yes");
  EXPECT_EQ(hook(ctx, f, "", radio, f.describe(radio).second).Value, "Yes");
  // The radio is absent from the list, which shows that the hook handled it itself.
  EXPECT_EQ(passed, (std::vector<std::string>{"up"}));
  // Without a filler for them such kinds are skipped, for review when required.
  FieldResult r = choiceKinds(nullptr, shared)(ctx, f, "", file, f.describe(file).second);
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_TRUE(r.NeedsReview);
}

// A form of every choice kind the filler takes. The "Relocate" radios are
// drawn: their inputs are tiny and their labels swallow clicks.
const char* const kChoiceForm = R"(<form id=f>
  <fieldset><legend>Are you willing to relocate?</legend>
    <label id=ly><input type=radio name=rel value=y style="width:1px;height:1px;opacity:0.01"> Yes</label>
    <label id=ln><input type=radio name=rel value=n style="width:1px;height:1px;opacity:0.01"> No</label>
  </fieldset>
  <fieldset><legend>Skills</legend>
    <label><input type=checkbox name=sk value=py checked> Python</label>
    <label><input type=checkbox name=sk value=go> Go</label>
    <label><input type=checkbox name=sk value=cc checked> C++</label>
    <label><input type=checkbox name=sk value=rs> Rust</label>
  </fieldset>
  <label><input type=checkbox id=terms name=terms> I accept the terms</label>
  <label>Shift <select id=sh><option value="">Choose</option><option>Day</option><option>Night</option></select></label>
  <label>Languages <select id=lang multiple><option>English</option><option>Portuguese</option><option>Spanish</option></select></label>
  <fieldset><legend>How did you hear about us?</legend>
    <label><input type=radio name=src value=li> LinkedIn</label>
    <label><input type=radio name=src value=ot> Other</label>
    <input id=srcText name=srcText aria-label="Please specify">
  </fieldset>
  </form>
  <script>
    window.changes = 0;
    lang.addEventListener('change', () => changes++);
    for (const l of [ly, ln]) l.addEventListener('click', e => { if (e.target === l) e.preventDefault(); });
  </script>)";

class ChoiceOnPage : public testing::ChoicePageTest {};

TEST_F(ChoiceOnPage, EveryKindReachesThePage) {
  cdp::Page p = Page(kChoiceForm);
  // The filler looks its answers up in the fixture, and another call to quick() replaces them, so
  // one filler should be finished with before the next is made.
  filler f = quick(p, {{"Are you willing to relocate?", "Yes"},
                       {"Skills", "Go, Rust, Python"},
                       {"I accept the terms", "Yes"},
                       {"Shift", "Night"},
                       {"Languages", "Spanish, English"},
                       {"How did you hear about us?", "A newsletter"}});
  {
    base::Status st = f.fillStep(ctx_);
    ASSERT_TRUE(st) << st.error().Message();
  }
  auto v = p.Evaluate(ctx_, R"([
      document.querySelector('[name=rel]:checked')?.value,
      [...document.querySelectorAll('[name=sk]:checked')].map(e => e.value).join(' '),
      String(terms.checked), sh.value,
      [...lang.selectedOptions].map(o => o.text).join(' '),
      document.querySelector('[name=src]:checked')?.value, srcText.value, String(changes)].join('|'))");
  ASSERT_TRUE(v) << v.error().Message();
  // The parts come in the order of the script's array. C++ was ticked in the markup and is now
  // off, and the checked values read in document order. The final 1 counts change events on the
  // language select: both languages are set with a single event.
  EXPECT_EQ(v->get<std::string>(), "y|py go rs|true|Night|English Spanish|ot|A newsletter|1");

  // The Other choice and its free text share one label, so text results are stored under a "text:"
  // prefix and neither overwrites the other.
  std::map<std::string, FieldResult> byLabel;
  for (const FieldResult& r : f.result().Fields) {
    EXPECT_FALSE(byLabel.contains(r.Label) && r.FieldType != "text") << "twice: " << r.Label;
    // The Other box is filled with its question, never again as a field of its own.
    EXPECT_NE(r.Label, "Please specify");
    if (r.FieldType == "text") {
      byLabel["text:" + r.Label] = r;
    } else {
      byLabel[r.Label] = r;
    }
  }
  EXPECT_EQ(byLabel["Are you willing to relocate?"].Value, "Yes") << byLabel["Are you willing to relocate?"].Err;
  EXPECT_EQ(byLabel["Skills"].Value, "Go, Rust, Python");
  // A ticked consent box reports its own label, not the "Yes" that answered it.
  EXPECT_EQ(byLabel["I accept the terms"].Value, "I accept the terms");
  EXPECT_EQ(byLabel["Shift"].Value, "Night");
  EXPECT_EQ(byLabel["Languages"].Value, "English, Spanish");  // as the page holds them
  // The answer was "Spanish, English", so a mere difference in order does not count as a mismatch.
  EXPECT_FALSE(byLabel["Languages"].NeedsReview);
  EXPECT_EQ(byLabel["How did you hear about us?"].Value, "Other");
  EXPECT_EQ(byLabel["text:How did you hear about us?"].Value, "A newsletter");
  EXPECT_EQ(byLabel["text:How did you hear about us?"].Source, "draft");
}

// The elements carry their data-zt-id in the markup because the page operations are called
// directly here, with no filler run before them.
TEST_F(ChoiceOnPage, AnOptionThePageLacksAndARadioThatNeverChecks) {
  cdp::Page p = Page(R"HTML(<label>Shift <select id=sh data-zt-id=sh><option>Day</option></select></label>
    <div role=radiogroup><button type=button role=radio data-zt-id=b1 onclick="event.stopPropagation()">Yes</button></div>)HTML");
  std::shared_ptr<choicePage> page = newChoicePage(p, nullptr, base::Millisecond, 2 * base::Millisecond);
  std::vector<std::string> labels{"Night"};
  // The list has just "Day", so asking for "Night" is an error and not an empty list of held
  // labels.
  base::Result<std::vector<std::string>> held = page->selectLabels(ctx_, "sh", labels);
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().Message(), "option not found");
  // The button's click handler changes neither its class nor an aria state, so no click can make
  // it read as checked.
  base::Status st = toggle(ctx_, *page, "buttons", option{.ID = "b1", .Click = "b1", .Label = "Yes"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "\"Yes\" did not toggle");
  // Pressed state by class or aria reads as checked.
  (void)p.Evaluate(ctx_, "document.querySelector('[data-zt-id=b1]').className = 'btn btn--selected'");
  EXPECT_TRUE(page->checked(ctx_, "b1"));
  (void)p.Evaluate(ctx_, "document.querySelector('[data-zt-id=b1]').className = 'unselected'");
  // "unselected" contains the letters of "selected" but must read as off, so a plain substring
  // search on the class would be wrong.
  EXPECT_FALSE(page->checked(ctx_, "b1"));
  // An element that cannot be found reads as not checked.
  EXPECT_FALSE(page->checked(ctx_, "missing"));
}

}  // namespace
}  // namespace kestrova::apply
