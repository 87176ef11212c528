// Onboarding through the page's calls: a started App over a fresh data folder
// whose backend is a loopback fake, the résumés made by the program's own
// document writers, every call made as the page makes it (JSON in, JSON out).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/failure.h"
#include "app/app.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "base/hash.h"
#include "base/json.h"
#include "chromium/chromium_testing.h"
#include "i18n/i18n.h"
#include "linkedin/import.h"
#include "linkedin/site_testing.h"
#include "platform/http/client.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "platform/testserver/server.h"
#include "render/docx.h"
#include "render/html.h"
#include "render/pdf.h"
#include "render/test_support.h"
#include "store/profile_layers.h"
#include "store/settings.h"
#include "tasks/interview.h"

namespace kestrova::app {
namespace {

// A window that keeps every event the app sends the page.
struct RecordingWindow : WindowPort {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> events;
  void Emit(std::string_view name, std::string_view payload) override {
    std::lock_guard lock(mu);
    events.emplace_back(std::string(name), std::string(payload));
  }
  void Show() override {}
  std::vector<std::string> Of(std::string_view name) {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& [n, p] : events) {
      if (n == name) out.push_back(p);
    }
    return out;
  }
};

// What the fake backend's extraction answers, whatever the text.
constexpr const char* kExtracted =
    R"({"profile":{"basics":{"name":"Ana Souza","email":"ana@example.com",)"
    R"("headline":"Senior Backend Engineer"},"skills":["Go","Kubernetes","PostgreSQL"],)"
    R"("experience":[{"company":"Pagamentos SA","title":"Staff Engineer",)"
    R"("start":"2021-03","current":true}]}})";

constexpr const char* kExtractPath = "/v1/tasks/extract_profile";

// The file dialog as the tests answer it: each showing is recorded and
// answered with the path (or the error) set last.
struct FakeChooser {
  std::mutex mu;
  std::vector<shell::OpenDialogOptions> shown;
  base::Result<std::string> answer = std::string();
  base::Result<std::string> Show(const shell::OpenDialogOptions& opts) {
    std::lock_guard lock(mu);
    shown.push_back(opts);
    return answer;
  }
  void Answer(base::Result<std::string> a) {
    std::lock_guard lock(mu);
    answer = std::move(a);
  }
  size_t Count() {
    std::lock_guard lock(mu);
    return shown.size();
  }
};

struct Onboarding {
  std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
  base::TempDir dir = *base::TempDir::Make("onboard-app");
  std::unique_ptr<testserver::Server> backend = std::move(*testserver::Server::Start());
  prefsFile prefs{dir.Join("data/prefs.json")};
  std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
  std::unique_ptr<App> app;
  shell::Bindings b;

  store::Store* db = nullptr;

  // signed_in: the backend is reached with a static token, as a token set in
  // the environment gives; otherwise there is no sign-in at all. start: run
  // the window's start-up at once.
  explicit Onboarding(bool signed_in, bool start = true) {
    if (signed_in) {
      ::setenv("KESTROVA_API_TOKEN", "kst_onboarding_0123", 1);
    } else {
      ::unsetenv("KESTROVA_API_TOKEN");
    }
    std::string d = dir.Join("data");
    app = std::make_unique<App>(AppOptions{
        .Prefs = &prefs,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .PipelineHook = [this](pipeline::Options& po) -> base::Status {
          db = po.Store;
          return base::Ok();
        },
        .BackendURL = backend->URL(),
        .HTTP = http::NewCurlClient(),
        .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                            std::make_shared<keyring::Memory>()),
        .ChooseFile = [c = chooser](const shell::OpenDialogOptions& opts) { return c->Show(opts); }});
    ::unsetenv("KESTROVA_API_TOKEN");
    app->Bind(b);
    backend->Reply("POST", kExtractPath, testserver::Reply::JSON(200, kExtracted));
    if (start) Start();
  }
  void Start() {
    app->startup(window);
    EXPECT_TRUE(app->started());
    EXPECT_NE(db, nullptr);
  }
  ~Onboarding() { app->shutdown(); }

  // A call as the page makes it; a failure fails the test.
  std::string Call(std::string_view name, std::string_view args = "[]") {
    base::Result<std::string> r = b.Invoke(name, args);
    EXPECT_TRUE(r) << name << ": " << r.error().Message();
    return r ? *r : std::string();
  }
  template <class T>
  T Decode(std::string_view name, std::string_view args = "[]") {
    T out{};
    std::string text = Call(name, args);
    base::Status decoded = base::json::Unmarshal(text, out);
    EXPECT_TRUE(decoded) << name << " answered " << text;
    return out;
  }
  // The public failure a call answered; its category is empty when the call
  // succeeded or answered a plain error.
  api::Failure Refusal(std::string_view name, std::string_view args) {
    base::Result<std::string> r = b.Invoke(name, args);
    EXPECT_FALSE(r) << name << " answered " << *r;
    api::Failure f;
    if (r) return f;
    std::string text = r.error().Message();
    EXPECT_TRUE(text.starts_with(api::kFailurePrefix)) << name << ": " << text;
    if (text.starts_with(api::kFailurePrefix)) {
      EXPECT_TRUE(base::json::Unmarshal(text.substr(api::kFailurePrefix.size()), f)) << text;
    }
    return f;
  }
  int64_t Count(std::string_view sql, std::string_view arg) {
    int64_t n = -1;
    EXPECT_TRUE(db->QueryRow(sql, {arg}, [&](const store::Row& r) {
      n = r.Int(0);
      return base::Ok();
    }));
    return n;
  }
  onboarding::OnboardingState State() { return Decode<onboarding::OnboardingState>("GetState"); }

  // The arguments of a call with one text.
  static std::string Arg(const std::string& text) { return "[" + *base::json::Marshal(text) + "]"; }

  std::vector<std::string> ExtractedTexts() {
    std::vector<std::string> out;
    for (const testserver::Request& r : backend->Log()) {
      if (r.path == kExtractPath) out.push_back(r.body);
    }
    return out;
  }
};

// The sample résumé printed to PDF by the document renderer.
std::string RenderedPDF(const base::TempDir& dir) {
  chromium::testing::ChromeWrapper chrome(dir.Join("chromium"));
  auto renderer = render::Renderer::New(base::Background());
  EXPECT_TRUE(renderer) << renderer.error().Message();
  if (!renderer) return "";
  resume::Resume r = render::rendertest::SampleResume();
  auto pdf = (*renderer)->PDF(base::Background(), render::HTML({.PaperSize = "A4"}, r), "A4");
  (*renderer)->Close();
  EXPECT_TRUE(pdf) << pdf.error().Message();
  std::string path = dir.Join("Ana Souza CV.pdf");
  EXPECT_TRUE(pdf && base::WriteFileAtomic(path, *pdf));
  return path;
}

// The sample résumé written as a Word document by the DOCX writer.
std::string WrittenDOCX(const base::TempDir& dir) {
  auto docx = render::DOCXWith({.PaperSize = "A4"}, render::rendertest::SampleResume());
  EXPECT_TRUE(docx) << docx.error().Message();
  std::string path = dir.Join("Ana Souza CV.docx");
  EXPECT_TRUE(docx && base::WriteFileAtomic(path, *docx));
  return path;
}

class FromNothing : public ::testing::TestWithParam<std::string> {};

TEST_P(FromNothing, ResumeImportedAndOnboardingCompleted) {
  Onboarding o(true);
  base::TempDir files = *base::TempDir::Make("onboard-cv");
  std::string path = GetParam() == "pdf" ? RenderedPDF(files) : WrittenDOCX(files);
  ASSERT_FALSE(path.empty());

  onboarding::OnboardingState fresh = o.State();
  EXPECT_EQ(fresh.Step, "linkedin");
  EXPECT_FALSE(fresh.HasResume);
  EXPECT_FALSE(fresh.Completed);

  o.Call("SkipSource", "[\"linkedin\"]");
  o.Call("SetStep", "[\"resume\"]");
  o.chooser->Answer(path);
  auto imported = o.Decode<onboarding::ImportResult>("ImportResume");
  EXPECT_EQ(imported.Outcome, "imported");
  EXPECT_TRUE(imported.State.HasResume);
  EXPECT_TRUE(imported.State.SkippedLinkedIn);
  EXPECT_EQ(imported.State.Profile.Basics.Name, "Ana Souza");
  EXPECT_EQ(imported.Added.Roles, 1);
  EXPECT_EQ(imported.Added.Skills, 3);
  // The address the backend gave is in the text, so it stays.
  EXPECT_EQ(imported.State.Profile.Basics.Email, "ana@example.com");
  EXPECT_EQ(o.window->Of("resume:status"),
            (std::vector<std::string>{"\"reading_file\"", "\"extracting\"", "\"done\""}));

  // The backend was given the document's own words, not its bytes.
  std::vector<std::string> sent = o.ExtractedTexts();
  ASSERT_EQ(sent.size(), 1u);
  for (const char* words : {"Pagamentos SA", "Cut settlement time by 40%", "Universidade de S"}) {
    EXPECT_NE(sent[0].find(words), std::string::npos) << words << " missing from " << sent[0];
  }
  EXPECT_EQ(sent[0].find("%PDF"), std::string::npos);
  EXPECT_EQ(sent[0].find("word/document.xml"), std::string::npos);

  // The kept copy is named by its content's digest and readable only by the
  // user.
  std::string bytes = *base::ReadFile(path);
  std::string kept = o.app->dataDir() + "/" + std::string(store::kFilesDir) + "/" +
                     base::Sha256Hex(bytes) + "." + GetParam();
  struct stat st{};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0) << kept;
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*base::ReadFile(kept), bytes);

  for (const char* step : {"about", "review", "answers", "automation"}) {
    o.Call("SetStep", Onboarding::Arg(step));
  }
  // Every settings read makes the board searches follow the profile, so
  // they stand before setup is finished, and finishing keeps them.
  std::string searches = o.Decode<store::Settings>("GetSettings").AutoSearchKey;
  EXPECT_NE(searches, "");
  o.Call("CompleteOnboarding");
  EXPECT_EQ(o.Decode<store::Settings>("GetSettings").AutoSearchKey, searches);
  onboarding::OnboardingState done = o.State();
  EXPECT_TRUE(done.Completed);
  EXPECT_EQ(done.Step, "done");
  EXPECT_EQ(done.FurthestStep, "done");
  EXPECT_TRUE(done.HasResume);
  EXPECT_EQ(done.Profile.Basics.Name, "Ana Souza");
}

INSTANTIATE_TEST_SUITE_P(Formats, FromNothing, ::testing::Values("pdf", "docx"));

// The user's own profile before any import.
constexpr const char* kOwnProfile =
    R"([{"version":1,"basics":{"name":"Ana","headline":"Backend Engineer"},"skills":["Go"]}])";

TEST(OnboardingCalls, ReviewedImportAcceptRejectAndUndo) {
  Onboarding o(true);
  base::TempDir files = *base::TempDir::Make("onboard-cv");
  std::string path = WrittenDOCX(files);
  o.Call("SaveProfile", kOwnProfile);
  std::string before = *base::json::Marshal(o.State().Profile);

  o.chooser->Answer(path);
  auto review = o.Decode<onboarding::ResumeReview>("PreviewResumeImport");
  EXPECT_EQ(review.Outcome, "review");
  EXPECT_EQ(review.File, "Ana Souza CV.docx");
  ASSERT_GE(review.Changes.size(), 2u);
  // The first change taken, every other one turned down.
  std::vector<profile::Decision> decisions;
  for (const profile::Change& c : review.Changes) {
    decisions.push_back({.ID = c.ID, .Action = decisions.empty() ? "accept" : "reject"});
  }
  std::string args = "[" + *base::json::Marshal(review.Token) + "," +
                     *base::json::Marshal(decisions) + "]";
  auto applied = o.Decode<onboarding::ResumeApplyResult>("ApplyResumeImport", args);
  EXPECT_EQ(applied.Outcome, "applied");
  EXPECT_EQ(applied.Applied, 1);
  EXPECT_TRUE(applied.State.HasResume);
  EXPECT_NE(*base::json::Marshal(applied.State.Profile), before);
  // The token is spent.
  base::Result<std::string> spent = o.b.Invoke("ApplyResumeImport", args);
  ASSERT_FALSE(spent);
  EXPECT_EQ(spent.error().Message(),
            "this resume comparison is no longer open; upload the resume again");

  // The same résumé again offers nothing: every change was decided.
  auto next = o.Decode<onboarding::ResumeReview>("PreviewResumeImport");
  EXPECT_TRUE(next.Changes.empty());
  o.Call("CancelResumeImport", Onboarding::Arg(next.Token));

  // Undoing puts the profile back as it was and forgets the refusals: the
  // same résumé offers every change again, none hidden.
  auto undone = o.Decode<onboarding::OnboardingState>("UndoResumeImport");
  EXPECT_EQ(*base::json::Marshal(undone.Profile), before);
  EXPECT_FALSE(undone.HasResume);
  auto again = o.Decode<onboarding::ResumeReview>("PreviewResumeImport");
  EXPECT_EQ(again.Hidden, 0);
  EXPECT_EQ(again.Changes.size(), review.Changes.size());
  o.Call("CancelResumeImport", Onboarding::Arg(again.Token));
  base::Result<std::string> twice = o.b.Invoke("UndoResumeImport", "[]");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().Message(), "there is no resume import to undo");
  EXPECT_EQ(*base::json::Marshal(o.State().Profile), before);
}

TEST(OnboardingCalls, AFileTheReaderRefusesChangesNothing) {
  Onboarding o(true);
  o.Call("SaveProfile", kOwnProfile);
  std::string before = o.Call("GetState");
  base::TempDir files = *base::TempDir::Make("onboard-cv");
  std::string png = files.Join("photo.png");
  std::string pdf = files.Join("broken.pdf");
  ASSERT_TRUE(base::WriteFileAtomic(png, "\x89PNG\r\n\x1a\n"));
  ASSERT_TRUE(base::WriteFileAtomic(pdf, "%PDF-1.4\n1 0 obj << /Type /Catalog"));
  struct Case {
    std::string path, error;
  };
  for (const Case& c : {Case{png, "unsupported file type \".png\" (use PDF, DOCX, TXT or MD)"},
                        Case{pdf, "could not read PDF: "}}) {
    for (const char* call : {"ImportResume", "PreviewResumeImport"}) {
      o.chooser->Answer(c.path);
      base::Result<std::string> r = o.b.Invoke(call, "[]");
      ASSERT_FALSE(r) << call << " answered " << *r;
      EXPECT_TRUE(r.error().Message().starts_with(c.error)) << call << ": " << r.error().Message();
      EXPECT_EQ(o.window->Of("resume:status").back(), "\"error\"") << call;
    }
  }
  EXPECT_EQ(o.Call("GetState"), before);
  EXPECT_EQ(o.backend->Count("POST", kExtractPath), 0);
  EXPECT_EQ(o.Count("SELECT COUNT(*) FROM files WHERE kind = ?", "resume"), 0);
  std::string kept = o.app->dataDir() + "/" + std::string(store::kFilesDir);
  EXPECT_TRUE(!base::Exists(kept) || std::filesystem::is_empty(kept));
  base::Result<std::string> undo = o.b.Invoke("UndoResumeImport", "[]");
  ASSERT_FALSE(undo);
  EXPECT_EQ(undo.error().Message(), "there is no resume import to undo");
}

TEST(ResumeChooser, OffersTheResumeFilterInTheInterfaceLanguage) {
  struct Case {
    std::string language, title, filter;
  };
  for (const Case& c : {Case{"en", "Choose your resume", "Resumes (*.pdf, *.docx, *.txt, *.md)"},
                        Case{"pt-BR", "Escolha seu currículo",
                             "Currículos (*.pdf, *.docx, *.txt, *.md)"}}) {
    Onboarding o(true);
    i18n::Set(c.language);
    o.Call("PreviewResumeImport");
    o.Call("ImportResume");
    i18n::Set("en");
    std::lock_guard lock(o.chooser->mu);
    ASSERT_EQ(o.chooser->shown.size(), 2u) << c.language;
    for (const shell::OpenDialogOptions& shown : o.chooser->shown) {
      EXPECT_EQ(shown.Title, c.title);
      EXPECT_FALSE(shown.Directory);
      EXPECT_EQ(shown.DefaultDirectory, "");
      ASSERT_EQ(shown.Filters.size(), 1u);
      EXPECT_EQ(shown.Filters[0].DisplayName, c.filter);
      EXPECT_EQ(shown.Filters[0].Patterns,
                (std::vector<std::string>{"*.pdf", "*.docx", "*.txt", "*.md"}));
    }
  }
}

TEST(ResumeChooser, ClosingTheDialogChangesNothing) {
  Onboarding o(true);
  o.Call("SaveProfile", kOwnProfile);
  std::string before = o.Call("GetState");
  o.chooser->Answer(std::string());

  auto imported = o.Decode<onboarding::ImportResult>("ImportResume");
  EXPECT_EQ(imported.Outcome, "cancelled");
  EXPECT_EQ(*base::json::Marshal(imported.State), before);
  EXPECT_EQ(imported.Added, profile::ImportDiff{});
  std::string review = o.Call("PreviewResumeImport");
  EXPECT_EQ(review, R"({"outcome":"cancelled","token":"","file":"","changes":[],"hidden":0})");

  EXPECT_EQ(o.chooser->Count(), 2u);
  EXPECT_TRUE(o.window->Of("resume:status").empty());
  EXPECT_EQ(o.backend->Count("POST", kExtractPath), 0);
  EXPECT_EQ(o.Count("SELECT COUNT(*) FROM files WHERE kind = ?", "resume"), 0);
  EXPECT_EQ(o.Call("GetState"), before);
}

TEST(ResumeChooser, APathFromThePageIsNeverRead) {
  Onboarding o(true);
  base::TempDir files = *base::TempDir::Make("onboard-cv");
  std::string path = WrittenDOCX(files);
  std::string before = o.Call("GetState");
  for (const char* call : {"ImportResume", "PreviewResumeImport"}) {
    base::Result<std::string> r = o.b.Invoke(call, Onboarding::Arg(path));
    ASSERT_FALSE(r) << call << " answered " << *r;
    EXPECT_EQ(r.error().Message(), std::string(call) + ": takes 0 arguments, got 1");
  }
  EXPECT_EQ(o.chooser->Count(), 0u);
  EXPECT_TRUE(o.window->Of("resume:status").empty());
  EXPECT_EQ(o.backend->Count("POST", kExtractPath), 0);
  EXPECT_EQ(o.Call("GetState"), before);
}

TEST(ResumeChooser, NoDialogBeforeTheStartAndItsErrorsComeBack) {
  Onboarding o(true, false);
  for (const char* call : {"ImportResume", "PreviewResumeImport"}) {
    base::Result<std::string> r = o.b.Invoke(call, "[]");
    ASSERT_FALSE(r) << call;
    EXPECT_EQ(r.error().Message(), "app is still starting") << call;
  }
  EXPECT_EQ(o.chooser->Count(), 0u);

  o.Start();
  std::string before = o.Call("GetState");
  o.chooser->Answer(base::Fail(base::Error::New("the dialog could not open")));
  for (const char* call : {"ImportResume", "PreviewResumeImport"}) {
    base::Result<std::string> r = o.b.Invoke(call, "[]");
    ASSERT_FALSE(r) << call;
    EXPECT_EQ(r.error().Message(), "the dialog could not open") << call;
  }
  EXPECT_EQ(o.chooser->Count(), 2u);
  EXPECT_TRUE(o.window->Of("resume:status").empty());
  EXPECT_EQ(o.Call("GetState"), before);
}

constexpr const char* kReport =
    R"([{"submissionId":"v2:0f8fad5b-d9cb-469f-a165-70867728950e","kind":"bug",)"
    R"("title":"It crashed","body":"When I opened the tracker.","version":"9.9","os":"plan9"}])";

TEST(OnboardingCalls, FeedbackWithAndWithoutSignIn) {
  {
    Onboarding o(true, false);
    o.backend->Reply("POST", "/v1/feedback", testserver::Reply::JSON(200, R"({"identifier":"FB-12"})"));
    // Sent while the program is still starting, and after.
    EXPECT_EQ(o.Decode<feedback::Receipt>("SendFeedback", kReport).Identifier, "FB-12");
    o.Start();
    EXPECT_EQ(o.Decode<feedback::Receipt>("SendFeedback", kReport).Identifier, "FB-12");
    std::vector<testserver::Request> sent;
    for (const testserver::Request& r : o.backend->Log()) {
      if (r.path == "/v1/feedback") sent.push_back(r);
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].body.find(R"("version":"1.3.4","os":"linux")"), std::string::npos)
        << sent[0].body;
    EXPECT_EQ(sent[0].header.Get("Authorization"), "Bearer kst_onboarding_0123");

    o.app->shutdown();
    api::Failure closed = o.Refusal("SendFeedback", kReport);
    EXPECT_EQ(closed.Category, "unknown");
    EXPECT_FALSE(closed.NotDelivered);
    EXPECT_EQ(o.backend->Count("POST", "/v1/feedback"), 2);
  }
  {
    Onboarding o(false);
    api::Failure signed_out = o.Refusal("SendFeedback", kReport);
    EXPECT_EQ(signed_out.Category, "sign_in");
    EXPECT_FALSE(signed_out.NotDelivered);
    // A report that fails its check is refused as such, before the sign-in
    // is looked at.
    std::string bad = kReport;
    bad.replace(bad.find("It crashed"), 10, std::string(161, 't'));
    api::Failure invalid = o.Refusal("SendFeedback", bad);
    EXPECT_EQ(invalid.Category, "user_action");
    EXPECT_TRUE(invalid.NotDelivered);
    EXPECT_EQ(o.backend->Count("POST", "/v1/feedback"), 0);
  }
}

constexpr const char* kAnswered = R"([[{"question":"What did you ship?","answer":"Payments","skipped":false}],false])";
constexpr const char* kNothingAnswered = R"([[{"question":"Q","answer":"  ","skipped":false}],true])";
constexpr const char* kInterviewPath = "/v1/tasks/interview_experience";

TEST(OnboardingCalls, InterviewAndConfirmationAnswerPublicFailures) {
  Onboarding o(true, false);
  o.backend->Reply("POST", kInterviewPath,
                   testserver::Reply::JSON(200, R"({"kind":"question","question":"And then?"})"));
  // Before start-up every refusal is a public failure the page can offer to
  // send again.
  for (const char* args : {kAnswered, kNothingAnswered}) {
    api::Failure starting = o.Refusal("InterviewStep", args);
    EXPECT_EQ(starting.Category, "unknown") << args;
    EXPECT_TRUE(starting.Replayable) << args;
  }
  api::Failure confirm = o.Refusal("ConfirmAchievement", R"([{"title":"Cut costs"}])");
  EXPECT_EQ(confirm.Category, "unknown");
  EXPECT_FALSE(confirm.Replayable);

  o.Start();
  api::Failure no_profile = o.Refusal("InterviewStep", kAnswered);
  EXPECT_EQ(no_profile.Category, "profile_required");
  o.Call("SaveProfile", kOwnProfile);
  auto step = o.Decode<tasks::InterviewExperienceResponse>("InterviewStep", kAnswered);
  EXPECT_EQ(step.Kind, "question");
  EXPECT_EQ(step.Question, "And then?");
  EXPECT_EQ(o.Count("SELECT COUNT(*) FROM usage WHERE task = ?", "interview_experience"), 1);
  auto status = o.Decode<onboarding::BankStatus>("GetBankStatus");
  EXPECT_FALSE(status.Due);
  EXPECT_EQ(status.DaysSince, 0);

  // Once shutdown began, ending an interview with nothing answered still
  // ends it; a step for the backend is refused.
  o.app->shutdown();
  EXPECT_EQ(o.Decode<tasks::InterviewExperienceResponse>("InterviewStep", kNothingAnswered).Kind,
            "done");
  api::Failure closed = o.Refusal("InterviewStep", kAnswered);
  EXPECT_EQ(closed.Category, "unknown");
  EXPECT_TRUE(closed.Replayable);
  EXPECT_EQ(o.backend->Count("POST", kInterviewPath), 1);
}

// The private copy of a résumé under review lives for one run: a review
// still open when the program closes takes its copy with it, and copies an
// earlier run left behind (a crash, a kill) are gone at the next start.
TEST(OnboardingCalls, PendingResumeCopiesDoNotOutliveTheirRun) {
  Onboarding o(true, false);
  std::string files = o.dir.Join("data/files");
  ASSERT_TRUE(base::MkdirAll(files, 0700));
  ASSERT_TRUE(base::WriteFileAtomic(files + "/.pending-resume-0123456789abcdef.pdf", "old", 0600));
  ASSERT_TRUE(base::WriteFileAtomic(files + "/Ana Souza CV.pdf", "kept", 0600));
  auto pending = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(files)) {
      if (e.path().filename().string().starts_with(".pending-resume-")) out.push_back(e.path().filename());
    }
    return out;
  };
  o.Start();
  EXPECT_TRUE(pending().empty());
  EXPECT_TRUE(std::filesystem::exists(files + "/Ana Souza CV.pdf"));

  base::TempDir cv = *base::TempDir::Make("onboard-cv");
  o.chooser->Answer(WrittenDOCX(cv));
  auto review = o.Decode<onboarding::ResumeReview>("PreviewResumeImport");
  EXPECT_EQ(review.Outcome, "review");
  ASSERT_EQ(pending().size(), 1u);
  o.app->shutdown();
  EXPECT_TRUE(pending().empty());
  EXPECT_TRUE(std::filesystem::exists(files + "/Ana Souza CV.pdf"));
}

// "Connect LinkedIn" as the page makes it: the program's LinkedIn browser on
// the data folder's "browser-profile", already signed in, reads the fixture
// user's profile over https, the backend extracts it, and the LinkedIn
// layer joins the profile with the profile's address among its links.
TEST(OnboardingCalls, ConnectLinkedInReadsTheOwnProfile) {
  Onboarding o(true);
  auto site = linkedin::testing::FixtureSite::Start(o.dir.path());
  ASSERT_NE(site, nullptr);
  linkedin::testing::ServeOwnProfile(*site);
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 60 * base::Second);
  linkedin::testing::FixtureSite::SignInFolder(ctx, o.app->dataDir() + "/browser-profile");
  cancel();
  // The program's own read with the options it passes, but a short pace:
  // the fixture pages are whole at their load, so the human pauses between
  // pages and scroll steps show them nothing new.
  {
    std::lock_guard lock(o.app->liAssist.mu);
    o.app->liAssist.scrape = [](const base::Context& c, const linkedin::Options& given) {
      linkedin::Options opts = given;
      opts.SectionPause = {10 * base::Millisecond, 30 * base::Millisecond};
      opts.ScrollPause = {10 * base::Millisecond, 30 * base::Millisecond};
      return linkedin::Scrape(c, opts);
    };
  }

  auto imported = o.Decode<onboarding::ImportResult>("ConnectLinkedIn");
  EXPECT_EQ(imported.Outcome, "imported");
  EXPECT_TRUE(imported.State.HasLinkedIn);
  EXPECT_EQ(o.window->Of("linkedin:status"),
            (std::vector<std::string>{"\"launching\"", "\"reading_profile\"", "\"extracting\"", "\"done\""}));
  std::vector<std::string> sent = o.ExtractedTexts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("\"source\":\"linkedin\""), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find("=== Experience ==="), std::string::npos) << sent[0];
  EXPECT_EQ(sent[0].find("People also viewed"), std::string::npos) << sent[0];
  // The session cookie never leaves the browser.
  EXPECT_EQ(sent[0].find("fixture-session"), std::string::npos);
  bool linked = false;
  for (const auto& l : imported.State.Profile.Basics.Links) {
    linked = linked || (l.Label == "LinkedIn" && l.URL == "https://www.linkedin.test/in/ana-souza/");
  }
  EXPECT_TRUE(linked);
  // With no read running, cancelling changes nothing.
  EXPECT_EQ(o.Call("CancelLinkedIn"), "null");
}

}  // namespace
}  // namespace kestrova::app
