#include <algorithm>
#include <charconv>
#include <limits>

#include "apply/adapters/solides/solides.h"
#include "apply/answers/label.h"
#include "apply/fields/text_field.h"
#include "apply/run/adapters.h"
#include "ats/boards/solides.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

// The public addresses; settings replace them.
constexpr std::string_view kSolidesPerfil = "https://perfil.solides.com.br";
constexpr std::string_view kSolidesGateway = "https://apigw.solides.com.br";

const base::Regex kVacancyPath = base::Regex::MustCompile(R"(^/vaga/(\d{1,12})/?$)");
const base::Regex kSourceWord = base::Regex::MustCompile(R"(^[a-z0-9_-]{1,40}$)");
const base::Regex kISODate = base::Regex::MustCompile(R"(^(\d{4})-(\d{2})-(\d{2})$)");
const base::Regex kSkillLabel =
    base::Regex::MustCompile(R"(^Seu nível em (.+) \(habilidade exigida pela vaga\)\s*\*?$)");

// The built-in words; a recipe word equal to one of them adds nothing.
constexpr std::string_view kBuiltinNext = R"(^\s*Avançar\s*$)";
constexpr std::string_view kBuiltinFinish = R"(^\s*Salvar e (Finalizar|continuar)\s*$)";
constexpr std::string_view kBuiltinSuccess =
    R"(Candidatura efetuada com sucesso!?|Sua candidatura na vaga[^\n]{0,300}?foi realizada com sucesso!?)";
constexpr std::string_view kBuiltinSave = R"(^\s*Salvar e revisar\s*$)";
constexpr std::string_view kBuiltinIncomplete = "ainda possui campos obrigat";
constexpr std::string_view kBuiltinDialogSave = R"(^\s*(Salvar|Salvar experiência|Salvar formação)\s*$)";
constexpr std::string_view kBuiltinDialogCancel = R"(^\s*Cancelar\s*$)";

constexpr std::string_view kSkillLevels[] = {"nenhum", "basico", "intermediario", "avancado"};
constexpr std::string_view kSkillStopWords[] = {"habilidade", "habilidades", "capacidade", "conhecimento",
                                                "conhecimentos", "nocao", "nocoes", "dominio",
                                                "experiencia", "para", "sobre"};

std::string withoutSlash(std::string_view s) {
  if (s.ends_with('/')) s.remove_suffix(1);
  return std::string(s);
}

std::string unlessBuiltin(const std::string& word, std::string_view builtin) {
  return word == builtin ? std::string() : word;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<solidesVacancyRef> vacancyIn(std::string_view address) {
  base::Result<base::url::URL> u = base::url::Parse(base::TrimSpace(address));
  if (!u) return std::nullopt;
  auto m = kVacancyPath.FindSubmatch(u->Path);
  if (!m) return std::nullopt;
  std::string source = u->Query().Get("applicationSource");
  if (!kSourceWord.Match(source)) source = "default";
  return solidesVacancyRef{std::string((*m)[1]), source};
}

}  // namespace

solidesBases solidesBasesOf(std::string_view perfil, std::string_view api) {
  solidesBases b{withoutSlash(perfil), withoutSlash(api)};
  if (b.Perfil.empty()) b.Perfil = kSolidesPerfil;
  if (b.API.empty()) b.API = std::string(kSolidesGateway) + std::string(kSolidesAPIPath);
  return b;
}

bool solidesMatch(const base::url::URL& address) {
  const std::string host = address.Hostname();
  if (ats::IsSolidesHost(host)) return true;
  return isSolidesPortal(host) && kVacancyPath.Match(address.Path);
}

std::vector<std::string> solidesStepEndpoints(std::string_view api) {
  return {"^POST " + base::QuoteMeta(solidesBasesOf({}, api).API) + R"(/applicants(\?[^#]*)?$)"};
}

solidesVacancyRef solidesVacancy(const jobs::Job& job) {
  for (const std::string* address : {&job.ApplyURL, &job.URL}) {
    if (std::optional<solidesVacancyRef> v = vacancyIn(*address)) return *v;
  }
  solidesVacancyRef v{.Source = "default"};
  uint64_t n = 0;
  const std::string& id = job.ExternalID;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  if (allDigits(id) && ec == std::errc() && end == id.data() + id.size()) v.ID = id;
  return v;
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

std::string brPhone(std::string_view text) {
  std::string digits = digitsOf(text);
  if (base::TrimSpace(text).starts_with('+') || (digits.size() != 10 && digits.size() != 11)) return digits;
  return "55" + digits;
}

std::string brDate(std::string_view text) {
  std::string t = base::TrimSpace(text);
  auto m = kISODate.FindSubmatch(t);
  if (!m) return t;
  return std::string((*m)[3]) + "/" + std::string((*m)[2]) + "/" + std::string((*m)[1]);
}

std::optional<int64_t> brAmount(std::string_view text) {
  std::string s = base::ReplaceAll(text, "R$", "");
  s = base::ReplaceAll(s, "\u00a0", "");
  s = base::ReplaceAll(s, " ", "");
  s = base::TrimSpace(s);
  std::string whole = s, decimals;
  if (size_t comma = s.find(','); comma != std::string::npos) {
    whole = s.substr(0, comma);
    decimals = s.substr(comma + 1);
  }
  whole = base::ReplaceAll(whole, ".", "");
  if (!allDigits(whole)) return std::nullopt;
  if (!decimals.empty() && (decimals.size() > 2 || !allDigits(decimals))) return std::nullopt;
  int64_t units = 0;
  auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), units);
  if (ec != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
  int64_t cents = decimals.empty() ? 0 : (decimals.size() == 1 ? (decimals[0] - '0') * 10 : std::stoi(decimals));
  if (units > (std::numeric_limits<int64_t>::max() - cents) / 100) return std::nullopt;
  return units * 100 + cents;
}

std::string solidesSkill(std::string_view label) {
  const std::string t = base::TrimSpace(label);
  auto m = kSkillLabel.FindSubmatch(t);
  if (!m) return {};
  return base::TrimSpace((*m)[1]);
}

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
  for (const std::string& word : base::Fields(folded)) {
    if (base::RuneCount(word) < 4) continue;
    if (std::find(std::begin(kSkillStopWords), std::end(kSkillStopWords), word) != std::end(kSkillStopWords)) continue;
    return hasPhrase(corpus, word);
  }
  return false;
}

}  // namespace kestrova::apply
