#pragma once
// Test support: one tab for a whole browser test suite. A new tab costs the
// browser a renderer process, most of what a short page test spends on a
// small machine; the suites whose tests only read and fill the page they
// are shown take their pages one after another in the same tab instead.
// Each page is a fresh document of its own (a page given as markup comes
// after a blank page), so nothing of an earlier page or its scripts is left.
#include <optional>
#include <string>

#include "apply/page/browser_testing.h"
#include "apply/page/site_testing.h"

namespace kestrova::apply::testing {

// A fixture made from BrowserTest whose Page and Served pages share one tab.
// Tab() still gives a tab of the test's own (for a guard, or for two pages
// open at once).
template <class Base>
class OneTab : public Base {
 protected:
  static void TearDownTestSuite() {
    if (tab_) closeTab(*Base::browser_, *tab_);
    tab_.reset();
    Base::TearDownTestSuite();
  }

  // The suite's tab, made on first use.
  cdp::Page Shared() {
    if (!tab_) {
      base::Result<cdp::Page> t = newTab(this->ctx_, *Base::browser_, false);
      EXPECT_TRUE(t) << t.error().Message();
      if (!t) return {};
      tab_ = *t;
    }
    return *tab_;
  }
  // The suite's tab on a blank page.
  cdp::Page Blank() {
    cdp::Page p = Shared();
    EXPECT_TRUE(p.Navigate(this->ctx_, "about:blank"));
    return p;
  }
  // The suite's tab showing `html`.
  cdp::Page Page(const std::string& html) {
    cdp::Page p = Blank();
    EXPECT_TRUE(p.SetDocumentContent(this->ctx_, html));
    return p;
  }

  inline static std::optional<cdp::Page> tab_;
};

// SiteTest's fixture pages, served in the suite's one tab.
class OneTabSite : public OneTab<SiteTest> {
 protected:
  // Serves `html` at `path` and opens it in the suite's tab under `host`.
  cdp::Page Served(const std::string& path, const std::string& html, const std::string& host = "site.test") {
    site_->Reply("GET", path, testserver::Reply::HTML(200, html));
    cdp::Page p = Shared();
    EXPECT_TRUE(p.Navigate(ctx_, At(host, path)));
    return p;
  }
};

}  // namespace kestrova::apply::testing
