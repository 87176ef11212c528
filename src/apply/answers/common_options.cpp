#include "apply/answers/common_options.h"

#include <algorithm>
#include <array>

#include "apply/answers/label.h"
#include "apply/answers/resolver.h"
#include "base/regex.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

struct commonList {
  std::string_view kind;
  std::array<std::string_view, 4> pt, en, es;
  size_t size;
};

constexpr std::array<commonList, 5> kCommonOptions = {{
    {"relocation", {"Sim", "Não"}, {"Yes", "No"}, {"Sí", "No"}, 2},
    {"work_model",
     {"Remoto", "Híbrido", "Presencial"},
     {"Remote", "Hybrid", "On-site"},
     {"Remoto", "Híbrido", "Presencial"},
     3},
    {"notice_period",
     {"Imediata", "2 semanas", "1 mês", "2 meses"},
     {"Immediately", "2 weeks", "1 month", "2 months"},
     {"Inmediata", "2 semanas", "1 mes", "2 meses"},
     4},
    {"language_level",
     {"Básico", "Intermediário", "Avançado", "Fluente"},
     {"Basic", "Intermediate", "Advanced", "Fluent"},
     {"Básico", "Intermedio", "Avanzado", "Fluido"},
     4},
    {"referral_source",
     {"LinkedIn", "Indicação", "Site da empresa", "Outro"},
     {"LinkedIn", "Referral", "Company website", "Other"},
     {"LinkedIn", "Recomendación", "Sitio de la empresa", "Otro"},
     4},
}};

const base::Regex& workModelQuestion() {
  static const base::Regex re = base::Regex::MustCompile(
      R"((?i)\b(work(ing)? (model|arrangement|setup|mode|style)|modelo de (trabalho|trabajo)|regime de trabalho|modalidade?d?e? de (trabalho|trabajo)|preferencia de (trabalho|trabajo))\b)");
  return re;
}

const base::Regex& desiredRoleQuestion() {
  static const base::Regex re = base::Regex::MustCompile(
      R"(\b(cargo|posicao|funcao|vaga|role|position|job title|puesto)( \w+)? (pretendid[oa]|desejad[oa]|de interesse|of interest|desired|you want|you are interested in|de interes)\b|\b(desired|target|preferred|pretendido|desejado) (role|position|job title|job|cargo|posicao|funcao)\b|\bcargo de interesse\b)");
  return re;
}

constexpr std::array<std::string_view, 11> kPortugueseWords = {
    "você", "voce", "qual", "quais", "quando", "disponibilidade",
    "vaga", "soube", "trabalho", "pretensão", "início"};
constexpr std::array<std::string_view, 7> kSpanishWords = {
    "cuál", "cuando", "cuándo", "disponibilidad", "puesto", "trabajo", "cómo"};
constexpr std::array<std::string_view, 12> kEnglishWords = {
    "what", "when", "which", "your", "you", "how", "are", "available", "start", "notice", "level", "work"};

bool holdsRuneOf(std::string_view text, std::u32string_view runes) {
  for (const base::RuneAt& at : base::Runes(text)) {
    if (runes.find(at.rune) != std::u32string_view::npos) return true;
  }
  return false;
}

bool isWordByte(unsigned char c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'' || c == '-';
}

// Adds a role unless it is blank or repeats one taken, ignoring case.
void addRole(std::vector<std::string>& roles, std::string_view role) {
  std::string r = base::TrimSpace(role);
  if (r.empty()) return;
  for (const std::string& taken : roles) {
    if (base::EqualFold(taken, r)) return;
  }
  roles.push_back(std::move(r));
}

}  // namespace

std::string bannerLang(std::string_view language) {
  const std::string lang = base::ToLower(language.empty() ? i18n::Current() : language);
  if (lang.starts_with("pt")) return "pt";
  if (lang.starts_with("es")) return "es";
  return "en";
}

std::string commonKind(std::string_view field_intent, std::string_view label) {
  if (field_intent.empty()) {
    if (workModelQuestion().Match(label)) return "work_model";
    if (desiredRoleQuestion().Match(normalize(label))) return "desired_role";
    return "";
  }
  if (field_intent == "relocation" || field_intent == "notice_period" ||
      field_intent == "referral_source") {
    return std::string(field_intent);
  }
  if (field_intent == "language_level") {
    const std::string n = normalize(label);
    if (hasPhrase(n, "english") || hasPhrase(n, "ingles")) return "language_level";
  }
  return "";
}

std::vector<std::string> CommonOptions(std::string_view kind, std::string_view language) {
  const std::string lang = bannerLang(language);
  for (const commonList& l : kCommonOptions) {
    if (l.kind != kind) continue;
    const std::array<std::string_view, 4>& texts = lang == "pt" ? l.pt : lang == "es" ? l.es : l.en;
    return std::vector<std::string>(texts.begin(), texts.begin() + static_cast<ptrdiff_t>(l.size));
  }
  return {};
}

std::string inferCommon(std::string_view kind, std::string_view language, const profile::Profile& p,
                        const jobs::Job& job) {
  const std::vector<std::string> options = CommonOptions(kind, language);
  if (kind == "work_model") {
    const std::string mode = base::ToLower(base::TrimSpace(p.Preferences.WorkMode));
    if (mode == "remote") return options[0];
    if (mode == "hybrid") return options[1];
    if (mode == "onsite") return options[2];
    return "";
  }
  if (kind == "referral_source") {
    const std::string_view source = job.Source;
    if (source.empty() || source == "manual") return "";
    if (source == "gupy") return "Gupy";
    if (source == "inhire") return "InHire";
    if (source == "solides") return "Sólides";
    if (source == "linkedin") return "LinkedIn";
    return options[2];
  }
  return "";
}

std::vector<std::string> roleChoices(const profile::Profile& p) {
  std::vector<std::string> roles;
  for (const std::string& r : p.Preferences.TargetRoles) addRole(roles, r);
  if (const profile::Experience* role = currentRole(p)) addRole(roles, role->Title);
  return roles;
}

std::string formLanguage(std::string_view label, std::span<const std::string> options,
                         std::string_view fallback) {
  std::string text(label);
  text += ' ';
  text += base::Join(std::vector<std::string>(options.begin(), options.end()), " ");
  text = base::ToLower(text);
  if (holdsRuneOf(text, U"çãõâêôà")) return "pt";
  if (hasWord(text, kPortugueseWords)) return "pt";
  if (holdsRuneOf(text, U"¿ñ") || base::Contains(text, "ción")) return "es";
  if (hasWord(text, kSpanishWords)) return "es";
  if (hasWord(text, kEnglishWords)) return "en";
  return bannerLang(fallback);
}

bool hasWord(std::string_view text, std::span<const std::string_view> words) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !isWordByte(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && isWordByte(static_cast<unsigned char>(text[i]))) ++i;
    if (i == start) continue;
    const std::string_view piece = text.substr(start, i - start);
    if (std::ranges::find(words, piece) != words.end()) return true;
  }
  return false;
}

intent notDesiredRole(std::string_view field_intent, std::string_view label) {
  if (field_intent == "current_title" && desiredRoleQuestion().Match(normalize(label))) return {};
  return intent(field_intent);
}

}  // namespace kestrova::apply
