// Rules of the backend operations beyond the shape of each request: local
// refusals that send nothing, the interface language, the calls that are
// never redirected, and failures passed on unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/client.h"
#include "api/errors.h"
#include "api/ops_account.h"
#include "api/ops_feedback.h"
#include "api/ops_mail.h"
#include "api/ops_tasks.h"
#include "api/ops_testing.h"
#include "base/json.h"
#include "i18n/i18n.h"

namespace kestrova::api {
namespace {

using testserver::Reply;

// Drives backend operations against a loopback fake server and checks what reaches it, what is
// refused before sending and which error comes back. SetUp starts a server and builds a client on
// it; the server answers 200 with {} until a test replaces the fallback or registers a path. The
// tests then read the server's log, or the list of requests the HTTP object has seen. Both lists
// grow with every call, so a test that counts per call has to clear them first.
class OpsRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = optest::FakeBackend::Start();
    // A fatal failure here ends SetUp and makes GoogleTest skip the test body, so the result is
    // not dereferenced when the server did not start.
    ASSERT_TRUE(b) << b.error().Message();
    backend = std::move(*b);
    backend.server->SetFallback(
        [](const testserver::Request&) { return Reply::JSON(200, "{}"); });
    client = backend.NewClient(90 * base::Second);
  }
  optest::FakeBackend backend;
  std::shared_ptr<Client> client;
  base::Context ctx = base::Background();
};

TEST_F(OpsRulesTest, SessionIdsThatCannotNameOneSessionAreRefusedLocally) {
  // "." and ".." would be read as path steps on the way (the DELETE would
  // land on the sessions list or on the account itself).
  for (std::string id : {"", "a/b", "a?b", "a#b", "a%2Fb", "%", ".", ".."}) {
    // A space is no reason for refusal: the table test sends "s 1" and expects s%201 on the wire.
    SCOPED_TRACE(id);
    base::Status st = RevokeAccountSession(*client, ctx, id);
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), ErrUnknownSession));
    EXPECT_EQ(st.error().Message(), "unknown session");
  }
  // One count covers all eight ids, so a single request from any of them fails the test.
  EXPECT_EQ(backend.server->Log().size(), 0u);
}

TEST_F(OpsRulesTest, UnknownMailCategoryIsRefusedLocally) {
  // One unknown name refuses the whole map, although "news" beside it is valid.
  auto got = SetMailPreferences(*client, ctx, {{"news", true}, {"promotions", false}});
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), ErrUnknownEmailCategory));
  EXPECT_EQ(got.error().Message(), "unknown email category");
  // Category names are exact.
  EXPECT_FALSE(SetMailPreferences(*client, ctx, {{"News", true}}));
  EXPECT_EQ(backend.server->Log().size(), 0u);
}

TEST_F(OpsRulesTest, MailChoicesAreExactlyTheFourCategories) {
  // A category that is not named counts as true, so an empty map comes back as four true entries.
  EXPECT_EQ(NormalizeMailChoices({}),
            (MailChoices{{"community", true}, {"news", true}, {"offers", true}, {"tips", true}}));
  // The unknown "x" is dropped, the two given choices stay false, and the two missing ones are
  // filled in as true.
  EXPECT_EQ(NormalizeMailChoices({{"offers", false}, {"community", false}, {"x", false}}),
            (MailChoices{{"community", false}, {"news", true}, {"offers", false}, {"tips", true}}));
}

TEST_F(OpsRulesTest, PasswordsGoOnlyToASafeAddress) {
  // No key and no sign-in: the client itself has nothing to guard, the
  // operation still refuses to send a password over plain http to another
  // computer. 192.0.2.1 is a documentation address; nothing is sent there.
  auto insecure = std::make_shared<Client>(ClientOptions{
      .BaseURL = "http://192.0.2.1", .HTTP = backend.http, .Timeout = 5 * base::Second});
  // Wrapping the calls as closures that return a Status lets operations with different result
  // types share one loop. ChangeEmail also yields a value, so its closure passes on the error with
  // TRY and drops the value.
  const std::vector<std::pair<std::string, std::function<base::Status()>>> calls = {
      {"ChangePassword", [&] { return ChangePassword(*insecure, ctx, "old", "new"); }},
      {"ChangeEmail",
       [&]() -> base::Status {
         TRY(ChangeEmail(*insecure, ctx, "a@b.example", "pw"));
         return base::Ok();
       }},
      {"DeleteAccount", [&] { return DeleteAccount(*insecure, ctx, "pw"); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    base::Status st = call();
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), ErrInsecureAddress)) << st.error().Message();
  }
  // The insecure client does not point at the fake server, whose log would stay empty either way.
  // The HTTP object it shares with the backend is what shows that nothing left.
  EXPECT_TRUE(backend.http->Seen().empty());
}

TEST_F(OpsRulesTest, EnglishInterfaceSendsNoLanguage) {
  i18n::Set("en");
  profile::Profile p;
  jobs::Job job;
  ASSERT_TRUE(ScoreJob(*client, ctx, p, job));
  ASSERT_TRUE(ReviewProfile(*client, ctx, p));
  tasks::DraftOutreachRequest outreach{.Language = "pt-BR"};
  ASSERT_TRUE(DraftOutreach(*client, ctx, outreach));  // the caller's choice stays
  auto log = backend.server->Log();
  // Fatal, because the lines below index three entries. They follow the order of the calls: 0 is
  // the score, 1 the review, 2 the outreach draft.
  ASSERT_EQ(log.size(), 3u);
  base::json::Value score, review, draft;
  ASSERT_TRUE(base::json::Unmarshal(log[0].body, score));
  ASSERT_TRUE(base::json::Unmarshal(log[1].body, review));
  ASSERT_TRUE(base::json::Unmarshal(log[2].body, draft));
  EXPECT_FALSE(score.contains("language"));
  EXPECT_FALSE(score.contains("skipReasons"));
  EXPECT_FALSE(review.contains("language"));
  EXPECT_EQ(draft["language"], "pt-BR");
  // English is still announced in the header; it is the body field that is left out.
  EXPECT_EQ(log[0].header.Get("Accept-Language"), "en");
}

TEST_F(OpsRulesTest, UploadsThatMustNotRepeatAreNeverRedirected) {
  // "/moved" answers 200, so a redirect that was followed would turn the call into a success and
  // show up in the count below.
  backend.server->Reply("*", "/moved", Reply::JSON(200, "{}"));
  backend.server->SetFallback([](const testserver::Request&) {
    return Reply::Redirect(307, "/moved");
  });
  const std::vector<std::pair<std::string, std::function<base::Status()>>> calls = {
      {"ExtractProfile",
       [&]() -> base::Status {
         TRY(ExtractProfile(*client, ctx, "resume", "text"));
         return base::Ok();
       }},
      {"TailorResume",
       [&]() -> base::Status {
         TRY(TailorResume(*client, ctx, profile::Profile{}, jobs::Job{}));
         return base::Ok();
       }},
      {"InterviewExperience",
       [&]() -> base::Status {
         TRY(InterviewExperience(*client, ctx, tasks::InterviewExperienceRequest{}, "k"));
         return base::Ok();
       }},
      {"SendFeedback",
       [&]() -> base::Status {
         TRY(SendFeedback(*client, ctx, feedback::Request{}));
         return base::Ok();
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    // Without this, a request logged for an earlier entry would count against the current one.
    backend.server->ClearLog();
    base::Status st = call();
    ASSERT_FALSE(st);
    const HTTPError* he = base::As<HTTPError>(st.error());
    ASSERT_NE(he, nullptr) << st.error().Message();
    EXPECT_EQ(he->Status, 307);
    EXPECT_EQ(backend.server->Count("*", "/moved"), 0);
  }
  // Other tasks follow the redirect as usual.
  backend.server->ClearLog();
  // A 307 keeps method and body, so the repeated request arrives at "/moved" as a POST again.
  ASSERT_TRUE(ScoreJob(*client, ctx, profile::Profile{}, jobs::Job{}));
  EXPECT_EQ(backend.server->Count("POST", "/moved"), 1);
}

TEST_F(OpsRulesTest, FailuresComeBackAsTheClientsTypedErrors) {
  backend.server->SetFallback([](const testserver::Request&) {
    return Reply::JSON(422, R"({"error":"name too long","code":"invalid_name"})");
  });
  // The long name is sent as it is; the refusal comes from the server's 422. The error keeps
  // "code" as Code and builds its message from the status and the "error" text.
  auto renamed = SetAccountName(*client, ctx, std::string(500, 'a'));
  ASSERT_FALSE(renamed);
  const HTTPError* he = base::As<HTTPError>(renamed.error());
  ASSERT_NE(he, nullptr);
  EXPECT_EQ(he->Code, "invalid_name");
  EXPECT_EQ(renamed.error().Message(), "backend error (422): name too long");

  // An answer that does not fit the record is unreadable, not empty.
  backend.server->SetFallback([](const testserver::Request&) {
    return Reply::JSON(200, R"({"categories":{"news":"yes"}})");
  });
  // "news" holds a string where a boolean belongs, which must end in a DecodeError and not in
  // default choices.
  auto mail = MailPreferences(*client, ctx);
  ASSERT_FALSE(mail);
  EXPECT_NE(base::As<DecodeError>(mail.error()), nullptr) << mail.error().Message();

  backend.server->SetFallback([](const testserver::Request&) {
    return Reply::JSON(200, R"({"items":null})");
  });
  // A null list counts as an empty one: the call succeeds with no sessions.
  auto sessions = AccountSessions(*client, ctx);
  ASSERT_TRUE(sessions) << sessions.error().Message();
  EXPECT_TRUE(sessions->empty());
}

}  // namespace
}  // namespace kestrova::api
