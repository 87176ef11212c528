// The window's readers against fixture pages in real headless Chromium.
#include <thread>

#include "linkedin/import.h"
#include "linkedin/reader_errors.h"
#include "linkedin/reader_testing.h"
#include "linkedin/readers.h"

namespace kestrova::linkedin {
namespace {

using testing::ReaderTest;

// Runs the window's readers against fixture pages and checks both the values read and the kinds of
// error returned. A typical test registers a page under a path, opens it through the assistant and
// then reads it, in that order, because the readers take whatever page the window shows.
// Registering the same path again replaces the fixture for the next navigation. The profile tests
// at the end open pages of their own in browser_ and call readMain directly, and the address test
// needs no browser at all.
class WindowTest : public ReaderTest {};

TEST_F(WindowTest, OpensNamedPagesAndReadsTheDashboard) {
  // The figures stand in different places on purpose: after the label for viewers, before it for
  // impressions, behind a colon for appearances, and in front of the word for connections.
  Page("/dashboard/",
       "<main><section data-view-name=\"overview-card-views\"><p>Profile viewers</p><p>1,2 mil</p>"
       "<p>▲ 12%</p></section><section><p>540</p><p>Post impressions</p><p>Search appearances: 17</p>"
       "</section><p>812 connections</p></main>");
  ASSERT_TRUE(a_->OpenPage(ctx_, "analytics").has_value());
  auto stats = a_->ReadStats(ctx_);
  ASSERT_TRUE(stats) << stats.error().Message();
  // "1,2 mil" has a decimal comma and a word for thousand, so it reads as 1.2 × 1000 = 1200. The
  // 12% change beside it must not be taken for the count.
  EXPECT_EQ(stats->ProfileViews, 1200);
  EXPECT_EQ(stats->PostImpressions, 540);
  EXPECT_EQ(stats->SearchAppearances, 17);
  EXPECT_EQ(stats->Connections, 812);
  // The page shows no follower figure, and a missing figure stays unset instead of becoming 0.
  EXPECT_EQ(stats->Followers, std::nullopt);
  EXPECT_EQ(a_->WindowPage(ctx_), "other");

  // A name in other letter case is no page: nothing is opened.
  site_->ClearLog();
  auto unknown = a_->OpenPage(ctx_, "Home");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().Message(), "unknown page \"Home\"");
  // "home" leads to /feed/, and the log was cleared just before, so a count of 0 shows the name
  // was refused without a navigation.
  EXPECT_EQ(site_->Count("GET", "/feed/"), 0);
}

TEST_F(WindowTest, BlocksAreBlockedErrors) {
  Page("/captcha/", "<main><p>Hello</p><iframe src=\"/x?captcha=1\" width=300 height=200></iframe></main>");
  auto captcha = a_->goTo(ctx_, "/captcha/");
  ASSERT_FALSE(captcha.has_value());
  const BlockedError* b = base::As<BlockedError>(captcha.error());
  ASSERT_NE(b, nullptr) << captcha.error().Message();
  EXPECT_EQ(b->Kind, "captcha");
  // The detail says what gave the block away, here the frame, while the signed-out case below
  // carries the page's address instead.
  EXPECT_EQ(b->Detail, "iframe");

  Page("/login", "<main><form><input name=session_key></form></main>");
  auto out = a_->goTo(ctx_, "/login");
  ASSERT_FALSE(out.has_value());
  b = base::As<BlockedError>(out.error());
  ASSERT_NE(b, nullptr) << out.error().Message();
  EXPECT_EQ(b->Kind, "signed_out");
  EXPECT_EQ(b->Detail, At("/login"));
  // The message names the kind only; the address stays in Detail for callers that ask for the
  // typed error.
  EXPECT_EQ(out.error().Message(), "LinkedIn showed a warning (signed_out)");

  // A limit text in LinkedIn's message overlay is no block.
  Page("/overlay/", "<main><p>Hi</p></main><div id=\"msg-overlay\"><p>Weekly invitation limit</p></div>");
  EXPECT_TRUE(a_->goTo(ctx_, "/overlay/").has_value());
}

// A page whose load never ends (an image that is never answered) holds the
// navigation until its own 30 s limit; the caller's cancel ends it first.
TEST_F(WindowTest, ACancelledOpenStopsItsNavigation) {
  testserver::Reply stall;
  stall.fault = testserver::Fault::kStall;
  site_->Reply("GET", "/stall.png", stall);
  Page("/never-loaded/", "<main><p>Hi</p><img src=\"/stall.png\"></main>");
  base::WithCancelResult read = base::WithCancel(ctx_);
  // goTo blocks this thread, so the cancel has to come from a second one. Its 500 ms leave the
  // navigation time to start and get stuck on the image.
  std::thread user([&] {
    (void)base::SleepFor(ctx_, 500 * base::Millisecond);
    read.cancel();
  });
  auto got = a_->goTo(read.ctx, "/never-loaded/");
  // Join before the assertions: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the whole process.
  user.join();
  ASSERT_FALSE(got.has_value()) << "a cancelled open is no success";
  // The error may be wrapped on its way up, but the cancel must stay recognisable as its cause.
  EXPECT_TRUE(base::Is(got.error(), base::Canceled)) << got.error().Message();
}

TEST_F(WindowTest, AReadWhileAStepRunsFailsAtOnce) {
  std::unique_lock lk(a_->stepLock());
  auto r = a_->ReadStats(ctx_);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrStepBusy));
}

TEST_F(WindowTest, NoWindowIsNotOpen) {
  // No page was opened in this test and no step holds the lock, so the read gets as far as the
  // window check and fails there.
  auto r = a_->ReadJobSearch(ctx_);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrWindowNotOpen));
  // The same state is no error for WindowPage, which answers with an empty string.
  EXPECT_EQ(a_->WindowPage(ctx_), "");
}

TEST(PageKind, Addresses) {
  // parseLinkedIn stands in for the assistant's own site check, so real addresses can be judged
  // without a window.
  auto site = [](std::string_view a) { return parseLinkedIn(a); };
  EXPECT_EQ(PageKind(site, "https://www.linkedin.com/jobs/search-results/?keywords=go"), "search");
  // Collections count as a search as well, because their path begins with one of the search
  // prefixes.
  EXPECT_EQ(PageKind(site, "https://www.linkedin.com/jobs/collections/recommended/"), "search");
  EXPECT_EQ(PageKind(site, "https://www.linkedin.com/jobs/view/4012/"), "job");
  EXPECT_EQ(PageKind(site, "https://www.linkedin.com/jobs/view/backend/"), "other");
  // The path alone would be a job, but the host is checked first and is not LinkedIn's.
  EXPECT_EQ(PageKind(site, "https://jobs.example.com/jobs/view/4012/"), "other");
}

TEST_F(WindowTest, CompanySearchAndPage) {
  // Three companies are listed and two are expected: the /company/setup/ link must not come back
  // as a hit.
  Page("/search/results/companies/",
       "<main><ul>"
       "<li><a href=\"/company/acme/\"><span aria-hidden=\"true\">Acme, Inc.</span></a>"
       "<p>Acme, Inc. company page</p><p>Software · Lisbon</p><p>10K followers</p><p>more</p></li>"
       "<li><a href=\"/company/acme-labs/\">Acme Labs</a><p>Research</p></li>"
       "<li><a href=\"/company/setup/\">Setup</a></li>"
       "</ul></main>");
  ASSERT_TRUE(a_->OpenCompanySearch(ctx_, "  Acme Corp ").has_value());
  auto hits = a_->ReadCompanyResults(ctx_);
  ASSERT_TRUE(hits) << hits.error().Message();
  ASSERT_EQ(hits->size(), 2u);
  EXPECT_EQ((*hits)[0].Slug, "acme");
  EXPECT_EQ((*hits)[0].Name, "Acme, Inc.");
  // The detail joins the card's lines with a middle dot. The line that repeats the company's name
  // and the closing "more" are left out.
  EXPECT_EQ((*hits)[0].Detail, "Software · Lisbon · 10K followers");
  // Neither hit is spelled "acme corp", yet exactly one of the two counts as a likeness, so the
  // comparison is looser than equality and still tells the two companies apart.
  auto same = NamedLike(*hits, "acme corp");
  ASSERT_EQ(same.size(), 1u);

  // A name of nothing but spaces is empty after trimming and is refused with a text meant for the
  // user.
  auto empty = a_->OpenCompanySearch(ctx_, "   ");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "type a company name first");
  auto bad = a_->OpenCompany(ctx_, "a b");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "not a company address: \"a b\"");

  // The page offers two company numbers: 1035 in the employees link, where %5B%221035%22%5D
  // decodes to ["1035"], and 99 in a script. The link's number has to win.
  Page("/company/acme/",
       "<main><h1> Acme </h1><a href=\"/search/results/people/?currentCompany=%5B%221035%22%5D\">"
       "See all employees</a></main><script>var x='urn:li:fsd_company:99';</script>");
  ASSERT_TRUE(a_->OpenCompany(ctx_, "acme").has_value());
  Company c;
  ASSERT_TRUE(a_->ReadCompany(ctx_, c).has_value());
  EXPECT_EQ(c.ID, "1035");
  EXPECT_EQ(c.Name, "Acme");
  // The address is written in its public form, although the page came from the fixture site.
  EXPECT_EQ(c.URL, "https://www.linkedin.com/company/acme/");

  // On the search page, a company read names the page to open.
  ASSERT_TRUE(a_->OpenCompanySearch(ctx_, "acme").has_value());
  auto wrong = a_->ReadCompany(ctx_, c);
  ASSERT_FALSE(wrong);
  // The search page has company links of its own, so the read must refuse by page and not return
  // one of those.
  EXPECT_TRUE(base::Is(wrong.error(), ErrDifferentPage));
}

TEST_F(WindowTest, PeopleSearchBySelectorsAndByStructure) {
  // Both cards carry a known class, but the "LinkedIn Member" card names nobody. It is counted
  // among the cards and not among the people, hence 2 cards and 1 parsed below.
  Page("/search/results/people/",
       "<main><ul>"
       "<li class=\"reusable-search__result-container\"><a href=\"/in/rita/\">Rita Alves</a>"
       "<div>Rita Alves</div><div>• 2nd</div><div>Technical Recruiter at Acme</div><div>Lisbon</div>"
       "<div>Bruno and 3 other mutual connections</div><button>Connect</button></li>"
       "<li class=\"reusable-search__result-container\"><a href=\"/in/member/\">LinkedIn Member</a></li>"
       "</ul></main>");
  ASSERT_TRUE(a_->OpenPeopleSearch(ctx_, "1035", " recruiter ").has_value());
  auto [people, diag] = a_->readPeople(ctx_);
  ASSERT_TRUE(people) << people.error().Message();
  ASSERT_EQ(people->size(), 1u);
  EXPECT_EQ((*people)[0].Name, "Rita Alves");
  EXPECT_EQ((*people)[0].Degree, "2nd");
  // One person is named and "3 other" follow: 1 + 3 = 4.
  EXPECT_EQ((*people)[0].Mutuals, 4);
  EXPECT_EQ((*people)[0].ProfileURL, "https://www.linkedin.com/in/rita/");
  EXPECT_EQ(diag.Stage, "selectors");
  EXPECT_EQ(diag.Chosen, "current");
  EXPECT_EQ(diag.Cards, 2);
  EXPECT_EQ(diag.Parsed, 1);
  EXPECT_TRUE(site_->Count("GET", "/search/results/people/") >= 1);

  // Unknown markup: the cards come from the links' structure.
  Page("/search/results/people/",
       "<main><div><div class=\"x\"><div><a href=\"/in/joao/\">João Dias</a></div><div>Recrutador</div></div>"
       "<div class=\"x\"><div><a href=\"/in/lia/\">Lia</a></div><div>Talent Partner</div></div></div></main>");
  // Empty keywords are accepted, since the company number alone is enough for a search.
  ASSERT_TRUE(a_->OpenPeopleSearch(ctx_, "1035", "").has_value());
  auto [again, d2] = a_->readPeople(ctx_);
  ASSERT_TRUE(again) << again.error().Message();
  // None of the known card classes are on this page, so the read falls back from its selectors to
  // the structure around the profile links and says so in the stage.
  EXPECT_EQ(d2.Stage, "structure");
  ASSERT_GE(again->size(), 1u);
  EXPECT_EQ((*again)[0].Name, "João Dias");
  EXPECT_EQ((*again)[0].Headline, "Recrutador");

  // The company is given by its number; a slug such as "acme" is refused.
  auto badID = a_->OpenPeopleSearch(ctx_, "acme", "");
  ASSERT_FALSE(badID);

  // The window on another page: the open-a-people-search refusal at once.
  Page("/feed/", "<main><p>Feed</p></main>");
  ASSERT_TRUE(a_->OpenPage(ctx_, "home").has_value());
  auto [none, d3] = a_->readPeople(ctx_);
  ASSERT_FALSE(none);
  EXPECT_TRUE(base::Is(none.error(), ErrDifferentPage));
  // The one error answers to both checks: ErrDifferentPage for the reason and readError for its
  // type.
  EXPECT_NE(base::As<readError>(none.error()), nullptr);
  EXPECT_EQ(d3.PeopleTabs, 0);
}

TEST_F(WindowTest, NoResultsIsAnEmptyRead) {
  Page("/search/results/people/", "<main><h2>No results found</h2></main>");
  ASSERT_TRUE(a_->OpenPeopleSearch(ctx_, "1", "x").has_value());
  auto [people, diag] = a_->readPeople(ctx_);
  ASSERT_TRUE(people) << people.error().Message();
  // A search without results is a success with an empty list. The Empty mark tells it apart from a
  // page whose cards could not be read.
  EXPECT_TRUE(people->empty());
  EXPECT_TRUE(diag.Empty);
}

TEST_F(WindowTest, NetworkPages) {
  Page("/mynetwork/invite-connect/connections/",
       "<main><ul><li class=\"mn-connection-card\"><a href=\"/in/ana/\">Ana</a></li>"
       "<li class=\"mn-connection-card\"><a href=\"/in/ANA/\">Ana</a></li>"
       "<li class=\"mn-connection-card\"><a href=\"/in/bruno/\">Bruno</a></li></ul></main>");
  ASSERT_TRUE(a_->OpenPage(ctx_, "connections").has_value());
  auto page = a_->ReadNetwork(ctx_);
  ASSERT_TRUE(page) << page.error().Message();
  EXPECT_EQ(page->Kind, "connections");
  // /in/ana/ and /in/ANA/ are the same profile, so letter case is ignored and the second is
  // dropped. The three cards give two names, in page order.
  EXPECT_EQ(page->Profiles, (std::vector<std::string>{"ana", "bruno"}));

  Page("/feed/", "<main><p>Feed</p></main>");
  ASSERT_TRUE(a_->OpenPage(ctx_, "home").has_value());
  auto wrong = a_->ReadNetwork(ctx_);
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(base::Is(wrong.error(), ErrDifferentPage));
}

// One posting shared by several tests, with the %DESC% token where each test puts its own
// description markup. The apply link wraps its target in a redirect, and the hiring section holds
// the poster's card.
const char* kPosting =
    "<main><div class=\"jobs-unified-top-card__job-title\">Backend Engineer</div>"
    "<div class=\"jobs-unified-top-card__company-name\"><a href=\"/company/acme/\">Acme</a></div>"
    "<span class=\"jobs-unified-top-card__bullet\">Lisbon</span>"
    "<div class=\"jobs-apply-button--top-card\"><a href=\"/redir/redirect?url=https%3A%2F%2Fboards.example.com%2Fj%2F1\">"
    "<button class=\"jobs-apply-button\">Apply</button></a></div>"
    "<section class=\"job-details-people-who-can-help__section\"><h2>Meet the hiring team</h2>"
    "<div class=\"person\"><div><a href=\"/in/rita/\">Rita Alves</a> • 2nd</div><div>Senior Recruiter</div>"
    "<button>Message</button></div></section>"
    "%DESC%</main>";

std::string posting(const std::string& desc) {
  std::string s = kPosting;
  // 6 is the length of "%DESC%". The token must be present in the template: without it find gives
  // npos and replace throws out_of_range.
  s.replace(s.find("%DESC%"), 6, desc);
  return s;
}

TEST_F(WindowTest, PostingAndItsPoster) {
  Page("/jobs/view/4012345/", posting("<div id=\"job-details\">Build APIs.</div>"));
  JobPosting p;
  auto st = a_->OpenJob(ctx_, "4012345", p);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(p.Title, "Backend Engineer");
  EXPECT_EQ(p.Company, "Acme");
  EXPECT_EQ(p.Location, "Lisbon");
  EXPECT_EQ(p.Description, "Build APIs.");
  EXPECT_EQ(p.URL, "https://www.linkedin.com/jobs/view/4012345/");
  // The button says only "Apply", so this is not an Easy Apply posting.
  EXPECT_FALSE(p.EasyApply);
  // The redirect on the fixture site is not LinkedIn's: its address is no
  // employer's https address.
  EXPECT_EQ(p.ApplyURL, "");
  EXPECT_EQ(a_->WindowPage(ctx_), "job");

  // This reads the job page OpenJob has just left in the window and does not navigate, so it must
  // come before anything that moves the window.
  auto poster = a_->ReadJobPoster(ctx_);
  ASSERT_TRUE(poster) << poster.error().Message();
  EXPECT_EQ(poster->Name, "Rita Alves");
  // The headline is the line under the name; the "2nd" beside the name and the Message button's
  // text must not end up in it.
  EXPECT_EQ(poster->Headline, "Senior Recruiter");
  EXPECT_EQ(poster->ProfileURL, "https://www.linkedin.com/in/rita/");

  // A job id is digits only, so one trailing letter is enough for a refusal that quotes the id.
  auto bad = a_->OpenJob(ctx_, "12a", p);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "not a LinkedIn job id: \"12a\"");
}

// The read waits up to 10 s for the description.
TEST_F(WindowTest, ADescriptionThatAppearsLateIsWaitedFor) {
  // The element starts empty under another id and becomes job-details with its text after 1500 ms,
  // so a read that looks only once would find no description.
  Page("/jobs/view/777777/",
       posting("<div id=\"late\"></div><script>setTimeout(() => { const d = document.getElementById('late');"
               " d.id = 'job-details'; d.textContent = 'Arrived late.'; }, 1500);</script>"));
  JobPosting p;
  auto start = base::Now();
  auto st = a_->OpenJob(ctx_, "777777", p);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(p.Description, "Arrived late.");
  // The bound lies 300 ms under the script's delay to leave room for timer differences, and still
  // fails if the read did not wait.
  EXPECT_GE(base::Since(start), 1200 * base::Millisecond);
}

TEST_F(WindowTest, JobSearchCards) {
  // The second entry has a job id but no content, as in a list that fills in while it is scrolled.
  // It is counted in NotLoaded and gives no card.
  Page("/jobs/search/",
       "<main><ul>"
       "<li data-occludable-job-id=\"4000001\"><a href=\"/jobs/view/4000001/\" class=\"job-card-list__title\">"
       "<span aria-hidden=\"true\">Data Engineer</span></a>"
       "<div class=\"artdeco-entity-lockup__subtitle\">Globex</div>"
       "<ul class=\"job-card-container__metadata-wrapper\"><li>São Paulo, SP (Híbrido)</li></ul>"
       "<div>Promoted</div><div>Easy Apply</div><time datetime=\"2024-06-08\">2 days ago</time></li>"
       "<li data-occludable-job-id=\"4000002\"></li>"
       "</ul></main>");
  ASSERT_TRUE(a_->goTo(ctx_, "/jobs/search/?keywords=data").has_value());
  // The kind is judged by the path alone, so the keywords in the query make no difference.
  EXPECT_EQ(a_->WindowPage(ctx_), "search");
  auto s = a_->ReadJobSearch(ctx_);
  ASSERT_TRUE(s) << s.error().Message();
  ASSERT_EQ(s->Cards.size(), 1u);
  EXPECT_EQ(s->NotLoaded, 1);
  EXPECT_EQ(s->Cards[0].Title, "Data Engineer");
  EXPECT_EQ(s->Cards[0].Company, "Globex");
  // "São Paulo, SP (Híbrido)" is split at the bracket: the place goes to Location and the
  // bracketed word, kept in the page's language, to WorkMode.
  EXPECT_EQ(s->Cards[0].Location, "São Paulo, SP");
  EXPECT_EQ(s->Cards[0].WorkMode, "Híbrido");
  EXPECT_TRUE(s->Cards[0].EasyApply);
  // The visible text is kept, not the date in the datetime attribute.
  EXPECT_EQ(s->Cards[0].Posted, "2 days ago");

  Page("/feed/", "<main><p>Feed</p></main>");
  ASSERT_TRUE(a_->OpenPage(ctx_, "home").has_value());
  auto wrong = a_->ReadJobSearch(ctx_);
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(base::Is(wrong.error(), ErrDifferentPage));
}

}  // namespace
}  // namespace kestrova::linkedin

namespace kestrova::linkedin {
namespace {

// A fixture of its own for reads of profile pages, which take a page passed in by the test and not
// the assistant's window.
class ProfilePageTest : public testing::ReaderTest {};

// The pause after each scroll step: the fixture pages are whole once shown,
// so a human pace there shows them nothing new.
constexpr PauseRange kShortScroll{10 * base::Millisecond, 30 * base::Millisecond};

// A main area that shows only "Load more" for 2 seconds (the read gives it
// up to 10) is read again until the profile is there, then scrolled and
// cleaned.
TEST_F(ProfilePageTest, AMainAreaStillLoadingIsWaitedFor) {
  // After 2000 ms the placeholder is replaced by a profile that also holds things the cleaning has
  // to remove: a "Show all" line and a side list of other people.
  Page("/in/slow/",
       "<main id=\"m\">Load more</main><script>setTimeout(() => { document.getElementById('m').innerHTML ="
       " '<h1>Ana</h1><div>Engineer</div><div>Show all 3 skills</div><aside><h2>People also viewed</h2></aside>'; },"
       " 2000);</script>");
  auto opened = browser_->NewPage(ctx_);
  ASSERT_TRUE(opened) << opened.error().Message();
  cdp::Page page = *opened;
  ASSERT_TRUE(page.Navigate(ctx_, At("/in/slow/")).has_value());
  auto start = base::Now();
  // The block check is passed in as a function, so the read can ask about the page as it stands at
  // that moment.
  auto text = readMain(ctx_, page, [&page] { return pageBlock(page); }, kShortScroll);
  // The test opened this page itself and has to close it. Doing so before the assertions keeps a
  // failure from leaving it open in the browser.
  hostClose(page);
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_EQ(*text, "Ana\nEngineer");
  // The clock starts only after Navigate has returned, when part of the script's 2000 ms may
  // already be gone, so the bound is set lower at 1500 ms.
  EXPECT_GE(base::Since(start), 1500 * base::Millisecond);
}

TEST_F(ProfilePageTest, ABlockOnThePageEndsTheRead) {
  // The name is readable beside the captcha element, but the block must win: the read has to end
  // in an error and not return "Ana".
  Page("/in/blocked/", "<main><h1>Ana</h1><div id=\"captcha-internal\">check</div></main>");
  auto opened = browser_->NewPage(ctx_);
  ASSERT_TRUE(opened) << opened.error().Message();
  cdp::Page page = *opened;
  ASSERT_TRUE(page.Navigate(ctx_, At("/in/blocked/")).has_value());
  auto text = readMain(ctx_, page, [&page] { return pageBlock(page); }, kShortScroll);
  hostClose(page);
  ASSERT_FALSE(text);
  // This read reports a block as NeedsYouError, while goTo and the window reads use BlockedError.
  // Callers have to look for the type that belongs to the call they made.
  const NeedsYouError* n = base::As<NeedsYouError>(text.error());
  ASSERT_NE(n, nullptr) << text.error().Message();
  EXPECT_EQ(n->Kind, "captcha");
}

}  // namespace
}  // namespace kestrova::linkedin
