/*
 * Decides whether signed catalog and timestamp bytes are accepted, and works out the trust state
 * to keep for the next call. VerifyCatalog and VerifyTimestamp take the same path: build a
 * keyring, find the keys whose signature verifies, parse, compare with the stored state through
 * advance, apply the signer's limits, then check the clock. The signature is tested before
 * parsing, so a document that fails it is not decoded. Nothing is stored here: the new state goes
 * back in the result, and the forward-only rule holds across calls only if the caller passes that
 * state in again.
 */
#include "adapters/trust.h"

#include <algorithm>

#include "adapters/catalog_keys.h"
#include "adapters/fields.h"
#include "adapters/strictjson.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/text.h"

namespace kestrova::adapters {
namespace {

using base::Errorf;
using base::Fail;

// Both the default and the ceiling: timestampLifetime lets a Verifier shorten this, not lengthen
// it.
constexpr base::Duration kMaxTimestampLifetime = 14 * 24 * base::Hour;

// Prints the time as it stands, while StampUTC converts to UTC first; stored and parsed times may
// carry other offsets.
std::string stampOf(const base::Time& t) { return base::FormatRFC3339(t); }
std::string StampUTC(const base::Time& t) { return base::FormatRFC3339(t.UTC()); }

// Filter for keyring entries. An entry that fails it is dropped without an error, so asking for
// its id later reads as an untrusted key.
bool Usable(const std::string& id, const TrustedKey& k) {
  return checkKeyID(id).has_value() && k.PublicKey.size() == 32;
}

// The first signer whose limits allow this document.
base::Result<std::string> FirstAllowed(const Keyring& ring, const std::vector<std::string>& signers,
                                       uint64_t sequence, const base::Time& issued_at, bool unchanged) {
  // Precondition: signers is not empty. verifiedBy either returns at least one id or fails, so
  // when the loop ends without a signer, an error has been recorded. The first refusal is the one
  // reported, in the order of signers.
  std::optional<base::Error> first;
  for (const std::string& id : signers) {
    // One public key may stand under several ids with different limits, so a refusal for one id
    // must not end the search.
    auto s = ring.at(id).allowsAt(sequence, issued_at, unchanged);
    if (s) return id;
    if (!first) first = Errorf("key id %q: %w", id, s.error());
  }
  return Fail(*first);
}

}  // namespace

base::Result<std::string> ParseSignature(std::string_view file) {
  // The strict decoder matters: a lenient one would accept several spellings of the same
  // signature. A bad encoding and a wrong length give the same message.
  auto decoded = base::Base64DecodeStrict(base::TrimSpace(file), base::Base64Encoding::kStd);
  if (!decoded || decoded->size() != 64) {
    return Fail(base::Error::New("signature must be one base64 Ed25519 signature (64 bytes)"));
  }
  return *decoded;
}

std::string CatalogDigest(std::string_view bytes) { return base::Sha256Hex(bytes); }
std::string KeyFingerprint(std::string_view public_key) { return base::Sha256Hex(public_key); }

// The sizes are tested first, so the Ed25519 routine is reached only with a 32-byte key and a
// 64-byte signature; other sizes are simply false.
bool VerifyCatalogSignature(std::string_view public_key, std::string_view message, std::string_view signature) {
  return public_key.size() == 32 && signature.size() == 64 && base::VerifyEd25519(public_key, message, signature);
}

// The check is the same as for catalogs, and the role is not part of what is tested. What keeps
// the roles apart is the choice of keyring, together with CheckKeyrings.
bool VerifyTimestampSignature(std::string_view public_key, std::string_view message,
                              std::string_view signature) {
  return VerifyCatalogSignature(public_key, message, signature);
}

base::Status TrustedKey::allowsAt(uint64_t sequence, const base::Time& issued_at, bool unchanged) const {
  // An already-trusted document may be read again after its key is retired.
  if (unchanged) return base::Ok();
  if (Retired) return Fail(Errorf("%w: key is retired", ErrKeyNotValidForCatalog));
  // The limit is inclusive and compares the document's own issue time, not the clock: a document
  // issued exactly at NotAfter passes, one issued a second later does not.
  if (!NotAfter.IsZero() && issued_at.After(NotAfter)) {
    return Fail(Errorf("%w: key may not sign metadata issued after %s", ErrKeyNotValidForCatalog,
                       StampUTC(NotAfter)));
  }
  if (MinSequence != 0 && sequence < MinSequence) {
    return Fail(Errorf("%w: key may not sign sequences below %d", ErrKeyNotValidForCatalog, MinSequence));
  }
  return base::Ok();
}

// Compares key bytes, not ids, so the same key under two different names is found. One key under
// two ids within a single ring is allowed.
base::Status CheckKeyrings(const Keyring& release, const Keyring& timestamp) {
  for (const auto& [rid, rk] : release) {
    // Keys of the wrong size cannot verify a signature, so they are no conflict; skipping them
    // also means that only strings of equal length are compared.
    if (rk.PublicKey.size() != 32) continue;
    for (const auto& [tid, tk] : timestamp) {
      if (tk.PublicKey.size() == 32 && base::ConstantTimeEqual(rk.PublicKey, tk.PublicKey)) {
        return Fail(Errorf("%w: release key %q is also timestamp key %q", ErrKeyTwoRoles, rid, tid));
      }
    }
  }
  return base::Ok();
}

// Returns the ids whose key verifies the signature, never an empty list. Per-key limits are not
// looked at here, because they need the parsed sequence and issue time; FirstAllowed applies them
// later.
base::Result<std::vector<std::string>> verifiedBy(const Keyring& ring, std::string_view key_id,
                                                  std::string_view bytes, std::string_view signature,
                                                  SignatureTest test) {
  std::vector<std::string> candidates;
  // A named key is binding, not a hint: if it is malformed or absent, or does not verify, no other
  // key is tried.
  if (!key_id.empty()) {
    if (auto s = checkKeyID(key_id); !s) return Fail(Errorf("%w: %v", ErrKeyNotTrusted, s.error()));
    if (!ring.contains(std::string(key_id))) return Fail(Errorf("%w: key id %q", ErrKeyNotTrusted, key_id));
    candidates.emplace_back(key_id);
  } else {
    if (ring.empty()) return Fail(Errorf("%w: the keyring is empty", ErrKeyNotTrusted));
    for (const auto& [id, _] : ring) candidates.push_back(id);  // std::map: byte order
  }
  std::vector<std::string> passed;
  // With another length the list stays empty, and the caller gets the same ErrSignatureInvalid as
  // for a signature that does not match.
  if (signature.size() == 64) {
    for (const std::string& id : candidates) {
      if (test(ring.at(id).PublicKey, bytes, signature)) passed.push_back(id);
    }
  }
  if (passed.empty()) return Fail(ErrSignatureInvalid);
  return passed;
}

// Compares the catalog with the stored state and builds the next one, without changing this
// object. AcceptedAt is left zero in the result: VerifyCatalog fills it in once the clock checks
// have passed.
base::Result<TrustState::Step> TrustState::advance(const Catalog& c, std::string_view digest,
                                                   uint64_t jump) const {
  Step next{{c.Sequence, std::string(digest), base::Time(), c.IssuedAt.UTC()}, false};
  // Nothing trusted yet, so any sequence may start, without a jump limit. Leftover fields beside a
  // zero sequence mean a damaged state, and are refused rather than read as a first use.
  if (Sequence == 0) {
    if (!Hash.empty() || !AcceptedAt.IsZero() || !IssuedAt.IsZero()) {
      return Fail(Errorf("%w: zero sequence has content", ErrInvalidTrustState));
    }
    return next;
  }
  if (Sequence > kMaxSequence) {
    return Fail(Errorf("%w: sequence %d exceeds %d", ErrInvalidTrustState, Sequence, kMaxSequence));
  }
  // The hash is checked before the sequences are compared, so a malformed state is reported as
  // such and not as a reused sequence.
  if (auto s = checkSHA256(Hash); !s) return Fail(Errorf("%w: %v", ErrInvalidTrustState, s.error()));
  if (c.Sequence < Sequence) {
    return Fail(Errorf("%w: trusted sequence %d is newer than %d", ErrSequenceStale, Sequence, c.Sequence));
  }
  if (c.Sequence == Sequence) {
    // Trust carries the hash: one sequence never names two documents.
    if (digest != Hash) return Fail(Errorf("%w: sequence %d has different bytes", ErrSequenceReused, Sequence));
    return Step{{Sequence, Hash, base::Time(), c.IssuedAt.UTC()}, true};
  }
  // The difference cannot wrap, since lower and equal sequences have returned above. The limit is
  // inclusive: from 10 with a jump of 5, sequence 15 passes and 16 fails. It keeps one huge
  // sequence from using up the range for later catalogs.
  if (c.Sequence - Sequence > jump) {
    return Fail(Errorf("%w: sequence %d is more than %d above trusted sequence %d", ErrSequenceJump, c.Sequence,
                       jump, Sequence));
  }
  return next;
}

// ---- verifier ----

base::Time Verifier::now() const { return Now ? Now() : base::Now(); }

// Merges the two kinds of release key. Keys go in without limits, then TrustedKeys entries replace
// those of the same id, so limits win.
base::Result<Keyring> Verifier::releaseKeyring() const {
  Keyring ring;
  for (const auto& [id, key] : Keys) ring[id] = TrustedKey{.PublicKey = key};
  for (const auto& [id, key] : TrustedKeys) {
    // The same id with the same key is fine; with different keys it is ambiguous and fails. This
    // runs before unusable entries are erased, so a conflict is reported even if one of the two
    // keys has a bad size.
    auto bare = Keys.find(id);
    if (bare != Keys.end() && bare->second != key.PublicKey) {
      return Fail(Errorf("%w: key id %q names two different keys", ErrKeyNotTrusted, id));
    }
    ring[id] = key;
  }
  std::erase_if(ring, [](const auto& e) { return !Usable(e.first, e.second); });
  return ring;
}

// The release keyring for catalogs. The roles are checked on each use, as the Verifier's key maps
// are public and may change between calls.
base::Result<Keyring> Verifier::keyring() const {
  TRY_ASSIGN(Keyring ring, releaseKeyring());
  TRY(CheckKeyrings(ring, TimestampKeys));
  return ring;
}

// The release keys are built here just to compare roles, so a conflict within them also stops
// timestamp checks.
base::Result<Keyring> Verifier::timestampKeyring() const {
  TRY_ASSIGN(Keyring release, releaseKeyring());
  TRY(CheckKeyrings(release, TimestampKeys));
  Keyring ring = TimestampKeys;
  std::erase_if(ring, [](const auto& e) { return !Usable(e.first, e.second); });
  return ring;
}

base::Result<base::Duration> Verifier::timestampLifetime() const {
  // Zero stands for the default; a negative value or one above the ceiling is an error, not
  // clamped.
  base::Duration l = MaxTimestampLifetime == base::Duration() ? kMaxTimestampLifetime : MaxTimestampLifetime;
  if (l < base::Duration() || l > kMaxTimestampLifetime) {
    return Fail(Errorf("%w: maximum timestamp lifetime must be 0 to %s", ErrInvalidTimestamp,
                       kMaxTimestampLifetime.String()));
  }
  return l;
}

base::Result<VerifiedCatalog> Verifier::VerifyCatalog(const SignedCatalog& req) const {
  TRY_ASSIGN(Keyring ring, keyring());
  TRY_ASSIGN(std::vector<std::string> signers,
             verifiedBy(ring, req.KeyID, req.Bytes, req.Signature, VerifyCatalogSignature));
  TRY_ASSIGN(Catalog c, ParseCatalog(req.Bytes));
  TRY_ASSIGN(TrustState::Step step, req.Trust.advance(c, CatalogDigest(req.Bytes), jump()));
  // The limits need the sequence and issue time from the parsed catalog, and Unchanged from
  // advance, so this cannot move up to the signature test.
  TRY_ASSIGN(std::string signer, FirstAllowed(ring, signers, c.Sequence, c.IssuedAt, step.Unchanged));
  base::Time t = now();
  // Tested before the clock is raised to the trusted issue time, which would hide a clock that
  // returns nothing.
  if (t.IsZero()) return Fail(Errorf("%w: verifier time is zero", ErrInvalidCatalog));
  // A clock standing before the trusted catalog's issue time reads as that time.
  if (t.Before(req.Trust.IssuedAt)) t = req.Trust.IssuedAt;
  TRY(c.ValidateWith(t, {MaxClockSkew, MaxLifetime, req.AllowExpired}));
  TrustState next = step.State;
  // With AllowExpired an expired catalog can get past ValidateWith; these branches then limit it
  // to the catalog already trusted. AcceptedAt keeps its first value on a re-read, so reading
  // again does not make the catalog look newly accepted.
  if (c.ExpiresAt.After(t)) {
    next.AcceptedAt = step.Unchanged ? req.Trust.AcceptedAt : t.UTC();
  } else if (step.Unchanged) {
    next.AcceptedAt = req.Trust.AcceptedAt;
  } else {
    return Fail(Errorf("%w: expired at %s; only the already-trusted catalog may be re-read after expiry",
                       ErrCatalogExpired, stampOf(c.ExpiresAt)));
  }
  // Must be read before c is moved into the result on the next line.
  bool expired = c.Expired(t);
  return VerifiedCatalog{std::move(c), std::move(next), std::move(signer), expired, step.Unchanged};
}

// ---- timestamps ----

base::Result<Timestamp> ParseTimestamp(std::string_view bytes) {
  Timestamp t;
  // Size limit, syntax and field names are handled by the decoder; what follows checks values.
  // Each failure is wrapped in ErrInvalidTimestamp.
  if (auto s = decodeStrictJSON(bytes, kMaxTimestampBytes, t); !s) {
    return Fail(Errorf("%w: %v", ErrInvalidTimestamp, s.error()));
  }
  if (t.Schema != 1) {
    return Fail(Errorf("%w: schema %d is not supported (expected %d)", ErrInvalidTimestamp, t.Schema, 1));
  }
  if (t.Sequence == 0 || t.Sequence > kMaxSequence) {
    return Fail(Errorf("%w: sequence must be 1 to %d", ErrInvalidTimestamp, kMaxSequence));
  }
  if (t.IssuedAt.IsZero() || t.ExpiresAt.IsZero()) {
    return Fail(Errorf("%w: issuedAt and expiresAt are required", ErrInvalidTimestamp));
  }
  // Equal times are refused too, since such a timestamp would be valid at no moment.
  if (!t.ExpiresAt.After(t.IssuedAt)) return Fail(Errorf("%w: expiresAt must be after issuedAt", ErrInvalidTimestamp));
  if (t.CatalogSequence == 0 || t.CatalogSequence > kMaxSequence) {
    return Fail(Errorf("%w: catalogSequence must be 1 to %d", ErrInvalidTimestamp, kMaxSequence));
  }
  // CatalogSize is signed, so negative values arrive here and fail the lower bound; the cast keeps
  // the upper comparison signed as well.
  if (t.CatalogSize < 1 || t.CatalogSize > static_cast<int64_t>(kMaxCatalogBytes)) {
    return Fail(Errorf("%w: catalogSize must be 1 to %d", ErrInvalidTimestamp, kMaxCatalogBytes));
  }
  if (auto s = checkSHA256(t.CatalogSHA256); !s) {
    return Fail(Errorf("%w: catalogSha256: %v", ErrInvalidTimestamp, s.error()));
  }
  return t;
}

base::Status Timestamp::Binds(std::string_view catalog) const {
  // The size first: no digest is computed for bytes of the wrong length.
  if (static_cast<int64_t>(catalog.size()) != CatalogSize) {
    return Fail(Errorf("%w: it names a catalog of %d bytes, not %d", ErrTimestampOtherCatalog, CatalogSize,
                       catalog.size()));
  }
  std::string digest = CatalogDigest(catalog);
  if (digest != CatalogSHA256) {
    return Fail(Errorf("%w: it names catalog sha256 %s, not %s", ErrTimestampOtherCatalog, CatalogSHA256, digest));
  }
  // The digest fixes the bytes but says nothing about CatalogSequence, which is a separate claim,
  // so the catalog is parsed to compare it. A catalog that does not parse counts as another
  // catalog.
  auto c = ParseCatalog(catalog);
  if (!c) return Fail(Errorf("%w: %v", ErrTimestampOtherCatalog, c.error()));
  if (c->Sequence != CatalogSequence) {
    return Fail(Errorf("%w: it names catalog sequence %d, not %d", ErrTimestampOtherCatalog, CatalogSequence,
                       c->Sequence));
  }
  return base::Ok();
}

// IssuedAt beside a zero sequence is left out of the check on purpose of the rule in
// VerifyTimestamp, which clears a state but keeps its issue time.
base::Status TimestampState::Validate() const {
  if (Sequence == 0) {
    if (!Hash.empty() || !KeyID.empty() || !Key.empty()) {
      return Fail(Errorf("%w: zero timestamp sequence has content", ErrInvalidTrustState));
    }
    return base::Ok();
  }
  if (Sequence > kMaxSequence) {
    return Fail(Errorf("%w: timestamp sequence %d exceeds %d", ErrInvalidTrustState, Sequence, kMaxSequence));
  }
  if (auto s = checkSHA256(Hash); !s) return Fail(Errorf("%w: %v", ErrInvalidTrustState, s.error()));
  if (!Key.empty()) {
    if (auto s = checkSHA256(Key); !s) return Fail(Errorf("%w: key fingerprint: %v", ErrInvalidTrustState, s.error()));
  }
  return base::Ok();
}

// The fingerprint decides when there is one, so a key that was renamed still carries the state on,
// and a new key under the old id does not. Without a fingerprint the id is used, and with neither
// the state counts as trusted.
bool TimestampState::signerTrusted(const Keyring& ring) const {
  if (Key.empty()) return KeyID.empty() || ring.contains(KeyID);
  return std::any_of(ring.begin(), ring.end(),
                     [&](const auto& e) { return KeyFingerprint(e.second.PublicKey) == Key; });
}

base::Result<TimestampState::Step> TimestampState::advance(const Timestamp& t, std::string_view digest,
                                                           uint64_t jump) const {
  // The key fields stay empty here, because advance does not know the signer; VerifyTimestamp
  // fills them in.
  Step next{{t.Sequence, std::string(digest), t.IssuedAt.UTC(), "", ""}, false};
  if (Sequence != 0) {
    if (Sequence > kMaxSequence) {
      return Fail(Errorf("%w: timestamp sequence %d exceeds %d", ErrInvalidTrustState, Sequence, kMaxSequence));
    }
    if (auto s = checkSHA256(Hash); !s) return Fail(Errorf("%w: %v", ErrInvalidTrustState, s.error()));
    if (t.Sequence < Sequence) {
      return Fail(Errorf("%w: trusted timestamp sequence %d is newer than %d", ErrTimestampOlder, Sequence,
                         t.Sequence));
    }
    if (t.Sequence == Sequence) {
      if (digest != Hash) {
        return Fail(Errorf("%w: sequence %d has different bytes", ErrTimestampReused, Sequence));
      }
      // Returns before the issue time test: equal digests mean the same document, so its time
      // cannot have moved.
      next.Unchanged = true;
      return next;
    }
    if (t.Sequence - Sequence > jump) {
      return Fail(Errorf("%w: timestamp sequence %d is more than %d above trusted sequence %d", ErrSequenceJump,
                         t.Sequence, jump, Sequence));
    }
  } else if (!Hash.empty()) {
    return Fail(Errorf("%w: zero timestamp sequence has content", ErrInvalidTrustState));
  }
  // Also for a cleared state: time never runs back.
  if (t.IssuedAt.Before(IssuedAt)) {
    return Fail(Errorf("%w: issued at %s, before the trusted timestamp (%s)", ErrTimestampOlder,
                       StampUTC(t.IssuedAt), StampUTC(IssuedAt)));
  }
  return next;
}

base::Result<VerifiedTimestamp> Verifier::VerifyTimestamp(const SignedTimestamp& req) const {
  TRY_ASSIGN(Keyring ring, timestampKeyring());
  TRY_ASSIGN(std::vector<std::string> signers,
             verifiedBy(ring, req.KeyID, req.Bytes, req.Signature, VerifyTimestampSignature));
  TRY_ASSIGN(Timestamp ts, ParseTimestamp(req.Bytes));
  // Must come before signerTrusted: otherwise a damaged state whose key is gone would be cleared
  // instead of reported.
  TRY(req.Trust.Validate());
  TimestampState trusted = req.Trust;
  // The key that signed the trusted timestamp is gone: start over, but keep
  // its issue time so that time never runs back.
  if (!trusted.signerTrusted(ring)) trusted = TimestampState{.IssuedAt = req.Trust.IssuedAt};
  TRY_ASSIGN(TimestampState::Step step, trusted.advance(ts, CatalogDigest(req.Bytes), jump()));
  TRY_ASSIGN(std::string signer, FirstAllowed(ring, signers, ts.Sequence, ts.IssuedAt, step.Unchanged));
  base::Time t = now();
  if (t.IsZero()) return Fail(Errorf("%w: verifier time is zero", ErrInvalidTimestamp));
  // The latest of the three is used as the current time, so a clock set back cannot revive an
  // expired timestamp.
  base::Time x = std::max({t, req.Trust.IssuedAt, req.ClockFloor});
  base::Duration skew = MaxClockSkew == base::Duration() ? kDefaultClockSkew : MaxClockSkew;
  if (skew < base::Duration() || skew > kMaxClockSkew) {
    return Fail(Errorf("%w: clock skew must be 0 to %s", ErrInvalidTimestamp, kMaxClockSkew.String()));
  }
  TRY_ASSIGN(base::Duration lifetime, timestampLifetime());
  if (ts.IssuedAt.After(x.Add(skew))) {
    return Fail(Errorf("%w: timestamp issuedAt %s is more than %s in the future", ErrCatalogNotYetValid,
                       stampOf(ts.IssuedAt), skew.String()));
  }
  base::Duration window = ts.ExpiresAt.Sub(ts.IssuedAt);
  if (window > lifetime) {
    return Fail(Errorf("%w: validity window is %s; the maximum is %s", ErrTimestampLifetime, window.String(),
                       lifetime.String()));
  }
  // Measured against the raised time x, not the raw clock. An expired timestamp passes only when
  // it is the one already trusted and the caller asked for it.
  bool expired = ts.Expired(x);
  if (expired && !(step.Unchanged && req.AllowExpired)) {
    return Fail(Errorf("%w: expired at %s", ErrTimestampExpired, stampOf(ts.ExpiresAt)));
  }
  if (!req.CatalogBytes.empty()) TRY(ts.Binds(req.CatalogBytes));
  // The signer is recorded on an unchanged timestamp too, so the state follows the key that
  // vouches for it now. The fingerprint is taken before signer is moved away below.
  TimestampState next = step.State;
  next.KeyID = signer;
  next.Key = KeyFingerprint(ring.at(signer).PublicKey);
  return VerifiedTimestamp{std::move(ts), std::move(next), std::move(signer), expired, step.Unchanged};
}

// ---- the build's keys ----

std::map<std::string, std::string> ParseKeyList(std::string_view list) {
  std::map<std::string, std::string> keys;
  // Splitting and trimming let entries be written as "a:..., b:...". An entry without a colon is
  // skipped, and for a repeated id the last one that decodes wins.
  for (const std::string& raw : base::Split(list, ",")) {
    std::string entry = base::TrimSpace(raw);
    size_t colon = entry.find(':');
    if (colon == std::string_view::npos) continue;
    auto key = base::Base64DecodeStrict(std::string_view(entry).substr(colon + 1), base::Base64Encoding::kStd);
    if (key) keys[entry.substr(0, colon)] = *key;
  }
  return keys;
}

// Release and timestamp keys both come without limits. The other fields keep their zero values,
// which stand for the defaults.
Verifier DefaultVerifier() {
  Verifier v;
  v.Keys = ParseKeyList(generated::kCatalogKeys);
  for (auto& [id, key] : ParseKeyList(generated::kTimestampKeys)) v.TimestampKeys[id] = TrustedKey{.PublicKey = key};
  return v;
}

}  // namespace kestrova::adapters
