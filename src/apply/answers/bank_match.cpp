/*
 * Reduces question texts to sorted word sets and looks saved answers up by them. The resolver
 * keeps its saved answers in explicit_; on first use wordings() derives an index from them that
 * holds each usable question both as normalized text and as words. bankExact tries the question
 * key first and then the normalized text, while bankMatch compares word sets and gives nothing
 * when the saved answers disagree. Labels and saved questions pass through the same reduction, so
 * a change to it affects both sides alike.
 */
#include "apply/answers/bank_match.h"

#include <algorithm>
#include <array>

#include "apply/answers/label.h"
#include "apply/answers/resolver.h"
#include "ats/text/text_table.h"
#include "base/text.h"
#include "profile/answers.h"

namespace kestrova::apply {
namespace {

constexpr std::string_view kConsentKey = "recruitment_data_consent";

// Compared with words that normalize has already changed, so entries must be in lower case and
// without accents: "voce", not "você".
constexpr std::array<std::string_view, 61> kQuestionStopWords = {
    "currently", "legally", "kindly", "hereby", "also", "does", "did", "be",   "been", "have",
    "has",       "had",     "i",      "me",     "my",   "we",   "our", "us",   "it",   "this",
    "that",      "at",      "by",     "as",     "any",  "voce", "o",   "os",   "de",   "da",
    "das",       "dos",     "em",     "na",     "nas",  "um",   "uma", "e",    "ou",   "para",
    "com",       "sua",     "seu",    "suas",   "seus", "que",  "qual", "usted", "tu", "el",
    "la",        "los",     "las",    "en",     "y",    "con",  "su",  "sus",  "del",  "al",
    "cual"};

constexpr std::array<ats::TextPair, 16> kBritishSpellings = {{
    {"authorised", "authorized"},     {"authorisation", "authorization"},
    {"organisation", "organization"}, {"organisations", "organization"},
    {"licence", "license"},           {"licences", "license"},
    {"programme", "program"},         {"programmes", "program"},
    {"yrs", "years"},                 {"yr", "year"},
    {"behaviour", "behavior"},        {"centre", "center"},
    {"favourite", "favorite"},        {"travelling", "traveling"},
    {"labour", "labor"},              {"utilise", "utilize"},
}};

const ats::WordSet& allStopWords() {
  static const ats::WordSet set = [] {
    // Joins the general stop words with the question ones once; later calls share the set.
    std::vector<std::string_view> words(stopWords().begin(), stopWords().end());
    words.insert(words.end(), kQuestionStopWords.begin(), kQuestionStopWords.end());
    return ats::WordSet(words);
  }();
  return set;
}

const ats::PairIndex& britishSpellings() {
  static const ats::PairIndex index(kBritishSpellings);
  return index;
}

}  // namespace

std::vector<std::string> questionTokens(std::string_view text) {
  std::vector<std::string> out;
  for (std::string& word : base::Fields(normalize(text))) {
    // Tested on the whole word before the plural cut, as "this" would otherwise lose its "s" and
    // no longer be recognized.
    if (allStopWords().Contains(word)) continue;
    // Has to precede the plural cut: "yrs" becomes "years" here and "year" below, the same as a
    // plain "years".
    if (std::string_view us = britishSpellings().Find(word); !us.empty()) word = std::string(us);
    if (letters(word) >= 4 && word.ends_with('s') && !word.ends_with("ss")) word.pop_back();
    out.push_back(std::move(word));
  }
  // unique drops only neighbouring repeats, so the sort must come first. It also lets two word
  // lists be compared with == whatever their word order.
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool sameWording(std::string_view a, std::string_view b) {
  const std::vector<std::string> ta = questionTokens(a);
  const std::vector<std::string> tb = questionTokens(b);
  if (!ta.empty() && !tb.empty()) return ta == tb;
  const std::string na = normalize(a);
  return !na.empty() && na == normalize(b);
}

const resolver::wordingIndex& resolver::wordings() const {
  // Filled once and then reused, so it reflects explicit_ as it was at the first lookup.
  if (!wordings_) {
    wordingIndex index;
    for (const auto& [key, saved] : explicit_) {
      if (key == kConsentKey || saved.question.empty()) continue;
      worded w{.answer = base::TrimSpace(saved.answer), .normalized = normalize(saved.question),
               .words = questionTokens(saved.question)};
      // emplace keeps the earlier entry when two questions normalize alike. The position is taken
      // before the push, so it names the entry about to be added, and it stays valid when the
      // vector grows.
      index.by_normalized.emplace(w.normalized, index.entries.size());
      index.entries.push_back(std::move(w));
    }
    wordings_ = std::move(index);
  }
  return *wordings_;
}

std::pair<std::string, bool> resolver::bankExact(std::string_view label) const {
  const std::string n = normalize(label);
  // A label of bare punctuation such as "?!" stops here, before a key is made from it.
  if (n.empty()) return {"", false};
  if (auto it = explicit_.find(profile::QuestionKey(label)); it != explicit_.end()) {
    return {base::TrimSpace(it->second.answer), true};
  }
  const wordingIndex& index = wordings();
  if (auto it = index.by_normalized.find(n); it != index.by_normalized.end()) {
    return {index.entries[it->second].answer, true};
  }
  return {"", false};
}

std::pair<std::string, bool> resolver::bankMatch(std::string_view label) const {
  const std::vector<std::string> words = questionTokens(label);
  if (words.empty()) return {"", false};
  const std::string* found = nullptr;
  for (const worded& w : wordings().entries) {
    // Word sets must be equal; a subset does not count. The scan goes on after a hit, because a
    // later entry may contradict it: "Yes" and "yes" agree and the first one met is returned,
    // "Yes" and "No" give nothing.
    if (w.words != words) continue;
    // Two saved answers that disagree: the bank cannot say.
    if (found != nullptr && !base::EqualFold(*found, w.answer)) return {"", false};
    if (found == nullptr) found = &w.answer;
  }
  if (found == nullptr) return {"", false};
  return {*found, true};
}

}  // namespace kestrova::apply
