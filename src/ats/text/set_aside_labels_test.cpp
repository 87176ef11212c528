/*
 * Checks the labels end to end: a table of sentences goes through ExplainReason, and the label
 * that comes out goes through LocalizeReasonLabel in English and in Brazilian Portuguese. Further
 * cases feed labels straight to LocalizeReasonLabel and texts to Capitalize and modeLabel. The
 * interface language is state shared through i18n::Set, so a test that switches to "pt-BR" puts
 * "en" back before it ends.
 */
#include "ats/text/set_aside_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/i18n.h"

namespace kestrova::ats {
namespace {

// One row drives both functions: code and en are what ExplainReason has to return for the
// sentence, and pt is that label after translation. Where en and pt are equal, the row pins that
// the label is left untranslated.
struct LabelCase {
  std::string sentence, code, en, pt;
};

// Every rule, with the label in English and as it reads in Brazilian
// Portuguese.
const std::vector<LabelCase> kCases = {
    {"title Talent Pool - Brazil is a talent pool, not an opening", "talent_pool",
     "A talent pool, not an opening", "Banco de talentos, n\u00e3o uma vaga aberta"},
    {"title Engineer (London) names a place outside preferred locations", "location",
     "Outside your locations \u00b7 named in the title",
     "Fora das suas localiza\u00e7\u00f5es \u00b7 citada no t\u00edtulo"},
    {"title Nurse doesn't match target roles", "role", "Not one of your roles",
     "N\u00e3o \u00e9 um dos seus cargos"},
    {"location Berlin, Germany is outside preferred locations", "location",
     "Outside your locations \u00b7 Berlin, Germany",
     "Fora das suas localiza\u00e7\u00f5es \u00b7 Berlin, Germany"},
    {"location  is outside preferred locations", "location", "Outside your locations",
     "Fora das suas localiza\u00e7\u00f5es"},
    {"  posted 2023-01-02, over six months ago ", "stale", "Posted over six months ago",
     "Publicada h\u00e1 mais de seis meses"},
    {"work mode onsite conflicts with preference remote", "work_mode", "On-site (you want remote)",
     "Presencial (voc\u00ea quer remoto)"},
    {"work mode hybrid conflicts with preference Remoto", "work_mode", "Hybrid (you want remote)",
     "H\u00edbrido (voc\u00ea quer remoto)"},
    {"work mode remote conflicts with preference on-site", "work_mode", "Remote (you want on-site)",
     "Remoto (voc\u00ea quer presencial)"},
    {"work mode flexible conflicts with preference remote", "work_mode",
     "Flexible (you want remote)", "Flexible (you want remote)"},
    {"work mode unknown", "work_mode", "Not your work mode", "Fora do seu modelo de trabalho"},
    {"excluded company: Acme", "company", "On your excluded companies \u00b7 Acme",
     "Nas suas empresas exclu\u00eddas \u00b7 Acme"},
    // Trimming comes first, so a rule with nothing after its beginning loses
    // the beginning's last space and is not recognised.
    {"excluded company: ", "other", "Excluded company:", "Excluded company:"},
    {"requires German", "language", "Needs German", "Exige German"},
    {"requires ", "other", "Requires", "Requires"},
    {"only open to candidates in Canada", "residence", "Only for candidates in Canada",
     "S\u00f3 para candidatos em Canada"},
    {"only open to candidates in ", "other", "Only open to candidates in", "Only open to candidates in"},
    {"exclusive posting for women, Black people, veterans", "affirmative",
     "Exclusive posting \u00b7 women, Black people, veterans",
     "Vaga exclusiva \u00b7 mulheres, pessoas negras, veterans"},
    {"exclusive posting for ", "other", "Exclusive posting for", "Exclusive posting for"},
    {"only open to people with disabilities (PCD)", "pcd", "Only for people with disabilities (PCD)",
     "S\u00f3 para pessoas com defici\u00eancia (PCD)"},
    {"Only open to people with disabilities (PCD)", "other",
     "Only open to people with disabilities (PCD)", "Only open to people with disabilities (PCD)"},
    {"only open to people with disabilities (PCD) in Brazil", "other",
     "Only open to people with disabilities (PCD) in Brazil",
     "Only open to people with disabilities (PCD) in Brazil"},
    {"", "other", "", ""},
    {"salary below your minimum", "other", "Salary below your minimum", "Salary below your minimum"},
    {"\u00e9tica rule", "other", "\u00c9tica rule", "\u00c9tica rule"},
    // Beginning and end may not overlap.
    {"title is a talent pool, not an opening", "other", "Title is a talent pool, not an opening",
     "Title is a talent pool, not an opening"},
};

// Uses EXPECT, not ASSERT: a failing row does not end the test, so the other rows still run and
// the language is still reset.
TEST(ExplainReason, EveryRuleInBothLanguages) {
  for (const LabelCase& c : kCases) {
    // Needs no language set beforehand, as the label is English whatever the interface language
    // is.
    ReasonLabel got = ExplainReason(c.sentence);
    EXPECT_EQ(got.Code, c.code) << c.sentence;
    EXPECT_EQ(got.Label, c.en) << c.sentence;
    i18n::Set("en");
    // In English the label has to come back unchanged even when the tables hold a translation for
    // it.
    EXPECT_EQ(LocalizeReasonLabel(got.Label), c.en) << c.sentence;
    i18n::Set("pt-BR");
    // Takes the label just produced, not c.en, so a wording that no longer matches the translation
    // tables shows up here.
    EXPECT_EQ(LocalizeReasonLabel(got.Label), c.pt) << c.sentence;
    i18n::Set("en");
  }
}

// Covers labels that no sentence rule produces, such as "Skipped" and "AI: ...", and near misses:
// without its closing bracket, "Remote (you want hybrid" is not read as a work mode label and
// stays in English.
TEST(LocalizeReasonLabel, StoreLabels) {
  i18n::Set("pt-BR");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Skipped", "Pulada"},
      {"Skipped \u00b7 too far", "Pulada \u00b7 too far"},
      {"Dealbreaker", "Crit\u00e9rio eliminat\u00f3rio"},
      {"Dealbreaker \u00b7 travel", "Crit\u00e9rio eliminat\u00f3rio \u00b7 travel"},
      {"Posting closed", "Vaga encerrada"},
      {"Expired", "Expirada"},
      {"AI: not a fit", "IA: not a fit"},
      {"Exclusive posting \u00b7 people with disabilities, people 50+, LGBTQIA+ people, Indigenous people",
       "Vaga exclusiva \u00b7 pessoas com defici\u00eancia, pessoas 50+, pessoas LGBTQIA+, pessoas ind\u00edgenas"},
      {"Remote (you want On-Site)", "Remoto (voc\u00ea quer presencial)"},
      {"Remote (you want hybrid", "Remote (you want hybrid"},
      {"Only for candidates in", "Only for candidates in"},  // no translation alone
      {"On your excluded companies", "Nas suas empresas exclu\u00eddas"},
      {"Whatever", "Whatever"},
      {"", ""},
  };
  for (const auto& [en, pt] : cases) EXPECT_EQ(LocalizeReasonLabel(en), pt) << en;
  // Tests that run later in the same process would otherwise start in Portuguese.
  i18n::Set("en");
}

TEST(Capitalize, FirstCodePoint) {
  EXPECT_EQ(Capitalize(""), "");
  EXPECT_EQ(Capitalize("abc def"), "Abc def");
  // The first letter takes two bytes in UTF-8, so upper-casing a single byte would not do.
  EXPECT_EQ(Capitalize("\u00e7a"), "\u00c7a");
  EXPECT_EQ(Capitalize("\u0434\u0430"), "\u0414\u0430");
  // A digit has no upper-case form, so the text stays as it is.
  EXPECT_EQ(Capitalize("1st"), "1st");
  // The rest is not lower-cased, which keeps acronyms whole.
  EXPECT_EQ(Capitalize("ABC"), "ABC");
}

TEST(ModeLabel, Modes) {
  EXPECT_EQ(modeLabel("onsite"), "On-site");
  // Portuguese names reach the same labels because modeLabel asks NormalizeWorkMode first.
  EXPECT_EQ(modeLabel("Presencial"), "On-site");
  EXPECT_EQ(modeLabel("h\u00edbrido"), "Hybrid");
  EXPECT_EQ(modeLabel("wfh"), "Remote");
  // Not a known mode, so the text itself is capitalised.
  EXPECT_EQ(modeLabel("flexible"), "Flexible");
  EXPECT_EQ(modeLabel(""), "");
}

}  // namespace
}  // namespace kestrova::ats
