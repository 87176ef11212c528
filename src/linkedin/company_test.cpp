#include "linkedin/company.h"

#include <gtest/gtest.h>

#include "linkedin/reader_errors.h"

namespace kestrova::linkedin {
namespace {

TEST(CompanyKey, Names) {
  struct Case {
    std::string name, want;
  };
  const Case cases[] = {
      {"X, Inc.", "x"},
      {"x", "x"},
      {"ACME Corp", "acme"},
      {"Banco Exemplo S.A.", "banco exemplo"},
      {"Itaú Unibanco Holding S.A.", "itau unibanco holding"},
      {"Inc", "inc"},
      {"Foo Co Ltd", "foo"},
      {"São João Ltda", "sao joao"},
      {"Škoda Auto", "škoda auto"},
      {"Société Générale", "societe generale"},
      {"  ...  ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(companyKey(c.name), c.want) << c.name;
}

TEST(NamedLike, SameCompanyOnly) {
  std::vector<CompanyHit> hits = {{"Acme, Inc.", "acme", ""},
                                  {"Acme Labs", "acme-labs", ""},
                                  {"ACME", "acme-br", ""}};
  auto got = NamedLike(hits, "acme corp");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Slug, "acme");
  EXPECT_EQ(got[1].Slug, "acme-br");
  EXPECT_TRUE(NamedLike(hits, "").empty());
  EXPECT_TRUE(NamedLike(hits, " -- ").empty());
}

TEST(CompanyHits, SlugsAndDetail) {
  std::vector<rawCompanyHit> raw = {
      {"acme", "Acme", {"Acme", "Acme company page", "Software · Lisbon", "10K followers", "third"}},
      {"setup", "Setup", {}},
      {"two%20words", "Two", {}},
      {"caf%C3%A9-do-ponto", "Café", {}},
      {"%zz", "Bad", {}},
  };
  auto got = companyHits(raw);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Detail, "Software · Lisbon · 10K followers");
  EXPECT_EQ(got[1].Slug, "café-do-ponto");
}

TEST(ParseCompany, IDs) {
  Company c;
  // A numeric address is the id unless a filter link names another.
  ASSERT_TRUE(parseCompany({"https://www.linkedin.com/company/1035/", " Acme ", {}, {}}, c).has_value());
  EXPECT_EQ(c.ID, "1035");
  EXPECT_EQ(c.Name, "Acme");
  EXPECT_EQ(c.URL, "https://www.linkedin.com/company/1035/");

  ASSERT_TRUE(parseCompany({"https://www.linkedin.com/company/1035/life/", "Acme",
                            {"https://www.linkedin.com/search/results/people/?currentCompany=%5B%22777%22%5D"},
                            {}},
                           c)
                  .has_value());
  EXPECT_EQ(c.ID, "777");

  ASSERT_TRUE(parseCompany({"https://www.linkedin.com/company/acme/", "Acme",
                            {"https://www.linkedin.com/jobs/search?f_C=4242&geoId=1"}, {}},
                           c)
                  .has_value());
  EXPECT_EQ(c.ID, "4242");
  EXPECT_EQ(c.URL, "https://www.linkedin.com/company/acme/");

  // Two URN numbers each seen twice: the one whose second sighting came
  // first wins.
  ASSERT_TRUE(parseCompany({"https://www.linkedin.com/company/acme/", "Acme", {},
                            {"urn:li:fsd_company:11", "urn:li:company:22", "urn:li:company:22",
                             "urn:li:fs_normalized_company:11", "urn:li:company:33"}},
                           c)
                  .has_value());
  EXPECT_EQ(c.ID, "22");
}

TEST(ParseCompany, Refusals) {
  Company c;
  auto off = parseCompany({"https://www.linkedin.com/feed/", "Feed", {}, {}}, c);
  ASSERT_FALSE(off.has_value());
  EXPECT_TRUE(base::Is(off.error(), ErrDifferentPage));
  EXPECT_EQ(off.error().Message(),
            "the LinkedIn window shows a different page: open the company's own LinkedIn page "
            "(linkedin.com/company/…) first");

  auto noID = parseCompany({"https://www.linkedin.com/company/acme/about/", "Acme", {}, {}}, c);
  ASSERT_FALSE(noID.has_value());
  EXPECT_TRUE(base::Is(noID.error(), ErrCompanyIDNotFound));
  EXPECT_EQ(c.Name, "Acme");
  EXPECT_EQ(c.URL, "https://www.linkedin.com/company/acme/");
}

}  // namespace
}  // namespace kestrova::linkedin
