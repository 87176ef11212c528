// The background reader against fixture pages in real headless Chromium.
#include "linkedin/page_reader.h"

#include <gmock/gmock.h>

#include "base/files.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "linkedin/host.h"
#include "linkedin/reader_scripts.h"
#include "linkedin/reader_testing.h"
#include "linkedin/readers.h"

namespace kestrova::linkedin {
namespace {

// The reads' polling in these tests: a fixture page shows what it shows
// from its load on, so a read that finds no numbers or no cards learns
// nothing more by polling it for the full 15 s, and one that holds numbers
// reads the same count on every pass. Passes 100 ms apart and a count that
// settles after 300 ms end such a read after its fourth pass; a read that
// reaches the 500 ms limit first (a busy machine) ends with the same best
// reading. The tests of the reading rules themselves call readStatsLines
// with the program's pace or one of their own.
constexpr base::Duration kPollFor = 500 * base::Millisecond;
constexpr base::Duration kPollEvery = 100 * base::Millisecond;
constexpr base::Duration kSettleAfter = 300 * base::Millisecond;
// The pause before the profile page: nothing in these tests depends on how
// long the reader lingers on the dashboard first.
constexpr PauseRange kProfilePause{20 * base::Millisecond, 50 * base::Millisecond};

// Runs each test against the pages it registers on the fixture site, in the browser supplied by
// the base fixture. A test goes one of two ways: reader() exercises the whole Reader, while tab()
// with eval() or readStatsLines runs a page script alone, without the reader's pauses and page
// checks.
class PageReaderTest : public testing::ReaderTest {
 protected:
  // The browser is handed over directly, so the profile directory is only a filler name. PollFor,
  // PollEvery, SettleAfter and ProfilePause must all be set here: a field left out falls back to
  // the program's pace and slows down the tests that use this reader.
  Reader reader() {
    ReaderOptions o;
    o.UserDataDir = "unused";
    o.Base = site_->URL();
    o.Browser = *browser_;
    o.PollFor = kPollFor;
    o.PollEvery = kPollEvery;
    o.SettleAfter = kSettleAfter;
    o.ProfilePause = kProfilePause;
    return Reader(o);
  }
  // One statistics read on a fresh reader.
  base::Status readStats(StatsResult& res) {
    Reader r = reader();
    return r.Stats(ctx_, res);
  }
  // A page of the fixture site, loaded in a fresh tab; closed by the caller.
  cdp::Page tab(const std::string& path) {
    auto page = browser_->NewPage(ctx_);
    EXPECT_TRUE(page) << page.error().Message();
    EXPECT_TRUE(page->Navigate(ctx_, At(path)).has_value());
    return *page;
  }
  // The result is dropped because closing is only clean-up; what the test had to show has been
  // checked by then.
  void closeTab(const cdp::Page& p) { (void)browser_->CloseTarget(ctx_, p.TargetID()); }
  // A script that fails is reported here with its message, and the caller gets a default value, so
  // its own checks still run and fail beside the cause.
  json::Value eval(const cdp::Page& p, const std::string& script, const std::vector<json::Value>& args = {}) {
    auto v = p.CallFunction(ctx_, script, args);
    EXPECT_TRUE(v) << v.error().Message();
    return v ? *v : json::Value();
  }
};

// Counts the dashboard script's passes: each one asks for "main" once.
constexpr std::string_view kCountPasses =
    "<script>const q = document.querySelector.bind(document); window.passes = 0;"
    "document.querySelector = (s) => { if (s === 'main') window.passes++; return q(s); };</script>";

// Tried in this order: the first selector that finds a shown element gives the top card. The later
// ones are broader, so moving them forward would let an ordinary section win over the real top
// card.
const std::vector<std::string> kTopCards = {"main .pv-top-card", "main [data-view-name=\"profile-top-card\"]",
                                            "main section.artdeco-card:first-of-type", "main section:first-of-type"};
// Compared with section headings regardless of case: the fixture's "Atividade" is found by
// "atividade".
const std::vector<std::string> kHeadings = {"activity", "atividade", "actividad"};

// Uses the program's own pace: passes fall at about 0, 0.7, 1.4 and 2.1 s. The fourth is the first
// one past the 2 s settling time and also the fourth equal count of three numbers, so both
// conditions are met together and the read ends there.
TEST_F(PageReaderTest, TheSameCountFourTimesInARowAfterTwoSecondsEndsTheRead) {
  Page("/steady/", std::string(kCountPasses) +
                       "<main><p>Profile views</p><p>31</p><p>Search appearances</p><p>12</p>"
                       "<p>Post impressions</p><p>540</p></main>");
  cdp::Page p = tab("/steady/");
  statsRead got;
  auto st = readStatsLines(ctx_, p, readerScripts::dashboard(), {}, got);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(got.Stats.ProfileViews, 31);
  EXPECT_EQ(got.Stats.SearchAppearances, 12);
  EXPECT_EQ(got.Stats.PostImpressions, 540);
  EXPECT_EQ(got.Stats.missing(), (std::vector<std::string>{"connections", "followers"}));
  // Exactly four: three would mean that the read stopped before the settling time, five that it
  // went on after both conditions were met. It relies on the script asking for "main" once a pass.
  EXPECT_EQ(eval(p, "function() { return window.passes; }"), 4);
  closeTab(p);
}

// The reading rules at a pace of their own: passes 100 ms apart and a count
// that settles after 1.5 s, within the program's 15 s: long enough that a
// change a page makes early is seen before the read could settle, even when
// a busy machine runs the page's timers late.
constexpr base::Duration kRulesEvery = 100 * base::Millisecond;
// Has to stay well above the 150 ms change of the first page and below the 2200 ms change of the
// second; otherwise the test no longer tells the two rules apart.
constexpr base::Duration kRulesSettle = 1500 * base::Millisecond;

TEST_F(PageReaderTest, AnEqualCountKeepsTheNewerReadingAndNoNumbersNeverSettle) {
  // 10 followers, then 12: the same count, so the newer reading is kept.
  // The change comes a few passes in, long before the count can settle.
  Page("/growing/",
       "<main><p id=f>10 followers</p></main>"
       "<script>setTimeout(() => { document.getElementById('f').textContent = '12 followers'; }, 150);</script>");
  cdp::Page p = tab("/growing/");
  statsRead got;
  // The limit stays at the full 15 s so that settling, and not the deadline, is what ends the
  // read.
  ASSERT_TRUE(readStatsLines(ctx_, p, readerScripts::dashboard(), {}, got, kReadPollFor, kRulesEvery, kRulesSettle));
  EXPECT_EQ(got.Stats.Followers, 12);
  // The raw answer has to come from the same pass as the numbers, so it must be replaced along
  // with them and not stay at "10 followers".
  EXPECT_EQ(got.Answer.lines, (std::vector<std::string>{"12 followers"}));
  closeTab(p);

  // Passes without any number do not end the read: the numbers shown after
  // the read would have settled on them are still found.
  Page("/late/",
       "<main><p id=f>Loading</p></main>"
       "<script>setTimeout(() => { document.getElementById('f').textContent = '7 followers'; }, 2200);</script>");
  // Four equal passes are reached after about 0.3 s and the settling time after 1.5 s, so if a
  // count of zero could settle, the read would be over before the number appears at 2.2 s.
  p = tab("/late/");
  ASSERT_TRUE(readStatsLines(ctx_, p, readerScripts::dashboard(), {}, got, kReadPollFor, kRulesEvery, kRulesSettle));
  EXPECT_EQ(got.Stats.Followers, 7);
  closeTab(p);
}

// A script that throws on each pass does not end the read at once, since a page may still be
// loading; the passes go on until the limit and the last failure is then returned.
TEST_F(PageReaderTest, AReadThatNeverWorkedFailsAtTheDeadline) {
  Page("/plain/", "<main><p>Nothing</p></main>");
  cdp::Page p = tab("/plain/");
  statsRead got;
  const base::Time start = base::Now();
  auto st = readStatsLines(ctx_, p, "function() { throw new Error('page script broke'); }", {}, got, kPollFor);
  // The lower bound shows that the failure was retried: returning the first error would take far
  // less than the 500 ms limit.
  EXPECT_GE(base::Since(start), kPollFor);
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Message(), ::testing::StartsWith("read the page: "));
  EXPECT_THAT(st.error().Message(), ::testing::HasSubstr("page script broke"));
  EXPECT_TRUE(got.Stats.Empty());
  closeTab(p);
}

// At the program's pace the passes come at about 0 and 0.7 s, and the context ends at 1.2 s,
// during the wait for the third. Settling needs 2 s, so the read can't end by itself first.
TEST_F(PageReaderTest, AContextEndingDuringTheWaitGivesTheBestReadingWithItsError) {
  Page("/two/", "<main><p>31 profile views</p><p>12 followers</p></main>");
  cdp::Page p = tab("/two/");
  auto [c, cancel] = base::WithTimeout(ctx_, 1200 * base::Millisecond);
  statsRead got;
  auto st = readStatsLines(c, p, readerScripts::dashboard(), {}, got);
  cancel();
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::DeadlineExceeded)) << st.error().Message();
  // The best reading is filled in although the status is an error, so a caller can still use what
  // was found before the time ran out.
  EXPECT_EQ(got.Stats.ProfileViews, 31);
  EXPECT_EQ(got.Stats.Followers, 12);
  closeTab(p);
}

// Checks the raw answer before any number is parsed from it. "main" holds two lines without a
// digit, so the script falls back to the body, whose 702 and more lines show the cap.
TEST_F(PageReaderTest, TheDashboardScriptsLinesAndCards) {
  std::string body = "<main><p>Analytics</p><p>No   numbers\u00a0here</p></main>";
  for (int i = 0; i < 700; i++) body += "<p>line " + std::to_string(i) + "</p>";
  body +=
      "<div data-view-name=\"overview-card-profile-viewers\"><p>1</p></div>"
      "<div data-view-name=\"overview-card-profile-viewers\">";
  for (int i = 0; i < 10; i++) body += "<p>card\u00a0" + std::to_string(i) + "</p>";
  body += "</div>";
  Page("/dash/", body);
  cdp::Page p = tab("/dash/");
  rawLines got;
  ASSERT_TRUE(json::Unmarshal(eval(p, readerScripts::dashboard()).dump(), got));
  // Without a digit in "main" the whole body is read, at most 600 lines.
  ASSERT_EQ(got.lines.size(), 600u);
  // The lines of "main" are still the first ones because the body is read in document order. Runs
  // of plain spaces shrink to one, while the no-break space stays as it is, so the parser has to
  // cope with it.
  EXPECT_EQ(got.lines[0], "Analytics");
  EXPECT_EQ(got.lines[1], "No numbers\u00a0here");
  EXPECT_EQ(got.lines[2], "line 0");
  // The later card of a name replaces the earlier; 8 lines each.
  ASSERT_EQ(got.cards.size(), 1u);
  // The first card holds "1" and the second ten lines; getting eight lines that start with "card
  // 0" shows both the replacement and the cut.
  std::vector<std::string> card = got.cards["overview-card-profile-viewers"];
  ASSERT_EQ(card.size(), 8u);
  EXPECT_EQ(card[0], "card\u00a00");
  closeTab(p);
}

// The hidden card matches the first selector and carries 999 followers. It must be passed over, or
// a number the user can't see would be reported; the second selector then finds the shown card.
TEST_F(PageReaderTest, TheProfileScriptTakesTheFirstShownTopCardAndTheActivitySection) {
  std::string top = "<div data-view-name=\"profile-top-card\"><p>1\u00a0234   followers</p>";
  for (int i = 0; i < 45; i++) top += "<p>top " + std::to_string(i) + "</p>";
  top += "</div>";
  std::string activity = "<section><h2>Atividade</h2>";
  for (int i = 0; i < 10; i++) activity += "<p>post " + std::to_string(i) + "</p>";
  activity += "</section>";
  Page("/in/someone/",
       "<main><div class=\"pv-top-card\" style=\"display:none\"><p>999 followers</p></div>" + top +
           "<section><h2>About</h2><p>about me</p></section>" + activity + "</main>");
  cdp::Page p = tab("/in/someone/");
  rawLines got;
  ASSERT_TRUE(json::Unmarshal(
      eval(p, readerScripts::profileStats(), {json::Value(kTopCards), json::Value(kHeadings)}).dump(), got));
  // Forty lines of the top card and six of the activity section. The card has 46 lines: the
  // followers, then "top 0" to "top 44". Forty of them end at "top 38" at index 39. The heading
  // follows at 40 and five posts fill 41 to 45; the "About" section adds nothing.
  ASSERT_EQ(got.lines.size(), 46u);
  EXPECT_EQ(got.lines[0], "1\u00a0234 followers");
  EXPECT_EQ(got.lines[39], "top 38");
  EXPECT_EQ(got.lines[40], "Atividade");
  EXPECT_EQ(got.lines[45], "post 4");
  EXPECT_TRUE(got.cards.empty());
  // The no-break space inside the number serves as a thousands separator: "1 234 followers" is
  // read as 1234, not as 234.
  EXPECT_EQ(parseStats(got.lines).Followers, 1234);
  closeTab(p);
}

// The hidden card has the class of a real connection card, yet it must not settle the choice of
// selector: a selector counts only when it finds shown cards, so the plain list items are taken.
TEST_F(PageReaderTest, TheConnectionsScriptTakesTheFirstSelectorWithShownCards) {
  std::string body = "<main><ul><li class=\"mn-connection-card\" style=\"display:none\"><a href=\"/in/hidden/\">H</a></li></ul>"
                     "<ul role=\"list\">";
  for (int i = 0; i < 60; i++) {
    body += "<li><a href=\"/in/p" + std::to_string(i) + "/\">Person\u00a0\u00a0 " + std::to_string(i) + "</a></li>";
  }
  body += "</ul></main>";
  Page("/mynetwork/list/", body);
  cdp::Page p = tab("/mynetwork/list/");
  rawCards got;
  ASSERT_TRUE(json::Unmarshal(eval(p, readerScripts::networkCards(), {json::Value(networkCardSelectorList())}).dump(), got));
  // Sixty cards are on the page; one pass hands over the first fifty.
  ASSERT_EQ(got.cards.size(), 50u);
  // The page holds a relative link; the script answers with the full address, which the slug
  // parsing then works on.
  EXPECT_EQ(got.cards[0].href, At("/in/p0/"));
  // Unlike the dashboard script, this one also folds no-break spaces, so the two and the plain
  // space after them become a single space.
  EXPECT_EQ(got.cards[0].lines, (std::vector<std::string>{"Person 0"}));
  closeTab(p);
}

// The 31 on the viewers card wins over the line "99 profile views". The card with an unknown name
// is ignored, so its 5 doesn't become the connections; these come from the line "500+
// connections", read as 500. In "88 past 7 days" the first number counts.
TEST_F(PageReaderTest, AllFiveOnTheDashboardCardsBeatLinesAndNoProfileVisit) {
  Page("/dashboard/",
       "<main><div data-view-name=\"overview-card-profile-viewers\"><p>Profile viewers</p><p>31</p></div>"
       "<div data-view-name=\"overview-card-total-followers\"><p>Followers</p><p>88 past 7 days</p></div>"
       "<div data-view-name=\"overview-card-unknown\"><p>Connections</p><p>5</p></div>"
       "<p>99 profile views</p><p>Search appearances</p><p>12</p><p>Post impressions</p><p>540</p>"
       "<p>500+ connections</p></main>");
  Reader r = reader();
  StatsResult res;
  // The count is taken before the read and compared afterwards, so the test depends only on the
  // requests this read makes.
  const int visits = site_->Count("GET", "/in/me/");
  auto st = r.Stats(ctx_, res);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(res.Report.Stats.ProfileViews, 31);
  EXPECT_EQ(res.Report.Stats.SearchAppearances, 12);
  EXPECT_EQ(res.Report.Stats.PostImpressions, 540);
  EXPECT_EQ(res.Report.Stats.Connections, 500);
  EXPECT_EQ(res.Report.Stats.Followers, 88);
  EXPECT_EQ(res.Report.Missing, std::vector<std::string>{});
  EXPECT_FALSE(res.Diag.has_value());
  EXPECT_EQ(site_->Count("GET", "/in/me/"), visits);
}

// The profile only fills gaps. It shows both numbers, but the dashboard's 321 connections must
// survive its "500+", which is a rounded figure; only the followers are taken over.
TEST_F(PageReaderTest, OnlyFollowersMissingTakesThemFromTheProfile) {
  Page("/dashboard/",
       "<main><p>31 profile views</p><p>12 search appearances</p><p>540 post impressions</p>"
       "<p>321 connections</p></main>");
  Page("/in/ana-user/",
       "<main><section class=\"pv-top-card\"><h1>Ana User</h1><p>500+ connections</p><p>1,234 followers</p>"
       "</section></main>");
  StatsResult res;
  auto st = readStats(res);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(res.Report.Stats.Connections, 321);
  EXPECT_EQ(res.Report.Stats.Followers, 1234);
  EXPECT_FALSE(res.Diag.has_value());
}

// The profile is a second source, so failing to open it must not throw away the dashboard's three
// numbers. The read succeeds, and the diagnostic tells what is still missing.
TEST_F(PageReaderTest, AProfileThatCannotBeOpenedLeavesTheDashboardsNumbers) {
  Page("/dashboard/", "<main><p>31 profile views</p><p>12 search appearances</p><p>540 post impressions</p></main>");
  // A port the browser refuses to load: a navigation error, not a block.
  site_->Reply("GET", "/in/me/", testserver::Reply::Redirect(302, "http://127.0.0.1:1/in/ana-user/"));
  StatsResult res;
  auto st = readStats(res);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(res.Report.Stats.ProfileViews, 31);
  EXPECT_EQ(res.Report.Missing, (std::vector<std::string>{"connections", "followers"}));
  ASSERT_TRUE(res.Diag.has_value());
  EXPECT_EQ(res.Diag->Problem, "missing");
  EXPECT_EQ(res.Diag->Found, (std::vector<std::string>{"profileViews", "searchAppearances", "postImpressions"}));
}

// A card without a link yields no slug and so no profile. The read can't tell it from a page still
// filling in, so it polls to the limit and then succeeds with an empty list.
TEST_F(PageReaderTest, ConnectionCardsWithoutLinksArePolledUntilTheDeadline) {
  Page("/mynetwork/invite-connect/connections/",
       "<main><ul><li class=\"mn-connection-card\"><span>Ana</span></li></ul></main>");
  Reader r = reader();
  NetworkPage page;
  const base::Time start = base::Now();
  auto st = r.Connections(ctx_, page);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_GE(base::Since(start), kPollFor);
  // The empty list has to appear as [] in the JSON, neither null nor left out.
  EXPECT_EQ(*json::Marshal(page), R"({"kind":"connections","profiles":[]})");
}

// Covers the layouts a number may come in: before its label on a card, on the line after its label
// with a no-break space as separator, and after a colon on the same line.
TEST_F(PageReaderTest, DashboardThenProfileForConnections) {
  Page("/dashboard/",
       "<main><div data-view-name=\"overview-card-profile-views\"><p>31</p><p>Profile viewers</p></div>"
       "<p>Search appearances</p><p>1\u00a0204</p><p>Post impressions: 540</p></main>");
  Page("/in/ana-user/",
       "<main><section class=\"pv-top-card\"><h1>Ana User</h1><p>Backend engineer</p>"
       "<p>500+ connections</p><p>1,234 followers</p></section></main>");
  StatsResult res;
  auto st = readStats(res);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(res.Report.Stats.ProfileViews, 31);
  EXPECT_EQ(res.Report.Stats.SearchAppearances, 1204);
  EXPECT_EQ(res.Report.Stats.PostImpressions, 540);
  EXPECT_EQ(res.Report.Stats.Connections, 500);
  EXPECT_EQ(res.Report.Stats.Followers, 1234);
  // Missing is optional: present but empty says that a report was made and nothing is lacking,
  // which differs from no value at all.
  ASSERT_TRUE(res.Report.Missing.has_value());
  EXPECT_TRUE(res.Report.Missing->empty());
  EXPECT_FALSE(res.Diag.has_value());
  EXPECT_GE(site_->Count("GET", "/in/me/"), 1);
}

// Landing on another page of the same site doesn't stop the read. The one number there is
// reported, and the diagnostic names the redirect as the problem, even though four numbers are
// missing too.
TEST_F(PageReaderTest, ARedirectedDashboardStillGivesItsNumbers) {
  site_->Reply("GET", "/dashboard/", testserver::Reply::Redirect(302, "/feed/"));
  Page("/feed/", "<main><p>12 followers</p></main>");
  Page("/in/ana-user/", "<main><section class=\"pv-top-card\"><h1>Ana</h1></section></main>");
  StatsResult res;
  auto st = readStats(res);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(res.Report.Stats.Followers, 12);
  ASSERT_TRUE(res.Diag.has_value());
  EXPECT_EQ(res.Diag->Problem, "redirected");
  EXPECT_EQ(res.Diag->What, "stats");
  EXPECT_EQ(res.Diag->Found, (std::vector<std::string>{"followers"}));
  ASSERT_TRUE(res.Diag->Missing.has_value());
  EXPECT_EQ(res.Diag->Missing->size(), 4u);
}

// The error is recognised by identity, whatever the language, while its text follows the language
// that is set. Callers must therefore never compare the message.
TEST_F(PageReaderTest, NoNumbersIsAnErrorWithADiagnostic) {
  Page("/dashboard/", "<main><p>Nothing here yet</p></main>");
  Page("/in/ana-user/", "<main><section class=\"pv-top-card\"><h1>Ana</h1></section></main>");
  const std::pair<std::string, std::string> langs[] = {
      {"en", "couldn't find any of your numbers on LinkedIn's analytics page"},
      {"pt-BR", "não encontramos nenhum dos seus números na página de análises do LinkedIn"}};
  for (const auto& [lang, want] : langs) {
    i18n::Set(lang);
    Reader r = reader();
    StatsResult res;
    auto st = r.Stats(ctx_, res);
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), ErrNoNumbers));
    EXPECT_EQ(st.error().Message(), want);
    // Set back only after the message has been compared, and before the remaining checks, so that
    // one of them failing doesn't leave Portuguese set for the tests that follow.
    i18n::Set("en");
    ASSERT_TRUE(res.Diag.has_value());
    EXPECT_EQ(res.Diag->Problem, "no_numbers");
    EXPECT_TRUE(res.Diag->Outline.has_value() && !res.Diag->Outline->empty());
    // The missing numbers come in this fixed order, dashboard ones first, so the lists are
    // compared as they stand.
    const std::vector<std::string> all = {"profileViews", "searchAppearances", "postImpressions", "connections",
                                          "followers"};
    EXPECT_EQ(res.Report.Missing, all);
    EXPECT_EQ(res.Diag->Missing, all);
  }
}

// One reader is used for both reads, so the test also shows that a read ending in an error leaves
// the reader free for the next.
TEST_F(PageReaderTest, BlocksAndOtherSites) {
  Page("/dashboard/", "<main><iframe title=\"Captcha challenge\" src=\"about:blank\" width=300 height=200></iframe></main>");
  Reader r = reader();
  StatsResult res;
  auto st = r.Stats(ctx_, res);
  ASSERT_FALSE(st);
  const NeedsYouError* n = base::As<NeedsYouError>(st.error());
  ASSERT_NE(n, nullptr) << st.error().Message();
  EXPECT_EQ(n->Kind, "captcha");

  // The same fixture server under another host name: the reader goes by the name in the address,
  // so this counts as leaving the site even though the server answers.
  site_->Reply("GET", "/dashboard/",
               testserver::Reply::Redirect(302, base::Sprintf("http://localhost:%d/elsewhere/12345/", site_->port())));
  Page("/elsewhere/12345/", "<main><p>Other</p></main>");
  st = r.Stats(ctx_, res);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "LinkedIn sent the browser to another site (/elsewhere/99999/)");
}

// "/in/ana/" and "/in/Ana/" are one profile: slugs are compared without regard to case, and the
// spelling and position of the first are kept.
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

// A display that records, when the reader hides its tab, whether the tab
// is still open then.
class OpenAtHide final : public Display {
 public:
  // The returned function holds a pointer to this display, so the display must outlive the read;
  // the page is copied into it.
  HideFunc Show(const cdp::Page& page, const std::string& kind) override {
    kinds.push_back(kind);
    return [this, page] {
      // A context of its own, since the one the read ran under may have ended by the time the tab
      // is hidden. The 3 s keep a closed tab from holding up the test.
      auto [ctx, cancel] = base::WithTimeout(base::Background(), 3 * base::Second);
      // Any script would do: it can only be answered while the tab is still open.
      open_at_hide.push_back(page.Evaluate(ctx, "1 + 1").has_value());
      cancel();
    };
  }
  std::vector<std::string> kinds;
  std::vector<bool> open_at_hide;
};

TEST_F(PageReaderTest, AReadThroughTheHostHidesItsTabBeforeClosingIt) {
  Page("/mynetwork/invite-connect/connections/",
       "<main><ul><li class=\"mn-connection-card\"><a href=\"/in/ana/\">Ana</a></li></ul></main>");
  auto dir = base::TempDir::Make("li-read-host");
  ASSERT_TRUE(dir) << dir.error().Message();
  auto display = std::make_shared<OpenAtHide>();
  auto host = NewHost(dir->Join("browser-profile"), display);
  RegisterHost(host);
  // No browser is given here. The reader finds the host through the profile directory, which must
  // be the very one the host was registered under.
  ReaderOptions o;
  o.UserDataDir = host->Dir();
  o.Base = site_->URL();
  Reader r(o);
  NetworkPage page;
  auto st = r.Connections(ctx_, page);
  // Unregistered and closed before the first check that can end the test, so a failing read
  // doesn't leave the host behind for later tests.
  UnregisterHost(host->Dir());
  host->Close();
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(page.Profiles, (std::vector<std::string>{"ana"}));
  EXPECT_EQ(display->kinds, (std::vector<std::string>{"read"}));
  // One entry, and true: the tab was hidden once, while it was open. Closing it first would record
  // false.
  EXPECT_EQ(display->open_at_hide, (std::vector<bool>{true}));
}

// A known label survives in lower case, while a name is replaced; the five lines beyond 300 are
// dropped.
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
