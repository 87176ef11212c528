/*
 * Checks the settings rules at three levels: normalizeWith and nextRunAt called directly, the
 * service's load and save, and the dashboard. The direct tests need no store; the others build a
 * Harness and use h.ts to read back what a save really wrote. GetSettings hands out a view with
 * the picked boards merged in, and SaveSettings takes such a view apart again, so the save tests
 * compare an edited view with the stored record. Times are offsets from kT0.
 */
#include "pipeline/settings.h"

#include <gtest/gtest.h>

#include "ats/boards/google_jobs.h"
#include "pipeline/test_support.h"

namespace kestrova::pipeline {
namespace {

using testing::Harness;
using testing::kT0;

// Each row holds raw values and the expected result. The first two go past the limits: 0 and 500
// hours become 1 and 168, scores of -5 and 9000 become 0 and 5000. The rest settle the mode:
// "auto" and "manual" are kept as given, while an empty or unknown mode is derived from the score
// limit, 200 giving "auto" and 300 giving "manual".
TEST(NormalizeWith, ClampsRangesAndPicksBudgetMode) {
  struct Case {
    int64_t every, maxScore;
    std::string mode;
    int64_t maxTailor, minScore;
    int64_t wantEvery, wantScore;
    std::string wantMode;
    int64_t wantTailor, wantMin;
  };
  const Case cases[] = {
      {0, -5, "", 150, -1, 1, 0, "manual", 100, 0},
      {500, 9000, "auto", 10, 101, 168, 5000, "auto", 10, 100},
      {6, 200, "", 10, 70, 6, 200, "auto", 10, 70},
      {6, 300, "", 10, 70, 6, 300, "manual", 10, 70},
      {6, 200, "manual", 10, 70, 6, 200, "manual", 10, 70},
      {6, 200, "weird", 10, 70, 6, 200, "auto", 10, 70},
  };
  for (const Case& c : cases) {
    Settings s;
    s.RunEveryHours = c.every;
    s.MaxScorePerRun = c.maxScore;
    s.ScoreBudgetMode = c.mode;
    s.MaxTailorPerRun = c.maxTailor;
    s.MinScoreToTailor = c.minScore;
    // With an empty pickSet no board is added, so the row's own numbers decide the outcome.
    Settings n = normalizeWith(s, pickSet{});
    EXPECT_EQ(n.RunEveryHours, c.wantEvery);
    EXPECT_EQ(n.MaxScorePerRun, c.wantScore);
    EXPECT_EQ(n.ScoreBudgetMode, c.wantMode) << c.mode << " " << c.maxScore;
    EXPECT_EQ(n.MaxTailorPerRun, c.wantTailor);
    EXPECT_EQ(n.MinScoreToTailor, c.wantMin);
    EXPECT_EQ(n.BoardsVersion, 1);
  }
}

// Seven boards and one pick go in and four boards come out. The second greenhouse entry repeats
// the first once case and spaces are evened out, "monster" is no known source, one lever slug is
// blank, and the automatic ashby board is named by no pick. What remains is greenhouse, lever, the
// Google Jobs search and the pick.
TEST(NormalizeWith, BoardRule) {
  Settings s;
  s.Boards = std::vector<BoardSetting>{
      {.Source = " Greenhouse ", .Slug = "acme", .Company = "First", .Enabled = true},
      {.Source = "greenhouse", .Slug = "acme", .Company = "Second", .Enabled = true},
      {.Source = "monster", .Slug = "x", .Enabled = true},
      {.Source = "lever", .Slug = " ", .Enabled = true},
      {.Source = "lever", .Slug = "beta", .Company = "Beta", .Enabled = true, .Note = "drop me"},
      {.Source = "google_jobs", .Slug = "q=rust&pages=2", .Company = "Rust", .Enabled = true,
       .Note = "keep me"},
      {.Source = "ashby", .Slug = "gone", .Enabled = true, .Auto = true},
  };
  // A pick is spread over three members under one key, source and slug joined by a colon: the
  // board's description, whether it is chosen, and its place in the order.
  pickSet picks;
  picks.entries["workable:picked"] = {"workable", "picked", "Picked Co", "Software", "found it"};
  picks.chosen["workable:picked"] = true;
  picks.order = {"workable:picked"};
  Settings n = normalizeWith(s, picks);
  ASSERT_TRUE(n.Boards);
  const auto& b = *n.Boards;
  // Stops the test here on a wrong count, since the indexes below would otherwise read past the
  // end. The user's boards keep their relative order and the pick follows them.
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].Source, "greenhouse");
  EXPECT_EQ(b[0].Company, "First");
  EXPECT_EQ(b[1].Source, "lever");
  // The note is dropped from the lever board but kept on the Google Jobs search, though both are
  // the user's own.
  EXPECT_EQ(b[1].Note, "");
  EXPECT_EQ(b[2].Source, "google_jobs");
  EXPECT_EQ(b[2].Note, "keep me");
  EXPECT_EQ(b[3].Slug, "picked");
  EXPECT_TRUE(b[3].Auto);
  EXPECT_TRUE(b[3].Enabled);  // follows the pick
  EXPECT_TRUE(b[3].Picked);
  EXPECT_EQ(b[3].Industry, "Software");
}

// The next run is the last start plus the interval, but no earlier than now. With the default 6
// hours, a start 2 hours ago gives kT0 plus 4 hours; a start 7 hours ago was due an hour ago and
// gives kT0, as does having no earlier run. With AutoRun off there is no next run at all.
TEST(NextRunAt, Table) {
  Settings on = normalizeWith(defaultSettings(), {});
  on.AutoRun = true;
  Settings off = on;
  off.AutoRun = false;
  store::PipelineRun two_ago;
  two_ago.StartedAt = kT0.Add(-2 * base::Hour);
  store::PipelineRun seven_ago;
  seven_ago.StartedAt = kT0.Add(-7 * base::Hour);
  EXPECT_FALSE(nextRunAt(two_ago, kT0, off));
  EXPECT_EQ(*nextRunAt(two_ago, kT0, on), kT0.Add(4 * base::Hour));
  EXPECT_EQ(*nextRunAt(seven_ago, kT0, on), kT0);
  EXPECT_EQ(*nextRunAt(std::nullopt, kT0, on), kT0);
}

TEST(Settings, EmptyStoreGivesDefaults) {
  Harness h;
  auto s = h.make();
  auto got = s->GetSettings(base::Background());
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->BoardsVersion, 1);
  EXPECT_FALSE(got->AutoRun);
  EXPECT_EQ(got->RunEveryHours, 6);
  EXPECT_EQ(got->MaxScorePerRun, 200);
  EXPECT_EQ(got->ScoreBudgetMode, "auto");
  EXPECT_EQ(got->MaxTailorPerRun, 10);
  EXPECT_EQ(got->MinScoreToTailor, 70);
  EXPECT_TRUE(got->AITriage);
  EXPECT_FALSE(got->TriageExcludeAgencies);
}

// The view shows both picks, yet a save keeps just the one the user changed. The untouched pick is
// left out of the store because the picks supply it again on the next load.
TEST(Settings, SaveClampsAndStoresOnlyUserBoards) {
  Harness h;
  Options o = h.options();
  // Returns the same two picks on every call, so the load and the later save judge the boards
  // against the same set.
  o.Picks = [](const base::Context&, const profile::Profile&, const Settings&, BoardPicks*) {
    pickSet p;
    p.entries["lever:auto"] = {"lever", "auto", "Auto Co", "", ""};
    p.chosen["lever:auto"] = true;
    p.entries["lever:off"] = {"lever", "off", "Off Co", "", ""};
    p.chosen["lever:off"] = true;
    p.order = {"lever:auto", "lever:off"};
    return p;
  };
  auto s = h.make(o);
  auto cur = s->GetSettings(base::Background());
  ASSERT_TRUE(cur.has_value());
  ASSERT_EQ(cur->Boards->size(), 2u);
  Settings edited = *cur;
  edited.RunEveryHours = 500;
  (*edited.Boards)[1].Enabled = false;  // the user turns a pick off
  ASSERT_TRUE(s->SaveSettings(base::Background(), edited).has_value());
  Settings stored;
  // Reads the store directly: GetSettings would merge the picks back in and hide what was saved.
  ASSERT_TRUE(h.ts->LoadSettings(stored).has_value());
  EXPECT_EQ(stored.RunEveryHours, 168);
  EXPECT_FALSE(stored.Picks);
  ASSERT_EQ(stored.Boards->size(), 1u);
  EXPECT_EQ((*stored.Boards)[0].Slug, "off");
  // Turning the pick off made it the user's board, so Auto is cleared. That is what lets the "off"
  // survive, as an automatic board would follow the pick again.
  EXPECT_FALSE((*stored.Boards)[0].Auto);
  EXPECT_FALSE((*stored.Boards)[0].Enabled);
}

// Builds a slug through the same normalizing the board code uses, so the test doesn't depend on
// how a slug is spelled out.
std::string slugOf(std::string q, int64_t pages) {
  return ats::GoogleJobsSearch{.Q = std::move(q), .Location = "Berlin", .Pages = pages}
      .Normalized()
      .first.Slug();
}

// Which automatic boards a save hands to the user: a search is judged
// against the stored automatic searches by its identity (letter case and
// page count aside), any other board against the picks; a board the picks
// no longer name stays automatic and leaves the list.
TEST(Settings, SaveMarksTheBoardsTheUserFlipped) {
  const std::string data = slugOf("Data Engineer", 2);
  struct Case {
    std::string name;
    std::vector<BoardSetting> stored;
    BoardSetting edited;
    std::optional<BoardSetting> want;  // as stored after the save; none: dropped
  };
  const BoardSetting autoSearch{.Source = "google_jobs", .Slug = data, .Company = "Data",
                                .Enabled = true, .Auto = true, .Note = "made from your roles"};
  // The form a search takes once it belongs to the user: no longer automatic, and without the note
  // that explained where it came from.
  BoardSetting userSearch = autoSearch;
  userSearch.Auto = false;
  userSearch.Note.clear();
  BoardSetting sameSearchOtherCase = autoSearch;
  // Differs from the stored slug in letter case and in pages, 3 against 2, which leaves the
  // search's identity alone.
  sameSearchOtherCase.Slug = slugOf("data engineer", 3);
  BoardSetting searchOff = autoSearch;
  searchOff.Enabled = false;
  BoardSetting searchOffMine = searchOff;
  searchOffMine.Auto = false;
  searchOffMine.Note.clear();
  const BoardSetting gone{.Source = "lever", .Slug = "gone", .Company = "Gone", .Enabled = true,
                          .Auto = true};
  const BoardSetting pickedOff{.Source = "lever", .Slug = "off", .Company = "Off Co",
                               .Enabled = false, .Auto = true};
  BoardSetting pickedOffMine = pickedOff;
  pickedOffMine.Auto = false;
  const std::vector<Case> cases = {
      {"search unchanged up to case and pages stays automatic", {autoSearch}, sameSearchOtherCase,
       sameSearchOtherCase},
      {"search switched off becomes the user's, its note cleared", {autoSearch}, searchOff,
       searchOffMine},
      {"search matching only a user's own board becomes the user's", {userSearch}, autoSearch,
       userSearch},
      {"vanished picked board stays automatic and is dropped", {}, gone, std::nullopt},
      {"picked board switched off becomes the user's", {}, pickedOff, pickedOffMine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    Options o = h.options();
    o.Picks = [](const base::Context&, const profile::Profile&, const Settings&, BoardPicks*) {
      pickSet p;
      p.entries["lever:off"] = {"lever", "off", "Off Co", "", ""};
      p.chosen["lever:off"] = true;
      p.order = {"lever:off"};
      return p;
    };
    Settings before = defaultSettings();
    before.Boards = c.stored;
    // Written straight to the store, so the starting boards are exactly the row's and no save rule
    // has touched them.
    ASSERT_TRUE(h.ts->SaveSettings(before).has_value());
    auto s = h.make(o);
    Settings edited = defaultSettings();
    // The edited list holds one board, so whatever is stored afterwards comes from that board
    // alone.
    edited.Boards = std::vector<BoardSetting>{c.edited};
    ASSERT_TRUE(s->SaveSettings(base::Background(), edited).has_value());
    Settings stored;
    ASSERT_TRUE(h.ts->LoadSettings(stored).has_value());
    // A save that leaves no boards may store no list at all; both forms count as empty here.
    std::vector<BoardSetting> got = stored.Boards.value_or(std::vector<BoardSetting>{});
    if (!c.want) {
      EXPECT_TRUE(got.empty()) << got.size();
      // A dropped board leaves nothing to compare, and got[0] would be out of range.
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Slug, c.want->Slug);
    EXPECT_EQ(got[0].Enabled, c.want->Enabled);
    EXPECT_EQ(got[0].Auto, c.want->Auto);
    EXPECT_EQ(got[0].Note, c.want->Note);
  }
}

// The source is written with a leading space and capitals, and is still recognised as a Google
// Jobs search. The message names the board by its company text, so the user can tell which search
// to correct, and carries no internal "ats: " prefix.
TEST(Settings, SaveRefusesBadGoogleJobsSearch) {
  Harness h;
  auto s = h.make();
  Settings edited = defaultSettings();
  edited.Boards = std::vector<BoardSetting>{
      {.Source = " Google_Jobs", .Slug = "q=rust&colour=red", .Company = "My search"}};
  auto err = s->SaveSettings(base::Background(), edited);
  ASSERT_FALSE(err.has_value());
  EXPECT_TRUE(err.error().Message().starts_with("Google Jobs search \"My search\": "))
      << err.error().Message();
  EXPECT_EQ(err.error().Message().find("ats: "), std::string::npos);
  Settings stored;
  auto found = h.ts->LoadSettings(stored);
  ASSERT_TRUE(found.has_value());
  // The load itself succeeds and reports that nothing is stored: a refused save writes no part of
  // the settings.
  EXPECT_FALSE(*found);
}

// The follow-up run started later than the main one, yet the main run stays the last run and sets
// the schedule.
TEST(Dashboard, NextRunAndFollowUpNotLastRun) {
  Harness h;
  auto s = h.make();
  auto id = store::StartPipelineRun(*h.ts, kT0.Add(-2 * base::Hour));
  ASSERT_TRUE(id.has_value());
  store::PipelineRun main{.ID = *id, .StartedAt = kT0.Add(-2 * base::Hour),
                          .FinishedAt = kT0.Add(-2 * base::Hour + base::Minute)};
  ASSERT_TRUE(store::FinishPipelineRun(*h.ts, main).has_value());
  auto fid = store::StartPipelineRun(*h.ts, kT0.Add(-base::Hour));
  ASSERT_TRUE(fid.has_value());
  store::PipelineRun follow{.ID = *fid, .StartedAt = kT0.Add(-base::Hour),
                            .FinishedAt = kT0.Add(-base::Hour), .FollowUp = true};
  ASSERT_TRUE(store::FinishPipelineRun(*h.ts, follow).has_value());

  auto d = s->GetDashboard(base::Background());
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  // AutoRun is off by default, so there is no next run to show yet.
  EXPECT_FALSE(d->NextRunAt);
  ASSERT_TRUE(d->LastRun);
  EXPECT_EQ(d->LastRun->ID, *id);
  EXPECT_EQ(d->DailyCap, 10);

  Settings on = defaultSettings();
  on.AutoRun = true;
  ASSERT_TRUE(s->SaveSettings(base::Background(), on).has_value());
  d = s->GetDashboard(base::Background());
  ASSERT_TRUE(d.has_value());
  ASSERT_TRUE(d->NextRunAt);
  // Counted from the main run: 2 hours ago plus 6 gives 4 hours ahead. Counting from the follow-up
  // would give 5.
  EXPECT_EQ(*d->NextRunAt, kT0.Add(4 * base::Hour));
}

}  // namespace
}  // namespace kestrova::pipeline
