#include "store/set_aside.h"

#include <sqlite3.h>

#include <array>
#include <utility>

#include "ats/set_aside_labels.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::store {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

constexpr std::array<Pair, 12> kWholeLabels{{
    {"Skipped", "Pulada"},
    {"Dealbreaker", "Critério eliminatório"},
    {"Posting closed", "Vaga encerrada"},
    {"Expired", "Expirada"},
    {"A talent pool, not an opening", "Banco de talentos, não uma vaga aberta"},
    {"Outside your locations · named in the title", "Fora das suas localizações · citada no título"},
    {"Not one of your roles", "Não é um dos seus cargos"},
    {"Posted over six months ago", "Publicada há mais de seis meses"},
    {"Not your work mode", "Fora do seu modelo de trabalho"},
    {"Outside your locations", "Fora das suas localizações"},
    {"On your excluded companies", "Nas suas empresas excluídas"},
    {"Only for people with disabilities (PCD)", "Só para pessoas com deficiência (PCD)"},
}};

// Tried in this order; the rest of the label is kept.
constexpr std::array<Pair, 7> kBeginnings{{
    {"Skipped · ", "Pulada · "},
    {"Dealbreaker · ", "Critério eliminatório · "},
    {"AI: ", "IA: "},
    {"Outside your locations · ", "Fora das suas localizações · "},
    {"On your excluded companies · ", "Nas suas empresas excluídas · "},
    {"Only for candidates in ", "Só para candidatos em "},
    {"Needs ", "Exige "},
}};

constexpr std::array<Pair, 6> kGroups{{
    {"people with disabilities", "pessoas com deficiência"},
    {"women", "mulheres"},
    {"Black people", "pessoas negras"},
    {"Indigenous people", "pessoas indígenas"},
    {"LGBTQIA+ people", "pessoas LGBTQIA+"},
    {"people 50+", "pessoas 50+"},
}};

constexpr std::array<Pair, 3> kModes{{
    {"Remote", "Remoto"},
    {"Hybrid", "Híbrido"},
    {"On-site", "Presencial"},
}};

constexpr std::string_view kExclusive = "Exclusive posting · ";
constexpr std::string_view kExclusivePT = "Vaga exclusiva · ";
constexpr std::string_view kYouWant = " (you want ";
constexpr std::string_view kYouWantPT = " (você quer ";

template <size_t N>
const std::string_view* Lookup(const std::array<Pair, N>& table, std::string_view en) {
  for (const Pair& p : table) {
    if (p.first == en) return &p.second;
  }
  return nullptr;
}

// The wanted mode of a work-mode label, as the mode table spells it.
std::string capitalize(std::string_view s) {
  if (s.empty()) return {};
  if (base::ToLower(s) == "on-site") return "On-site";
  return ats::Capitalize(s);
}

std::string skipLabel(std::string_view reason) {
  std::string r = base::TrimSpace(reason);
  if (r.empty() || r == "skipped by user") return "Skipped";
  constexpr std::string_view kDeal = "dealbreaker";
  if (r.starts_with(kDeal)) {
    std::string_view rest = std::string_view(r).substr(kDeal.size());
    if (rest.starts_with(':')) rest.remove_prefix(1);
    std::string detail = base::TrimSpace(rest);
    if (detail.empty()) return "Dealbreaker";
    return "Dealbreaker · " + detail;
  }
  return "Skipped · " + r;
}

Aside explain(std::string_view reason) {
  ats::ReasonLabel l = ats::ExplainReason(reason);
  return Aside{std::move(l.Code), std::move(l.Label)};
}

Aside filteredAside(std::string_view reason) {
  std::string r = base::TrimSpace(reason);
  if (r == "Filtered: the posting is closed") return {"closed", "Posting closed"};
  if (r == "Filtered: the posting expired") return {"closed", "Expired"};
  constexpr std::string_view kAI = "Filtered by AI: ";
  if (r.starts_with(kAI)) {
    return {"ai", "AI: " + base::TrimSpace(std::string_view(r).substr(kAI.size()))};
  }
  constexpr std::string_view kRule = "Filtered: ";
  if (r.starts_with(kRule)) {
    std::string rule = base::TrimSpace(std::string_view(r).substr(kRule.size()));
    std::string label = ats::Capitalize(rule);
    std::string lower = base::ToLower(rule);
    if (lower.find("excluded companies") != std::string::npos) return {"company", label};
    if (lower.find("you want remote work") != std::string::npos ||
        lower.find("you want to work on-site") != std::string::npos) {
      return {"work_mode", label};
    }
    if (lower.find("seniority") != std::string::npos) return {"seniority", label};
    Aside a = explain(rule);
    if (a.Kind == "other") return {"other", label};
    return a;
  }
  return explain(r);
}

std::string_view ArgText(sqlite3_value* v) {
  int type = sqlite3_value_type(v);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return {};
  const unsigned char* p = type == SQLITE_TEXT ? sqlite3_value_text(v)
                                               : static_cast<const unsigned char*>(sqlite3_value_blob(v));
  int n = sqlite3_value_bytes(v);
  if (p == nullptr || n <= 0) return {};
  return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

void SetAsideKindFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc != 3) {
    sqlite3_result_error(ctx, "set_aside_kind: wants 3 arguments", -1);
    return;
  }
  try {
    Aside a = setAsideEN(ArgText(argv[0]), ArgText(argv[1]), ArgText(argv[2]));
    sqlite3_result_text64(ctx, a.Kind.data(), a.Kind.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  } catch (...) {
    sqlite3_result_error(ctx, "set_aside_kind: internal error", -1);
  }
}

}  // namespace

Aside setAsideEN(std::string_view status, std::string_view filtered_reason,
                 std::string_view skip_reason) {
  if (status == "skipped") return {"skipped", skipLabel(skip_reason)};
  if (status == "filtered") return filteredAside(filtered_reason);
  return {};
}

std::string localizeAside(std::string_view label) {
  if (label.empty()) return {};
  if (i18n::Current() != "pt-BR") return std::string(label);
  if (const std::string_view* pt = Lookup(kWholeLabels, label)) return std::string(*pt);
  if (label.starts_with(kExclusive)) {
    std::string out(kExclusivePT);
    std::string_view rest = label.substr(kExclusive.size());
    bool first = true;
    for (;;) {
      size_t cut = rest.find(", ");
      std::string_view part = rest.substr(0, cut);
      if (!first) out += ", ";
      first = false;
      const std::string_view* pt = Lookup(kGroups, part);
      out += pt != nullptr ? *pt : part;
      if (cut == std::string_view::npos) break;
      rest = rest.substr(cut + 2);
    }
    return out;
  }
  for (const Pair& b : kBeginnings) {
    if (label.starts_with(b.first)) {
      return std::string(b.second) + std::string(label.substr(b.first.size()));
    }
  }
  size_t at = label.find(kYouWant);
  if (at != std::string_view::npos && label.ends_with(')')) {
    std::string_view mode = label.substr(0, at);
    size_t start = at + kYouWant.size();
    if (label.size() > start) {
      std::string wanted = capitalize(label.substr(start, label.size() - 1 - start));
      const std::string_view* mode_pt = Lookup(kModes, mode);
      const std::string_view* wanted_pt = Lookup(kModes, wanted);
      if (mode_pt != nullptr && wanted_pt != nullptr) {
        return std::string(*mode_pt) + std::string(kYouWantPT) + base::ToLower(*wanted_pt) + ")";
      }
    }
  }
  return std::string(label);
}

Aside SetAside(std::string_view status, std::string_view filtered_reason,
               std::string_view skip_reason) {
  Aside a = setAsideEN(status, filtered_reason, skip_reason);
  a.Label = localizeAside(a.Label);
  return a;
}

int registerSetAsideKind(sqlite3* db) {
  return sqlite3_create_function_v2(db, "set_aside_kind", 3,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    nullptr, SetAsideKindFunc, nullptr, nullptr, nullptr);
}

}  // namespace kestrova::store
