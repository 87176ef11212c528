/*
 * Table-driven tests that pin both the verdict and the exact error text of the field checks. Most
 * cases go through Expect, which runs one check over a list of inputs; the list check takes more
 * arguments and is called directly. Because whole messages are compared, the tables also fix the
 * order of rules inside a check: an input that breaks two rules must report the earlier one.
 * Rewording a message or moving a rule therefore means updating the cases here.
 */
#include "adapters/fields.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace kestrova::adapters {
namespace {

struct Case {
  std::string value;
  std::string want;  // "" for success
};

// Takes a std::function so that plain functions and lambdas with bound arguments, such as the
// notes check below, fit the same tables. The label and the quoted value identify the failing row,
// since one call covers many.
void Expect(const char* what, const std::function<base::Status(std::string_view)>& check,
            std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    auto s = check(c.value);
    if (c.want.empty()) {
      // The streamed text is evaluated only when the assertion fails, so error() is not read from
      // a successful status.
      EXPECT_TRUE(s.has_value()) << what << " " << base::Quote(c.value) << ": " << s.error().Message();
    } else {
      // An unexpected success must stop here, as the next line reads error(). ASSERT_FALSE returns
      // from Expect alone: the remaining rows of this table are skipped, but the calling test goes
      // on to its next table.
      ASSERT_FALSE(s.has_value()) << what << " " << base::Quote(c.value);
      EXPECT_EQ(s.error().Message(), c.want) << what;
    }
  }
}

// The long adapter ids probe the label limit rather than the total one. A 63-character label
// passes and a 64-character one fails; the last case is 64 + 1 + 63 = 128 characters, just within
// the length bound, so it is the pattern that refuses it.
TEST(FieldChecks, IdentifiersLengthThenPattern) {
  const std::string id_msg = "must be a lower-case namespaced identity such as firstparty.greenhouse";
  Expect("adapter id", CheckAdapterID,
         {{"firstparty.greenhouse", ""},
          {"a.b-c.d9", ""},
          {"greenhouse", "adapter id \"greenhouse\" " + id_msg},
          {"First.party", "adapter id \"First.party\" " + id_msg},
          {"a.-b", "adapter id \"a.-b\" " + id_msg},
          {"a." + std::string(63, 'b'), ""},
          {"a." + std::string(64, 'b'), "adapter id \"a." + std::string(64, 'b') + "\" " + id_msg},
          {std::string(64, 'a') + "." + std::string(63, 'b'),
           "adapter id \"" + std::string(64, 'a') + "." + std::string(63, 'b') + "\" " + id_msg}});
  // The empty string succeeds here but fails for variant ids below, because a source is optional.
  // The 65-character case is over the length bound of 64.
  Expect("source", checkSource,
         {{"", ""},
          {"greenhouse", ""},
          {"smart-recruiters", ""},
          {"9lives", R"(source "9lives" must be a lower-case source key such as greenhouse)"},
          {std::string(65, 'a'), "source \"" + std::string(65, 'a') + "\" must be a lower-case source key such as greenhouse"}});
  Expect("variant", checkVariantID,
         {{"default_form", ""},
          {"", R"(variant id "" must be a lower-case identifier)"},
          {"a.b", R"(variant id "a.b" must be a lower-case identifier)"}});
  Expect("capability", checkCapabilityName,
         {{"browser.recipe.workday", ""}, {"browser", R"(capability "browser" must be a lower-case namespaced name)"}});
  // Key ids are the one identifier kind here that accepts upper case, and dots may appear anywhere
  // but first.
  Expect("key id", checkKeyID,
         {{"Maker-2026.a_b", ""}, {".x", R"(signing key id ".x" is invalid)"}, {std::string(65, 'k'), "signing key id \"" + std::string(65, 'k') + "\" is invalid"}});
}

// The variants separate the two messages. The upper-case and 63-character digests stop at the
// first test, while the one with 'g' has the right length and case and so reaches the decoder,
// whose own text is then part of the expected message.
TEST(FieldChecks, SHA256) {
  const std::string good(64, 'a');
  std::string g = good;
  g[10] = 'g';
  std::string upper = good;
  upper[0] = 'A';
  Expect("sha256", checkSHA256,
         {{good, ""},
          {upper, "sha256 must be 64 lower-case hex characters"},
          {good.substr(1), "sha256 must be 64 lower-case hex characters"},
          {g, "sha256 must be lower-case hex: encoding/hex: invalid byte: U+0067 'g'"}});
}

// The limit of 16 keeps the overlong case short, and line breaks are on so that tab, CR and LF
// pass in the first row. The byte escapes spell a cut-off UTF-8 sequence (c3), U+0085 (c2 85),
// U+202E (e2 80 ae) and U+2066 (e2 81 a6), the last two coming from the two separate bidirectional
// ranges.
TEST(FieldChecks, BoundedTextAndDisplayName) {
  auto notes = [](std::string_view v) { return checkBoundedText("notes", v, 16, true); };
  Expect("notes", notes,
         {{"a\tb\r\nc", ""},
          {std::string(17, 'a'), "notes is 17 bytes; the maximum is 16"},
          {"\xc3", "notes is not valid UTF-8"},
          {"a\x01", "notes contains a control character"},
          {"a\x7f", "notes contains a control character"},
          {"a\xc2\x85", "notes contains a control character"},
          {"a\xe2\x80\xae", "notes contains a bidirectional override character"},
          {"a\xe2\x81\xa6", "notes contains a bidirectional override character"}});
  // The no-break space literal is split before "Acme" because a hex escape takes every hex digit
  // that follows, and 'A' and 'c' are both hex digits. That row also shows that trimming covers
  // Unicode space, not just ASCII.
  Expect("name", checkDisplayName,
         {{"", ""},
          {"Acme Jobs", ""},
          {"a\tb", "name contains a line break"},
          {"\xc2\xa0" "Acme", "name must not start or end with space"},
          {"Acme ", "name must not start or end with space"},
          {std::string(129, 'n'), "name is 129 bytes; the maximum is 128"}});
}

TEST(FieldChecks, UniqueStrings) {
  auto check = [](std::string_view v) -> base::Status {
    if (v == "bad") return base::Fail(base::Error::New("entry bad"));
    return base::Ok();
  };
  // The third entry equals the first, not its neighbour, so comparing adjacent entries alone would
  // miss it.
  auto s = checkUniqueStrings("hosts", {"a", "b", "a"}, 4, check);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), R"(hosts repeats "a")");
  // Three distinct valid entries against a maximum of 2, so only the count can fail.
  s = checkUniqueStrings("hosts", {"a", "b", "c"}, 2, check);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "hosts has 3 entries; the maximum is 2");
  s = checkUniqueStrings("keys", {"ok", "key"}, 4, checkKeyID);
  EXPECT_TRUE(s);
  // The entry's message arrives whole behind the list label, which is how a reader learns which
  // list held the bad key.
  s = checkUniqueStrings("keys", {"ok", ".x"}, 4, [](std::string_view v) { return checkKeyID(v); });
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), R"(keys: signing key id ".x" is invalid)");
  // The entry check's own error stays testable through the label.
  const base::Error sentinel = base::Error::New("sentinel");
  // Matches by identity instead of text, so it depends on the list check wrapping the error with
  // %w.
  s = checkUniqueStrings("x", {"a"}, 4, [&](std::string_view) { return base::Status(base::Fail(sentinel)); });
  ASSERT_FALSE(s);
  EXPECT_TRUE(base::Is(s.error(), sentinel));
}

TEST(FieldChecks, HTTPSURL) {
  Expect("url", CheckHTTPSURL,
         {{"https://cdn.maker.com/a/b.json?x=1", ""},
          {"https://cdn.maker.com:443/a", ""},
          {"https://cdn.maker.com/", ""},
          {"https://a.example.com.br/x", ""},
          {"", "URL length must be 1 to 2048 bytes"},
          {"https://a.com/" + std::string(2040, 'a'), "URL length must be 1 to 2048 bytes"},
          {"https://a.com/a b", "URL contains whitespace or non-ASCII bytes"},
          {"https://a.com/\xc3\xa9", "URL contains whitespace or non-ASCII bytes"},
          {"https://a.com/%zz", R"(not a URL: parse "https://a.com/%zz": invalid URL escape "%zz")"},
          {"http://a.com/x", R"(only https URLs are allowed, not "http")"},
          {"HTTPS://a.com/x", ""},
          {"https:a.com/x", "URL must have a host"},
          {"https:///x", "URL must have a host"},
          {"https://@a.com/x", "URL must not contain a login"},
          {"https://u:p@a.com/x", "URL must not contain a login"},
          {"https://a.com/x#top", "URL must not contain a fragment"},
          {"https://a.com:/x", "URL must not have an empty port"},
          {"https://a.com:8443/x", "only the default HTTPS port is allowed, not 8443"},
          {"https://A.com/x", R"(host "A.com" must be lower case)"},
          {"https://a.com", "URL path must be absolute"},
          {"https://a.com?x=1", "URL path must be absolute"},
          {"https://a.com/a/", "URL path must not contain empty segments"},
          {"https://a.com/a//b", "URL path must not contain empty segments"},
          {"https://a.com/a/./b", "URL path must not contain dot segments"},
          {"https://a.com/a/..", "URL path must not contain dot segments"},
          {"https://a.com/a%2Fb", "URL path must not percent-encode '.', '/', '\\' or NUL"},
          {"https://a.com/a%2fb", "URL path must not percent-encode '.', '/', '\\' or NUL"},
          {"https://a.com/a%5cb", "URL path must not percent-encode '.', '/', '\\' or NUL"},
          {"https://a.com/a%2e%2e/b", "URL path must not percent-encode '.', '/', '\\' or NUL"},
          // A raw backslash is escaped as %5C in the escaped path, so the
          // encoding rule meets it first.
          {"https://a.com/a\\b", "URL path must not percent-encode '.', '/', '\\' or NUL"}});
  // A query does not make a path, so "/?x=1" is still the root. The http row shows that a
  // CheckHTTPSURL failure comes through unchanged.
  Expect("artifact", CheckArtifactURL,
         {{"https://cdn.maker.com/r/1.json", ""},
          {"https://cdn.maker.com/", "artifact URL must have a non-root path"},
          {"https://cdn.maker.com/?x=1", "artifact URL must have a non-root path"},
          {"http://cdn.maker.com/a", R"(only https URLs are allowed, not "http")"}});
}

// Several rows break more than one rule and so pin the order. The first overlong host is 254 bytes
// and also has a 250-character label, but the total length is reported. "::1" has no dot, yet must
// be named an IP literal. The 64-character label makes a host of only 68 bytes, so it gets past
// the total and fails on the label.
TEST(FieldChecks, Host) {
  Expect("host", CheckHost,
         {{"jobs.maker.com", ""},
          {"a.example.com", ""},  // the suffix rule looks at the end only
          {"x-1.b2.io", ""},
          {"", "host length must be 1 to 253 bytes"},
          {std::string(250, 'a') + ".com", "host length must be 1 to 253 bytes"},
          {"Jobs.com", R"(host "Jobs.com" must be lower case)"},
          {"jobs.com.", R"(host "jobs.com." must not have a trailing dot)"},
          {"192.168.1.1", R"(host "192.168.1.1" must be a DNS name, not an IP literal)"},
          {"::1", R"(host "::1" must be a DNS name, not an IP literal)"},
          {"fe80::1%eth0", R"(host "fe80::1%eth0" must be a DNS name, not an IP literal)"},
          {"localhost", R"(host "localhost" must be a public DNS name)"},
          {"printer.local", R"(host "printer.local" is not a public DNS name)"},
          {"a.b.example", R"(host "a.b.example" is not a public DNS name)"},
          {"x.onion", R"(host "x.onion" is not a public DNS name)"},
          {"1.2.3.4.5", R"(host "1.2.3.4.5" ends in a number and would be parsed as an IP address)"},
          {"a.0xff", R"(host "a.0xff" ends in a number and would be parsed as an IP address)"},
          {"a..com", R"(host "a..com" has an empty or overlong label)"},
          {std::string(64, 'a') + ".com", "host \"" + std::string(64, 'a') + ".com\" has an empty or overlong label"},
          {"a_b.com", R"(host "a_b.com" contains an invalid character)"},
          {"-a.com", R"(host "-a.com" has a label starting or ending with a hyphen)"},
          {"a-.com", R"(host "a-.com" has a label starting or ending with a hyphen)"}});
}

}  // namespace
}  // namespace kestrova::adapters
