/*
 * Tests the request cache, the back-off, the merging of picks and the migration of old board
 * records, first on a BoardPicker alone and then through the service's settings reads.
 * PicksFixture stands in for the backend with a canned answer, a call counter and a clock the test
 * sets by hand, so the count shows whether refreshPicks asked. The later tests build a service
 * from testing::Harness, and a hook in Options supplies the picks where a test needs them.
 */
#include "pipeline/board_picks.h"

#include <gtest/gtest.h>

#include "auth/session.h"

#include "api/errors.h"
#include "base/format.h"
#include "pipeline/auto_searches.h"
#include "pipeline/test_support.h"

namespace kestrova::pipeline {
namespace {

using store::testing::kT0;

// The hooks read now, answer and learned when they run, so a test changes these between refreshes
// without building a new picker. picker comes last because its options take ts.store.get() while
// the members are being built, and members are built in the order they are declared.
struct PicksFixture {
  store::testing::TempStore ts;
  base::Time now = kT0;
  int calls = 0;
  base::Result<ats::PicksResponse> answer = ats::PicksResponse{};
  std::vector<ats::PickLearned> learned;
  std::vector<std::string> versions;
  profile::Profile p = profile::New();
  Settings s = defaultSettings();
  BoardPicker picker{PicksOptions{
      .Store = ts.store.get(),
      .Picks = [this](const base::Context&, const ats::PicksRequest&)
          -> base::Result<ats::PicksResponse> {
        ++calls;
        return answer;
      },
      .Now = [this] { return now; },
      .Learned = [this] { return learned; },
      .NoteClassifierVersion = [this](const std::string& v) { versions.push_back(v); }}};
  void refresh() { picker.refreshPicks(base::Background(), p, s); }
};

ats::PicksResponse picked() {
  ats::PicksResponse r;
  r.Families = {"data"};
  r.Boards = {{.Source = "greenhouse", .Slug = "acme", .Company = "Acme", .Industry = "tech"}};
  r.Learned = {{.Source = "lever", .Slug = "mine", .Company = "Mine", .Found = "yours"}};
  r.ClassifierVersion = "v3";
  return r;
}

TEST(BoardPicks, CachedForADayPerRequest) {
  PicksFixture f;
  f.answer = picked();
  f.refresh();
  EXPECT_EQ(f.calls, 1);
  EXPECT_EQ(f.versions, (std::vector<std::string>{"v3"}));
  f.now = kT0.Add(23 * base::Hour);
  f.refresh();
  EXPECT_EQ(f.calls, 1);
  // The age equals kPicksFresh here and the check is a strict less-than, so the backend is asked.
  // This answer is stored as of kT0 plus 24 hours, which puts it 25 hours ahead of the clock set
  // next.
  f.now = kT0.Add(24 * base::Hour);
  f.refresh();
  EXPECT_EQ(f.calls, 2);
  f.now = kT0.Add(-base::Hour);  // an answer dated in the future
  f.refresh();
  EXPECT_EQ(f.calls, 3);
  // A new learned board changes the request.
  f.learned = {{.Source = "ashby", .Slug = "new"}};
  // The clock has not moved since the third call, so only the changed fingerprint can cause the
  // fourth.
  f.refresh();
  EXPECT_EQ(f.calls, 4);

  // A second picker over the same store reads the cache once.
  BoardPicker again{PicksOptions{.Store = f.ts.store.get()}};
  auto [cache, has] = again.lastPicks();
  EXPECT_TRUE(has);
  EXPECT_EQ(cache.Response.Boards.size(), 1u);
}

TEST(BoardPicks, BackOffAfterFailuresButNotWhenSignedOut) {
  struct Case {
    std::string name;
    base::Error err;
    base::Duration blocked;  // 0: asked again at once
  };
  const std::vector<Case> cases = {
      {"405", api::NewHTTPError({.Status = 405, .Message = "x"}), 15 * base::Minute},
      {"500", api::NewHTTPError({.Status = 500, .Message = "x"}), 5 * base::Minute},
      {"401", api::NewHTTPError({.Status = 401, .Message = "x"}), base::Duration{}},
      {"not signed in", auth::errNotSignedIn, base::Duration{}},
      {"session ended", auth::ErrSessionEnded, base::Duration{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PicksFixture f;
    f.answer = base::Fail(c.err);
    f.refresh();
    // One second before the back-off ends: for a 405 that is 14:59 after the failure, still one
    // call, and at 15:00 the second goes out. With no back-off the clock stands a second before
    // kT0 and each refresh asks, giving 2 and then 3.
    f.now = kT0.Add(c.blocked - base::Second);
    f.refresh();
    EXPECT_EQ(f.calls, c.blocked == base::Duration{} ? 2 : 1);
    f.now = kT0.Add(c.blocked);
    f.refresh();
    EXPECT_EQ(f.calls, c.blocked == base::Duration{} ? 3 : 2);
  }
  // The back-off is for the same request only.
  PicksFixture f;
  f.answer = base::Fail(api::NewHTTPError({.Status = 405, .Message = "x"}));
  f.refresh();
  // Changes the fingerprint while the clock stands still, so the 15 minutes of the first request
  // do not hold this one back.
  f.p.Preferences.TargetRoles = {"Chef"};
  f.refresh();
  EXPECT_EQ(f.calls, 2);
}

TEST(BoardPicks, PickSetAndSummary) {
  PicksFixture f;
  auto [none, noneSummary] = f.picker.pickOf(f.p, f.s);
  EXPECT_EQ(noneSummary.Status, "none");
  EXPECT_TRUE(none.order.empty());

  f.answer = picked();
  // lever:mine is both sent and returned by picked(), workable:other is only sent. That is the
  // difference between a chosen learned board and one that is not.
  f.learned = {{.Source = "lever", .Slug = "mine", .Company = "Mine"},
               {.Source = "workable", .Slug = "other", .Company = "Other"}};
  f.refresh();
  auto [ps, summary] = f.picker.pickOf(f.p, f.s);
  EXPECT_EQ(ps.order, (std::vector<std::string>{"greenhouse:acme", "lever:mine", "workable:other"}));
  EXPECT_TRUE(ps.chosen["lever:mine"]);
  EXPECT_FALSE(ps.chosen["workable:other"]);
  EXPECT_EQ(ps.entries["workable:other"].Found, "yours");
  // Counts what the backend returned, one board and one learned board, so workable:other is in the
  // set of three but not in this number.
  EXPECT_EQ(summary.Count, 2);
  EXPECT_EQ(summary.Learned, 1);
  EXPECT_EQ(summary.Status, "");
  EXPECT_EQ(summary.UpdatedAt, "2024-05-01T10:00:00Z");

  // The board list: a learned board the backend did not pick stands off.
  Settings s = normalizeWith(f.s, ps);
  ASSERT_EQ(s.Boards->size(), 3u);
  EXPECT_TRUE((*s.Boards)[0].Enabled);
  EXPECT_FALSE((*s.Boards)[2].Enabled);
  EXPECT_EQ((*s.Boards)[2].Found, "yours");

  // No refresh follows, so the cached answer still carries the fingerprint of the request with two
  // learned boards.
  f.learned.clear();
  EXPECT_EQ(f.picker.pickOf(f.p, f.s).second.Status, "stale");
}

TEST(BoardPicks, MigratingOldRecords) {
  auto make = [](int on, int off) {
    Settings s;
    s.Boards = std::vector<BoardSetting>{};
    for (int i = 0; i < on; ++i) {
      s.Boards->push_back({.Source = "lever", .Slug = "on" + std::to_string(i), .Enabled = true,
                           .Note = "n"});
    }
    for (int i = 0; i < off; ++i) {
      s.Boards->push_back({.Source = "lever", .Slug = "off" + std::to_string(i), .Enabled = false});
    }
    return migrateBoards(s);
  };
  Settings five = make(5, 2);
  EXPECT_TRUE((*five.Boards)[0].Auto);
  EXPECT_FALSE((*five.Boards)[5].Auto);
  EXPECT_EQ((*five.Boards)[0].Note, "");
  EXPECT_EQ(five.BoardsVersion, 1);
  // With a tie, disabled < enabled is false, so nothing becomes automatic.
  Settings two = make(2, 2);
  EXPECT_FALSE((*two.Boards)[0].Auto);
}

TEST(BoardPicks, ASettingsReadMigratesARecordWithoutVersion) {
  // Boards of a record written before automatic boards existed: the
  // enabled ones became picks when more were on than off.
  auto board = [](std::string slug, bool on) {
    return base::Sprintf(R"({"source":"lever","slug":%q,"company":"Co","enabled":%s,"note":"n"})",
                         slug, on ? "true" : "false");
  };
  struct Case {
    int on, off;
    std::vector<std::string> shown;  // slugs after the read, in order
  } cases[] = {
      // on0 is still picked and shows as a pick (picks follow the user's
      // own boards); the other picks are gone; the boards that were off
      // stay the user's own.
      {5, 2, {"off0", "off1", "on0"}},
      // As many off as on: nothing was a pick, every board is the user's.
      {2, 2, {"on0", "on1", "off0", "off1"}},
  };
  for (const Case& c : cases) {
    testing::Harness h;
    std::string boards;
    for (int i = 0; i < c.on + c.off; ++i) {
      if (i > 0) boards += ",";
      boards += i < c.on ? board("on" + std::to_string(i), true)
                         : board("off" + std::to_string(i - c.on), false);
    }
    // Written as raw JSON to leave out the version, which the read must then fill in; the last
    // check expects 1.
    ASSERT_TRUE(h.ts.store->Set("pipeline.settings", R"({"boards":[)" + boards + "]}").has_value());
    Options o = h.options();
    o.Picks = [](const base::Context&, const profile::Profile&, const Settings&, BoardPicks*) {
      // The same fixed set serves both cases. In the second one on0 is also the user's own board,
      // and is expected once, in its old place and not automatic.
      pickSet p;
      p.entries["lever:on0"] = {"lever", "on0", "Co", "", ""};
      p.chosen["lever:on0"] = true;
      p.order = {"lever:on0"};
      return p;
    };
    auto s = h.make(o);
    auto got = s->GetSettings(base::Background());
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    std::vector<std::string> slugs;
    for (const BoardSetting& b : *got->Boards) {
      slugs.push_back(b.Slug);
      EXPECT_EQ(b.Note, "") << b.Slug;
      EXPECT_EQ(b.Auto, c.on == 5 && b.Slug == "on0") << b.Slug;
    }
    EXPECT_EQ(slugs, c.shown) << c.on << " on, " << c.off << " off";
    EXPECT_EQ(got->BoardsVersion, 1);
  }
}

TEST(SyncProfilePicks, ASettingsReadMakesTheProfilesSearches) {
  testing::Harness h;
  h.prof.Preferences.TargetRoles = {"Chef"};
  h.prof.Preferences.Locations = {"Berlin"};
  auto s = h.make();
  auto shown = s->GetSettings(base::Background());
  ASSERT_TRUE(shown.has_value()) << shown.error().Message();
  ASSERT_EQ(shown->Boards->size(), 1u);
  EXPECT_EQ((*shown->Boards)[0].Source, "google_jobs");
  EXPECT_EQ((*shown->Boards)[0].Company, "Search: Chef");
  EXPECT_FALSE(shown->AutoSearchKey.empty());
  // The roles change: the next read follows them.
  h.prof.Preferences.TargetRoles = {"Baker"};
  shown = s->GetSettings(base::Background());
  ASSERT_TRUE(shown.has_value());
  ASSERT_EQ(shown->Boards->size(), 1u);
  EXPECT_EQ((*shown->Boards)[0].Company, "Search: Baker");
}

TEST(SyncProfilePicks, StoresTheAutomaticSearchesOnce) {
  testing::Harness h;
  h.prof.Preferences.TargetRoles = {"Chef"};
  h.prof.Preferences.Locations = {"Berlin"};
  int calls = 0;
  BoardPicker picker{PicksOptions{
      .Store = h.ts.store.get(),
      .Picks = [&](const base::Context&, const ats::PicksRequest& r)
          -> base::Result<ats::PicksResponse> {
        ++calls;
        // The search made from the target role is expected to exist before the backend is asked,
        // since companionSearches feeds it into the request.
        EXPECT_EQ(r.Searches.size(), 1u);
        return picked();
      },
      .Now = [&] { return h.clock.Now(); }}};
  Options o = h.options();
  o.Picks = picker.func();
  auto s = h.make(o);
  ASSERT_TRUE(s->SyncProfilePicks(base::Background()).has_value());
  Settings stored = defaultSettings();
  // Reads the record directly from the store; GetSettings would merge the picks in and hide
  // whether they had been saved.
  ASSERT_TRUE(h.ts.store->LoadSettings(stored).has_value());
  ASSERT_EQ(stored.Boards->size(), 1u);  // picked boards are never stored
  EXPECT_EQ((*stored.Boards)[0].Company, "Search: Chef");
  EXPECT_FALSE(stored.AutoSearchKey.empty());
  EXPECT_EQ(calls, 1);

  auto shown = s->GetSettings(base::Background());
  ASSERT_TRUE(shown.has_value());
  // The stored search plus the two boards of picked(), which are merged in on the read.
  EXPECT_EQ(shown->Boards->size(), 3u);
  EXPECT_EQ(shown->Picks->Count, 2);
}

}  // namespace
}  // namespace kestrova::pipeline
