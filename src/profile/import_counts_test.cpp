/*
 * Checks Added and ContactSources on small hand-built profiles. Before supplies the old profile,
 * and the tests edit a copy of it so that each expected count can be traced to particular edits.
 * The JSON form of ImportDiff is compared as text, which also pins the key names and their order.
 */
#include "profile/import_counts.h"

#include <gtest/gtest.h>

#include "base/json.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrova::profile {
namespace {

Profile Before() {
  Profile p = New();
  p.Basics = {.Name = "Ana", .Phone = "", .Links = {{.URL = "https://ana.dev"}}};
  p.Experience = {{.Company = "Acme", .Title = "Engineer", .Start = "2019", .Current = true,
                   .Highlights = {"Led migration"}}};
  p.Education = {{.School = "USP", .Degree = "BSc", .Start = "2010"}};
  p.Skills = {"Go"};
  p.Languages = {{.Name = "English"}};
  p.Certs = {"CKA"};
  return p;
}

TEST(Added, SameProfileTwiceCountsNothing) {
  Profile p = Before();
  EXPECT_EQ(Added(p, p), ImportDiff{});
  // Two fresh profiles cover the case where the lists hold nothing to match.
  EXPECT_EQ(Added(New(), New()), ImportDiff{});
}

TEST(Added, CountsWhatIsNew) {
  Profile after = Before();
  // Matched role: one exact repeat under norm, one new highlight.
  after.Experience[0].Highlights = {"led  MIGRATION", "Hired the team"};
  after.Experience[0].Skills = {"Terraform"};  // role skills are not counted
  // New role: repeats counted once.
  after.Experience.push_back({.Company = "Globex", .Title = "Analyst", .Start = "2015", .End = "2017",
                              .Highlights = {"Led migration", "Led migration", "led  migration", " "}});
  after.Education.push_back({.School = "MIT", .Degree = "MSc", .Start = "2015"});
  after.Education[0].Degree = "Bacharelado";  // still the same school
  // Only "Rust" counts: "go" repeats "Go" under norm, "rust" repeats "Rust", and the empty string
  // is skipped.
  after.Skills = {"go", "Rust", "rust", ""};
  // Differs from the old link only in a leading blank and letter case, so it is not new.
  after.Basics.Links.push_back({.URL = " HTTPS://ana.dev"});
  after.Basics.Links.push_back({.URL = "https://github.com/ana"});
  after.Basics.Name = "Ana Souza";  // replaced: not a new detail
  after.Basics.Phone = "+55 11";
  after.Basics.Summary = "Engineer";
  // Still blank after the edit, so Details reaches 2 through Phone and Summary alone.
  after.Basics.Headline = "   ";
  // The same language as "English" under norm; only "Português" is counted.
  after.Languages.push_back({.Name = "english"});
  after.Languages.push_back({.Name = "Português"});
  after.Certs = {"cka", "AWS"};

  // Highlights is 1 from the matched role ("Hired the team") plus 1 from Globex, whose three
  // spellings share one norm form and whose blank entry is dropped.
  ImportDiff want{.Roles = 1, .Highlights = 2, .Skills = 1, .Education = 1, .Links = 1, .Details = 2,
                  .Languages = 1, .Certs = 1};
  EXPECT_EQ(Added(Before(), after), want);
  EXPECT_EQ(base::json::Marshal(want).value(),
            R"({"roles":1,"highlights":2,"skills":1,"education":1,"links":1,"details":2,"languages":1,"certifications":1})");
  // Zero counts are written out too, not left off.
  EXPECT_EQ(base::json::Marshal(ImportDiff{}).value(),
            R"({"roles":0,"highlights":0,"skills":0,"education":0,"links":0,"details":0,"languages":0,"certifications":0})");
}

TEST(ContactSources, CreditsTheFirstImportedLayer) {
  Layers layers;
  layers["user"].Basics = {.Name = "Ana", .Email = "typed@x.io", .Phone = "+55 11 5555"};
  layers["resume"].Basics = {.Name = "Ana Souza", .Phone = "+55  11 5555"};
  layers["linkedin"].Basics = {.Name = "ana", .Location = "Lisbon"};
  layers["account"].Basics = {.Name = "Ana", .Email = "ana@x.io", .Location = "lisbon"};
  Profile merged;
  merged.Basics = {.Name = "Ana", .Email = "typed@x.io", .Phone = "+55 11 5555", .Location = ""};
  // For the name, "Ana Souza" in resume differs and "ana" in linkedin matches, so account is not
  // reached. The phone matches resume despite its double blank. The typed email is in no imported
  // layer, and the merged location is empty.
  EXPECT_EQ(ContactSources(layers, merged),
            (std::map<std::string, Source>{{"basics.name", "linkedin"}, {"basics.phone", "resume"}}));
  merged.Basics.Location = "LISBON";
  // linkedin and account both hold Lisbon in some letter case; linkedin is tried first.
  EXPECT_EQ(ContactSources(layers, merged).at("basics.location"), "linkedin");
  // The user layer holds the same name, email and phone as the merged profile, yet gets no credit.
  EXPECT_TRUE(ContactSources({{"user", layers["user"]}}, merged).empty());
}

}  // namespace
}  // namespace kestrova::profile
