// Start-up: the built-in packages, the saved state and its refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "integrations/integrations_testing.h"

namespace kestrova::integrations {
namespace {

using testing::Env;
using testing::MakePackage;

std::string messageOf(const base::Error& e) { return e.Message(); }

// A saved state with one trusted catalog, written by a real check.
std::string trustedState(Env& env, uint64_t sequence, std::vector<Release> releases = {}) {
  auto m = Manager::New(env.MakeConfig());
  // ASSERT macros return void, so they cannot be used in a function that returns a string; the
  // checks here have to be EXPECT.
  EXPECT_TRUE(m.has_value());
  // The catalog has to be published before the check, because the check is what downloads it,
  // verifies it and saves its bytes, signature, sequence and hash together. Callers then damage
  // one of those parts and leave the rest consistent.
  env.Publish(env.Doc(sequence, std::move(releases)));
  EXPECT_TRUE((*m)->Check(base::Background()).Err.has_value());
  return env.ReadState();
}

// Lets a test drop or change one key of a saved state and write the others back as they were.
base::json::Value stateJSON(const std::string& text) { return base::json::Value::parse(text); }

TEST(Startup, WithoutAStateFileTheBuiltInsAreActiveAndNothingIsWritten) {
  Env env;
  Config cfg = env.MakeConfig();
  cfg.Bundled = {MakePackage("firstparty.ashby", "1.2.0", R"({"ashby":1})", "1:ashby")};
  auto m = Manager::New(cfg);
  ASSERT_TRUE(m.has_value()) << m.error().Message();

  // This is the state held in memory. Start-up fills five maps from the one built-in package, so
  // that later checks treat it like any approved release.
  diskState d = ManagerTestPeer::saved(**m);
  const std::string dg = cfg.Bundled[0].Digest;
  EXPECT_EQ(d.Active.at("firstparty.ashby"), dg);
  EXPECT_EQ(d.Approved.at("firstparty.ashby"), "1:ashby");
  EXPECT_EQ(d.Bundled.at("firstparty.ashby"), dg);
  // The key joins id and version, which ties a version number to one digest; a later start with
  // other bytes under the same version is refused.
  EXPECT_EQ(d.Seen.at("firstparty.ashby@1.2.0"), dg);
  EXPECT_EQ(d.Grants.at("firstparty.ashby").at(dg), "1:ashby");
  EXPECT_TRUE(d.AutoUpdate);
  EXPECT_FALSE(d.BetaEnabled);
  // Seeding alone does not create the file, so tests that need a saved first start must write it
  // themselves.
  EXPECT_FALSE(base::Exists(env.Path("state.json")));

  IntegrationState v = (*m)->State();
  EXPECT_TRUE(v.Enabled);
  ASSERT_EQ(v.Integrations.size(), 1u);
  EXPECT_EQ(v.Integrations[0].Status, "bundled");
  EXPECT_EQ(v.Integrations[0].InstalledVersion, "1.2.0");
}

TEST(Startup, ADamagedStateFileIsRefusedAndLeftAsItIs) {
  struct Case {
    std::string name;
    std::string text;
    base::Error want;
  };
  // Has the shape of a valid digest, 64 lower-case hex digits, so the catalog case that uses it
  // fails for its absent catalog and not for a malformed hash.
  const std::string hash(64, 'a');
  // The first six texts fail as state: syntax, schema, the required "active" or a value's type.
  // The next two parse, but claim trust (sequence 5, or a hash) with no catalog bytes to prove it.
  // The last four carry unacceptable timestamp trust: content at sequence 0, an upper-case hash,
  // and 9007199254740992, which is one more than kMaxTimestampSequence.
  const std::vector<Case> cases = {
      {"not JSON", "{not json", ErrInvalidState},
      {"schema 2", R"({"schema":2,"active":{}})", ErrInvalidState},
      {"no active", R"({"schema":1})", ErrInvalidState},
      {"null active", R"({"schema":1,"active":null})", ErrInvalidState},
      {"wrong type", R"({"schema":1,"active":{},"sequence":"five"})", ErrInvalidState},
      {"bad base64", R"({"schema":1,"active":{},"catalogBytes":"%%%"})", ErrInvalidState},
      {"lost catalog", R"({"schema":1,"active":{},"sequence":5})", ErrLostCatalog},
      {"hash without catalog", R"({"schema":1,"active":{},"catalogHash":")" + hash + R"("})",
       ErrLostCatalog},
      {"timestamp bytes at sequence 0", R"({"schema":1,"active":{},"timestampBytes":"eA=="})",
       ErrInvalidFreshness},
      {"timestamp hash at sequence 0", R"({"schema":1,"active":{},"timestampHash":")" + hash + R"("})",
       ErrInvalidFreshness},
      {"timestamp upper-case hash",
       R"({"schema":1,"active":{},"timestampSequence":2,"timestampHash":")" + std::string(64, 'A') +
           R"("})",
       ErrInvalidFreshness},
      {"timestamp sequence past 2^53",
       R"({"schema":1,"active":{},"timestampSequence":9007199254740992,"timestampHash":")" + hash +
           R"("})",
       ErrInvalidFreshness},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Env env;
    env.WriteState(tc.text);
    auto m = Manager::New(env.MakeConfig());
    ASSERT_FALSE(m.has_value());
    EXPECT_TRUE(base::Is(m.error(), tc.want)) << m.error().Message();
    // The refused file must stay byte for byte the same, since it is the only record of how far
    // trust had moved; overwriting it would be the silent reset that the errors refuse.
    EXPECT_EQ(env.ReadState(), tc.text);
  }
}

TEST(Startup, AStateFileLargerThanItsLimitIsAnError) {
  Env env;
  // One byte over the limit, 16777217 in all. Blanks are not valid JSON either, so getting the
  // size error and not ErrInvalidState shows that the limit applies before parsing.
  env.WriteState(std::string(kMaxStateBytes + 1, ' '));
  auto m = Manager::New(env.MakeConfig());
  ASSERT_FALSE(m.has_value());
  EXPECT_TRUE(base::Is(m.error(), ErrCachedTooLarge));
}

TEST(Startup, TheOlderCatalogValueIsStillRead) {
  Env env;
  const std::string saved = trustedState(env, 5);
  // Reading the bytes through a manager gives them already decoded from base64. The temporary
  // manager lives until the end of this statement, long enough for the string to be copied.
  const std::string bytes = ManagerTestPeer::saved(**Manager::New(env.MakeConfig())).CatalogBytes.bytes;
  // The older form held the catalog as a JSON value: the signed bytes
  // themselves, in place of their base64 text.
  base::json::Value j = stateJSON(saved);
  j.erase("catalogBytes");
  std::string text = j.dump();
  // Position 1 is just after the opening brace, so {"active":... becomes
  // {"catalog":<bytes>,"active":... The bytes are spliced in as text because the signature covers
  // them exactly; passing them through a JSON value could reorder keys or change spacing, and they
  // would no longer verify.
  text.insert(1, "\"catalog\":" + bytes + ",");
  env.WriteState(text);
  auto m = Manager::New(env.MakeConfig());
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  EXPECT_EQ(ManagerTestPeer::saved(**m).Sequence, 5u);
  EXPECT_EQ(ManagerTestPeer::saved(**m).CatalogBytes.bytes, bytes);
  // The old value has moved into CatalogBytes and is emptied here, so the next save writes only
  // the newer form.
  EXPECT_TRUE(ManagerTestPeer::saved(**m).Catalog.empty());

  // Without either, the saved trust cannot be checked: refused.
  j.erase("catalog");
  // What is written still claims sequence 5 but has the catalog in neither form.
  env.WriteState(j.dump());
  auto lost = Manager::New(env.MakeConfig());
  ASSERT_FALSE(lost.has_value());
  EXPECT_TRUE(base::Is(lost.error(), ErrLostCatalog));
}

TEST(Startup, CachedTrustMustStillVerify) {
  Env env;
  const std::string saved = trustedState(env, 5);

  {
    Config cfg = env.MakeConfig();
    // Without a verifier the saved catalog can't be proved, so start-up fails instead of accepting
    // it unchecked or dropping it.
    cfg.Verify = nullptr;
    auto m = Manager::New(cfg);
    ASSERT_FALSE(m.has_value());
    EXPECT_TRUE(base::Is(m.error(), ErrNeedSigningKey));
  }
  {
    Env other;  // another publisher key: the cached signature no longer verifies
    Config cfg = env.MakeConfig();
    cfg.Verify = other.MakeConfig().Verify;
    auto m = Manager::New(cfg);
    ASSERT_FALSE(m.has_value());
    // The verifier's own error is kept behind a prefix that names the step, so the whole text is
    // compared here.
    EXPECT_EQ(messageOf(m.error()), "verify cached integration catalog: test: signature does not verify");
  }
  {
    base::json::Value j = stateJSON(saved);
    // The signed bytes still verify and still say 5; only the unsigned copy beside them now says
    // 6. The two must agree, or editing the file could move the trusted sequence.
    j["sequence"] = 6;
    env.WriteState(j.dump());
    auto m = Manager::New(env.MakeConfig());
    ASSERT_FALSE(m.has_value());
    EXPECT_TRUE(base::Is(m.error(), ErrCachedMismatch));
  }
}

TEST(Startup, ABuiltInPackageThatChanged) {
  Env env;
  const Package old_builtin = MakePackage("firstparty.quickin", "1.0.0", "old built-in", "1:old");
  const Package new_builtin = MakePackage("firstparty.quickin", "1.1.0", "new built-in", "1:new");
  // No package file exists for this digest; start-up must keep the user's choice even so.
  const std::string downloaded = std::string(64, 'c');

  // A user who ran the old built-in package now runs the new one.
  {
    Config cfg = env.MakeConfig();
    cfg.Bundled = {old_builtin};
    ASSERT_TRUE(Manager::New(cfg).has_value());
    // Puts the old package on record as both Active and Bundled. That equality marks a user who
    // runs the built-in package and should follow it to the new one.
    env.WriteState(*base::json::Marshal(ManagerTestPeer::saved(**Manager::New(cfg))));
    cfg.Bundled = {new_builtin};
    auto m = Manager::New(cfg);
    ASSERT_TRUE(m.has_value()) << m.error().Message();
    diskState d = ManagerTestPeer::saved(**m);
    EXPECT_EQ(d.Active.at("firstparty.quickin"), new_builtin.Digest);
    EXPECT_EQ(d.Approved.at("firstparty.quickin"), "1:new");
    EXPECT_EQ(d.Bundled.at("firstparty.quickin"), new_builtin.Digest);
    EXPECT_EQ(d.Grants.at("firstparty.quickin").at(new_builtin.Digest), "1:new");
  }
  // A user who ran a downloaded package keeps it.
  {
    Config cfg = env.MakeConfig();
    cfg.Bundled = {old_builtin};
    diskState d = ManagerTestPeer::saved(**Manager::New(cfg));
    // Active now differs from the recorded Bundled digest, which is what marks the package as
    // downloaded and keeps it from being replaced.
    d.Active["firstparty.quickin"] = downloaded;
    d.Approved["firstparty.quickin"] = "1:downloaded";
    env.WriteState(*base::json::Marshal(d));
    cfg.Bundled = {new_builtin};
    auto m = Manager::New(cfg);
    ASSERT_TRUE(m.has_value()) << m.error().Message();
    diskState got = ManagerTestPeer::saved(**m);
    EXPECT_EQ(got.Active.at("firstparty.quickin"), downloaded);
    EXPECT_EQ(got.Approved.at("firstparty.quickin"), "1:downloaded");
    // Bundled moves on even though Active stays, so it again names the built-in package of this
    // start.
    EXPECT_EQ(got.Bundled.at("firstparty.quickin"), new_builtin.Digest);
    // The active package gets the grant its approval implies.
    EXPECT_EQ(got.Grants.at("firstparty.quickin").at(downloaded), "1:downloaded");
  }
}

TEST(Startup, ABuiltInVersionSeenWithAnotherDigestIsRefused) {
  Env env;
  Config cfg = env.MakeConfig();
  cfg.Bundled = {MakePackage("firstparty.lever", "2.0.0", "one")};
  env.WriteState(*base::json::Marshal(ManagerTestPeer::saved(**Manager::New(cfg))));
  // Same id and version, other bytes: Seen holds the digest of "one" for 2.0.0, and "two" hashes
  // differently. A changed built-in package needs a new version, as in the test above.
  cfg.Bundled = {MakePackage("firstparty.lever", "2.0.0", "two")};
  auto m = Manager::New(cfg);
  ASSERT_FALSE(m.has_value());
  EXPECT_TRUE(base::Is(m.error(), ErrBundledIdentity));
}

TEST(Startup, PackageEntriesAreChecked) {
  struct Case {
    std::string name;
    std::vector<Package> bundled;
    std::vector<Package> baseline;
    base::Error want;
  };
  Package good = MakePackage("firstparty.a", "1.0.0", "bytes");
  Package wrong_digest = good;
  // A well-formed digest of other bytes, so only comparing it with the hash of Data can reveal the
  // mismatch.
  wrong_digest.Digest = digest("other");
  Package no_version = good;
  no_version.Version.clear();
  Package too_big = MakePackage("firstparty.b", "1.0.0", std::string(kMaxPackageBytes + 1, 'x'));
  Package entry = MakePackage("firstparty.c", "1.0.0", "c");
  // A baseline entry is known by identity alone, so it keeps its digest while its bytes are
  // absent.
  entry.Data.clear();
  Package entry_no_policy = entry;
  entry_no_policy.Policy.clear();
  Package entry_upper = entry;
  // The same hash value in another spelling. Digests are compared and used as keys as plain text,
  // so only one spelling may be accepted.
  entry_upper.Digest = base::ToUpper(entry.Digest);
  const std::vector<Case> cases = {
      {"digest differs", {wrong_digest}, {}, ErrInvalidBundled},
      {"no version", {no_version}, {}, ErrInvalidBundled},
      {"too large", {too_big}, {}, ErrInvalidBundled},
      {"baseline without policy", {}, {entry_no_policy}, ErrInvalidBaseline},
      {"baseline digest not lower case", {}, {entry_upper}, ErrInvalidBaseline},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Env env;
    Config cfg = env.MakeConfig();
    cfg.Bundled = tc.bundled;
    cfg.Baseline = tc.baseline;
    auto m = Manager::New(cfg);
    ASSERT_FALSE(m.has_value());
    EXPECT_TRUE(base::Is(m.error(), tc.want)) << m.error().Message();
  }
}

TEST(Startup, ABaselineEntryAlsoBuiltInIsServedFromTheBuiltInBytes) {
  Env env;
  Config cfg = env.MakeConfig();
  Package builtin = MakePackage("firstparty.greenhouse", "1.0.0", "gh");
  Package entry = builtin;
  // The entry now looks like one still to be downloaded, but its id and digest match the built-in
  // package, so nothing counts as missing.
  entry.Data.clear();
  cfg.Bundled = {builtin};
  cfg.Baseline = {entry};
  auto m = Manager::New(cfg);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  EXPECT_FALSE((*m)->Missing());
  EXPECT_EQ((*m)->State().Integrations.at(0).Status, "bundled");
}

TEST(Startup, WithoutACacheFolderNothingIsReadOrWrittenAndUpdatesAreOff) {
  Env env;
  // This text would make New fail if it were read, so the success below proves that an empty Dir
  // skips the file.
  env.WriteState("{broken");
  Config cfg = env.MakeConfig();
  cfg.Dir.clear();
  auto m = Manager::New(cfg);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  IntegrationState v = (*m)->State();
  EXPECT_FALSE(v.Enabled);
  EXPECT_EQ(v.DisabledReason, kDisabledReason);
}

TEST(Startup, TheCatalogMustBeHTTPSForUpdates) {
  Env env;
  Config cfg = env.MakeConfig();
  cfg.CatalogURL = "http://127.0.0.1/adapters/catalog.json";
  auto m = Manager::New(cfg);
  // A plain HTTP address does not fail start-up; it only turns updates off, and the built-in
  // packages stay usable.
  ASSERT_TRUE(m.has_value());
  EXPECT_FALSE((*m)->State().Enabled);
}

TEST(Startup, LeftOverTemporaryFilesAreRemoved) {
  Env env;
  // A folder with the temporary prefix must survive, because the clean-up deletes files only. This
  // call also creates the packages folder used below.
  ASSERT_TRUE(base::MkdirAll(env.Path("packages/.integration-folder")).has_value());
  ASSERT_TRUE(base::WriteFileAtomic(env.Path(".integration-123"), "x").has_value());
  ASSERT_TRUE(base::WriteFileAtomic(env.Path("packages/.integration-456"), "x").has_value());
  ASSERT_TRUE(base::WriteFileAtomic(env.Path("notes.txt"), "x").has_value());
  ASSERT_TRUE(Manager::New(env.MakeConfig()).has_value());
  EXPECT_FALSE(base::Exists(env.Path(".integration-123")));
  EXPECT_FALSE(base::Exists(env.Path("packages/.integration-456")));
  EXPECT_TRUE(base::Exists(env.Path("packages/.integration-folder")));
  EXPECT_TRUE(base::Exists(env.Path("notes.txt")));
}

TEST(Startup, ASavedTimestampThatNoLongerVerifiesIsDroppedQuietly) {
  Env env;
  {
    auto m = Manager::New(env.MakeConfig(true));
    ASSERT_TRUE(m.has_value());
    // The timestamp vouches for particular catalog bytes, so the catalog is published first and
    // its bytes are passed on.
    const std::string cat = env.Publish(env.Doc(1));
    env.PublishTimestamp(1, 1, cat);
    ASSERT_TRUE((*m)->Check(base::Background()).Err.has_value());
    EXPECT_FALSE((*m)->State().Expired);
  }
  // The same cache with a timestamp key that is no longer trusted.
  Config cfg = env.MakeConfig(true);
  cfg.VerifyTimestamp = Env().MakeConfig(true).VerifyTimestamp;
  auto m = Manager::New(cfg);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  // Unlike a catalog that fails to verify, a failing timestamp does not stop start-up; it costs
  // only freshness, which a later check can restore.
  EXPECT_TRUE((*m)->State().Expired);
  EXPECT_TRUE(ManagerTestPeer::saved(**m).TimestampBytes.empty());
  EXPECT_EQ(ManagerTestPeer::saved(**m).TimestampSequence, 1u);  // the trust history stays
}

TEST(SavedState, WritesTheKeysTheFormatNames) {
  diskState d;
  d.Active["a"] = std::string(64, 'b');
  auto text = base::json::Marshal(d);
  ASSERT_TRUE(text.has_value());
  base::json::Value j = stateJSON(*text);
  // These keys are written even when their values are empty or zero; "active" in particular must
  // be there, or parseState refuses the file.
  for (const char* key : {"schema", "sequence", "catalogHash", "issuedAt", "timestampIssuedAt",
                          "freshUntil", "clockHighWater", "active", "autoUpdate", "betaEnabled",
                          "lastChecked", "seen", "approved", "bundled", "pending"}) {
    EXPECT_TRUE(j.contains(key)) << key;
  }
  // These are left out while empty, so an untouched state stays small and the older "catalog" key
  // is not written again.
  for (const char* key : {"catalogBytes", "catalog", "signature", "timestampBytes",
                          "timestampSequence", "timestampHash", "timestampKeyId", "timestampKey",
                          "staged", "previous", "grants"}) {
    EXPECT_FALSE(j.contains(key)) << key;
  }
  // A zero time is written as year 1 and not omitted, which is why the time keys belong to the
  // first list.
  EXPECT_EQ(j["issuedAt"], "0001-01-01T00:00:00Z");

  // A NUL and 0xff cannot stand as they are in JSON text, so this round trip works only through
  // base64. The explicit length 3 is needed because the leading NUL would otherwise end the string
  // at once.
  d.CatalogBytes.bytes = std::string("\x00\xff{", 3);
  auto back = parseState(*base::json::Marshal(d));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->CatalogBytes.bytes, d.CatalogBytes.bytes);
  EXPECT_EQ(back->Active, d.Active);
}

}  // namespace
}  // namespace kestrova::integrations
