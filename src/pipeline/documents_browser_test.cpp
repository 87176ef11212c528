// Tailoring over the loopback fake backend, printed by a real headless
// browser: one job in English and one in Brazilian Portuguese.
#include <gtest/gtest.h>

#include "api/ops_tasks.h"
#include "api/ops_testing.h"
#include "base/files.h"
#include "base/json.h"
#include "pipeline/tailor_test_support.h"
#include "render/document.h"
#include "store/tailored.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustUpsert;
using store::testing::Posting;

// Both jobs go through one service and one renderer, so the second is printed by the browser that
// the first one started.
TEST(DocumentsInBrowser, TailoredDocumentsPerLanguage) {
  auto backend = api::optest::FakeBackend::Start();
  ASSERT_TRUE(backend.has_value()) << backend.error().Message();
  // The scripted backend writes Portuguese documents for the "br" job.
  backend->server->Handle("POST", "/v1/tasks/tailor_resume", [](const testserver::Request& r) {
    // A body that does not parse gets a 400, so a malformed request makes the tailoring fail
    // instead of receiving a scripted answer.
    tasks::TailorResumeRequest req;
    if (!base::json::Unmarshal(r.body, req)) return testserver::Reply::JSON(400, "{}");
    // The job id's ending alone selects the language; the posting's text plays no part in this
    // reply.
    bool pt = req.Job.ID.ends_with(":br");
    auto a = testing::Answer(pt ? "pt-BR" : "en", pt ? "Prezada equipe,\n\nOlá." : "Dear team,\n\nHello.");
    a.Resume.Experience = {{.Company = req.Job.Company, .Title = "Engineer", .Start = "2020-01",
                            .Current = true, .Bullets = {"Built things"}}};
    return testserver::Reply::JSON(200, base::json::Marshal(a).value_or("{}"));
  });
  auto client = backend->NewClient(60 * base::Second);
  testing::Harness h;
  MustUpsert(*h.ts, {Posting("greenhouse:acme:en", "Engineer", "Acme"),
                     Posting("greenhouse:acme:br", "Engenheira", "Acme")});
  // No browser runs until the first document is printed. The options carry only a plain pointer to
  // the renderer, so it is declared before the service and outlives it.
  PDFRenderer renderer(base::Background());
  Options o = h.options();
  o.Renderer = &renderer;
  o.Tailor = [client](const base::Context& ctx, const profile::Profile& p, const jobs::Job& j) {
    return api::TailorResume(*client, ctx, p, j);
  };
  auto s = h.make(o);
  for (std::string lang : {"en", "br"}) {
    SCOPED_TRACE(lang);
    auto [t, err] = s->TailorJob(base::Background(), "greenhouse:acme:" + lang);
    ASSERT_TRUE(err.has_value()) << err.error().Message();
    EXPECT_EQ(t.PDFPath.substr(t.PDFPath.rfind('/') + 1), render::FileName(t.Resume, "Acme", "pdf"));
    EXPECT_EQ(t.Resume.Language, lang == "br" ? "pt-BR" : "en");
    // Checks the leading bytes, since a file could exist and still hold something else: a PDF
    // starts with "%PDF-", and a DOCX is a ZIP archive, which starts with "PK".
    for (const auto& [path, magic] : {std::pair{t.PDFPath, "%PDF-"}, {t.CoverLetterPDFPath, "%PDF-"},
                                      {t.DOCXPath, "PK"}}) {
      auto bytes = base::ReadFile(path);
      ASSERT_TRUE(bytes.has_value()) << path;
      EXPECT_TRUE(bytes->starts_with(magic)) << path;
    }
  }
  // One request per job, so nothing was asked twice.
  EXPECT_EQ(backend->server->Count("POST", "/v1/tasks/tailor_resume"), 2);
  renderer.Close();
}

}  // namespace
}  // namespace kestrova::pipeline
