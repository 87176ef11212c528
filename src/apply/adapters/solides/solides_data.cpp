/*
 * Works out which addresses belong to this adapter, builds the service addresses it uses, keeps
 * the recipe words that differ from the built-in ones, and compares skill labels with the profile.
 * Results come from the arguments and the fixed tables at the top; no page is read here. Both
 * address builders go through solidesBasesOf, so an empty setting falls back to the same defaults
 * in each.
 */
#include <algorithm>

#include "apply/adapters/solides/solides.h"
#include "apply/answers/label.h"
#include "apply/run/adapters.h"
#include "ats/boards/solides.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

// The public addresses; settings replace them.
constexpr std::string_view kSolidesPerfil = "https://perfil.solides.com.br";
constexpr std::string_view kSolidesGateway = "https://apigw.solides.com.br";

// The built-in words; a recipe word equal to one of them adds nothing.
constexpr std::string_view kBuiltinNext = R"(^\s*Avançar\s*$)";
constexpr std::string_view kBuiltinFinish = R"(^\s*Salvar e (Finalizar|continuar)\s*$)";
constexpr std::string_view kBuiltinSuccess =
    R"(Candidatura efetuada com sucesso!?|Sua candidatura na vaga[^\n]{0,300}?foi realizada com sucesso!?)";
constexpr std::string_view kBuiltinSave = R"(^\s*Salvar e revisar\s*$)";
constexpr std::string_view kBuiltinIncomplete = "ainda possui campos obrigat";
constexpr std::string_view kBuiltinDialogSave = R"(^\s*(Salvar|Salvar experiência|Salvar formação)\s*$)";
constexpr std::string_view kBuiltinDialogCancel = R"(^\s*Cancelar\s*$)";

// The position in this list is the rank that skillLevelRank returns, so the order matters. These
// words and the stop words are written without accents or capitals because they are compared with
// normalized text.
constexpr std::string_view kSkillLevels[] = {"nenhum", "basico", "intermediario", "avancado"};
constexpr std::string_view kSkillStopWords[] = {"habilidade", "habilidades", "capacidade", "conhecimento",
                                                "conhecimentos", "nocao", "nocoes", "dominio",
                                                "experiencia", "para", "sobre"};

// Removes a single trailing slash, so that a path starting with one can be appended without
// doubling it.
std::string withoutSlash(std::string_view s) {
  if (s.ends_with('/')) s.remove_suffix(1);
  return std::string(s);
}

// Compares the pattern text itself: a pattern that matches the same words but is spelled
// differently is kept. An empty result means there is nothing to add.
std::string unlessBuiltin(const std::string& word, std::string_view builtin) {
  return word == builtin ? std::string() : word;
}

}  // namespace

solidesBases solidesBasesOf(std::string_view perfil, std::string_view api) {
  solidesBases b{withoutSlash(perfil), withoutSlash(api)};
  // The slash is already gone here, so a setting of just "/" also takes the default.
  if (b.Perfil.empty()) b.Perfil = kSolidesPerfil;
  if (b.API.empty()) b.API = std::string(kSolidesGateway) + std::string(kSolidesAPIPath);
  return b;
}

bool solidesMatch(const base::url::URL& address) {
  const std::string host = address.Hostname();
  if (ats::IsSolidesHost(host)) return true;
  // On the shared portal host the path must name a vacancy, while a host accepted above passes
  // with any path.
  return isSolidesPortal(host) && solidesVacancyPath().Match(address.Path);
}

std::vector<std::string> solidesStepEndpoints(std::string_view api) {
  return {"^POST " + base::QuoteMeta(solidesBasesOf({}, api).API) + R"(/applicants(\?[^#]*)?$)"};
}

std::string solidesCurriculum(std::string_view perfil, const solidesVacancyRef& v) {
  base::url::Values q;
  q.Set("vacancyId", v.ID);
  q.Set("applicationSource", v.Source);
  return solidesBasesOf(perfil, {}).Perfil + "/curriculo?" + q.Encode();
}

solidesWords newSolidesWords(const recipePlan& plan) {
  solidesWords w;
  if (plan.form.Wizard) w.next = unlessBuiltin(plan.form.Wizard->NextText, kBuiltinNext);
  w.finish = unlessBuiltin(plan.submit.ButtonText, kBuiltinFinish);
  // A regex is compared by its source text, and success stays unset when that repeats the built-in
  // one.
  if (plan.successText && plan.successText->String() != kBuiltinSuccess) w.success = plan.successText;
  w.roots.emplace_back("form");
  for (const std::string& r : plan.form.Roots) {
    if (!r.empty() && std::find(w.roots.begin(), w.roots.end(), r) == w.roots.end()) w.roots.push_back(r);
  }
  if (plan.form.Words) {
    const recipes::recipeWords& rw = *plan.form.Words;
    w.save = unlessBuiltin(rw.Save, kBuiltinSave);
    w.incomplete = unlessBuiltin(rw.Incomplete, kBuiltinIncomplete);
    w.dialogSave = unlessBuiltin(rw.DialogSave, kBuiltinDialogSave);
    w.dialogCancel = unlessBuiltin(rw.DialogCancel, kBuiltinDialogCancel);
  }
  return w;
}

// An unknown label gives nullopt and not 0, because 0 is the real answer "nenhum". "Avançado"
// folds to "avancado" and ranks 3.
std::optional<int> skillLevelRank(std::string_view label) {
  const std::string folded = normalize(label);
  for (size_t i = 0; i < std::size(kSkillLevels); ++i) {
    if (folded == kSkillLevels[i]) return static_cast<int>(i);
  }
  return std::nullopt;
}

bool profileShows(std::string_view skill, const profile::Profile& p) {
  std::vector<std::string> parts = {p.Basics.Headline, p.Basics.Summary, p.Preferences.AboutMe};
  parts.insert(parts.end(), p.Skills.begin(), p.Skills.end());
  parts.insert(parts.end(), p.Certs.begin(), p.Certs.end());
  for (const profile::Experience& x : p.Experience) {
    parts.push_back(x.Title);
    parts.insert(parts.end(), x.Highlights.begin(), x.Highlights.end());
    parts.insert(parts.end(), x.Skills.begin(), x.Skills.end());
  }
  for (const profile::Education& e : p.Education) {
    parts.push_back(e.Degree);
    parts.push_back(e.Field);
  }
  for (const profile::Language& l : p.Languages) parts.push_back(l.Name);
  const std::string corpus = normalize(base::Join(parts, " | "));
  const std::string folded = normalize(skill);
  if (corpus.empty() || folded.empty()) return false;
  if (hasPhrase(corpus, folded)) return true;
  // Without the whole phrase, the first word of at least four characters that is not a stop word
  // decides alone. For "Conhecimento Tableau e Python", "conhecimento" is passed over and
  // "tableau" settles the answer, so Python is not looked up.
  for (const std::string& word : base::Fields(folded)) {
    if (base::RuneCount(word) < 4) continue;
    if (std::find(std::begin(kSkillStopWords), std::end(kSkillStopWords), word) != std::end(kSkillStopWords)) continue;
    return hasPhrase(corpus, word);
  }
  return false;
}

}  // namespace kestrova::apply
