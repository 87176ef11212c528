#include "api/errors.h"

#include <gtest/gtest.h>

#include "platform/http/httpdate.h"
#include "base/context.h"
#include "base/format.h"
#include "platform/http/client.h"

namespace kestrova::api {
namespace {

base::Error Status(int status, std::string message = "") {
  HTTPError he;
  he.Status = status;
  he.Message = std::move(message);
  return NewHTTPError(he);
}

TEST(RetryAt, HeaderForms) {
  const base::Time now = base::Date(2026, 3, 1, 12, 0, 0, 500000000, base::Location::UTC());
  const int64_t ms = now.UnixMilli();
  struct Case {
    std::string header;
    int64_t want;
  };
  const Case cases[] = {
      {"", 0},
      {"   ", 0},
      {"0", ms},
      {"120", ms + 120000},
      {" 30\t", ms + 30000},
      {"2147483647", ms + 2147483647LL * 1000},
      {"2147483648", 0},      // does not fit in 31 bits
      {"99999999999", 0},
      {"00000000000120", ms + 120000},  // leading zeros do not count
      {"000002147483648", 0},
      {"-5", 0},
      {"1.5", 0},
      {"soon", 0},
      {"Sun, 01 Mar 2026 12:01:00 GMT", ms - 500 + 60000},       // IMF-fixdate
      {"Sunday, 01-Mar-26 12:02:00 GMT", ms - 500 + 120000},     // RFC 850
      {"Sun Mar  1 12:03:00 2026", ms - 500 + 180000},           // asctime
      {"Sun, 01 Mar 2026 12:00:00 GMT", 0},                      // not later than now
      {"Sun, 01 Mar 2026 11:00:00 GMT", 0},                      // past
      {"Sun, 01 Mar 2026 12:01:00 UTC", 0},                      // IMF-fixdate is GMT only
      {"Sun, 30 Feb 2026 12:01:00 GMT", 0},                      // no such day
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(retryAt(tc.header, now), tc.want) << base::Quote(tc.header);
  }
}

TEST(HTTPDate, Forms) {
  const base::Time want = base::Date(1994, 11, 6, 8, 49, 37, 0, base::Location::UTC());
  for (const char* s : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                        "Sun Nov  6 08:49:37 1994", "sun, 06 nov 1994 08:49:37 GMT"}) {
    auto t = http::ParseHTTPDate(s);
    ASSERT_TRUE(t) << s;
    EXPECT_EQ(*t, want) << s;
  }
  EXPECT_EQ(http::ParseHTTPDate("Thursday, 01-Jan-70 00:00:00 GMT")->Year(), 1970);
  EXPECT_EQ(http::ParseHTTPDate("Thursday, 01-Jan-68 00:00:00 GMT")->Year(), 2068);
  for (const char* bad : {"Sun, 06 Nov 1994 08:49:37", "Sun, 06 Nov 1994 24:00:00 GMT",
                          "Sun, 6 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT x",
                          "Fun, 06 Nov 1994 08:49:37 GMT"}) {
    EXPECT_FALSE(http::ParseHTTPDate(bad)) << bad;
  }
}

TEST(TypedErrors, TextsAndChains) {
  base::Error he = Status(404, "Not Found");
  EXPECT_EQ(he.Message(), "backend error (404): Not Found");
  EXPECT_TRUE(Unsupported(base::Wrap(he, "list boards")));
  EXPECT_TRUE(Unsupported(Status(405)));
  EXPECT_TRUE(Unsupported(Status(501)));
  EXPECT_FALSE(Unsupported(Status(500)));
  EXPECT_FALSE(Unsupported(base::Error::New("backend error (404): Not Found")));

  struct Case {
    base::Error cause;
    std::string kind;
  };
  const Case cases[] = {
      {base::Errorf("post: %w: %w", http::ErrCancelled, base::Canceled), "cancelled"},
      {base::Errorf("post: %w: %w", http::ErrTimedOut, base::DeadlineExceeded), "timed out"},
      {base::Wrap(http::ErrTimedOut, "post"), "timed out"},
      {base::Wrap(http::ErrNoConnection, "post"), "no connection"},
      {base::Wrap(http::ErrInterrupted, "post"), "connection interrupted"},
      {base::Error::New("something odd"), "connection interrupted"},
  };
  for (const Case& tc : cases) {
    base::Error te = NewTransportError(tc.cause);
    EXPECT_EQ(te.Message(), "backend unreachable: " + tc.kind);
    ASSERT_NE(base::As<TransportError>(te), nullptr);
    EXPECT_EQ(base::As<TransportError>(te)->Kind, tc.kind);
    EXPECT_TRUE(base::Is(te, tc.cause));
  }

  base::Error cause = base::Error::New("json: bad");
  base::Error de = NewDecodeError(cause);
  EXPECT_EQ(de.Message(), "backend response unreadable");
  EXPECT_TRUE(base::Is(de, cause));
  EXPECT_NE(base::As<DecodeError>(de), nullptr);
}

}  // namespace
}  // namespace kestrova::api
