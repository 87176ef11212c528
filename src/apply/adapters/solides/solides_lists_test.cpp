/*
 * Checks how profile data becomes what the Sólides dialogs take: month strings, role and course
 * entries, and multiple-choice picks. The entry tests hand a profile record to a builder and read
 * back either an error or an entry with a summary and ordered fields. Error texts follow the
 * language chosen with i18n::Set, so those tests set English first and put it back after a switch.
 */
#include <gtest/gtest.h>

#include "apply/adapters/solides/solides.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

// The second argument counts only for a bare year: "2021" with "12" gives "12/2021", while
// "2021-06" keeps its own month. An empty result marks a date that was not accepted, such as month
// 13, the year 1899 or a month written as a word.
TEST(SolidesMonth, YearAloneTakesTheDefaultMonth) {
  struct Case {
    const char* date;
    const char* month;
    const char* want;
  };
  const Case cases[] = {
      {"2021-06", "12", "06/2021"}, {"2021-06-15", "12", "06/2021"}, {" 2021 ", "01", "01/2021"},
      {"2021", "12", "12/2021"},    {"junho 2021", "12", ""},        {"1899", "01", ""},
      {"2021-13", "12", ""},        {"", "01", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(solidesMonth(c.date, c.month), c.want) << c.date;
}

TEST(SolidesEntries, RolesBecomeDialogFields) {
  i18n::Set("en");
  solidesEntryOf past = solidesExperience({.Company = "Acme", .Title = "Analista", .Start = "2019", .End = "2021-06",
                                           .Highlights = {"Painéis", "Relatórios"}});
  ASSERT_FALSE(past.err);
  EXPECT_EQ(past.entry.kind, "professionalAdd");
  EXPECT_EQ(past.entry.summary, "Analista, Acme (01/2019 – 06/2021)");
  // Asserted rather than expected, because indexing a shorter vector below would read past its
  // end.
  ASSERT_EQ(past.entry.fields.size(), 5u);
  EXPECT_EQ(past.entry.fields[3].name, "endDate");
  EXPECT_EQ(past.entry.fields[3].value, "06/2021");
  EXPECT_EQ(past.entry.fields[4].value, "Painéis\nRelatórios");

  solidesEntryOf current = solidesExperience({.Company = "Beta", .Title = "Coordenadora", .Start = "2021-02"});
  ASSERT_FALSE(current.err);
  EXPECT_EQ(current.entry.summary, "Coordenadora, Beta (02/2021 – atual)");
  // With no end date, index 3 holds a checkbox in place of endDate, and without highlights there
  // is no fifth field.
  ASSERT_EQ(current.entry.fields.size(), 4u);
  EXPECT_EQ(current.entry.fields[3].kind, "check");

  struct gap {
    profile::Experience role;
    std::string err, summary;
  };
  // A blank title fails before a summary exists; a bad date fails with the summary already set, so
  // the entry still names the role.
  for (const gap& g : std::vector<gap>{
           {{.Company = "Acme", .Title = " "}, "the profile lacks its title or company", ""},
           {{.Company = "Acme", .Title = "Analista", .Start = "ontem"}, "the profile lacks its start date",
            "Analista, Acme"},
           {{.Company = "Acme", .Title = "Analista", .Start = "2019", .End = "junho de 2021"},
            "the profile lacks its end date", "Analista, Acme"},
       }) {
    solidesEntryOf e = solidesExperience(g.role);
    ASSERT_TRUE(e.err) << g.err;
    EXPECT_EQ(e.err->Message(), g.err);
    EXPECT_EQ(e.entry.summary, g.summary);
  }
  i18n::Set("pt-BR");
  EXPECT_EQ(solidesExperience({.Company = "Acme", .Title = "Analista"}).err->Message(),
            "falta a data de início no perfil");
  i18n::Set("en");
}

TEST(SolidesEntries, SchoolsNeedCourseYearAndLevel) {
  i18n::Set("en");
  solidesEntryOf e = solidesCourse("", {.School = "Universidade Federal", .Degree = "Bacharelado", .Field = "Economia",
                                        .End = "dez. 2016"});
  ASSERT_FALSE(e.err);
  EXPECT_EQ(e.entry.summary, "Economia, Universidade Federal (Graduação, 2016)");
  ASSERT_EQ(e.entry.fields.size(), 4u);
  EXPECT_EQ(e.entry.fields[2].levels, (std::vector<std::string>{"Graduação", "Graduação"}));
  EXPECT_EQ(e.entry.fields[3].value, "2016");

  const profile::Education unclear{.School = "Escola Livre", .Degree = "Curso", .Field = "Desenho", .End = "2016"};
  EXPECT_EQ(solidesCourse("", unclear).err->Message(),
            "its level is unclear (save your education level in your answers)");
  // The degree "Curso" settles no level, so here the saved answer decides it.
  solidesEntryOf saved = solidesCourse("Ensino Médio", unclear);
  ASSERT_FALSE(saved.err);
  EXPECT_EQ(saved.entry.fields[2].levels, (std::vector<std::string>{"Ensino Médio"}));
  // A year as far off as 2150 is reported like a missing one.
  EXPECT_EQ(solidesCourse("", {.School = "USP", .Degree = "Bacharelado", .End = "2150"}).err->Message(),
            "the profile lacks its completion year");
  EXPECT_EQ(solidesCourse("", {.School = "", .Degree = "Bacharelado", .End = "2016"}).err->Message(),
            "the profile lacks its course or school");
}

TEST(SolidesMultiPick, NamesThenLetters) {
  const std::vector<std::string> shifts = {"Manhã", "Tarde", "Noite"};
  EXPECT_EQ(multiPick("Manhã, Noite", shifts), (std::vector<int64_t>{0, 2}));
  const std::vector<std::string> letters = {"A", "B", "C", "D"};
  // Letters give indexes in the order typed, so "ca" is 2 then 0; case and outer blanks do not
  // matter.
  EXPECT_EQ(multiPick(" ca ", letters), (std::vector<int64_t>{2, 0}));
  EXPECT_EQ(multiPick("AAC", letters), (std::vector<int64_t>{0, 2}));
  // One unknown letter empties the whole pick; the valid "A" is not kept.
  EXPECT_TRUE(multiPick("AZ", letters).empty());
  EXPECT_TRUE(multiPick("Madrugada", shifts).empty());
}

}  // namespace
}  // namespace kestrova::apply
