/*
 * Finds education levels, language levels and languages in free text by looking up whole phrases
 * in fixed tables. Padded folds the text and puts a blank at each end, Word does the same padding
 * for a phrase, and a plain substring search then respects word borders. Ranks serves both kinds
 * of level and uses up the text as it matches, so the order of table rows affects the result.
 * LanguageOf leaves the text intact and picks the earliest match instead. HighestEducation adds a
 * date check on top of the education ranks.
 */
#include "profile/levels.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "profile/answers.h"

namespace kestrova::profile {

namespace {

// One table row. Phrases must be written as foldQuestion leaves text (lower case, no accents,
// single blanks), or they can never match.
struct RankPhrases {
  int64_t rank;
  std::vector<std::string_view> phrases;
};

// Tried in this order: higher ranks first, each rank's phrases in order.
const std::vector<RankPhrases>& EducationTable() {
  // Row order matters: "Pós-Graduação" folds to "pos graduacao", which the 35 row takes out before
  // the 30 row looks for "graduacao". With the rows swapped it would also be ranked as a
  // bachelor's degree.
  static const std::vector<RankPhrases> kTable = {
      {50, {"phd", "ph d", "doctorate", "doctoral", "doctor of", "dphil", "doutorado", "doutor",
            "doctorado", "doctor"}},
      {40, {"master", "masters", "master s", "msc", "m sc", "mba", "meng", "m eng", "ms", "ma", "m s",
            "m a", "mestrado", "mestre", "maestria", "magister"}},
      {35, {"pos graduacao", "pos graduado", "especializacao", "postgraduate", "post graduate",
            "postgrado", "posgrado", "especializacion", "lato sensu"}},
      {30, {"bachelor", "bachelors", "bachelor s", "bsc", "b sc", "ba", "bs", "b s", "b a", "beng",
            "b eng", "btech", "b tech", "undergraduate", "bacharelado", "bacharel", "licenciatura",
            "graduacao", "graduado", "ensino superior", "superior completo", "grado", "licenciado",
            "university degree", "college degree", "engineering degree", "engenharia", "ingenieria"}},
      {20, {"associate", "associates", "associate s", "tecnologo", "technologist", "technical degree",
            "tecnico superior", "hnd", "foundation degree"}},
      {10, {"high school", "secondary", "ged", "ensino medio", "colegial", "segundo grau",
            "bachillerato", "bachiller", "secundaria", "preparatoria", "a levels", "a level"}},
  };
  return kTable;
}

// One of these anywhere in the text cancels all its education ranks, even that of another degree
// named beside it.
constexpr std::string_view kNotCompleted[] = {
    "incomplete", "incompleto", "incompleta",  "in progress",   "cursando", "em andamento", "en curso",
    "some college", "ongoing",  "unfinished", "not completed", "trancado", "partial",
};

const std::vector<RankPhrases>& LanguageLevelTable() {
  // Here too the higher row must come first: "limited working" gives 2 and is removed, so
  // "limited" in the last row does not add 1.
  static const std::vector<RankPhrases> kTable = {
      {5, {"native", "bilingual", "nativo", "nativa", "bilingue", "mother tongue", "lingua materna",
           "lengua materna", "first language"}},
      {4, {"fluent", "fluency", "fluently", "c2", "fluente", "fluido", "fluida", "fluidez", "proficient",
           "full professional"}},
      {3, {"advanced", "c1", "avancado", "avancada", "avanzado", "avanzada", "professional working"}},
      {2, {"intermediate", "upper intermediate", "b1", "b2", "conversational", "intermediario",
           "intermediaria", "intermedio", "intermedia", "limited working"}},
      {1, {"basic", "beginner", "elementary", "a1", "a2", "basico", "basica", "iniciante", "principiante",
           "elemental", "limited"}},
  };
  return kTable;
}

// A canonical name and the folded spellings that stand for it. The name itself is searched for
// only because it is listed among the words as well.
struct LanguageEntry {
  std::string_view name;
  std::vector<std::string_view> words;
};

const std::vector<LanguageEntry>& LanguageTable() {
  static const std::vector<LanguageEntry> kTable = {
      {"english", {"english", "ingles", "anglais", "englisch"}},
      {"spanish", {"spanish", "espanol", "espanhol", "castellano", "castelhano"}},
      {"portuguese", {"portuguese", "portugues"}},
      {"french", {"french", "frances", "francais"}},
      {"german", {"german", "alemao", "aleman", "deutsch"}},
      {"italian", {"italian", "italiano"}},
      {"dutch", {"dutch", "holandes", "neerlandes"}},
      {"chinese", {"chinese", "mandarin", "mandarim", "chines", "chino"}},
      {"japanese", {"japanese", "japones"}},
  };
  return kTable;
}

// The folded text with one blank before and after it, so that " phrase "
// finds whole words only.
std::string Padded(std::string_view text) { return " " + foldQuestion(text) + " "; }

// Does not fold, since the table phrases are in folded form already.
std::string Word(std::string_view phrase) { return " " + std::string(phrase) + " "; }

// Walks the table; each phrase that occurs adds its rank and is blanked
// out, every occurrence of it, so the words cannot match again inside a
// shorter phrase. The blanks beside it stay, so the neighbouring words
// still match on their own.
RankSet Ranks(std::string work, const std::vector<RankPhrases>& table) {
  // A hit is replaced by two blanks, not one, so the words on either side cannot join into a
  // phrase that was not in the text: taking "x" out of "m x s" does not create "m s".
  RankSet out;
  for (const RankPhrases& row : table) {
    for (std::string_view phrase : row.phrases) {
      const std::string w = Word(phrase);
      size_t at = work.find(w);
      if (at == std::string::npos) continue;
      out.insert(row.rank);
      // Occurrences that share a blank ("ms ms") are found one after the
      // other, since each replacement leaves the blanks in place.
      for (; at != std::string::npos; at = work.find(w, at)) work.replace(at, w.size(), "  ");
    }
  }
  return out;
}

}  // namespace

// The set is sorted ascending, so its last element is the greatest. The 0 for an empty set lies
// below each rank in the tables, which lets callers compare without a special case.
int64_t highest(const RankSet& ranks) { return ranks.empty() ? 0 : *ranks.rbegin(); }

RankSet EducationRanks(std::string_view text) {
  std::string work = Padded(text);
  // Must run before Ranks, which blanks out words of the text as it goes.
  for (std::string_view phrase : kNotCompleted) {
    if (work.find(Word(phrase)) != std::string::npos) return {};
  }
  return Ranks(std::move(work), EducationTable());
}

int64_t EducationRank(std::string_view text) { return highest(EducationRanks(text)); }

// The views point at string literals, so they stay valid for the whole run.
std::string_view educationLevelName(int64_t rank) {
  switch (rank) {
    case 10: return "High school";
    case 20: return "Associate degree";
    case 30: return "Bachelor's degree";
    case 35: return "Postgraduate specialization";
    case 40: return "Master's degree";
    case 50: return "Doctorate (PhD)";
    default: return "";
  }
}

std::string HighestEducation(const std::vector<Education>& educations, const base::Clock& clock) {
  // Read once, so that all entries are judged against the same month.
  const int64_t now = monthOf(clock.Now().Local());
  int64_t best = 0;
  for (const Education& e : educations) {
    std::optional<int64_t> end = parseEndMonth(e.End);
    // With June 2026 as the current month, "2026-06" counts and "2026-07" is skipped; a bare
    // "2026" reads as December and is skipped too. An end that does not parse has no value and
    // passes.
    if (end && *end > now) continue;
    // A degree that names no level gives 0 and leaves best unchanged; if best is still 0 at the
    // end, the name is empty.
    best = std::max(best, EducationRank(e.Degree));
  }
  return std::string(educationLevelName(best));
}

// Unlike EducationRanks, this has no check for unfinished study.
RankSet LanguageRanks(std::string_view text) { return Ranks(Padded(text), LanguageLevelTable()); }

int64_t LanguageRank(std::string_view text) { return highest(LanguageRanks(text)); }

std::string LanguageLevelName(int64_t rank) {
  static constexpr std::string_view kNames[] = {"Basic", "Intermediate", "Advanced", "Fluent", "Native"};
  // Keeps the index rank - 1 within the five names, 0 to 4.
  if (rank < 1 || rank > 5) return "";
  return std::string(kNames[rank - 1]);
}

std::string LanguageOf(std::string_view text) {
  const std::string work = Padded(text);
  std::string_view found;
  // npos is the largest size_t, so the first word found always beats it, while a word not found
  // returns npos and fails the strict comparison below.
  size_t best = std::string::npos;
  for (const LanguageEntry& lang : LanguageTable()) {
    for (std::string_view word : lang.words) {
      size_t at = work.find(Word(word));
      // Compares positions in the text, not table rows: in "Portuguese and English" the match for
      // "portuguese" starts at 0 and wins, although the English row is searched first.
      if (at < best) {
        best = at;
        found = lang.name;
      }
    }
  }
  return std::string(found);
}

std::string LanguageName(std::string_view canonical) {
  if (canonical.empty()) return "";
  // Works on a whole code point, so a multi-byte first letter such as "é" is raised correctly. The
  // rest is cut by the size read, as the upper-case form may take a different number of bytes.
  base::DecodedRune first = base::DecodeRune(canonical);
  std::string out = base::EncodeRune(base::ToUpper(first.rune));
  out.append(canonical.substr(first.size));
  return out;
}

std::vector<std::string> LanguageWords() {
  std::vector<std::string> out;
  for (const LanguageEntry& lang : LanguageTable()) {
    for (std::string_view word : lang.words) out.emplace_back(word);
  }
  return out;
}

const Language* FindLanguage(const Profile& p, std::string_view name) {
  // LanguageOf gives "" for a language outside the table, so an empty name would otherwise return
  // the first such entry.
  if (name.empty()) return nullptr;
  for (const Language& l : p.Languages) {
    if (LanguageOf(l.Name) == name) return &l;
  }
  return nullptr;
}

Language* FindLanguage(Profile& p, std::string_view name) {
  // The static_cast selects the const overload; without it this function would call itself
  // forever. Dropping const afterwards is allowed because p itself is not const.
  return const_cast<Language*>(FindLanguage(static_cast<const Profile&>(p), name));
}

}  // namespace kestrova::profile
