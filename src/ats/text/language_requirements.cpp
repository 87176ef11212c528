/*
 * Finds the first language a posting demands that the user does not speak. languageReason walks
 * the text line by line, remembers whether a soft heading is in force, and splits lines that name
 * a language into clauses. clauseTokens turns a clause into normalised words and marks,
 * requiredLanguages groups neighbouring languages into runs, and requiresRun judges each run by
 * the words around it. The word tables are compared with normText output, so their entries must be
 * lower case and without accents.
 */
#include "ats/text/language_requirements.h"

#include <algorithm>

#include "ats/text/norm_text.h"
#include "ats/text/text_table.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

constexpr std::string_view kFluencyWords[] = {
    "fluent",   "fluently", "fluency",   "native",  "nativo",   "nativa",  "proficient",
    "proficiency", "command", "mastery", "bilingual", "fluente", "fluencia", "fluidez", "dominio",
    "advanced", "avancado", "avancada", "avanzado", "avanzada", "c1", "c2", "b2"};

// These count only when a skill word follows the language: "strong English" alone is no demand,
// "strong English communication skills" is.
constexpr std::string_view kStrengthWords[] = {"excellent", "strong", "solid", "perfect", "good"};

constexpr std::string_view kSkillWords[] = {"skills", "knowledge", "communication"};

// Before "speak" or "speaks", these make it a demand ("you speak German").
constexpr std::string_view kSpeakDemand[] = {"must", "to", "you", "should"};

// Stepped over when looking left from a language, so "fluencia em ingles" reaches "fluencia". A
// word listed here can never act as a fluency or strength word, since the skipping comes first.
constexpr std::string_view kBackwardSkip[] = {
    "the",  "both", "written", "spoken", "verbal", "oral", "and", "professional", "business",
    "working", "full", "level", "in",   "of",     "with", "a",   "an",  "very", "de", "do",
    "da",   "del",  "em",     "en",     "el",     "la",   "no",  "na"};

// Stepped over when looking right from a language. With "(" in the list, "English (fluent)" reads
// like "English fluent"; a comma is not in it and ends the search.
constexpr std::string_view kForwardSkip[] = {"(",  "language", "languages", "is",    "are",
                                             "skills", "at", "level",   "nivel", "a",
                                             "de", "em",  "en",      "written", "spoken",
                                             "verbal"};

// Looked for only at the first word after the run that is not skipped. "speaker" is here while
// "speakers" is a market word, which separates "Native German speaker" from "German speakers".
constexpr std::string_view kRequirementWords[] = {
    "fluency",    "fluent",      "fluently",    "native",        "nativo",      "nativa",
    "fluente",    "fluido",      "fluida",      "proficiency",   "proficient",  "speaking",
    "speaker",    "required",    "requirement", "mandatory",     "must",        "essential",
    "obrigatorio", "obrigatoria", "requerido",  "requerida",     "indispensable",
    "indispensavel", "imprescindible", "imprescindivel", "necessario", "necessaria", "c1", "c2",
    "b2",         "avancado",    "avancada",    "avanzado",      "avanzada"};

// A language named with one of these describes customers or a market.
constexpr std::string_view kMarketWords[] = {
    "market",    "markets",   "customer",   "customers", "client",      "clients",
    "country",   "countries", "region",     "regions",   "world",       "community",
    "communities", "audience", "audiences", "user",      "users",       "partner",
    "partners",  "account",   "accounts",   "territory", "territories", "population",
    "merchants", "publishers", "sellers",   "players",   "europe",      "cantons",
    "speakers"};

constexpr std::string_view kJoiningWords[] = {"and", "e", "y", "und", "et", "as", "well", ",", "("};
// One of these followed by a further language turns the whole run into alternatives.
constexpr std::string_view kAlternativeWords[] = {"or", "ou", "o", "oder"};

// Marks of something optional, preferred or negated; each padded.
constexpr std::string_view kSoftWords[] = {
    " plus ",        " pluses ",      " nice to have ", " nice ",        " bonus ",
    " advantage ",   " advantages ",  " advantageous ", " preferred ",   " preferable ",
    " preferably ",  " desirable ",   " desired ",      " beneficial ",  " ideally ",
    " ideal ",       " welcome ",     " welcomed ",     " asset ",       " assets ",
    " helpful ",     " useful ",      " optional ",     " not ",         " don t ",
    " doesn t ",     " great ",       " extra ",        " appreciated ", " considered ",
    " any ",         " other ",       " another ",      " additional ",  " eg ",
    " such as ",     " learn ",       " learning ",     " willing ",     " willingness ",
    " no ",          " diferencial ", " diferenciais ", " desejavel ",   " desejaveis ",
    " desejado ",    " desejada ",    " vantagem ",     " vantagens ",   " opcional ",
    " idealmente ",  " preferencialmente ", " preferencia ", " preferencial ", " bem vindo ",
    " nao ",         " deseable ",    " deseables ",    " valorable ",   " valorado ",
    " valorada ",    " valoraremos ", " valorara ",     " valora ",      " se valorara ",
    " ventaja ",     " ventajas ",    " bienvenido ",   " aprender "};

constexpr std::string_view kBulletMarks[] = {"\u2022", "-", "*", "\u00b7", "\u2013"};

// A heading longer than this is prose, never a soft heading.
constexpr size_t kMaxHeadingBytes = 80;

struct Words {
  WordSet fluency{kFluencyWords};
  WordSet strength{kStrengthWords};
  WordSet skill{kSkillWords};
  WordSet speak_demand{kSpeakDemand};
  WordSet backward_skip{kBackwardSkip};
  WordSet forward_skip{kForwardSkip};
  WordSet requirement{kRequirementWords};
  WordSet market{kMarketWords};
  WordSet joining{kJoiningWords};
  WordSet alternative{kAlternativeWords};
  PhraseSet soft{kSoftWords};
};

// Built on the first call, which the language makes safe across threads, and never freed, so it
// stays usable during program exit.
const Words& words() {
  static const Words* w = new Words();
  return *w;
}

// A full stop splits only before white space or the end of the line, so the one in "Node.js" does
// not; ";", "!", "?" and ")" split anywhere. The closing bracket therefore ends a clause and does
// not show up as a token.
const base::Regex& clauseSplitter() {
  static const base::Regex re = base::Regex::MustCompile(R"([.;!?)]+(?:\s|$)|[;!?)])");
  return re;
}


bool isMark(std::string_view t) { return t == "," || t == "("; }

// Whether the tokens [from, to), joined by spaces and padded, hold a soft
// word.
bool softBetween(std::span<const std::string> tokens, size_t from, size_t to) {
  to = std::min(to, tokens.size());
  // Must come before the subtraction below, which would wrap around for an empty or reversed
  // range.
  if (from >= to) return false;
  return words().soft.InWords(tokens.subspan(from, to - from));
}

// Whether any word of a normText form names a language.
bool namesLanguage(std::span<const std::string_view> normal_words) {
  return std::any_of(normal_words.begin(), normal_words.end(),
                     [](std::string_view w) { return !languageWordName(w).empty(); });
}

// The position of the first "," or "(" at or after `from`, or the end.
size_t nextMark(std::span<const std::string> tokens, size_t from) {
  while (from < tokens.size() && !isMark(tokens[from])) ++from;
  return from;
}

}  // namespace

std::vector<std::string> clauseTokens(std::string_view clause) {
  std::string text = base::ReplaceAll(base::ReplaceAll(clause, "/", " or "), "&", " and ");
  std::vector<std::string> tokens;
  size_t start = 0;
  while (true) {
    // Cutting at the marks before normText means each mark is added as a token here, whatever
    // normText does with punctuation.
    size_t cut = text.find_first_of(",(", start);
    std::string_view piece = std::string_view(text).substr(
        start, cut == std::string::npos ? std::string::npos : cut - start);
    for (std::string& w : base::Fields(normText(piece))) tokens.push_back(std::move(w));
    if (cut == std::string::npos) break;
    tokens.emplace_back(1, text[cut]);
    start = cut + 1;
  }
  return tokens;
}

// Needs first <= last < tokens.size(). The words after the run are read first, because a market
// word there overrules everything else; the words before it decide only if no requirement word
// follows.
bool requiresRun(std::span<const std::string> tokens, size_t first, size_t last) {
  const Words& w = words();
  size_t n = tokens.size();
  size_t x = last + 1;
  while (x < n && w.forward_skip.Contains(tokens[x])) ++x;
  // Looks one word past x and must run before the requirement test: in "German speaking markets" x
  // stops at "speaking", itself a requirement word, and "markets" is at x + 1.
  for (size_t i = last + 1; i <= x + 1 && i < n; ++i) {
    if (w.market.Contains(tokens[i])) return false;
  }
  if (x < n && w.requirement.Contains(tokens[x])) return true;
  bool skill = false;
  // Includes x itself, because "communication" is a skill word that the forward skip stops at.
  for (size_t i = last + 1; i <= x && i < n; ++i) skill = skill || w.skill.Contains(tokens[i]);

  size_t b = first;
  while (b > 0 && w.backward_skip.Contains(tokens[b - 1])) --b;
  // Nothing but skipped words came before, as in "with the written English".
  if (b == 0) return false;
  const std::string& before = tokens[b - 1];
  if (w.fluency.Contains(before)) return true;
  if (w.strength.Contains(before)) return skill;
  // For "you speak German" b is 2, so tokens[0] is "you" and it counts; "we speak German" does
  // not. The b >= 2 test keeps the index in range.
  if ((before == "speak" || before == "speaks") && b >= 2 &&
      w.speak_demand.Contains(tokens[b - 2])) {
    return true;
  }
  return false;
}

std::string requiredLanguages(std::span<const std::string> tokens, const LanguageSet& spoken) {
  const Words& w = words();
  size_t n = tokens.size();
  size_t i = 0;
  while (i < n) {
    if (languageWordName(tokens[i]).empty()) {
      ++i;
      continue;
    }
    // The run of languages starting here, with its joining and "or" words.
    std::vector<size_t> run = {i};
    // An "or" counts only once another language follows it, so "German or better" stays a single
    // demand.
    bool alternatives = false, pending_or = false;
    for (size_t j = i + 1; j < n; ++j) {
      if (!languageWordName(tokens[j]).empty()) {
        run.push_back(j);
        if (pending_or) {
          alternatives = true;
          pending_or = false;
        }
      } else if (w.alternative.Contains(tokens[j])) {
        pending_or = true;
      } else if (!w.joining.Contains(tokens[j])) {
        break;
      }
    }
    // The last language, not the place where the scan stopped, so requiresRun also sees trailing
    // joining words and marks.
    size_t last = run.back();

    // A soft word anywhere from the start of the clause to the first mark after the first language
    // cancels the whole run.
    if (requiresRun(tokens, i, last) && !softBetween(tokens, 0, nextMark(tokens, i))) {
      std::vector<std::string_view> missing;
      bool speaks_one = false;
      for (size_t k = 0; k < run.size(); ++k) {
        // Later languages can be soft on their own. In "Fluent Japanese, German is a plus" the run
        // is judged as a demand, but "plus" lies between German and the end, so only Japanese is
        // left. The first language was covered by the test above.
        if (k > 0 && softBetween(tokens, run[k], nextMark(tokens, run[k]))) continue;
        std::string_view name = languageWordName(tokens[run[k]]);
        if (spoken.contains(name)) {
          speaks_one = true;
        } else if (std::find(missing.begin(), missing.end(), name) == missing.end()) {
          missing.push_back(name);
        }
      }
      if (!missing.empty()) {
        // Joined by "and", one unspoken language is enough to report; among alternatives, speaking
        // one meets the demand.
        if (!alternatives) return base::Join(missing, " and ");
        if (!speaks_one) return base::Join(missing, " or ");
      }
    }
    // Moves past the run even when it was no demand or was met, so a later run in the clause still
    // gets its turn.
    i = last + 1;
  }
  return "";
}

std::string languageReason(std::string_view text, const std::optional<LanguageSet>& spoken) {
  // No set means the user's languages are unknown and nothing is judged. An empty set is
  // different: every demanded language would then count as missing.
  if (!spoken) return "";
  const Words& w = words();
  bool soft_heading = false;
  // The <= lets the last line through without a line break; start then becomes size + 1 and the
  // loop ends.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = base::TrimSpace(text.substr(start, end - start));
    start = end + 1;
    // Blank lines leave soft_heading as it is, so bullets after a gap are still under their
    // heading.
    if (line.empty()) continue;
    bool bullet = std::any_of(std::begin(kBulletMarks), std::end(kBulletMarks),
                              [&](std::string_view m) { return line.starts_with(m); });
    if (bullet && soft_heading) continue;
    std::string normal = normText(line);
    std::vector<std::string_view> line_words = spaceWords(normal);
    // Must stay ahead of the language test below, since a heading such as "Nice to have:" names no
    // language. Each line that is no bullet sets the flag afresh, so ordinary prose ends a soft
    // heading's reach.
    if (!bullet) soft_heading = line.size() <= kMaxHeadingBytes && w.soft.InWords(line_words);
    // Every clause's words are words of its line, so a line that names no
    // language has no clause that could demand one.
    if (!namesLanguage(line_words)) continue;
    for (const std::string& clause : clauseSplitter().Split(line)) {
      std::string missing = requiredLanguages(clauseTokens(clause), *spoken);
      if (!missing.empty()) return "requires " + missing;
    }
  }
  return "";
}

}  // namespace kestrova::ats
