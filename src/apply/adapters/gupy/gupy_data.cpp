// The pure side of the curriculum entries: profile dates, schools, roles
// and languages turned into the keys and texts Gupy's entry forms take.
#include <utility>

#include "apply/adapters/gupy/gupy.h"
#include "apply/answers/course_levels.h"
#include "apply/answers/label.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

namespace {

// Ties a level label from solidesCourseLevels to Gupy's two list keys. School levels below
// "tertiary" have no formation.
struct levelRow {
  std::string_view label;
  std::string_view level;
  std::string_view formation;
};

// Labels are compared exactly, accents included, so they must be spelled as solidesCourseLevels
// returns them. Several labels share a formation, such as "MBA" and "Pós Graduação"; the label
// kept in the course still tells them apart.
const std::vector<levelRow>& levelRows() {
  static const std::vector<levelRow> rows = {
      {"Pós Doutorado", "tertiary", "phd"},
      {"Doutorado", "tertiary", "phd"},
      {"MBA", "tertiary", "post_graduate"},
      {"Mestrado", "tertiary", "master_degree"},
      {"Pós Graduação", "tertiary", "post_graduate"},
      {"Tecnólogo", "tertiary", "technological"},
      {"Graduação", "tertiary", "graduation"},
      {"Ensino Técnico", "vocacional", ""},
      {"Ensino Médio", "upper_secondary", ""},
      {"Ensino Fundamental", "lower_secondary", ""},
  };
  return rows;
}

struct keyRow {
  std::string_view key;
  std::vector<std::string_view> names;
};

// Names are in lower case without accents because they are compared with normalized text; a new
// entry such as "alemão" must be written "alemao" to match.
const std::vector<keyRow>& languageRows() {
  static const std::vector<keyRow> rows = {
      {"portuguese", {"portuguese", "portugues", "brazilian portuguese", "portugues brasileiro", "portugues do brasil"}},
      {"english", {"english", "ingles"}},
      {"spanish", {"spanish", "espanhol", "espanol", "castelhano"}},
      {"french", {"french", "frances"}},
      {"german", {"german", "alemao", "aleman", "deutsch"}},
      {"italian", {"italian", "italiano"}},
      {"japanese", {"japanese", "japones"}},
      {"chinese", {"chinese", "chines", "mandarin", "mandarim", "chino"}},
      {"korean", {"korean", "coreano"}},
      {"russian", {"russian", "russo", "ruso"}},
      {"arabic", {"arabic", "arabe"}},
      {"dutch", {"dutch", "holandes"}},
      {"hindi", {"hindi"}},
      {"polish", {"polish", "polones", "polaco"}},
      {"turkish", {"turkish", "turco"}},
      {"greek", {"greek", "grego", "griego"}},
      {"swedish", {"swedish", "sueco"}},
      {"ukrainian", {"ukrainian", "ucraniano"}},
  };
  return rows;
}

// The order of the rows matters, since the first row with a matching phrase wins. "upper
// intermediate" also contains "intermediate", so the advanced row has to stand before the
// intermediate one.
const std::vector<keyRow>& levelPhraseRows() {
  static const std::vector<keyRow> rows = {
      {"fluent",
       {"native", "nativo", "nativa", "fluent", "fluente", "fluido", "bilingual", "bilingue", "mother tongue",
        "lingua materna", "c2", "proficient", "proficiente"}},
      {"advanced",
       {"advanced", "avancado", "avanzado", "c1", "full professional", "professional working", "upper intermediate",
        "b2"}},
      {"intermediate", {"intermediate", "intermediario", "intermedio", "b1", "limited working", "conversational"}},
      {"basic", {"basic", "basico", "beginner", "iniciante", "elementary", "elementar", "a1", "a2"}},
  };
  return rows;
}

// A message in the interface language of the moment it is made.
base::Error langErr(std::string_view en, std::string_view pt) { return base::Error::New(std::string(i18n::T(en, pt))); }

// At most 100 code points, cut without regard to words.
std::string cut100(std::string_view s) { return base::TruncateRunes(base::TrimSpace(s), 100); }

}  // namespace

std::string gupyDate::String() const { return base::Sprintf("%02d/%d", Month, Year); }

// Takes years from 1900 to 2099 and months 01 to 12, and drops a day. "2021-03-15" gives 03/2021,
// "2021" with default month 12 gives 12/2021, while "2021-3" and "03/2021" give none. The pattern
// leaves only short runs of digits, so the number conversions below cannot throw.
std::optional<gupyDate> gupyDateOf(std::string_view text, int defaultMonth) {
  static const base::Regex re =
      base::Regex::MustCompile(R"(^((?:19|20)\d{2})(?:-(0[1-9]|1[0-2])(?:-\d{2})?)?$)");
  const std::string t = base::TrimSpace(text);
  std::optional<base::RegexMatch> m = re.FindSubmatch(t);
  if (!m) return std::nullopt;
  gupyDate d;
  d.Year = std::stoll(std::string((*m)[1]));
  d.Month = m->Matched(2) && !(*m)[2].empty() ? std::stoi(std::string((*m)[2])) : defaultMonth;
  return d;
}

// Fails on the first thing missing, in the order course or school, level, start date, and the
// message names it. An end date is optional: a blank or unreadable one leaves HasEnd false and the
// status "in_progress".
base::Result<gupyCourse> gupyCourseOf(std::string_view levelAnswer, const base::Time& now,
                                      const profile::Education& e) {
  gupyCourse c;
  c.Institution = cut100(e.School);
  // The field of study names the course; the degree stands in only when the field is blank.
  c.Course = base::TrimSpace(e.Field).empty() ? cut100(e.Degree) : cut100(e.Field);
  if (!c.Course.empty() && !c.Institution.empty()) c.Label = c.Course + ", " + c.Institution;
  const std::vector<std::string> levels = solidesCourseLevels(levelAnswer, e.School, e.Degree, e.Field);
  // A year alone is widened to the whole year: "2018" to "2021" becomes 01/2018 to 12/2021.
  std::optional<gupyDate> start = gupyDateOf(e.Start, 1);
  std::optional<gupyDate> end = gupyDateOf(e.End, 12);
  if (c.Course.empty() || c.Institution.empty()) {
    return base::Fail(langErr("the profile lacks its course or school", "falta o curso ou a instituição no perfil"));
  }
  if (levels.empty()) {
    return base::Fail(langErr("its level is unclear (save your education level in your answers)",
                              "o nível do curso não está claro (salve sua escolaridade nas respostas)"));
  }
  if (!start) return base::Fail(langErr("the profile lacks its start date", "falta a data de início no perfil"));
  // The first level offered is the one used. A label without a row leaves both keys empty.
  c.LevelLabel = levels.front();
  for (const levelRow& r : levelRows()) {
    if (r.label == c.LevelLabel) {
      c.Level = r.level;
      c.Formation = r.formation;
      break;
    }
  }
  c.Start = *start;
  if (end) {
    c.End = *end;
    c.HasEnd = true;
  }
  // The end month itself already counts as past. In June 2024 an end of 06/2024 is "complete", but
  // "2024" alone means 12/2024 and stays "in_progress" until December.
  const bool past = c.HasEnd && (c.End.Year < now.Year() || (c.End.Year == now.Year() && c.End.Month <= now.Month()));
  c.Status = past ? "complete" : "in_progress";
  c.Label = c.HasEnd ? base::Sprintf("%s, %s (%s, %s – %s)", c.Course, c.Institution, c.LevelLabel, c.Start.String(),
                                     c.End.String())
                     : base::Sprintf("%s, %s (%s, %s)", c.Course, c.Institution, c.LevelLabel, c.Start.String());
  return c;
}

// A role is current when it is marked so or when its end is blank. Such a role returns with End at
// zero, so callers must look at Current before they use End.
base::Result<gupyRole> gupyJobOf(const profile::Experience& x) {
  gupyRole r;
  r.Company = cut100(x.Company);
  r.Title = cut100(x.Title);
  r.Current = x.Current || base::TrimSpace(x.End).empty();
  if (r.Company.empty() || r.Title.empty()) {
    return base::Fail(langErr("the profile lacks its title or company", "falta o cargo ou a empresa no perfil"));
  }
  r.Label = r.Title + ", " + r.Company;
  std::optional<gupyDate> start = gupyDateOf(x.Start, 1);
  if (!start) return base::Fail(langErr("the profile lacks its start date", "falta a data de início no perfil"));
  r.Start = *start;
  std::string endText = "atual";
  if (!r.Current) {
    // An end text that is present but unreadable is an error here, unlike for schools, because
    // otherwise a finished role would be entered as a current one.
    std::optional<gupyDate> end = gupyDateOf(x.End, 12);
    if (!end) return base::Fail(langErr("the profile lacks its end date", "falta a data de fim no perfil"));
    r.End = *end;
    endText = r.End.String();
  }
  // One highlight per line. Unlike the company and the title, this text is not cut to 100 code
  // points.
  r.Activities = base::TrimSpace(base::Join(x.Highlights, "\n"));
  r.Label = base::Sprintf("%s, %s (%s – %s)", r.Title, r.Company, r.Start.String(), endText);
  return r;
}

// The whole normalized name must equal a listed one; a name with extra words gives an empty key.
std::string gupyLanguageKey(std::string_view name) {
  const std::string n = normalize(name);
  for (const keyRow& r : languageRows()) {
    for (std::string_view v : r.names) {
      if (v == n) return std::string(r.key);
    }
  }
  return {};
}

// Looks for a listed phrase inside the text, so longer wording such as "fluent in speech" still
// gives "fluent". If several rows match, the higher level wins, because the rows run from "fluent"
// down to "basic".
std::string gupyLevelKey(std::string_view level) {
  const std::string n = normalize(level);
  if (n.empty()) return {};
  for (const keyRow& r : levelPhraseRows()) {
    for (std::string_view p : r.names) {
      if (hasPhrase(n, p)) return std::string(r.key);
    }
  }
  return {};
}

}  // namespace kestrova::apply
