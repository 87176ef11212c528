/*
 * Tests signatures, keyrings, catalog trust and timestamps against real Ed25519 keys and fixed
 * clocks. Documents are built as JSON text and signed on the spot by the fixtures, so a refusal
 * comes from the rule under test and not from a bad signature, unless a test signs other bytes or
 * with another key. Most tests first obtain a trust state from an accepted document, then feed it
 * back with a changed document, clock or keyring. Many compare whole messages, so rewording an
 * error in the code breaks them.
 */
#include "adapters/trust.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "base/hash.h"

namespace kestrova::adapters {
namespace {

using nlohmann::json;

base::Time At(std::string_view s) { return base::ParseRFC3339(s).value(); }

// A fresh Ed25519 pair per test; nothing secret is kept in the tree.
struct KeyPair {
  std::string pub, sec;
  KeyPair() {
    // sodium_init returns 0 the first time and 1 when it has already run, so both must pass; tests
    // make several pairs in one process.
    EXPECT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // The length is given because raw key bytes may contain zeros, which would end a C string
    // early.
    pub.assign(reinterpret_cast<char*>(pk), sizeof pk);
    sec.assign(reinterpret_cast<char*>(sk), sizeof sk);
  }
  std::string Sign(std::string_view msg) const {
    unsigned char sig[crypto_sign_BYTES];
    // The length pointer may be null, as a detached Ed25519 signature has a fixed size of
    // crypto_sign_BYTES.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                         reinterpret_cast<const unsigned char*>(sec.data()));
    return std::string(reinterpret_cast<char*>(sig), sizeof sig);
  }
};

// Builds a minimal catalog with a seven-day window, the default maximum lifetime. The JSON library
// sorts the keys, so equal arguments give equal bytes and sequence comes last. The extra text goes
// after the closing brace: a space there changes the digest but not the content.
std::string CatalogBytes(uint64_t seq, std::string issued = "2026-05-01T12:00:00Z",
                         std::string expires = "2026-05-08T12:00:00Z", std::string extra = "") {
  return json{{"schema", 1}, {"sequence", seq}, {"issuedAt", issued}, {"expiresAt", expires}}.dump() + extra;
}

// The time is parsed once and captured by value, so the clock stands still and does not depend on
// the caller's string.
std::function<base::Time()> Clock(std::string_view t) {
  base::Time at = At(t);
  return [at] { return at; };
}

TEST(CatalogSignature, ParseSignatureFile) {
  KeyPair k;
  const std::string sig = k.Sign("x");
  const std::string b64 = base::Base64Encode(sig);
  const std::string msg = "signature must be one base64 Ed25519 signature (64 bytes)";
  EXPECT_EQ(ParseSignature(b64 + "\n").value(), sig);
  // White space at the ends and a line break within the base64 text are both accepted, so a
  // wrapped signature file can be read.
  EXPECT_EQ(ParseSignature("  " + b64.substr(0, 40) + "\r\n" + b64.substr(40) + "\n").value(), sig);
  std::string urlsafe = b64;
  // A random signature may contain neither "+" nor "/"; then the first character is replaced, so
  // there is a "-" from outside the standard alphabet in each run.
  urlsafe[urlsafe.find_first_of("+/") == std::string::npos ? 0 : urlsafe.find_first_of("+/")] = '-';
  // 64 bytes leave four unused bits in the last symbol before "==": a text
  // with one of them set decodes to the same bytes and must not pass as a
  // second spelling of the signature.
  std::string unused_bits = b64;
  const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // 64 bytes encode to 88 characters, so this is index 85, the last symbol before the padding.
  size_t last = unused_bits.size() - 3;
  // The four low bits of this symbol are zero in a proper encoding, so setting the lowest moves it
  // to the next letter of the alphabet, such as "A" to "B" or "Q" to "R".
  unused_bits[last] = abc[abc.find(unused_bits[last]) | 1];
  // Shows that the ordinary decoder yields the same signature, so a refusal below can only come
  // from strict decoding.
  ASSERT_EQ(base::Base64Decode(unused_bits).value_or(""), sig);
  // In order: one byte short, one byte long, URL alphabet, padding cut off, empty, and unused bits
  // set. They share one message.
  for (const std::string& bad : {base::Base64Encode(sig.substr(0, 63)), base::Base64Encode(sig + "x"), urlsafe,
                                 b64.substr(0, b64.size() - 2), std::string(), unused_bits}) {
    auto r = ParseSignature(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().Message(), msg);
  }
  EXPECT_TRUE(VerifyCatalogSignature(k.pub, "x", sig));
  EXPECT_FALSE(VerifyCatalogSignature(k.pub, "y", sig));
  // The extra byte makes a 33-byte key, which the size test refuses although the signature itself
  // is good.
  EXPECT_FALSE(VerifyTimestampSignature(k.pub + "x", "x", sig));
  // A standard SHA-256 test value; it also pins the digest to lower-case hex, the form that
  // checkSHA256 asks for.
  EXPECT_EQ(CatalogDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CatalogKeyrings, BuildingAndRoles) {
  KeyPair a, b;
  Verifier v;
  // Two of the three entries must be dropped without an error: one id is 65 characters long and
  // one key has 3 bytes. That leaves maker-1.
  v.Keys = {{"maker-1", a.pub}, {std::string(65, 'k'), b.pub}, {"short", "abc"}};
  // The same id and key as in Keys, now with a limit. MinSequence of 5 in the result shows that
  // the limited entry replaced the bare one.
  v.TrustedKeys = {{"maker-1", {.PublicKey = a.pub, .MinSequence = 5}}};
  auto ring = v.keyring();
  ASSERT_TRUE(ring.has_value()) << ring.error().Message();
  ASSERT_EQ(ring->size(), 1u);
  EXPECT_EQ(ring->at("maker-1").MinSequence, 5u);

  // Signed with a good key, yet refused for the form of the id: the id is checked before a
  // signature is tried.
  auto asked = verifiedBy(*ring, std::string(65, 'k'), "m", a.Sign("m"), VerifyCatalogSignature);
  ASSERT_FALSE(asked.has_value());
  EXPECT_TRUE(base::Is(asked.error(), ErrKeyNotTrusted));
  EXPECT_EQ(asked.error().Message(),
            "adapters: catalog signing key is not trusted: signing key id \"" + std::string(65, 'k') + "\" is invalid");
  EXPECT_EQ(verifiedBy(*ring, "other", "m", a.Sign("m"), VerifyCatalogSignature).error().Message(),
            "adapters: catalog signing key is not trusted: key id \"other\"");
  EXPECT_EQ(verifiedBy({}, "", "m", a.Sign("m"), VerifyCatalogSignature).error().Message(),
            "adapters: catalog signing key is not trusted: the keyring is empty");
  // With no id given, each key in the ring is tried; none matches b, and the message names no key.
  EXPECT_EQ(verifiedBy(*ring, "", "m", b.Sign("m"), VerifyCatalogSignature).error().Message(),
            "adapters: catalog signature does not verify");

  // Keys still holds a.pub under maker-1, so the id now stands for two keys.
  v.TrustedKeys["maker-1"].PublicKey = b.pub;
  EXPECT_EQ(v.keyring().error().Message(),
            "adapters: catalog signing key is not trusted: key id \"maker-1\" names two different keys");

  // One key under two names: the conflict must be found by its bytes, and from either keyring.
  Verifier roles;
  roles.Keys = {{"release", a.pub}};
  roles.TimestampKeys = {{"stamp", {.PublicKey = a.pub}}};
  EXPECT_EQ(roles.keyring().error().Message(),
            "adapters: a key is trusted for more than one role: release key \"release\" is also timestamp key \"stamp\"");
  EXPECT_TRUE(base::Is(roles.timestampKeyring().error(), ErrKeyTwoRoles));
}

TEST(CatalogKeyrings, KeyLimits) {
  const base::Time issued = At("2026-05-01T12:00:00Z");
  // An empty want means that the key may sign.
  struct Case {
    TrustedKey key;
    uint64_t seq;
    bool unchanged;
    std::string want;
  };
  const std::string kind = "adapters: catalog signing key is not valid for this catalog: ";
  // The limits are tested on both sides: NotAfter equal to the issue time passes and one second
  // earlier fails; with sequence 5, MinSequence 5 passes and 6 fails. The retired key passes only
  // for an unchanged document.
  const std::vector<Case> cases = {
      {{.Retired = true}, 5, true, ""},
      {{.Retired = true}, 5, false, kind + "key is retired"},
      {{.NotAfter = issued}, 5, false, ""},
      {{.NotAfter = issued.Add(-base::Second)}, 5, false,
       kind + "key may not sign metadata issued after 2026-05-01T11:59:59Z"},
      {{.MinSequence = 5}, 5, false, ""},
      {{.MinSequence = 6}, 5, false, kind + "key may not sign sequences below 6"},
  };
  for (const Case& c : cases) {
    auto s = c.key.allowsAt(c.seq, issued, c.unchanged);
    if (c.want.empty()) {
      // The streamed part is evaluated only when the expectation fails, so error() is not called
      // on a success.
      EXPECT_TRUE(s.has_value()) << s.error().Message();
    } else {
      ASSERT_FALSE(s.has_value()) << c.want;
      EXPECT_EQ(s.error().Message(), c.want);
    }
  }
}

struct CatalogFixture {
  KeyPair key;
  Verifier v;
  CatalogFixture() {
    v.Keys = {{"maker-1", key.pub}};
    // One day after the default issue time and six before expiry, so catalogs with default dates
    // are valid unless a test moves the clock.
    v.Now = Clock("2026-05-02T12:00:00Z");
  }
  base::Result<VerifiedCatalog> Check(const std::string& bytes, const TrustState& trust, bool allow_expired = false) {
    // The fields are filled by position, so a change in the order of SignedCatalog's members must
    // be followed here and in the direct calls below.
    return v.VerifyCatalog({bytes, key.Sign(bytes), trust, "", allow_expired});
  }
};

TEST(CatalogTrust, SequenceMovesForwardOnly) {
  CatalogFixture f;
  const std::string first = CatalogBytes(10);
  // An empty state stands for nothing trusted, so sequence 10 is accepted as a start.
  auto r = f.Check(first, {});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_FALSE(r->Unchanged);
  EXPECT_EQ(r->KeyID, "maker-1");
  EXPECT_EQ(r->Trust.Sequence, 10u);
  EXPECT_EQ(r->Trust.Hash, CatalogDigest(first));
  EXPECT_EQ(r->Trust.AcceptedAt, At("2026-05-02T12:00:00Z"));
  const TrustState trusted = r->Trust;

  auto again = f.Check(first, trusted);
  ASSERT_TRUE(again.has_value()) << again.error().Message();
  EXPECT_TRUE(again->Unchanged);
  // A re-read must keep the first acceptance time.
  EXPECT_EQ(again->Trust.AcceptedAt, trusted.AcceptedAt);

  struct Case {
    std::string bytes;
    std::string want;
    // Null when the catalog is to be accepted.
    const base::Error* kind;
  };
  // Equal to the default jump. From 10, a step of exactly j passes; 11 + j is a step of j + 1 and
  // fails.
  const uint64_t j = 1ULL << 40;
  const std::vector<Case> cases = {
      {CatalogBytes(9), "adapters: catalog sequence is stale: trusted sequence 10 is newer than 9", &ErrSequenceStale},
      // The same sequence with other bytes (here one trailing space) is refused:
      // trust carries the hash, not just the number.
      {CatalogBytes(10, "2026-05-01T12:00:00Z", "2026-05-08T12:00:00Z", " "),
       "adapters: catalog sequence was reused for different bytes: sequence 10 has different bytes",
       &ErrSequenceReused},
      {CatalogBytes(10 + j), "", nullptr},
      {CatalogBytes(11 + j),
       "adapters: catalog sequence advances too far in one update: sequence 1099511627787 is more than "
       "1099511627776 above trusted sequence 10",
       &ErrSequenceJump},
  };
  for (const Case& c : cases) {
    auto got = f.Check(c.bytes, trusted);
    if (c.kind == nullptr) {
      EXPECT_TRUE(got.has_value()) << got.error().Message();
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.want;
    EXPECT_TRUE(base::Is(got.error(), *c.kind));
    EXPECT_EQ(got.error().Message(), c.want);
  }

  // Three damaged states: content beside sequence zero, a sequence one above the maximum of
  // 9007199254740991, and a hash of the wrong form. The bytes are good each time, so the state
  // alone causes the refusal.
  for (const TrustState& bad : {TrustState{0, "x", {}, {}}, TrustState{9007199254740992ULL, trusted.Hash, {}, {}},
                                TrustState{10, "short", {}, {}}}) {
    EXPECT_TRUE(base::Is(f.Check(first, bad).error(), ErrInvalidTrustState));
  }
  // The signature is genuine but made for sequence 12, so it must not verify over the bytes of
  // sequence 11.
  auto forged = f.v.VerifyCatalog({CatalogBytes(11), f.key.Sign(CatalogBytes(12)), trusted, "", false});
  EXPECT_TRUE(base::Is(forged.error(), ErrSignatureInvalid));
}

TEST(CatalogTrust, RetiredKeysClocksAndExpiry) {
  CatalogFixture f;
  const std::string first = CatalogBytes(10);
  const TrustState trusted = f.Check(first, {}).value().Trust;

  // Keys still lists the same key without limits; the retired entry must override it.
  f.v.TrustedKeys = {{"maker-1", {.PublicKey = f.key.pub, .Retired = true}}};
  // Retiring a key must not make the stored catalog unreadable, only stop new ones.
  EXPECT_TRUE(f.Check(first, trusted).value().Unchanged);
  auto newer = f.Check(CatalogBytes(11), trusted);
  ASSERT_FALSE(newer.has_value());
  EXPECT_TRUE(base::Is(newer.error(), ErrKeyNotValidForCatalog));
  EXPECT_EQ(newer.error().Message(),
            "key id \"maker-1\": adapters: catalog signing key is not valid for this catalog: key is retired");
  // Without the limited entry, the bare key in Keys counts again for the steps below.
  f.v.TrustedKeys.clear();

  // A clock standing before the trusted issue time reads as that time: the
  // catalog is not "in the future" then.
  const std::string later = CatalogBytes(12, "2026-06-01T12:00:00Z", "2026-06-05T12:00:00Z");
  f.v.Now = Clock("2026-06-01T12:00:00Z");
  const TrustState ahead = f.Check(later, {}).value().Trust;
  // Five months behind the stored issue time, far beyond the clock skew, so the catalog passes
  // only because the time is raised to 2026-06-01T12:00:00Z.
  f.v.Now = Clock("2026-01-01T00:00:00Z");
  auto behind = f.Check(later, ahead);
  ASSERT_TRUE(behind.has_value()) << behind.error().Message();
  EXPECT_TRUE(behind->Unchanged);
  // A clock that returns the zero time is an error of its own and must not be read as a very early
  // date.
  f.v.Now = [] { return base::Time(); };
  EXPECT_EQ(f.Check(first, {}).error().Message(), "adapters: invalid catalog: verifier time is zero");

  // After expiry only the already-trusted catalog may be read, and only when asked.
  f.v.Now = Clock("2026-05-09T00:00:00Z");
  // The clock stands half a day after expiry. The result must say Expired, so that the caller can
  // tell it from a current catalog.
  auto old = f.Check(first, trusted, true);
  ASSERT_TRUE(old.has_value()) << old.error().Message();
  EXPECT_TRUE(old->Expired);
  EXPECT_EQ(old->Trust.AcceptedAt, trusted.AcceptedAt);
  EXPECT_TRUE(base::Is(f.Check(first, trusted).error(), ErrCatalogExpired));
  // Sequence 11 has the same expiry but is new, so allow_expired does not help it.
  EXPECT_EQ(f.Check(CatalogBytes(11), trusted, true).error().Message(),
            "adapters: catalog metadata has expired: expired at 2026-05-08T12:00:00Z; only the already-trusted "
            "catalog may be re-read after expiry");
}

TEST(CatalogTrust, SharedKeyUnderTwoIdsAndAskedKeyID) {
  CatalogFixture f;
  // The key now stands under two release ids, which is allowed. maker-0 sorts first and is
  // therefore tried first.
  f.v.Keys["maker-0"] = f.key.pub;
  f.v.TrustedKeys = {{"maker-0", {.PublicKey = f.key.pub, .MinSequence = 100}}};
  const std::string bytes = CatalogBytes(10);
  auto r = f.Check(bytes, {});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  // maker-0 may not sign below 100, so for sequence 10 the search must go on to maker-1, which has
  // no limit.
  EXPECT_EQ(r->KeyID, "maker-1");
  // Naming maker-0 rules out the way through maker-1, so its own refusal is returned.
  auto only0 = f.v.VerifyCatalog({bytes, f.key.Sign(bytes), {}, "maker-0", false});
  EXPECT_EQ(only0.error().Message(),
            "key id \"maker-0\": adapters: catalog signing key is not valid for this catalog: key may not sign "
            "sequences below 100");
}

// ---- timestamps ----

std::string TimestampBytes(uint64_t seq, const std::string& catalog, std::string issued = "2026-05-02T00:00:00Z",
                           std::string expires = "2026-05-09T00:00:00Z") {
  // A catalog that does not parse gets sequence 1, so a timestamp can be built for arbitrary text.
  auto c = ParseCatalog(catalog);
  return json{{"schema", 1},
              {"sequence", seq},
              {"issuedAt", issued},
              {"expiresAt", expires},
              {"catalogSequence", c ? c->Sequence : 1},
              {"catalogSha256", CatalogDigest(catalog)},
              {"catalogSize", catalog.size()}}
      .dump();
}

TEST(CatalogTimestamp, ParseAndBinds) {
  const std::string cat = CatalogBytes(10);
  auto ok = ParseTimestamp(TimestampBytes(1, cat));
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_TRUE(ok->Binds(cat).has_value());

  // Each case edits a copy of this document, so just one field is wrong at a time.
  json base = json::parse(TimestampBytes(1, cat));
  struct Case {
    std::function<void(json&)> edit;
    std::string want;
  };
  const std::string k = "adapters: invalid catalog timestamp: ";
  // The size 4194304 passes though the catalog is far smaller: parsing checks the range, and
  // comparing with real bytes is left to Binds.
  const std::vector<Case> cases = {
      {[](json& t) { t["catalogSize"] = 4194304; }, ""},
      {[](json& t) { t["catalogSize"] = 0; }, k + "catalogSize must be 1 to 4194304"},
      {[](json& t) { t["catalogSize"] = 4194305; }, k + "catalogSize must be 1 to 4194304"},
      {[](json& t) { t["schema"] = 2; }, k + "schema 2 is not supported (expected 1)"},
      {[](json& t) { t["catalogSequence"] = 9007199254740992ULL; }, k + "catalogSequence must be 1 to 9007199254740991"},
      {[](json& t) { t["expiresAt"] = t["issuedAt"]; }, k + "expiresAt must be after issuedAt"},
      {[](json& t) { t["catalogSha256"] = "AB"; }, k + "catalogSha256: sha256 must be 64 lower-case hex characters"},
      {[](json& t) { t["extra"] = 1; }, k + "JSON object key \"extra\" is not an exact field name"},
      {[](json& t) { t["pad"] = std::string(4096, 'p'); }, "?"},
  };
  for (const Case& c : cases) {
    json t = base;
    c.edit(t);
    auto r = ParseTimestamp(t.dump());
    if (c.want.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().Message();
    } else {
      ASSERT_FALSE(r.has_value()) << c.want;
      EXPECT_TRUE(base::Is(r.error(), ErrInvalidTimestamp));
      // The padded document is both too long and has an unknown field, so the case asks for the
      // kind of error and leaves the wording open.
      if (c.want != "?") {
        EXPECT_EQ(r.error().Message(), c.want);
      }
    }
  }
  // One more byte is caught by the size, before a digest is computed.
  EXPECT_EQ(ok->Binds(cat + " ").error().Message(),
            "adapters: catalog timestamp is for another catalog: it names a catalog of " +
                std::to_string(cat.size()) + " bytes, not " + std::to_string(cat.size() + 1));
  std::string other = cat;
  // The text ends in the digits of the sequence and a brace, so this turns 10 into 19: still valid
  // JSON of the same length, which only the digest can tell apart.
  other[other.size() - 2] = '9';  // same size, other bytes
  EXPECT_TRUE(base::Is(ok->Binds(other).error(), ErrTimestampOtherCatalog));
  // Size and digest still match the catalog, so the sequence comparison is the only check left to
  // fail.
  Timestamp wrong_seq = *ok;
  wrong_seq.CatalogSequence = 11;
  EXPECT_EQ(wrong_seq.Binds(cat).error().Message(),
            "adapters: catalog timestamp is for another catalog: it names catalog sequence 11, not 10");
}

struct TimestampFixture {
  // Two separate pairs are needed, since one key in both roles would be refused before a signature
  // is tried.
  KeyPair release, stamp;
  Verifier v;
  std::string catalog = CatalogBytes(10);
  TimestampFixture() {
    v.Keys = {{"maker-1", release.pub}};
    v.TimestampKeys = {{"stamp-1", {.PublicKey = stamp.pub}}};
    v.Now = Clock("2026-05-03T00:00:00Z");
  }
  base::Result<VerifiedTimestamp> Check(const std::string& bytes, const TimestampState& trust,
                                        bool allow_expired = false, base::Time floor = {}) {
    // Uses the current stamp and catalog members, so a test can change the signer or the expected
    // catalog by assigning to them. A zero floor has no effect.
    return v.VerifyTimestamp({bytes, stamp.Sign(bytes), trust, "", allow_expired, catalog, floor});
  }
};

TEST(CatalogTimestamp, VerifyForwardOnly) {
  TimestampFixture f;
  const std::string first = TimestampBytes(5, f.catalog);
  auto r = f.Check(first, {});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_FALSE(r->Unchanged);
  EXPECT_EQ(r->Trust.KeyID, "stamp-1");
  EXPECT_EQ(r->Trust.Key, KeyFingerprint(f.stamp.pub));
  const TimestampState trusted = r->Trust;
  // The trusted state now carries the signer's fingerprint, which must be found in the ring for
  // the sequence to count.
  EXPECT_TRUE(f.Check(first, trusted).value().Unchanged);

  // Signed with the release key: not a timestamp key.
  EXPECT_TRUE(base::Is(f.v.VerifyTimestamp({first, f.release.Sign(first), {}, "", false, f.catalog, {}}).error(),
                       ErrSignatureInvalid));

  EXPECT_TRUE(base::Is(f.Check(TimestampBytes(4, f.catalog), trusted).error(), ErrTimestampOlder));
  // Sequence 5 again, issued one second later: other bytes under a used number.
  const std::string reused = TimestampBytes(5, f.catalog, "2026-05-02T00:00:01Z");
  EXPECT_TRUE(base::Is(f.Check(reused, trusted).error(), ErrTimestampReused));
  // Sequence 6 would be an advance, but it was issued one second before the trusted timestamp, so
  // the time decides.
  auto earlier = f.Check(TimestampBytes(6, f.catalog, "2026-05-01T23:59:59Z"), trusted);
  ASSERT_FALSE(earlier.has_value());
  EXPECT_EQ(earlier.error().Message(),
            "adapters: catalog timestamp is older than the trusted one: issued at 2026-05-01T23:59:59Z, before the "
            "trusted timestamp (2026-05-02T00:00:00Z)");

  // The trusted timestamp's key is dropped: any sequence starts over, but
  // never from before the trusted issue time.
  KeyPair next;
  f.v.TimestampKeys = {{"stamp-2", {.PublicKey = next.pub}}};
  // The fixture must sign with the new key as well; with the ring alone changed, the signature
  // would fail first.
  f.stamp = next;
  // Sequence 1 is below the trusted 5 and still passes, because the state was cleared with its
  // key. Its issue time is six hours after the trusted one.
  auto lower = f.Check(TimestampBytes(1, f.catalog, "2026-05-02T06:00:00Z"), trusted);
  ASSERT_TRUE(lower.has_value()) << lower.error().Message();
  EXPECT_EQ(lower->Trust.KeyID, "stamp-2");
  EXPECT_TRUE(base::Is(f.Check(TimestampBytes(1, f.catalog, "2026-05-01T06:00:00Z"), trusted).error(),
                       ErrTimestampOlder));

  // Timestamps must name the given catalog.
  f.catalog = CatalogBytes(11);
  // Sequence 9 and its issue time both advance from the new state, and the two catalogs have the
  // same length, so the refusal comes from the digest.
  EXPECT_TRUE(base::Is(f.Check(TimestampBytes(9, CatalogBytes(10), "2026-05-02T07:00:00Z"), lower->Trust).error(),
                       ErrTimestampOtherCatalog));
}

TEST(CatalogTimestamp, ClockWindowsAndExpiry) {
  TimestampFixture f;
  struct Case {
    std::string issued, expires;
    std::string want;
    const base::Error* kind;
  };
  // With the clock at 2026-05-03T00:00:00Z, each limit is tested at its edge: a window of 14 days
  // passes and one second more fails; an issue time 10 minutes ahead passes and one second more
  // fails; an expiry equal to the clock already counts as expired.
  const std::vector<Case> cases = {
      {"2026-05-01T00:00:00Z", "2026-05-15T00:00:00Z", "", nullptr},
      {"2026-05-01T00:00:00Z", "2026-05-15T00:00:01Z",
       "adapters: catalog timestamp lifetime is too long: validity window is 336h0m1s; the maximum is 336h0m0s",
       &ErrTimestampLifetime},
      {"2026-05-03T00:10:00Z", "2026-05-04T00:00:00Z", "", nullptr},
      {"2026-05-03T00:10:01Z", "2026-05-04T00:00:00Z",
       "adapters: catalog metadata is not yet valid: timestamp issuedAt 2026-05-03T00:10:01Z is more than 10m0s in "
       "the future",
       &ErrCatalogNotYetValid},
      {"2026-05-01T00:00:00Z", "2026-05-03T00:00:00Z",
       "adapters: catalog timestamp has expired: expired at 2026-05-03T00:00:00Z", &ErrTimestampExpired},
  };
  for (const Case& c : cases) {
    auto r = f.Check(TimestampBytes(1, f.catalog, c.issued, c.expires), {});
    if (c.kind == nullptr) {
      EXPECT_TRUE(r.has_value()) << c.issued << ": " << r.error().Message();
      continue;
    }
    ASSERT_FALSE(r.has_value()) << c.want;
    EXPECT_TRUE(base::Is(r.error(), *c.kind));
    EXPECT_EQ(r.error().Message(), c.want);
  }

  const std::string ts = TimestampBytes(2, f.catalog);
  const TimestampState trusted = f.Check(ts, {}).value().Trust;
  f.v.Now = Clock("2026-05-20T00:00:00Z");
  // The clock stands eleven days after expiry, so this passes only because the timestamp is the
  // trusted one and the caller allows it.
  auto old = f.Check(ts, trusted, true);
  ASSERT_TRUE(old.has_value()) << old.error().Message();
  EXPECT_TRUE(old->Expired);
  EXPECT_TRUE(base::Is(f.Check(ts, trusted).error(), ErrTimestampExpired));

  // A clock behind the caller's floor reads as the floor.
  f.v.Now = Clock("2026-01-01T00:00:00Z");
  // Without a stored state or a floor, nothing raises the January clock, and the timestamp issued
  // in May lies in the future.
  auto future = f.Check(TimestampBytes(3, f.catalog), {});
  ASSERT_FALSE(future.has_value());
  EXPECT_TRUE(base::Is(future.error(), ErrCatalogNotYetValid));
  // The floor falls one day into the timestamp's window, so the same document now passes.
  EXPECT_TRUE(f.Check(TimestampBytes(3, f.catalog), {}, false, At("2026-05-03T00:00:00Z")).has_value());
  // The trusted issue time is a floor of its own.
  EXPECT_TRUE(f.Check(TimestampBytes(3, f.catalog), trusted).has_value());

  // One second above the ceiling is an error: a Verifier cannot widen the limit.
  f.v.MaxTimestampLifetime = 14 * 24 * base::Hour + base::Second;
  EXPECT_EQ(f.v.timestampLifetime().error().Message(),
            "adapters: invalid catalog timestamp: maximum timestamp lifetime must be 0 to 336h0m0s");
}

TEST(CatalogTimestamp, PersistedState) {
  // Has the form of a SHA-256 in hex, which is as much as Validate looks at.
  const std::string h(64, 'a');
  struct Case {
    TimestampState s;
    bool ok;
  };
  // An issue time alone is valid, because a cleared state looks like that; a key id beside
  // sequence zero is not. With a sequence, the hash is required and the fingerprint is checked
  // only if present.
  const std::vector<Case> cases = {
      {{}, true},
      {{.IssuedAt = At("2026-05-01T00:00:00Z")}, true},
      {{.KeyID = "stamp-1"}, false},
      {{.Sequence = 3, .Hash = h, .Key = h}, true},
      {{.Sequence = 3, .Hash = h, .Key = "x"}, false},
      {{.Sequence = 3, .Hash = "x"}, false},
      {{.Sequence = 9007199254740992ULL, .Hash = h}, false},
  };
  for (const Case& c : cases) {
    auto s = c.s.Validate();
    EXPECT_EQ(s.has_value(), c.ok) << c.s.Sequence << " " << c.s.KeyID << " " << c.s.Key;
    if (!s) {
      EXPECT_TRUE(base::Is(s.error(), ErrInvalidTrustState));
    }
  }
  KeyPair a;
  Keyring ring = {{"stamp-9", {.PublicKey = a.pub}}};
  // The fingerprint outweighs the id in both directions: a known key under another id counts, a
  // known id with another fingerprint does not. The extra parentheses keep the macro from
  // splitting its argument at the comma in the braces.
  EXPECT_TRUE((TimestampState{.KeyID = "other", .Key = KeyFingerprint(a.pub)}.signerTrusted(ring)));
  EXPECT_FALSE((TimestampState{.KeyID = "stamp-9", .Key = h}.signerTrusted(ring)));
  // Without a fingerprint, the id has to be in the ring.
  EXPECT_TRUE(TimestampState{.KeyID = "stamp-9"}.signerTrusted(ring));
  EXPECT_FALSE(TimestampState{.KeyID = "stamp-8"}.signerTrusted(ring));
}

TEST(CatalogKeyrings, BuildKeyList) {
  KeyPair a, b;
  // Covers a space after a comma, an entry without a colon and one that is not base64. The last
  // two are skipped and do not spoil the good ones.
  auto keys = ParseKeyList("maker-1:" + base::Base64Encode(a.pub) + ", maker-2:" + base::Base64Encode(b.pub) +
                           ",broken,maker-3:not base64!");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys["maker-1"], a.pub);
  EXPECT_EQ(keys["maker-2"], b.pub);
  EXPECT_TRUE(ParseKeyList("").empty());
}

}  // namespace
}  // namespace kestrova::adapters
