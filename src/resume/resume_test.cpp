/*
 * Checks the copy from profile to résumé and the JSON both records are written as. Sample supplies
 * a profile with awkward values, and the results are compared with a golden file, with literal
 * JSON, or with the values Sample put in.
 */
#include "resume/resume.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kestrova::resume {
namespace {

// Trailing line ends are stripped so that a final newline in the file does not count as a
// difference. A file that cannot be opened yields an empty string, which then fails the
// comparison.
std::string ReadTestdata(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_TESTDATA) + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The values would expose any tidying on the way: spaces around the location, markup characters in
// the summary, "Go" listed twice, and an End of "Present" on a role whose Current is not set.
profile::Profile Sample() {
  profile::Profile p = profile::New();
  p.Basics = {.Name = "Ana Souza",
              .Email = "ana@example.com",
              .Phone = "+55 11 5555-0100",
              .Location = " São Paulo, Brasil ",
              .Headline = "Senior Backend Engineer",
              .Summary = "Builds payment <systems> & pipelines.",
              .Links = {{"GitHub", "https://github.com/ana"}}};
  p.Experience = {
      {.ID = "r-1",
       .CompanyID = "c-9",
       .Company = "Pagamentos SA",
       .Title = "Staff Engineer",
       .Location = "Remote",
       .Start = "2021-03",
       .End = "",
       .Current = true,
       .Highlights = {"Cut settlement time by 40%", "Led a team of 6"},
       .Skills = {"Go", "PostgreSQL"}},
  };
  // Highlights are left unset, so this role shows that an empty list is still written.
  profile::Experience older;
  older.Company = "Loja Ltda";
  older.Title = "Engineer";
  older.Start = "2017";
  older.End = "Present";
  older.Skills = {"Excel"};
  p.Experience.push_back(older);
  p.Education = {{"Universidade de São Paulo", "BSc", "Computer Science", "2012", "2016"}};
  p.Skills = {"Go", "Kubernetes", "Go"};
  p.Languages = {{"Português", "nativo"}, {"English", "C1"}};
  p.Certs = {"CKA"};
  // Answers have no counterpart in a résumé and must not show up in the JSON.
  p.Answers = {{"k", "q", "a", false, false, false}};
  return p;
}

TEST(FromProfile, CopiesFieldForField) {
  Resume r = FromProfile(Sample());
  auto text = base::json::Marshal(r);
  ASSERT_TRUE(text.has_value()) << text.error().Message();
  EXPECT_EQ(*text, ReadTestdata("sample_resume.json"));

  // The golden form reads back to the same record.
  Resume back;
  ASSERT_TRUE(base::json::Unmarshal(*text, back).has_value());
  // Compares the two JSON texts, so a member lost in reading would show as a difference.
  EXPECT_EQ(base::json::Marshal(back).value(), *text);
}

TEST(FromProfile, EmptyProfileGivesEmptyResume) {
  auto text = base::json::Marshal(FromProfile(profile::Profile{}));
  ASSERT_TRUE(text.has_value());
  // The text ends after "keywords", which also proves that an empty language is left out.
  EXPECT_EQ(*text,
            R"({"name":"","headline":"","contact":{"email":"","phone":"","location":"","links":[]},)"
            R"("summary":"","experience":[],"education":[],"skills":[],"languages":[],)"
            R"("certifications":[],"keywords":[]})");
}

TEST(FromProfile, LanguageIsWrittenWhenKnown) {
  Resume r;
  r.Language = "pt-BR";
  r.Keywords = {"Go"};
  auto text = base::json::Marshal(r);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->ends_with(R"("keywords":["Go"],"language":"pt-BR"})")) << *text;
}

TEST(SourceFromProfile, OwnsItsLists) {
  profile::Profile p = Sample();
  Source s = SourceFromProfile(p);
  // Changes an element, grows a list, clears one and edits a nested record, so sharing at any of
  // these depths would show below.
  p.Experience[0].Highlights[0] = "changed";
  p.Experience[0].Highlights.push_back("added");
  p.Skills.clear();
  p.Education[0].Degree = "MSc";

  // Must stop the test on a wrong size, because the next lines index into the list.
  ASSERT_EQ(s.Experience.size(), 2u);
  EXPECT_EQ(s.Experience[0].Bullets,
            (std::vector<std::string>{"Cut settlement time by 40%", "Led a team of 6"}));
  EXPECT_EQ(s.Skills, (std::vector<std::string>{"Go", "Kubernetes", "Go"}));
  EXPECT_EQ(s.Education[0].Degree, "BSc");
  EXPECT_EQ(s.Headline, "Senior Backend Engineer");
  EXPECT_EQ(s.Summary, "Builds payment <systems> & pipelines.");

  auto text = base::json::Marshal(s);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with(R"({"headline":"Senior Backend Engineer","summary":)")) << *text;
  // The closing brace in the searched text pins skills as the last member of a Source.
  EXPECT_NE(text->find(R"("skills":["Go","Kubernetes","Go"]})"), std::string::npos) << *text;
}

}  // namespace
}  // namespace kestrova::resume
