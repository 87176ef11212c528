/*
 * Pairs the items of two lists by scoring every plausible couple, sorting the couples and taking
 * them greedily from the best down. Roles, schools and texts share that walk through sortPairs and
 * takePairs, and differ in how they score and in the extra pass before or after it. The passes
 * communicate through two vectors, partner (sized by the second list) and used (sized by the
 * first), which have to be updated together or an item could be paired twice.
 */
#include "profile/matching.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "profile/answers.h"
#include "profile/linkedin_match.h"
#include "profile/seen.h"

namespace kestrova::profile {

namespace {

// Expects a word already folded to lower case; "Inc" would not be found. The set is built on the
// first call and never freed, so it stays usable until the program ends.
bool IsLegalForm(std::string_view word) {
  static const auto* words = new std::unordered_set<std::string_view>{
      "inc", "incorporated", "ltd", "limited", "llc", "llp", "plc", "corp", "corporation", "co",
      "company", "gmbh", "ag", "sa", "ltda", "me", "eireli", "epp", "bv", "nv", "srl", "spa",
      "sas", "pty", "oy", "ab", "group", "grupo"};
  return words->contains(word);
}

// Title abbreviations and the words they stand for.
const std::unordered_map<std::string_view, std::vector<std::string>>& Abbreviations() {
  static const auto* table = new std::unordered_map<std::string_view, std::vector<std::string>>{
      {"sr", {"senior"}},      {"snr", {"senior"}},     {"jr", {"junior"}},
      {"eng", {"engineer"}},   {"engr", {"engineer"}},  {"dev", {"developer"}},
      {"mgr", {"manager"}},    {"sw", {"software"}},    {"swe", {"software", "engineer"}}};
  return *table;
}

std::vector<std::string> Words(std::string_view folded) { return base::Fields(folded); }

std::set<std::string> SetOf(const std::vector<std::string>& words) {
  return std::set<std::string>(words.begin(), words.end());
}

std::string joinedWords(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += w;
  return out;
}

bool LooseRole(const Experience& a, const Experience& b) {
  // Titles and starts play no part here. The 0.8 bound is exactly what companySimilarity returns
  // when one name leads the other, so "Acme" and "Acme Labs" pass.
  return idsAllow(a, b) && companySimilarity(a.Company, b.Company) >= 0.8 && periodsOverlap(a, b);
}

// A school's dates read as the span of a role that is not current.
Experience PeriodOf(const Education& e) {
  Experience r;
  r.Start = e.Start;
  r.End = e.End;
  return r;
}

}  // namespace

void sortPairs(std::vector<pair>& pairs) {
  std::stable_sort(pairs.begin(), pairs.end(), [](const pair& l, const pair& r) {
    if (l.score != r.score) return l.score > r.score;
    if (l.y != r.y) return l.y < r.y;
    return l.x < r.x;
  });
}

void takePairs(const std::vector<pair>& sorted, std::vector<int64_t>& partner,
               std::vector<bool>& used) {
  // A taken pair is never undone, so the result is greedy and not the largest total. With scores 5
  // for (x0, y0), 4 for (x0, y1) and 4 for (x1, y0), the first is taken and both y1 and x1 stay
  // alone.
  for (const pair& p : sorted) {
    if (partner[p.y] != -1 || used[p.x]) continue;
    partner[p.y] = p.x;
    used[p.x] = true;
  }
}

void pairLooseRoles(const std::vector<Experience>& a, const std::vector<Experience>& b,
                    std::vector<int64_t>& partner, std::vector<bool>& used) {
  for (size_t j = 0; j < b.size(); ++j) {
    if (partner[j] != -1) continue;
    int64_t c = -1;
    int count = 0;
    // The scan does not stop at the first hit, because a second one rules the pairing out. c holds
    // the last hit and means something only when count is 1.
    for (size_t k = 0; k < a.size(); ++k) {
      if (!used[k] && LooseRole(a[k], b[j])) {
        c = static_cast<int64_t>(k);
        ++count;
      }
    }
    if (count != 1) continue;
    // Role j itself is counted here, so 1 means that no other unpaired role competes for c. Pairs
    // made earlier in the loop no longer count, which can make a later role's candidate unique.
    int back = 0;
    for (size_t m = 0; m < b.size(); ++m) {
      if (partner[m] == -1 && LooseRole(a[c], b[m])) ++back;
    }
    if (back != 1) continue;
    partner[j] = c;
    used[c] = true;
  }
}

std::vector<int64_t> MatchRoles(const std::vector<Experience>& a, const std::vector<Experience>& b) {
  std::vector<int64_t> partner(b.size(), -1);
  std::vector<bool> used(a.size(), false);
  std::vector<pair> pairs;
  for (size_t j = 0; j < b.size(); ++j) {
    for (size_t k = 0; k < a.size(); ++k) {
      double s = roleMatch(a[k], b[j]);
      if (s > 0) pairs.push_back({static_cast<int64_t>(k), static_cast<int64_t>(j), s});
    }
  }
  sortPairs(pairs);
  takePairs(pairs, partner, used);
  pairLooseRoles(a, b, partner, used);
  return partner;
}

double roleMatch(const Experience& a, const Experience& b) {
  // Two set ids settle the matter alone, before periods or names are looked at. Past this line at
  // least one id is empty, so idsAllow can then refuse only on the company ids.
  if (!a.ID.empty() && !b.ID.empty()) return a.ID == b.ID ? 10 : 0;
  if (!idsAllow(a, b)) return 0;
  if (!periodsOverlap(a, b)) return 0;
  double cs = companySimilarity(a.Company, b.Company);
  double ts = titleSimilarity(a.Title, b.Title);
  double ss = sameStart(a, b) ? 1 : 0;
  // A matching company still needs some support from the title or the start. "Acme" and "Acme
  // Labs" with unrelated titles and the same start score 2 + 0.8 + 0 + 1 = 3.8. The branch below
  // reaches at most 2, so company matches sort ahead of it.
  if (cs >= 0.8 && (ts >= 0.2 || ss == 1)) return 2 + cs + ts + ss;
  if (ts >= 0.6 && ss == 1) return 1 + ts;
  return 0;
}

bool idsAllow(const Experience& a, const Experience& b) {
  bool ids = a.ID.empty() || b.ID.empty() || a.ID == b.ID;
  bool companies = a.CompanyID.empty() || b.CompanyID.empty() || a.CompanyID == b.CompanyID;
  return ids && companies;
}

bool sameStart(const Experience& a, const Experience& b) {
  // Dates are ASCII; comparing the first four bytes compares the year.
  std::string sa = base::TrimSpace(a.Start);
  std::string sb = base::TrimSpace(b.Start);
  if (sa.size() < 4 || sb.size() < 4) return false;
  if (sa.compare(0, 4, sb, 0, 4) != 0) return false;
  // Beyond the year the comparison is textual: "2019" agrees with "2019-03", but "2019-3" and
  // "2019-03" differ.
  return sa.size() == 4 || sb.size() == 4 || sa == sb;
}

std::vector<std::string> companyWords(std::string_view name) {
  std::vector<std::string> words = Words(foldQuestion(name));
  if (words.size() > 1 && words.front() == "the") words.erase(words.begin());
  // Forms are stripped from the end until a real word or the last remaining word is met: {"acme",
  // "co", "ltd"} shrinks to {"acme"}. "The Group" has already lost its article here, so "group" is
  // kept.
  while (words.size() > 1) {
    if (IsLegalForm(words.back())) {
      words.pop_back();
    } else if (words.size() >= 3 && words.back() == "a" && words[words.size() - 2] == "s") {
      words.resize(words.size() - 2);  // S.A.
    } else {
      break;
    }
  }
  return words;
}

double companySimilarity(std::string_view a, std::string_view b) {
  std::vector<std::string> wa = companyWords(a);
  std::vector<std::string> wb = companyWords(b);
  if (wa.empty() || wb.empty()) return 0;
  if (joinedWords(wa) == joinedWords(wb)) return 1;
  // similarCompany gets the raw texts because it splits them at "/" and "|" into alternative
  // names, which the word lists do not keep apart.
  if (leadingWords(wa, wb) || leadingWords(wb, wa) || similarCompany(a, b)) return 0.8;
  return jaccard(SetOf(wa), SetOf(wb));
}

std::vector<std::string> titleWords(std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& word : Words(foldQuestion(text))) {
    std::vector<std::string> expanded{word};
    // The lookup needs the whole word, so it comes before the cut. Stop words are tested on the
    // expanded, uncut words for the same reason; the cut then lets "engineer" and "engineering"
    // meet as "engin".
    if (auto it = Abbreviations().find(word); it != Abbreviations().end()) expanded = it->second;
    for (const std::string& w : expanded) {
      if (isStopWord(w) || w == "at") continue;
      out.push_back(base::TruncateRunes(w, 5));
    }
  }
  return out;
}

double titleSimilarity(std::string_view a, std::string_view b) {
  std::set<std::string> wa = SetOf(titleWords(a));
  std::set<std::string> wb = SetOf(titleWords(b));
  if (wa.empty() || wb.empty()) return 0;
  return jaccard(wa, wb);
}

double jaccard(const std::set<std::string>& a, const std::set<std::string>& b) {
  size_t common = 0;
  for (const std::string& w : a) common += b.contains(w) ? 1 : 0;
  // Shared words are in both sizes, so they are subtracted once: sets of 2 and 3 words with 2 in
  // common give 2 / (2 + 3 - 2) = 2/3.
  size_t either = a.size() + b.size() - common;
  if (either == 0) return 0;
  return static_cast<double>(common) / static_cast<double>(either);
}

std::vector<int64_t> matchEducation(const std::vector<Education>& a,
                                    const std::vector<Education>& b) {
  std::vector<int64_t> partner(b.size(), -1);
  std::vector<bool> used(a.size(), false);
  std::vector<pair> pairs;
  for (size_t j = 0; j < b.size(); ++j) {
    for (size_t k = 0; k < a.size(); ++k) {
      // Equal keys do not count when the school is blank. The score of 10 outranks the reworded
      // matches below, which reach at most 1 + 1 + 1 = 3.
      if (educationKey(a[k]) == educationKey(b[j]) && !blank(b[j].School)) {
        pairs.push_back({static_cast<int64_t>(k), static_cast<int64_t>(j), 10});
        continue;
      }
      double c = jaccard(SetOf(titleWords(a[k].School)), SetOf(titleWords(b[j].School)));
      if (c >= 0.6 && yearsOverlap(a[k], b[j])) {
        pairs.push_back({static_cast<int64_t>(k), static_cast<int64_t>(j),
                         1 + c + titleSimilarity(a[k].Degree, b[j].Degree)});
      }
    }
  }
  sortPairs(pairs);
  takePairs(pairs, partner, used);

  // One school left on each side with readable, overlapping dates is the
  // same school under another name.
  int64_t free_a = -1, free_b = -1;
  int left_a = 0, left_b = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    if (used[k]) continue;
    free_a = static_cast<int64_t>(k);
    ++left_a;
  }
  for (size_t j = 0; j < b.size(); ++j) {
    if (partner[j] != -1) continue;
    free_b = static_cast<int64_t>(j);
    ++left_b;
  }
  // The starts are checked separately because yearsOverlap is true for unreadable dates and would
  // pair any two leftovers. The counts come first, which guarantees that free_a and free_b are
  // valid indexes when they are used.
  if (left_a == 1 && left_b == 1 && parseMonth(a[free_a].Start) && parseMonth(b[free_b].Start) &&
      yearsOverlap(a[free_a], b[free_b])) {
    partner[free_b] = free_a;
    used[free_a] = true;
  }
  return partner;
}

bool yearsOverlap(const Education& a, const Education& b) {
  return periodsOverlap(PeriodOf(a), PeriodOf(b));
}

std::vector<int64_t> matchTexts(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
  std::vector<int64_t> partner(b.size(), -1);
  std::vector<bool> used(a.size(), false);
  std::vector<std::string> na, nb;
  for (const std::string& s : a) na.push_back(norm(s));
  for (const std::string& s : b) nb.push_back(norm(s));
  // Each text takes the first unused equal one, so repeats pair one to one: two copies in a and
  // three in b give 0, 1, -1. Texts that are empty under norm are left alone.
  for (size_t j = 0; j < b.size(); ++j) {
    for (size_t k = 0; k < a.size(); ++k) {
      if (!used[k] && !na[k].empty() && na[k] == nb[j]) {
        partner[j] = static_cast<int64_t>(k);
        used[k] = true;
        break;
      }
    }
  }

  std::vector<HighlightWords> wa, wb;
  for (const std::string& s : a) wa.push_back(wordsOf(s));
  for (const std::string& s : b) wb.push_back(wordsOf(s));
  std::vector<pair> pairs;
  for (size_t j = 0; j < b.size(); ++j) {
    if (partner[j] != -1) continue;
    for (size_t k = 0; k < a.size(); ++k) {
      if (used[k]) continue;
      double x = highlightOverlap(wa[k].stems, wb[j].stems);
      if (x >= 0.6) pairs.push_back({static_cast<int64_t>(k), static_cast<int64_t>(j), x});
    }
  }
  sortPairs(pairs);
  takePairs(pairs, partner, used);
  return partner;
}

double highlightOverlap(const std::set<std::string>& a, const std::set<std::string>& b) {
  if (a.size() <= 2 || b.size() <= 2) return 0;
  size_t common = 0;
  for (const std::string& w : a) common += b.contains(w) ? 1 : 0;
  // Dividing by the smaller set keeps added detail from lowering the result: 3 words all found
  // among 10 give 1, where jaccard would give 0.3.
  return static_cast<double>(common) / static_cast<double>(std::min(a.size(), b.size()));
}

bool similarHighlight(const HighlightWords& a, const HighlightWords& b) {
  return highlightOverlap(a.stems, b.stems) >= 0.6;
}

bool hasHighlight(const std::vector<std::string>& list, std::string_view text, HighlightTest test) {
  HighlightWords want = wordsOf(text);
  for (const std::string& e : list) {
    if (test(wordsOf(e), want)) return true;
  }
  return false;
}

}  // namespace kestrova::profile
