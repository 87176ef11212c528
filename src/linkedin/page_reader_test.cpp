// The background reader against fixture pages in real headless Chromium.
#include "linkedin/page_reader.h"

#include "base/format.h"
#include "linkedin/reader_testing.h"

namespace kestrova::linkedin {
namespace {

class PageReaderTest : public testing::ReaderTest {
 protected:
  Reader reader() {
    ReaderOptions o;
    o.UserDataDir = "unused";
    o.Base = site_->URL();
    o.Browser = *browser_;
    return Reader(o);
  }
};

TEST_F(PageReaderTest, DashboardThenProfileForConnections) {
  Page("/dashboard/",
       "<main><div data-view-name=\"overview-card-profile-views\"><p>31</p><p>Profile viewers</p></div>"
       "<p>Search appearances</p><p>1\u00a0204</p><p>Post impressions: 540</p></main>");
  Page("/in/ana-user/",
       "<main><section class=\"pv-top-card\"><h1>Ana User</h1><p>Backend engineer</p>"
       "<p>500+ connections</p><p>1,234 followers</p></section></main>");
  Reader r = reader();
  StatsResult res;
  auto st = r.Stats(ctx_, res);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(res.Report.Stats.ProfileViews, 31);
  EXPECT_EQ(res.Report.Stats.SearchAppearances, 1204);
  EXPECT_EQ(res.Report.Stats.PostImpressions, 540);
  EXPECT_EQ(res.Report.Stats.Connections, 500);
  EXPECT_EQ(res.Report.Stats.Followers, 1234);
  ASSERT_TRUE(res.Report.Missing.has_value());
  EXPECT_TRUE(res.Report.Missing->empty());
  EXPECT_FALSE(res.Diag.has_value());
  EXPECT_GE(site_->Count("GET", "/in/me/"), 1);
}

TEST_F(PageReaderTest, ARedirectedDashboardStillGivesItsNumbers) {
  site_->Reply("GET", "/dashboard/", testserver::Reply::Redirect(302, "/feed/"));
  Page("/feed/", "<main><p>12 followers</p></main>");
  Page("/in/ana-user/", "<main><section class=\"pv-top-card\"><h1>Ana</h1></section></main>");
  Reader r = reader();
  StatsResult res;
  auto st = r.Stats(ctx_, res);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(res.Report.Stats.Followers, 12);
  ASSERT_TRUE(res.Diag.has_value());
  EXPECT_EQ(res.Diag->Problem, "redirected");
  EXPECT_EQ(res.Diag->What, "stats");
  EXPECT_EQ(res.Diag->Found, (std::vector<std::string>{"followers"}));
  ASSERT_TRUE(res.Diag->Missing.has_value());
  EXPECT_EQ(res.Diag->Missing->size(), 4u);
}

TEST_F(PageReaderTest, NoNumbersIsAnErrorWithADiagnostic) {
  Page("/dashboard/", "<main><p>Nothing here yet</p></main>");
  Page("/in/ana-user/", "<main><section class=\"pv-top-card\"><h1>Ana</h1></section></main>");
  Reader r = reader();
  StatsResult res;
  auto st = r.Stats(ctx_, res);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "couldn't find any of your numbers on LinkedIn's analytics page");
  ASSERT_TRUE(res.Diag.has_value());
  EXPECT_EQ(res.Diag->Problem, "no_numbers");
  ASSERT_TRUE(res.Report.Missing.has_value());
  EXPECT_EQ(res.Report.Missing->size(), 5u);
}

TEST_F(PageReaderTest, BlocksAndOtherSites) {
  Page("/dashboard/", "<main><iframe title=\"Captcha challenge\" src=\"about:blank\" width=300 height=200></iframe></main>");
  Reader r = reader();
  StatsResult res;
  auto st = r.Stats(ctx_, res);
  ASSERT_FALSE(st);
  const NeedsYouError* n = base::As<NeedsYouError>(st.error());
  ASSERT_NE(n, nullptr) << st.error().Message();
  EXPECT_EQ(n->Kind, "captcha");

  site_->Reply("GET", "/dashboard/",
               testserver::Reply::Redirect(302, base::Sprintf("http://localhost:%d/elsewhere/12345/", site_->port())));
  Page("/elsewhere/12345/", "<main><p>Other</p></main>");
  st = r.Stats(ctx_, res);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "LinkedIn sent the browser to another site (/elsewhere/99999/)");
}

TEST_F(PageReaderTest, Connections) {
  Page("/mynetwork/invite-connect/connections/",
       "<main><ul><li class=\"mn-connection-card\"><a href=\"/in/ana/\">Ana</a></li>"
       "<li class=\"mn-connection-card\"><a href=\"/in/Ana/\">Ana</a></li>"
       "<li class=\"mn-connection-card\"><a href=\"/in/bruno/\">Bruno</a></li></ul></main>");
  Reader r = reader();
  NetworkPage page;
  auto st = r.Connections(ctx_, page);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(page.Kind, "connections");
  EXPECT_EQ(page.Profiles, (std::vector<std::string>{"ana", "bruno"}));
}

TEST(ScrubLines, FirstThreeHundredScrubbed) {
  std::vector<std::string> lines(305, "Ana Souza");
  lines[0] = "Profile views";
  auto got = scrubLines(lines);
  ASSERT_EQ(got.size(), 300u);
  EXPECT_EQ(got[0], "profile views");
  EXPECT_EQ(got[1].find("Ana"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::linkedin
