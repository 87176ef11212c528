// Period fields: which part a label asks for, reading year and month from
// date texts, and finding the role or school the fields are about.
#include "apply/fields/period.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrova::apply {
namespace {

TEST(Period, PartOf) {
  struct Case {
    const char* label;
    bool ok, end, month;
  };
  const Case cases[] = {
      {"End date year", true, true, false},
      {"Mês de início", true, false, true},
      {"Start month *", true, false, true},
      {"Start Month (optional)", true, false, true},
      {"From year", true, false, false},
      {"To month", true, true, true},
      {"Ano de conclusão", true, true, false},
      {"Mes de término", true, true, true},
      {"Year of end", true, true, false},
      {"Month fin", true, true, true},
      {"Fim ano", false, false, false},  // the unit-first form needs the unit first, the part word after
      {"Start", false, false, false},
      {"Start date", false, false, false},
      {"Month", false, false, false},
      {"Start month of your last role", false, false, false},
  };
  for (const Case& c : cases) {
    periodPart p = periodPartOf(c.label);
    EXPECT_EQ(p.ok, c.ok) << c.label;
    EXPECT_EQ(p.end, c.end) << c.label;
    EXPECT_EQ(p.month, c.month) << c.label;
  }
}

TEST(Period, YearAndMonth) {
  struct Case {
    const char* text;
    int64_t year, month;
  };
  const Case cases[] = {
      {"03/2021", 2021, 3},
      {"2021-13", 2021, 0},
      {"2019.7", 2019, 7},
      {"Setembro de 2020", 2020, 9},
      {"Mai 2019", 2019, 5},
      {"Mar 2021", 2021, 3},
      {"set 2020", 2020, 9},
      {"dezembro 1999", 1999, 12},
      {"2018", 2018, 0},
      {"Ma 2018", 2018, 0},      // two letters are too few to name a month
      {"Marchx 2018", 2018, 0},  // longer than any month word
      {"the 2nd of April 2017", 2017, 4},
      {"March", 0, 0},
      {"", 0, 0},
      {"12/3021", 0, 0},
  };
  for (const Case& c : cases) {
    auto [y, m] = periodYM(c.text);
    EXPECT_EQ(y, c.year) << c.text;
    EXPECT_EQ(m, c.month) << c.text;
  }
}

profile::Profile sampleProfile() {
  profile::Profile p;
  profile::Experience acme;
  acme.Company = "Acme Corp";
  acme.Start = "2019-03";
  acme.End = "2021-06";
  profile::Experience now;
  now.Company = "Globex";
  now.Start = "2021-08";
  now.Current = true;
  p.Experience = {acme, now};
  profile::Education uni;
  uni.School = "Universidade de São Paulo";
  uni.Start = "2012";
  uni.End = "Dezembro 2016";
  p.Education = {uni};
  return p;
}

FieldResult filled(std::string label, std::string value) {
  FieldResult r;
  r.Label = std::move(label);
  r.Value = std::move(value);
  return r;
}

TEST(Period, ValueOfTheRoleBefore) {
  profile::Profile p = sampleProfile();
  std::vector<FieldResult> out = {filled("Company", "ACME corp"), filled("Title", "Engineer")};
  periodScope scope{p, out, out.size(), 0};
  EXPECT_EQ(periodValue(scope, "Start month", false, true), "March");
  EXPECT_EQ(periodValue(scope, "Start year", false, false), "2019");
  EXPECT_EQ(periodValue(scope, "End month", true, true), "June");
  EXPECT_EQ(periodValue(scope, "End year", true, false), "2021");

  // The company field named by a part of the name still finds the role.
  out[0] = filled("Employer name", "Globex");
  EXPECT_EQ(periodValue(scope, "Start month", false, true), "August");
  // The current role has no end.
  EXPECT_EQ(periodValue(scope, "End year", true, false), "");
}

TEST(Period, ValueOfTheSchoolBefore) {
  profile::Profile p = sampleProfile();
  std::vector<FieldResult> out = {filled("Instituição de ensino", "Universidade de Sao Paulo")};
  periodScope scope{p, out, 1, 0};
  EXPECT_EQ(periodValue(scope, "Ano de início", false, false), "2012");
  // A year alone gives no month.
  EXPECT_EQ(periodValue(scope, "Mês de início", false, true), "");
  EXPECT_EQ(periodValue(scope, "Mês de conclusão", true, true), "December");
}

TEST(Period, NoValue) {
  profile::Profile p = sampleProfile();
  // The same company twice: which role is meant cannot be told.
  profile::Profile twice = p;
  twice.Experience.push_back(p.Experience[0]);
  std::vector<FieldResult> out = {filled("Company", "Acme Corp")};
  EXPECT_EQ(periodValue(periodScope{twice, out, 1, 0}, "Start month", false, true), "");

  // A second Start month after an earlier one starts another entry.
  std::vector<FieldResult> second = {filled("Company", "Acme Corp"), filled("Start month", "March"),
                                     filled("Company", "Initech")};
  EXPECT_EQ(periodValue(periodScope{p, second, 2, 0}, "Start month", false, true), "");
  // The company field of the entry being filled is looked at first.
  EXPECT_EQ(periodValue(periodScope{p, second, 3, 0}, "Start month", false, true), "");
  second[2] = filled("Company", "Globex");
  EXPECT_EQ(periodValue(periodScope{p, second, 3, 0}, "Start month", false, true), "August");

  // The look-back stays within the current step.
  EXPECT_EQ(periodValue(periodScope{p, out, 1, 1}, "Start month", false, true), "");
  // A position past the results starts from the last one.
  EXPECT_EQ(periodValue(periodScope{p, out, 7, 0}, "Start month", false, true), "March");
  // No company or school field before it.
  std::vector<FieldResult> none = {filled("Title", "Engineer")};
  EXPECT_EQ(periodValue(periodScope{p, none, 1, 0}, "Start month", false, true), "");
  // A company field left empty names nothing.
  std::vector<FieldResult> blank = {filled("Company", "")};
  EXPECT_EQ(periodValue(periodScope{p, blank, 1, 0}, "Start month", false, true), "");
  // A start without a year gives nothing.
  profile::Profile undated = p;
  undated.Experience[0].Start = "March";
  EXPECT_EQ(periodValue(periodScope{undated, out, 1, 0}, "Start month", false, true), "");
}

}  // namespace
}  // namespace kestrova::apply
