/*
 * Sends feedback reports through the service to a test backend and checks what goes out and how
 * refusals are classified. A report can be refused by validation, by missing credentials, by a
 * missing client or for an invalid receipt, and the request log shows which of these came before
 * sending.
 */
#include <gtest/gtest.h>

#include "onboarding/test_support.h"

namespace kestrova::onboarding {
namespace {

using testing::Fixture;

constexpr const char* kUUID = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Version and OS hold values the service must overwrite with its own, so a report that passed them
// through would show.
feedback::Request Report(std::string id = std::string("v2:") + kUUID) {
  return {.SubmissionID = std::move(id), .Kind = "bug", .Title = "It crashed",
          .Body = "When I opened the tracker.", .Version = "9.9", .OS = "plan9"};
}

// Gives a default Failure when the result is not the expected one, so the test goes on without
// following a null pointer.
api::Failure FailureOf(const base::Result<feedback::Receipt>& r) {
  EXPECT_FALSE(r.has_value());
  if (r.has_value()) return {};
  const api::Failure* f = base::As<api::Failure>(r.error());
  EXPECT_NE(f, nullptr) << r.error().Message();
  return f ? *f : api::Failure{};
}

TEST(Feedback, SentWithTheProgramsContext) {
  Fixture f(true);
  f.backend->server->Reply("POST", "/v1/feedback",
                           testserver::Reply::JSON(200, R"({"identifier":"FB-12"})"));
  // The submission ID is accepted with the "v2:" prefix and without one.
  for (std::string id : {std::string("v2:") + kUUID, std::string(kUUID)}) {
    auto r = f.svc->SendFeedback(Report(id));
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->Identifier, "FB-12");
  }
  auto log = f.backend->server->Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].body.find(R"("version":"1.3.4","os":"linux")"), std::string::npos) << log[0].body;

  feedback::Request longest = Report();
  longest.Body = std::string(8000, 'a');
  EXPECT_TRUE(f.svc->SendFeedback(longest).has_value());
}

TEST(Feedback, RefusedBeforeAnyRequest) {
  Fixture f(true);
  feedback::Request two_lines = Report();
  two_lines.Title = "a\nb";
  feedback::Request too_long = Report();
  too_long.Title = std::string(161, 't');
  // 161 characters are one example of a title too long; the others fail on the ID prefix and on a
  // line break in the title.
  for (const feedback::Request& bad : {Report(std::string("v3:") + kUUID), two_lines, too_long}) {
    api::Failure failure = FailureOf(f.svc->SendFeedback(bad));
    EXPECT_EQ(failure.Category, "user_action");
    EXPECT_TRUE(failure.NotDelivered);
  }
  EXPECT_TRUE(f.backend->server->Log().empty());
}

TEST(Feedback, ReceiptsAndSignIn) {
  Fixture f(true);
  // Both answers have status 200, but one identifier is in lower case and the other lacks its
  // number, so neither is a valid receipt.
  f.backend->server->Script("POST", "/v1/feedback",
                            {testserver::Reply::JSON(200, R"({"identifier":"fb-12"})"),
                             testserver::Reply::JSON(200, R"({"identifier":"FB-"})")});
  for (int i = 0; i < 2; ++i) {
    api::Failure failure = FailureOf(f.svc->SendFeedback(Report()));
    EXPECT_EQ(failure.Category, "unknown");
    EXPECT_EQ(failure.cause.Message(), "invalid feedback receipt");
  }

  // A client without credentials; Restart makes the service take it up.
  f.client = std::make_shared<api::Client>(api::ClientOptions{.BaseURL = f.backend->server->URL()});
  f.Restart();
  api::Failure signed_out = FailureOf(f.svc->SendFeedback(Report()));
  EXPECT_EQ(signed_out.Category, "sign_in");
  EXPECT_FALSE(signed_out.NotDelivered);

  f.client = nullptr;
  f.Restart();
  api::Failure no_backend = FailureOf(f.svc->SendFeedback(Report()));
  EXPECT_EQ(no_backend.Category, "unknown");
  EXPECT_EQ(no_backend.cause.Message(), "no backend configured");
  // Still the two requests from the loop: the last two refusals sent nothing.
  EXPECT_EQ(f.backend->server->Count("POST", "/v1/feedback"), 2);
}

}  // namespace
}  // namespace kestrova::onboarding
