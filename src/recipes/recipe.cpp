#include "recipes/recipe.h"

#include <map>

#include "adapters/strictjson.h"
#include "base/hash.h"
#include "base/text.h"
#include "recipes/rules.h"

namespace kestrova::recipes {
namespace {

std::string NormalHost(std::string_view h) {
  if (h.ends_with('.')) h.remove_suffix(1);
  return base::ASCIILower(h);
}

}  // namespace

std::vector<std::string> declaredWords(const recipeWords& w) {
  std::vector<std::string> out;
  const std::pair<const std::string*, const char*> texts[] = {
      {&w.Start, "start"},           {&w.Save, "save"},           {&w.Continue, "continue"},
      {&w.DialogSave, "dialogSave"}, {&w.DialogCancel, "dialogCancel"}, {&w.Incomplete, "incomplete"},
      {&w.Unlisted, "unlisted"},     {&w.Failed, "failed"}};
  for (const auto& [text, key] : texts) {
    if (!text->empty()) out.emplace_back(key);
  }
  if (!w.UnlistedSearch.empty()) out.emplace_back("unlistedSearch");
  return out;
}

std::vector<const recipeForm*> recipeForms(const recipeFile& f) {
  std::vector<const recipeForm*> out;
  if (f.Variants.empty()) {
    out.push_back(&f.Form);
  } else {
    for (const recipeVariant& v : f.Variants) out.push_back(&v.Form);
  }
  return out;
}

base::Result<std::shared_ptr<const Recipe>> LoadRecipe(std::string_view data) {
  if (data.empty()) return base::Fail(invalidf("empty document"));
  if (data.size() > kMaxRecipeBytes) {
    return base::Fail(invalidf("%d bytes exceeds %d", static_cast<int64_t>(data.size()),
                               static_cast<int64_t>(kMaxRecipeBytes)));
  }
  auto r = std::make_shared<Recipe>();
  if (auto s = adapters::decodeStrictJSON(data, kMaxRecipeBytes, r->f_); !s) {
    return base::Fail(base::Errorf("%w: %v", ErrInvalidRecipe, s.error()));
  }
  TRY(validateRecipeFile(r->f_));
  if (r->f_.Variants.empty()) {
    TRY_ASSIGN(r->success_text_, compileTextPattern("submit.successText", r->f_.Submit.SuccessText));
  } else {
    for (const recipeVariant& v : r->f_.Variants) {
      TRY_ASSIGN(auto re, compileTextPattern("variants[" + v.Name + "].submit.successText", v.Submit.SuccessText));
      r->variant_success_.push_back(std::move(re));
    }
  }
  r->digest_ = base::Sha256Hex(data);
  r->raw_ = std::string(data);
  return std::shared_ptr<const Recipe>(std::move(r));
}

RecipeInfo Recipe::Info() const {
  if (digest_.empty()) return {};
  return RecipeInfo{f_.Schema, f_.ID, f_.Version, f_.Variant, digest_, f_.Source};
}

std::vector<std::string> Recipe::Variants() const {
  if (digest_.empty()) return {};
  if (f_.Variants.empty()) return {f_.Variant};
  std::vector<std::string> out;
  for (const recipeVariant& v : f_.Variants) out.push_back(v.Name);
  return out;
}

bool Recipe::RequiresWords() const {
  for (const recipeForm* form : recipeForms(f_)) {
    if (form->Words) return true;
  }
  return false;
}

std::string Recipe::WordsVersion() const {
  std::string best;
  for (const recipeForm* form : recipeForms(f_)) {
    if (!form->Words) continue;
    for (const std::string& w : declaredWords(*form->Words)) {
      std::string need = (w == "unlisted" || w == "failed" || w == "unlistedSearch") ? "1.1.0" : "1.0.0";
      if (best.empty() || compareRecipeVersions(need, best) > 0) best = need;
    }
  }
  return best;
}

std::string Recipe::NativeRecipeCapability() const { return recipes::NativeRecipeCapability(f_.ID); }

bool Recipe::Match(const base::url::URL* u) const {
  if (!u || digest_.empty()) return false;
  std::string host = u->Hostname();
  for (const std::string& h : f_.Match.Hosts) {
    if (hostMatches(host, h)) return true;
  }
  if (f_.Match.QueryParams.empty()) return false;
  base::url::Values q = u->Query();
  for (const std::string& p : f_.Match.QueryParams) {
    if (!q.Get(p).empty()) return true;
  }
  return false;
}

bool Recipe::Authorizes(const base::url::URL* u) const {
  if (!u || u->Scheme != "https" || u->User) return false;
  return AuthorizesHost(u->Hostname());
}

bool Recipe::AuthorizesHost(std::string_view host) const {
  if (host.empty() || digest_.empty()) return false;
  for (const std::string& h : f_.Match.Hosts) {
    if (hostMatches(host, h)) return true;
  }
  if (f_.Navigation.ApplicationPath) {
    for (const std::string& h : f_.Navigation.ApplicationPath->Hosts) {
      if (hostMatches(host, h)) return true;
    }
  }
  return false;
}

const std::optional<base::Regex>& Recipe::SuccessPattern(int64_t variant) const {
  static const std::optional<base::Regex> kNone;
  if (variant < 0) return success_text_;
  if (static_cast<size_t>(variant) >= variant_success_.size()) return kNone;
  return variant_success_[static_cast<size_t>(variant)];
}

bool hostMatches(std::string_view host, std::string_view recipe_host) {
  std::string h = NormalHost(host), r = NormalHost(recipe_host);
  if (h.empty()) return false;
  return h == r || (h.size() > r.size() && h.ends_with(r) && h[h.size() - r.size() - 1] == '.');
}

bool pathHasSuffix(std::string_view path, std::string_view suffix) {
  while (path.ends_with('/')) path.remove_suffix(1);
  return path.ends_with(suffix);
}

base::Result<adapters::Version> parseRecipeVersion(std::string_view text) {
  auto v = adapters::ParseVersion(text);
  if (!v) return base::Fail(invalidf("version %q is invalid: %v", text, v.error()));
  return *v;
}

int compareRecipeVersions(std::string_view a, std::string_view b) {
  auto va = adapters::ParseVersion(a), vb = adapters::ParseVersion(b);
  if (va && vb) return va->Compare(*vb);
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string NativeRecipeCapability(std::string_view id) {
  static const std::map<std::string, std::string, std::less<>> kCapabilities = {
      {"firstparty.gupy", "browser.recipe.gupy"},
      {"firstparty.inhire", "browser.recipe.inhire"},
      {"firstparty.quickin", "browser.recipe.quickin"},
      {"firstparty.solides", "browser.recipe.solides"},
      {"firstparty.workday", "browser.recipe.workday"},
      {"firstparty.workable", "browser.recipe.workable"},
      {"firstparty.recruitee", "browser.recipe.recruitee"},
      {"firstparty.smartrecruiters", "browser.recipe.smartrecruiters"},
  };
  auto it = kCapabilities.find(id);
  return it == kCapabilities.end() ? std::string() : it->second;
}

bool isNativeFlowRecipe(std::string_view id) {
  return id == "firstparty.gupy" || id == "firstparty.solides" || id == "firstparty.workday" ||
         id == "firstparty.smartrecruiters";
}

}  // namespace kestrova::recipes
