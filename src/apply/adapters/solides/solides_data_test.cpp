/*
 * Checks the adapter's helpers for addresses, vacancy references, recipe words, number formats and
 * skills on fixed inputs, with no browser involved. Larger groups of inputs sit in tables whose
 * loop puts the current input in the failure message. The expected values also record the edge
 * behaviour that the form filling relies on, such as which inputs come back unchanged and which
 * give no value.
 */
#include <gtest/gtest.h>

#include "apply/adapters/solides/solides.h"
#include "base/regex.h"

namespace kestrova::apply {
namespace {

// Dereferences the parse result unchecked, so the tables may hold only addresses that parse.
base::url::URL U(std::string_view s) { return *base::url::Parse(s); }

TEST(SolidesMatch, PortalVacancyPathsAndCompanySites) {
  struct Case {
    const char* url;
    bool want;
  };
  // An id of 12 digits is accepted and one of 13 refused; a trailing slash or an explicit port
  // makes no difference. One company label before the portal host allows any path, but two labels
  // do not match.
  const Case cases[] = {
      {"https://vagas.solides.com.br/vaga/123456789012", true},
      {"https://vagas.solides.com.br/vaga/123456789012/", true},
      {"https://vagas.solides.com.br:443/vaga/42", true},
      {"https://vagas.solides.com.br/vaga/1234567890123", false},
      {"https://vagas.solides.com.br/vagas/42", false},
      {"https://vagas.solides.com.br/", false},
      {"https://acme.vagas.solides.com.br/anything/at/all", true},
      {"https://a.b.vagas.solides.com.br/vaga/42", false},
      {"https://example.com/vaga/42", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(solidesMatch(U(c.url)), c.want);
  }
}

TEST(SolidesMatch, StepEndpointsEscapeTheBase) {
  std::vector<std::string> eps = solidesStepEndpoints("https://api.test:8443/applicants-v2/jobs/v4/");
  // This stops the test on a wrong size, because eps[0] is read right after.
  ASSERT_EQ(eps.size(), 1u);
  base::Regex re = base::Regex::MustCompile(eps[0]);
  EXPECT_TRUE(re.Match("POST https://api.test:8443/applicants-v2/jobs/v4/applicants"));
  EXPECT_TRUE(re.Match("POST https://api.test:8443/applicants-v2/jobs/v4/applicants?x=1"));
  EXPECT_FALSE(re.Match("PUT https://api.test:8443/applicants-v2/jobs/v4/applicants"));
  EXPECT_FALSE(re.Match("POST https://api.test:8443/applicants-v2/jobs/v4/applicants/apply-job"));
  // The X stands where the base has a dot, so this fails to match only while the base is escaped
  // in the pattern.
  EXPECT_FALSE(re.Match("POST https://apiXtest:8443/applicants-v2/jobs/v4/applicants"));
  // The default base is used when the setting is empty.
  EXPECT_TRUE(solidesStepEndpoints("")[0].find("/applicants-v2/jobs/v4/applicants") != std::string::npos);
}

TEST(SolidesVacancy, IdAndSourceFromTheAddresses) {
  struct Case {
    const char* apply;
    const char* url;
    const char* external;
    const char* id;
    const char* source;
  };
  // The id is taken from the apply address first, then from the job address, then from the
  // external id. "/vaga/88" therefore wins over "99", while "/vagas/88" is no vacancy path and
  // leaves "12345" to be used. A source with capitals or of excessive length becomes "default",
  // and an external id with letters or with 20 digits gives no id.
  const Case cases[] = {
      {"https://acme.vagas.solides.com.br/vaga/77?applicationSource=linkedin", "", "", "77", "linkedin"},
      {" https://vagas.solides.com.br/vaga/77/ ", "", "", "77", "default"},
      {"https://x/vaga/77?applicationSource=LinkedIn", "", "", "77", "default"},
      {"https://x/vaga/77?applicationSource=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "", "", "77", "default"},
      {"https://x/apply", "https://x/vaga/88", "99", "88", "default"},
      {"https://x/apply", "https://x/vagas/88", "12345", "12345", "default"},
      {"", "", "12ab", "", "default"},
      {"", "", "99999999999999999999", "", "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apply);
    jobs::Job j;
    j.ApplyURL = c.apply;
    j.URL = c.url;
    j.ExternalID = c.external;
    solidesVacancyRef v = solidesVacancy(j);
    EXPECT_EQ(v.ID, c.id);
    EXPECT_EQ(v.Source, c.source);
  }
}

TEST(SolidesVacancy, CurriculumQueryListsTheSourceFirst) {
  // The query comes out sorted by key, not in the order the values were set. The slash at the end
  // of the base must not be doubled.
  EXPECT_EQ(solidesCurriculum("https://perfil.test/", {"77", "linkedin"}),
            "https://perfil.test/curriculo?applicationSource=linkedin&vacancyId=77");
  EXPECT_TRUE(solidesCurriculum("", {"1", "default"}).starts_with("https://"));
}

TEST(SolidesWords, BuiltinWordsAddNothing) {
  // These patterns must equal the built-in ones character for character, so a change to a built-in
  // word has to be repeated here.
  recipePlan plan;
  plan.form.Wizard = recipes::recipeWizard{.NextText = R"(^\s*Avançar\s*$)"};
  plan.submit.ButtonText = R"(^\s*Salvar e (Finalizar|continuar)\s*$)";
  plan.successText = base::Regex::MustCompile(
      R"(Candidatura efetuada com sucesso!?|Sua candidatura na vaga[^\n]{0,300}?foi realizada com sucesso!?)");
  plan.form.Words = recipes::recipeWords{.Save = R"(^\s*Salvar e revisar\s*$)",
                                         .DialogSave = R"(^\s*(Salvar|Salvar experiência|Salvar formação)\s*$)",
                                         .DialogCancel = R"(^\s*Cancelar\s*$)",
                                         .Incomplete = "ainda possui campos obrigat"};
  plan.form.Roots = {"form", "", "main form", "main form"};
  solidesWords w = newSolidesWords(plan);
  EXPECT_EQ(w.next, "");
  EXPECT_EQ(w.finish, "");
  EXPECT_FALSE(w.success.has_value());
  EXPECT_EQ(w.save, "");
  EXPECT_EQ(w.incomplete, "");
  EXPECT_EQ(w.dialogSave, "");
  EXPECT_EQ(w.dialogCancel, "");
  EXPECT_EQ(w.roots, (std::vector<std::string>{"form", "main form"}));

  // Words that differ from the built-in ones must come through unchanged, and an emptied root list
  // still leaves "form".
  plan.form.Wizard->NextText = "^Próximo$";
  plan.submit.ButtonText = "^Enviar$";
  plan.successText = base::Regex::MustCompile("Obrigado");
  plan.form.Words->Save = "^Revisar$";
  plan.form.Words->Incomplete = "faltam campos";
  plan.form.Roots.clear();
  w = newSolidesWords(plan);
  EXPECT_EQ(w.next, "^Próximo$");
  EXPECT_EQ(w.finish, "^Enviar$");
  ASSERT_TRUE(w.success.has_value());
  EXPECT_EQ(w.success->String(), "Obrigado");
  EXPECT_EQ(w.save, "^Revisar$");
  EXPECT_EQ(w.incomplete, "faltam campos");
  EXPECT_EQ(w.roots, (std::vector<std::string>{"form"}));
}

TEST(SolidesFormats, PhoneDateAndAmount) {
  // Numbers of 10 or 11 digits get the country code 55 in front. A leading plus keeps the number's
  // own code, and 9 digits without an area code gain nothing.
  EXPECT_EQ(brPhone("(11) 98765-4321"), "5511987654321");
  EXPECT_EQ(brPhone("11 8765-4321"), "551187654321");
  EXPECT_EQ(brPhone("+1 415 555 0100"), "14155550100");
  EXPECT_EQ(brPhone("98765-4321"), "987654321");

  EXPECT_EQ(brDate(" 1990-02-01 "), "01/02/1990");
  EXPECT_EQ(brDate("01/02/1990"), "01/02/1990");
  // Month and day need two digits each; other text is returned as it came.
  EXPECT_EQ(brDate("1990-2-1"), "1990-2-1");

  struct Case {
    const char* text;
    std::optional<int64_t> cents;
  };
  // Dots are dropped and a comma starts the cents, so "1.2.3,07" is 123.07, or 12307 cents, and
  // "9,5" is 950. Three decimals, a missing whole part or a sign give no value. 92233720368547758
  // times 100 still fits in 64 signed bits; one more would overflow.
  const Case cases[] = {
      {"R$ 9,5", 950},          {"9", 900},        {"R$ 5.000", 500000}, {"R$\u00a05.000,00", 500000},
      {"1.2.3,07", 12307},      {"9,123", {}},     {",50", {}},          {"abc", {}},
      {"", {}},                 {"9,", 900},       {"9,5a", {}},         {"99999999999999999999", {}},
      {"92233720368547758", 9223372036854775800}, {"92233720368547759", {}}, {"R$ -5", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(brAmount(c.text), c.cents);
  }
}

TEST(SolidesSkills, LabelLevelAndProfileEvidence) {
  // Only the fixed text around the skill is removed; a level word inside the name, as in "Excel
  // avançado", stays.
  EXPECT_EQ(solidesSkill("Seu nível em Excel avançado (habilidade exigida pela vaga) *"), "Excel avançado");
  EXPECT_EQ(solidesSkill(" Seu nível em SQL (habilidade exigida pela vaga)"), "SQL");
  EXPECT_EQ(solidesSkill("Nível de Inglês"), "");

  EXPECT_EQ(skillLevelRank("Avançado"), 3);
  EXPECT_EQ(skillLevelRank("básico"), 1);
  EXPECT_EQ(skillLevelRank("Nenhum"), 0);
  EXPECT_EQ(skillLevelRank("Fluente"), std::nullopt);

  profile::Profile p;
  // A highlight of a past role is enough evidence, even when the skill list does not name the
  // tool.
  p.Experience.push_back({.Title = "Analista", .Highlights = {"Relatórios em Power BI"}});
  p.Skills = {"Python"};
  EXPECT_TRUE(profileShows("Power BI", p));
  EXPECT_TRUE(profileShows("python", p));
  // A stop word is passed over; the tool name alone decides.
  EXPECT_TRUE(profileShows("Conhecimento Python avançado", p));
  // "tableau" is the first word that counts and the profile lacks it, so the Python in the list
  // does not help.
  EXPECT_FALSE(profileShows("Conhecimento Tableau e Python", p));
  EXPECT_FALSE(profileShows("SAP", p));
  EXPECT_FALSE(profileShows("", p));
  EXPECT_FALSE(profileShows("Python", profile::Profile{}));
}

}  // namespace
}  // namespace kestrova::apply
