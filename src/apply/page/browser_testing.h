#pragma once
// Test support: a real headless Chromium per test suite (with the test
// browsers' features and password store, network_testing.h), fresh tabs with the engine's own
// tab opening, and every browser call of a test bounded so a browser that
// stops answering fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "apply/page/tab.h"
#include "platform/cdp/launcher.h"
#include "platform/cdp/network_testing.h"

namespace kestrova::apply::testing {

class BrowserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Launch({}); }
  // Starts the suite's browser with extra switches (name, value).
  static void Launch(const std::vector<std::pair<std::string, std::string>>& switches) {
    launcher_ = new cdp::Launcher();
    launcher_->Headless(true).Bin("/usr/bin/chromium");
    for (const auto& [name, value] : switches) launcher_->Set(name, value);
    cdp::testing::UseTestFeatures(*launcher_);
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 60 * base::Second);
    auto conn = launcher_->Launch(ctx);
    cancel();
    ASSERT_TRUE(conn) << conn.error().Message();
    browser_ = new cdp::Browser(*conn);
  }
  static void TearDownTestSuite() {
    launcher_->Kill();
    launcher_->Cleanup();
    delete browser_;
    delete launcher_;
    browser_ = nullptr;
    launcher_ = nullptr;
  }
  // A new tab, closed when the test ends.
  cdp::Page Tab() {
    auto tab = newTab(ctx_, *browser_, false);
    EXPECT_TRUE(tab) << tab.error().Message();
    if (!tab) return {};
    tabs_.push_back(*tab);
    return *tab;
  }
  // A new tab showing `html`.
  cdp::Page Page(const std::string& html) {
    cdp::Page p = Tab();
    EXPECT_TRUE(p.SetDocumentContent(ctx_, html));
    return p;
  }
  // A handle (remote object id) on the element `expression` gives; empty
  // when the page cannot give one.
  std::string Handle(const cdp::Page& page, const std::string& expression) {
    cdp::EvalOptions byRef;
    byRef.ReturnByValue = false;
    auto obj = page.EvaluateObject(ctx_, expression, byRef);
    EXPECT_TRUE(obj) << obj.error().Message();
    if (!obj) return "";
    EXPECT_FALSE(obj->ObjectID.empty()) << expression;
    return obj->ObjectID;
  }
  void TearDown() override {
    for (const cdp::Page& t : tabs_) closeTab(*browser_, t);
    bound_.cancel();
  }
  // A bound of its own for what follows. A test of many cases, each a whole
  // run or two, renews it at each case: on two busy cores the cases'
  // sum took most of one bound, while a browser that stops answering still
  // fails the case it stopped in.
  void RenewBound() {
    bound_.cancel();
    bound_ = base::WithTimeout(base::Background(), kBound);
    ctx_ = bound_.ctx;
  }

  inline static cdp::Launcher* launcher_ = nullptr;
  inline static cdp::Browser* browser_ = nullptr;
  static constexpr base::Duration kBound = 120 * base::Second;
  base::WithCancelResult bound_ = base::WithTimeout(base::Background(), kBound);
  base::Context ctx_ = bound_.ctx;
  std::vector<cdp::Page> tabs_;
};

}  // namespace kestrova::apply::testing
