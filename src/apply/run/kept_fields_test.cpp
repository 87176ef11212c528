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

class KeptFields : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine_->KeepDryRunOpen = true;
    engine_->Embedded = true;
    // The kept tab's fields are worked at a quick pace: a millisecond or two
    // per key and per field.
    engine_->Pace = Pace{base::Millisecond, 2 * base::Millisecond, base::Millisecond, 2 * base::Millisecond};
    testing::quickPolls(*engine_);
    adapter_->fill = [](const base::Context& ctx, const cdp::Page& tab, const Applicant&, Mode) {
      EXPECT_TRUE(tab.Evaluate(ctx, kReview));
      return Filled{};
    };
    ASSERT_TRUE(Run("job").Err);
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

}  // namespace
}  // namespace kestrova::apply
