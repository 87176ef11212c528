/*
 * Covers the rules that postings from the remote boards share, then the two feed boards, Remote OK
 * and We Work Remotely, end to end. The first half calls the shared functions directly, largely
 * with tables of input and expected output, and finishes with remotePosting::job(), which joins
 * them. The second half serves a fixed feed from a fake server and checks what List returns. The
 * feeds mix good entries with ones that must be dropped, so the expected counts and positions
 * depend on the feed text, and editing a feed can shift them.
 */
#include "ats/boards/remote.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/client.h"
#include "ats/boards/fakeboard_test.h"
#include "ats/text/worldwide.h"
#include "base/format.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

using testing::NewTestClient;
using testing::StartServer;

// ---- the shared rules ----

TEST(RemotePay, Table) {
  using C = jobs::Compensation;
  // Neither value can be written in JSON, but remotePay takes plain doubles and must cope: the end
  // that is present is used for both, so 60000 with infinity gives 60000 to 60000.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string currency, period;
    double min, max;
    std::optional<C> want;
  } cases[] = {
      {"", "hourly", 49.5, 0, C{50, 50, "USD", "hour"}},
      {"eur", " Annual ", 50000, 70000.4, C{50000, 70000, "EUR", "year"}},
      {"", "", 0, 90000, C{90000, 90000, "USD", "year"}},
      {"", "monthly", 3000, 2000, std::nullopt},  // minimum above maximum
      {"USDX", "year", 1, 2, std::nullopt},       // four letters
      {"", "weekly", 1, 2, std::nullopt},
      {"", "year", 0, 0, std::nullopt},
      {"", "year", -5, 0, std::nullopt},
      {"", "year", nan, 80000, C{80000, 80000, "USD", "year"}},  // NaN counts as absent
      {"", "year", 60000, inf, C{60000, 60000, "USD", "year"}},
      {"", "year", 1e300, 0, std::nullopt},  // out of range counts as absent
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remotePay(c.currency, c.period, c.min, c.max), c.want)
        << c.currency << "/" << c.period << "/" << c.min << "/" << c.max;
  }
}

TEST(RemoteEmployment, Table) {
  std::pair<std::string, std::string> cases[] = {
      {"Full Time", "Full-time"}, {"full_time", "Full-time"}, {"Part-Time", "Part-time"},
      {"Freelancer", "Contract"}, {"contract", "Contract"},   {"Internship", "Internship"},
      {"temp", "Temporary"},      {"Permanent", ""},          {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(remoteEmployment(in), want) << in;
}

TEST(RemoteLocation, TidiesDropsRepeatsAndPutsSearchedCountryFirst) {
  // Four entries come to one: punctuation and spaces are trimmed, "usa" repeats "USA" apart from
  // case, and the last two are blank.
  std::vector<std::string> a = {" ;USA | ", "usa", "", "  "};
  EXPECT_EQ(remoteLocation(a, ""), "USA");
  EXPECT_EQ(remoteLocation({}, ""), "Remote");
  std::vector<std::string> b = {"Europe", "Brazil", "Canada"};
  EXPECT_EQ(remoteLocation(b, "brazil"), "Brazil; Europe; Canada");
  EXPECT_EQ(remoteLocation(b, ""), "Europe; Brazil; Canada");
  // Neither place is in the searched country, so the order stays. The comma after "New York" is
  // trimmed and its inner spaces become one.
  std::vector<std::string> c = {"New   York,", "Berlin"};
  EXPECT_EQ(remoteLocation(c, "japan"), "New York; Berlin");
}

TEST(CompanySlug, Table) {
  std::pair<std::string, std::string> cases[] = {
      {"Café & Co.", "cafe-co"},
      {"株式会社", "company"},
      {"", "company"},
      {"  --Acme--  Labs ", "acme-labs"},
      {std::string(70, 'a'), std::string(60, 'a')},
      // A hyphen and a letter are added together, so the slug may reach 61.
      {std::string(59, 'a') + " bc", std::string(59, 'a') + "-b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(companySlug(in), want) << in;
}

TEST(FixMojibake, Table) {
  // One character too large for a byte leaves the whole text as it was, even the pair before it
  // that could have been repaired.
  std::pair<std::string, std::string> cases[] = {
      {"S\u00c3\u00a3o Paulo", "São Paulo"},
      {"São Paulo", "São Paulo"},           // no marker letters
      {"\u00c3\u00a3 costs 5 €", "\u00c3\u00a3 costs 5 €"},  // euro sign above U+00FF
      {"\u00c3(", "\u00c3("},               // bytes that are not UTF-8
      {"plain", "plain"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(fixMojibake(in), want) << in;
}

TEST(BoardPage, OnlyHTTPSPagesOnRemoteBoards) {
  // Case is folded in the scheme and host alone, and a subdomain or a port is kept. Plain http, a
  // user name or a foreign host gives an empty string.
  std::pair<std::string, std::string> cases[] = {
      {" https://RemoteOK.com/remote-jobs/1 ", "https://remoteok.com/remote-jobs/1"},
      {"HTTPS://weworkremotely.com/remote-jobs/x", "https://weworkremotely.com/remote-jobs/x"},
      {"https://jobs.himalayas.app/x", "https://jobs.himalayas.app/x"},
      {"http://remoteok.com/remote-jobs/1", ""},
      {"https://user@remoteok.com/x", ""},
      {"https://acme.greenhouse.io/jobs/1", ""},
      {"https://evilremoteok.com/x", ""},
      {"https://remoteok.io:8443/x", "https://remoteok.io:8443/x"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(boardPage(in), want) << in;
  EXPECT_TRUE(IsRemoteBoardHost("JOBICY.com."));
  // The board's domain must end the host; standing at its start is not enough.
  EXPECT_FALSE(IsRemoteBoardHost("jobicy.com.evil.net"));
}

TEST(TextHelpers, WorldwideAndTitleWords) {
  EXPECT_TRUE(worldwide("Worldwide"));
  EXPECT_TRUE(worldwide("Remote - Anywhere"));
  EXPECT_FALSE(worldwide("Anywhere in Europe"));  // names a place
  EXPECT_FALSE(worldwide("Remote"));
  EXPECT_FALSE(worldwide(""));
  EXPECT_EQ(titleWords("remote  data   jobs"), "Remote Data Jobs");
  // Only the first letter of a word changes, accented ones included; the rest keeps its case, so
  // "mIXed" becomes "MIXed".
  EXPECT_EQ(titleWords(" éclair mIXed "), "Éclair MIXed");
}

TEST(RemotePostingJob, DropsAndFields) {
  remotePosting p;
  p.source = "remoteok";
  p.company = "  Acme   Inc ";
  p.title = " Senior\tDev ";
  p.id = " 123 ";
  p.url = "https://remoteok.com/remote-jobs/123";
  p.applyURL = "https://acme.example/apply";  // off the boards
  p.description = "<p>Hybrid role, three days in our office.</p>";
  auto j = p.job();
  ASSERT_TRUE(j);
  EXPECT_EQ(j->ID, "remoteok:acme-inc:123");
  EXPECT_EQ(j->Company, "Acme Inc");
  EXPECT_EQ(j->Title, "Senior Dev");
  EXPECT_EQ(j->ApplyURL, j->URL);
  EXPECT_EQ(j->Location, "Remote");
  // job() does not set this field, so the check pins its default.
  EXPECT_FALSE(j->DetailsPending);

  // Each case starts again from the good posting and spoils one field, so the drop can come from
  // that field alone: an id with a leading hyphen, a blank title, a page off the boards.
  remotePosting bad = p;
  bad.id = "-123";
  EXPECT_FALSE(bad.job());
  bad = p;
  bad.title = "  ";
  EXPECT_FALSE(bad.job());
  bad = p;
  bad.url = "https://acme.example/jobs/1";
  EXPECT_FALSE(bad.job());
}

// ---- Remote OK ----

constexpr std::string_view kRemoteOK = R"([
  {"legal":"API terms: link back to us"},
  {"id":"101","date":"2026-11-30T10:00:00+00:00","company":"Caf\u00c3\u00a9 Co","position":"Backend Engineer",
   "description":"<p>Build APIs.</p>","location":"Remote","apply_url":"http://acme.example/apply",
   "salary_min":50,"salary_max":80,"url":"https://remoteok.com/remote-jobs/101"},
  {"id":102,"company":"Beta","position":"Designer","location":"S\u00c3\u00a3o Paulo",
   "salary_min":90000,"salary_max":0,"url":"https://remoteok.com/remote-jobs/102",
   "apply_url":"https://remoteok.com/l/102"},
  {"id":103,"company":"Gamma","position":"PM","location":"Worldwide","url":"https://remoteok.com/remote-jobs/103"},
  {"id":102,"company":"Beta","position":"Designer","url":"https://remoteok.com/remote-jobs/102"},
  {"id":1.5,"company":"Delta","position":"Ops","url":"https://remoteok.com/remote-jobs/x"}
])";

// Six entries give three postings: the legal notice, the repeat of 102 and the id 1.5 are dropped.
// An id may be a string or a whole number.
TEST(RemoteOK, ReadsTheFeed) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", "/", testserver::Reply::JSON(200, std::string(kRemoteOK)));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"remoteok", " all ", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 3u);
  const jobs::Job& a = (*got)[0];
  EXPECT_EQ(a.ID, "remoteok:cafe-co:101");
  // The JSON escapes decode to "CafÃ©". The repair must run before the slug is made, or the ID
  // would not read "cafe-co".
  EXPECT_EQ(a.Company, "Café Co");
  EXPECT_EQ(a.Location, "Remote");
  // The feed says 50 to 80 and names no period. remotePay alone would accept that as yearly pay,
  // so the refusal has to come from the code that reads this feed.
  EXPECT_FALSE(a.Compensation);
  EXPECT_EQ(a.ApplyURL, "https://remoteok.com/remote-jobs/101");
  EXPECT_EQ(a.WorkMode, "remote");
  EXPECT_EQ(a.PostedAt, base::Date(2026, 11, 30, 10, 0, 0, 0, base::Location::UTC()));
  EXPECT_EQ(a.FetchedAt, testing::kFetched);
  const jobs::Job& b = (*got)[1];
  EXPECT_EQ(b.Location, "São Paulo");
  EXPECT_EQ(b.Compensation, (jobs::Compensation{90000, 90000, "USD", "year"}));
  EXPECT_EQ(b.ApplyURL, "https://remoteok.com/l/102");
  EXPECT_EQ((*got)[2].Location, "Worldwide");
  ASSERT_EQ(srv->Log().size(), 1u);
  EXPECT_EQ(srv->Log()[0].header.Get("Accept"), "application/json");

  // The cap counts postings, not feed entries: the legal notice comes first in the feed and still
  // one posting is returned.
  t.client->MaxJobsPerBoard = 1;
  auto capped = t.client->List(base::Background(), {"remoteok", "all", ""}, {});
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->size(), 1u);
}

TEST(RemoteOK, OnlyBoardIsAll) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  auto t = NewTestClient(*srv);
  // The name is case-sensitive, although " all " with spaces was accepted above. The refusal comes
  // before a request is made.
  auto got = t.client->List(base::Background(), {"remoteok", "ALL", ""}, {});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(),
            "remoteok/ALL: ats: remoteok board \"ALL\": the only board is \"all\"");
  EXPECT_TRUE(srv->Log().empty());
  // Called without List, the message lacks a "greenhouse/acme: " prefix, which shows that List is
  // what adds it.
  auto other = t.client->listRemoteBoard(base::Background(), {"greenhouse", "acme", ""});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().Message(), "ats: greenhouse is not a remote-job board");
}

// ---- We Work Remotely ----

constexpr std::string_view kWWRFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/">
<channel>
  <title>WWR</title>
  <item>
    <title>Acme: Senior Engineer</title>
    <region>Anywhere in the World</region>
    <country>🇺🇸 United States (US only), and Canada</country>
    <type>Full-Time</type>
    <description><![CDATA[<p>Fully remote &amp; async.</p>]]></description>
    <pubDate>Mon, 30 Nov 2026 10:00:00 +0100</pubDate>
    <link>https://weworkremotely.com/remote-jobs/acme-senior-engineer</link>
    <guid>https://weworkremotely.com/remote-jobs/acme-senior-engineer</guid>
  </item>
  <item>
    <title>Just a title</title>
    <region>USA Only</region>
    <pubDate>Tue, 01 Dec 2026 08:00:00 GMT</pubDate>
    <guid>https://weworkremotely.com/remote-jobs/just-a-title</guid>
  </item>
  <item>
    <title>Acme: Other</title>
    <link>https://weworkremotely.com/categories/remote-design-jobs</link>
  </item>
  <item>
    <title>Acme: Deep</title>
    <link>https://weworkremotely.com/remote-jobs/a/b</link>
  </item>
</channel>
</rss>)";

TEST(WeWorkRemotely, ReadsTheCategoryFeed) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", "/categories/remote-design-jobs.rss",
             testserver::Reply::Text(200, std::string(kWWRFeed)));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"weworkremotely", "remote-design-jobs", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  // Of four items two survive: the third links to a category page and the fourth has one path part
  // too many.
  ASSERT_EQ(got->size(), 2u);
  const jobs::Job& a = (*got)[0];
  EXPECT_EQ(a.ID, "weworkremotely:acme:acme-senior-engineer");
  EXPECT_EQ(a.Company, "Acme");
  EXPECT_EQ(a.Title, "Senior Engineer");
  // The country is used instead of the region. The flag and the bracketed note are removed, and
  // the list is split without keeping its "and".
  EXPECT_EQ(a.Location, "United States; Canada");
  EXPECT_EQ(a.EmploymentType, "Full-time");
  EXPECT_EQ(a.DescriptionText, "Fully remote & async.");
  // 10:00 at +0100 is 09:00 UTC.
  EXPECT_EQ(a.PostedAt, base::Date(2026, 11, 30, 9, 0, 0, 0, base::Location::UTC()));
  const jobs::Job& b = (*got)[1];
  // A title without a colon is taken whole, so there is no company and the slug falls back to
  // "company". This item has a guid but no link, so the guid gives the page.
  EXPECT_EQ(b.Company, "");
  EXPECT_EQ(b.BoardSlug, "company");
  EXPECT_EQ(b.Location, "USA");
  EXPECT_EQ(b.URL, "https://weworkremotely.com/remote-jobs/just-a-title");
  EXPECT_EQ(b.PostedAt, base::Date(2026, 12, 1, 8, 0, 0, 0, base::Location::UTC()));
  ASSERT_EQ(srv->Log().size(), 1u);
  EXPECT_EQ(srv->Log()[0].header.Get("Accept"),
            "application/rss+xml, application/xml;q=0.9, */*;q=0.1");
}

TEST(WeWorkRemotely, AllFeedPathUnknownCategoryAndHTML) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The answer has status 200, so the HTML body is what must mark it as refused. This feed's path
  // is at the root, while the design feed's is under categories.
  srv->Reply("GET", "/remote-jobs.rss",
             testserver::Reply::HTML(200, "<!DOCTYPE html><html><body>Down</body></html>"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"weworkremotely", "remote-jobs", ""}, {});
  ASSERT_FALSE(got);
  EXPECT_TRUE(Refused(got.error())) << got.error().Message();

  // The unknown category is refused before a request is made, so the log still holds the one from
  // above.
  auto bad = t.client->List(base::Background(), {"weworkremotely", "remote-nope-jobs", ""}, {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(),
            "weworkremotely/remote-nope-jobs: ats: weworkremotely feed \"remote-nope-jobs\" is "
            "not one of its categories");
  EXPECT_EQ(srv->Log().size(), 1u);
}

TEST(WeWorkRemotely, NoEntityExpansionFromADocumentType) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", "/remote-jobs.rss", testserver::Reply::Text(200, R"(<?xml version="1.0"?>
<!DOCTYPE rss [<!ENTITY x "EXPANDED">]>
<rss><channel><item><title>Acme: &x;Dev</title>
<link>https://weworkremotely.com/remote-jobs/acme-dev</link></item></channel></rss>)"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"weworkremotely", "remote-jobs", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  // The document type does not cost the posting: the item is kept, and its title lacks the
  // entity's text.
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].Title.find("EXPANDED"), std::string::npos) << (*got)[0].Title;
}

// Bytes that are not UTF-8 in the feed read as U+FFFD, so the posting's
// stored JSON reads back as the same posting (found by the feed's fuzz target).
TEST(WeWorkRemotely, BytesThatAreNotUTF8ReadAsReplacementCharacters) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // F0 and E0 each open a longer UTF-8 sequence whose other bytes never follow. The space after
  // them also ends the hex escape in the literal.
  srv->Reply("GET", "/remote-jobs.rss", testserver::Reply::Text(200, "<?xml version=\"1.0\"?>\n"
      "<rss><channel><item><title>Acme: Dev</title>"
      "<link>https://weworkremotely.com/remote-jobs/acme-dev</link>"
      "<country>\xf0\xe0 United States</country></item></channel></rss>"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"weworkremotely", "remote-jobs", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  const jobs::Job& j = (*got)[0];
  EXPECT_TRUE(base::ValidUTF8(j.Location)) << j.Location;
  jobs::Job back;
  // The posting read back is compared as a whole, so text that the JSON step had altered would
  // show.
  ASSERT_TRUE(base::json::Unmarshal(base::json::Marshal(j).value(), back));
  EXPECT_EQ(back, j);
}

}  // namespace
}  // namespace kestrova::ats
