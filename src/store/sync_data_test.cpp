// The synced snapshot: reading it and putting it back.
#include "store/sync_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/job_test_support.h"
#include "store/profile_layers.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::Column;
using testing::kT0;
using testing::MustExec;
using testing::NamedProfile;
using testing::One;


// Leaves CreatedAt and UpdatedAt unset, so the restore has to supply the stored times unless a
// test fills them in. The restore test expects an empty source to be stored as "user".
bank::Achievement MakeEntry(std::string_view id, std::string_view title, std::string_view source = "") {
  bank::Achievement a;
  a.ID = std::string(id);
  a.Title = std::string(title);
  a.Source = std::string(source);
  return a;
}

// Writes the row in SQL so that the test picks updated_at itself instead of taking it from the
// clock. The id is bound three times, for the id column, the JSON id and the title, so local-1
// gets the title "Stored local-1".
void StoreEntry(Store& s, std::string_view id, std::string_view updated_at) {
  MustExec(s,
           "INSERT INTO achievements (id, json, source, created_at, updated_at) "
           "VALUES (?, json_object('id', ?, 'title', 'Stored ' || ?, 'source', 'user'), 'user', ?, ?)",
           {id, id, id, updated_at, updated_at});
}

TEST(GetSyncData, EmptyStoreGivesAnEmptySnapshot) {
  ClockStore cs;
  // Set to empty text, which the snapshot treats like a key that is not set, so State stays empty
  // although the key was written.
  ASSERT_TRUE(cs.s().Set("profile.seen", "").has_value());
  const std::vector<std::string> keys = {"profile.seen", "onboarding.step"};
  auto d = GetSyncData(cs.s(), keys);
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  EXPECT_TRUE(d->Empty());
  EXPECT_TRUE(d->State.empty());
  EXPECT_TRUE(d->UpdatedAt.IsZero());

  // State alone does not make a snapshot non-empty.
  ASSERT_TRUE(cs.s().Set("onboarding.step", "2").has_value());
  d = GetSyncData(cs.s(), keys);
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d->Empty());
  EXPECT_EQ(d->State, (std::map<std::string, std::string>{{"onboarding.step", "2"}}));
}

TEST(GetSyncData, ReadsLayersBankAskedKeysAndTheLatestTime) {
  ClockStore cs;
  ASSERT_TRUE(SaveSource(cs.s(), "user", NamedProfile("Me")).has_value());  // 10:00
  StoreEntry(cs.s(), "b-1", "2024-05-01T09:00:00Z");
  StoreEntry(cs.s(), "a-2", "2024-05-01T11:30:00.25Z");
  ASSERT_TRUE(cs.s().Set("profile.seen", "{}").has_value());
  ASSERT_TRUE(cs.s().Set("not.asked", "x").has_value());

  // One listed key is set and the other is not, while not.asked is set but not listed; only
  // profile.seen meets both conditions and reaches State.
  const std::vector<std::string> keys = {"profile.seen", "bank.deleted"};
  auto d = GetSyncData(cs.s(), keys);
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  EXPECT_FALSE(d->Empty());
  ASSERT_EQ(d->Sources.size(), 1u);
  EXPECT_EQ(d->Sources.at("user").Basics.Name, "Me");
  ASSERT_EQ(d->Achievements.size(), 2u);
  EXPECT_EQ(d->Achievements[0].ID, "a-2");  // most recently changed first
  EXPECT_EQ(d->Achievements[1].ID, "b-1");
  EXPECT_EQ(d->State, (std::map<std::string, std::string>{{"profile.seen", "{}"}}));
  // The layer was saved at 10:00 and the entries changed at 09:00 and 11:30:00.25, so a-2 gives
  // the latest time; its quarter second must survive as 250000000 nanoseconds.
  EXPECT_EQ(d->UpdatedAt, base::Date(2024, 5, 1, 11, 30, 0, 250000000, base::Location::UTC()));

  // A layer newer than every achievement sets the time.
  cs.clock.Advance(3 * base::Hour);
  ASSERT_TRUE(SaveSource(cs.s(), "resume", NamedProfile("CV")).has_value());
  d = GetSyncData(cs.s(), keys);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->UpdatedAt, kT0.Add(3 * base::Hour));

  // An undecodable layer fails the snapshot, naming it.
  MustExec(cs.s(), "UPDATE profile_sources SET json = 'nope' WHERE source = 'resume'");
  d = GetSyncData(cs.s(), keys);
  ASSERT_FALSE(d.has_value());
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with the prefix; the decoder's own text after it is left open.
  EXPECT_EQ(d.error().Message().rfind("source resume: ", 0), 0u) << d.error().Message();
}

// A store holding layers, achievements and keys that a restore must replace.
void Populate(Store& s) {
  // The ASSERT macros return from the function they stand in, which is why this helper returns
  // void.
  ASSERT_TRUE(SaveSource(s, "user", NamedProfile("Local user")).has_value());
  ASSERT_TRUE(SaveSource(s, "linkedin", NamedProfile("Local LinkedIn")).has_value());
  StoreEntry(s, "local-1", "2024-01-01T00:00:00Z");
  ASSERT_TRUE(s.Set("a", "old a").has_value());
  ASSERT_TRUE(s.Set("b", "old b").has_value());
  ASSERT_TRUE(s.Set("c", "old c").has_value());
}

TEST(RestoreSyncData, ReplacesLayersBankAndOnlyTheListedKeys) {
  ClockStore cs;
  Populate(cs.s());
  // Populate wrote its layers at 10:00. Moving to 11:00 lets the updated_at checks below tell a
  // layer stored by the restore from one left over.
  cs.clock.Advance(base::Hour);

  SyncData d;
  d.Sources["resume"] = NamedProfile("Synced CV");
  d.Sources["user"] = NamedProfile("Synced user");
  d.Sources["../../evil"] = NamedProfile("Not a layer");  // outside input: unknown sources are not stored
  bank::Achievement dated = MakeEntry("dated-1", "Dated", "interview");
  // 09:00 at three hours behind UTC is 12:00 UTC, the value the created_at column must show.
  dated.CreatedAt = base::Date(2023, 2, 1, 9, 0, 0, 0, base::FixedZone("BRT", -3 * 3600));
  d.Achievements.push_back(dated);
  d.Achievements.push_back(MakeEntry("  ", "  Cut costs  "));  // gets the id normalization gives
  // Same id as the first entry, with other content and times: the restore must take its title,
  // source and UpdatedAt but drop this June CreatedAt in favour of the February one.
  bank::Achievement twice = MakeEntry("dated-1", "Dated again", "resume");
  twice.CreatedAt = base::Date(2023, 6, 1, 0, 0, 0, 0, base::Location::UTC());
  twice.UpdatedAt = base::Date(2023, 7, 1, 0, 0, 0, 0, base::Location::UTC());
  d.Achievements.push_back(twice);
  d.State = {{"a", "new a"}, {"c", "never written"}, {"bank.deleted", "[\"id:x\"]"}};
  // Far in the future, so it would show up in the stored times if the restore took them from the
  // snapshot's own UpdatedAt.
  d.UpdatedAt = base::Date(2030, 1, 1, 0, 0, 0, 0, base::Location::UTC());

  const std::vector<std::string> keys = {"a", "b"};
  auto r = RestoreSyncData(cs.s(), d, keys);
  ASSERT_TRUE(r.has_value()) << r.error().Message();

  // Comparing the full list also shows that the local linkedin layer is gone and the unknown
  // source was not stored.
  EXPECT_EQ(Column(cs.s(), "SELECT source || '=' || updated_at FROM profile_sources ORDER BY source"),
            (std::vector<std::string>{"resume=2024-05-01T11:00:00Z", "user=2024-05-01T11:00:00Z"}));
  EXPECT_EQ(SourceRead(cs.s(), "user")->Profile.Basics.Name, "Synced user");

  // "a" is set, "b" (listed, absent from the snapshot) deleted, "c" and the
  // snapshot's unlisted "bank.deleted" untouched.
  EXPECT_EQ(cs.s().Get("a").value(), "new a");
  // Counting rows tells a deleted key from one stored as empty text.
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM app_state WHERE key = 'b'"), "0");
  EXPECT_EQ(cs.s().Get("c").value(), "old c");
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM app_state WHERE key = 'bank.deleted'"), "0");

  // Worked out from an empty id and a trimmed title. The row made from the blank id and padded
  // title must get the same id, so normalization has to come before the id is derived. That entry
  // had no times, so both columns show the clock's 11:00.
  const std::string cut_id = bank::AchievementID(bank::NormalizeAchievement(MakeEntry("", "Cut costs")));
  EXPECT_EQ(Column(cs.s(), "SELECT id || '|' || source || '|' || created_at || '|' || updated_at "
                           "FROM achievements ORDER BY id"),
            (std::vector<std::string>{
                cut_id + "|user|2024-05-01T11:00:00Z|2024-05-01T11:00:00Z",
                // The second entry with the same id replaces the first one's
                // content and update time but keeps its creation time.
                "dated-1|resume|2023-02-01T12:00:00Z|2023-07-01T00:00:00Z",
            }));
  EXPECT_EQ(One(cs.s(), "SELECT json_extract(json, '$.title') FROM achievements WHERE id = 'dated-1'"),
            "Dated again");
  // The stored record is the normal form; its own times stay as they were.
  EXPECT_EQ(One(cs.s(), "SELECT json_extract(json, '$.title') || '|' || "
                        "json_extract(json, '$.createdAt') FROM achievements WHERE id = ?",
                {cut_id}),
            "Cut costs|0001-01-01T00:00:00Z");
}

TEST(RestoreSyncData, AnEmptySnapshotClearsEverythingListed) {
  ClockStore cs;
  Populate(cs.s());
  const std::vector<std::string> keys = {"a", "b"};
  ASSERT_TRUE(RestoreSyncData(cs.s(), SyncData{}, keys).has_value());
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM profile_sources"), "0");
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM achievements"), "0");
  EXPECT_EQ(Column(cs.s(), "SELECT key FROM app_state WHERE key IN ('a', 'b', 'c')"),
            (std::vector<std::string>{"c"}));
}

TEST(RestoreSyncData, AFailureInsideRollsEverythingBack) {
  struct Case {
    const char* name;
    const char* trigger;
    // The whole message, compared for equality. Only the layer case carries the "restore source"
    // text; the other two errors come through as the trigger raised them.
    const char* want_prefix;
  };
  const Case cases[] = {
      {"key write", "CREATE TRIGGER boom BEFORE INSERT ON app_state WHEN NEW.key = 'a' "
                    "BEGIN SELECT RAISE(ABORT, 'forced failure'); END",
       "forced failure"},
      {"layer insert", "CREATE TRIGGER boom BEFORE INSERT ON profile_sources WHEN NEW.source = 'resume' "
                       "BEGIN SELECT RAISE(ABORT, 'forced failure'); END",
       "restore source resume: forced failure"},
      {"achievement insert", "CREATE TRIGGER boom BEFORE INSERT ON achievements "
                             "BEGIN SELECT RAISE(ABORT, 'forced failure'); END",
       "forced failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockStore cs;
    Populate(cs.s());
    // Installed after Populate, whose own inserts of key a and of local-1 would otherwise hit the
    // trigger.
    MustExec(cs.s(), c.trigger);
    SyncData d;
    d.Sources["resume"] = NamedProfile("Synced CV");
    d.Achievements.push_back(MakeEntry("synced-1", "Synced"));
    d.State = {{"a", "new a"}};
    // b comes first and is missing from State, so a restore that follows the list has already
    // deleted it when the write of a fails. Finding "old b" afterwards then shows that the
    // deletion was undone too.
    const std::vector<std::string> keys = {"b", "a"};
    auto r = RestoreSyncData(cs.s(), d, keys);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), c.want_prefix);

    EXPECT_EQ(Column(cs.s(), "SELECT source FROM profile_sources ORDER BY source"),
              (std::vector<std::string>{"linkedin", "user"}));
    EXPECT_EQ(Column(cs.s(), "SELECT id FROM achievements"), (std::vector<std::string>{"local-1"}));
    EXPECT_EQ(cs.s().Get("a").value(), "old a");
    EXPECT_EQ(cs.s().Get("b").value(), "old b");
  }
}

}  // namespace
}  // namespace kestrova::store
