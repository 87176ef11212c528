#include "recipes/recipe.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/hash.h"

namespace kestrova::recipes {
namespace {

using Json = base::json::Value;

const std::string kInvalid = "apply: invalid recipe: ";

// A recipe that passes every rule; cases change one thing.
Json Valid() {
  return Json::parse(R"({
    "schema": 1, "id": "maker.acme", "version": "1.2.0", "variant": "default", "source": "acme",
    "match": {"hosts": ["jobs.acme.com"], "queryParams": ["acme_jid"]},
    "form": {"roots": ["form#apply"], "wizard": {"next": ["button.next"], "maxSteps": 3}},
    "submit": {"buttons": ["button[type=submit]"], "success": ["#thanks"],
               "successText": "(?i)thank you for applying"}
  })");
}

Json Variant(std::string name, Json when) {
  Json v = {{"name", name},
            {"form", {{"roots", {"form"}}}},
            {"submit", {{"buttonText", "Send"}, {"successUrl", {"/thanks"}}}}};
  if (when.is_null()) v["default"] = true;
  else v["when"] = when;
  return v;
}

Json WithVariants(std::vector<Json> variants) {
  Json d = Valid();
  d.erase("form");
  d.erase("submit");
  d["variants"] = variants;
  return d;
}

base::Result<std::shared_ptr<const Recipe>> Load(const Json& d) { return LoadRecipe(d.dump()); }

void ExpectRefused(const Json& d, const std::string& detail, const std::string& what) {
  auto r = Load(d);
  ASSERT_FALSE(r.has_value()) << what;
  EXPECT_EQ(r.error().Message(), kInvalid + detail) << what;
  EXPECT_TRUE(base::Is(r.error(), ErrInvalidRecipe)) << what;
}

// Each document loads when its detail is empty, else fails with it.
template <size_t N>
void ExpectCases(const std::pair<Json, std::string> (&cases)[N]) {
  for (const auto& [doc, detail] : cases) {
    if (detail.empty()) {
      auto r = Load(doc);
      EXPECT_TRUE(r) << doc.dump() << ": " << r.error().Message();
    } else {
      ExpectRefused(doc, detail, doc.dump());
    }
  }
}

template <class Fn>
Json Edit(Json d, Fn fn) {
  fn(d);
  return d;
}

TEST(LoadRecipe, AcceptsAndKeepsTheExactBytes) {
  std::string text = Valid().dump(2);
  auto r = LoadRecipe(text);
  ASSERT_TRUE(r) << r.error().Message();
  const Recipe& rc = **r;
  EXPECT_EQ(rc.Raw(), text);
  EXPECT_EQ(rc.Digest(), base::Sha256Hex(text));
  EXPECT_EQ(rc.Info(), (RecipeInfo{1, "maker.acme", "1.2.0", "default", base::Sha256Hex(text), "acme"}));
  EXPECT_EQ(rc.Variants(), std::vector<std::string>{"default"});
  EXPECT_FALSE(rc.RequiresVariantRouting());
  EXPECT_FALSE(rc.RequiresWords());
  EXPECT_EQ(rc.WordsVersion(), "");
  ASSERT_TRUE(rc.SuccessPattern().has_value());
  EXPECT_TRUE(rc.SuccessPattern()->Match("Thank you for applying!"));
  EXPECT_EQ(*base::json::Marshal(rc.Info()),
            R"({"schema":1,"id":"maker.acme","version":"1.2.0","variant":"default","digest":")" +
                base::Sha256Hex(text) + R"(","source":"acme"})");

  Recipe none;
  EXPECT_EQ(none.Info(), RecipeInfo{});
  EXPECT_TRUE(none.Variants().empty());
  EXPECT_TRUE(none.Raw().empty());
  EXPECT_FALSE(none.Match(nullptr));
  EXPECT_FALSE(none.AuthorizesHost("jobs.acme.com"));
}

TEST(LoadRecipe, SizeAndReading) {
  auto empty = LoadRecipe("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), kInvalid + "empty document");

  // Padding with white space: exactly 262,144 bytes pass the size check.
  std::string text = Valid().dump();
  std::string exact = text + std::string(kMaxRecipeBytes - text.size(), ' ');
  EXPECT_TRUE(LoadRecipe(exact).has_value());
  auto over = LoadRecipe(exact + " ");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message(), kInvalid + "262145 bytes exceeds 262144");
  EXPECT_TRUE(base::Is(over.error(), ErrInvalidRecipe));

  const std::pair<std::string, std::string> cases[] = {
      {text + "{}", "document contains a trailing JSON value"},
      {R"({"schema":1,"Schema":1})", R"(duplicate JSON object key "Schema" (keys are compared case-insensitively))"},
      {R"({"ID":"x"})", R"(JSON object key "ID" is not an exact field name)"},
      {R"({"form":{"roots":["a"],"extra":1}})", R"(JSON object key "extra" is not an exact field name)"},
      {R"({"schema":"1"})", "json: cannot unmarshal string into field recipeFile.schema of type int"},
  };
  for (const auto& [doc, detail] : cases) {
    auto r = LoadRecipe(doc);
    ASSERT_FALSE(r) << doc;
    EXPECT_EQ(r.error().Message(), kInvalid + detail);
    EXPECT_TRUE(base::Is(r.error(), ErrInvalidRecipe));
  }
}

TEST(LoadRecipe, TopLevelRules) {
  const std::pair<Json, std::string> cases[] = {
      {Edit(Valid(), [](Json& d) { d["schema"] = 2; }), "unsupported schema 2 (want 1)"},
      {Edit(Valid(), [](Json& d) { d["id"] = "Maker.acme"; }), R"(id "Maker.acme" is not a safe adapter ID)"},
      {Edit(Valid(), [](Json& d) { d["variant"] = ""; }), R"(variant "" is not a safe variant)"},
      {Edit(Valid(), [](Json& d) { d["variant"] = "with.dot"; }), ""},
      {Edit(Valid(), [](Json& d) { d["version"] = ""; }), R"(version "" is invalid)"},
      {Edit(Valid(), [](Json& d) { d["version"] = "1.0.0+b"; }),
       R"(version "1.0.0+b" must be strict SemVer without build metadata)"},
      {Edit(Valid(), [](Json& d) { d["version"] = "1.0"; }), R"(version "1.0" must be strict SemVer without build metadata)"},
      {Edit(Valid(), [](Json& d) { d["source"] = "-x"; }), R"(source "-x" is not a safe source)"},
      {Edit(Valid(), [](Json& d) { d["match"]["hosts"] = Json::array(); }), "match.hosts is empty"},
      {Edit(Valid(), [](Json& d) { d["match"]["hosts"] = {"Jobs.acme.com"}; }),
       R"(match.hosts entry "Jobs.acme.com" is not a safe bare host)"},
      {Edit(Valid(), [](Json& d) { d["match"]["hosts"] = {"jobs.acme.com."}; }),
       R"(match.hosts entry "jobs.acme.com." is not a safe bare host)"},
      {Edit(Valid(), [](Json& d) { d["match"]["hosts"] = {"acme"}; }), R"(match.hosts entry "acme" is not a safe bare host)"},
      {Edit(Valid(), [](Json& d) { d["match"]["hosts"] = {"acme.com:443"}; }),
       R"(match.hosts entry "acme.com:443" is not a safe bare host)"},
      {Edit(Valid(),
            [](Json& d) {
              d["match"]["hosts"] = Json::array();
              for (int i = 0; i < 17; ++i) d["match"]["hosts"].push_back("h" + std::to_string(i) + ".acme.com");
            }),
       "match.hosts has 17 entries (max 16)"},
      {Edit(Valid(), [](Json& d) { d["match"]["queryParams"] = {"gh-jid"}; }),
       R"(match.queryParams entry "gh-jid" is not a safe query parameter)"},
      {Edit(Valid(), [](Json& d) { d["navigation"]["iframe"] = "iframe[src^='javascript:']"; }),
       R"(navigation.iframe contains "javascript:")"},
      {Edit(Valid(), [](Json& d) { d["navigation"]["applicationPath"] = {{"hosts", {"a.acme.com"}}, {"suffix", "apply"}}; }),
       R"(navigation.applicationPath.suffix "apply" is invalid)"},
      {Edit(Valid(), [](Json& d) { d["navigation"]["applicationPath"] = {{"hosts", {"a.acme.com"}}, {"suffix", "/x?y"}}; }),
       R"(navigation.applicationPath.suffix "/x?y" is invalid)"},
      {Edit(Valid(), [](Json& d) { d["navigation"]["applicationPath"] = {{"suffix", "/apply"}}; }),
       "navigation.applicationPath.hosts is empty"},
      {Edit(Valid(), [](Json& d) { d["navigation"]["applicationPath"] = {{"hosts", {"a.acme.com"}}, {"suffix", "/apply"}}; }),
       ""},
  };
  ExpectCases(cases);
}

TEST(LoadRecipe, FormAndSubmitRules) {
  auto form = [](auto fn) { return Edit(Valid(), [&](Json& d) { fn(d["form"]); }); };
  auto submit = [](auto fn) { return Edit(Valid(), [&](Json& d) { fn(d["submit"]); }); };
  const std::pair<Json, std::string> cases[] = {
      {form([](Json& f) { f["roots"] = Json::array(); }), "form.roots has 0 entries (want 1..16)"},
      {form([](Json& f) { f["roots"] = {"a", ""}; }), "form.roots is empty"},
      {form([](Json& f) { f["openers"] = {{{"css", "button"}, {"text", "a+"}}}; }),
       "form.openers.text contains unsupported repetition; only optional outer whitespace may repeat"},
      {form([](Json& f) { f["autocomplete"] = {{{"input", "input"}}}; }), "form.autocomplete.options is empty"},
      {form([](Json& f) { f["afterFiles"] = {{"waitSelectors", Json::array()}}; }),
       "form.afterFiles.waitSelectors has 0 entries (want 1..8)"},
      {form([](Json& f) { f["afterFiles"] = {{"waitSelectors", {".done"}}, {"timeoutMs", 300001}}; }),
       "form.afterFiles.timeoutMs 300001 is out of bounds (0..300000)"},
      {form([](Json& f) { f["wizard"]["maxSteps"] = 65; }), "form.wizard.maxSteps 65 is out of bounds"},
      {form([](Json& f) { f["wizard"]["stepTimeoutMs"] = -1; }),
       "form.wizard.stepTimeoutMs -1 is out of bounds (0..300000)"},
      {form([](Json& f) { f["wizard"]["reviewText"] = ".?"; }), "form.wizard.reviewText can match empty text"},
      {form([](Json& f) { f["words"] = {{"save", ""}}; }), "form.words is empty"},
      {form([](Json& f) { f["words"] = {{"save", "Save"}}; }), "form.words.save is not a word maker.acme reads"},
      {submit([](Json& s) { s.erase("buttons"); }), "submit needs buttons or buttonText"},
      {submit([](Json& s) {
         s.erase("success");
         s.erase("successText");
       }),
       "submit needs confirmation evidence (success, successUrl or successText)"},
      {submit([](Json& s) { s["success"] = {"h1"}; }),
       R"(submit.success entry "h1" is a bare tag or universal selector; confirmation evidence must name an id, class or attribute)"},
      {submit([](Json& s) { s["successUrl"] = {"/ok"}; }),
       R"(submit.successUrl entry "/ok" is too unspecific (at least 4 letters or digits))"},
      {submit([](Json& s) { s["successUrl"] = {"/thanks"}; }), ""},
      {submit([](Json& s) { s["successUrl"] = {std::string(2049, 'a')}; }),
       "submit.successUrl entry \"" + std::string(40, 'a') + "\" is empty or too long"},
      {submit([](Json& s) { s["successUrl"] = {"   /thanks-for-applying-to-this-very-long-named-job   ", ""}; }),
       R"(submit.successUrl entry "" is empty or too long)"},
      {submit([](Json& s) { s["successText"] = "thank you|x"; }),
       "submit.successText must require at least 8 literal characters in every alternative"},
      {submit([](Json& s) { s["successText"] = ".*"; }),
       "submit.successText can match an empty page; confirmation evidence must be specific"},
      {submit([](Json& s) { s["successText"] = "abcdefgh|abcdefgx"; }), ""},
      {submit([](Json& s) { s["successText"] = "(?P<x>application received)"; }),
       "submit.successText must require at least 8 literal characters in every alternative"},
      {submit([](Json& s) { s["errors"] = "a\nb"; }), "submit.errors contains a control character"},
      {submit([](Json& s) { s["timeoutMs"] = 300001; }), "submit.timeoutMs 300001 is out of bounds (0..300000)"},
  };
  ExpectCases(cases);
}

TEST(LoadRecipe, Variants) {
  Json by_path = {{"pathPrefix", "/jobs"}};
  auto ok = Load(WithVariants({Variant("main", nullptr), Variant("embedded", by_path)}));
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ((*ok)->Variants(), (std::vector<std::string>{"main", "embedded"}));
  EXPECT_TRUE((*ok)->RequiresVariantRouting());
  EXPECT_FALSE((*ok)->SuccessPattern().has_value());

  Json ab = {{"selectors", {"#a", "#b"}}};
  Json ba = {{"selectors", {"#b", "#a"}}};
  const std::pair<Json, std::string> cases[] = {
      {Edit(WithVariants({Variant("main", nullptr)}), [](Json& d) { d["form"]["roots"] = {"x"}; }),
       "a multi-variant recipe must declare form and submit inside each variant, not at the top level"},
      {Edit(WithVariants({Variant("main", nullptr)}), [](Json& d) { d["submit"]["timeoutMs"] = 5; }),
       "a multi-variant recipe must declare form and submit inside each variant, not at the top level"},
      {WithVariants({Variant("One", nullptr)}), R"(variants[0].name "One" is not a safe catalog variant name)"},
      {WithVariants({Variant("a.b", nullptr)}), R"(variants[0].name "a.b" is not a safe catalog variant name)"},
      {WithVariants({Variant("a", nullptr), Variant("a", by_path)}), R"(variants[1].name "a" is duplicated)"},
      {WithVariants({Edit(Variant("a", nullptr), [](Json& v) { v["when"] = {{"pathSuffix", "/x"}}; })}),
       R"(variants[0] "a" is default and must not also declare when conditions)"},
      {WithVariants({Variant("a", Json::object())}), R"(variants[0] "a" needs when conditions (or default: true))"},
      {WithVariants({Variant("a", ab), Variant("b", ba)}), R"(variants[1] "b" duplicates the routing conditions of "a")"},
      {WithVariants({Variant("a", {{"pathPrefix", "jobs"}})}), R"(variants[0] "a" when.pathPrefix "jobs" is invalid)"},
      {WithVariants({Variant("a", {{"pathSuffix", "/a://b"}})}), R"(variants[0] "a" when.pathSuffix "/a://b" is invalid)"},
      {WithVariants({Variant("a", {{"selectors", {"#a", "#a"}}})}), R"(variants[0] "a" when.selectors duplicates "#a")"},
      {WithVariants({Variant("a", {{"selectors", {"#a", "x\ty"}}})}),
       "variants[a].when.selectors contains a control character"},
      {WithVariants({Variant("a", {{"selectors", {"#1", "#2", "#3", "#4", "#5", "#6", "#7", "#8", "#9"}}})}),
       R"(variants[0] "a" when.selectors has 9 entries (max 8))"},
      {WithVariants({Edit(Variant("a", nullptr), [](Json& v) { v["form"]["roots"] = Json::array(); })}),
       R"(variants[0] "a" form: apply: invalid recipe: form.roots has 0 entries (want 1..16))"},
      {WithVariants({Edit(Variant("a", nullptr), [](Json& v) { v["submit"]["buttonText"] = ""; })}),
       R"(variants[0] "a" submit: apply: invalid recipe: submit needs buttons or buttonText)"},
      {WithVariants({Variant("a", nullptr), Variant("b", nullptr)}), "variants has 2 default entries (max 1)"},
  };
  for (const auto& [doc, detail] : cases) ExpectRefused(doc, detail, doc.dump());

  std::vector<Json> many;
  for (int i = 0; i < 17; ++i) many.push_back(Variant("v" + std::to_string(i), {{"pathPrefix", "/p" + std::to_string(i)}}));
  ExpectRefused(WithVariants(many), "variants has 17 entries (want 1..16)", "17 variants");
  many.pop_back();
  EXPECT_TRUE(Load(WithVariants(many)).has_value());  // no default is allowed

  // Each variant's success pattern is compiled in order.
  Json texts = WithVariants({Edit(Variant("a", nullptr), [](Json& v) { v["submit"]["successText"] = "application sent"; }),
                             Variant("b", by_path)});
  auto r = Load(texts);
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_TRUE((*r)->SuccessPattern(0).has_value());
  EXPECT_TRUE((*r)->SuccessPattern(0)->Match("Your application sent."));
  EXPECT_FALSE((*r)->SuccessPattern(1).has_value());
  EXPECT_FALSE((*r)->SuccessPattern(2).has_value());
}

Json Native(std::string board) {
  Json d = Valid();
  d["id"] = "firstparty." + board;
  d["source"] = board;
  return d;
}

TEST(LoadRecipe, NativeFlowAndBoards) {
  Json gupy = Edit(Native("gupy"), [](Json& d) {
    d["form"] = {{"roots", {"main"}}, {"keepFilled", true},
                 {"wizard", {{"nextText", "^\\s*(Continuar|Próximo)\\s*$"}, {"maxSteps", 12}}},
                 {"words", {{"start", "Candidatar"}, {"save", "Salvar"}}}};
  });
  Json solides = Edit(Native("solides"), [](Json& d) {
    d["form"] = {{"roots", {"main"}}, {"keepFilled", true}, {"wizard", {{"maxSteps", 8}}},
                 {"words", {{"dialogSave", "Salvar"}}}};
  });
  Json workday = Edit(Native("workday"), [](Json& d) {
    d["form"] = {{"roots", {"[data-automation-id=applyFlowPage]"}},
                 {"wizard", {{"next", {"[data-automation-id=pageFooterNextButton]"}}, {"maxSteps", 14}}},
                 {"words", {{"unlisted", "(?i)not listed"}, {"unlistedSearch", {"other"}}}}};
  });
  Json sr = Edit(Native("smartrecruiters"), [](Json& d) {
    d["form"] = {{"roots", {"#personal", "#screening"}}, {"wizard", {{"next", {"button.next"}}, {"maxSteps", 2}}}};
  });
  for (const Json* ok : {&gupy, &solides, &workday, &sr}) {
    auto r = Load(*ok);
    EXPECT_TRUE(r) << ok->dump() << ": " << r.error().Message();
  }
  auto wd = Load(workday);
  ASSERT_TRUE(wd);
  EXPECT_EQ((*wd)->WordsVersion(), "1.1.0");
  EXPECT_EQ((*wd)->NativeRecipeCapability(), "browser.recipe.workday");
  EXPECT_TRUE((*wd)->RequiresWords());
  EXPECT_EQ((*Load(gupy))->WordsVersion(), "1.0.0");

  const std::string gupy_msg = "Gupy requires one form root and a bounded native step loop";
  const std::string solides_msg = "Sólides requires one form root and its bounded native tab loop";
  const std::string wd_msg = "Workday requires one step-root selector and a bounded native wizard";
  const std::string sr_msg = "SmartRecruiters requires personal/screening roots and its two-step wizard";
  const std::pair<Json, std::string> cases[] = {
      {Edit(gupy, [](Json& d) { d["form"]["words"]["unlisted"] = "Outro"; }),
       "form.words.unlisted is not a word firstparty.gupy reads"},
      {Edit(gupy, [](Json& d) { d["navigation"]["iframe"] = "iframe"; }),
       "native-flow recipes use mandatory host-owned navigation"},
      {Edit(sr, [](Json& d) { d["navigation"]["applicationPath"] = {{"hosts", {"a.acme.com"}}, {"suffix", "/apply"}}; }),
       "native-flow recipes use mandatory host-owned navigation"},
      {Edit(gupy, [](Json& d) { d["form"]["openers"] = {{{"css", "button.apply"}}}; }),
       "native-flow recipes use mandatory host-owned openers"},
      {Edit(workday, [](Json& d) { d["form"]["wizard"]["reviewText"] = "Review"; }),
       "native-flow recipes use mandatory native review classification"},
      {Edit(gupy, [](Json& d) { d["form"]["roots"] = {"a", "b"}; }), gupy_msg},
      {Edit(gupy, [](Json& d) { d["form"]["keepFilled"] = false; }), gupy_msg},
      {Edit(gupy, [](Json& d) { d["form"]["wizard"]["nextText"] = ""; }), gupy_msg},
      {Edit(gupy, [](Json& d) { d["form"]["wizard"]["maxSteps"] = 13; }), gupy_msg},
      {Edit(gupy, [](Json& d) { d["form"]["wizard"]["maxSteps"] = 0; }), gupy_msg},
      {Edit(gupy, [](Json& d) { d["form"].erase("wizard"); }), gupy_msg},
      {Edit(solides, [](Json& d) { d["form"]["wizard"]["maxSteps"] = 9; }), solides_msg},
      {Edit(solides, [](Json& d) { d["form"]["wizard"].erase("maxSteps"); }), solides_msg},
      {Edit(solides, [](Json& d) { d["form"]["wizard"]["next"] = {"button"}; }), solides_msg},
      {Edit(solides, [](Json& d) { d["form"]["afterFiles"] = {{"waitSelectors", {".ok"}}}; }), solides_msg},
      {Edit(solides, [](Json& d) { d["form"]["keepFilled"] = false; }), solides_msg},
      {Edit(workday, [](Json& d) { d["form"]["wizard"]["maxSteps"] = 15; }), wd_msg},
      {Edit(workday, [](Json& d) { d["form"]["wizard"]["next"] = Json::array(); }), wd_msg},
      {Edit(workday, [](Json& d) { d["form"]["roots"] = {"a", "b"}; }), wd_msg},
      {Edit(workday,
            [](Json& d) {
              Json form = d["form"];
              form.erase("words");
              d.erase("form");
              d.erase("submit");
              d["variants"] = {{{"name", "main"}, {"default", true}, {"form", form},
                                {"submit", {{"buttonText", "Submit"}, {"success", {"#done"}}}}}};
            }),
       "Workday requires a single form variant before native account setup"},
      {Edit(sr, [](Json& d) { d["form"]["roots"] = {"#personal"}; }), sr_msg},
      {Edit(sr, [](Json& d) { d["form"]["wizard"]["maxSteps"] = 3; }), sr_msg},
      {Edit(sr, [](Json& d) { d["form"]["afterFiles"] = {{"waitSelectors", {".ok"}}}; }),
       "SmartRecruiters upload verification is mandatory native behavior"},
  };
  for (const auto& [doc, detail] : cases) ExpectRefused(doc, detail, doc.dump());
}

TEST(Recipe, MatchAndAuthorize) {
  Json d = Edit(Valid(), [](Json& d) {
    d["navigation"]["applicationPath"] = {{"hosts", {"apply.acmecdn.com"}}, {"suffix", "/apply"}};
  });
  auto r = Load(d);
  ASSERT_TRUE(r) << r.error().Message();
  const Recipe& rc = **r;
  auto url = [](std::string_view s) { return *base::url::Parse(s); };
  const std::pair<std::string, bool> match[] = {
      {"https://jobs.acme.com/x", true},
      {"https://JOBS.ACME.COM./x", true},
      {"https://eu.jobs.acme.com:8443/x", true},
      {"https://badjobs.acme.com/x", false},
      {"https://jobs.acme.com.evil.com/x", false},
      {"https://employer.com/careers?acme_jid=12", true},
      {"https://employer.com/careers?acme_jid=", false},
      {"https://apply.acmecdn.com/x", false},
  };
  for (const auto& [u, want] : match) {
    base::url::URL parsed = url(u);
    EXPECT_EQ(rc.Match(&parsed), want) << u;
  }
  const std::pair<std::string, bool> authorize[] = {
      {"https://jobs.acme.com/x", true},
      {"https://apply.acmecdn.com/x", true},
      {"http://jobs.acme.com/x", false},
      {"https://u@jobs.acme.com/x", false},
      {"https://employer.com/careers?acme_jid=12", false},
  };
  for (const auto& [u, want] : authorize) {
    base::url::URL parsed = url(u);
    EXPECT_EQ(rc.Authorizes(&parsed), want) << u;
  }
  EXPECT_FALSE(rc.Match(nullptr));
  EXPECT_FALSE(rc.AuthorizesHost(""));
}

TEST(RecipeHelpers, HostsPathsVersionsCapabilities) {
  EXPECT_TRUE(hostMatches("Boards.Greenhouse.IO.", "greenhouse.io"));
  EXPECT_FALSE(hostMatches("notgreenhouse.io", "greenhouse.io"));
  EXPECT_FALSE(hostMatches("", "greenhouse.io"));
  EXPECT_TRUE(pathHasSuffix("/jobs/1/apply/", "/apply"));
  EXPECT_TRUE(pathHasSuffix("/jobs/1/apply//", "/apply"));
  EXPECT_FALSE(pathHasSuffix("/jobs/1/apply/x", "/apply"));
  EXPECT_EQ(compareRecipeVersions("1.10.0", "1.9.0"), 1);
  EXPECT_EQ(compareRecipeVersions("1.0.0-rc.1", "1.0.0"), -1);
  EXPECT_EQ(compareRecipeVersions("1.0.0", "1.0.0"), 0);
  EXPECT_EQ(compareRecipeVersions("1.10", "1.9"), -1);  // not versions: byte order
  EXPECT_TRUE(parseRecipeVersion("2.0.0").has_value());
  auto bad = parseRecipeVersion("2.0");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(base::Is(bad.error(), ErrInvalidRecipe));
  EXPECT_EQ(NativeRecipeCapability("firstparty.recruitee"), "browser.recipe.recruitee");
  EXPECT_EQ(NativeRecipeCapability("firstparty.greenhouse"), "");
  EXPECT_TRUE(isNativeFlowRecipe("firstparty.smartrecruiters"));
  EXPECT_FALSE(isNativeFlowRecipe("firstparty.workable"));
}

}  // namespace
}  // namespace kestrova::recipes
