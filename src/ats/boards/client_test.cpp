/*
 * Checks the board client from the outside in: listing a board, working out its base URL and host,
 * reading details of single postings, and converting outside numbers. The listing tests each start
 * a fake server and build a client on it, so the server's log shows which requests went out. The
 * other tests start no server and pass slugs, callbacks or numbers straight in. Error texts are
 * compared word for word, so rewording a message in the client breaks these tests.
 */
#include "ats/boards/client.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/fakeboard_test.h"

namespace kestrova::ats {
namespace {

using testing::NewTestClient;
using testing::StartServer;

TEST(List, RefusesBeforeAnyRequest) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  auto t = NewTestClient(*srv);
  // Filled with stale values on purpose: a refused listing must still reset the caller's coverage,
  // or numbers from an earlier board would pass for this one's.
  ListCoverage cov{.Known = true, .Total = 9, .Listed = 9, .Complete = true, .Searches = 1};
  ListOptions opts;
  opts.Coverage = &cov;
  auto blank = t.client->List(base::Background(), {"greenhouse", "   ", "Acme"}, opts);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().Message(), "ats: board \"Acme\" has no slug");
  EXPECT_FALSE(cov.Known);
  EXPECT_EQ(cov.Total, 0);
  // Source keys are case-sensitive, so "Greenhouse" is not taken for "greenhouse".
  auto capital = t.client->List(base::Background(), {"Greenhouse", "acme", ""}, {});
  ASSERT_FALSE(capital);
  EXPECT_EQ(capital.error().Message(), "ats: unknown source \"Greenhouse\"");
  EXPECT_EQ(srv->Log().size(), 0u);
}

TEST(List, MissingBoardWrapsNotFound) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // No route is registered, so the listing meets a server that has nothing for this board. The
  // error gains a "lever/gone: " prefix yet must still match ErrBoardNotFound through base::Is.
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"lever", "gone", ""}, {});
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), ErrBoardNotFound));
  EXPECT_EQ(got.error().Message(), "lever/gone: ats: board not found");
}

TEST(List, StampsFetchTimeAndFillsWorkModeFromDescription) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // Only the description says "remote"; the location is plain "Paris", so the work mode checked
  // below can come from nowhere else.
  srv->Reply("GET", "/v0/postings/acme",
             testserver::Reply::JSON(200, R"([{"id":"1","text":"Engineer","categories":{"location":"Paris"},
               "descriptionPlain":"This is a fully remote position."}])"));
  auto t = NewTestClient(*srv);
  // A trailing "/" on an override gives no doubled slash.
  t.client->BaseURLs["lever"] = srv->URL() + "/";
  auto got = t.client->List(base::Background(), {"lever", "acme", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].FetchedAt, testing::kFetched);
  EXPECT_EQ((*got)[0].WorkMode, "remote");
  EXPECT_EQ(srv->Log()[0].path, "/v0/postings/acme");
}

TEST(Client, BaseAndBoardHost) {
  auto c = NewClient();
  EXPECT_EQ(c->UserAgent, "kestrova/0.1 (+local desktop job search)");
  EXPECT_EQ(c->base("greenhouse"), "https://boards-api.greenhouse.io");
  c->BaseURLs["greenhouse"] = "http://127.0.0.1:9/";
  EXPECT_EQ(c->base("greenhouse"), "http://127.0.0.1:9");
  // The slug is trimmed and lowercased before it goes into the host, so " Acme " gives "acme".
  EXPECT_EQ(c->BoardHost({"recruitee", " Acme ", ""}), "acme.recruitee.com");
  // This source and the unknown one below yield their own key as the host.
  EXPECT_EQ(c->BoardHost({"google_jobs", "q=x", ""}), "google_jobs");
  EXPECT_EQ(c->BoardHost({"nosuch", "acme", ""}), "nosuch");
  EXPECT_EQ(c->BoardHost({"lever", "acme", ""}), "api.lever.co");
  // Only the part before the slash reaches the host, lowercased: "Acme.WD5/Careers" gives
  // "acme.wd5".
  EXPECT_EQ(c->BoardHost({"workday", "Acme.WD5/Careers", ""}), "acme.wd5.myworkdayjobs.com");
  // An unparsable Workday slug leaves the tenant part of the template empty.
  EXPECT_EQ(c->BoardHost({"workday", "acme", ""}), ".myworkdayjobs.com");
}

TEST(Client, DetailsOfListedPostingIsUnchanged) {
  auto c = NewClient();
  jobs::Job j;
  j.ID = "greenhouse:acme:1";
  j.Source = "greenhouse";
  auto same = c->Details(base::Background(), j);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, j);
  // The pending flag alone decides: without it the job comes back as it was, with it the source
  // needs a per-posting reader, which greenhouse lacks.
  j.DetailsPending = true;
  auto none = c->Details(base::Background(), j);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "greenhouse:acme:1: ats: greenhouse has no per-posting details");
}

TEST(EachDetail, ClosedPostingsAreQuietAndFailuresCountOnlyWithoutSuccess) {
  auto c = NewClient();
  c->DetailConcurrency = 3;
  // Each entry scripts one posting by index: nullopt succeeds, an error is returned as is. Calls
  // may overlap, so the callback only reads the vector.
  auto run = [&](std::vector<std::optional<base::Error>> outcome) {
    return c->eachDetail(base::Background(), static_cast<int64_t>(outcome.size()),
                         [&](const base::Context&, int64_t i) -> base::Status {
                           if (outcome[i]) return base::Fail(*outcome[i]);
                           return base::Ok();
                         });
  };
  auto status = NewStatusError("http://b/x", 500);
  auto some = run({ErrBoardNotFound, ErrBoardNotFound, std::nullopt});
  ASSERT_TRUE(some);
  // The flags keep input order, so only index 2 is true.
  EXPECT_EQ(*some, (std::vector<bool>{false, false, true}));
  auto closed = run({ErrBoardNotFound, ErrBoardNotFound, ErrBoardNotFound});
  ASSERT_TRUE(closed);
  EXPECT_EQ(*closed, (std::vector<bool>{false, false, false}));
  // One real failure among closed postings, with no success, fails the whole call, and the 500 is
  // the error handed back rather than a not-found.
  auto failed = run({ErrBoardNotFound, status, ErrBoardNotFound});
  ASSERT_FALSE(failed);
  EXPECT_NE(base::As<StatusError>(failed.error()), nullptr);
}

TEST(EachDetail, RefusalStopsFurtherReads) {
  auto c = NewClient();
  // One read at a time makes the count below exact; with more, other reads could already be under
  // way when the first is refused.
  c->DetailConcurrency = 1;
  std::atomic<int> calls{0};
  auto got = c->eachDetail(base::Background(), 10, [&](const base::Context&, int64_t) {
    ++calls;
    return base::Status(base::Fail(NewPageError("http://b/x")));
  });
  ASSERT_FALSE(got);
  EXPECT_EQ(calls.load(), 1);
}

TEST(EachDetail, CancelledContextIsTheError) {
  auto c = NewClient();
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  // The callback would succeed, so the error can only come from the context cancelled beforehand.
  auto got = c->eachDetail(ctx, 3, [](const base::Context&, int64_t) { return base::Ok(); });
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), base::Canceled));
}

TEST(TruncAmount, GuardsOutsideNumbers) {
  EXPECT_EQ(truncAmount(60000.9), 60000);
  // Cut toward zero; rounding down would give -3.
  EXPECT_EQ(truncAmount(-2.7), -2);
  EXPECT_EQ(truncAmount(std::nan("")), std::nullopt);
  EXPECT_EQ(truncAmount(std::numeric_limits<double>::infinity()), std::nullopt);
  // An int64_t ends near 9.22e18, so 9.3e18 does not fit, and casting such a double is undefined
  // behaviour.
  EXPECT_EQ(truncAmount(9.3e18), std::nullopt);
  EXPECT_EQ(truncAmount(-9.3e18), std::nullopt);
}

}  // namespace
}  // namespace kestrova::ats
