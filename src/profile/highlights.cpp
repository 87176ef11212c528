/*
 * Turns free text into comparable sets of word stems and number tokens, decides from two such
 * readings whether one repeats the other, and computes the months a role covers. wordsOf folds the
 * text rune by rune, cuts it into tokens in one pass and builds the signature last; sameHighlight
 * looks only at that result. The stop-word test is shared with the school matching in identity.cpp
 * and expects words that are already folded.
 */
#include "profile/highlights.h"

#include <unordered_set>

#include "base/text.h"
#include "profile/answers.h"

namespace kestrova::profile {

namespace {

const std::unordered_set<std::string_view>& StopWords() {
  static const auto* words = new std::unordered_set<std::string_view>{
      "the", "and", "of", "to", "in", "a",   "an",  "for", "with", "on", "by", "de", "da", "do",
      "das", "dos", "e",  "em", "para", "com", "o", "os",  "as",   "um", "uma", "no", "na"};
  return *words;
}

// The lower-cased rune with its accent folded exactly as foldQuestion folds
// it. The fold's letter table lives with foldQuestion; asking it one rune at
// a time keeps that single table in charge. ASCII never changes.
char32_t FoldRune(char32_t r) {
  char32_t lower = base::ToLower(r);
  if (lower < 0x80) return lower;
  std::string folded = foldQuestion(base::EncodeRune(lower));
  if (folded.empty()) return lower;  // neither a letter nor a digit
  base::DecodedRune d = base::DecodeRune(folded);
  // A fold that yields several runes is ignored, so each input rune stays exactly one rune.
  return d.size == folded.size() ? d.rune : lower;
}

}  // namespace

bool isStopWord(std::string_view word) { return StopWords().contains(word); }

HighlightWords wordsOf(std::string_view text) {
  // Composing first turns a letter plus combining accent into one rune, which FoldRune needs
  // because it sees one rune at a time.
  const std::string composed = base::NormalizeNFC(text);
  std::u32string runes;
  for (auto [pos, r, size] : base::Runes(composed)) runes += FoldRune(r);

  HighlightWords out;
  std::u32string token;
  bool number = false;
  auto finish = [&] {
    if (token.empty()) return;
    if (number) {
      out.numbers.insert(base::FromRunes(token));
    } else if (token.size() >= 2) {
      std::string word = base::FromRunes(token);
      if (!isStopWord(word)) out.stems.insert(base::FromRunes(token.substr(0, 5)));
    }
    token.clear();
  };
  for (size_t i = 0; i < runes.size(); ++i) {
    char32_t c = runes[i];
    bool digit = base::IsDigit(c);
    bool letter = !digit && base::IsLetter(c);
    if (!digit && !letter) {
      // In "1,500" the comma is skipped and the token grows on to "1500"; in "10, " no digit
      // follows, so the number ends.
      bool inside_number = number && !token.empty() && (c == U'.' || c == U',') &&
                           i + 1 < runes.size() && base::IsDigit(runes[i + 1]);
      if (!inside_number) finish();
      continue;
    }
    if (!token.empty() && digit != number) finish();
    // Set only after finish(), which still reads the flag as the kind of the token being closed.
    number = digit;
    token += c;
  }
  finish();

  // The set iterates in byte order without duplicates, so the order of numbers in the text does
  // not matter.
  for (const std::string& n : out.numbers) {
    if (!out.signature.empty()) out.signature += ',';
    out.signature += n;
  }
  return out;
}

bool sameHighlight(const HighlightWords& a, const HighlightWords& b) {
  if (a.signature != b.signature) return false;
  if (a.stems.size() < 3 || b.stems.size() < 3) return false;
  size_t common = 0;
  for (const std::string& s : a.stems) common += b.stems.contains(s) ? 1 : 0;
  size_t smaller = std::min(a.stems.size(), b.stems.size());
  // With 3 stems the bar is 2.1, so all 3 must be shared; with 5 it is 3.5, so 4 suffice.
  return static_cast<double>(common) >= 0.7 * static_cast<double>(smaller);
}

Span roleSpan(const Experience& role) {
  Span span;
  std::optional<int64_t> start = parseMonth(role.Start);
  if (!start) return span;
  span.readable = true;
  span.from = *start;
  // Stays in place for a current role or an unreadable end.
  span.to = kOpenEnd;
  if (!role.Current) {
    // parseEndMonth reads a bare year as December of that year.
    if (std::optional<int64_t> end = parseEndMonth(role.End)) span.to = *end;
  }
  return span;
}

}  // namespace kestrova::profile
