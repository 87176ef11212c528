#include "api/failure.h"

#include <gtest/gtest.h>

#include "api/errors.h"
#include "base/context.h"
#include "base/format.h"
#include "platform/http/client.h"

namespace kestrova::api {
namespace {

base::Error Backend(int status, bool foreign = false, std::string code = "", int64_t retry = 0) {
  HTTPError he;
  he.Status = status;
  he.Message = "m";
  he.Code = std::move(code);
  he.RetryAt = retry;
  he.Foreign = foreign;
  return base::Wrap(NewHTTPError(he), "score job");
}

TEST(PublicFailure, Classification) {
  struct Case {
    std::string name;
    base::Error err;
    std::string category;
    bool not_delivered;
  };
  const Case cases[] = {
      {"401", Backend(401), "sign_in", true},
      {"403", Backend(403), "sign_in", false},
      {"400", Backend(400), "user_action", true},
      {"413", Backend(413), "user_action", false},
      {"422", Backend(422), "user_action", false},
      {"408", Backend(408), "timeout", false},
      {"504", Backend(504), "timeout", false},
      {"429", Backend(429), "temporary", true},
      {"500", Backend(500), "temporary", false},
      {"502", Backend(502), "temporary", false},
      {"503 task_not_started", Backend(503, false, "task_not_started"), "temporary", true},
      {"503 feedback_not_delivered", Backend(503, false, "feedback_not_delivered"), "temporary", true},
      {"503 without code", Backend(503), "temporary", false},
      {"504 with task code", Backend(504, false, "task_not_started"), "timeout", false},
      {"409", Backend(409), "unknown", false},
      {"404", Backend(404), "unknown", false},
      {"foreign 404", Backend(404, true), "temporary", false},
      {"foreign 401", Backend(401, true), "temporary", false},
      {"foreign 502", Backend(502, true), "temporary", false},
      {"foreign 429", Backend(429, true), "temporary", true},
      {"foreign 408", Backend(408, true), "timeout", false},
      {"refused", NewTransportError(base::Wrap(http::ErrNoConnection, "dial")), "offline", true},
      {"deadline", NewTransportError(base::Errorf("%w: %w", http::ErrTimedOut, base::DeadlineExceeded)), "timeout", false},
      {"network time-out", NewTransportError(http::ErrTimedOut), "timeout", false},
      {"sign-in deadline", base::Wrap(base::DeadlineExceeded, "refresh"), "timeout", false},
      {"reset", NewTransportError(base::Wrap(http::ErrInterrupted, "read")), "unknown", false},
      {"cancelled", NewTransportError(base::Errorf("%w: %w", http::ErrCancelled, base::Canceled)), "unknown", false},
      {"unreadable", NewDecodeError(base::Error::New("json")), "unknown", false},
      {"local", base::Error::New("disk full"), "unknown", false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Failure f = PublicFailure(tc.err, "");
    EXPECT_EQ(f.Category, tc.category);
    EXPECT_EQ(f.NotDelivered, tc.not_delivered);
    EXPECT_FALSE(f.Replayable);
    EXPECT_EQ(f.Unwrap(), tc.err);
  }
}

TEST(PublicFailure, RetryTimeAndExplicitCategory) {
  Failure f = PublicFailure(Backend(429, false, "", 1772366430000), "");
  EXPECT_EQ(f.RetryAt, 1772366430000);
  EXPECT_EQ(f.Error(),
            R"(kestrova:failure:v1:{"category":"temporary","retryAt":1772366430000,"notDelivered":true})");

  Failure given = PublicFailure(Backend(401, false, "", 5), "in_progress");
  EXPECT_EQ(given.Category, "in_progress");
  EXPECT_EQ(given.RetryAt, 0);
  EXPECT_FALSE(given.NotDelivered);
  EXPECT_EQ(given.Error(), R"(kestrova:failure:v1:{"category":"in_progress"})");
}

TEST(PublicFailure, TextForm) {
  Failure f = PublicFailure(NewTransportError(http::ErrNoConnection), "");
  EXPECT_EQ(f.Error(), R"(kestrova:failure:v1:{"category":"offline","notDelivered":true})");
  f.Replayable = true;
  EXPECT_EQ(f.Error(),
            R"(kestrova:failure:v1:{"category":"offline","notDelivered":true,"replayable":true})");
  EXPECT_EQ(kFailurePrefix.size(), 20u);

  base::Error e = f.AsError();
  EXPECT_EQ(e.Message(), f.Error());
  EXPECT_TRUE(base::Is(e, http::ErrNoConnection));
  ASSERT_NE(base::As<Failure>(e), nullptr);
  EXPECT_EQ(base::As<Failure>(e)->Category, "offline");
}

}  // namespace
}  // namespace kestrova::api
