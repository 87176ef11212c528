// Onboarding through the page's calls: a started App over a fresh data folder
// whose backend is a loopback fake, the résumés made by the program's own
// document writers, every call made as the page makes it (JSON in, JSON out).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "base/hash.h"
#include "base/json.h"
#include "platform/http/client.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "platform/testserver/server.h"
#include "render/docx.h"
#include "render/html.h"
#include "render/pdf.h"
#include "render/test_support.h"
#include "store/profile_layers.h"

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

struct Onboarding {
  base::TempDir dir = *base::TempDir::Make("onboard-app");
  std::unique_ptr<testserver::Server> backend = std::move(*testserver::Server::Start());
  prefsFile prefs{dir.Join("data/prefs.json")};
  std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
  std::unique_ptr<App> app;
  shell::Bindings b;

  // signed_in: the backend is reached with a static token, as a token set in
  // the environment gives; otherwise there is no sign-in at all.
  explicit Onboarding(bool signed_in) {
    if (signed_in) {
      ::setenv("KESTROVA_API_TOKEN", "kst_onboarding_0123", 1);
    } else {
      ::unsetenv("KESTROVA_API_TOKEN");
    }
    std::string d = dir.Join("data");
    app = std::make_unique<App>(AppOptions{
        .Prefs = &prefs,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .BackendURL = backend->URL(),
        .HTTP = http::NewCurlClient(),
        .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                            std::make_shared<keyring::Memory>())});
    ::unsetenv("KESTROVA_API_TOKEN");
    app->Bind(b);
    app->startup(window);
    EXPECT_TRUE(app->started());
    backend->Reply("POST", kExtractPath, testserver::Reply::JSON(200, kExtracted));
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
  ::setenv("KESTROVA_CHROME", "/usr/bin/chromium", 1);
  auto renderer = render::Renderer::New(base::Background());
  ::unsetenv("KESTROVA_CHROME");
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
  auto imported = o.Decode<onboarding::ImportResult>("ImportResume", Onboarding::Arg(path));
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
  o.Call("CompleteOnboarding");
  onboarding::OnboardingState done = o.State();
  EXPECT_TRUE(done.Completed);
  EXPECT_EQ(done.Step, "done");
  EXPECT_EQ(done.FurthestStep, "done");
  EXPECT_TRUE(done.HasResume);
  EXPECT_EQ(done.Profile.Basics.Name, "Ana Souza");
}

INSTANTIATE_TEST_SUITE_P(Formats, FromNothing, ::testing::Values("pdf", "docx"));

}  // namespace
}  // namespace kestrova::app
