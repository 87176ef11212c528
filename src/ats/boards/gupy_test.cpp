/*
 * Runs the Gupy reader against a test server that answers with fixed or computed JSON and logs the
 * requests. The employment and slug tests call the helpers directly; the others go through
 * Client::List, whose errors start with the board's name. For paging, serveTotal plays a board of
 * a given size and expectPaging checks the offsets asked for, the number of postings listed and
 * the end flag. That flag can end as true, as false or untouched, and the tests keep the last two
 * apart.
 */
#include "ats/boards/gupy.h"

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
using testing::QueryValue;
using testing::ReadTestdata;
using testing::StartServer;

constexpr std::string_view kSearchPath = "/api/job-search/jobs";

TEST(Gupy, Employment) {
  struct Case {
    std::string type, want;
  };
  for (const Case& c : std::vector<Case>{
           {"vacancy_type_effective", "Full-time"},
           {"vacancy_type_internship", "Internship"},
           {"vacancy_type_summer", "Internship"},
           {"vacancy_type_apprentice", "Apprenticeship"},
           {"vacancy_type_trainee", "Trainee"},
           {"vacancy_type_temporary", "Temporary"},
           {"vacancy_type_talent_pool", "Talent pool"},
           {"vacancy_legal_entity", "Contract"},
           {" Vacancy_Type_Freelancer ", "Contract"},
           {"vacancy_type_autonomous", "Contract"},
           {"vacancy_type_associate", "Contract"},
           {"vacancy_type_lecturer", "Lecturer"},
           {"vacancy_type_other", ""},
           {"", ""},
       }) {
    // Names are trimmed and compared without regard to case, as the freelancer entry with its
    // blanks and capitals shows.
    EXPECT_EQ(gupyEmployment(c.type), c.want) << c.type;
  }
}

TEST(Gupy, SearchSlugs) {
  EXPECT_TRUE(IsGupySearch("q=x"));
  EXPECT_FALSE(IsGupySearch("acme"));
  struct Case {
    std::string slug, want;
  };
  for (const Case& c : std::vector<Case>{
           {"q=", "ats: gupy search: q (the search words) is required"},
           {"q=x&page=2", R"(ats: gupy search: unknown parameter "page")"},
           {"q=" + std::string(201, 'a'), "ats: gupy search is too long"},
           {"q=x&state=" + std::string(101, 's'), "ats: gupy search is too long"},
           {"q=x&state=S%00P", "ats: gupy search has control characters"},
       }) {
    // The cases of 201 and 101 letters sit one past the limits, 200 for q and 100 for state; the
    // last check of this test sits exactly on 200.
    auto got = ParseGupySearch(c.slug);
    ASSERT_FALSE(got) << c.slug;
    EXPECT_EQ(got.error().Message(), c.want) << c.slug;
  }
  // No city-and-state rules here: a city alone and a state by name are fine.
  auto s = ParseGupySearch("q=dados&city=Recife&state=Pernambuco");
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_EQ(s->State, "Pernambuco");
  EXPECT_TRUE(ParseGupySearch("q=x&city=Campinas"));
  EXPECT_TRUE(ParseGupySearch("q=" + std::string(200, 'a')));
}

TEST(Gupy, CareerPageGolden) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", std::string(kSearchPath), testserver::Reply::JSON(200, ReadTestdata("gupy_page.json")));
  auto t = NewTestClient(*srv);
  bool ended = false;
  ListOptions opts;
  opts.ended = &ended;
  // Slug and company carry blanks on purpose, and the slug a capital. The logged query must show
  // the name trimmed, and the slug is matched against subdomains as "acme".
  auto got = t.client->List(base::Background(), {"gupy", " Acme ", " Acme Carreiras "}, opts);
  ASSERT_TRUE(got) << got.error().Message();
  ExpectGolden(*got, "gupy_board.golden.json");
  // The flag started as false, so true can only mean that the reader set it.
  EXPECT_TRUE(ended);
  auto log = srv->Log();
  ASSERT_EQ(log.size(), 1u);
  // Keys are sorted by name, and the empty jobName is sent all the same.
  EXPECT_EQ(log[0].query, "careerPageName=Acme+Carreiras&jobName=&limit=100&offset=0");
}

TEST(Gupy, SearchSendsItsQuery) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The total of 2 is less than the three postings sent, so offset 3 is past it and one page is
  // enough. The second posting is dropped for its careerPageName, the third for its subdomain.
  srv->Reply("GET", std::string(kSearchPath), testserver::Reply::JSON(200, R"({"pagination":{"total":2},"data":[
      {"id":1,"name":"A","careerPageName":" Beta ","jobUrl":"https://beta.gupy.io/jobs/1"},
      {"id":2,"name":"B","careerPageName":"Confidencial","jobUrl":"https://gama.gupy.io/jobs/2"},
      {"id":3,"name":"C","jobUrl":"https://confidencial-rh.gupy.io/jobs/3"}]})"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"gupy", "q=dados&remote=true", "Ignored"}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);  // undisclosed companies are left out
  // Comes from the posting, trimmed; a search does not use the board's own company, here
  // "Ignored".
  EXPECT_EQ((*got)[0].Company, "Beta");
  EXPECT_EQ((*got)[0].ID, "gupy:beta:1");
  auto r = srv->Log()[0];
  // The slug's remote=true reaches the API as workplaceType=remote.
  EXPECT_EQ(r.query, "jobName=dados&limit=100&offset=0&workplaceType=remote");

  srv->ClearLog();
  ASSERT_TRUE(t.client->List(base::Background(), {"gupy", "q=dados&city=Recife&state=PE", ""}, {}));
  EXPECT_EQ(srv->Log()[0].query, "city=Recife&jobName=dados&limit=100&offset=0&state=PE");
}

TEST(Gupy, BadBoardsSendNothing) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  auto t = NewTestClient(*srv);
  struct Case {
    jobs::Board board;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {{"gupy", "acme", "  "}, R"(gupy/acme: ats: gupy board "acme" needs its career page's name)"},
           {{"gupy", "ac.me", "Acme"}, R"(gupy/ac.me: ats: gupy career page "ac.me" is not valid)"},
           {{"gupy", "q=", ""}, "gupy/q=: ats: gupy search: q (the search words) is required"},
       }) {
    // These boards are refused before a request is made, so the server needs no reply set up.
    auto got = t.client->List(base::Background(), c.board, {});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), c.want);
  }
  EXPECT_TRUE(srv->Log().empty());
}

// A fake search that holds `total` postings of acme and answers by offset,
// with its total in "pagination" or, when `paginated` is false, without
// one; a negative total is a board that answers the same full page of 100
// whatever the offset.
void serveTotal(testserver::Server& srv, int total, int day = 25, bool paginated = true) {
  // Captures by copy, because the handler runs after serveTotal has returned.
  srv.Handle("GET", std::string(kSearchPath), [=](const testserver::Request& r) {
    int offset = total < 0 ? 0 : std::stoi(QueryValue(r, "offset"));
    int held = total < 0 ? 100 : total;
    int limit = std::stoi(QueryValue(r, "limit"));
    std::string data;
    // With 250 held, offset 200 and limit 100 give ids 201 to 250. An offset at or past held gives
    // an empty list, as at the end of a real board.
    for (int i = offset; i < std::min(held, offset + limit); ++i) {
      if (!data.empty()) data += ",";
      data += base::Sprintf(
          R"({"id":%d,"name":"Vaga %d","jobUrl":"https://acme.gupy.io/jobs/%d","publishedDate":"2026-11-%02dT10:00:00Z"})",
          i + 1, i + 1, i + 1, day);
    }
    if (!paginated) return testserver::Reply::JSON(200, base::Sprintf(R"({"data":[%s]})", data));
    return testserver::Reply::JSON(200, base::Sprintf(R"({"pagination":{"total":%d},"data":[%s]})", total, data));
  });
}

struct PagingCase {
  int64_t cap;
  int total;
  std::vector<std::string> offsets;
  size_t listed;
  std::optional<bool> ended;  // nullopt: left untouched
};

// Lists the served board from either start value of the end flag (an
// untouched flag keeps it) and checks the pages asked for, the postings
// listed and the flag.
void expectPaging(testserver::Server& srv, const PagingCase& c, std::string_view label) {
  auto t = NewTestClient(srv);
  t.client->MaxJobsPerBoard = c.cap;
  // One start value couldn't tell a flag left alone from one set to that same value. With both, an
  // untouched flag has to end as it began each time.
  for (bool start : {true, false}) {
    bool flag = start;
    ListOptions opts;
    opts.ended = &flag;
    // Both rounds use the same server; without this the second round would also see the first
    // round's offsets.
    srv.ClearLog();
    auto got = t.client->List(base::Background(), {"gupy", "acme", "Acme"}, opts);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->size(), c.listed) << label;
    std::vector<std::string> offsets;
    for (const auto& r : srv.Log()) offsets.push_back(QueryValue(r, "offset"));
    EXPECT_EQ(offsets, c.offsets) << label;
    EXPECT_EQ(flag, c.ended.value_or(start)) << label << " from " << start;
  }
}

TEST(Gupy, PagingAndTheEndFlag) {
  // With a cap of 250 the last page fills the list exactly, so the end is not claimed although the
  // total was reached. With the cap of 200 the loop stops at 200 of 250 and leaves the flag alone.
  // The empty board ends with false, because an empty page proves no end.
  for (const PagingCase& c : std::vector<PagingCase>{
           {300, 250, {"0", "100", "200"}, 250, true},
           {250, 250, {"0", "100", "200"}, 250, false},
           {0, 250, {"0", "100"}, 200, std::nullopt},  // the default cap of 200
           {0, 0, {"0"}, 0, false},
       }) {
    auto srv = StartServer();
    ASSERT_TRUE(srv);
    serveTotal(*srv, c.total);
    expectPaging(*srv, c, base::Sprintf("%d/%d", c.cap, c.total));
  }
}

TEST(Gupy, OldPageIsTheLastOneRead) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  serveTotal(*srv, 500, 10);
  auto t = NewTestClient(*srv);
  ListOptions opts;
  // The postings are dated 10 November and the cut falls on the 19th, a day before Since, so the
  // whole first page is old. Its 100 postings are still listed; what is saved is the second
  // request, which the default cap of 200 would otherwise bring.
  opts.Since = base::Date(2026, 11, 20, 0, 0, 0, 0, base::Location::UTC());
  auto got = t.client->List(base::Background(), {"gupy", "acme", "Acme"}, opts);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 100u);
  EXPECT_EQ(srv->Count("GET", kSearchPath), 1);

  // One posting without a readable date keeps the listing going.
  srv->Handle("GET", std::string(kSearchPath), [](const testserver::Request& r) {
    if (QueryValue(r, "offset") != "0") return testserver::Reply::JSON(200, R"({"pagination":{"total":2},"data":[]})");
    // After this page the offset is 2 and the total 3, so only the page's age could stop the
    // reading, and the empty date prevents that.
    return testserver::Reply::JSON(200, R"({"pagination":{"total":3},"data":[
        {"id":1,"name":"A","jobUrl":"https://acme.gupy.io/jobs/1","publishedDate":"2026-11-01"},
        {"id":2,"name":"B","jobUrl":"https://acme.gupy.io/jobs/2","publishedDate":""}]})");
  });
  srv->ClearLog();
  got = t.client->List(base::Background(), {"gupy", "acme", "Acme"}, opts);
  ASSERT_TRUE(got);
  EXPECT_EQ(srv->Count("GET", kSearchPath), 2);
}

TEST(Gupy, DuplicatesAcrossPagesAndFailures) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // Two pages of one posting each, the same posting twice.
  srv->Reply("GET", std::string(kSearchPath), testserver::Reply::JSON(200, R"({"pagination":{"total":2},"data":[
      {"id":7,"name":"A","jobUrl":"https://acme.gupy.io/jobs/7"}]})"));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"gupy", "acme", "Acme"}, {});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 1u);
  // The first page moves the offset to 1, still under the total of 2, so the same reply is read
  // again. The repeated posting is not added twice.
  EXPECT_EQ(srv->Count("GET", kSearchPath), 2);

  // An id that is not a whole number costs that posting, not the page.
  srv->Reply("GET", std::string(kSearchPath),
             testserver::Reply::JSON(200, R"({"pagination":{"total":2},"data":[{"id":1.5,"name":"A"},
      {"id":8,"name":"B","jobUrl":"https://acme.gupy.io/jobs/8"}]})"));
  got = t.client->List(base::Background(), {"gupy", "acme", "Acme"}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].ExternalID, "8");

  // Postings that are not a list fail the page, and the listing with it.
  srv->Reply("GET", std::string(kSearchPath),
             testserver::Reply::JSON(200, R"({"pagination":{"total":1},"data":{"id":1}})"));
  got = t.client->List(base::Background(), {"gupy", "acme", "Acme"}, {});
  ASSERT_FALSE(got);
  // The listing fails as a whole: the error names the board first and then the decoding step.
  EXPECT_TRUE(got.error().Message().starts_with("gupy/acme: decode ")) << got.error().Message();
}

// Answers without "pagination": the listing goes on while pages come back
// full, and a page that is not full is the end of the board.
TEST(Gupy, WithoutPaginationFullPagesGoOn) {
  // With 200 postings the second page is full, so it takes a third, empty one to show the end. The
  // offset of 200 then sets it apart from an empty board, whose flag ends as false. The board that
  // ignores the offset sends its 100 again; nothing is new, so reading stops after two pages with
  // the flag untouched.
  for (const auto& [name, c] : std::vector<std::pair<std::string, PagingCase>>{
           {"short last page", {300, 250, {"0", "100", "200"}, 250, true}},
           {"empty page after full ones", {300, 200, {"0", "100", "200"}, 200, true}},
           {"cap reached", {0, 250, {"0", "100"}, 200, std::nullopt}},
           {"empty board", {300, 0, {"0"}, 0, false}},
           {"board that ignores the offset", {300, -1, {"0", "100"}, 100, std::nullopt}},
       }) {
    // A fresh server for each case, since the handler is bound to one total.
    auto srv = StartServer();
    ASSERT_TRUE(srv);
    serveTotal(*srv, c.total, 25, false);
    expectPaging(*srv, c, name);
  }
}

}  // namespace
}  // namespace kestrova::ats
