/*
 * Works out the single month or year to enter in a split date field. periodValue asks periodEntry
 * which role or school the preceding fields name, has periodYM split the chosen date text, and
 * returns a year or an English month name. periodPartOf supplies the end and month flags, but the
 * caller has to pass them on. A step that finds nothing or is unsure says so with ok false, a zero
 * or an empty string, so the field gets no guessed value.
 */
#include "apply/fields/period.h"

#include "apply/fields/dates.h"

#include <algorithm>
#include <array>
#include <vector>

#include "apply/answers/label.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

// Must be given a normalized label, as its words are lower case without accents. The word and unit
// are groups 1 and 2 in "start month", but 4 and 3 in "month of start".
const base::Regex& partPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      "^(start|end|from|to|inicio|fim|termino|conclusao|fin) (?:date )?(month|year)$|"
      "^(mes|ano|month|year) (?:de |do |da |of )?(start|end|inicio|fim|termino|conclusao|fin)$");
  return re;
}

const base::Regex& yearPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(\b(19|20)\d\d\b)");
  return re;
}

// Group 1 is the month after a year and group 2 the month before one. In "01/09/2025" the match is
// "09/2025", so a date with the day first gives month 9.
const base::Regex& numericMonthPattern() {
  static const base::Regex re =
      base::Regex::MustCompile(R"(\b(?:(?:19|20)\d\d[-/.](\d{1,2})|(\d{1,2})[-/.](?:19|20)\d\d)\b)");
  return re;
}

// Must list each end word of partPattern; a word missing here would be taken as a start.
constexpr std::array<std::string_view, 6> kEndWords = {"end", "to", "fim", "termino", "conclusao", "fin"};

constexpr std::array<std::string_view, 13> kSchoolPhrases = {
    "=school",       "school name",  "=university",     "=college",     "=institution",
    "=educational institution",      "=instituicao",    "instituicao de ensino",
    "=universidade", "=faculdade",   "=escuela",        "=universidad", "=institucion"};

constexpr std::array<std::string_view, 7> kCompanyPhrases = {
    "=company", "company name", "=employer", "employer name", "=empresa", "nome da empresa", "nombre de la empresa"};

constexpr std::array<std::string_view, 12> kMonthNames = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};

// Both texts, normalized, are non-empty and equal, or one holds the other
// as whole words.
bool sameThing(std::string_view a, std::string_view b) {
  std::string na = normalize(a);
  std::string nb = normalize(b);
  if (na.empty() || nb.empty()) return false;
  return na == nb || hasPhrase(na, nb) || hasPhrase(nb, na);
}

// The one entry whose name names the same thing as `value`; nullptr when
// none or several do.
template <typename Entry>
const Entry* onlyOne(const std::vector<Entry>& entries, std::string Entry::*name, std::string_view value) {
  const Entry* found = nullptr;
  for (const Entry& e : entries) {
    if (!sameThing(e.*name, value)) continue;
    // Two matches, such as two roles at one company, leave it open whose dates are meant.
    if (found != nullptr) return nullptr;
    found = &e;
  }
  return found;
}

}  // namespace

periodPart periodPartOf(std::string_view label) {
  const std::string norm = normalize(label);  // the match's groups point into it
  std::optional<base::RegexMatch> m = partPattern().FindSubmatch(norm);
  if (!m) return {};
  std::string_view word = m->Matched(1) ? (*m)[1] : (*m)[4];
  std::string_view unit = m->Matched(2) ? (*m)[2] : (*m)[3];
  periodPart p;
  p.end = std::find(kEndWords.begin(), kEndWords.end(), word) != kEndWords.end();
  p.month = unit == "month" || unit == "mes";
  p.ok = true;
  return p;
}

periodDates periodEntry(const periodScope& scope, std::string_view label) {
  std::string asked = normalize(label);
  // Keeps the look-back inside the results when the position lies past their end.
  size_t from = std::min(scope.at, scope.results.size());
  // Counting with i one above the index lets the unsigned loop stop at stepStart, even at 0,
  // without wrapping.
  for (size_t i = from; i > scope.stepStart; --i) {
    const FieldResult& r = scope.results[i - 1];
    std::string here = normalize(r.Label);
    // An earlier field of the same kind starts another entry.
    if (here == asked) return {};
    if (hasAnyPhrase(here, kSchoolPhrases)) {
      const profile::Education* e = onlyOne(scope.profile.Education, &profile::Education::School, r.Value);
      // The nearest school or company field decides. If it fits no single entry, looking further
      // back could pick dates of another one.
      if (e == nullptr) return {};
      return {e->Start, e->End, true};
    }
    if (hasAnyPhrase(here, kCompanyPhrases)) {
      const profile::Experience* x = onlyOne(scope.profile.Experience, &profile::Experience::Company, r.Value);
      if (x == nullptr) return {};
      return {x->Start, x->Current ? "" : x->End, true};
    }
  }
  return {};
}

std::pair<int64_t, int64_t> periodYM(std::string_view text) {
  std::optional<std::string_view> y = yearPattern().Find(text);
  if (!y) return {0, 0};
  int64_t year = 0;
  for (char c : *y) year = year * 10 + (c - '0');
  if (std::optional<base::RegexMatch> m = numericMonthPattern().FindSubmatch(text)) {
    std::string_view digits = m->Matched(1) ? (*m)[1] : (*m)[2];
    int64_t month = 0;
    for (char c : digits) month = month * 10 + (c - '0');
    if (month >= 1 && month <= 12) return {year, month};
    // A number outside 1 to 12 is no month, as with "15/2025" inside "09/15/2025", so only the
    // year is kept.
    return {year, 0};
  }
  for (const std::string& word : base::Fields(normalize(text))) {
    // Shorter words are too ambiguous as beginnings of a month: "ma" could be March or May. Three
    // letters are enough for "sep" to find September.
    if (letters(word) < 3) continue;
    for (size_t m = 0; m < monthWords().size(); ++m) {
      for (std::string_view full : monthWords()[m]) {
        if (full.starts_with(word)) return {year, static_cast<int64_t>(m) + 1};
      }
    }
  }
  return {year, 0};
}

std::string periodValue(const periodScope& scope, std::string_view label, bool end, bool month) {
  periodDates d = periodEntry(scope, label);
  if (!d.ok) return "";
  auto [y, m] = periodYM(end ? d.end : d.start);
  // A month is not given without a year either, so a date with no year yields nothing. A current
  // role's end is empty text and stops here too.
  if (y == 0) return "";
  if (!month) return std::to_string(y);
  // Must come before the lookup below, where a month of 0 would index outside the table.
  if (m == 0) return "";
  return std::string(kMonthNames[static_cast<size_t>(m - 1)]);
}

}  // namespace kestrova::apply
