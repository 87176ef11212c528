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
    Filled f = keepForm(kEdits);
    ASSERT_TRUE(f.Err);
    token_ = f.Result.KeptTab;
    ASSERT_FALSE(token_.empty()) << "a kept dry run names its tab";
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
  std::map<std::string, std::string> edits(int64_t run) {
    auto got = engine_->KeptEditsFor(ctx_, "job", run);
    EXPECT_TRUE(got) << got.error().Message();
    std::map<std::string, std::string> out;
    if (got && *got) {
      for (const KeptEdit& e : **got) {
        EXPECT_FALSE(e.At.IsZero());
        out[e.Field.Label] = e.Field.Value;
      }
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

}  // namespace
}  // namespace kestrova::apply
