/*
 * Drives the shared client against a local scripted HTTP server and checks what it requests and
 * returns for a SmartRecruiters company. A test registers replies under kList, builds a client on
 * that server, calls List, Fetch or Details, and then reads the server's request log, which shows
 * how many pages were asked for and at which offsets. ServeCompany answers page by page for the
 * tests on caps, failures, dates and cancelling, while fixed replies serve the golden and
 * repeated-page tests. ListCoverage is filled through a pointer in ListOptions, so it must outlive
 * the call.
 */
#include "ats/boards/smartrecruiters.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/client.h"
#include "ats/boards/fakeboard_test.h"
#include "ats/boards/golden_test.h"
#include "base/format.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

using testing::NewTestClient;
using testing::ReadTestdata;
using testing::StartServer;

constexpr std::string_view kList = "/v1/companies/Acme/postings";

TEST(SmartRecruiters, ListsThenCompletesEachPosting) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", std::string(kList),
             testserver::Reply::JSON(200, ReadTestdata("smartrecruiters_list.json")));
  // The list yields four postings but only three detail paths get a reply, so the fourth posting's
  // detail request finds nothing at the server.
  for (std::string id : {"744000001", "744000002", "744000003"}) {
    srv->Reply("GET", std::string(kList) + "/" + id,
               testserver::Reply::JSON(200, ReadTestdata("smartrecruiters_" + id + ".json")));
  }
  auto t = NewTestClient(*srv);
  ListCoverage cov;
  ListOptions opts;
  opts.Coverage = &cov;
  auto listed = t.client->List(base::Background(), {"smartrecruiters", "Acme", ""}, opts);
  ASSERT_TRUE(listed) << listed.error().Message();
  EXPECT_EQ(listed->size(), 4u);
  EXPECT_TRUE(cov.Known);
  EXPECT_EQ(cov.Total, 4);
  EXPECT_EQ(cov.Listed, 4);
  EXPECT_TRUE(cov.Complete);
  // No search text is set, so the query has no "q" key; 100 is the page size asked for.
  EXPECT_EQ(srv->Log()[0].query, "limit=100&offset=0");

  // The closed posting and the one whose endpoint is gone are left out.
  auto got = t.client->Fetch(base::Background(), {"smartrecruiters", "Acme", ""});
  ASSERT_TRUE(got) << got.error().Message();
  testing::ExpectGolden(*got, "smartrecruiters_board.golden.json");

  // Asked for by itself, a closed posting is an ErrPostingClosed error with the job's ID in front
  // of the message, whereas Fetch succeeds and just omits it.
  jobs::Job closed = (*listed)[2];
  auto d = t.client->Details(base::Background(), closed);
  ASSERT_FALSE(d);
  EXPECT_TRUE(base::Is(d.error(), ErrPostingClosed));
  EXPECT_EQ(d.error().Message(), "smartrecruiters:Acme:744000003: ats: posting is closed");
  auto gone = t.client->Details(base::Background(), (*listed)[3]);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(base::Is(gone.error(), ErrPostingClosed));
}

// A company of `total` postings, answering each page as asked.
void ServeCompany(testserver::Server& srv, int64_t total, int fail_offset = -1) {
  // The captures are copies because the handler runs after this function has returned.
  srv.Handle("GET", std::string(kList), [total, fail_offset](const testserver::Request& r) {
    auto q = base::url::ParseQuery(r.query);
    int64_t limit = std::stoll(q->Get("limit"));
    int64_t offset = std::stoll(q->Get("offset"));
    // The default of -1 matches no requested offset, so no page fails; 0 fails the first page and
    // 100 the second.
    if (offset == fail_offset) return testserver::Reply::JSON(500, "{}");
    std::string content;
    // The last page is cut at the total: for 250 postings, offset 200 and limit 100 give p200 to
    // p249. An offset past the total gives an empty page.
    for (int64_t i = offset; i < std::min(total, offset + limit); ++i) {
      if (!content.empty()) content += ",";
      content += base::Sprintf(R"({"id":"p%d","name":"Job %d","releasedDate":"2026-11-01T00:00:00Z"})", i, i);
    }
    return testserver::Reply::JSON(
        200, base::Sprintf(R"({"totalFound":%d,"content":[%s]})", total, content));
  });
}

TEST(SmartRecruiters, PagesUpToTheLimit) {
  struct Case {
    int64_t total;
    int64_t max_jobs;
    size_t want;
    std::vector<std::string> queries;
    bool complete;
  };
  // With max_jobs at 0 the listing stops at 200 postings, so 250 end incomplete after two pages
  // and 150 are complete. A total of exactly 100 must not cost a second request, and a cap of 60
  // shrinks the page size itself.
  const Case cases[] = {
      {250, 0, 200, {"limit=100&offset=0", "limit=100&offset=100"}, false},
      {150, 0, 150, {"limit=100&offset=0", "limit=100&offset=100"}, true},
      {100, 0, 100, {"limit=100&offset=0"}, true},
      {250, 60, 60, {"limit=60&offset=0"}, false},
  };
  for (const Case& c : cases) {
    auto srv = StartServer();
    ASSERT_TRUE(srv);
    ServeCompany(*srv, c.total);
    auto t = NewTestClient(*srv);
    t.client->MaxJobsPerBoard = c.max_jobs;
    ListCoverage cov;
    ListOptions opts;
    opts.Coverage = &cov;
    auto got = t.client->List(base::Background(), {"smartrecruiters", "Acme", ""}, opts);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->size(), c.want) << c.total;
    std::vector<std::string> queries;
    for (const auto& r : srv->Log()) queries.push_back(r.query);
    EXPECT_EQ(queries, c.queries) << c.total;
    // Total is the company's own count even when the cap cut the listing, as with 60 listed of
    // 250.
    EXPECT_EQ(cov.Total, c.total);
    EXPECT_EQ(cov.Listed, static_cast<int64_t>(c.want));
    EXPECT_EQ(cov.Complete, c.complete) << c.total;
  }
}

TEST(SmartRecruiters, RepeatedPageEndsPaging) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  std::string content;
  for (int i = 0; i < 100; ++i) content += base::Sprintf(R"(%s{"id":"p%d"})", i ? "," : "", i);
  // This reply ignores the offset, so the second request brings p0 to p99 again while totalFound
  // still promises more.
  srv->Reply("GET", std::string(kList),
             testserver::Reply::JSON(200, R"({"totalFound":500,"content":[)" + content + "]}"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"smartrecruiters", "Acme", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->size(), 100u);
  // The second request is what reveals the repetition; a third would mean the reader trusts
  // totalFound over what it received.
  EXPECT_EQ(srv->Log().size(), 2u);
}

TEST(SmartRecruiters, LaterPageFailureKeepsTheFirstPage) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // Offset 100 is the second page, so 100 postings are already in hand when the error comes.
  ServeCompany(*srv, 250, 100);
  auto t = NewTestClient(*srv);
  ListCoverage cov;
  ListOptions opts;
  opts.Coverage = &cov;
  auto got = t.client->List(base::Background(), {"smartrecruiters", "Acme", ""}, opts);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->size(), 100u);
  EXPECT_EQ(cov.Listed, 100);
  // The call itself succeeds, so the coverage is where a caller learns that 150 postings were not
  // read.
  EXPECT_FALSE(cov.Complete);

  auto first = StartServer();
  ASSERT_TRUE(first);
  // With the first page failing there is nothing to keep, and the whole listing is an error.
  ServeCompany(*first, 250, 0);
  auto t2 = NewTestClient(*first);
  auto failed = t2.client->List(base::Background(), {"smartrecruiters", "Acme", ""}, opts);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "smartrecruiters/Acme: ats: " + first->URL() +
                                          "/v1/companies/Acme/postings?limit=100&offset=0 "
                                          "returned HTTP 500");
  // opts still points at the coverage of the earlier listing, so a failed call must leave Known
  // false whatever was stored there before.
  EXPECT_FALSE(cov.Known);
}

TEST(SmartRecruiters, CutOffStopsAtAnOldPageButNotForASearch) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  ServeCompany(*srv, 250);
  auto t = NewTestClient(*srv);
  ListOptions opts;
  // Every posting is from 1 November; the cut-off is 9 November.
  opts.Since = base::Date(2026, 11, 10, 15, 0, 0, 0, base::Location::UTC());
  auto got = t.client->List(base::Background(), {"smartrecruiters", "Acme", ""}, opts);
  ASSERT_TRUE(got) << got.error().Message();
  // The date ends the paging but does not filter: the postings of the old page are still returned.
  EXPECT_EQ(got->size(), 100u);
  EXPECT_EQ(srv->Log().size(), 1u);

  srv->ClearLog();
  opts.SearchText = "  data engineer ";
  auto searched = t.client->List(base::Background(), {"smartrecruiters", "Acme", ""}, opts);
  ASSERT_TRUE(searched) << searched.error().Message();
  // With search text an old page does not stop the paging, so the listing runs on to 200 postings.
  EXPECT_EQ(searched->size(), 200u);
  ASSERT_EQ(srv->Log().size(), 2u);
  // The search text is trimmed at both ends and its inner space is encoded as "+".
  EXPECT_EQ(srv->Log()[0].query, "limit=100&offset=0&q=data+engineer");
}

TEST(SmartRecruiters, CancelledListingIsTheContextError) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  ServeCompany(*srv, 250);
  auto t = NewTestClient(*srv);
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // Cancelling before the call makes the outcome independent of timing.
  cancel();
  auto got = t.client->List(ctx, {"smartrecruiters", "Acme", ""}, {});
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), base::Canceled)) << got.error().Message();
}

}  // namespace
}  // namespace kestrova::ats
