/*
 * Covers the searches derived from a profile and the extra boards that accompany enabled or remote
 * searches. Small builders make profiles, settings and board entries, and the tests pass them to
 * the functions as plain values without a Service or a store. Board identity is compared through
 * slugs and searchKey, so expected entries are built with the same normalisation as the code under
 * test.
 */
#include "pipeline/auto_searches.h"

#include <gtest/gtest.h>

#include "ats/boards/google_jobs.h"
#include "pipeline/companion_boards.h"

namespace kestrova::pipeline {
namespace {

// Drops the status that Normalized returns, so callers must pass a query that is valid. It sets no
// country code, which matters when the slug is compared with an automatic one.
std::string slugOf(std::string q, std::string location = "", int64_t pages = 2) {
  ats::GoogleJobsSearch s{.Q = std::move(q), .Location = std::move(location), .Pages = pages};
  return s.Normalized().first.Slug();
}

// The plain company name "Search" tells these entries apart from generated ones, which are named
// "Search: " and the query.
BoardSetting search(std::string q, std::string location, bool enabled = true, bool automatic = false) {
  return BoardSetting{.Source = "google_jobs", .Slug = slugOf(std::move(q), std::move(location)),
                      .Company = "Search", .Enabled = enabled, .Auto = automatic};
}

Settings withBoards(std::vector<BoardSetting> boards) {
  Settings s = defaultSettings();
  s.Boards = std::move(boards);
  return s;
}

profile::Profile person(std::vector<std::string> roles, std::vector<std::string> places,
                        std::string mode = "any") {
  profile::Profile p = profile::New();
  p.Preferences.TargetRoles = std::move(roles);
  p.Preferences.Locations = std::move(places);
  p.Preferences.WorkMode = std::move(mode);
  return p;
}

TEST(AutoQueries, RolesAndPlaces) {
  // The two roles are one after spaces and case are levelled. "Remote" and "Europe" are no single
  // place, which leaves Berlin: one local query, then one remote query.
  auto q = autoQueries(person({" Data  Engineer ", "data engineer"}, {"Remote", "Europe", "Berlin"}));
  // "Remote" among the places is a remote wish: one remote query follows.
  ASSERT_EQ(q.size(), 2u);
  EXPECT_TRUE(q[1].remote);
  EXPECT_EQ(q[0].role, "Data Engineer");
  EXPECT_EQ(q[0].location, "Berlin");
  EXPECT_EQ(q[0].gl, "de");
  EXPECT_FALSE(q[0].remote);

  profile::Profile remote = person({"Chef"}, {}, "remote");
  // With the work mode "remote" the home location isn't used as a place, so the remote query
  // stands alone.
  remote.Basics.Location = "Lisbon, Portugal";
  q = autoQueries(remote);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_TRUE(q[0].remote);
  EXPECT_EQ(q[0].location, "");

  // The same home with "hybrid" does become a place, since no location is listed and the mode
  // isn't remote.
  profile::Profile hybrid = person({"Chef"}, {}, "hybrid");
  hybrid.Basics.Location = "Lisbon, Portugal";
  q = autoQueries(hybrid);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].location, "Lisbon, Portugal");
  EXPECT_EQ(q[0].gl, "pt");
}

TEST(AutoSearches, AtMostSixNewValidSearches) {
  // The fourth role and the third place are over the limits. That leaves 3 roles in Berlin and
  // Paris, 6 searches in all, and these fill the cap before a remote one gets its turn.
  profile::Profile p = person({"A one", "B two", "C three", "D four"},
                              {"Berlin", "Paris", "Madrid", "Remote"});
  auto made = makeAutoSearches(p, withBoards({}));
  ASSERT_EQ(made.size(), 6u);
  EXPECT_EQ(made[0].Company, "Search: A one");
  EXPECT_TRUE(made[0].Auto);
  EXPECT_TRUE(made[0].Enabled);
  // 2 places x 3 roles, then the remote ones that no longer fit.
  for (const BoardSetting& b : made) EXPECT_EQ(b.Slug.find("remote"), std::string::npos) << b.Slug;

  // A user's own search for the same role and place, any case and pages,
  // takes that slot; the first remote search moves up.
  BoardSetting mine = search("a ONE", "berlin");
  // The country code has to be "de" as in the generated Berlin search, or the two keys would
  // differ. The other case and the 5 pages are levelled out by searchKey.
  mine.Slug = ats::GoogleJobsSearch{.Q = "a ONE", .Location = "berlin", .GL = "de", .Pages = 5}
                  .Normalized().first.Slug();
  made = makeAutoSearches(p, withBoards({mine}));
  ASSERT_EQ(made.size(), 6u);
  for (const BoardSetting& b : made) {
    EXPECT_NE(searchKey(b.Slug), searchKey(mine.Slug)) << b.Slug;
  }
  // Five local searches are left, so the first remote one takes the sixth and last slot.
  EXPECT_NE(made.back().Slug.find("remote"), std::string::npos);
}

TEST(AutoSearches, TheKeyIgnoresLetterCase) {
  profile::Profile p = person({"Data Engineer"}, {"Berlin"});
  profile::Profile q = person({"data engineer"}, {"BERLIN"});
  EXPECT_EQ(autoSearchKey(p, withBoards({})), autoSearchKey(q, withBoards({})));
  EXPECT_EQ(autoSearchKey(p, withBoards({})).size(), 16u);
  // Another role gives another key, so the equality above isn't just a constant result.
  EXPECT_NE(autoSearchKey(p, withBoards({})), autoSearchKey(person({"Chef"}, {"Berlin"}), withBoards({})));
}

TEST(AutoSearches, RebuiltOnlyWhenTheKeyChanges) {
  profile::Profile p = person({"Chef"}, {"Berlin"});
  Settings s = withBoards({search("baker", "paris", true, false), search("old", "rome", true, true)});
  auto rebuilt = withAutoSearches(p, s);
  ASSERT_TRUE(rebuilt.has_value());
  ASSERT_EQ(rebuilt->Boards->size(), 2u);
  EXPECT_EQ((*rebuilt->Boards)[0].Company, "Search");        // the user's own stays
  EXPECT_EQ((*rebuilt->Boards)[1].Company, "Search: Chef");  // the old automatic one went
  // The returned settings carry the new key, so a second call with the same profile finds nothing
  // to do.
  EXPECT_FALSE(withAutoSearches(p, *rebuilt).has_value());

  // No roles and no places make an empty query list. That is a new key as well, so the rebuild
  // runs and takes out the Chef search, leaving the user's own board.
  profile::Profile nobody = person({}, {});
  auto emptied = withAutoSearches(nobody, *rebuilt);
  ASSERT_TRUE(emptied.has_value());
  EXPECT_EQ(emptied->Boards->size(), 1u);
}

// The gupy board comes first although it is listed second. greenhouse:acme belongs to both enabled
// searches and appears once, and the disabled baker search adds nothing.
TEST(CompanionBoards, OncePerBoardGupyFirstAndOnlyForEnabledSearches) {
  Settings s = withBoards({search("cook", "berlin"), search("chef", "paris"),
                           search("baker", "rome", false)});
  Companions c;
  c[slugOf("cook", "berlin")] = {{"lever", "x", "X"}, {"gupy", "g", "G"}, {"greenhouse", "acme", "A"}};
  c[slugOf("chef", "paris")] = {{"greenhouse", "acme", "A"}, {"ashby", "y", "Y"}};
  c[slugOf("baker", "rome")] = {{"workable", "off", "Off"}};
  auto got = companionBoards(c, s);
  std::vector<std::string> keys;
  for (const Board& b : got) keys.push_back(b.Source + ":" + b.Slug);
  EXPECT_EQ(keys, (std::vector<std::string>{"gupy:g", "lever:x", "greenhouse:acme", "ashby:y"}));
  EXPECT_EQ(companionSearches(s).size(), 2u);
}

TEST(RemoteCompanions, FromRemoteSearchesOrARemoteWish) {
  profile::Profile plain = person({}, {});
  // The remote wish sits in the search here, as the profile has no roles, places or remote mode.
  Settings remoteSearch = withBoards({search("remote data engineer", "Remote")});
  auto boards = remoteCompanions({}, nullptr, remoteSearch, plain);
  ASSERT_FALSE(boards.empty());
  bool himalayas = false;
  for (const Board& b : boards) {
    if (b.Source == "himalayas" && b.Slug.find("data") != std::string::npos) himalayas = true;
  }
  EXPECT_TRUE(himalayas);

  // The word "Remote" alone names no kind of work to look for, so no boards come of it.
  EXPECT_TRUE(remoteCompanions({}, nullptr, withBoards({search("Remote", "Remote")}), plain).empty());
  EXPECT_TRUE(remoteCompanions({}, nullptr, withBoards({}), plain).empty());

  profile::Profile wants = person({"Chef"}, {}, "remote");
  auto all = withRemoteCompanions({}, {}, nullptr, withBoards({}), wants);
  ASSERT_FALSE(all.empty());
  // Merging into a list that already holds these boards must not add them twice.
  auto again = withRemoteCompanions(all, {}, nullptr, withBoards({}), wants);
  EXPECT_EQ(again.size(), all.size());
}

}  // namespace
}  // namespace kestrova::pipeline
