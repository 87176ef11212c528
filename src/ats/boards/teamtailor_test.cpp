/*
 * Exercises the Teamtailor reader from two sides: through the client's List against a local test
 * server that returns prepared feeds, and by calling the slug, host, work-mode and time helpers
 * with tables of inputs. The server tests register their reply before listing and then check the
 * jobs, the error text or the request log. The helper tests need no server and print the failing
 * input next to a mismatch.
 */
#include "ats/boards/teamtailor.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/client.h"
#include "ats/boards/fakeboard_test.h"
#include "ats/boards/golden_test.h"

namespace kestrova::ats {
namespace {

using testing::NewTestClient;
using testing::ReadTestdata;
using testing::StartServer;

// Wraps a feed body in a reply with the RSS content type, so each test states only its XML.
testserver::Reply RSS(std::string body) {
  testserver::Reply r;
  r.header.Set("Content-Type", "application/rss+xml; charset=utf-8");
  r.body = std::move(body);
  return r;
}

TEST(Teamtailor, MapsFeedItemsToPostings) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", "/acme.eu/jobs.rss", RSS(ReadTestdata("teamtailor_board.rss")));
  auto t = NewTestClient(*srv);
  // Putting {slug} in the path makes the slug sent visible to the server: " Acme.EU" has to arrive
  // as "/acme.eu/jobs.rss" to meet the registered reply.
  t.client->BaseURLs["teamtailor"] = srv->URL() + "/{slug}";
  auto got = t.client->List(base::Background(), {"teamtailor", " Acme.EU", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  testing::ExpectGolden(*got, "teamtailor_board.golden.json");
  // One listing must cost exactly one request. The check is an ASSERT because the next line reads
  // the first log entry.
  ASSERT_EQ(srv->Log().size(), 1u);
  EXPECT_EQ(srv->Log()[0].header.Get("Accept"),
            "application/rss+xml, application/xml;q=0.9, */*;q=0.1");
}

TEST(Teamtailor, FeedIsReadWithoutItsDocumentType) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // An internal subset defining entities is skipped, never expanded.
  srv->Reply("GET", "/jobs.rss", RSS(R"(<?xml version="1.0"?>
<!DOCTYPE rss [
  <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
  <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
  <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
]>
<rss><channel><title>&c;</title>
<item><title>Engineer &amp; &c;</title><link>https://acme.teamtailor.com/jobs/12</link></item>
</channel></rss>)"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"teamtailor", "acme", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  // The predefined &amp; is decoded, while &c; stays as written because its declaration sits in
  // the skipped document type.
  EXPECT_EQ((*got)[0].Title, "Engineer & &c;");
  // The board names no company, so this value comes from the channel title.
  EXPECT_EQ((*got)[0].Company, "&c;");
}

TEST(Teamtailor, BrokenFeedIsADecodeError) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The item element is never closed, so the channel's end tag does not match the open element.
  srv->Reply("GET", "/jobs.rss", RSS("<rss><channel><item></channel>"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"teamtailor", "acme", ""}, {});
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Message().starts_with("teamtailor/acme: decode " + srv->URL() +
                                                "/jobs.rss: XML syntax error"))
      << got.error().Message();
}

TEST(Teamtailor, BoardSlugs) {
  // "acme.NA" is valid although "na" is reserved as a first label, because the regional suffix is
  // not held against that list.
  const std::pair<std::string, std::string> valid[] = {
      {"acme", "acme"},       {" Acme-Group ", "acme-group"}, {"acme.eu", "acme.eu"},
      {"acme.NA", "acme.na"}, {"9lives", "9lives"},
  };
  for (const auto& [slug, want] : valid) {
    auto got = teamtailorBoardSlug(slug);
    ASSERT_TRUE(got) << slug;
    EXPECT_EQ(*got, want);
  }
  // The first three fail on a reserved first label, even with a regional suffix as in "app.eu";
  // the others break the pattern through their suffix, a character outside it or being empty.
  const std::string invalid[] = {"www", "app.eu", "eu", "acme.eux", "acme.e1", "acme.eu.x",
                                 "-acme", "ac_me", "", "acme/x", "acme..eu"};
  for (const std::string& slug : invalid) {
    auto got = teamtailorBoardSlug(slug);
    ASSERT_FALSE(got) << slug;
    // The message quotes the slug as given. No case holds a character that quoting would escape,
    // so plain concatenation matches.
    EXPECT_EQ(got.error().Message(), "ats: teamtailor career site \"" + slug + "\" is not valid");
  }
}

TEST(Teamtailor, HostSlugs) {
  // The refused hosts cover reserved labels, the bare domain, too many labels, the domain in the
  // middle of a longer host and a missing dot before it.
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"acme.teamtailor.com", "acme", true},
      {"ACME.TeamTailor.com.", "acme", true},
      {"acme.na.teamtailor.com", "acme.na", true},
      {"www.teamtailor.com", "", false},
      {"app.teamtailor.com", "", false},
      {"teamtailor.com", "", false},
      {"a.b.c.teamtailor.com", "", false},
      {"acme.teamtailor.com.evil.example", "", false},
      {"acmeteamtailor.com", "", false},
  };
  for (const auto& [host, slug, ok] : cases) {
    EXPECT_EQ(teamtailorHostSlug(host), std::make_pair(slug, ok)) << host;
  }
}

TEST(Teamtailor, WorkModesAndTimes) {
  EXPECT_EQ(teamtailorWorkMode(" Fully "), "remote");
  EXPECT_EQ(teamtailorWorkMode("hybrid"), "hybrid");
  EXPECT_EQ(teamtailorWorkMode("none"), "onsite");
  EXPECT_EQ(teamtailorWorkMode("temporary"), "unknown");
  EXPECT_EQ(teamtailorWorkMode(""), "unknown");

  const base::Location utc = base::Location::UTC();
  // Offsets are subtracted to reach UTC: 09:30 at +0100 is 08:30, and 9:30 at -0230 is 12:00. The
  // last five expect the zero time, for a day that does not exist, a one-digit day, a short
  // offset, a missing zone and empty text.
  const std::pair<std::string, base::Time> times[] = {
      {"Tue, 04 Nov 2025 09:30:00 +0100", base::Date(2025, 11, 4, 8, 30, 0, 0, utc)},
      {" tue, 04 nov 2025 9:30:00 -0230 ", base::Date(2025, 11, 4, 12, 0, 0, 0, utc)},
      {"Wed, 05 Nov 2025 14:00:00 GMT", base::Date(2025, 11, 5, 14, 0, 0, 0, utc)},
      {"Wed, 05 Nov 2025 14:00:00 UTC", base::Date(2025, 11, 5, 14, 0, 0, 0, utc)},
      {"Wed, 05 Nov 2025 14:00:00.25 +0000", base::Date(2025, 11, 5, 14, 0, 0, 250000000, utc)},
      {"2025-10-30T08:00:00-03:00", base::Date(2025, 10, 30, 11, 0, 0, 0, utc)},
      {"2025-10-30", base::Date(2025, 10, 30, 0, 0, 0, 0, utc)},
      {"Wed, 31 Nov 2025 14:00:00 +0000", base::Time()},
      {"Wed, 5 Nov 2025 14:00:00 +0000", base::Time()},
      {"Wed, 05 Nov 2025 14:00:00 +01", base::Time()},
      {"Wed, 05 Nov 2025 14:00:00", base::Time()},
      {"", base::Time()},
  };
  for (const auto& [text, want] : times) {
    base::Time got = teamtailorTime(text);
    EXPECT_EQ(got, want) << text;
    // This holds for the zero time too, so rejected texts must also report UTC.
    EXPECT_EQ(got.Location().String(), "UTC") << text;
  }
}

}  // namespace
}  // namespace kestrova::ats
