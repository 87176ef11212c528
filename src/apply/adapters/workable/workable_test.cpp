/*
 * Runs the Workable hook in a browser against a form served by a local test server, with four
 * imitation select boxes that react differently to a pick. The suite shares one server, and each
 * test loads the form anew through Form. Some tests call controls and fill directly, while the dry
 * run goes through the filler's whole step. They compare the reported field results with what the
 * page itself holds, so a result that claims a pick the page did not take fails.
 */
#include "apply/adapters/workable/workable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "apply/step/choice_testing.h"
#include "base/format.h"
#include "platform/testserver/server.h"

namespace kestrova::apply {
namespace {

// Workable-like select boxes: a combobox text box, a hidden mirror input
// holding the value, and a dialog with a search box of its own and the
// option list. The boxes differ in how they take a pick: "plain" sets the
// mirror and the shown text, "shouts" shows the label in capitals without
// accents and leaves the mirror alone (and ignores Escape, closing only on
// a click elsewhere), "deaf" takes no pick at all.
constexpr const char* kForm = R"HTML(<!doctype html>
<form id="app" action="/apply" method="post">
  <div data-input-type="select" id="b-country"></div>
  <div data-input-type="select" id="b-city"></div>
  <div data-input-type="select" id="b-team"></div>
  <div data-input-type="select" id="b-size"></div>
  <label for="note">Note</label><input id="note" name="note">
  <button type="submit">Submit application</button>
</form>
<script>
const boxes = [];
function box(name, label, options, mode, required) {
  const b = document.getElementById('b-' + name);
  b.innerHTML = `<label for="c-${name}">${label}</label>
    <input id="c-${name}" role="combobox" aria-expanded="false" aria-controls="l-${name}" autocomplete="off">
    <input name="${name}" aria-hidden="true" tabindex="-1" style="position:absolute;opacity:0;width:1px;height:1px">
    <dialog id="d-${name}"><input id="s-${name}" type="text" placeholder="Search">
      <div role="listbox" id="l-${name}"></div></dialog>`;
  const cb = b.querySelector('[role=combobox]'), mirror = b.querySelector('input[name]');
  const dlg = b.querySelector('dialog'), list = b.querySelector('[role=listbox]'), search = b.querySelector('dialog input');
  mirror.required = !!required;
  const close = () => { dlg.close(); cb.setAttribute('aria-expanded', 'false'); };
  const render = () => {
    list.innerHTML = '';
    for (const o of options) {
      const t = typeof o === 'string' ? o : o.t;
      if (search.value && !t.toLowerCase().includes(search.value.toLowerCase())) continue;
      const d = document.createElement('div');
      d.setAttribute('role', 'option');
      if (o.off) d.setAttribute('aria-disabled', 'true');
      d.textContent = t;
      d.addEventListener('click', () => {
        if (mode === 'deaf') return;
        if (mode === 'plain') { mirror.value = t; cb.value = t; }
        if (mode === 'shouts') cb.value = t.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toUpperCase() + '!';
        if (mode !== 'shouts') close();
      });
      list.appendChild(d);
    }
  };
  search.addEventListener('input', render);
  cb.addEventListener('click', () => { render(); dlg.show(); cb.setAttribute('aria-expanded', 'true'); });
  boxes.push({b, mode, close, dlg});
}
document.addEventListener('keydown', e => {
  if (e.key !== 'Escape') return;
  for (const x of boxes) if (x.mode !== 'shouts') x.close();
});
document.body.addEventListener('click', e => {
  for (const x of boxes) if (!x.b.contains(e.target)) x.close();
});
box('country', 'Country', ['Argentina', 'Brazil', 'Chile'], 'plain', true);
box('city', 'City', ['Lisboa', 'São Paulo'], 'shouts', false);
box('team', 'Team', ['Design', 'Sales'], 'deaf', false);
box('size', 'Company size', [{t: 'Small', off: true}, 'Large'], 'plain', false);
</script>)HTML";

class WorkableSelects : public testing::ChoiceTest {
 protected:
  // A failed ASSERT returns from this function, so without a server the base class is never set up
  // here.
  static void SetUpTestSuite() {
    auto srv = testserver::Server::Start();
    ASSERT_TRUE(srv) << srv.error().Message();
    // release() hands the server over to the raw pointer; TearDownTestSuite deletes it.
    site_ = srv->release();
    site_->Reply("GET", "/apply", testserver::Reply::HTML(200, kForm));
    ChoiceTest::SetUpTestSuite();
  }
  // Undoes the set-up in reverse order: the base class first, then the server its pages were
  // loaded from.
  static void TearDownTestSuite() {
    ChoiceTest::TearDownTestSuite();
    delete site_;
    site_ = nullptr;
  }

  // Uses EXPECT because ASSERT can only return from a void function; a failed load is recorded and
  // the page is still returned.
  cdp::Page Form() {
    cdp::Page p = Tab();
    EXPECT_TRUE(p.Navigate(ctx_, site_->URL() + "/apply"));
    return p;
  }
  // What the page's boxes hold: each mirror's value and shown text.
  std::string Holds(const cdp::Page& p) {
    // Gives one "mirror/shown" pair per box in page order, so the untouched form reads "/,/,/,/".
    auto v = p.Evaluate(ctx_, R"([...document.querySelectorAll('[data-input-type=select]')].map(b =>
        b.querySelector('input[name]').value + '/' + b.querySelector('[role=combobox]').value).join(','))");
    EXPECT_TRUE(v) << v.error().Message();
    return v ? v->get<std::string>() : "";
  }
  // Counts over the whole log of the shared server, so a test that relies on it has to call
  // ClearLog first.
  static int Posts() {
    int n = 0;
    for (const testserver::Request& r : site_->Log()) n += r.method == "POST";
    return n;
  }
  // A later result with the same label replaces the earlier one. Indexing the map with an unknown
  // label yields a default result, so absence has to be tested with contains.
  static std::map<std::string, FieldResult> ByLabel(const filler& f) {
    std::map<std::string, FieldResult> out;
    for (const FieldResult& r : f.out) out[r.Label] = r;
    return out;
  }

  inline static testserver::Server* site_ = nullptr;
};

TEST_F(WorkableSelects, TheHookTakesTheBoxesAndHidesTheirSearchBoxes) {
  cdp::Page p = Form();
  // An open list shows its search box, which discovery then lists.
  ASSERT_TRUE(p.Evaluate(ctx_, "document.getElementById('c-country').click(), 1"));
  filler f = quick(p, {});
  auto discovered = f.discover(ctx_);
  ASSERT_TRUE(discovered) << discovered.error().Message();
  // Guards the check further down: if discovery had not listed the search box, finding none after
  // the hook would prove nothing.
  bool listed = false;
  for (const control& c : *discovered) listed = listed || c.Placeholder == "Search";
  ASSERT_TRUE(listed) << "the fixture's open search box is discovered";
  workableWidgets hook;
  std::vector<control> cs = hook.controls(f, *discovered);

  std::map<std::string, control> byLabel;
  for (const control& c : cs) byLabel[c.Label] = c;
  for (const char* label : {"Country", "City", "Team", "Company size"}) {
    ASSERT_TRUE(byLabel.contains(label)) << label;
    EXPECT_EQ(byLabel[label].Type, "workable-select") << label;
  }
  // Country is the one box built with required set, and its combobox has no such attribute, so the
  // flag can only come from the mirror.
  EXPECT_TRUE(byLabel["Country"].Required) << "its mirror is required";
  EXPECT_FALSE(byLabel["City"].Required);
  for (const control& c : cs) EXPECT_NE(c.Placeholder, "Search") << "the list's search box is dropped";
  EXPECT_EQ(byLabel["Note"].Type, discovered->back().Type) << "other controls pass as they are";
  // Keeps the page's order: the boxes, then the note.
  ASSERT_FALSE(cs.empty());
  EXPECT_EQ(cs.front().Label, "Country");
  EXPECT_EQ(cs.back().Label, "Note");

  // Reads the page directly. All four dialogs contain a search input, but the script reports just
  // those carrying a marker, and discovery marked only the one in the open dialog.
  workableReading r = workableDropdowns(ctx_, f);
  EXPECT_EQ(r.Dropdowns.size(), 4u);
  EXPECT_EQ(r.Inner.size(), 1u) << "the open dialog's search box";
  EXPECT_TRUE(r.Dropdowns[byLabel["Country"].ID].Open);
  EXPECT_EQ(r.Dropdowns[byLabel["Country"].ID].List, "l-country");
}

// Each answer takes a different path: Brazil matches as written, Sao Paulo lacks the accent, Sales
// is clicked but not taken, and Small names a disabled option.
TEST_F(WorkableSelects, ADryRunPicksTheOptionsAndSendsNothing) {
  cdp::Page p = Form();
  // The log still holds the requests of earlier tests, which would spoil the count of posts at the
  // end.
  site_->ClearLog();
  filler f = quick(p, {{"Country", "Brazil"}, {"City", "Sao Paulo"}, {"Team", "Sales"}, {"Company size", "Small"},
                       {"Note", "hello"}});
  // Has to be in place before fillStep, which reaches the hook through it.
  f.form.Widgets = std::make_shared<workableWidgets>();
  base::Status st = f.fillStep(ctx_);
  ASSERT_TRUE(st) << st.error().Message();

  std::map<std::string, FieldResult> got = ByLabel(f);
  EXPECT_EQ(got["Country"].Value, "Brazil") << got["Country"].Err;
  EXPECT_EQ(got["Country"].Options, (std::vector<std::string>{"Argentina", "Brazil", "Chile"}));
  // Shown as "SAO PAULO!" with the mirror left empty: the same words.
  EXPECT_EQ(got["City"].Value, "São Paulo") << got["City"].Err;
  // The click on Sales succeeds, but neither the shown text nor the mirror changes, so fill polls
  // for its full two seconds before giving up.
  EXPECT_EQ(got["Team"].Value, "");
  EXPECT_EQ(got["Team"].Err, "selection \"Sales\" did not stick");
  EXPECT_EQ(got["Team"].Source, "skipped");
  EXPECT_TRUE(got["Team"].NeedsReview);
  // A disabled option is no option.
  EXPECT_EQ(got["Company size"].Options, (std::vector<std::string>{"Large"}));
  // Small is left out by the option selector and Large does not match it, so fill closes the list
  // without a click.
  EXPECT_EQ(got["Company size"].Value, "");
  EXPECT_EQ(got["Company size"].Source, "skipped");
  EXPECT_FALSE(got.contains("Search")) << "the search boxes are never filled";
  EXPECT_EQ(got["Note"].Value, "hello");

  // Reads as Brazil in both places, then an empty mirror beside the shouted city, then two boxes
  // left untouched.
  EXPECT_EQ(Holds(p), "Brazil/Brazil,/SAO PAULO!,/,/");
  // The city list ignores Escape. It closes on a click whose target lies outside its box, such as
  // the one closeList dispatches on the body.
  auto open = p.Evaluate(ctx_, "[...document.querySelectorAll('dialog')].filter(d => d.open).length");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->get<int>(), 0) << "every list closed again, the shouting one by a click away";
  EXPECT_EQ(Posts(), 0);
}

TEST_F(WorkableSelects, TheAIAnswersAmongTheShownOptions) {
  cdp::Page p = Form();
  testing::oneAnswer ai;
  // The filler gets a pointer to ai, so replies set later still take effect, and ai has to outlive
  // the filler.
  filler f = quick(p, {}, &ai);
  workableWidgets hook;
  auto discovered = f.discover(ctx_);
  ASSERT_TRUE(discovered);
  std::vector<control> cs = hook.controls(f, *discovered);
  // Will point at the Company size control inside cs, so cs must not be changed while the pointer
  // is in use.
  const control* team = nullptr;
  for (const control& c : cs) {
    if (c.Label == "Company size") team = &c;
  }
  ASSERT_NE(team, nullptr);

  ai.reply = "Large";
  // fill works on its own copy of described, which is why the same value can serve for both calls.
  auto [in, described] = f.describe(*team);
  std::optional<FieldResult> r = hook.fill(ctx_, f, in, *team, described);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Value, "Large") << r->Err;
  EXPECT_EQ(r->Source, "llm");
  // One question was asked, and it offered only the enabled option: Small never reaches the AI.
  ASSERT_EQ(ai.asked.size(), 1u);
  EXPECT_EQ(ai.asked[0].Options, (std::vector<std::string>{"Large"}));

  // The list was closed after the first pick, so fill opens it again. Huge matches no option, the
  // index stays at -1 and nothing is clicked. The result's value is empty although the box still
  // shows Large from before.
  ai.reply = "Huge";
  r = hook.fill(ctx_, f, in, *team, described);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Err, "answer \"Huge\" matches no option");
  EXPECT_EQ(r->Source, "skipped");
  EXPECT_EQ(r->Value, "");
}

TEST_F(WorkableSelects, OtherControlsAreLeftToTheFiller) {
  cdp::Page p = Form();
  filler f = quick(p, {});
  workableWidgets hook;
  auto discovered = f.discover(ctx_);
  ASSERT_TRUE(discovered);
  // The controls hook has not run here, so no control has the hook's type and fill returns nullopt
  // before it touches the page.
  for (const control& c : *discovered) {
    auto [in, described] = f.describe(c);
    EXPECT_FALSE(hook.fill(ctx_, f, in, c, described)) << c.Label << " is not retyped yet";
  }
  // A retyped control whose box is gone from the page.
  control ghost{.ID = "99999", .Kind = "combobox", .Type = "workable-select", .Label = "Ghost"};
  auto [in, described] = f.describe(ghost);
  // The lookup of the element fails before the boxes are read, so fill reports a skipped field. It
  // returns nullopt only for a control of another type, or when the element exists but has no box
  // or list.
  std::optional<FieldResult> r = hook.fill(ctx_, f, in, ghost, described);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->Err.empty());
  EXPECT_EQ(r->Source, "skipped");
  EXPECT_TRUE(r->NeedsReview);
}

}  // namespace
}  // namespace kestrova::apply
