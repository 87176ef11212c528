/*
 * Decides which existing role, if any, a LinkedIn role stands for. MatchLinkedInRole first gathers
 * the roles whose company is similar and whose period overlaps, then uses title and period to
 * choose when several remain. Company names are lowered, stripped of accents and split into words
 * by companyNames, and leadingWords compares the word lists. When the choice stays open the result
 * says so instead of picking one.
 */
#include "profile/linkedin_match.h"

#include <unordered_set>

#include "base/text.h"
#include "profile/highlights.h"

namespace kestrova::profile {

namespace {

// Knows lower-case letters only, so callers must lower the text first; "Á" would pass through
// unchanged.
char32_t PlainCompanyLetter(char32_t r) {
  switch (r) {
    case U'á': case U'à': case U'â': case U'ã': case U'ä':
      return U'a';
    case U'é': case U'è': case U'ê': case U'ë':
      return U'e';
    case U'í': case U'ì': case U'î': case U'ï':
      return U'i';
    case U'ó': case U'ò': case U'ô': case U'õ': case U'ö':
      return U'o';
    case U'ú': case U'ù': case U'û': case U'ü':
      return U'u';
    case U'ç':
      return U'c';
    case U'ñ':
      return U'n';
    default:
      return r;
  }
}

}  // namespace

std::string foldAccent(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (auto [pos, r, size] : base::Runes(s)) {
    char32_t c = PlainCompanyLetter(r);
    if (c == r) {
      out.append(s.substr(pos, size));  // kept byte for byte
    } else {
      base::AppendRune(out, c);
    }
  }
  return out;
}

// Expects lower-case words joined without separators, so "Self-employed" has to arrive as
// "selfemployed".
bool isGenericEmployer(std::string_view joined) {
  static const auto* words = new std::unordered_set<std::string_view>{
      "freelance",  "freelancer",   "autonomo",     "autonoma",       "selfemployed", "contract",
      "contractor", "consultant",   "consulting",   "consultor",      "consultora",   "confidential",
      "confidencial", "stealth",    "stealthstartup", "independent",  "independente"};
  return words->contains(joined);
}

// One word list for each name between slashes or bars: "Acme / Café Azul" gives {acme} and {cafe,
// azul}. A part without letters or digits is dropped, so no returned list is empty.
std::vector<std::vector<std::string>> companyNames(std::string_view company) {
  std::vector<std::vector<std::string>> names;
  auto is_name_sep = [](char32_t r) { return r == U'/' || r == U'|'; };
  auto is_word_sep = [](char32_t r) { return !base::IsLetter(r) && !base::IsDigit(r); };
  for (const std::string& name : base::FieldsFunc(company, is_name_sep)) {
    // Lowering comes before foldAccent, whose letter table has no capitals.
    std::vector<std::string> words = base::FieldsFunc(foldAccent(base::ToLower(name)), is_word_sep);
    if (!words.empty()) names.push_back(std::move(words));
  }
  return names;
}

// True when a, joined, equals the first words of b, joined. {face, book} matches {facebook, inc},
// but {meta} does not match {metabase}, because b is only compared at word ends.
bool leadingWords(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::string want;
  for (const std::string& w : a) want += w;
  // Generic labels name no particular employer, so two "Freelance" roles do not match by company.
  if (isGenericEmployer(want)) return false;
  std::string have;
  for (const std::string& w : b) {
    have += w;
    if (have == want) return true;
    // have only grows, so once it is as long as want without being equal, no later word can help.
    if (have.size() >= want.size()) return false;
  }
  return false;
}

bool similarCompany(std::string_view a, std::string_view b) {
  auto na = companyNames(a);
  auto nb = companyNames(b);
  for (const auto& x : na) {
    for (const auto& y : nb) {
      // Tried both ways because either side may carry the extra words, as in "Acme" and "Acme
      // Brasil".
      if (leadingWords(x, y) || leadingWords(y, x)) return true;
    }
  }
  return false;
}

bool periodsOverlap(const Experience& a, const Experience& b) {
  Span sa = roleSpan(a);
  Span sb = roleSpan(b);
  // Unreadable dates do not rule a role out; the company then decides alone.
  if (!sa.readable || !sb.readable) return true;
  // Both ends are inclusive, so periods that share just one end point overlap.
  return sa.from <= sb.to && sb.from <= sa.to;
}

bool periodWithin(const Experience& inner, const Experience& outer) {
  Span si = roleSpan(inner);
  Span so = roleSpan(outer);
  if (!si.readable || !so.readable) return true;
  return so.from <= si.from && si.to <= so.to;
}

LinkedInRoleMatch MatchLinkedInRole(const std::vector<Experience>& roles,
                                    const Experience& linkedin) {
  std::vector<size_t> candidates;
  for (size_t i = 0; i < roles.size(); ++i) {
    if (similarCompany(roles[i].Company, linkedin.Company) && periodsOverlap(roles[i], linkedin)) {
      candidates.push_back(i);
    }
  }
  if (candidates.empty()) return {};
  // A sole candidate is accepted even when its title differs.
  if (candidates.size() == 1) return {static_cast<int64_t>(candidates[0]), false};

  const std::string title = norm(linkedin.Title);
  std::vector<size_t> same_title;
  for (size_t i : candidates) {
    if (norm(roles[i].Title) == title) same_title.push_back(i);
  }
  // The title must single out one candidate, and the LinkedIn period must lie inside that role's
  // period.
  if (same_title.size() == 1 && periodWithin(linkedin, roles[same_title[0]])) {
    return {static_cast<int64_t>(same_title[0]), false};
  }
  // Reached with two or more candidates, for example two overlapping Acme roles both titled
  // "Engineer"; -1 with the flag set keeps this apart from the result for no candidate.
  return {-1, true};
}

}  // namespace kestrova::profile
