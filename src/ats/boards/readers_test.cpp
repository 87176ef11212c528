/*
 * Runs board readers end to end: a local fake server answers with fixed JSON, a test client
 * pointed at it calls List, and the postings or the error are checked. The golden cases compare
 * whole boards with stored JSON, one parameter set per source. The other tests each isolate one
 * rule, such as an implausible date, text found only as HTML, or a board that cannot be decoded. A
 * reply is registered under its exact path before List is called, and the server's log then shows
 * which query was sent.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/client.h"
#include "ats/boards/fakeboard_test.h"
#include "base/json.h"

namespace kestrova::ats {
namespace {

using testing::NewTestClient;
using testing::ReadTestdata;
using testing::StartServer;

// One golden run: what the reader must ask for, what it is given and what it must make of it.
struct ReaderCase {
  std::string source;
  std::string path;      // the path the reader asks for
  std::string query;     // and its query
  std::string fixture;   // the board's answer
  std::string golden;    // the expected postings as stored JSON
};

// GoogleTest finds this overload by argument lookup and prints the source name for a parameter,
// not a dump of its bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.source; }

// A posting dated past the year 9999 stays, undated, so that it can still
// be stored.
TEST(LeverReader, ImplausibleCreationTimeIsNoDate) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", "/v0/postings/acme",
             testserver::Reply::JSON(
                 200, R"([{"id":"far","text":"Dev","hostedUrl":"https://jobs.example/acme/far",)"
                      R"("createdAt":9000000000000000,"descriptionPlain":"x","categories":{"location":"Berlin"}}])"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"lever", "acme", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  // 9000000000000000 milliseconds after 1970 lies some 285,000 years ahead. The date is dropped
  // and the posting is kept.
  EXPECT_TRUE((*got)[0].PostedAt.IsZero());
  // Encoding the list must work as well, since a time that could not be written would make the
  // whole result unusable.
  EXPECT_TRUE(base::json::Marshal(*got).has_value());
}

// Some postings leave the plain texts empty and hold their opening and their
// pay sentence only as HTML: the text is read from there.
TEST(LeverReader, EmptyPlainTextsAreReadFromTheirHTML) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", "/v0/postings/acme",
             testserver::Reply::JSON(
                 200, R"([{"id":"h1","text":"Dev","hostedUrl":"https://jobs.example/acme/h1",)"
                      R"("descriptionPlain":"","description":"<div><b>We build</b> tools.</div>",)"
                      R"("lists":[{"text":"You bring","content":"<li>C++</li>"}],)"
                      R"("additionalPlain":" ","additional":"<p>Pay: 100k&ndash;120k</p>"},)"
                      R"({"id":"h2","text":"Ops","hostedUrl":"https://jobs.example/acme/h2",)"
                      R"("descriptionPlain":"Plain wins.","description":"<p>Not this.</p>",)"
                      R"("additionalPlain":"Also plain.","additional":"<p>Nor this.</p>"}])"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"lever", "acme", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  // The first posting has an empty descriptionPlain and an additionalPlain of one space, and both
  // count as empty. Their HTML is read instead: inline tags vanish, the list item gets a bullet,
  // the dash entity is decoded, and a blank line separates the parts.
  EXPECT_EQ((*got)[0].DescriptionText, "We build tools.\n\nYou bring\n\u2022 C++\n\nPay: 100k–120k");
  // When a plain text has content it wins, and the HTML next to it is ignored.
  EXPECT_EQ((*got)[1].DescriptionText, "Plain wins.\n\nAlso plain.");
}

// Takes its cases from the instantiation below; a new board needs only another entry there and its
// two data files.
class ReaderGolden : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderGolden, MapsBoardToPostings) {
  const ReaderCase& c = GetParam();
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // Only the path is registered here. The query is compared afterwards through the log, so a wrong
  // one shows up as a clear mismatch.
  srv->Reply("GET", c.path, testserver::Reply::JSON(200, ReadTestdata(c.fixture)));
  auto t = NewTestClient(*srv);
  std::vector<std::string> unlisted;
  ListOptions opts;
  // Collects the ids of postings the board holds but does not list. The vector has to outlive the
  // List call, because the lambda refers to it.
  opts.unlisted = [&](const std::string& id) { unlisted.push_back(id); };
  auto got = t.client->List(base::Background(), {c.source, "acme", ""}, opts);
  ASSERT_TRUE(got) << got.error().Message();
  auto text = base::json::Marshal(*got);
  ASSERT_TRUE(text);
  // The golden files end in a newline, which Marshal does not write, so one is added before
  // comparing. On a mismatch the actual JSON is printed in full.
  EXPECT_EQ(*text + "\n", ReadTestdata(c.golden)) << *text;

  // One request must be enough for these boards. This is an ASSERT because the next line reads the
  // first log entry.
  ASSERT_EQ(srv->Log().size(), 1u);
  EXPECT_EQ(srv->Log()[0].query, c.query);
  // The id is reported as the board wrote it, with its leading space.
  if (c.source == "ashby") {
    EXPECT_EQ(unlisted, std::vector<std::string>{" a2"});
  }
}

// The source doubles as the test name. GoogleTest wants such names unique and made of letters and
// digits, so a second case for the same source would need another naming rule.
INSTANTIATE_TEST_SUITE_P(
    Boards, ReaderGolden,
    ::testing::Values(
        ReaderCase{"greenhouse", "/v1/boards/acme/jobs", "content=true", "greenhouse_board.json",
                   "greenhouse_board.golden.json"},
        ReaderCase{"lever", "/v0/postings/acme", "mode=json", "lever_board.json",
                   "lever_board.golden.json"},
        ReaderCase{"ashby", "/posting-api/job-board/acme", "includeCompensation=true",
                   "ashby_board.json", "ashby_board.golden.json"}),
    [](const auto& info) { return info.param.source; });

TEST(Readers, SlugIsOnePathSegmentAndEmptyBoardIsNoError) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The slash and the space of the slug "a/b c" must arrive escaped as %2F and %20; an unescaped
  // slash would ask for a different path.
  srv->Reply("GET", "/v1/boards/a%2Fb%20c/jobs", testserver::Reply::JSON(200, R"({"jobs":[]})"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"greenhouse", "a/b c", "A"}, {});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(got->empty());
}

TEST(Readers, AshbyWithoutCallbackSkipsUnlistedSilently) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", "/posting-api/job-board/acme",
             testserver::Reply::JSON(200, ReadTestdata("ashby_board.json")));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"ashby", "acme", "Acme Inc"}, {});
  ASSERT_TRUE(got) << got.error().Message();
  // Two postings remain: the unlisted one is left out even though nobody asked to hear of it.
  ASSERT_EQ(got->size(), 2u);
  // The company name given with the board is the one that ends up in the posting.
  EXPECT_EQ((*got)[0].Company, "Acme Inc");
}

TEST(Readers, UndecodableBoardFailsWithSourceAndSlug) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // A list of postings that is no list is no board (one odd posting in a
  // list costs only that posting: odd_postings_test.cpp).
  srv->Reply("GET", "/v1/boards/acme/jobs", testserver::Reply::JSON(200, R"({"jobs":{"id":1}})"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"greenhouse", "acme", ""}, {});
  ASSERT_FALSE(got);
  // The message names the board and the full address with its query, so the failing request can be
  // repeated from the log alone. The decoder's own words after it are left open.
  EXPECT_TRUE(got.error().Message().starts_with("greenhouse/acme: decode " + srv->URL() +
                                                "/v1/boards/acme/jobs?content=true: "))
      << got.error().Message();
}

}  // namespace
}  // namespace kestrova::ats
