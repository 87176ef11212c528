/*
 * Checks the search keys from the small text helpers up to whole canonical searches. The helper
 * tests feed single strings and compare exact output, including the doubled spaces that symbol
 * replacement leaves. The tests of CanonicalizeSearch build their input through canon and look at
 * the role and the place separately, against the real place tables.
 */
#include "ats/boards/search_keys.h"

#include <gtest/gtest.h>

#include "ats/text/countries.h"

namespace kestrova::ats {
namespace {

using Words = std::vector<std::string>;

// Only the query is required; fields left out stay empty, so a test names just what it is about.
CanonicalSearch canon(std::string q, std::string location = "", std::string gl = "",
                      std::string hl = "") {
  return CanonicalizeSearch(GoogleJobsSearch{.Q = std::move(q), .Location = std::move(location),
                                             .GL = std::move(gl), .HL = std::move(hl)});
}

TEST(SearchSymbols, TurnsSymbolsIntoWords) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"Senior C# Developer", "senior  csharp  developer"},
      {"c++/python", " cpp /python"},
      {"React.js dev", " react  dev"},
      {".netcore", ".netcore"},       // a letter follows ".net"
      {"ASP.NET Core", " aspnet  core"},
      {"c#+", "c#+"},                 // "+" after the symbol
      {"abc#", "abc#"},               // not at a word start
      {"(node.js)", "( nodejs )"},
      {"ã c# ç", "ã  csharp  ç"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(searchSymbols(c.in), c.want) << c.in;

  std::optional<SymbolMatch> m = symbolAt("vb.net!");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->word, "vbnet");
  // The length counts bytes of the symbol in the text, "vb.net", not of the word "vbnet";
  // searchSymbols advances by it.
  EXPECT_EQ(m->length, 6u);
  EXPECT_FALSE(symbolAt("c#9"));
  // The accented letter takes two bytes, so this fails unless the following character is decoded
  // as a rune.
  EXPECT_FALSE(symbolAt("node.jsé"));
}

TEST(SearchLang, Hints) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"zh-HK", "zh-tw"}, {"zh-tw", "zh-tw"}, {"zh", "zh-cn"}, {"zh-Hans", "zh-cn"},
      {"es-419", "es"},   {"", "en"},         {" pt-BR ", "pt"}, {"de", "de"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(searchLang(in), want) << in;
}

TEST(TitleWords, UpperCasesTheFirstCharacterOfEachWord) {
  EXPECT_EQ(titleWords("remote  data   jobs"), "Remote Data Jobs");
  // Only the first character changes, so "iOS" becomes "IOS", and an accented first letter is
  // raised too.
  EXPECT_EQ(titleWords(" élan vital iOS "), "Élan Vital IOS");
  EXPECT_EQ(titleWords(""), "");
}

TEST(CanonicalizeSearch, RoleWords) {
  CanonicalSearch c = canon("Senior C# Developer");
  EXPECT_EQ(c.Role, "c# engineer");
  EXPECT_EQ(c.Words, (Words{"csharp", "engineer"}));
  EXPECT_FALSE(c.Remote);
  EXPECT_EQ(c.Language, "en");

  // The canonical token stays in Words, the display form goes to Role.
  c = canon("Golang Developer");
  EXPECT_EQ(c.Role, "golang engineer");
  EXPECT_EQ(c.Words, (Words{"engineer", "go"}));

  c = canon("remote data analyst");
  EXPECT_TRUE(c.Remote);
  EXPECT_EQ(c.Role, "data analyst");
  EXPECT_EQ(c.Words, (Words{"analyst", "data"}));

  // A remote word alone leaves no role at all, instead of coming back through the fallback for
  // filler-only queries.
  c = canon("remote");
  EXPECT_TRUE(c.Remote);
  EXPECT_TRUE(c.Words.empty());
  EXPECT_EQ(c.Role, "");

  // A role of filler words keeps its words other than remote and family fillers.
  c = canon("Senior remoto");
  EXPECT_TRUE(c.Remote);
  EXPECT_EQ(c.Words, (Words{"senior"}));

  // Repeats are taken once, in the order of the query.
  c = canon("Machine Learning ML engineer, node.js");
  // "Machine Learning" and "ML" share the token "ml", which is taken once and shown in its long
  // form.
  EXPECT_EQ(c.Role, "machine learning engineer node.js");
  EXPECT_EQ(c.Words, (Words{"engineer", "ml", "nodejs"}));

  c = canon("");
  // Compares every field, so an empty query must leave all but the language at its default.
  EXPECT_EQ(c, (CanonicalSearch{.Language = "en"}));
}

TEST(CanonicalizeSearch, Places) {
  struct Case {
    std::string location, gl;
    std::string city, area, region, country;
    bool remote;
  };
  // Taken from the same lookup that disambiguate uses for the state it finds.
  const std::string us = countryOf("oregon");
  const std::vector<Case> cases = {
      {"Remote", "", "", "", "", "", true},
      {"Europe", "BR", "", "", "europe", "", false},
      {"", "BR", "", "", "", "br", false},
      {"", "xx", "", "", "", "", false},
      {"Portland, OR", "", "portland", "oregon", "", us, false},
      {"Kansas City, Kansas", "", "kansas city", "kansas", "", "us", false},
      {"Brasil", "", "", "", "", "br", false},
      {"São Paulo, Brasil", "", "sao paulo", "", "", "br", false},
      {"Remote - Brazil", "us", "", "", "", "br", true},
  };
  for (const Case& c : cases) {
    // The role holds no remote word, so Remote can only come from the location. GL counts just
    // where the location gives neither country nor region: "BR" fills in for an empty location but
    // not for "Europe".
    CanonicalSearch got = canon("data engineer", c.location, c.gl);
    EXPECT_EQ(got.City, c.city) << c.location;
    EXPECT_EQ(got.Area, c.area) << c.location;
    EXPECT_EQ(got.Region, c.region) << c.location;
    EXPECT_EQ(got.Country, c.country) << c.location;
    EXPECT_EQ(got.Remote, c.remote) << c.location;
  }
}

TEST(PlaceRest, KeepsOnlyUnplacedWords) {
  const placeIndex& index = knownPlaces();
  // "oregon" goes as the named place, "greater" and "area" as fillers; "springfield" is not in the
  // set and stays.
  EXPECT_EQ(placeRest("Greater Springfield Area, Oregon", index.direct("Oregon")), "springfield");
  // "or" is a filler word, so it disappears along with "remote".
  EXPECT_EQ(placeRest("Remote, OR", index.direct("Portland, OR")), "");
  // With no places given, nothing but filler words could be removed.
  EXPECT_EQ(placeRest("Atlantis", {}), "atlantis");
}

}  // namespace
}  // namespace kestrova::ats
