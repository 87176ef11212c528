#pragma once
// Many phrase lists tested against one normalized text at once.
//
// Classifying a label tries hundreds of phrases; testing each with
// hasPhrase would search the label once per phrase. phraseLists reads the
// label's words once instead: every whole-word phrase is indexed by its
// first word, every "=" phrase by its whole text, and a "+" phrase is the
// conjunction of its parts. The answer for every list is exactly what
// hasPhrase over that list's phrases gives.
//
// Built once, then read-only: any thread may call match at any time.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ats/text/text_table.h"

namespace kestrova::apply {

class phraseLists {
 public:
  // Adds a list and gives its number (0, 1, ...). Only before the first match.
  size_t add(std::span<const std::string> phrases);

  // For each list, in the order added: whether one of its phrases matches
  // the normalized text.
  std::vector<bool> match(std::string_view text) const;

  size_t size() const { return list_count_; }

 private:
  struct atom {
    std::vector<std::string> words;  // a whole-word phrase, split at each blank
  };
  struct phrase {
    std::vector<size_t> atoms;  // every one must match
    std::vector<size_t> lists;  // the lists holding the phrase
  };
  size_t atomOf(std::string_view part);
  size_t phraseOf(std::string_view text);

  std::vector<atom> atoms_;
  ats::StringMap<size_t> atom_ids_;  // atom text ("=" kept) -> id
  ats::StringMap<std::vector<size_t>> by_first_;  // first word -> word atoms
  ats::StringMap<size_t> by_whole_;  // "=" text -> atom
  std::vector<phrase> phrases_;
  ats::StringMap<size_t> phrase_ids_;
  std::vector<std::vector<size_t>> phrases_of_atom_;
  std::vector<size_t> empty_atoms_;  // "" parts: they match only the empty text
  size_t list_count_ = 0;
};

}  // namespace kestrova::apply
