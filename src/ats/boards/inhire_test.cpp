/*
 * Checks the reader at two levels: the helpers on their own against tables of inputs and wanted
 * texts, and listing, details and fetch through a client that talks to a local test server. A
 * server test sets its replies, makes the client call, then reads the server's log for the
 * requests sent and t.slept for the pauses asked for. The log and t.slept grow across calls, so a
 * test with several parts clears them before it counts again. Golden files hold the wanted jobs
 * for the larger answers.
 */
#include "ats/boards/inhire.h"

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

constexpr std::string_view kPagesPath = "/job-posts/public/pages";
// The id must also be in inhire_pages.json: the fetch test expects the listed posting with this id
// to be completed.
constexpr std::string_view kID = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

TEST(Inhire, Tenant) {
  EXPECT_EQ(inhireSlug(" Acme "), "acme");
  EXPECT_EQ(inhireSlug("acme-br"), "acme-br");
  // "SSO-Setup" is refused because the reserved names are compared after lower-casing, while the
  // message still quotes the text as given. "acme.br" has two labels and "-acme" starts with a
  // dash.
  for (std::string_view bad : {"www", "status", "SSO-Setup", "acme.br", "-acme", "", "ac me"}) {
    auto got = inhireSlug(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().Message(), base::Sprintf("ats: inhire tenant %q is not valid", bad));
  }
}

TEST(Inhire, WorkMode) {
  struct Case {
    std::string text, want;
  };
  // "Remoto" and "whatever" are not among the reader's own spellings, so these rows run through
  // NormalizeWorkMode; the padded " on site " needs the trim.
  for (const Case& c : std::vector<Case>{
           {"Hybrid", "hybrid"}, {" on site ", "onsite"}, {"On-Site", "onsite"}, {"presential", "onsite"},
           {"REMOTE", "remote"}, {"Remoto", "remote"}, {"", "unknown"}, {"whatever", "unknown"}}) {
    EXPECT_EQ(inhireWorkMode(c.text), c.want) << c.text;
  }
}

TEST(Inhire, Location) {
  struct Case {
    std::string text, want;
  };
  // The first two rows differ in how a Brazilian state is written: it is left out for the city of
  // São Paulo and spelled out for Campinas. Outside Brazil the state stays a code, as in "Austin,
  // TX".
  for (const Case& c : std::vector<Case>{
           {"São Paulo, SP, Brasil", "São Paulo, Brazil"},
           {"Campinas, SP, Brasil", "Campinas, São Paulo, Brazil"},
           {"Lisboa, Portugal", "Lisboa, Portugal"},
           {"Porto, PT", "Porto, Portugal"},
           {"Porto,  pt ", "Porto, Portugal"},
           {"Recife, BR", "Recife, Brazil"},
           {"Belo Horizonte, Contagem, MG, BR", "Belo Horizonte, Contagem, Minas Gerais, Brazil"},
           {"Austin, TX, US", "Austin, TX, United States"},
           {"Brasil", "Brazil"},
           {"Remoto", "Remoto"},
           {"", ""},
       }) {
    EXPECT_EQ(inhireLocation(c.text), c.want) << c.text;
  }
}

TEST(Inhire, PostingURL) {
  const std::string id(kID);
  const std::string base = "https://acme.inhire.app/vagas/" + id;
  struct Case {
    std::string address, title, want;
  };
  // The base address has two path segments, "vagas" and the UUID. The rows that gain a slug also
  // show that a trailing "/" is dropped, that "_" is kept, and that host case, query and fragment
  // come through as given.
  for (const Case& c : std::vector<Case>{
           {base, "Analista de Dados Sênior (SQL)", base + "/analista-de-dados-senior-sql"},
           {base, "  ", base + "/vaga"},
           {base, "C++ / Qt — Pleno", base + "/c-qt-pleno"},
           {base + "/", "Dev_Ops", base + "/dev_ops"},
           {"http://ACME.inhire.app/vagas/" + id + "?utm=x#top", "Dev",
            "http://ACME.inhire.app/vagas/" + id + "/dev?utm=x#top"},
           {"https://acme.inhire.app/pt-br/vagas/" + id, "Dev", "https://acme.inhire.app/pt-br/vagas/" + id + "/dev"},
           // Returned unchanged:
           {base + "/dev", "Dev", base + "/dev"},  // already carries a title: applying twice is stable
           {"https://acme.inhire.app:8443/vagas/" + id, "Dev", "https://acme.inhire.app:8443/vagas/" + id},
           {"https://acme.example.com/vagas/" + id, "Dev", "https://acme.example.com/vagas/" + id},
           {"https://www.inhire.app/vagas/" + id, "Dev", "https://www.inhire.app/vagas/" + id},
           {"https://a.b.inhire.app/vagas/" + id, "Dev", "https://a.b.inhire.app/vagas/" + id},
           {"https://u@acme.inhire.app/vagas/" + id, "Dev", "https://u@acme.inhire.app/vagas/" + id},
           {"ftp://acme.inhire.app/vagas/" + id, "Dev", "ftp://acme.inhire.app/vagas/" + id},
           {"https://acme.inhire.app/jobs/" + id, "Dev", "https://acme.inhire.app/jobs/" + id},
           {"https://acme.inhire.app/vagas/123", "Dev", "https://acme.inhire.app/vagas/123"},
           {"https://acme.inhire.app/PT/vagas/" + id, "Dev", "https://acme.inhire.app/PT/vagas/" + id},
           {"::not a url", "Dev", "::not a url"},
       }) {
    EXPECT_EQ(InhirePostingURL(c.address, c.title), c.want) << c.address << " / " << c.title;
  }
  std::string once = InhirePostingURL(base, "Analista");
  EXPECT_EQ(InhirePostingURL(once, "Analista"), once);
}

TEST(Inhire, ListingGoldenWithTenantHeader) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", std::string(kPagesPath), testserver::Reply::JSON(200, ReadTestdata("inhire_pages.json")));
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"inhire", " Acme ", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ExpectGolden(*got, "inhire_board.golden.json");
  auto log = srv->Log();
  // One request is enough for the whole listing: List leaves the per-posting requests to Details
  // and Fetch.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].header.Get("X-Tenant"), "acme");
  EXPECT_EQ(log[0].header.Get("Accept"), "application/json");
  EXPECT_TRUE(t.slept->empty());

  // The board's own name wins over the tenant's.
  got = t.client->List(base::Background(), {"inhire", "acme", "Acme S.A."}, {});
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0].Company, "Acme S.A.");
}

TEST(Inhire, BadRequestWithoutTenantIsRetriedOnceAfterAShortPause) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  // The first reply is a 400 without tenantName, the second a 200, so success here proves both the
  // second try and that the company comes from the second answer.
  srv->Script("GET", std::string(kPagesPath),
              {testserver::Reply::JSON(400, R"({"message":"tenant not ready"})"),
               testserver::Reply::JSON(200, R"({"tenantName":"Acme","jobsPage":[{"jobId":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","displayName":"Dev"}]})")});
  auto t = NewTestClient(*srv);
  auto got = t.client->List(base::Background(), {"inhire", "acme", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].Company, "Acme");
  EXPECT_EQ(srv->Count("GET", kPagesPath), 2);
  EXPECT_EQ(*t.slept, std::vector<base::Duration>{2 * base::Second});

  // Twice: a status error of 400 after one pause, shorter when the client's
  // retry wait is shorter.
  srv->Script("GET", std::string(kPagesPath), {testserver::Reply::Text(400, "<html>bad</html>")});
  // One scripted reply serves both tries, and its body is not JSON: a 400 that cannot be decoded
  // is tried again as well. Clearing the log keeps the count at this call's two requests.
  srv->ClearLog();
  t.slept->clear();
  t.client->MaxRetryWait = 500 * base::Millisecond;
  got = t.client->List(base::Background(), {"inhire", "acme", ""}, {});
  ASSERT_FALSE(got);
  const StatusError* se = base::As<StatusError>(got.error());
  ASSERT_NE(se, nullptr) << got.error().Message();
  EXPECT_EQ(se->Code, 400);
  EXPECT_EQ(got.error().Message(), "inhire/acme: ats: " + srv->URL() + "/job-posts/public/pages returned HTTP 400");
  EXPECT_EQ(srv->Count("GET", kPagesPath), 2);
  EXPECT_EQ(*t.slept, std::vector<base::Duration>{500 * base::Millisecond});

  // A 400 that names the tenant is an answer.
  srv->Reply("GET", std::string(kPagesPath), testserver::Reply::JSON(400, R"({"tenantName":"Acme","jobsPage":[]})"));
  srv->ClearLog();
  got = t.client->List(base::Background(), {"inhire", "acme", ""}, {});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(srv->Count("GET", kPagesPath), 1);

  // Other statuses are not retried.
  srv->Reply("GET", std::string(kPagesPath), testserver::Reply::JSON(503, "{}"));
  srv->ClearLog();
  got = t.client->List(base::Background(), {"inhire", "acme", ""}, {});
  ASSERT_FALSE(got);
  EXPECT_EQ(srv->Count("GET", kPagesPath), 1);
}

TEST(Inhire, RetryPauseEndsWithTheContext) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", std::string(kPagesPath), testserver::Reply::JSON(400, "{}"));
  auto t = NewTestClient(*srv);
  t.client->Sleep = nullptr;  // the real, context-aware wait
  // The deadline lies well inside the 2 second pause, so the call must end during the wait, after
  // one request and with the context's own error.
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 100 * base::Millisecond);
  base::Time start = base::Now();
  auto got = t.client->List(ctx, {"inhire", "acme", ""}, {});
  // Comes before the first ASSERT, which returns from the test when it fails.
  cancel();
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), base::DeadlineExceeded)) << got.error().Message();
  EXPECT_LT(base::Since(start), 2 * base::Second);
  EXPECT_EQ(srv->Count("GET", kPagesPath), 1);
}

// Builds a job as a listing leaves it, with details pending. Its ID is made from the same three
// parts as in inhirePosting, because inhireDetails treats an answer that maps to another ID as
// closed.
jobs::Job listed(const std::string& id = std::string(kID)) {
  jobs::Job j;
  j.Source = "inhire";
  j.BoardSlug = "acme";
  j.ExternalID = id;
  j.ID = jobs::MakeID("inhire", "acme", id);
  j.Company = "Acme Tecnologia";
  j.Title = "Analista";
  j.DetailsPending = true;
  return j;
}

TEST(Inhire, DetailsGolden) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", std::string(kPagesPath) + "/" + std::string(kID),
             testserver::Reply::JSON(200, ReadTestdata("inhire_detail.json")));
  auto t = NewTestClient(*srv);
  auto got = t.client->Details(base::Background(), listed());
  ASSERT_TRUE(got) << got.error().Message();
  // The company comes from the listed job and the title from the answer, since inhireDetails
  // passes job.Company on to inhirePosting.
  ExpectGolden({*got}, "inhire_detail.golden.json");
  EXPECT_EQ(srv->Log()[0].header.Get("X-Tenant"), "acme");
}

TEST(Inhire, DetailsClosedAndFailing) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  const std::string path = std::string(kPagesPath) + "/" + std::string(kID);
  auto t = NewTestClient(*srv);
  // Details puts the job's ID in front of the error.
  const std::string want = "inhire:acme:" + std::string(kID) + ": ats: posting is closed";
  // Each body reaches ErrPostingClosed in a different way: the status, the ID comparison after a
  // valid mapping, and inhirePosting refusing a blank title. The third has no jobId, so the
  // requested id fills in and the title alone decides.
  for (std::string_view body : {
           R"({"status":"closed","displayName":"Dev"})",
           R"({"jobId":"7c9e6679-7425-40de-944b-e07fc1f90ae7","displayName":"Dev"})",  // another posting
           R"({"displayName":"  "})",                                               // no title: dropped
       }) {
    srv->Reply("GET", path, testserver::Reply::JSON(200, std::string(body)));
    auto got = t.client->Details(base::Background(), listed());
    ASSERT_FALSE(got) << body;
    EXPECT_TRUE(base::Is(got.error(), ErrPostingClosed)) << body;
    EXPECT_EQ(got.error().Message(), want) << body;
  }
  // A missing page counts as closed as well, though inhireDetails itself has no branch for a 404.
  srv->Reply("GET", path, testserver::Reply::JSON(404, "{}"));
  auto gone = t.client->Details(base::Background(), listed());
  ASSERT_FALSE(gone);
  EXPECT_TRUE(base::Is(gone.error(), ErrPostingClosed));

  // No retry on details: a 400 is a status error at once.
  srv->Reply("GET", path, testserver::Reply::JSON(400, "{}"));
  srv->ClearLog();
  auto bad = t.client->Details(base::Background(), listed());
  ASSERT_FALSE(bad);
  ASSERT_NE(base::As<StatusError>(bad.error()), nullptr);
  EXPECT_EQ(srv->Count("GET", path), 1);
  EXPECT_TRUE(t.slept->empty());

  // Both calls below must fail before a request is sent; the empty log at the end proves it for
  // the two together.
  srv->ClearLog();
  auto wrong_id = t.client->Details(base::Background(), listed("../x"));
  ASSERT_FALSE(wrong_id);
  EXPECT_EQ(wrong_id.error().Message(), R"(inhire:acme:../x: ats: inhire posting id "../x" is not valid)");
  jobs::Job reserved = listed();
  // Only BoardSlug changes; the ID still says "acme", which is why the message below names both.
  reserved.BoardSlug = "api";
  auto wrong_tenant = t.client->Details(base::Background(), reserved);
  ASSERT_FALSE(wrong_tenant);
  EXPECT_EQ(wrong_tenant.error().Message(), "inhire:acme:" + std::string(kID) + R"(: ats: inhire tenant "api" is not valid)");
  EXPECT_TRUE(srv->Log().empty());
}

TEST(Inhire, DetailsEmploymentAndComplement) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  const std::string path = std::string(kPagesPath) + "/" + std::string(kID);
  auto t = NewTestClient(*srv);
  struct Case {
    std::string contract;     // JSON array
    std::string complement;
    std::string employment;
    std::string description;
  };
  // "Remoto?" is left out for its question mark, and " " for being blank. "PJ" counts when it
  // comes first, but "Outros PJ" yields no employment type.
  for (const Case& c : std::vector<Case>{
           {R"(["PJ","CLT"])", "Remoto?", "Contract", "Texto"},
           {R"(["Estágio"])", "", "Internship", "Texto"},
           {R"(["Outros","PJ"])", "Prédio B, 3º andar", "", "Texto\n\nLocal: Prédio B, 3º andar"},
           {R"(["Outros","CLT"])", " ", "Full-time", "Texto"},  // the joined text names CLT
           {"[]", "Sala 2", "", "Texto\n\nLocal: Sala 2"},
       }) {
    // The contract goes into the body as raw JSON and the complement between quotes, so a
    // complement in the table must not need escaping. Neither jobId nor status is sent: the
    // requested id fills in, and an empty status counts as published.
    srv->Reply("GET", path,
               testserver::Reply::JSON(200, R"({"displayName":"Dev","description":"<p>Texto</p>","contractType":)" +
                                                c.contract + R"(,"locationComplement":")" + c.complement + R"("})"));
    auto got = t.client->Details(base::Background(), listed());
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->EmploymentType, c.employment) << c.contract;
    EXPECT_EQ(got->DescriptionText, c.description) << c.complement;
    EXPECT_FALSE(got->DetailsPending);
  }
}

TEST(Inhire, FetchCompletesEveryPosting) {
  auto srv = StartServer();
  ASSERT_TRUE(srv);
  srv->Reply("GET", std::string(kPagesPath), testserver::Reply::JSON(200, ReadTestdata("inhire_pages.json")));
  // One posting completes, the others are closed.
  srv->Reply("GET", std::string(kPagesPath) + "/" + std::string(kID),
             testserver::Reply::JSON(200, ReadTestdata("inhire_detail.json")));
  auto t = NewTestClient(*srv);
  auto got = t.client->Fetch(base::Background(), {"inhire", "acme", ""});
  ASSERT_TRUE(got) << got.error().Message();
  // Closed postings are left out and do not fail the fetch.
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].ExternalID, kID);
  EXPECT_FALSE((*got)[0].DetailsPending);
}

}  // namespace
}  // namespace kestrova::ats
