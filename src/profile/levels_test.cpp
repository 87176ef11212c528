/*
 * Runs the level and language lookups over tables of sample texts, each paired with the result it
 * must give. The samples cover several languages, accents, punctuation, words that only contain a
 * phrase, and text that names nothing. HighestEducation gets a fixed clock so that its date cases
 * do not depend on the day of the run. FindLanguage is checked for which entry it returns and for
 * pointing into the profile itself.
 */
#include "profile/levels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrova::profile {
namespace {


// Several cases rest on how Ranks uses up text. "MS MS" needs both hits although they share a
// blank, and "M.S., B.S." must give 40 and then still find 30 in what is left. "Técnico em
// Informática" has no rank because the table lists "tecnico superior", not "tecnico" alone.
TEST(EducationRanks, NamesLevelsInSeveralLanguages) {
  struct Case {
    std::string in;
    RankSet want;
  } cases[] = {
      {"Bacharelado em Sistemas de Informação (incompleto)", {}},
      {"MBA in progress", {}},
      {"Ensino Superior Completo", {30}},
      {"MBA", {40}},
      {"Master's and Bachelor's", {40, 30}},
      {"Ph.D. in Physics", {50}},
      {"Doctor of Philosophy", {50}},  // "doctor of" is taken, "doctor" cannot match again
      {"Técnico em Informática", {}},
      {"Técnico Superior em Redes", {20}},
      {"Pós-Graduação Lato Sensu em Gestão", {35}},
      {"B.Sc. Computer Science", {30}},
      {"M.S., B.S.", {40, 30}},
      {"MS MS", {40}},
      {"Mestrado e Bacharelado em Engenharia", {40, 30}},
      {"Licenciatura en Matemáticas", {30}},
      {"Ensino Médio", {10}},
      {"A-Levels", {10}},
      {"Associate's degree in Nursing", {20}},
      {"Mastering Kubernetes", {}},  // whole words only
      {"Emba", {}},
      {"", {}},
  };
  // The text is streamed so that a failure shows which case broke.
  for (const Case& c : cases) EXPECT_EQ(EducationRanks(c.in), c.want) << c.in;
  EXPECT_EQ(EducationRank("Master's and Bachelor's"), 40);
  // 0 is the answer for a text without a rank.
  EXPECT_EQ(EducationRank("Técnico em Informática"), 0);
}

// "Limited working" and "Professional working" share a word but must give 2 and 3. "Upper
// Intermediate (B2)" hits rank 2 more than once, and the set keeps it once.
TEST(LanguageRanks, NamesLevelsInSeveralLanguages) {
  struct Case {
    std::string in;
    RankSet want;
  } cases[] = {
      {"Upper Intermediate (B2)", {2}},
      {"Native or bilingual proficiency", {5}},
      {"fluent (C2)", {4}},
      {"Full professional proficiency", {4}},
      {"Limited working proficiency", {2}},
      {"Professional working proficiency", {3}},
      {"Inglês avançado", {3}},
      {"Espanhol básico / intermediário", {2, 1}},
      {"Língua materna", {5}},
      {"Libras", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageRanks(c.in), c.want) << c.in;
  // The text names ranks 1 and 2, and the single-rank form reports the greater.
  EXPECT_EQ(LanguageRank("Espanhol básico / intermediário"), 2);
}

TEST(LanguageLevelName, CoversRanksOneToFive) {
  // 0 and 6 sit just outside the valid range on either side.
  EXPECT_EQ(LanguageLevelName(0), "");
  EXPECT_EQ(LanguageLevelName(1), "Basic");
  EXPECT_EQ(LanguageLevelName(3), "Advanced");
  EXPECT_EQ(LanguageLevelName(5), "Native");
  EXPECT_EQ(LanguageLevelName(6), "");
  EXPECT_EQ(LanguageLevelName(-1), "");
}

// The two orders of Portuguese and English show that position in the text decides. The case with
// U+0302 writes "ê" as a letter plus a combining mark, which must fold like the single character.
TEST(LanguageOf, TheFirstLanguageNamedWins) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Inglês avançado", "english"},
      {"Portuguese and English", "portuguese"},
      {"English and Portuguese", "english"},
      {"Español (nativo)", "spanish"},
      {"Alemão", "german"},
      {"Mandarim", "chinese"},
      {"Français", "french"},
      {"Ingle\u0302s", "english"},
      {"Libras", ""},
      {"Englishman", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageOf(c.in), c.want) << c.in;
}

TEST(LanguageWords, ListsTheWholeTable) {
  std::vector<std::string> words = LanguageWords();
  ASSERT_EQ(words.size(), 30u);
  EXPECT_EQ(words.front(), "english");
  // The English row has four words, at 0 to 3, so index 4 is the first Spanish one.
  EXPECT_EQ(words[4], "spanish");
  EXPECT_EQ(words.back(), "japones");
  // Feeding each word back shows that it is stored in folded form; one with an accent or capital
  // would not be found.
  for (const std::string& w : words) EXPECT_FALSE(LanguageOf(w).empty()) << w;
}

TEST(LanguageName, CapitalisesTheFirstLetter) {
  EXPECT_EQ(LanguageName("english"), "English");
  EXPECT_EQ(LanguageName(""), "");
  // The first letter takes two bytes here, so raising a single byte would fail.
  EXPECT_EQ(LanguageName("ébène"), "Ébène");
}

TEST(HighestEducation, CountsOnlyFinishedDegrees) {
  // Built in local time because HighestEducation takes the local month; noon on the 15th is well
  // away from a month border.
  base::FakeClock clock(base::Date(2026, 6, 15, 12, 0, 0, 0, base::Location::Local()));
  auto edu = [](std::string degree, std::string end) {
    Education e;
    e.Degree = std::move(degree);
    e.End = std::move(end);
    return e;
  };
  // "in progress" as an end is merely an unreadable date, so that entry counts, whereas
  // "(incomplete)" inside the degree removes its rank. In the postgraduate case 35 beats the 30 of
  // the other entry.
  struct Case {
    std::string name;
    std::vector<Education> list;
    std::string want;
  } cases[] = {
      {"bachelor done, master next year",
       {edu("Bacharelado em Computação", "2019"), edu("Master of Science", "2027-03")},
       "Bachelor's degree"},
      {"ends this month", {edu("MBA", "2026-06")}, "Master's degree"},
      {"ends next month", {edu("MBA", "2026-07")}, ""},
      {"ends this year, a bare year", {edu("MBA", "2026")}, ""},
      {"ended last year, a bare year", {edu("MBA", "2025")}, "Master's degree"},
      {"empty end counts", {edu("Ph.D.", "")}, "Doctorate (PhD)"},
      {"unreadable end counts", {edu("Ensino Médio", "in progress")}, "High school"},
      {"degree marked unfinished", {edu("Bachelor (incomplete)", "2010")}, ""},
      {"postgraduate", {edu("Pós-graduação", "2020"), edu("BSc", "2018")}, "Postgraduate specialization"},
      {"no level named", {edu("Curso de Python", "2020")}, ""},
      {"no entries", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HighestEducation(c.list, clock), c.want) << c.name;
}

TEST(FindLanguage, FindsTheEntryInThePlace) {
  Profile p;
  // The second and third entries both resolve to "english", so the lookup has to choose between
  // them.
  p.Languages = {{"Português", "Nativo"}, {"Inglês", "Avançado"}, {"English", "C1"}};
  const Language* en = FindLanguage(static_cast<const Profile&>(p), "english");
  ASSERT_NE(en, nullptr);
  // Comparing addresses shows both that the earlier entry wins and that no copy is returned.
  EXPECT_EQ(en, &p.Languages[1]);
  EXPECT_EQ(FindLanguage(p, "french"), nullptr);
  EXPECT_EQ(FindLanguage(p, ""), nullptr);
  Language* pt = FindLanguage(p, "portuguese");
  ASSERT_NE(pt, nullptr);
  // p is not const, so the second overload is chosen and the write must reach the profile's own
  // list.
  pt->Level = "Native";
  EXPECT_EQ(p.Languages[0].Level, "Native");
}

}  // namespace
}  // namespace kestrova::profile
