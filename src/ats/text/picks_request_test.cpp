/*
 * Covers the two steps a picks request goes through: it is built from a profile with its texts
 * left raw, and Normalize then cleans and caps it in place. The inputs sit just at or just over a
 * limit, so the expected sizes show where each cut falls and whether dropped entries use up room.
 */
#include "ats/text/picks_request.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

TEST(PicksRequestFor, SummarisesTheProfile) {
  profile::Profile p;
  p.Basics.Headline = "Data person";
  p.Basics.Location = "São Paulo";
  p.Skills = {"SQL", " Go "};
  p.Preferences.TargetRoles = {"Data Engineer", "", "Data Engineer"};
  p.Preferences.Locations = {"Lisbon, Portugal", "Remote"};
  // Three entries against a limit of two: the blank second title keeps its slot and "Intern" does
  // not move up into it.
  p.Experience.resize(3);
  p.Experience[0].Title = "Engineer";
  p.Experience[1].Title = "";
  p.Experience[2].Title = "Intern";

  PicksRequest r = PicksRequestFor(p);
  EXPECT_EQ(r.TargetRoles, p.Preferences.TargetRoles);  // as stored
  EXPECT_EQ(r.Headline, "Data person");
  EXPECT_EQ(r.Skills, p.Skills);
  EXPECT_EQ(r.Titles, (std::vector<std::string>{"Engineer", ""}));
  // Preferred places win over the home location, so São Paulo adds no "br"; "Remote" yields no
  // country and only sets the flag.
  EXPECT_EQ(r.Countries, (std::vector<std::string>{"pt"}));
  EXPECT_TRUE(r.Remote);
  EXPECT_TRUE(r.Searches.empty());
  EXPECT_TRUE(r.Learned.empty());

  // With no preferred places the home location is used instead.
  profile::Profile bare;
  bare.Basics.Location = "Curitiba, PR";
  PicksRequest b = PicksRequestFor(bare);
  EXPECT_EQ(b.Countries, (std::vector<std::string>{"br"}));
  EXPECT_FALSE(b.Remote);
  EXPECT_TRUE(b.Titles.empty());
}

TEST(PicksRequestNormalize, CapsTextsAtCharacterBoundaries) {
  PicksRequest r;
  for (int i = 0; i < 25; ++i) r.TargetRoles.push_back(base::Sprintf("role %d", i));
  // 299 bytes, then "ã" (two bytes) across the 300-byte cut.
  r.TargetRoles[0] = std::string(299, 'a') + "ã" + std::string(99, 'b');
  r.TargetRoles[1] = " padded ";
  r.Headline = std::string(600, 'h');
  r.Titles = {std::string(301, 't'), "", "third"};
  r.Skills.assign(201, "go");
  // 99 bytes plus 3 make 102; a plain cut at 100 would leave one byte of the sign, so the whole
  // sign goes and 99 bytes remain.
  r.Skills[0] = std::string(99, 's') + "€";  // the 3-byte euro sign across the cut
  r.Normalize();

  ASSERT_EQ(r.TargetRoles.size(), 20u);
  EXPECT_EQ(r.TargetRoles[0], std::string(299, 'a'));
  EXPECT_EQ(r.TargetRoles[1], " padded ");  // never trimmed
  EXPECT_EQ(r.TargetRoles[19], "role 19");
  EXPECT_EQ(r.Headline.size(), 600u);
  EXPECT_EQ(r.Titles, (std::vector<std::string>{std::string(300, 't'), ""}));
  ASSERT_EQ(r.Skills.size(), 200u);
  EXPECT_EQ(r.Skills[0], std::string(99, 's'));
  EXPECT_TRUE(base::ValidUTF8(r.Skills[0]));

  // One byte over the limit, on a request already normalised once: 600 passed untouched above, 601
  // loses a byte.
  r.Headline = std::string(601, 'h');
  r.Normalize();
  EXPECT_EQ(r.Headline.size(), 600u);
}

TEST(PicksRequestNormalize, CountriesAndSearches) {
  PicksRequest r;
  r.Countries = {"BR", "br", "Brazil", "xx", " pt ", ""};
  // A search of 1001 bytes is dropped whole, not shortened, while 1000 bytes is still allowed; the
  // second "data" goes as a duplicate.
  r.Searches = {"", std::string(1001, 'q'), std::string(1000, 'k'), "data", "data", " data"};
  for (int i = 0; i < 60; ++i) r.Searches.push_back(base::Sprintf("search %d", i));
  r.Normalize();
  EXPECT_EQ(r.Countries, (std::vector<std::string>{"br", "pt"}));
  ASSERT_EQ(r.Searches.size(), 50u);
  EXPECT_EQ(r.Searches[0], std::string(1000, 'k'));
  EXPECT_EQ(r.Searches[1], "data");
  EXPECT_EQ(r.Searches[2], " data");  // not trimmed, so a text of its own
  EXPECT_EQ(r.Searches[3], "search 0");
  // Three earlier texts survive, so "search 0" sits at index 3 and index 49 holds number 46.
  EXPECT_EQ(r.Searches[49], "search 46");

  PicksRequest many;
  for (int i = 0; i < 70; ++i) many.Countries.push_back(i % 2 ? "br" : "pt");
  many.Normalize();
  EXPECT_EQ(many.Countries, (std::vector<std::string>{"pt", "br"}));
}

TEST(PicksRequestNormalize, LearnedBoards) {
  PicksRequest r;
  // Source and slug identify a board once the source is lower-cased, so the second "acme" row is a
  // duplicate; the first one wins and keeps its 4 jobs.
  r.Learned = {
      {.Source = "Greenhouse", .Slug = "acme", .Company = "Acme  Inc",
       .Families = {"Engineering", "space", "data", "sales", "design", "product", "marketing",
                    "finance"},
       .Countries = {"BR", "Brazil"}, .Jobs = 4},
      {.Source = "greenhouse", .Slug = "acme", .Company = "Again", .Jobs = 9},
      {.Source = "himalayas", .Slug = "acme"},
      {.Source = "lever", .Slug = "acme", .Jobs = -3},
      {.Source = "gupy", .Slug = "acme"},  // a Gupy board needs its name
  };
  r.Normalize();
  ASSERT_EQ(r.Learned.size(), 2u);
  const PickLearned& gh = r.Learned[0];
  EXPECT_EQ(gh.Board(), (jobs::Board{"greenhouse", "acme", "Acme Inc"}));
  EXPECT_EQ(gh.Families.size(), 6u);
  EXPECT_EQ(gh.Families[0], "engineering");
  EXPECT_EQ(gh.Countries, (std::vector<std::string>{"br"}));
  EXPECT_EQ(gh.Jobs, 4);
  EXPECT_EQ(r.Learned[1].Board(), (jobs::Board{"lever", "acme", ""}));
  EXPECT_EQ(r.Learned[1].Jobs, 0);

  PicksRequest full;
  for (int i = 0; i < 1005; ++i) {
    full.Learned.push_back({.Source = "lever", .Slug = base::Sprintf("b%d", i)});
  }
  // The rejected row goes in front to show that it takes no room: if it counted towards the 1000,
  // the last slug would be b998.
  full.Learned.insert(full.Learned.begin(), {.Source = "himalayas", .Slug = "x"});
  full.Normalize();
  ASSERT_EQ(full.Learned.size(), 1000u);
  EXPECT_EQ(full.Learned.back().Slug, "b999");
}

}  // namespace
}  // namespace kestrova::ats
