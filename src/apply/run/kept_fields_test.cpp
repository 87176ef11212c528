// The field operations on a kept review tab, on a fixture form that a kept
// dry run leaves in a real headless Chromium: reading fields back by their
// markers, filling and clearing them, attaching files.
#include "apply/run/kept_fields.h"

#include <gtest/gtest.h>

#include <functional>

#include "apply/fields/file_attach.h"
#include "apply/page/discover.h"
#include "apply/run/engine_testing.h"
#include "base/files.h"

namespace kestrova::apply {
namespace {

// Every field carries its marker already, so the test can name it.
constexpr const char* kReview = R"JS(document.body.innerHTML = `<form>
<label>City <input data-zt-id=city name=city value="Recife"></label>
<label>Country <select data-zt-id=country name=country><option value="">Choose</option>
<option value=br selected>Brazil</option><option value=ar>Argentina</option></select></label>
<fieldset><legend>Languages</legend>
<label><input type=checkbox data-zt-id=cpp name=k value=cpp checked> C++</label>
<label><input type=checkbox data-zt-id=go name=k value=go checked> Go</label></fieldset>
<fieldset><legend>Remote?</legend>
<label><input type=radio data-zt-id=yes name=r value=y checked> Yes</label>
<label><input type=radio data-zt-id=no name=r value=n> No</label></fieldset>
<label><input type=checkbox data-zt-id=terms name=t> I accept the terms</label>
<label>Resume <input type=file data-zt-id=cv name=cv></label>
<div role=group>Portfolio <input type=file data-zt-id=quiet style="display:none"></div>
<div class=aside><label>Hidden note <input data-zt-id=note value="kept aside"></label></div>
</form>`;
document.querySelector('[data-zt-id=quiet]').addEventListener('change', function () { this.value = ''; });
)JS";

// A dry run of "job" whose fill writes the form `js` and leaves the tab
// kept for review; what the run gave back.
class keptTabTest : public testing::EngineTest {
 protected:
  Filled keepForm(const char* js) {
    engine_->KeepDryRunOpen = true;
    engine_->Embedded = true;
    // The kept tab's fields are worked at a quick pace: a millisecond or two
    // per key and per field.
    engine_->Pace = Pace{base::Millisecond, 2 * base::Millisecond, base::Millisecond, 2 * base::Millisecond};
    testing::quickPolls(*engine_);
    adapter_->fill = [js](const base::Context& ctx, const cdp::Page& tab, const Applicant&, Mode) {
      EXPECT_TRUE(tab.Evaluate(ctx, js));
      // What the form puts aside the program leaves out, as an adapter does.
      prepareInMarks(ctx, tab, "document.querySelectorAll('.aside').forEach(leaveOut)");
      return Filled{};
    };
    return Run("job");
  }
};

class KeptFields : public keptTabTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(keepForm(kReview).Err);
    auto d = base::TempDir::Make("kept-files");
    ASSERT_TRUE(d);
    dir_.emplace(std::move(*d));
    cv_ = dir_->Join("cv.pdf");
    ASSERT_TRUE(base::WriteFileAtomic(cv_, "%PDF"));
  }
  std::string shown(const std::string& js) {
    std::optional<cdp::Page> tab = engine_->KeptFor("job");
    EXPECT_TRUE(tab);
    if (!tab) return "";
    auto v = tab->Evaluate(ctx_, js);
    EXPECT_TRUE(v) << v.error().Message();
    return v ? (v->is_string() ? v->get<std::string>() : v->dump()) : "";
  }
  std::map<std::string, std::string> Values(const std::vector<std::string>& refs) {
    auto v = engine_->KeptValuesFor(ctx_, "job", refs);
    EXPECT_TRUE(v) << v.error().Message();
    return v ? *v : std::map<std::string, std::string>{};
  }
  std::optional<base::TempDir> dir_;
  std::string cv_;
};

TEST_F(KeptFields, ValuesByMarker) {
  std::map<std::string, std::string> want = {
      {"city", "Recife"}, {"country", "Brazil"}, {"go", "C++, Go"}, {"no", "Yes"}, {"terms", ""},
      {"cv", ""}, {"note", "kept aside"},
  };
  EXPECT_EQ(Values({"city", "country", "go", "no", "terms", "cv", "note", "nothing-here", "bad\"ref"}), want);
  ASSERT_TRUE(shown("document.querySelector('[data-zt-id=terms]').checked = true; 1") == "1");
  EXPECT_EQ(Values({"terms"})["terms"], "I accept the terms");
  EXPECT_EQ(engine_->KeptValues(ctx_, {"city"})->at("city"), "Recife") << "the most recent tab";
  EXPECT_TRUE(base::Is(engine_->KeptValuesFor(ctx_, "other", {"city"}).error(), ErrNoKeptTab));
}

TEST_F(KeptFields, BadReferencesFindNoField) {
  for (const std::string& ref : {std::string(), std::string("a\"b"), std::string("a\\b"), std::string("a\nb"),
                                 std::string(129, 'x'), std::string("missing")}) {
    base::Status st = engine_->FillKeptFor(ctx_, "job", ref, "x");
    ASSERT_FALSE(st) << ref;
    EXPECT_EQ(st.error().Message(), "apply: the field is no longer on the page") << ref;
  }
}

TEST_F(KeptFields, FillAndClearText) {
  ASSERT_TRUE(engine_->FillKeptFor(ctx_, "job", "city", "Olinda"));
  EXPECT_EQ(shown("document.querySelector('[data-zt-id=city]').value"), "Olinda");
  ASSERT_TRUE(engine_->FillKeptFor(ctx_, "job", "city", "  "));
  EXPECT_EQ(shown("document.querySelector('[data-zt-id=city]').value"), "");
  ASSERT_TRUE(engine_->FillKept(ctx_, "note", "Moved")) << "a field discovery leaves out, found directly";
  EXPECT_EQ(shown("document.querySelector('[data-zt-id=note]').value"), "Moved");

  EXPECT_TRUE(base::Is(engine_->FillKeptFor(ctx_, "job", "country", "").error(), ErrNothingToFill));
  EXPECT_TRUE(base::Is(engine_->FillKeptFor(ctx_, "job", "cv", "x").error(), ErrFileTakesAttachment));
  EXPECT_TRUE(base::Is(engine_->ClearKeptFor(ctx_, "job", "cv").error(), ErrFileTakesAttachment));
}

TEST_F(KeptFields, ClearChoices) {
  ASSERT_TRUE(engine_->ClearKeptFor(ctx_, "job", "country"));
  EXPECT_EQ(shown("document.querySelector('[data-zt-id=country]').value"), "");
  ASSERT_TRUE(engine_->ClearKeptFor(ctx_, "job", "cpp"));
  EXPECT_EQ(shown("String([].filter.call(document.querySelectorAll('[name=k]'), e => e.checked).length)"), "0");
  ASSERT_TRUE(engine_->ClearKeptFor(ctx_, "job", "yes"));
  EXPECT_EQ(shown("String(document.querySelector('[data-zt-id=yes]').checked)"), "false");
  ASSERT_TRUE(engine_->ClearKeptFor(ctx_, "job", "city"));
  EXPECT_EQ(Values({"city", "country", "go", "yes"}),
            (std::map<std::string, std::string>{{"city", ""}, {"country", ""}, {"go", ""}, {"yes", ""}}));
}

TEST_F(KeptFields, AttachFiles) {
  ASSERT_TRUE(engine_->AttachKeptFor(ctx_, "job", "cv", cv_));
  EXPECT_EQ(shown("document.querySelector('[data-zt-id=cv]').files[0].name"), "cv.pdf");
  EXPECT_EQ(Values({"cv"})["cv"], "cv.pdf");

  base::Status st = engine_->AttachKeptFor(ctx_, "job", "city", cv_);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "apply: not a file field");
  // A widget that swallows the file shows nothing however long it is given:
  // its wait is run out at a shorter setting.
  engine_->AttachWait = 1500 * base::Millisecond;
  st = engine_->AttachKeptFor(ctx_, "job", "quiet", cv_);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "apply: the file did not attach");
  engine_->AttachWait = kAttachWait;

  // Neither a folder nor, once the places are known, a file outside them.
  EXPECT_TRUE(base::Is(engine_->AttachKept(ctx_, "cv", dir_->path()).error(), ErrFileNotAllowed));
  auto other = base::TempDir::Make("elsewhere");
  ASSERT_TRUE(other);
  const std::string secret = other->Join("secret.txt");
  ASSERT_TRUE(base::WriteFileAtomic(secret, "s"));
  base::Context places = WithFilePlaces(ctx_, {.FilesDir = dir_->path()});
  EXPECT_TRUE(base::Is(engine_->AttachKeptFor(places, "job", "cv", secret).error(), ErrFileNotAllowed));
  EXPECT_TRUE(engine_->AttachKeptFor(places, "job", "cv", cv_));
}

// The kept form read back as it stands, whoever changed it (the user's
// input through the browser or the page's own scripts), and only for the
// stored run the tab belongs to.
constexpr const char* kEdits = R"JS(document.body.innerHTML = `<form>
<label>City <input data-zt-id=city name=city value="Recife"></label>
<label>Why us? <textarea data-zt-id=why name=why>The AI's text</textarea></label>
<fieldset><legend>Remote?</legend>
<label><input type=radio data-zt-id=yes name=r value=y checked> Yes</label>
<label><input type=radio data-zt-id=no name=r value=n> No</label></fieldset>
</form>`;)JS";

class KeptEdits : public keptTabTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    keepBound(kEdits);
  }
  // The dry run leaves the form `js` kept; the tab is tied to run 7 unless
  // `bind` is false.
  void keepBound(const char* js, bool bind = false) {
    Filled f = keepForm(js);
    ASSERT_TRUE(f.Err);
    token_ = f.Result.KeptTab;
    ASSERT_FALSE(token_.empty()) << "a kept dry run names its tab";
    if (bind) {
      ASSERT_TRUE(engine_->BindKept("job", token_, 7));
    }
  }
  cdp::Page tab() {
    std::optional<cdp::Page> t = engine_->KeptFor("job");
    EXPECT_TRUE(t);
    return t ? *t : cdp::Page();
  }
  void page(const std::string& js) { ASSERT_TRUE(tab().Evaluate(ctx_, js)); }
  // Typed as a user types: trusted input through the browser.
  void type(const std::string& ref, const std::string& text) {
    page("var e = document.querySelector('[data-zt-id=" + ref + "]'); e.focus();"
         "e.setSelectionRange(e.value.length, e.value.length)");
    ASSERT_TRUE(tab().Call(ctx_, "Input.insertText", {{"text", text}}));
  }
  // Pressed as a user presses: a trusted key through the browser into the
  // control `ref`, at the end of its text.
  void key(const std::string& ref, const std::string& k) {
    page("var e = document.querySelector('[data-zt-id=" + ref + "]'); e.focus();"
         "e.setSelectionRange(e.value.length, e.value.length)");
    ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent", {{"type", "keyDown"}, {"key", k}, {"text", k}}));
    ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent", {{"type", "keyUp"}, {"key", k}}));
  }
  // Clicked as a user clicks: a trusted left click on the middle of the
  // element `css` selects.
  void click(const std::string& css) {
    auto at = tab().Evaluate(ctx_, "var r = document.querySelector(" + base::json::Value(css).dump() +
                                       ").getBoundingClientRect(); [r.x + r.width / 2, r.y + r.height / 2]");
    ASSERT_TRUE(at && at->is_array() && at->size() == 2) << (at ? at->dump() : at.error().Message());
    for (const char* type : {"mousePressed", "mouseReleased"}) {
      ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchMouseEvent", {{"type", type},
                                                                {"x", (*at)[0]},
                                                                {"y", (*at)[1]},
                                                                {"button", "left"},
                                                                {"clickCount", 1}}));
    }
  }
  // Waits until the page's expression `js` is true, within a generous
  // bound.
  void waitPage(const std::string& js) {
    for (int i = 0; i < 400; ++i) {
      auto v = tab().Evaluate(ctx_, js);
      if (v && *v == true) return;
      (void)base::SleepFor(ctx_, 25 * base::Millisecond);
    }
    ADD_FAILURE() << "the page never came to " << js;
  }
  std::string shown(const std::string& js) {
    auto v = tab().Evaluate(ctx_, js);
    EXPECT_TRUE(v) << v.error().Message();
    return v && v->is_string() ? v->get<std::string>() : "";
  }
  std::vector<KeptEdit> read(int64_t run = 7) {
    auto got = engine_->KeptEditsFor(ctx_, "job", run);
    EXPECT_TRUE(got) << got.error().Message();
    return got && *got ? **got : std::vector<KeptEdit>{};
  }
  // The read-back by label: every control of the form with its value.
  std::map<std::string, std::string> edits(int64_t run = 7) {
    std::map<std::string, std::string> out;
    for (const KeptEdit& e : read(run)) {
      EXPECT_FALSE(e.At.IsZero());
      EXPECT_TRUE(out.emplace(e.Field.Label, e.Field.Value).second) << "read twice: " << e.Field.Label;
    }
    return out;
  }
  std::string token_;
};

TEST_F(KeptEdits, OnlyTheTabOfItsStoredRun) {
  EXPECT_FALSE(engine_->KeptEditsFor(ctx_, "job", 7).value().has_value()) << "not tied to a run yet";
  EXPECT_FALSE(engine_->BindKept("job", "another run's token", 7));
  EXPECT_FALSE(engine_->BindKept("other", token_, 7));
  ASSERT_TRUE(engine_->BindKept("job", token_, 7));
  EXPECT_TRUE(engine_->KeptOpenFor(ctx_, "job", 7));
  EXPECT_FALSE(engine_->KeptOpenFor(ctx_, "job", 8));
  type("why", " and mine");
  EXPECT_FALSE(engine_->KeptEditsFor(ctx_, "job", 8).value().has_value()) << "another run's tab gives nothing";
  EXPECT_EQ(edits(7), (std::map<std::string, std::string>{
                          {"City", "Recife"}, {"Why us?", "The AI's text and mine"}, {"Remote?", "Yes"}}));

  engine_->CloseKeptFor("job");
  EXPECT_FALSE(engine_->KeptOpenFor(ctx_, "job", 7));
  EXPECT_FALSE(engine_->KeptEditsFor(ctx_, "job", 7).value().has_value()) << "a closed tab gives nothing";
}

// What the page's scripts write is read as the form holds it, as the
// user's input is: nothing decides whose a value is.
TEST_F(KeptEdits, ScriptsWritesAreReadAsTheFormHoldsThem) {
  ASSERT_TRUE(engine_->BindKept("job", token_, 7));
  EXPECT_EQ(edits(), (std::map<std::string, std::string>{
                         {"City", "Recife"}, {"Why us?", "The AI's text"}, {"Remote?", "Yes"}}))
      << "as the run left it";
  // The page's own writes: an assignment, an event it dispatches itself,
  // a click() and an execCommand, and a forged watch of its own in the
  // page's world.
  page(R"JS(var c = document.querySelector('[data-zt-id=city]');
    c.value = 'Olinda';
    c.dispatchEvent(new Event('input', {bubbles: true}));
    document.querySelector('[data-zt-id=no]').click();
    c.focus();
    document.execCommand('insertText', false, ' Norte');
    window.__ztEdits = function () { return [{ref: 'city', at: Date.now()}]; };
    window.__ztNoted = new WeakMap();)JS");
  EXPECT_EQ(edits(), (std::map<std::string, std::string>{
                         {"City", "Olinda Norte"}, {"Why us?", "The AI's text"}, {"Remote?", "No"}}));

  type("why", " and mine");
  EXPECT_EQ(edits()["Why us?"], "The AI's text and mine");

  // A key pressed in the city box, and a new document of the tab: it is
  // read there too.
  page("var e = document.querySelector('[data-zt-id=city]'); e.focus(); e.setSelectionRange(99, 99)");
  ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent", {{"type", "keyDown"}, {"key", "x"}, {"text", "x"}}));
  ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent", {{"type", "keyUp"}, {"key", "x"}}));
  EXPECT_EQ(edits()["City"], "Olinda Nortex");

  ASSERT_TRUE(tab().Reload(ctx_));
  page(kEdits);
  EXPECT_EQ(edits(), (std::map<std::string, std::string>{
                         {"City", "Recife"}, {"Why us?", "The AI's text"}, {"Remote?", "Yes"}}));
  page("document.querySelector('[data-zt-id=city]').value = 'Paulista'");
  type("why", "!");
  EXPECT_EQ(edits(), (std::map<std::string, std::string>{
                         {"City", "Paulista"}, {"Why us?", "The AI's text!"}, {"Remote?", "Yes"}}));
}

// A paste and a drop by the user, read in the control they went to.
TEST_F(KeptEdits, PasteAndDrop) {
  ASSERT_TRUE(engine_->BindKept("job", token_, 7));
  // Copied from the city, pasted at the end of the text area.
  page("var c = document.querySelector('[data-zt-id=city]'); c.focus(); c.select()");
  ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent",
                         {{"type", "rawKeyDown"}, {"key", "c"}, {"modifiers", 2}, {"commands", {"copy"}}}));
  page("var w = document.querySelector('[data-zt-id=why]'); w.focus(); w.setSelectionRange(99, 99)");
  ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent",
                         {{"type", "rawKeyDown"}, {"key", "v"}, {"modifiers", 2}, {"commands", {"paste"}}}));
  ASSERT_EQ(shown("document.querySelector('[data-zt-id=why]').value"), "The AI's textRecife");
  EXPECT_EQ(edits(7), (std::map<std::string, std::string>{
                          {"City", "Recife"}, {"Why us?", "The AI's textRecife"}, {"Remote?", "Yes"}}));

  // Text dragged in from outside and dropped on the city.
  auto at = tab().Evaluate(ctx_, "var r = document.querySelector('[data-zt-id=city]').getBoundingClientRect();"
                                 "[r.x + r.width - 4, r.y + r.height / 2]");
  ASSERT_TRUE(at && at->is_array());
  const base::json::Value data = {{"items", {{{"mimeType", "text/plain"}, {"data", " Antigo"}}}},
                                  {"dragOperationsMask", 1}};
  for (const char* type : {"dragEnter", "dragOver", "drop"}) {
    ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchDragEvent",
                           {{"type", type}, {"x", (*at)[0]}, {"y", (*at)[1]}, {"data", data}}));
  }
  waitPage("document.querySelector('[data-zt-id=city]').value.indexOf('Antigo') >= 0");
  const std::string city = shown("document.querySelector('[data-zt-id=city]').value");
  EXPECT_EQ(edits(7), (std::map<std::string, std::string>{
                          {"City", city}, {"Why us?", "The AI's textRecife"}, {"Remote?", "Yes"}}));
}

// Keys on a list and on a radio group, where the browser itself changes
// the choice (no text is typed).
TEST_F(KeptEdits, KeysOnChoices) {
  keepBound(R"JS(document.body.innerHTML = `<form>
<label>Country <select data-zt-id=country name=country><option value="">Choose</option>
<option value=br selected>Brazil</option><option value=ar>Argentina</option></select></label>
<fieldset><legend>Remote?</legend>
<label><input type=radio data-zt-id=yes name=r value=y checked> Yes</label>
<label><input type=radio data-zt-id=no name=r value=n> No</label></fieldset>
</form>`;)JS", true);
  for (const char* ref : {"country", "yes"}) {
    page(std::string("document.querySelector('[data-zt-id=") + ref + "]').focus()");
    ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent",
                           {{"type", "rawKeyDown"}, {"key", "ArrowDown"}, {"code", "ArrowDown"},
                            {"windowsVirtualKeyCode", 40}}));
    ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent",
                           {{"type", "keyUp"}, {"key", "ArrowDown"}, {"code", "ArrowDown"},
                            {"windowsVirtualKeyCode", 40}}));
  }
  ASSERT_EQ(shown("document.querySelector('[data-zt-id=country]').value +"
                  "document.querySelector('[name=r]:checked').value"),
            "arn")
      << "the keys changed both";
  EXPECT_EQ(edits(7), (std::map<std::string, std::string>{{"Country", "Argentina"}, {"Remote?", "No"}}));
}

// A choice reveals a field the run never saw, and a field the run left out
// sits below: neither has a marker when the user types there.
constexpr const char* kReveal = R"JS(document.body.innerHTML = `<form>
<label>City <input data-zt-id=city name=city value="Recife"></label>
<fieldset><legend>Do you need a visa?</legend>
<label><input type=radio data-zt-id=vyes name=visa value=y> Yes</label>
<label><input type=radio data-zt-id=vno name=visa value=n checked> No</label></fieldset>
<div id=which hidden><label>If yes, which visa? <input name=which required></label></div>
<label>Portfolio link <input name=link type=url></label>
</form>`;
document.querySelectorAll('[name=visa]').forEach(function (r) {
  r.addEventListener('change', function () {
    document.getElementById('which').hidden = !document.querySelector('[data-zt-id=vyes]').checked;
  });
});)JS";

TEST_F(KeptEdits, AFieldTheRunNeverListedIsReadAtTheFirstRead) {
  struct tc {
    const char* name;
    bool byClick;      // the user reveals the field (else the page does)
    bool beside;       // the user also edits the city
    const char* into;    // the field typed into, by name
    const char* intent;  // its intent, as for any field with its label
    std::map<std::string, std::string> want;
  };
  const std::vector<tc> cases = {
      {"revealed, typed alone", false, false, "which", "",
       {{"City", "Recife"}, {"Do you need a visa?", "Yes"}, {"If yes, which visa?", "H-1B"}, {"Portfolio link", ""}}},
      {"revealed by the user's choice, beside another edit", true, true, "which", "",
       {{"City", "Recife!"}, {"Do you need a visa?", "Yes"}, {"If yes, which visa?", "H-1B"}, {"Portfolio link", ""}}},
      {"an optional field the run left out, typed alone", false, false, "link", "portfolio",
       {{"City", "Recife"}, {"Do you need a visa?", "Yes"}, {"If yes, which visa?", ""}, {"Portfolio link", "H-1B"}}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    keepBound(kReveal, true);
    ASSERT_EQ(shown("String(document.querySelector('[name=which]').hasAttribute('data-zt-id'))"), "false")
        << "the hidden field has no marker";
    if (c.byClick) {
      click("[data-zt-id=vyes]");
    } else {
      page("document.querySelector('[data-zt-id=vyes]').checked = true;"
           "document.getElementById('which').hidden = false");
    }
    waitPage("!document.getElementById('which').hidden");
    page(std::string("document.querySelector('[name=") + c.into + "]').focus()");
    ASSERT_TRUE(tab().Call(ctx_, "Input.insertText", {{"text", "H-1B"}}));
    if (c.beside) key("city", "!");

    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "the first read" : "a second read");
      std::vector<KeptEdit> got = read();
      std::map<std::string, std::string> byLabel;
      for (const KeptEdit& e : got) byLabel[e.Field.Label] = e.Field.Value;
      EXPECT_EQ(byLabel, c.want);
      for (const KeptEdit& e : got) {
        if (e.Field.Value != "H-1B") continue;
        // Whole, as a listed field's snapshot is: the review can show it
        // and the fill can find it again.
        EXPECT_EQ(e.Field.Kind, "text");
        EXPECT_EQ(e.Field.FieldType, "text");
        EXPECT_EQ(e.Field.Required, std::string(c.into) == "which");
        EXPECT_EQ(e.Field.Intent, c.intent);
        ASSERT_FALSE(e.Field.Ref.empty());
        auto back = engine_->KeptValuesFor(ctx_, "job", {e.Field.Ref});
        ASSERT_TRUE(back) << back.error().Message();
        EXPECT_EQ(back->at(e.Field.Ref), "H-1B");
      }
    }
  }
}

// A form whose script writes other controls while the user types in the
// city: into the text area by focus and execCommand, and a click() on a
// radio, at once in the city's own handlers or just after. Each control
// reads as the page left it.
const std::string kMeddling = std::string(kEdits) + R"JS(
window.meddled = 0;
var meddle = function () {
  var city = document.querySelector('[data-zt-id=city]');
  var why = document.querySelector('[data-zt-id=why]');
  why.focus();
  why.setSelectionRange(why.value.length, why.value.length);
  document.execCommand('insertText', false, ' (from the page)');
  document.querySelector(window.meddled % 2 ? '[data-zt-id=yes]' : '[data-zt-id=no]').click();
  city.focus();
  window.meddled++;
};
var city = document.querySelector('[data-zt-id=city]');
city.addEventListener(window.meddleOn || 'input', function () {
  if (window.meddleLater) setTimeout(meddle, 0); else meddle();
});)JS";

TEST_F(KeptEdits, WhatThePageWritesWhileTheUserTypesIsReadAsItStands) {
  struct tc {
    const char* name;
    const char* setup;
  };
  for (const tc& c : std::vector<tc>{
           {"in the city's input handler", ""},
           {"just after the city's input", "window.meddleLater = true;"},
           {"on the city's key down, just after", "window.meddleOn = 'keydown'; window.meddleLater = true;"},
       }) {
    SCOPED_TRACE(c.name);
    keepBound((std::string("(function(){") + c.setup + "})();" + kMeddling).c_str(), true);
    key("city", "x");
    waitPage("window.meddled === 1");
    key("city", "y");
    waitPage("window.meddled === 2");
    ASSERT_EQ(shown("document.querySelector('[data-zt-id=why]').value"),
              "The AI's text (from the page) (from the page)")
        << "the page wrote the text area";
    ASSERT_EQ(shown("String(document.querySelector('[data-zt-id=yes]').checked)"), "true");
    EXPECT_EQ(edits(), (std::map<std::string, std::string>{
                           {"City", "Recifexy"},
                           {"Why us?", "The AI's text (from the page) (from the page)"},
                           {"Remote?", "Yes"}}));
  }
}

// A page that moves the focus as the user's key goes down in the city takes
// the key to another control: that control holds it.
TEST_F(KeptEdits, AKeyThePageTookElsewhereIsWhereItLanded) {
  keepBound((std::string(kEdits) + R"JS(
document.querySelector('[data-zt-id=city]').addEventListener('keydown', function () {
  var why = document.querySelector('[data-zt-id=why]');
  why.focus();
  why.setSelectionRange(why.value.length, why.value.length);
});)JS").c_str(), true);
  key("city", "x");
  ASSERT_EQ(shown("document.querySelector('[data-zt-id=why]').value"), "The AI's textx") << "the key went there";
  EXPECT_EQ(edits(), (std::map<std::string, std::string>{
                         {"City", "Recife"}, {"Why us?", "The AI's textx"}, {"Remote?", "Yes"}}));
}

// A form whose script rewrites the control the user just changed: the
// read-back holds what the page left there, as the send would carry it.
TEST_F(KeptEdits, APageRewritingTheUsersControlIsReadAsItLeftIt) {
  constexpr const char* kForm = R"JS(document.body.innerHTML = `<form>
<label>City <input data-zt-id=city name=city value="Recife"></label>
<fieldset><legend>Remote?</legend>
<label><input type=radio data-zt-id=yes name=r value=y checked> Yes</label>
<label><input type=radio data-zt-id=no name=r value=n> No</label></fieldset>
</form>`;
window.rewritten = false;
var city = document.querySelector('[data-zt-id=city]');
var rewrite = {
  execCommand: function () {
    city.select();
    document.execCommand('insertText', false, 'Set by the page');
  },
  empty: function () { city.value = ''; },
  reticked: function () { document.querySelector('[data-zt-id=yes]').click(); },
}[window.how];
var done = function () { rewrite(); window.rewritten = true; };
if (window.how === 'execCommand') city.addEventListener('input', function () { if (!window.rewritten) done(); });
if (window.how === 'empty') city.addEventListener('input', function () { setTimeout(done, 0); });
if (window.how === 'reticked') document.querySelector('[data-zt-id=no]').addEventListener('change', function () {
  setTimeout(done, 0);
});)JS";
  struct tc {
    const char* how;
    const char* label;
    const char* page;  // what the page left in the tab
    const char* tab;   // the same, as the test reads it
  };
  for (const tc& c : std::vector<tc>{
           {"execCommand", "City", "Set by the page", "document.querySelector('[data-zt-id=city]').value"},
           {"empty", "City", "", "document.querySelector('[data-zt-id=city]').value"},
           {"reticked", "Remote?", "Yes", "document.querySelector('[data-zt-id=yes]').checked ? 'Yes' : 'No'"},
       }) {
    SCOPED_TRACE(c.how);
    keepBound((std::string("window.how = '") + c.how + "';" + kForm).c_str(), true);
    if (std::string(c.label) == "City") {
      key("city", "x");
    } else {
      click("label:has([data-zt-id=no])");  // on its label, as users often do
    }
    waitPage("window.rewritten === true");
    ASSERT_EQ(shown(c.tab), c.page) << "the page rewrote the control";
    EXPECT_EQ(edits()[c.label], c.page);
  }
}

// Every kind of control, changed by the user through the browser's own
// input or by the page's scripts in ways an event watch cannot follow, is
// read back with the value the form holds now.
TEST_F(KeptEdits, TheFormAsItStands) {
  // A key sent as a keyboard sends it: the key going down, its character
  // apart (some milliseconds later), the key going up.
  auto keyApart = [&](const std::string& ref, const std::string& k) {
    page("document.querySelector('[data-zt-id=" + ref + "]').focus()");
    ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent", {{"type", "rawKeyDown"}, {"key", k}}));
    ASSERT_TRUE(base::SleepFor(ctx_, 20 * base::Millisecond));
    ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent", {{"type", "char"}, {"key", k}, {"text", k}}));
    ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent", {{"type", "keyUp"}, {"key", k}}));
  };
  auto arrowUp = [&](const std::string& ref) {
    page("document.querySelector('[data-zt-id=" + ref + "]').focus()");
    for (const char* type : {"rawKeyDown", "keyUp"}) {
      ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent",
                             {{"type", type}, {"key", "ArrowUp"}, {"code", "ArrowUp"}, {"windowsVirtualKeyCode", 38}}));
    }
  };
  const std::string city = R"(<label>City <input data-zt-id=city name=city value="Recife"></label>)";
  // Choices right in the form, so that their group's box is the whole form
  // (named by their name, "shift").
  const std::string shifts = "<input type=radio name=shift value=d checked><input type=radio name=shift value=n>";
  // The city, and what the page does to it just after the user's input.
  auto afterInput = [&](const std::string& js) {
    return "document.body.innerHTML = `<form>" + city + shifts + R"(</form>`;
      document.querySelector('[name=city]').addEventListener('input', function () {
        var old = this;
        setTimeout(function () {)" + js + R"(window.redrawn = true; }, 0);
      });)";
  };
  // The page puts an equal new box in its place, with `how` done to it.
  auto redrawn = [&](const std::string& how) {
    return afterInput("var n = document.createElement('input'); n.name = 'city'; n.value = old.value; " + how +
                      "; old.replaceWith(n);");
  };
  struct tc {
    const char* name;
    std::string form;  // the body the run left, then the page's script
    std::function<void()> act;
    std::map<std::string, std::string> want;
  };
  const std::vector<tc> cases = {
      {"a number stepped up by the user's keys",
       "document.body.innerHTML = `<form><label>Years of experience <input type=number data-zt-id=years "
       "name=years value=3></label></form>`;",
       [&] {
         arrowUp("years");
         arrowUp("years");
       },
       {{"Years of experience", "5"}}},
      {"a field the page drew again after the user typed", redrawn("n.readOnly = false"),
       [&] {
         type("city", " Antigo");
         waitPage("window.redrawn === true && !document.querySelector('[data-zt-id=city]')");
       },
       {{"City", "Recife Antigo"}, {"shift", "d"}}},
      {"a field the page locked after the user typed", afterInput("old.readOnly = true;"),
       [&] {
         type("city", " Norte");
         waitPage("window.redrawn === true");
       },
       {{"City", "Recife Norte"}, {"shift", "d"}}},
      {"a field the page drew again, locked, after the user typed", redrawn("n.readOnly = true"),
       [&] {
         type("city", " Velho");
         waitPage("window.redrawn === true");
       },
       {{"City", "Recife Velho"}, {"shift", "d"}}},
      {"a field the page took out of the listing after the user typed",
       afterInput("old.parentNode.setAttribute('data-zt-skip', '');"
                  "old.parentNode.setAttribute('aria-hidden', 'true');"),
       [&] {
         type("city", " Sul");
         waitPage("window.redrawn === true");
       },
       {{"City", "Recife Sul"}, {"shift", "d"}}},
      {"a drawn combo box picked by the user's clicks",
       R"(document.body.innerHTML = `<form><span id=cl>Country</span>
        <div role=combobox data-zt-id=country aria-labelledby=cl aria-controls=lb aria-expanded=false
          tabindex=0 style="width:200px;height:24px">Brazil</div>
        <ul role=listbox id=lb hidden><li role=option id=o-br aria-selected=true>Brazil</li>
        <li role=option id=o-ar aria-selected=false>Argentina</li></ul></form>`;
        var box = document.querySelector('[role=combobox]'), lb = document.getElementById('lb');
        box.addEventListener('click', function () { lb.hidden = false; box.setAttribute('aria-expanded', 'true'); });
        lb.querySelectorAll('[role=option]').forEach(function (o) {
          o.addEventListener('click', function () {
            lb.querySelectorAll('[role=option]').forEach(function (p) {
              p.setAttribute('aria-selected', String(p === o));
            });
            box.textContent = o.textContent;
            lb.hidden = true;
            box.setAttribute('aria-expanded', 'false');
          });
        });)",
       [&] {
         click("[data-zt-id=country]");
         waitPage("!document.getElementById('lb').hidden");
         click("#o-ar");
         waitPage("document.querySelector('[role=combobox]').textContent === 'Argentina'");
       },
       {{"Country", "Argentina"}}},
      {"a drawn combo box that shows its pick only in its list",
       R"(document.body.innerHTML = `<form><span id=cl>Country</span>
        <div role=combobox data-zt-id=country aria-labelledby=cl aria-controls=lb aria-expanded=false
          tabindex=0 style="width:200px;height:24px"><span class=x-placeholder></span></div>
        <ul role=listbox id=lb hidden><li role=option id=o-br>Brazil</li>
        <li role=option id=o-ar aria-selected=true>Argentina</li></ul></form>`;)",
       [] {}, {{"Country", "Argentina"}}},
      {"a choice button pressed by the user",
       R"(document.body.innerHTML = `<form><span id=rq>Willing to relocate?</span>
        <div role=group aria-labelledby=rq><button type=button id=b-yes aria-pressed=true>Yes</button>
        <button type=button id=b-no aria-pressed=false>No</button></div></form>`;
        document.querySelectorAll('[aria-pressed]').forEach(function (b) {
          b.addEventListener('click', function () {
            document.querySelectorAll('[aria-pressed]').forEach(function (o) {
              o.setAttribute('aria-pressed', String(o === b));
            });
          });
        });)",
       [&] {
         click("#b-no");
         waitPage("document.getElementById('b-no').getAttribute('aria-pressed') === 'true'");
       },
       {{"Willing to relocate?", "No"}}},
      {"the page writes the box in its key-down handler",
       "document.body.innerHTML = `<form>" + city + R"(</form>`;
        document.querySelector('[name=city]').addEventListener('keydown', function (e) {
          e.preventDefault();
          this.value = 'Written by the page';
        });)",
       [&] { key("city", "x"); }, {{"City", "Written by the page"}}},
      {"the page writes in a window capture listener set as it loaded",
       "document.body.innerHTML = `<form>" + city + R"(</form>`;
        window.addEventListener('input', function (e) {
          e.stopImmediatePropagation();
          e.target.value = e.target.value.toUpperCase();
        }, true);)",
       [&] { type("city", "x"); }, {{"City", "RECIFEX"}}},
      {"a key the page moves to another box, its character sent apart",
       "document.body.innerHTML = `<form>" + city +
           R"(<label>Why us? <textarea data-zt-id=why name=why>The AI's text</textarea></label></form>`;
        document.querySelector('[name=city]').addEventListener('keydown', function () {
          var why = document.querySelector('[name=why]');
          why.focus();
          why.setSelectionRange(why.value.length, why.value.length);
        });)",
       [&] { keyApart("city", "x"); }, {{"City", "Recife"}, {"Why us?", "The AI's textx"}}},
      {"a label the page repoints as the user presses it",
       R"(document.body.innerHTML = `<form><fieldset><legend>Remote?</legend>
        <input type=radio data-zt-id=yes id=r-yes name=r value=y checked><label for=r-yes id=l-yes>Yes</label>
        <input type=radio data-zt-id=no id=r-no name=r value=n><label for=r-no>No</label></fieldset></form>`;
        var l = document.getElementById('l-yes');
        l.addEventListener('mousedown', function () { l.htmlFor = 'r-no'; });
        l.addEventListener('click', function () {
          setTimeout(function () { l.htmlFor = 'r-yes'; window.moved = true; }, 0);
        });)",
       [&] {
         click("#l-yes");
         waitPage("window.moved === true && document.getElementById('r-no').checked");
       },
       {{"Remote?", "No"}}},
      {"a content-editable box typed in",
       "document.body.innerHTML = `<form>" + shifts +
           R"(<div contenteditable=true data-zt-id=note aria-label="Cover note"
        style="min-height:20px">Hello</div></form>`;)",
       [&] {
         page("var n = document.querySelector('[data-zt-id=note]'); n.focus();"
              "getSelection().collapse(n.firstChild, 5)");
         ASSERT_TRUE(tab().Call(ctx_, "Input.insertText", {{"text", " there"}}));
       },
       {{"Cover note", "Hello there"}, {"shift", "d"}}},
      {"a date a picker wrote",
       R"(document.body.innerHTML = `<form><label>Start date <input type=date data-zt-id=start name=start
        value=2026-01-05></label></form>`;)",
       [&] { page("document.querySelector('[data-zt-id=start]').value = '2026-03-02'"); },
       {{"Start date", "2026-03-02"}}},
      {"a page that lies in its own world about the form",
       "document.body.innerHTML = `<form>" + city + "</form>`;",
       [&] {
         key("city", "x");
         page(R"JS(Object.defineProperty(HTMLInputElement.prototype, 'value',
                     {get: function () { return 'forged'; }, set: function () {}, configurable: true});
                   Element.prototype.getAttribute = function () { return null; };
                   Document.prototype.querySelectorAll = function () { return []; };
                   window.getComputedStyle = function () { return {display: 'none'}; };)JS");
       },
       {{"City", "Recifex"}}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    keepBound(c.form.c_str(), true);
    c.act();
    EXPECT_EQ(edits(), c.want);
  }
}

// Each control is its own row, numbered by its place among the controls
// with its label; a ticked radio is named by its own option however the
// page repointed the labels; a control the fill's listing no longer
// reaches is read but said to be out of a fill's reach.
TEST_F(KeptEdits, EachControlIsItsOwnRowNamedAsTheRunReadIt) {
  keepBound(R"JS(document.body.innerHTML = `<form>
    <label>Company <input data-zt-id=c1 name=c1 value="Acme"></label>
    <label>Company <input data-zt-id=c2 name=c2 value="Globex"></label>
    <label>Portfolio <input data-zt-id=pf name=pf value="site.example"></label>
    <fieldset><legend>Remote?</legend>
    <input type=radio id=r-yes name=r value=y><label for=r-yes id=l-yes>Yes</label>
    <input type=radio id=r-no name=r value=n><label for=r-no>No</label></fieldset></form>`;
    document.getElementById('l-yes').addEventListener('mousedown', function () { this.htmlFor = 'r-no'; });)JS",
            true);
  type("c2", " Corp");
  click("#l-yes");
  waitPage("document.getElementById('r-no').checked");
  page("document.querySelector('[data-zt-id=pf]').disabled = true");
  struct row {
    std::string label, value;
    int64_t ordinal;
    bool settable;
    bool operator==(const row&) const = default;
  };
  std::vector<row> got;
  for (const KeptEdit& e : read()) {
    EXPECT_EQ(e.Field.Step, 0) << e.Field.Label;
    got.push_back({e.Field.Label, e.Field.Value, e.Field.Ordinal, e.Field.Settable});
  }
  EXPECT_EQ(got, (std::vector<row>{{"Company", "Acme", 0, true},
                                   {"Company", "Globex Corp", 1, true},
                                   {"Portfolio", "site.example", 0, false},
                                   {"Remote?", "No", 0, true}}))
      << ::testing::PrintToString(got.size());
  // The live panel's read is the same read.
  base::Result<std::vector<SnapshotField>> snap = engine_->KeptSnapshot(ctx_, "job");
  ASSERT_TRUE(snap) << snap.error().Message();
  ASSERT_EQ(snap->size(), 4u);
  EXPECT_EQ((*snap)[1].Value, "Globex Corp");
  EXPECT_EQ((*snap)[1].Ordinal, 1);
  EXPECT_EQ((*snap)[3].Value, "No");
}

// When each control was last worked on is a hint from trusted input only;
// a control nothing was noted for reads as of the read.
TEST_F(KeptEdits, AtIsWhenTrustedInputLastWentThere) {
  ASSERT_TRUE(engine_->BindKept("job", token_, 7));
  const base::Time before_typing = base::Now();
  type("why", " and mine");
  page("document.querySelector('[data-zt-id=city]').value = 'Olinda'");
  ASSERT_TRUE(base::SleepFor(ctx_, 30 * base::Millisecond));
  const base::Time before_read = base::Now();
  std::map<std::string, base::Time> at;
  for (const KeptEdit& e : read()) at[e.Field.Label] = e.At;
  ASSERT_EQ(at.size(), 3u);
  EXPECT_FALSE(at["Why us?"].Before(before_typing.Add(-base::Second)));
  EXPECT_TRUE(at["Why us?"].Before(before_read));
  EXPECT_FALSE(at["City"].Before(before_read)) << "written by a script: nothing noted";
  EXPECT_FALSE(at["Remote?"].Before(before_read)) << "untouched";
}

}  // namespace
}  // namespace kestrova::apply
