#pragma once
// Test support for the page primitives and field discovery: the shared
// headless Chromium of BrowserTest, launched with every host name mapped to
// loopback so fixture pages can come from several "sites" of one loopback
// server (a cross-origin frame is a page of another name).
#include <memory>
#include <string>

#include "apply/page/browser_testing.h"
#include "base/format.h"
#include "platform/testserver/server.h"

namespace kestrova::apply::testing {

class SiteTest : public BrowserTest {
 protected:
  static void SetUpTestSuite() {
    auto srv = testserver::Server::Start();
    ASSERT_TRUE(srv) << srv.error().Message();
    site_ = srv->release();
    Launch({{"host-resolver-rules", "MAP * 127.0.0.1"}});
  }
  static void TearDownTestSuite() {
    BrowserTest::TearDownTestSuite();
    delete site_;
    site_ = nullptr;
  }

  // The address of `path` on the fixture server under the name `host`.
  static std::string At(const std::string& host, const std::string& path) {
    return base::Sprintf("http://%s:%d%s", host, site_->port(), path);
  }
  // Serves `html` at `path` and opens it in a new tab under `host`.
  cdp::Page Served(const std::string& path, const std::string& html, const std::string& host = "site.test") {
    site_->Reply("GET", path, testserver::Reply::HTML(200, html));
    cdp::Page p = Tab();
    EXPECT_TRUE(p.Navigate(ctx_, At(host, path)));
    return p;
  }

  inline static testserver::Server* site_ = nullptr;
};

}  // namespace kestrova::apply::testing
