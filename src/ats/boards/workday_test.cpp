/*
 * Tests the Workday reader through the client against a fake server, and the slug and text helpers
 * directly. Page numbers its postings, so a page's content follows from its offset; the handlers
 * read that offset with AskOf, and Offsets turns the request log into the list of pages asked for,
 * which shows where paging stopped. Gated servers hold back the later pages so that a test can act
 * while a batch is under way.
 */
#include "ats/boards/workday.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/client.h"
#include "ats/boards/fakeboard_test.h"
#include "ats/boards/golden_test.h"
#include "base/format.h"
#include "base/json.h"

namespace kestrova::ats {
namespace {

using testing::NewTestClient;
using testing::ReadTestdata;
using testing::StartServer;

constexpr std::string_view kJobs = "/wday/cxs/acme/External/jobs";
constexpr std::string_view kPublic = "https://acme.wd5.myworkdayjobs.com/External";
// Written in capitals while kJobs has the tenant in lower case, so the listing tests also cover
// the normalising of the slug.
const jobs::Board kBoard{"workday", "ACME.WD5/External", ""};

struct PageAsk {
  // Starts at -1, so that a body without an offset is not mistaken for a request for the first
  // page.
  int64_t offset = -1;
  std::string searchText;
  int64_t limit = 0;
};
KESTROVA_JSON(PageAsk, M("offset", &Self::offset), M("searchText", &Self::searchText),
              M("limit", &Self::limit))

PageAsk AskOf(const testserver::Request& r) {
  PageAsk a;
  EXPECT_TRUE(base::json::Unmarshal(r.body, a)) << r.body;
  return a;
}

// One page of a site whose postings are numbered from 0; `posted` gives
// each posting's relative date.
std::string Page(int64_t total, int64_t offset, int64_t count,
                 const std::function<std::string(int64_t)>& posted) {
  // Posting i has the path "/job/Remote/Job_R" followed by i, so pages at different offsets share
  // no path unless a handler repeats an offset on purpose.
  std::string list;
  for (int64_t i = offset; i < offset + count; ++i) {
    if (!list.empty()) list += ",";
    list += base::Sprintf(
        R"({"title":"Job %d","externalPath":"/job/Remote/Job_R%d","postedOn":"%s"})", i, i,
        posted(i));
  }
  return base::Sprintf(R"({"total":%d,"jobPostings":[%s]})", total, list);
}

std::string Today(int64_t) { return "Posted Today"; }

// A site of `total` postings served page by page.
void ServeSite(testserver::Server& srv, int64_t total,
               std::function<std::string(int64_t)> posted = Today) {
  // The total and the date function are captured by value, because the handler runs after
  // ServeSite has returned.
  srv.Handle("POST", std::string(kJobs), [total, posted](const testserver::Request& r) {
    PageAsk a = AskOf(r);
    // Held at 0 or more, so an offset past the total gets an empty page. Of 45 postings, offset 40
    // gives 5.
    int64_t count = std::max<int64_t>(0, std::min<int64_t>(20, total - a.offset));
    return testserver::Reply::JSON(200, Page(total, a.offset, count, posted));
  });
}

// A site whose pages after the first wait at the gate.
void ServeGated(testserver::Server& srv, int64_t total, std::shared_ptr<testserver::Gate> gate) {
  srv.Handle("POST", std::string(kJobs), [total, gate](const testserver::Request& r) {
    PageAsk a = AskOf(r);
    testserver::Reply rep = testserver::Reply::JSON(
        200, Page(total, a.offset, std::min<int64_t>(20, total - a.offset), Today));
    // The first page must go out at once: the reader needs its total before it asks for a batch,
    // so with that page held nothing would ever arrive after it.
    if (a.offset > 0) rep.gate = gate;
    return rep;
  });
}

std::vector<int64_t> Offsets(const testserver::Server& srv) {
  std::vector<int64_t> out;
  for (const auto& r : srv.Log()) {
    if (r.method == "POST") out.push_back(AskOf(r).offset);
  }
  // The pages of a batch may arrive in any order, so the offsets are sorted; they tell which pages
  // were asked for, not when.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Workday, ListsThenCompletesEachPosting) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("POST", std::string(kJobs),
             testserver::Reply::JSON(200, ReadTestdata("workday_list.json")));
  for (std::string path : {"/job/Sao-Paulo---Brazil/Senior-Engineer_R-10234",
                           "/job/Remote/Data-Analyst", "/job/Berlin/Recruiter_R200"}) {
    // The analyst's path has no underscore, so its id comes from the bullet text "JR-77"; the
    // other two give "R-10234" and "R200". The id also names the reply's data file.
    std::string id = workdayExternalID(path, path.find("Analyst") != std::string::npos ? "JR-77" : "");
    srv->Reply("GET", "/wday/cxs/acme/External" + path,
               testserver::Reply::JSON(200, ReadTestdata("workday_" + id + ".json")));
  }
  auto t = NewTestClient(*srv);
  ListCoverage cov;
  ListOptions opts;
  opts.Coverage = &cov;
  auto listed = t.client->List(base::Background(), kBoard, opts);
  ASSERT_TRUE(listed) << listed.error().Message();
  testing::ExpectGolden(*listed, "workday_list.golden.json");
  EXPECT_TRUE(cov.Known);
  EXPECT_EQ(cov.Total, 4);
  // Three postings kept against a total of 4: the coverage is known but not complete.
  EXPECT_EQ(cov.Listed, 3);
  EXPECT_FALSE(cov.Complete);
  // Listing sends the search alone; the detail replies registered above are not used until Fetch.
  ASSERT_EQ(srv->Log().size(), 1u);
  EXPECT_EQ(srv->Log()[0].body,
            R"({"appliedFacets":{},"limit":20,"offset":0,"searchText":""})");
  EXPECT_EQ(srv->Log()[0].header.Get("Content-Type"), "application/json");

  // The posting that can no longer be applied to is left out.
  auto got = t.client->Fetch(base::Background(), kBoard);
  ASSERT_TRUE(got) << got.error().Message();
  testing::ExpectGolden(*got, "workday_board.golden.json");
}

TEST(Workday, PagesInBatchesOfThePerHostSlots) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // Pages after the first wait at a gate: both pages of the batch must be
  // asked for before either is answered.
  auto gate = std::make_shared<testserver::Gate>();
  // 45 postings make three pages: the first, then one batch with offsets 20 and 40.
  ServeGated(*srv, 45, gate);
  auto t = NewTestClient(*srv);
  // Starts as a failure, so the test cannot pass on a result that was never assigned.
  base::Result<std::vector<jobs::Job>> got = base::Fail(base::Error());
  {
    // List blocks until its batch is answered, so it runs on a thread of its own while this one
    // works the gate.
    std::jthread lister([&] { got = t.client->List(base::Background(), kBoard, {}); });
    // A reader that asked for one page at a time would get stuck with a single arrival, and this
    // wait would time out. It is an EXPECT because leaving the block early would skip Open, and
    // the join at its end would then wait for a listing still held at the gate.
    EXPECT_TRUE(gate->WaitArrived(2, 10 * base::Second));
    gate->Open();
  }
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->size(), 45u);
  EXPECT_EQ(Offsets(*srv), (std::vector<int64_t>{0, 20, 40}));
}

TEST(Workday, PagingStops) {
  struct Case {
    std::string name;
    int64_t total;
    // 0 keeps the client's default, which the case with 500 postings shows to be 200.
    int64_t max_jobs;
    std::function<std::string(int64_t)> posted;
    base::Time since;
    std::string search;
    size_t want;
    std::vector<int64_t> offsets;
    bool complete;
  };
  // The test client's clock stands at 1 December 2026, as DetailLocations shows, so "30+ Days Ago"
  // means 1 November and lies before this date, while "Today" lies after it.
  const base::Time since = base::Date(2026, 11, 20, 8, 0, 0, 0, base::Location::UTC());
  auto old = [](int64_t) -> std::string { return "Posted 30+ Days Ago"; };
  // One new posting on the first page is enough to go on; the batch at 20 and 40 then reaches the
  // total of 60.
  auto one_new = [](int64_t i) -> std::string { return i == 7 ? "Posted Today" : "Posted 30+ Days Ago"; };
  // "Posted a week ago" gives no date, and an undated posting counts as not older, so paging goes
  // on as if it were new.
  auto unreadable = [](int64_t i) -> std::string { return i == 7 ? "Posted a week ago" : "Posted 30+ Days Ago"; };
  // The first page is new and the whole batch at 20 and 40 is old, so the listing stops with 60 of
  // 200 postings and offset 60 is never asked for.
  auto old_after_20 = [](int64_t i) -> std::string { return i < 20 ? "Posted Today" : "Posted 30+ Days Ago"; };
  // With a limit of 30 the page at 20 is read in full but only 10 of its postings are kept. The
  // old first page still yields its 20 postings, as the cut-off stops paging and drops nothing.
  const Case cases[] = {
      {"short first page", 12, 0, Today, {}, "", 12, {0}, true},
      {"default limit", 500, 0, Today, {}, "", 200, {0, 20, 40, 60, 80, 100, 120, 140, 160, 180}, false},
      {"limit 30", 100, 30, Today, {}, "", 30, {0, 20}, false},
      {"old first page", 100, 0, old, since, "", 20, {0}, false},
      {"one new posting", 60, 0, one_new, since, "", 60, {0, 20, 40}, true},
      {"unreadable date", 60, 0, unreadable, since, "", 60, {0, 20, 40}, true},
      {"old batch", 200, 0, old_after_20, since, "", 60, {0, 20, 40}, false},
      {"search ignores cut-off", 60, 0, old, since, "engineer", 60, {0, 20, 40}, true},
  };
  for (const Case& c : cases) {
    // A new server for each case, so that its log holds this case's requests alone.
    auto srv = StartServer();
    ASSERT_TRUE(srv);
    ServeSite(*srv, c.total, c.posted);
    auto t = NewTestClient(*srv);
    t.client->MaxJobsPerBoard = c.max_jobs;
    ListCoverage cov;
    ListOptions opts;
    opts.Coverage = &cov;
    opts.Since = c.since;
    opts.SearchText = c.search;
    auto got = t.client->List(base::Background(), kBoard, opts);
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    EXPECT_EQ(got->size(), c.want) << c.name;
    // The count alone would not catch a needless request: a limit of 30 gives 30 postings whether
    // or not offset 40 is asked for.
    EXPECT_EQ(Offsets(*srv), c.offsets) << c.name;
    EXPECT_EQ(cov.Total, c.total) << c.name;
    EXPECT_EQ(cov.Listed, static_cast<int64_t>(c.want)) << c.name;
    EXPECT_EQ(cov.Complete, c.complete) << c.name;
  }
}

TEST(Workday, RepeatedPathsAndFailedLaterPages) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The second page repeats the first: the listing ends with 20 jobs.
  srv->Handle("POST", std::string(kJobs), [](const testserver::Request&) {
    // Ignores the offset and claims 100 postings, so each later page brings only paths already
    // seen.
    return testserver::Reply::JSON(200, Page(100, 0, 20, Today));
  });
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), kBoard, {});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->size(), 20u);
  // Offset 40 was asked for together with 20, in one batch. The page at 20 adds nothing, which
  // ends the listing before offset 60.
  EXPECT_EQ(Offsets(*srv), (std::vector<int64_t>{0, 20, 40}));

  // A later page that fails leaves the pages before it.
  auto failing = StartServer();
  ASSERT_TRUE(failing);
  failing->Handle("POST", std::string(kJobs), [](const testserver::Request& r) {
    PageAsk a = AskOf(r);
    // Fails the second page of the first batch, so the pages at 0 and 20 remain and give 40
    // postings.
    if (a.offset == 40) return testserver::Reply::JSON(502, "{}");
    return testserver::Reply::JSON(200, Page(100, a.offset, 20, Today));
  });
  auto t2 = NewTestClient(*failing);
  ListCoverage cov;
  ListOptions opts;
  opts.Coverage = &cov;
  auto partial = t2.client->List(base::Background(), kBoard, opts);
  // The partial listing counts as a success; only the coverage below tells that 60 postings are
  // missing.
  ASSERT_TRUE(partial) << partial.error().Message();
  EXPECT_EQ(partial->size(), 40u);
  EXPECT_EQ(cov.Listed, 40);
  EXPECT_EQ(cov.Total, 100);
  EXPECT_FALSE(cov.Complete);
}

TEST(Workday, CancelledDuringABatchIsTheContextError) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  auto gate = std::make_shared<testserver::Gate>();
  ServeGated(*srv, 100, gate);
  auto t = NewTestClient(*srv);
  auto [ctx, cancel] = base::WithCancel(base::Background());
  ListCoverage cov;
  ListOptions opts;
  opts.Coverage = &cov;
  base::Result<std::vector<jobs::Job>> got = base::Fail(base::Error());
  {
    std::jthread lister([&] { got = t.client->List(ctx, kBoard, opts); });
    // Waits until both pages are under way, so that the cancellation falls in the batch and not in
    // the first page.
    EXPECT_TRUE(gate->WaitArrived(2, 10 * base::Second));
    cancel();
  }
  // Opened only after the listing has ended at the close of the block; opened sooner, the pages
  // might be answered and the listing succeed.
  gate->Open();
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), base::Canceled)) << got.error().Message();
  EXPECT_TRUE(cov.Known);
  // The coverage is reported along with the error and counts the first page's 20 postings, though
  // the caller gets no list.
  EXPECT_EQ(cov.Listed, 20);
}

TEST(Workday, FirstPageFailureLeavesCoverageUntouched) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // No route is registered, so the very first search fails and is reported as a board not found.
  auto t = NewTestClient(*srv);
  ListCoverage cov;
  ListOptions opts;
  opts.Coverage = &cov;
  auto got = t.client->List(base::Background(), kBoard, opts);
  ASSERT_FALSE(got);
  // The message names the board with the slug as the caller wrote it, capitals included.
  EXPECT_EQ(got.error().Message(), "workday/ACME.WD5/External: ats: board not found");
  EXPECT_FALSE(cov.Known);
}

// A posting as the listing would hand it to Details. The texts "Listed title" and "Listed place"
// make it visible which fields keep their listed value.
jobs::Job Pending(std::string path) {
  jobs::Job j;
  j.Source = "workday";
  j.BoardSlug = "acme.wd5/External";
  j.ExternalID = workdayExternalID(path, "");
  j.ID = jobs::MakeID("workday", j.BoardSlug, j.ExternalID);
  j.Title = "Listed title";
  j.Location = "Listed place";
  j.URL = std::string(kPublic) + path;
  j.ApplyURL = j.URL;
  j.PostedAt = base::Date(2026, 11, 1, 0, 0, 0, 0, base::Location::UTC());
  j.DetailsPending = true;
  return j;
}

TEST(Workday, DetailsRefuseALinkOnAnotherSite) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  auto t = NewTestClient(*srv);
  // In turn: another tenant, a site whose name only begins with "External", the site without a
  // posting path, and the right address over plain http.
  const std::string others[] = {
      "https://other.wd5.myworkdayjobs.com/External/job/X/Y_R1",
      "https://acme.wd5.myworkdayjobs.com/External2/job/X/Y_R1",
      "https://acme.wd5.myworkdayjobs.com/External",
      "http://acme.wd5.myworkdayjobs.com/External/job/X/Y_R1",
  };
  for (const std::string& url : others) {
    jobs::Job j = Pending("/job/X/Y_R1");
    j.URL = url;
    auto got = t.client->Details(base::Background(), j);
    ASSERT_FALSE(got) << url;
    EXPECT_EQ(got.error().Message(),
              "workday:acme.wd5/External:R1: ats: workday posting URL \"" + url +
                  "\" is not on https://acme.wd5.myworkdayjobs.com/External");
  }
  // The link is checked before anything is sent, so none of the four caused a request.
  EXPECT_EQ(srv->Log().size(), 0u);
}

TEST(Workday, ForbiddenPostingIsClosedOnlyWhenTheSearchNoLongerShowsIt) {
  const std::string path = "/job/Remote/Engineer_R55";
  struct Case {
    std::string name;
    int search_status;
    std::string search_body;
    bool closed;
  };
  // In the first case the search shows a different posting with the same "R55", which must not
  // count as this one: the whole path decides.
  const Case cases[] = {
      {"gone from search", 200, R"({"total":1,"jobPostings":[{"externalPath":"/job/Remote/Other_R55"}]})", true},
      {"still in search", 200, R"({"total":1,"jobPostings":[{"externalPath":"/job/Remote/Engineer_R55"}]})", false},
      {"search fails", 500, "{}", false},
  };
  for (const Case& c : cases) {
    auto srv = StartServer();
    ASSERT_TRUE(srv);
    srv->Reply("GET", "/wday/cxs/acme/External" + path, testserver::Reply::JSON(403, "{}"));
    srv->Reply("POST", std::string(kJobs), testserver::Reply::JSON(c.search_status, c.search_body));
    auto t = NewTestClient(*srv);
    auto got = t.client->Details(base::Background(), Pending(path));
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(base::Is(got.error(), ErrPostingClosed), c.closed) << c.name << ": " << got.error().Message();
    // The error stays that of the detail request, so the code is 403 even where the search itself
    // answered 500.
    if (!c.closed) {
      const StatusError* se = base::As<StatusError>(got.error());
      ASSERT_NE(se, nullptr) << c.name;
      EXPECT_EQ(se->Code, 403);
    }
    auto log = srv->Log();
    // The detail request comes first and the search second, which is why log[1] is the search.
    ASSERT_EQ(log.size(), 2u) << c.name;
    EXPECT_EQ(AskOf(log[1]).searchText, "R55");
    EXPECT_EQ(AskOf(log[1]).offset, 0);
  }

  // A path without a requisition number is never searched for.
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", "/wday/cxs/acme/External/job/Remote/Engineer", testserver::Reply::JSON(403, "{}"));
  auto t = NewTestClient(*srv);
  auto got = t.client->Details(base::Background(), Pending("/job/Remote/Engineer"));
  ASSERT_FALSE(got);
  EXPECT_FALSE(base::Is(got.error(), ErrPostingClosed));
  // "Engineer" has no underscore, so there is no text to search for and the 403 is returned after
  // one request.
  EXPECT_EQ(srv->Log().size(), 1u);
}

TEST(Workday, DetailLocations) {
  const std::string path = "/job/Berlin/Engineer_R9";
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", "/wday/cxs/acme/External" + path, testserver::Reply::JSON(200, R"({"jobPostingInfo":{
      "location":"Berlin","additionalLocations":["Berlin"," Munich "],
      "country":{"descriptor":"Germany"},"postedOn":"Posted 3 Days Ago","timeType":"full_time"}})"));
  auto t = NewTestClient(*srv);
  auto got = t.client->Details(base::Background(), Pending(path));
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Location, "Berlin; Munich");  // Berlin is a known place
  // The answer gives no title, so the listed one is kept.
  EXPECT_EQ(got->Title, "Listed title");
  EXPECT_EQ(got->EmploymentType, "Full-time");
  // The answer has no start date, so the relative text counts: 3 days back from 1 December, in
  // place of the listed 1 November.
  EXPECT_EQ(got->PostedAt, base::Date(2026, 11, 28, 0, 0, 0, 0, base::Location::UTC()));
  // Pending set this flag, and it is cleared once Details succeeds.
  EXPECT_FALSE(got->DetailsPending);
}

TEST(Workday, ParseSlug) {
  // Outer spaces are dropped and the tenant and data centre lower-cased, while the site keeps its
  // capitals.
  auto ok = ParseWorkdaySlug(" ACME.WD5/External ");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->Tenant, "acme");
  EXPECT_EQ(ok->DataCenter, "wd5");
  EXPECT_EQ(ok->Site, "External");
  auto dotted = ParseWorkdaySlug("acme-eu.wd103/Careers_2.0-x");
  ASSERT_TRUE(dotted);
  EXPECT_EQ(dotted->Site, "Careers_2.0-x");
  // Each breaks one part of the form: the data centre is missing, has four digits or lacks its
  // "wd", the site is missing, empty, followed by another segment or led by an underscore, or the
  // tenant starts with a dash or holds an underscore.
  const std::string bad[] = {"acme/External",       "acme.wd5",           "acme.wd5/",
                             "acme.wd1234/External", "acme.wd5/External/Jobs", "-acme.wd5/External",
                             "acme.w5/External",     "acme.wd5/_x",        " acme_x.wd5/E "};
  for (const std::string& slug : bad) {
    auto got = ParseWorkdaySlug(slug);
    ASSERT_FALSE(got) << slug;
    // The message quotes the slug untrimmed, as the last entry with its outer spaces shows.
    EXPECT_EQ(got.error().Message(),
              "ats: workday slug \"" + slug + "\" is not {tenant}.{wdN}/{site}");
  }
}

TEST(Workday, Helpers) {
  // "Engineer_" has nothing after its underscore and no bullet, so the whole segment is the id. A
  // path that ends in a slash has an empty last segment, so without a bullet the id is empty.
  const std::tuple<std::string, std::string, std::string> ids[] = {
      {"/job/Remote-USA/Senior-Engineer_R-10234", "", "R-10234"},
      {"/job/Remote/Engineer", " JR-77 ", "JR-77"},
      {"/job/Remote/Engineer_", "", "Engineer_"},
      {"Engineer_R1", "", "R1"},
      {"/job/Remote/", "", ""},
  };
  for (const auto& [path, bullet, want] : ids) EXPECT_EQ(workdayExternalID(path, bullet), want) << path;

  // Two dashes are not the separator: "New--York" becomes two spaces, collapsed to one. The
  // entries with an empty result have a broken escape, three segments after "job", only one, or no
  // "job" at all.
  const std::pair<std::string, std::string> places[] = {
      {"/job/Sao-Paulo---Brazil/Engineer_R123", "Sao Paulo - Brazil"},
      {"job/New--York/Engineer_R1/", "New York"},
      {"/en-US/External/job/S%C3%A3o-Paulo/Engineer_R1", "São Paulo"},
      {"/job/Bad%zz/Engineer_R1", ""},
      {"/job/Remote/Engineer/apply", ""},
      {"/job/Engineer_R1", ""},
      {"/details/Remote/Engineer_R1", ""},
  };
  for (const auto& [path, want] : places) EXPECT_EQ(workdayPathLocation(path), want) << path;
  EXPECT_EQ(workdayListLocation(" Berlin ", "/job/Munich/X_R1"), "Berlin");
  EXPECT_EQ(workdayListLocation("  ", "/job/Munich/X_R1"), "Munich");

  EXPECT_EQ(workdayWithCountry("Gütersloh Plant", " Germany "), "Gütersloh Plant, Germany");
  EXPECT_EQ(workdayWithCountry("Berlin", "Germany"), "Berlin");
  EXPECT_EQ(workdayWithCountry("Gütersloh Plant", ""), "Gütersloh Plant");
  EXPECT_EQ(workdayWithCountry("", "Germany"), "");

  EXPECT_EQ(workdayRemoteType(" flex "), "hybrid");
  EXPECT_EQ(workdayRemoteType(" Remote"), " Remote");
  EXPECT_EQ(workdayTimeType("FULL_TIME"), "Full-time");
  EXPECT_EQ(workdayTimeType(" Part-Time "), "Part-time");
  EXPECT_EQ(workdayTimeType(" Fixed Term "), "Fixed Term");

  const base::Location utc = base::Location::UTC();
  // Late in the afternoon on purpose, so that a result not cut to midnight would differ from the
  // dates below.
  const base::Time now = base::Date(2026, 3, 10, 17, 45, 0, 0, utc);
  // February 2026 has 28 days, so 30 days back from 10 March is 8 February. The twenty-digit count
  // overflows 64 bits, while 2000000 fits but exceeds the reader's maximum; both give the zero
  // time.
  const std::pair<std::string, base::Time> dates[] = {
      {"Posted Today", base::Date(2026, 3, 10, 0, 0, 0, 0, utc)},
      {"Posted Yesterday", base::Date(2026, 3, 9, 0, 0, 0, 0, utc)},
      {"Posted 3 Days Ago", base::Date(2026, 3, 7, 0, 0, 0, 0, utc)},
      {"posted 1 day ago", base::Date(2026, 3, 9, 0, 0, 0, 0, utc)},
      {"Posted 30+ Days Ago", base::Date(2026, 2, 8, 0, 0, 0, 0, utc)},
      {"Posted a week ago", base::Time()},
      {"Publicado hoy", base::Time()},
      {"Posted 99999999999999999999 Days Ago", base::Time()},
      {"Posted 2000000 Days Ago", base::Time()},
      {"", base::Time()},
  };
  for (const auto& [text, want] : dates) EXPECT_EQ(workdayPostedOn(text, now), want) << text;
}

}  // namespace
}  // namespace kestrova::ats
