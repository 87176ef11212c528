#include "apply/answers/common_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CommonKind, Kinds) {
  EXPECT_EQ(commonKind("", "What is your preferred work model?"), "work_model");
  EXPECT_EQ(commonKind("", "Modelo de trabalho"), "work_model");
  EXPECT_EQ(commonKind("", "Cargo pretendido"), "desired_role");
  EXPECT_EQ(commonKind("", "Desired position"), "desired_role");
  EXPECT_EQ(commonKind("", "Position you are interested in"), "desired_role");
  EXPECT_EQ(commonKind("", "Anything else?"), "");
  EXPECT_EQ(commonKind("relocation", "Relocate?"), "relocation");
  EXPECT_EQ(commonKind("notice_period", "Start date"), "notice_period");
  EXPECT_EQ(commonKind("referral_source", "How did you hear?"), "referral_source");
  EXPECT_EQ(commonKind("language_level", "Nível de inglês"), "language_level");
  EXPECT_EQ(commonKind("language_level", "Nível de espanhol"), "");
  EXPECT_EQ(commonKind("salary", "What is your preferred work model?"), "");
}

TEST(CommonOptions, ListsByLanguage) {
  EXPECT_THAT(CommonOptions("notice_period", "es-MX"), ElementsAre("Inmediata", "2 semanas", "1 mes", "2 meses"));
  EXPECT_THAT(CommonOptions("work_model", "fr"), ElementsAre("Remote", "Hybrid", "On-site"));
  EXPECT_THAT(CommonOptions("relocation", "pt"), ElementsAre("Sim", "Não"));
  EXPECT_THAT(CommonOptions("desired_role", "en"), IsEmpty());
  EXPECT_THAT(CommonOptions("other", "en"), IsEmpty());
  // A fresh copy each time.
  std::vector<std::string> a = CommonOptions("relocation", "en");
  a[0] = "changed";
  EXPECT_EQ(CommonOptions("relocation", "en")[0], "Yes");
}

TEST(CommonOptions, InterfaceLanguageWhenNoneGiven) {
  i18n::Set("pt_BR");
  EXPECT_EQ(bannerLang(""), "pt");
  EXPECT_THAT(CommonOptions("relocation", ""), ElementsAre("Sim", "Não"));
  EXPECT_EQ(formLanguage("Salário", {}, ""), "pt");
  i18n::Set("en");
  EXPECT_EQ(bannerLang(""), "en");
  EXPECT_EQ(formLanguage("Salário", {}, ""), "en");
  EXPECT_EQ(bannerLang("ES"), "es");
}

TEST(InferCommon, ProfileAndJob) {
  profile::Profile p;
  p.Preferences.WorkMode = " Hybrid ";
  jobs::Job job;
  EXPECT_EQ(inferCommon("work_model", "pt", p, job), "Híbrido");
  p.Preferences.WorkMode = "any";
  EXPECT_EQ(inferCommon("work_model", "pt", p, job), "");
  job.Source = "greenhouse";
  EXPECT_EQ(inferCommon("referral_source", "pt", p, job), "Site da empresa");
  job.Source = "manual";
  EXPECT_EQ(inferCommon("referral_source", "pt", p, job), "");
  job.Source = "solides";
  EXPECT_EQ(inferCommon("referral_source", "en", p, job), "Sólides");
  EXPECT_EQ(inferCommon("relocation", "en", p, job), "");
}

TEST(RoleChoices, TrimmedAndOnce) {
  profile::Profile p;
  p.Preferences.TargetRoles = {"Data Engineer", " data engineer ", "", "ML Engineer"};
  p.Experience = {{.Title = "Analyst"}, {.Title = "Data Engineer", .Current = true}};
  EXPECT_THAT(roleChoices(p), ElementsAre("Data Engineer", "ML Engineer"));
  p.Experience[1].Current = false;
  EXPECT_THAT(roleChoices(p), ElementsAre("Data Engineer", "ML Engineer", "Analyst"));
  EXPECT_THAT(roleChoices(profile::Profile{}), IsEmpty());
}

TEST(FormLanguage, Clues) {
  EXPECT_EQ(formLanguage("Pretensão salarial", {}, "en"), "pt");
  EXPECT_EQ(formLanguage("¿Cuándo puedes empezar?", {}, "en"), "es");
  EXPECT_EQ(formLanguage("Notice period", {}, "pt"), "en");
  EXPECT_EQ(formLanguage("Disponibilidad", {}, "en"), "es");
  EXPECT_EQ(formLanguage("Salary", std::vector<std::string>{"Sim", "Não"}, "en"), "pt");
  EXPECT_EQ(formLanguage("Salary", {}, "es-AR"), "es");
}

TEST(HasWord, Splitting) {
  const std::string_view words[] = {"você", "don't", "e-mail"};
  EXPECT_TRUE(hasWord("o que você faz?", words));
  EXPECT_TRUE(hasWord("i don't know", words));
  EXPECT_TRUE(hasWord("your e-mail", words));
  EXPECT_FALSE(hasWord("vocês", words));
  EXPECT_FALSE(hasWord("email", words));
}

TEST(NotDesiredRole, OnlyCurrentTitle) {
  EXPECT_EQ(notDesiredRole("current_title", "Desired job title"), "");
  EXPECT_EQ(notDesiredRole("current_title", "Current job title"), "current_title");
  EXPECT_EQ(notDesiredRole("full_name", "Desired job title"), "full_name");
}

}  // namespace
}  // namespace kestrova::apply
