// The field operations on a kept review tab, on a fixture form that a kept
// dry run leaves in a real headless Chromium: reading fields back by their
// markers, filling and clearing them, attaching files.
#include "apply/run/kept_fields.h"

#include <gtest/gtest.h>

#include "apply/fields/file_attach.h"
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
<div data-zt-skip><label>Hidden note <input data-zt-id=note value="kept aside"></label></div>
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
  EXPECT_EQ(Values({"terms"})["terms"], "Yes");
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

// What the user changed by hand in a kept tab, told apart from what the
// page's own scripts write, and only for the stored run the tab belongs to.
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
  std::map<std::string, std::string> edits(int64_t run) {
    std::map<std::string, std::string> out;
    for (const KeptEdit& e : read(run)) {
      EXPECT_FALSE(e.At.IsZero());
      out[e.Field.Label] = e.Field.Value;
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
  EXPECT_EQ(edits(7).size(), 1u);

  engine_->CloseKeptFor("job");
  EXPECT_FALSE(engine_->KeptOpenFor(ctx_, "job", 7));
  EXPECT_FALSE(engine_->KeptEditsFor(ctx_, "job", 7).value().has_value()) << "a closed tab gives nothing";
}

TEST_F(KeptEdits, TrustedInputOnly) {
  ASSERT_TRUE(engine_->BindKept("job", token_, 7));
  // The page's own writes: an assignment, an event it dispatches itself,
  // and a forged watch of its own in the page's world.
  page(R"JS(var c = document.querySelector('[data-zt-id=city]');
    c.value = 'Olinda';
    c.dispatchEvent(new Event('input', {bubbles: true}));
    c.dispatchEvent(new Event('change', {bubbles: true}));
    document.querySelector('[data-zt-id=no]').click();
    c.focus();
    document.execCommand('insertText', false, ' Norte');
    window.__ztEdits = function () { return [{ref: 'city', at: Date.now()}]; };
    c.setAttribute('data-zt-edited', '1');)JS");
  EXPECT_TRUE(edits(7).empty()) << "nothing a script did counts as the user's";

  type("why", " and mine");
  std::map<std::string, std::string> got = edits(7);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got["Why us?"], "The AI's text and mine");

  // A key pressed in the city box, and a new document of the tab: the
  // watch goes on there.
  page("var e = document.querySelector('[data-zt-id=city]'); e.focus(); e.setSelectionRange(99, 99)");
  ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent", {{"type", "keyDown"}, {"key", "x"}, {"text", "x"}}));
  ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent", {{"type", "keyUp"}, {"key", "x"}}));
  EXPECT_EQ(edits(7)["City"], "Olinda Nortex");

  ASSERT_TRUE(tab().Reload(ctx_));
  page(kEdits);
  EXPECT_TRUE(edits(7).empty()) << "a new document starts with nothing changed";
  page("document.querySelector('[data-zt-id=city]').value = 'Paulista'");
  type("why", "!");
  got = edits(7);
  EXPECT_EQ(got.size(), 1u) << ::testing::PrintToString(got);
  EXPECT_EQ(got["Why us?"], "The AI's text!");
}

// A paste and a drop by the user: edits of the control they went to.
TEST_F(KeptEdits, PasteAndDropAreTheUsers) {
  ASSERT_TRUE(engine_->BindKept("job", token_, 7));
  // Copied from the city, pasted at the end of the text area.
  page("var c = document.querySelector('[data-zt-id=city]'); c.focus(); c.select()");
  ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent",
                         {{"type", "rawKeyDown"}, {"key", "c"}, {"modifiers", 2}, {"commands", {"copy"}}}));
  page("var w = document.querySelector('[data-zt-id=why]'); w.focus(); w.setSelectionRange(99, 99)");
  ASSERT_TRUE(tab().Call(ctx_, "Input.dispatchKeyEvent",
                         {{"type", "rawKeyDown"}, {"key", "v"}, {"modifiers", 2}, {"commands", {"paste"}}}));
  ASSERT_EQ(shown("document.querySelector('[data-zt-id=why]').value"), "The AI's textRecife");
  EXPECT_EQ(edits(7), (std::map<std::string, std::string>{{"Why us?", "The AI's textRecife"}}));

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
  EXPECT_EQ(edits(7), (std::map<std::string, std::string>{{"City", city}, {"Why us?", "The AI's textRecife"}}));
}

// Keys on a list and on a radio group: the user's edits there, where the
// browser itself changes the choice (no text is typed).
TEST_F(KeptEdits, KeysOnChoicesAreTheUsers) {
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
      {"revealed, typed alone", false, false, "which", "", {{"If yes, which visa?", "H-1B"}}},
      {"revealed by the user's choice, beside another edit", true, true, "which", "",
       {{"City", "Recife!"}, {"Do you need a visa?", "Yes"}, {"If yes, which visa?", "H-1B"}}},
      {"an optional field the run left out, typed alone", false, false, "link", "portfolio",
       {{"Portfolio link", "H-1B"}}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    keepBound(kReveal, true);
    ASSERT_EQ(shown("String(document.querySelectorAll('[data-zt-id]').length)"), "3") << "only the run's markers";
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
        EXPECT_FALSE(e.PageChanged) << e.Field.Label;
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
// radio, at once in the city's own handlers or just after.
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

TEST_F(KeptEdits, WhatThePageWritesWhileTheUserTypesIsNotTheUsers) {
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
    std::vector<KeptEdit> got = read();
    ASSERT_EQ(got.size(), 1u) << ::testing::PrintToString(edits(7));
    EXPECT_EQ(got[0].Field.Label, "City");
    EXPECT_EQ(got[0].Field.Value, "Recifexy");
    EXPECT_FALSE(got[0].PageChanged);
  }
}

// A page that moves the focus as the user's key goes down in the city takes
// the key to another control: the user typed in neither.
TEST_F(KeptEdits, AKeyThePageTookElsewhereIsNotAnEdit) {
  keepBound((std::string(kEdits) + R"JS(
document.querySelector('[data-zt-id=city]').addEventListener('keydown', function () {
  var why = document.querySelector('[data-zt-id=why]');
  why.focus();
  why.setSelectionRange(why.value.length, why.value.length);
});)JS").c_str(), true);
  key("city", "x");
  ASSERT_EQ(shown("document.querySelector('[data-zt-id=why]').value"), "The AI's textx") << "the key went there";
  EXPECT_EQ(edits(7), (std::map<std::string, std::string>{}));
}

// A form whose script rewrites the control the user just changed: the
// read-back holds what the user's own input left there and says the page
// changed it since.
TEST_F(KeptEdits, APageRewritingTheUsersControlDoesNotMakeItsValueTheUsers) {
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
    const char* user;  // what the user's input left
    const char* tab;   // what the page left in the tab (as read by script)
  };
  for (const tc& c : std::vector<tc>{
           {"execCommand", "City", "Recifex", "document.querySelector('[data-zt-id=city]').value"},
           {"empty", "City", "Recifex", "document.querySelector('[data-zt-id=city]').value"},
           {"reticked", "Remote?", "No", "document.querySelector('[data-zt-id=yes]').checked ? 'Yes' : 'No'"},
       }) {
    SCOPED_TRACE(c.how);
    keepBound((std::string("window.how = '") + c.how + "';" + kForm).c_str(), true);
    if (std::string(c.label) == "City") {
      key("city", "x");
    } else {
      click("label:has([data-zt-id=no])");  // on its label, as users often do
    }
    waitPage("window.rewritten === true");
    ASSERT_NE(shown(c.tab), c.user) << "the page rewrote the control";
    std::vector<KeptEdit> got = read();
    ASSERT_EQ(got.size(), 1u) << ::testing::PrintToString(edits(7));
    EXPECT_EQ(got[0].Field.Label, c.label);
    EXPECT_EQ(got[0].Field.Value, c.user);
    EXPECT_TRUE(got[0].PageChanged);
  }
}

}  // namespace
}  // namespace kestrova::apply
