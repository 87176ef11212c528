// The catalog and freshness-timestamp refresh, over loopback HTTPS with
// documents signed by keys made in the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "integrations/integrations_testing.h"

namespace kestrova::integrations {
namespace {

using testing::Env;
using ::testing::HasSubstr;

// Each test builds a fresh Env with its own clock, HTTPS server, signing keys and folder,
// publishes documents there and drives a Manager through a check. Outcome::Err is a status, so
// has_value() on it means success and statusText gives an empty string. ManagerTestPeer looks at
// the saved state in memory and reaches private steps, while parseState(env.ReadState()) looks at
// the disk, so a test can compare the two. Publishing must come before the check that is meant to
// see it, and clock moves replace real waiting.
std::string statusText(const base::Status& st) { return st ? std::string() : st.error().Message(); }

TEST(Refresh, CheckAdoptsTheSignedCatalogAndSavesIt) {
  Env env;
  const Package gh = testing::MakePackage("firstparty.greenhouse", "1.0.0", R"({"v":1})");
  // Publish returns the exact bytes it served. They are compared below with the hash, the copy in
  // memory and the copy on disk, so re-encoding the document on the way would fail the test.
  const std::string bytes = env.Publish(env.Doc(3, {env.Serve(gh)}));
  auto m = Manager::New(env.MakeConfig());
  ASSERT_TRUE(m.has_value()) << m.error().Message();

  Outcome out = (*m)->Check(base::Background());
  ASSERT_TRUE(out.Err.has_value()) << out.Err.error().Message();
  EXPECT_EQ(out.State.LastChecked, "2026-12-01T12:00:00Z");
  EXPECT_TRUE(out.State.Error.empty());
  ASSERT_EQ(out.State.Integrations.size(), 1u);
  EXPECT_EQ(out.State.Integrations[0].AvailableVersion, "1.0.0");

  diskState saved = ManagerTestPeer::saved(**m);
  EXPECT_EQ(saved.Sequence, 3u);
  EXPECT_EQ(saved.CatalogHash, digest(bytes));
  EXPECT_EQ(saved.CatalogBytes.bytes, bytes);
  // Seen is keyed by id@version and remembers the digest, the same form that the refusal in
  // AVersionNeverChangesItsDigest names.
  EXPECT_EQ(saved.Seen.at("firstparty.greenhouse@1.0.0"), gh.Digest);

  // On disk: the exact bytes, private file in a private folder.
  auto disk = parseState(env.ReadState());
  ASSERT_TRUE(disk.has_value());
  EXPECT_EQ(disk->CatalogBytes.bytes, bytes);
  EXPECT_EQ(disk->Sequence, 3u);
  // 0600 lets the owner alone read and write the file; 0700 does the same for entering the folder.
  EXPECT_EQ(testing::ModeOf(env.Path("state.json")), 0600u);
  EXPECT_EQ(testing::ModeOf(env.cache), 0700u);

  // A second manager over the same folder trusts the same catalog.
  auto again = Manager::New(env.MakeConfig());
  ASSERT_TRUE(again.has_value()) << again.error().Message();
  // This manager has made no check, so sequence 3 can come only from the saved file.
  EXPECT_EQ(ManagerTestPeer::saved(**again).Sequence, 3u);
  EXPECT_EQ((*again)->State().Integrations.at(0).AvailableVersion, "1.0.0");
}

// Runs sequences 4, 4 and 3 in turn: adopted, accepted again, refused.
TEST(Refresh, TrustOnlyMovesForward) {
  Env env;
  auto m = Manager::New(env.MakeConfig());
  ASSERT_TRUE(m.has_value());
  const std::string four = env.Publish(env.Doc(4));
  ASSERT_TRUE((*m)->Check(base::Background()).Err.has_value());

  // The same sequence with the same bytes passes.
  Outcome same = (*m)->Check(base::Background());
  EXPECT_TRUE(same.Err.has_value()) << statusText(same.Err);

  // An older sequence is refused and nothing is adopted.
  env.clock->Advance(base::Minute);
  // Goes out through the same Publish as the good catalog, so the lower sequence is the one thing
  // wrong with it.
  env.Publish(env.Doc(3));
  Outcome older = (*m)->Check(base::Background());
  EXPECT_EQ(statusText(older.Err), "integration catalog sequence 3 is older than the trusted sequence 4");
  // A failed check is reported twice, in Err and in the state that readers see, with the same
  // text.
  EXPECT_EQ(older.State.ErrorCode, "check_failed");
  EXPECT_EQ(older.State.Error, statusText(older.Err));
  // Both copies must still be at 4. A refusal that changed just one of them would show up here or
  // after a restart.
  EXPECT_EQ(ManagerTestPeer::saved(**m).CatalogBytes.bytes, four);
  EXPECT_EQ(parseState(env.ReadState())->Sequence, 4u);
}

// Two packages share an id and a version but differ in content, so their digests differ.
TEST(Refresh, AVersionNeverChangesItsDigest) {
  Env env;
  const Package a = testing::MakePackage("x.board", "2.0.0", "first bytes");
  const Package b = testing::MakePackage("x.board", "2.0.0", "other bytes");
  auto m = Manager::New(env.MakeConfig());
  ASSERT_TRUE(m.has_value());
  env.Publish(env.Doc(1, {env.Serve(a)}));
  ASSERT_TRUE((*m)->Check(base::Background()).Err.has_value());

  // The sequence rises from 1 to 2, so the order rule is met and the refusal comes from the digest
  // alone.
  env.Publish(env.Doc(2, {env.Serve(b)}));
  Outcome out = (*m)->Check(base::Background());
  EXPECT_EQ(statusText(out.Err), "immutable integration version x.board@2.0.0 changed digest");
  // One bad entry holds back the whole catalog, not just that release.
  EXPECT_EQ(ManagerTestPeer::saved(**m).Sequence, 1u);
}

TEST(Refresh, ABadSignatureAdoptsNothing) {
  Env env;
  auto m = Manager::New(env.MakeConfig());
  ASSERT_TRUE(m.has_value());
  env.Publish(env.Doc(1));
  // Replaces the good signature that Publish set with one that is wrong twice: made by the
  // timestamp key and over other text.
  env.server->Reply("GET", "/adapters/catalog.json.sig",
                    testserver::Reply::Text(200, env.timestamp_key.Sign("something else")));
  Outcome out = (*m)->Check(base::Background());
  EXPECT_TRUE(base::Is(out.Err, testing::ErrBadSignature));
  // Zero is the sequence before anything was adopted, and no state was written either.
  EXPECT_EQ(ManagerTestPeer::saved(**m).Sequence, 0u);
  EXPECT_EQ(env.ReadState(), "");
}

// With no Verify function the catalog cannot be used, yet a package the build already names by
// digest can still be fetched and checked against that digest.
TEST(Refresh, DisabledUpdatesStillDownloadTheMissingBaseline) {
  Env env;
  const Package base = testing::MakePackage("firstparty.lever", "1.0.0", R"({"lever":true})");
  env.Serve(base);
  Config cfg = env.MakeConfig();
  cfg.Verify = nullptr;  // no trusted signing key in this build
  Package entry = base;
  // The baseline entry keeps its digest but loses its bytes, which is what makes Missing() true
  // until the download.
  entry.Data.clear();
  cfg.Baseline = {entry};
  env.server->Reply("GET", "/adapters/firstparty.lever/1.0.0/recipe.json",
                    testserver::Reply::JSON(200, base.Data));
  auto m = Manager::New(cfg);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  EXPECT_FALSE((*m)->State().Enabled);
  EXPECT_TRUE((*m)->Missing());

  // The check does two things at once: it fetches the baseline, so Missing() turns false, and
  // still reports that updates are disabled.
  Outcome out = (*m)->Check(base::Background());
  EXPECT_TRUE(base::Is(out.Err, ErrUpdatesDisabled));
  EXPECT_EQ(statusText(out.Err), std::string("integration updates are disabled: ") +
                                  std::string(kDisabledReason));
  EXPECT_FALSE((*m)->Missing());
  // The catalog is not even requested, since nothing could verify it.
  EXPECT_EQ(env.server->Count("GET", "/adapters/catalog.json"), 0);
  // Cached packages are named after their digest.
  EXPECT_EQ(testing::ModeOf(env.Path("packages/" + base.Digest + ".json")), 0600u);
}

TEST(Refresh, FreshnessTimestampKeepsTheCatalogFresh) {
  Env env;
  // Passing true turns on freshness timestamps; the tests that call MakeConfig() without it run on
  // the catalog alone.
  auto m = Manager::New(env.MakeConfig(true));
  ASSERT_TRUE(m.has_value());
  const std::string cat = env.Publish(env.Doc(1));
  // The first number is the timestamp's own sequence, which is saved apart from the catalog's. The
  // bytes tie the timestamp to this one catalog.
  env.PublishTimestamp(1, 1, cat);
  ASSERT_TRUE((*m)->Check(base::Background()).Err.has_value());
  EXPECT_FALSE((*m)->State().Expired);
  EXPECT_FALSE((*m)->TimestampError().has_value());
  EXPECT_EQ(ManagerTestPeer::saved(**m).TimestampSequence, 1u);

  // The timestamp's own lifetime (a day) ends the freshness, not the
  // catalog's week.
  env.clock->Advance(25 * base::Hour);
  // 25 hours is past the timestamp's 24 but well inside the catalog's seven days. No check ran in
  // between, so expiry follows from the clock at the time of the call.
  EXPECT_TRUE((*m)->State().Expired);
  const uint64_t rev = (*m)->Revision();
  EXPECT_EQ(rev % 2, 1u);

  // A newer timestamp for the same catalog renews it without downloading
  // the catalog again.
  const int catalog_gets = env.server->Count("GET", "/adapters/catalog.json");
  env.PublishTimestamp(2, 1, cat);
  ASSERT_TRUE((*m)->Check(base::Background()).Err.has_value());
  EXPECT_FALSE((*m)->State().Expired);
  // An unchanged count shows that the renewal came from the timestamp alone.
  EXPECT_EQ(env.server->Count("GET", "/adapters/catalog.json"), catalog_gets);
  EXPECT_EQ(ManagerTestPeer::saved(**m).TimestampSequence, 2u);
}

TEST(Refresh, WithTimestampsAManagerWithoutOneStartsExpired) {
  Env env;
  {
    // This manager runs without timestamps and saves a catalog with no freshness beside it. The
    // inner scope ends it before the second one opens the same folder.
    auto m = Manager::New(env.MakeConfig());
    ASSERT_TRUE(m.has_value());
    env.Publish(env.Doc(1));
    ASSERT_TRUE((*m)->Check(base::Background()).Err.has_value());
  }
  auto m = Manager::New(env.MakeConfig(true));
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  // The saved catalog is still in date, but no timestamp has vouched for it, so turning timestamps
  // on starts from expired.
  EXPECT_TRUE((*m)->State().Expired);
}

TEST(Refresh, ATimestampThatCannotBeDownloadedMattersOnlyOnceExpired) {
  Env env;
  auto m = Manager::New(env.MakeConfig(true));
  ASSERT_TRUE(m.has_value());
  const std::string cat = env.Publish(env.Doc(1));
  env.PublishTimestamp(1, 1, cat);
  ASSERT_TRUE((*m)->Check(base::Background()).Err.has_value());

  // From here every timestamp request gets a 503, while the catalog is still served.
  env.server->Reply("GET", "/adapters/timestamp.json", testserver::Reply::Text(503, "down"));
  env.clock->Advance(base::Hour);
  // One hour into a 24-hour lifetime the failure is noted in TimestampError() but does not fail
  // the check.
  Outcome fresh = (*m)->Check(base::Background());
  EXPECT_TRUE(fresh.Err.has_value()) << statusText(fresh.Err);
  auto ts_err = (*m)->TimestampError();
  ASSERT_TRUE(ts_err.has_value());
  EXPECT_EQ(ts_err->Message(),
            "integration freshness timestamp: it could not be downloaded: download returned HTTP 503");
  // The error matches both the general and the download kind, so callers can test for either.
  EXPECT_TRUE(base::Is(*ts_err, ErrTimestamp));
  EXPECT_TRUE(base::Is(*ts_err, ErrTimestampDownload));

  // 1 + 24 = 25 hours since the timestamp, so freshness is over and the same failure now becomes
  // the result of the check.
  env.clock->Advance(24 * base::Hour);
  Outcome expired = (*m)->Check(base::Background());
  EXPECT_EQ(statusText(expired.Err), ts_err->Message());
  EXPECT_TRUE(expired.State.Expired);
}

TEST(Refresh, ATimestampForAnotherCatalogIsRefused) {
  Env env;
  auto m = Manager::New(env.MakeConfig(true));
  ASSERT_TRUE(m.has_value());
  env.Publish(env.Doc(1));
  env.PublishTimestamp(1, 1, "some other catalog bytes");
  Outcome out = (*m)->Check(base::Background());
  // Expired (no timestamp yet), so the timestamp failure is the answer; the
  // verified catalog is adopted all the same.
  EXPECT_EQ(statusText(out.Err), "integration freshness timestamp: it names another catalog");
  // Catalog and timestamp are judged apart: the first moves to 1, the second stays at 0.
  EXPECT_EQ(ManagerTestPeer::saved(**m).Sequence, 1u);
  EXPECT_EQ(ManagerTestPeer::saved(**m).TimestampSequence, 0u);
}

TEST(Refresh, ANewCatalogIsAdoptedEvenWhenItsTimestampFails) {
  Env env;
  auto m = Manager::New(env.MakeConfig(true));
  ASSERT_TRUE(m.has_value());
  const std::string one = env.Publish(env.Doc(1));
  // The lifetime is given outright because the times below are worked out from it.
  env.PublishTimestamp(1, 1, one, 24 * base::Hour);
  ASSERT_TRUE((*m)->Check(base::Background()).Err.has_value());

  // A new catalog arrives while the timestamp server is down: it is adopted
  // and saved, and keeps the freshness the old timestamp gave.
  env.clock->Advance(base::Hour);
  // Published one hour in, with no timestamp that names it.
  const std::string two = env.Publish(env.Doc(2));
  env.server->Reply("GET", "/adapters/timestamp.json", testserver::Reply::Text(503, "down"));
  Outcome out = (*m)->Check(base::Background());
  EXPECT_TRUE(out.Err.has_value()) << statusText(out.Err);
  ASSERT_TRUE((*m)->TimestampError().has_value());
  EXPECT_EQ(parseState(env.ReadState())->CatalogBytes.bytes, two);
  EXPECT_FALSE(out.State.Expired);
  // The end stays at T0 plus 24 hours. Adopting catalog 2 at T0 plus 1 hour neither extends nor
  // drops it.
  EXPECT_EQ(ManagerTestPeer::saved(**m).FreshUntil, testing::T0().Add(24 * base::Hour));

  // That freshness ends with the old timestamp's lifetime.
  env.clock->Advance(23 * base::Hour);
  // 1 + 23 = 24 hours, exactly the end, and that instant already counts as expired.
  EXPECT_TRUE((*m)->State().Expired);
  Outcome late = (*m)->Check(base::Background());
  EXPECT_TRUE(base::Is(late.Err, ErrTimestampDownload));
}

TEST(Refresh, ReadersDoNotWaitForTheNetwork) {
  Env env;
  auto m = Manager::New(env.MakeConfig());
  ASSERT_TRUE(m.has_value());
  // Catalog and signature are set by hand here, because the catalog reply has to carry the gate.
  const std::string bytes = Env::Bytes(env.Doc(1));
  auto gate = std::make_shared<testserver::Gate>();
  testserver::Reply held = testserver::Reply::JSON(200, bytes);
  held.gate = gate;
  env.server->Reply("GET", "/adapters/catalog.json", held);
  env.server->Reply("GET", "/adapters/catalog.json.sig",
                    testserver::Reply::Text(200, env.catalog_key.Sign(bytes)));
  Outcome out;
  std::thread check([&] { out = (*m)->Check(base::Background()); });
  // Once the request has arrived, the check is surely in the middle of its download.
  ASSERT_TRUE(gate->WaitArrived(1, 10 * base::Second));
  // The reply is still held back, so a reader that waited for the download would hang here.
  IntegrationState during = (*m)->State();
  EXPECT_TRUE(during.Checking);
  (void)(*m)->Revision();
  EXPECT_FALSE((*m)->TimestampError().has_value());
  // Must come before join(), as the check cannot end while its reply is held. The join in turn
  // makes it sound to read out.
  gate->Open();
  check.join();
  EXPECT_TRUE(out.Err.has_value()) << statusText(out.Err);
  EXPECT_FALSE(out.State.Checking);
  EXPECT_FALSE((*m)->State().Checking);
}

TEST(Refresh, ClockSetBackBelowTheHighWater) {
  struct Case {
    base::Duration back;
    bool behind;
  };
  // One minute on either side of a ten-minute tolerance: 11 minutes back counts as behind, 9 does
  // not.
  for (const Case& tc : {Case{11 * base::Minute, true}, Case{9 * base::Minute, false}}) {
    SCOPED_TRACE(tc.back.String());
    Env env;
    auto m = Manager::New(env.MakeConfig(true));
    ASSERT_TRUE(m.has_value());
    const std::string cat = env.Publish(env.Doc(1));
    env.PublishTimestamp(1, 1, cat);
    ASSERT_TRUE((*m)->Check(base::Background()).Err.has_value());

    // The check above saw the unmoved clock, so that reading is the high water the clock now falls
    // below.
    env.clock->Advance(-tc.back);
    IntegrationState view = (*m)->State();
    EXPECT_EQ(view.Expired, tc.behind);
    EXPECT_EQ(view.ClockBehind, tc.behind);
    // A timestamp already seen proves nothing new about the time, so it cannot clear the
    // condition.
    Outcome out = (*m)->Check(base::Background());  // the same timestamp again
    if (tc.behind) {
      EXPECT_EQ(statusText(out.Err), "the system clock is behind the last time integrations were checked");
    } else {
      EXPECT_TRUE(out.Err.has_value()) << statusText(out.Err);
    }
    if (!tc.behind) continue;

    // A newer timestamp issued no more than 10 minutes after the clock
    // reading confirms the clock and clears the condition.
    env.PublishTimestamp(2, 1, cat);
    Outcome confirmed = (*m)->Check(base::Background());
    EXPECT_TRUE(confirmed.Err.has_value()) << statusText(confirmed.Err);
    EXPECT_FALSE((*m)->State().ClockBehind);
    // The high water comes down to the set-back clock, 11 minutes below its earlier value;
    // otherwise the next check would fail again.
    EXPECT_EQ(ManagerTestPeer::saved(**m).ClockHighWater, env.clock->Now().UTC());
  }
}

TEST(Refresh, AnotherCommitDuringTheDownloadAdoptsNothing) {
  Env env;
  auto m = Manager::New(env.MakeConfig());
  ASSERT_TRUE(m.has_value());
  const std::string older = Env::Bytes(env.Doc(1));
  const std::string newer = Env::Bytes(env.Doc(2));
  auto gate = std::make_shared<testserver::Gate>();
  testserver::Reply held = testserver::Reply::JSON(200, older);
  held.gate = gate;
  // Replies go out in request order. The slow refresh asks for the catalog first and gets the held
  // older one; the second refresh gets the newer one.
  env.server->Script("GET", "/adapters/catalog.json", {held, testserver::Reply::JSON(200, newer)});
  // The signatures are in the opposite order, because the second refresh reaches its signature
  // request while the first still waits for its catalog.
  env.server->Script("GET", "/adapters/catalog.json.sig",
                     {testserver::Reply::Text(200, env.catalog_key.Sign(newer)),
                      testserver::Reply::Text(200, env.catalog_key.Sign(older))});

  base::Status first;
  std::thread slow([&] { first = ManagerTestPeer::refreshCatalog(**m, base::Background()); });
  // Fixes the order: the second refresh must not start until the first has claimed the older
  // reply.
  ASSERT_TRUE(gate->WaitArrived(1, 10 * base::Second));
  ASSERT_TRUE(ManagerTestPeer::refreshCatalog(**m, base::Background()).has_value());
  gate->Open();
  slow.join();

  // The older catalog is well signed, but trust moved to sequence 2 while it was on its way, so
  // its commit is turned down.
  EXPECT_TRUE(base::Is(first, ErrCatalogChanged));
  EXPECT_EQ(statusText(first), "integration catalog changed during the check; check again");
  EXPECT_EQ(ManagerTestPeer::saved(**m).Sequence, 2u);
  EXPECT_EQ(ManagerTestPeer::saved(**m).CatalogBytes.bytes, newer);
}

TEST(Refresh, ASaveFailureKeepsTheCatalogBehindATrustError) {
  Env env;
  auto m = Manager::New(env.MakeConfig());
  ASSERT_TRUE(m.has_value());
  // A folder where the state file should go: the rename over it fails.
  ASSERT_TRUE(base::MkdirAll(env.Path("state.json/blocker")).has_value());
  env.Publish(env.Doc(1));
  Outcome out = (*m)->Check(base::Background());
  ASSERT_FALSE(out.Err.has_value());
  EXPECT_THAT(out.State.Error, HasSubstr("cannot persist integration security metadata: "));
  EXPECT_EQ(out.State.ErrorCode, "trust");
  // The catalog is adopted in memory although the save failed; the trust error marks that the disk
  // is behind.
  EXPECT_EQ(ManagerTestPeer::saved(**m).Sequence, 1u);

  // The next successful save clears it.
  ASSERT_TRUE(base::RemoveAll(env.Path("state.json")).has_value());
  // The same catalog is checked again, so what changes the outcome is that the file can now be
  // written.
  env.clock->Advance(base::Minute);
  Outcome ok = (*m)->Check(base::Background());
  EXPECT_TRUE(ok.Err.has_value()) << statusText(ok.Err);
  EXPECT_NE(ok.State.ErrorCode, "trust");
}

TEST(Refresh, CheckGivesUpWhenTheSlotStaysTaken) {
  Env env;
  auto m = Manager::New(env.MakeConfig());
  ASSERT_TRUE(m.has_value());
  // The test takes the network slot itself, so the check below has to wait for it.
  ASSERT_TRUE(ManagerTestPeer::acquireNet(**m, base::Background()).has_value());
  base::WithCancelResult ctx = base::WithTimeout(base::Background(), 50 * base::Millisecond);
  Outcome out = (*m)->Check(ctx.ctx);
  ctx.cancel();
  ManagerTestPeer::releaseNet(**m);
  // The wait for the slot obeys the caller's deadline, here 50 ms, and the check ends before it
  // asks for a catalog.
  EXPECT_TRUE(base::Is(out.Err, base::DeadlineExceeded));
  EXPECT_EQ(env.server->Count("*", "/adapters/catalog.json"), 0);
}

}  // namespace
}  // namespace kestrova::integrations
