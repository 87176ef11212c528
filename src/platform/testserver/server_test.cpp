/*
 * Runs a real HTTP client against the loopback server and checks both what the client receives and
 * what the server recorded. The fixture starts a fresh server and client for each ServerTest case;
 * a test registers its routes, and Call sends one request and returns the client's result. Tests
 * that need several requests in flight send them from threads, wait until the server or a gate has
 * counted them, then release or stop them and read the results after the threads have joined.
 */
#include "platform/testserver/server.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/http/client.h"

namespace kestrova::testserver {
namespace {

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = Server::Start();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a null
    // srv_.
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    srv_ = std::move(*s);
  }

  base::Result<http::Response> Call(std::string method, std::string target,
                                    const base::Context& ctx = base::Background()) {
    http::Request req;
    req.method = std::move(method);
    req.url = srv_->URL() + target;
    // With redirects off, a 3xx answer comes back as it was sent instead of leading to a second
    // logged request.
    req.redirects.follow = false;
    return client_->Do(ctx, req);
  }

  std::unique_ptr<Server> srv_;
  std::shared_ptr<http::Client> client_ = http::NewCurlClient();
};

TEST_F(ServerTest, RoutesMatchMethodPathAndPrefix) {
  srv_->Reply("GET", "/a", Reply::Text(200, "get a"));
  srv_->Reply("*", "/a", Reply::Text(200, "any a"));  // newer: wins for GET too
  srv_->Reply("POST", "/b", Reply::Text(200, "post b"));
  srv_->Reply("GET", "/files/*", Reply::Text(200, "file"));
  // Registered after the prefix route, so it wins for this path; in the other order the prefix
  // would answer "file".
  srv_->Reply("GET", "/files/special", Reply::Text(200, "special"));

  struct Case {
    std::string method, target;
    int status;
    std::string body;
  } cases[] = {
      {"GET", "/a?x=1", 200, "any a"},
      {"DELETE", "/a", 200, "any a"},
      {"POST", "/b", 200, "post b"},
      {"GET", "/b", 404, "404 page not found\n"},
      {"GET", "/files/x/y.txt", 200, "file"},
      {"GET", "/files/special", 200, "special"},
      {"GET", "/files", 404, "404 page not found\n"},
  };
  for (const Case& c : cases) {
    auto r = Call(c.method, c.target);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(r->body, c.body) << c.method << " " << c.target;
  }
  // Counting ignores the query: GET /a?x=1 and DELETE /a make two for any method and one for GET.
  EXPECT_EQ(srv_->Count("*", "/a"), 2);
  EXPECT_EQ(srv_->Count("GET", "/a"), 1);
  auto log = srv_->Log();
  ASSERT_EQ(log.size(), std::size(cases));
  EXPECT_EQ(log[0].seq, 1);
  EXPECT_EQ(log[0].target, "/a?x=1");
  EXPECT_EQ(log[0].query, "x=1");
  srv_->ClearLog();
  EXPECT_TRUE(srv_->Log().empty());
}

TEST_F(ServerTest, ScriptAnswersInTurnThenRepeatsTheLast) {
  srv_->Script("GET", "/s", {Reply::Text(401, "first"), Reply::Text(200, "second")});
  std::vector<int> got;
  for (int i = 0; i < 3; ++i) {
    auto r = Call("GET", "/s");
    ASSERT_TRUE(r.has_value());
    got.push_back(r->status);
  }
  EXPECT_EQ(got, (std::vector<int>{401, 200, 200}));
}

TEST_F(ServerTest, FallbackAnswersUnmatched) {
  srv_->SetFallback([](const Request& r) { return Reply::Text(410, "gone: " + r.path); });
  auto r = Call("GET", "/old");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 410);
  EXPECT_EQ(r->body, "gone: /old");
}

TEST_F(ServerTest, HandlerThatThrowsAnswers500) {
  // The exception has to become an answer: leaving the connection's thread uncaught, it would end
  // the whole test process.
  srv_->Handle("GET", "/boom", [](const Request&) -> Reply { throw std::runtime_error("x"); });
  auto r = Call("GET", "/boom");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 500);
}

TEST_F(ServerTest, GateHoldsAnswersUntilOpened) {
  auto gate = std::make_shared<Gate>();
  Reply held = Reply::Text(200, "released");
  held.gate = gate;
  srv_->Reply("GET", "/held", held);

  constexpr int kCallers = 5;
  // Sized before the threads start, so each caller writes its own element without a lock.
  std::vector<base::Result<http::Response>> results(kCallers);
  {
    // The jthreads join at the end of this block, so the results are read only after every call
    // has finished.
    std::vector<std::jthread> callers;
    for (int i = 0; i < kCallers; ++i) {
      callers.emplace_back([&, i] { results[i] = Call("GET", "/held"); });
    }
    // Opening the gate before all five have arrived could let a late one through without ever
    // being held.
    ASSERT_TRUE(gate->WaitArrived(kCallers, 10 * base::Second));
    EXPECT_EQ(gate->Arrived(), kCallers);
    EXPECT_TRUE(srv_->WaitRequests(kCallers, base::Second));
    gate->Open();
  }
  for (const auto& r : results) {
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->body, "released");
  }
}

TEST_F(ServerTest, StopEndsStallsAndGates) {
  auto gate = std::make_shared<Gate>();
  Reply held;
  held.gate = gate;
  srv_->Reply("GET", "/held", held);
  Reply stall;
  stall.fault = Fault::kStall;
  srv_->Reply("GET", "/stall", stall);
  Reply slow;
  // An hour is far longer than the test should run, so this call ends in time only if Stop cuts
  // the delay short.
  slow.delay = base::Hour;
  srv_->Reply("GET", "/slow", slow);

  std::vector<base::Result<http::Response>> results(3);
  {
    std::vector<std::jthread> callers;
    const char* paths[] = {"/held", "/stall", "/slow"};
    for (int i = 0; i < 3; ++i) {
      callers.emplace_back([&, i, p = paths[i]] { results[i] = Call("GET", p); });
    }
    ASSERT_TRUE(srv_->WaitRequests(3, 10 * base::Second));
    srv_->Stop();  // must return although nobody opened the gate
  }
  // Stop ends the wait without marking the gate itself as open.
  EXPECT_FALSE(gate->IsOpen());
  for (const auto& r : results) {
    ASSERT_FALSE(r.has_value());
    // These calls lost a connection they already had; the call after Stop cannot get one, hence
    // the different error there.
    EXPECT_TRUE(base::Is(r.error(), http::ErrInterrupted)) << r.error().Message();
  }
  // Stopped for good: nothing listens any more.
  auto after = Call("GET", "/held");
  ASSERT_FALSE(after.has_value());
  EXPECT_TRUE(base::Is(after.error(), http::ErrNoConnection)) << after.error().Message();
}

TEST_F(ServerTest, CloseAfterAnswerEndsTheConnection) {
  Reply once = Reply::Text(200, "bye");
  once.close = true;
  srv_->Reply("GET", "/bye", once);
  // Both calls share one client, which could reuse a kept-alive connection; two accepted
  // connections show that the first was closed.
  for (int i = 0; i < 2; ++i) {
    auto r = Call("GET", "/bye");
    ASSERT_TRUE(r.has_value()) << r.error().Message();
  }
  EXPECT_EQ(srv_->Connections(), 2);
}

TEST(ClosedPortTest, NothingListens) {
  auto port = ClosedPort();
  ASSERT_TRUE(port.has_value());
  EXPECT_GT(*port, 0);
}

}  // namespace
}  // namespace kestrova::testserver
