#pragma once
// Canonical role tokens: role texts and posting titles rewritten so that
// English, Portuguese, Spanish and German wordings, abbreviations and
// compounds meet ("Sr. Front End Developer" -> sr frontend engineer).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ats/text/text_table.h"

namespace kestrova::ats {

// {two words as normText writes them, the one token they join into}.
std::span<const TextPair> roleCompounds();
// {word, the tokens it stands for, separated by single spaces}.
std::span<const TextPair> roleSynonyms();

// The role tokens of a role text or title, in order, repeats kept: words of
// normText with compounds joined and synonyms rewritten; "rn" next to an
// engineering word reads as React Native, elsewhere as a registered nurse.
std::vector<std::string> canonicalRole(std::string_view text);

}  // namespace kestrova::ats
