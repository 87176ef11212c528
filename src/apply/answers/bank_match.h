#pragma once
// Answer-bank question matching: many questions have no intent but come
// again and again in nearly the same words (‘Why do you want to work
// here?’). The bank keeps each saved answer with its question text, and a
// new label finds an answer exactly (same question key, same normalized
// text; resolver::bankExact) or loosely (the same set of meaningful words;
// resolver::bankMatch). The consent answer is never found by wording.
//
// Question words: the normalized words without stop words in English,
// Portuguese and Spanish, British spellings as American ones, a final "s"
// dropped from words of four letters or more that do not end in "ss".
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::apply {

// The question words of a text, sorted, each once.
std::vector<std::string> questionTokens(std::string_view text);

// Whether two questions ask the same thing: the same question words, or,
// when either has none, the same non-empty normalized text.
bool sameWording(std::string_view a, std::string_view b);

}  // namespace kestrova::apply
