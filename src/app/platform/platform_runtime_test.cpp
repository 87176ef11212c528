#include "app/platform/platform_runtime.h"

#include <gtest/gtest.h>

#include "adapterfault/known_errors.h"
#include "apply/adapters/defaults.h"
#include "apply/adapters/recipe/registry.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::app {
namespace {

// A built-in filler as the set sees it: a source, the hosts it matches, an
// identity with or without an installed recipe, and optionally standing
// aside for the generic filler while its recipe is missing.
class fakeFiller : public apply::Adapter, public apply::adapterInfoer, public apply::genericWithoutRecipe {
 public:
  fakeFiller(std::string source, std::string host, std::string id, std::string digest, bool aside = false)
      : source_(std::move(source)), host_(std::move(host)), id_(std::move(id)), digest_(std::move(digest)),
        aside_(aside) {}
  apply::Filled Fill(const base::Context&, const cdp::Page&, const apply::Applicant&, apply::Answerer*,
                     apply::Mode) override {
    return {};
  }
  bool Match(const base::url::URL& u) const override { return hostIn(u, {host_}); }
  std::string Source() const override { return source_; }
  apply::AdapterInfo AdapterInfo() const override { return {.ID = id_, .Digest = digest_}; }
  bool GenericWithoutRecipe() const override { return aside_; }

 private:
  std::string source_, host_, id_, digest_;
  bool aside_;
};

class fakeGeneric final : public apply::Adapter, public apply::genericFallback {
 public:
  apply::Filled Fill(const base::Context&, const cdp::Page&, const apply::Applicant&, apply::Answerer*,
                     apply::Mode) override {
    return {};
  }
  bool Match(const base::url::URL&) const override { return true; }
  std::string Source() const override { return ""; }
};

const std::string kDigest(64, 'a');

apply::adapterList defaults() {
  return {std::make_shared<fakeFiller>("greenhouse", "greenhouse.io", "firstparty.greenhouse", kDigest),
          std::make_shared<fakeFiller>("gupy", "gupy.io", "firstparty.gupy", ""),
          std::make_shared<fakeFiller>("quickin", "quickin.io", "firstparty.quickin", "", true),
          std::make_shared<fakeGeneric>()};
}

jobs::Job job(std::string source, std::string url) {
  jobs::Job j;
  j.Source = std::move(source);
  j.URL = std::move(url);
  return j;
}

integrations::IntegrationInfo platform(std::string id, std::string name, std::vector<std::string> hosts = {}) {
  return {.ID = std::move(id), .Name = std::move(name), .Hosts = std::move(hosts)};
}

std::vector<std::string> idsOf(const adapterSet& s) {
  std::vector<std::string> out;
  for (const apply::adapterPtr& a : s.adapters) {
    std::optional<apply::AdapterInfo> info = apply::infoOf(*a);
    std::string id = apply::isGeneric(*a) ? "generic" : info ? info->ID : "?";
    if (blockedOf(a.get()) != nullptr) id += " (blocked)";
    out.push_back(id);
  }
  return out;
}

const apply::Adapter* picked(const adapterSet& s, const jobs::Job& j) { return s.pick(j).Adapter.get(); }

class langGuard {
 public:
  explicit langGuard(std::string_view lang) : was_(i18n::Current()) { i18n::Set(lang); }
  ~langGuard() { i18n::Set(was_); }

 private:
  std::string was_;
};

TEST(AdapterSet, StaticSetBlocksMissingRecipesButLetsQuickinStandAside) {
  adapterSet s = staticRuntimeSet(defaults());
  EXPECT_EQ(idsOf(s), (std::vector<std::string>{"firstparty.greenhouse", "firstparty.gupy (blocked)",
                                                 "firstparty.quickin", "generic"}));
  langGuard en("en");
  const auto* b = blockedOf(picked(s, job("gupy", "https://acme.gupy.io/job/1")));
  ASSERT_NE(b, nullptr);
  base::Error err = b->blockedError();
  EXPECT_EQ(err.Message(),
            "Kestrova is still downloading its form fillers: firstparty.gupy applications start once they're on this "
            "computer. Check your connection if this takes long.");
  EXPECT_TRUE(base::Is(err, adapterfault::ErrRecipeNotDownloaded));
  // Quickin's pages go to the generic filler while it stands aside.
  EXPECT_TRUE(apply::isGeneric(*picked(s, job("quickin", "https://acme.quickin.io/vaga/1"))));
}

TEST(AdapterSet, WholeFailureBlocksEveryPlatformAndKeepsGenericLast) {
  integrations::IntegrationState st;
  st.Integrations = {platform("firstparty.greenhouse", "Greenhouse"), platform("x.board", "Board", {"board.test"})};
  base::Error trust = base::Error::New("adapters: catalog signing key is not trusted");
  adapterSet s = buildAdapterSet(defaults(), {}, {}, trust, st);
  EXPECT_EQ(idsOf(s),
            (std::vector<std::string>{"firstparty.greenhouse (blocked)", "firstparty.gupy (blocked)",
                                      "firstparty.quickin (blocked)", "x.board (blocked)", "generic"}));
  langGuard en("en");
  const auto* b = blockedOf(picked(s, job("greenhouse", "https://boards.greenhouse.io/acme/jobs/1")));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->blockedError().Message(),
            "Kestrova can't fill Greenhouse applications right now (adapters: catalog signing key is not trusted). "
            "See Settings → App → Platform integrations.");
  EXPECT_TRUE(base::Is(b->blockedError(), trust));
  // A platform of the list claims only its hosts.
  EXPECT_NE(blockedOf(picked(s, job("", "https://jobs.board.test/1"))), nullptr);
  EXPECT_TRUE(apply::isGeneric(*picked(s, job("", "https://other.test/1"))));
}

TEST(AdapterSet, PackagesReplaceOrKeepTheBuiltInFillers) {
  ASSERT_TRUE(apply::InstallBaseline());
  std::string greenhouseDigest, workableDigest;
  for (const apply::recipePtr& r : apply::BundledRecipes()) {
    if (r->ID() == "firstparty.greenhouse") greenhouseDigest = r->Digest();
    if (r->ID() == "firstparty.workable") workableDigest = r->Digest();
  }
  ASSERT_FALSE(greenhouseDigest.empty());
  ASSERT_FALSE(workableDigest.empty());
  integrations::IntegrationState st;
  st.Integrations = {platform("firstparty.greenhouse", "Greenhouse"), platform("firstparty.workable", "Workable")};
  apply::adapterList d = defaults();

  // The built-in recipe the default filler already runs: the filler stays.
  adapterSet same = buildAdapterSet(
      d, {{.ID = "firstparty.greenhouse", .Digest = greenhouseDigest, .Data = "unused"}}, {}, std::nullopt, st);
  EXPECT_EQ(same.adapters[0], d[0]);

  // Another release of the same platform takes the filler's place.
  std::string newer(apply::BaselinePackage("firstparty.greenhouse"));
  size_t at = newer.find("\"version\": \"1.0.0\"");
  ASSERT_NE(at, std::string::npos);
  newer.replace(at, 18, "\"version\": \"1.0.9\"");
  adapterSet replaced = buildAdapterSet(
      d, {{.ID = "firstparty.greenhouse", .Digest = "bb", .Data = newer}}, {}, std::nullopt, st);
  ASSERT_NE(replaced.adapters[0], d[0]);
  std::optional<apply::AdapterInfo> info = apply::infoOf(*replaced.adapters[0]);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Version, "1.0.9");
  EXPECT_EQ(blockedOf(replaced.adapters[0].get()), nullptr);

  // Bytes that do not install block the platform with their failure.
  adapterSet broken = buildAdapterSet(
      d, {{.ID = "firstparty.greenhouse", .Digest = "cc", .Data = "{not a recipe"}}, {}, std::nullopt, st);
  EXPECT_NE(blockedOf(broken.adapters[0].get()), nullptr);

  // A built-in recipe no default filler runs comes after the defaults.
  adapterSet extra = buildAdapterSet(
      d, {{.ID = "firstparty.workable", .Digest = workableDigest}}, {}, std::nullopt, st);
  EXPECT_EQ(idsOf(extra), (std::vector<std::string>{"firstparty.greenhouse", "firstparty.gupy (blocked)",
                                                     "firstparty.quickin", "firstparty.workable", "generic"}));
}

TEST(AdapterSet, ErrorsOfThePlatforms) {
  integrations::IntegrationState st;
  st.Integrations = {platform("firstparty.quickin", "Quickin"), platform("z.last", "Z", {"z.test"}),
                     platform("b.first", "", {"B.Test"}), platform("m.nohosts", "M")};
  base::Error bad = base::Error::New("integration package integrity mismatch");
  std::map<std::string, base::Error> errs{{"firstparty.quickin", bad},
                                          {"z.last", bad},
                                          {"b.first", bad},
                                          {"m.nohosts", bad},
                                          {"firstparty.gupy", base::Errorf("gupy: %w", integrations::ErrNotDownloaded)}};
  adapterSet s = buildAdapterSet(defaults(), {}, errs, std::nullopt, st);
  // Quickin with a verification error no longer stands aside; extras in
  // byte order; one without hosts yields nothing.
  EXPECT_EQ(idsOf(s), (std::vector<std::string>{"firstparty.greenhouse", "firstparty.gupy (blocked)",
                                                 "firstparty.quickin (blocked)", "b.first (blocked)",
                                                 "z.last (blocked)", "generic"}));
  struct tc {
    std::string url;
    bool blocked;
  };
  for (const tc& c : std::vector<tc>{{"https://b.test/1", true},
                                     {"http://jobs.B.TEST:8443/1", true},
                                     {"https://notb.test/1", false},
                                     {"ftp://b.test/1", false}}) {
    EXPECT_EQ(blockedOf(picked(s, job("", c.url))) != nullptr, c.blocked) << c.url;
  }
  // The name falls back to the id, and the blocked source is the id.
  const auto* b = dynamic_cast<const blockedAdapter*>(picked(s, job("b.first", "https://b.test/1")));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name(), "b.first");
  EXPECT_EQ(b->Source(), "b.first");

  // The manager's "not downloaded" counts as the apply side's, and a
  // sign-in cause gets the sign-in message.
  langGuard pt("pt-BR");
  base::Error e = blockedOf(s.adapters[1].get())->blockedError();
  EXPECT_TRUE(base::Is(e, adapterfault::ErrRecipeNotDownloaded));
  EXPECT_TRUE(base::Is(e, integrations::ErrNotDownloaded));
  base::Error signIn = adapterBlockedError("Gupy", base::Join({integrations::ErrNotDownloaded, integrations::ErrSignIn}));
  EXPECT_EQ(signIn.Message(),
            "Entre na Kestrova para baixar os preenchedores de formulário: as candidaturas da Gupy começam quando "
            "eles estiverem neste computador.");
  i18n::Set("en");
  EXPECT_TRUE(signIn.Message().starts_with("Sign in to Kestrova to download its form fillers: Gupy"));
}

TEST(AdapterSet, CapabilityQuestions) {
  ASSERT_TRUE(apply::InstallBaseline());
  std::string workableDigest;
  for (const apply::recipePtr& r : apply::BundledRecipes()) {
    if (r->ID() == "firstparty.workable") workableDigest = r->Digest();
  }
  integrations::IntegrationState st;
  st.Integrations = {platform("firstparty.workable", "Workable")};
  adapterSet s = buildAdapterSet(
      defaults(), {{.ID = "firstparty.workable", .Digest = workableDigest, .Beta = true}}, {}, std::nullopt, st);
  struct tc {
    std::string name;
    jobs::Job j;
    bool fill, tryIt, autoReady, pin;
  };
  for (const tc& c : std::vector<tc>{
           {"dedicated", job("greenhouse", "https://boards.greenhouse.io/a/jobs/1"), true, true, true, true},
           {"beta package", job("workable", "https://apply.workable.com/acme/j/1"), true, true, false, true},
           {"blocked", job("gupy", "https://acme.gupy.io/job/1"), false, false, false, true},
           {"generic", job("", "https://careers.example.test/1"), false, true, false, false},
           {"no address", job("", "not a url"), false, false, false, false},
       }) {
    EXPECT_EQ(s.canFill(c.j), c.fill) << c.name;
    EXPECT_EQ(s.canTry(c.j), c.tryIt) << c.name;
    EXPECT_EQ(s.autoReady(c.j), c.autoReady) << c.name;
    EXPECT_EQ(s.needsPin(c.j), c.pin) << c.name;
  }
}

TEST(AdapterSet, BlockedFillTouchesNothingAndFails) {
  blockedAdapter b(nullptr, "x.y", "XY", "y", {"y.test"}, base::Error::New("boom"));
  apply::Filled f = b.Fill(base::Background(), cdp::Page{}, apply::Applicant{}, nullptr, apply::Mode::Submit);
  ASSERT_FALSE(f.Err);
  EXPECT_EQ(blockedOf(&b), &b);
  EXPECT_EQ(b.AdapterInfo().ID, "x.y");
  EXPECT_TRUE(b.AdapterInfo().Digest.empty());
  base::Result<base::url::URL> in = base::url::Parse("https://a.y.test/");
  base::Result<base::url::URL> out = base::url::Parse("https://evil.test/");
  ASSERT_TRUE(in && out);
  EXPECT_TRUE(b.AuthorizesDestination(*in));
  EXPECT_FALSE(b.AuthorizesDestination(*out));
}

TEST(PlatformRuntime, LoaderRunsOnceAndReplaceClearsTheFailure) {
  platformRuntime rt;
  rt.Defaults = defaults;
  int loads = 0;
  auto loader = [&loads]() -> platformRuntime::obtained {
    ++loads;
    return {nullptr, base::Error::New("state unreadable")};
  };
  platformRuntime::obtained first = rt.manager(loader);
  EXPECT_EQ(first.manager, nullptr);
  ASSERT_TRUE(first.err);
  EXPECT_EQ(first.err->Message(), "state unreadable");
  rt.manager(loader);
  EXPECT_EQ(loads, 1);

  // Without a manager every question uses the static set.
  EXPECT_FALSE(rt.canTry(job("gupy", "https://acme.gupy.io/job/1")));
  EXPECT_TRUE(rt.canFill(job("greenhouse", "https://boards.greenhouse.io/a/jobs/1")));
  EXPECT_EQ(rt.snapshot(), rt.snapshot());
  EXPECT_FALSE(rt.verify("firstparty.gupy", kDigest));
  base::Result<adapterid::Identity> staged = rt.StageAdapterUpdate(base::Background(), "firstparty.gupy");
  ASSERT_FALSE(staged);
  EXPECT_TRUE(base::Is(staged.error(), pipeline::ErrNoNewerAdapter));
  EXPECT_FALSE(rt.AdapterActive({.AdapterID = "firstparty.gupy", .AdapterDigest = kDigest}));

  base::Result<std::shared_ptr<integrations::Manager>> m = integrations::Manager::New({});
  ASSERT_TRUE(m) << m.error().Message();
  rt.replace(*m);
  platformRuntime::obtained now = rt.manager(loader);
  EXPECT_EQ(now.manager, *m);
  EXPECT_FALSE(now.err);
  EXPECT_EQ(loads, 1);
}

TEST(PlatformRuntime, FallbackServesWhenTheLoaderGivesNone) {
  platformRuntime rt;
  base::Result<std::shared_ptr<integrations::Manager>> m = integrations::Manager::New({});
  ASSERT_TRUE(m) << m.error().Message();
  rt.Fallback = [&m]() -> platformRuntime::obtained { return {*m, base::Error::New("fallback note")}; };
  platformRuntime::obtained got = rt.manager([] { return platformRuntime::obtained{nullptr, base::Error::New("full")}; });
  EXPECT_EQ(got.manager, *m);
  ASSERT_TRUE(got.err);
  // The first failure is the one kept.
  EXPECT_EQ(got.err->Message(), "full");
}

TEST(PlatformRuntime, AdapterNames) {
  platformRuntime rt;
  rt.manager([] { return platformRuntime::obtained{}; });
  for (auto [id, want] : std::vector<std::pair<std::string, std::string>>{
           {"firstparty.workday", "workday"}, {"firstparty.", ""}, {"acme.board", "acme.board"}, {"firstparty", "firstparty"}}) {
    EXPECT_EQ(rt.AdapterName(id), want) << id;
  }
}

TEST(HostIn, Cases) {
  struct tc {
    std::string url;
    bool want;
  };
  for (const tc& c : std::vector<tc>{{"https://jobs.acme.test/x", true},
                                     {"http://ACME.test:8080/", true},
                                     {"https://xacme.test/", false},
                                     {"https://acme.test.evil/", false},
                                     {"wss://acme.test/", false},
                                     {"file:///acme.test", false}}) {
    base::Result<base::url::URL> u = base::url::Parse(c.url);
    ASSERT_TRUE(u) << c.url;
    EXPECT_EQ(hostIn(*u, {"Acme.Test"}), c.want) << c.url;
  }
  EXPECT_FALSE(hostIn(base::url::URL{}, {"acme.test"}));
}

}  // namespace
}  // namespace kestrova::app
