/*
 * Checks the digest, encoding, random, comparison and signature helpers against fixed vectors and
 * exact error texts. Most tests loop over a local table of cases and stream the input into the
 * failure message, so a broken row can be told apart. ASSERT is used where the next step reads the
 * result or its error, and EXPECT where the remaining checks still make sense. Decoding results
 * are often read with value_or and a fallback that differs from the expected value, so a refusal
 * cannot pass for success.
 */
#include "base/hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrova::base {
namespace {

// Turns a hex literal from a test table into raw bytes. ASSERT macros work only in functions
// returning void, so a bad literal is recorded with EXPECT and the test goes on with an empty
// string.
std::string Unhex(std::string_view hex) {
  Result<std::string> r = HexDecode(hex);
  EXPECT_TRUE(r.has_value()) << hex;
  return r.value_or("");
}

TEST(Sha256, KnownVectors) {
  struct Case {
    std::string in, hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sha256Hex(c.in), c.hex) << c.in;
    // The overload taking the digest array must give the same text as the one-step Sha256Hex.
    EXPECT_EQ(HexEncode(Sha256(c.in)), c.hex);
  }
}

TEST(Sha256, IncrementalMatchesOneShotAndResets) {
  Sha256Hasher h;
  // One million 'a' in uneven chunks (the FIPS 180-2 long vector).
  std::string chunk(999, 'a');
  size_t left = 1000000;
  while (left > 0) {
    // 999 is not a multiple of SHA-256's 64-byte block, so chunks straddle block borders. 1001
    // full chunks make 999999 bytes, and the last write carries the single byte left.
    size_t n = std::min(left, chunk.size());
    h.Write(std::string_view(chunk).substr(0, n));
    left -= n;
  }
  EXPECT_EQ(h.SumHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // After Sum the hasher starts again empty.
  h.Write("a");
  // An empty write must leave the running hash as it was.
  h.Write("");
  h.Write("bc");
  // Passes only if SumHex above cleared the million bytes. The next line checks that Sum clears
  // the state too, since it expects the digest of no input.
  EXPECT_EQ(h.Sum(), Sha256("abc"));
  EXPECT_EQ(h.SumHex(), Sha256Hex(""));
}

TEST(Hex, EncodeDecode) {
  // The length is given because the data starts with a NUL. The literal is split before A, which
  // would otherwise be read as another digit of the \xff escape.
  EXPECT_EQ(HexEncode(std::string("\x00\xff" "A", 3)), "00ff41");
  EXPECT_EQ(HexEncode(""), "");
  Result<std::string> r = HexDecode("00FFab");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, std::string("\x00\xff\xab", 3));
  EXPECT_EQ(HexDecode("").value_or("x"), "");
}

// Bytes are judged from the left before the length is: 0g1 and abz are odd too, yet report the bad
// byte, while abc has only valid digits and so reports its length. An unprintable byte is named by
// code point alone.
TEST(Hex, DecodeErrorsLikeGo) {
  struct Case {
    std::string in, message;
    bool odd;
  } cases[] = {
      {"abc", "encoding/hex: odd length hex string", true},
      {"zz", "encoding/hex: invalid byte: U+007A 'z'", false},
      {"ag", "encoding/hex: invalid byte: U+0067 'g'", false},
      {"0g1", "encoding/hex: invalid byte: U+0067 'g'", false},  // found before the length
      {"abz", "encoding/hex: invalid byte: U+007A 'z'", false},
      {std::string("0\x01", 2), "encoding/hex: invalid byte: U+0001", false},
  };
  for (const Case& c : cases) {
    Result<std::string> r = HexDecode(c.in);
    ASSERT_FALSE(r.has_value()) << c.in;
    EXPECT_EQ(r.error().Message(), c.message);
    // Each failure must match one of the two identities and not the other, so callers can tell
    // them apart without reading the message.
    EXPECT_EQ(Is(r.error(), ErrHexLength), c.odd);
    EXPECT_EQ(Is(r.error(), ErrHexInvalidByte), !c.odd);
  }
}

TEST(Base64, Rfc4648Vectors) {
  struct Case {
    std::string in, std, raw;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.in), c.std);
    EXPECT_EQ(Base64Encode(c.in, Base64Encoding::kRawStd), c.raw);
    EXPECT_EQ(Base64Decode(c.std).value_or("?"), c.in) << c.std;
    EXPECT_EQ(Base64Decode(c.raw, Base64Encoding::kRawStd).value_or("?"), c.in) << c.raw;
  }
}

TEST(Base64, UrlAlphabet) {
  // These 24 bits split into the sextets 62, 63, 62, 63, the two values on which the alphabets
  // differ. Cutting to two bytes leaves 62, 63 and 1111 padded with two zero bits, which is 60,
  // the digit 8.
  std::string bytes("\xfb\xff\xbf", 3);
  EXPECT_EQ(Base64Encode(bytes), "+/+/");
  EXPECT_EQ(Base64Encode(bytes, Base64Encoding::kURL), "-_-_");
  EXPECT_EQ(Base64Encode(bytes.substr(0, 2), Base64Encoding::kURL), "-_8=");
  EXPECT_EQ(Base64Encode(bytes.substr(0, 2), Base64Encoding::kRawURL), "-_8");
  EXPECT_EQ(Base64Decode("-_8", Base64Encoding::kRawURL).value_or("?"), bytes.substr(0, 2));
  EXPECT_FALSE(Base64Decode("+/8=", Base64Encoding::kURL).has_value());
  EXPECT_FALSE(Base64Decode("-_8=", Base64Encoding::kStd).has_value());
}

// The reported offset depends on the fault. A group cut short without padding is reported at its
// start (Zg at 0, Zm9vY at 4), a missing second '=' at the end of the input (Zg= at 3), and a
// stray character at its own place.
TEST(Base64, DecodeRefusesBadInput) {
  struct Case {
    std::string in;
    Base64Encoding enc;
    std::string message;
  } cases[] = {
      {"Zm9v!", Base64Encoding::kStd, "illegal base64 data at input byte 4"},
      {"Zg=", Base64Encoding::kStd, "illegal base64 data at input byte 3"},
      {"Zg", Base64Encoding::kStd, "illegal base64 data at input byte 0"},
      {"Z===", Base64Encoding::kStd, "illegal base64 data at input byte 1"},
      {"Zg==Zg==", Base64Encoding::kStd, "illegal base64 data at input byte 4"},
      {"Zm9vY", Base64Encoding::kStd, "illegal base64 data at input byte 4"},
      {"Zg==", Base64Encoding::kRawStd, "illegal base64 data at input byte 2"},
      {"Zm9vY", Base64Encoding::kRawStd, "illegal base64 data at input byte 4"},
      {"Zm 9v", Base64Encoding::kStd, "illegal base64 data at input byte 2"},
  };
  for (const Case& c : cases) {
    Result<std::string> r = Base64Decode(c.in, c.enc);
    ASSERT_FALSE(r.has_value()) << c.in;
    EXPECT_EQ(r.error().Message(), c.message) << c.in;
    EXPECT_TRUE(Is(r.error(), ErrBase64Corrupt));
  }
}

TEST(Base64, LineBreaksAreSkipped) {
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy\n").value_or("?"), "foobar");
  // Line breaks are skipped even between the two padding characters.
  EXPECT_EQ(Base64Decode("Zg=\n=\n").value_or("?"), "f");
}

TEST(Base64, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (Base64Encoding enc : {Base64Encoding::kStd, Base64Encoding::kURL, Base64Encoding::kRawStd,
                             Base64Encoding::kRawURL}) {
    // Lengths 0 to 3 and 254 to 256 cover each remainder modulo 3, so full groups and both padded
    // endings are tried on short and long input.
    for (size_t n : {0, 1, 2, 3, 254, 255, 256}) {
      std::string in = all.substr(0, n);
      EXPECT_EQ(Base64Decode(Base64Encode(in, enc), enc).value_or("?"), in);
    }
  }
}

TEST(Random, BytesAndHex) {
  EXPECT_EQ(RandomBytes(0), "");
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) seen.insert(RandomBytes(32));
  // A set drops duplicates, so eight entries mean that no two draws were equal.
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen.begin()->size(), 32u);
  std::string hex = RandomHex(16);
  EXPECT_EQ(hex.size(), 32u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ConstantTimeEqual, Cases) {
  EXPECT_TRUE(ConstantTimeEqual("", ""));
  EXPECT_TRUE(ConstantTimeEqual("secret", "secret"));
  EXPECT_FALSE(ConstantTimeEqual("secret", "secreT"));
  EXPECT_FALSE(ConstantTimeEqual("secret", "secret!"));
  EXPECT_FALSE(ConstantTimeEqual("", "x"));
  // The strings differ only after a NUL, so a comparison that stopped there would call them equal.
  EXPECT_FALSE(ConstantTimeEqual(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(Ed25519, Rfc8032Vectors) {
  struct Case {
    std::string public_key, message, signature;
  } cases[] = {
      {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3970"
       "1cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613"
       "d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
  };
  for (const Case& c : cases) {
    std::string pk = Unhex(c.public_key), msg = Unhex(c.message), sig = Unhex(c.signature);
    EXPECT_TRUE(VerifyEd25519(pk, msg, sig));

    EXPECT_FALSE(VerifyEd25519(pk, msg + "x", sig));
    std::string bad_sig = sig;
    // One flipped bit is enough to make the signature fail; the key gets the same treatment below.
    bad_sig[10] ^= 0x01;
    EXPECT_FALSE(VerifyEd25519(pk, msg, bad_sig));
    std::string bad_pk = pk;
    bad_pk[0] ^= 0x01;
    EXPECT_FALSE(VerifyEd25519(bad_pk, msg, sig));
    // Wrong sizes must give false rather than be read out of bounds: a 31-byte key, a 63-byte
    // signature, then both empty.
    EXPECT_FALSE(VerifyEd25519(pk.substr(1), msg, sig));
    EXPECT_FALSE(VerifyEd25519(pk, msg, sig.substr(0, 63)));
    EXPECT_FALSE(VerifyEd25519("", msg, ""));
  }
}

}  // namespace
}  // namespace kestrova::base
