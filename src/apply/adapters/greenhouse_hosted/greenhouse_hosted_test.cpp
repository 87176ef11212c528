/*
 * Runs greenhouseHosted in a real tab against a fixture server that plays both the employer's
 * careers site and Greenhouse's board host. SetUp loads the recipe and puts the server's address
 * into run_ under greenhouseBoardsKey, so the application addresses that are built lead back to
 * the fixture. The tests then open an employer page, call greenhouseHosted, and judge it by the
 * returned status, the tab's address afterwards and the time taken. Timing counts as behaviour
 * here: some pages must be waited out, others must be left at once.
 */
#include "apply/adapters/greenhouse_hosted/greenhouse_hosted.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apply/page/element.h"
#include "apply/page/errors.h"
#include "apply/page/site_testing.h"
#include "apply/run/greenhouse.h"
#include "base/format.h"

namespace kestrova::apply {
namespace {

// The Greenhouse recipe's navigation: its frame selector and form root.
constexpr const char* kRecipe = R"({
  "schema": 1, "id": "firstparty.greenhouse", "version": "1.0.0", "variant": "default", "source": "greenhouse",
  "match": {"hosts": ["greenhouse.io"], "queryParams": ["gh_jid"]},
  "navigation": {"iframe": "iframe#grnhse_iframe"},
  "form": {"roots": ["form#application_form"]},
  "submit": {"buttons": ["#submit_app"], "success": ["#application_confirmation"]}
})";

constexpr const char* kApplication = R"(<!doctype html><form id="application_form" method="post" action="/apply">
  <label>First name <input name="first_name"></label><button id="submit_app">Submit</button></form>)";

// Builds a job with just the two fields these tests vary. An id such as "greenhouse:acme:4012345"
// names the board acme; a "lever:" id names no Greenhouse board.
jobs::Job jobWithID(const std::string& id) {
  jobs::Job j;
  j.Source = "greenhouse";
  j.ID = id;
  return j;
}

// Employer pages on "careers.acme.test" and Greenhouse's pages on
// "boards.greenhouse.io", both served by the fixture server: the embedded
// application (a posting numbered 777 is gone: its application sends the
// browser to the board's error page) and the job board embed.
class GreenhouseHosted : public testing::SiteTest {
 protected:
  static void SetUpTestSuite() {
    SiteTest::SetUpTestSuite();
    site_->Handle("GET", "/embed/job_app", [](const testserver::Request& r) {
      if (r.query.find("token=777") != std::string::npos) {
        return testserver::Reply::Redirect(302, "/embed/job_board?for=acme&error=true");
      }
      return testserver::Reply::HTML(200, kApplication);
    });
    site_->Reply("GET", "/embed/job_board", testserver::Reply::HTML(200, "<p>Current openings</p>"));
  }
  void SetUp() override {
    auto r = recipes::LoadRecipe(kRecipe);
    ASSERT_TRUE(r) << r.error().Message();
    recipe_ = *r;
    boards_ = base::Sprintf("http://boards.greenhouse.io:%d", site_->port());
    // The tests pass run_ to greenhouseHosted, while plain ctx_ serves for the fixture's own
    // navigation and for reading the tab's address.
    run_ = base::WithValue(ctx_, greenhouseBoardsKey, boards_);
  }
  // The employer's careers page `html` at `path` (with its query), open in a
  // new tab.
  cdp::Page Employer(const std::string& path, const std::string& html) {
    // The route is registered without the query, the navigation below keeps it. A path with no "?"
    // makes find return npos, and substr then takes the whole path.
    site_->Reply("GET", path.substr(0, path.find('?')), testserver::Reply::HTML(200, html));
    cdp::Page p = Tab();
    EXPECT_TRUE(p.Navigate(ctx_, At("careers.acme.test", path)));
    return p;
  }
  // The exact address an opened application must have: a board and a number, without other
  // parameters of the employer's page.
  std::string Application(const std::string& board, const std::string& number) {
    return boards_ + "/embed/job_app?for=" + board + "&token=" + number;
  }
  // Adds one for each logged request whose method is POST; the tests expect zero, because opening
  // an application must not send one.
  static int Posts() {
    int n = 0;
    for (const testserver::Request& r : site_->Log()) n += r.method == "POST";
    return n;
  }

  std::shared_ptr<const recipes::Recipe> recipe_;
  std::string boards_;
  base::Context run_;
  // A loaded page without an embed is left sooner than in a run; the wait
  // for the embed is a run's, except where a test waits it out.
  greenhouseHostedWaits waits_{.Named = 1 * base::Second};
};

TEST_F(GreenhouseHosted, ABoardTheJobNamesOpensAfterAShortWait) {
  cdp::Page p = Employer("/careers/plain?gh_jid=4012345", "<h1>Open roles</h1><p>Loading…</p>");
  // Taken after the employer's page has opened, so the measured time is that of greenhouseHosted
  // alone.
  const base::Time start = base::Now();
  base::Status st = greenhouseHosted(run_, p, *recipe_, false, jobWithID("greenhouse:acme:4012345"), waits_);
  ASSERT_TRUE(st) << st.error().Message();
  const base::Duration took = base::Now().Sub(start);
  EXPECT_EQ(tabAddress(ctx_, p), Application("acme", "4012345"));
  // The two bounds show which wait ran: at least the named wait of 1 s set in waits_, yet under
  // the 10 s default for the embed.
  EXPECT_GE(took, waits_.Named);
  EXPECT_LT(took, 8 * base::Second) << "a loaded page without an embed is not waited for 10 s";
  EXPECT_EQ(Posts(), 0);
}

// The link to elsewhere.example has the same path shape as the Greenhouse link and must not count
// as a board address. The extra utm parameter shows that gh_jid is found among others and that the
// rest is not carried into the application's address.
TEST_F(GreenhouseHosted, AFrameShowingTheBoardIsNoApplication) {
  // The board comes from the page's Greenhouse addresses (the job's own id
  // names none); the frame lists the board's jobs, so it is passed over.
  cdp::Page p = Employer("/careers/board?gh_jid=4012345&utm=x", base::Sprintf(R"(<h1>Careers</h1>
    <div id="grnhse_app"><iframe id="grnhse_iframe" src="%s/embed/job_board?for=acme"></iframe></div>
    <a href="https://boards.greenhouse.io/acme/jobs/4012345">This job</a>
    <a href="https://elsewhere.example/acme/jobs/4012345">Mirror</a>)", boards_));
  // Waited out: the page and its frame are there once it has loaded.
  waits_.Embed = 1500 * base::Millisecond;
  const base::Time start = base::Now();
  base::Status st = greenhouseHosted(run_, p, *recipe_, false, jobWithID("lever:acme:4012345"), waits_);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_GE(base::Now().Sub(start), waits_.Embed) << "the embed may still show the application";
  EXPECT_EQ(tabAddress(ctx_, p), Application("acme", "4012345"));
}

// The script address names acme and the link names other, both for the same page. The empty job
// has no id to settle it, so the tab must stay where it is and the status must still be a success.
TEST_F(GreenhouseHosted, TwoBoardsClaimingTheJobOpenNothing) {
  const std::string page = At("careers.acme.test", "/careers/two?gh_jid=4012345");
  cdp::Page p = Employer("/careers/two?gh_jid=4012345", R"(<h1>Careers</h1>
    <script src="https://boards.greenhouse.io/embed/job_board/js?for=acme"></script>
    <a href="https://boards.greenhouse.io/other/jobs/4012345">Apply</a>)");
  waits_.Embed = 1500 * base::Millisecond;  // waited out: both boards stay possible
  base::Status st = greenhouseHosted(run_, p, *recipe_, false, jobs::Job{}, waits_);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(tabAddress(ctx_, p), page);
}

// The job's id names a board in each case, so what keeps the tab in place is the page or the
// number itself. The run is strict on purpose: opening the plain http fixture address would be
// refused with an error, so a successful status shows that no opening was tried.
TEST_F(GreenhouseHosted, NothingToDo) {
  struct c {
    const char* why;
    std::string path;
    std::string html;
  } cases[] = {
      {"the form is on the page", "/careers/form?gh_jid=4012345", kApplication},
      {"the frame holds the application", "/careers/frame?gh_jid=4012345",
       base::Sprintf(R"(<iframe id="grnhse_iframe" src="%s/embed/job_app?for=acme&token=4012345"></iframe>)", boards_)},
      {"a number with letters", "/careers/letters?gh_jid=40123a5", "<h1>Careers</h1>"},
      {"a number of 21 digits", "/careers/long?gh_jid=123456789012345678901", "<h1>Careers</h1>"},
      {"no number", "/careers/none", "<h1>Careers</h1>"},
  };
  for (const c& x : cases) {
    SCOPED_TRACE(x.why);
    cdp::Page p = Employer(x.path, x.html);
    const base::Time start = base::Now();
    base::Status st = greenhouseHosted(run_, p, *recipe_, true, jobWithID("greenhouse:acme:4012345"), waits_);
    ASSERT_TRUE(st) << st.error().Message();
    // Two seconds is far below the 10 s default for the embed, which waits_ leaves unchanged here.
    EXPECT_LT(base::Now().Sub(start), 2 * base::Second) << "nothing to wait for";
    EXPECT_EQ(tabAddress(ctx_, p), At("careers.acme.test", x.path));
  }

  // A recipe without a frame selector has no embedded application to find.
  auto plain = recipes::LoadRecipe(R"({
    "schema": 1, "id": "firstparty.greenhouse", "version": "1.0.0", "variant": "default", "source": "greenhouse",
    "match": {"hosts": ["greenhouse.io"]}, "form": {"roots": ["form#application_form"]},
    "submit": {"buttons": ["#submit_app"], "success": ["#application_confirmation"]}})");
  ASSERT_TRUE(plain) << plain.error().Message();
  cdp::Page p = Employer("/careers/plain2?gh_jid=4012345", "<h1>Careers</h1>");
  // The first dereference opens the load result, the second the shared recipe. The default waits
  // apply in this call.
  ASSERT_TRUE(greenhouseHosted(run_, p, **plain, false, jobWithID("greenhouse:acme:4012345")));
  EXPECT_EQ(tabAddress(ctx_, p), At("careers.acme.test", "/careers/plain2?gh_jid=4012345"));
  EXPECT_EQ(Posts(), 0);
}

// The first half starts on the board's error page, where the closed posting is recognised without
// a gh_jid. In the second half posting 777 looks open until its application is requested and the
// server redirects to that same error page, so the check must also run after the navigation.
TEST_F(GreenhouseHosted, TheGonePageBeforeAndAfterOpening) {
  cdp::Page gone = Tab();
  ASSERT_TRUE(gone.Navigate(ctx_, boards_ + "/embed/job_board?for=acme&error=true"));
  base::Status st = greenhouseHosted(run_, gone, *recipe_, false, jobWithID("greenhouse:acme:4012345"), waits_);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrPostingGone)) << st.error().Message();
  EXPECT_EQ(st.error().Message(), "apply: application form not found: the posting is closed or gone");

  cdp::Page p = Employer("/careers/closed?gh_jid=777", "<h1>Careers</h1>");
  st = greenhouseHosted(run_, p, *recipe_, false, jobWithID("greenhouse:acme:777"), waits_);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrPostingGone)) << st.error().Message();
  // A gone posting still matches the wider ErrFormNotFound, so callers that test for the wider
  // error keep working.
  EXPECT_TRUE(base::Is(st.error(), ErrFormNotFound));
}

// Both addresses used here have the host boards.greenhouse.io and an explicit port; they differ in
// the scheme. Plain http is refused before any navigation, https gets through to the browser.
TEST_F(GreenhouseHosted, AStrictRunOpensOnlyWhatTheRecipeAuthorizes) {
  cdp::Page p = Employer("/careers/strict?gh_jid=4012345", "<h1>Careers</h1>");
  base::Status st = greenhouseHosted(run_, p, *recipe_, true, jobWithID("greenhouse:acme:4012345"), waits_);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrRecipeNotAuthorized));
  // The destination is reported without its query, so the board and the posting number do not
  // appear in the message.
  EXPECT_EQ(st.error().Message(),
            "apply: recipe not authorized: navigation destination " + boards_ + "/embed/job_app");
  EXPECT_EQ(tabAddress(ctx_, p), At("careers.acme.test", "/careers/strict?gh_jid=4012345"));

  // An https application on the recipe's hosts is opened; here nothing
  // listens there, so the browser's own error comes back.
  base::Context secure = base::WithValue(ctx_, greenhouseBoardsKey, std::string("https://boards.greenhouse.io:1"));
  st = greenhouseHosted(secure, p, *recipe_, true, jobWithID("greenhouse:acme:4012345"), waits_);
  ASSERT_FALSE(st);
  EXPECT_FALSE(base::Is(st.error(), ErrRecipeNotAuthorized)) << st.error().Message();
}

// The grnhse_app element promises an embed that never comes. The context ends after 1 s, ahead of
// the default waits of 3 s and 10 s, and its own error must come back instead of an opened
// application.
TEST_F(GreenhouseHosted, AnEndedRunStopsTheWait) {
  cdp::Page p = Employer("/careers/slow?gh_jid=4012345", R"(<div id="grnhse_app"></div>)");
  auto [c, cancel] = base::WithTimeout(run_, 1 * base::Second);
  const base::Time start = base::Now();
  base::Status st = greenhouseHosted(c, p, *recipe_, false, jobWithID("greenhouse:acme:4012345"));
  cancel();
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::DeadlineExceeded)) << st.error().Message();
  EXPECT_LT(base::Now().Sub(start), 5 * base::Second);
}

}  // namespace
}  // namespace kestrova::apply
