/*
 * Checks the Recrutei reader at two levels: the pure helpers are called directly with tables of
 * inputs, while listing and details run through a Client against a local test server whose replies
 * are set by method and path. Golden files hold the expected jobs for the two full answers, and
 * short inline JSON bodies cover single rules. The details tests start from listed(), a job as the
 * listing would leave it, so they show what an answer changes, keeps or refuses. A reply has to be
 * registered before the call that fetches it, and a later one for the same path takes over.
 */
#include "ats/boards/recrutei.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/brboards_test.h"
#include "ats/boards/client.h"
#include "base/format.h"

namespace kestrova::ats {
namespace {

using testing::ExpectGolden;
using testing::NewTestClient;
using testing::ReadTestdata;
using testing::StartServer;

// The board slug ends this path; a second segment follows as one more path segment, as "/TI" does
// in ListingGolden.
constexpr std::string_view kListPath = "/api/v2/vacancies/per-departments/acme";
// Details are addressed by posting id alone, so 501 has to agree with the ExternalID in listed().
constexpr std::string_view kDetailPath = "/api/v1/vacancies/public/501";

TEST(Recrutei, Board) {
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(recruteiBoard("acme"), (Pair{"acme", ""}));
  // Outer spaces go, but case stays: neither segment is folded to lower case.
  EXPECT_EQ(recruteiBoard(" Acme_1/TI-2 "), (Pair{"Acme_1", "TI-2"}));
  EXPECT_EQ(recruteiBoard("acme/"), (Pair{"acme", ""}));
  // Refused for a leading "-" in either segment, a third segment, an empty first segment, an inner
  // space, or no text at all.
  for (std::string_view bad : {"-acme", "acme/ti/x", "/ti", "acme/-ti", "ac me", ""}) {
    auto got = recruteiBoard(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().Message(), base::Sprintf("ats: recrutei career site %q is not valid", bad));
  }
}

TEST(Recrutei, PublicLink) {
  struct Case {
    std::string address;
    int64_t id;
    std::string want;
  };
  const std::string ok = "https://jobs.recrutei.com.br/acme/vacancy/501";
  // The match is strict on scheme, port, user information, query and fragment, and the id must be
  // written exactly: "0501" fails though its number is 501. A bare "-" after the id is accepted as
  // an empty tail. The host matches in any case, yet the address comes back as it was written.
  for (const Case& c : std::vector<Case>{
           {ok, 501, ok},
           {" " + ok + "-analista-de-dados ", 501, ok + "-analista-de-dados"},
           {ok + "-", 501, ok + "-"},
           {"https://JOBS.recrutei.com.br/Acme_1/vacancy/501", 501, "https://JOBS.recrutei.com.br/Acme_1/vacancy/501"},
           {ok, 502, ""},                         // another vacancy
           {ok + "/x", 501, ""},
           {ok + "?utm=1", 501, ""},
           {ok + "#top", 501, ""},
           {"http://jobs.recrutei.com.br/acme/vacancy/501", 501, ""},
           {"https://jobs.recrutei.com.br:8443/acme/vacancy/501", 501, ""},
           {"https://u@jobs.recrutei.com.br/acme/vacancy/501", 501, ""},
           {"https://evil.com/acme/vacancy/501", 501, ""},
           {"https://jobs.recrutei.com.br/-acme/vacancy/501", 501, ""},
           {"https://jobs.recrutei.com.br/acme/vacancy/0501", 501, ""},
           {"", 501, ""},
       }) {
    EXPECT_EQ(recruteiPublicLink(c.address, c.id), c.want) << c.address << " " << c.id;
  }
}

TEST(Recrutei, Place) {
  // State letters are spelled out only for Brazilian places: "SP" becomes "São Paulo" here, while
  // "TX" stays as it is in the last case.
  EXPECT_EQ(recruteiPlace("Campinas", "SP", ""), "Campinas, São Paulo, Brazil");
  EXPECT_EQ(recruteiPlace("Recife", "PE", "BRA"), "Recife, Pernambuco, Brazil");
  // An empty country counts as Brazil, so even three empty texts give a place.
  EXPECT_EQ(recruteiPlace("", "", ""), "Brazil");
  EXPECT_EQ(recruteiPlace("LISBOA", "", "Portugal"), "Lisboa, Portugal");
  EXPECT_EQ(recruteiPlace("Austin", "TX", "USA"), "Austin, TX, USA");
}

TEST(Recrutei, Time) {
  const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
    return base::Date(y, mo, d, h, mi, s, 0, base::Location::UTC());
  };
  struct Case {
    std::string text;
    base::Time want;
  };
  // Three hours are added to the Brazilian forms: 14:30 becomes 17:30 UTC, 23:00 on 31 December
  // lands in the next year, and a bare date is local midnight, 03:00 UTC. A one-digit hour reads,
  // but a one-digit day does not. Impossible dates such as 29/02/2025 give the zero time instead
  // of rolling over to 1 March.
  for (const Case& c : std::vector<Case>{
           {"25/03/2025 14:30:00", utc(2025, 3, 25, 17, 30, 0)},
           {" 25/03/2025 9:05:00 ", utc(2025, 3, 25, 12, 5, 0)},
           {"31/12/2025 23:00:00", utc(2026, 1, 1, 2, 0, 0)},
           {"25/03/2025", utc(2025, 3, 25, 3, 0, 0)},
           {"29/02/2024", utc(2024, 2, 29, 3, 0, 0)},
           {"2025-03-25T14:30:00Z", utc(2025, 3, 25, 14, 30, 0)},
           {"2025-03-25 14:30:00 UTC", utc(2025, 3, 25, 14, 30, 0)},
           {"29/02/2025", base::Time()},
           {"32/01/2025", base::Time()},
           {"25/13/2025", base::Time()},
           {"25/03/2025 24:00:00", base::Time()},
           {"25/03/2025 14:30", base::Time()},
           {"5/03/2025", base::Time()},
           {"25/03/2025 14:30:00 extra", base::Time()},
           {"", base::Time()},
       }) {
    base::Time got = recruteiTime(c.text);
    EXPECT_EQ(got, c.want) << c.text << " gave " << got;
    // The zone is pinned as well as the instant, for the zero time too.
    EXPECT_TRUE(got.Location().IsUTC()) << c.text;
  }
}

TEST(Recrutei, ListingGolden) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("POST", std::string(kListPath), testserver::Reply::JSON(200, ReadTestdata("recrutei_list.json")));
  auto t = NewTestClient(*srv);
  // The spaces around the slug must be gone from the request path, or the reply set for kListPath
  // would not be found.
  auto got = t.client->List(base::Background(), {"recrutei", " acme ", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ExpectGolden(*got, "recrutei_board.golden.json");
  auto log = srv->Log();
  // Listing costs a single request: no posting's details are fetched along with it.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].body, "{}");
  EXPECT_EQ(log[0].header.Get("Content-Type"), "application/json");

  // The second segment keeps its capitals in the path. An answer without vacancies is a success
  // with an empty list, not an error.
  srv->Reply("POST", std::string(kListPath) + "/TI", testserver::Reply::JSON(200, R"({"data":{"vacancies":[]}})"));
  got = t.client->List(base::Background(), {"recrutei", "acme/TI", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(got->empty());
}

TEST(Recrutei, RemoteWithoutLocation) {
  recruteiListing item;
  item.id = 9;
  item.title = "Dev";
  item.remote = 2;
  auto j = recruteiPosting("acme", "", item);
  ASSERT_TRUE(j);
  // With no location the country falls back to Brazil, and remote code 2 puts "Remote" in front.
  EXPECT_EQ(j->Location, "Remote, Brazil");
  EXPECT_EQ(j->WorkMode, "remote");
  // The item has no public_link, so the page address is built from the site and the id; the site
  // likewise fills in for the empty company name below.
  EXPECT_EQ(j->URL, "https://jobs.recrutei.com.br/acme/vacancy/9");
  EXPECT_EQ(j->Company, "acme");

  // Code 7 has no work mode of its own, which leaves the decision to the words of the place.
  item.remote = 7;
  item.location = base::json::Raw(R"(["Remoto", "", ""])");
  j = recruteiPosting("acme", "", item);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->WorkMode, "remote");  // from the place's words
  // An unreadable location costs the posting only its place. Nothing is left to tell the mode
  // from, so code 7 ends as "unknown".
  item.location = base::json::Raw(R"([1, 2])");  // not texts: no place
  j = recruteiPosting("acme", "", item);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->Location, "Brazil");
  EXPECT_EQ(j->WorkMode, "unknown");
}

// A listed job still waiting for its details. Its location already begins with "Remote", which
// lets a test see whether the mark would be added twice. The ID joins source, board slug and
// ExternalID, and the error messages expected below start with it.
jobs::Job listed() {
  jobs::Job j;
  j.Source = "recrutei";
  j.BoardSlug = "acme-tech";
  j.ExternalID = "501";
  j.ID = "recrutei:acme-tech:501";
  j.Company = "Acme Ltda";
  j.Title = "Analista de Dados";
  j.Location = "Remote, Campinas, São Paulo, Brazil";
  j.WorkMode = "remote";
  j.Department = "Tecnologia";
  j.EmploymentType = "Full-time";
  j.URL = "https://jobs.recrutei.com.br/acme-tech/vacancy/501";
  j.ApplyURL = j.URL;
  j.Compensation = jobs::Compensation{3000, 4500, "BRL", "month"};
  j.DetailsPending = true;
  return j;
}

TEST(Recrutei, DetailsGolden) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", std::string(kDetailPath), testserver::Reply::JSON(200, ReadTestdata("recrutei_detail.json")));
  auto t = NewTestClient(*srv);
  auto got = t.client->Details(base::Background(), listed());
  ASSERT_TRUE(got) << got.error().Message();
  ExpectGolden({*got}, "recrutei_detail.golden.json");
}

TEST(Recrutei, DetailsKeepTheListedPlaceAndMarkRemoteOnce) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The answer carries just an id and a remote code, so the other values checked here have to
  // survive from the listed job.
  srv->Reply("GET", std::string(kDetailPath), testserver::Reply::JSON(200, R"({"id":501,"remote":1})"));
  auto t = NewTestClient(*srv);
  auto got = t.client->Details(base::Background(), listed());
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Location, "Remote, Campinas, São Paulo, Brazil");
  EXPECT_EQ(got->Title, "Analista de Dados");
  EXPECT_EQ(got->EmploymentType, "Full-time");  // no regime: kept
  EXPECT_EQ(got->URL, "https://jobs.recrutei.com.br/acme-tech/vacancy/501");

  // Same answer, but the listed place lacks the mark: now "Remote, " is added in front.
  jobs::Job onsite = listed();
  onsite.Location = "Campinas, São Paulo, Brazil";
  got = t.client->Details(base::Background(), onsite);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Location, "Remote, Campinas, São Paulo, Brazil");
}

TEST(Recrutei, DetailsClosed) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  auto t = NewTestClient(*srv);
  // Expiry is measured with some slack: a date 48 hours before kFetched closes the posting, while
  // one 12 hours before it, used in the second loop, does not.
  const std::string two_days_ago = base::FormatRFC3339(testing::kFetched.Add(-48 * base::Hour));
  const std::string half_a_day_ago = base::FormatRFC3339(testing::kFetched.Add(-12 * base::Hour));
  // Five separate reasons to close: an answer for another id, the expired flag, a status other
  // than 1, internal recruitment, and an old expiry date. All must give the same error.
  for (const std::string& body : std::vector<std::string>{
           R"({"id":502})",
           R"({"id":501,"expired":true})",
           R"({"id":501,"vacancy_status_id":2})",
           R"({"id":501,"recruitment_type":"Internal"})",
           R"({"id":501,"expired_at":")" + two_days_ago + R"("})",
       }) {
    srv->Reply("GET", std::string(kDetailPath), testserver::Reply::JSON(200, body));
    auto got = t.client->Details(base::Background(), listed());
    ASSERT_FALSE(got) << body;
    EXPECT_TRUE(base::Is(got.error(), ErrPostingClosed)) << body;
    EXPECT_EQ(got.error().Message(), "recrutei:acme-tech:501: ats: posting is closed");
  }
  // These stay open. An id of 0 is taken as absent, unlike 502 above, which names a different
  // vacancy.
  for (const std::string& body : std::vector<std::string>{
           R"({"id":0})", R"({"id":501,"vacancy_status_id":1})",
           R"({"id":501,"expired_at":")" + half_a_day_ago + R"("})",
       }) {
    srv->Reply("GET", std::string(kDetailPath), testserver::Reply::JSON(200, body));
    EXPECT_TRUE(t.client->Details(base::Background(), listed())) << body;
  }
  // A page that is gone counts as a closed posting, not as a failed request.
  srv->Reply("GET", std::string(kDetailPath), testserver::Reply::JSON(404, "{}"));
  auto gone = t.client->Details(base::Background(), listed());
  ASSERT_FALSE(gone);
  EXPECT_TRUE(base::Is(gone.error(), ErrPostingClosed));

  // Emptied so that the last check sees only requests made for the malformed ids.
  srv->ClearLog();
  for (std::string_view bad : {"0501", "0", "1234567890123", "12a", ""}) {
    jobs::Job j = listed();
    // Only ExternalID changes; ID keeps its old value, which is why the messages still begin with
    // "recrutei:acme-tech:501".
    j.ExternalID = std::string(bad);
    auto got = t.client->Details(base::Background(), j);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().Message(),
              base::Sprintf("recrutei:acme-tech:501: ats: recrutei posting id %q is not valid", bad));
  }
  // A malformed id has to be refused before anything is sent.
  EXPECT_TRUE(srv->Log().empty());
}

}  // namespace
}  // namespace kestrova::ats
