/*
 * Pins down the accepted grammar, the exact error texts and the ordering through the public
 * functions alone. Tables of cases drive the first three tests, with a trace naming the case that
 * failed. The last test covers ties and which of two arguments supplies the error.
 */
#include "update/version.h"

#include <gtest/gtest.h>

namespace kestrova::update {
namespace {

// Covers the optional "v", outer whitespace, a dropped build part, a dash inside an identifier and
// the largest 64-bit number. The identifier "01" must come back as written, since leading zeros
// are refused in the core only.
TEST(ParseVersion, AcceptsReleasesAndPreReleases) {
  struct Case {
    std::string text;
    uint64_t major, minor, patch;
    std::vector<std::string> pre;
  } cases[] = {
      {"v1.2.3", 1, 2, 3, {}},
      {"  1.2.3 \n", 1, 2, 3, {}},
      {"1.2.3+build.7", 1, 2, 3, {}},
      {"0.0.0", 0, 0, 0, {}},
      {"1.3.4-rc.01", 1, 3, 4, {"rc", "01"}},
      {"1.3.4-alpha-2.x+meta", 1, 3, 4, {"alpha-2", "x"}},
      {"18446744073709551615.0.0", 18446744073709551615ULL, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = ParseVersion(c.text);
    // Must be an ASSERT: it leaves the test before the lines below read a value that is not there.
    ASSERT_TRUE(v.has_value()) << v.error().Message();
    EXPECT_EQ(v->Major, c.major);
    EXPECT_EQ(v->Minor, c.minor);
    EXPECT_EQ(v->Patch, c.patch);
    EXPECT_EQ(v->Pre, c.pre);
  }
}

// The messages are compared whole, so a change of wording or quoting fails here. The " dev " case
// shows that the untrimmed text is quoted.
TEST(ParseVersion, RefusesWithTheTextAsGiven) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"V1.2.3", R"(version "V1.2.3" is not x.y.z)"},
      {"1.2", R"(version "1.2" is not x.y.z)"},
      {"1.2.3.4", R"(version "1.2.3.4" is not x.y.z)"},
      {"1..3", R"(version "1..3" is not x.y.z)"},
      {"01.2.3", R"(version "01.2.3" is not x.y.z)"},
      {"1.2.x", R"(version "1.2.x" is not x.y.z)"},
      {"1.2.-3", R"(version "1.2.-3" is not x.y.z)"},
      {"18446744073709551616.0.0", R"(version "18446744073709551616.0.0" is not x.y.z)"},
      {" dev ", R"(version " dev " is not x.y.z)"},
      {"1.2.3-", R"(version "1.2.3-" has an empty pre-release)"},
      {"1.2-", R"(version "1.2-" is not x.y.z)"},  // the core is checked first
      {"1.2.3-rc..1", R"(version "1.2.3-rc..1" has an invalid pre-release)"},
      {"1.2.3-rc_1", R"(version "1.2.3-rc_1" has an invalid pre-release)"},
      {"1.2.3-rc.", R"(version "1.2.3-rc." has an invalid pre-release)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = ParseVersion(c.text);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().Message(), c.message);
  }
}

TEST(IsNewer, OrdersNumbersAndPreReleases) {
  struct Case {
    std::string newer, older;
  } cases[] = {
      {"1.3.4", "1.3.4-rc.2"},
      {"1.3.4-rc.10", "1.3.4-rc.2"},
      {"1.3.4-rc.1", "1.3.4-1"},
      {"1.3.4-beta", "1.3.4-alpha.9"},
      {"1.3.4-alpha.1", "1.3.4-alpha"},
      {"1.10.0", "1.9.9"},
      {"2.0.0", "1.99.99"},
      {"1.3.5-rc.1", "1.3.4"},
      {"1.3.4-rc.2", "1.3.4-rc.-3"},  // signed numbers compare by value
  };
  // Each pair is asked both ways round, so an answer that ignored the order of its arguments would
  // fail one of the two checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newer + " > " + c.older);
    auto a = IsNewer(c.newer, c.older);
    ASSERT_TRUE(a.has_value());
    EXPECT_TRUE(*a);
    auto b = IsNewer(c.older, c.newer);
    ASSERT_TRUE(b.has_value());
    EXPECT_FALSE(*b);
  }
}

TEST(IsNewer, EqualVersionsAndParseFailures) {
  EXPECT_FALSE(*IsNewer("1.3.4", "v1.3.4+other"));
  EXPECT_FALSE(*IsNewer("1.3.4-rc.01", "1.3.4-rc.1"));  // numerically equal identifiers
  // IsNewer is also false for an older version, so only Compare giving 0 proves that the two are
  // equal.
  EXPECT_EQ(ParseVersion("1.3.4-rc.01")->Compare(*ParseVersion("1.3.4-rc.1")), 0);

  // Both texts are bad here, and the message must name the first.
  auto first = IsNewer("dev", "x");
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().Message(), R"(version "dev" is not x.y.z)");
  auto second = IsNewer("1.0.0", "1.0");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().Message(), R"(version "1.0" is not x.y.z)");
}

}  // namespace
}  // namespace kestrova::update
