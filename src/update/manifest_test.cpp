/*
 * Tests the manifest code from the signature check up to complete fetches against a test server.
 * Two helpers write the JSON as text, so a case can break one field and sign exactly the bytes it
 * passes on. Keys are made during the run, and no signature is stored. Failure cases compare the
 * message text, so a change of wording in manifest.cpp shows up here. The fetch tests go through
 * the same public functions, with the server's log proving which requests were made.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "update/update_testing.h"

namespace kestrova::update {
namespace {

using testing::HTTPS;
using testing::KeyPair;

// Only its form matters: 64 lower-case hex digits. No test here downloads a package to compare
// with it.
const char kDigest[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The defaults give a valid asset, so each case replaces just the field it is about. name and url
// are written as JSON strings with escapes, which lets a NUL or line feed reach the validation;
// size is text that goes in unquoted, as a number.
std::string AssetJSON(std::string_view name, std::string_view url = "https://dl.example/a",
                      std::string_view sha = kDigest, std::string_view size = "4") {
  return base::Sprintf(
      R"({"os":"linux","arch":"amd64","kind":"appimage","name":%s,"url":%s,"sha256":"%s","size":%s})",
      base::json::QuoteString(name), base::json::QuoteString(url), sha, size);
}

// extra lands directly after published_at and must therefore begin with its own comma. The closing
// line feed belongs to the bytes that get signed.
std::string ManifestJSON(std::string_view assets = "", std::string_view extra = "") {
  return base::Sprintf(
      "{\"schema\":1,\"version\":\"1.4.0\",\"notes\":\"Faster.\","
      "\"published_at\":\"2026-12-01T10:00:00Z\"%s,\"assets\":[%s]}\n",
      extra, assets);
}

TEST(Verify, AcceptsTheExactSignedBytes) {
  KeyPair k = KeyPair::Make();
  const std::string body = ManifestJSON(AssetJSON("K.AppImage"), R"(,"release_url":"https://r.example/1.4.0")");
  // The line feed after the signature is trimmed before decoding; the same change to the body
  // would break the check.
  auto m = Verify(k.public_key, body, k.Sign(body) + "\n");
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  EXPECT_EQ(m->Version, "1.4.0");
  EXPECT_EQ(m->Notes, "Faster.");
  EXPECT_EQ(m->ReleaseURL, "https://r.example/1.4.0");
  ASSERT_EQ(m->Assets.size(), 1u);
  EXPECT_EQ(m->Assets[0].Name, "K.AppImage");
  EXPECT_EQ(m->Assets[0].Size, 4);
}

TEST(Verify, RefusesAnythingButTheSignedBytes) {
  KeyPair k = KeyPair::Make();
  KeyPair other = KeyPair::Make();
  const std::string body = ManifestJSON(AssetJSON("K.AppImage"));
  const std::string sig = k.Sign(body);
  // Three variants keep the JSON's meaning and change only its bytes: the last line feed becomes a
  // space, a carriage return goes in before it, or the text is written compactly.
  std::string changed_blank = body;
  changed_blank.back() = ' ';
  std::string crlf = body;
  crlf.insert(crlf.size() - 1, "\r");
  auto reserialised = base::json::Compact(body);
  ASSERT_TRUE(reserialised.has_value());
  // The raw 64 bytes are cut or extended before encoding again, so the 63 and 65 byte cases are
  // valid base64 and fail for their length.
  std::string raw_sig = *base::Base64Decode(sig);

  struct Case {
    std::string name, key, manifest, signature;
  } cases[] = {
      {"a changed line end", k.public_key, changed_blank, sig},
      {"an added carriage return", k.public_key, crlf, sig},
      {"the same JSON written differently", k.public_key, *reserialised, sig},
      {"another key", other.public_key, body, sig},
      {"63 bytes", k.public_key, body, base::Base64Encode(raw_sig.substr(0, 63))},
      {"65 bytes", k.public_key, body, base::Base64Encode(raw_sig + "x")},
      {"not base64", k.public_key, body, "!!!!"},
      {"an empty signature", k.public_key, body, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Verify(c.key, c.manifest, c.signature);
    ASSERT_FALSE(m.has_value());
    // Every case gives the same message, so the caller does not learn which step failed.
    EXPECT_EQ(m.error().Message(), "the update manifest's signature does not verify");
  }

  // The body and signature belong together here, so the length of the key alone causes the
  // failure.
  auto nokey = Verify("short", body, sig);
  ASSERT_FALSE(nokey.has_value());
  EXPECT_EQ(nokey.error().Message(), "this build has no update key");
}

TEST(Verify, DecodesAndValidatesOnlyAfterTheSignature) {
  KeyPair k = KeyPair::Make();
  // Signs whatever body it is given, so the signature holds and the answer comes from decoding or
  // validation. Success is returned as an empty string.
  auto check = [&](const std::string& body) {
    auto m = Verify(k.public_key, body, k.Sign(body));
    return m ? std::string() : m.error().Message();
  };
  EXPECT_EQ(check("{not json"), "read the update manifest: invalid character 'n' looking for "
                                "beginning of object key string");
  // The version is valid and assets are absent, which is allowed, so only the schema can be at
  // fault.
  EXPECT_EQ(check(R"({"schema":2,"version":"1.0.0"})"),
            "update manifest schema 2 is not supported (this app reads 1)");
  EXPECT_EQ(check(R"({"schema":1,"version":"dev"})"),
            R"(update manifest: version "dev" is not x.y.z)");
  EXPECT_EQ(check(ManifestJSON("", R"(,"release_url":"http://r.example/")")),
            R"(update manifest release_url: only https URLs are allowed, not "http://r.example")");
  EXPECT_EQ(check(ManifestJSON()), "");  // no assets is a valid release
}

TEST(Validate, AssetRules) {
  // The size rows sit on both edges: 0 fails, 536870912 passes and 536870913 fails. The NUL row
  // gives its length of 3 because a plain C string would end at the NUL. The row without a kind is
  // written by hand, as AssetJSON puts one in each asset.
  struct Case {
    std::string name;
    std::string asset;
    std::string message;  // empty: valid
  } cases[] = {
      {"valid", AssetJSON("K.AppImage"), ""},
      {"upper-case digest", AssetJSON("K.AppImage", "https://dl.example/a",
                                      "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08"),
       R"(update manifest asset "K.AppImage": sha256 must be 64 lowercase hex characters)"},
      {"short digest", AssetJSON("K.AppImage", "https://dl.example/a", "9f86"),
       R"(update manifest asset "K.AppImage": sha256 must be 64 lowercase hex characters)"},
      {"size 0", AssetJSON("K.AppImage", "https://dl.example/a", kDigest, "0"),
       R"(update manifest asset "K.AppImage": size must be 1 to 536870912 bytes)"},
      {"size one over", AssetJSON("K.AppImage", "https://dl.example/a", kDigest, "536870913"),
       R"(update manifest asset "K.AppImage": size must be 1 to 536870912 bytes)"},
      {"size at the limit", AssetJSON("K.AppImage", "https://dl.example/a", kDigest, "536870912"),
       ""},
      {"slash", AssetJSON("a/K.AppImage"),
       R"(update manifest asset "a/K.AppImage": name must be a plain file name)"},
      {"backslash", AssetJSON("K\\x"),
       R"(update manifest asset "K\\x": name must be a plain file name)"},
      {"dot", AssetJSON("."), R"(update manifest asset ".": name must be a plain file name)"},
      {"dot dot", AssetJSON(".."), R"(update manifest asset "..": name must be a plain file name)"},
      {"NUL", AssetJSON(std::string("K\0x", 3)),
       R"(update manifest asset "K\x00x": name must be a plain file name)"},
      {"line feed", AssetJSON("K\nx"),
       R"(update manifest asset "K\nx": name must be a plain file name)"},
      {"http", AssetJSON("K.AppImage", "http://dl.example/a"),
       R"(update manifest asset "K.AppImage": only https URLs are allowed, not "http://dl.example")"},
      {"login", AssetJSON("K.AppImage", "https://u:p@dl.example/a"),
       R"(update manifest asset "K.AppImage": the URL must not contain a login)"},
      {"missing kind",
       R"({"os":"linux","arch":"amd64","name":"K","url":"https://dl.example/a","sha256":")" +
           std::string(kDigest) + R"(","size":4})",
       R"(update manifest asset "K": os, arch, kind and name are required)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manifest m;
    // Goes around Verify, so nothing needs signing. Decoding must succeed for each row, which
    // shows that the refusals come from Validate and not from the JSON reader.
    ASSERT_TRUE(base::json::Unmarshal(ManifestJSON(c.asset), m).has_value());
    auto st = m.Validate();
    EXPECT_EQ(st ? std::string() : st.error().Message(), c.message);
  }
}

TEST(Find, ExactArchitectureBeatsUniversal) {
  Manifest m;
  // The universal asset comes first on purpose: a search that took the first acceptable entry
  // would return "u" for amd64. The empty addresses and digests do no harm, because Find does not
  // validate.
  m.Assets = {
      {"linux", "universal", "appimage", "u", "", "", 1},
      {"darwin", "amd64", "zip", "mac", "", "", 1},
      {"linux", "amd64", "appimage", "x64", "", "", 1},
      {"linux", "arm64", "appimage", "arm", "", "", 1},
  };
  EXPECT_EQ(m.Find("linux", "amd64", "appimage").first.Name, "x64");
  // No asset is built for riscv64, so the second pass finds the universal one.
  EXPECT_EQ(m.Find("linux", "riscv64", "appimage").first.Name, "u");
  // The darwin asset is for amd64 and there is no universal one beside it, so arm64 finds nothing;
  // the universal asset for linux does not count.
  EXPECT_EQ(m.Find("darwin", "arm64", "zip").second, false);
  EXPECT_EQ(m.Find("linux", "amd64", "AppImage").second, false);  // exact, case-sensitive
  auto none = m.Find("windows", "amd64", "nsis");
  EXPECT_FALSE(none.second);
  EXPECT_EQ(none.first.Name, "");
}

TEST(CheckHTTPS, Rules) {
  // The messages show only the scheme and host, never the path. With both empty, as for
  // "/latest.json", what remains is "://".
  struct Case {
    std::string url, message;
  } cases[] = {
      {"https://u.example/latest.json", ""},
      {"HTTPS://u.example/x", ""},
      {"http://u.example/x", R"(only https URLs are allowed, not "http://u.example")"},
      {"https:///x", R"(only https URLs are allowed, not "https://")"},
      {"/latest.json", R"(only https URLs are allowed, not "://")"},
      {"https://me@u.example/", "the URL must not contain a login"},
      {"https://u.example/%zz", R"(not a URL: parse "https://u.example/%zz": invalid URL escape "%zz")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto st = CheckHTTPS(c.url);
    EXPECT_EQ(st ? std::string() : st.error().Message(), c.message);
  }
}

TEST(ParsePublicKey, ThirtyTwoBytesOfStandardBase64) {
  KeyPair k = KeyPair::Make();
  auto ok = ParsePublicKey("  " + base::Base64Encode(k.public_key) + "\n");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, k.public_key);
  // The bad keys are an empty text, 31 bytes, the right 32 bytes in the unpadded URL alphabet, and
  // text that is not base64. The third shows that only the standard, padded form is accepted.
  for (std::string bad : {std::string(), base::Base64Encode(k.public_key.substr(0, 31)),
                          base::Base64Encode(k.public_key, base::Base64Encoding::kRawURL),
                          std::string("not base64 at all")}) {
    auto r = ParsePublicKey(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().Message(), "the update public key must be 32 bytes, base64");
  }
}

TEST(HTTPSRedirects, AtMostFourAndOnlyHTTPS) {
  // The number is the count of requests already made, so 4 is the last value that lets a redirect
  // through.
  EXPECT_TRUE(httpsRedirects("https://a.example/", 4).has_value());
  EXPECT_EQ(httpsRedirects("https://a.example/", 5).error().Message(), "too many redirects");
  // The message keeps the port but drops the path of the refused address.
  EXPECT_EQ(httpsRedirects("http://a.example:8080/x", 1).error().Message(),
            "refusing a redirect to http://a.example:8080: only https is allowed");
}

// GoogleTest builds a new fixture for each test, so the canned replies, the request log and the
// key do not carry over.
class FetchTest : public ::testing::Test {
 protected:
  HTTPS https;
  KeyPair key = KeyPair::Make();
};

TEST_F(FetchTest, FetchManifestVerifiesWhatItFetched) {
  const std::string body = ManifestJSON(AssetJSON("K.AppImage"));
  https.server->Reply("GET", "/downloads/latest.json", testserver::Reply::JSON(200, body));
  https.server->Reply("GET", "/downloads/latest.json.sig",
                      testserver::Reply::Text(200, key.Sign(body) + "\n"));
  auto m = FetchManifest(base::Background(), *https.client, https.URL("/downloads/latest.json"),
                         key.public_key);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  EXPECT_EQ(m->Version, "1.4.0");
  // Exactly two requests are expected, the manifest first and then its signature.
  auto log = https.server->Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].header.Get("Cache-Control"), "no-cache");
  EXPECT_EQ(log[1].path, "/downloads/latest.json.sig");

  // A signature made by another key: refused, however good the JSON.
  KeyPair other = KeyPair::Make();
  // Answers the signature's path anew while the manifest stays the same, so the second fetch
  // differs only in who signed.
  https.server->Reply("GET", "/downloads/latest.json.sig",
                      testserver::Reply::Text(200, other.Sign(body)));
  auto bad = FetchManifest(base::Background(), *https.client,
                           https.URL("/downloads/latest.json"), key.public_key);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "the update manifest's signature does not verify");
}

// The empty log proves that the missing key is noticed before any request goes out.
TEST_F(FetchTest, NoKeyMakesNoRequest) {
  auto m = FetchManifest(base::Background(), *https.client, https.URL("/latest.json"), "");
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().Message(), "this build has no update key");
  EXPECT_TRUE(https.server->Log().empty());
}

// No reply is set for this path, so the server answers 404. Both the typed error and its message
// must lack the query and the fragment.
TEST_F(FetchTest, StatusErrorsCarryTheCutAddress) {
  auto m = FetchManifest(base::Background(), *https.client,
                         https.URL("/latest.json?channel=beta#x"), key.public_key);
  ASSERT_FALSE(m.has_value());
  const auto* status = base::As<HTTPStatusError>(m.error());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->Code, 404);
  EXPECT_EQ(status->URL, https.URL("/latest.json"));
  EXPECT_EQ(m.error().Message(), "GET " + https.URL("/latest.json") + ": HTTP 404");
}

// The limit itself passes and one byte more fails. fetch is called directly, so the body need not
// be JSON; the "?t=1" must not appear in the message.
TEST_F(FetchTest, SizeLimitIsExact) {
  https.server->Reply("GET", "/full", testserver::Reply::Text(200, std::string(1048576, 'a')));
  https.server->Reply("GET", "/over", testserver::Reply::Text(200, std::string(1048577, 'a')));
  auto full = fetch(base::Background(), *https.client, https.URL("/full"), kMaxManifestSize);
  ASSERT_TRUE(full.has_value()) << full.error().Message();
  EXPECT_EQ(full->size(), 1048576u);
  auto over = fetch(base::Background(), *https.client, https.URL("/over?t=1"), kMaxManifestSize);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().Message(), https.URL("/over") + " is larger than 1048576 bytes");
}

TEST_F(FetchTest, RedirectsStayHTTPSAndAreCounted) {
  // Builds the chain /r0 to /r5, in which each step redirects to the next and /r5 answers.
  for (int i = 0; i < 5; ++i) {
    https.server->Reply("GET", base::Sprintf("/r%d", i),
                        testserver::Reply::Redirect(302, base::Sprintf("/r%d", i + 1)));
  }
  https.server->Reply("GET", "/r5", testserver::Reply::Text(200, "end"));
  // From /r1 there are four redirects and five requests, the longest chain allowed.
  auto four = fetch(base::Background(), *https.client, https.URL("/r1"), 100);
  ASSERT_TRUE(four.has_value()) << four.error().Message();
  EXPECT_EQ(*four, "end");

  // Starting one step earlier makes a fifth redirect: by then five requests have been made, and 5
  // > 4 refuses it.
  auto five = fetch(base::Background(), *https.client, https.URL("/r0"), 100);
  ASSERT_FALSE(five.has_value());
  // Searches within the message, because Get puts the redirecting address in front of it.
  EXPECT_NE(five.error().Message().find("too many redirects"), std::string::npos)
      << five.error().Message();

  // Nothing has to listen at the http address, since the redirect is refused before it is
  // followed.
  https.server->Reply("GET", "/down",
                      testserver::Reply::Redirect(302, "http://127.0.0.1:9/latest.json"));
  auto down = fetch(base::Background(), *https.client, https.URL("/down"), 100);
  ASSERT_FALSE(down.has_value());
  EXPECT_NE(down.error().Message().find(
                "refusing a redirect to http://127.0.0.1:9: only https is allowed"),
            std::string::npos)
      << down.error().Message();

  // An http address given at the start is refused by CheckHTTPS in fetch, with another message
  // than a redirect and no "GET" prefix.
  auto plain = fetch(base::Background(), *https.client, "http://127.0.0.1:9/x", 100);
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error().Message(), R"(only https URLs are allowed, not "http://127.0.0.1:9")");
}

}  // namespace
}  // namespace kestrova::update
