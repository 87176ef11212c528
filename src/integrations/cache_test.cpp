// Package downloads, the cache files, the baseline packages and Reset.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "integrations/integrations_testing.h"

namespace kestrova::integrations {
namespace {

using testing::Env;
using testing::MakePackage;
using ::testing::HasSubstr;
using ::testing::Not;

std::string errorText(const base::Error& e) { return e.Message(); }

// Download credentials of a test account.
class FakeCredentials final : public Credentials {
 public:
  std::function<base::Result<std::string>()> token = [] { return std::string("t1"); };
  std::function<base::Result<std::string>(std::string_view)> refresh = [](std::string_view) {
    return base::Result<std::string>(std::string("t2"));
  };
  std::atomic<int> refreshes{0};

  base::Result<std::string> Token(const base::Context&, std::string_view) override { return token(); }
  base::Result<std::string> Refresh(const base::Context&, std::string_view,
                                    std::string_view rejected) override {
    ++refreshes;
    return refresh(rejected);
  }
};

std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

TEST(Download, AddressRule) {
  struct Case {
    std::string address;
    bool ok;
  };
  for (const Case& tc : std::vector<Case>{
           {"https://cdn.example/adapters/x/1.0.0/recipe.json", true},
           {"https://cdn.example:8443/p?x=1", true},
           {"http://cdn.example/p", false},
           {"https:///p", false},
           {"https://user:pass@cdn.example/p", false},
           {"https://user@cdn.example/p", false},
           {"https://cdn.example/p#part", false},
           {"https:cdn.example/p", false},
           {"ftp://cdn.example/p", false},
           {"", false},
           {"::not a url", false},
       }) {
    SCOPED_TRACE(tc.address);
    auto st = downloadURL(tc.address);
    EXPECT_EQ(st.has_value(), tc.ok);
    if (!tc.ok) {
      EXPECT_TRUE(base::Is(st, ErrDownloadURL));
    }
  }
}

TEST(Download, DigestRule) {
  const std::string good = digest("x");
  EXPECT_EQ(good.size(), 64u);
  EXPECT_TRUE(validDigest(good));
  EXPECT_FALSE(validDigest(base::Sprintf("%s", good.substr(0, 63))));
  EXPECT_FALSE(validDigest(good + "0"));
  std::string upper = good;
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
  }
  ASSERT_NE(upper, good);
  EXPECT_FALSE(validDigest(upper));
  EXPECT_FALSE(validDigest(std::string(63, 'a') + "g"));
}

TEST(Download, SizeLimitsBeforeAndAfterTheBody) {
  Env env;
  // Announced too large: refused on the first bytes, though the rest never
  // comes (a stalled body would otherwise run into the deadline).
  testserver::Reply announced;
  announced.status = 200;
  announced.header.Set("Content-Length", std::to_string(kMaxPackageBytes + 1));
  announced.body = std::string(kMaxPackageBytes + 1, 'a');
  announced.fault = testserver::Fault::kStallBody;
  announced.cut_after = 16;
  env.server->Reply("GET", "/announced", announced);
  // Not announced (chunked): refused after reading one byte too many.
  testserver::Reply chunked = testserver::Reply::Text(200, std::string(kMaxPackageBytes + 1, 'b'));
  chunked.chunk_size = 4096;
  env.server->Reply("GET", "/chunked", chunked);
  testserver::Reply exact = testserver::Reply::Text(200, std::string(kMaxPackageBytes, 'c'));
  exact.chunk_size = 4096;
  env.server->Reply("GET", "/exact", exact);

  base::WithCancelResult ctx = base::WithTimeout(base::Background(), 20 * base::Second);
  auto a = fetchToken(ctx.ctx, env.client, env.URL("/announced"), kMaxPackageBytes, "");
  EXPECT_TRUE(base::Is(a, ErrTooLarge)) << (a ? "" : a.error().Message());
  auto b = fetchToken(ctx.ctx, env.client, env.URL("/chunked"), kMaxPackageBytes, "");
  EXPECT_TRUE(base::Is(b, ErrTooLarge));
  EXPECT_EQ(errorText(b.error()), "download exceeds size limit");
  auto c = fetchToken(ctx.ctx, env.client, env.URL("/exact"), kMaxPackageBytes, "");
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  EXPECT_EQ(c->size(), static_cast<size_t>(kMaxPackageBytes));
  ctx.cancel();
}

TEST(Download, RedirectsAreCheckedHopByHop) {
  Env env;
  for (int i = 1; i <= 5; ++i) {
    env.server->Reply("GET", "/hop" + std::to_string(i),
                      testserver::Reply::Redirect(302, "/hop" + std::to_string(i + 1)));
  }
  env.server->Reply("GET", "/hop6", testserver::Reply::Text(200, "end"));
  // Four redirects are followed; the fifth is refused.
  auto four = fetchToken(base::Background(), env.client, env.URL("/hop2"), 100, "");
  ASSERT_TRUE(four.has_value()) << four.error().Message();
  EXPECT_EQ(*four, "end");
  auto five = fetchToken(base::Background(), env.client, env.URL("/hop1"), 100, "");
  EXPECT_TRUE(base::Is(five, ErrTooManyRedirects));
  EXPECT_EQ(env.server->Count("GET", "/hop6"), 1);

  // Another host does not get the token; the same host does.
  env.server->Reply("GET", "/away", testserver::Reply::Redirect(302, env.OtherHostURL("/landing")));
  env.server->Reply("GET", "/near", testserver::Reply::Redirect(302, "/landing"));
  env.server->Reply("GET", "/landing", testserver::Reply::Text(200, "ok"));
  env.server->ClearLog();
  ASSERT_TRUE(fetchToken(base::Background(), env.client, env.URL("/away"), 100, "secret").has_value());
  ASSERT_TRUE(fetchToken(base::Background(), env.client, env.URL("/near"), 100, "secret").has_value());
  std::vector<testserver::Request> log = env.server->Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].header.Get("Authorization"), "Bearer secret");
  EXPECT_EQ(log[1].path, "/landing");
  EXPECT_EQ(log[1].header.Get("Authorization"), "");
  EXPECT_EQ(log[3].header.Get("Authorization"), "Bearer secret");

  // A hop to plain HTTP fails the address rule and is never requested.
  env.server->Reply("GET", "/downgrade",
                    testserver::Reply::Redirect(302, base::Sprintf("http://127.0.0.1:%d/landing",
                                                                   env.server->port())));
  auto down = fetchToken(base::Background(), env.client, env.URL("/downgrade"), 100, "");
  EXPECT_TRUE(base::Is(down, ErrDownloadURL));
}

TEST(Download, OtherStatusesAreStatusErrors) {
  Env env;
  env.server->Reply("GET", "/gone", testserver::Reply::Text(404, "no"));
  auto r = fetchToken(base::Background(), env.client, env.URL("/gone"), 100, "");
  ASSERT_FALSE(r.has_value());
  const StatusError* s = base::As<StatusError>(r.error());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Code, 404);
  EXPECT_EQ(errorText(r.error()), "download returned HTTP 404");
  EXPECT_FALSE(IsNetworkError(r.error()));
}

TEST(Download, ARejectedTokenIsRefreshedOnce) {
  Env env;
  env.server->Handle("GET", "/pkg", [](const testserver::Request& req) {
    if (req.header.Get("Authorization") == "Bearer t2") return testserver::Reply::Text(200, "bytes");
    return testserver::Reply::Text(401, "who are you");
  });
  env.server->Reply("GET", "/never", testserver::Reply::Text(401, "no"));
  auto creds = std::make_shared<FakeCredentials>();
  Config cfg = env.MakeConfig();
  cfg.Credentials = creds;
  auto m = Manager::New(cfg);
  ASSERT_TRUE(m.has_value());

  auto ok = ManagerTestPeer::fetchPackage(**m, base::Background(), env.URL("/pkg"), 100);
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_EQ(*ok, "bytes");
  EXPECT_EQ(creds->refreshes, 1);
  EXPECT_EQ(env.server->Count("GET", "/pkg"), 2);

  // Still refused after the refresh: the status, and no second refresh.
  auto again = ManagerTestPeer::fetchPackage(**m, base::Background(), env.URL("/never"), 100);
  EXPECT_EQ(errorText(again.error()), "download returned HTTP 401");
  EXPECT_EQ(creds->refreshes, 2);
  EXPECT_EQ(env.server->Count("GET", "/never"), 2);

  creds->refresh = [](std::string_view) -> base::Result<std::string> {
    return base::Fail(base::Errorf("account server down"));
  };
  auto failed = ManagerTestPeer::fetchPackage(**m, base::Background(), env.URL("/never"), 100);
  EXPECT_EQ(errorText(failed.error()), "refresh recipe credentials: account server down");

  // Nobody signed in: sent without a token; a 401 then names the sign-in.
  creds->token = []() -> base::Result<std::string> { return base::Fail(ErrSignIn); };
  env.server->ClearLog();
  auto signed_out = ManagerTestPeer::fetchPackage(**m, base::Background(), env.URL("/never"), 100);
  EXPECT_TRUE(base::Is(signed_out, ErrSignIn));
  EXPECT_EQ(errorText(signed_out.error()),
            "sign in to download integration recipes (download returned HTTP 401)");
  EXPECT_EQ(env.server->Log().at(0).header.Get("Authorization"), "");

  // Any other token failure is returned at once.
  creds->token = []() -> base::Result<std::string> { return base::Fail(base::Errorf("keyring locked")); };
  env.server->ClearLog();
  auto locked = ManagerTestPeer::fetchPackage(**m, base::Background(), env.URL("/pkg"), 100);
  EXPECT_EQ(errorText(locked.error()), "keyring locked");
  EXPECT_TRUE(env.server->Log().empty());
}

TEST(Download, NetworkErrors) {
  const base::Error refused = base::Errorf("GET %q: %w", "u", http::ErrNoConnection);
  const base::Error slow = base::Errorf("GET %q: %w", "u", http::ErrTimedOut);
  const base::Error deadline = base::Errorf("fetch: %w", base::DeadlineExceeded);
  const base::Error status = NewStatusError(503);
  EXPECT_TRUE(IsNetworkError(refused));
  EXPECT_TRUE(IsNetworkError(slow));
  EXPECT_TRUE(IsNetworkError(deadline));
  EXPECT_FALSE(IsNetworkError(status));
  EXPECT_FALSE(IsNetworkError(ErrIntegrity));
  EXPECT_FALSE(IsNetworkError(base::Errorf("GET %q: %w", "u", http::ErrInterrupted)));
  EXPECT_TRUE(IsNetworkError(base::Join({refused, slow})));
  EXPECT_FALSE(IsNetworkError(base::Join({refused, status})));
}

TEST(Files, AtomicWritesArePrivateAndLeaveNothingBehind) {
  Env env;
  const std::string path = env.Path("packages/" + digest("x") + ".json");
  ASSERT_TRUE(writeAtomic(path, "first").has_value());
  ASSERT_TRUE(writeAtomic(path, "second").has_value());
  EXPECT_EQ(*base::ReadFile(path), "second");
  EXPECT_EQ(testing::ModeOf(path), 0600u);
  EXPECT_EQ(testing::ModeOf(env.Path("packages")), 0700u);
  EXPECT_EQ(testing::ModeOf(env.cache), 0700u);
  EXPECT_EQ(listDir(env.Path("packages")), std::vector<std::string>{digest("x") + ".json"});

  // A failed rename leaves the temporary file removed too.
  ASSERT_TRUE(base::MkdirAll(env.Path("blocked/inner")).has_value());
  EXPECT_FALSE(writeAtomic(env.Path("blocked"), "x").has_value());
  EXPECT_EQ(listDir(env.cache), (std::vector<std::string>{"blocked", "packages"}));
}

TEST(Files, BoundedReads) {
  Env env;
  ASSERT_TRUE(writeAtomic(env.Path("f"), std::string(10, 'x')).has_value());
  EXPECT_EQ(readBounded(env.Path("f"), 10)->size(), 10u);
  EXPECT_TRUE(base::Is(readBounded(env.Path("f"), 9), ErrCachedTooLarge));
  EXPECT_TRUE(base::Is(readBounded(env.Path("nothing"), 9), base::ErrNotExist));
}

TEST(Baseline, LoadBaselineKeepsOnlySoundCachedPackages) {
  Env env;
  Package good = MakePackage("firstparty.a", "1.0.0", "good bytes");
  Package damaged = MakePackage("firstparty.b", "1.0.0", "b bytes");
  Package refused = MakePackage("firstparty.c", "1.0.0", "c bytes");
  Package absent = MakePackage("firstparty.d", "1.0.0", "d bytes");
  ASSERT_TRUE(writeAtomic(env.Path("packages/" + good.Digest + ".json"), good.Data).has_value());
  ASSERT_TRUE(writeAtomic(env.Path("packages/" + damaged.Digest + ".json"), "tampered").has_value());
  ASSERT_TRUE(writeAtomic(env.Path("packages/" + refused.Digest + ".json"), refused.Data).has_value());
  std::vector<Package> entries = {good, damaged, refused, absent};
  for (Package& p : entries) p.Data.clear();
  std::vector<std::string> installed;
  auto install = [&](const Package& p) -> base::Status {
    installed.push_back(p.ID);
    if (p.ID == "firstparty.c") return base::Fail(base::Errorf("not this build's"));
    return base::Ok();
  };
  std::vector<Package> got = LoadBaseline(env.cache, entries, install);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ID, "firstparty.a");
  EXPECT_EQ(got[0].Data, "good bytes");
  EXPECT_EQ(installed, (std::vector<std::string>{"firstparty.a", "firstparty.c"}));
  EXPECT_TRUE(LoadBaseline("", entries, install).empty());
}

// A manager whose baseline packages are all missing, served by env.
struct BaselineFixture {
  explicit BaselineFixture(Env& env, std::vector<Package> pkgs) : packages(std::move(pkgs)) {
    cfg = env.MakeConfig();
    for (Package p : packages) {
      p.Data.clear();
      cfg.Baseline.push_back(p);
    }
    cfg.Install = [this](const Package& p) {
      installed.push_back(p.ID);
      return base::Ok();
    };
    cfg.LogBaselineError = [this](std::string_view text) { logged.emplace_back(text); };
  }
  std::vector<Package> packages;
  Config cfg;
  std::vector<std::string> installed;
  std::vector<std::string> logged;
};

std::string recipePath(const Package& p) {
  return "/adapters/" + p.ID + "/" + p.Version + "/recipe.json";
}

TEST(Baseline, MissingPackagesAreDownloadedVerifiedAndCached) {
  Env env;
  Package a = MakePackage("firstparty.a", "1.0.0", "a bytes");
  Package b = MakePackage("firstparty.b", "2.0.0", "b bytes");
  env.server->Reply("GET", recipePath(a), testserver::Reply::JSON(200, a.Data));
  env.server->Reply("GET", recipePath(b), testserver::Reply::JSON(200, "b bytes, but altered"));
  BaselineFixture fx(env, {a, b});
  auto m = Manager::New(fx.cfg);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  IntegrationState before = (*m)->State();
  EXPECT_EQ(before.Recipes, "downloading");
  EXPECT_EQ(before.Integrations.at(0).Status, "not_downloaded");
  EXPECT_EQ(before.Integrations.at(0).ErrorCode, "not_downloaded");
  EXPECT_EQ(before.Integrations.at(0).InstalledVersion, "1.0.0");

  auto st = (*m)->FetchBaseline(base::Background());
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(errorText(st.error()), "firstparty.b: integration package integrity mismatch");
  EXPECT_EQ(fx.installed, std::vector<std::string>{"firstparty.a"});
  EXPECT_EQ(*base::ReadFile(env.Path("packages/" + a.Digest + ".json")), a.Data);
  EXPECT_FALSE(base::Exists(env.Path("packages/" + b.Digest + ".json")));
  IntegrationState after = (*m)->State();
  EXPECT_EQ(after.Recipes, "unavailable");
  EXPECT_EQ(after.RecipesError, "firstparty.b: integration package integrity mismatch");
  EXPECT_EQ(after.Integrations.at(0).Status, "bundled");
  EXPECT_EQ(after.Integrations.at(1).Status, "not_downloaded");
  EXPECT_EQ(fx.logged, std::vector<std::string>{"firstparty.b: integration package integrity mismatch"});

  // The next start finds the cached one and no longer misses it.
  auto next = Manager::New(fx.cfg);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(ManagerTestPeer::saved(**next).Active.at("firstparty.a"), a.Digest);
  EXPECT_EQ((*next)->State().Integrations.at(0).Status, "bundled");
}

TEST(Baseline, NothingMissingNeverTouchesTheNetworkSlot) {
  Env env;
  auto m = Manager::New(env.MakeConfig());
  ASSERT_TRUE(m.has_value());
  ASSERT_TRUE(ManagerTestPeer::acquireNet(**m, base::Background()).has_value());
  base::WithCancelResult ctx = base::WithTimeout(base::Background(), 200 * base::Millisecond);
  EXPECT_TRUE((*m)->FetchBaseline(ctx.ctx).has_value());
  ctx.cancel();
  ManagerTestPeer::releaseNet(**m);
}

TEST(Baseline, RetryableFailuresAreTriedOnceMore) {
  Env env;
  Package net = MakePackage("firstparty.a", "1.0.0", "a");
  Package busy = MakePackage("firstparty.b", "1.0.0", "b");
  Package gone = MakePackage("firstparty.c", "1.0.0", "c");
  env.server->Reply("GET", recipePath(busy), testserver::Reply::Text(503, "busy"));
  env.server->Reply("GET", recipePath(gone), testserver::Reply::Text(404, "gone"));
  auto closed = testserver::ClosedPort();
  ASSERT_TRUE(closed.has_value());
  const std::string unreachable = base::Sprintf("https://127.0.0.1:%d/adapters/a.json", *closed);
  BaselineFixture fx(env, {gone, busy, net});
  fx.cfg.RecipeURL = [&](std::string_view address) {
    return address.find("/firstparty.a/") != std::string_view::npos ? unreachable
                                                                      : std::string(address);
  };
  auto m = Manager::New(fx.cfg);
  ASSERT_TRUE(m.has_value());
  auto st = (*m)->FetchBaseline(base::Background());
  ASSERT_FALSE(st.has_value());
  std::vector<std::string> got = lines(st.error().Message());
  ASSERT_EQ(got.size(), 3u) << st.error().Message();
  EXPECT_EQ(got[0], "firstparty.c: download returned HTTP 404");
  EXPECT_THAT(got[1], HasSubstr("firstparty.a: "));
  EXPECT_THAT(got[1], HasSubstr("[URL]"));
  EXPECT_THAT(got[1], Not(HasSubstr(unreachable)));
  EXPECT_EQ(got[2], "firstparty.b: download returned HTTP 503");
  EXPECT_EQ(env.server->Count("GET", recipePath(busy)), 2);
  EXPECT_EQ(env.server->Count("GET", recipePath(gone)), 1);
  EXPECT_EQ((*m)->State().Recipes, "unavailable");
}

TEST(Baseline, TooManyRequestsStopsThePass) {
  Env env;
  std::vector<Package> pkgs;
  for (char ch : std::string("12345")) {
    pkgs.push_back(MakePackage(std::string("firstparty.p") + ch, "1.0.0", std::string(1, ch)));
  }
  env.server->Reply("GET", recipePath(pkgs[0]), testserver::Reply::Text(503, "busy"));
  env.server->Reply("GET", recipePath(pkgs[1]), testserver::Reply::Text(429, "slow down"));
  BaselineFixture fx(env, pkgs);
  auto m = Manager::New(fx.cfg);
  ASSERT_TRUE(m.has_value());
  auto st = (*m)->FetchBaseline(base::Background());
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(lines(st.error().Message()).size(), 2u);
  EXPECT_EQ(env.server->Count("GET", recipePath(pkgs[0])), 1);  // no retry pass
  for (size_t i = 2; i < pkgs.size(); ++i) EXPECT_EQ(env.server->Count("GET", recipePath(pkgs[i])), 0);
}

TEST(Baseline, SignedOutIsItsOwnClassAndIsNotLogged) {
  Env env;
  Package p = MakePackage("firstparty.a", "1.0.0", "a");
  env.server->Reply("GET", recipePath(p), testserver::Reply::Text(401, "sign in"));
  BaselineFixture fx(env, {p});
  auto creds = std::make_shared<FakeCredentials>();
  creds->token = []() -> base::Result<std::string> { return base::Fail(ErrSignIn); };
  fx.cfg.Credentials = creds;
  auto m = Manager::New(fx.cfg);
  ASSERT_TRUE(m.has_value());
  auto st = (*m)->FetchBaseline(base::Background());
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(base::Is(st, ErrSignIn));
  IntegrationState v = (*m)->State();
  EXPECT_EQ(v.Recipes, "sign_in");
  EXPECT_EQ(v.RecipesError, "");
  EXPECT_EQ(v.Integrations.at(0).Status, "not_downloaded");
  EXPECT_EQ(v.Integrations.at(0).ErrorCode, "sign_in");
  EXPECT_TRUE(fx.logged.empty());
}

TEST(Baseline, AMissingPackageThatIsNotActiveIsNotNeeded) {
  Env env;
  Package p = MakePackage("firstparty.a", "1.0.0", "a");
  BaselineFixture fx(env, {p});
  diskState d;
  d.Active["firstparty.a"] = digest("a downloaded release");
  env.WriteState(*base::json::Marshal(d));
  auto m = Manager::New(fx.cfg);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  EXPECT_FALSE((*m)->Missing());
  EXPECT_EQ((*m)->State().Recipes, "");
}

TEST(Baseline, WithoutACatalogAddressThereIsNothingToDownloadFrom) {
  Env env;
  Package p = MakePackage("firstparty.a", "1.0.0", "a");
  BaselineFixture fx(env, {p});
  fx.cfg.CatalogURL.clear();
  auto m = Manager::New(fx.cfg);
  ASSERT_TRUE(m.has_value());
  auto st = (*m)->FetchBaseline(base::Background());
  EXPECT_TRUE(base::Is(st, ErrUpdatesDisabled));
  EXPECT_EQ(errorText(st.error()),
            "firstparty.a: integration updates are disabled: no adapter catalog URL configured");
}

TEST(Reset, SetsTheStateAsideAndKeepsOnlyItsTrust) {
  Env env;
  Config cfg = env.MakeConfig();
  cfg.Bundled = {MakePackage("firstparty.a", "1.0.0", "a", "1:a")};
  {
    auto m = Manager::New(cfg);
    ASSERT_TRUE(m.has_value());
    env.Publish(env.Doc(7));
    ASSERT_TRUE((*m)->Check(base::Background()).Err.has_value());
  }
  diskState d = *parseState(env.ReadState());
  d.AutoUpdate = false;
  d.BetaEnabled = true;
  d.Approved["firstparty.a"] = "1:approved later";
  d.Pending["firstparty.x"] = digest("x") + "|1:x";
  d.Grants["firstparty.x"][digest("x")] = "1:x";
  env.WriteState(*base::json::Marshal(d));

  auto m = Reset(cfg);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  diskState got = ManagerTestPeer::saved(**m);
  EXPECT_FALSE(got.AutoUpdate);
  EXPECT_TRUE(got.BetaEnabled);
  EXPECT_EQ(got.Sequence, 7u);
  EXPECT_EQ(got.CatalogBytes, d.CatalogBytes);
  EXPECT_EQ(got.Seen, d.Seen);
  EXPECT_EQ(got.Approved.at("firstparty.a"), "1:a");
  EXPECT_TRUE(got.Pending.empty());
  EXPECT_FALSE(got.Grants.contains("firstparty.x"));
  std::vector<std::string> names = listDir(env.cache);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "state.json");
  EXPECT_THAT(names[1], ::testing::MatchesRegex("state\\.json\\.reset-[0-9]{8}T[0-9]{6}\\.[0-9]{9}Z"));
}

TEST(Reset, DamagedTimestampTrustIsDroppedButTheCatalogTrustStays) {
  Env env;
  {
    auto m = Manager::New(env.MakeConfig(true));
    ASSERT_TRUE(m.has_value());
    const std::string cat = env.Publish(env.Doc(4));
    env.PublishTimestamp(2, 4, cat);
    ASSERT_TRUE((*m)->Check(base::Background()).Err.has_value());
  }
  diskState d = *parseState(env.ReadState());
  ASSERT_EQ(d.TimestampSequence, 2u);
  d.TimestampHash = std::string(64, 'Z');
  env.WriteState(*base::json::Marshal(d));
  ASSERT_TRUE(base::Is(Manager::New(env.MakeConfig(true)), ErrInvalidFreshness));

  auto m = Reset(env.MakeConfig(true));
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  diskState got = ManagerTestPeer::saved(**m);
  EXPECT_EQ(got.Sequence, 4u);
  EXPECT_EQ(got.CatalogBytes, d.CatalogBytes);
  EXPECT_EQ(got.TimestampSequence, 0u);
  EXPECT_TRUE(got.TimestampBytes.empty());
  EXPECT_TRUE(got.TimestampHash.empty());
  EXPECT_TRUE((*m)->State().Expired);  // until a check brings a timestamp again
}

TEST(Reset, ADamagedStateIsMovedAsideAndTheManagerStartsOver) {
  Env env;
  env.WriteState("{not json");
  auto m = Reset(env.MakeConfig());
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  EXPECT_EQ(ManagerTestPeer::saved(**m).Sequence, 0u);
  std::vector<std::string> names = listDir(env.cache);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_THAT(names[0], HasSubstr("state.json.reset-"));

  // Nothing to set aside: nothing moved.
  Env empty;
  ASSERT_TRUE(Reset(empty.MakeConfig()).has_value());
  EXPECT_TRUE(listDir(empty.cache).empty());

  Config none = env.MakeConfig();
  none.Dir.clear();
  EXPECT_TRUE(base::Is(Reset(none), ErrNoCacheDir));
}

}  // namespace
}  // namespace kestrova::integrations
