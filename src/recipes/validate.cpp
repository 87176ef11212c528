// The document rules of a recipe: every byte limit, selector, pattern and
// cross-field rule, first failure reported.
#include <algorithm>

#include "base/regex.h"
#include "base/text.h"
#include "recipes/recipe.h"
#include "recipes/rules.h"

namespace kestrova::recipes {
namespace {

constexpr int64_t kMaxHosts = 16;
constexpr int64_t kMaxQueryParams = 16;
constexpr int64_t kMaxVariants = 16;
constexpr int64_t kMaxWhenSelectors = 8;
constexpr int64_t kMaxRoots = 16;
constexpr int64_t kMaxOpeners = 24;
constexpr int64_t kMaxAutocomplete = 16;
constexpr int64_t kMaxWaitSelectors = 8;
constexpr int64_t kMaxNext = 16;
constexpr int64_t kMaxSteps = 64;
constexpr int64_t kMaxTimeoutMs = 300000;
constexpr int64_t kMaxButtons = 24;
constexpr int64_t kMaxSuccess = 16;
constexpr int64_t kMaxSuccessURL = 16;
constexpr size_t kMaxSuccessURLBytes = 2048;
constexpr int64_t kMinSuccessURLAlnum = 4;

using base::Fail;
using base::Ok;
using base::Status;

int64_t Len(const auto& list) { return static_cast<int64_t>(list.size()); }

const base::Regex& NamePattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^[a-z0-9][a-z0-9._-]*$)");
  return re;
}

bool NameRule(std::string_view s, size_t max) { return !s.empty() && s.size() <= max && NamePattern().Match(s); }

bool BareHost(std::string_view h) {
  static const base::Regex re = base::Regex::MustCompile(
      R"(^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)+$)");
  return !h.empty() && h.size() <= 253 && base::ASCIILower(h) == h && !h.ends_with('.') && re.Match(h);
}

Status HostList(std::string_view label, const std::vector<std::string>& hosts, bool required) {
  if (required && hosts.empty()) return Fail(invalidf("%s is empty", label));
  if (Len(hosts) > kMaxHosts) return Fail(invalidf("%s has %d entries (max %d)", label, Len(hosts), kMaxHosts));
  for (const std::string& h : hosts) {
    if (!BareHost(h)) return Fail(invalidf("%s entry %q is not a safe bare host", label, h));
  }
  return Ok();
}

bool PathSuffixRule(std::string_view s) {
  if (s.empty() || s.size() > 128 || s[0] != '/') return false;
  if (s.find_first_of(std::string_view("\0\r\n?#", 5)) != std::string_view::npos) return false;
  return s.find("://") == std::string_view::npos;
}

Status Selectors(std::string_view label, const std::vector<std::string>& list) {
  for (const std::string& s : list) TRY(validateSelector(label, s));
  return Ok();
}

Status Bounded(std::string_view label, int64_t v) {
  if (v < 0 || v > kMaxTimeoutMs) return Fail(invalidf("%s %d is out of bounds (0..%d)", label, v, kMaxTimeoutMs));
  return Ok();
}

Status FormRules(const recipeForm& form) {
  if (form.Roots.empty() || Len(form.Roots) > kMaxRoots) {
    return Fail(invalidf("form.roots has %d entries (want 1..%d)", Len(form.Roots), kMaxRoots));
  }
  TRY(Selectors("form.roots", form.Roots));
  if (Len(form.Openers) > kMaxOpeners) {
    return Fail(invalidf("form.openers has %d entries (max %d)", Len(form.Openers), kMaxOpeners));
  }
  for (const recipeOpener& o : form.Openers) {
    TRY(validateSelector("form.openers.css", o.CSS));
    TRY(validateBrowserPattern("form.openers.text", o.Text));
  }
  if (!form.ChoiceButtons.empty()) TRY(validateSelector("form.choiceButtons", form.ChoiceButtons));
  if (Len(form.Autocomplete) > kMaxAutocomplete) {
    return Fail(invalidf("form.autocomplete has %d entries (max %d)", Len(form.Autocomplete), kMaxAutocomplete));
  }
  for (const recipeAutocomplete& a : form.Autocomplete) {
    TRY(validateSelector("form.autocomplete.input", a.Input));
    TRY(validateSelector("form.autocomplete.options", a.Options));
  }
  if (const auto& af = form.AfterFiles) {
    if (af->WaitSelectors.empty() || Len(af->WaitSelectors) > kMaxWaitSelectors) {
      return Fail(invalidf("form.afterFiles.waitSelectors has %d entries (want 1..%d)", Len(af->WaitSelectors),
                           kMaxWaitSelectors));
    }
    TRY(Selectors("form.afterFiles.waitSelectors", af->WaitSelectors));
    TRY(Bounded("form.afterFiles.timeoutMs", af->TimeoutMs));
  }
  if (const auto& wz = form.Wizard) {
    if (Len(wz->Next) > kMaxNext) return Fail(invalidf("form.wizard.next has %d entries (max %d)", Len(wz->Next), kMaxNext));
    TRY(Selectors("form.wizard.next", wz->Next));
    TRY(validateBrowserPattern("form.wizard.nextText", wz->NextText));
    TRY(validateBrowserPattern("form.wizard.reviewText", wz->ReviewText));
    if (wz->MaxSteps < 0 || wz->MaxSteps > kMaxSteps) {
      return Fail(invalidf("form.wizard.maxSteps %d is out of bounds", wz->MaxSteps));
    }
    TRY(Bounded("form.wizard.stepTimeoutMs", wz->StepTimeoutMs));
  }
  if (const auto& w = form.Words) {
    const std::pair<const std::string*, const char*> texts[] = {
        {&w->Start, "start"},           {&w->Save, "save"},                 {&w->Continue, "continue"},
        {&w->DialogSave, "dialogSave"}, {&w->DialogCancel, "dialogCancel"}, {&w->Incomplete, "incomplete"},
        {&w->Unlisted, "unlisted"},     {&w->Failed, "failed"}};
    for (const auto& [text, key] : texts) TRY(validateBrowserPattern(std::string("form.words.") + key, *text));
    TRY(validateSearchTerms("form.words.unlistedSearch", w->UnlistedSearch));
    if (declaredWords(*w).empty()) return Fail(invalidf("form.words is empty"));
  }
  return Ok();
}

// The entry as shown in messages: trimmed and cut to 40 characters.
std::string Shown(std::string_view entry) {
  std::string t = base::TrimSpace(entry);
  size_t n = 0;
  for (const base::RuneAt& r : base::Runes(t)) {
    if (n++ == 40) return t.substr(0, r.pos);
  }
  return t;
}

Status SubmitRules(const recipeSubmit& s) {
  if (Len(s.Buttons) > kMaxButtons) return Fail(invalidf("submit.buttons has %d entries (max %d)", Len(s.Buttons), kMaxButtons));
  TRY(Selectors("submit.buttons", s.Buttons));
  TRY(validateBrowserPattern("submit.buttonText", s.ButtonText));
  if (Len(s.Success) > kMaxSuccess) return Fail(invalidf("submit.success has %d entries (max %d)", Len(s.Success), kMaxSuccess));
  for (const std::string& sel : s.Success) {
    TRY(validateSelector("submit.success", sel));
    TRY(validateEvidenceSelector("submit.success", sel));
  }
  if (Len(s.SuccessURL) > kMaxSuccessURL) {
    return Fail(invalidf("submit.successUrl has %d entries (max %d)", Len(s.SuccessURL), kMaxSuccessURL));
  }
  for (const std::string& u : s.SuccessURL) {
    if (u.empty() || u.size() > kMaxSuccessURLBytes) {
      return Fail(invalidf("submit.successUrl entry %q is empty or too long", Shown(u)));
    }
    if (alnumCount(u) < kMinSuccessURLAlnum) {
      return Fail(invalidf("submit.successUrl entry %q is too unspecific (at least %d letters or digits)", Shown(u),
                           kMinSuccessURLAlnum));
    }
  }
  TRY_ASSIGN(auto re, compileTextPattern("submit.successText", s.SuccessText));
  if (re) {
    if (re->Match("")) {
      return Fail(invalidf("submit.successText can match an empty page; confirmation evidence must be specific"));
    }
    auto literals = minLiteralRunes(s.SuccessText);
    if (!literals || *literals < kMinSuccessLiterals) {
      return Fail(invalidf("submit.successText must require at least %d literal characters in every alternative",
                           kMinSuccessLiterals));
    }
  }
  if (!s.Errors.empty()) TRY(validateSelector("submit.errors", s.Errors));
  if (s.Buttons.empty() && s.ButtonText.empty()) return Fail(invalidf("submit needs buttons or buttonText"));
  if (s.Success.empty() && s.SuccessURL.empty() && s.SuccessText.empty()) {
    return Fail(invalidf("submit needs confirmation evidence (success, successUrl or successText)"));
  }
  return Bounded("submit.timeoutMs", s.TimeoutMs);
}

std::string RoutingKey(const recipeVariantWhen& w) {
  std::vector<std::string> sel = w.Selectors;
  std::sort(sel.begin(), sel.end());
  std::string key = w.PathPrefix;
  key += '\0';
  key += w.PathSuffix;
  key += '\0';
  for (size_t i = 0; i < sel.size(); ++i) {
    if (i) key += '\0';
    key += sel[i];
  }
  return key;
}

Status VariantRules(const recipeFile& f) {
  static const base::Regex kCatalogName = base::Regex::MustCompile(R"(^[a-z][a-z0-9_-]{0,63}$)");
  if (Len(f.Variants) > kMaxVariants) {
    return Fail(invalidf("variants has %d entries (want 1..%d)", Len(f.Variants), kMaxVariants));
  }
  std::vector<std::pair<std::string, std::string>> routes;  // key, name
  std::vector<std::string> names;
  int64_t defaults = 0;
  for (size_t idx = 0; idx < f.Variants.size(); ++idx) {
    const recipeVariant& v = f.Variants[idx];
    const int64_t i = static_cast<int64_t>(idx);
    if (!NameRule(v.Name, 64) || !kCatalogName.Match(v.Name)) {
      return Fail(invalidf("variants[%d].name %q is not a safe catalog variant name", i, v.Name));
    }
    if (std::find(names.begin(), names.end(), v.Name) != names.end()) {
      return Fail(invalidf("variants[%d].name %q is duplicated", i, v.Name));
    }
    names.push_back(v.Name);
    const recipeVariantWhen& w = v.When;
    bool conditions = !w.PathPrefix.empty() || !w.PathSuffix.empty() || !w.Selectors.empty();
    if (v.Default) {
      ++defaults;
      if (conditions) return Fail(invalidf("variants[%d] %q is default and must not also declare when conditions", i, v.Name));
    } else {
      if (!conditions) return Fail(invalidf("variants[%d] %q needs when conditions (or default: true)", i, v.Name));
      std::string key = RoutingKey(w);
      for (const auto& [k, name] : routes) {
        if (k == key) return Fail(invalidf("variants[%d] %q duplicates the routing conditions of %q", i, v.Name, name));
      }
      routes.emplace_back(std::move(key), v.Name);
    }
    if (!w.PathPrefix.empty() && !PathSuffixRule(w.PathPrefix)) {
      return Fail(invalidf("variants[%d] %q when.pathPrefix %q is invalid", i, v.Name, w.PathPrefix));
    }
    if (!w.PathSuffix.empty() && !PathSuffixRule(w.PathSuffix)) {
      return Fail(invalidf("variants[%d] %q when.pathSuffix %q is invalid", i, v.Name, w.PathSuffix));
    }
    if (Len(w.Selectors) > kMaxWhenSelectors) {
      return Fail(invalidf("variants[%d] %q when.selectors has %d entries (max %d)", i, v.Name, Len(w.Selectors),
                           kMaxWhenSelectors));
    }
    for (size_t j = 0; j < w.Selectors.size(); ++j) {
      TRY(validateSelector("variants[" + v.Name + "].when.selectors", w.Selectors[j]));
      for (size_t k = 0; k < j; ++k) {
        if (w.Selectors[k] == w.Selectors[j]) {
          return Fail(invalidf("variants[%d] %q when.selectors duplicates %q", i, v.Name, w.Selectors[j]));
        }
      }
    }
    if (auto s = FormRules(v.Form); !s) return Fail(invalidf("variants[%d] %q form: %v", i, v.Name, s.error()));
    if (auto s = SubmitRules(v.Submit); !s) return Fail(invalidf("variants[%d] %q submit: %v", i, v.Name, s.error()));
  }
  if (defaults > 1) return Fail(invalidf("variants has %d default entries (max 1)", defaults));
  return Ok();
}

bool TopLevelFormOrSubmitSet(const recipeFile& f) {
  const recipeForm& fm = f.Form;
  const recipeSubmit& s = f.Submit;
  return !fm.Roots.empty() || !fm.Openers.empty() || !fm.ChoiceButtons.empty() || !fm.Autocomplete.empty() ||
         fm.AfterFiles || fm.KeepFilled || fm.Wizard || fm.Words || !s.Buttons.empty() || !s.ButtonText.empty() ||
         !s.Success.empty() || !s.SuccessURL.empty() || !s.SuccessText.empty() || !s.Errors.empty() ||
         s.TimeoutMs != 0;
}

const std::vector<std::string>& AllowedWords(std::string_view id) {
  static const std::vector<std::string> kNone;
  static const std::vector<std::string> kGupy = {"start", "save", "continue"};
  static const std::vector<std::string> kSolides = {"save", "dialogSave", "dialogCancel", "incomplete"};
  static const std::vector<std::string> kWorkday = {"unlisted", "failed", "unlistedSearch"};
  if (id == "firstparty.gupy") return kGupy;
  if (id == "firstparty.solides") return kSolides;
  if (id == "firstparty.workday") return kWorkday;
  return kNone;
}

Status NativeFlowRules(const recipeFile& f) {
  const auto forms = recipeForms(f);
  const auto& allowed = AllowedWords(f.ID);
  for (const recipeForm* form : forms) {
    if (!form->Words) continue;
    for (const std::string& w : declaredWords(*form->Words)) {
      if (std::find(allowed.begin(), allowed.end(), w) == allowed.end()) {
        return Fail(invalidf("form.words.%s is not a word %s reads", w, f.ID));
      }
    }
  }
  if (!isNativeFlowRecipe(f.ID)) return Ok();
  if (!f.Navigation.IFrame.empty() || f.Navigation.ApplicationPath) {
    return Fail(invalidf("native-flow recipes use mandatory host-owned navigation"));
  }
  for (const recipeForm* form : forms) {
    if (!form->Openers.empty()) return Fail(invalidf("native-flow recipes use mandatory host-owned openers"));
    if (form->Wizard && !form->Wizard->ReviewText.empty()) {
      return Fail(invalidf("native-flow recipes use mandatory native review classification"));
    }
  }
  if (f.ID == "firstparty.gupy") return validateGupyRecipe(f);
  if (f.ID == "firstparty.solides") return validateSolidesRecipe(f);
  if (f.ID == "firstparty.workday") return validateWorkdayRecipe(f);
  return validateSmartRecruitersRecipe(f);
}

}  // namespace

Status validateRecipeFile(const recipeFile& f) {
  if (f.Schema != 1) return Fail(invalidf("unsupported schema %d (want %d)", f.Schema, 1));
  if (!NameRule(f.ID, 128)) return Fail(invalidf("id %q is not a safe adapter ID", f.ID));
  if (!NameRule(f.Variant, 64)) return Fail(invalidf("variant %q is not a safe variant", f.Variant));
  if (f.Version.empty() || f.Version.size() > 128) return Fail(invalidf("version %q is invalid", f.Version));
  auto v = adapters::ParseVersion(f.Version);
  if (!v || v->HasBuild()) return Fail(invalidf("version %q must be strict SemVer without build metadata", f.Version));
  if (!NameRule(f.Source, 64)) return Fail(invalidf("source %q is not a safe source", f.Source));
  TRY(HostList("match.hosts", f.Match.Hosts, true));
  if (Len(f.Match.QueryParams) > kMaxQueryParams) {
    return Fail(invalidf("match.queryParams has %d entries (max %d)", Len(f.Match.QueryParams), kMaxQueryParams));
  }
  static const base::Regex kQueryParam = base::Regex::MustCompile(R"(^[a-z0-9_]{1,32}$)");
  for (const std::string& q : f.Match.QueryParams) {
    if (!kQueryParam.Match(q)) return Fail(invalidf("match.queryParams entry %q is not a safe query parameter", q));
  }
  if (!f.Navigation.IFrame.empty()) TRY(validateSelector("navigation.iframe", f.Navigation.IFrame));
  if (const auto& ap = f.Navigation.ApplicationPath) {
    TRY(HostList("navigation.applicationPath.hosts", ap->Hosts, true));
    if (!PathSuffixRule(ap->Suffix)) return Fail(invalidf("navigation.applicationPath.suffix %q is invalid", ap->Suffix));
  }
  if (!f.Variants.empty()) {
    if (TopLevelFormOrSubmitSet(f)) {
      return Fail(invalidf("a multi-variant recipe must declare form and submit inside each variant, not at the top level"));
    }
    TRY(VariantRules(f));
  } else {
    TRY(FormRules(f.Form));
    TRY(SubmitRules(f.Submit));
  }
  return NativeFlowRules(f);
}

}  // namespace kestrova::recipes
