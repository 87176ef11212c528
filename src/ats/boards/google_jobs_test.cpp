/*
 * Checks the search record of the Google Jobs reader: read from a query-string slug, brought to
 * its normal form, written back as a slug, as request parameters or as JSON, and hashed into page
 * keys. Errors are compared as whole texts, with an "ats: " prefix when the slug parser reports
 * them and without it when Normalized does. Round trips tie Slug and ParseGoogleJobsSearch
 * together: the slug of a normal search must parse back to an equal record. The tests share no
 * state.
 */
#include "ats/boards/google_jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

// n counts copies of the unit, not bytes: Repeat("é", 200) gives 200 characters but 400 bytes in
// UTF-8, which is the difference the length test needs.
std::string Repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

struct SlugCase {
  std::string name;
  std::string slug;
  // Expected slug of the parsed search; empty when the parse must fail.
  std::string normal;
  // Expected error text when the parse fails.
  std::string error;
};

// Slug writes its keys in alphabetical order, whatever order they came in, and a parsed search has
// its page count filled in. So "q=x" comes back as "pages=2&q=x", while an lrad of 0 counts as
// unset and disappears.
TEST(GoogleJobsSearch, ParsesAndNormalisesSlugs) {
  const std::vector<SlugCase> cases = {
      {"plain", "q=data+engineer", "pages=2&q=data+engineer", ""},
      {"spaces collapse", "q=%20%20data%09%09engineer%20", "pages=2&q=data+engineer", ""},
      {"trimmed slug", "  q=x  ", "pages=2&q=x", ""},
      {"full", "q=data+engineer&location=Berlin,%20Germany&gl=DE&hl=en&lrad=50&pages=3",
       "gl=de&hl=en&location=Berlin%2C+Germany&lrad=50&pages=3&q=data+engineer", ""},
      {"hl with region", "q=x&hl=pt-BR", "hl=pt-br&pages=2&q=x", ""},
      {"hl three letters", "q=x&hl=fil", "hl=fil&pages=2&q=x", ""},
      {"last value wins", "q=a&q=b", "pages=2&q=b", ""},
      {"empty lrad skipped", "q=x&lrad=", "pages=2&q=x", ""},
      {"empty pages skipped", "q=x&pages=", "pages=2&q=x", ""},
      {"lrad 500", "q=x&lrad=500", "lrad=500&pages=2&q=x", ""},
      {"lrad 0 left out", "q=x&lrad=0", "pages=2&q=x", ""},
      {"pages 10", "q=x&pages=10", "pages=10&q=x", ""},
      {"signed number", "q=x&pages=+3", "pages=3&q=x", ""},
      {"tab is white space", "q=a%09b", "pages=2&q=a+b", ""},
      {"next-line is white space", "q=a%C2%85b", "pages=2&q=a+b", ""},
      {"q required", "pages=3", "", "ats: google_jobs search: q (the search query) is required"},
      {"blank q", "q=+++", "", "ats: google_jobs search: q (the search query) is required"},
      {"empty slug", "", "", "ats: google_jobs search: q (the search query) is required"},
      {"control in q", "q=a%01b", "", "ats: google_jobs search: q has control characters"},
      {"C1 control in q", "q=a%C2%80b", "", "ats: google_jobs search: q has control characters"},
      {"invalid UTF-8 in q", "q=a%FFb", "", "ats: google_jobs search: q has control characters"},
      {"control in location", "q=x&location=a%7Fb", "",
       "ats: google_jobs search: location has control characters"},
      {"gl three letters", "q=x&gl=deu", "",
       "ats: google_jobs search: gl must be a two-letter country code, like de or us"},
      {"gl with digit", "q=x&gl=d1", "",
       "ats: google_jobs search: gl must be a two-letter country code, like de or us"},
      {"hl word", "q=x&hl=portuguese", "",
       "ats: google_jobs search: hl must be a language code, like en or pt-br"},
      {"lrad 501", "q=x&lrad=501", "", "ats: google_jobs search: lrad must be 0 (unset) to 500 km"},
      {"lrad negative", "q=x&lrad=-1", "",
       "ats: google_jobs search: lrad must be 0 (unset) to 500 km"},
      {"lrad word", "q=x&lrad=abc", "", "ats: google_jobs search: lrad must be a whole number"},
      {"lrad fraction", "q=x&lrad=1.5", "", "ats: google_jobs search: lrad must be a whole number"},
      {"lrad too big for a number", "q=x&lrad=99999999999999999999", "",
       "ats: google_jobs search: lrad must be a whole number"},
      {"pages word", "q=x&pages=two", "", "ats: google_jobs search: pages must be a whole number"},
      {"pages 0", "q=x&pages=0", "", "ats: google_jobs search: pages must be 1-10"},
      {"pages 11", "q=x&pages=11", "", "ats: google_jobs search: pages must be 1-10"},
      {"unknown key", "q=a&foo=1", "", "ats: google_jobs search: unknown parameter \"foo\""},
      {"key case matters", "Q=a", "", "ats: google_jobs search: unknown parameter \"Q\""},
      {"semicolon", "q=a;b", "",
       "ats: google_jobs search \"q=a;b\" is not a query string: invalid semicolon separator in "
       "query"},
      {"bad escape", " q=%zz", "",
       "ats: google_jobs search \" q=%zz\" is not a query string: invalid URL escape \"%zz\""},
  };
  for (const SlugCase& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<GoogleJobsSearch> got = ParseGoogleJobsSearch(c.slug);
    // An empty normal marks a failing case. It can't clash with a good one, because a parsed
    // search has a q and so a slug that is not empty.
    if (c.normal.empty()) {
      // The streamed text is evaluated only when the assertion fails, that is, when got holds a
      // search whose slug can be read. An ASSERT also ends the whole test, so later cases don't
      // run.
      ASSERT_FALSE(got) << got->Slug();
      EXPECT_EQ(got.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->Slug(), c.normal);
    // Parsing the normal form gives the same search back.
    base::Result<GoogleJobsSearch> again = ParseGoogleJobsSearch(got->Slug());
    ASSERT_TRUE(again) << again.error().Message();
    EXPECT_EQ(*again, *got);
  }
}

// The limits apply to the normal form, after trimming and collapsing. The last case has 206
// characters as written, 100 times "a " plus six spaces, but 199 once collapsed: 100 letters with
// 99 single spaces between them, just under the limit of 200.
TEST(GoogleJobsSearch, LengthsCountCharactersNotBytes) {
  struct Case {
    std::string name;
    std::string q;
    std::string location;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"200 letters", Repeat("a", 200), "", ""},
      {"201 letters", Repeat("a", 201), "", "google_jobs search: q must be at most 200 characters"},
      {"200 accented letters", Repeat("é", 200), "", ""},
      {"201 accented letters", Repeat("é", 201), "",
       "google_jobs search: q must be at most 200 characters"},
      {"100 letter place", "x", Repeat("ã", 100), ""},
      {"101 letter place", "x", Repeat("ã", 101),
       "google_jobs search: location must be at most 100 characters"},
      {"runs collapse before counting", Repeat("a ", 100) + "      ", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleJobsSearch s{.Q = c.q, .Location = c.location};
    auto [normal, st] = s.Normalized();
    if (c.error.empty()) {
      EXPECT_TRUE(st) << st.error().Message();
    } else {
      // Has to stop the test on success, because the next line reads an error that only a failed
      // status holds.
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Message(), c.error);
    }
  }
}

TEST(GoogleJobsSearch, NormalizedKeepsTheNormalFormEvenWithAnError) {
  GoogleJobsSearch s{.Q = "  a   b ", .GL = " DEU ", .HL = " PT-BR "};
  auto [normal, st] = s.Normalized();
  ASSERT_FALSE(st);
  // Trimming and lower-casing come before the check: " DEU " becomes "deu", which still has three
  // letters and fails.
  EXPECT_EQ(st.error().Message(),
            "google_jobs search: gl must be a two-letter country code, like de or us");
  EXPECT_EQ(normal.Q, "a b");
  EXPECT_EQ(normal.GL, "deu");
  EXPECT_EQ(normal.HL, "pt-br");
  // Pages was not set; the default of 2 is filled in even though the country code was refused.
  EXPECT_EQ(normal.Pages, 2);
  // The first broken rule is the one reported.
  GoogleJobsSearch two{.Q = "", .LRad = 900};
  // Two rules are broken here, as 900 is over the 500 km limit too, but the missing q is checked
  // first.
  EXPECT_EQ(two.Normalized().second.error().Message(),
            "google_jobs search: q (the search query) is required");
}

TEST(GoogleJobsSearch, ParamsAndSlug) {
  GoogleJobsSearch empty;
  EXPECT_EQ(empty.Params().Encode(), "q=");  // q is always there
  // No pages here: the default of 2 comes from normalising, not from Slug.
  EXPECT_EQ(empty.Slug(), "q=");

  GoogleJobsSearch s{.Q = "c++ & go", .Location = "São Paulo", .GL = "br", .HL = "pt-br",
                     .LRad = 30, .Pages = 4};
  base::url::Values p = s.Params();
  // Pages is 4, yet Params leaves it out. Slug adds it, so that parsing the slug gives the count
  // back.
  EXPECT_FALSE(p.Has("pages"));
  EXPECT_EQ(p.Get("lrad"), "30");
  // A literal plus must become %2B, since a bare + reads back as a space, and & must become %26 or
  // it would end the value. The ã is two bytes in UTF-8, hence %C3%A3.
  EXPECT_EQ(s.Slug(), "gl=br&hl=pt-br&location=S%C3%A3o+Paulo&lrad=30&pages=4&q=c%2B%2B+%26+go");
  auto back = ParseGoogleJobsSearch(s.Slug());
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(*back, s);
}

TEST(GoogleJobsSearch, WireForm) {
  GoogleJobsSearch minimal{.Q = "nurse"};
  EXPECT_EQ(*base::json::Marshal(minimal), R"({"q":"nurse"})");
  GoogleJobsSearch full{.Q = "a<b", .Location = "Lisboa", .GL = "pt", .HL = "pt",
                        .LRad = 25, .Pages = 3};
  EXPECT_EQ(*base::json::Marshal(full),
            R"({"q":"a\u003cb","location":"Lisboa","gl":"pt","hl":"pt","lrad":25,"pages":3})");
  GoogleJobsSearch read;
  // A member the record doesn't know, here "other", is passed over and does not fail the read.
  ASSERT_TRUE(base::json::Unmarshal(
      R"({"q":"x","location":"y","gl":"de","hl":"en","lrad":5,"pages":1,"other":true})", read));
  EXPECT_EQ(read, (GoogleJobsSearch{.Q = "x", .Location = "y", .GL = "de", .HL = "en",
                                    .LRad = 5, .Pages = 1}));
}

TEST(GoogleJobsSearch, PageKeys) {
  GoogleJobsSearch s{.Q = "Data Engineer", .Location = "Berlin", .GL = "de", .HL = "en",
                     .LRad = 50, .Pages = 3};
  const std::string k1 = s.PageKey(1);
  ASSERT_EQ(k1.size(), 64u);
  for (char c : k1) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << k1;
  // Known values: SHA-256 of the fields joined by zero bytes, Q and Location
  // lower-cased.
  EXPECT_EQ(k1, "46628b58ae62532de540b8953b8576d8b3e4ec1734ea67c380d6f8440b232688");
  GoogleJobsSearch fixed{.Q = "q"};
  EXPECT_EQ(fixed.PageKey(1), "84465a392c1264a91711fd3c400c8ed7533333ec132b1a279b227986d32783c2");

  EXPECT_NE(s.PageKey(2), k1);
  GoogleJobsSearch more_pages = s;
  more_pages.Pages = 9;
  // The key covers what is asked and which page, not how many pages the search wants, so going
  // from 3 to 9 pages keeps it.
  EXPECT_EQ(more_pages.PageKey(1), k1);
  GoogleJobsSearch other_case = s;
  other_case.Q = "DATA engineer";
  other_case.Location = "BERLIN";
  EXPECT_EQ(other_case.PageKey(1), k1);
  GoogleJobsSearch other_radius = s;
  other_radius.LRad = 51;
  EXPECT_NE(other_radius.PageKey(1), k1);
  GoogleJobsSearch other_country = s;
  other_country.GL = "at";
  EXPECT_NE(other_country.PageKey(1), k1);
  // Field boundaries matter: moving text between Q and Location changes it.
  GoogleJobsSearch a{.Q = "ab", .Location = "c"};
  GoogleJobsSearch b{.Q = "a", .Location = "bc"};
  // Joined without a separator, both would hash the same text, "abc".
  EXPECT_NE(a.PageKey(1), b.PageKey(1));
}

}  // namespace
}  // namespace kestrova::ats
