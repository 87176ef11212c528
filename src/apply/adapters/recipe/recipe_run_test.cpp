/*
 * Runs recipes against pages of a local test site and checks where each run ends: the form variant
 * chosen, the address the tab lands on, and the error or breakage report that comes out. RecipeRun
 * supplies the pages and a context that records breakage, and RecipeEngineRun builds on it for
 * whole dry runs through the engine. The RecipeSpecs tests open no page and compare specs and
 * checks built from small JSON documents. The built-in recipe set and the native fillers are
 * process-wide, so the tests that change them put them back before they end.
 */
#include "apply/adapters/recipe/recipe_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "apply/adapters/recipe/recipe_adapter.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/adapters/recipe/registry_testing.h"
#include "apply/adapters/recipe/tls_testing.h"
#include "apply/guard/outline.h"
#include "apply/page/errors.h"
#include "apply/run/engine.h"
#include "apply/run/engine_testing.h"
#include "base/format.h"

namespace kestrova::apply {
namespace {

using Json = base::json::Value;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A refused document records a failure and gives null. The tests dereference the result without a
// check, so a document passed here must be one the loader accepts.
recipePtr Load(const Json& d) {
  auto r = recipes::LoadRecipe(d.dump());
  EXPECT_TRUE(r) << d.dump() << ": " << (r ? "" : r.error().Message());
  return r ? *r : nullptr;
}

// A null `when` marks the variant as the default; anything else becomes its condition. The name is
// worked into the form root and the success text ("late" gives form#late and "(?i)thank you
// late"), so a plan shows which variant it was made from.
Json Variant(const std::string& name, Json when) {
  Json v = {{"name", name},
            {"form", {{"roots", {"form#" + name}}}},
            {"submit", {{"buttonText", "^\\s*send\\s*$"}, {"successText", "(?i)thank you " + name}}}};
  if (when.is_null()) {
    v["default"] = true;
  } else {
    v["when"] = when;
  }
  return v;
}

// The form and submit rules live only in the variants here, so a plan has none until one variant
// is chosen. The host is the one the routing tests serve their pages from.
Json Routed(std::vector<Json> variants) {
  return Json{{"schema", 1},      {"id", "firstparty.acme"}, {"version", "1.0.0"}, {"variant", "default"},
              {"source", "acme"}, {"match", {{"hosts", {"jobs.acme.test"}}}}, {"variants", variants}};
}

// An Ashby-like recipe: the board's hosts, its query marker and its frame.
Json Embedding() {
  // The host entry is the parent domain, while the tests use jobs.ashbyhq.com: a host entry also
  // covers its subdomains.
  return Json{{"schema", 1},
              {"id", "firstparty.ashby"},
              {"version", "2.0.0"},
              {"variant", "default"},
              {"source", "ashby"},
              {"match", {{"hosts", {"ashbyhq.com"}}, {"queryParams", {"ashby_jid"}}}},
              {"navigation", {{"iframe", "iframe#ashby_embed_iframe"}}},
              {"form", {{"roots", {"form#app"}}}},
              {"submit", {{"buttons", {"#send"}}, {"success", {"#thanks"}}}}};
}

// Pages on several host names of one loopback site, over http and https.
class RecipeRun : public testing::SecureSiteTest {
 protected:
  // The base set-up must come first because it provides `site_`. The fallback page answers the
  // paths a test has not set, which lets navigation tests check the address alone without serving
  // each destination.
  static void SetUpTestSuite() {
    SecureSiteTest::SetUpTestSuite();
    site_->SetFallback([](const testserver::Request&) {
      return testserver::Reply::HTML(200, "<!doctype html><title>elsewhere</title><p>elsewhere</p>");
    });
  }
  // Serves `html` at `path` and opens it with `query` under `host`.
  cdp::Page ServedWith(const std::string& path, const std::string& query, const std::string& html,
                       const std::string& host) {
    // The reply is set before the navigation, or the fallback page would be opened instead. It is
    // set for the path alone; the query is added only to the address the tab opens.
    site_->Reply("GET", path, testserver::Reply::HTML(200, html));
    cdp::Page p = Tab();
    EXPECT_TRUE(p.Navigate(ctx_, At(host, path + query)));
    return p;
  }
  // Gives an empty string after recording a failure, so a comparison with an expected address
  // fails too instead of reading a missing value.
  std::string Where(const cdp::Page& p) {
    auto u = pageURL(ctx_, p);
    EXPECT_TRUE(u) << u.error().Message();
    return u ? *u : "";
  }
  // Derives a context whose breakage reports land in `broken_` as "What|Tried|Fallback". The
  // callback captures this fixture, so the context must not be used after the test.
  base::Context Watched() {
    return WithBreakageReporter(ctx_, [this](const Breakage& b) {
      std::lock_guard<std::mutex> l(mu_);
      broken_.push_back(b.What + "|" + b.Tried + "|" + b.Fallback);
    });
  }
  // Gives a copy made under the lock, so a later report cannot change what a test is comparing.
  std::vector<std::string> Broken() {
    std::lock_guard<std::mutex> l(mu_);
    return broken_;
  }

  // Guards `broken_` between the reporting callback and Broken().
  std::mutex mu_;
  // Grows through the whole test and is never cleared, so a check after several calls sees the
  // reports of all of them.
  std::vector<std::string> broken_;
  // The routing settle window of the tests that wait it out.
  static constexpr base::Duration kSettle = 1 * base::Second;
};

// The default variant could be chosen at once in both halves. The test shows that it is held back
// until the settle window ends, because a conditional variant may still turn up.
TEST_F(RecipeRun, RoutingWaitsForALateVariantWithinTheSettleWindow) {
  recipePtr r = Load(Routed({Variant("late", {{"selectors", {"#late"}}}), Variant("main", nullptr)}));
  auto page = [](int after_ms) {
    // The page starts without #late and inserts it `after_ms` milliseconds after its script runs.
    return base::Sprintf(
        "<!doctype html><div id=main></div><script>setTimeout(() => document.body.insertAdjacentHTML('beforeend', "
        "'<div id=late></div>'), %d)</script>",
        after_ms);
  };
  cdp::Page soon = Served("/route/soon", page(1000), "jobs.acme.test");
  // No window is passed, so the default one applies. The element arrives after about one second
  // and must still win over "main".
  auto p = planOrFallback(Watched(), soon, *r, true);
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->name, "late");
  EXPECT_EQ(p->form.Roots, std::vector<std::string>{"form#late"});
  ASSERT_TRUE(p->successText);
  EXPECT_EQ(p->successText->String(), "(?i)thank you late");
  // `strict` comes from the fourth argument, not from the recipe.
  EXPECT_TRUE(p->strict);

  // Waited out in full: a shorter window than a run's.
  cdp::Page slow = Served("/route/slow", page(4500), "jobs.acme.test");
  // The clock starts just before the call. #late is due only at 4500 ms and the window is one
  // second, so "main" wins, and the lower bound on the elapsed time shows it was not taken early.
  base::Time start = base::Now();
  p = planOrFallback(Watched(), slow, *r, false, kSettle);
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->name, "main");
  // A declared default is an ordinary match: it is not flagged as a fallback and leaves no
  // breakage report.
  EXPECT_FALSE(p->fallback);
  EXPECT_GE(base::Now().Sub(start), kSettle);
  EXPECT_TRUE(Broken().empty());
}

TEST_F(RecipeRun, RoutingOutcomes) {
  // One page serves all the cases: its path is /jobs/7/apply/ and its only marker is div#x.
  cdp::Page page = Served("/jobs/7/apply/", "<!doctype html><div id=x></div>", "jobs.acme.test");
  // A case fills either `name` or `failure`; an empty `failure` selects the success branch in the
  // loop below.
  struct Case {
    std::string what;
    std::vector<Json> variants;
    std::string name;     // the plan's, when it routes
    std::string failure;  // the message, when it fails
  };
  // Against /jobs/7/apply/, the suffix "/apply" matches once the last slash is ignored, and the
  // prefix "/jobs/" matches while "/x/" does not. #x and "/jobs" both match, so routing refuses to
  // pick and names a and b. In the last case a default exists, yet a selector that cannot be
  // evaluated still fails the routing, since it leaves open whether that variant matches.
  const Case cases[] = {
      {"path suffix, trailing slash ignored",
       {Variant("apply", {{"pathSuffix", "/apply"}}), Variant("main", nullptr)}, "apply", ""},
      {"path prefix", {Variant("jobs", {{"pathPrefix", "/jobs/"}}), Variant("other", {{"pathPrefix", "/x/"}})},
       "jobs", ""},
      {"two variants match", {Variant("a", {{"selectors", {"#x"}}}), Variant("b", {{"pathPrefix", "/jobs"}})}, "",
       "apply: more than one recipe form variant matches this page: a, b"},
      {"a selector the page cannot evaluate", {Variant("a", {{"selectors", {"div:no-such-state"}}}), Variant("main", nullptr)},
       "", "apply: no recipe form variant matches this page: cannot observe variant conditions: "},
  };
  for (const Case& c : cases) {
    auto p = planOrFallback(Watched(), page, *Load(Routed(c.variants)), false, kSettle);
    if (c.failure.empty()) {
      ASSERT_TRUE(p) << c.what << ": " << p.error().Message();
      EXPECT_EQ(p->name, c.name) << c.what;
    } else {
      ASSERT_FALSE(p) << c.what;
      // Only the start is compared because the last case's message goes on with the reason the
      // selector could not be evaluated.
      EXPECT_THAT(p.error().Message(), StartsWith(c.failure)) << c.what;
    }
  }
  // Ambiguous or unreadable conditions are returned as errors, not turned into a fallback, so
  // nothing has been reported up to here.
  EXPECT_TRUE(Broken().empty());

  // No variant and no default: the generic finder, with one report.
  auto fb =
      planOrFallback(Watched(), page, *Load(Routed({Variant("a", {{"selectors", {"#nope"}}})})), true, kSettle);
  // The fallback needs both facts: no condition matched and no variant is the default. The
  // resulting plan has no roots of its own to look in, but still carries `strict` from the call.
  ASSERT_TRUE(fb) << fb.error().Message();
  EXPECT_EQ(fb->name, "generic:fallback");
  EXPECT_TRUE(fb->fallback && fb->strict);
  EXPECT_TRUE(fb->form.Roots.empty());
  // The middle part joins the variants tried with the routing error, so the report tells why the
  // generic finder took over.
  EXPECT_EQ(Broken(), std::vector<std::string>{"form root|recipe variants a: apply: no recipe form variant matches "
                                               "this page: no declared variant matches|generic finder"});

  // An ended run neither routes nor falls back.
  auto [done, cancel] = base::WithCancel(Watched());
  // Cancelling before the call makes the run end before any routing. An interrupted look at the
  // page must come back as the cancellation, because reading it as "nothing matches" would start
  // the generic finder.
  cancel();
  auto ended = planOrFallback(done, page, *Load(Routed({Variant("a", {{"selectors", {"#nope"}}})})), true);
  ASSERT_FALSE(ended);
  EXPECT_TRUE(base::Is(ended.error(), base::Canceled));
  // The one report is still that of the fallback above; the cancelled call added none.
  EXPECT_EQ(Broken().size(), 1u);
}

// The last argument of navigateRecipe says whether the run is scoped. A scoped run may follow the
// frame only over https to the recipe's hosts; an unscoped one may also use http and other hosts,
// but still only web addresses. Each case has its own path, so no page replaces another's.
TEST_F(RecipeRun, FrameNavigationIsScopedAndResolved) {
  recipePtr r = Load(Embedding());
  // Builds an employer's page on a host outside the recipe's list. It carries the query marker and
  // the frame that the recipe names, with `src` put in as given.
  auto employer = [this](const std::string& path, const std::string& src) {
    return ServedWith(path, "?ashby_jid=7",
                      "<!doctype html><h1>Careers</h1><iframe id=ashby_embed_iframe src=\"" + src + "\"></iframe>",
                      "careers.acme.test");
  };
  const std::string http = At("jobs.ashbyhq.com", "/embed/form?token=1");

  // The host is right and only the scheme is wrong, so the refusal here is about http.
  cdp::Page scoped = employer("/careers/a", http);
  auto refused = navigateRecipe(ctx_, scoped, *r, true);
  ASSERT_FALSE(refused) << Where(scoped);
  EXPECT_TRUE(base::Is(refused.error(), ErrRecipeNotAuthorized));
  // The address in the message stops at the path: "?token=1" is left out, so frame tokens do not
  // end up in error texts.
  EXPECT_EQ(refused.error().Message(),
            "apply: recipe not authorized: iframe destination " + At("jobs.ashbyhq.com", "/embed/form"));
  // The check comes before the navigation, so a refused run leaves the tab on the employer's page.
  EXPECT_THAT(Where(scoped), HasSubstr("careers.acme.test"));

  // An http frame in a run of a built-in recipe is followed (on a host
  // the browser may reach over http).
  const std::string plain = At("embed.acme.test", "/embed/form?token=1");
  cdp::Page bundled = employer("/careers/b", plain);
  auto followed = navigateRecipe(ctx_, bundled, *r, false);
  ASSERT_TRUE(followed) << followed.error().Message();
  EXPECT_EQ(Where(bundled), plain);

  // A relative source is resolved against the page before the check.
  cdp::Page relative = employer("/careers/c", "/embed/form?token=2");
  // "/embed/form?token=2" becomes an address on careers.acme.test, which is not one of the
  // recipe's hosts. The message shows the resolved address, not the text of the attribute.
  auto rel = navigateRecipe(ctx_, relative, *r, true);
  ASSERT_FALSE(rel);
  EXPECT_EQ(rel.error().Message(),
            "apply: recipe not authorized: iframe destination " + At("careers.acme.test", "/embed/form"));

  // A scoped run follows an https frame on the recipe's hosts.
  cdp::Page secure = employer("/careers/d", Secure("jobs.ashbyhq.com", "/embed/form?token=3"));
  ASSERT_TRUE(navigateRecipe(ctx_, secure, *r, true));
  // The query is dropped only from messages; the navigation itself keeps it.
  EXPECT_EQ(Where(secure), Secure("jobs.ashbyhq.com", "/embed/form?token=3"));

  // Only web pages, whoever wrote the recipe.
  cdp::Page script = employer("/careers/e", "data:text/html,elsewhere");
  // Even with `scoped` false, a data: address is refused and the tab stays where it was.
  auto js = navigateRecipe(ctx_, script, *r, false);
  ASSERT_FALSE(js);
  EXPECT_TRUE(base::Is(js.error(), ErrRecipeNotAuthorized));
  EXPECT_THAT(Where(script), HasSubstr("/careers/e"));
}

// Checks how the recipe's suffix is put on the address, and that an address which already ends
// with it is left as it is.
TEST_F(RecipeRun, ApplicationPathIsAddedOnce) {
  Json d = Json{{"schema", 1},
                {"id", "firstparty.lever"},
                {"version", "2.0.0"},
                {"variant", "default"},
                {"source", "lever"},
                {"match", {{"hosts", {"lever.co"}}}},
                {"navigation", {{"applicationPath", {{"hosts", {"lever.co"}}, {"suffix", "/apply"}}}}},
                {"form", {{"roots", {"form#app"}}}},
                {"submit", {{"buttons", {"#send"}}, {"success", {"#thanks"}}}}};
  recipePtr r = Load(d);
  struct Case {
    std::string from, to;
    bool scoped;
  };
  // The suffix goes into the path before the query: /acme/1?src=x becomes /acme/1/apply?src=x. A
  // last slash is not doubled, so /acme/2/ becomes /acme/2/apply, while /acme/3/apply/ already
  // counts as having the suffix. The careers.acme.test row is http and scoped but passes, because
  // that host is outside the path rule and no navigation is due. The last row may go to an http
  // address because it is not scoped.
  const Case cases[] = {
      {Secure("jobs.lever.co", "/acme/1?src=x"), Secure("jobs.lever.co", "/acme/1/apply?src=x"), true},
      {Secure("jobs.lever.co", "/acme/2/"), Secure("jobs.lever.co", "/acme/2/apply"), true},
      {Secure("jobs.lever.co", "/acme/3/apply/"), Secure("jobs.lever.co", "/acme/3/apply/"), true},
      {Secure("jobs.lever.co", "/acme/4/apply"), Secure("jobs.lever.co", "/acme/4/apply"), true},
      {At("careers.acme.test", "/lever/5"), At("careers.acme.test", "/lever/5"), true},
      {At("jobs.lever.co", "/acme/6"), At("jobs.lever.co", "/acme/6/apply"), false},
  };
  for (const Case& c : cases) {
    cdp::Page p = Tab();
    ASSERT_TRUE(p.Navigate(ctx_, c.from)) << c.from;
    auto s = navigateRecipe(ctx_, p, *r, c.scoped);
    EXPECT_TRUE(s) << c.from << ": " << s.error().Message();
    EXPECT_EQ(Where(p), c.to) << c.from;
  }
  // A scoped run never leaves for an http address, even on the recipe's host.
  cdp::Page p = Tab();
  // The same host and scheme as the last row above; only `scoped` differs, and that turns the
  // navigation into a refusal.
  ASSERT_TRUE(p.Navigate(ctx_, At("jobs.lever.co", "/acme/7")));
  auto s = navigateRecipe(ctx_, p, *r, true);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(),
            "apply: recipe not authorized: navigation destination " + At("jobs.lever.co", "/acme/7/apply"));
}

// The marker in the query says that an embedded application belongs here, but the page has no
// frame. The run must end with an error instead of trying other forms on the employer's page.
TEST_F(RecipeRun, AScopedRunStopsOnTheEmployersPageWithoutTheFrame) {
  cdp::Page page = ServedWith("/careers/f", "?ashby_jid=9", "<!doctype html><h1>Careers</h1><p>No form here.</p>",
                              "careers.acme.test");
  Filled f = fillRecipe(Watched(), page, nullptr, apply::Mode::DryRun, Load(Embedding()), true, Applicant{});
  // `Err` is a status that is true on success, so ASSERT_FALSE demands a failure here and makes
  // the error() calls below valid.
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrFormNotFound));
  EXPECT_EQ(f.Err.error().Message(),
            "apply: application form not found: the embedded application (iframe#ashby_embed_iframe) was not found "
            "on this page");
  // The last part is "none" because no fallback took over, unlike the report of a routing
  // fallback.
  EXPECT_EQ(Broken(), std::vector<std::string>{"form root|iframe#ashby_embed_iframe|none"});
}

// A submit must use the form variant the applicant reviewed. This page routes to "a" because it
// has form#a, while the review was recorded for "main".
TEST_F(RecipeRun, ASubmitOfAnotherVariantThanTheReviewedOneFillsNothing) {
  cdp::Page page = Served("/jobs/8", "<!doctype html><form id=a><input name=n></form>", "jobs.acme.test");
  recipePtr r = Load(Routed({Variant("a", {{"selectors", {"form#a"}}}), Variant("main", nullptr)}));
  Applicant other;
  other.ReviewedAdapterID = "firstparty.acme";
  other.ReviewedAdapterVariant = "main";
  Filled f = fillRecipe(ctx_, page, nullptr, apply::Mode::Submit, r, false, other);
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrReviewedAdapter));
  EXPECT_EQ(f.Err.error().Message(),
            "apply: the reviewed adapter is not the selected one: reviewed variant \"main\" (selected \"a\")");
  // The result still names the variant that was selected, so a caller can tell it from the
  // reviewed one. The empty field list shows that the check came before any filling.
  EXPECT_EQ(f.Result.AdapterVariant, "a");
  EXPECT_TRUE(f.Result.Fields.empty());
}

// A filler registered for an id takes over the whole run. An empty Page is enough because neither
// the filler below nor the two failing runs reach a browser.
TEST(RecipeRunHandOff, NativeFlowIdsGoToTheirRegisteredFiller) {
  auto gupy = recipes::LoadRecipe(BaselinePackage("firstparty.gupy"));
  ASSERT_TRUE(gupy);
  int calls = 0;
  // The filler checks that mode, recipe, scope and applicant arrive unchanged. It captures the
  // local `calls` by reference, so it must not stay registered after this test.
  registerNativeFiller("firstparty.gupy", [&](const base::Context&, const cdp::Page&, Answerer*, apply::Mode mode,
                                              const recipePtr& recipe, bool scoped, const Applicant& a) {
    ++calls;
    EXPECT_EQ(mode, apply::Mode::Submit);
    EXPECT_EQ(recipe->ID(), "firstparty.gupy");
    EXPECT_TRUE(scoped);
    EXPECT_EQ(a.Job.ID, "g-1");
    Filled f;
    f.Result.AdapterVariant = "native";
    // A failure of the filler's own shows that its result comes back as it is, with neither the
    // error nor the variant "native" replaced.
    f.Err = base::Fail(ErrGupyAlreadySent);
    return f;
  });
  Applicant a;
  a.Job.ID = "g-1";
  Filled f = fillRecipe(base::Background(), cdp::Page{}, nullptr, apply::Mode::Submit, *gupy, true, a);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.Result.AdapterVariant, "native");
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrGupyAlreadySent));
  // Replaces the filler with an empty function; otherwise a later run of this id in the same
  // process would write to a `calls` that no longer exists.
  registerNativeFiller("firstparty.gupy", {});

  auto solides = recipes::LoadRecipe(BaselinePackage("firstparty.solides"));
  ASSERT_TRUE(solides);
  // This id gets no filler in this test. The run has to fail and name the id.
  Filled none = fillRecipe(base::Background(), cdp::Page{}, nullptr, apply::Mode::DryRun, *solides, false, a);
  ASSERT_FALSE(none.Err);
  EXPECT_TRUE(base::Is(none.Err.error(), ErrBundledRecipeUnavailable));
  EXPECT_THAT(none.Err.error().Message(), HasSubstr("firstparty.solides"));

  // A null recipe is reported as an error, not dereferenced. With no id to name, the message is
  // the bare error text.
  Filled empty = fillRecipe(base::Background(), cdp::Page{}, nullptr, apply::Mode::DryRun, nullptr, false, a);
  ASSERT_FALSE(empty.Err);
  EXPECT_EQ(empty.Err.error().Message(), "apply: bundled recipe unavailable");
}

// Builds a plan straight from JSON, without the loader or any routing, so name and strictness keep
// their initial values. The success pattern is compiled here because a plan holds it as a regex
// beside the text, and parsing fills in only the text.
recipePlan Plan(Json submit, Json form = Json::object()) {
  recipePlan p;
  EXPECT_TRUE(base::json::Unmarshal(submit.dump(), p.submit));
  EXPECT_TRUE(base::json::Unmarshal(form.dump(), p.form));
  if (!p.submit.SuccessText.empty()) p.successText = base::Regex::MustCompile(p.submit.SuccessText);
  return p;
}

// Covers the merge of an adapter's own submit spec with a recipe's plan: lists grow without
// repeats, patterns become alternatives, and what the plan leaves out keeps its value.
TEST(RecipeSpecs, SubmitSpecMerge) {
  submitSpec spec;
  spec.Buttons = {"#send"};
  spec.ButtonText = "^send$";
  spec.Success = {"#ok"};
  spec.SuccessText = base::Regex::MustCompile("(?i)received");
  spec.Errors = ".err";
  spec.Timeout = 20 * base::Second;
  // These two have no counterpart in the plan's JSON; they are set to show that the merge carries
  // them over.
  spec.fallback = "12";
  spec.root = "form";

  // Repeating what the spec already has changes nothing: {"#send", ""} adds neither the duplicate
  // nor the empty entry, and an equal pattern is not joined to itself. The plan has no timeoutMs,
  // so the 20 seconds stay.
  submitSpec same = extendSubmitSpec(spec, Plan({{"buttons", {"#send", ""}}, {"buttonText", "^send$"},
                                                 {"errors", ".err"}, {"successText", "(?i)received"}}));
  EXPECT_EQ(same.Buttons, std::vector<std::string>{"#send"});
  EXPECT_EQ(same.ButtonText, "^send$");
  EXPECT_EQ(same.Errors, ".err");
  EXPECT_EQ(same.SuccessText->String(), "(?i)received");
  EXPECT_EQ(same.Timeout, 20 * base::Second);

  recipePlan more = Plan({{"buttons", {"#go"}},
                          {"buttonText", "^go$"},
                          {"success", {"#ok", "#done"}},
                          {"successUrl", {"/thanks"}},
                          {"successText", "(?i)thank you"},
                          {"errors", ".field-error"},
                          {"timeoutMs", 45000}});
  // Strictness is not part of the JSON and is set by hand; the merged spec shows it as
  // `needNative`.
  more.strict = true;
  submitSpec m = extendSubmitSpec(spec, more);
  EXPECT_EQ(m.Buttons, (std::vector<std::string>{"#send", "#go"}));
  // The spec's pattern stays first and each side gets a group of its own, so an alternation or an
  // inline flag such as (?i) in one cannot reach into the other.
  EXPECT_EQ(m.ButtonText, "(?:^send$)|(?:^go$)");
  EXPECT_EQ(m.Success, (std::vector<std::string>{"#ok", "#done"}));
  EXPECT_EQ(m.SuccessURL, std::vector<std::string>{"/thanks"});
  EXPECT_EQ(m.SuccessText->String(), "(?:(?i)received)|(?:(?i)thank you)");
  EXPECT_EQ(m.Errors, ".err, .field-error");
  // The plan's 45000 ms take the place of the spec's 20 seconds.
  EXPECT_EQ(m.Timeout, 45 * base::Second);
  EXPECT_TRUE(m.needNative);
  EXPECT_EQ(m.fallback, "12");
  EXPECT_EQ(m.root, "form");

  submitSpec empty;
  // With nothing to join to, the plan's values are taken as they are, with no group around the
  // pattern and no leading comma in the selector list.
  submitSpec e = extendSubmitSpec(empty, more);
  EXPECT_EQ(e.ButtonText, "^go$");
  EXPECT_EQ(e.Errors, ".field-error");

  // Two missing patterns stay missing instead of becoming an empty regex, which would match every
  // text. One missing pattern leaves the other without a group.
  EXPECT_FALSE(extendRegexp(std::nullopt, std::nullopt));
  EXPECT_EQ(extendRegexp(std::nullopt, base::Regex::MustCompile("a"))->String(), "a");
  EXPECT_EQ(extendRegexp(base::Regex::MustCompile("a"), std::nullopt)->String(), "a");
}

TEST(RecipeSpecs, FormSpecFromAPlan) {
  // Parts the recipe does not declare stay unset, so the filling code can tell "no wizard" from a
  // wizard with empty settings.
  recipeSpec bare = recipeFormSpec(Plan({{"buttons", {"#go"}}}, {{"roots", {"form"}}}));
  EXPECT_FALSE(bare.Form.AfterFiles);
  EXPECT_FALSE(bare.Wizard);
  EXPECT_FALSE(bare.Form.Widgets);

  recipeSpec full = recipeFormSpec(Plan({{"buttons", {"#go"}}},
                                        {{"roots", {"form"}},
                                         {"openers", {{{"css", "a.apply"}, {"text", "^apply$"}}}},
                                         {"choiceButtons", ".choices"},
                                         {"keepFilled", true},
                                         {"autocomplete", {{{"input", "#city"}, {"options", ".opt"}}}},
                                         {"afterFiles", {{"waitSelectors", {"#done"}}}},
                                         {"wizard",
                                          {{"next", {"button.next"}},
                                           {"nextText", "^next$"},
                                           {"reviewText", "^review$"},
                                           {"maxSteps", 4},
                                           {"stepTimeoutMs", 2500}}}}));
  EXPECT_EQ(full.Form.ChoiceButtons, ".choices");
  EXPECT_TRUE(full.Form.KeepFilled);
  // The size is asserted first because the next line reads element 0.
  ASSERT_EQ(full.Form.Autocomplete.size(), 1u);
  EXPECT_EQ(full.Form.Autocomplete[0].Input, "#city");
  EXPECT_TRUE(full.Form.AfterFiles);
  ASSERT_TRUE(full.Wizard);
  EXPECT_EQ(full.Wizard->Next, std::vector<std::string>{"button.next"});
  EXPECT_EQ(full.Wizard->NextText, "^next$");
  EXPECT_EQ(full.Wizard->ReviewText, "^review$");
  EXPECT_EQ(full.Wizard->MaxSteps, 4);
  // The recipe gives the step timeout as a plain number of milliseconds, which becomes a duration
  // here.
  EXPECT_EQ(full.Wizard->StepTimeout, 2500 * base::Millisecond);
  // The plan has a root and an opener, yet `Root` and `Prepare` stay empty: recipeFormSpec does
  // not copy them.
  EXPECT_TRUE(full.Form.Root.empty() && full.Form.Prepare.empty());
}

// With nothing recorded from a review the check passes, and so does a recorded variant equal to
// the selected one.
TEST(RecipeSpecs, ReviewedVariant) {
  recipePtr routed = Load(Routed({Variant("a", {{"selectors", {"#a"}}}), Variant("main", nullptr)}));
  Applicant none;
  EXPECT_TRUE(checkReviewedVariant(*routed, "a", none));
  Applicant same;
  same.ReviewedAdapterDigest = "d";
  same.ReviewedAdapterVariant = "a";
  EXPECT_TRUE(checkReviewedVariant(*routed, "a", same));
  // An adapter was reviewed but its variant was not recorded. A recipe with several variants
  // cannot tell which form was seen, so the check asks for a new preview.
  Applicant unrecorded;
  unrecorded.ReviewedAdapterID = "firstparty.acme";
  auto s = checkReviewedVariant(*routed, "a", unrecorded);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(),
            "apply: the reviewed adapter is not the selected one: preview this application again to record its "
            "form variant");
  auto single = recipes::LoadRecipe(BaselinePackage("firstparty.lever"));
  ASSERT_TRUE(single);
  // The same applicant passes with this recipe, so a missing variant alone is no reason to refuse.
  // The recorded id, firstparty.acme, differs from this recipe's and is not compared here either.
  EXPECT_TRUE(checkReviewedVariant(**single, "default", unrecorded));
}

// True only when the query marker has a value and the host is outside the recipe's own: `entry`
// qualifies, `blank` has an empty ashby_jid, and `board` already matches by its host. A null
// recipe or address gives false.
TEST(RecipeSpecs, MarkerOnly) {
  recipePtr r = Load(Embedding());
  // Dereferences the parse result directly, so it takes only addresses that parse.
  auto at = [](const std::string& s) { return *base::url::Parse(s); };
  base::url::URL entry = at("https://careers.acme.test/jobs?ashby_jid=7");
  base::url::URL blank = at("https://careers.acme.test/jobs?ashby_jid=");
  base::url::URL board = at("https://jobs.ashbyhq.com/acme?ashby_jid=7");
  EXPECT_TRUE(markerOnly(r.get(), &entry));
  EXPECT_FALSE(markerOnly(r.get(), &blank));
  EXPECT_FALSE(markerOnly(r.get(), &board));
  EXPECT_FALSE(markerOnly(nullptr, &entry));
  EXPECT_FALSE(markerOnly(r.get(), nullptr));
}

// Whole runs of recipe adapters through the engine.
class RecipeEngineRun : public RecipeRun {
 protected:
  void SetUp() override {
    // Starts from an empty built-in set, so recipes installed by other tests cannot take part in
    // these runs.
    testing::resetBundled();
    std::ifstream in(std::string(KESTROVA_TESTDATA) + "/workable_select.html", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    site_->Reply("GET", "/acme/j/1/apply/", testserver::Reply::HTML(200, s.str()));
  }
  void TearDown() override {
    testing::resetBundled();
    RecipeRun::TearDown();
  }
  // Runs one dry run with the given adapter as the engine's only one and no answerer. Only the
  // applicant's name is filled in, since the tests look at how fields are read, not at their
  // answers.
  Filled DryRun(const adapterPtr& a, const std::string& address) {
    auto engine = NewEngine(*browser_, {a});
    // Shrinks the pauses to one or two milliseconds; together with the quicker polls this keeps a
    // whole run short.
    engine->Pace = Pace{base::Millisecond, 2 * base::Millisecond, base::Millisecond, 2 * base::Millisecond};
    testing::quickPolls(*engine);
    jobs::Job j;
    j.ID = "w-1";
    j.ApplyURL = address;
    Applicant app;
    app.Profile.Basics.Name = "Maria da Silva";
    return engine->Apply(ctx_, j, app, nullptr, apply::Mode::DryRun);
  }
  // The Workable widgets take the box's required mirror into account.
  static bool CountryRequired(const Result& r) {
    for (const FieldResult& f : r.Fields) {
      if (f.Label == "Country") return f.Required;
    }
    // Also the answer when no field has the label Country.
    return false;
  }
};

// Runs one document twice at the same address, changing only its id and source. The Country box
// comes out as required only under firstparty.workable, so the special widgets are chosen by the
// recipe's id and not by the page or its host.
TEST_F(RecipeEngineRun, OnlyTheWorkableIdGetsTheWorkableWidgets) {
  const std::string address = Secure("apply.workable.com", "/acme/j/1/apply/");
  // SetUp emptied the built-in set, and NewBundledAdapter looks only there, so the install has to
  // come first.
  ASSERT_TRUE(InstallBundled(BaselinePackage("firstparty.workable")));
  auto workable = NewBundledAdapter("firstparty.workable", "default");
  ASSERT_TRUE(workable) << workable.error().Message();
  Filled w = DryRun(*workable, address);
  EXPECT_TRUE(w.Err) << w.Err.error().Message();
  EXPECT_EQ(w.Result.AdapterVariant, "default");
  EXPECT_TRUE(CountryRequired(w.Result)) << base::json::Marshal(w.Result.Fields).value_or("");

  // The same document under an id of its own is a plain form.
  Json doc = Json::parse(std::string(BaselinePackage("firstparty.workable")));
  doc["id"] = "firstparty.acmeforms";
  doc["source"] = "acmeforms";
  // The changed document has no baseline row, so InstallBundled would refuse it. This path builds
  // an adapter without installing the recipe.
  auto other = NewAdapterFromRaw(doc.dump());
  ASSERT_TRUE(other) << other.error().Message();
  Filled o = DryRun(*other, address);
  EXPECT_TRUE(o.Err) << o.Err.error().Message();
  EXPECT_FALSE(CountryRequired(o.Result)) << base::json::Marshal(o.Result.Fields).value_or("");
  EXPECT_EQ(o.Result.AdapterOrigin, "downloaded");
}

}  // namespace
}  // namespace kestrova::apply
