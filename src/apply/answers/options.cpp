/*
 * Picks, from the texts of a form's options, the ones an answer means, and reports them by index,
 * with -1 for none. chooseOption is the core: it tries exact text, country, synonyms, number
 * ranges, yes/no/decline polarity and word similarity in turn, and the first stage that finds an
 * option wins. chooseManyParts cuts a multiple answer into parts, matching whole option texts
 * before it falls back on chooseOption, and chooseManyWithCustom sends what is left over to an
 * "other" option. The tables and the compiled patterns are read-only once built.
 */
#include "apply/answers/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "apply/answers/label.h"
#include "ats/text/country_names.h"
#include "ats/text/text_table.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

// Texts that name the same option, tried in this order.
constexpr std::array<std::string_view, 11> kCompanySiteSynonyms = {
    "company website",         "company site",          "corporate website",
    "career site",             "careers site",          "careers page",
    "site da empresa",         "pagina da empresa",     "pagina web da empresa",
    "sitio web de la empresa", "pagina web de la empresa"};
// Members are compared with normalized texts, so new ones must be written in lower case without
// accents or punctuation.
constexpr std::array<std::span<const std::string_view>, 1> kOptionSynonyms = {kCompanySiteSynonyms};

constexpr std::array<std::string_view, 12> kOtherWords = {
    "custom", "other", "outro", "outra", "outros", "outras",
    "otro",   "otra",  "otros", "otras", "personalizado", "personalizada"};
constexpr std::array<std::string_view, 3> kSelfDescribePhrases = {
    "prefiro descrever", "prefiero describir", "self describe"};
// The trailing blank makes each prefix a whole word: "otherwise" does not start with "other ".
constexpr std::array<std::string_view, 10> kOtherPrefixes = {
    "custom ", "other ", "outro ", "outra ", "outros ", "outras ", "otro ", "otra ", "otros ", "otras "};
constexpr std::array<std::string_view, 32> kCustomHints = {
    "specify",  "especifique", "especificar", "descreva",    "descrever", "describir",
    "not listed", "nao listado", "nao listada", "no listado", "no listada", "option",
    "opcao",    "opcion",      "pronoun",     "pronouns",    "pronome",   "pronomes",
    "gender",   "genero",      "answer",      "resposta",    "respuesta", "value",
    "valor",    "fill",        "write",       "type",        "enter",     "escreva",
    "digite",   "informe"};

// Knows no sign and no thousands separator: "1,000" gives the two numbers "1" and "000", and
// "5.000" reads as 5.
const base::Regex& numberPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(\d+(?:\.\d+)?)");
  return re;
}
const base::Regex& rangePattern() {
  static const base::Regex re =
      base::Regex::MustCompile(R"((\d+(?:\.\d+)?)\s*(?:-|–|—|to)\s*(\d+(?:\.\d+)?))");
  return re;
}
// Each wording has its own group ("5+" fills the first, "at least 5" the second), which is why
// parseRange reads this match through firstGroup.
const base::Regex& openUpperPattern() {
  static const base::Regex re =
      base::Regex::MustCompile(R"((\d+(?:\.\d+)?)\s*\+|(?:at least|minimum of)\s*(\d+(?:\.\d+)?))");
  return re;
}
const base::Regex& strictLowerPattern() {
  static const base::Regex re =
      base::Regex::MustCompile(R"((?:more than|over|greater than|>)\s*(\d+(?:\.\d+)?))");
  return re;
}
const base::Regex& strictUpperPattern() {
  static const base::Regex re =
      base::Regex::MustCompile(R"((?:less than|under|fewer than|<)\s*(\d+(?:\.\d+)?))");
  return re;
}

// A decimal number with "." as the decimal point; 0 when it does not read.
double numberValue(std::string_view s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole view must be consumed, so "5x" gives 0, as does a number too large for a double.
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return v;
}

// The first group of a match that took part.
std::string_view firstGroup(const base::RegexMatch& m) {
  for (size_t i = 1; i < m.size(); ++i) {
    if (m.Matched(i)) return m[i];
  }
  return {};
}

bool sameRuneFolded(char32_t a, char32_t b) {
  if (a == b) return true;
  if (a < 0x80 && b < 0x80) {
    auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return lower(a) == lower(b);
  }
  return base::EqualFold(base::EncodeRune(a), base::EncodeRune(b));
}

// The byte length of the start of `text` that equals `prefix` rune by rune
// under simple case folding, or npos.
size_t foldedPrefix(std::string_view text, std::string_view prefix) {
  // The two texts advance separately, because runes equal under folding can differ in byte length.
  // The result counts bytes of `text`, which is what callers cut off.
  size_t ti = 0;
  for (size_t pi = 0; pi < prefix.size();) {
    if (ti >= text.size()) return std::string_view::npos;
    base::DecodedRune p = base::DecodeRune(prefix, pi);
    base::DecodedRune t = base::DecodeRune(text, ti);
    if (!sameRuneFolded(p.rune, t.rune)) return std::string_view::npos;
    pi += p.size;
    ti += t.size;
  }
  return ti;
}

bool anyOf(std::span<const std::string_view> words, std::string_view w) {
  return std::ranges::find(words, w) != words.end();
}

}  // namespace

countryChoice chooseCountry(std::string_view answer, std::span<const std::string> options) {
  countryChoice out;
  // Sized before the early returns, because chooseOption indexes this list for every option even
  // when the answer names no country.
  out.excluded.assign(options.size(), false);
  auto [code, bare] = ats::NamedCountry(answer);
  if (code.empty()) return out;
  // A two-letter code such as "NO" may just as well be a plain word, so it never picks a country.
  if (bare && letters(answer) < 3) return out;
  std::vector<std::pair<std::string, bool>> named;
  named.reserve(options.size());
  size_t countries = 0;
  size_t names = 0;
  for (const std::string& o : options) {
    named.push_back(ats::NamedCountry(o));
    if (named.back().first.empty()) continue;
    ++countries;
    if (!named.back().second) ++names;
  }
  const size_t k = options.size();
  // A bare code is trusted only when at least half the options are spelled-out country names: 3 of
  // 6 pass, 2 of 5 do not.
  if (bare && 2 * names < k) return out;
  // Options that are bare codes count only for a spelled-out answer and when at least two thirds
  // of the options name a country: 4 of 6 are enough, 3 of 6 are not. Skipped codes are neither
  // chosen nor excluded.
  const bool skip_codes = bare || 3 * countries < 2 * k;
  for (size_t i = 0; i < k; ++i) {
    const auto& [c, is_code] = named[i];
    if (c.empty() || (is_code && skip_codes)) continue;
    if (c == code) {
      if (out.index < 0) out.index = static_cast<int64_t>(i);
    } else {
      // Marked even when no option matches, and the loop runs on after a match, so that the later
      // polarity and similarity stages cannot settle on a different country.
      out.excluded[i] = true;
    }
  }
  return out;
}

int64_t chooseOption(std::string_view answer, std::span<const std::string> options) {
  const std::string n = normalize(answer);
  if (n.empty() || options.empty()) return -1;
  // Kept parallel to `options`, so an index into one is valid for the other.
  std::vector<std::string> norm;
  norm.reserve(options.size());
  for (const std::string& o : options) norm.push_back(normalize(o));

  for (size_t i = 0; i < norm.size(); ++i) {
    if (norm[i] == n) return static_cast<int64_t>(i);
  }

  countryChoice country = chooseCountry(answer, options);
  if (country.index >= 0) return country.index;

  for (std::span<const std::string_view> group : kOptionSynonyms) {
    if (!anyOf(group, n)) continue;
    // The order of the group decides, not that of the options: for "careers page" with the options
    // "Career site" and "Company website", the second is chosen because "company website" is
    // listed first.
    for (std::string_view member : group) {
      for (size_t i = 0; i < norm.size(); ++i) {
        if (norm[i] == member) return static_cast<int64_t>(i);
      }
    }
  }

  if (int64_t r = chooseRange(answer, options); r >= 0) return r;

  if (const int64_t pol = polarityOf(n); pol != polarityNeutral) {
    int64_t best = -1;
    double best_score = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < norm.size(); ++i) {
      if (country.excluded[i] || polarityOf(norm[i]) != pol) continue;
      const double score = similarity(n, norm[i]) - static_cast<double>(norm[i].size()) / 10000;
      if (score > best_score) {
        best_score = score;
        best = static_cast<int64_t>(i);
      }
    }
    if (best >= 0) return best;
  }

  int64_t best = -1;
  double best_score = 0;
  for (size_t i = 0; i < norm.size(); ++i) {
    // Without this test "level 2" would take "level 3": one shared word of two scores exactly 0.5,
    // which is enough below.
    if (country.excluded[i] || numsConflict(n, norm[i])) continue;
    const double score = similarity(n, norm[i]);
    if (score >= 0.5 && score > best_score) {
      best_score = score;
      best = static_cast<int64_t>(i);
    }
  }
  return best;
}

// Numbers are compared as text, so "2" and "2.0" differ. One shared number is enough to agree, and
// a text without numbers conflicts with nothing.
bool numsConflict(std::string_view a, std::string_view b) {
  std::vector<std::string_view> na = numberPattern().FindAll(a);
  std::vector<std::string_view> nb = numberPattern().FindAll(b);
  if (na.empty() || nb.empty()) return false;
  for (std::string_view x : na) {
    if (std::ranges::find(nb, x) != nb.end()) return false;
  }
  return true;
}

numberRange parseRange(std::string_view text) {
  // Lowered because the patterns spell their words in lower case, and held in a variable because
  // the matches are views into it. The single-number reading comes last; earlier, it would take
  // "5+" for exactly 5.
  const std::string lower = base::ToLower(text);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (auto m = rangePattern().FindSubmatch(lower)) {
    return {true, numberValue((*m)[1]), numberValue((*m)[2])};
  }
  if (auto m = openUpperPattern().FindSubmatch(lower)) {
    return {true, numberValue(firstGroup(*m)), kInf};
  }
  if (auto m = strictLowerPattern().FindSubmatch(lower)) {
    // The bounds are inclusive, so a strict limit is moved by a tiny step: "over 5" starts at
    // 5.000000001, which leaves out 5 but admits 5.5.
    return {true, numberValue((*m)[1]) + 0.000000001, kInf};
  }
  if (auto m = strictUpperPattern().FindSubmatch(lower)) {
    return {true, -kInf, numberValue((*m)[1]) - 0.000000001};
  }
  // Two matches are enough to tell a lone number from several; several without a range wording
  // give no range.
  std::vector<std::string_view> nums = numberPattern().FindAll(lower, 2);
  if (nums.size() == 1) {
    const double v = numberValue(nums.front());
    return {true, v, v};
  }
  return {};
}

int64_t chooseRange(std::string_view answer, std::span<const std::string> options) {
  std::vector<std::string_view> nums = numberPattern().FindAll(answer, 2);
  if (nums.size() != 1) return -1;
  const double x = numberValue(nums.front());
  numberRange own = parseRange(answer);
  // "5+" holds one number but means an open range, which no single bracket is sure to cover, so it
  // is left to the other stages.
  if (own.found && own.lower != own.upper) return -1;
  for (size_t i = 0; i < options.size(); ++i) {
    numberRange r = parseRange(options[i]);
    // Both ends are included and the first fit wins: 3 with the options "1-3" and "3-5" takes
    // "1-3".
    if (r.found && r.lower <= x && x <= r.upper) return static_cast<int64_t>(i);
  }
  return -1;
}

std::pair<int64_t, size_t> optionPrefix(std::string_view rest, std::span<const std::string> options,
                                        std::span<const int64_t> candidates,
                                        std::string_view separators) {
  // The first candidate that fits is returned, so the caller must order them longest first.
  for (int64_t idx : candidates) {
    const std::string t = base::TrimSpace(options[static_cast<size_t>(idx)]);
    const size_t len = foldedPrefix(rest, t);
    if (len == std::string_view::npos) continue;
    std::string_view after = rest.substr(len);
    // A line break is not skipped, since chooseManyParts passes it as a separator.
    const size_t skip = after.find_first_not_of(" \t\r");
    after = skip == std::string_view::npos ? std::string_view() : after.substr(skip);
    // The option must end where the answer ends or a separator follows, so "Java" does not match
    // the start of "JavaScript". The returned length leaves out the blanks after it.
    if (after.empty() || separators.find(after.front()) != std::string_view::npos) return {idx, len};
  }
  return {-1, 0};
}

manyParts chooseManyParts(std::string_view answer, std::span<const std::string> options) {
  std::vector<int64_t> candidates;
  std::vector<size_t> lengths(options.size());
  for (size_t i = 0; i < options.size(); ++i) {
    lengths[i] = base::TrimSpace(options[i]).size();
    if (lengths[i] > 0) candidates.push_back(static_cast<int64_t>(i));
  }
  // Longest first lets an option that itself contains a comma be taken whole: "Sales, marketing"
  // is tried before "Sales". Equal lengths keep the order of the form.
  std::ranges::stable_sort(candidates, [&](int64_t a, int64_t b) {
    return lengths[static_cast<size_t>(a)] > lengths[static_cast<size_t>(b)];
  });

  manyParts out;
  auto choose = [&](int64_t idx) {
    // An option named twice is kept once, at its first place in the answer.
    if (std::ranges::find(out.chosen, idx) == out.chosen.end()) out.chosen.push_back(idx);
  };
  std::string_view rest = answer;
  while (true) {
    const size_t start = rest.find_first_not_of(" \t\r\n,;");
    if (start == std::string_view::npos) break;
    rest = rest.substr(start);
    auto [idx, len] = optionPrefix(rest, options, candidates, ",;\n");
    if (idx >= 0) {
      choose(idx);
      rest = rest.substr(len);
      continue;
    }
    const size_t sep = rest.find_first_of(",;\n");
    const std::string part = base::TrimSpace(rest.substr(0, sep));
    // The separator stays at the front of the rest; the skip at the top of the loop removes it.
    rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep);
    if (part.empty()) continue;
    const int64_t picked = chooseOption(part, options);
    if (picked < 0) {
      out.unmatched.push_back(part);
    } else {
      choose(picked);
    }
  }
  return out;
}

int64_t customOptionRank(std::string_view text) {
  const std::string n = normalize(text);
  // Ranks are 2 for a sure write-in option, 1 for a likely one and 0 for none. A text that says
  // yes, no or decline is never a write-in.
  if (n.empty() || polarityOf(n) != polarityNeutral) return 0;
  if (anyOf(kOtherWords, n)) return 2;
  if (hasAnyPhrase(n, kSelfDescribePhrases)) return 2;
  // Must come before the prefix loop, where "other than ..." would match "other " and could pass
  // for a write-in.
  if (n.starts_with("other than ")) return 0;
  for (std::string_view prefix : kOtherPrefixes) {
    if (!n.starts_with(prefix)) continue;
    if (hasAnyPhrase(n, kCustomHints)) return 1;
    // Without a hint word only a short text counts: "other city" ranks 1, "other city or town"
    // ranks 0.
    return base::Fields(n).size() <= 2 ? 1 : 0;
  }
  return 0;
}

int64_t customOptionIndex(std::span<const std::string> options) {
  int64_t likely = -1;
  for (size_t i = 0; i < options.size(); ++i) {
    const int64_t rank = customOptionRank(options[i]);
    // A sure write-in ends the search even after a likely one: with "Other city" before "Other",
    // the second is returned.
    if (rank == 2) return static_cast<int64_t>(i);
    if (rank == 1 && likely < 0) likely = static_cast<int64_t>(i);
  }
  return likely;
}

bool canUseCustomOption(std::string_view part) {
  const std::string n = normalize(part);
  // customOptionRank also gives 0 for empty and for yes/no/decline texts, so both need their own
  // test here. The rank test keeps the word "Other" itself from being written in as an answer.
  return !n.empty() && polarityOf(n) == polarityNeutral && customOptionRank(part) == 0;
}

manyWithCustom chooseManyWithCustom(std::string_view answer, std::span<const std::string> options) {
  manyParts parts = chooseManyParts(answer, options);
  std::vector<std::string> free;
  for (std::string& p : parts.unmatched) {
    if (canUseCustomOption(p)) free.push_back(std::move(p));
  }
  manyWithCustom out{.chosen = std::move(parts.chosen)};
  if (free.empty()) return out;
  const int64_t other = customOptionIndex(options);
  // Without a write-in option the leftover parts are dropped and only the matched options are
  // returned.
  if (other < 0) return out;
  // The answer may have named the write-in option itself, as in "Other, Rust"; it must not be
  // listed twice.
  if (std::ranges::find(out.chosen, other) == out.chosen.end()) out.chosen.push_back(other);
  out.custom = base::Join(free, ", ");
  return out;
}

std::vector<std::string> countryTerms(std::string_view text) {
  auto [code, bare] = ats::NamedCountry(text);
  if (code.empty() || bare) return {};
  const std::string own = normalize(text);
  std::vector<std::string> terms;
  for (const std::string& spelling : ats::CountrySpellings(code)) {
    // Compared in normalized form, so a spelling that differs from the text only in case or
    // accents is not offered as another term. At most two are returned.
    if (normalize(spelling) == own) continue;
    terms.push_back(titleWords(spelling));
    if (terms.size() == 2) break;
  }
  return terms;
}

bool otherCountryFirst(std::string_view text, std::string_view other) {
  const std::string a = ats::NamedCountry(text).first;
  const std::string b = ats::NamedCountry(other).first;
  // True only when both texts name a country and the two differ; an unknown country on either side
  // gives false. Bare codes count as well.
  return !a.empty() && !b.empty() && a != b;
}

}  // namespace kestrova::apply
