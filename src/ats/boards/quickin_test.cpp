/*
 * Checks the Quickin reader at two levels: the slug, place and pay helpers run over tables of
 * inputs, and the listing runs through Client::List against a test server. The listing tests
 * compare the number of postings with the number of requests, which shows at which page the reader
 * stopped. They also give the end flag a starting value, because the reader writes it on some
 * exits and leaves it alone on others. Generated pages use consecutive numbers as ids, so pages
 * overlap only where a test wants them to.
 */
#include "ats/boards/quickin.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/brboards_test.h"
#include "ats/boards/client.h"
#include "base/format.h"

namespace kestrova::ats {
namespace {

using testing::ExpectGolden;
using testing::NewTestClient;
using testing::ReadTestdata;
using testing::ServePages;
using testing::StartServer;

// Holds the slug in its normalized form, so a request reaches it only if the reader has trimmed
// and lower-cased the board's slug.
constexpr std::string_view kJobsPath = "/public/careersites/acme/jobs";

TEST(Quickin, BoardSlug) {
  EXPECT_EQ(quickinBoardSlug(" Acme.Tech_BR-1 "), "acme.tech_br-1");
  // One input for each way to fail: empty, a separator in first place, a slash, an inner space and
  // a letter outside ASCII.
  for (std::string_view bad : {"", "-acme", ".acme", "acme/x", "acme tech", "açme"}) {
    auto got = quickinBoardSlug(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().Message(), base::Sprintf("ats: quickin career site %q is not valid", bad));
  }
}

TEST(Quickin, StripUF) {
  struct Case {
    std::string text, want;
  };
  // White space is collapsed before the code is looked for, which is why the row with extra spaces
  // works. "XX" is no state, so that text keeps its ending.
  for (const Case& c : std::vector<Case>{
           {"Campinas - SP", "Campinas"},
           {"Campinas-SP", "Campinas"},
           {"Campinas/SP", "Campinas"},
           {"Campinas / SP", "Campinas"},
           {"  São   Paulo  SP ", "São Paulo"},
           {"Vila sp", "Vila sp"},         // a lower-case code is part of the name
           {"Campinas - XX", "Campinas - XX"},
           {"sp", "SP"},                   // a state code alone stays a code
           {" rj ", "RJ"},
           {"SP", "SP"},
           {"RIO DE JANEIRO - RJ", "Rio de Janeiro"},
           {"-SP", "-sp"},                 // nothing before the code; re-cased as a name
           {"", ""},
       }) {
    EXPECT_EQ(stripUF(c.text), c.want) << c.text;
  }
}

TEST(Quickin, Location) {
  struct Case {
    std::string city, region, country, want;
  };
  // In the second row the code cut from the city is not moved into the empty region, so no state
  // name appears. "Estados Unidos" has no display name and comes back as given.
  for (const Case& c : std::vector<Case>{
           {"Curitiba", "PR", "", "Curitiba, Paraná, Brazil"},
           {"Curitiba - PR", "", "BR", "Curitiba, Brazil"},
           {"Recife", "pe", "Brasil", "Recife, Pernambuco, Brazil"},
           {"CAMPINAS", "São Paulo", "brazil", "Campinas, São Paulo, Brazil"},
           {"", "", "", "Brazil"},
           {"Lisboa", "", "pt", "Lisboa, Portugal"},
           {"NEW YORK", "New York", "us", "New York, United States"},
           {"Miami", "Florida", "Estados Unidos", "Miami, Florida, Estados Unidos"},
       }) {
    EXPECT_EQ(quickinLocation(c.city, c.region, c.country), c.want)
        << c.city << " / " << c.region << " / " << c.country;
  }
}

TEST(Quickin, PostingPay) {
  struct Case {
    std::string json;
    std::optional<jobs::Compensation> want;
  };
  // "1e30" does read as a number but lies outside int64, so roundAmount refuses it; "a combinar"
  // reads as 0 and fails the test for a positive amount. Without a period the pay counts as
  // monthly.
  for (const Case& c : std::vector<Case>{
           {R"("remuneration":250.5,"country":"BR")", jobs::Compensation{251, 251, "BRL", "month"}},
           {R"("remuneration":"2500","remuneration_period":"hourly","country":"Brasil")",
            jobs::Compensation{2500, 2500, "BRL", "hour"}},
           {R"("remuneration":250.5)", jobs::Compensation{251, 251, "", "month"}},
           {R"("remuneration":0.4)", std::nullopt},
           {R"("remuneration":-300)", std::nullopt},
           {R"("remuneration":"a combinar")", std::nullopt},
           {R"("remuneration":"1e30")", std::nullopt},  // beyond any whole amount: absent
           {R"("remuneration":90,"currency":" usd ","country":"us")", jobs::Compensation{90, 90, "USD", "month"}},
           {R"("remuneration":90,"country":"us")", jobs::Compensation{90, 90, "", "month"}},
       }) {
    quickinJob e;
    // The fixed id and title make the posting usable, so each row's fragment decides only the pay.
    // Going through JSON text also covers the lenient reading of amounts sent as strings.
    std::string text = R"({"_id":"64a1b2c3d4e5f60718293a4b","title":"T",)" + c.json + "}";
    ASSERT_TRUE(base::json::Unmarshal(text, e)) << text;
    std::optional<jobs::Job> j = quickinPosting("acme", "", e);
    ASSERT_TRUE(j) << text;
    EXPECT_EQ(j->Compensation, c.want) << text;
  }
}

TEST(Quickin, ListingGolden) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  ServePages(*srv, std::string(kJobsPath), "page",
             {{"1", ReadTestdata("quickin_page1.json")}, {"2", ReadTestdata("quickin_page2.json")}},
             R"({"docs":[],"pages":2})");
  auto t = NewTestClient(*srv);
  // Starts as false, so a true value afterwards must have been written by the reader.
  bool ended = false;
  ListOptions opts;
  opts.ended = &ended;
  // The padded, upper-case slug must still lead to the lower-case path served above.
  auto got = t.client->List(base::Background(), {"quickin", " ACME ", ""}, opts);
  ASSERT_TRUE(got) << got.error().Message();
  ExpectGolden(*got, "quickin_board.golden.json");
  EXPECT_TRUE(ended);
  auto log = srv->Log();
  // Stops the test on a wrong count, since the lines below index both entries.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].query, "page=1&limit=30");
  EXPECT_EQ(log[1].query, "page=2&limit=30");
}

// A page of `n` postings numbered from `first`, dated the given day of
// November 2026.
std::string quickinPage(int first, int n, int day, int pages) {
  std::string docs;
  for (int i = 0; i < n; ++i) {
    if (i > 0) docs += ",";
    // Pads the number to 24 lower-case hexadecimal digits, the form hexID demands: posting 31 gets
    // an id ending in "1f".
    docs += base::Sprintf(R"({"_id":"%024x","title":"Vaga %d","created_at":"2026-11-%02dT08:00:00Z"})",
                          first + i, first + i, day);
  }
  return base::Sprintf(R"({"pages":%d,"docs":[%s]})", pages, docs);
}

TEST(Quickin, OldPageEndsTheListingWithoutTheEndFlag) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // Page 1 is newer than the cut-off, while pages 2 and 3 are wholly older. Five pages are
  // announced, so the page count cannot be what ends this listing.
  ServePages(*srv, std::string(kJobsPath), "page",
             {{"1", quickinPage(1, 30, 25, 5)}, {"2", quickinPage(31, 30, 18, 5)},
              {"3", quickinPage(61, 30, 18, 5)}},
             R"({"docs":[],"pages":5})");
  auto t = NewTestClient(*srv);
  // Starts as true, so that a reader wrongly writing false on this exit would be noticed.
  bool ended = true;
  ListOptions opts;
  opts.ended = &ended;
  // Cut-off: Nov 19, 00:00 UTC; postings of Nov 18 are older.
  opts.Since = base::Date(2026, 11, 20, 15, 0, 0, 0, base::Location::UTC());
  auto got = t.client->List(base::Background(), {"quickin", "acme", ""}, opts);
  ASSERT_TRUE(got) << got.error().Message();
  // 30 + 30: the old page is added before the reader stops, and page 3 is not requested.
  EXPECT_EQ(got->size(), 60u);
  EXPECT_EQ(srv->Count("GET", kJobsPath), 2);
  EXPECT_TRUE(ended);  // untouched

  // A posting of the cut-off day itself is not older than the cut-off.
  ServePages(*srv, std::string(kJobsPath), "page",
             {{"1", quickinPage(1, 30, 19, 2)}, {"2", quickinPage(31, 1, 19, 2)}}, R"({"docs":[]})");
  srv->ClearLog();
  ended = false;
  got = t.client->List(base::Background(), {"quickin", "acme", ""}, opts);
  ASSERT_TRUE(got);
  // The comparison is strict, so page 1 is not old and page 2 is read: 30 + 1 postings. Page 2 is
  // also the last one announced, hence the flag.
  EXPECT_EQ(got->size(), 31u);
  EXPECT_TRUE(ended);
}

TEST(Quickin, CapsAndRepeatsEndThePaging) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  auto t = NewTestClient(*srv);
  // With 30 postings to a page, the cap is reached halfway through page 2, which gives 15 of its
  // 30.
  t.client->MaxJobsPerBoard = 45;
  ServePages(*srv, std::string(kJobsPath), "page",
             {{"1", quickinPage(1, 30, 25, 9)}, {"2", quickinPage(31, 30, 25, 9)}}, R"({"docs":[]})");
  bool ended = true;
  ListOptions opts;
  opts.ended = &ended;
  auto got = t.client->List(base::Background(), {"quickin", "acme", ""}, opts);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 45u);
  EXPECT_EQ(srv->Count("GET", kJobsPath), 2);
  EXPECT_TRUE(ended);  // the cap, not the end of the board

  // A page that brings nothing new after records exist ends the paging.
  t.client->MaxJobsPerBoard = 0;
  // Each request now gets the same 30 postings. The second time their IDs are already known, so
  // the page adds nothing and the paging ends after two requests.
  srv->Reply("GET", std::string(kJobsPath), testserver::Reply::JSON(200, quickinPage(1, 30, 25, 9)));
  srv->ClearLog();
  got = t.client->List(base::Background(), {"quickin", "acme", ""}, {});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 30u);
  EXPECT_EQ(srv->Count("GET", kJobsPath), 2);

  // Pages of unusable entries are read on, up to ceil(200/30)+1 pages.
  srv->Reply("GET", std::string(kJobsPath),
             testserver::Reply::JSON(200, R"({"pages":99,"docs":[{"_id":"bad","title":"x"}]})"));
  srv->ClearLog();
  got = t.client->List(base::Background(), {"quickin", "acme", ""}, {});
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  // Nothing is ever collected, so the rule against repeated pages, which needs earlier records,
  // does not apply; only the page cap ends the loop.
  EXPECT_EQ(srv->Count("GET", kJobsPath), 8);
}

TEST(Quickin, FailingLaterPageKeepsTheFirst) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Script("GET", std::string(kJobsPath),
              {testserver::Reply::JSON(200, quickinPage(1, 30, 25, 3)), testserver::Reply::JSON(503, "")});
  auto t = NewTestClient(*srv);
  bool ended = true;
  ListOptions opts;
  opts.ended = &ended;
  auto got = t.client->List(base::Background(), {"quickin", "acme", ""}, opts);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->size(), 30u);
  // Leaving the loop on a failed page skips the flag, so the starting value remains.
  EXPECT_TRUE(ended);

  // When page 1 itself fails there is nothing to keep, and the error is returned instead of an
  // empty listing.
  srv->Reply("GET", std::string(kJobsPath), testserver::Reply::JSON(500, ""));
  got = t.client->List(base::Background(), {"quickin", "acme", ""}, {});
  ASSERT_FALSE(got);
  // listQuickin passes the request's error on unchanged; the "quickin/acme: " in front is put
  // there outside it.
  EXPECT_EQ(got.error().Message(),
            "quickin/acme: ats: " + srv->URL() + std::string(kJobsPath) + "?page=1&limit=30 returned HTTP 500");
}

}  // namespace
}  // namespace kestrova::ats
