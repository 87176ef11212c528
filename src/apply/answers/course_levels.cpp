/*
 * Turns the free text of a school entry into labels from a fixed course-level table, and carries
 * lists of entries to and from the single text value of a field. Each text is normalized and then
 * searched for the table's phrases, so the phrases must already be in that folded form, while the
 * labels keep their accents. entriesResult joins entries with "; " and plannedEntries splits a
 * value again, so a caller reading back a joined value has to pass a matching separator. The
 * tables are function-local statics, built on first use and never changed afterwards.
 */
#include "apply/answers/course_levels.h"

#include "apply/answers/label.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

const std::vector<courseLevel>& courseLevelTable() {
  // Narrower levels stand ahead of those whose words they contain: "pos graduacao" holds
  // "graduacao" and "curso superior de tecnologia" holds "superior", so both have to be tried
  // before Graduação.
  static const std::vector<courseLevel> table = {
      {"Pós Doutorado", {"pos doutorado", "pos doc", "postdoc", "postdoctoral", "post doctoral"}},
      {"Doutorado",
       {"doutorado", "doutor", "doutora", "phd", "ph d", "doctorate", "doctoral", "doctorado", "dphil"}},
      {"MBA", {"mba", "master of business administration"}},
      {"Mestrado", {"mestrado", "mestre", "master", "masters", "msc", "m sc", "meng", "maestria"}},
      {"Pós Graduação",
       {"pos graduacao", "especializacao", "lato sensu", "postgraduate", "post graduate", "graduate certificate",
        "graduate diploma", "posgrado"}},
      {"Tecnólogo",
       {"tecnologo", "tecnologa", "curso superior de tecnologia", "technologist", "associate", "associates",
        "associate s"}},
      {"Ensino Técnico", {"tecnico", "tecnica", "ensino tecnico", "curso tecnico", "technical", "vocational"}},
      {"Graduação",
       {"bacharelado", "bacharel", "bacharela", "licenciatura", "graduacao", "graduado", "graduada", "bachelor",
        "bachelors", "bachelor s", "bsc", "b sc", "ba", "bs", "beng", "llb", "undergraduate", "ensino superior",
        "superior", "engenharia", "licenciado", "grado"}},
      {"Ensino Médio",
       {"ensino medio", "medio", "segundo grau", "colegial", "high school", "secondary", "bachillerato"}},
      {"Ensino Fundamental",
       {"ensino fundamental", "fundamental", "primeiro grau", "elementary", "primary school", "middle school"}},
  };
  return table;
}

const std::vector<std::string_view>& schoolWords() {
  static const std::vector<std::string_view> words = {
      "universidade", "university", "universidad", "faculdade", "faculdades", "centro universitario",
      "college",      "instituto federal", "pontificia", "puc", "usp", "unicamp", "unesp", "ufrj", "ufmg", "fatec"};
  return words;
}

namespace {

std::string_view levelNamedBy(std::string_view text) {
  const std::string folded = normalize(text);
  if (folded.empty()) return {};
  for (const courseLevel& l : courseLevelTable()) {
    for (std::string_view p : l.Phrases) {
      // The returned label views the static table, not `folded`, so it stays valid after this
      // function returns.
      if (hasPhrase(folded, p)) return l.Label;
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> solidesCourseLevels(std::string_view savedLevel, std::string_view school,
                                             std::string_view degree, std::string_view field) {
  std::vector<std::string> out;
  for (std::string_view text : {degree, field, savedLevel}) {
    if (std::string_view l = levelNamedBy(text); !l.empty()) out.emplace_back(l);
  }
  const std::string name = normalize(school);
  for (std::string_view w : schoolWords()) {
    if (!name.empty() && hasPhrase(name, w)) {
      out.emplace_back("Graduação");
      // One school word is enough; without the break, a name holding both "faculdade" and
      // "universidade" would add the label twice.
      break;
    }
  }
  return out;
}

FieldResult entriesResult(const std::vector<std::string>& added, const std::vector<std::string>& failed,
                          FieldResult result) {
  // Partial success keeps both halves: one added and one failed entry give an error, a value and
  // the source "profile", and NeedsReview stays true because the branch for added entries does not
  // clear it.
  if (!failed.empty()) {
    result.Err = std::string(i18n::T("not added: ", "não adicionado: ")) + base::Join(failed, "; ");
    result.NeedsReview = true;
  }
  if (!added.empty()) {
    result.Value = base::Join(added, "; ");
    result.Source = "profile";
  } else {
    result.Value.clear();
    result.Source = "skipped";
    result.NeedsReview = true;
  }
  return result;
}

std::vector<std::string> plannedEntries(const Applicant& a, std::string_view label, std::string_view sep) {
  std::vector<std::string> out;
  if (!a.PlanOnly) return out;
  for (const Draft& d : a.Drafts) {
    // Only the spacing of the two labels is evened out here; neither goes through the normalize
    // used for the phrase searches.
    if (base::CollapseSpace(base::TrimSpace(d.Label)) != base::CollapseSpace(base::TrimSpace(label))) continue;
    for (const std::string& part : base::Split(d.Value, sep)) {
      if (std::string e = base::TrimSpace(part); !e.empty()) out.push_back(std::move(e));
    }
    // Stops at the first draft with this label, even when its value gave no entries.
    break;
  }
  return out;
}

std::string notAsReviewed() {
  return std::string(i18n::T("your profile no longer has it as the review showed it",
                             "seu perfil não o tem mais como a revisão mostrou"));
}

}  // namespace kestrova::apply
