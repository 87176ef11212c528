/*
 * Runs the Recruitee reader against a fake server and checks the employment-code mapping on its
 * own. The first test compares a stored board with its golden postings, the second feeds in
 * amounts that cannot become whole numbers. Base addresses can hold a {slug} placeholder, which
 * lets the tests stand in for a host per company.
 */
#include "ats/boards/recruitee.h"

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

TEST(Recruitee, MapsOffersOnTheCompanysOwnHost) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", "/acme/api/offers/",
             testserver::Reply::JSON(200, ReadTestdata("recruitee_board.json")));
  auto t = NewTestClient(*srv);
  // The company's host is a template; here the slug lands in the path.
  t.client->BaseURLs["recruitee"] = srv->URL() + "/{slug}";
  // The slug has a capital and a trailing space, yet the request must go to /acme/: it is trimmed
  // and lower-cased for the address.
  auto got = t.client->List(base::Background(), {"recruitee", "Acme ", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  testing::ExpectGolden(*got, "recruitee_board.golden.json");
  ASSERT_EQ(srv->Log().size(), 1u);
}

TEST(Recruitee, AmountsNoWholeNumberHoldsAreAbsent) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The first offer has one usable end, the second and third have none. Numbers arrive both bare
  // and as strings.
  srv->Reply("GET", "/api/offers/", testserver::Reply::JSON(200, R"({"offers":[
      {"id":1,"salary":{"min":"1e300","max":"250","currency":"usd"}},
      {"id":2,"salary":{"min":null,"max":1e300}},
      {"id":3,"salary":{"min":"-Infinity","max":"NaN"}}]})"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"recruitee", "acme", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 3u);
  ASSERT_TRUE((*got)[0].Compensation);
  // 1e300 fits no whole number and counts as 0, so 0 to 250 remains. The currency is upper-cased,
  // and the missing period leaves the interval empty.
  EXPECT_EQ(*(*got)[0].Compensation, (jobs::Compensation{0, 250, "USD", ""}));
  EXPECT_FALSE((*got)[1].Compensation);
  EXPECT_FALSE((*got)[2].Compensation);
}

TEST(Recruitee, EmploymentCodes) {
  // Covers both prefixes, words in the middle of a code, and unknown codes, which come back
  // unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"fulltime", "Full-time"},
      {"fulltime_fixed_term", "Full-time"},
      {"parttime_permanent", "Part-time"},
      {"summer_internship", "Internship"},
      {"freelance", "Contract"},
      {"fixed_contract", "Contract"},
      {"temporary", "Temporary"},
      {"Fulltime", "Fulltime"},  // codes are matched as written
      {"volunteer", "volunteer"},
      {"", ""},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(recruiteeEmployment(code), want) << code;
}

}  // namespace
}  // namespace kestrova::ats
