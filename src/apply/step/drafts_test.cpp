// Drafts and snapshots: draft keys and lookups, what a control shows, and
// the comparison of a page with the reviewed drafts (snapshots of real
// fixture forms are in engine_drafts_test.cpp).
#include "apply/step/drafts.h"

#include <gtest/gtest.h>

#include <set>

#include "apply/fields/file_attach.h"
#include "apply/page/errors.h"
#include "apply/step/choice_testing.h"
#include "base/files.h"

namespace kestrova::apply {
namespace {

// DraftKey collapses blanks and lowers case before it trims the set " *:" from the right, so
// trailing marks go in whatever order they come: "Email address *:" becomes "email address". The
// field type and the intent are appended as given, neither trimmed nor lowered.
TEST(DraftKeyTest, LabelsReduceToOneKey) {
  EXPECT_EQ(DraftKey("Email address *:", "text", "email"), "email address|text|email");
  const std::string k = DraftKey("Full name *", "text", "full_name");
  EXPECT_EQ(DraftKey("full name:", "text", "full_name"), k);
  // The right-hand trim does not touch the front of the label, so the two leading blanks have to
  // go when the runs of blanks are collapsed.
  EXPECT_EQ(DraftKey("  Full \t Name ", "text", "full_name"), k);
  EXPECT_NE(DraftKey("Full name", "select", "full_name"), k) << "the field type is part of the key";
  EXPECT_NE(DraftKey("Full name", "text", ""), k) << "the intent is part of the key";
  EXPECT_EQ(Key(Draft{.Label = "Full Name*", .FieldType = "text", .Intent = "full_name"}), k);
  // Label, FieldType and Intent belong to the Draft base, which designated initializers cannot
  // reach through a derived type, so they are set one by one. Key takes a Draft reference and so
  // serves a snapshot field too; that shared key is what lines a read up with the drafts.
  SnapshotField s;
  s.Label = "FULL NAME";
  s.FieldType = "text";
  s.Intent = "full_name";
  EXPECT_EQ(Key(s), k);
}

TEST(DraftIndexTest, LaterDraftsWinAndNoneGivesNoIndex) {
  // Null rather than an empty map: useDrafts and formDifferences both test the pointer to learn
  // that there is nothing to look up.
  EXPECT_EQ(draftIndex({}), nullptr);
  std::vector<Draft> ds = {{.Label = "City", .FieldType = "text", .Value = "Recife"},
                           {.Label = "city:", .FieldType = "text", .Value = "Natal"}};
  auto idx = draftIndex(ds);
  ASSERT_NE(idx, nullptr);
  // "City" and "city:" both reduce to "city|text|", so the map has one entry holding two drafts in
  // the order given.
  ASSERT_EQ(idx->size(), 1u);
  // An empty place names neither step nor ordinal, so both drafts fit with 0. draftAt takes a
  // later draft on an equal fit (n >= bestFit), which makes the second one, "Natal", win.
  const Draft* d = draftAt(*idx, Key(ds[0]), {});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Value, "Natal");
}

// Two controls with one label are told apart by their place; a draft kept
// from before applies to every control with its key.
TEST(DraftIndexTest, PlacedDraftsApplyToTheirControlOnly) {
  // The first draft has no place and so fits any "Company" control with 0. The other two are
  // placed: they fit with 2 at their own step and ordinal, and with -1, which rules them out, as
  // soon as one of the two differs.
  const std::vector<Draft> ds = {
      {.Label = "Company", .FieldType = "text", .Value = "Acme"},
      {.Label = "Company", .FieldType = "text", .Value = "Globex Corp", .Step = 0, .Ordinal = 1},
      {.Label = "Role", .FieldType = "text", .Value = "Chef", .Step = 1, .Ordinal = 0},
  };
  auto idx = draftIndex(ds);
  ASSERT_NE(idx, nullptr);
  // For "Company" at 0/1 the fits are 0 and 2, so the placed draft wins; at 0/0 and 1/1 they are 0
  // and -1, so the unplaced one does. With no place given both are 0 and the later draft wins.
  // "Role" has no unplaced draft to fall back on, so any other place finds nothing.
  struct Case {
    std::string label;
    controlPlace at;
    std::string want;  // "" for no draft
  } cases[] = {
      {"Company", {.Step = 0, .Ordinal = 0}, "Acme"},
      {"Company", {.Step = 0, .Ordinal = 1}, "Globex Corp"},
      {"Company", {.Step = 1, .Ordinal = 1}, "Acme"},
      {"Company", {}, "Globex Corp"},
      {"Role", {.Step = 1, .Ordinal = 0}, "Chef"},
      {"Role", {.Step = 1, .Ordinal = 1}, ""},
      {"Role", {.Step = 0, .Ordinal = 0}, ""},
  };
  for (const Case& c : cases) {
    const Draft* d = draftAt(*idx, DraftKey(c.label, "text", ""), c.at);
    EXPECT_EQ(d != nullptr ? d->Value : "", c.want) << c.label << " at " << c.at.Step << "/" << c.at.Ordinal;
  }
}

TEST(DraftLookupTest, ValueBlankAndFile) {
  auto dir = base::TempDir::Make("drafts");
  ASSERT_TRUE(dir);
  const std::string cv = dir->Join("cv.pdf");
  // The file has to exist on disk, as a chosen path is checked. The two "/tailored" paths below
  // need no file: "letter" and "resume" return the applicant's paths as they stand, without going
  // through allowedFile.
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
  // Until this call sets draftFor, a lookup finds no draft. The index holds copies of the drafts
  // the filler has now, so a later change to f.app.Drafts is not seen until useDrafts runs again;
  // the two document paths are read from f.app at each call.
  useDrafts(f);
  // A lookup turns the control's kind into a field type and puts that in the key, so these kinds
  // have to map to the "text" and "file" of the drafts above.
  const control text{.Kind = "text"};
  const control file{.Kind = "file"};
  EXPECT_TRUE(draftBlank(f, "", "Portfolio", text));
  EXPECT_EQ(draft(f, "", "Portfolio", text), std::make_pair(std::string(), false));
  EXPECT_FALSE(draftBlank(f, "", "Website", text)) << "a value outweighs the blank wish";
  // The value comes back as stored, leading blanks included; trimming serves just to decide
  // whether there is a value at all.
  EXPECT_EQ(draft(f, "", "Website", text), std::make_pair(std::string("  https://maria.dev "), true));
  // This draft is found, but its value is nothing but blanks, which counts as no value to fill.
  EXPECT_FALSE(draft(f, "", "City", text).second);
  EXPECT_FALSE(draft(f, "", "Nowhere", text).second);
  EXPECT_FALSE(draftBlank(f, "", "Portfolio", control{.Kind = "select"})) << "another field type";

  // A choice that is taken gives its file; no choice gives none; a choice
  // that is refused is an error, never another file.
  const base::Context places = WithFilePlaces(base::Background(), {.Picked = {cv}});
  // Keeps three outcomes apart: a path, "" for a field without a file choice, and "refused" for an
  // error. The error is tested with Is because draftFile wraps ErrFileNotAllowed together with the
  // file's name.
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
  // "cv.pdf" does not start with "/", so it is refused before allowedFile is asked, even though a
  // picked file has that very name.
  EXPECT_EQ(chosen(places, "Relative"), "refused");
  // A field without a draft is a success with an empty path, which a caller has to tell from a
  // refusal.
  EXPECT_EQ(chosen(places, "Nowhere"), "");
  // The folder is refused although it is itself the directory given as FilesDir.
  EXPECT_EQ(chosen(WithFilePlaces(base::Background(), {.FilesDir = dir->path()}), "Chosen folder"), "refused");
  // Has to stay after the checks that take this file: the draft and the context are the same as
  // before, so the file's absence alone turns the result into a refusal.
  std::filesystem::remove(cv);
  EXPECT_EQ(chosen(places, "CV"), "refused") << "a file that is gone";

  // Without drafts useDrafts clears draftFor, and the lookup then answers null without calling it.
  filler none = newFiller(base::Background(), {}, nullptr, false, {}, Applicant{});
  useDrafts(none);
  EXPECT_FALSE(draftBlank(none, "", "Portfolio", text));
}

// Radios, checkboxes and buttons show their ticked options in list order and ignore Value, so
// "C++" and "Rust" ticked around an unticked "Go" give "C++, Rust". Other kinds show the trimmed
// Value and ignore the options.
TEST(ShownValueTest, ByKind) {
  auto opt = [](std::string label, bool on) { return option{.Label = std::move(label), .Checked = on}; };
  struct Case {
    control c;
    std::string want;
  } cases[] = {
      {{.Kind = "checkbox", .Options = {opt("I agree", true)}}, "I agree"},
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

SnapshotField field(std::string label, std::string type, std::string value, bool required = false,
                    int64_t ordinal = -1) {
  SnapshotField s;
  s.Label = std::move(label);
  // Copies the type before the next line moves it away; in the other order Kind would be read from
  // a moved-from string. Kind matters to the comparison, since a select or checkbox value is never
  // called "cut".
  s.Kind = type;
  s.FieldType = std::move(type);
  s.Value = std::move(value);
  s.Required = required;
  // Without an ordinal the step is left open too, so the field matches a draft at any place; with
  // one, the field stands on step 0.
  s.Step = ordinal < 0 ? -1 : 0;
  s.Ordinal = ordinal;
  return s;
}

// A phone box read back, with what the run noted of the fill's typing.
SnapshotField phoneRead(std::string value, std::optional<typedEcho> typed = std::nullopt) {
  SnapshotField s = field("Phone", "text", std::move(value));
  // The intent is part of the key, so without it the field would miss its draft and come out as
  // "unlisted". It also turns on the digit comparison when the match is not exact.
  s.Intent = "phone";
  s.Typed = std::move(typed);
  return s;
}

TEST(FormDifferencesTest, FirstDifferenceAndWhy) {
  struct Case {
    std::string name;
    std::vector<Draft> drafts;
    std::vector<SnapshotField> snap;
    std::string want;  // the label of the first difference, "" for none
    // A shorter text that starts the drafted one is "cut", as "Because I" is. For a choice the
    // same likeness is "rewritten": "$100,000" begins "$100,000+", but it is another option.
    std::string why;
    // Exact turns off the normalized words and the phone digits. "1234-5678" has eight digits, at
    // least the seven needed, and they end those of "+55 11 91234-5678", so it would pass as the
    // same phone if not exact; here it is "rewritten".
    bool exact = false;
  } cases[] = {
      {"normalized equal", {{.Label = "Country", .FieldType = "select", .Value = "brazil"}},
       {field("Country", "select", "Brazil")}, "", ""},
      {"changed value", {{.Label = "Country", .FieldType = "select", .Value = "brazil"}},
       {field("Name", "text", ""), field("Country", "select", "Argentina")}, "Country", "rewritten"},
      {"text is compared as typed", {{.Label = "Name", .FieldType = "text", .Value = "Maria  Silva"}},
       {field("Name", "text", " maria silva")}, "Name", "rewritten", true},
      {"or by its words", {{.Label = "Name", .FieldType = "text", .Value = "Maria  Silva"}},
       {field("Name", "text", " maria silva")}, "", ""},
      {"runs of blanks are one", {{.Label = "Name", .FieldType = "text", .Value = "Maria  Silva"}},
       {field("Name", "text", "Maria Silva ")}, "", ""},
      {"a box that held less", {{.Label = "Why", .FieldType = "textarea", .Value = "Because I have built"}},
       {field("Why", "textarea", "Because I")}, "Why", "cut"},
      {"a value longer than the box takes", {{.Label = "Motto", .FieldType = "text", .Value = "Mise en place"}},
       {[] {
         SnapshotField s = field("Motto", "text", "Mise en place");
         // The 13 characters equal the draft, so the value would pass as the same; the limit of 8
         // is what makes it "cut".
         s.MaxLength = 8;
         return s;
       }()},
       "Motto", "cut"},
      {"a drafted value the form lost", {{.Label = "City", .FieldType = "text", .Value = "Recife"}},
       {field("City", "text", "")}, "City", "not_set"},
      {"phone digits with the country code dropped",
       {{.Label = "Phone", .FieldType = "text", .Intent = "phone", .Value = "+55 81 99999-0000"}},
       {[] {
         SnapshotField s = field("Phone", "text", "(81) 99999-0000");
         // With the intent set, the digits 81999990000 are found at the end of 5581999990000, so
         // the dropped 55 is no difference.
         s.Intent = "phone";
         return s;
       }()},
       "", ""},
      // A confirmed plan: the value as typed, or as the box the fill typed
      // it into showed it right after; nothing merely alike.
      {"an eight-digit phone left for a full one",
       {{.Label = "Phone", .FieldType = "text", .Intent = "phone", .Value = "+55 11 91234-5678"}},
       {phoneRead("1234-5678")}, "Phone", "rewritten", true},
      {"a phone with a prefix the review did not show",
       {{.Label = "Phone", .FieldType = "text", .Intent = "phone", .Value = "(11) 91234-5678"}},
       {phoneRead("+1 (11) 91234-5678")}, "Phone", "rewritten", true},
      {"the country code dropped by the page, not by the fill",
       {{.Label = "Phone", .FieldType = "text", .Intent = "phone", .Value = "+55 81 99999-0000"}},
       {phoneRead("(81) 99999-0000")}, "Phone", "rewritten", true},
      {"a phone as the box formatted the fill's typing",
       {{.Label = "Phone", .FieldType = "text", .Intent = "phone", .Value = "+55 11 91234-5678"}},
       {phoneRead("(11) 91234-5678", typedEcho{.Typed = "+55 11 91234-5678", .Shown = "(11) 91234-5678"})}, "", "",
       true},
      {"a phone changed after the box formatted it",
       {{.Label = "Phone", .FieldType = "text", .Intent = "phone", .Value = "+55 11 91234-5678"}},
       {phoneRead("1234-5678", typedEcho{.Typed = "+55 11 91234-5678", .Shown = "(11) 91234-5678"})}, "Phone",
       "rewritten", true},
      {"an option that drops the other's signs", {{.Label = "Language", .FieldType = "select", .Value = "C++"}},
       {field("Language", "select", "C")}, "Language", "rewritten", true},
      {"an amount without its plus", {{.Label = "Salary", .FieldType = "select", .Value = "$100,000+"}},
       {field("Salary", "select", "$100,000")}, "Salary", "rewritten", true},
      {"options as the fill picked them", {{.Label = "Stack", .FieldType = "checkbox", .Value = "C,  C++"}},
       {field("Stack", "checkbox", "C, C++")}, "", "", true},
      {"required box unticked", {}, {field("I accept the terms", "checkbox", "", true)}, "I accept the terms",
       "unlisted"},
      {"optional empty, no draft", {}, {field("Portfolio", "text", "")}, "", ""},
      {"a value never reviewed", {}, {field("Portfolio", "text", "x.dev")}, "Portfolio", "unlisted"},
      {"blank draft, page empty", {{.Label = "Portfolio", .FieldType = "text", .Blank = true}},
       {field("Portfolio", "text", "")}, "", ""},
      {"blank draft, page filled", {{.Label = "Portfolio", .FieldType = "text", .Blank = true}},
       {field("Portfolio", "text", "x.dev")}, "Portfolio", "rewritten"},
      {"required file with a reviewed choice", {{.Label = "CV", .FieldType = "file", .FileChoice = "resume"}},
       {field("CV", "file", "cv.pdf", true)}, "", ""},
      {"required file with a reviewed value", {{.Label = "CV", .FieldType = "file", .Value = "cv.pdf"}},
       {field("CV", "file", "cv.pdf", true)}, "", ""},
      {"required file, no draft", {}, {field("CV", "file", "cv.pdf", true)}, "CV", "unlisted"},
      {"required file missing", {{.Label = "CV", .FieldType = "file", .FileChoice = "resume"}},
       {field("CV", "file", "", true)}, "CV", "not_set"},
      {"first mismatch in page order", {},
       {field("Portfolio", "text", ""), field("B", "text", "b"), field("A", "text", "a")}, "B", "unlisted"},
      {"old drafts of absent fields are not tested",
       {{.Label = "Gone", .FieldType = "text", .Value = "x"}}, {field("Portfolio", "text", "")}, "", ""},
      {"a placed draft whose control is gone",
       {{.Label = "Gone", .FieldType = "text", .Value = "x", .Step = 0, .Ordinal = 0}},
       {field("Portfolio", "text", "", false, 0)}, "Gone", "missing"},
      {"the second of two boxes with one label",
       {{.Label = "Company", .FieldType = "text", .Value = "Acme", .Step = 0, .Ordinal = 0},
        {.Label = "Company", .FieldType = "text", .Value = "Globex Corp", .Step = 0, .Ordinal = 1}},
       {field("Company", "text", "Acme", false, 0), field("Company", "text", "Globex", false, 1)}, "Company",
       "cut"},
      {"two boxes with one label as confirmed",
       {{.Label = "Company", .FieldType = "text", .Value = "Acme", .Step = 0, .Ordinal = 0},
        {.Label = "Company", .FieldType = "text", .Value = "Globex Corp", .Step = 0, .Ordinal = 1}},
       {field("Company", "text", "Acme", false, 0), field("Company", "text", "Globex Corp", false, 1)}, "", ""},
  };
  for (const Case& c : cases) {
    // snapshotMismatch compares without exact, so rows that rely on exactness would give another
    // answer there: " maria silva" passes for "Maria  Silva".
    if (!c.exact) {
      EXPECT_EQ(snapshotMismatch(c.drafts, c.snap), c.want) << c.name;
    }
    // Takes the step from the first field, so a row needs at least one field. For unplaced rows
    // that step is -1, yet an unplaced draft whose field is absent is still not "missing", because
    // formDifferences skips drafts with a negative ordinal.
    std::vector<FormDifference> d = formDifferences(c.drafts, c.snap, c.snap.front().Step, c.exact);
    EXPECT_EQ(d.empty() ? "" : d.front().Label, c.want) << c.name;
    EXPECT_EQ(d.empty() ? "" : d.front().Reason, c.why) << c.name;
  }
}

// A read that covers several steps (each field on the step the fill gave
// it) looks for the drafts of those steps only, and lines each field up
// with the drafts of its own step.
TEST(FormDifferencesTest, AReadOfSeveralStepsLooksForTheDraftsOfThoseSteps) {
  const std::vector<Draft> drafts = {{.Label = "Email", .FieldType = "text", .Value = "a@x.dev", .Step = 0, .Ordinal = 0},
                                     {.Label = "City", .FieldType = "text", .Value = "Recife", .Step = 1, .Ordinal = 0},
                                     {.Label = "Why", .FieldType = "text", .Value = "Because", .Step = 2, .Ordinal = 0}};
  // field() puts a field with an ordinal on step 0; this moves it to the step the row needs.
  auto on = [](SnapshotField s, int64_t step) {
    s.Step = step;
    return s;
  };
  struct Case {
    std::string name;
    std::vector<SnapshotField> read;
    // Given apart from the read, because a step whose controls are all gone leaves no field to
    // show that it was read. That is how "Email" is found missing in the second row, while "City"
    // on step 1 is not looked for.
    std::set<int64_t> steps;
    std::string want, why;  // the first difference; "" for none
  } cases[] = {
      {"an earlier step read again, the one between gone",
       {on(field("Email", "text", "a@x.dev", false, 0), 0), on(field("Why", "text", "Because", false, 0), 2)},
       {0, 2}, "", ""},
      {"a step read whose control is gone", {on(field("Why", "text", "Because", false, 0), 2)}, {0, 2}, "Email",
       "missing"},
      {"an earlier step's box rewritten",
       {on(field("Email", "text", "m@x.dev", false, 0), 0), on(field("Why", "text", "Because", false, 0), 2)},
       {0, 2}, "Email", "rewritten"},
      {"a box numbered with another step than its draft's", {on(field("Email", "text", "a@x.dev", false, 0), 2)},
       {2}, "Email", "unlisted"},
  };
  for (const Case& c : cases) {
    std::vector<FormDifference> d = formDifferences(drafts, c.read, c.steps, true);
    // Differences of the fields read come before the missing drafts. In the last row "Email" on
    // step 2 does not fit its draft on step 0 and is "unlisted"; the absent "Why" of step 2 is
    // reported after it.
    EXPECT_EQ(d.empty() ? "" : d.front().Label, c.want) << c.name;
    EXPECT_EQ(d.empty() ? "" : d.front().Reason, c.why) << c.name;
  }
}

TEST(FormDifferencesTest, TheErrorSaysWhichFieldsAndWhy) {
  base::Error err = formDiffers({{.Label = "E-mail", .Want = "a@x.dev", .Have = "b@x.dev", .Reason = "rewritten"},
                                 {.Label = "Why", .Reason = "cut"}});
  EXPECT_TRUE(base::Is(err, ErrFormDiffers));
  EXPECT_TRUE(base::Is(err, ErrSnapshotMismatch)) << "a form that is not the review is a changed form";
  // The message gives labels and reasons in the order of the list and leaves out the Want and Have
  // values, which are read from the error's Differences.
  EXPECT_EQ(err.Message(), "apply: the form differs from the confirmed review: \"E-mail\" (rewritten), \"Why\" (cut)");
  // The list of differences has to stay within reach after a caller has wrapped the error in a
  // message of its own.
  const FormDiffers* d = base::As<FormDiffers>(base::Wrap(err, "apply: not submitting"));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->Differences.size(), 2u);
  EXPECT_EQ(d->Differences[0].Have, "b@x.dev");
}

TEST(ReadNumberingTest, CountsEachKeyInOrder) {
  std::vector<SnapshotField> read = {field("Company", "text", "Acme"), field("Role", "text", ""),
                                     field("company:", "text", "Globex"), field("Company", "select", "")};
  // Overwrites the -1 places that field() left. The counts start anew with each call, so a whole
  // step has to be numbered in one go and in document order.
  numberReads(read, 2);
  std::vector<int64_t> ordinals;
  for (const SnapshotField& s : read) {
    EXPECT_EQ(s.Step, 2);
    ordinals.push_back(s.Ordinal);
  }
  // "Company" and "company:" share a key and get 0 and 1. "Role" and the select labelled "Company"
  // have keys of their own, so each starts at 0.
  EXPECT_EQ(ordinals, (std::vector<int64_t>{0, 0, 1, 0}));
}

// A read outside the run (a kept tab's) is on the run's last step, as the
// run's fields are.
TEST(ReadNumberingTest, APageFillerReadsOnTheRunsStep) {
  auto rs = std::make_shared<runState>();
  // The run counts its steps from 1 and fields are numbered from 0, so step 3 gives 2.
  rs->step = 3;
  filler f = pageFiller(base::Background(), cdp::Page{}, rs, nullptr);
  EXPECT_EQ(f.page0(base::Background()), 2);
  // readStep takes this from the run's state without asking the filler, while snapshot numbers its
  // fields with page0. The two have to agree, or fields read back would not meet the drafts of
  // their step.
  EXPECT_EQ(readStep(base::Background(), f, rs), 2);
  // Without a run there is no step to take over, and the filler stays on its first page.
  filler none = pageFiller(base::Background(), cdp::Page{}, nullptr, nullptr);
  EXPECT_EQ(none.page0(base::Background()), 0);
}

}  // namespace
}  // namespace kestrova::apply
