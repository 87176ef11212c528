/*
 * Tests the Sólides helpers directly with tables of inputs, then the whole listing through a
 * client and a local HTTP server. The listing tests script replies by page, call List, and compare
 * the jobs, the request log and the ended flag. That flag is written through a pointer in
 * ListOptions and some listings never write it, so its starting value matters: starting at true
 * makes a written false visible, and starting at false makes a written true visible. Tests that
 * reuse a server clear its log before counting again.
 */
#include "ats/boards/solides.h"

#include <atomic>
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
using testing::ServePages;
using testing::StartServer;

constexpr std::string_view kCareerPath = "/companies/acme/vacancies";

TEST(Solides, JobID) {
  struct Case {
    std::string raw;
    std::string want;
  };
  // Raw holds undecoded JSON text, so the quotes belong to the input. A bare number must be
  // written in digits alone, which is why 1e3 is refused although its value is whole. The last two
  // rows sit on either side of the 64-character limit.
  for (const Case& c : std::vector<Case>{
           {R"("123")", "123"},
           {"123", "123"},
           {R"( " ab_c-9 " )", "ab_c-9"},
           {"0", ""},
           {"-5", ""},
           {"1.5", ""},
           {"1e3", ""},
           {"99999999999999999999", ""},  // beyond int64
           {"null", ""},
           {"", ""},
           {R"("a/b")", ""},
           {R"("x)", ""},  // no valid JSON string
           {"\"" + std::string(64, 'a') + "\"", std::string(64, 'a')},
           {"\"" + std::string(65, 'a') + "\"", ""},
       }) {
    EXPECT_EQ(solidesJobID(base::json::Raw(c.raw)), c.want) << c.raw;
  }
}

TEST(Solides, Pay) {
  struct Case {
    bool show;
    double low, high;
    std::optional<jobs::Compensation> want;
  };
  auto brl = [](int64_t lo, int64_t hi) { return jobs::Compensation{lo, hi, "BRL", "month"}; };
  // One missing bound copies the other, while a reversed range is refused instead of swapped.
  // 2500.5 rounds up to 2501; 0.4 rounds to 0, so together with -10 no positive bound is left.
  for (const Case& c : std::vector<Case>{
           {true, 0, 3000, brl(3000, 3000)},
           {true, 3000, 0, brl(3000, 3000)},
           {true, 3000, 4500, brl(3000, 4500)},
           {true, 5000, 3000, std::nullopt},
           {false, 3000, 4500, std::nullopt},
           {true, 2500.5, 2500.5, brl(2501, 2501)},
           {true, 0, 0, std::nullopt},
           {true, -10, 0.4, std::nullopt},
           {true, 1e300, 2000, brl(2000, 2000)},  // an absurd bound counts as absent
       }) {
    solidesJob j;
    j.salary = solidesSalary{c.show, c.low, c.high};
    EXPECT_EQ(solidesPay(j), c.want) << c.low << " " << c.high;
  }
  // A posting with no salary object at all takes a different path from one whose range is hidden,
  // with the same result.
  EXPECT_EQ(solidesPay(solidesJob{}), std::nullopt);
}

TEST(Solides, Employment) {
  struct Case {
    std::string text, want;
  };
  // Accents, capitals and punctuation must not matter, as " pj. " and "Estágio" show. "Freelancer"
  // and "Temporário" match on a part of the word, and an unknown text gives "" rather than a
  // guess.
  for (const Case& c : std::vector<Case>{
           {"CLT (Efetivo)", "Full-time"},
           {"Efetivo", "Full-time"},
           {"Estágio", "Internship"},
           {"Jovem Aprendiz", "Apprenticeship"},
           {"Trainee", "Trainee"},
           {"Temporário", "Temporary"},
           {"PJ", "Contract"},
           {" pj. ", "Contract"},
           {"PJ ou CLT", "Full-time"},  // the first rule that matches wins
           {"Pessoa Jurídica", "Contract"},
           {"Autônomo", "Contract"},
           {"Freelancer", "Contract"},
           {"Cooperado", "Contract"},
           {"Outros", ""},
           {"", ""},
       }) {
    EXPECT_EQ(solidesEmployment(c.text), c.want) << c.text;
  }
}

TEST(Solides, Host) {
  EXPECT_TRUE(IsSolidesHost("acme.vagas.solides.com.br"));
  EXPECT_TRUE(IsSolidesHost("ACME.Vagas.Solides.com.br."));
  // Two labels before the domain do not name one company.
  EXPECT_FALSE(IsSolidesHost("a.b.vagas.solides.com.br"));
  EXPECT_FALSE(IsSolidesHost("vagas.solides.com.br"));
  // Here the host is exactly as long as the dotted suffix, so no label is left.
  EXPECT_FALSE(IsSolidesHost(".vagas.solides.com.br"));
  // The domain has to be the end of the host, not just occur in it.
  EXPECT_FALSE(IsSolidesHost("acme.vagas.solides.com.br.evil.com"));
  EXPECT_TRUE(IsSolidesHost("acme.vagas.test", "vagas.test"));
}

TEST(Solides, SearchSlugs) {
  // The test is for "=" anywhere, so spaces around the slug change nothing.
  EXPECT_TRUE(IsSolidesSearch(" q=x "));
  EXPECT_FALSE(IsSolidesSearch("acme"));
  struct Case {
    std::string slug, want;
  };
  // These rows cover both the rules shared by board searches and the ones Sólides adds. State
  // errors quote the value after upper-casing, hence "S1" for "s1".
  for (const Case& c : std::vector<Case>{
           {"q=x&city=Campinas", "ats: solides search: a city needs its state"},
           {"q=x&city=Campinas,Sumaré&state=SP", "ats: solides search: one city only"},
           {"q=x&state=sao paulo", R"(ats: solides search: state "SAO PAULO" is not a two-letter code)"},
           {"q=x&state=s1", R"(ats: solides search: state "S1" is not a two-letter code)"},
           {"city=Campinas&state=SP", "ats: solides search: q (the search words) is required"},
           {"q=x&take=5", R"(ats: solides search: unknown parameter "take")"},
           {"q=x;y", R"(ats: solides search "q=x;y" is not a query string: invalid semicolon separator in query)"},
       }) {
    auto got = ParseSolidesSearch(c.slug);
    ASSERT_FALSE(got) << c.slug;
    EXPECT_EQ(got.error().Message(), c.want) << c.slug;
  }
  // Percent escapes and "+" are decoded before the city is checked, and remote accepts "1" as
  // true.
  auto s = ParseSolidesSearch("q=dados&city=S%C3%A3o+Paulo&state=sp&remote=1");
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_EQ(s->State, "SP");
  EXPECT_TRUE(s->Remote);
}

TEST(Solides, Locations) {
  // The extra parentheses are needed because the commas inside the braces would otherwise split
  // the macro's arguments.
  EXPECT_EQ((SolidesSearch{"x", "São Paulo", "sp", false}.locations()), "são paulo-sp,sao paulo-sp");
  EXPECT_EQ((SolidesSearch{"x", "Campinas", "SP", false}.locations()), "campinas-sp");
  EXPECT_EQ((SolidesSearch{"x", "  Rio  de Janeiro ", "RJ", false}.locations()), "rio de janeiro-rj");
  EXPECT_EQ((SolidesSearch{"x", "", "rj", false}.locations()), "RJ");
  // ParseSolidesSearch refuses a city without a state, but a struct filled in directly can still
  // hold one, and it yields no location.
  EXPECT_EQ((SolidesSearch{"x", "Campinas", "", false}.locations()), "");
}

TEST(Solides, CareerPageGolden) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // Replies are chosen by the "page" key; the last argument answers pages that are not in the
  // table.
  ServePages(*srv, std::string(kCareerPath), "page",
             {{"1", ReadTestdata("solides_page1.json")}, {"2", ReadTestdata("solides_page2.json")}},
             R"({"totalPages":2,"data":[]})");
  auto t = NewTestClient(*srv);
  bool ended = false;
  ListOptions opts;
  opts.ended = &ended;
  // The slug is trimmed and lower-cased, so " Acme " reaches the path of acme.
  auto got = t.client->List(base::Background(), {"solides", " Acme ", "Acme Vagas"}, opts);
  ASSERT_TRUE(got) << got.error().Message();
  ExpectGolden(*got, "solides_board.golden.json");
  EXPECT_TRUE(ended);  // the last page was read and the cap not reached

  auto log = srv->Log();
  ASSERT_EQ(log.size(), 2u);
  // The encoded keys come out in alphabetical order, so page stands before take although take is
  // set first.
  EXPECT_EQ(log[0].query, "page=1&take=25");
  EXPECT_EQ(log[1].query, "page=2&take=25");
  EXPECT_EQ(log[0].header.Get("Accept"), "application/json");
}

TEST(Solides, LinkHostsAreSettings) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", std::string(kCareerPath), testserver::Reply::JSON(200, R"({"totalPages":1,"data":[
      {"id":5,"title":"A","slug":"acme"},
      {"id":"r1","title":"B","slug":"acme","publishers":{"rhgestor":{"redirectUrl":"https://acme.rh.test/v/r1"}}}]})"));
  auto t = NewTestClient(*srv);
  // The second posting depends on this setting twice over: its link is accepted only because
  // rh.test replaces the default domain, and it would be dropped without a link.
  t.client->LinkHosts = {{"solides", "vagas.test"}, {"rhgestor", "rh.test"}};
  auto got = t.client->List(base::Background(), {"solides", "acme", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].URL, "https://acme.vagas.test/vaga/5");
  EXPECT_EQ((*got)[1].URL, "https://acme.rh.test/v/r1");
}

// In turn the links have the wrong scheme, user information, no subdomain, the domain in the
// middle of the host, and no readable form.
TEST(Solides, RHGestorLinkMustBePlainHTTPSOnItsDomain) {
  for (std::string_view link : {"http://acme.rhgestor.com.br/v", "https://user@acme.rhgestor.com.br/v",
                                "https://rhgestor.com.br/v", "https://acme.rhgestor.com.br.evil.io/v",
                                "::bad"}) {
    solidesJob j;
    j.publishers["rhgestor"].redirectUrl = std::string(link);
    EXPECT_EQ(solidesLink("acme", "r1", j), "") << link;
  }
  solidesJob j;
  j.publishers["rhgestor"].redirectUrl = "https://ACME.rhgestor.com.br:443/v?a=1";
  // Capitals in the host and an explicit port pass and are returned unchanged.
  EXPECT_EQ(solidesLink("acme", "r1", j), "https://ACME.rhgestor.com.br:443/v?a=1");
  // A numeric id goes to the vacancies page even though the posting also publishes a usable link.
  EXPECT_EQ(solidesLink("acme", "77", j), "https://acme.vagas.solides.com.br/vaga/77");
}

// Pages of one posting each, dated the given day of November 2026.
std::string datedPage(int id, int day, int total_pages) {
  // The day is padded to two digits, so 7 gives "2026-11-07T10:00:00Z", a well-formed date.
  return base::Sprintf(
      R"({"totalPages":%d,"data":[{"id":%d,"title":"Vaga %d","slug":"acme","createdAt":"2026-11-%02dT10:00:00Z"}]})",
      total_pages, id, id, day);
}

TEST(Solides, CareerPageStopsAfterTwoAllOldPages) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // Since is Nov 20: postings up to Nov 19 10:00 plus a day count as old.
  ServePages(*srv, std::string(kCareerPath), "page",
             {{"1", datedPage(1, 25, 9)}, {"2", datedPage(2, 10, 9)}, {"3", datedPage(3, 22, 9)},
              {"4", datedPage(4, 9, 9)}, {"5", datedPage(5, 8, 9)}, {"6", datedPage(6, 7, 9)}},
             R"({"totalPages":9,"data":[]})");
  auto t = NewTestClient(*srv);
  // Starting at true would expose a false written when reading stops early on old pages.
  bool ended = true;
  ListOptions opts;
  opts.ended = &ended;
  opts.Since = base::Date(2026, 11, 20, 12, 0, 0, 0, base::Location::UTC());
  auto got = t.client->List(base::Background(), {"solides", "acme", ""}, opts);
  ASSERT_TRUE(got) << got.error().Message();
  // One old page (2) is not enough; pages 4 and 5 in a row end the listing.
  EXPECT_EQ(srv->Count("GET", kCareerPath), 5);
  EXPECT_EQ(got->size(), 5u);  // old postings are still listed
  EXPECT_TRUE(ended);          // untouched
}

TEST(Solides, UndatedPostingKeepsAPageNew) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // If the undated posting were skipped, page 2 would be the second old page in a row and reading
  // would stop after two requests.
  ServePages(*srv, std::string(kCareerPath), "page",
             {{"1", datedPage(1, 1, 5)},
              {"2", R"({"totalPages":5,"data":[{"id":2,"title":"V","slug":"acme","createdAt":"2026-11-01"},
                        {"id":3,"title":"W","slug":"acme","createdAt":""}]})"},
              {"3", datedPage(4, 1, 5)}, {"4", datedPage(5, 1, 5)}},
             R"({"totalPages":5,"data":[]})");
  auto t = NewTestClient(*srv);
  ListOptions opts;
  opts.Since = base::Date(2026, 11, 20, 0, 0, 0, 0, base::Location::UTC());
  auto got = t.client->List(base::Background(), {"solides", "acme", ""}, opts);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(srv->Count("GET", kCareerPath), 4);  // 1 old, 2 new, 3 and 4 old
}

TEST(Solides, SearchBoardSendsItsQueryAndIgnoresSince) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // All three pages are far older than Since, so a career page would stop after the second; the
  // third request shows that the date is not applied to a search.
  ServePages(*srv, "/vacancies", "page",
             {{"1", R"({"totalPages":3,"data":[{"id":1,"title":"A","slug":"beta","companyName":" Beta SA ","createdAt":"2020-01-01"}]})"},
              {"2", R"({"totalPages":3,"data":[{"id":2,"title":"B","slug":"gama","createdAt":"2020-01-01"}]})"},
              {"3", R"({"totalPages":3,"data":[{"id":3,"title":"C","slug":"beta","createdAt":"2020-01-01"}]})"}},
             R"({"data":[]})");
  auto t = NewTestClient(*srv);
  t.client->MaxJobsPerBoard = 500;  // a search reads at most 100 postings
  bool ended = false;
  ListOptions opts;
  opts.ended = &ended;
  opts.Since = base::Date(2026, 11, 20, 0, 0, 0, 0, base::Location::UTC());
  const jobs::Board board{"solides", "q=analista de dados&city=São Paulo&state=sp&remote=true",
                          "Ignored Company"};
  auto got = t.client->List(base::Background(), board, opts);
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ(srv->Count("GET", "/vacancies"), 3);
  EXPECT_TRUE(ended);
  EXPECT_EQ((*got)[0].Company, "Beta SA");
  // The ID is built from the posting's own company slug, not from the search text, so it does not
  // depend on which search found the posting.
  EXPECT_EQ((*got)[0].ID, "solides:beta:1");
  // Without a companyName the slug serves as the name, and the board's "Ignored Company" is not
  // used.
  EXPECT_EQ((*got)[1].Company, "gama");
  auto first = srv->Log()[0];
  // The city is sent in both spellings within one value, with the comma between them escaped as
  // %2C.
  EXPECT_EQ(first.query,
            "jobsType=remoto&locations=s%C3%A3o+paulo-sp%2Csao+paulo-sp&page=1&take=25&title=analista+de+dados");
}

TEST(Solides, SearchCapAndPageLimit) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The counter lives across requests, so ids never repeat between pages; being atomic, it also
  // holds if the handler runs on another thread.
  std::atomic<int> next{0};
  // Every page brings 25 new postings and claims more pages follow.
  srv->Handle("GET", "/vacancies", [&](const testserver::Request&) {
    std::string data;
    for (int i = 0; i < 25; ++i) {
      int id = ++next;
      if (i > 0) data += ",";
      data += base::Sprintf(R"({"id":%d,"title":"T","slug":"beta"})", id);
    }
    return testserver::Reply::JSON(200, R"({"totalPages":1000,"data":[)" + data + "]}");
  });
  auto t = NewTestClient(*srv);
  bool ended = true;
  ListOptions opts;
  opts.ended = &ended;
  auto got = t.client->List(base::Background(), {"solides", "q=x", ""}, opts);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 100u);
  // Four pages of 25 fill the cap of 100, and the loop ends before a fifth request.
  EXPECT_EQ(srv->Count("GET", "/vacancies"), 4);
  EXPECT_TRUE(ended);  // stopped at the cap: untouched

  // A page that never grows the listing is read at most ceil(cap/take)+2 times.
  srv->Handle("GET", "/vacancies", [](const testserver::Request&) {
    return testserver::Reply::JSON(200, R"({"totalPages":1000,"data":[{"id":1,"title":"T","slug":"beta"}]})");
  });
  // The earlier requests must be gone, or the count below would include them.
  srv->ClearLog();
  got = t.client->List(base::Background(), {"solides", "q=x", ""}, {});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 1u);
  // The repeated posting is kept once, so the cap is never reached and the page limit ends the
  // loop: 100 / 25 = 4, plus 2 makes 6.
  EXPECT_EQ(srv->Count("GET", "/vacancies"), 6);
}

TEST(Solides, EndFlagFalseForAnEmptyBoard) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", std::string(kCareerPath), testserver::Reply::JSON(200, R"({"totalPages":0,"data":[]})"));
  auto t = NewTestClient(*srv);
  // Starting at true shows that false is really written: an empty first page is not taken as proof
  // that the board was read to its end.
  bool ended = true;
  ListOptions opts;
  opts.ended = &ended;
  auto got = t.client->List(base::Background(), {"solides", "acme", ""}, opts);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  EXPECT_FALSE(ended);
}

TEST(Solides, FailuresBeforeAndDuringTheListing) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The replies are used in order, so page 1 succeeds and page 2 fails with one posting already
  // collected.
  srv->Script("GET", std::string(kCareerPath),
              {testserver::Reply::JSON(200, datedPage(1, 25, 3)), testserver::Reply::JSON(500, "{}")});
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"solides", "acme", ""}, {});
  ASSERT_FALSE(got);  // all or nothing
  EXPECT_EQ(got.error().Message(), "solides/acme: ats: " + srv->URL() +
                                       "/companies/acme/vacancies?page=2&take=25 returned HTTP 500")
      << got.error().Message();

  // Clearing the log here lets the last check cover just the refused slugs that follow.
  srv->ClearLog();
  // A leading hyphen, a space, a dot and a non-ASCII letter are each refused in a company label.
  for (std::string_view bad : {"-acme", "ac me", "acme.br", "açme"}) {
    auto r = t.client->List(base::Background(), {"solides", std::string(bad), ""}, {});
    ASSERT_FALSE(r);
    // The slug appears twice: List puts the board in front, and the reader's own message quotes
    // it.
    EXPECT_EQ(r.error().Message(), base::Sprintf("solides/%s: ats: solides career page %q is not valid", bad, bad));
  }
  auto s = t.client->List(base::Background(), {"solides", "q=x&city=Campinas", ""}, {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "solides/q=x&city=Campinas: ats: solides search: a city needs its state");
  // An invalid slug, for a career page or a search, is refused before any request is sent.
  EXPECT_TRUE(srv->Log().empty());
}

}  // namespace
}  // namespace kestrova::ats
