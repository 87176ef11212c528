#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/files.h"
#include "onboarding/test_support.h"
#include "platform/zip/zip.h"
#include "store/profile_layers.h"

namespace kestrova::onboarding {
namespace {

using testing::Fixture;

// A DOCX résumé with the given paragraphs.
std::string WriteDocx(const base::TempDir& dir, const std::string& name,
                      const std::vector<std::string>& paragraphs) {
  std::string body;
  for (const std::string& p : paragraphs) body += "<w:p><w:r><w:t>" + p + "</w:t></w:r></w:p>";
  auto docx = zip::Write(
      {{"word/document.xml",
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body>" + body + "</w:body></w:document>"}},
      base::Now());
  EXPECT_TRUE(docx.has_value());
  std::string path = dir.Join(name);
  EXPECT_TRUE(base::WriteFileAtomic(path, *docx).has_value());
  return path;
}

constexpr const char* kExtracted = R"({"profile":{"basics":{"name":"Ana Souza","email":"ana@old.example",)"
                                   R"("headline":"Staff Engineer"},"skills":["Go","SQL"],)"
                                   R"("experience":[{"company":"Pagamentos SA","title":"Staff Engineer",)"
                                   R"("start":"2020-01","current":true}]}})";

struct ImportTest : ::testing::Test {
  Fixture f{true};
  base::TempDir dir = store::testing::MustTempDir();

  void Extracts(const std::string& body) {
    f.backend->server->Reply("POST", "/v1/tasks/extract_profile",
                             testserver::Reply::JSON(200, body));
  }
};

TEST_F(ImportTest, DocxResumeBecomesTheResumeLayer) {
  Extracts(kExtracted);
  std::string path = WriteDocx(dir, "Ana.docx",
                               {"Ana Souza", "ana@home.example", "ana@work.example",
                                "Staff Engineer at Pagamentos SA"});
  auto r = f.svc->ImportResume(path);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Outcome, "imported");
  EXPECT_EQ(r->Added.Roles, 1);
  EXPECT_EQ(r->Added.Skills, 2);
  EXPECT_TRUE(r->State.HasResume);
  EXPECT_EQ(r->State.Profile.Basics.Name, "Ana Souza");
  // Neither address in the text is the extracted one: the e-mail stays open
  // and both are offered.
  EXPECT_EQ(r->State.Profile.Basics.Email, "");
  EXPECT_EQ(f.Get(kEmailCandidatesKey), R"(["ana@home.example","ana@work.example"])");
  EXPECT_EQ(f.Events("resume:status"),
            (std::vector<std::string>{"\"reading_file\"", "\"extracting\"", "\"done\""}));
  auto files = store::Files(*f.db, "resume");
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ(f.kicks.load(), 1);
  auto sent = f.backend->server->Log();
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(sent[0].body.find("Pagamentos SA"), std::string::npos);

  // The same layer again adds nothing.
  auto again = f.svc->ImportResume(path);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Outcome, "imported");
  EXPECT_EQ(again->Added, profile::ImportDiff{});
}

TEST_F(ImportTest, NothingFoundIsUnreadableAndKeepsNothing) {
  Extracts(R"({"profile":{}})");
  std::string path = WriteDocx(dir, "cv.docx", {"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor."});
  auto r = f.svc->ImportResume(path);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Outcome, "unreadable");
  EXPECT_FALSE(r->State.HasResume);
  EXPECT_EQ(f.Events("resume:status").back(), "\"done\"");
  auto files = store::Files(*f.db, "resume");
  ASSERT_TRUE(files.has_value());
  EXPECT_TRUE(files->empty());
}

TEST_F(ImportTest, FailuresChangeNothing) {
  // A file the extractor refuses: its own error, no request.
  std::string png = dir.Join("photo.png");
  ASSERT_TRUE(base::WriteFileAtomic(png, "\x89PNG").has_value());
  auto r = f.svc->ImportResume(png);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(f.Events("resume:status"),
            (std::vector<std::string>{"\"reading_file\"", "\"error\""}));
  EXPECT_EQ(f.backend->server->Count("POST", "/v1/tasks/extract_profile"), 0);

  // The backend fails.
  f.backend->server->Reply("POST", "/v1/tasks/extract_profile",
                           testserver::Reply::JSON(500, R"({"error":"boom"})"));
  std::string path = WriteDocx(dir, "cv.docx", {"Ana Souza", "Staff Engineer at Pagamentos SA since 2020"});
  r = f.svc->ImportResume(path);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message().rfind("extract resume: ", 0), 0u) << r.error().Message();
  EXPECT_EQ(f.Events("resume:status").back(), "\"error\"");
  auto layers = store::Sources(*f.db);
  ASSERT_TRUE(layers.has_value());
  EXPECT_TRUE(layers->empty());
}

TEST_F(ImportTest, ClosedDialogIsCancelled) {
  auto r = f.svc->ImportResume("");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Outcome, "cancelled");
  EXPECT_EQ(r->State.Step, "linkedin");
  EXPECT_TRUE(f.Events("resume:status").empty());
}

TEST_F(ImportTest, OneImportAtATime) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> arrived;
  f.backend->server->Handle("POST", "/v1/tasks/extract_profile",
                            [&](const testserver::Request&) {
                              arrived.set_value();
                              released.wait();
                              return testserver::Reply::JSON(200, kExtracted);
                            });
  std::string path = WriteDocx(dir, "cv.docx", {"Ana Souza", "Staff Engineer at Pagamentos SA since 2020"});
  std::thread first([&] { EXPECT_TRUE(f.svc->ImportResume(path).has_value()); });
  if (arrived.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    release.set_value();
    first.join();
    FAIL() << "the first import never reached the backend";
  }
  size_t events_before = f.events.size();

  auto li = f.svc->ConnectLinkedIn();
  ASSERT_FALSE(li.has_value());
  EXPECT_EQ(li.error().Message(), "another import is already running");
  auto preview = f.svc->PreviewResumeImport(path);
  ASSERT_FALSE(preview.has_value());
  EXPECT_TRUE(base::Is(preview.error(), errImportBusy));
  EXPECT_EQ(f.events.size(), events_before);
  release.set_value();
  first.join();
}

TEST_F(ImportTest, LinkedInReadIsUnavailable) {
  EXPECT_TRUE(f.svc->CancelLinkedIn().has_value());
  auto r = f.svc->ConnectLinkedIn();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "linkedin_browser_unavailable");
  EXPECT_EQ(f.Events("linkedin:status"), (std::vector<std::string>{"\"error\""}));
}

}  // namespace
}  // namespace kestrova::onboarding
