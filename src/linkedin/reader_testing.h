#pragma once
// Test support for the LinkedIn readers: one headless Chromium per suite and
// a loopback fixture site that copies the structure of LinkedIn's pages; an
// assistant on that browser whose base is the fixture site.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "linkedin/assist.h"
#include "linkedin/linkedin_testing.h"
#include "platform/cdp/launcher.h"
#include "platform/testserver/server.h"

namespace kestrova::linkedin::testing {

class ReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The browsers the program starts itself (a host's) go through the
    // test wrapper.
    chrome_ = new ChromeWrapper(::testing::TempDir() + "kestrova-reader-chromium-" + std::to_string(::getpid()));
    auto srv = testserver::Server::Start();
    ASSERT_TRUE(srv) << srv.error().Message();
    site_ = srv->release();
    launcher_ = new cdp::Launcher();
    launcher_->Headless(true).Bin("/usr/bin/chromium");
    cdp::testing::UseTestFeatures(*launcher_);
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 60 * base::Second);
    auto conn = launcher_->Launch(ctx);
    cancel();
    ASSERT_TRUE(conn) << conn.error().Message();
    browser_ = new cdp::Browser(*conn);
  }
  static void TearDownTestSuite() {
    if (launcher_) {
      launcher_->Kill();
      launcher_->Cleanup();
    }
    delete browser_;
    delete launcher_;
    delete site_;
    delete chrome_;
    chrome_ = nullptr;
    browser_ = nullptr;
    launcher_ = nullptr;
    site_ = nullptr;
  }
  void SetUp() override {
    site_->Reply("GET", "/in/me/", testserver::Reply::Redirect(302, "/in/ana-user/"));
    Page("/in/ana-user/", "<main><h1>Ana User</h1></main>");
    AssistOptions o;
    o.UserDataDir = "unused";
    o.Base = site_->URL() + "/";
    o.Browser = *browser_;
    o.Poll = 100 * base::Millisecond;
    a_ = std::make_unique<Assistant>(o);
  }
  void TearDown() override {
    a_->Close();
    a_.reset();
    bound_.cancel();
  }

  // Serves html (a whole document, or a body) at path.
  static void Page(const std::string& path, const std::string& html) {
    std::string doc = html.starts_with("<!doctype") ? html
                                                    : "<!doctype html><html><head><title>LinkedIn</title></head><body>" +
                                                          html + "</body></html>";
    site_->Reply("GET", path, testserver::Reply::HTML(200, doc));
  }
  static std::string At(const std::string& path) { return site_->URL() + path; }

  inline static ChromeWrapper* chrome_ = nullptr;
  inline static testserver::Server* site_ = nullptr;
  inline static cdp::Launcher* launcher_ = nullptr;
  inline static cdp::Browser* browser_ = nullptr;
  std::unique_ptr<Assistant> a_;
  base::WithCancelResult bound_ = base::WithTimeout(base::Background(), 120 * base::Second);
  base::Context ctx_ = bound_.ctx;
};

}  // namespace kestrova::linkedin::testing
