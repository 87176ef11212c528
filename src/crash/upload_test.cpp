#include "crash/upload.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/json.h"
#include "platform/testserver/server.h"

namespace kestrova::crash {
namespace {

crashreport::Report Sample() {
  return crashreport::Report{.InstallID = "install-1234", .Version = "1.0", .OS = "linux",
                             .Arch = "amd64", .Kind = "panic", .Message = "boom",
                             .Stack = "thread 1 [running]:",
                             .OccurredAt = base::Unix(1700000000, 0).UTC()};
}

crashreport::Report FromBody(const std::string& body) {
  crashreport::Report r;
  EXPECT_TRUE(base::json::Unmarshal(body, r));
  return r;
}

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = testserver::Server::Start();
    ASSERT_TRUE(s) << s.error().Message();
    server_ = std::move(*s);
  }
  base::Status Send(const crashreport::Report& r, std::string base = "") {
    if (base.empty()) base = server_->URL();
    return Upload(base::Background(), *client_, base, r);
  }

  std::unique_ptr<testserver::Server> server_;
  std::shared_ptr<http::Client> client_ = http::NewCurlClient();
};

TEST_F(UploadTest, PostsTheReportAsJSON) {
  server_->Reply("POST", "/v1/crash", {.status = 204});
  crashreport::Report r = Sample();
  ASSERT_TRUE(Send(r));
  auto log = server_->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].header.Get("Content-Type"), "application/json");
  EXPECT_EQ(log[0].header.Get("Authorization"), "");
  EXPECT_EQ(log[0].body, *base::json::Marshal(r));
}

TEST_F(UploadTest, AddressFormsAndNoCredentials) {
  server_->Reply("POST", "/v1/crash", {.status = 201});
  ASSERT_TRUE(Send(Sample(), server_->URL() + "//"));
  std::string with_login = "http://user:secret@127.0.0.1:" + std::to_string(server_->port());
  ASSERT_TRUE(Send(Sample(), with_login));
  auto log = server_->Log();
  ASSERT_EQ(log.size(), 2u);
  for (const auto& req : log) {
    EXPECT_EQ(req.target, "/v1/crash");
    EXPECT_EQ(req.header.Get("Authorization"), "");
  }
}

TEST_F(UploadTest, AnswersBecomeUploadErrors) {
  struct Case {
    testserver::Reply reply;
    std::string text;
    bool permanent;
  };
  const Case cases[] = {
      {testserver::Reply::JSON(413, R"({"error":"report too large","code":"x"})"),
       "crash upload: HTTP 413: report too large", true},
      {testserver::Reply::HTML(500, "<html>oops</html>"), "crash upload: HTTP 500", false},
      {testserver::Reply::JSON(429, R"({"error":"slow down"})"), "crash upload: HTTP 429: slow down",
       false},
      {testserver::Reply::JSON(400, R"({"error":5})"), "crash upload: HTTP 400", true},
      {testserver::Reply::JSON(422, "{}"), "crash upload: HTTP 422", true},
      {testserver::Reply::JSON(503, R"({"error":")" + std::string(5000, 'e') + R"("})"),
       "crash upload: HTTP 503", false},
  };
  for (const Case& c : cases) {
    server_->Reply("POST", "/v1/crash", c.reply);
    base::Status s = Send(Sample());
    ASSERT_FALSE(s) << c.text;
    EXPECT_EQ(s.error().Message(), c.text);
    const UploadError* e = base::As<UploadError>(s.error());
    ASSERT_NE(e, nullptr) << c.text;
    EXPECT_EQ(e->Code, c.reply.status);
    EXPECT_EQ(e->Permanent(), c.permanent) << c.text;
  }
}

TEST_F(UploadTest, TransportFailureIsNotAnUploadError) {
  auto port = testserver::ClosedPort();
  ASSERT_TRUE(port);
  base::Status s = Send(Sample(), "http://127.0.0.1:" + std::to_string(*port));
  ASSERT_FALSE(s);
  EXPECT_EQ(base::As<UploadError>(s.error()), nullptr);
  EXPECT_TRUE(base::Is(s.error(), http::ErrNoConnection)) << s.error().Message();
}

TEST(Body, DropsTheOldestLogLinesFirst) {
  crashreport::Report r = Sample();
  // "<" is written as \u003c: each line takes about 3 KB of JSON, 300 KB in all.
  for (int i = 0; i < 100; ++i) r.Logs.push_back(std::to_string(i) + std::string(500, '<'));
  ASSERT_GT(base::json::Marshal(r)->size(), 300000u);
  auto body = Body(r);
  ASSERT_TRUE(body);
  EXPECT_LE(body->size(), kMaxUploadBody);
  crashreport::Report sent = FromBody(*body);
  ASSERT_EQ(sent.Logs.size(), 49u);
  EXPECT_TRUE(sent.Logs.front().starts_with("51<"));
  EXPECT_EQ(r.Logs.size(), 100u);  // the caller's report is not changed

  crashreport::Report three = Sample();
  three.Stack = std::string(100000, '<');  // 600 KB of JSON
  three.Logs = {"a", "b", "c"};
  crashreport::Report sent3 = FromBody(*Body(three));
  EXPECT_TRUE(sent3.Logs.empty());
}

TEST(Body, HalvesTheStackThenTheMessage) {
  crashreport::Report r = Sample();
  r.Stack = std::string(400 * 1024, '<');
  crashreport::Report sent = FromBody(*Body(r));
  // Cut to the 128 KiB limit after the first halving, then halved twice more.
  EXPECT_EQ(sent.Stack.size(), 32768u);

  crashreport::Report m = Sample();
  m.Stack = std::string(1000, 's');
  m.Message = std::string(1 << 20, '<');
  crashreport::Report sent_m = FromBody(*Body(m));
  EXPECT_EQ(sent_m.Stack.size(), 1000u);
  EXPECT_EQ(sent_m.Message.size(), 4096u);

  // A halving that splits a character leaves U+FFFD, never invalid UTF-8.
  crashreport::Report u = Sample();
  u.Stack = std::string(1, 'a') + [] {
    std::string s;
    for (int i = 0; i < 200000; ++i) s += "é<";
    return s;
  }();
  crashreport::Report sent_u = FromBody(*Body(u));
  EXPECT_TRUE(sent_u.Validate()) << sent_u.Validate().error().Message();
}

TEST(Body, NothingLeftToShrinkIsSentAsItIs) {
  crashreport::Report r = Sample();
  r.InstallID = std::string(300 * 1024, 'i');  // not a member that is cut
  r.Message.clear();
  r.Stack.clear();
  auto body = Body(r);
  ASSERT_TRUE(body);
  EXPECT_GT(body->size(), kMaxUploadBody);
}

}  // namespace
}  // namespace kestrova::crash
