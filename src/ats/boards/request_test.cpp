/*
 * Tests the request helpers as plain functions, then the whole request path against a loopback
 * server. The Core fixture starts a fresh server and client for each test; a test scripts replies,
 * calls through Get or the client, and then checks three things: the result, the server's request
 * log and the recorded sleeps in t.slept. Back-off tests compare that list of waits rather than
 * measuring time. The last two tests use real threads to check the slot limits.
 */
#include "ats/boards/request.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/client.h"
#include "ats/boards/fakeboard_test.h"

namespace kestrova::ats {
namespace {

using testing::NewTestClient;
using testing::StartServer;

// The fixed "now" from which the date cases below are measured: 12:00:10 on that day means a wait
// of 10 s.
const base::Time kNow = base::Date(2026, 12, 1, 12, 0, 0, 0, base::Location::UTC());

// Covers each way through retryAfter: number, sign, overflow, the three date forms and the
// fallback. "120" and the 23-digit number both end at the 30 s cap, the first by comparison and
// the second through from_chars' out-of-range result.
TEST(RetryAfter, Values) {
  struct Case {
    std::string value;
    base::Duration want;
  };
  const base::Duration cap = 30 * base::Second;
  for (const Case& c : std::vector<Case>{
           {"", 2 * base::Second},
           {"  5 ", 5 * base::Second},
           {"120", 30 * base::Second},
           {"99999999999999999999999", 30 * base::Second},
           {"-3", base::Duration{}},
           {"soon", 2 * base::Second},
           {"Tue, 01 Dec 2026 12:00:10 GMT", 10 * base::Second},
           {"Tuesday, 01-Dec-26 12:00:20 GMT", 20 * base::Second},
           {"Tue Dec  1 12:00:07 2026", 7 * base::Second},
           {"Mon, 30 Nov 2026 12:00:00 GMT", base::Duration{}},  // in the past
           {"Tue, 31 Feb 2026 12:00:10 GMT", 2 * base::Second},  // no such day
       }) {
    EXPECT_EQ(retryAfter(c.value, kNow, cap), c.want) << c.value;
  }
}

// Company subdomains, letter case and a port all lead to one family key. A name that merely ends
// in the same letters stays separate, and a host without a family keeps its port in the key.
TEST(HostFamily, SubdomainsShareOneSlotKey) {
  std::vector<std::string> fam(defaultHostFamilies().begin(), defaultHostFamilies().end());
  EXPECT_EQ(slotKey("acme.wd5.myworkdayjobs.com", fam), "*.myworkdayjobs.com");
  EXPECT_EQ(slotKey("ACME.WD1.MyWorkdayJobs.com:443", fam), "*.myworkdayjobs.com");
  EXPECT_EQ(slotKey("myworkdayjobs.com", fam), "*.myworkdayjobs.com");
  EXPECT_EQ(slotKey("notmyworkdayjobs.com", fam), "notmyworkdayjobs.com");
  EXPECT_EQ(slotKey("api.lever.co:8443", fam), "api.lever.co:8443");
}

TEST(CanonicalHeaderKey, Spelling) {
  EXPECT_EQ(canonicalHeaderKey("x-tenant"), "X-Tenant");
  EXPECT_EQ(canonicalHeaderKey("IF-NONE-MATCH"), "If-None-Match");
  // A space is not a token character, so the name comes back without any change of case.
  EXPECT_EQ(canonicalHeaderKey("bad key"), "bad key");
}

// ---- the request core against a loopback board ----

struct Answer {
  std::string text;
};
KESTROVA_JSON(Answer, M("text", &Self::text))

class Core : public ::testing::Test {
 protected:
  void SetUp() override {
    srv = StartServer();
    ASSERT_TRUE(srv);
    t = NewTestClient(*srv);
  }
  // The path shared by most tests: getJSON with a background context, which has no deadline of its
  // own.
  base::Status Get(const std::string& path, Answer& out) {
    return t.client->getJSON(base::Background(), srv->URL() + path, out);
  }
  std::unique_ptr<testserver::Server> srv;
  // Declared after srv, so it is destroyed first, while the server still exists.
  testing::TestClient t;
};

testserver::Reply Status304() {
  testserver::Reply r;
  r.status = 304;
  return r;
}

// An empty argument leaves the header out altogether. That matters because the doubling back-off
// applies just when Retry-After is absent.
testserver::Reply TooMany(std::string retry_after) {
  testserver::Reply r = testserver::Reply::Text(429, "slow down");
  if (!retry_after.empty()) r.header.Set("Retry-After", retry_after);
  return r;
}

// The server asks for 120 s, but the recorded sleep is 30 s, the client's limit. The second
// scripted reply then ends the loop after two requests.
TEST_F(Core, RateLimitWaitsForRetryAfterCappedThenSucceeds) {
  srv->Script("GET", "/b", {TooMany("120"), testserver::Reply::JSON(200, R"({"text":"ok"})")});
  Answer a;
  ASSERT_TRUE(Get("/b", a));
  EXPECT_EQ(a.text, "ok");
  EXPECT_EQ(*t.slept, std::vector<base::Duration>{30 * base::Second});
  EXPECT_EQ(srv->Count("GET", "/b"), 2);
}

// A host outside the families gets one retry. The default wait of 2 s is slept once, and the
// second 429 is returned as a StatusError.
TEST_F(Core, SecondRateLimitEndsAnOrdinaryHost) {
  srv->Reply("GET", "/b", TooMany(""));
  Answer a;
  auto st = Get("/b", a);
  ASSERT_FALSE(st);
  const StatusError* se = base::As<StatusError>(st.error());
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->Code, 429);
  EXPECT_TRUE(Refused(st.error()));
  EXPECT_EQ(st.error().Message(), "ats: " + srv->URL() + "/b returned HTTP 429");
  EXPECT_EQ(*t.slept, std::vector<base::Duration>{2 * base::Second});
}

TEST_F(Core, FamilyHostBacksOffDoublingAndPausesTheFamily) {
  // Makes the loopback address a family of its own. hostFamily drops the port, so the test
  // server's host matches.
  t.client->HostFamilies = {"127.0.0.1"};
  srv->Reply("GET", "/b", TooMany(""));
  Answer a;
  auto st = Get("/b", a);
  ASSERT_FALSE(st);
  ASSERT_NE(base::As<StatusError>(st.error()), nullptr);
  EXPECT_EQ(base::As<StatusError>(st.error())->Code, 429);
  // One first attempt and three retries. The fourth 429 is returned without another sleep.
  EXPECT_EQ(srv->Count("GET", "/b"), 4);
  // Each back-off is slept once; the pause it sets has passed by the time
  // the next attempt takes its slot, so no extra waits appear.
  EXPECT_EQ(*t.slept,
            (std::vector<base::Duration>{2 * base::Second, 4 * base::Second, 8 * base::Second}));

  // A pause set by one request delays the next request to the family.
  t.slept->clear();
  // The port differs from the server's, yet both hosts map to the key "*.127.0.0.1", so the pause
  // reaches the request for /c.
  t.client->pauseFamily("127.0.0.1:1", 5 * base::Second);
  srv->Reply("GET", "/c", testserver::Reply::JSON(200, R"({"text":"ok"})"));
  ASSERT_TRUE(Get("/c", a));
  EXPECT_EQ(*t.slept, std::vector<base::Duration>{5 * base::Second});
}

// Each path leads to a different kind of error: 404 to ErrBoardNotFound, other statuses to
// StatusError, HTML to PageError, and broken JSON to a plain "decode" error.
TEST_F(Core, StatusesBecomeTypedErrors) {
  srv->Reply("GET", "/missing", testserver::Reply::Text(404, "no"));
  srv->Reply("GET", "/broken", testserver::Reply::Text(500, "oops"));
  srv->Reply("GET", "/nm", Status304());
  srv->Reply("GET", "/page", testserver::Reply::HTML(200, "<html><body>Down for maintenance</body></html>"));
  srv->Reply("GET", "/junk", testserver::Reply::JSON(200, "{\"text\":"));
  Answer a;
  EXPECT_TRUE(base::Is(Get("/missing", a).error(), ErrBoardNotFound));
  auto broken = Get("/broken", a);
  ASSERT_NE(base::As<StatusError>(broken.error()), nullptr);
  EXPECT_EQ(base::As<StatusError>(broken.error())->Code, 500);
  EXPECT_FALSE(Refused(broken.error()));
  auto nm = Get("/nm", a);  // 304 with nothing cached
  ASSERT_NE(base::As<StatusError>(nm.error()), nullptr);
  EXPECT_EQ(base::As<StatusError>(nm.error())->Code, 304);
  auto page = Get("/page", a);
  ASSERT_FALSE(page);
  ASSERT_NE(base::As<PageError>(page.error()), nullptr);
  // Refused must still find the PageError after a caller has wrapped it with the board's name.
  EXPECT_TRUE(Refused(base::Wrap(page.error(), "greenhouse/acme")));
  EXPECT_EQ(page.error().Message(),
            "ats: " + srv->URL() +
                "/page answered with a web page instead of data (down for maintenance, or "
                "refusing this app)");
  auto junk = Get("/junk", a);
  ASSERT_FALSE(junk);
  EXPECT_TRUE(junk.error().Message().starts_with("decode " + srv->URL() + "/junk: "));
  // Truncated JSON is not markup, so it must not be taken for a web page.
  EXPECT_EQ(base::As<PageError>(junk.error()), nullptr);
}

TEST_F(Core, AnswerReadsItsFirstJSONValueAndIgnoresWhatFollows) {
  // What follows the first value varies: an HTML comment, a second object, and raw bytes that are
  // not valid UTF-8. None of it may change the result or cause an error.
  const std::pair<std::string, std::string> cases[] = {
      {"/comment", R"({"text":"one"}<!-- served by edge-7 -->)"},
      {"/second", R"({"text":"one"} {"text":"two"})"},
      {"/stray", "{\"text\":\"one\"}\n\x01\xff junk"},
  };
  for (const auto& [path, body] : cases) {
    srv->Reply("GET", path, testserver::Reply::JSON(200, body));
    Answer a;
    auto st = Get(path, a);
    ASSERT_TRUE(st) << path << ": " << st.error().Message();
    EXPECT_EQ(a.text, "one") << path;
  }
  // Not JSON at all still fails, and markup still reads as a web page.
  srv->Reply("GET", "/nojson", testserver::Reply::JSON(200, "hello {}"));
  // Sent as a JSON reply with status 200, so it is the body's markup, not a header, that makes it
  // a PageError.
  srv->Reply("GET", "/xml", testserver::Reply::JSON(200, "<?xml version=\"1.0\"?><jobs/>"));
  Answer a;
  auto nojson = Get("/nojson", a);
  ASSERT_FALSE(nojson);
  EXPECT_EQ(base::As<PageError>(nojson.error()), nullptr);
  auto xml = Get("/xml", a);
  ASSERT_FALSE(xml);
  EXPECT_NE(base::As<PageError>(xml.error()), nullptr);
}

// Without the filter a 410 would be a StatusError. With it, the body goes to the decoder like that
// of a 200.
TEST_F(Core, StatusFilterAcceptsAStatus) {
  srv->Reply("GET", "/gone", testserver::Reply::JSON(410, R"({"text":"gone"})"));
  Answer a;
  auto st = t.client->doStatus(base::Background(), "GET", srv->URL() + "/gone", {},
                               Client::jsonDecoder(srv->URL() + "/gone", a), std::nullopt,
                               "application/json", [](int s) { return s == 410; });
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(a.text, "gone");
}

TEST_F(Core, HeadersSent) {
  srv->Reply("GET", "/h", testserver::Reply::JSON(200, R"({"text":"ok"})"));
  Answer a;
  // Lower-case "accept" must be replaced by the client's own value, not sent next to it, and
  // "User-Agent" likewise. "x-tenant" has no counterpart in the client and goes through.
  http::Header extra{{"accept", "text/html"}, {"x-tenant", "acme"}, {"User-Agent", "other"}};
  ASSERT_TRUE(t.client->getJSONHeader(base::Background(), srv->URL() + "/h", extra, a));
  auto log = srv->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].header.Values("Accept"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(log[0].header.Values("User-Agent"),
            std::vector<std::string>{"kestrova/0.1 (+local desktop job search)"});
  EXPECT_EQ(log[0].header.Get("X-Tenant"), "acme");
}

// The first answer fills the cache, and both 304 answers are decoded from the kept body. The third
// request shows that updating the tag did not lose that body.
TEST_F(Core, RevalidatesWithETagAndDecodesKeptBodyOn304) {
  testserver::Reply first = testserver::Reply::JSON(200, R"({"text":"v1"})");
  // The spaces around the tag must not come back in If-None-Match.
  first.header.Set("ETag", " \"abc\" ");
  testserver::Reply not_modified = Status304();
  not_modified.header.Set("ETag", "\"abd\"");
  srv->Script("GET", "/e", {first, not_modified, not_modified});
  Answer a;
  ASSERT_TRUE(Get("/e", a));
  Answer b;
  ASSERT_TRUE(Get("/e", b));
  EXPECT_EQ(b.text, "v1");
  Answer c;
  ASSERT_TRUE(Get("/e", c));
  EXPECT_EQ(c.text, "v1");
  auto log = srv->Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_FALSE(log[0].header.Has("If-None-Match"));
  EXPECT_EQ(log[1].header.Get("If-None-Match"), "\"abc\"");
  EXPECT_EQ(log[2].header.Get("If-None-Match"), "\"abd\"");  // the 304's new tag replaced it
  EXPECT_FALSE(log[1].header.Has("If-Modified-Since"));
}

// The first reply is kept on its date alone. The second is a 200 without validators, so it removes
// the entry instead of leaving "v1" to be served later.
TEST_F(Core, LastModifiedOnlyAndStaleEntryDropped) {
  testserver::Reply first = testserver::Reply::JSON(200, R"({"text":"v1"})");
  first.header.Set("Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT");
  srv->Script("GET", "/lm", {first, testserver::Reply::JSON(200, R"({"text":"v2"})"),
                             Status304()});
  Answer a;
  ASSERT_TRUE(Get("/lm", a));
  ASSERT_TRUE(Get("/lm", a));  // no validators now: the kept entry goes
  EXPECT_EQ(a.text, "v2");
  auto third = Get("/lm", a);  // so a 304 has nothing to fall back on
  ASSERT_FALSE(third);
  auto log = srv->Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].header.Get("If-Modified-Since"), "Tue, 01 Dec 2026 10:00:00 GMT");
  EXPECT_FALSE(log[1].header.Has("If-None-Match"));
  EXPECT_FALSE(log[2].header.Has("If-Modified-Since"));
}

TEST_F(Core, BodyOverCacheLimitIsDecodedButNotCached) {
  // Builds a JSON body of exactly size bytes. The prefix takes 9 bytes and the closing quote and
  // brace 2, so the text is size - 11 characters long.
  auto body = [](size_t size) {
    std::string prefix = R"({"text":")";
    std::string s = prefix + std::string(size - prefix.size() - 2, 'x') + "\"}";
    testserver::Reply r = testserver::Reply::JSON(200, s);
    r.header.Set("ETag", "\"big\"");
    return r;
  };
  // One byte over the 8 MiB limit, against exactly 8 MiB for /exact: the limit itself still counts
  // as cacheable.
  srv->Reply("GET", "/over", body((8 << 20) + 1));
  srv->Reply("GET", "/exact", body(8 << 20));
  Answer a;
  ASSERT_TRUE(Get("/over", a));
  EXPECT_EQ(a.text.size(), (8u << 20) + 1 - 11);
  // The first two requests give both paths a chance to be stored; the next two show in the log
  // which one was.
  ASSERT_TRUE(Get("/exact", a));
  ASSERT_TRUE(Get("/over", a));
  ASSERT_TRUE(Get("/exact", a));
  auto log = srv->Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_FALSE(log[2].header.Has("If-None-Match"));  // /over was not kept
  EXPECT_EQ(log[3].header.Get("If-None-Match"), "\"big\"");
}

// The reply carries an ETag, but with no store the second request has nothing to send back.
TEST_F(Core, NoCacheMeansNoConditionalRequests) {
  t.client->ETags = nullptr;
  testserver::Reply first = testserver::Reply::JSON(200, R"({"text":"v1"})");
  first.header.Set("ETag", "\"abc\"");
  srv->Reply("GET", "/e", first);
  Answer a;
  ASSERT_TRUE(Get("/e", a));
  ASSERT_TRUE(Get("/e", a));
  EXPECT_FALSE(srv->Log()[1].header.Has("If-None-Match"));
}

TEST_F(Core, PerHostSlotsBoundConcurrency) {
  // in_flight counts the handlers running now, peak the most seen at once, and slots tells the
  // handler how many to wait for. They are atomic because handlers and the test thread share them.
  std::atomic<int> in_flight{0}, peak{0}, slots{0};
  // Each request is held until the slots are all taken (or a generous
  // while, on a machine too busy to start the requests together), then a
  // little longer, in which a request beyond the slots would arrive.
  srv->Handle("GET", "/slow", [&](const testserver::Request&) {
    int now = ++in_flight;
    int prev = peak.load();
    // Raises peak to now without losing a larger value from another thread. A failed exchange
    // reloads prev, so the loop ends once peak is at least now.
    while (now > prev && !peak.compare_exchange_weak(prev, now)) {
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (peak.load() < slots.load() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    --in_flight;
    return testserver::Reply::JSON(200, R"({"text":"ok"})");
  });
  // Each round uses a new client, since a host's semaphore keeps the size it was created with.
  // slots and peak are set before the threads start.
  for (int per_host : {2, 3}) {
    auto c = NewTestClient(*srv);
    c.client->PerHost = per_host;
    slots = per_host;
    c.client->ETags = nullptr;
    peak = 0;
    std::vector<std::jthread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        Answer a;
        if (!c.client->getJSON(base::Background(), srv->URL() + "/slow", a)) ++failures;
      });
    }
    // Destroying the jthreads joins them, so the counters below are read after all eight requests
    // have ended.
    threads.clear();
    EXPECT_EQ(failures.load(), 0);
    // Equality checks both directions: more would break the limit, and fewer would mean that the
    // slots were not all used.
    EXPECT_EQ(peak.load(), per_host);
  }
}

// With one slot, the held request makes the second wait inside hostSlot until its 50 ms deadline
// passes. The error must be the context's own DeadlineExceeded.
TEST_F(Core, CancelledContextEndsSlotWait) {
  t.client->PerHost = 1;
  auto gate = std::make_shared<testserver::Gate>();
  testserver::Reply held = testserver::Reply::JSON(200, R"({"text":"ok"})");
  held.gate = gate;
  srv->Reply("GET", "/held", held);
  std::jthread holder([&] {
    Answer a;
    (void)Get("/held", a);
  });
  // Makes sure the holder's request has reached the server, and so owns the slot, before the
  // second request starts.
  ASSERT_TRUE(gate->WaitArrived(1, 5 * base::Second));
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 50 * base::Millisecond);
  Answer a;
  auto st = t.client->getJSON(ctx, srv->URL() + "/held", a);
  cancel();
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::DeadlineExceeded));
  EXPECT_EQ(srv->Count("GET", "/held"), 1);  // never sent
  // Lets the held reply go, so that holder, which joins when it is destroyed, can finish.
  gate->Open();
}

}  // namespace
}  // namespace kestrova::ats
