/*
 * Runs the two searchable boards, Himalayas and Jobicy, from search slug to finished postings. The
 * first tests call the slug parsers directly, with tables that pair an input with either the
 * parsed values or the start of an error. The listing tests set up a fake server, build a client
 * against it, call List with a board and a slug, then check the postings and the logged requests.
 * Small builders make the posting JSON, so a test spells out little more than the fields it is
 * about. Replies must be set before List is called, and the request log runs on until it is
 * cleared.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/client.h"
#include "ats/boards/fakeboard_test.h"
#include "ats/boards/remote.h"
#include "base/format.h"

namespace kestrova::ats {
namespace {

using testing::NewTestClient;
using testing::StartServer;

// ---- search slugs ----

TEST(HimalayasSearch, ParseTable) {
  // An empty err means the slug must parse. The rows pin that the last q wins, that tabs and runs
  // of spaces become one space, that the country is trimmed and upper-cased, and that 201
  // characters of words are too many.
  struct Case {
    std::string slug;
    std::string words, country, err;
  } cases[] = {
      {"q=nurse&q=data+analyst", "data analyst", "", ""},
      {" q=%20data%09%09engineer%20&country=br ", "data engineer", "BR", ""},
      {"country=US", "", "US", ""},
      {"country=BRA", "", "", "ats: himalayas search: country \"BRA\" is not a two-letter code"},
      {"q=a%zz", "", "", "ats: himalayas search \"q=a%zz\" is not a query string: "},
      {"q=x&page=2", "", "", "ats: himalayas search: unknown parameter \"page\""},
      {"q=a%01b", "", "", "ats: himalayas search words are too long or have control characters"},
      {"q=" + std::string(201, 'a'), "", "",
       "ats: himalayas search words are too long or have control characters"},
      {"q=+&country=", "", "", "ats: himalayas search needs words or a country"},
  };
  for (const Case& c : cases) {
    auto got = ParseHimalayasSearch(c.slug);
    if (c.err.empty()) {
      ASSERT_TRUE(got) << c.slug << ": " << got.error().Message();
      EXPECT_EQ(got->Words, c.words) << c.slug;
      EXPECT_EQ(got->Country, c.country) << c.slug;
    } else {
      ASSERT_FALSE(got) << c.slug;
      // Only the start is compared, because for a slug that is not a query string a further reason
      // follows the colon.
      EXPECT_TRUE(got.error().Message().starts_with(c.err)) << got.error().Message();
    }
  }
  // Built by hand with untidy fields, to show that Slug and label tidy them without a parse: two
  // spaces become one and "br" becomes "BR". Slug puts country before q.
  HimalayasSearch s{"data  engineer", "br"};
  EXPECT_EQ(s.Slug(), "country=BR&q=data+engineer");
  EXPECT_EQ(s.label(), "data engineer, Brazil");
  EXPECT_EQ((HimalayasSearch{"", "US"}).label(), "United States");
  EXPECT_EQ((HimalayasSearch{"", ""}).Slug(), "");
}

// Unlike Himalayas, Jobicy accepts an empty slug, as a search for everything. A geo with a space
// or an industry with a leading hyphen is refused, and "React++Native" decodes to two spaces that
// become one.
TEST(JobicySearch, ParseTableAndGeos) {
  struct Case {
    std::string slug;
    std::string geo, industry, tag, err;
  } cases[] = {
      {"geo=Europe&industry=engineering&tag=React++Native", "europe", "engineering",
       "React Native", ""},
      {"", "", "", "", ""},
      {"geo=new+zealand", "", "", "", "ats: jobicy search: geo and industry are Jobicy's slugs"},
      {"industry=-x", "", "", "", "ats: jobicy search: geo and industry are Jobicy's slugs"},
      {"count=5", "", "", "", "ats: jobicy search: unknown parameter \"count\""},
      {"tag=" + std::string(101, 'a'), "", "", "",
       "ats: jobicy search tag is too long or has control characters"},
      {"geo=%", "", "", "", "ats: jobicy search \"geo=%\" is not a query string: "},
  };
  for (const Case& c : cases) {
    auto got = ParseJobicySearch(c.slug);
    if (c.err.empty()) {
      ASSERT_TRUE(got) << c.slug << ": " << got.error().Message();
      EXPECT_EQ(got->Geo, c.geo);
      EXPECT_EQ(got->Industry, c.industry);
      EXPECT_EQ(got->Tag, c.tag);
    } else {
      ASSERT_FALSE(got) << c.slug;
      EXPECT_TRUE(got.error().Message().starts_with(c.err)) << got.error().Message();
    }
  }
  EXPECT_EQ((JobicySearch{}).Slug(), "all");
  EXPECT_EQ((JobicySearch{}).label(), "all");
  JobicySearch s{"brazil", "data-science", ""};
  EXPECT_EQ(s.Slug(), "geo=brazil&industry=data-science");
  EXPECT_EQ(s.label(), "brazil, data-science");

  // Some countries map to a region instead of a geo of their own, as "co" does to latam. Case and
  // outer spaces are ignored, and an unknown code gives an empty geo.
  std::pair<std::string, std::string> geos[] = {
      {" GB ", "uk"}, {"is", "europe"}, {"co", "latam"}, {"in", "apac"},
      {"sa", "emea"}, {"zz", ""},       {"", ""},
  };
  for (const auto& [code, want] : geos) EXPECT_EQ(jobicyGeo(code), want) << code;
}

// ---- Himalayas listing ----

std::string himalayasJob(const std::string& company, const std::string& slug,
                         const std::string& extra = "") {
  // extra is pasted in as raw JSON after the last field, so it must begin with a comma. The
  // company is used both as the name and as a part of the guid, and the tests expect the board
  // slug to come from the guid.
  return base::Sprintf(
      R"({"title":"Dev %s","companyName":"%s","guid":"https://himalayas.app/companies/%s/jobs/%s",
          "description":"<p>Remote.</p>","pubDate":1764500000%s})",
      slug, company, company, slug, extra);
}

// Numbers the postings from "from" upwards, so pages with adjoining ranges share no posting and
// the expected totals can simply be added up.
std::string himalayasPage(int from, int count) {
  std::string out = R"({"jobs":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ",";
    out += himalayasJob("acme", "job-" + std::to_string(from + i));
  }
  return out + "]}";
}

TEST(Himalayas, PostingRules) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // Expiry is measured against the test client's fetch time, so one minute on either side decides
  // between expired and open.
  const int64_t past = testing::kFetched.Unix() - 60;
  const int64_t future = testing::kFetched.Unix() + 60;
  // Five postings, of which two survive. The second has expired, the fourth has a capital in the
  // guid's company part and the fifth has one path part too many. An expiryDate of 0 means none,
  // so the third stays.
  std::string body = "{\"jobs\":[" +
      himalayasJob("acme", "senior-dev",
                   R"(,"companyName":"Other Name","locationRestrictions":["Brazil","Europe"],)"
                   R"("minSalary":90000.4,"maxSalary":120000,"currency":"usd","salaryPeriod":"annual",)"
                   R"("employmentType":"Full Time","expiryDate":)" + std::to_string(future)) +
      "," + himalayasJob("acme", "expired", ",\"expiryDate\":" + std::to_string(past)) +
      "," + himalayasJob("acme", "no-expiry", ",\"expiryDate\":0") +
      "," + himalayasJob("Acme", "upper") +
      R"(,{"title":"Deep","guid":"https://himalayas.app/companies/acme/jobs/a/b"})" + "]}";
  srv->Reply("GET", "/search", testserver::Reply::JSON(200, body));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"himalayas", "q=dev&country=BR", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  const jobs::Job& a = (*got)[0];
  EXPECT_EQ(a.ID, "himalayas:acme:senior-dev");
  EXPECT_EQ(a.BoardSlug, "acme");
  // The posting carries companyName twice and the later one wins, while the board slug still comes
  // from the guid.
  EXPECT_EQ(a.Company, "Other Name");
  EXPECT_EQ(a.Location, "Brazil; Europe");
  EXPECT_EQ(a.Compensation, (jobs::Compensation{90000, 120000, "USD", "year"}));
  EXPECT_EQ(a.EmploymentType, "Full-time");
  EXPECT_EQ(a.PostedAt, base::Unix(1764500000, 0).UTC());
  const jobs::Job& b = (*got)[1];
  EXPECT_EQ(b.ID, "himalayas:acme:no-expiry");
  // A posting without place restrictions reads as worldwide, not as the "Remote" that
  // remoteLocation gives for an empty list.
  EXPECT_EQ(b.Location, "Worldwide");
  ASSERT_EQ(srv->Log().size(), 1u);  // fewer than 20 results: the last page
  EXPECT_EQ(srv->Log()[0].query, "country=BR&page=1&q=dev");
}

// The service's published schema: places as objects, dates in
// milliseconds and the guid a bare posting id, whose page is made from the
// company's slug (the answer's own, else one made of the name).
TEST(Himalayas, SchemaShapesReadAsTheOlderOnes) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The 123 milliseconds at the end are dropped: the posting must be dated 1764500000 seconds. Its
  // expiry is set 3650 days later, which keeps it open.
  const int64_t ms = 1764500000123;
  const int64_t past_ms = (testing::kFetched.Unix() - 60) * 1000;
  // Four postings, of which two survive: "gone-1" expired a minute before the fetch, and "Not An
  // Id" has spaces, which the id pattern refuses. Among the places, an object without a name adds
  // nothing, and a plain string is still read.
  std::string body = base::Sprintf(
      R"({"jobs":[)"
      R"({"title":"Senior Engineer","companyName":"Stripe","companySlug":"stripe",)"
      R"("guid":"stripe-senior-software-engineer-abc123","pubDate":%d,"expiryDate":%d,)"
      R"("locationRestrictions":[{"alpha2":"BR","name":"Brazil","slug":"brazil"},"Portugal",{"alpha2":"XX"}],)"
      R"("applicationLink":"https://himalayas.app/apply/abc123","description":"<p>x</p>"},)"
      R"({"title":"No Slug","companyName":"Café & Co.","guid":"dev-1","pubDate":1764500000},)"
      R"({"title":"Gone","companySlug":"acme","guid":"gone-1","expiryDate":%d},)"
      R"({"title":"Bad Id","companySlug":"acme","guid":"Not An Id"}]})",
      ms, ms + 86400000LL * 3650, past_ms);
  srv->Reply("GET", "/search", testserver::Reply::JSON(200, body));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"himalayas", "q=dev&country=BR", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  const jobs::Job& a = (*got)[0];
  EXPECT_EQ(a.ID, "himalayas:stripe:stripe-senior-software-engineer-abc123");
  EXPECT_EQ(a.URL, "https://himalayas.app/companies/stripe/jobs/stripe-senior-software-engineer-abc123");
  EXPECT_EQ(a.ApplyURL, "https://himalayas.app/apply/abc123");
  EXPECT_EQ(a.Location, "Brazil; Portugal");
  EXPECT_EQ(a.PostedAt, base::Unix(1764500000, 0).UTC());
  const jobs::Job& b = (*got)[1];
  EXPECT_EQ(b.ID, "himalayas:cafe-co:dev-1");
  EXPECT_EQ(b.URL, "https://himalayas.app/companies/cafe-co/jobs/dev-1");
  // This date was given in seconds and the first posting's in milliseconds, yet both give the same
  // moment: the unit has to be told from the number, since no field names it.
  EXPECT_EQ(b.PostedAt, base::Unix(1764500000, 0).UTC());

  // The host of the pages made from an id is a setting.
  t.client->LinkHosts["himalayas"] = "eu.himalayas.app";
  // The server's reply still stands from the first listing. The new host is a subdomain of a known
  // board; boardPage would refuse a page on an unrelated one.
  got = t.client->List(base::Background(), {"himalayas", "q=dev&country=BR", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_FALSE(got->empty());
  EXPECT_EQ((*got)[0].URL,
            "https://eu.himalayas.app/companies/stripe/jobs/stripe-senior-software-engineer-abc123");
}

TEST(Himalayas, ImplausibleDatesAreLeftOut) {
  // A date past the year 9999 (or too large to convert), read as seconds or
  // as milliseconds, is no date: the posting stays, undated and unexpired,
  // and still has its JSON form.
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The second value is the first millisecond of the year 10000, so it marks the edge of the
  // range. 1e30 and -1e30 do not fit a 64-bit integer.
  const std::string wild[] = {"17644607052800000", "253402300800000", "1e30", "-1e30"};
  std::string body = R"({"jobs":[)";
  for (size_t i = 0; i < std::size(wild); ++i) {
    if (i > 0) body += ",";
    body += base::Sprintf(
        R"({"title":"Dev","companyName":"Acme","guid":"https://himalayas.app/companies/acme/jobs/j%d",)"
        R"("description":"<p>x</p>","pubDate":%s,"expiryDate":%s})",
        static_cast<int>(i), wild[i], wild[i]);
  }
  body += "]}";
  srv->Reply("GET", "/search", testserver::Reply::JSON(200, body));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"himalayas", "q=dev", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), std::size(wild));
  for (const jobs::Job& j : *got) {
    EXPECT_TRUE(j.PostedAt.IsZero()) << j.ID;
    EXPECT_TRUE(base::json::Marshal(j).has_value()) << j.ID;
  }
}

TEST(Himalayas, PagesCapsAndLaterPageFailure) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // Pages 1 and 2 are full at 20 postings, so the client goes on asking; a request for a later
  // page fails.
  srv->Handle("GET", "/search", [](const testserver::Request& r) {
    if (r.query.find("page=1") != std::string::npos) {
      return testserver::Reply::JSON(200, himalayasPage(0, 20));
    }
    if (r.query.find("page=2") != std::string::npos) {
      return testserver::Reply::JSON(200, himalayasPage(20, 20));
    }
    return testserver::Reply::JSON(500, "{}");
  });
  auto t = NewTestClient(*srv);
  // Page 3 fails: pages 1 and 2 stand.
  auto got = t.client->List(base::Background(), {"himalayas", "country=us", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->size(), 40u);
  ASSERT_EQ(srv->Log().size(), 3u);
  // Without search words the request asks for recent postings first; a search with words, as in
  // PostingRules, sends no sort.
  EXPECT_EQ(srv->Log()[0].query, "country=US&page=1&sort=recent");

  srv->ClearLog();
  // The cap falls inside page 2: 20 postings and then 5 more, so a third page is not requested.
  t.client->MaxJobsPerBoard = 25;
  got = t.client->List(base::Background(), {"himalayas", "q=x", ""}, {});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 25u);
  EXPECT_EQ(srv->Log().size(), 2u);
}

TEST(Himalayas, AtMostSixtyAndCancelledLaterPageFails) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The handler ignores the page number and counts its calls, atomically because the server may
  // answer on another thread. Each call gives 30 new postings, so two reach the limit of 60 and a
  // third is not made.
  std::atomic<int> n{0};
  srv->Handle("GET", "/search", [&](const testserver::Request&) {
    int k = n++;
    return testserver::Reply::JSON(200, himalayasPage(k * 30, 30));
  });
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"himalayas", "q=x", ""}, {});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 60u);
  EXPECT_EQ(srv->Log().size(), 2u);

  // The handler set below replaces the one above. It cancels the caller's context before failing
  // page 2, and then the 20 postings of page 1 are not returned: unlike an ordinary later failure,
  // one after cancellation fails the whole listing.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  srv->Handle("GET", "/search", [&, cancel = cancel](const testserver::Request& r) {
    if (r.query.find("page=1") != std::string::npos) {
      return testserver::Reply::JSON(200, himalayasPage(0, 20));
    }
    cancel();
    return testserver::Reply::JSON(500, "{}");
  });
  got = t.client->List(ctx, {"himalayas", "q=x", ""}, {});
  ASSERT_FALSE(got);
}

TEST(Himalayas, FirstPageFailureIsAnError) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // With no earlier page to keep, a failed first page fails the listing. The board and slug stand
  // before the message.
  srv->Reply("GET", "/search", testserver::Reply::JSON(503, "{}"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"himalayas", "q=x", ""}, {});
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Message().starts_with("himalayas/q=x: ats: ")) << got.error().Message();
  auto bad = t.client->List(base::Background(), {"himalayas", "country=BRA", ""}, {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(srv->Log().size(), 1u);  // the bad slug made no request
}

// ---- Jobicy listing ----

std::string jobicyJob(int id, const std::string& extra = "") {
  // The fixed fields exercise several rules: the first job type wins over the second, jobGeo is
  // split at commas with a blank entry in it, and pubDate has no time zone. extra works as in
  // himalayasJob.
  return base::Sprintf(
      R"({"id":%d,"url":"https://jobicy.com/jobs/%d-dev","jobTitle":"Dev %d","companyName":"Acme",)"
      R"("jobType":["Contract","Full-Time"],"jobGeo":"Anywhere, Brazil,  ,Europe",)"
      R"("jobDescription":"<p>x</p>","pubDate":"2026-11-30 10:00:00"%s})",
      static_cast<int64_t>(id), static_cast<int64_t>(id), static_cast<int64_t>(id), extra);
}

TEST(Jobicy, AllCursorAndPostingRules) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // Posting 2 is on both pages and must appear once. The second page offers a further cursor, c3,
  // yet the log must show two requests, so paging stops there.
  srv->Handle("GET", "/v2/remote-jobs", [](const testserver::Request& r) {
    if (r.query.find("cursor=") == std::string::npos) {
      return testserver::Reply::JSON(
          200, R"({"hasMore":true,"nextCursor":"c2","jobs":[)" +
                   jobicyJob(1, R"(,"salaryMin":1e400,"salaryMax":5000,"salaryCurrency":"BRL","salaryPeriod":"month")") +
                   "," + jobicyJob(2) + "]}");
    }
    return testserver::Reply::JSON(200, R"({"hasMore":true,"nextCursor":"c3","jobs":[)" +
                                            jobicyJob(2) + "," + jobicyJob(3) + "]}");
  });
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"jobicy", "geo=brazil", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 3u);
  const jobs::Job& a = (*got)[0];
  EXPECT_EQ(a.ID, "jobicy:acme:1");
  // "Anywhere" is written as "Worldwide", the blank entry is gone, and Brazil moves to the front
  // because geo=brazil was searched.
  EXPECT_EQ(a.Location, "Brazil; Worldwide; Europe");
  EXPECT_EQ(a.EmploymentType, "Contract");
  // 1e400 does not fit a double and counts as absent, so the maximum of 5000 stands for both ends.
  EXPECT_EQ(a.Compensation, (jobs::Compensation{5000, 5000, "BRL", "month"}));
  EXPECT_EQ(a.ApplyURL, "https://jobicy.com/jobs/1-dev");
  ASSERT_EQ(srv->Log().size(), 2u);
  EXPECT_EQ(srv->Log()[0].query, "count=100&geo=brazil");
  EXPECT_EQ(srv->Log()[1].query, "count=100&cursor=c2&geo=brazil");
}

// The documented answer: yearly pay beside the currency, one text for the
// job type, no cursor; the documented address under the built-in base.
TEST(Jobicy, DocumentedAnswerAndAddress) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The two postings take different routes to their pay. The first uses the annual fields, which
  // need no period. The second's annual maximum is text, so its plain salary fields are read with
  // their hourly period, and the missing currency becomes USD.
  srv->Reply("GET", "/v2/remote-jobs",
             testserver::Reply::JSON(
                 200, R"({"apiVersion":"2","jobCount":2,"jobs":[)"
                      R"({"id":101,"url":"https://jobicy.com/jobs/101-data-engineer","jobSlug":"101-data-engineer",)"
                      R"("jobTitle":"Data Engineer","companyName":"Acme","jobIndustry":["Data Science"],)"
                      R"("jobType":"full-time","jobGeo":"LATAM, USA","jobLevel":"Senior",)"
                      R"("jobExcerpt":"Pipelines","jobDescription":"<p>Pipelines.</p>",)"
                      R"("pubDate":"2026-11-30 10:00:00","annualSalaryMin":90000,"annualSalaryMax":120000,)"
                      R"("salaryCurrency":"USD"},)"
                      R"({"id":102,"url":"https://jobicy.com/jobs/102-designer","jobTitle":"Designer",)"
                      R"("companyName":"Acme","jobType":["Part-Time"],"jobGeo":"Anywhere",)"
                      R"("annualSalaryMax":"n/a","salaryMin":20,"salaryMax":30,"salaryPeriod":"hourly"}]})"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"jobicy", "geo=usa", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  const jobs::Job& a = (*got)[0];
  EXPECT_EQ(a.ID, "jobicy:acme:101");
  EXPECT_EQ(a.Location, "USA; LATAM");
  EXPECT_EQ(a.EmploymentType, "Full-time");
  EXPECT_EQ(a.Compensation, (jobs::Compensation{90000, 120000, "USD", "year"}));
  const jobs::Job& b = (*got)[1];
  EXPECT_EQ(b.Location, "Worldwide");
  EXPECT_EQ(b.EmploymentType, "Part-time");
  EXPECT_EQ(b.Compensation, (jobs::Compensation{20, 30, "USD", "hour"}));
  ASSERT_EQ(srv->Log().size(), 1u);
  EXPECT_EQ(srv->Log()[0].query, "count=100&geo=usa");

  // Without an override the request goes to the service's documented
  // address (answered here without any network).
  auto c = NewClient(std::make_shared<http::FuncClient>(
      [](const base::Context&, const http::Request& req) -> base::Result<http::Response> {
        // Every other address gets a body that is not JSON, so the listing succeeds only if the
        // client built exactly the expected one. An empty job list is a success.
        http::Response r;
        r.status = 200;
        r.url = req.url;
        r.header.Set("Content-Type", "application/json");
        r.body = req.url == "https://jobicy.com/api/v2/remote-jobs?count=100" ? R"({"jobs":[]})" : "nope";
        return r;
      }));
  c->ETags = nullptr;
  auto none = c->List(base::Background(), {"jobicy", "all", ""}, {});
  EXPECT_TRUE(none) << none.error().Message();
}

TEST(Jobicy, EndsWithoutCursorAndKeepsFirstPageOnLaterFailure) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // hasMore without a cursor leaves nothing to ask with, so one request ends the listing. The slug
  // below has spaces around "all", which are trimmed.
  srv->Script("GET", "/v2/remote-jobs",
              {testserver::Reply::JSON(200, R"({"hasMore":true,"nextCursor":"","jobs":[)" +
                                                jobicyJob(1) + "]}")});
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"jobicy", " all ", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->size(), 1u);
  ASSERT_EQ(srv->Log().size(), 1u);
  EXPECT_EQ(srv->Log()[0].query, "count=100");

  srv->ClearLog();
  srv->Script("GET", "/v2/remote-jobs",
              {testserver::Reply::JSON(200, R"({"hasMore":true,"nextCursor":"n","jobs":[)" +
                                                jobicyJob(1) + "]}"),
               testserver::Reply::JSON(500, "{}")});
  got = t.client->List(base::Background(), {"jobicy", "all", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->size(), 1u);
  EXPECT_EQ(srv->Log().size(), 2u);
}

TEST(Jobicy, CapOfTwoHundred) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  std::string body = R"({"hasMore":true,"nextCursor":"n","jobs":[)";
  for (int i = 1; i <= 150; ++i) body += (i > 1 ? "," : "") + jobicyJob(i);
  std::string body2 = R"({"hasMore":false,"jobs":[)";
  // The comma test uses 151 because this page's list starts there; a leading comma would make the
  // JSON invalid. Both pages hold 150 postings, more than the 100 asked for, so the total of 300
  // must be cut to 200.
  for (int i = 151; i <= 300; ++i) body2 += (i > 151 ? "," : "") + jobicyJob(i);
  srv->Script("GET", "/v2/remote-jobs",
              {testserver::Reply::JSON(200, body + "]}"), testserver::Reply::JSON(200, body2 + "]}")});
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"jobicy", "all", ""}, {});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 200u);
  t.client->MaxJobsPerBoard = 100;
  // One answer is enough here although it offers a cursor: its 150 postings already pass the cap
  // of 100.
  srv->Script("GET", "/v2/remote-jobs", {testserver::Reply::JSON(200, body + "]}")});
  got = t.client->List(base::Background(), {"jobicy", "all", ""}, {});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 100u);
}

}  // namespace
}  // namespace kestrova::ats
