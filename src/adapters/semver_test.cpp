/*
 * Checks which version texts parse, how versions sort, and what ranges admit, comparing error
 * messages in full. The helper V turns text into a version and R builds a range from two texts, so
 * the cases can be written as plain strings. Rewording an error, or changing the order in which
 * checks run, can therefore fail these tests even when the same inputs are still refused.
 */
#include "adapters/semver.h"

#include <gtest/gtest.h>

namespace kestrova::adapters {
namespace {

// EXPECT_TRUE does not stop the test, so a text that fails to parse is reported and the zero
// version takes its place in the checks that follow.
Version V(std::string_view s) {
  auto v = ParseVersion(s);
  EXPECT_TRUE(v.has_value()) << s;
  return v ? *v : Version();
}

TEST(ParseVersion, Messages) {
  // The expected text also fixes which check answers first. For example, 251 letters after
  // "1.0.0+" make 257 bytes, so the total length is reported and not the 64-byte identifier limit.
  const std::pair<std::string, std::string> cases[] = {
      {"1.2", R"(adapters: invalid semantic version: "1.2" is not major.minor.patch)"},
      {"1.2.3.4", R"(adapters: invalid semantic version: "1.2.3.4" is not major.minor.patch)"},
      {"v1.2.3", R"(adapters: invalid semantic version: "v1" is not a numeric identifier)"},
      {"1..3", R"(adapters: invalid semantic version: "" is not a numeric identifier)"},
      {"01.2.3", R"(adapters: invalid semantic version: "01" has a leading zero)"},
      {"1.2.3-01", R"(adapters: invalid semantic version: prerelease: "01" has a leading zero)"},
      {"18446744073709551616.0.0",
       R"(adapters: invalid semantic version: "18446744073709551616" does not fit in 64 bits)"},
      {"1.2.3-", "adapters: invalid semantic version: prerelease: an identifier is required"},
      {"1.2.3+", "adapters: invalid semantic version: build metadata: an identifier is required"},
      {"1.2.3-a..b", "adapters: invalid semantic version: prerelease: identifier length must be 1 to 64 bytes"},
      {"1.2.3-a_b", R"(adapters: invalid semantic version: prerelease: "a_b" is not alphanumeric or a hyphen)"},
      {"1.2.3-" + std::string(65, 'a'),
       "adapters: invalid semantic version: prerelease: identifier length must be 1 to 64 bytes"},
      {"1.2.3-a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a",
       "adapters: invalid semantic version: prerelease: at most 32 identifiers are allowed"},
      {"1.2.3 ", R"(adapters: invalid semantic version: "1.2.3 " is not printable ASCII)"},
      {"", "adapters: invalid semantic version: length must be 1 to 256 bytes"},
      {"1.0.0+" + std::string(251, 'a'), "adapters: invalid semantic version: length must be 1 to 256 bytes"},
  };
  for (const auto& [text, want] : cases) {
    auto v = ParseVersion(text);
    ASSERT_FALSE(v.has_value()) << text;
    EXPECT_EQ(v.error().Message(), want);
    // Shows that the %w wrapping lets callers recognise the error without reading its text.
    EXPECT_TRUE(base::Is(v.error(), ErrInvalidVersion));
  }
}

TEST(ParseVersion, Accepts) {
  // Combines several edges: the largest 64-bit major, a hyphen inside a prerelease identifier, and
  // a build identifier "01", whose leading zero would be refused in the prerelease.
  Version v = V("18446744073709551615.0.1-alpha-1.2+01.sha-9");
  EXPECT_EQ(v.Major(), UINT64_MAX);
  EXPECT_EQ(v.Patch(), 1u);
  EXPECT_EQ(v.Prerelease(), (std::vector<std::string>{"alpha-1", "2"}));
  EXPECT_EQ(v.Build(), (std::vector<std::string>{"01", "sha-9"}));
  EXPECT_EQ(v.String(), "18446744073709551615.0.1-alpha-1.2+01.sha-9");
  // A hyphen in the build part starts no prerelease.
  Version b = V("1.0.0+build-7");
  EXPECT_FALSE(b.IsPrerelease());
  EXPECT_TRUE(b.HasBuild());
  // 6 + 50 bytes, then four times 1 + 49, make exactly 256. The build text is cut by dots because
  // one identifier may hold at most 64 bytes.
  std::string longest = "1.0.0+" + std::string(50, 'a');
  for (int i = 0; i < 4; ++i) longest += "." + std::string(49, 'b');
  ASSERT_EQ(longest.size(), 256u);
  V(longest);
}

// The array must stay in ascending order, since the expected result is derived from the indexes
// alone.
TEST(Version, PrecedenceChain) {
  const char* chain[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                         "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0",            "1.0.1",      "1.1.0",
                         "2.0.0",        "10.0.0",       "18446744073709551615.0.0"};
  for (size_t i = 0; i < std::size(chain); ++i) {
    // Starting j at 0 covers both directions of a pair and each version against itself.
    for (size_t j = 0; j < std::size(chain); ++j) {
      int want = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(V(chain[i]).Compare(V(chain[j])), want) << chain[i] << " vs " << chain[j];
    }
  }
  // Numeric identifiers of any length compare as numbers, without conversion.
  EXPECT_LT(V("1.0.0-99999999999999999999").Compare(V("1.0.0-100000000000000000000")), 0);
  // Uppercase letters come before lowercase ones in ASCII, and case is not folded.
  EXPECT_LT(V("1.0.0-RC").Compare(V("1.0.0-alpha")), 0);
}

TEST(Version, EqualIgnoresBuildExactEqualDoesNot) {
  EXPECT_TRUE(V("1.0.0+a").Equal(V("1.0.0+b")));
  EXPECT_FALSE(V("1.0.0+a").ExactEqual(V("1.0.0+b")));
  EXPECT_TRUE(V("1.0.0+a").ExactEqual(V("1.0.0+a")));
  EXPECT_TRUE(Version().Equal(Version()));
  // A parsed 0.0.0 has the same numbers and empty lists as the zero version, so the valid flag
  // alone must separate them.
  EXPECT_EQ(Version().Compare(V("0.0.0")), -1);
  EXPECT_EQ(V("0.0.0").Compare(Version()), 1);
}

TEST(Version, TextForms) {
  auto bad = Version().MarshalText();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "adapters: invalid semantic version: cannot marshal an invalid version");
  Version v = V("1.2.3");
  ASSERT_FALSE(v.UnmarshalText("nope"));
  EXPECT_EQ(v.String(), "1.2.3");  // kept on failure
  ASSERT_TRUE(v.UnmarshalText("2.0.0-rc.1"));
  EXPECT_EQ(*v.MarshalText(), "2.0.0-rc.1");
  // The copies handed out do not reach the version.
  auto pre = v.Prerelease();
  pre.clear();
  EXPECT_TRUE(v.IsPrerelease());
}

// An empty argument leaves that bound absent. The range itself is not validated, which lets the
// tests build reversed and empty ones.
VersionRange R(std::string_view lo, std::string_view hi) {
  VersionRange r;
  if (!lo.empty()) r.MinInclusive = V(lo);
  if (!hi.empty()) r.MaxExclusive = V(hi);
  return r;
}

TEST(VersionRange, Rules) {
  EXPECT_EQ(R("1.0.0", "2.0.0").String(), "[1.0.0,2.0.0)");
  EXPECT_EQ(R("", "2.0.0").String(), "[,2.0.0)");
  // A prerelease of the upper bound sorts below it and so falls inside. By the same rule
  // 1.0.0-rc.1 sorts below the lower bound and falls outside.
  EXPECT_TRUE(R("1.0.0", "2.0.0").Contains(V("2.0.0-rc.1")));
  EXPECT_TRUE(R("1.0.0", "2.0.0").Contains(V("1.0.0+b")));
  EXPECT_FALSE(R("1.0.0", "2.0.0").Contains(V("2.0.0")));
  EXPECT_FALSE(R("1.0.0", "2.0.0").Contains(V("1.0.0-rc.1")));
  // Without bounds a valid version is contained, but the zero version still is not.
  EXPECT_TRUE(R("", "").Contains(V("0.0.0")));
  EXPECT_FALSE(R("", "").Contains(Version()));

  // The fields are the range, the both-required flag, the label and the message. An empty label
  // selects Validate, which takes no flag and reports the label "range".
  const std::tuple<VersionRange, bool, std::string, std::string> cases[] = {
      {R("", ""), false, "", "adapters: invalid version range: at least one bound is required"},
      {R("2.0.0", "2.0.0"), true, "desktop", "adapters: invalid version range: desktop.minInclusive must be lower than maxExclusive"},
      {R("3.0.0", "2.0.0"), false, "", "adapters: invalid version range: range.minInclusive must be lower than maxExclusive"},
      {R("1.0.0", ""), true, "runtimeApi", "adapters: invalid version range: runtimeApi requires minInclusive and maxExclusive"},
      {R("1.0.0+b", ""), false, "", "adapters: invalid version range: range.minInclusive must not carry build metadata"},
      {VersionRange{std::nullopt, Version()}, false, "", "adapters: invalid version range: range.maxExclusive is not a parsed version"},
  };
  for (const auto& [r, both, label, want] : cases) {
    auto s = label.empty() ? r.Validate() : r.validateBounds(both, label);
    ASSERT_FALSE(s) << want;
    EXPECT_EQ(s.error().Message(), want);
    EXPECT_TRUE(base::Is(s.error(), ErrInvalidRange));
  }
  EXPECT_TRUE(R("1.0.0", "2.0.0").validateBounds(true, "desktop"));
  // Passes because the flag is false; Validate refuses the same range.
  EXPECT_TRUE(R("", "").validateBounds(false, "range"));
}

TEST(VersionRange, EqualIsExact) {
  EXPECT_TRUE(R("1.0.0", "").Equal(R("1.0.0", "")));
  EXPECT_FALSE(R("1.0.0", "").Equal(R("", "1.0.0")));
  VersionRange a = R("", "");
  // The two lower bounds have equal precedence, so only an exact comparison tells the ranges
  // apart.
  a.MinInclusive = V("1.0.0+a");
  VersionRange b = R("", "");
  b.MinInclusive = V("1.0.0+b");
  EXPECT_FALSE(a.Equal(b));
}

TEST(VersionRange, JSON) {
  VersionRange r;
  // A null upper bound reads as absent, and OmitEmpty then leaves its key out when the range is
  // written.
  ASSERT_TRUE(base::json::Unmarshal(R"({"minInclusive":"1.0.0","maxExclusive":null})", r));
  EXPECT_EQ(r.String(), "[1.0.0,)");
  EXPECT_EQ(*base::json::Marshal(r), R"({"minInclusive":"1.0.0"})");
  EXPECT_FALSE(base::json::Unmarshal(R"({"minInclusive":"1.0"})", r));
}

}  // namespace
}  // namespace kestrova::adapters
