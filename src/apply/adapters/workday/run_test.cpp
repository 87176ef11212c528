// The Workday run's own rules: tenant and site from an address, the network
// watch's records, which failures are worded as a dropped connection, how
// reaching the application reloads, and the guard after a run.
#include "apply/adapters/workday/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apply/adapters/recipe/registry.h"
#include "apply/adapters/workday/workday_testing.h"
#include "apply/guard/guard.h"
#include "apply/guard/guard_script.h"
#include "apply/page/errors.h"
#include "base/url.h"

namespace kestrova::apply {
namespace {

std::optional<base::url::URL> url(const std::string& s) {
  base::Result<base::url::URL> u = base::url::Parse(s);
  if (!u) return std::nullopt;
  return *u;
}

TEST(WorkdayAddress, TenantAndSiteComeFromHostAndPath) {
  struct Case {
    const char* address;
    const char* tenant;
    const char* site;
  } cases[] = {
      {"https://acme.wd5.myworkdayjobs.com/en-US/External/job/R1/apply", "acme", "External"},
      {"https://acme.wd5.myworkdayjobs.com/External/job/R1", "acme", "External"},
      {"https://Acme.WD1.myworkdayjobs.com:443/", "acme", ""},
      {"https://wd3.myworkdaysite.com/recruiting/beta/Careers/job/R2", "beta", "Careers"},
      {"https://wd3.myworkdaysite.com/en-US/recruiting/beta/Careers", "wd3.myworkdaysite.com", "recruiting"},
      {"https://wd3.myworkdaysite.com/recruiting/beta", "beta", "recruiting"},
      {"https://careers.example.com/pt-BR/Jobs", "careers.example.com", "Jobs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tenantFromAddress(url(c.address)), c.tenant) << c.address;
    EXPECT_EQ(siteFromAddress(url(c.address)), c.site) << c.address;
  }
  EXPECT_EQ(tenantFromAddress(std::nullopt), "");
}

TEST(WorkdayNet, DroppedLoadsAreTheNetworksOwnFailures) {
  struct Case {
    const char* error;
    bool canceled;
    const char* blocked;
    bool want;
  } cases[] = {
      {"net::ERR_CONNECTION_RESET", false, "", true},
      {"net::ERR_EMPTY_RESPONSE", false, "", true},
      {"net::ERR_HTTP2_PROTOCOL_ERROR", false, "", true},
      {"net::ERR_TIMED_OUT", false, "", true},
      {"net::ERR_CONNECTION_RESET", true, "", false},
      {"net::ERR_BLOCKED_BY_CLIENT", false, "inspector", false},
      {"net::ERR_CONNECTION_REFUSED", false, "other", false},
      {"net::ERR_ABORTED", false, "", false},
      {"net::ERR_CERT_DATE_INVALID", false, "", false},
      {"net::ERR_TIMED_OUTX", false, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(droppedLoad(c.error, c.canceled, c.blocked), c.want) << c.error;
}

TEST(WorkdayNet, CountsOnlyItsOwnHostsLoads) {
  wdNet n = wdNet::detached("Acme.wd5.myworkdayjobs.com");
  const base::Time before = base::Now();
  n.requestSent("1", "get", "https://acme.wd5.myworkdayjobs.com/wday/cxs/acme/External/jobs");
  n.requestSent("2", "GET", "https://cdn.example.com/app.js");
  n.requestSent("3", "GET", "https://wd5.myworkday.com/assets/x.js");
  n.requestSent("4", "GET", "https://acme.wd5.myworkdayjobs.com/a");
  n.loadingFailed("1", "net::ERR_CONNECTION_RESET", false, "");
  n.loadingFailed("2", "net::ERR_CONNECTION_RESET", false, "");  // not Workday's
  n.loadingFailed("3", "net::ERR_EMPTY_RESPONSE", false, "");
  n.loadingFinished("4");
  n.loadingFailed("4", "net::ERR_CONNECTION_RESET", false, "");  // finished already
  EXPECT_EQ(n.dropped(before), 2);
  EXPECT_EQ(n.dropped(base::Now().Add(base::Second)), 0);

  wdNet absent;
  EXPECT_EQ(absent.dropped(before), 0);
  EXPECT_EQ(absent.signInStatus(before), 0);
  absent.stop();
  absent.quiet(base::Background(), 3 * base::Second);
}

TEST(WorkdayNet, SignInAnswersAreThePostsToLoginAndRegister) {
  wdNet n = wdNet::detached("acme.wd5.myworkdayjobs.com");
  const base::Time before = base::Now();
  n.requestSent("a", "GET", "https://acme.wd5.myworkdayjobs.com/wday/cxs/acme/External/login");
  n.responseReceived("a", true, 200);
  n.requestSent("b", "POST", "https://evil.example/External/login");
  n.responseReceived("b", true, 401);
  EXPECT_EQ(n.signInStatus(before), 0);
  n.requestSent("c", "POST", "https://acme.wd5.myworkdayjobs.com/wday/cxs/acme/External/login?redirect=%2Fx");
  n.responseReceived("c", true, 429);
  EXPECT_EQ(n.signInStatus(before), 429) << "the query is not part of the recorded text";
  n.requestSent("d", "POST", "https://acme.wd5.myworkdayjobs.com/wday/cxs/acme/External/register");
  n.responseReceived("d", false, 0);
  EXPECT_EQ(n.signInStatus(before), 429) << "no response, no answer";
  n.responseReceived("d", true, 503);
  EXPECT_EQ(n.signInStatus(before), 503);
  EXPECT_EQ(n.signInStatus(base::Now().Add(base::Second)), 0);
}

TEST(WorkdayNet, DroppedErrWordsOnlyWhatADropMayExplain) {
  wdRun r;
  r.net = wdNet::detached("acme.wd5.myworkdayjobs.com");
  const base::Time since = base::Now();
  const base::Error plain = base::Error::New("apply: something else");
  EXPECT_TRUE(r.droppedErr(base::Background(), plain, since) == plain) << "no drop: unchanged";

  r.net.requestSent("1", "GET", "https://acme.wd5.myworkdayjobs.com/wday/x");
  r.net.loadingFailed("1", "net::ERR_CONNECTION_RESET", false, "");
  base::Error got = r.droppedErr(base::Background(), plain, since);
  EXPECT_EQ(got.Message(),
            "apply: something else (the connection dropped while Workday was answering: try again)");
  EXPECT_TRUE(base::Is(got, plain));
  EXPECT_TRUE(base::Is(got, ErrWorkdayDropped));
  EXPECT_TRUE(base::Is(got, ErrPageNotLoaded));

  for (const base::Error& kept : {ErrWorkdayAlreadyApplied, ErrAccountReady, ErrRequiredUnfilled,
                                  ErrWorkdayNeedsAccount, ErrWorkdaySignInsRefused}) {
    EXPECT_TRUE(r.droppedErr(base::Background(), kept, since) == kept) << kept.Message();
  }
  base::WithCancelResult gone = base::WithCancel(base::Background());
  gone.cancel();
  EXPECT_TRUE(r.droppedErr(gone.ctx, plain, since) == plain) << "a finished run is not reworded";
  EXPECT_TRUE(r.droppedErr(base::Background(), plain, base::Now().Add(base::Second)) == plain);
}

// Reaching the application on fixture pages, with the waits shortened.
class WorkdayOpen : public testing::WorkdaySite {
 protected:
  static void SetUpTestSuite() {
    WorkdaySite::SetUpTestSuite();
    testserver::Reply drop;
    drop.fault = testserver::Fault::kCloseWithoutAnswer;
    site_->Reply("GET", "/drop", drop);
  }
  static std::string Shell(const std::string& inside, bool dropping = false) {
    return std::string("<!doctype html><body><div data-automation-id=\"applyFlowPage\">") + inside + "</div>" +
           (dropping ? "<script>var t = setInterval(function () { fetch('/drop?' + Date.now()).catch(function () {}); }, 100);"
                       "setTimeout(function () { clearInterval(t); }, 1200);</script>"
                     : "") + "</body>";
  }
  static constexpr const char* kNamed =
      "<!doctype html><body><div data-automation-id=\"applyFlowPage\">"
      "<div data-automation-id=\"applyFlowMyInfoPage\"><h2>My Information</h2></div></div></body>";

  // A run on `path` of the fixture host, with its watch started.
  struct opened {
    base::Status st;
    int loads;
  };
  opened Open(const std::string& path, base::Duration reach = 2 * base::Second, const wdRun& with = {}) {
    cdp::Page tab = Tab();
    EXPECT_TRUE(tab.Navigate(ctx_, At(kHost, path)));
    wdRun r = with;
    r.page = tab;
    r.times.reach = reach;
    r.times.shellErrors = 1500 * base::Millisecond;
    r.times.shellDropped = 1500 * base::Millisecond;
    // The fixture's loads drop every 100 ms for 1.2 s after the page loads,
    // well into the 1.5 s an attempt shows its frame.
    r.times.calm = 1 * base::Second;
    // The fixture pages show all they have once loaded: the page's own
    // "already applied" text is read after 1 s instead of 3 s.
    r.times.applied = base::Second;
    r.net = wdNet::watchWD(tab, kHost);
    base::Status st = r.open(ctx_);
    r.net.stop();
    return {st, site_->Count("GET", path)};
  }
};

TEST_F(WorkdayOpen, ReloadsFollowWhatThePageSaidAndWhatDropped) {
  struct Case {
    const char* path;
    std::vector<testserver::Reply> replies;
    bool ok;
    int loads;
    const char* err;
  } cases[] = {
      // Stated by the page, nothing dropped: no reload.
      {"/o/said", {testserver::Reply::HTML(200, Shell("<p data-automation-id=\"errorMessage\">Try later</p>"))},
       false, 1, "Workday's \"\" step didn't go on: Try later"},
      // Not stated: one reload, then the failure stands.
      {"/o/unsaid", {testserver::Reply::HTML(200, Shell("<p>Loading</p>"))}, false, 2,
       "Workday's \"\" step didn't go on: Workday opened the application without a step"},
      // Loads dropping: every attempt may reload, twice in all.
      {"/o/dropping", {testserver::Reply::HTML(200, Shell("<p data-automation-id=\"errorMessage\">Oops</p>", true))},
       false, 3, "Workday's \"\" step didn't go on: Oops"},
      // A reload that cures it.
      {"/o/cured", {testserver::Reply::HTML(200, Shell("<p>Loading</p>")), testserver::Reply::HTML(200, kNamed)},
       true, 2, ""},
      // Already applied: never reloaded, never reworded.
      {"/o/applied",
       {testserver::Reply::HTML(200, "<!doctype html><body><div data-automation-id=\"alreadyAppliedPage\">Done</div></body>")},
       false, 1, "apply: application form not found: Workday says you already applied to this job"},
  };
  for (Case& c : cases) {
    site_->Script("GET", c.path, c.replies);
    opened got = Open(c.path);
    EXPECT_EQ(static_cast<bool>(got.st), c.ok) << c.path;
    if (!got.st) {
      EXPECT_EQ(got.st.error().Message(), c.err) << c.path;
    }
    EXPECT_EQ(got.loads, c.loads) << c.path;
  }
}

TEST_F(WorkdayOpen, AnOwnTextSayingAppliedIsTheAlreadyAppliedError) {
  site_->Reply("GET", "/o/said-applied", testserver::Reply::HTML(200, R"(<!doctype html><body>
    <div data-automation-id="jobPostingDescription">Tell us if you have already applied before.</div>
    <p>It looks like you've already applied to this job.</p></body>)"));
  opened got = Open("/o/said-applied", 6 * base::Second);
  ASSERT_FALSE(got.st);
  EXPECT_TRUE(base::Is(got.st.error(), ErrWorkdayAlreadyApplied)) << got.st.error().Message();
  EXPECT_EQ(got.loads, 1);
}

// The built-in recipe's failure words, as the page reads them.
wdRun builtinRecipeRun() {
  wdRun r;
  std::optional<recipePtr> recipe = BundledRecipe("firstparty.workday", "default");
  EXPECT_TRUE(recipe.has_value());
  if (!recipe) return r;
  r.plan.form = (*recipe)->File().Form;
  r.words = newWDWords(&r.plan.form);
  return r;
}

// "An error occurred" in the bare container is Workday's own failure by the
// recipe's words: the run stops at it, saying so, without reloading.
TEST_F(WorkdayOpen, TheRecipesFailureWordsReadTheContainersError) {
  const wdRun recipe = builtinRecipeRun();
  ASSERT_FALSE(recipe.words.failed.empty()) << "the built-in recipe has its own failure words";
  site_->Reply("GET", "/o/error-occurred",
               testserver::Reply::HTML(200, Shell("<p>An error occurred. Please try again later.</p>")));
  opened got = Open("/o/error-occurred", 6 * base::Second, recipe);
  ASSERT_FALSE(got.st);
  EXPECT_EQ(got.st.error().Message(), "Workday's \"\" step didn't go on: error occurred. Please try again later.");
  EXPECT_EQ(got.loads, 1) << "a failure the page states is not reloaded";
}

// A pattern the page cannot compile (the program's own matcher can) fails
// the run before it reads a page with it; the built-in ones all compile.
TEST_F(WorkdayOpen, APatternThePageCannotCompileIsAnError) {
  cdp::Page tab = Tab();
  ASSERT_TRUE(tab.Navigate(ctx_, At(kHost, kApply)));
  wdRun r = builtinRecipeRun();
  r.page = tab;
  base::Status st = r.checkPatterns(ctx_);
  EXPECT_TRUE(st) << st.error().Message();

  r.words.failed = "(?i)(?P<what>oops) happened";
  st = r.checkPatterns(ctx_);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Message().starts_with(
      "Workday: the recipe's pattern \"(?i)(?P<what>oops) happened\" cannot be used on the page: "))
      << st.error().Message();
}

// A guarded run lets the run's step saves through while it lasts, and the
// guard is as before once it ends.
TEST_F(WorkdayOpen, TheGuardsListsAreRestoredAfterTheRun) {
  base::Result<cdp::Page> tab = newTab(ctx_, *browser_, false);
  ASSERT_TRUE(tab);
  const std::string js = guardScript("", newToken(), true, "en");
  ASSERT_TRUE(tab->AddScriptOnNewDocument(ctx_, js));
  base::Result<std::shared_ptr<netGuard>> g = netGuard::startGuard(*browser_, *tab, js, {}, false);
  ASSERT_TRUE(g) << g.error().Message();
  guarded held{*browser_, *tab, *g};
  ASSERT_TRUE(tab->Navigate(ctx_, At(kHost, kApply)));

  auto rs = std::make_shared<runState>();
  rs->guard = *g;
  base::Context run = base::WithValue(ctx_, runKey, rs);
  wdRun r;
  r.page = *tab;
  r.rs = rs;
  r.a.Profile.Basics.Name = "Maria da Silva";
  r.f = std::make_shared<filler>(newFiller(run, *tab, nullptr, false, formSpec{}, r.a));
  Filled got = r.run(run);
  ASSERT_TRUE(got.Err) << got.Err.error().Message();
  const std::string save = "/wday/calypso/cxs/jobapplication/acme/jobapplication/APP1/name";
  const int during = site_->Count("POST", save);
  EXPECT_GE(during, 1) << "the name's save went through during the run";

  base::Result<base::json::Value> v = tab->Evaluate(
      ctx_, "fetch('" + save + "', {method: 'POST', body: '{}'}).then(() => 'sent', () => 'blocked')");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, "blocked");
  EXPECT_EQ(site_->Count("POST", save), during) << "after the run the guard lets no step save through";
  held.close();
}

}  // namespace
}  // namespace kestrova::apply
