// Updates, approvals, staging, repairs and the hand-out of verified
// packages, against a loopback HTTPS publisher.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "base/files.h"
#include "integrations/integrations_testing.h"

namespace kestrova::integrations {
namespace {

using testing::Env;
using testing::CatalogDoc;
using testing::MakePackage;

// Success gives an empty string, so one exact comparison checks both that a call failed and why:
// an expected text cannot match if the call succeeded. The error is read only on the failure path.
std::string failureText(const base::Status& s) { return s ? std::string() : s.error().Message(); }

// The install gate as the manager sees it: free unless a test holds it.
struct Gate {
  // Read anew at each hold, so a test can flip it after the manager is built and the next attempt
  // sees the change.
  std::atomic<bool> busy{false};
  // Counts granted holds only; a refused attempt returns before the increment.
  std::atomic<int> taken{0};
  // The closure captures this Gate by pointer, so the Gate must outlive the manager that got it.
  // Tests declare the Fixture before the manager, which is therefore destroyed first. A refusal is
  // a null release function with false. A grant carries a release that does nothing, so the gate
  // does not keep two holders apart; only busy refuses.
  std::function<std::pair<std::function<void()>, bool>()> hold() {
    return [this]() -> std::pair<std::function<void()>, bool> {
      if (busy) return {nullptr, false};
      ++taken;
      return {[] {}, true};
    };
  }
};

// One platform with a built-in package at 1.0.0 and the publisher's
// releases of it.
struct Fixture {
  Env env;
  Gate gate;
  // All three packages share the policy "1:a", so moving between them needs no new approval. A
  // test that wants a review builds its own package with "1:b".
  Package builtin = MakePackage("x.board", "1.0.0", R"({"v":1})", "1:a");
  Package v2 = MakePackage("x.board", "2.0.0", R"({"v":2})", "1:a");
  Package v3 = MakePackage("x.board", "3.0.0", R"({"v":3})", "1:a");

  // Returned by value, so a test can add bundled packages, set a validator or clear the verifier
  // before passing it to make(). Each call uses the same Env and Gate, so two managers made from
  // one Fixture share both.
  Config config() {
    Config cfg = env.MakeConfig();
    cfg.Bundled = {builtin};
    cfg.Hold = gate.hold();
    return cfg;
  }
  std::shared_ptr<Manager> make(Config cfg) {
    // The error text is streamed only when the expectation fails, so error() is not touched on a
    // good result.
    auto m = Manager::New(std::move(cfg));
    EXPECT_TRUE(m.has_value()) << m.error().Message();
    return m ? *m : nullptr;
  }
  std::shared_ptr<Manager> make() { return make(config()); }
  // Publishes the releases and lets the manager adopt the catalog.
  void publish(Manager& m, uint64_t seq, std::vector<Release> rs, bool with_check = true) {
    // The releases must already have come from env.Serve, which callers run while building the
    // argument. Adoption goes through refreshCatalog and not Check, so no package is applied on
    // the way and the test drives Update or CheckOne itself. Tests that publish a second catalog
    // pass a higher seq and move the clock on a minute first.
    env.Publish(env.Doc(seq, std::move(rs)));
    if (with_check) {
      base::Status s = ManagerTestPeer::refreshCatalog(m, base::Background());
      EXPECT_TRUE(s.has_value()) << failureText(s);
    }
  }
  // Cached packages are named by digest, so a path can be worked out before the file exists, which
  // the checks for absent files rely on.
  std::string cached(const std::string& dg) const { return env.Path("packages/" + dg + ".json"); }
};

// The pointer leads into the state passed in, so the Outcome must stay in a named variable while
// the entry is read. An id without an entry gives null.
const IntegrationInfo* entryOf(const IntegrationState& s, std::string_view id) {
  for (const IntegrationInfo& e : s.Integrations) {
    if (e.ID == id) return &e;
  }
  return nullptr;
}

// The policy equals the built-in one and automatic updates start switched on, so a single Check
// refreshes the catalog, downloads, applies and prunes without a call to Update.
TEST(Updates, AnApprovedSelectedReleaseIsAppliedByACheck) {
  Fixture f;
  auto m = f.make();
  // A stray package file nothing refers to, and a file that is not the
  // manager's.
  const std::string stray = digest("stray");
  ASSERT_TRUE(base::MkdirAll(f.env.Path("packages")).has_value());
  ASSERT_TRUE(base::WriteFileAtomic(f.cached(stray), "stray").has_value());
  ASSERT_TRUE(base::WriteFileAtomic(f.env.Path("packages/notes.txt"), "mine").has_value());

  f.env.Publish(f.env.Doc(1, {f.env.Serve(f.v2)}));
  Outcome out = m->Check(base::Background());
  ASSERT_TRUE(out.Err.has_value()) << failureText(out.Err);

  // This is the manager's state in memory; the file is parsed separately below. Comparing both
  // shows that the switch was written and not merely held in the process.
  diskState d = ManagerTestPeer::saved(*m);
  EXPECT_EQ(d.Active.at("x.board"), f.v2.Digest);
  EXPECT_EQ(d.Previous.at("x.board"), f.builtin.Digest);
  // Grants are kept per platform and then per digest, with the policy as value, so an approval
  // belongs to one exact package.
  EXPECT_EQ(d.Grants.at("x.board").at(f.v2.Digest), "1:a");
  EXPECT_TRUE(d.Pending.empty());
  EXPECT_EQ(testing::ModeOf(f.cached(f.v2.Digest)), 0600u);
  // The stray file has the name of a cached package but no reference, so pruning takes it. The
  // notes file in the same directory does not have such a name and must stay.
  EXPECT_FALSE(base::Exists(f.cached(stray)));
  EXPECT_TRUE(base::Exists(f.env.Path("packages/notes.txt")));
  EXPECT_EQ(parseState(f.env.ReadState())->Active.at("x.board"), f.v2.Digest);
  EXPECT_EQ(entryOf(out.State, "x.board")->Status, "current");
  EXPECT_EQ(entryOf(out.State, "x.board")->InstalledVersion, "2.0.0");
  // One package was applied, so the gate was granted once; a higher count would mean needless
  // holds against running applications.
  EXPECT_EQ(f.gate.taken, 1);

  auto pkgs = m->Packages("", "");
  ASSERT_TRUE(pkgs.has_value()) << pkgs.error().Message();
  ASSERT_EQ(pkgs->size(), 1u);
  EXPECT_EQ((*pkgs)[0].Data, f.v2.Data);
  EXPECT_EQ((*pkgs)[0].Version, "2.0.0");
}

TEST(Updates, WithAutomaticUpdatesOffNothingIsAppliedUntilAsked) {
  Fixture f;
  auto m = f.make();
  ASSERT_TRUE(m->SetAutoUpdate(false).Err.has_value());
  // The setting is read back from the file straight after the call, so it is saved at once and not
  // with the next update.
  EXPECT_FALSE(parseState(f.env.ReadState())->AutoUpdate);

  f.env.Publish(f.env.Doc(1, {f.env.Serve(f.v2)}));
  Outcome checked = m->Check(base::Background());
  ASSERT_TRUE(checked.Err.has_value()) << failureText(checked.Err);
  // Switching automatic updates off does not stop the refresh: the release is known and shown as
  // available while the built-in package stays active.
  EXPECT_EQ(ManagerTestPeer::saved(*m).Active.at("x.board"), f.builtin.Digest);
  EXPECT_EQ(entryOf(checked.State, "x.board")->Status, "available");

  // Asked while an application runs: approved and pending, not applied.
  f.gate.busy = true;
  // A held gate is not an error for the caller: Update succeeds, records the release as pending
  // and leaves Active alone. The pending key is built from digest and policy together, so it
  // stands for this release under this policy.
  Outcome waiting = m->Update(base::Background(), "x.board");
  EXPECT_TRUE(waiting.Err.has_value()) << failureText(waiting.Err);
  EXPECT_EQ(ManagerTestPeer::saved(*m).Active.at("x.board"), f.builtin.Digest);
  EXPECT_EQ(ManagerTestPeer::saved(*m).Pending.at("x.board"), pendingKey(f.v2.Digest, "1:a"));
  EXPECT_EQ(entryOf(waiting.State, "x.board")->Status, "waiting");

  // The next check applies the pending release, even with updates off.
  f.gate.busy = false;
  Outcome applied = m->Check(base::Background());
  ASSERT_TRUE(applied.Err.has_value()) << failureText(applied.Err);
  EXPECT_EQ(ManagerTestPeer::saved(*m).Active.at("x.board"), f.v2.Digest);
  EXPECT_TRUE(ManagerTestPeer::saved(*m).Pending.empty());
}

TEST(Updates, AChangedPolicyNeedsTheExactApproval) {
  Fixture f;
  auto m = f.make();
  // Like v2 it is version 2.0.0 of the same platform, so the policy "1:b" against the built-in
  // "1:a" is what makes the update stop for review.
  Package wider = MakePackage("x.board", "2.0.0", R"({"v":"wider"})", "1:b");
  Release r = f.env.Serve(wider);
  f.publish(*m, 1, {r});

  Outcome asked = m->Update(base::Background(), "x.board");
  EXPECT_TRUE(base::Is(asked.Err, ErrNeedsReview));
  // The message adds the platform id while Is still matches the sentinel, so callers can test the
  // kind of error and show the text.
  EXPECT_EQ(failureText(asked.Err), "integration update requires reviewing its site access: x.board");
  EXPECT_TRUE(entryOf(asked.State, "x.board")->RequiresApproval);
  EXPECT_EQ(entryOf(asked.State, "x.board")->AvailablePolicy, "1:b");

  // Approvals that are not exactly the release's triple.
  struct Case {
    std::string name, id, digest, policy;
  };
  // The right triple is x.board, the wider digest and "1:b". Each row changes one part of it, so a
  // comparison that skipped any part would let its row through. An unknown id is reported as a
  // changed release too.
  for (const Case& c : std::vector<Case>{{"other policy", "x.board", wider.Digest, "1:a"},
                                         {"other digest", "x.board", f.v3.Digest, "1:b"},
                                         {"no policy", "x.board", wider.Digest, ""},
                                         {"other id", "y.board", wider.Digest, "1:b"}}) {
    Outcome out = m->UpdateApproved(base::Background(), c.id, c.digest, c.policy);
    EXPECT_TRUE(base::Is(out.Err, ErrReleaseChanged)) << c.name << ": " << failureText(out.Err);
  }
  EXPECT_EQ(ManagerTestPeer::saved(*m).Active.at("x.board"), f.builtin.Digest);

  Outcome ok = m->UpdateApproved(base::Background(), "x.board", wider.Digest, "1:b");
  ASSERT_TRUE(ok.Err.has_value()) << failureText(ok.Err);
  diskState d = ManagerTestPeer::saved(*m);
  EXPECT_EQ(d.Active.at("x.board"), wider.Digest);
  // The approval moves the platform's approved policy from "1:a" to "1:b" and also records a grant
  // for this digest.
  EXPECT_EQ(d.Approved.at("x.board"), "1:b");
  EXPECT_EQ(d.Grants.at("x.board").at(wider.Digest), "1:b");
}

TEST(Updates, ABetaReleaseIsNotApprovedWhileBetaIsOff) {
  Fixture f;
  auto m = f.make();
  Release beta = f.env.Serve(f.v2, "beta");
  CatalogDoc doc = f.env.Doc(1, {beta});
  // The beta choice sits in a map of its own, apart from the stable selection, so the same catalog
  // can offer different releases depending on the beta setting.
  doc.BetaSelected["x.board"] = f.v2.Digest;
  f.env.Publish(doc);
  ASSERT_TRUE(ManagerTestPeer::refreshCatalog(*m, base::Background()).has_value());

  Outcome out = m->UpdateApproved(base::Background(), "x.board", f.v2.Digest, "1:a");
  EXPECT_TRUE(base::Is(out.Err, ErrBetaApproval)) << failureText(out.Err);
  // Update picks a release itself and, with beta off, finds none, so the message differs from the
  // explicit approval of a beta above.
  EXPECT_EQ(m->Update(base::Background(), "x.board").Err.error().Message(),
            "no compatible integration update is available");

  // Nothing is published or refreshed after this call: the catalog already adopted is enough once
  // beta is on.
  ASSERT_TRUE(m->SetBetaEnabled(true).Err.has_value());
  Outcome on = m->UpdateApproved(base::Background(), "x.board", f.v2.Digest, "1:a");
  ASSERT_TRUE(on.Err.has_value()) << failureText(on.Err);
  EXPECT_TRUE(entryOf(on.State, "x.board")->Beta);
}

TEST(Updates, APackageThatDiffersFromItsReleaseIsNotCached) {
  struct Case {
    std::string name;
    std::string served;
    base::Error want;
  };
  const std::string good = R"({"v":2})";
  // One byte more than the release's size is past the download's limit.
  for (const Case& c : std::vector<Case>{{"one byte more", good + " ", ErrTooLarge},
                                         {"one byte less", good.substr(0, good.size() - 1), ErrIntegrity},
                                         {"same size, other bytes", R"({"v":3})", ErrIntegrity}}) {
    // A new Fixture per row, so no cached file, error or state from one row can affect the next.
    Fixture f;
    auto m = f.make();
    Release r = f.env.Serve(f.v2);
    // Must come after Serve, because it replaces the reply for the same path. The catalog still
    // describes the real v2, so only the served bytes disagree.
    f.env.server->Reply("GET", "/packages/" + f.v2.Digest, testserver::Reply::JSON(200, c.served));
    f.publish(*m, 1, {r});
    Outcome out = m->Update(base::Background(), "x.board");
    EXPECT_TRUE(base::Is(out.Err, c.want)) << c.name << ": " << failureText(out.Err);
    EXPECT_EQ(failureText(out.Err), "x.board: " + c.want.Message()) << c.name;
    EXPECT_FALSE(base::Exists(f.cached(f.v2.Digest))) << c.name;
    EXPECT_EQ(ManagerTestPeer::saved(*m).Active.at("x.board"), f.builtin.Digest) << c.name;
    const IntegrationInfo* e = entryOf(out.State, "x.board");
    EXPECT_EQ(e->Status, "error") << c.name;
    EXPECT_EQ(e->ErrorCode, "update_failed") << c.name;
  }
}

TEST(Updates, ARejectedPackageIsNotCachedOrApplied) {
  Fixture f;
  Config cfg = f.config();
  // The served bytes match the release here, so the refusal comes from this hook alone. Its text
  // reaches the caller unchanged behind the platform id.
  cfg.Validate = [](const Release&, std::string_view) -> base::Status {
    return base::Fail(base::Error::New("test: not the recipe its release describes"));
  };
  auto m = f.make(cfg);
  f.publish(*m, 1, {f.env.Serve(f.v2)});
  Outcome out = m->Update(base::Background(), "x.board");
  EXPECT_EQ(failureText(out.Err), "x.board: test: not the recipe its release describes");
  EXPECT_FALSE(base::Exists(f.cached(f.v2.Digest)));
}

TEST(Updates, ADamagedActivePackageIsRepairedOrReplacedByTheBuiltIn) {
  Fixture f;
  auto m = f.make();
  Release r2 = f.env.Serve(f.v2);
  f.env.Publish(f.env.Doc(1, {r2}));
  ASSERT_TRUE(m->Check(base::Background()).Err.has_value());
  // The baseline for the count below: going from 1 to 2 proves a second download and not a file
  // left over in the cache.
  ASSERT_EQ(f.env.server->Count("GET", "/packages/" + f.v2.Digest), 1);

  // The cache file goes: the same release is downloaded again.
  ASSERT_TRUE(base::RemoveAll(f.cached(f.v2.Digest)).has_value());
  // Nothing is pending at this point; ResumePending also looks at the active package and fetches
  // it again when its file is missing.
  Outcome repaired = m->ResumePending(base::Background());
  ASSERT_TRUE(repaired.Err.has_value()) << failureText(repaired.Err);
  EXPECT_EQ(f.env.server->Count("GET", "/packages/" + f.v2.Digest), 2);
  EXPECT_TRUE(base::Exists(f.cached(f.v2.Digest)));
  EXPECT_EQ(ManagerTestPeer::saved(*m).Active.at("x.board"), f.v2.Digest);

  // Damaged again, and the release is gone from the catalog: the built-in
  // package comes back, but only once no application runs.
  ASSERT_TRUE(base::WriteFileAtomic(f.cached(f.v2.Digest), "damaged").has_value());
  f.env.clock->Advance(base::Minute);
  f.publish(*m, 2, {});
  f.gate.busy = true;
  Outcome waiting = m->ResumePending(base::Background());
  EXPECT_TRUE(waiting.Err.has_value()) << failureText(waiting.Err);
  // Falling back changes the active package, so it needs the gate as an update does. Until then
  // the damaged release stays recorded as active and the entry explains the wait.
  EXPECT_EQ(ManagerTestPeer::saved(*m).Active.at("x.board"), f.v2.Digest);
  EXPECT_EQ(entryOf(waiting.State, "x.board")->Error, std::string(kDamagedWaiting));

  f.gate.busy = false;
  Outcome restored = m->ResumePending(base::Background());
  ASSERT_TRUE(restored.Err.has_value()) << failureText(restored.Err);
  diskState d = ManagerTestPeer::saved(*m);
  EXPECT_EQ(d.Active.at("x.board"), f.builtin.Digest);
  EXPECT_EQ(d.Previous.at("x.board"), f.v2.Digest);
  EXPECT_EQ(entryOf(restored.State, "x.board")->Status, "bundled");
}

TEST(Updates, ASaveFailureWhileApplyingRestoresEveryMap) {
  Fixture f;
  auto m = f.make();
  f.publish(*m, 1, {f.env.Serve(f.v2)});
  // Holding the gate makes the first Update stop after the download, which leaves a pending entry
  // and a cached file for the failing run to preserve.
  f.gate.busy = true;
  ASSERT_TRUE(m->Update(base::Background(), "x.board").Err.has_value());
  const diskState before = ManagerTestPeer::saved(*m);
  ASSERT_EQ(before.Pending.count("x.board"), 1u);

  // The state file can no longer be replaced.
  ASSERT_TRUE(base::RemoveAll(f.env.Path("state.json")).has_value());
  // A directory with something in it now has the name of the state file, and a file cannot be
  // renamed over a directory, so the save fails.
  ASSERT_TRUE(base::MkdirAll(f.env.Path("state.json/blocked")).has_value());
  f.gate.busy = false;
  Outcome out = m->Update(base::Background(), "x.board");
  EXPECT_FALSE(out.Err.has_value());
  const diskState after = ManagerTestPeer::saved(*m);
  // Applying changes several of these maps together: it sets Active, Previous and Grants and
  // clears Pending. If one were left changed after the failed save, memory would disagree with
  // itself and with what was last stored.
  EXPECT_EQ(after.Active, before.Active);
  EXPECT_EQ(after.Approved, before.Approved);
  EXPECT_EQ(after.Pending, before.Pending);
  EXPECT_EQ(after.Staged, before.Staged);
  EXPECT_EQ(after.Previous, before.Previous);
  EXPECT_EQ(after.Grants, before.Grants);
  EXPECT_EQ(entryOf(out.State, "x.board")->ErrorCode, "update_failed");
  // The package a later run applies is kept.
  EXPECT_TRUE(base::Exists(f.cached(f.v2.Digest)));
}

TEST(Updates, CheckOneStagesTheSelectedRelease) {
  for (bool autoUpdate : {true, false}) {
    Fixture f;
    auto m = f.make();
    if (!autoUpdate) {
      ASSERT_TRUE(m->SetAutoUpdate(false).Err.has_value());
    }
    f.env.Publish(f.env.Doc(1, {f.env.Serve(f.v2)}));
    // A stale catalog is refreshed first.
    StagedOutcome out = m->CheckOne(base::Background(), "x.board");
    ASSERT_TRUE(out.Err.has_value()) << failureText(out.Err);
    EXPECT_TRUE(out.Release.Staged);
    EXPECT_EQ(out.Release.Release.Digest, f.v2.Digest);
    diskState d = ManagerTestPeer::saved(*m);
    EXPECT_EQ(d.Staged.at("x.board"), pendingKey(f.v2.Digest, "1:a"));
    // Staging happens with either setting; the setting decides whether the release is also queued
    // to be applied. Active stays on the built-in package in both cases, although the gate is
    // free.
    EXPECT_EQ(d.Pending.count("x.board"), autoUpdate ? 1u : 0u) << autoUpdate;
    EXPECT_EQ(d.Active.at("x.board"), f.builtin.Digest);
    EXPECT_TRUE(base::Exists(f.cached(f.v2.Digest)));

    auto staged = m->StagedPackage("x.board", f.v2.Digest);
    ASSERT_TRUE(staged.has_value()) << staged.error().Message();
    EXPECT_EQ(staged->Data, f.v2.Data);
  }
}

TEST(Updates, CheckOneRefusals) {
  Fixture f;
  auto m = f.make();
  // No catalog has been published yet, and the answer is still the missing id, so that check does
  // not depend on metadata.
  EXPECT_TRUE(base::Is(m->CheckOne(base::Background(), "").Err, ErrIDRequired));

  // Already on the selected release: the release comes back, not staged.
  f.publish(*m, 1, {f.env.Serve(f.v2)});
  ASSERT_TRUE(m->Update(base::Background(), "x.board").Err.has_value());
  // Err is set and the release is filled in as well, so a caller must look at Err and not take a
  // filled release for success.
  StagedOutcome same = m->CheckOne(base::Background(), "x.board");
  EXPECT_EQ(failureText(same.Err), "no newer integration release is available for x.board");
  EXPECT_EQ(same.Release.Release.Digest, f.v2.Digest);
  EXPECT_FALSE(same.Release.Staged);

  // A wider policy: the release, marked as needing approval, and nothing
  // downloaded.
  Package wider = MakePackage("x.board", "3.0.0", R"({"v":"wider"})", "1:b");
  f.env.clock->Advance(base::Minute);
  f.publish(*m, 2, {f.env.Serve(f.v2), f.env.Serve(wider)});
  StagedOutcome review = m->CheckOne(base::Background(), "x.board");
  EXPECT_TRUE(base::Is(review.Err, ErrNeedsReview));
  EXPECT_TRUE(review.Release.RequiresApproval);
  // The need for review is settled from the catalog alone, before any request for the package.
  EXPECT_EQ(f.env.server->Count("GET", "/packages/" + wider.Digest), 0);
}

TEST(Updates, APinnedStagedPackageSurvivesPruning) {
  Fixture f;
  auto m = f.make();
  // With automatic updates off, CheckOne stages v2 without making it pending, so v2 is never
  // active in this test.
  ASSERT_TRUE(m->SetAutoUpdate(false).Err.has_value());
  f.publish(*m, 1, {f.env.Serve(f.v2)});

  // The catalog already lists v2, but that is not enough: a package is handed out here only after
  // it was staged. The malformed digest below gets an error of its own.
  auto not_staged = m->StagedPackage("x.board", f.v2.Digest);
  ASSERT_FALSE(not_staged.has_value());
  EXPECT_EQ(not_staged.error().Message(), "integration x.board release is not staged; check for updates first");
  EXPECT_EQ(m->StagedPackage("x.board", "ABC").error().Message(), "invalid integration digest");

  ASSERT_TRUE(m->CheckOne(base::Background(), "x.board").Err.has_value());
  // This successful hand-out pins the file. After v3 is applied the staged entry is gone and v2 is
  // neither active nor previous, so the pin is what keeps the file on disk.
  ASSERT_TRUE(m->StagedPackage("x.board", f.v2.Digest).has_value());

  // v3 replaces v2 as the selected release: the staged entry is pruned, but
  // the pinned file stays for the rest of the process.
  f.env.clock->Advance(base::Minute);
  f.publish(*m, 2, {f.env.Serve(f.v2), f.env.Serve(f.v3)});
  ASSERT_TRUE(m->Update(base::Background(), "x.board").Err.has_value());
  diskState d = ManagerTestPeer::saved(*m);
  EXPECT_EQ(d.Active.at("x.board"), f.v3.Digest);
  EXPECT_EQ(d.Staged.count("x.board"), 0u);
  EXPECT_TRUE(base::Exists(f.cached(f.v2.Digest)));
}

TEST(Updates, ResolveKeepsOneBadPlatformOut) {
  Fixture f;
  Config cfg = f.config();
  Package other = MakePackage("y.board", "1.0.0", R"({"y":1})", "1:y");
  cfg.Bundled.push_back(other);
  auto m = f.make(cfg);

  // An id without a reviewed digest is an incomplete review. Resolve files the error under that
  // platform and still returns the others.
  auto res = m->Resolve("x.board", "");
  ASSERT_TRUE(res.has_value());
  ASSERT_EQ(res->Packages.size(), 1u);
  EXPECT_EQ(res->Packages[0].ID, "y.board");
  ASSERT_EQ(res->Errors.count("x.board"), 1u);
  EXPECT_TRUE(base::Is(res->Errors.at("x.board"), ErrReviewedIncomplete));

  // Packages takes the same arguments but is all or nothing: one bad platform fails the call, and
  // y.board is not returned either.
  auto all = m->Packages("x.board", "");
  EXPECT_TRUE(base::Is(all.error(), ErrReviewedIncomplete));
  auto plain = m->Packages("", "");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->size(), 2u);

  // A reviewed digest that was never approved for that platform.
  auto never = m->Resolve("x.board", f.v3.Digest);
  ASSERT_TRUE(never.has_value());
  EXPECT_EQ(never->Errors.at("x.board").Message(), "integration x.board is no longer approved; run a new preview");
}

TEST(Updates, BetaSwitchedOffWhileAnApplicationRuns) {
  Fixture f;
  auto m = f.make();
  ASSERT_TRUE(m->SetBetaEnabled(true).Err.has_value());
  Release beta = f.env.Serve(f.v3, "beta");
  Release stable = f.env.Serve(f.v2);
  CatalogDoc doc = f.env.Doc(1, {stable, beta});
  doc.BetaSelected["x.board"] = f.v3.Digest;
  f.env.Publish(doc);
  ASSERT_TRUE(m->Check(base::Background()).Err.has_value());
  ASSERT_EQ(ManagerTestPeer::saved(*m).Active.at("x.board"), f.v3.Digest);

  f.gate.busy = true;
  // The setting changes and the call succeeds, yet the beta stays active because replacing it
  // needs the gate. Resolve then refuses to hand it out, so the setting takes effect for new runs
  // at once.
  Outcome off = m->SetBetaEnabled(false);
  ASSERT_TRUE(off.Err.has_value()) << failureText(off.Err);
  EXPECT_EQ(ManagerTestPeer::saved(*m).Active.at("x.board"), f.v3.Digest);
  EXPECT_EQ(entryOf(off.State, "x.board")->ErrorCode, "beta_blocked");
  auto res = m->Resolve("", "");
  ASSERT_TRUE(res.has_value());
  EXPECT_EQ(res->Errors.at("x.board").Message(),
            "integration x.board is a beta release and beta updates are disabled; review and approve a stable "
            "update before applying");

  // A later update to the selected stable release replaces it.
  f.gate.busy = false;
  // The stable v2 replaces v3 although its version is lower: what counts is the selection with
  // beta off, not the higher number.
  Outcome updated = m->Update(base::Background(), "x.board");
  ASSERT_TRUE(updated.Err.has_value()) << failureText(updated.Err);
  EXPECT_EQ(ManagerTestPeer::saved(*m).Active.at("x.board"), f.v2.Digest);
}

TEST(Updates, BetaSwitchedOffFallsBackToTheStableRelease) {
  Fixture f;
  auto m = f.make();
  ASSERT_TRUE(m->SetBetaEnabled(true).Err.has_value());
  Release beta = f.env.Serve(f.v3, "beta");
  // The catalog holds the beta alone, so with beta off the built-in 1.0.0 is the stable package
  // left to return to. The gate is free, so SetBetaEnabled makes the switch itself.
  CatalogDoc doc = f.env.Doc(1, {beta});
  doc.BetaSelected["x.board"] = f.v3.Digest;
  f.env.Publish(doc);
  ASSERT_TRUE(m->Check(base::Background()).Err.has_value());
  ASSERT_EQ(ManagerTestPeer::saved(*m).Active.at("x.board"), f.v3.Digest);

  Outcome off = m->SetBetaEnabled(false);
  ASSERT_TRUE(off.Err.has_value()) << failureText(off.Err);
  diskState d = ManagerTestPeer::saved(*m);
  EXPECT_EQ(d.Active.at("x.board"), f.builtin.Digest);
  EXPECT_EQ(d.Previous.at("x.board"), f.v3.Digest);
  EXPECT_FALSE(d.BetaEnabled);
}

TEST(Updates, ExpiredMetadataKeepsOnlyBuiltInPackages) {
  Fixture f;
  Config cfg = f.config();
  Package other = MakePackage("y.board", "1.0.0", R"({"y":1})", "1:y");
  cfg.Bundled.push_back(other);
  auto m = f.make(cfg);
  f.env.Publish(f.env.Doc(1, {f.env.Serve(f.v2)}));
  ASSERT_TRUE(m->Check(base::Background()).Err.has_value());

  // Eight days, or 192 hours, take the clock past the life of the metadata. The downloaded v2 on
  // x.board depends on that metadata and is withheld, not swapped for its built-in package;
  // y.board still runs its built-in one and is handed out.
  f.env.clock->Advance(8 * 24 * base::Hour);
  auto res = m->Resolve("", "");
  ASSERT_TRUE(res.has_value());
  EXPECT_EQ(res->Errors.at("x.board").Message(), "integration x.board: integration metadata expired; check for updates");
  ASSERT_EQ(res->Packages.size(), 1u);
  EXPECT_EQ(res->Packages[0].ID, "y.board");
  EXPECT_TRUE(base::Is(m->Update(base::Background(), "").Err, ErrStale));
}

TEST(Updates, ATrustSaveFailureHandsNothingOut) {
  Fixture f;
  auto m = f.make();
  // The directory can be made without removing a file first because the manager has not written
  // its state yet.
  ASSERT_TRUE(base::MkdirAll(f.env.Path("state.json/blocked")).has_value());
  // A catalog without releases leaves no package to fetch or apply, so the failure comes from
  // saving the newly adopted metadata.
  f.env.Publish(f.env.Doc(1));
  ASSERT_FALSE(m->Check(base::Background()).Err.has_value());
  // The whole call fails, not one platform's entry, so even the built-in package is held back.
  EXPECT_FALSE(m->Resolve("", "").has_value());
  EXPECT_FALSE(m->StagedPackage("x.board", f.builtin.Digest).has_value());
}

TEST(Updates, UpdatesNeedFreshTrustedMetadata) {
  Fixture f;
  auto m = f.make();
  // Update does not fetch metadata by itself, unlike CheckOne: with no catalog adopted it reports
  // stale metadata.
  EXPECT_TRUE(base::Is(m->Update(base::Background(), "x.board").Err, ErrStale));
  Config off = f.config();
  // Without a verifier, updates are off altogether, and that is reported ahead of the stale
  // metadata this manager has as well.
  off.Verify = nullptr;
  auto disabled = f.make(off);
  EXPECT_TRUE(base::Is(disabled->Update(base::Background(), "").Err, ErrUpdatesDisabled));
  EXPECT_TRUE(base::Is(disabled->CheckOne(base::Background(), "x.board").Err, ErrUpdatesDisabled));
}

}  // namespace
}  // namespace kestrova::integrations
