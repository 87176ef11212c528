#include "platform/http/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/format.h"
#include "platform/testserver/server.h"

namespace kestrova::http {
namespace {

using testserver::Fault;
using testserver::Gate;
using testserver::Reply;
using testserver::Server;
using ::testing::HasSubstr;
using ::testing::Not;

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = Server::Start();
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    srv_ = std::move(*s);
    client_ = NewCurlClient();
  }

  Request Get(std::string path) {
    Request r;
    r.url = srv_->URL() + path;
    return r;
  }

  // The transport failure of a failed result (fails the test when absent).
  static const TransportFailure* Transport(const base::Result<Response>& r) {
    EXPECT_FALSE(r.has_value());
    if (r.has_value()) return nullptr;
    const TransportFailure* tf = base::As<TransportFailure>(r.error());
    EXPECT_NE(tf, nullptr) << r.error().Message();
    return tf;
  }

  std::unique_ptr<Server> srv_;
  std::shared_ptr<Client> client_;
};

TEST(StatusTextTest, ReasonPhrases) {
  EXPECT_EQ(StatusText(200), "OK");
  EXPECT_EQ(StatusText(404), "Not Found");
  EXPECT_EQ(StatusText(413), "Request Entity Too Large");
  EXPECT_EQ(StatusText(418), "I'm a teapot");
  EXPECT_EQ(StatusText(429), "Too Many Requests");
  EXPECT_EQ(StatusText(503), "Service Unavailable");
  EXPECT_EQ(StatusText(599), "");
  EXPECT_EQ(StatusText(0), "");
  EXPECT_EQ(StatusText(306), "");
}

TEST(HeaderTest, CaseInsensitiveAndMultiValued) {
  Header h;
  h.Add("Set-Cookie", "a=1");
  h.Add("set-cookie", "b=2");
  h.Set("Content-Type", "text/plain");
  h.Set("CONTENT-TYPE", "application/json");
  EXPECT_EQ(h.Get("SET-COOKIE"), "a=1");
  EXPECT_EQ(h.Values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(h.Values("content-type"), (std::vector<std::string>{"application/json"}));
  EXPECT_EQ(h.Get("Missing"), "");
  EXPECT_FALSE(h.Has("Missing"));
  h.Del("set-COOKIE");
  EXPECT_FALSE(h.Has("Set-Cookie"));
  EXPECT_EQ(h.size(), 1u);
}

TEST(HeaderTest, RedactedHidesCredentials) {
  Header h{{"Authorization", "Bearer tok-123"},
           {"cookie", "sid=s3cr3t"},
           {"Accept", "application/json"}};
  std::string text = h.Redacted();
  EXPECT_THAT(text, Not(HasSubstr("tok-123")));
  EXPECT_THAT(text, Not(HasSubstr("s3cr3t")));
  EXPECT_THAT(text, HasSubstr("Accept: application/json"));
  EXPECT_THAT(text, HasSubstr("Authorization: [redacted]"));
}

TEST_F(ClientTest, StatusHeadersAndBody) {
  Reply reply = Reply::JSON(201, R"({"ok":true})");
  reply.header.Add("Set-Cookie", "a=1");
  reply.header.Add("Set-Cookie", "b=2");
  reply.header.Add("X-Thing", "  padded  ");
  srv_->Reply("GET", "/items", reply);

  Request req = Get("/items?page=2&q=a%20b");
  req.header.Set("Accept", "application/json");
  req.header.Add("X-Multi", "one");
  req.header.Add("X-Multi", "two");
  req.header.Set("X-Empty", "");
  auto r = client_->Do(base::Background(), req);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, R"({"ok":true})");
  EXPECT_EQ(r->header.Get("content-type"), "application/json");
  EXPECT_EQ(r->header.Values("set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(r->header.Get("X-Thing"), "padded");
  EXPECT_EQ(r->url, req.url);
  EXPECT_EQ(r->redirects, 0);
  EXPECT_FALSE(r->truncated);

  auto log = srv_->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].path, "/items");
  EXPECT_EQ(log[0].query, "page=2&q=a%20b");
  EXPECT_EQ(log[0].header.Get("Accept"), "application/json");
  EXPECT_EQ(log[0].header.Values("X-Multi"), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(log[0].header.Has("X-Empty"));
  EXPECT_EQ(log[0].header.Get("X-Empty"), "");
}

TEST_F(ClientTest, SendsOnlyWhatTheCallerSet) {
  srv_->Reply("POST", "/echo", Reply::Text(200, "ok"));
  Request req = Get("/echo");
  req.method = "POST";
  req.body = std::string(2 << 20, 'x');  // large enough for curl to want Expect: 100-continue
  auto r = client_->Do(base::Background(), req);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  auto log = srv_->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].body.size(), req.body.size());
  EXPECT_FALSE(log[0].header.Has("Accept"));
  EXPECT_FALSE(log[0].header.Has("Content-Type"));
  EXPECT_FALSE(log[0].header.Has("Expect"));
  EXPECT_FALSE(log[0].header.Has("User-Agent"));
}

TEST_F(ClientTest, MethodsAndBodies) {
  srv_->Handle("*", "/m", [](const testserver::Request& r) {
    return Reply::Text(200, r.method + ":" + r.body);
  });
  struct Case {
    std::string method, body, want;
  } cases[] = {
      {"POST", R"({"a":1})", R"(POST:{"a":1})"},
      {"PUT", "put-body", "PUT:put-body"},
      {"PATCH", "", "PATCH:"},
      {"DELETE", "", "DELETE:"},
      {"GET", "", "GET:"},
  };
  for (const Case& c : cases) {
    Request req = Get("/m");
    req.method = c.method;
    req.body = c.body;
    if (!c.body.empty()) req.header.Set("Content-Type", "application/json");
    auto r = client_->Do(base::Background(), req);
    ASSERT_TRUE(r.has_value()) << c.method << ": " << r.error().Message();
    EXPECT_EQ(r->body, c.want) << c.method;
  }
  Request head = Get("/m");
  head.method = "HEAD";
  auto r = client_->Do(base::Background(), head);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "");
}

TEST_F(ClientTest, AnyStatusIsAnAnswer) {
  Reply odd;
  odd.status = 599;
  odd.body = "<html>gateway</html>";
  srv_->Reply("GET", "/odd", odd);
  auto r = client_->Do(base::Background(), Get("/odd"));
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->status, 599);
  EXPECT_EQ(r->body, "<html>gateway</html>");

  auto nf = client_->Do(base::Background(), Get("/nowhere"));
  ASSERT_TRUE(nf.has_value());
  EXPECT_EQ(nf->status, 404);

  Reply nc;
  nc.status = 204;
  srv_->Reply("GET", "/empty", nc);
  auto e = client_->Do(base::Background(), Get("/empty"));
  ASSERT_TRUE(e.has_value()) << e.error().Message();
  EXPECT_EQ(e->status, 204);
  EXPECT_EQ(e->body, "");
}

TEST_F(ClientTest, ChunkedBody) {
  Reply reply = Reply::Text(200, std::string(10000, 'c'));
  reply.chunk_size = 999;
  srv_->Reply("GET", "/chunked", reply);
  auto r = client_->Do(base::Background(), Get("/chunked"));
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->body, std::string(10000, 'c'));
}

TEST_F(ClientTest, StreamedBodyGoesToTheSinkOnly) {
  Reply reply = Reply::Text(200, std::string(300000, 's'));
  reply.chunk_size = 7000;
  srv_->Reply("GET", "/stream", reply);
  srv_->Reply("GET", "/via", Reply::Redirect(302, "/stream"));
  std::string got;
  int pieces = 0;
  Request req = Get("/via");
  req.max_body = 10;  // a cap on kept bodies does not apply to a streamed one
  req.on_body = [&](int status, const Header& header, std::string_view piece) {
    EXPECT_EQ(status, 200);
    EXPECT_EQ(header.Get("Content-Type"), "text/plain; charset=utf-8");
    got.append(piece);
    ++pieces;
    return base::Ok();
  };
  auto r = client_->Do(base::Background(), req);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "");
  EXPECT_EQ(got, std::string(300000, 's'));  // the redirect's own body is not in it
  EXPECT_GT(pieces, 1);
}

TEST_F(ClientTest, SinkFailureEndsTheExchange) {
  srv_->Reply("GET", "/stream", Reply::Text(200, std::string(300000, 's')));
  const base::Error stop = base::Error::New("enough");
  Request req = Get("/stream");
  req.on_body = [&](int, const Header&, std::string_view) { return base::Status(base::Fail(stop)); };
  auto r = client_->Do(base::Background(), req);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), stop));
  EXPECT_EQ(r.error().Message(), "enough");
}

TEST(ClientTLSTest, TrustsTheGivenCAOnly) {
  auto ca = testserver::MakeTestCA();
  ASSERT_TRUE(ca.has_value()) << ca.error().Message();
  auto dir = base::TempDir::Make("http-ca");
  ASSERT_TRUE(dir.has_value());
  const std::string ca_file = dir->Join("ca.pem");
  ASSERT_TRUE(base::WriteFileAtomic(ca_file, ca->ca_pem).has_value());
  auto srv = Server::StartTLS(ca->server);
  ASSERT_TRUE(srv.has_value()) << srv.error().Message();
  (*srv)->Reply("GET", "/hello", Reply::Text(200, "over tls"));
  Request req;
  req.url = (*srv)->URL() + "/hello";
  EXPECT_TRUE(req.url.starts_with("https://127.0.0.1:"));

  auto trusted = NewCurlClient({.ca_file = ca_file})->Do(base::Background(), req);
  ASSERT_TRUE(trusted.has_value()) << trusted.error().Message();
  EXPECT_EQ(trusted->body, "over tls");

  auto untrusted = NewCurlClient()->Do(base::Background(), req);
  ASSERT_FALSE(untrusted.has_value());
  const TransportFailure* tf = base::As<TransportFailure>(untrusted.error());
  ASSERT_NE(tf, nullptr) << untrusted.error().Message();
  EXPECT_EQ(tf->kind, FailureKind::kInterrupted);
}

TEST_F(ClientTest, ConnectionsAreReused) {
  srv_->Reply("GET", "/a", Reply::Text(200, "a"));
  for (int i = 0; i < 3; ++i) {
    auto r = client_->Do(base::Background(), Get("/a"));
    ASSERT_TRUE(r.has_value()) << r.error().Message();
  }
  EXPECT_EQ(srv_->Connections(), 1);
}

// ---- redirects ----

TEST_F(ClientTest, RedirectFollowedReportsFinalAddress) {
  srv_->Reply("GET", "/start", Reply::Redirect(302, "/middle?x=1"));
  srv_->Reply("GET", "/middle", Reply::Redirect(301, srv_->URL() + "/final"));
  srv_->Reply("GET", "/final", Reply::Text(200, "done"));
  auto r = client_->Do(base::Background(), Get("/start"));
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "done");
  EXPECT_EQ(r->url, srv_->URL() + "/final");
  EXPECT_EQ(r->redirects, 2);
  auto log = srv_->Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].query, "x=1");
}

TEST_F(ClientTest, RedirectNotFollowedWhenAskedNot) {
  srv_->Reply("POST", "/v1/feedback", Reply::Redirect(302, "/elsewhere"));
  Request req = Get("/v1/feedback");
  req.method = "POST";
  req.body = "{}";
  req.redirects.follow = false;
  auto r = client_->Do(base::Background(), req);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->header.Get("Location"), "/elsewhere");
  EXPECT_EQ(r->url, req.url);
  EXPECT_EQ(srv_->Log().size(), 1u);
}

TEST_F(ClientTest, RedirectMethodRules) {
  srv_->Handle("*", "/final", [](const testserver::Request& r) {
    return Reply::Text(200, r.method + ":" + r.body + ":" + r.header.Get("Content-Type"));
  });
  struct Case {
    int status;
    std::string want;
  } cases[] = {
      {301, "GET::"}, {302, "GET::"}, {303, "GET::"},
      {307, "POST:payload:application/json"}, {308, "POST:payload:application/json"},
  };
  for (const Case& c : cases) {
    std::string path = base::Sprintf("/r%d", c.status);
    srv_->Reply("POST", path, Reply::Redirect(c.status, "/final"));
    Request req = Get(path);
    req.method = "POST";
    req.body = "payload";
    req.header.Set("Content-Type", "application/json");
    auto r = client_->Do(base::Background(), req);
    ASSERT_TRUE(r.has_value()) << c.status << ": " << r.error().Message();
    EXPECT_EQ(r->body, c.want) << c.status;
  }
}

TEST_F(ClientTest, AuthorizationDroppedOnlyAcrossOrigins) {
  auto other = Server::Start();
  ASSERT_TRUE(other.has_value());
  auto& far = *other;
  far->Reply("GET", "/landing", Reply::Text(200, "far"));
  srv_->Reply("GET", "/away", Reply::Redirect(302, far->URL() + "/landing"));
  srv_->Reply("GET", "/near", Reply::Redirect(302, "/landing"));
  srv_->Reply("GET", "/landing", Reply::Text(200, "near"));

  for (const char* path : {"/away", "/near"}) {
    Request req = Get(path);
    req.header.Set("Authorization", "Bearer tok");
    req.header.Set("Cookie", "sid=1");
    req.header.Set("X-Keep", "yes");
    auto r = client_->Do(base::Background(), req);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
  }
  auto far_log = far->Log();
  ASSERT_EQ(far_log.size(), 1u);
  EXPECT_FALSE(far_log[0].header.Has("Authorization"));
  EXPECT_FALSE(far_log[0].header.Has("Cookie"));
  EXPECT_EQ(far_log[0].header.Get("X-Keep"), "yes");

  auto near_log = srv_->Log();
  ASSERT_EQ(near_log.size(), 3u);  // /away, /near, /landing
  EXPECT_EQ(near_log[2].path, "/landing");
  EXPECT_EQ(near_log[2].header.Get("Authorization"), "Bearer tok");
  EXPECT_EQ(near_log[2].header.Get("Cookie"), "sid=1");
}

TEST_F(ClientTest, RedirectLoopStops) {
  srv_->Reply("GET", "/loop", Reply::Redirect(302, "/loop"));
  Request req = Get("/loop");
  req.redirects.max = 3;
  auto r = client_->Do(base::Background(), req);
  const TransportFailure* tf = Transport(r);
  ASSERT_NE(tf, nullptr);
  EXPECT_EQ(tf->kind, FailureKind::kInterrupted);
  EXPECT_TRUE(base::Is(r.error(), ErrTooManyRedirects));
  EXPECT_TRUE(base::Is(r.error(), ErrInterrupted));
  EXPECT_EQ(srv_->Count("GET", "/loop"), 4);
}

TEST_F(ClientTest, RedirectWithoutLocationIsTheAnswer) {
  Reply bare;
  bare.status = 308;
  srv_->Reply("GET", "/bare", bare);
  auto r = client_->Do(base::Background(), Get("/bare"));
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->status, 308);
}

TEST_F(ClientTest, RedirectToOtherSchemeFails) {
  srv_->Reply("GET", "/ftp", Reply::Redirect(302, "ftp://127.0.0.1/file"));
  auto r = client_->Do(base::Background(), Get("/ftp"));
  const TransportFailure* tf = Transport(r);
  ASSERT_NE(tf, nullptr);
  EXPECT_EQ(tf->kind, FailureKind::kInterrupted);
}

// The https-to-http refusal and the origin rule, on the policy itself (the
// loopback server speaks plain http only).
TEST(FollowRedirectTest, Policy) {
  Request base_req;
  base_req.method = "POST";
  base_req.body = "b";
  base_req.header.Set("Authorization", "Bearer t");
  base_req.header.Set("Content-Type", "application/json");
  base_req.redirects.refuse_https_to_http = true;

  struct Case {
    std::string from;
    int status;
    std::string location;
    bool refuse;
    bool ok;
    std::string want_url;
    bool keeps_auth;
  } cases[] = {
      {"https://api.example/v1/a", 307, "/v1/b", true, true, "https://api.example/v1/b", true},
      {"https://api.example/v1/a", 307, "https://API.example:443/v1/b", true, true,
       "https://API.example:443/v1/b", true},
      {"https://api.example/v1/a", 307, "https://other.example/v1/b", true, true,
       "https://other.example/v1/b", false},
      {"https://api.example/v1/a", 307, "https://api.example:8443/v1/b", true, true,
       "https://api.example:8443/v1/b", false},
      {"https://api.example/v1/a", 307, "http://api.example/v1/b", true, false, "", false},
      {"https://api.example/v1/a", 307, "http://api.example/v1/b", false, true,
       "http://api.example/v1/b", false},
      {"http://127.0.0.1:8080/a", 302, "http://127.0.0.1:8080/b#frag", true, true,
       "http://127.0.0.1:8080/b", true},
  };
  for (const Case& c : cases) {
    Request req = base_req;
    req.redirects.refuse_https_to_http = c.refuse;
    auto next = FollowRedirect(req, c.from, c.status, c.location);
    ASSERT_EQ(next.has_value(), c.ok) << c.from << " -> " << c.location;
    if (!c.ok) {
      EXPECT_TRUE(base::Is(next.error(), ErrInsecureRedirect));
      EXPECT_TRUE(base::Is(next.error(), ErrInterrupted));
      ASSERT_NE(base::As<TransportFailure>(next.error()), nullptr);
      continue;
    }
    EXPECT_EQ(next->url, c.want_url);
    EXPECT_EQ(next->header.Has("Authorization"), c.keeps_auth) << c.location;
  }
}

TEST(FollowRedirectTest, BadLocations) {
  Request req;
  req.url = "http://h.example/a";
  for (const char* loc : {"", "ftp://h.example/x", "http://%zz", "mailto:a@b.example"}) {
    auto next = FollowRedirect(req, req.url, 302, loc);
    ASSERT_FALSE(next.has_value()) << loc;
    EXPECT_TRUE(base::Is(next.error(), ErrInvalidRequest)) << loc;
  }
}

TEST(SameOriginTest, DefaultPortsAndCase) {
  EXPECT_TRUE(SameOrigin("https://a.example/x", "https://A.EXAMPLE:443/y"));
  EXPECT_TRUE(SameOrigin("http://a.example/x", "http://a.example:80"));
  EXPECT_FALSE(SameOrigin("http://a.example/x", "https://a.example/x"));
  EXPECT_FALSE(SameOrigin("http://a.example:81/x", "http://a.example/x"));
  EXPECT_FALSE(SameOrigin("http://a.example/x", "http://b.a.example/x"));
}

// ---- body caps ----

TEST_F(ClientTest, BodyCap) {
  srv_->Reply("GET", "/big", Reply::Text(200, std::string(100000, 'b')));

  Request exact = Get("/big");
  exact.max_body = 100000;
  auto r = client_->Do(base::Background(), exact);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->body.size(), 100000u);
  EXPECT_FALSE(r->truncated);

  Request strict = Get("/big");
  strict.max_body = 99999;
  auto s = client_->Do(base::Background(), strict);
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(base::Is(s.error(), ErrBodyTooLarge)) << s.error().Message();
  EXPECT_EQ(base::As<TransportFailure>(s.error()), nullptr);

  Request cut = Get("/big");
  cut.max_body = 1000;
  cut.truncate_body = true;
  auto t = client_->Do(base::Background(), cut);
  ASSERT_TRUE(t.has_value()) << t.error().Message();
  EXPECT_EQ(t->status, 200);
  EXPECT_EQ(t->body, std::string(1000, 'b'));
  EXPECT_TRUE(t->truncated);
}

// ---- transport failures ----

TEST_F(ClientTest, ClosedPortIsNoConnection) {
  auto port = testserver::ClosedPort();
  ASSERT_TRUE(port.has_value());
  Request req;
  req.url = base::Sprintf("http://user:pw-secret@127.0.0.1:%d/v1/x?key=q-secret", *port);
  auto r = client_->Do(base::Background(), req);
  const TransportFailure* tf = Transport(r);
  ASSERT_NE(tf, nullptr);
  EXPECT_EQ(tf->kind, FailureKind::kNoConnection);
  EXPECT_EQ(tf->status, 0);
  EXPECT_TRUE(base::Is(r.error(), ErrNoConnection));
  EXPECT_THAT(r.error().Message(), HasSubstr("no connection"));
  // Neither the user-info nor the query reaches the error text.
  EXPECT_THAT(r.error().Message(), Not(HasSubstr("secret")));
  EXPECT_THAT(tf->url, Not(HasSubstr("secret")));
}

TEST_F(ClientTest, StalledServerTimesOutAtTheContextDeadline) {
  Reply stall;
  stall.fault = Fault::kStall;
  srv_->Reply("GET", "/stall", stall);
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 300 * base::Millisecond);
  // The server never answers before Stop, so returning at all means the
  // deadline ended the wait.
  auto r = client_->Do(ctx, Get("/stall"));
  cancel();
  const TransportFailure* tf = Transport(r);
  ASSERT_NE(tf, nullptr);
  EXPECT_EQ(tf->kind, FailureKind::kTimedOut);
  EXPECT_TRUE(base::Is(r.error(), ErrTimedOut));
  EXPECT_TRUE(base::Is(r.error(), base::DeadlineExceeded));
  EXPECT_THAT(r.error().Message(), HasSubstr("timed out"));
}

TEST_F(ClientTest, RequestTimeoutsAreTimedOut) {
  Reply stall;
  stall.fault = Fault::kStall;
  srv_->Reply("GET", "/stall", stall);
  Reply stall_body = Reply::Text(200, std::string(1000, 'x'));
  stall_body.fault = Fault::kStallBody;
  stall_body.cut_after = 10;
  srv_->Reply("GET", "/stall-body", stall_body);

  Request whole = Get("/stall-body");
  whole.timeout = 300 * base::Millisecond;
  auto r = client_->Do(base::Background(), whole);
  const TransportFailure* tf = Transport(r);
  ASSERT_NE(tf, nullptr);
  EXPECT_EQ(tf->kind, FailureKind::kTimedOut);
  EXPECT_EQ(tf->status, 200);  // the head had arrived
  EXPECT_FALSE(base::Is(r.error(), base::DeadlineExceeded));  // the caller's context is live

  Request head = Get("/stall");
  head.header_timeout = 300 * base::Millisecond;
  auto h = client_->Do(base::Background(), head);
  const TransportFailure* htf = Transport(h);
  ASSERT_NE(htf, nullptr);
  EXPECT_EQ(htf->kind, FailureKind::kTimedOut);
  EXPECT_EQ(htf->status, 0);

  // A header timeout does not limit a body that arrives slowly after the head.
  Reply slow_ok = Reply::Text(200, "fine");
  slow_ok.delay = 10 * base::Millisecond;
  srv_->Reply("GET", "/slow-ok", slow_ok);
  Request ok = Get("/slow-ok");
  ok.header_timeout = 5 * base::Second;
  auto o = client_->Do(base::Background(), ok);
  ASSERT_TRUE(o.has_value()) << o.error().Message();
}

TEST_F(ClientTest, CutBodyIsInterruptedWithStatus) {
  Reply cut = Reply::JSON(200, std::string(5000, 'x'));
  cut.fault = Fault::kCutBody;
  cut.cut_after = 100;
  srv_->Reply("GET", "/cut", cut);
  Reply cut_chunked = cut;
  cut_chunked.chunk_size = 50;
  srv_->Reply("GET", "/cut-chunked", cut_chunked);

  for (const char* path : {"/cut", "/cut-chunked"}) {
    auto r = client_->Do(base::Background(), Get(path));
    const TransportFailure* tf = Transport(r);
    ASSERT_NE(tf, nullptr) << path;
    EXPECT_EQ(tf->kind, FailureKind::kInterrupted) << path;
    EXPECT_EQ(tf->status, 200) << path;
    EXPECT_EQ(tf->header.Get("Content-Type"), "application/json") << path;
    EXPECT_TRUE(base::Is(r.error(), ErrInterrupted)) << path;
    EXPECT_THAT(r.error().Message(), HasSubstr("connection interrupted"));
  }
}

TEST_F(ClientTest, ClosedWithoutAnswerIsInterrupted) {
  Reply close;
  close.fault = Fault::kCloseWithoutAnswer;
  srv_->Reply("GET", "/close", close);
  auto r = client_->Do(base::Background(), Get("/close"));
  const TransportFailure* tf = Transport(r);
  ASSERT_NE(tf, nullptr);
  EXPECT_EQ(tf->kind, FailureKind::kInterrupted);
  EXPECT_EQ(tf->status, 0);
}

TEST_F(ClientTest, CancellationReturnsPromptly) {
  auto gate = std::make_shared<Gate>();
  Reply held = Reply::Text(200, "late");
  held.gate = gate;
  srv_->Reply("GET", "/held", held);

  auto [ctx, cancel] = base::WithCancel(base::Background());
  std::jthread canceller([&, cancel = cancel] {
    ASSERT_TRUE(gate->WaitArrived(1, 10 * base::Second));
    cancel();
  });
  // The gate stays shut until after Do returns: only the cancellation can
  // end the call.
  auto r = client_->Do(ctx, Get("/held"));
  EXPECT_FALSE(gate->IsOpen());
  gate->Open();
  const TransportFailure* tf = Transport(r);
  ASSERT_NE(tf, nullptr);
  EXPECT_EQ(tf->kind, FailureKind::kCancelled);
  EXPECT_TRUE(base::Is(r.error(), ErrCancelled));
  EXPECT_TRUE(base::Is(r.error(), base::Canceled));
  EXPECT_THAT(r.error().Message(), HasSubstr("cancelled"));
}

TEST_F(ClientTest, DoneContextSendsNothing) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  auto r = client_->Do(ctx, Get("/x"));
  const TransportFailure* tf = Transport(r);
  ASSERT_NE(tf, nullptr);
  EXPECT_EQ(tf->kind, FailureKind::kCancelled);
  EXPECT_TRUE(srv_->Log().empty());
}

TEST_F(ClientTest, InvalidRequestsAreRefusedBeforeSending) {
  struct Case {
    std::string name;
    Request req;
  };
  std::vector<Case> cases;
  {
    Request r = Get("/x");
    r.header.Set("X-Evil", "a\r\nX-Injected: 1");
    cases.push_back({"header line break", r});
  }
  {
    Request r = Get("/x");
    r.header.Set("Bad Name", "v");
    cases.push_back({"header name", r});
  }
  {
    Request r = Get("/x");
    r.body = "body";
    cases.push_back({"GET with body", r});
  }
  {
    Request r = Get("/x");
    r.method = "GE T";
    cases.push_back({"method", r});
  }
  {
    Request r;
    r.url = "ftp://127.0.0.1/x";
    cases.push_back({"scheme", r});
  }
  {
    Request r;
    r.url = "/relative";
    cases.push_back({"relative", r});
  }
  for (const Case& c : cases) {
    auto r = client_->Do(base::Background(), c.req);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_TRUE(base::Is(r.error(), ErrInvalidRequest)) << c.name << ": " << r.error().Message();
    EXPECT_EQ(base::As<TransportFailure>(r.error()), nullptr) << c.name;
  }
  EXPECT_TRUE(srv_->Log().empty());
}

TEST_F(ClientTest, ManyThreadsShareOneClient) {
  srv_->Handle("POST", "/echo/*", [](const testserver::Request& r) {
    return Reply::Text(200, r.path + "|" + r.body);
  });
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  std::atomic<int> wrong{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          Request req = Get(base::Sprintf("/echo/%d/%d", t, i));
          req.method = "POST";
          req.body = base::Sprintf("body-%d-%d", t, i);
          auto r = client_->Do(base::Background(), req);
          std::string want = base::Sprintf("/echo/%d/%d|body-%d-%d", t, i, t, i);
          if (!r.has_value() || r->status != 200 || r->body != want) ++wrong;
        }
      });
    }
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(static_cast<int>(srv_->Log().size()), kThreads * kEach);
}

TEST(FuncClientTest, StandsInForTheNetwork) {
  FuncClient fake([](const base::Context&, const Request& req) -> base::Result<Response> {
    Response r;
    r.status = 418;
    r.url = req.url;
    return r;
  });
  Client& c = fake;
  Request req;
  req.url = "https://api.example/x";
  auto r = c.Do(base::Background(), req);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 418);
}

}  // namespace
}  // namespace kestrova::http
