#include "api/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "api/errors.h"
#include "base/context.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "platform/http/client.h"
#include "platform/testserver/server.h"
#include "tasks/apply_context.h"

namespace kestrova::api {
namespace {

using testserver::Reply;

struct Echo {
  std::string Value;
};
KESTROVA_JSON(Echo, M("value", &Self::Value))

// A token source that hands out "tok-<n>" and counts what it was asked.
class FakeSource final : public TokenSource, public sessionBase {
 public:
  explicit FakeSource(std::string base) : base_(std::move(base)) {}
  base::Result<std::string> Refresh(const base::Context&, const std::string& failed) override {
    std::lock_guard lock(mu_);
    refreshed_with.push_back(failed);
    token_ = base::Sprintf("tok-%d", ++n_);
    return token_;
  }
  bool SignedIn() override { return signed_in; }
  base::Result<std::string> Token(const base::Context&) override {
    std::lock_guard lock(mu_);
    ++token_calls;
    return token_;
  }
  std::string BaseURL() const override { return base_; }

  std::atomic<bool> signed_in{true};
  int token_calls = 0;
  std::vector<std::string> refreshed_with;

 private:
  std::mutex mu_;
  std::string base_;
  std::string token_ = "tok-0";
  int n_ = 0;
};

ClientOptions Opts(std::string base_url, std::string key = "",
                   std::shared_ptr<http::Client> client = nullptr,
                   std::shared_ptr<TokenSource> src = nullptr) {
  ClientOptions o;
  o.BaseURL = std::move(base_url);
  o.Token = std::move(key);
  o.HTTP = client ? std::move(client) : http::NewCurlClient();
  o.session = std::move(src);
  return o;
}

Reply Faulty(int status, testserver::Fault fault, std::string body = "", size_t cut_after = 0) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.fault = fault;
  r.cut_after = cut_after;
  return r;
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = testserver::Server::Start();
    ASSERT_TRUE(s) << s.error().Message();
    srv = std::move(*s);
    clock = std::make_unique<base::FakeClock>(base::Date(2026, 3, 1, 12, 0, 0, 0, base::Location::UTC()));
  }
  std::shared_ptr<Client> NewClient(std::string key = "", std::shared_ptr<TokenSource> src = nullptr) {
    ClientOptions o = Opts(srv->URL() + "/", std::move(key), nullptr, std::move(src));
    o.Timeout = 10 * base::Second;
    o.clock = clock.get();
    return std::make_shared<Client>(std::move(o));
  }
  // A copy: the error it comes from is usually a temporary.
  HTTPError MustHTTPError(const base::Status& st) {
    EXPECT_FALSE(st);
    if (st) return HTTPError{};
    const HTTPError* he = base::As<HTTPError>(st.error());
    EXPECT_NE(he, nullptr) << st.error().Message();
    return he ? *he : HTTPError{};
  }

  std::unique_ptr<testserver::Server> srv;
  std::unique_ptr<base::FakeClock> clock;
};

TEST_F(ClientTest, SendsWireHeadersAndDecodesAnswer) {
  srv->Reply("POST", "/v1/tasks/echo", Reply::JSON(200, R"({"value":"back","extra":1})"));
  auto src = std::make_shared<FakeSource>(srv->URL());
  auto c = NewClient("", src);
  i18n::Set("pt-BR");
  Echo req{"<hi>"};
  Echo answer;
  auto ctx = tasks::WithApplyVia(base::Background(), tasks::ApplyViaAuto);
  base::Status st = c->formCall(ctx, 5 * base::Second, "/v1/tasks/echo", req, &answer);
  i18n::Set("en");
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(answer.Value, "back");

  auto log = srv->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].target, "/v1/tasks/echo");  // no doubled slash
  EXPECT_EQ(log[0].body, R"({"value":"\u003chi\u003e"})");
  EXPECT_EQ(log[0].header.Get("Content-Type"), "application/json");
  EXPECT_EQ(log[0].header.Get("Accept"), "application/json");
  EXPECT_EQ(log[0].header.Get("Accept-Language"), "pt-BR");
  EXPECT_EQ(log[0].header.Get("Authorization"), "Bearer tok-0");
  EXPECT_EQ(log[0].header.Get("X-Apply-Mode"), "auto");
  EXPECT_FALSE(log[0].header.Has("X-Apply-Job"));
}

// The form fill marks its context with the task package's helpers; those
// marks, and only on the form road, become the apply headers.
TEST_F(ClientTest, FormCallSendsApplyValuesSetByTheTaskHelpers) {
  srv->Reply("POST", "/v1/tasks/map_form", Reply::JSON(200, R"({"value":"ok"})"));
  auto c = NewClient("key");
  base::Context ctx = tasks::WithApplyVia(base::Background(), tasks::ApplyViaManual);
  ctx = tasks::WithApplyJob(ctx, "lever:acme:42");
  Echo req{"q"};
  Echo answer;
  base::Status st = c->formCall(ctx, 5 * base::Second, "/v1/tasks/map_form", req, &answer);
  ASSERT_TRUE(st) << st.error().Message();
  st = c->doCall(ctx, "/v1/tasks/map_form", req, &answer);
  ASSERT_TRUE(st) << st.error().Message();

  auto log = srv->Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].header.Get("X-Apply-Mode"), "manual");
  EXPECT_EQ(log[0].header.Get("X-Apply-Job"), "lever:acme:42");
  EXPECT_FALSE(log[1].header.Has("X-Apply-Mode"));
  EXPECT_FALSE(log[1].header.Has("X-Apply-Job"));
}

TEST_F(ClientTest, NoBodyNoTokenNoContentType) {
  srv->Reply("GET", "/v1/vocabulary", Reply::JSON(204, ""));
  auto c = NewClient();
  ASSERT_TRUE(c->sendHeaders(base::Background(), {}, "GET", "/v1/vocabulary?x=1", {}, nullptr, nullptr));
  auto log = srv->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].query, "x=1");
  EXPECT_FALSE(log[0].header.Has("Content-Type"));
  EXPECT_FALSE(log[0].header.Has("Authorization"));
  EXPECT_EQ(log[0].header.Get("Accept-Language"), "en");
}

TEST_F(ClientTest, StaticKeyNeverRefreshes) {
  srv->Reply("POST", "/v1/x", Reply::JSON(401, R"({"error":"bad key"})"));
  auto src = std::make_shared<FakeSource>(srv->URL());
  auto c = NewClient("static-key", src);
  HTTPError he = MustHTTPError(c->doCall(base::Background(), "/v1/x", nullptr, nullptr));
  EXPECT_EQ(he.Status, 401);
  EXPECT_EQ(he.Message, "bad key");
  EXPECT_EQ(src->token_calls, 0);
  EXPECT_TRUE(src->refreshed_with.empty());
  EXPECT_EQ(srv->Log()[0].header.Get("Authorization"), "Bearer static-key");
}

TEST_F(ClientTest, RefreshesOnceAfter401) {
  srv->Handle("POST", "/v1/x", [](const testserver::Request& r) {
    if (r.header.Get("Authorization") == "Bearer tok-1") return Reply::JSON(200, R"({"value":"ok"})");
    return Reply::JSON(401, R"({"error":"expired"})");
  });
  auto src = std::make_shared<FakeSource>(srv->URL());
  auto c = NewClient("", src);
  Echo answer;
  ASSERT_TRUE(c->doCall(base::Background(), "/v1/x", Echo{"a"}, &answer));
  EXPECT_EQ(answer.Value, "ok");
  EXPECT_EQ(src->refreshed_with, std::vector<std::string>{"tok-0"});
  EXPECT_EQ(srv->Count("POST", "/v1/x"), 2);
  EXPECT_EQ(srv->Log()[1].body, R"({"value":"a"})");  // the same body again
}

TEST_F(ClientTest, SecondUnauthorizedIsReturnedNotRetried) {
  srv->Reply("POST", "/v1/x", Reply::JSON(401, R"({"error":"nope"})"));
  auto src = std::make_shared<FakeSource>(srv->URL());
  auto c = NewClient("", src);
  HTTPError he = MustHTTPError(c->doCall(base::Background(), "/v1/x", nullptr, nullptr));
  EXPECT_EQ(he.Status, 401);
  EXPECT_EQ(src->refreshed_with.size(), 1u);
  EXPECT_EQ(srv->Count("POST", "/v1/x"), 2);
}

TEST_F(ClientTest, SessionAddressMustMatch) {
  srv->Reply("POST", "/v1/x", Reply::JSON(200, "{}"));
  // A trailing "/" on either side is no mismatch.
  auto same = std::make_shared<FakeSource>(srv->URL() + "//");
  EXPECT_TRUE(NewClient("", same)->doCall(base::Background(), "/v1/x", nullptr, nullptr));

  auto other = std::make_shared<FakeSource>("https://user:secret@other.example/");
  base::Status st = NewClient("", other)->doCall(base::Background(), "/v1/x", nullptr, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), base::Sprintf("the sign-in is for https://other.example/, not %s/: sign in again", srv->URL()));
  EXPECT_EQ(other->token_calls, 0);
  EXPECT_EQ(srv->Count("*", "/v1/x"), 1);
}

TEST_F(ClientTest, ErrorAnswers) {
  struct Case {
    std::string name;
    Reply reply;
    int status;
    std::string message, code, body;
    bool foreign;
  };
  std::vector<Case> cases = {
      {"backend 503", Reply::JSON(503, R"({"error":"x","code":"task_not_started"})"), 503,
       "Service Unavailable", "task_not_started", "", false},
      {"gateway 404 page", Reply::HTML(404, "<html><body>Not here</body></html>"), 404, "Not Found", "", "",
       true},
      {"backend 422", Reply::JSON(422, R"({"error":"too long"})"), 422, "too long", "",
       R"({"error":"too long"})", false},
      {"code only 409", Reply::JSON(409, R"({"code":"version_conflict"})"), 409, "Conflict",
       "version_conflict", R"({"code":"version_conflict"})", false},
      {"no reason phrase", Reply::Text(599, "boom"), 599, "error", "", "", true},
      {"empty error object", Reply::JSON(400, R"({"error":"","code":""})"), 400, "Bad Request", "", "", true},
      {"array body", Reply::JSON(400, "[1]"), 400, "Bad Request", "", "", true},
  };
  auto c = NewClient();
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    srv->Reply("POST", "/v1/e", tc.reply);
    base::Status st = c->doCall(base::Background(), "/v1/e", nullptr, nullptr);
    HTTPError he = MustHTTPError(st);
    EXPECT_EQ(he.Status, tc.status);
    EXPECT_EQ(he.Message, tc.message);
    EXPECT_EQ(he.Code, tc.code);
    EXPECT_EQ(he.Body, tc.body);
    EXPECT_EQ(he.Foreign, tc.foreign);
    EXPECT_EQ(he.RetryAt, 0);
    if (!st) {
      EXPECT_EQ(st.error().Message(), base::Sprintf("backend error (%d): %s", tc.status, tc.message));
    }
  }
}

TEST_F(ClientTest, RetryAfter) {
  const int64_t now_ms = clock->Now().UnixMilli();
  auto c = NewClient();

  Reply seconds = Reply::JSON(429, R"({"error":"slow down"})");
  seconds.header.Set("Retry-After", " 120 ");
  srv->Reply("POST", "/v1/r", seconds);
  EXPECT_EQ(MustHTTPError(c->doCall(base::Background(), "/v1/r", nullptr, nullptr)).RetryAt,
            now_ms + 120000);

  Reply date = Reply::JSON(503, "{}");
  date.header.Set("Retry-After", "Sun, 01 Mar 2026 12:05:00 GMT");
  srv->Reply("POST", "/v1/r", date);
  EXPECT_EQ(MustHTTPError(c->doCall(base::Background(), "/v1/r", nullptr, nullptr)).RetryAt,
            now_ms + 300000);

  Reply past = Reply::JSON(503, "{}");
  past.header.Set("Retry-After", "Sun, 01 Mar 2026 11:00:00 GMT");
  srv->Reply("POST", "/v1/r", past);
  EXPECT_EQ(MustHTTPError(c->doCall(base::Background(), "/v1/r", nullptr, nullptr)).RetryAt, 0);

  // Retry-After on an answer reached through a redirect is not the backend's.
  srv->Reply("POST", "/v1/moved", Reply::Redirect(307, "/v1/r"));
  srv->Reply("POST", "/v1/r", seconds);
  HTTPError he = MustHTTPError(c->doCall(base::Background(), "/v1/moved", nullptr, nullptr));
  EXPECT_EQ(he.Status, 429);
  EXPECT_EQ(he.RetryAt, 0);
}

TEST_F(ClientTest, OversizedAnswerIsCutAndFailsToDecode) {
  std::string big = R"({"value":")" + std::string(17 << 20, 'a') + R"("})";
  srv->Reply("POST", "/v1/big", Reply::JSON(200, big));
  Echo answer;
  base::Status st = NewClient()->doCall(base::Background(), "/v1/big", nullptr, &answer);
  ASSERT_FALSE(st);
  EXPECT_NE(base::As<DecodeError>(st.error()), nullptr);
  EXPECT_EQ(st.error().Message(), "backend response unreadable");
}

TEST_F(ClientTest, UnreadableAnswerIsDecodeError) {
  srv->Reply("POST", "/v1/d", Reply::JSON(200, R"({"value":5})"));
  Echo answer;
  base::Status st = NewClient()->doCall(base::Background(), "/v1/d", nullptr, &answer);
  ASSERT_FALSE(st);
  EXPECT_NE(base::As<DecodeError>(st.error()), nullptr);
  EXPECT_TRUE(base::Is(st.error(), base::json::ErrType));
  // Without an answer record the body is ignored.
  EXPECT_TRUE(NewClient()->doCall(base::Background(), "/v1/d", nullptr, nullptr));
}

TEST_F(ClientTest, RedirectsFollowedExceptOnOneShotPaths) {
  srv->Reply("POST", "/v1/feedback", Reply::Redirect(302, "/v1/elsewhere"));
  srv->Reply("POST", "/v1/tasks/score_job", Reply::Redirect(302, "/v1/elsewhere"));
  srv->Reply("GET", "/v1/elsewhere", Reply::JSON(200, R"({"value":"moved"})"));
  auto c = NewClient();
  EXPECT_EQ(MustHTTPError(c->doCall(base::Background(), "/v1/feedback", Echo{}, nullptr)).Status, 302);
  EXPECT_EQ(srv->Count("*", "/v1/elsewhere"), 0);
  Echo answer;
  ASSERT_TRUE(c->doCall(base::Background(), "/v1/tasks/score_job", Echo{}, &answer));
  EXPECT_EQ(answer.Value, "moved");
}

TEST_F(ClientTest, BearerTokenStaysWithItsOrigin) {
  auto other = testserver::Server::Start();
  ASSERT_TRUE(other);
  (*other)->Reply("POST", "/land", Reply::JSON(200, "{}"));
  srv->Reply("POST", "/v1/same", Reply::Redirect(307, "/v1/land"));
  srv->Reply("POST", "/v1/land", Reply::JSON(200, "{}"));
  srv->Reply("POST", "/v1/away", Reply::Redirect(307, (*other)->URL() + "/land"));
  auto c = NewClient("", std::make_shared<FakeSource>(srv->URL()));

  ASSERT_TRUE(c->doCall(base::Background(), "/v1/same", nullptr, nullptr));
  EXPECT_EQ(srv->Log().back().header.Get("Authorization"), "Bearer tok-0");

  ASSERT_TRUE(c->doCall(base::Background(), "/v1/away", nullptr, nullptr));
  ASSERT_EQ((*other)->Log().size(), 1u);
  EXPECT_FALSE((*other)->Log()[0].header.Has("Authorization"));
}

TEST(ClientSafety, CredentialsOnlyOverHTTPSOrLoopback) {
  std::atomic<int> sent{0};
  http::RedirectPolicy policy;
  auto fake = std::make_shared<http::FuncClient>([&](const base::Context&, const http::Request& r) {
    ++sent;
    policy = r.redirects;
    http::Response resp;
    resp.status = 200;
    resp.body = "{}";
    return base::Result<http::Response>(resp);
  });
  auto src = std::make_shared<FakeSource>("http://user:pw@backend.example");
  Client keyed(Opts("http://backend.example", "k", fake));
  Client signed_in(Opts("http://user:pw@backend.example", "", fake, src));
  for (Client* c : {&keyed, &signed_in}) {
    base::Status st = c->doCall(base::Background(), "/v1/x", nullptr, nullptr);
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), ErrInsecureAddress));
    EXPECT_EQ(st.error().Message().find("pw"), std::string::npos) << st.error().Message();
  }
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(src->token_calls, 0);

  // Without credentials plain http is fine; with them https and loopback are.
  Client anonymous(Opts("http://backend.example", "", fake));
  EXPECT_TRUE(anonymous.doCall(base::Background(), "/v1/x", nullptr, nullptr));
  for (const char* ok : {"https://backend.example", "http://127.0.0.1:8080", "http://[::1]:9", "http://localhost"}) {
    Client c(Opts(ok, "k", fake));
    EXPECT_TRUE(c.doCall(base::Background(), "/v1/x", nullptr, nullptr)) << ok;
  }
  EXPECT_EQ(sent, 5);
  EXPECT_TRUE(policy.refuse_https_to_http);
  EXPECT_FALSE(CheckCredentialAddress("http://127.0.0.1.evil.example"));
  EXPECT_FALSE(CheckCredentialAddress("not an address"));
}

TEST_F(ClientTest, TransportFailureKinds) {
  auto c = NewClient("secret-key");
  auto closed = testserver::ClosedPort();
  ASSERT_TRUE(closed);
  Client refused(Opts(base::Sprintf("http://127.0.0.1:%d", *closed), "secret-key"));
  base::Status st = refused.doCall(base::Background(), "/v1/x", nullptr, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "backend unreachable: no connection");
  ASSERT_NE(base::As<TransportError>(st.error()), nullptr);
  EXPECT_TRUE(base::Is(st.error(), http::ErrNoConnection));

  srv->Reply("POST", "/v1/stall", Faulty(200, testserver::Fault::kStall));
  st = c->sendHeaders(base::Background(), 300 * base::Millisecond, "POST", "/v1/stall", {}, nullptr, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "backend unreachable: timed out");

  srv->Reply("POST", "/v1/cut", Faulty(200, testserver::Fault::kCutBody, std::string(1000, 'x'), 10));
  st = c->doCall(base::Background(), "/v1/cut", nullptr, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "backend unreachable: connection interrupted");

  // The same cut on an error status still gives the status, with a foreign body.
  srv->Reply("POST", "/v1/cut", Faulty(502, testserver::Fault::kCutBody, std::string(1000, 'x'), 10));
  HTTPError he = MustHTTPError(c->doCall(base::Background(), "/v1/cut", nullptr, nullptr));
  EXPECT_EQ(he.Status, 502);
  EXPECT_TRUE(he.Foreign);

  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  st = c->doCall(ctx, "/v1/stall", nullptr, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "backend unreachable: cancelled");
  for (const auto& r : srv->Log()) EXPECT_EQ(r.header.Get("Authorization"), "Bearer secret-key");
}

TEST(ClientConfig, CredentialsAndCopies) {
  ClientOptions o = Opts("https://a.example");
  o.Timeout = 90 * base::Second;
  Client c(o);
  EXPECT_FALSE(c.HasCredentials());
  auto src = std::make_shared<FakeSource>("https://a.example");
  c.SetSession(src);
  EXPECT_TRUE(c.HasCredentials());
  src->signed_in = false;
  EXPECT_FALSE(c.HasCredentials());
  c.SetCredentials("https://b.example", "key");
  EXPECT_TRUE(c.HasCredentials());
  EXPECT_EQ(c.Credentials(), (std::pair<std::string, std::string>{"https://b.example", "key"}));

  auto copy = c.WithSession(nullptr);
  c.SetAccount("https://c.example", "", src);
  EXPECT_EQ(copy->Credentials().first, "https://b.example");
  EXPECT_EQ(copy->Timeout(), 90 * base::Second);
  EXPECT_FALSE(c.HasCredentials());
}

TEST(ClientHelpers, ApplyHeadersAndLanguage) {
  EXPECT_TRUE(applyHeaders(base::Background()).empty());
  auto ctx = tasks::WithApplyVia(base::Background(), "");
  ctx = tasks::WithApplyJob(ctx, "gh:acme:1");
  EXPECT_EQ(applyHeaders(ctx), (Headers{{"X-Apply-Job", "gh:acme:1"}}));
  EXPECT_EQ(appLanguage(), "");
  i18n::Set("pt_BR.UTF-8");
  EXPECT_EQ(appLanguage(), "pt-BR");
  i18n::Set("en");
}

}  // namespace
}  // namespace kestrova::api
