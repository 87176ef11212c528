#include "profile/highlights.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrova::profile {
namespace {

TEST(WordsOf, TokensStemsAndNumbers) {
  HighlightWords w = wordsOf("Cut build time 40% by caching artifacts");
  EXPECT_EQ(w.stems, (std::set<std::string>{"cut", "build", "time", "cachi", "artif"}));
  EXPECT_EQ(w.signature, "40");

  // Numbers stay whole across "." and "," followed by a digit; a letter
  // after a digit starts a new token; one-letter words and stop words go.
  w = wordsOf("Saved $1,500 and 2.5x in Q3, e a migração");
  EXPECT_EQ(w.numbers, (std::set<std::string>{"1500", "25", "3"}));
  EXPECT_EQ(w.signature, "1500,25,3");
  EXPECT_EQ(w.stems, (std::set<std::string>{"saved", "migra"}));

  // A trailing comma after a number ends it; accents fold as answer keys do.
  w = wordsOf("Ação 10, Éxito");
  EXPECT_EQ(w.signature, "10");
  EXPECT_EQ(w.stems, (std::set<std::string>{"acao", "exito"}));

  // Stems cut at five code points, not bytes.
  EXPECT_EQ(wordsOf("Ñandúes").stems, (std::set<std::string>{"nandu"}));
  EXPECT_EQ(wordsOf("").signature, "");
}

TEST(SameHighlight, RewordedRepeatsOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Cut build time 40% by caching artifacts", "Reduced build time by 40% caching the artifacts", true},
      {"Cut build time 30% by caching artifacts", "Reduced build time by 40% caching the artifacts", false},
      {"Led migration", "Led migration", false},  // fewer than three stems
      {"Built payments platform team", "Hired sales marketing staff", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameHighlight(wordsOf(c.a), wordsOf(c.b)), c.same) << c.a << " / " << c.b;
  }
}

TEST(RoleSpan, ReadsStartsAndEnds) {
  Span s = roleSpan(Experience{.Start = "2019-03", .End = "2019"});
  EXPECT_TRUE(s.readable);
  EXPECT_EQ(s.from, 2019 * 12 + 2);
  EXPECT_EQ(s.to, 2019 * 12 + 11);  // a bare year ends in December

  s = roleSpan(Experience{.Start = "2019", .End = "2020-02"});
  EXPECT_EQ(s.from, 2019 * 12);
  EXPECT_EQ(s.to, 2020 * 12 + 1);

  EXPECT_EQ(roleSpan(Experience{.Start = "2019", .End = "2020", .Current = true}).to, kOpenEnd);
  EXPECT_EQ(roleSpan(Experience{.Start = "2019", .End = "Present"}).to, kOpenEnd);
  EXPECT_FALSE(roleSpan(Experience{.Start = "Present"}).readable);
}

}  // namespace
}  // namespace kestrova::profile
