#pragma once
// Digests, encodings, secure random bytes and signature checks (libsodium).
//
// Byte strings are std::string / std::string_view holding raw bytes (any
// values, not necessarily text). Digests are written as lower-case hex.
// Decoders refuse bad input with an error and never return partial output.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace kestrova::base {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(std::string_view bytes);
// Lower-case hex of the SHA-256 digest (64 characters).
std::string Sha256Hex(std::string_view bytes);

// Incremental SHA-256 (for files and streams):
//   Sha256Hasher h; h.Write(chunk1); h.Write(chunk2); std::string hex = h.SumHex();
// Sum/SumHex end the hash; the hasher starts again empty afterwards.
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void Write(std::string_view bytes);
  Sha256Digest Sum();
  std::string SumHex();

 private:
  void Reset();
  // libsodium's state, held opaquely so this header needs no sodium.h.
  alignas(16) unsigned char state_[128];
};

// ---- hex (Go's encoding/hex) ----

extern const Error ErrHexLength;       // "encoding/hex: odd length hex string"
extern const Error ErrHexInvalidByte;  // identity of "encoding/hex: invalid byte: U+0067 'g'"

// Lower-case hex, two digits per byte.
std::string HexEncode(std::string_view bytes);
std::string HexEncode(const Sha256Digest& digest);
// Accepts upper and lower case; refuses odd lengths and non-hex bytes with
// Go's messages.
Result<std::string> HexDecode(std::string_view hex);

// ---- base64 (RFC 4648, Go's encoding/base64) ----

enum class Base64Encoding {
  kStd,     // A-Z a-z 0-9 + /, padded with '='  (Go's StdEncoding)
  kURL,     // A-Z a-z 0-9 - _, padded            (Go's URLEncoding)
  kRawStd,  // standard alphabet, no padding      (Go's RawStdEncoding)
  kRawURL,  // URL-safe alphabet, no padding      (Go's RawURLEncoding)
};

// Identity of every decoding failure; the message is Go's
// "illegal base64 data at input byte N".
extern const Error ErrBase64Corrupt;

std::string Base64Encode(std::string_view bytes, Base64Encoding enc = Base64Encoding::kStd);
// Go's DecodeString: '\r' and '\n' are skipped; anything else outside the
// alphabet, missing or misplaced padding (padded forms) and any padding (raw
// forms) is refused.
Result<std::string> Base64Decode(std::string_view text,
                                 Base64Encoding enc = Base64Encoding::kStd);
// Go's Strict() decoding: as Base64Decode, and the bits the last symbol
// carries beyond the final byte must be zero, so one byte string has
// exactly one accepted text. For signatures and keys, where a second
// spelling of the same bytes must not pass as another document.
Result<std::string> Base64DecodeStrict(std::string_view text,
                                       Base64Encoding enc = Base64Encoding::kStd);

// ---- randomness and comparison ----

// n bytes from the system's cryptographic generator (thread-safe).
std::string RandomBytes(size_t n);
// n random bytes as 2n lower-case hex characters.
std::string RandomHex(size_t n);

// Equal bytes, in time independent of where they differ (lengths are not
// secret: different lengths give false at once).
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// ---- signatures ----

// Ed25519 detached-signature check: public_key 32 raw bytes, signature 64
// raw bytes. Any wrong size or a bad signature gives false.
bool VerifyEd25519(std::string_view public_key, std::string_view message,
                   std::string_view signature);

}  // namespace kestrova::base
