#pragma once
// A live view over the apply browser for tests: a real Manager, the applier
// in Debian's chromium (headless, every host on loopback) and its live side,
// with loopback fixture forms.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "app/applier/applier_testing.h"
#include "app/applier/browser_applier.h"
#include "app/applier/embedded_run.h"
#include "base/files.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "livebrowser/livebrowser.h"
#include "platform/testserver/server.h"

namespace kestrova::app {

inline std::string fixtureForm(const std::string& path) {
  auto r = base::ReadFile(path);
  EXPECT_TRUE(r) << r.error().Message();
  return r ? *r : std::string();
}

class liveFixture : public ::testing::Test {
 protected:
  // The engine's three-step form at "/apply" and a one-page form with a
  // file field at "/live".
  static void SetUpTestSuite() {
    auto srv = testserver::Server::Start();
    ASSERT_TRUE(srv) << srv.error().Message();
    site_ = srv->release();
    site_->Reply("GET", "/apply", testserver::Reply::HTML(200, fixtureForm(std::string(KESTROVA_FORMS) + "/three_steps.html")));
    site_->Reply("GET", "/live", testserver::Reply::HTML(200, fixtureForm(std::string(KESTROVA_LIVE_FORMS) + "/live_form.html")));
  }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    i18n::Set("en");
    livebrowser::Options o;
    o.Emit = [this](std::string_view event, const std::string& payload) {
      std::lock_guard lock(eventsMu_);
      events_.push_back(std::string(event) + " " + payload);
    };
    m_ = std::make_unique<livebrowser::Manager>(std::move(o));
    a_ = std::make_unique<browserApplier>(dir_.Join("apply-profile"));
    a_->Headless = true;
    a_->ExtraSwitches = testBrowserSwitches(true);
    a_->Pace = kTestPace;
    a_->SettlePoll = kTestPoll;
    a_->StepPoll = kTestPoll;
    live_ = std::make_unique<embeddedRuns>(*a_, *m_, liveMu_);
    ASSERT_TRUE(base::WriteFileAtomic(resume_, "%PDF-1.4 resume"));
    ASSERT_TRUE(base::WriteFileAtomic(letter_, "%PDF-1.4 letter"));
  }
  void TearDown() override {
    live_.reset();
    a_->Close();
    (void)m_->Close();  // always succeeds
  }
  static std::string At(const std::string& path) {
    return base::Sprintf("http://jobs.test:%d%s", site_->port(), path);
  }
  static jobs::Job Job(const std::string& id, const std::string& path = "/apply") {
    jobs::Job j;
    j.ID = id;
    j.Company = "Fixture";
    j.Title = "Support Engineer";
    j.ApplyURL = At(path);
    return j;
  }
  pipeline::ApplicantFiles Files() const {
    pipeline::ApplicantFiles f;
    f.Profile.Basics.Name = "Maria da Silva";
    f.Profile.Basics.Email = "maria@example.com";
    f.Profile.Basics.Phone = "+55 11 91234-5678";
    f.ResumePath = resume_;
    f.CoverLetterPath = letter_;
    f.Answer = [](const base::Context&, tasks::AnswerQuestionRequest) -> base::Result<tasks::AnswerQuestionResponse> {
      return tasks::AnswerQuestionResponse{.Answer = "Because I like helping people solve problems."};
    };
    return f;
  }
  // Tab mode with these jobs' tabs open.
  void tabs(const std::vector<std::string>& ids) {
    ASSERT_TRUE(m_->Connect(1280, 800, 1));
    for (const std::string& id : ids) ASSERT_TRUE(m_->AddTab(id, {.Title = "Support Engineer"}));
    a_->setLive(true, 1280, 800, 1, true);
  }
  // A shown dry run of the job that ends with its page kept.
  void shownRun(const std::string& id, const std::string& path) {
    pipeline::ApplyAttempt got = a_->Apply(base::Background(), Job(id, path), Files(), "dry_run");
    ASSERT_FALSE(got.err.has_value()) << got.err->Message();
    ASSERT_TRUE(live_->keptLiveFor(id)) << "the page is kept";
  }
  bool pageOpen(const std::string& address) {
    auto targets = a_->current().Targets(base::Background());
    if (!targets) return false;
    for (const cdp::TargetInfo& t : *targets) {
      if (t.URL == address) return true;
    }
    return false;
  }
  // A closed page leaves the browser's list a moment after the close.
  bool pageGone(const std::string& address) {
    for (int i = 0; i < 50; ++i) {
      if (!pageOpen(address)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The field of the tab with this label.
  std::optional<livebrowser::Field> field(const std::string& id, const std::string& label) {
    for (const livebrowser::Field& f : m_->Fields(id)) {
      if (f.Label == label) return f;
    }
    return std::nullopt;
  }
  bool emitted(const std::string& text) {
    std::lock_guard lock(eventsMu_);
    for (const std::string& e : events_) {
      if (e.find(text) != std::string::npos) return true;
    }
    return false;
  }

  inline static testserver::Server* site_ = nullptr;
  base::TempDir dir_ = std::move(*base::TempDir::Make("live-view"));
  std::string resume_ = dir_.Join("resume-maria.pdf");
  std::string letter_ = dir_.Join("letter-maria.pdf");
  std::mutex eventsMu_;
  std::vector<std::string> events_;
  std::mutex liveMu_;
  std::unique_ptr<livebrowser::Manager> m_;
  std::unique_ptr<browserApplier> a_;
  std::unique_ptr<embeddedRuns> live_;
};

}  // namespace kestrova::app
