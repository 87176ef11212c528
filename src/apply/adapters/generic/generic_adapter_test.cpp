// The generic adapter: the addresses it takes and the uploads it lets
// through.
#include "apply/adapters/generic/generic_adapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/regex.h"
#include "base/url.h"

namespace kestrova::apply {
namespace {

// Match compares the scheme exactly and looks at nothing else, so the loopback address with a port
// passes like any other. The HTTPS row holds only if Parse hands back the scheme in lower case.
TEST(GenericAdapter, MatchTakesOnlyWebAddresses) {
  struct Case {
    const char* address;
    bool want;
  } cases[] = {
      {"https://careers.acme.example/jobs/1", true},
      {"http://127.0.0.1:8080/apply", true},
      {"HTTPS://acme.example/", true},
      {"mailto:jobs@acme.example", false},
      {"file:///home/me/job.html", false},
      {"ftp://acme.example/job", false},
      {"javascript:apply()", false},
  };
  Generic g;
  for (const Case& c : cases) {
    base::Result<base::url::URL> u = base::url::Parse(c.address);
    // Every row has to parse, mailto and javascript included, so that a false comes from Match and
    // not from a failed parse.
    ASSERT_TRUE(u) << c.address;
    EXPECT_EQ(g.Match(*u), c.want) << c.address;
  }
  EXPECT_EQ(g.Source(), "");
  EXPECT_TRUE(isGeneric(g));
}

TEST(GenericAdapter, FillEndpointsLetThroughOnlyTheTwoUploads) {
  Generic g;
  std::vector<std::string> patterns = g.FillEndpoints();
  // Pinning the count makes a newly added endpoint fail here until it gets rows of its own below.
  ASSERT_EQ(patterns.size(), 2u);
  std::vector<base::Regex> res;
  for (const std::string& p : patterns) {
    base::Result<base::Regex> re = base::Regex::Compile(p);
    ASSERT_TRUE(re) << p;
    res.push_back(*re);
  }
  auto any = [&](const std::string& u) {
    for (const base::Regex& re : res) {
      if (re.Match(u)) return true;
    }
    return false;
  };
  // A Quickin id is digits of any length or exactly 24 lower-case hex digits:
  // 0123456789abcdef01234567 has 16 + 8 = 24 and passes, one digit less or capital letters fail.
  // The quickinXio row checks that the dots are escaped, and the evil.example row that an allowed
  // address inside a query is not enough.
  struct Case {
    const char* address;
    bool want;
  } cases[] = {
      {"https://api.quickin.io/public/12345/media/multipart", true},
      {"https://api.quickin.io/public/0123456789abcdef01234567/media/multipart", true},
      {"https://api.quickin.io/public/0123456789ABCDEF01234567/media/multipart", false},
      {"https://api.quickin.io/public/0123456789abcdef0123456/media/multipart", false},
      {"https://api.quickin.io/public/12345/media/multipart/x", false},
      {"http://api.quickin.io/public/12345/media/multipart", false},
      {"https://api.quickinXio/public/12345/media/multipart", false},
      {"https://evil.example/?https://api.quickin.io/public/1/media/multipart", false},
      {"https://api.inhire.app/files/public/signature/", true},
      {"https://api.inhire.app/files/public/signature/more", false},
      {"https://api.inhire.app/files/private/signature/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(any(c.address), c.want) << c.address;
}

}  // namespace
}  // namespace kestrova::apply
