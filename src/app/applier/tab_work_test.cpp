// Working a live tab in Debian's chromium: filling and confirming fields of
// a kept page, remembering and carrying an answer, attaching files, the
// refusals while a run holds the browser or the tab is not waiting, moving
// the page to an ordinary window and closing the view. The drafts, the
// answer store, the batch and the file dialog are recording fakes.
#include "app/applier/tab_work.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "app/applier/live_testing.h"
#include "apply/page/errors.h"
#include "apply/run/engine.h"

namespace kestrova::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One recorded call of the saveDraft hook. Of the run only its job id is kept, and the defaulted
// equality lets ElementsAre compare a whole call at once.
struct draftCall {
  std::string ref, value, choice, job;
  friend bool operator==(const draftCall&, const draftCall&) = default;
};
// Googletest prints a draftCall through this when a matcher fails. It is found by
// argument-dependent lookup, so it has to stay in the same namespace as the struct.
std::ostream& operator<<(std::ostream& os, const draftCall& d) {
  return os << d.ref << "=" << d.value << " (" << d.choice << ") of " << d.job;
}

// SetUp installs only the draft, save and reload fakes, which record into the members below.
// propagate, takeBatch, pickFile and runContext stay unset, so a test starts with no batch and no
// file dialog and installs what it needs.
class TabWork : public liveFixture {
 protected:
  void SetUp() override {
    // The base fixture goes first because the next line dereferences live_, which this class does
    // not set itself. tabWork keeps that reference for its whole life.
    liveFixture::SetUp();
    w_ = std::make_unique<tabWork>(*live_);
    w_->saveDraft = [this](const std::string& ref, const std::string& value, const std::string& choice,
                           const liveRun& run) { drafts_.push_back({ref, value, choice, run.jobID}); };
    w_->captureDrafts = [this](const std::string& id) { captured_.push_back(id); };
    // saveFails_ is read at each call, so a test can turn failure on between two fills. A failing
    // save records nothing in saved_.
    w_->saveAnswers = [this](const std::vector<apply::LearnedAnswer>& a) -> base::Status {
      if (saveFails_) return base::Fail(base::Error::New("disk full"));
      saved_.insert(saved_.end(), a.begin(), a.end());
      return base::Ok();
    };
    w_->reloadBatch = [this](const base::Context&) { ++reloads_; };
  }
  // A missing field is a non-fatal failure here, since googletest's ASSERT macros need a function
  // returning void. The test then goes on with an empty ref.
  std::string ref(const std::string& id, const std::string& label) {
    std::optional<livebrowser::Field> f = field(id, label);
    EXPECT_TRUE(f.has_value()) << label;
    return f ? f->Ref : std::string();
  }
  // What the kept page shows in the element with this id.
  std::string pageValue(const std::string& job, const std::string& script) {
    // The job must have a kept page, as both optionals are used unchecked. The second argument is
    // a whole script, not an id, and tests also use it to change the page; such scripts end in ",
    // ''" because any result that is not a string comes back as an empty one.
    std::optional<cdp::Page> page = live_->runFor(job)->tab;
    auto v = page->Evaluate(base::Background(), script, {.ReturnByValue = true});
    EXPECT_TRUE(v) << v.error().Message();
    return v && v->is_string() ? v->get<std::string>() : std::string();
  }

  std::unique_ptr<tabWork> w_;
  std::vector<draftCall> drafts_;
  std::vector<std::string> captured_;
  std::vector<apply::LearnedAnswer> saved_;
  bool saveFails_ = false;
  int reloads_ = 0;
};

// One field is filled four times in a row: remembered with a batch, not remembered, remembered
// without a batch, and remembered while saving fails. The counts in saved_ and the Remembered mark
// therefore build on the fills before.
TEST_F(TabWork, ARememberedFillIsSavedAndCarriedAfterTheRunLockIsReleased) {
  tabs({"job-a", "job-b"});
  shownRun("job-a", "/live");
  ASSERT_EQ(m_->Phase("job-a"), "needs_you");
  const std::string why = ref("job-a", "Why do you want to work here?");

  bool lock_free = false;
  w_->propagate = [&](const liveRun& run, const apply::LearnedAnswer& a) {
    EXPECT_EQ(run.jobID, "job-a");
    EXPECT_EQ(a.Value, "I enjoy support work");
    // Runs inside fill. An exclusive try_lock cannot succeed while a shared hold is in place, so
    // lock_free turns true only if fill let go of the run lock before calling the hook. It is
    // unlocked at once because later fills refuse instead of waiting.
    if (live_->runLock().try_lock()) {
      lock_free = true;
      live_->runLock().unlock();
    }
    return std::string("a1b2c3d4e5f6");
  };
  base::Result<FillOutcome> got = w_->fill("job-a", why, "I enjoy support work", true);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, (FillOutcome{.Remembered = true, .Batch = "a1b2c3d4e5f6"}));
  EXPECT_TRUE(lock_free) << "the answer is carried without the run lock";

  EXPECT_EQ(pageValue("job-a", "document.getElementById('why').value"), "I enjoy support work");
  // The choice is empty because this is a text field; only file fields store one.
  EXPECT_THAT(drafts_, ElementsAre(draftCall{why, "I enjoy support work", "", "job-a"}));
  std::optional<livebrowser::Field> shown = field("job-a", "Why do you want to work here?");
  EXPECT_EQ(shown->State, "filled");
  EXPECT_EQ(shown->Value, "I enjoy support work");
  EXPECT_TRUE(m_->Remembered("job-a", why));
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0].Label, "Why do you want to work here?");
  EXPECT_EQ(saved_[0].FieldType, "textarea");
  EXPECT_TRUE(saved_[0].Remember);
  EXPECT_EQ(saved_[0].JobID, "job-a");
  EXPECT_EQ(reloads_, 1) << "the batch's later fills see the answer";

  // Not remembered: filled and drafted, nothing saved or carried.
  w_->propagate = nullptr;
  // The same field was remembered a moment ago, so this also checks that a fill without remember
  // clears the tab's Remembered mark, while the answer saved earlier stays the only one.
  got = w_->fill("job-a", why, "Because of the team", false);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, FillOutcome{});
  EXPECT_EQ(saved_.size(), 1u);
  EXPECT_FALSE(m_->Remembered("job-a", why));

  // Remembered without a batch (single-tab mode): no batch id.
  got = w_->fill("job-a", why, "Because of the product", true);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, (FillOutcome{.Remembered = true, .Batch = ""}));

  // An answer that cannot be saved is no failure of the fill.
  saveFails_ = true;
  // remember is true, yet the outcome equals the default one: Remembered reports what was really
  // saved, not what was asked for. The page still has to show the new text.
  got = w_->fill("job-a", why, "Because of the mission", true);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, FillOutcome{});
  EXPECT_EQ(pageValue("job-a", "document.getElementById('why').value"), "Because of the mission");
}

// The fill asks for remember as well, so an empty saved_ shows that the refusal comes before
// anything is stored.
TEST_F(TabWork, AFileFieldIsNeverFilledOrRemembered) {
  tabs({"job-a"});
  shownRun("job-a", "/live");
  base::Result<FillOutcome> got = w_->fill("job-a", ref("job-a", "Resume"), "resume.pdf", true);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "couldn't update the field");
  EXPECT_THAT(saved_, IsEmpty());
}

TEST_F(TabWork, PageOperationsRefuseUnlessTheTabWaitsForTheUser) {
  tabs({"job-a", "job-b"});
  shownRun("job-a", "/live");
  const std::string name = ref("job-a", "Full name");

  struct Case {
    std::string name;
    std::function<void()> before;
    std::string job;
    std::string want;
    std::function<void()> after;
  };
  // Starts unlocked, so the earlier cases meet a free run lock and are refused for their own
  // reason; several expect the same text as the held lock gives. The last case locks and unlocks
  // it through its two functions, and the destructor releases it if an assertion leaves the test
  // early.
  std::unique_lock<base::Gate> held(live_->runLock(), std::defer_lock);
  const std::vector<Case> cases = {
      {"a tab whose fill still runs has no kept page", [] {}, "job-b", "no application page is open", [] {}},
      {"an unknown tab", [] {}, "job-zz", "no application page is open", [] {}},
      {"a tab in error with its page kept", [&] { m_->SetPhase("job-a", "error", "", "x"); }, "job-a",
       "the browser is still filling this form", [&] { m_->SetPhase("job-a", "needs_you", "", ""); }},
      {"a tab being sent", [&] { m_->SetPhase("job-a", "sending", "", ""); }, "job-a",
       "the browser is still filling this form", [&] { m_->SetPhase("job-a", "needs_you", "", ""); }},
      {"a run holds the browser alone", [&] { held.lock(); }, "job-a", "the browser is still filling this form",
       [&] { held.unlock(); }},
  };
  // Both operations must refuse with the same text in each state. The ref belongs to job-a even
  // where another job is named, since those cases are to fail for want of a page before the field
  // matters.
  for (const Case& c : cases) {
    c.before();
    base::Result<FillOutcome> fill = w_->fill(c.job, name, "Maria", false);
    ASSERT_FALSE(fill) << c.name;
    EXPECT_EQ(fill.error().Message(), c.want) << c.name;
    base::Status confirm = w_->confirm(c.job, name);
    ASSERT_FALSE(confirm) << c.name;
    EXPECT_EQ(confirm.error().Message(), c.want) << c.name;
    // Puts the phase or the lock back, so that the next case differs from a waiting tab in one
    // respect only.
    c.after();
  }
  EXPECT_THAT(drafts_, IsEmpty());

  // The message follows the language set when the call is made. English is restored below because
  // the later assertions compare English text.
  i18n::Set("pt-BR");
  base::Result<FillOutcome> pt = w_->fill("job-b", name, "Maria", false);
  ASSERT_FALSE(pt);
  EXPECT_EQ(pt.error().Message(), "nenhuma página de candidatura está aberta");
  i18n::Set("en");

  // A value typed into the page is confirmed trimmed; a blank one is not.
  ASSERT_TRUE(pageValue("job-a", "(document.getElementById('fn').value = '  Maria S.  ', '')").empty());
  ASSERT_TRUE(w_->confirm("job-a", name));
  // The only draft so far, as the refused calls above stored none: two blanks on either side of
  // "Maria S." are gone both here and in the live field.
  EXPECT_THAT(drafts_, ElementsAre(draftCall{name, "Maria S.", "", "job-a"}));
  EXPECT_EQ(field("job-a", "Full name")->Value, "Maria S.");
  // The user emptied a field in the page.
  ASSERT_TRUE(pageValue("job-a", "(document.getElementById('nick').value = '  ', '')").empty());
  base::Status blank = w_->confirm("job-a", ref("job-a", "Nickname"));
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().Message(), "couldn't update the field");
}

// The steps share one file input, and each check of files[0] relies on what the step before left
// there: the letter, then the resume, then photo.png.
TEST_F(TabWork, FilesAreAttachedFromTheRunOrTheDialog) {
  tabs({"job-a"});
  shownRun("job-a", "/live");
  const std::string cv = ref("job-a", "Resume");

  ASSERT_TRUE(w_->attachFile("job-a", cv, "letter"));
  EXPECT_EQ(pageValue("job-a", "document.getElementById('cv').files[0].name"), "letter-maria.pdf");
  EXPECT_THAT(drafts_, ElementsAre(draftCall{cv, "letter-maria.pdf", "letter", "job-a"}));
  EXPECT_EQ(field("job-a", "Resume")->Value, "letter-maria.pdf");

  // The empty id is the active tab.
  drafts_.clear();
  ASSERT_TRUE(w_->attachFile("", cv, "resume"));
  EXPECT_THAT(drafts_, ElementsAre(draftCall{cv, "resume-maria.pdf", "resume", "job-a"}));

  struct Case {
    std::string name;
    std::string choice;
    std::function<base::Result<std::string>(const std::string&)> pick;
    std::string want;  // empty: success
  };
  std::vector<std::string> titles;
  // A null pick leaves the hook empty, which attachFile reports like a window that is not up. A
  // cancelled dialog is a success that changes nothing, so its expected text is empty.
  const std::vector<Case> cases = {
      {"an unknown choice", "cv", nullptr, "couldn't attach the file"},
      {"no window yet", "pick", nullptr, "the live browser is unavailable"},
      {"the user chose nothing", "pick",
       [&](const std::string& t) -> base::Result<std::string> {
         titles.push_back(t);
         return std::string();
       },
       ""},
      {"the dialog failed", "pick",
       [](const std::string&) -> base::Result<std::string> { return base::Fail(base::Error::New("no portal")); },
       "couldn't attach the file"},
  };
  drafts_.clear();
  for (const Case& c : cases) {
    w_->pickFile = c.pick;
    base::Status s = w_->attachFile("job-a", cv, c.choice);
    if (c.want.empty()) {
      EXPECT_TRUE(s) << c.name << ": " << s.error().Message();
    } else {
      ASSERT_FALSE(s) << c.name;
      EXPECT_EQ(s.error().Message(), c.want) << c.name;
    }
  }
  // Only the cancelled dialog records its title, so exactly one entry is expected.
  EXPECT_THAT(titles, ElementsAre("Choose a file to attach"));
  EXPECT_THAT(drafts_, IsEmpty());
  // Still the file attached before the table, so none of the four cases touched the page.
  EXPECT_EQ(pageValue("job-a", "document.getElementById('cv').files[0].name"), "resume-maria.pdf");

  // A picked file goes in with its path as the choice.
  const std::string photo = dir_.Join("photo.png");
  ASSERT_TRUE(base::WriteFileAtomic(photo, "png"));
  w_->pickFile = [&](const std::string&) -> base::Result<std::string> { return photo; };
  ASSERT_TRUE(w_->attachFile("job-a", cv, "pick"));
  // The value shown is the bare file name, while the choice keeps the full path.
  EXPECT_THAT(drafts_, ElementsAre(draftCall{cv, "photo.png", photo, "job-a"}));

  // The view ends while the dialog is open: nothing is attached.
  drafts_.clear();
  // Ending the view from within the hook checks that attachFile looks at the tab again after the
  // dialog returns, rather than relying on what it found before opening it.
  w_->pickFile = [&](const std::string&) -> base::Result<std::string> {
    (void)m_->End("closed");  // always succeeds
    return letter_;
  };
  base::Status s = w_->attachFile("job-a", cv, "pick");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "no application page is open");
  EXPECT_THAT(drafts_, IsEmpty());
  // The page outlives the view and can still be read. It shows the previous file, so the letter
  // returned by the dialog was not attached.
  EXPECT_EQ(pageValue("job-a", "document.getElementById('cv').files[0].name"), "photo.png");
}

// The file a review chose goes out with the submit that replays the
// drafts, when it is one the user chose in the dialog or one of the data
// folder's documents; any other is left for review and nothing is sent.
TEST_F(TabWork, ASubmitReplaysTheFileTheReviewChoseOrLeavesItForReview) {
  site_->Reply("POST", "/submit",
               testserver::Reply::HTML(200, "<!doctype html><title>Thanks</title><h1>Thank you for applying!</h1>"));
  tabs({"job-a"});
  shownRun("job-a", "/live");
  const std::string cv = ref("job-a", "Resume");
  // Outside the data folder on purpose. The two files here share a folder and differ only in that
  // the dialog returned one of them, so the folder cannot be what lets the first one through.
  base::TempDir elsewhere = std::move(*base::TempDir::Make("elsewhere"));
  const std::string picked = elsewhere.Join("portfolio-maria.pdf");
  const std::string never = elsewhere.Join("notes-maria.pdf");
  ASSERT_TRUE(base::WriteFileAtomic(picked, "%PDF-1.4 portfolio"));
  ASSERT_TRUE(base::WriteFileAtomic(never, "%PDF-1.4 private"));
  ASSERT_TRUE(std::filesystem::create_directories(dir_.Join("files/tailored/job-a")));
  // The opposite case: this file is never returned by the dialog and is accepted for lying among
  // the data folder's documents.
  const std::string tailored = dir_.Join("files/tailored/job-a/resume-older.pdf");
  ASSERT_TRUE(base::WriteFileAtomic(tailored, "%PDF-1.4 older"));

  w_->pickFile = [&](const std::string&) -> base::Result<std::string> { return picked; };
  // This attach is what makes the path a chosen one, so it has to come before the submits below.
  ASSERT_TRUE(w_->attachFile("job-a", cv, "pick"));
  ASSERT_EQ(drafts_.size(), 1u);
  EXPECT_EQ(drafts_.back().choice, picked);
  const std::optional<liveRun> run = live_->runFor("job-a");
  ASSERT_TRUE(run.has_value());
  const apply::FieldResult* file = nullptr;
  // file points into run's fields, so run must stay alive and unchanged while the cases use it.
  for (const apply::FieldResult& f : run->fields) file = f.Ref == cv ? &f : file;
  ASSERT_NE(file, nullptr);

  struct Case {
    std::string name;
    std::string choice;
    std::string sent;  // the file name the form sends; empty: nothing is sent
  };
  const std::vector<Case> cases = {
      {"chosen in the dialog", picked, "portfolio-maria.pdf"},
      {"one of the data folder's documents", tailored, "resume-older.pdf"},
      {"never chosen", never, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case counts its own POSTs, so requests of the case before must not remain in the log.
    site_->ClearLog();
    pipeline::ApplicantFiles files = Files();
    // The key's type and intent are copied from the live field so that the replayed draft matches
    // it.
    files.Drafts = {store::Draft{.FieldKey = "resume|" + file->FieldType + "|" + file->Intent,
                                 .Label = file->Label,
                                 .FieldType = file->FieldType,
                                 .Value = std::filesystem::path(c.choice).filename().string(),
                                 .FileChoice = c.choice}};
    int asked = 0;
    // Counts how often a submit got as far as this hook. For the refused file it must stay 0, so
    // the refusal happens earlier than the hook and not merely before the POST.
    files.BeforeSubmit = [&](const adapterid::Identity&) {
      ++asked;
      return base::Ok();
    };
    pipeline::ApplyAttempt got = a_->Apply(base::Background(), Job("job-a", "/live"), files, "submit");
    std::vector<std::string> posted;
    for (const testserver::Request& r : site_->Log()) {
      if (r.method == "POST") posted.push_back(r.body);
    }
    const store::FieldResult* resume = nullptr;
    for (const store::FieldResult& f : got.run.Fields) resume = f.Label == file->Label ? &f : resume;
    ASSERT_NE(resume, nullptr);
    if (!c.sent.empty()) {
      ASSERT_FALSE(got.err.has_value()) << got.err->Message();
      EXPECT_EQ(resume->Value, c.sent);
      ASSERT_EQ(posted.size(), 1u);
      // The ampersands on both sides pin the whole value, so a longer name that merely contains
      // the expected one would not match.
      EXPECT_THAT(posted[0], ::testing::HasSubstr("&resume=" + c.sent + "&"));  // the form sends the file's name
      continue;
    }
    ASSERT_TRUE(got.err.has_value()) << "the send is refused";
    EXPECT_TRUE(base::Is(*got.err, apply::ErrNeedsReview)) << got.err->Message();
    EXPECT_TRUE(resume->NeedsReview);
    EXPECT_EQ(resume->Value, "") << "no other file in its place";
    EXPECT_EQ(resume->Err, "apply: the file is not one the form may take: notes-maria.pdf");
    EXPECT_EQ(asked, 0);
    EXPECT_THAT(posted, IsEmpty());
  }
}

// No run is shown first: unlike filling or attaching, a takeover needs only the tab, not a kept
// page. The empty id stands for the active tab.
TEST_F(TabWork, TakeoverNeedsATab) {
  tabs({"job-a"});
  EXPECT_TRUE(w_->takeover("job-a", true));
  EXPECT_EQ(m_->Phase("job-a"), "takeover");
  EXPECT_TRUE(w_->takeover("", false));
  base::Status s = w_->takeover("job-x", true);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "no application page is open");
}

TEST_F(TabWork, PoppingOutNeedsAWebAddressThenMovesThePageToAnOrdinaryWindow) {
  tabs({"job-a", "job-z"});
  // Makes the empty id below resolve to a tab for which no run was shown.
  ASSERT_TRUE(m_->Activate("job-z"));
  base::Status none = w_->popOut("");
  ASSERT_FALSE(none) << "the active tab has no page";
  EXPECT_EQ(none.error().Message(), "no application page is open");
  EXPECT_TRUE(live_->embeddedFor("job-z")) << "nothing changed";

  shownRun("job-a", "/live");
  int closed = 0;
  w_->takeBatch = [&] { return std::function<void()>([&] { ++closed; }); };
  ASSERT_TRUE(w_->popOut("job-a"));
  EXPECT_EQ(closed, 1) << "the batch is closed (which stores its drafts)";
  // With a batch, its closing function is responsible for the drafts, so captureDrafts is not
  // called as well. ClosingTheViewStoresTheDraftsAndEndsIt covers the path without a batch.
  EXPECT_THAT(captured_, IsEmpty());
  EXPECT_FALSE(m_->Armed("")) << "the view ended";
  EXPECT_FALSE(live_->embeddedFor("job-a"));
  EXPECT_TRUE(pageOpen(At("/live"))) << "the page is open in the ordinary browser";
  EXPECT_FALSE(live_->runFor("job-a").has_value()) << "the relaunch forgot the live runs";
}

TEST_F(TabWork, ClosingTheViewStoresTheDraftsAndEndsIt) {
  tabs({"job-a", "job-b"});
  // Activating the second tab makes the stored id tell the active tab apart from the first one.
  ASSERT_TRUE(m_->Activate("job-b"));
  ASSERT_TRUE(w_->close());
  EXPECT_THAT(captured_, ElementsAre("job-b")) << "without a batch, the active tab's drafts";
  EXPECT_FALSE(m_->Armed(""));
  EXPECT_TRUE(emitted("\"phase\":\"closed\""));
  a_->setLive(true, 0, 0, 0, true);
  EXPECT_FALSE(live_->embeddedFor("job-b")) << "no tab is left to run in";
}

// Without a tab the call fails, yet the size must already be kept for the next launch. The switch
// carries the plain width and height: ratio 2 does not turn 1000,700 into 2000,1400.
TEST_F(TabWork, ResizingChangesTheNextLaunchEvenWithoutAView) {
  base::Status s = w_->resize(1000, 700, 2);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "the live browser is unavailable");
  bool sized = false;
  for (const std::string& arg : a_->switchesFor(true)) sized = sized || arg == "--window-size=1000,700";
  EXPECT_TRUE(sized);
  tabs({"job-a"});
  EXPECT_TRUE(w_->resize(900, 600, 1));
}

}  // namespace
}  // namespace kestrova::app
