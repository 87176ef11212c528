/*
 * Checks the sync records from received text to stored entry. Small snapshots, built by the
 * helpers or parsed from JSON, go through hashing, merging, comparison and the conflict record,
 * all without a database. The last two tests open a store in a temporary directory of their own
 * and write the sync state and the undo backup through it, damaged entries included. Tables of
 * cases hold the rules for emptiness, merging and conflict causes, so a changed rule shows up as
 * one failing row.
 */
#include "app/syncdata/sync_snapshot.h"

#include <gtest/gtest.h>

#include "base/files.h"

namespace kestrova::app {
namespace {

using base::json::Value;

// Starts from a default-constructed profile, not profile::New(), whose preferences already hold
// two filled fields. The summary test relies on this when it expects zero preferences.
profile::Profile person(std::string name, std::vector<std::string> skills = {}) {
  profile::Profile p;
  p.Basics.Name = std::move(name);
  p.Skills = std::move(skills);
  return p;
}

// Fields other than the id and title keep their defaults, so two entries with the same arguments
// are equal and a changed title is their only difference.
bank::Achievement achievement(std::string id, std::string title) {
  bank::Achievement a;
  a.ID = std::move(id);
  a.Title = std::move(title);
  return a;
}

// UpdatedAt stays zero, and the merge test reads that back from its result.
Snapshot snap(profile::Layers layers, std::vector<bank::Achievement> bank = {},
              std::map<std::string, std::string> state = {}) {
  Snapshot s;
  s.Format = 1;
  s.Sources = std::move(layers);
  // Merges from s.Sources because layers has already been moved from. A test that edits a layer
  // later has to run this merge again, or Merged keeps the old values.
  s.Merged = profile::Merge(s.Sources, profile::Seen{});
  s.Achievements = std::move(bank);
  s.State = std::move(state);
  return s;
}

TEST(SyncSnapshot, HashIgnoresMapOrderAndTheUnhashedMembers) {
  // The same content received in other member and key orders.
  const char* a =
      R"({"format":1,"sources":{"user":{"basics":{"name":"Ana"}},"resume":{"skills":["Go"]}},)"
      R"("state":{"onboarding.step":"done","exclusions_prefilled":"true"},"achievements":[]})";
  // Beyond the order, this text has null where the first has an empty achievements list, and adds
  // a merged name and a time. None of these may change the hash, or two devices with equal content
  // would see a difference.
  const char* b =
      R"({"achievements":null,"state":{"exclusions_prefilled":"true","onboarding.step":"done"},)"
      R"("sources":{"resume":{"skills":["Go"]},"user":{"basics":{"name":"Ana"}}},"format":1,)"
      R"("merged":{"basics":{"name":"other"}},"updatedAt":"2026-01-02T03:04:05Z"})";
  base::Result<Snapshot> x = parseSnapshot(a);
  base::Result<Snapshot> y = parseSnapshot(b);
  ASSERT_TRUE(x) << x.error().Message();
  ASSERT_TRUE(y) << y.error().Message();
  EXPECT_EQ(x->hash(), y->hash());
  // SHA-256 gives 32 bytes, and two hex digits for each make 64 characters.
  EXPECT_EQ(x->hash().size(), 64u);
  EXPECT_EQ(x->hash().find_first_not_of("0123456789abcdef"), std::string::npos);
  // The counter-check: a changed state entry must give another hash, so the equality above cannot
  // come from a constant.
  y->State["onboarding.step"] = "profile";
  EXPECT_NE(x->hash(), y->hash());
}

TEST(SyncSnapshot, ParseRefusesOtherFormatsAndUnreadableText) {
  // A missing "format" leaves the member at its initial 0, so it is refused with the same message
  // as format 2. The cut-off text fails earlier, in the JSON reader, whose own message is passed
  // on.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"format":2,"sources":{}})",
       "the synced profile was saved by a newer version of Kestrova (format 2): update the app"},
      {R"({"sources":{}})",
       "the synced profile was saved by a newer version of Kestrova (format 0): update the app"},
      {R"({"format":1,"sources":)", "the synced profile is unreadable: unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    base::Result<Snapshot> s = parseSnapshot(c.text);
    ASSERT_FALSE(s) << c.text;
    EXPECT_EQ(s.error().Message(), c.message);
  }
}

TEST(SyncSnapshot, AutoModeNeverArrivesAndStaysOnItsDevice) {
  base::Result<Snapshot> s = parseSnapshot(
      R"({"format":1,"sources":{"user":{"automation":{"mode":"auto","dailyApplyCap":4}}},)"
      R"("merged":{"automation":{"mode":"auto"}}})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Sources["user"].Automation.Mode, "companion");
  // The merged profile is rewritten too; changing the layers alone would leave "auto" in it.
  EXPECT_EQ(s->Merged.Automation.Mode, "companion");

  profile::Layers incoming{{"user", person("Ana")}, {"resume", person("Ana", {"Go"})}};
  profile::Layers local_auto{{"user", person("Ana")}};
  local_auto["user"].Automation.Mode = "auto";
  // This device is in auto mode: the incoming user layer takes the
  // defaults and auto mode.
  profile::Layers kept = keepLocalMode(incoming, local_auto);
  // The arriving user layer has no automation at all, so it gets the full defaults and not a lone
  // mode beside zero values.
  profile::Automation want = profile::Automation::Defaults();
  want.Mode = "auto";
  EXPECT_EQ(kept["user"].Automation, want);
  EXPECT_EQ(kept["resume"].Automation, profile::Automation{});
  // Set automation is kept, only the mode changes.
  incoming["user"].Automation.DailyApplyCap = 3;
  // A cap of 3 makes the automation non-empty, so the defaults must not replace it.
  EXPECT_EQ(keepLocalMode(incoming, local_auto)["user"].Automation.DailyApplyCap, 3);
  EXPECT_EQ(keepLocalMode(incoming, local_auto)["user"].Automation.Mode, "auto");
  // Not in auto mode here: nothing is added.
  EXPECT_EQ(keepLocalMode(incoming, {{"user", person("Ana")}})["user"].Automation.Mode, "");
  // No user layer arriving: returned as it came.
  profile::Layers no_user{{"resume", person("Ana")}};
  // Uses count() because operator[] would insert the very layer whose absence is checked.
  EXPECT_EQ(keepLocalMode(no_user, local_auto).count("user"), 0u);
}

TEST(SyncSnapshot, EmptyGenericValues) {
  // An object is empty when its members are, at any depth, so {"a":{"b":[]},"c":0} counts as
  // empty. A list is judged by its length alone: [null] and [0] are filled.
  struct Case {
    const char* json;
    bool empty;
  } cases[] = {
      {"null", true},        {"false", true},       {"0", true},         {"0.0", true},
      {"\"\"", true},        {"[]", true},          {"{}", true},        {R"({"a":{"b":[]},"c":0})", true},
      {"true", false},       {"1", false},          {"\"x\"", false},    {"[null]", false},
      {"[0]", false},        {R"({"a":{"b":1}})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isZeroJSON(Value::parse(c.json)), c.empty) << c.json;
}

TEST(SyncSnapshot, MergeGenericValues) {
  // False counts as empty, so it gives way to true instead of failing. For lists, the left order
  // stays and only new items are appended: Go, C joined with C, Rust, Go, SQL gives Go, C, Rust,
  // SQL. Filled values of different kinds, such as an object and a list, fail.
  struct Case {
    const char* a;
    const char* b;
    const char* merged;  // null: the merge fails
  } cases[] = {
      {R"({"x":1})", R"({"x":1})", R"({"x":1})"},
      {R"("")", R"("b")", R"("b")"},
      {R"("a")", R"("")", R"("a")"},
      {"false", "true", "true"},
      {R"({"name":"Ana","skills":[]})", R"({"skills":["Go"],"city":"Rio"})",
       R"({"name":"Ana","skills":["Go"],"city":"Rio"})"},
      {R"(["Go","C"])", R"(["C","Rust","Go","SQL"])", R"(["Go","C","Rust","SQL"])"},
      {R"({"a":{"b":"x"}})", R"({"a":{"b":"y"}})", nullptr},
      {R"("a")", R"("b")", nullptr},
      {"1", "2", nullptr},
      {R"({"a":1})", R"([1])", nullptr},
      {R"([1])", "1", nullptr},
  };
  for (const Case& c : cases) {
    auto [merged, ok] = mergeJSON(Value::parse(c.a), Value::parse(c.b));
    EXPECT_EQ(ok, c.merged != nullptr) << c.a << " + " << c.b;
    // The null check keeps a merge that wrongly succeeds from handing a null pointer to the
    // parser; the line above has already reported it.
    if (ok && c.merged != nullptr) {
      EXPECT_EQ(merged, Value::parse(c.merged)) << c.a << " + " << c.b;
    }
  }
}

TEST(SyncSnapshot, MergeSnapshots) {
  // One side filled the skills, the other left them empty.
  {
    auto [m, ok] = mergeSnapshots(snap({{"user", person("Ana", {"Go"})}}), snap({{"user", person("Ana")}}));
    ASSERT_TRUE(ok);
    EXPECT_EQ(m.Sources["user"].Skills, (std::vector<std::string>{"Go"}));
    EXPECT_EQ(m.Format, 1);
    EXPECT_TRUE(m.UpdatedAt.IsZero());
  }
  // Both added different skills: the local ones first.
  {
    auto [m, ok] = mergeSnapshots(snap({{"user", person("Ana", {"Go", "SQL"})}}),
                                  snap({{"user", person("Ana", {"Rust", "Go"})}, {"resume", person("Ana")}}));
    ASSERT_TRUE(ok);
    // "Go" is on both sides and stays once, at its local place; only "Rust" is appended.
    EXPECT_EQ(m.Sources["user"].Skills, (std::vector<std::string>{"Go", "SQL", "Rust"}));
    EXPECT_EQ(m.Sources.count("resume"), 1u);
  }
  // The same field filled differently.
  EXPECT_FALSE(mergeSnapshots(snap({{"user", person("Ana")}}), snap({{"user", person("Bia")}})).second);
  // Achievements: the same id must be the same entry.
  {
    // The account lists a2 before a1, yet a1 comes first in the result because the local entries
    // lead and the shared one is not repeated.
    auto [m, ok] = mergeSnapshots(snap({}, {achievement("a1", "Cut latency")}),
                                  snap({}, {achievement("a2", "Led team"), achievement("a1", "Cut latency")}));
    ASSERT_TRUE(ok);
    ASSERT_EQ(m.Achievements.size(), 2u);
    EXPECT_EQ(m.Achievements[0].ID, "a1");
    EXPECT_EQ(m.Achievements[1].ID, "a2");
  }
  // One id with two titles fails the whole merge; neither version is picked.
  EXPECT_FALSE(mergeSnapshots(snap({}, {achievement("a1", "Cut latency")}),
                              snap({}, {achievement("a1", "Cut latency by 40%")}))
                   .second);
  // State entries: an empty side gives way, two different values fail.
  {
    auto [m, ok] = mergeSnapshots(snap({}, {}, {{"onboarding.step", "done"}, {"bank.deleted", ""}}),
                                  snap({}, {}, {{"bank.deleted", "[\"id:x\"]"}, {"onboarding.completed", "true"}}));
    ASSERT_TRUE(ok);
    EXPECT_EQ(m.State, (std::map<std::string, std::string>{{"bank.deleted", "[\"id:x\"]"},
                                                           {"onboarding.completed", "true"},
                                                           {"onboarding.step", "done"}}));
  }
  EXPECT_FALSE(mergeSnapshots(snap({}, {}, {{"onboarding.step", "done"}}),
                              snap({}, {}, {{"onboarding.step", "profile"}}))
                   .second);
}

TEST(SyncSnapshot, DifferencesAndSummary) {
  Snapshot a = snap({{"user", person("Ana", {"Go"})}}, {achievement("a1", "x")});
  Snapshot b = snap({{"user", person("Bia", {"Go", "C"})}});
  // Section order here, while the conflict record below sorts the same three names and so puts
  // "bank" first.
  EXPECT_EQ(differences(a, b), (std::vector<std::string>{"basics", "skills", "bank"}));
  // Automation settings alone count as preferences.
  Snapshot c = a;
  c.Sources["user"].Automation.DailyApplyCap = 3;
  // Merged again so that the layers and the merged profile both carry the new cap.
  c.Merged = profile::Merge(c.Sources, profile::Seen{});
  EXPECT_EQ(differences(a, c), (std::vector<std::string>{"preferences"}));

  SyncConflict conflict;
  fillConflict(conflict, "https://b", "u1", "box (Linux)", a, b, syncState{});
  EXPECT_EQ(conflict.Differences, (std::vector<std::string>{"bank", "basics", "skills"}));
  EXPECT_EQ(conflict.Local.Skills, 1);
  EXPECT_EQ(conflict.Local.Bank, 1);
  EXPECT_EQ(conflict.Server.Skills, 2);
  // An untouched working profile's preferences: work mode and currency.
  EXPECT_EQ(filledFields(profile::New().Preferences), 2);
  EXPECT_EQ(conflict.Local.Preferences, 0);
  EXPECT_EQ(conflict.LocalOS, "Linux");
  EXPECT_FALSE(conflict.CanMerge);
  // ServerDevice is still empty at this point. fillConflict compares it but does not set it, so a
  // caller has to fill it in first.
  EXPECT_FALSE(conflict.ServerIsThisDevice);
  conflict.ServerDevice = "box (Linux)";
  // Refills the same record: the flag that was false for two different names must turn true for
  // identical snapshots.
  fillConflict(conflict, "https://b", "u1", "box (Linux)", a, a, syncState{});
  EXPECT_TRUE(conflict.ServerIsThisDevice);
  EXPECT_TRUE(conflict.CanMerge);

  base::Result<std::string> json = base::json::Marshal(SyncConflict{});
  ASSERT_TRUE(json);
  // An unset time is written as null and an empty list as [], so a reader of the record finds both
  // members present.
  EXPECT_NE(json->find(R"("localUpdatedAt":null)"), std::string::npos) << *json;
  EXPECT_NE(json->find(R"("differences":[])"), std::string::npos) << *json;
}

TEST(SyncSnapshot, ConflictCause) {
  // An empty state means no known base, not another account, although its identity does not match
  // either. With a foreign identity the account decides, with or without a hash. For the same
  // account, the hash separates "both_changed" from "unknown_base".
  struct Case {
    syncState state;
    const char* cause;
  } cases[] = {
      {{}, "unknown_base"},
      {{.Base = "https://b", .UserID = "u1"}, "unknown_base"},
      {{.Base = "https://b", .UserID = "u1", .Hash = "abc"}, "both_changed"},
      {{.Base = "https://b", .UserID = "u2", .Hash = "abc"}, "other_account"},
      {{.Base = "https://other", .UserID = "u1"}, "other_account"},
  };
  Snapshot a = snap({{"user", person("Ana")}});
  for (const Case& c : cases) {
    SyncConflict conflict;
    // Both sides are the same snapshot, so the cause can come only from the state.
    fillConflict(conflict, "https://b", "u1", "box", a, a, c.state);
    EXPECT_EQ(conflict.Cause, c.cause) << c.state.UserID << " " << c.state.Hash;
  }
}

TEST(SyncSnapshot, BackupLivesSevenDaysInclusive) {
  base::Result<base::TempDir> dir = base::TempDir::Make("sync-backup");
  ASSERT_TRUE(dir);
  base::Result<std::unique_ptr<store::Store>> st = store::Store::Open(dir->Join("data"));
  ASSERT_TRUE(st) << st.error().Message();
  store::Store& s = **st;
  base::Time at = *base::ParseRFC3339("2026-03-01T10:00:00Z");
  Snapshot kept = snap({{"user", person("Ana", {"Go"})}});
  ASSERT_TRUE(saveBackup(s, "local", kept, at));

  // Exactly seven days later, 2026-03-08T10:00:00Z, the backup still loads because the limit is
  // tested with "greater than"; one more second clears it.
  std::optional<syncBackupDoc> doc = loadBackup(s, at.Add(kBackupLife));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->Head.Replaced, "local");
  EXPECT_EQ(doc->Head.At, at);
  EXPECT_EQ(doc->Head.Summary.Skills, 1);
  EXPECT_EQ(doc->Kept.Sources["user"].Basics.Name, "Ana");

  EXPECT_FALSE(loadBackup(s, at.Add(kBackupLife + base::Second)));
  EXPECT_EQ(*s.Get(kSyncBackupKey), "");  // cleared, not just hidden
  // Even a time within the limit finds nothing now, since the expired read above emptied the
  // entry.
  EXPECT_FALSE(loadBackup(s, at));

  // Damaged text and a backup without a time are no backup; the entry stays.
  ASSERT_TRUE(s.Set(kSyncBackupKey, R"({"replaced":"local","snapshot":{}})"));
  EXPECT_FALSE(loadBackup(s, at));
  EXPECT_NE(*s.Get(kSyncBackupKey), "");
  ASSERT_TRUE(s.Set(kSyncBackupKey, "{"));
  EXPECT_FALSE(loadBackup(s, at));
}

TEST(SyncSnapshot, StateReadsEmptyWhenMissingOrDamaged) {
  base::Result<base::TempDir> dir = base::TempDir::Make("sync-state");
  ASSERT_TRUE(dir);
  base::Result<std::unique_ptr<store::Store>> st = store::Store::Open(dir->Join("data"));
  ASSERT_TRUE(st);
  store::Store& s = **st;
  EXPECT_EQ(loadSyncState(s).UserID, "");
  ASSERT_TRUE(saveSyncState(s, syncState{.Base = "b", .UserID = "u", .Version = 3, .Hash = "h"}));
  syncState back = loadSyncState(s);
  EXPECT_TRUE(back.belongsTo("b", "u"));
  EXPECT_EQ(back.Version, 3);
  // Replace is false here and is left out of the text; reading it back gives false again from the
  // member's default.
  EXPECT_EQ(s.Get(kSyncStateKey)->find("replace"), std::string::npos);
  ASSERT_TRUE(s.Set(kSyncStateKey, "not json"));
  // The version 3 saved earlier must not survive: damaged text gives a fresh state, as if nothing
  // had ever been exchanged.
  EXPECT_EQ(loadSyncState(s).Version, 0);
}

}  // namespace
}  // namespace kestrova::app
