/*
 * Checks how a search result becomes a job, first with plain tables and then through the client
 * against a local fake server. The tables cover the choice of link, host matching, relative dates
 * and field mapping, with kNow as the fixed clock. The direct-mode tests set replies, call
 * GoogleJobsPage or List, and then read the server's log to see what was asked. The last tests
 * check that the API key stays out of cache keys and error texts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/cache.h"
#include "ats/boards/client.h"
#include "ats/boards/fakeboard_test.h"
#include "ats/boards/google_jobs.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

using testing::NewTestClient;
using testing::StartServer;

// Noon on the 31st, so that going back one month meets a day February lacks.
const base::Time kNow = base::Date(2026, 3, 31, 12, 0, 0, 0, base::Location::UTC());

TEST(PickApplyLink, Order) {
  using V = std::vector<std::string>;
  const std::string agg = "https://www.linkedin.com/jobs/view/1";
  const std::string employer = "https://careers.acme.example/1";
  const std::string posting = "https://boards.greenhouse.io/acme/jobs/42";
  // A board address without a posting number: it beats the employer's site, but its ExternalID is
  // expected to be empty.
  const std::string board = "https://boards.greenhouse.io/acme";
  // ext is empty unless a posting is picked. Plain http links are dropped, so an https share link
  // wins over an http employer page, and with neither the result is empty.
  struct Case {
    V links;
    std::string share, want, ext;
  } cases[] = {
      {{agg, employer}, "", employer, ""},
      {{posting, agg, employer}, "", posting, "42"},
      {{agg, employer, posting}, "", posting, "42"},
      {{agg, board, employer}, "", board, ""},
      {{" " + agg + " "}, "", agg, ""},
      {{"http://careers.acme.example/1"}, "https://share.example/x", "https://share.example/x", ""},
      {{"http://careers.acme.example/1", "notalink"}, "http://share.example/x", "", ""},
      {{}, "", "", ""},
  };
  for (const Case& c : cases) {
    PickedLink got = pickApplyLink(c.links, c.share);
    EXPECT_EQ(got.Link, c.want) << c.links.size() << " " << c.share;
    EXPECT_EQ(got.ExternalID, c.ext);
  }
  PickedLink known = pickApplyLink(V{agg, posting}, "");
  EXPECT_EQ(known.Source, "greenhouse");
  EXPECT_EQ(known.BoardSlug, "acme");
}

TEST(HostTests, AggregatorsAndIndeed) {
  // "Reed.co.uk." matches only with its capital lowered and its final dot dropped; "notindeed.com"
  // fails since no dot comes before the name, "indeed.example.org" since "example" is too long for
  // a suffix.
  std::pair<std::string, bool> agg[] = {
      {"www.indeed.com", true},   {"br.indeed.com", true},  {"indeed.co.uk", true},
      {"lnkd.in", true},          {"www.glassdoor.com.br", true}, {"Reed.co.uk.", true},
      {"remoteok.com", true},     {"careers.acme.com", false}, {"notindeed.com", false},
      {"indeed.example.org", false}, {"", false},
  };
  for (const auto& [h, want] : agg) EXPECT_EQ(IsAggregatorHost(h), want) << h;
  EXPECT_TRUE(IsIndeedHost("uk.INDEED.com"));
  EXPECT_FALSE(IsIndeedHost("linkedin.com"));
  EXPECT_TRUE(isAggregator("https://www.dice.com/job/1"));
  EXPECT_FALSE(isAggregator("::not a url"));
  EXPECT_TRUE(isHTTPS("https://a.example/x"));
  EXPECT_FALSE(isHTTPS("https:///x"));
  EXPECT_FALSE(isHTTPS("http://a.example/x"));
}

TEST(RelativePosted, Table) {
  // The long row of nines overflows int64 and so gives the zero time, as do "Posted yesterday",
  // which has no count, and the empty text. "30+ days ago" is read as exactly 30.
  struct Case {
    std::string text;
    base::Time want;
  } cases[] = {
      {"Just posted", kNow},
      {" Today ", kNow},
      {"3 days ago", kNow.AddDate(0, 0, -3)},
      {"30+ days ago", kNow.AddDate(0, 0, -30)},
      {"2 hrs ago", kNow.Add(-2 * base::Hour)},
      {"45 mins ago", kNow.Add(-45 * base::Minute)},
      {"1 week ago", kNow.AddDate(0, 0, -7)},
      {"1 month ago", base::Date(2026, 3, 3, 12, 0, 0, 0, base::Location::UTC())},  // Feb 31 normalised
      {"5 years ago", kNow.AddDate(-5, 0, 0)},
      {"Posted yesterday", base::Time{}},
      {"99999999999999999999 days ago", base::Time{}},
      {"", base::Time{}},
  };
  for (const Case& c : cases) EXPECT_EQ(relativePosted(c.text, kNow), c.want) << c.text;
}

TEST(MapGoogleJobsListing, Fields) {
  GoogleJobsListing l;
  l.Title = " Data Engineer ";
  l.Company = " Acme Ltda. ";
  l.Location = " Lisbon, Portugal ";
  l.Description = " Build pipelines. ";
  l.PostedText = "3 days ago";
  l.SalaryText = "€50K–€70K a year";
  l.ScheduleType = " Full-time ";
  l.WorkFromHome = true;
  // The aggregator comes first, so taking the second link shows that the offered order alone
  // doesn't decide.
  l.ApplyLinks = {"https://www.indeed.com/x", "https://careers.acme.example/de"};
  auto j = MapGoogleJobsListing(kNow, l);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->Source, "google_jobs");
  EXPECT_EQ(j->BoardSlug, "search");
  ASSERT_EQ(j->ExternalID.size(), 16u);
  EXPECT_EQ(j->ID, "google_jobs:search:" + j->ExternalID);
  // Pins the text that is hashed: lower-cased, without "Ltda." and the comma, the parts joined by
  // newlines. If it changes, the same listing gets another ID.
  EXPECT_EQ(j->ExternalID,
            base::Sha256Hex("acme\ndata engineer\nlisbon portugal").substr(0, 16));
  EXPECT_EQ(j->URL, "https://careers.acme.example/de");
  EXPECT_EQ(j->ApplyURL, j->URL);
  EXPECT_EQ(j->WorkMode, "remote");
  EXPECT_EQ(j->EmploymentType, "Full-time");
  EXPECT_EQ(j->PostedAt, kNow.AddDate(0, 0, -3));
  EXPECT_FALSE(j->FromLink);
  ASSERT_TRUE(j->Compensation);
  EXPECT_EQ(j->Compensation->Interval, "year");

  // The listing still says "3 days ago", so this checks that a set time beats the text; the
  // posting link, although added last, must beat the other two and give the ID.
  l.PostedAt = base::Date(2026, 1, 2, 3, 0, 0, 0, base::Location::UTC());
  l.ApplyLinks.push_back("https://boards.greenhouse.io/acme/jobs/42");
  auto k = MapGoogleJobsListing(kNow, l);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->ID, "greenhouse:acme:42");
  EXPECT_TRUE(k->FromLink);
  EXPECT_EQ(k->PostedAt, l.PostedAt);

  GoogleJobsListing no_title = l;
  no_title.Title = " ";
  EXPECT_FALSE(MapGoogleJobsListing(kNow, no_title));
  GoogleJobsListing no_link = l;
  no_link.ApplyLinks = {"http://plain.example/x"};
  EXPECT_FALSE(MapGoogleJobsListing(kNow, no_link));
}

// ---- the direct mode ----

constexpr std::string_view kKey = "s3cr/t+key";

// The company and place are the same in each result, so the title alone decides the ID. There is
// no description, which makes the mapping build one from the highlights.
std::string result(const std::string& title, const std::string& link) {
  return base::Sprintf(
      R"({"title":"%s","company_name":"Acme","location":"Berlin","apply_options":[{"title":"x","link":"%s"}],)"
      R"("job_highlights":[{"title":"Duties","items":["a","b"]},{"title":"Perks","items":["c"]}],)"
      R"("detected_extensions":{"posted_at":"2 days ago","schedule_type":"Full-time"}})",
      title, link);
}

TEST(GoogleJobsDirect, PagesTokensAndMerge) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The first reply holds two results that share an ID and one without a title, so one job is
  // left. The reply to a token holds the same "Dev" again, a new "Ops" and no further token.
  srv->Handle("GET", "/search.json", [](const testserver::Request& r) {
    if (r.query.find("next_page_token=") == std::string::npos) {
      return testserver::Reply::JSON(
          200, R"({"search_metadata":{"status":" Cached "},"jobs_results":[)" +
                   result("Dev", "https://a.example/1") + "," + result("Dev", "https://a.example/2") +
                   "," + result("", "https://a.example/3") +
                   R"(],"serpapi_pagination":{"next_page_token":"t2"}})");
    }
    return testserver::Reply::JSON(200, R"({"jobs_results":[)" + result("Dev", "https://a.example/1") +
                                            "," + result("Ops", "https://a.example/4") + "]}");
  });
  auto t = NewTestClient(*srv);
  // The spaces must be gone from the request; the query check below expects the trimmed key.
  t.client->SerpAPIKey = " " + std::string(kKey) + " ";
  auto page = t.client->GoogleJobsPage(base::Background(), GoogleJobsSearch{.Q = "dev"}, "");
  ASSERT_TRUE(page) << page.error().Message();
  EXPECT_TRUE(page->Cached);
  ASSERT_EQ(page->Jobs.size(), 1u);  // same company, title and place: one job
  EXPECT_EQ(page->Jobs[0].DescriptionText, "Duties\na\nb\n\nPerks\nc");
  EXPECT_EQ(page->NextPageToken, "t2");
  ASSERT_EQ(srv->Log().size(), 1u);
  // The parameters are in byte order, the key is escaped, and neither a page token nor "pages" is
  // sent.
  EXPECT_EQ(srv->Log()[0].query,
            "api_key=" + base::url::QueryEscape(kKey) + "&engine=google_jobs&q=dev");

  // Without this the counts below would include the request made above.
  srv->ClearLog();
  auto all = t.client->List(base::Background(), {"google_jobs", "q=dev&pages=3", ""}, {});
  ASSERT_TRUE(all) << all.error().Message();
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[1].Title, "Ops");
  ASSERT_EQ(srv->Log().size(), 2u);  // the second page had no token
  EXPECT_NE(srv->Log()[1].query.find("next_page_token=t2"), std::string::npos);
}

TEST(GoogleJobsDirect, ErrorsAndNoKey) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  auto t = NewTestClient(*srv);
  // The empty log below shows that the missing key is noticed before any request is sent.
  auto none = t.client->List(base::Background(), {"google_jobs", "q=dev", ""}, {});
  ASSERT_FALSE(none);
  EXPECT_TRUE(base::Is(none.error(), ErrGoogleJobsNoKey));
  EXPECT_TRUE(srv->Log().empty());

  t.client->SerpAPIKey = std::string(kKey);
  // The replies are used in this order, one for each of the three calls below: no hits, an error
  // inside a 200, a 401.
  srv->Script("GET", "/search.json",
              {testserver::Reply::JSON(
                   200, R"({"error":"Google hasn't returned any results for this query."})"),
               testserver::Reply::JSON(200, R"({"error":"Invalid API key s3cr/t+key."})"),
               testserver::Reply::JSON(401, R"({"error":"no"})")});
  auto empty = t.client->GoogleJobsPage(base::Background(), GoogleJobsSearch{.Q = "x"}, "");
  ASSERT_TRUE(empty) << empty.error().Message();
  EXPECT_TRUE(empty->Jobs.empty());
  EXPECT_TRUE(empty->NextPageToken.empty());

  auto api = t.client->GoogleJobsPage(base::Background(), GoogleJobsSearch{.Q = "x"}, "");
  ASSERT_FALSE(api);
  EXPECT_EQ(api.error().Message(), "serpapi: Invalid API key REDACTED.");

  auto status = t.client->List(base::Background(), {"google_jobs", "q=x", ""}, {});
  ASSERT_FALSE(status);
  const std::string msg = status.error().Message();
  EXPECT_EQ(msg.find("s3cr"), std::string::npos) << msg;
  EXPECT_NE(msg.find("api_key=REDACTED"), std::string::npos) << msg;
  // The status error carries its URL apart from the message, so both are checked.
  const StatusError* se = base::As<StatusError>(status.error());
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->Code, 401);
  EXPECT_EQ(se->URL.find("s3cr"), std::string::npos);
}

TEST(GoogleJobsDirect, KeyNeverInTheCacheKey) {
  // Two addresses that differ only in the key give one cache key, and the key is also left out
  // when it stands last; a parameter whose name merely ends in api_key is kept.
  EXPECT_EQ(etagKey("https://s.example/search.json?api_key=SECRET&q=x", {}),
            etagKey("https://s.example/search.json?api_key=OTHER&q=x", {}));
  EXPECT_EQ(etagKey("https://s.example/search.json?q=x&api_key=SECRET", {}).find("SECRET"),
            std::string::npos);
  EXPECT_NE(etagKey("https://s.example/a?xapi_key=1", {}).find("xapi_key=1"), std::string::npos);
}

TEST(Redact, RawEscapedAndKinds) {
  // The space and the slash make the escaped spelling differ from the raw one, and the URL below
  // holds both.
  const std::string key = "k y/1";
  base::Error status = NewStatusError("https://s.example/?api_key=k+y%2F1&x=k y/1", 500);
  base::Error r = redact(status, key);
  EXPECT_EQ(r.Message(), "ats: https://s.example/?api_key=REDACTED&x=REDACTED returned HTTP 500");
  ASSERT_NE(base::As<StatusError>(r), nullptr);
  EXPECT_EQ(base::As<StatusError>(r)->URL, "https://s.example/?api_key=REDACTED&x=REDACTED");

  base::Error page = redact(NewPageError("https://s.example/?api_key=k+y%2F1"), key);
  EXPECT_TRUE(Refused(page));

  base::Error cause = base::Error::New("unexpected end of JSON input");
  // %% prints one percent sign, so the text holds the escaped key while the cause does not; the
  // cause therefore survives and base::Is finds it.
  base::Error decode = base::Errorf("decode https://s.example/?api_key=k+y%%2F1: %w", cause);
  base::Error rd = redact(decode, key);
  EXPECT_EQ(rd.Message().find("k+y"), std::string::npos);
  EXPECT_TRUE(base::Is(rd, cause));

  base::Error clean = base::Error::New("nothing secret");
  EXPECT_TRUE(redact(clean, key) == clean);
}

}  // namespace
}  // namespace kestrova::ats
