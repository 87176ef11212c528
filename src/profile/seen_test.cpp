/*
 * Pins the exact key texts, their order, and how they are recorded, looked up and stored. The
 * expected strings matter beyond these tests: keys are kept in stored records, so a changed prefix
 * or normalisation would stop old keys from matching. Sample supplies a profile with blank entries
 * and uneven spacing for both the key and the recording tests.
 */
#include "profile/seen.h"

#include <gtest/gtest.h>

#include "base/json.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrova::profile {
namespace {

using Keys = std::vector<std::string>;

// Mixes usable values with blank ones: the summary, second link, second highlight, second skill
// and unnamed language must give no key, while the empty role and school still must.
Profile Sample() {
  Profile p;
  p.Basics = {.Name = " Ana  Souza ", .Email = "ANA@x.io", .Summary = "  ",
              .Links = {{.Label = "Site", .URL = "HTTPS://Ana.dev "}, {.Label = "empty", .URL = " "}}};
  p.Experience = {{.Company = "Acme", .Title = "Senior Engineer", .Start = " 2020-01 ",
                   .Highlights = {"Led  Migration", ""}, .Skills = {"Go"}},
                  {}};
  p.Education = {{.School = "USP", .Degree = "BSc"}, {}};
  p.Skills = {"C++", " "};
  p.Certs = {"CKA"};
  p.Languages = {{.Name = "English", .Level = "C1"}, {.Name = "", .Level = "B2"}};
  return p;
}

TEST(ItemKeys, OrderAndEmptyTexts) {
  EXPECT_EQ(itemKeys(Sample()), (Keys{
                                    "name:ana souza",
                                    "email:ana@x.io",
                                    "link:https://ana.dev",
                                    "role:acme|senior engineer|2020",
                                    "highlight:led migration",
                                    "roleskill:go",
                                    "role:||",  // role keys are always listed
                                    "education:usp|bsc",
                                    "education:|",  // so are school keys
                                    "skill:c++",
                                    "cert:cka",
                                    "language:english",
                                }));
}

TEST(RoleSeenKey, StartYearOnlyCutAtCodePoints) {
  Experience r{.Company = "Acme", .Title = "Dev", .Start = "2020-01"};
  std::string key = roleSeenKey(r);
  r.Start = "2020-06";
  EXPECT_EQ(roleSeenKey(r), key);  // the month corrected: same key
  r.Start = "2021-01";
  EXPECT_NE(roleSeenKey(r), key);
  r.Start = "abc";
  EXPECT_EQ(roleSeenKey(r), "acme|dev|abc");
  // Four characters, not four bytes: a multi-byte character is never split.
  r.Start = "  Março 2020";
  // The start is trimmed but not lowered, hence the capital M. The four characters take five bytes
  // in UTF-8, so a cut at four bytes would end inside the ç.
  EXPECT_EQ(roleSeenKey(r), "acme|dev|Març");
  r.Start = "二〇二〇年";
  // Five characters of three bytes each; the key keeps the first four, twelve bytes.
  EXPECT_EQ(roleSeenKey(r), "acme|dev|二〇二〇");
}

TEST(RecordSeen, PerSourceSortedAndIdempotent) {
  // This source has no layer below, yet its unsorted list must come out sorted.
  Seen before{{"resume", {"skill:z", "skill:a"}}};
  std::map<Source, Profile> layers;
  layers["user"] = Sample();
  Profile li;
  li.Skills = {"Rust", "c++"};
  li.Experience = {{.Company = "Acme", .Title = "Dev", .Start = "2020"}};
  layers["linkedin"] = li;
  layers["account"] = Profile{};  // gives no key: no entry

  Seen after = RecordSeen(before, layers);
  EXPECT_EQ(before, (Seen{{"resume", {"skill:z", "skill:a"}}}));  // input untouched
  EXPECT_EQ(after, (Seen{{"linkedin", {"role:acme|dev|2020", "skill:c++", "skill:rust"}},
                         {"resume", {"skill:a", "skill:z"}}}));
  EXPECT_FALSE(after.contains("user"));
  EXPECT_FALSE(after.contains("account"));
  // Recording the same layers again adds only repeats, which are removed.
  EXPECT_EQ(RecordSeen(after, layers), after);

  // A user layer alone adds nothing.
  EXPECT_EQ(RecordSeen({}, {{"user", Sample()}}), Seen{});
}

TEST(Seen, LookupsIgnoreCaseAndSpacing) {
  Seen seen{{"linkedin", {"highlight:led migration", "roleskill:go"}}, {"resume", {"link:https://ana.dev"}}};
  EXPECT_TRUE(ImportedHighlight(seen, "  LED   migration"));
  // The whole normalised text must match; a longer word is a different key.
  EXPECT_FALSE(ImportedHighlight(seen, "led migrations"));
  EXPECT_TRUE(ImportedRoleSkill(seen, "GO"));
  // The text is on record, but under the highlight prefix, so the skill lookup misses it.
  EXPECT_FALSE(ImportedRoleSkill(seen, "led migration"));
  EXPECT_TRUE(has(seen, "link:" + norm(" https://ANA.dev")));
}

TEST(Seen, JSONForm) {
  Seen seen{{"resume", {"skill:a"}}, {"linkedin", {"name:ana", "role:||"}}};
  // Sources are written in the map's key order, so linkedin comes first although resume was listed
  // first.
  EXPECT_EQ(base::json::Marshal(seen).value(), R"({"linkedin":["name:ana","role:||"],"resume":["skill:a"]})");
  auto back = ParseSeen(R"({"linkedin":["name:ana","role:||"],"resume":["skill:a"]})");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, seen);
  for (const char* empty : {"", "  ", "null", "{}"}) {
    auto r = ParseSeen(empty);
    ASSERT_TRUE(r.has_value()) << empty;
    EXPECT_TRUE(r->empty()) << empty;
  }
  EXPECT_FALSE(ParseSeen("{\"resume\":").has_value());
  // A bare string is not taken as a one-element list here, unlike the seniority levels of a
  // profile.
  EXPECT_FALSE(ParseSeen(R"({"resume":"skill:a"})").has_value());
}

}  // namespace
}  // namespace kestrova::profile
