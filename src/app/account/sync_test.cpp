/*
 * Drives the sync engine against a real store and preferences file in a temporary directory and a
 * fake account reached over HTTP. Most tests call steps directly on the test thread with a clock
 * that stands still, then compare the outcome word with the saved sync state, the stored layers
 * and the requests the account received. Tests of conflicts start from a fixture in which both
 * sides have already changed. The schedule is tested as plain arithmetic on times, and one last
 * test runs the real thread.
 */
#include "app/account/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/account/sync_testing.h"
#include "base/files.h"
#include "platform/http/client.h"
#include "store/profile_layers.h"
#include "store/sync_data.h"

namespace kestrova::app {
namespace {

using testing::FakeAccount;

profile::Profile person(std::string name, std::vector<std::string> skills = {}) {
  profile::Profile p;
  p.Basics.Name = std::move(name);
  p.Skills = std::move(skills);
  return p;
}

// The JSON of a snapshot another device uploaded.
std::string remote(profile::Layers layers, std::map<std::string, std::string> state = {},
                   int64_t format = 1) {
  Snapshot s;
  s.Format = format;
  s.Sources = std::move(layers);
  // Merged with an empty Seen, the same value that Engine's loadSeen returns, so both sides build
  // their merged profile alike.
  s.Merged = profile::Merge(s.Sources, profile::Seen{});
  s.State = std::move(state);
  return *base::json::Marshal(s);
}

// The engine with all its dependencies replaced or local. Its thread does not run unless a test
// calls start. sync is declared last and so destroyed first, which ends the thread before the
// store, account and mutexes it uses go away.
struct Engine {
  base::TempDir dir = *base::TempDir::Make("sync-engine");
  std::unique_ptr<store::Store> st = std::move(*store::Store::Open(dir.Join("data")));
  prefsFile prefs{dir.Join("data/prefs.json")};
  FakeAccount account;
  std::shared_ptr<api::Client> client = std::make_shared<api::Client>(api::ClientOptions{
      .BaseURL = account.URL(), .Token = "k", .HTTP = http::NewCurlClient(), .Timeout = 10 * base::Second});
  std::mutex idMu;
  // The user is just a label that the engine compares; the client always sends the token "k". That
  // is why a test can switch accounts by changing this string.
  syncIdentity id{.base = account.URL(), .user = "u1", .client = client, .ok = true};
  // Moves only when a test advances it, so times can be compared exactly.
  base::FakeClock clock{*base::ParseRFC3339("2026-03-01T10:00:00Z")};
  std::mutex evMu;
  std::vector<std::string> events;
  std::atomic<int> gateEntries = 0;
  base::Context ctx = base::Background();
  std::unique_ptr<profileSync> sync;

  // tweak runs after the defaults are filled in and before the engine takes the dependencies over
  // by value; changing them later would have no effect.
  explicit Engine(std::function<void(syncDeps&)> tweak = {}) {
    syncDeps d;
    d.store = [this]() -> base::Result<store::Store*> { return st.get(); };
    d.prefs = &prefs;
    d.identity = [this] {
      std::lock_guard lock(idMu);
      return id;
    };
    d.loadSeen = [] { return base::Result<profile::Seen>(profile::Seen{}); };
    d.workingName = [] { return std::string("Working Name"); };
    d.deviceName = [] { return std::string("box (Linux)"); };
    d.emit = [this](std::string_view name, const std::string& payload) {
      std::lock_guard lock(evMu);
      events.push_back(std::string(name) + " " + payload);
    };
    d.enterGate = [this] {
      // Counts the thread's steps alone, since steps called directly by a test do not pass the
      // gate.
      ++gateEntries;
      return true;
    };
    d.leaveGate = [] {};
    d.clock = &clock;
    if (tweak) tweak(d);
    sync = std::make_unique<profileSync>(std::move(d));
  }

  void save(std::string_view source, const profile::Profile& p) {
    // A failed ASSERT leaves save but not the test that called it.
    ASSERT_TRUE(store::SaveSource(*st, source, p));
  }
  void signInAs(std::string user) {
    std::lock_guard lock(idMu);
    // Changes the user and leaves client and ok alone, so after signOut this is not enough to be
    // signed in again.
    id.user = std::move(user);
  }
  void signOut() {
    std::lock_guard lock(idMu);
    id = syncIdentity{};
  }
  // For steps that should succeed: an error fails the test and gives an empty result. Tests that
  // expect an error call sync->step themselves.
  SyncResult step(bool full) {
    base::Result<SyncResult> r = sync->step(ctx, full);
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : SyncResult{};
  }
  // Read from the store and not from the engine, so it shows what would survive a restart.
  syncState state() { return loadSyncState(*st); }
  profile::Layers layers() { return *store::Sources(*st); }
  SyncStatus status() { return *sync->status(); }
};

// ---- the decision table ----

TEST(SyncStep, NothingOnEitherSide) {
  Engine e;
  SyncResult r = e.step(true);
  EXPECT_EQ(r.Outcome, "none");
  // Even with nothing to exchange the state is bound to this account, so a later change of user
  // can be noticed.
  EXPECT_TRUE(e.state().belongsTo(e.account.URL(), "u1"));
  // Looking at an empty account is not an exchange, so there is no time to show.
  EXPECT_FALSE(r.Status.LastSyncedAt);
  EXPECT_EQ(e.account.Puts(), 0);
  // Key/value entries alone are no content: nothing is uploaded.
  ASSERT_TRUE(e.st->Set("onboarding.step", "profile"));
  EXPECT_EQ(e.step(false).Outcome, "in_sync");
  EXPECT_EQ(e.account.Puts(), 0);
}

TEST(SyncStep, FirstUploadThenOnlyLocalChangesAreSent) {
  Engine e;
  profile::Profile me = person("Ana Lima", {"Go"});
  // Auto mode belongs to this device and must not reach the account, as the search in the sent
  // body checks below.
  me.Automation.Mode = "auto";
  e.save("user", me);
  ASSERT_TRUE(e.st->Set("onboarding.completed", "true"));
  SyncResult r = e.step(false);
  EXPECT_EQ(r.Outcome, "uploaded");
  // Version 0 stands for no copy known yet, so the upload is refused if another device stored one
  // in the meantime.
  EXPECT_EQ(e.account.server().Log().back().header.Get("If-Match"), "\"0\"");
  std::string sent = e.account.Uploaded();
  EXPECT_EQ(sent.find("\"mode\":\"auto\""), std::string::npos) << sent;
  EXPECT_NE(sent.find("\"onboarding.completed\":\"true\""), std::string::npos) << sent;
  EXPECT_EQ(e.account.Copy()->DeviceName, "box (Linux)");
  syncState s = e.state();
  EXPECT_EQ(s.Version, 1);
  // The hash is that of the snapshot as sent, without the auto mode. If it covered the raw local
  // profile, the next step would see a change that isn't there and upload again.
  EXPECT_EQ(s.Hash, parseSnapshot(sent)->hash());
  ASSERT_TRUE(r.Status.LastSyncedAt);
  EXPECT_EQ(*r.Status.LastSyncedAt, e.clock.Now());

  // Nothing changed: no network at all.
  int gets = e.account.Gets(), puts = e.account.Puts();
  EXPECT_EQ(e.step(false).Outcome, "in_sync");
  EXPECT_EQ(e.account.Gets(), gets);
  EXPECT_EQ(e.account.Puts(), puts);

  // A local change goes up against the last version.
  e.save("user", person("Ana Lima", {"Go", "SQL"}));
  EXPECT_EQ(e.step(false).Outcome, "uploaded");
  // The number is the version of the last exchange, 1, and the accepted upload makes it 2.
  EXPECT_EQ(e.account.server().Log().back().header.Get("If-Match"), "\"1\"");
  EXPECT_EQ(e.state().Version, 2);
}

TEST(SyncStep, RestoreKeepsThisDevicesAutoModeAndNamesTheProfile) {
  Engine e;
  // The spaces around the name are deliberate: the result must be its first word, "Bia", not an
  // empty string.
  e.account.Set(7, remote({{"user", person("  Bia Souza ", {"Rust"})}}, {{"onboarding.step", "done"}}));
  SyncResult r = e.step(true);
  EXPECT_EQ(r.Outcome, "restored");
  EXPECT_EQ(r.Name, "Bia");
  EXPECT_EQ(e.layers()["user"].Skills, (std::vector<std::string>{"Rust"}));
  EXPECT_EQ(*e.st->Get("onboarding.step"), "done");
  // A restore also leaves this mark in the store; a merge does not, as a later test checks.
  EXPECT_EQ(*e.st->Get("catchup.state"), "pending");
  EXPECT_EQ(e.state().Version, 7);

  // This device goes into auto mode, which is uploaded as companion mode.
  profile::Profile mine = e.layers()["user"];
  mine.Automation = profile::Automation::Defaults();
  mine.Automation.Mode = "auto";
  // A cap of 4 set here, to find out below whether more than the mode survives a restore.
  mine.Automation.DailyApplyCap = 4;
  e.save("user", mine);
  ASSERT_EQ(e.step(false).Outcome, "uploaded");
  EXPECT_EQ(e.account.Uploaded().find("\"mode\":\"auto\""), std::string::npos);
  // Then only the account's copy changes, without automation settings.
  e.account.Set(9, remote({{"user", person("", {"Rust", "C"})}}, {}));
  // Nothing changed locally since the upload, so the newer version 9 is taken over without a
  // conflict.
  r = e.step(true);
  EXPECT_EQ(r.Outcome, "restored");
  EXPECT_EQ(r.Name, "Working");  // no name in the copy: the working profile's
  profile::Layers after = e.layers();
  EXPECT_EQ(after["user"].Automation.Mode, "auto");
  // 10 and not the local 4: from this device's automation settings just the auto mode is carried
  // over a restore.
  EXPECT_EQ(after["user"].Automation.DailyApplyCap, 10);
  EXPECT_EQ(after["user"].Skills, (std::vector<std::string>{"Rust", "C"}));
  // A key the copy lacks is deleted.
  EXPECT_EQ(*e.st->Get("onboarding.step"), "");
}

TEST(SyncStep, NewerFormatChangesNothingLocal) {
  Engine e;
  e.save("user", person("Ana"));
  e.account.Set(3, remote({{"user", person("Bia")}}, {}, 2));
  // Reads a copy in format 2. The error must come before anything is written on either side, or
  // this device would lose data it cannot read.
  base::Result<SyncResult> r = e.sync->step(e.ctx, true);
  ASSERT_FALSE(r);
  const char* msg = "the synced profile was saved by a newer version of Kestrova (format 2): update the app";
  EXPECT_EQ(r.error().Message(), msg);
  // The failure also stays in the status, where the page can find it after the step has returned.
  EXPECT_EQ(e.status().Error, msg);
  EXPECT_EQ(e.layers()["user"].Basics.Name, "Ana");
  EXPECT_EQ(e.account.Puts(), 0);
}

// The saved state knows version 9 but the account answers with 2, so the saved hash no longer
// describes a common base. The local profile still matches that hash, so trusting it would look as
// if only the account had changed, and Bia would silently replace Ana. The user has to decide
// instead.
TEST(SyncStep, ResetCopyForgetsTheBase) {
  Engine e;
  e.save("user", person("Ana"));
  ASSERT_EQ(e.step(false).Outcome, "uploaded");
  std::string same = e.account.Uploaded();
  // The account's copy went back to an older version with other content.
  ASSERT_TRUE(saveSyncState(*e.st, syncState{.Base = e.account.URL(), .UserID = "u1", .Version = 9,
                                             .Hash = e.state().Hash, .At = e.clock.Now()}));
  e.account.Set(2, remote({{"user", person("Bia")}}));
  SyncResult r = e.step(true);
  EXPECT_EQ(r.Outcome, "conflict");
  ASSERT_TRUE(r.Status.Conflict);
  EXPECT_EQ(r.Status.Conflict->Cause, "unknown_base");
  EXPECT_EQ(r.Status.Conflict->ServerVersion, 2);
  // The two profiles differ in the name, which belongs to basics, and nowhere else.
  EXPECT_EQ(r.Status.Conflict->Differences, (std::vector<std::string>{"basics"}));
  // The old base is dropped from the saved state too, so later steps don't rely on it.
  EXPECT_EQ(e.state().Hash, "");
  // The same content at a lower version: in step again.
  ASSERT_TRUE(saveSyncState(*e.st, syncState{.Base = e.account.URL(), .UserID = "u1", .Version = 9}));
  e.account.Set(2, same);
  // With equal content there is nothing to decide, even without a base hash: the state takes over
  // version 2 and the pending conflict goes away.
  EXPECT_EQ(e.step(true).Outcome, "in_sync");
  EXPECT_EQ(e.state().Version, 2);
  EXPECT_FALSE(e.status().Conflict);
}

TEST(SyncStep, OnlyThisDeviceChangedOrBothChanged) {
  Engine e;
  e.save("user", person("Ana"));
  ASSERT_EQ(e.step(false).Outcome, "uploaded");
  e.save("user", person("Ana", {"Go"}));
  // A full step finds the account as last exchanged: upload.
  EXPECT_EQ(e.step(true).Outcome, "uploaded");
  EXPECT_EQ(e.state().Version, 2);

  // Another device stored version 3; this one changed too.
  e.account.Set(3, remote({{"user", person("Ana", {"Rust"})}}), "laptop (macOS)");
  e.save("user", person("Ana", {"Go", "SQL"}));
  // A plain step doesn't look first: it uploads against version 2, is refused because the account
  // is at 3, and works out the conflict from there.
  SyncResult r = e.step(false);
  EXPECT_EQ(r.Outcome, "conflict");  // found by the refused upload
  ASSERT_TRUE(r.Status.Conflict);
  EXPECT_EQ(r.Status.Conflict->Cause, "both_changed");
  EXPECT_EQ(r.Status.Conflict->ServerDevice, "laptop (macOS)");
  // Both sides changed skills, but a list can be joined, so a merge is still offered.
  EXPECT_TRUE(r.Status.Conflict->CanMerge);
  ASSERT_TRUE(r.Status.Conflict->LocalUpdatedAt);
  // While it is pending, steps without full stay off the network.
  int gets = e.account.Gets(), puts = e.account.Puts();
  e.save("user", person("Ana", {"Go", "SQL", "C"}));
  // Here in_sync just says that the step did nothing; the copies still differ and the conflict is
  // still pending.
  EXPECT_EQ(e.step(false).Outcome, "in_sync");
  EXPECT_EQ(e.account.Gets() + e.account.Puts(), gets + puts);
}

TEST(SyncStep, DeletedElsewhereTurnsSyncOffUntilTurnedOnAgain) {
  Engine e;
  e.save("user", person("Ana"));
  ASSERT_EQ(e.step(false).Outcome, "uploaded");
  // The account now holds a deletion at version 4 in place of a copy.
  e.account.Delete(4);
  SyncResult r = e.step(true);
  EXPECT_EQ(r.Outcome, "deleted");
  EXPECT_FALSE(r.Status.Enabled);
  EXPECT_TRUE(r.Status.DeletedElsewhere);
  // Kept in the preferences file, so the notice is still there after a restart.
  EXPECT_EQ(e.prefs.load().ProfileSyncDeleted, true);
  // The state is cleared along with it: it described a copy that no longer exists.
  EXPECT_EQ(e.state().UserID, "");
  EXPECT_EQ(e.step(true).Outcome, "off");

  base::Result<SyncStatus> on = e.sync->setEnabled(true);
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->Enabled);
  EXPECT_FALSE(on->DeletedElsewhere);
  // The wish to replace the deletion is saved with the state, because turning sync on sends
  // nothing itself.
  EXPECT_TRUE(e.state().Replace);
  // The next step replaces the deleted copy with the local profile.
  EXPECT_EQ(e.step(false).Outcome, "uploaded");
  EXPECT_NE(e.account.server().Log().back().body.find("\"replaceDeleted\":true"), std::string::npos);
  // Valid for one upload; if it stayed set, a later deletion on another device would be
  // overwritten unasked.
  EXPECT_FALSE(e.state().Replace);
  // The upload follows the deletion's version 4, so the count goes on at 5 and doesn't start
  // again.
  EXPECT_EQ(e.state().Version, 5);
}

TEST(SyncStep, AnotherAccountsProfile) {
  Engine e;
  e.save("user", person("Ana Lima"));
  ASSERT_EQ(e.step(false).Outcome, "uploaded");
  // The saved state still belongs to u1, so the local profile counts as another account's.
  e.signInAs("u2");
  // The second account holds no copy.
  e.account.server().Handle("GET", "/v1/profile", [](const testserver::Request&) {
    return testserver::Reply::JSON(404, R"({"error":"none","code":"no_profile"})");
  });
  // The change of user is noticed without full and without a local change; otherwise Ana's profile
  // could end up in u2's account.
  SyncResult r = e.step(false);
  EXPECT_EQ(r.Outcome, "other_account");
  ASSERT_TRUE(r.Status.Other);
  EXPECT_EQ(r.Status.Other->Name, "Ana Lima");
  // A step without full leaves the choice pending.
  EXPECT_EQ(e.step(false).Outcome, "in_sync");

  // An unknown word is refused and leaves the choice pending, so the next call can still settle
  // it.
  EXPECT_EQ(e.sync->resolveOther(e.ctx, "keep").error().Message(), "choice must be use or fresh, got \"keep\"");
  base::Result<SyncResult> fresh = e.sync->resolveOther(e.ctx, "fresh");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->Outcome, "none");
  EXPECT_FALSE(fresh->Status.Other);
  // "fresh" removes the local layers. As u2 has no copy to restore, the device ends up empty.
  EXPECT_TRUE(e.layers().empty());
  EXPECT_EQ(e.step(true).Outcome, "none");
}

TEST(SyncStep, UseTheLocalProfileForTheNewAccount) {
  Engine e;
  e.save("user", person("Ana"));
  // Writes a state left by user u0 directly, which saves a real exchange under a second account.
  ASSERT_TRUE(saveSyncState(*e.st, syncState{.Base = e.account.URL(), .UserID = "u0", .Hash = "x"}));
  ASSERT_EQ(e.step(true).Outcome, "other_account");
  base::Result<SyncResult> use = e.sync->resolveOther(e.ctx, "use");
  ASSERT_TRUE(use);
  EXPECT_EQ(use->Outcome, "uploaded");
  // The state now names u1, so the question isn't asked again at the next step.
  EXPECT_TRUE(e.state().belongsTo(e.account.URL(), "u1"));
}

TEST(SyncStep, FailuresAndAvailability) {
  Engine e;
  e.save("user", person("Ana"));
  // A 503 means the account can't be reached for now: the step succeeds with "unavailable" and
  // leaves no error text.
  e.account.FailWith(503);
  SyncResult r = e.step(true);
  EXPECT_EQ(r.Outcome, "unavailable");
  EXPECT_FALSE(r.Status.Available);
  EXPECT_EQ(r.Status.Error, "");
  // Another failure fills the error and leaves availability alone.
  e.account.FailWith(500);
  base::Result<SyncResult> failed = e.sync->step(e.ctx, true);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(e.status().Available);
  EXPECT_EQ(e.status().Error, failed.error().Message());
  e.account.FailWith(0);
  // A successful upload clears both.
  EXPECT_EQ(e.step(false).Outcome, "uploaded");
  EXPECT_TRUE(e.status().Available);
  EXPECT_EQ(e.status().Error, "");

  e.signOut();
  EXPECT_EQ(e.step(true).Outcome, "unavailable");
  EXPECT_FALSE(e.status().Available);
}

TEST(SyncStep, OnlyAStepThatReachesTheAccountClearsItsFailure) {
  Engine e;
  e.save("user", person("Ana"));
  ASSERT_EQ(e.step(false).Outcome, "uploaded");
  e.account.FailWith(500);
  base::Result<SyncResult> failed = e.sync->step(e.ctx, true);
  ASSERT_FALSE(failed);
  // Nothing changed here: a plain step sends nothing and asks nobody, so
  // the failure still stands.
  SyncResult plain = e.step(false);
  EXPECT_EQ(plain.Outcome, "in_sync");
  EXPECT_EQ(plain.Status.Error, failed.error().Message());
  // A full step that finds both copies equal reached the account.
  e.account.FailWith(0);
  SyncResult full = e.step(true);
  EXPECT_EQ(full.Outcome, "in_sync");
  EXPECT_EQ(full.Status.Error, "");
  EXPECT_TRUE(full.Status.Available);
}

// GET finds no copy, yet the PUT at version 0 is refused, as if another device had just stored
// one. The step looks once more, tries once more and then fails: two GETs and two PUTs. Without
// that bound it would go round for as long as the account refuses.
TEST(SyncStep, RefusedUploadAtVersionZeroEndsTheStep) {
  Engine e;
  e.save("user", person("Ana"));
  e.account.RefuseUploads(true);
  base::Result<SyncResult> r = e.sync->step(e.ctx, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(e.account.Gets(), 2);  // the first look and one more
  EXPECT_EQ(e.account.Puts(), 2);
  EXPECT_EQ(e.status().Error, r.error().Message());
  // A later step tries again, with the same bound.
  EXPECT_FALSE(e.sync->step(e.ctx, true));
  // Two more PUTs: the single retry is allowed again in each step, not once for the engine's
  // lifetime.
  EXPECT_EQ(e.account.Puts(), 4);
}

// ---- settling a conflict ----

struct Conflicted : Engine {
  // Leaves a pending conflict: the last exchange had Go in the user layer, this device now has Go
  // and SQL, and the account is at version 5 with no skills in user and Rust in a resume layer.
  // The tests below rely on these values.
  Conflicted() {
    save("user", person("Ana", {"Go"}));
    EXPECT_EQ(step(false).Outcome, "uploaded");
    account.Set(5, remote({{"user", person("Ana")}, {"resume", person("Ana", {"Rust"})}}));
    save("user", person("Ana", {"Go", "SQL"}));
    EXPECT_EQ(step(false).Outcome, "conflict");
  }
};

TEST(SyncConflictCalls, KeepWordsAndNothingPending) {
  Conflicted e;
  EXPECT_EQ(e.sync->resolveConflict(e.ctx, "both").error().Message(),
            "keep must be local or server, got \"both\"");
  EXPECT_TRUE(e.status().Conflict);
  Engine quiet;
  // With no conflict pending, both calls answer at once and send nothing.
  EXPECT_EQ(quiet.sync->resolveConflict(quiet.ctx, "local")->Outcome, "in_sync");
  EXPECT_EQ(quiet.sync->merge(quiet.ctx)->Outcome, "in_sync");
  EXPECT_EQ(quiet.account.Puts(), 0);
}

TEST(SyncConflictCalls, KeepServerThenUndo) {
  Conflicted e;
  base::Result<SyncResult> r = e.sync->resolveConflict(e.ctx, "server");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Outcome, "restored");
  EXPECT_FALSE(r->Status.Conflict);
  ASSERT_TRUE(r->Status.Undo);
  EXPECT_EQ(r->Status.Undo->Replaced, "local");
  // Two skills, Go and SQL: the backup holds the local profile that was just replaced.
  EXPECT_EQ(r->Status.Undo->Summary.Skills, 2);
  EXPECT_EQ(e.layers().count("resume"), 1u);

  base::Result<SyncResult> undone = e.sync->undo(e.ctx);
  ASSERT_TRUE(undone) << undone.error().Message();
  // Undo writes the old profile back and uploads it as well; if it stayed local, the account would
  // keep the copy that the user has just turned down.
  EXPECT_EQ(undone->Outcome, "uploaded");
  EXPECT_FALSE(undone->Status.Undo);
  EXPECT_EQ(e.layers().count("resume"), 0u);
  EXPECT_EQ(e.layers()["user"].Skills, (std::vector<std::string>{"Go", "SQL"}));
  EXPECT_EQ(parseSnapshot(e.account.Uploaded())->Sources["user"].Skills,
            (std::vector<std::string>{"Go", "SQL"}));
  // The backup is used up by the first undo.
  EXPECT_EQ(e.sync->undo(e.ctx).error().Message(), "there is nothing to undo");
}

TEST(SyncConflictCalls, KeepLocalBacksUpTheAccountsCopy) {
  Conflicted e;
  base::Result<SyncResult> r = e.sync->resolveConflict(e.ctx, "local");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Outcome, "uploaded");
  // Sent against version 5, the one in the conflict, so a still newer copy would not be
  // overwritten unseen.
  EXPECT_EQ(e.account.server().Log().back().header.Get("If-Match"), "\"5\"");
  ASSERT_TRUE(r->Status.Undo);
  // This time the account's side is the one replaced, so its copy is what undo would bring back.
  EXPECT_EQ(r->Status.Undo->Replaced, "server");
  EXPECT_EQ(r->Status.Undo->Summary.Skills, 1);  // the account's Rust
}

TEST(SyncConflictCalls, MergeUploadsTheUnion) {
  Conflicted e;
  base::Result<SyncResult> r = e.sync->merge(e.ctx);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Outcome, "uploaded");
  profile::Layers now = e.layers();
  // Go stays although the account's user layer lacks it: skills are joined, and one missing on the
  // other side is not taken as removed.
  EXPECT_EQ(now["user"].Skills, (std::vector<std::string>{"Go", "SQL"}));
  EXPECT_EQ(now["resume"].Skills, (std::vector<std::string>{"Rust"}));
  // A merge changes the local layers too, so the local profile from before it is kept for undo.
  EXPECT_EQ(r->Status.Undo->Replaced, "local");
  EXPECT_EQ(*e.st->Get("catchup.state"), "");  // a merge is no restore
}

TEST(SyncConflictCalls, MergeOfTheSameFieldIsRefused) {
  Engine e;
  e.save("user", person("Ana"));
  ASSERT_EQ(e.step(false).Outcome, "uploaded");
  e.account.Set(5, remote({{"user", person("Bia")}}));
  e.save("user", person("Carla"));
  ASSERT_EQ(e.step(false).Outcome, "conflict");
  // A name has a single value. Ana became Bia there and Carla here, so no merge can keep both.
  EXPECT_FALSE(e.status().Conflict->CanMerge);
  base::Result<SyncResult> r = e.sync->merge(e.ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "these profiles changed the same fields, so they can't be merged");
  EXPECT_TRUE(e.status().Conflict);
  // The refusal comes before a backup is made or a layer is written, and the conflict stays open
  // for the other choices.
  EXPECT_FALSE(e.status().Undo);
  EXPECT_EQ(e.layers()["user"].Basics.Name, "Carla");
}

TEST(SyncConflictCalls, UndoExpiresAndNeverUploadsForAnotherAccount) {
  {
    Conflicted e;
    ASSERT_TRUE(e.sync->resolveConflict(e.ctx, "server"));
    // Eight days later the backup has expired: the status no longer offers it and undo refuses it.
    e.clock.Advance(8 * 24 * base::Hour);
    EXPECT_FALSE(e.status().Undo);
    EXPECT_EQ(e.sync->undo(e.ctx).error().Message(), "there is nothing to undo");
  }
  Conflicted e;
  ASSERT_TRUE(e.sync->resolveConflict(e.ctx, "server"));
  int puts = e.account.Puts();
  // Between the replacement and the undo someone else signs in, while the state still belongs to
  // u1.
  e.signInAs("u9");
  base::Result<SyncResult> r = e.sync->undo(e.ctx);
  ASSERT_TRUE(r);
  // The old profile is put back locally, but uploading it would place u1's data in u9's account,
  // so the PUT count must not move.
  EXPECT_EQ(r->Outcome, "in_sync");
  EXPECT_EQ(e.account.Puts(), puts);
  EXPECT_EQ(e.layers()["user"].Skills, (std::vector<std::string>{"Go", "SQL"}));
}

TEST(SyncConflictCalls, TurningSyncOffKeepsThePendingConflict) {
  Conflicted e;
  base::Result<SyncStatus> off = e.sync->setEnabled(false);
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->Enabled);
  // The conflict is still shown while sync is off, yet it can't be settled: the call answers "off"
  // and changes nothing.
  EXPECT_TRUE(off->Conflict);
  EXPECT_FALSE(off->DeletedElsewhere);
  EXPECT_EQ(e.sync->resolveConflict(e.ctx, "local")->Outcome, "off");
}

TEST(SyncConflictCalls, DeleteTheAccountsCopy) {
  Engine e;
  e.save("user", person("Ana"));
  ASSERT_EQ(e.step(false).Outcome, "uploaded");
  e.signOut();
  // Signed out, the call fails before any request is sent, as the count of zero deletions shows.
  base::Result<SyncStatus> refused = e.sync->deleteCopy(e.ctx);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "sign in to delete the profile kept in your account");
  EXPECT_EQ(e.account.Deletes(), 0);
  e.signInAs("u1");
  {
    std::lock_guard lock(e.idMu);
    // signOut emptied the whole identity, so client, base and ok have to be put back along with
    // the user.
    e.id = syncIdentity{.base = e.account.URL(), .user = "u1", .client = e.client, .ok = true};
  }
  base::Result<SyncStatus> gone = e.sync->deleteCopy(e.ctx);
  ASSERT_TRUE(gone) << gone.error().Message();
  EXPECT_EQ(e.account.Deletes(), 1);
  EXPECT_FALSE(gone->Enabled);
  // Deleted by this device's own user, so sync goes off without the notice meant for a deletion
  // elsewhere.
  EXPECT_FALSE(gone->DeletedElsewhere);
  EXPECT_EQ(e.state().UserID, "");
  EXPECT_EQ(e.layers()["user"].Basics.Name, "Ana");  // the local profile stays
}

// ---- the thread ----

TEST(SyncSchedule, TenKicksWithinASecondMakeOneStepThreeSecondsAfterTheLast) {
  // Kicks fall every 100 ms from 0.1 s to 1.0 s after the start. Each one moves the due time on,
  // so the single step comes at 4.0 s, three seconds after the last.
  base::FakeClock clock(*base::ParseRFC3339("2026-03-01T10:00:00Z"));
  base::Time start = clock.Now();
  syncSchedule s(30 * base::Second, 3 * base::Second, start);
  int steps = 0;
  for (int i = 0; i < 10; ++i) {
    clock.Advance(100 * base::Millisecond);
    s.kicked(clock.Now());
    steps += s.take(clock.Now());
  }
  base::Time last = clock.Now();
  EXPECT_EQ(s.next(), last.Add(3 * base::Second));
  // One millisecond early, nothing may be due yet.
  clock.Set(last.Add(2999 * base::Millisecond));
  steps += s.take(clock.Now());
  EXPECT_EQ(steps, 0);
  clock.Set(last.Add(3 * base::Second));
  EXPECT_EQ(s.take(clock.Now()), 1);
  // The kicks have not moved the regular tick, which is still due 30 s after the start.
  EXPECT_EQ(s.next(), start.Add(30 * base::Second));
  EXPECT_EQ(s.take(clock.Now()), 0);
}

TEST(SyncSchedule, TickDuringADebounceRunsRightAfterIt) {
  base::Time start = *base::ParseRFC3339("2026-03-01T10:00:00Z");
  syncSchedule s(30 * base::Second, 3 * base::Second, start);
  EXPECT_EQ(s.take(start.Add(29 * base::Second)), 0);
  // Due at 32 s, so the tick at 30 s falls inside this debounce.
  s.kicked(start.Add(29 * base::Second));
  EXPECT_EQ(s.take(start.Add(31 * base::Second)), 0);  // the tick waits
  EXPECT_EQ(s.take(start.Add(32 * base::Second)), 2);  // the debounced step, then the tick
  // The next tick is counted from the planned 30 s and not from 32 s, when it was taken, so ticks
  // don't drift.
  EXPECT_EQ(s.next(), start.Add(60 * base::Second));
  // Ticks missed while busy fold into one.
  EXPECT_EQ(s.take(start.Add(125 * base::Second)), 1);
  EXPECT_EQ(s.next(), start.Add(150 * base::Second));
}

TEST(SyncThread, FirstStepAtOnceKicksCoalescedOnlyChoicesEmitted) {
  Engine e([](syncDeps& d) {
    // The thread waits in real time, so it needs the system clock; the fake one would never reach
    // a due time.
    d.clock = nullptr;
    // An hour puts the tick out of reach, so each step after the first must come from a kick.
    d.tick = 3600 * base::Second;
    d.debounce = 200 * base::Millisecond;
  });
  e.sync->kick();  // before the thread: dropped
  e.account.Set(2, remote({{"user", person("Bia")}}));
  auto [ctx, cancel] = base::WithCancel(base::Background());
  e.sync->start(ctx);
  // Waits up to about 10 s for the nth gate entry. An entry marks the beginning of a step, so its
  // effects have to be waited for separately.
  auto waitFor = [&](int n) {
    for (int i = 0; i < 1000 && e.gateEntries.load() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return e.gateEntries.load();
  };
  ASSERT_EQ(waitFor(1), 1);
  // The first step restored the copy (a state of another account) and
  // said so.
  // The event follows the stored layers, so wait for both.
  auto emitted = [&] {
    std::lock_guard lock(e.evMu);
    return !e.events.empty();
  };
  for (int i = 0; i < 500 && (e.layers().empty() || !emitted()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::lock_guard lock(e.evMu);
    ASSERT_EQ(e.events.size(), 1u);
    EXPECT_TRUE(e.events[0].starts_with("profile:sync {\"outcome\":\"restored\",\"name\":\"Bia\""))
        << e.events[0];
  }
  for (int i = 0; i < 10; ++i) e.sync->kick();
  ASSERT_EQ(waitFor(2), 2);
  // Twice the debounce, long enough for a wrongly scheduled extra step to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(e.gateEntries.load(), 2);
  // An upload is not announced.
  e.save("user", person("Bia", {"Go"}));
  e.sync->kick();
  ASSERT_EQ(waitFor(3), 3);
  for (int i = 0; i < 500 && e.account.Puts() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(e.account.Puts(), 1);
  cancel();
  e.sync.reset();  // joins the thread
  std::lock_guard lock(e.evMu);
  // Read after the thread has been joined, so no event can arrive late: the restore was announced,
  // the upload was not.
  EXPECT_EQ(e.events.size(), 1u);
}

}  // namespace
}  // namespace kestrova::app
