/*
 * Checks what the build grants a recipe and how the built-in set and the registry apply it. The
 * first group builds small documents and compares the exact refusal messages, fingerprints,
 * destination rules and adapter identity. The second runs the four first-party adapters on
 * addresses alone. The third works on the process-wide set of built-in recipes, which its fixture
 * empties around each test, and follows packages from the embedded bytes to a registry lookup.
 * Many expectations are literal texts or hashes, so a changed message, table row or JSON key shows
 * up here.
 */
#include "apply/adapters/recipe/recipe_adapter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "apply/adapters/recipe/firstparty.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/adapters/recipe/registry_testing.h"
#include "apply/page/errors.h"
#include "base/hash.h"

namespace kestrova::apply {
namespace {

using Json = base::json::Value;

// A recipe document of a new integration; cases change one thing.
Json Doc(const std::string& id, const std::string& source, std::vector<std::string> hosts) {
  // Leaves out every optional part that a case may add, such as query markers, a frame or
  // autoReady, so a refusal can be traced to the one thing changed.
  return Json{{"schema", 1},
              {"id", id},
              {"version", "1.0.0"},
              {"variant", "default"},
              {"source", source},
              {"match", {{"hosts", hosts}}},
              {"form", {{"roots", {"form#apply"}}}},
              {"submit", {{"buttons", {"button[type=submit]"}}, {"success", {"#thanks"}}}}};
}

// A failed load is recorded without ending the test, so the caller must check for null before
// using the result.
recipePtr LoadRecipe(const Json& d) {
  auto r = recipes::LoadRecipe(d.dump());
  EXPECT_TRUE(r) << d.dump() << ": " << (r ? "" : r.error().Message());
  return r ? *r : nullptr;
}

// Expects success and gives null otherwise; refusals are tested by calling newRecipeAdapter
// directly.
std::shared_ptr<recipeAdapter> Build(const Json& d, const std::string& origin) {
  auto a = newRecipeAdapter(LoadRecipe(d), origin);
  EXPECT_TRUE(a) << (a ? "" : a.error().Message());
  return a ? *a : nullptr;
}

base::url::URL U(const std::string& s) {
  auto u = base::url::Parse(s);
  EXPECT_TRUE(u) << s;
  return u ? *u : base::url::URL{};
}

// Opened in binary mode because the bytes are hashed and compared exactly. A missing file gives an
// empty string, which the caller has to rule out.
std::string BuiltinFile(const std::string& board) {
  std::ifstream in(std::string(KESTROVA_TESTDATA) + "/../builtin/" + board + ".json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One row for each refusal of newRecipeAdapter on a loaded recipe, mixed with rows that must be
// built. The null recipe comes last, because it has no document to load.
TEST(RecipeAuthority, NewRecipeAdapterRefusesWhatTheBuildDoesNotGrant) {
  // Takes the document by value, so a change stays inside its own row.
  auto with = [](Json d, auto&& change) {
    change(d);
    return d;
  };
  struct Case {
    std::string what;
    Json doc;
    std::string origin;
    std::string message;  // empty: built
  };
  const std::string na = "apply: recipe not authorized: ";
  // Some rows also pin the order of the checks: "firstparty.x" with source "greenhouse" breaks the
  // id rule too, yet must report the reserved source. The three host rows fail for different
  // reasons: "co.uk" has no registrable domain, while the LinkedIn and Indeed hosts have one and
  // are refused by name.
  const Case cases[] = {
      {"new integration on its own hosts", Doc("firstparty.acme", "acme", {"jobs.acme.com"}), "downloaded", ""},
      {"unknown origin", Doc("firstparty.acme", "acme", {"jobs.acme.com"}), "trusted",
       na + "unknown policy \"trusted\""},
      {"reserved source", Doc("firstparty.x", "greenhouse", {"jobs.acme.com"}), "verified",
       na + "this source still requires its installed native adapter"},
      {"id is not firstparty.<source>", Doc("maker.acme", "acme", {"jobs.acme.com"}), "verified",
       na + "new integrations must use firstparty.<source>"},
      {"new integration with query markers",
       with(Doc("firstparty.acme", "acme", {"jobs.acme.com"}), [](Json& d) { d["match"]["queryParams"] = {"acme_jid"}; }),
       "verified", na + "generic recipes cannot authorize query markers or embedded origins"},
      {"new integration with a frame",
       with(Doc("firstparty.acme", "acme", {"jobs.acme.com"}), [](Json& d) { d["navigation"]["iframe"] = "iframe#app"; }),
       "verified", na + "generic recipes cannot authorize query markers or embedded origins"},
      {"public suffix host", Doc("firstparty.acme", "acme", {"co.uk"}), "verified", na + "restricted recipe host"},
      {"aggregator host", Doc("firstparty.acme", "acme", {"www.linkedin.com"}), "verified",
       na + "restricted recipe host"},
      {"indeed host", Doc("firstparty.acme", "acme", {"br.indeed.com"}), "verified", na + "restricted recipe host"},
      {"built-in id with another source", Doc("firstparty.lever", "acme", {"lever.co"}), "bundled",
       na + "adapter \"firstparty.lever\" source \"acme\" is not \"lever\""},
      {"built-in id, autoReady where the row allows it",
       with(Doc("firstparty.lever", "lever", {"lever.co"}), [](Json& d) { d["autoReady"] = true; }), "verified", ""},
      {"built-in id, autoReady where the row does not",
       with(Doc("firstparty.quickin", "quickin", {"jobs.quickin.io"}), [](Json& d) { d["autoReady"] = true; }),
       "bundled", na + "native authority does not permit autonomous submission"},
      {"host outside the row (case ignored)", Doc("firstparty.lever", "lever", {"LEVER.CO", "evil.com"}),
       "bundled", ""},
      {"another query marker",
       with(Doc("firstparty.greenhouse", "greenhouse", {"greenhouse.io"}),
            [](Json& d) { d["match"]["queryParams"] = {"jid"}; }),
       "bundled", na + "match.queryParams entry \"jid\" is outside the installed host authority"},
      {"application path outside the row",
       with(Doc("firstparty.lever", "lever", {"lever.co"}),
            [](Json& d) { d["navigation"]["applicationPath"] = {{"hosts", {"jobs.lever.co"}}, {"suffix", "/apply"}}; }),
       "bundled", na + "navigation.applicationPath.hosts entry \"jobs.lever.co\" is outside the installed host authority"},
  };
  for (const Case& c : cases) {
    Json doc = c.doc;
    // Tested on requireSubset alone and not through a document; the rest of the loop is skipped
    // for this row.
    if (c.what == "host outside the row (case ignored)") {
      // Hosts in documents are lower-case; the subset test itself ignores case.
      EXPECT_TRUE(requireSubset("match.hosts", {"LEVER.CO"}, {"lever.co"})) << c.what;
      // The first entry is allowed, so the message must name the second one.
      auto s = requireSubset("match.hosts", {"lever.co", "evil.com"}, {"lever.co"});
      ASSERT_FALSE(s) << c.what;
      EXPECT_EQ(s.error().Message(), na + "match.hosts entry \"evil.com\" is outside the installed host authority");
      continue;
    }
    recipePtr r = LoadRecipe(doc);
    // The document has to load, otherwise the refusal would come from the loader and not from the
    // authority check.
    ASSERT_TRUE(r) << c.what;
    auto a = newRecipeAdapter(r, c.origin);
    if (c.message.empty()) {
      EXPECT_TRUE(a) << c.what << ": " << (a ? "" : a.error().Message());
    } else {
      ASSERT_FALSE(a) << c.what;
      EXPECT_EQ(a.error().Message(), c.message) << c.what;
      // The wrapped error kind is checked beside the text, because callers can tell refusals apart
      // with base::Is.
      EXPECT_TRUE(base::Is(a.error(), ErrRecipeNotAuthorized)) << c.what;
    }
  }
  auto none = newRecipeAdapter(nullptr, "bundled");
  ASSERT_FALSE(none);
  // A missing recipe is a different kind of error from a forbidden one, even with a valid origin.
  EXPECT_TRUE(base::Is(none.error(), ErrBundledRecipeUnavailable));
  EXPECT_EQ(none.error().Message(), "apply: bundled recipe unavailable: nil recipe");
}

// Writes the expected JSON out by hand, so that key order, null lists, left-out keys and escapes
// are all fixed. A change in any of them would alter the fingerprint of an unchanged authority.
TEST(RecipeAuthority, FingerprintIsTheSha256OfTheCompactJSON) {
  // Sets only source and hosts: the three optional lists must appear as null, while the step list
  // and the native policy disappear.
  recipeAuthority bare{.Source = "acme", .Hosts = std::vector<std::string>{"jobs.acme.com"}};
  const std::string bareJSON =
      R"j({"Source":"acme","Hosts":["jobs.acme.com"],"QueryParams":null,"FillEndpoints":null,)j"
      R"j("UploadEndpoints":null,"AutoSubmit":false})j";
  EXPECT_EQ(recipePolicy(bare), "1:" + base::Sha256Hex(bareJSON));

  // UploadEndpoints is set but empty and must be written "[]", not null; the two hash differently.
  recipeAuthority full{.Source = "acme",
                       .Hosts = std::vector<std::string>{"a.com", "b.com"},
                       .QueryParams = std::vector<std::string>{"acme_jid"},
                       .FillEndpoints = std::vector<std::string>{"^https://a\\.com/x\\?op=A(&|$)"},
                       .UploadEndpoints = std::vector<std::string>{},
                       .StepEndpoints = {"POST ^https://a\\.com/<step>"},
                       .NativePolicy = "acme.v1",
                       .AutoSubmit = true};
  const std::string fullJSON =
      R"j({"Source":"acme","Hosts":["a.com","b.com"],"QueryParams":["acme_jid"],)j"
      R"j("FillEndpoints":["^https://a\\.com/x\\?op=A(\u0026|$)"],"UploadEndpoints":[],)j"
      R"j("StepEndpoints":["POST ^https://a\\.com/\u003cstep\u003e"],"NativePolicy":"acme.v1","AutoSubmit":true})j";
  EXPECT_EQ(recipePolicy(full), "1:" + base::Sha256Hex(fullJSON));

  // An empty step list is left out like an absent one.
  full.StepEndpoints.clear();
  full.NativePolicy.clear();
  // Two keys are gone compared with the full text, while the empty upload list stays.
  const std::string trimmed =
      R"j({"Source":"acme","Hosts":["a.com","b.com"],"QueryParams":["acme_jid"],)j"
      R"j("FillEndpoints":["^https://a\\.com/x\\?op=A(\u0026|$)"],"UploadEndpoints":[],"AutoSubmit":true})j";
  EXPECT_EQ(recipePolicy(full), "1:" + base::Sha256Hex(trimmed));
}

// Fixes the table's order, its link between id and source, and the three boards that may send on
// their own. It then checks that RecipePermissions agrees with the table.
TEST(RecipeAuthority, TableRowsAndPermissions) {
  EXPECT_EQ(builtinAuthorityIDs(),
            (std::vector<std::string>{"firstparty.smartrecruiters", "firstparty.gupy", "firstparty.workday",
                                      "firstparty.solides", "firstparty.inhire", "firstparty.recruitee",
                                      "firstparty.greenhouse", "firstparty.lever", "firstparty.ashby",
                                      "firstparty.quickin", "firstparty.workable"}));
  for (const std::string& id : builtinAuthorityIDs()) {
    auto row = builtinAuthority(id);
    ASSERT_TRUE(row) << id;
    // newRecipeAdapter demands this same form from new integrations, so built-in and new ids
    // follow one naming rule.
    EXPECT_EQ("firstparty." + row->Source, id);
    bool autonomous = id == "firstparty.greenhouse" || id == "firstparty.lever" || id == "firstparty.ashby";
    EXPECT_EQ(row->AutoSubmit, autonomous) << id;
    // Every endpoint pattern compiles and is anchored on the secure scheme.
    for (const auto* l : {&row->FillEndpoints, &row->UploadEndpoints}) {
      // A list that was never set counts as empty here, so rows without endpoints pass.
      for (const std::string& p : l->value_or(std::vector<std::string>{})) {
        EXPECT_TRUE(base::Regex::Compile(p)) << p;
        EXPECT_TRUE(p.starts_with("^https://")) << p;
      }
    }
  }
  EXPECT_FALSE(builtinAuthority("firstparty.acme"));

  // The Ashby row's "&" is hashed in its escaped form.
  auto ashby = builtinAuthority("firstparty.ashby");
  auto text = base::json::Marshal(*ashby);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\\u0026|$"), std::string::npos);
  // Holds as long as no step requests were registered for Ashby in this process; a registered list
  // would bring the key back.
  EXPECT_EQ(text->find("StepEndpoints"), std::string::npos);

  auto perm = RecipePermissions(BaselinePackage("firstparty.greenhouse"));
  ASSERT_TRUE(perm) << perm.error().Message();
  EXPECT_EQ(perm->first, 1);
  // RecipePermissions drops the "1:", so it is put back before comparing. The two agree because a
  // built-in id is hashed by its row and not by what the recipe asks for.
  EXPECT_EQ("1:" + perm->second, recipePolicy(*builtinAuthority("firstparty.greenhouse")));
  auto bad = RecipePermissions(R"({"schema": 1})");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(base::Is(bad.error(), ErrInvalidRecipe));
  // This document loads without trouble; it is the host "evil.com" outside the Lever row that
  // makes it fail, hence the other error kind.
  auto outside = RecipePermissions(Doc("firstparty.lever", "lever", {"evil.com"}).dump());
  ASSERT_FALSE(outside);
  EXPECT_TRUE(base::Is(outside.error(), ErrRecipeNotAuthorized));
}

// Builds one document under two origins, so that any difference in the answers comes from the
// origin alone.
TEST(RecipeAuthority, OriginDecidesDestinations) {
  Json d = Doc("firstparty.greenhouse", "greenhouse", {"greenhouse.io"});
  d["match"]["queryParams"] = {"gh_jid"};
  // A marker page counts only when the recipe has both a query marker and a frame, so the document
  // needs this line as well as the one above.
  d["navigation"]["iframe"] = "iframe#grnhse_iframe";
  auto bundled = Build(d, "bundled");
  auto downloaded = Build(d, "downloaded");
  ASSERT_TRUE(bundled && downloaded);

  const std::string entry = "https://careers.acme.com/jobs?gh_jid=42";
  struct Case {
    std::string address;
    bool downloaded;
  };
  // The column is for the downloaded adapter. Plain http and a login in the address are refused
  // even on the board's host, and "greenhouse.io.evil.com" only starts with the board's name. The
  // last four rows take the marker route: it needs https, a value that is not empty and a host
  // that is no aggregator.
  const Case cases[] = {
      {"https://boards.greenhouse.io/acme/jobs/42", true},
      {"http://boards.greenhouse.io/acme/jobs/42", false},
      {"https://user@boards.greenhouse.io/acme", false},
      {"https://greenhouse.io.evil.com/", false},
      {entry, true},
      {"https://careers.acme.com/jobs?gh_jid=", false},
      {"http://careers.acme.com/jobs?gh_jid=42", false},
      {"https://www.linkedin.com/jobs?gh_jid=42", false},
  };
  for (const Case& c : cases) {
    // The bundled adapter accepts every row, including those refused for the other origin.
    EXPECT_TRUE(bundled->AuthorizesDestination(U(c.address))) << c.address;
    EXPECT_EQ(downloaded->AuthorizesDestination(U(c.address)), c.downloaded) << c.address;
  }
  // An empty function converts to false: for a bundled adapter there is no test to run.
  EXPECT_FALSE(bundled->destinationScopes(U(entry)).first);

  auto [guard, run] = downloaded->destinationScopes(U(entry));
  ASSERT_TRUE(guard && run);
  // The guard compares scheme, host and path of the entry page, so another query passes. The next
  // two lines show the limits: the run test refuses that same page, and the guard refuses another
  // path.
  EXPECT_TRUE(guard(U("https://careers.acme.com/jobs?other=1")));
  EXPECT_FALSE(run(U("https://careers.acme.com/jobs?other=1")));
  EXPECT_FALSE(guard(U("https://careers.acme.com/elsewhere")));
  EXPECT_TRUE(run(U("https://boards.greenhouse.io/embed/job_app?for=acme")));
  // A destination without an address is refused.
  EXPECT_FALSE(guard(std::nullopt));
  // This start is on the board's own host, so the guard gets no extra page, and the marker page
  // that was a valid entry above is now refused.
  auto [g2, r2] = downloaded->destinationScopes(U("https://boards.greenhouse.io/acme/jobs/1"));
  EXPECT_FALSE(g2(U("https://careers.acme.com/jobs?gh_jid=42")));
}

TEST(RecipeAuthority, AdapterInfoAndExtras) {
  Json d = Doc("firstparty.ashby", "ashby", {"ashbyhq.com"});
  // The Ashby row allows autonomous sending, but without this flag in the recipe AutoSubmit would
  // be false and Beta true.
  d["autoReady"] = true;
  auto a = Build(d, "verified");
  ASSERT_TRUE(a);
  apply::AdapterInfo info = a->AdapterInfo();
  EXPECT_EQ(info.ID, "firstparty.ashby");
  EXPECT_EQ(info.Variant, "default");
  EXPECT_FALSE(info.VariantDeferred);
  EXPECT_TRUE(info.AutoSubmit);
  EXPECT_FALSE(a->Beta());
  EXPECT_EQ(info.Origin, "verified");
  EXPECT_EQ(info.Policy, recipePolicy(*builtinAuthority("firstparty.ashby")));
  // Endpoint counts come from the table row; the document itself names no endpoints.
  EXPECT_EQ(a->FillEndpoints().size(), 2u);
  EXPECT_EQ(a->UploadEndpoints().size(), 1u);
  EXPECT_EQ(a->MinTimeout(), base::Duration{});
  // The same pointer is expected, since a snapshot shares the adapter and does not copy it.
  EXPECT_EQ(a->Snapshot().get(), a.get());

  Json v = Doc("firstparty.acme", "acme", {"jobs.acme.com"});
  // Form and submit move into the variant, so the top-level ones are removed first.
  v.erase("form");
  v.erase("submit");
  v["variants"] = Json::array({Json{{"name", "main"},
                                    {"default", true},
                                    {"form", {{"roots", {"form"}}}},
                                    {"submit", {{"buttonText", "Send"}, {"successUrl", {"/thanks"}}}}}});
  auto routed = Build(v, "downloaded");
  ASSERT_TRUE(routed);
  // Even one named variant marked as default leaves the choice open, so the flag is set and the
  // name is empty.
  EXPECT_TRUE(routed->AdapterInfo().VariantDeferred);
  EXPECT_EQ(routed->AdapterInfo().Variant, "");
  // The recipe does not ask for autoReady, and the authority made from it grants none either.
  EXPECT_TRUE(routed->Beta());

  auto wd = recipes::LoadRecipe(BaselinePackage("firstparty.workday"));
  ASSERT_TRUE(wd);
  auto workday = newRecipeAdapter(*wd, "bundled");
  ASSERT_TRUE(workday);
  EXPECT_EQ((*workday)->MinTimeout(), 15 * base::Minute);

  // Sólides pages must also be ones its filler takes.
  auto so = recipes::LoadRecipe(BaselinePackage("firstparty.solides"));
  ASSERT_TRUE(so);
  auto solides = newRecipeAdapter(*so, "bundled");
  ASSERT_TRUE(solides);
  // The portal's own host is judged by path: "/vaga/" with a number passes, "/empresas" on the
  // next line does not.
  EXPECT_TRUE((*solides)->Match(U("https://vagas.solides.com.br/vaga/123456")));
  EXPECT_FALSE((*solides)->Match(U("https://vagas.solides.com.br/empresas")));
  // A company's sub-site is accepted by its host.
  EXPECT_TRUE((*solides)->Match(U("https://acme.vagas.solides.com.br/vaga/9")));
  // "solides.com.br" is a parent of the listed host and not below it, so a vacancy-like path does
  // not help.
  EXPECT_FALSE((*solides)->Match(U("https://solides.com.br/vaga/9")));

  // An adapter no shared pointer owns has no snapshot of its own.
  recipeAdapter loose((*solides)->recipe(), (*solides)->authority(), "bundled");
  // The object lives on the stack and was made by the public constructor, so its weak reference is
  // empty.
  EXPECT_EQ(loose.Snapshot(), nullptr);
}

// Gives each address to all four adapters, which also shows that no address in the table is
// claimed by two of them.
TEST(FirstPartyAdapters, MatchByHostAndMarker) {
  struct Case {
    std::string address;
    bool greenhouse, lever, ashby, quickin;
  };
  // Marker rows use an employer's host, where only the query can decide. "quickin.io" is refused
  // because that adapter knows just "jobs.quickin.io", which is not a parent of it.
  const Case cases[] = {
      {"https://boards.greenhouse.io/acme/jobs/1", true, false, false, false},
      {"https://careers.acme.com/open?gh_jid=123", true, false, false, false},
      {"https://careers.acme.com/open?gh_jid=", false, false, false, false},
      {"https://jobs.lever.co/acme/1", false, true, false, false},
      {"https://jobs.ashbyhq.com/acme/1", false, false, true, false},
      {"https://careers.acme.com/?ashby_jid=7", false, false, true, false},
      {"https://jobs.quickin.io/acme/jobs/1", false, false, false, true},
      {"https://quickin.io/", false, false, false, false},
  };
  Greenhouse g;
  Lever l;
  Ashby a;
  Quickin q;
  for (const Case& c : cases) {
    base::url::URL u = U(c.address);
    EXPECT_EQ(g.Match(u), c.greenhouse) << c.address;
    EXPECT_EQ(l.Match(u), c.lever) << c.address;
    EXPECT_EQ(a.Match(u), c.ashby) << c.address;
    EXPECT_EQ(q.Match(u), c.quickin) << c.address;
  }
  // The adapters pass on their table rows unchanged; this test installs no recipe to get them.
  EXPECT_EQ(g.FillEndpoints(), builtinAuthority("firstparty.greenhouse")->FillEndpoints.value());
  EXPECT_EQ(l.UploadEndpoints(), builtinAuthority("firstparty.lever")->UploadEndpoints.value());
}

// The built-in set is process-wide: each test starts from an empty one.
class BuiltinRecipes : public ::testing::Test {
 protected:
  // Emptying the set on both sides keeps earlier tests from reaching this one, and this one's
  // recipes from reaching tests outside the fixture.
  void SetUp() override { testing::resetBundled(); }
  void TearDown() override { testing::resetBundled(); }
};

// Compares the embedded packages with the JSON files in the source tree, byte for byte and by
// digest, then installs them all.
TEST_F(BuiltinRecipes, EveryShippedPackageIsItsBaselineRow) {
  const std::pair<std::string, std::string> names[] = {
      {"firstparty.ashby", "Ashby"},           {"firstparty.greenhouse", "Greenhouse"},
      {"firstparty.gupy", "Gupy"},             {"firstparty.inhire", "Inhire"},
      {"firstparty.lever", "Lever"},           {"firstparty.quickin", "Quickin"},
      {"firstparty.recruitee", "Recruitee"},   {"firstparty.smartrecruiters", "SmartRecruiters"},
      {"firstparty.solides", "Sólides"},       {"firstparty.workable", "Workable"},
      {"firstparty.workday", "Workday"},
  };
  const auto& rows = BaselineRecipes();
  // Stops before the loop if the counts differ, because both lists are read with the same index.
  ASSERT_EQ(rows.size(), std::size(names));
  for (size_t i = 0; i < rows.size(); ++i) {
    const BaselineRecipe& row = rows[i];
    EXPECT_EQ(row.ID, names[i].first);
    EXPECT_EQ(row.Name, names[i].second);
    // "firstparty.lever" becomes "lever", the name of the file without its ending. The check on
    // the next line keeps a file that could not be read from being compared as an empty package.
    std::string file = BuiltinFile(row.ID.substr(std::string("firstparty.").size()));
    ASSERT_FALSE(file.empty()) << row.ID;
    EXPECT_EQ(row.Digest, base::Sha256Hex(file)) << row.ID;
    EXPECT_EQ(BaselinePackage(row.ID), file) << row.ID;
    auto r = InstallBundled(file);
    ASSERT_TRUE(r) << row.ID << ": " << r.error().Message();
    EXPECT_EQ((*r)->Version(), row.Version);
    // Three packages are at 1.1.0 and the rest at 1.0.0; raising a package's version means
    // changing this line too.
    bool v11 = row.ID == "firstparty.gupy" || row.ID == "firstparty.solides" || row.ID == "firstparty.workday";
    EXPECT_EQ(row.Version, v11 ? "1.1.0" : "1.0.0") << row.ID;
  }
  std::vector<recipePtr> set = BundledRecipes();
  ASSERT_EQ(set.size(), rows.size());
  // The strict comparison proves the order and also that no id appears twice.
  for (size_t i = 1; i < set.size(); ++i) EXPECT_LT(set[i - 1]->ID(), set[i]->ID());
  EXPECT_TRUE(BundledError());
}

TEST_F(BuiltinRecipes, InstallIsExactAndIdempotent) {
  std::string gh(BaselinePackage("firstparty.greenhouse"));
  auto first = InstallBundled(gh);
  auto again = InstallBundled(gh);
  ASSERT_TRUE(first && again);
  // The second install gives back the recipe object of the first, so the set still holds one
  // entry.
  EXPECT_EQ(first->get(), again->get());
  EXPECT_EQ(BundledRecipes().size(), 1u);

  // One byte more (a trailing blank) still loads, but is not the build's.
  auto off = InstallBundled(gh + " ");
  // A recipe's identity is its exact bytes: a blank that changes nothing in the JSON still changes
  // the digest.
  ASSERT_FALSE(off);
  EXPECT_TRUE(base::Is(off.error(), ErrRecipeNotAuthorized));
  EXPECT_EQ(off.error().Message(),
            "apply: recipe not authorized: firstparty.greenhouse@1.0.0 is not this build's baseline recipe");
  // A valid recipe that is not among the shipped packages gets the same refusal, with its own id
  // and version in the message.
  auto stranger = InstallBundled(Doc("firstparty.acme", "acme", {"jobs.acme.com"}).dump());
  ASSERT_FALSE(stranger);
  EXPECT_EQ(stranger.error().Message(),
            "apply: recipe not authorized: firstparty.acme@1.0.0 is not this build's baseline recipe");
  // Here the loader fails first, so the error is about an invalid recipe and not about permission.
  auto broken = InstallBundled("{");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(base::Is(broken.error(), ErrInvalidRecipe));
  // None of the three refused installs has left anything in the set.
  EXPECT_EQ(BundledRecipes().size(), 1u);

  auto found = BundledRecipe("firstparty.greenhouse", "default");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->get(), first->get());
  // Variant names are matched with letter case, unlike the entries of an authority list.
  EXPECT_FALSE(BundledRecipe("firstparty.greenhouse", "Default"));
  EXPECT_FALSE(BundledRecipe("firstparty.lever", "default"));
}

TEST_F(BuiltinRecipes, NothingInstalled) {
  EXPECT_TRUE(BundledRecipes().empty());
  // An id without a recipe still gets an identity, but only the id is filled in.
  apply::AdapterInfo info = bundledAdapterInfo("firstparty.greenhouse");
  EXPECT_EQ(info.ID, "firstparty.greenhouse");
  EXPECT_TRUE(info.Digest.empty() && info.Version.empty() && info.Origin.empty() && info.Policy.empty());
  // Of the four, Quickin is the only one that reports GenericWithoutRecipe, so it alone stands
  // aside.
  EXPECT_TRUE(StandsAside(Quickin{}));
  EXPECT_FALSE(StandsAside(Greenhouse{}));
  EXPECT_FALSE(StandsAside(Lever{}));
  EXPECT_FALSE(StandsAside(Ashby{}));
  EXPECT_TRUE(Quickin{}.Beta());

  Greenhouse g;
  // A default page, an empty applicant and no answerer are enough, because the fill ends with the
  // missing recipe. The failure comes back in the result's Err field, naming the id and the
  // "default" variant.
  Filled f = g.Fill(base::Background(), cdp::Page{}, Applicant{}, nullptr, apply::Mode::DryRun);
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrRecipeNotFound));
  EXPECT_EQ(f.Err.error().Message(), "apply: recipe not found: firstparty.greenhouse@default");

  auto a = NewBundledAdapter("firstparty.lever", "default");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().Message(), "apply: recipe not found: firstparty.lever@default");
}

// The counterpart of the test before: once the baseline is installed, the same calls report a full
// identity.
TEST_F(BuiltinRecipes, InstalledIdentity) {
  ASSERT_TRUE(InstallBaseline());
  // One board that may send on its own and one that may not, so both values of AutoSubmit are seen
  // below.
  for (const char* id : {"firstparty.greenhouse", "firstparty.quickin"}) {
    apply::AdapterInfo info = bundledAdapterInfo(id);
    auto r = BundledRecipe(id, "default");
    ASSERT_TRUE(r);
    EXPECT_EQ(info.Digest, (*r)->Digest());
    EXPECT_EQ(info.Version, "1.0.0");
    EXPECT_EQ(info.Variant, "default");
    EXPECT_EQ(info.Origin, "bundled");
    EXPECT_EQ(info.Policy, recipePolicy(*builtinAuthority(id)));
    EXPECT_FALSE(info.VariantDeferred);
  }
  EXPECT_TRUE(bundledAdapterInfo("firstparty.greenhouse").AutoSubmit);
  EXPECT_FALSE(bundledAdapterInfo("firstparty.quickin").AutoSubmit);
  EXPECT_FALSE(StandsAside(Quickin{}));
  // Installing the recipe ends the standing aside but not the beta state, since the Quickin row
  // does not grant autonomous sending.
  EXPECT_TRUE(Quickin{}.Beta());
  EXPECT_EQ(Greenhouse{}.AdapterInfo().Digest, bundledAdapterInfo("firstparty.greenhouse").Digest);
}

// Follows one package through a registry: built in, installed again, clashing, replaced by a newer
// version, and refused.
TEST_F(BuiltinRecipes, Registry) {
  Registry before;
  ASSERT_TRUE(InstallBundled(BaselinePackage("firstparty.lever")));
  std::unique_ptr<Registry> made = NewRegistry();
  Registry& after = *made;
  std::string digest = (*BundledRecipe("firstparty.lever", "default"))->Digest();
  // This registry was made before the install and does not pick up the recipe; the one made
  // afterwards has it. Built-in recipes must therefore be installed before the registry is
  // created.
  EXPECT_FALSE(before.LookupDigest(digest));
  EXPECT_TRUE(after.LookupDigest(digest));

  // The exact built-in bytes, downloaded and verified, keep their origin.
  auto same = after.InstallVerified(BaselinePackage("firstparty.lever"));
  ASSERT_TRUE(same) << same.error().Message();
  auto a = after.AdapterByDigest(digest);
  ASSERT_TRUE(a) << a.error().Message();
  // The bytes match a built-in recipe, so the entry stays "bundled" and does not turn into
  // "verified".
  EXPECT_EQ(infoOf(**a)->Origin, "bundled");

  // Other bytes under the same id, variant and version are refused.
  Json other = Doc("firstparty.lever", "lever", {"lever.co"});
  // The document is version 1.0.0 with variant "default", like the shipped Lever package, but its
  // digest differs.
  auto clash = after.InstallVerified(other.dump());
  ASSERT_FALSE(clash);
  EXPECT_TRUE(base::Is(clash.error(), ErrRecipeVersionExists));
  EXPECT_EQ(clash.error().Message(),
            "apply: recipe version already exists with different bytes: firstparty.lever@1.0.0");
  // The refused install has not disturbed the entry that was there.
  EXPECT_EQ((*after.LookupDigest(digest))->Digest(), digest);

  // A newer version is installed beside it, as a verified recipe.
  other["version"] = "1.1.0";
  // The version is part of the key, so 1.1.0 does not clash with 1.0.0.
  auto newer = after.InstallVerified(other.dump());
  ASSERT_TRUE(newer) << newer.error().Message();
  auto na = after.AdapterByDigest((*newer)->Digest());
  ASSERT_TRUE(na);
  EXPECT_EQ(infoOf(**na)->Origin, "verified");
  EXPECT_EQ(infoOf(**na)->Version, "1.1.0");

  // This document also reuses version 1.0.0, yet the error is about permission: the authority is
  // checked before the version clash.
  auto outside = after.InstallVerified(Doc("firstparty.lever", "lever", {"evil.com"}).dump());
  ASSERT_FALSE(outside);
  EXPECT_TRUE(base::Is(outside.error(), ErrRecipeNotAuthorized));

  auto missing = after.AdapterByDigest("00ff");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "apply: recipe not found: digest 00ff");

  // The same bytes were just installed as verified, but an adapter made straight from raw text is
  // marked "downloaded" whatever the registry holds.
  auto raw = NewAdapterFromRaw(other.dump());
  ASSERT_TRUE(raw);
  EXPECT_EQ(infoOf(**raw)->Origin, "downloaded");
}

}  // namespace
}  // namespace kestrova::apply
