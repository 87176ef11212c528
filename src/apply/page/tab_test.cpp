// Opening and closing the engine's tabs in a real headless Chromium.
#include "apply/page/tab.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "apply/page/site_testing.h"

namespace kestrova::apply {
namespace {

class TabTest : public testing::SiteTest {
 protected:
  // Whether the browser still lists the target 2 s after the close
  // returned: a close under way is given that long to end.
  bool stays(const std::string& id) {
    const base::Time until = base::Now().Add(2 * base::Second);
    for (;;) {
      auto targets = browser_->Targets(ctx_);
      EXPECT_TRUE(targets) << targets.error().Message();
      if (!targets) return false;
      if (std::none_of(targets->begin(), targets->end(), [&](const cdp::TargetInfo& t) { return t.TargetID == id; })) {
        return false;
      }
      if (base::Now().After(until)) return true;
      (void)base::SleepFor(ctx_, 50 * base::Millisecond);
    }
  }
};

// A run's limit can end a navigation part-way, and its tab is closed at
// once. The browser may drop a close that comes while the navigation is
// still under way, and the navigation then commits in a tab nobody knows
// of: the close is made good until the tab is gone. Each round cuts the
// navigation at another point of its way.
TEST_F(TabTest, ATabClosedWhileItsNavigationIsUnderWayIsGone) {
  site_->Reply("GET", "/form", testserver::Reply::HTML(200, "<form><input name=a></form>"));
  for (int round = 0; round < 16; round++) {
    SCOPED_TRACE(round);
    auto tab = newTab(ctx_, *browser_, false);
    ASSERT_TRUE(tab) << tab.error().Message();
    auto [cut, cancel] = base::WithTimeout(ctx_, base::Duration(round * 3 * base::Millisecond));
    (void)tab->Navigate(cut, At("site.test", "/form"));
    cancel();
    closeTab(*browser_, *tab);
    EXPECT_FALSE(stays(tab->TargetID()));
  }
}

}  // namespace
}  // namespace kestrova::apply
