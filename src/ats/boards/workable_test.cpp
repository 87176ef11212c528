/*
 * Runs the Workable reader through the client's List against a fake server, so each expectation
 * covers the request, the JSON decoding and the mapping together. A test registers its canned
 * reply first, builds the client from that server, then checks the postings that come back; the
 * first test also checks the request itself through the server's log.
 */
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

TEST(Workable, MapsBoardToPostings) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", "/api/v1/widget/accounts/acme",
             testserver::Reply::JSON(200, ReadTestdata("workable_board.json")));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"workable", "acme", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  testing::ExpectGolden(*got, "workable_board.golden.json");
  // One request is the whole exchange: the widget answer holds all the jobs, so there is neither
  // paging nor a fetch for each posting.
  ASSERT_EQ(srv->Log().size(), 1u);
  EXPECT_EQ(srv->Log()[0].query, "details=true");
  EXPECT_EQ(srv->Log()[0].header.Get("Accept"), "application/json");
}

TEST(Workable, BoardCompanyWinsAndSlugIsOneSegment) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The slash of the slug has to arrive escaped; sent raw, it would make two path segments and
  // miss this route.
  srv->Reply("GET", "/api/v1/widget/accounts/a%2Fb",
             testserver::Reply::JSON(200, R"({"name":"Widgets","jobs":[{"shortcode":"X1"}]})"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"workable", "a/b", "Acme"}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  // The board's own company comes before the answer's name (Widgets) and the slug (a/b).
  EXPECT_EQ((*got)[0].Company, "Acme");
  // Only the request path is escaped; the id keeps the slug as given.
  EXPECT_EQ((*got)[0].ID, "workable:a/b:X1");
  // A job without any location reads as one empty place.
  EXPECT_EQ((*got)[0].Location, "");
}

// Some answers carry the requirements and benefits beside the description:
// they follow it under their headings, as the answer with details gives
// them inside it, and a section the description already holds is not
// repeated.
TEST(Workable, RequirementsAndBenefitsMembersFollowTheDescription) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", "/api/v1/widget/accounts/acme",
             testserver::Reply::JSON(200, R"({"name":"Acme","jobs":[)"
                                          R"({"shortcode":"A1","title":"Dev","description":"<p>We build.</p>",)"
                                          R"("requirements":"<ul><li>C++</li><li>SQL</li></ul>","benefits":"<p>Remote days.</p>"},)"
                                          R"({"shortcode":"A2","title":"Ops","description":"<p>Run.</p><h3>Requirements</h3><p>Linux.</p>",)"
                                          R"("requirements":"<p>Linux.</p>","benefits":""}]})"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"workable", "acme", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].DescriptionText,
            "We build.\n\nRequirements\n\u2022 C++\n\u2022 SQL\n\nBenefits\nRemote days.");
  // The description's text already contains "Linux.", so the requirements are skipped, and the
  // empty benefits add no heading.
  EXPECT_EQ((*got)[1].DescriptionText, "Run.\n\nRequirements\n\nLinux.");
}

}  // namespace
}  // namespace kestrova::ats
