#include "apply/answers/label.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace kestrova::apply {
namespace {

TEST(Normalize, FoldsCaseAccentsApostrophesAndMarkers) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Don’t you have a visa? (optional)", "dont you have a visa"},
      {"Não", "nao"},
      {"***", ""},
      {"", ""},
      {"Driver's license", "drivers license"},
      {"Quem te `indicou`?", "quem te indicou"},
      {"  E-mail  *Required*", "e mail"},
      {"Optional: Cidade (obrigatório)", "cidade"},
      {"optional required", ""},
      {"ÇÃO Ñandú Žižek Šum", "cao nandu zizek sum"},
      {"Ełk ß ő", "ełk ß ő"},  // letters outside the fold table stay letters
      {"Salário: R$ 5.000,00", "salario r 5 000 00"},
      {"cv\tupload\nhere", "cv upload here"},
      {"١٢٣ abc", "١٢٣ abc"},  // other decimal digits are digits
      {"x\xff" "y", "x y"},      // an invalid byte separates words
  };
  for (const Case& c : cases) EXPECT_EQ(normalize(c.in), c.want) << c.in;
}

TEST(CleanLabel, DropsRequiredMarksAndCollapsesSpace) {
  EXPECT_EQ(cleanLabel("Email ✱"), "Email");
  EXPECT_EQ(cleanLabel("First  name *"), "First name");
  EXPECT_EQ(cleanLabel("*Phone*\n number"), "Phone number");
  EXPECT_EQ(cleanLabel("✱*"), "");
}

TEST(HasPhrase, ThreeKinds) {
  struct Case {
    std::string text, phrase;
    bool want;
  } cases[] = {
      {"are you over 18", "over 18", true},
      {"are you over 180", "over 18", false},
      {"over 18", "over 18", true},
      {"hover 18", "over 18", false},
      {"dob", "=dob", true},
      {"your dob", "=dob", false},
      {"a x b", "a+b", true},
      {"b then a", "a+b", true},
      {"a only", "a+b", false},
      {"start date", "start+=start date", true},
      {"start date", "=start date+start", false},  // "=" first: the whole text
      {"when can you start", "when+can+start", true},
      {"", "", true},
      {"abc", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hasPhrase(c.text, c.phrase), c.want) << c.text << " / " << c.phrase;
  }
}

TEST(Similarity, DiceRaisedForContainment) {
  EXPECT_DOUBLE_EQ(similarity("company website", "website"), 0.8);
  EXPECT_DOUBLE_EQ(similarity("red apple", "green pear"), 0);
  EXPECT_DOUBLE_EQ(similarity("same", "same"), 1);
  EXPECT_DOUBLE_EQ(similarity("", "x"), 0);
  EXPECT_DOUBLE_EQ(similarity("a b c", "a b d"), 2.0 * 2 / 6);
  EXPECT_DOUBLE_EQ(similarity("a b a", "a b"), 1.0);  // sets, not lists; and "a b" is inside
}

TEST(PolarityOf, OrderOfTests) {
  struct Case {
    std::string in;
    int64_t want;
  } cases[] = {
      {"i dont wish to answer", polarityDecline},
      {"i am not a veteran", polarityNo},
      {"i am a veteran", polarityYes},
      {"sim", polarityYes},
      {"nao declarado", polarityDecline},
      {"undisclosed reasons", polarityDecline},
      {"nenhum", polarityNo},
      {"maybe", polarityNeutral},
      {"", polarityNeutral},
      {"yes i am not sure", polarityYes},  // a leading yes beats the negation
      {"no i prefer not to say", polarityDecline},
      {"i identify as a woman", polarityYes},
      {"i amnot", polarityNeutral},
      {"never", polarityNo},
  };
  for (const Case& c : cases) EXPECT_EQ(polarityOf(c.in), c.want) << c.in;
}

TEST(Letters, CountsUnicodeLetters) {
  EXPECT_EQ(letters("NO"), 2);
  EXPECT_EQ(letters("São 12!"), 3);
}

TEST(TitleWords, LinkingWordsStayLower) {
  EXPECT_EQ(titleWords("estados unidos da américa"), "Estados Unidos da América");
  EXPECT_EQ(titleWords("  isle  of man "), "Isle of Man");
  EXPECT_EQ(titleWords("émirats arabes"), "Émirats Arabes");
}

TEST(Truncate, CutsAtLateBlankElseMidWord) {
  // 60 runes; the cut of 50 ends inside "cccc...", its last blank at byte 40 > 37.
  std::string late = std::string(40, 'a') + " " + std::string(19, 'c');
  EXPECT_EQ(truncate(late, 50), std::string(40, 'a'));
  // A blank at byte 10 is too early: the cut stays mid-word.
  std::string early = std::string(10, 'a') + " " + std::string(89, 'b');
  EXPECT_EQ(truncate(early, 50), std::string(10, 'a') + " " + std::string(39, 'b'));
  // Trailing white space never remains.
  EXPECT_EQ(truncate(std::string(30, 'x') + "   \t" + std::string(30, 'y'), 33), std::string(30, 'x'));
  EXPECT_EQ(truncate("short", 50), "short");
  EXPECT_EQ(truncate("short ", 0), "short ");
  // Runes, not bytes: an accented text is cut on a rune boundary.
  const std::string accented = "ááááá ééééé";
  EXPECT_EQ(truncate(accented, 7), "ááááá");  // the blank at byte 10 of 13
  EXPECT_EQ(truncate(accented, 8), "ááááá éé");  // the blank at byte 10 of 15
  EXPECT_TRUE(base::ValidUTF8(truncate("ããããããããããããã", 5)));
}

}  // namespace
}  // namespace kestrova::apply
