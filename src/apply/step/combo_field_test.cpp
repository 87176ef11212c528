// Which option of a drawn list names a value, and combo boxes on fixture
// widgets in a real headless Chromium: a searchable select that filters as
// the user types and shows its pick (or chips), an asynchronous type-ahead
// that lists nothing for one spelling of a country, a box that opens only on
// a key press, and one that ignores the pick.
#include "apply/step/combo_field.h"

#include <gtest/gtest.h>

#include <map>

#include "apply/step/choice_field.h"
#include "apply/step/choice_testing.h"

namespace kestrova::apply {
namespace {

TEST(ComboChoice, PlacesAndWhatTheBoxShows) {
  const std::vector<std::string> cities{"Campinas (GO)", "Campinas (SP)", "Campina Grande (PB)", "Santos/SP",
                                        "Salvador - BA"};
  struct tc {
    std::string value;
    int64_t place;
  } places[] = {
      {"Campinas - SP", 1},        // the region the value names wins
      {"Campinas, SP, Brazil", 1},
      {"Campinas", -1},            // two of that name
      {"Campinas - RJ", -1},
      {"Santos - SP", 3},          // a region after a slash
      {"Salvador", 4},             // the only Salvador
      {"Campina Grande", 2},
      {"", -1},
  };
  for (const tc& t : places) EXPECT_EQ(dropdownPlace(t.value, cities), t.place) << t.value;

  const std::vector<std::string> suggestions{"Rio de Janeiro, RJ, Brazil", "Sao Paulo, SP, Brazil"};
  EXPECT_EQ(placeSuggestion("São Paulo - SP, Brazil", suggestions), 1);
  EXPECT_EQ(placeSuggestion("Recife", suggestions), -1);
  EXPECT_EQ(placeSuggestion("", suggestions), -1);
  // For a city question a drawn dropdown finds the place, else the first
  // suggestion of the same city; other questions use the intent's chooser.
  EXPECT_EQ(pickDropdown("city", "Campinas - SP", cities), 1);
  EXPECT_EQ(pickDropdown("city", "Sao Paulo", suggestions), 1);
  const std::vector<std::string> teams{"Engineering", "Design", "Sales"};
  EXPECT_EQ(pickDropdown("", "Design", teams), 1);
  EXPECT_EQ(pickDropdown("", "Marketing", teams), -1);

  struct show {
    std::string now, before, label;
    bool want;
  } shown[] = {
      {"engineering", "", "engineering", true},
      {"team engineering", "team", "engineering", true},     // the label within the box's text
      {"sao paulo", "", "sao paulo sp brazil", true},         // a shortened label
      {"select", "select", "sao paulo sp brazil", false},     // unchanged
      {"design", "design", "engineering", false},             // the old choice stays
      {"", "", "engineering", false},
  };
  for (const show& s : shown) EXPECT_EQ(shows(s.now, s.before, s.label), s.want) << s.now << " / " << s.label;
}

class ComboDecisions : public testing::ChoiceDecisions {
 protected:
  void SetUp() override {
    ChoiceDecisions::SetUp();
    // The fake box shows a pick at once unless given a lag; a pick it never
    // shows waits out this settle.
    f.comboSettle = 300 * base::Millisecond;
  }
  FieldResult combo(const control& c, std::string_view in = "") {
    auto [got, described] = f.describe(c);
    return fillCombo(ctx, f, page, in.empty() ? got : in, c, described);
  }
};

TEST_F(ComboDecisions, APlaceholderIsNeverAnOption) {
  control c{.ID = "q", .Kind = "combobox", .Type = "wd-select", .Label = "Authorized to work?"};
  page.listed = {{"p", "Select One"}, {"y", "Yes"}, {"n", "No"}};
  answer("Authorized to work?", "select one");
  FieldResult r = combo(c);
  EXPECT_EQ(r.Options, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_TRUE(page.clicks.empty());
  answer("Authorized to work?", "Yes");
  r = combo(c);
  EXPECT_EQ(r.Value, "Yes") << r.Err;
  EXPECT_EQ(page.clicks, (std::vector<std::string>{"y"}));
}

TEST_F(ComboDecisions, TypedPlacesAndFreeText) {
  // A drawn dropdown lists cities only for what its search box holds.
  control city{.ID = "q", .Kind = "combobox", .Type = "dropdown", .Label = "City"};
  page.listed = {{"a", "Campinas (GO)"}, {"b", "Campinas (SP)"}, {"c", "Recife (PE)"}};
  page.filters = true;
  page.takesText = true;
  answer("City", "Campinas - SP, Brazil");
  FieldResult r = combo(city, "city");
  EXPECT_EQ(page.inserted, (std::vector<std::string>{"Campinas"}));
  EXPECT_EQ(r.Value, "Campinas (SP)") << r.Err;
  EXPECT_TRUE(r.Options.empty());  // nothing was listed when it opened

  // Free text on a box with an Other option goes into the box beside it.
  control heard{.ID = "h", .Kind = "combobox", .Type = "combobox", .Label = "How did you hear about us?"};
  page = {};
  page.listed = {{"l", "LinkedIn"}, {"r", "Referral"}, {"o", "Other"}};
  page.box = customHit{.ID = "why", .Kind = "text"};
  answer("How did you hear about us?", "A podcast");
  r = combo(heard);
  EXPECT_EQ(r.Value, "Other") << r.Err;
  EXPECT_EQ(fields->typed, (std::vector<std::pair<std::string, std::string>>{{"why", "A podcast"}}));
  ASSERT_FALSE(f.out.empty());
  EXPECT_EQ(f.out.back().Value, "A podcast");
}

TEST_F(ComboDecisions, ASlowBoxGetsTheFormsSettleTime) {
  control c{.ID = "q", .Kind = "combobox", .Type = "combobox", .Label = "Team"};
  answer("Team", "Design");
  page.listed = {{"e", "Engineering"}, {"d", "Design"}};
  page.lag = base::Second;
  FieldResult r = combo(c);
  EXPECT_EQ(r.Err, "selection \"Design\" did not stick");
  page = {};
  page.listed = {{"e", "Engineering"}, {"d", "Design"}};
  page.lag = base::Second;
  f.form.ComboSettle = 3 * base::Second;
  r = combo(c);
  EXPECT_EQ(r.Value, "Design") << r.Err;
  EXPECT_EQ(r.Err, "");
}

TEST_F(ComboDecisions, AMultiSelectReportsOnlyThePicksItHolds) {
  control c{.ID = "q", .Kind = "combobox", .Type = "combobox", .Label = "Languages"};
  page.listed = {{"go", "Go"}, {"rs", "Rust"}, {"py", "Python"}};
  page.multi = true;
  answer("Languages", "Go, Rust, Python");
  FieldResult r = combo(c);
  EXPECT_EQ(page.clicks, (std::vector<std::string>{"go", "rs", "py"}));
  EXPECT_EQ(r.Value, "Go, Rust, Python") << r.Err;
  EXPECT_EQ(r.Source, "draft");
  EXPECT_FALSE(r.NeedsReview);

  // A pick the page ignores is not reported, and the field is left for
  // review.
  page = {};
  page.listed = {{"go", "Go"}, {"rs", "Rust"}, {"py", "Python"}};
  page.multi = true;
  page.deaf = {"rs"};
  r = combo(c);
  EXPECT_EQ(r.Value, "Go, Python") << r.Err;
  EXPECT_TRUE(r.NeedsReview);

  // Nothing held at all: skipped with the first label quoted, or the click
  // error.
  page = {};
  page.listed = {{"go", "Go"}, {"rs", "Rust"}, {"py", "Python"}};
  page.multi = true;
  page.deaf = {"go", "rs", "py"};
  r = combo(c);
  EXPECT_EQ(r.Value, "");
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_EQ(r.Err, "selection \"Go\" did not stick");
  page.deaf.clear();
  page.broken = {"go", "rs", "py"};
  r = combo(c);
  EXPECT_EQ(r.Err, "pick option: no click");
  EXPECT_TRUE(r.NeedsReview);

  // A box that says nothing of several picks but shows one as a chip.
  page = {};
  page.listed = {{"go", "Go"}, {"rs", "Rust"}, {"py", "Python"}};
  page.held = {"Go"};
  answer("Languages", "Rust, Python");
  r = combo(c);
  EXPECT_EQ(page.clicks, (std::vector<std::string>{"rs", "py"}));
  EXPECT_EQ(r.Value, "Rust, Python") << r.Err;

  // A part that names no option leaves the field for review.
  page = {};
  page.listed = {{"go", "Go"}, {"rs", "Rust"}, {"py", "Python"}};
  page.multi = true;
  answer("Languages", "Python, Haskell");
  r = combo(c);
  EXPECT_EQ(r.Value, "Python") << r.Err;
  EXPECT_TRUE(r.NeedsReview);

  // One value in a multi-select is one ordinary pick.
  page = {};
  page.listed = {{"go", "Go"}, {"rs", "Rust"}};
  page.multi = true;
  answer("Languages", "Rust");
  r = combo(c);
  EXPECT_EQ(r.Value, "Rust") << r.Err;
  EXPECT_EQ(page.clicks, (std::vector<std::string>{"rs"}));
}

// A searchable select: a text box (role "combobox") whose list shows the
// options containing what is typed, picked by click or Enter; `multi` keeps
// every pick as a chip. With `async` the list comes 300 ms after two typed
// letters, as from a server. With `deaf` a pick changes nothing.
const char* const kWidgets = R"HTML(
<style>.chip{margin-right:4px;border:1px solid #999}</style>
<form id=f>
  <label for=team>Team</label>
  <div class=rs id=rsTeam><div class=rs-control><div class=rs-value></div>
    <input id=team role=combobox aria-expanded=false aria-controls=teamList autocomplete=off></div>
    <div id=teamList role=listbox hidden></div></div>
  <label for=tags>Interests</label>
  <div class=rs id=rsTags><div class=rs-control><div class=rs-value><span class=chip>Music</span></div>
    <input id=tags role=combobox aria-expanded=false aria-controls=tagsList autocomplete=off></div>
    <div id=tagsList role=listbox aria-multiselectable=true hidden></div></div>
  <label for=ctry>Country of residence</label>
  <div class=rs id=rsCtry><div class=rs-control><div class=rs-value></div>
    <input id=ctry role=combobox aria-expanded=false aria-controls=ctryList autocomplete=off></div>
    <div id=ctryList role=listbox hidden></div></div>
  <label for=deaf>Office</label>
  <div class=rs id=rsDeaf><div class=rs-control><div class=rs-value>Lisbon</div>
    <input id=deaf role=combobox aria-expanded=false aria-controls=deafList autocomplete=off></div>
    <div id=deafList role=listbox hidden></div></div>
  <span id=senLabel>Seniority</span>
  <div id=sen role=combobox tabindex=0 aria-labelledby=senLabel aria-controls=senList aria-expanded=false
       style="min-width:100px;min-height:20px;border:1px solid #000"></div>
  <div id=senList role=listbox hidden></div>
</form>
<script>
function combo(root, options, o) {
  const value = root.querySelector('.rs-value');
  const input = root.querySelector('input');
  const list = root.querySelector('[role=listbox]');
  let picked = o.multi ? [...value.querySelectorAll('.chip')].map(c => c.textContent) : [];
  let timer = 0;
  const pick = t => {
    if (o.deaf) return;
    if (o.multi) { if (!picked.includes(t)) picked.push(t); } else picked = [t];
    value.innerHTML = picked.map(p => '<span class=chip>' + p + '</span>').join('');
    input.value = '';
    render([]);
    root.dataset.picked = picked.join('|');
  };
  const render = items => {
    list.innerHTML = '';
    for (const t of items) {
      const d = document.createElement('div');
      d.setAttribute('role', 'option');
      d.textContent = t;
      d.addEventListener('mousedown', e => e.preventDefault());
      d.addEventListener('click', () => pick(t));
      list.appendChild(d);
    }
    list.hidden = items.length === 0;
    input.setAttribute('aria-expanded', String(items.length > 0));
  };
  const matching = () => options.filter(t => t.toLowerCase().includes(input.value.toLowerCase()));
  input.addEventListener('click', () => { if (!o.async) render(matching()); });
  input.addEventListener('input', () => {
    if (!o.async) { render(matching()); return; }
    clearTimeout(timer);
    render([]);
    if (input.value.length < 2) return;
    timer = setTimeout(() => render(matching()), 300);
  });
  input.addEventListener('keydown', e => {
    const first = list.querySelector('[role=option]');
    if (e.key === 'Enter' && first) { e.preventDefault(); pick(first.textContent); }
    if (e.key === 'Escape') render([]);
  });
  input.addEventListener('blur', () => render([]));
}
combo(rsTeam, ['Engineering', 'Design', 'Sales'], {});
combo(rsTags, ['Music', 'Chess', 'Hiking'], {multi: true});
combo(rsCtry, ['Argentina', 'Brazil', 'Chile', 'Portugal'], {async: true});
combo(rsDeaf, ['Lisbon', 'Porto'], {deaf: true});
// Opens only on ArrowDown.
sen.addEventListener('keydown', e => {
  if (e.key !== 'ArrowDown') return;
  senList.innerHTML = '';
  for (const t of ['Junior', 'Senior']) {
    const d = document.createElement('div');
    d.setAttribute('role', 'option');
    d.textContent = t;
    d.addEventListener('click', () => { sen.textContent = t; senList.hidden = true; sen.setAttribute('aria-expanded', 'false'); });
    senList.appendChild(d);
  }
  senList.hidden = false;
  sen.setAttribute('aria-expanded', 'true');
});
</script>)HTML";

class ComboOnPage : public testing::ChoicePageTest {};

TEST_F(ComboOnPage, WidgetsShowThePickedOption) {
  cdp::Page p = Page(kWidgets);
  filler f = quick(p, {{"Team", "Design"},
                       {"Interests", "Chess, Hiking"},
                       {"Country of residence", "Brasil"},
                       {"Office", "Porto"},
                       {"Seniority", "Senior"}});
  // The country list has nothing for the first spelling, which waits out
  // the typed wait; it lists 300 ms after typing.
  f.comboTypedWait = 1500 * base::Millisecond;
  {
    base::Status st = f.fillStep(ctx_);
    ASSERT_TRUE(st) << st.error().Message();
  }
  auto v = p.Evaluate(ctx_, R"([rsTeam.dataset.picked, rsTags.dataset.picked, rsCtry.dataset.picked,
      String(rsDeaf.dataset.picked), sen.textContent, String(deafList.hidden)].join(','))");
  ASSERT_TRUE(v) << v.error().Message();
  EXPECT_EQ(v->get<std::string>(), "Design,Music|Chess|Hiking,Brazil,undefined,Senior,true");

  std::map<std::string, FieldResult> byLabel;
  for (const FieldResult& r : f.result().Fields) byLabel[r.Label] = r;
  EXPECT_EQ(byLabel["Team"].Value, "Design") << byLabel["Team"].Err;
  EXPECT_EQ(byLabel["Team"].Source, "draft");
  EXPECT_EQ(byLabel["Team"].Options, (std::vector<std::string>{"Engineering", "Design", "Sales"}));
  // Both wanted picks are held; the chip the box had before is not part of
  // the answer.
  EXPECT_EQ(byLabel["Interests"].Value, "Chess, Hiking") << byLabel["Interests"].Err;
  EXPECT_FALSE(byLabel["Interests"].NeedsReview);
  // The type-ahead showed nothing when opened, nothing for "Brasil", and
  // Brazil for the other spelling.
  EXPECT_EQ(byLabel["Country of residence"].Value, "Brazil") << byLabel["Country of residence"].Err;
  EXPECT_TRUE(byLabel["Country of residence"].Options.empty());
  EXPECT_EQ(byLabel["Seniority"].Value, "Senior") << byLabel["Seniority"].Err;
  EXPECT_EQ(byLabel["Seniority"].Options, (std::vector<std::string>{"Junior", "Senior"}));
  // A box that keeps its old choice fails and is left for review.
  EXPECT_EQ(byLabel["Office"].Err, "selection \"Porto\" did not stick");
  EXPECT_EQ(byLabel["Office"].Value, "");
  EXPECT_EQ(byLabel["Office"].Source, "skipped");
  EXPECT_TRUE(byLabel["Office"].NeedsReview);
}

// A react-select-like multi-select: chips with a label and a remove button
// inside a value container drawn as multi, a menu that closes after each
// pick and no longer lists what was picked, and one option ("Rust") whose
// pick the page ignores.
const char* const kMultiSelect = R"HTML(
<form id=f>
  <label for=langs>Languages</label>
  <div class=select__container id=box>
    <div class=select__control>
      <div class="select__value-container select__value-container--is-multi" id=values>
        <div class=select__input-container><input id=langs role=combobox aria-expanded=false autocomplete=off></div>
      </div>
    </div>
    <div class=select__menu id=menu hidden></div>
  </div>
</form>
<script>
const all = ['Go', 'Rust', 'Python', 'Java'];
const picked = [];
function chips() {
  values.querySelectorAll('.select__multi-value').forEach(c => c.remove());
  for (const p of picked) {
    const c = document.createElement('div');
    c.className = 'select__multi-value';
    c.innerHTML = '<div class=select__multi-value__label></div><div class=select__multi-value__remove>x</div>';
    c.firstChild.textContent = p;
    values.insertBefore(c, values.lastElementChild);
  }
  box.dataset.picked = picked.join('|');
}
function open() {
  menu.innerHTML = '';
  for (const t of all.filter(t => !picked.includes(t))) {
    const o = document.createElement('div');
    o.setAttribute('role', 'option');
    o.className = 'select__option';
    o.textContent = t;
    o.addEventListener('mousedown', e => e.preventDefault());
    o.addEventListener('click', () => {
      if (t !== 'Rust') { picked.push(t); chips(); }
      menu.hidden = true;
      langs.setAttribute('aria-expanded', 'false');
    });
    menu.appendChild(o);
  }
  menu.hidden = false;
  langs.setAttribute('aria-expanded', 'true');
}
langs.addEventListener('mousedown', open);
langs.addEventListener('keydown', e => { if (e.key === 'Escape') { menu.hidden = true; langs.setAttribute('aria-expanded', 'false'); } });
</script>)HTML";

TEST_F(ComboOnPage, AMultiSelectHoldsEveryPickThePageTook) {
  cdp::Page p = Page(kMultiSelect);
  filler f = quick(p, {{"Languages", "Go, Rust, Python"}});
  {
    base::Status st = f.fillStep(ctx_);
    ASSERT_TRUE(st) << st.error().Message();
  }
  auto v = p.Evaluate(ctx_, "box.dataset.picked + ',' + menu.hidden");
  ASSERT_TRUE(v) << v.error().Message();
  EXPECT_EQ(v->get<std::string>(), "Go|Python,true");
  filledFields got = f.result();  // a copy: a reference into the temporary would dangle
  ASSERT_EQ(got.Fields.size(), 1u);
  const FieldResult& r = got.Fields[0];
  EXPECT_EQ(r.Value, "Go, Python") << r.Err;  // never Rust, which the page does not hold
  EXPECT_EQ(r.Source, "draft");
  EXPECT_TRUE(r.NeedsReview);
  EXPECT_EQ(r.Options, (std::vector<std::string>{"Go", "Rust", "Python", "Java"}));
}

// The AI is asked with the options the box shows, and a box with nothing
// that fits is cleared and closed.
TEST_F(ComboOnPage, TheAIChoosesFromTheShownOptions) {
  struct reply : Answerer {
    base::Result<apply::Answer> Answer(const base::Context&, const Question& q) override {
      asked = q.Options;
      return apply::Answer{.Text = answer};
    }
    std::vector<std::string> asked;
    std::string answer;
  } ai;
  cdp::Page p = Page(kWidgets);
  filler f = quick(p, {}, &ai);
  std::shared_ptr<choicePage> page = newChoicePage(p, nullptr, f.KeyMin, f.KeyMax);
  auto v = p.Evaluate(ctx_, "team.getAttribute('data-zt-id') || (team.setAttribute('data-zt-id', 'team'), 'team')");
  ASSERT_TRUE(v);
  control team{.ID = v->get<std::string>(), .Kind = "combobox", .Type = "text", .Label = "Which team suits you?"};
  ai.answer = "Sales";
  FieldResult r = fillCombo(ctx_, f, *page, "", team, f.describe(team).second);
  EXPECT_EQ(r.Value, "Sales") << r.Err;
  EXPECT_EQ(r.Source, "llm");
  EXPECT_EQ(ai.asked, (std::vector<std::string>{"Engineering", "Design", "Sales"}));

  ai.answer = "Finance";
  r = fillCombo(ctx_, f, *page, "", team, f.describe(team).second);
  EXPECT_EQ(r.Err, "answer \"Finance\" matches no option");
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_FALSE(page->listOpen(ctx_, team.ID));
}

}  // namespace
}  // namespace kestrova::apply
