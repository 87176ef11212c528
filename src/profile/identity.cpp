/*
 * Scores how likely two roles or two schools are the same and pairs the entries of an incoming
 * layer with those already merged. Both matchers follow one path: score every result and incoming
 * combination, keep the positive scores, sort them, then let takePairs fill partner, which is
 * indexed by incoming entry, and used, which is indexed by result entry. Roles get a further pass
 * for loose candidates; schools do not. School names and degrees are compared on text folded by
 * foldQuestion, so the word tables hold lower-case, accent-free forms.
 */
#include "profile/identity.h"

#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "profile/answers.h"
#include "profile/highlights.h"
#include "profile/linkedin_match.h"
#include "profile/matching.h"
#include "profile/seen.h"

namespace kestrova::profile {

namespace {

// Degree words and the level each names.
const std::unordered_map<std::string_view, std::string_view>& DegreeWords() {
  // Built once and never deleted, so references to it stay valid until the process ends; the views
  // point at string literals.
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string_view, std::string_view>;
    auto add = [t](std::string_view level, std::initializer_list<std::string_view> words) {
      for (std::string_view w : words) t->emplace(w, level);
    };
    add("master", {"ma", "ms", "msc", "mfa", "meng", "mtech", "master", "masters", "mestre",
                   "mestrado"});
    add("bachelor", {"ba", "bs", "bsc", "bba", "bfa", "beng", "btech", "bachelor", "bachelors",
                     "bacharel", "bacharelado", "licenciatura"});
    add("doctorate", {"phd", "dsc", "dphil", "doctor", "doutor", "doctoral", "doctorate",
                      "doutorado"});
    // "mba" sits here and not under master, so an MBA and a Master of Science at one school count
    // as different degrees.
    add("postgrad", {"mba", "posgraduacao", "postgraduate", "especializacao", "specialization"});
    add("technical", {"tecnico", "technical"});
    add("associate", {"associate", "associates", "tecnologo"});
    return t;
  }();
  return *table;
}

// Degrees written as two words ("M.Sc." folds to "m sc").
const std::unordered_map<std::string_view, std::string_view>& DegreePairs() {
  static const auto* table = new std::unordered_map<std::string_view, std::string_view>{
      {"m a", "master"},    {"m s", "master"},    {"m sc", "master"}, {"m eng", "master"},
      {"b a", "bachelor"},  {"b s", "bachelor"},  {"b sc", "bachelor"}, {"b eng", "bachelor"},
      {"ph d", "doctorate"}, {"d phil", "doctorate"}};
  return *table;
}

// No separator is added, so names that differ only in word breaks become equal: "uni" + "camp"
// gives "unicamp".
std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += w;
  return out;
}

}  // namespace

// The prefix keeps the forms apart: a role with an id and one without it get different keys even
// when company, title and start agree, and mergeRoleScore then falls back to similarity.
std::string exactRole(const Experience& role) {
  if (!role.ID.empty()) return "id:" + role.ID + "|" + role.CompanyID;
  if (!role.CompanyID.empty()) {
    return "company:" + role.CompanyID + "|" + norm(role.Title) + "|" + norm(role.Start);
  }
  return norm(role.Company) + "|" + norm(role.Title) + "|" + norm(role.Start);
}

double mergeRoleScore(const Experience& a, const Experience& b) {
  // Two ids settle the matter before names or dates are looked at, so equal ids match even across
  // different company names.
  if (!a.ID.empty() && !b.ID.empty()) return a.ID == b.ID ? 10 : 0;
  if (!idsAllow(a, b)) return 0;
  // Comes before the exactRole test, so periods that do not overlap rule out even equal keys.
  if (!periodsOverlap(a, b)) return 0;
  if (exactRole(a) == exactRole(b)) return 8;
  double c = companySimilarity(a.Company, b.Company);
  if (c < 0.8) return 0;
  double t = norm(a.Title) == norm(b.Title) ? 1 : titleSimilarity(a.Title, b.Title);
  double s = sameStart(a, b) ? 1 : 0;
  // The sum stays at 5 or below, under the 8 and 10 above, so surer matches sort first. A title
  // with nothing in common still passes on an equal start: 2 + 1 + 0 + 1 = 4.
  if (t >= 0.2 || s == 1) return 2 + c + t + s;
  return 0;
}

std::vector<int64_t> matchMergeRoles(const std::vector<Experience>& result,
                                     const std::vector<Experience>& incoming) {
  std::vector<int64_t> partner(incoming.size(), -1);
  if (result.empty() || incoming.empty()) return partner;
  std::vector<bool> used(result.size(), false);
  std::vector<pair> pairs;
  // Pairs hold the result index first and the incoming index second, although the loops run the
  // other way round.
  for (size_t i = 0; i < incoming.size(); ++i) {
    for (size_t r = 0; r < result.size(); ++r) {
      double s = mergeRoleScore(result[r], incoming[i]);
      if (s > 0) pairs.push_back({static_cast<int64_t>(r), static_cast<int64_t>(i), s});
    }
  }
  sortPairs(pairs);
  takePairs(pairs, partner, used);

  // Second chance: a role that is the only loose candidate on both sides.
  pairLooseRoles(result, incoming, partner, used);
  return partner;
}

// Exact lookup, so the word must already be folded and lower-cased, as schoolWords delivers it.
bool isGenericSchoolWord(std::string_view word) {
  static const auto* words = new std::unordered_set<std::string_view>{
      "university", "universidade", "college",  "faculdade",  "school",     "escola",
      "institute",  "instituto",    "center",   "centre",     "centro",     "federal",
      "estadual",   "state",        "national", "nacional",   "tecnologia", "technology",
      "tech",       "superior",     "ensino",   "universitario", "universitaria"};
  return words->contains(word);
}

std::vector<std::string> schoolWords(std::string_view text) {
  std::vector<std::string> out;
  for (std::string& w : base::Fields(foldQuestion(text))) {
    // "at" is not in the shared stop-word list, so it is dropped here for school names only.
    if (isStopWord(w) || w == "at") continue;
    out.push_back(std::move(w));
  }
  return out;
}

std::vector<std::string> stemWords(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  // Five runes let related forms meet, also across languages: "university" and "universidade" both
  // become "unive".
  for (const std::string& w : words) out.push_back(base::TruncateRunes(w, 5));
  return out;
}

// False for an empty list.
bool hasNonGenericSchoolWord(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (!isGenericSchoolWord(w)) return true;
  }
  return false;
}

// Not symmetric: a is the short side, so schoolSimilarity calls it both ways round.
bool isSchoolAcronym(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != 1 || b.size() < 2) return false;
  const std::string& word = a[0];
  if (base::RuneCount(word) < 2 || isGenericSchoolWord(word)) return false;
  std::string initials;
  for (const std::string& w : b) {
    if (w == word) return true;
    // Takes the whole first rune, not the first byte, so a letter of several bytes is not split.
    initials.append(w, 0, base::DecodeRune(w).size);
  }
  return initials == word;
}

double schoolSimilarity(std::string_view a, std::string_view b) {
  std::string na = norm(a);
  // Two blank names must not count as equal, hence the check for empty.
  if (!na.empty() && na == norm(b)) return 1;
  std::vector<std::string> wa = schoolWords(a);
  std::vector<std::string> wb = schoolWords(b);
  if (wa.empty() || wb.empty()) return 0;
  if (Joined(wa) == Joined(wb)) return 1;
  if (isSchoolAcronym(wa, wb) || isSchoolAcronym(wb, wa)) return 0.85;
  // The leading name needs a word of its own: "University" against "University of Lisbon" is
  // refused here and gets 0.5 from the stems, one shared out of two.
  if ((hasNonGenericSchoolWord(wa) && leadingWords(wa, wb)) ||
      (hasNonGenericSchoolWord(wb) && leadingWords(wb, wa))) {
    return 0.85;
  }
  std::vector<std::string> sa = stemWords(wa);
  std::vector<std::string> sb = stemWords(wb);
  return jaccard(std::set<std::string>(sa.begin(), sa.end()),
                 std::set<std::string>(sb.begin(), sb.end()));
}

std::string degreeLevel(std::string_view degree) {
  const std::string folded = foldQuestion(degree);
  if (folded.empty()) return "";
  auto contains_any = [&folded](std::initializer_list<std::string_view> parts) {
    for (std::string_view p : parts) {
      if (base::Contains(folded, p)) return true;
    }
    return false;
  };
  // Phrases are searched as substrings and before single words. "postdoc" thus also catches
  // "postdoctoral", which the word table lacks, and "ensino medio tecnico" reads as high school,
  // not technical.
  if (contains_any({"pos doutor", "postdoc", "post doc", "post doctoral"})) return "doctorate";
  if (contains_any({"pos graduac", "postgrad", "post grad"})) return "postgrad";
  if (contains_any({"ensino medio", "high school", "segundo grau"})) return "high_school";

  std::vector<std::string> words = base::Fields(folded);
  // Whole words only, so "ma" does not fire inside a longer word. The first known word in the text
  // decides when several levels are named.
  for (const std::string& w : words) {
    if (auto it = DegreeWords().find(w); it != DegreeWords().end()) return std::string(it->second);
  }
  // Writing i + 1 < size() avoids the unsigned wrap that size() - 1 would cause on an empty list.
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    std::string two = words[i] + " " + words[i + 1];
    if (auto it = DegreePairs().find(two); it != DegreePairs().end()) return std::string(it->second);
  }
  return "";
}

// An unknown level is compatible with everything, so a missing degree does not block a match.
bool degreesCompatible(std::string_view a, std::string_view b) {
  std::string la = degreeLevel(a);
  std::string lb = degreeLevel(b);
  return la.empty() || lb.empty() || la == lb;
}

std::vector<int64_t> matchMergeEducation(const std::vector<Education>& result,
                                         const std::vector<Education>& incoming) {
  std::vector<int64_t> partner(incoming.size(), -1);
  if (result.empty() || incoming.empty()) return partner;
  std::vector<bool> used(result.size(), false);
  std::vector<pair> pairs;
  for (size_t i = 0; i < incoming.size(); ++i) {
    const Education& in = incoming[i];
    for (size_t r = 0; r < result.size(); ++r) {
      const Education& have = result[r];
      double score = 0;
      // Equal keys skip the year and degree checks. Without the blank test, two entries lacking a
      // school but sharing a degree could match; they now go to the other branch, where
      // schoolSimilarity gives 0.
      if (educationKey(in) == educationKey(have) && !blank(in.School)) {
        score = 10;
      } else {
        double s = schoolSimilarity(have.School, in.School);
        // At 0.6 the acronym and leading-name score of 0.85 passes, as do two shared stems out of
        // three, while one out of two fails.
        if (s >= 0.6 && yearsOverlap(have, in) &&
            degreesCompatible(have.Degree, in.Degree)) {
          // Degree and field only rank candidates that already passed; the sum stays below the 10
          // of an equal key.
          score = 1 + s + titleSimilarity(have.Degree, in.Degree) + titleSimilarity(have.Field, in.Field);
        }
      }
      if (score > 0) pairs.push_back({static_cast<int64_t>(r), static_cast<int64_t>(i), score});
    }
  }
  sortPairs(pairs);
  takePairs(pairs, partner, used);
  return partner;
}

}  // namespace kestrova::profile
