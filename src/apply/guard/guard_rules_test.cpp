// The guard's pure rules: site tests over the public-suffix list, identity
// providers, bot-check hosts, the blocked-record form of a URL, the banner
// language.
#include <gtest/gtest.h>

#include "apply/guard/guard.h"
#include "apply/guard/guard_script.h"
#include "base/format.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

TEST(GuardRules, SameSite) {
  struct Case {
    const char* a;
    const char* b;
    bool want;
  } cases[] = {
      {"jobs.acme.com", "apply.acme.com", true},
      {"ACME.com", "acme.com", true},
      {"acme.com", "evil.com", false},
      // Two registrable domains under one public suffix.
      {"a.github.io", "b.github.io", false},
      {"shop.acme.co.uk", "acme.co.uk", true},
      {"acme.co.uk", "other.co.uk", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"::1", "::1", true},
      {"10.0.0.1", "acme.com", false},
      {"com", "acme.com", false},
      {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sameSite(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(GuardRules, HostUnderAndBotChecks) {
  EXPECT_TRUE(hostUnder("WWW.hcaptcha.com", "hcaptcha.com"));
  EXPECT_TRUE(hostUnder("hcaptcha.com", "hcaptcha.com"));
  EXPECT_FALSE(hostUnder("nothcaptcha.com", "hcaptcha.com"));
  EXPECT_TRUE(botCheckHost("api.hcaptcha.com"));
  EXPECT_TRUE(botCheckHost("challenges.cloudflare.com"));
  EXPECT_FALSE(botCheckHost("cloudflare.com"));
  EXPECT_TRUE(botCheckHost("geo.captcha-delivery.com"));
  EXPECT_FALSE(botCheckHost("acme.com"));
}

TEST(GuardRules, IdentityRequests) {
  struct Case {
    const char* url;
    bool want;
  } cases[] = {
      {"https://accounts.google.com/o/oauth2/auth?x=1", true},
      {"http://accounts.google.com/", false},
      {"https://mail.accounts.google.com/", false},
      {"https://www.linkedin.com/oauth/v2/authorization", true},
      {"https://linkedin.com/login", true},
      {"https://www.linkedin.com/jobs/view/1", false},
      {"https://login.microsoftonline.com:443/common", true},
      {"https://appleid.apple.com/auth", true},
      {"not a url", false},
  };
  for (const Case& c : cases) EXPECT_EQ(identityRequest(c.url), c.want) << c.url;
}

TEST(GuardRules, ShortURLKeepsSchemeHostAndPath) {
  EXPECT_EQ(shortURL("https://a.com/p/q?x=1#f"), "https://a.com/p/q");
  EXPECT_EQ(shortURL("https://a.com/p#f?x"), "https://a.com/p");
  EXPECT_EQ(shortURL("https://user:secret@a.com:8443/p?token=1"), "https://a.com:8443/p");
  EXPECT_EQ(shortURL("https://a.com/@me"), "https://a.com/@me");
}

TEST(GuardRules, CompileDropsBadPatterns) {
  auto ps = compileEndpointPatterns({"^POST https://a\\.com/upload", "([", "files"});
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[1]->String(), "files");
}

TEST(GuardRules, SubmitOutcome) {
  std::vector<sentRequest> sent = {
      {"POST", "https://a.com/upload", 200, false},
      {"POST", "https://a.com/apply", 302, true},
      {"POST", "https://a.com/answers", 500, true},
      {"POST", "https://a.com/late", 0, true},
      {"POST", "https://a.com/cut", -1, true},
  };
  submitResult r = outcomeOf(sent, nullptr);
  EXPECT_TRUE(r.sent);
  EXPECT_TRUE(r.succeeded);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->URL, "https://a.com/answers");

  base::Regex only = base::Regex::MustCompile("^POST https://a\\.com/(late|cut)$");
  r = outcomeOf(sent, &only);
  EXPECT_TRUE(r.sent);
  EXPECT_FALSE(r.succeeded);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->Status, -1);

  r = outcomeOf({{"POST", "https://a.com/upload", 200, false}}, nullptr);
  EXPECT_FALSE(r.sent);
  EXPECT_FALSE(r.failure);
}

TEST(GuardScript, BannerLanguage) {
  EXPECT_EQ(bannerLang("PT-BR"), "pt");
  EXPECT_EQ(bannerLang("es-MX"), "es");
  EXPECT_EQ(bannerLang("fr"), "en");
  i18n::Set("en_US.UTF-8");
  EXPECT_EQ(bannerLang(""), "en");
  i18n::Set("pt_BR.UTF-8");
  EXPECT_EQ(bannerLang(""), "pt");
  i18n::Set("en_US.UTF-8");
}

TEST(GuardScript, TokensAreFreshHex) {
  std::string a = newToken(), b = newToken();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

// A page that retries a refused send without end stops adding lines at the
// cap, while a frame left paused after that is still reported.
TEST(GuardRules, BlockedRequestsAreCappedAndPausedTargetsAreNot) {
  blockedLines b;
  b.target("TARGET iframe https://a.test/ (left paused: x)");
  for (size_t i = 0; i < blockedLines::kRequestCap + 5; ++i) b.request("POST https://a.test/retry");
  b.target("TARGET page https://b.test/ (left paused: y)");
  ASSERT_EQ(b.lines.size(), blockedLines::kRequestCap + 2);
  EXPECT_EQ(b.lines.front(), "TARGET iframe https://a.test/ (left paused: x)");
  EXPECT_EQ(b.lines.back(), "TARGET page https://b.test/ (left paused: y)");
  EXPECT_EQ(b.requests, blockedLines::kRequestCap);
}

}  // namespace
}  // namespace kestrova::apply

namespace kestrova::apply {
namespace {

// What stopped guards leave in the registry, over a thousand of them as
// auto mode's pages come and go: each its tab, a window and frames (one
// shared by all, as an ad host's frame id is not, but a retired id can be
// held by several guards), let go once its pages are gone. A thousand leave
// what one leaves; a page still there keeps its guard's ids.
TEST(GuardRules, StoppedGuardsLeaveTheRegistryAsSmallAsOne) {
  retiredLingerForTesting(base::Duration());
  struct restore {
    ~restore() { retiredLingerForTesting(kRetiredLinger); }
  } restored;
  guardRegistry r;
  auto stop = [&](int n, bool closeAll) {
    const std::string tab = base::Sprintf("tab-%d", static_cast<int64_t>(n));
    const std::string window = base::Sprintf("win-%d", static_cast<int64_t>(n));
    std::vector<std::string> ids = {tab, window, base::Sprintf("frame-%d", static_cast<int64_t>(n)), "shared-frame"};
    std::lock_guard lock(r.mu);
    r.retireLocked(ids, {tab, window}, nullptr);
    r.pageGoneLocked(tab);
    if (closeAll) r.pageGoneLocked(window);
    r.pruneLocked();
  };
  stop(0, true);
  const size_t retired_one = r.retired.size(), guards_one = r.retiredGuards.size();
  EXPECT_EQ(retired_one, 0u);
  EXPECT_EQ(guards_one, 0u);
  for (int n = 1; n <= 1000; ++n) stop(n, true);
  {
    std::lock_guard lock(r.mu);
    EXPECT_EQ(r.retired.size(), retired_one);
    EXPECT_EQ(r.retiredGuards.size(), guards_one);
    EXPECT_TRUE(r.gone.empty());
  }
  // A guard whose window is still open keeps its ids, the shared one
  // included, until that window goes too.
  stop(1001, false);
  {
    std::lock_guard lock(r.mu);
    EXPECT_TRUE(r.retiredLocked("frame-1001"));
    EXPECT_TRUE(r.retiredLocked("shared-frame"));
    EXPECT_FALSE(r.retiredLocked("frame-1000"));
    r.pageGoneLocked("win-1001");
    r.pruneLocked();
    EXPECT_FALSE(r.retiredLocked("shared-frame"));
    EXPECT_EQ(r.retired.size(), retired_one);
  }
}

}  // namespace
}  // namespace kestrova::apply
