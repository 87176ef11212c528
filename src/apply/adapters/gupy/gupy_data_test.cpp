/*
 * Checks the Gupy adapter's conversion helpers with plain values, so no page is involved. Profile
 * dates, courses, roles and languages go in as text or small structs, and the tests compare the
 * labels, list keys and error messages that come back. Further tests cover the patterns for step
 * saves, domain matching, the button wordings and the course-level helpers shared through
 * course_levels.h. The cases hardly depend on one another; what they share is the i18n language,
 * which the test that changes it sets back to "en".
 */
#include <gtest/gtest.h>

#include "apply/adapters/gupy/gupy.h"
#include "apply/answers/course_levels.h"
#include "base/regex.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

// The month argument only fills in for a date that has none: "2019" with 12 gives 12/2019, while
// "2021-03" with 1 stays 03/2021. A month that is present but out of range is rejected and does
// not fall back to the argument.
TEST(GupyDates, ProfileDatesBecomeMonthAndYear) {
  struct Case {
    const char* text;
    int month;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"2021-03", 1, "03/2021"}, {" 2021-03-15 ", 1, "03/2021"}, {"2019", 12, "12/2019"}, {"2019", 1, "01/2019"},
      {"2019-13", 12, std::nullopt}, {"1899", 1, std::nullopt},  {"", 1, std::nullopt},  {"March 2020", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<gupyDate> d = gupyDateOf(c.text, c.month);
    // Must stay an ASSERT: it proves that c.want holds a value whenever d does, and the body below
    // dereferences it.
    ASSERT_EQ(d.has_value(), c.want.has_value());
    if (d) {
      EXPECT_EQ(d->String(), *c.want);
    }
  }
}

// The end is compared by month, not by day. With an end of 2023-06 the course is complete on 15
// June 2023 already, and on 31 May it is still in progress.
TEST(GupyCourses, StatusFollowsTheEndMonth) {
  profile::Education e{.School = "Universidade de São Paulo", .Degree = "Bacharelado", .Field = "Economia",
                       .Start = "2019-02", .End = "2023-06"};
  auto at = [](int64_t y, int64_t m, int64_t d) { return base::Date(y, m, d, 12, 0, 0, 0, base::Location::UTC()); };
  base::Result<gupyCourse> done = gupyCourseOf("", at(2023, 6, 15), e);
  ASSERT_TRUE(done) << done.error().Message();
  EXPECT_EQ(done->Status, "complete");
  EXPECT_EQ(done->Level, "tertiary");
  EXPECT_EQ(done->Formation, "graduation");
  EXPECT_EQ(done->Label, "Economia, Universidade de São Paulo (Graduação, 02/2019 – 06/2023)");
  EXPECT_EQ(gupyCourseOf("", at(2023, 5, 31), e)->Status, "in_progress");
  // An empty end means an open course, however late the clock is: 2030 still gives "in_progress",
  // and the label shows the start alone instead of a range.
  e.End = "";
  base::Result<gupyCourse> open = gupyCourseOf("", at(2030, 1, 1), e);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->Status, "in_progress");
  EXPECT_FALSE(open->HasEnd);
  EXPECT_EQ(open->Label, "Economia, Universidade de São Paulo (Graduação, 02/2019)");
}

TEST(GupyCourses, LevelsFromDegreeFieldAnswerAndSchool) {
  // The real clock will do here, because these cases look at levels and error texts and not at the
  // status.
  const base::Time now = base::Now();
  // Only the saved education-level answer names the level.
  profile::Education e{.School = "Colégio Estadual", .Degree = "", .Field = "Formação geral", .Start = "2010"};
  base::Result<gupyCourse> c = gupyCourseOf("Ensino Médio completo", now, e);
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->LevelLabel, "Ensino Médio");
  EXPECT_EQ(c->Level, "upper_secondary");
  EXPECT_EQ(c->Formation, "");
  // A degree that names a level wins over the answer.
  e.Degree = "Mestrado";
  EXPECT_EQ(gupyCourseOf("Ensino Médio completo", now, e)->LevelLabel, "Mestrado");
  // No level anywhere: unclear; a school word gives "Graduação".
  e.Degree = "";
  base::Result<gupyCourse> none = gupyCourseOf("", now, e);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "its level is unclear (save your education level in your answers)");
  e.School = "Faculdade de Tecnologia";
  EXPECT_EQ(gupyCourseOf("", now, e)->LevelLabel, "Graduação");
  // The missing parts, in order.
  EXPECT_EQ(gupyCourseOf("", now, profile::Education{.School = "USP"}).error().Message(),
            "the profile lacks its course or school");
  // A degree can stand in for a missing field of study: with "MBA" set, the complaint moves on
  // from the course to the start date.
  EXPECT_EQ(gupyCourseOf("", now, profile::Education{.School = "USP", .Degree = "MBA"}).error().Message(),
            "the profile lacks its start date");
  // The language is shared by the whole process, so it goes back to "en" below; the English
  // messages expected elsewhere depend on it.
  i18n::Set("pt-BR");
  EXPECT_EQ(gupyCourseOf("", now, profile::Education{.School = "USP"}).error().Message(),
            "falta o curso ou a instituição no perfil");
  i18n::Set("en");
}

// An empty end makes the role current even when the flag is false. An end that is there but
// unreadable is an error, and a bare end year counts as December.
TEST(GupyRoles, CurrentAndPastRoles) {
  profile::Experience x{.Company = "Acme", .Title = "Analista", .Start = "2020-04", .End = "", .Current = false,
                        .Highlights = {"  built things", "ran things  "}};
  base::Result<gupyRole> r = gupyJobOf(x);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_TRUE(r->Current);
  EXPECT_EQ(r->Label, "Analista, Acme (04/2020 – atual)");
  EXPECT_EQ(r->Activities, "built things\nran things");
  x.End = "2019-13";
  EXPECT_EQ(gupyJobOf(x).error().Message(), "the profile lacks its end date");
  x.End = "2022";
  EXPECT_EQ(gupyJobOf(x)->Label, "Analista, Acme (04/2020 – 12/2022)");
  // The flag beats the end date that is still set to 2022, so the label ends in "atual".
  x.Current = true;
  EXPECT_EQ(gupyJobOf(x)->Label, "Analista, Acme (04/2020 – atual)");
  x.Company = "  ";
  EXPECT_EQ(gupyJobOf(x).error().Message(), "the profile lacks its title or company");
  // The limit counts characters, not bytes: 120 letters are cut to 100.
  x.Company = std::string(120, 'a');
  EXPECT_EQ(base::RuneCount(gupyJobOf(x)->Company), 100u);
}

TEST(GupyLanguages, KeysAndLevels) {
  EXPECT_EQ(gupyLanguageKey("Inglês"), "english");
  EXPECT_EQ(gupyLanguageKey("Português do Brasil"), "portuguese");
  // An unknown language gives an empty key, not an error; fillLanguage then still has the written
  // name to look for in the list.
  EXPECT_EQ(gupyLanguageKey("Klingon"), "");
  // Letter grades, English and Portuguese words map to the same few keys. A word that names no
  // level, such as "good", gives an empty key, which fillLanguage turns into an error.
  const std::pair<const char*, const char*> levels[] = {
      {"C1", "advanced"},           {"Upper intermediate", "advanced"}, {"Nativo", "fluent"},
      {"intermediário", "intermediate"}, {"A2", "basic"},               {"good", ""},
  };
  for (const auto& [text, key] : levels) EXPECT_EQ(gupyLevelKey(text), key) << text;
}

TEST(GupyEndpoints, StepSavesUnderTheBaseOnly) {
  const std::vector<std::string> pats = gupyStepEndpoints("https://api.x+y.test/v1/");
  ASSERT_EQ(pats.size(), 8u);
  // A request line is the method, a space and the full URL; it counts as a step save when one of
  // the patterns matches.
  auto matches = [&](const std::string& line) {
    for (const std::string& p : pats) {
      if (base::Regex::MustCompile(p).Match(line)) return true;
    }
    return false;
  };
  EXPECT_TRUE(matches("POST https://api.x+y.test/v1/selection-process/candidate/application"));
  EXPECT_TRUE(matches("PUT https://api.x+y.test/v1/curriculum-management/candidate/curriculum/12/language?x=1"));
  EXPECT_TRUE(matches("PATCH https://api.x+y.test/v1/curriculums/7/skills"));
  EXPECT_TRUE(matches("PUT https://api.x+y.test/v1/consent-engine/candidate/user-consent"));
  // "." and "+" of the base are literal; fragments, other methods and other
  // paths are no step saves.
  EXPECT_FALSE(matches("POST https://api.xxy.test/v1/selection-process/candidate/application"));
  EXPECT_FALSE(matches("POST https://apiAx+y.test/v1/selection-process/candidate/application"));
  EXPECT_FALSE(matches("POST https://api.x+y.test/v1/selection-process/candidate/application#f"));
  EXPECT_FALSE(matches("PATCH https://api.x+y.test/v1/selection-process/candidate/application"));
  EXPECT_FALSE(matches("POST https://api.x+y.test/v1/selection-process/candidate/application/answers"));
  // An empty base stands for kGupyAPI, and slashes at the end of a base make no difference to the
  // pattern.
  EXPECT_EQ(gupyStepEndpoints("").front(), gupyStepEndpoints(std::string(kGupyAPI) + "//").front());
}

TEST(GupyAdapter, MatchesTheDomainAndItsSubdomains) {
  Gupy g;
  auto m = [&g](const char* u) { return g.Match(*base::url::Parse(u)); };
  EXPECT_TRUE(m("https://acme.gupy.io/jobs/1"));
  EXPECT_TRUE(m("https://GUPY.IO:8443/"));
  // The domain has to be the whole host or follow a dot at its end, so neither a longer name
  // ending in the same letters nor a host that merely starts with it matches.
  EXPECT_FALSE(m("https://notgupy.io/"));
  EXPECT_FALSE(m("https://gupy.io.evil.test/"));
  g.Domain = "gupy.test";
  EXPECT_TRUE(m("https://a.gupy.test/"));
  EXPECT_TRUE(g.Beta());
  EXPECT_EQ(g.Source(), "gupy");
}

TEST(GupyWords, RecipeTextsAreAlternatives) {
  // The recipe's text is added to the built-in words and does not replace them. An empty text, or
  // the built-in words themselves, leaves the pattern unchanged, so nothing is doubled.
  EXPECT_EQ(gupyFinalPattern(""), gupyFinalWords());
  EXPECT_EQ(gupyFinalPattern(gupyFinalWords()), gupyFinalWords());
  const std::string both = gupyFinalPattern("^Mandar$");
  base::Regex re = base::Regex::MustCompile("(?i)" + both);
  EXPECT_TRUE(re.Match("Mandar"));
  EXPECT_TRUE(re.Match("  Finalizar candidatura "));
  EXPECT_FALSE(re.Match("Continuar"));
  EXPECT_TRUE(base::Regex::MustCompile("(?i)" + gupyAdvancePattern("")).Match("Próxima etapa"));
}

TEST(CourseLevels, RankingAndEntriesSummary) {
  // The degree's MBA comes before the level from the saved answer, although the answer is the
  // first argument. Repeated levels stay in the list.
  EXPECT_EQ(solidesCourseLevels("superior completo", "PUC Minas", "MBA em gestão", "Engenharia"),
            (std::vector<std::string>{"MBA", "Graduação", "Graduação", "Graduação"}));
  EXPECT_TRUE(solidesCourseLevels("", "Escola X", "", "").empty());
  // One failed entry is enough to ask for a review, even though another was added and the source
  // is "profile". With nothing added the source is "skipped".
  FieldResult r = entriesResult({"a", "b"}, {"c: no"}, FieldResult{.Label = "Formação"});
  EXPECT_EQ(r.Value, "a; b");
  EXPECT_EQ(r.Source, "profile");
  EXPECT_EQ(r.Err, "not added: c: no");
  EXPECT_TRUE(r.NeedsReview);
  FieldResult none = entriesResult({}, {}, FieldResult{});
  EXPECT_EQ(none.Source, "skipped");
  EXPECT_TRUE(none.NeedsReview);
}

}  // namespace
}  // namespace kestrova::apply
