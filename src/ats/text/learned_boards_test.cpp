/*
 * Tests board learning from slug parsing up to report clean-up: the Workday slug parser, the
 * ordered checks of ValidLearnedBoard, the order in which LearnBoard tries its candidates, and
 * BoardReport::Normalize. The validation cases are a table compared by message text, where an
 * empty message means the board passed. LearnBoard runs against a map-backed link reader, so no
 * real link is resolved.
 */
#include "ats/text/learned_boards.h"

#include <gtest/gtest.h>

#include <map>

#include "ats/text/board_records.h"
#include "ats/text/workday_slug.h"

namespace kestrova::ats {
namespace {

// Maps success to "", which lets one table column hold both passing and failing expectations.
std::string messageOf(const base::Status& s) { return s ? "" : s.error().Message(); }

TEST(ParseWorkdaySlug, SplitsTenantDataCenterAndSite) {
  // Outer white space is trimmed, and tenant and data center are lower-cased, while the site keeps
  // its case.
  base::Result<WorkdaySlug> got = ParseWorkdaySlug("  Acme.WD5/External_Careers ");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, (WorkdaySlug{"acme", "wd5", "External_Careers"}));

  // In turn: no data center, no site, four digits after "wd", a tenant starting with "-", an empty
  // site, a site starting with ".", a prefix other than "wd", and a second "/".
  for (std::string_view bad : {"acme/External", "acme.wd5", "acme.wd1234/x", "-acme.wd5/x",
                               "acme.wd5/", "acme.wd5/.x", "acme.dc5/x", "acme.wd5/a/b"}) {
    base::Result<WorkdaySlug> r = ParseWorkdaySlug(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Message(),
              "ats: workday slug \"" + std::string(bad) + "\" is not {tenant}.{wdN}/{site}");
  }
}

TEST(ValidLearnedBoard, ChecksInOrder) {
  struct Case {
    std::string source, slug, company, want;
  };
  // Each is one past its limit: 200 bytes for a slug, 120 characters for a company.
  const std::string long_slug(201, 'a');
  const std::string long_company(121, 'x');
  std::string company_120_chars;
  // "ã" takes two bytes in UTF-8, so this text tells a character limit from a byte limit.
  for (int i = 0; i < 120; ++i) company_120_chars += "ã";
  const std::vector<Case> cases = {
      {"greenhouse", "acme", "Acme Inc", ""},
      {"lever", "Acme Labs_2.0-x", "", ""},
      {"himalayas", "acme", "Acme", "ats: \"himalayas\" boards are not one company's"},
      {"Greenhouse", "acme", "Acme", "ats: \"Greenhouse\" boards are not one company's"},
      {"greenhouse", "", "Acme", "ats: invalid board slug"},
      {"greenhouse", long_slug, "Acme", "ats: invalid board slug"},
      {"greenhouse", std::string(200, 'a'), "Acme", ""},
      {"greenhouse", " acme", "Acme", "ats: invalid board slug"},
      {"greenhouse", "acme\t", "Acme", "ats: invalid board slug"},
      {"greenhouse", "ac\x7fme", "Acme", "ats: invalid board slug"},
      {"greenhouse", "ac\xc2\x85me", "Acme", "ats: invalid board slug"},  // U+0085
      {"greenhouse", "ac\xef\xbf\xbdme", "Acme", "ats: invalid board slug"},
      {"greenhouse", "acme/jobs", "Acme", "ats: invalid board slug"},
      {"greenhouse", "acme", long_company, "ats: invalid company name"},
      {"greenhouse", "acme", company_120_chars, ""},  // 240 bytes, 120 characters
      {"greenhouse", "acme", "Ac\nme", "ats: invalid company name"},
      {"greenhouse", "acme", "Ac\xffme", "ats: invalid company name"},
      // The slug's characters are checked before the company, its grammar after.
      {"greenhouse", "a\nb", "Ac\nme", "ats: invalid board slug"},
      {"greenhouse", "a/b", "Ac\nme", "ats: invalid company name"},
      {"solides", "acme-rh", "", ""},
      {"solides", "Acme", "Acme", "ats: invalid solides career page"},
      {"workday", "acme.wd5/External", "", ""},
      {"workday", "acme", "Acme", "ats: workday slug \"acme\" is not {tenant}.{wdN}/{site}"},
      {"gupy", "acme", "Acme", ""},
      {"gupy", "acme_x", "Acme", "ats: invalid gupy career page"},
      {"gupy", "acme", "", "ats: a gupy board needs its career page's name"},
      {"gupy", "acme", "   ", "ats: a gupy board needs its career page's name"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageOf(ValidLearnedBoard(c.source, c.slug, c.company)), c.want)
        << c.source << " / " << c.slug << " / " << c.company;
  }
  // The status must carry the shared error value itself, so that callers can test for it with
  // base::Is and not by its text.
  EXPECT_TRUE(base::Is(ValidLearnedBoard("gupy", "acme", ""), ErrGupyBoardUnnamed));
  EXPECT_EQ(learnableSources().size(), 13u);
}

// A link reader standing in for the board side's link resolver.
BoardLinkReader linksOf(std::map<std::string, jobs::Board> known) {
  // The lambda owns the map by move, so the reader stays valid after linksOf returns.
  return [known = std::move(known)](std::string_view link) -> std::optional<jobs::Board> {
    // The map is keyed by std::string with the default ordering, which cannot look up a
    // string_view directly.
    auto it = known.find(std::string(link));
    if (it == known.end()) return std::nullopt;
    return it->second;
  };
}

TEST(LearnBoard, OwnBoardThenApplyLinkThenLink) {
  jobs::Job gh{.Source = "greenhouse", .Company = "  Acme  Inc ", .BoardSlug = "acme"};
  // The own board validates first, so the empty reader is not reached. The company's inner and
  // outer white space is collapsed.
  EXPECT_EQ(LearnBoard(gh, nullptr), (jobs::Board{"greenhouse", "acme", "Acme Inc"}));

  BoardLinkReader links = linksOf({
      {"https://jobs.lever.co/acme/1", {"lever", "acme", "Lever's name"}},
      {"https://gupy.example/acme", {"gupy", "acme", "Acme"}},
      {"https://boards.greenhouse.io/bad%2Fslug", {"greenhouse", "bad/slug", ""}},
      {"https://boards.greenhouse.io/acme2", {"greenhouse", "acme2", ""}},
  });
  // "google_jobs" is not learnable, so its slug "q=data" is passed over and the apply link
  // decides.
  jobs::Job search{.Source = "google_jobs", .Company = "Acme", .BoardSlug = "q=data",
                   .URL = "https://www.google.com/x", .ApplyURL = "https://jobs.lever.co/acme/1"};
  // The company is always the posting's own.
  EXPECT_EQ(LearnBoard(search, links), (jobs::Board{"lever", "acme", "Acme"}));

  // The reader does resolve this link, but to a Gupy board, which is refused. The posting's URL is
  // not in the map either, so nothing is left.
  search.ApplyURL = "https://gupy.example/acme";
  EXPECT_EQ(LearnBoard(search, links), std::nullopt);

  // An apply link whose board does not validate gives way to the link.
  search.ApplyURL = "https://boards.greenhouse.io/bad%2Fslug";
  // The apply link now resolves to the slug "bad/slug", whose "/" the general grammar refuses.
  search.URL = "https://boards.greenhouse.io/acme2";
  EXPECT_EQ(LearnBoard(search, links), (jobs::Board{"greenhouse", "acme2", "Acme"}));
  EXPECT_EQ(LearnBoard(search, nullptr), std::nullopt);

  // A learnable posting whose own board fails validation still tries its links.
  jobs::Job gupy{.Source = "gupy", .Company = "", .BoardSlug = "acme",
                 .URL = "https://boards.greenhouse.io/acme2"};
  // The missing company fails the Gupy board, yet a Greenhouse board may go unnamed, so the result
  // has an empty company.
  EXPECT_EQ(LearnBoard(gupy, links), (jobs::Board{"greenhouse", "acme2", ""}));
  gupy.URL.clear();
  EXPECT_EQ(LearnBoard(gupy, links), std::nullopt);
}

TEST(BoardReportNormalize, CleansValidatesAndFilters) {
  // The source must be trimmed and lower-cased before validation, which would refuse " Lever ".
  // Among the families, the repeat and "space" are dropped. Among the countries, the repeated
  // "br", "Brazil" and "xx" go, and "gb" would be the ninth kept, so the expected list ends at
  // eight with "us".
  BoardReport r{.Source = " Lever ", .Slug = " acme ", .Company = " Acme \t Labs ",
                .Families = {"Engineering", "engineering", "space", " data "},
                .Countries = {"BR", "br", "Brazil", "xx", "pt", "de", "es", "fr", "it", "nl",
                              "us", "gb"}};
  ASSERT_TRUE(r.Normalize());
  EXPECT_EQ(r.Board(), (jobs::Board{"lever", "acme", "Acme Labs"}));
  EXPECT_EQ(r.Families, (std::vector<std::string>{"engineering", "data"}));
  EXPECT_EQ(r.Countries,
            (std::vector<std::string>{"br", "pt", "de", "es", "fr", "it", "nl", "us"}));

  // Normalize stops at the refused source, before the families are filtered.
  BoardReport bad{.Source = "himalayas", .Slug = "x", .Families = {"Engineering"}};
  base::Status st = bad.Normalize();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "ats: \"himalayas\" boards are not one company's");
  // Cleaned, not filtered.
  EXPECT_EQ(bad.Families, (std::vector<std::string>{"Engineering"}));
}

}  // namespace
}  // namespace kestrova::ats
