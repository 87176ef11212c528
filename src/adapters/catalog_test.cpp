/*
 * Checks catalog parsing, the time rules and release selection through the public functions. The
 * cases start from a small valid JSON document, change one aspect of it and parse the result, so a
 * failure points at the rule under test. The shape and time tables compare whole messages where
 * one is given, which also pins the order in which rules run. The selection tests build catalogs
 * through Build and then ask Eligible, Select and the lookup methods about them.
 */
#include "adapters/catalog.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "base/format.h"

namespace kestrova::adapters {
namespace {

using nlohmann::json;

base::Time TimeAt(std::string_view s) { return base::ParseRFC3339(s).value(); }
Version Ver(std::string_view s) { return ParseVersion(s).value(); }

// Round brackets matter: they make 64 copies of 'a', a well-formed digest, where braces would make
// a string of two characters.
const std::string kDigest(64, 'a');

// Holds the fields a release cannot do without and leaves out the optional ones, so a case adds
// just what it tests. It works for both a catalog entry and a duplicate of one.
json BaseRelease(std::string id = "firstparty.greenhouse", std::string version = "1.0.0") {
  return json{{"id", id},
              {"version", version},
              {"url", "https://cdn.example.com/adapters/gh-" + version + ".zip"},
              {"sha256", kDigest},
              {"size", 1024},
              {"channel", "stable"},
              {"packageSchema", 1},
              {"runtimeApi", {{"minInclusive", "1.0.0"}, {"maxExclusive", "2.0.0"}}},
              {"permissions", {{"revision", 1}, {"digest", kDigest}}}};
}

// The window is exactly 7 days, the default maximum lifetime, so moving expiresAt one second later
// is enough to break the lifetime rule.
json BaseCatalog() {
  return json{{"schema", 1},
              {"sequence", 7},
              {"issuedAt", "2026-05-01T12:00:00Z"},
              {"expiresAt", "2026-05-08T12:00:00Z"},
              {"releases", json::array({BaseRelease()})}};
}

struct ShapeCase {
  const char* name;
  std::function<void(json&)> edit;
  std::string want;  // "" passes; otherwise the whole message
  // When set, the case must fail with this error in the chain beside ErrInvalidCatalog. If want is
  // empty as well, the message is left unchecked, so an empty want means a pass only while this is
  // null.
  const base::Error* kind = nullptr;
};

// Covers the clock-free rules through ParseCatalog. Limits are tested on both sides where it
// matters, such as a packageSchema of 65536 and 65537.
TEST(CatalogShape, RulesInOrder) {
  const std::string cat = "adapters: invalid catalog: ";
  // Two sentinels show up in the text because validateShape wraps the error that Release::Validate
  // has already wrapped.
  const std::string rel0 = cat + "release 0: adapters: invalid release: ";
  std::vector<ShapeCase> cases = {
      {"minimal, no releases key", [](json& c) { c.erase("releases"); }, ""},
      {"schema 2", [](json& c) { c["schema"] = 2; }, cat + "schema 2 is not supported (expected 1)"},
      {"sequence 2^53-1", [](json& c) { c["sequence"] = 9007199254740991ULL; }, ""},
      {"sequence 2^53", [](json& c) { c["sequence"] = 9007199254740992ULL; },
       cat + "sequence must be 1 to 9007199254740991"},
      {"sequence 0", [](json& c) { c["sequence"] = 0; }, cat + "sequence must be 1 to 9007199254740991"},
      {"null issuedAt", [](json& c) { c["issuedAt"] = nullptr; }, cat + "issuedAt and expiresAt are required"},
      {"no expiresAt", [](json& c) { c.erase("expiresAt"); }, cat + "issuedAt and expiresAt are required"},
      {"empty window", [](json& c) { c["expiresAt"] = c["issuedAt"]; }, cat + "expiresAt must be after issuedAt"},
      {"duplicate release", [](json& c) { c["releases"].push_back(BaseRelease()); },
       cat + "firstparty.greenhouse@1.0.0 is listed more than once; publish a new version instead"},
      {"conflicting sources",
       [](json& c) {
         // The second release has no source, which reads as empty and clashes with "greenhouse".
         // It also needs another version, or the duplicate rule would fire first.
         c["releases"][0]["source"] = "greenhouse";
         c["releases"].push_back(BaseRelease("firstparty.greenhouse", "1.0.1"));
       },
       cat + "firstparty.greenhouse has conflicting source associations \"greenhouse\" and \"\""},
      {"prerelease on stable", [](json& c) { c["releases"][0]["version"] = "2.0.0-rc.1"; },
       cat + "release 0: adapters: invalid adapter channel: prerelease versions require the beta channel",
       &ErrInvalidChannel},
      {"bad channel", [](json& c) { c["releases"][0]["channel"] = "nightly"; },
       cat + "release 0: adapters: invalid adapter channel: channel must be \"stable\" or \"beta\"",
       &ErrInvalidChannel},
      {"build metadata", [](json& c) { c["releases"][0]["version"] = "1.0.0+b1"; },
       rel0 + "version must not carry build metadata; publish a new version for new bytes", &ErrInvalidRelease},
      {"packageSchema 65536", [](json& c) { c["releases"][0]["packageSchema"] = 65536; }, ""},
      {"packageSchema 65537", [](json& c) { c["releases"][0]["packageSchema"] = 65537; },
       rel0 + "packageSchema is required and must be positive", &ErrInvalidRelease},
      {"size 16 MiB", [](json& c) { c["releases"][0]["size"] = 16777216; }, ""},
      {"size 16 MiB + 1", [](json& c) { c["releases"][0]["size"] = 16777217; },
       rel0 + "size must be 1 to 16777216 bytes", &ErrInvalidRelease},
      {"url path /", [](json& c) { c["releases"][0]["url"] = "https://cdn.example.com/"; },
       rel0 + "url: artifact URL must have a non-root path", &ErrInvalidRelease},
      {"runtimeApi open above", [](json& c) { c["releases"][0]["runtimeApi"].erase("maxExclusive"); },
       "", &ErrInvalidRelease},
      {"rollout without percent", [](json& c) { c["releases"][0]["rollout"] = json::object(); }, ""},
      {"rollout 101", [](json& c) { c["releases"][0]["rollout"] = {{"percent", 101}}; },
       rel0 + "rollout percent must be 0 to 100", &ErrInvalidRelease},
      {"permission revision 0", [](json& c) { c["releases"][0]["permissions"]["revision"] = 0; },
       rel0 + "permission revision must be at least 1", &ErrInvalidRelease},
      {"permission digest", [](json& c) { c["releases"][0]["permissions"]["digest"] = "ab"; },
       rel0 + "permission digest: sha256 must be 64 lower-case hex characters", &ErrInvalidRelease},
      {"capability minimum with build", [](json& c) {
         // In this JSON library a braced list of pairs that start with a string becomes an object,
         // and json::array keeps the outer list an array even with a single element.
         c["releases"][0]["capabilities"] = json::array({{{"name", "browser.recipe"}, {"min", "1.0.0+x"}}});
       },
       rel0 + "capability browser.recipe minimum must not carry build metadata", &ErrInvalidRelease},
      {"capability bad name", [](json& c) {
         // The name has no dot and so no namespace. The message carries one release prefix, which
         // shows that the name is checked before CapabilityRequirement::Validate could return the
         // error unwrapped.
         c["releases"][0]["capabilities"] = json::array({{{"name", "browser"}, {"min", "1.0.0"}}});
       },
       rel0 + "capability \"browser\" must be a lower-case namespaced name", &ErrInvalidRelease},
      {"duplicate capability", [](json& c) {
         // The minimums differ on purpose: the name alone makes it a duplicate.
         c["releases"][0]["capabilities"] = json::array(
             {{{"name", "browser.recipe"}, {"min", "1.0.0"}}, {{"name", "browser.recipe"}, {"min", "1.1.0"}}});
       },
       rel0 + "duplicate capability browser.recipe", &ErrInvalidRelease},
      {"desktop lacks a bound", [](json& c) { c["releases"][0]["desktop"] = {{"minInclusive", "1.0.0"}}; },
       "", &ErrInvalidRelease},
      {"versionless and versioned revocation",
       [](json& c) {
         c["revocations"] = json::array({{{"id", "a.b"}, {"reason", ""}, {"at", "2026-05-01T12:00:00Z"}},
                                         {{"id", "a.b"}, {"version", "1.0.0"}, {"reason", "x"},
                                          {"at", "2026-05-01T11:00:00Z"}}});
       },
       ""},
      {"two versionless revocations",
       [](json& c) {
         // Different times do not tell them apart, since both entries yield the key a.b@*.
         c["revocations"] = json::array({{{"id", "a.b"}, {"reason", ""}, {"at", "2026-05-01T12:00:00Z"}},
                                         {{"id", "a.b"}, {"reason", ""}, {"at", "2026-05-01T11:00:00Z"}}});
       },
       cat + "duplicate revocation a.b@*"},
      {"revocation after issuedAt",
       [](json& c) { c["revocations"] = json::array({{{"id", "a.b"}, {"reason", ""}, {"at", "2026-05-01T12:00:01Z"}}}); },
       cat + "revocation 0: at is later than the catalog issuedAt"},
      {"revocation without at", [](json& c) { c["revocations"] = json::array({{{"id", "a.b"}, {"reason", ""}}}); },
       cat + "revocation 0: at is required"},
      {"revocation reason too long",
       [](json& c) {
         // One byte above the limit of 1024.
         c["revocations"] = json::array(
             {{{"id", "a.b"}, {"reason", std::string(1025, 'r')}, {"at", "2026-05-01T12:00:00Z"}}});
       },
       cat + "revocation 0: reason exceeds 1024 bytes"},
      {"policy without minimumSafe", [](json& c) { c["policies"] = json::array({{{"id", "a.b"}}}); },
       cat + "policy 0: minimumSafe is required and must not carry build metadata"},
      {"duplicate policy",
       [](json& c) {
         // Different minimums do not help, because policies are keyed by ID alone.
         c["policies"] = json::array({{{"id", "a.b"}, {"minimumSafe", "1.0.0"}}, {{"id", "a.b"}, {"minimumSafe", "2.0.0"}}});
       },
       cat + "duplicate policy for a.b"},
      {"count before entries",
       [](json& c) {
         // These entries lack minimumSafe, so walking them would fail at policy 0. Getting the
         // count message instead proves that the counts are tested before any entry.
         c["policies"] = json::array();
         for (int i = 0; i < 1025; ++i) c["policies"].push_back({{"id", "BAD"}});
       },
       cat + "1025 policies; the maximum is 1024"},
  };
  for (const ShapeCase& c : cases) {
    // A fresh document per case keeps one edit from leaking into the next.
    json doc = BaseCatalog();
    c.edit(doc);
    auto got = ParseCatalog(doc.dump());
    // Both must be blank for a case that should pass; the cases with a kind but no text go on to
    // the checks below.
    if (c.want.empty() && c.kind == nullptr) {
      EXPECT_TRUE(got.has_value()) << c.name << ": " << got.error().Message();
      continue;
    }
    // Ends the whole test on an unexpected success, because the lines below read an error that
    // would not exist.
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_TRUE(base::Is(got.error(), ErrInvalidCatalog)) << c.name;
    if (c.kind != nullptr) {
      EXPECT_TRUE(base::Is(got.error(), *c.kind)) << c.name;
    }
    if (!c.want.empty()) {
      EXPECT_EQ(got.error().Message(), c.want) << c.name;
    }
  }
}

// Looks at the values the reader stores and at how strict it is about keys, which the table above
// does not cover.
TEST(CatalogShape, StrictReaderAndRecordValues) {
  json doc = BaseCatalog();
  // An empty object still counts as a rollout being present, so the optional is set while its
  // Percent stays empty and reads as 100.
  doc["releases"][0]["rollout"] = json::object();
  doc["releases"][0]["desktop"] = {{"minInclusive", "1.0.0"}, {"maxExclusive", "3.0.0"}};
  auto c = ParseCatalog(doc.dump());
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  EXPECT_EQ(c->Sequence, 7u);
  ASSERT_EQ(c->Releases.size(), 1u);
  const Release& r = c->Releases[0];
  ASSERT_TRUE(r.Rollout.has_value());
  EXPECT_FALSE(r.Rollout->Percent.has_value());
  EXPECT_EQ(r.Rollout->PercentOrFull(), 100);
  EXPECT_EQ(r.DisplayName(), "firstparty.greenhouse");
  // A change of either the revision or the digest is enough to call for a new review by the user.
  EXPECT_FALSE(r.RequiresPermissionReview({1, kDigest}));
  EXPECT_TRUE(r.RequiresPermissionReview({2, kDigest}));
  EXPECT_TRUE(r.RequiresPermissionReview({1, std::string(64, 'b')}));

  // Edits the dumped text and changes the case of a single letter. The length 10 covers the eight
  // letters and both quotes.
  std::string renamed = doc.dump();
  renamed.replace(renamed.find("\"releases\""), 10, "\"Releases\"");
  auto bad = ParseCatalog(renamed);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(),
            "adapters: invalid catalog: JSON object key \"Releases\" is not an exact field name");

  // Written as raw text to keep id ahead of ID; the JSON library sorts its object keys and would
  // put ID first. Two keys that differ in case alone are refused even though both are spelled out
  // in full.
  auto twice = ParseCatalog(R"({"schema":1,"sequence":1,"issuedAt":"2026-05-01T12:00:00Z",)"
                            R"("expiresAt":"2026-05-02T12:00:00Z","policies":[{"id":"a.b","ID":"a.c","minimumSafe":"1.0.0"}]})");
  ASSERT_FALSE(twice.has_value());
  EXPECT_TRUE(base::Is(twice.error(), ErrInvalidCatalog));
  // Searches for a fragment, so the rest of the reader's wording may change without breaking the
  // test.
  EXPECT_NE(twice.error().Message().find("(keys are compared case-insensitively)"), std::string::npos)
      << twice.error().Message();

  auto negative = ParseCatalog(R"({"schema":1,"sequence":-1})");
  ASSERT_FALSE(negative.has_value());
  EXPECT_TRUE(base::Is(negative.error(), ErrInvalidCatalog));
  EXPECT_EQ(ParseCatalog(std::string(kMaxCatalogBytes + 1, ' ')).has_value(), false);
}

// Here the catalogs have a valid shape and the outcome depends on the given time and options. No
// real clock is read, so the results do not change with the day of the run.
TEST(CatalogTime, ValidateWith) {
  // Must equal issuedAt in BaseCatalog, since the skew cases are offsets from it.
  const base::Time issued = TimeAt("2026-05-01T12:00:00Z");
  struct Case {
    const char* name;
    std::string expires;
    base::Time now;
    CatalogOptions opts;
    // Left empty beside a non-null kind, it means that the error is checked but its text is not.
    std::string want;
    const base::Error* kind;
  };
  // The limits come in pairs: a skew of 10 minutes puts the latest allowed moment exactly on
  // issuedAt and passes, and one second more fails. The 8-day window with AllowExpired shows that
  // the option lifts the expiry test but not the lifetime rule.
  const std::vector<Case> cases = {
      {"7 days", "2026-05-08T12:00:00Z", issued, {}, "", nullptr},
      {"7 days + 1 s", "2026-05-08T12:00:01Z", issued, {},
       "adapters: catalog lifetime is too long: validity window is 168h0m1s; the maximum is 168h0m0s",
       &ErrCatalogLifetime},
      {"skew exactly 10 min", "2026-05-02T12:00:00Z", issued.Add(-10 * base::Minute), {}, "", nullptr},
      {"skew 10 min + 1 s", "2026-05-02T12:00:00Z", issued.Add(-10 * base::Minute - base::Second), {},
       "adapters: catalog metadata is not yet valid: issuedAt 2026-05-01T12:00:00Z is more than 10m0s in the future",
       &ErrCatalogNotYetValid},
      {"now at expiresAt", "2026-05-02T12:00:00Z", TimeAt("2026-05-02T12:00:00Z"), {},
       "adapters: catalog metadata has expired: expired at 2026-05-02T12:00:00Z", &ErrCatalogExpired},
      {"allow expired", "2026-05-02T12:00:00Z", TimeAt("2026-06-02T12:00:00Z"), {.AllowExpired = true}, "", nullptr},
      {"allow expired keeps lifetime", "2026-05-09T12:00:00Z", TimeAt("2026-06-02T12:00:00Z"), {.AllowExpired = true},
       "", &ErrCatalogLifetime},
      {"skew 1 h", "2026-05-02T12:00:00Z", issued, {.MaxClockSkew = base::Hour}, "", nullptr},
      {"skew 1 h + 1 ns", "2026-05-02T12:00:00Z", issued, {.MaxClockSkew = base::Hour + base::Nanosecond},
       "adapters: invalid catalog: clock skew must be 0 to 1h0m0s", &ErrInvalidCatalog},
      {"negative skew", "2026-05-02T12:00:00Z", issued, {.MaxClockSkew = -base::Second}, "", &ErrInvalidCatalog},
      {"lifetime 366 d", "2026-05-02T12:00:00Z", issued, {.MaxLifetime = 366 * 24 * base::Hour},
       "adapters: invalid catalog: maximum lifetime must be 0 to 8760h0m0s", &ErrInvalidCatalog},
      {"zero time", "2026-05-02T12:00:00Z", base::Time(), {},
       "adapters: invalid catalog: validation time is required", &ErrInvalidCatalog},
  };
  for (const Case& c : cases) {
    json doc = BaseCatalog();
    doc["expiresAt"] = c.expires;
    auto cat = ParseCatalog(doc.dump());
    // Parsing has to succeed first, or the failure would come from the shape rules instead of the
    // time rules.
    ASSERT_TRUE(cat.has_value()) << c.name << ": " << cat.error().Message();
    auto s = cat->ValidateWith(c.now, c.opts);
    if (c.kind == nullptr) {
      EXPECT_TRUE(s.has_value()) << c.name << ": " << s.error().Message();
      continue;
    }
    ASSERT_FALSE(s.has_value()) << c.name;
    EXPECT_TRUE(base::Is(s.error(), *c.kind)) << c.name << ": " << s.error().Message();
    if (!c.want.empty()) {
      EXPECT_EQ(s.error().Message(), c.want) << c.name;
    }
  }
  json doc = BaseCatalog();
  auto cat = ParseCatalog(doc.dump()).value();
  // Expiry is inclusive: the catalog has expired at ExpiresAt itself and was still good one
  // nanosecond before.
  EXPECT_TRUE(cat.Expired(cat.ExpiresAt));
  EXPECT_FALSE(cat.Expired(cat.ExpiresAt.Add(-base::Nanosecond)));
}

// ---- selection ----

Runtime DefaultRuntime() {
  // PackageSchemas stays empty, which offers schema 1, and Desktop stays unset. Releases straight
  // from BaseRelease fit this runtime, and those with a desktop range do not.
  Runtime rt;
  rt.API = Ver("1.2.0");
  rt.Capabilities["browser.recipe"] = Ver("1.0.0");
  return rt;
}

// Goes through ParseCatalog, so the catalogs used for selection obey the shape rules. A release
// that breaks them has to be made by hand afterwards.
Catalog Build(std::vector<json> releases, json revocations = json::array(), json policies = json::array()) {
  json doc = BaseCatalog();
  doc["releases"] = releases;
  doc["revocations"] = revocations;
  doc["policies"] = policies;
  auto c = ParseCatalog(doc.dump());
  // EXPECT is used because ASSERT needs a function that returns void. On failure an empty catalog
  // goes back, so a caller that indexes Releases depends on the parse having worked.
  EXPECT_TRUE(c.has_value()) << c.error().Message();
  return c.value_or(Catalog{});
}

TEST(CatalogSelect, CohortBucket) {
  // SHA-256("a.b\0" "1.0.0\0" "c") starts 81 6e 6e 65 bd 76 84 d8.
  EXPECT_EQ(CohortBucket("a.b", Ver("1.0.0"), "c"), 40);
  // The same release at a chosen percentage. ID and version must stay as they are, since both feed
  // the hash behind bucket 40.
  auto at = [](int p) {
    json r = BaseRelease("a.b", "1.0.0");
    r["rollout"] = {{"percent", p}};
    return r;
  };
  Eligibility e{DefaultRuntime(), "stable", "c"};
  // Bucket 40 is below 41, so this installation is in; at 40 it is out, because the test is bucket
  // < percent.
  Catalog in = Build({at(41)});
  EXPECT_TRUE(in.Eligible(in.Releases[0], e).has_value());
  Catalog out = Build({at(40)});
  auto s = out.Eligible(out.Releases[0], e);
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(base::Is(s.error(), ErrOutsideRollout));
  EXPECT_EQ(s.error().Message(), "adapters: adapter release is outside the rollout cohort: a.b@1.0.0 is at 40% rollout");
  // A staged release without a cohort gets an error of its own, so the caller can tell a missing
  // identifier from an unlucky bucket.
  e.Cohort = "";
  EXPECT_TRUE(base::Is(in.Eligible(in.Releases[0], e).error(), ErrCohortRequired));
  // At 0 the answer is the pause message and not a percentage, since that test comes before the
  // cohort is used.
  Catalog paused = Build({at(0)});
  e.Cohort = "c";
  EXPECT_EQ(paused.Eligible(paused.Releases[0], e).error().Message(),
            "adapters: adapter release is outside the rollout cohort: rollout is paused");
  // At 100 the cohort is not needed, so an empty one passes.
  Catalog full = Build({at(100)});
  e.Cohort = "";
  EXPECT_TRUE(full.Eligible(full.Releases[0], e).has_value());
}

// The releases differ from the base in the one property their case is about, which lets the
// expected error name the rule. All of them are valid in shape; it is the runtime or channel asked
// for that rules some out.
TEST(CatalogSelect, EligibilityRules) {
  json beta = BaseRelease("a.b", "1.0.0");
  beta["channel"] = "beta";
  json pre = BaseRelease("a.b", "1.1.0-rc.1");
  pre["channel"] = "beta";
  json schema2 = BaseRelease("a.b", "1.2.0");
  schema2["packageSchema"] = 2;
  json desk = BaseRelease("a.b", "1.3.0");
  desk["desktop"] = {{"minInclusive", "1.0.0"}, {"maxExclusive", "2.0.0"}};
  json cap = BaseRelease("a.b", "1.4.0");
  cap["capabilities"] = json::array({{{"name", "browser.recipe"}, {"min", "1.1.0"}}});
  // The host offers 1.0.0, which ranks above 1.0.0-rc.1 in semver, so this one passes where the
  // minimum of 1.1.0 fails.
  json caprc = BaseRelease("a.b", "1.5.0");
  caprc["capabilities"] = json::array({{{"name", "browser.recipe"}, {"min", "1.0.0-rc.1"}}});
  json api = BaseRelease("a.b", "1.6.0");
  api["runtimeApi"] = {{"minInclusive", "2.0.0"}, {"maxExclusive", "3.0.0"}};
  // The order matters: the cases below and the checks after them refer to these releases by index,
  // 0 to 6.
  Catalog c = Build({beta, pre, schema2, desk, cap, caprc, api});
  struct Case {
    size_t release;
    std::string channel;
    std::string want;
    const base::Error* kind;
  };
  const std::vector<Case> cases = {
      {0, "beta", "", nullptr},
      {0, "stable", "adapters: invalid adapter channel: a.b@1.0.0 is a beta release", &ErrInvalidChannel},
      {0, "nightly", "adapters: invalid adapter channel: channel must be \"stable\" or \"beta\"", &ErrInvalidChannel},
      {1, "beta", "", nullptr},
      {2, "stable", "adapters: adapter package schema is not supported: package schema 2 is not supported",
       &ErrPackageSchema},
      {3, "stable", "adapters: adapter requires an incompatible desktop version: desktop version is unknown",
       &ErrIncompatibleDesktop},
      {4, "stable",
       "adapters: adapter requires an unavailable capability: browser.recipe 1.1.0 or newer is required",
       &ErrUnavailableCapability},
      {5, "stable", "", nullptr},
      {6, "stable", "adapters: adapter requires an incompatible runtime: runtime API 1.2.0 is outside [2.0.0,3.0.0)",
       &ErrIncompatibleRuntime},
  };
  for (const Case& k : cases) {
    // The cohort is empty throughout, which is fine because none of these releases has a rollout.
    auto s = c.Eligible(c.Releases[k.release], {DefaultRuntime(), k.channel, ""});
    if (k.kind == nullptr) {
      EXPECT_TRUE(s.has_value()) << k.release << ": " << s.error().Message();
      continue;
    }
    ASSERT_FALSE(s.has_value()) << k.release;
    EXPECT_TRUE(base::Is(s.error(), *k.kind)) << k.release;
    EXPECT_EQ(s.error().Message(), k.want);
  }
  // A prerelease on the stable channel, asked for as stable.
  Release stable_pre = c.Releases[0];
  // Changed on a copy, since ParseCatalog would refuse a prerelease on the stable channel. It
  // passes the channel comparison and is then stopped by the separate prerelease test in Eligible.
  stable_pre.Channel = "stable";
  stable_pre.Version = Ver("1.0.0-rc.1");
  EXPECT_EQ(c.Eligible(stable_pre, {DefaultRuntime(), "stable", ""}).error().Message(),
            "adapters: invalid adapter channel: prerelease 1.0.0-rc.1 requires beta enrollment");
  Runtime with_desktop = DefaultRuntime();
  // The upper bound is exclusive, so 2.0.0 falls outside [1.0.0,2.0.0), while 1.9.9 further down
  // is inside.
  with_desktop.Desktop = Ver("2.0.0");
  EXPECT_EQ(c.Eligible(c.Releases[3], {with_desktop, "stable", ""}).error().Message(),
            "adapters: adapter requires an incompatible desktop version: desktop 2.0.0 is outside [1.0.0,2.0.0)");
  with_desktop.Desktop = Ver("1.9.9");
  EXPECT_TRUE(c.Eligible(c.Releases[3], {with_desktop, "stable", ""}).has_value());
  Runtime no_api = DefaultRuntime();
  // Release 5 passed with the default runtime above, so the refusal comes from the API version
  // alone.
  no_api.API = Version();
  EXPECT_TRUE(base::Is(c.Eligible(c.Releases[5], {no_api, "stable", ""}).error(), ErrIncompatibleRuntime));
  Runtime schemas = DefaultRuntime();
  // Naming schemas replaces the default: the schema 2 release now fits, and the schema 1 release,
  // accepted before, is refused.
  schemas.PackageSchemas = {2};
  EXPECT_TRUE(c.Eligible(c.Releases[2], {schemas, "stable", ""}).has_value());
  EXPECT_TRUE(base::Is(c.Eligible(c.Releases[5], {schemas, "stable", ""}).error(), ErrPackageSchema));
}

// Shows how the refusals in Eligible steer Select, and how the lookup methods behave by
// themselves.
TEST(CatalogSelect, HighestEligibleAndRevocations) {
  const Selection sel{"a.b", DefaultRuntime(), "stable", ""};
  // The highest version sits in the middle, so taking the first or the last entry would give a
  // wrong answer.
  Catalog plain = Build({BaseRelease("a.b", "1.0.0"), BaseRelease("a.b", "1.2.0"), BaseRelease("a.b", "1.1.0")});
  EXPECT_EQ(plain.Select(sel).value().Version.String(), "1.2.0");

  // Revoking 1.2.0 makes Select fall back to 1.1.0 rather than fail.
  json rev12 = {{"id", "a.b"}, {"version", "1.2.0"}, {"reason", "leaks"}, {"at", "2026-05-01T00:00:00Z"}};
  Catalog revoked = Build({BaseRelease("a.b", "1.0.0"), BaseRelease("a.b", "1.2.0"), BaseRelease("a.b", "1.1.0")},
                          json::array({rev12}));
  EXPECT_EQ(revoked.Select(sel).value().Version.String(), "1.1.0");

  // 1.0.0 ranks below the minimum and is reported as revoked, though no revocation names it. 1.1.0
  // equals the minimum and is not below it.
  Catalog minimum = Build({BaseRelease("a.b", "1.0.0"), BaseRelease("a.b", "1.1.0")}, json::array(),
                          json::array({{{"id", "a.b"}, {"minimumSafe", "1.1.0"}}}));
  EXPECT_EQ(minimum.Eligible(minimum.Releases[0], {DefaultRuntime(), "stable", ""}).error().Message(),
            "adapters: adapter release is revoked: a.b@1.0.0 is below minimum safe version 1.1.0");
  EXPECT_EQ(minimum.MinimumSafe("a.b")->String(), "1.1.0");
  EXPECT_FALSE(minimum.MinimumSafe("a.c").has_value());

  json all = {{"id", "a.b"}, {"reason", "withdrawn"}, {"at", "2026-05-01T00:00:00Z"}};
  json v100 = {{"id", "a.b"}, {"version", "1.0.0"}, {"reason", "bad build"}, {"at", "2026-05-01T00:00:00Z"}};
  // The general revocation is listed first so that the lookups further down can show that an exact
  // match still wins.
  Catalog everything = Build({BaseRelease("a.b", "1.0.0"), BaseRelease("a.b", "1.0.1")}, json::array({all, v100}));
  // Both releases are refused. The message speaks of 1.0.1 because it is the last one listed, and
  // its reason comes from the general entry.
  auto none = everything.Select(sel);
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(base::Is(none.error(), ErrNoEligibleRelease));
  // The cause appears in the text but cannot be matched, because Select adds it with %v.
  EXPECT_FALSE(base::Is(none.error(), ErrReleaseRevoked));
  EXPECT_EQ(none.error().Message(),
            "adapters: no eligible adapter release: adapters: adapter release is revoked: a.b@1.0.1: withdrawn");
  // 1.0.0 gets the reason of its own entry, and 1.0.1, which has none, falls back to the general
  // one.
  EXPECT_EQ(everything.Revocation("a.b", Ver("1.0.0"))->Reason, "bad build");
  EXPECT_EQ(everything.Revocation("a.b", Ver("1.0.1"))->Reason, "withdrawn");
  EXPECT_FALSE(everything.Revocation("a.c", Ver("1.0.0")).has_value());

  EXPECT_EQ(plain.Select({"a.c", DefaultRuntime(), "stable", ""}).error().Message(),
            "adapters: no eligible adapter release: no release for a.c");
  // The upper-case ID fails the ID check before the search starts, so the error is not
  // ErrNoEligibleRelease, unlike the well-formed but unlisted a.c above.
  auto caps = plain.Select({"A.B", DefaultRuntime(), "stable", ""});
  ASSERT_FALSE(caps.has_value());
  EXPECT_FALSE(base::Is(caps.error(), ErrNoEligibleRelease));
  EXPECT_EQ(plain.Select({"a.b", DefaultRuntime(), "alpha", ""}).error().Message(),
            "adapters: invalid adapter channel: channel must be \"stable\" or \"beta\"");
  // Release is a plain lookup by ID and exact version and applies no eligibility rule.
  EXPECT_TRUE(plain.Release("a.b", Ver("1.1.0")).has_value());
  EXPECT_FALSE(plain.Release("a.b", Ver("1.3.0")).has_value());
}

}  // namespace
}  // namespace kestrova::adapters
