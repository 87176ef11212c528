// Whole Gupy applications against a loopback replica of the application
// pages and a fake candidate API under the replica's own origin, served over
// https under the Gupy domain (every name maps to the loopback server).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "apply/adapters/form_run_testing.h"
#include "apply/adapters/gupy/gupy.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/adapters/recipe/registry_testing.h"
#include "apply/adapters/recipe/tls_testing.h"
#include "apply/page/browser_testing.h"
#include "apply/page/errors.h"
#include "apply/run/engine.h"
#include "apply/run/engine_testing.h"
#include "apply/guard/outline.h"
#include "apply/step/formmap.h"
#include "base/format.h"
#include "base/text.h"
#include "platform/testserver/server.h"

namespace kestrova::apply {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Reads the file in binary so that its bytes reach the browser unchanged. A name that cannot be
// opened gives an empty string and no failure here, so a misspelt name first shows as an empty
// page.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_TESTDATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The mark must not be empty: an empty one matches at every position and the loop would not end.
std::string replace(std::string text, const std::string& mark, const std::string& with) {
  // The search goes on after the inserted text, so a replacement that contains its own mark is not
  // expanded again. In "x{{ZIP}}y" with "12345678" the mark is found at 1 and the next search
  // starts at 9.
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size())) {
    text.replace(at, mark.size(), with);
  }
  return text;
}

// The site is shared by the whole suite, while the adapter, engine and progress list are new for
// each test. Replies and logged requests therefore outlive a test, which is why SetUp registers
// its pages again and tests cut the log by sequence number.
class GupyRun : public testing::SecureSiteTest {
 protected:
  static void SetUpTestSuite() {
    SecureSiteTest::SetUpTestSuite();
    site_->Reply("GET", "/candidates/signin", testserver::Reply::HTML(200, fixture("signin.html")));
    // A request with no reply of its own gets 200 and an empty object, so step saves succeed
    // without being listed. Tests learn what was sent from the log, not from a failing status.
    site_->SetFallback([](const testserver::Request&) { return testserver::Reply::JSON(200, "{}"); });
  }
  void SetUp() override {
    // Reset here and again in TearDown, so no recipe state comes in from an earlier test or leaks
    // into a later one.
    testing::resetBundled();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // baseline.
    ASSERT_TRUE(InstallBaseline());
    Serve("");
    // Registered for each test because the rejected-send test puts a 422 on this path of the
    // shared site.
    site_->Reply("POST", "/api/selection-process/candidate/application/finish", testserver::Reply::JSON(200, "{}"));
    gupy_ = std::make_shared<Gupy>();
    // The API sits on the same host as the posting, so calls to it land in the same request log.
    gupy_->API = Secure("/api");
    // The replica draws each change in the handler of the click (or the
    // answer of the request) that makes it and never moves on by itself:
    // shorter pauses than users get still give it time over. Its review step
    // has no fields and waits out the whole settle.
    gupy_->Pauses = {.Intro = 300 * base::Millisecond, .Stay = 300 * base::Millisecond,
                     .OpenWatch = 300 * base::Millisecond, .History = 200 * base::Millisecond,
                     .Zip = 150 * base::Millisecond, .Blocked = 200 * base::Millisecond,
                     .ReminderGone = 300 * base::Millisecond, .StepSettle = base::Second};
    engine_ = NewEngine(*browser_, adapterList{gupy_});
    engine_->Pace = Pace{base::Millisecond, 2 * base::Millisecond, base::Millisecond, 2 * base::Millisecond};
    testing::quickPolls(*engine_);
    engine_->Timeout = 180 * base::Second;
  }
  void TearDown() override {
    // The engine was built on *browser_, so it goes before the base class tears down.
    engine_.reset();
    testing::resetBundled();
    BrowserTest::TearDown();
  }

  // The arguments are swapped against the base class's Secure(host, path). Both are strings, so a
  // mix-up compiles. The host changes only what the address claims, as the loopback server answers
  // for each name.
  static std::string Secure(const std::string& path, const std::string& host = "acme.gupy.io") {
    return SecureSiteTest::Secure(host, path);
  }
  // The posting links to `apply`; the application shows `zip` in its CEP box.
  static void Serve(const std::string& zip, const std::string& apply = "",
                    const std::string& edu = "<ul><li>Economia, USP</li></ul>",
                    const std::string& personal = "/curriculums/1/personal") {
    // An empty `apply` stands for the replica's own application page. The other three arguments
    // fill marks in that page alone, so they have no effect for a test that links to a page of its
    // own. Calling this again within a test replaces both pages.
    site_->Reply("GET", "/jobs/1",
                 testserver::Reply::HTML(200, replace(fixture("posting.html"), "{{APPLY}}",
                                                      apply.empty() ? Secure("/candidates/jobs/1/apply") : apply)));
    site_->Reply("GET", "/candidates/jobs/1/apply",
                 testserver::Reply::HTML(200, replace(replace(replace(fixture("apply.html"), "{{ZIP}}", zip), "{{EDU}}", edu),
                                                      "{{PERSONAL}}", personal)));
  }
  // Returns a new applicant each time, so a test can change its copy. The language is reported
  // with the source "profile" and the CEP with "answer_bank", which lets the tests tell the two
  // routes apart.
  static Applicant Maria() {
    Applicant a = testing::formApplicant();
    a.Profile.Languages = {{.Name = "Inglês", .Level = "C1"}};
    a.Profile.Answers = {{.Key = "cep", .Question = "CEP", .Answer = "12345-678"}};
    return a;
  }
  // A null engine means the fixture's, and a null `from` means the fixture's context. The default
  // applicant is a temporary, which lives until the call returns.
  Filled Run(const std::string& address, apply::Mode mode, Engine* engine = nullptr,
             const Applicant& who = Maria(), const base::Context* from = nullptr) {
    jobs::Job j;
    j.ID = "gupy-1";
    j.ApplyURL = address;
    j.Source = "gupy";
    // Wraps the given context instead of starting from a new one, so hooks that a test has put in
    // it still reach the engine. The list is not cleared between runs of one test.
    base::Context c = WithProgress(from ? *from : ctx_, [this](const std::string& stage, const std::string& detail) {
      std::lock_guard<std::mutex> l(mu_);
      progress_.push_back(stage + ": " + detail);
    });
    return (engine ? engine : engine_.get())->Apply(c, j, who, &answers_, mode);
  }
  // Returns a copy made under the lock, so a caller can walk it while a callback still adds lines.
  std::vector<std::string> Progress() {
    std::lock_guard<std::mutex> l(mu_);
    return progress_;
  }
  // Gives the first field with that label, or null. The pointer leads into r.Fields, so it is
  // valid only while that result lives; tests assert that it is not null before reading through
  // it.
  static const FieldResult* Field(const Result& r, const std::string& label) {
    for (const FieldResult& f : r.Fields) {
      if (f.Label == label) return &f;
    }
    return nullptr;
  }
  static std::vector<std::string> Sent(int64_t after) { return testing::sendingRequests(*site_, after); }
  // Counts requests of any method whose path matches exactly, adding each comparison as 0 or 1.
  // `after` itself is excluded: with 10, request 10 does not count and request 11 does.
  static int64_t Count(const std::string& path, int64_t after) {
    int64_t n = 0;
    for (const testserver::Request& r : site_->Log()) n += r.seq > after && r.path == path;
    return n;
  }

  // Shared with the engine's adapter list, so a test can still change a setting on it after SetUp
  // has built the engine.
  std::shared_ptr<Gupy> gupy_;
  std::unique_ptr<Engine> engine_;
  // Guards progress_, which the progress callback writes and Progress() reads.
  std::mutex mu_;
  std::vector<std::string> progress_;
  // Fails for each question, so no value in these tests can come from the answerer: it has to come
  // from the applicant or from the page.
  AnswerFunc answers_{[](const base::Context&, const Question& q) -> base::Result<Answer> {
    return base::Fail(base::Error::New("answerer: no answer for " + q.Label));
  }};
};

TEST_F(GupyRun, DryRunFillsTheCurriculumAndStopsBeforeAnswersGoOut) {
  // The log still holds requests of earlier tests, so only those after this number belong to the
  // run.
  const int64_t before = testing::lastSeq(*site_);
  Filled f = Run(Secure("/jobs/1"), apply::Mode::DryRun);
  // Err is a status that is true on success, so ASSERT_TRUE here means no error. The streamed
  // message is evaluated only on failure, when there is an error to read.
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_FALSE(f.Result.Submitted);
  EXPECT_FALSE(f.Result.Clicked);
  EXPECT_EQ(f.Result.AdapterVariant, "default");
  const FieldResult* langs = Field(f.Result, "Idiomas");
  ASSERT_NE(langs, nullptr);
  EXPECT_EQ(langs->Value, "Inglês (C1)");
  EXPECT_EQ(langs->Source, "profile");
  const FieldResult* cep = Field(f.Result, "CEP");
  ASSERT_NE(cep, nullptr);
  EXPECT_EQ(cep->Value, "12345-678");
  EXPECT_EQ(cep->Source, "answer_bank");
  // Only step saves reached the API: the company answers were held back.
  const std::vector<std::string> sent = Sent(before);
  // A dry run does write to the candidate's curriculum: the language, the personal data and the
  // viewed mark go through. What it holds back is the send to the company.
  EXPECT_THAT(sent, Contains("PUT /api/curriculum-management/candidate/curriculum/1/language"));
  EXPECT_THAT(sent, Contains("PATCH /api/curriculums/1/personal"));
  EXPECT_THAT(sent, Contains("POST /api/curriculum-management/candidate/curriculum/1/viewed"));
  // The saves found above prove that the run got this far, so these absences do not come from an
  // early stop.
  EXPECT_THAT(sent, Not(Contains("POST /api/selection-process/candidate/application/answers")));
  EXPECT_THAT(sent, Not(Contains("POST /api/selection-process/candidate/application/finish")));
  EXPECT_THAT(Progress(),
              Contains("reviewing: the next Gupy step sends answers to the company: a dry run stops here"));
}

TEST_F(GupyRun, ASchoolLevelWithAFormationListIsNotAddedAndStopsTheCurriculum) {
  // The last argument empties the education list on the page; with the default entry the section
  // would already hold a course.
  Serve("", "", "");
  Applicant a = Maria();
  a.Profile.Education = {{.School = "Colégio Estadual", .Degree = "Ensino Médio", .Field = "", .Start = "2008",
                          .End = "2010"}};
  const int64_t before = testing::lastSeq(*site_);
  Filled f = Run(Secure("/jobs/1"), apply::Mode::DryRun, nullptr, a);
  // A required gap does not fail a dry run; it is reported in the fields and in Unfilled. The
  // submit run below fails on the same gap.
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  const FieldResult* edu = Field(f.Result, "Formação acadêmica");
  ASSERT_NE(edu, nullptr);
  EXPECT_EQ(edu->Value, "");
  EXPECT_EQ(edu->Source, "skipped");
  EXPECT_TRUE(edu->Required);
  // The years alone become whole-year bounds: a start of "2008" reads 01/2008 and an end of "2010"
  // reads 12/2010.
  EXPECT_EQ(edu->Err, "not added: Ensino Médio, Colégio Estadual (Ensino Médio, 01/2008 – 12/2010): formation: its "
                      "level is unclear for Gupy's list");
  // Any one match is enough: the flag stays true once a label has matched, whatever follows.
  bool unfilled = false;
  for (const FieldResult& u : f.Result.Unfilled) unfilled = unfilled || u.Label == "Formação acadêmica";
  EXPECT_TRUE(unfilled);
  // The walk stopped before saving the history.
  EXPECT_THAT(Sent(before), Not(Contains("PUT /api/curriculum-management/candidate/curriculum/1/language")));
  // A submit run refuses to go on.
  Filled s = Run(Secure("/jobs/1"), apply::Mode::Submit, nullptr, a);
  ASSERT_FALSE(s.Err);
  EXPECT_TRUE(base::Is(s.Err.error(), ErrRequiredUnfilled)) << s.Err.error().Message();
}

TEST_F(GupyRun, SubmitOpensTheSendsOnceAndConfirms) {
  const int64_t before = testing::lastSeq(*site_);
  // Same applicant and pages as the first dry-run test; only the mode differs, so the two sends
  // below come from the mode.
  Filled f = Run(Secure("/jobs/1"), apply::Mode::Submit);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_TRUE(f.Result.Clicked);
  // Checked apart from the click, because a send the server refuses leaves this false, as the 422
  // test shows.
  EXPECT_TRUE(f.Result.Submitted);
  EXPECT_FALSE(f.Result.Confirmation.empty());
  const std::vector<std::string> sent = Sent(before);
  EXPECT_THAT(sent, Contains("POST /api/selection-process/candidate/application/answers"));
  EXPECT_THAT(sent, Contains("POST /api/selection-process/candidate/application/finish"));
}

// A dry run with a filled curriculum, then the send of its review with
// nothing changed: the curriculum is one step and each page of questions
// the next, in the dry run's record and in the read before the click
// alike, so no curriculum field is looked for on the questions page.
TEST_F(GupyRun, AnUnchangedConfirmedReviewIsSentOnce) {
  Filled dry = Run(Secure("/jobs/1"), apply::Mode::DryRun);
  ASSERT_TRUE(dry.Err) << dry.Err.error().Message();
  ASSERT_NE(Field(dry.Result, "Idiomas"), nullptr);
  Applicant a = Maria();
  // Collects the distinct step numbers, so that the size check below can tell one step from
  // several.
  std::set<int64_t> steps;
  // Turns each reported field into the draft a user would have confirmed. Step and Ordinal go
  // along with the label so that the draft keeps its place. A value of spaces only becomes Blank,
  // while Value keeps the spaces.
  for (const FieldResult& r : dry.Result.Fields) {
    steps.insert(r.Step);
    a.Drafts.push_back({.Label = r.Label, .FieldType = r.FieldType, .Intent = r.Intent, .Value = r.Value,
                        .Blank = base::TrimSpace(r.Value).empty(), .Step = r.Step, .Ordinal = r.Ordinal});
  }
  EXPECT_GT(steps.size(), 1u) << "the questions are a step apart from the curriculum";
  a.PlanOnly = true;
  // Taken after the dry run, so the requests of that run are not counted with the send.
  const int64_t before = testing::lastSeq(*site_);
  Filled f = Run(Secure("/jobs/1"), apply::Mode::Submit, nullptr, a);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_TRUE(f.Result.Submitted);
  // Counts instead of using Contains, which would also pass if the application were finished
  // twice.
  EXPECT_EQ(Count("/api/selection-process/candidate/application/finish", before), 1);
}

// The profile changed since the dry run: another language and another
// CEP. The send types the confirmed review on every page, the curriculum's
// history among them: what the saves carry is the review's.
TEST_F(GupyRun, ASendTypesThePlanNotTodaysProfile) {
  Filled dry = Run(Secure("/jobs/1"), apply::Mode::DryRun);
  ASSERT_TRUE(dry.Err) << dry.Err.error().Message();
  Applicant today = Maria();
  // Both values differ from the reviewed ones, so a send that read the profile again would show up
  // in the saved bodies below.
  today.Profile.Languages = {{.Name = "Espanhol", .Level = "B1"}};
  today.Profile.Answers = {{.Key = "cep", .Question = "CEP", .Answer = "98765-432"}};
  for (const FieldResult& r : dry.Result.Fields) {
    today.Drafts.push_back({.Label = r.Label, .FieldType = r.FieldType, .Intent = r.Intent, .Value = r.Value,
                            .Blank = base::TrimSpace(r.Value).empty(), .Step = r.Step, .Ordinal = r.Ordinal});
  }
  today.PlanOnly = true;
  const int64_t before = testing::lastSeq(*site_);
  Filled f = Run(Secure("/jobs/1"), apply::Mode::Submit, nullptr, today);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_TRUE(f.Result.Submitted);
  const FieldResult* langs = Field(f.Result, "Idiomas");
  ASSERT_NE(langs, nullptr);
  EXPECT_EQ(langs->Value, "Inglês (C1)");
  // The last matching request wins. If none matched, the string stays empty and the HasSubstr
  // checks fail.
  std::string language, personal;
  for (const testserver::Request& r : site_->Log()) {
    if (r.seq <= before) continue;
    if (r.path == "/api/curriculum-management/candidate/curriculum/1/language") language = r.body;
    if (r.path == "/api/curriculums/1/personal") personal = r.body;
  }
  // The save carries "english" where the review reads "Inglês (C1)", so the reviewed text has to
  // be mapped back to the form's own key. This check also keeps the next one honest, since an
  // empty body would pass it.
  EXPECT_THAT(language, HasSubstr("english"));
  EXPECT_THAT(language, Not(HasSubstr("spanish")));
  EXPECT_THAT(personal, HasSubstr("12345-678"));
}

TEST_F(GupyRun, RejectedSendNamesTheStatusAndTheAddressWithoutQuery) {
  // Replaces the 200 from SetUp for this test only.
  site_->Reply("POST", "/api/selection-process/candidate/application/finish",
               testserver::Reply::JSON(422, R"({"error":"invalid"})"));
  Filled f = Run(Secure("/jobs/1"), apply::Mode::Submit);
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrNoConfirmation));
  // Compares the whole message, so a query string after the address, or another status than the
  // 422 set above, would fail it.
  EXPECT_EQ(f.Err.error().Message(),
            base::Sprintf("apply: submitted but no confirmation detected: the server rejected the submission "
                          "(HTTP 422 from %s)",
                          Secure("/api/selection-process/candidate/application/finish")));
  EXPECT_FALSE(f.Result.Submitted);
}

TEST_F(GupyRun, AShownZipCodeWithTheSameDigitsIsNotTypedAgain) {
  // The page shows eight digits and the profile holds "12345-678"; without the hyphen both are
  // 12345678, so they count as the same code.
  Serve("12345678");
  const int64_t before = testing::lastSeq(*site_);
  Filled f = Run(Secure("/jobs/1"), apply::Mode::DryRun);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  const FieldResult* cep = Field(f.Result, "CEP");
  ASSERT_NE(cep, nullptr);
  // The result reports the page's own text without the hyphen, while the source still names where
  // the wanted value came from.
  EXPECT_EQ(cep->Value, "12345678");
  EXPECT_EQ(cep->Source, "answer_bank");
  EXPECT_EQ(Count("/api/zip-typed", before), 0);
}

TEST_F(GupyRun, ApplyLinksOffGupyAreNotFollowed) {
  // Each link breaks one rule and keeps the rest: a host outside Gupy, plain http on the non-TLS
  // port, and a user name before the host. A check of the host alone would let the last two
  // through.
  const std::string cases[] = {
      Secure("/candidates/jobs/1/apply", "careers.elsewhere.test"),
      base::Sprintf("http://acme.gupy.io:%d/candidates/jobs/1/apply", site_->port()),
      base::Sprintf("https://someone@acme.gupy.io:%d/candidates/jobs/1/apply", tls_->port()),
  };
  // The adapter's own run and the recipe run of the built-in recipe alike.
  base::Result<adapterPtr> bundled = NewBundledAdapter(std::string(kGupyRecipeID), "default");
  ASSERT_TRUE(bundled) << bundled.error().Message();
  std::unique_ptr<Engine> viaRecipe = NewEngine(*browser_, adapterList{*bundled});
  // Only the pace is copied; timeouts and polling stay as NewEngine sets them.
  viaRecipe->Pace = engine_->Pace;
  for (const std::string& link : cases) {
    SCOPED_TRACE(link);
    Serve("", link);
    for (Engine* e : {engine_.get(), viaRecipe.get()}) {
      // Taken again for each of the six runs, three links by two engines.
      const int64_t before = testing::lastSeq(*site_);
      Filled f = Run(Secure("/jobs/1"), apply::Mode::DryRun, e);
      ASSERT_FALSE(f.Err);
      EXPECT_TRUE(base::Is(f.Err.error(), ErrRecipeNotAuthorized)) << f.Err.error().Message();
      // The substring tells this refusal from others that wrap the same error.
      EXPECT_THAT(f.Err.error().Message(), HasSubstr("Gupy form destination"));
      // The three links share this path and lead to the loopback server, so following any of them
      // would show up here.
      EXPECT_EQ(Count("/candidates/jobs/1/apply", before), 0);
    }
  }
}

TEST_F(GupyRun, ASectionSavedOutsideTheStepSavesIsReported) {
  // The last argument sends the personal data to an address path with a query, where the default
  // path is one of the accepted step saves.
  Serve("", "", "<ul><li>Economia, USP</li></ul>", "/curriculums/1/address?draft=1");
  const int64_t before = testing::lastSeq(*site_);
  Filled f = Run(Secure("/jobs/1"), apply::Mode::DryRun);
  ASSERT_FALSE(f.Err);
  // The message names the path without "?draft=1", and the request is refused by its path although
  // PATCH itself is a permitted method for a step save.
  EXPECT_EQ(f.Err.error().Message(),
            base::Sprintf("apply: Gupy's personal data were not saved: PATCH %s is not a step save",
                          Secure("/api/curriculums/1/address")));
  // The refusal comes before the request reaches the server, so the log has no trace of it.
  EXPECT_THAT(Sent(before), Not(Contains("PATCH /api/curriculums/1/address")));
}

TEST_F(GupyRun, PagesThatEndTheRun) {
  // Used as a format string with one %s for the body, so any other percent sign in it would have
  // to be doubled.
  const std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><div id=\"candidates-root\">%s</div></body></html>";
  struct Case {
    std::string name;
    std::string path;
    std::string root;
    // Points at one of the library's error values; base::Is looks for it in the returned error, so
    // the message around it may differ.
    const base::Error* wraps;
    std::string message;
  };
  // In the reminder case the finished text stays hidden until "Lembrar mais tarde" is clicked. The
  // run can only report an application already sent if it dismisses the dialog and then looks at
  // the page again.
  const Case cases[] = {
      {"already sent", "/candidates/jobs/2/apply", "<h2>Candidatura finalizada!</h2>", &ErrGupyAlreadySent,
       "Gupy shows this application as already sent"},
      {"a video step", "/candidates/applications/7/steps/3/video", "<h2>Grave seu vídeo</h2>", &ErrUserStep,
       "a video answer is yours to record"},
      {"a test behind its button", "/candidates/applications/7/steps/4/custom",
       "<h2>Etapa</h2><button>Iniciar teste</button>", &ErrUserStep,
       "a Gupy test (logic, personality, knowledge or a timed quiz) is yours to take"},
      {"the reminder, then a sent application", "/candidates/jobs/3/apply",
       "<div role=\"dialog\" id=\"d\"><h2>Atualize seus dados</h2><a href=\"#\" onclick=\"document.getElementById('d')"
       ".remove(); document.getElementById('after').hidden = false; return false;\">Lembrar mais tarde</a></div>"
       "<p id=\"after\" hidden>Candidatura finalizada!</p><p>Olá</p>",
       &ErrGupyAlreadySent, "Gupy shows this application as already sent"},
  };
  // Each case has its own path, and the posting is linked to it, so a page left from an earlier
  // case cannot answer for this one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site_->Reply("GET", c.path, testserver::Reply::HTML(200, base::Sprintf(page, c.root)));
    Serve("", Secure(c.path));
    Filled f = Run(Secure("/jobs/1"), apply::Mode::DryRun);
    ASSERT_FALSE(f.Err);
    EXPECT_TRUE(base::Is(f.Err.error(), *c.wraps)) << f.Err.error().Message();
    EXPECT_THAT(f.Err.error().Message(), HasSubstr(c.message));
  }
}

TEST_F(GupyRun, ButtonsWithoutGupysWordsComeFromTheAIMapFirstInPageOrder) {
  const std::string path = "/candidates/jobs/4/apply";
  // Each button posts to its own path and swaps in the finished text if the answer is ok. The
  // site's fallback answers both with 200, so either button would lead to a confirmation, and only
  // the log tells which was pressed.
  site_->Reply("GET", path, testserver::Reply::HTML(200, R"HTML(<!doctype html><html><head><meta charset="utf-8"></head>
<body><div id="candidates-root"><h2>Quase lá</h2>
<button type="button" onclick="send('a')">Mandar A</button><button type="button" onclick="send('b')">Mandar B</button>
</div><script>
function send(which) {
  fetch("/api/selection-process/candidate/application/" + which, {method: "POST"}).then(function (r) {
    if (r.ok) document.getElementById("candidates-root").innerHTML = "<h2>Candidatura finalizada!</h2>";
  }).catch(function () {});
}
</script></body></html>)HTML"));
  Serve("", Secure(path));
  // Atomic because the hooks that count need not run on the test's thread.
  std::atomic<int> asked{0};
  std::atomic<int> reports{0};
  base::Context c = WithFormMapper(ctx_, [&asked](const base::Context&, const tasks::MapFormRequest& req)
                                             -> base::Result<tasks::MapFormResponse> {
    ++asked;
    tasks::MapFormResponse out;
    // Gives both "Mandar" buttons the submit role, in the order of the request. The mapping alone
    // does not settle the choice; the test expects the first on the page to win.
    for (const tasks::MapFormControl& b : req.Controls) {
      if (b.Text.starts_with("Mandar")) out.Controls.push_back({.ID = b.ID, .Role = "submit"});
    }
    return out;
  });
  // Added on top of the mapper's context, so both hooks are in place for the run. Only reports of
  // this step with this fallback are counted.
  c = WithBreakageReporter(c, [&reports](const Breakage& b) {
    if (b.What == "next-step button" && b.Fallback == "AI mapping") ++reports;
  });
  const int64_t before = testing::lastSeq(*site_);
  Filled f = Run(Secure("/jobs/1"), apply::Mode::Submit, nullptr, Maria(), &c);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_TRUE(f.Result.Submitted);
  // The mapper may be asked more than once during a run, but the breakage has to be reported
  // exactly once.
  EXPECT_GE(asked.load(), 1);
  EXPECT_EQ(reports.load(), 1);
  const std::vector<std::string> sent = Sent(before);
  EXPECT_THAT(sent, Contains("POST /api/selection-process/candidate/application/a"));
  EXPECT_THAT(sent, Not(Contains("POST /api/selection-process/candidate/application/b")));
}

TEST_F(GupyRun, ASignInPageThatLastsIsReported) {
  // A shorter grace than the 10 s users get, still waited out in full.
  gupy_->SignInGrace = 3 * base::Second;
  // Started before the run, so the time includes loading the page. Only a lower bound is checked
  // below: a report after 1 s would fail, while a slow machine does not.
  const base::Time start = base::Now();
  Filled f = Run(Secure("/candidates/signin"), apply::Mode::DryRun);
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrGupySignIn)) << f.Err.error().Message();
  EXPECT_GE(base::Since(start), gupy_->SignInGrace);
}

}  // namespace
}  // namespace kestrova::apply
