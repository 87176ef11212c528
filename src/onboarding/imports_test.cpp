/*
 * Runs résumé and LinkedIn imports through the service, with a test backend for the extraction and
 * a replaceable function in place of the LinkedIn browser. The tests follow each import by its
 * outcome, by the status events it emits and by what is left in the store. Changes to the
 * fixture's LinkedIn hooks are followed by Restart before the next import. Tests of overlapping or
 * cancelled imports use promises to hold one side at a known point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "base/files.h"
#include "linkedin/host.h"
#include "linkedin/linkedin.h"
#include "onboarding/test_support.h"
#include "platform/zip/zip.h"
#include "store/profile_layers.h"

namespace kestrova::onboarding {
namespace {

using testing::Fixture;

// A DOCX résumé with the given paragraphs.
std::string WriteDocx(const base::TempDir& dir, const std::string& name,
                      const std::vector<std::string>& paragraphs) {
  // The text goes into the XML as it is, so paragraphs must not contain characters such as & or <.
  std::string body;
  for (const std::string& p : paragraphs) body += "<w:p><w:r><w:t>" + p + "</w:t></w:r></w:p>";
  // An archive with this single part is enough for the extractor.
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

// One role and two skills, which the import counts below, and an e-mail address that does not
// occur in the test document.
constexpr const char* kExtracted = R"({"profile":{"basics":{"name":"Ana Souza","email":"ana@old.example",)"
                                   R"("headline":"Staff Engineer"},"skills":["Go","SQL"],)"
                                   R"("experience":[{"company":"Pagamentos SA","title":"Staff Engineer",)"
                                   R"("start":"2020-01","current":true}]}})";

struct ImportTest : ::testing::Test {
  Fixture f{true};
  base::TempDir dir = store::testing::MustTempDir();

  // Sets the body that later extraction requests are answered with, whatever text they send.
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
  // The candidates are stored as a JSON array, in the order in which they stand in the document.
  EXPECT_EQ(f.Get(kEmailCandidatesKey), R"(["ana@home.example","ana@work.example"])");
  EXPECT_EQ(f.Events("resume:status"),
            (std::vector<std::string>{"\"reading_file\"", "\"extracting\"", "\"done\""}));
  auto files = store::Files(*f.db, "resume");
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(files->size(), 1u);
  // One kick for the whole import, given once the layer is saved.
  EXPECT_EQ(f.kicks.load(), 1);
  auto sent = f.backend->server->Log();
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(sent[0].body.find("Pagamentos SA"), std::string::npos);

  // The same layer again adds nothing.
  auto again = f.svc->ImportResume(path);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Outcome, "imported");
  // The outcome is still "imported": the layer was written again, but the merged profile did not
  // grow.
  EXPECT_EQ(again->Added, profile::ImportDiff{});
}

TEST_F(ImportTest, NothingFoundIsUnreadableAndKeepsNothing) {
  Extracts(R"({"profile":{}})");
  std::string path = WriteDocx(dir, "cv.docx", {"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor."});
  auto r = f.svc->ImportResume(path);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Outcome, "unreadable");
  EXPECT_FALSE(r->State.HasResume);
  // Finding nothing is an outcome and not a failure, so the last word is not "error".
  EXPECT_EQ(f.Events("resume:status").back(), "\"done\"");
  auto files = store::Files(*f.db, "resume");
  ASSERT_TRUE(files.has_value());
  // The content check comes before the file is kept, so an unreadable file leaves no copy behind.
  EXPECT_TRUE(files->empty());
}

TEST_F(ImportTest, FailuresChangeNothing) {
  // A file the extractor refuses: its own error, no request.
  std::string png = dir.Join("photo.png");
  ASSERT_TRUE(base::WriteFileAtomic(png, "\x89PNG").has_value());
  auto r = f.svc->ImportResume(png);
  ASSERT_FALSE(r.has_value());
  // "extracting" is missing because the file's text could not be read, and that word is emitted
  // only afterwards.
  EXPECT_EQ(f.Events("resume:status"),
            (std::vector<std::string>{"\"reading_file\"", "\"error\""}));
  EXPECT_EQ(f.backend->server->Count("POST", "/v1/tasks/extract_profile"), 0);

  // The backend fails.
  f.backend->server->Reply("POST", "/v1/tasks/extract_profile",
                           testserver::Reply::JSON(500, R"({"error":"boom"})"));
  std::string path = WriteDocx(dir, "cv.docx", {"Ana Souza", "Staff Engineer at Pagamentos SA since 2020"});
  r = f.svc->ImportResume(path);
  ASSERT_FALSE(r.has_value());
  // The prefix shows that the error came from the extraction, not from reading the file.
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
  // A cancelled import still carries the current state, here that of an empty store.
  EXPECT_EQ(r->State.Step, "linkedin");
  EXPECT_TRUE(f.Events("resume:status").empty());
}

TEST_F(ImportTest, OneImportAtATime) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> arrived;
  // Holds the first import inside its request, and with it the import lock, until the test
  // releases it.
  f.backend->server->Handle("POST", "/v1/tasks/extract_profile",
                            [&](const testserver::Request&) {
                              arrived.set_value();
                              released.wait();
                              return testserver::Reply::JSON(200, kExtracted);
                            });
  std::string path = WriteDocx(dir, "cv.docx", {"Ana Souza", "Staff Engineer at Pagamentos SA since 2020"});
  std::thread first([&] { EXPECT_TRUE(f.svc->ImportResume(path).has_value()); });
  // A limited wait, so that an import that fails early does not hang the test. The thread is
  // released and joined before FAIL returns, as a joinable thread must not be destroyed.
  if (arrived.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    release.set_value();
    first.join();
    FAIL() << "the first import never reached the backend";
  }
  // The first import has emitted its words up to "extracting" and now waits for the backend, so
  // the number stays still until it is released.
  size_t events_before = f.events.size();

  // No LinkedIn folder is set here, so this answer also shows that the lock is tried before the
  // folder is checked.
  auto li = f.svc->ConnectLinkedIn();
  ASSERT_FALSE(li.has_value());
  EXPECT_EQ(li.error().Message(), "another import is already running");
  // A preview takes the same lock as the imports and is refused in the same way.
  auto preview = f.svc->PreviewResumeImport(path);
  ASSERT_FALSE(preview.has_value());
  EXPECT_TRUE(base::Is(preview.error(), errImportBusy));
  EXPECT_EQ(f.events.size(), events_before);
  release.set_value();
  first.join();
}

TEST_F(ImportTest, WithoutALinkedInFolderTheReadIsUnavailable) {
  // Cancelling with no read running is not an error.
  EXPECT_TRUE(f.svc->CancelLinkedIn().has_value());
  auto r = f.svc->ConnectLinkedIn();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "linkedin_browser_unavailable");
  // Unlike the refusals that ask something of the user, a missing folder is announced to the page.
  EXPECT_EQ(f.Events("linkedin:status"), (std::vector<std::string>{"\"error\""}));
}

// Holds only a GitHub link, so the import has to add the LinkedIn one itself as the second.
constexpr const char* kLinkedInExtracted =
    R"({"profile":{"basics":{"name":"Ana Souza","headline":"Backend Engineer",)"
    R"("links":[{"label":"GitHub","url":"https://github.com/ana"}]},"skills":["Go"]}})";

struct LinkedInImportTest : ImportTest {
  std::string text_read;
  // Lets the scrape succeed with the given page. The lambda captures the strings by value, since
  // it runs long after this method has returned.
  void Reads(std::string profile_url, std::string text) {
    f.linkedin_dir = dir.Join("browser-profile");
    f.scrape = [this, profile_url, text](const base::Context&, const linkedin::Options& o)
        -> base::Result<linkedin::Result> {
      EXPECT_EQ(o.UserDataDir, f.linkedin_dir);
      EXPECT_EQ(o.LoginTimeout, 5 * base::Minute);
      // These words pass through the service's Status callback and show up as events before those
      // the service emits itself.
      o.Status("launching");
      o.Status("reading_profile");
      return linkedin::Result{profile_url, text};
    };
    f.Restart();
  }
};

TEST_F(LinkedInImportTest, TheProfileBecomesTheLinkedInLayer) {
  Extracts(kLinkedInExtracted);
  Reads("https://www.linkedin.com/in/ana-souza/",
        "LinkedIn profile: https://www.linkedin.com/in/ana-souza/\n\n=== Profile ===\nAna Souza\n");
  auto r = f.svc->ConnectLinkedIn();
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Outcome, "imported");
  EXPECT_TRUE(r->State.HasLinkedIn);
  EXPECT_EQ(r->Added.Skills, 1);
  EXPECT_EQ(f.Events("linkedin:status"),
            (std::vector<std::string>{"\"launching\"", "\"reading_profile\"", "\"extracting\"", "\"done\""}));
  // The seed is dropped once, after the read and before the layer is saved.
  EXPECT_EQ(f.seeds_forgotten.load(), 1);
  auto layers = store::Sources(*f.db);
  ASSERT_TRUE(layers.has_value());
  ASSERT_TRUE(layers->contains("linkedin"));
  const auto& links = layers->at("linkedin").Basics.Links;
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[1].Label, "LinkedIn");
  EXPECT_EQ(links[1].URL, "https://www.linkedin.com/in/ana-souza/");
  // The import asks for profile suggestions in the background once it is
  // done, so the extraction need not be the last request the backend saw.
  auto sent = f.backend->server->Log();
  // Searched from the newest request backwards, by path.
  auto extract = std::find_if(sent.rbegin(), sent.rend(), [](const testserver::Request& q) {
    return q.path == "/v1/tasks/extract_profile";
  });
  ASSERT_NE(extract, sent.rend());
  EXPECT_NE(extract->body.find("\"source\":\"linkedin\""), std::string::npos) << extract->body;
  EXPECT_NE(extract->body.find("=== Profile ==="), std::string::npos);
}

TEST_F(LinkedInImportTest, TheLinkedInStateRefusesClassifiesAndHearsTheImport) {
  Extracts(kLinkedInExtracted);
  Reads("https://www.linkedin.com/in/ana-souza/", "LinkedIn profile: https://www.linkedin.com/in/ana-souza/\n");
  // A copy of the successful scrape: the counter below wraps it, and a later part of the test puts
  // it back.
  auto reads = f.scrape;
  std::atomic<int> scraped{0};
  f.scrape = [&](const base::Context& ctx, const linkedin::Options& o) {
    ++scraped;
    return reads(ctx, o);
  };
  f.linkedin_readable = [] { return base::Fail(base::Error::New("paused after LinkedIn showed a warning")); };
  f.Restart();
  auto refused = f.svc->ConnectLinkedIn();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "paused after LinkedIn showed a warning");
  // The refusal came before the browser was started.
  EXPECT_EQ(scraped, 0);
  // No read started: the page hears nothing.
  EXPECT_TRUE(f.Events("linkedin:status").empty());
  {
    // The refusal comes before the import lock: with another import
    // running the user still learns what to clear.
    std::unique_lock<std::mutex> importing = f.svc->tryImportLock();
    ASSERT_TRUE(importing.owns_lock());
    auto busy = f.svc->ConnectLinkedIn();
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().Message(), "paused after LinkedIn showed a warning");
  }

  // Readying the browser folder comes after the lock; its refusal (an open
  // assistant step) is returned as it is, also without an event.
  f.linkedin_readable = nullptr;
  std::atomic<int> prepared{0};
  // Counts its calls, so the test can tell a refusal by the lock from one by this hook.
  f.linkedin_prepare = [&] {
    ++prepared;
    return base::Fail(base::Error::New("the assisted LinkedIn window is busy: stop its step first"));
  };
  f.Restart();
  {
    std::unique_lock<std::mutex> importing = f.svc->tryImportLock();
    auto busy = f.svc->ConnectLinkedIn();
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().Message(), "another import is already running");
    // The lock refused first, so the browser folder was not touched while another import held it.
    EXPECT_EQ(prepared, 0);
  }
  auto windowBusy = f.svc->ConnectLinkedIn();
  ASSERT_FALSE(windowBusy);
  EXPECT_EQ(windowBusy.error().Message(), "the assisted LinkedIn window is busy: stop its step first");
  EXPECT_EQ(prepared, 1);
  // The hook was asked once and its refusal ended the import before the scrape.
  EXPECT_EQ(scraped, 0);
  EXPECT_TRUE(f.Events("linkedin:status").empty());
  f.linkedin_prepare = nullptr;

  // A stop LinkedIn made comes back as the classifier's message; others
  // keep their own.
  f.linkedin_readable = nullptr;
  // Answers only for errors that need the user. With nullopt the service falls back to the error's
  // code or its own message.
  f.linkedin_stopped = [](const base::Error& err) -> std::optional<base::Error> {
    if (!base::As<linkedin::NeedsYouError>(err)) return std::nullopt;
    return base::Error::New("You're signed out of LinkedIn.");
  };
  f.scrape = [](const base::Context&, const linkedin::Options&) -> base::Result<linkedin::Result> {
    return base::Fail(linkedin::blockError("signed_out", "no session"));
  };
  f.Restart();
  auto stopped = f.svc->ConnectLinkedIn();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().Message(), "You're signed out of LinkedIn.");
  // The scrape itself failed, so nothing showed that the session works.
  EXPECT_EQ(f.linkedin_worked, 0);

  // The page was read, so LinkedIn worked here, even when the extraction
  // that follows fails and nothing is stored.
  f.scrape = reads;
  f.backend->server->Reply("POST", "/v1/tasks/extract_profile", testserver::Reply::JSON(500, R"({"error":"boom"})"));
  f.Restart();
  auto unextracted = f.svc->ConnectLinkedIn();
  ASSERT_FALSE(unextracted);
  EXPECT_EQ(f.linkedin_worked, 1);
  // The failed extraction ended the import before saveImport.
  EXPECT_FALSE(store::Sources(*f.db)->contains("linkedin"));

  Extracts(kLinkedInExtracted);
  f.Restart();
  auto imported = f.svc->ConnectLinkedIn();
  ASSERT_TRUE(imported) << imported.error().Message();
  // The count runs on from the failed extraction above: one for that read and one for this.
  EXPECT_EQ(f.linkedin_worked, 2);
}

TEST_F(LinkedInImportTest, TheProfileLinkIsNotAddedTwice) {
  // The label differs but the URL equals the page's, and only the URL decides.
  Extracts(R"({"profile":{"basics":{"name":"Ana","links":[{"label":"Mine","url":"https://www.linkedin.com/in/ana/"}]}}})");
  Reads("https://www.linkedin.com/in/ana/", "LinkedIn profile: https://www.linkedin.com/in/ana/\n");
  auto r = f.svc->ConnectLinkedIn();
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  auto layers = store::Sources(*f.db);
  ASSERT_TRUE(layers.has_value());
  EXPECT_EQ(layers->at("linkedin").Basics.Links.size(), 1u);
}

TEST_F(LinkedInImportTest, FailuresAndCancellation) {
  f.linkedin_dir = dir.Join("browser-profile");
  struct Case {
    base::Error err;
    std::string message, last;
  };
  // The first error is wrapped, yet its code is found and becomes the message. The login time-out
  // keeps its own message and has its own status word; the last error has no code and passes
  // unchanged.
  const Case cases[] = {
      {base::Wrap(linkedin::ErrWindowClosed, "work"), "linkedin_window_closed", "\"error\""},
      {linkedin::ErrBrowserUnavailable, "linkedin_browser_unavailable", "\"error\""},
      {linkedin::ErrLoginTimeout, "timed out waiting for LinkedIn login", "\"login_timeout\""},
      {base::Error::New("profile did not load (at x)"), "profile did not load (at x)", "\"error\""},
  };
  for (const Case& c : cases) {
    f.scrape = [&](const base::Context&, const linkedin::Options&) -> base::Result<linkedin::Result> {
      return base::Fail(c.err);
    };
    f.Restart();
    auto r = f.svc->ConnectLinkedIn();
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().Message(), c.message);
    // The message may have been replaced, but the original error must still be found beneath it.
    EXPECT_TRUE(base::Is(r.error(), c.err)) << c.message;
    EXPECT_EQ(f.Events("linkedin:status").back(), c.last) << c.message;
  }
  // Each of these reads failed before there was a page to extract from.
  EXPECT_EQ(f.backend->server->Count("POST", "/v1/tasks/extract_profile"), 0);

  // A cancelled read answers with the outcome "cancelled" and stores nothing.
  std::promise<void> reading;
  f.scrape = [&](const base::Context& ctx, const linkedin::Options&) -> base::Result<linkedin::Result> {
    // Signalled from inside the scrape, when the service has already stored its cancel function;
    // an earlier cancel would have no effect. The sleep ends as soon as the context is cancelled,
    // so the minute is only an upper limit.
    reading.set_value();
    (void)base::SleepFor(ctx, 60 * base::Second);
    return base::Fail(ctx.Err().error());
  };
  f.Restart();
  std::thread cancel([&] {
    reading.get_future().wait();
    EXPECT_TRUE(f.svc->CancelLinkedIn().has_value());
  });
  auto r = f.svc->ConnectLinkedIn();
  // Joined before the first ASSERT, which on failure would return with the thread still joinable.
  cancel.join();
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Outcome, "cancelled");
  EXPECT_EQ(f.Events("linkedin:status").back(), "\"cancelled\"");
  auto layers = store::Sources(*f.db);
  ASSERT_TRUE(layers.has_value());
  EXPECT_FALSE(layers->contains("linkedin"));
}

}  // namespace
}  // namespace kestrova::onboarding
