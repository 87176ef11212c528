// Snapshots of real fixture forms in headless Chromium, through the
// engine's send check and its kept review tabs.
#include "apply/run/engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apply/page/errors.h"
#include "apply/page/tab_testing.h"
#include "apply/run/engine_testing.h"
#include "apply/step/choice_testing.h"
#include "apply/step/drafts.h"

namespace kestrova::apply {
namespace {

// A form as a review leaves it.
constexpr const char* kReviewed = R"(<form>
<label>Full name * <input name=fn required value="Maria Silva"></label>
<label>Country <select name=country><option value="">--</option><option selected>Brazil</option>
<option>Argentina</option></select></label>
<label>Portfolio <input name=pf></label>
<fieldset><legend>Languages you write</legend>
<label><input type=checkbox name=k value=a checked> C++</label>
<label><input type=checkbox name=k value=b checked> Go</label>
<label><input type=checkbox name=k value=c> Rust</label></fieldset>
<label><input type=checkbox name=t id=terms required> I accept the terms</label>
</form>)";

// Finds by a case-sensitive part of the label and returns the first match, or null when no label
// holds it. The pointer points into `snap`, so that vector must outlive it and stay unchanged.
const SnapshotField* find(const std::vector<SnapshotField>& snap, std::string_view label) {
  for (const SnapshotField& s : snap) {
    if (s.Label.find(label) != std::string::npos) return &s;
  }
  return nullptr;
}

// Builds one draft from each field read, in the same order, standing for a review that saved
// exactly what the page showed.
std::vector<Draft> asDrafts(const std::vector<SnapshotField>& snap) {
  return {snap.begin(), snap.end()};
}

// Fixture pages read by an engine's own check, outside any run.
class SnapshotOnPage : public testing::OneTab<testing::BrowserTest> {
 protected:
  // No adapters are given: these tests call the engine's check directly, so no run has to choose
  // one.
  void SetUp() override { engine_ = NewEngine(*browser_, {}); }
  std::unique_ptr<Engine> engine_;
};

// The check inside engine runs, and the kept review tabs.
class DraftsInRuns : public testing::EngineTest {};

TEST_F(SnapshotOnPage, SnapshotShowsWhatThePageHolds) {
  cdp::Page p = Page(kReviewed);
  filler f = newFiller(ctx_, p, nullptr, false, {}, Applicant{});
  base::Result<std::vector<SnapshotField>> snap = snapshot(ctx_, f);
  ASSERT_TRUE(snap) << snap.error().Message();
  const SnapshotField* name = find(*snap, "Full name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Value, "Maria Silva");
  EXPECT_TRUE(name->Required);
  EXPECT_EQ(name->Intent, "full_name");
  EXPECT_FALSE(name->Ref.empty());
  const SnapshotField* langs = find(*snap, "Languages");
  ASSERT_NE(langs, nullptr);
  // The fieldset reads as one field under its legend: the ticked boxes' labels joined in page
  // order, with the unticked Rust left out.
  EXPECT_EQ(langs->Value, "C++, Go");
  const SnapshotField* terms = find(*snap, "terms");
  ASSERT_NE(terms, nullptr);
  EXPECT_EQ(terms->Value, "");
  EXPECT_TRUE(terms->Required);
  ASSERT_NE(find(*snap, "Country"), nullptr);
  EXPECT_NE(find(*snap, "Country")->Value.find("Brazil"), std::string::npos);
  // The drafts are copied from this very reading, so no value differs, yet the terms label comes
  // back instead of an empty string. A required box that both sides show as unticked still counts
  // as a mismatch.
  EXPECT_EQ(snapshotMismatch(asDrafts(*snap), *snap), terms->Label) << "a required box left unticked";
}

TEST_F(SnapshotOnPage, TheSendCheckRefusesAChangedForm) {
  cdp::Page p = Page(kReviewed);
  // Ticked before the form is saved, because a required box left empty is refused even when the
  // drafts agree with it.
  ASSERT_TRUE(p.Evaluate(ctx_, "terms.checked = true"));
  filler f = newFiller(ctx_, p, nullptr, false, {}, Applicant{});
  base::Result<std::vector<SnapshotField>> saved = snapshot(ctx_, f);
  ASSERT_TRUE(saved) << saved.error().Message();
  const std::vector<Draft> drafts = asDrafts(*saved);
  ASSERT_TRUE(engine_->checkSnapshot);
  base::Status same = engine_->checkSnapshot(ctx_, p, drafts);
  EXPECT_TRUE(same) << same.error().Message();

  // Each script makes one change to a form that matches. Index 2 of the select is Argentina, after
  // the blank option and Brazil; the portfolio was blank when saved, so filling it must be refused
  // as well.
  struct Change {
    std::string name, script;
  } changes[] = {
      {"another country", "document.querySelector('select').selectedIndex = 2"},
      {"a value never reviewed", "document.querySelector('[name=pf]').value = 'https://x.dev'"},
      {"a required box unticked", "terms.checked = false"},
      {"a name cleared", "document.querySelector('[name=fn]').value = ''"},
  };
  for (const Change& c : changes) {
    // The form is loaded anew for each case, so an earlier change can't cause a later refusal. The
    // drafts come from another load of the same form, so they have to match across loads.
    cdp::Page q = Page(kReviewed);
    ASSERT_TRUE(q.Evaluate(ctx_, "terms.checked = true"));
    // Passing here first ties the refusal below to the script that runs in between.
    ASSERT_TRUE(engine_->checkSnapshot(ctx_, q, drafts)) << c.name << ": unchanged first";
    ASSERT_TRUE(q.Evaluate(ctx_, c.script)) << c.name;
    base::Status st = engine_->checkSnapshot(ctx_, q, drafts);
    ASSERT_FALSE(st) << c.name;
    // The message ends here, without the text added when a form can't be read, so the refusal came
    // from comparing values and not from a failed read.
    EXPECT_EQ(st.error().Message(), "snapshot_mismatch: the form changed since it was saved") << c.name;
    EXPECT_TRUE(base::Is(st.error(), ErrSnapshotMismatch)) << c.name;
  }
}

// The check takes no form argument. It finds the run state in the context under `runKey`, and the
// form's root recorded there by the fill is what keeps controls outside the form out of the
// comparison.
TEST_F(SnapshotOnPage, TheSendCheckReadsTheFormTheRunFilled) {
  // The page has a search box outside the application form.
  const std::string page = std::string(kReviewed) + "<div><label>Search jobs <input name=q></label></div>";
  cdp::Page p = Page(page);
  ASSERT_TRUE(p.Evaluate(ctx_, "terms.checked = true"));
  // The run's step filler records the form it fills in the run's state.
  auto rs = std::make_shared<runState>();
  base::Context run = base::WithValue(ctx_, runKey, rs);
  filler f = newFiller(run, p, nullptr, false, {.Root = "form"}, Applicant{});
  f.settleFor = base::Millisecond;
  f.otherKinds = nullptr;
  f.pageOps = std::make_shared<testing::nullFieldPage>();  // lists nothing, writes nothing
  // Nothing is typed by this fill; it is run for what it leaves behind, the form recorded in
  // `rs->form`.
  ASSERT_TRUE(f.fillStep(run));
  ASSERT_NE(rs->form, nullptr);
  EXPECT_EQ(rs->form->Root, "form");
  // This context carries no run state, so the root is given by hand to make the saved drafts cover
  // the form alone.
  filler reviewed = newFiller(ctx_, p, nullptr, false, {.Root = "form"}, Applicant{});
  base::Result<std::vector<SnapshotField>> saved = snapshot(ctx_, reviewed);
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_EQ(find(*saved, "Search jobs"), nullptr);

  // Text typed into the search box is no change of the form.
  ASSERT_TRUE(p.Evaluate(ctx_, "document.querySelector('[name=q]').value = 'designer'"));
  // `run` is passed here, not `ctx_`: without the recorded root, the read could take in the search
  // box, a filled field that no draft has.
  base::Status st = engine_->checkSnapshot(run, p, asDrafts(*saved));
  EXPECT_TRUE(st) << st.error().Message();
}

TEST_F(SnapshotOnPage, AFormThatCannotBeReadIsRefused) {
  cdp::Page p = Page(kReviewed);
  // A run whose tab has left the addresses it may act on cannot read its form.
  auto rs = std::make_shared<runState>();
  // Refuses whatever address the tab shows, which makes the read itself fail.
  rs->destination = [](const std::optional<base::url::URL>&) { return false; };
  base::Context ctx = base::WithValue(ctx_, runKey, rs);
  base::Status st = engine_->checkSnapshot(ctx, p, {Draft{.Label = "Full name", .FieldType = "text"}});
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrSnapshotMismatch));
  // The draft's blank name would not match "Maria Silva" either, so the error kind alone proves
  // little; the ending of the message shows that the read failed.
  EXPECT_EQ(st.error().Message(), "snapshot_mismatch: the form changed since it was saved: the form could not be read");
}

TEST_F(DraftsInRuns, SubmitGateUsesTheDraftCheck) {
  Applicant a;
  a.CompareDrafts = true;
  // Differs from the page's "Maria Silva" in case only, which the first gate call must accept.
  a.Drafts = {Draft{.Label = "Full name", .FieldType = "text", .Intent = "full_name", .Value = "maria silva"}};
  std::vector<base::Status> gates;
  adapter_->fill = [&](const base::Context& ctx, const cdp::Page& tab, const Applicant&, Mode) {
    SubmitGate g = submitGateOf(ctx);
    // An ASSERT can't be used in a lambda that returns a value, so the gate is tested again before
    // each call; calling an empty function would throw.
    EXPECT_TRUE(g);
    EXPECT_TRUE(tab.Evaluate(ctx, R"(document.body.innerHTML =
      '<form><label>Full name <input name=fn value="Maria Silva"></label></form>')"));
    if (g) gates.push_back(g());
    EXPECT_TRUE(tab.Evaluate(ctx, "document.querySelector('[name=fn]').value = 'Someone Else'"));
    // The same gate is asked a second time within one run and must see the new name, so it has to
    // read the page at each call.
    if (g) gates.push_back(g());
    return Filled{};
  };
  // The run succeeds although the second gate call refused, since this fill records the refusals
  // and doesn't return them.
  ASSERT_TRUE(Run("s", Mode::Submit, a).Err);
  ASSERT_EQ(gates.size(), 2u);
  EXPECT_TRUE(gates[0]) << gates[0].error().Message();
  ASSERT_FALSE(gates[1]);
  EXPECT_TRUE(base::Is(gates[1].error(), ErrSnapshotMismatch));
}

TEST_F(DraftsInRuns, KeptSnapshotAndUnfilled) {
  base::Result<std::vector<SnapshotField>> none = engine_->KeptSnapshot(ctx_, "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "apply: there is no dry-run tab open");
  EXPECT_TRUE(base::Is(engine_->KeptUnfilled(ctx_, "a").error(), ErrNoKeptTab));

  engine_->KeepDryRunOpen = true;
  engine_->Embedded = true;
  // Lets job a's tab stay open once job b's is kept; the lookups by job id below need both.
  engine_->KeepMany = true;
  // The name goes unescaped into a quoted script string and an HTML attribute, so it must hold no
  // quotes.
  auto form = [](std::string name) {
    return "document.body.innerHTML = '<form><label>Full name * <input name=fn required value=\"" + name +
           "\"></label><label>Phone <input name=ph required></label><label>Notes <input name=n></label></form>'";
  };
  adapter_->fill = [&](const base::Context& ctx, const cdp::Page& tab, const Applicant& a, Mode) {
    EXPECT_TRUE(tab.Evaluate(ctx, form(a.Job.ID == "a" ? "Ana" : "Bia")));
    return Filled{};
  };
  ASSERT_TRUE(Run("a").Err);
  // Job b runs last, which makes its tab the one an empty job id names in the loop below.
  ASSERT_TRUE(Run("b").Err);
  for (const auto& [job, name] : std::vector<std::pair<std::string, std::string>>{{"", "Bia"}, {"a", "Ana"}}) {
    base::Result<std::vector<SnapshotField>> snap = engine_->KeptSnapshot(ctx_, job);
    ASSERT_TRUE(snap) << snap.error().Message();
    const SnapshotField* fn = find(*snap, "Full name");
    ASSERT_NE(fn, nullptr) << job;
    EXPECT_EQ(fn->Value, name) << "job '" << job << "'";
  }
  base::Result<std::vector<std::string>> open = engine_->KeptUnfilled(ctx_, "a");
  ASSERT_TRUE(open) << open.error().Message();
  // Full name holds "Ana" and Notes is blank but not required, which leaves Phone.
  EXPECT_EQ(*open, std::vector<std::string>{"Phone"});

  std::optional<cdp::Page> tab = engine_->KeptFor("a");
  ASSERT_TRUE(tab);
  // Typed straight into the page, past the engine's own filling, so the list can only become empty
  // if the form is read again.
  ASSERT_TRUE(tab->Evaluate(ctx_, "document.querySelector('[name=ph]').value = '+55 81 99999-0000'"));
  open = engine_->KeptUnfilled(ctx_, "a");
  ASSERT_TRUE(open);
  EXPECT_TRUE(open->empty());
}

}  // namespace
}  // namespace kestrova::apply
