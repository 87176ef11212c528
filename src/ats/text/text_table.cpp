/*
 * Builds hash indexes over fixed texts and answers lookups from them. A PhraseSet files each
 * phrase under its first word; a query is split into words and each word is tried as the start of
 * a phrase. Both PairIndex and PhraseSet store views, so the texts given to their constructors
 * must outlive them.
 */
#include "ats/text/text_table.h"

#include <cstdio>
#include <cstdlib>

namespace kestrova::ats {

PairIndex::PairIndex(std::span<const TextPair> rows) {
  map_.reserve(rows.size());
  for (const TextPair& row : rows) map_.try_emplace(row.first, row.second);
}

// A missing key and a row with an empty second column both give ""; Contains tells them apart.
std::string_view PairIndex::Find(std::string_view key) const {
  auto it = map_.find(key);
  return it == map_.end() ? std::string_view() : it->second;
}

std::vector<std::string_view> spaceWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    // Leading, trailing or doubled spaces give an empty piece, which is skipped: " a  b " yields a
    // and b.
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

PhraseSet::PhraseSet(std::span<const std::string_view> padded_phrases) {
  for (std::string_view phrase : padded_phrases) {
    // Besides the form, this guarantees at least one word, which words.front() below relies on.
    bool padded = phrase.size() >= 3 && phrase.front() == ' ' && phrase.back() == ' ' &&
                  phrase.find("  ") == std::string_view::npos;
    if (!padded) {
      std::fprintf(stderr, "phrase set: %.*s is not a padded phrase\n",
                   static_cast<int>(phrase.size()), phrase.data());
      std::abort();
    }
    std::vector<std::string_view> words = spaceWords(phrase);
    std::string_view first = words.front();
    words.erase(words.begin());
    // " a b c " is stored as a -> {b, c}; a one-word phrase stores an empty rest and matches on
    // its first word alone.
    by_first_[first].push_back(std::move(words));
    first_words_.Add(first);
  }
}

template <class Word>
bool PhraseSet::inWords(std::span<const Word> words) const {
  for (size_t i = 0; i < words.size(); ++i) {
    if (!first_words_.MayHold(words[i])) continue;
    auto it = by_first_.find(std::string_view(words[i]));
    if (it == by_first_.end()) continue;
    for (const std::vector<std::string_view>& rest : it->second) {
      // The rest must fit behind word i: with 5 words, i = 3 and a rest of 2, 5 >= 5 skips it,
      // which keeps the index below in range.
      if (i + rest.size() >= words.size()) continue;
      bool all = true;
      for (size_t k = 0; k < rest.size() && all; ++k) all = words[i + 1 + k] == rest[k];
      if (all) return true;
    }
  }
  return false;
}

bool PhraseSet::In(std::string_view padded) const {
  std::vector<std::string_view> words = spaceWords(padded);
  return inWords<std::string_view>(words);
}

bool PhraseSet::InWords(std::span<const std::string_view> words) const {
  return inWords(words);
}

bool PhraseSet::InWords(std::span<const std::string> words) const { return inWords(words); }

}  // namespace kestrova::ats
