/*
 * Turns the English sentence recorded for a set-aside posting into a short code and label, and
 * puts such a label into Brazilian Portuguese when that is the interface language. The two steps
 * meet only in the label text: ExplainReason builds it from fixed pieces, and LocalizeReasonLabel
 * looks for the same pieces byte for byte in its tables. A label reworded on one side only
 * therefore stays in English without any error. Place and company names pass through untranslated.
 */
#include "ats/text/set_aside_labels.h"

#include <array>
#include <optional>
#include <vector>

#include "ats/text/work_mode.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::ats {
namespace {

// The tables of whole labels and beginnings spell this separator out again, so a change here has
// to be made there too.
constexpr std::string_view kSep = " \u00b7 ";

// The text between prefix and suffix, trimmed, when text has both without
// their overlapping.
std::optional<std::string> between(std::string_view text, std::string_view prefix,
                                   std::string_view suffix) {
  // Keeps the two ends from sharing characters and the substr length below from wrapping. "title
  // is a talent pool, not an opening" has one space where the rule needs two, so it is refused.
  if (text.size() < prefix.size() + suffix.size()) return std::nullopt;
  if (!text.starts_with(prefix) || !text.ends_with(suffix)) return std::nullopt;
  return base::TrimSpace(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()));
}

// An empty remainder still counts as a match, so callers that need text after the prefix have to
// test for it.
std::optional<std::string> after(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return base::TrimSpace(text.substr(prefix.size()));
}

// Drops the separator along with an empty detail: a location sentence with nothing between its two
// ends gives "Outside your locations" with no dangling dot.
std::string withDetail(std::string_view label, std::string_view sep, const std::string& detail) {
  std::string out(label);
  if (!detail.empty()) out.append(sep).append(detail);
  return out;
}

// Splits at the fixed phrase and names the mode on either side: "onsite conflicts with preference
// remote" gives "On-site (you want remote)". Without the phrase the label names no mode.
std::string workModeLabel(std::string_view rest) {
  constexpr std::string_view kConflict = "conflicts with preference";
  size_t at = rest.find(kConflict);
  if (at == std::string_view::npos) return "Not your work mode";
  std::string mode = modeLabel(base::TrimSpace(rest.substr(0, at)));
  std::string wanted = base::ToLower(modeLabel(base::TrimSpace(rest.substr(at + kConflict.size()))));
  return mode + " (you want " + wanted + ")";
}

// ---- Brazilian Portuguese ----

struct Pair {
  std::string_view en;
  std::string_view pt;
};

// Has to be tried before kBeginnings. "Outside your locations · named in the title" also starts
// with one of those beginnings, which would translate the first half and leave the rest in
// English.
constexpr std::array<Pair, 12> kWholeLabels = {{
    {"Skipped", "Pulada"},
    {"Dealbreaker", "Crit\u00e9rio eliminat\u00f3rio"},
    {"Posting closed", "Vaga encerrada"},
    {"Expired", "Expirada"},
    {"A talent pool, not an opening", "Banco de talentos, n\u00e3o uma vaga aberta"},
    {"Outside your locations \u00b7 named in the title",
     "Fora das suas localiza\u00e7\u00f5es \u00b7 citada no t\u00edtulo"},
    {"Not one of your roles", "N\u00e3o \u00e9 um dos seus cargos"},
    {"Posted over six months ago", "Publicada h\u00e1 mais de seis meses"},
    {"Not your work mode", "Fora do seu modelo de trabalho"},
    {"Outside your locations", "Fora das suas localiza\u00e7\u00f5es"},
    {"On your excluded companies", "Nas suas empresas exclu\u00eddas"},
    {"Only for people with disabilities (PCD)", "S\u00f3 para pessoas com defici\u00eancia (PCD)"},
}};

// Each key carries its trailing space or separator, so a bare "Needs" is not matched. What follows
// the key is kept as it stands.
constexpr std::array<Pair, 7> kBeginnings = {{
    {"Skipped \u00b7 ", "Pulada \u00b7 "},
    {"Dealbreaker \u00b7 ", "Crit\u00e9rio eliminat\u00f3rio \u00b7 "},
    {"AI: ", "IA: "},
    {"Outside your locations \u00b7 ", "Fora das suas localiza\u00e7\u00f5es \u00b7 "},
    {"On your excluded companies \u00b7 ", "Nas suas empresas exclu\u00eddas \u00b7 "},
    {"Only for candidates in ", "S\u00f3 para candidatos em "},
    {"Needs ", "Exige "},
}};

constexpr std::array<Pair, 6> kGroups = {{
    {"people with disabilities", "pessoas com defici\u00eancia"},
    {"women", "mulheres"},
    {"Black people", "pessoas negras"},
    {"Indigenous people", "pessoas ind\u00edgenas"},
    {"LGBTQIA+ people", "pessoas LGBTQIA+"},
    {"people 50+", "pessoas 50+"},
}};

constexpr std::array<Pair, 3> kModes = {{
    {"Remote", "Remoto"}, {"Hybrid", "H\u00edbrido"}, {"On-site", "Presencial"}}};

// Exact, case-sensitive match. The pointer leads into the table passed in; null means there is no
// translation.
template <size_t N>
const Pair* lookup(const std::array<Pair, N>& table, std::string_view en) {
  for (const Pair& p : table) {
    if (p.en == en) return &p;
  }
  return nullptr;
}

// The wanted mode written back in its label form: "on-site" in any case is
// "On-site", anything else capitalised.
std::string wantedModeForm(std::string_view text) {
  if (text.empty()) return "";
  // Capitalize alone would leave "On-Site" as it is, and that spelling is not a key of kModes.
  if (base::ToLower(text) == "on-site") return "On-site";
  return Capitalize(text);
}

}  // namespace

std::string Capitalize(std::string_view text) {
  if (text.empty()) return "";
  base::DecodedRune first = base::DecodeRune(text, 0);
  // A byte that does not decode is left alone. The size test lets a properly encoded U+FFFD
  // through, which takes more than one byte.
  if (first.rune == base::kRuneError && first.size <= 1) return std::string(text);
  std::string out;
  out.reserve(text.size() + 2);
  base::AppendRune(out, base::ToUpper(first.rune));
  out.append(text.substr(first.size));
  return out;
}

std::string modeLabel(std::string_view mode) {
  std::string normal = NormalizeWorkMode(mode);
  if (normal == "remote") return "Remote";
  if (normal == "hybrid") return "Hybrid";
  if (normal == "onsite") return "On-site";
  return Capitalize(mode);
}

// At most one rule fits a sentence, because the beginnings differ and the three title rules end
// differently, so their order carries no meaning. Matching is case-sensitive.
ReasonLabel ExplainReason(std::string_view sentence) {
  const std::string s = base::TrimSpace(sentence);
  if (between(s, "title ", " is a talent pool, not an opening")) {
    return {"talent_pool", "A talent pool, not an opening"};
  }
  if (between(s, "title ", " names a place outside preferred locations")) {
    return {"location", "Outside your locations \u00b7 named in the title"};
  }
  if (between(s, "title ", " doesn't match target roles")) return {"role", "Not one of your roles"};
  if (auto place = between(s, "location ", " is outside preferred locations")) {
    return {"location", withDetail("Outside your locations", kSep, *place)};
  }
  if (between(s, "posted ", ", over six months ago")) return {"stale", "Posted over six months ago"};
  if (auto rest = after(s, "work mode ")) return {"work_mode", workModeLabel(*rest)};
  if (auto company = after(s, "excluded company: ")) {
    return {"company", withDetail("On your excluded companies", kSep, *company)};
  }
  if (auto language = after(s, "requires "); language && !language->empty()) {
    return {"language", "Needs " + *language};
  }
  if (auto place = after(s, "only open to candidates in ")) {
    return {"residence", withDetail("Only for candidates in", " ", *place)};
  }
  if (auto groups = after(s, "exclusive posting for "); groups && !groups->empty()) {
    return {"affirmative", "Exclusive posting \u00b7 " + *groups};
  }
  if (s == "only open to people with disabilities (PCD)") {
    return {"pcd", "Only for people with disabilities (PCD)"};
  }
  return {"other", Capitalize(s)};
}

std::string LocalizeReasonLabel(std::string_view label) {
  if (label.empty() || i18n::Current() != "pt-BR") return std::string(label);
  if (const Pair* whole = lookup(kWholeLabels, label)) return std::string(whole->pt);

  constexpr std::string_view kExclusive = "Exclusive posting \u00b7 ";
  // Groups are translated one by one, so "women, veterans" becomes "mulheres, veterans": an
  // unknown group does not hold back the others.
  if (label.starts_with(kExclusive)) {
    std::vector<std::string> parts = base::Split(label.substr(kExclusive.size()), ", ");
    for (std::string& part : parts) {
      if (const Pair* g = lookup(kGroups, part)) part = std::string(g->pt);
    }
    return "Vaga exclusiva \u00b7 " + base::Join(parts, ", ");
  }
  for (const Pair& b : kBeginnings) {
    if (label.starts_with(b.en)) return std::string(b.pt) + std::string(label.substr(b.en.size()));
  }
  constexpr std::string_view kWant = " (you want ";
  // The phrase ends in a space, so a bracket closing the label lies after it and the length taken
  // below can't go negative.
  if (size_t at = label.find(kWant); at != std::string_view::npos && label.ends_with(")")) {
    std::string_view mode = label.substr(0, at);
    size_t from = at + kWant.size();
    if (from <= label.size() - 1) {
      std::string wanted = wantedModeForm(label.substr(from, label.size() - 1 - from));
      const Pair* m = lookup(kModes, mode);
      const Pair* w = lookup(kModes, wanted);
      // Both modes have to be known, or the label would mix languages: "Flexible (you want
      // remote)" is returned unchanged.
      if (m != nullptr && w != nullptr) {
        return std::string(m->pt) + " (voc\u00ea quer " + base::ToLower(w->pt) + ")";
      }
    }
  }
  return std::string(label);
}

}  // namespace kestrova::ats
