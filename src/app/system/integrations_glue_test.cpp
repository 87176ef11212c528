// The shell's side of the platform integrations: keyrings, the runtime,
// release checks, first-party packages, the verifiers, the reduced manager
// and the manager a started app makes.
#include "app/system/integrations_glue.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "api/errors.h"
#include "app/app.h"
#include "app/started_test_support.h"
#include "auth/session.h"
#include "apply/adapters/recipe/recipe_adapter.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/page/errors.h"
#include "base/files.h"
#include "base/hash.h"
#include "integrations/integrations_testing.h"

namespace kestrova::app {
namespace {

using Json = base::json::Value;
using integrations::testing::KeyPair;

// The length is exact because the tests probe it: 31, 32 and 33 bytes all encode to 44 characters
// of padded base64, so the text length cannot tell a good key from a bad one and the decoded size
// has to be checked.
std::string key64(size_t n, char fill) { return base::Base64Encode(std::string(n, fill)); }
// Success becomes the empty string, which lets a table hold "" for a case that must pass and
// compare passes and failures with one EXPECT_EQ. It also avoids calling error() on a status that
// holds none.
std::string msg(const base::Status& s) { return s ? std::string() : s.error().Message(); }

// ---- keyrings ----

TEST(AdapterKeyring, BothMemberFormsParse) {
  // One member uses the short form and one the object form, with different fill bytes, so a parser
  // that mixed up the two entries would show the wrong key below.
  const std::string text = R"({"plain":")" + key64(32, '\x01') + R"(","full":{"key":")" + key64(32, '\x02') +
                           R"(","notAfter":"2027-01-01T00:00:00Z","retired":true,"minSequence":7}})";
  auto ring = parseAdapterKeyring(text);
  ASSERT_TRUE(ring.has_value()) << ring.error().Message();
  ASSERT_EQ(ring->size(), 2u);
  EXPECT_EQ(ring->at("plain").PublicKey, std::string(32, '\x01'));
  // The short form carries a key and nothing else, so the expiry stays the zero time and the key
  // is not retired.
  EXPECT_TRUE(ring->at("plain").NotAfter.IsZero());
  EXPECT_FALSE(ring->at("plain").Retired);
  const adapters::TrustedKey& full = ring->at("full");
  EXPECT_EQ(full.PublicKey, std::string(32, '\x02'));
  EXPECT_EQ(full.NotAfter, *base::ParseRFC3339("2027-01-01T00:00:00Z"));
  EXPECT_TRUE(full.Retired);
  EXPECT_EQ(full.MinSequence, 7u);

  // An object without members is a valid keyring with no keys in it, not a parse error.
  auto empty = parseAdapterKeyring("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

// Texts that must not become a keyring. The key cases differ from a good key in one respect each:
// decoded length, missing padding, or a second spelling of the same bytes.
TEST(AdapterKeyring, Refusals) {
  struct Case {
    std::string name, text, want;
  };
  // Without padding, 32 bytes take 43 characters instead of 44. The decoded key would be right,
  // but the keyring format asks for the padded form.
  const std::string unpadded = base::Base64Encode(std::string(32, '\x03'), base::Base64Encoding::kRawStd);
  // 32 bytes leave two unused bits in the symbol before "=": setting one
  // spells the same key a second way, which a strict reading refuses.
  std::string unused_bits = base::Base64Encode(std::string(32, '\x03'));
  // The last two bytes, 0x03 0x03, are the bits 00000011 00000011. Cut in sixes and filled with
  // zeros they give 000000, 110000 and 001100, and 001100 is 12, the letter M. Setting its lowest
  // bit gives 13, the letter N, while the 16 key bits stay as they were. A different fill byte
  // needs a different pair of letters here.
  ASSERT_EQ(unused_bits[unused_bits.size() - 2], 'M');
  unused_bits[unused_bits.size() - 2] = 'N';
  // The expected texts are compared as prefixes, since the first two messages end in a colon and
  // go on with the parser's own detail. The member name with a quote in it shows that the message
  // escapes the name.
  for (const Case& c : std::vector<Case>{
           {"not an object", "[1]", "invalid adapter trust keyring: "},
           {"not JSON", "{", "invalid adapter trust keyring: "},
           {"a number", R"({"k\"1":5})", R"(invalid adapter trust keyring entry "k\"1")"},
           {"31 bytes", R"({"k":")" + key64(31, 'a') + R"("})", "invalid adapter signing public key"},
           {"33 bytes", R"({"k":")" + key64(33, 'a') + R"("})", "invalid adapter signing public key"},
           {"no padding", R"({"k":")" + unpadded + R"("})", "invalid adapter signing public key"},
           {"unused bits set", R"({"k":")" + unused_bits + R"("})", "invalid adapter signing public key"},
           {"object, short key", R"({"k":{"key":")" + key64(16, 'a') + R"("}})", "invalid adapter signing public key"},
       }) {
    auto r = parseAdapterKeyring(c.text);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_TRUE(r.error().Message().starts_with(c.want)) << c.name << ": " << r.error().Message();
  }
}

// Clashes are found by the key's bytes, not by its id: the rings use different ids throughout, and
// "same" repeats the bytes of r1 under the id t1.
TEST(AdapterKeyring, EachKeyHasOneRole) {
  const std::string k(32, '\x05');
  adapters::Keyring release{{"r1", {.PublicKey = k}}};
  adapters::Keyring other{{"t1", {.PublicKey = std::string(32, '\x06')}}};
  adapters::Keyring same{{"t1", {.PublicKey = k}}};

  // The explicit empty list selects the overload that takes update keys and gives it none, so the
  // result depends on these two rings alone. The message names both ids, which tells a maintainer
  // which two entries to separate.
  base::Status both = checkAdapterKeyrings(release, &same, {});
  EXPECT_TRUE(base::Is(both.error(), adapters::ErrKeyTwoRoles));
  EXPECT_EQ(msg(both), R"(adapters: a key is trusted for more than one role: release key "r1" is also timestamp key "t1")");
  EXPECT_TRUE(checkAdapterKeyrings(release, &other, {}).has_value());
  EXPECT_TRUE(checkAdapterKeyrings(release, nullptr, {}).has_value());

  // An app-update key never signs adapters, in either role; an update key
  // that does not parse is skipped.
  EXPECT_EQ(msg(checkAdapterKeyrings(release, &other, {base::Base64Encode(k)})),
            R"(adapter key "r1" is an app-update key; adapter roles need their own keys)");
  // An unreadable update key is passed over rather than failing the check, so a list holding just
  // this text gives the same result as an empty one.
  EXPECT_EQ(msg(checkAdapterKeyrings(other, nullptr, {"not a key"})), "");
  // Here the release ring holds a different key, so the refusal can come only from the timestamp
  // ring. This shows that both rings are held against the update keys.
  adapters::Keyring ts_is_update{{"t2", {.PublicKey = k}}};
  EXPECT_EQ(msg(checkAdapterKeyrings(other, &ts_is_update, {base::Base64Encode(k)})),
            R"(adapter key "t2" is an app-update key; adapter roles need their own keys)");
}

TEST(AdapterKeyring, TheBase64FormWins) {
  // The two roles are settled independently: release has both forms and takes the decoded one,
  // while timestamp has plain text alone and keeps it. In the result, first is the release text
  // and second the timestamp text.
  auto texts = adapterKeyringTexts({.release = "{}", .releaseB64 = base::Base64Encode(R"({"a":"b"})"),
                                    .timestamp = R"({"t":"u"})"});
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(texts->first, R"({"a":"b"})");
  EXPECT_EQ(texts->second, R"({"t":"u"})");
  // The asterisk is outside the base64 alphabet. One undecodable text fails the whole call, even
  // though the release settings are empty and would have been fine.
  auto bad = adapterKeyringTexts({.timestampB64 = "not*base64"});
  EXPECT_EQ(bad.error().Message(), "invalid embedded adapter keyring encoding");
}

// ---- runtime ----

TEST(AdapterRuntime, WhatThisDesktopOffers) {
  // A version that parses is passed on as the desktop version, which the catalog verifier later
  // holds against the desktop range of a release.
  adapters::Runtime rt = adapterRuntime("1.3.4");
  EXPECT_EQ(rt.API.String(), "1.0.0");
  EXPECT_TRUE(rt.PackageSchemas.empty());
  // The exact count makes this test fail when a capability is added or dropped, so the number has
  // to be changed together with the table behind it.
  EXPECT_EQ(rt.Capabilities.size(), 11u);
  EXPECT_EQ(rt.Capabilities.at("browser.recipe.words").String(), "1.1.0");
  EXPECT_EQ(rt.Capabilities.at("browser.recipe.workday").String(), "1.0.0");
  ASSERT_TRUE(rt.Desktop.has_value());
  EXPECT_EQ(rt.Desktop->String(), "1.3.4");
  // A version text that does not parse is no error: the runtime is still returned, with the
  // desktop version left unset.
  EXPECT_FALSE(adapterRuntime("dev-build").Desktop.has_value());
}

// ---- release checks ----

Json acmeRecipe() {
  // Builds one entry of the recipe's variant list. A null condition marks the entry as the default
  // one, and any other value is stored as its "when" condition, so an entry gets one of the two
  // members and not both.
  auto variant = [](std::string name, Json when) {
    Json v = {{"name", name},
              {"form", {{"roots", {"form"}}}},
              {"submit", {{"buttonText", "Send"}, {"successUrl", {"/thanks"}}}}};
    if (when.is_null()) v["default"] = true;
    else v["when"] = when;
    return v;
  };
  // The id, version, source, hosts and variant names are repeated by hand in releaseFor below.
  // Changing one here without the other makes the matching release fail its check.
  return Json{{"schema", 1},
              {"id", "firstparty.acme"},
              {"version", "1.2.0"},
              {"variant", "default"},
              {"source", "acme"},
              {"match", {{"hosts", {"jobs.acme.com", "careers.acme.com"}}}},
              {"variants", {variant("a", nullptr), variant("b", {{"pathPrefix", "/jobs"}})}}};
}

// Makes a release that agrees with acmeRecipe in every checked field. The digest and the
// permission fingerprint come from the given bytes, the rest is fixed. The argument must be a
// recipe that parses, because the fingerprint is read from the result. Pass the very string that
// is checked later: another serialization would have another digest.
integrations::Release releaseFor(const std::string& bytes) {
  auto perms = apply::RecipePermissions(bytes);
  EXPECT_TRUE(perms.has_value()) << perms.error().Message();
  integrations::Release r;
  r.ID = "firstparty.acme";
  r.Version = "1.2.0";
  r.Digest = base::Sha256Hex(bytes);
  r.Source = "acme";
  r.Variants = {"a", "b"};
  r.Hosts = {"jobs.acme.com", "careers.acme.com"};
  // The policy text is the revision, a colon and the fingerprint, so revision 1 gives "1:"
  // followed by the fingerprint.
  r.Policy = "1:" + perms->second;
  return r;
}

TEST(ReleaseCheck, TheReleaseMustDescribeThePackageExactly) {
  const std::string bytes = acmeRecipe().dump();
  // The unedited release has to pass first. Otherwise the refusals below could all come from a
  // flaw in the fixture instead of the edited field.
  ASSERT_TRUE(validateRecipeRelease(releaseFor(bytes), bytes).has_value())
      << msg(validateRecipeRelease(releaseFor(bytes), bytes));

  using Edit = std::function<void(integrations::Release&)>;
  struct Case {
    std::string name;
    Edit edit;
    std::string want;  // "" passes
  };
  const std::string identity = "signed package metadata does not match the recipe identity";
  const std::string variants = "signed package metadata does not match the recipe variants";
  // One field is changed per case, so the message shows which comparison refused it. Lists are
  // compared in order: the same two hosts or variants swapped count as a mismatch. The primary
  // variant may be left empty or name the first entry, "a"; naming the second, "b", is refused.
  // Both policy cases keep the right fingerprint and spoil just the revision, as "2:" plus the
  // fingerprint or the fingerprint alone.
  for (const Case& c : std::vector<Case>{
           {"other version", [](auto& r) { r.Version = "1.2.1"; }, identity},
           {"other digest", [](auto& r) { r.Digest = std::string(64, 'a'); }, identity},
           {"other source", [](auto& r) { r.Source = "other"; }, identity},
           {"other id", [](auto& r) { r.ID = "firstparty.other"; }, identity},
           {"no variants", [](auto& r) { r.Variants.clear(); }, "signed package metadata has no recipe variants"},
           {"variants out of order", [](auto& r) { r.Variants = {"b", "a"}; }, variants},
           {"one variant short", [](auto& r) { r.Variants = {"a"}; }, variants},
           {"primary is the second", [](auto& r) { r.Variant = "b"; },
            "signed package metadata has an inconsistent primary variant"},
           {"primary is the first", [](auto& r) { r.Variant = "a"; }, ""},
           {"hosts out of order", [](auto& r) { r.Hosts = {"careers.acme.com", "jobs.acme.com"}; },
            "signed site scope does not match recipe hosts"},
           {"sends unattended", [](auto& r) { r.AutoReady = true; },
            "signed autonomous-submission capability does not match recipe"},
           {"other revision", [](auto& r) { r.Policy = "2" + r.Policy.substr(1); },
            "recipe requests a different permission policy than its signed release"},
           {"fingerprint alone", [](auto& r) { r.Policy = r.Policy.substr(2); },
            "recipe requests a different permission policy than its signed release"},
       }) {
    // Each case edits a fresh copy, so changes do not pile up from one case to the next.
    integrations::Release r = releaseFor(bytes);
    c.edit(r);
    EXPECT_EQ(msg(validateRecipeRelease(r, bytes)), c.want) << c.name;
  }

  // A single variant recipe names it in the release's one variant.
  Json single = acmeRecipe();
  // Without the variant list, form and submit sit at the top level and the recipe's own "variant"
  // member names the one variant. The release then leaves its list empty and sets Variant to
  // "default". An empty list with no Variant is the "no variants" refusal in the table above.
  single.erase("variants");
  single["form"] = {{"roots", {"form#apply"}}};
  single["submit"] = {{"buttons", {"button[type=submit]"}}, {"success", {"#thanks"}}};
  const std::string one = single.dump();
  integrations::Release r = releaseFor(one);
  r.Variants.clear();
  r.Variant = "default";
  EXPECT_EQ(msg(validateRecipeRelease(r, one)), "");

  EXPECT_FALSE(validateRecipeRelease(releaseFor(bytes), "{not a recipe").has_value());
}

// ---- first-party packages ----

TEST(FirstPartyPackages, InstalledBuiltInsCarryTheirBytes) {
  // The lists are made from what is installed, so this has to come first. Other tests make the
  // same call and may share the process, so it must also succeed when repeated.
  ASSERT_TRUE(apply::InstallBaseline().has_value());
  auto lists = baselinePlatformPackages();
  ASSERT_TRUE(lists.has_value()) << lists.error().Message();
  // With the whole baseline installed, nothing is left for the download list, and the bundled list
  // has to cover the complete table.
  EXPECT_TRUE(lists->download.empty());
  const auto& table = apply::BaselineRecipes();
  ASSERT_EQ(lists->bundled.size(), table.size());
  // Comparing by index checks the order as well as the content. The size assertion above stops the
  // test before an index could run past the shorter list.
  for (size_t i = 0; i < table.size(); ++i) {
    const integrations::Package& p = lists->bundled[i];
    EXPECT_EQ(p.ID, table[i].ID);
    EXPECT_EQ(p.Version, table[i].Version);
    EXPECT_EQ(p.Data, apply::BaselinePackage(p.ID)) << p.ID;
    // The digest is computed again from the bytes carried, which ties the listed digest to the
    // data and not just to the table's entry.
    EXPECT_EQ(integrations::digest(p.Data), p.Digest) << p.ID;
    EXPECT_EQ(p.Policy, apply::recipePolicy(*apply::builtinAuthority(p.ID))) << p.ID;
    EXPECT_TRUE(p.Policy.starts_with("1:")) << p.ID;
  }
}

TEST(FirstPartyPackages, OnlyTheBaselineItselfInstalls) {
  ASSERT_TRUE(apply::InstallBaseline().has_value());
  auto lists = baselinePlatformPackages();
  ASSERT_TRUE(lists.has_value());
  integrations::Package p = lists->bundled.front();
  // Installing a package that is already installed succeeds, so the call can be repeated with the
  // same package.
  EXPECT_TRUE(installBaseline(p).has_value());

  // The bytes of the first package are offered under the id of the last one. This needs at least
  // two packages in the baseline; with one, front and back would be the same and the install would
  // succeed.
  integrations::Package renamed = p;
  renamed.ID = lists->bundled.back().ID;
  EXPECT_EQ(msg(installBaseline(renamed)), "baseline recipe identity mismatch");

  // The id, version and digest still name a baseline package, and just the bytes are foreign. A
  // correct description is therefore not enough to get other bytes installed.
  integrations::Package foreign = p;
  foreign.Data = acmeRecipe().dump();
  EXPECT_TRUE(base::Is(installBaseline(foreign).error(), apply::ErrRecipeNotAuthorized));
}

// ---- verifiers ----

struct Publisher {
  // Both pairs are made anew for each Publisher, so a text must be signed and verified through the
  // same instance. The release key signs catalogs and the timestamp key signs timestamps; the
  // tests swap them to show that a sound signature by the other key is refused.
  KeyPair release = KeyPair::Make();
  KeyPair timestamp = KeyPair::Make();
  // The verifiers take the time as an argument, so this fixed moment, one hour after the catalog's
  // issue, keeps the results independent of the day the tests run.
  base::Time now = *base::ParseRFC3339("2026-12-01T12:00:00Z");

  adapters::Keyring ring(const KeyPair& k, const char* id) const { return {{id, {.PublicKey = k.public_key}}}; }
  // The digest is one character repeated 64 times, so a test can tell from a selected digest which
  // release was chosen. Nothing is downloaded in the tests that use this, so no bytes with that
  // digest are needed.
  static Json release_of(std::string id, std::string version, std::string channel, char digest_fill) {
    return Json{{"id", id},
                {"source", "acme"},
                {"variants", {"default"}},
                {"version", version},
                {"url", "https://cdn.example.com/adapters/" + id + "/" + version + "/recipe.json"},
                {"sha256", std::string(64, digest_fill)},
                {"size", 100},
                {"channel", channel},
                {"notes", "notes of " + version},
                {"packageSchema", 1},
                {"runtimeApi", {{"minInclusive", "1.0.0"}, {"maxExclusive", "2.0.0"}}},
                {"permissions", {{"revision", 1}, {"digest", std::string(64, 'f')}}},
                {"hosts", {"jobs.acme.com"}}};
  }
  // The validity runs from 1 December 11:00 to 5 December 11:00, four days, which fits the
  // seven-day lifetime that verifier() sets.
  Json catalog(uint64_t seq, Json releases, Json revocations = Json::array()) const {
    return Json{{"schema", 1},
                {"sequence", seq},
                {"issuedAt", "2026-12-01T11:00:00Z"},
                {"expiresAt", "2026-12-05T11:00:00Z"},
                {"releases", releases},
                {"revocations", revocations}};
  }
  // The plain setup: no timestamp keys and no packages of the program's own. Tests that need
  // either call catalogVerifier themselves.
  decltype(integrations::Config::Verify) verifier() const {
    return catalogVerifier({.release = ring(release, "r1"),
                            .lifetime = 7 * 24 * base::Hour,
                            .runtime = adapterRuntime("1.3.4"),
                            .installID = "install-1"});
  }
};

TEST(CatalogVerifier, TheSignedCatalogAsTheManagerSeesIt) {
  Publisher p;
  Json unknown_cap = Publisher::release_of("firstparty.levertest", "1.0.0", "stable", 'c');
  // adapterRuntime offers no capability of this name, so the release must come out as not
  // compatible while the catalog as a whole stays valid.
  unknown_cap["capabilities"] = {{{"name", "browser.recipe.unknown"}, {"min", "1.0.0"}}};
  const std::string bytes =
      p.catalog(3,
                {Publisher::release_of("firstparty.acme", "1.1.0", "stable", 'a'),
                 Publisher::release_of("firstparty.acme", "2.0.0-beta.1", "beta", 'b'), unknown_cap,
                 Publisher::release_of("firstparty.ashbytest", "1.0.0", "stable", 'd')},
                {{{"id", "firstparty.ashbytest"}, {"version", "1.0.0"}, {"reason", "broken"}, {"at", "2026-11-30T00:00:00Z"}}})
          .dump();
  // The signature covers the exact bytes, so the document is serialized once and that string is
  // both signed and verified. The empty trust value stands for no catalog accepted before.
  auto c = p.verifier()(bytes, p.release.Sign(bytes), p.now, {}, false);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  EXPECT_EQ(c->Sequence, 3u);
  EXPECT_EQ(c->Expires, *base::ParseRFC3339("2026-12-05T11:00:00Z"));
  // Incompatible and revoked releases stay in the list, marked as such, in the order of the
  // catalog. The indexes below depend on that order.
  ASSERT_EQ(c->Releases.size(), 4u);
  const integrations::Release& stable = c->Releases[0];
  EXPECT_EQ(stable.Digest, std::string(64, 'a'));
  EXPECT_EQ(stable.Policy, "1:" + std::string(64, 'f'));
  EXPECT_EQ(stable.Variant, "default");
  EXPECT_EQ(stable.Notes, "notes of 1.1.0");
  EXPECT_TRUE(stable.Compatible);
  EXPECT_FALSE(stable.beta());
  EXPECT_TRUE(c->Releases[1].beta());
  EXPECT_TRUE(c->Releases[1].Prerelease);
  EXPECT_FALSE(c->Releases[2].Compatible);
  EXPECT_TRUE(c->Releases[3].Revoked);
  // Selected holds the choice for stable users and BetaSelected the one for beta users. For this
  // id stable gives 1.1.0, digest 'a', and beta gives 2.0.0-beta.1, digest 'b'.
  EXPECT_EQ(c->Selected.at("firstparty.acme"), std::string(64, 'a'));
  EXPECT_EQ(c->BetaSelected.at("firstparty.acme"), std::string(64, 'b'));
  // A stable release this program cannot run still shows as current; a
  // revoked one never does.
  EXPECT_EQ(c->Selected.at("firstparty.levertest"), std::string(64, 'c'));
  // With no beta release for the id, the beta choice falls back to the stable one.
  EXPECT_EQ(c->BetaSelected.at("firstparty.levertest"), std::string(64, 'c'));
  EXPECT_EQ(c->Selected.count("firstparty.ashbytest"), 0u);
  EXPECT_EQ(c->BetaSelected.count("firstparty.ashbytest"), 0u);

  // Trust moves only forward, and only the trusted key signs.
  integrations::Trust trusted{.Sequence = 4, .Hash = std::string(64, '9'), .IssuedAt = p.now};
  EXPECT_TRUE(base::Is(p.verifier()(bytes, p.release.Sign(bytes), p.now, trusted, false).error(),
                       adapters::ErrSequenceStale));
  EXPECT_TRUE(base::Is(p.verifier()(bytes, p.timestamp.Sign(bytes), p.now, {}, false).error(),
                       adapters::ErrSignatureInvalid));
}

TEST(CatalogVerifier, EveryReleaseNamesItsSourceAndVariants) {
  Publisher p;
  // The three members share one message, so a missing host list is reported with the text about
  // source and variants too. One incomplete release refuses the entire catalog instead of being
  // left out of it.
  for (const char* member : {"source", "variants", "hosts"}) {
    Json r = Publisher::release_of("firstparty.acme", "1.1.0", "stable", 'a');
    r.erase(member);
    const std::string bytes = p.catalog(1, {r}).dump();
    auto c = p.verifier()(bytes, p.release.Sign(bytes), p.now, {}, false);
    ASSERT_FALSE(c.has_value()) << member;
    EXPECT_EQ(c.error().Message(), "recipe releases require a source and at least one selected variant") << member;
  }
}

TEST(CatalogVerifier, SizeMinimumSafeAndNewerProgramReleases) {
  Publisher p;
  Json big = Publisher::release_of("firstparty.big", "1.0.0", "stable", 'a');
  // The limit is 262144 bytes, 256 times 1024, and it is inclusive: one byte more makes the
  // release incompatible, yet the catalog is still accepted and the release still listed.
  big["size"] = 262145;
  Json fits = Publisher::release_of("firstparty.fits", "1.0.0", "stable", 'b');
  fits["size"] = 262144;
  Json old = Publisher::release_of("firstparty.safe", "1.3.9", "stable", 'c');
  Json fine = Publisher::release_of("firstparty.safe", "1.4.0", "stable", 'd');
  Json newer1 = Publisher::release_of("firstparty.newer", "1.0.0", "stable", 'e');
  Json newer2 = Publisher::release_of("firstparty.newer", "1.1.0", "stable", '1');
  Json newer_beta = Publisher::release_of("firstparty.newer", "1.2.0-beta.1", "beta", '2');
  // The range starts at 9.0.0 and verifier() runs as 1.3.4, so no release of this id can run here.
  // That leaves the choice among incompatible releases.
  for (Json* r : {&newer1, &newer2, &newer_beta}) (*r)["desktop"] = {{"minInclusive", "9.0.0"}, {"maxExclusive", "10.0.0"}};
  Json doc = p.catalog(1, {big, fits, old, fine, newer1, newer2, newer_beta});
  // With a minimum of 1.4.0, version 1.3.9 is treated as revoked, while 1.4.0 itself is allowed
  // and becomes the selected one.
  doc["policies"] = {{{"id", "firstparty.safe"}, {"minimumSafe", "1.4.0"}}};
  const std::string bytes = doc.dump();
  auto c = p.verifier()(bytes, p.release.Sign(bytes), p.now, {}, false);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  ASSERT_EQ(c->Releases.size(), 7u);
  EXPECT_FALSE(c->Releases[0].Compatible);
  EXPECT_TRUE(c->Releases[1].Compatible);
  EXPECT_TRUE(c->Releases[2].Revoked);  // below the minimum safe version, no revocation needed
  EXPECT_FALSE(c->Releases[3].Revoked);
  EXPECT_EQ(c->Releases[0].Name, "firstparty.big");  // no name: the id
  EXPECT_EQ(c->Selected.at("firstparty.safe"), std::string(64, 'd'));
  EXPECT_EQ(c->Selected.at("firstparty.newer"), std::string(64, '1'));  // the last stable one
  // When no release of the id can run, the beta choice also stays with stable 1.1.0, digest '1',
  // and does not move to 1.2.0-beta.1, digest '2'. A beta that can run is preferred, as the test
  // above shows.
  EXPECT_EQ(c->BetaSelected.at("firstparty.newer"), std::string(64, '1'));
}

TEST(CatalogVerifier, TheProgramsOwnPackagesAreListedOnce) {
  Publisher p;
  const std::string bytes =
      p.catalog(1, {Publisher::release_of("firstparty.acme", "1.1.0", "stable", 'a')}).dump();
  // Every call verifies the same signed catalog and differs only in the program's own packages, so
  // any difference in the result comes from them.
  auto with = [&](std::vector<integrations::Package> pkgs) {
    return catalogVerifier({.release = p.ring(p.release, "r1"),
                            .lifetime = 7 * 24 * base::Hour,
                            .runtime = adapterRuntime("1.3.4"),
                            .installID = "install-1",
                            .packages = std::move(pkgs)})(bytes, p.release.Sign(bytes), p.now, {}, false);
  };
  // Id, version and digest equal the catalog's entry, so no second row appears. The policy text
  // differs and does not prevent the match.
  auto same = with({{.ID = "firstparty.acme", .Version = "1.1.0", .Digest = std::string(64, 'a'), .Policy = "1:x"}});
  ASSERT_TRUE(same.has_value()) << same.error().Message();
  EXPECT_EQ(same->Releases.size(), 1u);

  // Version 1.0.0 with another digest is a row of its own. The result is one catalog release
  // followed by two own packages in the order given, which is why they are read at indexes 1 and
  // 2.
  auto other = with({{.ID = "firstparty.acme", .Version = "1.0.0", .Digest = std::string(64, '0'), .Policy = "2:y"},
                     {.ID = "firstparty.solo", .Version = "0.9.0", .Digest = std::string(64, '9'), .Policy = "1:z"}});
  ASSERT_TRUE(other.has_value()) << other.error().Message();
  ASSERT_EQ(other->Releases.size(), 3u);
  const integrations::Release& own = other->Releases[1];
  EXPECT_EQ(own.Digest, std::string(64, '0'));
  EXPECT_EQ(own.Channel, "stable");
  EXPECT_TRUE(own.Compatible);
  EXPECT_FALSE(own.Revoked);
  EXPECT_EQ(own.Policy, "2:y");
  EXPECT_EQ(other->Releases[2].ID, "firstparty.solo");
  EXPECT_EQ(other->Selected.at("firstparty.acme"), std::string(64, 'a'));  // own packages choose nothing
  EXPECT_EQ(other->Selected.count("firstparty.solo"), 0u);

  // "nine" is not a version. One unreadable own package fails the verification, although the
  // signed catalog is the one that passed above.
  auto bad = with({{.ID = "firstparty.solo", .Version = "nine", .Digest = std::string(64, '9')}});
  EXPECT_FALSE(bad.has_value());
}

TEST(CatalogVerifier, ValidityWindowFollowsTheTimestampKeys) {
  Publisher p;
  Json doc = p.catalog(1, Json::array());
  // From 1 to 20 December is 19 days: more than the 7-day lifetime of the first verifier, less
  // than the 365 days of the second, which also has timestamp keys. The edit comes before dump(),
  // since the signature must cover the changed text.
  doc["expiresAt"] = "2026-12-20T11:00:00Z";  // a window of 19 days
  const std::string bytes = doc.dump();
  auto without = catalogVerifier({.release = p.ring(p.release, "r1"),
                                  .lifetime = 7 * 24 * base::Hour,
                                  .runtime = adapterRuntime("1.3.4")});
  EXPECT_FALSE(without(bytes, p.release.Sign(bytes), p.now, {}, false).has_value());
  auto with = catalogVerifier({.release = p.ring(p.release, "r1"),
                               .timestamp = p.ring(p.timestamp, "t1"),
                               .lifetime = 365 * 24 * base::Hour,
                               .runtime = adapterRuntime("1.3.4")});
  auto c = with(bytes, p.release.Sign(bytes), p.now, {}, false);
  EXPECT_TRUE(c.has_value()) << c.error().Message();
}

TEST(TimestampVerifier, VouchesForTheCatalogBytes) {
  Publisher p;
  const std::string catalog = p.catalog(3, Json::array()).dump();
  // The timestamp is tied to one catalog by sequence, hash and size together. Its own sequence, 9,
  // is counted apart from the catalog's 3.
  Json doc = {{"schema", 1},
              {"sequence", 9},
              {"issuedAt", "2026-12-01T11:30:00Z"},
              {"expiresAt", "2026-12-02T11:30:00Z"},
              {"catalogSequence", 3},
              {"catalogSha256", base::Sha256Hex(catalog)},
              {"catalogSize", catalog.size()}};
  const std::string bytes = doc.dump();
  auto verify = timestampVerifier(p.ring(p.release, "r1"), p.ring(p.timestamp, "t1"));
  // The zero time gives no issue time for the catalog, so the check of which was issued first
  // finds nothing to refuse. The call for "early" below passes a real time in the same place.
  auto v = verify(bytes, p.timestamp.Sign(bytes), catalog, p.now, {}, base::Time(), false);
  ASSERT_TRUE(v.has_value()) << v.error().Message();
  EXPECT_EQ(v->Timestamp.Sequence, 9u);
  EXPECT_EQ(v->Timestamp.CatalogSequence, 3u);
  EXPECT_EQ(v->Timestamp.CatalogHash, base::Sha256Hex(catalog));
  // The trust returned describes the timestamp, not the catalog: its sequence, the hash of its own
  // bytes, and the id and fingerprint of the key that signed it.
  EXPECT_EQ(v->Trust.Sequence, 9u);
  EXPECT_EQ(v->Trust.Hash, base::Sha256Hex(bytes));
  EXPECT_EQ(v->Trust.KeyID, "t1");
  EXPECT_EQ(v->Trust.Key, adapters::KeyFingerprint(p.timestamp.public_key));

  // One added space changes both the size and the hash, while the timestamp and its signature stay
  // valid.
  EXPECT_TRUE(base::Is(verify(bytes, p.timestamp.Sign(bytes), catalog + " ", p.now, {}, base::Time(), false).error(),
                       adapters::ErrTimestampOtherCatalog));
  // Issued before the catalog it would vouch for.
  auto early = verify(bytes, p.timestamp.Sign(bytes), catalog, p.now, {}, *base::ParseRFC3339("2026-12-01T11:45:00Z"),
                      false);
  EXPECT_TRUE(base::Is(early.error(), adapters::ErrTimestampOlder)) << early.error().Message();
  EXPECT_TRUE(base::Is(verify(bytes, p.release.Sign(bytes), catalog, p.now, {}, base::Time(), false).error(),
                       adapters::ErrSignatureInvalid));
  // A timestamp vouches for a week at most.
  doc["expiresAt"] = "2026-12-09T11:30:00Z";
  const std::string long_bytes = doc.dump();
  EXPECT_FALSE(verify(long_bytes, p.timestamp.Sign(long_bytes), catalog, p.now, {}, base::Time(), false).has_value());
  doc["expiresAt"] = "2026-12-08T11:30:00Z";
  const std::string week = doc.dump();
  EXPECT_TRUE(verify(week, p.timestamp.Sign(week), catalog, p.now, {}, base::Time(), false).has_value());
}

// The whole road of a signed update over loopback HTTPS: the build's
// verifier, the release check against the real recipe, the cache and the
// hand-out.
TEST(SignedUpdate, AReviewedReleaseIsVerifiedCachedAndHandedOut) {
  ASSERT_TRUE(apply::InstallBaseline().has_value());
  integrations::testing::Env env;
  Publisher p;
  const std::string recipe = acmeRecipe().dump();
  const integrations::Release want = releaseFor(recipe);
  // Despite its name, this recipe keeps the right hosts and changes just its version. The wrong
  // order of hosts is put into the signed release further down, so the recipe's bytes are valid in
  // themselves.
  Json wrong_hosts = acmeRecipe();
  wrong_hosts["version"] = "1.3.0";
  const std::string recipe2 = wrong_hosts.dump();

  // Digest, size and permissions are derived from the bytes, so they always agree with the recipe.
  // The version and hosts are passed in, which is how a release that misdescribes its recipe is
  // made.
  auto release_json = [](const std::string& bytes, const std::string& version, Json hosts) {
    auto perms = apply::RecipePermissions(bytes);
    return Json{{"id", "firstparty.acme"},
                {"source", "acme"},
                {"variants", {"a", "b"}},
                {"version", version},
                {"url", "https://cdn.example.com/adapters/firstparty.acme/" + version + "/recipe.json"},
                {"sha256", base::Sha256Hex(bytes)},
                {"size", bytes.size()},
                {"channel", "stable"},
                {"packageSchema", 1},
                {"runtimeApi", {{"minInclusive", "1.0.0"}, {"maxExclusive", "2.0.0"}}},
                {"permissions", {{"revision", perms->first}, {"digest", perms->second}}},
                {"hosts", hosts}};
  };
  // The configuration below sets no clock, so the times are placed around the present: issued a
  // minute ago, expiring in 24 hours. Each call replaces the catalog and its signature together,
  // since the signature covers those bytes. The sequence must rise from call to call, or the
  // manager's trust would refuse the catalog as stale.
  auto publish = [&](uint64_t seq, Json releases) {
    base::Time now = base::Now();
    Json doc = {{"schema", 1},
                {"sequence", seq},
                {"issuedAt", base::FormatRFC3339(now.Add(-base::Minute).UTC())},
                {"expiresAt", base::FormatRFC3339(now.Add(24 * base::Hour).UTC())},
                {"releases", releases}};
    const std::string bytes = doc.dump();
    env.server->Reply("GET", "/adapters/catalog.json", testserver::Reply::JSON(200, bytes));
    env.server->Reply("GET", "/adapters/catalog.json.sig", testserver::Reply::Text(200, p.release.Sign(bytes)));
  };
  for (const std::string& bytes : {recipe, recipe2}) {
    env.server->Reply("GET", "/packages/" + base::Sha256Hex(bytes), testserver::Reply::JSON(200, bytes));
  }

  auto lists = baselinePlatformPackages();
  ASSERT_TRUE(lists.has_value());
  integrations::Config cfg;
  cfg.Dir = env.cache;
  cfg.CatalogURL = env.URL("/adapters/catalog.json");
  cfg.Client = env.client;
  cfg.Bundled = lists->bundled;
  cfg.Install = installBaseline;
  cfg.Validate = validateRecipeRelease;
  // The built-in packages go to the manager and to the verifier. The first makes them available,
  // the second has them listed beside the releases of the catalog.
  cfg.Verify = catalogVerifier({.release = p.ring(p.release, "r1"),
                                .lifetime = 7 * 24 * base::Hour,
                                .runtime = adapterRuntime("1.3.4"),
                                .installID = "install-1",
                                .packages = lists->bundled});
  // The publisher's host is this loopback server.
  std::map<std::string, std::string> by_url = {
      {"https://cdn.example.com/adapters/firstparty.acme/1.2.0/recipe.json", base::Sha256Hex(recipe)},
      {"https://cdn.example.com/adapters/firstparty.acme/1.3.0/recipe.json", base::Sha256Hex(recipe2)}};
  // The signed catalog keeps the publisher's address and just the download is redirected. An
  // unknown address is returned as it came. The lambda holds env by reference, which works because
  // env is declared before the manager and so outlives it; the map is copied.
  cfg.RecipeURL = [&env, by_url](std::string_view address) {
    auto it = by_url.find(std::string(address));
    return it == by_url.end() ? std::string(address) : env.URL("/packages/" + it->second);
  };
  auto m = integrations::Manager::New(cfg);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  ASSERT_TRUE((*m)->State().Enabled);

  publish(1, {release_json(recipe, "1.2.0", {"jobs.acme.com", "careers.acme.com"})});
  integrations::Outcome checked = (*m)->Check(base::Background());
  ASSERT_TRUE(checked.Err.has_value()) << msg(checked.Err);
  // The pointer leads into checked.State, so that outcome must stay alive while it is used.
  const integrations::IntegrationInfo* e = nullptr;
  for (const auto& i : checked.State.Integrations) {
    if (i.ID == "firstparty.acme") e = &i;
  }
  ASSERT_NE(e, nullptr);
  // The check finds the release but leaves it waiting for approval. The policy it reports equals
  // the one computed here from the recipe itself.
  EXPECT_TRUE(e->RequiresApproval);
  EXPECT_EQ(e->AvailablePolicy, want.Policy);

  // The approval names the digest and the policy, so it covers this package with these permissions
  // and not simply the newest release of the id.
  integrations::Outcome approved = (*m)->UpdateApproved(base::Background(), "firstparty.acme", want.Digest, want.Policy);
  ASSERT_TRUE(approved.Err.has_value()) << msg(approved.Err);
  auto res = (*m)->Resolve("", "");
  ASSERT_TRUE(res.has_value()) << res.error().Message();
  EXPECT_TRUE(res->Errors.empty()) << res->Errors.begin()->second.Message();
  auto acme = std::find_if(res->Packages.begin(), res->Packages.end(),
                           [](const integrations::Package& k) { return k.ID == "firstparty.acme"; });
  ASSERT_NE(acme, res->Packages.end());
  EXPECT_EQ(acme->Data, recipe);
  // This id is not among the built-ins, so the approved package adds one entry and replaces none.
  EXPECT_EQ(res->Packages.size(), lists->bundled.size() + 1);

  // A signed release whose site scope is not the recipe's is refused and
  // not cached.
  publish(2, {release_json(recipe, "1.2.0", {"jobs.acme.com", "careers.acme.com"}),
              release_json(recipe2, "1.3.0", {"careers.acme.com", "jobs.acme.com"})});
  integrations::Outcome refused = (*m)->Check(base::Background());
  EXPECT_EQ(msg(refused.Err), "firstparty.acme: signed site scope does not match recipe hosts");
  // Cached packages are stored under their digest. The refused one leaves no file, and the package
  // accepted earlier is still there.
  EXPECT_FALSE(base::Exists(env.Path("packages/" + base::Sha256Hex(recipe2) + ".json")));
  EXPECT_TRUE(base::Exists(env.Path("packages/" + want.Digest + ".json")));
}

// ---- addresses ----

TEST(RecipeURL, DefaultPackageAddressesMoveToTheBackend) {
  // The first host is the current one for packages, the second the older one. Both are recognized
  // as default package hosts and both move to the backend.
  const makerHosts hosts{"cdn.maker.example", "old.maker.example"};
  const std::string pkg = "https://cdn.maker.example/adapters/firstparty.lever/1.0.0/recipe.json";
  struct Case {
    std::string name, address, backend, want;
  };
  // An address moves when it is on a default host, its path is /adapters/, id, version,
  // /recipe.json, and it has no query, and when the backend is https without a login or fragment.
  // The backend's path is kept: with /v1/ the result starts at /v1/adapters/. In the other cases
  // the address comes back unchanged, with no error.
  for (const Case& c : std::vector<Case>{
           {"moved", pkg, "https://api.maker.example/v1/",
            "https://api.maker.example/v1/adapters/firstparty.lever/1.0.0/recipe.json"},
           {"no prefix", pkg, "https://api.maker.example", "https://api.maker.example/adapters/firstparty.lever/1.0.0/recipe.json"},
           {"no backend", pkg, "", pkg},
           {"plain backend", pkg, "http://api.maker.example", pkg},
           {"backend with login", pkg, "https://u:p@api.maker.example", pkg},
           {"query", pkg + "?x=1", "https://api.maker.example", pkg + "?x=1"},
           {"other path", "https://cdn.maker.example/adapters/firstparty.lever/recipe.json", "https://api.maker.example",
            "https://cdn.maker.example/adapters/firstparty.lever/recipe.json"},
           {"other host", "https://files.example/adapters/a/1.0.0/recipe.json", "https://api.maker.example",
            "https://files.example/adapters/a/1.0.0/recipe.json"},
           {"already there", "https://api.maker.example/adapters/a/1.0.0/recipe.json", "https://api.maker.example",
            "https://api.maker.example/adapters/a/1.0.0/recipe.json"},
           {"older host, development backend", "https://old.maker.example/adapters/a/1.0.0/recipe.json",
            "https://127.0.0.1:8443/", "https://127.0.0.1:8443/adapters/a/1.0.0/recipe.json"},
           {"older host, plain backend", "https://old.maker.example/adapters/a/1.0.0/recipe.json",
            "http://127.0.0.1:8080", "https://old.maker.example/adapters/a/1.0.0/recipe.json"},
           {"fragment on the backend", pkg, "https://api.maker.example/#x", pkg},
       }) {
    EXPECT_EQ(recipeURLFor(c.address, c.backend, hosts), c.want) << c.name;
  }
}

TEST(RecipeURL, WhatBelongsToTheBackend) {
  const makerHosts hosts{"www.maker.example", "old.maker.example"};
  struct Case {
    std::string address, base;
    bool want;
  };
  // Scheme, host and port are compared, upper and lower case alike, and the path is ignored: /x
  // belongs to a backend at /v1. Port 8443 against the https default does not match. The older
  // host counts as the backend only when the backend is the current host, and not the other way
  // round. An empty or unreadable address belongs to nothing.
  for (const Case& c : std::vector<Case>{
           {"https://API.maker.example/x", "https://api.maker.example/v1", true},
           {"https://api.maker.example:8443/x", "https://api.maker.example", false},
           {"HTTPS://api.maker.example/x", "https://api.maker.example", true},
           {"http://api.maker.example/x", "https://api.maker.example", false},
           {"https://old.maker.example/x", "https://www.maker.example", true},
           {"https://old.maker.example/x", "https://api.maker.example", false},
           {"https://www.maker.example/x", "https://old.maker.example", false},
           {"", "https://api.maker.example", false},
           {"https://api.maker.example/x", "not a url", false},
       }) {
    EXPECT_EQ(forBackend(c.address, c.base, hosts), c.want) << c.address << " on " << c.base;
  }
}

TEST(PlatformRetry, ChecksOnlyForAnExpiredOrChangedPolicy) {
  // Builds a state with one integration, firstparty.acme, so asking about another id tests the
  // case where no entry is found.
  auto state = [](bool expired, std::string code) {
    integrations::IntegrationState st;
    st.Expired = expired;
    integrations::IntegrationInfo i;
    i.ID = "firstparty.acme";
    i.ErrorCode = std::move(code);
    st.Integrations.push_back(i);
    return st;
  };
  EXPECT_TRUE(retryChecks(state(true, ""), "firstparty.acme"));
  // An expired catalog calls for a check whatever the integration's own error is, and even for an
  // id that has no entry. The error code matters only while the catalog is current.
  EXPECT_TRUE(retryChecks(state(true, "download"), "firstparty.other"));
  EXPECT_TRUE(retryChecks(state(false, "policy_changed"), "firstparty.acme"));
  EXPECT_TRUE(retryChecks(state(false, "expired"), "firstparty.acme"));
  EXPECT_FALSE(retryChecks(state(false, "download"), "firstparty.acme"));
  EXPECT_FALSE(retryChecks(state(false, ""), "firstparty.acme"));
  EXPECT_FALSE(retryChecks(state(false, "policy_changed"), "firstparty.other"));  // no such integration
}

TEST(RecipeCredentials, SignInFailuresAsTheDownloadsReadThem) {
  // The result is a join of two errors, so callers can test for the sign-in case or for the
  // original cause. Its message is the two texts with a line break between them.
  base::Error out = recipeCredentialError(base::Wrap(auth::errNotSignedIn, "token"));
  EXPECT_TRUE(base::Is(out, integrations::ErrSignIn));
  EXPECT_TRUE(base::Is(out, auth::errNotSignedIn));
  EXPECT_EQ(out.Message(), integrations::ErrSignIn.Message() + "\n" + base::Wrap(auth::errNotSignedIn, "token").Message());
  EXPECT_TRUE(base::Is(recipeCredentialError(auth::ErrSessionEnded), integrations::ErrSignIn));

  // An HTTP failure becomes the status error that the downloads use, with the code kept, so 503
  // from the account server can be read like 503 from a download.
  base::Error status = recipeCredentialError(api::NewHTTPError({.Status = 503}));
  const integrations::StatusError* st = base::As<integrations::StatusError>(status);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->Code, 503);
  EXPECT_EQ(status.Message(), "account server: download returned HTTP 503");

  const base::Error other = base::Error::New("network down");
  // An error that is neither about signing in nor an HTTP status passes through and must not look
  // like a request to sign in.
  EXPECT_TRUE(base::Is(recipeCredentialError(other), other));
  EXPECT_FALSE(base::Is(recipeCredentialError(other), integrations::ErrSignIn));
}

// ---- managers ----

TEST(FallbackManager, ServesTheBuiltInsAndWritesNothing) {
  ASSERT_TRUE(apply::InstallBaseline().has_value());
  base::TempDir tmp = *base::TempDir::Make("fallback");
  integrations::Config cfg;
  // The folder inside the temporary one does not exist yet, so its absence at the end shows that
  // nothing created it.
  cfg.Dir = tmp.Join("integrations");
  cfg.CatalogURL = "https://cdn.maker.example/adapters/catalog.json";
  auto m = fallbackPlatformManager(cfg);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  integrations::IntegrationState st = (*m)->State();
  EXPECT_FALSE(st.Enabled);
  EXPECT_EQ(st.Integrations.size(), apply::BaselineRecipes().size());
  auto pkgs = (*m)->Packages("", "");
  ASSERT_TRUE(pkgs.has_value()) << pkgs.error().Message();
  EXPECT_EQ(pkgs->size(), apply::BaselineRecipes().size());
  // A catalog address is configured, but the reduced manager has no verifier, so a check is
  // refused as disabled.
  EXPECT_TRUE(base::Is((*m)->Check(base::Background()).Err, integrations::ErrUpdatesDisabled));
  EXPECT_FALSE(base::Exists(cfg.Dir));
}

TEST(PlatformWiring, AStartedAppHasItsManagerAndTheBuiltInRecipes) {
  testing::Started s;
  s.start();
  App::platformManager pm = s.app->platformIntegrations();
  ASSERT_NE(pm.manager, nullptr);
  // A manager can be present together with an error, so the two are checked separately. Here the
  // full setup must have worked, without the fallback.
  EXPECT_FALSE(pm.err.has_value()) << pm.err->Message();
  EXPECT_TRUE(apply::BundledRecipe("firstparty.greenhouse", "default").has_value());
  integrations::IntegrationState st = pm.manager->State();
  // This build carries no adapter keyring: the built-ins only.
  EXPECT_FALSE(st.Enabled);
  ASSERT_EQ(st.Integrations.size(), apply::BaselineRecipes().size());
  for (const integrations::IntegrationInfo& e : st.Integrations) EXPECT_EQ(e.Status, "bundled") << e.ID;

  auto cfg = s.app->platformIntegrationConfig();
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  EXPECT_EQ(cfg->Dir, s.dir.Join("data") + "/integrations");
  // No keyring means no verifier in the configuration, and that is what leaves the state above not
  // enabled.
  EXPECT_FALSE(static_cast<bool>(cfg->Verify));
  EXPECT_TRUE(static_cast<bool>(cfg->Hold));
  ASSERT_NE(cfg->Credentials, nullptr);
  // No token for an address off the backend; signed out on it.
  auto off = cfg->Credentials->Token(base::Background(), "https://elsewhere.example/adapters/a/1/recipe.json");
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(*off, "");
  auto on = cfg->Credentials->Token(base::Background(), s.app->backendURL() + "/adapters/a/1.0.0/recipe.json");
  EXPECT_TRUE(base::Is(on.error(), integrations::ErrSignIn)) << on.error().Message();
}

TEST(PlatformWiring, AStaticKeyGoesOnlyToTheBackend) {
  ::setenv("KESTROVA_API_TOKEN", "kv_live_0123456789abcdefghijklmnopqrstuv", 1);
  // The key has to be in the environment while this object is constructed and is removed before
  // start(), so it is picked up at construction. Clearing it at once keeps it from later tests in
  // the same process.
  testing::Started s;
  ::unsetenv("KESTROVA_API_TOKEN");
  s.start();
  auto cfg = s.app->platformIntegrationConfig();
  ASSERT_TRUE(cfg.has_value());
  integrations::Credentials& cred = *cfg->Credentials;
  const std::string on = s.app->backendURL() + "/adapters/a/1.0.0/recipe.json";
  auto token = cred.Token(base::Background(), on);
  ASSERT_TRUE(token.has_value()) << token.error().Message();
  EXPECT_EQ(*token, "kv_live_0123456789abcdefghijklmnopqrstuv");
  // Same host, other scheme: not the backend.
  auto other = cred.Token(base::Background(), "https://127.0.0.1:9/adapters/a/1.0.0/recipe.json");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(*other, "");
  // A static key that was refused cannot be refreshed.
  auto refreshed = cred.Refresh(base::Background(), on, *token);
  ASSERT_FALSE(refreshed.has_value());
  const integrations::StatusError* st = base::As<integrations::StatusError>(refreshed.error());
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->Code, 401);
}

TEST(PlatformWiring, ADamagedCacheStateKeepsTheFileAndServesTheBuiltIns) {
  testing::Started s;
  // The file is written before start(), because the manager is made from the state it finds at
  // that time. The text is not valid JSON, so the state cannot be read.
  const std::string state = s.dir.Join("data/integrations/state.json");
  ASSERT_TRUE(base::MkdirAll(s.dir.Join("data/integrations")).has_value());
  ASSERT_TRUE(base::WriteFileAtomic(state, "{damaged").has_value());
  s.start();
  // Both members are set in this case: a reduced manager that still serves the built-ins, and the
  // reason why the full one could not be made.
  App::platformManager pm = s.app->platformIntegrations();
  ASSERT_NE(pm.manager, nullptr);
  ASSERT_TRUE(pm.err.has_value());
  EXPECT_TRUE(base::Is(*pm.err, integrations::ErrInvalidState));
  EXPECT_FALSE(pm.manager->State().Enabled);
  // The damaged text is still there byte for byte, so starting with the reduced manager neither
  // repairs nor overwrites it.
  EXPECT_EQ(*base::ReadFile(state), "{damaged");
}

}  // namespace
}  // namespace kestrova::app
