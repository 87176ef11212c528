#pragma once
// Trust in the signed adapter catalog and its timestamp: detached Ed25519
// signatures, the release and timestamp keyrings with their per-key limits,
// and the trust states that only ever move forward.
//
//   Verifier v = DefaultVerifier();
//   TRY_ASSIGN(VerifiedCatalog vc, v.VerifyCatalog({.Bytes = bytes, .Signature = sig,
//                                                   .Trust = stored}));
//   store(vc.Trust);
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/catalog.h"
#include "base/errors.h"
#include "base/time.h"

namespace kestrova::adapters {

inline const base::Error ErrKeyNotTrusted = base::Error::New("adapters: catalog signing key is not trusted");
inline const base::Error ErrKeyTwoRoles = base::Error::New("adapters: a key is trusted for more than one role");
inline const base::Error ErrSignatureInvalid = base::Error::New("adapters: catalog signature does not verify");
inline const base::Error ErrKeyNotValidForCatalog =
    base::Error::New("adapters: catalog signing key is not valid for this catalog");
inline const base::Error ErrInvalidTrustState = base::Error::New("adapters: invalid persisted trust state");
inline const base::Error ErrSequenceStale = base::Error::New("adapters: catalog sequence is stale");
inline const base::Error ErrSequenceReused =
    base::Error::New("adapters: catalog sequence was reused for different bytes");
inline const base::Error ErrSequenceJump =
    base::Error::New("adapters: catalog sequence advances too far in one update");

inline const base::Error ErrInvalidTimestamp = base::Error::New("adapters: invalid catalog timestamp");
inline const base::Error ErrTimestampExpired = base::Error::New("adapters: catalog timestamp has expired");
inline const base::Error ErrTimestampLifetime =
    base::Error::New("adapters: catalog timestamp lifetime is too long");
inline const base::Error ErrTimestampOlder =
    base::Error::New("adapters: catalog timestamp is older than the trusted one");
inline const base::Error ErrTimestampReused =
    base::Error::New("adapters: catalog timestamp sequence was reused for different bytes");
inline const base::Error ErrTimestampOtherCatalog =
    base::Error::New("adapters: catalog timestamp is for another catalog");

inline constexpr size_t kMaxTimestampBytes = 4096;
inline constexpr uint64_t kDefaultSequenceJump = 1ULL << 40;

// Parses a detached signature file: standard padded base64 of 64 bytes,
// white space around it ignored.
base::Result<std::string> ParseSignature(std::string_view file);
// Lower-case hex SHA-256 of a document's exact bytes.
std::string CatalogDigest(std::string_view bytes);
// Lower-case hex SHA-256 of a public key.
std::string KeyFingerprint(std::string_view public_key);
bool VerifyCatalogSignature(std::string_view public_key, std::string_view message, std::string_view signature);
bool VerifyTimestampSignature(std::string_view public_key, std::string_view message,
                              std::string_view signature);

struct TrustedKey {
  std::string PublicKey;  // raw Ed25519 key; only 32-byte keys are used
  base::Time NotAfter;    // non-zero: may not sign documents issued after it
  bool Retired = false;
  uint64_t MinSequence = 0;  // non-zero: may not sign sequences below it

  base::Status allowsAt(uint64_t sequence, const base::Time& issued_at, bool unchanged) const;
};

using Keyring = std::map<std::string, TrustedKey>;

// No 32-byte public key may be in both keyrings.
base::Status CheckKeyrings(const Keyring& release, const Keyring& timestamp);

using SignatureTest = bool (*)(std::string_view, std::string_view, std::string_view);
base::Result<std::vector<std::string>> verifiedBy(const Keyring& ring, std::string_view key_id,
                                                  std::string_view bytes, std::string_view signature,
                                                  SignatureTest test);

struct TrustState {
  uint64_t Sequence = 0;  // 0: nothing trusted
  std::string Hash;
  base::Time AcceptedAt;
  base::Time IssuedAt;

  struct Step;
  base::Result<Step> advance(const Catalog& c, std::string_view digest, uint64_t jump) const;
};
struct TrustState::Step {
  TrustState State;
  bool Unchanged = false;
};

struct Timestamp {
  int64_t Schema = 0;
  uint64_t Sequence = 0;
  base::Time IssuedAt;
  base::Time ExpiresAt;
  uint64_t CatalogSequence = 0;
  std::string CatalogSHA256;
  int64_t CatalogSize = 0;

  // The timestamp names exactly these catalog bytes.
  base::Status Binds(std::string_view catalog) const;
  bool Expired(const base::Time& t) const { return !ExpiresAt.After(t); }
};

base::Result<Timestamp> ParseTimestamp(std::string_view bytes);

struct TimestampState {
  uint64_t Sequence = 0;
  std::string Hash;
  base::Time IssuedAt;  // may be set with Sequence 0: time never runs back
  std::string KeyID;
  std::string Key;  // KeyFingerprint of the signer

  base::Status Validate() const;
  bool signerTrusted(const Keyring& ring) const;
  struct Step;
  base::Result<Step> advance(const Timestamp& t, std::string_view digest, uint64_t jump) const;
};
struct TimestampState::Step {
  TimestampState State;
  bool Unchanged = false;
};

struct SignedCatalog {
  std::string Bytes;
  std::string Signature;  // 64 decoded bytes
  TrustState Trust;
  std::string KeyID;  // optional: try only this key
  bool AllowExpired = false;
};

struct VerifiedCatalog {
  adapters::Catalog Catalog;
  TrustState Trust;
  std::string KeyID;
  bool Expired = false;
  bool Unchanged = false;
};

struct SignedTimestamp {
  std::string Bytes;
  std::string Signature;
  TimestampState Trust;
  std::string KeyID;
  bool AllowExpired = false;
  std::string CatalogBytes;  // optional: the catalog the timestamp must name
  base::Time ClockFloor;     // the clock may not stand before this
};

struct VerifiedTimestamp {
  adapters::Timestamp Timestamp;
  TimestampState Trust;
  std::string KeyID;
  bool Expired = false;
  bool Unchanged = false;
};

struct Verifier {
  std::map<std::string, std::string> Keys;  // release keys without limits
  Keyring TrustedKeys;                      // release keys with limits
  Keyring TimestampKeys;
  std::function<base::Time()> Now;  // empty: the system clock
  base::Duration MaxClockSkew;      // zero: 10 minutes
  base::Duration MaxLifetime;       // zero: 7 days
  base::Duration MaxTimestampLifetime;  // zero: 14 days
  uint64_t MaxSequenceJump = 0;     // zero: 2^40

  base::Result<VerifiedCatalog> VerifyCatalog(const SignedCatalog& req) const;
  base::Result<VerifiedTimestamp> VerifyTimestamp(const SignedTimestamp& req) const;

  base::Result<Keyring> releaseKeyring() const;
  base::Result<Keyring> keyring() const;
  base::Result<Keyring> timestampKeyring() const;
  base::Result<base::Duration> timestampLifetime() const;

 private:
  base::Time now() const;
  uint64_t jump() const { return MaxSequenceJump == 0 ? kDefaultSequenceJump : MaxSequenceJump; }
};

// "key-id:base64,key-id:base64" as a table of raw keys; entries that do not
// decode are left out (the keyrings drop bad ids and sizes in turn).
std::map<std::string, std::string> ParseKeyList(std::string_view list);

// The keys this build trusts (set at configure time, never at run time).
Verifier DefaultVerifier();

}  // namespace kestrova::adapters

#include "base/json.h"

namespace kestrova::adapters {
KESTROVA_JSON(Timestamp, M("schema", &Self::Schema), M("sequence", &Self::Sequence),
              M("issuedAt", &Self::IssuedAt), M("expiresAt", &Self::ExpiresAt),
              M("catalogSequence", &Self::CatalogSequence), M("catalogSha256", &Self::CatalogSHA256),
              M("catalogSize", &Self::CatalogSize))
}  // namespace kestrova::adapters
