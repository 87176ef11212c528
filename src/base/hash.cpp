#include "base/hash.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/text.h"

namespace kestrova::base {

const Error ErrHexLength = Error::New("encoding/hex: odd length hex string");
const Error ErrHexInvalidByte = Error::New("encoding/hex: invalid byte");
const Error ErrBase64Corrupt = Error::New("illegal base64 data");

namespace {

static_assert(sizeof(crypto_hash_sha256_state) <= 128, "Sha256Hasher::state_ too small");
static_assert(alignof(crypto_hash_sha256_state) <= 16, "Sha256Hasher::state_ misaligned");

// libsodium must be initialised once before its generator is used; C++
// guarantees the static is initialised exactly once even under threads.
void EnsureSodium() {
  static const bool ready = [] {
    if (sodium_init() < 0) {
      std::fprintf(stderr, "hash: libsodium could not be initialised\n");
      std::abort();
    }
    return true;
  }();
  (void)ready;
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Go's InvalidByteError text: %#U of the byte read as a rune.
Error InvalidHexByte(unsigned char c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  std::string msg = "encoding/hex: invalid byte: ";
  msg += buf;
  if (IsPrint(c)) {
    msg += " '";
    AppendRune(msg, c);
    msg += "'";
  }
  return Error::WithWrapped(std::move(msg), {ErrHexInvalidByte});
}

Error CorruptBase64(size_t at) {
  return Error::WithWrapped("illegal base64 data at input byte " + std::to_string(at),
                            {ErrBase64Corrupt});
}

const char* Alphabet(Base64Encoding enc) {
  if (enc == Base64Encoding::kStd || enc == Base64Encoding::kRawStd)
    return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

bool Padded(Base64Encoding enc) {
  return enc == Base64Encoding::kStd || enc == Base64Encoding::kURL;
}

}  // namespace

// ---- SHA-256 ----

Sha256Digest Sha256(std::string_view bytes) {
  Sha256Digest out;
  crypto_hash_sha256(out.data(), Bytes(bytes), bytes.size());
  return out;
}

std::string Sha256Hex(std::string_view bytes) { return HexEncode(Sha256(bytes)); }

Sha256Hasher::Sha256Hasher() { Reset(); }
Sha256Hasher::~Sha256Hasher() { sodium_memzero(state_, sizeof state_); }

void Sha256Hasher::Reset() {
  crypto_hash_sha256_init(new (state_) crypto_hash_sha256_state);
}

void Sha256Hasher::Write(std::string_view bytes) {
  crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(state_), Bytes(bytes),
                            bytes.size());
}

Sha256Digest Sha256Hasher::Sum() {
  Sha256Digest out;
  crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(state_), out.data());
  Reset();
  return out;
}

std::string Sha256Hasher::SumHex() { return HexEncode(Sum()); }

// ---- hex ----

std::string HexEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kHexDigits[c >> 4]);
    out.push_back(kHexDigits[c & 0x0F]);
  }
  return out;
}

std::string HexEncode(const Sha256Digest& digest) {
  return HexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

Result<std::string> HexDecode(std::string_view hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  size_t j = 1;
  for (; j < hex.size(); j += 2) {
    unsigned char p = static_cast<unsigned char>(hex[j - 1]);
    unsigned char q = static_cast<unsigned char>(hex[j]);
    int a = HexValue(p);
    int b = HexValue(q);
    if (a < 0) return Fail(InvalidHexByte(p));
    if (b < 0) return Fail(InvalidHexByte(q));
    out.push_back(static_cast<char>((a << 4) | b));
  }
  if (hex.size() % 2 == 1) {
    // An invalid final character is the earlier problem.
    unsigned char last = static_cast<unsigned char>(hex[j - 1]);
    if (HexValue(last) < 0) return Fail(InvalidHexByte(last));
    return Fail(ErrHexLength);
  }
  return out;
}

// ---- base64 ----

std::string Base64Encode(std::string_view bytes, Base64Encoding enc) {
  const char* abc = Alphabet(enc);
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  const unsigned char* p = Bytes(bytes);
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out.push_back(abc[(v >> 18) & 63]);
    out.push_back(abc[(v >> 12) & 63]);
    out.push_back(abc[(v >> 6) & 63]);
    out.push_back(abc[v & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = p[i] << 16;
    if (rest == 2) v |= p[i + 1] << 8;
    out.push_back(abc[(v >> 18) & 63]);
    out.push_back(abc[(v >> 12) & 63]);
    if (rest == 2) out.push_back(abc[(v >> 6) & 63]);
    if (Padded(enc)) out.append(rest == 2 ? "=" : "==");
  }
  return out;
}

namespace {

Result<std::string> DecodeBase64(std::string_view text, Base64Encoding enc, bool strict) {
  int8_t value[256];
  std::memset(value, -1, sizeof value);
  const char* abc = Alphabet(enc);
  for (int k = 0; k < 64; ++k) value[static_cast<unsigned char>(abc[k])] = static_cast<int8_t>(k);
  const bool padded = Padded(enc);

  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t acc = 0;
  int have = 0;          // symbols in the current quantum
  size_t i = 0;
  for (; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') continue;
    if (c == '=' && padded) {
      // Padding may only complete a quantum of two or three symbols:
      // "xx==" or "xxx=", followed by nothing but line breaks.
      if (have < 2) return Fail(CorruptBase64(i));
      int pads_needed = 4 - have;
      size_t k = i + 1;
      for (int got = 1; got < pads_needed; ++got) {
        while (k < text.size() && (text[k] == '\r' || text[k] == '\n')) ++k;
        if (k >= text.size()) return Fail(CorruptBase64(text.size()));
        if (text[k] != '=') return Fail(CorruptBase64(k - 1));  // Go reports this offset
        ++k;
      }
      while (k < text.size() && (text[k] == '\r' || text[k] == '\n')) ++k;
      if (k < text.size()) return Fail(CorruptBase64(k));
      if (strict && (acc & (have == 2 ? 0xF : 0x3)) != 0) return Fail(CorruptBase64(i - 1));
      if (have == 2) {
        out.push_back(static_cast<char>(acc >> 4));
      } else {
        out.push_back(static_cast<char>(acc >> 10));
        out.push_back(static_cast<char>((acc >> 2) & 0xFF));
      }
      return out;
    }
    int v = value[c];
    if (v < 0) return Fail(CorruptBase64(i));
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++have == 4) {
      out.push_back(static_cast<char>(acc >> 16));
      out.push_back(static_cast<char>((acc >> 8) & 0xFF));
      out.push_back(static_cast<char>(acc & 0xFF));
      acc = 0;
      have = 0;
    }
  }
  if (have == 0) return out;
  // A quantum cut short: the padded forms need their '='; one symbol alone
  // never carries a whole byte.
  if (padded || have == 1) return Fail(CorruptBase64(text.size() - have));
  if (strict && (acc & (have == 2 ? 0xF : 0x3)) != 0) return Fail(CorruptBase64(text.size() - 1));
  if (have == 2) {
    out.push_back(static_cast<char>(acc >> 4));
  } else {
    out.push_back(static_cast<char>(acc >> 10));
    out.push_back(static_cast<char>((acc >> 2) & 0xFF));
  }
  return out;
}

}  // namespace

Result<std::string> Base64Decode(std::string_view text, Base64Encoding enc) {
  return DecodeBase64(text, enc, false);
}

Result<std::string> Base64DecodeStrict(std::string_view text, Base64Encoding enc) {
  return DecodeBase64(text, enc, true);
}

// ---- randomness and comparison ----

std::string RandomBytes(size_t n) {
  EnsureSodium();
  std::string out(n, '\0');
  if (n > 0) randombytes_buf(out.data(), n);
  return out;
}

std::string RandomHex(size_t n) { return HexEncode(RandomBytes(n)); }

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// ---- signatures ----

bool VerifyEd25519(std::string_view public_key, std::string_view message,
                   std::string_view signature) {
  if (public_key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
    return false;
  EnsureSodium();
  return crypto_sign_verify_detached(Bytes(signature), Bytes(message), message.size(),
                                     Bytes(public_key)) == 0;
}

}  // namespace kestrova::base
