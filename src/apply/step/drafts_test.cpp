// Drafts and snapshots: draft keys and lookups, what a control shows, and
// the comparison of a page with the reviewed drafts (snapshots of real
// fixture forms are in engine_drafts_test.cpp).
#include "apply/step/drafts.h"

#include <gtest/gtest.h>

#include "apply/fields/file_attach.h"
#include "apply/page/errors.h"
#include "apply/step/choice_testing.h"
#include "base/files.h"

namespace kestrova::apply {
namespace {

TEST(DraftKeyTest, LabelsReduceToOneKey) {
  EXPECT_EQ(DraftKey("Email address *:", "text", "email"), "email address|text|email");
  const std::string k = DraftKey("Full name *", "text", "full_name");
  EXPECT_EQ(DraftKey("full name:", "text", "full_name"), k);
  EXPECT_EQ(DraftKey("  Full \t Name ", "text", "full_name"), k);
  EXPECT_NE(DraftKey("Full name", "select", "full_name"), k) << "the field type is part of the key";
  EXPECT_NE(DraftKey("Full name", "text", ""), k) << "the intent is part of the key";
  EXPECT_EQ(Key(Draft{.Label = "Full Name*", .FieldType = "text", .Intent = "full_name"}), k);
  SnapshotField s;
  s.Label = "FULL NAME";
  s.FieldType = "text";
  s.Intent = "full_name";
  EXPECT_EQ(Key(s), k);
}

TEST(DraftIndexTest, LaterDraftsWinAndNoneGivesNoIndex) {
  EXPECT_EQ(draftIndex({}), nullptr);
  std::vector<Draft> ds = {{.Label = "City", .FieldType = "text", .Value = "Recife"},
                           {.Label = "city:", .FieldType = "text", .Value = "Natal"}};
  auto idx = draftIndex(ds);
  ASSERT_NE(idx, nullptr);
  ASSERT_EQ(idx->size(), 1u);
  EXPECT_EQ(idx->begin()->second.Value, "Natal");
}

TEST(DraftLookupTest, ValueBlankAndFile) {
  auto dir = base::TempDir::Make("drafts");
  ASSERT_TRUE(dir);
  const std::string cv = dir->Join("cv.pdf");
  ASSERT_TRUE(base::WriteFileAtomic(cv, "%PDF"));
  Applicant a;
  a.ResumePath = "/tailored/cv.pdf";
  a.CoverLetterPath = "/tailored/letter.pdf";
  a.Drafts = {
      {.Label = "Portfolio", .FieldType = "text", .Blank = true},
      {.Label = "Website", .FieldType = "text", .Value = "  https://maria.dev ", .Blank = true},
      {.Label = "City", .FieldType = "text", .Value = "   "},
      {.Label = "CV", .FieldType = "file", .FileChoice = cv},
      {.Label = "Letter", .FieldType = "file", .FileChoice = "letter"},
      {.Label = "Other", .FieldType = "file", .FileChoice = "resume"},
      {.Label = "Relative", .FieldType = "file", .FileChoice = "cv.pdf"},
      {.Label = "Chosen folder", .FieldType = "file", .FileChoice = dir->path()},
  };
  filler f = newFiller(base::Background(), {}, nullptr, false, {}, a);
  useDrafts(f);
  const control text{.Kind = "text"};
  const control file{.Kind = "file"};
  EXPECT_TRUE(draftBlank(f, "", "Portfolio", text));
  EXPECT_EQ(draft(f, "", "Portfolio", text), std::make_pair(std::string(), false));
  EXPECT_FALSE(draftBlank(f, "", "Website", text)) << "a value outweighs the blank wish";
  EXPECT_EQ(draft(f, "", "Website", text), std::make_pair(std::string("  https://maria.dev "), true));
  EXPECT_FALSE(draft(f, "", "City", text).second);
  EXPECT_FALSE(draft(f, "", "Nowhere", text).second);
  EXPECT_FALSE(draftBlank(f, "", "Portfolio", control{.Kind = "select"})) << "another field type";

  // A choice that is taken gives its file; no choice gives none; a choice
  // that is refused is an error, never another file.
  const base::Context places = WithFilePlaces(base::Background(), {.Picked = {cv}});
  auto chosen = [&](const base::Context& ctx, const std::string& label) -> std::string {
    base::Result<std::string> r = draftFile(ctx, f, "", label, file);
    if (!r) {
      EXPECT_TRUE(base::Is(r.error(), ErrFileNotAllowed)) << r.error().Message();
      return "refused";
    }
    return *r;
  };
  EXPECT_EQ(chosen(places, "CV"), cv);
  EXPECT_EQ(chosen(base::Background(), "CV"), "refused") << "a path the user never picked";
  EXPECT_EQ(chosen(places, "Letter"), "/tailored/letter.pdf");
  EXPECT_EQ(chosen(places, "Other"), "/tailored/cv.pdf");
  EXPECT_EQ(chosen(places, "Relative"), "refused");
  EXPECT_EQ(chosen(places, "Nowhere"), "");
  EXPECT_EQ(chosen(WithFilePlaces(base::Background(), {.FilesDir = dir->path()}), "Chosen folder"), "refused");
  std::filesystem::remove(cv);
  EXPECT_EQ(chosen(places, "CV"), "refused") << "a file that is gone";

  filler none = newFiller(base::Background(), {}, nullptr, false, {}, Applicant{});
  useDrafts(none);
  EXPECT_FALSE(draftBlank(none, "", "Portfolio", text));
}

TEST(ShownValueTest, ByKind) {
  auto opt = [](std::string label, bool on) { return option{.Label = std::move(label), .Checked = on}; };
  struct Case {
    control c;
    std::string want;
  } cases[] = {
      {{.Kind = "checkbox", .Options = {opt("I agree", true)}}, "Yes"},
      {{.Kind = "checkbox", .Options = {opt("I agree", false)}}, ""},
      {{.Kind = "checkbox", .Options = {opt("C++", true), opt("Go", false), opt("Rust", true)}}, "C++, Rust"},
      {{.Kind = "checkbox", .Options = {opt("C++", true), opt("Go", false)}}, "C++"},
      {{.Kind = "radio", .Options = {opt("Yes", false), opt("No", true)}}, "No"},
      {{.Kind = "buttons", .Options = {opt("Remote", true)}}, "Remote"},
      {{.Kind = "text", .Value = "  Maria  "}, "Maria"},
      {{.Kind = "select", .Value = "Brazil"}, "Brazil"},
  };
  for (const Case& c : cases) EXPECT_EQ(shownValue(c.c), c.want) << c.c.Kind << " " << c.want;
}

SnapshotField field(std::string label, std::string type, std::string value, bool required = false) {
  SnapshotField s;
  s.Label = std::move(label);
  s.FieldType = std::move(type);
  s.Value = std::move(value);
  s.Required = required;
  return s;
}

TEST(SnapshotMismatchTest, Cases) {
  struct Case {
    std::string name;
    std::vector<Draft> drafts;
    std::vector<SnapshotField> snap;
    std::string want;
  } cases[] = {
      {"normalized equal", {{.Label = "Country", .FieldType = "select", .Value = "brazil"}},
       {field("Country", "select", "Brazil")}, ""},
      {"changed value", {{.Label = "Country", .FieldType = "select", .Value = "brazil"}},
       {field("Name", "text", ""), field("Country", "select", "Argentina")}, "Country"},
      {"required box unticked", {}, {field("I accept the terms", "checkbox", "", true)}, "I accept the terms"},
      {"optional empty, no draft", {}, {field("Portfolio", "text", "")}, ""},
      {"a value never reviewed", {}, {field("Portfolio", "text", "x.dev")}, "Portfolio"},
      {"blank draft, page empty", {{.Label = "Portfolio", .FieldType = "text", .Blank = true}},
       {field("Portfolio", "text", "")}, ""},
      {"blank draft, page filled", {{.Label = "Portfolio", .FieldType = "text", .Blank = true}},
       {field("Portfolio", "text", "x.dev")}, "Portfolio"},
      {"required file with a reviewed choice", {{.Label = "CV", .FieldType = "file", .FileChoice = "resume"}},
       {field("CV", "file", "cv.pdf", true)}, ""},
      {"required file with a reviewed value", {{.Label = "CV", .FieldType = "file", .Value = "cv.pdf"}},
       {field("CV", "file", "cv.pdf", true)}, ""},
      {"required file, no draft", {}, {field("CV", "file", "cv.pdf", true)}, "CV"},
      {"required file missing", {{.Label = "CV", .FieldType = "file", .FileChoice = "resume"}},
       {field("CV", "file", "", true)}, "CV"},
      {"first mismatch in page order", {},
       {field("Portfolio", "text", ""), field("B", "text", "b"), field("A", "text", "a")}, "B"},
      {"drafts of absent fields are not tested",
       {{.Label = "Gone", .FieldType = "text", .Value = "x"}}, {field("Portfolio", "text", "")}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(snapshotMismatch(c.drafts, c.snap), c.want) << c.name;
}

}  // namespace
}  // namespace kestrova::apply
