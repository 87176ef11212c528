#include "apply/answers/label.h"

#include <algorithm>
#include <array>

#include "ats/text/text_table.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

// The plain letter of an accented lower-case letter, or the letter itself.
// Upper-case letters are lower-cased before they get here.
char32_t foldAccent(char32_t r) {
  switch (r) {
    case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å': case U'ā':
      return U'a';
    case U'ç': case U'ć':
      return U'c';
    case U'è': case U'é': case U'ê': case U'ë': case U'ē':
      return U'e';
    case U'ì': case U'í': case U'î': case U'ï': case U'ī':
      return U'i';
    case U'ñ':
      return U'n';
    case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': case U'ø': case U'ō':
      return U'o';
    case U'ù': case U'ú': case U'û': case U'ü': case U'ū':
      return U'u';
    case U'ý': case U'ÿ':
      return U'y';
    case U'š':
      return U's';
    case U'ž':
      return U'z';
    default:
      return r;
  }
}

constexpr std::array<std::string_view, 4> kMarkerWords = {"optional", "required", "opcional",
                                                          "obrigatorio"};

constexpr std::array<std::string_view, 18> kStopWords = {
    "a", "an", "the", "of", "to", "in", "for", "and", "or",
    "you", "your", "are", "do", "is", "what", "please", "on", "with"};

constexpr std::array<std::string_view, 8> kYesWords = {"yes",  "y",    "true", "yeah",
                                                       "yep",  "sure", "sim",  "si"};
constexpr std::array<std::string_view, 8> kNoWords = {"no",   "n",   "false",  "none",
                                                      "nope", "nao", "nenhum", "ninguno"};

constexpr std::array<std::string_view, 22> kDeclinePhrases = {
    "decline",     "prefer not",          "rather not",          "not wish",
    "dont wish",   "do not wish",         "choose not",          "not to disclose",
    "not disclose", "not to answer",      "not want to answer",  "dont want to answer",
    "not to say",  "wish to not",         "not to self identify", "not specified",
    "prefiro nao", "nao desejo",          "nao quero",           "prefiero no",
    "no deseo",    "no quiero"};

constexpr std::array<std::string_view, 12> kUndeclaredPhrases = {
    "not declared",  "undeclared",    "not disclosed", "undisclosed",
    "not stated",    "unspecified",   "nao declarado", "nao declarada",
    "nao declarar",  "no declarado",  "no declarada",  "no declarar"};

constexpr std::array<std::string_view, 13> kNegationPhrases = {
    "not", "dont", "no", "never", "cannot", "cant", "wont", "doesnt", "havent", "arent",
    "am not", "do not", "nao"};

constexpr std::array<std::string_view, 9> kAffirmPrefixes = {
    "i am", "i have", "i do", "i will", "i can", "i identify", "i consent", "i agree", "i would"};

const ats::WordSet& markerWords() {
  static const ats::WordSet set(kMarkerWords);
  return set;
}
const ats::WordSet& yesWords() {
  static const ats::WordSet set(kYesWords);
  return set;
}
const ats::WordSet& noWords() {
  static const ats::WordSet set(kNoWords);
  return set;
}

// The text equals the phrase or begins with it and a blank.
bool isOrOpensWith(std::string_view text, std::string_view phrase) {
  return text == phrase || (text.size() > phrase.size() && text.starts_with(phrase) &&
                            text[phrase.size()] == ' ');
}

bool opensWithAny(std::string_view text, std::span<const std::string_view> phrases) {
  return std::ranges::any_of(phrases, [&](std::string_view p) { return isOrOpensWith(text, p); });
}

// Whether " text " contains " phrase ", without building either.
bool containsWords(std::string_view text, std::string_view phrase) {
  for (size_t pos = text.find(phrase); pos != std::string_view::npos;
       pos = text.find(phrase, pos + 1)) {
    const size_t end = pos + phrase.size();
    if ((pos == 0 || text[pos - 1] == ' ') && (end == text.size() || text[end] == ' ')) return true;
    if (pos >= text.size()) break;
  }
  return false;
}

bool isCutBlank(char c) { return c == ' ' || c == '\n' || c == '\t'; }

}  // namespace

std::string normalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t word_start = 0;
  bool in_word = false;
  bool separated = false;
  auto endWord = [&] {
    if (!in_word) return;
    in_word = false;
    if (markerWords().Contains(std::string_view(out).substr(word_start))) {
      out.resize(word_start == 0 ? 0 : word_start - 1);
    }
  };
  auto keep = [&](char32_t r) {
    if (!in_word) {
      if (separated && !out.empty()) out += ' ';
      separated = false;
      word_start = out.size();
      in_word = true;
    }
    if (r < 0x80) {
      out += static_cast<char>(r);
    } else {
      base::AppendRune(out, r);
    }
  };
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      if (c >= 'A' && c <= 'Z') {
        keep(c + ('a' - 'A'));
      } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        keep(c);
      } else if (c != '\'' && c != '`') {
        endWord();
        separated = true;
      }
      continue;
    }
    base::DecodedRune d = base::DecodeRune(text, i);
    i += d.size;
    char32_t r = base::ToLower(d.rune);
    if (r == U'\u2019') continue;
    r = foldAccent(r);
    if (base::IsLetter(r) || base::IsDigit(r)) {
      keep(r);
    } else {
      endWord();
      separated = true;
    }
  }
  endWord();
  return out;
}

std::string foldAccents(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    base::DecodedRune d = base::DecodeRune(text, i);
    if (d.size == 0) break;
    char32_t folded = foldAccent(d.rune);
    if (folded == d.rune) {
      out.append(text.substr(i, d.size));  // bytes kept as they are, invalid ones too
    } else {
      base::AppendRune(out, folded);
    }
    i += d.size;
  }
  return out;
}

std::string cleanLabel(std::string_view label) {
  std::string s = base::ReplaceAll(label, "✱", " ");
  std::replace(s.begin(), s.end(), '*', ' ');
  return base::CollapseSpace(s);
}

bool hasPhrase(std::string_view text, std::string_view phrase) {
  if (phrase.starts_with('=')) return text == phrase.substr(1);
  if (phrase.find('+') != std::string_view::npos) {
    size_t from = 0;
    while (true) {
      const size_t plus = phrase.find('+', from);
      std::string_view part = phrase.substr(from, plus == std::string_view::npos ? plus : plus - from);
      if (!hasPhrase(text, part)) return false;
      if (plus == std::string_view::npos) return true;
      from = plus + 1;
    }
  }
  return containsWords(text, phrase);
}

bool hasAnyPhrase(std::string_view text, std::span<const std::string_view> phrases) {
  return std::ranges::any_of(phrases, [&](std::string_view p) { return hasPhrase(text, p); });
}

std::vector<std::string> tokenSet(std::string_view text) {
  std::vector<std::string> words = base::Fields(text);
  std::ranges::sort(words);
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

double similarity(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return 0;
  if (a == b) return 1;
  const std::vector<std::string> wa = tokenSet(a);
  const std::vector<std::string> wb = tokenSet(b);
  size_t common = 0;
  for (auto i = wa.begin(), j = wb.begin(); i != wa.end() && j != wb.end();) {
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      ++common, ++i, ++j;
    }
  }
  double score = wa.size() + wb.size() == 0
                     ? 0
                     : 2.0 * static_cast<double>(common) / static_cast<double>(wa.size() + wb.size());
  if (hasPhrase(a, b) || hasPhrase(b, a)) score = std::max(score, 0.8);
  return score;
}

int64_t polarityOf(std::string_view s) {
  if (s.empty()) return polarityNeutral;
  if (hasAnyPhrase(s, kDeclinePhrases)) return polarityDecline;
  if (opensWithAny(s, kUndeclaredPhrases)) return polarityDecline;
  const std::vector<std::string> words = base::Fields(s);
  if (!words.empty()) {
    if (yesWords().Contains(words.front())) return polarityYes;
    if (noWords().Contains(words.front())) return polarityNo;
  }
  if (hasAnyPhrase(s, kNegationPhrases)) return polarityNo;
  if (opensWithAny(s, kAffirmPrefixes)) return polarityYes;
  return polarityNeutral;
}

int64_t letters(std::string_view text) {
  int64_t n = 0;
  for (const base::RuneAt& at : base::Runes(text)) n += base::IsLetter(at.rune) ? 1 : 0;
  return n;
}

std::string upperFirst(std::string_view word) {
  if (word.empty()) return "";
  base::DecodedRune first = base::DecodeRune(word);
  if (first.rune == base::kRuneError) return std::string(word);
  return base::EncodeRune(base::ToUpper(first.rune)) + std::string(word.substr(first.size));
}

std::string titleWords(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kLinking = {"da",  "de", "do", "of",
                                                               "and", "del", "dos"};
  std::vector<std::string> words = base::Fields(text);
  for (std::string& w : words) {
    if (std::ranges::find(kLinking, w) == kLinking.end()) w = upperFirst(w);
  }
  return base::Join(words, " ");
}

std::string truncate(std::string_view text, int64_t n) {
  if (n <= 0 || base::RuneCount(text) <= static_cast<size_t>(n)) return std::string(text);
  std::string cut = base::TruncateRunes(text, static_cast<size_t>(n));
  for (size_t i = cut.size(); i-- > 0;) {
    if (!isCutBlank(cut[i])) continue;
    if (i > cut.size() * 3 / 4) cut.resize(i);
    break;
  }
  return base::TrimRightFunc(cut, base::IsSpace);
}

std::span<const std::string_view> stopWords() { return kStopWords; }

}  // namespace kestrova::apply
