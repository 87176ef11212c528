// File fields on fixture forms in a real headless Chromium: a native file
// input and hand-made upload widgets, read back from the page; and the
// places a reviewed draft may attach a file from.
#include "apply/step/file_field.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "apply/fields/file_attach.h"
#include "apply/page/browser_testing.h"
#include "apply/page/tab_testing.h"
#include "apply/step/drafts.h"
#include "base/files.h"

namespace kestrova::apply {
namespace {

// A native input inside a labelled group.
constexpr const char* kNative = R"(<form><fieldset><legend>Resume</legend>
<input type=file id=up data-zt-id=up></fieldset></form>)";

// A drop zone that takes the file from its hidden input, lists the file's
// name a moment later, having cleared the input at once, as upload widgets
// do.
constexpr const char* kDropZone = R"(<form><div role=group><p>Drop your CV here</p>
<input type=file id=up data-zt-id=up style="display:none"><ul id=list></ul></div></form>
<script>
up.addEventListener('change', function () {
  var n = up.files[0].name;
  up.value = '';
  setTimeout(function () {
    var li = document.createElement('li');
    li.textContent = n + ' (uploaded)';
    list.appendChild(li);
  }, 400);
});
</script>)";

// A widget that swallows the file and shows nothing.
constexpr const char* kSilent = R"(<form><div role=group><p>Upload</p>
<input type=file id=up data-zt-id=up style="display:none"></div></form>
<script>up.addEventListener('change', function () { up.value = ''; });</script>)";

class FileFields : public testing::OneTab<testing::BrowserTest> {
 protected:
  void SetUp() override {
    auto d = base::TempDir::Make("file-fields");
    ASSERT_TRUE(d) << d.error().Message();
    dir_.emplace(std::move(*d));
    resume_ = dir_->Join("maria-cv.pdf");
    letter_ = dir_->Join("maria-letter.pdf");
    ASSERT_TRUE(base::WriteFileAtomic(resume_, "%PDF-1.4 cv"));
    ASSERT_TRUE(base::WriteFileAtomic(letter_, "%PDF-1.4 letter"));
  }
  Applicant app(bool letter = true) {
    Applicant a;
    a.ResumePath = resume_;
    if (letter) a.CoverLetterPath = letter_;
    return a;
  }
  filler on(const cdp::Page& p, const Applicant& a) {
    filler f = newFiller(ctx_, p, nullptr, false, {}, a);
    useDrafts(f);
    return f;
  }
  FieldResult fill(filler& f, const control& c, const base::Context* ctx = nullptr) {
    auto [in, r] = f.describe(c);
    return fillFile(ctx ? *ctx : ctx_, f, in, c, r);
  }
  std::string shown(const cdp::Page& p, const std::string& js) {
    auto v = p.Evaluate(ctx_, js);
    EXPECT_TRUE(v) << v.error().Message();
    return v && v->is_string() ? v->get<std::string>() : "";
  }
  std::optional<base::TempDir> dir_;
  std::string resume_, letter_;
};

control fileControl(std::string label, bool required = false) {
  return {.ID = "up", .Kind = "file", .Type = "file", .Label = std::move(label), .Required = required};
}

TEST_F(FileFields, AttachedOnlyWhenThePageShowsIt) {
  struct Case {
    std::string name;
    const char* page;
    std::string label;
    std::string err, value, source;
    bool review;
    std::string check, shows;  // a page expression and what it must give
    // How long the page may take to show the file; a page that never shows
    // it runs its wait out, so it gets a shorter one.
    base::Duration wait = kAttachWait;
  } cases[] = {
      {"native input", kNative, "Resume", "", "maria-cv.pdf", "profile", false,
       "up.files.length ? up.files[0].name : ''", "maria-cv.pdf"},
      {"drop zone listing the name", kDropZone, "Cover letter", "", "maria-letter.pdf", "profile", false,
       "list.textContent + '|' + up.value", "maria-letter.pdf (uploaded)|"},
      {"widget showing nothing", kSilent, "Resume", "file did not attach", "", "skipped", true, "up.value", "",
       1500 * base::Millisecond},
  };
  for (const Case& c : cases) {
    cdp::Page p = Page(c.page);
    filler f = on(p, app());
    f.attachWait = c.wait;
    FieldResult r = fill(f, fileControl(c.label, true));
    EXPECT_EQ(r.Err, c.err) << c.name;
    EXPECT_EQ(r.Value, c.value) << c.name;
    EXPECT_EQ(r.Source, c.source) << c.name;
    EXPECT_EQ(r.NeedsReview, c.review) << c.name;
    EXPECT_EQ(shown(p, c.check), c.shows) << c.name;
  }
}

TEST_F(FileFields, TheWaitEndsWithTheRun) {
  cdp::Page p = Page(kSilent);
  filler f = on(p, app());
  auto [ctx, cancel] = base::WithTimeout(ctx_, 700 * base::Millisecond);
  const base::Time start = base::Now();
  base::Status st = attachFile(ctx, p, nullptr, {.ID = "up", .Kind = "file", .Type = "file"}, resume_);
  const base::Duration took = base::Now().Sub(start);
  cancel();
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::DeadlineExceeded)) << st.error().Message();
  EXPECT_LT(took, 4 * base::Second) << "the wait outlived the run";
}

TEST_F(FileFields, NoFileForTheField) {
  cdp::Page p = Page(kNative);
  struct Case {
    std::string label;
    bool required;
  } cases[] = {{"Cover letter", false}, {"Cover letter", true}, {"Portfolio", true}};
  for (const Case& c : cases) {
    filler f = on(p, app(false));
    FieldResult r = fill(f, fileControl(c.label, c.required));
    EXPECT_EQ(r.Err, "") << c.label;
    EXPECT_EQ(r.Value, "") << c.label;
    EXPECT_EQ(r.Source, "skipped") << c.label;
    EXPECT_EQ(r.NeedsReview, c.required) << c.label << " required=" << c.required;
  }
  EXPECT_EQ(shown(p, "String(up.files.length)"), "0");
}

TEST_F(FileFields, AMissingInputIsAnError) {
  cdp::Page p = Page("<form><p>no inputs</p></form>");
  filler f = on(p, app());
  FieldResult r = fill(f, fileControl("Resume"));
  EXPECT_FALSE(r.Err.empty());
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_TRUE(r.NeedsReview);
}

TEST_F(FileFields, DraftChoicesReplaceTheDefault) {
  cdp::Page p = Page(kNative);
  const control c = fileControl("Resume");
  Applicant a = app();
  {
    filler probe = on(p, a);
    auto [in, r] = probe.describe(c);
    ASSERT_EQ(in, "resume");
    a.Drafts = {Draft{.Label = r.Label, .FieldType = r.FieldType, .Intent = in, .FileChoice = "letter"}};
  }
  filler f = on(p, a);
  FieldResult r = fill(f, c);
  EXPECT_EQ(r.Value, "maria-letter.pdf") << r.Err;
  EXPECT_EQ(r.Source, "profile");
  EXPECT_EQ(shown(p, "up.files[0].name"), "maria-letter.pdf");

  // A chosen path outside the allowed places is not attached, and no other
  // file goes in its place: the field is left for review with the reason.
  auto other = base::TempDir::Make("elsewhere");
  ASSERT_TRUE(other);
  const std::string secret = other->Join("notes.txt");
  ASSERT_TRUE(base::WriteFileAtomic(secret, "private"));
  a.Drafts[0].FileChoice = secret;
  cdp::Page fresh = BrowserTest::Page(kNative);  // a tab of its own: the first page stays open
  filler g = on(fresh, a);
  r = fill(g, c);
  EXPECT_EQ(r.Value, "");
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_TRUE(r.NeedsReview);
  EXPECT_EQ(r.Err, "apply: the file is not one the form may take: notes.txt");
  EXPECT_EQ(shown(fresh, "String(up.files.length)"), "0") << "not the résumé either";

  // The same file once the user picked it through the file dialog.
  base::Context picked = WithFilePlaces(ctx_, {.Picked = {secret}});
  filler h = on(p, a);
  r = fill(h, c, &picked);
  EXPECT_EQ(r.Value, "notes.txt") << r.Err;
  EXPECT_EQ(shown(p, "up.files[0].name"), "notes.txt");
}

TEST_F(FileFields, AllowedPlaces) {
  namespace fs = std::filesystem;
  auto data = base::TempDir::Make("data");
  ASSERT_TRUE(data);
  const std::string files = data->Join("files");
  fs::create_directory(files);
  const std::string kept = files + "/abc.pdf";
  ASSERT_TRUE(base::WriteFileAtomic(kept, "%PDF"));
  fs::create_directory(files + "/sub");
  auto out = base::TempDir::Make("outside");
  ASSERT_TRUE(out);
  const std::string secret = out->Join("id_key");
  ASSERT_TRUE(base::WriteFileAtomic(secret, "secret"));
  ASSERT_EQ(::symlink(secret.c_str(), (files + "/link.pdf").c_str()), 0);
  ASSERT_EQ(::symlink(files.c_str(), (dir_->path() + "/files-link").c_str()), 0);
  // A folder whose name begins like the files folder is not inside it.
  fs::create_directory(files + "-old");
  ASSERT_TRUE(base::WriteFileAtomic(files + "-old/x.pdf", "%PDF"));

  const filePlaces places{.FilesDir = files, .Picked = {}};
  struct Case {
    std::string path;
    bool ok;
  } cases[] = {
      {resume_, true},
      {letter_, true},
      {kept, true},
      {dir_->path() + "/files-link/abc.pdf", true},  // a link into the files folder
      {files + "/link.pdf", false},                  // a link out of it
      {files + "/../../" + fs::path(out->path()).filename().string() + "/id_key", false},
      {files + "/sub/../abc.pdf", true},
      {files + "/sub", false},  // a folder
      {files, false},
      {files + "/missing.pdf", false},
      {files + "-old/x.pdf", false},
      {secret, false},
      {"", false},
  };
  for (const Case& c : cases) {
    base::Result<std::string> r = allowedFile(c.path, resume_, letter_, &places);
    EXPECT_EQ(r.has_value(), c.ok) << c.path;
    if (r) {
      EXPECT_TRUE(fs::path(*r).is_absolute());
      EXPECT_EQ(*r, fs::canonical(c.path).string()) << "the resolved path is what gets attached";
    } else {
      EXPECT_TRUE(base::Is(r.error(), ErrFileNotAllowed));
    }
  }
  // Without places only the résumé and the letter pass.
  EXPECT_TRUE(allowedFile(resume_, resume_, letter_, nullptr));
  EXPECT_FALSE(allowedFile(kept, resume_, letter_, nullptr));
}

}  // namespace
}  // namespace kestrova::apply
