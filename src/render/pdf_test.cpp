#include "render/pdf.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/format.h"
#include "chromium/chromium.h"
#include "platform/cdp/network_testing.h"
#include "platform/cdp/process.h"
#include "platform/cdp/testserver.h"
#include "render/html.h"
#include "render/test_support.h"
#include "resume/emails.h"
#include "resume/extract.h"

namespace kestrova::render {
namespace {

using base::Background;

// Debian's chromium as every test browser runs it (network_testing.h),
// through a wrapper script written once for the whole test program.
const char* testChromium() {
  static const std::string path = [] {
    static base::TempDir dir = *base::TempDir::Make("printer-chromium");
    std::string p = dir.Join("chromium");
    EXPECT_TRUE(base::WriteFileAtomic(p, "#!/bin/sh\n" + cdp::testing::TestFeaturesExec("/usr/bin/chromium"), 0700));
    return p;
  }();
  return path.c_str();
}

// pdfinfo's report of a PDF file.
std::string PdfInfo(const std::string& pdf) {
  return rendertest::RunToolOn("/usr/bin/pdfinfo", {"pdfinfo"}, "in.pdf", pdf).out;
}

struct Size {
  double w = 0, h = 0;
};
Size PageSize(const std::string& info) {
  Size s;
  auto at = info.find("Page size:");
  if (at != std::string::npos) std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &s.w, &s.h);
  return s;
}

bool GroupGone(pid_t pgid) { return !cdp::ProcessGroupAlive(pgid); }

int PageTabs(const Renderer& r) {
  auto t = r.browser().Targets(Background());
  int n = 0;
  for (const auto& i : *t) n += i.Type == "page";
  return n;
}

// The tabs besides the browser's first blank one, once closing tabs are
// gone (a closed target leaves the list a moment after the close).
int ExtraTabs(const Renderer& r, int baseline) {
  int n = PageTabs(r);
  for (int i = 0; i < 40 && n > baseline; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    n = PageTabs(r);
  }
  return n - baseline;
}

class RendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("KESTROVA_CHROME", testChromium(), 1);
    auto r = Renderer::New(Background());
    ASSERT_TRUE(r) << r.error().Message();
    shared_ = r->release();
    baseline_ = PageTabs(*shared_);
  }
  static void TearDownTestSuite() {
    delete shared_;
    ::unsetenv("KESTROVA_CHROME");
  }
  static Renderer* shared_;
  static int baseline_;
};
Renderer* RendererTest::shared_ = nullptr;
int RendererTest::baseline_ = 0;

constexpr double kLetterW = 612, kLetterH = 792, kA4W = 8.27 * 72, kA4H = 11.69 * 72;

TEST_F(RendererTest, PrintsAtOnceOnTheRightSheets) {
  struct Case {
    Paper paper;
    double w, h;
  } cases[] = {{"Letter", kLetterW, kLetterH}, {"A4", kA4W, kA4H}, {"letter", kA4W, kA4H}, {"", kA4W, kA4H}};
  std::vector<base::Result<std::string>> out(std::size(cases), base::Result<std::string>(""));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(cases); ++i) {
    threads.emplace_back([&, i] {
      out[i] = shared_->PDF(Background(), base::Sprintf("<h1>Document %d</h1><p>text</p>", int(i)), cases[i].paper);
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(out[i]) << out[i].error().Message();
    std::string info = PdfInfo(*out[i]);
    Size s = PageSize(info);
    EXPECT_NEAR(s.w, cases[i].w, 1.0) << cases[i].paper << "\n" << info;
    EXPECT_NEAR(s.h, cases[i].h, 1.0) << cases[i].paper;
    EXPECT_NE(info.find("Tagged:          yes"), std::string::npos) << info;
  }
  EXPECT_EQ(ExtraTabs(*shared_, baseline_), 0);
}

TEST_F(RendererTest, DocumentsOwnPageSizeWins) {
  auto pdf = shared_->PDF(Background(),
                          "<style>@page { size: 5in 7in; margin: 0.55in 0.7in; }</style><p>small</p>", "Letter");
  ASSERT_TRUE(pdf) << pdf.error().Message();
  Size s = PageSize(PdfInfo(*pdf));
  EXPECT_NEAR(s.w, 360, 1.0);
  EXPECT_NEAR(s.h, 504, 1.0);
}

TEST_F(RendererTest, FontsThatNeverLoadFailAfterTheDeadlineAndLeaveNoTab) {
  cdp::testing::LoopbackServer server;
  server.Hang("/never.woff2");
  std::string html = "<style>@font-face { font-family: Never; src: url('" + server.URL("/never.woff2") +
                     "'); } body { font-family: Never; }</style><p>waiting</p>";
  // The caller's deadline is shorter than the print's own 30 s: the
  // earlier one rules, and the test waits it out. The tab and its document
  // are ready well inside it (the suite's browser has one page process for
  // every tab, so a tab starts none), so the deadline passes while the
  // fonts are awaited.
  auto [ctx, cancel] = base::WithTimeout(Background(), 3 * base::Second);
  auto pdf = shared_->PDF(ctx, html, "A4");
  cancel();
  ASSERT_FALSE(pdf);
  EXPECT_TRUE(pdf.error().Message().starts_with("wait for fonts: ")) << pdf.error().Message();
  EXPECT_TRUE(base::Is(pdf.error(), base::DeadlineExceeded));
  EXPECT_GE(server.requests("/never.woff2"), 1);
  EXPECT_EQ(ExtraTabs(*shared_, baseline_), 0);
  // The renderer is still fine afterwards.
  EXPECT_TRUE(shared_->PDF(Background(), "<p>after</p>", "A4"));
}

TEST_F(RendererTest, ResumesAndLettersPrintAndReadBack) {
  resume::Resume en = rendertest::SampleResume("en");
  en.Contact.Location = "Austin, TX";
  resume::Resume pt = rendertest::SampleResume("pt-BR");
  struct Case {
    std::string html;
    double w, h;
    std::vector<std::string> lines;
  } cases[] = {
      // The page's own size wins over the sheet asked for.
      {HTML({}, en), kLetterW, kLetterH,
       {"Ana Souza", "Senior Backend Engineer", "Austin, TX | ana@example.com | +55 11 5555-0100", "SUMMARY",
        "Builds payment <systems> & pipelines.", "Cut settlement time by 40%", "CERTIFICATIONS"}},
      {HTML({}, pt), kA4W, kA4H,
       {"Engenheira de backend sênior", "RESUMO", "EXPERIÊNCIA", "FORMAÇÃO", "Português (nativo), Inglês (C1)"}},
      {CoverLetterHTML(en.Name, en.Contact, "Dear team,\n\nI write to apply.", {.Language = "pt-BR"}), kLetterW,
       kLetterH, {"Ana Souza", "Dear team,", "I write to apply."}},
  };
  for (const Case& c : cases) {
    auto pdf = shared_->PDF(Background(), c.html, "A4");
    ASSERT_TRUE(pdf) << pdf.error().Message();
    Size s = PageSize(PdfInfo(*pdf));
    EXPECT_NEAR(s.w, c.w, 1.0);
    EXPECT_NEAR(s.h, c.h, 1.0);
    auto text = resume::Extract("cv.pdf", *pdf);
    ASSERT_TRUE(text) << text.error().Message();
    for (const std::string& line : c.lines) {
      EXPECT_NE(("\n" + *text + "\n").find("\n" + line + "\n"), std::string::npos) << line << " in\n" << *text;
    }
    EXPECT_EQ(resume::Emails(*text), std::vector<std::string>{"ana@example.com"});
  }
}

TEST(RendererLifeTest, CloseTwiceLeavesNoProcessAndLaterPrintsFail) {
  ::setenv("KESTROVA_CHROME", testChromium(), 1);
  auto r = Renderer::New(Background());
  ASSERT_TRUE(r) << r.error().Message();
  pid_t pid = (*r)->PID();
  (*r)->Close();
  EXPECT_TRUE(GroupGone(pid));
  (*r)->Close();
  auto pdf = (*r)->PDF(Background(), "<p>x</p>", "A4");
  ASSERT_FALSE(pdf);
  EXPECT_TRUE(pdf.error().Message().starts_with("open tab: ")) << pdf.error().Message();
  EXPECT_TRUE(base::Is(pdf.error(), cdp::ErrClosed));
}

TEST(RendererLifeTest, EndOfTheStartingContextEndsTheBrowser) {
  ::setenv("KESTROVA_CHROME", testChromium(), 1);
  auto [ctx, cancel] = base::WithCancel(Background());
  auto r = Renderer::New(ctx);
  ASSERT_TRUE(r) << r.error().Message();
  pid_t pid = (*r)->PID();
  cancel();
  // The browser is ended from another thread; once its group is gone it
  // stays gone, asked again right after and once it is closed.
  for (int i = 0; i < 400 && !GroupGone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(GroupGone(pid));
  EXPECT_TRUE(GroupGone(pid));
  (*r)->Close();
  EXPECT_TRUE(GroupGone(pid));
}

TEST(RendererLifeTest, StartFailuresKeepTheirKinds) {
  {
    // A browser that starts but will not be driven: killed, and reported
    // as a connection failure.
    ::setenv("KESTROVA_CHROME", KESTROVA_TESTDATA "/one-answer-browser", 1);
    auto r = Renderer::New(Background());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message().starts_with("connect to browser: ")) << r.error().Message();
    EXPECT_TRUE(base::Is(r.error(), cdp::ErrClosed));
  }
  {
    ::setenv("KESTROVA_CHROME", "/bin/false", 1);
    auto r = Renderer::New(Background());
    ASSERT_FALSE(r);
    EXPECT_NE(base::As<chromium::StartError>(r.error()), nullptr) << r.error().Message();
  }
  {
    ::setenv("KESTROVA_CHROME", testChromium(), 1);
    auto [ctx, cancel] = base::WithCancel(Background());
    cancel();
    auto r = Renderer::New(ctx);
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), base::Canceled));
    EXPECT_EQ(base::As<chromium::StartError>(r.error()), nullptr);
  }
  ::unsetenv("KESTROVA_CHROME");
}

}  // namespace
}  // namespace kestrova::render
